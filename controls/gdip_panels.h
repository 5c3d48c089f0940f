#pragma once
// Antialiased container panels painted into an off-screen bitmap:
// TCustomPanelGDIP holds the gradient body, a light band, text items and the
// paint bracketing; TCustomLigthPanelGdp adds a lit look (a five-stop light
// band inside adjustable borders) and two decorations, a cloud glow with a
// plane trace and a field of water drops. A painted button placed on one of
// these panels copies its background from the panel's composition bitmap.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/button_colours.h"
#include "controls/panels.h"

class QPainter;

namespace vocaris {

struct TTextItem {
  QString Text;
  ARGB Color = 0;
  float Size = -1;  // -1: the panel's ItemFontSize
  QPointF Position;
};

class TCustomPanelGDIP : public TPreBaseButton {
public:
  explicit TCustomPanelGDIP(QWidget* parent = nullptr);
  ~TCustomPanelGDIP() override;

  // Text items.
  int AddTextItem(const QString& text, QPointF position);
  // An index past the end changes nothing.
  void SetTextItem(int index, const QString& text, ARGB color);
  virtual void SetTextItemText(int index, const QString& text);
  void SetTextItemPosition(int index, QPointF position);
  int TextItemCount() const { return static_cast<int>(textItems_.size()); }
  const TTextItem& TextItem(int index) const { return textItems_.at(index); }
  float MeasureTextWidth(const QString& text) const;
  float ItemFontSize() const { return itemFontSize_; }
  virtual void SetItemFontSize(float size);
  ARGB DefaultTextColor() const { return defaultTextColor_; }
  virtual void SetDefaultTextColor(ARGB color) { defaultTextColor_ = color; }
  QFont TextItemFont(float size) const;

  // Colours: Color1 and Color2 read the set's stops 0 and 4; the light band
  // uses the values last assigned (the constructors assign them apart from
  // the set).
  ARGB Color1() const { return Colors.GetColor(0); }
  ARGB Color2() const { return Colors.GetColor(4); }
  ARGB LightColor1() const { return color1_; }
  ARGB LightColor2() const { return color2_; }
  virtual void SetColor1(ARGB c);
  virtual void SetColor2(ARGB c);
  virtual void SetColors(const TButtonColorCollection& set);
  TButtonColorCollection Colors;
  float BlendPosition(int index) const { return blend_.at(index); }
  void SetBlendPosition(int index, float value);

  int Radius() const { return radius_; }
  virtual void SetRadius(int value) { radius_ = value; }

  // Values stored for the next full paint.
  uint8_t AlphaLight = 210;
  bool BlackandWhite = false;
  TTypeGradiant TypeGradiant = ttgr_Linear;
  bool MultiGrad = false;
  float FocusscaleX = 0, FocusscaleY = 0;
  float AngleGrad = 45;
  bool AlphaTransparant = false;
  bool RedrawLocked = false;
  int ResizeLock = 0;
  bool SkipErase = false;
  bool InflateNotified = false;

  // Paint bracketing: the first BeginPaint makes a new body bitmap; the last
  // EndPaint presents it and lets the children repaint over it.
  virtual void BeginPaint();
  virtual void EndPaint();
  void BeginUpdate() { ++updateCount_; }
  // The closing call repaints everything.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // Composes the body bitmap (and what the subclass adds) and shows it.
  virtual void Present();
  virtual void PaintBody();
  virtual void PaintLight();
  // Full repaint; the plain panel paints nothing of its own.
  virtual void RepaintAll() {}
  virtual void Redraw() { RepaintAll(); }
  virtual void RecreateBitmap(QSize size);
  void DrawTextItems();

  const QImage& BodyBitmap() const { return body_; }
  const QImage& Composition() const { return composition_; }
  const QImage* GetFaceBitmap() const override { return &composition_; }
  void UpdateColors() override { RepaintAll(); }
  void ColorsChanged() override;
  QSize PaintedSize() const { return paintedSize_; }
  QRectF HitRect() const { return hitRect_; }
  bool Painting() const { return nesting_ > 0; }

protected:
  QPainter* Painter() const { return painter_.get(); }
  void RepaintChildren();
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  // The light band's multi-stop brush over `rect` at `angle`.
  static QBrush LightBrush(const QRectF& rect, double angle, const std::vector<std::pair<double, QColor>>& stops);

  QImage body_, composition_;
  std::unique_ptr<QPainter> painter_;
  int nesting_ = 0;
  bool paintGuard_ = false;
  bool repaintAsked_ = false;
  bool inSetTextItem_ = false;
  QSize paintedSize_;
  ARGB color1_ = 0xFF0000FF, color2_ = 0xFF87CEEB;

private:
  std::vector<TTextItem> textItems_;
  ARGB defaultTextColor_ = 0xFF0000FF;
  std::array<float, 5> blend_{0.0f, 0.12f, 0.19f, 0.47f, 1.0f};
  float itemFontSize_ = 16;
  int radius_ = 100;
  int updateCount_ = 0;
  float lightAngle_ = 0;
  QRectF hitRect_;
};

class TCustomLigthPanelGdp : public TCustomPanelGDIP {
public:
  explicit TCustomLigthPanelGdp(QWidget* parent = nullptr);

  void RepaintAll() override;
  void Present() override;
  void PaintGlow();
  void PaintClouds();
  void PlaceDrops();
  void RenderDrops();
  void PaintDrop(QPainter& g, QPoint at);
  void RepaintWithChildren();

  bool ShowClouds() const { return showClouds_; }
  virtual void SetShowClouds(bool value);
  bool ShowDrop() const { return showDrop_; }
  virtual void SetShowDrop(bool value);
  int DropDensity() const { return dropDensity_; }
  virtual void SetDropDensity(int value);
  int DropWidth() const { return dropWidth_; }
  virtual void SetDropWidth(int value) { dropWidth_ = value; }
  int DropHeight() const { return dropHeight_; }
  virtual void SetDropHeight(int value) { dropHeight_ = value; }
  virtual void SetAlphaLight(uint8_t value) { AlphaLight = value; }
  uint8_t AlphaCloud() const { return alphaCloud_; }
  virtual void SetAlphaCloud(uint8_t value) { alphaCloud_ = value; }
  const std::vector<QPoint>& DropPositions() const { return drops_; }
  bool DropsRendered() const { return dropsRendered_; }
  const QImage& DropBitmap() const { return dropBitmap_; }

  float LightAngle = 140;
  int LightLeftBorder = 5, LightTopBorder = 5, LightRightBorder = 5, LightBottomBorder = 5;
  std::array<float, 5> GlowPositions{0.0f, 0.32f, 0.45f, 0.82f, 1.0f};
  bool ShowPlaneTrace = true;

  // Uniform integer in 0..n-1; tests script it.
  std::function<int(int n)> Random;
  // Uniform in [0, 1).
  std::function<double()> RandomUnit;

protected:
  void resizeEvent(QResizeEvent*) override;

private:
  QImage dropBitmap_;
  uint8_t alphaCloud_ = 50;
  int dropWidth_ = 16, dropHeight_ = 17, dropDensity_ = 32;
  std::vector<QPoint> drops_;
  bool showClouds_ = false, showDrop_ = false, dropsRendered_ = false;
};

class TLigthPanelGdiP : public TCustomLigthPanelGdp {
public:
  explicit TLigthPanelGdiP(QWidget* parent = nullptr) : TCustomLigthPanelGdp(parent) {}
};

// Shows that part of the panel's body bitmap again on its window.
void DrawControlBitmapPart(TCustomPanelGDIP& panel, const QRect& part);

}  // namespace vocaris
