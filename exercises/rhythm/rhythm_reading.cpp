/*
 * Judges taps against the onsets of a rhythm and queues actions for the caller to carry out.
 * SetSigns and StartReading lay out onsets and windows; metronome ticks move the time origin until
 * the first tap fixes it, aligned to a beat. From then on Advance moves the expected sign forward
 * as windows open, while presses and releases write states for the sign expected at that moment.
 * The last sign starts a countdown of ticks, after which Tick ends the reading. Times passed in
 * must share one clock, which the stamp mapping here provides for key events.
 */
#include "exercises/rhythm/rhythm_reading.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/numbers.h"

namespace vocaris {

namespace {

// Pitch classes of the black keys.
bool ReadingIsBlackKey(int note) {
  // Note 61 leaves 1 and is black; note 60 leaves 0 and is white.
  switch (note % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

}  // namespace

void TRhythmTiming::SetTempo(int bpm) {
  Tempo = std::clamp(bpm, 20, 500);
  MsPerTick = 60000.0f / static_cast<float>(Tempo) / BeatTicks;
  // Whole milliseconds, cut off: tempo 70 gives 857, while MsPerTick keeps the fraction.
  MsPerBeat = 60000 / Tempo;
}

void TRhythmTiming::SetBeatTicks(float ticksPerBeat) {
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(ticksPerBeat > 0)) return;
  BeatTicks = ticksPerBeat;
  MsPerBeat = static_cast<int>(Round(ticksPerBeat * MsPerTick));
  // MsPerTick is left alone: at tempo 60 with 384 ticks, a beat of 576 ticks lasts 1500 ms and the
  // tempo becomes 40. This result is not clamped as in SetTempo.
  if (MsPerBeat > 0) Tempo = 60000 / MsPerBeat;
}

TMidiNoteKind MidiNoteKind(uint32_t message) {
  const uint32_t status = message & 0xFF;
  const uint32_t velocity = message >> 16 & 0x7F;
  switch (status >> 4) {
    case 0x8: return TMidiNoteKind::NoteOff;
    case 0x9: return velocity == 0 ? TMidiNoteKind::NoteOff : TMidiNoteKind::NoteOn;
    default: return TMidiNoteKind::Other;
  }
}

void TRhythmReading::SetSigns(std::vector<TReadingSign> signs) {
  signs_ = std::move(signs);
  // Place 0 is a filler, so states are indexed by sign number from 1.
  states_.assign(signs_.size() + 1, 0);
  ComputeOnsets();
}

// Onsets run to n + 1, the end of the rhythm. A window opens a third of the previous sign before
// the onset: two signs of 1000 ms give onsets 0, 1000, 2000 and windows 0, 667, 1667. Results
// depend on Timing, so a tempo change needs another call; StartReading makes one.
void TRhythmReading::ComputeOnsets() {
  const int n = SignCount();
  onsets_.assign(static_cast<std::size_t>(n + 2), 0);
  windows_.assign(static_cast<std::size_t>(n + 2), 0);
  long double sum = 0;
  for (int i = 1; i <= n + 1; ++i) {
    // The sum stays in ticks and is rounded after conversion, so rounding errors do not build up
    // along the rhythm.
    if (i >= 2) sum += Sign(i - 1).Duration;
    onsets_[i] = static_cast<int>(Round(static_cast<double>(sum * Timing.MsPerTick)));
    windows_[i] = i == 1 ? 0 : onsets_[i] - static_cast<int>(Round(Sign(i - 1).Duration * Timing.MsPerTick / 3));
  }
}

std::vector<TReadingAction> TRhythmReading::Take() {
  std::vector<TReadingAction> actions;
  // The swap empties the queue, so an action is handed out once.
  actions.swap(out_);
  return actions;
}

void TRhythmReading::SetState(int sign, uint8_t state) {
  if (sign < 1 || sign > SignCount()) return;
  states_[sign] = state;
  Emit(TReadingAction::SignLook, sign, state);
}

void TRhythmReading::JudgeGroup(int first, uint8_t state) {
  // A note and the signs tied to it share one verdict, since a single tap sounds them all.
  const int last = std::min(SignCount(), first + Sign(first).TiedFollowers);
  for (int i = first; i <= last; ++i) SetState(i, state);
}

// The limits are inclusive: with onset 1000 and tolerance 50, taps from 950 to 1050 are correct,
// 949 is early and 1051 late.
uint8_t TRhythmReading::Judge(int64_t t, int expected) const {
  const int64_t e = Onset(expected);
  if (t < e - Tolerance) return 2;
  if (t > e + Tolerance) return 3;
  return 1;
}

std::vector<TReadingAction> TRhythmReading::StartReading() {
  if (judging_) {
    judging_ = false;
    tappingRunning_ = false;
  }
  std::fill(states_.begin(), states_.end(), 0);
  nextTimerSign_ = 0;
  expected_ = 1;
  ComputeOnsets();
  endReached_ = false;
  endCount_ = 0;
  started_ = true;
  tapped_ = false;
  // Judging waits for the first tap, which also settles the origin; until then ticks keep moving
  // it.
  waitingFirst_ = true;
  keyHeld_ = false;
  return Take();
}

std::vector<TReadingAction> TRhythmReading::StopReading() {
  judging_ = false;
  started_ = false;
  tappingRunning_ = false;
  waitingFirst_ = false;
  nextTimerSign_ = 0;
  std::fill(states_.begin(), states_.end(), 0);
  Emit(TReadingAction::StopAllNotes);
  Emit(TReadingAction::TrainerNoteOff);
  return Take();
}

int64_t TEventStampClock::At(uint64_t stamp, int64_t now) {
  if (stamp == 0) return now;
  // A gap far above the least one means the other clock started again or
  // wrapped: the mapping is made anew.
  constexpr int64_t kStaleGap = 1000;
  const int64_t gap = now - static_cast<int64_t>(stamp);
  // A smaller gap means an event handled with less delay, hence a better estimate. Stamp 5000
  // handled at 9000 sets the gap to 4000; stamp 5100 handled late at 9130 then maps to 9100.
  if (!known_ || gap < gap_ || gap - gap_ > kStaleGap) {
    gap_ = gap;
    known_ = true;
  }
  return std::min(now, static_cast<int64_t>(stamp) + gap_);
}

bool TKeyRepeatFilter::Press(int key, int64_t at) {
  const bool held = std::find(down_.begin(), down_.end(), key) != down_.end();
  // After a release at 100, a press of the same key up to 130 cancels that release and is no new
  // tap; at 131 it counts.
  if (waiting_ && waitingKey_ == key && at - waitingAt_ <= kRepeatGapMs) {
    waiting_ = false;  // the key never left
    if (!held) down_.push_back(key);
    return false;
  }
  // Catches systems that report repeats as presses without releases.
  if (held) return false;
  down_.push_back(key);
  return true;
}

void TKeyRepeatFilter::Release(int key, int64_t at) {
  down_.erase(std::remove(down_.begin(), down_.end(), key), down_.end());
  // There is room for one waiting release; a second would overwrite it.
  waiting_ = true;
  waitingKey_ = key;
  waitingAt_ = at;
}

// Does not check how long the release has waited: the caller must let kRepeatGapMs pass first.
// With none waiting, `at` is left unchanged.
bool TKeyRepeatFilter::TakeRelease(int64_t& at) {
  if (!waiting_) return false;
  waiting_ = false;
  at = waitingAt_;
  return true;
}

void TKeyRepeatFilter::Clear() {
  down_.clear();
  waiting_ = false;
}

void TRhythmReading::MetronomeStarted(int64_t now) {
  if (!tappingRunning_) origin_ = now;
}

std::vector<TReadingAction> TRhythmReading::Tick(int64_t now) {
  if (!tappingRunning_) {
    // Before the first tap the origin follows the metronome.
    origin_ = now;
    if (!keyHeld_ && started_) Emit(TReadingAction::TrainerNoteOff);
  }
  if (endReached_) tappingRunning_ = false;
  // Counts metronome ticks down from the value Step set when the last sign became expected.
  if (endCount_ > 0 && --endCount_ == 0) {
    Emit(TReadingAction::MetronomeStop);
    Emit(TReadingAction::ReadingOver);
    // Tied continuations get their final state directly, without a SignLook, and before
    // StatesReady tells the receiver to read the states.
    for (int i = 1; i <= SignCount(); ++i)
      if (Sign(i).TiedContinuation) states_[i] = 4;
    Emit(TReadingAction::StatesReady);
    started_ = false;
    tapped_ = false;
    judging_ = false;
    nextTimerSign_ = 0;
    Emit(TReadingAction::StopAllNotes);
  }
  return Take();
}

// Moves the expected sign on by one, first settling the sign being left and then correcting its
// predecessor if needed.
void TRhythmReading::Step(bool byTimer) {
  if (!judging_) {
    endCount_ = 0;
    return;
  }
  const int n = SignCount();
  if (expected_ <= n && !tapped_ && !keyHeld_ && Sign(expected_).Rest && states_[expected_] == 0) {
    const uint8_t before = expected_ >= 2 ? states_[expected_ - 1] : 0;
    // On a timer step an untouched rest passes as correct only if the sign before has a state
    // above 3. Otherwise its state is left for Release to decide.
    if (byTimer ? before > 3 : before != 0) SetState(expected_, 1);
  }
  ++expected_;
  if (expected_ == n && endCount_ == 0)
    endCount_ = static_cast<int>(Round(Sign(n).Duration / Timing.BeatTicks)) + 2;
  if (expected_ > n) return;
  if (byTimer && expected_ > 2 && states_[expected_ - 1] == 0 && states_[expected_ - 2] >= 5) {
    // The extra tap on the sign before was meant for the untapped one.
    const uint8_t twoBefore = states_[expected_ - 2];
    // Takes the extra tap back: states 6 and 0 become 1 and 2. A state of 5 stays, though the
    // missed sign still turns early.
    if (twoBefore >= 6 && twoBefore <= 8) SetState(expected_ - 2, static_cast<uint8_t>(twoBefore - 5));
    SetState(expected_ - 1, 2);
  }
  // A tied continuation keeps the flag, so a second tap during a held note is treated as an extra
  // one.
  if (!Sign(expected_).TiedContinuation) tapped_ = false;
  if (expected_ == n) {
    if (byTimer) {
      endReached_ = true;
      // Stops further steps, but started_ stays set, so the last sign can still be tapped until
      // the countdown ends.
      judging_ = false;
    } else {
      tappingRunning_ = false;
    }
  }
}

bool TRhythmReading::NextStepTime(int64_t& when) const {
  // `when` is written only if this returns true.
  if (!judging_ || nextTimerSign_ < 2 || nextTimerSign_ > SignCount()) return false;
  when = origin_ + WindowStart(nextTimerSign_);
  return true;
}

std::vector<TReadingAction> TRhythmReading::Advance(int64_t now) {
  // The sign timers are armed from the origin: sign m's fires at B(m).
  while (judging_ && nextTimerSign_ >= 2 && nextTimerSign_ <= SignCount() &&
         origin_ + WindowStart(nextTimerSign_) <= now) {
    // Moved on before Step, which may end judging and so the loop. A late call catches up in
    // order: with origin 5000 and windows 667 and 1667, Advance(6700) handles signs 2 and 3.
    ++nextTimerSign_;
    Step(true);
  }
  return Take();
}

void TRhythmReading::FirstTap(int64_t now) {
  if (expected_ > 1) Emit(TReadingAction::Beep);
  Emit(TReadingAction::FirstTap);
  judging_ = true;
  tappingRunning_ = true;
  const int n = SignCount();
  const int beat = Timing.MsPerBeat;
  // c remains now - origin_ through the shifts below, while s adds up the whole beats of leading
  // rests.
  int64_t c = now - origin_;
  int64_t s = 0;
  int i = 1, k = 0;
  // Leading rests pass correctly; the first note falls on a tick.
  while (i <= n && Sign(i).Rest) {
    SetState(i, 1);
    int64_t d = Onset(i + 1) - Onset(i);
    if (d >= beat && beat > 0) {
      // Puts the origin back by the rest's whole beats, so the note lines up with the last tick:
      // after a rest of 2000 ms, a tap 30 ms after the tick is at 2030 against an onset of 2000.
      while (d >= beat) {
        origin_ -= beat;
        c += beat;
        s += beat;
        d -= beat;
      }
    } else if (c <= beat / 2 && Onset(i + 1) >= beat) {
      origin_ -= d;
      c = now - origin_;
    } else {
      // Counts short rests that did not move the origin; the check after the loop steps back over
      // them.
      ++k;
    }
    ++i;
  }
  const int j = i - k;
  const bool restBeat = j >= 1 && j <= n && Sign(j).Rest && Onset(j + 1) - Onset(j) <= beat;
  // With beats of 1000 ms and no leading rest, a tap 900 ms after a tick is taken as 100 ms before
  // the next one. A short leading rest keeps the origin where it is.
  if (!(c <= s + beat / 2 || restBeat)) {
    // The tap belongs to the next tick.
    origin_ += beat;
    c -= beat;
  }
  // Sign windows already reached step at once, in order; the others wait.
  nextTimerSign_ = 0;
  for (int m = 2; m <= n; ++m) {
    // The margin of 3 ms treats a window about to open as open. From sign 6 on, windows are left
    // to Advance.
    if (WindowStart(m) - (now - origin_) <= 3 && m <= 5) {
      Step(false);
      continue;
    }
    nextTimerSign_ = m;
    break;
  }
  if (expected_ <= n) {
    if (expected_ == 1) {
      if (Sign(1).Rest) {
        SetState(1, 5);
      } else {
        JudgeGroup(1, Judge(now - origin_, 1));
      }
    } else {
      JudgeLaterTap(c);
    }
  }
  tapped_ = true;
  waitingFirst_ = false;
}

void TRhythmReading::JudgeLaterTap(int64_t t) {
  const TReadingSign& sign = Sign(expected_);
  if (sign.Rest) {
    SetState(expected_, 5);
  } else if (sign.TiedContinuation) {
    // A tap this late belongs to the head of the tie, so the whole group becomes late.
    int first = expected_;
    while (first > 1 && Sign(first).TiedContinuation) --first;
    JudgeGroup(first, 3);
  } else {
    JudgeGroup(expected_, Judge(t, expected_));
  }
}

void TRhythmReading::LaterTap(int64_t now) {
  if (expected_ == 1) Emit(TReadingAction::Beep);
  if (expected_ <= SignCount()) JudgeLaterTap(now - origin_);
  tapped_ = true;
}

void TRhythmReading::TapDown(int64_t now, bool fromMidi, int note) {
  const int n = SignCount();
  if (fromMidi && note != lastNotePlayed_) keyHeld_ = false;  // a new key counts while another is down
  if (!started_ || tapped_ || keyHeld_ || expected_ > n) {
    if (started_ && tapped_ && !keyHeld_ && expected_ <= n) {
      if (!fromMidi) Emit(TReadingAction::TrainerNoteOn);
      const uint8_t state = states_[expected_];
      // An extra tap keeps the earlier verdict readable: 2 becomes 7. Any state outside 1 to 3
      // becomes 5.
      SetState(expected_, state >= 1 && state <= 3 ? static_cast<uint8_t>(state + 5) : 5);
      keyHeld_ = true;
    }
    return;
  }
  // Set before judging because Step, reached through FirstTap, does not pass a rest while a key is
  // held.
  keyHeld_ = true;
  if (!fromMidi) Emit(TReadingAction::TrainerNoteOn);
  if (waitingFirst_) {
    FirstTap(now);
  } else {
    LaterTap(now);
  }
}

bool ReadingCommandKey(int key) { return key == 8 || key == 13 || key == 122 || key == 187; }

std::vector<TReadingAction> TRhythmReading::KeyDown(int64_t now, int key) {
  if (ReadingCommandKey(key)) {
    Emit(TReadingAction::ForwardKey, 0, key);
    return Take();
  }
  const bool counted = !started_ || tapped_ || keyHeld_ || expected_ > SignCount();
  // Must match the conditions in TapDown: an extra tap on a tapped sign still goes there, while
  // keys that cannot count go to the window.
  if (counted && !(started_ && tapped_ && !keyHeld_ && expected_ <= SignCount())) {
    Emit(TReadingAction::ForwardKey, 0, key);
    return Take();
  }
  TapDown(now, false, -1);
  return Take();
}

// A release is judged against the rest that follows a note: with a rest at 1000 and tolerance 50,
// letting go at 900 is early, at 1000 correct and at 1100 late.
void TRhythmReading::Release(int64_t now, bool sendTrainerOff) {
  keyHeld_ = false;
  const int n = SignCount();
  if (started_ && expected_ <= n) {
    const int64_t t = now - origin_;
    const int64_t e = Onset(expected_);
    if (Sign(expected_).Rest) {
      // The release ends the note before the rest.
      if (t < e - Tolerance && expected_ > 1 && !Sign(expected_ - 1).Rest) {
        SetState(expected_, 2);
      } else if (t > e + Tolerance && states_[expected_] != 5) {
        SetState(expected_, 3);
      } else if (states_[expected_] != 5) {
        SetState(expected_, 1);
      }
    } else if (expected_ < n && Sign(expected_ + 1).Rest && t > e - Tolerance) {
      SetState(expected_ + 1, 2);  // let go too soon
    }
  }
  if (sendTrainerOff) Emit(TReadingAction::TrainerNoteOff);
}

std::vector<TReadingAction> TRhythmReading::KeyUp(int64_t now) {
  Release(now, true);
  return Take();
}

std::vector<TReadingAction> TRhythmReading::MidiInput(int64_t now, uint32_t message) {
  const TMidiNoteKind kind = MidiNoteKind(message);
  if (kind == TMidiNoteKind::Other) return Take();
  const int note = static_cast<int>(message >> 8 & 0x7F);
  lastInputNote_ = note;
  if (!started_ && !waitingFirst_) {
    // Outside a reading the keyboard gives shortcuts (channel 1 only).
    if ((message & 0xFF) <= 0x90 && kind == TMidiNoteKind::NoteOn)
      Emit(TReadingAction::Shortcut, 0, ReadingIsBlackKey(note) ? 8 : 13);
    return Take();
  }
  if (kind == TMidiNoteKind::NoteOff) {
    lastNotePlayed_ = note;
    // No trainer note-off, because TapDown starts no trainer note for MIDI input.
    Release(now, false);
    return Take();
  }
  // Runs before lastNotePlayed_ changes, since it compares the new note with the previous one to
  // spot a second key.
  TapDown(now, true, note);
  previousNotePlayed_ = lastNotePlayed_;
  lastNotePlayed_ = note;
  pressed_ = true;
  // Two keys a fourth or more apart struck together stop the reading.
  if (pressed_ && std::abs(previousNotePlayed_ - lastInputNote_) > 4) {
    // The first wide step just records its time. With 72 played last, 60 at 5000 records; 67 at
    // 5010 is seven semitones away and within 30 ms, so the reading is interrupted.
    if (now - lastChordCheck_ < 30) {
      Emit(TReadingAction::Shortcut, 0, 13);
      Emit(TReadingAction::StopAllNotes);
    }
    lastChordCheck_ = now;
    pressed_ = false;
  }
  return Take();
}

}  // namespace vocaris
