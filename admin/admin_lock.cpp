#include "admin/admin_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <map>
#include <memory>

#include "admin/admin_files.h"
#include "foundation/text_codec.h"
#include "admin/admin_messages.h"
#include "platform/base_folder.h"
#include "platform/dialogs.h"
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
QStringList ReadBaseLines(const QString& path) {
  const std::optional<QByteArray> bytes = ReadRegularFile(path, 1 << 20);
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
    text += QStringLiteral("\rUtilisateur : ") + user + QStringLiteral("\rOrdinateur : ") + computer + QLatin1Char('\r');
  }
  text += QStringLiteral("\r\rPar mesure de sécutité la base ne doit pas être utilisée\rpendant les opérations "
                         "d'administration.\rVeuillez désactiver ces utilisateurs pendant la maintenance.");
  return text;
}

QString AdminHeldElsewhereText(const QString& folder) {
  const QString holder = AdminLockHolderText(folder);
  return QStringLiteral("La base de Vocaris :\r%1\rest réservée par une autre opération d'administration.\r\r%2")
      .arg(QDir::toNativeSeparators(folder),
           holder.isEmpty() ? QStringLiteral("Réservation d'origine inconnue.")
                            : QStringLiteral("Réservée par : ") + holder);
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

}  // namespace

QString AdminRunIdentity() {
  static const QString identity = ComputerName() + QLatin1Char('/') +
                                  QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/') +
                                  QString::number(QDateTime::currentMSecsSinceEpoch());
  return identity;
}

TActiveUsers ReadActiveUsers(const QString& folder) {
  if (!QFileInfo(AdminNetDir(folder)).isDir()) return {true, QStringLiteral("Répertoire Vocaris invalide")};
  const QStringList lines = ReadBaseLines(AdminUsersPath(folder));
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
  const TActiveUsers users = ReadActiveUsers(folder);
  if (users.free && !users.text.isEmpty()) {
    ShowMessage(users.text);
    return false;
  }
  if (users.free) {
    if (WriteAdminLock(folder)) return true;
    const TActiveUsers now = ReadActiveUsers(folder);
    if (!now.free) {
      ShowMessage(AdminBusyText(ReadBaseLines(AdminUsersPath(folder))));
    } else if (QFileInfo(AdminUsersPath(folder) + QLatin1String(".claim")).exists() ||
               QFileInfo(AdminUsersPath(folder) + QLatin1String(".claim")).isSymLink()) {
      // Another program is changing the file, or one was stopped while it
      // did: its mark goes by itself within seconds.
      ShowMessage(AdminText("La réservation de la base ne peut pas être écrite pour l'instant :\r%1\r"
                            "Un autre programme est en train de la modifier, ou vient de s'arrêter. "
                            "Réessayez dans quelques secondes.",
                            "The database cannot be reserved just now:\r%1\r"
                            "Another program is changing its file, or has just stopped. "
                            "Try again in a few seconds.")
                      .arg(QDir::toNativeSeparators(AdminUsersPath(folder))));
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
    ShowMessage(AdminHeldElsewhereText(folder));
    return false;
  }
  ShowMessage(AdminBusyText(lines));
  return false;
}

bool ReleaseAdminLock() {
  if (g_adminLockStack.isEmpty()) return false;
  const QString folder = g_adminLockStack.takeLast();
  for (const QString& other : g_adminLockStack)
    if (AdminSameBase(other, folder)) return false;  // still held by an outer operation
  if (!AdminHeldByThisRun(folder) && QFileInfo::exists(AdminHolderPath(folder))) return false;
  bool removed = false;
  ChangeActiveUsersFile(AdminUsersPath(folder), false, [&](QStringList& lines) {
    if (lines.isEmpty() || lines[0] != QLatin1String(kAdministrationLine)) return false;
    lines.clear();
    removed = true;
    return true;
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
                                  : AdminText(" (", " (") + holder + QLatin1Char(')'));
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
  for (const QString& folder : folders) {
    const QStringList sessions = OpenBaseSessions(folder);
    if (sessions.isEmpty()) continue;
    where << QDir::toNativeSeparators(folder);
    for (const QString& session : sessions)
      if (!open.contains(session)) open << session;
  }
  if (!open.isEmpty()) {
    // Thousands of records (left by computers that were switched off) make
    // no readable box: the first few are named, the rest counted.
    if (open.size() > kSessionsNamed + 1) {
      const qsizetype others = open.size() - kSessionsNamed;
      open = open.mid(0, kSessionsNamed);
      open << AdminText("… et %1 autres", "… and %1 others")
                  .arg(QLocale(AdminLanguageSetting == 1 ? QLocale::English : QLocale::French).toString(others));
    }
    ShowMessage(AdminText("La base de Vocaris :\r%1\rest ouverte par :\r%2\r\rRien n'a été fait. Fermez ces programmes sur "
                          "ces ordinateurs, puis recommencez.",
                          "The Vocaris database:\r%1\ris open in:\r%2\r\rNothing was done. Close these programs on "
                          "those computers, then try again.")
                    .arg(where.join(QLatin1Char('\r')), open.join(QLatin1Char('\r'))));
    return false;
  }
  DialogButtons buttons = DialogButton::Yes | DialogButton::No;
  if (defaultNo) buttons |= DialogButton::DefaultNo;
  return MessageDlg(question, defaultNo ? DialogType::Warning : DialogType::Confirmation, buttons) == mrYes;
}

}  // namespace vocaris
