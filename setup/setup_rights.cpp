/*
 * Reports the settings rights test to the user in one box.
 */
#include "setup/setup_rights.h"

#include "platform/dialogs.h"
#include "setup/setup_messages.h"

namespace vocaris {

void ReportRights() {
  // The test's trial writes and deletions finish before the box opens.
  MessageDlg(Nsta_Language(RightsReportNumber(TestRegistryRights())), DialogType::Custom, DialogButton::OK,
             Nsta_Language(101));
}

}  // namespace vocaris
