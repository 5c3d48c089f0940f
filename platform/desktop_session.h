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
// - the die is a real end: SessionEnds(kSessionManagerDie) (quit_signals.h).

#include <QByteArray>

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

}  // namespace vocaris
