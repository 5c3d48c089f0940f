#include <gtest/gtest.h>

#include "shell/testing/readable_texts.h"

#include <QApplication>
#include <QDir>
#include <memory>
#include <QTimer>
#include <QTest>
#include <QPushButton>
#include <QLabel>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QFontMetrics>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>
#include <QStandardPaths>
#include <QThread>

#include "foundation/message_tables.h"
#include "platform/local_channel.h"
#include "platform/messages.h"
#include "platform/midi_out.h"
#include "platform/window_messages.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "platform/testing/session_manager.h"
#include "platform/testing/instance_lock.h"
#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"
#include "shell/hint_window.h"
#include "shell/startup.h"
#include "shell/startup_checks.h"

namespace vocaris {
namespace {

void Touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
}

void InstallStructureLibrary() {
  QFile::copy(::vocaris::testing::BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll"));
}

class Startup : public ::testing::Test {
protected:
  void SetUp() override {
    QDir::setCurrent(testing::TestRoot());
    InterfaceLanguage = 0;
  }
  void TearDown() override {
    delete AboutBox;
    AboutBox = nullptr;
    ExitVocaris();
    InterfaceLanguage = 0;
  }
};

TEST_F(Startup, WithoutAnyMidiOutputTheProgramStops) {
  qputenv("VOCARIS_MIDI", "none");
  ResetMidiOutDevices();
  EXPECT_FALSE(StartVocaris());
  EXPECT_EQ(testing::Dialogs().ShownTexts(),
            (QStringList{FrenchMessageText(1), FrenchMessageText(1), "No Sound Device detected"}));
  EXPECT_EQ(AboutBox, nullptr);  // no window at all
}

TEST_F(Startup, AMachineWithoutSoundOutputIsToldOnceThatNothingWillBeHeard) {
  InstallStructureLibrary();
  ASSERT_TRUE(PrepareLocalBase());
  Touch(CompanionPath("Sonoprobe.exe"));  // no output chosen yet: the sound test would be offered
  testing::Dialogs().Clear();
  qputenv("VOCARIS_AUDIO", "none");
  const bool started = StartVocaris();
  qputenv("VOCARIS_AUDIO", "offline");
  ASSERT_TRUE(started);  // the pupil may still read and answer
  // One box, not a second one offering a sound test that cannot be heard.
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].startsWith("Aucune sortie son"));
  EXPECT_EQ(testing::Dialogs().DialogCount(), 0);
  EXPECT_NE(MidiOutTestMessage, 0u);
}

TEST_F(Startup, ASecondInstanceStopsSilently) {
  // The running copy's lock: another open file of it, as another process has.
  const int first = ::open(QFile::encodeName(InstanceLockFile("VocarisIsRuning")).constData(),
                           O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
  // The running program hears that it should come to the front.
  TLocalChannel running;
  uint32_t heard = 0;
  running.SetHandler([&](uint32_t msg, WParam, LParam) { heard = msg; });
  ASSERT_TRUE(running.Open());
  EXPECT_FALSE(StartVocaris());
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
  // Until the message arrives: a loaded machine may take seconds.
  QElapsedTimer clock;
  clock.start();
  while (heard == 0 && clock.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_EQ(heard, RegisterWindowMessage(kRegisteredVocarisRaise));
  ::close(first);
}

// A copy of the program that ends, until its input closes.
void StartEndingCopy(testing::TSpawnedProcess& ending) {
  ASSERT_TRUE(ending.Start(testing::BuildBinFolder() + "/instance_probe", {"VocarisIsRuning", "--ending", "0"}));
  ASSERT_EQ(ending.ReadLine(60000).value_or(""), "first");
  ASSERT_EQ(ending.ReadLine(60000).value_or(""), "ending");
}

// A second start while the first copy ends (its end held seconds by a slow
// share): the ending copy is not woken; the start opens once it has gone,
// or, when it is still there after the wait, says that it is closing, in
// the user's language. The ending copy is another process (the probe).
TEST_F(Startup, ASecondStartWhileTheFirstEndsOpensOnceItHasGoneOrSaysItIsClosing) {
  QDir().mkpath(testing::TestProgramFolder() + "/help/Vocaris_eng");  // English is offered
  Touch(testing::TestProgramFolder() + "/help/Vocaris_eng/index.html");
  TLocalChannel others;  // hears a wake, were one sent
  uint32_t heard = 0;
  others.SetHandler([&](uint32_t msg, WParam, LParam) { heard = msg; });
  ASSERT_TRUE(others.Open());
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "French");
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
    reg.WriteInteger("Vocar_Lang", language);
    testing::TSpawnedProcess ending;
    ASSERT_NO_FATAL_FAILURE(StartEndingCopy(ending));
    testing::Dialogs().Clear();
    SetEndingCopyWaitForTesting(300);
    EXPECT_FALSE(StartVocaris());
    EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{InstanceEndingText("Vocaris", language == 1)});
    EXPECT_EQ(AboutBox, nullptr);
    ending.CloseInput();
    ASSERT_TRUE(ending.WaitForExit(60000));
  }
  EXPECT_EQ(InstanceEndingText("Vocaris", false), QString::fromUtf8("Vocaris se termine. Réessayez dans quelques secondes."));
  EXPECT_EQ(InstanceEndingText("Vocaris", true), "Vocaris is closing. Try again in a few seconds.");

  // Past a moment, the wait is said in a window that keeps answering: the
  // user may leave it (nothing else is said), or it opens once the copy has
  // gone.
  QString said;
  const auto inTheWindow = [&said](const std::function<void(QDialog&)>& then) {
    auto* look = new QTimer(QCoreApplication::instance());
    look->setInterval(20);
    QObject::connect(look, &QTimer::timeout, look, [&said, then, look] {
      auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!window) return;
      look->stop();
      look->deleteLater();
      said = window->findChild<QLabel*>()->text();
      then(*window);
    });
    look->start();
  };
  {
    testing::TSpawnedProcess ending;
    ASSERT_NO_FATAL_FAILURE(StartEndingCopy(ending));
    testing::Dialogs().Clear();
    SetEndingCopyWaitForTesting(60000);
    inTheWindow([](QDialog& window) { QTest::mouseClick(window.findChild<QPushButton*>(), Qt::LeftButton); });
    EXPECT_FALSE(StartVocaris());
    EXPECT_EQ(said, QString::fromUtf8("Vocaris is closing. It opens again as soon as it has closed."));
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join(" | ").toStdString();
    ending.CloseInput();
    ASSERT_TRUE(ending.WaitForExit(60000));
  }
  {
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
    reg.WriteInteger("Vocar_Lang", 0);
  }
  said.clear();
  // Gone within the wait: this start opens.
  testing::TSpawnedProcess ending;
  ASSERT_NO_FATAL_FAILURE(StartEndingCopy(ending));
  testing::Dialogs().Clear();
  SetEndingCopyWaitForTesting(60000);
  inTheWindow([&ending](QDialog&) { ending.CloseInput(); });
  EXPECT_TRUE(StartVocaris());
  EXPECT_EQ(said, QString::fromUtf8("Vocaris se termine. Il s'ouvrira dès qu'il sera fermé."));
  SetEndingCopyWaitForTesting(20000);
  EXPECT_TRUE(testing::HoldsInstanceLock(QCoreApplication::applicationPid(), "VocarisIsRuning"));
  for (const QString& text : testing::Dialogs().ShownTexts()) EXPECT_FALSE(text.contains("Vocaris se termine"));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 0u) << "an ending copy was woken";
}

// The real program, started while another copy ends: it opens its window
// once that copy has gone, rather than end without a word.
TEST_F(Startup, TheProgramStartedWhileAnotherCopyEndsOpensOnceItHasGone) {
  const QString program = ::vocaris::testing::BuildBinFolder() + "/Vocaris";
  if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the training program is not built";
  InstallStructureLibrary();
  ASSERT_TRUE(PrepareLocalBase());
  testing::TSpawnedProcess ending;
  ASSERT_TRUE(ending.Start(testing::BuildBinFolder() + "/instance_probe", {"VocarisIsRuning", "--ending", "1500"}));
  ASSERT_EQ(ending.ReadLine(60000).value_or(""), "first");
  ASSERT_EQ(ending.ReadLine(60000).value_or(""), "ending");
  const QString shot = testing::TestRoot() + "/opened.png";
  QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
  environment << "VOCARIS_QUIT_AFTER_MS=1500" << "VOCARIS_SCREENSHOT=" + shot;
  testing::TSpawnedProcess second;
  ASSERT_TRUE(second.Start(program, {}, environment));
  ASSERT_TRUE(second.WaitForExit(120000));
  EXPECT_TRUE(second.ExitedNormally());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(shot)) << "its main window never opened";
}

// The run's end is said from the moment it is decided: the main window's
// close, before its closing work and the walk at the end.
TEST_F(Startup, TheRunSaysItEndsFromTheMainWindowsClose) {
  InstallStructureLibrary();
  ASSERT_TRUE(PrepareLocalBase());
  ASSERT_TRUE(StartVocaris());
  TForm_Vocaris main;
  main.show();
  EXPECT_FALSE(InstanceEnding("VocarisIsRuning"));
  main.close();
  EXPECT_TRUE(InstanceEnding("VocarisIsRuning"));
}

// Something else at the lock's name keeps every start out, running copy or
// not: the start says what stands there and where, in the user's language,
// rather than end without a word.
TEST_F(Startup, SomethingAtTheLocksNameIsSaidWithItsPlace) {
  const QByteArray at = QFile::encodeName(InstanceLockFile("VocarisIsRuning"));
  const struct {
    const char* what;
    std::function<bool()> make;
    const char *french, *english;
  } cases[] = {
      {"a FIFO", [&] { return ::mkfifo(at, 0600) == 0; }, "un tube nommé (FIFO)", "a named pipe (FIFO)"},
      {"a folder", [&] { return ::mkdir(at, 0700) == 0; }, "un dossier", "a folder"},
      {"a link", [&] { return ::symlink("/tmp/elsewhere", at) == 0; }, "un lien symbolique", "a symbolic link"},
  };
  QDir().mkpath(testing::TestProgramFolder() + "/help/Vocaris_eng");  // English is offered
  Touch(testing::TestProgramFolder() + "/help/Vocaris_eng/index.html");
  for (const auto& c : cases) {
    for (const int language : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (language ? ", English" : ", French"));
      TRegistry reg(RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
      reg.WriteInteger("Vocar_Lang", language);
      ::rmdir(at);
      ::unlink(at);
      ASSERT_TRUE(c.make());
      testing::Dialogs().Clear();
      EXPECT_FALSE(StartVocaris());
      ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      const QString said = testing::Dialogs().ShownTexts()[0];
      EXPECT_TRUE(said.contains(QString::fromUtf8(language ? c.english : c.french)) &&
                  said.contains(QFile::decodeName(at)) &&
                  said.startsWith(language ? "Vocaris cannot start" : QString::fromUtf8("Vocaris ne peut pas démarrer")))
          << said.toStdString();
      EXPECT_EQ(AboutBox, nullptr);
    }
  }
  ::rmdir(at);
  ::unlink(at);
}

TEST_F(Startup, TheStartSetsTheLanguageShowsTheSplashAndFreesStaleLocks) {
  const QString base = testing::TestBaseFolder();
  for (const char* sub : {"Base", "ShemaBase", "NetDir"}) QDir().mkpath(base + "/" + sub);
  Touch(base + "/Base/Base.abs");
  Touch(base + "/ShemaBase/SchemaBase.abs");
  TRegistry machine(RegistryRoot::LocalMachine);
  machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true);
  machine.WriteString("VocarBase", base);
  QFile lock(base + "/NetDir/Vcseriedb.jlk");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("ljqzn31\r\nTESTPC");
  lock.close();
  TRegistry user;
  user.OpenKey("Software\\Vocaris", true);
  user.WriteInteger("Vocar_Lang", 1);
  QDir().mkpath(testing::TestProgramFolder() + "/help/Vocaris_eng");
  Touch(testing::TestProgramFolder() + "/help/Vocaris_eng/index.html");

  ASSERT_TRUE(StartVocaris());
  EXPECT_EQ(InterfaceLanguage, 1);
  ASSERT_NE(AboutBox, nullptr);
  EXPECT_TRUE(AboutBox->isVisible());
  EXPECT_TRUE(QFile::exists(SessionRuntimeFolder() + "/DBGVocaris.txt"));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("DBGVocaris.txt")));
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  EXPECT_EQ(lock.readAll(), QByteArray("free\r\n"));
  AboutBox->AddLine("Base locale");
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  AboutBox->grab().save(::vocaris::testing::ScreenshotFolder() + "/splash.png");
  testing::ExpectLabelsReadable(AboutBox);
}

TEST_F(Startup, DisplayChecks) {
  const struct {
    QSize size;
    int depth;
    ModalResult answer;
    QStringList shown;
    bool splash;
  } cases[] = {
      {{1024, 768}, 32, mrNone, {}, true},
      {{640, 480}, 32, mrNone, {FrenchMessageText(12)}, true},
      {{1024, 768}, 8, mrNo, {FrenchMessageText(8)}, false},
      {{640, 480}, 8, mrYes, {FrenchMessageText(8), FrenchMessageText(9), FrenchMessageText(12)}, true},
  };
  for (const auto& c : cases) {
    testing::Dialogs().Clear();
    TScreenOverride screen(c.size, c.depth);
    if (c.answer != mrNone) testing::Dialogs().QueueAnswer(c.answer);
    CheckDisplayAtStart();
    EXPECT_EQ(testing::Dialogs().ShownTexts(), c.shown) << c.size.width() << "x" << c.depth;
    EXPECT_EQ(AboutBox != nullptr, c.splash);
    delete AboutBox;
    AboutBox = nullptr;
  }
}

TEST_F(Startup, TheSoundTestIsOfferedOnlyWhenNoOutputWasChosen) {
  FirstRunSoundCheck("Vocaris");  // no sound test program: nothing asked
  EXPECT_EQ(testing::Dialogs().DialogCount(), 0);
  EXPECT_NE(MidiOutTestMessage, 0u);

  Touch(CompanionPath("Sonoprobe.exe"));
  QString asked;
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    asked = static_cast<TForm_DialExt&>(d).Label1->text();
    return int(QDialog::Rejected);
  });
  FirstRunSoundCheck("Vocaris");
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
  EXPECT_TRUE(asked.startsWith("La sortie"));
  EXPECT_EQ(ApplicationTag(), 0);

  TRegistry user;
  user.OpenKey("Software\\Vocaris", true);
  user.WriteInteger("MidiOutDevice", 0);
  FirstRunSoundCheck("Vocaris");
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
}

TEST_F(Startup, AFirstRunMakesALocalBase) {
  InstallStructureLibrary();
  EXPECT_FALSE(IsValidBaseDir(GetLocalBaseDir()));
  ASSERT_TRUE(PrepareLocalBase());
  const QString base = GetLocalBaseDir();
  EXPECT_TRUE(base.endsWith("/Vocaris"));
  EXPECT_TRUE(QFile::exists(base + "/Base/Base.abs"));
  EXPECT_TRUE(QFile::exists(base + "/ShemaBase/SchemaBase.abs"));
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Ormavel\\Vocaris"));
  EXPECT_EQ(machine.ReadInteger("VocarInst"), 14);
  EXPECT_TRUE(PrepareLocalBase());  // a second run finds it
}

TEST_F(Startup, PreparingTheBaseFromTheCommandLineSaysEachNoticeOnce) {
  const QString program = ::vocaris::testing::BuildBinFolder() + "/Vocaris";
  if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the training program is not built";
  InstallStructureLibrary();
  QProcess run;
  run.start(program, {"--prepare-base"});
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 0);
  const QString said = QString::fromLocal8Bit(run.readAllStandardError());
  // The user base and the master-plan base were both made empty: each said once.
  for (const char* notice : {"Fichier de Base de données utilisateurs reconstruit", "Schémas directeurs reconstruite"})
    EXPECT_EQ(said.count(QString::fromUtf8(notice)), 1) << said.toStdString();
  EXPECT_TRUE(IsValidBaseDir(GetLocalBaseDir()));
}

// A logout (SIGTERM) while the start-up shows a box nobody answers: the
// program ends by itself, it does not open its window once the box goes.
TEST_F(Startup, ALogoutDuringAStartUpBoxEndsTheRun) {
  const QString program = ::vocaris::testing::BuildBinFolder() + "/Vocaris";
  if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the training program is not built";
  InstallStructureLibrary();
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(machine.WriteString("VocarBase", testing::TestRoot() + "/share/Vocaris"));  // not there: a box says so
  QProcess run;
  run.start(program);
  ASSERT_TRUE(run.waitForStarted(10000));
  EXPECT_FALSE(run.waitForFinished(4000)) << "the box is up";
  ::kill(pid_t(run.processId()), SIGTERM);
  const bool ended = run.waitForFinished(10000);
  if (!ended) run.kill(), run.waitForFinished(5000);
  ASSERT_TRUE(ended) << "still running 10 s after SIGTERM";
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0);
}

// However the run ends (its own quit, a logout's SIGTERM, SIGHUP when its
// terminal goes), the program tells the desktop's session manager that it
// leaves, rather than leaving it a socket that just closes.
TEST_F(Startup, TheRunLeavesTheSessionManagerAsItEnds) {
  const QString program = ::vocaris::testing::BuildBinFolder() + "/Vocaris";
  if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the training program is not built";
  InstallStructureLibrary();
  ASSERT_TRUE(PrepareLocalBase());
  const struct {
    const char* name;
    int signal;  // 0: the program's own quit
  } ends[] = {{"quit", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    testing::TXsmpManager manager({"--no-first-save"});
    ASSERT_FALSE(manager.Address().isEmpty());
    QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    environment << "SESSION_MANAGER=" + QString::fromLatin1(manager.Address());
    if (end.signal == 0) environment << "VOCARIS_QUIT_AFTER_MS=1500";
    testing::TSpawnedProcess run;
    ASSERT_TRUE(run.Start(program, {}, environment));
    const QByteArray registered = manager.WaitFor("registered ", 30000);
    ASSERT_FALSE(registered.isEmpty()) << "the program never joined the manager";
    const QByteArray id = registered.mid(11);
    if (end.signal != 0) {
      // The main window is up once the manager heard the program's properties.
      ASSERT_FALSE(manager.WaitFor("properties " + id).isEmpty());
      run.Signal(end.signal);
    }
    EXPECT_TRUE(run.WaitForExit(20000)) << "still running";
    EXPECT_TRUE(run.ExitedNormally());
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(manager.WaitFor("closed "), "closed " + id);
  }
}

TEST_F(Startup, ARecordedBaseThatIsMissingIsReportedAndNeverReplacedByAnEmptyOne) {
  InstallStructureLibrary();
  // The recorded base is on a share not mounted yet: an empty mount point, or no folder at all.
  const QString share = testing::TestRoot() + "/share/Vocaris";
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  ASSERT_TRUE(machine.WriteString("VocarBase", share));
  for (bool mountPoint : {false, true}) {
    SCOPED_TRACE(mountPoint ? "empty mount point" : "no folder");
    if (mountPoint) QDir().mkpath(share);
    testing::Dialogs().Clear();
    EXPECT_FALSE(PrepareLocalBase());
    EXPECT_FALSE(QFileInfo::exists(share + "/Base"));
    EXPECT_FALSE(QFileInfo::exists(share + "/NetDir"));
    ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
    EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].contains(QDir::toNativeSeparators(share)));
    EXPECT_EQ(MissingBaseFolder(), share);
  }

  // Started directly, the program says where it looked, not that the base is in use.
  testing::Dialogs().Clear();
  ASSERT_TRUE(StartVocaris());
  EXPECT_EQ(testing::Dialogs().ShownTexts().value(0), MissingBaseText(share));
  EXPECT_TRUE(MissingBaseText(share).startsWith("Le dossier de la base"));
  EXPECT_FALSE(MissingBaseText(share).contains(GetMessageText(169)));

  // An installation of ours that stopped before the base was made is finished.
  QDir().mkpath(share + "/NetDir");
  EXPECT_TRUE(PrepareLocalBase());
  EXPECT_TRUE(IsValidBaseDir(share));
  EXPECT_TRUE(MissingBaseFolder().isEmpty());
}

TEST_F(Startup, TheMainWindowWorksOnTheLocalBaseAndEndsTheSplash) {
  InstallStructureLibrary();
  ASSERT_TRUE(PrepareLocalBase());
  ASSERT_TRUE(StartVocaris());
  {
    TForm_Vocaris main;
    EXPECT_EQ(AboutBox, nullptr);
    EXPECT_EQ(CurrentBaseDir, GetLocalBaseDir());
    EXPECT_FALSE(NetworkBaseInUse);
    main.show();
    main.grab().save(::vocaris::testing::ScreenshotFolder() + "/main_window_start.png");
  }
  ExitVocaris();
  EXPECT_TRUE(CurrentBaseDir.isEmpty());
  EXPECT_TRUE(CurrentComputerName().isEmpty());
}

TEST(HintWindow, LinesOnTheGradientPanel) {
  TForm_Hint hint;
  EXPECT_EQ(hint.size(), QSize(323, 175));
  hint.ShowText("Intervalles\rReconnaître les intervalles\rà l'oreille");
  hint.FadeIn();
  EXPECT_TRUE(hint.isVisible());
  const QImage image = hint.grab().toImage();
  image.save(::vocaris::testing::ScreenshotFolder() + "/hint_window.png");
  // Three lines of dark blue text with their white shadow, one per line height.
  const QColor ink = TForm_Hint::TextColour();
  auto inkRows = [&](int y0, int y1) {
    int blue = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 10; x < 300; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.blue() - ink.blue()) < 30 && c.red() < 40 && c.green() < 40) ++blue;
      }
    return blue;
  };
  const int line = QFontMetrics([] {
                     QFont f("Liberation Sans");
                     f.setPixelSize(22);
                     return f;
                   }()).height() + 2;
  for (int i = 0; i < 3; ++i) EXPECT_GT(inkRows(11 + i * line, 11 + (i + 1) * line), 20) << i;
  EXPECT_EQ(inkRows(11 + 3 * line, 11 + 4 * line), 0);
  hint.FadeOut();
  EXPECT_FALSE(hint.isVisible());
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST(AboutBoxClosing, AClickOrEscapeClosesTheAboutBoxButNotTheSplash) {
  for (int key : {0, int(Qt::Key_Escape)}) {
    auto* box = new TForm_APropos(nullptr, false);  // deletes itself once closed
    QPointer<TForm_APropos> alive(box);
    box->show();
    if (key == 0) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), box->mapToGlobal(QPointF(100, 100)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
    } else {
      QKeyEvent escape(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    }
    EXPECT_FALSE(alive && alive->isVisible()) << key;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TForm_APropos splash(nullptr, true);
  splash.show();
  // The splash of a start in English speaks English.
  const QStringList french = {splash.Label7->text(), splash.Label8->text(), splash.Label2->text()};
  InterfaceLanguage = 1;
  TForm_APropos english(nullptr, true);
  InterfaceLanguage = 0;
  for (QLabel* l : {english.Label7, english.Label8, english.Label2}) EXPECT_FALSE(french.contains(l->text()));
  EXPECT_EQ(english.Label7->text(), "Computer-assisted music training");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), splash.mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&splash, &press);
  EXPECT_TRUE(splash.isVisible());
}

}  // namespace
}  // namespace vocaris
