#pragma once
// The desktop's session manager, spoken to directly (XSMP, through the
// system's libSM and libICE). A session manager asks its programs to save at
// checkpoints (a "save session" of the desktop, a periodic save) while the
// user goes on working, and with the same request at the start of a logout;
// only its "die" ends the desktop session. The toolkit's own client tells
// the two apart to nobody and turns the die into an ordinary quit, whose
// windows would ask their questions at a logout; so the training program
// keeps the toolkit out and answers the manager itself:
// - a save request is answered at once: nothing ends, nothing is asked;
// - except the save that starts a logout (its shutdown flag), when work is
//   registered for it (AtLogoutSave): the program answers once that work is
//   done, and the work may ask the manager's leave to speak to the user;
// - the die is a real end: SessionEnds(kSessionManagerDie) (quit_signals.h).

#include <QByteArray>
#include <functional>

namespace vocaris {

// Before the QApplication is made: the toolkit does not join the session
// manager. The desktop's address (SESSION_MANAGER) is kept for
// JoinDesktopSessionManager and given back to the environment once the
// application is made, for the programs this one starts.
void KeepToolkitOutOfSessionManager();
// Whether KeepToolkitOutOfSessionManager was called in this process.
bool ToolkitKeptOutOfSessionManager();

// Joins the session manager at `address` (the one KeepToolkitOutOfSessionManager
// kept when empty); nothing without one. True when joined. Once a
// QCoreApplication exists; the manager's messages are read on its thread.
bool JoinDesktopSessionManager(const QByteArray& address = {});
// Leaves it (a run's end; tests). Joined again only by JoinDesktopSessionManager.
void LeaveDesktopSessionManager();
bool DesktopSessionManagerJoined();

// A run's membership: joined when made (as JoinDesktopSessionManager()), left
// when it goes, however the run ends (its Quit, SIGTERM, SIGHUP, a start
// given up): the manager is told that the program leaves rather than finding
// its socket gone.
class TDesktopSessionMembership {
 public:
  TDesktopSessionMembership() { JoinDesktopSessionManager(); }
  ~TDesktopSessionMembership() { LeaveDesktopSessionManager(); }
  TDesktopSessionMembership(const TDesktopSessionMembership&) = delete;
  TDesktopSessionMembership& operator=(const TDesktopSessionMembership&) = delete;
};
// The client id the manager gave, empty when not joined.
QByteArray DesktopSessionClientId();

// Work done when the manager's save request starts a logout, on the
// application's thread, before the program answers the request (a die that
// comes meanwhile waits for it). Checkpoints run none of it.
void AtLogoutSave(std::function<void()> work);
// Within that work: asks the manager's leave to show an error box and waits
// for its answer. True once granted (the program then speaks until its work
// is done); false when the logout's request allows no interaction, or the
// manager called the logout off, ended the session or went meanwhile.
bool AskLeaveToSpeak();

}  // namespace vocaris
