// The attendance-report program on a large school's base (500,000 sessions
// of 1,000 pupils), each figure beside its anchor in the same run:
// - the main window shown, beside a bare Qt window shown in the same process;
// - the year's grouped report of every pupil printed to a PDF file: its time
//   (and the part spent planning it), the program's peak resident memory and
//   the file's size, beside the
//   sqlite3 program running the report's statements on the same file.
// The report is printed twice: with the base's names in Latin letters, and
// with the same pupils named in ten alphabets (Polish, Czech, Vietnamese,
// Greek, Russian, Hebrew, Arabic, Turkish, Chinese and Japanese, French and
// Nordic letters among them), which brings in the fallback fonts of the
// machine (a CJK font's outlines are tens of megabytes).
// Each measure runs in a process of its own (so that its memory is its own),
// REPORT_BENCH_RUNS times (3 by default); the medians are printed. One
// measure alone, under /usr/bin/time -v say:
//
//   QT_QPA_PLATFORM=offscreen build/bin/report_bench [work folder]
//   QT_QPA_PLATFORM=offscreen build/bin/report_bench --pdf <work folder>/school-alphabets
//
// First, with no base: the report of an interval session whose row holds the
// largest counts (24 groups FFF asked and wrong, 98,280 questions), read and
// laid out as the explorer opens it, with a mark no session gives (a row
// damaged or planted) and with marks that make the reading go over every
// count of questions left without an answer. Alone:
//
//   QT_QPA_PLATFORM=offscreen build/bin/report_bench --largest-rows

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QTableView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include <QSqlField>
#include <QSqlRecord>

#include "bench/school_base.h"
#include "explorer/explorer_messages.h"
#include "explorer/report_window.h"
#include "explorer/session_loader.h"
#include "dbstructure/connection.h"
#include "shell/session_report.h"

using namespace vocaris;
using namespace vocaris::bench;

namespace {

const QDate kYearStart(2015, 9, 1), kYearEnd(2016, 8, 31);

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The processor time of the calling thread: the report's own thread, whose
// work is what the report takes on a machine at rest (the pages are
// compressed on a second thread meanwhile), whatever else runs.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// One measure in this process; prints "name value..." on its last line.
int Child(const QString& what, const QString& base) {
  SetExplorerLanguages(0);
  if (what == "bare") {
    QElapsedTimer timer;
    timer.start();
    QWidget w;
    w.resize(854, 621);
    w.show();
    QApplication::processEvents();
    std::printf("bare %.4f\n", timer.nsecsElapsed() / 1e9);
    return 0;
  }
  if (what == "window") {
    QElapsedTimer timer;
    timer.start();
    TForm1 w(base);
    w.show();
    QApplication::processEvents();
    std::printf("window %.4f %d\n", timer.nsecsElapsed() / 1e9, w.DBGrid2->model()->rowCount());
    return w.Connected() ? 0 : 1;
  }
  if (what == "pdf") {
    TForm1 w(base);
    w.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const double cpuAtStart = ThreadCpuSeconds();
    w.SetReportKind(1);
    w.CheckBox1->setChecked(true);
    w.DateTimePicker_start->setDate(kYearStart);
    w.DateTimePicker_end->setDate(kYearEnd);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QFileInfo(base).absolutePath() + "/year.pdf";
    printer.setOutputFileName(pdf);
    const TReportPlan plan = w.Plan();
    const double planned = timer.nsecsElapsed() / 1e9;
    if (!w.PrintPlan(plan, printer)) return 1;
    std::printf("pdf %.3f %.1f %.1f %.3f %.3f\n", timer.nsecsElapsed() / 1e9, PeakMegabytes(),
                QFileInfo(pdf).size() / 1e6, planned, ThreadCpuSeconds() - cpuAtStart);
    return 0;
  }
  return 2;
}

// The interval rows of the largest counts: the median time of reading one
// and laying out its report's texts, over 200 readings each.
void LargestRows() {
  SetExplorerLanguages(0);
  const struct {
    const char* name;
    QString wrong;
    int score;
  } rows[] = {
      {"24 x FFF asked and wrong, mark 21 (no session gives it)", QString(72, 'F'), 21},
      {"24 x FFF asked and wrong, mark 20 (no session gives it)", QString(72, 'F'), 20},
      {"24 x FFF asked, none wrong, mark 0 (read over every count)", QString(72, '0'), 0},
      {"24 x FFF asked and wrong, mark 9 (a usual reading fits)", QString(72, 'F'), 9},
  };
  for (const auto& row : rows) {
    QSqlRecord record;
    const std::pair<const char*, QVariant> fields[] = {{"Session", "Spanivo"},
                                                       {"Score", row.score},
                                                       {"DateS", "2026-12-01"},
                                                       {"TimeS", "10:00:00"},
                                                       {"Questions", 98280},
                                                       {"Demandé", QString(72, 'F')},
                                                       {"Demandé non Répondu", row.wrong},
                                                       {"Répondu non Demandé", row.wrong},
                                                       {"Confusion", QString(1728, '0')}};
    for (const auto& [name, value] : fields) {
      QSqlField f(QString::fromUtf8(name), value.metaType());
      f.setValue(value);
      record.append(f);
    }
    TSessionLoader loader;
    std::vector<double> times;
    int lines = 0;
    for (int run = 0; run < 200; ++run) {
      QElapsedTimer timer;
      timer.start();
      loader.LoadSessionResult(record);
      const TReportText text = BuildReportText(loader.Result(), 2);
      times.push_back(timer.nsecsElapsed() / 1e6);
      lines += text.Grid1.RowCount;
    }
    std::printf("interval report of the row %s: %.3f ms (answers %d, %d grid rows)\n", row.name, Median(times),
                loader.Result().Answers, lines / 200);
  }
}

// A pupil's name in one of ten alphabets, the alphabet following the pupil.
QString AlphabetName(int pupil) {
  static const char* const kNames[] = {
      "Łukasz Żółkiewski", "Řehoř Dvořáková",      "Nguyễn Thị Bích Ngọc", "Αθηνά Λαμπράκη",
      "Ирина Соколова",    "שרה לוי",              "ليلى حسن",             "Şule Öztürk-Ağaoğlu",
      "王小明",            "さくら 山田",          "Zoé Ærøskøbing-Œhler"};
  return QString::fromUtf8(kNames[pupil % 11]) + QStringLiteral(" %1").arg(pupil, 4, 10, QLatin1Char('0'));
}

// A copy of the school's base whose pupils are named in ten alphabets.
bool MakeAlphabetsBase(const QString& latin, const QString& folder) {
  QDir().mkpath(folder + "/Base");
  QDir().mkpath(folder + "/ShemaBase");
  for (const char* file : {"/Base/Base.abs", "/ShemaBase/SchemaBase.abs"}) {
    QFile::remove(folder + file);
    if (!QFile::copy(latin + file, folder + file)) return false;
  }
  bool ok = true;
  {
    QSqlDatabase db = OpenVocarDatabase(folder + "/Base/Base.abs", "alphabets", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    ok = db.isOpen() && q.exec("BEGIN") && q.exec("CREATE TEMP TABLE renamed (old TEXT PRIMARY KEY, new TEXT)");
    q.prepare("INSERT INTO renamed VALUES (?, ?)");
    for (int p = 0; p < kSchoolPupils && ok; ++p) {
      q.bindValue(0, SchoolPupilName(p));
      q.bindValue(1, AlphabetName(p));
      ok = q.exec();
    }
    ok = ok && q.exec("UPDATE VocarUser SET \"Prénom\" = (SELECT new FROM renamed WHERE old = \"Prénom\")") &&
         q.exec("UPDATE VocarData SET Utilisateur = (SELECT new FROM renamed WHERE old = Utilisateur)") &&
         q.exec("COMMIT");
  }
  CloseVocarDatabase("alphabets");
  return ok;
}

// Runs this program on one measure and returns the numbers of its last line.
QStringList RunChild(const QString& what, const QString& base) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), {"--" + what, base});
  p.waitForFinished(-1);
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  if (p.exitCode() != 0 || lines.isEmpty()) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(what), p.readAllStandardError().constData());
    return {};
  }
  return lines.last().split(' ');
}

double MedianOf(const QList<QStringList>& runs, int field) {
  std::vector<double> v;
  for (const QStringList& r : runs) v.push_back(r.value(field).toDouble());
  return Median(v);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() == 3 && args[1].startsWith("--")) return Child(args[1].mid(2), args[2]);
  LargestRows();
  if (args.size() == 2 && args[1] == "--largest-rows") return 0;

  QTemporaryDir scratch;
  const QString work = args.size() > 1 ? args[1] : scratch.path();
  const QString base = work + "/school";
  qputenv("VOCARIS_REGISTRY_USER", QFile::encodeName(work + "/user.ini"));
  qputenv("VOCARIS_REGISTRY_MACHINE", QFile::encodeName(work + "/machine.ini"));
  qputenv("HOME", QFile::encodeName(work));
  if (!QFileInfo::exists(base + "/Base/Base.abs") && !MakeSchoolBase(base, 0, kSchoolSessions)) {
    std::fprintf(stderr, "the base could not be made\n");
    return 1;
  }
  const int runs = qEnvironmentVariableIsSet("REPORT_BENCH_RUNS") ? qEnvironmentVariableIntValue("REPORT_BENCH_RUNS") : 3;
  std::printf("load at start %s\n", qPrintable(LoadAverage()));

  QList<QStringList> window, bare;
  for (int run = 0; run < runs; ++run) {
    bare << RunChild("bare", base);
    window << RunChild("window", base);
  }
  std::printf("report program's window shown on %d sessions: ours %.3f s, a bare Qt window %.3f s (load %s)\n",
              window.value(0).value(2).toInt(), MedianOf(window, 1), MedianOf(bare, 1), qPrintable(LoadAverage()));

  // The report's statements: the pupils, then the sessions of the year (read
  // in one pass and dealt out to the pupils' statements).
  QString script = "SELECT \"Prénom\" FROM \"VocarUser\" ORDER BY \"Code\";\n";
  script += QString("SELECT \"Utilisateur\", \"Session\", \"DateS\", \"TimeS\", \"Duree\", \"Score\", \"Questions\" "
                    "FROM \"VocarData\" WHERE 1 = 1 AND \"DateS\" >= '%1' AND \"DateS\" < '%2' "
                    "ORDER BY \"DateS\", \"TimeS\", \"Utilisateur\";\n")
                .arg(kYearStart.toString(Qt::ISODate), kYearEnd.addDays(1).toString(Qt::ISODate));
  QFile sql(work + "/report.sql");
  if (!sql.open(QIODevice::WriteOnly)) return 1;
  sql.write(script.toUtf8());
  sql.close();
  const QString alphabets = work + "/school-alphabets";
  if (!QFileInfo::exists(alphabets + "/Base/Base.abs") && !MakeAlphabetsBase(base, alphabets)) {
    std::fprintf(stderr, "the base in ten alphabets could not be made\n");
    return 1;
  }
  QList<QStringList> pdf, many;
  std::vector<double> cli;
  for (int run = 0; run < runs; ++run) {
    cli.push_back(TimeShell("sqlite3 '" + base + "/Base/Base.abs' < '" + sql.fileName() + "' > /dev/null"));
    pdf << RunChild("pdf", base);
    many << RunChild("pdf", alphabets);
  }
  std::printf("year's grouped report of %d pupils to PDF: ours %.2f s (of which the plan %.2f s; its thread's "
              "processor time %.2f s), %.0f MB resident at most, a PDF of %.1f MB; its statements in sqlite3 %.2f s "
              "(load %s)\n",
              kSchoolPupils, MedianOf(pdf, 1), MedianOf(pdf, 4), MedianOf(pdf, 5), MedianOf(pdf, 2), MedianOf(pdf, 3),
              Median(cli), qPrintable(LoadAverage()));
  std::printf("the same report, the pupils named in ten alphabets: %.2f s (of which the plan %.2f s; its thread's "
              "processor time %.2f s), %.0f MB resident at most, a PDF of %.1f MB (load %s)\n",
              MedianOf(many, 1), MedianOf(many, 4), MedianOf(many, 5), MedianOf(many, 2), MedianOf(many, 3),
              qPrintable(LoadAverage()));
  return 0;
}
