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

}  // namespace vocaris
