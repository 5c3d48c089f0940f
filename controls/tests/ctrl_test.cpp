/*
 * Drives the small value boxes for tempo, note count, transposition and masked notes by keys,
 * clicks and direct calls. A Box puts one control in a window and records its value whenever
 * OnChange fires, so a test can tell the stored value, the text in the edit and the reported
 * changes apart. These three may differ: some setters are silent, and the Show methods touch the
 * text alone. Timer steps are called by hand, so no test waits for real time.
 */
#include <gtest/gtest.h>

#include "controls/ctrl_params.h"
#include "controls/ctrl_tempo.h"
#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

using testing::TTestWindow;

// A box in a window, with every OnChange value recorded.
template <class T>
struct Box {
  // The window is declared first because the box is built with it as parent. It also deletes the
  // box.
  TTestWindow window{nullptr, QSize(400, 300)};
  T* box = new T(&window);
  std::vector<int> changes;
  Box() {
    box->move(10, 10);
    // The value is read back from the box inside the callback, so the box must have stored it
    // before it reports. The lambda keeps the address of this Box, which therefore must not be
    // copied or moved.
    box->OnChange = [this](TCtrlBase&) { changes.push_back(Value()); };
  }
  // The accessor is picked at compile time. A type not named here falls through to MaskNote(), so
  // a new kind of box needs a branch of its own.
  int Value() const {
    if constexpr (std::is_same_v<T, TCTempo> || std::is_same_v<T, TRytmBoxTempo>) return box->Tempo();
    else if constexpr (std::is_same_v<T, TCSizeNote>) return box->SizeNote();
    else if constexpr (std::is_same_v<T, TCTranspose>) return box->Transpose();
    else return box->MaskNote();
  }
  QString Text() const { return box->Edit()->text(); }
  // Clears the edit and types the text, as the pupil would, then ends the editing.
  void TypeIn(const QString& text, bool finish = true) {
    // Without the selection, Delete would remove one character at most and the new text would join
    // the old.
    box->Edit()->selectAll();
    testing::Key(box->Edit(), Qt::Key_Delete);
    testing::Type(box->Edit(), text);
    if (finish) testing::Key(box->Edit(), Qt::Key_Return);
  }
  void ClickButton(TUpDoButton* b, Qt::MouseButton button = Qt::LeftButton) {
    testing::Click(b, QPointF(b->width() / 2.0, b->height() / 2.0), button);
  }
};

// ---- tempo

TEST(Tempo, TypedTextIsMadeATempo) {
  // Text that is no number, and empty text, give 60. Numbers outside 40 to 400 move to the nearer
  // end: 500 becomes 400 and 12 becomes 40.
  struct Case {
    QString typed;
    QString shown;
    int tempo;
  } cases[] = {{"abc", "60", 60}, {"500", "400", 400}, {"12", "40", 40}, {"120", "120", 120}, {"", "60", 60}};
  for (const Case& c : cases) {
    Box<TCTempo> t;
    t.TypeIn(c.typed);
    EXPECT_EQ(t.Text(), c.shown) << c.typed.toStdString();
    EXPECT_EQ(t.box->Tempo(), c.tempo) << c.typed.toStdString();
    // The assertion stops the test when nothing was reported, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(t.changes.empty()) << c.typed.toStdString();
    EXPECT_EQ(t.changes.back(), c.tempo) << c.typed.toStdString();
  }
}

TEST(Tempo, AShortNumberWaitsUntilTheTypingEnds) {
  Box<TCTempo> t;
  t.box->SetTempo(90);
  t.TypeIn("1", false);
  // 12 is below the minimum of 40 but may be the start of a longer number, so it is neither
  // corrected nor reported while typing goes on. The 0 added below makes 120, which is in range
  // and reported once.
  t.TypeIn("12", false);
  EXPECT_EQ(t.Text(), "12");
  EXPECT_EQ(t.box->Tempo(), 90);
  EXPECT_TRUE(t.changes.empty());
  testing::Type(t.box->Edit(), "0");
  EXPECT_EQ(t.changes, std::vector<int>{120});
}

TEST(Tempo, ButtonsStepWithinTheRange) {
  Box<TCTempo> t;
  struct Case {
    int from;
    TUpDoButton* button;
    // 395 plus 10 would be 405 and stops at 400; 40 minus 1 stays 40. The last two rows are plain
    // steps inside the range.
    int to;
  } cases[] = {{395, t.box->Plus10(), 400}, {40, t.box->Minus1(), 40}, {100, t.box->Minus10(), 90},
               {100, t.box->Plus1(), 101}};
  for (const Case& c : cases) {
    t.box->SetTempo(c.from);
    t.changes.clear();
    t.ClickButton(c.button);
    EXPECT_EQ(t.box->Tempo(), c.to) << c.from;
    // A step that changes nothing leaves the edit alone and reports nothing.
    EXPECT_EQ(t.changes, c.from == c.to ? std::vector<int>{} : std::vector<int>{c.to}) << c.from;
  }
  t.box->SetTempo(100);
  t.ClickButton(t.box->Plus1(), Qt::RightButton);
  EXPECT_EQ(t.box->Tempo(), 100);
}

TEST(Tempo, HoldingAButtonRepeats) {
  Box<TCTempo> t;
  t.box->SetTempo(100);
  TUpDoButton* plus = t.box->Plus1();
  QTimer* timer = t.box->RepeatTimer();
  // Pressing starts the timer but does not step yet. Three ticks take 100 to 103, and the release
  // adds the last step, to 104.
  testing::Press(plus, QPointF(10, 8));
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_EQ(TUpDoButton::Held(), plus);
  // The first tick steps and also shortens the interval from 500 to 20, so a held button starts
  // slowly and then runs fast.
  t.box->RepeatTimerTick();  // after 500 ms
  EXPECT_EQ(timer->interval(), 20);
  t.box->RepeatTimerTick();
  t.box->RepeatTimerTick();
  EXPECT_EQ(t.box->Tempo(), 103);
  testing::Release(plus, QPointF(10, 8));  // one more step at release
  EXPECT_EQ(t.box->Tempo(), 104);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_EQ(TUpDoButton::Held(), nullptr);
  // Any mouse button ends the repetition.
  testing::Press(plus, QPointF(10, 8));
  // The right button's release stops the timer but adds no step, so the value stays at 104.
  testing::Release(plus, QPointF(10, 8), Qt::RightButton);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(t.box->Tempo(), 104);
}

TEST(Tempo, ArrowKeysStepByOne) {
  Box<TCTempo> t;
  t.box->SetTempo(100);
  for (int key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Up}) testing::Key(t.box->Edit(), key);
  EXPECT_EQ(t.box->Tempo(), 103);
  for (int key : {Qt::Key_Down, Qt::Key_Left}) testing::Key(t.box->Edit(), key);
  EXPECT_EQ(t.box->Tempo(), 101);
}

TEST(Tempo, SetAndShowWithoutReporting) {
  Box<TCTempo> t;
  t.box->SetTempo(1000);
  EXPECT_EQ(t.box->Tempo(), 400);
  EXPECT_EQ(t.Text(), "400");
  // ShowTempo() limits the number to 40 and writes it in the edit, but leaves the stored 400
  // alone. That is why the click below can bring 400 back.
  t.box->ShowTempo(10);
  EXPECT_EQ(t.Text(), "40");
  EXPECT_EQ(t.box->Tempo(), 400);
  EXPECT_TRUE(t.changes.empty());
  testing::Click(t.box, QPointF(5, 60));  // a click on the box shows the tempo again
  EXPECT_EQ(t.Text(), "400");
}

TEST(Tempo, LayoutOfTheDefaultBox) {
  Box<TCTempo> t;
  EXPECT_EQ(t.box->size(), QSize(180, 70));
  // The edit is centred: (180 - 60) / 2 = 60.
  EXPECT_EQ(t.box->Edit()->x(), 60);
  EXPECT_EQ(t.box->Edit()->y(), 29);
  EXPECT_EQ(t.box->Edit()->width(), 60);
  // Buttons 24 x 16: step 1 left of the edit, step 10 right, "-" under "+".
  EXPECT_EQ(t.box->Plus1()->geometry(), QRect(18, 24, 24, 16));
  // The upper button ends at 24 + 16 = 40, and 2 pixels of space put the lower one at 42.
  EXPECT_EQ(t.box->Minus1()->geometry(), QRect(18, 42, 24, 16));
  EXPECT_EQ(t.box->Plus10()->geometry(), QRect(136, 24, 24, 16));
  EXPECT_EQ(t.box->Minus10()->geometry(), QRect(136, 42, 24, 16));
  const QRect title = t.box->Title()->geometry();
  EXPECT_LE(title.bottom(), t.box->Edit()->y());
  EXPECT_LE(title.width(), 180 - 8);
  EXPECT_EQ(t.box->Title()->text(), "Tempo");
}

TEST(Tempo, HintsAndTheirSwitch) {
  Box<TCTempo> t;
  t.box->SetTempoHint_1("un");
  t.box->SetTempoHint10("dix");
  t.box->SetEditHint("edit");
  EXPECT_EQ(t.box->Minus1()->toolTip(), "un");
  EXPECT_EQ(t.box->Plus10()->toolTip(), "dix");
  // Switching the hints off empties the tool tips but keeps the texts, so switching on again needs
  // no new call to set them.
  t.box->SetCtrShowhint(false);
  EXPECT_TRUE(t.box->Plus1()->toolTip().isEmpty());
  EXPECT_TRUE(t.box->Edit()->toolTip().isEmpty());
  t.box->SetCtrShowhint(true);
  EXPECT_EQ(t.box->Edit()->toolTip(), "edit");
}

TEST(RhythmTempo, ClickOnTheBeatShowsAndHidesTheAttachedPanel) {
  Box<TRytmBoxTempo> t;
  auto* panel = new QWidget(&t.window);
  panel->resize(50, 30);
  panel->hide();
  t.box->AttachedPanel = panel;
  // The next line sends events to the glyph, so the test must stop here if there is none.
  ASSERT_NE(t.box->Glyph(), nullptr);
  testing::Click(t.box->Glyph());
  EXPECT_TRUE(panel->isVisibleTo(&t.window));
  // The panel opens 12 to the right of the box and directly below its 70 pixels of height.
  EXPECT_EQ(panel->pos(), QPoint(10 + 12, 10 + 70));
  // This message has the same effect as a click on the glyph; coming second, it hides the panel
  // again.
  SendWindowMessage(HandleOf(t.box), MsgValDrawClick, 0, 0);
  EXPECT_FALSE(panel->isVisibleTo(&t.window));
}

TEST(RhythmTempo, TheGlyphShowsTheBeatUnit) {
  std::vector<TBeatGlyphLook> made;
  // The factory must be in place before the box is built, since the box makes its first glyph in
  // the constructor. It holds a reference to the local list.
  SetBeatGlyphFactory([&](QWidget* box, const TBeatGlyphLook& look) {
    made.push_back(look);
    return new QWidget(box);
  });
  {
    Box<TRytmBoxTempo> t;
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back().Duration, 384);
    EXPECT_EQ(made.back().Size, 10);  // Round(70 x 0.15) = 10 (halves to even)
    EXPECT_EQ(made.back().ReferenceLine, 52);
    EXPECT_EQ(made.back().Colour, clNavy);
    // 0.15 of 140 would be 21, so the limit of 19 applies.
    t.box->SetGHeight(140);  // a tall box: glyph size 19 at most
    t.box->SetBeatUnit(576);
    EXPECT_EQ(made.back().Duration, 576);
    EXPECT_EQ(made.back().Size, 19);
    EXPECT_EQ(t.box->Edit()->geometry().topLeft(), QPoint(92, 59));
  }
  // The box is gone by now, and the factory is cleared so that no later box calls a lambda whose
  // list no longer exists.
  SetBeatGlyphFactory({});
}

// ---- note count

TEST(NoteCount, StaysBetweenThreeAndTwenty) {
  Box<TCSizeNote> n;
  n.box->SetSizeNote(20);
  // Value and text are set separately, because SetSizeNote() does not write the edit.
  n.box->ShowSizeNote(20);
  n.ClickButton(n.box->Plus1());
  EXPECT_EQ(n.box->SizeNote(), 20);
  n.box->SetSizeNote(3);
  n.box->ShowSizeNote(3);
  n.ClickButton(n.box->Minus1());
  EXPECT_EQ(n.box->SizeNote(), 3);
  n.changes.clear();
  n.TypeIn("25");
  EXPECT_EQ(n.Text(), "20");
  EXPECT_EQ(n.changes.back(), 20);
  n.TypeIn("-5");  // a negative count does not wrap round to 251
  EXPECT_EQ(n.box->SizeNote(), 3);
}

TEST(NoteCount, SetAndShowAreSeparate) {
  Box<TCSizeNote> n;
  n.box->ShowSizeNote(7);
  n.box->SetSizeNote(30);
  // 30 is limited to 20 in the stored value, while the edit still shows the 7. Below, showing 1
  // writes the lower limit 3 and leaves the 20.
  EXPECT_EQ(n.box->SizeNote(), 20);
  EXPECT_EQ(n.Text(), "7");
  n.box->ShowSizeNote(1);
  EXPECT_EQ(n.Text(), "3");
  EXPECT_EQ(n.box->SizeNote(), 20);
  EXPECT_TRUE(n.changes.empty());
}

TEST(NoteCount, LockedUntilARightClick) {
  Box<TCSizeNote> n;
  // isVisible() is true only when the parents are shown as well, so the window has to be shown for
  // the checks below.
  n.window.show();
  n.box->show();
  n.box->Lock();
  EXPECT_TRUE(n.box->Locked());
  EXPECT_FALSE(n.box->Plus1()->isVisible());
  EXPECT_FALSE(n.box->Edit()->isEnabled());
  testing::Click(n.box, QPointF(5, 5), Qt::RightButton);
  EXPECT_FALSE(n.box->Locked());
  EXPECT_TRUE(n.box->Plus1()->isVisible());
  EXPECT_TRUE(n.box->Minus1()->isVisible());
  // The right click brings the buttons back, but the edit stays disabled: the count can then be
  // changed by the buttons alone.
  EXPECT_FALSE(n.box->Edit()->isEnabled());
}

TEST(NoteCount, LayoutAndTitle) {
  LanguageGuard english(1);
  Box<TCSizeNote> n;
  EXPECT_EQ(n.box->Edit()->geometry().topLeft(), QPoint(59, 29));
  EXPECT_EQ(n.box->Edit()->width(), 60);
  EXPECT_EQ(n.box->Minus1()->geometry(), QRect(16, 34, 29, 18));
  // The row is balanced: 16 pixels are free left of the minus button, and the plus button ends at
  // 135 + 29 = 164, 16 short of 180.
  EXPECT_EQ(n.box->Plus1()->geometry(), QRect(135, 34, 29, 18));
  EXPECT_EQ(n.box->Title()->text(), "Number of notes");
  EXPECT_LE(n.box->Title()->width(), 180 - 8);
}

// ---- transposition

TEST(Transpose, ChoosingAnInstrumentSetsItsTransposition) {
  LanguageGuard french(0);
  Box<TCTranspose> t;
  t.box->InstrumentChosen(6);
  EXPECT_EQ(t.box->Transpose(), -9);
  EXPECT_EQ(t.box->Title()->text(), "Saxophone alto");
  EXPECT_EQ(t.changes, std::vector<int>{-9});
  // After a step the value no longer belongs to the chosen instrument, so the title goes back to
  // the general word.
  t.ClickButton(t.box->Plus1());
  EXPECT_EQ(t.box->Transpose(), -8);
  EXPECT_EQ(t.box->Title()->text(), "Transposition");
  t.box->InstrumentChosen(8);
  EXPECT_EQ(t.box->Transpose(), -21);
  // An instrument may bring -21, but SetTranspose() stops the same number at -12.
  t.box->SetTranspose(-21);
  EXPECT_EQ(t.box->Transpose(), -12);
  EXPECT_EQ(t.Text(), "-12");
}

TEST(Transpose, TypedValuesBeyondTheRangeAreClampedOnce) {
  struct Case {
    QString typed, shown;
    int value;
  } cases[] = {{"20", "+ 12", 12}, {"-30", "- 24", -24}, {"x", "x", 3}, {"-7", "-7", -7}};
  for (const Case& c : cases) {
    Box<TCTranspose> t;
    t.TypeIn(c.typed, false);
    EXPECT_EQ(t.Text(), c.shown) << c.typed.toStdString();
    EXPECT_EQ(t.box->Transpose(), c.value) << c.typed.toStdString();
    EXPECT_EQ(t.changes.back(), c.value) << c.typed.toStdString();
  }
}

TEST(Transpose, TitleOpensTheInstrumentList) {
  Box<TCTranspose> t;
  t.window.show();
  t.box->show();
  testing::Click(t.box->Title(), QPointF(3, 3));
  QComboBox* list = t.box->InstrumentBox();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->count(), 16);
  EXPECT_EQ(list->y(), 6);
  // The signal is emitted directly because activated stands for a choice by the user; setting the
  // index in code would not send it.
  emit list->activated(9);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(t.box->Transpose(), -7);
  EXPECT_EQ(t.box->LastInstrument(), 9);
  // Opening the list again must start on the last choice, and a click on the box outside it closes
  // it without choosing.
  testing::Click(t.box->Title(), QPointF(3, 3));
  EXPECT_EQ(t.box->InstrumentBox()->currentIndex(), 9);
  testing::Click(t.box, QPointF(5, 60));
  EXPECT_FALSE(t.box->InstrumentBox()->isVisible());
}

TEST(Transpose, ListAndTitleFollowTheLanguage) {
  LanguageGuard french(0);
  Box<TCTranspose> t;
  EXPECT_EQ(t.box->InstrumentList().value(1), FrenchMessageText(1252));
  t.box->InstrumentChosen(2);
  InterfaceLanguage = 1;
  AnnounceLanguageChange(&t.window);
  EXPECT_EQ(t.box->InstrumentList().value(1), EnglishMessageText(1252));
  // The title of a chosen instrument is looked up again in the new language, not kept as French
  // text.
  EXPECT_EQ(t.box->Title()->text(), "English Horn");
  // A carriage return with or without a line feed ends an entry, and the pair gives no empty entry
  // between.
  t.box->SetInstrumentList("A\r\nB (x)\rC");
  EXPECT_EQ(t.box->InstrumentList(), QStringList({"A", "B (x)", "C"}));
}

// ---- masked notes

TEST(MaskNote, LimitCapsTheValue) {
  Box<TCMaskNote> m;
  m.box->SetMaskLimit(5);
  m.TypeIn("8");
  EXPECT_EQ(m.Text(), "5");
  EXPECT_EQ(m.changes.back(), 5);
  m.box->SetMaskNote(4);
  // SetMaskNote() reports its change, so the list is emptied before checking that a lower limit
  // cuts 4 to 2 silently.
  m.changes.clear();
  m.box->SetMaskLimit(2);
  EXPECT_EQ(m.Text(), "2");
  EXPECT_EQ(m.box->MaskNote(), 2);
  EXPECT_TRUE(m.changes.empty());
  m.box->SetMaskNote(9);
  EXPECT_EQ(m.box->MaskNote(), 2);
  // The limit is raised first, so that a wrapped value would be caught as 20 and not hidden behind
  // a low limit.
  m.box->SetMaskLimit(20);
  m.TypeIn("-1");  // a negative count does not wrap round to 255
  EXPECT_EQ(m.box->MaskNote(), 0);
}

TEST(MaskNote, SetReportsAndTheButtonsStopAtTheLimit) {
  Box<TCMaskNote> m;
  m.box->SetMaskNote(3);
  EXPECT_EQ(m.changes, std::vector<int>{3});
  m.box->SetMaskLimit(4);
  m.ClickButton(m.box->Plus1());
  // The first click reaches the limit of 4 and the second must leave both value and text there.
  m.ClickButton(m.box->Plus1());
  EXPECT_EQ(m.box->MaskNote(), 4);
  EXPECT_EQ(m.Text(), "4");
}

}  // namespace
}  // namespace vocaris
