// Crash points: each operation of the administration that changes files is
// killed (SIGKILL) just before each of its file operations in turn, in a
// process of its own; then a program of the suite starts as the next one
// would, and the bases must be whole: the old pair or the new pair of
// databases, never one of each. A sample of the points runs with the suite;
// VOCARIS_CRASH_POINTS=all runs every point.

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "admin/admin_lock.h"
#include "admin/tests/admin_fixture.h"
#include "admin/tests/base_digest.h"
#include "admin/tests/database_damage.h"
#include "dbstructure/base_database.h"
#include "dbstructure/base_swap.h"
#include "dbstructure/testing/earlier_commit.h"
#include "shell/base_session.h"

namespace vocaris::testing {
namespace {

void CopyTree(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + path.mid(from.size());
    if (it.fileInfo().isDir())
      QDir().mkpath(target);
    else
      ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
  }
}

struct TProbeRun {
  bool killed = false;
  int points = 0;
};

TProbeRun RunProbe(const QString& op, int killAt, const QStringList& folders) {
  QProcess probe;
  probe.start(BuildBinFolder() + "/admin_crash_probe", QStringList{op, QString::number(killAt)} + folders);
  EXPECT_TRUE(probe.waitForFinished(60000));
  TProbeRun run;
  run.killed = probe.exitStatus() == QProcess::CrashExit;
  run.points = probe.readAllStandardOutput().trimmed().toInt();
  if (killAt == 0 && probe.exitCode() != 0) ADD_FAILURE() << op.toStdString() << ": " << probe.readAllStandardError().toStdString();
  return run;
}

// The points to try out of `count`: all of them on request, else a spread
// of `spread`, the first and the last included.
QList<int> ChosenPoints(int count, int spread = 5) {
  QList<int> points;
  if (qEnvironmentVariable("VOCARIS_CRASH_POINTS") == QLatin1String("all")) {
    for (int i = 1; i <= count; ++i) points << i;
    return points;
  }
  for (int i = 0; i < spread; ++i) {
    const int point = 1 + (count - 1) * i / (spread - 1);
    if (count > 0 && !points.contains(point)) points << point;
  }
  return points;
}

bool Sound(const QString& main, const QString& schema) {
  return CheckDatabaseFile(main, VocarDatabase::Main) == TDatabaseCheck::Sound &&
         CheckDatabaseFile(schema, VocarDatabase::Schema) == TDatabaseCheck::Sound;
}

QString KeptTags(const QString& base) {
  if (!QFile::exists(base + "/Base/backup/Base.abs") && !QFile::exists(base + "/ShemaBase/backup/SchemaBase.abs"))
    return "none";
  return PairTags(base + "/Base/backup/Base.abs", base + "/ShemaBase/backup/SchemaBase.abs");
}

class CrashPoints : public TwoBases {
protected:
  void SetUp() override {
    TwoBases::SetUp();
    template_ = TestRoot() + "/template";
  }
  // Keeps the prepared bases, to start every point from them.
  void Keep() {
    CopyTree(a_, template_ + "/A");
    CopyTree(b_, template_ + "/B");
  }
  void Reset() {
    CopyTree(template_ + "/A", a_);
    CopyTree(template_ + "/B", b_);
    QDir(TestRoot() + "/new").removeRecursively();
    QDir().mkpath(TestRoot() + "/new");
    SetLocalBase(b_);
  }
  // What the next start of a program of the suite does with the base.
  void NextStart() {
    FinishInterruptedBaseChanges();
    EXPECT_TRUE(IsBaseAvailable());  // a reservation left by the killed run is cleared
    EXPECT_TRUE(Dialogs().Shown().isEmpty());
  }
  // Runs the operation once whole, then killed at each chosen point; `check`
  // looks at the bases after the next start. Returns the number of points.
  int ForEachPoint(const QString& op, const QStringList& folders, const std::function<void(int)>& check) {
    Reset();
    const TProbeRun whole = RunProbe(op, 0, folders);
    EXPECT_FALSE(whole.killed);
    EXPECT_GT(whole.points, 3) << op.toStdString();
    check(0);
    const QList<int> points = ChosenPoints(whole.points);
    printf("%s: %d file operations, %d tried\n", qPrintable(op), whole.points, int(points.size()));
    for (int point : points) {
      SCOPED_TRACE(op.toStdString() + " killed before file operation " + std::to_string(point));
      Reset();
      const TProbeRun killed = RunProbe(op, point, folders);
      EXPECT_TRUE(killed.killed);
      Dialogs().Clear();
      NextStart();
      check(point);
    }
    return whole.points;
  }
  // Runs the synchronisation whole, counting its file steps; the states of
  // both bases it passes through between two commits, and at its end.
  QList<QByteArray> SynchronisationStates(const QStringList& bases, TProbeRun* whole) {
    const QString statesFile = TestRoot() + "/states";
    QFile::remove(statesFile);
    qputenv("VOCARIS_PROBE_STATES", statesFile.toUtf8());
    *whole = RunProbe("sync-files", 0, bases);
    qunsetenv("VOCARIS_PROBE_STATES");
    EXPECT_FALSE(whole->killed);
    QFile file(statesFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().split('\n');
  }
  QString template_;
};

TEST_F(CrashPoints, Backup) {
  MarkBase(b_, "old");
  const QString location = b_ + "/Safe";
  ASSERT_EQ(BackupBase(b_, location, 1, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0))), TBackupResult::Done);
  MarkPair(location + "/Save_01-12-2026_09.00.00/Base.abs", location + "/Save_01-12-2026_09.00.00/SchemaBase.abs", "prev");
  Keep();
  ForEachPoint("backup", {b_, location}, [&](int point) {
    EXPECT_EQ(BaseTags(b_), "old/old");
    const TSaveList list = ReadSaveList(location);
    EXPECT_FALSE(list.names.isEmpty());
    // Every listed backup is whole.
    for (const QString& name : list.names) {
      const QString folder = location + "/" + name;
      ASSERT_TRUE(Sound(folder + "/Base.abs", folder + "/SchemaBase.abs"))
          << name.toStdString() << " in " << list.names.join(",").toStdString() << ": "
          << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
      const QString tags = PairTags(folder + "/Base.abs", folder + "/SchemaBase.abs");
      EXPECT_TRUE(tags == "prev/prev" || tags == "old/old") << tags.toStdString();
    }
    if (point == 0) EXPECT_EQ(list.names, QStringList{"Save_14-12-2026_10.00.00"});
  });
}

TEST_F(CrashPoints, RestoreOverTheCopiesOfAnEarlierRestore) {
  MarkBase(b_, "backed up");
  const QString location = b_ + "/Safe";
  ASSERT_EQ(BackupBase(b_, location, 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0))), TBackupResult::Done);
  const QString backup = location + "/Save_01-12-2026_09.00.00";
  MarkBase(b_, "earlier");
  ASSERT_TRUE(RestoreBaseFromBackup(b_, backup));  // keeps "earlier" as the copies
  MarkBase(b_, "today");
  Keep();
  ForEachPoint("restore", {b_, backup}, [&](int point) {
    ASSERT_TRUE(Sound(MainOf(b_), SchemaOf(b_)));
    const QString live = BaseTags(b_), kept = KeptTags(b_);
    EXPECT_TRUE((live == "today/today" && kept == "earlier/earlier") ||
                (live == "backed up/backed up" && kept == "today/today"))
        << live.toStdString() << " kept " << kept.toStdString();
    if (point == 0) EXPECT_EQ(live, "backed up/backed up");
    EXPECT_FALSE(QFile::exists(BaseSwapPlanPath(b_ + "/Base")));
    // Cancelling it afterwards puts back a whole pair.
    Dialogs().Clear();
    ASSERT_TRUE(UndoLastRestore(b_));
    EXPECT_EQ(BaseTags(b_), kept);
  });
}

TEST_F(CrashPoints, CancelTheLastRestore) {
  MarkBase(b_, "kept");
  const QString location = b_ + "/Safe";
  ASSERT_EQ(BackupBase(b_, location, 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0))), TBackupResult::Done);
  ASSERT_TRUE(RestoreBaseFromBackup(b_, location + "/Save_01-12-2026_09.00.00"));
  MarkBase(b_, "restored");
  Keep();
  ForEachPoint("undo", {b_}, [&](int point) {
    ASSERT_TRUE(Sound(MainOf(b_), SchemaOf(b_)));
    const QString live = BaseTags(b_), kept = KeptTags(b_);
    EXPECT_TRUE((live == "restored/restored" && kept == "kept/kept") || (live == "kept/kept" && kept == "none"))
        << live.toStdString() << " kept " << kept.toStdString();
    if (point == 0) EXPECT_EQ(live, "kept/kept");
  });
}

TEST_F(CrashPoints, MoveOfTheLocalBase) {
  MarkBase(b_, "old");
  const QString location = b_ + "/Safe";
  ASSERT_EQ(BackupBase(b_, location, 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0))), TBackupResult::Done);
  ASSERT_TRUE(RestoreBaseFromBackup(b_, location + "/Save_01-12-2026_09.00.00"));  // copies to carry along
  Keep();
  ForEachPoint("move", {TestRoot() + "/new"}, [&](int point) {
    const QString local = AdminCleanFolder(GetLocalBaseDir());
    ASSERT_TRUE(IsValidBaseDir(local)) << local.toStdString();
    ASSERT_TRUE(Sound(MainOf(local), SchemaOf(local)));
    EXPECT_EQ(BaseTags(local), "old/old");
    EXPECT_EQ(KeptTags(local), "old/old");
    if (point == 0) EXPECT_EQ(local, TestRoot() + "/new/VocarBase");
  });
}

TEST_F(CrashPoints, Synchronisation) {
  MarkBase(a_, "a");
  MarkBase(b_, "b");
  Keep();
  // One whole run gives the reference; a run cut short and run again gives it too.
  QString wholeA, wholeB;
  ForEachPoint("sync", {a_, b_}, [&](int point) {
    for (const QString& base : {a_, b_}) ASSERT_TRUE(Sound(MainOf(base), SchemaOf(base)));
    if (point == 0) {
      wholeA = BaseTags(a_);
      wholeB = BaseTags(b_);
      EXPECT_EQ(wholeB, "a,b/a,b");
      return;
    }
    ASSERT_FALSE(RunProbe("sync", 0, {a_, b_}).killed);
    EXPECT_EQ(BaseTags(a_), wholeA);
    EXPECT_EQ(BaseTags(b_), wholeB);
  });
}

// Killed at every write, sync, truncation and deletion of the four files and
// their journals, a synchronisation comes back whole whatever runs next: the
// same synchronisation at once, a pupil's program on the school's base
// first, the administration on the source first, or each base opened alone.
// Each base is in a state the run passed through between two commits, and
// the next synchronisation ends as a whole run does. The bases hold what
// makes some commits write both databases of one base (a locked curriculum
// renamed with its pupil in the source, a new pupil with a curriculum added
// to the destination).
TEST_F(CrashPoints, ASynchronisationKilledAtAFileStepIsWholeWhateverRunsNext) {
  MarkBase(a_, "a");
  MarkBase(b_, "b");
  for (int i = 0; i < 40; ++i) {
    const QVariantList row = {QString("2026-11-%1").arg(1 + i % 28, 2, 10, QChar('0')), QString("10:%1:00.000").arg(i % 60, 2, 10, QChar('0'))};
    ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES (?, ?, 'Léa', 10, 'Spanivo')", row));
    ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES (?, ?, 'Max', 12, 'Inter_Sens')", row));
  }
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 1), ('onlyA', 2)"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO Pattern (Name, Niveau) VALUES ('shared', 9), ('onlyB', 3)"));
  ASSERT_TRUE(Exec(SchemaOf(a_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Cadres, Users, Locked) VALUES ('Commun', 1, '1 1 %Cycle A', 'Léa', 1)"));
  ASSERT_TRUE(Exec(SchemaOf(b_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Cadres, Users, Locked) VALUES ('Commun', 1, '1 1 %Cycle B', 'Max', 1)"));
  ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarUser (\"Prénom\", Schema, DateEnter) VALUES ('Léa', 'Commun', '2026-09-01T10:00:00')"));
  ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarUser (\"Prénom\", Schema, DateEnter) VALUES ('Max', 'Commun', '2026-09-02T10:00:00')"));
  Keep();
  Reset();
  const QStringList bases = {a_, b_};
  TProbeRun whole;
  QList<QByteArray> states;
  ASSERT_NO_FATAL_FAILURE(states = SynchronisationStates(bases, &whole));
  const QByteArray done = BasesDigest(bases);
  ASSERT_FALSE(done.isEmpty());
  ASSERT_TRUE(states.contains(done));
  EXPECT_EQ(Rows(MainOf(b_), "SELECT \"Prénom\" || ':' || Schema FROM VocarUser ORDER BY 1").join(","), "Léa:Commun~1,Max:Commun");
  enum Next { SameAgain, PupilOnTheSchoolsBase, AdministrationOnTheSource, EachBaseAlone };
  const QList<int> points = ChosenPoints(whole.points, 9);
  printf("synchronisation: %d file steps, %d commits, %d tried in 4 orders\n", whole.points, int(states.size()) - 2,
         int(points.size()));
  for (int point : points) {
    for (const Next next : {SameAgain, PupilOnTheSchoolsBase, AdministrationOnTheSource, EachBaseAlone}) {
      SCOPED_TRACE("killed at file step " + std::to_string(point) + ", then order " + std::to_string(next));
      Reset();
      ASSERT_TRUE(RunProbe("sync-files", point, bases).killed);
      Dialogs().Clear();
      switch (next) {
        case SameAgain:
          break;
        case PupilOnTheSchoolsBase: {
          // The training program reads the profiles of the school's base.
          QString why;
          {
            QSqlDatabase db = OpenBaseDatabase(b_, "Base/Base.abs", "pupil", OpenMode::ExistingOnly, &why);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT count(*) FROM VocarUser") && q.next()) << why.toStdString();
          }
          CloseVocarDatabase("pupil");
          break;
        }
        case AdministrationOnTheSource: {
          QString why;
          EXPECT_TRUE(SettleBaseDatabases(a_, &why)) << why.toStdString();
          break;
        }
        case EachBaseAlone:
          NextStart();
          ASSERT_EQ(BasesIntegrity(bases), "ok");
          EXPECT_TRUE(states.contains(BasesDigest(bases))) << "a state between two commits";
          break;
      }
      // Run again, it ends as a whole run does.
      ASSERT_FALSE(RunProbe("sync-files", 0, bases).killed);
      EXPECT_EQ(BasesIntegrity(bases), "ok");
      EXPECT_EQ(BasesDigest(bases), done);
    }
  }
}

// An earlier version of the suite synchronised in one commit over both
// bases, from the destination's connection; cut short while it wrote the
// source's pages, it left the source's journals naming a super-journal in the
// destination. After the upgrade, whichever program reaches a base first,
// both bases are whole and as they were before that commit, and the next
// synchronisation ends as an uninterrupted one.
TEST_F(CrashPoints, AnEarlierVersionsSynchronisationCutShortIsUndoneWhicheverBaseComesFirst) {
  MarkBase(a_, "a");
  MarkBase(b_, "b");
  const QString many = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) "
                       "SELECT printf('2026-10-%02d', 1 + i % 28), printf('08:%02d:%02d.000', i / 60, i % 60), ?, 11, 'Spanivo' FROM n";
  ASSERT_TRUE(Exec(MainOf(a_), many, {"Léa"}));
  ASSERT_TRUE(Exec(MainOf(b_), many, {"Max"}));
  ASSERT_TRUE(Exec(SchemaOf(a_), "INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Cadres) VALUES ('Commun', 1, '1 1 %Cycle A')"));
  Keep();
  Reset();
  const QStringList bases = {a_, b_};
  const QByteArray before = BasesDigest(bases);
  ASSERT_FALSE(RunProbe("sync", 0, bases).killed);
  const QByteArray done = BasesDigest(bases);
  ASSERT_FALSE(done.isEmpty());
  Reset();
  const QString columns =
      Rows(MainOf(a_), "SELECT '\"' || name || '\"' FROM pragma_table_info('VocarData') WHERE pk = 0").join(", ");
  const QList<TBasesFiles> states = EarlierCommitCutShort(
      a_, b_,
      {QString("INSERT INTO main.VocarData (%1) SELECT %1 FROM src.VocarData").arg(columns),
       QString("INSERT INTO src.VocarData (%1) SELECT %1 FROM main.VocarData WHERE Utilisateur = 'Max'").arg(columns),
       "INSERT INTO dschema.ShemasDirector SELECT * FROM sschema.ShemasDirector",
       "UPDATE sschema.ShemasDirector SET Cadres = Cadres || ' '"});
  ASSERT_FALSE(states.isEmpty());
  enum First { PupilOnTheSource, PupilOnTheSchoolsBase, AdministrationOnTheSource, StartUp, Synchronisation };
  for (int state = 0; state < states.size(); ++state) {
    for (const First first : {PupilOnTheSource, PupilOnTheSchoolsBase, AdministrationOnTheSource, StartUp, Synchronisation}) {
      SCOPED_TRACE("state " + std::to_string(state) + ", first " + std::to_string(first));
      // Put back into the same folders: folders made anew could take the
      // numbers the journals recorded for the other base's.
      PutBackBasesFiles(bases, states[state]);
      Dialogs().Clear();
      QString why;
      switch (first) {
        case PupilOnTheSource:
        case PupilOnTheSchoolsBase: {
          {
            QSqlDatabase db = OpenBaseDatabase(first == PupilOnTheSource ? a_ : b_, "Base/Base.abs", "pupil", OpenMode::ExistingOnly, &why);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT count(*) FROM VocarData") && q.next()) << why.toStdString();
            EXPECT_EQ(q.value(0).toInt(), 400);
          }
          CloseVocarDatabase("pupil");
          break;
        }
        case AdministrationOnTheSource:
          EXPECT_TRUE(SettleBaseDatabases(a_, &why)) << why.toStdString();
          break;
        case StartUp:
          NextStart();
          break;
        case Synchronisation:
          break;
      }
      if (first != Synchronisation) {
        EXPECT_EQ(BasesIntegrity(bases), "ok");
        EXPECT_EQ(BasesDigest(bases), before) << "both bases as before the cut-short commit";
      }
      ASSERT_FALSE(RunProbe("sync", 0, bases).killed);
      EXPECT_EQ(BasesIntegrity(bases), "ok");
      EXPECT_EQ(BasesDigest(bases), done);
    }
  }
}

// A commit cut short at any of its file steps is whole or undone wherever the
// bases are next reached: renamed, through another path
// to the same folders (a bind mount stands in for a share another computer
// mounts elsewhere), or after the administration moved the destination (the
// move first rolls back what the crash left, then copies).
TEST_F(CrashPoints, ACommitCutShortIsWholeOrUndoneWhereverTheBasesAreReachedNext) {
  MarkBase(a_, "a");
  MarkBase(b_, "b");
  for (int i = 0; i < 20; ++i) {
    const QVariantList row = {QString("2026-10-%1").arg(1 + i % 28, 2, 10, QChar('0')), QString("09:%1:00.000").arg(i, 2, 10, QChar('0'))};
    ASSERT_TRUE(Exec(MainOf(a_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES (?, ?, 'Léa', 10, 'Spanivo')", row));
    ASSERT_TRUE(Exec(MainOf(b_), "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Score, Session) VALUES (?, ?, 'Max', 12, 'Inter_Sens')", row));
  }
  Keep();
  Reset();
  const QStringList bases = {a_, b_};
  TProbeRun whole;
  QList<QByteArray> states;
  ASSERT_NO_FATAL_FAILURE(states = SynchronisationStates(bases, &whole));
  const QString mount = TestRoot() + "/elsewhere";
  QDir().mkpath(mount);
  const bool canBind = ::geteuid() == 0 &&
                       QProcess::execute("mount", {"--bind", TestRoot(), mount}) == 0 &&
                       QProcess::execute("umount", {mount}) == 0;
  if (!canBind) printf("no bind mount here: that way is not tried\n");
  enum Way { Renamed, OtherPath, Moved };
  for (int point : ChosenPoints(whole.points, 9)) {
    for (const Way way : {Renamed, OtherPath, Moved}) {
      if (way == OtherPath && !canBind) continue;
      SCOPED_TRACE("killed at file step " + std::to_string(point) + ", then way " + std::to_string(way));
      Reset();
      QDir(TestRoot() + "/A2").removeRecursively();
      QDir(TestRoot() + "/B2").removeRecursively();
      ASSERT_TRUE(RunProbe("sync-files", point, bases).killed);
      QStringList reached;
      // Unmounted whatever the checks find, so that no run leaves it behind.
      struct TUnmountAtEnd {
        QString at;
        ~TUnmountAtEnd() { EXPECT_EQ(QProcess::execute("umount", {at}), 0) << at.toStdString(); }
      };
      std::unique_ptr<TUnmountAtEnd> bound;
      switch (way) {
        case Renamed:
          ASSERT_TRUE(QDir().rename(a_, TestRoot() + "/A2") && QDir().rename(b_, TestRoot() + "/B2"));
          reached = {TestRoot() + "/A2", TestRoot() + "/B2"};
          break;
        case OtherPath:
          ASSERT_EQ(QProcess::execute("mount", {"--bind", TestRoot(), mount}), 0);
          bound.reset(new TUnmountAtEnd{mount});
          reached = {mount + "/A", mount + "/B"};
          break;
        case Moved: {
          // The destination is the local base, which the administration moves.
          ASSERT_FALSE(RunProbe("move", 0, {TestRoot() + "/new"}).killed);
          reached = {a_, TestRoot() + "/new/VocarBase"};
          EXPECT_FALSE(QFileInfo::exists(TestRoot() + "/new/VocarBase/Base/Base.abs-journal"));
          break;
        }
      }
      // The source first.
      EXPECT_EQ(BasesIntegrity(reached), "ok");
      EXPECT_TRUE(states.contains(BasesDigest(reached))) << "a state between two commits";
      bound.reset();
      if (way == Renamed) {
        ASSERT_TRUE(QDir().rename(TestRoot() + "/A2", a_) && QDir().rename(TestRoot() + "/B2", b_));
      }
    }
  }
}

// A restore killed while it rebuilds the indexes of its staged copy (a
// window force-quit, a power cut) leaves that copy's journal behind, at
// several sizes; the next restore, of another backup, puts exactly that
// backup in place, row for row. So does a restore that finds a journal
// planted at its staged copy's name, or one put beside its copy while it is
// made.
TEST_F(CrashPoints, ARestoreKilledInItsRebuildSpoilsNoLaterRestore) {
  const QString location = TestRoot() + "/Safe";
  // Backup X: many sessions, 400 of them out of step with their index, so
  // that the rebuild writes a journal of many pages.
  MarkBase(b_, "X");
  {
    TRawDatabase db(MainOf(b_));
    ASSERT_TRUE(db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO VocarData (DateS, TimeS, Utilisateur, Session, \"Demandé\") SELECT '2026-10-01', "
                       "printf('%06d', i), 'Élève ' || (i % 40), 'Intervalles', hex(randomblob(60)) FROM n"));
  }
  ASSERT_EQ(BackupBase(b_, location, 5, true, QDateTime(QDate(2026, 12, 1), QTime(9, 0))), TBackupResult::Done);
  const QString x = location + "/" + ReadSaveList(location).names.last();
  UpdateBehindIndex(x + "/Base.abs", "VocarData.ByUser", "CREATE INDEX \"VocarData.ByUser\" ON VocarData (Questions)",
                    "UPDATE VocarData SET Utilisateur = 'Zoé' WHERE rowid % 7 = 0");
  ASSERT_NE(FullCheck(x + "/Base.abs"), "ok");
  // Backup Y: the pupils' sessions of another day.
  MarkBase(b_, "Y");
  ASSERT_TRUE(Exec(MainOf(b_), "DELETE FROM VocarData WHERE rowid % 3 = 0"));
  ASSERT_EQ(BackupBase(b_, location, 5, true, QDateTime(QDate(2026, 12, 2), QTime(9, 0))), TBackupResult::Done);
  const QString y = location + "/" + ReadSaveList(location).names.last();
  const auto expectY = [&] {
    EXPECT_EQ(TableRows(MainOf(b_)), TableRows(y + "/Base.abs"));
    EXPECT_EQ(TableRows(SchemaOf(b_)), TableRows(y + "/SchemaBase.abs"));
    EXPECT_EQ(FullCheck(MainOf(b_)), "ok");
    EXPECT_EQ(FullCheck(SchemaOf(b_)), "ok");
    EXPECT_FALSE(QFile::exists(b_ + "/Base/Base.abs.restore-journal"));
    EXPECT_FALSE(QFile::exists(b_ + "/ShemaBase/SchemaBase.abs.restore-journal"));
  };
  Keep();
  const TProbeRun whole = RunProbe("restore-rebuild", 0, {b_, x});
  ASSERT_FALSE(whole.killed);
  ASSERT_GT(whole.points, 5) << "the rebuild writes a journal of many pages";
  QByteArray leftJournal;
  for (const int point : ChosenPoints(whole.points)) {
    SCOPED_TRACE("killed before the journal's write " + std::to_string(point));
    Reset();
    ASSERT_TRUE(RunProbe("restore-rebuild", point, {b_, x}).killed);
    const QString journal = b_ + "/Base/Base.abs.restore-journal";
    ASSERT_TRUE(QFile::exists(journal));
    if (point > 1) leftJournal = FileBytes(journal);
    Dialogs().Clear();
    NextStart();
    QString notes;
    ASSERT_TRUE(RestoreBaseFromBackup(b_, y, &notes)) << Dialogs().ShownTexts().join("\n").toStdString();
    EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(journal))) << notes.toStdString();
    expectY();
  }
  // A journal planted at the staged copy's name before the restore, and one
  // put beside the other staged copy while it is made.
  ASSERT_FALSE(leftJournal.isEmpty());
  Reset();
  ASSERT_TRUE(WriteBytes(b_ + "/Base/Base.abs.restore-journal", leftJournal));
  const QString planted = b_ + "/ShemaBase/SchemaBase.abs.restore-journal";
  SetAdminFileFaultForTesting([&](TAdminFileOp op, const QString& path) {
    if (op == TAdminFileOp::Copy && path.endsWith("SchemaBase.abs.restore")) WriteBytes(planted, leftJournal);
    return false;
  });
  Dialogs().Clear();
  QString notes;
  ASSERT_TRUE(RestoreBaseFromBackup(b_, y, &notes)) << Dialogs().ShownTexts().join("\n").toStdString();
  SetAdminFileFaultForTesting(nullptr);
  EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(b_ + "/Base/Base.abs.restore-journal"))) << notes.toStdString();
  EXPECT_TRUE(notes.contains(QDir::toNativeSeparators(planted))) << notes.toStdString();
  expectY();
}

}  // namespace
}  // namespace vocaris::testing
