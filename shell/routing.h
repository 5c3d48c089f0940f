#pragma once
// The main window's traffic control, without a window: which exercise window
// is open and holds the sound devices, what the numbered messages of the
// exercise windows, the login window and the sound set-up program do, and
// the three child programs started from the menu.
//
// The exercise windows and the login window are built elsewhere; they reach
// the main window through the small link interfaces below, created by
// factories registered once per process (RegisterExerciseWindow,
// RegisterLoginWindow). A block whose window has no factory stays calm: the
// click does nothing and the blocks are as before.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/date_time.h"
#include "platform/messages.h"

class QWidget;

namespace vocaris {

// The exercise modules of the four blocks.
enum class TModule : uint8_t { Intervals = 0, Intonation = 1, Melody = 2, Rhythm = 3 };
constexpr int kModuleCount = 4;

// The six blocks, in the order the main window creates them.
enum TBlockIndex : int { kHelpBlock = 0, kUserBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock };
constexpr int kBlockCount = 6;
int BlockOfModule(TModule module);

// The main window's Tag while an exercise window works.
constexpr int kExerciseWorkingTag = 56442;
// The Tag of a window that refused to open (its database session failed).
constexpr int kRefusedTag = 122;
// The application tag while the sound set-up program is in front.
constexpr int kSoundSetupInFrontTag = 12;

// What the main window needs of an exercise window (TForm_Spanivo,
// TForm_Justavo, TForm_Cantabo, TForm_Pulsaro). The window itself receives
// the numbered messages at Handle(): MsgExerciseTakeOver, MsgExerciseHandOver
// and the forwarded MsgMidiOutStatus. It tells the main window (MainWindow())
// of itself with MsgExerciseRegister (WParam 0, LParam = Handle()),
// MsgExerciseActivated (LParam = Handle()) and, when it has closed, posts
// MsgChildClosed with its code (6 intervals, 7 intonation, 13 melody, 17
// rhythm). Destroying the link releases the window when it still exists
// (deleteLater: it may be in the middle of sending).
class TExerciseWindowLink {
public:
  virtual ~TExerciseWindowLink();
  virtual WindowHandle Handle() const = 0;
  // Makes the window visible and brings it to the front.
  virtual void ShowWindow() = 0;
  // Shown again as it was (out of the minimised state, maximised if it was),
  // in front and active: where a refusal sends the pupil.
  virtual void BringBack() = 0;
  virtual bool IsMaximised() const { return true; }
  virtual void Maximise() {}
  // Closes the window; it posts its MsgChildClosed code.
  virtual void CloseWindow() = 0;
  // Sets all its texts from the message tables (language change).
  virtual void Relabel() = 0;
  // Its session clock, when it has one.
  virtual void StartClock() {}
  virtual void StopClock() {}
  // Its own activation and deactivation handlers (melody, intervals).
  virtual void Activated() {}
  virtual void Deactivated() {}
  // The help flag set on MsgHelpState.
  virtual void SetHelpOpen(bool) {}
  // kRefusedTag when the window could not open its database session and has
  // said so (rhythm window).
  virtual int Tag() const { return 0; }
  // The interval window shows its answer table at its next layout.
  virtual void ShowAnswerTableAtNextLayout() {}
};

// Creates a module's window in free practice (owner: the application; the
// rhythm factory also makes the rhythm data module, which the link frees).
using TExerciseFactory = std::function<std::unique_ptr<TExerciseWindowLink>()>;
void RegisterExerciseWindow(TModule module, TExerciseFactory factory);
TExerciseFactory ExerciseWindowFactory(TModule module);

// What the main window needs of the login window TForm_UserName. The window
// posts MsgChildClosed 25 when it closes and sends MsgLoginDone (LParam =
// Handle()) after every login, logout and mode change.
class TLoginWindowLink {
public:
  virtual ~TLoginWindowLink();
  virtual QString LoginName() const = 0;
  virtual uint16_t LoginCode() const = 0;  // 0: nobody
  virtual QString LoginSchema() const = 0;
  virtual QString LoginCycles() const = 0;  // the user's CurrentCycle text
  virtual bool TimeLimitChecked() const = 0;  // CheckBox2
  virtual bool EvolutionChecked() const = 0;  // CheckBox_Evolution
  virtual TDateTime TimeLimit() const = 0;    // DateTimePicker1, a time of day
  virtual int Tag() const = 0;                // kRefusedTag: it refused to open
  virtual WindowHandle Handle() const = 0;
  virtual void ShowWindow() = 0;  // not modal
  virtual void CloseWindow() = 0;
};
// `owner` is the user block.
using TLoginFactory = std::function<std::unique_ptr<TLoginWindowLink>(QWidget* owner)>;
void RegisterLoginWindow(TLoginFactory factory);
TLoginFactory LoginWindowFactory();

// What the router asks of the main window.
class TRoutingHost {
public:
  virtual ~TRoutingHost();
  virtual void SetBlockEnabled(int block, bool enabled) = 0;
  virtual void SetExerciseBlocksVisible(bool visible) = 0;
  virtual void CoolBlock(int block) = 0;
  // ShowDialogText with a message, and a plain message box with a message.
  virtual void ShowText(int message) = 0;
  virtual void ShowPlainMessage(int message) = 0;
  virtual MsgResult Send(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam) = 0;
  virtual void SetHighPriority(bool high) = 0;
  virtual void Beep() {}
  // The curriculum sequence's next step, after an exercise window closed.
  virtual void NextSessionEvolution() {}
  // "IsModeEvolution" to every program.
  virtual void SendEvolutionBroadcast() {}
  // The about box has closed: the menu item comes back, the main window's
  // activation runs.
  virtual void AboutBoxClosed() {}
  // The running results explorer and curriculum editor end.
  virtual void EndExplorerAndEditor() {}
  virtual void RepaintLabels() {}
  // Ends the sound set-up program started from the menu; true when it ran.
  virtual bool EndSoundSetupProgram() { return false; }
  virtual void PauseMs(int) {}
  // Whether an exercise window may open now: false (said to the pupil) when
  // the pupil's settings cannot be read, the base held by another program.
  virtual bool ExerciseMayOpen() { return true; }
};

// The routing state machine of the main window.
class TExerciseRouter {
public:
  explicit TExerciseRouter(TRoutingHost& host);
  ~TExerciseRouter();

  // A numbered message for the main window (MsgChildClosed, MsgExercise*,
  // MsgMidiOutStatus, MsgHelpState, MsgRhythmWindow); true when it was one.
  bool HandleMessage(uint32_t msg, WParam wParam, LParam lParam);
  // The registered "MidiOutTest" from the sound set-up program; false when
  // it is passed on (other WParam values).
  bool MidiOutTest(WParam wParam);

  // Block clicks.
  void ClickExerciseBlock(TModule module);
  // `owner` is the user block (the login window's owner).
  void ClickUserBlock(QWidget* owner);
  // A click that needs every exercise window closed (the user block, the
  // pupil's name): while one is open the pupil is told so, as the exercise
  // blocks do, and the open windows come back to the front. True when refused.
  bool RefuseWhileExerciseOpen();
  // The open exercise windows back to normal state, in front.
  void ShowOpenWindows();

  void AppActivate();
  void AppDeactivate();
  // The application's help event: the result says whether it was handled,
  // `callHelp` whether the platform's help runs.
  bool HelpHook(uint16_t command, bool& callHelp);

  // Closes every exercise window at the main window's end (intonation,
  // melody, rhythm, then intervals) and forgets them.
  void CloseAll();

  // Relabels every open exercise window.
  void RelabelWindows();

  // State.
  uint8_t OpenExerciseCount = 0;
  std::array<bool, kModuleCount> WindowOpen{};  // IntervalWindowOpen ... RhythmWindowOpen
  WindowHandle ActiveExercise = 0;
  int Tag = 0;  // the main window's Tag
  bool EvolutionMode = false;
  bool HelpOpen = false;
  bool Closing = false;  // MainWindowClosing
  std::array<bool, kBlockCount> BlockEnabled{true, true, true, true, true, true};

  TExerciseWindowLink* Window(TModule module) const { return windows_[static_cast<int>(module)].get(); }
  TLoginWindowLink* LoginWindow() const { return login_.get(); }
  // For the curriculum sequence: a window opened by a cycle opener.
  void AdoptWindow(TModule module, std::unique_ptr<TExerciseWindowLink> link);
  void CloseLoginWindow();
  // The curriculum session disables and gives back the blocks itself.
  void EnableBlocks(std::initializer_list<int> blocks, bool enabled) { Enable(blocks, enabled); }

private:
  void Enable(std::initializer_list<int> blocks, bool enabled);
  void ExerciseClosed(TModule module);
  void RestoreOtherWindows(TModule module);
  // True when the module's block is disabled: it opens nothing, and outside
  // the evolution mode says why and brings the other windows back.
  bool RefuseDisabledBlock(TModule module);
  bool OpenWindow(TModule module);
  TRoutingHost& host_;
  std::array<std::unique_ptr<TExerciseWindowLink>, kModuleCount> windows_;
  std::unique_ptr<TLoginWindowLink> login_;
};

// ---------------------------------------------------------------- child programs

// The running child programs started from the menu (the curriculum editor is
// shared with the curriculum-progress window).
extern std::unique_ptr<QProcess> ExplorerProcess;
extern std::unique_ptr<QProcess> EditorProcess;

// Ends a child program that still runs and forgets it.
void EndChildProgram(std::unique_ptr<QProcess>& process);
// Starts a companion program of the suite by its documented name from the
// program folder (never the current folder), ending the earlier one kept in
// `process` first. `argument` stands for the documented command line (the
// results explorer reads its last character). False when the file is
// missing or cannot start.
bool StartChildProgram(std::unique_ptr<QProcess>& process, const QString& documentedName,
                       const QString& argument = QString());
bool StartChildProgram(std::unique_ptr<QProcess>& process, const QString& documentedName,
                       const QStringList& arguments);

// The results explorer's command line: "VocarExplorer.exe2" on the network
// base, "VocarExplorer.exe1" on the local base.
QString ExplorerCommandLine(bool networkBaseInUse);

}  // namespace vocaris
