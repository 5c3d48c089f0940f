#pragma once
// Running a program with the computer administrator's rights through the
// system's elevation (pkexec), and telling why it gave none: a refusal (the
// account may not, or the password was not accepted) is not the same fault
// as a session where nothing could ask for the password at all, and the two
// call for different remedies.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vocaris {

// pkexec's own exit statuses: the authorisation was refused or could not be
// obtained, or the request was dismissed.
constexpr int kElevationNotObtained = 127;
constexpr int kElevationDismissed = 126;
// Statuses of ours, out of any program's range: pkexec could not be started
// (not installed), or it found no authentication agent to ask for the
// password.
constexpr int kElevationNotStarted = -2;
constexpr int kElevationNoAgent = -3;
// A status of ours too: the password was asked (in a terminal, by pkexec's
// own text agent) and not accepted.
constexpr int kElevationWrongPassword = -4;

// Whether pkexec's error output says that no authentication agent could ask.
bool PkexecFoundNoAgent(const QByteArray& errors);
// Whether it says that the password asked for was not accepted.
bool PkexecPasswordRefused(const QByteArray& errors);

// Runs `pkexec program arguments`, hands it `input` on its standard input
// (closed after it) and waits for its end, the program's windows still
// drawn meanwhile; the program's exit status or one of the statuses above.
// pkexec's error output still reaches this program's.
int RunThroughPkexec(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray());

// Whether a status is the elevation's own failure rather than the program's.
inline bool ElevationFailed(int status) {
  return status == kElevationNotObtained || status == kElevationDismissed || status == kElevationNotStarted ||
         status == kElevationNoAgent || status == kElevationWrongPassword;
}
// Whether the failure is that nothing could ask for the password at all.
inline bool ElevationCouldNotAsk(int status) {
  return status == kElevationNoAgent || status == kElevationNotStarted;
}

}  // namespace vocaris
