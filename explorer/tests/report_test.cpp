// The attendance-report program: its command line, the rows of each kind of
// report over the school's base, the header and footer files, the reports on
// paper (a PDF whose text is read back) and its two windows.

#include <gtest/gtest.h>

#include "dbstructure/testing/planted_journal.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSet>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QGlyphRun>

#include "platform/testing/disk_full.h"
#include "platform/screen.h"
#include "platform/testing/screen_fit.h"
#include "dbstructure/connection.h"
#include "dbstructure/testing/planted_link.h"
#include "explorer/attendance_report.h"
#include "explorer/explorer_main.h"
#include "explorer/explorer_shared.h"
#include "explorer/explorer_messages.h"
#include "explorer/optel_window.h"
#include "explorer/pdf_pages.h"
#include "explorer/report_texts.h"
#include "explorer/report_window.h"
#include "explorer/tests/explorer_fixture.h"
#include "platform/help.h"
#include "foundation/language.h"
#include "shell/base_dir.h"
#include "platform/system.h"

namespace vocaris {
namespace {

// A row of VocarData written directly (the report only reads these fields).
void AddSessionRow(QSqlDatabase db, const QString& user, const char* session, const QDate& day, int minute,
                   int score, int questions) {
  QSqlQuery q(db);
  q.prepare("INSERT INTO VocarData (DateS, TimeS, Utilisateur, \"User Code\", Session, Questions, Score, Duree) "
            "VALUES (?, ?, ?, 1, ?, ?, ?, ?)");
  q.addBindValue(day.toString(Qt::ISODate));
  q.addBindValue(QTime(9, 0).addSecs(minute * 60).toString("hh:mm:ss.zzz"));
  q.addBindValue(user);
  q.addBindValue(QString::fromUtf8(session));
  q.addBindValue(questions);
  q.addBindValue(score);
  q.addBindValue(QStringLiteral("0 h %1 mn %2 s").arg(8 + minute % 15).arg(minute * 7 % 60));
  ASSERT_TRUE(q.exec());
}

// A tool's output (standard output, and its errors unless told) and its exit code. Started by
// posix_spawn rather than QProcess: Qt's way of starting a process hides the
// fork from ThreadSanitizer, which then loses the locks of the report
// writer's thread and reports races that are not there.
QString ToolOutput(const QString& tool, const QStringList& arguments, int* exitCode = nullptr,
                   bool withErrors = true) {
  if (exitCode) *exitCode = -1;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return QString();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  QList<QByteArray> words{QFile::encodeName(tool)};
  for (const QString& a : arguments) words << QFile::encodeName(a);
  std::vector<char*> argv;
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  QByteArray out;
  char buffer[65536];
  for (ssize_t n; started == 0 && (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) out.append(buffer, n);
    else if (errno != EINTR) break;
  ::close(pipeEnds[0]);
  int status = 0;
  if (started == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && exitCode)
    *exitCode = WEXITSTATUS(status);
  return QString::fromUtf8(out);
}

// What qpdf finds wrong in a PDF file, then what poppler finds wrong in its
// pages' content as it reads their text: empty when nothing (or when the
// tools are not installed). qpdf does not judge operators; an operator
// poppler does not know ("TJ-2.734") blanks the rest of its page in every
// viewer built on it.
QString PdfProblems(const QString& pdf) {
  if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
    int status = -1;
    const QString out = ToolOutput("qpdf", {"--check", pdf}, &status);
    if (status != 0) return pdf + ": " + out;
  }
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    int status = -1;
    // Only its complaints: the text goes nowhere.
    const QString complaints = ToolOutput("pdftotext", {pdf, "/dev/null"}, &status);
    if (status != 0 || complaints.contains("Error") || complaints.contains("Unknown operator"))
      return pdf + ": pdftotext: " + complaints;
  }
  // Reading the text does not build the fonts: drawing the first page does
  // ("Couldn't create a font" and nothing drawn in that font).
  if (!QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
    QTemporaryDir drawn;
    int status = -1;
    const QString complaints =
        ToolOutput("pdftoppm", {"-f", "1", "-l", "1", "-r", "30", "-gray", pdf, drawn.path() + "/page"}, &status);
    if (status != 0 || !complaints.trimmed().isEmpty()) return pdf + ": pdftoppm: " + complaints;
  }
  return QString();
}

// The text of a PDF file, which is checked first.
QString PdfText(const QString& pdf) {
  EXPECT_EQ(PdfProblems(pdf).toStdString(), "");
  return ToolOutput("pdftotext", {"-layout", pdf, "-"}, nullptr, false);
}

// The report written by our PDF writer, and checked.
bool WriteCheckedPdf(const TReportPlan& plan, const TReportDocs& docs, const QString& pdf) {
  if (!WriteAttendancePdf(plan, docs, pdf)) return false;
  EXPECT_EQ(PdfProblems(pdf).toStdString(), "");
  return true;
}

class Reports : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
    SetExplorerLanguages(0);
    db_ = OpenVocarDatabase(testing::TestBaseFolder() + "/Base/Base.abs", "ReportTest", OpenMode::ExistingOnly);
    ASSERT_TRUE(db_.isOpen());
    QFile::remove(ReportTextPath(kReportHeaderFile));
    QFile::remove(ReportTextPath(kReportFooterFile));
  }
  void TearDown() override {
    db_ = QSqlDatabase();
    CloseVocarDatabase("ReportTest");
    SetExplorerLanguages(0);
    TForm1::Today = [] { return QDate::currentDate(); };
  }
  static QStringList Users(const TReportPlan& plan) {
    QStringList users;
    for (const TStatement& s : plan.statements) users << s.user + "/" + QString::number(s.tag) + "/" +
                                                             QString::number(s.rows.size());
    return users;
  }
  static TReportPeriod March() { return {true, QDate(2026, 3, 1), QDate(2026, 3, 31)}; }
  // Pupils added to the base, each with one session of March, a day apart.
  void AddPupils(const QStringList& names, const char* session = "Spanivo") {
    QSqlQuery q(db_);
    for (int i = 0; i < names.size(); ++i) {
      q.prepare("INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES (?, '0')");
      q.addBindValue(names[i]);
      ASSERT_TRUE(q.exec());
      ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, names[i], session, QDate(2026, 3, 3 + i), i, 12, 20));
    }
  }
  QSqlDatabase db_;
};

TEST(ReportCommandLine, TheBaseIsEverythingAfterTheMarker) {
  const struct {
    const char* line;
    const char* base;
  } cases[] = {{"ReportVocarExplorer.exe  ndx12/srv/Ecole", "/srv/Ecole"},
               {"ndx12/srv/École de musique/", "/srv/École de musique/"},  // kept as it stands
               {"ReportVocarExplorer.exe", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(ReportBaseFromCommandLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.base)) << c.line;
}

// A journal a pupil planted beside the base's database names a teacher's
// private file as its super-journal: the report program opens nothing, says
// which journal is in the way, and leaves the file alone.
TEST_F(Reports, AJournalNamingAFileOutsideTheBaseIsNamedAndTheFileIsLeftAlone) {
  db_ = QSqlDatabase();
  CloseVocarDatabase("ReportTest");
  const QString base = testing::TestBaseFolder();
  const QString journal = base + "/Base/Base.abs-journal";
  const testing::TOutsideFile outside = testing::PrivateFile(testing::TestRoot() + "/teacher", "private");
  for (const QByteArray& named : testing::NamesReaching(outside.path)) {
    ASSERT_NO_FATAL_FAILURE(testing::PlantJournalNaming(base + "/Base/Base.abs", named));
    {
      TForm1 window(base);
      EXPECT_FALSE(window.Connected());
      const QString problem = ReportOpenProblem(window, false);
      EXPECT_TRUE(problem.contains(journal + QString::fromUtf8(" désigne ") + QFile::decodeName(named)))
          << problem.toStdString();
    }
    EXPECT_TRUE(outside.Unchanged());
    ASSERT_TRUE(QFile::remove(journal));
  }
}

// A pupil replaced the base's database, or its folder, by a link to another
// base: the report program reads nothing through it and says which entry
// is in the way, in the user's language.
TEST_F(Reports, ALinkPlantedInTheBaseIsNamedAndNothingIsReadThroughIt) {
  db_ = QSqlDatabase();
  CloseVocarDatabase("ReportTest");
  const QString base = testing::TestBaseFolder();
  const QString other = testing::TestRoot() + "/autre";
  for (const auto& link : testing::kPlantedLinks)
    for (const auto& [language, says] : {std::pair{0, "est un lien"}, std::pair{1, "is a link"}}) {
      SCOPED_TRACE(std::string(link.name) + (language ? ", English" : ", French"));
      SetExplorerLanguages(language);
      ASSERT_NO_FATAL_FAILURE(testing::MakeOtherBase(
          base, other,
          {"INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, Score) VALUES ('2026-03-09', '08:00:00.000', 'Anne', 'Autre', 9)"}));
      const auto before = testing::FolderBytes(other);
      const QString named = testing::PlantLink(base, other, link.at) + " " + says;
      {
        TForm1 window(base);
        EXPECT_FALSE(window.Connected());
        for (const bool fromMenu : {false, true}) {
          const QString problem = ReportOpenProblem(window, fromMenu);
          // The cause is said, in the explorer's language.
          EXPECT_TRUE(problem.startsWith(QString::fromUtf8(language ? "The database cannot be opened:"
                                                                    : "La base de données ne peut pas être ouverte :")))
              << problem.toStdString();
          EXPECT_TRUE(problem.contains(named)) << problem.toStdString();
        }
      }
      EXPECT_EQ(testing::FolderBytes(other), before);
      testing::RemovePlantedLink(base, link.at);
    }
  SetExplorerLanguages(0);
  TForm1 window(base);
  EXPECT_TRUE(window.Connected());
}

TEST_F(Reports, EachKindListsItsSessions) {
  // The chronological list: every session, or those of the period (both end days in).
  EXPECT_EQ(BuildAttendanceReport(db_, 0, {}, {}, {}, QDate(2026, 4, 1)).list.size(), 8);
  const TReportPlan list = BuildAttendanceReport(db_, 0, March(), {}, {}, QDate(2026, 4, 1));
  ASSERT_EQ(list.list.size(), 7);
  EXPECT_EQ(list.list.first().date.left(10), "2026-03-01");
  EXPECT_EQ(list.list.last().date.left(10), "2026-03-31");

  const struct {
    const char* what;
    int kind;
    QStringList selected;
    QString current;
    QStringList statements;
  } cases[] = {
      {"grouped by pupil", 1, {}, {}, {"Anne/5/2", "Bruno/5/3", "Chloé/5/2"}},
      {"selected pupils, in list order, names matched ignoring case", 2, {"chloé", "Anne", "Zoé"}, {},
       {"Chloé/6/2", "Anne/6/2"}},
      {"selected: an empty list takes the users grid's pupil", 2, {}, "Bruno", {"Bruno/6/3"}},
      {"bulletins for everybody: the last one marked", 3, {}, {}, {"Anne/4/2", "Bruno/4/3", "Chloé/7/2"}},
      {"bulletins of the selection", 4, {"Bruno", "Chloé"}, {}, {"Bruno/8/3", "Chloé/7/2"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Users(BuildAttendanceReport(db_, c.kind, March(), c.selected, c.current, QDate(2026, 4, 1))),
              c.statements)
        << c.what;

  // Bulletins of three selected pupils, one without sessions: two bulletins,
  // each after its title page.
  const TReportPlan bulletins = BuildAttendanceReport(db_, 4, March(), {"Anne", "Zoé", "Bruno"}, {}, {});
  EXPECT_EQ(PaintAttendanceReport(bulletins, {}, nullptr, QSizeF(595, 842), 72, {}), 4);

  // A pupil without sessions in the period gets no statement; with none left, nothing to print.
  const TReportPeriod april{true, QDate(2026, 4, 1), QDate(2026, 4, 30)};
  EXPECT_TRUE(BuildAttendanceReport(db_, 1, april, {}, {}, QDate(2026, 5, 1)).Empty());
  EXPECT_EQ(Users(BuildAttendanceReport(db_, 1, {true, QDate(2026, 2, 27), QDate(2026, 2, 27)}, {}, {}, {})),
            QStringList{"Chloé/5/1"});
}

TEST_F(Reports, NamesAndDatesAreBoundNeverPastedIntoTheSelection) {
  QSqlQuery q(db_);
  ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES ('O''Neil', '0')"));
  ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, "O'Neil", "Spanivo", QDate(2026, 3, 20), 0, 14, 10));
  const QString quoted = "O'Neil";
  EXPECT_EQ(AttendanceRows(db_, &quoted, March()).size(), 1);
  const QString injected = "x' OR '1'='1";
  EXPECT_TRUE(AttendanceRows(db_, &injected, {}).isEmpty());
  EXPECT_EQ(Users(BuildAttendanceReport(db_, 2, March(), {"o'neil"}, {}, {})), QStringList{"O'Neil/6/1"});
}

TEST_F(Reports, SessionLabels) {
  const struct {
    const char* stored;
    uint32_t message;
  } cases[] = {{"Lecture instrum", 5068}, {"Lecture", 5066},     {"Cantabo 3 voix", 5072},
               {"Dictée Ryth", 5077},     {"Inter_Sens", 5064}, {"Cantabo vocal", 5074}};
  // The table's texts, one blank between the program's name and the activity's.
  for (const auto& c : cases)
    EXPECT_EQ(AttendanceSessionLabel(QString::fromUtf8(c.stored)), OptelLangFr(c.message).simplified());
  EXPECT_EQ(AttendanceSessionLabel("Inter_Sens"), "Spanivo : Sens mélodique");
  SetExplorerLanguages(1);
  EXPECT_EQ(AttendanceSessionLabel("Inter_Sens"), "Spanivo: Melodic direction");  // no blank before the colon
  SetExplorerLanguages(0);
  EXPECT_EQ(AttendanceSessionLabel("Cantabo"), "Cantabo");
}

TEST_F(Reports, HeaderAndFooterFilesRoundTrip) {
  QTextDocument doc;
  QTextCursor c(&doc);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  QTextCharFormat title;
  QFont big("Liberation Serif");
  big.setPointSize(20);
  big.setBold(true);
  title.setFont(big);
  title.setForeground(QColor(128, 0, 32));
  c.insertText("Conservatoire {Élise} \\ Fauré", title);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  c.insertBlock(right);
  QTextCharFormat small;
  QFont italic("Liberation Sans");
  italic.setPointSize(9);
  italic.setItalic(true);
  italic.setUnderline(true);
  small.setFont(italic);
  c.insertText(QString::fromUtf8("Tél. 01 23 45 67 89 — 12, rue des Lilas"), small);
  ASSERT_TRUE(SaveReportText(kReportHeaderFile, doc));
  EXPECT_TRUE(QFile::exists(ReportTextFolder() + "/VocReport1._xt"));

  QTextDocument back;
  ASSERT_TRUE(LoadReportText(kReportHeaderFile, back));
  ASSERT_EQ(back.blockCount(), 2);
  const QTextBlock b1 = back.begin(), b2 = b1.next();
  EXPECT_EQ(b1.text(), "Conservatoire {Élise} \\ Fauré");
  EXPECT_EQ(b2.text(), QString::fromUtf8("Tél. 01 23 45 67 89 — 12, rue des Lilas"));
  EXPECT_TRUE(b1.blockFormat().alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(b2.blockFormat().alignment() & Qt::AlignRight);
  const QTextCharFormat f1 = b1.begin().fragment().charFormat(), f2 = b2.begin().fragment().charFormat();
  EXPECT_EQ(f1.font().family(), "Liberation Serif");
  EXPECT_EQ(f1.font().pointSize(), 20);
  EXPECT_TRUE(f1.font().bold());
  EXPECT_EQ(f1.foreground().color(), QColor(128, 0, 32));
  EXPECT_TRUE(f2.font().italic());
  EXPECT_TRUE(f2.font().underline());
  EXPECT_FALSE(f2.font().bold());

  // A file as the rich-edit control of another installation writes it:
  // Windows-1252 escapes, a generator group, font charsets.
  const QByteArray foreign =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman "
      "Times New Roman;}}\r\n{\\colortbl ;\\red0\\green0\\blue255;}\r\n{\\*\\generator Msftedit 5.41.21.2510;}"
      "\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\f0\\fs28 Ecole de musique de S\\'e8te\\par\r\n"
      "\\pard\\cf0\\b0\\f1\\fs20 Coordonn\\'e9es\\par\r\n}\r\n";
  QTextDocument other;
  ASSERT_TRUE(RtfToDocument(foreign, other));
  ASSERT_EQ(other.blockCount(), 2);
  EXPECT_EQ(other.begin().text(), QString::fromUtf8("Ecole de musique de Sète"));
  EXPECT_TRUE(other.begin().blockFormat().alignment() & Qt::AlignHCenter);
  EXPECT_EQ(other.begin().begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(other.begin().next().text(), QString::fromUtf8("Coordonnées"));
  EXPECT_EQ(other.begin().next().begin().fragment().charFormat().font().family(), "Times New Roman");
  EXPECT_FALSE(RtfToDocument("plain text", other));
}

// A font number out of range (negative, or past what RTF can number) names no
// font: its table entry is dropped and text set in it takes the default face,
// without the reader writing outside its table or growing it to that number.
// A session's label too long for its column loses its middle: the program's
// name and the end that tells 1, 2, 3 and 4 voices apart stay, in both
// languages and in every width a list can give it.
TEST(ReportTexts, ACutSessionLabelKeepsWhatTellsTheActivitiesApart) {
  QFont cell("Liberation Sans");
  cell.setPointSizeF(9.5);
  for (const int language : {0, 1}) {
    SetExplorerLanguages(static_cast<uint8_t>(language));
    const QStringList labels = {AttendanceSessionLabel("Cantabo 1 voix"), AttendanceSessionLabel("Cantabo 2 voix"),
                                AttendanceSessionLabel("Cantabo 3 voix"), AttendanceSessionLabel("Cantabo 4 voix")};
    for (double width = 22; width <= 60; width += 2) {
      QSet<QString> seen;
      for (const QString& label : labels) {
        const QString fitted = AttendanceFittedLabel(label, cell, width);
        seen.insert(fitted);
        if (fitted == label) continue;
        // Its start (the program's name, when there is room), an ellipsis, and
        // an end that holds at least its last two words.
        ASSERT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
        EXPECT_TRUE(label.startsWith(fitted.section(QChar(0x2026), 0, 0))) << fitted.toStdString();
        EXPECT_TRUE(fitted.endsWith(label.simplified().section(' ', -2))) << fitted.toStdString();
        EXPECT_TRUE(label.endsWith(fitted.section(QChar(0x2026), -1))) << fitted.toStdString();
      }
      EXPECT_EQ(seen.size(), labels.size()) << "width " << width << ", language " << language << ": "
                                            << QStringList(seen.values()).join(" | ").toStdString();
    }
  }
  SetExplorerLanguages(0);
}

TEST(ReportTexts, FontNumbersOutOfRangeNameNoFont) {
  struct Case {
    const char* name;
    QByteArray rtf;
    const char* family;  // of the text "x"
  } cases[] = {
      {"negative", "{\\rtf1{\\fonttbl{\\f-2 Evil;}{\\f0 Arial;}}\\f-2 x\\par}", "Liberation Sans"},
      {"huge", "{\\rtf1{\\fonttbl{\\f300000000 Evil;}{\\f0 Arial;}}\\f300000000 x\\par}", "Liberation Sans"},
      {"past 16 bits", "{\\rtf1{\\fonttbl{\\f32768 Evil;}}\\f32768 x\\par}", "Liberation Sans"},
      {"overflowing int", "{\\rtf1{\\fonttbl{\\f99999999999 Evil;}{\\f0 Arial;}}\\f99999999999 x\\par}", "Arial"},
      // What word processors write: theme fonts numbered in the 31500s.
      {"theme font", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f31500 Cambria;}}\\f31500 x\\par}", "Cambria"},
      {"skipped numbers", "{\\rtf1{\\fonttbl{\\f3 Georgia;}}\\f1 x\\par}", "Liberation Sans"},
  };
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(c.rtf, doc));
    ASSERT_EQ(doc.blockCount(), 1);
    EXPECT_EQ(doc.begin().text(), "x");
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().font().family(), c.family);
    // Written back, the document names only real fonts.
    EXPECT_FALSE(DocumentToRtf(doc).contains("Evil"));
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at peak";
}

TEST_F(Reports, APrintedReportHoldsItsRowsInItsTextLayer) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  const QString pdf = testing::TestRoot() + "/grouped.pdf";
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  ASSERT_TRUE(WriteCheckedPdf(plan, {}, pdf));
  const QString text = PdfText(pdf);
  // The title page, then one statement per pupil with its rows.
  EXPECT_TRUE(text.contains(QString::fromUtf8("Période du 01/03/2026 au 31/03/2026"))) << text.toStdString();
  for (const char* row : {"Spanivo : Dictée d'intervalles 01/03/2026 16", "Cantabo : Dictée mélodique à 2 voix",
                          "Pulsaro : Dictée rythmique 31/03/2026", "Justavo : Lecture de notes 15/03/2026 12"}) {
    const QString simplified = text.simplified();
    EXPECT_TRUE(simplified.contains(QString::fromUtf8(row))) << row << "\n" << text.toStdString();
  }
  EXPECT_TRUE(text.contains(QString::fromUtf8("imprimé le 02/04/2026")));
  EXPECT_TRUE(text.contains("nombre 3"));  // Bruno's count
  EXPECT_FALSE(text.contains("27/02/2026"));  // outside the period

  // One day: its date on the title page, without "au" and an end date.
  const QString day = testing::TestRoot() + "/day.pdf";
  ASSERT_TRUE(WriteCheckedPdf(
      BuildAttendanceReport(db_, 1, {true, QDate(2026, 3, 15), QDate(2026, 3, 15)}, {}, {}, QDate(2026, 4, 2)), {},
      day));
  const QString dayText = PdfText(day);
  EXPECT_TRUE(dayText.contains(QString::fromUtf8("Période du 15/03/2026")));
  EXPECT_FALSE(dayText.contains(QString::fromUtf8("15/03/2026 au")));

  // The chronological list numbers its pages out of their total.
  const QString list = testing::TestRoot() + "/list.pdf";
  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 0, {}, {}, {}, QDate(2026, 4, 2)), {}, list));
  EXPECT_TRUE(PdfText(list).contains("Page 1 / 1"));
}

// The text of every kind of report, with and without a period, over the
// fixture base and a term of one pupil long enough for several pages: kept
// word for word however the reports are read and drawn.
QString EveryReportText(QSqlDatabase db, const QString& folder) {
  QString all;
  const TReportPeriod periods[] = {{}, {true, QDate(2026, 1, 1), QDate(2026, 3, 31)}};
  for (int kind = 0; kind <= 4; ++kind)
    for (const TReportPeriod& period : periods) {
      const QString pdf = folder + QString("/kind%1-%2.pdf").arg(kind).arg(period.on);
      const TReportPlan plan = BuildAttendanceReport(db, kind, period, {"Chloé", "anne"}, "Bruno", QDate(2026, 4, 2));
      if (!WriteCheckedPdf(plan, {}, pdf)) return QString();
      all += QString("==== kind %1, period %2\n").arg(kind).arg(period.on) + PdfText(pdf);
    }
  return all;
}

TEST_F(Reports, EveryKindOfReportReadsAsItDid) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  for (int i = 0; i < 90; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, "Anne", i % 3 ? "Spanivo" : "Dictée Ryth", QDate(2026, 1, 5).addDays(i), i,
                                          8 + (i * 7) % 12, 10 + i % 3 * 5));
  const QString text = EveryReportText(db_, testing::TestRoot());
  ASSERT_FALSE(text.isEmpty());
  // Word for word and line for line; the width of the gaps between columns
  // and the blank lines are pdftotext's guesses from the glyphs' boxes.
  QStringList lines;
  for (const QString& line : text.split('\n')) {
    const QString words = line.simplified();
    if (!words.isEmpty()) lines << (line.startsWith('\f') ? "\f" + words : words);
  }
  const QByteArray digest = QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(text.count("\f"), 56);  // pages
  EXPECT_EQ(digest, QByteArray("9d9bc58d2f0670bf19d29a71b52f61ee55958a6568a710459e735fb44d543a24")) << text.toStdString();
}

// The pages of a PDF file as grey pictures, drawn by poppler.
QList<QImage> PdfPictures(const QString& pdf, int dpi) {
  QTemporaryDir dir;
  int status = -1;
  // Grey maps as they are (compressing pictures would take most of the time).
  ToolOutput("pdftoppm", {"-r", QString::number(dpi), "-gray", pdf, dir.path() + "/page"}, &status);
  if (status != 0) return {};
  QStringList files = QDir(dir.path()).entryList({"page*.pgm"}, QDir::Files);
  std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  QList<QImage> pages;
  for (const QString& f : files) pages << QImage(dir.path() + "/" + f).convertToFormat(QImage::Format_Grayscale8);
  return pages;
}

// Pixels of either picture of a page that the other has nowhere within a
// pixel: a letter that is not there, or not the same; not the shading of an
// edge (a glyph drawn from its font or filled as an outline).
int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const auto missing = [](const QImage& from, const QImage& in) {
    int count = 0;
    for (int y = 0; y < from.height(); ++y) {
      const uchar* p = from.constScanLine(y);
      const uchar* same = in.constScanLine(y);
      for (int x = 0; x < from.width(); ++x) {
        bool found = std::abs(int(p[x]) - int(same[x])) <= 96;  // most pixels: at once
        for (int dy = -1; dy <= 1 && !found; ++dy) {
          if (y + dy < 0 || y + dy >= in.height()) continue;
          const uchar* q = in.constScanLine(y + dy);
          for (int dx = -1; dx <= 1 && !found; ++dx)
            found = x + dx >= 0 && x + dx < in.width() && std::abs(int(p[x]) - int(q[x + dx])) <= 96;
        }
        count += !found;
      }
    }
    return count;
  };
  return missing(a, b) + missing(b, a);
}

// The report as Qt's own PDF writer prints it from the painter, at the
// resolution our writer lays its text out at.
bool QtPdf(const TReportPlan& plan, const TReportDocs& docs, const QString& file) {
  QPdfWriter writer(file);
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter p;
  if (!p.begin(&writer)) return false;
  PaintAttendanceReport(plan, docs, &p, writer.pageLayout().fullRectPixels(300).size(), 300,
                        [&] { writer.newPage(); });
  return p.end();
}


// A report's pages as the preview paints them, at `dpi`.
QList<QImage> PaintedPages(const TReportPlan& plan, const TReportDocs& docs, double dpi = 110) {
  const QSizeF a4(210 / 25.4 * dpi, 297 / 25.4 * dpi);
  QList<QImage> pages;
  QImage page;
  QPainter p;
  auto start = [&] {
    page = QImage(a4.toSize(), QImage::Format_RGB32);
    page.setDotsPerMeterX(qRound(dpi / 0.0254));
    page.setDotsPerMeterY(qRound(dpi / 0.0254));
    page.fill(Qt::white);
    p.begin(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
  };
  start();
  PaintAttendanceReport(plan, docs, &p, a4, dpi, [&] {
    p.end();
    pages << page;
    start();
  });
  p.end();
  pages << page;
  return pages;
}

// Pupils' names in the alphabets of a school's families: each letter is
// printed as on screen (compared on the page pictures with the same report
// printed by Qt), in fonts embedded and subset, and no name crosses into the
// next column.
TEST_F(Reports, EveryNameIsPrintedInItsOwnLetters) {
  for (const char* tool : {"pdftoppm", "pdffonts", "qpdf"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QStringList names = {QString::fromUtf8("Łukasz Řehoř"),         QString::fromUtf8("Ewa Żółkiewska"),
                       QString::fromUtf8("Nguyễn Thị Bích Ngọc"), QString::fromUtf8("Şule Weiß-Œhler"),
                       QString::fromUtf8("Αθηνά Λαμπράκη"),       QString::fromUtf8("Αθηνά Λαμπρίδη"),
                       QString::fromUtf8("Ирина Соколова"),       QString::fromUtf8("שרה לוי"),
                       QString::fromUtf8("ليلى حسن")};
  if (!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) names << QString::fromUtf8("王小明");
  ASSERT_NO_FATAL_FAILURE(AddPupils(names));
  QTextDocument header, footer;  // no header: nothing but the report's own text crosses the columns
  const TReportDocs docs{&header, &footer};
  const QString folder = testing::TestRoot();
  for (int kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    const TReportPlan plan = BuildAttendanceReport(db_, kind, March(), {names[0], names[4], names[7]}, {}, QDate(2026, 4, 2));
    const QString ours = folder + QString("/ours%1.pdf").arg(kind), qt = folder + QString("/qt%1.pdf").arg(kind);
    ASSERT_TRUE(WriteCheckedPdf(plan, docs, ours));
    ASSERT_TRUE(QtPdf(plan, docs, qt));

    int status = 0;
    const QString check = ToolOutput("qpdf", {"--check", ours}, &status);
    EXPECT_EQ(status, 0) << check.toStdString();
    // Every font embedded and subset ("emb" and "sub" both "yes").
    const QStringList fonts = ToolOutput("pdffonts", {ours}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) {
      const QStringList columns = font.split(' ', Qt::SkipEmptyParts);
      ASSERT_GE(columns.size(), 6) << font.toStdString();
      EXPECT_EQ(columns.mid(columns.size() - 5, 2), QStringList({"yes", "yes"})) << font.toStdString();
    }
    // The text layer holds each name as written.
    const QString text = ToolOutput("pdftotext", {ours, "-"});
    for (const TStatement& s : plan.statements) EXPECT_TRUE(text.contains(s.user)) << s.user.toStdString();

    const QList<QImage> mine = PdfPictures(ours, 150), theirs = PdfPictures(qt, 150);
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_FALSE(mine.isEmpty());
    for (int page = 0; page < mine.size(); ++page)
      EXPECT_LT(DifferentPixels(mine[page], theirs[page]), 40) << "page " << page + 1;

    if (kind == 0) {
      // Nothing is drawn across the edge between the pupils' column and the
      // sessions', above the footer.
      const double edge = 10 + AttendanceListColumns(plan, 190).widthMm[0];
      const QImage& page = mine[0];
      const int left = qRound((edge - 1) / 25.4 * 150), right = qRound((edge + 1) / 25.4 * 150),
                bottom = page.height() - qRound(40.0 / 25.4 * 150);
      int ink = 0;
      for (int y = 0; y < bottom; ++y) {
        int row = 0;
        for (int x = left; x <= right; ++x) row += page.pixelColor(x, y).lightness() < 128;
        if (row <= right - left) ink += row;  // a rule across the table is not a name
      }
      EXPECT_EQ(ink, 0) << "a name runs into the next column";
      // One page of the report beside the run's screenshots, to look at.
      ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
      EXPECT_TRUE(page.save(testing::ScreenshotFolder() + "/attendance_every_alphabet.png"));

      // The comparison sees one wrong letter: the list with one name
      // printed as the standard fonts used to print it differs.
      TReportPlan wrong = plan;
      for (TAttendanceRow& row : wrong.list)
        if (row.user == names[0]) row.user = QString::fromUtf8("?ukasz Rehor");
      const QString qtWrong = folder + "/qt-wrong.pdf";
      ASSERT_TRUE(QtPdf(wrong, docs, qtWrong));
      EXPECT_GT(DifferentPixels(mine[0], PdfPictures(qtWrong, 150).value(0)), 40);
    }
  }
}

// Names whose letters carry marks (vowel points, tone marks, stacked
// accents) in every kind of report: the marks stand off the baseline, so the
// text rises and falls between glyphs. Each page's content parses without a
// complaint, and every name and what follows it on the page reads back.
TEST_F(Reports, NamesWithMarksLeaveEveryPageWholeInEveryKind) {
  for (const char* tool : {"pdftotext", "qpdf", "pdftoppm"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const QStringList names = {QString::fromUtf8("Anne Martin"),
                             QString::fromUtf8("مُحَمَّد"),
                             QString::fromUtf8("فَاطِمَة الزَّهْرَاء"),
                             QString::fromUtf8("ສົມສັກ ພົມມະຈັນ"),
                             QString::fromUtf8("שָׂרָה כֹּהֵן"),
                             QString::fromUtf8("สมศักดิ์ ใจดี"),
                             QString::fromUtf8("O\u0303\u0308scar Le\u0301\u0302a"),
                             QString::fromUtf8("Zoé Durand")};
  ASSERT_NO_FATAL_FAILURE(AddPupils(names));
  // The header and footer carry marks too, in a face of their own.
  QTextDocument header, footer;
  QTextCharFormat bold;
  QFont serif("DejaVu Serif");
  serif.setBold(true);
  serif.setPointSize(14);
  bold.setFont(serif);
  QTextCursor(&header).insertText(names.mid(1, 4).join(" - "), bold);
  QTextCursor(&footer).insertText(QString::fromUtf8("École ") + names[1]);
  for (int kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    const TReportPlan plan = BuildAttendanceReport(db_, kind, March(), names, {}, QDate(2026, 4, 2));
    const QString pdf = testing::TestRoot() + QString("/marks%1.pdf").arg(kind);
    ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, pdf));
    const QString text = ToolOutput("pdftotext", {pdf, "-"}, nullptr, false);
    for (const QString& name : names) EXPECT_TRUE(text.contains(name)) << name.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("imprimé le 02/04/2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Zoé Durand"));
    // The pages as printed, beside the run's screenshots, to look at: the
    // list's, and each pupil's statement.
    const QList<QImage> pages = PdfPictures(pdf, 100);
    ASSERT_FALSE(pages.isEmpty());
    ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
    for (qsizetype page = 0; page < (kind <= 1 ? pages.size() : 1); ++page)
      EXPECT_TRUE(pages[page].save(testing::ScreenshotFolder() +
                                   QString("/attendance_marks_kind%1_page%2.png").arg(kind).arg(page + 1)));
  }
}

// Letters the face has no glyph for, laid out in that face alone: each shows
// its missing glyph, which reads as the replacement character (or the line
// as written), never as the first of those letters over and over.
TEST(PdfPagesLines, AMissingGlyphReadsAsNoLetterOfTheLine) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  QTemporaryDir folder;
  const struct {
    const char* text;
    const char* read;  // the read line holds this
  } cases[] = {{"Anne ليلى", "Anne \uFFFD\uFFFD\uFFFD\uFFFD"}, {"ليلى", "ليلى"}, {"Zoé 王小明", "Zoé 王小明"}};
  const QString file = folder.path() + "/missing.pdf";
  QStringList lines;
  {
    TPdfPages pdf(file, QSizeF(595, 842), "missing");
    QFont font("Liberation Sans");
    font.setPointSize(12);
    font.setStyleStrategy(QFont::NoFontMerging);
    double y = 800;
    for (const auto& c : cases) {
      const QString text = QString::fromUtf8(c.text);
      QTextLayout layout(text, font);
      layout.beginLayout();
      layout.createLine().setPosition(QPointF(0, 0));
      layout.endLayout();
      const TPdfLine line = PdfLine(pdf, layout, text, 72.0 / 96);
      ASSERT_TRUE(line.outlines.isEmpty());
      QByteArray selected;
      pdf.Page() += "BT 1 0 0 1 50 " + QByteArray::number(y) + " Tm ";
      PdfAppendLine(pdf.Page(), line, selected);
      pdf.Page() += " ET\n";
      y -= 40;
    }
    ASSERT_TRUE(pdf.Finish());
  }
  ASSERT_EQ(PdfProblems(file).toStdString(), "");
  const QString text = ToolOutput("pdftotext", {file, "-"}, nullptr, false);
  for (const auto& c : cases) EXPECT_TRUE(text.contains(QString::fromUtf8(c.read))) << c.text << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("لل"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("王王"))) << text.toStdString();
}

// The machine's faces are held open while a report is laid out only when a
// name holds letters of a script no face has (Qt would otherwise open and
// close every font file for each size and style of the report).
TEST(PdfPagesLines, FacesAreHeldOpenOnlyForAScriptNoFaceHas) {
  const QList<QFont> fonts{QFont("Liberation Sans")};
  EXPECT_FALSE(TFacesHeldOpen({"Anne", QString::fromUtf8("Zoé"), "", "12/03/2026"}, fonts).Holding());
  for (const char* name : {"王小明", "ليلى حسن", "Ирина"})
    EXPECT_FALSE(TFacesHeldOpen({QString::fromUtf8(name)}, fonts).Holding()) << name;
  // Letters of a script no face has: Devanagari, or else Sinhala or Khmer,
  // where the machine lacks them.
  for (const char32_t letter : {U'\u0905', U'\u0D85', U'\u1780'}) {
    bool anyFace = false;
    for (const QString& family : QFontDatabase::families())
      anyFace = anyFace || QRawFont::fromFont(QFont(family)).supportsCharacter(letter);
    if (anyFace) continue;
    EXPECT_TRUE(TFacesHeldOpen({"Anne", "Anne " + QString::fromUcs4(&letter, 1)}, fonts).Holding());
    return;
  }
  GTEST_SKIP() << "the machine has faces for Devanagari, Sinhala and Khmer";
}

// The longest names of a school's alphabets in the list of every session:
// the pupils' column takes the room the dates, marks, durations and counts
// leave; a name that still does not fit ends with an ellipsis, the same on
// paper, in the PDF and in the preview; every number and heading is whole.
TEST_F(Reports, ANameIsWholeOrEndsWithAnEllipsisNeverCutUnmarked) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const QStringList names = {QString::fromUtf8("Nguyễn Thị Bích Ngọc"), QString::fromUtf8("Αθηνά Παπαδοπούλου"),
                             QString::fromUtf8("Şule Weiß-Œhler"),       QString::fromUtf8("Ирина Соколова"),
                             QString::fromUtf8("שרה לוי"),               QString::fromUtf8("ليلى حسن"),
                             // As wide as the name field allows: it cannot be whole beside the sessions.
                             QString::fromUtf8("WMWMWMWMWMWMWMWMWMWMWMWMW")};
  const char* sessions[] = {"Cantabo 4 voix", "Lecture instrum", "Spanivo"};
  QSqlQuery q(db_);
  for (int i = 0; i < names.size(); ++i) {
    q.prepare("INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES (?, '0')");
    q.addBindValue(names[i]);
    ASSERT_TRUE(q.exec());
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, names[i], sessions[i % 3], QDate(2026, 3, 2 + i), i, 17, 120));
  }
  // A duration as the sessions store it, with two blanks between its words.
  ASSERT_TRUE(q.exec("UPDATE VocarData SET Duree = '1 h  2 mn  30 s' WHERE rowid = (SELECT MIN(rowid) FROM VocarData)"));
  QTextDocument header, footer;
  const TReportDocs docs{&header, &footer};
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    SetExplorerLanguages(language);
    const TReportPlan plan = BuildAttendanceReport(db_, 0, March(), {}, {}, QDate(2026, 4, 2));
    ASSERT_GE(plan.list.size(), names.size());  // with the school's own sessions of March

    // The columns fill the table; each number's column holds its heading and
    // its values whole.
    // The table on an A4 page at 300 dpi, 10 mm from each edge.
    const double table = QPageSize(QPageSize::A4).sizePixels(300).width() * 25.4 / 300 - 20;
    const TAttendanceListColumns columns = AttendanceListColumns(plan, table);
    double sum = 0;
    for (const double w : columns.widthMm) sum += w;
    EXPECT_NEAR(sum, table, 0.01);
    const QFont cellFont = [] {
      QFont f("Liberation Sans");
      f.setPointSizeF(9.5);
      return f;
    }();
    const QFont captionFont = [] {
      QFont f("Liberation Sans");
      f.setPointSizeF(9);
      f.setBold(true);
      return f;
    }();
    const uint32_t captions[] = {5056, 5057, 5037, 5058, 5059, 5060};
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(AttendanceFittedText(OptelLanguage(captions[c]), captionFont, columns.widthMm[c] - 3),
                OptelLanguage(captions[c])) << "heading of column " << c;
    for (const TAttendanceRow& row : plan.list) {
      const std::pair<QString, int> numbers[] = {
          {row.duration.simplified(), 4}, {QString::number(row.questions), 5}, {QString::number(row.score), 3}};
      for (const auto& [text, c] : numbers) EXPECT_EQ(AttendanceFittedText(text, cellFont, columns.widthMm[c] - 3), text);
    }
    // The names: whole, or their beginning and an ellipsis.
    QStringList shown;
    int cut = 0;
    for (const QString& name : names) {
      const QString fitted = AttendanceFittedText(name, cellFont, columns.widthMm[0] - 3);
      shown << fitted;
      if (fitted == name) continue;
      ++cut;
      ASSERT_TRUE(fitted.endsWith(QChar(0x2026))) << fitted.toStdString();
      EXPECT_TRUE(name.startsWith(fitted.chopped(1).trimmed())) << fitted.toStdString();
    }
    EXPECT_EQ(shown.mid(0, 6), names.mid(0, 6)) << "a school's names are whole";
    EXPECT_EQ(cut, 1);

    // In the PDF: the same texts, read back from its text layer, and the
    // pages as Qt prints them.
    const QString ours = testing::TestRoot() + QString("/long%1.pdf").arg(language),
                  qt = testing::TestRoot() + QString("/long-qt%1.pdf").arg(language);
    ASSERT_TRUE(WriteAttendancePdf(plan, docs, ours));
    ASSERT_TRUE(QtPdf(plan, docs, qt));
    const QString text = ToolOutput("pdftotext", {ours, "-"});
    for (const QString& s : shown) EXPECT_TRUE(text.contains(s)) << s.toStdString();
    EXPECT_FALSE(text.contains(names.last()));
    EXPECT_TRUE(text.contains("1 h 2 mn 30 s")) << text.toStdString();
    const QList<QImage> mine = PdfPictures(ours, 150), theirs = PdfPictures(qt, 150);
    ASSERT_EQ(mine.size(), 1);
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_LT(DifferentPixels(mine[0], theirs[0]), 40);

    // On screen: the preview paints the page as the printer does, with the
    // same texts; it is kept beside the screenshots.
    const QList<QImage> preview = PaintedPages(plan, docs, 150);
    ASSERT_EQ(preview.size(), 1);
    if (language == 0) {
      ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
      EXPECT_TRUE(preview[0].save(testing::ScreenshotFolder() + "/attendance_long_names.png"));
    }
  }
}

// A header in the fonts a school may choose: PostScript outlines in OpenType
// files are embedded and subset as TrueType ones are; a Type 1 face (the same
// families from another foundry) is drawn as its glyphs' outlines. Each looks
// as Qt draws it.
TEST_F(Reports, AHeaderInAnyFontOfTheMachineLooksAsQtDrawsIt) {
  for (const char* tool : {"pdftoppm", "pdffonts"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QTextDocument header, footer;
  QTextCursor c(&header);
  int shown = 0;
  QStringList families;  // each foundry's: OpenType files, Type 1 files
  for (const QString& family : QFontDatabase::families())
    if (family.startsWith("C059") || family.startsWith("URW Gothic") || family == "Nimbus Sans") families << family;
  families << "Liberation Serif";
  for (const QString& family : families) {
    QTextCharFormat format;
    QFont f(family);
    f.setPointSize(16);
    format.setFont(f);
    c.insertText(QString::fromUtf8("École Ørsted — Łódź "), format);
    c.insertBlock();
    ++shown;
  }
  if (shown < 2) GTEST_SKIP() << "the machine has none of the fonts";
  // The footer too, in the last of them.
  QTextCharFormat small;
  QFont last(families.value(families.size() - 2));
  last.setPointSize(9);
  small.setFont(last);
  QTextCursor(&footer).insertText(QString::fromUtf8("Conservatoire — Tél. 04 67 00 00 00"), small);
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  const QString ours = testing::TestRoot() + "/ours.pdf", qt = testing::TestRoot() + "/qt.pdf";
  ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, ours));
  ASSERT_TRUE(QtPdf(plan, {&header, &footer}, qt));
  const QString fonts = ToolOutput("pdffonts", {ours});
  for (const QString& font : fonts.split('\n', Qt::SkipEmptyParts).mid(2))
    EXPECT_TRUE(font.contains(QRegularExpression("yes +yes +yes"))) << font.toStdString();
  const QList<QImage> mine = PdfPictures(ours, 150), theirs = PdfPictures(qt, 150);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_EQ(mine.size(), theirs.size());
  EXPECT_LT(DifferentPixels(mine[0], theirs[0]), 40);
  const QString text = ToolOutput("pdftotext", {ours, "-"});
  EXPECT_TRUE(text.contains(QString::fromUtf8("École Ørsted — Łódź"))) << text.toStdString();
}

// The report's pages as the screen draws them: painted at the resolution our
// writer lays its text out at, then brought to `dpi`.
QList<QImage> ScreenPictures(const TReportPlan& plan, const TReportDocs& docs, int dpi) {
  const int layoutDpi = 300;
  const QSizeF a4(210 / 25.4 * layoutDpi, 297 / 25.4 * layoutDpi);
  QList<QImage> pages;
  QImage page;
  QPainter p;
  const auto start = [&] {
    page = QImage(a4.toSize(), QImage::Format_RGB32);
    page.setDotsPerMeterX(qRound(layoutDpi / 0.0254));
    page.setDotsPerMeterY(qRound(layoutDpi / 0.0254));
    page.fill(Qt::white);
    p.begin(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
  };
  const auto keep = [&] {
    p.end();
    pages << page.scaled(QSize(qRound(210 / 25.4 * dpi), qRound(297 / 25.4 * dpi)), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_Grayscale8);
  };
  start();
  PaintAttendanceReport(plan, docs, &p, a4, layoutDpi, [&] {
    keep();
    start();
  });
  keep();
  return pages;
}

// Names in alphabets no font of the machine has: each letter prints as the
// screen shows it, a box, in a whole file; the other names keep their text.
TEST_F(Reports, ANameInLettersNoFontHasPrintsAsBoxesInAWholeFile) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  // Scripts the suite's fonts (the Noto set included) leave out: letters
  // with vowel signs (Dives Akuru), right to left (Chorasmian), and others.
  const QStringList names = {QString::fromUtf8("\U0001190C\U00011930\U00011912\U00011931 \U0001190D\U00011932"),
                             QString::fromUtf8("\U0001E290\U0001E291\U0001E292"),
                             QString::fromUtf8("\U00010570\U00010597\U00010598 \U00010571\U00010599"),
                             QString::fromUtf8("\U00016A70\U00016A71\U00016A72"),
                             QString::fromUtf8("\U00010FB0\U00010FB1\U00010FB2 \U00010FB3"),
                             QString::fromUtf8("Anne-\U0001190C\U00011930 \u03A9")};
  ASSERT_NO_FATAL_FAILURE(AddPupils(names));
  QTextDocument header, footer;
  const TReportDocs docs{&header, &footer};
  for (int kind : {0, 4}) {
    SCOPED_TRACE(kind);
    const TReportPlan plan = BuildAttendanceReport(db_, kind, March(), {names[0], names[5], "Bruno"}, {}, QDate(2026, 4, 2));
    const QString ours = testing::TestRoot() + QString("/boxes%1.pdf").arg(kind);
    ASSERT_TRUE(WriteCheckedPdf(plan, docs, ours));
    const QList<QImage> mine = PdfPictures(ours, 100), screen = ScreenPictures(plan, docs, 100);
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_EQ(mine.size(), screen.size());
    for (int page = 0; page < mine.size(); ++page) {
      const QImage shown = screen[page].scaled(mine[page].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Frames, not filled boxes (those differ by thousands of pixels); a
      // box over the next one (a letter and its mark) may stand a pixel off.
      EXPECT_LT(DifferentPixels(mine[page], shown), 1000) << "page " << page + 1;
    }
    EXPECT_TRUE(PdfText(ours).contains("Bruno"));
  }
  // In the header and footer too, the file is whole.
  QTextCursor(&header).insertText(names.join(' '));
  QTextCursor(&footer).insertText(names.join(' '));
  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 0, March(), {}, {}, QDate(2026, 4, 2)), docs,
                              testing::TestRoot() + "/boxes-header.pdf"));
}

// A footer in a Type 1 face (drawn as outlines) with a word Qt takes from a
// fallback face (Arabic): the word is on paper as on screen, and reads back.
TEST_F(Reports, AFooterInAType1FaceShowsItsFallbackLetters) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QString type1;
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid() && raw.fontTable("head").isEmpty() && raw.supportsCharacter(U'C')) {
      type1 = family;
      break;
    }
  }
  if (type1.isEmpty()) GTEST_SKIP() << "the machine has no Type 1 face";
  QTextDocument header, footer;
  QTextCharFormat format;
  QFont font(type1);
  font.setPointSize(14);
  format.setFont(font);
  QTextCursor(&footer).insertText(QString::fromUtf8("Conservatoire ليلى حسن"), format);
  const TReportDocs docs{&header, &footer};
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  const QString ours = testing::TestRoot() + "/type1-footer.pdf";
  ASSERT_TRUE(WriteCheckedPdf(plan, docs, ours));
  const QList<QImage> mine = PdfPictures(ours, 100), screen = ScreenPictures(plan, docs, 100);
  ASSERT_FALSE(mine.isEmpty());
  ASSERT_EQ(mine.size(), screen.size());
  const QImage shown = screen[0].scaled(mine[0].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LT(DifferentPixels(mine[0], shown), 1000) << type1.toStdString();
  const QString text = ToolOutput("pdftotext", {ours, "-"}, nullptr, false);
  EXPECT_TRUE(text.contains("Conservatoire")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("ليلى"))) << text.toStdString();
}

// A header in a bitmap face (where the machine enables them) gives no glyph
// outlines: it prints in the face the screen falls back to, whole and
// readable.
TEST_F(Reports, AHeaderInABitmapFacePrintsInAFaceWithOutlines) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  QString bitmap;
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> x = raw.isValid() ? raw.glyphIndexesForString("x") : QList<quint32>();
    if (!x.isEmpty() && x[0] != 0 && raw.fontTable("head").isEmpty() && raw.pathForGlyph(x[0]).isEmpty()) {
      bitmap = family;
      break;
    }
  }
  if (bitmap.isEmpty()) GTEST_SKIP() << "the machine has no bitmap face (fontconfig leaves them out)";
  QTextDocument header, footer;
  QTextCharFormat format;
  QFont font(bitmap);
  font.setPointSize(14);
  format.setFont(font);
  QTextCursor(&header).insertText("Conservatoire Rameau", format);
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  const QString ours = testing::TestRoot() + "/bitmap-header.pdf";
  ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, ours));
  EXPECT_TRUE(ToolOutput("pdftotext", {ours, "-"}, nullptr, false).contains("Conservatoire Rameau")) << bitmap.toStdString();
  // Ink where the header stands (the top 40 mm of the title page).
  const QImage page = PdfPictures(ours, 100).value(0);
  ASSERT_FALSE(page.isNull());
  int ink = 0;
  for (int y = 0; y < 40 * 100 / 25.4; ++y)
    for (int x = 0; x < page.width(); ++x) ink += page.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(ink, 200) << bitmap.toStdString();
}

// Faces made for a test are seen through fontconfig, as installed faces
// are, in a run of that test of its own: `Here` in that run; otherwise the
// faces are made (each by a script of the test data with its arguments,
// the face's file first, in a folder of the test), the run is made and
// judged (`Done`), or python3-fonttools is missing (`NoFontTools`).
// `config` is added to the machine's fontconfig configuration, `environment`
// ("NAME=value") to the run's.
enum class TFacesRun { Here, Done, NoFontTools };
TFacesRun RunWithMadeFaces(const char* mark, const QList<QStringList>& faces, const QString& config = {},
                           const QStringList& environment = {}) {
  if (!qEnvironmentVariableIsEmpty(mark)) return TFacesRun::Here;
  int status = -1;
  ToolOutput("/usr/bin/python3", {"-c", "import fontTools"}, &status);
  if (status != 0) return TFacesRun::NoFontTools;
  const QString fonts = testing::TestRoot() + "/fonts";
  EXPECT_TRUE(QDir().mkpath(fonts + "/cache") && QDir().mkpath(fonts + "/faces"));
  for (QStringList face : faces) {
    face[1] = fonts + "/faces/" + face[1];
    const QString made = ToolOutput("/usr/bin/python3", QStringList{VOCARIS_EXPLORER_TEST_DATA "/" + face[0]} + face.mid(1), &status);
    EXPECT_EQ(status, 0) << made.toStdString();
    if (status != 0) return TFacesRun::Done;
  }
  // The machine's configuration and the faces' folder; their cache here,
  // the first folder fontconfig writes caches in.
  EXPECT_TRUE(testing::WriteBytes(fonts + "/fonts.conf", QString(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>%1/cache</cachedir><include ignore_missing="yes">/etc/fonts/fonts.conf</include><dir>%1/faces</dir>%2</fontconfig>
)").arg(fonts, config).toUtf8()));
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QStringList names{"FONTCONFIG_FILE", mark};
  qputenv("FONTCONFIG_FILE", QFile::encodeName(fonts + "/fonts.conf"));
  qputenv(mark, "1");
  for (const QString& setting : environment) {
    names << setting.section('=', 0, 0);
    qputenv(names.last().toUtf8().constData(), setting.section('=', 1).toUtf8());
  }
  const QString run = ToolOutput(QFile::symLinkTarget("/proc/self/exe"),
                                 {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())}, &status);
  for (const QString& name : names) qunsetenv(name.toUtf8().constData());
  EXPECT_EQ(status, 0) << run.toStdString();
  EXPECT_TRUE(run.contains("[  PASSED  ] 1 test")) << run.toStdString();
  return TFacesRun::Done;
}

// A header in a bitmap face packaged as OpenType (an .otb file: glyphs in
// "EBDT", no outlines), which a desktop may enable for its own faces: it
// prints in the face the screen falls back to, whole and readable, as a
// bitmap face of the older kinds does.
TEST_F(Reports, AHeaderInAnOpenTypeBitmapFacePrintsInAFaceWithOutlines) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  // Debian's configuration rejects faces that do not scale: this one is let in.
  const TFacesRun run = RunWithMadeFaces("VOCARIS_TEST_BITMAP_FACES", {{"make_bitmap_face.py", "bitmaptest.otb"}},
                                         "<selectfont><acceptfont><pattern><patelt name=\"family\"><string>Vocaris "
                                         "Bitmaptest</string></patelt></pattern></acceptfont></selectfont>");
  if (run == TFacesRun::NoFontTools) GTEST_SKIP() << "python3-fonttools is not installed (it makes the bitmap face)";
  if (run == TFacesRun::Done) return;
  ASSERT_TRUE(QFontDatabase::families().contains("Vocaris Bitmaptest"));
  QTextDocument header, footer;
  QTextCharFormat format;
  QFont font("Vocaris Bitmaptest");
  font.setPixelSize(16);
  format.setFont(font);
  QTextCursor(&header).insertText("Conservatoire Rameau", format);
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  const QString ours = testing::TestRoot() + "/otb-header.pdf";
  ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, ours));
  EXPECT_TRUE(ToolOutput("pdftotext", {ours, "-"}, nullptr, false).contains("Conservatoire Rameau"));
  // Ink where the header stands (the top sixth of the title page, above the
  // title's rule).
  const QImage page = PdfPictures(ours, 100).value(0);
  ASSERT_FALSE(page.isNull());
  int ink = 0;
  for (int y = 0; y < page.height() / 6; ++y)
    for (int x = 0; x < page.width(); ++x) ink += page.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(ink, 200);
}

// A header in a variable face (weight and slant axes, named instances, as a
// desktop's own face may be), with TrueType or CFF2 outlines: each style
// prints in the instance the screen draws, not the face's default one
// (regular, upright).
TEST_F(Reports, AHeaderInAVariableFacePrintsTheInstanceTheScreenDraws) {
  for (const char* tool : {"pdftoppm", "pdffonts", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  // Qt 6.4 draws a bold instance emboldened once more on screen (the
  // face's weight class is its default instance's): the paper shows the
  // instance, which is what the screen is compared with.
  const TFacesRun run = RunWithMadeFaces(
      "VOCARIS_TEST_VARIABLE_FACES",
      {{"make_variable_face.py", "varitest.ttf"}, {"make_variable_face.py", "varitest-cff2.otf", "--cff2"}}, {},
      {"QT_NO_SYNTHESIZED_BOLD=1"});
  if (run == TFacesRun::NoFontTools) GTEST_SKIP() << "python3-fonttools is not installed (it makes the variable faces)";
  if (run == TFacesRun::Done) return;
  const TReportPlan plan = BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2));
  // The title page's top, where the header stands.
  const auto top = [](const QImage& page) { return page.copy(0, 0, page.width(), page.height() / 5); };
  for (const char* family : {"Vocaris Varitest", "Vocaris Varitest CFF"}) {
    SCOPED_TRACE(family);
    ASSERT_TRUE(QFontDatabase::families().contains(family));
    QList<QImage> printed;
    // Upright and regular (the default instance), then one axis, then both.
    for (const auto& [bold, italic] : {std::pair{false, false}, {true, false}, {true, true}}) {
      SCOPED_TRACE(QString("bold %1 italic %2").arg(bold).arg(italic).toStdString());
      QTextDocument header, footer;
      QTextCharFormat format;
      QFont font(family);
      font.setPointSize(28);
      font.setBold(bold);
      font.setItalic(italic);
      format.setFont(font);
      QTextCursor(&header).insertText("HELL TILE THE HILL", format);
      const QString ours = testing::TestRoot() + "/variable.pdf";
      ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, ours));
      for (const QString& line : ToolOutput("pdffonts", {ours}).split('\n', Qt::SkipEmptyParts).mid(2))
        EXPECT_TRUE(line.contains(QRegularExpression("yes +yes +yes"))) << line.toStdString();
      EXPECT_TRUE(PdfText(ours).contains("HELL TILE THE HILL"));
      const QList<QImage> mine = PdfPictures(ours, 150), screen = ScreenPictures(plan, {&header, &footer}, 150);
      ASSERT_FALSE(mine.isEmpty());
      ASSERT_EQ(mine.size(), screen.size());
      const QImage shown = screen[0].scaled(mine[0].size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // The edges' shading aside; the default instance differs by thousands.
      EXPECT_LT(DifferentPixels(top(mine[0]), top(shown)), 1000);
      printed << top(mine[0]);
      if (bold && italic) {  // kept beside the screenshots: paper above, screen below
        QImage both(mine[0].width(), 2 * top(shown).height(), QImage::Format_Grayscale8);
        QPainter p(&both);
        p.drawImage(0, 0, top(mine[0]));
        p.drawImage(0, top(shown).height(), top(shown));
        p.end();
        ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
        EXPECT_TRUE(both.save(testing::ScreenshotFolder() + "/variable_face_header_" +
                              QString(family).remove(' ').toLower() + ".png"));
      }
    }
    // The styles look apart on paper (so the comparison above tells them apart).
    for (int a = 0; a < printed.size(); ++a)
      for (int b = a + 1; b < printed.size(); ++b)
        EXPECT_GT(DifferentPixels(printed[a], printed[b]), 3000) << a << " " << b;
  }
}

// The file named takes the new report only when it is whole: while it is
// written (a program killed then leaves it as it was), on a full disk, and
// in a folder that is not there, the report of last time stays.
TEST_F(Reports, TheReportFileIsReplacedOnlyWhenWhole) {
  for (int i = 0; i < 90; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, "Anne", "Spanivo", QDate(2026, 1, 5).addDays(i), i, 10, 20));
  const QString folder = testing::TestRoot() + "/reports";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/report.pdf";
  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2)), {}, file));
  const auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes(file);
  ASSERT_FALSE(before.isEmpty());
  const TReportPlan year = BuildAttendanceReport(db_, 1, {}, {}, {}, QDate(2026, 4, 2));
  {
    TPdfPages pdf(file, QSizeF(595, 842), "report");
    ASSERT_TRUE(pdf.Ok());
    for (int page = 0; page < 40; ++page) {
      pdf.Page() += QByteArray(20000, ' ') + "0 0 m 100 100 l S\n";
      pdf.EndPage();
    }
    EXPECT_EQ(bytes(file), before);  // written elsewhere meanwhile
    ASSERT_TRUE(pdf.Finish());
  }
  EXPECT_NE(bytes(file), before);
  EXPECT_EQ(PdfProblems(file).toStdString(), "");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});

  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2)), {}, file));
  {
    testing::TDiskFull full(before.size() / 2);
    EXPECT_FALSE(WriteAttendancePdf(year, {}, file));
  }
  EXPECT_EQ(bytes(file), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
  EXPECT_FALSE(WriteAttendancePdf(year, {}, folder + "/missing/report.pdf"));
}

// The writer's memory does not follow the size of the fonts it embeds: a
// name in a face of tens of megabytes (a CJK one) costs no more than a few
// pages, the face being read where it lies.
TEST_F(Reports, AFontsSizeDoesNotWeighOnTheWritersMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory and quarantine say nothing of the writer's own";
#endif
  const QString name = QString::fromUtf8("王小明");
  QTextLayout probe(name, QFont("Liberation Sans"));
  probe.beginLayout();
  probe.createLine();
  probe.endLayout();
  qsizetype largest = 0;
  for (const QGlyphRun& run : probe.glyphRuns()) largest = std::max(largest, run.rawFont().fontTable("CFF ").size());
  if (largest < (8 << 20)) GTEST_SKIP() << "no large CJK font on the machine";
  ASSERT_NO_FATAL_FAILURE(AddPupils({name}));
  // Everything but the writer's own work is done once first: the layout in
  // those fonts, the report in Latin letters.
  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 2, March(), {"Anne"}, {}, QDate(2026, 4, 2)), {},
                              testing::TestRoot() + "/latin.pdf"));
  const TReportPlan plan = BuildAttendanceReport(db_, 2, March(), {name, "Anne"}, {}, QDate(2026, 4, 2));
  QTemporaryDir warm;
  ASSERT_TRUE(WriteAttendancePdf(BuildAttendanceReport(db_, 2, March(), {"Anne"}, {}, QDate(2026, 4, 2)), {},
                                 warm.path() + "/again.pdf"));
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_TRUE(WriteCheckedPdf(plan, {}, testing::TestRoot() + "/cjk.pdf"));
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, largest / 1024 / 2) << "kB more at peak";
}

// The same report is the same file, byte for byte, from one run of the
// program to the next (right-to-left and mixed lines, several fonts, letters
// no font has); an empty header and footer give no stream said to be
// compressed that holds nothing.
TEST_F(Reports, TheSameReportIsTheSameFile) {
  const QStringList names = {QString::fromUtf8("שרה לוי"), QString::fromUtf8("ليلى حسن"),
                             QString::fromUtf8("Anne שרה 12"), QString::fromUtf8("王小明"),
                             QString::fromUtf8("अनन्या"), QString::fromUtf8("Ирина (ليلى)")};
  ASSERT_NO_FATAL_FAILURE(AddPupils(names, "Dictée Ryth"));
  QList<QByteArray> files;
  for (int run = 0; run < 2; ++run) {
    const QString check = testing::TestRoot() + QString("/same%1").arg(run);
    qputenv("VOCARIS_REPORT_CHECK", check.toUtf8());
    int status = -1;
    const QString out = ToolOutput(testing::BuildBinFolder() + "/ReportVocarExplorer",
                                   {"ndx12" + testing::TestBaseFolder()}, &status);
    qunsetenv("VOCARIS_REPORT_CHECK");
    ASSERT_EQ(status, 0) << out.toStdString();
    EXPECT_EQ(PdfProblems(check + "/report.pdf").toStdString(), "");
    QFile f(check + "/report.pdf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    files << f.readAll();
  }
  ASSERT_GT(files[0].size(), 1000);
  EXPECT_TRUE(files[0] == files[1]) << "the two runs wrote different files";

  QTextDocument header, footer;
  const QString empty = testing::TestRoot() + "/empty-texts.pdf";
  ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 1, March(), {}, {}, QDate(2026, 4, 2)), {&header, &footer}, empty));
  QFile f(empty);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_TRUE(pdf.contains("/Length 0>>"));  // the empty forms
  EXPECT_FALSE(pdf.contains("/Length 0/Filter"));
}

// The school's own header and footer, as the editor saves them: a serif
// title in colour, an italic line, and a footer of small print.
void SaveSchoolTexts() {
  QTextDocument header, footer;
  QTextCursor h(&header);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  h.setBlockFormat(centred);
  QTextCharFormat name, sub;
  QFont f("Liberation Serif");
  f.setPointSize(22);
  f.setBold(true);
  name.setFont(f);
  name.setForeground(QColor(30, 50, 110));
  h.insertText(QString::fromUtf8("Conservatoire Gabriel Fauré"), name);
  h.insertBlock(centred);
  f.setPointSize(12);
  f.setBold(false);
  f.setItalic(true);
  sub.setFont(f);
  h.insertText(QString::fromUtf8("Formation musicale — relevé de fréquentation"), sub);
  QTextCursor ft(&footer);
  ft.setBlockFormat(centred);
  QTextCharFormat small;
  QFont s("Liberation Sans");
  s.setPointSize(8);
  small.setFont(s);
  ft.insertText(QString::fromUtf8("12, rue des Lilas — 34200 Sète — Tél. 04 67 00 00 00 — secretariat@conservatoire.fr"),
                small);
  ASSERT_TRUE(SaveReportText(kReportHeaderFile, header));
  ASSERT_TRUE(SaveReportText(kReportFooterFile, footer));
}

// Names as a school writes them, in accented French and in other alphabets,
// and with the characters a PDF string must escape; the school's header and
// footer. Their text read back from the PDF is kept in the tests' data, as the
// report printed it before it had a PDF writer of its own: every kind of
// report reads the same, word for word and column for column.
TEST_F(Reports, NamesInEveryAlphabetReadAsTheyDid) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  const char* const names[] = {"Zoé L'Hôte-Œuvrard", "Łucja Dvořák", "Ana (a\\b) )( \\", "Σοφία Ωμέγα",
                               "Ærøskøbing «Ÿ» € — ‘x’"};
  QSqlQuery q(db_);
  for (const char* name : names) {
    q.prepare("INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES (?, '0')");
    q.addBindValue(QString::fromUtf8(name));
    ASSERT_TRUE(q.exec());
  }
  for (int i = 0; i < 15; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, QString::fromUtf8(names[i % 5]), i % 2 ? "Lecture chantée" : "Cantabo 4 voix",
                                          QDate(2026, 3, 2).addDays(i), i, 7 + i, 10 + i));
  ASSERT_NO_FATAL_FAILURE(SaveSchoolTexts());
  QTextDocument header, footer;
  ASSERT_TRUE(LoadReportText(kReportHeaderFile, header));
  ASSERT_TRUE(LoadReportText(kReportFooterFile, footer));
  QString all;
  for (int kind = 0; kind <= 4; ++kind) {
    const QString pdf = testing::TestRoot() + QString("/names%1.pdf").arg(kind);
    const TReportPlan plan = BuildAttendanceReport(db_, kind, March(), {QString::fromUtf8(names[1]), QString::fromUtf8(names[2])},
                                                   {}, QDate(2026, 4, 2));
    ASSERT_TRUE(WriteCheckedPdf(plan, {&header, &footer}, pdf));
    all += QString("==== kind %1\n").arg(kind) + PdfText(pdf);
    if (kind == 1) {
      // The school's header over a statement, beside the run's screenshots.
      const QList<QImage> pages = PaintedPages(plan, {&header, &footer});
      ASSERT_GE(pages.size(), 2);
      ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
      EXPECT_TRUE(pages[0].save(testing::ScreenshotFolder() + "/attendance_school_header_title.png"));
      EXPECT_TRUE(pages[1].save(testing::ScreenshotFolder() + "/attendance_school_header.png"));
    }
  }
  QFile expected(QStringLiteral(VOCARIS_EXPLORER_TEST_DATA "/report_names.txt"));
  if (qEnvironmentVariableIsSet("VOCARIS_RECORD_REPORT_TEXT")) {
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    expected.write(all.toUtf8());
    return;
  }
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  const QString want = QString::fromUtf8(expected.readAll());
  EXPECT_EQ(all.toStdString(), want.toStdString());
}

TEST_F(Reports, ASampleBulletinAsASchoolHandsItOut) {
  // A term of one pupil: enough sessions for a second page.
  static const char* const kinds[] = {"Spanivo", "Lecture", "Cantabo 1 voix", "Lecture Ryth", "Inter_Sens",
                                      "Lecture instrum", "Dictée Ryth", "Cantabo 2 voix"};
  for (int i = 0; i < 52; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, "Anne", kinds[i % 8], QDate(2026, 1, 5).addDays(i * 2), i,
                                          8 + (i * 7) % 12, 10 + i % 3 * 5));
  ASSERT_NO_FATAL_FAILURE(SaveSchoolTexts());
  QTextDocument loadedHeader, loadedFooter;
  ASSERT_TRUE(LoadReportText(kReportHeaderFile, loadedHeader));
  ASSERT_TRUE(LoadReportText(kReportFooterFile, loadedFooter));

  const TReportPeriod term{true, QDate(2026, 1, 1), QDate(2026, 4, 30)};
  const TReportPlan plan = BuildAttendanceReport(db_, 4, term, {"Anne"}, {}, QDate(2026, 5, 4));
  ASSERT_EQ(plan.statements.size(), 1);
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  const QString pdf = folder + "/attendance_report_sample.pdf";
  ASSERT_TRUE(WriteCheckedPdf(plan, {&loadedHeader, &loadedFooter}, pdf));
  // The pages as pictures, to look at beside the PDF.
  const QSizeF a4(210 / 25.4 * 110, 297 / 25.4 * 110);
  QList<QImage> pages;
  QImage page;
  QPainter p;
  auto start = [&] {
    page = QImage(a4.toSize(), QImage::Format_RGB32);
    page.setDotsPerMeterX(qRound(110 / 0.0254));
    page.setDotsPerMeterY(qRound(110 / 0.0254));
    page.fill(Qt::white);
    p.begin(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
  };
  start();
  const int count = PaintAttendanceReport(plan, {&loadedHeader, &loadedFooter}, &p, a4, 110, [&] {
    p.end();
    pages << page;
    start();
  });
  p.end();
  pages << page;
  ASSERT_EQ(count, pages.size());
  ASSERT_EQ(count, 3);  // the title page, then the bulletin's two pages
  for (int i = 0; i < pages.size(); ++i)
    EXPECT_TRUE(pages[i].save(folder + QStringLiteral("/attendance_report_sample_%1.png").arg(i + 1)));

  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return;
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Conservatoire Gabriel Fauré")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("(fin du relevé)")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("(...suite de Anne)")));
  EXPECT_TRUE(text.contains("nombre 54"));  // with her two sessions of March
}

// ---------------------------------------------------------------- windows

class ReportWindow : public Reports {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Reports::SetUp());
    TForm1::Today = [] { return QDate(2026, 4, 2); };
    w_ = std::make_unique<TForm1>(testing::TestBaseFolder());
    ASSERT_TRUE(w_->Connected());
    w_->show();
    QApplication::processEvents();
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    w_.reset();
    Reports::TearDown();
  }
  void ClickUser(int row) {
    QTest::mouseClick(w_->DBGrid1->viewport(), Qt::LeftButton, {},
                      w_->DBGrid1->visualItemRect(w_->DBGrid1->item(row, 0)).center());
  }
  std::unique_ptr<TForm1> w_;
};

TEST_F(ReportWindow, TheSessionsGridReadsTheReportsRowsInTheirOrder) {
  // Enough rows for several of the grid's pages, two pupils at one moment.
  for (int i = 0; i < 150; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, i % 2 ? "Chloé" : "Anne", "Spanivo", QDate(2026, 1, 5).addDays(i / 2), 0, 10, 20));
  auto grid = [&] {
    QStringList rows;
    const QAbstractItemModel* m = w_->DBGrid2->model();
    for (int r = 0; r < m->rowCount(); ++r) rows << m->index(r, 0).data().toString() + " " + m->index(r, 1).data().toString();
    return rows;
  };
  auto expected = [&](const QStringList& names, const TReportPeriod& period) {
    QVector<TAttendanceRow> rows;
    for (const QString& name : names) rows += AttendanceRows(db_, &name, period);
    std::stable_sort(rows.begin(), rows.end(), [](const TAttendanceRow& a, const TAttendanceRow& b) {
      return std::tie(a.date, a.time) < std::tie(b.date, b.time);
    });
    if (names.isEmpty()) rows = AttendanceRows(db_, nullptr, period);
    QStringList texts;
    for (const TAttendanceRow& r : rows)
      texts << r.user + " " + QDate::fromString(r.date.left(10), Qt::ISODate).toString("dd/MM/yyyy");
    return texts;
  };
  w_->Refresh();
  EXPECT_EQ(grid(), expected({}, {}));
  EXPECT_EQ(grid().size(), 158);
  w_->CheckBox1->setChecked(true);
  w_->DateTimePicker_start->setDate(QDate(2026, 1, 20));
  w_->DateTimePicker_end->setDate(QDate(2026, 3, 1));
  const TReportPeriod period{true, QDate(2026, 1, 20), QDate(2026, 3, 1)};
  EXPECT_EQ(grid(), expected({}, period));
  w_->SetReportKind(2);
  w_->Memo1->addItems({"Chloé", "Anne"});
  w_->RebuildFilters();
  EXPECT_EQ(grid(), expected({"Chloé", "Anne"}, period));
  EXPECT_TRUE(grid().value(0).startsWith("Chloé"));  // before Anne at the same moment
}

// The administration of another computer restores the base (a copy without
// Chloé renamed over its file) while the report program is open: the report
// it prints, its pupils and its sessions are those of the base now at the
// name, never of the file it had opened.
TEST_F(ReportWindow, AfterARestoreUnderItTheReportIsOfTheBaseNowAtItsName) {
  EXPECT_EQ(Users(w_->Plan()), (QStringList{"Anne/5/2", "Bruno/5/3", "Chloé/5/3"}));
  const QString name = testing::TestBaseFolder() + "/Base/Base.abs";
  const QString copy = name + ".restoring";
  ASSERT_TRUE(QFile::copy(name, copy));
  {
    QSqlDatabase db = OpenVocarDatabase(copy, "restoring", OpenMode::ExistingOnly);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("DELETE FROM VocarData WHERE Utilisateur = 'Chloé'"));
    ASSERT_TRUE(q.exec("DELETE FROM VocarUser WHERE \"Prénom\" = 'Chloé'"));
  }
  CloseVocarDatabase("restoring");
  ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(name).constData()), 0);

  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* print = dynamic_cast<QPrintDialog*>(&dialog);
    if (!print) return 0;
    print->printer()->setOutputFormat(QPrinter::PdfFormat);
    print->printer()->setOutputFileName(testing::TestRoot() + "/restored.pdf");
    return static_cast<int>(QDialog::Accepted);
  });
  QTest::mouseClick(w_->Button2, Qt::LeftButton);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join("|").toStdString();
  EXPECT_GT(QFileInfo(testing::TestRoot() + "/restored.pdf").size(), 1000);
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    const QString printed = PdfText(testing::TestRoot() + "/restored.pdf");
    EXPECT_TRUE(printed.contains("Anne"));
    EXPECT_FALSE(printed.contains("Chloé"));
  }
  EXPECT_EQ(Users(w_->Plan()), (QStringList{"Anne/5/2", "Bruno/5/3"}));
  EXPECT_EQ(w_->DBGrid1->rowCount(), 2);
  EXPECT_EQ(w_->DBGrid2->model()->rowCount(), 5);
}

// A school's year of sessions numbers its rows with five digits: in the
// program's font, at the window's own size, every heading of both grids
// shows whole beside those numbers, in either language.
TEST_F(ReportWindow, TheGridsHeadingsShowWholeBesideTenThousandRows) {
  ASSERT_TRUE(db_.transaction());
  for (int i = 0; i < 10000; ++i)
    ASSERT_NO_FATAL_FAILURE(AddSessionRow(db_, i % 2 ? "Chloé" : "Anne", "Spanivo", QDate(2025, 9, 1).addDays(i / 40),
                                          i % 40, 10, 20));
  ASSERT_TRUE(db_.commit());
  const testing::TProgramFont font;
  w_.reset();  // one window on the program's connection at a time
  w_ = std::make_unique<TForm1>(testing::TestBaseFolder());
  w_->show();
  QApplication::processEvents();
  ASSERT_EQ(w_->DBGrid2->model()->rowCount(), 10008);
  const QSize opened = w_->size();
  for (int language : {0, 1}) {  // as the window opens, then in the other language
    if (language == 1) w_->ComboBox2Change(language);
    // At the window's own size, and at the smallest it can be made.
    for (const QSize size : {opened, w_->minimumSizeHint().expandedTo(w_->minimumSize())}) {
      SCOPED_TRACE(QString("%1 at %2x%3").arg(language).arg(size.width()).arg(size.height()).toStdString());
      w_->resize(size);
      QApplication::processEvents();
      for (QTableView* grid : std::initializer_list<QTableView*>{w_->DBGrid1, w_->DBGrid2})
        for (int column : {0, 1}) {
          const QHeaderView* header = grid->horizontalHeader();
          EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
              << grid->model()->headerData(column, Qt::Horizontal).toString().toStdString();
          EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), header->width());
        }
    }
    EXPECT_FITS_SCREEN(w_.get());
  }
}

// A single click on a part of a date field (day, month, year) and the
// digits typed at once replace that part; a double click is not needed.
TEST_F(ReportWindow, ADateFieldTakesTypedDigitsAfterASingleClick) {
  const struct {
    QDateEdit* field;
    int at;  // the character clicked in "dd/MM/yyyy"
    const char* typed;
    QDate start, end;  // both fields afterwards
  } cases[] = {
      {w_->DateTimePicker_start, 1, "15", QDate(2026, 3, 15), QDate(2026, 4, 2)},
      {w_->DateTimePicker_start, 3, "02", QDate(2026, 2, 15), QDate(2026, 4, 2)},
      {w_->DateTimePicker_end, 8, "2026", QDate(2026, 2, 15), QDate(2026, 4, 2)},
      {w_->DateTimePicker_end, 0, "09", QDate(2026, 2, 15), QDate(2026, 4, 9)},
  };
  QTest::mouseClick(w_->CheckBox1, Qt::LeftButton, {}, QPoint(8, w_->CheckBox1->height() / 2));
  ASSERT_EQ(w_->DateTimePicker_start->date(), QDate(2026, 3, 3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* text = c.field->findChild<QLineEdit*>();
    ASSERT_TRUE(text);
    // The middle of the character, where the teacher's pointer is.
    text->setCursorPosition(c.at);
    const QPoint at(text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() +
                        text->fontMetrics().horizontalAdvance(QLatin1Char('0')) / 2,
                    text->height() / 2);
    text->setCursorPosition(text->text().size());
    QTest::mouseClick(text, Qt::LeftButton, {}, at);
    QTest::keyClicks(text, c.typed);
    EXPECT_EQ(w_->DateTimePicker_start->date(), c.start);
    EXPECT_EQ(w_->DateTimePicker_end->date(), c.end);
  }
  // The grid follows the period typed: 15 February to 9 April.
  EXPECT_EQ(w_->DBGrid2->model()->rowCount(), 8);
  // A drag over the text keeps what it selected.
  auto* text = w_->DateTimePicker_start->findChild<QLineEdit*>();
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
  QMouseEvent drag(QEvent::MouseMove, QPointF(text->width() - 4, text->height() / 2), text->mapToGlobal(QPointF(text->width() - 4, text->height() / 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &drag);
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 4, text->height() / 2));
  EXPECT_EQ(text->selectedText(), text->text());
}

TEST_F(ReportWindow, ChoosingKindPeriodAndPupilsWithTheMouse) {
  EXPECT_EQ(w_->ReportKind(), 1);
  EXPECT_EQ(w_->Label_base->text(), OptelLanguage(5040));  // the test base is the local base
  EXPECT_EQ(w_->DBGrid1->rowCount(), 3);
  EXPECT_EQ(w_->DBGrid2->model()->rowCount(), 8);  // no period: every session

  QTest::mouseClick(w_->CheckBox1, Qt::LeftButton, {}, QPoint(8, w_->CheckBox1->height() / 2));  // its box
  ASSERT_TRUE(w_->CheckBox1->isChecked());
  w_->DateTimePicker_start->setDate(QDate(2026, 3, 1));
  w_->DateTimePicker_end->setDate(QDate(2026, 3, 31));
  EXPECT_EQ(w_->DBGrid2->model()->rowCount(), 7);
  // An end before the start takes the start with it.
  w_->DateTimePicker_end->setDate(QDate(2026, 2, 20));
  EXPECT_EQ(w_->DateTimePicker_start->date(), QDate(2026, 2, 20));
  w_->DateTimePicker_end->setDate(QDate(2026, 3, 31));
  w_->DateTimePicker_start->setDate(QDate(2026, 3, 1));

  QTest::mouseClick(w_->userSelected, Qt::LeftButton);
  EXPECT_EQ(w_->ReportKind(), 2);
  ClickUser(2);
  QTest::mouseClick(w_->Button5, Qt::LeftButton);  // Chloé
  ClickUser(0);
  QTest::mouseClick(w_->Button5, Qt::LeftButton);  // Anne
  QTest::mouseClick(w_->Button5, Qt::LeftButton);  // Anne again: refused
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{QString::fromUtf8("Utilisateur déjà sélectionné")});
  EXPECT_EQ(w_->SelectedUsers(), (QStringList{"Chloé", "Anne"}));
  EXPECT_EQ(w_->DBGrid2->model()->rowCount(), 4);  // the sessions of the two
  EXPECT_EQ(Users(w_->Plan()), (QStringList{"Chloé/6/2", "Anne/6/2"}));
  w_->Memo1->setCurrentRow(0);
  QTest::mouseClick(w_->Button6, Qt::LeftButton);
  EXPECT_EQ(w_->SelectedUsers(), QStringList{"Anne"});

  // The preview draws the report's pages.
  int previewPages = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
    if (!preview) return 0;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(testing::TestRoot() + "/preview.pdf");
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter*) { ++previewPages; });
    emit preview->paintRequested(&printer);
    return 0;
  });
  QTest::mouseClick(w_->Button1, Qt::LeftButton);
  EXPECT_EQ(previewPages, 1);
  EXPECT_GT(QFileInfo(testing::TestRoot() + "/preview.pdf").size(), 1000);

  // Printing goes through the print dialog; accepted, the report reaches the printer (a PDF here).
  QPrinter* chosen = nullptr;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* print = dynamic_cast<QPrintDialog*>(&dialog);
    if (!print) return 0;
    chosen = print->printer();
    chosen->setOutputFormat(QPrinter::PdfFormat);
    chosen->setOutputFileName(testing::TestRoot() + "/printed.pdf");
    return static_cast<int>(QDialog::Accepted);
  });
  QTest::mouseClick(w_->Button2, Qt::LeftButton);
  ASSERT_NE(chosen, nullptr);
  EXPECT_GT(QFileInfo(testing::TestRoot() + "/printed.pdf").size(), 1000);
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty())
    EXPECT_TRUE(PdfText(testing::TestRoot() + "/printed.pdf").contains("Anne"));

  // Both languages, with screenshots.
  for (int language : {1, 0}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    EXPECT_EQ(w_->Button1->text(), language ? "Preview" : QString::fromUtf8("Prévisualisation"));
    for (QPushButton* b : {w_->Button1, w_->Button2, w_->Button3, w_->Button4, w_->Button5, w_->Button6, w_->Button7})
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(w_->grab().save(testing::ScreenshotFolder() + (language ? "/report_program_en.png"
                                                                        : "/report_program_fr.png")));
  }
}

// A report that cannot be written (its folder gone, here) is said, naming
// where it was to go, and leaves nothing half-made behind.
TEST_F(ReportWindow, AReportThatCannotBeWrittenIsSaid) {
  const QString file = testing::TestRoot() + "/gone/report.pdf";
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* print = dynamic_cast<QPrintDialog*>(&dialog);
    if (!print) return 0;
    print->printer()->setOutputFormat(QPrinter::PdfFormat);
    print->printer()->setOutputFileName(file);
    return static_cast<int>(QDialog::Accepted);
  });
  for (int language : {0, 1}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    testing::Dialogs().Clear();
    QTest::mouseClick(w_->Button2, Qt::LeftButton);
    const QString said = (language ? OptelLangEn(5084) : OptelLangFr(5084)).arg(file);
    EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{said});
  }
  EXPECT_FALSE(QFileInfo::exists(testing::TestRoot() + "/gone"));
}

// The print dialog proposes a file named in the window's language, also
// after a file was proposed in the other language.
TEST_F(ReportWindow, TheProposedFileIsNamedInTheWindowsLanguage) {
  QString docName, proposed;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* print = dynamic_cast<QPrintDialog*>(&dialog);
    if (!print) return 0;
    docName = print->printer()->docName();
    proposed = print->printer()->outputFileName();
    // As a teacher printing to a file leaves it: named after the document.
    print->printer()->setOutputFileName(testing::TestRoot() + "/" + docName + ".pdf");
    return static_cast<int>(QDialog::Rejected);
  });
  for (int language : {0, 1, 0}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    for (QPushButton* button : {w_->Button2, w_->Button4}) {
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(docName, language ? "statement of use" : QString::fromUtf8("relevé d'utilisation"));
      if (!proposed.isEmpty()) EXPECT_EQ(proposed, testing::TestRoot() + "/" + docName + ".pdf");
    }
  }
}

// A period without a session prints nothing and says so, for the preview
// and for the printer alike, in the window's language.
TEST_F(ReportWindow, AnEmptyPeriodSaysThereIsNothingToPrint) {
  QTest::mouseClick(w_->CheckBox1, Qt::LeftButton, {}, QPoint(8, w_->CheckBox1->height() / 2));
  w_->DateTimePicker_start->setDate(QDate(2025, 1, 1));
  w_->DateTimePicker_end->setDate(QDate(2025, 1, 31));
  ASSERT_EQ(w_->DBGrid2->model()->rowCount(), 0);
  int dialogs = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog&) { return ++dialogs, 0; });
  for (int language : {0, 1}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    for (QPushButton* button : {w_->Button1, w_->Button2}) {
      testing::Dialogs().Clear();
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{language ? OptelLangEn(5083) : OptelLangFr(5083)})
          << button->text().toStdString();
    }
  }
  EXPECT_EQ(dialogs, 0);  // neither the preview nor the print dialog opened
}

// A teacher who learnt the buttons in one language finds each where it was
// in the other: the same rows, the same heights on the window.
TEST_F(ReportWindow, EachButtonStandsWhereItStoodInTheOtherLanguage) {
  const auto places = [&] {
    QList<int> tops;
    for (QPushButton* b : {w_->Button1, w_->Button2, w_->Button4, w_->Button7, w_->Button3, w_->Button_Help,
                           w_->Button5, w_->Button6})
      tops << b->mapTo(w_.get(), QPoint(0, 0)).y();
    return tops;
  };
  w_->ComboBox2Change(0);
  QApplication::processEvents();
  const QList<int> french = places();
  w_->ComboBox2Change(1);
  QApplication::processEvents();
  EXPECT_EQ(places(), french);
  EXPECT_EQ(w_->BulletinSelect->text(), "Selected: individual reports");
  // The names take the grids' spare room; the dates and headings are whole.
  for (QTableView* grid : std::initializer_list<QTableView*>{w_->DBGrid1, w_->DBGrid2}) {
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
    EXPECT_EQ(grid->textElideMode(), Qt::ElideRight);
  }
  w_->ComboBox2Change(0);
}

TEST(ReportScreen, TheReportProgramFitsASmallScreen) {
  testing::TProgramFont font;
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  // It places itself whole on the screen, frame included (left to the
  // window manager, it ran below a 1280×720 screen beside the explorer).
  for (const QRect area : {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 680), QRect(0, 27, 1366, 741)}) {
    TScreenOverride screen(area.bottomRight().x() + 1 > 1280 ? QSize(1366, 768) : QSize(1280, 720), 32, area);
    TForm1 placed(testing::TestBaseFolder());
    EXPECT_PLACED_ON_SCREEN(&placed, area);
  }
  TForm1 w(testing::TestBaseFolder());
  EXPECT_FITS_SCREEN(&w);
  EXPECT_FITS_SCREEN(&w, QSize(1280, 720));
  // Both grids show their columns whole, the sessions' dates too, in either language.
  w.show();
  for (int language : {1, 0}) {
    w.ComboBox2Change(language);
    QApplication::processEvents();
    for (QTableView* grid : std::initializer_list<QTableView*>{w.DBGrid1, w.DBGrid2}) {
      EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << language;
      EXPECT_GE(grid->horizontalHeader()->sectionSize(1), grid->fontMetrics().horizontalAdvance("30/12/2026") + 8)
          << language;
    }
    // The headings whole ("Utilisateur enregistré"), whatever room the
    // window has and wherever the splitter between the grids is dragged.
    for (const QSize size : {QSize(1366, 768), QSize(1280, 720), w.minimumSize()}) {
      w.resize(size);
      auto* splitter = qobject_cast<QSplitter*>(w.DBGrid1->parentWidget());
      ASSERT_NE(splitter, nullptr);
      for (const QList<int>& sizes : {QList<int>{1, 4000}, QList<int>{4000, 1}}) {
        splitter->setSizes(sizes);
        QApplication::processEvents();
        for (QTableView* grid : std::initializer_list<QTableView*>{w.DBGrid1, w.DBGrid2})
          for (int c = 0; c < 2; ++c)
            EXPECT_GE(grid->horizontalHeader()->sectionSize(c), grid->horizontalHeader()->sectionSizeHint(c))
                << language << " " << size.width() << " column " << c;
      }
    }
  }
  TForm_config config(&w);
  EXPECT_FITS_SCREEN(&config);
  ClearComputerName();
}

TEST_F(ReportWindow, TheHeaderAndFooterEditorSavesRestoresAndTheReportsFollow) {
  bool shown = false;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* config = dynamic_cast<TForm_config*>(&dialog);
    if (!config) return 0;
    shown = true;
    config->show();
    QApplication::processEvents();
    // No files yet: the default texts, nothing to save.
    EXPECT_TRUE(config->RichEdit1->toPlainText().startsWith("Vocaris, " + OptelLanguage(5045)));
    EXPECT_FALSE(config->Button2->isEnabled());
    config->RichEdit1->selectAll();
    QTest::keyClicks(config->RichEdit1, "Ecole de musique de Sete");
    EXPECT_TRUE(config->Button2->isEnabled());
    QTest::mouseClick(config->RichEdit2->viewport(), Qt::LeftButton);
    const int lines = config->RichEdit2->document()->blockCount();
    QTest::keyClick(config->RichEdit2, Qt::Key_Return);  // the footer takes no new line
    EXPECT_EQ(config->RichEdit2->document()->blockCount(), lines);
    // Restore with no files changes nothing of the files; then the real save.
    EXPECT_TRUE(config->grab().save(testing::ScreenshotFolder() + "/report_header_editor_fr.png"));
    QTest::mouseClick(config->Button2, Qt::LeftButton);
    return config->result();
  });
  QTest::mouseClick(w_->Button7, Qt::LeftButton);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(QFile::exists(ReportTextPath(kReportHeaderFile)));
  EXPECT_TRUE(QFile::exists(ReportTextPath(kReportFooterFile)));  // saved too, though unchanged

  // The reports take the new header at once.
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(testing::TestRoot() + "/after.pdf");
    ASSERT_TRUE(w_->PrintTo(printer));
    EXPECT_TRUE(PdfText(testing::TestRoot() + "/after.pdf").contains("Ecole de musique de Sete"));
  }

  // Restore after an unsaved change brings the saved text back; English labels.
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* config = dynamic_cast<TForm_config*>(&dialog);
    if (!config) return 0;
    config->show();
    QApplication::processEvents();
    EXPECT_EQ(config->RichEdit1->toPlainText(), "Ecole de musique de Sete");
    QTest::keyClicks(config->RichEdit1, "xyz");
    QTest::mouseClick(config->Button4, Qt::LeftButton);
    EXPECT_EQ(config->RichEdit1->toPlainText(), "Ecole de musique de Sete");
    EXPECT_FALSE(config->Button4->isEnabled());
    EXPECT_EQ(config->Button3->text(), "Close");
    EXPECT_EQ(config->windowTitle(), "Header, footers");
    EXPECT_TRUE(config->grab().save(testing::ScreenshotFolder() + "/report_header_editor_en.png"));
    QTest::mouseClick(config->Button3, Qt::LeftButton);
    return config->result();
  });
  SetExplorerLanguages(1);
  QTest::mouseClick(w_->Button7, Qt::LeftButton);
}

// The default contact details of the footers send the teacher to the button
// that changes them, as the window names it, in the language of the run; the
// statements' "Name" takes the colon of its language.
TEST_F(ReportWindow, TheFootersNameTheButtonThatChangesThem) {
  for (int language : {1, 0}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    const QString contact = AttendanceContactText();
    EXPECT_TRUE(contact.contains("\"" + w_->Button7->text() + "\"")) << contact.toStdString();
    EXPECT_FALSE(contact.contains(QString::fromUtf8("Libellés")));
    TForm_config config(w_.get());
    EXPECT_TRUE(config.RichEdit2->toPlainText().startsWith(contact)) << config.RichEdit2->toPlainText().toStdString();
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;
    const QString pdf = testing::TestRoot() + QString("/contact%1.pdf").arg(language);
    ASSERT_TRUE(WriteCheckedPdf(BuildAttendanceReport(db_, 1, {}, {}, {}, QDate(2026, 4, 2)), {}, pdf));
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(contact)) << text.toStdString();
    EXPECT_TRUE(text.contains(language ? "Name: Anne" : "Nom : Anne")) << text.toStdString();
  }
}

// F1 in the report program's window and in its header and footer editor,
// and its help button, open the report program's page of the help in the
// language of the run.
TEST_F(ReportWindow, F1AndTheHelpButtonOpenTheReportsPageInTheRunsLanguage) {
  InstallExplorerHelpKey(5004);
  // The suite's help pages, as installed beside the programs.
  ASSERT_TRUE(QFile::link(testing::BuildBinFolder() + "/help", testing::TestProgramFolder() + "/help"));
  THelpRecorder help;
  for (int language : {1, 0}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    help.Clear();
    QTest::keyClick(w_->DBGrid1, Qt::Key_F1);
    TForm_config config(w_.get());
    config.show();
    QApplication::processEvents();
    QTest::keyClick(config.RichEdit1, Qt::Key_F1);
    config.close();
    QTest::mouseClick(w_->Button_Help, Qt::LeftButton);
    EXPECT_EQ(w_->Button_Help->text(), language ? "Help" : "Aide");
    const QString page = HelpTopicPage(language ? kEnglishHelpFile : kFrenchHelpFile, 5004);
    ASSERT_FALSE(page.isEmpty());
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains(language ? "lang=\"en\"" : "lang=\"fr\""));
    EXPECT_EQ(help.Requests(), QList<THelpRequest>(3, {THelpRequest::Page, page}));
  }
}

TEST_F(ReportWindow, TheExplorerStartsTheProgramOnItsBase) {
  // The explorer's command starts the program with the marker and its base;
  // the program, in its unattended run, reports on that base.
  w_.reset();
  ASSERT_TRUE(QFile::link(testing::BuildBinFolder() + "/ReportVocarExplorer", CompanionPath("ReportVocarExplorer.exe")));
  const QString check = testing::TestRoot() + "/report_check";
  qputenv("VOCARIS_REPORT_CHECK", check.toUtf8());
  {
    // Chosen in English for this run only (the kept choice stays French):
    // the program comes up in English all the same.
    TForm_optel explorer(QStringLiteral("VocarExplorer.exe1"));
    SetExplorerRunLanguage(1);
    explorer.Impression1->trigger();
    for (int i = 0; i < 300 && !QFile::exists(check + "/base.txt"); ++i) QTest::qWait(50);
    SetExplorerRunLanguage(0);
  }
  qunsetenv("VOCARIS_REPORT_CHECK");
  ASSERT_TRUE(QFile::exists(check + "/report.pdf"));
  QFile label(check + "/base.txt");
  ASSERT_TRUE(label.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(label.readAll()), OptelLangEn(5040));  // the local base, in the explorer's language
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty())
    EXPECT_TRUE(PdfText(check + "/report.pdf").contains("Bruno"));
}

}  // namespace
}  // namespace vocaris
