#pragma once
// The two modal windows that set up the software synthesiser: one sets the
// note volume or the click volume with one slider and an optional test; the
// other sets timbre and both volumes together, with a test note and a test
// metronome, and changes the synthesiser only when the user applies.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace vocaris {

class TPseudoMidiSound;

// What the window needs of the synthesiser; TPseudoMidiInstrument adapts the real one.
// The test thread calls NoteOn, NoteOff, PlayClick and StopClicks.
class TSoftSoundInstrument {
public:
  virtual ~TSoftSoundInstrument() = default;
  virtual void NoteOn(uint8_t note) = 0;
  virtual void NoteOff(uint8_t note) = 0;
  virtual void PlayClick() = 0;
  virtual void StopClicks() = 0;
  virtual void StopSharedTone() = 0;
  virtual void SetNoteVolume(uint8_t volume) = 0;
  virtual void SetClickVolume(uint8_t volume) = 0;
  virtual uint8_t NoteVolume() const = 0;
  virtual uint8_t ClickVolume() const = 0;
};

class TPseudoMidiInstrument : public TSoftSoundInstrument {
public:
  explicit TPseudoMidiInstrument(TPseudoMidiSound* sound) : s_(sound) {}
  void NoteOn(uint8_t note) override;
  void NoteOff(uint8_t note) override;
  void PlayClick() override;
  void StopClicks() override;
  void StopSharedTone() override;
  void SetNoteVolume(uint8_t volume) override;
  void SetClickVolume(uint8_t volume) override;
  uint8_t NoteVolume() const override;
  uint8_t ClickVolume() const override;

private:
  TPseudoMidiSound* s_;
};

// The volume test's pause between two steps (300 ms); tests replace it.
extern std::function<void(int ms)> VolumeTestWait;
extern std::atomic<bool> VolumeTestRunning;
extern std::atomic<TSoftSoundInstrument*> VolumeTestTarget;

class TForm_AudioSounVolume : public QDialog {
public:
  // The help topic that F1 opens.
  static constexpr int kHelpContext = 2110;

  explicit TForm_AudioSounVolume(QWidget* parent = nullptr);
  ~TForm_AudioSounVolume() override;

  void SetSound(TSoftSoundInstrument* sound, uint8_t mode);
  void ToggleTest(bool on);
  void Relabel();
  void FormHelp();

  QSlider* TrackBar1;
  QCheckBox* CheckBox1;
  TSoftSoundInstrument* Sound = nullptr;
  uint8_t Mode = 0;  // 0 note volume, 1 click volume

  // Closing stops the test before the window goes.
  void done(int result) override;

protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void TrackBar1Change(int position);
  void StopTest();

  std::thread TestThread;
};

TForm_AudioSounVolume* VolumeDialog();
void ShowNoteVolumeDialog(TSoftSoundInstrument* instrument);
void ShowClickVolumeDialog(TSoftSoundInstrument* instrument);

// ---- timbre and volumes together ----

class TSoundBuffer;
class TCustomGpCheckBox;
class TCustomGpCombobox;
class TLigthPanelGdiP;
class TPanelCaptionSingle;
class TRoundRectButton;

// Built on the suite's painted controls: caption panels, check boxes and the
// combo box on three lit panels, and a round-rectangle apply button.
class TForm_PseudoMidsetUp : public QDialog {
public:
  // The help topic that F1 opens.
  static constexpr int kHelpContext = 2117;

  explicit TForm_PseudoMidsetUp(QWidget* parent = nullptr);
  ~TForm_PseudoMidsetUp() override;

  // Takes the instrument's current timbre and volumes into the controls.
  void LoadFrom(const TPseudoMidiSound& instrument);
  void Relabel();
  void FormHelp();

  void PrepareSustainedTest();
  void PrepareDecayingTest();
  void SetTestVolume(uint8_t volume);
  void SetMetronomeVolume(uint8_t volume);
  void Timer1Timer();
  void Timer_MetroTimer();

  TSoundBuffer* TestBuffer() const { return testBuffer_.get(); }
  TSoundBuffer* ClickBuffer() const { return clickBuffer_.get(); }
  uint8_t TestVolume() const { return noteVolume_; }
  uint8_t MetronomeVolume() const { return clickVolume_; }

  TPanelCaptionSingle *Label1, *Label2, *Label3, *Label4;
  TCustomGpCheckBox *CheckBox1, *CheckBox2;
  TCustomGpCombobox* ComboBox1;
  QSlider *TrackBar1, *TrackBar2;
  TRoundRectButton* Ok_button;
  QTimer *Timer1, *Timer_Metro;
  std::array<TLigthPanelGdiP*, 3> Panels{};

protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void PrepareTest(bool decaying);
  void CheckBox1Click(bool on);
  void CheckBox2Click(bool on);
  void ComboBox1Change(int index);

  std::unique_ptr<TSoundBuffer> testBuffer_;
  std::unique_ptr<TSoundBuffer> clickBuffer_;
  uint8_t noteVolume_ = 0;
  uint8_t clickVolume_ = 0;
};

TForm_PseudoMidsetUp* SoftSoundSetupDialog();
// Shows the window modally; applying sets timbre and volumes on the instrument.
void ShowSoftSoundSetup(TPseudoMidiSound* instrument);

}  // namespace vocaris
