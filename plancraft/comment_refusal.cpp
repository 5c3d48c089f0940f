#include "plancraft/comment_refusal.h"

#include <QApplication>
#include <QClipboard>

#include "dbstructure/held_base.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

QString CommentNotSavedText(bool stays, bool english) {
  if (english)
    return stays ? QStringLiteral("The comment you have just typed was not saved. It is still in the comment box, "
                                  "which saves it when you move to another row if the base accepts it then; it is "
                                  "also copied to the clipboard.")
                 : QStringLiteral("The comment you have just typed was not saved. It is not lost: it is copied to "
                                  "the clipboard, from which you can paste it (Ctrl+V) into this comment once the "
                                  "base accepts it again.");
  return stays ? QStringLiteral("Le commentaire que vous venez de taper n'a pas été enregistré. Il reste dans la zone "
                                "de commentaire, qui l'enregistrera quand vous changerez de ligne si la base "
                                "l'accepte alors ; il est aussi copié dans le presse-papiers.")
               : QStringLiteral("Le commentaire que vous venez de taper n'a pas été enregistré. Il n'est pas perdu : "
                                "il est copié dans le presse-papiers, d'où vous pourrez le coller (Ctrl+V) dans ce "
                                "commentaire quand la base l'acceptera de nouveau.");
}

void SayCommentNotSaved(const QString& why, const QString& typed, bool stays) {
  QApplication::clipboard()->setText(typed);
  // The editor's own texts are French, whatever the account's language.
  const QString text = why + QStringLiteral("\r\r") + CommentNotSavedText(stays, false);
  // Over a held base this is the action's one box about it: what follows
  // in the same action (the list read again) adds none.
  if (BaseFoundHeldInThisAction())
    SayBaseHeldOnce(text);
  else
    ShowMessage(text);
}

}  // namespace vocaris::plancraft
