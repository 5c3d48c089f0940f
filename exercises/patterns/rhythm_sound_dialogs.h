#pragma once
// The rhythm exercise's three sounds (metronome, player, trainer): their
// General MIDI instruments and the device volume (`TForm_Midi_SetUpRyt`), and
// their pitches chosen on a keyboard of white keys (`TForm_Batuca_Pitch`).
// Both let the pupil hear the choice on the rhythm window's MIDI output and
// report the result to the rhythm window (MsgRhythmNotify 30 instruments,
// 33 pitches, 41 automatic saving).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/messages.h"

namespace vocaris {

class TMidiOut;

struct TRhythmSounds {
  uint8_t MetronomeInstrument = 115, PlayerInstrument = 0, TrainerInstrument = 0;
  uint8_t MetronomePitch = 76, PlayerPitch = 60, TrainerPitch = 64;
  uint8_t MetronomeVelocity = 100, StrongBeatVelocity = 110, WeakBeatVelocity = 80;
};

// Note conversions of the keyboard: pitch class (255 for note 0) and octave
// steps up to C8; white key 1..52 (A0..C8) to note and back (a black key
// gives the white key below it).
struct TNoteOctave {
  uint8_t PitchClass = 255;
  int StepsToC8 = 0;
};
TNoteOctave SplitNoteOctave(int note);
int WhiteKeyToNote(int key);
int NoteToWhiteKey(int note);
// The octave number shown with a note (C4 = 60 is octave 3, no octave 0).
int ShownOctave(int note);
// The note's name cut to 9 characters, two blanks, its octave.
QString NoteNameAndOctave(int note);

class TForm_Midi_SetUpRyt : public QWidget, public TMessageReceiver {
public:
  // Shows itself; without `midi` it opens and owns an output of its own.
  static TForm_Midi_SetUpRyt* CreateWithSounds(QWidget* owner, const TRhythmSounds& sounds, TMidiOut* midi,
                                               WindowHandle window);
  ~TForm_Midi_SetUpRyt() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  void ChooseProgram(int program);
  void SoundClick();
  void HearTick();
  void ApplyClick();

  TRhythmSounds Sounds;
  int CurrentProgram = 0;
  int PreviousNote = -1, NextNoteIndex = 0;
  TMidiOut* Midi = nullptr;

  QCheckBox *CheckBox1, *CheckBoxAutoSave;
  QLabel *Label_Group, *Label_Instrument, *Label_Clicquez, *Label_Volume, *Label_NotVol;
  QRadioButton *RadioButtonMet, *RadioButtonPla, *RadioButtonTra;
  QLineEdit* Edit_Instrument;
  QMenu* PopupMenuInstrument;
  QSlider* TrackBar_Volume;
  QPushButton *BitBtn_Ok, *BitBtn1;
  QTimer HearTimer;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  explicit TForm_Midi_SetUpRyt(QWidget* owner, WindowHandle window);
  void Activated();
  void Send(uint32_t message);
  void ProgramChange();
  void StopHearing();
  WindowHandle handle_ = 0, window_ = 0;
  std::unique_ptr<TMidiOut> own_;
  bool wasActive_ = false;
};

// The keyboard of 52 white keys (A0 to C8), 9 pixels apart. The interval
// window has a keyboard of the same name; both go into one program.
namespace rhythm_sound {
class TClavierH : public QWidget {
public:
  explicit TClavierH(QWidget* parent);
  // Fills: 0 white, else a colour; keys outside 1..52 are left alone.
  void FillKey(int key, const QColor& colour);
  static int KeyAt(int x) { return (x - 1) / 9; }
  std::array<QColor, 53> KeyColour;
  std::function<void(int)> OnHover, OnPress;
  std::function<void()> OnLeave;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;
};
}  // namespace rhythm_sound

class TForm_Batuca_Pitch : public QWidget, public TMessageReceiver {
public:
  static TForm_Batuca_Pitch* CreateWithSounds(const TRhythmSounds& sounds, TMidiOut* midi, WindowHandle window);
  ~TForm_Batuca_Pitch() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }
  void Relabel();
  void ShowChosenNotes();
  void HoverKey(int key);
  void LeaveKeyboard();
  void PressKey(int key);
  void ApplyClick();
  int MarkedSound() const;  // 0 metronome, 1 player, 2 trainer

  TRhythmSounds Sounds;
  std::array<int, 3> Keys{};  // white key of each sound's pitch
  int HoveredKey = 0;
  char AuditionChannel = '2';
  uint32_t PendingNoteOff = 0;
  TMidiOut* Midi = nullptr;

  rhythm_sound::TClavierH* Keyboard;
  QLabel *Panel1, *Panel2, *Label1;
  std::array<QLabel*, 3> LabelPanels{}, ValuePanels{};
  QRadioButton *RadioButtonMet, *RadioButtonPla, *RadioButtonTra;
  QCheckBox* CheckBoxAutosave;
  QPushButton *BitBtnAppliquer, *BitBtnAnnuler;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TForm_Batuca_Pitch(TMidiOut* midi, WindowHandle window);
  void Send(uint32_t message);
  void ProgramChanges();
  void RadioClick();
  QColor MarkColour(int sound) const;
  WindowHandle handle_ = 0, window_ = 0;
  std::unique_ptr<TMidiOut> own_;
  int marked_ = 0;
  bool wasActive_ = false;
};

}  // namespace vocaris
