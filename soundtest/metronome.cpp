/*
 * Beats time with a flashing indicator and an audible click. A loop thread works out when each
 * beat is due, hands the click to a detached thread and sends MsgMetroBeat to the indicator, which
 * swaps its colours and repaints. The output handle and the sound choice are atomics that the loop
 * reads afresh on each beat, so they can change while it runs.
 */
#include "soundtest/metronome.h"

#include <QPainter>

#include "platform/audio_out.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {

// ---------------------------------------------------------------- indicator

TMetroGraph::TMetroGraph(QWidget* owner) : QWidget(owner) {
  setFixedSize(100, 50);
  Handle = RegisterWindow(this);
}

MsgResult TMetroGraph::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg != MsgMetroBeat) return 0;
  limeLeft_ = !limeLeft_;
  ++beats_;
  update();
  return 1;
}

void TMetroGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // At 100 by 50 pixels, each half is 48 by 48, starting at x = 1 and x = 51.
  const int half = (width() + 1) / 2;
  const QSize size(half - 2, height() - 2);
  auto paintHalf = [&](int x, bool lime) {
    const QRect r(QPoint(x, 1), size);
    p.fillRect(r, lime ? QColor(0, 255, 0) : QColor(255, 0, 0));
    p.setPen(QPen(lime ? QColor(128, 0, 128) : QColor(0, 0, 255), 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
  };
  paintHalf(1, limeLeft_);
  paintHalf(half + 1, !limeLeft_);
}

// ---------------------------------------------------------------- metronome

TMetroNin::TMetroNin(WindowHandle indicator) : indicator_(indicator) {}

TMetroNin::~TMetroNin() { Stop(); }

uint32_t TMetroNin::NoteOnMessage() const {
  return BuildShortMsgOnChannel(kClickNote, 127, 2, QLatin1Char('0'));
}

uint32_t TMetroNin::NoteOffMessage() const {
  return BuildShortMsgOnChannel(kClickNote, 64, 3, QLatin1Char('0'));
}

bool TMetroNin::PrepareAslSound() {
  // Dropped first, so that AslPrepared answers false when there is no audio output.
  sound_.reset();
  if (!AudioOutAvailable()) return false;
  auto sound = std::make_shared<TPseudoMidiSound>(0, 100, 100);
  sound->SetClickVolume(100);
  sound->SetNoteVolume(100);
  sound_ = std::move(sound);
  return true;
}

bool TMetroNin::AslPrepared() const { return sound_ != nullptr; }

// Only ends the notes of the software sound; which sound the beats use is set by SetAsl.
void TMetroNin::UseMidiSound() {
  if (sound_) sound_->StopAllNotes();
}

void TMetroNin::Start() {
  if (running_) return;
  running_ = true;
  // Stop leaves abort_ and the old cancel flag set, so each start needs fresh ones.
  abort_ = false;
  cancel_ = MakeSendCancel();
  loop_ = std::thread([this] { MetronomeLoop(); });
}

void TMetroNin::MetronomeLoop() {
  RaiseTimingThreadPriority();
  int64_t next = ClockMicros();
  while (running_) {
    // The click on a thread of its own, with its own hold on what it uses.
    const HMidiOut midi = midi_;
    const uint32_t on = NoteOnMessage(), off = NoteOffMessage();
    // This copy keeps the sound alive if the click outlasts the metronome.
    std::shared_ptr<TPseudoMidiSound> sound = asl_ ? sound_ : nullptr;
    const bool asl = asl_;
    std::thread([midi, on, off, asl, sound] {
      MidiOutShortMsg(midi, off);
      if (!asl) {
        MidiOutShortMsg(midi, on);
      } else if (sound) {
        sound->NoteOff(kAslNote);
        sound->NoteOn(kAslNote);
        sound->PlayClick();
      }
    }).detach();
    SendWindowMessage(indicator_, MsgMetroBeat, 0, 0, cancel_);
    // Added to the previous due time, not to the current time, so a late beat does not delay later
    // ones: they fall 667, 1334 and 2001 ms after the start.
    next += int64_t(kPeriodMs) * 1000;
    if (!SleepUntilMicros(next, abort_)) break;
  }
}

void TMetroNin::Stop() {
  if (!running_.exchange(false)) return;
  // The flags are set before the wake-up, or a woken sleep could find abort_ still false and the
  // join would wait longer.
  abort_ = true;
  if (cancel_) *cancel_ = true;
  WakeSleepers();
  if (loop_.joinable()) loop_.join();
  MidiOutShortMsg(midi_, NoteOffMessage());
  if (sound_) sound_->NoteOff(kAslNote);
}

}  // namespace vocaris
