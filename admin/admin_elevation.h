#pragma once
// The administration runs as the computer's administrator (root). Started by
// another account (the menu entry, a terminal), it asks the system for those
// rights through pkexec and runs again under them, in the account's language;
// when the system cannot or will not give them, a window says why and what
// to do instead.

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/elevation.h"

namespace vocaris {

// Runs `pkexec program arguments` and waits for its end; its exit status.
// Tests put a script in its place.
using TElevationRunner = std::function<int(const QString& program, const QStringList& arguments)>;
void SetElevationRunnerForTesting(TElevationRunner runner);
int RunElevated(const QString& program, const QStringList& arguments);

// The language given on the command line ("--language=en" / "fr"), else the
// account's own choice (the training program's per-user Vocar_Lang): 0
// French, 1 English.
int AdminStartLanguage(const QStringList& arguments);

// What is said when the rights could not be had, in the language in use:
// the cause of `status` and the two ways that remain (`sudo AdminVocaris`
// from a terminal, an authentication agent to install).
QString ElevationFailureText(int status);
// What an account without the rights is told when no elevation was tried.
QString NoRightsText();

// Asks for the rights and runs `program` under them with the language;
// shows the failure window when they were not given. The exit status for
// this run.
int ElevateAdministration(const QString& program, int language);

}  // namespace vocaris
