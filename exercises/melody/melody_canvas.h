#pragma once
// The lower part of the melody window: the staves on which the melody
// exercise shows its questions and the pupil writes the answer with the
// mouse, one strip of note LEDs per voice (which notes a replay plays, which
// are right or wrong), a tuning fork, statistics panels, per-voice
// instruments and volumes. TMeloCadre owns the staff system and the melody
// generator; the time-driven side (LEDs following a replay, the reading
// activities with count-in, metronome, masking and played or sung answers)
// lives in melody_playback.cpp on the same object.
//
// Messages the canvas handles come from its staff controls (hover, select),
// its LED strips, the generator's players and the MIDI inputs. The staff
// controls send their clicks (MsgStaffClick1/2) and the canvas key
// (MsgCanvasKey) to the top-level window: the melody window passes them on
// to the canvas with SendWindowMessage(canvas->Handle, ...).

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "exercises/melody/melody_canvas_rules.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_playback.h"
#include "exercises/melody/staff_system.h"
#include "platform/messages.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;

namespace vocaris {

class TLedButton;
class TMeloCadre;
class TMidiInput;
class TWaveToMidiControl;
class TPseudoMidiSound;

// One strip of LEDs over the note columns of the first staff row.
class TToolBar2 : public QWidget, public TMessageReceiver {
public:
  TToolBar2(int voice, TMeloCadre* canvas);
  ~TToolBar2() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  void SetLedCount();
  void ArrangeLeds();
  void Relayout();
  void SyncLedsWithColumns();
  void RestoreAllLeds();
  void UnmuteAllLeds();
  void ShowAllLedsBlue();
  void RefreshMuted();
  TLedButton* Led(int note) const;

  TMeloCadre* Canvas;
  int Voice;
  int BuiltFor = 0;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void AddLed(int note);
  void PlaceLed(int note);
  std::array<std::unique_ptr<TLedButton>, kCanvasMaxNotes + 1> leds_;
};

// The tuning fork: a click sounds the reference note.
class TDiapason : public QWidget {
public:
  explicit TDiapason(TMeloCadre* canvas);
  void SetHover(bool hover);
  bool Hover = false;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  TMeloCadre* canvas_;
};

// What the canvas asks of the melody window; empty functions do nothing.
struct TMelodyWindowHooks {
  std::function<bool()> SolutionMode;         // menu item Solution1 checked
  std::function<void()> NextButtonClick;      // the next gesture
  std::function<void()> StartByVoice;         // the start gesture
  std::function<void()> ArmAnswerButton;      // at every stop of a reading run
  std::function<int()> CommandState;          // read by the microphone ticks
  std::function<void(int)> SetCommandState;
  std::function<void()> TuningForkDialog;     // right click on the fork (SPDiapason)
  std::function<void()> ClefsChanged;         // the clef dialog of a staff has closed
  std::function<bool()> WindowVisible;
};

class TMeloCadre : public QWidget, public TMessageReceiver {
public:
  struct TColours {
    QColor Canvas = QColor(0xEC, 0xEF, 0xF7);
    QColor Line = Qt::black;
    QColor Dot = Qt::blue;
  };
  // One voice: one row, or the linked pair (rows 2, linked).
  static TMeloCadre* CreateSingle(QWidget* window, int rows, int notes, bool linked, int ledgerAbove,
                                  int ledgerBelow, const TColours& colours, int topClef, int lowClef,
                                  int colourScheme = 4);
  // Two to four voices, one row each; clefs top, lowest, third, second.
  static TMeloCadre* CreateVoices(QWidget* window, int rows, int notes, int ledgerAbove, int ledgerBelow,
                                  const TColours& colours, const std::array<int, 4>& clefs, int colourScheme = 4);
  // The reading activities: a model row and an answer row in one clef.
  static TMeloCadre* CreateReading(QWidget* window, int notes, int ledgerAbove, int ledgerBelow,
                                   const TColours& colours, int clef, int answerMode, int colourScheme = 4);
  ~TMeloCadre() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle = 0;
  TMelodyWindowHooks Hooks;

  // ---- Operations of the window.
  void Relayout();
  void PlaceTuningFork();
  void LayoutStaves();
  void DrawNoteNumbers();
  void SetPageColour(const QColor& colour);
  // A page colour of the pupil's choice: the staves' background, the LED
  // rows and the highlight of the dots follow.
  void SetChosenPageColour(const QColor& page, const QColor& highlight);
  // Lines and notes in a colour of the pupil's choice.
  void SetGraphicsColour(const QColor& colour);
  void SetColourScheme(int scheme);
  void RebuildStaves(int rows, int notes, bool linked);
  void SetNoteCount(int n);
  void ShowScaleLabel(bool shown);
  void ResetAnswerState();
  void ShowAllLedsBlue();
  void MarkAnswer(const TCantabo::TNoteFlags& right);
  void MarkVoiceAnswer(const TCantabo::TNoteFlags& right, int voice);
  void ShowInstrumentNames();
  void SetVoiceOverlap(int n);
  void ResetHover();
  int StaffAreaCentreY() const;
  void ShowStatusText(const QString& text);
  void ClearStatusText();
  void SetScaleFactor(double f);
  // The scroll bar under the staves when they are wider than the canvas
  // (none otherwise); ScrollToTrackBar shifts the columns to its position.
  void CreateScrollTrackBar();
  void ScrollToTrackBar();
  QSlider* ScrollBar() const { return scroll_; }
  void SetStatCaptions(const QString& total, const QString& wrongNotes, const QString& wrongIntervals,
                       const QString& score);
  void Relabel();
  // A click on the tuning fork (0 left, 1 right).
  void ForkClicked(int button);

  // ---- Reading activities and replays (melody_playback.cpp).
  void SetTempo(int tempo);
  void StartPlay();
  void StopPlay();
  void OpenMidiInputs(bool onlyWhenNone = false);
  void CloseMidiInputs();
  void UnmaskModel();
  void SetTransposition(int n);
  void SetCountInColours(const QColor& background, const QColor& figures);
  // The software synthesiser in place of the MIDI output (only when an audio
  // output exists); volumes 0..127.
  void SetSoftSynth(bool on, int clickVolume, int noteVolume);
  void SetSynthTimbre(int timbre);
  void SetSynthVolumes(int noteVolume, int clickVolume);
  // The timer thread's tick (the work itself runs on the interface thread).
  void TimerTick();
  int WriteAnswerNote(int note, int position);
  void ClearAnswerStaff();
  void LockAllColumns();
  void MarkRightAnswers();
  int SnapSungNote(int note) const;

  // ---- State (the window reads and writes several of these directly).
  TStaffs* Staffs() const { return staffs_.get(); }
  TCantabo* MonoEngine() const { return mono_.get(); }
  TPolyCantabo* PolyEngine() const { return poly_.get(); }
  TMelodyGenerator* Engine() const;
  TToolBar2* Strip(int i) const { return i >= 1 && i <= StripCount ? strips_[i] : nullptr; }
  TDiapason* Fork() const { return fork_; }
  QLineEdit* InstrumentField(int i) const { return fields_[i]; }
  QSlider* VolumeBar(int i) const { return volumes_[i]; }
  QFrame* StatPanel(int i) const { return panels_[i]; }
  TPreRolRect* CountIn() const { return countIn_.get(); }
  // The LED of a column (its voice's strip, strip 1 when linked).
  TLedButton* LedOf(int row, int note) const;

  QColor PageColour, LineColour, DotColour, SolutionColour, HoverNumberColour = Qt::red, TextColour = Qt::black;
  TAudibleFlags Audible{};
  uint8_t HoverIndex = 0, HoverRow = 0;
  bool ScaleLabelShown = false;
  QString ScaleLine1, ScaleLine2;
  uint8_t VoiceOverlap = 0;
  double ScaleFactor = 1.05;
  uint8_t StripCount = 1, RowCount = 1, NoteCount = 8;
  uint8_t LedgerAbove = 3, LedgerBelow = 3;
  bool Linked = false;
  std::array<uint8_t, 5> Clefs{0, 2, 8, 5, 3};
  uint8_t FirstAudible = 1, LastAudible = 8;
  std::array<uint8_t, 5> FirstAudiblePerVoice{}, LastAudiblePerVoice{};
  uint8_t ColourScheme = 4;
  TCanvasMetrics Metrics;
  TStaffUnit Unit;
  QString StatusText;
  QRect StatusRect;

  // Playback and reading state.
  uint8_t NotesSounded = 0;
  bool FollowPlayback = false;
  uint8_t PlayedFrom = 0;
  bool OutputOpen = true;
  bool ReadingMode = false;
  bool EchoPlayedNotes = false;
  uint8_t AnswerMode = 1;
  uint8_t MaskCount = 0;
  int TickPeriod = 250;
  bool Playing = false;
  bool MidiNoteSeen = false;
  uint8_t ClickNote = 50, ClickVelocity = 80;
  uint8_t LastSungNote = 0;
  int8_t Transposition = 0;
  TWaveToMidiControl* PitchDetector = nullptr;
  uint8_t SynthTimbre = 1, SynthNoteVolume = 90, SynthClickVolume = 90;
  std::unique_ptr<TPseudoMidiSound> SoftSynth;
  bool SoftSynthOn = false;
  std::vector<std::unique_ptr<TMidiInput>> MidiInputs;

  // The reading run (one at a time in the program).
  std::atomic<int> TickIndex{-4};
  std::atomic<bool> HalfTick{false};
  int MaskIndex = 0;
  TTickMessages TickMessages;
  uint32_t PendingNoteOff = 0;
  uint8_t LastNote = 0;
  std::atomic<bool> WaitingForStart{false}, FirstNoteSeen{false}, NextGesture{false}, CloseSecondNote{false},
      TickWorkRunning{false};
  // Set by a left click on the fork: the LEDs stop following the replay
  // until the window's next command (NextQuestion clears it).
  static std::atomic<bool> PlayerFeedbackMuted;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TMeloCadre(QWidget* window, int rows, int notes, bool linked, int ledgerAbove, int ledgerBelow,
             const TColours& colours, int strips, const std::array<int, 4>& clefs, bool reading, int scheme);
  void BuildStaves();
  void BuildStrips();
  void BuildRowFields(bool reading);
  void PlaceRowFields();
  void BuildBands();
  void DrawStatLabels(QPainter& p);
  void DrawTopBand(QPainter& p);
  QRect TopBandRect() const;
  void TakeNoteAway(TNoteGraph* g);
  void OnHover(int row, int note);
  void OnClick1(int row, int note);
  void OnClick2();
  // Up and down arrows move the hovered free note a step; other keys write
  // or free the hovered column.
  void OnCanvasKey(int key = 0);
  void OnSelect(int row, int note);
  void OnLedClick(uint32_t msg, int note, int voice);
  void OnSolution(int note, int voice);
  void OnClefClick(int row);
  void ApplyAudible();
  void ShowInstrumentMenu(int voice);
  void SetVoiceVolume(int voice, int value);
  void ToggleRowLabel();
  TNoteGraph* Column(int row, int note) const;
  TNoteGraph* LinkedColumn(int row, int note) const;
  void SetPlaced(TNoteGraph* g, bool placed);
  int FirstColumnLeft() const;
  // Playback (melody_playback.cpp).
  void OnPlayerNote(WParam w);
  void OnPlayerEnd(WParam w, LParam l);
  void OnMidiInput(uint32_t message);
  void OnPitchChanged(int note);
  void Gesture(int note, int limit, bool sung);
  void GestureTimeout();
  void TickWork();
  void EndWork();
  void AudioTick();
  void FinishRun();
  void CompareAt(int column);
  void MaskNextNote();
  void TickProcedure(int i);
  void SendMidi(uint32_t message);
  void Silence();
  void ReadyTimeout();
  void KillTimer();
  bool HandlePlaybackMessage(uint32_t msg);

  std::unique_ptr<TStaffs> staffs_;
  std::unique_ptr<TCantabo> mono_;
  std::unique_ptr<TPolyCantabo> poly_;
  std::array<TToolBar2*, kCanvasMaxVoices + 1> strips_{};
  std::array<QLineEdit*, kCanvasMaxVoices + 1> fields_{};
  std::array<QSlider*, kCanvasMaxVoices + 1> volumes_{};
  std::array<QFrame*, 5> panels_{};
  std::array<QString, 5> panelCaptions_;
  QPointer<TDiapason> fork_;
  QSlider* scroll_ = nullptr;
  int naturalRight_ = 0;
  QImage topBand_, bottomBand_;
  std::unique_ptr<TPreRolRect> countIn_;
  int rowLabelWidth_ = 0;
  bool readingLayout_ = false;
  uint32_t timerId_ = 0, readyTimerId_ = 0, gestureTimerId_ = 0;
  TSendCancel cancel_ = MakeSendCancel();
  friend class TToolBar2;
  friend class TDiapason;
};

}  // namespace vocaris
