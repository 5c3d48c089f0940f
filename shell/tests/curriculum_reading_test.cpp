/*
 * Reads curricula, cycles and pupils' progress from a newly installed base and checks the values,
 * the error dialogs and the lock files. Rows go in through InsertCurriculum and InsertCycle on
 * db_, and the readers find them by name. In an entry such as "21%B" the first digit is the type,
 * which selects the cycle table, the second is the step, and the name follows. Several tests count
 * the dialogs shown since SetUp, so an added call that fails shifts the later checks. The last two
 * tests cover writing under the lock files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "dbstructure/user.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_reading.h"
#include "shell/data_module.h"
#include "shell/login_rules.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::InsertCurriculum;
using testing::InsertCycle;

// Separates the state from the progress in a stored line.
const QString kMu = QString(kProgressSeparator);

// A file that cannot be opened gives "<missing>", so a check for "free" fails visibly instead of
// comparing with empty bytes.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class CurriculumReading : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = testing::MakeInstalledBase();
    CurrentBaseDir = base_;
    testing::Dialogs().Clear();
    db_ = OpenCurriculumData().SchemaBase();
    ASSERT_TRUE(db_.isOpen());
  }
  void TearDown() override {
    // Drops the fixture's copy of the connection before the module that opened it is freed, so
    // that no handle outlives it.
    db_ = QSqlDatabase();
    FreeCurriculumData();
    CurrentBaseDir.clear();
    ClearComputerName();
  }
  QStringList Shown() { return testing::Dialogs().ShownTexts(); }
  // Reads from base_, not CurrentBaseDir; a test that changes the base directory must set it back
  // before it checks a lock.
  QByteArray Lock(const char* name) { return FileBytes(base_ + "/NetDir/" + name); }
  QString base_;
  QSqlDatabase db_;
};

TEST_F(CurriculumReading, CurriculumListFollowsTheIndexLinesAndStopsAtItsEnd) {
  ASSERT_TRUE(InsertCurriculum(db_, "Débutants", {"10%A", "21%B"}));
  // The result follows the order of the index lines, not that of the curriculum: 1 gives B, 0
  // gives A, and the third line, a repeat of 1, adds no entry. The name is matched without regard
  // to case.
  EXPECT_EQ(ShemCadreListfromData("débutants", {"1", "0", "1"}), QStringList({"21%B", "10%A"}));
  EXPECT_EQ(ShemCadreListfromData("Débutants", {"x"}), QStringList({"10%A"}));  // not a number: 0
  EXPECT_EQ(ShemCadreListfromData("Débutants", {"7"}), QStringList());           // past the end: none
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(ShemCadreListfromData("Autre", {}).isEmpty());
  EXPECT_TRUE(Shown().isEmpty());  // nothing is done for no index
  // One index line is enough to make the reader look for the curriculum, and so to report that it
  // is not there.
  EXPECT_TRUE(ShemCadreListfromData("Autre", {"0"}).isEmpty());
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0], QString::fromUtf8("Schema directeur non trouvé dans la base locale\r"
                                          "Message de débogage : fonction \"ShemCadreListfromData\" "));
}

// A cleared bit in ISelect selects an interval, bit n standing for n + 1. The intonation state is
// the lowest and highest note in two hex digits each, starting from StartNote minus and plus 2.
// For "Lecture", 58-62 spans 4, less than the interval of 7, so it grows to 56-64, written 3840.
// "Etroit" grows alike and is then cut at HighNote 62, giving 383E, although only 6 remain between
// the notes.
TEST_F(CurriculumReading, ACycleThatOpensGetsTheStartingStateOfItsModule) {
  ASSERT_TRUE(InsertCycle(db_, "ShemInton", "Lecture",
                          {{"StartNote", 60}, {"LowNote", 48}, {"HighNote", 84},
                           {"ISelect", 0xFFFFFF & ~((1 << 2) | (1 << 6))}}));  // intervals 3 and 7
  ASSERT_TRUE(InsertCycle(db_, "ShemInton", "Etroit",
                          {{"StartNote", 60}, {"LowNote", 55}, {"HighNote", 62},
                           {"ISelect", 0xFFFFFF & ~((1 << 1) | (1 << 6))}}));  // intervals 2 and 7
  ASSERT_TRUE(InsertCycle(db_, "ShemInton", "Seul",
                          {{"StartNote", 50}, {"LowNote", 49}, {"HighNote", 90}, {"ISelect", 0xFFFFFE}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemMelo", "Mélodie", {{"countStartNotes", 6}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemRythmo", "Rythme", {{"StartTolerance", 90}}));
  struct Case {
    const char* entry;
    const char* state;
    QString progress;
  };
  // The melody state is countStartNotes in hex, 6 as 06. The rhythm state ends with
  // StartTolerance, 90 as 5A. "Inter" and "Accords" have no row and still raise no dialog.
  const Case cases[] = {
      {"10%Inter", "01", QString(24, '0')},  // interval cycles open without a lookup
      {"21%lecture", "3840", "00"},          // 58-62 widened to 56-64
      {"20%Etroit", "383E", "00"},           // 56-64 cut to 56-62
      {"20%Seul", "3134", "00"},             // 48-52, the low note raised to 49
      {"33%Mélodie", "06", "0000"},
      {"40%Rythme", "010000005A", "as passed"},
      {"50%Accords", "", "00000"},
  };
  for (const Case& c : cases) {
    // Both fields start with marker texts, to show which ones the builder overwrites: a rhythm
    // cycle replaces the state but leaves the progress as it was passed.
    TCycleStart start{"old", "as passed"};
    BuildInitParamCadreItem(CycleNameFromEntry(QString::fromUtf8(c.entry)), CycleTypeOfEntry(QString::fromUtf8(c.entry)),
                            start);
    EXPECT_EQ(start.State, c.state) << c.entry;
    EXPECT_EQ(start.Progress, c.progress) << c.entry;
  }
  // Here the caller passes no progress of its own, so what the rhythm branch leaves untouched is
  // empty.
  EXPECT_EQ(BuildCycleStartState("40%Rythme").Progress, "");
  EXPECT_TRUE(Shown().isEmpty());

  // A missing cycle leaves the state empty and says which module it looked in.
  const TCycleStart missing = BuildCycleStartState("30%Absent");
  EXPECT_EQ(missing.State, "");
  EXPECT_EQ(missing.Progress, "");
  // No module belongs to type 7, so the message speaks of the type, unlike the one for a cycle
  // missing from a known table.
  const TCycleStart unknown = BuildCycleStartState("70%Autre");
  EXPECT_EQ(unknown.State, "");
  ASSERT_EQ(Shown().size(), 2);
  EXPECT_TRUE(Shown()[0].startsWith(QString::fromUtf8("Cadre Melo non trouvé dans la base locale\r")));
  EXPECT_EQ(Shown()[1], QString::fromUtf8("Type de cycle indéfini, ne peut construire les paramètres d'initialisation\r"
                                          "Message de débogage en \"BuildInitParamCadreItem\""));
}

// Result is 1 for a time, 2 for a count and 0 for neither. "Temps" has both: the time decides the
// result, yet the count of 30 is still handed back.
TEST_F(CurriculumReading, TheObjectiveIsATimeOrACountOrNothing) {
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Temps", {{"time", "00:05:00.000"}, {"Event", 30.0}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemMelo", "Compte", {{"Event", 12.0}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemRythmo", "Libre", {}));
  struct Case {
    const char* entry;
    int result;
    double minutes;
    int count;
  };
  // "50%Temps" and "x0%Temps" carry a name that exists in the interval table, but their type does
  // not lead there, so they get no objective.
  const Case cases[] = {{"10%temps", 1, 5, 30}, {"31%Compte", 2, 0, 12}, {"40%Libre", 0, 0, 0},
                        {"50%Temps", 0, 0, 0},  {"20%Absent", 0, 0, 0},  {"x0%Temps", 0, 0, 0}};
  for (const Case& c : cases) {
    const TCycleObjective o = GetCycleObjective(c.entry);
    EXPECT_EQ(o.Result, c.result) << c.entry;
    // Duration is a fraction of a day, so five minutes is 5 / 1440; the factor 24 * 60 turns it
    // back into minutes.
    EXPECT_NEAR(o.Duration * 24 * 60, c.minutes, 1e-6) << c.entry;
    EXPECT_EQ(o.Count, c.count) << c.entry;
  }
}

TEST_F(CurriculumReading, IntervalAndRhythmParametersComeFromTheirCycles) {
  TGroupWords words{};
  words[0] = 0x0FFE;
  words[1] = 0x0ABC;
  const TGroupBytes packed = PackGroupWords(words);
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Groupes",
                          {{"CountGroup", 2}, {"Tempo", 80}, {"Harmonie", true},
                           {"DataGroup", QByteArray(reinterpret_cast<const char*>(packed.data()), 18)}}));
  ASSERT_TRUE(InsertCycle(db_, "ShemInter", "Sens", {{"Sens", true}, {"CountGroup", 0}, {"Tempo", 99}}));
  TInterParams p;
  // The 24 hex digits are twelve bytes, one for each element of Group: 0A comes first and 01 last.
  // Group numbers count from 1, so 2 selects words[1], 0x0ABC. The name may come with its "10%"
  // prefix or, as below, without it.
  ASSERT_TRUE(GetParamFromDataInter("0A0B00000000000000000001", "10%groupes", 2, p));
  EXPECT_EQ(p.Group[0], 0x0A);
  EXPECT_EQ(p.Group[11], 1);
  EXPECT_EQ(p.Select, 0x0ABC);
  EXPECT_EQ(p.Tempo, 80);
  EXPECT_TRUE(p.Harmonic);
  TInterParams sens;
  ASSERT_TRUE(GetParamFromDataInter(QString(24, '0'), "Sens", 1, sens));
  EXPECT_TRUE(sens.Sens);
  EXPECT_EQ(sens.Tempo, 0);  // a direction cycle reads nothing more
  EXPECT_EQ(GetCountGroupFromDataInter("Groupes"), 2);
  EXPECT_EQ(GetIESelectfromGroup("Groupes", 1), 0x0FFE);
  EXPECT_TRUE(Shown().isEmpty());
  // The row has two groups, so 3 is out of range. This call and the next two each fail with one
  // dialog, checked below in call order.
  EXPECT_EQ(GetIESelectfromGroup("Groupes", 3), 0);
  EXPECT_FALSE(GetParamFromDataInter(QString(24, '0'), "Groupes", 3, p));
  EXPECT_EQ(GetCountGroupFromDataInter("Absent"), 0);
  ASSERT_EQ(Shown().size(), 3);
  EXPECT_TRUE(Shown()[0].endsWith("fonction \"GetIESelectfromGroup\" "));
  EXPECT_TRUE(Shown()[1].endsWith("fonction \"GetParamFromDataInter\" "));
  EXPECT_TRUE(Shown()[2].endsWith("fonction  \"GetIESelectfromGroup\" "));

  // One byte precedes the pattern records, so record 2 starts at 1 + kPatternRecordSize; the 'z'
  // there shows that the reader picked the right one.
  QByteArray blob(1 + 2 * kPatternRecordSize + 1, '\0');
  blob[1 + kPatternRecordSize] = 'z';
  ASSERT_TRUE(InsertCycle(db_, "ShemRythmo", "Rythme",
                          {{"WorkParam", 0x12345678}, {"NumBar", 4}, {"CountPattern", 2}, {"Patterns", blob},
                           {"PatternName", "Noires\r\nCroches\r\n"}, {"Dictee", true}, {"EndTolerance", 40}}));
  TRythmoParams r;
  ASSERT_TRUE(GetParamRythmoFromData("Rythme", 2, r));
  // WorkParam 0x12345678 splits into its upper 16 bits, 0x1234, and its two lower bytes, 0x56 and
  // 0x78.
  EXPECT_EQ(r.WorkHigh, 0x1234);
  EXPECT_EQ(r.WorkMid, 0x56);
  EXPECT_EQ(r.WorkLow, 0x78);
  EXPECT_EQ(r.Pattern[0], 'z');
  EXPECT_EQ(r.PatternName, "Croches");
  EXPECT_EQ(r.EndTolerance, 40u);
  // Pattern 0 means none. The same r is passed again, so the pattern read before must be cleared,
  // and the call still succeeds.
  ASSERT_TRUE(GetParamRythmoFromData("Rythme", 0, r));
  EXPECT_TRUE(r.Pattern.isEmpty());
  EXPECT_EQ(GetActiviteRythmoFromData("Rythme"), 2);
  EXPECT_EQ(GetActiviteMeloFromData("Absent"), 0);
}

// A pupil starts with the entries at step 0, here A at index 0 and B at index 3. B's state 3A3E is
// 58-62, StartNote 60 minus and plus 2, with no interval chosen to widen it.
TEST_F(CurriculumReading, ThePupilsProgressReadsBackFromItsCurriculumAndIsStoredInItsOwnRow) {
  ASSERT_TRUE(InsertCurriculum(db_, "Plan", {"10%A", "11%C", "12%D", "20%B"}));
  ASSERT_TRUE(InsertCycle(db_, "ShemInton", "B", {{"StartNote", 60}, {"LowNote", 21}, {"HighNote", 108}}));
  TUser user;
  user.Schema = "plan";
  ASSERT_TRUE(LoadUserCycles(user));
  EXPECT_EQ(user.Cycles, QStringList({"10%A", "20%B"}));
  EXPECT_EQ(user.CycleIndexes, QStringList({"0", "3"}));
  EXPECT_EQ(user.CycleStates, QStringList({"01", "3A3E"}));
  const QString text = CurrentCycleText(user);
  // The stored line replaces the step with the index: entry "20%B" at index 3 becomes "23%".
  // Reading it back therefore needs the same curriculum in the same order.
  EXPECT_EQ(text, "10%01" + kMu + QString(24, '0') + "\r\n23%3A3E" + kMu + "00\r\n");

  TUser back;
  back.Schema = "Plan";
  // A line whose index names no entry goes whole; the lists stay parallel.
  ReadUserCycles(back, text + "19%01" + kMu + "00\r\n");
  EXPECT_EQ(back.Cycles, user.Cycles);
  EXPECT_EQ(back.CycleIndexes, user.CycleIndexes);
  EXPECT_EQ(back.CycleStates, user.CycleStates);
  EXPECT_EQ(back.CycleProgress, user.CycleProgress);
  EXPECT_EQ(CurrentCycleText(back), text);

  TDataModule1 module;
  ASSERT_EQ(CreateUser(module, "Anne", QString()), TCreateUserResult::Created);
  ASSERT_EQ(CreateUser(module, "Paul", QString()), TCreateUserResult::Created);
  // The pupil's name is matched without regard to case, both when storing and when reading.
  EXPECT_TRUE(StoreCurrentCycle(module, "ANNE", text));
  EXPECT_EQ(ReadCurrentCycle(module, "anne"), text);
  EXPECT_EQ(ReadCurrentCycle(module, "Paul"), "");
  EXPECT_EQ(Lock(kUsersLock), QByteArray("free\r\n"));
  // A pupil who is gone: nothing is written, to nobody, and no lock stays.
  EXPECT_FALSE(StoreCurrentCycle(module, "Zoé", "x"));
  EXPECT_EQ(ReadCurrentCycle(module, "Paul"), "");
  EXPECT_EQ(ReadCurrentCycle(module, "Anne"), text);
  EXPECT_NE(Lock(kUsersLock).left(7), QByteArray("ljqzn31"));
}

TEST_F(CurriculumReading, CurriculaStayOnTheLocalBaseAndTheirWritesTakeTheCurriculumLock) {
  ASSERT_TRUE(InsertCurriculum(db_, "Plan", {"10%A"}, {"Anne"}));
  // Closes the module opened in SetUp, so that OpenCurriculumData below opens a new one under the
  // changed base directory.
  FreeCurriculumData();
  // A network base in use: its own base files, but curricula still come from the local one.
  const QString network = testing::TestRoot() + "/network";
  for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(network + "/" + sub);
  // Only the main base file is copied. The network's ShemaBase folder stays empty, so curricula
  // can come from nowhere but the local base.
  ASSERT_TRUE(QFile::copy(base_ + "/Base/Base.abs", network + "/Base/Base.abs"));
  CurrentBaseDir = network;
  TDataModuleShemaDir& module = OpenCurriculumData();
  EXPECT_EQ(module.SchemaFile(), base_ + "/ShemaBase/SchemaBase.abs");
  EXPECT_EQ(module.MainFile(), network + "/Base/Base.abs");
  // Lock() reads the lock files under base_, so the base directory returns there before the
  // updates that take them.
  CurrentBaseDir = base_;
  ASSERT_EQ(module.QueryCurricula().size(), 1);

  EXPECT_TRUE(module.UpdateCurriculum("Plan", {{"Users", ""}, {"Locked", false}}));
  EXPECT_EQ(Lock(kSchemaLock), QByteArray("free\r\n"));
  EXPECT_FALSE(ReadCurriculumRow(module.SchemaBase(), "Plan")->Locked);
  // A row that is not there: nothing written, the lock released all the same.
  EXPECT_FALSE(module.UpdateCurriculum("Autre", {{"Locked", true}}));
  EXPECT_EQ(Lock(kSchemaLock), QByteArray("free\r\n"));
  // A caller that holds the lock: the module leaves it alone.
  ASSERT_TRUE(TakeLockFile(kSchemaLock));
  // Without this flag the update would end by freeing the lock, as the two updates above do, while
  // the caller still counts on it. The caller clears the flag and releases the lock itself.
  module.CurriculumLockByCaller = true;
  EXPECT_TRUE(module.UpdateCurriculum("Plan", {{"Locked", true}}));
  // A held lock file has the mark on its first line and the name of the holding computer on the
  // second.
  EXPECT_EQ(Lock(kSchemaLock), QByteArray("ljqzn31\r\nPC1"));
  module.CurriculumLockByCaller = false;
  ReleaseLockFile(kSchemaLock);

  // Freed with tag 12 (the editor starts), the tag goes back to 0 on the way.
  module.Tag = 12;
  // The reference module must not be used after this call.
  FreeCurriculumData();
  EXPECT_EQ(DataModuleShemaDir, nullptr);
}

}  // namespace
}  // namespace vocaris
