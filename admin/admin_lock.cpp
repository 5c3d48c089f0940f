#include "admin/admin_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <map>
#include <memory>

#include "admin/admin_files.h"
#include "foundation/text_codec.h"
#include "admin/admin_messages.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
#include "platform/folder_holders.h"
#include "platform/save_file.h"
#include "platform/system.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "admin/admin_journal.h"

namespace vocaris {

namespace {

QStringList g_adminLockStack;
// What kept the last reservation from being written (a link or a folder in
// the way, or the holder file), named by the refusal; empty: the users file.
QString g_reservationInWay;
bool g_reservationLinkInWay = false;
// The holder file of each base this run reserves, renewed while the
// reservation lasts so that other computers see it is alive.
std::map<QString, std::unique_ptr<TRenewedFile>> g_adminHolderRenewal;

QString AdminNetDir(const QString& folder) { return AdminCleanFolder(folder) + QLatin1String("/NetDir"); }
QString AdminUsersPath(const QString& folder) { return AdminNetDir(folder) + QLatin1Char('/') + QLatin1String(kActiveUsersFile); }
QString AdminHolderPath(const QString& folder) { return AdminNetDir(folder) + QLatin1Char('/') + QLatin1String(kAdminHolderFile); }

// The reservation's files lie in the group's folder, where any account may
// plant a link, a FIFO or a huge file: read only when regular and short.
QStringList ReadBaseLines(const QString& path, TReadRefusal* why = nullptr) {
  const std::optional<QByteArray> bytes = ReadRegularFile(path, 1 << 20, why);
  if (!bytes) return {};
  QString text = FromWindows1252(*bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}


// How many programs the refusal names before it counts the rest.
constexpr int kSessionsNamed = 5;

bool AdminLinesEmpty(const QStringList& lines) { return lines.isEmpty() || (lines.size() == 1 && lines[0].isEmpty()); }
bool AdminLinesLocked(const QStringList& lines) {
  return lines.size() == 1 && lines[0] == QLatin1String(kAdministrationLine);
}

// The holder file: computer, user, date and time, run identity.
QStringList AdminHolderLines(const QString& folder) { return ReadBaseLines(AdminHolderPath(folder)); }

bool AdminHeldByThisRun(const QString& folder) {
  const QStringList holder = AdminHolderLines(folder);
  return holder.size() >= 4 && holder[3] == AdminRunIdentity();
}

bool AdminSameBase(const QString& a, const QString& b) {
  return AdminCleanFolder(a).compare(AdminCleanFolder(b), Qt::CaseInsensitive) == 0 || AdminSameFile(a, b);
}

QString AdminBusyText(const QStringList& lines) {
  QString text = QStringLiteral("La base de Vocaris est en cours d'utilisation\rNombre d'utilisateurS connectés :   ") +
                 QString::number(lines.size()) + QLatin1Char('\r');
  const QString separator = QLatin1String(kActiveUserSeparator);
  for (const QString& line : lines) {
    const int at = line.indexOf(separator);
    const QString user = at < 0 ? line : line.left(at);
    const QString computer = at < 0 ? QString() : line.mid(at + separator.size());
    text += QStringLiteral("\rUtilisateur : ") + PlantedTextShown(user) + QStringLiteral("\rOrdinateur : ") + PlantedTextShown(computer) +
            QLatin1Char('\r');
  }
  text += QStringLiteral("\r\rPar mesure de sécutité la base ne doit pas être utilisée\rpendant les opérations "
                         "d'administration.\rVeuillez désactiver ces utilisateurs pendant la maintenance.");
  return text;
}

QString AdminHeldElsewhereText(const QString& folder) {
  const QString holder = AdminLockHolderText(folder);
  return AdminText("La base de Vocaris :\r%1\rest réservée par une autre opération d'administration.\r\r%2",
                   "The Vocaris database:\r%1\ris reserved by another administration operation.\r\r%2")
             .arg(QDir::toNativeSeparators(folder),
                  holder.isEmpty() ? AdminText("Réservation d'origine inconnue.", "Reservation of unknown origin.")
                                   : AdminText("Réservée par : ", "Reserved by: ") + PlantedTextShown(holder)) +
         QStringLiteral("\r\r") +
         AdminText("Si cette opération s'est arrêtée avant sa fin (programme arrêté de force, ordinateur éteint), sa "
                   "réservation ne compte plus %1 minutes au plus après son arrêt : réessayez dans un moment.",
                   "If that operation stopped before its end (the program killed, the computer switched off), its "
                   "reservation no longer counts %1 minutes at most after it stopped: try again in a moment.")
             .arg(kReservationStaleSeconds / 60);
}

// The entry that kept the reservation from being written, and why.
QString ReservationInWayText(const QString& folder) {
  const QString inWay = g_reservationInWay.isEmpty() ? AdminUsersPath(folder) : g_reservationInWay;
  QString text = QDir::toNativeSeparators(inWay);
  if (!g_reservationInWay.isEmpty() && g_reservationLinkInWay)
    text += QLatin1Char('\r') + AdminLinkMetText(inWay);
  else if (QFileInfo(inWay).isDir() && !QFileInfo(inWay).isSymLink())
    text += QLatin1Char('\r') + AdminText("Un dossier porte le nom de ce fichier.", "A folder bears the name of this file.");
  return text;
}

// Another program is changing the active-users file, or one was stopped
// while it did: its mark goes by itself within seconds.
bool UsersFileClaimLeft(const QString& folder) {
  const QFileInfo claim(AdminUsersPath(folder) + QLatin1String(".claim"));
  return claim.exists() || claim.isSymLink();
}

QString UsersFileBusyText(const QString& folder) {
  const QString claim = ClaimStandingText(AdminUsersPath(folder), AdminLanguageSetting == 1);
  return AdminText("La réservation de la base ne peut pas être écrite pour l'instant :\r%1\r"
                   "Un autre programme est en train de la modifier, ou vient de s'arrêter. "
                   "Réessayez dans quelques secondes.",
                   "The database cannot be reserved just now:\r%1\r"
                   "Another program is changing its file, or has just stopped. "
                   "Try again in a few seconds.")
                      .arg(QDir::toNativeSeparators(AdminUsersPath(folder))) +
         (claim.isEmpty() ? QString() : QStringLiteral("\r") + claim);
}

// An active-users file that cannot be read whole may list pupils who are
// logged in: the reservation never replaces it.
QString UsersFileUnreadableText(const QString& folder, TReadRefusal why) {
  const QString cause =
      why == TReadRefusal::TooLarge
          ? AdminText("Il dépasse 1 Mo.", "It is larger than 1 MB.")
      : why == TReadRefusal::NotRegular
          ? AdminText("Ce n'est pas un fichier ordinaire (un lien, un dossier ou un autre objet porte son nom).",
                      "It is not a plain file (a link, a folder or another object bears its name).")
          : AdminText("Il ne peut pas être lu.", "It cannot be read.");
  return AdminText("Le fichier des utilisateurs actifs de la base ne peut pas être lu en entier :\r%1\r%2\r\rRien n'a "
                   "été fait : ce fichier peut nommer des élèves connectés, il n'est donc pas remplacé. Faites-le "
                   "vérifier, retirer ou réparer, puis recommencez.",
                   "The active-users file of the database cannot be read whole:\r%1\r%2\r\rNothing was done: this "
                   "file may name pupils who are logged in, so it is not replaced. Have it checked, removed or "
                   "mended, then try again.")
      .arg(QDir::toNativeSeparators(AdminUsersPath(folder)), cause);
}

// A pupil's line of the active-users file: <user> "g-730-" <computer>.
struct TUserLine {
  QString line, user, computer;
};

TUserLine SplitUserLine(const QString& line) {
  const QString separator = QLatin1String(kActiveUserSeparator);
  const int at = line.indexOf(separator);
  if (at < 0) return {line, line, QString()};
  return {line, line.left(at), line.mid(at + separator.size())};
}

bool SameComputerName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The computers whose Vocaris has one of the bases open, as their session
// records say (a record not renewed for kReservationStaleSeconds is a run
// that is gone, and so is one of this computer whose process has ended).
QStringList ComputersRunningVocaris(const QStringList& bases) {
  QStringList computers;
  for (const QString& base : bases)
    for (const TOpenRun& run : OpenBaseRuns(base))
      if (run.program == QLatin1String("Vocaris") &&
          std::none_of(computers.cbegin(), computers.cend(),
                       [&run](const QString& c) { return SameComputerName(c, run.computer); }))
        computers << run.computer;
  return computers;
}

// What the lines of the active-users file are: a pupil of a Vocaris that
// runs (here or elsewhere), of this computer's Vocaris that no longer runs,
// or of another computer whose Vocaris has not said for minutes that it
// runs (switched off, killed, or a version that keeps no record).
struct TUserLines {
  QList<TUserLine> running, goneHere, unseen;
  // Lines of this computer where no Vocaris was seen holding the base, on a
  // look at its programs that was not complete.
  QList<TUserLine> unseenHere;
  // This computer's Vocaris processes that hold the base.
  QList<TFolderHolder> here;
};

// The suite's programs are those installed beside this one: a process
// counts by the file it runs, never by the name it bears.
QStringList SuiteProgramFiles(const QStringList& names) {
  QStringList files;
  for (const QString& name : names) files << ProgramFile(name);
  return files;
}

// "Vocaris (ADMINPC), compte eve, processus 4242": a program of this
// computer, told by what its process holds.
QString HolderText(const TFolderHolder& holder) {
  return AdminText("%1 (%2), compte %3, processus %4", "%1 (%2), account %3, process %4")
      .arg(holder.program, CurrentComputerName(), PlantedTextShown(holder.account))
      .arg(holder.pid);
}

QString HolderNumbers(const QList<TFolderHolder>& holders) {
  QStringList numbers;
  for (const TFolderHolder& holder : holders) numbers << QString::number(holder.pid);
  return numbers.join(QLatin1Char(' '));
}

// The programs as `ps -C` takes them: the system keeps 15 bytes of a name.
QString PsNames(const QStringList& programs) {
  QStringList names;
  for (const QString& program : programs) names << program.left(15);
  return names.join(QLatin1Char(','));
}

// How many processes a box names with their numbers before it counts the
// rest: a flood of them must leave a readable box, and a `kill` line speaks
// only of those named.
constexpr int kProcessesNamed = 40;

// "Vocaris (ADMINPC), compte eve, processus 4242, 4250": a line for each
// program and account, in the order first met.
QStringList ProcessLines(const QList<TFolderHolder>& processes) {
  QStringList keys;
  QList<QList<TFolderHolder>> groups;
  for (const TFolderHolder& p : processes) {
    const QString key = p.program + QLatin1Char('/') + QString::number(p.uid);
    const int at = int(keys.indexOf(key));
    if (at >= 0) {
      groups[at] << p;
    } else {
      keys << key;
      groups << QList<TFolderHolder>{p};
    }
  }
  QStringList lines;
  for (const QList<TFolderHolder>& group : groups) {
    QStringList numbers;
    for (const TFolderHolder& p : group) numbers << QString::number(p.pid);
    lines << (group.size() == 1 ? AdminText("%1 (%2), compte %3, processus %4", "%1 (%2), account %3, process %4")
                                : AdminText("%1 (%2), compte %3, processus %4", "%1 (%2), account %3, processes %4"))
                 .arg(group[0].program, CurrentComputerName(), PlantedTextShown(group[0].account),
                      numbers.join(QStringLiteral(", ")));
  }
  return lines;
}

// What `kill` does to the programs it ends: each ends as at a logout, the
// training program storing its pupil's open session (or keeping it for
// its next start), another losing what it has not saved.
QString KillEndsText(bool vocaris, bool others) {
  QString text = AdminText("cela lui demande de s'arrêter comme à une déconnexion", "that asks it to end as at a logout");
  if (vocaris)
    text += AdminText(" ; Vocaris enregistre la session ouverte de son élève, ou la garde jusqu'à son prochain démarrage",
                      "; Vocaris stores its pupil's open session, or keeps it until its next start");
  if (others)
    text += vocaris ? AdminText(", et un autre programme perd ce qu'il n'a pas enregistré",
                                ", and another program loses what it has not saved")
                    : AdminText(" ; le programme perd ce qu'il n'a pas enregistré", "; the program loses what it has not saved");
  return text + QLatin1Char('.');
}

bool AnyVocaris(const QList<TFolderHolder>& holders) {
  return std::any_of(holders.cbegin(), holders.cend(),
                     [](const TFolderHolder& h) { return h.program == QLatin1String("Vocaris"); });
}
bool AnyOtherProgram(const QList<TFolderHolder>& holders) {
  return std::any_of(holders.cbegin(), holders.cend(),
                     [](const TFolderHolder& h) { return h.program != QLatin1String("Vocaris"); });
}

// Why the look at this computer's programs `programs` missed some, and what
// to do: the command that lists them, and the processes the look could not
// see through (each named with its number, up to kProcessesNamed of them,
// the rest counted), which may be ended before trying again.
QString ViewGapText(const TFolderHolders& held, const QStringList& programs) {
  QStringList why;
  if (held.processesLeft)
    why << AdminText("– la recherche s'est arrêtée à sa limite (de temps, ou de processus et de fichiers examinés) "
                     "après %1 processus.",
                     "– the look stopped at its limit (of time, or of processes and files looked at) after %1 "
                     "processes.")
               .arg(AdminLocale().toString(held.processesSeen));
  const struct {
    TUnseenCause cause;
    QString heading;
  } causes[] = {
      {TUnseenCause::Files,
       AdminText("– les fichiers ouverts de ces programmes n'ont pas tous pu être examinés (trop nombreux, ou cachés) :",
                 "– the open files of these programs could not all be looked at (too many, or hidden):")},
      {TUnseenCause::Replaced,
       AdminText("– le fichier de ces programmes a été remplacé pendant qu'ils tournent (une mise à jour), et d'où "
                 "chacun a été lancé n'a pas pu être vérifié dans sa propre vue des dossiers :",
                 "– the file of these programs was replaced while they run (an upgrade), and where each was "
                 "started from could not be checked in its own view of the folders:")},
      {TUnseenCause::OtherMounts,
       AdminText("– ces programmes voient les dossiers par des montages à eux (un espace de noms de leur session), "
                 "qui n'ont pas pu être examinés :",
                 "– these programs see the folders through mounts of their own (a namespace of their session), "
                 "which could not be looked through:")},
  };
  // Every process whose number the `kill` line gives is named above it.
  QList<TFolderHolder> named;
  qsizetype unnamed = 0;
  for (const auto& c : causes) {
    QList<TFolderHolder> of;
    for (const TFolderHolder& p : held.notLookedInto)
      if (p.unseen == c.cause) of << p;
    std::sort(of.begin(), of.end(), [](const TFolderHolder& a, const TFolderHolder& b) { return a.pid < b.pid; });
    const QList<TFolderHolder> shown = of.mid(0, std::max<qsizetype>(0, kProcessesNamed - named.size()));
    unnamed += of.size() - shown.size();
    if (shown.isEmpty()) continue;
    named += shown;
    why << c.heading + QLatin1Char('\r') + QStringLiteral("    ") +
               ProcessLines(shown).join(QStringLiteral("\r    "));
  }
  if (unnamed > 0)
    why << AdminText("– %1 autres processus de ces programmes n'ont pas été examinés en entier non plus : la "
                     "commande ci-dessous les montre.",
                     "– %1 more processes of these programs were not looked at whole either: the command below "
                     "shows them.")
               .arg(AdminLocale().toString(unnamed));
  if (held.processesHidden)
    why << AdminText("– le système cache à l'administration des processus d'autres comptes.",
                     "– the system hides processes of other accounts from the administration.");
  QString text = why.join(QLatin1Char('\r')) + QLatin1Char('\r') +
                 AdminText("Pour voir lesquels tournent :\r    ps -C %1 -o user,pid,args",
                           "To see which of them run:\r    ps -C %1 -o user,pid,args")
                     .arg(PsNames(programs));
  if (!named.isEmpty())
    text += QLatin1Char('\r') +
            AdminText("Un programme nommé ci-dessus peut être arrêté (commande : kill %1) : %2 Recommencez ensuite.",
                      "A program named above may be ended (command: kill %1): %2 Then try again.")
                .arg(HolderNumbers(named), KillEndsText(AnyVocaris(named), AnyOtherProgram(named)));
  else if (held.processesLeft)
    text += QLatin1Char('\r') + AdminText("Recommencez quand moins de programmes tournent sur cet ordinateur.",
                                          "Try again when fewer programs run on this computer.");
  return text;
}

// This computer's Vocaris processes that hold the base, or another it may
// use: a Vocaris that left the network base for the local one during its
// run keeps its record in the base it started on, so every base this
// computer may use counts for its own lines.
QStringList BasesOfThisComputer(const QString& folder) {
  QStringList bases{folder};
  QString remote;
  if (GetDesignatedRemoteBaseDir(remote)) bases << remote;
  if (const QString local = GetLocalBaseDir(); !local.isEmpty()) bases << local;
  return bases;
}

TFolderHolders VocarisHoldingBasesHere(const QString& folder) {
  return ProcessesHoldingFolders(SuiteProgramFiles({QStringLiteral("Vocaris")}), BasesOfThisComputer(folder));
}

// `held`: this computer's Vocaris processes holding the bases, as
// VocarisHoldingBasesHere found them.
TUserLines JudgeUserLines(const QString& folder, const QStringList& lines, const TFolderHolders& held) {
  const QStringList runningThere = ComputersRunningVocaris({folder});
  const QString here = CurrentComputerName();
  // This computer's Vocaris is told by what it holds: the base it keeps
  // open for its whole run, which no other account can take from it. Its
  // record alone may have been removed, replaced, or never written.
  // Its record counts only where some processes could not be looked at: a
  // record of this computer is a file any account of the group may plant.
  const bool aliveHere = !held.holders.isEmpty() ||
                         (!held.complete && ComputersRunningVocaris(BasesOfThisComputer(folder)).contains(here, Qt::CaseInsensitive));
  TUserLines judged;
  judged.here = held.holders;
  for (const QString& line : lines) {
    const TUserLine user = SplitUserLine(line);
    const bool thisComputer = !user.computer.isEmpty() && SameComputerName(user.computer, here);
    if (thisComputer) {
      // Processes this run could not look at may be that Vocaris: its line
      // is then asked about, saying so.
      if (aliveHere) judged.running << user;
      else if (held.complete) judged.goneHere << user;
      else judged.unseenHere << user;
      continue;
    }
    if (!user.computer.isEmpty() && std::any_of(runningThere.cbegin(), runningThere.cend(), [&user](const QString& c) {
          return SameComputerName(c, user.computer);
        }))
      judged.running << user;
    else
      judged.unseen << user;
  }
  return judged;
}

QString UserLinesText(const QList<TUserLine>& users) {
  QStringList named;
  for (const TUserLine& user : users)
    named << (user.computer.isEmpty() ? PlantedTextShown(user.line)
                                      : AdminText("%1 sur %2", "%1 on %2").arg(PlantedTextShown(user.user), PlantedTextShown(user.computer)));
  return named.join(QStringLiteral(", "));
}

QStringList ComputersOf(const QList<TUserLine>& users) {
  QStringList computers;
  for (const TUserLine& user : users) {
    QString computer = PlantedTextShown(user.computer.isEmpty() ? user.line : user.computer);
    if (SameComputerName(user.computer, CurrentComputerName())) computer += AdminText(" (cet ordinateur)", " (this computer)");
    if (!computers.contains(computer)) computers << computer;
  }
  return computers;
}

// Removes these lines from the active-users file, under its claim; the ones
// removed, each journalled.
QList<TUserLine> RemoveUserLines(const QString& folder, const QList<TUserLine>& users, bool confirmed) {
  QList<TUserLine> removed;
  ChangeActiveUsersFile(AdminUsersPath(folder), false, [&](QStringList& lines) {
    for (const TUserLine& user : users)
      if (lines.removeOne(user.line)) removed << user;
    return !removed.isEmpty();
  });
  if (removed.isEmpty()) return removed;
  QStringList entry{confirmed ? AdminText("Lignes d'élèves retirées du fichier des utilisateurs actifs, à la demande "
                                          "de l'administrateur (leur Vocaris ne se signalait plus) :",
                                          "Pupils' lines removed from the active-users file at the administrator's "
                                          "request (their Vocaris no longer reported itself):")
                              : AdminText("Lignes d'élèves retirées du fichier des utilisateurs actifs (leur Vocaris "
                                          "sur cet ordinateur ne tournait plus) :",
                                          "Pupils' lines removed from the active-users file (their Vocaris on this "
                                          "computer no longer ran):"),
                    QDir::toNativeSeparators(folder)};
  for (const TUserLine& user : removed)
    entry << AdminText("Utilisateur : %1 / Ordinateur : %2", "User: %1 / Computer: %2")
                 .arg(PlantedTextShown(user.user), PlantedTextShown(user.computer));
  entry << AdminText("Retirées par : ", "Removed by: ") + CurrentComputerName();
  JournalOperation(entry);
  return removed;
}

QString GoneHereClearedText(const QString& folder, const QList<TUserLine>& removed) {
  if (removed.size() > 1)
    return AdminText("Vocaris s'est arrêté sur cet ordinateur sans fermer les sessions de : %1.\rLeurs lignes dans le "
                     "fichier des utilisateurs actifs de la base\r%2\ront été retirées.",
                     "Vocaris stopped on this computer without closing the sessions of: %1.\rTheir lines in the "
                     "active-users file of the database\r%2\rwere removed.")
        .arg(UserLinesText(removed), QDir::toNativeSeparators(folder));
  return AdminText("Vocaris s'est arrêté sur cet ordinateur sans fermer la session de : %1.\rLa ligne de cette "
                   "session a été retirée du fichier des utilisateurs actifs de la base\r%2",
                   "Vocaris stopped on this computer without closing the session of: %1.\rThe line of that "
                   "session was removed from the active-users file of the database\r%2")
      .arg(UserLinesText(removed), QDir::toNativeSeparators(folder));
}

enum class TUserLinesSettled { Cleared, Refused };

// Pupils' lines stand in the active-users file. Those of this computer whose
// Vocaris no longer runs are removed and said; those of other computers
// whose Vocaris no longer reports itself are named with their way out, and
// removed when the administrator agrees. Refused (after saying why, the
// busy message first) while a line remains.
TUserLinesSettled SettleUserLines(const QString& folder, const QStringList& lines) {
  // One look at this computer's programs serves both judgements: it may
  // take seconds on a busy computer.
  const TFolderHolders held = VocarisHoldingBasesHere(folder);
  QString cleared;
  if (const TUserLines judged = JudgeUserLines(folder, lines, held); !judged.goneHere.isEmpty()) {
    const QList<TUserLine> removed = RemoveUserLines(folder, judged.goneHere, false);
    if (!removed.isEmpty()) cleared = GoneHereClearedText(folder, removed);
  }
  const QStringList remaining = ReadBaseLines(AdminUsersPath(folder));
  if (AdminLinesEmpty(remaining) || AdminLinesLocked(remaining)) {
    if (!cleared.isEmpty()) ShowMessage(cleared);
    return TUserLinesSettled::Cleared;
  }
  const TUserLines judged = JudgeUserLines(folder, remaining, held);
  // Lines of this computer still there could not be removed just now (the
  // file's claim): the administrator may remove them as any other.
  const QList<TUserLine> unseen = judged.goneHere + judged.unseen;
  const QList<TUserLine> removable = unseen + judged.unseenHere;
  QString text = AdminBusyText(remaining);
  if (!cleared.isEmpty()) text += QStringLiteral("\r\r") + cleared;
  const QString minutes = QString::number(kReservationStaleSeconds / 60);
  const bool onlyHere = std::all_of(judged.running.cbegin(), judged.running.cend(), [](const TUserLine& user) {
    return SameComputerName(user.computer, CurrentComputerName());
  });
  if (!judged.running.isEmpty() && onlyHere && !judged.here.isEmpty()) {
    // This computer's Vocaris is seen running as long as it runs, and gone
    // as soon as it stops: named with its account and process.
    QStringList holders;
    for (const TFolderHolder& holder : judged.here) holders << HolderText(holder);
    text += QStringLiteral("\r\r") +
            AdminText("Vocaris est ouvert sur : %1.\r%2\rDemandez à l'élève connecté de quitter Vocaris (s'il attend "
                      "à sa fenêtre de connexion, aucun élève n'y est connecté : fermez-le), puis recommencez. Vous "
                      "pouvez aussi y mettre fin (commande : kill %3) : %4 Dès qu'un Vocaris arrêté ne tourne plus, "
                      "la ligne de son élève est retirée d'ici.",
                      "Vocaris is open on: %1.\r%2\rHave the pupil logged in quit Vocaris (if it waits at its login "
                      "window, no pupil is logged in: close it), then try again. You may also end it (command: kill "
                      "%3): %4 As soon as a Vocaris that was ended no longer runs, its pupil's line is removed from "
                      "here.")
                .arg(ComputersOf(judged.running).join(QStringLiteral(", ")), holders.join(QLatin1Char('\r')),
                     HolderNumbers(judged.here), KillEndsText(true, false));
  } else if (!judged.running.isEmpty()) {
    text += QStringLiteral("\r\r") +
            AdminText("Vocaris est ouvert sur : %1.\rDemandez-y aux élèves de quitter Vocaris, puis recommencez. Un "
                      "Vocaris arrêté de force n'est plus compté comme ouvert %2 minutes après son arrêt ; la ligne "
                      "de son élève peut alors être retirée d'ici.",
                      "Vocaris is open on: %1.\rHave the pupils there quit Vocaris, then try again. A Vocaris that "
                      "was killed is no longer counted as open %2 minutes after it stopped; its pupil's line can "
                      "then be removed from here.")
                .arg(ComputersOf(judged.running).join(QStringLiteral(", ")), minutes);
  }
  const bool runningHere = std::any_of(judged.running.cbegin(), judged.running.cend(), [](const TUserLine& user) {
    return SameComputerName(user.computer, CurrentComputerName());
  });
  if (runningHere && !held.complete)
    // A pupil's Vocaris here may be one the look did not see whole: each
    // such process is named with its way out, as the ones seen are.
    text += QStringLiteral("\r\r") +
            AdminText("Sur %1 (cet ordinateur), les programmes qui y tournent n'ont pas tous pu être examinés : un "
                      "Vocaris peut y tourner sans avoir été vu.\r%2",
                      "On %1 (this computer), not every program running there could be looked at: a Vocaris may run "
                      "there unseen.\r%2")
                .arg(CurrentComputerName(), ViewGapText(held, {QStringLiteral("Vocaris")}));
  if (removable.isEmpty()) {
    ShowMessage(text);
    return TUserLinesSettled::Refused;
  }
  if (!unseen.isEmpty())
    text += QStringLiteral("\r\r") +
            AdminText("Sur %1, aucun Vocaris ne signale avoir la base ouverte (depuis au moins %2 minutes) : ces "
                      "lignes sont sans doute les restes d'un Vocaris arrêté avant sa fin (ordinateur éteint, "
                      "programme arrêté de force). Démarrer Vocaris sur l'ordinateur concerné les retire ; vous "
                      "pouvez aussi les retirer d'ici si Vocaris n'y est plus ouvert.",
                      "On %1, no Vocaris reports having the database open (for %2 minutes at least): these lines "
                      "are most likely left by a Vocaris that stopped before its end (computer switched off, program "
                      "killed). Starting Vocaris on the computer concerned removes them; you may also remove them "
                      "from here if Vocaris is no longer open there.")
                .arg(ComputersOf(unseen).join(QStringLiteral(", ")), minutes);
  if (!judged.unseenHere.isEmpty())
    // The look at this computer's programs missed some: a line of it may be
    // a pupil's whose Vocaris runs unseen, and its record may be gone.
    text += QStringLiteral("\r\r") +
            AdminText("Sur %1 (cet ordinateur), aucun Vocaris n'a été vu avec la base ouverte, mais les programmes "
                      "qui y tournent n'ont pas tous pu être examinés :\r%2\rUn Vocaris peut donc y tourner sans "
                      "avoir été vu, et la ligne de son élève n'être pas un reste : retirez-la seulement si vous savez "
                      "que ce Vocaris ne tourne plus.",
                      "On %1 (this computer), no Vocaris was seen with the database open, but not every program "
                      "running there could be looked at:\r%2\rA Vocaris may thus run there unseen, and its pupil's "
                      "line be no leftover: remove it only if you know that this Vocaris no longer runs.")
                .arg(CurrentComputerName(), ViewGapText(held, {QStringLiteral("Vocaris")}));
  text += QStringLiteral("\r\r") +
          AdminText("Voulez-vous retirer les lignes de : %1 ?", "Do you want to remove the lines of: %1?")
              .arg(UserLinesText(removable));
  if (MessageDlg(text, DialogType::Warning, DialogButton::Yes | DialogButton::No | DialogButton::DefaultNo) != mrYes)
    return TUserLinesSettled::Refused;
  if (RemoveUserLines(folder, removable, true).isEmpty()) {
    ShowMessage(UsersFileClaimLeft(folder) ? UsersFileBusyText(folder)
                                           : AdminText("Les lignes n'ont pas pu être retirées de :\r%1",
                                                       "The lines could not be removed from:\r%1")
                                                 .arg(QDir::toNativeSeparators(AdminUsersPath(folder))));
    return TUserLinesSettled::Refused;
  }
  return TUserLinesSettled::Cleared;
}

}  // namespace

// Text taken from the base's files, as a box shows it: any account of the
// group may plant a line there, so a control character (a carriage return
// breaking the box's lines, an escape) is shown as ^M, ^[ and the like.
QString PlantedTextShown(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20) shown += QLatin1Char('^') + QChar(char16_t(u + 0x40));
    else if (u == 0x7f) shown += QLatin1String("^?");
    else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) shown += QChar(0xfffd);
    else shown += c;
  }
  return shown;
}

QString AdminRunIdentity() {
  static const QString identity = ComputerName() + QLatin1Char('/') +
                                  QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/') +
                                  QString::number(QDateTime::currentMSecsSinceEpoch());
  return identity;
}

TActiveUsers ReadActiveUsers(const QString& folder) {
  if (!QFileInfo(AdminNetDir(folder)).isDir()) return {true, QStringLiteral("Répertoire Vocaris invalide")};
  TReadRefusal why = TReadRefusal::None;
  const QStringList lines = ReadBaseLines(AdminUsersPath(folder), &why);
  if (why != TReadRefusal::None && why != TReadRefusal::Missing) return {false, QString(), why};
  if (AdminLinesEmpty(lines)) return {true, QString()};
  return {false, lines.join(QLatin1String("\r\n"))};
}

QString AdminLockHolderText(const QString& folder) {
  const QStringList holder = AdminHolderLines(folder);
  if (holder.size() < 3) return QString();
  const QDateTime at = QDateTime::fromString(holder[2], Qt::ISODate);
  return holder[0] + QLatin1String(" / ") + holder[1] + QLatin1String(" / ") +
         (at.isValid() ? QLocale().toString(at, QLocale::ShortFormat) : holder[2]);
}

bool WriteAdminLock(const QString& folder) {
  if (!QFileInfo(AdminNetDir(folder)).isDir()) return false;
  // The holder goes first: a reservation line is never without its holder.
  const QStringList holder = QStringList{ComputerName(), AccountName(),
                                         QDateTime::currentDateTime().toString(Qt::ISODate), AdminRunIdentity()} +
                             RunIdentityLines();
  g_reservationInWay.clear();
  if (!AdminWriteLines(AdminHolderPath(folder), holder)) {
    g_reservationLinkInWay = !AdminLinkRefused().isEmpty();
    g_reservationInWay = AdminEntryInWay().isEmpty() ? AdminHolderPath(folder) : AdminEntryInWay();
    return false;
  }
  bool taken = false;
  ChangeActiveUsersFile(AdminUsersPath(folder), true, [&](QStringList& lines) {
    if (!AdminLinesEmpty(lines)) return false;  // a pupil logged in meanwhile
    lines = QStringList{QLatin1String(kAdministrationLine)};
    taken = true;
    return true;
  });
  if (taken && AdminLinesLocked(ReadBaseLines(AdminUsersPath(folder)))) {
    g_adminLockStack.append(folder);
    QString text;
    for (const QString& line : holder) text += line + QLatin1String("\r\n");
    g_adminHolderRenewal[AdminHolderPath(folder)] =
        std::make_unique<TRenewedFile>(AdminHolderPath(folder), ToWindows1252(text), false);
    return true;
  }
  if (AdminHeldByThisRun(folder)) AdminRemoveFile(AdminHolderPath(folder));
  return false;
}

namespace {

// A program killed between writing a file of the lock folder and renaming
// it into place (the reservation, a lock, a session) leaves its temporary
// ".<name>.<random>.tmp" behind; nothing else ever removes it. One older
// than a stale reservation is no write in progress.
void ClearStaleTemporaries(const QString& base) {
  const QString netDir = AppendNetDirFolder(base);
  const TBaseFolder folder = TBaseFolder::Open(netDir);
  const std::optional<QStringList> names = folder.List();
  if (!names) return;
  std::optional<QDateTime> now;
  for (const QString& name : *names) {
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".tmp"))) continue;
    const std::optional<struct stat> st = folder.Stat(name);
    if (!st || !S_ISREG(st->st_mode)) continue;
    if (!now) now = ShareClock(netDir);  // the share's own clock wrote the time
    if (!now) return;
    if (QDateTime::fromSecsSinceEpoch(st->st_mtim.tv_sec).secsTo(*now) > kReservationStaleSeconds) folder.Remove(name);
  }
}

}  // namespace

bool TakeAdminLock(const QString& folder) {
  // Every operation on a base starts here: from now on the program reaches
  // its files only through its opened folders.
  AdminGuardBase(folder);
  ClearStaleTemporaries(folder);
  bool goneReservationCleared = false;
  // A pass clears what stands in the way (a reservation or pupils' lines
  // left by programs that stopped), then looks again.
  for (int pass = 0; pass < 4; ++pass) {
    const TActiveUsers users = ReadActiveUsers(folder);
    if (users.unreadable != TReadRefusal::None) {
      ShowMessage(UsersFileUnreadableText(folder, users.unreadable));
      return false;
    }
    if (users.free && !users.text.isEmpty()) {
      ShowMessage(users.text);
      return false;
    }
    if (users.free) {
      if (WriteAdminLock(folder)) return true;
      const TActiveUsers now = ReadActiveUsers(folder);
      if (!now.free) continue;  // a pupil logged in meanwhile: judged as any line
      if (UsersFileClaimLeft(folder)) {
        ShowMessage(UsersFileBusyText(folder));
      } else {
        ShowMessage(AdminText("La réservation de la base ne peut pas être écrite :\r%1",
                              "The database cannot be reserved (its file cannot be written):\r%1")
                        .arg(ReservationInWayText(folder)));
      }
      return false;
    }
    const QStringList lines = ReadBaseLines(AdminUsersPath(folder));
    if (AdminLinesLocked(lines)) {
      if (AdminHeldByThisRun(folder)) {
        g_adminLockStack.append(folder);
        return true;
      }
      // An operation that stopped before its end (killed, a power cut)
      // holds nothing: its reservation is cleared, said and journalled.
      if (!goneReservationCleared && ReservationHolderGone(AdminNetDir(folder))) {
        goneReservationCleared = true;
        ClearStaleAdminLock(folder);
        continue;
      }
      ShowMessage(UsersFileClaimLeft(folder) ? UsersFileBusyText(folder) : AdminHeldElsewhereText(folder));
      return false;
    }
    if (SettleUserLines(folder, lines) == TUserLinesSettled::Refused) return false;
  }
  ShowMessage(AdminBusyText(ReadBaseLines(AdminUsersPath(folder))));
  return false;
}

bool ReleaseAdminLock() {
  if (g_adminLockStack.isEmpty()) return false;
  const QString folder = g_adminLockStack.takeLast();
  for (const QString& other : g_adminLockStack)
    if (AdminSameBase(other, folder)) return false;  // still held by an outer operation
  if (!AdminHeldByThisRun(folder) && QFileInfo::exists(AdminHolderPath(folder))) return false;
  bool removed = false;
  // Its own line only: a pupil's line beside it (written by a version that
  // did not look for the reservation) stays.
  ChangeActiveUsersFile(AdminUsersPath(folder), false, [&](QStringList& lines) {
    removed = lines.removeOne(QLatin1String(kAdministrationLine));
    return removed;
  });
  g_adminHolderRenewal.erase(AdminHolderPath(folder));
  if (removed) AdminRemoveFile(AdminHolderPath(folder));
  return removed;
}

int AdminLockDepth() { return int(g_adminLockStack.size()); }

void ClearStaleAdminLock(const QString& folder) {
  const QString path = AdminUsersPath(folder);
  if (!ReadBaseLines(path).contains(QLatin1String(kAdministrationLine))) return;
  for (const QString& held : g_adminLockStack)
    if (AdminSameBase(held, folder)) return;  // this run is working on it
  QString goneHolder;
  const bool mine = AdminHeldByThisRun(folder);
  const bool gone = !mine && ReservationHolderGone(AdminNetDir(folder), &goneHolder);
  if (!mine && !gone) {
    const QString holder = AdminLockHolderText(folder);
    const QString question =
        AdminText("La base de Vocaris :\r%1\rest réservée par l'administration%2.\r\rSi aucune opération "
                  "d'administration n'est en cours, cette réservation est le reste d'une opération "
                  "interrompue.\r\rVoulez-vous retirer cette réservation ?",
                  "The Vocaris database:\r%1\ris reserved by the administration%2.\r\rIf no administration "
                  "operation is running, this reservation was left by an interrupted one.\r\rDo you want to "
                  "remove this reservation?")
            .arg(QDir::toNativeSeparators(folder),
                 holder.isEmpty() ? AdminText(" (auteur inconnu)", " (holder unknown)")
                                  : AdminText(" (", " (") + PlantedTextShown(holder) + QLatin1Char(')'));
    if (MessageDlg(question, DialogType::Warning, DialogButton::Yes | DialogButton::No) != mrYes) return;
  }
  bool removed = false;
  ChangeActiveUsersFile(path, false, [&](QStringList& lines) {
    removed = lines.removeOne(QLatin1String(kAdministrationLine));
    return removed;
  });
  if (removed) AdminRemoveFile(AdminHolderPath(folder));
  if (removed && gone) {
    JournalOperation({AdminText("Réservation de la base de Vocaris retirée : son auteur n'est plus là.",
                                "Reservation of the Vocaris database removed: its holder is gone."),
                      QDir::toNativeSeparators(folder),
                      AdminText("Réservée par : ", "Held by: ") + (goneHolder.isEmpty() ? QStringLiteral("?") : goneHolder)});
    // The administrator learns that an operation did not finish, and that
    // the base is free again.
    ShowMessage(AdminText("Une opération d'administration sur la base de Vocaris :\r%1\rs'est arrêtée avant sa fin "
                          "(programme arrêté de force, ou ordinateur éteint).\r\rSa réservation de la base est "
                          "retirée : Vocaris peut de nouveau s'en servir. Un remplacement de la base resté en "
                          "cours est achevé ou défait au démarrage ; refaites l'opération si elle reste à faire.",
                          "An administration operation on the Vocaris database:\r%1\rstopped before its end (the "
                          "program was killed, or the computer switched off).\r\rIts reservation of the database "
                          "is removed: Vocaris may use it again. A replacement of the database left under way is "
                          "finished or undone at start; do the operation again if it is still to be done.")
                    .arg(QDir::toNativeSeparators(folder)));
  }
}

bool AdminBaseFreeAndConfirmed(const QStringList& folders, const QString& question, bool defaultNo) {
  QStringList open;
  QStringList where;
  // Programs of this computer are told by what they hold, whatever became
  // of their records; their records count only where some processes could
  // not be looked at.
  const QStringList programs = SessionPrograms();
  const TFolderHolders held = ProcessesHoldingFolders(SuiteProgramFiles(programs), folders);
  QList<TFolderHolder> here;
  bool vocaris = false;
  for (const QString& folder : folders) {
    QStringList sessions;
    for (const TOpenRun& run : OpenBaseRuns(folder)) {
      if (held.complete && SameComputerName(run.computer, CurrentComputerName())) continue;
      const QString entry = run.program + QLatin1String(" (") + run.computer + QLatin1Char(')');
      if (!sessions.contains(entry)) sessions << entry;
      vocaris = vocaris || run.program == QLatin1String("Vocaris");
    }
    bool holdersHere = false;
    for (const TFolderHolder& holder : held.holders) {
      if (holder.folder != folder) continue;
      holdersHere = true;
      here << holder;
      vocaris = vocaris || holder.program == QLatin1String("Vocaris");
    }
    if (sessions.isEmpty() && !holdersHere) continue;
    where << QDir::toNativeSeparators(folder);
    for (const QString& session : sessions)
      if (const QString shown = PlantedTextShown(session); !open.contains(shown)) open << shown;
  }
  if (!open.isEmpty() || !here.isEmpty()) {
    // Thousands of records (left by computers that were switched off) make
    // no readable box: the first few are named, the rest counted. This
    // computer's processes come first, each named with its number (up to
    // kProcessesNamed of them), as the `kill` line gives them.
    if (open.size() > kSessionsNamed + 1) {
      const qsizetype others = open.size() - kSessionsNamed;
      open = open.mid(0, kSessionsNamed);
      open << AdminText("… et %1 autres", "… and %1 others").arg(AdminLocale().toString(others));
    }
    const QList<TFolderHolder> named = here.mid(0, kProcessesNamed);
    QStringList lines = ProcessLines(named);
    if (here.size() > named.size())
      lines << AdminText("… et %1 autres processus sur cet ordinateur (commande : ps -C %2 -o user,pid,args)",
                         "… and %1 more processes on this computer (command: ps -C %2 -o user,pid,args)")
                   .arg(AdminLocale().toString(here.size() - named.size()), PsNames(programs));
    open = lines + open;
    QString text = AdminText("La base de Vocaris :\r%1\rest ouverte par :\r%2\r\rRien n'a été fait. Fermez ces "
                             "programmes sur ces ordinateurs, puis recommencez.",
                             "The Vocaris database:\r%1\ris open in:\r%2\r\rNothing was done. Close these programs "
                             "on those computers, then try again.")
                       .arg(where.join(QLatin1Char('\r')), open.join(QLatin1Char('\r')));
    // This run holds the base's reservation: no pupil is logged in.
    if (vocaris)
      text += QStringLiteral("\r\r") +
              AdminText("Aucun élève n'est connecté à Vocaris (la base est réservée) : il attend à sa fenêtre de "
                        "connexion, qui se ferme sans rien perdre.",
                        "No pupil is logged in to Vocaris (the database is reserved): it waits at its login window, "
                        "which closes without losing anything.");
    if (!named.isEmpty())
      text += QStringLiteral("\r\r") +
              AdminText("Sur cet ordinateur, demandez à chaque compte nommé de quitter son programme, ou mettez fin "
                        "à son processus (commande : kill %1) : %2",
                        "On this computer, have each account named quit its program, or end its process (command: "
                        "kill %1): %2")
                  .arg(HolderNumbers(named), KillEndsText(AnyVocaris(named), AnyOtherProgram(named)));
    // The look missed some: a program not named above may hold the base too.
    if (!held.complete)
      text += QStringLiteral("\r\r") +
              AdminText("Les programmes qui tournent sur cet ordinateur (%1) n'ont pas tous pu être examinés : un "
                        "programme de Vocaris peut y avoir la base ouverte sans avoir été vu.\r%2",
                        "Not every program running on this computer (%1) could be looked at: a program of Vocaris "
                        "may have the database open there unseen.\r%2")
                  .arg(CurrentComputerName(), ViewGapText(held, programs));
    ShowMessage(text);
    return false;
  }
  // A look that missed some of this computer's programs may have missed one
  // that holds the base: said before the question, whose default is then No.
  QString asked = question;
  if (!held.complete) {
    asked = AdminText("Les programmes qui tournent sur cet ordinateur (%1) n'ont pas tous pu être examinés :\r%2\rUn "
                      "programme de Vocaris peut donc y avoir la base ouverte sans avoir été vu : ne continuez que si "
                      "vous savez qu'aucun ne l'a.",
                      "Not every program running on this computer (%1) could be looked at:\r%2\rA program of Vocaris "
                      "may thus have the database open there unseen: go on only if you know that none has.")
                .arg(CurrentComputerName(), ViewGapText(held, programs)) +
            QStringLiteral("\r\r") + question;
    defaultNo = true;
  }
  DialogButtons buttons = DialogButton::Yes | DialogButton::No;
  if (defaultNo) buttons |= DialogButton::DefaultNo;
  return MessageDlg(asked, defaultNo ? DialogType::Warning : DialogType::Confirmation, buttons) == mrYes;
}

}  // namespace vocaris
