#pragma once
// The window of note dictation and note reading. In free practice it opens
// on a home screen with four activities: note dictation (a note is played,
// the pupil finds it on the staff), reading with the note-name pad, reading
// on a keyboard, and sung reading (the microphone, through the shared pitch
// detector). In a curriculum cycle it opens straight on the cycle's activity.
// The window builds the reading canvas (reading_canvas.h), which owns the
// exercise engine, and runs the questions with its command and solution
// buttons. Every answer reaches it as one input message, MsgStaffClick2,
// whatever its source (justavo_rules.h reads it apart): the answer staff,
// the pad, the keyboards, a MIDI keyboard, or a sung note that has ended.
//
// It shares the MIDI output with the other exercise windows through the
// exercise-window frame, and tells the main window when it ends
// (MsgChildClosed 7).

#include <QPointer>
#include <array>
#include <memory>
#include <vector>

#include "exercises/frame/exercise_window.h"
#include "exercises/intonation/justavo_cycle.h"
#include "exercises/intonation/justavo_rules.h"
#include "exercises/intonation/justavo_settings.h"
#include "shell/session_report.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vocaris {

class TCTempo;
class TCustomIntonButton;
class THorloge;
class TJustavo;
class TMidiInput;
class TNotaCadre;
class TForm_Lecture;
class TForm_GrandClavier;
class TForm_SoundSupportInterface;
class TWaveToMidiControl;

class TForm_Justavo;
// The one intonation window (null while none is open).
extern TForm_Justavo* Form_Justavo;

class TForm_Justavo : public TExerciseWindow {
public:
  static TForm_Justavo* CreateFreeMode(QWidget* owner, const TUser& user);
  static TForm_Justavo* CreateCycleMode(QWidget* owner, const TUser& user);
  ~TForm_Justavo() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  void Relabel();

  // ---- activities
  // An activity button of the home screen (free practice).
  void StartFreeActivity(TJustavoActivity activity);
  // The common start of every activity.
  void StartActivity();
  // The curriculum starters (dictation starts with StartActivity itself).
  void StartPadReading();
  void StartKeyboardReading();
  void StartSungReading();
  // The return button: back to the home screen.
  void ReturnToHome();
  void ReleaseActivity();
  void CommandClick();
  void SolutionClick();
  void CloseExercise();
  void EnsureMidiOut();
  void ReleaseMidiOut();
  void SetRange(uint16_t range);

  // ---- layout
  void LayoutControls();
  void LayoutActivityButtons();
  void HideControls();
  void ShowScoreBoard();

  // ---- note slots (slot 1..3, every system)
  void ClearNoteSlot(int slot);
  // 0 shown, 1 above the staff without an octave sign, 2 below, 5 no canvas.
  uint8_t ShowNoteInSlot(uint8_t note, int slot);
  uint8_t ShowCurrentNote(uint8_t note) { return ShowNoteInSlot(note, 3); }
  void SetSlotFrozen(bool frozen, int slot);
  void LockSlot(bool locked, int slot);
  void ColourNoteSlot(int slot);
  // The note slot 3 shows on the last system that holds one (0: none).
  uint8_t AnswerSlotNote() const;

  // ---- questions and answers
  void NextQuestion();
  void PresentQuestion();
  void AnswerFromStaff(uint8_t note);
  void AnswerNote(uint8_t note);
  void AnswerNoteName(uint8_t cell);
  void AnswerPlayedNote(uint8_t note);
  void AnswerSungNote(uint8_t note);
  void NextDictationQuestion();
  void NextPadQuestion();
  void NextKeyboardQuestion();
  void NextReadingQuestion(void (TForm_Justavo::*tellInput)(WParam, LParam));
  void NextSungQuestion();
  void ShowSolution();

  // ---- curriculum cycle (justavo_cycle.cpp)
  TIntonationCycle& Cycle();
  bool HasCycle() const { return cycle_ != nullptr; }
  // After OpenIntonationCycle set the cycle up: the activity starts with
  // the cycle's scale, intervals and objective.
  void StartCycleActivity(int32_t questions, TDateTime time);
  void SetQuestionObjective(int32_t n);
  void SetTimeObjective(TDateTime t);
  void WidenRange();
  void NarrowRange();
  void ValidateCycle();
  // Stores the range and the note progress in the pupil's lists and closes.
  void EndCycleSession();

  // ---- settings
  TJustavoSettings& Settings() { return settings_; }
  // The window's settings into the record's groups of `mask` and stored.
  void SaveSettings(const QString& mask);
  // The exercise-parameter exchange file (menu items ExportParam, ImportParam).
  void ExportParamClick();
  void ImportParamClick();
  // The stored settings onto the window (construction).
  void ApplySettings();
  // The window's current settings into Settings().
  void CollectSettings();

  // ---- results
  // The session counts as saved only when its row was written or kept to be
  // written behind (or when it has no answer).
  std::optional<TStoredSession> SessionToStore() override;
  void FillResultRecord() override;
  // Fits the right/wrong verdict's letter to its box.
  void FitVerdict();
  bool StoresSessionOnClose() const override { return ResAutSave->isChecked() || CycleMode; }
  uint8_t ReportKindValue() const override { return reportKind_; }
  bool RefusesClose() const override { return paused_; }
  bool RunsCurriculumCycle() const override { return CycleMode; }
  void KeepCycleProgress() override { StoreCycleSession(); }
  const TClefCodes& ClefList() const { return clefList_; }
  uint8_t ClefCount() const { return clefCount_; }
  const TReadingCounts& PadRight() const { return padRight_; }
  const TReadingCounts& PadWrong() const { return padWrong_; }
  const TReadingCountsByAccidental& ReadRight() const { return readRight_; }
  const TReadingCountsByAccidental& ReadWrong() const { return readWrong_; }
  // Pad and keyboard counts of the session start again.
  void ClearPadCounts();

  // ---- state
  TNotaCadre* Canvas() const { return canvas_; }
  TJustavo* Engine() const;
  TWaveToMidiControl* PitchDetector() const { return detector_; }
  TCommandState CommandState() const { return commandState_; }
  const THeldPitch& HeldPitch() const { return heldPitch_; }
  // The note-name pad of pad reading (null otherwise).
  TForm_Lecture* Pad() const;
  // The full keyboard window (instrumental reading and dictation) and the
  // sound support's volume window (sung reading); null otherwise.
  TForm_GrandClavier* FullKeyboard() const;
  TForm_SoundSupportInterface* SoundSupportWindow() const;
  // Dictation only: opens or closes the full keyboard window.
  void ToggleFullKeyboard();
  void PlaceFullKeyboard();

  TJustavoActivity Activity = jaNone;
  bool CycleMode = false;
  bool LayoutReady = false;
  bool Closing = false;
  bool Answered = false;
  bool ResultsSaved = true;
  uint8_t reportKind_ = 0;
  bool HelpOpen = false;
  bool ActivityReleased = false;
  uint8_t LastKeyNote = 0;
  bool RepeatedKey = false;
  int NextPresses = 0;
  int MidiRetries = 0;

  // Settings.
  uint16_t Range = 48 + (84 << 8);
  uint16_t VocalRange = 48 + (72 << 8);
  uint8_t LinesAbove = 3, LinesBelow = 3;
  bool DoubleStaves = true;
  int StaffCount() const { return DoubleStaves ? 2 : 1; }
  uint8_t Clef1 = 2, Clef2 = 8;
  QColor PageColour = QColor(255, 255, 240), InkColour = Qt::black, NoteColour = QColor(0, 0, 160);
  uint8_t FrameColour = 1;
  uint8_t Instrument = 1;
  uint32_t IntervalMask = 0;
  uint8_t MaxInterval = 12;
  bool AutoSaveSettings = false;
  uint8_t SupportVolume = 64;
  uint8_t ScaleType = 1;
  uint8_t Tonic = 1;
  uint16_t MidiDevice() const { return midiDevice_; }
  QString MidiDeviceName() const { return deviceName_; }

  // ---- controls
  QWidget* Panel321 = nullptr;
  QLabel* Label_Activite = nullptr;
  QLabel* Label_ShortCut = nullptr;
  QLineEdit *Edit_1 = nullptr, *Edit_Juste = nullptr, *Edit_Total = nullptr, *Edit_Note = nullptr;
  QLabel *Label_Juste = nullptr, *Label_Total = nullptr, *Label_Note = nullptr;
  TCTempo* CTempo1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button_Combo = nullptr;
  THorloge* Clock = nullptr;
  TCustomIntonButton *DictationButton = nullptr, *ReadButton = nullptr, *InstrumentButton = nullptr,
                     *SingButton = nullptr, *ReturnButton = nullptr, *ExitButton = nullptr, *CommandButton = nullptr,
                     *SolutionButton = nullptr;
  QMenu *Fichier1 = nullptr, *ParamShareMenu = nullptr, *Rendu1 = nullptr, *SetUp1 = nullptr, *visual = nullptr,
        *System2 = nullptr, *Colors = nullptr, *CadreColor = nullptr, *Commandes1 = nullptr, *Priphrique1 = nullptr,
        *Aide1 = nullptr;
  QAction *SaveConfig = nullptr, *ImportParam = nullptr, *ExportParam = nullptr, *Quitter1 = nullptr;
  QAction *Resultat1 = nullptr, *Resultat2 = nullptr, *ResAutSave = nullptr;
  QAction *Systeme1 = nullptr, *Tonalite1 = nullptr, *Tessiture1 = nullptr, *TVocale = nullptr, *ISelect = nullptr,
          *SPDiapason = nullptr, *sizeClavier = nullptr;
  QAction *Simple = nullptr, *double1 = nullptr, *Lines = nullptr, *PageColor1 = nullptr, *GraphColor1 = nullptr;
  std::array<QAction*, 5> FrameItems{};  // 1 Gris1, 2 Rouge1, 3 Vert1, 4 Bleu1
  QAction *ModeVoir = nullptr, *Horloge = nullptr, *Filtre = nullptr;
  QAction *Suivant = nullptr, *Pause = nullptr, *EntendrelaGamme1 = nullptr, *Solution1 = nullptr,
          *AutoMatic1 = nullptr, *ReplayAuto = nullptr, *AlterationDroped = nullptr, *DiapasonAuto = nullptr,
          *FeuVert = nullptr, *Mute = nullptr, *Dicteinstrumentale1 = nullptr, *SoundSupport1 = nullptr,
          *Adaptor1 = nullptr;
  QAction *Changer1 = nullptr, *SetUp = nullptr;
  QAction *Sommaire1 = nullptr, *ContexteF11 = nullptr, *Vocaris2 = nullptr, *WebSiteItem = nullptr,
          *APropos = nullptr;
  int HelpContext() const { return helpContext_; }

  // ---- menu handlers (dialogs of the settings menu)
  void Systeme1Click();
  void Tessiture1Click();
  void Tonalite1Click();
  void ISelectClick();
  void SPDiapasonClick();
  void TVocaleClick();
  void SetUpClick();
  void FiltreClick();
  void ApplyFrameColour(int frame);

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TForm_Justavo(QWidget* owner, const TUser& user, bool cycleMode);
  void BuildMenus();
  void BuildButtons();
  void BuildScoreBoard();
  void CreateCanvas();
  void RebuildCanvas();
  void SetCommandState(TCommandState state);
  void SetActivityText(uint32_t message);
  void ColourFeedback(const QColor& page);
  void ShowRightFeedback();
  void ShowWrongFeedback();
  void CountReading(bool right, uint8_t given);
  // A counted answer in a cycle: the note counts and the range test.
  void CycleCountAnswer(bool right, uint8_t given);
  // The questions objective: true when it ran out (the session ended).
  bool CountQuestionObjective();
  void StoreCycleSession();
  void ReopenIntervals(bool recordOpen);
  void AfterNextQuestion();
  void HandleInput(WParam w, LParam l);
  void OnPitchChanged(uint8_t note);
  void OpenFullKeyboard();
  uint16_t FullKeyboardRange() const;
  void SendKeyboard(WParam w, LParam l = 0);
  void UpdateSoundSupport();
  bool AcquireDetector();
  void ReleaseDetector();
  void EnableActivityMenus(bool inActivity);
  // The help menu's context: the home screen's, or the activity's.
  void FollowActivityHelp();
  void ApplyLedgerLines(int above, int below);
  void ApplyScaleChoice();
  // ---- the frame's questions
  THorloge* SessionClock() const override { return Clock; }
  bool ClockMayRun() const override { return canvas_ != nullptr && commandState_ != csStart; }
  void ResetStatistics() override;
  void StartNewSession() override;
  // A note asked is on screen, still to be answered (right, in reading).
  bool NoteToAnswer() const;
  // The next question of the activity, as its Next button brings it.
  void GoToNextQuestion();
  // The clef and position of the question just answered, counted.
  void CountReadingPosition(bool right);
  void ReleaseDevices() override { ReleaseMidiOut(); }
  void TakeDevices() override;
  void SaveDefaultSettings() override;
  void SaveSettingsBits(uint32_t bits) override;
  void SetAutoSaveSettings(bool on) override { AutoSaveSettings = on; }

  TNotaCadre* canvas_ = nullptr;
  TWaveToMidiControl* detector_ = nullptr;
  THeldPitch heldPitch_;
  TCommandState commandState_ = csStart;
  std::array<bool, 128> answeredNotes_{};
  std::array<bool, 9> answeredCells_{};
  int helpContext_ = 31;
  bool alive_ = false;
  QPointer<QWidget> scaleDialog_;
  QPointer<TForm_Lecture> pad_;
  QPointer<QWidget> midiSetup_;
  std::shared_ptr<class TMidiSetupEngine> midiSetupEngine_;
  std::shared_ptr<class TFilterDetector> filterDetector_;
  QPointer<TForm_GrandClavier> keyboard_;
  QPointer<TForm_SoundSupportInterface> support_;
  void CreatePad(int width);
  void SendPad(WParam w, LParam l = 0);
  TJustavoSettings settings_;
  std::unique_ptr<TIntonationCycle> cycle_;
  TClefCodes clefList_{};
  uint8_t clefCount_ = 0;
  TReadingCounts padRight_{}, padWrong_{};
  TReadingCountsByAccidental readRight_{}, readWrong_{};
};

}  // namespace vocaris
