#pragma once
// A small control that shows one note value or rest as a drawn glyph (head,
// stem, flags, dots, triplet mark, an optional tie arc) and acts as a button
// for it. Glyphs created with the same reference line stand on one line. It
// keeps three images (normal, pointed, selected) and tells its parent of
// mouse moves (MsgValDrawHover, WParam its Tag) and releases
// (MsgValDrawClick, WParam its Tag, LParam the button: 0 left, 1 right,
// 2 middle); the parent decides what pointing and selecting mean.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "notation/note_glyphs.h"

namespace vocaris {

class TValDraw : public QWidget {
public:
  TValDraw(QWidget* owner, float duration, bool rest, uint16_t size, int left, int referenceLine, bool tie,
           uint8_t stemDirection, bool noStem, const QColor& background, const QColor& glyph);

  float Duration = 384;
  bool Rest = false;
  uint16_t Size = 9;
  int ReferenceLine = 0;
  bool Tie = false;
  uint8_t StemDirection = 0;  // 0 up, 1 down
  bool NoStem = false;
  QColor GlyphColor = Qt::black;
  QColor BackColor = Qt::white;
  QColor PointedColor = QColor(0, 0, 128);
  QColor SelectedColor = QColor(0, 255, 0);
  uint8_t Flags = 0;
  uint8_t Dots = 0;
  bool Tuplet = false;
  bool Selected = false;
  intptr_t Tag = 0;

  const TGlyphLayout& Layout() const { return layout_; }
  const QImage& NormalImage() const { return normal_; }
  const QImage& PointedImage() const { return pointed_; }
  const QImage& SelectedImage() const { return selected_; }
  // What the control shows now.
  const QImage& ShownImage() const { return shown_ != nullptr ? *shown_ : normal_; }

  void Render();
  void ShowPointed();
  void Repaint();
  void Select();
  void Unselect();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void LayoutNote();
  void LayoutRest();
  void DrawTieArc(QPainter& p) const;
  void DrawTripletMark(QPainter& p) const;
  void Show(const QImage* image);

  TGlyphLayout layout_;
  int tieWidth_ = 0, tieDepth_ = 0, tieThickness_ = 0, tieY_ = 0;
  QImage normal_, pointed_, selected_;
  const QImage* shown_ = nullptr;
};

}  // namespace vocaris
