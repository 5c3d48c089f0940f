#pragma once
// Places and names the suite asks of the operating system.

#include <QString>
#include <cstdint>

namespace vocaris {

// The folder of the running program, where its companion programs, libraries
// and help files are looked up (VOCARIS_PROGRAM_DIR overrides it).
QString ProgramFolder();
// Full path of a file in the program folder.
QString ProgramFile(const QString& name);

// The folder of the suite's files that are the same on every computer (help
// pages, example MIDI files, quotations, the shipped databases, the uninstall
// list): <prefix>/share/vocaris for a suite installed in <prefix>/lib/vocaris,
// else the program folder (a build tree).
QString SuiteDataFolder();
// The same for the suite whose programs lie in `programFolder`.
QString SuiteDataFolderFor(const QString& programFolder);
QString SuiteDataFile(const QString& name);

// The system root without a trailing slash ("" for "/"): "/" unless
// VOCARIS_SYSTEM_ROOT names another folder (a temporary root in tests, or an
// image of a computer being prepared).
QString SystemRoot();
// A system path ("/var/lib") below the system root.
QString UnderSystemRoot(const QString& path);
// The shared data folder of the suite (/var/lib/vocaris below the system
// root), in which the installation puts the base folder `VocarBase`; empty
// when the system has no place for it (no /var/lib below the root).
QString SharedDataFolder();

// The login name of the account the program runs for (its number when the
// system does not know it).
QString AccountName();
// The user name of the account `uid` (its number when the system has none).
QString AccountNameOf(uint uid);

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

// The folder where this installation keeps its data: the local base that a
// first start makes, the administration's journal and lists.
// VOCARIS_DATA_DIR, else <XDG data>/Vocaris.
QString DataFolder();

// The folder of this login's running programs (their message channel and
// single-instance locks): the session's runtime folder (XDG_RUNTIME_DIR);
// without one, <temp>/vocaris-<uid>/<display>, kept to the user alone, so
// that two logins of one account on two displays do not meet. Made when
// missing.
QString SessionRuntimeFolder();

// ---------------------------------------------------------------- system version

// The code of the system the suite runs on, as the installer and the
// administration program test it: kOsCodeLinux for a Linux kernel whose
// version reads, 0 for anything else (an unknown system). `diagnostic`
// receives the distribution's name, and for 0 what the system reported.
constexpr uint8_t kOsCodeLinux = 48;
uint8_t GetOsCode(QString* diagnostic = nullptr);
// The same decision from what a system reports (kernel type and release).
uint8_t OsCodeOf(const QString& kernelType, const QString& kernelVersion, QString* diagnostic = nullptr);
// 64 on a 64-bit system, else 32.
int GetOsBits();
// "Linux 6.1.0 - Debian GNU/Linux 12 (bookworm) - version 64 bits", or
// "Os non reconnu" followed by the diagnostic text.
QString GetOsName();

}  // namespace vocaris
