#pragma once
// The two bases of the painted controls and the gradient panels built on the
// second: TPreBaseButton keeps the symbols a painted button draws over its
// face; TCustomPanel32 paints a gradient background with an optional bevelled
// frame into a bitmap of its own and shows it, and holds child controls.
// TCustomGroupBox32 adds a caption, TCustomRadioGroup32 radio buttons in
// columns.
//
// Windows created in code pass the values their form descriptions give. A
// form description lists only values that differ from a property's declared
// default, so a form value equal to the declared default never reaches the
// control, which keeps its constructor's value (for TPanel32: Border 15 where
// the declared default is 12, Color2 opaque black where it is white).

#include <QImage>
#include <QLabel>
#include <QPolygon>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "controls/control_support.h"

class QPainter;
class QRadioButton;

namespace vocaris {

enum TTypeGradiant { ttgr_Center, ttgr_Linear, ttgr_CenterLinear };

// Draws one symbol over a face: (X, Y, Width, Height, Param, Color, painter).
using SymbolDrawProc = std::function<void(int x, int y, int w, int h, int param, ARGB color, QPainter& g)>;

struct TSymbol {
  SymbolDrawProc Proc;
  int X = 0, Y = 0, Width = 0, Height = 0, Param = 0;
  ARGB Color = 0;
  bool Visible = true;
};

class TPreBaseButton : public QWidget {
public:
  explicit TPreBaseButton(QWidget* parent = nullptr);

  int AddSymbol(int x, int y, int w, int h, int param, ARGB color, bool visible, SymbolDrawProc proc);
  // An index outside the list does nothing.
  void UpdateSymbol(int index, int x, int y, int w, int h, int param, ARGB color, bool visible);
  void DeleteSymbol(int index);
  int SymbolCount() const { return static_cast<int>(symbols_.size()); }
  const TSymbol& Symbol(int index) const { return symbols_.at(index); }

  virtual void UpdateColors() = 0;
  // The bitmap on which the face is composed; children copy their background from it.
  virtual const QImage* GetFaceBitmap() const = 0;
  virtual void ColorsChanged() {}

  QImage OverlayImage;  // no control of the set assigns one

protected:
  // Paints every visible symbol in list order.
  void PaintSymbols(QPainter& g) const;

private:
  std::vector<TSymbol> symbols_;
};

// A paint surface with an off-screen buffer that its children can copy.
class TPreCustomPanel32 : public QWidget {
public:
  explicit TPreCustomPanel32(QWidget* parent = nullptr) : QWidget(parent) {}
  virtual const QImage* PaintBuffer() const { return nullptr; }
};

enum TGradientType { gtLateral, GtCenter };
enum TBevelType { btLeft1, btCenter1, btCenter2, btRigth1, btDbLeft, btDbRight };
enum TWrapMode { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };

class TCustomPanel32 : public TPreCustomPanel32 {
public:
  explicit TCustomPanel32(QWidget* parent = nullptr);

  TColor Color1() const { return color1_; }
  TColor Color2() const { return color2_; }
  TColor ColorBorder() const { return colorBorder_; }
  ARGB GPColor1() const { return gpColor1_; }
  ARGB GPColor2() const { return gpColor2_; }
  ARGB GPColorBorder() const { return gpColorBorder_; }
  bool ShowGradient() const { return showGradient_; }
  uint8_t GradientAlpha() const { return gradientAlpha_; }
  int SemiTransparentPerCent() const { return semiTransparent_; }
  int GradientAngle() const { return gradientAngle_; }
  TGradientType GradientType() const { return gradientType_; }
  TWrapMode WrapMode() const { return wrapMode_; }
  int Border() const { return border_; }
  bool BevelOn() const { return bevelOn_; }
  TBevelType BevelType() const { return bevelType_; }
  QRect GradientRect() const { return gradientRect_; }
  // Left, top, right and bottom bevel polygons.
  const std::array<QPolygon, 4>& BevelPolygons() const { return bevels_; }

  // Every setter redraws the background and repaints (once the background exists).
  void SetColor1(TColor value);
  void SetColor2(TColor value);
  void SetColorBorder(TColor value);
  void SetGradientColors(TColor color1, TColor color2, bool redraw, bool repaint, bool borderToo);
  // Alpha and transparency follow the colours: the colour setters restore full alpha.
  void SetGradientAlpha(uint8_t value);
  void SetSemiTransparentPerCent(int value);  // 0..100
  void SetGradientAngle(int degrees);
  void SetGradientType(TGradientType value);
  void SetShowGradient(bool value);
  void SetBevelType(TBevelType value);
  void SetWrapMode(TWrapMode value);
  virtual void SetBorder(int value);
  void SetBevelOn(bool value);

  TColor GetBackgroundColorAt(int x, int y);
  void ClearBackground();
  virtual void RedrawBackground();
  const QImage& Background();
  const QImage* PaintBuffer() const override { return &background_; }

  // Run after each paint of the background, to draw over it.
  std::function<void(TCustomPanel32& sender, QPainter& g)> OnPaintBuffer;
  std::function<void(TCustomPanel32& sender)> OnClick;

protected:
  virtual void SetDefaults();
  // Brings the geometry and the background to the current size.
  void EnsureGeometry();
  void Redraw();  // redraws and repaints when the background exists
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  virtual void Click();

private:
  void ComputeGeometry();
  void FillLinearGradient(QPainter& g);
  void FillCentreGradient(QPainter& g);
  void DrawBevel(QPainter& g);

  TColor color1_ = 0, color2_ = 0, colorBorder_ = 0;
  ARGB gpColor1_ = 0, gpColor2_ = 0, gpColorBorder_ = 0, bevelColor2_ = 0;
  bool showGradient_ = true;
  uint8_t gradientAlpha_ = 255;
  int semiTransparent_ = 100;
  int gradientAngle_ = 45;
  TGradientType gradientType_ = gtLateral;
  TWrapMode wrapMode_ = WrapModeTile;
  int border_ = 15;
  bool bevelOn_ = true;
  TBevelType bevelType_ = btLeft1;
  QRect gradientRect_;
  std::array<QPolygon, 4> bevels_;
  QImage background_;
  QSize lastSize_;
};
using TPanel32 = TCustomPanel32;

// A font change for a caption or buttons: 0 height, negative colour and empty
// name keep the current value.
struct TParamFont {
  int Height = 0;
  bool Bold = false, Italic = false, Underline = false;
  TColor Color = -1;
  QString Name;
};

class TCustomGroupBox32 : public TCustomPanel32 {
public:
  explicit TCustomGroupBox32(QWidget* parent = nullptr);

  QString Caption() const { return label_->text(); }
  virtual void SetCaption(const QString& text);
  Qt::Alignment CaptionAlign() const { return captionAlign_; }
  void SetCaptionAlign(Qt::Alignment align);
  int CaptionFontHeight() const { return captionFontHeight_; }
  virtual void SetCaptionFontHeight(int height);
  void SetCaptionFont(const TParamFont& font);
  QLabel* CaptionLabel() const { return label_; }
  // The group font: face name and Windows height; buttons take it.
  QString FontName() const { return fontName_; }
  int FontHeight() const { return fontHeight_; }
  void SetBorder(int value) override;

protected:
  void ApplyCaptionFontHeight(int height);
  void resizeEvent(QResizeEvent*) override;
  virtual void Relayout();
  bool applyingFont_ = false;

private:
  QLabel* label_;
  Qt::Alignment captionAlign_ = Qt::AlignHCenter;
  int captionFontHeight_ = 20;
  int labelFontHeight_ = 20;
  bool labelBold_ = false, labelItalic_ = false, labelUnderline_ = false;
  TColor labelColor_ = clBlack;
  QString labelFontName_ = QStringLiteral("Arial");
  QString fontName_ = QStringLiteral("Arial");
  int fontHeight_ = -13;  // 10 points
};

class TCustomRadioGroup32 : public TCustomGroupBox32 {
public:
  explicit TCustomRadioGroup32(QWidget* parent = nullptr);

  void AddButton(const QString& caption);
  void DeleteButton(int index);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Button(int index) const { return buttons_.at(index); }
  void SetButtonFont(int index, const TParamFont& font);
  void SetButtonsFont(const TParamFont& font);
  void SetButtonEnabled(int index, bool enabled);

  const QStringList& Items() const { return items_; }
  void SetItems(const QStringList& items);
  int ItemIndex() const { return itemIndex_; }
  // Clamped to -1..count-1; raises no OnClick.
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int value);  // clamped to 1..20
  TColor CaptionFontColor() const { return captionFontColor_; }
  void SetCaptionFontColor(TColor color);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);
  void SetCaption(const QString& text) override;
  void SetCaptionFontHeight(int height) override;

  void ArrangeButtons();

  // OnClick (of the panel) is raised when the pupil clicks a radio button,
  // and only then.
  // Kept for the windows that set it; the group never raises it.
  std::function<void(TCustomRadioGroup32& sender)> OnButtonclick;

protected:
  void Relayout() override;
  void Click() override;

private:
  void ButtonClicked(QRadioButton* sender);
  void SyncButtons();
  void ApplyButtonFont(QRadioButton* button, const TParamFont& font);
  void FitButton(QRadioButton* button);

  std::vector<QRadioButton*> buttons_;
  QStringList items_;
  int itemIndex_ = -1;
  int columns_ = 1;
  TColor captionFontColor_ = clBlack;
  TColor fontColor_ = clBlack;
  bool fromButton_ = false;
};
using TRadioGroup32 = TCustomRadioGroup32;

}  // namespace vocaris
