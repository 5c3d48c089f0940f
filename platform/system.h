#pragma once
// Places and names the suite asks of the operating system.

#include <QString>

namespace vocaris {

// The folder of the running program, where its companion programs, libraries
// and help files are looked up (VOCARIS_PROGRAM_DIR overrides it).
QString ProgramFolder();
// Full path of a file in the program folder.
QString ProgramFile(const QString& name);

// The computer's name: the host name in upper case, at most 15 characters
// (VOCARIS_COMPUTER_NAME overrides it, for tests and simulated computers).
QString ComputerName();

// The file of a companion program or library of the suite, given by its
// documented name ("Sonoprobe.exe", "VocarUpDate.dll"...), in the program
// folder; never looked up in the current folder. Unknown names map to
// themselves in the program folder.
QString CompanionPath(const QString& documentedName);

// Whether this user may change the machine-wide installation: the super-user,
// or a user who can write the machine settings. VOCARIS_ADMIN=0 or 1 forces
// the answer (tests, and a simulated unprivileged user).
bool IsUserAdministrator();

}  // namespace vocaris
