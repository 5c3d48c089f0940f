// The attendance reports' PDF writer: pupils' names of any characters (every
// plane, controls, marks, right to left and mixed, very long, empty) in every
// kind of report, with a header and a footer in any font family of the
// machine. Each file must be written whole, pass `qpdf --check`, have its
// pages' content read by poppler's `pdftotext` and its first page drawn by
// `pdftoppm` without a complaint.
//
// The bytes: the kind of report, the header's and the footer's family (an
// index into the machine's families) and style, then characters of three
// bytes each (a code point modulo 0x110000); U+000A ends a name. The first
// name is also the header's text, the second the footer's.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "explorer/attendance_report.h"

namespace {

// A tool's verdict: its exit status (0: nothing wrong), its words in `out`.
int ToolVerdict(std::vector<QByteArray> words, QByteArray* out) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  char buffer[4096];
  for (ssize_t n; started == 0 && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) out->append(buffer, n);
    else if (errno != EINTR) break;
  ::close(ends[0]);
  int status = 0;
  if (started != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

QTextCharFormat FormatOf(const QStringList& families, uint8_t family, uint8_t style) {
  QTextCharFormat format;
  QFont font(families.value(family % std::max<qsizetype>(1, families.size())));
  font.setPointSize(6 + style % 20);
  font.setBold(style & 0x20);
  font.setItalic(style & 0x40);
  format.setFont(font);
  return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_attendance_pdf";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
  static QTemporaryDir folder;
  static const QStringList families = [] {
    QStringList all = QFontDatabase::families();
    all.sort();
    return all;
  }();
  if (size < 5) return 0;

  QStringList names{QString()};
  for (size_t i = 5; i + 3 <= size && names.size() <= 12; i += 3) {
    const char32_t point = char32_t((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) % 0x110000;
    if (point == U'\n')
      names << QString();
    else
      names.last() += QString::fromUcs4(&point, 1);
  }

  TReportPlan plan;
  plan.kind = data[0] % 5;
  plan.printed = QDate(2026, 4, 2);
  plan.period = {bool(data[0] & 0x80), QDate(2026, 3, 1), QDate(2026, 3, 31)};
  static const int tags[] = {5, 5, 6, 4, 8};
  for (qsizetype i = 0; i < names.size(); ++i) {
    TAttendanceRow row{names[i], "Spanivo", "2026-03-0" + QString::number(1 + i % 9), "09:00:00.000",
                       "0 h  12 mn  5 s", int(i % 21), 20};
    if (plan.kind == 0) {
      plan.list.push_back(row);
    } else {
      TStatement s{names[i], tags[plan.kind], {row, row}};
      plan.statements.push_back(s);
    }
  }
  if (plan.kind >= 3 && !plan.statements.isEmpty()) plan.statements.back().tag = 7;

  QTextDocument header, footer;
  QTextCursor(&header).insertText(names.value(0), FormatOf(families, data[1], data[3]));
  QTextCursor(&footer).insertText(names.value(1), FormatOf(families, data[2], data[4]));

  const QString file = folder.path() + "/report.pdf";
  if (!WriteAttendancePdf(plan, {&header, &footer}, file)) {
    std::fprintf(stderr, "the report was not written\n");
    std::abort();
  }
  const QByteArray path = QFile::encodeName(file);
  QByteArray verdict;
  if (ToolVerdict({"qpdf", "--check", path}, &verdict) != 0) {
    std::fprintf(stderr, "qpdf --check: %s\n", verdict.constData());
    std::abort();
  }
  // qpdf does not judge the pages' operators; poppler reads them as every
  // viewer built on it does, and stops drawing a page at one it does not know.
  verdict.clear();
  if (ToolVerdict({"pdftotext", path, "/dev/null"}, &verdict) != 0 || verdict.contains("Error") ||
      verdict.contains("Unknown operator")) {
    std::fprintf(stderr, "pdftotext: %s\n", verdict.constData());
    std::abort();
  }
  // Reading the text does not build the fonts: drawing a page does, and
  // draws nothing in a font it cannot make ("Couldn't create a font").
  verdict.clear();
  if (ToolVerdict({"pdftoppm", "-f", "1", "-l", "1", "-r", "20", "-gray", path, QFile::encodeName(folder.path() + "/page")},
                  &verdict) != 0 ||
      !verdict.trimmed().isEmpty()) {
    std::fprintf(stderr, "pdftoppm: %s\n", verdict.constData());
    std::abort();
  }
  return 0;
}
