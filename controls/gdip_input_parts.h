#pragma once
// What the drawn inputs' own files share: the place of a caption beside its
// control, the look of a caption panel, and the face colours of an arrow or
// item button.

#include <QPoint>
#include <QRect>

#include "controls/gdip_inputs.h"

namespace vocaris {

// The top left of a caption `width` x `height` beside `control` (the
// control's geometry in their common parent).
QPoint CaptionOrigin(const QRect& control, TCaptionPosition position, int width, int height);

// A caption panel's gradient from `colour1` (its first stop) to `colour2`
// (its last), lighter towards the middle and centred, with no light, rounded,
// its text in `textColour`.
void StyleCaptionPanel(TInFlatePanelGDIP& panel, ARGB colour1, ARGB colour2, ARGB textColour);

// A button's colours at rest and under the mouse.
void SetFaceColours(TRoundRectButton& button, ARGB colour1, ARGB colour2, ARGB up1, ARGB up2);

}  // namespace vocaris
