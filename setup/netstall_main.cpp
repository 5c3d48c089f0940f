// Netstall: installs the suite's package and completes the installation.
//   Netstall             the launcher window
//   Netstall --complete  completes a suite laid down beside this program
//                        (by the package tools or `cmake --install`), with
//                        no window; its notices go to the terminal
//   Netstall --complete --supervisor-password
//                        the same, then sets the training program's
//                        supervisor password: typed twice on a terminal
//                        (not shown), or one line of the standard input
//   Netstall --complete --base FOLDER
//                        the same, on the school's base in FOLDER (or in
//                        FOLDER/VocarBase) in place of the one the
//                        computer's settings name (a backup, or a place of
//                        backups, is refused as such; --base without its
//                        folder changes nothing)
//   Netstall --complete --own-copies
//                        the same, and each file of the base's databases
//                        and of its backups in Safe that has more than one
//                        name (a quick backup's hard link) gets its own copy
//                        again without a question
// The completion's last lines say which base the computer uses; it ends with
// 0 when complete, 2 when complete but on another base than the missing one
// the settings named, 3 when complete but files of the base's databases (no
// pupil can use the base) or of its backups in Safe (no restore takes them)
// still have more than one name, 1 otherwise. Copies kept to cancel the last
// restore with more than one name are said, and leave the status as it is;
// a damaged one is said as such, and no own copy is suggested for it.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/acting_account.h"
#include <termios.h>
#include <unistd.h>

#include "dbstructure/base_names.h"
#include "foundation/language.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "setup/installateur.h"
#include "setup/launcher_window.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/setup_rights.h"
#include "shell/login_rules.h"
#include "platform/registry.h"

namespace {

using namespace vocaris;

bool English() { return NstaLanguage.load() == 1; }

// One line of the standard input; on a terminal, without showing it.
QString ReadSecretLine(const char* prompt) {
  const bool terminal = isatty(STDIN_FILENO);
  termios before{};
  if (terminal) {
    fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &before);
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  char line[512] = {};
  const bool read = fgets(line, sizeof line, stdin) != nullptr;
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &before);
    fprintf(stderr, "\n");
  }
  if (!read) return QString();
  line[strcspn(line, "\r\n")] = '\0';
  return QString::fromLocal8Bit(line);
}

// The supervisor password of the training program, set by the administrator.
bool SetSupervisorPasswordFromTerminal() {
  const QString first = ReadSecretLine(English() ? "New supervisor password: " : "Nouveau mot de passe du superviseur : ");
  if (isatty(STDIN_FILENO)) {
    const QString again = ReadSecretLine(English() ? "The same again: " : "Le même, encore une fois : ");
    if (again != first) {
      fprintf(stderr, "Netstall: %s\n", English() ? "the two passwords differ; nothing changed."
                                                   : "les deux mots de passe diffèrent ; rien n'est changé.");
      return false;
    }
  }
  if (first.trimmed().isEmpty() || !StoreSupervisorPassword(first)) {
    fprintf(stderr, "Netstall: %s\n", English() ? "the supervisor password was not changed (empty, or not written)."
                                                 : "le mot de passe du superviseur n'a pas été changé (vide, ou non écrit).");
    return false;
  }
  fprintf(stderr, "Netstall: %s\n", English() ? "the supervisor password is changed." : "le mot de passe du superviseur est changé.");
  return true;
}

// Files of the base's databases with more than one name keep every pupil
// out of the base, such files of its backups (`Safe`) keep a restore from
// taking them, and the copies kept to cancel the last restore can no longer
// cancel it: said last, and each given its own copy again when the
// administrator asks for it (the flag, or yes at the terminal's question).
// Once given, a base the notice could not count is counted and said. False
// while any is left but those copies.
bool BaseFilesHaveOneName(TInstallation& installation, bool ownCopies, bool shareWithGroup) {
  const QString base = installation.NewVocarBase();
  // What a completion killed in the middle of its copies left is cleared
  // whatever is asked next.
  RemoveDeadOwnCopies(base);
  const TMultiNamedFiles found = MultiNamedFiles(base);
  if (found.IsEmpty()) return true;
  // A damaged copy kept by the last restore gets no own copy (it would be
  // damaged too): said as what it is, with the command that deletes it, and
  // nothing offered for it.
  const QList<TDamagedCopy> damaged = DamagedUndoCopies(base, found.undo);
  TMultiNamedFiles offered = found;
  for (const TDamagedCopy& copy : damaged) offered.undo.removeAll(copy.file);
  QStringList said;
  if (!offered.IsEmpty()) said << MultiNamedBaseText(offered, English()).split(QLatin1Char('\r'));
  if (!damaged.isEmpty()) said << DamagedUndoCopiesText(damaged, English()).split(QLatin1Char('\r'));
  for (const QString& line : said) fprintf(stderr, "Netstall: %s\n", qPrintable(line));
  if (offered.IsEmpty()) return !found.KeepFromUse();
  if (!ownCopies && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
    fprintf(stderr, "Netstall: %s", English() ? "give each its own copy now (the other names keep the old file)? [y/N] "
                                              : "donner maintenant à chacun sa propre copie (les autres noms gardent "
                                                "l'ancien fichier) ? [o/N] ");
    char answer[16] = {};
    ownCopies = fgets(answer, sizeof answer, stdin) != nullptr && std::strchr("yYoO", answer[0]) && answer[0] != '\0';
  }
  if (!ownCopies) {
    fprintf(stderr, "Netstall: %s\n", English() ? "to give each its own copy: sudo Netstall --complete --own-copies"
                                                  : "pour donner à chacun sa propre copie : "
                                                    "sudo Netstall --complete --own-copies");
    return !found.KeepFromUse();
  }
  const TOwnCopies copies = GiveBaseFilesOwnCopies(base, English());
  // The copies are the base's files now: they get its sharing.
  if (shareWithGroup) TBaseFolder::Open(base).ShareTree();
  for (const QString& file : copies.given)
    fprintf(stderr, "Netstall: %s %s\n", English() ? "own copy given:" : "copie propre donnée :", qPrintable(file));
  for (const QString& file : copies.refused) {
    const QStringList lines = file.split(QLatin1Char('\r'));
    fprintf(stderr, "Netstall: %s %s\n", English() ? "left as it was:" : "laissé tel quel :", qPrintable(lines[0]));
    for (const QString& line : lines.mid(1)) fprintf(stderr, "Netstall: %s\n", qPrintable(line));
  }
  const TMultiNamedFiles left = MultiNamedFiles(base);
  // The notice said the base could not be counted: it can be now.
  if (left.live.isEmpty() && !installation.BaseCounted())
    if (const QString counted = installation.RecountBase(); !counted.isEmpty())
      fprintf(stderr, "Netstall: %s\n", qPrintable(counted));
  const QString closing = OwnCopiesEndText(left, English());
  // Said as a line of the completion: lower case after its prefix.
  fprintf(stderr, "Netstall: %s\n", qPrintable(closing.left(1).toLower() + closing.mid(1)));
  return !left.KeepFromUse();
}

}  // namespace

int main(int argc, char** argv) {
  // Run as root in every mode: nothing it or the package tools make is
  // writable by another account, whatever creation mask it inherited.
  umask(022);
  using namespace vocaris;
  // Root's own home, never the account's whose environment it kept.
  TakeRootsOwnHome();
  const bool supervisor =
      std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--supervisor-password") == 0; });
  const bool ownCopies =
      std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--own-copies") == 0; });
  QString designated;
  // `--base` with no folder after it (or an option in its place) is a
  // folder forgotten, never a plain completion.
  bool baseForgotten = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--base=", 7) == 0) {
      designated = QString::fromLocal8Bit(argv[i] + 7);
      baseForgotten = designated.trimmed().isEmpty();
    }
    if (std::strcmp(argv[i], "--base") == 0) {
      const bool folderGiven = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0 && argv[i + 1][0] != '\0';
      if (folderGiven) designated = QString::fromLocal8Bit(argv[++i]);
      baseForgotten = !folderGiven;
    }
  }
  const bool complete = baseForgotten || !designated.isEmpty() ||
                        std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--complete") == 0; });
  // The completion opens no window: it runs from a terminal without a
  // display too (an administrator's remote session).
  if (complete && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("Netstall"));
  NstaLanguage = InstallerLanguageFromLocale(QLocale::system().nativeLanguageName());
  UseToolkitTranslation(NstaLanguage.load());  // the dialogs' own buttons
  // Every box names its title (a display name would be added by the window
  // system to every window's title).

  if (baseForgotten) {
    fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(534)));
    return 1;
  }

  TInstallation installation;
  installation.SetLanguage(NstaLanguage.load());
  installation.Log().Begin(GetDesktopFolder());

  if (complete) {
    TDialogScript quiet;
    int code = 1;
    bool completed = false;
    if (!HasFullRights()) {
      ReportRights();
    } else {
      installation.SetInstallFolder(ProgramFolder());
      installation.SetDesignatedBase(designated);
      const auto outcome = installation.AchInstCpl();
      if (outcome == TInstallation::Outcome::Completed) {
        code = 0;
        completed = true;
        fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(150)));
        if (installation.BaseForGroup()) fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(521)));
        if (supervisor) {
          if (!SetSupervisorPasswordFromTerminal()) code = 1;
        } else if (SupervisorPasswordIsDefault()) {
          fprintf(stderr, "Netstall: %s\n",
                  English() ? "the supervisor password of the training program is still the installation's, "
                              "printed in its documentation; change it with: sudo Netstall --complete --supervisor-password"
                            : "le mot de passe du superviseur du programme d'entraînement est encore celui de "
                              "l'installation, imprimé dans sa documentation ; changez-le par : "
                              "sudo Netstall --complete --supervisor-password");
        }
      } else if (outcome == TInstallation::Outcome::NotInstalled) {
        fprintf(stderr, "Netstall: %s\n", qPrintable(Nsta_Language(161)));
      }
    }
    for (const QString& text : quiet.ShownTexts())
      fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    fprintf(stderr, "Netstall: %s %s\n", English() ? "log in" : "journal dans", qPrintable(installation.Log().Path()));
    // Last, where it cannot be missed: the base the computer now uses.
    if (completed) {
      fprintf(stderr, "Netstall: VocarBase = %s\n", qPrintable(installation.NewVocarBase()));
      for (const QString& line : installation.BaseNotice()) fprintf(stderr, "Netstall: %s\n", qPrintable(line));
      if (code == 0 && !installation.ReplacedVocarBase().isEmpty()) code = 2;
      if (!BaseFilesHaveOneName(installation, ownCopies, installation.BaseForGroup()) && code != 1) code = 3;
    }
    return code;
  }

  netstall::TForm1 launcher(installation);
  launcher.show();
  return app.exec();
}
