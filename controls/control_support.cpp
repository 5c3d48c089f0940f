/*
 * Helpers shared by the controls: they convert colours and font heights, tidy text, build gradient
 * brushes, paint captions, and place windows on the screen. Font heights follow one sign rule,
 * which MakeFont and CellHeightOf must keep in step: negative is the em size in pixels, positive
 * the height of the whole cell, and 0 a default. The wait cursor is the one piece that holds
 * state, for the length of a scope.
 */
#include "controls/control_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <QWidget>
#include <cmath>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/screen.h"

namespace vocaris {

QColor ToQColor(TColor c) { return ArgbToQColor(ColorToARGB(c)); }

QColor ArgbToQColor(ARGB c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF); }

// Red goes into the low byte and blue into the third, the reverse of ARGB, and alpha is dropped:
// red 255 with green 128 gives 0x0080FF.
TColor QColorToColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

namespace {
QString FaceFor(const QString& name) {
  if (name.startsWith(QLatin1String("Times"), Qt::CaseInsensitive)) return QStringLiteral("Liberation Serif");
  if (name.startsWith(QLatin1String("Courier"), Qt::CaseInsensitive)) return QStringLiteral("Liberation Mono");
  return QStringLiteral("Liberation Sans");  // Arial, MS Sans Serif, and any face we do not ship
}

// Ascent plus descent of the Liberation faces, in ems.
constexpr double kCellPerEm = 1.117;
}  // namespace

// Height -11 gives 11 pixels, and 20 gives 20 / 1.117 = 17.9, so 18. Height 0 gives 13, whose cell
// of 14.5 matches the 15 in CellHeightOf. The floor of 1 is there because Qt refuses a pixel size
// of 0.
QFont MakeFont(const QString& name, int height, bool bold, bool italic) {
  QFont f(FaceFor(name));
  f.setStyleStrategy(QFont::PreferAntialias);
  int pixels = 13;
  if (height < 0) pixels = -height;
  else if (height > 0) pixels = std::max(1, static_cast<int>(Round(height / kCellPerEm)));
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

int CellHeightOf(int height) {
  if (height > 0) return height;
  if (height < 0) return static_cast<int>(Round(-height * kCellPerEm));
  return 15;
}

int FontSizeFromHeight(int height) { return -MulDiv(height, 72, 96); }
int FontHeightFromSize(int size) { return -MulDiv(size, 96, 72); }

QString WithColon(const QString& label) {
  // French keeps its colon with the word before it (a no-break space).
  return label.simplified() + (InterfaceLanguage == 1 ? QStringLiteral(":") : QStringLiteral("\u00A0:"));
}

QString DisplayText(const QString& text) {
  QString s = text;
  // Pairs go first; otherwise each would become two line breaks.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// The gradient line runs through the centre, and its half length is the rectangle's extent
// projected on the direction, so the end colours fall on the outermost edges or corners. For 100 x
// 50 at 0 degrees half is 50, at 90 degrees 25. When scalable, the angle is that of the unit
// square and is skewed by the stretching.
QBrush AngleGradient(const QRectF& rect, const QColor& from, const QColor& to, double angleDegrees, bool scalable,
                     bool reflect) {
  const double a = angleDegrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  QLinearGradient g;
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  g.setSpread(reflect ? QGradient::ReflectSpread : QGradient::RepeatSpread);
  if (scalable) {
    // The gradient of a unit square, stretched onto the rectangle by the brush.
    const double half = 0.5 * (std::fabs(c) + std::fabs(s));
    g.setStart(0.5 - half * c, 0.5 - half * s);
    g.setFinalStop(0.5 + half * c, 0.5 + half * s);
    QBrush brush(g);
    QTransform t;
    t.translate(rect.x(), rect.y());
    // The lower limit keeps the transform invertible for an empty rectangle.
    t.scale(std::max(rect.width(), 1e-6), std::max(rect.height(), 1e-6));
    brush.setTransform(t);
    return brush;
  }
  const QPointF centre = rect.center();
  const double half = 0.5 * (std::fabs(c) * rect.width() + std::fabs(s) * rect.height());
  g.setStart(centre.x() - half * c, centre.y() - half * s);
  g.setFinalStop(centre.x() + half * c, centre.y() + half * s);
  return QBrush(g);
}

void AnnounceLanguageChange(QWidget* window) {
  if (!window) return;
  QEvent e(QEvent::LanguageChange);
  QCoreApplication::sendEvent(window, &e);  // QWidget passes it on to its children
}

void AnnounceLanguageChange() {
  for (QWidget* w : QApplication::topLevelWidgets()) AnnounceLanguageChange(w);
}

void PaintFittedCaption(QWidget* widget, const QRectF& face, const QString& text, int maxPixels, double spareLines,
                        const QColor& colour) {
  QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.simplified();
  if (lines.isEmpty()) return;
  QPainter p(widget);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setBold(true);
  // The first guess leaves room for the spare lines: a face 40 high with one line and one spare
  // starts at 20. The loop then shrinks it until all lines fit. Size 8 is accepted untested, so a
  // long text may still overflow.
  int px = std::max(8, std::min(static_cast<int>(face.height() / (lines.size() + spareLines)), std::max(8, maxPixels)));
  for (; px > 8; --px) {
    f.setPixelSize(px);
    const QFontMetrics fm(f);
    bool fits = fm.height() * lines.size() <= face.height();
    for (const QString& line : lines) fits = fits && fm.horizontalAdvance(line) <= face.width();
    if (fits) break;
  }
  // Needed again because the loop never sets size 8 itself.
  f.setPixelSize(px);
  p.setFont(f);
  const double lineH = QFontMetrics(f).height();
  const double top = face.top() + (face.height() - lineH * lines.size()) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    const QRectF r(face.left(), top + i * lineH, face.width(), lineH);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(r.translated(1.2, 1.2), Qt::AlignCenter, lines[i]);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, lines[i]);
  }
}

// A program with no QApplication has no cursor to set. The answer is kept so that the destructor
// restores only what was set here; Qt stacks override cursors, so scopes may nest.
TScopedWaitCursor::TScopedWaitCursor() : gui_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
  if (gui_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

TScopedWaitCursor::~TScopedWaitCursor() {
  if (gui_) QApplication::restoreOverrideCursor();
}

void FitOnScreen(QWidget* window, QSize wanted, TScreenPlace place) {
  // A title bar and borders of a usual window manager.
  constexpr int kFrameWidth = 8, kFrameHeight = 34;
  const QRect area = ScreenArea(window->screen());
  const QSize room(area.width() - kFrameWidth, area.height() - kFrameHeight);
  // The screen has the last word, even over the window's minimum hint. On a 1024 x 768 area at the
  // origin the room is 1016 x 734, and a centred 800 x 600 window goes to (108, 67).
  const QSize size = wanted.expandedTo(window->minimumSizeHint()).boundedTo(room);
  window->resize(size);
  const int x = place == TScreenPlace::LeftEdge ? area.left() + 1
                                                : area.left() + std::max(0, (area.width() - size.width() - kFrameWidth) / 2);
  const int y = area.top() + std::max(0, (area.height() - size.height() - kFrameHeight) / 2);
  window->move(x, y);  // the frame's corner
}

}  // namespace vocaris
