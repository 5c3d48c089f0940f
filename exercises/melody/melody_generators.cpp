/*
 * Makes up dictation melodies for one voice or for up to four sounding together, plays them and
 * judges the answers. NextNote supplies the pitches that GenerateMelody stores in MelodyNotes; the
 * play calls copy these into the note objects' melody slots, so the stored notes stay the
 * reference for scoring. ScoreAnswer compares Answers with MelodyNotes, hands over to
 * ScoreIntervals and closes with FinishScore. Counted links repeated checks: it remembers which
 * pitch was already judged at which position, so checking an unchanged answer again leaves the
 * session score alone. NoteCount has to be set before GenerateMelody, which fills just that many
 * positions.
 */
#include "exercises/melody/melody_generators.h"

#include <QThread>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/date_time.h"
#include "foundation/general_helpers.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

namespace {

// Rounding to nearest with halves to even, as the voice split is defined.
int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

TDateTime Today() { return std::floor(Now()); }
TDateTime TimeOfDay() {
  const TDateTime now = Now();
  return now - std::floor(now);
}

// First and last position of a played range: both clamped to 1..count, the
// last never before the first. False when nothing is to play.
bool ClampRange(int first, int last, int count, int& f, int& l) {
  // Only the pair 0, 0 means "nothing"; other odd values are pulled into range. With 8 notes,
  // first 5 and last 2 give 5..5, a single note.
  if (first == 0 && last == 0) return false;
  f = first > count ? count : (first <= 0 ? 1 : first);
  l = last <= 0 ? 1 : (last > count ? count : last);
  if (l < f) l = f;
  return true;
}

// How long the interface thread waits for a previous voice player to end
// before it starts the voices anyway: a player blocked on a message to this
// very thread, or asleep on a stopped clock, must not hang the window.
constexpr int kPreviousPlayerWaitMs = 1000;

}  // namespace

// ---------------------------------------------------------------- shared

void TMelodyGenerator::RecordInterval(int expected, int given) {
  // A first interval measured from the previous melody can be wider than the
  // per-interval tables reach: it is left out of the statistics.
  if (expected < 0 || expected > 24) return;
  ++Answered[expected];
  if (given != expected) {
    ++Wrong[expected];
    // A given interval wider than 24 semitones still counts as an error, but the table has no
    // place for it.
    if (given <= 24) ++AnsweredAs[given];
    ++MelodyIntervalErrors;
    ++SessionIntervalErrors;
    ErrorPercent[expected] = static_cast<uint8_t>(PercentOf(Wrong[expected], Answered[expected]));
  }
}

// The score covers the session, not just this melody: 7 counted answers with 2 wrong give 5 * 20 /
// 7 = 14, rounded down. While nothing has been counted, Score and Scored keep their values, which
// also avoids dividing by zero.
void TMelodyGenerator::FinishScore(int notesToBeRight) {
  if (AnswerCount > 0) {
    const int right = std::max(0, int(AnswerCount) - int(SessionWrongNotes));
    Score = static_cast<uint8_t>(right * 20 / AnswerCount);
    Scored = true;
  }
  // Right answers are counted for entered positions only, so a melody with a note left out is not
  // all right.
  AllRight = MelodyRightCount == notesToBeRight;
}

// ---------------------------------------------------------------- TCantabo

TCantabo::TCantabo() { Transposition = 0; }

TCantabo::~TCantabo() { Note->Melody->Stop(); }

void TCantabo::SetNotifyWindow(WindowHandle handle) {
  NotifyWindow = handle;
  Note->Melody->PlayBlock().NotifyWindow = handle;
}

// Intervals start as right because ScoreIntervals judges an interval only when both of its notes
// are entered; an unjudged one must not show as an error.
void TCantabo::ClearAnswerMarks() {
  for (int i = 1; i <= ClampedCount(); ++i) {
    NoteRight[i] = false;
    IntervalRight[i] = true;
  }
}

void TCantabo::StopMelody() { Note->Melody->Stop(); }

void TCantabo::ClearCounted() {
  for (int i = 1; i <= ClampedCount(); ++i) Counted[i].fill(false);
}

void TCantabo::GenerateMelody() {
  ClearCounted();
  const int count = ClampedCount();
  TMelodie& m = *Note->Melody;
  m.NoteCount = static_cast<uint8_t>(count);
  for (int i = 1; i <= count; ++i) {
    NextNote();
    MelodyNotes[i] = CurrentNote;
  }
  // PlayMelody writes its own durations but no velocities: it plays with what the slots hold,
  // which is 127 from here until PlayRange writes others.
  m.SetAllDurations(300);
  m.SetAllVelocities(127);
}

void TCantabo::PlayMelody() {
  TMelodie& m = *Note->Melody;
  m.Stop();
  const int count = ClampedCount();
  m.NoteCount = static_cast<uint8_t>(count);
  for (int i = 1; i <= count; ++i) {
    m.Notes[i] = MelodyNotes[i];
    m.Durations[i] = Note->DurationMs;
    m.Programs[i] = MelodyProgram;
  }
  m.Play();
}

void TCantabo::PlayRange(int firstPosition, int lastPosition) {
  TMelodie& m = *Note->Melody;
  // Stops before the range test, so a call with 0, 0 still silences the melody that is playing.
  m.Stop();
  int f = 0, l = 0;
  if (!ClampRange(firstPosition, lastPosition, ClampedCount(), f, l)) return;
  m.NoteCount = static_cast<uint8_t>(l - f + 1);
  for (int k = f; k <= l; ++k) {
    // The player counts from slot 1, so positions 5..8 go to slots 1..4 with a NoteCount of 4.
    const int slot = k - f + 1;
    // Transposition changes only what is heard. MelodyNotes keeps the written pitch, so answers
    // are judged untransposed. The clamp keeps the sum a MIDI note: 126 + 5 becomes 127.
    m.Notes[slot] = static_cast<uint8_t>(std::clamp(MelodyNotes[k] + Transposition, 0, 127));
    m.Durations[slot] = Note->DurationMs;
    m.Programs[slot] = Note->Program;
    // A silenced note keeps its slot and duration at velocity 0, so the notes after it still come
    // at their proper time.
    m.Velocities[slot] = Silenced[k] ? 0 : 120;
  }
  m.Play();
}

void TCantabo::PauseMelody() {
  Note->Melody->Pause();
  ResetMidiOut();
}

void TCantabo::ResumeMelody() { Note->Melody->Resume(); }

// PlayMelody takes its program from MelodyProgram and PlayRange from the note object; both are set
// here so that they sound alike.
void TCantabo::SetInstrument(uint8_t program, uint8_t channel) {
  Note->SetInstrument(program);
  Note->Melody->Programs.fill(program);
  MelodyProgram = program;
  TCustomJustavo::SetInstrument(program, channel);
}

// Two sets of counts run side by side: the Melody counts start from 0 at each check, the session
// counts grow only with new answers. Expected 60, answered 62: one answer, one wrong. Checked
// again unchanged: the session counts stay. Corrected to 60: two answers, one wrong, so the score
// is 1 * 20 / 2 = 10.
void TCantabo::ScoreAnswer() {
  MelodyWrongCount = MelodyRightCount = 0;
  AllRight = false;
  const int count = ClampedCount();
  for (int i = 1; i <= count; ++i) {
    ScoredAnswers[i] = Answers[i];
    const int a = Answers[i];
    // Has to come before Counted is indexed, since its rows end at pitch 108. A skipped position
    // also keeps its earlier NoteRight mark.
    if (!IsAnswer(a)) continue;
    const int e = MelodyNotes[i];
    const bool isNew = Entered[i] && !Counted[i][a];
    if (isNew) {
      ++AnswerCount;
      if (IsAnswer(e)) ++AnsweredPerPitch[e];
    }
    if (a != e) {
      NoteRight[i] = false;
      if (Entered[i]) {
        ++MelodyWrongCount;
        if (IsAnswer(e)) ++WrongPerPitch[e];
        if (isNew) ++SessionWrongNotes;
      }
    } else if (Entered[i]) {
      NoteRight[i] = true;
      ++MelodyRightCount;
    }
  }
  // Must follow the loop: ScoreIntervals marks the answers as Counted, and marking them earlier
  // would make every one look already judged.
  ScoreIntervals();
  FinishScore(count);
}

void TCantabo::ScoreIntervals() {
  MelodyIntervalErrors = 0;
  // A melody of n notes has n - 1 intervals: the first note starts none
  // (measured from the note before it, which belongs to no answer, it
  // would count an interval the pupil was never asked).
  if (Entered[1] && IsAnswer(Answers[1])) {
    Counted[1][Answers[1]] = true;
    // Position 1 ends no interval, so its flag tells whether the first pitch itself is right.
    IntervalRight[1] = Answers[1] == MelodyNotes[1];
  }
  for (int i = 2; i <= ClampedCount(); ++i) {
    if (Entered[i - 1] && Entered[i]) {
      // Sizes are compared without direction: 60 to 64 answered as 67 to 63 is 4 against 4 and
      // counts as right, even though both notes are wrong.
      const int e = std::abs(MelodyNotes[i] - MelodyNotes[i - 1]);
      const int g = std::abs(Answers[i] - Answers[i - 1]);
      IntervalRight[i] = g == e;
      RecordInterval(e, g);
    }
    if (IsAnswer(Answers[i])) Counted[i][Answers[i]] = true;
    // The counter advances per position, entered or not. With 8 notes a check adds 7, so starting
    // from 0 the third check reaches 20.
    if (Adaptator && ++AdaptCounter >= 20) AdaptIntervalWeights();
  }
}

// ---------------------------------------------------------------- TPolyCantabo

TPolyCantabo::TPolyCantabo(int voices) {
  // Set first, because the loops below and InVoice rely on it. Index 0 and the voices above
  // VoiceCount keep a null note object.
  VoiceCount = static_cast<uint8_t>(std::clamp(voices, 1, kMaxVoices));
  for (int v = 1; v <= VoiceCount; ++v) {
    VoiceNoteObjects[v] = std::make_unique<TNote>();
    VoiceNoteObjects[v]->SetMidiHandle(MidiOut->Handle);
  }
  SessionDate = SessionTime = 0;
  ReferenceNote = 69;
  for (int v = 1; v <= VoiceCount; ++v) {
    SetVoiceNote(v, 69);
    VoiceLastNote[v] = VoicePreviousNote[v] = 69;
    VoiceVelocity[v] = 120;
    // Until the window gives the ranges, every voice may use the whole keyboard.
    VoiceLow[v] = RangeLow;
    VoiceHigh[v] = RangeHigh;
  }
  // The frame's note fields are not the voices': they stay 0.
  CurrentNote = LastNote = PreviousNote = 0;
  Direction = 1;
  // Fills Mode for the SetScale call below. That call fits the voices to the scale, so their notes
  // and ranges must already be in place.
  GetScaleSteps(1, Mode);
  ScaleKind = 1;
  TonicPitchClass = 0;
  SetScale(0, Mode);
  KeyIndex = 1;
  DirectionLevel = 3;
  ExcludedCount = 0;
  ScaleInstrument = 0;
  ReferenceInstrument = 1;
  // 21 is itself a valid answer pitch, so it is the Entered flag that keeps an untouched position
  // out of the right and wrong counts.
  for (auto& voice : Answers) voice.fill(21);
}

TPolyCantabo::~TPolyCantabo() {
  for (auto& n : VoiceNoteObjects)
    if (n) n->Melody->Stop();
}

void TPolyCantabo::SetNotifyWindow(WindowHandle handle) {
  NotifyWindow = handle;
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->PlayBlock().NotifyWindow = handle;
}

void TPolyCantabo::SetVoiceNote(int voice, int note) {
  if (!InVoice(voice)) return;
  TNote& n = *VoiceNoteObjects[voice];
  n.SetPitch(static_cast<uint8_t>(std::clamp(note, 0, 255)));
  // Read back from the note object, so that the voice's number and the pitch that sounds cannot
  // differ.
  VoiceCurrentNote[voice] = n.Pitch;
}

// Takes the note if it lies in the voice's range and in the scale. Otherwise the current interval
// is excluded from the draw, which lets NextNote move on to another one. InVoice is tested first
// because it guards the array indexes.
void TPolyCantabo::TryVoiceNote(int voice, int note) {
  if (InVoice(voice) && note >= VoiceLow[voice] && note <= VoiceHigh[voice] && IsScaleNote(note)) {
    VoiceCurrentNote[voice] = static_cast<uint8_t>(note);
    VoiceNoteObjects[voice]->SetPitch(static_cast<uint8_t>(note));
    VoiceFound[voice] = true;
  } else {
    ExcludeInterval(CurrentInterval);
  }
}

// Moves every voice by one interval, voice after voice. An interval is drawn and tried in the
// chosen direction, then in the opposite one: from 60 with interval 4 going up, 64 and then 56. If
// neither fits, another interval is drawn, for at most OpenIntervalCount attempts.
void TPolyCantabo::NextNote() {
  for (int v = 1; v <= VoiceCount; ++v) {
    VoiceFound[v] = false;
    VoicePreviousNote[v] = VoiceLastNote[v];
    VoiceLastNote[v] = VoiceCurrentNote[v];
  }
  for (int v = 1; v <= VoiceCount; ++v) {
    if (QuestionCount == 0) {
      SessionDate = Today();
      SessionTime = TimeOfDay();
      StartNoteForVoice(v);
      // The last note was copied before the start note was chosen; without this the first interval
      // would be measured from the old note.
      VoiceLastNote[v] = VoiceCurrentNote[v];
    }
    AttemptCount = 0;
    while (!VoiceFound[v]) {
      ++AttemptCount;
      if (AttemptCount > OpenIntervalCount) {
        // Nothing fits: this voice and the ones after it keep their notes.
        RestoreExcludedIntervals();
        return;
      }
      ChooseIntervalWeighted();
      // The direction is chosen once per voice. Later attempts start with the direction the failed
      // one ended on.
      if (AttemptCount == 1) {
        // The direction's range test looks at this voice's own last note.
        LastNote = VoiceLastNote[v];
        ChooseDirection();
        LastNote = 0;
      }
      TryVoiceNote(v, VoiceLastNote[v] + Direction * CurrentInterval);
      if (!VoiceFound[v]) {
        Direction = static_cast<int8_t>(-Direction);
        TryVoiceNote(v, VoiceLastNote[v] + Direction * CurrentInterval);
      }
    }
    // Counts voice steps, not melody positions: 8 notes in 4 voices add 32 when every voice finds
    // its note.
    ++QuestionCount;
    ++Asked[ReduceIntervalWithinTwoOctaves(CurrentInterval)];
    if (Direction < 0)
      ++DownCount;
    else
      ++UpCount;
    // Exclusions hold for one voice's choice; the next voice draws from all open intervals again.
    RestoreExcludedIntervals();
  }
}

// Looks for a first note that leaves room to move. It goes down from the current note, or from the
// voice's lowest if that is higher, until the smallest interval fits above and a scale note is
// met, then walks up the scale from there. Each scale note with another scale note an open
// interval above it replaces the one before, so the last match stays. If no scale note is met, the
// voice is left unchanged.
void TPolyCantabo::StartNoteForVoice(int voice) {
  if (!InVoice(voice)) return;
  const int smallest = OpenIntervals[1];
  int a = std::max<int>(VoiceCurrentNote[voice], VoiceLow[voice]);
  while (a > 0 && a + smallest > VoiceHigh[voice]) --a;
  while (!IsScaleNote(a) && a > VoiceLow[voice]) --a;
  if (!IsScaleNote(a)) return;
  int k = 1;
  while (k <= ScaleNoteCount && ScaleNotes[k] != a) ++k;
  // A step count outside 1..12 switches the upward walk off. With 7 steps it looks at the six
  // scale notes above the one found.
  const int steps = (Mode.Count >= 1 && Mode.Count <= 12) ? Mode.Count : 0;
  for (int m = 1; m <= steps - 1 && k + m <= ScaleNoteCount; ++m) {
    for (int j = 1; j <= OpenIntervalCount; ++j) {
      if (IsScaleNote(ScaleNotes[k + m] + OpenIntervals[j])) {
        SetVoiceNote(voice, ScaleNotes[k + m]);
        if (VoiceCurrentNote[voice] + smallest > VoiceHigh[voice] &&
            VoiceCurrentNote[voice] - smallest < VoiceLow[voice])
          OpenAllIntervalsInRange();
      }
    }
  }
  if (VoiceCurrentNote[voice] >= VoiceHigh[voice]) SetVoiceNote(voice, VoiceHigh[voice] - 2);
}

void TPolyCantabo::SetScale(uint8_t tonic, const TScaleSteps& mode) {
  // The frame's steps; its own care for its current note does not apply here
  // (it would move voice 1), so voice 1 and the frame's note are put back.
  const uint8_t voiceOne = VoiceCurrentNote[1];
  TJustavo::SetScale(tonic, mode);
  if (VoiceNoteObjects[1]) SetVoiceNote(1, voiceOne);
  CurrentNote = 0;
  FitVoicesToScale();
}

void TPolyCantabo::FitVoicesToScale() {
  for (int v = 1; v <= VoiceCount; ++v) {
    if (IsScaleNote(VoiceLastNote[v])) return;
    // Tries the middle of the range, for 48..72 the note 60. If that is refused the voice keeps
    // its old note, and the loop below raises this one by semitones up to a scale note or 127.
    TryVoiceNote(v, VoiceLow[v] + (VoiceHigh[v] - VoiceLow[v]) / 2);
    while (VoiceCurrentNote[v] < 127 && !IsScaleNote(VoiceCurrentNote[v])) ++VoiceCurrentNote[v];
  }
}

void TPolyCantabo::CenterVoiceNotes() {
  for (int v = 1; v <= VoiceCount; ++v) {
    // Halves go to the even number: 60..65 gives 60 + 2 = 62, 60..67 gives 60 + 4 = 64. The scale
    // is not consulted.
    const int note = VoiceLow[v] + RoundHalfEven((VoiceHigh[v] - VoiceLow[v]) / 2.0);
    VoiceCurrentNote[v] = VoiceLastNote[v] = static_cast<uint8_t>(note);
  }
}

// Cuts the range into equal slices, voice 1 on top, neighbours sharing `overlap` tenths of a
// slice. For 40..80, two voices and overlap 2, the slice c is 400 / 18, rounded to 22, and the
// step d is 17.6, rounded to 18: voice 1 gets 58..80, voice 2 gets 40..62. Overlap 10 gives every
// voice the whole range.
void TPolyCantabo::SetRange(uint16_t range, uint8_t overlap) {
  TCustomJustavo::SetRange(range, overlap);
  if (VoiceCount == 0) return;
  // The cap keeps the step d from going negative and the divisor below at 10 or more.
  Overlap = std::min<uint8_t>(overlap, 10);
  const int w = RangeHigh - RangeLow;
  const int o = Overlap;
  const int c = RoundHalfEven(10.0 * w / ((10 - o) * VoiceCount + o));
  const int d = RoundHalfEven((10 - o) * c / 10.0);
  VoiceHigh[1] = RangeHigh;
  VoiceLow[1] = static_cast<uint8_t>(std::max(0, RangeHigh - c));
  for (int v = 2; v <= VoiceCount; ++v) {
    VoiceHigh[v] = static_cast<uint8_t>(std::max(0, VoiceHigh[v - 1] - d));
    VoiceLow[v] = static_cast<uint8_t>(std::max(0, VoiceHigh[v] - c));
  }
  for (int v = 1; v <= VoiceCount; ++v) VoiceCurrentNote[v] = VoiceLow[v];
  // Rounding can carry the lowest voice past the bottom: 60..80 in three voices without overlap
  // gives slices of 7 and a low of 59, which is put back to 60.
  if (VoiceLow[VoiceCount] < RangeLow) VoiceLow[VoiceCount] = VoiceCurrentNote[VoiceCount] = RangeLow;
}

void TPolyCantabo::ReapplyRange(uint8_t overlap) {
  // The range word holds the lowest note in its low byte and the highest in its high byte: 21..108
  // is 21 + 108 * 256 = 27669. The call also puts every voice back on its lowest note.
  SetRange(static_cast<uint16_t>(RangeLow | (RangeHigh << 8)), overlap);
}

void TPolyCantabo::PlayCurrentNote() { VoiceNoteObjects[1]->Play(); }

// Borrows voice 1's note object, then puts its pitch and program back. SetPitch is called on the
// object directly, so VoiceCurrentNote stays as it was.
void TPolyCantabo::PlayReferenceNote() {
  TNote& n = *VoiceNoteObjects[1];
  const uint8_t program = n.Program, pitch = n.Pitch;
  n.Program = ReferenceInstrument;
  n.SetPitch(ReferenceNote);
  n.Play();
  n.SetPitch(pitch);
  n.Program = program;
}

void TPolyCantabo::SetNotePitch(uint8_t note) { VoiceNoteObjects[1]->SetPitch(note); }

void TPolyCantabo::PlayScale(uint8_t tonic, const TScaleSteps& mode, WindowHandle notifyWindow) {
  PlayScaleMelody(*VoiceNoteObjects[1], tonic, notifyWindow, mode);
}

void TPolyCantabo::SetTempoOverride(uint16_t tempo) {
  // Saved only on the first override, so that a second one does not replace the pupil's tempo: 90,
  // overridden by 120 and then 60, comes back as 90. Voice 1's tempo stands for all voices.
  if (!TempoOverridden) SavedTempo = VoiceNoteObjects[1]->Tempo;
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->SetTempo(tempo);
  TempoOverridden = true;
}

void TPolyCantabo::RestoreTempo() {
  if (SavedTempo == 0) return;
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->SetTempo(SavedTempo);
  TempoOverridden = false;
}

void TPolyCantabo::ClearAnswerMarks() {
  for (int v = 1; v <= VoiceCount; ++v)
    for (int i = 1; i <= ClampedCount(); ++i) {
      NoteRight[v][i] = false;
      IntervalRight[v][i] = true;
    }
}

void TPolyCantabo::StopMelody() {
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->Stop();
}

void TPolyCantabo::ClearCounted() {
  for (int v = 1; v <= VoiceCount; ++v)
    for (int i = 1; i <= ClampedCount(); ++i) Counted[v][i].fill(false);
}

void TPolyCantabo::GenerateMelody() {
  ClearCounted();
  const int count = ClampedCount();
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->NoteCount = static_cast<uint8_t>(count);
  for (int i = 1; i <= count; ++i) {
    NextNote();
    // A voice that found no fitting note has kept its old one, so the melody repeats that pitch
    // here.
    for (int v = 1; v <= VoiceCount; ++v) MelodyNotes[v][i] = VoiceCurrentNote[v];
  }
  for (int v = 1; v <= VoiceCount; ++v) {
    TMelodie& m = *VoiceNoteObjects[v]->Melody;
    m.SetAllDurations(300);
    m.SetAllVelocities(VoiceVelocity[v]);
  }
}

// Works in passes over all voices: stop and fill the slots, wait for the previous player, prepare,
// start. `asRange` also sends the programs and writes velocities, with 0 for silenced notes;
// without it the slots keep the velocities they have.
void TPolyCantabo::StartVoices(int first, int last, bool asRange) {
  const int count = last - first + 1;
  for (int v = 1; v <= VoiceCount; ++v) {
    TNote& n = *VoiceNoteObjects[v];
    TMelodie& m = *n.Melody;
    m.Stop();
    // Read at each start instead of relying on the handle given at construction, which may since
    // have changed.
    m.PlayBlock().MidiHandle = MidiOutHandle.load();
    if (asRange) SendProgramChange(static_cast<uint8_t>(v), n.Program);
    m.NoteCount = static_cast<uint8_t>(count);
    for (int k = first; k <= last; ++k) {
      const int slot = k - first + 1;
      m.Notes[slot] = MelodyNotes[v][k];
      m.Durations[slot] = n.DurationMs;
      m.Programs[slot] = n.Program;
      if (asRange) m.Velocities[slot] = Silenced[v][k] ? 0 : VoiceVelocity[v];
    }
  }
  QElapsedTimer waited;
  waited.start();
  while (VoiceNoteObjects[1]->Melody->PlayBlock().Busy && waited.elapsed() < kPreviousPlayerWaitMs)
    QThread::msleep(10);
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->PrepareOnChannel(static_cast<uint8_t>(v));
  // Started in a loop of its own, after all voices are prepared, so that preparing one voice does
  // not delay it against the others.
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->Start();
}

void TPolyCantabo::PlayMelody() { StartVoices(1, ClampedCount(), false); }

void TPolyCantabo::PlayRange(int firstPosition, int lastPosition) {
  int f = 0, l = 0;
  // With 0, 0 this returns before StartVoices, so a melody already playing goes on.
  if (!ClampRange(firstPosition, lastPosition, ClampedCount(), f, l)) return;
  StartVoices(f, l, true);
}

void TPolyCantabo::PauseMelody() {
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->Pause();
  ResetMidiOut();
}

void TPolyCantabo::ResumeMelody() {
  for (int v = 1; v <= VoiceCount; ++v) VoiceNoteObjects[v]->Melody->Resume();
}

void TPolyCantabo::SetInstrument(uint8_t program, uint8_t voice) {
  if (!InVoice(voice)) return;
  TNote& n = *VoiceNoteObjects[voice];
  n.SetInstrument(program);
  n.Melody->Programs.fill(program);
  TCustomJustavo::SetInstrument(program, voice);
}

void TPolyCantabo::ScoreAnswer() {
  MelodyWrongCount = MelodyRightCount = 0;
  AllRight = false;
  const int count = ClampedCount();
  for (int v = 1; v <= VoiceCount; ++v)
    for (int i = 1; i <= count; ++i) {
      ScoredAnswers[v][i] = Answers[v][i];
      const int a = Answers[v][i];
      if (!IsAnswer(a)) continue;
      const int e = MelodyNotes[v][i];
      const bool isNew = Entered[v][i] && !Counted[v][i][a];
      if (isNew) {
        ++AnswerCount;
        if (IsAnswer(e)) ++AnsweredPerPitch[e];
      }
      if (a != e) {
        NoteRight[v][i] = false;
        if (Entered[v][i]) {
          ++MelodyWrongCount;
          if (IsAnswer(e)) ++WrongPerPitch[e];
          if (isNew) ++SessionWrongNotes;
        }
      } else if (Entered[v][i]) {
        NoteRight[v][i] = true;
        ++MelodyRightCount;
      }
    }
  ScoreIntervals();
  // Every note of every voice must be entered and right: 3 voices of 8 notes need 24.
  FinishScore(VoiceCount * count);
}

void TPolyCantabo::ScoreIntervals() {
  MelodyIntervalErrors = 0;
  const int count = ClampedCount();
  for (int v = 1; v <= VoiceCount; ++v) {
    if (Entered[v][1] && IsAnswer(Answers[v][1])) {
      Counted[v][1][Answers[v][1]] = true;
      IntervalRight[v][1] = Answers[v][1] == MelodyNotes[v][1];
    }
    if (count < 2) return;
    for (int i = 2; i <= count; ++i) {
      if (Entered[v][i - 1] && Entered[v][i]) {
        // Intervals run along one voice, from one position to the next, not between voices
        // sounding together.
        const int e = std::abs(MelodyNotes[v][i] - MelodyNotes[v][i - 1]);
        const int g = std::abs(Answers[v][i] - Answers[v][i - 1]);
        IntervalRight[v][i] = g == e;
        RecordInterval(e, g);
      }
      if (IsAnswer(Answers[v][i])) Counted[v][i][Answers[v][i]] = true;
      // One counter serves all voices: four voices of 8 notes add 28 in a check, enough to reach
      // 20 within it.
      if (Adaptator && ++AdaptCounter >= 20) AdaptIntervalWeights();
    }
  }
}

}  // namespace vocaris
