#pragma once
// The shaped buttons of the exercise windows. TShapedButton is our own button
// with a caption list, a rounded 3-D face with a gradient, a shadowed caption
// and a mouse-over caption colour; TBouton gives it the system's defaults and
// the pressed and released look; TCustomIntonButton and
// TCustomBouton_PolyMono are the looks of the interval, intonation, melody and
// rhythm windows. TCustomButton is the two-image toggle of the rhythm window.

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "controls/control_support.h"

namespace vocaris {

enum TButtonKind { bkRect, bkRoundRect, bkEllipse };
enum TButton3DKind { dkFlat, dk3D };
enum TCaption3dKind { ckNone = 0, ckRaised = 1, ckLowered = 2, ckShadow = 3 };
enum TGradientKind { gkNone = 0, gkLinear = 1 };
enum TBevelCut { bvLowered, bvRaised };
// A symbol drawn left of the caption.
enum TButtonGlyph { bgNone, bgOk, bgCancel };

class TShapedButton : public QWidget {
public:
  explicit TShapedButton(QWidget* parent = nullptr);

  // Line 0 is the caption shown.
  QStringList CaptionList;
  QString Caption() const { return CaptionList.isEmpty() ? QString() : CaptionList[0]; }
  void SetCaption(const QString& text);  // line 0, added when the list is empty

  // The font: face name, Windows height, style and colour.
  QString FontName = QStringLiteral("Arial");
  int FontHeight = -11;
  bool FontBold = false, FontItalic = false;
  TColor FontColor = clBlack;
  int FontSize() const { return FontSizeFromHeight(FontHeight); }  // points, as the system reads it
  QFont Font() const;

  TColor ButtonColor = clSilver, ButtonColor1 = clWhite;
  TButtonKind ButtonKind = bkRoundRect;
  TButton3DKind Button3DKind = dk3D;
  int ButtonDepth = 3;
  TCaption3dKind Caption3dKind = ckShadow;
  TGradientKind GradientKind = gkLinear;
  int GradientAngle = 90;
  TButtonGlyph Glyph = bgNone;
  // The caption's colour and size (points) while the mouse is over the button.
  bool MouseAction = true;
  TColor MouseActionColor = clYellow;
  int MouseActionFontSize = 8;
  // The control's colour; it follows its parent's at creation.
  TColor Color = clSilver;
  // The window bevels: raised while the left button is held on a TBouton.
  int BevelWidth = 1;
  TBevelCut BevelInner = bvLowered, BevelOuter = bvLowered;
  int Tag = 0;

  QString Hint() const { return hint_; }
  void SetHint(const QString& text);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool MouseOver() const { return hover_; }

  std::function<void(TShapedButton& sender)> OnClick;

  // The face rectangle, without the 3-D depth.
  QRectF FaceRect() const;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool held_ = false;

private:
  QString hint_;
  bool showHint_ = true;
  bool hover_ = false;
};

class TBouton : public TShapedButton {
public:
  // The owner becomes the parent.
  explicit TBouton(QWidget* owner);

  bool FixedFontHeight = false;
  virtual void SetCaptionAndFont(const QString& caption, const QString& fontName, uint8_t fontHeight, bool bold,
                                 TColor fontColor, int16_t left, int16_t top);
  void SetButtonHeight(int height);

protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
};

// The look of the interval and intonation buttons.
class TCustomIntonButton : public TBouton {
public:
  explicit TCustomIntonButton(QWidget* owner);
};

// The look of the melody and rhythm activity buttons.
class TCustomBouton_PolyMono : public TBouton {
public:
  explicit TCustomBouton_PolyMono(QWidget* owner);
};

// Gives a button the look of the intonation and activity buttons.
void ApplyIntonLook(TShapedButton& b);

// A toggle showing one of two pictures; every mouse-up tells the parent
// window with WM_IMAGEBUTTONCLICK.
class TCustomButton : public QWidget {
public:
  // Sized 1.3 times the given size; the pictures come from the control set.
  TCustomButton(QWidget* owner, const QString& upImage, const QString& downImage, int16_t width, int16_t height);

  uint8_t State() const { return state_; }
  void SetState(uint8_t state);
  void ShowButton(bool visible);
  bool SameImages() const { return sameImages_; }
  int Tag = 0;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  QImage images_[2];
  uint8_t state_ = 0;
  bool sameImages_ = false;
};

}  // namespace vocaris
