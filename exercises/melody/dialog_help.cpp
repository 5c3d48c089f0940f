/*
 * Turns a What's-this event into popup help, looked up through the watched widget's helpContext
 * property and placed at the event's global position.
 */
#include "exercises/melody/dialog_help.h"

#include <QHelpEvent>
#include <QObject>
#include <QVariant>

#include "platform/help.h"
#include "foundation/language.h"

namespace vocaris {

bool AnswerWhatsThis(QObject* watched, QEvent* event, bool* popupAsked) {
  if (event->type() != QEvent::WhatsThis) return false;
  // An unset property converts to 0, so no popup is asked for.
  const int context = watched->property("helpContext").toInt();
  if (context > 0 && context < 2200) {
    ShowHelpPopup(CurrentHelpFileName(), context, static_cast<QHelpEvent*>(event)->globalPos());
    if (popupAsked) *popupAsked = true;
  }
  return true;
}

}  // namespace vocaris
