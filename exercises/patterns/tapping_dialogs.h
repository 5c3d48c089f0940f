#pragma once
// Three small windows of the rhythm exercise, made and shown by the rhythm
// window: the tapping tolerance (how many milliseconds early or late a tap
// still counts), the shortcut helper (a legend of the keys that act in the
// window's current state) and the loudness of the metronome and of the
// strong and weak beats (or the two volumes of the software synthesiser),
// with a preview every half second.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/messages.h"
#include "platform/midi_out.h"

namespace vocaris {

class TContextHelp;
class TMidiOut;
class TPseudoMidiSound;

// ---------------------------------------------------------------- tolerance

class TForm_Tolerance : public QWidget, public TMessageReceiver {
public:
  explicit TForm_Tolerance(int tolerance, QWidget* owner = nullptr);
  ~TForm_Tolerance() override;
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  void ApplyClick();
  void CancelClick();
  // The colour of the bar for a value (20-120 ms).
  static QColor BarColour(int value);

  int Tolerance;
  WindowHandle Canvas = 0, NotifyWindow = 0;
  QSlider* TrackBar;
  QLabel *Label_Explain, *Label_Early, *Label_Late, *Label_ValueEarly, *Label_ValueLate;
  QWidget *Panel321, *Panel322;
  QPushButton *Button_Apply, *Button_Cancel;
  // F1 or the help mode on a control: its popup help; on the dialog: its topic.
  TContextHelp* Help;

protected:
  void changeEvent(QEvent* e) override;
  // A click on the dialog or its heading opens the dialog's topic.
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  void ValueChanged(int value);
  WindowHandle handle_ = 0;
};

// ---------------------------------------------------------------- shortcut helper

class TForm_ShortCut : public QWidget, public TMessageReceiver {
public:
  explicit TForm_ShortCut(WindowHandle window, QWidget* owner = nullptr);
  ~TForm_ShortCut() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  void Refresh();

  WindowHandle Window = 0;
  uint8_t State = 0;  // 0 idle, 1 playing, 2 training armed, 3 training running
  bool Reading = false, AutoSeries = false, GenerateEnabled = false, SeriesLoaded = false;

  // Rows: label per column (action, key, MIDI keyboard).
  struct Row {
    QLabel *Action, *Key, *Midi;
    bool Visible() const { return Action->isVisible(); }
  };
  Row Generate, Play, Trigger, OtherKeys, Training, Helper;
  QLabel *Label_Series, *Head_Key, *Head_Midi;
  QCheckBox* Check_ShowAtStart;

protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  Row MakeRow(int top);
  void ShowRow(Row& row, bool on);
  WindowHandle handle_ = 0;
  bool told_ = false;
};

// The routines the rhythm window calls; nothing when there is no helper.
extern TForm_ShortCut* ShortCutHelper;
void ShortCutHelperLeaveActivity();
void ShortCutHelperEnterReading();
void ShortCutHelperSetAutoSeries(bool flag);
void ShortCutHelperSetGenerateEnabled(bool flag);
void ShortCutHelperSetSeriesLoaded(bool flag);
void ShortCutHelperShowIdle();
void ShortCutHelperShowPlaying();
void ShortCutHelperShowTrainingArmed();
void ShortCutHelperShowTraining();

// ---------------------------------------------------------------- velocity

class TForm_Velocity : public QWidget, public TMessageReceiver {
public:
  // Shows itself. `midi` or `synth` may be null (an own MIDI output is
  // opened when no output is given).
  static TForm_Velocity* CreateWithVelocities(QWidget* owner, TPseudoMidiSound* synth, int weak, int strong,
                                              int metronome, int beatNote, int metronomeNote, int playerInstrument,
                                              int metronomeInstrument, TMidiOut* midi, WindowHandle window);
  ~TForm_Velocity() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  void ApplyClick();
  void CancelClick();
  void PreviewTick();
  void StartPreview(bool on);
  void SetOutputType(int type);

  int MetronomeVelocity = 100, StrongVelocity = 110, WeakVelocity = 80;
  int MetronomeNote = 76, BeatNote = 60;
  int ClickVolume = 100, NoteVolume = 100, ClickVolumeAtOpening = 100, NoteVolumeAtOpening = 100;
  bool PreviewMetronome = false;  // else the beats
  bool NextStrong = true;
  int OutputType = 0;  // 0 MIDI, 1 software
  int PreviousNote = -1, PreviousChannel = 0;

  QSlider *Track_Metronome, *Track_Strong, *Track_Weak;
  QLabel *Label_Metronome, *Label_Strong, *Label_Weak, *Value_Metronome, *Value_Strong, *Value_Weak;
  QCheckBox *Check_Hear, *Check_AutoSave;
  QRadioButton *Radio_Midi, *Radio_Soft;
  QWidget* Group_Output;
  QPushButton *Button_Apply, *Button_Cancel;
  QTimer PreviewTimer;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TForm_Velocity(QWidget* owner, TPseudoMidiSound* synth, TMidiOut* midi, WindowHandle window);
  void Highlight(QLabel* label);
  void Send(uint32_t message);
  void LastNoteOff();
  void TrackChanged(QSlider* which);
  WindowHandle handle_ = 0, window_ = 0;
  TPseudoMidiSound* synth_;
  TMidiOut* midi_;
  std::unique_ptr<TMidiOut> ownMidi_;
  bool applying_ = false;
  bool setting_ = false;
  bool wasActive_ = false;
};

}  // namespace vocaris
