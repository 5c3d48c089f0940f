#pragma once
// For tests: a singer for the capture source, a voice-like tone (the
// fundamental and two harmonics) or silence.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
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

// One take of a singer: the pitch at each moment, in semitones from the
// note given to Sing (the pitch may glide: the phase follows it), for some
// seconds, then silence; sung with a start phase, a detune in cents and
// white noise (a standard deviation in full scale) of the take's own.
struct SungTake {
  std::function<double(double t)> offset;
  double seconds = 0;
  double phase = 0;
  double cents = 0;
  double noise = 0;
  unsigned seed = 1;
};

// Sings a take when asked, from wherever the source has got to, then stays
// silent (with the take's noise) until the next one.
class TakeSinger {
public:
  TakeSinger() : state_(std::make_shared<State>()) {}
  void Sing(int note, SungTake take) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pending = std::make_unique<SungTake>(std::move(take));
    state_->pendingNote = note;
  }
  TCaptureGenerator Generator() const {
    std::shared_ptr<State> state = state_;
    return [state](float* out, int count, int rate) {
      std::lock_guard<std::mutex> lock(state->mutex);
      for (int i = 0; i < count; ++i) {
        if (state->pending) {
          state->take = std::move(*state->pending);
          state->pending.reset();
          state->note = state->pendingNote;
          state->sample = 0;
          state->phase = state->take.phase;
          state->rng.seed(state->take.seed);
        }
        const double t = double(state->sample++) / rate;
        double value = 0;
        if (state->take.offset && t < state->take.seconds) {
          const double note = state->note + state->take.offset(t) + state->take.cents / 100;
          state->phase += 2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12) / rate;
          value = VoiceSample(state->phase);
        }
        if (state->take.noise > 0) value += std::normal_distribution<double>(0, state->take.noise)(state->rng);
        out[i] = static_cast<float>(value);
      }
    };
  }

private:
  struct State {
    std::mutex mutex;
    std::unique_ptr<SungTake> pending;
    int pendingNote = 0, note = 0;
    SungTake take;
    int64_t sample = 0;
    double phase = 0;
    std::mt19937 rng;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vocaris::testing
