#pragma once
// For tests: a singer for the capture source, a voice-like tone (the
// fundamental and two harmonics) or silence.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_in.h"

namespace vocaris::testing {

// The voice-like tone's sample at a phase of its fundamental.
inline double VoiceSample(double phase) {
  return 0.5 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
}

// Sings the note `sung` holds at each moment (0: silence), as the test
// changes it.
inline TCaptureGenerator LiveSinger(std::shared_ptr<std::atomic<int>> sung) {
  auto position = std::make_shared<int64_t>(0);
  return [sung, position](float* out, int count, int rate) {
    for (int i = 0; i < count; ++i, ++*position) {
      const int note = sung->load();
      double value = 0;
      if (note > 0) value = VoiceSample(2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12.0) * double(*position) / rate);
      out[i] = static_cast<float>(value);
    }
  };
}

// One part of what the singer does: a note (0 for silence; fractional notes
// are off pitch) for some seconds.
struct Sung {
  double note;
  double seconds;
};

// The part sung `t` seconds from the start, `t` becoming the time into it;
// nullptr after the last part.
inline const Sung* PartAt(const std::vector<Sung>& parts, double& t) {
  for (const Sung& part : parts) {
    if (t < part.seconds) return &part;
    t -= part.seconds;
  }
  return nullptr;
}

// Sings the parts one after the other, then stays silent.
inline TCaptureGenerator Singer(std::vector<Sung> parts) {
  auto position = std::make_shared<int64_t>(0);
  return [parts, position](float* out, int count, int rate) {
    for (int i = 0; i < count; ++i, ++*position) {
      double t = double(*position) / rate;
      double value = 0;
      if (const Sung* part = PartAt(parts, t); part != nullptr && part->note > 0) {
        const double hz = 440.0 * std::pow(2.0, (part->note - 69) / 12);
        value = VoiceSample(2 * M_PI * hz * t);
      }
      out[i] = static_cast<float>(value);
    }
  };
}

}  // namespace vocaris::testing
