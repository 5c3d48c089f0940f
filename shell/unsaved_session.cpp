#include "shell/unsaved_session.h"

#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/session_report.h"
#include "foundation/general_helpers.h"

namespace vocaris {

bool AskToSaveUnsavedSession(const TResultat& r) {
  if (r.Saved || r.Answers == 0 || r.UserCode == 0) return false;
  const QString text =
      (InterfaceLanguage == 1 ? QStringLiteral("%1, this session (mark: %2 out of 20) has not been saved yet.\r"
                                               "Do you want to save it?")
                              : QStringLiteral("%1, cette séance (note : %2 sur 20) n'est pas encore enregistrée.\r"
                                               "Voulez-vous l'enregistrer ?"))
          .arg(NameInText(r.UserName))
          .arg(r.Mark);
  return MessageDlg(text, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
}

}  // namespace vocaris
