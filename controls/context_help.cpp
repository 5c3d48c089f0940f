#include "controls/context_help.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>

#include "foundation/help_loader.h"
#include "foundation/language.h"

namespace vocaris {

TContextHelp::TContextHelp(QWidget* window, std::function<int()> windowContext, TPopupRange popups)
    : QObject(window), window_(window), windowContext_(std::move(windowContext)), popups_(popups) {
  window_->installEventFilter(this);
}

void TContextHelp::SetContext(QWidget* control, int context) { control->setProperty("helpContext", context); }

int TContextHelp::ContextAt(QPoint pos) const {
  for (QWidget* w = window_->childAt(pos); w && w != window_; w = w->parentWidget())
    if (const int context = w->property("helpContext").toInt(); context > 0) return context;
  if (Zones)
    if (const int context = Zones(pos); context > 0) return context;
  return windowContext_ ? windowContext_() : 0;
}

int TContextHelp::FocusContext() const {
  for (QWidget* w = window_->focusWidget(); w && w != window_; w = w->parentWidget())
    if (const int context = w->property("helpContext").toInt(); context > 0) return context;
  return windowContext_ ? windowContext_() : 0;
}

bool TContextHelp::IsPopup(int context) const {
  return popups_ == TPopupRange::From5000 ? context >= 5000 : context > 0 && context < 2200;
}

void TContextHelp::Request(int context) {
  if (OnRequest) OnRequest();
  if (context <= 0) return;
  if (IsPopup(context)) ShowPopupHelp(context);
  else OpenHelpTopic(CurrentHelpFileName(), context);
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // Reaches the window when the focused control leaves F1 alone, as
      // every control of these windows does.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_F1) break;
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      if (mods == Qt::ShiftModifier) {
        QWhatsThis::enterWhatsThisMode();
        return true;
      }
      if (mods != Qt::NoModifier) break;
      Request(FocusContext());
      return true;
    }
    case QEvent::QueryWhatsThis: {
      // The help mode's pointer: forbidden where nothing would answer.
      const auto* help = static_cast<QHelpEvent*>(event);
      event->setAccepted(ContextAt(help->pos()) > 0);
      return true;
    }
    case QEvent::WhatsThis: {
      // The click of the help mode: the request waits until the mode ends.
      // Left unaccepted, the mode ends on the button's release and keeps
      // that release from the control.
      pending_ = ContextAt(static_cast<QHelpEvent*>(event)->pos());
      event->ignore();
      return true;
    }
    case QEvent::LeaveWhatsThisMode:
      if (pending_ >= 0) {
        const int context = pending_;
        pending_ = -1;
        QTimer::singleShot(0, this, [this, context] { Request(context); });
      }
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vocaris
