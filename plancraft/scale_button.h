#pragma once
// The scale button of the intonation and melody cycle panels: the tonic and
// mode of the cycle on a cyan bevelled button; a click opens the scale
// dialog.

#include <QString>
#include <cstdint>

#include "plancraft/editor_controls.h"

namespace vocaris::plancraft {

// The scale button's caption: tonic name, two blanks, mode name.
QString ScaleButtonCaption(int tonic, int mode);

class TGammeButton : public TMelo_Bouton {
public:
  explicit TGammeButton(QWidget* owner);
  // Caption, then the width the text needs plus the button's height.
  void SetCaption(const QString& text);
  QString CaptionText() const;
  uint8_t Mode = 1;
  uint8_t Tonic = 1;
};

}  // namespace vocaris::plancraft
