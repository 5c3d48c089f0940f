/*
 * Translates between Qt keys and Windows virtual-key codes, and tells input events from other
 * events. Letters, digits and function keys are converted by arithmetic on contiguous ranges;
 * other keys are looked up in constant tables, first the common one, then the one for the layout.
 * Both directions read the same tables, so changing or reordering a row for one direction also
 * affects the other. Nothing here keeps state between calls.
 */
#include "platform/key_codes.h"

#include <utility>

namespace vocaris {

namespace {

// Several rows may share one Code, since a key gives different Qt keys with and without Shift. The
// first such row is the one the reverse lookup returns, so the preferred key must stand first: Tab
// before Backtab, Return before Enter.
struct TKeyPair {
  int QtKey;
  uint16_t Code;
};

// Keys that are the same on both layouts.
constexpr TKeyPair kCommon[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},     {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},
};

// The punctuation and number-row keys, unshifted and shifted.
constexpr TKeyPair kAzerty[] = {
    {Qt::Key_Ampersand, '1'}, {Qt::Key_Eacute, '2'}, {Qt::Key_QuoteDbl, '3'}, {Qt::Key_Apostrophe, '4'},
    {Qt::Key_ParenLeft, '5'}, {Qt::Key_Minus, '6'},  {Qt::Key_Egrave, '7'},   {Qt::Key_Underscore, '8'},
    {Qt::Key_Ccedilla, '9'},  {Qt::Key_Agrave, '0'},
    {Qt::Key_ParenRight, VK_OEM_4}, {Qt::Key_degree, VK_OEM_4},
    {Qt::Key_Equal, VK_OEM_PLUS},   {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Dead_Circumflex, VK_OEM_6}, {Qt::Key_AsciiCircum, VK_OEM_6}, {Qt::Key_Dead_Diaeresis, VK_OEM_6},
    {Qt::Key_diaeresis, VK_OEM_6},
    {Qt::Key_Dollar, VK_OEM_1},   {Qt::Key_sterling, VK_OEM_1},
    {Qt::Key_Ugrave, VK_OEM_3},   {Qt::Key_Percent, VK_OEM_3},
    {Qt::Key_Asterisk, VK_OEM_5}, {Qt::Key_mu, VK_OEM_5},
    {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Question, VK_OEM_COMMA},
    {Qt::Key_Semicolon, VK_OEM_PERIOD}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Colon, VK_OEM_2},    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Exclam, VK_OEM_8},   {Qt::Key_section, VK_OEM_8},
    {Qt::Key_Less, VK_OEM_102},   {Qt::Key_Greater, VK_OEM_102},
    {Qt::Key_twosuperior, VK_OEM_7},
};

// Digits have no rows of their own here because VirtualKeyCode computes them before any table is
// read; the first ten rows cover what those keys give with Shift.
constexpr TKeyPair kQwerty[] = {
    {Qt::Key_Exclam, '1'},  {Qt::Key_At, '2'},        {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
    {Qt::Key_Semicolon, VK_OEM_1},   {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},   {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},   {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},  {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Returns 0 when the key has no row. No row carries the code 0, so callers can test the result as
// a condition.
template <size_t N>
uint16_t Find(const TKeyPair (&table)[N], int key) {
  for (const TKeyPair& p : table)
    if (p.QtKey == key) return p.Code;
  return 0;
}

// The first matching row wins: 187 gives Key_Equal, not Key_Plus, in both layout tables.
template <size_t N>
int FindKey(const TKeyPair (&table)[N], uint16_t code) {
  for (const TKeyPair& p : table)
    if (p.Code == code) return p.QtKey;
  return Qt::Key_unknown;
}

}  // namespace

// Any value other than 1, including 0, gives Azerty.
TKeyboardLayout KeyboardLayoutForLanguage(uint8_t language) {
  return language == 1 ? TKeyboardLayout::Qwerty : TKeyboardLayout::Azerty;
}

uint16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers, TKeyboardLayout layout) {
  // The keypad must be tested first, because Qt reports the same key for both fives and only the
  // modifier differs: keypad 5 gives 96 + 5 = 101, the number row 48 + 5 = 53. Keypad keys not
  // handled here, such as Enter, fall through to the lookups below.
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
    switch (key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  // Letters carry the code of the letter printed on the key on both layouts.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + (key - Qt::Key_0));
  // Both numberings run without gaps, so F12 gives 112 + 11 = 123.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  if (const uint16_t code = Find(kCommon, key)) return code;
  // The same character can belong to different keys: an ampersand gives '1' (49) on AZERTY but '7'
  // (55) on QWERTY.
  return layout == TKeyboardLayout::Azerty ? Find(kAzerty, key) : Find(kQwerty, key);
}

uint16_t VirtualKeyCode(const QKeyEvent& event, TKeyboardLayout layout) {
  return VirtualKeyCode(event.key(), event.modifiers(), layout);
}

// Keypad codes such as 96 are in no table, so they give Qt::Key_unknown.
int QtKeyForVirtualKey(uint16_t code, TKeyboardLayout layout) {
  if (code >= 'A' && code <= 'Z') return Qt::Key_A + (code - 'A');
  // The upper bound is 112 + 23 = 135, the code of F24.
  if (code >= VK_F1 && code <= VK_F1 + 23) return Qt::Key_F1 + (code - VK_F1);
  if (code >= '0' && code <= '9') {
    // The unshifted number row: digits on QWERTY, the accented row on AZERTY.
    return layout == TKeyboardLayout::Azerty ? FindKey(kAzerty, code) : Qt::Key_0 + (code - '0');
  }
  const int common = FindKey(kCommon, code);
  // Qt::Key_unknown is not zero, so a miss has to be compared explicitly.
  if (common != Qt::Key_unknown) return common;
  return layout == TKeyboardLayout::Azerty ? FindKey(kAzerty, code) : FindKey(kQwerty, code);
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Qt offers a key press as ShortcutOverride first and may deliver it as Shortcut instead of
    // KeyPress, so a filter on KeyPress alone would still let shortcuts act.
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    // Other types, such as timer and paint events, are not counted as input.
    default:
      return false;
  }
}

}  // namespace vocaris
