/*
 * Lists, creates and deletes the tutors of the VocarTuteur table and sets the tutor name stored
 * with a pupil in VocarUser, through free functions and a dialog built on them. The dialog creates
 * a tutor in mode 1, moves pupils in mode 2 and deletes tutors in mode 3. Its shared state is
 * current_, the tutor shown: own_ holds that tutor's pupils and others_ the rest, and grid rows
 * are indexes into them. A click that writes passes through BaseForWrite, then a write function,
 * then WriteRefused on failure, before the lists are read again. Listing switches the move buttons
 * on again, so DisableMoves has to come after it.
 */
#include "explorer/tutor_window.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dbstructure/held_base.h"
#include "dbstructure/schema.h"
#include "explorer/explorer_shared.h"
#include "explorer/explorer_messages.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/base_dir.h"

namespace vocaris {

namespace {

QString TutorMsg(int id) { return GetMessageText(id); }

// French colons keep to their words when a line wraps (a no-break space).
QString KeptColons(QString text) { return text.replace(QStringLiteral(" :"), QStringLiteral("\u00a0:")); }

// Builds the key under which two spellings count as one tutor: plain spaces go, and é, è, ê and ô
// in either case lose their accent before FoldName runs. "Jérôme" and "Jer ome" both reach
// FoldName with the letters of Jerome. Other accented letters are passed on as they are, so they
// can still tell two names apart.
QString TutorNameKey(QString name) {
  name.remove(QLatin1Char(' '));
  name.replace(QChar(0xE9), QLatin1Char('e')).replace(QChar(0xE8), QLatin1Char('e'));
  name.replace(QChar(0xEA), QLatin1Char('e')).replace(QChar(0xF4), QLatin1Char('o'));
  name.replace(QChar(0xC9), QLatin1Char('E')).replace(QChar(0xC8), QLatin1Char('E'));
  name.replace(QChar(0xCA), QLatin1Char('E')).replace(QChar(0xD4), QLatin1Char('O'));
  return FoldName(name);
}

// Keeps a NULL tutor field apart from a stored text, which toString() alone would turn into the
// same empty string. Both pupil lists leave NULL rows out.
struct TTutorPupilRow {
  TTutorPupil pupil;
  bool null = false;  // no tutor field at all
};

// Reads the pupils with their tutors in one pass for both lists. An empty result can mean no pupil
// or a failed query; only `read`, which may be null, tells the two apart.
QVector<TTutorPupilRow> TutorPupilRows(QSqlDatabase& db, bool* read) {
  QVector<TTutorPupilRow> rows;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  const bool done = q.exec(QStringLiteral("SELECT \"Prénom\", \"Tuteur\" FROM \"VocarUser\" ORDER BY \"Prénom\" COLLATE %1")
                               .arg(QLatin1String(kNoCaseCollation)));
  if (read) *read = done;
  if (!done) return rows;
  while (q.next()) rows.push_back({{q.value(0).toString(), q.value(1).toString()}, q.value(1).isNull()});
  return rows;
}

// Runs `work` inside a transaction while the users lock is held.
template <typename Work>
bool TutorWriteUnderLock(QSqlDatabase& db, Work work) {
  // The lock is taken before the transaction starts and released only after commit or rollback, so
  // another program that respects the lock does not write in between. Nothing has to be undone if
  // this line returns.
  if (!db.isOpen() || !TakeLockFile(QLatin1String(kUsersLock))) return false;
  bool ok = db.transaction();
  if (ok) ok = work();
  // The comma expression rolls back and yields false whatever rollback() returns. `work` therefore
  // only has to return false to undo its statements, including those that had already succeeded.
  ok = ok ? db.commit() : (db.rollback(), false);
  ReleaseLockFile(QLatin1String(kUsersLock));
  return ok;
}

}  // namespace

// Looser than the FoldName comparison used for the pupil lists: this one also ignores spaces and
// the accents handled in TutorNameKey. It decides whether a new name is already taken.
bool SameTutorName(const QString& a, const QString& b) { return TutorNameKey(a) == TutorNameKey(b); }

// Sorts with the no-case collation, and the window's index_ counts positions in this order. On a
// failed query the list is empty and `read`, when given, is set to false.
QStringList TutorNames(QSqlDatabase db, bool* read) {
  QStringList names;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  const bool done = q.exec(QStringLiteral("SELECT \"Prénom\" FROM \"VocarTuteur\" ORDER BY \"Prénom\" COLLATE %1")
                               .arg(QLatin1String(kNoCaseCollation)));
  if (read) *read = done;
  if (done)
    while (q.next()) names << q.value(0).toString();
  return names;
}

// Compares through FoldName because the tutor is stored with the pupil as a name, not as a row
// number. The query's order by pupil name is kept.
QVector<TTutorPupil> ListTutorPupils(QSqlDatabase db, const QString& tutor, bool* read) {
  QVector<TTutorPupil> rows;
  for (const TTutorPupilRow& p : TutorPupilRows(db, read))
    if (!p.null && FoldName(p.pupil.tutor) == FoldName(tutor)) rows.push_back(p.pupil);
  return rows;
}

// The complement of ListTutorPupils over the same rows: a pupil whose tutor field is not NULL
// lands in exactly one of the two lists. Pupils stored with "0", meaning no tutor, come out here
// unless "0" is the tutor asked for.
QVector<TTutorPupil> ListOtherPupils(QSqlDatabase db, const QString& tutor, bool* read) {
  QVector<TTutorPupil> rows;
  for (const TTutorPupilRow& p : TutorPupilRows(db, read))
    if (!p.null && FoldName(p.pupil.tutor) != FoldName(tutor)) rows.push_back(p.pupil);
  return rows;
}

// Refuses a name made only of blanks and one that SameTutorName matches with an existing tutor,
// before any lock is taken. False therefore covers a refused name as well as a failed write.
bool CreateTutor(QSqlDatabase db, const QString& name) {
  if (name.trimmed().isEmpty()) return false;
  for (const QString& t : TutorNames(db))
    if (SameTutorName(t, name)) return false;
  return TutorWriteUnderLock(db, [&] {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO \"VocarTuteur\" (\"Prénom\") VALUES (?)"));
    // Cut to 24 characters, the same limit as the window's edit fields; the window cuts current_
    // the same way so that it matches the stored name.
    q.addBindValue(name.left(24));
    return q.exec();
  });
}

// Gives a pupil to a tutor, or frees the pupil when `tutor` is "0". The tutor's existence is not
// checked here.
bool SetPupilTutor(QSqlDatabase db, const QString& pupil, const QString& tutor) {
  return TutorWriteUnderLock(db, [&] {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE \"VocarUser\" SET \"Tuteur\" = ? WHERE \"Prénom\" = ? COLLATE %1")
                  .arg(QLatin1String(kNoCaseCollation)));
    q.addBindValue(tutor.left(24));
    q.addBindValue(pupil);
    // Exactly one row must change. No pupil of that name, or several that differ only in case,
    // makes this false and the update is rolled back.
    return q.exec() && q.numRowsAffected() == 1;
  });
}

// Removes the tutor and frees the tutor's pupils in one transaction, so a failure in the second
// statement also brings the tutor back.
bool DeleteTutor(QSqlDatabase db, const QString& tutor) {
  return TutorWriteUnderLock(db, [&] {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM \"VocarTuteur\" WHERE \"Prénom\" = ?"));
    q.addBindValue(tutor);
    // The name must match a stored one exactly, and zero rows deleted counts as a failure: the
    // pupils are then left alone.
    if (!q.exec() || q.numRowsAffected() != 1) return false;
    q.prepare(QStringLiteral("UPDATE \"VocarUser\" SET \"Tuteur\" = '0' WHERE \"Tuteur\" = ? COLLATE %1")
                  .arg(QLatin1String(kNoCaseCollation)));
    q.addBindValue(tutor);
    // The number of rows is not tested here, unlike above, because a tutor without pupils is an
    // ordinary case.
    return q.exec();
  });
}

// ---------------------------------------------------------------- window

void TForm_Tuteur::SayNothingChanged() {
  const bool english = ExplorerLanguage == 1;
  ShowMessageBox(module_.FollowedText() + QStringLiteral("\r\r") +
                     (english ? QStringLiteral("Nothing was changed: make the change again on these lists if it is "
                                               "still wanted.")
                              : QStringLiteral("Rien n'a été changé : refaites le changement sur ces listes s'il est "
                                               "toujours voulu.")),
                 DialogType::Warning, DialogButton::OK);
}

// Call this before a write. Followed() is compared around Base() because that call may itself move
// on to a replacement base, and a choice made on the old lists must not be applied to the new one.
// `db` is fit for writing only when this returns true; otherwise the user has already been told
// why.
bool TForm_Tuteur::BaseForWrite(QSqlDatabase& db) {
  const int followed = module_.Followed();
  db = module_.Base();
  if (module_.Followed() != followed) {
    // What the teacher chose was read from the base that is no longer
    // there: the lists now show the one in its place.
    SayNothingChanged();
    return false;
  }
  if (!db.isOpen()) {
    ShowMessageBox(OperationFailedText(module_.OpenFailureText(GetMessageText(169))), DialogType::Warning,
                   DialogButton::OK);
    return false;
  }
  return true;
}

// Explains a failed write and tells the caller what to do with its lists. True means the base is
// held and the lists should stay as they are; false means they may be out of date and should be
// read again.
bool TForm_Tuteur::WriteRefused() {
  // A base replaced between the look and the write refuses the write.
  const int followed = module_.Followed();
  // Called for its effect on Followed() alone; the handle it returns is dropped.
  module_.Base();
  if (module_.Followed() != followed) {
    SayNothingChanged();
    return false;
  }
  // Held by another program: said in the explorer's words, and the lists
  // stay as they were read, so the same click works once the base is free.
  if (BaseFoundHeldInThisAction()) {
    SayBaseHeldOnce(ExplorerBaseHeldText());
    return true;
  }
  Beep();
  return false;
}

TForm_Tuteur* TForm_Tuteur::CreateForMode(QWidget* owner, TDataModule2& module, int mode) {
  return new TForm_Tuteur(owner, module, mode);
}

TForm_Tuteur::TForm_Tuteur(QWidget* owner, TDataModule2& module, int mode)
    : QDialog(owner), module_(module), mode_(mode) {
  // Closing the window deletes it, so a pointer kept from CreateForMode is no longer valid after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(742, 422);
  // Has to come first: the mode switch below hides, fills and disables the controls created here.
  BuildControls();
  bool namesRead = true;
  tutors_ = TutorNames(module_.Base(), &namesRead);
  // The window that lists no tutor and no pupil says why (the pupils' lists
  // say it over their grids as well).
  if (!namesRead) SayListsNotRead();
  // The callback captures this window, so watch_ is kept for the destructor to unregister it.
  watch_ = module_.Watch({nullptr, [this] { AfterFollow(); }});
  switch (mode_) {
    case 1:
      colour_ = QColor(0x10, 0x50, 0x00);
      colour2_ = QColor(0x7D, 0xFF, 0x5E);  // 6225789 as blue-green-red
      for (QToolButton* b : Navigator) b->hide();
      DBEdit1->hide();
      Label_Info->hide();
      current_.clear();
      ListTutorPupils();
      ListOtherPupils();
      // Comes after the two lists, which may have enabled the buttons: there is no tutor to move
      // pupils to until one is created.
      DisableMoves();
      break;
    case 2:
      colour_ = colour2_ = QColor(0x10, 0x00, 0x60);
      // The lower colour is derived from the upper one: 260 means 2.6 times as bright.
      colour2_ = colour_.lighter(260);
      Edit1->hide();
      Label_NewName->hide();
      Button_TutorCreate->hide();
      Navigator[4]->hide();
      ShowTutorAt(tutors_.isEmpty() ? -1 : 0);
      ListTutorPupils();
      ListOtherPupils();
      break;
    default:
      // A mode other than 1 or 2 is brought to 3 here, which also keeps Relabel's lookup by mode_
      // - 1 inside its three titles.
      mode_ = 3;
      colour_ = QColor(255, 0, 0);
      colour2_ = QColor(0xFF, 0x88, 0x94);  // 9734399 as blue-green-red
      Edit1->hide();
      Label_NewName->hide();
      Button_TutorCreate->hide();
      Label_Info->hide();
      ShowTutorAt(tutors_.isEmpty() ? -1 : 0);
      DisableMoves();
      break;
  }
  Relabel();
}

TForm_Tuteur::~TForm_Tuteur() { module_.Unwatch(watch_); }

// Brings the window into line after the module has moved to another base: the tutors are read
// again first, then the tutor shown is settled, and the pupil lists, which depend on current_,
// come last.
void TForm_Tuteur::AfterFollow() {
  tutors_ = TutorNames(module_.Base());
  if (mode_ == 1) {
    // A tutor just created is not in the base now at the name: the window
    // starts again from the name to type.
    if (created_ && !tutors_.contains(current_)) Button_MoreOneClick();
    // The tutor's own words for the name, not the pupils' login ones; a
    // name being typed is judged against the tutors now in the base.
    if (!created_) Edit1Change();
  } else {
    // Keeps the same tutor by name, since the position may differ in the new base. If the name is
    // gone the old position is used, clamped: position 4 with three tutors left shows position 2.
    const qsizetype same = tutors_.indexOf(current_);
    ShowTutorAt(same >= 0 ? static_cast<int>(same) : index_);
  }
  ListTutorPupils();
  ListOtherPupils();
  // Undoes the enabling done by the two listing calls just above when there is no tutor to move
  // pupils for, or when the window is the one for deleting.
  if (mode_ == 3 || tutors_.isEmpty() || (mode_ == 1 && !created_)) DisableMoves();
  Label_BaseNote->setText(module_.FollowedText());
  Label_BaseNote->show();
}

void TForm_Tuteur::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(14, 14, 14, 14);
  outer->setSpacing(10);
  Label_BaseNote = MakeBaseReplacedNote(this);
  outer->addWidget(Label_BaseNote);
  auto* root = new QHBoxLayout;
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(14);
  outer->addLayout(root, 1);

  auto* left = new QVBoxLayout;
  auto* nav = new QHBoxLayout;
  const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                          QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward,
                                          QStyle::SP_TrashIcon};
  // The position is the command that NavigatorClick switches on: 0 first, 1 previous, 2 next, 3
  // last, 4 delete. The order of icons, of Relabel's hints and of that switch must stay the same.
  for (int i = 0; i < 5; ++i) {
    Navigator[i] = new QToolButton(this);
    Navigator[i]->setIcon(style()->standardIcon(icons[i]));
    Navigator[i]->setAutoRaise(false);
    connect(Navigator[i], &QToolButton::clicked, this, [this, i] { NavigatorClick(i); });
    nav->addWidget(Navigator[i]);
  }
  nav->addStretch();
  left->addLayout(nav);
  DBEdit1 = new QLineEdit(this);
  DBEdit1->setReadOnly(true);
  DBEdit1->setMaxLength(24);
  left->addWidget(DBEdit1);
  Label_NewName = new QLabel(this);
  Label_NewName->setWordWrap(true);
  left->addWidget(Label_NewName);
  Edit1 = new QLineEdit(this);
  Edit1->setMaxLength(24);
  // textEdited fires for the user's typing only, not for setText() or clear(). Edit1Change can
  // therefore rewrite the field without calling itself, and code that changes the field must
  // refresh the labels on its own.
  connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
  left->addWidget(Edit1);
  Button_TutorCreate = new QPushButton(this);
  Button_TutorCreate->hide();
  connect(Button_TutorCreate, &QPushButton::clicked, this, [this] { Button_TutorCreateClick(); });
  left->addWidget(Button_TutorCreate);
  Button_MoreOne = new QPushButton(this);
  Button_MoreOne->hide();
  connect(Button_MoreOne, &QPushButton::clicked, this, [this] { Button_MoreOneClick(); });
  left->addWidget(Button_MoreOne);
  Label_Info = new QLabel(this);
  Label_Info->setWordWrap(true);
  // Room for the help's lines, which wrap: the window widens for the lists
  // rather than squeezing them into a narrow column.
  Label_Info->setMinimumWidth(200);
  left->addWidget(Label_Info);
  left->addStretch();
  Button_Exit = new QPushButton(this);
  connect(Button_Exit, &QPushButton::clicked, this, [this] { close(); });
  left->addWidget(Button_Exit);
  root->addLayout(left, 3);

  // Shared set-up for both lists: read-only, with one whole row selected at a time, because the
  // move buttons act on the current row.
  auto grid = [this](int columns, const QColor& titles) {
    auto* g = new QTableWidget(0, columns, this);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; font-weight: bold; }").arg(titles.name()));
    return g;
  };
  auto* middle = new QVBoxLayout;
  Label_In = new QLabel(this);
  Label_In->setWordWrap(true);
  middle->addWidget(Label_In);
  DBGrid2 = grid(1, QColor(0, 255, 0));
  DBGrid2->setMinimumWidth(170);
  middle->addWidget(DBGrid2);
  root->addLayout(middle, 3);

  auto* moves = new QVBoxLayout;
  moves->addStretch();
  Button_In = new QPushButton(QStringLiteral(">"), this);
  Button_Out = new QPushButton(QStringLiteral("<"), this);
  for (QPushButton* b : {Button_In, Button_Out}) {
    b->setFixedWidth(44);
    moves->addWidget(b);
  }
  connect(Button_In, &QPushButton::clicked, this, [this] { Button_InClick(); });
  connect(Button_Out, &QPushButton::clicked, this, [this] { Button_OutClick(); });
  moves->addStretch();
  root->addLayout(moves);

  auto* right = new QVBoxLayout;
  Label_Out = new QLabel(this);
  Label_Out->setWordWrap(true);
  right->addWidget(Label_Out);
  DBGrid1 = grid(2, QColor(255, 90, 90));
  DBGrid1->setMinimumWidth(220);
  // The names take the room; the tutors' column as wide as its title or its
  // widest name (often nothing to show); no sideways scrolling.
  DBGrid1->horizontalHeader()->setStretchLastSection(false);
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  right->addWidget(DBGrid1);
  root->addLayout(right, 4);
  // White text, since these labels stand directly on the gradient drawn by paintEvent.
  for (QLabel* l : {Label_In, Label_Out, Label_NewName, Label_Info}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
  }
}

// Text for the three states of mode 1, tested in order: tutor created, name already taken, name
// still to type. created_ comes first because the new tutor is itself among tutors_ from then on.
QString TForm_Tuteur::NewNameLabel() const {
  if (mode_ != 1) return QString();
  if (created_) return KeptColons(TutorMsg(666)) + QLatin1Char('\n') + current_;
  if (nameTaken_) return TutorMsg(323) + QLatin1Char('\n') + TutorMsg(324) + QLatin1Char('\n') + TutorMsg(326);
  return TutorMsg(684) + QLatin1Char('\n') + TutorMsg(685);
}

// Sets the texts that depend on the language, at construction and at each language change. It uses
// only state already held and does not read the base.
void TForm_Tuteur::Relabel() {
  const int modeText[] = {681, 682, 683};
  setWindowTitle((ExplorerLanguage == 1 ? QStringLiteral("Vocaris Administration: ")
                                        : QStringLiteral("Vocaris Administration : ")) +
                 TutorMsg(modeText[mode_ - 1]));
  Button_Exit->setText(TutorMsg(84));
  Label_In->setText(TutorMsg(671));
  Label_Out->setText(TutorMsg(672));
  Label_NewName->setText(NewNameLabel());
  Label_Info->setText(KeptColons(TutorMsg(667) + QLatin1Char('\n') + TutorMsg(668) + QLatin1Char('\n') +
                                 TutorMsg(669) + QLatin1Char('\n') + TutorMsg(670)));
  Button_In->setToolTip(TutorMsg(673));
  Button_Out->setToolTip(TutorMsg(674));
  for (QLabel* note : {Label_OwnNote, Label_OthersNote})
    if (note && !note->isHidden()) note->setText(ListNotReadText(note->property("held").toBool()));
  Button_MoreOne->setText(TutorMsg(680));
  const int hints[] = {675, 676, 677, 678};
  for (int i = 0; i < 4; ++i) Navigator[i]->setToolTip(TutorMsg(hints[i]));
  Navigator[4]->setToolTip(TutorMsg(679) + QLatin1Char(' ') + current_);
  if (!Edit1->text().isEmpty()) Button_TutorCreate->setText(TutorMsg(330) + Edit1->text());
  // The pupils' name column is titled "Nom"; the tutor column keeps its field's name.
  DBGrid2->setHorizontalHeaderLabels({OptelLanguage(5063)});
  DBGrid1->setHorizontalHeaderLabels({OptelLanguage(5063), TutorMsg(426)});
}

// Makes one tutor the current one, without refreshing the pupil lists, which is left to the
// caller. Positions out of range are accepted.
void TForm_Tuteur::ShowTutorAt(int index) {
  // The empty case is split off because std::clamp needs a lower bound no greater than the upper
  // one. With three tutors, "next" from position 2 asks for 3 and stays on 2, and "previous" from
  // 0 asks for -1 and stays on 0.
  index_ = tutors_.isEmpty() ? -1 : std::clamp(index, 0, static_cast<int>(tutors_.size()) - 1);
  current_ = index_ < 0 ? QString() : tutors_[index_];
  DBEdit1->setText(current_);
  Navigator[4]->setToolTip(TutorMsg(679) + QLatin1Char(' ') + current_);
  for (int i = 0; i < 5; ++i) Navigator[i]->setEnabled(index_ >= 0);
}

void TForm_Tuteur::ListTutorPupils() {
  bool read = true;
  // The vocaris:: prefix is needed: inside the class the plain name means this method, not the
  // function that reads the base.
  own_ = vocaris::ListTutorPupils(module_.Base(), current_, &read);
  ShowReadNote(DBGrid2, Label_OwnNote, read);
  DBGrid2->setRowCount(static_cast<int>(own_.size()));
  // The table owns its items and deletes the one a new item replaces, so refilling needs no
  // clean-up.
  for (int r = 0; r < own_.size(); ++r) DBGrid2->setItem(r, 0, new QTableWidgetItem(own_[r].name));
  if (!own_.isEmpty()) DBGrid2->selectRow(0);
  // Follows the list alone, whatever the mode, so callers that want the moves off call
  // DisableMoves afterwards.
  Button_In->setEnabled(!own_.isEmpty());
  FitNameColumns();
}

void TForm_Tuteur::ListOtherPupils() {
  bool read = true;
  others_ = vocaris::ListOtherPupils(module_.Base(), current_, &read);
  ShowReadNote(DBGrid1, Label_OthersNote, read);
  DBGrid1->setRowCount(static_cast<int>(others_.size()));
  for (int r = 0; r < others_.size(); ++r) {
    DBGrid1->setItem(r, 0, new QTableWidgetItem(others_[r].name));
    // "0" is what the base stores for a pupil without a tutor: nothing to show.
    const QString& tutor = others_[r].tutor;
    DBGrid1->setItem(r, 1, new QTableWidgetItem(tutor == QLatin1String("0") ? QString() : tutor));
  }
  if (!others_.isEmpty()) DBGrid1->selectRow(0);
  // Needs a tutor to give the pupil to as well as a pupil to give.
  Button_Out->setEnabled(!others_.isEmpty() && !current_.isEmpty());
  FitNameColumns();
}

// Chooses the signal for a failed read: the message that the base is held, or a beep for other
// failures.
void TForm_Tuteur::SayListsNotRead() {
  if (BaseFoundHeldInThisAction())
    SayBaseHeldOnce(ExplorerBaseHeldText());
  else
    Beep();
}

// Creates the note at the first failed read and reuses it later. `note` is a reference to the
// window's own pointer, so the label made here is kept; after a successful read the note is
// emptied and hidden.
void TForm_Tuteur::ShowReadNote(QTableWidget* grid, QLabel*& note, bool read) {
  // Never an empty list as if the base had no pupil.
  if (!note && !read) {
    // Laid out in the grid's own area, so that it follows the window's size.
    note = new QLabel(grid->viewport());
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    note->setWordWrap(true);
    auto* place = new QVBoxLayout(grid->viewport());
    place->setContentsMargins(8, 12, 8, 8);
    place->addWidget(note);
    place->addStretch();
  }
  if (!note) return;
  const bool held = !read && BaseFoundHeldInThisAction();
  note->setText(read ? QString() : ListNotReadText(held));
  note->setProperty("held", held);
  note->setVisible(!read);
  if (!read) SayListsNotRead();
}

void TForm_Tuteur::FitNameColumns() {
  // Both lists as wide as the longest name of either (a pupil goes from one
  // to the other), the other pupils' beside the tutors' column, within
  // reason: the window grows for it; a longer name still ends with an
  // ellipsis.
  const QFontMetrics metrics(DBGrid1->font());
  int names = std::max(DBGrid1->horizontalHeader()->sectionSizeHint(0), DBGrid2->horizontalHeader()->sectionSizeHint(0));
  for (const QVector<TTutorPupil>* list : {&own_, &others_})
    for (const TTutorPupil& p : *list) names = std::max(names, metrics.horizontalAdvance(p.name) + 16);
  // Must come before sectionSize(1) is read below, so that the width counted is that of the tutors
  // now listed.
  DBGrid1->resizeColumnToContents(1);
  const int chrome = 2 * DBGrid1->frameWidth() + DBGrid1->verticalScrollBar()->sizeHint().width();
  // With names at 150, a tutor column of 80 and 20 of chrome, this grid gets at least 250 and the
  // other at least 170. The limits keep a short list readable and one long name from stretching
  // the window.
  DBGrid1->setMinimumWidth(std::clamp(names + DBGrid1->horizontalHeader()->sectionSize(1) + chrome, 220, 480));
  DBGrid2->setMinimumWidth(std::clamp(names + chrome, 170, 380));
}

void TForm_Tuteur::DisableMoves() {
  Button_In->setEnabled(false);
  Button_Out->setEnabled(false);
}

// Judges the name being typed in mode 1 and offers the create button only when no existing tutor
// matches. It uses the tutors already read, and CreateTutor checks again against the base.
void TForm_Tuteur::Edit1Change() {
  if (mode_ != 1 || created_) return;
  QString text = Edit1->text();
  int blanks = 0;
  while (blanks < text.size() && text[blanks] == QLatin1Char(' ')) ++blanks;
  // Only leading spaces are dropped: "  Paul" becomes "Paul", while spaces inside a name stay. The
  // field is written only when something was removed, because setText() moves the cursor to the
  // end.
  if (blanks > 0) {
    text.remove(0, blanks);
    Edit1->setText(text);
  }
  if (text.isEmpty()) {
    Button_TutorCreate->hide();
    nameTaken_ = false;
    Label_NewName->setText(NewNameLabel());
    return;
  }
  Button_TutorCreate->setText(TutorMsg(330) + text);
  nameTaken_ = std::any_of(tutors_.begin(), tutors_.end(), [&](const QString& t) { return SameTutorName(t, text); });
  Label_NewName->setText(NewNameLabel());
  Button_TutorCreate->setVisible(!nameTaken_);
}

void TForm_Tuteur::Button_TutorCreateClick() {
  const QString name = Edit1->text();
  QSqlDatabase db;
  if (name.isEmpty() || !BaseForWrite(db)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = CreateTutor(db, name);
  db = QSqlDatabase();  // the module's alone, should it follow the base now
  // The normal cursor is back before WriteRefused, which may open a message box.
  QApplication::restoreOverrideCursor();
  if (!ok) {
    WriteRefused();
    return;
  }
  Button_TutorCreate->hide();
  // From here the window works as in mode 2 for the new tutor: the name is frozen and current_ is
  // set before the lists are read, so they are sorted around it and the move buttons follow.
  Label_Info->show();
  Edit1->setReadOnly(true);
  created_ = true;
  current_ = name.left(24);
  tutors_ = TutorNames(module_.Base());
  Label_NewName->setText(NewNameLabel());
  ListTutorPupils();
  ListOtherPupils();
  Button_MoreOne->show();
}

// Returns mode 1 to its starting state. AfterFollow uses it too, when the tutor just created is
// not in the new base.
void TForm_Tuteur::Button_MoreOneClick() {
  Button_MoreOne->hide();
  created_ = false;
  nameTaken_ = false;
  Edit1->setReadOnly(false);
  Edit1->clear();
  Button_TutorCreate->hide();
  Label_Info->hide();
  // The tutors' own words for the name to type, not the pupils' login ones.
  Label_NewName->setText(NewNameLabel());
  current_.clear();
  ListTutorPupils();
  // ListTutorPupils may have enabled a button, and with current_ empty there is no tutor to move
  // pupils for.
  DisableMoves();
  Edit1->setFocus();
}

// Override cursors stack in Qt, so each one set here needs its own restore on the way out. The
// delete branch restores before its question and sets again before its write, which keeps the
// count even on its early returns.
void TForm_Tuteur::NavigatorClick(int button) {
  if (index_ < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  switch (button) {
    case 0: ShowTutorAt(0); break;
    case 1: ShowTutorAt(index_ - 1); break;
    case 2: ShowTutorAt(index_ + 1); break;
    case 3: ShowTutorAt(static_cast<int>(tutors_.size()) - 1); break;
    case 4: {
      QApplication::restoreOverrideCursor();
      if (mode_ != 3) return;
      if (MessageDlg(TutorMsg(679) + QLatin1Char(' ') + current_ + QStringLiteral(" ?"), DialogType::Confirmation,
                     DialogButton::Yes | DialogButton::No) != mrYes)
        return;
      QSqlDatabase db;
      if (!BaseForWrite(db)) return;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const bool deleted = DeleteTutor(db, current_);
      db = QSqlDatabase();
      if (!deleted) {
        QApplication::restoreOverrideCursor();
        // With the base held the lists stay as they are. Otherwise the code goes on as after a
        // deletion, since the tutors shown may no longer match the base.
        if (WriteRefused()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
      }
      tutors_ = TutorNames(module_.Base());
      // The same position now holds the next tutor: deleting position 2 of 5 shows the former
      // position 3. After deleting the last one the clamp shows the new last, and with none left
      // the position becomes -1.
      ShowTutorAt(index_);
      break;
    }
  }
  ListTutorPupils();
  ListOtherPupils();
  if (tutors_.isEmpty()) DisableMoves();
  QApplication::restoreOverrideCursor();
}

// Frees the selected pupil by storing "0", which moves the pupil to the other list. The row is
// checked against own_ because currentRow() is -1 when no row is current.
void TForm_Tuteur::Button_InClick() {
  const int row = DBGrid2->currentRow();
  QSqlDatabase db;
  if (row < 0 || row >= own_.size() || !BaseForWrite(db)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool moved = SetPupilTutor(db, own_[row].name, QStringLiteral("0"));
  db = QSqlDatabase();
  QApplication::restoreOverrideCursor();
  // Only a held base keeps the lists as they are; after a success or another failure both are read
  // again, so they show what is stored.
  if (!moved && WriteRefused()) return;
  ListTutorPupils();
  ListOtherPupils();
}

// Gives the selected pupil to current_. A pupil who had another tutor changes hands without a
// question, since the stored name is simply replaced.
void TForm_Tuteur::Button_OutClick() {
  const int row = DBGrid1->currentRow();
  QSqlDatabase db;
  if (row < 0 || row >= others_.size() || current_.isEmpty() || !BaseForWrite(db)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool moved = SetPupilTutor(db, others_[row].name, current_);
  db = QSqlDatabase();
  QApplication::restoreOverrideCursor();
  if (!moved && WriteRefused()) return;
  ListTutorPupils();
  ListOtherPupils();
}

// Fills the whole window from colour_ at the top to colour2_ at the bottom, the pair chosen by the
// mode.
void TForm_Tuteur::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, colour_);
  g.setColorAt(1, colour2_);
  p.fillRect(rect(), g);
}

void TForm_Tuteur::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Edit1 is hidden in modes 2 and 3, where the focus is left as Qt sets it.
  if (Edit1->isVisible()) Edit1->setFocus();
}

void TForm_Tuteur::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

}  // namespace vocaris
