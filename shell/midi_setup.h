#pragma once
// The small modeless window of an exercise window that plays on MIDI: output
// volume, General MIDI instrument (two-level menu) and a short test phrase.
// The chosen program goes to the owner by messages; the owner's exercise
// engine is reached through TMidiSetupEngine so that the shell does not
// depend on the exercises.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/messages.h"
#include "platform/mm_timer.h"

namespace vocaris {

class TMidiOut;

// What the window reads and writes of the owner's exercise engine.
class TMidiSetupEngine {
public:
  virtual ~TMidiSetupEngine() = default;
  virtual uint8_t LowNote() const = 0;
  virtual uint8_t HighNote() const = 0;
  virtual void SetLowNote(uint8_t note) = 0;
  virtual void SetHighNote(uint8_t note) = 0;
  virtual void SetStartNote(uint8_t note) = 0;
  // The engine's output, whose volume the window sets; may be null.
  virtual TMidiOut* MidiOut() = 0;
};

// The 16 submenus of 8 programs in the current language, each item bound to
// `onClick`. Program = submenu index x 8 + item index.
std::array<QMenu*, 16> BuildInstrumentSubmenus(std::function<void(QAction*)> onClick, QMenu* popup);

class TForm_Midi_SetUp : public QDialog, public TMessageReceiver {
public:
  // F1 shows the popup help of this context (the window's help never opens a
  // page; popup contexts stay below 5350).
  static constexpr int kHelpContext = 2105;

  // Without `midiOut` the window opens and owns one of its own.
  TForm_Midi_SetUp(QWidget* ownerForm, uint16_t program, TMidiOut* midiOut, WindowHandle owner,
                   TMidiSetupEngine* engine);
  ~TForm_Midi_SetUp() override;

  // The owner knows the window by its handle; it takes no messages itself.
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle = 0;

  void BuildInstrumentMenu();
  void InstrumentRange(int program);
  void ChooseInstrument(QAction* item);
  void StartTestPhrase();
  void StopTestPhrase();

  void FormActivate();
  void TrackBar_VolumeChange();
  void Edit_InstrumentClick();
  void CheckBox1Click();
  void Button1Click();
  void FormHelp();
  // The texts and the instrument menu in the current language.
  void Relabel();

  QSlider* TrackBar_Volume;
  QLabel *Label_Volume, *Label_NotVol, *Label_Instrument, *Label_Clicquez;
  QWidget* Panel_NotVol;
  QLineEdit* Edit_Instrument;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  QMenu* PopupMenuInstrument;

  uint16_t Program = 0;
  QString InstrumentName;
  uint8_t InstrumentLow = 0;
  uint8_t InstrumentHigh = 0;
  bool Cancelled = false;
  bool OwnsMidiOut = false;
  TMidiOut* MidiOut = nullptr;
  TMidiSetupEngine* Engine = nullptr;

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SendProgramChange();
  WindowHandle owner_;
  bool closed_ = false;
  bool asking_ = false;
};

// The open window, set by the window that creates it.
extern TForm_Midi_SetUp* MidiSetupDialog;
extern uint8_t TestNote;
extern uint8_t NextTestNote;
// One tick of the test phrase: the sounding note off, the next one on.
void TestPhraseTimerProc();

}  // namespace vocaris
