/*
 * Builds a made-up school database whose rows are computed from pupil and session indices alone,
 * so the same arguments give the same data, and supplies the timing helpers used beside it. The
 * folder is wiped first, then two databases are opened under fixed connection names, and the main
 * one gets its tables, pupils and sessions in one transaction. An `ok` flag carries the first
 * failure forward, so later statements are skipped while the connections are still closed.
 */
#include "bench/school_base.h"

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>

#include "dbstructure/connection.h"
#include "dbstructure/result_counts.h"
#include "dbstructure/schema.h"

namespace vocaris::bench {

namespace {

// Spanivo stands three times among the ten entries, so it gets about three sessions in ten.
const QStringList kSessionNames = {"Spanivo", "Inter_Sens", "Lecture", "Justavo", "Cantabo 1 voix",
                                   "Cantabo 2 voix", "Lecture Ryth", "Dictée Ryth", "Spanivo", "Spanivo"};

bool Run(QSqlQuery& q, const QString& sql) {
  if (q.exec(sql)) return true;
  std::fprintf(stderr, "school base: %s: %s\n", qPrintable(sql.left(80)), qPrintable(q.lastError().text()));
  return false;
}

}  // namespace

// The padded number keeps names distinct and in index order up to 9999: pupil 7 ends in 0007.
QString SchoolPupilName(int i) { return QStringLiteral("Élève %1").arg(i, 4, 10, QLatin1Char('0')); }
QString SchoolTutorName(int pupil) { return QStringLiteral("Tuteur %1").arg(pupil % 20, 2, 10, QLatin1Char('0')); }
// Two rounds over the pupils share a day: with 1000 pupils, session 2500 gives 2500 / 1000 / 2 =
// 1, the second of September.
QDate SchoolSessionDay(int n, int pupils) { return QDate(2015, 9, 1).addDays(n / pupils / 2); }

bool FillSchoolBase(QSqlDatabase db, int first, int count, int pupils) {
  QSqlQuery q(db);
  bool ok = Run(q, "BEGIN");
  for (const TableDef& t : MainBaseTables())
    for (const QString& s : CreateStatements(t)) ok = ok && Run(q, s);
  for (const QString& s : ResultCountStatements()) ok = ok && Run(q, s);
  QSqlQuery pupil(db);
  pupil.prepare("INSERT INTO VocarUser (\"Prénom\", Tuteur, DateEnter, \"Last date\") VALUES (?, ?, ?, ?)");
  for (int p = 0; p < pupils && ok; ++p) {
    pupil.bindValue(0, SchoolPupilName(p));
    pupil.bindValue(1, SchoolTutorName(p));
    // The index becomes minutes and seconds, so pupil 125 enters at 08:02:05; this stays a valid
    // time up to 3600 pupils.
    pupil.bindValue(2, QStringLiteral("2015-09-01T08:%1:%2.000")
                           .arg(p / 60, 2, 10, QLatin1Char('0'))
                           .arg(p % 60, 2, 10, QLatin1Char('0')));
    pupil.bindValue(3, QStringLiteral("2016-06-30T10:00:00.000"));
    ok = pupil.exec();
  }
  QSqlQuery insert(db);
  insert.prepare(
      "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Questions, Score, \"User Code\", Session, Duree, "
      "Tuteur) VALUES (?,?,?,?,?,?,?,?,?)");
  for (int n = first; n < first + count && ok; ++n) {
    const int p = n % pupils;
    // For n = 2500 and 1000 pupils, p is 500 and session is 2. Even sessions start at 9 h and odd
    // ones at 14 h, which keeps the two of one day apart.
    const int session = n / pupils;  // each pupil's sessions, one or two a day
    insert.bindValue(0, SchoolSessionDay(n, pupils).toString(Qt::ISODate));
    insert.bindValue(1, QStringLiteral("%1:%2:00.000").arg(9 + session % 2 * 5, 2, 10, QLatin1Char('0')).arg(p % 60, 2, 10, QLatin1Char('0')));
    insert.bindValue(2, SchoolPupilName(p));
    insert.bindValue(3, 20);
    // Scores run from 0 to 20 and so never exceed the 20 questions.
    insert.bindValue(4, n % 21);
    // Counts on the pupils, inserted in index order into an empty table, being numbered from 1.
    insert.bindValue(5, p + 1);
    insert.bindValue(6, kSessionNames[(p * 3 + session) % kSessionNames.size()]);
    insert.bindValue(7, QStringLiteral("0 h  12 mn  5 s"));
    insert.bindValue(8, SchoolTutorName(p));
    if (!insert.exec()) {
      std::fprintf(stderr, "school base: %s\n", qPrintable(insert.lastError().text()));
      ok = false;
    }
  }
  ok = ok && Run(q, "COMMIT") && Run(q, "ANALYZE");
  return ok;
}

bool MakeSchoolBase(const QString& folder, int first, int count, int pupils) {
  // Whatever the folder held is deleted, so never pass one with data to keep.
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(folder + "/Base") || !QDir().mkpath(folder + "/ShemaBase")) return false;
  bool ok = false;
  {
    QSqlDatabase main = OpenVocarDatabase(folder + "/Base/Base.abs", "school_main", OpenMode::CreateIfMissing);
    ok = main.isOpen() && FillSchoolBase(main, first, count, pupils);
    QSqlDatabase schema = OpenVocarDatabase(folder + "/ShemaBase/SchemaBase.abs", "school_schema", OpenMode::CreateIfMissing);
    QSqlQuery q(schema);
    for (const TableDef& t : SchemaBaseTables())
      for (const QString& s : CreateStatements(t)) ok = ok && Run(q, s);
  }
  // The database handles and the query died with the block above; Qt wants none alive when a
  // connection is removed.
  CloseVocarDatabase("school_main");
  CloseVocarDatabase("school_schema");
  return ok;
}

QString LoadAverage() {
  QFile f("/proc/loadavg");
  if (!f.open(QIODevice::ReadOnly)) return "?";
  return QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

double TimeShell(const QString& commandLine) {
  QElapsedTimer timer;
  timer.start();
  QProcess p;
  p.start("/bin/sh", {"-c", commandLine});
  // There is no time limit, and the time includes starting the shell. Callers must check for -1
  // before using the result.
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(commandLine.left(120)), p.readAllStandardError().constData());
    return -1;
  }
  return timer.nsecsElapsed() / 1e9;
}

double CpuSeconds(bool children) {
  rusage usage{};
  // The system counts only children already waited for.
  getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // An even count gives the upper middle value: 1, 2, 3, 4 yields 3.
  return values[values.size() / 2];
}

TSameProcessor::TSameProcessor() {
  CPU_ZERO(&before_);
  const int processor = sched_getcpu();
  // On failure `pinned_` stays false and the destructor leaves the affinity alone. Process id 0
  // means the calling thread, so the object must be destroyed on the thread that made it.
  if (processor < 0 || sched_getaffinity(0, sizeof before_, &before_) != 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

TSameProcessor::~TSameProcessor() {
  if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace vocaris::bench
