#pragma once
// Small pieces shared by the melody dialogs: the shaped buttons of their
// control sets.

#include "controls/bouton.h"

class QWidget;

namespace vocaris {

// A shaped button of the dialogs' control set (Arial 14 bold, grey face, navy
// under the mouse), without caption; `help` > 0 is its help context.
TBouton* MakeDialogButton(QWidget* parent, TButtonGlyph glyph, int help = 0);

}  // namespace vocaris
