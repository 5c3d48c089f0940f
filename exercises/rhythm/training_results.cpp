#include "exercises/rhythm/training_results.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "foundation/numbers.h"

namespace vocaris {

namespace {

// Under the white caption, on the screen and on paper.
const QColor kCaptionPlate(128, 0, 128);
// The smallest caption the label is widened for.
constexpr int kLegibleCaptionPx = 11;

// Left to right as the graph draws them.
constexpr int kBarOrder[] = {TBatucaTrainingRes::kResMissing, TBatucaTrainingRes::kResEarly,
                             TBatucaTrainingRes::kResCorrect, TBatucaTrainingRes::kResLate,
                             TBatucaTrainingRes::kResOther};

// A rectangle from (x1, y1) up to, not including, (x2, y2), framed with the
// pen and filled with the brush.
void ResultsRectangle(QPainter& p, int x1, int y1, int x2, int y2, const QColor& pen, int penWidth,
                      const QColor& brush) {
  if (x2 <= x1 || y2 <= y1) return;
  p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), brush);
  if (penWidth <= 0) return;
  QPen framePen(pen, penWidth);
  framePen.setJoinStyle(Qt::MiterJoin);
  p.setPen(framePen);
  p.setBrush(Qt::NoBrush);
  const double inset = penWidth / 2.0;
  p.drawRect(QRectF(x1 + inset - 0.5, y1 + inset - 0.5, x2 - x1 - penWidth, y2 - y1 - penWidth));
}

QFont ResultsFont(int pixelHeight) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(pixelHeight, 6));
  return font;
}

}  // namespace

TBatucaTrainingRes::TBatucaTrainingRes(QWidget* owner, const QString& caption, int top, int left, int height,
                                       int width)
    : QWidget(owner), caption_(caption.left(8)) {
  setGeometry(left, top, width, height);
  setFont(ResultsFont(height - 2));
  if (!caption_.isEmpty()) {
    // A quarter of the graph, wider (up to half) where the caption would
    // otherwise shrink below a size one reads.
    QFont legible = font();
    legible.setPixelSize(std::min(legible.pixelSize(), kLegibleCaptionPx));
    const int caption = QFontMetrics(legible).horizontalAdvance(caption_) + 2;
    labelWidth_ = std::clamp(caption, width / 4, std::max(width / 4, width / 2));
    barWidth_ = width - labelWidth_;
  }
  hide();
}

QFont TBatucaTrainingRes::CaptionFont() const {
  QFont captionFont = font();
  while (captionFont.pixelSize() > 6 && QFontMetrics(captionFont).horizontalAdvance(caption_) > labelWidth_ - 2)
    captionFont.setPixelSize(captionFont.pixelSize() - 1);
  return captionFont;
}

int TBatucaTrainingRes::Set(int which, uint8_t percent) {
  percents_[static_cast<std::size_t>(which)] = percent;
  const int width = static_cast<int>(Round(percent * (barWidth_ - 5) / 100.0));
  widths_[static_cast<std::size_t>(which)] = width;
  return width;
}

QColor TBatucaTrainingRes::ResultColour(int which, bool printed) {
  switch (which) {
    case kResMissing: return Qt::black;
    case kResEarly: return printed ? QColor(0x30, 0x30, 0xFF) : QColor(Qt::blue);
    case kResCorrect: return printed ? QColor(0x30, 0xFF, 0x30) : QColor(0, 255, 0);
    case kResLate: return printed ? QColor(0xFF, 0x30, 0x30) : QColor(Qt::red);
    default: return Qt::yellow;
  }
}

void TBatucaTrainingRes::SetAll(const std::array<int, 5>& percents) {
  SetMissing(static_cast<uint8_t>(percents[0]));
  SetLate(static_cast<uint8_t>(percents[1]));
  SetCorrect(static_cast<uint8_t>(percents[2]));
  SetEarly(static_cast<uint8_t>(percents[3]));
  SetOther(static_cast<uint8_t>(percents[4]));
  update();
}

void TBatucaTrainingRes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height(), l = labelWidth_;
  ResultsRectangle(p, 0, 0, w, h, Qt::black, 2, Qt::gray);
  p.setPen(QPen(Qt::magenta, 2));
  p.drawPolyline(QPolygon({QPoint(l + 3, 1), QPoint(w - 1, 1), QPoint(w - 1, h - 2)}));
  p.drawPolyline(QPolygon({QPoint(l + 3, 1), QPoint(l + 3, h - 2), QPoint(w, h - 2)}));
  // Each segment reaches the right end; the next one covers its tail.
  int x = l + 3;
  // Nothing counted yet: the bar stays empty rather than all of the last colour.
  const bool counted = std::any_of(percents_.begin(), percents_.end(), [](uint8_t v) { return v > 0; });
  for (const int which : kBarOrder) {
    if (!counted) break;
    const QColor colour = ResultColour(which);
    ResultsRectangle(p, x, 2, w - 3, h - 3, colour, 1, colour);
    x += widths_[static_cast<std::size_t>(which)];
  }
  if (l > 0) {
    // A dark magenta under the white caption (4.5:1 and more); the frame keeps the bright one.
    const QColor plate = kCaptionPlate;
    ResultsRectangle(p, 0, 0, l, h, plate, 1, plate);
    p.setPen(Qt::white);
    p.setFont(CaptionFont());
    p.drawText(QRect(1, 1, l - 1, h - 1), Qt::AlignLeft | Qt::AlignVCenter, caption_);
  }
}

void TBatucaTrainingRes::PrintTo(QPainter& canvas, int x, int height, int width, int y) const {
  const int o = width - width / 4 - 5;
  std::array<int, 5> segments{};
  int total = width / 4;
  for (int k = 0; k < 5; ++k) {
    segments[static_cast<std::size_t>(k)] = static_cast<int>(Round(o * percents_[static_cast<std::size_t>(k)] / 100.0));
    total += segments[static_cast<std::size_t>(k)];
  }
  const int m = x + width / 4;
  ResultsRectangle(canvas, x, y, x + total + 5, y + height, Qt::black, 5, Qt::gray);
  int start = m;
  for (const int which : kBarOrder) {
    const QColor colour = ResultColour(which, true);
    ResultsRectangle(canvas, start, y + 5, x + total, y + height - 5, colour, 2, colour);
    start += segments[static_cast<std::size_t>(which)];
  }
  // White on the dark plate the screen has (bright magenta gave 3.1:1).
  const QColor plate = kCaptionPlate;
  ResultsRectangle(canvas, x + 5, y + 5, m, y + height - 7, plate, 2, plate);
  canvas.setPen(Qt::white);
  QFont captionFont = ResultsFont(height - 12);
  while (captionFont.pixelSize() > 6 && QFontMetrics(captionFont).horizontalAdvance(caption_) > m - x - 12)
    captionFont.setPixelSize(captionFont.pixelSize() - 1);
  canvas.setFont(captionFont);
  canvas.drawText(QRect(x + 10, y + 10, std::max(1, m - x - 10), std::max(1, height - 17)),
                  Qt::AlignLeft | Qt::AlignTop, caption_);
}

}  // namespace vocaris
