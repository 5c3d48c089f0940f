/*
 * Adapts the shared rhythm-pattern editor and its pattern browser for use inside the curriculum
 * editor, and adds a small prompt for a name. A caller loads a pattern with SetPattern, draws it
 * with ShowPatternInEditor and reads the result back through Pattern. Edits go through the base
 * form's handlers, with the figure marks compared before and after to learn whether the pattern
 * still matches its name. Importing opens the browser, which leaves its choice in the shared data
 * module's CurrentPattern and signals the editor by window message. Closing drops the name of a
 * changed pattern, so Pattern then returns an empty one.
 */
#include "plancraft/pattern_editor_window.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/curriculum_store.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "foundation/help_loader.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// The A and B flags of every figure, to tell whether an action inverted one.
std::array<uint8_t, 18 * 9 * 2> PatternWindowFlags(const TFigureGrid& grid) {
  // Room for 18 x 9 cells with two marks each, 324 entries. The index below is not checked against
  // that size, so the array must grow with the grid.
  std::array<uint8_t, 18 * 9 * 2> flags{};
  size_t k = 0;
  for (const auto& line : grid)
    for (const TFigureCell& cell : line) {
      flags[k++] = cell.DevelopMark;
      flags[k++] = cell.KeepMark;
    }
  return flags;
}

// Opens the time-signature window beside the pattern editor, on the screen,
// rather than where the window manager first puts a small tool window.
class TTimeSigPlacer : public QObject {
public:
  // The chooser is the parent, so it deletes this filter along with itself and the caller need not
  // keep the pointer.
  TTimeSigPlacer(QWidget* editor, QWidget* chooser) : QObject(chooser), editor_(editor) { chooser->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* chooser = static_cast<QWidget*>(watched);
      const QRect beside = editor_->frameGeometry();
      // With the editor's right edge at 999 and a chooser 200 wide, x is 999 - 200 - 40 = 759.
      QPoint at(beside.right() - chooser->width() - 40, beside.top() + 80);
      if (const QScreen* screen = editor_->screen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp needs a lower bound no greater than the upper one. The inner max guarantees
        // that when the chooser is wider than the screen, which then pins it to the left edge; the
        // next line does the same for the height.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - chooser->width() - 8)));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - chooser->height() - 34)));
      }
      chooser->move(at);
    }
    // False lets the chooser still receive the event it was watched for.
    return false;
  }

private:
  QWidget* editor_;
};

}  // namespace

// ---------------------------------------------------------------- browser

TForm_ShowPattern2::TForm_ShowPattern2(TDataModule2& data, QWidget* owner)
    : vocaris::TForm_ShowPattern(data, owner, true) {
  LevelEditing = false;
  WhyTopic = 4004;
  StatusBar1 = new QLabel(this);
  StatusBar1->setFrameShape(QFrame::Panel);
  StatusBar1->setFrameShadow(QFrame::Sunken);
  // Uses the height before the window grows, so the bar fills exactly the 20 pixels added by the
  // next line.
  StatusBar1->setGeometry(0, height(), width(), 20);
  setFixedSize(width(), height() + 20);
}

void TForm_ShowPattern2::ShowPatternBrowser(WindowHandle notify, const QString& category, int lower, int upper) {
  // Each opening starts from every category.
  const int all = Combo_Categorie->findText(Text(581));
  if (all >= 0) {
    // Keeps the combo's change signal from running handlers before the filter is set; signals
    // resume at the end of this block.
    const QSignalBlocker quiet(Combo_Categorie);
    Combo_Categorie->setCurrentIndex(all);
  }
  // Without a window to notify, the list is only prepared and the caller has to run the dialog;
  // ImportClick then answers through the dialog result instead of a message.
  if (notify) ShowFilteredCommon(notify, category, lower, upper);
  else PrepareFiltered(notify, category, lower, upper);
}

void TForm_ShowPattern2::ImportClick() {
  // The row chosen in the list, not whatever row the table would be on.
  if (data_.CurrentPattern.isEmpty()) return;
  if (NotifyWindow) {
    SendWindowMessage(NotifyWindow, MsgPatternChosen, 2, 0);
    close();
  } else {
    done(kOpenResult);
  }
}

// ---------------------------------------------------------------- name prompt

TForm_GetName::TForm_GetName(QWidget* parent) : QDialog(parent) {
  AddEditorHelpKey(this, 55);
  setWindowTitle(QStringLiteral("Plancraft"));
  ApplyPatternFont(this);
  Label1 = new QLabel(QStringLiteral("Entrez un nom"), this);
  Edit1 = new QLineEdit(this);
  Edit1->setMaxLength(12);
  Button_Apply = new QPushButton(QStringLiteral("Appliquer"), this);
  Button_Cancel = new QPushButton(QStringLiteral("Annuler"), this);
  Button_Apply->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_Apply);
  buttons->addWidget(Button_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  setMinimumWidth(260);
  connect(Button_Apply, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] {
    // A caller that reads the field after this button finds an empty name, not the abandoned text.
    Edit1->clear();
    reject();
  });
}

// ---------------------------------------------------------------- editor

TForm_Pattern::TForm_Pattern(TDataModule2& data, QWidget* owner) : vocaris::TForm_Pattern(data, owner, true) {
  HelpContext = 4009;
  TForm_TimeSig* chooser = TimeSigChooser();
  chooser->setWindowModality(Qt::ApplicationModal);
  // A title, a place beside the editor and an OK that closes it: the
  // signature is taken as soon as it is chosen.
  chooser->setWindowTitle(QStringLiteral("Mesure"));
  new TTimeSigPlacer(this, chooser);
  auto* ok = new QPushButton(QStringLiteral("OK"), chooser);
  // Measured before the window is enlarged: a chooser 100 high gets its button from 102 to 130 and
  // ends up 132 high.
  const QSize before = chooser->size();
  ok->setGeometry(2, before.height() + 2, before.width() - 4, 28);
  chooser->setFixedSize(before.width(), before.height() + 32);
  connect(ok, &QPushButton::clicked, chooser, &QWidget::hide);
  Status = QString::fromUtf8(kPatternNotSavedStatus);
  Relabel();
}

QString TForm_Pattern::CaptionText() const {
  // The status carries its own leading colon; one " : " between the parts.
  QString status = Status.trimmed();
  if (status.startsWith(QLatin1Char(':'))) status = status.mid(1).trimmed();
  QString caption = QString::fromUtf8("Sélection des motifs rythmiques");
  if (!status.isEmpty()) caption += QStringLiteral(" : ") + status;
  return caption + QString::fromUtf8(AllTiedChecked ? " : la première note est liée à la précédente"
                                                      : " : la première note est jouée telle qu'elle");
}

QString TForm_Pattern::NameTakenQuestion(const QString& proposal) const {
  return QString::fromUtf8(kNameTakenQuestion) + proposal;
}

// ImportClick casts the browser to this type without a check, so the two must change together.
vocaris::TForm_ShowPattern* TForm_Pattern::MakeBrowser() { return new TForm_ShowPattern2(data_, this); }

TFOrm_PatDialog* TForm_Pattern::MakeSaveDialog() {
  auto* dialog = new TFOrm_PatDialog(data_, this, true);
  dialog->setWindowModality(Qt::ApplicationModal);
  return dialog;
}

TForm_SilNote* TForm_Pattern::MakeRestWindow() {
  auto* window = new TForm_SilNote(this, true);
  window->BeepOnChange = true;
  return window;
}

void TForm_Pattern::ImportClick() {
  static_cast<TForm_ShowPattern2*>(Browser())->ShowPatternBrowser(Handle(), QString(), 0, 200);
}

// Only stores the values; the expanded grid, the signature chooser and the caption keep the former
// pattern until ShowPatternInEditor runs.
void TForm_Pattern::SetPattern(const TEditorPattern& pattern) {
  Compact = pattern.Grid;
  Rests = pattern.Rests;
  Ties = pattern.Ties;
  Numerator = pattern.Numerator;
  Denominator = pattern.Denominator;
  PatternName = pattern.Name;
  Status = pattern.Name.isEmpty() ? QString::fromUtf8(kPatternNotSavedStatus) : QStringLiteral("  : ") + pattern.Name;
}

TEditorPattern TForm_Pattern::Pattern() const {
  TEditorPattern p;
  p.Grid = Compact;
  p.Rests = Rests;
  p.Ties = Ties;
  p.Numerator = Numerator;
  p.Denominator = Denominator;
  p.Name = PatternName;
  return p;
}

void TForm_Pattern::ShowPatternInEditor() {
  // Starts again from the catalogue so that marks of the pattern shown before do not survive in
  // the grid.
  Grid = FigureCatalogue();
  ExpandPatternGrid(Compact, Grid);
  RefreshGrid();
  TimeSigChooser()->SetSignature(Numerator, Denominator);
  UpdateCaption();
  update();
}

bool TForm_Pattern::PatternHasSelection() const {
  for (uint8_t count : KeepCount)
    if (count > 0) return true;
  return false;
}

void TForm_Pattern::CellClick(int row, int column, int button) {
  const auto before = PatternWindowFlags(Grid);
  vocaris::TForm_Pattern::CellClick(row, column, button);
  // The flag is only ever raised here: marking a figure and unmarking it again still counts as a
  // change.
  if (PatternWindowFlags(Grid) != before) CellsChanged = true;
}

void TForm_Pattern::SelectZone(TButtonSelect::Kind kind, int number, TButtonSelect::Zone zone) {
  using Zone = TButtonSelect::Zone;
  // Row 1 holds the whole units, which no figure of a higher row divides:
  // both zones of its button mark figures as written.
  if (kind == TButtonSelect::Kind::Row && number == 1 && zone == Zone::Square) zone = Zone::Disc;
  const auto before = PatternWindowFlags(Grid);
  vocaris::TForm_Pattern::SelectZone(kind, number, zone);
  // The two clearing zones leave CellsChanged alone even when they remove marks.
  if (zone != Zone::ClearDevelop && zone != Zone::ClearKeep && PatternWindowFlags(Grid) != before)
    CellsChanged = true;
  // The status returns to "not saved" even if no mark changed, except for the button that covers
  // everything or while the editor is locked.
  if (kind != TButtonSelect::Kind::All && !Locked) {
    Status = QString::fromUtf8(kPatternNotSavedStatus);
    UpdateCaption();
  }
}

void TForm_Pattern::TieClick(int number) {
  // Runs first so that the count below sees the ties as the click leaves them; seven of eight
  // gives 0.
  vocaris::TForm_Pattern::TieClick(number);
  int set = 0;
  for (int k = 1; k <= 8; ++k) set += Ties[k] != 0;
  // The first note is tied for all exactly when every column ties it.
  Ties[0] = set == 8 ? 1 : 0;
}

MsgResult TForm_Pattern::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  if (msg == MsgPatternChosen && wParam == 2) {
    // The name is copied and looked up before the base handler runs, so the result does not depend
    // on what that handler does to CurrentPattern. If the pattern cannot be read, the present name
    // and change flag stay.
    const QString chosen = data_.CurrentPattern;
    const bool there = !chosen.isEmpty() && data_.ReadPattern(chosen).has_value();
    vocaris::TForm_Pattern::HandleMessage(msg, wParam, lParam);
    if (there) {
      PatternName = chosen;
      CellsChanged = false;
    }
    return 0;
  }
  return vocaris::TForm_Pattern::HandleMessage(msg, wParam, lParam);
}

void TForm_Pattern::closeEvent(QCloseEvent* e) {
  // The caller reads the pattern from the editor: nothing is handed over.
  for (auto& line : Cells)
    for (TRytCell* c : line) c->Hovered = false;
  if (!PatternHasSelection()) {
    Status = QString::fromUtf8(kNoPatternSelectedStatus);
    UpdateCaption();
  }
  RestWindow()->hide();
  Browser()->hide();
  CloseHelp();
  // A changed pattern is another pattern: the caller asks for its name.
  if (CellsChanged) PatternName.clear();
  // Goes straight to QWidget, bypassing any close handling of the base form.
  QWidget::closeEvent(e);
}

}  // namespace vocaris::plancraft
