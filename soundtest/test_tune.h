#pragma once
// The four-voice test tune: each voice loops through its phrases on a
// periodic timer of its own (400, 402, 404 and 406 ms), so the voices start
// together and drift apart; late or dropped notes are then easy to hear.
// The timer callbacks only send MIDI messages; the interface thread changes
// velocities and instruments (single bytes) at any time.

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/midi_out.h"
#include "platform/mm_timer.h"

namespace vocaris {

struct TTuneVoice {
  std::array<uint8_t, 10> Buffer{};  // the phrase being played, transposed
  int PhraseCounter = 1;             // 1..7 (voice 2: 1..5)
  int NoteIndex = 1;                 // 1..9: the tenth note never sounds
  int RepeatCounter = 1;             // every phrase is heard three times
  uint8_t Channel = 1;               // 1..4, MIDI channels 2 to 5
  std::atomic<uint8_t> Velocity{127};   // 0 while the voice is muted
  std::atomic<uint8_t> Instrument{0};   // General MIDI program, 0-based
  uint8_t LastNote = 60;
  TimerId Timer = 0;
  std::atomic<bool> Running{false};
};

class TTestTune {
public:
  static constexpr int kVoices = 4;
  static constexpr uint32_t kPeriodsMs[kVoices] = {400, 402, 404, 406};

  TTestTune();
  ~TTestTune();
  TTestTune(const TTestTune&) = delete;
  TTestTune& operator=(const TTestTune&) = delete;

  // The output the voices play on (the main window's device handle).
  void SetOutput(HMidiOut handle) { output_ = handle; }
  HMidiOut Output() const { return output_; }

  // Voice 1 now, voice 2 100 ms later, voices 4 and 3 100 ms after that.
  void StartTestTune();
  // Stops the timers, ends each voice's last note and resets the output; a
  // restart goes on with each voice's next phrase.
  void StopTestTune();
  bool Playing() const { return playing_; }

  // v is 0..3 for the voices 1 to 4.
  void StartVoiceTimer(int v);
  void NextPhrase(int v);
  void VoiceTick(int v);
  TTuneVoice& Voice(int v) { return voices_[v]; }

  // Velocities 127 and instruments 0, as at start.
  void ResetVoices();

  // The short messages of a voice, as the tune builds them.
  static uint32_t NoteOffMessage(uint8_t note, uint8_t channel);
  static uint32_t NoteOnMessage(uint8_t velocity, uint8_t note, uint8_t channel);

private:
  std::array<TTuneVoice, kVoices> voices_;
  std::atomic<HMidiOut> output_{0};
  std::atomic<bool> playing_{false};
  std::array<TimerId, 2> starters_{};  // the one-shot timers of the delayed voices
};

}  // namespace vocaris
