/*
 * Drives the main window, TForm_Vocaris, against an installed base set up for each test, and
 * checks what the pupil sees and what ends up in registry, lock files and dialogs. The base, the
 * registry values and the language are put in place before the window is built, because its
 * constructor already acts on them. Doubles of the exercise and login windows are registered as
 * factories; pressing a block makes the main window create one, and from then on the two talk by
 * numbered messages. Posted messages and channel broadcasts arrive only while events are
 * processed, so tests wait for their effect. Language, application tag, factories and recorded
 * dialogs are shared by the whole process, so tests put them back or count dialogs from a starting
 * mark.
 */
#include <gtest/gtest.h>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "controls/testing/contrast.h"
#include "controls/tests/control_test_support.h"
#include "foundation/general_helpers.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/local_channel.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/testing/help_pages.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/hint_window.h"
#include "shell/main_window.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"
#include "shell/main_window_rules.h"
#include "shell/popup_menu.h"
#include "shell/startup.h"
#include "shell/startup_checks.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

// Machine-wide settings live under this key: the structure version, the network base and the web
// address. The language choice is kept apart, under the current user's own key.
const QString kMachineKey = "SOFTWARE\\Ormavel\\Vocaris";

using testing::SetStructureVersion;

// A missing key and a missing value both read as 0, which is none of the versions the tests store.
int StructureVersion() {
  TRegistry reg(RegistryRoot::LocalMachine);
  return reg.OpenKeyReadOnly(kMachineKey) ? reg.ReadInteger("VocarInst").value_or(0) : 0;
}

// The library is copied under the name the program looks for beside itself. QFile::copy does not
// overwrite, so a library already at that place stays as it is.
void InstallStructureLibrary() {
  QFile::copy(::vocaris::testing::BuildBinFolder() + "/libVocarUpDate.so", CompanionPath("VocarUpDate.dll"));
}

void MouseMove(QWidget* w) { testing::Move(w, QPointF(3, 3)); }

// A menu block acts on the press.
void Click(QWidget* w) { testing::Press(w, QPointF(3, 3)); }

// Runs the event loop in slices of at most 20 ms until the condition holds or two seconds have
// passed. The condition is asked many times, and once more at the end so that a success in the
// last slice still counts; it must therefore have no side effects.
template <class F>
bool WaitFor(F done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// An exercise window double that receives numbered messages.
class TFakeExerciseWindow : public QObject, public TMessageReceiver, public TExerciseWindowLink {
public:
  // Registering in the constructor gives the double a usable handle before the factory hands it to
  // the main window.
  TFakeExerciseWindow() { handle_ = RegisterWindow(this); }
  // Only the message number is kept, in order of arrival, so tests can compare whole sequences of
  // messages.
  MsgResult HandleMessage(uint32_t msg, WParam, LParam) override {
    messages.push_back(msg);
    return 0;
  }
  WindowHandle Handle() const override { return handle_; }
  void ShowWindow() override {}
  void BringBack() override {}
  // Posted, not sent: the main window handles the closing code later, from the event loop and
  // outside this call. A test has to wait before it checks the result.
  void CloseWindow() override { PostWindowMessage(MainWindow(), MsgChildClosed, 13, 0); }
  // The text is looked up at the moment of the call, so the list shows which language was in force
  // at each relabelling, for example "Exit" and then "Quitter".
  void Relabel() override { relabelled.push_back(GetMessageText(84)); }
  std::vector<uint32_t> messages;
  QStringList relabelled;

private:
  WindowHandle handle_;
};

// Any other open window (a set-up window, a dialog) relabels on Qt's own
// language-change event.
class TLanguageListener : public QWidget {
public:
  int changes = 0;

protected:
  void changeEvent(QEvent* e) override {
    // Only the language event is counted, but every event still goes on to QWidget, which needs it
    // for its own updating.
    if (e->type() == QEvent::LanguageChange) ++changes;
    QWidget::changeEvent(e);
  }
};

class FormVocaris : public ::testing::Test {
protected:
  void SetUp() override {
    QDir::setCurrent(testing::TestRoot());
    testing::MakeInstalledBase();
    // Version 14 is the one the structure check leaves alone, so a test that stores no other
    // version builds its window without loading the update library.
    SetStructureVersion(14);
    InterfaceLanguage = 0;
  }
  // Runs after the test's own window has been destroyed, as that is a local of the test body. The
  // melody factories capture locals of the test by reference, so they must not stay registered for
  // the next one. Login factories are not dropped here; the tests that register one do it
  // themselves.
  void TearDown() override {
    RegisterExerciseWindow(TModule::Melody, nullptr);
    SetApplicationTag(0);
    InterfaceLanguage = 0;
    ExitVocaris();
  }
};

TEST_F(FormVocaris, ScreenshotsAtTwoScreenSizesInBothLanguages) {
  for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
    for (uint8_t language : {0, 1}) {
      // Set before the window is built, because the window takes its size from the screen in its
      // constructor. Being declared first, the override also outlives the window.
      TScreenOverride screen(size);
      InterfaceLanguage = language;
      TForm_Vocaris main;
      EXPECT_EQ(main.size(), size);
      main.show();
      main.BackgroundBitmap();  // the picture the pupil sees, not the black before it comes
      // Every block and label in the window, no caption wider than its block.
      for (int b = 0; b < kBlockCount; ++b) {
        TMainBloc* block = main.Block(b);
        EXPECT_TRUE(block->isVisible()) << b;
        EXPECT_TRUE(main.rect().contains(block->geometry())) << b;
        // The label's geometry is relative to its block, so its right edge can be compared with
        // the block's width directly. QRect::right() is left + width - 1: a label at 0 that fills
        // a block 200 wide gives 199.
        EXPECT_LE(block->CaptionLabel()->geometry().right(), block->width()) << b;
      }
      for (QLabel* l : {main.Label2, main.Label3, main.Label_action}) {
        EXPECT_TRUE(main.rect().contains(l->geometry())) << l->text().toStdString();
        // The size hint is the width the whole text needs; a narrower label would cut it off, most
        // likely in only one of the two languages.
        EXPECT_GE(l->width(), l->sizeHint().width());
      }
      // Gives names such as main_window_1024x768_fr.png, one for each pair of size and language,
      // so no picture overwrites another.
      const QString name = QString("main_window_%1x%2_%3.png")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(language == 1 ? "en" : "fr");
      QDir().mkpath(::vocaris::testing::ScreenshotFolder());
      EXPECT_TRUE(main.grab().save(::vocaris::testing::ScreenshotFolder() + "/" + name));
      testing::ExpectLabelsReadable(&main);
      testing::ExpectNoFrenchText(&main);
    }
  }
}

// The texts of the home screen a pupil must read stand out from the picture
// behind them by at least 4.5:1, measured on the screen as it is seen at the
// pupils' screen sizes: the status line, the exit and other-tasks labels, the
// base label (greyed: disabled), and the hint over the blocks, whatever the
// picture under its see-through panel.
TEST_F(FormVocaris, TheTextsOfTheHomeScreenStandOutFromThePicture) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  for (QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
    for (uint8_t language : {0, 1}) {
      TScreenOverride screen(size);
      InterfaceLanguage = language;
      TForm_Vocaris main;
      main.show();
      const QImage& picture = main.BackgroundBitmap();
      // Name and greeting are set by hand, without a login, just to have the fourth label on the
      // screen for measuring.
      main.CurrentUser.Name = "Zoé";
      main.Label1->setText(BeforeName(FrenchMessageText(339).trimmed() + " ", "Zoé"));
      main.Label1->show();
      // On the local base this label is disabled. The check makes sure the greyed ink is what gets
      // measured below.
      ASSERT_FALSE(main.Label3->isEnabled());
      for (TMainLabel* l : {main.Label1, main.Label2, main.Label3, main.Label_action}) {
        // The window is grabbed with the label and again without it. The second picture gives the
        // true background behind each letter, which matters because that background is a picture
        // and not one plain colour.
        const QImage shot = main.grab().toImage();
        l->hide();
        const QImage bare = main.grab().toImage();
        l->show();
        // Qt draws a disabled label with the Disabled colour group, so the ink has to be read from
        // the group that was really used.
        const QColor ink = l->palette().color(l->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        const testing::TTextContrast c = testing::MeasureTextContrast(shot, bare, ink, l->geometry());
        // Guards against an empty measurement: a label that drew nothing would have no pixels
        // whose contrast could fail.
        EXPECT_GT(c.InkPixels, 20) << l->text().toStdString();
        EXPECT_GE(c.Lowest, 4.5) << l->text().toStdString() << " at " << size.width();
      }

      TForm_Hint hint;
      hint.ShowText(GetMessageText(705));
      const QImage drawn = hint.grab().toImage();
      // The same text is shown again without its letters, which leaves the bare panel as the
      // background to measure against.
      hint.ShowLetters = false;
      hint.ShowText(GetMessageText(705));
      const QImage blank = hint.grab().toImage();
      // The hint's place over the picture, cut down to whole pixels: on 1366 x 768 its corner is
      // at 683, 322, and on 1920 x 1080 at 960, 453.
      const QRect place(static_cast<int>(size.width() * 0.5), static_cast<int>(size.height() * 0.42), hint.width(),
                        hint.height());
      // A grab of the hint does not contain what lies under it, so its see-through effect is
      // worked out here from the alpha, scaled from 0..255 to 0..1.
      const double opacity = TForm_Hint::kAlpha / 255.0;
      // Black and white are the extremes a picture can put under the panel. Both must be filled,
      // since a new QImage of a given size starts with undefined pixels.
      QImage dark(hint.size(), QImage::Format_RGB32), white(hint.size(), QImage::Format_RGB32);
      dark.fill(Qt::black);
      white.fill(Qt::white);
      for (const QImage& under : {picture.copy(place), dark, white}) {
        // Letters and bare panel are laid over the same ground, so the two pictures differ only by
        // the letters.
        const QImage seen = testing::Composited(drawn, under, opacity);
        const QImage behind = testing::Composited(blank, under, opacity);
        const testing::TTextContrast c =
            testing::MeasureTextContrast(seen, behind, TForm_Hint::TextColour(), hint.rect(), drawn);
        EXPECT_GT(c.InkPixels, 100);
        EXPECT_GE(c.Lowest, 4.5) << "hint at " << size.width();
      }
      testing::Composited(drawn, picture.copy(place), opacity)
          .save(::vocaris::testing::ScreenshotFolder() +
                QString("/hint_seen_%1_%2.png").arg(size.width()).arg(language == 1 ? "en" : "fr"));
    }
  }
}

TEST_F(FormVocaris, BlocksGoHotOneAtATimeAndCoolOnTheBackground) {
  TScreenOverride screen(QSize(1024, 768));
  TForm_Vocaris main;
  main.show();
  TMainBloc* intervals = main.Block(kIntervalBlock);
  TMainBloc* melody = main.Block(kMelodyBlock);
  // Both moves go to the blocks themselves, with none over the window between them, so the first
  // block has to cool because the second went hot.
  MouseMove(intervals);
  EXPECT_TRUE(intervals->IsHot());
  MouseMove(melody);  // the main window cools every other block
  EXPECT_TRUE(melody->IsHot());
  EXPECT_FALSE(intervals->IsHot());
  MouseMove(&main);
  EXPECT_FALSE(melody->IsHot());
  EXPECT_EQ(HintState, 0);
  // The other-tasks label turns red under the mouse and blue again on the background.
  MouseMove(main.Label_action);
  EXPECT_TRUE(main.Label_action->IsHot());
  MouseMove(&main);
  EXPECT_FALSE(main.Label_action->IsHot());
}

// The other tasks' label is red while the pointer is over it, its menu open
// or closed: a menu closed with the pointer gone into it leaves it blue,
// without waiting for the pointer to cross the window.
TEST_F(FormVocaris, TheOtherTasksLabelIsRedOnlyUnderThePointerWhenItsMenuCloses) {
  TScreenOverride screen(QSize(1366, 768));
  TForm_Vocaris main;
  main.show();
  // The label and menu positions are turned into screen coordinates below, which are dependable
  // only once the window is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TMainLabel* label = main.Label_action;
  TSkinnedPopupMenu* menu = main.PopupMenu1;
  const QPoint onLabel = label->rect().center();
  // Places the real cursor as well as sending the move event, so code that asks for the cursor
  // position and code that follows events agree on where the pointer is.
  auto pointAt = [](QWidget* w, QPoint at) {
    QCursor::setPos(w->mapToGlobal(at));
    QTest::mouseMove(w, at);
  };
  // Returns whether the menu came up, since it may appear only after further events; the caller
  // asserts it before using the menu.
  auto open = [&] {
    pointAt(label, onLabel);
    QTest::mouseClick(label, Qt::LeftButton, {}, onLabel);
    return QTest::qWaitFor([&] { return menu->isVisible(); });
  };
  ASSERT_TRUE(open());
  EXPECT_TRUE(label->IsHot());
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  EXPECT_TRUE(label->IsHot());  // closed under the pointer on the label

  ASSERT_TRUE(open());
  // The pointer rests on the menu's first entry when Escape closes it, which is the case where the
  // label must not stay red.
  pointAt(menu, menu->actionGeometry(menu->actions().front()).center());
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  EXPECT_FALSE(label->IsHot());
}

// The home screen answers the keyboard: F1 opens the help, the arrows and
// Tab light the blocks one by one (the hint with them), Enter opens the lit
// one, the menu key opens the other tasks' menu.
TEST_F(FormVocaris, TheHomeScreenTakesKeys) {
  TScreenOverride screen(QSize(1366, 768));
  THelpRecorder recorder;
  TForm_Vocaris main;
  ASSERT_TRUE(testing::WriteHelpPage(CurrentHelpFileName(), "12.html", "<p>Vocaris</p>"));
  main.show();
  testing::Settle();
  // The key is sent straight to the main window, whichever widget has the focus, and events are
  // then processed so that its effects are there when the next line checks them.
  auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(&main, &press);
    testing::Settle();
  };
  key(Qt::Key_F1);
  ASSERT_EQ(recorder.Requests().size(), 1u);
  EXPECT_EQ(recorder.Requests()[0].kind, THelpRequest::Page);
  // Collects all lit blocks and not just the first, so comparing with a list of one also proves
  // that no second block is lit.
  auto hot = [&] {
    QList<int> lit;
    for (int b = 0; b < kBlockCount; ++b)
      if (main.Block(b)->IsHot()) lit << b;
    return lit;
  };
  // Nothing is lit at this point, so the first arrow lights the help block. Tab moves on to the
  // user block, the first Left goes back to help, the second wraps to rhythm, and Right wraps to
  // help again.
  key(Qt::Key_Right);
  EXPECT_EQ(hot(), QList<int>{kHelpBlock});
  key(Qt::Key_Tab);
  EXPECT_EQ(hot(), QList<int>{kUserBlock});
  key(Qt::Key_Left);
  key(Qt::Key_Left);  // round to the last block
  EXPECT_EQ(hot(), QList<int>{kRhythmBlock});
  key(Qt::Key_Right);
  EXPECT_EQ(hot(), QList<int>{kHelpBlock});
  // Drops the request that F1 made, so only what Enter causes is counted.
  recorder.Clear();
  key(Qt::Key_Return);  // the lit help block opens the help
  int pages = 0;
  // A page request adds 1 and other kinds add 0, so the test allows further requests beside the
  // single page.
  for (const THelpRequest& r : recorder.Requests()) pages += r.kind == THelpRequest::Page;
  EXPECT_EQ(pages, 1);
  key(Qt::Key_Menu);
  EXPECT_TRUE(main.PopupMenu1->isVisible());
  main.PopupMenu1->hide();
  QDir(HelpFolder(CurrentHelpFileName())).removeRecursively();
  UnloadHelpPopupControl();  // the next tests find no help installed, as before
}

TEST_F(FormVocaris, ThePictureDrawnBesideTheStartUpComesInBehindTheWindowAndItsBlocks) {
  TScreenOverride screen(QSize(1024, 768));
  TForm_Vocaris main;
  main.show();
  // Drawn separately by the test at the window's size, as the reference for what the window must
  // end up showing.
  const QImage expected = MakeBackgroundBitmap(QSize(1024, 768));
  // Both sides are brought to RGB32, so comparing pixel values cannot fail on a different alpha or
  // format.
  auto shown = [&] { return main.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  QElapsedTimer t;
  t.start();
  // One pixel near the corner, clear of the blocks, tells when the picture has replaced the black.
  // The ten-second limit ends the test if it does not come.
  while (shown().pixel(2, 2) != expected.pixel(2, 2)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_LT(t.elapsed(), 10000) << "the picture never came";
  }
  // Asked for only after the loop. An earlier call would bring the picture in by itself, and the
  // loop would no longer show that it arrives through events.
  EXPECT_EQ(main.BackgroundBitmap(), expected);
  // The blocks took their part of it: the user block's corner shows the picture.
  TMainBloc* user = main.Block(kUserBlock);
  const QImage block = user->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The block's pixel 0, 0 lies at the block's own top left corner in the window, so that is the
  // point to look up in the picture.
  EXPECT_EQ(block.pixel(0, 0), expected.pixel(user->geometry().topLeft()));
}

TEST_F(FormVocaris, TheLanguageSwitchRelabelsEveryWindowAndIsStored) {
  QDir().mkpath(ProgramFolder() + "/help/Vocaris_eng");
  // Opening for writing creates the file, and an empty page is enough for the English help to
  // count as installed. Without it the switch would show a notice, and the dialog count below
  // would be one higher.
  QFile(ProgramFolder() + "/help/Vocaris_eng/index.html").open(QIODevice::WriteOnly);
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKey("Software\\Vocaris", true));
  TFakeExerciseWindow* window = nullptr;
  RegisterExerciseWindow(TModule::Melody, [&] {
    // The main window owns the double through the returned pointer. The raw pointer kept here is
    // good only for as long as the main window holds the double.
    auto made = std::make_unique<TFakeExerciseWindow>();
    window = made.get();
    return made;
  });
  TForm_Vocaris main;
  EXPECT_EQ(main.MenuSchemDir->text(), FrenchMessageText(1204));
  EXPECT_TRUE(main.Franais1->isChecked());
  Click(main.Block(kMelodyBlock));
  ASSERT_NE(window, nullptr);

  TLanguageListener setupWindow;
  const qsizetype shownBefore = testing::Dialogs().Shown().size();  // the installation's notices
  int notices = 0;
  // The main window is the context object, so the connection ends with it.
  QObject::connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, &main, [&] { ++notices; });
  main.English1Click();
  EXPECT_EQ(InterfaceLanguage, 1);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(main.English1->isChecked());
  EXPECT_EQ(main.Label2->text(), "Exit");
  EXPECT_EQ(main.Label_action->text(), "Other tasks");
  EXPECT_EQ(main.Block(kUserBlock)->Caption(), "Profiles");
  EXPECT_EQ(main.Block(kHelpBlock)->Caption(), "Help?");
  EXPECT_EQ(main.Block(kIntervalBlock)->Caption(), "Spanivo");  // module names stay
  EXPECT_EQ(main.Block(kIntervalBlock)->toolTip(), "Interval training");
  EXPECT_EQ(main.windowTitle(), "Vocaris *** Guest user");
  EXPECT_EQ(main.Label3->text(), "Session on the local database");
  // The popup menu follows at once, its language item too.
  EXPECT_EQ(main.Langue1->text(), "Language (Langue)");
  EXPECT_EQ(main.MenuSchemDir->text(), "Creation of Master plans");
  EXPECT_EQ(window->relabelled, QStringList{"Exit"});
  // This widget was never registered with the main window, so it can have learned of the switch
  // only through Qt's own event.
  EXPECT_EQ(setupWindow.changes, 1);
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris_eng.chm");
  EXPECT_EQ(user.ReadInteger("Vocar_Lang"), 1);
  EXPECT_EQ(testing::Dialogs().Shown().size(), shownBefore);

  main.Franais1Click();
  EXPECT_EQ(main.Label2->text(), "Quitter");
  // The expected text is the one checked before the first switch, which shows that going to
  // English and back leaves the item unchanged.
  EXPECT_EQ(main.MenuSchemDir->text(), FrenchMessageText(1204));  // the same item as at the start
  EXPECT_EQ(main.Langue1->text(), "Langue (Language)");
  EXPECT_TRUE(main.Franais1->isChecked());
  EXPECT_FALSE(main.English1->isChecked());
  EXPECT_EQ(window->relabelled, (QStringList{"Exit", "Quitter"}));
  EXPECT_EQ(user.ReadInteger("Vocar_Lang"), 0);
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris.chm");
}

TEST_F(FormVocaris, EnglishWithoutItsHelpFileIsAnnouncedAndStoredForANewUser) {
  TForm_Vocaris main;
  const qsizetype shownBefore = testing::Dialogs().Shown().size();
  main.English1Click();
  EXPECT_EQ(main.Label2->text(), "Exit");
  ASSERT_EQ(testing::Dialogs().Shown().size(), shownBefore + 1);
  const QString notice = testing::Dialogs().Shown().last().text;
  EXPECT_TRUE(notice.contains("Vocaris_eng.chm"));
  // The notice ends in English, so the language had already changed when it was put together.
  EXPECT_TRUE(notice.endsWith(EnglishMessageText(866) + "\r\n" + EnglishMessageText(867)));
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris_eng.chm");
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Vocaris"));  // a new user's key is made by the choice
  EXPECT_EQ(user.ReadInteger("Vocar_Lang"), 1);
}

TEST_F(FormVocaris, ANewUsersLanguageChoiceIsKeptForTheNextStart) {
  QDir().mkpath(ProgramFolder() + "/help/Vocaris_eng");
  QFile(ProgramFolder() + "/help/Vocaris_eng/index.html").open(QIODevice::WriteOnly);
  TRegistry user(RegistryRoot::CurrentUser);
  ASSERT_FALSE(user.OpenKeyReadOnly("Software\\Vocaris"));  // nobody ever chose on this account
  {
    // The inner scope destroys the first window before the second start, as when the program ends.
    TForm_Vocaris main;
    main.English1Click();
  }
  // The next start reads the language before its first window, as the program does.
  InterfaceLanguage = 0;
  SetInterfaceLanguage(ReadLanguageSetting());
  TForm_Vocaris next;
  EXPECT_EQ(InterfaceLanguage, 1);
  EXPECT_EQ(next.Label2->text(), "Exit");
  EXPECT_TRUE(next.English1->isChecked());
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris_eng.chm");
}

TEST_F(FormVocaris, WithoutTheEnglishHelpTheLanguageMenuIsHidden) {
  // With 255 as the language the language entry is not offered at all. With 1 it is, and the
  // English item starts out checked.
  InterfaceLanguage = 255;
  TForm_Vocaris main;
  EXPECT_FALSE(main.Langue1->isVisible());
  EXPECT_FALSE(main.N3->isVisible());
  InterfaceLanguage = 1;
  TForm_Vocaris english;
  EXPECT_TRUE(english.English1->isChecked());
}

TEST_F(FormVocaris, TheStructureCheckRunsTheInstallOnlyForAnOlderVersion) {
  InstallStructureLibrary();
  {
    SetStructureVersion(14);
    // Version 14 is up to date, so the library must not be loaded even though it is installed.
    TForm_Vocaris main;
    EXPECT_FALSE(main.StructureLibraryLoaded());
  }
  {
    SetStructureVersion(13);
    TForm_Vocaris main;
    EXPECT_TRUE(main.StructureLibraryLoaded());  // kept until the window goes
    EXPECT_EQ(StructureVersion(), 14);            // the library brought the base up to date
  }
  {
    // Only the low byte counts: 256 + 13 is version 13.
    SetStructureVersion(256 + 13);
    // 269 has the low byte 13, which is below 14, so the library is loaded. Compared as a whole
    // number, 269 would pass for a newer version and the update would be skipped.
    TForm_Vocaris main;
    EXPECT_TRUE(main.StructureLibraryLoaded());
  }
  const int shownBefore = testing::Dialogs().ShownTexts().size();
  QFile::remove(CompanionPath("VocarUpDate.dll"));
  SetStructureVersion(12);
  TForm_Vocaris main;  // goes on with the structure as it is
  // Taking the texts from the mark onwards leaves out earlier dialogs, and comparing with a list
  // of one shows that the missing library is announced once.
  EXPECT_EQ(testing::Dialogs().ShownTexts().mid(shownBefore), QStringList{"La DLL VocarUpDate n'a pas été trouvée"});
  EXPECT_EQ(StructureVersion(), 12);
}

TEST_F(FormVocaris, TheSoundSetupProgramTalksThroughTheChannel) {
  TForm_Vocaris main;
  ASSERT_TRUE(main.Channel()->IsOpen());
  // A second channel in the same process plays the other program; what it broadcasts reaches the
  // main window's channel.
  TLocalChannel soundSetup;
  ASSERT_TRUE(soundSetup.Open());
  // Both sides get the message number by registering the same name, so the number itself is never
  // written down.
  const uint32_t midiOutTest = RegisterWindowMessage(kRegisteredMidiOutTest);
  // A first parameter of 1 puts the tag at 12 and hides the exercise blocks while the user block
  // stays; 0 undoes it.
  soundSetup.Broadcast(midiOutTest, 1, 0);
  ASSERT_TRUE(WaitFor([&] { return ApplicationTag() == 12; }));
  EXPECT_TRUE(main.Block(kIntervalBlock)->isHidden());
  EXPECT_FALSE(main.Block(kUserBlock)->isHidden());
  soundSetup.Broadcast(midiOutTest, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return ApplicationTag() == 0; }));
  EXPECT_FALSE(main.Block(kIntervalBlock)->isHidden());

  // At activation with the sound set-up in front, the main window tells it so.
  std::vector<std::pair<WParam, LParam>> heard;
  soundSetup.SetHandler([&](uint32_t msg, WParam w, LParam l) {
    if (msg == midiOutTest) heard.push_back({w, l});
  });
  // The tag is set by hand, as if the sound set-up had already announced itself, so the answer
  // heard below comes from the activation.
  SetApplicationTag(12);
  main.FormActivate();
  ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }));
  EXPECT_EQ(heard[0], (std::pair<WParam, LParam>{0, 6}));
  EXPECT_TRUE(main.Block(kRhythmBlock)->isHidden());
}

TEST_F(FormVocaris, OpeningAnExerciseWindowClosesTheHelpsExamplePlayer) {
  RegisterExerciseWindow(TModule::Melody, [] { return std::make_unique<TFakeExerciseWindow>(); });
  TForm_Vocaris main;
  // The player listens on the channel for its close command.
  TLocalChannel player;
  ASSERT_TRUE(player.Open());
  const uint32_t command = RegisterWindowMessage(kRegisteredMidCommand);
  std::vector<WParam> heard;
  player.SetHandler([&](uint32_t msg, WParam w, LParam) {
    if (msg == command) heard.push_back(w);
  });
  // Building the main window alone must send no close command, so the 15 heard later belongs to
  // the press on the block.
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard.empty());
  Click(main.Block(kMelodyBlock));
  ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<WParam>{15});
}

TEST_F(FormVocaris, ActivationHandsTheDevicesBackAndForth) {
  TFakeExerciseWindow* window = nullptr;
  RegisterExerciseWindow(TModule::Melody, [&] {
    auto made = std::make_unique<TFakeExerciseWindow>();
    window = made.get();
    return made;
  });
  TForm_Vocaris main;
  Click(main.Block(kMelodyBlock));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(main.Block(kIntervalBlock)->Disabled());
  main.AppDeactivate();
  main.AppActivate();
  // No events are processed between the two calls and this check, so both messages must have been
  // sent directly and in this order.
  EXPECT_EQ(window->messages, (std::vector<uint32_t>{MsgExerciseHandOver, MsgExerciseTakeOver}));
  // The window's closing code, posted, gives the blocks back.
  window->CloseWindow();
  // The double is not used from here on: it belongs to the main window, which has now handled its
  // closing code.
  ASSERT_TRUE(WaitFor([&] { return !main.Block(kIntervalBlock)->Disabled(); }));
  EXPECT_EQ(main.Router().OpenExerciseCount, 0);
}

TEST_F(FormVocaris, TheCaptureObjectsKeptForTheRunGoWithTheWindowClosedOrNot) {
  {
    TForm_Vocaris main;
    main.FormActivate();  // the first activation sets capture up once for the run
    ASSERT_NE(KeptCaptureStream, nullptr);
  }
  // The window was destroyed without ever being closed, so the release has to hang on its
  // destruction and not on a close event.
  EXPECT_EQ(KeptCaptureStream, nullptr);
  EXPECT_TRUE(KeptDXSound.isNull());
  EXPECT_EQ(KeptInputFilter, nullptr);
}

TEST_F(FormVocaris, LeavingTheNetworkBaseMovesLocksAndDatabasesToTheLocalBase) {
  // A second installed base plays the network base.
  const QString local = testing::TestBaseFolder();
  const QString network = testing::TestRoot() + "/netbase";
  // The folder is spelled ShemaBase and the file in it SchemaBase.abs; both spellings are needed
  // for the base to be found.
  for (const char* sub : {"Base", "NetDir", "ShemaBase"}) QDir().mkpath(network + "/" + sub);
  QFile::copy(local + "/Base/Base.abs", network + "/Base/Base.abs");
  QFile::copy(local + "/ShemaBase/SchemaBase.abs", network + "/ShemaBase/SchemaBase.abs");
  TRegistry machine(RegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey(kMachineKey, true));
  // Written before the window is built, because the choice between the network and the local base
  // is already made when the constructor returns.
  machine.WriteInteger("VocarNet", 1);
  machine.WriteString("VocarExt", network);

  TForm_Vocaris main;
  ASSERT_TRUE(NetworkBaseInUse);
  EXPECT_TRUE(main.Label3->isEnabled());
  EXPECT_EQ(main.Label3->text(), FrenchMessageText(762) + CurrentBaseDir);
  // The digit is joined to the program's name without a space: 2 on the network base, 1 on the
  // local one.
  EXPECT_EQ(ExplorerCommandLine(NetworkBaseInUse), "VocarExplorer.exe2");
  // Taken while the network base is in use, so that leaving it has a lock to release.
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  EXPECT_TRUE(QFile::exists(network + "/NetDir/Vcusersdb.jlk"));

  main.Label3Click();
  EXPECT_FALSE(NetworkBaseInUse);
  EXPECT_EQ(CurrentBaseDir, GetLocalBaseDir());
  EXPECT_EQ(main.Label3->text(), FrenchMessageText(1237));
  EXPECT_FALSE(main.Label3->isEnabled());
  // The network lock was released, and from now on writes go to the local base.
  QFile networkLock(network + "/NetDir/Vcusersdb.jlk");
  ASSERT_TRUE(networkLock.open(QIODevice::ReadOnly));
  // A released lock file is not deleted; its content begins with "free" instead.
  EXPECT_TRUE(networkLock.readAll().startsWith("free"));
  // Cleaned on both sides, so that a trailing or doubled slash does not count as a different
  // folder.
  EXPECT_EQ(QDir::cleanPath(GetBaseDir()), QDir::cleanPath(local));
  EXPECT_EQ(LockFilePath(kUsersLock), QDir::cleanPath(local + "/NetDir/Vcusersdb.jlk"));
  EXPECT_EQ(ExplorerCommandLine(NetworkBaseInUse), "VocarExplorer.exe1");
}

// A login window double that receives numbered messages.
class TFakeLoginWindow : public QObject, public TMessageReceiver, public TLoginWindowLink {
public:
  TFakeLoginWindow() { handle_ = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  // The main window asks for name, code and mode through this link when the login message comes,
  // so a test sets the fields first and sends the message afterwards.
  QString LoginName() const override { return name; }
  uint16_t LoginCode() const override { return code; }
  QString LoginSchema() const override { return QString(); }
  QString LoginCycles() const override { return QString(); }
  bool TimeLimitChecked() const override { return false; }
  bool EvolutionChecked() const override { return evolution; }
  TDateTime TimeLimit() const override { return 0; }
  int Tag() const override { return 0; }
  WindowHandle Handle() const override { return handle_; }
  void ShowWindow() override {}
  void CloseWindow() override { PostWindowMessage(MainWindow(), MsgChildClosed, 25, 0); }
  QString name = "Zoé";
  // Any code other than 0 counts as a logged-in pupil; a test sets 0 to play a logout.
  uint16_t code = 4;
  bool evolution = false;

private:
  WindowHandle handle_;
};

TEST_F(FormVocaris, TheLoginIsTakenOverFromTheLoginWindow) {
  TFakeLoginWindow* login = nullptr;
  RegisterLoginWindow([&](QWidget* owner) {
    // The factory runs while the block is being pressed, when the global pointer already refers to
    // the window under test.
    EXPECT_EQ(owner, Form_Vocaris->Block(kUserBlock));
    auto made = std::make_unique<TFakeLoginWindow>();
    login = made.get();
    return made;
  });
  TForm_Vocaris main;
  Click(main.Block(kUserBlock));
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(main.Block(kMelodyBlock)->Disabled());
  EXPECT_FALSE(main.Block(kHelpBlock)->Disabled());

  // The last parameter must be the handle of the open login window. Sending is synchronous, so the
  // next line can already check that nothing was taken over.
  SendWindowMessage(main.Handle(), MsgLoginDone, 0, 12345);  // not the login window: nothing
  EXPECT_EQ(main.CurrentUser.Code, 0);
  SendWindowMessage(main.Handle(), MsgLoginDone, 0, login->Handle());
  EXPECT_EQ(main.CurrentUser.Name, "Zoé");
  EXPECT_EQ(main.windowTitle(), "Vocaris *** " + NameInText("Zoé"));
  // The main window is never shown in this test, so isVisible() would be false in any case.
  // isVisibleTo() tells whether the label would appear along with it.
  EXPECT_TRUE(main.Label1->isVisibleTo(&main));
  EXPECT_FALSE(main.Label3->isEnabled());  // the base can no longer be left
  EXPECT_TRUE(main.Label3->toolTip().isEmpty());
  main.ApplyLanguage(1);
  EXPECT_TRUE(main.Label3->toolTip().isEmpty());  // nor does a language switch offer it again
  // Back to French, because the title after the logout is compared with a French text.
  main.ApplyLanguage(0);

  login->code = 0;  // logged out
  SendWindowMessage(main.Handle(), MsgLoginDone, 0, login->Handle());
  EXPECT_EQ(main.windowTitle(), "Vocaris *** " + FrenchMessageText(267));
  EXPECT_FALSE(main.Label1->isVisibleTo(&main));

  login->CloseWindow();
  ASSERT_TRUE(WaitFor([&] { return !main.Block(kMelodyBlock)->Disabled(); }));
  EXPECT_EQ(main.Router().LoginWindow(), nullptr);
  // The factory holds a reference to a local of this test and the common teardown does not drop
  // it, so it must be dropped here.
  RegisterLoginWindow(nullptr);
}

// The help says: click the name to disconnect. Not while an exercise window
// is open: the pupil is told so, as the blocks tell it, and the window comes back.
TEST_F(FormVocaris, ClickingThePupilsNameLogsOutUnlessAnExerciseIsOpen) {
  TFakeLoginWindow* login = nullptr;
  RegisterLoginWindow([&](QWidget*) {
    auto made = std::make_unique<TFakeLoginWindow>();
    login = made.get();
    return made;
  });
  TFakeExerciseWindow* window = nullptr;
  RegisterExerciseWindow(TModule::Melody, [&] {
    auto made = std::make_unique<TFakeExerciseWindow>();
    window = made.get();
    return made;
  });
  // The double does not enter the pupil among the active users as part of logging in, so the entry
  // is made here for the logout to remove.
  ASSERT_TRUE(AddActiveUser("Zoé"));
  TForm_Vocaris main;
  main.show();
  Click(main.Block(kUserBlock));
  ASSERT_NE(login, nullptr);
  SendWindowMessage(main.Handle(), MsgLoginDone, 0, login->Handle());
  login->CloseWindow();
  ASSERT_TRUE(WaitFor([&] { return !main.Block(kMelodyBlock)->Disabled(); }));
  ASSERT_TRUE(main.Label1->isVisible());
  EXPECT_EQ(main.Label1->toolTip(), FrenchMessageText(763));

  Click(main.Block(kMelodyBlock));
  ASSERT_NE(window, nullptr);
  testing::Dialogs().Clear();
  // The name and the user block are two ways to the same logout, and both must refuse it. The
  // casts give the list one element type.
  for (QWidget* w : {static_cast<QWidget*>(main.Label1), static_cast<QWidget*>(main.Block(kUserBlock))}) {
    testing::PointAndClick(w);
    EXPECT_EQ(main.CurrentUser.Name, "Zoé");
  }
  // Two refused clicks give the same text twice, and nothing else may have been shown since the
  // list was cleared.
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList(2, FrenchMessageText(1238)));
  EXPECT_EQ(main.Router().LoginWindow(), nullptr);  // no login window over the exercise

  window->CloseWindow();
  ASSERT_TRUE(WaitFor([&] { return main.Router().OpenExerciseCount == 0; }));
  testing::PointAndClick(main.Label1);
  EXPECT_EQ(main.CurrentUser.Code, 0);
  EXPECT_EQ(main.windowTitle(), "Vocaris *** " + FrenchMessageText(267));
  EXPECT_FALSE(main.Label1->isVisible());
  QString computer;
  // The logout has to clear the shared list of active users as well as the window, or the pupil
  // would still be listed as working.
  EXPECT_FALSE(FindActiveUser("Zoé", computer));
  RegisterLoginWindow(nullptr);
}

TEST_F(FormVocaris, ALoginInEvolutionModeRunsTheCurriculumSessionOnlyWhenOneCanStart) {
  TFakeLoginWindow* login = nullptr;
  RegisterLoginWindow([&](QWidget*) {
    auto made = std::make_unique<TFakeLoginWindow>();
    made->evolution = true;
    login = made.get();
    return made;
  });
  // No session sequence: the pupil practises freely and gets the blocks back.
  {
    TForm_Vocaris main;
    Click(main.Block(kUserBlock));
    ASSERT_NE(login, nullptr);
    SendWindowMessage(main.Handle(), MsgLoginDone, 0, login->Handle());
    EXPECT_EQ(main.CurrentUser.Name, "Zoé");
    // The login asked for the curriculum, but with no sequence to start the mode is turned off
    // again; left on, it would not match the free practice the pupil gets.
    EXPECT_FALSE(main.Router().EvolutionMode);
    login->CloseWindow();
    ASSERT_TRUE(WaitFor([&] { return !main.Block(kUserBlock)->Disabled(); }));
    EXPECT_FALSE(main.Block(kMelodyBlock)->Disabled());
  }
  // A sequence that starts keeps the curriculum mode.
  int started = 0;
  TForm_Vocaris::StartSessionEvolutionHook = [&](TForm_Vocaris& w) {
    ++started;
    EXPECT_EQ(w.CurrentUser.Name, "Zoé");
    return true;
  };
  {
    TForm_Vocaris main;
    // This window calls the factory anew, which points login at the new double; the earlier one
    // belonged to the previous window.
    Click(main.Block(kUserBlock));
    SendWindowMessage(main.Handle(), MsgLoginDone, 0, login->Handle());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(main.Router().EvolutionMode);
  }
  // The hook is static and captures a local counter by reference, so it must not outlive this
  // test.
  TForm_Vocaris::StartSessionEvolutionHook = nullptr;
  RegisterLoginWindow(nullptr);
}

TEST_F(FormVocaris, MissingChildProgramsAreReportedAsTheirMenuItemsSay) {
  TForm_Vocaris main;
  const qsizetype before = testing::Dialogs().Shown().size();
  main.VocarExplorerClick();  // silent
  main.ChoisirlaSortie1Click();
  main.MenuSchemDirClick();
  QStringList texts;
  for (qsizetype i = before; i < testing::Dialogs().Shown().size(); ++i) texts << testing::Dialogs().Shown()[i].text;
  // Three items were clicked but only two texts are expected, which is how the silent one is
  // checked.
  EXPECT_EQ(texts, (QStringList{FrenchMessageText(695), FrenchMessageText(1203)}));
  // A failed start must leave no process behind, or the program would take the child for a running
  // one.
  EXPECT_EQ(ExplorerProcess, nullptr);
  EXPECT_EQ(EditorProcess, nullptr);
  // The menu as it opens: the language entry, the editor item at creation.
  QStringList captions;
  for (const TPopupItemView& item : main.PopupMenu1->Items()) captions << item.caption;
  EXPECT_EQ(captions, (QStringList{"VocarExplorer", "-", FrenchMessageText(694), "-", FrenchMessageText(856), "-",
                                   FrenchMessageText(84), "-", FrenchMessageText(1204), "-",
                                   FrenchMessageText(166)}));
}

TEST_F(FormVocaris, TheWebItemOpensTheAddressTheInstallationRecorded) {
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey(kMachineKey, true));
  // Recorded before the window is built, since the menu item exists only as a result of the
  // constructor reading it.
  reg.WriteString("WebSite", "https://school.example.org/vocaris");
  THelpRecorder recorder;
  TForm_Vocaris main;
  ASSERT_NE(main.WebSiteItem, nullptr);
  // The caption drops the scheme in front of the address, while the request below must still carry
  // the whole of it.
  EXPECT_EQ(main.WebSiteItem->text(), "school.example.org/vocaris");
  main.WebSiteItemClick();
  ASSERT_EQ(recorder.Requests().size(), 1u);
  EXPECT_EQ(recorder.Requests()[0].target, "https://school.example.org/vocaris");
}

TEST_F(FormVocaris, LeavingTheProgramRunsTheNormalExitSequence) {
  TForm_Vocaris main;
  main.CurrentUser.Name = "Zoé";
  main.CurrentUser.Code = 3;
  // A pupil on the active list and a lock in hand give the exit sequence something to clear away.
  ASSERT_TRUE(AddActiveUser("Zoé"));
  ASSERT_TRUE(TakeLockFile(kResultsLock));
  QString computer;
  // As an exercise window that finds no MIDI output does, from inside the event loop.
  QTimer::singleShot(0, [] { LeaveVocaris(); });
  QCoreApplication::exec();
  EXPECT_TRUE(VocarisLeft());
  EXPECT_TRUE(main.Router().Closing);
  EXPECT_TRUE(CurrentComputerName().isEmpty());
  EXPECT_EQ(ReadLockLines(kResultsLock).value(0), "free");
  QFile users(GetNetDir() + "/" + kActiveUsersFile);
  users.open(QIODevice::ReadOnly);
  // Only the plain letters of the name are searched for, so the check does not depend on how the
  // file encodes the accented one.
  EXPECT_FALSE(users.readAll().contains("Zo"));
}

}  // namespace
}  // namespace vocaris
