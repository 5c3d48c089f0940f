#pragma once
// Tapping a rhythm and judging every tap: the pupil taps the rhythm shown on
// the computer keyboard or a MIDI keyboard while the metronome beats; the
// first tap fixes the time origin, and each tap (and each release before a
// rest) is judged correct, early or late against the tolerance. The canvas
// feeds this engine the metronome's ticks, the keys and the times at which
// the expected sign moves on, each with its own time stamp, and carries out
// the actions it returns.

#include <cstdint>
#include <vector>

namespace vocaris {

// The timing shared by the metronome, the player and tapping.
struct TRhythmTiming {
  float MsPerTick = 60000.0f / 60 / 384;
  int MsPerBeat = 1000;  // M
  int Tempo = 60;
  float BeatTicks = 384;

  // Clamped to 20-500 beats per minute.
  void SetTempo(int bpm);
  // Keeps the speed of the music: the beat gets the new length in ticks and
  // the tempo follows.
  void SetBeatTicks(float ticksPerBeat);
};

// A drawn sign as tapping sees it.
struct TReadingSign {
  float Duration = 0;            // ticks
  bool Rest = false;
  bool TiedContinuation = false;  // continues the note of the sign before
  int TiedFollowers = 0;          // signs tied after this one
};

// Sign states: 0 missing, 1 correct, 2 early, 3 late, 4 not judged (a tied
// continuation), 5 a tap on a rest or a further tap on a missing sign, 6 to 8
// a sign judged 1 to 3 and tapped once more.
struct TReadingAction {
  enum Kind {
    SignLook,         // Sign takes the look of Value (a state; 6-8 outlined, 5 marked)
    Beep,
    FirstTap,         // the window learns that the reading is being tapped
    TrainerNoteOn,
    TrainerNoteOff,
    ForwardKey,       // Value: the key, passed on to the window
    Shortcut,         // Value: 13 play or interrupt, 8 generate
    StopAllNotes,
    MetronomeStop,
    ReadingOver,      // then StatesReady: the states are final
    StatesReady,
  };
  Kind What;
  int Sign = 0;
  int Value = 0;
  bool operator==(const TReadingAction&) const = default;
};

// The kind of a MIDI short message for tapping: the status byte's high four
// bits, a note-on of velocity 0 counting as a note-off.
enum class TMidiNoteKind { Other, NoteOff, NoteOn };
TMidiNoteKind MidiNoteKind(uint32_t message);

// A key event carries the time it was made on the window system's clock,
// while the canvas reads its own clock when it handles the event, later when
// the interface thread was busy. The least gap seen between the two clocks
// maps a stamp onto the canvas's clock; a stamp of 0 (an event made by the
// program) is taken as `now`.
class TEventStampClock {
 public:
  int64_t At(uint64_t stamp, int64_t now);

 private:
  bool known_ = false;
  int64_t gap_ = 0;
};

// Backspace, Enter, F11 and the plus key give the window its commands; any
// other key taps.
bool ReadingCommandKey(int key);

// A key held down is one tap however the window system reports its
// repeats: X sends each repeat as a release and a press made at the same
// instant (flagged as repeats or not, depending on the platform's settings),
// other systems as presses alone. A release therefore waits a moment before
// it counts, and a press of the same key within that moment takes it back.
class TKeyRepeatFilter {
 public:
  // Longer than a repeat's release and press lie apart, far shorter than a
  // hand lets a key go and strikes it again.
  static constexpr int64_t kRepeatGapMs = 30;

  // A press of `key` at `at`: false when it only repeats a key held.
  bool Press(int key, int64_t at);
  // A release of `key` at `at`; a release still waiting must be taken first.
  void Release(int key, int64_t at);
  // The release waiting, taken when there is one: its time in `at`.
  bool TakeRelease(int64_t& at);
  bool Waiting() const { return waiting_; }
  void Clear();

 private:
  std::vector<int> down_;
  bool waiting_ = false;
  int waitingKey_ = 0;
  int64_t waitingAt_ = 0;
};

class TRhythmReading {
 public:
  TRhythmTiming Timing;
  int Tolerance = 50;  // ms

  // The signs of the rhythm, from 1.
  void SetSigns(std::vector<TReadingSign> signs);
  int SignCount() const { return static_cast<int>(signs_.size()); }

  // A(i) and B(i): the onset of sign i, and when it becomes the expected
  // sign, in ms from the origin.
  void ComputeOnsets();
  int Onset(int sign) const { return onsets_[static_cast<std::size_t>(sign)]; }
  int WindowStart(int sign) const { return windows_[static_cast<std::size_t>(sign)]; }

  std::vector<TReadingAction> StartReading();
  std::vector<TReadingAction> StopReading();
  // A metronome tick at `now` (ms).
  std::vector<TReadingAction> Tick(int64_t now);
  // The metronome starts with a beat of its own, before its first tick:
  // until the first tap, that beat is the origin.
  void MetronomeStarted(int64_t now);
  // Steps the expected sign for every sign window reached by `now`, as the
  // sign timers armed from the origin do.
  std::vector<TReadingAction> Advance(int64_t now);
  // Computer keyboard: a key code (virtual-key numbering).
  std::vector<TReadingAction> KeyDown(int64_t now, int key);
  std::vector<TReadingAction> KeyUp(int64_t now);
  // MIDI keyboard: one short message and the time it was received.
  std::vector<TReadingAction> MidiInput(int64_t now, uint32_t message);

  uint8_t State(int sign) const { return states_[static_cast<std::size_t>(sign)]; }
  // States from place 1, as the window scores them.
  const std::vector<uint8_t>& States() const { return states_; }
  int ExpectedSign() const { return expected_; }
  int64_t Origin() const { return origin_; }
  bool Started() const { return started_; }
  bool Judging() const { return judging_; }
  bool WaitingForFirstTap() const { return waitingFirst_; }
  // When the next sign window opens (ms on the clock of `now`), while judging.
  bool NextStepTime(int64_t& when) const;

 private:
  const TReadingSign& Sign(int i) const { return signs_[static_cast<std::size_t>(i - 1)]; }
  void SetState(int sign, uint8_t state);
  void JudgeGroup(int first, uint8_t state);
  uint8_t Judge(int64_t t, int expected) const;
  void Step(bool byTimer);
  void FirstTap(int64_t now);
  void LaterTap(int64_t now);
  void JudgeLaterTap(int64_t t);
  void TapDown(int64_t now, bool fromMidi, int note);
  void Release(int64_t now, bool sendTrainerOff);
  void Emit(TReadingAction::Kind what, int sign = 0, int value = 0) { out_.push_back({what, sign, value}); }
  std::vector<TReadingAction> Take();

  std::vector<TReadingSign> signs_;
  std::vector<int> onsets_{0, 0};
  std::vector<int> windows_{0, 0};
  std::vector<uint8_t> states_{0};
  std::vector<TReadingAction> out_;

  int64_t origin_ = 0;
  int expected_ = 1;
  int nextTimerSign_ = 0;  // the first sign whose window timer has not fired; 0 none
  bool started_ = false;
  bool tapped_ = false;
  bool judging_ = false;
  bool tappingRunning_ = false;
  bool endReached_ = false;
  int endCount_ = 0;
  bool waitingFirst_ = false;
  bool keyHeld_ = false;
  // MIDI keyboard.
  int lastNotePlayed_ = -1;
  int previousNotePlayed_ = -1;
  int lastInputNote_ = -1;
  bool pressed_ = false;
  int64_t lastChordCheck_ = -1000;
};

}  // namespace vocaris
