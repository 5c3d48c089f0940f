#pragma once
// The pictures of the editor dialogs' bitmap buttons: a green tick for
// confirming, a red cross for cancelling, drawn by us.

#include <QIcon>

namespace vocaris::plancraft {

enum class TDialogGlyph { Ok, Cancel };

QIcon EditorDialogGlyph(TDialogGlyph glyph, int size = 20);

}  // namespace vocaris::plancraft
