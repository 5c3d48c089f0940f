#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "controls/testing/contrast.h"
#include "foundation/general_helpers.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/registry.h"
#include "platform/testing/screen_fit.h"
#include "explorer/folder_chooser.h"
#include "explorer/tutor_window.h"
#include "explorer/attendance_report.h"
#include "explorer/explorer_main.h"
#include "explorer/explorer_shared.h"
#include "explorer/explorer_messages.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "explorer/optel_window.h"
#include "explorer/tests/explorer_fixture.h"
#include "shell/login_rules.h"
#include "shell/password_dialogs.h"
#include "shell/reading_map.h"
#include "shell/session_report.h"

namespace vocaris {
namespace {

TEST(ExplorerDates, TheDefaultPeriodStartsOneMonthEarlier) {
  const std::pair<QDate, QDate> cases[] = {
      {QDate(2026, 3, 31), QDate(2026, 2, 28)}, {QDate(2026, 5, 31), QDate(2026, 4, 30)},
      {QDate(2026, 1, 31), QDate(2025, 12, 31)}, {QDate(2026, 8, 31), QDate(2026, 7, 31)},
      {QDate(2024, 3, 29), QDate(2024, 2, 28)}, {QDate(2026, 12, 31), QDate(2026, 11, 30)},
      {QDate(2026, 6, 15), QDate(2026, 5, 15)}};
  for (const auto& [today, start] : cases) EXPECT_EQ(OneMonthEarlier(today), start) << today.toString().toStdString();
}

TEST(ExplorerDates, TheSearchCorrectsItsFieldsBeforeItRuns) {
  const QDate today(2026, 3, 15), fallback(2026, 2, 15);
  // The period: an empty start (the default start), a zero end day and year.
  auto typed = [](const char* d, const char* m, const char* y) {
    return TDateFields{d, m, y, "", "", "2026", "0", "3", "0"};
  };
  const struct {
    TDateFields typed;
    QString day, month, year;
    std::optional<QDate> date;
  } cases[] = {
      {typed("10", "3", "99"), "10", "3", "2026", QDate(2026, 3, 10)},     // a two-digit year is this year
      {typed("10", "3", "0"), "10", "3", "2026", QDate(2026, 3, 10)},
      {typed("10", "3", "1995"), "10", "3", "1995", QDate(1995, 3, 10)},  // stays
      {typed("10", "3", "2500"), "10", "3", "2026", QDate(2026, 3, 10)},  // nothing in the future
      {typed("40", "13", "2026"), "1", "3", "2026", QDate(2026, 3, 1)},
      {typed("20", "3", "2026"), "15", "3", "2026", QDate(2026, 3, 15)},
      {typed("0", "0", "2025"), "1", "1", "2025", QDate(2025, 1, 1)},
      {typed("31", "2", "2025"), "31", "2", "2025", std::nullopt},          // no such day: no search
      {typed("x", "3", "2026"), "x", "3", "2026", std::nullopt},
  };
  for (const auto& c : cases) {
    const TDateSearch s = CorrectDateFields(c.typed, today, fallback);
    EXPECT_EQ(s.fields.day, c.day) << c.typed.day.toStdString() << "/" << c.typed.year.toStdString();
    EXPECT_EQ(s.fields.month, c.month);
    EXPECT_EQ(s.fields.year, c.year);
    EXPECT_EQ(s.date, c.date);
    // An empty start falls back on the default start; a zero day becomes 1.
    EXPECT_EQ(s.from, QDate(2026, 2, 15));
    EXPECT_EQ(s.to, QDate(2026, 3, 1));
    EXPECT_EQ(s.fields.yearB, "2026");
  }
}

TEST(ExplorerNames, TheNearestNameIsFoundByLoweringTheLastLetter) {
  const QStringList names = {"Mara", "Mart", "Élodie", "paul"};
  const std::pair<const char*, int> cases[] = {
      {"mar", 0}, {"MART", 1}, {"Marz", 1}, {"  ma", 0}, {"ma ra", 0}, {"élo", 2}, {"Pa", 3},
      {"Mz", 0},   // mz, my, ... ma: Mara
      {"Ma7", -1},  // a digit sorts below a: tried once
      {"   ", 0}};  // an empty key finds the first record
  for (const auto& [typed, index] : cases) EXPECT_EQ(FindNearestName(names, QString::fromUtf8(typed)), index) << typed;
  EXPECT_EQ(FindNearestName({"Anne"}, "b"), 0);   // b, a: Anne
  EXPECT_EQ(FindNearestName({"Zoé"}, "b"), -1);   // b, a, then below a
}

class ExplorerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
    SetExplorerLanguages(0);
    TForm_optel::Today = [] { return QDate(2026, 3, 31); };
    w_ = std::make_unique<TForm_optel>(QStringLiteral("VocarExplorer.exe1"));
    w_->resize(1000, 640);
    w_->show();
    QApplication::processEvents();  // the first activation lists the default period
    testing::Dialogs().Clear();  // the installation's notices
  }
  void TearDown() override {
    w_.reset();
    TForm_optel::Today = [] { return QDate::currentDate(); };
    SetExplorerLanguages(0);
    ClearComputerName();
  }
  QStringList GridUsers() {
    QStringList users;
    auto* model = w_->DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r) users << model->index(r, 0).data().toString();
    return users;
  }
  void ClickRow(int row) {
    const QRect cell = w_->DBGrid1->visualRect(w_->DBGrid1->model()->index(row, 0));
    QTest::mouseClick(w_->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
  }
  std::unique_ptr<TForm_optel> w_;
};

TEST_F(ExplorerWindow, StartsOnTheDefaultPeriodAndOpensAFolderFoundByName) {
  // 28 February to 31 March: every March session, not Chloé's of 27 February.
  EXPECT_EQ(GridUsers(), (QStringList{"Anne", "Anne", "Bruno", "Bruno", "Chloé", "Chloé", "Bruno"}));
  EXPECT_EQ(w_->Edit_dayA->text(), "28");
  EXPECT_EQ(w_->Edit_monthA->text(), "2");
  EXPECT_EQ(w_->StatusText(), OptelLangFr(5012));
  EXPECT_EQ(w_->DBGrid1->model()->index(2, 1).data().toString(), AttendanceSessionLabel("Cantabo 2 voix"));

  QTest::keyClicks(w_->Edit1, "brz");  // no Brz: the nearest name before it
  EXPECT_EQ(w_->DBText1->text(), "Bruno");
  EXPECT_TRUE(w_->Button_Open->isVisible());
  EXPECT_EQ(w_->Button_Open->text(), FrenchMessageText(329) + "Bruno");
  QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
  EXPECT_EQ(GridUsers(), (QStringList{"Bruno", "Bruno", "Bruno"}));
  EXPECT_EQ(w_->OpenFolderName(), "Bruno");
  EXPECT_TRUE(w_->Label_UserOpen->text().startsWith(FrenchMessageText(339) + NameInText("Bruno")));
  EXPECT_EQ(w_->Button_Open->text(), FrenchMessageText(337).trimmed() + " Bruno");  // one blank between

  // The activity list narrows the folder at once.
  QTest::keyClick(w_->ComboBox1, Qt::Key_Down);  // entry 0: melodic direction, none for Bruno
  EXPECT_TRUE(GridUsers().isEmpty());
  w_->ComboBox1Change(12);  // every dictation: his melodic and his rhythm dictation
  EXPECT_EQ(GridUsers(), (QStringList{"Bruno", "Bruno"}));

  // The open button closes the folder again; an emptied name field hides the name.
  QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
  EXPECT_TRUE(w_->OpenFolderName().isEmpty());
  EXPECT_FALSE(w_->DBText1->isVisible());
}

// A folder closed, whichever way, gives the list of the dates' sessions back,
// not an empty list.
TEST_F(ExplorerWindow, ClosingAFolderShowsTheDatesSessionsAgain) {
  const QStringList period = GridUsers();
  ASSERT_EQ(period.size(), 7);
  const struct {
    const char* way;
    std::function<void()> open, close;
  } cases[] = {
      {"the name reached by the arrows, the close button",
       [&] {
         QTest::mouseClick(w_->UpDownLeft, Qt::LeftButton);  // from Chloé to Bruno
         QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
       },
       [&] { QTest::mouseClick(w_->Button_Open, Qt::LeftButton); }},
      {"the name typed, the close button",
       [&] {
         QTest::keyClicks(w_->Edit1, "bru");
         QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
       },
       [&] { QTest::mouseClick(w_->Button_Open, Qt::LeftButton); }},
      {"the name typed, the field emptied",
       [&] {
         QTest::keyClicks(w_->Edit1, "bru");
         QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
       },
       [&] {
         QTest::keyClick(w_->Edit1, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(w_->Edit1, Qt::Key_Backspace);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    c.open();
    ASSERT_EQ(w_->OpenFolderName(), "Bruno");
    ASSERT_EQ(GridUsers(), (QStringList{"Bruno", "Bruno", "Bruno"}));
    c.close();
    EXPECT_TRUE(w_->OpenFolderName().isEmpty());
    EXPECT_EQ(GridUsers(), period);
    EXPECT_FALSE(w_->Label_NoSession && w_->Label_NoSession->isVisible());
  }
  QDir().mkpath(testing::ScreenshotFolder());
  for (int language : {0, 1}) {
    w_->ComboBox2Change(language);
    QApplication::processEvents();
    EXPECT_TRUE(w_->grab().save(testing::ScreenshotFolder() +
                                (language ? "/explorer_folder_closed_en.png" : "/explorer_folder_closed_fr.png")));
  }
  w_->ComboBox2Change(0);
}

// The sessions' grid: every heading whole in both languages ("Volume" too);
// the users' column takes the room the others leave, and a name longer still
// ends with an ellipsis.
TEST_F(ExplorerWindow, TheGridsHeadingsAreWholeAndNamesTakeTheSpareRoom) {
  QHeaderView* header = w_->DBGrid1->horizontalHeader();
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language);
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    QApplication::processEvents();
    w_->resize(1280, 680);  // the explorer on a small school screen
    QApplication::processEvents();
    for (int c = 1; c < 5; ++c) EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c;
    int others = 0;
    for (int c = 1; c < 5; ++c) others += header->sectionSize(c);
    EXPECT_EQ(header->sectionSize(0), std::max(header->minimumSectionSize(), w_->DBGrid1->viewport()->width() - others));
    EXPECT_GT(header->sectionSize(0), 127);
    EXPECT_EQ(w_->DBGrid1->textElideMode(), Qt::ElideRight);
  }
  w_->ComboBox2Change(0);
}

TEST_F(ExplorerWindow, TheDateSearchAndTheBrowseArrows) {
  QTest::mouseClick(w_->RadioButton_date, Qt::LeftButton);
  w_->Edit_day->setText("15");
  w_->Edit_month->setText("3");
  w_->Edit_year->setText("26");  // two digits: this year
  QTest::mouseClick(w_->Button_date, Qt::LeftButton);
  EXPECT_EQ(w_->Edit_year->text(), "2026");
  EXPECT_EQ(GridUsers(), (QStringList{"Bruno", "Chloé"}));
  // An impossible date leaves the list as it was.
  w_->Edit_day->setText("31");
  w_->Edit_month->setText("2");
  QTest::mouseClick(w_->Button_date, Qt::LeftButton);
  EXPECT_EQ(GridUsers(), (QStringList{"Bruno", "Chloé"}));

  // The name list starts on its last record, Chloé.
  QTest::mouseClick(w_->UpDownLeft, Qt::LeftButton);
  EXPECT_EQ(w_->DBText1->text(), "Bruno");
  QTest::mouseClick(w_->UpDownRight, Qt::LeftButton);
  QTest::mouseClick(w_->UpDownLeft, Qt::LeftButton);
  EXPECT_EQ(w_->DBText1->text(), "Bruno");
  QTest::keyClick(w_->Edit1, Qt::Key_Return);  // Enter presses the open button
  EXPECT_EQ(w_->OpenFolderName(), "Bruno");
}

// A search that finds nothing says so over the list,
// in the window's language; the next search that finds sessions clears it.
TEST_F(ExplorerWindow, ASearchThatFindsNothingSaysNoSession) {
  EXPECT_FALSE(w_->Label_NoSession && w_->Label_NoSession->isVisible());
  for (int language : {1, 0}) {
    SetExplorerLanguages(static_cast<uint8_t>(language));
    w_->RelabelExplorer();
    QTest::mouseClick(w_->RadioButton_date, Qt::LeftButton);
    w_->Edit_day->setText("1");
    w_->Edit_month->setText("1");
    w_->Edit_year->setText("2026");
    QTest::mouseClick(w_->Button_date, Qt::LeftButton);
    EXPECT_TRUE(GridUsers().isEmpty());
    ASSERT_NE(w_->Label_NoSession, nullptr);
    EXPECT_TRUE(w_->Label_NoSession->isVisible());
    EXPECT_EQ(w_->Label_NoSession->text(), ExplorerNoSessionText());
    EXPECT_EQ(w_->Label_NoSession->text().startsWith("No "), language == 1);
    EXPECT_EQ(w_->StatusText(), language ? OptelLangEn(5012) : OptelLangFr(5012));  // the base stays said
  }
  ASSERT_TRUE(QDir().mkpath(testing::ScreenshotFolder()));
  EXPECT_TRUE(w_->grab().save(testing::ScreenshotFolder() + "/explorer_no_session_fr.png"));
  w_->Edit_day->setText("15");
  w_->Edit_month->setText("3");
  QTest::mouseClick(w_->Button_date, Qt::LeftButton);
  EXPECT_FALSE(GridUsers().isEmpty());
  EXPECT_FALSE(w_->Label_NoSession->isVisible());
}

// On a 1366×768 screen the explorer opens whole, below the top and above
// the bottom, and fits 1280×720 too.
TEST(ExplorerScreen, TheExplorerOpensWithinASmallScreen) {
  ASSERT_NO_FATAL_FAILURE(testing::MakeSchoolBase());
  testing::TProgramFont font;
  TForm_optel w(QStringLiteral("VocarExplorer.exe1"));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_GE(w.y(), area.top());
  EXPECT_LE(w.y() + w.height() + 34, std::max(area.bottom() + 1, 768));
  EXPECT_FITS_SCREEN(&w);
  EXPECT_FITS_SCREEN(&w, QSize(1280, 720));
  TForm_ouline chooser(&w, testing::TestBaseFolder());
  EXPECT_FITS_SCREEN(&chooser, QSize(1280, 720));
  for (int mode : {1, 2, 3}) {
    std::unique_ptr<TForm_Tuteur> tutors(TForm_Tuteur::CreateForMode(&w, w.Module(), mode));
    if (tutors) EXPECT_FITS_SCREEN(tutors.get(), QSize(1280, 720));
  }
  ClearComputerName();
}

TEST_F(ExplorerWindow, ViewsASessionReportAndCopiesItsGrids) {
  QPointer<TForm_Resultat> report;
  w_->OnReportShown = [&](QWidget* window) { report = static_cast<TForm_Resultat*>(window); };
  ClickRow(0);  // Anne's interval dictation
  QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->ReportKind(), 2);
  EXPECT_FALSE(report->Save1->isVisible());
  EXPECT_EQ(report->Text().Lines[1], FrenchMessageText(268) + NameInText("Anne"));
  EXPECT_EQ(report->Text().Lines[2], FrenchMessageText(368).trimmed() + " : " + FrenchMessageText(1125).simplified());
  EXPECT_EQ(report->Text().Lines[7], FrenchMessageText(274) + " : 10");
  EXPECT_EQ(report->CommentText(), "Bien");
  QTableWidget* grid = report->Grid(1);
  ASSERT_EQ(grid->rowCount(), 3);  // titles, minor third, fifth
  EXPECT_EQ(grid->item(1, 1)->text(), "7");
  EXPECT_EQ(grid->item(1, 3)->text(), "29");
  EXPECT_EQ(report->Grid(2)->rowCount(), 2);  // the third taken for a major third
  QApplication::clipboard()->clear();
  grid->setCurrentCell(1, 0);
  grid->setRangeSelected(QTableWidgetSelectionRange(1, 0, 1, 2), true);
  QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), report->Grid(1)->item(1, 0)->text() + "\t7\t2");
  QTest::keyClick(grid, Qt::Key_C);  // without Ctrl: nothing
  EXPECT_EQ(QApplication::clipboard()->text(), report->Grid(1)->item(1, 0)->text() + "\t7\t2");
  QTest::keyClick(grid, Qt::Key_G, Qt::ControlModifier);  // the selected row, whole
  EXPECT_EQ(QApplication::clipboard()->text().count('\t'), 3);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 2);
  report->close();
  QApplication::processEvents();

  // A direction session is laid out by its kind, whatever its display name.
  ClickRow(1);
  QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Record().SessionName, AttendanceSessionLabel("Inter_Sens"));
  EXPECT_EQ(report->Text().Lines[2], FrenchMessageText(368).trimmed() + " : " + FrenchMessageText(605).simplified());
  EXPECT_EQ(report->Text().Lines[12], FrenchMessageText(365) + " : 5");
  report->close();
  QApplication::processEvents();

  // A rhythm session is shown in the rhythm exercise's report window.
  QPointer<TForm_ResultatRyt> rhythm;
  w_->OnReportShown = [&](QWidget* window) { rhythm = dynamic_cast<TForm_ResultatRyt*>(window); };
  ClickRow(6);
  QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
  EXPECT_TRUE(w_->Loader().IsRhythm());
  ASSERT_TRUE(rhythm);
  EXPECT_EQ(rhythm->Session().Mark, 17);
  EXPECT_TRUE(rhythm->Title().endsWith(FrenchMessageText(513) + "\u00A0: " + NameInText("Bruno")));
  EXPECT_TRUE(rhythm->Lines().contains(FrenchMessageText(560) + "\u00A0: 20"));
  rhythm->close();
  QApplication::processEvents();
  EXPECT_FALSE(rhythm);
}

TEST_F(ExplorerWindow, ReadingReportsShowTheirNoteMapOnScreenAndOnPaper) {
  QPointer<TForm_Resultat> report;
  w_->OnReportShown = [&](QWidget* window) { report = static_cast<TForm_Resultat*>(window); };
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  struct Case {
    int row;
    const char* shot;
    size_t rows, notes;
  } cases[] = {{4, "explorer_reading", 2, 1}, {5, "explorer_reading_instrum", 2, 1}};
  for (const Case& c : cases) {
    ClickRow(c.row);
    QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
    ASSERT_TRUE(report);
    const TReadingMapBox* map = report->ReadingMap();
    ASSERT_NE(map, nullptr) << c.shot;
    EXPECT_TRUE(map->isVisible());
    ASSERT_EQ(map->Rows().size(), c.rows);
    EXPECT_EQ(map->Rows()[0].clef, 2);
    EXPECT_EQ(map->Rows()[0].notes.size(), c.notes);
    // Red ink where a note was misread more than read right (the bass row
    // of the note reading), on the window and on the printed page.
    auto hasRed = [](const QImage& image) {
      for (int y = 0; y < image.height(); y += 1)
        for (int x = 0; x < image.width(); x += 1) {
          const QColor px = image.pixelColor(x, y);
          if (px.red() > 180 && px.green() < 60 && px.blue() < 60) return true;
        }
      return false;
    };
    const bool misread = c.row == 4;
    EXPECT_EQ(hasRed(const_cast<TReadingMapBox*>(map)->grab().toImage()), misread) << c.shot;
    const QList<QImage> pages = report->RenderPages(QSize(1240, 1754), 150);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(hasRed(pages[0]), misread) << c.shot;
    report->resize(900, 620);
    QApplication::processEvents();
    EXPECT_TRUE(report->grab().save(folder + "/" + c.shot + ".png"));
    EXPECT_TRUE(pages[0].save(folder + "/" + c.shot + "_page.png"));
    report->close();
    QApplication::processEvents();
  }
}

TEST_F(ExplorerWindow, DeletingAsksThePasswordThenOnceForConfirmation) {
  ASSERT_TRUE(StoreSupervisorPassword("Solfege"));
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    auto* prompt = dynamic_cast<TForm_PassWord*>(&dialog);
    if (!prompt) return 0;
    QTest::keyClicks(prompt->Edit1, "SOLFEGE");  // letter case ignored
    QTest::mouseClick(prompt->Button1, Qt::LeftButton);
    return 1;
  });
  ClickRow(4);  // Chloé's note reading of 15 March
  testing::Dialogs().QueueAnswer(mrNo);
  QTest::mouseClick(w_->Button_Delete, Qt::LeftButton);
  EXPECT_TRUE(w_->PasswordValidated());
  EXPECT_EQ(testing::Dialogs().Shown().size(), 1);  // the question, answered no
  EXPECT_EQ(w_->Sessions().Count(), 7);

  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(w_->Button_Delete, Qt::LeftButton);  // validated: no password asked again
  EXPECT_EQ(testing::Dialogs().DialogCount(), 0);
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_TRUE(testing::Dialogs().Shown()[0].text.contains("Chloé"));
  EXPECT_EQ(GridUsers(), (QStringList{"Anne", "Anne", "Bruno", "Bruno", "Chloé", "Bruno"}));
  EXPECT_EQ(w_->SelectedRow(), 3);  // the row before
  EXPECT_EQ(testing::LockFileBytes("Vcdata1db.jlk"), QByteArray("free\r\n"));

  QTest::mouseClick(w_->Button1, Qt::LeftButton);  // invalidate
  EXPECT_FALSE(w_->PasswordValidated());
  EXPECT_EQ(w_->Label_PassValid->text(), FrenchMessageText(389));
}

// The administration of another computer restores the base (a copy renamed
// over its file) while the explorer is open: a deletion acts on the base now
// at the name and says so, whether that base holds the session or not; the
// lists show that base from then on.
TEST_F(ExplorerWindow, ADeletionAfterARestoreUnderTheExplorerActsOnTheBaseNowAtItsNameAndSaysSo) {
  ASSERT_TRUE(StoreSupervisorPassword("Solfege"));
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    auto* prompt = dynamic_cast<TForm_PassWord*>(&dialog);
    if (!prompt) return 0;
    QTest::keyClicks(prompt->Edit1, "SOLFEGE");
    QTest::mouseClick(prompt->Button1, Qt::LeftButton);
    return 1;
  });
  const QString name = testing::TestBaseFolder() + "/Base/Base.abs";
  const auto sessionsIn = [](const QString& file, const char* where) {
    int count = -1;
    {
      QSqlDatabase db = OpenVocarDatabase(file, "peek", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      if (q.exec(QString("SELECT count(*) FROM VocarData WHERE %1").arg(where)) && q.next()) count = q.value(0).toInt();
    }
    CloseVocarDatabase("peek");
    return count;
  };
  // A restored copy, renamed over the base's file as a restore does;
  // `without` deletes a session from it first.
  const auto restore = [&](const char* without) {
    const QString copy = name + ".restoring";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(name, copy));
    if (without) {
      {
        QSqlDatabase db = OpenVocarDatabase(copy, "restoring", OpenMode::ExistingOnly);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString("DELETE FROM VocarData WHERE %1").arg(without)));
      }
      CloseVocarDatabase("restoring");
    }
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(name).constData()), 0);
  };
  const char* chloe = "Utilisateur = 'Chloé' AND DateS LIKE '2026-03-15%'";
  const char* bruno = "Utilisateur = 'Bruno' AND DateS LIKE '2026-03-15%'";
  const struct {
    uint8_t language;
    const char* without;  // the session the restored base lacks
    int row;              // the listed row deleted
    const char* which;
    const char* said;
  } cases[] = {
      {0, nullptr, 4, chloe, "La séance a été supprimée de la base qui est maintenant à sa place."},
      {1, bruno, 3, bruno, "This session is not in the base now in its place: nothing was deleted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    SetExplorerLanguages(c.language);
    ASSERT_NO_FATAL_FAILURE(restore(c.without));
    const int inRestored = sessionsIn(name, "1");
    ClickRow(c.row);
    testing::Dialogs().Clear();
    testing::Dialogs().QueueAnswer(mrYes);
    QTest::mouseClick(w_->Button_Delete, Qt::LeftButton);
    const QStringList told = testing::Dialogs().ShownTexts();
    ASSERT_EQ(told.size(), 2) << told.join("|").toStdString();  // the question, then what became of it
    EXPECT_TRUE(told[1].startsWith(c.language == 1 ? "The base's file " : "Le fichier de la base ")) << told[1].toStdString();
    EXPECT_TRUE(told[1].contains(QDir::toNativeSeparators(name))) << told[1].toStdString();
    EXPECT_TRUE(told[1].contains(c.said)) << told[1].toStdString();
    EXPECT_EQ(sessionsIn(name, c.which), 0);
    EXPECT_EQ(sessionsIn(name, "1"), inRestored - (c.without ? 0 : 1));
    EXPECT_EQ(w_->Sessions().Count(), sessionsIn(name, "DateS >= '2026-03-01'")) << "the list shows the base at the name";
    EXPECT_EQ(testing::LockFileBytes("Vcdata1db.jlk"), QByteArray("free\r\n"));
  }
  // Nothing replaced since: a session deleted meanwhile elsewhere is said as such.
  SetExplorerLanguages(0);
  ClickRow(0);
  const QString user = GridUsers().value(0);
  {
    TDataModuleUse module;
    QSqlQuery q(module->Base());
    ASSERT_TRUE(q.exec(QString("DELETE FROM VocarData WHERE Utilisateur = '%1'").arg(user)));
  }
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  QTest::mouseClick(w_->Button_Delete, Qt::LeftButton);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 2);
  EXPECT_EQ(testing::Dialogs().ShownTexts()[1],
            "Cette séance n'est plus dans la base (elle a été supprimée entre-temps) : rien n'a été supprimé.");
}

TEST_F(ExplorerWindow, TheDesignatedRemoteBaseAndItsAbsence) {
  w_->BaseDistanteDesigneClick();  // none designated
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_EQ(testing::Dialogs().ShownTexts()[0], FrenchMessageText(1210));
  EXPECT_TRUE(w_->BaseVocarislocale1->isChecked());
  const QString base = w_->CurrentBaseFolder();
  // The same base designated as the remote one.
  TRegistry reg(RegistryRoot::LocalMachine);
  reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", false);
  reg.WriteString("VocarExt", base);
  w_->BaseDistanteDesigneClick();
  EXPECT_TRUE(w_->BaseDistanteDesigne->isChecked());
  EXPECT_EQ(w_->StatusText(), OptelLangFr(5013) + " " + base);
  EXPECT_EQ(GridUsers().size(), 7);
}

TEST_F(ExplorerWindow, RelabelsInEnglishAndSavesScreenshotsInBothLanguages) {
  QTest::keyClicks(w_->Edit1, "anne");
  QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
  ClickRow(0);
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  QPointer<TForm_Resultat> report;
  w_->OnReportShown = [&](QWidget* window) { report = static_cast<TForm_Resultat*>(window); };
  for (int language : {0, 1}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    const QString suffix = language ? "en" : "fr";
    EXPECT_EQ(w_->Button_Exit->text(), language ? "Exit" : "Quitter");
    EXPECT_EQ(w_->Label_Langue->text(), language ? "Language" : "Langue");
    EXPECT_EQ(w_->Label_Open->text(), GetMessageText(372));  // the open folder's texts too
    EXPECT_EQ(w_->DBGrid1->model()->headerData(3, Qt::Horizontal).toString(), language ? "Mark/20" : "Note/20");
    // No text is cut.
    for (QPushButton* b : {w_->Button_voir, w_->Button_Delete, w_->Button_Exit})
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(w_->grab().save(folder + "/explorer_" + suffix + ".png"));
    QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
    ASSERT_TRUE(report);
    report->resize(900, 700);
    QApplication::processEvents();
    EXPECT_TRUE(report->grab().save(folder + "/explorer_report_" + suffix + ".png"));
    // The help about copying the grids in the chosen language.
    bool french = false, english = false;
    for (int i = 1; i <= 15; ++i)
      if (QLabel* line = report->Line(i); line != nullptr && line->isVisibleTo(report)) {
        french = french || line->text().contains("Pour Copier");
        english = english || line->text().contains("To copy the grids");
      }
    EXPECT_EQ(french, language == 0);
    EXPECT_EQ(english, language == 1);
    report->close();
    QApplication::processEvents();
  }
}

// F1 in each window the explorer shows, and its help menu, open the
// explorer's page of the help in the language chosen for the run (a
// session's report at its own paragraph); F1 closes no window.
TEST_F(ExplorerWindow, F1InEveryWindowAndTheHelpMenuOpenTheExplorersPageInTheRunsLanguage) {
  InstallExplorerHelpKey(5001);
  // The suite's help pages, as installed beside the programs.
  ASSERT_TRUE(QFile::link(testing::BuildBinFolder() + "/help", testing::TestProgramFolder() + "/help"));
  THelpRecorder help;
  QPointer<TForm_Resultat> report;
  w_->OnReportShown = [&](QWidget* window) { report = dynamic_cast<TForm_Resultat*>(window); };
  ClickRow(0);
  for (int language : {1, 0}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    help.Clear();
    QStringList windows;
    const auto f1 = [&](QWidget* target, const char* name) {
      // A window that is up stays up.
      QPointer<QWidget> window = target->window();
      const bool shown = window->isVisible();
      QTest::keyClick(target, Qt::Key_F1);
      QApplication::processEvents();
      EXPECT_TRUE(window && window->isVisible() == shown) << name << ": F1 closed it";
      windows << name;
    };
    f1(w_->Edit1, "main window");
    w_->help_item->trigger();
    windows << "help menu";
    TForm_ouline chooser(w_.get(), testing::TestBaseFolder());
    f1(&chooser, "base folder chooser");
    for (int mode : {1, 2}) {
      std::unique_ptr<TForm_Tuteur> tutors(TForm_Tuteur::CreateForMode(w_.get(), w_->Module(), mode));
      if (tutors) f1(tutors.get(), "tutor window");
    }
    TForm_PassWord password(w_.get());
    f1(&password, "password dialog");
    // Shown at once and freed when closed: made as the explorer makes it.
    QPointer<TForm_PassWordChange> newPassword = new TForm_PassWordChange(w_.get(), 0, 0);
    f1(newPassword, "new supervisor password");
    delete newPassword.data();
    // A session's report stays open under the help, which shows its paragraph.
    QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
    ASSERT_TRUE(report);
    f1(report, "session report");
    QApplication::processEvents();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isVisible());
    report->close();
    QApplication::processEvents();
    // The rhythm sessions' report likewise.
    int rhythmRow = -1;
    for (int r = 0; r < w_->DBGrid1->model()->rowCount() && rhythmRow < 0; ++r)
      if (w_->Sessions().Row(r).session == QString::fromUtf8("Dictée Ryth")) rhythmRow = r;
    ASSERT_GE(rhythmRow, 0);
    ClickRow(rhythmRow);
    QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
    QPointer<QWidget> rhythm = QApplication::activeModalWidget();
    ASSERT_TRUE(rhythm && dynamic_cast<TForm_ResultatRyt*>(rhythm.data()));
    f1(rhythm, "rhythm report");
    QApplication::processEvents();
    ASSERT_TRUE(rhythm);
    EXPECT_TRUE(rhythm->isVisible());
    rhythm->close();
    QApplication::processEvents();
    ClickRow(0);

    const QString file = language ? kEnglishHelpFile : kFrenchHelpFile;
    const QString page = HelpTopicPage(file, 5001);
    ASSERT_FALSE(page.isEmpty());
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray text = html.readAll();
    EXPECT_TRUE(text.contains(language ? "lang=\"en\"" : "lang=\"fr\""));
    // Both paragraphs the windows open are there, and the report's says how it closes.
    for (const char* anchor : {kExplorerReportHelpAnchor, kExplorerSupervisorsHelpAnchor})
      EXPECT_TRUE(text.contains(QByteArray("id=\"") + anchor + "\"")) << anchor;
    EXPECT_TRUE(text.contains(language ? "<b>Escape</b> closes it" : "<b>Échap</b> le ferme"));
    ASSERT_EQ(help.Requests().size(), windows.size()) << windows.join(", ").toStdString();
    for (int i = 0; i < windows.size(); ++i) {
      EXPECT_EQ(help.Requests()[i].kind, THelpRequest::Page) << windows[i].toStdString();
      const bool report = windows[i].endsWith("report"), tutors = windows[i] == "tutor window";
      EXPECT_EQ(help.Requests()[i].target, report   ? page + "#" + kExplorerReportHelpAnchor
                                           : tutors ? page + "#" + kExplorerSupervisorsHelpAnchor
                                                    : page)
          << windows[i].toStdString();
    }
  }
}

// The language chosen in the box holds for this run, the report program it
// starts included; the next run starts in the account's language again.
TEST_F(ExplorerWindow, TheChosenLanguageHoldsForTheRunAndTheReportProgram) {
  TRegistry account(RegistryRoot::CurrentUser);
  ASSERT_TRUE(account.OpenKey("Software\\Vocaris", true));
  ASSERT_TRUE(account.WriteInteger("Vocar_Lang", 0));
  for (int chosen : {1, 0, 1}) {
    w_->ComboBox2->setCurrentIndex(chosen);
    w_->ComboBox2Change(chosen);
    EXPECT_EQ(ExplorerLanguage, chosen);
    EXPECT_EQ(CurrentHelpFileName(), chosen ? kEnglishHelpFile : kFrenchHelpFile);
    EXPECT_EQ(w_->Button_Exit->text(), chosen ? "Exit" : "Quitter");
    // What the report program is started with names the same language.
    EXPECT_EQ(LanguageOfReportArgument(ReportLanguageArgument(chosen)), chosen);
  }
  ReadExplorerLanguage();  // as the next run starts
  EXPECT_EQ(ExplorerLanguage, 0);
  EXPECT_EQ(account.ReadInteger("Vocar_Lang"), 0);
  EXPECT_EQ(LanguageOfReportArgument("ndx12/srv/base"), -1);
}

// Escape on a session's report, of either kind, closes it and gives the list
// back, as leaving it does.
TEST_F(ExplorerWindow, EscapeClosesASessionsReport) {
  QPointer<QWidget> report;
  w_->OnReportShown = [&](QWidget* window) { report = window; };
  for (const char* session : {"Spanivo", "Dictée Ryth"}) {
    int row = -1;
    for (int r = 0; r < w_->DBGrid1->model()->rowCount() && row < 0; ++r)
      if (w_->Sessions().Row(r).session == QString::fromUtf8(session)) row = r;
    ASSERT_GE(row, 0) << session;
    ClickRow(row);
    QTest::mouseClick(w_->Button_voir, Qt::LeftButton);
    ASSERT_TRUE(report) << session;
    report->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(report));
    QTest::keyClick(report->focusWidget() ? report->focusWidget() : report.data(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!report || !report->isVisible()) << session;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << session;
  }
}

// Greyed labels and dates of the left panel (the single date's while the
// period is chosen, the period's while the date is) stay readable: at least
// 4.5:1 against what lies behind them, measured on the window as drawn.
TEST_F(ExplorerWindow, GreyedLabelsStayReadableOnTheirPanel) {
  for (bool single : {true, false}) {
    (single ? w_->RadioButton_date : w_->RadioButton_Periode)->setChecked(true);
    QApplication::processEvents();
    const QImage shot = w_->grab().toImage();
    const QList<QLabel*> labels = single ? QList<QLabel*>{w_->Label_after, w_->Label_before}
                                         : QList<QLabel*>{w_->Label_Date};
    const QList<QLineEdit*> edits = single ? QList<QLineEdit*>{w_->Edit_dayA, w_->Edit_yearB}
                                           : QList<QLineEdit*>{w_->Edit_day, w_->Edit_year};
    // Each greyed text against the same place without it.
    const auto measure = [&](QWidget* widget, QPalette::ColorRole role, const QString& text,
                             const std::function<void(const QString&)>& set) {
      ASSERT_FALSE(widget->isEnabled());
      set(QString());
      const QImage bare = w_->grab().toImage();
      set(text);
      const QRect area(widget->mapTo(w_.get(), QPoint(0, 0)), widget->size());
      const testing::TTextContrast c =
          testing::MeasureTextContrast(shot, bare, widget->palette().color(QPalette::Disabled, role), area);
      EXPECT_GT(c.InkPixels, 6) << text.toStdString();
      EXPECT_GE(c.Lowest, 4.5) << text.toStdString();
    };
    for (QLabel* label : labels)
      measure(label, QPalette::WindowText, label->text(), [label](const QString& t) { label->setText(t); });
    for (QLineEdit* edit : edits)
      measure(edit, QPalette::Text, edit->text(), [edit](const QString& t) { edit->setText(t); });
  }
}

// The greyed commands of the menus too, with the program's palette (the
// tutor menu's "modify" while there is no tutor).
TEST_F(ExplorerWindow, GreyedMenuCommandsStayReadable) {
  const QPalette before = QApplication::palette();
  UseReadableGreyedTexts();
  QMenu* menu = w_->TuteurMenu;
  menu->popup(w_->mapToGlobal(QPoint(100, 40)));
  QApplication::processEvents();
  w_->TutorModif->setEnabled(false);
  QApplication::processEvents();
  const QImage shot = menu->grab().toImage();
  const QString text = w_->TutorModif->text();
  w_->TutorModif->setText(QString());
  const QImage bare = menu->grab().toImage();
  w_->TutorModif->setText(text);
  menu->hide();
  QApplication::setPalette(before);
  // The text's own colour: the darkest pixel the text changed.
  const QRect area = menu->actionGeometry(w_->TutorModif);
  QColor ink = Qt::white;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixel(x, y) != bare.pixel(x, y) && qGray(shot.pixel(x, y)) < qGray(ink.rgb())) ink = shot.pixel(x, y);
  const testing::TTextContrast c = testing::MeasureTextContrast(shot, bare, ink, area);
  EXPECT_GT(c.InkPixels, 20);
  EXPECT_GE(c.Lowest, 4.5) << ink.name().toStdString();
}

// One blank between the parts of a text put together from several.
TEST_F(ExplorerWindow, TextsPutTogetherHaveNoDoubleBlanks) {
  for (int language : {0, 1}) {
    w_->ComboBox2->setCurrentIndex(language);
    w_->ComboBox2Change(language);
    QTest::keyClicks(w_->Edit1, "anne");
    EXPECT_FALSE(w_->Button_Open->text().contains("  ")) << w_->Button_Open->text().toStdString();
    QTest::mouseClick(w_->Button_Open, Qt::LeftButton);
    for (const QString& shown : {w_->Button_Open->text(), w_->Label_UserOpen->text(), w_->StatusText()})
      EXPECT_FALSE(shown.contains("  ")) << shown.toStdString();
    for (int r = 0; r < w_->DBGrid1->model()->rowCount(); ++r) {
      const QString session = w_->DBGrid1->model()->index(r, 1).data().toString();
      EXPECT_FALSE(session.contains("  ")) << session.toStdString();
    }
    w_->Edit1->clear();
    // The tutor window's title and the other pupils' columns, in the language.
    std::unique_ptr<TForm_Tuteur> tutors(TForm_Tuteur::CreateForMode(w_.get(), w_->Module(), 1));
    ASSERT_TRUE(tutors);
    EXPECT_FALSE(tutors->windowTitle().contains("  ")) << tutors->windowTitle().toStdString();
    EXPECT_EQ(tutors->windowTitle().contains(" :"), language == 0);
    EXPECT_EQ(tutors->DBGrid1->horizontalHeaderItem(1)->text(), language ? "Supervisor" : "Tuteur");
  }
}

}  // namespace
}  // namespace vocaris
