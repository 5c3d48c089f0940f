/*
 * Plays timed notes as MIDI messages and beats a metronome click, both from timer callbacks. Play
 * turns the events into slots of ready-made messages, starts the first note and arms a few
 * one-shot timers at event ends; a firing ends one note, starts the next and arms a timer further
 * ahead. The current slot carries the position between firings, and a shared cancel flag makes
 * callbacks of an earlier run give up. The metronome has one periodic timer whose tick can start a
 * waiting player, so Play may run on the timer thread.
 */
#include "exercises/rhythm/rhythm_player.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <algorithm>

#include "platform/window_messages.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {

namespace {

// Fills the side of a slot that has nothing to sound. Send does not filter it, so it goes to
// MidiOutShortMsg like other messages.
constexpr uint32_t kPlayerNoOp = 9;

uint32_t PlayerProgramChange(uint8_t program, uint8_t channel) {
  return static_cast<uint32_t>(program & 0x7F) << 8 | 0xC0 | (channel & 0x0F);
}
// Status goes in the low byte, then note, then velocity: note 60 at velocity 120 on channel index
// 0 gives 0x783C90. The masks keep too large a value out of the neighbouring bytes.
uint32_t PlayerNoteOn(uint8_t note, uint8_t velocity, uint8_t channel) {
  return static_cast<uint32_t>(velocity & 0x7F) << 16 | static_cast<uint32_t>(note & 0x7F) << 8 | 0x90 |
         (channel & 0x0F);
}
uint32_t PlayerNoteOff(uint8_t note, uint8_t channel) {
  return 0x40u << 16 | static_cast<uint32_t>(note & 0x7F) << 8 | 0x80 | (channel & 0x0F);
}

}  // namespace

TTimerMaker SystemTimerMaker() {
  return [](uint32_t ms, bool periodic, std::function<void()> callback) {
    return TimeSetEvent(ms, periodic, std::move(callback));
  };
}

// ---------------------------------------------------------------------------

TRythmie::TRythmie() : Events(1) { playing_ = true; }

TRythmie::~TRythmie() {
  playing_ = false;
  KillTimers();
}

// With a single instrument, slot 1 holds the program change in its Off side and event e lands in
// slot e + 1.
void TRythmie::BuildMessages() {
  slots_.assign(1, TSlot{});
  // Events past Capacity get no slot, so a slot index has to be checked against slots_.size() and
  // not just the event count.
  const int n = std::min(EventCount(), Capacity);
  int e = 0;
  while (e < n) {
    // A run of events of one instrument, behind its program change.
    const uint8_t instrument = Events[e].Instrument;
    slots_.push_back({kPlayerNoOp, PlayerProgramChange(instrument, 0), 0});
    for (; e < n && Events[e].Instrument == instrument; ++e) {
      const TPlayerEvent& ev = Events[e];
      // A tie drops the note-off of the event before and the note-on of the tied one, so one note
      // sounds through both durations.
      const bool nextTied = e + 1 < n && Events[e + 1].Tied;
      slots_.push_back({ev.Tied ? kPlayerNoOp : PlayerNoteOn(ev.Note, ev.Velocity, 0),
                        nextTied ? kPlayerNoOp : PlayerNoteOff(ev.Note, 0), ev.Duration});
    }
  }
  slots_[0].On = static_cast<uint32_t>(slots_.size() - 1);  // the number of slots
}

void TRythmie::Arm(int event, int64_t delay, const TSendCancel& cancel) {
  if (event < 1 || event > EventCount()) return;
  // The callback keeps its own handle on the cancel flag, so it still sees its own run cancelled
  // after cancel_ has been replaced. An overdue delay becomes 0.
  const TimerId id = MakeTimer(static_cast<uint32_t>(std::max<int64_t>(delay, 0)), false,
                               [this, cancel] { TimerProc(cancel); });
  std::lock_guard<std::mutex> lock(timersMutex_);
  if (static_cast<int>(timers_.size()) < event) timers_.resize(static_cast<std::size_t>(event), 0);
  timers_[static_cast<std::size_t>(event - 1)] = id;
}

void TRythmie::KillTimers() {
  std::vector<TimerId> ids;
  {
    // The ids are taken out under the lock but killed outside it, so a callback busy in Arm can
    // still get the mutex.
    std::lock_guard<std::mutex> lock(timersMutex_);
    ids.swap(timers_);
  }
  cancel_->store(true);
  for (const TimerId id : ids)
    if (id != 0) TimeKillEvent(id);
  // Timers armed from here on need an unset flag; the old one stays set for callbacks that still
  // hold it.
  cancel_ = MakeSendCancel();
}

void TRythmie::Play() {
  KillTimers();
  resumeOffset_ = 0;
  paused_ = false;
  BuildMessages();
  if (EventCount() == 0) return;
  playing_ = true;
  current_ = 2;
  start_ = TimeGetTime();
  // Timers mark the ends of events: five events of 500 ms fire at 500, 1000 and so on up to 2500.
  // The state above is set first because a callback reads it.
  for (int e = 1; e <= std::min(EventCount(), TimersAhead); ++e) Arm(e, Events[e - 1].EndTime, cancel_);
  Send(slots_[1].Off);
  Send(slots_[2].On);
  // Started by the metronome's tick, the player is on the timer thread: the
  // first note is then posted, so that stopping the metronome never waits on it.
  const QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() != app->thread()) {
    PostWindowMessage(Notify, MsgPlayerNote, 1, slots_[2].On);
  } else {
    SendWindowMessage(Notify, MsgPlayerNote, 1, slots_[2].On);
  }
}

// On entry current_ is the slot whose note ends now, and the new event's number equals that
// slot's.
void TRythmie::TimerProc(const TSendCancel& cancel) {
  if (!playing_ || cancel->load()) return;
  const int c = current_;
  const int n = EventCount();
  if (c > 1 && c < static_cast<int>(slots_.size())) Send(slots_[c].Off);
  if (c <= n && c + 1 < static_cast<int>(slots_.size())) {
    PostWindowMessage(Notify, MsgPlayerNote, c, slots_[c + 1].On);
    Send(slots_[c + 1].On);
  }
  if (c + 4 <= n) {
    // Counting from start_ keeps lateness from adding up: if event 6 ends at 3000 ms and is armed
    // at 510 instead of 500, it gets 2490 ms.
    const int64_t elapsed = static_cast<int64_t>(TimeGetTime()) - start_;
    Arm(c + 4, Events[c + 3].EndTime - elapsed - resumeOffset_, cancel);
  }
  if (c == n + 1) {
    playing_ = false;
    // Sent with the run's cancel flag, so KillTimers can withdraw it while it is pending.
    SendWindowMessage(Notify, MsgPlayerEnd, c - 1, 0, cancel);
  }
  current_ = c + 1;
}

void TRythmie::Stop() {
  playing_ = false;
  KillTimers();
  SendWindowMessage(Notify, MsgPlayerEnd, std::max(0, current_ - 1), 0);
  resumeOffset_ = 0;
  paused_ = false;
}

void TRythmie::Pause() {
  // With one instrument and ten events there are 12 slots, so a pause takes effect up to event 8
  // and is ignored during the last two. playing_ stays set while paused.
  if (current_ < static_cast<int>(slots_.size()) - 2) {
    KillTimers();
    paused_ = true;
    // The sounding note stops with the pause.
    if (current_ >= 2 && current_ < static_cast<int>(slots_.size())) Send(slots_[current_].Off);
  }
}

void TRythmie::Resume(int back) {
  const int n = EventCount();
  if (current_ > static_cast<int>(slots_.size()) - 1) {
    Stop();
    return;
  }
  // Back to the start of an earlier event, and on from there.
  const int event = std::clamp(current_ - 1 - back, 1, n);
  // The end of the preceding event is this event's start. With 500 ms events, going back to event
  // 3 gives an offset of 1000, which is taken off later delays too.
  resumeOffset_ = event >= 2 ? Events[event - 2].EndTime : 0;
  KillTimers();
  paused_ = false;
  playing_ = true;
  start_ = TimeGetTime();
  for (int e = event; e <= std::min(n, event + TimersAhead - 1); ++e)
    Arm(e, Events[e - 1].EndTime - resumeOffset_, cancel_);
  current_ = event + 1;
  Send(slots_[event + 1].On);
  SendWindowMessage(Notify, MsgPlayerNote, event, slots_[event + 1].On);
}

// ---------------------------------------------------------------------------

TRhythmMetronome::~TRhythmMetronome() {
  on_ = false;
  cancel_->store(true);
  if (timer_ != 0) TimeKillEvent(timer_);
}

void TRhythmMetronome::SetSoftClick(std::shared_ptr<TPseudoMidiSound> sound) {
  std::lock_guard lock(softMutex_);
  softClick_ = std::move(sound);
}

bool TRhythmMetronome::SoftClick() const {
  std::lock_guard lock(softMutex_);
  return softClick_ != nullptr;
}

void TRhythmMetronome::Click() const {
  if (muted_) return;
  std::shared_ptr<TPseudoMidiSound> soft;
  {
    // The local copy keeps the sound alive if SetSoftClick replaces it meanwhile, and the lock is
    // not held during the click.
    std::lock_guard lock(softMutex_);
    soft = softClick_;
  }
  if (soft) {
    soft->PlayClick();
    return;
  }
  // Ends the previous click before the same pitch is struck again.
  MidiOutShortMsg(Output, PlayerNoteOff(Pitch, 2));
  MidiOutShortMsg(Output, PlayerNoteOn(Pitch, Velocity, 2));
}

bool TRhythmMetronome::Start(int msPerBeat) {
  // A running metronome keeps its old period; a new msPerBeat needs Stop first.
  if (on_) return true;
  if (timer_ != 0) {
    cancel_->store(true);
    TimeKillEvent(timer_);
    timer_ = 0;
  }
  cancel_ = MakeSendCancel();
  MidiOutShortMsg(Output, PlayerProgramChange(Instrument, 2));
  lastTick_ = TimeGetTime();
  timer_ = MakeTimer(static_cast<uint32_t>(std::max(msPerBeat, 1)), true,
                     [this, cancel = cancel_] { TimerProc(cancel); });
  if (timer_ == 0) {
    // No ticks would ever come: stay off and say so once.
    if (!failureReported_) {
      failureReported_ = true;
      if (ReportFailure) {
        ReportFailure();
      } else {
        qWarning("The metronome's timer could not be made; the metronome stays off.");
      }
    }
    return false;
  }
  muted_ = false;
  // Set once the timer exists; until then TimerProc returns at once. The click below is beat one,
  // and the first tick follows a period later.
  on_ = true;
  Click();
  return true;
}

void TRhythmMetronome::TimerProc(const TSendCancel& cancel) {
  if (!on_ || cancel->load()) return;
  lastTick_ = TimeGetTime();
  ++ticks_;
  if (Canvas != 0) SendWindowMessage(Canvas, WM_TICTAC, 0, 0, cancel);
  Click();
  // The exchange takes the request and clears it in one step, so one request starts the player
  // once.
  if (TRythmie* player = pendingPlayer_.exchange(nullptr)) player->Play();
}

void TRhythmMetronome::Stop() {
  // Both flags are set before the kill, so a callback that begins now does nothing and a pending
  // canvas message is withdrawn.
  on_ = false;
  cancel_->store(true);
  if (timer_ != 0) {
    TimeKillEvent(timer_);
    timer_ = 0;
  }
  MidiOutShortMsg(Output, PlayerNoteOff(Pitch, 2));
}

}  // namespace vocaris
