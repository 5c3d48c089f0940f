// The explorer and the report program over a base another program holds
// (the sqlite3 tool inside BEGIN EXCLUSIVE): each list read and each save
// tries the base one moment, counted in SQLite's looks at it rather than
// timed, then says at once, in the suite's words, who holds it and the way
// on; a list that could not be read says so instead of showing empty, and
// the next try, the base free, does the work. The windows are built alone,
// without the programs' start: the rule comes with the connection layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <vector>
#include <memory>

#include "dbstructure/held_base.h"
#include "explorer/explorer_messages.h"
#include "explorer/optel_window.h"
#include "explorer/report_window.h"
#include "explorer/tests/explorer_fixture.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "shell/testing/base_holder.h"

namespace vocaris {
namespace {

class ExplorerHeldBase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
    SetExplorerLanguages(0);
    TForm_optel::Today = [] { return QDate(2026, 3, 31); };
    TForm1::Today = [] { return QDate(2026, 4, 2); };
    explorer_ = std::make_unique<TForm_optel>(QStringLiteral("VocarExplorer.exe1"));
    explorer_->resize(1000, 640);
    explorer_->show();
    report_ = std::make_unique<TForm1>(testing::TestBaseFolder());
    ASSERT_TRUE(report_->Connected());
    QApplication::processEvents();
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    report_.reset();
    explorer_.reset();
    TForm_optel::Today = [] { return QDate::currentDate(); };
    TForm1::Today = [] { return QDate::currentDate(); };
    SetExplorerLanguages(0);
    ClearComputerName();
  }
  QStringList ExplorerRows() const {
    QStringList users;
    const QAbstractItemModel* model = explorer_->DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r) users << model->index(r, 0).data().toString();
    return users;
  }
  void SearchDay(const char* day) {
    QTest::mouseClick(explorer_->RadioButton_date, Qt::LeftButton);
    explorer_->Edit_day->setText(day);
    explorer_->Edit_month->setText("3");
    explorer_->Edit_year->setText("2026");
    QTest::mouseClick(explorer_->Button_date, Qt::LeftButton);
  }
  // Over its grid (the report window is not shown: the note's own state).
  static bool Shown(const QLabel* note) { return note && !note->isHidden(); }

  std::unique_ptr<TForm_optel> explorer_;
  std::unique_ptr<TForm1> report_;
};

TEST_F(ExplorerHeldBase, EachReadAndSaveTriesTheBaseAMomentSaysWhoHoldsItAndWorksAtTheNextTry) {
  ASSERT_TRUE(StoreSupervisorPassword("Solfege"));
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    auto* prompt = dynamic_cast<TForm_PassWord*>(&dialog);
    if (!prompt) return 0;
    QTest::keyClicks(prompt->Edit1, "SOLFEGE");
    QTest::mouseClick(prompt->Button1, Qt::LeftButton);
    return 1;
  });
  const auto explorerNote = [&] { return explorer_->Label_NoSession; };
  const struct {
    const char* action;
    std::function<void()> prepare;  // with the base free
    std::function<void()> act;
    // The list's note while held (null: a save, whose list stays as it was).
    std::function<QLabel*()> note;
    // The work, done: checked once the base is free and the action tried again.
    std::function<bool()> done;
  } cases[] = {
      {"explorer: open a pupil's folder", nullptr,
       [&] {
         explorer_->Edit1->clear();  // closes a folder open from before
         QTest::keyClicks(explorer_->Edit1, "Bruno");
         QTest::mouseClick(explorer_->Button_Open, Qt::LeftButton);
       },
       explorerNote, [&] { return ExplorerRows() == QStringList{"Bruno", "Bruno", "Bruno"}; }},
      {"explorer: search a day",
       [&] {
         explorer_->Edit1->clear();  // every pupil's sessions
         SearchDay("1");
       }, [&] { SearchDay("15"); }, explorerNote,
       [&] { return ExplorerRows() == QStringList{"Bruno", "Chloé"}; }},
      {"explorer: delete a session", [&] { SearchDay("15"); },
       [&] {
         const QRect cell = explorer_->DBGrid1->visualRect(explorer_->DBGrid1->model()->index(0, 0));
         QTest::mouseClick(explorer_->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());  // Bruno's
         testing::Dialogs().QueueAnswer(mrYes);
         QTest::mouseClick(explorer_->Button_Delete, Qt::LeftButton);
       },
       nullptr,
       [&] {
         SearchDay("15");
         return ExplorerRows() == QStringList{"Chloé"};
       }},
      {"report: the sessions of the chosen kind", nullptr, [&] { report_->SetReportKind(0); }, [&] { return report_->Label_SessionsNote; },
       [&] { return report_->DBGrid2->model()->rowCount() > 0; }},
      {"report: the pupils, read again", nullptr, [&] { report_->Refresh(); }, [&] { return report_->Label_UsersNote; },
       [&] { return report_->DBGrid1->rowCount() == 3; }},
      {"report: the preview", nullptr, [&] { report_->Button1Click(); }, nullptr,
       [&] { return !report_->Plan().Empty(); }},
  };
  for (const int language : {0, 1}) {
    SetExplorerLanguages(static_cast<uint8_t>(language));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.action) + (language ? " (English)" : " (French)"));
      if (c.prepare) c.prepare();
      QApplication::processEvents();
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        ResetBaseHeldLooksForTesting();
        c.act();
        // One moment for the whole action: every statement after the first
        // that found the base held gave up at its first look.
        const TBaseHeldLooks looks = BaseHeldLooksForTesting();
        EXPECT_GE(looks.statements, 1);
        EXPECT_LE(looks.looks, BaseHeldLooksWithin(kInterfaceBaseWaitMs) + looks.statements - 1);
        // The held base said once; any other box is the deletion's question.
        const QStringList shown = testing::Dialogs().ShownTexts();
        EXPECT_EQ(shown.count(ExplorerBaseHeldText()), 1) << shown.join(" | ").toStdString();
        for (const QString& text : shown)
          if (text != ExplorerBaseHeldText()) EXPECT_TRUE(text.contains(" ?")) << text.toStdString();
        const QString held = ExplorerBaseHeldText();
        EXPECT_TRUE(held.contains(language ? "try again" : QString::fromUtf8("réessayez"))) << held.toStdString();
        if (c.note) {
          ASSERT_TRUE(Shown(c.note()));
          EXPECT_EQ(c.note()->text(), ListNotReadText(true));
          EXPECT_NE(c.note()->text(), ExplorerNoSessionText());
        }
      }
      QApplication::processEvents();  // the action is over
      testing::Dialogs().Clear();
      ResetBaseHeldLooksForTesting();
      if (c.prepare) c.prepare();
      c.act();
      EXPECT_TRUE(c.done());
      EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
      if (c.note) EXPECT_FALSE(Shown(c.note()) && c.note()->text() == ListNotReadText(true));
      for (const QString& text : testing::Dialogs().ShownTexts()) EXPECT_NE(text, ExplorerBaseHeldText());
    }
    // The deleted session back for the other language.
    ASSERT_TRUE(SaveSessionResult(
        testing::MelodySession("Bruno", "Cantabo vocal", testing::Day(2026, 3, 15), testing::At(9, 30)), QString()));
  }
}

// `count` sessions of two pupils on 20 March, a minute apart from 8:00.
void SaveSessionsOfTheDay(int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(SaveSessionResult(testing::MelodySession(i % 2 ? "Bruno" : "Chloé", "Cantabo vocal",
                                                         testing::Day(2026, 3, 20), testing::At(8 + i / 60, i % 60)),
                                  QString()));
}

// The moves a teacher makes in a grid of sessions, each showing other rows:
// the scroll bar, the wheel, a key, a click on a row near the end.
struct TGridMove {
  const char* name;
  std::function<void()> act;
};
std::vector<TGridMove> MovesInTheGrid(QTableView* grid) {
  return {
      {"the scroll bar", [grid] { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() - 1); }},
      {"the wheel",
       [grid] {
         const QPoint at = grid->viewport()->rect().center();
         QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(grid->viewport(), &wheel);
       }},
      {"a key", [grid] { QTest::keyClick(grid, Qt::Key_Up); }},
      {"a click on a row",
       [grid] {
         const QRect cell = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 3, 0));
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
       }},
  };
}

// A list longer than the rows read at once, scrolled while the base is held:
// the rows it could not read are said, in the language in use, never shown
// as the list's end, and the base is not tried again at every repaint; the
// next search, the base free, shows them all.
TEST_F(ExplorerHeldBase, RowsMetUnreadWhileScrollingAreSaidAndReadAtTheNextSearch) {
  constexpr int kSessions = 3 * TSessionList::kPageRows;
  ASSERT_NO_FATAL_FAILURE(SaveSessionsOfTheDay(kSessions));
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "French");
    SetExplorerLanguages(static_cast<uint8_t>(language));
    explorer_->Edit1->clear();
    SearchDay("20");
    QApplication::processEvents();
    ASSERT_EQ(explorer_->DBGrid1->model()->rowCount(), kSessions);
    ASSERT_FALSE(Shown(explorer_->Label_NoSession));
    {
      testing::TBaseHeldByAnotherProgram holder;
      testing::Dialogs().Clear();
      ResetBaseHeldLooksForTesting();
      explorer_->DBGrid1->setFocus();
      QTest::keyClick(explorer_->DBGrid1, Qt::Key_End, Qt::ControlModifier);
      explorer_->DBGrid1->viewport()->repaint();
      QApplication::processEvents();
      ASSERT_TRUE(Shown(explorer_->Label_NoSession));
      EXPECT_EQ(explorer_->Label_NoSession->text(), ListNotReadText(true));
      EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{ExplorerBaseHeldText()});
      // The rows left unread are not tried again as the grid draws.
      const int statements = BaseHeldLooksForTesting().statements;
      EXPECT_GE(statements, 1);
      for (int i = 0; i < 3; ++i) {
        explorer_->DBGrid1->viewport()->repaint();
        QApplication::processEvents();
      }
      EXPECT_EQ(BaseHeldLooksForTesting().statements, statements);
      EXPECT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      EXPECT_TRUE(explorer_->DBGrid1->model()->index(kSessions - 1, 0).data().toString().isEmpty());
    }
    testing::Dialogs().Clear();
    SearchDay("20");
    QApplication::processEvents();
    EXPECT_FALSE(Shown(explorer_->Label_NoSession));
    const QStringList rows = ExplorerRows();
    ASSERT_EQ(rows.size(), kSessions);
    EXPECT_EQ(rows.count(""), 0);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  }
}

// Rows left unread over a held base are read again by the teacher's next
// move in the list, not only at the next search: over a base still held the
// move says so once and the rows stay said as unread; the base free, the
// move shows them, and the list has no empty row left.
TEST_F(ExplorerHeldBase, RowsLeftUnreadAreReadAgainByTheNextMoveInTheList) {
  constexpr int kSessions = 3 * TSessionList::kPageRows;
  ASSERT_NO_FATAL_FAILURE(SaveSessionsOfTheDay(kSessions));
  QTableView* grid = explorer_->DBGrid1;
  const auto lastRowsShown = [&] {
    return grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(kSessions - 1, 0)).center());
  };
  for (const TGridMove& m : MovesInTheGrid(grid)) {
    SCOPED_TRACE(m.name);
    explorer_->Edit1->clear();
    SearchDay("20");
    QApplication::processEvents();
    ASSERT_EQ(grid->model()->rowCount(), kSessions);
    {
      testing::TBaseHeldByAnotherProgram holder;
      grid->setFocus();
      QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
      grid->viewport()->repaint();
      QApplication::processEvents();
      ASSERT_TRUE(lastRowsShown());
      ASSERT_TRUE(Shown(explorer_->Label_NoSession));
      testing::Dialogs().Clear();
      // Still held: the move tries once more and says so once.
      m.act();
      grid->viewport()->repaint();
      QApplication::processEvents();
      EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{ExplorerBaseHeldText()});
      ASSERT_TRUE(Shown(explorer_->Label_NoSession));
      EXPECT_EQ(explorer_->Label_NoSession->text(), ListNotReadText(true));
      EXPECT_TRUE(grid->model()->index(kSessions - 1, 0).data().toString().isEmpty());
    }
    testing::Dialogs().Clear();
    ResetBaseHeldLooksForTesting();
    m.act();
    QApplication::processEvents();
    EXPECT_FALSE(Shown(explorer_->Label_NoSession));
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
    const QStringList rows = ExplorerRows();
    ASSERT_EQ(rows.size(), kSessions);
    EXPECT_EQ(rows.count(""), 0);
    EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
  }
}

// The report program's pupils, left unread over a held base, are read again
// by the next action that uses them, not only when the window comes back to
// the front (which the window here never does): over a base still held the
// action says so once and the list stays said as unread; the base free, the
// pupils are there.
TEST_F(ExplorerHeldBase, TheReportsPupilsLeftUnreadAreReadAgainByTheNextActionThatUsesThem) {
  QTableWidget* users = report_->DBGrid1;
  const struct {
    const char* action;
    std::function<void()> act;
  } actions[] = {
      {"a click in the list",
       [&] {
         const QPoint at(20, 10);
         QMouseEvent press(QEvent::MouseButtonPress, at, users->viewport()->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(users->viewport(), &press);
         QMouseEvent release(QEvent::MouseButtonRelease, at, users->viewport()->mapToGlobal(at), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(users->viewport(), &release);
       }},
      {"a key in the list", [&] { QTest::keyClick(users, Qt::Key_Down); }},
      {"the selected pupils' report chosen", [&] { report_->SetReportKind(2); }},
      {"the preview", [&] { report_->Button1Click(); }},
      {"a pupil added to the selection", [&] { report_->Button5Click(); }},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.action);
    report_->SetReportKind(1);
    report_->Memo1->clear();
    ASSERT_EQ(users->rowCount(), 3);
    {
      testing::TBaseHeldByAnotherProgram holder;
      report_->Refresh();
      QApplication::processEvents();
      ASSERT_TRUE(Shown(report_->Label_UsersNote));
      testing::Dialogs().Clear();
      a.act();
      QApplication::processEvents();
      const QStringList shown = testing::Dialogs().ShownTexts();
      EXPECT_EQ(shown.count(ExplorerBaseHeldText()), 1) << shown.join(" | ").toStdString();
      ASSERT_TRUE(Shown(report_->Label_UsersNote));
      EXPECT_EQ(report_->Label_UsersNote->text(), ListNotReadText(true));
    }
    QApplication::processEvents();
    testing::Dialogs().Clear();
    a.act();
    QApplication::processEvents();
    EXPECT_FALSE(Shown(report_->Label_UsersNote));
    EXPECT_EQ(users->rowCount(), 3);
    for (const QString& text : testing::Dialogs().ShownTexts()) EXPECT_NE(text, ExplorerBaseHeldText());
  }
  // The pupil added last, once the list was read again, is one of the base's.
  EXPECT_EQ(report_->SelectedUsers(), QStringList{"Anne"});
}

// The report program's sessions, scrolled while the base is held: the rows
// it could not read are said over the grid, never shown as blank rows, and
// painting does not try them again; the next action that shows the grid
// tries them once (over a base still held, said once), and, the base free,
// shows every row and takes the note away.
TEST_F(ExplorerHeldBase, TheReportsSessionsLeftUnreadAreSaidAndReadAgainByTheNextAction) {
  constexpr int kSessions = 3 * TAttendanceGridModel::kPageRows;
  ASSERT_NO_FATAL_FAILURE(SaveSessionsOfTheDay(kSessions));
  report_->show();
  QTableView* grid = report_->DBGrid2;
  const auto note = [&] { return report_->Label_SessionsNote; };
  const auto rows = [&] {
    QStringList users;
    for (int r = 0; r < grid->model()->rowCount(); ++r) users << grid->model()->index(r, 0).data().toString();
    return users;
  };
  const auto lastRowShown = [&] {
    const QRect last = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0));
    return grid->viewport()->rect().contains(last.center());
  };
  std::vector<TGridMove> actions = MovesInTheGrid(grid);
  actions.push_back({"another kind of report", [&] { report_->SetReportKind(0); }});
  actions.push_back({"the preview", [&] { report_->Button1Click(); }});
  for (const TGridMove& a : actions) {
    SCOPED_TRACE(a.name);
    report_->SetReportKind(1);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QApplication::processEvents();
    ASSERT_GE(grid->model()->rowCount(), kSessions);
    ASSERT_FALSE(Shown(note()));
    {
      testing::TBaseHeldByAnotherProgram holder;
      testing::Dialogs().Clear();
      ResetBaseHeldLooksForTesting();
      grid->setFocus();
      QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
      grid->viewport()->repaint();
      QApplication::processEvents();
      ASSERT_TRUE(lastRowShown());
      ASSERT_TRUE(Shown(note()));
      EXPECT_EQ(note()->text(), ListNotReadText(true));
      EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{ExplorerBaseHeldText()});
      // Painting does not try the rows again.
      const int statements = BaseHeldLooksForTesting().statements;
      for (int i = 0; i < 3; ++i) {
        grid->viewport()->repaint();
        QApplication::processEvents();
      }
      EXPECT_EQ(BaseHeldLooksForTesting().statements, statements);
      // Still held: the action tries once more and says so once.
      testing::Dialogs().Clear();
      a.act();
      grid->viewport()->repaint();
      QApplication::processEvents();
      const QStringList shown = testing::Dialogs().ShownTexts();
      EXPECT_EQ(shown.count(ExplorerBaseHeldText()), 1) << shown.join(" | ").toStdString();
      ASSERT_TRUE(Shown(note()));
      EXPECT_EQ(note()->text(), ListNotReadText(true));
    }
    QApplication::processEvents();
    testing::Dialogs().Clear();
    ResetBaseHeldLooksForTesting();
    a.act();
    grid->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_FALSE(Shown(note()));
    for (const QString& text : testing::Dialogs().ShownTexts()) EXPECT_NE(text, ExplorerBaseHeldText());
    const QStringList listed = rows();
    ASSERT_GE(listed.size(), kSessions);
    EXPECT_EQ(listed.count(""), 0);
    EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
  }
  // Sessions that could not even be counted: the next key or click in the
  // grid reads the whole list again.
  for (const bool key : {true, false}) {
    SCOPED_TRACE(key ? "counted again by a key" : "counted again by a click");
    {
      testing::TBaseHeldByAnotherProgram holder;
      ResetBaseHeldLooksForTesting();
      report_->SetReportKind(0);
    }
    QApplication::processEvents();
    ASSERT_TRUE(Shown(note()));
    EXPECT_EQ(grid->model()->rowCount(), 0);
    if (key)
      QTest::keyClick(grid, Qt::Key_Down);
    else
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(Shown(note()));
    EXPECT_GE(grid->model()->rowCount(), kSessions);
  }
}

}  // namespace
}  // namespace vocaris
