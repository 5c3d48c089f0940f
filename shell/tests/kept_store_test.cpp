// Sessions kept on this computer while the base was held, and stored
// behind: each lands once whoever stores it, in the order the sessions
// ended, and nothing a pupil reads carries the database's own words.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <functional>
#include <memory>

#include "dbstructure/connection.h"
#include "foundation/general_helpers.h"
#include "foundation/tests/language_guard.h"
#include "platform/quit_signals.h"
#include "platform/registry.h"
#include "platform/save_file_hook.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/lock_gate.h"
#include "shell/main_window.h"
#include "shell/session_report.h"
#include "shell/startup.h"
#include "shell/store_wait.h"
#include "platform/testing/spawned_process.h"
#include "shell/testing/base_holder.h"
#include "shell/testing/installed_base.h"
#include "shell/testing/kept_session.h"
#include "shell/unsaved_session.h"

namespace vocaris {
namespace {

using testing::Count;

// Anne's session marked `mark`, begun at `time` (a child program, which may
// start while the base is held, is given her code).
TStoredSession AnnesSession(int mark, const QString& time) {
  const int code = qEnvironmentVariableIsSet("VOCARIS_KEPT_ANNE")
                       ? qEnvironmentVariableIntValue("VOCARIS_KEPT_ANNE")
                       : Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  return testing::PupilSession("Anne", code, mark, time);
}

QString TimeOfRound(int round) { return QStringLiteral("10:%1:00.000").arg(round, 2, 10, QLatin1Char('0')); }

// The words of the database layer no pupil may read.
const char* const kDatabaseWords[] = {"constraint", "UNIQUE", "database is locked", "malformed", "SQLITE",
                                      "Unable to fetch", "no such", "unable to open", "disk I/O"};

void ExpectNoDatabaseWords(const QStringList& texts) {
  for (const QString& text : texts)
    for (const char* words : kDatabaseWords)
      EXPECT_FALSE(text.contains(QLatin1String(words), Qt::CaseInsensitive)) << text.toStdString();
}

// The texts that say a session was not saved.
int NotSavedTold(const QStringList& texts) {
  int n = 0;
  for (const QString& text : texts)
    if (text.contains(GetMessageText(451).trimmed()) || text.contains(QString::fromUtf8("n'a pas pu être enregistrée")))
      ++n;
  return n;
}

// A child program of the tests below (DISABLED_Program in `role`) over this
// test's base and settings, with `more` in its environment ("NAME=value").
void StartChild(testing::TSpawnedProcess& p, const char* role, const QStringList& more = {}) {
  const int anne = Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  // One entry a name: a process reads the first of two.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VOCARIS_TEST_ROOT", testing::TestRoot());
  env.insert("VOCARIS_KEPT_ROLE", role);
  env.insert("VOCARIS_KEPT_ANNE", QString::number(anne));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // A preloaded shim comes before the address checker's runtime, which then accepts it.
  env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + qEnvironmentVariable("ASAN_OPTIONS"));
  for (const QString& entry : more) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
  ASSERT_TRUE(p.Start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=KeptStore.DISABLED_Program", "--gtest_also_run_disabled_tests"},
                      env.toStringList()));
}

// The environment that slows a child's first lock of a file among the
// settings (`skip`: after that many others).
QStringList SlowedFirstSettingsLock(int skip = 0) {
  return {"LD_PRELOAD=" + testing::BuildBinFolder() + "/libslow_flock.so",
          "VOCARIS_SLOW_FLOCK_DIR=" + QFileInfo(RegistryHiveFile(RegistryRoot::CurrentUser)).absolutePath(),
          "VOCARIS_SLOW_FLOCK_SKIP=" + QString::number(skip)};
}

// The rest of the child's first output line that begins with `start`; what
// it said instead when none came within `limitMs`.
QByteArray LineFrom(testing::TSpawnedProcess& p, const QByteArray& start, int limitMs) {
  QByteArray said;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < limitMs) {
    const std::optional<QByteArray> line = p.ReadLine(100);
    if (line && line->startsWith(start)) return line->mid(start.size());
    if (line) said += *line + '\n';
    if (!line && !p.Running()) break;
  }
  return "<none: " + said.right(3000) + ">";
}

// The marks of the kept sessions, in their order.
QList<int> KeptMarks() {
  QList<int> marks;
  for (const TKeptSession& k : KeptUnsavedSessions()) marks << k.Session.Mark;
  return marks;
}

class KeptStore : public ::testing::Test {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsSet("VOCARIS_KEPT_ROLE")) {
      // A child program over its parent's base and settings.
      QDir::setCurrent(testing::TestRoot());
      ReadComputerName();
      SetLockWaitLimitMs(200);
      CurrentBaseDir = GetBaseDir();  // the base the program's start finds
    } else {
      ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Anne", "Tom"}));
    }
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    EndBackgroundStores();
    SetBackgroundStoreWaitForTesting(0);
  }
};

// Two programs of one account over one settings file (two computers sharing
// a home folder): the first keeps Anne's session over a held base and stores
// it behind; the second starts and logs Anne in, again and again, around the
// base's release. Whoever stores it, it lands once, and nobody is told it was
// not saved; the login says once that it is saved.
TEST_F(KeptStore, TwoProgramsOverOneSettingsFileStoreEachKeptSessionOnceAroundTheRelease) {
  const int anne = Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  const auto child = [anne](const char* role, int round, const QString& computer) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOCARIS_TEST_ROOT", testing::TestRoot());
    env.insert("VOCARIS_KEPT_ROLE", role);
    env.insert("VOCARIS_KEPT_ROUND", QString::number(round));
    env.insert("VOCARIS_COMPUTER_NAME", computer);
    env.insert("VOCARIS_KEPT_ANNE", QString::number(anne));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments({"--gtest_filter=KeptStore.DISABLED_Program", "--gtest_also_run_disabled_tests"});
    p->start();
    EXPECT_TRUE(p->waitForStarted());
    return p;
  };
  const auto lineOf = [](QProcess& p, const QByteArray& start, int limitMs) {
    QByteArray all;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < limitMs) {
      p.waitForReadyRead(100);
      all += p.readAllStandardOutput();
      for (const QByteArray& line : all.split('\n'))
        if (line.startsWith(start)) return line.mid(start.size());
      if (p.state() != QProcess::Running && p.bytesAvailable() == 0) break;
    }
    return QByteArray("<none: ") + all + p.readAllStandardError().right(2000) + ">";
  };
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const int rows = Count("SELECT count(*) FROM VocarData");
    std::unique_ptr<QProcess> keeper, starter;
    {
      testing::TBaseHeldByAnotherProgram holder;
      keeper.reset(child("keeper", round, "PC1"));
      EXPECT_EQ(lineOf(*keeper, "kept ", 60000), "1");
      // The other program starts before the release, at it, or after it.
      const int startAt = (round % 4) * 150;
      const int releaseAt = 300 + (round % 5) * 120;
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < releaseAt) {
        if (!starter && clock.elapsed() >= startAt) starter.reset(child("starter", round, "PC2"));
        QThread::msleep(10);
      }
      holder.Release();
      if (!starter) starter.reset(child("starter", round, "PC2"));
    }
    const QByteArray keeperTold = lineOf(*keeper, "told ", 60000);
    const QByteArray starterTold = lineOf(*starter, "told ", 60000);
    for (QProcess* p : {keeper.get(), starter.get()}) EXPECT_TRUE(p->waitForFinished(30000));
    const QStringList told = QString::fromUtf8(QByteArray::fromBase64(keeperTold) + "\n" +
                                               QByteArray::fromBase64(starterTold))
                                 .split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), rows + 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM VocarData WHERE TimeS = '%1'").arg(TimeOfRound(round))), 1);
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(NotSavedTold(told), 0) << told.join(" | ").toStdString();
    ExpectNoDatabaseWords(told);
    // Told at most once that it is saved now (never when its own program
    // stored it: its pupil saw it wait).
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Anne");
    const QStringList later = testing::Dialogs().ShownTexts();
    int saidSaved = 0;
    for (const QString& text : told + later) saidSaved += int(text.count(QString::fromUtf8("l'est maintenant")));
    EXPECT_LE(saidSaved, 1) << (told + later).join(" | ").toStdString();
  }
}

// The two programs of the test above: the keeper keeps its round's session
// over the held base, says so, and lets its own thread store it; the starter
// starts and logs Anne in until nothing is kept. Each says what it told.
TEST_F(KeptStore, DISABLED_Program) {
  const QByteArray role = qgetenv("VOCARIS_KEPT_ROLE");
  const int round = qEnvironmentVariableIntValue("VOCARIS_KEPT_ROUND");
  if (role == "slowwriter") {
    // Its write of the settings is slowed before it locks its lock file.
    qputenv("VOCARIS_SLOW_FLOCK_MS", "2500");
    TRegistry reg;
    const bool wrote = reg.OpenKey("Software\\Vocaris\\Race", false) && reg.WriteString("Child", "A");
    const bool kept = KeepUnsavedSession(AnnesSession(7, "08:20:00.000"), "kept", false).Kept;
    std::printf("done %d %d\n", int(wrote), int(kept));
    std::fflush(stdout);
    return;
  }
  if (role == "committer") {
    // The start stores the kept session, and is stopped for good in the
    // settings' write that follows its commit (killed there).
    qputenv("VOCARIS_SLOW_FLOCK_MS", "600000");
    TellSessionsOfLastRun();
    return;
  }
  if (role == "keeper") {
    SetBackgroundStoreWaitForTesting(15000);
    QString notSaved;
    const TStoreOutcome outcome = StoreOrKeepSession(AnnesSession(10, TimeOfRound(round)), &notSaved, nullptr, false);
    std::printf("kept %d\n", outcome == TStoreOutcome::Kept ? 1 : 0);
    std::fflush(stdout);
    EXPECT_TRUE(SettleBackgroundStoresForTesting(30000));
  } else {
    QElapsedTimer limit;
    limit.start();
    do {
      TellSessionsOfLastRun();
      StoreKeptSessionsAtLogin("Anne");
      QThread::msleep(20);
    } while (!KeptUnsavedSessions().isEmpty() && limit.elapsed() < 20000);
  }
  std::printf("told %s\n", testing::Dialogs().ShownTexts().join('\n').toUtf8().toBase64().constData());
  std::fflush(stdout);
}

// Two sessions end while the base is held; it is let go only during the
// second one's wait: the first goes in first, so that the pupil's profile
// shows the last session.
TEST_F(KeptStore, SessionsKeptBehindGoInInTheOrderTheyEnded) {
  const TStoredSession first = AnnesSession(15, "09:00:00.000");
  const TStoredSession second = AnnesSession(20, "09:30:00.000");
  SetBackgroundStoreWaitForTesting(400);
  auto holder = std::make_unique<testing::TBaseHeldByAnotherProgram>();
  EXPECT_EQ(StoreOrKeepSession(first, nullptr, nullptr, false), TStoreOutcome::Kept);
  ASSERT_TRUE(SettleBackgroundStoresForTesting());
  ASSERT_EQ(KeptUnsavedSessions().size(), 1) << "still kept after its wait";
  SetBackgroundStoreWaitForTesting(8000);
  EXPECT_EQ(StoreOrKeepSession(second, nullptr, nullptr, false), TStoreOutcome::Kept);
  QTimer::singleShot(500, [&holder] { holder->Release(); });
  ASSERT_TRUE(SettleBackgroundStoresForTesting());
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_EQ(testing::Row("SELECT group_concat(Score) FROM (SELECT Score FROM VocarData ORDER BY rowid)").value(0)
                .toString(),
            "15,20");
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Anne'")), 20);
  // A session ending while another waits behind goes in after it too.
  const TStoredSession third = AnnesSession(11, "10:00:00.000");
  const TStoredSession fourth = AnnesSession(12, "10:30:00.000");
  holder = std::make_unique<testing::TBaseHeldByAnotherProgram>();
  EXPECT_EQ(StoreOrKeepSession(third, nullptr, nullptr, false), TStoreOutcome::Kept);
  holder->Release();
  EXPECT_EQ(StoreOrKeepSession(fourth, nullptr, nullptr, false), TStoreOutcome::Kept)
      << "waits after the one before it";
  ASSERT_TRUE(SettleBackgroundStoresForTesting());
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser WHERE \"Prénom\" = 'Anne'")), 12);
}

// A row of the base under the session's key: the very row (stored meanwhile
// by another program) counts as stored; another row is refused in the
// suite's words. Every failure of a store and of the kept sessions is said
// without the database's own words, in both languages.
TEST_F(KeptStore, EveryRefusalIsSaidInTheSuitesWordsAndARowAlreadyInCountsAsStored) {
  const TStoredSession s = AnnesSession(14, "11:00:00.000");
  ASSERT_TRUE(StoreSessionRow(s.Row, s.Pupil, s.LastSession));
  TStoreFailure failure;
  EXPECT_TRUE(StoreSessionRow(s.Row, s.Pupil, s.LastSession, &failure)) << "the very row is in";
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    const LanguageGuard guard(language);
    QStringList texts;
    // Another session of hers under the same key.
    TStoredSession other = s;
    other.Row["Score"] = 3;
    other.Mark = 3;
    QString notSaved;
    TStoreFault fault = TStoreFault::None;
    EXPECT_FALSE(StoreSession(other, &notSaved, &fault));
    EXPECT_EQ(fault, TStoreFault::SameMoment);
    texts << notSaved;
    // The same, kept, at her login.
    ASSERT_TRUE(KeepUnsavedSession(other, notSaved, false).Kept);
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Anne");
    texts += testing::Dialogs().ShownTexts();
    EXPECT_EQ(texts.last().count(language ? "same moment" : "même moment"), 1) << texts.last().toStdString();
    // A base held past the try: in use, kept.
    {
      const TStoredSession later = AnnesSession(9, "12:00:00.000");
      testing::TBaseHeldByAnotherProgram holder;
      EXPECT_EQ(StoreOrKeepSession(later, &notSaved, &fault, false), TStoreOutcome::Kept);
      texts << notSaved;
      EndBackgroundStores();
    }
    // Read-only, damaged, and a failure the base gives no words for.
    TStoreFailure readOnly;
    readOnly.BaseReadOnly = true;
    TStoreFailure wordless;
    wordless.SqliteCode = 1;
    TStoreFailure damaged;
    damaged.SqliteCode = 11;
    for (const TStoreFailure& f : {readOnly, wordless, damaged})
      for (const bool kept : {false, true}) texts << StoreFailureText(f, nullptr, kept);
    EXPECT_TRUE(texts.join('\n').contains(language ? "without saying why" : "sans en dire la raison"));
    ExpectNoDatabaseWords(texts);
    // What stays kept goes in once nothing stands in its way; the next
    // round starts again from her first session alone.
    testing::Row("DELETE FROM VocarData");
    EXPECT_TRUE(StoreKeptSessions());
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    testing::Row("DELETE FROM VocarData");
    ASSERT_TRUE(StoreSessionRow(s.Row, s.Pupil, s.LastSession));
  }
}

// The end does not wait long for a write the thread is inside (a commit on a
// slow share): past a moment the program ends without it, what it wrote
// stays kept, and the stores that come after start afresh.
TEST_F(KeptStore, TheEndWaitsAMomentOnlyForAWriteTheThreadIsInside) {
  auto inside = std::make_shared<std::atomic<int>>(0);  // 1 inside, 2 out
  // The write goes on, deaf to the end, until the test lets it finish after
  // the end: an end that waited for the whole write would never come back
  // (the write's own limit only stops that hang).
  auto finish = std::make_shared<std::atomic<bool>>(false);
  bool told = false;
  TWriteBehind slow;
  slow.Work = [inside, finish](TDataModule1&, TStoreFailure&, const std::function<bool()>&) {
    *inside = 1;
    for (int i = 0; i < 6000 && !*finish; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *inside = 2;
    return true;
  };
  slow.Done = [&told](bool, const TStoreFailure&) { told = true; };
  WriteBehind(slow);
  QElapsedTimer took;
  took.start();
  while (*inside == 0 && took.elapsed() < 10000) QThread::msleep(5);
  ASSERT_EQ(*inside, 1);
  took.restart();
  EndBackgroundStores();
  EXPECT_GE(took.elapsed(), 500) << "the end did not wait a moment";
  EXPECT_TRUE(BackgroundStoreLeftRunning());
  EXPECT_EQ(*inside, 1) << "the end waited for the whole write";
  // The next write has a thread of its own.
  bool written = false;
  TWriteBehind quick;
  quick.Work = [](TDataModule1&, TStoreFailure&, const std::function<bool()>&) { return true; };
  quick.Done = [&written](bool ok, const TStoreFailure&) { written = ok; };
  WriteBehind(quick);
  EXPECT_TRUE(SettleBackgroundStoresForTesting(10000));
  EXPECT_TRUE(written);
  EXPECT_FALSE(told) << "an outcome after the end is not told";
  // The thread left behind ends by itself once its write is over.
  *finish = true;
  took.restart();
  while (*inside != 2 && took.elapsed() < 10000) QThread::msleep(20);
  EXPECT_EQ(*inside, 2);
  QThread::msleep(500);  // its last steps (its note of the outcome, its end) before the test ends
}

// A close's settings kept with its session before any wait are written at
// the next start when the program was killed meanwhile; two closes' values
// make one entry, the later over the earlier.
TEST_F(KeptStore, APupilsSettingsKeptBeforeTheWaitAreWrittenAtTheNextStart) {
  ASSERT_TRUE(KeepPupilFields("Anne", {{"RytAssist", true}, {"MinLevelPat", 2}}));
  ASSERT_TRUE(KeepPupilFields("Anne", {{"MinLevelPat", 4}}));
  EXPECT_EQ(KeptPupilFields("Anne"), (QVariantMap{{"RytAssist", true}, {"MinLevelPat", 4}}));
  EXPECT_TRUE(KeptPupilFields("Tom").isEmpty());
  // The program killed here; the next start.
  TellSessionsOfLastRun();
  EXPECT_TRUE(KeptPupilFields("Anne").isEmpty());
  EXPECT_EQ(Count(QString::fromUtf8("SELECT MinLevelPat FROM VocarUser WHERE \"Prénom\" = 'Anne'")), 4);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT RytAssist FROM VocarUser WHERE \"Prénom\" = 'Anne'")), 1);
}

// A pupil's field kept while the base was held goes in only over the value
// this run changed it from: one another program stored meanwhile stays, the
// curriculum's place included; one nobody touched takes this run's value,
// whether written behind once the base lets go or at the next start. Kept
// twice, a field keeps the value it was first changed from.
TEST_F(KeptStore, AKeptFieldGoesInOnlyOverTheValueItWasChangedFrom) {
  const QVariant none;
  const struct {
    const char* name;
    const char* pupil;
    const char* field;
    QVariant stored;  // what the base held when this run read it
    QVariant kept;    // this run's value, kept
    QVariant other;   // what another program stores meanwhile (none: nothing)
    QVariant after;   // what the base holds in the end
  } cases[] = {
      {"another program's newer level stays", "Anne", "MinLevelPat", 2, 5, 7, 7},
      {"a level nobody touched takes this run's", "Anne", "MaxLevelPat", 100, 150, none, 150},
      {"another program's curriculum place stays", "Anne", "CurrentCycle", "A 1 2 0", "A 2 2 0", "A 3 2 0", "A 3 2 0"},
      {"a place nobody moved takes this run's", "Tom", "CurrentCycle", "A 1 2 0", "A 2 2 0", none, "A 2 2 0"},
      {"a field the base held none of", "Anne", "MinLevelSerie", none, 12, none, 12},
      {"another program's value over none stays", "Tom", "MinLevelSerie", none, 12, 3, 3},
  };
  for (const bool atNextStart : {false, true}) {
    SCOPED_TRACE(atNextStart ? "at the next start" : "behind, once the base lets go");
    const auto set = [](const char* pupil, const char* field, const QVariant& value) {
      TDataModule1 module;
      QSqlQuery q(module.Base());
      ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE VocarUser SET \"%1\" = ? WHERE \"Prénom\" = ?").arg(field)));
      q.addBindValue(value);
      q.addBindValue(QString::fromLatin1(pupil));
      ASSERT_TRUE(q.exec());
    };
    // Read by this run, then changed by another program, then held.
    for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(set(c.pupil, c.field, c.stored));
    for (const auto& c : cases)
      if (!c.other.isNull()) ASSERT_NO_FATAL_FAILURE(set(c.pupil, c.field, c.other));
    {
      testing::TBaseHeldByAnotherProgram holder;
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed twice in this run: the first change's starting value holds.
        ASSERT_TRUE(KeepPupilFields(c.pupil, {{c.field, "between"}}, {{c.field, c.stored}}));
        ASSERT_TRUE(KeepPupilFields(c.pupil, {{c.field, c.kept}}, {{c.field, "between"}}));
      }
      if (!atNextStart) WriteKeptPupilFieldsBehind();
    }
    if (atNextStart)
      TellSessionsOfLastRun();
    else
      EXPECT_TRUE(SettleBackgroundStoresForTesting());
    EXPECT_TRUE(KeptPupilFields("Anne").isEmpty());
    EXPECT_TRUE(KeptPupilFields("Tom").isEmpty());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const QVariantList row = testing::Row(
          QStringLiteral("SELECT \"%1\" FROM VocarUser WHERE \"Prénom\" = '%2'").arg(c.field, c.pupil));
      ASSERT_EQ(row.size(), 1);
      EXPECT_TRUE(SameSetting(row[0], c.after)) << row[0].toString().toStdString();
    }
  }
}

// A hundred sessions kept: the login stores them all at once, writing the
// settings in one go rather than three times each.
TEST_F(KeptStore, AHundredKeptSessionsAreStoredAtALoginWithoutDelay) {
  // One kept session first: what its login writes, a hundred's writes too.
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(20, QStringLiteral("13:00:00.000")), "kept", false).Kept);
  int writes = KeptListWritesForTesting();
  StoreKeptSessionsAtLogin("Anne");
  const int forOne = KeptListWritesForTesting() - writes;
  ASSERT_TRUE(KeptUnsavedSessions().isEmpty());
  testing::Row("DELETE FROM VocarData");
  testing::Dialogs().Clear();
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(KeepUnsavedSession(AnnesSession(i % 21, QStringLiteral("14:%1:%2.000")
                                                            .arg(i / 60, 2, 10, QLatin1Char('0'))
                                                            .arg(i % 60, 2, 10, QLatin1Char('0'))),
                                   "kept", false)
                    .Kept);
  writes = KeptListWritesForTesting();
  StoreKeptSessionsAtLogin("Anne");
  EXPECT_EQ(KeptListWritesForTesting() - writes, forOne) << "the settings written for each session";
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 100);
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_EQ(testing::Dialogs().ShownTexts()[0].count(QString::fromUtf8("l'est maintenant")), 100);
}


// The kept folder's files, by name.
QStringList KeptFiles() {
  return QDir(RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept").entryList(QDir::Files | QDir::System, QDir::Name);
}

// A kept session held in more than one place (its file and an earlier
// version's list, kept again once it seemed lost, its file marked stored
// while that list still holds it) is one session: stored once, and its
// pupil told once that it is saved now, beside another kept plainly.
TEST_F(KeptStore, ASessionHeldInSeveralPlacesIsStoredAndToldOnce) {
  const QString folder = RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  // The earlier version's list holding the same bytes as the session's file.
  const auto inEarlierList = [&reg, &folder](const QString& file) {
    reg.WriteString("UnsavedSessions", QString::fromLatin1(testing::FileBytes(folder + "/" + file)));
  };
  const struct {
    const char* name;
    std::function<void(const TStoredSession&, const QString& file)> also;
  } cases[] = {
      {"its file and an earlier version's list", [&](const TStoredSession&, const QString& file) { inEarlierList(file); }},
      {"kept again once it seemed lost",
       [](const TStoredSession& s, const QString&) {
         ASSERT_TRUE(KeepUnsavedSession(s, "kept again", false).Kept);
       }},
      {"its file marked stored and an earlier version's list",
       [&](const TStoredSession& s, const QString& file) {
         inEarlierList(file);
         ASSERT_TRUE(StoreSessionRow(s.Row, s.Pupil, s.LastSession));
         ASSERT_TRUE(QFile::rename(folder + "/" + file, folder + "/" + QString(file).replace(".vks", ".stored")));
       }},
      {"all three",
       [&](const TStoredSession& s, const QString& file) {
         inEarlierList(file);
         ASSERT_TRUE(KeepUnsavedSession(s, "kept again", false).Kept);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TStoredSession s = AnnesSession(17, "15:00:00.000");
    ASSERT_TRUE(KeepUnsavedSession(s, "kept", false).Kept);
    ASSERT_EQ(KeptFiles().size(), 1);
    ASSERT_NO_FATAL_FAILURE(c.also(s, KeptFiles()[0]));
    ASSERT_TRUE(KeepUnsavedSession(AnnesSession(8, "15:30:00.000"), "kept", false).Kept);
    EXPECT_EQ(KeptMarks(), (QList<int>{17, 8})) << "one session a place";
    TellSessionsOfLastRun();  // stored at the start, without a word
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Anne");
    const QString told = testing::Dialogs().ShownTexts().join(" | ");
    EXPECT_EQ(told.count(QString::fromUtf8("l'est maintenant")), 2) << told.toStdString();
    EXPECT_EQ(told.count("17 sur 20"), 1) << told.toStdString();
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData WHERE TimeS = '15:00:00.000'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM VocarData WHERE TimeS = '15:30:00.000'"), 1);
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(KeptFiles(), QStringList());
    EXPECT_FALSE(reg.ValueExists("UnsavedSessions"));
    testing::Dialogs().Clear();
    StoreKeptSessionsAtLogin("Anne");
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << "told again";
    testing::Row("DELETE FROM VocarData");
  }
}

// A kept file that cannot be read back (its digest broken, cut short,
// larger than any session could be, a link, not this account's to read)
// is set aside beside the others under its name and ".damaged", never
// deleted; the administrator's journal names it, and the next pupil to log
// in is told once, with the moment it was kept. A good session kept beside
// it is stored as ever, and the next start leaves what was set aside alone.
TEST_F(KeptStore, AKeptFileThatCannotBeReadIsSetAsideJournalledAndToldOnce) {
  const QString folder = RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept";
  const qint64 keptAt = QDateTime(QDate(2024, 5, 13), QTime(10, 3)).toMSecsSinceEpoch() * 1000;
  // A kept session's bytes, as a file holds them.
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(3, "07:00:00.000"), "kept", false).Kept);
  const QByteArray good = testing::FileBytes(folder + "/" + KeptFiles().value(0));
  ASSERT_FALSE(good.isEmpty());
  ASSERT_TRUE(QFile::remove(folder + "/" + KeptFiles().value(0)));
  const struct {
    const char* name;
    std::function<void(const QString& path)> make;
  } cases[] = {
      {"its digest broken",
       [&good](const QString& path) {
         QByteArray bytes = good;
         bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'A' ? 'B' : 'A';
         ASSERT_TRUE(testing::WriteBytes(path, bytes));
       }},
      {"cut short", [&good](const QString& path) { ASSERT_TRUE(testing::WriteBytes(path, good.left(good.size() / 2))); }},
      {"larger than any session could be",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize((16 << 20) + 1));
       }},
      {"a link",
       [&good](const QString& path) {
         ASSERT_TRUE(testing::WriteBytes(testing::TestRoot() + "/elsewhere.vks", good));
         ASSERT_TRUE(QFile::link(testing::TestRoot() + "/elsewhere.vks", path));
       }},
      {"not this account's to read",
       [&good](const QString& path) {
         ASSERT_TRUE(testing::WriteBytes(path, good));
         ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
       }},
  };
  const QString journal = DataFolder() + "/VocarAdminLog.txt";
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (QByteArray(c.name).startsWith("not this") && ::geteuid() == 0) continue;  // root reads it
    const QString name = QString::number(keptAt + round).rightJustified(20, '0') + "-0badf11" +
                         QString::number(round) + ".vks";
    ++round;
    ASSERT_NO_FATAL_FAILURE(c.make(folder + "/" + name));
    const bool link = QFileInfo(folder + "/" + name).isSymLink();
    const QByteArray bytes = link ? QByteArray() : testing::FileBytes(folder + "/" + name);
    ASSERT_TRUE(KeepUnsavedSession(AnnesSession(9, QStringLiteral("16:0%1:00.000").arg(round)), "kept", false).Kept);
    EXPECT_EQ(KeptMarks(), QList<int>{9});
    TellSessionsOfLastRun();  // the start
    const QFileInfo aside(folder + "/" + name + ".damaged");
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + name) || QFileInfo(folder + "/" + name).isSymLink());
    EXPECT_TRUE(aside.exists() || aside.isSymLink()) << KeptFiles().join(' ').toStdString();
    EXPECT_EQ(aside.isSymLink(), link);
    if (!link) EXPECT_EQ(testing::FileBytes(aside.filePath()), bytes) << "set aside as it was";
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM VocarData WHERE TimeS = '16:0%1:00.000'").arg(round)), 1);
    EXPECT_TRUE(QString::fromUtf8(testing::FileBytes(journal)).contains(name + ".damaged"));
    // Whoever logs in next is told, once: nothing says whose it was.
    for (const int language : {0, 1}) {
      const LanguageGuard guard(language);
      testing::Dialogs().Clear();
      StoreKeptSessionsAtLogin(language ? "Tom" : "Anne");
      const QString told = testing::Dialogs().ShownTexts().join(" | ");
      if (language == 0) {
        EXPECT_EQ(told.count(QString::fromUtf8("n'a pas pu être relue")), 1) << told.toStdString();
        EXPECT_TRUE(told.contains("13/05/2024")) << told.toStdString();
        EXPECT_TRUE(told.contains(name + ".damaged")) << told.toStdString();
      } else {
        EXPECT_FALSE(told.contains("could not be read back")) << "told again: " << told.toStdString();
      }
    }
    // The next start sets nothing aside again.
    TellSessionsOfLastRun();
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + name + ".damaged.damaged"));
    EXPECT_EQ(KeptFiles().filter(".damaged").size(), round);
  }
  // The English words, for a pupil who reads English.
  const LanguageGuard english(1);
  ASSERT_NO_FATAL_FAILURE(cases[0].make(folder + "/" + QString::number(keptAt).rightJustified(20, '0') + "-0badf1ff.vks"));
  TellSessionsOfLastRun();
  testing::Dialogs().Clear();
  StoreKeptSessionsAtLogin("Tom");
  const QString told = testing::Dialogs().ShownTexts().join(" | ");
  EXPECT_EQ(told.count("could not be read back"), 1) << told.toStdString();
  EXPECT_TRUE(told.contains("5/13/2024")) << told.toStdString();
}

// A writer of the settings slowed between making its lock file and locking
// it (descheduled, a home folder on a slow file server) keeps its lock: a
// second writer meanwhile neither takes it for one left nor writes at the
// same time. Both writes are in the file, and every session either kept
// stays kept.
TEST_F(KeptStore, AWriterSlowedBeforeItLocksKeepsItsLockAndNothingIsLost) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris\\Race", true));
  // Settings of some size: each write reads and writes them back whole.
  ASSERT_TRUE(reg.WriteString("Bulk", QString(1 << 20, QLatin1Char('x'))));
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(5, "08:00:00.000"), "kept", false).Kept);
  testing::TSpawnedProcess writer;
  ASSERT_NO_FATAL_FAILURE(StartChild(writer, "slowwriter", SlowedFirstSettingsLock()));
  ASSERT_EQ(LineFrom(writer, "slowing", 60000), "");
  int written = 0;
  QByteArray said;
  // This writer writes throughout the other's slowed step (2.5 s), then
  // lets it have its turn: the lock promises no writer a turn among writes
  // that never stop, however slow the machine makes each of them.
  QElapsedTimer sinceSlowed;
  sinceSlowed.start();
  while (!said.contains("done ") && writer.Running() && (written == 0 || sinceSlowed.elapsed() < 3000)) {
    ASSERT_TRUE(reg.WriteString("Parent", QString::number(++written)));
    if (written == 1) ASSERT_TRUE(KeepUnsavedSession(AnnesSession(6, "08:10:00.000"), "kept", false).Kept);
    said += writer.ReadAvailable();
    QThread::msleep(20);  // room for the other writer's turn
  }
  ASSERT_TRUE(writer.WaitForExit(30000));
  said += writer.ReadAvailable();
  EXPECT_TRUE(said.contains("done 1 1")) << said.toStdString();
  EXPECT_EQ(reg.ReadString("Child"), "A");
  EXPECT_EQ(reg.ReadString("Parent"), QString::number(written));
  QList<int> marks = KeptMarks();
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, (QList<int>{5, 6, 7}));
}

// A kept session whose row went in just before the run was killed (before
// it could be taken out of the list), then deleted by the teacher: the next
// start does not store it again, and its pupil is told once it was saved.
TEST_F(KeptStore, ASessionStoredJustBeforeAKillIsNotStoredAgainOnceDeleted) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(9, "08:30:00.000"), "kept", false).Kept);
  testing::TSpawnedProcess start;
  // The settings' first write checks they take the notes; the second notes the session stored.
  ASSERT_NO_FATAL_FAILURE(StartChild(start, "committer", SlowedFirstSettingsLock(1)));
  ASSERT_EQ(LineFrom(start, "slowing", 60000), "");
  ASSERT_EQ(Count("SELECT count(*) FROM VocarData"), 1) << "stopped before its commit";
  start.Kill();
  testing::Row("DELETE FROM VocarData");  // the teacher
  TellSessionsOfLastRun();
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  StoreKeptSessionsAtLogin("Anne");
  const QStringList told = testing::Dialogs().ShownTexts();
  EXPECT_EQ(told.join('\n').count(QString::fromUtf8("l'est maintenant")), 1) << told.join(" | ").toStdString();
}

// Keeping one more session writes that session alone: the sessions kept
// before and the settings file are left as they are. A list an earlier
// version kept in the settings is still read, before the others, and goes
// in with them.
TEST_F(KeptStore, KeepingOneMoreSessionWritesItAloneAndAnEarlierVersionsListIsStillRead) {
  const QString settings = RegistryHiveFile(RegistryRoot::CurrentUser);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(KeepUnsavedSession(AnnesSession(10 + i, QStringLiteral("09:0%1:00.000").arg(i)), "kept", false).Kept);
  const QDir folder(settings + ".kept");
  // Each file by its name: its inode and its last change.
  const auto look = [&] {
    QMap<QString, std::pair<ino_t, qint64>> files;
    QStringList paths{settings};
    for (const QString& name : folder.entryList(QDir::Files)) paths << folder.filePath(name);
    for (const QString& path : paths) {
      struct stat st {};
      if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        files.insert(path, {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return files;
  };
  const auto before = look();
  ASSERT_EQ(before.size(), 4);
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(13, "09:03:00.000"), "kept", false).Kept);
  const auto after = look();
  EXPECT_EQ(after.size(), 5);
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
  EXPECT_EQ(KeptMarks(), (QList<int>{10, 11, 12, 13}));
  // An earlier version's list of one: the same bytes as a session's file.
  ASSERT_TRUE(KeepUnsavedSession(AnnesSession(8, "08:50:00.000"), "kept", false).Kept);
  const QString newest = folder.filePath(folder.entryList(QDir::Files, QDir::Name).last());
  QFile file(newest);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  ASSERT_TRUE(reg.WriteString("UnsavedSessions", QString::fromLatin1(file.readAll())));
  file.close();
  ASSERT_TRUE(QFile::remove(newest));
  EXPECT_EQ(KeptMarks(), (QList<int>{8, 10, 11, 12, 13}));
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
  EXPECT_FALSE(reg.ValueExists("UnsavedSessions"));
  EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());
  EXPECT_EQ(testing::Row("SELECT group_concat(Score) FROM (SELECT Score FROM VocarData ORDER BY rowid)").value(0)
                .toString(),
            "8,10,11,12,13");
}

// A session kept behind that leaves the kept list without its row in the
// base (an earlier version rewrote the list without it) while its thread
// waits for another program's store is not taken for stored: it is kept
// again, and goes in at the next try.
TEST_F(KeptStore, ASessionLostFromTheKeptListIsKeptAgainNotTakenForStored) {
  const TStoredSession s = AnnesSession(16, "13:00:00.000");
  // Another program of the account holds the claim of storing the kept
  // sessions (a kernel lock on the first byte of the file beside the settings).
  const int claim = ::open(QFile::encodeName(RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept-lock").constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(claim, 0);
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = 0;
  byte.l_len = 1;
  ASSERT_EQ(::fcntl(claim, F_OFD_SETLK, &byte), 0);
  SetBackgroundStoreWaitForTesting(15000);
  {
    testing::TBaseHeldByAnotherProgram holder;
    EXPECT_EQ(StoreOrKeepSession(s, nullptr, nullptr, false), TStoreOutcome::Kept);
    ASSERT_EQ(KeptMarks(), QList<int>{16});
    ASSERT_TRUE(QDir(RegistryHiveFile(RegistryRoot::CurrentUser) + ".kept").removeRecursively());
    holder.Release();
    ASSERT_TRUE(SettleBackgroundStoresForTesting());
    EXPECT_EQ(KeptMarks(), QList<int>{16}) << "not kept again";
  }
  ::close(claim);
  EXPECT_TRUE(StoreKeptSessions());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData WHERE Score = 16"), 1);
  EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
}

// The steps of the store thread an end may come in: each is slowed once, on
// the thread, as a slow share would slow it ("commit": SQLite's first sync
// of the store's commit; the others a lock file's step, "tmp" the lock's
// temporary file written whole, before it takes the lock's name). Two are
// held longer than the end waits for a claim it meets.
struct TSlowedStep {
  const char* name;
  const char* step;  // "ticket", "claimed", "held", "freed", "tmp", "commit"
  const char* file;  // the lock file's name it is slowed for
  int ms;
};
constexpr TSlowedStep kSlowedSteps[] = {
    {"the users lock's ticket written", "ticket", "CTVcusersdb.jlk", 1500},
    {"the users lock claimed", "claimed", "Vcusersdb.jlk.claim", 1500},
    {"the results lock claimed", "claimed", "Vcdata1db.jlk.claim", 6500},
    {"the results lock written", "tmp", "Vcdata1db.jlk", 1500},
    {"the results lock held, its claim made", "held", "Vcdata1db.jlk", 1500},
    {"the results lock freed, its claim made", "freed", "Vcdata1db.jlk", 1500},
    {"inside the commit", "commit", "", 3000},
    {"the users lock freed, its claim made", "freed", "Vcusersdb.jlk", 6500},
};

// What the lock folder holds that an end may have left: locks held, claims
// (with their break tokens and unfinished claims) and temporary files.
QStringList LeftInTheLockFolder() {
  QStringList left;
  const QDir netDir(testing::TestBaseFolder() + "/NetDir");
  for (const QString& name : netDir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (name.contains(".claim") || name.endsWith(".tmp")) left << name;
    QFile f(netDir.filePath(name));
    if (name.endsWith(".jlk") && f.open(QIODevice::ReadOnly) && f.readAll().startsWith(kLockHeld)) left << name + " held";
  }
  return left;
}

// The program ends (by its Quit, or a logout's SIGTERM: `end`) while its own
// thread stores a kept session, slowed in one of its lock or commit steps:
// the end leaves no lock of this computer, no claim and no temporary file,
// never a lock under an empty name; another computer storing right after
// stores at once, and the kept session is in once after this computer's
// next start.
void ExpectTheEndInsideAnyStepToLeaveNothing(const char* end) {
  const int anne = Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  const int tom = Count(QString::fromUtf8("SELECT Code FROM VocarUser WHERE \"Prénom\" = 'Tom'"));
  int round = 0;
  for (const TSlowedStep& slowed : kSlowedSteps) {
    SCOPED_TRACE(slowed.name);
    const QString time = TimeOfRound(round++);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOCARIS_TEST_ROOT", testing::TestRoot());
    env.insert("VOCARIS_KEPT_ROLE", "ender");
    env.insert("VOCARIS_KEPT_ANNE", QString::number(anne));
    env.insert("VOCARIS_COMPUTER_NAME", "PC1");
    env.insert("VOCARIS_END_TIME", time);
    env.insert("VOCARIS_END_STEP", slowed.step);
    env.insert("VOCARIS_END_FILE", slowed.file);
    env.insert("VOCARIS_END_SLOW_MS", QString::number(slowed.ms));
    env.insert("VOCARIS_END_BY", end);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=KeptStore.DISABLED_EndInsideAStep", "--gtest_also_run_disabled_tests"});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    QElapsedTimer limit;
    limit.start();
    while (!said.contains("slowed") && child.state() == QProcess::Running && limit.elapsed() < 60000) {
      child.waitForReadyRead(100);
      said += child.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("slowed")) << said.toStdString() << child.readAllStandardError().right(3000).toStdString();
    if (QByteArray(end) == "SIGTERM") ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill(), child.waitForFinished(5000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << errors.right(3000).toStdString();
    // Under the thread checker, nothing the thread reads was torn down under it.
    EXPECT_FALSE(errors.contains("ThreadSanitizer")) << errors.toStdString();
    EXPECT_EQ(LeftInTheLockFolder(), QStringList());
    // Another computer, right after: stored at once, not kept.
    qputenv("VOCARIS_COMPUTER_NAME", "PC2");
    ReadComputerName();
    const int marks = Count("SELECT count(*) FROM VocarData");
    EXPECT_EQ(StoreOrKeepSession(testing::PupilSession("Tom", tom, 5, time), nullptr, nullptr, false),
              TStoreOutcome::Stored);
    EXPECT_GE(Count("SELECT count(*) FROM VocarData"), marks + 1);
    // This computer's next start: Anne's session is in, once.
    qputenv("VOCARIS_COMPUTER_NAME", "PC1");
    ReadComputerName();
    ReleaseAllLockFiles();
    TellSessionsOfLastRun();
    StoreKeptSessions();
    EXPECT_TRUE(KeptUnsavedSessions().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM VocarData WHERE TimeS = '%1' AND Score = 12").arg(time)), 1);
    EXPECT_EQ(LeftInTheLockFolder(), QStringList());
  }
}

TEST_F(KeptStore, TheQuitInsideAnyStepOfTheStoreLeavesNoLockClaimOrTemporaryFile) {
  ExpectTheEndInsideAnyStepToLeaveNothing("quit");
}

TEST_F(KeptStore, ASigtermInsideAnyStepOfTheStoreLeavesNoLockClaimOrTemporaryFile) {
  ExpectTheEndInsideAnyStepToLeaveNothing("SIGTERM");
}

// The program of the test above: Anne's session is kept over a held base
// and stored by the program's own thread once the base is let go; the step
// named is slowed once there, and the program ends meanwhile as it would:
// by its Quit, or by the SIGTERM its parent sends, then the run's last step.
TEST_F(KeptStore, DISABLED_EndInsideAStep) {
  const QByteArray step = qgetenv("VOCARIS_END_STEP");
  const QString file = qEnvironmentVariable("VOCARIS_END_FILE");
  const bool byQuit = qgetenv("VOCARIS_END_BY") == "quit";
  const int slowMs = qEnvironmentVariableIntValue("VOCARIS_END_SLOW_MS");
  QuitOnTerminationSignals();
  std::atomic<bool> slowed{false};
  const auto slow = [&slowed](int ms) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread() || slowed.exchange(true)) return;
    std::printf("slowed\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // deaf to the end, as a slow share is
  };
  // The pupil quits from the program's own loop once the step is slowed.
  QTimer quit;
  QObject::connect(&quit, &QTimer::timeout, [&slowed, &quit] {
    if (!slowed) return;
    quit.stop();
    LeaveVocaris();
  });
  if (byQuit) quit.start(10);
  if (step == "commit") {
    SetBaseFileHookForTesting([&slow, slowMs](TBaseFileStep s, const char*) {
      if (s == TBaseFileStep::Sync) slow(slowMs);
    });
  } else if (step == "tmp") {
    SetSaveFileHookForTesting([&slow, &file, slowMs](const QString& path) {
      if (path.endsWith("/" + file)) slow(slowMs);
    });
  } else {
    SetLockStepHookForTesting([&slow, &file, &step, slowMs](const char* s, const QString& path) {
      if (step == s && path.endsWith("/" + file)) slow(slowMs);
    });
  }
  SetBackgroundStoreWaitForTesting(15000);
  {
    testing::TBaseHeldByAnotherProgram holder;
    ASSERT_EQ(StoreOrKeepSession(AnnesSession(12, qEnvironmentVariable("VOCARIS_END_TIME")), nullptr, nullptr, false),
              TStoreOutcome::Kept);
  }
  const int code = QCoreApplication::exec();
  EndVocarisRun(code);
  SetBaseFileHookForTesting(nullptr);
  SetSaveFileHookForTesting(nullptr);
  SetLockStepHookForTesting(nullptr);
}

}  // namespace
}  // namespace vocaris
