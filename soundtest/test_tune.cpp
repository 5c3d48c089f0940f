/*
 * Plays a looping tune as MIDI short messages, with a periodic timer for each voice. Starting a
 * voice loads a phrase into its buffer, then sets its timer; a tick ends the previous note, sounds
 * the next one and moves to a new phrase after three rounds. The phrase counter outlasts a stop,
 * and the voices share one output handle, read again at each tick.
 */
#include "soundtest/test_tune.h"

namespace vocaris {

namespace {

constexpr uint8_t kTunePhrases[4][10] = {
    {62, 64, 65, 67, 72, 69, 74, 76, 60, 67},  // A
    {64, 62, 57, 55, 54, 65, 67, 70, 60, 67},  // B
    {55, 54, 57, 50, 59, 62, 60, 66, 80, 67},  // C
    {50, 59, 48, 55, 54, 64, 60, 62, 80, 67},  // D
};
enum { kA, kB, kC, kD };

struct TTunePhrase {
  int table;
  int shift;
};

// Phrase counter 1..7 -> table and transposition, per voice; voice 2 uses
// the first five only.
constexpr TTunePhrase kTuneSchedule[4][7] = {
    {{kA, 0}, {kB, 0}, {kC, 0}, {kA, 4}, {kB, -4}, {kD, 4}, {kC, -2}},
    {{kA, 0}, {kB, 0}, {kC, 0}, {kA, 4}, {kB, -2}, {kA, 0}, {kA, 0}},
    {{kD, 15}, {kB, 15}, {kC, 15}, {kA, 22}, {kB, 15}, {kA, 17}, {kB, 22}},
    {{kD, -12}, {kB, -12}, {kC, -8}, {kA, -8}, {kB, 8}, {kA, -8}, {kB, -8}},
};

}  // namespace

TTestTune::TTestTune() {
  for (int v = 0; v < kVoices; ++v) voices_[v].Channel = static_cast<uint8_t>(v + 1);
}

// The timer callbacks hold this, so the timers have to be killed before the voices go.
TTestTune::~TTestTune() { StopTestTune(); }

uint32_t TTestTune::NoteOffMessage(uint8_t note, uint8_t channel) {
  // Status goes in the low byte, then note, then velocity: note 62 on channel 1 gives 0x403E81.
  return (0x40u << 16) | (uint32_t(note) << 8) | 0x80u | (channel & 0x0F);
}

uint32_t TTestTune::NoteOnMessage(uint8_t velocity, uint8_t note, uint8_t channel) {
  return (uint32_t(velocity) << 16) | (uint32_t(note) << 8) | 0x90u | (channel & 0x0F);
}

void TTestTune::NextPhrase(int v) {
  TTuneVoice& voice = voices_[v];
  // The counter names the phrase to load next, not the one in the buffer. With v = 1 and counter 4
  // the entry is {kA, 4}, so the first note is 62 + 4 = 66.
  const TTunePhrase phrase = kTuneSchedule[v][voice.PhraseCounter - 1];
  for (int i = 0; i < 10; ++i)
    voice.Buffer[i] = static_cast<uint8_t>(kTunePhrases[phrase.table][i] + phrase.shift);
  const int last = v == 1 ? 5 : 7;
  voice.PhraseCounter = voice.PhraseCounter >= last ? 1 : voice.PhraseCounter + 1;
  voice.NoteIndex = 1;
  voice.RepeatCounter = 1;
}

void TTestTune::VoiceTick(int v) {
  TTuneVoice& voice = voices_[v];
  const uint8_t note = voice.Buffer[voice.NoteIndex - 1];
  const HMidiOut out = output_;
  if (voice.LastNote != 0) MidiOutShortMsg(out, NoteOffMessage(voice.LastNote, voice.Channel));
  MidiOutShortMsg(out, NoteOnMessage(voice.Velocity, note, voice.Channel));
  voice.LastNote = note;
  // Nine notes make a round and the third round lifts RepeatCounter to 4, so a phrase lasts 27
  // ticks, 10.8 s at 400 ms.
  if (++voice.NoteIndex > 9) {
    voice.NoteIndex = 1;
    ++voice.RepeatCounter;
  }
  if (voice.RepeatCounter >= 4) NextPhrase(v);
}

void TTestTune::StartVoiceTimer(int v) {
  TTuneVoice& voice = voices_[v];
  if (voice.Running) return;
  // The buffer must be filled before the timer exists, since the first tick reads it.
  NextPhrase(v);
  voice.Timer = TimeSetEvent(kPeriodsMs[v], true, [this, v] { VoiceTick(v); });
  if (voice.Timer == 0) return;
  voice.Running = true;
  if (v == 0) playing_ = true;
}

void TTestTune::StartTestTune() {
  StartVoiceTimer(0);
  starters_[0] = TimeSetEvent(100, false, [this] { StartVoiceTimer(1); });
  starters_[1] = TimeSetEvent(200, false, [this] {
    StartVoiceTimer(3);
    StartVoiceTimer(2);
  });
}

void TTestTune::StopTestTune() {
  // The starters first: once killed, no voice can start behind our back.
  for (TimerId& id : starters_) {
    if (id != 0) TimeKillEvent(id);
    id = 0;
  }
  const bool wasPlaying = playing_.exchange(false);
  bool anyRunning = wasPlaying;
  for (TTuneVoice& voice : voices_) {
    if (voice.Running.exchange(false)) {
      TimeKillEvent(voice.Timer);
      anyRunning = true;
    }
    voice.Timer = 0;
  }
  // With nothing running the device gets no messages, so a repeated stop is silent.
  if (!anyRunning) return;
  const HMidiOut out = output_;
  for (TTuneVoice& voice : voices_) MidiOutShortMsg(out, NoteOffMessage(voice.LastNote, voice.Channel));
  MidiOutReset(out);
}

void TTestTune::ResetVoices() {
  for (TTuneVoice& voice : voices_) {
    voice.Velocity = 127;
    voice.Instrument = 0;
  }
}

}  // namespace vocaris
