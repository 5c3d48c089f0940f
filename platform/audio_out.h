#pragma once
// Sound playback: buffers of 16-bit mono samples at 44100 Hz that can be
// loaded, played once or looped, stopped, rewound and given a volume, all
// mixed into one output stream (with clipping). Every operation may be called
// from any thread.
//
// The real output is the default audio device. VOCARIS_AUDIO=offline (tests)
// plays into memory instead: RenderAudioOut() pulls the mixed samples.
// VOCARIS_AUDIO=none behaves as a machine without any sound device.

#include <cstdint>
#include <memory>
#include <vector>

namespace vocaris {

constexpr int kAudioOutRate = 44100;

// Whether sound can be played at all (an audio device, or the offline mixer).
bool AudioOutAvailable();

class TSoundBuffer {
public:
  // A silent buffer of `samples` samples; Valid() is false when no sound can
  // be played (or `samples` is not positive), and every call on such a buffer
  // does nothing.
  explicit TSoundBuffer(int samples);
  ~TSoundBuffer();
  TSoundBuffer(const TSoundBuffer&) = delete;
  TSoundBuffer& operator=(const TSoundBuffer&) = delete;

  bool Valid() const;
  int Size() const;  // in samples
  // Copies samples into the buffer from `offset` on (cut at its end).
  void Load(const int16_t* samples, int count, int offset = 0);
  // Starts from Position(); playing an already playing buffer only changes
  // whether it loops. A buffer played once stops at its end, back at 0.
  void Play(bool looping);
  void Stop();  // keeps the position
  bool IsPlaying() const;
  void SetPosition(int sample);  // where the next play starts; 0..Size()-1, others refused
  int Position() const;
  // Attenuation in hundredths of a decibel, -10000 (silent) to 0 (full);
  // other values are refused.
  bool SetVolume(int hundredthsOfDb);
  int Volume() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

// Offline output: mixes the next `frames` samples of everything playing and
// advances it. Empty unless VOCARIS_AUDIO=offline.
std::vector<int16_t> RenderAudioOut(int frames);

// Tests: stops every buffer, so that no test hears another's leftovers.
void ResetAudioOutForTesting();

}  // namespace vocaris
