#pragma once
// The frame of the exercise windows (intervals, melody, and the intonation
// and rhythm windows to come): what each of them does the same way, so that
// a window keeps only its own rules.
//
// - Life cycle: the window registers its handle for the numbered messages,
//   holds the screen saver off while it is open, tells the main window of
//   its activation, its end (once, with the window's own code) and of the
//   help it opened; it gives up and takes back the shared MIDI output when
//   another exercise window or a dialog asks (MsgExerciseHandOver,
//   MsgExerciseTakeOver).
// - Devices: the output devices listed in the window's device box, the
//   stored one (`MidiOutDevice`) tried first, then the first that opens; the
//   box itself and the pupil's choice in it.
// - Clock and pause: the clock's stop opens the pause window; its end lets
//   the clock run again when the window says it may.
// - Results: the duration from the clock (the time spent under a countdown)
//   or, for a curriculum cycle, the time the window was active, counted here;
//   the automatic save, the session report window and the report's requests.
// - Settings: the save-parameters dialog and its answers, and the results
//   menu's automatic saving.
// - Help and the help menu.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "controls/control_support.h"
#include "dbstructure/user.h"
#include "foundation/date_time.h"
#include "platform/messages.h"
#include "platform/screen_saver.h"
#include "shell/session_report.h"
#include "shell/unsaved_session.h"

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;

namespace vocaris {

class THorloge;
class TMidiOut;
enum class TSaveParamOwnerKind;

// Gives each item of `menu` (and of its submenus) that has no mnemonic one
// of its own: the first letter of the item, a word's first letter before
// any other, not yet used in that menu. Items that have one keep it.
void GiveMenuMnemonics(QMenu* menu);
// The same for the titles of a menu bar, where two titles with one mnemonic
// ("&Activité", "&Aide") are also told apart: the later one takes another.
void GiveMenuBarMnemonics(QMenuBar* bar);

// An exercise window's caption while it runs a cycle of the pupil's
// curriculum: the caption's own part (anything after its first " *** " goes),
// then the mode, the curriculum and the cycle, e.g.
// "Cantabo - Anne *** Evolution mode *** Master plan: Solfège *** Cycle: Voix 1".
QString CurriculumCaption(const QString& caption, const QString& curriculum, const QString& cycle);
// The welcome line of an exercise window: "Welcome to CANTABO: Melodic dictation".
QString WelcomeText(const QString& welcome, const QString& program, const QString& activity);

class TExerciseWindow : public QMainWindow, public TMessageReceiver {
public:
  // `closedCode`: the code of MsgChildClosed that tells the main window the
  // window has ended.
  TExerciseWindow(QWidget* owner, const TUser& user, WParam closedCode);
  ~TExerciseWindow() override;

  WindowHandle Handle() const { return handle_; }
  bool Failed() const { return failed_; }
  bool Paused() const { return paused_; }
  const TUser& User() const { return user_; }
  const TResultat& Results() const { return results_; }
  // The time the window was the active one in this session, up to now: a
  // curriculum cycle's duration (see StartActiveTime).
  TDateTime ActiveTime() const;
  // The main window's help flag (MsgHelpState).
  void SetHelpOpen(bool open) { helpOpen_ = open; }
  // Whether the desktop's screen saver is held off by this window.
  bool HoldsScreenSaver() const { return screenSaver_.held; }
  // Free practice fills the screen when the exercise starts; tests keep the size.
  bool MaximiseOnStart = true;
  // The session clock as the main window runs it (another window's turn):
  // it starts only outside a pause and when the window says it may.
  void StartSessionClock();
  void StopSessionClock();
  // A new session's clock: zeroed, and running again if it ran. A countdown
  // (a curriculum cycle's objective) is the cycle's, left as it is.
  void RestartSessionClock();
  // The desktop session ends (logout, shutdown: a signal or the session
  // manager's die, never its checkpoints): a scored session the pupil has not
  // refused is stored as it stands, without a question nobody is there to
  // answer, and noted for the next start to tell; when the base refuses it,
  // it is kept with the refusal, to be stored as soon as the base takes it. A curriculum cycle's session is stored as its own end stores
  // it, its progress written into the pupil's lines first, with nothing noted.
  void KeepSessionUnasked();
  // The same for every exercise window open; then the main window stores
  // the pupil's curriculum progress as the end of the sequence would.
  // A session neither stored nor kept is let go with a closing note, told at
  // its pupil's next login, that names it and its mark.
  static void KeepOpenSessionsUnasked();
  // The session manager's request that starts a logout: every open window's
  // session is stored, or kept, as the logout's end would (the pupil goes on
  // with a new one if the logout is called off). One that neither the base
  // nor the settings take is said, when the manager lets the program speak,
  // in the box of a failed end (Retry or let go); else it waits for the end.
  static void EndOpenSessionsAtLogout();

protected:
  // ---- what each window tells the frame
  virtual THorloge* SessionClock() const = 0;
  // The clock may run again once the pause ends.
  virtual bool ClockMayRun() const = 0;
  virtual void FillResultRecord() = 0;
  // The session's statistics start again: its counters, and its start.
  virtual void ResetStatistics() = 0;
  virtual void ReleaseDevices() = 0;
  virtual void TakeDevices() = 0;
  // The save-parameters dialog's answers: defaults, the chosen groups (its
  // mask bits), the automatic saving at closing.
  virtual void SaveDefaultSettings() = 0;
  virtual void SaveSettingsBits(uint32_t bits) = 0;
  virtual void SetAutoSaveSettings(bool on) = 0;
  // The kind of report the window asks for (interval windows: 1 = per interval).
  virtual uint8_t ReportKindValue() const { return 0; }

  // ---- the window's size before the exercise fills the screen
  // `wanted`, less what a smaller screen cannot hold with a window manager's
  // title bar and borders: the frame never runs below the screen.
  void ResizeWithinScreen(QSize wanted);

  // ---- the main window
  void SendMain(uint32_t msg, WParam w, LParam l);
  // MsgChildClosed with the window's code, once.
  void TellMainClosed();

  // ---- devices
  // Lists the outputs in `box` and opens the stored one, else the first that
  // opens, on a probe; the window's device and its name follow. When none
  // opens the pupil is told (messages 14 and 15), Failed() is true and the
  // result is false.
  bool ProbeMidiOutputs(QComboBox* box);
  // Opens `out` on the window's device, or `fallback` finds another (the box
  // and the device name follow). False when nothing opens: the pupil is told
  // and the window closes.
  bool OpenWindowOutput(TMidiOut& out, QComboBox* box, const std::function<bool(uint16_t&)>& fallback);
  // The device box: the list of the outputs and the button that hides it,
  // both made hidden on `parent`; the button hides both.
  void BuildDeviceBox(QWidget* parent, QComboBox*& box, QPushButton*& hideButton);
  // The box in front, on the window's device.
  void ShowDeviceBox(QComboBox* box, QPushButton* hideButton);
  // The pupil chose output `index` in `box`: `out` opens it. When it does
  // not, the pupil is told (messages 13 and 16), `out` opens the window's
  // device again, the box shows it and the result is false; when it does,
  // KeepWindowOutput.
  bool SwitchWindowOutput(TMidiOut& out, QComboBox* box, int index);
  // The window's device is output `index` of `box` from now on, and the
  // choice is stored.
  void KeepWindowOutput(QComboBox* box, int index);

  // ---- clock and pause
  // The session clock on `parent`, telling this window of its stop and its alerts.
  THorloge* CreateSessionClock(QWidget* parent, int left, int top, int height, TColor colour);
  void ShowPause();
  void PauseEnded();
  // The session's duration as it stands now, whichever way the session ends
  // (the pupil's Quit, automatic saving, the close box, a logout, a signal):
  // the time spent under a countdown, else with `activeTime` the time the
  // window was active (a curriculum cycle), else the clock's elapsed time.
  // Every end fills the duration here, so none has to close a period first.
  void FillDuration(bool activeTime = false);

  // ---- the session's active time (a curriculum cycle's duration)
  // A period runs while the window is the active one; the frame follows the
  // window's activation itself. The time read includes the period running,
  // and a period closed twice counts once.
  // A new session counts from zero, from now.
  void StartActiveTime();
  // The session's own end (its objective, its validation): the period running
  // is added and no other opens, whatever the window does afterwards.
  void StopActiveTime();

  // ---- the session's store: one path for every window and every end
  enum class TSessionStore { Nothing, Stored, Kept, Failed };
  // Stores the session as it stands, the sessions kept from earlier ends
  // first. Stored only once its row is in the base, which alone marks it
  // saved (SessionStored). A base another program holds is not waited for:
  // the session is kept on this computer and stored behind (store_wait.h),
  // and leaves the window as a stored one does (Kept). A failure leaves it
  // unsaved, with what the pupil is to be told in `notSaved` and the row
  // that failed in `failed`.
  TSessionStore StoreSession(QString* notSaved = nullptr, std::optional<TStoredSession>* failed = nullptr,
                             bool atDesktopEnd = false);
  // The same in the middle of a session (the report's Save): a failure is
  // told, and the session goes on unsaved.
  TSessionStore StoreSessionTelling();
  // The session ends here: every way out of the window (its Return, its Exit,
  // the close box, the pupil logging out, the program quitting, another
  // pupil's login) comes here before the window's own closing. A logged-in
  // pupil's scored session is stored when the window stores its sessions
  // itself (automatic saving, a curriculum cycle), else the pupil is asked
  // once. A store that fails is told with its cause and the session is kept
  // (KeepUnsavedSession), to be stored as soon as the base takes it; when it
  // cannot be kept either, the pupil is told why and may try both again
  // (after freeing space) or let it go. Nothing is left behind in the window.
  void EndSession();

  // ---- the session, as each window keeps it
  // Fills `results_` (answers, mark, saved) for the question; the result
  // record by default.
  virtual void FillUnsavedSession() { FillResultRecord(); }
  // The session's row as it would be stored now; none when there is nothing
  // to store (no pupil, no answer, stored already). By default the result
  // record's, filled first.
  virtual std::optional<TStoredSession> SessionToStore();
  // The row is in the base, or kept on this computer to be stored behind:
  // what the window does once its session is stored. By default a new
  // session starts.
  virtual void SessionStored() { StartNewSession(); }
  // The session has left the window, stored (the report's Save, the
  // window's own store), kept, or let go (the pupil let it go, or it was
  // kept for the next start after a refusal): nothing of it is left to store
  // here, and what the pupil does from now on (after a logout called off,
  // say) is a new session, with its own start and counters, so that no row
  // carries this one's answers or its start again. By default the
  // statistics start again.
  virtual void StartNewSession() { ResetStatistics(); }
  // While `on`, the session's end is the moment it was held: a window whose
  // duration reads the time at the store keeps that moment, so that the time
  // the end's question and failure boxes stay open is not the pupil's work.
  virtual void HoldSessionEnd(bool on) { (void)on; }
  // The window stores the session itself when it closes (automatic saving,
  // a curriculum cycle): nothing to ask.
  virtual bool StoresSessionOnClose() const { return false; }
  // The window will refuse this close (a melody playing, a pause): no question yet.
  virtual bool RefusesClose() const { return false; }
  // The window runs a cycle of the pupil's curriculum, whose session goes
  // with the cycle's progress when the window closes.
  virtual bool RunsCurriculumCycle() const { return false; }
  // Writes the cycle's state and progress into the pupil's lines as the
  // window's own end of the cycle (its exit, its objective) writes them;
  // nothing once the cycle has ended or was validated.
  virtual void KeepCycleProgress() {}

  bool event(QEvent* e) override;

  // ---- results and settings
  void OpenReportWindow();
  void OpenSaveParamDialog(TSaveParamOwnerKind kind, bool autoSave);
  // The results menu's automatic saving: a checkable item, enabled only for
  // a logged-in pupil; the pupil's choice goes back to the pupil's row at
  // closing when the pupil changed it.
  QAction* AddResultsAutoSaveItem(QMenu* menu);
  void ShowResultsAutoSave(bool stored);
  void StoreResultsAutoSave();

  // ---- help
  void OpenHelp(int topic, bool tellMain = false);
  // The help shown from the window goes; the main window's help flag follows.
  void QuitHelp();
  // The shared items of the help menu: the product's web site (only when the
  // installation recorded its address; null otherwise) and the about box.
  QAction* AddWebSiteItem(QMenu* menu);
  QAction* AddAboutItem(QMenu* menu);
  // The help menu: the contents of the exercise's help (F2) and the page of
  // what the pupil is doing (F1), each opened by the window, the program's
  // help (F3), the web site and the about box.
  struct THelpMenu {
    QMenu* Menu = nullptr;
    QAction *Contents = nullptr, *Context = nullptr, *Program = nullptr, *WebSite = nullptr, *About = nullptr;
  };
  const THelpMenu& AddHelpMenu(QMenuBar* bar, std::function<void()> openContents, std::function<void()> openContext);
  // Its captions: the messages of the contents and of the context (whose
  // caption names its key, which the menu shows by itself).
  void RelabelHelpMenu(uint32_t contents, uint32_t context);
  // The parts that take their texts from the tables themselves (the clock,
  // the choosers, the led buttons) relabel as at a change of the toolkit's
  // language: each window's Relabel ends with it.
  void RelabelParts();

  // The messages every exercise window answers the same way; false when
  // the message is the window's own.
  bool HandleFrameMessage(uint32_t msg, WParam w, LParam l);

  TUser user_;
  WindowHandle handle_ = 0;
  TResultat results_;
  uint16_t midiDevice_ = 0;
  QString deviceName_;
  bool failed_ = false;
  bool paused_ = false;
  bool helpOpen_ = false;
  QPointer<QWidget> pauseWindow_;
  QPointer<QWidget> reportWindow_;
  QPointer<QWidget> saveDialog_;
  TScreenSaverHold screenSaver_;
  // The clock restarts after a pause only while the window is active.
  bool pauseEndNeedsActivation_ = false;

private:
  // An EndSession is under way (its questions may be up).
  bool endingSession_ = false;
  // The session leaves the window unstored: a new session starts, and
  // nothing of this one is asked about or stored here again.
  void LetSessionGo();
  // A store that failed at the session's end (`row`, the base's refusal
  // `notSaved`, and whether the settings kept it): the pupil is told; when
  // it was not kept, the box names the session and its mark, and the pupil
  // may try both again (Retry) or let it go. True once stored.
  bool TellFailedStore(TStoredSession row, QString notSaved, TKeepResult kept, bool atDesktopEnd);
  // A session the desktop's end found neither stored nor kept.
  struct TLostSession {
    TStoredSession Row;
    QString NotSaved;
    TKeepResult Kept;
  };
  // The desktop's end, unattended: the session stored, else kept; what
  // neither takes is returned, still in the window.
  std::optional<TLostSession> EndSessionUnasked();
  // A session stored at the desktop's end is noted for the next start.
  void NoteStoredAtDesktopEnd();
  void OpenActivePeriod();
  void CloseActivePeriod();
  // The active time: whole periods, the start of the running one (0 when
  // none runs), and whether the session's end stopped the count.
  TDateTime activeTime_ = 0;
  TDateTime activeSince_ = 0;
  bool activeTimeStopped_ = false;
  WParam closedCode_;
  bool closedTold_ = false;
  QAction* resultsAutoSave_ = nullptr;
  bool resultsAutoSaveChanged_ = false;
  THelpMenu helpMenu_;
};

}  // namespace vocaris
