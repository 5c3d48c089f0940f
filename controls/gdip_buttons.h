#pragma once
// Antialiased push buttons: TBaseButton holds the states (normal, hover,
// down), the colours, the caption and the painting into an off-screen bitmap;
// TCustomEllipseButton paints an elliptic body, TCustomRoundRectButton a
// rounded rectangle. A button may be a two-position switch, looks black and
// white while disabled, and may carry a symbol (tick, cross, play, stop).

#include <QPainterPath>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "controls/button_colours.h"
#include "controls/panels.h"

namespace vocaris {

enum TSwitchState { tss_up, tss_down };
enum TQVHAlign { haLeft, haCenter, haRight, haNone };
enum TQVVAlign { vaTop, vaCenter, vaBottom, vaNone };
enum TTypeStateChanging { ttsc_custom, ttsc_unicol_1, ttsc_unicol_2 };
enum TTypeButton { ttb_normal, ttb_Apply, ttb_Cancel, ttb_Play, ttb_Stop };

class TBaseButton : public TPreBaseButton {
public:
  explicit TBaseButton(QWidget* parent = nullptr);
  ~TBaseButton() override;

  // Paints a state (0 normal, 1 hover, 2 down) into the bitmap and shows it;
  // without a parent only the state is kept.
  void SetState(int state);
  void ShowState(int state) { SetState(state); }
  void ResetState();
  void SelectCaption(int line);
  void InvalidatePart(int left, int top, int right, int bottom);
  void BeginPaint();
  void EndPaint();
  void PresentBitmap();
  void RefreshChildButtons();

  int State() const { return state_; }
  bool Hover() const { return hover_; }
  bool HasHitRegion() const { return hasHitRegion_; }
  const QPainterPath& HitRegion() const { return hitRegion_; }
  const QImage& Bitmap() const { return bitmap_; }
  QPoint Centre() const { return centre_; }

  // Caption.
  QString Caption() const { return caption_; }
  const QStringList& CaptionList() const { return captionList_; }
  void SetCaptionList(const QStringList& lines);  // repaints the caption
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size);
  float ShadowSize() const { return shadowSize_; }
  void SetShadowSize(float size);
  float TextFontSize() const { return textFontSize_; }
  void SetTextFontSize(float size) { textFontSize_ = size; }
  uint16_t ShadowWidth() const { return shadowWidth_; }
  void SetShadowWidth(uint16_t value);
  uint16_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(uint16_t value);
  int CaptionLeft() const { return captionLeft_; }
  int CaptionTop() const { return captionTop_; }
  // Kept for the parameter controls, which scale their captions by them.
  float FontRatio() const { return fontRatio_; }
  float ShadowRatio() const { return shadowRatio_; }

  // Colours of the three states.
  ARGB Color1() const { return color1_; }
  ARGB Color2() const { return color2_; }
  ARGB ColorUp1() const { return colorUp1_; }
  ARGB ColorUp2() const { return colorUp2_; }
  ARGB ColorDown1() const { return colorDown1_; }
  ARGB ColorDown2() const { return colorDown2_; }
  virtual void SetColor1(ARGB c);
  virtual void SetColor2(ARGB c);
  virtual void SetColorUp1(ARGB c);
  virtual void SetColorUp2(ARGB c);
  virtual void SetColorDown1(ARGB c);
  virtual void SetColorDown2(ARGB c);
  // Copies a set stop by stop; the state's two colours become its stops 0 and 4.
  void SetColors(const TButtonColorCollection& set);
  void SetColorsUp(const TButtonColorCollection& set);
  void SetColorsDown(const TButtonColorCollection& set);
  TButtonColorCollection Colors, ColorsUp, ColorsDown;

  TTypeGradiant TypeGradiant() const { return typeGradiant_; }
  virtual void SetTypeGradiant(TTypeGradiant value);
  bool MultiGrad() const { return multiGrad_; }
  virtual void SetMultiGrad(bool value);
  TSwitchState SwitchState() const { return switchState_; }
  virtual void SetSwitchState(TSwitchState value);
  void ApplySwitchCaption(TSwitchState position);
  TTypeButton TypeButton() const { return typeButton_; }
  void SetTypeButton(TTypeButton value);
  int SymbolIndex() const { return symbolIndex_; }

  // Values that are only stored; the next paint uses them.
  ARGB Captioncolor, CaptionOncolor, Captiondowncolor;
  ARGB ShadowColor, ShadowOnColor, ShadowDowncolor;
  ARGB BorderColor = 0, BorderOnColor = 0, BorderDownColor = 0;
  std::array<float, 5> BlendPositions{0.0f, 0.12f, 0.19f, 0.47f, 1.0f};
  uint8_t LightAlpha = 210;
  int StyleFont = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  TQVHAlign CaptionHAlign = haCenter;
  TQVVAlign CaptionVAlign = vaCenter;
  int CaptionLeftPadding = 0, CaptionTopPadding = 0;
  int ShadowShiftX = 0, ShadowShiftY = 0;
  bool ResizeCaptionAuto = false;
  TTypeStateChanging StateChanging = ttsc_custom;
  bool BlackandWhite = false;
  bool Switch = false, SwitchCaption = false;
  bool ParentBufferBackground = false;
  float FocusscaleX = 0, FocusscaleY = 0;
  float AngleGrad = 90;
  float LightAngle = 90;
  bool DoRefreshControls = false;
  bool TypeColored = false;
  ARGB SymbolColor = 0;
  int SymbolReference = 0;  // 0: the button's height
  TColor BackGrounColor = 0;  // background when the parent is a window; 0: the window's colour
  std::function<void()> OnDrawState;  // kept, never raised
  std::function<void(TBaseButton& sender)> OnClick;

  void UpdateColors() override { SetState(state_); }
  const QImage* GetFaceBitmap() const override { return &bitmap_; }

protected:
  virtual void PaintBody(int state) = 0;
  virtual void PaintLight() = 0;
  virtual bool IsRoundRect() const { return false; }
  void PaintBackground();
  void PaintCaption();
  void PaintCaptionShadow();
  void PaintHover();
  void PaintDown();
  void CheckMouseLeave();
  void RecreateBitmap();
  void PlaceSymbol(bool atCreation);
  // Size-dependent values follow the size, also while the button is hidden
  // (Qt delays a hidden widget's resize events until it is shown).
  void CheckSize();
  virtual void Resized();

  // The colours one body paint uses.
  struct StateColours {
    ARGB first, second;
    const TButtonColorCollection* set;
  };
  StateColours ColoursFor(int state) const;
  struct Saved;
  std::unique_ptr<Saved> PrepareStateColours(int state);
  void RestoreStateColours(std::unique_ptr<Saved> saved);
  // Fills the body path with the linear and path brushes as TypeGradiant says.
  void FillBody(const QPainterPath& body, const QRectF& linearRect, const QPainterPath& pathGradientShape,
                const QRectF& pathBounds, bool withCentre, int state);

  QPainter* Painter() const { return painter_.get(); }
  void SetHitRegion(const QPainterPath& region);
  QFont CaptionFont(float emSize) const;

  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void changeEvent(QEvent*) override;

  int state_ = 0;
  bool hover_ = false;

private:
  QImage bitmap_;
  std::unique_ptr<QPainter> painter_;
  int paintNesting_ = 0;
  bool hasHitRegion_ = false;
  QPainterPath hitRegion_;
  QRect pendingPart_;
  QString caption_;
  QStringList captionList_;
  float fontSize_ = 40, shadowSize_ = 40, textFontSize_ = 16;
  uint16_t shadowWidth_ = 18, borderWidth_ = 4;
  float fontRatio_ = 0, shadowRatio_ = 0, borderRatio_ = 0, shadowWidthRatio_ = 0;
  int captionLeft_ = 0, captionTop_ = 0;
  ARGB color1_ = 0xFF0000FF, colorUp1_ = 0xFFFF0000, colorDown1_ = 0xFF00FF00;
  ARGB color2_ = 0xFF87CEEB, colorUp2_ = 0xFFFFFF00, colorDown2_ = 0xFF008000;
  QPoint centre_{60, 60};
  TTypeGradiant typeGradiant_ = ttgr_Center;
  bool multiGrad_ = false;
  TSwitchState switchState_ = tss_up;
  TTypeButton typeButton_ = ttb_normal;
  int symbolIndex_ = -1;
  bool pressedInside_ = false;
  QSize lastSize_;

  friend class TCustomRoundRectButton;
  friend class TRoundRectButton;
};

class TCustomEllipseButton : public TBaseButton {
public:
  explicit TCustomEllipseButton(QWidget* parent = nullptr);

protected:
  void PaintBody(int state) override;
  void PaintLight() override;
  void Resized() override;
};

class TCustomRoundRectButton : public TBaseButton {
public:
  explicit TCustomRoundRectButton(QWidget* parent = nullptr);

  int Radius() const { return radius_; }
  void SetRadius(int value) { radius_ = value; }
  int LightRadius() const { return lightRadius_; }
  void SetLightRadius(int value) { lightRadius_ = value; }
  void SetLightBorderL(float value);
  void SetLightBorderT(float value);
  void SetLightBorderR(float value);
  void SetLightBorderB(float value);
  float LightBorderL() const { return lightL_; }
  float LightBorderT() const { return lightT_; }
  float LightBorderR() const { return lightR_; }
  float LightBorderB() const { return lightB_; }

  // Four quarter ellipses of diameter radius div 2 at the corners.
  static QPainterPath RoundRectPath(const QRectF& r, int radius);

  void SetTypeGradiant(TTypeGradiant value) override;
  void SetMultiGrad(bool value) override;

protected:
  void PaintBody(int state) override;
  void PaintLight() override;
  bool IsRoundRect() const override { return true; }

private:
  int radius_ = 20, lightRadius_ = 100;
  float lightL_ = 0.03f, lightT_ = 0.03f, lightR_ = 0.03f, lightB_ = 0.03f;
  float lightWidth_ = 0.94f, lightHeight_ = 0.94f;
};

class TRoundRectButton : public TCustomRoundRectButton {
public:
  explicit TRoundRectButton(QWidget* parent = nullptr) : TCustomRoundRectButton(parent) {}

  // Caption line 0 := text (added when the list is empty); repaints.
  void SetCaption(const QString& text);
  // The colour setters also set stop 0 (first colours) or 4 (second colours)
  // of the state's set.
  void SetColor1(ARGB c) override;
  void SetColor2(ARGB c) override;
  void SetColorUp1(ARGB c) override;
  void SetColorUp2(ARGB c) override;
  void SetColorDown1(ARGB c) override;
  void SetColorDown2(ARGB c) override;

private:
  // One of the six colours, with the stop it stands for in its state's set.
  void SetStateColour(ARGB& colour, TButtonColorCollection& set, int stop, ARGB c);
};

}  // namespace vocaris
