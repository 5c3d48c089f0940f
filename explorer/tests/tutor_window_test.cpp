// Tutors: their rows and the pupils' tutor field under the users lock, the
// tutor window in its three modes opened from the explorer's tutor menu after
// the supervisor password, and the base folder chooser.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "dbstructure/held_base.h"
#include "explorer/explorer_messages.h"
#include "explorer/folder_chooser.h"
#include "explorer/optel_window.h"
#include "explorer/report_window.h"
#include "explorer/tests/explorer_fixture.h"
#include "explorer/tutor_window.h"
#include "foundation/message_tables.h"
#include "platform/testing/spawned_process.h"
#include "shell/base_dir.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "shell/testing/base_holder.h"

namespace vocaris {
namespace {

QString PupilTutor(QSqlDatabase db, const char* pupil) {
  QSqlQuery q(db);
  q.prepare("SELECT Tuteur FROM VocarUser WHERE \"Prénom\" = ?");
  q.addBindValue(QString::fromUtf8(pupil));
  return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("?");
}

class Tutors : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
    module_ = std::make_unique<TDataModule2>();
    ASSERT_TRUE(module_->Connected());
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    module_.reset();
    SetExplorerLanguages(0);
    ClearComputerName();
  }
  virtual QSqlDatabase Db() { return module_->Base(); }
  void HoldUsersLockElsewhere(bool held) {
    QFile lock(testing::TestBaseFolder() + "/NetDir/Vcusersdb.jlk");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(held ? "ljqzn31\r\nPC2" : "free\r\n");
  }
  std::unique_ptr<TDataModule2> module_;
};

TEST_F(Tutors, SameNamesIgnoreBlanksCaseAndSomeAccents) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"Jean Marc", "JeanMarc", true},   {"mme dupre", "Mme Dupré", true},
               {"Hélène", "HELENE", true},         {"Côte", "cote", true},
               {"Jean-Marc", "Jean Marc", false},  {"Dupré", "Duprè", true},
               {"Anne", "Annie", false}};
  for (const auto& c : cases)
    EXPECT_EQ(SameTutorName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
}

TEST_F(Tutors, CreatingGivingAndTakingBackPupilsUnderTheUsersLock) {
  EXPECT_EQ(TutorNames(Db()), (QStringList{"M. Roux", "Mme Dupré"}));
  EXPECT_FALSE(CreateTutor(Db(), "mme dupre"));  // the same tutor
  EXPECT_TRUE(CreateTutor(Db(), "Mlle Voisin"));
  EXPECT_EQ(TutorNames(Db()).size(), 3);

  // The lists of a tutor's pupils and of the others.
  auto names = [](const QVector<TTutorPupil>& rows) {
    QStringList n;
    for (const TTutorPupil& p : rows) n << p.name;
    return n;
  };
  EXPECT_EQ(names(ListTutorPupils(Db(), "mme dupré")), (QStringList{"Anne", "Bruno"}));
  EXPECT_EQ(names(ListOtherPupils(Db(), "Mme Dupré")), QStringList{"Chloé"});

  // Another computer holds the users: the teacher gives up, nothing changes.
  HoldUsersLockElsewhere(true);
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_FALSE(SetPupilTutor(Db(), "Chloé", "Mlle Voisin"));
  EXPECT_EQ(PupilTutor(Db(), "Chloé"), "M. Roux");
  HoldUsersLockElsewhere(false);
  EXPECT_TRUE(SetPupilTutor(Db(), "chloé", "Mlle Voisin"));
  EXPECT_EQ(PupilTutor(Db(), "Chloé"), "Mlle Voisin");
  EXPECT_TRUE(SetPupilTutor(Db(), "Anne", "0"));  // leaves her tutor: "0", not empty
  EXPECT_EQ(PupilTutor(Db(), "Anne"), "0");
  EXPECT_EQ(testing::LockFileBytes("Vcusersdb.jlk").left(4), QByteArray("free"));
}

TEST_F(Tutors, DeletingATutorLeavesNoPupilNamingIt) {
  EXPECT_TRUE(DeleteTutor(Db(), "Mme Dupré"));
  EXPECT_EQ(TutorNames(Db()), QStringList{"M. Roux"});
  EXPECT_EQ(PupilTutor(Db(), "Anne"), "0");
  EXPECT_EQ(PupilTutor(Db(), "Bruno"), "0");
  EXPECT_EQ(PupilTutor(Db(), "Chloé"), "M. Roux");
  // Refused by the lock: the tutor and its pupils stay together.
  HoldUsersLockElsewhere(true);
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_FALSE(DeleteTutor(Db(), "M. Roux"));
  EXPECT_EQ(TutorNames(Db()), QStringList{"M. Roux"});
  EXPECT_EQ(PupilTutor(Db(), "Chloé"), "M. Roux");
}

class TutorWindow : public Tutors {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Tutors::SetUp());
    TForm_optel::Today = [] { return QDate(2026, 3, 31); };
    ASSERT_TRUE(StoreSupervisorPassword("Solfege"));
    module_.reset();  // one query module at a time: the window's
    w_ = std::make_unique<TForm_optel>(QStringLiteral("VocarExplorer.exe1"));
    w_->resize(1000, 640);
    w_->show();
    QApplication::processEvents();
    testing::Dialogs().Clear();
  }
  void TearDown() override {
    w_.reset();
    TForm_optel::Today = [] { return QDate::currentDate(); };
    Tutors::TearDown();
  }
  // Opens the tutor menu's command; `work` runs on the tutor window, in
  // the window's own modal loop when `inItsLoop`, as the teacher meets it.
  void RunTutorCommand(QAction* command, const std::function<void(TForm_Tuteur&)>& work, bool inItsLoop = false) {
    bool seen = false;
    testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
      if (auto* prompt = dynamic_cast<TForm_PassWord*>(&dialog)) {
        QTest::keyClicks(prompt->Edit1, "solfege");
        QTest::mouseClick(prompt->Button1, Qt::LeftButton);
        return 1;
      }
      auto* tutors = dynamic_cast<TForm_Tuteur*>(&dialog);
      if (!tutors) return 0;
      seen = true;
      if (inItsLoop) {
        QTimer::singleShot(0, tutors, [&work, tutors] {
          EXPECT_EQ(QApplication::activeModalWidget(), tutors);
          work(*tutors);
          QTest::mouseClick(tutors->Button_Exit, Qt::LeftButton);
        });
        return tutors->exec();
      }
      tutors->show();
      QApplication::processEvents();
      work(*tutors);
      QTest::mouseClick(tutors->Button_Exit, Qt::LeftButton);
      return 0;
    });
    emit w_->TuteurMenu->aboutToShow();
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(seen);
    QApplication::processEvents();
  }
  QSqlDatabase Db() override { return w_->Module().Base(); }
  void ClickCell(QTableWidget* grid, int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
  }
  bool GridIsEmpty() const { return w_->DBGrid1->model()->rowCount() == 0; }
  static QStringList Column(QTableWidget* grid) {
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r) names << grid->item(r, 0)->text();
    return names;
  }
  std::unique_ptr<TForm_optel> w_;
};

TEST_F(TutorWindow, ANewTutorTakesPupilsFromTheRightList) {
  RunTutorCommand(w_->NewTuteur, [&](TForm_Tuteur& t) {
    EXPECT_EQ(t.Mode(), 1);
    EXPECT_TRUE(t.windowTitle().endsWith(FrenchMessageText(681)));
    EXPECT_EQ(Column(t.DBGrid1), (QStringList{"Anne", "Bruno", "Chloé"}));  // every pupil with a tutor field
    EXPECT_FALSE(t.Button_Out->isEnabled());
    QTest::keyClicks(t.Edit1, "  mme dupre");  // leading blanks go; the name exists
    EXPECT_EQ(t.Edit1->text(), "mme dupre");
    EXPECT_FALSE(t.Button_TutorCreate->isVisible());
    EXPECT_TRUE(t.Label_NewName->text().startsWith(FrenchMessageText(323)));
    t.Edit1->selectAll();
    QTest::keyClicks(t.Edit1, "Mlle Voisin");
    ASSERT_TRUE(t.Button_TutorCreate->isVisible());
    EXPECT_EQ(t.Button_TutorCreate->text(), FrenchMessageText(330) + "Mlle Voisin");
    QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
    EXPECT_EQ(t.CurrentTutor(), "Mlle Voisin");
    EXPECT_TRUE(t.Button_MoreOne->isVisible());
    // The colon keeps to its words however the line wraps.
    EXPECT_TRUE(t.Label_NewName->text().startsWith(QString::fromUtf8("Nouveau tuteur enregistré\u00a0:\n")))
        << t.Label_NewName->text().toStdString();
    ClickCell(t.DBGrid1, 2);
    QTest::mouseClick(t.Button_Out, Qt::LeftButton);  // "<": Chloé is adopted
    EXPECT_EQ(Column(t.DBGrid2), QStringList{"Chloé"});
    for (int language : {0, 1}) {
      SetExplorerLanguages(static_cast<uint8_t>(language));
      t.Relabel();
      QApplication::processEvents();
      EXPECT_TRUE(t.grab().save(testing::ScreenshotFolder() + (language ? "/tutors_new_en.png" : "/tutors_new_fr.png")));
    }
    SetExplorerLanguages(0);
  });
  EXPECT_TRUE(w_->PasswordValidated());
  EXPECT_EQ(PupilTutor(Db(), "Chloé"), "Mlle Voisin");
}

// The toolkit's warnings while one lives: a connection closed under a
// window that still holds a copy of it is said there.
class TQtWarnings {
public:
  TQtWarnings() : previous_(qInstallMessageHandler(Keep)) { seen_ = &list_; }
  ~TQtWarnings() {
    qInstallMessageHandler(previous_);
    seen_ = nullptr;
  }
  QStringList Seen() const { return list_; }

private:
  static void Keep(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (seen_) *seen_ << text;
  }
  static inline QStringList* seen_ = nullptr;
  QtMessageHandler previous_;
  QStringList list_;
};

// Every window of the explorer and of the report program that shows the
// base goes on with the base that another process (the administration of
// another computer) restored at its name while the window was open: its
// lists show that base and a note or a box says why, in the window's
// language; a move of a pupil either works on that base or, when what the
// teacher chose was read from the former one, changes nothing and says so.
// No window keeps a connection that the follow closes.
TEST_F(TutorWindow, WindowsOpenAcrossARestoreMadeElsewhereFollowItAndSaySo) {
  const QString name = testing::TestBaseFolder() + "/Base/Base.abs";
  const QString school = testing::TestRoot() + "/school.abs";
  ASSERT_TRUE(QFile::copy(name, school));
  // The restored copy: Chloé has Mme Dupré for tutor, Anne's sessions are
  // not there, and Denis, M. Roux's pupil, came with a session of his own.
  const auto restoreElsewhere = [&] {
    const QString copy = name + ".restoring";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(school, copy));
    {
      QSqlDatabase db = OpenVocarDatabase(copy, "restoring", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      for (const char* change :
           {"UPDATE VocarUser SET Tuteur = 'Mme Dupré' WHERE \"Prénom\" = 'Chloé'",
            "DELETE FROM VocarData WHERE Utilisateur = 'Anne'",
            "INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES ('Denis', 'M. Roux')",
            "INSERT INTO VocarData (DateS, TimeS, Utilisateur, \"User Code\", Session, Questions, Score, Tuteur) "
            "VALUES ('2026-03-20', '10:00:00.000', 'Denis', 4, 'Spanivo', 10, 12, 'M. Roux')"})
        ASSERT_TRUE(q.exec(QString::fromUtf8(change))) << change << " " << q.lastError().text().toStdString();
    }
    CloseVocarDatabase("restoring");
    testing::TSpawnedProcess mv;
    ASSERT_TRUE(mv.Start("/bin/mv", {"-f", copy, name}));
    ASSERT_TRUE(mv.WaitForExit(10000));
    ASSERT_EQ(mv.ExitCode(), 0);
  };
  const auto row = [](QTableWidget* grid, const char* pupil) {
    const QList<QTableWidgetItem*> found = grid->findItems(QString::fromUtf8(pupil), Qt::MatchExactly);
    return found.isEmpty() ? -1 : found[0]->row();
  };
  const auto told = [] { return testing::Dialogs().ShownTexts(); };
  // "<": the pupil of the other list goes to the tutor shown.
  const auto give = [&](TForm_Tuteur& t, const char* pupil) {
    ClickCell(t.DBGrid1, row(t.DBGrid1, pupil));
    QTest::mouseClick(t.Button_Out, Qt::LeftButton);
  };
  const struct {
    const char* window;
    uint8_t language;
    std::function<QString()> run;  // what the window said of the restore
  } cases[] = {
      {"the tutors' window, to which the teacher comes back", 0,
       [&] {
         QString said;
         RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
           EXPECT_EQ(t.CurrentTutor(), "M. Roux");
           ASSERT_NO_FATAL_FAILURE(restoreElsewhere());
           testing::Dialogs().Clear();
           w_->Activated();  // the explorer is the active program again
           EXPECT_EQ(Column(t.DBGrid2), QStringList{"Denis"});
           EXPECT_GE(row(t.DBGrid1, "Chloé"), 0);
           said = t.Label_BaseNote->isVisible() ? t.Label_BaseNote->text() : QString();
           // A move now works on the restored base, and asks nothing.
           give(t, "Anne");
           EXPECT_TRUE(told().isEmpty()) << told().join("|").toStdString();
           EXPECT_EQ(Column(t.DBGrid2), (QStringList{"Anne", "Denis"}));
         });
         EXPECT_EQ(PupilTutor(Db(), "Anne"), "M. Roux");
         EXPECT_EQ(PupilTutor(Db(), "Chloé"), "Mme Dupré");
         return said;
       }},
      {"the tutors' window, where a pupil is moved at once", 1,
       [&] {
         QString said;
         RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
           ASSERT_NO_FATAL_FAILURE(restoreElsewhere());
           testing::Dialogs().Clear();
           give(t, "Anne");
           ASSERT_EQ(told().size(), 1);
           said = told()[0];
           EXPECT_TRUE(said.endsWith("Nothing was changed: make the change again on these lists if it is still "
                                     "wanted."))
               << said.toStdString();
           EXPECT_EQ(PupilTutor(Db(), "Anne"), "Mme Dupré") << "nothing written";
           EXPECT_EQ(Column(t.DBGrid2), QStringList{"Denis"});
           // Made again on the lists of the restored base, it works.
           give(t, "Chloé");
           EXPECT_EQ(told().size(), 1);
           EXPECT_EQ(Column(t.DBGrid2), (QStringList{"Chloé", "Denis"}));
         });
         EXPECT_EQ(PupilTutor(Db(), "Chloé"), "M. Roux");
         return said;
       }},
      {"the tutors' window, after a tutor the restored base lacks was created", 0,
       [&] {
         QString said;
         RunTutorCommand(w_->NewTuteur, [&](TForm_Tuteur& t) {
           QTest::keyClicks(t.Edit1, "Mlle Voisin");
           QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
           ASSERT_EQ(t.CurrentTutor(), "Mlle Voisin");
           ASSERT_NO_FATAL_FAILURE(restoreElsewhere());
           testing::Dialogs().Clear();
           give(t, "Denis");
           ASSERT_EQ(told().size(), 1);
           said = told()[0];
           EXPECT_TRUE(said.endsWith("Rien n'a été changé : refaites le changement sur ces listes s'il est "
                                     "toujours voulu."));
           // No pupil may go to a tutor the base does not have: a new name is asked for.
           EXPECT_TRUE(t.CurrentTutor().isEmpty());
           EXPECT_TRUE(t.Edit1->text().isEmpty());
           EXPECT_FALSE(t.Edit1->isReadOnly());
           EXPECT_FALSE(t.Button_Out->isEnabled());
         });
         EXPECT_FALSE(TutorNames(Db()).contains("Mlle Voisin"));
         EXPECT_EQ(PupilTutor(Db(), "Denis"), "M. Roux");
         return said;
       }},
      {"the explorer's lists", 1,
       [&] {
         QTest::keyClicks(w_->Edit1, "Anne");
         QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
         EXPECT_FALSE(GridIsEmpty());
         EXPECT_NO_FATAL_FAILURE(restoreElsewhere());
         w_->Activated();
         EXPECT_TRUE(GridIsEmpty()) << "Anne has no session in the restored base";
         EXPECT_TRUE(w_->Label_NoSession->isVisible());
         w_->Edit1->clear();
         QTest::keyClicks(w_->Edit1, "Den");
         EXPECT_EQ(w_->DBText1->text(), "Denis");
         EXPECT_TRUE(w_->DBGrid1->geometry().top() >= w_->Label_BaseNote->geometry().bottom());
         return w_->Label_BaseNote->isVisible() ? w_->Label_BaseNote->text() : QString();
       }},
      {"the report program", 0,
       [&] {
         TForm1 report(testing::TestBaseFolder());
         report.show();
         QApplication::processEvents();
         EXPECT_FALSE(report.Label_BaseNote->isVisible());
         EXPECT_NO_FATAL_FAILURE(restoreElsewhere());
         report.Refresh();  // the program comes back to the front
         QStringList users;
         for (int r = 0; r < report.DBGrid1->rowCount(); ++r) users << report.DBGrid1->item(r, 0)->text();
         EXPECT_EQ(users, (QStringList{"Anne", "Bruno", "Chloé", "Denis"}));
         EXPECT_EQ(report.DBGrid2->model()->rowCount(), 7);  // Anne's two are gone, Denis's one came
         return report.Label_BaseNote->isVisible() ? report.Label_BaseNote->text() : QString();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    // Each window over the school's base as it was, in a fresh explorer.
    w_.reset();
    ASSERT_TRUE(QFile::remove(name) && QFile::copy(school, name));
    w_ = std::make_unique<TForm_optel>(QStringLiteral("VocarExplorer.exe1"));
    w_->resize(1000, 640);
    w_->show();
    QApplication::processEvents();
    SetExplorerLanguages(c.language);
    w_->RelabelExplorer();
    const TQtWarnings warnings;
    const QString said = c.run();
    const bool english = c.language == 1;
    EXPECT_TRUE(said.startsWith((english ? "The base's file " : "Le fichier de la base ") +
                                QDir::toNativeSeparators(name) + (english ? " was replaced" : " a été remplacé")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(english ? "now in its place" : "maintenant à sa place")) << said.toStdString();
    for (const QString& warning : warnings.Seen())
      EXPECT_FALSE(warning.contains("still in use") || warning.contains("not open")) << warning.toStdString();
  }
}

// A long name shows whole in either list, in the window's default size,
// whether the tutor column beside it is empty or not; a French colon never
// begins a line of the window's wrapped texts.
TEST_F(TutorWindow, TheOtherPupilsNamesShowWhole) {
  const QString longName = QString::fromUtf8("Marie-Clémence Delacroix-Beauregard");
  QSqlQuery q(Db());
  q.prepare("INSERT INTO VocarUser (\"Prénom\", Tuteur) VALUES (?, '0')");
  q.addBindValue(longName);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
    for (int step = 0; step < 2; ++step) {
      const QList<QTableWidgetItem*> found = t.DBGrid1->findItems(longName, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      const QRect cell = t.DBGrid1->visualItemRect(found[0]);
      EXPECT_GE(cell.width(), t.DBGrid1->fontMetrics().horizontalAdvance(longName) + 6) << step;
      // The tutors' column keeps at least its title in view.
      EXPECT_GE(t.DBGrid1->columnWidth(1),
                t.DBGrid1->horizontalHeader()->fontMetrics().horizontalAdvance(
                    t.DBGrid1->horizontalHeaderItem(1)->text()));
      QTest::mouseClick(t.Navigator[2], Qt::LeftButton);  // the next tutor: Bruno's is named beside
      QApplication::processEvents();
    }
    // Given to the tutor shown, the name is whole in the tutor's own list.
    const QList<QTableWidgetItem*> other = t.DBGrid1->findItems(longName, Qt::MatchExactly);
    ASSERT_EQ(other.size(), 1);
    ClickCell(t.DBGrid1, other[0]->row());
    QTest::mouseClick(t.Button_Out, Qt::LeftButton);
    QApplication::processEvents();
    const QList<QTableWidgetItem*> own = t.DBGrid2->findItems(longName, Qt::MatchExactly);
    ASSERT_EQ(own.size(), 1);
    EXPECT_GE(t.DBGrid2->visualItemRect(own[0]).width(), t.DBGrid2->fontMetrics().horizontalAdvance(longName) + 6);
    EXPECT_TRUE(t.grab().save(testing::ScreenshotFolder() + "/tutors_long_name_fr.png"));
    for (QLabel* label : {t.Label_Info, t.Label_NewName, t.Label_In, t.Label_Out})
      EXPECT_FALSE(label->text().contains(" :")) << label->text().toStdString();
  });
}

TEST_F(TutorWindow, ChangingATutorsPupilsAndDeletingTheLastTutor) {
  RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
    EXPECT_EQ(t.CurrentTutor(), "M. Roux");
    QTest::mouseClick(t.Navigator[2], Qt::LeftButton);  // next
    EXPECT_EQ(t.DBEdit1->text(), "Mme Dupré");
    EXPECT_EQ(Column(t.DBGrid2), (QStringList{"Anne", "Bruno"}));
    ClickCell(t.DBGrid2, 1);
    QTest::mouseClick(t.Button_In, Qt::LeftButton);  // ">": Bruno leaves
    EXPECT_EQ(Column(t.DBGrid2), QStringList{"Anne"});
    const QList<QTableWidgetItem*> bruno = t.DBGrid1->findItems("Bruno", Qt::MatchExactly);
    ASSERT_EQ(bruno.size(), 1);
    // Without a tutor now: nothing in the tutor column, not the "0" the base keeps.
    EXPECT_EQ(t.DBGrid1->item(bruno[0]->row(), 1)->text(), "");
    EXPECT_TRUE(t.grab().save(testing::ScreenshotFolder() + "/tutors_change_fr.png"));
  });
  EXPECT_EQ(PupilTutor(Db(), "Bruno"), "0");

  RunTutorCommand(w_->TutorDelete, [&](TForm_Tuteur& t) {
    EXPECT_EQ(t.Mode(), 3);
    EXPECT_FALSE(t.Button_In->isEnabled());
    testing::Dialogs().QueueAnswer(mrYes);
    QTest::mouseClick(t.Navigator[4], Qt::LeftButton);  // M. Roux
    testing::Dialogs().QueueAnswer(mrYes);
    QTest::mouseClick(t.Navigator[4], Qt::LeftButton);  // Mme Dupré, the last one
    EXPECT_TRUE(t.DBEdit1->text().isEmpty());
    EXPECT_FALSE(t.Button_In->isEnabled());
    EXPECT_FALSE(t.Button_Out->isEnabled());
  });
  EXPECT_TRUE(TutorNames(Db()).isEmpty());
  for (const char* pupil : {"Anne", "Bruno", "Chloé"}) EXPECT_EQ(PupilTutor(Db(), pupil), "0") << pupil;
  emit w_->TuteurMenu->aboutToShow();
  EXPECT_FALSE(w_->TutorModif->isEnabled());
  EXPECT_FALSE(w_->TutorDelete->isEnabled());
}

// A base another program holds (a backup, a long write of another
// computer): the tutors' window opened then says so once, in the explorer's
// words, and shows over each pupils' grid that its list could not be read,
// never an empty list as if the base had no pupil. A move, a creation or a
// deletion it refuses says so once and keeps the lists as they were read, so
// that the same click works once the base is free.
TEST_F(TutorWindow, OverAHeldBaseEachActionSaysSoOnceAndTheSameClickWorksOnceFree) {
  const auto heldSaid = [] { return testing::Dialogs().ShownTexts().count(ExplorerBaseHeldText()); };
  const auto noteShown = [](const QLabel* note) { return note && !note->isHidden(); };
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language ? "opened while held (English)" : "opened while held (French)");
    SetExplorerLanguages(static_cast<uint8_t>(language));
    {
      testing::TBaseHeldByAnotherProgram holder;
      testing::Dialogs().Clear();
      ResetBaseHeldLooksForTesting();
      RunTutorCommand(w_->NewTuteur, [&](TForm_Tuteur& t) {
        EXPECT_EQ(heldSaid(), 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
        EXPECT_EQ(t.DBGrid1->rowCount(), 0);
        ASSERT_TRUE(noteShown(t.Label_OthersNote));
        EXPECT_EQ(t.Label_OthersNote->text(), ListNotReadText(true));
        EXPECT_TRUE(t.grab().save(testing::ScreenshotFolder() +
                                  (language ? "/tutors_held_en.png" : "/tutors_held_fr.png")));
      });
    }
    ResetBaseHeldLooksForTesting();
    testing::Dialogs().Clear();
    RunTutorCommand(w_->NewTuteur, [&](TForm_Tuteur& t) {
      EXPECT_EQ(Column(t.DBGrid1), (QStringList{"Anne", "Bruno", "Chloé"}));
      EXPECT_FALSE(noteShown(t.Label_OthersNote));
    });
    EXPECT_EQ(heldSaid(), 0);
  }
  SetExplorerLanguages(0);
  {
    testing::TBaseHeldByAnotherProgram holder;
    testing::Dialogs().Clear();
    ResetBaseHeldLooksForTesting();
    // The menu greys no command for tutors it could not read: the window says why.
    RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
      EXPECT_EQ(heldSaid(), 1);
      EXPECT_TRUE(noteShown(t.Label_OwnNote));
      EXPECT_TRUE(noteShown(t.Label_OthersNote));
    });
  }
  ResetBaseHeldLooksForTesting();

  const struct {
    const char* action;
    QAction* TForm_optel::*command;
    std::function<void(TForm_Tuteur&)> act;
    std::function<bool()> done;  // in the base
  } writes[] = {
      {"give Anne to M. Roux", &TForm_optel::TutorModif,
       [&](TForm_Tuteur& t) {
         ClickCell(t.DBGrid1, 0);
         QTest::mouseClick(t.Button_Out, Qt::LeftButton);
       },
       [&] { return PupilTutor(Db(), "Anne") == "M. Roux"; }},
      {"take Chloé from M. Roux", &TForm_optel::TutorModif,
       [&](TForm_Tuteur& t) {
         ClickCell(t.DBGrid2, t.DBGrid2->findItems(QString::fromUtf8("Chloé"), Qt::MatchExactly)[0]->row());
         QTest::mouseClick(t.Button_In, Qt::LeftButton);
       },
       [&] { return PupilTutor(Db(), "Chloé") == "0"; }},
      {"create Mlle Voisin", &TForm_optel::NewTuteur,
       [&](TForm_Tuteur& t) {
         if (t.Edit1->text().isEmpty()) QTest::keyClicks(t.Edit1, "Mlle Voisin");
         QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
       },
       [&] { return TutorNames(Db()).contains("Mlle Voisin"); }},
      {"delete M. Roux", &TForm_optel::TutorDelete,
       [&](TForm_Tuteur& t) {
         testing::Dialogs().QueueAnswer(mrYes);
         QTest::mouseClick(t.Navigator[4], Qt::LeftButton);
       },
       [&] { return !TutorNames(Db()).contains("M. Roux"); }},
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(c.action);
    RunTutorCommand((*w_).*c.command, [&](TForm_Tuteur& t) {
      const QStringList own = Column(t.DBGrid2), others = Column(t.DBGrid1);
      const QString tutor = t.CurrentTutor();
      {
        testing::TBaseHeldByAnotherProgram holder;
        testing::Dialogs().Clear();
        ResetBaseHeldLooksForTesting();
        c.act(t);
        EXPECT_EQ(heldSaid(), 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
        EXPECT_EQ(Column(t.DBGrid2), own);
        EXPECT_EQ(Column(t.DBGrid1), others);
        EXPECT_EQ(t.CurrentTutor(), tutor);
      }
      EXPECT_FALSE(c.done());
      ResetBaseHeldLooksForTesting();  // the action is over
      testing::Dialogs().Clear();
      c.act(t);
      EXPECT_EQ(heldSaid(), 0);
      EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
      EXPECT_TRUE(c.done());
    });
  }
}

// The tutors' window is modal: what the teacher does in it is an action of
// its own, said on its own, however the window met the base when it opened
// and however long it stays open.
TEST_F(TutorWindow, InItsOwnLoopARefusalIsSaidAfterTheWindowOpenedOverAHeldBase) {
  const auto heldSaid = [] { return testing::Dialogs().ShownTexts().count(ExplorerBaseHeldText()); };
  // Time a teacher takes between two clicks: the window's loop runs meanwhile.
  const auto aMoment = [] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  auto holder = std::make_unique<testing::TBaseHeldByAnotherProgram>();
  testing::Dialogs().Clear();
  ResetBaseHeldLooksForTesting();
  RunTutorCommand(
      w_->NewTuteur,
      [&](TForm_Tuteur& t) {
        EXPECT_EQ(heldSaid(), 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
        EXPECT_EQ(t.DBGrid1->rowCount(), 0);
        holder.reset();  // let go, then held again
        aMoment();
        holder = std::make_unique<testing::TBaseHeldByAnotherProgram>();
        QTest::keyClicks(t.Edit1, "Mlle Voisin");
        QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
        EXPECT_EQ(heldSaid(), 2) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
        aMoment();
        QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);  // the same click, still held
        EXPECT_EQ(heldSaid(), 3);
        holder.reset();
        aMoment();
        QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
        EXPECT_EQ(heldSaid(), 3);
        EXPECT_EQ(t.CurrentTutor(), "Mlle Voisin");
      },
      true);
  EXPECT_TRUE(TutorNames(Db()).contains("Mlle Voisin"));
}

// Another computer's administration restores a copy of the base at its name:
// the copy as it is now, changed by `change`.
void RestoreElsewhere(const char* change = nullptr) {
  const QString name = testing::TestBaseFolder() + "/Base/Base.abs";
  const QString copy = name + ".restoring";
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(name, copy));
  if (change) {
    {
      QSqlDatabase db = OpenVocarDatabase(copy, "restoring", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec(QString::fromUtf8(change))) << q.lastError().text().toStdString();
    }
    CloseVocarDatabase("restoring");
  }
  testing::TSpawnedProcess mv;
  ASSERT_TRUE(mv.Start("/bin/mv", {"-f", copy, name}));
  ASSERT_TRUE(mv.WaitForExit(10000));
  ASSERT_EQ(mv.ExitCode(), 0);
}

// Asked for another tutor, or after a restore that lost the tutor just
// created, the new-tutor window asks for a name again in its own words, not
// in the pupils' login ones.
TEST_F(TutorWindow, ANewTutorsNameIsAskedAgainInTheTutorsWords) {
  RunTutorCommand(w_->NewTuteur, [&](TForm_Tuteur& t) {
    const QString asked = t.Label_NewName->text();
    EXPECT_TRUE(asked.startsWith(FrenchMessageText(684))) << asked.toStdString();
    QTest::keyClicks(t.Edit1, "M. Garnier");
    QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
    ASSERT_EQ(t.CurrentTutor(), "M. Garnier");
    QTest::mouseClick(t.Button_MoreOne, Qt::LeftButton);  // "Create another supervisor"
    ASSERT_TRUE(t.CurrentTutor().isEmpty());
    EXPECT_EQ(t.Label_NewName->text(), asked);
    EXPECT_FALSE(t.Label_NewName->text().contains(FrenchMessageText(327)));
    QTest::keyClicks(t.Edit1, "Mlle Voisin");
    QTest::mouseClick(t.Button_TutorCreate, Qt::LeftButton);
    ASSERT_EQ(t.CurrentTutor(), "Mlle Voisin");
    ASSERT_NO_FATAL_FAILURE(RestoreElsewhere("DELETE FROM VocarTuteur WHERE \"Prénom\" = 'Mlle Voisin'"));
    w_->Activated();
    ASSERT_TRUE(t.CurrentTutor().isEmpty());
    EXPECT_EQ(t.Label_NewName->text(), asked);
    EXPECT_FALSE(t.Label_NewName->text().contains(FrenchMessageText(327)));
    // A name typed now is judged against the restored base's tutors.
    QTest::keyClicks(t.Edit1, "Mlle Voisin");
    EXPECT_TRUE(t.Button_TutorCreate->isVisible());
    QDir().mkpath(testing::ScreenshotFolder());
    for (int language : {0, 1}) {
      SetExplorerLanguages(static_cast<uint8_t>(language));
      t.Relabel();
      QApplication::processEvents();
      EXPECT_TRUE(t.grab().save(testing::ScreenshotFolder() +
                                (language ? "/tutors_new_after_restore_en.png" : "/tutors_new_after_restore_fr.png")));
    }
    SetExplorerLanguages(0);
  });
}

// The note over a window whose base was replaced closes with its button, by
// a click, and stays closed as the window goes on; the next replacement
// brings it back. The explorer's list takes the room back.
TEST_F(TutorWindow, TheBaseReplacedNoteClosesUntilTheNextReplacement) {
  const auto closeNote = [](QLabel* note) {
    auto* button = note->findChild<QToolButton*>("BaseNoteClose");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    // The button stands clear of the note's text.
    EXPECT_GE(button->x(), note->width() - note->contentsMargins().right());
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const struct {
    const char* window;
    std::function<void()> run;
  } cases[] = {
      {"the explorer",
       [&] {
         const int listTop = w_->DBGrid1->geometry().top();
         ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
         w_->Activated();
         ASSERT_TRUE(w_->Label_BaseNote->isVisible());
         EXPECT_GT(w_->DBGrid1->geometry().top(), listTop);
         QDir().mkpath(testing::ScreenshotFolder());
         for (int language : {1, 0}) {
           w_->ComboBox2Change(language);
           QApplication::processEvents();
           EXPECT_TRUE(w_->grab().save(testing::ScreenshotFolder() +
                                       (language ? "/explorer_base_note_en.png" : "/explorer_base_note_fr.png")));
         }
         closeNote(w_->Label_BaseNote);
         EXPECT_FALSE(w_->Label_BaseNote->isVisible());
         EXPECT_EQ(w_->DBGrid1->geometry().top(), listTop);
         w_->Activated();
         w_->ComboBox2Change(1);  // relabelled
         w_->ComboBox2Change(0);
         EXPECT_FALSE(w_->Label_BaseNote->isVisible());
         ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
         w_->Activated();
         EXPECT_TRUE(w_->Label_BaseNote->isVisible());
       }},
      {"the tutors' window",
       [&] {
         RunTutorCommand(w_->TutorModif, [&](TForm_Tuteur& t) {
           ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
           w_->Activated();
           ASSERT_TRUE(t.Label_BaseNote->isVisible());
           closeNote(t.Label_BaseNote);
           EXPECT_FALSE(t.Label_BaseNote->isVisible());
           t.Relabel();
           QTest::mouseClick(t.Navigator[2], Qt::LeftButton);
           EXPECT_FALSE(t.Label_BaseNote->isVisible());
           ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
           w_->Activated();
           EXPECT_TRUE(t.Label_BaseNote->isVisible());
         });
       }},
      {"the report program",
       [&] {
         TForm1 report(testing::TestBaseFolder());
         report.show();
         QApplication::processEvents();
         ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
         report.Refresh();
         ASSERT_TRUE(report.Label_BaseNote->isVisible());
         closeNote(report.Label_BaseNote);
         EXPECT_FALSE(report.Label_BaseNote->isVisible());
         report.Refresh();
         report.Relabel();
         EXPECT_FALSE(report.Label_BaseNote->isVisible());
         ASSERT_NO_FATAL_FAILURE(RestoreElsewhere());
         report.Refresh();
         EXPECT_TRUE(report.Label_BaseNote->isVisible());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    c.run();
  }
}

// The password prompt stands on top of every program's windows; the tutor
// window it lets in must not: it stands above its own explorer only, so the
// administration's questions on the same screen are not hidden. Real modal
// windows here, driven step by step.
TEST_F(TutorWindow, TheTutorWindowStandsAboveItsExplorerOnly) {
  testing::UseRealDialogs();
  bool seen = false, done = false, othersOnTop = true;
  Qt::WindowFlags flags;
  QWidget* owner = nullptr;
  int steps = 0;
  QObject steps_alive;  // no step outlives the test
  std::function<void()> step = [&] {
    if (done) return;
    QTimer::singleShot(10, &steps_alive, step);  // a new timer each time: it fires inside the windows' own loops
    if (++steps > 3000) {  // only stops a hang
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* prompt = dynamic_cast<TForm_PassWord*>(modal)) {
      if (!prompt->isVisible()) return;
      QTest::keyClicks(prompt->Edit1, "solfege");
      QTest::mouseClick(prompt->Button1, Qt::LeftButton);
    } else if (auto* tutors = dynamic_cast<TForm_Tuteur*>(modal); tutors && !seen) {
      seen = true;
      flags = tutors->windowFlags();
      owner = tutors->parentWidget();
      othersOnTop = false;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != tutors && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) othersOnTop = true;
      QTest::mouseClick(tutors->Button_Exit, Qt::LeftButton);
    } else if (modal) {
      ADD_FAILURE() << "unexpected window: " << modal->windowTitle().toStdString();
      modal->close();
    }
  };
  QTimer::singleShot(10, &steps_alive, step);
  emit w_->TuteurMenu->aboutToShow();
  w_->NewTuteur->trigger();
  done = true;
  ASSERT_TRUE(seen);
  EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(othersOnTop) << "the prompt is gone before the tutor window opens";
  EXPECT_EQ(owner, w_.get());
  EXPECT_TRUE(w_->PasswordValidated());
}

TEST_F(TutorWindow, TheFolderChooserAppliesUndoesHidesAndCancels) {
  // A second base, copied from the first.
  const QString other = testing::TestRoot() + "/other";
  for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(other + "/" + sub);
  ASSERT_TRUE(QFile::copy(testing::TestBaseFolder() + "/Base/Base.abs", other + "/Base/Base.abs"));
  ASSERT_TRUE(QFile::copy(testing::TestBaseFolder() + "/ShemaBase/SchemaBase.abs", other + "/ShemaBase/SchemaBase.abs"));
  const QString start = w_->CurrentBaseFolder();

  struct Step {
    const char* what;
    std::function<void(TForm_ouline&)> work;
    QString expected;
  } steps[] = {
      {"apply then cancel: nothing switched",
       [&](TForm_ouline& c) {
         QTest::keyClicks(c.Edit1, other);
         QTest::mouseClick(c.Button_RecBackupDir, Qt::LeftButton);
         EXPECT_EQ(c.Label2->text(), other);
         QTest::mouseClick(c.Button_Abort, Qt::LeftButton);
       },
       start},
      {"a folder without a base is refused",
       [&](TForm_ouline& c) {
         QTest::keyClicks(c.Edit1, testing::TestRoot());
         QTest::mouseClick(c.Button_RecBackupDir, Qt::LeftButton);
         EXPECT_TRUE(testing::Dialogs().ShownTexts().value(0).startsWith("Répertoire non valide : "));
         EXPECT_EQ(c.CurrentBaseFolder(), start);
         QTest::mouseClick(c.Button_Exit, Qt::LeftButton);
         EXPECT_EQ(c.result(), 1);  // typed: changed, but the folder is the starting one
       },
       start},
      {"apply then hide: switched, the window kept",
       [&](TForm_ouline& c) {
         QTest::keyClicks(c.Edit1, other);
         QTest::mouseClick(c.Button_RecBackupDir, Qt::LeftButton);
         QTest::mouseClick(c.Button_Hiden, Qt::LeftButton);
         EXPECT_EQ(c.result(), 4);
       },
       other},
      {"kept: apply, undo, close: back to the window's starting folder",
       [&](TForm_ouline& c) {
         EXPECT_EQ(c.Label2->text(), other);
         c.Edit1->clear();
         QTest::keyClicks(c.Edit1, other);
         QTest::mouseClick(c.Button_RecBackupDir, Qt::LeftButton);
         QTest::mouseClick(c.Button_Annule, Qt::LeftButton);
         QTest::mouseClick(c.Button_Exit, Qt::LeftButton);
         EXPECT_EQ(c.result(), 1);
       },
       start},
  };
  for (Step& step : steps) {
    testing::Dialogs().Clear();
    testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto* chooser = dynamic_cast<TForm_ouline*>(&dialog);
      if (!chooser) return 0;
      chooser->show();
      QApplication::processEvents();
      step.work(*chooser);
      return chooser->result();
    });
    w_->BaseChange->trigger();
    EXPECT_EQ(QDir::cleanPath(w_->CurrentBaseFolder()), QDir::cleanPath(step.expected)) << step.what;
  }
}

TEST_F(TutorWindow, TheFolderChooserInBothLanguages) {
  for (int language : {0, 1}) {
    SetExplorerLanguages(static_cast<uint8_t>(language));
    TForm_ouline chooser(w_.get(), w_->CurrentBaseFolder());
    chooser.show();
    QApplication::processEvents();
    EXPECT_EQ(chooser.windowTitle(), OptelLanguage(5014));
    EXPECT_EQ(chooser.Label1->text(), language ? "Current Vocaris database:" : "Base de données Vocaris actuelle :");
    EXPECT_EQ(chooser.GroupRemote->title().startsWith("Give"), language == 1);
    for (QPushButton* b : {chooser.Button_RecBackupDir, chooser.Button_Annule, chooser.Button_Hiden,
                           chooser.Button_Exit, chooser.Button_Abort})
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    EXPECT_TRUE(chooser.grab().save(testing::ScreenshotFolder() + (language ? "/folder_chooser_en.png"
                                                                             : "/folder_chooser_fr.png")));
  }
}

}  // namespace
}  // namespace vocaris
