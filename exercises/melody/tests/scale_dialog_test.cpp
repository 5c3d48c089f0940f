/*
 * Tests TForm_Gamme, which chooses a scale kind and tonic and can play the scale. The kind decides
 * which tonic list the combo box offers, and the tonic is carried from list to list by its pitch
 * class. Applying sends the owner a message during which it reads the choice from the dialog,
 * while cancelling or losing the focus sends the main window a zero handle instead. The dialog
 * deletes itself once closed, hence the QPointer and Flush. A scale plays on the engine set at
 * that moment, so that engine has to live until the scale is stopped.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "exercises/melody/scale_dialog.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using namespace scale_rules;
using testing::TRecordedMessage;

// Steps lists semitones above the tonic and leaves out the tonic itself, while Count includes it:
// the major scale has 6 steps and a count of 7.
TEST(ScaleRules, KindsHaveTheirStepsCaptionsAndHelp) {
  const struct {
    uint8_t kind;
    uint32_t caption;
    int topic;
    uint8_t count;
    std::vector<uint8_t> steps;
  } cases[] = {
      {1, 232, 45, 7, {2, 4, 5, 7, 9, 11}},        {2, 233, 47, 7, {2, 3, 5, 7, 9, 11}},
      {4, 234, 46, 7, {2, 3, 5, 7, 8, 11}},        {5, 235, 55, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {6, 236, 56, 6, {2, 4, 6, 8, 10}},           {7, 237, 59, 8, {1, 3, 4, 6, 7, 9, 10}},
      {8, 238, 59, 8, {2, 3, 5, 6, 8, 9, 11}},     {9, 239, 57, 5, {2, 5, 7, 9}},
      {10, 240, 58, 5, {1, 5, 7, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindCaption(c.kind), c.caption) << int(c.kind);
    EXPECT_EQ(KindHelpTopic(c.kind), c.topic) << int(c.kind);
    const TScaleSteps s = KindSteps(c.kind);
    EXPECT_EQ(s.Count, c.count) << int(c.kind);
    // The 11 slots are just enough for the chromatic scale; shorter scales must leave the rest at
    // 0.
    for (size_t i = 0; i < 11; ++i)
      EXPECT_EQ(s.Steps[i], i < c.steps.size() ? c.steps[i] : 0) << int(c.kind) << " step " << i;
  }
  // Kind numbers jump from 2 to 4, so a button's index does not follow directly from its kind:
  // KindButtons[3] is kind 5.
  EXPECT_EQ(KindCaption(3), 0u);
}

// A key index missing from a list falls to the item that sounds the same. In the major list D# (5)
// and Eb (6) both give item 5, and B# (20) gives item 1, which is C.
TEST(ScaleRules, EveryKeyIndexSelectsItsItemOrItsEnharmonicEquivalent) {
  // Per key index 0..20 (Cb C C# Db D D# Eb E E# Fb F F# Gb G G# Ab A A# Bb B B#).
  const std::vector<int> major = {0, 1, 2, 3, 4, 5, 5, 6, 7, 6, 7, 8, 9, 10, 11, 11, 12, 13, 13, 14, 1};
  const std::vector<int> minor = {14, 0, 1, 1, 2, 3, 4, 5, 6, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 0};
  const std::vector<int> other = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  for (auto [list, expected] : {std::pair{TTonicList::Major, major}, std::pair{TTonicList::Minor, minor},
                                std::pair{TTonicList::Other, other}}) {
    const auto& items = TonicItems(list);
    for (uint8_t k = 0; k <= 20; ++k) {
      const int item = ItemOfKey(list, k);
      EXPECT_EQ(item, expected[k]) << int(list) << " key " << int(k);
      // The item found sounds the same pitch class as the key asked for.
      EXPECT_EQ(KeyIndexPitchClass(items[static_cast<size_t>(item)].KeyIndex), KeyIndexPitchClass(k));
    }
    // An item's own spelling selects that item.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(ItemOfKey(list, items[i].KeyIndex), int(i));
  }
  // Major and minor each have 15 keys, from seven flats to seven sharps. The third list has one
  // item per pitch class, and an item with two spellings shows both.
  EXPECT_EQ(TonicItems(TTonicList::Major).size(), 15u);
  EXPECT_EQ(TonicItems(TTonicList::Minor).size(), 15u);
  EXPECT_EQ(TonicItems(TTonicList::Other).size(), 12u);
  EXPECT_EQ(ItemText(TonicItems(TTonicList::Other)[1]), GetMessageText(1331) + " = " + GetMessageText(1332));
}

class ScaleDialog : public ::testing::Test {
protected:
  // Destroys a dialog still open while the fixture's engine and window exist, and resets the
  // global language that the last test changes.
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  TForm_Gamme* Open() {
    dialog = new TForm_Gamme(window.handle, &engine);
    dialog->SetInstrument(0);
    dialog->show();
    return dialog;
  }
  // The dialog frees itself when it closes.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // A click on a radio button's circle.
  static void ClickKind(QRadioButton* b) { testing::Click(b, QPointF(8, b->height() / 2.0)); }
  testing::TTestWindow window;
  TJustavo engine;
  // Becomes null when the dialog deletes itself, so tests can check for that and TearDown cannot
  // delete it twice.
  QPointer<TForm_Gamme> dialog;
};

TEST_F(ScaleDialog, OpensOnTheEnginesScaleAndKeepsTheTonicAcrossLists) {
  engine.ScaleKind = 1;
  engine.KeyIndex = 20;  // B sharp
  engine.AdaptReference = true;
  TForm_Gamme* d = Open();
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgDialogOpened, 0, d->Handle()}}));
  EXPECT_TRUE(d->KindButtons[0]->isChecked());
  EXPECT_EQ(d->ComboBox1->count(), 15);
  EXPECT_EQ(d->ComboBox1->currentText(), GetMessageText(1330));  // "Do"
  EXPECT_TRUE(d->CheckBox_Diap->isChecked());
  EXPECT_EQ(d->GroupBox2->title(), GetMessageText(241));

  ClickKind(d->KindButtons[3]);  // chromatic
  EXPECT_EQ(d->ScaleKind, 5);
  EXPECT_EQ(d->ComboBox1->count(), 12);
  // B sharp and C share item 0 of this list, so the tonic is unchanged in sound.
  EXPECT_EQ(d->ComboBox1->currentIndex(), 0);
  EXPECT_EQ(d->GroupBox2->title(), GetMessageText(242));
  EXPECT_EQ(d->CheckBox_Diap->text(), GetMessageText(230) + GetMessageText(264));
  EXPECT_EQ(d->Steps.Count, 12);

  // A chosen item gives its spelled tonic.
  d->ComboBox1Change(3);  // D# = Eb
  // Item 3 has two spellings and yields D# (5). The major list has no D#, so going back to major
  // selects E flat.
  EXPECT_EQ(d->KeyIndex, 5);
  ClickKind(d->KindButtons[0]);  // back to major: E flat
  EXPECT_EQ(d->ComboBox1->currentText(), GetMessageText(1335));
}

// Item 5 of the major list is E flat, key index 6, whose three flats are sent as -3. The signature
// must come first, then the closing message with the dialog's handle, then the one that ends the
// dialog's business with the owner.
TEST_F(ScaleDialog, ApplyingSendsTheKeySignatureOnlyForScalesWithAKey) {
  SetMainWindow(0);
  TForm_Gamme* d = Open();
  ClickKind(d->KindButtons[0]);
  d->ComboBox1Change(5);  // E flat major
  TScaleChoice seen;
  // ScaleDialogOf finds the dialog from the handle in the message. The handler stays installed for
  // the second dialog, which is how seen later gets kind 6.
  window.onMessage = [&](uint32_t msg, WParam w, LParam l) {
    // The owner reads the choice while it handles the message.
    if (msg == MsgChildClosed && w == 9)
      if (TForm_Gamme* g = ScaleDialogOf(l)) seen = g->Choice();
  };
  window.Take();
  // Kept before the click, since the dialog closes and frees itself afterwards.
  const WindowHandle h = d->Handle();
  testing::Click(d->BitBtn_OK);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.Take(),
            (std::vector<TRecordedMessage>{
                {MsgKeySignatureChosen, 0, -3}, {MsgChildClosed, 9, h}, {MsgScaleDialogDone, 0, h}}));
  EXPECT_EQ(seen.ScaleKind, 1);
  EXPECT_EQ(seen.KeyIndex, 6);
  EXPECT_EQ(seen.Steps, KindSteps(1));
  Flush();
  EXPECT_TRUE(dialog.isNull());  // freed on close

  // Whole tone: no key signature.
  TForm_Gamme* d2 = Open();
  ClickKind(d2->KindButtons[4]);
  window.Take();
  const WindowHandle h2 = d2->Handle();
  testing::Click(d2->BitBtn_OK);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 9, h2}, {MsgScaleDialogDone, 0, h2}}));
  EXPECT_EQ(seen.ScaleKind, 6);
}

TEST_F(ScaleDialog, ADisabledApplyAndAReplacedEngine) {
  TForm_Gamme* d = Open();
  d->BitBtn_OK->setEnabled(false);  // curriculum mode
  window.Take();
  // Calling the handler directly goes past the disabled button, so the handler itself must refuse.
  d->BitBtn_OKClick();
  EXPECT_TRUE(window.Take().empty());
  // The owner took the exercise over with another engine: the scale plays on it.
  TJustavo other;
  d->SetEngine(&other);
  testing::Click(d->BitBtn_Play);
  // ScaleRunning is null until a scale starts on that engine. After a stop it can still be read
  // and holds false.
  EXPECT_NE(other.ScaleRunning, nullptr);
  EXPECT_EQ(engine.ScaleRunning, nullptr);
  delete d;  // stops the scale while its engine lives
  EXPECT_FALSE(other.ScaleRunning->load());
}

// A closing message with handle 0 means there is no choice to read; after an apply it carries the
// dialog's handle. The owner is still sent MsgScaleDialogDone, but no closing message of its own.
TEST_F(ScaleDialog, CancelAndLosingTheFocusApplyNothingAndTellTheMainWindow) {
  testing::TTestWindow main;
  SetMainWindow(main.handle);
  TForm_Gamme* d = Open();
  window.Take();
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(d, &activate);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgExerciseTakeOver, 0, 0}}));
  const WindowHandle h = d->Handle();
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(d, &deactivate);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgScaleDialogDone, 0, h}}));
  EXPECT_EQ(main.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 9, 0}}));
  Flush();
  EXPECT_TRUE(dialog.isNull());

  // Escape gives the owner its menu item back too.
  d = Open();
  window.Take();
  const WindowHandle h2 = d->Handle();
  testing::Key(d, Qt::Key_Escape);
  EXPECT_EQ(window.Take(), (std::vector<TRecordedMessage>{{MsgScaleDialogDone, 0, h2}}));
  EXPECT_EQ(main.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 9, 0}}));
  // The main window is a local of this test, so its handle must not stay registered after the
  // test.
  SetMainWindow(0);
}

TEST_F(ScaleDialog, PlayingTogglesAndThePlayersEndResetsTheButtons) {
  TForm_Gamme* d = Open();
  // isHidden reports the button's own state, whether or not its parent is on screen.
  EXPECT_TRUE(d->BitBtn_Suspend->isHidden());
  testing::Click(d->BitBtn_Play);
  EXPECT_TRUE(d->Playing());
  EXPECT_EQ(engine.ScaleInstrument, 1);  // instrument 0 plays as 1
  EXPECT_EQ(d->BitBtn_Play->text(), GetMessageText(256));
  EXPECT_FALSE(d->BitBtn_Suspend->isHidden());
  testing::Click(d->BitBtn_Suspend);
  EXPECT_TRUE(d->Suspended());
  EXPECT_EQ(d->BitBtn_Suspend->text(), GetMessageText(258));
  testing::Click(d->BitBtn_Suspend);
  EXPECT_FALSE(d->Suspended());
  EXPECT_EQ(d->BitBtn_Suspend->text(), GetMessageText(257));
  // Delivers the player's end message by hand, so the natural end is tested without playing the
  // scale through. It must leave the buttons as a stop does.
  d->HandleMessage(MsgPlayerEnd, 0, 0);
  EXPECT_FALSE(d->Playing());
  EXPECT_EQ(d->BitBtn_Play->text(), GetMessageText(255));
  EXPECT_TRUE(d->BitBtn_Suspend->isHidden());

  testing::Click(d->BitBtn_Play);
  ASSERT_NE(engine.ScaleRunning, nullptr);
  testing::Click(d->BitBtn_Play);  // stop
  EXPECT_FALSE(d->Playing());
  EXPECT_FALSE(engine.ScaleRunning->load());
}

TEST_F(ScaleDialog, HelpButtonsOpenTheirTopics) {
  // The help files are created first; the popup's text is then expected to be the content written
  // here.
  const QString folder = HelpFolder(CurrentHelpFileName());
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (const char* name : {"/42.html", "/59.html", "/popup/2091.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("help");
  }
  THelpRecorder help;
  TForm_Gamme* d = Open();
  testing::Key(d, Qt::Key_F1);
  // Help buttons follow the order of the kind buttons, so index 6 is kind 8, whose topic is 59.
  testing::Click(d->KindHelp[6]);  // mode 2-1
  QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(2, 2), d->ComboBox1->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(d->ComboBox1, &whatsThis);
  // Stops the test before the indexing below if a request did not arrive.
  ASSERT_GE(help.Requests().size(), 3);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("/42.html"));
  EXPECT_TRUE(help.Requests()[1].target.endsWith("/59.html"));
  EXPECT_EQ(help.Requests()[2], (THelpRequest{THelpRequest::Popup, "help"}));
  EXPECT_TRUE(d->HelpOpen);
}

TEST_F(ScaleDialog, RelabelsOnLanguageChangeAndLooksFinishedInBothLanguages) {
  engine.ScaleKind = 7;
  // Key 3 is D flat, shown in this list as item 1 together with C sharp. The selection must
  // survive the relabelling of the items.
  engine.KeyIndex = 3;
  TForm_Gamme* d = Open();
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    AnnounceLanguageChange(d);
    EXPECT_EQ(d->windowTitle(), GetMessageText(244));
    EXPECT_EQ(d->KindButtons[5]->text(), GetMessageText(237).trimmed());
    EXPECT_EQ(d->ComboBox1->itemText(1), (GetMessageText(1331) + " = " + GetMessageText(1332)).trimmed());
    EXPECT_EQ(d->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(d->BitBtn_OK->text(), GetMessageText(350));
    // Hidden buttons and the small "?" ones are left out of the width check.
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text() != "?") EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    d->grab().save(testing::ScreenshotPath(QString("scale_dialog_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
