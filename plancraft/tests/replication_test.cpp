/*
 * Checks how one cycle is turned into a batch of replicas: the keys chosen, the names built from a
 * root and a suffix, and the rows written. The pure rules are tested alone; the rest goes through
 * a fixture that creates the tables of a schema base, sends a source cycle with a request through
 * Send, then reads the tables back. Dialogs are recorded instead of being answered by a user, so
 * an answer must be queued before the call that asks for it. A batch is expected to be stored
 * whole or not at all.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include "curriculum/cycle_storage.h"
#include "plancraft/replication.h"
#include "curriculum/testing/curriculum_rows.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// A key is a signed count of accidentals: -7 to -1 for flats, 0 for none, 1 to 7 for sharps. The
// order of the returned list matters, since replicas are named and stored in that order.
TEST(ReplicaRules, KeyChoicesAndRootNames) {
  EXPECT_EQ(KeysOfChoice(TKeyChoice::AllKeys), (std::vector<int>{-7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(KeysOfChoice(TKeyChoice::SharpKeys), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(KeysOfChoice(TKeyChoice::FlatKeys), (std::vector<int>{-7, -6, -5, -4, -3, -2, -1}));
  // Only the count is checked here: 14, one fewer than the 15 of AllKeys.
  EXPECT_EQ(KeysOfChoice(TKeyChoice::AllWithAccidentals).size(), 14u);
  TKeyBoxes boxes{};
  // Box indexes are not keys. Boxes 0 to 7 stand for the key of the same number; from 8 on the key
  // is 7 minus the index, so box 8 gives -1 and box 14 gives -7. The result follows the boxes,
  // which puts the flats after the sharps.
  boxes[0] = boxes[1] = boxes[8] = boxes[14] = true;  // none, 1 sharp, 1 flat, 7 flats
  EXPECT_EQ(KeysOfChoice(TKeyChoice::Chosen, boxes), (std::vector<int>{0, 1, -1, -7}));
  // No box checked gives an empty list, not a default key; the refusal tests below rely on it to
  // get NoReplica.
  EXPECT_TRUE(KeysOfChoice(TKeyChoice::Chosen, {}).empty());

  // A panel title may carry its state as well as its name. The third row shows that the text is
  // not simply cut at the carriage return: the return and the word "modifié" go, "Sol" stays, and
  // so does the space before the removed word. The last row is cut to 15 characters.
  const struct {
    const char* panel;
    const char* root;
  } roots[] = {
      {"Lecture Sol", "Lecture Sol"},
      {"Lecture Sol\rnon enregistré", "Lecture Sol"},
      {"Lecture\r Sol modifié", "Lecture Sol "},
      {"Un nom bien trop long pour la case", "Un nom bien tro"},
  };
  for (const auto& r : roots) EXPECT_EQ(ReplicaRootName(QString::fromUtf8(r.panel)), QString::fromUtf8(r.root));

  // The root gives way to the suffix: 15 + 9 characters lose two.
  QString shortened;
  // The result is 13 + 9 = 22 characters, and the suffix stays whole because it tells the replicas
  // apart. The cut root comes back through the pointer.
  EXPECT_EQ(ReplicaName("Abcdefghijklmno", "~SolbminH", &shortened), "Abcdefghijklm~SolbminH");
  EXPECT_EQ(shortened, "Abcdefghijklm");
  // A root that ends in "~" and a suffix that starts with it share one. The pointer for the cut
  // root may be left out.
  EXPECT_EQ(ReplicaName("Gammes~", "~Maj"), "Gammes~Maj");
}

// Gives each test the open base, the extras common to a batch and two helpers. Tests read rows
// back through db_ itself, not through the store that wrote them.
class Replication : public ::testing::Test {
protected:
  void SetUp() override {
    const QString folder = vt::TestBaseFolder() + "/ShemaBase";
    QDir().mkpath(folder);
    // The connection name is what TearDown closes, so the two must stay the same.
    db_ = OpenVocarDatabase(folder + "/SchemaBase.abs", "ReplicaSchema", OpenMode::CreateIfMissing);
    ASSERT_TRUE(db_.isOpen());
    for (const TableDef& t : SchemaBaseTables())
      for (const QString& sql : CreateStatements(t)) ASSERT_TRUE(QSqlQuery(db_).exec(sql)) << qPrintable(sql);
    extras_.Category = "Lecture";
    // The level is given as text and must arrive in the Level column as the number 12.
    extras_.LevelText = "12";
    extras_.Comment = "Transpositions";
  }
  void TearDown() override {
    // The handle is let go before the connection is closed by name, since a QSqlDatabase still
    // held keeps the connection in use.
    db_ = QSqlDatabase();
    CloseVocarDatabase("ReplicaSchema");
  }
  // Lists names in the order of insertion, which rowid gives, so a test can check the order of a
  // batch too. A query that fails gives an empty list.
  QStringList Names(const QString& table) {
    QStringList out;
    QSqlQuery q(db_);
    q.exec("SELECT Nom FROM " + QuoteIdentifier(table) + " ORDER BY rowid");
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  // Makes a new store on the same base for each call, so nothing but the tables carries over
  // between two batches. A test that needs no names leaves the plan out.
  TReplicaOutcome Send(const TExchangeCycle& source, const TReplicaRequest& request, TReplicaPlan* plan = nullptr) {
    TCurriculumStore store(db_);
    return ReplicateCycle(store, source, request, extras_, plan);
  }
  QSqlDatabase db_;
  TCycleExtras extras_;
};

TEST_F(Replication, AMajorCycleTransposedIntoEveryKey) {
  const TExchangeCycle source = vt::LectureSol();
  TReplicaRequest request;
  request.Keys = KeysOfChoice(TKeyChoice::AllKeys);
  request.Root = ReplicaRootName("Lecture Sol\rnon enregistré");
  TReplicaPlan plan;
  ASSERT_EQ(Send(source, request, &plan), TReplicaOutcome::Stored);
  // None of the names was taken, so nothing had to be asked.
  EXPECT_TRUE(vt::Dialogs().Shown().isEmpty());

  // In the order of the keys, from seven flats to seven sharps, each tonic a fifth above the one
  // before.
  const QStringList tonics = {"Dob", "Solb", "Réb", "Lab", "Mib", "Sib", "Fa", "Do",
                              "Sol", "Ré",   "La",  "Mi",  "Si",  "Fa#", "Do#"};
  // Runs parallel to the list above, but the stored index follows the note names, with flat,
  // natural and sharp side by side: Dob 0, Do 1, Do# 2, Réb 3. Key 0 is at position 7, where Do
  // gives 1.
  const int tonicIndex[] = {0, 12, 3, 15, 6, 18, 10, 1, 13, 4, 16, 7, 19, 11, 2};
  QStringList expected;
  for (const QString& t : tonics) expected << "Lecture Sol~" + t + "Maj";
  EXPECT_EQ(plan.Names, expected);
  EXPECT_EQ(Names("ShemInton"), expected);
  for (int i = 0; i < expected.size(); ++i) {
    const auto row = ReadIntonCycle(db_, expected[i]);
    ASSERT_TRUE(row) << qPrintable(expected[i]);
    EXPECT_EQ(row->Tonic, tonicIndex[i]) << qPrintable(expected[i]);
    // Everything else is the source's.
    TIntonCycleRow want = source.Inton;
    want.Nom = expected[i];
    want.Tonic = row->Tonic;
    EXPECT_EQ(row->Activite, want.Activite);
    EXPECT_EQ(row->Cle, want.Cle);
    EXPECT_EQ(std::tie(row->LowNote, row->HighNote, row->StartNote, row->Mode, row->ISelect, row->Tempo),
              std::tie(want.LowNote, want.HighNote, want.StartNote, want.Mode, want.ISelect, want.Tempo));
    EXPECT_EQ(std::tie(row->LineUp, row->LineDown), std::tie(want.LineUp, want.LineDown));
    // The time is a floating-point value that went through the base, so it is compared with a
    // margin.
    EXPECT_NEAR(row->Time, want.Time, 1e-6);
  }
  QSqlQuery q(db_);
  ASSERT_TRUE(q.exec("SELECT Level, Categorie, Comment FROM ShemInton LIMIT 1") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 12);
  EXPECT_EQ(q.value(1).toString(), "Lecture");
  EXPECT_EQ(q.value(2).toString(), "Transpositions");

  // A minor melody goes to the minor tonics; a special mode keeps one tonic
  // per key (the key's major tonic) instead of sending every key to one name.
  TExchangeCycle melody = vt::DicteeUn();  // harmonic minor
  // The type is still the default one. In minor, key -1 gives Ré, 0 gives La and 3 gives Fa#, a
  // minor third below the major tonics.
  request.Keys = {-1, 0, 3};
  request.Root = "Dictée";
  ASSERT_EQ(Send(melody, request, &plan), TReplicaOutcome::Stored);
  EXPECT_EQ(plan.Names, QStringList({"Dictée~RéminH", "Dictée~LaminH", "Dictée~Fa#minH"}));
  EXPECT_EQ(ReadMeloCycle(db_, "Dictée~Fa#minH")->Tonic, 11);
  // The number of voices is unchanged, so the overlaps are kept, unlike in the voice replica
  // further down.
  EXPECT_EQ(ReadMeloCycle(db_, "Dictée~LaminH")->Overlaps, melody.Melo.Overlaps);
  // Only the mode and the root change: the same three keys now give Fa, Do and La.
  melody.Melo.Mode = 9;
  request.Root = "Penta";
  ASSERT_EQ(Send(melody, request, &plan), TReplicaOutcome::Stored);
  EXPECT_EQ(plan.Names, QStringList({"Penta~FaPchi", "Penta~DoPchi", "Penta~LaPchi"}));
}

// Replicas that change something other than the key: the tonic stays the source's, and the suffix
// names the new activity, mode or number of voices.
TEST_F(Replication, ModeActivityAndVoiceReplicas) {
  const TExchangeCycle intonation = vt::LectureSol();
  TReplicaRequest request;
  request.Type = TReplicaType::ActivityOrVoices;
  // One replica is made for each entry, in this order.
  request.TargetActivities = {128, 64, 32, 16};
  request.Root = "Lecture Sol";
  TReplicaPlan plan;
  ASSERT_EQ(Send(intonation, request, &plan), TReplicaOutcome::Stored);
  const QStringList names = {"Lecture Sol~LectNot", "Lecture Sol~LectIns", "Lecture Sol~DicNot",
                             "Lecture Sol~LectCha"};
  EXPECT_EQ(Names("ShemInton"), names);
  const int activities[] = {128, 64, 32, 16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadIntonCycle(db_, names[i])->Activite, activities[i]);
    EXPECT_EQ(ReadIntonCycle(db_, names[i])->Tonic, intonation.Inton.Tonic);
  }

  // The request is emptied so that the activities of the batch above do not stay in it.
  request = {};
  request.Type = TReplicaType::ChangeMode;
  request.TargetMode = 2;
  request.Root = "Lecture Sol";
  ASSERT_EQ(Send(intonation, request, &plan), TReplicaOutcome::Stored);
  EXPECT_EQ(plan.Names, QStringList({"Lecture Sol~minM"}));
  EXPECT_EQ(ReadIntonCycle(db_, "Lecture Sol~minM")->Mode, 2);
  EXPECT_EQ(ReadIntonCycle(db_, "Lecture Sol~minM")->Activite, intonation.Inton.Activite);

  // A special mode cannot be changed.
  TExchangeCycle special = intonation;
  // Mode 7 is treated as special, like mode 9 in the test above.
  special.Inton.Mode = 7;
  request.Root = "Spécial";
  EXPECT_EQ(Send(special, request), TReplicaOutcome::ModeChangeUnavailable);
  EXPECT_FALSE(ModeChangeAvailable(special));
  EXPECT_TRUE(ModeChangeAvailable(intonation));

  // A melody given another number of voices leaves its overlaps behind.
  const TExchangeCycle melody = vt::DicteeUn();
  request = {};
  request.Type = TReplicaType::ActivityOrVoices;
  request.TargetVoices = 3;
  request.Root = "Dictée 1";
  ASSERT_EQ(Send(melody, request, &plan), TReplicaOutcome::Stored);
  const auto row = ReadMeloCycle(db_, "Dictée 1~3Vx");
  ASSERT_TRUE(row);
  // Three voices are stored as 32, not as 3; the window's test shows 16 for four.
  EXPECT_EQ(row->Polyphonie, 32);
  EXPECT_EQ(row->Overlaps, 0u);
  EXPECT_EQ(row->Mode, melody.Melo.Mode);
}

TEST_F(Replication, NamesAreFreeInTheTableAndWithinTheBatch) {
  // Two names the batch wants are taken (letter case aside): each gets its
  // own "~N" proposal, with every letter of the wanted name.
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "Lec~DoMaj"));
  // Differs from "Lec~SolMaj" in letter case only, and must still count as taken.
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "lec~solmaj"));
  const TExchangeCycle source = vt::LectureSol();
  TReplicaRequest request;
  request.Keys = {0, 1, 2};
  request.Root = "Lec";
  TReplicaPlan plan;
  // One answer for each taken name, queued before the call; the third name is free and asks
  // nothing.
  vt::Dialogs().QueueAnswer(mrYes);
  vt::Dialogs().QueueAnswer(mrYes);
  ASSERT_EQ(Send(source, request, &plan), TReplicaOutcome::Stored);
  EXPECT_EQ(plan.Names, QStringList({"Lec~DoMaj~2", "Lec~SolMaj~2", "Lec~RéMaj"}));
  ASSERT_EQ(vt::Dialogs().Shown().size(), 2);
  EXPECT_EQ(vt::Dialogs().ShownTexts()[0],
            QString::fromUtf8("Le nom que vous avez choisi existe déjà\rAcceptez-vous celui-ci : \rLec~DoMaj~2"));
  // The two rows inserted first come first and are untouched; the batch follows in the order of
  // its keys.
  EXPECT_EQ(Names("ShemInton"),
            QStringList({"Lec~DoMaj", "lec~solmaj", "Lec~DoMaj~2", "Lec~SolMaj~2", "Lec~RéMaj"}));
}

// Covers the refusals made before anything is written, each compared with a snapshot of the table.
TEST_F(Replication, RefusedBatchesStoreNothing) {
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "Lec~DoMaj"));
  const TExchangeCycle source = vt::LectureSol();
  const QStringList before = Names("ShemInton");
  TReplicaRequest request;
  request.Keys = {-1, 0, 1};  // the second name is taken
  request.Root = "Lec";

  // No to the proposal: not even the replica named before it is stored.
  vt::Dialogs().QueueAnswer(mrNo);
  // Key -1 comes first and its name is free, yet it is not stored: names are settled for the whole
  // batch before the first row is written.
  EXPECT_EQ(Send(source, request), TReplicaOutcome::NameRefused);
  EXPECT_EQ(Names("ShemInton"), before);

  // No root, or no key box checked: told, nothing stored.
  const struct {
    std::vector<int> keys;
    const char* root;
    TReplicaOutcome outcome;
    const char* text;
  } refusals[] = {
      {{0}, "   ", TReplicaOutcome::EmptyRoot, "Entrez un nom de série"},
      {{}, "Lec", TReplicaOutcome::NoReplica, kNoReplicaText},
  };
  for (const auto& r : refusals) {
    // Without this, the texts of the earlier refusals would still be in the list compared below.
    vt::Dialogs().Clear();
    request.Keys = r.keys;
    request.Root = QString::fromUtf8(r.root);
    EXPECT_EQ(Send(source, request), r.outcome);
    EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList({QString::fromUtf8(r.text)}));
    EXPECT_EQ(Names("ShemInton"), before);
  }
}

// Here the names are all free and the base itself refuses a row. Of Do, Sol, Ré and La only
// "Lec~RéMaj" matches the trigger's pattern, so two rows have gone in before the failure and must
// be taken back.
TEST_F(Replication, ABatchThatFailsHalfwayLeavesTheTableAsItWas) {
  // An older row shows that undoing the batch removes no more than the batch.
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "Avant"));
  // The base refuses the third row of the batch.
  ASSERT_TRUE(QSqlQuery(db_).exec("CREATE TRIGGER refuse_re BEFORE INSERT ON ShemInton "
                                  "WHEN NEW.Nom LIKE '%~R%' BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
  const TExchangeCycle source = vt::LectureSol();
  TReplicaRequest request;
  request.Keys = {0, 1, 2, 3};  // Do, Sol, Ré, La
  request.Root = "Lec";
  TReplicaPlan plan;
  EXPECT_EQ(Send(source, request, &plan), TReplicaOutcome::Failed);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList({QString::fromUtf8(kReplicaStoreFailedText)}));
  EXPECT_EQ(Names("ShemInton"), QStringList({"Avant"}));

  // The same batch goes through once the base accepts it.
  ASSERT_TRUE(QSqlQuery(db_).exec("DROP TRIGGER refuse_re"));
  vt::Dialogs().Clear();
  EXPECT_EQ(Send(source, request, &plan), TReplicaOutcome::Stored);
  // "Avant" and the four replicas.
  EXPECT_EQ(Names("ShemInton").size(), 5);
}

}  // namespace
}  // namespace vocaris::plancraft
