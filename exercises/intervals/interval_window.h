#pragma once
// The window of the interval exercise: two notes are played, the pupil names
// the interval on the interval-name table or only says whether the second
// note went up or down on the direction table. The window runs the session
// (command button, answers and their marks, replay, transposition, the
// session clock and its pause), keeps its settings (interval_settings.h),
// takes answers from the computer keyboard and from MIDI keyboards, shares
// the MIDI output with the other exercise windows and, at the end, stores the
// session's result row and tells the main window.
//
// In a curriculum cycle (interval_cycle.h) the window runs one cycle with an
// objective and writes the cycle's state and progress into the pupil's lines.

#include <QPoint>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "exercises/frame/exercise_window.h"
#include "exercises/intervals/interval_cycle.h"
#include "exercises/intervals/interval_settings.h"
#include "exercises/intervals/interval_window_link.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace vocaris {

class TCustomIntonButton;
class TCtrlTempo2;
class THorloge;
class TMidiInput;
class TSpanivo;
class TSpanivoTableau;
class TSensTableau;
class TForm_Spanivo;
class TForm_Midi_SetUp;
class TMidiSetupEngine;
class TSkinnedPopupMenu;

// What the interval window asks of the windows that other modules bring:
// the range dialog ("Tessiture") and the quotation window ("Voir Exemple").
// Unset hooks do nothing. The range dialog tells the window its end with
// MsgChildClosed (4); the quotation window with MsgChildClosed (5).
struct TSpanivoHooks {
  std::function<void(TForm_Spanivo& window, TSpanivo& engine)> OpenRangeDialog;
  std::function<void(TForm_Spanivo& window, int interval)> ShowQuotation;
  std::function<void(TForm_Spanivo& window)> CloseQuotation;
};
TSpanivoHooks& SpanivoHooks();

// The one interval window (null while none is open).
extern TForm_Spanivo* Form_Spanivo;

class TForm_Spanivo : public TExerciseWindow, public TIntervalWindowLink {
public:
  // Free practice for `user` (code 0: nobody logged in). When no MIDI output
  // opens, the pupil is told (messages 14 and 15) and Failed() is true: the
  // caller closes the program.
  static TForm_Spanivo* CreateFreeMode(QWidget* owner, const TUser& user);
  // A curriculum cycle: line `cycleIndex` (0-based) of `user`'s cycle lists,
  // which the window updates; OpenIntervalCycle builds the mode. No start
  // screen, no return button, and no failed device stops the program.
  static TForm_Spanivo* CreateCycleMode(QWidget* owner, TUser& user, int cycleIndex);
  TForm_Spanivo(QWidget* owner, const TUser& user);
  ~TForm_Spanivo() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // ---- the session
  void StartIntervalMode(uint16_t mask);
  void StartDirectionMode();
  void CommandClick();
  void ModeClick();
  void ReturnClick();
  void ExitClick();
  void Transpose();
  void Replay();
  void CloseExercise();
  void FillResultRecord() override;
  bool StoresSessionOnClose() const override { return ResAutSave->isChecked() || cycleMode_; }
  bool RefusesClose() const override { return playing_; }
  bool RunsCurriculumCycle() const override { return cycleMode_; }
  // The group's mastery counters, as the exit keeps them.
  void KeepCycleProgress() override;
  void ClearTriedIntervals() override;
  // The engine draws the next question; what the pupil tried on the one
  // before is forgotten, whatever replaced it.
  void NewQuestion();
  void ShowRight();
  void ShowWrong();
  void Relabel();
  // Keys as virtual-key codes (platform/key_codes.h); true when taken.
  bool KeyDown(uint16_t key);
  void MidiInput(uint32_t message);
  // The window's settings record and groups (interval_settings.h).
  void SaveSettings(uint32_t groups);
  void ImportParams();
  void ExportParams();
  void EnsureDevice();
  void ReleaseDevices() override;
  void ReattachDevices();
  void ClockStopped();

  // ---- the curriculum cycle
  TIntervalCycle& Cycle() { return cycle_; }
  void SetTimeObjective(TDateTime time);
  void SetCountObjective(int32_t count);
  // The group moves: the next group (or the cycle validated after the last),
  // the previous one (nothing from group 1).
  void NextGroup();
  void PreviousGroup();
  // "@" on the progress, the result stored, the pupil told, the window closed.
  void ValidateCycle();
  // The objective is reached (or the pupil leaves): the mastery of the
  // current group is kept in the progress, the result stored, the window closed.
  void EndObjective();

  // ---- TIntervalWindowLink
  uint16_t MidiDevice() const override { return midiDevice_; }
  uint8_t RangeLowNote() const override { return settings_.RangeLow; }
  uint8_t RangeHighNote() const override { return settings_.RangeHigh; }
  QColor WindowColour() const override;
  WindowHandle Handle() const override { return handle_; }
  bool Paused() const override { return paused_; }
  bool CycleMode() const override { return cycleMode_; }
  bool AutoMatique() const override;
  void SetDeviceName(const QString& name) override;
  void SetActiveTable(TTableau3D* table) override;
  void SetHelpContext(int context) override { helpContext_ = context; }
  void EnableItem(TWindowItem item, bool on) override;
  void CheckItem(TWindowItem item, bool on) override;
  void SetPopup(const TTablePopup& popup) override;
  void ClearAnswerBox() override;
  void ReleaseQuotationWindow() override;
  void SetDirectionTableGone(bool gone) override { directionTableGone_ = gone; }
  void MarkAnswer(TTableau3D& table, int col, int row) override;
  void ClearAnswerMark(TTableau3D& table) override;

  // ---- state, for the main window and tests
  bool Playing() const { return playing_; }
  bool Closing() const { return closing_; }
  uint8_t CommandState() const { return commandState_; }
  bool Melodic() const { return melodic_; }
  TTableau3D* Table() const { return table_; }
  TSpanivoTableau* IntervalTable() const;
  TSensTableau* DirectionTable() const;
  TSpanivo* Engine() const;
  TIntervalWindowSettings& Settings() { return settings_; }
  int HelpContext() const { return helpContext_; }
  uint8_t ReferencePitchClass = 0;
  std::array<bool, 25> TriedIntervals{};
  int32_t NextPressCount = 0;
  uint8_t ReportKind = 0;
  // The cell under the pointer, as the keys answer with it (0: none).
  int PointerCol = 0, PointerRow = 0;
  // The short waits of keyboard and MIDI answers (a plain sleep by default;
  // tests make them instant).
  std::function<void(int ms)> Sleep;

  // ---- controls
  QWidget* Panel321;
  QWidget* Panel322;
  QLabel *Edit_1, *Edit_Juste, *Edit_Total, *Edit_Note, *Edit_Melodic;
  QLabel *Label_Juste, *Label_Total, *Label_Note, *Label_Melodic;
  QLabel *Label_Activite, *LabelPitREf, *Label_aide1, *Label_Aide2, *Label_Aide3, *Label_Aide4, *Label_Aide5;
  QComboBox* ComboBox1;
  QPushButton* Button_Combo;
  TCtrlTempo2* CTempo1;
  THorloge* Horloge = nullptr;
  TCustomIntonButton *Bouton_Interv, *Bouton_Sens, *Bouton_Explain, *Bouton_Exit, *Bouton_Retour, *Bouton_Command,
      *Bouton_Melo;
  QMenu *Fichier, *Paramshare, *Rendu1, *SetUp1, *Voir1, *Command1, *Device, *help1;
  QAction *SaveConfig, *ParamImport, *ParamExport, *Exit2, *Resultat1, *Resultat2, *ResAutSave, *Tessiture1,
      *PitchRefer, *HorlogeItem, *RePlay1, *Pause, *Harmonic1, *Melodic1, *AutoMaticM, *RePlayAuto, *Next2,
      *Adaptor1, *Change, *SetUp, *DeviceInfo, *hlpTableau, *hlpGeneral, *Vocaris1, *WebSiteItem, *APropos1;
  // Owner-drawn with the skin of the main window's menu.
  TSkinnedPopupMenu* PopupMenu1;
  QAction *Pop1, *Pop2, *Pop3, *Pop4, *Pop5, *Pop6;
  QAction *N8, *N9, *N10, *N11, *N12;
  // The instrument and volume set-up while it is open.
  TForm_Midi_SetUp* MidiSetup() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void BuildMenus();
  TCustomIntonButton* MakeButton(int32_t colour, int32_t colour2, int32_t fontColour);
  void LayoutBottomPanel();
  void LayoutButtons();
  void RelayoutTable();
  void ShowStartScreen(bool show);
  void SetCommand(uint8_t state, uint32_t caption);
  void PlayCurrent();
  void DestroyTables();
  void CreateMidiInputs();
  void FreeMidiInputs();
  void KeyAnswer(int col, int row, int delayMs);
  bool DirectionKey(uint16_t key);
  void ToggleIntervalAt(int col, int row);
  void ShowScores(bool withRight);
  void ApplyMelodic(bool melodic);
  void OpenReport(uint8_t kind);
  void OpenSettingsDialog();
  void PopupAt(const QPoint& global);
  void OpenMidiSetup();
  void EnsureDeviceBeforeSound();
  // ---- the frame's questions
  THorloge* SessionClock() const override { return Horloge; }
  bool ClockMayRun() const override { return table_ && commandState_ != 1; }
  void ResetStatistics() override;
  void StartNewSession() override;
  void TakeDevices() override { EnsureDevice(); }
  void SaveDefaultSettings() override;
  void SaveSettingsBits(uint32_t bits) override;
  void SetAutoSaveSettings(bool on) override { settings_.AutoSaveSettings = on; }
  uint8_t ReportKindValue() const override { return ReportKind; }
  void SetPrompt(const QString& text);
  void FitPrompt();
  QString WelcomeLine() const;
  void ApplyCommandOptions();

  // Ends of the cycle asked for while an answer is being marked run once the
  // table has finished with it (they free the table).
  void AfterAnswer(std::function<void()> action);

  TIntervalCycle cycle_;
  bool inAnswer_ = false;
  bool cycleEnding_ = false;
  TIntervalWindowSettings settings_;
  TTableau3D* table_ = nullptr;
  std::vector<std::unique_ptr<TMidiInput>> midiInputs_;
  bool midiInputsFreed_ = false;
  bool cycleMode_ = false;
  bool playing_ = false;
  bool closing_ = false;
  bool directionTableGone_ = true;
  bool melodic_ = true;
  uint8_t commandState_ = 1;
  int helpContext_ = 21;
  int pendingCol_ = 255, pendingRow_ = 255;
  int statusRetries_ = 0;
  QPointer<TForm_Midi_SetUp> midiSetup_;
  // What the set-up window reads and changes of the table's engine.
  std::unique_ptr<TMidiSetupEngine> midiSetupEngine_;
  bool tablePopupOpens_ = false;  // the table's menu opens on a right click
  WindowHandle lastDialog_ = 0;
};

}  // namespace vocaris
