#pragma once
// The places of the computer that installation and removal work on. Every
// system folder is taken below the system root, "/" unless
// VOCARIS_SYSTEM_ROOT names another folder (a temporary root in tests, or an
// image of a computer being prepared).

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/acting_account.h"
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

// The computer's accounts that have a home folder, the running user's first:
// the accounts of the system, or below another system root the folders of
// its home/ and root/ (never through a link), each the account of its
// folder's owner. Root reaches what lies in a home as its account
// (platform/acting_account.h).
QList<TAccount> UserAccounts();
// Their home folders, in the same order.
QStringList UserHomes();
// Of `accounts`, the one whose home holds `path` (the deepest); the running
// account when none does.
TAccount AccountOfPath(const QList<TAccount>& accounts, const QString& path);

// A per-user settings file and the account it is reached as.
struct TUserSettingsFile {
  QString File;
  TAccount Account;
};
// The per-user settings files of the computer's users (those whose home
// folder holds one), the running user's first: the running user's own is
// reached as the account whose home holds it (root run with a pupil's HOME).
QList<TUserSettingsFile> UserSettingsFiles();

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
