/*
 * Builds three windows around the rhythm tables. A shared base lays out name, level, category and
 * comment; the caller then hands over a window handle, the dialog appears without blocking, and
 * the outcome travels back as messages to that handle. For a pattern those messages carry the
 * category and comment, whereas a series is first packed into a row and inserted, then announced
 * by name. The category window keeps its mode in two states, whether the name field is visible and
 * whether the password was accepted, and its labels must be renewed after either changes.
 */
#include "exercises/patterns/rhythm_save_dialogs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <memory>

#include "controls/context_help.h"
#include "controls/control_support.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/password_dialogs.h"

namespace vocaris {

namespace {
constexpr const char* kSeriesTableBusyText = "Table occupée ! Attendez.";
constexpr int kSaveDialogWidth = 330;
// Help: the topics of the two save dialogs, the popup help of the category list.
constexpr int kPatternSaveHelp = 4019, kSeriesSaveHelp = 4030, kCategoryGridHelp = 5354;
}  // namespace

// ---------------------------------------------------------------- shared

TRhythmSaveDialog::TRhythmSaveDialog(TDataModule2& data, bool series, QWidget* owner, bool frenchTexts)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), data_(data), series_(series), french_(frenchTexts) {
  ApplyPatternFont(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  Label_Name = new QLabel(this);
  Edit_Name = new QLineEdit(this);
  Edit_Name->setMaxLength(15);
  Label_Level = new QLabel(this);
  Edit_Level = new QLineEdit(this);
  Label_Category = new QLabel(this);
  Combo_Categorie = new QComboBox(this);
  // Any text may be typed, and NoInsert keeps Enter from adding it to the list; the save handlers
  // read the edit text, not the selected entry.
  Combo_Categorie->setEditable(true);
  Combo_Categorie->setInsertPolicy(QComboBox::NoInsert);
  if (!series_) Combo_Categorie->lineEdit()->setMaxLength(12);
  Memo_Comment = new QPlainTextEdit(this);
  Memo_Comment->hide();
  Button_Save = new QPushButton(this);
  Button_Cancel = new QPushButton(this);
  Button_Comment = new QPushButton(this);
  for (QPushButton* b : {Button_Save, Button_Cancel, Button_Comment}) b->setAutoDefault(false);
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { close(); });
  connect(Button_Comment, &QPushButton::clicked, this, [this] { CommentClick(); });
  Label_Name->setGeometry(10, 8, 310, 18);
  Edit_Name->setGeometry(10, 26, 190, 26);
  Label_Level->setGeometry(10, 58, 190, 34);
  Edit_Level->setGeometry(210, 64, 60, 26);
  Label_Category->setGeometry(10, 98, 190, 18);
  Combo_Categorie->setGeometry(10, 116, 190, 26);
  Button_Save->setGeometry(210, 24, 110, 30);
  Button_Cancel->setGeometry(210, 114, 110, 30);
  Button_Comment->setGeometry(10, 152, 310, 28);
  normalHeight_ = 188;
  setFixedSize(kSaveDialogWidth, normalHeight_);
  // Help requests open the dialog's topic.
  new TContextHelp(this, [series] { return series ? kSeriesSaveHelp : kPatternSaveHelp; });
  Relabel();
}

// The `series` flag picks the title and the name label, and the comment button's text follows the
// memo's visibility, so whoever shows or hides the memo has to call this afterwards.
void TRhythmSaveDialog::Relabel() {
  setWindowTitle(Text(series_ ? 478 : 576));
  Label_Name->setText(Text(series_ ? 588 : 589));
  Label_Level->setText(Text(585) + PatternColon(french_) + QLatin1Char('\n') + Text(587));
  Label_Category->setText(Text(583));
  Button_Save->setText(Text(521));
  Button_Cancel->setText(Text(263));
  Button_Comment->setText(Memo_Comment->isVisible()
                              ? Text(557) + QLatin1Char(' ') + Text(586)
                              : Text(584) + QLatin1Char(' ') + Text(585));
}

void TRhythmSaveDialog::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// Toggles the comment field below the regular controls. With the regular height of 188 the memo
// gets 188 * 70 / 100 = 131 pixels and the window becomes 188 + 131 + 3 = 322 high.
void TRhythmSaveDialog::CommentClick() {
  if (!Memo_Comment->isVisible()) {
    const int memoHeight = normalHeight_ * 70 / 100;
    Memo_Comment->setGeometry(3, normalHeight_, width() - 6, memoHeight);
    setFixedSize(width(), normalHeight_ + memoHeight + 3);
    Memo_Comment->show();
    Memo_Comment->setFocus();
  } else {
    Memo_Comment->hide();
    setFixedSize(width(), normalHeight_);
  }
  Relabel();
}

void TRhythmSaveDialog::FillCategories(const QString& proposed) {
  Combo_Categorie->clear();
  Combo_Categorie->addItems(data_.Categories());
  // Adding items to an empty combo box selects the first one, so the text is blanked to avoid
  // offering a category nobody chose.
  Combo_Categorie->setEditText(QString());
  if (!proposed.isEmpty() && data_.CategoryExists(proposed)) Combo_Categorie->setEditText(proposed);
}

// The category box is left alone, as FillCategories resets it at each showing.
void TRhythmSaveDialog::ClearFields() {
  Edit_Name->clear();
  Edit_Level->clear();
  Memo_Comment->clear();
}

// ---------------------------------------------------------------- patterns

TFOrm_PatDialog::TFOrm_PatDialog(TDataModule2& data, QWidget* owner, bool frenchTexts)
    : TRhythmSaveDialog(data, false, owner, frenchTexts) {
  connect(Button_Save, &QPushButton::clicked, this, [this] { RecordClick(); });
}

// Returns at once; the result comes later through RecordClick. Name and level are not reset here,
// so after a cancelled save they are still filled in, while the comment starts empty.
void TFOrm_PatDialog::ShowForPattern(WindowHandle notify, const QString& proposedCategory) {
  TScopedWaitCursor wait;
  NotifyWindow = notify;
  Memo_Comment->clear();
  FillCategories(proposedCategory);
  CentrePatternWindow(this);
  show();
  raise();
  activateWindow();
  Edit_Name->setFocus();
}

void TFOrm_PatDialog::RecordClick() {
  if (Edit_Name->text().trimmed().isEmpty()) {
    ShowMessage(Text(589));
    return;
  }
  TScopedWaitCursor wait;
  QString comment = Memo_Comment->toPlainText();
  QString category = Combo_Categorie->currentText().trimmed();
  if (category.isEmpty()) category = QStringLiteral("-");
  // The editor saves while the dialog still holds the name and the level.
  SendWindowMessage(NotifyWindow, MsgPatternCategory, 0, reinterpret_cast<LParam>(&category));
  // Both messages pass the address of a local string, so a receiver has to read or copy it before
  // its handler returns.
  SendWindowMessage(NotifyWindow, MsgPatternChosen, 0, reinterpret_cast<LParam>(&comment));
  ClearFields();
  close();
}

// ---------------------------------------------------------------- series

TForm_SerieDial::TForm_SerieDial(TDataModule2& data, QWidget* owner) : TRhythmSaveDialog(data, true, owner) {
  connect(Button_Save, &QPushButton::clicked, this, [this] { SaveClick(); });
}

// Keeps the pointer to the series, not a copy, so the caller's list must stay alive and in place
// until the dialog has saved. The count is taken separately and may select just the beginning of
// the list.
void TForm_SerieDial::ShowForSeries(const TRhythmList* series, int count, int numerator, int denominator, int kind,
                                    int tempo, WindowHandle notify, const QString& proposedCategory) {
  TScopedWaitCursor wait;
  series_list_ = series;
  count_ = count;
  numerator_ = numerator;
  denominator_ = denominator;
  // A denominator of 0 marks the numerator as a symbol code: alla breve handed over as 2/2 with
  // kind 2 is stored as 2/0. Other kinds keep the given fraction.
  if (kind == 1) numerator_ = 1, denominator_ = 0;
  if (kind == 2) numerator_ = 2, denominator_ = 0;
  tempo_ = tempo;
  NotifyWindow = notify;
  FillCategories(proposedCategory);
  CentrePatternWindow(this);
  show();
  raise();
  activateWindow();
  Edit_Name->setFocus();
}

// Goes through name, lock file, category and free name before it writes the row. Each refusal
// returns false before the dialog is closed, so the typed fields stay available for another try.
bool TForm_SerieDial::SaveClick() {
  if (Edit_Name->text().trimmed().isEmpty()) {
    ShowMessage(GetMessageText(588));
    return false;
  }
  // Tested before anything is written, so a busy table leaves the category list unchanged too.
  if (IsLockFileHeldElsewhere(QLatin1String(kSeriesLock))) {
    ShowMessage(QString::fromUtf8(kSeriesTableBusyText));
    return false;
  }
  TScopedWaitCursor wait;
  const QString box = Combo_Categorie->currentText().trimmed();
  if (!box.isEmpty() && !data_.CategoryExists(box)) data_.AddCategory(box);
  QString name = Edit_Name->text();
  const auto [taken, proposal] = data_.FreeSeriesName(name, kRhythmNameFieldLength);
  if (taken) {
    if (MessageDlg(GetMessageText(435) + QLatin1Char('\r') + proposal, DialogType::Confirmation,
                   DialogButton::Yes | DialogButton::No) != mrYes)
      return false;
    name = proposal;
  }
  TRhythmList list;
  // Without a series the list stays empty and the row is stored with no events.
  if (series_list_) {
    list = *series_list_;
    // The requested count can't exceed what the list holds: 350 asked of a list with 120 items
    // gives 120, and a negative count gives 0.
    list.Count = static_cast<uint16_t>(std::clamp(count_, 0, static_cast<int>(series_list_->Count)));
  }
  TSerieRow row;
  row.Name = name;
  row.Date = QDate::currentDate();
  row.Numera = numerator_;
  row.Denomina = denominator_;
  row.Serie = PackSerieBlob(list);
  // Counted from the blob rather than the list, since packing keeps at most 100 items: a list of
  // 120 is stored with Size 100.
  row.Size = SerieBlobSize(row.Serie);
  row.Tempo = std::clamp(tempo_, 0, 255);
  row.Niveau = ReadLevelText(Edit_Level->text());
  row.Categorie = box.isEmpty() ? QStringLiteral("-") : box;
  row.Commentaire = Memo_Comment->toPlainText();
  if (data_.InsertSerie(row) != TPostResult::Posted) return false;
  // Held in a member because its address goes into the message below, after ClearFields has
  // emptied the edit field.
  SavedName = name;
  close();
  ClearFields();
  SendWindowMessage(NotifyWindow, MsgSeriesChosen, 0, reinterpret_cast<LParam>(&SavedName));
  return true;
}

// ---------------------------------------------------------------- categories

TForm_Categorie::TForm_Categorie(TDataModule2& data, const QString& proposedCategory, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowContextHelpButtonHint), data_(data),
      proposed_(proposedCategory) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  MenuBar = new QMenuBar(this);
  Menu_Actions = MenuBar->addMenu(QString());
  Item_Validate = Menu_Actions->addAction(QString(), this, [this] { ValidateClick(); });
  Item_New = Menu_Actions->addAction(QString(), this, [this] { NewClick(); });
  Item_Quit = Menu_Actions->addAction(QString(), this, [this] { close(); });
  Grid = new QTableWidget(this);
  Grid->setColumnCount(1);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Help requests show popup help: the list's own.
  new TContextHelp(this, nullptr);
  TContextHelp::SetContext(Grid, kCategoryGridHelp);
  Button_New = new QPushButton(this);
  Button_Delete = new QPushButton(this);
  Edit_Name = new QLineEdit(this);
  Edit_Name->setMaxLength(64);  // longer names are announced and cut on saving
  Edit_Name->hide();
  Label_Password = new QLabel(this);
  // Both buttons have two roles: with the name field visible they save or cancel the entry,
  // otherwise they start a new one or delete the selected one.
  connect(Button_New, &QPushButton::clicked, this, [this] { Editing() ? SaveClick() : NewClick(); });
  connect(Button_Delete, &QPushButton::clicked, this, [this] { Editing() ? CancelClick() : DeleteClick(); });
  connect(Edit_Name, &QLineEdit::returnPressed, this, [this] { SaveClick(); });
  Relabel();  // the bar's height follows its titles
  const int top = MenuBar->sizeHint().height();
  MenuBar->setGeometry(0, 0, 260, top);
  Grid->setGeometry(8, top + 8, 244, 200);
  Edit_Name->setGeometry(8, top + 214, 244, 26);
  Button_New->setGeometry(8, top + 246, 118, 30);
  Button_Delete->setGeometry(134, top + 246, 118, 30);
  Label_Password->setGeometry(8, top + 282, 244, 18);
  setFixedSize(260, top + 306);
  Relabel();
  Refresh();
  CentrePatternWindow(this);
}

TForm_Categorie::~TForm_Categorie() { UnregisterWindow(handle_); }

void TForm_Categorie::Relabel() {
  setWindowTitle(PatternText(583) + PatternText(870));
  Grid->setHorizontalHeaderLabels({PatternLiteral("nom de la catégorie", "category name")});
  Menu_Actions->setTitle(PatternText(593));
  Item_Validate->setText(PatternText(PasswordValidated ? 391 : 590));
  Item_New->setText(PatternText(591));
  Item_Quit->setText(PatternText(84));
  Label_Password->setText(PatternText(PasswordValidated ? 390 : 389));
  Button_New->setText(PatternText(Editing() ? 521 : 591));
  Button_Delete->setText(PatternText(Editing() ? 263 : 393));
}

void TForm_Categorie::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  // wasActive_ makes sure that only a window that has been active once can close on losing
  // activation, so events before the first activation do nothing.
  if (e->type() == QEvent::ActivationChange) {
    // Leaving the editor closes it, unless for its own password prompt.
    if (isActiveWindow()) wasActive_ = true;
    else if (wasActive_ && !promptOpen_ && isVisible()) close();
  }
}

void TForm_Categorie::Refresh() {
  const QStringList names = data_.Categories();
  Grid->setRowCount(static_cast<int>(names.size()));
  for (int i = 0; i < names.size(); ++i) Grid->setItem(i, 0, new QTableWidgetItem(names[i]));
  if (!names.isEmpty() && Grid->currentRow() < 0) Grid->setCurrentCell(0, 0);
}

void TForm_Categorie::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  SendWindowMessage(NotifyWindow, MsgChildClosed, 22, 0);
}

QString TForm_Categorie::CurrentCategory() const {
  const int row = Grid->currentRow();
  return row >= 0 && Grid->item(row, 0) ? Grid->item(row, 0)->text() : QString();
}

// Cuts the proposal to 12 characters before looking it up, so the text checked is the one that
// would be saved. It fills the still hidden field, which NewClick then reveals.
void TForm_Categorie::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!proposed_.isEmpty() && !data_.CategoryExists(proposed_.left(12))) Edit_Name->setText(proposed_.left(12));
}

void TForm_Categorie::NewClick() {
  Edit_Name->show();
  Edit_Name->setFocus();
  Relabel();
}

// An empty name is ignored. A name over 12 characters is announced, cut and trimmed again, because
// the cut can end on a space.
void TForm_Categorie::SaveClick() {
  QString name = Edit_Name->text().trimmed();
  if (name.isEmpty()) return;
  if (name.size() > 12) {
    ShowMessage(GetMessageText(764));
    name = name.left(12).trimmed();
  }
  if (data_.CategoryExists(name)) {
    // The suffix keeps the name within its 12 characters.
    for (int n = 1;; ++n) {
      const QString suffix = QStringLiteral("~%1").arg(n);
      // With "Syncopations" taken, n = 1 gives "Syncopatio~1" and n = 10 gives "Syncopati~10"; a
      // short "Valse" becomes "Valse~1". The loop ends at the first candidate that is free.
      const QString candidate = name.left(12 - suffix.size()) + suffix;
      if (!data_.CategoryExists(candidate)) {
        name = candidate;
        break;
      }
    }
  }
  data_.AddCategory(name);
  Edit_Name->clear();
  Edit_Name->hide();
  Refresh();
  for (int r = 0; r < Grid->rowCount(); ++r)
    if (Grid->item(r, 0)->text() == name) Grid->setCurrentCell(r, 0);
  Relabel();
}

void TForm_Categorie::CancelClick() {
  Edit_Name->hide();
  Relabel();
}

void TForm_Categorie::AskPassword(bool validation) {
  if (promptOpen_) return;
  std::unique_ptr<TForm_PassWord> prompt(validation ? TForm_PassWord::CreateWithCaption(this, GetMessageText(628))
                                                    : new TForm_PassWord(this));
  prompt->AnswerWindow = handle_;
  // Set before the prompt runs, because HandleMessage uses it to tell which request was granted.
  validationAsked_ = validation;
  // Showing the prompt takes activation away from this window; without this flag changeEvent would
  // close the editor underneath it.
  promptOpen_ = true;
  ExecDialog(*prompt);
  promptOpen_ = false;
}

// Once unlocked it deletes at once. Otherwise it only asks for the password, and HandleMessage
// deletes whatever is selected when the answer arrives.
void TForm_Categorie::DeleteClick() {
  if (PasswordValidated) {
    const QString name = CurrentCategory();
    if (!name.isEmpty()) data_.DeleteCategory(name);
    Refresh();
    return;
  }
  AskPassword(false);
}

void TForm_Categorie::ValidateClick() {
  if (PasswordValidated) {
    PasswordValidated = false;
    Relabel();
    return;
  }
  AskPassword(true);
}

// After a password given for one deletion PasswordValidated stays false, so the next deletion asks
// again.
MsgResult TForm_Categorie::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg != MsgPasswordAccepted) return 0;
  if (validationAsked_) {
    PasswordValidated = true;
    Relabel();
  } else {
    const QString name = CurrentCategory();
    if (!name.isEmpty()) data_.DeleteCategory(name);
    Refresh();
  }
  return 0;
}

}  // namespace vocaris
