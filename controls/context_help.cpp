#include "controls/context_help.h"

#include <QChildEvent>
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
  Watch(window_);
}

void TContextHelp::Watch(QObject* object) {
  // Every control sees F1 before it could take it for itself (an item view
  // does); controls made later are watched as they come.
  object->installEventFilter(this);
  for (QObject* child : object->children())
    if (child->isWidgetType()) Watch(child);
}

void TContextHelp::SetContext(QWidget* control, int context) { control->setProperty("helpContext", context); }

int TContextHelp::ContextAt(QPoint pos) const {
  for (QWidget* w = window_->childAt(pos); w && w != window_; w = w->parentWidget())
    if (const int context = w->property("helpContext").toInt(); context > 0) return context;
  if (Zones)
    if (const int context = Zones(pos); context > 0) return context;
  return windowContext_ ? windowContext_() : 0;
}

int TContextHelp::ContextOf(QWidget* control) const {
  for (QWidget* w = control; w && w != window_; w = w->parentWidget())
    if (const int context = w->property("helpContext").toInt(); context > 0) return context;
  return windowContext_ ? windowContext_() : 0;
}

bool TContextHelp::IsPopup(int context) const {
  if (Topics.contains(context)) return false;
  return popups_ == TPopupRange::From5000 ? context >= 5000 : context > 0 && context < 2200;
}

bool TContextHelp::Request(int context) {
  if (OnRequest) OnRequest();
  if (context <= 0) return false;
  const bool shown = IsPopup(context) ? ShowPopupHelp(context) : OpenHelpTopic(TopicFile.isEmpty() ? CurrentHelpFileName() : TopicFile, context);
  if (OnAnswered) OnAnswered(context, shown);
  return shown;
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) Watch(child);
      break;
    }
    case QEvent::KeyPress: {
      // The control the key went to is the focused one. Only the controls
      // of this window answer, not those of a window it owns.
      auto* key = static_cast<QKeyEvent*>(event);
      auto* widget = static_cast<QWidget*>(watched);
      if (key->key() != Qt::Key_F1 || widget->window() != window_) break;
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      if (mods == Qt::ShiftModifier) {
        QWhatsThis::enterWhatsThisMode();
        return true;
      }
      if (mods != Qt::NoModifier) break;
      Request(F1Context ? F1Context() : ContextOf(widget));
      return true;
    }
    case QEvent::QueryWhatsThis: {
      // The help mode's pointer: forbidden where nothing would answer.
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->window() != window_) break;
      const auto* help = static_cast<QHelpEvent*>(event);
      event->setAccepted(ContextAt(widget->mapTo(window_, help->pos())) > 0);
      return true;
    }
    case QEvent::WhatsThis: {
      // The click of the help mode, seen by the first control of this
      // window it reaches: the request waits until the mode ends. Left
      // unaccepted, the mode ends on the button's release and keeps that
      // release from the control.
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->window() != window_) break;
      const int context = ContextAt(widget->mapTo(window_, static_cast<QHelpEvent*>(event)->pos()));
      if (!QWhatsThis::inWhatsThisMode()) {
        // A request sent outside the mode is answered at once.
        Request(context);
        return true;
      }
      if (pending_ < 0) pending_ = context;
      event->ignore();
      return true;
    }
    case QEvent::LeaveWhatsThisMode:
      if (watched == window_ && pending_ >= 0) {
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
