#include <gtest/gtest.h>

#include <QScreen>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcess>
#include <functional>
#include <unistd.h>

#include "controls/gdip_buttons.h"
#include "controls/gdip_panels.h"
#include "platform/help.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/single_instance.h"
#include "platform/testing/instance_lock.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"
#include "setup/install_window.h"
#include "setup/installateur.h"
#include "setup/launcher_window.h"
#include "shell/testing/readable_texts.h"
#include "setup/setup_help.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"
#include "setup/tests/setup_fixture.h"
#include "setup/uninstall_window.h"
#include "setup/uninstaller.h"

namespace vocaris {
namespace {

using testing::SetupTest;

void Shot(QWidget& w, const QString& name) {
  QDir().mkpath(testing::ScreenshotFolder());
  ASSERT_TRUE(w.grab().save(testing::ScreenshotFolder() + "/" + name + ".png"));
}

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// A dialog run by a test ends when it hides; the package tools run beside
// the event loop meanwhile.
int WaitForEnd(QDialog& dialog) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
  return dialog.result();
}

// The window, as shown, fits a school's small screen.
void ExpectFitsTheScreen(QWidget& w) {
  EXPECT_LE(w.frameGeometry().width(), 1366);
  EXPECT_LE(w.frameGeometry().height(), 768);
  // Whole on the screen it is shown on, wherever it stood before it grew.
  const QRect area = w.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w.frameGeometry()))
      << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
      << w.frameGeometry().height() << " outside " << area.width() << "x" << area.height();
  for (QLabel* label : w.findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap())
      EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
}

// No shown control covers another (a row of buttons over the tools' output).
void ExpectNothingOverlaps(QWidget& w) {
  QList<QWidget*> shown;
  for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible() && !child->geometry().isEmpty()) shown << child;
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << shown[i]->metaObject()->className() << " " << shown[i]->objectName().toStdString() << " over "
          << shown[j]->metaObject()->className() << " " << shown[j]->objectName().toStdString();
  for (QWidget* child : shown) EXPECT_TRUE(w.rect().contains(child->geometry())) << child->metaObject()->className();
}

QString MachineBase() {
  TRegistry reg(RegistryRoot::LocalMachine);
  return reg.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris") ? reg.ReadString("VocarBase").value_or(QString())
                                                           : QString();
}

class Windows : public SetupTest {
protected:
  void SetUp() override {
    SetupTest::SetUp();
    NstaLanguage = 0;
    installation.Log().Begin(GetDesktopFolder());
  }
  void TearDown() override {
    NstaLanguage = 0;
    UnInstallLanguage = 0;
    SetupTest::TearDown();
  }
  TInstallation installation;
};

TEST_F(Windows, TheLauncherSpeaksBothLanguagesAndRunsTheInstallationFromItsButton) {
  StagePackage();
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
  EXPECT_EQ(launcher.windowTitle(), Nsta_French(101));
  EXPECT_EQ(launcher.Label1->text(), QString("Vocaris %1\nédition complète").arg(VOCARIS_SUITE_VERSION));
  Shot(launcher, "netstall_launcher_fr");
  // The quit and help links read over the picture, under the mouse too.
  const auto linksReadable = [&launcher] {
    for (QLabel* link : {launcher.Label_exit, launcher.Label_help})
      for (QEvent::Type mouse : {QEvent::Enter, QEvent::Leave}) {
        QEvent event(mouse);
        QApplication::sendEvent(link, &event);
        testing::ExpectTextReadable(&launcher, launcher.grab().toImage(), link);
        EXPECT_LE(link->geometry().right(), launcher.width() - 20);
      }
  };
  linksReadable();
  // The Install button's caption, and the maker's address, read at each
  // state of their buttons.
  const auto installReadable = [&launcher] {
    for (TRoundRectButton* button : {launcher.ButtonInstall, launcher.Label3})
      for (const bool hovered : {false, true}) {
        if (hovered) {
          QMouseEvent move(QEvent::MouseMove, QPointF(button->rect().center()), button->mapToGlobal(QPointF(button->rect().center())),
                           Qt::NoButton, Qt::NoButton, Qt::NoModifier);
          QApplication::sendEvent(button, &move);
        }
        const QImage shot = button->grab().toImage();
        const QString caption = button->Caption();
        button->SetCaption(QString());
        const QImage bare = button->grab().toImage();
        button->SetCaption(caption);
        const QColor ink = QColor::fromRgba(hovered ? button->CaptionOncolor : button->Captioncolor);
        const testing::TTextContrast c = testing::MeasureTextContrast(shot, bare, ink, button->rect());
        EXPECT_GE(c.InkPixels, 8) << caption.toStdString();
        EXPECT_GE(c.Lowest, 4.5) << caption.toStdString() << (hovered ? " (under the mouse)" : "");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
      }
  };
  installReadable();

  // The language chooser, from the keyboard.
  launcher.ComboBox_Lang->setFocus();
  QTest::keyClick(launcher.ComboBox_Lang, Qt::Key_Down);
  EXPECT_EQ(NstaLanguage.load(), 1);
  EXPECT_EQ(launcher.windowTitle(), Nsta_English(101));
  EXPECT_EQ(launcher.Label4->text(), Nsta_English(109));
  // The suite's version, the one the package carries.
  EXPECT_EQ(launcher.Label1->text(), QString("Vocaris %1\ncomplete edition").arg(VOCARIS_SUITE_VERSION));
  Shot(launcher, "netstall_launcher_en");
  linksReadable();
  installReadable();

  QString webOpened;
  launcher.OpenAddress = [&](const QString& a) { webOpened = a; };
  Click(launcher.Label3);
  EXPECT_EQ(webOpened, kMakerWebAddress);

  // The installation window opens modally; its continue button installs.
  bool sawWindow = false;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* window = dynamic_cast<TForm_Install*>(&dialog);
    if (window == nullptr) return int(QDialog::Rejected);
    sawWindow = true;
    EXPECT_FALSE(launcher.isVisible());
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(window->Button_Continue->text(), "Continue >>");
    Shot(dialog, "netstall_install_en");
    Click(window->Button_Continue);
    return WaitForEnd(dialog);
  });
  Click(launcher.ButtonInstall);
  EXPECT_TRUE(sawWindow);
  EXPECT_TRUE(launcher.isVisible());
  EXPECT_TRUE(launcher.Label7->text().startsWith(Nsta_English(150)));
  EXPECT_FALSE(launcher.ButtonInstall->isVisible());
  EXPECT_EQ(MachineBase(), root + "/var/lib/vocaris/VocarBase");
  Shot(launcher, "netstall_launcher_done_en");
  // The closing notice reads over the picture, on its own plate.
  testing::ExpectTextReadable(&launcher, launcher.grab().toImage(), launcher.Label7);

  Click(launcher.Label_exit);
  EXPECT_FALSE(launcher.isVisible());
}

// The bands of rows a text inks: where `shot` differs from `bare` (the same
// place without the text), top to bottom, as {first row, rows}.
QList<QPair<int, int>> InkedBands(const QImage& shot, const QImage& bare) {
  const QImage a = shot.convertToFormat(QImage::Format_RGB32), b = bare.convertToFormat(QImage::Format_RGB32);
  QList<QPair<int, int>> bands;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    bool inked = false;
    for (int x = 0; x < std::min(a.width(), b.width()) && !inked; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      inked = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) >= 12;
    }
    if (!inked) continue;
    if (!bands.isEmpty() && bands.last().first + bands.last().second == y)
      ++bands.last().second;
    else
      bands.append({y, 1});
  }
  return bands;
}

// A label's text as drawn with it and without it.
QList<QPair<int, int>> TextBands(QWidget& window, QLabel* label) {
  const QImage shot = window.grab().toImage();
  const QString text = label->text();
  label->setText(QString());
  const QImage bare = window.grab().toImage();
  label->setText(text);
  return InkedBands(shot, bare);
}

// The launcher's notice stands whole on its plate: each line of it inks the
// rows it inks on a plate of unbounded height, nothing covers the plate, it
// stays in the window, and it reads over the plate.
void ExpectNoticeWhole(netstall::TForm1& launcher) {
  QLabel* plate = launcher.Label7;
  ASSERT_TRUE(plate->isVisible());
  const QString notice = plate->text();
  QLabel alone;
  alone.setStyleSheet(plate->styleSheet());
  alone.setFont(plate->font());
  alone.setAlignment(plate->alignment());
  alone.setWordWrap(true);
  alone.setText(notice);
  alone.resize(plate->width(), alone.heightForWidth(plate->width()) + 100);
  alone.ensurePolished();
  const QList<QPair<int, int>> whole = TextBands(alone, &alone);
  const QList<QPair<int, int>> shown = TextBands(launcher, plate);
  ASSERT_EQ(shown.size(), whole.size()) << notice.toStdString();
  for (int line = 0; line < whole.size(); ++line) {
    EXPECT_NEAR(shown[line].second, whole[line].second, 1) << "line " << line << " of " << notice.toStdString();
    EXPECT_GE(shown[line].first, plate->y());
    EXPECT_LE(shown[line].first + shown[line].second, plate->geometry().bottom() + 1);
  }
  ExpectNothingOverlaps(launcher);
  testing::ExpectTextReadable(&launcher, launcher.grab().toImage(), plate);
}

// Every notice the launcher can end on, in both languages and with the
// longest texts the tools can put in it, stands whole on its plate at the
// launcher's size.
TEST_F(Windows, EveryClosingNoticeStandsWholeOnItsPlateInBothLanguages) {
  using Outcome = TInstallation::Outcome;
  const auto tools = [](const char* tool, bool started, bool crashed, int code) {
    TPackageResult result;
    result.tool = tool;
    result.started = started;
    result.crashed = crashed;
    result.exitCode = code;
    result.lockHeld = true;
    result.lastLines = {"E: Could not get lock /var/lib/dpkg/lock-frontend"};
    return Nsta_Language(175) + "\r" + PackageFailureText(result, Nsta_Language, {176, 177, 178, 179, 180, 181});
  };
  struct Case {
    const char* name;
    Outcome outcome;
    bool baseForGroup;
    std::function<QString()> failure;  // in the language of the moment
  };
  const Case cases[] = {
      {"completed", Outcome::Completed, false, [] { return QString(); }},
      {"completed, the base for the group", Outcome::Completed, true, [] { return QString(); }},
      {"not installed", Outcome::NotInstalled, false, [] { return QString(); }},
      {"the completion failed", Outcome::Failed, false, [] { return QString(); }},
      {"the tools' exit status", Outcome::PackageFailed, false, [&] { return tools("apt-get", true, false, 255); }},
      {"the tools not started", Outcome::PackageFailed, false, [&] { return tools("apt-get", false, false, -1); }},
      {"the tools interrupted", Outcome::PackageFailed, false, [&] { return tools("dpkg", true, true, -1); }},
      {"the package's state",
       Outcome::PackageFailed,
       false,
       [] {
         return Nsta_Language(175) + "\r" +
                Nsta_Language(182).replace("%2", kSuitePackageName).replace("%3", "triggers-awaited");
       }},
  };
  for (const uint8_t language : {uint8_t(0), uint8_t(1)}) {
    NstaLanguage = language;
    netstall::TForm1 launcher(installation);
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    EXPECT_EQ(launcher.size(), QSize(640, 460));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (language == 1 ? " (English)" : " (French)"));
      const QString notice = TForm_Install::ClosingNotice(int(c.outcome), c.baseForGroup, c.failure());
      ASSERT_FALSE(notice.isEmpty());
      ASSERT_FALSE(notice.contains('%')) << notice.toStdString();
      launcher.ButtonInstall->setVisible(c.outcome != Outcome::Completed);
      launcher.ShowNotice(notice);
      EXPECT_EQ(launcher.Label7->text(), notice);
      ExpectNoticeWhole(launcher);
      Shot(launcher, QString("netstall_notice_%1_%2").arg(language == 1 ? "en" : "fr").arg(&c - cases));
    }
    // Longer than the room at its size (as a wider font may make a notice
    // elsewhere): a smaller size, still whole.
    launcher.ShowNotice(TForm_Install::ClosingNotice(int(Outcome::NotInstalled), false, QString()) + "\n" +
                        TForm_Install::ClosingNotice(int(Outcome::Completed), true, QString()));
    EXPECT_LT(QFontInfo(launcher.Label7->font()).pixelSize(), 15);
    ExpectNoticeWhole(launcher);
    launcher.ShowNotice(QString());
    EXPECT_FALSE(launcher.Label7->isVisible());
  }
}

// Installed again after a purge, on a computer whose base the administration
// had moved away (its old folder left): the completion makes the starter
// base, and a box says so before the end, with how to designate the school's
// base; a computer's first installation shows no such box.
TEST_F(Windows, AnInstallationWhereAnEarlierBaseWasSaysInABoxWhichBaseTheComputerNowUses) {
  StagePackage();
  const QString standard = root + "/var/lib/vocaris/VocarBase";
  for (const uint8_t language : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(language));
    runner->Remove(kSuitePackageName);
    QFile::remove(RegistryHiveFile(RegistryRoot::LocalMachine));
    QDir(standard).removeRecursively();
    for (const char* sub : {"/Base", "/ShemaBase"}) ASSERT_TRUE(QDir().mkpath(standard + sub));
    NstaLanguage = language;
    netstall::TForm1 launcher(installation);
    launcher.Wait = [](int) {};
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    testing::Dialogs().Clear();
    testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto* window = dynamic_cast<TForm_Install*>(&dialog);
      if (window == nullptr) return int(QDialog::Rejected);
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      Click(window->Button_Continue);
      return WaitForEnd(dialog);
    });
    Click(launcher.ButtonInstall);
    testing::Dialogs().SetDialogHandler(nullptr);
    const auto text = [language](int id) { return language == 1 ? Nsta_English(id) : Nsta_French(id); };
    EXPECT_EQ(testing::Dialogs().ShownTexts(),
              QStringList{text(523).replace("%2", standard) + "\r\r" + text(528)});
    EXPECT_TRUE(launcher.Label7->text().startsWith(text(150)));
    EXPECT_EQ(MachineBase(), standard);
  }
}

// F1 in any control and the help control of each window of the installer
// and the uninstaller open the installation page of the suite's help, in
// the program's language.
TEST_F(Windows, EveryWindowOpensTheInstallationHelpPageInItsLanguage) {
  for (const char* folder : {"Vocaris", "Vocaris_eng"}) {
    const QString page = QString("/help/%1/%2.html").arg(folder).arg(kSetupHelpContext);
    ASSERT_TRUE(testing::WriteBytes(testing::TestProgramFolder() + page,
                                    testing::FileBytes(testing::BuildBinFolder() + page)))
        << page.toStdString();
  }
  THelpRecorder help;
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(language));
    NstaLanguage = language;
    UnInstallLanguage = language;
    const QString page = testing::TestProgramFolder() + (language ? "/help/Vocaris_eng/" : "/help/Vocaris/") +
                         QString::number(kSetupHelpContext) + ".html";
    EXPECT_TRUE(testing::FileBytes(page).contains("<h1>Netstall"));
    const auto opens = [&](const char* how, const std::function<void()>& ask) {
      help.Clear();
      const QWidgetList shown = [] {
        QWidgetList windows;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible()) windows << w;
        return windows;
      }();
      ask();
      QApplication::processEvents();
      EXPECT_EQ(help.Requests(), QList<THelpRequest>({{THelpRequest::Page, page}})) << how;
      // The window asked from stays open.
      for (QWidget* w : shown) EXPECT_TRUE(w->isVisible()) << how << ": a window closed";
    };
    netstall::TForm1 launcher(installation);
    launcher.show();
    opens("launcher, F1", [&] { QTest::keyClick(launcher.ComboBox_Lang, Qt::Key_F1); });
    opens("launcher, link", [&] { Click(launcher.Label_help); });
    EXPECT_EQ(launcher.Label_help->text(), language ? "Help" : "Aide");
    TForm_Install install(installation, {});
    install.show();
    opens("installation, F1", [&] { QTest::keyClick(install.Button_Continue, Qt::Key_F1); });
    opens("installation, button", [&] { Click(install.Button_Help); });
    TUninstaller uninstaller;
    vocuninst::TForm1 uninstall(uninstaller);
    uninstall.show();
    opens("uninstaller, F1", [&] { QTest::keyClick(uninstall.Button2, Qt::Key_F1); });
    opens("uninstaller, button", [&] { Click(uninstall.Button_Help); });
    EXPECT_EQ(uninstall.Button_Help->text(), language ? "Help" : "Aide");
  }
}

TEST_F(Windows, TheInstallButtonsChecksStopItWithTheirMessage) {
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));

  // No audio output: the user is asked whether to install anyway. No stops
  // there; Yes goes on to the next check (here: no package anywhere, and the
  // user declines to look for the folder).
  qputenv("VOCARIS_AUDIO", "none");
  const QString noAudio = Nsta_French(112) + "\r" + Nsta_French(113) + "\r\r" + Nsta_French(114);
  testing::Dialogs().QueueAnswer(mrNo);
  Click(launcher.ButtonInstall);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{noAudio});
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  testing::Dialogs().QueueAnswer(mrCancel);
  Click(launcher.ButtonInstall);
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0], noAudio);
  EXPECT_TRUE(shown[1].startsWith(Nsta_French(513)));
  qputenv("VOCARIS_AUDIO", "offline");
  EXPECT_TRUE(launcher.isVisible());
  EXPECT_TRUE(launcher.ButtonInstall->isVisible());

  // The suite installed and completed already.
  StagePackage();
  installation.SetPackageFolder(testing::TestRoot() + "/cd");
  ASSERT_EQ(installation.RunPackageInstall(), TInstallation::Outcome::Completed);
  ASSERT_EQ(installation.AchInstCpl(), TInstallation::Outcome::Completed);
  testing::Dialogs().Clear();
  Click(launcher.ButtonInstall);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{Nsta_French(115)});
}

// A completion that failed (the structure library was damaged) leaves the
// package installed: the launcher offers to finish the installation instead
// of calling it installed, and finishing it gives a working base.
TEST_F(Windows, AfterAFailedCompletionTheLauncherOffersToFinishTheInstallation) {
  StagePackage({.structureLibrary = false});
  {
    TInstallation failed;
    failed.Log().Begin(GetDesktopFolder());
    ASSERT_EQ(failed.RunPackageInstall(), TInstallation::Outcome::Completed);
    ASSERT_EQ(failed.AchInstCpl(), TInstallation::Outcome::Failed);
  }
  EXPECT_TRUE(MachineBase().isEmpty());
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));

  // Declined: nothing happens.
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrNo);
  Click(launcher.ButtonInstall);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{Nsta_French(116)});
  EXPECT_TRUE(MachineBase().isEmpty());
  EXPECT_TRUE(launcher.ButtonInstall->isVisible());

  // The library mended, accepted: the completion runs alone (no package step).
  const QString folder = root + "/usr/lib/vocaris";
  QFile::remove(folder + "/libVocarUpDate.so");
  ASSERT_TRUE(QFile::copy(testing::BuildBinFolder() + "/libVocarUpDate.so", folder + "/libVocarUpDate.so"));
  ASSERT_TRUE(QFile::copy(testing::BuildBinFolder() + "/libvocaris_platform.so", folder + "/libvocaris_platform.so"));
  const int installs = runner->installs.size();
  testing::Dialogs().Clear();
  testing::Dialogs().QueueAnswer(mrYes);
  Click(launcher.ButtonInstall);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{Nsta_French(116)});
  EXPECT_EQ(runner->installs.size(), installs);
  EXPECT_TRUE(launcher.isVisible());
  // Where the group of the suite's users could be made (by the
  // administrator), the notice says who may write the base.
  EXPECT_EQ(launcher.Label7->text(), geteuid() == 0 ? Nsta_French(150) + "\n\n" + Nsta_French(521) : Nsta_French(150));
  EXPECT_FALSE(launcher.ButtonInstall->isVisible());
  EXPECT_EQ(MachineBase(), root + "/var/lib/vocaris/VocarBase");
  EXPECT_TRUE(InstallationCompleted());
  Shot(launcher, "netstall_launcher_finished_fr");
}

// The package the build makes, in its package folder beside the programs'
// folder, is found without a question; with none anywhere, the last message
// names every folder looked in.
TEST_F(Windows, ThePackageIsFoundWhereTheBuildPutsItOrTheFoldersLookedInAreNamed) {
  const QString program = qEnvironmentVariable("VOCARIS_PROGRAM_DIR");
  const QString built = QDir::cleanPath(program + "/../package");
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));

  // Nowhere: the user looks in the current folder, which holds none either.
  const QString cd = testing::TestRoot() + "/cd";
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
      chooser->setDirectory(cd);
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  });
  Click(launcher.ButtonInstall);
  QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 2);
  const QStringList lines = shown[1].split('\r');
  EXPECT_TRUE(shown[1].startsWith(Nsta_French(512)));
  const int at = lines.indexOf(Nsta_French(520));
  ASSERT_GE(at, 0) << shown[1].toStdString();
  EXPECT_EQ(lines.mid(at + 1), (QStringList{"   " + cd + "/WDATA", "   " + cd, "   " + program, "   " + built}));

  // Where the build puts it.
  StagePackage({}, built);
  testing::Dialogs().Clear();
  int windows = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* window = dynamic_cast<TForm_Install*>(&dialog);
    if (window == nullptr) return int(QDialog::Rejected);
    ++windows;
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Click(window->Button_Continue);
    return WaitForEnd(dialog);
  });
  Click(launcher.ButtonInstall);
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_EQ(runner->installs, QStringList{built + "/Vocaris.deb"});
  EXPECT_TRUE(launcher.Label7->text().startsWith(Nsta_French(150)));
}

// The package only in the current folder: the user is asked for the folder,
// chooses the current one, and the installation window opens; its cancel
// button gives the launcher back untouched.
TEST_F(Windows, AChosenPackageFolderOpensTheInstallationWindowWhoseCancelGivesTheLauncherBack) {
  const QString cd = testing::TestRoot() + "/cd";
  StagePackage({}, cd);
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
  int windows = 0;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
      EXPECT_EQ(chooser->windowTitle(), Nsta_French(515));
      chooser->setDirectory(cd);
      return int(QDialog::Accepted);
    }
    auto* window = dynamic_cast<TForm_Install*>(&dialog);
    if (window == nullptr) return int(QDialog::Rejected);
    ++windows;
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Shot(dialog, "netstall_install_fr");
    Click(window->Button_Abort);
    return dialog.result();
  });
  Click(launcher.ButtonInstall);
  EXPECT_EQ(windows, 1);
  const QStringList shown = testing::Dialogs().ShownTexts();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].startsWith(Nsta_French(513)));
  EXPECT_EQ(shown[1], Nsta_French(508));
  EXPECT_TRUE(launcher.isVisible());
  EXPECT_TRUE(runner->installs.isEmpty());
  EXPECT_TRUE(MachineBase().isEmpty());
}

// While the package tools run (held here before their end), the window
// shows the step, their progress and their lines, keeps drawing and turning
// its event loop, and starts nothing more nor closes.
TEST_F(Windows, TheInstallWindowShowsTheToolsProgressAndStaysAliveWhileTheyRun) {
  StagePackage();
  testing::TToolScript script;
  script.lockWaited = true;
  script.hold = true;
  script.lines = {"Reading package lists...", "pmstatus:vocaris:40:Unpacking vocaris", "Unpacking vocaris (9.8) ..."};
  runner->Script(script);
  netstall::TForm1 launcher(installation);
  launcher.Wait = [](int) {};
  launcher.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
  bool sawRun = false;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    auto* window = dynamic_cast<TForm_Install*>(&dialog);
    if (window == nullptr) return int(QDialog::Rejected);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), Nsta_French(170));
    Click(window->Button_Continue);
    // The click returned while the tools run.
    EXPECT_TRUE(window->Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner->Holding(); }, 5000));
    sawRun = true;
    EXPECT_EQ(window->Memo_Output->toPlainText().split('\n'),
              (QStringList{"Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                           "process 4242 (unattended-upgr)...",
                           "Reading package lists...", "Unpacking vocaris (9.8) ..."}));
    EXPECT_TRUE(window->Memo_Output->isReadOnly());
    EXPECT_EQ(window->Label_Step->text(), Nsta_French(171));  // the lock was had
    EXPECT_TRUE(window->ProgressBar->isVisible());
    EXPECT_EQ(window->ProgressBar->value(), 40);
    // The event loop turns: a timer fires, the window draws.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 30000));
    ExpectFitsTheScreen(dialog);
    Shot(dialog, "netstall_install_running_fr");
    // No second run, no closing while this one goes.
    EXPECT_FALSE(window->Button_Continue->isEnabled());
    EXPECT_FALSE(window->Button_Abort->isEnabled());
    Click(window->Button_Continue);
    window->StartInstall();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(runner->installs.size(), 1);
    runner->Release();
    return WaitForEnd(dialog);
  });
  Click(launcher.ButtonInstall);
  EXPECT_TRUE(sawRun);
  EXPECT_EQ(runner->installs.size(), 1);
  EXPECT_TRUE(launcher.Label7->text().startsWith(Nsta_French(150)));
  EXPECT_EQ(MachineBase(), root + "/var/lib/vocaris/VocarBase");
}

// A failed package step is never an installation: the box tells the tools'
// failure with their last lines, the launcher says the installation was
// aborted, and the completion does not run. The boxes and the window speak
// the interface's language in their titles too.
TEST_F(Windows, AFailedPackageStepIsReportedAndNotCompleted) {
  const QString postinst = "dpkg: error processing package vocaris (--configure):";
  const QString exited = "installed vocaris package post-installation script subprocess returned error exit status 1";
  struct Case {
    const char* name;
    testing::TToolScript tools;
    QStringList expected;  // lines of the box
  };
  const Case cases[] = {
      {"the post-installation script fails",
       [&] {
         testing::TToolScript tools;
         tools.lines = {"Setting up vocaris (9.8) ...", postinst, " " + exited,
                        "Errors were encountered while processing:", " vocaris"};
         tools.exitCode = 100;
         tools.hold = true;
         return tools;
       }(),
       {Nsta_English(175), QString(Nsta_English(176)).replace("%2", "apt-get").replace("%3", "100"), Nsta_English(179),
        "   " + postinst, "   " + exited, "   vocaris"}},
      {"the tools say nothing but the package is half-configured",
       [] {
         testing::TToolScript tools;
         tools.stateAfterSuccess = "half-configured";
         return tools;
       }(),
       {Nsta_English(175), QString(Nsta_English(182)).replace("%2", "vocaris").replace("%3", "half-configured")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagePackage();
    runner->Script(c.tools);
    testing::Dialogs().Clear();
    TInstallation fresh;
    fresh.Log().Begin(GetDesktopFolder());
    netstall::TForm1 launcher(fresh);
    launcher.Wait = [](int) {};
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    launcher.ComboBox_Lang->setCurrentIndex(1);
    EXPECT_EQ(launcher.windowTitle(), Nsta_English(101));
    testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
      auto* window = dynamic_cast<TForm_Install*>(&dialog);
      if (window == nullptr) return int(QDialog::Rejected);
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      EXPECT_EQ(dialog.windowTitle(), Nsta_English(170));
      window->Button_Continue->setFocus();
      QTest::keyClick(window->Button_Continue, Qt::Key_Space);
      if (c.tools.hold) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return runner->Holding(); }, 5000));
        EXPECT_EQ(window->Label_Step->text(), Nsta_English(171));
        ExpectFitsTheScreen(dialog);
        Shot(dialog, "netstall_install_running_en");
        runner->Release();
      }
      return WaitForEnd(dialog);
    });
    Click(launcher.ButtonInstall);
    ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
    const DialogRequest box = testing::Dialogs().Shown()[0];
    EXPECT_EQ(box.caption, Nsta_English(101));
    EXPECT_EQ(box.type, DialogType::Error);
    const QStringList lines = box.text.split('\r');
    for (const QString& line : c.expected) EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << box.text.toStdString();
    // Not completed, and not said to be.
    EXPECT_FALSE(launcher.Label7->text().contains(Nsta_English(150)));
    EXPECT_TRUE(launcher.Label7->text().startsWith(Nsta_English(160) + "\n" + Nsta_English(175)));
    EXPECT_TRUE(launcher.ButtonInstall->isVisible());
    EXPECT_TRUE(MachineBase().isEmpty());
    EXPECT_FALSE(fresh.Log().Lines().join('\n').contains("AchInstCpl"));
    if (c.tools.hold) Shot(launcher, "netstall_launcher_failed_en");

    // Tried again, the launcher does not offer to complete a broken package.
    testing::Dialogs().Clear();
    Click(launcher.ButtonInstall);
    EXPECT_EQ(testing::Dialogs().ShownTexts(),
              QStringList{QString(Nsta_English(183)).replace("%2", "vocaris").replace("%3", "half-configured")});
    EXPECT_TRUE(MachineBase().isEmpty());
    runner->Remove(kSuitePackageName);
    NstaLanguage = 0;
  }
}

// A copy of the uninstaller has started once it holds its lock (one turned
// away shows its box and never holds it); two minutes on a loaded machine.
bool UninstallerStarted(testing::TSpawnedProcess& copy) {
  return QTest::qWaitFor([&] { return testing::HoldsInstanceLock(copy.Pid(), vocuninst::kUninstallerInstance); },
                         120000);
}

// A second start while the uninstaller's window waits for its answer says
// so in the user's language and opens no window over the first; once the
// first copy is gone, the next start is the only one. The first copy is
// running once it holds its lock, not once its lock file is there: the file
// outlives every copy.
TEST_F(Windows, ASecondUninstallerWhileOneIsOpenSaysSoAndOpensNoWindow) {
  testing::TSpawnedProcess first;
  ASSERT_TRUE(first.Start(testing::BuildBinFolder() + "/VocUnInst", {}));
  ASSERT_TRUE(UninstallerStarted(first));
  for (const uint8_t language : {uint8_t(0), uint8_t(1)}) {
    UnInstallLanguage = language;
    testing::Dialogs().Clear();
    EXPECT_FALSE(vocuninst::OnlyUninstallerOpen());
    EXPECT_EQ(testing::Dialogs().ShownTexts(),
              QStringList{language == 1 ? UnInstall_Lang_eng(9030) : UnInstall_Lang_fra(9030)});
  }
  first.Kill();
  testing::Dialogs().Clear();
  EXPECT_TRUE(vocuninst::OnlyUninstallerOpen());
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

// A folder at the uninstaller's lock name keeps it from starting: it says
// what stands there, not that another copy runs; once it is gone, it starts.
TEST_F(Windows, AFolderAtTheUninstallersLockNameIsNamed) {
  const QString file = InstanceLockFile(vocuninst::kUninstallerInstance);
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));
  for (const uint8_t language : {uint8_t(0), uint8_t(1)}) {
    UnInstallLanguage = language;
    testing::Dialogs().Clear();
    EXPECT_FALSE(vocuninst::OnlyUninstallerOpen());
    const QStringList shown = testing::Dialogs().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(file)) << shown[0].toStdString();
    EXPECT_NE(shown[0], language == 1 ? UnInstall_Lang_eng(9030) : UnInstall_Lang_fra(9030));
  }
  UnInstallLanguage = 0;
  ASSERT_TRUE(QDir(file).removeRecursively());
  testing::Dialogs().Clear();
  EXPECT_TRUE(vocuninst::OnlyUninstallerOpen());
  EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
}

// The uninstaller killed at moments spread over its start (before it runs,
// while it starts, once it holds its lock), over whatever an earlier copy
// or a crash left at the lock's name: the next copy starts every time.
TEST_F(Windows, AnUninstallerKilledAnywhereInItsStartNeverKeepsTheNextOut) {
  const QString program = testing::BuildBinFolder() + "/VocUnInst";
  const QString file = InstanceLockFile(vocuninst::kUninstallerInstance);
  // How long a copy takes to hold its lock on this machine now.
  qint64 toLockNs = 0;
  {
    QElapsedTimer clock;
    clock.start();
    testing::TSpawnedProcess copy;
    ASSERT_TRUE(copy.Start(program, {}));
    ASSERT_TRUE(UninstallerStarted(copy));
    toLockNs = clock.nsecsElapsed();
  }
  const QByteArray left[] = {"", "2147483646\nVocUnInst\nTESTPC\n", QByteArray("\xff\x00garbage", 9)};
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (round % 4 == 0) QFile::remove(file);
    else ASSERT_TRUE(testing::WriteBytes(file, left[round % 3]));
    testing::TSpawnedProcess first;
    ASSERT_TRUE(first.Start(program, {}));
    QElapsedTimer clock;
    clock.start();
    if (round % 4 == 3) {
      ASSERT_TRUE(UninstallerStarted(first));
    } else {
      const qint64 ns = toLockNs * ((round * 5) % 12) / 8;
      while (clock.nsecsElapsed() < ns) {
      }
    }
    first.Kill();
    testing::TSpawnedProcess next;
    ASSERT_TRUE(next.Start(program, {}));
    EXPECT_TRUE(UninstallerStarted(next)) << QFileInfo(file).size() << " bytes at the lock's name";
  }
}

TEST_F(Windows, TheUninstallerAsksAndRemovesOnlyOnYes) {
  StagePackage();
  installation.SetPackageFolder(testing::TestRoot() + "/cd");
  installation.RunPackageInstall();
  ASSERT_EQ(installation.AchInstCpl(), TInstallation::Outcome::Completed);
  const QString folder = installation.InstallFolder();
  testing::Dialogs().Clear();

  TUninstaller uninstaller;
  {
    vocuninst::TForm1 window(uninstaller);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.Button1->text(), "Oui");
    Shot(window, "vocuninst_fr");
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Return);  // Enter says no
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.ProgressBar->isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(QFile::exists(folder + "/Vocaris"));
    window.show();
    Click(window.Button2);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(QFile::exists(folder + "/Vocaris"));
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty());
  }
  // Another package manager keeps the lock: the window says it waits, and
  // in the end nothing is removed.
  {
    testing::TToolScript script;
    script.lockHeld = true;
    script.hold = true;
    runner->Script(script);
    vocuninst::TForm1 window(uninstaller);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Click(window.Button1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->Holding(); }, 5000));
    EXPECT_EQ(window.Label_Step->text(), QString(UnInstall_Lang_fra(9019)).replace("%2", "120"));
    EXPECT_TRUE(window.Memo_Output->toPlainText().startsWith("Waiting for cache lock"));
    ExpectFitsTheScreen(window);
    ExpectNothingOverlaps(window);
    Shot(window, "vocuninst_running_fr");
    runner->Release();
    EXPECT_EQ(WaitForEnd(window), QDialog::Accepted);
    const QStringList shown = testing::Dialogs().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(UnInstall_Lang_fra(9014) + "\r" + UnInstall_Lang_fra(9013))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(UnInstall_Lang_fra(9026)));
    EXPECT_TRUE(QFile::exists(folder + "/Vocaris"));
    EXPECT_EQ(MachineBase(), root + "/var/lib/vocaris/VocarBase");
    testing::Dialogs().Clear();
  }
  UnInstallLanguage = 1;
  testing::TToolScript script;
  script.hold = true;
  runner->Script(script);
  vocuninst::TForm1 window(uninstaller);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.Button1->text(), "Yes");
  EXPECT_EQ(window.windowTitle(), "Uninstalling Vocaris");
  Shot(window, "vocuninst_en");
  // Where a window manager puts the small question on a small screen: low
  // enough that growing in place would take it past the bottom.
  const QRect area = window.screen()->availableGeometry();
  window.move(window.x(), area.bottom() - window.frameGeometry().height() - 20);
  window.Button1->setFocus();
  QTest::keyClick(window.Button1, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runner->Holding(); }, 5000));
  EXPECT_TRUE(window.Running());
  EXPECT_EQ(window.Label_Step->text(), UnInstall_Lang_eng(9018));
  EXPECT_TRUE(window.Memo_Output->toPlainText().contains("Removing vocaris (9.8) ..."));
  ExpectFitsTheScreen(window);
  ExpectNothingOverlaps(window);
  Shot(window, "vocuninst_running_en");
  // No second removal, no closing while this one goes.
  EXPECT_FALSE(window.Button1->isEnabled());
  QTest::keyClick(&window, Qt::Key_Escape);
  window.Button1Click();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(runner->removals.size(), 2);
  runner->Release();
  EXPECT_EQ(WaitForEnd(window), QDialog::Accepted);
  const QList<DialogRequest> shown = testing::Dialogs().Shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].caption, UnInstall_Lang_eng(9017));
  EXPECT_TRUE(shown[0].text.startsWith(UnInstall_Lang_eng(9007))) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.endsWith(UnInstall_Lang_eng(9005))) << shown[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(MachineBase().isEmpty());
}

}  // namespace
}  // namespace vocaris
