/*
 * Draws small pictures in memory from fixed pixel coordinates, each laid out for one size.
 * ControlPicture picks a drawing function by name, and that function fills a Blank image, paints
 * on it and returns it; nothing is cached, so each call draws again. The note helpers use the pen
 * and brush that the caller has set, so these must be in place first. Pictures with several states
 * hold their frames side by side, 60 pixels apart.
 */
#include "controls/control_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/control_support.h"

namespace vocaris {

namespace {

QImage Blank(int w, int h, const QColor& fill = Qt::white) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be filled before anything is painted over it.
  img.fill(fill);
  return img;
}

void NoteHead(QPainter& g, double x, double y) {
  g.save();
  // Moving the origin to the head's centre before rotating makes the ellipse turn about itself.
  // The negative angle lifts its right end.
  g.translate(x, y);
  g.rotate(-20);
  g.drawEllipse(QRectF(-3.4, -2.4, 6.8, 4.8));
  g.restore();
}

// An eighth note: head centred at (x, y), stem up to `top`.
void EighthStem(QPainter& g, double x, double y, double top) {
  NoteHead(g, x, y);
  // The stem stands 3 right of the centre, just inside the head's half width of 3.4. Flags must be
  // given that x: a head at 14 takes its flag at 17.
  g.drawLine(QLineF(x + 3.0, y - 0.5, x + 3.0, top));
}

// The path is left open on the stem's side: the brush fills it as if closed, while the pen does
// not stroke that edge.
void Flag(QPainter& g, double x, double top) {
  QPainterPath p(QPointF(x, top));
  p.cubicTo(QPointF(x + 1, top + 4), QPointF(x + 7, top + 6), QPointF(x + 5, top + 12));
  p.cubicTo(QPointF(x + 5.5, top + 8), QPointF(x + 2, top + 6), QPointF(x, top + 5));
  g.drawPath(p);
}

void EighthRest(QPainter& g, double x, double y) {
  g.save();
  QPen pen(Qt::black, 1.3);
  pen.setCapStyle(Qt::RoundCap);
  g.setPen(pen);
  g.drawEllipse(QRectF(x - 2, y - 2, 3, 3));
  QPainterPath p(QPointF(x - 1, y + 1));
  p.quadTo(QPointF(x + 2, y + 1.5), QPointF(x + 3.5, y - 1.5));
  p.lineTo(QPointF(x, y + 10));
  // The dot above is filled with the caller's brush, but the hook must stay a bare line. The
  // restore gives the brush back for the note drawn next.
  g.setBrush(Qt::NoBrush);
  g.drawPath(p);
  g.restore();
}

QImage Rhythm(int kind) {
  QImage img = Blank(53, 26);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 1.2));
  g.setBrush(Qt::black);
  const double y = 20, top = 4;
  switch (kind) {
    case 0:  // two eighths with flags
      EighthStem(g, 14, y, top);
      Flag(g, 17, top);
      EighthStem(g, 36, y, top);
      Flag(g, 39, top);
      break;
    case 1:  // two eighths under one beam
      EighthStem(g, 14, y, top);
      EighthStem(g, 38, y, top);
      // The beam covers both stems to their outer edges: they stand at 17 and 41 with a pen 1.2
      // wide, which gives 16.4 to 41.6.
      g.fillRect(QRectF(16.4, top, 25.2, 3.2), Qt::black);
      break;
    case 2:  // note, rest, note: the beam breaks at the rest
      EighthStem(g, 9, y, top);
      Flag(g, 12, top);
      EighthRest(g, 26, 11);
      EighthStem(g, 41, y, top);
      Flag(g, 44, top);
      break;
    default:  // note, rest, note: the beam runs over the rest
      EighthStem(g, 9, y, top);
      // Two pixels lower than in the case above, which leaves more room under the beam, whose
      // lower edge is at 7.2.
      EighthRest(g, 26, 13);
      EighthStem(g, 43, y, top);
      g.fillRect(QRectF(11.4, top, 35.2, 3.2), Qt::black);
      break;
  }
  return img;
}

QImage Staff() {
  QImage img = Blank(40, 21);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(Qt::black, 1));
  // The lines lie at 2.5, 6.5, 10.5, 14.5 and 18.5. The half pixel lets a pen 1 wide fill exactly
  // one row. The head at 12.5 sits in the space between the third and fourth lines from the top.
  for (int i = 0; i < 5; ++i) g.drawLine(QLineF(1, 2.5 + 4 * i, 39, 2.5 + 4 * i));
  g.setBrush(Qt::black);
  NoteHead(g, 20, 12.5);
  g.drawLine(QLineF(23, 12, 23, 1));
  return img;
}

// A metronome: body, scale and pendulum leaning by `lean` degrees.
void Metronome(QPainter& g, double x0, double lean, bool lit) {
  g.save();
  g.translate(x0, 0);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient wood(0, 6, 0, 56);
  wood.setColorAt(0, QColor(186, 120, 60));
  wood.setColorAt(1, QColor(112, 62, 24));
  QPainterPath body;
  body.moveTo(24, 6);
  body.lineTo(36, 6);
  body.lineTo(49, 54);
  body.lineTo(11, 54);
  body.closeSubpath();
  g.setPen(QPen(QColor(70, 38, 12), 1.2));
  g.setBrush(wood);
  g.drawPath(body);
  g.setBrush(QColor(250, 240, 210));
  g.setPen(Qt::NoPen);
  QPainterPath face;
  face.moveTo(26, 12);
  face.lineTo(34, 12);
  face.lineTo(41, 44);
  face.lineTo(19, 44);
  face.closeSubpath();
  g.drawPath(face);
  g.setPen(QPen(QColor(120, 90, 60), 0.8));
  for (int i = 0; i < 6; ++i) g.drawLine(QLineF(28.5, 16 + 5 * i, 31.5, 16 + 5 * i));
  // The origin moves to the pivot, so the rod and weight are drawn upright and swing together. A
  // positive lean goes right: at 24 degrees the rod's end is near x = 46, still inside the
  // 60-pixel frame.
  g.translate(30, 46);
  g.rotate(lean);
  // A thick rod and a wide weight, so that the swing reads at a glance.
  g.setPen(QPen(lit ? QColor(200, 20, 20) : QColor(40, 40, 40), 3.2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QLineF(0, 0, 0, -40));
  g.setPen(QPen(QColor(20, 20, 20), 0.8));
  g.setBrush(lit ? QColor(230, 40, 40) : QColor(60, 60, 60));
  g.drawRect(QRectF(-5.5, -31, 11, 9));
  g.restore();
}

QImage TicTac() {
  QImage img = Blank(180, 60, QColor(235, 235, 225));
  QPainter g(&img);
  Metronome(g, 0, 0, false);
  Metronome(g, 60, -24, true);
  Metronome(g, 120, 24, true);
  return img;
}

QImage Erase(bool english) {
  QImage img = Blank(120, 60, QColor(235, 235, 225));
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing);
  for (int frame = 0; frame < 2; ++frame) {
    g.save();
    g.translate(60 * frame, 0);
    const bool armed = frame == 1;
    // The eraser, tilted, pink when armed and grey when not.
    g.save();
    g.translate(30, 24);
    g.rotate(-25);
    g.setPen(QPen(armed ? QColor(120, 20, 40) : QColor(110, 110, 110), 1.2));
    g.setBrush(armed ? QColor(240, 110, 140) : QColor(200, 200, 200));
    g.drawRoundedRect(QRectF(-18, -8, 22, 16), 3, 3);
    g.setBrush(armed ? QColor(60, 90, 200) : QColor(160, 160, 160));
    g.drawRoundedRect(QRectF(2, -8, 16, 16), 3, 3);
    // Ends the tilt but keeps the frame's offset, so the caption stands upright under its own
    // eraser.
    g.restore();
    g.setPen(armed ? QColor(150, 0, 0) : QColor(120, 120, 120));
    QFont f = MakeFont(QStringLiteral("Arial"), -11, true);
    g.setFont(f);
    g.drawText(QRectF(0, 40, 60, 18), Qt::AlignCenter, english ? QStringLiteral("Erase") : QStringLiteral("Effacer"));
    g.restore();
  }
  return img;
}

}  // namespace

QImage ControlPicture(const QString& name) {
  const QString n = name.toUpper();
  if (n == QLatin1String("STAFF")) return Staff();
  if (n == QLatin1String("NOBEAM")) return Rhythm(0);
  if (n == QLatin1String("BEAM")) return Rhythm(1);
  if (n == QLatin1String("SILEXBEAM")) return Rhythm(2);
  if (n == QLatin1String("SILINBEAM")) return Rhythm(3);
  if (n == QLatin1String("TICTAC")) return TicTac();
  if (n == QLatin1String("ERASE")) return Erase(false);
  if (n == QLatin1String("ERASE_ENG")) return Erase(true);
  return QImage();
}

}  // namespace vocaris
