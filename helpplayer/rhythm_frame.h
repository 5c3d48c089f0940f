#pragma once
// The rhythm example frame of the player window: it writes a rhythm example
// as note-value signs in bars on one or more lines (the notation layer's
// signs, bars, beams, ties and tuplet brackets, answered through their
// canvas protocol), draws them through an off-screen buffer, plays them on
// its own MIDI output with a player thread (TRythmie) and a metronome timer,
// and colours each sign while it sounds.
//
// The player posts MsgPlayerNote (WParam the event, LParam the play's
// generation: notices of an earlier play are dropped) and sends MsgPlayerEnd
// at the end; the frame passes the end on to its window.

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "helpplayer/example_library.h"
#include "helpplayer/mid_output.h"
#include "platform/messages.h"
#include "platform/mm_timer.h"
#include "sound/music_objects.h"

namespace vocaris {
class TBarG;
class TBeam;
class TFraction;
class TSignG;
}  // namespace vocaris

namespace vocaris::midvoc {

// What SetupRhythmExample hands the frame.
struct TRhythmSetup {
  QByteArray Record;
  int ItemCount = 0;
  uint8_t Numerator = 4, Denominator = 4;
  uint8_t TimeSignatureKind = 0;
  uint16_t SignSize = 9;
  bool Fitted = false, Beams = false, DoubleDots = false;
  float Beat = 384;
  uint16_t Tempo = 0;
  bool NoMetronome = false;
  uint8_t ShownFraction = 0;
};

// One event per sign.
struct TRhythmEvent {
  uint8_t Velocity = 0;  // 0 rest
  bool Tied = false;     // continues the previous note without striking
  uint32_t StartMs = 0;
  uint32_t EndMs = 0;
};

// The frame's rhythm player: a thread that plays the events on a handle.
class TRythmie {
public:
  ~TRythmie();
  // Event 1 is announced by the caller; the thread posts the others to
  // `window` and sends the end (WParam the last event) when it is done.
  void Play(std::vector<TRhythmEvent> events, HMidiOut handle, WindowHandle window, LParam generation);
  // Ends the thread at once (its notices withdrawn) and silences the output;
  // true when it was playing.
  bool Stop();
  void Pause();
  void Resume();
  bool Playing() const;
  int CurrentEvent() const { return state_ ? state_->Current.load() : 0; }

  struct TState {
    std::vector<TRhythmEvent> Events;
    HMidiOut Handle = 0;
    WindowHandle Window = 0;
    LParam Generation = 0;
    std::atomic<bool> Abandoned{false};
    std::atomic<bool> Finished{false};
    std::atomic<int> Current{0};
    TPauseGate Gate;
    TSendCancel Cancel = MakeSendCancel();
  };

private:
  std::shared_ptr<TState> state_;
  TPlayerThreads threads_;
};

class TBatucaCadre2 : public QWidget, public TMessageReceiver {
public:
  TBatucaCadre2(QWidget* parent, int top, int left, int height, int width, WindowHandle window, uint8_t device);
  ~TBatucaCadre2() override;

  WindowHandle Handle() const { return handle_; }

  // ---- Settings (TBatucaCadre part).
  uint16_t SignSize = 15;
  bool Beaming = false;
  bool RestsInBeams = false;
  uint8_t StemsMode = 0;  // 0 stems up (a rhythm line), 1 down
  bool Fitted = false;
  bool DoubleDots = false;
  uint8_t Numerator = 4, Denominator = 4, Kind = 1;
  int LeftMargin = 15, BarGap = 15;
  int LineHeight = 150;
  float ShortestValue = 10000.0f;
  QByteArray Record;
  int ItemCount = 0;

  // ---- Playback (TBatucaCadre2 part).
  float BeatValue = 384;
  uint16_t Tempo = 60;
  double MsPerTick = 0;
  int MsPerBeat = 0;
  bool Playing = false;
  bool MetronomeRunning = false;
  std::atomic<bool> MetronomeMute{false};

  void Clear();
  void PrepareReuse() { ItemCount = 0; }
  void ApplyColours();
  void SetTempo(int tempo);
  void SetBeatValue(float ticks);
  void SetBeaming(bool on);
  void SetNumerator(uint8_t n);
  void SetDenominator(uint8_t d);
  void SetTimeSignatureKind(uint8_t kind);
  void ShowFraction(uint8_t n, uint8_t d);
  void Store(const QByteArray& record, int count);
  void BuildSigns();

  // Plays every sign; false when there is none.
  bool Play(bool withMetronome);
  void StopPlayer();
  void StopMetronome();
  void Pause();
  void Resume();

  // ---- What tests and the window read.
  int SignCount() const { return static_cast<int>(signs_.size()); }
  TSignG* Sign(int number) const;  // 1-based; null outside
  int LineCount() const { return static_cast<int>(lineTops_.size()); }
  int LineOfSign(int number) const;
  int BarCount() const { return static_cast<int>(bars_.size()); }
  const std::vector<TRhythmEvent>& Events() const { return events_; }
  const QImage& Surface() const { return surface_; }
  int HighlightedSign() const { return highlighted_; }
  TFraction* Fraction() const { return fraction_; }
  TMidiOut& Output() { return *out_; }

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void FreeSigns();
  void BuildOnce(const std::vector<int>& lineStartBars);
  void NewLine();
  void NewBar(uint8_t kind);
  int NextX();
  void AddSign(float value, bool rest);
  void Placed();
  void MakeBeams(bool tupletsOnly);
  void Relayout();
  void Redraw();
  void ShowSign(int number, int image);
  void FollowSign(int number);
  void StartMetronome();
  void KillMetronome();
  int Baseline() const { return lineTops_.back() + 2 * SignSize; }

  WindowHandle handle_ = 0;
  WindowHandle window_ = 0;
  int baseWidth_ = 0;
  std::unique_ptr<TMidiOut> out_;
  TRythmie player_;
  QImage surface_;
  std::vector<TSignG*> signs_;        // in order; signs_[k - 1] is sign k
  std::vector<TBarG*> bars_;          // bars_[k - 1] is bar k
  std::vector<int> barLine_;          // line of each bar
  std::vector<TBeam*> beams_;
  std::vector<int> lineTops_;
  std::vector<int> signLine_;
  std::vector<int> lineStartBars_;
  TFraction* fraction_ = nullptr;
  int nextX_ = 15;
  int counter_ = 1;  // number of the sign being created
  TSignG* pending_ = nullptr;
  std::vector<TRhythmEvent> events_;
  int highlighted_ = 0;
  LParam generation_ = 0;
  TimerId metronome_ = 0;
  HMidiOut metronomeHandle_ = 0;
  bool building_ = false;
};

}  // namespace vocaris::midvoc
