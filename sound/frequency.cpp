/*
 * Converts between notes and frequencies in the selected tuning system, and makes and plays a
 * looping reference tone. PrepareTone computes the samples and loads them into a buffer; PlayTone,
 * which does nothing without one, then shares that buffer through ParamDSB, the record StopTone
 * works on.
 */
#include "sound/frequency.h"

#include <cmath>

#include "foundation/numbers.h"
#include "platform/audio_out.h"
#include "platform/mm_timer.h"

namespace vocaris {

std::atomic<uint8_t> TuningSystem{2};
TParamDSB ParamDSB;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The base ratio and the number of equal steps in it.
bool TuningSteps(uint8_t system, double& base, double& steps) {
  switch (system) {
    case 0: base = 2.0; steps = 12.0; return true;
    case 1: base = 1.5; steps = 7.0; return true;
    case 2: base = 3.0; steps = 19.0; return true;
  }
  // base and steps stay unset here, so callers must check the result first.
  return false;
}

std::mutex g_volumeMutex;  // volume changes of the reference tone

int ToneLength(float frequency, int rate, int durationMs) {
  if (frequency <= 0) return 0;
  // Counts whole periods so that the loop joins smoothly: 440 Hz for 2000 ms at 44100 gives 880
  // periods, 88200 samples. The integer division drops part seconds, so 999 ms gives none.
  return static_cast<int>(Round(Round(frequency) * (durationMs / 1000) * double(rate) / frequency));
}

}  // namespace

void SetTuningSystem(uint8_t value) { TuningSystem = value; }

float NoteToFrequency(uint8_t note) {
  double base, steps;
  if (!TuningSteps(TuningSystem, base, steps)) return 0;
  // In system 2, note 88 lies 19 steps above 69, giving 440 * 3 = 1320 Hz.
  return static_cast<float>(ReferencePitch * std::pow(base, (int(note) - 69) / steps));
}

uint8_t FrequencyToNote(float frequency, float& deviation) {
  if (frequency < 10.0f) return 0;
  double base, steps;
  if (!TuningSteps(TuningSystem, base, steps)) return 0;
  // The inverse of NoteToFrequency: in system 2, 450 Hz gives x of about 0.39, hence note 69 with
  // deviation 0.39.
  const double x = steps * std::log(frequency / double(ReferencePitch)) / std::log(base);
  const int64_t nearest = Round(x);
  deviation = static_cast<float>(x - nearest);
  return static_cast<uint8_t>(nearest + 69);
}

void SineTone(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, int volume, float frequency) {
  count = ToneLength(frequency, rate, durationMs);
  samples.assign(count, 0);
  for (int i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(std::trunc(std::sin(2.0 * i * kPi * frequency / rate) * 30000.0 * volume / 100.0));
}

void PartialTone(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, int volume, float frequency) {
  count = ToneLength(frequency, rate, durationMs);
  samples.assign(count, 0);
  // Half the phase step per sample, so 2 * iw is the fundamental and 8 * iw its fourth harmonic.
  // The amplitudes add up to 24562, within 16 bits at full volume.
  const float w = static_cast<float>(frequency * kPi / rate);
  for (int i = 0; i < count; ++i) {
    const double iw = double(i) * w;
    const double v = 24000 * std::sin(2 * iw) + 50 * std::sin(8 * iw) + 100 * std::cos(16 * iw) +
                     100 * std::cos(32 * iw) + 200 * std::sin(128 * iw) + 112 * std::sin(256 * iw);
    samples[i] = static_cast<int16_t>(std::trunc(volume / 100.0 * v));
  }
}

void MakeReferenceTone(std::vector<int16_t>& samples, int& count, uint8_t note, uint8_t timbre, int durationMs,
                       uint8_t velocity) {
  // Velocity 110, as PrepareTone passes, becomes 87 per cent.
  const int volume = static_cast<int>(Round(velocity * 100.0 / 127.0));
  if (timbre == 0)
    SineTone(samples, count, 44100, durationMs, volume, NoteToFrequency(note));
  else if (timbre == 1)
    PartialTone(samples, count, 44100, durationMs, volume, NoteToFrequency(note));
  else {
    samples.clear();
    count = 0;
  }
}

TSoundSupport::TSoundSupport() : available_(AudioOutAvailable()) {}

TSoundSupport::~TSoundSupport() {
  playing_ = false;
  ParamDSB.Volume = 0;
  SleepMs(100);
  if (ParamDSB.Buffer) {
    ParamDSB.Buffer->SetVolume(-10000);
    ParamDSB.Length = 0;
    ParamDSB.Buffer->Stop();
    // The global would otherwise keep the buffer alive after this object.
    ParamDSB.Buffer.reset();
  }
  // This can be another buffer than the one above, when a note was prepared after the last
  // PlayTone.
  if (buffer_) buffer_->Stop();
}

void TSoundSupport::PrepareTone(uint8_t note) {
  if (note == lastNote_) return;
  lastNote_ = note;
  MakeReferenceTone(samples_, count_, note, Timbre, 2000, 110);
  if (!CreateToneBuffer()) return;
  buffer_->Load(samples_.data(), count_);
}

bool TSoundSupport::CreateToneBuffer() {
  if (!available_ || count_ <= 0) return false;
  if (buffer_) buffer_->Stop();
  auto buffer = std::make_shared<TSoundBuffer>(count_);
  if (!buffer->Valid()) return false;
  buffer_ = buffer;
  std::lock_guard<std::mutex> lock(g_volumeMutex);
  // A new buffer takes over the volume set earlier, even one set before any buffer existed.
  buffer_->SetVolume(volumeDb_);
  return true;
}

void TSoundSupport::PlayTone() {
  if (!buffer_) return;
  playing_ = true;
  ParamDSB.Buffer = buffer_;
  // In bytes, two for each 16-bit sample.
  ParamDSB.Length = count_ * 2;
  ParamDSB.Volume = volumeDb_;
  PlayToneRamp(ParamDSB);
}

// Levels are negative, so multiples of the target are quieter: -1000 is reached through -3000 and
// -2000. A target of 0 has no fade.
void TSoundSupport::PlayToneRamp(TParamDSB& tone) {
  if (!tone.Buffer) return;
  // A fade-in over about 4 ms; values outside the buffer's range are refused.
  tone.Buffer->SetVolume(3 * tone.Volume);
  tone.Buffer->Play(true);
  SleepMs(2);
  tone.Buffer->SetVolume(2 * tone.Volume);
  SleepMs(2);
  tone.Buffer->SetVolume(tone.Volume);
}

void TSoundSupport::StopTone() {
  ParamDSB.Volume = 0;
  if (!ParamDSB.Buffer) return;
  // Drops the level shortly before the stop to soften the cut; the ramp of the next PlayTone sets
  // it again.
  ParamDSB.Buffer->SetVolume(-5000);
  SleepMs(2);
  ParamDSB.Buffer->Stop();
  ParamDSB.Buffer->SetPosition(0);
  playing_ = false;
}

void TSoundSupport::SetVolume(uint8_t volume) {
  volume_ = volume;
  // Linear in decibels: 127 gives 0, 64 gives -2480 and 0 gives -5000; values above 127 count as
  // 127.
  volumeDb_ = -static_cast<int>(Round((127 - std::min<int>(volume, 127)) * 5000.0 / 127.0));
  std::lock_guard<std::mutex> lock(g_volumeMutex);
  if (buffer_) buffer_->SetVolume(volumeDb_);
}

}  // namespace vocaris
