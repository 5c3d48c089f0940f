/*
 * Lets intervals be opened and closed on a grid and writes the outcome to an engine's weights. The
 * constructor copies the engine's selection and weights, fits the grid to the window and closes
 * the intervals of weight 0. Clicks then change only the grid's open flags, and BitBtn2Click turns
 * these into weights and a result. However the dialog ends, FormClose reports that result to the
 * owner once. The grid and the dialog share the WhatsThis and HelpShown flags, which let a click
 * ask for help instead of switching an interval.
 */
#include "exercises/melody/interval_selection_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "controls/context_help.h"
#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/dialog_parts.h"
#include "exercises/melody/scale_dialog.h"
#include "foundation/numbers.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

// ---------------------------------------------------------------- rules

int SelectionColumnCount(int d) {
  // This range check also guards the table lookup below, whose index must stay within 0..23.
  if (d <= 0 || d >= 24) return 15;
  static constexpr std::array<uint8_t, 24> kCols = {15, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7,
                                                    8, 9, 9, 10, 10, 11, 11, 12, 13, 13, 14, 14};
  // The index is the range width itself: a width of 12 gives 8 columns, a width of 23 gives 14.
  return kCols[static_cast<size_t>(d)];
}

uint8_t ApplyIntervalSelection(const std::array<bool, 25>& openFlags, std::array<uint8_t, 25>& weights) {
  uint8_t widest = 0;
  // Indices rise, so the last open one seen is the widest. With only 3 (weight 0) and 7 (weight
  // 20) open, the weights become 10 and 20 and the result is 7.
  for (size_t i = 0; i <= 24; ++i) {
    if (!openFlags[i]) {
      weights[i] = 0;
      continue;
    }
    if (weights[i] == 0) weights[i] = 10;
    widest = static_cast<uint8_t>(i);
  }
  return widest;
}

// ---------------------------------------------------------------- table

TTableauSel::TTableauSel(TForm_Inter_Select* dialog, QWidget* host, int clientHeight, int clientWidth, int top,
                         int left, int cols, int rows)
    : TSpanivoDemo(host, false, top, left, cols, rows, DeferBuild{}), dialog_(dialog) {
  // The base constructor was told to defer building, so the cell size can be set before Build()
  // uses it. A client area of 1152 by 422 gives cells of 75 by 38.
  Grid.CellWidth = clientWidth / 15 - 1;
  Grid.CellHeight = clientHeight / 11;
  Build();
}

void TTableauSel::mousePressEvent(QMouseEvent* e) { ClickCell(e->button()); }

void TTableauSel::ClickCell(Qt::MouseButton button) {
  // In help mode the click is used up by the help page and ends the mode; no interval changes.
  // OpenHelpPage stands first in the || so that it runs even when HelpShown is already true.
  if (dialog_->WhatsThis) {
    dialog_->HelpShown = OpenHelpPage(CurrentHelpFileName(), HelpTopic) || dialog_->HelpShown;
    dialog_->WhatsThis = false;
    return;
  }
  const TJustavo& engine = *dialog_->Engine();
  int d = engine.RangeHigh - engine.RangeLow;
  const int c = Grid.HoverCol, r = Grid.HoverRow;
  if (!Grid.IsDataCell(c, r)) return;
  const int i = Grid.Cell(c, r).Interval;
  // Interval 0, intervals wider than the engine's range and those the engine has not selected do
  // not react to either button.
  if (i == 0 || d < i || !engine.SelectedIntervals[static_cast<size_t>(i)]) return;
  // The flag arrays end at index 24, so a wider range must be cut before the loops below use it as
  // their bound.
  d = std::min(d, 24);
  const auto& selected = dialog_->SelectedSnapshot;
  if (button == Qt::LeftButton) {
    ToggleInterval(i);
  } else if (button == Qt::RightButton) {
    if (!RestoreNext) {
      // Only selected intervals that are still open are toggled, since toggling a closed one would
      // open it. With a range of 12, a right click on 8 closes the open ones among 8..12.
      for (int k = i; k <= d; ++k)
        if (selected[static_cast<size_t>(k)] && Grid.OpenFlags[static_cast<size_t>(k)]) ToggleInterval(k);
      RestoreNext = true;
    } else {
      // Restoring covers the whole range whichever valid cell was clicked, so intervals closed one
      // by one with the left button come back too.
      for (int j = 1; j <= d; ++j)
        if (!Grid.OpenFlags[static_cast<size_t>(j)] && selected[static_cast<size_t>(j)]) ToggleInterval(j);
      RestoreNext = false;
    }
  }
  update();
}

// ---------------------------------------------------------------- dialog

namespace {

// The scale kind's name; kinds 3 and 10 leave the panel as it is.
uint32_t ScaleNameMessage(uint8_t kind) { return kind == 10 ? 0 : scale_rules::KindCaption(kind); }

}  // namespace

TForm_Inter_Select::TForm_Inter_Select(WindowHandle owner, TJustavo* engine, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner),
      engine_(engine) {
  // The handle must exist before MsgDialogOpened passes it to the owner at the end; the destructor
  // unregisters it.
  handle_ = RegisterWindow(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", 2103);
  // 1. At most 1152 pixels wide; the texts grow with the width.
  const int w = std::min(1152, ScreenWidth());
  // Cells about twice as wide as high (client height div 11), as the
  // grid's headers are drawn for.
  const int h = std::max(350, 11 * w / 30);
  setFixedSize(w, h);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(236, 233, 216));
  setPalette(pal);
  setAutoFillBackground(true);

  // 2. The engine and what it holds now.
  if (!engine_) {
    // The dialog owns this substitute engine, so whatever is applied to it is gone when the dialog
    // is destroyed.
    ownEngine_ = std::make_unique<TJustavo>();
    engine_ = ownEngine_.get();
  }
  // ClickCell consults this copy for the right button's closing and restoring, while its first
  // check reads the engine's live selection.
  SelectedSnapshot = engine_->SelectedIntervals;
  WeightSnapshot = engine_->IntervalWeights;

  // 3. Texts.
  QFont labelFont = f;
  labelFont.setPixelSize(static_cast<int>(Round(w * 0.015)));
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  for (QLabel* l : {Label1, Label2}) {
    l->setFont(labelFont);
    l->setWordWrap(true);
  }
  Panel1 = new QLabel(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  QFont panelFont = f;
  panelFont.setPixelSize(15);
  panelFont.setBold(true);
  Panel1->setFont(panelFont);
  Panel1->setAutoFillBackground(true);
  QPalette panelPal = Panel1->palette();
  panelPal.setColor(QPalette::Window, QColor(255, 255, 250));
  panelPal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Panel1->setPalette(panelPal);
  Panel1->setProperty("helpContext", 2111);
  BitBtn2 = new QPushButton(this);
  BitBtn2->setProperty("helpContext", 2102);
  BitBtn2->setDefault(true);
  BitBtn1 = new QPushButton(this);
  BitBtn1->setProperty("helpContext", 2101);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  // 4.-5. The grid shows the intervals up to the range's width.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int cols = SelectionColumnCount(engine_->RangeHigh - engine_->RangeLow);
  // The grid sizes its cells from what it is laid out in and adds half a
  // cell of margin, which would cut its last column off at the dialog's
  // edge: it is laid out in a narrower host until it fits.
  auto* host = new QWidget(this);
  int hostWidth = w;
  for (int attempt = 0; attempt < 4; ++attempt) {
    host->setGeometry(0, 0, hostWidth, h);
    // Each attempt builds a new grid, so anything set on Table has to wait until the loop is over.
    // On the first pass Table is null and the delete does nothing.
    delete Table;
    Table = new TTableauSel(this, host, h, hostWidth, 1, 1, cols, 6);
    const int overflow = Table->x() + Table->width() - (w - 1);
    if (overflow <= 0) break;
    // Narrows by the overflow plus an eighth and one pixel, as the margin shrinks along with the
    // cells: 40 pixels too many take 40 + 5 + 1 = 46 off the host.
    hostWidth -= overflow + overflow / 8 + 1;
  }
  // Centred, with the room the grid left.
  const int spare = std::max(0, w - (Table->x() + Table->width()) - Table->x());
  host->setGeometry(spare / 2, 0, w - spare / 2, Table->y() + Table->height());
  Table->BackgroundColour = palette().color(QPalette::Window);
  // 6. The intervals the engine does not use start closed.
  for (size_t i = 1; i <= 24; ++i)
    if (WeightSnapshot[i] == 0) {
      // The flag is set to false after the toggle, so it ends closed whatever the toggle left in
      // it.
      Table->ToggleInterval(static_cast<int>(i));
      Table->Grid.OpenFlags[i] = false;
    }
  Table->PaintBuffer();

  // Below the grid: the scale, the two rules, the buttons.
  const int below = Table->y() + Table->height() + 10;
  const int buttonWidth = 130, buttonHeight = 30, margin = 16;
  Panel1->setGeometry(margin, below, 260, 28);
  BitBtn2->setGeometry(w - margin - buttonWidth, h - margin - buttonHeight, buttonWidth, buttonHeight);
  // The offsets leave 8 pixels between the buttons: this one ends at w - 154 and BitBtn2 starts at
  // w - 146.
  BitBtn1->setGeometry(w - 2 * margin - 2 * buttonWidth + 8, h - margin - buttonHeight, buttonWidth, buttonHeight);
  const int textTop = below + 38, textBottom = h - margin - buttonHeight - 8;
  const int lineRoom = (textBottom - textTop) / 2;
  Label1->setGeometry(margin, textTop, w - 2 * margin, lineRoom);
  Label2->setGeometry(margin, textTop + lineRoom, w - 2 * margin, lineRoom);
  for (QLabel* l : {Label1, Label2}) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Has to follow the creation of the labels, buttons and grid, since it writes to all of them.
  Relabel();
  // F1 shows the dialog's popup help; the help mode the popup help of a
  // control, or the grid's whole topic.
  TContextHelp::SetContext(Table, Table->HelpTopic);
  auto* help = new TContextHelp(this, nullptr, TContextHelp::TPopupRange::Below2200);
  help->F1Context = [] { return 2103; };
  help->Topics = {Table->HelpTopic};
  help->OnAnswered = [this](int, bool) { HelpShown = true; };
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
  // 7.
  if (owner_) SendWindowMessage(owner_, MsgDialogOpened, 0, handle_);
  QApplication::restoreOverrideCursor();
  Table->show();
}

TForm_Inter_Select::~TForm_Inter_Select() {
  // Covers a dialog destroyed without being closed; after a normal close closed_ is set and
  // nothing is sent again.
  FormClose();
  UnregisterWindow(handle_);
}

void TForm_Inter_Select::Relabel() {
  setWindowTitle(GetMessageText(247));
  // A message number of 0 means there is no name to show, and the panel keeps its text.
  if (const uint32_t m = ScaleNameMessage(engine_->ScaleKind)) Panel1->setText(GetMessageText(m).trimmed());
  Label1->setText(GetMessageText(245).trimmed());
  Label2->setText(GetMessageText(246).trimmed());
  BitBtn1->setText(GetMessageText(263));
  BitBtn2->setText(GetMessageText(350));
  // The grid's headers and hints come from the message tables as well.
  Table->Grid.OpenHint = GetMessageText(67);
  Table->Grid.ClosedHint = GetMessageText(68);
  // Texts come first, then the corner and headers that are rebuilt from them, then the buffer, and
  // last the repaint request.
  Table->SetTexts();
  Table->BuildCorner();
  Table->BuildColumnHeaders();
  Table->BuildRowHeaders();
  Table->PaintBuffer();
  Table->update();
}

void TForm_Inter_Select::BitBtn1Click() {
  // ResultInterval is left at 0, which is what the owner then receives.
  WhatsThis = false;
  close();
}

void TForm_Inter_Select::BitBtn2Click() {
  // The method can be called directly, not just through the button, so a disabled button is
  // checked here as well.
  if (!BitBtn2->isEnabled()) return;
  WhatsThis = false;
  const uint8_t widest = ApplyIntervalSelection(Table->Grid.OpenFlags, engine_->IntervalWeights);
  engine_->SavedWeights = engine_->IntervalWeights;
  engine_->GetLastPitchIOK();
  // Must be set before close(), because closeEvent sends it to the owner through FormClose.
  ResultInterval = widest;
  close();
}

bool TForm_Inter_Select::event(QEvent* e) {
  // Closing can itself deactivate the window; closed_ keeps that from starting a second close.
  if (e->type() == QEvent::WindowDeactivate && !closed_) close();
  if (e->type() == QEvent::EnterWhatsThisMode) WhatsThis = true;
  if (e->type() == QEvent::LeaveWhatsThisMode) WhatsThis = false;
  return QDialog::event(e);
}

void TForm_Inter_Select::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

void TForm_Inter_Select::FormClose() {
  if (closed_) return;
  // Set before the message goes out, so a nested call while the owner handles it returns at once.
  closed_ = true;
  if (owner_) SendWindowMessage(owner_, MsgChildClosed, 12, ResultInterval);
}

TForm_Inter_Select* OpenIntervalSelectionDialog(WindowHandle owner, TJustavo* engine, QWidget* parent) {
  // Because of WA_DeleteOnClose the returned pointer is valid only until the dialog closes.
  auto* d = new TForm_Inter_Select(owner, engine, parent);
  d->show();
  return d;
}

}  // namespace vocaris
