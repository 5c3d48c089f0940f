#include "controls/gdip_inputs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;

struct AutoRepeat {
  QPointer<TCustomControlForMe> control;
  int direction = 0;
  QTimer* timer = nullptr;
};
AutoRepeat& Repeat() {
  static AutoRepeat r;
  if (!r.timer) {
    r.timer = new QTimer(QCoreApplication::instance());
    r.timer->setSingleShot(true);
    QObject::connect(r.timer, &QTimer::timeout, [] { AutoRepeatTick(); });
  }
  return r;
}
}  // namespace

// ---- Auto-repeat

void StartAutoRepeat(TCustomControlForMe* control, int direction) {
  AutoRepeat& r = Repeat();
  r.control = control;
  r.direction = direction;
  control->RepeatDirection = static_cast<uint8_t>(direction);
  r.timer->start(200);
}

void StopAutoRepeat(TCustomControlForMe* control) {
  AutoRepeat& r = Repeat();
  if (control) control->RepeatDirection = 0;
  r.direction = 0;
  r.timer->stop();
  r.control = nullptr;
}

void AutoRepeatTick() {
  AutoRepeat& r = Repeat();
  if (!r.control || r.direction == 0) {
    StopAutoRepeat(r.control);
    return;
  }
  r.control->Step(r.direction);
  if (r.direction != 0 && r.control) r.timer->start(50);
}

TCustomControlForMe* AutoRepeatControl() { return Repeat().control; }
int AutoRepeatInterval() { return Repeat().timer->isActive() ? Repeat().timer->interval() : 0; }

TCustomControlForMe::~TCustomControlForMe() {
  if (AutoRepeatControl() == this) StopAutoRepeat(this);
}

// ---- Symbols

void DrawArrowSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
  if (h <= 0) return;
  static constexpr int direction[4] = {2, 1, 0, 3};
  if (param < 0 || param > 3) return;
  // A margin, so that the arrow sits inside the rounded face.
  const float mx = w * 0.22f, my = h * 0.22f;
  FillArrow(direction[param], g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
}

void DrawNavigatorSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
  if (h <= 0) return;
  const int dir = param & 0xFFFF;
  const float mx = w * 0.28f, my = h * 0.28f;
  if ((param >> 16) == 1) FillArrowBar(dir, g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
  else FillArrow(dir, g, color, x + mx, y + my, w - 2 * mx, h - 2 * my);
}

// ---- TControlPanel

TControlPanel::TControlPanel(QWidget* parent) : TCustomLigthPanelGdp(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TControlPanel::enterEvent(QEnterEvent* e) {
  TCustomLigthPanelGdp::enterEvent(e);
  hovered_ = true;
  if (!(HostControl && HostControl->ListOpen())) setFocus(Qt::MouseFocusReason);
}

void TControlPanel::leaveEvent(QEvent* e) {
  TCustomLigthPanelGdp::leaveEvent(e);
  if (!hovered_) return;
  hovered_ = false;
  if (!HostControl) return;
  HostControl->BodyMouseLeave();
  if (HostControl->AutoRepeats()) StopAutoRepeat(HostControl);
}

// Keys count by their key codes only: a typed character is never taken for an arrow.
void TControlPanel::keyPressEvent(QKeyEvent* e) {
  if (!hovered_ || !HostControl) return TCustomLigthPanelGdp::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      HostControl->MoveCaret(e->key() == Qt::Key_Left ? 37 : 39);
      break;
    case Qt::Key_Up:
      HostControl->Step(-1);
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StartAutoRepeat(HostControl, -1);
      break;
    case Qt::Key_Down:
      // The combo box takes Down as its dialog key: it opens or closes the list.
      if (auto* combo = dynamic_cast<TCustomGpCombobox*>(HostControl)) {
        combo->ToggleList();
        break;
      }
      HostControl->Step(+1);
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StartAutoRepeat(HostControl, +1);
      break;
    default: return TCustomLigthPanelGdp::keyPressEvent(e);
  }
  e->accept();
}

void TControlPanel::keyReleaseEvent(QKeyEvent* e) {
  if (!hovered_ || !HostControl) return TCustomLigthPanelGdp::keyReleaseEvent(e);
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: HostControl->Activate(); break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (HostControl->AutoRepeats() && !e->isAutoRepeat()) StopAutoRepeat(HostControl);
      break;
    default: return TCustomLigthPanelGdp::keyReleaseEvent(e);
  }
  e->accept();
}

void TControlPanel::wheelEvent(QWheelEvent* e) {
  if (!hovered_ || !HostControl) return e->ignore();
  const int delta = e->angleDelta().y();
  if (delta != 0) HostControl->Step(delta < 0 ? +1 : -1);
  e->accept();
}

void TControlPanel::mousePressEvent(QMouseEvent* e) {
  TCustomLigthPanelGdp::mousePressEvent(e);
  if (HostControl && e->button() == Qt::LeftButton) HostControl->BodyClicked();
}

void TControlPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  TCustomLigthPanelGdp::mouseDoubleClickEvent(e);
  if (HostControl && e->button() == Qt::LeftButton) HostControl->BodyClicked();
}

// ---- TControlEdit

void TControlEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (OnCommit) OnCommit();
  } else if (e->key() == Qt::Key_Escape) {
    if (OnAbandon) OnAbandon();
  } else {
    return QLineEdit::keyPressEvent(e);
  }
  e->accept();
}

void TControlEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  if (OnCommit) OnCommit();
}

// ---- TGDIPUpDoButton

TGDIPUpDoButton::TGDIPUpDoButton(QWidget* parent) : TRoundRectButton(parent) {
  SetBorderWidth(1);
  CaptionHAlign = haLeft;
  setFocusPolicy(Qt::StrongFocus);
}

void TGDIPUpDoButton::enterEvent(QEnterEvent* e) {
  TRoundRectButton::enterEvent(e);
  hovered_ = true;
  if (!(HostControl && dynamic_cast<TCustomGpCombobox*>(HostControl) && HostControl->ListOpen()))
    setFocus(Qt::MouseFocusReason);
}

void TGDIPUpDoButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  TRoundRectButton::leaveEvent(e);
}

void TGDIPUpDoButton::mousePressEvent(QMouseEvent* e) {
  TRoundRectButton::mousePressEvent(e);
  auto* owner = dynamic_cast<TCustomControlForMe*>(parentWidget());
  TCustomControlForMe* target = owner && owner->TakesOwnButtonPresses() ? owner : (HostControl ? HostControl : owner);
  if (e->button() == Qt::LeftButton && HostControl && HostControl->AutoRepeats() && (Tag == 11 || Tag == 22)) {
    const int dir = Tag == 11 ? +1 : -1;
    HostControl->Step(dir);
    StartAutoRepeat(HostControl, dir);
  }
  if (target) target->ButtonPressed(*this);
}

void TGDIPUpDoButton::mouseReleaseEvent(QMouseEvent* e) {
  TRoundRectButton::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && HostControl && HostControl->AutoRepeats()) StopAutoRepeat(HostControl);
}

void TGDIPUpDoButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TGDIPUpDoButton::keyPressEvent(QKeyEvent* e) {
  if (hovered_ && HostControl && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    HostControl->Activate();
    e->accept();
    return;
  }
  TRoundRectButton::keyPressEvent(e);
}

void TGDIPUpDoButton::wheelEvent(QWheelEvent* e) {
  if (hovered_ && HostControl && HostControl->AutoRepeats() && e->angleDelta().y() != 0) {
    HostControl->Step(e->angleDelta().y() < 0 ? +1 : -1);
    e->accept();
    return;
  }
  e->ignore();
}

// ---- TCGPStringList

int TCGPStringList::Add(const QString& s) {
  lines_.append(s);
  const int index = Count() - 1;
  if (OnAdd) OnAdd(index, s);
  return index;
}

void TCGPStringList::Set(int index, const QString& s) {
  if (index < 0 || index >= Count()) return;
  lines_[index] = s;
  if (OnChange) OnChange();
}

void TCGPStringList::Clear() {
  lines_.clear();
  if (OnChange) OnChange();
}

void TCGPStringList::Assign(const QStringList& lines) {
  lines_ = lines;
  if (OnChange) OnChange();
}

// ---- TGPDropPanel

TGPDropPanel::TGPDropPanel(TCustomGpCombobox* combo)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint), Combo(combo) {
  setFocusPolicy(Qt::StrongFocus);
  resize(combo->width(), 0);
}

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
  auto point = [&](int next) {
    Buttons[PointedItem]->ResetState();
    PointedItem = next;
    Buttons[PointedItem]->SetState(1);
  };
  if (e->key() == Qt::Key_Alt || (e->modifiers() & Qt::AltModifier) || e->key() == Qt::Key_Escape) {
    if (CloseCallback) CloseCallback();
  } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (PointedItem >= 0 && PointedItem < n) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Buttons[PointedItem]->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Buttons[PointedItem], &press);
    }
  } else if (e->key() == Qt::Key_Up) {
    if (PointedItem > 0 && PointedItem < n) point(PointedItem - 1);
  } else if (e->key() == Qt::Key_Down) {
    if (PointedItem >= 0 && PointedItem < n - 1) point(PointedItem + 1);
  } else {
    return QWidget::keyPressEvent(e);
  }
  e->accept();
}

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
  drop_ = new TGPDropPanel(this);
  drop_->Arrow = arrow_;
  drop_->CloseCallback = [this] { CloseList(); };
  drop_->hide();
  items_.OnAdd = [this](int index, const QString&) { ItemAdded(index); };
  items_.OnChange = [this] { SetItems(items_.Lines()); };
  Layout();
}

TCustomGpCombobox::~TCustomGpCombobox() {
  delete drop_;
  delete captionPanel_.data();
}

void TCustomGpCombobox::ShowText(const QString& text) {
  body_->SetTextItem(0, text, isEnabled() ? textColor_ : kDisabledGrey);
}

void TCustomGpCombobox::RewriteArrow() {
  arrow_->UpdateSymbol(0, 0, 0, arrow_->width(), arrow_->height(), arrowParam_,
                       isEnabled() ? arrowColor_ : kDisabledGrey, true);
  arrow_->UpdateColors();
}

void TCustomGpCombobox::Layout() {
  if (updateCount_ > 0 || width() <= 0 || height() <= 0) return;
  const int h = height();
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
  drop_->move(mapToGlobal(QPoint(0, body_->height())));
}

void TCustomGpCombobox::AddListButton(const QString& text) {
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
  const QString all = lines.join(QLatin1Char('\n')) + QStringLiteral("\n#%1").arg(lines.size());
  if (all == lastItemsText_) return;
  lastItemsText_ = all;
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

void TCustomGpCombobox::SetItemIndex(int index) {
  if (items_.Count() == 0) return;
  if (index > items_.Count() - 1) index = items_.Count() - 1;
  if (index < 0) index = -1;
  itemIndex_ = index;
  currentText_ = index < 0 ? QString() : items_[index];
  ShowText(currentText_);
}

void TCustomGpCombobox::ItemMouseDown(int tag) {
  if (OnMouseDown) OnMouseDown(*this, tag);
  const int n = static_cast<int>(drop_->Buttons.size());
  if (n == 0) return;
  if (tag == 352 && !listOpen_ && editor_ && editor_->isVisible()) editor_->hide();
  if (tag != 352) {
    if (tag < 0 || tag >= items_.Count()) return;
    const bool moved = tag != itemIndex_;
    itemIndex_ = tag;
    currentText_ = items_[tag];
    ShowText(currentText_);
    drop_->PointedItem = tag;
    CloseList();
    if (moved && OnChange) OnChange(*this);
    return;
  }
  if (listOpen_) {
    CloseList();
    return;
  }
  for (TGDIPUpDoButton* b : drop_->Buttons) b->ResetState();
  arrowParam_ = 3;
  RewriteArrow();
  ApplyListButtonLayout();
  drop_->show();
  if (drop_->PointedItem >= 0 && drop_->PointedItem < n) drop_->Buttons[drop_->PointedItem]->SetState(1);
  listOpen_ = 1;
}

void TCustomGpCombobox::CloseList() {
  drop_->hide();
  listOpen_ = 0;
  arrowParam_ = 1;
  RewriteArrow();
}

void TCustomGpCombobox::ToggleList() {
  if (listOpen_) CloseList();
  else ItemMouseDown(352);
}

// The selection moves by one; OnChange only when it did move.
void TCustomGpCombobox::Step(int direction) {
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
    if (editor_ && editor_->isVisible()) {
      editor_->setText(currentText_);
      editor_->hide();
    }
    if (listOpen_ && !drop_->underMouse()) CloseList();
  }
  EditStarted = 0;
}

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
  editor_->OnAbandon = [this] {
    editor_->clear();
    editor_->hide();
  };
}

void TCustomGpCombobox::StartEdit() {
  if (!editor_) return;
  editor_->setGeometry(body_->rect());
  editor_->setText(currentText_);
  editor_->show();
  editor_->setFocus();
  EditStarted = 1;
}

void TCustomGpCombobox::CommitEdit() {
  if (!editor_) return;
  currentText_ = editor_->text();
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
  ShowText(body_->TextItem(0).Text);
}

void TCustomGpCombobox::SetEditColors(ARGB c1, ARGB c2) {
  EditColor1 = c1, EditColor2 = c2;
  body_->SetColor1(c1);
  body_->SetColor2(c2);
  body_->RepaintAll();
}

void TCustomGpCombobox::SetItemColors(ARGB c1, ARGB c2, ARGB s1, ARGB s2) {
  ItemColor1 = c1, ItemColor2 = c2, ItemSelectColor1 = s1, ItemSelectColor2 = s2;
  for (TGDIPUpDoButton* b : drop_->Buttons) {
    b->SetColor1(c1);
    b->SetColor2(c2);
    b->SetColorUp1(s1);
    b->SetColorUp2(s2);
  }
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
  arrow_->SetColor1(c1);
  arrow_->SetColor2(c2);
  arrow_->SetColorUp1(u1);
  arrow_->SetColorUp2(u2);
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
  p->SetBlendPosition(1, 0.2f);
  p->SetBlendPosition(2, 0.4f);
  p->SetBlendPosition(3, 0.85f);
  p->Colors.SetColorQuiet(0, EditColor1);
  p->Colors.SetColorQuiet(4, EditColor2);
  p->Colors.SetColorQuiet(1, SetAlpha(EditColor1, 150));
  p->Colors.SetColorQuiet(2, SetAlpha(EditColor1, 20));
  p->Colors.SetColorQuiet(3, SetAlpha(EditColor2, 20));
  p->Colors.SetColorQuiet(4, SetAlpha(EditColor2, 60));
  p->SetDefaultTextColor(CaptionColor);
  p->MultiGrad = true;
  p->TypeGradiant = ttgr_Center;
  p->FocusscaleX = 0.9f;
  p->AlphaLight = 0;
  p->SetRadius(10);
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
  QPoint at;
  const QRect g = geometry();
  switch (captionPos_) {
    case pocatLeft: at = QPoint(g.left() - cw, g.top() + R((g.height() - ch) * 0.5)); break;
    case pocatTop: at = QPoint(g.left(), g.top() - ch); break;
    case pocatRight: at = QPoint(g.left() + g.width(), g.top() + R((g.height() - ch) * 0.5)); break;
    case pocatBottom: at = QPoint(g.left(), g.top() + g.height()); break;
  }
  p->setGeometry(QRect(at, QSize(cw, ch)));
  p->SetTextItemPosition(0, QPointF(cw * 0.03, ch / 10.0));
  p->EndUpdate();
}

void TCustomGpCombobox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TCustomGpCombobox::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (HasCaption()) PlaceCaption();
}

void TCustomGpCombobox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  arrow_->setEnabled(isEnabled());
  CloseList();
  ShowText(body_->TextItem(0).Text);
  RewriteArrow();
}

void TCustomGpCombobox::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (captionPanel_) {
    captionPanel_->show();
    PlaceCaption();
  }
}

void TCustomGpCombobox::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (captionPanel_ && isHidden()) captionPanel_->hide();
  if (listOpen_) CloseList();
}

}  // namespace vocaris

namespace vocaris {

// ---- TCustomGpCheckBox

TCustomGpCheckBox::TCustomGpCheckBox(QWidget* parent) : TCustomControlForMe(parent) {
  resize(190, 25);
  box_ = new TGDIPUpDoButton(this);
  box_->setObjectName(QStringLiteral("Case"));
  box_->SetRadius(2);
  box_->HostControl = this;
  box_->SetColor1(0xFF55AAFF);
  box_->SetColor2(0xFFAAFFFF);
  const auto tick = [](int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
    if (param) FillTickSymbol(g, color, x + 0.1f * w, y + 0.1f * h, 0.8f * w, 0.8f * h);
  };
  const auto frame = [](int x, int y, int w, int h, int param, ARGB color, QPainter& g) {
    if (param) DrawGlowFrame(g, color, x, y, w, h);
  };
  box_->AddSymbol(0, 0, 20, 20, 0, checkColor_, true, tick);
  box_->AddSymbol(0, 0, 20, 20, 1, checkColor_, true, frame);
  body_ = new TControlPanel(this);
  body_->HostControl = this;
  body_->SetColor1(color1_);
  body_->SetColor2(color2_);
  body_->SetDefaultTextColor(textColor_);
  body_->AddTextItem(caption_, QPointF(5, 3));
  Layout();
}

void TCustomGpCheckBox::RewriteSymbols() {
  const ARGB c = isEnabled() ? checkColor_ : kDisabledGrey;
  box_->UpdateSymbol(0, 0, 0, box_->width(), box_->height(), checked_ ? 1 : 0, c, true);
  box_->UpdateSymbol(1, 0, 0, box_->width(), box_->height(), doFrame_ ? 1 : 0, c, true);
  box_->UpdateColors();
}

void TCustomGpCheckBox::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const int h = height();
  box_->setGeometry(0, 0, h, h);
  box_->SetLightBorderL(0.13f);
  box_->SetLightBorderT(0.13f);
  box_->SetLightBorderR(0.13f);
  box_->SetLightBorderB(0.13f);
  box_->SetLightRadius(R(0.2 * h));
  body_->setGeometry(h, 0, std::max(0, width() - h), h);
  body_->LightLeftBorder = R(0.1 * h);
  body_->LightTopBorder = R(0.1 * h);
  body_->SetRadius(10);
  body_->SetTextItemPosition(0, QPointF(R(0.1 * h), R(0.15 * h)));
  body_->SetItemFontSize(R(0.6 * h));
  RewriteSymbols();
  body_->RepaintAll();
}

void TCustomGpCheckBox::Toggle() {
  if (!isEnabled()) return;
  SetChecked(!checked_);
  if (OnClick) OnClick(*this);
}

void TCustomGpCheckBox::Activate() {
  Toggle();
  box_->UpdateColors();
}

void TCustomGpCheckBox::SetCaption(const QString& text) {
  caption_ = text;
  body_->SetTextItem(0, text, isEnabled() ? textColor_ : kDisabledGrey);
}

void TCustomGpCheckBox::SetChecked(bool value) {
  checked_ = value;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetDoFrame(bool value) {
  doFrame_ = value;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetCheckColor(ARGB c) {
  checkColor_ = c;
  RewriteSymbols();
}

void TCustomGpCheckBox::SetColor1(ARGB c) {
  color1_ = c;
  body_->SetColor1(c);
  body_->RepaintAll();
}

void TCustomGpCheckBox::SetColor2(ARGB c) {
  color2_ = c;
  body_->SetColor2(c);
  body_->RepaintAll();
}

void TCustomGpCheckBox::SetCheckBtnColor1(ARGB c) {
  box_->SetColor1(c);
  box_->SetColorUp1(0);
}

void TCustomGpCheckBox::SetCheckBtnColor2(ARGB c) {
  box_->SetColor2(c);
  box_->SetColorUp2(c);
  box_->SetColorDown2(0);
}

void TCustomGpCheckBox::SetTextColor(ARGB c) {
  textColor_ = c;
  SetCaption(caption_);
}

void TCustomGpCheckBox::SetLightAlpha(uint8_t value) {
  body_->AlphaLight = value;
  body_->RepaintAll();
}

void TCustomGpCheckBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TCustomGpCheckBox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  box_->setEnabled(isEnabled());
  RewriteSymbols();
  SetCaption(caption_);
}

// ---- TPanelCaptionSingle

TPanelCaptionSingle::TPanelCaptionSingle(QWidget* parent) : TInFlatePanelGDIP(parent) {
  resize(100, 30);
  HoverInflate = 0;
  SetBlendPosition(1, 0.2f);
  SetBlendPosition(2, 0.4f);
  SetBlendPosition(3, 0.85f);
  Colors.SetColorQuiet(0, 0xFF9090FF);
  Colors.SetColorQuiet(4, 0xFFFFFFFE);
  Colors.SetColorQuiet(1, SetAlpha(Colors.GetColor(0), 150));
  Colors.SetColorQuiet(2, SetAlpha(Colors.GetColor(0), 20));
  Colors.SetColorQuiet(3, SetAlpha(Colors.GetColor(4), 20));
  Colors.SetColorQuiet(4, SetAlpha(Colors.GetColor(4), 60));
  SetDefaultTextColor(captionColor_);
  MultiGrad = true;
  TypeGradiant = ttgr_Center;
  FocusscaleX = 0.9f;
  AlphaLight = 0;
  SetRadius(10);
  AddTextItem(caption_, QPointF(5, 5));
  AdjustToHeight();
}

TPanelCaptionSingle::~TPanelCaptionSingle() {
  if (auto* spin = dynamic_cast<TCustomGpSpinEdit*>(client_.data())) spin->CaptionPanelDestroyed();
}

void TPanelCaptionSingle::AdjustToHeight() {
  SetItemFontSize(0.8f * height());
  SetTextItemPosition(0, QPointF(0.1 * height(), 0.09 * height()));
}

void TPanelCaptionSingle::SetCaption(const QString& text) {
  caption_ = text;
  BeginUpdate();
  SetTextItemText(0, text);
  EndUpdate();
}

void TPanelCaptionSingle::SetCaptionColor(ARGB c) {
  SetDefaultTextColor(c);
  captionColor_ = c;
  SetTextItem(0, caption_, c);
}

void TPanelCaptionSingle::SetClient(TCustomControlForMe* control) {
  if (!control) return;
  setParent(control->parentWidget());
  client_ = control;
  control->LayoutCaption();
}

void TPanelCaptionSingle::resizeEvent(QResizeEvent* e) {
  TInFlatePanelGDIP::resizeEvent(e);
  AdjustToHeight();
  RepaintAll();
}

// ---- Arrow-button containers

void ColourArrowButton(TGDIPUpDoButton* b) {
  b->SetColor1(0xFF55AAFF);
  b->SetColor2(0xFFAAFFFF);
  b->SetColorUp1(0xFF55FFAA);
  b->SetColorUp2(0xFF55FFAA);
  b->SetColorDown1(0xFFFFAA55);
  b->SetColorDown2(0xFFFFAA55);
}

TCustomGpUpDownButton::TCustomGpUpDownButton(QWidget* parent) : TCustomControlForMe(parent) {
  resize(40, 25);
  first_ = new TGDIPUpDoButton(this);
  second_ = new TGDIPUpDoButton(this);
  first_->Tag = 11;
  second_->Tag = 22;
  for (TGDIPUpDoButton* b : {first_, second_}) {
    ColourArrowButton(b);
    b->AddSymbol(0, 0, width(), height(), 0, arrowColor_, true, DrawArrowSymbol);
  }
  Layout();
}

void TCustomGpUpDownButton::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const bool stacked = orientation_ == 1;
  const int params[2] = {stacked ? 1 : 0, stacked ? 3 : 2};
  if (stacked) {
    // First (down) at the bottom, second (up) above it.
    const int h1 = height() / 2;
    first_->setGeometry(0, height() - h1, width(), h1);
    second_->setGeometry(0, 0, width(), height() - h1);
  } else {
    const int w1 = width() / 2;
    first_->setGeometry(0, 0, w1, height());
    second_->setGeometry(w1, 0, width() - w1, height());
  }
  int i = 0;
  for (TGDIPUpDoButton* b : {first_, second_}) {
    b->SetRadius(3);
    b->SetLightRadius(std::min(width(), height()));
    b->LightAngle = stacked ? 0 : 90;
    const ARGB c = b->isEnabled() && isEnabled() ? arrowColor_ : b->Symbol(0).Color;
    b->UpdateSymbol(0, 0, 0, b->width(), b->height(), params[i++], c, true);
    b->UpdateColors();
  }
}

void TCustomGpUpDownButton::ButtonPressed(TGDIPUpDoButton& b) {
  if (OnMouseDown) OnMouseDown(*this, b.Tag + 1000, 0);
  if (OnClick) OnClick(*this, &b == first_ ? 1 : 0);
}

void TCustomGpUpDownButton::SetOrientation(uint8_t value) {
  orientation_ = value;
  Layout();
}

void TCustomGpUpDownButton::SetSymbolColor(ARGB c) {
  arrowColor_ = c;
  for (TGDIPUpDoButton* b : {first_, second_}) b->UpdateSymbol(0, 0, 0, b->width(), b->height(), b->Symbol(0).Param, c, true);
  Layout();
}

void TCustomGpUpDownButton::SetButtonColor1(ARGB c) {
  first_->SetColor1(c);
  second_->SetColor1(c);
}

void TCustomGpUpDownButton::SetButtonColor2(ARGB c) {
  first_->SetColor2(c);
  second_->SetColor2(c);
}

void TCustomGpUpDownButton::SetHostControl(TCustomControlForMe* host) {
  first_->HostControl = host;
  second_->HostControl = host;
}

namespace {
void ShowArrow(TGDIPUpDoButton* b, ARGB colour, bool enabled) {
  const TSymbol& s = b->Symbol(0);
  b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, colour, true);
  if (!enabled) b->ResetState();
  b->setEnabled(enabled);
  b->UpdateColors();
}
}  // namespace

// Stacked: the second button is the up arrow, the first the down arrow.
void TCustomGpUpDownButton::ShowAtMaximum() {
  if (!isEnabled()) return;
  ShowArrow(first_, arrowColor_, true);
  ShowArrow(second_, kDisabledGrey, false);
}

void TCustomGpUpDownButton::ShowAtMinimum() {
  if (!isEnabled()) return;
  ShowArrow(first_, kDisabledGrey, false);
  ShowArrow(second_, arrowColor_, true);
}

void TCustomGpUpDownButton::ShowInRange() {
  if (!isEnabled()) return;
  ShowArrow(first_, arrowColor_, true);
  ShowArrow(second_, arrowColor_, true);
}

void TCustomGpUpDownButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

TCustomGpNavigator::TCustomGpNavigator(QWidget* parent) : TCustomControlForMe(parent) {
  resize(200, 30);
  const int tags[4] = {33, 11, 22, 44};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new TGDIPUpDoButton(this);
    buttons_[i]->Tag = tags[i];
    ColourArrowButton(buttons_[i]);
    buttons_[i]->AddSymbol(0, 0, 20, 20, 0, arrowColor_, true, DrawNavigatorSymbol);
  }
  Layout();
}

void TCustomGpNavigator::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const bool row = orientation_ == 0;
  // Direction and bar of first, previous, next, last.
  const int rowParams[4] = {2 | 1 << 16, 2, 0, 0 | 1 << 16};
  const int columnParams[4] = {1 | 1 << 16, 1, 3, 3 | 1 << 16};
  for (int i = 0; i < 4; ++i) {
    TGDIPUpDoButton* b = buttons_[i];
    if (row) {
      const int w = width() / 4;
      b->setGeometry(i * w, 0, i == 3 ? width() - 3 * w : w, height());
      b->LightAngle = 90;
    } else {
      // Top to bottom: last, next, previous, first.
      const int h = height() / 4;
      const int slot = 3 - i;
      b->setGeometry(0, slot * h, width(), slot == 3 ? height() - 3 * h : h);
      b->LightAngle = 0;
    }
    b->SetRadius(3);
    b->SetLightRadius(std::min(width(), height()));
    b->UpdateSymbol(0, 0, 0, b->width(), b->height(), row ? rowParams[i] : columnParams[i],
                    b->Symbol(0).Color, true);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::ButtonPressed(TGDIPUpDoButton& b) {
  if (OnMouseDown) OnMouseDown(*this, b.Tag + 1000, 0);
  const int kind = &b == buttons_[0] ? 3 : &b == buttons_[1] ? 2 : &b == buttons_[2] ? 1 : 0;
  if (OnClick) OnClick(*this, kind);
}

void TCustomGpNavigator::SetOrientation(uint8_t value) {
  orientation_ = value;
  Layout();
}

void TCustomGpNavigator::SetSymbolColor(ARGB c) {
  arrowColor_ = c;
  for (TGDIPUpDoButton* b : buttons_) {
    const TSymbol& s = b->Symbol(0);
    b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, isEnabled() ? c : kDisabledGrey, true);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  for (int i = 0; i < 4; ++i) {
    TGDIPUpDoButton* b = buttons_[i];
    // At the first position, first and previous stay off.
    const bool off = !isEnabled() || (position_ == 0 && i < 2);
    const TSymbol& s = b->Symbol(0);
    b->UpdateSymbol(0, s.X, s.Y, s.Width, s.Height, s.Param, off ? kDisabledGrey : arrowColor_, true);
    if (isEnabled()) b->setEnabled(!off);
    b->UpdateColors();
  }
}

void TCustomGpNavigator::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

TCustomGpSpinEdit::TCustomGpSpinEdit(QWidget* parent) : TCustomControlForMe(parent) {
  setFocusPolicy(Qt::TabFocus);
  resize(190, 25);
  body_ = new TControlPanel(this);
  body_->HostControl = this;
  body_->SetColor1(0xFF9090FF);
  body_->SetColor2(0xFFFFFFFE);
  body_->SetDefaultTextColor(textColor_);
  body_->AddTextItem(QStringLiteral("0"), QPointF(5, 3));
  upDown_ = new TCustomGpUpDownButton(this);
  upDown_->setObjectName(QStringLiteral("UpDown"));
  upDown_->SetOrientation(1);
  upDown_->SetHostControl(this);
  Layout();
}

TCustomGpSpinEdit::~TCustomGpSpinEdit() {
  StopAutoRepeat(this);
  delete captionPanel_.data();
}

void TCustomGpSpinEdit::Layout() {
  if (width() <= 0 || height() <= 0) return;
  const int h = height();
  const int w = R(0.6 * h);
  upDown_->setGeometry(width() - w, 0, w, h);
  body_->setGeometry(0, 0, std::max(0, width() - w), h);
  body_->LightLeftBorder = R(0.1 * h);
  body_->LightTopBorder = R(0.1 * h);
  body_->SetRadius(10);
  body_->SetTextItemPosition(0, QPointF(R(0.1 * h), R(0.05 * h)));
  body_->SetItemFontSize(R(0.8 * h));
  body_->RepaintAll();
  if (hasCaption_) LayoutCaption();
}

void TCustomGpSpinEdit::ApplyBounds() {
  if (DisableAtMaximum && value_ >= Max) upDown_->ShowAtMaximum();
  else if (DisableAtMinimum && Min >= value_) upDown_->ShowAtMinimum();
  else upDown_->ShowInRange();
}

void TCustomGpSpinEdit::SetValue(int v) {
  if (v > Max) {
    StopAutoRepeat(this);
    v = Max;
  } else if (v < Min) {
    StopAutoRepeat(this);
    v = Min;
  }
  value_ = v;
  ApplyBounds();
  body_->SetTextItem(0, QString::number(value_), isEnabled() ? textColor_ : kDisabledGrey);
}

// -1 (up) raises the value, +1 (down) lowers it; a step that a bound holds back reports nothing.
void TCustomGpSpinEdit::Step(int direction) {
  const int before = value_;
  SetValue(value_ - direction);
  if (value_ != before && OnChange) OnChange(*this);
}

void TCustomGpSpinEdit::BodyMouseLeave() {
  EditStarted = 0;
  StopAutoRepeat(this);
}

void TCustomGpSpinEdit::SetHasCaption(bool value) {
  if (value == hasCaption_) return;
  hasCaption_ = value;
  if (!value) {
    delete captionPanel_.data();
    return;
  }
  auto* p = new TPanelCaption(parentWidget());
  captionPanel_ = p;
  p->SetCaption(caption_);
  p->SetClient(this);
  hasCaption_ = true;
  p->setVisible(!isHidden());
}

void TCustomGpSpinEdit::SetCaption(const QString& text) {
  caption_ = text;
  if (captionPanel_) captionPanel_->SetCaption(text);
  LayoutCaption();
}

void TCustomGpSpinEdit::LayoutCaption() {
  TPanelCaption* p = captionPanel_.data();
  if (!hasCaption_ || !p) return;
  p->setVisible(!isHidden());
  const int ch = R(height() * captionRate_);
  p->SetItemFontSize(0.8f * ch);
  const int cw = isHidden() ? 0
                 : caption_.isEmpty()
                     ? width()
                     : static_cast<int>(std::ceil(p->MeasureTextWidth(caption_) + 0.1 * ch)) + 4;
  const QRect g = geometry();
  QPoint at;
  switch (captionPos_) {
    case pocatLeft: at = QPoint(g.left() - cw, g.top() + R((g.height() - ch) * 0.5)); break;
    case pocatTop: at = QPoint(g.left(), g.top() - ch); break;
    case pocatRight: at = QPoint(g.left() + g.width(), g.top() + R((g.height() - ch) * 0.5)); break;
    case pocatBottom: at = QPoint(g.left(), g.top() + g.height()); break;
  }
  p->setGeometry(QRect(at, QSize(cw, ch)));
}

void TCustomGpSpinEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

void TCustomGpSpinEdit::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  LayoutCaption();
}

void TCustomGpSpinEdit::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  body_->SetTextItem(0, QString::number(value_), isEnabled() ? textColor_ : kDisabledGrey);
  if (isEnabled()) ApplyBounds();
}

}  // namespace vocaris
