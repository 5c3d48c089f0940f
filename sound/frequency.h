#pragma once
// Notes and frequencies in the suite's three tuning systems, and the
// reference tone that sounds the note a singer holds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vocaris {

class TSoundBuffer;

// The frequency of note 69 (A4).
constexpr float ReferencePitch = 440.0f;

// 0 twelve equal steps per octave, 1 seven per pure fifth, 2 nineteen per
// pure twelfth (the suite starts with 2).
extern std::atomic<uint8_t> TuningSystem;
void SetTuningSystem(uint8_t value);

// 0 for an unknown tuning system.
float NoteToFrequency(uint8_t note);
// The nearest note (0 below 10 Hz, `deviation` then left as it was) and the
// deviation from it in steps, -0.5 to +0.5.
uint8_t FrequencyToNote(float frequency, float& deviation);

// 16-bit tones at `rate`, lasting whole seconds of `durationMs`; `volume` in per cent.
void SineTone(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, int volume, float frequency);
void PartialTone(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, int volume, float frequency);
// Timbre 0 sine, 1 partials; other timbres leave the samples empty.
void MakeReferenceTone(std::vector<int16_t>& samples, int& count, uint8_t note, uint8_t timbre, int durationMs,
                       uint8_t velocity);

// The tone being played, shared with whatever stops it.
struct TParamDSB {
  std::shared_ptr<TSoundBuffer> Buffer;
  int32_t Length = 0;
  int32_t Volume = 0;  // hundredths of a dB, 0 or negative
};
extern TParamDSB ParamDSB;

// Plays the reference tone: a steady looping tone of the note last prepared.
class TSoundSupport {
public:
  TSoundSupport();
  ~TSoundSupport();
  TSoundSupport(const TSoundSupport&) = delete;
  TSoundSupport& operator=(const TSoundSupport&) = delete;

  void PrepareTone(uint8_t note);
  bool CreateToneBuffer();
  void PlayTone();
  static void PlayToneRamp(TParamDSB& tone);
  void StopTone();
  void SetVolume(uint8_t volume);  // 0..127

  bool HasSound() const { return available_; }
  uint8_t LastNote() const { return lastNote_; }
  int VolumeHundredthsDb() const { return volumeDb_; }
  bool Playing() const { return playing_; }
  const std::shared_ptr<TSoundBuffer>& ToneBuffer() const { return buffer_; }
  uint8_t Timbre = 1;  // 0 sine, 1 partials

private:
  bool available_ = false;
  std::shared_ptr<TSoundBuffer> buffer_;
  std::vector<int16_t> samples_;
  int count_ = 0;
  uint8_t lastNote_ = 0;
  uint8_t volume_ = 127;
  int volumeDb_ = 0;
  std::atomic<bool> playing_{false};
};

}  // namespace vocaris
