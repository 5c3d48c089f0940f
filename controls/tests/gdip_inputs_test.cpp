/*
 * Sends synthetic mouse, wheel, key, enter and leave events straight to the child widgets of the
 * input controls, then checks their values, geometry, colours and callback counts. The combo box
 * and spin edit tests build a scene whose window owns the control and whose counters are fed by
 * its callbacks. Order matters in the hover tests: the body reacts to wheel and keys after an
 * enter event and stops reacting after a leave. Held spin arrows are advanced by calling the
 * repeat tick by hand, so no test waits for a timer, but the repeat state lives outside the
 * control and has to be stopped with the scene.
 */
#include <gtest/gtest.h>

#include <QWheelEvent>

#include "controls/gdip_inputs.h"
#include "controls/tests/control_test_support.h"

namespace vocaris {
namespace {

// sendEvent delivers before it returns, so the hover state can be checked or relied on by the very
// next statement, with no event loop running.
void Enter(QWidget* w) {
  QEnterEvent e(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
  QCoreApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}
// One notch; toward the user is a negative delta.
void Wheel(QWidget* w, bool towardUser) {
  const QPointF p(3, 3);
  // Qt counts wheel angles in eighths of a degree, so 120 is one 15 degree notch. The pixel delta
  // stays empty, as with an ordinary mouse wheel.
  QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, towardUser ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

// The callbacks are attached before the items are added, so anything reported while the list fills
// is counted too. They capture this, so a scene must stay where it was built: a copy or move would
// leave them counting into the old object.
struct ComboScene {
  QWidget window;
  // Owned by the window through Qt parenthood, so it is deleted with it and needs no delete here.
  TGpCombobox* combo;
  int changes = 0, itemChanges = 0;
  ComboScene(const QStringList& items = {}) {
    window.resize(500, 300);
    combo = new TGpCombobox(&window);
    combo->move(150, 100);
    combo->OnChange = [this](TCustomGpCombobox&) { ++changes; };
    combo->OnChangeItem = [this](TCustomGpCombobox&) { ++itemChanges; };
    for (const QString& s : items) combo->Items().Add(s);
    window.show();
  }
};

TEST(GpCombobox, AddingItems) {
  ComboScene one({QStringLiteral("Piano")});
  // A single item is not selected by itself and the body stays blank, although the list already
  // has its button. The second scene shows that with two items the first becomes the selection.
  EXPECT_EQ(one.combo->ItemIndex(), -1);
  EXPECT_EQ(one.combo->Body()->TextItem(0).Text, QString());
  EXPECT_EQ(one.combo->DropPanel()->Buttons.size(), 1u);

  ComboScene two({QStringLiteral("Piano"), QStringLiteral("Orgue")});
  EXPECT_EQ(two.combo->ItemIndex(), 0);
  EXPECT_EQ(two.combo->CurrentText(), QStringLiteral("Piano"));
  EXPECT_EQ(two.combo->Body()->TextItem(0).Text, QStringLiteral("Piano"));
  ASSERT_EQ(two.combo->DropPanel()->Buttons.size(), 2u);
  EXPECT_EQ(two.combo->DropPanel()->Buttons[1]->Caption(), QStringLiteral("Orgue"));
  // Rows are 250 wide and 40 high, so the second starts at y = 40 and two of them make a panel 80
  // high.
  EXPECT_EQ(two.combo->DropPanel()->Buttons[1]->geometry(), QRect(0, 40, 250, 40));
  EXPECT_EQ(two.combo->DropPanel()->size(), QSize(250, 80));
  // The automatic selection of the first item is not a user's choice, so OnChange stays silent.
  EXPECT_EQ(two.changes, 0);

  // The same texts again change nothing; fewer items leave no stale selection.
  two.itemChanges = 0;
  two.combo->SetItems({QStringLiteral("Piano"), QStringLiteral("Orgue")});
  EXPECT_EQ(two.itemChanges, 0);
  two.combo->SetItemIndex(1);
  two.combo->SetItems({QStringLiteral("Flûte")});
  // Replacing the list counts as one item change, not one per text added or removed.
  EXPECT_EQ(two.itemChanges, 1);
  // Index 1 does not exist in a list of one, and the selection is dropped rather than moved to
  // item 0.
  EXPECT_EQ(two.combo->ItemIndex(), -1);
  EXPECT_EQ(two.combo->DropPanel()->Buttons.size(), 1u);
  EXPECT_EQ(two.combo->DropPanel()->Buttons[0]->Caption(), QStringLiteral("Flûte"));
}

TEST(GpCombobox, ItemIndexAssignment) {
  struct Case {
    // An index past the end becomes the last one (5 becomes 2 with three items), and one below -1
    // becomes -1, which means no selection and an empty text.
    int assigned, expected;
    const char* text;
  } cases[] = {{5, 2, "c"}, {-3, -1, ""}, {1, 1, "b"}, {-1, -1, ""}};
  for (const Case& c : cases) {
    // A new scene for each case starts from the automatic selection of item 0, so no case depends
    // on the one before.
    ComboScene s({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    s.combo->SetItemIndex(c.assigned);
    EXPECT_EQ(s.combo->ItemIndex(), c.expected) << c.assigned;
    EXPECT_EQ(s.combo->CurrentText(), QString::fromLatin1(c.text));
    EXPECT_EQ(s.combo->Body()->TextItem(0).Text, QString::fromLatin1(c.text));
    // Assigning from code is silent; OnChange is kept for choices made with mouse, wheel or keys.
    EXPECT_EQ(s.changes, 0);
  }
  ComboScene empty;
  empty.combo->SetItemIndex(4);
  // With no items the last index is -1, so 4 is held to that.
  EXPECT_EQ(empty.combo->ItemIndex(), -1);
}

TEST(GpCombobox, ChoosingWithTheMouse) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  TGDIPUpDoButton* arrow = s.combo->Arrow();
  // The press alone opens the list; no release is sent.
  testing::Press(arrow, QPointF(5, 5));
  ASSERT_TRUE(s.combo->ListOpen());
  EXPECT_TRUE(s.combo->DropPanel()->isVisible());
  // The arrow symbol's parameter mirrors the list state: 3 while open, 1 once closed.
  EXPECT_EQ(s.combo->ArrowParam(), 3);
  // The list hangs from the lower left corner of the combo box, which is 40 high, and its position
  // is compared in screen coordinates.
  EXPECT_EQ(s.combo->DropPanel()->pos(), s.combo->mapToGlobal(QPoint(0, 40)));
  testing::Click(s.combo->DropPanel()->Buttons[2], QPointF(5, 5));
  EXPECT_EQ(s.combo->ItemIndex(), 2);
  EXPECT_EQ(s.combo->Body()->TextItem(0).Text, QStringLiteral("c"));
  // Picking a row reports once, even though it also updates the body text and closes the list.
  EXPECT_EQ(s.changes, 1);
  EXPECT_FALSE(s.combo->ListOpen());
  EXPECT_FALSE(s.combo->DropPanel()->isVisible());
  EXPECT_EQ(s.combo->ArrowParam(), 1);
  // The arrow while the list is open closes it and does not reopen it.
  testing::Press(arrow, QPointF(5, 5));
  testing::Press(arrow, QPointF(5, 5));
  EXPECT_FALSE(s.combo->ListOpen());
  EXPECT_FALSE(s.combo->DropPanel()->isVisible());
}

TEST(GpCombobox, WheelAndKeysOnlyWhileThePointerIsOverTheBody) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  TControlPanel* body = s.combo->Body();
  // Sent without an enter event first, so the body must ignore it even though the event reaches it
  // directly.
  Wheel(body, true);
  EXPECT_EQ(s.combo->ItemIndex(), 0);
  Enter(body);
  Wheel(body, true);
  EXPECT_EQ(s.combo->ItemIndex(), 1);
  testing::Key(body, Qt::Key_Up);
  EXPECT_EQ(s.combo->ItemIndex(), 0);
  // One wheel step and one key step, each reported once.
  EXPECT_EQ(s.changes, 2);
  // At a bound the selection stays and nothing is reported.
  testing::Key(body, Qt::Key_Up);
  Wheel(body, false);
  EXPECT_EQ(s.changes, 2);
  Wheel(body, true);
  Wheel(body, true);
  Wheel(body, true);
  EXPECT_EQ(s.combo->ItemIndex(), 2);
  // Three notches from item 0 go to 1, to 2 and then nowhere, so two reports join the earlier two.
  EXPECT_EQ(s.changes, 4);
  // Typed characters are not arrow keys.
  testing::Key(body, Qt::Key_ParenLeft, QStringLiteral("("));
  // The code of "(" is 0x28 and that of "%" is 0x25, the numbers Windows uses for the Down and
  // Left keys. A handler comparing raw codes would open the list on the first one.
  testing::Key(body, Qt::Key_Percent, QStringLiteral("%"));
  EXPECT_EQ(s.combo->ItemIndex(), 2);
  EXPECT_FALSE(s.combo->ListOpen());
  // Down opens and closes the list.
  testing::Key(body, Qt::Key_Down);
  EXPECT_TRUE(s.combo->ListOpen());
  testing::Key(body, Qt::Key_Down);
  EXPECT_FALSE(s.combo->ListOpen());
  Leave(body);
  // Over the body this notch would have moved the selection from 2 to 1.
  Wheel(body, false);
  EXPECT_EQ(s.combo->ItemIndex(), 2);
}

TEST(GpCombobox, KeysInTheOpenList) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  TGPDropPanel* list = s.combo->DropPanel();
  testing::Press(s.combo->Arrow(), QPointF(5, 5));
  // The list opens with the selected item, here the automatic 0, already highlighted.
  EXPECT_EQ(list->Buttons[0]->State(), 1);
  testing::Key(list, Qt::Key_Down);
  testing::Key(list, Qt::Key_Down);
  testing::Key(list, Qt::Key_Down);  // stays on the last
  EXPECT_EQ(list->PointedItem, 2);
  testing::Key(list, Qt::Key_Up);
  EXPECT_EQ(list->Buttons[1]->State(), 1);
  // The highlight moves rather than spreads: the item left behind goes back to state 0.
  EXPECT_EQ(list->Buttons[2]->State(), 0);
  testing::Key(list, Qt::Key_Escape);
  EXPECT_FALSE(s.combo->ListOpen());
  // Opened again, the item last pointed at is highlighted; Enter picks it.
  testing::Press(s.combo->Arrow(), QPointF(5, 5));
  EXPECT_EQ(list->Buttons[1]->State(), 1);
  testing::Key(list, Qt::Key_Return);
  EXPECT_EQ(s.combo->ItemIndex(), 1);
  // Moving the highlight and closing with Esc report nothing; the single change comes from Enter.
  EXPECT_EQ(s.changes, 1);
  EXPECT_FALSE(s.combo->ListOpen());
}

TEST(GpCombobox, DisabledLooksGreyAndClosesItsList) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b")});
  testing::Press(s.combo->Arrow(), QPointF(5, 5));
  // The list is open at this point, and disabling the combo box has to close it, or a row could
  // still be picked.
  s.combo->setEnabled(false);
  EXPECT_FALSE(s.combo->ListOpen());
  EXPECT_EQ(s.combo->Body()->TextItem(0).Color, kDisabledGrey);
  EXPECT_EQ(s.combo->Arrow()->Symbol(0).Color, kDisabledGrey);
  s.combo->setEnabled(true);
  EXPECT_EQ(s.combo->Body()->TextItem(0).Color, s.combo->TextColor());
  EXPECT_EQ(s.combo->Arrow()->Symbol(0).Color, s.combo->ArrowColor());
}

TEST(GpCombobox, CaptionPanelFollowsTheComboBox) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b")});
  s.combo->SetCaption(QStringLiteral("Instrument"));
  s.combo->SetHasCaption(true);
  TPanelCaptionCombo* caption = s.combo->CaptionPanel();
  ASSERT_NE(caption, nullptr);
  // The caption is a sibling of the combo box, not its child, so Qt does not hide or move it
  // along. The combo box has to do that itself, which the hide and show steps below check.
  EXPECT_EQ(caption->parentWidget(), &s.window);
  EXPECT_EQ(caption->HoverInflate, 0);
  // Top: bottom edge on the combo box's top, left edges aligned.
  EXPECT_EQ(caption->geometry().bottom() + 1, 100);
  EXPECT_EQ(caption->x(), 150);
  EXPECT_EQ(caption->height(), 40);
  s.combo->SetCaptionPos(pocatLeft);
  // QRect::right() is x + width - 1, hence the + 1 to get the edge that touches the combo box at x
  // = 150.
  EXPECT_EQ(caption->geometry().right() + 1, 150);
  EXPECT_EQ(caption->y() + caption->height() / 2, 100 + 20);
  EXPECT_GE(caption->width(), caption->MeasureTextWidth(QStringLiteral("Instrument")));
  s.combo->SetCaptionRate(0.5f);
  // The height is the combo box's 40 times the rate, so 20, and centring it gives y = 100 + (40 -
  // 20) / 2 = 110.
  EXPECT_EQ(caption->height(), 20);
  EXPECT_EQ(caption->y(), 110);
  s.combo->hide();
  EXPECT_FALSE(caption->isVisible());
  s.combo->show();
  EXPECT_TRUE(caption->isVisible());
  s.combo->SetHasCaption(false);
  EXPECT_EQ(s.combo->CaptionPanel(), nullptr);
}

TEST(GpCombobox, TypingOverTheText) {
  ComboScene s({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  testing::Click(s.combo->Body(), QPointF(20, 10));
  EXPECT_EQ(s.combo->Editor(), nullptr);  // read-only: no edit
  s.combo->SetReadOnly(false);
  s.combo->SetItemIndex(2);
  testing::Click(s.combo->Body(), QPointF(20, 10));
  // The pointer is reused through the whole test: ending an edit hides the widget but keeps the
  // object, until the switch back to read-only at the end makes Editor() null.
  TControlEdit* editor = s.combo->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), QStringLiteral("c"));
  // Esc abandons: the body keeps its text.
  testing::Key(editor, Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(s.combo->Items()[2], QStringLiteral("c"));
  // Enter commits: the selected item takes the text and stays selected.
  testing::Click(s.combo->Body(), QPointF(20, 10));
  editor->setText(QStringLiteral("Clavecin"));
  testing::Key(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
  // A commit has to reach three places: the item list, the body text and the caption of the row in
  // the drop panel.
  EXPECT_EQ(s.combo->Items()[2], QStringLiteral("Clavecin"));
  EXPECT_EQ(s.combo->ItemIndex(), 2);
  EXPECT_EQ(s.combo->Body()->TextItem(0).Text, QStringLiteral("Clavecin"));
  EXPECT_EQ(s.combo->DropPanel()->Buttons[2]->Caption(), QStringLiteral("Clavecin"));
  // The pointer leaving the body abandons an edit, except the leave that starting it causes.
  testing::Click(s.combo->Body(), QPointF(20, 10));
  Enter(s.combo->Body());
  Leave(s.combo->Body());
  EXPECT_TRUE(editor->isVisible());
  Enter(s.combo->Body());
  Leave(s.combo->Body());
  EXPECT_FALSE(editor->isVisible());
  s.combo->SetReadOnly(true);
  EXPECT_EQ(s.combo->Editor(), nullptr);
}

TEST(GpCheckBox, PressOnTheBoxTogglesAndTheTextDoesNot) {
  QWidget window;
  auto* box = new TGpCheckBox(&window);
  int clicks = 0;
  box->OnClick = [&](TCustomGpCheckBox&) { ++clicks; };
  window.show();
  EXPECT_EQ(box->size(), QSize(190, 25));
  // The box is a square as high as the control, so the click at x = 40 below lands on the text
  // beside it.
  EXPECT_EQ(box->Box()->geometry(), QRect(0, 0, 25, 25));
  testing::Click(box->Body(), QPointF(40, 10));
  EXPECT_FALSE(box->Checked());
  testing::Click(box->Box(), QPointF(12, 12));
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(box->Box()->Symbol(0).Param, 1);
  EXPECT_EQ(clicks, 1);
  // Enter over the box toggles once; wheel and arrow keys do nothing.
  Enter(box->Box());
  testing::Key(box->Box(), Qt::Key_Return);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks, 2);
  // Clicking the text does nothing, yet Enter toggles with the pointer over the body as well as
  // over the box.
  Enter(box->Body());
  Wheel(box->Body(), true);
  testing::Key(box->Body(), Qt::Key_Up);
  testing::Key(box->Body(), Qt::Key_Return);
  EXPECT_TRUE(box->Checked());
  // Two unwanted toggles from the wheel and the arrow key would cancel out in Checked(), so the
  // exact click count is what shows that they did nothing.
  EXPECT_EQ(clicks, 3);
  // Assigning fires nothing.
  box->SetChecked(false);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(box->State(), cbUnchecked);
}

TEST(GpCheckBox, DisabledDoesNotToggleAndLooksGrey) {
  QWidget window;
  auto* box = new TGpCheckBox(&window);
  box->SetChecked(true);
  // Two different colours, neither of them the grey, so a mix-up between box and text would show
  // when they are restored.
  box->SetCheckColor(0xFF102030);
  box->SetTextColor(0xFF405060);
  int clicks = 0;
  box->OnClick = [&](TCustomGpCheckBox&) { ++clicks; };
  window.show();
  // Qt passes the disabled state on to child widgets, so box and body are both off although the
  // call names their parent.
  box->setEnabled(false);
  testing::Click(box->Box(), QPointF(12, 12));
  Enter(box->Body());
  testing::Key(box->Body(), Qt::Key_Return);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(box->Box()->Symbol(0).Color, kDisabledGrey);
  EXPECT_EQ(box->Body()->TextItem(0).Color, kDisabledGrey);
  box->setEnabled(true);
  EXPECT_EQ(box->Box()->Symbol(0).Color, 0xFF102030u);
  EXPECT_EQ(box->Body()->TextItem(0).Color, 0xFF405060u);
}

TEST(GpCheckBox, BoxColours) {
  TGpCheckBox box;
  box.SetCheckBtnColor1(0xFF123456);
  EXPECT_EQ(box.Box()->Color1(), 0xFF123456u);
  // The two setters differ: the first colour leaves its Up counterpart at 0, while the second is
  // written to Color2 and ColorUp2 but not to ColorDown2.
  EXPECT_EQ(box.Box()->ColorUp1(), 0u);
  box.SetCheckBtnColor2(0xFF654321);
  EXPECT_EQ(box.Box()->Color2(), 0xFF654321u);
  EXPECT_EQ(box.Box()->ColorUp2(), 0xFF654321u);
  EXPECT_EQ(box.Box()->ColorDown2(), 0u);
}

TEST(PanelCaption, TextFollowsTheHeight) {
  QWidget window;
  auto* caption = new TPanelCaption(&window);
  window.show();
  EXPECT_EQ(caption->size(), QSize(100, 30));
  EXPECT_EQ(caption->HoverInflate, 0);
  caption->resize(120, 22);
  // Font size and offsets are shares of the height: 0.8, 0.1 and 0.09 of 22 give 17.6, 2.2 and
  // 1.98. The width of 120 plays no part.
  EXPECT_FLOAT_EQ(caption->ItemFontSize(), 17.6f);
  EXPECT_NEAR(caption->TextItem(0).Position.x(), 2.2, 1e-6);
  EXPECT_NEAR(caption->TextItem(0).Position.y(), 1.98, 1e-6);
  caption->SetCaption(QStringLiteral("Volume"));
  caption->SetCaptionColor(0xFFFFFF00);
  EXPECT_EQ(caption->TextItem(0).Text, QStringLiteral("Volume"));
  EXPECT_EQ(caption->TextItem(0).Color, 0xFFFFFF00u);
}

TEST(GpUpDown, PressesReportTheButton) {
  QWidget window;
  auto* pair = new TCustomGpUpDownButton(&window);
  pair->resize(60, 30);
  // Both callbacks write to one log, with -1 in the half they do not use, so the comparison also
  // checks their order.
  std::vector<std::pair<int, int>> got;
  pair->OnMouseDown = [&](TCustomGpUpDownButton&, int x, int) { got.push_back({x, -1}); };
  pair->OnClick = [&](TCustomGpUpDownButton&, int kind) { got.push_back({-1, kind}); };
  window.show();
  EXPECT_EQ(pair->First()->geometry(), QRect(0, 0, 30, 30));
  EXPECT_EQ(pair->Second()->geometry(), QRect(30, 0, 30, 30));
  testing::Press(pair->Second(), QPointF(15, 15));
  testing::Press(pair->First(), QPointF(15, 15));
  // Each press reports the mouse down first and the click second, without waiting for a release.
  // The second button gives kind 0 and the first gives kind 1.
  const std::vector<std::pair<int, int>> expected{{1022, -1}, {-1, 0}, {1011, -1}, {-1, 1}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(pair->First()->Symbol(0).Param, 0);
  pair->SetOrientation(1);
  // Stacked, the first button takes the lower half, so it starts at y = 15.
  EXPECT_EQ(pair->First()->geometry(), QRect(0, 15, 60, 15));
  EXPECT_EQ(pair->First()->Symbol(0).Param, 1);
  EXPECT_EQ(pair->Second()->Symbol(0).Param, 3);
}

TEST(GpNavigator, LayoutAndKinds) {
  QWidget window;
  auto* nav = new TCustomGpNavigator(&window);
  nav->resize(200, 30);
  std::vector<int> kinds, xs;
  nav->OnClick = [&](TCustomGpNavigator&, int kind) { kinds.push_back(kind); };
  nav->OnMouseDown = [&](TCustomGpNavigator&, int x, int) { xs.push_back(x); };
  window.show();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nav->Button(i)->geometry(), QRect(50 * i, 0, 50, 30)) << i;
  EXPECT_EQ(nav->Button(3)->geometry().right() + 1, 200);
  for (int i = 0; i < 4; ++i) testing::Press(nav->Button(i), QPointF(10, 10));
  // Kinds run against the button index: button 0 reports 3 and button 3 reports 0.
  EXPECT_EQ(kinds, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(xs, (std::vector<int>{1033, 1011, 1022, 1044}));
  // A column runs last, next, previous, first from the top.
  nav->resize(30, 200);
  nav->SetOrientation(1);
  EXPECT_EQ(nav->Button(3)->geometry(), QRect(0, 0, 30, 50));
  // In a column the buttons are laid out from the bottom up, so button 0 starts at 3 * 50 = 150.
  EXPECT_EQ(nav->Button(0)->geometry(), QRect(0, 150, 30, 50));
  // The shift binds tighter than the bar, so this is 1 | (1 << 16): the value 1 with bit 16 set as
  // well.
  EXPECT_EQ(nav->Button(0)->Symbol(0).Param, 1 | 1 << 16);
}

struct SpinScene {
  QWidget window;
  TCustomGpSpinEdit* spin;
  int changes = 0;
  SpinScene() {
    window.resize(400, 200);
    spin = new TCustomGpSpinEdit(&window);
    spin->move(100, 80);
    spin->OnChange = [this](TCustomGpSpinEdit&) { ++changes; };
    window.show();
  }
  // A test may end with an arrow still held. The destructor body runs before the window deletes
  // the control, so the repeat is stopped while spin is still valid.
  ~SpinScene() { StopAutoRepeat(spin); }
  // The second button of the pair steps up and the first steps down.
  TGDIPUpDoButton* Up() const { return spin->UpDown()->Second(); }
};

TEST(GpSpinEdit, StepsAndBounds) {
  SpinScene s;
  EXPECT_EQ(s.spin->Value(), 0);
  EXPECT_EQ(s.spin->UpDown()->geometry(), QRect(190 - 15, 0, 15, 25));
  Enter(s.spin->Body());
  Wheel(s.spin->Body(), false);  // away from the user: up
  EXPECT_EQ(s.spin->Value(), 1);
  EXPECT_EQ(s.changes, 1);
  EXPECT_EQ(s.spin->Body()->TextItem(0).Text, QStringLiteral("1"));
  testing::Key(s.spin->Body(), Qt::Key_Up);  // at Max 1: stays
  EXPECT_EQ(s.spin->Value(), 1);
  EXPECT_EQ(s.changes, 1);
  Wheel(s.spin->Body(), true);
  Wheel(s.spin->Body(), true);
  Wheel(s.spin->Body(), true);
  // Toward the user lowers the value here, whereas in the combo box it raises the index. From 1
  // the three notches give 0, -1 and -1 again, held at the default lower bound.
  EXPECT_EQ(s.spin->Value(), -1);
  Leave(s.spin->Body());
  Wheel(s.spin->Body(), false);
  EXPECT_EQ(s.spin->Value(), -1);
  // Bound display.
  s.spin->DisableAtMaximum = true;
  s.spin->SetValue(5);
  // 5 is held to the upper bound of 1, and with DisableAtMaximum set, standing there switches the
  // up arrow off and greys its symbol.
  EXPECT_EQ(s.spin->Value(), 1);
  EXPECT_FALSE(s.Up()->isEnabled());
  EXPECT_EQ(s.Up()->Symbol(0).Color, kDisabledGrey);
  s.spin->SetValue(0);
  EXPECT_TRUE(s.Up()->isEnabled());
}

TEST(GpSpinEdit, HeldArrowRepeatsUntilReleaseOrBound) {
  SpinScene s;
  // The lower bound is far out of reach, so the down arrow below is stopped by its release and not
  // by the range.
  s.spin->Min = -100;
  s.spin->Max = 3;
  Enter(s.Up());
  testing::Press(s.Up(), QPointF(5, 5));
  EXPECT_EQ(s.spin->Value(), 1);  // at once
  EXPECT_EQ(AutoRepeatControl(), s.spin);
  // The first wait is the long one, 200; the first tick shortens it to 50 for the rest of the
  // hold.
  EXPECT_EQ(AutoRepeatInterval(), 200);
  AutoRepeatTick();
  EXPECT_EQ(s.spin->Value(), 2);
  EXPECT_EQ(AutoRepeatInterval(), 50);
  AutoRepeatTick();
  EXPECT_EQ(s.spin->Value(), 3);
  AutoRepeatTick();  // past the bound: the repeat stops
  EXPECT_EQ(s.spin->Value(), 3);
  EXPECT_EQ(AutoRepeatControl(), nullptr);
  EXPECT_EQ(AutoRepeatInterval(), 0);
  // The down arrow, released early.
  TGDIPUpDoButton* down = s.spin->UpDown()->First();
  testing::Press(down, QPointF(5, 5));
  AutoRepeatTick();
  testing::Release(down, QPointF(5, 5));
  // The press takes 3 to 2 and the single tick takes it to 1.
  EXPECT_EQ(s.spin->Value(), 1);
  EXPECT_EQ(AutoRepeatControl(), nullptr);
  // Three steps up and two down make five.
  EXPECT_EQ(s.changes, 5);  // the step held back at the bound reported nothing
}

TEST(GpSpinEdit, CaptionPanelAndDisabledLook) {
  SpinScene s;
  s.spin->SetCaption(QStringLiteral("Tempo"));
  s.spin->SetHasCaption(true);
  TPanelCaption* caption = s.spin->CaptionPanel();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Client(), s.spin);
  EXPECT_EQ(caption->geometry().bottom() + 1, 80);
  EXPECT_EQ(caption->x(), 100);
  s.spin->hide();
  EXPECT_FALSE(caption->isVisible());
  // Deleting the panel from outside must make the spin edit forget it; a kept pointer would dangle
  // when show() next tries to bring the caption back.
  delete caption;
  EXPECT_FALSE(s.spin->HasCaption());
  s.spin->show();
  s.spin->setEnabled(false);
  EXPECT_EQ(s.spin->Body()->TextItem(0).Color, kDisabledGrey);
  s.spin->setEnabled(true);
  EXPECT_EQ(s.spin->Body()->TextItem(0).Color, 0xFF800010u);
}

}  // namespace
}  // namespace vocaris
