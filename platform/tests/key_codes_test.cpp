/*
 * Checks the translation between Qt key codes and Windows virtual-key codes for an AZERTY and a
 * QWERTY layout. The first test goes from a Qt key and its modifiers to a code and compares both
 * layouts with a table. The second starts from codes, asks for a key on a layout and translates
 * that key back. In these checks 0 stands for a key without a code on the layout, and
 * Qt::Key_unknown for a code without a key.
 */
#include <gtest/gtest.h>

#include "platform/key_codes.h"

namespace vocaris {
namespace {

TEST(KeyCodes, TheNumberRowAndPunctuationKeysGetTheirLayoutsCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    uint16_t azerty, qwerty;
  };
  // Qt names a key by the character it types, so one row can mean two physical keys: Key_Dollar is
  // the VK_OEM_1 key on AZERTY but Shift+4, hence '4', on QWERTY. KeypadModifier alone separates
  // the keypad's 3 from the number row's.
  const Case cases[] = {
      {Qt::Key_Ampersand, Qt::NoModifier, '1', '7'},     // AZERTY "1" key unshifted; QWERTY Shift+7
      {Qt::Key_1, Qt::NoModifier, '1', '1'},
      {Qt::Key_Eacute, Qt::NoModifier, '2', 0},
      {Qt::Key_Agrave, Qt::NoModifier, '0', 0},
      {Qt::Key_ParenRight, Qt::NoModifier, VK_OEM_4, '0'},  // "°" key right of "0" / Shift+0
      {Qt::Key_degree, Qt::ShiftModifier, VK_OEM_4, 0},
      {Qt::Key_Equal, Qt::NoModifier, VK_OEM_PLUS, VK_OEM_PLUS},
      {Qt::Key_Plus, Qt::ShiftModifier, VK_OEM_PLUS, VK_OEM_PLUS},
      {Qt::Key_Dollar, Qt::NoModifier, VK_OEM_1, '4'},
      {Qt::Key_Asterisk, Qt::NoModifier, VK_OEM_5, '8'},
      {Qt::Key_Ugrave, Qt::NoModifier, VK_OEM_3, 0},
      {Qt::Key_Dead_Circumflex, Qt::NoModifier, VK_OEM_6, 0},
      {Qt::Key_BracketRight, Qt::NoModifier, 0, VK_OEM_6},
      {Qt::Key_Backslash, Qt::NoModifier, 0, VK_OEM_5},
      {Qt::Key_Apostrophe, Qt::NoModifier, '4', VK_OEM_7},
      {Qt::Key_Comma, Qt::NoModifier, VK_OEM_COMMA, VK_OEM_COMMA},
      {Qt::Key_Less, Qt::NoModifier, VK_OEM_102, VK_OEM_COMMA},
      {Qt::Key_A, Qt::NoModifier, 'A', 'A'},
      {Qt::Key_W, Qt::ShiftModifier, 'W', 'W'},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN, VK_RETURN},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, VK_RETURN},
      {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT, VK_SHIFT},
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE, VK_SPACE},
      {Qt::Key_Up, Qt::NoModifier, VK_UP, VK_UP},
      {Qt::Key_F12, Qt::NoModifier, VK_F12, VK_F12},
      {Qt::Key_3, Qt::KeypadModifier, VK_NUMPAD0 + 3, VK_NUMPAD0 + 3},
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, VK_ADD},
      {Qt::Key_Launch0, Qt::NoModifier, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyCode(c.key, c.mods, TKeyboardLayout::Azerty), c.azerty) << std::hex << c.key;
    EXPECT_EQ(VirtualKeyCode(c.key, c.mods, TKeyboardLayout::Qwerty), c.qwerty) << std::hex << c.key;
  }
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_Ccedilla, Qt::NoModifier, QStringLiteral("ç"));
  EXPECT_EQ(VirtualKeyCode(event, TKeyboardLayout::Azerty), '9');
}

TEST(KeyCodes, EveryCodeTheExercisesUseHasAKeyOnBothLayoutsThatGivesItBack) {
  EXPECT_EQ(KeyboardLayoutForLanguage(1), TKeyboardLayout::Qwerty);
  EXPECT_EQ(KeyboardLayoutForLanguage(0), TKeyboardLayout::Azerty);
  EXPECT_EQ(KeyboardLayoutForLanguage(7), TKeyboardLayout::Azerty);
  const uint16_t codes[] = {'0', '1', '5', '9', 'A', 'N', 'Z', VK_RETURN, VK_SHIFT, VK_SPACE, VK_LEFT, VK_DOWN,
                            VK_F1, VK_F12, VK_OEM_1, VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2,
                            VK_OEM_3, VK_OEM_4, VK_OEM_5, VK_OEM_6};
  for (TKeyboardLayout layout : {TKeyboardLayout::Azerty, TKeyboardLayout::Qwerty})
    for (uint16_t code : codes) {
      // The key is translated back with no modifier, so the one chosen must give its code without
      // Shift.
      const int key = QtKeyForVirtualKey(code, layout);
      // Stops the test here, since Key_unknown cannot be translated back.
      ASSERT_NE(key, Qt::Key_unknown) << code;
      EXPECT_EQ(VirtualKeyCode(key, Qt::NoModifier, layout), code) << code;
    }
  EXPECT_EQ(QtKeyForVirtualKey(VK_OEM_102, TKeyboardLayout::Azerty), Qt::Key_Less);
  // On QWERTY "<" is Shift+comma, so Key_Less would come back as VK_OEM_COMMA.
  EXPECT_EQ(QtKeyForVirtualKey(VK_OEM_102, TKeyboardLayout::Qwerty), Qt::Key_unknown);
}

}  // namespace
}  // namespace vocaris
