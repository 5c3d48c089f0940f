#pragma once
// Sounding a rhythm: the rhythm player plays a list of events as MIDI short
// messages on a chain of one-shot timers, and the metronome beats time on a
// periodic timer. Every delay is taken from a fixed start, so late firings
// never push the following events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"

namespace vocaris {

class TPseudoMidiSound;

// Makes a timer (a delay or period in ms, periodic or not, a callback run on
// the timer thread); 0 when it cannot be made.
using TTimerMaker = std::function<TimerId(uint32_t, bool, std::function<void()>)>;
TTimerMaker SystemTimerMaker();

struct TPlayerEvent {
  uint8_t Note = 60;
  uint8_t Velocity = 120;  // 0 for a rest
  uint8_t Instrument = 0;  // General MIDI program 0-127
  bool Tied = false;       // continues the previous event's note
  uint32_t Duration = 500; // ms
  uint32_t EndTime = 500;  // ms from the start of the playback
};

class TRythmie {
 public:
  static constexpr int Capacity = 200;
  static constexpr int TimersAhead = 5;

  TRythmie();  // one event: note 60, velocity 120, instrument 0, 500 ms
  ~TRythmie();

  // Events from 1 (place 0 unused is not kept: Events[0] is event 1).
  std::vector<TPlayerEvent> Events;
  // Receives MsgPlayerNote (W the event that starts, L its note-on) and
  // MsgPlayerEnd (W the last event played).
  WindowHandle Notify = 0;
  HMidiOut Output = 0;
  TTimerMaker MakeTimer = SystemTimerMaker();

  void BuildMessages();
  void Play();
  void Stop();
  void Pause();
  // Goes `back` events back from where it paused and plays on.
  void Resume(int back);

  bool Playing() const { return playing_; }
  bool Paused() const { return paused_; }
  int CurrentSlot() const { return current_; }

  struct TSlot {
    uint32_t On = 9;
    uint32_t Off = 9;
    uint32_t Duration = 0;
  };
  // Slots from 1; slot 0 unused.
  const std::vector<TSlot>& Slots() const { return slots_; }

 private:
  int EventCount() const { return static_cast<int>(Events.size()); }
  void Arm(int event, int64_t delay, const TSendCancel& cancel);
  // Withdraws the timers' pending sends first, so that the interface thread
  // never waits on a timer that waits on it.
  void KillTimers();
  void TimerProc(const TSendCancel& cancel);
  void Send(uint32_t message) const { MidiOutShortMsg(Output, message); }

  std::vector<TSlot> slots_{TSlot{}};
  std::mutex timersMutex_;
  std::vector<TimerId> timers_;  // by event - 1
  TSendCancel cancel_ = MakeSendCancel();
  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int> current_{0};
  std::atomic<int64_t> start_{0};
  std::atomic<int64_t> resumeOffset_{0};
};

// The metronome: a click on channel 3 every beat, a tick message to the
// canvas, and the player's start on the tick that follows a request.
class TRhythmMetronome {
 public:
  TRhythmMetronome() = default;
  ~TRhythmMetronome();

  HMidiOut Output = 0;
  uint8_t Instrument = 115;
  uint8_t Pitch = 60;
  uint8_t Velocity = 120;
  // Receives WM_TICTAC W 0 on every tick, sent from the timer thread.
  WindowHandle Canvas = 0;
  TTimerMaker MakeTimer = SystemTimerMaker();
  // Called once, the first time the periodic timer cannot be made.
  std::function<void()> ReportFailure;

  // False (and the metronome stays off) when its timer cannot be made.
  bool Start(int msPerBeat);
  void Stop();
  void SetMuted(bool muted) { muted_ = muted; }
  // Clicks of the software sound instead of the MIDI output (a reading with
  // the software sound on); null gives the MIDI click back.
  void SetSoftClick(std::shared_ptr<TPseudoMidiSound> sound);
  bool SoftClick() const;
  bool On() const { return on_; }
  bool Muted() const { return muted_; }
  // The player to start at the next tick.
  void StartPlayerAtNextTick(TRythmie* player) { pendingPlayer_ = player; }
  bool PlayerWaiting() const { return pendingPlayer_ != nullptr; }
  int64_t LastTickMs() const { return lastTick_; }
  int Ticks() const { return ticks_; }

 private:
  void Click() const;
  void TimerProc(const TSendCancel& cancel);

  std::atomic<bool> on_{false};
  std::atomic<bool> muted_{false};
  std::atomic<TRythmie*> pendingPlayer_{nullptr};
  std::atomic<int64_t> lastTick_{0};
  std::atomic<int> ticks_{0};
  TimerId timer_ = 0;
  TSendCancel cancel_ = MakeSendCancel();
  bool failureReported_ = false;
  mutable std::mutex softMutex_;  // the timer thread clicks while the window may switch
  std::shared_ptr<TPseudoMidiSound> softClick_;
};

}  // namespace vocaris
