/*
 * Builds the buttons on plain widgets, sends them mouse events directly and compares geometry,
 * captions, colours and states with fixed numbers. Where a button reports a click by message, a
 * TTestWindow is its parent or target and stores what arrives; Take() empties that store, so a
 * comparison sees just the messages since the previous Take(). The exercise button tests share a
 * fixture that sets a 1024 x 768 screen, language 0 and a 1000 x 700 form before a button is
 * built, because sizes and texts depend on them. The top windows are not shown, so visibility is
 * read with isHidden().
 */
#include <gtest/gtest.h>

#include "controls/bouton.h"
#include "controls/control_pictures.h"
#include "controls/led_button.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/colour_contrast.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;
using Msgs = std::vector<TRecordedMessage>;

// ---- TBouton

TEST(Bouton, NewButtonFollowsTheScreenWidth) {
  // The override must exist before the button is built, because the expected geometry and font
  // height hold for this screen size.
  TScreenOverride screen(QSize(1024, 768));
  QWidget owner;
  TBouton b(&owner);
  EXPECT_EQ(b.parentWidget(), &owner);
  EXPECT_EQ(b.geometry(), QRect(1, 1, 113, 33));
  EXPECT_EQ(b.FontHeight, 26);  // Round(25.6)
  EXPECT_TRUE(b.FontBold);
  EXPECT_EQ(b.Font().family(), "Liberation Sans");
  EXPECT_EQ(b.MouseActionColor, clYellow);
  EXPECT_EQ(b.MouseActionFontSize, b.FontSize());
  EXPECT_EQ(b.BevelWidth, 3);
}

TEST(Bouton, HeightSetsTheFontUnlessItIsFixed) {
  QWidget owner;
  TBouton b(&owner);
  b.SetButtonHeight(40);
  EXPECT_EQ(b.height(), 40);
  // 24 is 0.6 of the height 40. The later height of 60 leaves it at 24, because FixedFontHeight is
  // set in between.
  EXPECT_EQ(b.FontHeight, 24);
  // On a new button the two font sizes are equal; setting the height makes this one 3 percent
  // larger, then rounds it.
  EXPECT_EQ(b.MouseActionFontSize, Round(b.FontSize() * 1.03));
  b.FixedFontHeight = true;
  b.SetButtonHeight(60);
  EXPECT_EQ(b.height(), 60);
  EXPECT_EQ(b.FontHeight, 24);
}

TEST(Bouton, OnlyTheLeftButtonRaisesAndLowersTheBevels) {
  QWidget owner;
  TBouton b(&owner);
  // The right button is tried first, while the bevel is still lowered, so a press that wrongly
  // raised it would show at once.
  testing::Press(&b, QPointF(5, 5), Qt::RightButton);
  EXPECT_EQ(b.BevelOuter, bvLowered);
  testing::Press(&b, QPointF(5, 5));
  EXPECT_EQ(b.BevelOuter, bvRaised);
  EXPECT_EQ(b.BevelInner, bvRaised);
  testing::Release(&b, QPointF(5, 5));
  EXPECT_EQ(b.BevelOuter, bvLowered);
}

// ---- two-image button

TEST(CustomButton, ShowsItsPictureCentredAndToggles) {
  TTestWindow window;
  // The window owns the button as its Qt parent and deletes it, so the test has no delete.
  auto* b = new TCustomButton(&window, "NOBEAM", "BEAM", 53, 26);
  b->Tag = 7;
  // The picture's 53 x 26 plus a margin of 8 left and right and 4 above and below gives 69 x 34.
  // The copy below therefore starts at (8, 4).
  EXPECT_EQ(b->size(), QSize(69, 34));
  const QImage face = b->grab().toImage();
  const QImage nobeam = ControlPicture("NOBEAM");
  ASSERT_EQ(nobeam.size(), QSize(53, 26));
  // Both images are converted to one format first, since QImage comparison should depend on the
  // pixels and not on how the grab and the picture store them.
  EXPECT_EQ(face.copy(8, 4, 53, 26).convertToFormat(QImage::Format_RGB32),
            nobeam.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(QColor(face.pixel(3, 3)), QColor(Qt::yellow));
  testing::Click(b);
  EXPECT_EQ(b->State(), 1);
  // The right click leaves the state at 1, so the toggle belongs to the left button. Two messages
  // are still recorded over the two clicks, the first with the tag 7 and the second with 0.
  testing::Click(b, Qt::RightButton);
  EXPECT_EQ(b->State(), 1);
  EXPECT_EQ(window.Take(), (Msgs{{WM_IMAGEBUTTONCLICK, 7, 0}, {WM_IMAGEBUTTONCLICK, 0, 0}}));
}

TEST(CustomButton, SamePictureTwiceIsCrossedOutInStateZero) {
  TTestWindow window;
  TCustomButton same(&window, "STAFF", "STAFF", 40, 21);
  EXPECT_TRUE(same.SameImages());
  // A point of the diagonal, on the yellow margin left of the picture.
  const QPoint onDiagonal(4, 4 * same.height() / same.width());
  // The cross is drawn corner to corner, so at x = 4 its height is 4 x height / width in whole
  // pixels. With the margins of the test above the button is 56 x 29, which gives 116 / 56 = 2.
  EXPECT_EQ(QColor(same.grab().toImage().pixel(onDiagonal)), QColor(Qt::red));
  same.SetState(1);
  EXPECT_EQ(QColor(same.grab().toImage().pixel(onDiagonal)), QColor(Qt::yellow));
}

// ---- LEDs

TEST(LedButton, PairIsPlacedByTheStripHeight) {
  // The sides follow the strip height: 0.4 of it for the button and 0.3 for the LED. A strip of 50
  // gives 20 and 15; a strip of 5 gives 2 and 1.5, rounded to 2. At height 1 both round to 0, and
  // the LED alone falls back to 3.
  struct Case {
    int height, offset;
    QRect button, led;
  } cases[] = {
      {50, 10, QRect(15, 5, 20, 20), QRect(17, 33, 15, 15)},
      {5, 0, QRect(0, 0, 2, 2), QRect(1, 1, 2, 2)},  // Round(1.5) = 2
      {1, -4, QRect(0, 0, 0, 0), QRect(0, -4, 3, 3)},  // Round(0.3) = 0 gives 3
  };
  for (const Case& c : cases) {
    QWidget strip;
    strip.resize(300, c.height);
    TLedButton pair(3, &strip);
    // The offset is set after construction, so this also checks that the pair is placed again when
    // it changes.
    pair.SetLeftOffset(c.offset);
    EXPECT_EQ(pair.Button()->geometry(), c.button) << c.height;
    EXPECT_EQ(pair.Led()->geometry(), c.led) << c.height;
  }
}

TEST(LedButton, ColoursStatesAndMuting) {
  QWidget strip;
  strip.resize(300, 50);
  TLedButton pair(0, &strip);
  pair.ShowRed();
  EXPECT_EQ(pair.State, 3);
  // Yellow is a passing colour: it changes the LED but not the stored state. That is why
  // RestoreColor can go back to red, and why Unmute does the same after the grey of Mute.
  pair.ShowYellow();  // the note being played
  EXPECT_EQ(pair.Led()->LedColor, clYellow);
  pair.RestoreColor();
  EXPECT_EQ(pair.Led()->LedColor, clRed);
  pair.Mute();
  EXPECT_EQ(pair.Led()->LedColor, clGray);
  pair.Unmute();
  EXPECT_EQ(pair.Led()->LedColor, clRed);

  TLedButton silent(1, &strip);
  silent.Mute();
  silent.Unmute();  // state 0: RestoreColor leaves it grey
  EXPECT_EQ(silent.Led()->LedColor, clGray);
  EXPECT_FALSE(silent.Muted);
  silent.ShowGreen();
  EXPECT_EQ(silent.State, 1);
  // On a strip 50 high the LED is 15 x 15, so (7, 7) is its centre pixel.
  EXPECT_EQ(QColor(silent.Led()->Bitmap().pixel(7, 7)), QColor(Qt::green));
}

TEST(LedButton, ClicksReachTheStripAndItsOwner) {
  TTestWindow owner;
  auto* strip = new TTestWindow(&owner, QSize(400, 50));
  TLedButton pair(5, strip);
  // The tag is wider than 16 bits on purpose. The message carries just the low word, 0x2345.
  pair.Led()->Tag = 0x12345;
  pair.Button()->Tag = 9;
  testing::Press(pair.Led(), QPointF(3, 3), Qt::RightButton);
  testing::Press(pair.Led(), QPointF(3, 3), Qt::LeftButton);
  testing::Press(pair.Led(), QPointF(3, 3), Qt::MiddleButton);
  // The strip itself gets the LED presses, in the order they were made, and the middle button adds
  // nothing. The last value packs two numbers: the 5 given to the constructor in the high word and
  // the button's tag 9 in the low word.
  EXPECT_EQ(strip->Take(), (Msgs{{kLedRightButtonDown, 0x2345, 5 * 65536 + 9}, {kLedLeftButtonDown, 0x2345, 5 * 65536 + 9}}));
  testing::Click(pair.Button(), Qt::RightButton);
  // A click on the button goes one level higher, to the strip's parent, with the tag and the
  // number in separate parameters. The right mouse button counts here too.
  EXPECT_EQ(owner.Take(), (Msgs{{WM_LEDBUTTONCLICK, 9, 5}}));
}

TEST(LedButton, HintsComeFromTheTables) {
  // The guard comes before the pair because the hints are compared with the English table straight
  // after construction.
  LanguageGuard english(1);
  QWidget strip;
  strip.resize(100, 50);
  TLedButton pair(0, &strip);
  EXPECT_EQ(pair.Led()->toolTip(), DisplayText(EnglishMessageText(696)));
  EXPECT_EQ(pair.Button()->toolTip(), DisplayText(EnglishMessageText(697)));
  pair.SetVisible(false);
  // The strip is never shown, so isVisible() would be false in any case; isHidden() tells whether
  // the widget itself was hidden.
  EXPECT_TRUE(pair.Led()->isHidden());
  EXPECT_TRUE(pair.Button()->isHidden());
}

// ---- exercise buttons

struct MeloFixture : ::testing::Test {
  TScreenOverride screen{QSize(1024, 768)};
  LanguageGuard french{0};
  TTestWindow form{nullptr, QSize(1000, 700)};
  // TrainingBusy is shared by the whole program. Left true by one test, it would make the command
  // button ignore clicks in the next.
  void TearDown() override { TrainingBusy = false; }
};
using ExerciseButtons = MeloFixture;

TEST(ExerciseButtonFont, HeightByScreenWidth) {
  // Widths are taken in pairs on both sides of a limit, such as 700 and 701, so a limit moved by
  // one is caught. Beyond 4000 the height drops back to 12.
  struct Case {
    int width, height;
  } cases[] = {{300, 12}, {400, 14}, {700, 14}, {701, 18}, {1500, 18}, {1501, 19}, {2020, 19}, {2021, 25}, {4000, 25}, {4001, 12}};
  for (const Case& c : cases) EXPECT_EQ(ExerciseButtonFontHeight(c.width), c.height) << c.width;
}

TEST_F(ExerciseButtons, SizedAndPlacedByTheWindow) {
  TNext_Button next(&form);
  EXPECT_EQ(next.FontHeight, 18);
  // These are a seventh of the form's width and a seventeenth of its height, cut to whole pixels:
  // 1000 / 7 = 142 and 700 / 17 = 41.
  EXPECT_EQ(next.size(), QSize(142, 41));
  EXPECT_EQ(next.BevelWidth, 3);
  next.SizeToFormSmall();
  EXPECT_EQ(next.size(), QSize(143, 34));  // a thirty-third of 700 would leave no room for the caption
  EXPECT_EQ(next.BevelWidth, 3);
  EXPECT_EQ(next.FontHeight, 18);  // the font stays
  // With true as second argument the same fractions are taken of the screen instead, here 146 x
  // 45.
  TCommand_Button screenSized(&form, true);
  EXPECT_EQ(screenSized.size(), QSize(1024 / 7, 768 / 17));
  EXPECT_EQ(CurrentExerciseForm(), &form);
}

TEST_F(ExerciseButtons, EachStartsWithItsTagCaptionPlaceAndLook) {
  // One row for each button class. A hint of 0 stands for the text built by ExitButtonHint(). Tag
  // 9 occurs three times, so a tag alone does not identify the class. The places lie on a grid 150
  // apart across and 45 down.
  struct Case {
    std::function<TMelo_Bouton*(QWidget*)> make;
    int tag;
    uint32_t caption, hint;
    QPoint pos;
    bool visible;
    TColor colour, colour1;
  } cases[] = {
      {[](QWidget* f) { return new TExit_Button(f); }, 2, 84, 0, {830, 56}, true, 0xAF4701, 0xA06000},
      {[](QWidget* f) { return new TBack_Button(f); }, 13, 95, 0, {830, 56}, true, 0x800000, 0x2A2A2A},
      {[](QWidget* f) { return new TCommand_Button(f); }, 1, 181, 188, {680, 56}, false, 0x747700, 0xA06000},
      {[](QWidget* f) { return new TSolution_Button(f); }, 3, 304, 78, {380, 11}, false, 0x006A00, 0xA06000},
      {[](QWidget* f) { return new TSuspend_Button(f); }, 4, 257, 644, {680, 11}, false, 0xFF0000, 0xA06000},
      {[](QWidget* f) { return new TPlayTest_Button(f); }, 14, 75, 76, {530, 11}, false, 0x800000, 0x2A2A2A},
      {[](QWidget* f) { return new TNext_Button(f); }, 6, 74, 646, {530, 11}, false, 0x800080, 0xA06000},
      {[](QWidget* f) { return new TCorrection_Button(f); }, 8, 265, 79, {530, 11}, true, 0x0000D0, 0xA06000},
      {[](QWidget* f) { return new TSing_Button(f); }, 9, 816, 817, {530, 11}, true, 0x0000D0, 0xA06000},
      {[](QWidget* f) { return new TMidi_Button(f); }, 9, 820, 817, {530, 11}, true, 0x0000D0, 0xA06000},
      {[](QWidget* f) { return new TTraining_Button(f); }, 9, 454, 456, {680, 56}, false, 0x0000D0, 0x2A2A2A},
  };
  for (const Case& c : cases) {
    // The button is deleted at the end of each turn, before the form, so the rows do not pile up
    // as children of one window.
    std::unique_ptr<TMelo_Bouton> b(c.make(&form));
    const std::string name = GetMessageText(c.caption).toStdString();
    EXPECT_EQ(b->Tag, c.tag) << name;
    EXPECT_EQ(b->Caption(), GetMessageText(c.caption)) << name;
    EXPECT_EQ(b->Hint(), c.hint ? GetMessageText(c.hint) : ExitButtonHint()) << name;
    EXPECT_EQ(b->pos(), c.pos) << name;
    EXPECT_EQ(!b->isHidden(), c.visible) << name;
    EXPECT_EQ(b->ButtonColor, c.colour) << name;
    EXPECT_EQ(b->ButtonColor1, c.colour1) << name;
    EXPECT_EQ(b->FontColor, clWhite) << name;
    // The white caption reads on both ends of the face.
    EXPECT_GE(testing::ContrastRatio(Qt::white, ToQColor(c.colour)), 4.5) << name;
    // The face runs between two colours, so a caption that reads on one end could still fail on
    // the other.
    EXPECT_GE(testing::ContrastRatio(Qt::white, ToQColor(c.colour1)), 4.5) << name;
  }
  EXPECT_TRUE(ExitButtonHint().startsWith(GetMessageText(183) + " "));
}

TEST_F(ExerciseButtons, CorrectionRowMovesDownAtTheNextPlacement) {
  TCorrection_Button b(&form);
  EXPECT_EQ(b.pos(), QPoint(530, 11));
  // The first placement puts the button at y = 11, as in the table above; placing it again moves
  // it 45 down, to the lower row.
  b.SizeToForm();
  EXPECT_EQ(b.pos(), QPoint(530, 56));
}

TEST_F(ExerciseButtons, CommandClickSendsItsStateAndTheSplitValue) {
  auto* b = new TCommand_Button(&form);
  // The button starts hidden. A hidden one ignores Press(), as the end of this test shows.
  b->show();
  const int w = b->width();  // 142; the split at Round(85.2) = 85
  testing::Click(b, QPointF(0, 10));
  // The message carries the state before the click. The click then moves the button to state 3,
  // which is why the next one sends 3.
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 1, 0}}));
  EXPECT_EQ(b->Caption(), "Stop");
  EXPECT_EQ(b->State, 3);
  testing::Click(b, QPointF(10, 10));
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 1, 3}}));
  EXPECT_EQ(b->Caption(), "Rejouer");
  EXPECT_EQ(b->Hint(), GetMessageText(647));
  b->SetState(0);
  testing::Click(b, QPointF(w, 10));
  // Right of the split a click sends three messages: 15 with the value, the ordinary 1, then 16.
  // The value runs from 100 at the split to 400 at the right edge: (142 - 85) x 300 / 57 + 100 =
  // 400.
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 15, 400}, {WM_EXERCISEBUTTON, 1, 0}, {WM_EXERCISEBUTTON, 16, 0}}));
  b->SetState(2);
  testing::Click(b, QPointF(113, 10));  // (113 - 85) x 300 / 57 = 147.4
  // 147.4 rounds to 147, and the base of 100 makes 247. Only the first message is compared, but
  // Take() still clears the rest.
  EXPECT_EQ(form.Take().front(), (TRecordedMessage{WM_EXERCISEBUTTON, 15, 247}));
  b->SetState(8);
  EXPECT_EQ(b->Caption(), "Stop");  // stored without a caption of its own
  b->SetStateCaption(1, 458);
  b->SetState(0);
  EXPECT_EQ(b->Caption(), "Jouer");
  // Press() has no mouse position, so it sends the plain message without the 15 and 16 around it.
  b->Press();
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 1, 0}}));
  b->hide();
  b->Press();
  EXPECT_TRUE(form.Take().empty());
}

TEST_F(ExerciseButtons, TrainingStateMachineAndTheBusyCommand) {
  auto* command = new TCommand_Button(&form);
  auto* training = new TTraining_Button(&form);
  command->show();
  training->show();
  testing::Click(training);
  EXPECT_EQ(training->Caption(), "Prêt...");
  EXPECT_EQ(training->SubState, 3);
  // A right click sends 12 where a left click sends 9, and the left click after it still sends 9.
  testing::Click(training, Qt::RightButton);
  testing::Click(training);
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 9, 0}, {WM_EXERCISEBUTTON, 12, 0}, {WM_EXERCISEBUTTON, 9, 0}}));
  // State 3 raises the shared TrainingBusy flag, and while it is up the command button drops its
  // clicks. PressEnter() then stops the training, clears the flag and returns to state 0.
  training->SetState(3);
  EXPECT_TRUE(TrainingBusy);
  EXPECT_EQ(training->SubState, 2);
  EXPECT_EQ(training->Caption(), "Stop");
  testing::Click(command);
  EXPECT_TRUE(form.Take().empty());
  training->PressEnter();
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 9, 0}}));
  EXPECT_FALSE(TrainingBusy);
  EXPECT_EQ(training->State, 0);
  EXPECT_EQ(training->Caption(), "Entraînement");
  training->SetState(1);
  training->PressTab();
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 12, 0}}));
  training->hide();
  training->PressEnter();
  EXPECT_TRUE(form.Take().empty());
}

TEST_F(ExerciseButtons, SuspendAlternatesAndKeepsItsCaptionAcrossLanguages) {
  auto* b = new TSuspend_Button(&form);
  b->show();
  // Three clicks, an odd number, leave the button in its suspended look. The tag sent alternates
  // between 4 and 5.
  for (int i = 0; i < 3; ++i) testing::Click(b);
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 4, 0}, {WM_EXERCISEBUTTON, 5, 0}, {WM_EXERCISEBUTTON, 4, 0}}));
  EXPECT_EQ(b->Caption(), "Reprendre");
  EXPECT_EQ(b->ButtonColor, clBlack);
  InterfaceLanguage = 1;
  // The change is announced to the form and has to reach the button below it. The button must
  // reload the caption of its present state, not the one it started with.
  AnnounceLanguageChange(&form);
  EXPECT_EQ(b->Caption(), "Resume");
  EXPECT_EQ(b->Hint(), EnglishMessageText(645));
  // Reset() undoes the three clicks at once: caption, tag and colour return to their starting
  // values, and the button is hidden again.
  b->Reset();
  EXPECT_EQ(b->Caption(), "Suspend");
  EXPECT_EQ(b->Tag, 4);
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(b->ButtonColor, 0xFF0000);
}

TEST_F(ExerciseButtons, WhichMouseButtonsEachButtonAnswers) {
  auto* exit = new TExit_Button(&form);
  auto* back = new TBack_Button(&form);
  auto* solution = new TSolution_Button(&form);
  auto* next = new TNext_Button(&form);
  // The casts give the braces one common type, without which the loop could not deduce its list.
  // These two buttons start hidden.
  for (QWidget* w : {static_cast<QWidget*>(solution), static_cast<QWidget*>(next)}) w->show();
  testing::Click(exit, Qt::RightButton);
  testing::Click(back, Qt::RightButton);
  testing::Click(solution, Qt::RightButton);
  testing::Click(next, Qt::MiddleButton);
  testing::Click(back);
  // Of the five clicks three count: right on Solution, middle on Next and left on Back. Exit and
  // Back ignore the right button.
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 3, 0}, {WM_EXERCISEBUTTON, 6, 0}, {WM_EXERCISEBUTTON, 13, 0}}));
  testing::Click(exit);
  EXPECT_TRUE(form.Take().empty());  // posted
  // Exit posts its message instead of sending it, so nothing arrives until the event loop runs.
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 2, 0}}));
}

TEST_F(ExerciseButtons, SungReadingTogglesStartAndStop) {
  auto* sing = new TSing_Button(&form);
  testing::Click(sing);
  EXPECT_EQ(sing->Caption(), "Stop");
  // Either mouse button toggles. Starting sends 9 and stopping sends 10.
  testing::Click(sing, Qt::RightButton);
  EXPECT_EQ(sing->Caption(), "Solfier");
  EXPECT_EQ(form.Take(), (Msgs{{WM_EXERCISEBUTTON, 9, 0}, {WM_EXERCISEBUTTON, 10, 0}}));
  TMidi_Button midi(&form);
  midi.ShowMode(2);
  // Mode 2 is shown as running, stored as state 1 and not as 2. The tag changes with the look: 9
  // while running, 10 when idle.
  EXPECT_EQ(std::make_tuple(midi.Caption(), midi.Tag, midi.State), std::make_tuple(QString("Stop"), 9, uint8_t(1)));
  midi.ShowIdle();
  EXPECT_EQ(std::make_tuple(midi.Caption(), midi.Tag, midi.State), std::make_tuple(QString("Lecture"), 10, uint8_t(0)));
}

TEST_F(ExerciseButtons, SolutionShowsAnAnswerThatSurvivesALanguageChange) {
  TSolution_Button b(&form);
  b.ShowAnswer("Do#", "la note juste");
  EXPECT_EQ(b.ButtonColor, clYellow);
  EXPECT_EQ(b.FontColor, clNavy);
  EXPECT_TRUE(b.AnswerShown());
  InterfaceLanguage = 1;
  // While an answer is shown, reloading the texts must not put the button's own caption over it.
  // ResetLook() ends that, and the caption and hint then come from the English table.
  b.ReloadTexts();
  EXPECT_EQ(b.Caption(), "Do#");
  b.ResetLook();
  EXPECT_EQ(b.Caption(), "Solution");
  EXPECT_EQ(b.Hint(), EnglishMessageText(78));
  EXPECT_EQ(b.ButtonColor, clGreen);
  EXPECT_FALSE(b.AnswerShown());
}

TEST_F(ExerciseButtons, MetronomeAsksItsTargetAndFollowsTheBeats) {
  TTestWindow target;
  auto* m = new TTicTac_Button(&form);
  // The requests go to this window and not to the form the button sits on.
  m->TargetHandle = target.handle;
  m->PlaceOnForm();
  EXPECT_EQ(m->geometry(), QRect(0, 56, 77, 77));
  testing::Click(m);
  // The click only asks for a start and shows frame 1. Beats are ignored until the target confirms
  // with 1; from then on they swap frames 1 and 2. The stop works the same way: the click asks
  // with 11, and the message 2 brings frame 0.
  EXPECT_EQ(m->ShownFrame(), 1);
  SendWindowMessage(HandleOf(m), WM_TICTAC, 0, 0);  // a beat before it runs
  EXPECT_EQ(m->ShownFrame(), 1);
  SendWindowMessage(HandleOf(m), WM_TICTAC, 1, 0);
  std::vector<int> frames;
  for (int i = 0; i < 3; ++i) {
    SendWindowMessage(HandleOf(m), WM_TICTAC, 0, 0);
    frames.push_back(m->ShownFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{2, 1, 2}));
  testing::Click(m);
  SendWindowMessage(HandleOf(m), WM_TICTAC, 2, 0);
  EXPECT_EQ(m->ShownFrame(), 0);
  EXPECT_EQ(target.Take(), (Msgs{{WM_TICTAC, 10, 0}, {WM_TICTAC, 11, 0}}));
}

TEST_F(ExerciseButtons, EraseWaitsToBeArmed) {
  TTestWindow target;
  auto* e = new TErase_Button(&form);
  e->TargetHandle = target.handle;
  EXPECT_FALSE(e->isEnabled());
  // Message 0 arms the button. One click uses that up: it sends 20 and disables the button again,
  // so a second erase needs a new message. Message 1 disarms it without a click.
  SendWindowMessage(HandleOf(e), WM_ERASEBUTTON, 0, 0);
  EXPECT_TRUE(e->isEnabled());
  EXPECT_TRUE(e->Armed);
  testing::Click(e);
  EXPECT_EQ(target.Take(), (Msgs{{WM_ERASEBUTTON, 20, 0}}));
  EXPECT_FALSE(e->isEnabled());
  EXPECT_EQ(e->ShownFrame(), 0);
  SendWindowMessage(HandleOf(e), WM_ERASEBUTTON, 0, 0);
  SendWindowMessage(HandleOf(e), WM_ERASEBUTTON, 1, 0);
  EXPECT_FALSE(e->Armed);
  EXPECT_FALSE(e->isEnabled());
}

}  // namespace
}  // namespace vocaris
