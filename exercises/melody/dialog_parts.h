#pragma once
// Small pieces shared by the melody dialogs: the "What's this?" answer (a
// widget whose helpContext lies in 1..2199 shows that popup help at the
// pointer) and the shaped buttons of their control sets.

#include "controls/bouton.h"

class QEvent;
class QObject;
class QWidget;

namespace vocaris {

// Answers `event` when it is a What's-this request, whatever the context; the
// dialog's eventFilter then returns true. `popupAsked` (optional) is set when
// the widget had a context and its popup was asked for.
bool AnswerWhatsThis(QObject* watched, QEvent* event, bool* popupAsked = nullptr);

// A shaped button of the dialogs' control set (Arial 14 bold, grey face, navy
// under the mouse), without caption; `help` > 0 is its help context.
TBouton* MakeDialogButton(QWidget* parent, TButtonGlyph glyph, int help = 0);

}  // namespace vocaris
