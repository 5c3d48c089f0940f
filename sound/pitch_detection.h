#pragma once
// From a block of captured sound (8-bit unsigned mono samples, 127 taken as
// the zero line) to a MIDI note with its deviation: a quick autocorrelation
// estimate, the main estimate from the half-wave crossings, the fixed band
// table, and the record of the pitches held while a note is sung.

#include <cstdint>
#include <vector>

namespace vocaris {

// Share of the strongest half-wave so far that a half-wave needs to count.
extern float HalfWaveRatio;
// How far above its valley a later autocorrelation peak must rise, as a
// share of the main peak, to be taken for the period.
extern float PeakRatio;

// Crossing positions of the last analysed block, process-wide (32700 each).
constexpr int kMaxCrossings = 32700;
extern std::vector<float> PositiveCrossings;
extern std::vector<float> NegativeCrossings;

// Fills values[0..D] and returns D, the last lag; percent is kept in 3..100.
uint16_t Autocorrelate(const uint8_t* samples, int count, int percent, std::vector<int16_t>& values);
int ClimbToNextPeak(const int16_t* values, int count, int start, int& valley, int& peakValue);
// The lag of the pitch peak, 0 when none.
uint16_t FindAutocorrelationPeak(const int16_t* values, int count);
float RefinePeakLag(const int16_t* values, int lag, int count);
float AutocorrelationPeakLag(const int16_t* values, int count);
// A whole number of Hz, or 0.
float AutocorrelationFrequency(const uint8_t* samples, int count, int rate);

// Fills PositiveCrossings and NegativeCrossings; the usable count.
uint16_t CollectHalfWaves(const uint8_t* samples, int count);
float CrossingPeriod(const float* positions, int count);
float PeriodToFrequency(int rate, float period);
float CrossingFrequency(const float* positions, int count, int rate);
float HalfWaveFrequencies(const uint8_t* samples, int count, int rate, float& negativeFrequency);

// The note of a block. `secondNote` brings a hint (0 none) and returns the
// second estimate's note; the caller takes the note as confirmed when the
// two agree. `deviation` in tuning steps.
uint8_t DetectPitch(const uint8_t* samples, int count, int bits, float& deviation, float& frequency,
                    uint8_t& secondNote, int rate);

// The fixed band table: a note 19..111, or 0.
uint8_t FrequencyToMidiNote(float frequency);

// Which notes were held how long while the singer sang.
class TValidTimePitchs {
public:
  static constexpr int kLow = 19, kHigh = 111;
  static constexpr int kDecayWindow = 700;
  TValidTimePitchs();
  ~TValidTimePitchs();

  void AddPitch(uint8_t note, float deviation);
  void Decay();
  void AccumulateCurrent();
  void CloseCurrent();
  uint8_t LongestPitch();
  void Clear();
  void Reset();

  int32_t HeldTime(uint8_t note) const { return Valid(note) ? heldTime_[note - kLow] : -1; }
  float NoteDeviation(uint8_t note) const { return Valid(note) ? deviation_[note - kLow] : 0; }
  const std::vector<uint8_t>& HeardNotes() const { return heard_; }
  bool Idle() const { return idle_; }

private:
  static bool Valid(int note) { return note >= kLow && note <= kHigh; }
  void Remove(uint8_t note);
  int32_t heldTime_[kHigh - kLow + 1];
  uint32_t endTime_[kHigh - kLow + 1];
  float deviation_[kHigh - kLow + 1];
  std::vector<uint8_t> heard_;
  uint32_t startTime_ = 0;
  uint32_t lastAddTime_ = 0;
  uint8_t lastNote_ = 0;
  bool idle_ = true;
};

// The process-wide record, there while a wave-to-MIDI controller exists.
void CreateValidPitches();
void FreeValidPitches();
TValidTimePitchs* ValidPitches();
void AddValidPitch(uint8_t note, float deviation);
void ResetValidPitches();
uint8_t GetLongestValidPitch();

}  // namespace vocaris
