/*
 * Two modal dialogs that save a teaching cycle or a whole curriculum, with the name field they
 * share. `Prepare` comes first each time: it fills the fields and remembers what is to be saved,
 * since the click handlers read that remembered cycle or curriculum. The handlers hand the fields
 * to the store of the data module, or to a file export, and close with result 4 when the write
 * succeeded; a refused or failed write leaves the dialog open. A validator mends names as they are
 * typed, and two helpers remember and find again the folder of the .shm files.
 */
#include "plancraft/save_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QValidator>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>

#include "plancraft/editor_help.h"
#include "controls/control_support.h"
#include "plancraft/editor_data_module.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// Hourglass while the base is written; restored on every way out.
void SaveDialogsPaint(QWidget* w, const QColor& colour) {
  // Both dialogs tell their state by this colour: that of the cycle's module, the pale yellow of
  // curricula, or the red of the text export.
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QString SaveDialogsText(const char* utf8) { return QString::fromUtf8(utf8); }

// Called after the hint's text or visibility has changed, so that a message which wraps onto more
// lines is not clipped.
void GrowToShow(QLabel* hint) {
  // The dialog grows by what the hint needs, never shrinks under the user.
  QWidget* dialog = hint->window();
  // The hint may speak before its dialog has a layout, since the field is guarded early in the
  // constructors.
  if (!dialog->layout()) return;
  // The layout is brought up to date first; otherwise the height asked for next could still be
  // that of the former text.
  dialog->layout()->activate();
  // The hint wraps, so the height depends on the present width. When the layout gives no height
  // for that width, the minimum size hint serves instead.
  const int needed = dialog->layout()->totalHeightForWidth(dialog->width());
  const int height = needed > 0 ? needed : dialog->minimumSizeHint().height();
  if (height > dialog->height()) dialog->resize(dialog->width(), height);
}

// Leaves out, as it is typed or pasted, a letter the exchange files cannot
// keep and what goes beyond the field's length, keeping the rest of the
// text; `tell` says which letter went, or that the field is full.
class TExchangeNameValidator : public QValidator {
public:
  // `tell` is called from inside `validate`, with an empty text when there is nothing to say. The
  // parent owns the validator, as a line edit does not take ownership of the one it is given.
  TExchangeNameValidator(int maxLength, std::function<void(const QString&)> tell, QObject* parent)
      : QValidator(parent), maxLength_(maxLength), tell_(std::move(tell)) {}

  // Mends the text in place and accepts the result. The members it writes are mutable because Qt
  // declares this method const. Refusing the input would make the line edit drop a whole paste for
  // a single bad letter.
  State validate(QString& input, int& pos) const override {
    // The field checks again the text this validator has just mended: what
    // was said about the mending stays said.
    if (mended_ && input == mendedText_) {
      // Good for one check only: the same text typed again later is examined afresh.
      mended_ = false;
      return Acceptable;
    }
    QString kept, dropped;
    bool full = false;
    int cursor = 0;
    for (qsizetype i = 0; i < input.size();) {
      // A letter outside the basic plane is two halves; it goes whole.
      const qsizetype length = input[i].isHighSurrogate() && i + 1 < input.size() ? 2 : 1;
      // Both halves count towards the length. With 14 of 15 places taken, a letter of two halves
      // would make 16 and is left out whole rather than cut in the middle.
      const QString letter = input.mid(i, length);
      if (!FirstUnkeptLetter(letter).isEmpty()) {
        // Only the first letter left out is remembered, as the message has room for one.
        if (dropped.isEmpty()) dropped = letter;
      } else if (kept.size() + length > maxLength_) {
        full = true;
      } else {
        kept += letter;
        // Counts what was kept in front of the cursor, so that it stays beside the same letter.
        // With five letters, the cursor at 4 and the third one left out, the letters at 0, 1 and 3
        // count and the cursor goes to 3.
        if (i < pos) cursor += static_cast<int>(length);
      }
      i += length;
    }
    // A letter left out is told before a full field. The length is also told when the name just
    // fills the field and nothing was cut; any other text sends an empty message, which hides the
    // hint.
    if (!dropped.isEmpty())
      tell_(LeftOutText(dropped));
    else
      tell_(full || kept.size() == maxLength_ ? LengthText() : QString());
    mended_ = kept != input;
    mendedText_ = kept;
    // `From` stays empty when nothing was changed, and callers take that as the sign that no
    // mending took place. The second check of a mended text returns before this line, so the
    // record of the first one survives it.
    last_ = {mended_ ? input : QString(), kept, dropped, full};
    input = kept;
    pos = std::min(cursor, static_cast<int>(kept.size()));
    return Acceptable;
  }

  static QString LeftOutText(const QString& letter) {
    // A line break has no visible shape to put between the quotes, so it is named in words.
    const bool lineBreak = letter[0] == QLatin1Char('\r') || letter[0] == QLatin1Char('\n');
    const QString shown = lineBreak ? QStringLiteral("saut de ligne") : letter;
    return QStringLiteral("Le caractère « %1 » ne peut pas être gardé dans un fichier d'échange (.shm) : "
                          "il a été retiré du nom.")
        .arg(shown);
  }

  QString LengthText() const { return QStringLiteral("Un nom a %1 caractères au plus.").arg(maxLength_); }
  int MaxLength() const { return maxLength_; }

  // What the last check did: the text it was given when it changed it, the
  // text it left, the first letter it left out, and whether it cut the end.
  struct TMending {
    QString From, To, Dropped;
    bool Cut = false;
  };
  const TMending& LastMending() const { return last_; }
  // Drops the record of an earlier text, so that the next `setText` is judged on its own and
  // cannot pass for the second check of a mended one.
  void Forget() const {
    mended_ = false;
    last_ = {};
  }

private:
  int maxLength_;
  std::function<void(const QString&)> tell_;
  mutable bool mended_ = false;
  mutable QString mendedText_;
  mutable TMending last_;
};

}  // namespace

// The program's own literals are French whatever the account's language
// (only its help follows it): the notes of a save read as the screen does.
QString CycleSavedText(const QString& name) { return QStringLiteral("Cycle « %1 » enregistré dans la base.").arg(name); }

QString CurriculumSavedText(const QString& name) {
  return QStringLiteral("Schéma directeur « %1 » enregistré dans la base.").arg(name);
}

QString SavedInFileText(const QString& name, const QString& path) {
  return QStringLiteral("« %1 » enregistré dans le fichier %2.").arg(name, QDir::toNativeSeparators(path));
}

// Ties a name field to its red message line. The validator keeps a plain pointer to the label, so
// the label must exist for as long as the field can be edited; here both are children of the same
// dialog.
void GuardExchangeName(QLineEdit* edit, QLabel* hint, int maxLength) {
  QPalette red = hint->palette();
  red.setColor(QPalette::WindowText, QColor(192, 0, 0));
  hint->setPalette(red);
  hint->setWordWrap(true);
  hint->hide();
  edit->setValidator(new TExchangeNameValidator(
      maxLength,
      [hint](const QString& text) {
        // Nothing to do when the same message already stands: this runs at each check, and
        // resizing the dialog again would be wasted.
        if (hint->text() == text && hint->isVisible() == !text.isEmpty()) return;
        hint->setText(text);
        hint->setVisible(!text.isEmpty());
        GrowToShow(hint);
      },
      edit));
}


// Puts a name in the field and says what it lost on the way. The text is set through the guard,
// then the guard's record decides which message stays. A field without this guard is simply cut at
// its own maximum length.
void ProposeExchangeName(QLineEdit* edit, QLabel* hint, const QString& name) {
  const auto* guard = dynamic_cast<const TExchangeNameValidator*>(edit->validator());
  const int maxLength = guard ? guard->MaxLength() : edit->maxLength();
  // A proposal the field mended as it was put there is proposed as it came.
  QString proposal = name;
  // The import path sets the field first and then proposes the field's own text, which may already
  // be mended. Going back to the text as it came lets the message speak of the real name and not
  // of the shortened one.
  if (guard && !guard->LastMending().From.isEmpty() && guard->LastMending().To == name)
    proposal = guard->LastMending().From;
  hint->clear();
  hint->hide();
  if (!guard) {
    edit->setText(proposal.left(maxLength));
  } else {
    guard->Forget();
    edit->setText(proposal);  // the guard leaves out what the files cannot keep, and says which
  }
  // With a limit of 15, a guarded name of 20 keepable letters is cut and this is true; one of
  // exactly 15 letters is not cut.
  const bool cut = guard ? guard->LastMending().Cut : proposal.size() > maxLength;
  // This replaces what the guard has just said: for a proposed name the user should see the full
  // original. If a letter was left out as well, the cut is what is told.
  if (cut) {
    hint->setText(QStringLiteral("Le nom proposé « %1 » a été raccourci : un nom a %2 caractères au plus.")
                      .arg(proposal, QString::number(maxLength)));
    hint->show();
    // A proposal that exactly fills the field makes the guard tell the limit, which is no news
    // here, so the line is cleared. The message about a letter left out stays.
    GrowToShow(hint);
  } else if (!guard || guard->LastMending().Dropped.isEmpty()) {
    hint->clear();
    hint->hide();
  }
}

namespace {
// The key and the value are shared by the writer and the reader below: changed in one alone, the
// folder would no longer be found.
const QString kPlancraftKey = QStringLiteral("Software\\Vocaris\\Plancraft");
const QString kExchangeFolderValue = QStringLiteral("DossierEchange");
}  // namespace

// Keeps the folder and not the file. When the key cannot be opened nothing is kept, and
// `ShmFolder` falls back on its other choices.
void KeepShmFolder(const QString& file) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKey(kPlancraftKey, true)) reg.WriteString(kExchangeFolderValue, QFileInfo(file).absolutePath());
}

// Tries in turn the caller's folder, the one kept in the registry, the documents folder and the
// home folder. The first three must still exist, as a kept folder may have been deleted or been on
// a drive that is gone.
QString ShmFolder(const QString& last) {
  // The empty text is tested apart because `QDir` takes an empty path for the current directory,
  // which exists.
  if (!last.isEmpty() && QDir(last).exists()) return last;
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKeyReadOnly(kPlancraftKey))
    if (const std::optional<QString> kept = reg.ReadString(kExchangeFolderValue);
        kept && !kept->isEmpty() && QDir(*kept).exists())
      return *kept;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

// One colour for each of the four modules, 0 to 3. Any other index gets the pale yellow that the
// curriculum dialog also wears.
QColor CycleColour(int moduleIndex) {
  switch (moduleIndex) {
    case 0: return QColor(0, 255, 0);
    case 1: return QColor(0, 255, 255);
    case 2: return QColor(255, 128, 128);
    case 3: return QColor(252, 148, 223);
    default: return QColor(255, 255, 192);
  }
}

// ---------------------------------------------------------------- TForm_SaveDial

TForm_SaveDial::TForm_SaveDial(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  setWindowTitle(QStringLiteral("Enregistrer le Cadre Directif"));
  Label1 = new QLabel(QStringLiteral("Entrer un nom de cadre"), this);
  Edit1 = new QLineEdit(this);
  NameHint = new QLabel(this);
  // The limit of 15 is enforced by the guard and not by `setMaxLength`, so that a cut can be told.
  // The category below has the same limit but no message.
  GuardExchangeName(Edit1, NameHint, 15);
  // Room for the red line is kept while it is hidden: the buttons under it
  // stay where they are when it comes.
  NameHint->setMinimumHeight(NameHint->fontMetrics().lineSpacing() * 2);
  NameHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QSizePolicy keepRoom = NameHint->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  NameHint->setSizePolicy(keepRoom);
  Label_Categorie = new QLabel(QStringLiteral("Catégorie"), this);
  ComboBox_Categorie = new QComboBox(this);
  ComboBox_Categorie->setEditable(true);
  ComboBox_Categorie->lineEdit()->setMaxLength(15);
  ComboBox_Categorie->setInsertPolicy(QComboBox::NoInsert);
  ComboBox_Categorie->setMinimumWidth(ComboBox_Categorie->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
  Label2 = new QLabel(QStringLiteral("facultatif :\nNiveau de difficulté"), this);
  Edit_Level = new QLineEdit(QStringLiteral("20"), this);
  Edit_Level->setMaxLength(4);
  Edit_Level->setMaximumWidth(Edit_Level->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
  Button_Save = new QPushButton(QStringLiteral("Enregistrer"), this);
  Button_Abort = new QPushButton(QStringLiteral("Annuler"), this);
  Button_Memo = new QPushButton(QStringLiteral("Commentaire facultatif"), this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->hide();
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 1, 0);
  grid->addWidget(Label_Categorie, 0, 1);
  grid->addWidget(ComboBox_Categorie, 1, 1);
  grid->addWidget(NameHint, 2, 0, 1, 2);
  grid->addWidget(Label2, 3, 0);
  grid->addWidget(Edit_Level, 4, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_Save);
  buttons->addWidget(Button_Abort);
  buttons->addWidget(Button_Memo);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 3);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addWidget(Memo1, 1);
  layout->addWidget(StatusBar1);
  adjustSize();
  // Taken while the comment box is hidden: both heights used by `Button_MemoClick` are reckoned
  // from it.
  normalHeight_ = height();

  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { Button_AbortClick(); });
  connect(Button_Memo, &QPushButton::clicked, this, [this] { Button_MemoClick(); });
}

// Readies the dialog for one cycle and saves it, either by showing the dialog or, with `show`
// false, by running the save at once with the proposed values. The caller puts the name in `Edit1`
// beforehand. Returns true only when the cycle was stored.
bool TForm_SaveDial::Prepare(int moduleIndex, bool show, const TExchangeCycle& cycle) {
  CycleModule = moduleIndex;
  QSqlDatabase main = data_.VocarDataBase();
  QSqlQuery q(main);
  // Read before anything else is changed: when the base does not answer, the user is told at once
  // and the dialog does not open.
  if (!main.isOpen() || !q.exec(QStringLiteral("SELECT \"Catégorie\" FROM Categorie ORDER BY rowid"))) {
    ShowMessage(data_.BaseBusyText());
    return false;
  }
  ComboBox_Categorie->clear();
  while (q.next()) ComboBox_Categorie->addItem(q.value(0).toString());
  // Filling an empty combo box selects its first entry; without this each cycle would be offered
  // the first category.
  ComboBox_Categorie->setCurrentText(QString());
  Edit_Level->setText(QStringLiteral("20"));
  ProposeExchangeName(Edit1, NameHint, Edit1->text());
  // A copy is kept because the save comes later, from the button. Its module is then set to the
  // one the caller gave, whatever the cycle carried.
  pending_ = cycle;
  pending_.Module = moduleIndex;
  // The editor's page of the module whose cycle is saved (52 to 55).
  helpContext_ = moduleIndex >= 0 && moduleIndex < 4 ? 52 + moduleIndex : kCurriculumHelpContext;
  SaveDialogsPaint(this, CycleColour(moduleIndex));
  // A stored cycle closes the dialog with 4 and the cancel button with 1, so anything above 3
  // means saved.
  if (show) return ExecDialog(*this) > 3;
  // `Button_SaveClick` returns nothing, so the saved name serves as its answer: emptied first, it
  // is filled again only by a successful save. After a failure the former name is put back.
  const QString before = SavedCycleName;
  SavedCycleName.clear();
  Button_SaveClick();
  const bool stored = !SavedCycleName.isEmpty();
  if (!stored) SavedCycleName = before;
  return stored;
}

// Hands the fields and the pending cycle to the store. Both the button and the silent path of
// `Prepare` come here, so it must work without the dialog being on screen.
void TForm_SaveDial::Button_SaveClick() {
  TScopedWaitCursor wait;
  TCycleExtras extras;
  extras.Category = ComboBox_Categorie->currentText();
  extras.LevelText = Edit_Level->text();
  // The text box separates lines with a single line feed; the comment is handed over with carriage
  // return and line feed.
  extras.Comment = Memo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // True only while the field still holds the file's name exactly. A name retyped by the user, or
  // mended by the guard, no longer counts as the file's.
  extras.NameFromFile = ImportMode && Edit1->text() == ImportedName;
  QString stored;
  const TStoreResult result = data_.Store().StoreCycle(pending_, Edit1->text(), extras, &stored);
  if (result == TStoreResult::EmptyName) {
    Edit1->setFocus();
    return;
  }
  if (result != TStoreResult::Stored) {
    // Only a failure is reported here. The other results that are not `Stored` leave the dialog
    // open without a message from this handler.
    if (result == TStoreResult::Failed) ShowMessage(data_.BaseBusyText());
    return;
  }
  SavedCycleName = stored;
  // The message below carries the address of this string, so it is kept in the data module rather
  // than in a local of this method. An import sends no message.
  data_.LastSavedCycleName = stored;
  if (!ImportMode && MainWindow() != 0)
    SendWindowMessage(MainWindow(), MsgCycleSaved, 0, reinterpret_cast<LParam>(&data_.LastSavedCycleName));
  // The fields are emptied after the values have been used, since the next `Prepare` proposes
  // whatever name it finds in `Edit1`.
  done(4);
  Edit1->clear();
  Edit_Level->clear();
  Memo1->clear();
}

void TForm_SaveDial::Button_AbortClick() { done(1); }

void TForm_SaveDial::Button_MemoClick() {
  if (Memo1->isHidden()) {
    Memo1->show();
    // Opened, the dialog takes seven tenths more and 3 pixels: a normal height of 200 gives 200 +
    // 140 + 3 = 343.
    resize(width(), normalHeight_ + normalHeight_ * 7 / 10 + 3);
    Button_Memo->setText(QStringLiteral("Fermer l'éditeur de texte"));
    Memo1->setFocus();
  } else {
    Memo1->hide();
    Button_Memo->setText(QStringLiteral("Commentaire facultatif"));
    resize(width(), normalHeight_);
  }
}

void TForm_SaveDial::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelpPage(PlancraftHelpFile(), helpContext_);
    return;
  }
  QDialog::keyPressEvent(event);
}

std::optional<QString> TForm_SaveDial::SaveImportedCycle(const QString& header, const QStringList& lines, bool show,
                                                         const TCurriculumStore::TClashQuestion& clash) {
  SavedCycleName.clear();
  // Handed to the store to save a cycle through this dialog. The name goes into the field before
  // `Prepare`, which proposes it from there. An empty result says that nothing was stored.
  auto storeNew = [&](const TExchangeCycle& cycle) -> std::optional<QString> {
    ImportMode = true;
    ImportedName = cycle.Name();
    Edit1->setText(cycle.Name());
    const bool stored = Prepare(cycle.Module, show, cycle);
    // Reset before either return, so that a later ordinary save announces itself to the main
    // window again.
    ImportMode = false;
    if (!stored) return std::nullopt;
    return SavedCycleName;
  };
  return data_.Store().SaveImportedCycle(header, lines, clash, storeNew);
}

// ---------------------------------------------------------------- TForm_SaveSchema

TForm_SaveSchema::TForm_SaveSchema(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  // The export's help is the paragraph on exchanging curricula.
  OpenHelpOnF1(this, [this] { OpenEditorHelp(kCurriculumHelpContext, SaveTarget == 1 ? kExchangeHelpAnchor : nullptr); });
  setWindowTitle(QStringLiteral("Enregistrer le schéma directeur"));
  SaveDialogsPaint(this, QColor(255, 255, 192));
  Label1 = new QLabel(QStringLiteral("Nom du schéma directeur"), this);
  Edit1 = new QLineEdit(this);
  NameHint = new QLabel(this);
  GuardExchangeName(Edit1, NameHint, kCurriculumNameLength);
  Label4 = new QLabel(QStringLiteral("Instrument étudié"), this);
  DBLookupComboBox1 = new QComboBox(this);
  DBLookupComboBox1->setMaxVisibleItems(25);
  Memo2 = new QPlainTextEdit(this);
  Memo2->setReadOnly(true);
  Button2 = new QPushButton(QStringLiteral("supprimer"), this);
  Button2->setToolTip(QStringLiteral("Retire l'instrument sélectionné de la liste de droite"));
  Label_existmodif = new QLabel(this);
  QPalette red = Label_existmodif->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label_existmodif->setPalette(red);
  // Its line stays reserved while it is hidden: the buttons under it never
  // move as a name is typed.
  QSizePolicy keep = Label_existmodif->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  Label_existmodif->setSizePolicy(keep);
  Label_existmodif->hide();
  Button_Save = new QPushButton(QStringLiteral("Enregistrer comme nouveau"), this);
  Button_Save->setToolTip(QStringLiteral("Enregistre ce schéma sans modifier celui qui est ouvert"));
  Button_Modif = new QPushButton(QStringLiteral("Remplacer"), this);
  Button_Modif->setToolTip(QStringLiteral("Enregistre ce schéma à la place de celui qui est ouvert"));
  Button_Abort = new QPushButton(QStringLiteral("Annuler"), this);
  Button_Abort->setToolTip(QStringLiteral("Ferme cette fenêtre sans rien faire"));
  Button_Memo = new QPushButton(QStringLiteral("Commentaire facultatif"), this);
  Button_Memo->setToolTip(QStringLiteral("Ouvre le memo permettant de modifier un commentaire"));
  Button3 = new QPushButton(QStringLiteral("Schémas fusionnés"), this);
  Button3->setToolTip(QStringLiteral("Affiche la liste des schémas directeurs en cours de fusion avec le premier"));
  Panel1 = new QWidget(this);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo3 = new QPlainTextEdit(Panel1);
  Memo3->setReadOnly(true);
  Label_NoMerge = new QLabel(QStringLiteral("Pas de fusion en cours"), Panel1);
  auto* panel = new QHBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(Memo1, 2);
  auto* merged = new QVBoxLayout;
  merged->addWidget(Label_NoMerge);
  merged->addWidget(Memo3);
  panel->addLayout(merged, 1);
  Panel1->hide();
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  // A name is cut at the field's length: the cut is said, not made silently.
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Built before the test because it is also the mark by which the note is recognised: another
    // text in the status bar is not wiped.
    const QString note =
        QStringLiteral("Un nom de schéma directeur a au plus %1 caractères : la suite n'est pas gardée.")
            .arg(kCurriculumNameLength);
    if (text.size() >= kCurriculumNameLength)
      StatusBar1->setText(note);
    else if (StatusBar1->text() == note)
      StatusBar1->clear();
  });

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 1, 0);
  grid->addWidget(Label4, 2, 0);
  grid->addWidget(DBLookupComboBox1, 3, 0);
  grid->addWidget(Button2, 4, 0);
  grid->addWidget(Memo2, 0, 1, 5, 1);
  auto* buttons = new QGridLayout;
  buttons->addWidget(Button_Save, 0, 0);
  buttons->addWidget(Button_Modif, 0, 1);
  buttons->addWidget(Button_Abort, 0, 2);
  buttons->addWidget(Button_Memo, 1, 0);
  buttons->addWidget(Button3, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 3);
  layout->addLayout(grid);
  layout->addWidget(NameHint);
  layout->addWidget(Label_existmodif);
  layout->addLayout(buttons);
  layout->addWidget(Panel1, 1);
  layout->addWidget(StatusBar1);
  Memo2->setFixedHeight(Edit1->sizeHint().height() * 4);
  adjustSize();
  normalHeight_ = height();

  // Fixed when the dialog is built: a later change of the current directory does not move it.
  ExportFolder = QDir::currentPath() + QLatin1String("/ExportTexte");
  // Held as a replaceable function, so the file can be chosen by other means than the system's
  // dialog. An empty path means that the choice was cancelled.
  ChooseShmFile = [](QWidget* parent, const QString& proposed) {
    return QFileDialog::getSaveFileName(parent, QString(), proposed,
                                        QStringLiteral("Fichiers de schéma directeur (*.shm)"));
  };
  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
  connect(Button_Modif, &QPushButton::clicked, this, [this] { Button_ModifClick(); });
  connect(Button_Abort, &QPushButton::clicked, this, [this] { reject(); });
  connect(Button_Memo, &QPushButton::clicked, this, [this] { Button_MemoClick(); });
  // Both buttons open and close the same panel, which holds the comment and the list of merged
  // curricula side by side.
  connect(Button3, &QPushButton::clicked, this, [this] { Button_MemoClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // `activated` comes from the user's choice alone, so filling the list in `Prepare` adds no
  // instrument.
  connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { InstrumentChosen(); });
  // `textEdited` is not sent when the program sets the text, so `Prepare` has to set the red line
  // and the replace button itself.
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
    // What the red line says is about the curriculum's own name: a new name
    // is another curriculum, and the name typed back is the curriculum again.
    const bool own = existNoted_ && text.trimmed().compare(notedName_, Qt::CaseInsensitive) == 0;
    Label_existmodif->setVisible(own);
    Button_Modif->setEnabled(own && replaceable_);
  });
}

// Shows the dialog for one curriculum: target 0 saves to the base, 1 to a file. False means there
// was nothing to save, no curriculum or one without any `Cadres`. True says only that the dialog
// was shown; `DoneText` is empty unless something was written.
bool TForm_SaveSchema::Prepare(const QString& name, TShemaDirecteur* curriculum, int target) {
  if (!curriculum || curriculum->Cadres.isEmpty()) return false;
  // Kept as a plain pointer that the handlers read and change, so the curriculum must live until
  // the dialog closes.
  curriculum_ = curriculum;
  SaveTarget = target;
  DoneText.clear();
  ProposeExchangeName(Edit1, NameHint, name);
  Button_Modif->setEnabled(true);
  // Taken from the field and not from `name`, as the guard may have mended it: the comparison made
  // during typing must match what the user sees.
  notedName_ = Edit1->text().trimmed();
  // A curriculum without a name, or one going to a file, has no entry to replace: no red line, and
  // the replace button stays off.
  existNoted_ = !(name.isEmpty() || target == 1);
  replaceable_ = existNoted_ && !curriculum->Locked;
  // A file is written by its own command: the dialog says so.
  const bool toFile = target == 1;
  setWindowTitle(toFile ? QStringLiteral("Exporter le schéma directeur dans un fichier")
                        : QStringLiteral("Enregistrer le schéma directeur"));
  Button_Save->setText(toFile ? QStringLiteral("Exporter…") : QStringLiteral("Enregistrer comme nouveau"));
  Button_Save->setToolTip(toFile ? QStringLiteral("Choisit le fichier (.shm) où écrire ce schéma")
                                 : QStringLiteral("Enregistre ce schéma sans modifier celui qui est ouvert"));
  Button_Modif->setVisible(!toFile);
  if (!existNoted_) {
    Button_Modif->setEnabled(false);
    Label_existmodif->hide();
  } else {
    Label_existmodif->show();
    // The lock is tested first: a locked curriculum that was also modified is announced as locked,
    // and cannot be replaced.
    if (curriculum->Locked) {
      Button_Modif->setEnabled(false);
      Label_existmodif->setText(QStringLiteral("Ce schéma directeur est verrouillé"));
    } else if (curriculum->State == TShemaDirecteur::StateModified) {
      Label_existmodif->setText(QStringLiteral("Ce schéma directeur importé a été modifié"));
    } else {
      Label_existmodif->setText(QStringLiteral("Ce schéma directeur existe déjà dans la base"));
    }
  }
  Memo3->setPlainText(SplitListLines(curriculum->MergedNames).join(QLatin1Char('\n')));
  Label_NoMerge->setVisible(curriculum->MergedNames.isEmpty());
  Memo2->setPlainText(SplitListLines(curriculum->Instruments).join(QLatin1Char('\n')));
  Memo1->setPlainText(MemoOfComment(curriculum->GetReport()));
  DBLookupComboBox1->clear();
  QSqlQuery q(data_.SchemaDataBase());
  if (q.exec(QStringLiteral("SELECT Nom FROM InstrumentList ORDER BY rowid")))
    while (q.next()) DBLookupComboBox1->addItem(q.value(0).toString());
  // Leaves no instrument chosen, so that picking the first one is a choice like any other.
  DBLookupComboBox1->setCurrentIndex(-1);
  ExecDialog(*this);
  SaveTarget = 0;
  // The dialog may have been cancelled while the text export was on; without this it would open
  // red the next time.
  if (ExportMode) LeaveExportMode();
  return true;
}

// The text of `Memo2` is itself the list of instruments: adding, removing and each way of saving
// read it from here.
QStringList TForm_SaveSchema::InstrumentLines() const {
  return SplitListLines(Memo2->toPlainText());
}

void TForm_SaveSchema::InstrumentChosen() {
  const QString chosen = DBLookupComboBox1->currentText();
  if (chosen.isEmpty()) return;
  // Case is ignored, so "piano" is refused when "Piano" is already listed.
  if (InstrumentLines().contains(chosen, Qt::CaseInsensitive)) {
    ShowMessage(QStringLiteral("Instrument déjà inscrit"));
    return;
  }
  Memo2->setPlainText((InstrumentLines() << chosen).join(QLatin1Char('\n')));
}

void TForm_SaveSchema::Button2Click() {
  QStringList lines = InstrumentLines();
  // The selection must be exactly one whole line: with "Piano" listed, selecting "Piano" removes
  // it and selecting "Pia" changes nothing.
  const QString selected = Memo2->textCursor().selectedText();
  if (lines.removeOne(selected)) Memo2->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm_SaveSchema::Button_SaveClick() {
  // The base comes first in the tests, so the text export takes effect only when the dialog was
  // opened for a file.
  if (SaveTarget == 0)
    SaveToBase();
  else if (ExportMode)
    ExportAsText();
  else
    SaveToShmFile();
}

// Turns on the text export when its word is typed. Keys that the focused field takes for itself do
// not arrive here.
void TForm_SaveSchema::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text[0].isPrint()) {
    // Seven is the length of the word looked for, so anything typed before it falls away:
    // "xtxtdump" leaves "txtdump".
    KeyBuffer = (KeyBuffer + text).right(7);
    if (KeyBuffer.compare(QLatin1String("txtdump"), Qt::CaseInsensitive) == 0) {
      SaveDialogsPaint(this, QColor(255, 0, 0));
      Button_Save->setText(QStringLiteral("Export texte (.adb)"));
      ExportMode = true;
    }
  }
  QDialog::keyPressEvent(event);
}

void TForm_SaveSchema::LeaveExportMode() {
  SaveDialogsPaint(this, QColor(255, 255, 192));
  Button_Save->setText(QStringLiteral("Enregistrer comme nouveau"));
  ExportMode = false;
}

void TForm_SaveSchema::ExportAsText() {
  if (Edit1->text().trimmed().isEmpty()) {
    ShowMessage(SaveDialogsText(kEmptyCurriculumNameText));
    Edit1->setFocus();
    return;
  }
  curriculum_->Name = Edit1->text();
  curriculum_->Instruments = JoinListLines(InstrumentLines());
  // Splitting an empty text would give one empty line, so an empty comment is made an empty list.
  const QStringList comment = Memo1->toPlainText().isEmpty() ? QStringList() : Memo1->toPlainText().split('\n');
  TCurriculumStore store = data_.Store();
  QString error;
  // The curriculum's cycles are read from the store through this function as the export asks for
  // them; `store` is a local that lasts until the call returns.
  const bool written = ExportCurriculumAsText(
      ExportFolder, Edit1->text(), InstrumentLines(), comment, curriculum_->Cadres,
      [&store](int module, const QString& cycle) { return store.ReadExchangeCycle(module, cycle); }, &error);
  if (!written) {
    ShowMessage(error);
    return;
  }
  DoneText = SavedInFileText(Edit1->text(), ExportFolder);
  LeaveExportMode();
  done(4);
}

void TForm_SaveSchema::Button_ModifClick() {
  // Set only for the length of this call: `SaveToBase` passes it to the store, and the other save
  // button must find it false.
  ReplaceMode = true;
  if (SaveTarget == 1)
    SaveToShmFile();
  else
    SaveToBase();
  ReplaceMode = false;
}

void TForm_SaveSchema::Button_MemoClick() {
  // The button's caption is also the record of whether the panel is open, so its wording must be
  // the same here, below and in the constructor.
  if (Button_Memo->text() != QLatin1String("Commentaire facultatif")) {
    Button_Memo->setText(QStringLiteral("Commentaire facultatif"));
    Panel1->hide();
    resize(width(), normalHeight_);
  } else {
    Panel1->show();
    resize(width(), normalHeight_ + 160);
    Button_Memo->setText(QStringLiteral("Fermer l'éditeur de texte"));
    Memo1->setFocus();
  }
}

void TForm_SaveSchema::SaveToBase() {
  TScopedWaitCursor wait;
  QString saved;
  // The curriculum's present comment is passed along with the edited text, as the counterpart of
  // `MemoOfComment`, which filled the box in `Prepare`.
  const QString comment = CommentOfMemo(Memo1->toPlainText(), curriculum_->GetReport());
  const TStoreResult result =
      data_.Store().SaveSchema(*curriculum_, Edit1->text(), InstrumentLines(), comment, ReplaceMode, &saved);
  if (result == TStoreResult::EmptyName) {
    Edit1->setFocus();
    return;
  }
  if (result == TStoreResult::Failed) ShowMessage(data_.BaseBusyText());
  // `SavedName` and `DoneText` are set only past this point, so a save that did not succeed leaves
  // no note of success.
  if (result != TStoreResult::Stored) return;
  SavedName = saved;
  DoneText = CurriculumSavedText(saved);
  done(4);
  Edit1->clear();
  Memo1->clear();
}

void TForm_SaveSchema::SaveToShmFile() {
  if (Edit1->text().trimmed().isEmpty()) {
    ShowMessage(SaveDialogsText(kEmptyCurriculumNameText));
    Edit1->setFocus();
    return;
  }
  curriculum_->Name = Edit1->text();
  curriculum_->Instruments = JoinListLines(InstrumentLines());
  // A last check before a file is chosen: the user is sent back to the name rather than asked for
  // a place to write it.
  if (const QString letter = FirstUnkeptLetter(Edit1->text()); !letter.isEmpty()) {
    ShowMessage(UnkeptLetterText(letter));
    Edit1->setFocus();
    return;
  }
  const QString proposed = QDir(ShmFolder()).filePath(Edit1->text().trimmed() + QLatin1String(".shm"));
  const QString path = ChooseShmFile ? ChooseShmFile(this, proposed) : QString();
  // Cancelling the file choice returns to the open dialog with the entries as they were.
  if (path.isEmpty()) return;
  QString error;
  // The comment's lines exactly: it comes back from the file as it was.
  const QStringList comment = SplitCommentLines(CommentOfMemo(Memo1->toPlainText(), curriculum_->GetReport()));
  if (!data_.Store().WriteShmFile(path, Edit1->text(), InstrumentLines(), comment, curriculum_->Cadres, &error)) {
    ShowMessage(error);
    return;
  }
  // Done once the file is written, so a folder where writing failed is not proposed next time.
  KeepShmFolder(path);
  SavedName = Edit1->text();
  DoneText = SavedInFileText(SavedName, path);
  done(4);
  Edit1->clear();
  Memo1->clear();
}

}  // namespace vocaris::plancraft
