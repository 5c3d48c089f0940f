#pragma once
// The training program's home screen: a full-screen picture with the six
// perspective menu blocks (help, user, intervals, intonation, melody,
// rhythm), the base label, the other-tasks and exit labels, the skinned
// popup menu of the other tasks, the language switch, and the routing of
// the exercise windows and child programs (shell/routing.h holds the rules).

#include <QImage>
#include <QLabel>
#include <QLibrary>
#include <QWidget>
#include <array>
#include <functional>
#include <future>
#include <memory>

#include "dbstructure/schema.h"  // kStructureVersion, the structure this program needs ("VocarInst")
#include "dbstructure/user.h"
#include "platform/messages.h"
#include "shell/curriculum_session.h"
#include "shell/menu_blocks.h"
#include "shell/routing.h"

class QAction;
class QActionGroup;

namespace vocaris {

class TForm_Hint;
class TLocalChannel;
class TSkinnedPopupMenu;

// Which block's hint the hint window shows: 0 none, 1 help, 2 user,
// 3 intervals, 4 intonation, 5 melody, 6 rhythm.
extern uint8_t HintState;
// The hint window of the program (created by the start-up; may be none).
extern TForm_Hint* HintWindow;
// The answer of the audio-capture probe at the main window's first
// activation; the melody and intonation windows offer their sung and
// instrument answers only when it is true. The capture objects themselves
// are the Kept* ones of sound/wave_to_midi.h, freed when the main window closes.
extern bool SharedAudioCaptureAvailable;

// A label of the main window that reports clicks and mouse moves. A click is
// a press and a release of the left button on the label: what it opens (the
// other tasks' menu) comes up with the button already up, so the end of the
// click can never land on it and choose an item.
class TMainLabel : public QLabel {
public:
  explicit TMainLabel(QWidget* parent);
  std::function<void()> OnClick, OnMouseMove;
  // The label's own colour and the one it takes under the mouse.
  void SetColours(const QColor& normal, const QColor& hot);
  void SetHot(bool hot);
  bool IsHot() const { return isHot_; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // While hot: the pointer's moves anywhere in the program.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ApplyColour();
  QColor normal_, hot_;
  bool isHot_ = false;
  bool pressed_ = false;  // the left button went down on the label
};

// A menu block of the main window: its click and hint replace the base
// block's mouse-down behaviour.
class TMainBloc : public TBloc1 {
public:
  TMainBloc(QWidget* owner, int index, const TBlockParams& params, const QImage& background);
  int Index() const { return index_; }
  std::function<void()> OnClick, OnHover, OnLeave;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int index_;
};

class TForm_Vocaris : public QWidget, public TMessageReceiver, public TRoutingHost {
public:
  // Creates the window as the start-up does: base choice, structure check,
  // background, blocks, labels, menu, first activation. The window takes the
  // screen's size (ScreenSize()).
  TForm_Vocaris();
  ~TForm_Vocaris() override;

  // The structure-version check: runs the structure library's install when
  // the installed version is older than kStructureVersion. Always true.
  bool ControlInstall();
  // Sets every caption and hint from the message tables and relabels the
  // open exercise windows.
  void Relabel();
  // The language switch (0 French, 1 English); always true.
  bool ApplyLanguage(uint8_t language);

  // Menu and label handlers.
  void Franais1Click();
  void English1Click();
  void quitClick();
  void AProposClick();
  void WebSiteItemClick();
  // The status line: logs the pupil out (not while an exercise window is open).
  void Label1Click();
  void Label2Click();
  void Label3Click();
  void Label_actionClick();
  void VocarExplorerClick();
  void ChoisirlaSortie1Click();
  void MenuSchemDirClick();

  // The main window's activation (also run once during creation).
  void FormActivate();
  void AppActivate() { router_.AppActivate(); }
  void AppDeactivate() { router_.AppDeactivate(); }

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // TRoutingHost
  void SetBlockEnabled(int block, bool enabled) override;
  void SetExerciseBlocksVisible(bool visible) override;
  void CoolBlock(int block) override;
  void ShowText(int message) override;
  void ShowPlainMessage(int message) override;
  MsgResult Send(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam) override;
  void SetHighPriority(bool high) override;
  void Beep() override;
  void SendEvolutionBroadcast() override;
  void AboutBoxClosed() override;
  void EndExplorerAndEditor() override;
  bool ExerciseMayOpen() override;
  void RepaintLabels() override;
  bool EndSoundSetupProgram() override;

  TExerciseRouter& Router() { return router_; }
  WindowHandle Handle() const { return handle_; }
  TMainBloc* Block(int index) const { return blocks_[index]; }
  // The picture behind the blocks; it is drawn off the interface thread while
  // the window first shows, and this waits for it.
  const QImage& BackgroundBitmap() {
    TakeBackground();
    return background_;
  }
  TLocalChannel* Channel() const { return channel_.get(); }

  TMainLabel *Label1, *Label2, *Label3, *Label_action;
  TSkinnedPopupMenu* PopupMenu1;
  QAction *VocarExplorer, *ChoisirlaSortie1, *Langue1, *Franais1, *English1, *quit, *WebSiteItem, *MenuSchemDir,
      *APropos;
  QAction *N3;

  // Replaces the curriculum session sequence started after a login in
  // evolution mode (tests); true when a session runs.
  static std::function<bool(TForm_Vocaris&)> StartSessionEvolutionHook;

  // ---- the curriculum session
  // Starts the session after a login in curriculum mode: the pupil's open
  // cycles (the step-0 cycles of the curriculum when none is stored yet) get
  // their windows one after the other. False, with the pupil told, when no
  // cycle is open: the pupil then practises freely.
  bool StartSessionEvolution();
  // Opens the window of the session's current cycle; a cycle whose window
  // cannot open is passed over (it stays open for a later session).
  void StartCycle();
  // After each window of the session: the next cycle, or the end of the
  // session (progress stored, pupil logged out).
  // Before the next cycle's window the pupil is asked whether to go on; "No"
  // ends the session as its last window would.
  void NextSessionEvolution() override;
  // Validated cycles give way to their follow-ups, and the pupil's
  // `CurrentCycle` is written.
  void SaveCurrentCycle();
  void SetNextCycle();
  // The pupil has completed the curriculum: off its list of users.
  void UnScribeUserSchema();
  // The desktop session ends (logout, a signal; never a checkpoint) during a
  // curriculum session, once the open windows have written their cycles'
  // lines: the progress is stored as the end of the sequence stores it, once;
  // the sequence then goes no further, whatever closes after.
  void KeepCurriculumSessionUnasked();

  TUser CurrentUser;
  TCurriculumSession Session{CurrentUser};
  TDateTime SessionTimeLimit = 0;  // the login's time of day
  QString BaseCaption;
  bool FirstActivation = true;
  int ScreenPixelsPerInch = 96;
  bool StructureLibraryLoaded() const { return structureLibrary_.isLoaded(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent*) override;

private:
  void CreateBlocks();
  void CreateMenu();
  void PlaceLabels();
  void BlockHover(int index);
  void BlockClick(int index);
  // The keyboard's way over the blocks: the next shown block after `step`
  // (+1 or -1) from the hot one lights up as the pointer would light it.
  void StepHotBlock(int step);
  int HotBlock() const;
  void ShowBaseLabel();
  void OnLoginDone();
  void ReceiveRegistered(uint32_t msg, WParam wParam, LParam lParam);
  void CaptionFromUser();
  QString StatusText() const;
  // The session's next step; `askFirst` when a window of the session has just
  // closed (a cycle passed over without a window asks nothing).
  void AdvanceSession(bool askFirst);

  TExerciseRouter router_;
  std::array<TMainBloc*, kBlockCount> blocks_{};
  // Puts the drawn picture behind the window and its blocks (once).
  void TakeBackground();
  QImage background_;
  std::future<QImage> pendingBackground_;
  QLibrary structureLibrary_;
  std::unique_ptr<TLocalChannel> channel_;
  WindowHandle handle_ = 0;
  bool closed_ = false;
  // The desktop session's end stored the curriculum session.
  bool sessionKeptAtEnd_ = false;
};

// The main window while it exists.
extern TForm_Vocaris* Form_Vocaris;

// Leaves the program through its normal exit: the main window closes (the
// logged-in user leaves the active-users file), this computer's locks are
// released and the event loops end. An exercise window calls it when no MIDI
// output device can be opened.
void LeaveVocaris();
// True once LeaveVocaris has run the exit sequence (the start-up then does
// not run it again).
bool VocarisLeft();

}  // namespace vocaris
