#pragma once
// How a requested duration is written at the current position of a bar: the
// single value the new sign holds and the part left for further, tied signs.
// The bar and the owner's options come in as plain values so that the
// arithmetic stands alone; the sign control applies the result.

#include <cstdint>

namespace vocaris {

// Length of a bar in ticks: numerator x 1536 / denominator; 2^31 when the
// denominator is 0.
float BarLength(uint8_t numerator, uint8_t denominator);

// The bar as the placement reads it.
struct TBarSpace {
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  float Filled = 0;  // ticks already held by signs; the new sign starts here
  bool PreviousIsTernary = false;  // the sign before holds a ternary value
  float Length() const { return BarLength(Numerator, Denominator); }
  float Remaining() const { return Length() - Filled; }
};

// What the owner window answers when asked.
struct TPlacementOptions {
  bool BeatRule = false;
  bool DoubleDots = false;
};

enum class TPlacementNotice : uint8_t {
  Refused,    // nothing placed: MsgSignRejected with WParam 5
  Whole,      // the whole duration placed: MsgSignRejected with WParam 0
  Remainder,  // MsgSignRemainder: `Remainder` is left for a tied sign
};

struct TPlacement {
  TPlacementNotice Notice = TPlacementNotice::Refused;
  float Duration = 0;   // the value the sign holds
  float Remainder = 0;  // what it could not hold
  bool OnBeat = false;
  bool OnSubBeat = false;  // compound metre: on a third of the dotted beat, not on a beat
  bool DoubleDots = false;
  bool Beep = false;  // nothing writable was found
  bool Created = false;  // false when refused before the sign became a window
  // The bar's filled length after the sign.
  float Filled = 0;
};

// Places `duration` ticks at bar.Filled. Sets `DoubleDotsAllowed` for the sign
// as the accepted-value tests of the other note-value code expect.
TPlacement PlaceDuration(const TBarSpace& bar, float duration, const TPlacementOptions& options);

}  // namespace vocaris
