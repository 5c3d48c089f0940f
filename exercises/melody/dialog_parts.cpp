#include "exercises/melody/dialog_parts.h"

#include <QHelpEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include "foundation/language.h"
#include "platform/help.h"

namespace vocaris {

bool AnswerWhatsThis(QObject* watched, QEvent* event, bool* popupAsked) {
  if (event->type() != QEvent::WhatsThis) return false;
  const int context = watched->property("helpContext").toInt();
  if (context > 0 && context < 2200) {
    ShowHelpPopup(CurrentHelpFileName(), context, static_cast<QHelpEvent*>(event)->globalPos());
    if (popupAsked) *popupAsked = true;
  }
  return true;
}

TBouton* MakeDialogButton(QWidget* parent, TButtonGlyph glyph, int help) {
  auto* b = new TBouton(parent);
  b->SetCaptionAndFont(QString(), QStringLiteral("Arial"), 14, true, clBlack, 0, 0);
  b->ButtonColor = 0xF0F0F0;
  b->ButtonColor1 = 0xB8B8B8;
  b->MouseActionColor = clNavy;
  b->Glyph = glyph;
  if (help > 0) b->setProperty("helpContext", help);
  return b;
}

}  // namespace vocaris
