#pragma once
// What the source files of the interval window share among themselves: the
// texts of the message tables, the command button's colour and the colours
// of the answer box.

#include <QString>

#include "controls/control_support.h"
#include "foundation/message_tables.h"

class QLabel;

namespace vocaris {

inline QString SpanivoMsg(uint32_t n) { return GetMessageText(n); }

constexpr TColor kCommandColour = 0x800000;  // navy

// The colour behind a score or answer box's text (a CSS colour).
void SetBoxColour(QLabel* box, const char* background);

}  // namespace vocaris
