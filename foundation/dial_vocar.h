#pragma once
// The system's own message and question dialog.

#include <QString>
#include <cstdint>

namespace vocaris {

// Shows a text modally until the user confirms it.
void ShowDialogText(const QString& text);
// Shows the text of a message number modally.
void ShowDialogMessage(uint32_t number);

}  // namespace vocaris
