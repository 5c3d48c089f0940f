#include "shell/beat_glyph.h"

#include "controls/control_support.h"
#include "controls/ctrl_tempo.h"
#include "notation/val_draw.h"

namespace vocaris {

void InstallBeatGlyph() {
  SetBeatGlyphFactory([](QWidget* box, const TBeatGlyphLook& look) -> QWidget* {
    // A note (not a rest), stem up and shown, no tie; it tells the box of a click.
    auto* glyph = new TValDraw(box, look.Duration, false, static_cast<uint16_t>(look.Size), look.Left,
                               look.ReferenceLine, false, 0, false, ToQColor(look.Background),
                               ToQColor(look.Colour));
    glyph->setCursor(Qt::PointingHandCursor);
    return glyph;
  });
}

}  // namespace vocaris
