/*
 * Lets the user choose how far adjacent voices overlap, in tenths, and previews the choice as one
 * coloured bar per voice. The constructor builds labels, panel and slider once; from then on each
 * slider move goes through `TrackBar1Change`, which stores the overlap, rewrites the percentage
 * and has `LayoutBars` place the bars that `OverlapBarLayout` measures. The overlap travels back
 * as the dialog's result plus one, so that an overlap of 0 differs from a result of 0.
 * `ChooseVoiceOverlap` takes the one off again.
 */
#include "plancraft/voice_overlap_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSlider>

#include "foundation/language.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "plancraft/editor_help.h"

namespace vocaris::plancraft {

namespace {

constexpr int kOverlapPanelLeft = 8, kOverlapPanelTop = 200, kOverlapPanelWidth = 481;
constexpr int kOverlapBarHeight = 15;

QColor OverlapVoiceColour(int voice) {
  switch (voice) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(255, 255, 0);
    case 3: return QColor(0, 0, 255);
    default: return QColor(0, 128, 0);
  }
}

// Child widgets do not fill their background by themselves, so the palette colour shows only with
// the auto-fill set here.
void OverlapColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

// Finds the bar width at which `n` bars, each shifted by its uncovered part, together span the
// panel. The divisor is at least 10, so no bar is wider than the panel. Overlap 5 with 4 voices on
// 481 pixels: 1000 / 25 = 40 %, width 192, shift 96, and 3 * 96 + 192 = 480. Overlap 10 gives
// full-width bars with shift 0; overlap 0 makes the shift equal to the width, so the bars only
// touch.
TOverlapBars OverlapBarLayout(int a, int n, int panelWidth) {
  a = std::clamp(a, 0, 10);
  n = std::clamp(n, 1, 4);
  TOverlapBars bars;
  const int64_t percent = Round(1000.0 / (a + n * (10 - a)));
  bars.Width = static_cast<int>(Round(static_cast<double>(percent) * panelWidth / 100.0));
  bars.Shift = static_cast<int>(Round((10 - a) * bars.Width / 10.0));
  return bars;
}

TForm_VoiceOverlap::TForm_VoiceOverlap(QWidget* owner, int overlap, int voices)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Overlap(std::clamp(overlap, 0, 10)),
      Voices(std::clamp(voices, 1, 4)) {
  setWindowTitle(QStringLiteral("Tessitures partielles des voix"));
  OverlapColours(this, QColor(190, 225, 255), Qt::black);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);

  auto label = [this](const char* text, int top, bool bold = false) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    QFont lf = font();
    lf.setBold(bold);
    l->setFont(lf);
    // The label takes its text's size here, after the font is set; the dialog's width is worked
    // out from these sizes below.
    l->adjustSize();
    l->move(kOverlapPanelLeft + 4, top);
    return l;
  };
  Label1 = label("Les voix peuvent plus ou moins se croiser ", 12, true);
  Label2 = label("c'est à dire que leur tessiture respective peut recouvrir entièrement, partiellement ", 36);
  Label3 = label("ou pas du tout celle des voix adjacentes.", 56);
  Label4 = label("Le choix d'un chevauchement important nécessite de différencier les voix", 92);
  Label6 = label("en leur assignant des instruments aux sonorités différentes ", 112);
  Label5 = label("La tessiture totale de l'exercice n'est pas modifiée", 150, true);

  Panel1 = new QWidget(this);
  OverlapColours(Panel1, Qt::black, Qt::black);
  // Each voice takes 18 pixels, the bar's 15 plus a gap of 3, so this height has to follow
  // `LayoutBars` and `kOverlapBarHeight`.
  Panel1->setGeometry(kOverlapPanelLeft, kOverlapPanelTop, kOverlapPanelWidth, Voices * 18 + 5);
  for (int v = 1; v <= Voices; ++v) {
    QLabel* bar = new QLabel(QStringLiteral("voix ") + QString::number(v), Panel1);
    bar->setAlignment(Qt::AlignCenter);
    QFont bf = font();
    bf.setPixelSize(11);
    bf.setBold(true);
    bar->setFont(bf);
    OverlapColours(bar, OverlapVoiceColour(v), v == 3 ? Qt::white : Qt::black);
    VoiceBars[v - 1] = bar;
  }

  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setRange(0, 10);
  TrackBar1->setPageStep(1);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  const int sliderTop = Panel1->geometry().bottom() + 16;
  TrackBar1->setGeometry(kOverlapPanelLeft, sliderTop, 380, 32);
  StaticText1 = new QLabel(this);
  QFont sf = font();
  sf.setPixelSize(16);
  sf.setBold(true);
  StaticText1->setFont(sf);
  StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StaticText1->setAlignment(Qt::AlignCenter);
  StaticText1->setGeometry(TrackBar1->geometry().right() + 20, sliderTop + 2, 70, 26);

  // The dialog is as wide as the panel with its margins, or wider when a label in the current font
  // reaches further.
  int width = kOverlapPanelLeft * 2 + kOverlapPanelWidth;
  for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6})
    width = std::max(width, l->geometry().right() + kOverlapPanelLeft + 4);
  setFixedSize(width, sliderTop + 32 + 14);

  TrackBar1->setValue(Overlap);
  // Called directly because the slider is not connected yet, and because a slider already at 0
  // would signal nothing for an overlap of 0.
  TrackBar1Change(Overlap);
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    move(s.x() + (s.width() - this->width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

void TForm_VoiceOverlap::TrackBar1Change(int position) {
  Overlap = position;
  StaticText1->setText(QString::number(position * 10) + QStringLiteral(" %"));
  LayoutBars();
}

void TForm_VoiceOverlap::LayoutBars() {
  const TOverlapBars bars = OverlapBarLayout(Overlap, Voices, Panel1->width());
  // Positions are relative to the panel. With 4 voices at overlap 5 the bars start at 1, 97, 193
  // and 289, and the last one ends on the panel's last pixel.
  int left = 1, top = 5;
  for (int v = 0; v < Voices; ++v) {
    if (v > 0) {
      top += kOverlapBarHeight + 3;
      left += bars.Shift;
    }
    VoiceBars[v]->setGeometry(left, top, bars.Width, kOverlapBarHeight);
  }
}

// Accepting, rejecting and Escape all end here. The result passed in is ignored, so however the
// dialog closes, the slider's present position counts, giving 1 to 11.
void TForm_VoiceOverlap::done(int) { QDialog::done(Overlap + 1); }

void TForm_VoiceOverlap::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    // The melody cycles' paragraph on the overlap, in the editor's help.
    OpenHelpPageAt(PlancraftHelpFile(), kMelodyHelpContext, QStringLiteral("overlap"));
    return;
  }
  QDialog::keyPressEvent(event);
}

int ChooseVoiceOverlap(QWidget* owner, int overlap, int voices) {
  TForm_VoiceOverlap dialog(owner, overlap, voices);
  const int result = ExecDialog(dialog);
  // A dialog that never ran keeps the overlap it was given.
  return result >= 1 && result <= 11 ? result - 1 : std::clamp(overlap, 0, 10);
}

}  // namespace vocaris::plancraft
