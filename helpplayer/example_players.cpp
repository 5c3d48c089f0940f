/*
 * Plays notes, chords, intervals and scale runs on a MIDI output from background threads. Each
 * Play fills a record with ready-made messages and durations and starts a thread that shares
 * ownership of it; the thread reads only that record and reports to a window by messages. Stop
 * just clears a flag, while a destructor abandons each record it started and waits for the
 * threads. Players therefore have to go before the output whose handle they use. A melody without
 * a window may outlive its owner: it moves to the loose list together with a share of its output.
 */
#include "helpplayer/example_players.h"

#include <algorithm>
#include <mutex>

#include "notation/pitch_naming.h"
#include "platform/window_messages.h"
#include "sound/slot_player.h"

namespace vocaris::midvoc {

namespace {

void MidvocMelodyThread(const std::shared_ptr<TMelodyRecord>& r) {
  MidiOutShortMsg(r->Handle, 0x81);
  TSlotSequence q;
  q.when = TSlotSequence::TAnnounce::AtStart;
  q.count = std::min<int>(r->SlotCount, TMelodyRecord::kSlots);
  q.durationMs = [&](int i) { return r->Durations[i]; };
  // Stop clears Running and a destructor sets Abandoned; either one ends the sequence.
  q.go = [&] { return r->Running && !r->Abandoned; };
  // The window receives the slot number and the note-on message, so it can tell which note is
  // starting.
  q.announce = [&](int i) {
    SendWindowMessage(r->NotifyWindow, MsgPlayerNote, static_cast<WParam>(i), static_cast<LParam>(r->OnMessages[i]),
                      r->Cancel);
  };
  q.soundOn = [&](int i) { MidiOutShortMsg(r->Handle, r->OnMessages[i]); };
  q.soundOff = [&](int i) { MidiOutShortMsg(r->Handle, r->OffMessages[i]); };
  q.gate = &r->Gate;
  q.abandoned = &r->Abandoned;
  PlaySlots(q);
  // Set before the end message, so a window that asks Finished() while handling that message gets
  // true. A stopped melody still reports its end; an abandoned one does not, since its owner is
  // waiting in JoinAll.
  r->Finished = true;
  if (!r->Abandoned) SendWindowMessage(r->NotifyWindow, MsgPlayerEnd, 0, 0, r->Cancel);
}

// Chords are not announced one by one and have no gate, so they cannot be suspended. The window
// hears only of the end.
void MidvocChordThread(const std::shared_ptr<TChordRecord>& r) {
  TSlotSequence q;
  q.when = TSlotSequence::TAnnounce::AtStart;
  q.count = std::min<int>(r->ChordCount, TChordRecord::kChords);
  q.durationMs = [&](int i) { return r->Durations[i]; };
  q.go = [&] { return r->Running && !r->Abandoned; };
  q.soundOn = [&](int i) {
    for (uint32_t m : r->OnMessages[i]) MidiOutShortMsg(r->Handle, m);
  };
  q.soundOff = [&](int i) {
    for (uint32_t m : r->OffMessages[i]) MidiOutShortMsg(r->Handle, m);
  };
  q.abandoned = &r->Abandoned;
  PlaySlots(q);
  if (!r->Abandoned) SendWindowMessage(r->NotifyWindow, MsgPlayerEnd, 0, 0, r->Cancel);
}

// All records are marked before the sleepers are woken. A thread woken before its mark was set
// could go back to sleep and hold up the join.
template <class TRecord>
void MidvocAbandon(std::vector<std::shared_ptr<TRecord>>& records) {
  for (auto& r : records) AbandonPlayBlock(*r);
  WakeSleepers();
}

}  // namespace

// ---------------------------------------------------------------- melody

TMelodie::TMelodie() : record_(std::make_shared<TMelodyRecord>()) { record_->Handle = CurrentHandle; }

// Covers each record ever started, not only the current one, because a replayed melody may have
// several threads running. After the join no thread of this melody uses the MIDI handle.
TMelodie::~TMelodie() {
  MidvocAbandon(started_);
  threads_.JoinAll();
}

void TMelodie::BuildSlots(TMelodyRecord& r) const {
  // The library's short messages are the suite's, on channel 0.
  r.SlotCount = static_cast<uint8_t>(FillSlots(QLatin1Char('0'), r.OnMessages, r.OffMessages, r.Durations));
}

void TMelodie::Play() {
  // A melody played again while its thread still runs gets a new record: the
  // running thread keeps reading its own.
  if (played_) {
    auto next = std::make_shared<TMelodyRecord>();
    next->Handle = record_->Handle;
    next->NotifyWindow = record_->NotifyWindow;
    record_ = next;
  }
  played_ = true;
  record_->Running = true;
  // The slots are worked out now, so later changes to the melody's notes or durations do not reach
  // a thread that is already playing.
  BuildSlots(*record_);
  started_.push_back(record_);
  // The thread holds its own share of the record, which stays alive when a later Play puts another
  // one in record_.
  auto record = record_;
  threads_.Start([record] { MidvocMelodyThread(record); });
}

void TMelodie::Stop() {
  // Running is cleared before the gate opens, so a suspended thread finds the stop when it wakes
  // and does not play on. Stop does not wait for the thread.
  record_->Running = false;
  if (record_->Suspended) {
    record_->Suspended = false;
    record_->Gate.Open();  // a suspended player ends rather than wait for ever
  }
}

void TMelodie::Suspend() {
  // Lets Stop know that the gate is shut and has to be opened.
  record_->Suspended = true;
  record_->Gate.Close();
  MidiOutReset(record_->Handle);  // no note hangs while the player waits
}

void TMelodie::Resume() {
  record_->Suspended = false;
  record_->Gate.Open();
}

// A melody that was never played counts as finished. After a replay only the newest record is
// looked at.
bool TMelodie::Finished() const { return !played_ || record_->Finished; }

// ---------------------------------------------------------------- chords

TMultivox::TMultivox() : record_(std::make_shared<TChordRecord>()) {
  Handle = CurrentHandle;
  ChordCount = 4;
  for (int i = 1; i <= 4; ++i) {
    Chords[i].NoteCount = 4;
    for (int j = 1; j <= 4; ++j) {
      // The default chords are stacks of four notes, three semitones apart, each chord one
      // semitone above the last: 60, 63, 66, 69 for the first and 63, 66, 69, 72 for the fourth.
      Chords[i].Notes[j] = static_cast<uint8_t>(59 + i + 3 * (j - 1));
      Chords[i].Velocities[j] = 100;
    }
    ChordDurations[i] = 500;
  }
}

TMultivox::~TMultivox() {
  MidvocAbandon(started_);
  threads_.JoinAll();
}

void TMultivox::Play() {
  // Each Play gets a fresh record, so a chord sequence still running keeps its own data.
  auto r = std::make_shared<TChordRecord>();
  r->Handle = Handle;
  r->NotifyWindow = NotifyWindow;
  r->ChordCount = static_cast<uint8_t>(std::min<int>(ChordCount, TChordRecord::kChords));
  for (int i = 1; i <= r->ChordCount; ++i) {
    const int notes = std::min<int>(Chords[i].NoteCount, TChordRecord::kNotes);
    // Note j of a chord sounds on channel j - 1.
    for (int j = 1; j <= notes; ++j) {
      const uint32_t channel = static_cast<uint32_t>(j - 1);
      // Status in the low byte, then note, then velocity. Note 60 at velocity 100 as the first
      // note gives 0x643C90, and its note-off below is 0x403C80.
      r->OnMessages[i].push_back((0x90u + channel) | (uint32_t(Chords[i].Notes[j]) << 8) |
                                 (uint32_t(Chords[i].Velocities[j]) << 16));
      r->OffMessages[i].push_back((0x80u + channel) | (uint32_t(Chords[i].Notes[j]) << 8) | (0x40u << 16));
    }
    r->Durations[i] = ChordDurations[i];
  }
  // Stop reaches only this newest record; older ones stay in started_ for the destructor to
  // abandon.
  record_ = r;
  started_.push_back(r);
  threads_.Start([r] { MidvocChordThread(r); });
}

void TMultivox::Stop() { record_->Running = false; }

// ---------------------------------------------------------------- note

TNote::TNote() : Melody(std::make_unique<TMelodie>()) {
  SetNote(60);
  Value = 24;
  // Comes after Value, because SetTempo works out Duration from it.
  SetTempo(60);
  Velocity = 90;
  Instrument = 0;
}

// Notes are held within 21 to 108, the range of a piano: 0 becomes 21 and 120 becomes 108.
void TNote::SetNote(uint8_t note) {
  if (note != Note) Note = std::clamp<uint8_t>(note, 21, 108);
}

// A value of 0 is ignored, so the note keeps its former length. Duration follows from value and
// tempo together, which is why both setters compute it.
void TNote::SetValue(float value) {
  if (value == Value || value == 0) return;
  Value = value;
  Duration = NoteDurationMs(Value, std::max<int>(Tempo, 1));
}

void TNote::SetTempo(uint16_t tempo) {
  if (tempo == Tempo || tempo == 0) return;
  Tempo = tempo;
  if (Value != 0) Duration = NoteDurationMs(Value, Tempo);
}

void TNote::PrepareMelody() {
  Melody->SetSingleNote(Note, Velocity, Instrument, Duration);
  Melody->Record().NotifyWindow = NotifyWindow;
}

void TNote::Play() {
  PrepareMelody();
  Melody->Play();
}

// ---------------------------------------------------------------- interval

TIntervalle::TIntervalle() : Melody(std::make_unique<TMelodie>()), Chords(std::make_unique<TMultivox>()) {
  Handle = CurrentHandle;
}

// The pointers may already be empty, as TMusicObject1 frees both players itself before its output
// goes.
TIntervalle::~TIntervalle() {
  if (Melody) Melody->Stop();
  if (Chords) Chords->Stop();
}

// When the second note would leave the range, the interval turns round instead of shrinking. If
// turning at the bottom takes it past the top, the second test turns it back.
void TIntervalle::SetBase(uint8_t note) {
  const uint8_t n = std::clamp(note, LowestNote, HighestNote);
  if (n == BaseNote) return;
  BaseNote = n;
  if (SecondNote() < LowestNote) Direction = static_cast<int8_t>(-Direction);
  if (SecondNote() > HighestNote) Direction = static_cast<int8_t>(-Direction);
}

void TIntervalle::SetSize(uint8_t size) {
  // Tests the new size before it is stored. Base 60, direction -1 and size 7 give 53; if that were
  // outside, the interval would go upwards.
  if (Outside(int(BaseNote) + Direction * int(size & 127))) Direction = static_cast<int8_t>(-Direction);
  Size = size;
}

void TIntervalle::SetDirection(int8_t direction) {
  Direction = direction;
  if (Outside(SecondNote())) Direction = static_cast<int8_t>(-Direction);
}

void TIntervalle::SetTempo(uint16_t tempo) {
  if (tempo == Tempo || tempo == 0) return;
  Tempo = tempo;
  // Milliseconds for half a beat: tempo 60 gives 500. Gap is a share of this length, so it is
  // worked out again.
  NoteDuration = 30000 / Tempo;
  SetGap(GapSetting);
}

void TIntervalle::SetGap(uint8_t gap) {
  GapSetting = gap;
  // The setting counts tenths of the note: 2 with a duration of 500 gives 100. PrepareMelodic
  // takes the gap off each note, so a setting of 10 leaves nothing of it.
  Gap = uint32_t(gap) * NoteDuration / 10;
}

void TIntervalle::PrepareMelodic() {
  TMelodie& m = *Melody;
  // A second note that would leave the keyboard in both directions is held
  // at its edge rather than sent as a meaningless number.
  const auto second = static_cast<uint8_t>(std::clamp(SecondNote(), 0, 127));
  // Three slots: the base, a silent one for the gap, and the second note. With a duration of 500
  // and a gap of 100 they last 400, 100 and 400. Slot 2 is silent because a note-on with velocity
  // 0 acts as a note-off.
  m.NoteCount = 3;
  m.Notes[1] = BaseNote;
  m.Notes[2] = 126;
  m.Notes[3] = second;
  m.Velocities[1] = m.Velocities[3] = Velocity;
  m.Velocities[2] = 0;
  m.Durations[1] = m.Durations[3] = NoteDuration - Gap;
  m.Durations[2] = Gap;
  m.Programs[1] = FirstInstrument;
  m.Programs[2] = FirstInstrument;
  m.Programs[3] = SecondInstrument;
  m.Record().Handle = Handle;
  m.Record().NotifyWindow = NotifyWindow;
}

void TIntervalle::PrepareHarmonic() {
  TMultivox& c = *Chords;
  c.ChordCount = 1;
  c.Chords[1].NoteCount = 2;
  c.Chords[1].Notes[1] = BaseNote;
  c.Chords[1].Notes[2] = static_cast<uint8_t>(std::clamp(SecondNote(), 0, 127));
  c.Chords[1].Velocities[1] = c.Chords[1].Velocities[2] = Velocity;
  c.ChordDurations[1] = NoteDuration;
  c.Handle = Handle;
  c.NotifyWindow = NotifyWindow;
  // Program changes for channels 0 and 1, the channels on which TMultivox::Play puts notes 1 and
  // 2, so each note can have its own instrument.
  MidiOutShortMsg(Handle, (uint32_t(FirstInstrument) << 8) | 0xC0u);
  MidiOutShortMsg(Handle, (uint32_t(SecondInstrument) << 8) | 0xC1u);
}

void TIntervalle::Play() {
  if (Melodic) {
    PrepareMelodic();
    Melody->Play();
  } else {
    PrepareHarmonic();
    Chords->Play();
  }
}

// ---------------------------------------------------------------- runs

std::vector<uint8_t> BuildScaleOverRange(uint8_t pitchClass, const TScaleRecord& scale) {
  const int c = scale.StepCount;
  if (c < 1 || c > 12) return {};
  // Working list with room below (indices may run down to 1 - 127).
  constexpr int kOffset = 130;
  std::array<int, 2 * kOffset + 140> list{};
  auto at = [&](int i) -> int& { return list[static_cast<size_t>(i + kOffset)]; };
  // The lowest note of the pitch class that is not below 21: 24 for pitch class 0, 21 for 9.
  int start = pitchClass % 12;
  while (start < 21) start += 12;
  at(1) = start;
  for (int k = 1; k <= c - 1; ++k) at(1 + k) = start + scale.Steps[static_cast<size_t>(k)];
  int i = c;
  while (at(i) < 108 && i < 127) {
    // Each further note is the one a full scale earlier, plus an octave. For C major at(8) = at(1)
    // + 12 = 36, and the loop ends at 108. The index limits keep both loops inside the array.
    at(i + 1) = at(i + 1 - c) + 12;
    ++i;
  }
  int j = 1;
  while (at(j) > 21 && j > -120) {
    // The same going down: at(0) = 35 - 12 = 23, then 33 - 12 = 21, so the C major list begins 21,
    // 23, 24.
    at(j - 1) = at(j - 1 + c) - 12;
    --j;
  }
  std::vector<uint8_t> out;
  for (int k = j; k <= i && out.size() < 127; ++k) out.push_back(static_cast<uint8_t>(std::clamp(at(k), 0, 127)));
  return out;
}

// Takes StepCount + 1 notes from base: 60 with the major scale gives 60, 62, 64, 65, 67, 69, 71,
// 72. Downwards the same notes are reversed, so the run starts an octave above base and ends on
// it.
std::vector<uint8_t> RunNotes(uint8_t base, const TScaleRecord& scale, bool down) {
  const TPitchClassOctave pc = PitchClassAndOctave(base);
  if (pc.PitchClass > 11) return {};
  const std::vector<uint8_t> list = BuildScaleOverRange(pc.PitchClass, scale);
  const auto it = std::find(list.begin(), list.end(), base);
  if (it == list.end()) return {};
  const size_t k = static_cast<size_t>(it - list.begin());
  const size_t c = scale.StepCount;
  // No octave is left above base in the list, as for 108 in C major; the empty result makes
  // PlayRun return false.
  if (k + c >= list.size()) return {};
  std::vector<uint8_t> run(list.begin() + static_cast<std::ptrdiff_t>(k),
                           list.begin() + static_cast<std::ptrdiff_t>(k + c + 1));
  if (down) std::reverse(run.begin(), run.end());
  return run;
}

// ---------------------------------------------------------------- example objects

TMusicObject1::TMusicObject1(uint8_t device) {
  out_.SelectDevice(device);
  Interval.SetHandle(out_.Handle);
}

TMusicObject1::~TMusicObject1() {
  // The players go before the output they play on.
  Interval.Melody.reset();
  Interval.Chords.reset();
}

void TMusicObject1::Play(uint8_t base, uint8_t size, int8_t direction) {
  PreviousBase = BaseNote;
  BaseNote = base;
  Size = size;
  Direction = direction;
  Interval.SetBase(base);
  Interval.SetSize(size);
  // Comes last, so the requested direction replaces whatever the two setters before it turned
  // round. It is reversed only when the final base and size need it.
  Interval.SetDirection(direction);
  Interval.Play();
}

TNoteOnly::TNoteOnly(uint8_t device) : out_(std::make_unique<TMidiOut>()) {
  out_->SelectDevice(device);
  note_ = std::make_unique<TNote>();
  note_->SetHandle(out_->Handle);
}

// The note goes first: its thread is joined while the output is still open.
TNoteOnly::~TNoteOnly() {
  note_.reset();
  out_.reset();
}

// The output is shared, not owned alone, because a built-in melody can go on using it after this
// object is gone.
TMusicObject2::TMusicObject2(uint8_t device) : out_(std::make_shared<TMidiOut>()) {
  out_->SelectDevice(device);
  note_ = std::make_unique<TNote>();
  note_->SetHandle(out_->Handle);
}

TMusicObject2::~TMusicObject2() {
  lastRun_ = nullptr;
  for (auto& m : melodies_) {
    if (m->Finished()) continue;
    if (m->Record().NotifyWindow == 0) {
      // The move leaves an empty pointer in melodies_, which clear() passes over.
      KeepLoosePlayer(out_, std::move(m));  // the built-in melody plays on
    }
  }
  melodies_.clear();  // runs still playing are stopped and joined here
  note_.reset();
}

void TMusicObject2::PlayBuiltInMelody() {
  static constexpr uint8_t kBuiltInMelody[] = {57, 60, 64, 65, 53, 59, 57};
  auto m = std::make_unique<TMelodie>();
  // The window is left unset, which is how the destructor recognises this melody. lastRun_ is not
  // touched either, so StopRun, SuspendRun and ResumeRun do not act on it.
  m->Record().Handle = out_->Handle;
  m->NoteCount = 7;
  for (int k = 1; k <= 7; ++k) {
    m->Notes[k] = kBuiltInMelody[k - 1];
    m->Programs[k] = 0;
  }
  m->SetAllDurations(400);
  m->SetAllVelocities(80);
  m->Play();
  melodies_.push_back(std::move(m));
}

// Returns false when there is no run to play; no thread starts then, and the window gets no end
// message.
bool TMusicObject2::PlayRun(uint8_t base, const TScaleRecord& scale, WindowHandle window, bool down) {
  const std::vector<uint8_t> run = RunNotes(base, scale, down);
  if (run.empty() || run.size() > TMelodie::kMaxNotes) return false;
  auto m = std::make_unique<TMelodie>();
  m->Record().Handle = out_->Handle;
  m->NoteCount = static_cast<uint8_t>(run.size());
  for (size_t k = 0; k < run.size(); ++k) m->Notes[k + 1] = run[k];
  m->SetAllDurations(note_->Duration / 2);
  m->SetAllVelocities(note_->Velocity);
  m->Record().NotifyWindow = window;
  m->Play();
  // Stays valid after the move below, which hands over the pointer and not the melody itself.
  lastRun_ = m.get();
  melodies_.push_back(std::move(m));
  return true;
}

void TMusicObject2::StopRun() {
  if (lastRun_ != nullptr) lastRun_->Stop();
}

void TMusicObject2::SuspendRun() {
  if (lastRun_ != nullptr) lastRun_->Suspend();
}

void TMusicObject2::ResumeRun() {
  if (lastRun_ != nullptr) lastRun_->Resume();
}

bool TMusicObject2::HasLoosePlayers() const {
  return std::any_of(melodies_.begin(), melodies_.end(),
                     [](const auto& m) { return !m->Finished() && m->Record().NotifyWindow == 0; });
}

// ---------------------------------------------------------------- loose players

namespace {
// Members are destroyed in reverse order, so the melody is joined before its share of the output
// goes.
struct TMidvocLoose {
  std::shared_ptr<TMidiOut> out;
  std::unique_ptr<TMelodie> melody;
};
std::vector<TMidvocLoose>& MidvocLooseList() {
  static std::vector<TMidvocLoose> list;
  return list;
}
}  // namespace

void KeepLoosePlayer(std::shared_ptr<TMidiOut> out, std::unique_ptr<TMelodie> melody) {
  MidvocLooseList().push_back({std::move(out), std::move(melody)});
}

void ReapLoosePlayers() {
  auto& list = MidvocLooseList();
  // The melody goes first (joined), then its output if nobody else holds it.
  for (auto it = list.begin(); it != list.end();) {
    if (it->melody->Finished()) {
      // Freed by hand because erase moves the next entry over this one, and that assignment would
      // replace the output before the melody.
      it->melody.reset();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

void StopLoosePlayers() {
  auto& list = MidvocLooseList();
  // Each melody is cut short and joined here; clear() then lets go of the outputs.
  for (auto& l : list) l.melody.reset();
  list.clear();
}

// Finished melodies are removed first, so only those still playing are counted.
int LoosePlayerCount() {
  ReapLoosePlayers();
  return static_cast<int>(MidvocLooseList().size());
}

}  // namespace vocaris::midvoc
