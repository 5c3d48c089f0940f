#pragma once
// Key codes as the exercise windows know them: Windows virtual-key codes.
// One table turns a Qt key event into the code the key has on the keyboard
// in use, for the French (AZERTY) and English (QWERTY) layouts: the key that
// prints "&" and "1" on an AZERTY keyboard is "1" (49) like its QWERTY
// neighbour, and the punctuation keys get their layout's OEM codes
// (186..226), as "°" right of "0" is 219 on AZERTY and "]" is 221 on QWERTY.

#include <QKeyEvent>
#include <cstdint>

namespace vocaris {

enum class TKeyboardLayout : uint8_t { Azerty, Qwerty };

// The layout that goes with the interface language (1 English, else French).
TKeyboardLayout KeyboardLayoutForLanguage(uint8_t language);

// Virtual-key codes used by the suite.
enum : uint16_t {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_PAUSE = 19,
  VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
  VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111,
  VK_F1 = 112, VK_F12 = 123,
  VK_OEM_1 = 186, VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
  VK_OEM_2 = 191, VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220, VK_OEM_6 = 221, VK_OEM_7 = 222,
  VK_OEM_8 = 223, VK_OEM_102 = 226,
};

// The code of a Qt key (with its modifiers, for the keypad) on a layout; 0
// for a key the table does not know.
uint16_t VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, TKeyboardLayout layout);
uint16_t VirtualKeyCode(const QKeyEvent& event, TKeyboardLayout layout);

// The other way, for tests and scripted input: a Qt key that gives `code` on
// the layout (without modifiers); Qt::Key_unknown when there is none.
int QtKeyForVirtualKey(uint16_t code, TKeyboardLayout layout);

// Events a user's mouse, keys, pen or touch send (a tooltip's too): what a
// long step swallows so that nothing acts meanwhile or afterwards.
bool IsUserInput(QEvent::Type type);

}  // namespace vocaris
