/*
 * Shows a warning box and remembers which action's hold it spoke for, so that action gets no
 * second box.
 */
#include "dbstructure/held_base.h"

#include "platform/dialogs.h"

namespace vocaris {

bool SayBaseHeldOnce(const QString& text) {
  static int saidFor = -1;
  if (BaseFoundHeldInThisAction() && saidFor == BaseHeldActionCount()) return false;
  saidFor = BaseFoundHeldInThisAction() ? BaseHeldActionCount() : -1;
  MessageDlg(text, DialogType::Warning, DialogButton::OK);
  return true;
}

}  // namespace vocaris
