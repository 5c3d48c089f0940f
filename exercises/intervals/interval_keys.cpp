/*
 * Translates a virtual-key code into an action record, with one lookup for each answer table. Each
 * lookup tries its table's own keys first and hands the rest to CommandKey(), so the shared keys
 * act alike in both. A key that nothing claims yields the default record, whose action is None; no
 * state is kept between calls.
 */
#include "exercises/intervals/interval_keys.h"

#include "exercises/intervals/interval_results.h"
#include "platform/key_codes.h"

namespace vocaris {

namespace {

using A = TIntervalKeyAction;

// The keys shared by both tables' command part.
TIntervalKey CommandKey(uint16_t key) {
  switch (key) {
    case VK_SPACE: return {A::Command};
    case 'N': return {A::Next};
    case 'P': return {A::ReplayPrevious};
    case 'R': return {A::Replay};
    case 'T': return {A::Transpose};
    default: return {};
  }
}

}  // namespace

TIntervalKey IntervalTableKey(uint16_t key, uint8_t language) {
  // Digit codes equal their characters, so '7' - '0' gives interval 7; the next three tests carry
  // on with 10, 11 and 12.
  if (key >= '1' && key <= '9') return {A::AnswerInterval, static_cast<uint8_t>(key - '0'), 200};
  if (key == '0') return {A::AnswerInterval, 10, 200};
  if (key == VK_OEM_4) return {A::AnswerInterval, 11, 200};
  if (key == VK_OEM_PLUS) return {A::AnswerInterval, 12, 200};
  if (key == VK_RETURN) return {A::AnswerPointer, 0, 300};
  if (key == VK_SHIFT) return {A::AnswerPointer, 0, 10};
  const bool english = language == 1;
  // The pointer keys lie under the left hand on each layout, slow to quick.
  struct Pointer {
    uint16_t key;
    int delay;
  };
  static constexpr Pointer kFrench[] = {{'A', 300}, {VK_OEM_1, 300}, {'Q', 150}, {VK_OEM_5, 150},
                                        {'W', 10},  {VK_OEM_3, 10},  {VK_OEM_6, 200}, {VK_OEM_7, 200}};
  static constexpr Pointer kEnglish[] = {{'Q', 300}, {VK_OEM_6, 300}, {'A', 150}, {VK_OEM_5, 150},
                                         {'Z', 10},  {VK_OEM_7, 10},  {VK_OEM_1, 200}, {VK_OEM_3, 200}};
  // 'Q' keeps a right answer up for 300 ms in English and 150 ms in French, and 'A' the reverse.
  // 'W' is a pointer key in French only and 'Z' in English only; in the other language they fall
  // through to the switch and end as None.
  for (const Pointer& p : english ? kEnglish : kFrench)
    if (p.key == key) return {A::AnswerPointer, 0, p.delay};
  switch (key) {
    case 'H': return {A::Harmonic};
    case 'M':
    case VK_OEM_COMMA: return {A::Melodic};
    case 'J':
    case 'K':
    case 'L': return {A::ToggleMode};
    case VK_F12: return {A::ToggleInterval};
    default: return CommandKey(key);
  }
}

TIntervalKey DirectionTableKey(uint16_t key) {
  switch (key) {
    case VK_RETURN:
    case 'A': return {A::AnswerPointer, 0, 400};
    case 'Q':
    case VK_OEM_1: return {A::AnswerPointer, 0, 200};
    case 'W':
    case VK_OEM_5:
    case VK_OEM_102: return {A::AnswerPointer, 0, 10};
    case VK_LEFT:
    case VK_DOWN: return {A::AnswerDown, 0, 200};
    case VK_UP:
    case VK_RIGHT: return {A::AnswerUp, 0, 200};
    default: return CommandKey(key);
  }
}

std::pair<int, int> CellOfInterval(int interval) { return CellOfPitchClass(interval % 12); }

}  // namespace vocaris
