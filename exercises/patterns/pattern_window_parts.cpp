#include "exercises/patterns/pattern_window_parts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "foundation/message_tables.h"

namespace vocaris {

QString PatternText(int number) {
  QString t = GetMessageText(static_cast<uint32_t>(number));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

QString PatternText(int number, bool french) {
  if (!french) return PatternText(number);
  QString t = FrenchMessageText(static_cast<uint32_t>(number));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

QString PatternLiteral(const char* french, const char* english, bool frenchOnly) {
  return QString::fromUtf8(!frenchOnly && InterfaceLanguage == 1 ? english : french);
}

void ApplyPatternFont(QWidget* w, int pixelSize) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixelSize);
  w->setFont(f);
}

void CentrePatternWindow(QWidget* w) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    w->move(s.x() + (s.width() - w->width()) / 2, s.y() + (s.height() - w->height()) / 2);
  }
}

int PatternButtonWidth(const QPushButton* b, int minimum) {
  return std::max(minimum, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24);
}

}  // namespace vocaris
