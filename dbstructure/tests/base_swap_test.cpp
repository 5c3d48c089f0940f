#include <gtest/gtest.h>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <sys/stat.h>

#include "dbstructure/base_swap.h"
#include "dbstructure/connection.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// A base as the group shares it, with another account's files beside it that
// a planted plan would reach for.
struct SharedBase {
  QString base = testing::TestRoot() + "/shared/VocarBase";
  QString plan = base + "/Base/BaseSwap.plan";
  QString teacher = testing::TestRoot() + "/shared/home/teacher";
  SharedBase() {
    EXPECT_TRUE(testing::WriteBytes(base + "/Base/Base.abs", "live main"));
    EXPECT_TRUE(testing::WriteBytes(base + "/ShemaBase/SchemaBase.abs", "live schema"));
    EXPECT_TRUE(testing::WriteBytes(base + "/Base/evil.sh", "#!/bin/sh\necho owned\n"));
    EXPECT_TRUE(testing::WriteBytes(teacher + "/notes.txt", "the teacher's notes"));
    EXPECT_TRUE(testing::WriteBytes(teacher + "/.profile", "the teacher's profile"));
  }
  // What a hostile plan may never change.
  QString Untouched() const {
    return QString::fromUtf8(testing::FileBytes(teacher + "/notes.txt") + "|" + testing::FileBytes(teacher + "/.profile") + "|" +
                             testing::FileBytes(base + "/Base/Base.abs") + "|" + testing::FileBytes(base + "/ShemaBase/SchemaBase.abs"));
  }
};

QByteArray Plan(const QByteArray& steps) { return "VocarisBaseSwap 1\n" + steps + "end\n"; }

// The bytes this process has read so far (its reads of every file, whatever
// the machine's pace).
qint64 BytesReadSoFar() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return 0;
}

// Plans another account of the group could plant: none of them changes a file
// outside the base or the base itself, each is set aside, and the program's
// start goes on at once.
TEST(BaseSwap, APlantedPlanNeverReachesOutsideTheBaseAndNeverStopsAStart) {
  struct Case {
    const char* name;
    std::function<void(const SharedBase&)> plant;
  };
  const Case cases[] = {
      {"absolute path deleting a file",
       [](const SharedBase& b) { ASSERT_TRUE(testing::WriteBytes(b.plan, Plan(b.teacher.toUtf8() + "/notes.txt\t\n"))); }},
      {"../ deleting a file",
       [](const SharedBase& b) { ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("../../home/teacher/notes.txt\t\n"))); }},
      {"a pupil's script over a profile",
       [](const SharedBase& b) { ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("evil.sh\t../../home/teacher/.profile\n"))); }},
      {".. inside a path", [](const SharedBase& b) { ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("../ShemaBase/../../home/teacher/notes.txt\t\n"))); }},
      {"a linked folder of the base",
       [](const SharedBase& b) {
         QFile::link(b.teacher, b.base + "/Base/backup");
         ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("backup/notes.txt\t\n")));
       }},
      {"the plan a link to another folder's plan",
       [](const SharedBase& b) {
         ASSERT_TRUE(testing::WriteBytes(b.teacher + "/BaseSwap.plan", Plan("notes.txt\t\n")));
         QFile::link(b.teacher + "/BaseSwap.plan", b.plan);
       }},
      {"a FIFO", [](const SharedBase& b) { mkfifo(QFile::encodeName(b.plan).constData(), 0660); }},
      {"3 GB sparse",
       [](const SharedBase& b) {
         QFile f(b.plan);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(qint64(3) << 30));
       }},
      {"garbage", [](const SharedBase& b) { ASSERT_TRUE(testing::WriteBytes(b.plan, QByteArray(300, '\x9f') + "\n\t\t/\n")); }},
      {"a folder", [](const SharedBase& b) { QDir().mkpath(b.plan); }},
      {"a folder beside earlier refused ones",
       [](const SharedBase& b) {
         QDir().mkpath(b.plan + "/inside");
         QDir().mkpath(b.plan + ".refused/inside");
         ASSERT_TRUE(testing::WriteBytes(b.plan + ".refused.1", "an earlier refusal"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(testing::TestRoot() + "/shared").removeRecursively();
    const SharedBase b;
    const QString before = b.Untouched();
    c.plant(b);
    // A FIFO is never opened to be read (that would wait for a writer), nor
    // is a plan of any size read whole: counted in bytes read, not in time.
    const qint64 read = BytesReadSoFar();
    QString refusal;
    EXPECT_EQ(FinishInterruptedBaseSwap(b.base, &refusal), TBaseSwapFinish::Refused);
    EXPECT_LT(BytesReadSoFar() - read, qint64(16) << 20);
    EXPECT_TRUE(refusal.contains("BaseSwap.plan")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("set aside as ")) << refusal.toStdString();
    EXPECT_EQ(b.Untouched(), before);
    EXPECT_TRUE(QFileInfo(b.base + "/Base/evil.sh").isFile());
    // Set aside: the next start does not meet it again.
    EXPECT_FALSE(BaseSwapPending(b.base));
    EXPECT_EQ(FinishInterruptedBaseSwap(b.base), TBaseSwapFinish::NoPlan);
  }
  // The earlier refusals are kept, the new one beside them.
  const SharedBase b;
  EXPECT_EQ(testing::FileBytes(b.plan + ".refused.1"), "an earlier refusal");
  EXPECT_TRUE(QFileInfo(b.plan + ".refused.2/inside").isDir());
}

// The suite's own plans still work: written whole, carried out, finished by
// the next start when a rename failed, and said to be pending meanwhile.
TEST(BaseSwap, AGenuinePlanIsDoneOrFinishedAtTheNextStartAndSaidPending) {
  const SharedBase b;
  ASSERT_TRUE(testing::WriteBytes(b.base + "/Base/Base.abs.restore", "restored main"));
  ASSERT_TRUE(testing::WriteBytes(b.base + "/ShemaBase/SchemaBase.abs.restore", "restored schema"));
  const QList<TBaseSwapStep> steps{{b.base + "/Base/Base.abs.restore", b.base + "/Base/Base.abs"},
                                   {b.base + "/ShemaBase/SchemaBase.abs.restore", b.base + "/ShemaBase/SchemaBase.abs"}};
  // The second rename fails, as on a file another program holds.
  SetBaseSwapHookForTesting([](const char* what, const QString& path) {
    return QByteArray(what) == "rename" && path.endsWith("SchemaBase.abs");
  });
  QString failed;
  EXPECT_EQ(CommitBaseSwap(b.base + "/Base", steps, &failed), TBaseSwapCommit::Pending);
  EXPECT_TRUE(failed.endsWith("SchemaBase.abs")) << failed.toStdString();
  EXPECT_TRUE(BaseSwapPending(b.base));
  EXPECT_EQ(FinishInterruptedBaseSwap(b.base), TBaseSwapFinish::Pending);
  SetBaseSwapHookForTesting(nullptr);
  EXPECT_EQ(FinishInterruptedBaseSwap(b.base), TBaseSwapFinish::Finished);
  EXPECT_FALSE(BaseSwapPending(b.base));
  EXPECT_EQ(testing::FileBytes(b.base + "/Base/Base.abs"), "restored main");
  EXPECT_EQ(testing::FileBytes(b.base + "/ShemaBase/SchemaBase.abs"), "restored schema");

  // Steps outside the base are never begun.
  ASSERT_TRUE(testing::WriteBytes(b.base + "/Base/Base.abs.restore", "again"));
  EXPECT_EQ(CommitBaseSwap(b.base + "/Base", {{b.base + "/Base/Base.abs.restore", b.teacher + "/notes.txt"}}),
            TBaseSwapCommit::NotBegun);
  EXPECT_FALSE(BaseSwapPending(b.base));
  EXPECT_EQ(testing::FileBytes(b.teacher + "/notes.txt"), "the teacher's notes");
  EXPECT_EQ(CommitBaseSwap(b.base + "/Base", {{b.base + "/Base/Base.abs.restore", b.base + "/Base/Base.abs"}}),
            TBaseSwapCommit::Done);
  EXPECT_EQ(testing::FileBytes(b.base + "/Base/Base.abs"), "again");
}

// A program stopped while it wrote a plan leaves the plan's temporary file
// (".BaseSwap.plan.<random>.tmp"). The next start removes one that is older
// than any write in progress, whether or not a plan waits; a fresh one (a
// plan being written now) and the base's other files stay.
TEST(BaseSwap, APlansTemporaryFileLeftByAKilledWriterGoesAtTheNextStart) {
  const SharedBase b;
  const QString left = b.base + "/Base/.BaseSwap.plan.k3x9.tmp", fresh = b.base + "/Base/.BaseSwap.plan.q7.tmp";
  const QString other = b.base + "/Base/.Base.abs.z1.tmp";
  for (const bool planWaits : {false, true}) {
    SCOPED_TRACE(planWaits ? "a plan waits" : "no plan");
    for (const QString& file : {left, fresh, other}) ASSERT_TRUE(testing::WriteBytes(file, "VocarisBaseSwap 1\n"));
    for (const QString& file : {left, other}) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::Append));
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    if (planWaits) {
      ASSERT_TRUE(testing::WriteBytes(b.base + "/Base/Base.abs.restore", "restored main"));
      ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("Base.abs.restore\tBase.abs\n")));
    }
    EXPECT_EQ(FinishInterruptedBaseSwap(b.base), planWaits ? TBaseSwapFinish::Finished : TBaseSwapFinish::NoPlan);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(BaseSwapPending(b.base));
  }
  EXPECT_EQ(testing::FileBytes(b.base + "/Base/Base.abs"), "restored main");
}

// A change is begun only when every name it replaces holds a regular file
// or nothing: a folder, a link, a FIFO or a socket there would keep every
// start from finishing it, or be written through. A plan that meets one
// anyway (made before, or the folder put there after the plan) is pending,
// and says what stands where.
TEST(BaseSwap, APlanIsWrittenOnlyOverFilesAndAStartSaysWhatStandsInItsWay) {
  const struct Case {
    const char* what;
    std::function<void(const QString& at)> make;
    const char* said;
  } cases[] = {
      {"a folder", [](const QString& at) { ASSERT_TRUE(QDir().mkpath(at + "/inside")); }, " is a folder"},
      {"a link to a file", [](const QString& at) { ASSERT_TRUE(QFile::link("/etc/hostname", at)); }, " is a link"},
      {"a link to a folder", [](const QString& at) { ASSERT_TRUE(QFile::link("/tmp", at)); }, " is a link"},
      {"a FIFO", [](const QString& at) { ASSERT_EQ(mkfifo(QFile::encodeName(at).constData(), 0660), 0); }, " is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(testing::TestRoot() + "/shared").removeRecursively();
    const SharedBase b;
    const QString live = b.base + "/ShemaBase/SchemaBase.abs";
    ASSERT_TRUE(QFile::remove(live));
    c.make(live);
    ASSERT_TRUE(testing::WriteBytes(b.base + "/Base/Base.abs.restore", "restored main"));
    ASSERT_TRUE(testing::WriteBytes(b.base + "/ShemaBase/SchemaBase.abs.restore", "restored schema"));
    const QList<TBaseSwapStep> steps{{b.base + "/Base/Base.abs.restore", b.base + "/Base/Base.abs"},
                                     {b.base + "/ShemaBase/SchemaBase.abs.restore", live}};
    QString error;
    EXPECT_EQ(CommitBaseSwap(b.base + "/Base", steps, &error), TBaseSwapCommit::NotBegun);
    EXPECT_EQ(error, live + c.said);
    EXPECT_FALSE(BaseSwapPending(b.base));
    EXPECT_EQ(testing::FileBytes(b.base + "/Base/Base.abs"), "live main");
    // The same change planned before the thing came: the start that meets
    // it renames over a link or a FIFO (the entry itself, never what a
    // link leads to), and cannot rename over a folder: it says what stands
    // where.
    ASSERT_TRUE(testing::WriteBytes(b.plan, Plan("Base.abs.restore\tBase.abs\n../ShemaBase/SchemaBase.abs.restore\t"
                                                 "../ShemaBase/SchemaBase.abs\n")));
    QString inTheWay;
    if (QString(c.what) == "a folder") {
      EXPECT_EQ(FinishInterruptedBaseSwap(b.base, &inTheWay), TBaseSwapFinish::Pending);
      EXPECT_EQ(inTheWay, live + c.said);
      EXPECT_TRUE(BaseSwapPending(b.base));
    } else {
      EXPECT_EQ(FinishInterruptedBaseSwap(b.base, &inTheWay), TBaseSwapFinish::Finished);
      EXPECT_EQ(testing::FileBytes(live), "restored schema");
      EXPECT_FALSE(QFileInfo(live).isSymLink());
    }
  }
  EXPECT_NE(testing::FileBytes("/etc/hostname"), "restored schema");
}

// Root checks a backup kept in the base before it restores it: a link at the
// file is not read as the backup, and something that is no file at its
// journal's name is refused instead of holding the check for ever.
TEST(BaseSwap, TheDatabaseCheckReadsOnlyTheFileItselfAndNeverWaitsOnItsJournal) {
  const QString folder = testing::TestRoot() + "/Safe/Save_1";
  const QString sound = testing::TestRoot() + "/elsewhere/Base.abs";
  QDir().mkpath(folder);
  QDir().mkpath(QFileInfo(sound).path());
  {
    QSqlDatabase db = OpenVocarDatabase(sound, "check_test", OpenMode::CreateIfMissing);
    QSqlQuery q(db);
    for (const char* table : {"VocarUser", "VocarData", "VocarTuteur"})
      ASSERT_TRUE(q.exec(QString("CREATE TABLE %1 (x)").arg(table)));
    ASSERT_TRUE(q.exec("INSERT INTO VocarData VALUES (1)"));
  }
  CloseVocarDatabase("check_test");
  const QString file = folder + "/Base.abs";
  const struct Case {
    const char* name;
    std::function<void()> plant;
    TDatabaseCheck expected;
  } cases[] = {
      {"the file itself", [&] { ASSERT_TRUE(QFile::copy(sound, file)); }, TDatabaseCheck::Sound},
      {"nothing", [] {}, TDatabaseCheck::Missing},
      {"a link to a sound base", [&] { ASSERT_TRUE(QFile::link(sound, file)); }, TDatabaseCheck::NotDatabase},
      {"a FIFO at its journal's name",
       [&] {
         ASSERT_TRUE(QFile::copy(sound, file));
         ASSERT_EQ(::mkfifo(QFile::encodeName(file + "-journal").constData(), 0660), 0);
       },
       TDatabaseCheck::NotDatabase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    EXPECT_EQ(CheckDatabaseFile(file, VocarDatabase::Main), c.expected);
    QFile::remove(file);
    QFile::remove(file + "-journal");
  }
}

}  // namespace
}  // namespace vocaris
