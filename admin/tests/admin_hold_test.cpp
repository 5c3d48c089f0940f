// A pupil's program saves all through the administration's work on the
// base: through backups of a base of some size, and through copies from a
// source so slow that a copy lasts longer than a save waits. No save fails,
// and every copy said done is one state the base had, also beside writes
// that reach the file and are rolled back, on a file system whose times are
// whole seconds. And while a backup runs, its window is drawn and says how
// far it has gone, refuses to close, and starts nothing at a click.

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTime>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "admin/admin_lock.h"
#include "admin/admin_main_window.h"
#include "admin/admin_working.h"
#include "admin/backup_windows.h"
#include "admin/tests/admin_fixture.h"
#include "admin/tests/database_damage.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "platform/dialogs.h"
#include "platform/testing/exfat_image.h"
#include "platform/testing/spawned_process.h"

namespace vocaris::testing {
namespace {

const QDateTime kDay(QDate(2026, 12, 16), QTime(9, 0, 0));

// A number of the run's environment, or `fallback`: a long run sets a base
// of a few hundred megabytes and more backups.
int Setting(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok && value > 0 ? value : fallback;
}

// About `megabytes` of results in the main database `file`, as years of a
// school's sessions make.
void FillResults(const QString& file, int megabytes) {
  const QString name = "hold_fill";
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open() && RegisterNameCollation(db));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") SELECT "
                               "'2026-10-01', printf('%06d', i), 'Bruno', 'Intervalles', hex(randomblob(2000)) FROM n")
                           .arg(megabytes * 240)))
        << q.lastError().text().toStdString();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// The pupil's program: the suite's own opening of the base and a result
// saved every `everyMs` (the crash probe's "write").
class TWriter {
public:
  struct TSummary {
    long saves = -1, failed = -1, longestMs = -1;
    // The most looks one save took at the held base: what a test bounds
    // (each look follows a pause, so a busy machine takes no more of them).
    int longestLooks = -1;
    QStringList failures;
  };
  bool Start(const QString& base, int everyMs = 20) {
    if (!process_.Start(BuildBinFolder() + "/admin_crash_probe", {"write", QString::number(everyMs), base}))
      return false;
    const auto line = NextLine();
    return line && *line == "ready";
  }
  // Stops saving; the number of the last save, which is in the base.
  long Pause() {
    process_.Write("pause\n");
    while (const auto line = NextLine())
      if (line->startsWith("paused ")) return line->mid(7).toLong();
    return -1;
  }
  void Go() { process_.Write("go\n"); }
  TSummary Finish() {
    TSummary summary;
    process_.CloseInput();
    while (const auto line = NextLine()) {
      const QList<QByteArray> words = line->split(' ');
      if (words.value(0) == "done" && words.size() == 5) {
        summary.saves = words[1].toLong();
        summary.failed = words[2].toLong();
        summary.longestMs = words[3].toLong();
        summary.longestLooks = words[4].toInt();
        break;
      }
    }
    summary.failures = failures_;
    process_.WaitForExit(60000);
    return summary;
  }

private:
  // The next line that is not a failure (those are kept).
  std::optional<QByteArray> NextLine() {
    for (;;) {
      auto line = process_.ReadLine(120000);
      if (!line || !line->startsWith("failed ")) return line;
      failures_ << QString::fromUtf8(*line);
    }
  }
  TSpawnedProcess process_;
  QStringList failures_;
};

// A copy of the main database is one state the base had: SQLite's full
// check finds nothing, and the writer's rows are its first saves, none
// missing (at most `saved` of them).
void ExpectOneStateOfTheBase(const QString& copy, long saved, long* rows = nullptr) {
  const QString name = "hold_state";
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(copy);
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    ASSERT_TRUE(db.open() && RegisterNameCollation(db)) << copy.toStdString();
    QSqlQuery q(db);
    QStringList check;
    ASSERT_TRUE(q.exec("PRAGMA integrity_check")) << q.lastError().text().toStdString();
    while (q.next()) check << q.value(0).toString();
    EXPECT_EQ(check, QStringList{"ok"}) << copy.toStdString();
    ASSERT_TRUE(q.exec("SELECT TimeS FROM VocarData WHERE Utilisateur = 'Writer' ORDER BY TimeS"));
    long expected = 0;
    while (q.next()) {
      ++expected;
      if (q.value(0).toLongLong() != expected) {
        ADD_FAILURE() << copy.toStdString() << ": save " << expected << " is missing, "
                      << q.value(0).toString().toStdString() << " is there";
        break;
      }
    }
    EXPECT_LE(expected, saved) << copy.toStdString();
    if (rows) *rows = expected;
  }
  QSqlDatabase::removeDatabase(name);
}

// A folder on a file system whose file times are whole seconds (ext2 with
// small inodes), as on older shares and disks: an image on a loop device,
// mounted under the test's folder and let go at the end. Needs root, a free
// loop device and the tools; Why() says what was missing.
class TWholeSecondImage {
public:
  TWholeSecondImage() {
    if (::geteuid() != 0) {
      why_ = "needs root to mount an image";
      return;
    }
    for (const char* tool : {"mkfs.ext2", "mount", "umount"})
      if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty()) {
        why_ = std::string(tool) + " is not installed";
        return;
      }
    const QString image = TestRoot() + "/seconds.img";
    mountPoint_ = TestRoot() + "/seconds";
    QDir().mkpath(mountPoint_);
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(160 * 1024 * 1024)) {
      why_ = "cannot make the image file";
      return;
    }
    file.close();
    QString error;
    if (!RunTool("mkfs.ext2", {"-q", "-F", "-I", "128", image}, nullptr, &error)) {
      why_ = "mkfs.ext2 failed: " + error.toStdString();
      return;
    }
    if (!RunTool("mount", {"-o", "loop", image, mountPoint_}, nullptr, &error)) {
      why_ = "the image cannot be mounted here: " + error.toStdString();
      return;
    }
    mounted_ = true;
    // What it is for: a file written now has a time of whole seconds.
    QFile probe(mountPoint_ + "/probe");
    struct stat st {};
    if (!probe.open(QIODevice::WriteOnly) || probe.write("x") != 1 || !probe.flush() ||
        ::fstat(probe.handle(), &st) != 0 || st.st_mtim.tv_nsec != 0)
      why_ = "the image keeps file times finer than a second";
    probe.close();
    probe.remove();
  }
  // Unmounted (the loop device goes with it) whatever the test found.
  ~TWholeSecondImage() {
    QString error;
    if (mounted_ && !RunTool("umount", {mountPoint_}, nullptr, &error))
      ADD_FAILURE() << "umount " << mountPoint_.toStdString() << ": " << error.toStdString();
  }
  bool Usable() const { return mounted_ && why_.empty(); }
  const std::string& Why() const { return why_; }
  QString Path() const { return mountPoint_; }

private:
  QString mountPoint_;
  bool mounted_ = false;
  std::string why_;
};

QByteArray Sha1Of(const QString& file) {
  return QCryptographicHash::hash(FileBytes(file), QCryptographicHash::Sha1).toHex();
}

class AdminHold : public TwoBases {
protected:
  void TearDown() override {
    SetAdminSourceReadHookForTesting(nullptr);
    SetAdminHoldStepForTesting(0);
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
};

// Backups of a base of some size (VOCARIS_HOLD_TEST_MB, VOCARIS_HOLD_TEST_RUNS
// for a long run) while a pupil's program saves every 20 ms.
TEST_F(AdminHold, SavesGoThroughEveryBackupAndEachBackupIsOneStateOfTheBase) {
  const int megabytes = Setting("VOCARIS_HOLD_TEST_MB", 24);
  const int runs = Setting("VOCARIS_HOLD_TEST_RUNS", 3);
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), megabytes));
  const QString location = TestRoot() + "/safe";
  TWriter writer;
  ASSERT_TRUE(writer.Start(b_));
  int done = 0;
  qint64 longestHold = 0;
  for (int run = 0; run < runs; ++run) {
    Dialogs().Clear();
    const TBackupResult result = BackupBase(b_, location, runs + 1, true, kDay.addSecs(60 * run));
    longestHold = std::max(longestHold, AdminTakeLongestHold());
    const QString said = Dialogs().ShownTexts().join("\n");
    if (result == TBackupResult::Done) ++done;
    else EXPECT_FALSE(said.contains("endommagée") || said.contains("n'est pas saine")) << said.toStdString();
  }
  const TWriter::TSummary summary = writer.Finish();
  GTEST_LOG_(INFO) << runs << " backups of " << megabytes << " MB, " << done << " done; " << summary.saves
                   << " saves, the longest waited " << summary.longestMs << " ms; the longest hold " << longestHold
                   << " ms";
  EXPECT_EQ(summary.failed, 0) << summary.failures.join("\n").toStdString();
  EXPECT_GT(summary.saves, 0);
  EXPECT_GT(done, 0) << "no backup went through beside the writer";
  const QStringList names = ReadSaveList(location).names;
  EXPECT_EQ(names.size(), done);
  for (const QString& name : names) ExpectOneStateOfTheBase(location + "/" + name + "/Base.abs", summary.saves);
}

// A source read so slowly (a slow share) that its copy lasts longer than a
// save waits: a writer that never stops keeps the copy from finishing, which
// says so; one that stops during the copy gets it brought to the state it
// left. No save fails either way.
TEST_F(AdminHold, ACopyFromASlowSourceKeepsNoSaveWaitingPastItsTimeout) {
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), 4));
  const qint64 size = QFileInfo(MainOf(b_)).size();
  // A copy reads the source in pieces of 2 MiB and compares it in pieces of
  // 1 MiB: each read slowed so that the two last longer than a save waits.
  // Beside a writer that never stops, a compare that no hold lets end is
  // given up at its first commit: there the copy alone is made that slow.
  const qint64 copyPieces = (size + (2 << 20) - 1) / (2 << 20);
  const qint64 pieces = copyPieces + (size + (1 << 20) - 1) / (1 << 20);
  auto slow = std::chrono::milliseconds((kBusyTimeoutMs + 1500) / copyPieces);
  std::function<void(qint64)> onRead;
  SetAdminSourceReadHookForTesting([&](qint64 offset) {
    std::this_thread::sleep_for(slow);
    if (onRead) onRead(offset);
  });
  // Holds of 1 s then 2 s: the compare, longer than that, never ends beside
  // a writer that never stops.
  SetAdminHoldStepForTesting(1000, 2000);
  QDir().mkpath(TestRoot() + "/copies");
  const QString copy = TestRoot() + "/copies/Base.abs";
  const auto sound = [](const QString& file) { return CheckDatabaseFile(file, VocarDatabase::Main) == TDatabaseCheck::Sound; };
  TWriter writer;
  ASSERT_TRUE(writer.Start(b_));
  {
    SCOPED_TRACE("the writer never stops");
    QElapsedTimer timer;
    timer.start();
    const TDatabaseCopy result = AdminCopyDatabase(MainOf(b_), copy, sound);
    EXPECT_GT(timer.elapsed(), kBusyTimeoutMs) << "the copy was quicker than a save's wait: it proves nothing";
    EXPECT_TRUE(result == TDatabaseCopy::BeingWritten || result == TDatabaseCopy::Copied) << int(result);
    if (result == TDatabaseCopy::Copied) ExpectOneStateOfTheBase(copy, 1 << 30);
    else EXPECT_FALSE(QFile::exists(copy));
    GTEST_LOG_(INFO) << "longest hold " << AdminTakeLongestHold() << " ms";
  }
  {
    SCOPED_TRACE("the writer stops halfway through the copy");
    slow = std::chrono::milliseconds((kBusyTimeoutMs + 1500) / pieces);
    QFile::remove(copy);
    long paused = -1;
    onRead = [&](qint64 offset) {
      if (paused < 0 && offset >= size / 2) paused = writer.Pause();
    };
    EXPECT_EQ(AdminCopyDatabase(MainOf(b_), copy, sound), TDatabaseCopy::Copied);
    ASSERT_GT(paused, 0);
    long rows = -1;
    ExpectOneStateOfTheBase(copy, paused, &rows);
    EXPECT_EQ(rows, paused) << "the copy is not the state the writer left";
    onRead = nullptr;
    writer.Go();
  }
  const TWriter::TSummary summary = writer.Finish();
  GTEST_LOG_(INFO) << summary.saves << " saves, the longest waited " << summary.longestMs << " ms";
  EXPECT_EQ(summary.failed, 0) << summary.failures.join("\n").toStdString();
  EXPECT_GT(summary.saves, 0);
}

// A base of 150 MB read from a source so slow (a share) that one compare
// of the copy with it takes over 5 s, beside a pupil saving every second:
// each commit between two holds starts the compare again with longer holds,
// so the backup is made; no save fails, and none waits half its busy
// timeout.
TEST_F(AdminHold, ABackupOfALargeBaseOnASlowShareEndsBesideASaveEverySecond) {
  {
    TRawDatabase db(MainOf(b_));
    ASSERT_TRUE(db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") SELECT "
                       "'2026-10-01', printf('%06d', i), 'Bruno', 'Intervalles', randomblob(1000000) FROM n"));
  }
  const qint64 size = QFileInfo(MainOf(b_)).size();
  ASSERT_GE(size, 150'000'000);
  // The compare reads the source a mebibyte at a time.
  const auto pace = std::chrono::microseconds(5'200'000LL * (1 << 20) / size);
  SetAdminSourceReadHookForTesting([&](qint64) { std::this_thread::sleep_for(pace); });
  const QString location = TestRoot() + "/safe";
  TWriter writer;
  ASSERT_TRUE(writer.Start(b_, 1000));
  AdminTakeMostPasses();
  AdminTakeLongestHold();
  AdminTakeMostPiecesInAHold();
  QElapsedTimer timer;
  timer.start();
  const TBackupResult result = BackupBase(b_, location, 5, true, kDay);
  const qint64 took = timer.elapsed();
  const int passes = AdminTakeMostPasses();
  const qint64 longestHold = AdminTakeLongestHold();
  const int pieces = AdminTakeMostPiecesInAHold();
  SetAdminSourceReadHookForTesting(nullptr);
  const TWriter::TSummary summary = writer.Finish();
  GTEST_LOG_(INFO) << "a backup of " << size / 1000000 << " MB read at " << pace.count()
                   << " us a MiB: " << took << " ms, " << passes << " passes of the compare, the longest hold "
                   << longestHold << " ms, " << pieces << " pieces; " << summary.saves << " saves, the longest waited "
                   << summary.longestMs << " ms, " << summary.longestLooks << " looks at the base";
  EXPECT_EQ(result, TBackupResult::Done) << Dialogs().ShownTexts().join("\n").toStdString();
  EXPECT_EQ(summary.failed, 0) << summary.failures.join("\n").toStdString();
  EXPECT_GT(summary.saves, 3);
  // Counted, not timed (the bench times them): no save waited as many looks
  // as half its busy timeout holds, and no hold read more pieces of the
  // compare than its longest usual bound lets at this pace (each piece lasts
  // at least the pace, longer on a busy machine).
  EXPECT_LT(summary.longestLooks, BaseHeldLooksWithin(kBusyTimeoutMs / 2));
  EXPECT_LE(pieces, 8000 * 1000 / pace.count() + 1);
  const QStringList names = ReadSaveList(location).names;
  ASSERT_EQ(names.size(), 1);
  ExpectOneStateOfTheBase(location + "/" + names[0] + "/Base.abs", summary.saves);
}

// A base on a share so slow that one compare of its copy needs longer than
// the longest of the usual holds, beside a pupil storing every 2.5 s: a
// commit between two holds starts the compare again, and the next pass is
// one hold as long as the compare needs, so the backup is made; no store
// fails, and none waits as long as its busy timeout. Where even that hold
// would be too long for the stores, the backup ends saying why and when it
// can be made. (A small base and a slow pace stand for a school's 50 MB
// read at 4 MB/s: the same ratio of compare to hold.)
TEST_F(AdminHold, ABackupOnASlowShareBesideStoresEveryFewSecondsIsMadeOrSaysWhenItCanBe) {
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), 10));
  const qint64 size = QFileInfo(MainOf(b_)).size();
  // A second to read a mebibyte: the compare needs about 10 s, more than
  // the longest usual hold (8 s), less than the long one (14 s).
  SetAdminSourceReadHookForTesting([](qint64) { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); });
  const QString location = TestRoot() + "/safe";
  {
    SCOPED_TRACE("within the bound");
    TWriter writer;
    ASSERT_TRUE(writer.Start(b_, 2500));
    AdminTakeMostPasses();
    AdminTakeLongestHold();
    AdminTakeMostPiecesInAHold();
    QElapsedTimer timer;
    timer.start();
    Dialogs().Clear();
    const TBackupResult result = BackupBase(b_, location, 5, true, kDay);
    const qint64 took = timer.elapsed();
    const int passes = AdminTakeMostPasses();
    const qint64 longestHold = AdminTakeLongestHold();
    const int pieces = AdminTakeMostPiecesInAHold();
    const TWriter::TSummary summary = writer.Finish();
    GTEST_LOG_(INFO) << "a backup of " << size / 1000000 << " MB read at a MiB a second beside a store every 2.5 s: "
                     << took << " ms, " << passes << " passes of the compare, the longest hold " << longestHold
                     << " ms, " << pieces << " pieces; " << summary.saves << " stores, the longest waited "
                     << summary.longestMs << " ms, " << summary.longestLooks << " looks at the base";
    EXPECT_EQ(result, TBackupResult::Done) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_EQ(summary.failed, 0) << summary.failures.join("\n").toStdString();
    EXPECT_GT(summary.saves, 3);
    EXPECT_LT(summary.longestLooks, BaseHeldLooksWithin(kBusyTimeoutMs));
    // The one long hold reads no more pieces than its bound lets at a
    // second each.
    EXPECT_LE(pieces, AdminCopyHoldBoundMs() / 1000 + 1);
    const QStringList names = ReadSaveList(location).names;
    ASSERT_EQ(names.size(), 1);
    ExpectOneStateOfTheBase(location + "/" + names[0] + "/Base.abs", summary.saves);
  }
  {
    SCOPED_TRACE("beyond the bound");
    // The same pace on a base of 4 MB with holds bounded at 1, 2 and 3 s: no
    // hold allowed lets one compare end while the pupil stores.
    ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(a_), 4));
    SetAdminHoldStepForTesting(1000, 2000, 3000);
    TWriter writer;
    ASSERT_TRUE(writer.Start(a_, 2500));
    Dialogs().Clear();
    AdminTakeMostPasses();
    AdminTakeHolds();
    EXPECT_EQ(BackupBase(a_, location, 5, true, kDay.addSecs(60)), TBackupResult::Failed);
    // Refused at the first commit the compare met, its pace known since its
    // first hold: one to size the copy, and those of the first pass (a
    // store comes every 2.5 s, a hold lasts a second).
    EXPECT_EQ(AdminTakeMostPasses(), 1);
    EXPECT_LE(AdminTakeHolds(), 6);
    const TWriter::TSummary summary = writer.Finish();
    EXPECT_EQ(summary.failed, 0) << summary.failures.join("\n").toStdString();
    const QString said = Dialogs().ShownTexts().join("\n");
    for (const QString& words : {QString("se lit trop lentement"), QDir::toNativeSeparators(MainOf(a_)),
                                 QString("plus de 3 s"), QString("après les cours"),
                                 QString("quand les programmes de Vocaris sont fermés")})
      EXPECT_TRUE(said.contains(words)) << words.toStdString() << "\nnot in:\n" << said.toStdString();
    EXPECT_EQ(ReadSaveList(location).names.size(), 1);
  }
}

// A restore copies two files named Base.abs one after the other (the base's
// own, kept so the restore can be cancelled, then the backup's): the note
// names each apart, and under each name its megabytes only go forward.
TEST_F(AdminHold, TheRestoresNoteNamesItsTwoCopiesApartAndTheirFiguresOnlyGoForward) {
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), 6));
  const QString location = TestRoot() + "/safe";
  ASSERT_EQ(BackupBase(b_, location, 5, true, kDay), TBackupResult::Done);
  const QString backup = location + "/" + ReadSaveList(location).names.first();
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const auto& [language, kept, restored] :
       {std::tuple{0, "copie de la base actuelle (Base.abs), gardée pour pouvoir annuler : ",
                   "copie de la sauvegarde (Base.abs) : "},
        std::tuple{1, "copying the current database (Base.abs), kept so the restore can be cancelled: ",
                   "copying the backup (Base.abs): "}}) {
    SCOPED_TRACE(language);
    AdminLanguageSetting = uint8_t(language);
    QStringList notes;
    SetAdminSourceReadHookForTesting([&](qint64) { notes << AdminWorkingNoteText(); });
    {
      const TAdminWorking working(&window, "restore");
      ASSERT_TRUE(RestoreBaseFromBackup(b_, backup)) << Dialogs().ShownTexts().join("\n").toStdString();
    }
    SetAdminSourceReadHookForTesting(nullptr);
    for (const QString& label : {QString::fromUtf8(kept), QString::fromUtf8(restored)}) {
      QList<double> done;
      for (const QString& note : notes)
        for (const QString& line : note.split('\n'))
          if (line.startsWith(label)) done << AdminLocale().toDouble(line.mid(label.size()).section(' ', 0, 0));
      EXPECT_GE(done.size(), 2) << label.toStdString() << "\n" << notes.join("\n").toStdString();
      EXPECT_TRUE(std::is_sorted(done.cbegin(), done.cend())) << notes.join("\n").toStdString();
    }
  }
  AdminLanguageSetting = 0;
}

// A program whose transactions are too big for its cache, so that SQLite
// writes them into the file before they are rolled back, with a commit
// after each: 100 backups on the local disk, and 100 on a file system whose
// times are whole seconds (where such a write leaves the file's time as it
// was). None is refused, none as a disk fault, and every copy listed is
// byte for byte a state the program committed.
TEST_F(AdminHold, EveryBackupBesideWritesRolledBackIsAStateTheWriterCommitted) {
  const int runs = Setting("VOCARIS_SPILL_TEST_RUNS", 100);
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), 1));
  struct TPlace {
    const char* what;
    bool wholeSeconds;
  };
  int tried = 0;
  for (const TPlace& place : {TPlace{"the local disk", false}, TPlace{"whole-second file times", true}}) {
    SCOPED_TRACE(place.what);
    std::unique_ptr<TWholeSecondImage> image;
    QString base = TestRoot() + "/spilling";
    if (place.wholeSeconds) {
      image = std::make_unique<TWholeSecondImage>();
      if (!image->Usable()) {
        printf("not tried on %s: %s\n", place.what, image->Why().c_str());
        continue;
      }
      base = image->Path() + "/base";
    }
    ++tried;
    for (const char* folder : {"/Base", "/ShemaBase", "/NetDir"}) ASSERT_TRUE(QDir().mkpath(base + folder));
    ASSERT_TRUE(QFile::copy(MainOf(b_), MainOf(base)));
    ASSERT_TRUE(QFile::copy(SchemaOf(b_), SchemaOf(base)));
    const QString location = base + "/Safe";
    const QString log = TestRoot() + (place.wholeSeconds ? "/seconds.log" : "/local.log");
    TSpawnedProcess spiller;
    ASSERT_TRUE(spiller.Start(BuildBinFolder() + "/admin_crash_probe", {"spill", "2", base, log}));
    ASSERT_EQ(spiller.ReadLine(120000).value_or(""), "ready");
    // Read slowly enough that the program's writes land between the copy's
    // reads of the file and its compare.
    SetAdminSourceReadHookForTesting([](qint64) { std::this_thread::sleep_for(std::chrono::milliseconds(15)); });
    QStringList copies, refusals;
    for (int run = 0; run < runs; ++run) {
      Dialogs().Clear();
      if (BackupBase(base, location, 20, true, kDay.addSecs(run)) == TBackupResult::Done)
        copies << Sha1Of(location + "/" + ReadSaveList(location).names.last() + "/Base.abs");
      else
        refusals << Dialogs().ShownTexts().join(" ");
    }
    SetAdminSourceReadHookForTesting(nullptr);
    spiller.CloseInput();
    const QList<QByteArray> done = spiller.ReadLine(120000).value_or("").split(' ');
    ASSERT_TRUE(spiller.WaitForExit(60000));
    ASSERT_EQ(done.size(), 4) << done.join(' ').toStdString();
    GTEST_LOG_(INFO) << place.what << ": " << copies.size() << " of " << runs << " backups made beside "
                     << done[1].toStdString() << " commits and " << done[2].toStdString() << " writes rolled back";
    EXPECT_GT(done[2].toInt(), runs) << "the program's writes did not reach the file";
    EXPECT_EQ(done[3].toInt(), 0);
    EXPECT_EQ(copies.size(), runs) << refusals.join("\n").toStdString();
    const QList<QByteArray> logged = FileBytes(log).split('\n');
    const std::set<QByteArray> committed(logged.begin(), logged.end());
    int strays = 0;
    for (const QString& copy : copies) strays += committed.count(copy.toLatin1()) == 0;
    EXPECT_EQ(strays, 0) << "copies that are no state the program committed";
  }
  if (tried < 2) GTEST_SKIP() << "whole-second file times not tried (see above)";
}

// The copy's check opens and closes its connection on a thread of its own
// while the interface thread opens and closes its own (a copy's hold, the
// windows' reads): through the suite's openings, at once, many times. Under
// the race detector, nothing is reported (Qt's list of connections is
// changed under a lock it sees).
TEST_F(AdminHold, ConnectionsAreOpenedAndClosedFromTwoThreadsAtOnce) {
  const auto openAndClose = [&](int which) {
    const QString name = QString("hold_thread_%1").arg(which);
    for (int i = 0; i < 200; ++i) {
      {
        QSqlDatabase db = OpenBaseDatabase(b_, "Base/Base.abs", name, OpenMode::ExistingOnly);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT count(*) FROM VocarUser") && q.next());
      }
      CloseVocarDatabase(name);
    }
  };
  std::thread other([&] { openAndClose(1); });
  openAndClose(0);
  other.join();
}

// The backup window while a backup of a slow base runs, in both languages:
// its note says the step and how far it has gone and changes as it goes; a
// close request (the close box) is refused and answered in the note; a
// click on the backup button starts no second backup; once the backup is
// done, the window closes as usual.
TEST_F(AdminHold, TheBackupWindowSaysHowFarItIsAndRefusesToCloseUntilTheEnd) {
  ASSERT_NO_FATAL_FAILURE(FillResults(MainOf(b_), 6));
  NoValidRemoteBase = true;
  struct TCase {
    uint8_t language;
    const char* copying;
    const char* endsFirst;
  };
  for (const TCase& c : {TCase{0, "copie de Base.abs : ", "se termine d'abord"},
                         TCase{1, "copying Base.abs: ", "ends first"}}) {
    SCOPED_TRACE(c.language == 0 ? "French" : "English");
    AdminLanguageSetting = c.language;
    // A backup's folder is named to the second: the second backup starts in
    // another second than the first.
    QThread::msleep(1010 - QTime::currentTime().msec());
    Dialogs().Clear();
    TForm_BaseSave window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString location = window.Location();
    const int before = ReadSaveList(location).names.size();
    QStringList notes;
    int reads = 0, depth = 0, deepest = 0;
    bool closed = false;
    SetAdminSourceReadHookForTesting([&](qint64) {
      deepest = std::max(deepest, ++depth);
      // Slow enough that the note is drawn between two reads.
      std::this_thread::sleep_for(std::chrono::milliseconds(70));
      if (const QLabel* note = window.findChild<QLabel*>("AdminWorkingNote"); note && note->isVisible())
        notes << note->text();
      if (++reads == 3) {
        // As the window system and the mouse would: queued, handled when the
        // interface next draws.
        QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
        const QPointF at = QPointF(window.Button1->rect().center());
        QCoreApplication::postEvent(window.Button1, new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                                                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(window.Button1, new QMouseEvent(QEvent::MouseButtonRelease, at, at,
                                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
      }
      closed = closed || !window.isVisible();
      --depth;
    });
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    SetAdminSourceReadHookForTesting(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "the window closed during the backup";
    EXPECT_EQ(deepest, 1) << "a second backup started inside the first";
    EXPECT_EQ(ReadSaveList(location).names.size(), before + 1);
    notes.removeDuplicates();
    EXPECT_GE(notes.filter(c.copying).size(), 2) << notes.join("\n").toStdString();
    EXPECT_FALSE(notes.filter(c.endsFirst).isEmpty()) << notes.join("\n").toStdString();
    EXPECT_TRUE(window.isVisible());
    ASSERT_FALSE(Dialogs().Shown().isEmpty());
    EXPECT_EQ(Dialogs().Shown().last().type, DialogType::Information) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_EQ(window.findChild<QLabel*>("AdminWorkingNote"), nullptr);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
  }
}

}  // namespace
}  // namespace vocaris::testing
