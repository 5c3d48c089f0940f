#pragma once
// The synchronisation test's metronome: a loop thread beats every 667 ms
// (90 per minute); each beat swaps the colours of the flashing indicator and
// sounds a click on a short thread of its own, so a slow output never delays
// the next beat or the flash. The click is a MIDI note (58 on the first channel) or,
// with the software sound, its note 64 and its click sample.

#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/messages.h"
#include "platform/midi_out.h"

namespace vocaris {

class TPseudoMidiSound;

// The flashing indicator: two coloured halves that change sides on every
// MsgMetroBeat.
class TMetroGraph : public QWidget, public TMessageReceiver {
public:
  explicit TMetroGraph(QWidget* owner);
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle = 0;
  bool LimeOnLeft() const { return limeLeft_; }
  int Beats() const { return beats_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  bool limeLeft_ = true;
  int beats_ = 0;
};

class TMetroNin {
public:
  static constexpr uint32_t kPeriodMs = 667;  // 90 beats per minute
  static constexpr uint8_t kClickNote = 58;
  static constexpr uint8_t kAslNote = 64;

  explicit TMetroNin(WindowHandle indicator);
  ~TMetroNin();
  TMetroNin(const TMetroNin&) = delete;
  TMetroNin& operator=(const TMetroNin&) = delete;

  void Start();
  // Stops the loop (within one period at most, at once when it sleeps) and
  // ends the click.
  void Stop();
  bool Running() const { return running_; }

  void SetMidiHandle(HMidiOut handle) { midi_ = handle; }
  // Ticks sound on the software sound instead of MIDI.
  void SetAsl(bool on) { asl_ = on; }
  bool Asl() const { return asl_; }
  // A software sound of its own for note 64, with its clicks; false when
  // there is no audio output.
  bool PrepareAslSound();
  void UseMidiSound();
  bool AslPrepared() const;

  uint32_t NoteOnMessage() const;
  uint32_t NoteOffMessage() const;

private:
  void MetronomeLoop();
  WindowHandle indicator_;
  std::atomic<HMidiOut> midi_{0};
  std::atomic<bool> asl_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> abort_{false};
  std::shared_ptr<TPseudoMidiSound> sound_;
  TSendCancel cancel_;
  std::thread loop_;
};

}  // namespace vocaris
