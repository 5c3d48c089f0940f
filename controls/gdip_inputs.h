#pragma once
// The painted input controls: a container (TCustomControlForMe) owning a lit
// body panel where the text is painted and round-rectangle arrow buttons.
// While the pointer is over the body or a button, keys and the wheel go to
// the control they serve; elsewhere they do nothing to it. The combo box
// opens a borderless list window with one painted button per item.

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

#include "controls/gdip_buttons.h"
#include "controls/gdip_panels.h"
#include "controls/inflate_panel.h"

namespace vocaris {

class TGDIPUpDoButton;

class TCustomControlForMe : public QWidget {
public:
  explicit TCustomControlForMe(QWidget* parent = nullptr) : QWidget(parent) {}
  ~TCustomControlForMe() override;

  virtual void LayoutCaption() {}
  // -1 or +1, from the keys, the wheel or the arrows.
  virtual void Step(int) {}
  virtual void Activate() {}
  virtual void BodyMouseLeave() {}
  virtual void MoveCaret(int) {}
  // A press on one of the buttons it serves or owns.
  virtual void ButtonPressed(TGDIPUpDoButton&) {}
  // True for the containers that take their own buttons' presses whatever host the buttons serve.
  virtual bool TakesOwnButtonPresses() const { return false; }
  virtual bool ListOpen() const { return false; }
  virtual bool AutoRepeats() const { return false; }
  // A click on the body (the combo box starts an edit when not read-only).
  virtual void BodyClicked() {}

  uint8_t EditStarted = 0;
  bool HasCaption() const { return hasCaption_; }
  uint8_t RepeatDirection = 0;  // auto-repeat: 0 none, else the step as a byte

protected:
  bool hasCaption_ = false;
};

// One auto-repeat for the whole set: the first step comes after 200 ms, the
// next ones every 50 ms.
void StartAutoRepeat(TCustomControlForMe* control, int direction);
void StopAutoRepeat(TCustomControlForMe* control);
// One tick of the repeat timer (the timer calls it); tests drive it.
void AutoRepeatTick();
TCustomControlForMe* AutoRepeatControl();
int AutoRepeatInterval();  // ms until the next tick, 0 when stopped

// The body: a lit panel that routes keys and the wheel to its host while
// the pointer is over it.
class TControlPanel : public TCustomLigthPanelGdp {
public:
  explicit TControlPanel(QWidget* parent = nullptr);
  TCustomControlForMe* HostControl = nullptr;
  bool Hovered() const { return hovered_; }

protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

private:
  bool hovered_ = false;
};

// The editor laid over a body while the text is typed over.
class TControlEdit : public QLineEdit {
public:
  explicit TControlEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  std::function<void()> OnCommit, OnAbandon;

protected:
  void keyPressEvent(QKeyEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
};

class TGDIPUpDoButton : public TRoundRectButton {
public:
  explicit TGDIPUpDoButton(QWidget* parent = nullptr);
  void SetHostControl(TCustomControlForMe* host) { HostControl = host; }
  TCustomControlForMe* HostControl = nullptr;
  int Tag = 0;
  bool Hovered() const { return hovered_; }

protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;

private:
  bool hovered_ = false;
};

// Arrow symbols: Param 0 left, 1 down, 2 right, 3 up.
void DrawArrowSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g);
// Navigator symbols: low 16 bits the direction (0 right, 1 down, 2 left,
// 3 up), high 16 bits 1 for an arrow with a bar.
void DrawNavigatorSymbol(int x, int y, int w, int h, int param, ARGB color, QPainter& g);

constexpr ARGB kDisabledGrey = 0xFFA9A9A9;

// ---- Combo box

class TCGPStringList {
public:
  int Add(const QString& s);
  void Set(int index, const QString& s);
  void Clear();
  void Assign(const QStringList& lines);
  int Count() const { return static_cast<int>(lines_.size()); }
  const QString& operator[](int index) const { return lines_.at(index); }
  const QStringList& Lines() const { return lines_; }
  std::function<void(int index, const QString& s)> OnAdd;
  std::function<void()> OnChange;

private:
  QStringList lines_;
};

class TCustomGpCombobox;

class TGPDropPanel : public QWidget {
public:
  explicit TGPDropPanel(TCustomGpCombobox* combo);
  TGDIPUpDoButton* AddItemButton(const QString& text);
  std::vector<TGDIPUpDoButton*> Buttons;
  int ItemHeight = 0;
  int PointedItem = 0;
  std::function<void()> CloseCallback;
  TGDIPUpDoButton* Arrow = nullptr;
  TCustomGpCombobox* Combo = nullptr;

protected:
  void keyPressEvent(QKeyEvent*) override;
  void changeEvent(QEvent*) override;
};

class TPanelCaptionCombo : public TInFlatePanelGDIP {
public:
  explicit TPanelCaptionCombo(TCustomGpCombobox* combo);
  ~TPanelCaptionCombo() override;
  TCustomGpCombobox* Combo;
};

enum TCaptionPosition { pocatLeft, pocatTop, pocatRight, pocatBottom };

class TCustomGpCombobox : public TCustomControlForMe {
public:
  explicit TCustomGpCombobox(QWidget* parent = nullptr);
  ~TCustomGpCombobox() override;

  TCGPStringList& Items() { return items_; }
  // Replaces the items; the same texts again change nothing.
  virtual void SetItems(const QStringList& lines);
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  QString CurrentText() const { return currentText_; }
  void ItemMouseDown(int tag);
  void CloseList();
  void ToggleList();
  bool ListOpen() const override { return listOpen_ != 0; }
  void Step(int direction) override;
  void BodyMouseLeave() override;
  void ButtonPressed(TGDIPUpDoButton& b) override { ItemMouseDown(b.Tag); }

  TControlPanel* Body() const { return body_; }
  TGDIPUpDoButton* Arrow() const { return arrow_; }
  TGPDropPanel* DropPanel() const { return drop_; }
  int ArrowParam() const { return arrowParam_; }
  TPanelCaptionCombo* CaptionPanel() const { return captionPanel_.data(); }
  // The caption panel tells its combo box that it is gone.
  void CaptionPanelDestroyed() { hasCaption_ = false; }

  ARGB ArrowColor() const { return arrowColor_; }
  void SetArrowColor(ARGB c);
  ARGB TextColor() const { return textColor_; }
  void SetTextColor(ARGB c);
  void SetEditColors(ARGB c1, ARGB c2);
  void SetItemColors(ARGB c1, ARGB c2, ARGB select1, ARGB select2);
  void SetItemCaptionColor(ARGB c);
  void SetDropBtnColors(ARGB c1, ARGB c2, ARGB up1, ARGB up2);
  ARGB EditColor1 = 0xFF9090FF, EditColor2 = 0xFFFFFFFE;
  ARGB ItemColor1 = 0xFF508090, ItemColor2 = 0xFF90D0FF, ItemSelectColor1 = 0xFF20E0E0,
       ItemSelectColor2 = 0xFFDDFFED;
  ARGB DropBtnColor1 = 0xFF55AAFF, DropBtnColor2 = 0xFFAAFFFF, DropBtnUpColor1 = 0xFF40FF90,
       DropBtnUpColor2 = 0xFF30FFBB;
  ARGB ItemCaptioncolor = 0xFF0550A0;
  ARGB CaptionColor = 0xFF00FF00;
  bool ReadOnly() const { return readOnly_; }
  // False creates the editor, True frees it.
  void SetReadOnly(bool value);
  TControlEdit* Editor() const { return editor_; }
  void StartEdit();
  void CommitEdit();
  void BodyClicked() override {
    if (!readOnly_) StartEdit();
  }
  void MoveCaret(int key) override;

  // Caption panel.
  void SetHasCaption(bool value);
  void SetCaption(const QString& text);
  QString Caption() const { return caption_; }
  void SetCaptionPos(TCaptionPosition pos);
  TCaptionPosition CaptionPos() const { return captionPos_; }
  void SetCaptionRate(float rate);
  void SetCaptionParentWidth(bool value);
  void PlaceCaption();

  std::function<void(TCustomGpCombobox& sender)> OnChange, OnChangeItem;
  std::function<void(TCustomGpCombobox& sender, int x)> OnMouseDown;

protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void moveEvent(QMoveEvent*) override;

private:
  void Layout();
  void ItemAdded(int index);
  void AddListButton(const QString& text);
  void ShowText(const QString& text);
  void RewriteArrow();
  void ApplyListButtonLayout();

  TControlPanel* body_;
  TGDIPUpDoButton* arrow_;
  TGPDropPanel* drop_;
  QPointer<TPanelCaptionCombo> captionPanel_;
  bool readOnly_ = true;
  TControlEdit* editor_ = nullptr;
  TCGPStringList items_;
  QString currentText_;
  QString lastItemsText_;
  int itemIndex_ = -1;
  int updateCount_ = 0;
  uint8_t listOpen_ = 0;
  int arrowParam_ = 1;
  ARGB arrowColor_ = 0xFF000080, textColor_ = 0xFF800010;
  ARGB savedArrowColor_ = 0, savedTextColor_ = 0;
  QString caption_;
  TCaptionPosition captionPos_ = pocatTop;
  float captionRate_ = 1;
  bool captionParentWidth_ = false;
};
using TGpCombobox = TCustomGpCombobox;

// ---- Check box and caption panels

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomGpCheckBox : public TCustomControlForMe {
public:
  explicit TCustomGpCheckBox(QWidget* parent = nullptr);

  // A press on the box: toggles when enabled, then OnClick.
  void Toggle();
  void Activate() override;
  void BodyMouseLeave() override {}
  void ButtonPressed(TGDIPUpDoButton&) override { Toggle(); }

  QString Caption() const { return caption_; }
  void SetCaption(const QString& text);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool DoFrame() const { return doFrame_; }
  void SetDoFrame(bool value);
  ARGB CheckColor() const { return checkColor_; }
  void SetCheckColor(ARGB c);
  void SetColor1(ARGB c);
  void SetColor2(ARGB c);
  void SetCheckBtnColor1(ARGB c);
  void SetCheckBtnColor2(ARGB c);
  ARGB TextColor() const { return textColor_; }
  void SetTextColor(ARGB c);
  uint8_t LightAlpha() const { return body_->AlphaLight; }
  void SetLightAlpha(uint8_t value);
  bool Transparent() const { return false; }
  TCheckBoxState State() const { return checked_ ? cbChecked : cbUnchecked; }

  TGDIPUpDoButton* Box() const { return box_; }
  TControlPanel* Body() const { return body_; }
  std::function<void(TCustomGpCheckBox& sender)> OnClick;

protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

private:
  void Layout();
  void RewriteSymbols();
  TGDIPUpDoButton* box_;
  TControlPanel* body_;
  QString caption_ = QStringLiteral("GPCheckBox");
  bool checked_ = false, doFrame_ = true;
  ARGB checkColor_ = 0xFF000080, textColor_ = 0xFF800010;
  ARGB color1_ = 0xFF9090FF, color2_ = 0xFFFFFFFE;
};
using TGpCheckBox = TCustomGpCheckBox;

// A lit caption panel: one line of text on a rounded centre gradient; it can
// follow an input control as its caption.
class TPanelCaptionSingle : public TInFlatePanelGDIP {
public:
  explicit TPanelCaptionSingle(QWidget* parent = nullptr);
  ~TPanelCaptionSingle() override;
  QString Caption() const { return caption_; }
  void SetCaption(const QString& text);
  ARGB CaptionColor() const { return captionColor_; }
  void SetCaptionColor(ARGB c);
  TCustomControlForMe* Client() const { return client_; }
  void SetClient(TCustomControlForMe* control);
  void AdjustToHeight();

protected:
  void resizeEvent(QResizeEvent*) override;

private:
  QString caption_ = QStringLiteral("PanelCaption");
  ARGB captionColor_ = 0xFFFFFFFF;
  QPointer<TCustomControlForMe> client_;
};
using TPanelCaption = TPanelCaptionSingle;

// ---- Up/down pair, navigator and spin edit

// Colours every arrow-button container gives its buttons.
void ColourArrowButton(TGDIPUpDoButton* b);

class TCustomGpUpDownButton : public TCustomControlForMe {
public:
  explicit TCustomGpUpDownButton(QWidget* parent = nullptr);
  bool TakesOwnButtonPresses() const override { return true; }
  void ButtonPressed(TGDIPUpDoButton& b) override;
  void SetOrientation(uint8_t value);
  uint8_t Orientation() const { return orientation_; }
  void SetSymbolColor(ARGB c);
  void SetButtonColor1(ARGB c);
  void SetButtonColor2(ARGB c);
  void SetHostControl(TCustomControlForMe* host);
  void ShowAtMaximum();
  void ShowAtMinimum();
  void ShowInRange();
  TGDIPUpDoButton* First() const { return first_; }
  TGDIPUpDoButton* Second() const { return second_; }
  // Kind 1 for the first button, 0 for the second.
  std::function<void(TCustomGpUpDownButton& sender, int kind)> OnClick;
  std::function<void(TCustomGpUpDownButton& sender, int x, int y)> OnMouseDown;

protected:
  void resizeEvent(QResizeEvent*) override;

private:
  void Layout();
  TGDIPUpDoButton *first_, *second_;
  uint8_t orientation_ = 0;
  ARGB arrowColor_ = 0xFF000080;
};

class TCustomGpNavigator : public TCustomControlForMe {
public:
  explicit TCustomGpNavigator(QWidget* parent = nullptr);
  bool TakesOwnButtonPresses() const override { return true; }
  void ButtonPressed(TGDIPUpDoButton& b) override;
  void SetOrientation(uint8_t value);
  void SetSymbolColor(ARGB c);
  // First, previous, next, last.
  TGDIPUpDoButton* Button(int i) const { return buttons_[i]; }
  // Kind 3 first, 2 previous, 1 next, 0 last.
  std::function<void(TCustomGpNavigator& sender, int kind)> OnClick;
  std::function<void(TCustomGpNavigator& sender, int x, int y)> OnMouseDown;

protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

private:
  void Layout();
  std::array<TGDIPUpDoButton*, 4> buttons_{};
  uint8_t orientation_ = 0;
  uint8_t position_ = 0;
  ARGB arrowColor_ = 0xFF000080;
};

class TCustomGpSpinEdit : public TCustomControlForMe {
public:
  explicit TCustomGpSpinEdit(QWidget* parent = nullptr);
  ~TCustomGpSpinEdit() override;
  void Step(int direction) override;
  void BodyMouseLeave() override;
  void LayoutCaption() override;
  bool AutoRepeats() const override { return true; }

  int Value() const { return value_; }
  void SetValue(int v);
  int Min = -1, Max = 1;
  bool DisableAtMinimum = false, DisableAtMaximum = false;
  TControlPanel* Body() const { return body_; }
  TCustomGpUpDownButton* UpDown() const { return upDown_; }
  std::function<void(TCustomGpSpinEdit& sender)> OnChange;

  void SetHasCaption(bool value);
  void SetCaption(const QString& text);
  TPanelCaption* CaptionPanel() const { return captionPanel_.data(); }
  void CaptionPanelDestroyed() { hasCaption_ = false; }

protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void moveEvent(QMoveEvent*) override;

private:
  void Layout();
  void ApplyBounds();
  TControlPanel* body_;
  TCustomGpUpDownButton* upDown_;
  int value_ = 0;
  ARGB textColor_ = 0xFF800010;
  QPointer<TPanelCaption> captionPanel_;
  QString caption_;
  TCaptionPosition captionPos_ = pocatTop;
  float captionRate_ = 1;
};

}  // namespace vocaris
