#pragma once
// The places of the computer that installation and removal work on. Every
// system folder is taken below the system root, "/" unless
// VOCARIS_SYSTEM_ROOT names another folder (a temporary root in tests, or an
// image of a computer being prepared).

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/system.h"

namespace vocaris {

// Where the installation's log ends: /var/log/vocaris below the system
// root, made when missing; empty when this account may not write there (the
// log then stays where it began).
QString InstallLogFolder();

// The desktop folder of the user running the program (where the installation
// log begins); the temporary folder when the user has no desktop folder.
QString GetDesktopFolder();
// The user's temporary folder, without a trailing slash.
QString GetInstallTempFolder();
// The menu folder of the programs installed for every user.
QString ProgramsMenuFolder();

// The operating system's name and version, for the installation log, in
// French (0) or English (1).
QString GetOsName(int language);

// The folder of the suite's installed programs: where the installed
// `Vocaris` program really lies, found as the system finds commands (the
// folders of PATH below the system root, links followed). Empty when the
// suite is not installed.
QString InstalledProgramFolder();

// The home folders of the computer's accounts, the running user's first: the
// accounts of the system, or below another system root the folders of its
// home/ and root/ (never through a link).
QStringList UserHomes();

// The per-user settings files of the computer's users (those whose home
// folder holds one), the running user's first.
QStringList UserSettingsFiles();

// A program of the suite running on this computer.
struct TRunningProgram {
  QString name;  // "Vocaris", "Plancraft"...
  qint64 pid = 0;
  QString user;  // the account it runs for
};
// The suite's programs that run from `installFolder`, this process apart:
// known by the file a process runs, or, where that cannot be read (another
// account's process), by the process's name.
QList<TRunningProgram> RunningSuitePrograms(const QString& installFolder);

}  // namespace vocaris
