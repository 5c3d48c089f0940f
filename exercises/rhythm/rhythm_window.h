#pragma once
// The window of the rhythm exercise: a home page with the two activities,
// then a working page with the rhythm canvas (in a scroll box), the tempo
// and tolerance boxes, the origin of the series, the command, training and
// correction buttons, the session clock and the two result bar graphs.
//
// Reading: a series is generated from the pattern, played, then tapped on
// the computer keyboard or a MIDI keyboard; each series is judged and
// counted. Dictation: a series is played without being shown, the pupil
// writes it on the copy canvas and asks for the correction. The session's
// counts and mark (rhythm_session.h) are shown in the report window and
// stored as one row of VocarData; the settings (rhythm_settings.h) are the
// pupil's or the desktop user's.
//
// The pattern editor hands its pattern over by messages when it closes; the
// series come from the generator, the series browser or the pupil's own
// writing; the settings dialogs report to the window by messages
// (rhythm_series_links.cpp). The dictation's writing box
// (dictation_writing.h) reports the pupil's choices through its host
// interface, which the window implements.
//
// The window's files: rhythm_window.cpp (creation, layout, pages and
// messages), rhythm_window_menus.cpp, rhythm_window_settings.cpp (settings
// and the exchange file), rhythm_window_reading.cpp and
// rhythm_window_dictation.cpp (each activity's course),
// rhythm_window_input.cpp (keys, buttons and shortcuts),
// rhythm_window_results.cpp, rhythm_series_links.cpp, rhythm_devices.cpp
// and rhythm_cycle.cpp.

#include <QPointer>
#include <array>
#include <memory>

#include "exercises/frame/exercise_window.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/rhythm/dictation_writing.h"
#include "exercises/rhythm/rhythm_cycle.h"
#include "exercises/rhythm/rhythm_scoring.h"
#include "exercises/rhythm/rhythm_session.h"
#include "exercises/rhythm/rhythm_settings.h"

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace vocaris {

class TBatucaCadre;
class TBatucaCadre2;
class TBatucaTrainingRes;
class TBouton;
class TCommand_Button;
class TCorrection_Button;
class TBack_Button;
class TErase_Button;
class TExit_Button;
class THorloge;
class TNext_Button;
class TPlayTest_Button;
class TRytmCtrlTempo2;
class TSolution_Button;
class TSuspend_Button;
class TTicTac_Button;
class TTraining_Button;
class TForm_ResultatRyt;
class TBoxTolerence;
class TCustomButton;
class TPanelGenesis;
class TPanelMet;

struct TPulsaroDialogs;
struct TWindowWritingChoices;

// The caption of the button that arms the tapping of a scored reading
// ("Lecture" / "Reading").
constexpr uint32_t kScoredReadingCaption = 599;

class TForm_Pulsaro;
// The one rhythm window (null while none is open).
extern TForm_Pulsaro* RhythmWindow;

class TForm_Pulsaro : public TExerciseWindow, private TDictationWritingHost {
 public:
  // Free practice for `user` (code 0: a guest). Failed() when no MIDI output
  // opens; Tag() is 122 when the base cannot be opened (the pupil was told).
  static TForm_Pulsaro* Create(QWidget* owner, const TUser& user);
  TForm_Pulsaro(QWidget* owner, const TUser& user);
  ~TForm_Pulsaro() override;
  // A curriculum cycle's window (rhythm_cycle.cpp): no home page; the cycle
  // start moves on at once to the cycle's activity.
  static TForm_Pulsaro* CreateForCycle(QWidget* owner, const TUser& user);

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  // All texts from the message tables (opening, language change).
  void Relabel();
  void UpdateTexts() { Relabel(); }
  int Tag() const { return tag_; }

  // ---- activities and commands
  void StartReading();
  void StartDictation();
  void BackToHome();
  void CommandClick();
  void TrainingClick();
  void StopTraining();
  // "générer la série": a new series from the pattern.
  void GenerateSeries();
  void CorrectClick();
  void SolutionClick();
  void NextClick();
  // A pattern is loaded in the pattern editor: "générer la série" follows.
  void SetPatternAvailable(bool available);

  // ---- series, patterns and the window's dialogs (rhythm_series_links.cpp)
  TPulsaroDialogs& Dialogs() const { return *dialogs_; }
  // The series the browser points at, into the model (or the pupil's copy).
  void LoadSeries(bool intoCopy);
  void ShowSeriesName(const QString& name);
  void SaveSeriesClick();
  void ShowDisplaySettings();
  void SeePatternClick();
  void ImportPatternClick();
  // The label works during an activity only, the menu item always.
  void ImportSeriesClick(bool anyState);
  void ValueChooserClick();
  void WritingBoxLabelClick();
  void TimeSigChooserClick();
  void ToleranceClick();
  void MidiSetupClick();
  void PitchClick();
  void VelocityClick();
  // 0 big, 1 middle, 2 small.
  void PresetSizeClick(int which);
  void RefreshClick();
  void CategoriesClick();
  // Shows or hides the shortcut helper (reading only, not while a series
  // plays or the tapping is armed); the item's check follows the helper.
  void AssistantClick();
  void OriginClick(int item);
  int Origin() const;
  // The canvas the display dialog, the value chooser and the chooser address.
  TBatucaCadre* ActiveCanvas() const;
  // A dictation's model view while the dictated series is hidden from the
  // pupil: the value chooser has nothing there to write on.
  bool ModelHiddenFromPupil() const;
  bool SolutionShown() const { return solutionShown_; }

  // ---- dictation (rhythm_window_dictation.cpp) and the exchange file (rhythm_window_settings.cpp)
  void ShowModelView();
  void ShowCopyView();
  void ShowSignatureStep();
  // Puts the signature chooser where it hides nothing of the working header,
  // whole on the screen; `stepColumn`: at the signature step's column, 57 %
  // of the screen's width.
  void PlaceSignatureChooser(bool stepColumn);
  void SkipSignatureStep();
  void PlacePupilFraction();
  // The copy drawn again at another size keeps the signature's question and
  // the pupil's answer so far.
  void KeepSignatureQuestion();
  void ContinueAfterSignature();
  void WritingModeClick(int item);
  void SignatureChoiceClick(bool pupilFinds);
  void SigParamClick();
  void CorrectionOptionsChanged();
  void ExportParam();
  void ImportParam();
  bool SignatureStepDone() const { return signatureStepDone_; }
  // The pupil is finding the series' time signature: from the question put
  // on the copy until her answer is judged or she skips the step (Solution),
  // on the copy or on the model's view. Nothing of the series' signature
  // shows then, nothing is written on the copy, no bar is measured.
  bool SignatureStepRunning() const;
  // The pupil's answer while the signature is to be found: numerator, denominator (99/99 none yet).
  std::pair<int, int> PupilSignature() const { return writing_->Answer(); }
  const QLabel* PupilFraction() const { return writing_->AnswerLabel(); }
  // ---- curriculum cycle (rhythm_cycle.cpp)
  bool CurriculumMode() const { return cycle_ != nullptr; }
  TRhythmCycle& Cycle();
  // The cycle's display, note size, bars, pattern, tempo and tolerance, then
  // its activity.
  void BeginCycle(const QByteArray& patternRecord, int tolerance);
  void StartCycleReading();
  void StartCycleDictation();
  // The scoring's verdicts: the cycle adapts.
  void CycleSucceeded();
  void CycleFailed();
  void NextPattern();
  void PreviousPattern();
  void ApplyPattern(int n);
  // "@" in the pupil's progress, the window closes.
  void ValidateCycle();
  // The pattern, tolerance and counters into the pupil's lines (once), the
  // window closes.
  void StoreCycleState();
  void SetTimeObjective(TDateTime t);
  void SetCountObjective(int32_t n);

  // ---- sound output (rhythm_devices.cpp)
  // The output chosen in the device box: the previous one stays when it
  // cannot be opened (the pupil is told); the software sound follows the
  // device's mark.
  void ChooseMidiDevice(int index);
  // The canvas's output opened again on the window's device, else the first
  // that opens; false when none does (the pupil is told, the window closes).
  bool OpenMidiOutput();
  void MenuResetDeviceClick();
  // Switches the software sound and marks it for the current device.
  void ASLMenuClick();
  uint16_t MidiDevice() const { return midiDevice_; }

  // ---- results
  void MenuRenduClick();
  void MenuAutoSessionClick();
  // Writes the session's row once; on success the counters start again.
  // False when there was nothing to save or the saving failed (then the
  // session stays as it was and can be saved again). The session ends now,
  // whichever way it ends (Quit, automatic saving, the close box, a logout, a
  // signal); saved from the report (`asReported`) it ends when the report
  // opened, as the report shows it. `behind`: kept, and stored behind.
  bool SaveSessionResult(bool asReported = false, bool* behind = nullptr);
  const TRytSession& SessionRecord() const { return session_; }
  bool ResultsSaved() const { return resultsSaved_; }
  TForm_ResultatRyt* ReportWindow() const;

  // ---- settings
  TRhythmSettings& Settings() { return settings_; }
  void SetTapTolerance(int ms);
  void SetNumBar(uint8_t bars);
  void SetNoteSize(uint8_t size);
  // One setter per stored sound value: a change marks the sounds unsaved.
  void SetPlayerInstrument(uint8_t v);
  void SetTrainerInstrument(uint8_t v);
  void SetMetronomeInstrument(uint8_t v);
  void SetPlayerPitch(uint8_t v);
  void SetTrainerPitch(uint8_t v);
  void SetMetronomePitch(uint8_t v);
  void SetStrongBeatVelocity(uint8_t v);
  void SetWeakBeatVelocity(uint8_t v);
  void SetMetronomeVelocity(uint8_t v);
  void SaveSoundSettings();
  void SaveWorkSettings();
  bool WorkSettingsChanged() const { return workChanged_; }
  bool SoundSettingsChanged() const { return soundChanged_; }
  void ApplySounds();

  // ---- state
  uint8_t CurrentActivity() const { return activity_; }
  // The help page of the page shown: home 4001, reading 4002, dictation 4003.
  int HelpContext() const { return activity_ == 0 ? 4001 : activity_ == 1 ? 4002 : 4003; }
  // Opens the help page of the page shown.
  void OpenPageHelp();
  uint8_t CommandState() const { return commandState_; }
  bool PatternAvailable() const { return patternAvailable_; }
  bool TrainingOn() const { return trainingOn_; }
  TBatucaCadre2* Canvas = nullptr;
  // The genesis panel's action labels: 0 import a series, 1 see the pattern,
  // 2 import a pattern, 3 generate the series, 4 the writing box.
  QLabel* ActionLabel(int i) const;
  QWidget* ToleranceBoxWidget() const;
  TRhythmScoring& Scoring() { return scoring_; }
  uint8_t MiddleNoteSize() const { return middleNoteSize_; }
  uint8_t BigNoteSize() const;
  uint8_t SmallNoteSize() const;

  // ---- controls
  QWidget* Panel_Page1 = nullptr;
  QLabel* Label_Bienvenue = nullptr;
  QWidget* Panel321 = nullptr;
  QLabel *Label_SerieName = nullptr, *Label_PatName = nullptr, *LabelScoreRead = nullptr;
  TRytmCtrlTempo2* RytmBoxTempo1 = nullptr;
  TBoxTolerence* ToleranceBox = nullptr;
  TPanelMet* MetronomePanel = nullptr;  // the beat unit, under the tempo box
  QGroupBox* RadioGroup_Origine = nullptr;
  std::array<QRadioButton*, 3> OriginItems{};
  TPanelGenesis* GenesisPanel = nullptr;
  QGroupBox* GroupBoxSwitch = nullptr;
  QRadioButton *RadioButtonGene = nullptr, *RadioButtonExe = nullptr;
  QWidget* Panel_NumBar = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_NumBar = nullptr;
  QMenu* PopupMenu1 = nullptr;  // the bar counts of the next series
  QWidget *Panel_Lecteur = nullptr, *Panel_trainer = nullptr, *Panel_Correction = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  TBouton *ReadingButton = nullptr, *DictationButton = nullptr;
  TExit_Button* ExitButton = nullptr;
  TBack_Button* BackButton = nullptr;
  TCommand_Button* CommandButton = nullptr;
  TSuspend_Button* SuspendButton = nullptr;
  TPlayTest_Button* PlayTestButton = nullptr;
  TTraining_Button* TrainingButton = nullptr;
  TCorrection_Button* CorrectionButton = nullptr;
  TSolution_Button* SolutionButton = nullptr;
  TNext_Button* NextButton = nullptr;
  TTicTac_Button* TicTacButton = nullptr;
  TErase_Button* EraseButton = nullptr;
  THorloge* Clock = nullptr;
  TBatucaTrainingRes *QuestionGraph = nullptr, *SessionGraph = nullptr;
  QMenu *MenuActif = nullptr, *MenuCommand = nullptr, *Config = nullptr, *MenuHelp = nullptr,
        *SaveParamMenu = nullptr;
  // The writing box's controls, as the box made them: the writing mode (0
  // with assistance, 1 the pupil writes the bar lines), who gives the
  // signature, the solution's notice.
  QGroupBox *GroupBoxModalit = nullptr, *GroupBoxTellSig = nullptr;
  std::array<QRadioButton*, 2> ModalitItems{};
  QRadioButton *RadioButtonGive = nullptr, *RadioButtonMe = nullptr;
  QLabel *LabelSigChoice = nullptr, *Label_SolutionNow = nullptr;
  // Quick toggles of the staff (Tag 1), the beams (2) and the rests in beams (3).
  TCustomButton *StaffButton = nullptr, *BeamButton = nullptr, *RestInBeamButton = nullptr;
  QMenu *MAnuVoir = nullptr, *SizeMenu = nullptr, *CorrMode1 = nullptr, *ShareParam = nullptr;
  QAction *Refresh_Menu = nullptr, *Builder_Menu = nullptr, *scriptMenu = nullptr, *SaveSerieMenu = nullptr,
          *Import = nullptr, *ModelImport = nullptr, *Menucategor = nullptr, *BigMenu = nullptr,
          *MiddleMenu = nullptr, *LittleMenu = nullptr, *SizePersoMenu = nullptr, *MenuMainParam = nullptr,
          *Mesure = nullptr, *tolera = nullptr, *MidiSetupMenu = nullptr, *PitchMenu = nullptr,
          *Velocitymenu = nullptr, *MenuSigParam = nullptr, *MenuTestPlay = nullptr, *MenuScore = nullptr,
          *MenuCorr2 = nullptr, *MenuPlayCadre1 = nullptr, *ImportParamItem = nullptr, *ExportParamItem = nullptr;
  QMenu* MenuDecice = nullptr;
  QAction *menuChangeOut = nullptr, *MenuResetDevice = nullptr, *ASL_Menu = nullptr;
  QAction* Menu_Assistant = nullptr;
  QPushButton* Button_Combo = nullptr;
  QAction *MenuRendu = nullptr, *MenuAutoSession = nullptr, *MExit = nullptr, *MenuPlay = nullptr,
          *MenuReset = nullptr, *AllMenu = nullptr, *WorkMenu = nullptr, *MidiMenu = nullptr,
          *MenuSommaire = nullptr, *MenuContexte = nullptr, *Menuversion = nullptr, *WebSiteItem = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A click on the bar count opens the display settings; the shortcut
  // helper left for another window is this window left.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- rhythm_window_menus.cpp
  void BuildMenus();
  void RelabelMenus();
  void BuildWritingMenus();
  void RelabelWritingMenus();
  void BuildControls();
  void LayOut();
  void EnterActivity(uint8_t activity);
  void ShowWorkingPage(bool working);
  void StartPlaying(bool startClock);
  void PlayingEnded();
  // What the canvas reports of the playing and the tapping (rhythm_window_reading.cpp).
  void OnRhythmEvent(WParam w);
  void ScoreReading();
  void ScoreDictation();
  void UpdateSeriesCaption();
  void MarkWorkChanged();
  void MarkSoundChanged();
  template <typename Apply>
  void SetSound(uint8_t TRhythmSettings::*field, uint8_t v, Apply apply);
  void UpdateSaveMenus();
  void PackDisplayFlags();
  QRect GraphRect(int which) const;  // 0 the session's graph, 1 the series'
  void MakeGraphs();
  void FreeGraphs();
  void OnExerciseButton(WParam tag, LParam state);
  void OnTicTac(WParam code);
  // Keys the canvas passes on (virtual-key codes) and the shortcut commands.
  void KeyCommand(int key);
  void ShortcutCommand(int command, LParam l);
  void OnNotify(WParam code, LParam l);
  // ---- rhythm_series_links.cpp
  void BuildSeriesLinks();
  void RelabelSeriesLinks();
  bool HandleSeriesMessage(uint32_t msg, WParam w, LParam l);
  bool OnSeriesNotify(WParam code, LParam l);
  void OnSignsChanged(WParam w, LParam l);
  void OnDisplaySettings(WParam bars, LParam flags);
  void OnPatternEditorState(WParam w);
  void OnPatternChosen();
  // MsgChildClosed from the window's own dialogs.
  void OnDialogClosed(WParam w);
  // The helper's place: right of the screen, low over the window.
  void PlaceShortCutHelper();
  void ShowShortCutHelper();
  // The tapping and the metronome stop, the clock waits.
  void LeaveWindow();
  void OnImageButton(WParam tag);
  void ShowImageButtonStates();
  void ShowSeriesPresent();
  void SetTargetSize(uint8_t size);
  void UpdateSizeMenus();
  void StopForDialog();
  // ---- rhythm_window_dictation.cpp
  void BuildWritingControls();
  void RelabelWritingControls();
  void LayOutWritingControls();
  void WritingModeChosen(int item) override;
  void SignatureChoiceChosen(bool pupilFinds) override;
  void OnChooserSignature(WParam kind, LParam word);
  void OnBarCheck(int code, LParam l);
  void ShowPlayTest();
  void ShowNewSeriesCopy();
  // rhythm_window_settings.cpp
  void ApplyWritingChoices(uint32_t word);
  // The writing choices as the window's controls and menu items show them.
  TWindowWritingChoices WritingChoices() const;
  // The question's mark, in the room left of the exit button (on two lines
  // when one is too short).
  void ShowScoreText(uint8_t mark);
  void FitScoreLabel();
  // ---- the frame's questions
  THorloge* SessionClock() const override { return Clock; }
  bool ClockMayRun() const override { return activity_ != 0; }
  void FillResultRecord() override {}
  void FillUnsavedSession() override;
  bool StoresSessionOnClose() const override { return settings_.AutoSaveResults || CurriculumMode(); }
  bool RunsCurriculumCycle() const override { return CurriculumMode(); }
  // The level, tolerance and counters reached, as the exit keeps them.
  void KeepCycleProgress() override;
  std::optional<TStoredSession> SessionToStore() override;
  void SessionStored() override;
  void HoldSessionEnd(bool on) override;
  void ResetStatistics() override;
  void ReleaseDevices() override;
  void TakeDevices() override;
  void SaveDefaultSettings() override {}
  void SaveSettingsBits(uint32_t) override {}
  void SetAutoSaveSettings(bool on) override { settings_.AutoSaveWork = on; }

  // ---- sound output
  void BuildDeviceControls();
  void RelabelDevices();
  void UpdateDeviceMenus();
  void OnMidiOutStatus(WParam w, LParam l);
  // ---- curriculum cycle
  void LoadCyclePattern(const QByteArray& record, const QString& name);
  void ApplyCycleSignature(const TTimeSignature& sig);
  void SetCycleTolerance(int ms);
  void SetCycleCaption();
  void ResetCycleCounters();
  void AdaptCycle(bool success);
  void ApplyCycleStep(bool success);

  QWidget* panel_ = nullptr;
  std::unique_ptr<TRhythmCycle> cycle_;
  TTimeSignature cycleSignature_;
  TRhythmSettings settings_;
  TRhythmScoring scoring_;
  TRytSession session_;
  QString resultMemo_;
  std::unique_ptr<TPulsaroDialogs> dialogs_;
  std::unique_ptr<TDictationWriting> writing_;
  bool restoreMaximised_ = false;  // minimised from maximised: restored so
  bool signatureStepDone_ = false;
  bool solutionShown_ = false;
  bool generating_ = false;
  bool ownDialogOpening_ = false;
  bool writingBoxOpen_ = false;
  // The View menu's writing box item was turned off for a hidden dictated
  // series only (it comes back with the copy).
  bool scriptOffForModel_ = false;
  bool settingOrigin_ = false;
  bool verdictShown_ = false;  // the verdict on the pupil's signature is on the copy
  QString seriesName_;  // the stored series shown; empty for a new one
  bool choiceDialogRunning_ = false;
  QPointer<TForm_ResultatRyt> report_;
  uint8_t activity_ = 0;
  uint8_t commandState_ = 0;
  uint8_t middleNoteSize_ = 7;
  uint8_t questionMark_ = 0;
  int tag_ = 0;
  bool patternAvailable_ = false;
  bool playing_ = false;
  bool trainingOn_ = false;
  bool resultsSaved_ = true;
  // The session as SessionToStore made it, which its store keeps; whether
  // the store is the report's (the session ends when the report opened).
  TRytSession storing_;
  bool storeAsReported_ = false;
  // The session's end is held (HoldSessionEnd): its stamp stands.
  bool endHeld_ = false;
  bool constructed_ = false;
  bool closing_ = false;
  bool workChanged_ = false, soundChanged_ = false;
  bool answerShown_ = false;
  bool seriesScored_ = false;
};

}  // namespace vocaris
