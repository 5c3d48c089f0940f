/*
 * Drives the staves dialog without a real owner: a double stands in for the owner's staves,
 * answers the dialog's questions, and records each clef, key, colour and closing call it receives.
 * The tests move the bars, click the buttons or send events, then compare those records with what
 * the dialog's preview shows. Positions on the key bar are the negative of the key count, which
 * runs through many of the expected numbers. A second group opens a table of set-up windows, this
 * dialog among them, to check that their texts follow the language and that F1 asks for the right
 * help. Language and help file name are global state, so the tests put them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPointer>

#include "controls/control_support.h"
#include "controls/tests/control_test_support.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/alterations.h"
#include "notation/glyphs.h"
#include "notation/signs.h"
#include "platform/help.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "controls/gdip_inputs.h"
#include "shell/filter_window.h"
#include "shell/keep_settings_dialog.h"
#include "shell/midi_setup.h"
#include "shell/soft_sound_windows.h"
#include "shell/staves_dialog.h"
#include "platform/midi_out.h"

namespace vocaris {
namespace {

using testing::Key;
using testing::TRecordedMessage;
using testing::TTestWindow;

// The owner's staves as the dialog sees them: up to four staves (voices) with
// a clef kind, a key count and the colours of clef and key signature.
class TStavesDouble : public TSystemStaves {
public:
  TOwnerKind kind = TOwnerKind::Intonation;
  bool polyphonic = false;
  bool clefOnBoth = false;
  int staffCount = 1;
  // Staves are counted from 1, so slot 0 is never a staff of its own and the five slots serve
  // staves 1 to 4. By default staff 1 has clef 2 and staff 2 has clef 8; the tests rely on these
  // as the starting positions of the clef bar.
  std::array<uint8_t, 5> clefs{0, 2, 8, 2, 8};
  std::array<int8_t, 5> keys{};
  std::array<QColor, 5> clefColours, keyColours;
  QColor lineColour = Qt::black;
  // Each list keeps the argument order of its setter, so a pair here reads the other way round
  // from one in keyCalls: {4, 1} is clef 4 on staff 1, while {1, -3} there is count -3 on staff 1.
  std::vector<std::pair<int, int>> clefCalls;  // (kind, staff)
  std::vector<std::pair<int, int>> keyCalls;   // (staff, count)
  std::vector<int> reattached;
  int finished = 0;

  // A default QColor is invalid and equals no real colour, so without this fill AllColoursPlain
  // would fail even for staves the dialog never touched.
  TStavesDouble() {
    clefColours.fill(lineColour);
    keyColours.fill(lineColour);
  }
  TOwnerKind OwnerKind() const override { return kind; }
  bool Polyphonic() const override { return polyphonic; }
  bool ClefOnBothStaves() const override { return clefOnBoth; }
  int StaffCount() const override { return staffCount; }
  // A staff outside 0 to 4 makes at() throw, and a negative one becomes a huge index through the
  // cast, so a wrong staff number from the dialog ends the test instead of reading stray memory.
  uint8_t ClefKind(int staff) const override { return clefs.at(static_cast<size_t>(staff)); }
  int8_t KeyCount(int staff) const override { return keys.at(static_cast<size_t>(staff)); }
  QColor LineColor() const override { return lineColour; }
  // Records the call and also stores the value, so a dialog that reads ClefKind back sees its own
  // change. The record shows what the value can't: setting a clef to the kind it already has.
  void SetClef(int kind, int staff) override {
    clefCalls.emplace_back(kind, staff);
    clefs.at(static_cast<size_t>(staff)) = static_cast<uint8_t>(kind);
  }
  void SetKeySignature(int staff, int count) override {
    keyCalls.emplace_back(staff, count);
    keys.at(static_cast<size_t>(staff)) = static_cast<int8_t>(count);
  }
  void SetClefColor(int staff, const QColor& c) override { clefColours.at(static_cast<size_t>(staff)) = c; }
  void SetKeySignatureColor(int staff, const QColor& c) override { keyColours.at(static_cast<size_t>(staff)) = c; }
  void ReattachStaffClef(int staff) override { reattached.push_back(staff); }
  void FinishEditing() override { ++finished; }

  // True when no staff is still highlighted. It looks at all four staves whatever staffCount says,
  // because a polyphonic dialog can colour staff 3 while staffCount is 2.
  bool AllColoursPlain() const {
    for (size_t s = 1; s < 5; ++s)
      if (clefColours[s] != lineColour || keyColours[s] != lineColour) return false;
    return true;
  }
};

// The highlight the tests expect on the staff being edited, except when the dialog comes from
// CreateForStaff, which uses red.
const QColor kGreen(0, 128, 0);

// In a window that isn't active, setFocus alone delivers no focus event, so one is sent by hand.
// sendEvent is synchronous: the dialog has switched between clef and key editing by the time this
// returns.
void FocusIn(QWidget* w) {
  w->setFocus();
  QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w, &e);
}

// The dialog holds a pointer to staves, so it must go first: TearDown deletes it while the members
// are still alive. A test that has already deleted its dialog leaves the QPointer null, and
// deleting null does nothing.
class StavesDialog : public ::testing::Test {
protected:
  void TearDown() override {
    delete dialog.data();
    InterfaceLanguage = 0;
  }
  // The QPointer watches the dialog but doesn't own it. A test that opens several in a loop must
  // delete each one before the next call, or the earlier one is lost to TearDown.
  TForm_System* Open() {
    dialog = new TForm_System(&staves, owner.handle);
    return dialog;
  }
  // A deleteLater only posts an event, so pending deletions are delivered first; without that a
  // dialog about to be freed would still look alive. True means the dialog is gone.
  bool Freed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }
  TTestWindow owner;
  TStavesDouble staves;
  QPointer<TForm_System> dialog;
};

TEST_F(StavesDialog, OpensOnTheOwnersUpperStaffAndTellsTheOwner) {
  staves.clefs[1] = 5;
  staves.keys[1] = -3;
  TForm_System* d = Open();
  // Take is compared with the whole list, so a second message to the owner on opening would fail
  // as well as a missing one.
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgDialogShown, WParam(d->Handle), 0}}));
  EXPECT_EQ(d->size(), QSize(286, 301));
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Système"));
  // The preview shows the owner's clef and key; the bars stand at them.
  ASSERT_NE(d->PreviewClef(), nullptr);
  EXPECT_EQ(d->PreviewClef()->ClefKind, 5);
  EXPECT_EQ(d->PreviewKey()->Count, -3);
  EXPECT_EQ(d->PreviewKey()->Clef, d->PreviewClef());
  EXPECT_EQ(d->TrackBar_Cle->value(), 5);
  // Count -3 puts the bar at +3, since the bar holds the count with its sign turned.
  EXPECT_EQ(d->TrackBar_Armure->value(), 3);
  EXPECT_EQ(d->PreviewEnd()->x() + d->PreviewEnd()->width(), d->Panel1->width() - 5);
  // TopLineY is measured inside Panel1, so the panel's own offset is added to get the height in
  // the dialog.
  EXPECT_EQ(d->PreviewStart()->TopLineY + d->Panel1->y(), 110);
  // One staff: only the upper staff can be chosen; its clef is highlighted.
  EXPECT_TRUE(d->RadioButtonSup->isChecked());
  EXPECT_FALSE(d->RadioButtonBoth->isEnabled());
  EXPECT_FALSE(d->RadioButtonInf->isEnabled());
  EXPECT_EQ(staves.clefColours[1], kGreen);
  // Placing the bars at the owner's values on opening must not come back as an edit, so neither
  // setter may have been called.
  EXPECT_TRUE(staves.clefCalls.empty());
  EXPECT_TRUE(staves.keyCalls.empty());
}

// Each case opens on fresh staves with clef 2 on staff 1, so moving the bar to 4 is a real change.
// With the lower button checked, for example, the one expected call is {4, 2}, and staff 2 alone
// is highlighted.
TEST_F(StavesDialog, ClefGoesToTheStavesOfTheCheckedRadioButton) {
  struct Case {
    TSystemStaves::TOwnerKind kind;
    int radio;  // 1 up, 2 down, 3 both
    std::vector<std::pair<int, int>> calls;
  } cases[] = {
      {TSystemStaves::TOwnerKind::Intonation, 1, {{4, 1}}},
      {TSystemStaves::TOwnerKind::Intonation, 2, {{4, 2}}},
      {TSystemStaves::TOwnerKind::Intonation, 3, {{4, 1}, {4, 2}}},
      {TSystemStaves::TOwnerKind::Melody, 2, {{4, 2}}},
      {TSystemStaves::TOwnerKind::Melody, 3, {{4, 1}, {4, 2}}},
  };
  for (const Case& c : cases) {
    staves = TStavesDouble();
    staves.kind = c.kind;
    staves.staffCount = 2;
    TForm_System* d = Open();
    EXPECT_TRUE(d->RadioButtonInf->isEnabled());
    EXPECT_EQ(d->KeyStaffChoice, 3);  // with two staves the key goes to both by default
    // The same radio buttons serve both bars, and the one with the focus decides whose choice a
    // click changes. Without this step the click might not count for the clef.
    FocusIn(d->TrackBar_Cle);
    QRadioButton* b = c.radio == 1 ? d->RadioButtonSup : c.radio == 2 ? d->RadioButtonInf : d->RadioButtonBoth;
    b->click();
    EXPECT_EQ(staves.clefColours[1], c.radio == 2 ? Qt::black : kGreen) << c.radio;
    EXPECT_EQ(staves.clefColours[2], c.radio == 1 ? Qt::black : kGreen) << c.radio;
    d->TrackBar_Cle->setValue(4);
    EXPECT_EQ(staves.clefCalls, c.calls) << c.radio;
    EXPECT_EQ(d->PreviewClef()->ClefKind, 4);
    EXPECT_EQ(d->PreviewKey()->Clef, d->PreviewClef());
    // The clef's width depends on its kind, so the key signature must be placed again at the right
    // edge of the new clef.
    EXPECT_EQ(d->PreviewKey()->x(), d->PreviewClef()->RightEdge);
    // The key's own choice is still both staves here; a clef change must not send it anything.
    EXPECT_TRUE(staves.keyCalls.empty());
    delete d;
  }
}

TEST_F(StavesDialog, MovingTheClefBarBackToItsPositionCreatesNothing) {
  TForm_System* d = Open();
  const TCustomCle* clef = d->PreviewClef();
  d->TrackBar_Cle->setValue(2);  // where it stands
  EXPECT_EQ(d->PreviewClef(), clef);
  d->TrackBar_Cle->setValue(8);
  d->TrackBar_Cle->setValue(8);
  // Three moves, one call: 2 is where the bar already stood, and the second 8 changes nothing.
  EXPECT_EQ(staves.clefCalls, (std::vector<std::pair<int, int>>{{8, 1}}));
}

// Clef and key each remember their own staff choice. With two staves the key starts on both and
// the clef on the upper one, so giving the focus to a bar must check that bar's button again.
TEST_F(StavesDialog, KeyBarSetsMinusItsPositionOnTheChosenStaves) {
  staves.staffCount = 2;
  TForm_System* d = Open();
  FocusIn(d->TrackBar_Armure);
  EXPECT_TRUE(d->RadioButtonBoth->isChecked());
  EXPECT_EQ(staves.keyColours[1], kGreen);
  EXPECT_EQ(staves.keyColours[2], kGreen);
  EXPECT_EQ(staves.clefColours[1], Qt::black);  // the clefs are no longer being edited
  d->TrackBar_Armure->setValue(3);
  // Position 3 becomes count -3, sent to staff 1 and then staff 2. Further down, position -7
  // becomes count 7.
  EXPECT_EQ(staves.keyCalls, (std::vector<std::pair<int, int>>{{1, -3}, {2, -3}}));
  EXPECT_EQ(d->PreviewKey()->Count, -3);
  EXPECT_EQ(d->PreviewEnd()->x(), d->PreviewKey()->RightEdge);
  EXPECT_EQ(d->PreviewEnd()->x() + d->PreviewEnd()->width(), d->Panel1->width() - 5);

  // Choosing the upper staff while on the key bar moves the highlight on the keys.
  d->RadioButtonSup->click();
  EXPECT_EQ(d->KeyStaffChoice, 1);
  EXPECT_EQ(staves.keyColours[2], Qt::black);
  staves.keyCalls.clear();
  d->TrackBar_Armure->setValue(-7);
  EXPECT_EQ(staves.keyCalls, (std::vector<std::pair<int, int>>{{1, 7}}));
  EXPECT_TRUE(staves.clefCalls.empty());

  // Back on the clef bar the clef choice (still the upper staff) is checked again.
  d->RadioButtonInf->click();
  // The click on the lower staff was made while the key bar had the focus, so it changed the key's
  // choice and must not leak into the clef's.
  FocusIn(d->TrackBar_Cle);
  EXPECT_TRUE(d->RadioButtonSup->isChecked());
  EXPECT_EQ(staves.keyColours[1], Qt::black);
}

TEST_F(StavesDialog, ArrowKeysMoveTheBarsTowardsTheirTop) {
  TForm_System* d = Open();
  FocusIn(d->TrackBar_Cle);
  Key(d->TrackBar_Cle, Qt::Key_Down);
  Key(d->TrackBar_Cle, Qt::Key_Down);
  Key(d->TrackBar_Cle, Qt::Key_Up);
  // The clef bar starts at 2: down gives 3, down gives 4, up gives 3 again.
  EXPECT_EQ(staves.clefCalls, (std::vector<std::pair<int, int>>{{3, 1}, {4, 1}, {3, 1}}));
  FocusIn(d->TrackBar_Armure);
  Key(d->TrackBar_Armure, Qt::Key_Up);  // sharps are towards the top
  Key(d->TrackBar_Armure, Qt::Key_PageDown);
  Key(d->TrackBar_Armure, Qt::Key_PageDown);
  // The key bar starts at 0. Up moves it to -1, which is count 1; the two page steps move it by
  // one each, to 0 and then 1, giving counts 0 and -1.
  EXPECT_EQ(staves.keyCalls, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {1, -1}}));
}

TEST_F(StavesDialog, PolyphonicWindowEditsTheChosenVoice) {
  staves.kind = TSystemStaves::TOwnerKind::Melody;
  staves.polyphonic = true;
  staves.staffCount = 2;
  // The last argument is the number of voices: three buttons show and the fourth is hidden,
  // although staffCount is 2.
  dialog = TForm_System::CreateFromWindow(&staves, owner.handle, 3);
  TForm_System* d = dialog;
  EXPECT_TRUE(d->RadioGroup1->isHidden());
  EXPECT_FALSE(d->RadioGroup2->isHidden());
  EXPECT_EQ(d->VoiceButtons[0]->text(), "soprano");
  EXPECT_EQ(d->VoiceButtons[1]->text(), "alto");
  EXPECT_EQ(d->VoiceButtons[2]->text(), "basse");
  EXPECT_TRUE(d->VoiceButtons[3]->isHidden());
  EXPECT_TRUE(d->VoiceButtons[0]->isChecked());

  d->VoiceButtons[2]->click();
  // Buttons count from 0 and staves from 1, so button 2 edits staff 3, for the clef and the key
  // alike.
  EXPECT_EQ(d->EditedStaff, 3);
  EXPECT_EQ(staves.clefColours[1], Qt::black);
  EXPECT_EQ(staves.clefColours[3], kGreen);
  d->TrackBar_Cle->setValue(7);
  d->TrackBar_Armure->setValue(-2);
  EXPECT_EQ(staves.clefCalls, (std::vector<std::pair<int, int>>{{7, 3}}));
  EXPECT_EQ(staves.keyCalls, (std::vector<std::pair<int, int>>{{3, 2}}));

  d->close();
  EXPECT_TRUE(staves.AllColoursPlain());
}

TEST_F(StavesDialog, PolyphonicWindowWithClefOnBothStavesChangesBothUntilAVoiceIsChosen) {
  staves.kind = TSystemStaves::TOwnerKind::Melody;
  staves.polyphonic = true;
  staves.clefOnBoth = true;
  staves.staffCount = 2;
  dialog = TForm_System::CreateFromWindow(&staves, owner.handle, 2);
  TForm_System* d = dialog;
  // With the clef on both staves no single voice is being edited at first, even though a voice
  // button may be shown; a click on one narrows the edits to its staff.
  EXPECT_EQ(d->EditedStaff, TForm_System::kBothStaves);
  d->TrackBar_Cle->setValue(3);
  EXPECT_EQ(staves.clefCalls, (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}}));
  d->VoiceButtons[1]->click();
  d->TrackBar_Cle->setValue(7);
  EXPECT_EQ(staves.clefCalls.back(), std::make_pair(7, 2));
  // Two calls came from the first move and one from the second, so the click on the voice by
  // itself sent nothing.
  EXPECT_EQ(staves.clefCalls.size(), 3u);
}

TEST_F(StavesDialog, FromTheCanvasOnlyTheClefChangesAndBothStavesWhenTheOwnerSaysSo) {
  for (bool both : {false, true}) {
    staves = TStavesDouble();
    staves.kind = TSystemStaves::TOwnerKind::Melody;
    staves.staffCount = 2;
    staves.clefOnBoth = both;
    // The arguments after the handle are the staff and a clef kind. Both forms of the loop ask for
    // staff 2; clefOnBoth alone decides whether staff 1 is changed and coloured with it.
    dialog = TForm_System::CreateForStaff(&staves, owner.handle, 2, 8);
    TForm_System* d = dialog;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(d->pos(), QPoint((screen.width() - d->width()) / 2, (screen.height() - d->height()) / 2));
    EXPECT_TRUE(d->TrackBar_Armure->isHidden());
    EXPECT_TRUE(d->BitBtnArmature->isHidden());
    EXPECT_TRUE(d->RadioGroup1->isHidden());
    EXPECT_TRUE(d->RadioGroup2->isHidden());
    EXPECT_EQ(d->PreviewClef()->ClefKind, 8);
    EXPECT_EQ(staves.clefColours[2], QColor(255, 0, 0));
    EXPECT_EQ(staves.clefColours[1], both ? QColor(255, 0, 0) : QColor(Qt::black));
    d->TrackBar_Cle->setValue(7);
    d->TrackBar_Armure->setValue(2);  // hidden, and it changes nothing in the owner
    const std::vector<std::pair<int, int>> expected =
        both ? std::vector<std::pair<int, int>>{{7, 1}, {7, 2}} : std::vector<std::pair<int, int>>{{7, 2}};
    EXPECT_EQ(staves.clefCalls, expected);
    EXPECT_TRUE(staves.keyCalls.empty());
    d->close();
    EXPECT_TRUE(staves.AllColoursPlain());
    // Closed, not freed: whoever opened it frees it (once).
    EXPECT_FALSE(Freed());
    EXPECT_FALSE(d->isVisible());
    // The dialog is closed but still exists, so it is deleted here before the next turn reuses the
    // pointer and resets the staves.
    delete d;
  }
}

// Whichever way the dialog is left, it must undo its highlight, reattach both clefs and tell the
// owner once that editing is over.
TEST_F(StavesDialog, LeavingWithoutChangesLeavesTheStavesAsTheyWereAndFreesTheDialog) {
  struct Case {
    const char* how;
    std::function<void(TForm_System*)> leave;
  } cases[] = {
      {"Escape", [](TForm_System* d) { Key(d, Qt::Key_Escape); }},
      {"close box", [](TForm_System* d) { d->close(); }},
      {"focus lost", [](TForm_System* d) {
         QEvent e(QEvent::WindowDeactivate);
         QCoreApplication::sendEvent(d, &e);
       }},
  };
  for (const Case& c : cases) {
    staves = TStavesDouble();
    staves.staffCount = 2;
    staves.clefs = {0, 3, 7, 0, 0};
    staves.keys = {0, 2, 2, 0, 0};
    // A copy taken before opening, as the staves are changed in place by whatever the dialog
    // calls.
    const TStavesDouble before = staves;
    TForm_System* d = Open();
    d->show();
    // Visiting both bars puts the highlight on the keys and then on the clefs, so that leaving has
    // colours to restore.
    FocusIn(d->TrackBar_Armure);
    FocusIn(d->TrackBar_Cle);
    d->TrackBar_Cle->setValue(3);  // where it stands
    c.leave(d);
    EXPECT_EQ(staves.clefs, before.clefs) << c.how;
    EXPECT_EQ(staves.keys, before.keys) << c.how;
    // Equal values aren't enough: a call that wrote the same clef again would leave them equal,
    // but it would show up here.
    EXPECT_TRUE(staves.clefCalls.empty()) << c.how;
    EXPECT_TRUE(staves.keyCalls.empty()) << c.how;
    EXPECT_TRUE(staves.AllColoursPlain()) << c.how;
    EXPECT_EQ(staves.reattached, (std::vector<int>{1, 2})) << c.how;
    // Exactly one: closing a window can also make it lose the focus, and the owner must not be
    // told twice.
    EXPECT_EQ(staves.finished, 1) << c.how;
    EXPECT_FALSE(Freed()) << c.how;
    EXPECT_FALSE(d->isVisible()) << c.how;
    delete d;
  }
}

// Clef kind 0 means the staff has no clef, so the preview has neither clef nor key and both
// pointers are null. The bar must still work from that state and set a clef on the owner.
TEST_F(StavesDialog, OwnerWithoutAClefGetsAnEmptyPreview) {
  staves.clefs[1] = 0;
  TForm_System* d = Open();
  EXPECT_EQ(d->PreviewClef(), nullptr);
  EXPECT_EQ(d->PreviewKey(), nullptr);
  d->TrackBar_Cle->setValue(6);
  EXPECT_EQ(staves.clefCalls, (std::vector<std::pair<int, int>>{{6, 1}}));
}

TEST_F(StavesDialog, HideKeyMessageHidesTheKeySignatureControls) {
  TForm_System* d = Open();
  // The message number alone isn't enough to hide the controls: with 9 as its first parameter they
  // must stay, with 10 they must go.
  SendWindowMessage(d->Handle, MsgSystemHideKey, 9, 0);
  EXPECT_FALSE(d->TrackBar_Armure->isHidden());
  SendWindowMessage(d->Handle, MsgSystemHideKey, 10, 0);
  EXPECT_TRUE(d->TrackBar_Armure->isHidden());
  EXPECT_TRUE(d->BitBtnArmature->isHidden());
}

void SaveScreenshot(QWidget* w, const QString& name) {
  // Saving doesn't create folders, so the folder has to exist first.
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  w->grab().save(testing::ScreenshotPath(name));
}

TEST_F(StavesDialog, ScreenshotsInBothLanguages) {
  for (uint8_t lang : {0, 1}) {
    // Set before the dialog is opened, so that its texts are made in this language from the start.
    InterfaceLanguage = lang;
    staves = TStavesDouble();
    staves.staffCount = 2;
    staves.clefs[1] = lang == 0 ? 2 : 8;
    staves.keys[1] = lang == 0 ? -3 : 4;
    TForm_System* d = Open();
    d->show();
    EXPECT_EQ(d->BitBtnArmature->text(), lang == 0 ? "Armature" : "Key signature");
    // Every text fits its control.
    for (QRadioButton* b : {d->RadioButtonSup, d->RadioButtonBoth, d->RadioButtonInf})
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    for (QPushButton* b : {d->BitBtnCle, d->BitBtnArmature})
      EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8);
    // Without the music font the signs can't be drawn as intended, so counting their ink would
    // prove nothing.
    if (MusicFontAvailable()) {
      // The preview's clef and key are inked.
      const QImage shot = d->grab().toImage();
      // The clef's geometry is relative to Panel1 while the picture is of the whole dialog, so its
      // corner is mapped before pixels are read.
      const QRect clef(d->Panel1->mapTo(d, d->PreviewClef()->geometry().topLeft()), d->PreviewClef()->size());
      int ink = 0;
      for (int y = clef.top(); y <= clef.bottom(); ++y)
        for (int x = clef.left(); x <= clef.right(); ++x)
          if (qGray(shot.pixel(x, y)) < 80) ++ink;
      // Pixels darker than grey level 80 count as ink. The threshold of 150 asks for a drawn sign
      // rather than a few stray dark dots.
      EXPECT_GT(ink, 150);
    }
    SaveScreenshot(d, QString("staves_dialog_%1.png").arg(lang == 1 ? "en" : "fr"));
    delete d;

    // The four voice names of a polyphonic system fit their row too.
    staves.kind = TSystemStaves::TOwnerKind::Melody;
    staves.polyphonic = true;
    // This dialog isn't put in the fixture's pointer, so the unique_ptr has to free it at the end
    // of each turn.
    std::unique_ptr<TForm_System> poly(TForm_System::CreateFromWindow(&staves, owner.handle, 4));
    poly->show();
    for (QRadioButton* b : poly->VoiceButtons) EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    // From the end of one name to the next button the gaps are even and not cramped.
    std::vector<int> gaps;
    // right() is the last pixel inside a button, so a gap counts one more than the free pixels: a
    // button at x 10 and 50 wide ends at 59, and a next one at 66 gives 7 with 6 pixels free.
    for (size_t i = 1; i < poly->VoiceButtons.size(); ++i)
      gaps.push_back(poly->VoiceButtons[i]->x() - poly->VoiceButtons[i - 1]->geometry().right());
    for (int g : gaps) {
      EXPECT_GE(g, 6);
      // Each gap may differ from the first by one pixel, which leaves room for rounding when the
      // row is divided.
      EXPECT_LE(std::abs(g - gaps.front()), 1);
    }
    SaveScreenshot(poly.get(), QString("staves_dialog_voices_%1.png").arg(lang == 1 ? "en" : "fr"));
  }
}

// ---- Every set-up window: texts follow the language, F1 opens its help.

void WriteHelpFile(const QString& relative, const QByteArray& content) {
  const QString path = testing::TestProgramFolder() + "/help/" + relative;
  // Drops the last part of the path, the file name, and makes the folders before it: for
  // Vocaris/popup/41.txt that is everything up to popup.
  QDir().mkpath(path.section('/', 0, -2));
  QFile file(path);
  // A failed ASSERT returns from this helper alone; the test that called it is marked failed but
  // runs on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// One row describes how to open a window and what to expect of it. The window returned by open
// belongs to the caller, and messages must list its numbers in the same order as texts gives the
// strings.
struct TSetupWindowCase {
  const char* name;
  std::function<QWidget*(WindowHandle owner, TSystemStaves* staves)> open;
  // Two texts of the window, read in the current language.
  std::function<QStringList(QWidget*)> texts;
  std::vector<uint32_t> messages;  // what those texts show
  // The widget that has the keyboard when the pupil presses F1.
  std::function<QWidget*(QWidget*)> keyTarget;
  bool popup;  // popup help rather than a help page
  int context;
};

// The cast isn't checked at run time, so each row must name the very type its own open function
// creates.
template <class W>
W* As(QWidget* w) {
  return static_cast<W*>(w);
}

const TSetupWindowCase kSetupWindows[] = {
    {"filter", [](WindowHandle, TSystemStaves*) -> QWidget* { return new TForm_Filter(nullptr, false); },
     [](QWidget* w) { return QStringList{w->windowTitle(), As<TForm_Filter>(w)->CheckBox1->text()}; }, {809, 801},
     [](QWidget* w) { return w; }, false, TForm_Filter::kHelpContext},
    {"settings to keep",
     [](WindowHandle owner, TSystemStaves*) -> QWidget* {
       return new TForm_SaveParam(TSaveParamOwnerKind::Melody, owner);
     },
     [](QWidget* w) {
       auto* d = As<TForm_SaveParam>(w);
       return QStringList{d->Button_Save->text(), d->CheckBox_AutoSave->text()};
     },
     {317, 371}, [](QWidget* w) { return static_cast<QWidget*>(As<TForm_SaveParam>(w)->CheckBox_Range); }, false,
     TForm_SaveParam::kHelpContext},
    {"MIDI set-up",
     [](WindowHandle owner, TSystemStaves*) -> QWidget* {
       return new TForm_Midi_SetUp(nullptr, 0, nullptr, owner, nullptr);
     },
     [](QWidget* w) {
       auto* d = As<TForm_Midi_SetUp>(w);
       return QStringList{d->windowTitle(), d->PopupMenuInstrument->actions().value(1)->text()};
     },
     {198, 885}, [](QWidget* w) { return static_cast<QWidget*>(As<TForm_Midi_SetUp>(w)->CheckBox1); }, true,
     TForm_Midi_SetUp::kHelpContext},
    {"volume", [](WindowHandle, TSystemStaves*) -> QWidget* { return new TForm_AudioSounVolume(); },
     [](QWidget* w) { return QStringList{As<TForm_AudioSounVolume>(w)->CheckBox1->text()}; }, {302},
     [](QWidget* w) { return static_cast<QWidget*>(As<TForm_AudioSounVolume>(w)->TrackBar1); }, false,
     TForm_AudioSounVolume::kHelpContext},
    {"software sound", [](WindowHandle, TSystemStaves*) -> QWidget* { return new TForm_PseudoMidsetUp(); },
     [](QWidget* w) {
       auto* d = As<TForm_PseudoMidsetUp>(w);
       return QStringList{d->windowTitle(), d->ComboBox1->Items()[1]};
     },
     {491, 1385}, [](QWidget* w) { return static_cast<QWidget*>(As<TForm_PseudoMidsetUp>(w)->TrackBar2); }, false,
     TForm_PseudoMidsetUp::kHelpContext},
    {"staves",
     [](WindowHandle owner, TSystemStaves* staves) -> QWidget* { return new TForm_System(staves, owner); },
     [](QWidget* w) {
       auto* d = As<TForm_System>(w);
       return QStringList{d->windowTitle(), d->BitBtnArmature->text()};
     },
     {251, 1321},
     [](QWidget* w) {
       // Help in this dialog follows the focused bar. The key bar gets the focus here so that F1
       // asks for the key's context, the one this row expects.
       QWidget* bar = As<TForm_System>(w)->TrackBar_Armure;
       bar->setFocus();
       return bar;
     },
     true, TForm_System::kKeyHelpContext},
};

class SetupWindows : public ::testing::Test {
protected:
  void SetUp() override {
    UnloadHelpPopupControl();
    savedHelpFile_ = CurrentHelpFileName();
    SetCurrentHelpFileName(kFrenchHelpFile);
    // Every context gets both a page and a popup text, each holding its number. A window that asks
    // for the wrong kind of help therefore still finds something, and the comparison shows the
    // mistake.
    for (const TSetupWindowCase& c : kSetupWindows) {
      const QByteArray n = QByteArray::number(c.context);
      WriteHelpFile(QString("Vocaris/%1.html").arg(c.context), "<p>" + n + "</p>");
      WriteHelpFile(QString("Vocaris/popup/%1.txt").arg(c.context), "popup " + n);
    }
  }
  void TearDown() override {
    InterfaceLanguage = 0;
    FinaliseHelp();
    // The help file name is shared by the whole program, so the one found in SetUp is put back for
    // later tests.
    SetCurrentHelpFileName(savedHelpFile_);
  }
  TTestWindow owner;
  TStavesDouble staves;
  QString savedHelpFile_;
};

TEST_F(SetupWindows, RelabelWhenTheLanguageChangesWhileOpen) {
  for (const TSetupWindowCase& c : kSetupWindows) {
    InterfaceLanguage = 0;
    std::unique_ptr<QWidget> w(c.open(owner.handle, &staves));
    QStringList french, english;
    for (uint32_t n : c.messages) {
      french << FrenchMessageText(n).trimmed();
      english << EnglishMessageText(n).trimmed();
    }
    // Reads the texts afresh on every call. The ampersands that mark shortcut letters are taken
    // out, as they belong to the control's label and not to the wording compared.
    auto shown = [&] {
      QStringList t = c.texts(w.get());
      for (QString& s : t) s = s.remove(QLatin1Char('&')).trimmed();
      return t;
    };
    EXPECT_EQ(shown(), french) << c.name;
    InterfaceLanguage = 1;
    // Announced first without naming a window and afterwards to this window by name; an open
    // window must relabel itself either way.
    AnnounceLanguageChange();
    EXPECT_EQ(shown(), english) << c.name;
    InterfaceLanguage = 0;
    AnnounceLanguageChange(w.get());
    EXPECT_EQ(shown(), french) << c.name;
  }
}

TEST_F(SetupWindows, F1OpensTheWindowsHelp) {
  for (const TSetupWindowCase& c : kSetupWindows) {
    // A new recorder for each window keeps the requests apart, and being declared first it
    // outlives the window.
    THelpRecorder recorder;
    std::unique_ptr<QWidget> w(c.open(owner.handle, &staves));
    Key(c.keyTarget(w.get()), Qt::Key_F1);
    // A popup request carries the text itself and a page request carries the file's path, so the
    // two kinds are expected in different forms.
    const THelpRequest expected =
        c.popup ? THelpRequest{THelpRequest::Popup, QString("popup %1").arg(c.context)}
                : THelpRequest{THelpRequest::Page,
                               testing::TestProgramFolder() + QString("/help/Vocaris/%1.html").arg(c.context)};
    EXPECT_EQ(recorder.Requests(), QList<THelpRequest>{expected}) << c.name;
  }
}

TEST_F(StavesDialog, TheoryButtonsOpenTheClefAndKeyTopicsAndF1FollowsTheFocusedBar) {
  UnloadHelpPopupControl();
  for (int n : {TForm_System::kClefTopic, TForm_System::kKeyTopic})
    WriteHelpFile(QString("Vocaris/%1.html").arg(n), "x");
  WriteHelpFile("Vocaris/popup/2087.txt", "clefs");
  WriteHelpFile("Vocaris/popup/2088.txt", "keys");
  const QString saved = CurrentHelpFileName();
  SetCurrentHelpFileName(kFrenchHelpFile);
  {
    // The inner block ends the recorder before the help is shut down and its file name restored.
    // The dialog lives on until TearDown.
    THelpRecorder recorder;
    TForm_System* d = Open();
    d->BitBtnCle->click();
    d->BitBtnArmature->click();
    // With the focus on the clef bar F1 must show the text of popup 2087. The key's popup exists
    // too, so a wrong choice would read keys instead of clefs.
    d->TrackBar_Cle->setFocus();
    Key(d->TrackBar_Cle, Qt::Key_F1);
    const QString pages = testing::TestProgramFolder() + "/help/Vocaris/";
    EXPECT_EQ(recorder.Requests(), (QList<THelpRequest>{{THelpRequest::Page, pages + "310.html"},
                                                        {THelpRequest::Page, pages + "41.html"},
                                                        {THelpRequest::Popup, "clefs"}}));
  }
  // This fixture's TearDown restores the language but knows nothing of help, so the test cleans
  // that up itself.
  FinaliseHelp();
  SetCurrentHelpFileName(saved);
}

}  // namespace
}  // namespace vocaris
