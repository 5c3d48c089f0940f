#include "curriculum/cycle_packing.h"

namespace vocaris {

uint32_t FlagsToMask24(const TFlags25& flags) {
  uint32_t mask = 0;
  for (int i = 1; i <= 24; ++i)
    if (flags[i] == 0) mask |= 1u << (i - 1);
  return mask;
}

uint32_t BoolFlagsToMask24(const TFlags25& flags) {
  TFlags25 reduced{};
  for (int i = 1; i <= 24; ++i) reduced[i] = flags[i] != 0 ? 1 : 0;
  return FlagsToMask24(reduced);
}

TFlags25 Mask24ToFlags(uint32_t mask) {
  TFlags25 out{};
  for (int i = 1; i <= 24; ++i) out[i] = (mask & (1u << (i - 1))) == 0 ? 1 : 0;
  return out;
}

TFlags25 Mask24ToMarks(uint32_t mask) {
  TFlags25 out{};
  for (int i = 1; i <= 24; ++i)
    if ((mask & (1u << (i - 1))) == 0) out[i] = 10;
  return out;
}

TFlags25 IntersectFlagsWithMask24(const TFlags25& flags, uint32_t mask) {
  TFlags25 out = Mask24ToMarks(mask);
  for (int i = 0; i <= 24; ++i)
    if (flags[i] == 0) out[i] = 0;
  return out;
}

TFlags25 FlagsToOneZero(const TFlags25& flags) {
  TFlags25 out{};
  for (int i = 0; i <= 24; ++i) out[i] = flags[i] != 0 ? 1 : 0;
  return out;
}

TGroupBytes PackGroupWords(const TGroupWords& words) {
  TGroupBytes b{};
  for (int k = 0; k < 12; ++k) b[k] = static_cast<uint8_t>(words[k] & 0xFF);
  for (int j = 0; j < 6; ++j)
    b[12 + j] = static_cast<uint8_t>((((words[2 * j] >> 8) & 0x0F) << 4) | ((words[2 * j + 1] >> 8) & 0x0F));
  return b;
}

TGroupWords UnpackGroupWords(const TGroupBytes& b) {
  TGroupWords w{};
  for (int j = 0; j < 6; ++j) {
    w[2 * j] = static_cast<uint16_t>((b[12 + j] >> 4) * 256);
    w[2 * j + 1] = static_cast<uint16_t>((b[12 + j] & 15) * 256);
  }
  for (int k = 0; k < 12; ++k) w[k] = static_cast<uint16_t>(w[k] + b[k]);
  return w;
}

int PolyphonyToVoices(uint8_t polyphony) {
  switch (polyphony >> 4) {
    case 1: return 4;
    case 2: return 3;
    case 4: return 2;
    default: return 1;
  }
}

}  // namespace vocaris
