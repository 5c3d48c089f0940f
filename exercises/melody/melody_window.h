#pragma once
// The window of the melody dictation. It opens on a start screen where the
// pupil chooses one to four voices to write down, or a melody to read on a
// MIDI keyboard, by voice or on an acoustic instrument (through the shared
// pitch detector); it then builds
// the answer canvas (TMeloCadre, which owns the staves and the generator)
// and runs the session: a command button that plays, stops and replays, a
// check of the notes the pupil wrote against the melody with the mark out
// of 20, the solution on demand, the next melody and the keyboard
// shortcuts (melody_loop.cpp). It shares the MIDI output with the other
// exercise windows, keeps its settings (melody_settings.h) and, at the end,
// stores the session's result row and tells the main window (MsgChildClosed
// 13).
//
// In a curriculum cycle (melody_cycle.h) it opens without the start screen
// on the cycle's staves, range and scale, and the melody grows and shrinks
// with the pupil's answers.

#include <QPointer>
#include <array>
#include <memory>

#include "exercises/frame/exercise_window.h"
#include "exercises/melody/melody_cycle.h"
#include "exercises/melody/melody_settings.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace vocaris {

class TBouton;
class TCommand_Button;
class TCTempo;
class TCtrlTranspose2;
class TCtrlMaskNote2;
using TCTranspose = TCtrlTranspose2;
using TCMaskNote = TCtrlMaskNote2;
class TCtrlSizeNote2;
class TExit_Button;
class THorloge;
class TMeloCadre;
class TMelodyGenerator;
class TMidiSetupEngine;
class TFilterDetector;
class TNext_Button;
class TPreCorrection_Button;
class TSolution_Button;
class TSuspend_Button;

class TForm_Cantabo;
// The one melody window (null while none is open).
extern TForm_Cantabo* Form_Cantabo;

class TForm_Cantabo : public TExerciseWindow {
public:
  // The start choices, as the start buttons give them.
  enum TStartChoice { scMono = 1, scDuo, scTrio, scQuattro, scSung, scMidi, scAudio };

  // Free practice for `user` (code 0: nobody logged in). When no MIDI output
  // opens at the start of the exercise, the pupil is told (messages 14 and
  // 15) and Failed() is true: the caller closes the program.
  static TForm_Cantabo* CreateFreeMode(QWidget* owner, const TUser& user);
  TForm_Cantabo(QWidget* owner, const TUser& user);
  ~TForm_Cantabo() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // ---- start (melody_window.cpp)
  void StartChoice(int choice);
  void Relabel();
  void LayoutControls();
  void OpenMidiOutput();
  void ReleaseMidiOutput();
  void SetRangeWord(uint16_t range) { settings_.RangeWord = range; }

  // ---- the loop (melody_loop.cpp)
  void NextQuestion();
  void StopPlayback(bool showNext);
  void NextMelody();
  void CheckAnswer();
  void ShowScore();
  void ShowSolution();
  void ShowMelody();
  // The reading player heard the pupil's first note: the run starts.
  void StartByVoice();
  void SetNoteCount(int n);
  // Keys as virtual-key codes (platform/key_codes.h); true when taken.
  bool KeyDown(uint16_t key);

  // ---- results and settings
  void FillResultRecord() override;
  bool StoresSessionOnClose() const override { return ResAutSave->isChecked() || curriculumMode_; }
  bool RunsCurriculumCycle() const override { return curriculumMode_; }
  // The melody length reached and the level counters, as the exit keeps them.
  void KeepCycleProgress() override;
  void CloseExercise();
  void SaveSettings(const QString& mask);
  void OpenReport();

  // ---- state, for the main window and tests
  TMeloCadre* Canvas() const { return canvas_; }
  TMelodyGenerator* Generator() const;
  uint8_t CommandState() const { return commandState_; }
  bool ExerciseStarted() const { return exerciseStarted_; }
  bool Polyphonic() const { return polyphonic_; }
  uint8_t AnswerMode() const { return answerMode_; }
  int VoiceCount() const { return voices_; }
  TMelodySettings& Settings() { return settings_; }

  // ---- controls
  QWidget* Panel321 = nullptr;
  QLabel* Label_Activite = nullptr;
  QLabel* Label_ShortCut = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button_Combo = nullptr;
  TCTempo* CTempo1 = nullptr;
  TCtrlSizeNote2* CSizeNote1 = nullptr;
  THorloge* Clock = nullptr;
  std::array<TBouton*, 8> StartButtons{};  // by TStartChoice
  TExit_Button* ExitButton = nullptr;
  TCommand_Button* CommandButton = nullptr;
  TSolution_Button* SolutionButton = nullptr;
  TSuspend_Button* SuspendButton = nullptr;
  TNext_Button* NextButton = nullptr;
  TPreCorrection_Button* AnswerButton = nullptr;
  QMenu *Fichier1 = nullptr, *Paramshare = nullptr, *Rendu1 = nullptr, *visual = nullptr, *Commandes1 = nullptr,
        *Aide1 = nullptr;
  QAction *SaveConfig = nullptr, *ParamImport = nullptr, *ParamExpor = nullptr, *Quitter1 = nullptr,
          *Resultat1 = nullptr, *ResAutSave = nullptr, *Horloge = nullptr, *Suivant = nullptr, *Pause = nullptr,
          *Solution1 = nullptr, *AlterationDroped = nullptr, *FeuVert = nullptr, *Sommaire1 = nullptr,
          *APropos = nullptr;
  // The settings menus (melody_menus.cpp).
  QMenu *SetUp1 = nullptr, *CadreColor = nullptr;
  QAction *Tonalite1 = nullptr, *Tessiture1 = nullptr, *ISelect = nullptr, *SPDiapason = nullptr, *Lines = nullptr,
          *Menu_Overlap = nullptr, *ModeVoir = nullptr, *Filtre = nullptr, *PlayGamme1 = nullptr, *Muet = nullptr,
          *MicroStart = nullptr;
  QMenu *Priphrique1 = nullptr, *Temperament = nullptr, *System2 = nullptr;
  QAction *Simple = nullptr, *double1 = nullptr;
  // One voice: one staff (1) or a grand staff (2), rebuilt at once.
  void SetStaffCount(int count);
  std::array<QAction*, 3> TemperamentItems{};
  TCTranspose* CTranspose1 = nullptr;  // reading only
  TCMaskNote* CMaskNote1 = nullptr;    // reading only
  QAction *Taille1 = nullptr, *Adaptor1 = nullptr, *MenuDiatonicTolerance = nullptr;
  QAction *Changer1 = nullptr, *SetUp = nullptr, *instrumentdefault = nullptr;
  // The staves-and-clefs dialog, the readings' vocal and instrumental ranges,
  // the chosen colours, the software sound and the help items.
  QAction *Systeme1 = nullptr, *TVocale = nullptr, *TInstrumentale = nullptr;
  QMenu* Colors = nullptr;
  QAction *PageColor1 = nullptr, *GraphColor1 = nullptr;
  QAction *ASL_Menu = nullptr, *Menuvolumes = nullptr;
  QAction *ContexteF11 = nullptr, *Vocaris2 = nullptr, *WebSiteItem = nullptr;
  void Systeme1Click();
  void TVocaleClick();
  void TInstrumentaleClick();
  void PageColor1Click();
  void GraphColor1Click();
  void SetSoftSound(bool on);
  void MenuvolumesClick();
  // The help context of the exercise (3000 one voice, 3002 several).
  int HelpContext() const { return helpContext_; }
  std::array<QAction*, 5> FramePresets{};  // 1 Gris1, 2 Rouge1, 3 Vert1, 4 Bleu1
  // The tuning-fork dialog (also the right button on the canvas's fork).
  void SPDiapasonClick();
  // A frame preset (1 grey .. 4 blue) given to the canvas, its item checked.
  void ApplyFrameColour(int preset);

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildStartScreen();
  void BuildMenus();
  void LayoutStartScreen();
  void StartExercise();
  void CreateCanvas();
  void CreateExerciseButtons();
  void LayoutExercise();
  void MarkAllEntered();
  void ResetLeds();
  void ClearTint();
  void ExitCommand();
  void ClockStopped();
  void OpenSaveDialog();
  // ---- the frame's questions
  THorloge* SessionClock() const override { return Clock; }
  bool ClockMayRun() const override;
  void ResetStatistics() override;
  void StartNewSession() override;
  void ReleaseDevices() override { ReleaseMidiOutput(); }
  void TakeDevices() override { OpenMidiOutput(); }
  void SaveDefaultSettings() override;
  void SaveSettingsBits(uint32_t bits) override;
  void SetAutoSaveSettings(bool on) override { settings_.AutoSaveParams = on; }
  void ImportParams();
  void ExportParams();
  void FasterReplay(int percent);
  double ReadingZoom() const;
  void OnPlayerEnd();
  void OnExerciseButton(WParam w, LParam l);
  void BuildSettingsMenus();
  void RelabelSettingsMenus();
  void ShowSettingsMenus();
  bool HandleMenuMessage(uint32_t msg, WParam w, LParam l);
  void ApplyScaleChoice(LParam dialog);
  void ApplyLedgerLines(int above, int below);
  void AcquirePitchDetector();
  // The detector, temperament, transposition and software-sound choices of
  // the session into the settings before they are stored.
  void CollectDeviceSettings();
  void LayoutReadingBoxes();
  // Polyphonic and reading: the buttons in two rows right of the boxes of the
  // band above the canvas, their captions fitted.
  void PlaceSmallButtons();
  void ReleasePitchDetector();
  bool detectorAcquired_ = false;
  int helpContext_ = 3000;
  // Brings a range onto the generator's scale (the readings' ranges).
  void BringRangeOntoScale(uint16_t range);
  // The clefs of the staves into the settings after the staves dialog.
  void TakeClefsFromStaves();
  void ApplyClefChange(int staff, int kind);
  std::shared_ptr<TFilterDetector> filterDetector_;
public:
  // A device chosen in ComboBox1 (its index).
  void ChooseMidiDevice(int index);
  // The MIDI set-up window, modeless, one at a time.
  void OpenMidiSetup();
  QWidget* MidiSetup() const { return midiSetup_.data(); }
  // A program from the set-up window or the canvas's instrument menu:
  // `voice` 0 gives it to every voice.
  void ApplyInstrument(uint8_t program, int voice);
  void DefaultVoiceInstruments();
private:
  QPointer<QWidget> midiSetup_;
  bool deviceBoxWired_ = false;
  std::shared_ptr<TMidiSetupEngine> midiSetupEngine_;

  TMelodySettings settings_;
  TMeloCadre* canvas_ = nullptr;
  uint8_t commandState_ = 0;
  bool exerciseStarted_ = false;
  bool activatedOnce_ = false;
  bool alive_ = false;
  bool closingDone_ = false;
  bool polyphonic_ = false;
  bool readingMode_ = false;
  bool curriculumMode_ = false;
  bool checkedRight_ = false;
  bool keyboardNext_ = false;
  bool colourCorrectionShown_ = false;
  uint8_t answerMode_ = 1;
  int voices_ = 1;

public:
  // ---- curriculum cycle (melody_cycle.cpp)
  TMelodyCycle& Cycle();
  bool CurriculumMode() const { return curriculumMode_; }
  // Replaces the start choice: the exercise starts with the cycle's
  // configuration (Cycle().Config) and `noteCount` notes.
  void StartCycleExercise(int voices, int noteCount);
  void SetTimeObjective(TDateTime t);
  void SetCountObjective(int32_t n);
  void LevelUp();
  void LevelDown();
  void ValidateCycle();
  void EndObjective();
  // The cycle's state and progress lines from the window's counters.
  void WriteCycleLines();

private:
  void SetCycleCaption();
  void CountCycleAnswer();
  void CycleAfterScore();
  bool CycleNoteCountAllowed(int& n);
  std::unique_ptr<TMelodyCycle> cycle_;
};

}  // namespace vocaris
