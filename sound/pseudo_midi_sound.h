#pragma once
// The suite's own software synthesiser, used where no MIDI output is usable:
// one sampled tone per note 21..108 made in advance by additive synthesis of
// six partials, sustained (looped, organ-like) or decaying (played once,
// piano-like), played on 12 voices used in turn, plus two metronome clicks.
// It plays through the audio output (platform/audio_out.h).

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_out.h"

namespace vocaris {

// ---- tone synthesis --------------------------------------------------------

// Weights of the partials at 1, 2, 4, 8, 16 and 32 times the frequency
// (index 0 is the fundamental): a x 37, 20, 18, 12, 8, 5 div 100.
std::array<int32_t, 6> PartialAmplitudes(int32_t a);

// Fill `samples` with `count` samples at `rate` and give the duration in ms;
// `volume` in per cent. Sustained: a whole number of periods in the first
// half, so that half loops without a jump. Decaying: 400 periods falling to
// 1 per cent of the start (0.1 at the end of the first half).
void SynthesizeSustained(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, uint8_t volume,
                         float frequency);
void SynthesizeDecaying(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, uint8_t volume,
                        float frequency);
// The same for a MIDI note at 44100 Hz, volume round(velocity x 100 / 127).
void SynthesizeNoteSustained(std::vector<int16_t>& samples, int& count, uint8_t note, int& durationMs,
                             uint8_t velocity);
void SynthesizeNoteDecaying(std::vector<int16_t>& samples, int& count, uint8_t note, int& durationMs,
                            uint8_t velocity);

// The two built-in clicks, 16-bit mono at 44100 Hz: 0 the metronome tick
// (3660 samples), 1 the second click (4094 samples).
const std::vector<int16_t>& ClickSamples(int click);

// ---- the synthesiser -------------------------------------------------------

class TPseudoMidiSound;
void StopSharedToneOf(TPseudoMidiSound& sound);

// Every operation may be called from the interface, metronome and player
// threads: one mutex inside serialises them.
class TPseudoMidiSound {
public:
  static constexpr int kVoiceCount = 12;
  static constexpr uint8_t kFirstNote = 21;
  static constexpr uint8_t kLastNote = 108;

  // Create: without any sound output it says "DirectSound not detected" and
  // stays silent. Otherwise it computes the 88 tones of the timbre.
  TPseudoMidiSound();
  // CreateWith: timbre 1 decaying, any other sustained; volumes 0..127 (0
  // stands for 90).
  TPseudoMidiSound(uint8_t timbre, uint8_t clickVolume, uint8_t noteVolume);
  ~TPseudoMidiSound();
  TPseudoMidiSound(const TPseudoMidiSound&) = delete;
  TPseudoMidiSound& operator=(const TPseudoMidiSound&) = delete;

  void NoteOn(uint8_t note);   // 21..108; others are ignored
  void NoteOff(uint8_t note);  // 21..108; others are ignored
  void StopAllNotes();
  void PlayClick();
  void StopClicks();
  void SetNoteVolume(uint8_t volume);   // 0..127
  void SetClickVolume(uint8_t volume);  // 0..127
  void SetTimbre(uint8_t timbre);       // recomputes every tone
  void PrepareAllNotes();
  // Synthesize one note at velocity 125 into the object's tables; the sample
  // count, or 0 without sound or outside 21..108.
  int SynthesizeSustainedNote(uint8_t note);
  int SynthesizeDecayingNote(uint8_t note);

  // Callers call NoteHook just before NoteOn and NoteOff; none has an effect.
  void NoteHook(uint8_t) {}
  void KeyHook(uint8_t) { EmptyHook(); }
  void EmptyHook() {}
  void MarkToneStarted();
  void StopSharedTone();
  void ClearFlag();

  // State, for the windows that read it and for tests.
  bool HasSound() const { return hasSound_; }
  uint8_t Timbre() const;
  uint8_t ClickVolume() const;
  uint8_t NoteVolume() const;
  int LastVoice() const;
  int NoteVoice(uint8_t note) const;  // -1 none (and outside 21..108)
  uint8_t VoiceNote(int voice) const;
  int NoteBytes(uint8_t note) const;
  int NoteDuration(uint8_t note) const;  // ms
  uint8_t ToneStarted() const;
  uint8_t SoundFlag() const;

  struct TBufferInfo {
    bool exists = false;
    bool playing = false;
    int size = 0;  // samples
    int position = 0;
    int volume = 0;  // hundredths of a dB
  };
  TBufferInfo VoiceInfo(int voice) const;
  TBufferInfo ClickInfo(int click) const;

private:
  static constexpr int kNoteCount = kLastNote - kFirstNote + 1;

  // Tones of all notes, computed outside the lock and swapped in.
  struct Tones {
    std::array<std::vector<int16_t>, kNoteCount> samples;  // the half a voice plays
    std::array<int, kNoteCount> bytes{};
    std::array<int, kNoteCount> durations{};
  };

  void Create();
  static void SynthesizeInto(Tones& tones, uint8_t note, bool decaying);
  static TBufferInfo InfoOf(const TSoundBuffer* buffer);

  // These expect mutex_ held.
  int NextFreeVoice();
  void SetVoiceFormat(int byteLength);
  bool CreateVoiceBuffer(int voice);
  void FillVoiceBuffer(int voice, const int16_t* samples, int byteLength);
  void StartVoice(int voice);
  void CreateClickBuffers();
  void FillClickBuffers();
  void StopSharedToneLocked();

  mutable std::mutex mutex_;
  std::mutex prepareMutex_;  // one PrepareAllNotes at a time
  bool hasSound_ = false;
  std::array<std::unique_ptr<TSoundBuffer>, 2> clickBuffers_;
  std::array<std::unique_ptr<TSoundBuffer>, kVoiceCount> voices_;
  std::array<int16_t, kNoteCount> noteVoice_{};
  std::array<uint8_t, kVoiceCount> voiceNote_{};
  int voiceFormatBytes_ = 0;
  Tones tones_;
  int8_t lastVoice_ = -1;
  uint8_t timbre_ = 0;
  uint8_t clickVolume_ = 0;
  uint8_t noteVolume_ = 0;
  uint8_t toneStarted_ = 0;
  uint8_t soundFlag_ = 0;
  // Nothing ever gives the shared tone a buffer; kept for StopSharedTone.
  struct {
    std::shared_ptr<TSoundBuffer> buffer;
    bool flag = false;
  } sharedTone_;
};

// The volume of the synthesiser's buffers in hundredths of a dB: 127 full, 90 -1457, 0 -5000.
int HundredthsDbOf(uint8_t volume);

}  // namespace vocaris
