/*
 * Paints a column of lamps and lights the one nearest to a sung deviation. The view builds the
 * lamps once, gives each its own colours and links it to its neighbours; after that a lamp paints
 * itself from the background, centre and ellipse that its last state left in it. Lighting a lamp
 * also changes its neighbours, but unlighting it does not, so the view puts out the whole column
 * before it lights another.
 */
#include "sound/tuning_display.h"

#include <QPainter>

#include "foundation/numbers.h"

namespace vocaris {

// Red sits in the lowest byte: 0x00C0FFFF gives red 255, green 255, blue 192, a pale yellow.
QColor FromColorRef(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

namespace {
const QColor kLitCentre = FromColorRef(0x00F0FFF0);

using pixels::R;
}  // namespace

// With this attribute Qt does not clear the widget before painting, so paintEvent has to cover the
// whole rectangle itself.
TTuneLed::TTuneLed(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TTuneLed::RecomputeEllipses() {
  const int w = width(), h = height();
  SmallEllipse = QRect(QPoint(R(w * 0.25), R(h * 0.25)), QPoint(R(w * 0.75), R(h * 0.75)));
  LargeEllipse = QRect(QPoint(R(w * 0.16), R(h * 0.16)), QPoint(R(w * 0.84), R(h * 0.84)));
  // A resize must not change the look of a lamp, so the ellipse in use is chosen again from the
  // state it already has.
  CurrentEllipse = State == 0 ? SmallEllipse : LargeEllipse;
}

void TTuneLed::SetLampState(uint8_t state) {
  State = state;
  switch (state) {
    case 0:
      Background = OffColour;
      Centre = OnColour;
      CurrentEllipse = SmallEllipse;
      break;
    case 1:
      Background = OnColour;
      Centre = kLitCentre;
      CurrentEllipse = LargeEllipse;
      // The neighbours are written directly, not through SetLampState(2), because they take this
      // lamp's half colour and mark colour instead of their own half colour and the pale lit
      // centre. The end lamps have a null link on one side.
      for (TTuneLed* n : {Above, Below}) {
        if (!n) continue;
        n->State = 2;
        n->Background = HalfColour;
        n->Centre = MarkColour;
        n->CurrentEllipse = n->LargeEllipse;
        n->update();
      }
      break;
    default:
      Background = HalfColour;
      Centre = kLitCentre;
      CurrentEllipse = LargeEllipse;
  }
  update();
}

void TTuneLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), parentWidget() ? parentWidget()->palette().window() : QBrush(Qt::black));
  p.setPen(Background);
  p.setBrush(Background);
  p.drawRect(QRect(QPoint(0, 1), QPoint(width() - 1, height() - 2)));
  p.setPen(Centre);
  p.setBrush(Centre);
  p.drawEllipse(CurrentEllipse);
}

TViewTune::Colours TViewTune::MakeTuneColours() {
  Colours c;
  const int mid = kLampCount / 2;
  // The lamps at -1, 0 and 1 pass fixed and get set greens for unlit and half-lit; the others take
  // 50 % and 70 % of their lit colour. Lamp 10, lit with blue 207, has blue 104 unlit and 145
  // half-lit.
  auto set = [&](int index, int r, int g, int b, bool fixed) {
    c.On[index] = QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    const QColor on = c.On[index];
    c.Off[index] = fixed ? QColor(0, 120, 0) : QColor(R(on.red() * 0.5), R(on.green() * 0.5), R(on.blue() * 0.5));
    c.Half[index] = fixed ? QColor(0, 180, 0) : QColor(R(on.red() * 0.7), R(on.green() * 0.7), R(on.blue() * 0.7));
  };
  set(mid, 0, 255, 0, true);
  c.Mark[mid] = FromColorRef(0x00FAFFFA);
  // Towards the flat end: more red; towards the sharp end: more blue.
  int r = 0, g = 255, b = 0;
  for (int lamp = -1; lamp >= -mid; --lamp) {
    set(mid + lamp, r, g, b, lamp == -1);
    c.Mark[mid + lamp] = FromColorRef(0x00C0FFFF);
    // The step is taken after the lamp is set, so lamp -1 is still pure green and lamp -2 is the
    // first to change: red 23, green 232, blue 2.
    b += R(20.0 / 10);
    g -= R(255.0 / 11);
    r += 23;
  }
  r = 0, g = 255, b = 0;
  for (int lamp = 1; lamp <= mid; ++lamp) {
    set(mid + lamp, r, g, b, lamp == 1);
    c.Mark[mid + lamp] = FromColorRef(0x00FFFFC0);
    b += 23;
    g -= 23;
    r += R(20.0 / 11);
  }
  return c;
}

TViewTune::TViewTune(QWidget* parent) : QWidget(parent) {
  const Colours colours = MakeTuneColours();
  for (int i = 0; i <= kLampCount; ++i) {
    auto* lamp = new TTuneLed(this);
    lamp->OnColour = colours.On[i];
    lamp->OffColour = colours.Off[i];
    lamp->HalfColour = colours.Half[i];
    lamp->MarkColour = colours.Mark[i];
    lamps_[i] = lamp;
  }
  // The links need a second pass, since a lamp's upper neighbour does not exist yet while the
  // first loop makes it.
  for (int i = 0; i <= kLampCount; ++i) {
    lamps_[i]->Below = i > 0 ? lamps_[i - 1] : nullptr;
    lamps_[i]->Above = i < kLampCount ? lamps_[i + 1] : nullptr;
  }
  resize(20, 400);
  // The ellipses must be computed before the first SetLampState, which copies one of them into
  // CurrentEllipse.
  ArrangeLamps();
  for (TTuneLed* lamp : lamps_) lamp->SetLampState(0);
}

void TViewTune::ArrangeLamps() {
  resize(std::max(width(), 5), std::max(height(), kLampCount * 5 + 1));
  // Each lamp gets an equal share of 95 % of the height: at 400 that is 380 / 21, rounded to 18
  // pixels, so lamp 10 starts at 0 and lamp 0 at 180.
  const int h = R(height() * 0.95 / (kLampCount + 1));
  for (int number = -kLampCount / 2; number <= kLampCount / 2; ++number) {
    TTuneLed* lamp = Lamp(number);
    lamp->setGeometry(1, (kLampCount / 2 - number) * h, R(width() * 0.95), h);
    lamp->RecomputeEllipses();
  }
}

void TViewTune::SetViewWidth(int pixels) {
  resize(pixels, height());
  ArrangeLamps();
}

void TViewTune::SetViewHeight(int pixels) {
  resize(width(), pixels);
  ArrangeLamps();
}

void TViewTune::ShowDeviation(float deviation) {
  // Clears the old lit lamp and its half-lit neighbours; it has to come before the new lamp is
  // lit, or it would undo the new neighbours.
  for (TTuneLed* lamp : lamps_) lamp->SetLampState(0);
  // In single precision, as the deviation itself: -0.025 makes exactly -0.5.
  const float steps = 20.0f * deviation;
  lit_ = std::clamp(static_cast<int>(Round(steps)), -kLampCount / 2, kLampCount / 2);
  Lamp(lit_)->SetLampState(1);
  update();
}

}  // namespace vocaris
