/*
 * Plays melodies, chords, notes and intervals on background threads from blocks of ready-made
 * short messages. Play fills the block first and then starts a thread, which walks the slots with
 * PlaySlots, sends the notes to the block's MIDI handle and reports progress to its notify window.
 * TNote and TIntervalle only prepare a TMelodie or a TMultivox and let it play. The chord block is
 * shared between TMultivox objects, whereas each TMelodie has its own. To end a player at once,
 * its flags are raised, sleepers are woken and the thread is joined, in that order.
 */
#include "sound/music_objects.h"

#include <functional>
#include <mutex>

#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/slot_player.h"

namespace vocaris {

// ---------------------------------------------------------------- threads

TPlayerThreads::~TPlayerThreads() { JoinAll(); }

void TPlayerThreads::Start(std::function<void()> body) {
  ReapFinished();
  // The flag is shared by the thread and its entry, so the thread can still raise it after the
  // list has moved the entry. ReapFinished joins only threads with the flag up, which keeps Start
  // from waiting for a player that still sounds.
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        *done = true;
                      }),
                      done});
}

void TPlayerThreads::ReapFinished() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void TPlayerThreads::JoinAll() {
  for (Entry& e : threads_)
    if (e.thread.joinable()) e.thread.join();
  threads_.clear();
}

bool TPlayerThreads::AnyRunning() const {
  for (const Entry& e : threads_)
    if (!e.done->load()) return true;
  return false;
}

namespace {

void MelodyPlayerThread(const std::shared_ptr<TMelodyPlayBlock>& b) {
  b->Gate.Wait();  // a prepared player waits here until it is started
  if (b->Abandoned) return;
  RaiseTimingThreadPriority();
  MidiOutShortMsg(b->MidiHandle, 0x81);
  b->Busy = true;
  WParam counter = 0;
  TSlotSequence q;
  q.count = std::min<int>(b->SlotCount, TMelodyPlayBlock::kSlots);
  q.durationMs = [&](int slot) { return b->Durations[slot]; };
  q.go = [&] { return b->Running && !b->Abandoned; };
  q.announce = [&](int slot) {
    // Slots without duration do not advance the counter: durations of 500, 0 and 500 ms announced
    // in turn carry 1, 1 and 2.
    if (b->Durations[slot] != 0) ++counter;
    SendWindowMessage(b->NotifyWindow, MsgPlayerNote, counter, static_cast<LParam>(b->NoteOnMsgs[slot]), b->Cancel);
  };
  q.soundOn = [&](int slot) { MidiOutShortMsg(b->MidiHandle, b->NoteOnMsgs[slot]); };
  q.soundOff = [&](int slot) { MidiOutShortMsg(b->MidiHandle, b->NoteOffMsgs[slot]); };
  q.gate = &b->Gate;
  q.abandoned = &b->Abandoned;
  PlaySlots(q);
  // Cleared before the end message, so a window that handles MsgPlayerEnd already finds the player
  // idle. An abandoned player sends no end message, as its owner is waiting to join it.
  b->Busy = false;
  if (!b->Abandoned) SendWindowMessage(b->NotifyWindow, MsgPlayerEnd, counter, 0, b->Cancel);
}

// The abandoned flag and the cancel token come from the TMultivox and not from the block, because
// several objects can share that block and each must be able to end its own threads.
void ChordPlayerThread(const std::shared_ptr<TChordPlayBlock>& b, const std::shared_ptr<std::atomic<bool>>& abandoned,
                       const TSendCancel& cancel) {
  RaiseTimingThreadPriority();
  MidiOutShortMsg(b->MidiHandle, 0x81);
  WParam counter = 0;
  auto notes = [&](int i) { return std::min<int>(b->NoteCounts[i], TChordPlayBlock::kNotes); };
  TSlotSequence q;
  q.count = std::min<int>(b->ChordCount, TChordPlayBlock::kChords);
  q.durationMs = [&](int i) { return b->Durations[i]; };
  q.go = [&] { return b->Running && !*abandoned; };
  q.announce = [&](int i) {
    if (b->Durations[i] != 0) ++counter;
    SendWindowMessage(b->NotifyWindow, MsgPlayerNote, counter, 0, cancel);
  };
  q.soundOn = [&](int i) {
    for (int j = 1; j <= notes(i); ++j) MidiOutShortMsg(b->MidiHandle, b->NoteOnMsgs[i][j]);
  };
  q.soundOff = [&](int i) {
    for (int j = 1; j <= notes(i); ++j) MidiOutShortMsg(b->MidiHandle, b->NoteOffMsgs[i][j]);
  };
  q.abandoned = abandoned.get();
  PlaySlots(q);
  if (!*abandoned) SendWindowMessage(b->NotifyWindow, MsgPlayerEnd, counter, 0, cancel);
}

std::mutex g_chordMutex;
std::shared_ptr<TChordPlayBlock> g_chordBlock;

}  // namespace

// ---------------------------------------------------------------- melody

TMelodie::TMelodie() : block_(std::make_shared<TMelodyPlayBlock>()) { block_->MidiHandle = MidiOutHandle.load(); }

TMelodie::~TMelodie() {
  AbandonPlayBlock(*block_);
  WakeSleepers();
  threads_.JoinAll();
}

void TMelodie::Fill(QChar channel) {
  // A player of the previous fill may still be reading the block (a note
  // started while the last one sounds): end it first, so that it sends the
  // note-off of the note it started rather than one of the new fill. It is
  // woken from its sleep and its pending message withdrawn, so this does not
  // wait on the interface thread.
  if (threads_.AnyRunning()) {
    const bool running = block_->Running;  // what the caller asked of the new fill
    AbandonPlayBlock(*block_);
    WakeSleepers();
    threads_.JoinAll();
    // The block is used again, and a new player that found Abandoned still set would return right
    // after the gate.
    block_->Abandoned = false;
    block_->Busy = false;
    block_->Cancel = MakeSendCancel();
    block_->Running = running;
  }
  TMelodyPlayBlock& b = *block_;
  b.SlotCount = static_cast<uint8_t>(FillSlots(channel, b.NoteOnMsgs, b.NoteOffMsgs, b.Durations));
}

void TMelodie::BuildPlayBlock() { Fill(QLatin1Char('0')); }

void TMelodie::BuildPlayBlockOnChannel(uint8_t channel) {
  Fill(QString::number(channel & 0x0F, 16).toUpper().at(0));
}

void TMelodie::Launch(bool waitForStart) {
  if (waitForStart) {
    // The gate is closed before the thread exists; otherwise the player could run through it
    // before Start is called.
    block_->Gate.Close();
  } else {
    block_->Paused = false;
    block_->Gate.Open();
  }
  auto block = block_;
  threads_.Start([block] { MelodyPlayerThread(block); });
}

void TMelodie::Play() {
  // Running is set before the fill, because Fill carries its value over when it has to end an
  // earlier player, and the new thread plays only while it is true.
  block_->Running = true;
  BuildPlayBlock();
  Launch(false);
}

void TMelodie::PrepareOnChannel(uint8_t channel) {
  block_->Running = true;
  BuildPlayBlockOnChannel(channel);
  Launch(true);
}

void TMelodie::Start() { block_->Gate.Open(); }

void TMelodie::Stop() {
  block_->Running = false;
  if (block_->Busy && block_->Paused) {
    block_->Busy = false;
    block_->Gate.Open();  // a paused player may end rather than wait for ever
  }
}

void TMelodie::Pause() {
  block_->Gate.Close();
  block_->Paused = true;
  MidiOutReset(block_->MidiHandle);  // no note hangs while the player waits
}

void TMelodie::Resume() {
  block_->Paused = false;
  block_->Gate.Open();
}

// ---------------------------------------------------------------- chords

void AllocateChordPlayBlock() {
  std::lock_guard<std::mutex> lock(g_chordMutex);
  if (!g_chordBlock) g_chordBlock = std::make_shared<TChordPlayBlock>();
}

void ReleaseChordPlayBlock() {
  std::lock_guard<std::mutex> lock(g_chordMutex);
  // Objects and threads that still hold the block keep it alive; the next allocation makes a fresh
  // one.
  g_chordBlock.reset();
}

std::shared_ptr<TChordPlayBlock> ChordPlayBlock() {
  std::lock_guard<std::mutex> lock(g_chordMutex);
  return g_chordBlock;
}

TMultivox::TMultivox() {
  AllocateChordPlayBlock();  // programs without a main window get one on first use
  block_ = ChordPlayBlock();
  block_->MidiHandle = MidiOutHandle.load();
  block_->ChordCount = 4;
  block_->Running = true;
  for (int i = 1; i <= 4; ++i) {
    TChord& chord = Chords[i];
    chord.NoteCount = 4;
    for (int j = 0; j < 4; ++j) {
      // Chord 1 becomes 60, 63, 66, 69 and chord 4 becomes 63, 66, 69, 72: stacked minor thirds,
      // each chord a semitone above the last.
      chord.Notes[j] = static_cast<uint8_t>(59 + i + 3 * j);
      chord.Velocities[j] = 100;
      chord.Programs[j] = 0;
    }
    ChordDurations[i] = 500;
  }
}

TMultivox::~TMultivox() {
  block_->Running = false;
  *abandoned_ = true;
  *cancel_ = true;
  // The flags must be up by now, or a woken player would see no reason to end and the join would
  // last as long as the music.
  WakeSleepers();
  threads_.JoinAll();
}

void TMultivox::BuildPlayBlock() {
  TChordPlayBlock& b = *block_;
  b.MidiHandle = MidiOutHandle.load();
  const int chords = std::min<int>(b.ChordCount, TChordPlayBlock::kChords);
  for (int i = 1; i <= chords; ++i) {
    // The clamped count is also what the block stores. Notes move from index 0 in the chord to
    // index 1 in the block.
    const int notes = std::min<int>(Chords[i].NoteCount, TChordPlayBlock::kNotes);
    for (int j = 1; j <= notes; ++j) {
      b.NoteOnMsgs[i][j] = BuildShortMsg(Chords[i].Notes[j - 1], Chords[i].Velocities[j - 1], 2);
      b.NoteOffMsgs[i][j] = BuildShortMsg(Chords[i].Notes[j - 1], 0, 3);
    }
    b.NoteCounts[i] = static_cast<uint8_t>(notes);
    b.Durations[i] = ChordDurations[i];
  }
}

void TMultivox::Play() {
  block_->Running = true;
  BuildPlayBlock();
  auto block = block_;
  auto abandoned = abandoned_;
  auto cancel = cancel_;
  threads_.Start([block, abandoned, cancel] { ChordPlayerThread(block, abandoned, cancel); });
}

void TMultivox::Stop() { block_->Running = false; }

// ---------------------------------------------------------------- note

uint32_t NoteDurationMs(float value, int tempo) {
  // The beat is cut to whole milliseconds first: tempo 70 gives 857, so a value of 24 lasts 857 ms
  // and one of 12 lasts 1714. The caller must keep a tempo of 0 away, as TNote::SetTempo does.
  return static_cast<uint32_t>(Round(24.0 / value * (60000 / tempo)));
}

TNote::TNote() : Melody(std::make_unique<TMelodie>()) {
  SetPitch(60);
  // Value precedes SetTempo, which computes DurationMs from it.
  Value = 24.0f;
  SetTempo(60);
  Velocity = 90;
  Program = 0;
}

void TNote::SetPitch(uint8_t note) {
  if (note == Pitch) return;
  if (note <= 20) note = 21;
  if (note > 108) note = 108;
  static constexpr uint32_t kNames[12] = {1330, 1331, 1333, 1334, 1336, 1337,
                                          1338, 1340, 1342, 1343, 1345, 1346};
  Pitch = note;
  Name = GetMessageText(kNames[note % 12]).left(9);
  PitchClass = TonicIndexFromName({Name, PitchClass}).Index;
}

void TNote::SetTempo(uint16_t tempo) {
  if (tempo == Tempo || tempo == 0) return;
  Tempo = tempo;
  DurationMs = NoteDurationMs(Value, tempo);
}

void TNote::SetInstrument(uint8_t program) {
  Program = program;
  MidiOutShortMsg(Melody->PlayBlock().MidiHandle, (uint32_t(program) << 8) | 0xC2);
}

void TNote::SetMidiHandle(HMidiOut handle) { Melody->PlayBlock().MidiHandle = handle; }

void TNote::CopyToMelody() { Melody->SetSingleNote(Pitch, Velocity, Program, DurationMs); }

void TNote::Play() {
  // Copied at each Play, so changes of pitch, velocity, program or duration since the last one are
  // picked up.
  CopyToMelody();
  Melody->Play();
}

// ---------------------------------------------------------------- interval

TIntervalle::TIntervalle() {
  // The bounds come first, since SetBaseNote clamps to them.
  LowNote = 21;
  HighNote = 108;
  SetBaseNote(60);
  SetVelocity(100);
  SetSize(8);
  SetDirection(1);
  SetArticulation(0);
  SetTempo(60);
  SetFirstInstrument(0);
  SetSecondInstrument(0);
  SetMelodic(true);
  Melody = std::make_unique<TMelodie>();
  Chords = std::make_unique<TMultivox>();
}

TIntervalle::~TIntervalle() {
  Melody->Stop();
  Chords->Stop();
}

uint8_t TIntervalle::SecondNote() const { return static_cast<uint8_t>(BaseNote + Direction * Size); }

void TIntervalle::SetSize(uint8_t semitones) {
  if (OutOfRange(static_cast<uint8_t>(BaseNote + Direction * semitones))) Direction = static_cast<int8_t>(-Direction);
  Size = semitones;
}

void TIntervalle::SetDirection(uint8_t direction) {
  // The cast makes 255 a downward direction of -1.
  Direction = static_cast<int8_t>(direction);
  if (OutOfRange(SecondNote())) Direction = static_cast<int8_t>(-Direction);
}

void TIntervalle::SetBaseNote(uint8_t note) {
  note = std::clamp(note, LowNote, HighNote);
  if (note == BaseNote) return;
  BaseNote = note;
  // Turns the interval round when its second note leaves the range: base 22 with size 8 downwards
  // gives 14, below 21, so it goes up to 30. Base 21 with size 30 downwards gives -9, which wraps
  // to 247 and is caught by the next test.
  if (SecondNote() < LowNote) Direction = static_cast<int8_t>(-Direction);
  if (SecondNote() > HighNote) Direction = static_cast<int8_t>(-Direction);
}

void TIntervalle::SetTempo(uint16_t tempo) {
  if (tempo == Tempo || tempo == 0) return;
  Tempo = tempo;
  // Half a beat in milliseconds, 500 at tempo 60. Gap is a share of it and has to be computed
  // again.
  NoteDuration = 30000 / tempo;
  SetArticulation(Articulation);
}

void TIntervalle::SetArticulation(uint8_t articulation) {
  Articulation = articulation;
  // Articulation counts tenths of the note: 2 at 500 ms gives a gap of 100 and leaves 400 of
  // sound. It must not exceed 10, or the sounding part would fall below zero.
  Gap = articulation * NoteDuration / 10;
}

void TIntervalle::PrepareMelodic() {
  TMelodie& m = *Melody;
  m.NoteCount = 3;
  m.Notes[1] = BaseNote;
  m.Velocities[1] = Velocity;
  m.Programs[1] = FirstProgram;
  m.Durations[1] = NoteDuration - Gap;
  m.Notes[2] = 126;  // a silent note makes the gap
  m.Velocities[2] = 0;
  m.Programs[2] = 0;
  m.Durations[2] = Gap;
  m.Notes[3] = SecondNote();
  m.Velocities[3] = Velocity;
  m.Programs[3] = SecondProgram;
  m.Durations[3] = NoteDuration - Gap;
  m.PlayBlock().MidiHandle = MidiOutHandle.load();
}

void TIntervalle::PrepareHarmonic() {
  // Replaces the constructor's 4 before BuildPlayBlock reads it, so only the first chord is filled
  // and played.
  Chords->PlayBlock().ChordCount = 1;
  TChord& chord = Chords->Chords[1];
  chord.NoteCount = 2;
  chord.Notes[0] = BaseNote;
  chord.Notes[1] = SecondNote();
  chord.Velocities[0] = chord.Velocities[1] = Velocity;
  SendProgramChange(0, FirstProgram);
  SendProgramChange(1, SecondProgram);
  Chords->ChordDurations[1] = NoteDuration;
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

void TIntervalle::PlayNote(uint8_t note) {
  SetBaseNote(note);
  SetSize(0);
  PrepareMelodic();
  // PrepareMelodic has just set 3, so this must follow it; only the first slot is then played. The
  // new base note and size 0 remain in the object afterwards.
  Melody->NoteCount = 1;
  Melody->Play();
}

void TIntervalle::PlayTransposed(int8_t delta) {
  const int second = BaseNote + delta + Direction * Size;
  if (second < 21 || second > 108) {
    Beep();
    return;
  }
  const uint8_t saved = BaseNote;
  // Assigned directly, because SetBaseNote could clamp the note or reverse the direction. The old
  // value can return right after Play, as the thread reads the filled block and not this object.
  BaseNote = static_cast<uint8_t>(BaseNote + delta);
  Play();
  BaseNote = saved;
}

void TIntervalle::SetMidiHandle(HMidiOut handle) { Melody->PlayBlock().MidiHandle = handle; }

}  // namespace vocaris
