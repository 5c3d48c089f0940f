#include "exercises/patterns/pattern_window_parts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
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

QString PatternColon(bool french) {
  return french || InterfaceLanguage != 1 ? QStringLiteral("\u00A0:") : QStringLiteral(":");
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

namespace {
// Gives up the owner when the window is hidden: a hidden window keeps no
// tie that could bring it back with its owner's activation.
class TOwnerRelease : public QObject {
public:
  explicit TOwnerRelease(QObject* parent) : QObject(parent) { setObjectName(kName); }
  static constexpr const char* kName = "vocarisOwnerRelease";
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide)
      if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && w->windowHandle() != nullptr)
        w->windowHandle()->setTransientParent(nullptr);
    return false;
  }
};
}  // namespace

void KeepAboveOwner(QWidget* w, QWidget* owner) {
  if (w == nullptr || owner == nullptr) return;
  // Stacking is the window manager's: a platform without one (offscreen)
  // would only take the owner's tie for an activation of its own.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QWidget* top = owner->window();
  top->winId();  // the native windows exist from here on
  w->winId();
  if (QWindow* handle = w->windowHandle(); handle != nullptr && top->windowHandle() != nullptr)
    handle->setTransientParent(top->windowHandle());
  // Found by name: the class has no meta-object of its own to be told apart by.
  if (w->findChild<QObject*>(TOwnerRelease::kName, Qt::FindDirectChildrenOnly) == nullptr)
    w->installEventFilter(new TOwnerRelease(w));
}

}  // namespace vocaris
