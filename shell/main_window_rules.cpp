/*
 * Works out the look of the main window from plain numbers: screen bands, font sizes, label places
 * and two painted backgrounds. MakeBackgroundBitmap picks a picture name from the screen width,
 * has MakeBackgroundPicture paint it and copies the result onto black. The painting goes from back
 * to front (sky, stars, glow, floor, staves), so later layers cover earlier ones. Nothing is kept
 * between calls and the star generator starts from a fixed seed.
 */
#include "shell/main_window_rules.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris {

namespace {

using pixels::R;

// Where the screen centre falls on each picture for the screens that use it
// most (1024 x 768 and 1920 x 1080): the floor's lines run to it.
QPointF VanishingPoint(const QString& name) {
  return name == QLatin1String("VocarFond") ? QPointF(960, 540) : QPointF(512, 384);
}

// A small deterministic generator, so the picture is the same every run.
struct TStarRandom {
  uint32_t state;
  double Next() {
    // Unsigned arithmetic wraps modulo 2^32, which this kind of generator relies on. The low 8
    // bits vary least well and are dropped below; the 24 that stay give a value from 0 up to, but
    // not including, 1.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24);
  }
};

void DrawStaff(QPainter& p, QSizeF size, double top, double gap, double amplitude, double phase, QColor colour) {
  p.setBrush(Qt::NoBrush);
  for (int line = 0; line < 5; ++line) {
    QPainterPath path;
    const double y0 = top + line * gap;
    // Both picture widths, 2280 and 1200, are multiples of 8, so the last point falls exactly on
    // the right edge.
    for (int x = 0; x <= size.width(); x += 8) {
      const double y = y0 + amplitude * std::sin(x / size.width() * 2.2 * M_PI + phase);
      if (x == 0) path.moveTo(x, y);
      else path.lineTo(x, y);
    }
    p.setPen(QPen(colour, 1.3));
    p.drawPath(path);
  }
  // A few note heads riding on the staff.
  QColor head = colour;
  head.setAlpha(std::min(255, colour.alpha() * 2));
  p.setPen(Qt::NoPen);
  p.setBrush(head);
  const double steps[] = {0.08, 0.15, 0.22, 0.31, 0.44, 0.53, 0.61, 0.72, 0.86};
  const int places[] = {4, 2, 3, 1, 5, 3, 6, 2, 4};
  for (int i = 0; i < 9; ++i) {
    const double x = steps[i] * size.width();
    // The places count half gaps down from the top line, so 4 is the third line. The sine term
    // must match the one used for the lines, or the heads drift off the staff.
    const double y = top + places[i] * gap / 2 + amplitude * std::sin(x / size.width() * 2.2 * M_PI + phase);
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), gap * 0.62, gap * 0.44);
    // Undoing the tilt here keeps the stem upright.
    p.restore();
    p.setPen(QPen(head, 1.4));
    p.drawLine(QPointF(x + gap * 0.55, y - gap * 0.1), QPointF(x + gap * 0.55, y - gap * 3.2));
    p.setPen(Qt::NoPen);
  }
}

}  // namespace

int WidthBand(int W) {
  if (W >= 600 && W <= 700) return 0;
  if (W >= 701 && W <= 900) return 1;
  if (W >= 901 && W <= 1200) return 2;
  // Widths under 600 end up here together with those over 1200.
  return 3;
}

int HeightBand(int H) {
  if (H >= 400 && H <= 500) return 0;
  if (H >= 501 && H <= 700) return 1;
  return 2;
}

QString BackgroundPictureName(int W) {
  // Widths from 1201 to 1209 still get the 1200-pixel picture, so the bitmap keeps up to 9 black
  // columns at its right.
  return W >= 1210 ? QStringLiteral("VocarFond") : QStringLiteral("Vocarflittle");
}

QSize BackgroundPictureSize(const QString& name) {
  // Any other name counts as the small picture. VanishingPoint decides the same way, and the two
  // must agree.
  return name == QLatin1String("VocarFond") ? QSize(2280, 1280) : QSize(1200, 800);
}

QImage MakeBackgroundPicture(const QString& name) {
  const QSize size = BackgroundPictureSize(name);
  const QPointF vp = VanishingPoint(name);
  // The scene is designed for the screen that shows this picture most, and
  // continues beyond it for larger screens.
  const double h = vp.y() * 2, w = vp.x() * 2;
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // Night sky over a stage.
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0.0, QColor(4, 6, 16));
  sky.setColorAt(0.45, QColor(14, 24, 52));
  sky.setColorAt(1.0, QColor(6, 8, 20));
  p.fillRect(image.rect(), sky);

  TStarRandom random{0x5eed1234u};
  // One star for every 5200 pixels: 561 on the large picture, 184 on the small one.
  for (int i = 0; i < size.width() * size.height() / 5200; ++i) {
    const double x = random.Next() * size.width(), y = random.Next() * h * 0.5;
    const int a = 40 + static_cast<int>(random.Next() * 120);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 215, 255, a));
    p.drawEllipse(QPointF(x, y), 0.7 + random.Next(), 0.7 + random.Next());
  }

  // The light that falls on the stage from above the centre.
  QRadialGradient glow(QPointF(vp.x(), vp.y() * 0.9), h * 0.75);
  glow.setColorAt(0.0, QColor(70, 120, 220, 110));
  glow.setColorAt(0.5, QColor(40, 70, 150, 45));
  glow.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.fillRect(image.rect(), glow);

  // A reflecting floor from the horizon down, its lines running to the centre.
  const double horizon = vp.y() * 1.08;
  QLinearGradient floor(0, horizon, 0, size.height());
  floor.setColorAt(0.0, QColor(30, 48, 96, 150));
  floor.setColorAt(1.0, QColor(4, 6, 14, 230));
  p.fillRect(QRectF(0, horizon, size.width(), size.height() - horizon), floor);
  p.setPen(QPen(QColor(120, 170, 255, 150), 1.6));
  p.drawLine(QPointF(0, horizon), QPointF(size.width(), horizon));
  for (int i = -24; i <= 24; ++i) {
    const double footX = vp.x() + i * w * 0.09;
    QLinearGradient fade(0, horizon, 0, size.height());
    fade.setColorAt(0.0, QColor(90, 150, 255, 10));
    fade.setColorAt(1.0, QColor(90, 150, 255, 80));
    p.setPen(QPen(QBrush(fade), 1.0));
    // The feet are spaced for height h, but the picture is taller, so t carries each line on to
    // the real bottom edge. On the large picture t is 696.8 / 496.8, about 1.4.
    const double t = (size.height() - horizon) / (h - horizon);
    p.drawLine(QPointF(vp.x() + (footX - vp.x()) * 0.02, horizon),
               QPointF(vp.x() + (footX - vp.x()) * t, size.height()));
  }
  for (int k = 1; k < 40; ++k) {
    // Squaring widens the gaps towards the viewer: k = 6 lies a quarter of the way from the
    // horizon to h, and k = 12 exactly on h.
    const double y = horizon + (h - horizon) * std::pow(k / 12.0, 2.0);
    if (y > size.height()) break;
    p.setPen(QPen(QColor(90, 150, 255, std::min(90, 12 + k * 5)), 1.0));
    p.drawLine(QPointF(0, y), QPointF(size.width(), y));
  }

  // Two staves sweeping across the sky.
  DrawStaff(p, size, h * 0.14, h * 0.018, h * 0.035, 0.3, QColor(230, 190, 90, 70));
  DrawStaff(p, size, h * 0.30, h * 0.012, h * 0.025, 2.1, QColor(140, 190, 255, 45));
  return image;
}

QImage MakeBackgroundBitmap(QSize screen) {
  QImage bitmap(screen, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the margins the picture doesn't reach must be filled
  // first.
  bitmap.fill(Qt::black);
  QPainter p(&bitmap);
  p.drawImage(QPoint(0, 0), MakeBackgroundPicture(BackgroundPictureName(screen.width())));
  return bitmap;
}

TMainWindowFonts MainWindowFonts(int W, int Hc, int ppi) {
  if (ppi <= 0) ppi = 96;
  TMainWindowFonts f;
  // Dividing by ppi keeps the size on screen steady: W = 1920 gives 42 at 96 ppi and 28 at 144.
  f.exitLabel = R(W * 0.022 * 96 / ppi);
  f.baseLabel = R(Hc * 0.013671875);
  f.actionLabel = R(Hc * 0.015);
  f.blockCaption = R(W * 0.0175 * 96 / ppi);
  f.helpCaption = R(W * 0.01625 * 96 / ppi);
  return f;
}

TLabelPlaces PlaceLabels(QSize client, int H, QSize status, QSize exit, QSize base) {
  TLabelPlaces places;
  places.status = QPoint(0, client.height() - status.height());
  // Stands on the status label, so places.status must be set first; one label width stays free at
  // the right.
  places.exit = QPoint(client.width() - 2 * exit.width(), places.status.y() - exit.height());
  places.base = QPoint(client.width() / 4, client.height() / 2);
  places.action = QPoint(client.width() / 3, R(H * 0.01953125) + places.base.y() + base.height());
  return places;
}

}  // namespace vocaris
