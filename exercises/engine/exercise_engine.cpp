/*
 * Picks the notes of an interval exercise, plays them and scores the answers. SetScale turns a
 * tonic and a mode into a table of scale notes, fits the note range to it and derives the interval
 * weights; NextNote then picks a target from that table and range, the Play methods sound it, and
 * CheckAnswer updates the counters. These steps share IntervalWeights, where a weight above 0
 * means the interval is open; OpenIntervals is a snapshot of it that BuildIntervalList refreshes.
 * Intervals are in semitones, 0 to 24, and the scale and open-interval lists start at index 1.
 */
#include "exercises/engine/exercise_engine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>

#include "foundation/message_tables.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {

// Global rather than per exercise: NextNote resets it for each question and counts its tries in
// it.
uint16_t AttemptCount = 0;

TRandomSource DefaultRandomSource() {
  return [](int k) {
    // Static, so that all sources returned by this function draw from one generator; the mutex
    // guards it against calls from several threads.
    static std::mutex mutex;
    static std::mt19937 generator(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (k <= 0) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_int_distribution<int>(0, k - 1)(generator);
  };
}

// A kind outside 1 to 10 leaves the mode as the caller passed it.
void GetScaleSteps(uint8_t kind, TScaleSteps& mode) {
  if (kind < 1 || kind > 10) return;
  uint8_t pitchClass = 0;
  GetScaleDefinition(kind, 255, pitchClass, mode);
}

// The 255 for an index past 20 is no pitch class; callers here test the index first and keep or
// substitute another class.
uint8_t KeyIndexPitchClass(uint8_t keyIndex) {
  static constexpr uint8_t kPitchClass[21] = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  return keyIndex <= 20 ? kPitchClass[keyIndex] : 255;
}

namespace {

TDateTime Today() { return std::floor(Now()); }
TDateTime TimeOfDay() {
  // One clock reading serves both terms; with two, midnight could fall between them and spoil the
  // difference.
  const TDateTime now = Now();
  return now - std::floor(now);
}

// The limit of 12 also keeps the two-octave table in WeightIntervalsFromScale within its 25
// places.
bool ModeIsSet(const TScaleSteps& mode) { return mode.Count >= 1 && mode.Count <= 12; }

}  // namespace

// ---------------------------------------------------------------- TTransivo

TTransivo::TTransivo() : MidiOut(std::make_unique<TMidiOut>()), random_(DefaultRandomSource()) {}

TTransivo::~TTransivo() = default;

void TTransivo::ResetMidiOut() { vocaris::ResetMidiOut(MidiOut->Handle); }

// An empty function brings the default source back, so random_ can be called without a test.
void TTransivo::SetRandomSource(TRandomSource source) {
  random_ = source ? std::move(source) : DefaultRandomSource();
}

// Clamps whatever the source returns to 0..k-1, since callers use the result directly as an index.
// With k of 0 or less the source is not called.
int TTransivo::Random(int k) {
  if (k <= 0) return 0;
  const int r = random_(k);
  return r < 0 ? 0 : (r >= k ? k - 1 : r);
}

// ---------------------------------------------------------------- TJustavo

TJustavo::TJustavo() : Note(std::make_unique<TNote>()) {
  Note->SetMidiHandle(MidiOut->Handle);
  SetCurrentNote(69);
  LastNote = PreviousNote = 69;
  // Mode must be filled before SetScale, which takes the interval weights from this member.
  GetScaleSteps(1, Mode);
  ScaleKind = 1;
  TonicPitchClass = 0;
  TJustavo::SetScale(0, Mode);
  KeyIndex = 1;
}

TJustavo::~TJustavo() {
  // The players go before the output they play on.
  scaleMelody_.reset();
  pairMelody_.reset();
  Note.reset();
}

void TJustavo::RestoreExcludedIntervals() {
  // Each entry holds the weight from before the exclusion, so emptying the stack undoes the
  // exclusions of the whole search.
  for (int k = ExcludedCount; k >= 1; --k) IntervalWeights[ExcludedIntervals[k].first] = ExcludedIntervals[k].second;
  ExcludedCount = 0;
}

void TJustavo::SetCurrentNote(uint8_t note) {
  Note->SetPitch(note);
  CurrentNote = note;
}

// Accepts the note only if it is in range and on the scale; otherwise it shuts the current
// interval until RestoreExcludedIntervals runs.
void TJustavo::TryTargetNote(uint8_t note) {
  if (note >= RangeLow && note <= RangeHigh && IsScaleNote(note)) {
    CurrentNote = note;
    Note->SetPitch(note);
    Found = true;
  } else {
    ExcludeInterval(CurrentInterval);
  }
}

void TJustavo::ExcludeInterval(uint8_t interval) {
  if (interval > 24) return;
  // An interval already on the stack keeps its first entry, which holds its
  // weight from before any exclusion: the stack never outgrows its room.
  for (int k = 1; k <= ExcludedCount; ++k)
    if (ExcludedIntervals[k].first == interval) {
      IntervalWeights[interval] = 0;
      return;
    }
  if (ExcludedCount >= kExclusionRoom) return;
  ++ExcludedCount;
  ExcludedIntervals[ExcludedCount] = {interval, IntervalWeights[interval]};
  IntervalWeights[interval] = 0;
}

void TJustavo::SetIntervalWeight(uint8_t interval, uint8_t weight) {
  if (interval <= 24) IntervalWeights[interval] = weight;
}

void TJustavo::NextNote() {
  Found = false;
  PreviousNote = LastNote;
  LastNote = CurrentNote;
  if (QuestionCount == 0) {
    SessionDate = Today();
    SessionTime = TimeOfDay();
    // The first question needs a start note from which an open interval leads upward. This may
    // move CurrentNote, so LastNote is read again afterwards.
    GetLastPitchIOK();
    LastNote = CurrentNote;
  }
  AttemptCount = 0;
  while (!Found) {
    ++AttemptCount;
    // Bounds the search by the number of open intervals. With none open, the first pass already
    // ends here, and the question is not counted.
    if (AttemptCount > OpenIntervalCount) {
      RestoreExcludedIntervals();
      ShowMessageBox(GetMessageText(811), DialogType::Warning, DialogButton::OK);
      return;
    }
    ChooseNextNote();
  }
  ++QuestionCount;
  ++Asked[ReduceIntervalWithinTwoOctaves(CurrentInterval)];
  RestoreExcludedIntervals();
}

// Collects the scale notes in range whose distance from LastNote is an open interval and draws one
// evenly; the size of a weight plays no part here. From 60 on the scale of C major with 3 and 4
// open, 57 and 64 qualify, so the draw is between -3 and +4.
void TJustavo::ChooseNextNote() {
  const int width = RangeHigh - RangeLow + 1;
  Candidates.clear();
  for (int i = 1; i <= 24; ++i)
    if (IntervalWeights[i] > 0 && i <= width) Candidates.push_back(static_cast<uint8_t>(i));

  std::vector<int> collected;
  for (int p = 1; p <= ScaleNoteCount; ++p)
    if (ScaleNotes[p] >= RangeLow && ScaleNotes[p] <= RangeHigh) collected.push_back(ScaleNotes[p]);

  std::vector<int> kept;
  for (int n : collected) {
    if (n == LastNote) continue;
    const int distance = std::abs(n - LastNote);
    for (uint8_t c : Candidates)
      if (c == distance) {
        kept.push_back(n - LastNote);
        break;
      }
  }

  // Stays 0, repeating the last note, when the range holds no scale note at all.
  int d = 0;
  if (!kept.empty()) {
    d = kept[static_cast<size_t>(Random(static_cast<int>(kept.size())))];
  } else if (!collected.empty()) {
    // No open interval lands on the scale: the highest scale note of the
    // range within two octaves of the last note, so that the interval still
    // indexes the per-interval tables; failing that, the nearest one.
    int best = -1;
    for (int n : collected)
      if (std::abs(n - LastNote) <= 24) best = n;
    if (best < 0) {
      best = collected.front();
      for (int n : collected)
        if (std::abs(n - LastNote) < std::abs(best - LastNote)) best = n;
    }
    d = best - LastNote;
  }
  CurrentNote = static_cast<uint8_t>(LastNote + d);
  Note->SetPitch(CurrentNote);
  Found = true;
  CurrentInterval = static_cast<uint8_t>(ReduceIntervalWithinTwoOctaves(std::abs(d)));
}

// Draws in proportion to weight by walking the running total. With weight 10 on intervals 3 and 4
// only, the sum is 20; a draw of 12 passes interval 3 (total 10) and stops at 4, because 20
// exceeds 12.
void TJustavo::ChooseIntervalWeighted() {
  int sum = 0;
  for (uint8_t w : IntervalWeights) sum += w;
  const int r = Random(sum);
  int total = 0, i = 0;
  while (i < 24 && total + IntervalWeights[i] <= r) {
    total += IntervalWeights[i];
    ++i;
  }
  CurrentInterval = static_cast<uint8_t>(i);
}

void TJustavo::ChooseDirection() {
  bool down = false;
  switch (DirectionLevel) {
    // With an even random source, down comes up in 47.5% of cases at level 1, about 43.3% at level
    // 2, 48.75% at level 4 and half the time otherwise.
    case 1: down = Random(40) < 19; break;
    case 2: down = Random(30) < 13; break;
    case 4: down = Random(80) < 39; break;
    default: down = Random(20) < 10; break;
  }
  Direction = down ? -1 : 1;
  const int target = LastNote + Direction * CurrentInterval;
  // Only the first direction is tested; the reversed one is taken without another check.
  if (target < RangeLow || target > RangeHigh) Direction = static_cast<int8_t>(-Direction);
}

void TJustavo::PlayCurrentNote() { Note->Play(); }

void TJustavo::PlayReferenceNote() {
  // Only the note object changes pitch here, so CurrentNote, the expected answer, stays as it is.
  const uint8_t former = Note->Pitch;
  Note->SetPitch(ReferenceNote);
  Note->Play();
  Note->SetPitch(former);
}

void TJustavo::SetNotePitch(uint8_t note) { Note->SetPitch(note); }

// Afterwards the note object holds CurrentNote again, even if SetNotePitch had given it another
// pitch before.
void TJustavo::PlayPitch(uint8_t note) {
  const uint8_t former = CurrentNote;
  SetCurrentNote(note);
  PlayCurrentNote();
  SetCurrentNote(former);
}

void TJustavo::ShowStartNoteFailure(uint32_t secondLine) {
  ShowMessageBox(GetMessageText(290) + QLatin1Char('\r') + GetMessageText(secondLine), DialogType::Warning,
                 DialogButton::OK);
}

// Finds a start note for the first question. It lowers the current note until the smallest open
// interval fits below RangeHigh, then on to a scale note: from 69 with a top of 72 and a smallest
// interval of 5, it stops at 67.
void TJustavo::GetLastPitchIOK() {
  const int smallest = OpenIntervals[1];
  int b = std::max<int>(CurrentNote, RangeLow);
  while (b > 0 && b + smallest > RangeHigh) --b;
  while (!IsScaleNote(b) && b > RangeLow) --b;
  if (!IsScaleNote(b)) {
    ShowStartNoteFailure(291);
    return;
  }
  int p = 1;
  while (p <= ScaleNoteCount && ScaleNotes[p] != b) ++p;
  const int count = ModeIsSet(Mode) ? Mode.Count : 0;
  // Tries up to one octave of scale notes upward from there, taking the first from which an open
  // interval reaches another scale note.
  for (int k = 0; k < count && p + k <= ScaleNoteCount; ++k) {
    for (int i = 1; i <= OpenIntervalCount; ++i) {
      if (IsScaleNote(ScaleNotes[p + k] + OpenIntervals[i])) {
        SetCurrentNote(ScaleNotes[p + k]);
        // The climb may have passed the point where even the smallest interval fits under the top,
        // so all intervals up to the range's width are opened.
        if (CurrentNote + smallest > RangeHigh) OpenAllIntervalsInRange();
        return;
      }
    }
  }
  ShowStartNoteFailure(292);
}

// Lays out one octave from the tonic, then copies it upward and downward by octaves to cover 21 to
// 108 as far as the room allows. Mode.Steps holds offsets from the tonic, starting with the second
// degree. For tonic 0 and a major mode, the first octave is 24 to 35, and 23 and 21 are then put
// in front.
TJustavo::TScaleNoteList TJustavo::BuildScaleNotes(int tonic, const TScaleSteps& mode) {
  TScaleNoteList list;
  if (!ModeIsSet(mode)) return list;
  const int n = mode.Count;
  int t = tonic;
  while (t < 21) t += 12;
  std::vector<int> notes{t};
  for (int k = 1; k < n; ++k) notes.push_back(t + mode.Steps[k - 1]);
  while (notes.back() < 108 && static_cast<int>(notes.size()) < kScalePositions)
    notes.push_back(notes[notes.size() - n] + 12);
  while (notes.front() > 21 && static_cast<int>(notes.size()) < kScalePositions && static_cast<int>(notes.size()) >= n)
    notes.insert(notes.begin(), notes[n - 1] - 12);
  list.Count = static_cast<int>(notes.size());
  for (int p = 1; p <= list.Count; ++p) list.Notes[p] = static_cast<uint8_t>(std::clamp(notes[p - 1], 0, 255));
  return list;
}

// The scale notes come from the argument but the weights from the member Mode, so Mode must be set
// first. The range is fitted before the weights are clipped, because clipping depends on its
// width, and the open list is built from the clipped weights.
void TJustavo::SetScale(uint8_t tonic, const TScaleSteps& mode) {
  const TScaleNoteList list = BuildScaleNotes(tonic, mode);
  ScaleNotes = list.Notes;
  ScaleNoteCount = static_cast<uint8_t>(list.Count);
  WeightIntervalsFromScale();
  if (ScaleNoteCount > 0) {
    // Near the keyboard ends the range narrows to the scale, elsewhere it widens.
    int high = RangeHigh, low = RangeLow;
    if (high >= 96) {
      while (high > 0 && !IsScaleNote(high)) --high;
    } else {
      while (high < 255 && !IsScaleNote(high)) ++high;
    }
    if (low > 33) {
      while (low > 0 && !IsScaleNote(low)) --low;
    } else {
      while (low < 255 && !IsScaleNote(low)) ++low;
    }
    RangeHigh = static_cast<uint8_t>(high);
    RangeLow = static_cast<uint8_t>(low);
  }
  SaveAndClipWeights();
  BuildIntervalList();
  EnsureCurrentInScale();
}

// Opens each interval found between two degrees of the mode, plus the same interval an octave
// wider, with weight 10. Steps 4 and 7 give 3, 4, 5, 7, 8, 9 and 12, and with the octave added 15,
// 16, 17, 19, 20, 21 and 24.
void TJustavo::WeightIntervalsFromScale() {
  if (!ModeIsSet(Mode)) return;
  IntervalWeights.fill(0);
  SelectedIntervals.fill(false);
  const int n = Mode.Count;
  std::array<int, 25> degrees{};  // 1..2n
  for (int k = 1; k < n; ++k) degrees[k] = Mode.Steps[k - 1];
  degrees[n] = 12;
  for (int k = 1; k <= n; ++k) degrees[n + k] = degrees[k] + 12;
  for (int k = 1; k <= n; ++k)
    for (int j = k + 1; j <= k + n; ++j) {
      const int d = degrees[j] - degrees[k];
      if (d < 1 || d > 12) continue;
      SelectedIntervals[d] = SelectedIntervals[d + 12] = true;
      IntervalWeights[d] = IntervalWeights[d + 12] = 10;
    }
  CountSelectedIntervals();
}

// Keeps the full weights aside before shutting the intervals wider than the range, so that
// RestoreSavedWeights can bring them back.
void TJustavo::SaveAndClipWeights() {
  const int width = RangeHigh - RangeLow;
  for (int i = 0; i <= 24; ++i) {
    SavedWeights[i] = IntervalWeights[i];
    if (i > width) IntervalWeights[i] = 0;
  }
}

void TJustavo::RestoreSavedWeights() {
  const int width = RangeHigh - RangeLow;
  if (width < OpenIntervals[1] || OpenIntervals[1] == 0) {
    for (int i = 1; i <= std::min(width, 24); ++i) SavedWeights[i] = 10;
    BuildIntervalList();
  }
  IntervalWeights = SavedWeights;
}

void TJustavo::OpenAllIntervalsInRange() {
  for (int i = 1; i <= std::min(RangeHigh - RangeLow, 24); ++i) IntervalWeights[i] = 10;
  BuildIntervalList();
}

void TJustavo::CountSelectedIntervals() {
  SelectedCount = 0;
  for (bool s : SelectedIntervals) SelectedCount += s ? 1 : 0;
}

// Lists the open intervals in ascending order, so OpenIntervals[1] is the smallest, or 0 when none
// is open; other methods rely on both.
void TJustavo::BuildIntervalList() {
  OpenIntervals.fill(0);
  OpenIntervalCount = 0;
  for (int i = 0; i <= 24 && OpenIntervalCount < 24; ++i)
    if (IntervalWeights[i] > 0) OpenIntervals[++OpenIntervalCount] = static_cast<uint8_t>(i);
}

void TJustavo::EnsureCurrentInScale() {
  if (IsScaleNote(LastNote) || ScaleNoteCount == 0) return;
  TryTargetNote(static_cast<uint8_t>(RangeLow + (RangeHigh - RangeLow) / 2));
  while (CurrentNote < 127 && !IsScaleNote(CurrentNote)) ++CurrentNote;
}

bool TJustavo::IsScaleNote(int note) const {
  for (int p = 1; p <= ScaleNoteCount; ++p)
    if (ScaleNotes[p] == note) return true;
  return false;
}

bool TJustavo::IsNoteReachable(int note) const {
  // The marks are stored relative to RangeLow, so they hold only for the range
  // ComputeReachableNotes last saw.
  const int offset = note - RangeLow;
  if (note > RangeHigh || offset < 0 || offset >= static_cast<int>(Reachable.size())) return false;
  return Reachable[static_cast<size_t>(offset)];
}

// Marks the notes that can be reached from RangeLow by steps of open intervals up or down without
// leaving the range; the scale is not considered. With only interval 4 open and a range of 48 to
// 60, these are 48, 52, 56 and 60.
void TJustavo::ComputeReachableNotes() {
  RangeNoteCount = RangeHigh - RangeLow + 1;
  // Stale marks of an earlier range never answer for this one.
  Reachable.assign(static_cast<size_t>(std::max(RangeNoteCount, 0)), false);
  if (RangeNoteCount < 2) return;
  std::vector<int> open;
  for (int i = 1; i <= 24; ++i)
    if (IntervalWeights[i] > 0) open.push_back(i);
  // With no open interval no note can be reached, not even the first.
  if (open.empty() || RangeNoteCount < open.front() + 1) return;
  // With a semitone open, single steps reach every note, so no search is needed.
  if (open.front() == 1) {
    Reachable.assign(static_cast<size_t>(RangeNoteCount), true);
    return;
  }
  int counted = 0;
  std::function<void(int)> visit = [&](int a) {
    if (Reachable[static_cast<size_t>(a)]) return;
    Reachable[static_cast<size_t>(a)] = true;
    if (++counted >= RangeNoteCount) return;
    for (int s : open) {
      if (s > RangeNoteCount) break;
      if (a + s < RangeNoteCount) visit(a + s);
      if (counted >= RangeNoteCount) return;
      // Offset 0 can be left out, as the search starts there and has already marked it.
      if (a - s > 0) visit(a - s);
      if (counted >= RangeNoteCount) return;
    }
  };
  visit(0);
}

void TJustavo::ComputeTonicPitchClass() {
  if (KeyIndex <= 20) TonicPitchClass = KeyIndexPitchClass(KeyIndex);
}

void TJustavo::AdaptReferenceToTonic(uint8_t fallbackClass) {
  if (!AdaptReference) return;
  ReferenceNote = static_cast<uint8_t>(60 + (KeyIndex <= 20 ? KeyIndexPitchClass(KeyIndex) : fallbackClass));
}

void TJustavo::PlayReferenceAndNote() {
  if (!MidiOut || !MidiOut->IsOpen) return;
  // A new pair replaces the last one; freeing it ends its notes first.
  pairMelody_ = std::make_unique<TMelodie>();
  TMelodie& m = *pairMelody_;
  m.PlayBlock().MidiHandle = MidiOutHandle.load();
  m.NoteCount = 2;
  m.Notes[1] = ReferenceNote;
  m.Notes[2] = CurrentNote;
  for (int k = 1; k <= 2; ++k) {
    m.Programs[k] = Note->Program;
    m.Durations[k] = Note->DurationMs;
    m.Velocities[k] = Note->Velocity;
  }
  m.Play();
}

void TJustavo::PlayScaleMelody(TNote& note, uint8_t tonic, WindowHandle notifyWindow, const TScaleSteps& mode) {
  if (!ModeIsSet(mode)) return;
  // Moves the tonic by octaves into 60 to 78, so that the scale sounds in the middle register: 0
  // becomes 60 and 80 becomes 68.
  int t = tonic;
  while (t < 60) t += 12;
  while (t > 78) t -= 12;
  const TScaleNoteList list = BuildScaleNotes(t % 12, mode);
  int p = 1;
  while (p <= list.Count && list.Notes[p] != t) ++p;
  scaleMelody_ = std::make_unique<TMelodie>();
  TMelodie& m = *scaleMelody_;
  m.PlayBlock().MidiHandle = MidiOutHandle.load();
  m.PlayBlock().NotifyWindow = notifyWindow;
  int count = 0;
  // The bound includes mode.Count itself, so the scale closes on the upper tonic: a seven-note
  // mode plays eight notes.
  for (int k = 0; k <= mode.Count && p + k <= list.Count && count < TMelodie::kMaxNotes; ++k) {
    ++count;
    m.Notes[count] = list.Notes[p + k];
    m.Programs[count] = ScaleInstrument;
    m.Velocities[count] = note.Velocity;
    m.Durations[count] = note.DurationMs / 2;
  }
  m.NoteCount = static_cast<uint8_t>(count);
  m.Play();
  // Points into the melody owned by scaleMelody_, so it is valid only until the next scale
  // replaces that melody.
  ScaleRunning = &m.PlayBlock().Running;
}

void TJustavo::PlayScale(uint8_t tonic, const TScaleSteps& mode, WindowHandle notifyWindow) {
  PlayScaleMelody(*Note, tonic, notifyWindow, mode);
}

void TJustavo::PlayScaleWithInstrument(uint8_t tonic, const TScaleSteps& mode, uint8_t program,
                                       WindowHandle notifyWindow) {
  // The instrument stays set for later PlayScale calls too.
  ScaleInstrument = program;
  PlayScale(tonic, mode, notifyWindow);
}

// Files the answer under the interval asked and, when wrong, also under the interval heard
// instead: from 60, answering 65 for 64 adds to Confusion[4][5]. Answers before the first question
// are ignored.
void TJustavo::CheckAnswer(uint8_t answeredNote) {
  if (QuestionCount == 0) return;
  // A generator may have set a wider interval itself: it counts reduced.
  const int asked = ReduceIntervalWithinTwoOctaves(CurrentInterval);
  AnsweredNote = answeredNote;
  ++AnswerCount;
  ++Answered[asked];
  if (answeredNote == CurrentNote) {
    AnswerRight = true;
    ++RightCount;
  } else {
    const int x = ReduceIntervalWithinTwoOctaves(std::abs(answeredNote - LastNote));
    AnswerRight = false;
    ++WrongCount;
    ++Wrong[asked];
    ++AnsweredAs[x];
    ++Confusion[asked][x];
    UpdateConfusionPercent(static_cast<uint8_t>(asked));
  }
  // Recomputed after right answers too, since they also raise the divisor.
  ErrorPercent[asked] = static_cast<uint8_t>(PercentOf(Wrong[asked], Answered[asked]));
  // A mark out of 20, rounded down: 7 right out of 9 gives 140 / 9, so 15.
  Score = static_cast<uint8_t>(RightCount * 20 / AnswerCount);
  if (Adaptator && ++AdaptCounter >= 20) AdaptIntervalWeights();
}

// The whole row is recomputed, because one more wrong answer changes the divisor of every share in
// it.
void TJustavo::UpdateConfusionPercent(uint8_t interval) {
  if (interval > 24 || Wrong[interval] == 0) return;
  for (int j = 0; j <= 24; ++j)
    if (Confusion[interval][j] > 0)
      ConfusionPercent[interval][j] = static_cast<uint16_t>(PercentOf(Confusion[interval][j], Wrong[interval]));
}

void TJustavo::AdaptIntervalWeights() {
  AdaptCounter = 0;
  for (int i = 1; i <= 24; ++i) {
    if (Adaptator) {
      // A weak interval takes its error percentage as weight, so 25% wrong gives 25 against the
      // usual 10; at 10% or less the weight is left alone.
      if (SelectedIntervals[i] && ErrorPercent[i] > 10) IntervalWeights[i] = ErrorPercent[i];
    } else {
      IntervalWeights[i] = SelectedIntervals[i] ? 10 : 0;
    }
  }
}

void TJustavo::ResetStatistics() {
  SessionDate = SessionTime = 0;
  // With QuestionCount at 0, the next question stamps a new session date and time, and NextNote
  // looks for a start note again.
  QuestionCount = AnswerCount = WrongCount = RightCount = 0;
  Score = 0;
  Asked.fill(0);
  Answered.fill(0);
  Wrong.fill(0);
  AnsweredAs.fill(0);
  ErrorPercent.fill(0);
  for (auto& row : Confusion) row.fill(0);
  for (auto& row : ConfusionPercent) row.fill(0);
}

void TJustavo::AskCurrentNoteAgain() {
  if (QuestionCount == 0) {
    SessionDate = Today();
    SessionTime = TimeOfDay();
  }
  ++QuestionCount;
  ++Asked[ReduceIntervalWithinTwoOctaves(CurrentInterval)];
}

// Relies on the ascending table: the last match is the nearest scale note at or below. A note
// under the whole table comes back unchanged.
int TJustavo::SnapDown(int note) const {
  int best = -1;
  for (int p = 1; p <= ScaleNoteCount; ++p)
    if (ScaleNotes[p] <= note) best = ScaleNotes[p];
  return best < 0 ? note : best;
}

int TJustavo::SnapUp(int note) const {
  for (int p = 1; p <= ScaleNoteCount; ++p)
    if (ScaleNotes[p] >= note) return ScaleNotes[p];
  return note;
}

// Only moves smaller than DiatonicTolerance are snapped, in the direction of the move; a move of 0
// snaps down. A tolerance of 0 turns snapping off.
int TJustavo::SnapToScale(int note, int move) const {
  if (std::abs(move) >= DiatonicTolerance) return note;
  return move > 0 ? SnapUp(note) : SnapDown(note);
}

void TJustavo::SetTempoOverride(uint16_t tempo) {
  // Saves only on the first override, so that a second one does not replace the original tempo
  // with the first override's.
  if (!TempoOverridden) SavedTempo = Note->Tempo;
  Note->SetTempo(tempo);
  TempoOverridden = true;
}

void TJustavo::RestoreTempo() {
  if (SavedTempo == 0) return;
  Note->SetTempo(SavedTempo);
  TempoOverridden = false;
}

// ---------------------------------------------------------------- TCustomJustavo

void TCustomJustavo::SetRange(uint16_t range, uint8_t) {
  // The low byte is the bottom note and the high byte the top: 0x4830 gives 48 to 72.
  RangeLow = static_cast<uint8_t>(range & 0xFF);
  RangeHigh = static_cast<uint8_t>(range >> 8);
}

void TCustomJustavo::SetInstrument(uint8_t program, uint8_t channel) { SendProgramChange(channel, program); }

// Counts scale positions from the tonic at or above 60, so degree 0 is that tonic, and degree 2 in
// C major is 64. Falls back to 60 when the tonic is not in the table or the degree runs off it.
uint8_t TCustomJustavo::DegreeNote(int degree) {
  ComputeTonicPitchClass();
  for (int p = 1; p <= ScaleNoteCount; ++p)
    if (ScaleNotes[p] == 60 + TonicPitchClass) {
      const int q = p + degree;
      return q >= 1 && q <= ScaleNoteCount ? ScaleNotes[q] : 60;
    }
  return 60;
}

}  // namespace vocaris
