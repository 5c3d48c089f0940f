// The rules of the curriculum session: which cycles follow a validated one,
// the objective each window gets, the share of a time limit, and the order
// in which the open cycles get their windows; then the sequence as the main
// window runs it, with stand-in exercise windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <functional>

#include "curriculum/curriculum_model.h"
#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_reading.h"
#include "shell/curriculum_session.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/store_wait.h"
#include "shell/testing/base_holder.h"
#include "shell/testing/installed_base.h"
#include "shell/unsaved_session.h"

namespace vocaris {
namespace {

TDateTime Hms(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

// A pupil whose open cycles are the entries at `indexes` of `cadres`, with
// the given progress texts.
TUser Pupil(const QStringList& cadres, const QList<int>& indexes, const QStringList& progress) {
  TUser u;
  u.Name = "Anne";
  u.Code = 3;
  for (int k = 0; k < indexes.size(); ++k) {
    u.Cycles << cadres[indexes[k]];
    u.CycleIndexes << QString::number(indexes[k]);
    u.CycleStates << "01";
    u.CycleProgress << progress[k];
  }
  return u;
}

TCycleStart FakeStart(const QString& entry) { return {"S" + CycleNameFromEntry(entry), "P"}; }

TEST(CurriculumSession, FollowUpsAreTheChildrenOfTheTreeOrTheNextEntryWhenItSkipsASteps) {
  struct Case {
    QStringList cadres;
    int p;
    QList<int> expected;
  };
  const Case cases[] = {
      {{"10%A", "11%C", "12%D", "20%B"}, 0, {1}},          // D is C's child, B a new root
      {{"10%A", "11%C", "12%D", "20%B"}, 1, {2}},
      {{"10%A", "11%C", "12%D", "20%B"}, 2, {}},           // B is shallower: the scan stops
      {{"10%A", "11%C", "12%D", "20%B"}, 3, {}},           // the last entry
      {{"10%A", "12%X", "12%Y", "11%Z"}, 0, {1, 3}},       // skipped step: only the first of them
      {{"10%A", "11%B", "12%B1", "11%C", "20%D"}, 0, {1, 3}},
      {{"10%A", "1x%B"}, 0, {}},                           // a step that is not a number reads 0
      {{"10%A"}, 5, {}},                                   // an index beyond the list
  };
  for (const Case& c : cases) EXPECT_EQ(FollowUpsOf(c.cadres, c.p), c.expected) << c.cadres.join(' ').toStdString();
}

TEST(CurriculumSession, ValidatedCyclesGiveWayToTheirFollowUpsInPlaceAndTheRestStay) {
  const QStringList cadres{"10%A", "11%C", "12%D", "20%B"};
  struct Case {
    QList<int> open;
    QStringList progress;
    QStringList cycles, indexes, states;
    bool remains;
  };
  const Case cases[] = {
      // A validated: C takes its place, B stays; the stored lines start with 11% and 23%.
      {{0, 3}, {"00@", "x"}, {"11%C", "20%B"}, {"1", "3"}, {"SC", "01"}, true},
      // Nothing validated: nothing changes.
      {{0, 3}, {"00", ""}, {"10%A", "20%B"}, {"0", "3"}, {"01", "01"}, true},
      // C validated later: D replaces it.
      {{1, 3}, {"0@", ""}, {"12%D", "20%B"}, {"2", "3"}, {"SD", "01"}, true},
      // The last cycles validated without follow-ups: nothing remains.
      {{2, 3}, {"@", "00@"}, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    TUser u = Pupil(cadres, c.open, c.progress);
    TCurriculumSession session(u);
    session.StartState = FakeStart;
    EXPECT_EQ(session.AnyValidated(), c.progress.join("").contains('@'));
    EXPECT_EQ(session.AdvanceValidated(cadres), c.remains);
    EXPECT_EQ(u.Cycles, c.cycles);
    EXPECT_EQ(u.CycleIndexes, c.indexes);
    EXPECT_EQ(u.CycleStates, c.states);
    EXPECT_EQ(u.CycleProgress.size(), c.cycles.size());
    EXPECT_EQ(session.OpenCycleCount(), c.cycles.size());
  }
  // The text stored for the first case.
  TUser u = Pupil(cadres, {0, 3}, {"00@", "x"});
  TCurriculumSession session(u);
  session.StartState = FakeStart;
  session.AdvanceValidated(cadres);
  EXPECT_EQ(CurrentCycleText(u), QString("11%SC") + kProgressSeparator + "P\r\n23%01" + kProgressSeparator + "x\r\n");
}

TEST(CurriculumSession, EachWindowGetsTheCycleObjectiveUnlessTheSessionIsTimeLimited) {
  TUser u = Pupil({"10%A", "20%B", "30%C"}, {0, 1, 2}, {"", "", ""});
  TCurriculumSession session(u);
  const TCycleObjective byCount{2, 0, 30}, byTime{1, Hms(0, 10, 0), 0}, none{};
  struct Case {
    bool limited;
    TDateTime limit;
    TCycleObjective own;
    int32_t count;
    TDateTime time;
  };
  const Case cases[] = {
      {false, 0, byCount, 30, 0},
      {false, 0, byTime, 0, Hms(0, 10, 0)},
      {false, 0, none, 0, 0},                                // a harmony cycle has none of its own
      {true, Hms(0, 15, 0), byCount, 0, Hms(0, 5, 0)},       // 15 minutes over three cycles
      {true, Hms(0, 15, 0), none, 0, Hms(0, 5, 0)},
      {true, 1.0 + Hms(1, 30, 0), byTime, 0, Hms(0, 30, 0)},  // only the time of day counts
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(session.Begin(c.limited, c.limit));
    const TCycleWindowObjective got = session.ObjectiveOf(c.own);
    EXPECT_EQ(got.Count, c.count);
    EXPECT_NEAR(got.Time, c.time, 1e-9);
  }
}

TEST(CurriculumSession, TheOpenCyclesGetTheirWindowsInTurnAndNoneStartsWithoutCycles) {
  TUser u = Pupil({"10%A", "50%H", "40%R"}, {0, 1, 2}, {"", "", ""});
  TCurriculumSession session(u);
  ASSERT_TRUE(session.Begin(false, 0));
  QStringList order;
  do order << session.CurrentEntry();
  while (session.Next());
  EXPECT_EQ(order, (QStringList{"10%A", "50%H", "40%R"}));
  EXPECT_EQ(session.CurrentEntry(), QString());

  // Modules: a harmony cycle runs in the interval window; unknown digits have none.
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("10%A")), TModule::Intervals);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("50%H")), TModule::Intervals);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("20%I")), TModule::Intonation);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("30%M")), TModule::Melody);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("40%R")), TModule::Rhythm);
  EXPECT_EQ(ModuleOfCycleType(CycleTypeOfEntry("60%X")), std::nullopt);

  TUser nobody;
  TCurriculumSession empty(nobody);
  EXPECT_FALSE(empty.Begin(true, Hms(0, 15, 0)));
  EXPECT_EQ(empty.CycleTime, 0);
}

// ---------------------------------------------------------------- through the main window

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class TSessionLogin : public QObject, public TMessageReceiver, public TLoginWindowLink {
public:
  TSessionLogin() { handle_ = RegisterWindow(this); }
  ~TSessionLogin() override { UnregisterWindow(handle_); }
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  QString LoginName() const override { return "Zoé"; }
  uint16_t LoginCode() const override { return 4; }
  QString LoginSchema() const override { return "Court"; }
  QString LoginCycles() const override { return QString(); }
  bool TimeLimitChecked() const override { return limited; }
  bool EvolutionChecked() const override { return true; }
  TDateTime TimeLimit() const override { return limit; }
  int Tag() const override { return 0; }
  WindowHandle Handle() const override { return handle_; }
  void ShowWindow() override {}
  void CloseWindow() override { PostWindowMessage(MainWindow(), MsgChildClosed, 25, 0); }
  bool limited = false;
  TDateTime limit = 0;

private:
  WindowHandle handle_;
};

// An exercise window that only says it has closed.
class TCycleWindow : public QObject, public TMessageReceiver, public TExerciseWindowLink {
public:
  TCycleWindow() { handle_ = RegisterWindow(this); }
  ~TCycleWindow() override { UnregisterWindow(handle_); }
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const override { return handle_; }
  void ShowWindow() override {}
  void BringBack() override {}
  void CloseWindow() override { PostWindowMessage(MainWindow(), MsgChildClosed, 6, 0); }
  void Relabel() override {}

private:
  WindowHandle handle_;
};

struct TOpened {
  QString entry;
  int32_t count;
  TDateTime time;
};

class CurriculumSessionProgram : public ::testing::Test {
protected:
  void SetUp() override {
    FreeCurriculumData();
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Zoé"}));
    InterfaceLanguage = 0;
    RegisterLoginWindow([this](QWidget*) {
      auto made = std::make_unique<TSessionLogin>();
      made->limited = limited_;
      made->limit = limit_;
      login_ = made.get();
      return made;
    });
    // Every interval cycle's window validates its cycle when `validate` says so.
    RegisterCycleOpener(TModule::Intervals, [this](TUser& user, int n, int32_t count, TDateTime time) {
      opened_.push_back({user.Cycles[n - 1], count, time});
      if (validate_) user.CycleProgress[n - 1] += "@";
      auto w = std::make_unique<TCycleWindow>();
      last_ = w.get();
      return w;
    });
    db_ = OpenCurriculumData().SchemaBase();
  }
  void TearDown() override {
    RegisterLoginWindow(nullptr);
    RegisterCycleOpener(TModule::Intervals, nullptr);
    db_ = QSqlDatabase();
    FreeCurriculumData();
    ExitVocaris();
  }
  void Enrol(const QStringList& cadres) {
    ASSERT_TRUE(testing::InsertCurriculum(db_, "Court", cadres));
    TDataModule1 module;
    ASSERT_TRUE(EnrolUser(module, "Zoé", "Court"));
  }
  void LogIn(TForm_Vocaris& main) {
    main.Router().ClickUserBlock(main.Block(kUserBlock));
    ASSERT_NE(login_, nullptr);
    SendWindowMessage(main.Handle(), MsgLoginDone, 0, login_->Handle());
  }
  // The open window closes, as an exercise window does at its end.
  void CloseCycleWindow() {
    ASSERT_NE(last_, nullptr);
    TCycleWindow* w = last_;
    last_ = nullptr;
    w->CloseWindow();
    Pump();
  }

  QSqlDatabase db_;
  TSessionLogin* login_ = nullptr;
  TCycleWindow* last_ = nullptr;
  std::vector<TOpened> opened_;
  bool validate_ = false, limited_ = false;
  TDateTime limit_ = 0;
};

TEST_F(CurriculumSessionProgram, CompletingTheCurriculumTakesThePupilOffItAndSaysSo) {
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "A", {{"Event", 20.0}}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "H", {}));
  ASSERT_NO_FATAL_FAILURE(Enrol({"10%A", "50%H"}));
  validate_ = true;
  testing::Dialogs().Clear();
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].count, 20);  // the cycle's own objective
  EXPECT_EQ(main.Router().OpenExerciseCount, 1);
  EXPECT_EQ(main.Router().Tag, kExerciseWorkingTag);
  // The exit label does not close the main window during the session; it
  // says how to stop the session.
  main.Label2Click();
  EXPECT_TRUE(main.Router().EvolutionMode);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains("Quittez d'abord l'exercice ouvert"));
  testing::Dialogs().Clear();
  ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1].entry, "50%H");  // a harmony cycle runs in the interval window
  EXPECT_EQ(opened_[1].count, 0);
  EXPECT_EQ(opened_[1].time, 0);
  EXPECT_TRUE(main.Block(kUserBlock)->Disabled());
  ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());

  EXPECT_FALSE(main.Router().EvolutionMode);
  EXPECT_EQ(main.CurrentUser.Code, 0);
  const QStringList texts = testing::Dialogs().ShownTexts();
  EXPECT_TRUE(texts.contains(GetMessageText(761))) << texts.join('|').toStdString();
  EXPECT_FALSE(texts.contains(GetMessageText(837)));
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(db_, "Court");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->Users.isEmpty());
  EXPECT_FALSE(row->Locked);
  const QVariantList user =
      testing::Row(QString::fromUtf8("SELECT Schema, CurrentCycle, Evolution FROM VocarUser WHERE \"Prénom\" = 'Zoé'"));
  ASSERT_EQ(user.size(), 3);
  EXPECT_EQ(user[0].toString(), "");
  EXPECT_EQ(user[1].toString(), "");
  EXPECT_FALSE(user[2].toBool());
}

// Closing a window of the session (its exit button, its close box) never
// opens the next cycle unannounced: the pupil is told which cycle comes and
// may stop there, the progress saved and the cycles left kept for later;
// the next session starts again with the first cycle, as the question says.
TEST_F(CurriculumSessionProgram, BeforeTheNextCycleThePupilIsToldWhatComesAndMayStop) {
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "A", {}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "B", {}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "C", {}));
  ASSERT_NO_FATAL_FAILURE(Enrol({"10%A", "10%B", "10%C"}));
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = language;
    opened_.clear();
    testing::Dialogs().Clear();
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());  // the first cycle opens at the login
    testing::Dialogs().QueueAnswer(mrYes);
    ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
    ASSERT_EQ(opened_.size(), 2u);
    ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
    const DialogRequest asked = testing::Dialogs().Shown()[0];
    EXPECT_EQ(asked.buttons, DialogButton::Yes | DialogButton::No);
    const QString named = language == 0 ? QString("«\u00A0B\u00A0»") : QString("\u201CB\u201D");
    const QString position = language == 0 ? QString("cycle 2 sur 3") : QString("cycle 2 of 3");
    const QString again = language == 0 ? QString("la prochaine session reprendra au premier cycle")
                                        : QString("the next session starts again with the first cycle");
    for (const QString& part : {named, position, QString("(Spanivo)"), again})
      EXPECT_TRUE(asked.text.contains(part)) << asked.text.toStdString();

    // "No": no third window; the session ends as after its last window.
    testing::Dialogs().Clear();
    testing::Dialogs().QueueAnswer(mrNo);
    ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(main.Router().OpenExerciseCount, 0);
    EXPECT_FALSE(main.Router().EvolutionMode);
    EXPECT_EQ(main.CurrentUser.Code, 0);
    EXPECT_FALSE(main.Block(kUserBlock)->Disabled());
    const QStringList texts = testing::Dialogs().ShownTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(language == 0 ? QString("«\u00A0C\u00A0»") : QString("\u201CC\u201D"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], GetMessageText(837));
    // Every cycle stays open for the next session, which opens the first.
    const QStringList lines = SplitListLines(
        testing::Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Zoé'")).value(0).toString());
    EXPECT_EQ(lines.size(), 3);
    ASSERT_NO_FATAL_FAILURE(LogIn(main));
    ASSERT_EQ(opened_.size(), 3u);
    EXPECT_EQ(opened_[2].entry, "10%A");
    testing::Dialogs().QueueAnswer(mrNo);
    ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
    EXPECT_FALSE(main.Router().EvolutionMode);
  }
  InterfaceLanguage = 0;
}

TEST_F(CurriculumSessionProgram, CyclesWithoutAWindowArePassedOverAndKeptAndTheTimeLimitIsShared) {
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "A", {{"Event", 20.0}}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemRythmo", "R", {}));
  ASSERT_NO_FATAL_FAILURE(Enrol({"10%A", "40%R", "70%X", "10%B"}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "B", {}));
  limited_ = true;
  limit_ = Hms(0, 15, 0) + 46000;  // the picker's date does not count
  testing::Dialogs().Clear();
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main));
  // Four open cycles share the quarter of an hour, whatever their own objective.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].count, 0);
  EXPECT_NEAR(opened_[0].time * 86400.0, 225.0, 1e-6);
  // The main window during the session, in both languages, over its picture.
  main.show();
  main.BackgroundBitmap();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    main.ApplyLanguage(language);
    EXPECT_TRUE(main.Label1->text().endsWith("(" + GetMessageText(1172) + ")"));
    EXPECT_TRUE(main.windowTitle().endsWith(" *** " + GetMessageText(1172)));
    EXPECT_TRUE(main.grab().save(::vocaris::testing::ScreenshotFolder() + "/main_session_" + (language ? "en" : "fr") + ".png"));
  }
  main.ApplyLanguage(0);
  main.CurrentUser.CycleProgress[0] = "0303";
  ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
  // The rhythm cycle (no window in this program) and the unknown module are
  // passed over with a note; the last cycle opens.
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1].entry, "10%B");
  const QString texts = testing::Dialogs().ShownTexts().join('|');
  EXPECT_TRUE(texts.contains("\"R\"")) << texts.toStdString();
  EXPECT_TRUE(texts.contains("Type de cycle indéfini")) << texts.toStdString();
  ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());

  EXPECT_FALSE(main.Router().EvolutionMode);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().contains(GetMessageText(837)));
  const QStringList lines = SplitListLines(
      testing::Row(QString::fromUtf8("SELECT CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Zoé'")).value(0).toString());
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "10%01" + QString(kProgressSeparator) + "0303");
  EXPECT_TRUE(lines[1].startsWith("41%"));
  EXPECT_TRUE(lines[2].startsWith("72%"));
  EXPECT_TRUE(lines[3].startsWith("13%01"));
  // Still enrolled.
  EXPECT_EQ(ReadCurriculumRow(db_, "Court")->Users, QStringList{"Zoé"});
}

// Zoé's place in her curriculum is kept as her session ends over a base
// another program holds (this computer, PC1, ends before it lets go); then
// another computer, with settings of its own over the same base, enrols her
// in another curriculum, takes her off hers, or moves her on in it. At
// PC1's next start that computer's change stays and nothing stays kept; a
// place nobody changed meanwhile goes in.
TEST_F(CurriculumSessionProgram, APlaceKeptOverAHeldBaseNeverGoesOverAnotherComputersChange) {
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "A", {}));
  ASSERT_TRUE(testing::InsertCycle(db_, "ShemInter", "B", {}));
  ASSERT_NO_FATAL_FAILURE(Enrol({"10%A"}));
  ASSERT_TRUE(testing::InsertCurriculum(db_, "Long", {"10%B"}));
  const QString moved = "10%01" + QString(kProgressSeparator) + "0909\r\n";
  const struct {
    const char* name;
    std::function<bool(TDataModule1&)> elsewhere;  // PC2's change; none: nothing
    const char* schema;                            // what her row holds in the end
    QString place;                                 // empty: what PC1 kept
  } cases[] = {
      {"enrolled in another curriculum", [](TDataModule1& m) { return EnrolUser(m, "Zoé", "Long"); }, "Long", ""},
      {"taken off her curriculum", [](TDataModule1& m) { return UnenrolUser(m, "Zoé", "Court"); }, "", ""},
      {"moved on in hers", [&moved](TDataModule1& m) { return StoreCurrentCycle(m, "Zoé", moved); }, "Court", moved},
      {"left alone", nullptr, "Court", QString()},
  };
  const QByteArray pc1Settings = qgetenv("VOCARIS_REGISTRY_USER");
  const QByteArray pc2Settings = QFile::encodeName(testing::TestRoot() + "/pc2/config/user.reg.ini");
  const auto beComputer = [](const char* name, const QByteArray& settings) {
    qputenv("VOCARIS_COMPUTER_NAME", name);
    qputenv("VOCARIS_REGISTRY_USER", settings);
    ReadComputerName();
  };
  SetInterfaceThreadBaseWaitMs(TStoreWait::kTryNowMs);
  SetBackgroundStoreWaitForTesting(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Enrolled in "Court" from its first cycle, as after her enrolment.
      TDataModule1 module;
      ASSERT_TRUE(EnrolUser(module, "Zoé", "Court"));
    }
    beComputer("PC1", pc1Settings);
    QString kept;
    {
      TForm_Vocaris main;
      ASSERT_NO_FATAL_FAILURE(LogIn(main));
      main.CurrentUser.CycleProgress[0] = "0303";
      {
        testing::TBaseHeldByAnotherProgram holder;
        ASSERT_NO_FATAL_FAILURE(CloseCycleWindow());
        kept = KeptPupilFields("Zoé").value("CurrentCycle").toString();
        ASSERT_TRUE(kept.startsWith("10%01")) << "the place kept: " << kept.toStdString();
        // PC1's run ends while the base is still held: its place waits for the next start.
        EndBackgroundStores();
      }
    }
    beComputer("PC2", pc2Settings);
    if (c.elsewhere) {
      TDataModule1 module;
      ASSERT_TRUE(c.elsewhere(module));
    }
    EXPECT_TRUE(KeptPupilFields("Zoé").isEmpty()) << "PC2 has settings of its own";
    beComputer("PC1", pc1Settings);
    TellSessionsOfLastRun();  // PC1's next start
    const QVariantList row =
        testing::Row(QString::fromUtf8("SELECT Schema, CurrentCycle FROM VocarUser WHERE \"Prénom\" = 'Zoé'"));
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].toString(), c.schema);
    EXPECT_EQ(row[1].toString(), c.elsewhere ? c.place : kept);
    EXPECT_TRUE(KeptPupilFields("Zoé").isEmpty()) << "kept for ever";
    testing::Dialogs().Clear();
  }
  SetBackgroundStoreWaitForTesting(0);
  SetInterfaceThreadBaseWaitMs(0);
}

}  // namespace
}  // namespace vocaris
