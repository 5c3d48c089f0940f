#include "plancraft/interval_select_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "foundation/language.h"
#include "controls/context_help.h"
#include "controls/control_support.h"
#include "plancraft/dialog_glyphs.h"
#include "plancraft/scale_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr int kIntervalSelectHelp = 2104;
constexpr int kIntervalSelectPanelHelp = 2111;
constexpr int kIntervalSelectClientHeight = 477;

// Hourglass while the dialog builds itself, restored on every way out.
void IntervalSelectColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QFont IntervalSelectFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

int IntervalSelectColumns(int w) {
  if (w >= 1 && w <= 2) return 2;
  if (w >= 3 && w <= 4) return 3;
  if (w >= 5 && w <= 6) return 4;
  if (w == 7) return 5;
  if (w >= 8 && w <= 9) return 6;
  if (w >= 10 && w <= 11) return 7;
  if (w == 12) return 8;
  if (w >= 13 && w <= 14) return 9;
  if (w >= 15 && w <= 16) return 10;
  if (w >= 17 && w <= 18) return 11;
  if (w == 19) return 12;
  if (w >= 20 && w <= 21) return 13;
  if (w >= 22 && w <= 23) return 14;
  return 15;
}

QString IntervalSelectScaleName(int scaleType) {
  switch (scaleType) {
    case 1: return QStringLiteral("Majeur");
    case 2: return QStringLiteral("Mineur mélodique");
    case 4: return QStringLiteral("Mineur harmonique");
    case 5: return QStringLiteral("Chromatique ");
    case 6: return QStringLiteral("Tons entiers");
    case 7: return QStringLiteral("Mode 1-2 ");
    case 8: return QStringLiteral("Mode 2-1 ");
    case 9: return QStringLiteral("Pentatonique chinois");
    default: return QStringLiteral("mode");
  }
}

// ---------------------------------------------------------------- TTableauSel

TTableauSel::TTableauSel(TForm_Inter_Select* dialog, int clientHeight, int clientWidth, int columns)
    : TSpanivoDemo(dialog, columns, 6), dialog_(dialog) {
  // Cells of client width div 15 - 1 by client height div 11, narrower when
  // the header column and the margin would push the table past the dialog.
  const int preset = clientWidth / 15 - 1;
  const int fitting = static_cast<int>((clientWidth - 4 - (columns + 1)) / (columns - 1 + 1.6 + 0.5));
  SetCellSize(std::min(preset, fitting), clientHeight / 11);
}

void TTableauSel::mousePressEvent(QMouseEvent* event) {
  TForm_Inter_Select& d = *dialog_;
  if (d.HelpMode) {
    OpenHelpPage(CurrentHelpFileName(), HelpTopic);
    d.HelpMode = false;
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int c = SemitonesAt(pos.x(), pos.y());
  const int n = std::min(d.RangeWidth(), 24);
  if (c < 1 || c > n || d.Availability()[c] == 0) return;
  TFlags25& weights = d.Weights();
  if (event->button() == Qt::LeftButton) {
    ToggleInterval(c);
    // The table refuses to close one of its last two open intervals; the
    // weight follows what the table shows.
    weights[c] = OpenFlags[c] ? (weights[c] != 0 ? weights[c] : 10) : 0;
  } else if (event->button() == Qt::RightButton) {
    if (Removed) {
      for (int i = 1; i <= n; ++i)
        if (d.Availability()[i] != 0 && !OpenFlags[i]) ToggleInterval(i);
      Removed = false;
    } else {
      for (int i = c; i <= n; ++i)
        if (d.Availability()[i] != 0) ToggleInterval(i);
      Removed = true;
    }
  }
}

// ---------------------------------------------------------------- TForm_Inter_Select

TForm_Inter_Select::TForm_Inter_Select(QWidget* owner, uint16_t range, int scaleType, TFlags25& weights,
                                       TFlags25& availability)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint),
      weights_(weights),
      availability_(availability),
      rangeWidth_((range >> 8) - (range & 0xFF)) {
  TScopedWaitCursor wait;
  RegisterWindow(this);
  setWindowTitle(QStringLiteral("Selection des intervalles"));

  // 1. The intervals of the scale.
  TScaleRecord scale;
  GetScaleDegrees(scaleType, scale);
  TFlags25 occurs{}, second{}, marks{};
  ComputeScaleIntervals(scale, occurs, second, marks);

  // 2. As wide as the screen, up to 1152 pixels.
  const int w0 = std::max(632, std::min(ScreenWidth(), 1152));
  resize(w0, kIntervalSelectClientHeight);
  IntervalSelectColours(this, QColor(0, 0, 0xA0), Qt::white);
  setFont(IntervalSelectFont(15));

  // 3. Texts.
  HelpMode = false;
  setWindowTitle(QStringLiteral("Sélection des intervalles utilisés"));
  const QFont labelFont = IntervalSelectFont(static_cast<int>(Round(0.015 * w0 * 4 / 3)));
  Label1 = new QLabel(QStringLiteral("bouton gauche : supprimer ou restituer un intervalle seul "), this);
  Label2 = new QLabel(
      QStringLiteral("bouton  droit  : supprimer un intervalle  et tous ceux qui lui sont supérieurs ou les "
                     "restituer tous "),
      this);
  IntervalSelectColours(Label1, QColor(0, 0, 0xA0), QColor(0, 255, 0));
  IntervalSelectColours(Label2, QColor(0, 0, 0xA0), QColor(255, 255, 0));
  for (QLabel* l : {Label1, Label2}) {
    l->setFont(labelFont);
    l->adjustSize();
    l->installEventFilter(this);
  }
  Panel1 = new QLabel(IntervalSelectScaleName(scaleType), this);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setFont(IntervalSelectFont(16, true));
  IntervalSelectColours(Panel1, Qt::black, QColor(255, 255, 0));
  Panel1->setProperty("helpContext", kIntervalSelectPanelHelp);
  Panel1->installEventFilter(this);
  // The buttons keep the captions of the form; their pictures say what
  // they do.
  BitBtn1 = new QPushButton(EditorDialogGlyph(TDialogGlyph::Cancel), QStringLiteral("Annuler"), this);
  BitBtn2 = new QPushButton(EditorDialogGlyph(TDialogGlyph::Ok), QStringLiteral("Appliquer"), this);
  BitBtn1->setProperty("helpContext", 2101);
  BitBtn2->setProperty("helpContext", 2102);
  BitBtn2->setDefault(true);
  for (QPushButton* b : {BitBtn1, BitBtn2}) b->setFont(IntervalSelectFont(14, true));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

  // 4. Nothing wider than the range can be chosen.
  for (int i = std::max(0, rangeWidth_ + 1); i <= 24; ++i) availability_[i] = 0;

  // 5.-6. The table.
  Table = new TTableauSel(this, kIntervalSelectClientHeight, w0, IntervalSelectColumns(rangeWidth_));
  Table->move(1, 1);

  // 7. Intervals the cycle does not use, or the scale does not hold, start
  // closed; the scale decides which of them may be opened, within the range.
  for (int i = 1; i <= 24; ++i) {
    if (weights_[i] == 0 || occurs[i] == 0) {
      Table->CloseAtStart(i);
      availability_[i] = i <= rangeWidth_ ? occurs[i] : 0;
    }
  }
  SavedWeights = weights_;
  SavedAvailability = availability_;

  // 8. The table's help topic.
  Table->HelpTopic = 65;

  // Help: F1 opens the dialog's topic; in the help mode a click shows the
  // popup help of a control, or the table's whole topic.
  TContextHelp::SetContext(Table, Table->HelpTopic);
  auto* help = new TContextHelp(this, nullptr, TContextHelp::TPopupRange::Below2200);
  help->TopicFile = CurrentHelpFileName();
  help->F1Context = [] { return kIntervalSelectHelp; };
  help->Topics = {kIntervalSelectHelp, Table->HelpTopic};

  // Below the table: the two rules, then the scale and the buttons.
  const int labelTop = Table->y() + Table->height() + 14;
  Label1->move(24, labelTop);
  Label2->move(24, Label1->geometry().bottom() + 8);
  const int buttonTop = Label2->geometry().bottom() + 18;
  const int buttonHeight = 33;
  const int buttonWidth = std::max({113, BitBtn1->sizeHint().width(), BitBtn2->sizeHint().width()});
  Panel1->setGeometry(16, buttonTop, std::max(169, Panel1->sizeHint().width() + 12), buttonHeight);
  BitBtn2->setGeometry(std::max(208, Panel1->geometry().right() + 24), buttonTop, buttonWidth, buttonHeight);
  BitBtn1->setGeometry(BitBtn2->geometry().right() + 72, buttonTop, buttonWidth, buttonHeight);
  setFixedHeight(buttonTop + buttonHeight + 18);

  // 9. The owner is told.
  if (owner && HandleOf(owner) != 0) SendWindowMessage(HandleOf(owner), MsgDialogOpened, 0, HandleOf(this));
}

TForm_Inter_Select::~TForm_Inter_Select() { UnregisterWindow(HandleOf(this)); }

void TForm_Inter_Select::showEvent(QShowEvent* event) {
  // The window takes the width of the table or of the longer rule, the
  // wider of the two.
  const int tableRight = Table->x() + Table->width() - Table->CellWidth() / 2 + 4;
  const int labelRight = Label2->geometry().right() + 24;
  const int width = std::max({tableRight, labelRight, BitBtn1->geometry().right() + 16});
  setFixedWidth(width);
  // A narrow table stands in the middle.
  Table->move(std::max(1, (width - (tableRight - 4)) / 2), Table->y());
  QDialog::showEvent(event);
}

void TForm_Inter_Select::BitBtn1Click() {
  HelpMode = false;
  for (int i = 1; i <= 24; ++i) weights_[i] = SavedWeights[i];
  done(1);
}

void TForm_Inter_Select::BitBtn2Click() {
  HelpMode = false;
  for (int i = 0; i <= 24; ++i) {
    if (Table->OpenFlags[i]) {
      if (weights_[i] == 0) weights_[i] = 10;
      HighestOpen = i;
    } else {
      weights_[i] = 0;
    }
  }
  done(4);
}

void TForm_Inter_Select::reject() { BitBtn1Click(); }

void TForm_Inter_Select::Panel1Click() {
  if (!HelpMode) return;
  ShowHelpPopup(CurrentHelpFileName(), kIntervalSelectPanelHelp,
                Panel1->mapToGlobal(Panel1->rect().center()));
  HelpMode = false;
}

void TForm_Inter_Select::LabelClick() { HelpMode = false; }

bool TForm_Inter_Select::event(QEvent* event) {
  // The help button or Shift+F1: the next click asks for help.
  if (event->type() == QEvent::EnterWhatsThisMode) HelpMode = true;
  if (event->type() == QEvent::LeaveWhatsThisMode) HelpMode = false;
  return QDialog::event(event);
}

bool TForm_Inter_Select::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == Panel1) Panel1Click();
    else if (watched == Label1 || watched == Label2) LabelClick();
  }
  return QDialog::eventFilter(watched, event);
}

bool SelectIntervals(QWidget* owner, uint16_t range, int scaleType, TFlags25& weights, TFlags25& availability,
                     bool readOnly, int* highestOpen) {
  TForm_Inter_Select dialog(owner, range, scaleType, weights, availability);
  dialog.BitBtn2->setEnabled(!readOnly);
  const int result = ExecDialog(dialog);
  if (highestOpen) *highestOpen = dialog.HighestOpen;
  return result == 4;
}

}  // namespace vocaris::plancraft
