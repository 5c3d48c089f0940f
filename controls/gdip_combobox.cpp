// The drawn combo box: its body, the arrow that opens the list, the list of
// item buttons, the editor laid over the body and the caption panel.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "controls/gdip_input_parts.h"
#include "controls/gdip_inputs.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
}  // namespace

// ---- TGPDropPanel

TGPDropPanel::TGPDropPanel(TCustomGpCombobox* combo)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint), Combo(combo) {
  // The list is a window of its own with no parent, so the combo has to delete it. It starts with
  // no height and grows with each button.
  setFocusPolicy(Qt::StrongFocus);
  resize(combo->width(), 0);
}

// The index is taken before the push, so it equals the item's position, and Tag carries it back to
// ItemMouseDown. The third button gets Tag 2 and y = 2 * ItemHeight, and the panel becomes 3 *
// ItemHeight high. ItemHeight and the panel's width must be set beforehand, as AddListButton does.
TGDIPUpDoButton* TGPDropPanel::AddItemButton(const QString& text) {
  auto* b = new TGDIPUpDoButton(this);
  const int index = static_cast<int>(Buttons.size());
  Buttons.push_back(b);
  resize(width(), static_cast<int>(Buttons.size()) * ItemHeight);
  b->Tag = index;
  b->setGeometry(0, index * ItemHeight, width(), ItemHeight);
  b->SetCaption(text);
  b->LightAlpha = 255;
  b->LightAngle = 90;
  b->setObjectName(QStringLiteral("Drop_%1").arg(index));
  b->show();
  return b;
}

void TGPDropPanel::keyPressEvent(QKeyEvent* e) {
  const int n = static_cast<int>(Buttons.size());
  // Moves the highlight from one button to another. Both the old and the new index must be in
  // range, which the callers below check first.
  auto point = [&](int next) {
    Buttons[PointedItem]->ResetState();
    PointedItem = next;
    Buttons[PointedItem]->SetState(1);
  };
  if (e->key() == Qt::Key_Alt || (e->modifiers() & Qt::AltModifier) || e->key() == Qt::Key_Escape) {
    if (CloseCallback) CloseCallback();
  } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (PointedItem >= 0 && PointedItem < n) {
      // Enter is turned into a left press on the pointed button, so keyboard and mouse choose an
      // item by the same path. sendEvent delivers at once, so the choice is done when it returns.
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Buttons[PointedItem]->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Buttons[PointedItem], &press);
    }
  } else if (e->key() == Qt::Key_Up) {
    // The highlight stops at both ends and does not wrap: with three items, Up on 0 and Down on 2
    // do nothing, though the key is still accepted.
    if (PointedItem > 0 && PointedItem < n) point(PointedItem - 1);
  } else if (e->key() == Qt::Key_Down) {
    if (PointedItem >= 0 && PointedItem < n - 1) point(PointedItem + 1);
  } else {
    return QWidget::keyPressEvent(e);
  }
  e->accept();
}

// If the list also closed here with the pointer on the arrow, the arrow's press would find it
// closed and open it again.
void TGPDropPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Losing activation closes the list, unless the pointer is on the arrow, whose click closes it.
  if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !(Arrow && Arrow->Hovered()))
    if (CloseCallback) CloseCallback();
}

// ---- TPanelCaptionCombo

TPanelCaptionCombo::TPanelCaptionCombo(TCustomGpCombobox* combo) : TInFlatePanelGDIP(combo->parentWidget()), Combo(combo) {
  HoverInflate = 0;
}

// The panel is a child of the combo's parent, not of the combo, so it can be destroyed first and
// has to tell the combo.
TPanelCaptionCombo::~TPanelCaptionCombo() {
  if (Combo) Combo->CaptionPanelDestroyed();
}

// ---- TCustomGpCombobox

TCustomGpCombobox::TCustomGpCombobox(QWidget* parent) : TCustomControlForMe(parent) {
  setFocusPolicy(Qt::TabFocus);
  resize(250, 40);
  body_ = new TControlPanel(this);
  body_->HostControl = this;
  body_->SetColor1(EditColor1);
  body_->SetColor2(EditColor2);
  body_->SetDefaultTextColor(textColor_);
  body_->AddTextItem(QStringLiteral("GPCompoBox"), QPointF(5, 3));
  arrow_ = new TGDIPUpDoButton(this);
  arrow_->setObjectName(QStringLiteral("FLECHE"));
  // ItemMouseDown tells the arrow from the item buttons by this tag; item buttons carry their
  // index instead.
  arrow_->Tag = 352;
  arrow_->HostControl = this;
  arrow_->SetRadius(2);
  arrow_->SetLightRadius(2);
  arrow_->LightAlpha = 255;
  arrow_->LightAngle = 90;
  arrow_->SetColor1(DropBtnColor1);
  arrow_->SetColor2(DropBtnColor2);
  arrow_->SetColorUp1(DropBtnUpColor1);
  arrow_->SetColorUp2(DropBtnUpColor2);
  arrow_->AddSymbol(0, 0, 20, 20, 1, arrowColor_, true, DrawArrowSymbol);
  // The list takes its starting width from the combo, so it is created after the resize above.
  drop_ = new TGPDropPanel(this);
  drop_->Arrow = arrow_;
  drop_->CloseCallback = [this] { CloseList(); };
  drop_->hide();
  // Add reports through OnAdd, while Set, Clear and Assign report through OnChange. Both ways end
  // in SetItems, which brings buttons and selection in line with the lines.
  items_.OnAdd = [this](int index, const QString&) { ItemAdded(index); };
  items_.OnChange = [this] { SetItems(items_.Lines()); };
  Layout();
}

// Neither is a child of the combo, so Qt would not delete them with it. The caption panel may
// already have gone with the parent; its guarded pointer is then null and the delete does nothing.
TCustomGpCombobox::~TCustomGpCombobox() {
  delete drop_;
  delete captionPanel_.data();
}

void TCustomGpCombobox::ShowText(const QString& text) {
  body_->SetTextItem(0, text, isEnabled() ? textColor_ : kDisabledGrey);
}

// Symbol 0 is the arrow. arrowParam_ is 3 while the list is open and 1 once CloseList has run, and
// DrawArrowSymbol turns it into a direction.
void TCustomGpCombobox::RewriteArrow() {
  arrow_->UpdateSymbol(0, 0, 0, arrow_->width(), arrow_->height(), arrowParam_,
                       isEnabled() ? arrowColor_ : kDisabledGrey, true);
  arrow_->UpdateColors();
}

void TCustomGpCombobox::Layout() {
  // A non-zero updateCount_ means AddListButton is at work; it calls Layout() itself when the
  // count is back to 0.
  if (updateCount_ > 0 || width() <= 0 || height() <= 0) return;
  const int h = height();
  // The arrow is a square at the right end and the body takes what is left. At 250 x 40 the arrow
  // is 40 x 40 at x = 210, the body is 210 wide and its font size is 24.
  arrow_->setGeometry(width() - h, 0, h, h);
  body_->setGeometry(0, 0, std::max(0, width() - h), h);
  body_->LightLeftBorder = R(0.1 * h);
  body_->LightTopBorder = R(0.1 * h);
  body_->SetRadius(10);
  body_->SetTextItemPosition(0, QPointF(5, R(0.15 * h)));
  body_->SetItemFontSize(R(0.6 * h));
  arrow_->SetLightRadius(R(0.2 * h));
  RewriteArrow();
  ApplyListButtonLayout();
  body_->RepaintAll();
  if (HasCaption()) PlaceCaption();
}

// Each row is as high as the body and as wide as the whole combo. Three items under a 250 x 40
// combo give a list of 250 x 120. It depends on the body's geometry and font size, so Layout()
// sets those first.
void TCustomGpCombobox::ApplyListButtonLayout() {
  const int bh = body_->height();
  for (size_t i = 0; i < drop_->Buttons.size(); ++i) {
    TGDIPUpDoButton* b = drop_->Buttons[i];
    b->setGeometry(0, static_cast<int>(i) * bh, width(), bh);
    b->SetFontSize(body_->ItemFontSize());
    b->SetShadowSize(body_->ItemFontSize());
    b->SetShadowWidth(4);
    b->SetRadius(4);
    b->SetLightRadius(20);
    b->SetLightBorderL(0.03f);
    b->SetLightBorderR(0.03f);
    b->SetLightBorderT(0.02f);
    b->SetLightBorderB(0.02f);
  }
  drop_->ItemHeight = bh;
  drop_->resize(width(), bh * static_cast<int>(drop_->Buttons.size()));
  // The list is a separate window and needs screen coordinates. Moving the combo does not move it,
  // which is why ItemMouseDown comes through here before each show.
  drop_->move(mapToGlobal(QPoint(0, body_->height())));
}

void TCustomGpCombobox::AddListButton(const QString& text) {
  // Holds Layout() back until the button has its host and colours; then one pass sizes all the
  // rows.
  ++updateCount_;
  drop_->ItemHeight = body_->height();
  drop_->resize(width(), drop_->height());
  TGDIPUpDoButton* b = drop_->AddItemButton(text);
  b->HostControl = this;
  b->SetColor1(ItemColor1);
  b->SetColor2(ItemColor2);
  b->SetColorUp1(ItemSelectColor1);
  b->SetColorUp2(ItemSelectColor2);
  b->Captioncolor = ItemCaptioncolor;
  b->CaptionLeftPadding = 6;  // the text clear of the rounded edge
  if (--updateCount_ == 0) Layout();
}

// Called after the line is already in items_. Surplus buttons are dropped and, if exactly one is
// missing, it is made here; SetItems then makes up any larger gap.
void TCustomGpCombobox::ItemAdded(int index) {
  if (index >= items_.Count()) return;
  while (static_cast<int>(drop_->Buttons.size()) > items_.Count()) {
    delete drop_->Buttons.back();
    drop_->Buttons.pop_back();
  }
  if (items_.Count() == static_cast<int>(drop_->Buttons.size()) + 1) AddListButton(items_[index]);
  SetItems(items_.Lines());
}

void TCustomGpCombobox::SetItems(const QStringList& lines) {
  if (lines != items_.Lines()) {
    // Assigned from outside: take the lines without coming back here.
    auto change = std::move(items_.OnChange);
    items_.Assign(lines);
    items_.OnChange = std::move(change);
  }
  // The key joins the lines and adds their count, so that different lists cannot pass as equal:
  // one line "a\nb" gives "a\nb\n#1", while the two lines "a" and "b" give "a\nb\n#2". An equal
  // key returns early and leaves the selection alone.
  const QString all = lines.join(QLatin1Char('\n')) + QStringLiteral("\n#%1").arg(lines.size());
  if (all == lastItemsText_) return;
  lastItemsText_ = all;
  // The list is closed before its buttons are deleted or added. OnChangeItem then runs with the
  // new lines in place but the former selection, since the buttons and the index are updated
  // below.
  if (listOpen_) CloseList();
  if (OnChangeItem) OnChangeItem(*this);
  while (static_cast<int>(drop_->Buttons.size()) > items_.Count()) {
    delete drop_->Buttons.back();
    drop_->Buttons.pop_back();
  }
  while (static_cast<int>(drop_->Buttons.size()) < items_.Count())
    AddListButton(items_[static_cast<int>(drop_->Buttons.size())]);
  drop_->resize(width(), drop_->ItemHeight * static_cast<int>(drop_->Buttons.size()));
  for (size_t i = 0; i < drop_->Buttons.size(); ++i) drop_->Buttons[i]->SetCaption(items_[static_cast<int>(i)]);
  if (items_.Count() < 2) {
    // Nothing shown, nothing selected: the selection never points past the items.
    itemIndex_ = -1;
    currentText_.clear();
    ShowText(QString());
  } else {
    itemIndex_ = 0;
    currentText_ = items_[0];
    ShowText(currentText_);
  }
}

// Out-of-range indexes are clamped: with three items 7 becomes 2, and -5 becomes -1, which clears
// the text. An empty list leaves everything as it was. OnChange is not called from here; Step
// calls it itself.
void TCustomGpCombobox::SetItemIndex(int index) {
  if (items_.Count() == 0) return;
  if (index > items_.Count() - 1) index = items_.Count() - 1;
  if (index < 0) index = -1;
  itemIndex_ = index;
  currentText_ = index < 0 ? QString() : items_[index];
  ShowText(currentText_);
}

// Handles a press on the arrow (352) or on an item (its index). OnMouseDown hears of each press,
// even with no items; an empty combo then stops, so its list does not open.
void TCustomGpCombobox::ItemMouseDown(int tag) {
  if (OnMouseDown) OnMouseDown(*this, tag);
  const int n = static_cast<int>(drop_->Buttons.size());
  if (n == 0) return;
  // The editor lies over the body and would stay there beside the opening list, so it is hidden
  // without committing its text.
  if (tag == 352 && !listOpen_ && editor_ && editor_->isVisible()) editor_->hide();
  if (tag != 352) {
    if (tag < 0 || tag >= items_.Count()) return;
    // Compared before itemIndex_ is overwritten, so choosing the current item again closes the
    // list without calling OnChange.
    const bool moved = tag != itemIndex_;
    itemIndex_ = tag;
    currentText_ = items_[tag];
    ShowText(currentText_);
    // Remembered so that the next opening highlights this item. The list is closed before
    // OnChange, so a handler finds the combo settled.
    drop_->PointedItem = tag;
    CloseList();
    if (moved && OnChange) OnChange(*this);
    return;
  }
  if (listOpen_) {
    CloseList();
    return;
  }
  // A button may still show its state from the last time the list was open, so all are reset
  // before the pointed one is highlighted.
  for (TGDIPUpDoButton* b : drop_->Buttons) b->ResetState();
  arrowParam_ = 3;
  RewriteArrow();
  ApplyListButtonLayout();
  drop_->show();
  if (drop_->PointedItem >= 0 && drop_->PointedItem < n) drop_->Buttons[drop_->PointedItem]->SetState(1);
  listOpen_ = 1;
}

// Also runs when the list is already closed, as changeEvent calls it without checking; it then
// just restores the arrow.
void TCustomGpCombobox::CloseList() {
  drop_->hide();
  listOpen_ = 0;
  arrowParam_ = 1;
  RewriteArrow();
}

// Opening goes through the arrow's path, so OnMouseDown is called with 352; closing by key does
// not call it.
void TCustomGpCombobox::ToggleList() {
  if (listOpen_) CloseList();
  else ItemMouseDown(352);
}

// The selection moves by one; OnChange only when it did move.
void TCustomGpCombobox::Step(int direction) {
  // With nothing selected (-1), Down selects item 0 and Up does nothing. At the last item Down
  // sets the same index again, so the comparison at the end finds no move.
  const int before = itemIndex_;
  if (direction < 0) {
    if (itemIndex_ > 0) SetItemIndex(itemIndex_ - 1);
  } else if (items_.Count() > 0) {
    SetItemIndex(std::min(itemIndex_ + 1, items_.Count() - 1));
  }
  if (editor_ && editor_->isVisible() && itemIndex_ >= 0) editor_->setText(currentText_);
  if (itemIndex_ != before && OnChange) OnChange(*this);
}

void TCustomGpCombobox::BodyMouseLeave() {
  // The editor taking the pointer just after the edit started is no leave.
  if (!EditStarted) {
    // Text typed but not committed is dropped: the editor goes back to currentText_ before it is
    // hidden. An open list stays if the pointer has moved onto it.
    if (editor_ && editor_->isVisible()) {
      editor_->setText(currentText_);
      editor_->hide();
    }
    if (listOpen_ && !drop_->underMouse()) CloseList();
  }
  // The flag covers one leave only; the next one closes the editor as usual.
  EditStarted = 0;
}

// The editor exists only while the combo is writable, and the other methods test editor_ for null
// to know this. Turning read-only on deletes it along with any uncommitted text.
void TCustomGpCombobox::SetReadOnly(bool value) {
  readOnly_ = value;
  if (value) {
    delete editor_;
    editor_ = nullptr;
    return;
  }
  if (editor_) return;
  editor_ = new TControlEdit(body_);
  editor_->setGeometry(body_->rect());
  editor_->setFont(MakeFont(QStringLiteral("Arial"), R(0.7 * height())));
  editor_->setText(currentText_);
  editor_->hide();
  editor_->OnCommit = [this] { CommitEdit(); };
  // currentText_ is left untouched, so the body still shows the old text and StartEdit fills the
  // cleared editor from it.
  editor_->OnAbandon = [this] {
    editor_->clear();
    editor_->hide();
  };
}

void TCustomGpCombobox::StartEdit() {
  if (!editor_) return;
  // Layout() does not resize the editor, so it is fitted to the body at each start.
  editor_->setGeometry(body_->rect());
  editor_->setText(currentText_);
  editor_->show();
  editor_->setFocus();
  EditStarted = 1;
}

void TCustomGpCombobox::CommitEdit() {
  if (!editor_) return;
  currentText_ = editor_->text();
  // The index is saved because items_.Set calls OnChange, which leads to SetItems and resets the
  // selection. If item 2 is renamed, itemIndex_ becomes 0 inside Set and is put back to 2
  // afterwards. With no item selected the text is shown but not stored in the list.
  const int index = itemIndex_;
  if (index >= 0 && index < items_.Count()) {
    items_.Set(index, currentText_);
    // Renaming an item keeps it selected.
    itemIndex_ = index;
    currentText_ = items_[index];
    drop_->Buttons[index]->SetCaption(currentText_);
  }
  editor_->hide();
  ShowText(currentText_);
}

// 37 is left and any other key moves right; TControlPanel sends 37 or 39.
void TCustomGpCombobox::MoveCaret(int key) {
  if (!editor_) return;
  editor_->setCursorPosition(editor_->cursorPosition() + (key == 37 ? -1 : 1));
}

void TCustomGpCombobox::SetArrowColor(ARGB c) {
  arrowColor_ = c;
  RewriteArrow();
}

void TCustomGpCombobox::SetTextColor(ARGB c) {
  textColor_ = c;
  // The text is read back from the body because it can differ from currentText_, as the
  // constructor's first text does.
  ShowText(body_->TextItem(0).Text);
}

void TCustomGpCombobox::SetEditColors(ARGB c1, ARGB c2) {
  EditColor1 = c1, EditColor2 = c2;
  body_->SetColor1(c1);
  body_->SetColor2(c2);
  body_->RepaintAll();
}

// The colours are kept for buttons made later by AddListButton, and the existing buttons are
// recoloured at once.
void TCustomGpCombobox::SetItemColors(ARGB c1, ARGB c2, ARGB s1, ARGB s2) {
  ItemColor1 = c1, ItemColor2 = c2, ItemSelectColor1 = s1, ItemSelectColor2 = s2;
  for (TGDIPUpDoButton* b : drop_->Buttons) SetFaceColours(*b, c1, c2, s1, s2);
}

void TCustomGpCombobox::SetItemCaptionColor(ARGB c) {
  ItemCaptioncolor = c;
  for (TGDIPUpDoButton* b : drop_->Buttons) {
    b->Captioncolor = c;
    b->UpdateColors();
  }
}

void TCustomGpCombobox::SetDropBtnColors(ARGB c1, ARGB c2, ARGB u1, ARGB u2) {
  DropBtnColor1 = c1, DropBtnColor2 = c2, DropBtnUpColor1 = u1, DropBtnUpColor2 = u2;
  SetFaceColours(*arrow_, c1, c2, u1, u2);
}

void TCustomGpCombobox::SetHasCaption(bool value) {
  if (value == hasCaption_) return;
  hasCaption_ = value;
  if (!value) {
    delete captionPanel_.data();
    return;
  }
  auto* p = new TPanelCaptionCombo(this);
  captionPanel_ = p;
  hasCaption_ = true;
  // The panel needs its style and text item 0 before PlaceCaption, which sets the position of that
  // item and measures with its font.
  StyleCaptionPanel(*p, EditColor1, EditColor2, CaptionColor);
  p->AddTextItem(caption_, QPointF(0, 0));
  p->setVisible(isVisible() || !isHidden());
  PlaceCaption();
}

void TCustomGpCombobox::SetCaption(const QString& text) {
  caption_ = text;
  if (!captionPanel_) return;
  PlaceCaption();
  captionPanel_->SetTextItem(0, text, CaptionColor);
}

void TCustomGpCombobox::SetCaptionPos(TCaptionPosition pos) {
  captionPos_ = pos;
  PlaceCaption();
}

void TCustomGpCombobox::SetCaptionRate(float rate) {
  captionRate_ = rate;
  PlaceCaption();
}

void TCustomGpCombobox::SetCaptionParentWidth(bool value) {
  captionParentWidth_ = value;
  PlaceCaption();
}

// The panel is a sibling of the combo, so both geometries share the parent's coordinates. Its
// height is the combo's times captionRate_: at 40 and 0.5 it is 20, with font size 16. A measured
// text of 61.3 then gives a width of 62 + R(1.2) + 2. BeginUpdate and EndUpdate bracket the
// changes.
void TCustomGpCombobox::PlaceCaption() {
  TPanelCaptionCombo* p = captionPanel_;
  if (!hasCaption_ || !p) return;
  p->BeginUpdate();
  const int ch = R(height() * captionRate_);
  p->SetItemFontSize(0.8f * ch);
  int cw;
  if (isHidden()) cw = 0;
  else if (captionParentWidth_ || caption_.isEmpty()) cw = width();
  else cw = static_cast<int>(std::ceil(p->MeasureTextWidth(caption_))) + R(0.06 * ch) + 2;
  p->setGeometry(QRect(CaptionOrigin(geometry(), captionPos_, cw, ch), QSize(cw, ch)));
  p->SetTextItemPosition(0, QPointF(cw * 0.03, ch / 10.0));
  p->EndUpdate();
}

void TCustomGpCombobox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TCustomGpCombobox::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // A sibling does not travel with the combo, so the caption is placed again after each move.
  if (HasCaption()) PlaceCaption();
}

void TCustomGpCombobox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  arrow_->setEnabled(isEnabled());
  // An open list must not outlive the change to disabled, so it is closed before the text and the
  // arrow are recoloured.
  CloseList();
  ShowText(body_->TextItem(0).Text);
  RewriteArrow();
}

void TCustomGpCombobox::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt shows children with their parent but not siblings, so the caption follows by hand.
  // PlaceCaption runs again because it gives a hidden combo's caption a width of 0.
  if (captionPanel_) {
    captionPanel_->show();
    PlaceCaption();
  }
}

void TCustomGpCombobox::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // A hide event also comes when just the parent is hidden. isHidden() is then false and the
  // caption is left alone: it disappears with the shared parent and returns with it.
  if (captionPanel_ && isHidden()) captionPanel_->hide();
  if (listOpen_) CloseList();
}

}  // namespace vocaris
