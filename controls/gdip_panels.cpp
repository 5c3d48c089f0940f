/*
 * Paints gradient panels into off-screen images and copies the finished composition to the widget
 * on a paint event. Painting steps nest between BeginPaint and EndPaint: the outermost pair starts
 * a clear body image, shares one painter with the inner steps, then composes the body with the
 * symbols and refreshes the child widgets. The lit panel layers glow, clouds, drops and text over
 * the gradient and keeps the drops in an image of their own. Some setters rebuild at once through
 * RepaintAll, others leave their change for the next rebuild.
 */
#include "controls/gdip_panels.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <cmath>

#include "controls/gdip_buttons.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;
// Clamped because QColor treats a component outside 0 to 255 as invalid; an alpha of 300 becomes
// 255.
QColor White(int alpha) { return QColor(255, 255, 255, std::clamp(alpha, 0, 255)); }

// A closed cardinal spline (tension 0.5) through the points.
QPainterPath ClosedCurve(const std::vector<QPointF>& p) {
  QPainterPath path;
  const int n = static_cast<int>(p.size());
  if (n < 3) return path;
  path.moveTo(p[0]);
  // Each segment from p1 to p2 is a Bezier whose control points lie a sixth of the neighbours'
  // chord away, so adjoining segments share a tangent. Indices wrap: with six points, i = 0 takes
  // p[5] before it and p[2] as p3. Adding n before subtracting 1 keeps the index from going
  // negative.
  for (int i = 0; i < n; ++i) {
    const QPointF& p0 = p[(i + n - 1) % n];
    const QPointF& p1 = p[i];
    const QPointF& p2 = p[(i + 1) % n];
    const QPointF& p3 = p[(i + 2) % n];
    path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
  }
  path.closeSubpath();
  return path;
}
}  // namespace

// ---- TCustomPanelGDIP

TCustomPanelGDIP::TCustomPanelGDIP(QWidget* parent) : TPreBaseButton(parent), Colors(this) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  Colors.AddColors(5);
  const ARGB stops[5] = {0xFF0000FF, 0xFF00006A, 0xFF0000FF, 0xFF7171FF, 0xFF87CEEB};
  for (int i = 0; i < 5; ++i) Colors.SetColorQuiet(i, stops[i]);
  setGeometry(0, 0, 120, 120);
}

// The painter must end before the image it paints on is destroyed, whatever the order of the
// members.
TCustomPanelGDIP::~TCustomPanelGDIP() { painter_.reset(); }

// Returns the index the other text item methods take. The size of -1 makes DrawTextItems fall back
// to itemFontSize_. Nothing is repainted here.
int TCustomPanelGDIP::AddTextItem(const QString& text, QPointF position) {
  textItems_.push_back({text, defaultTextColor_, -1, position});
  return TextItemCount() - 1;
}

void TCustomPanelGDIP::SetTextItem(int index, const QString& text, ARGB color) {
  if (index < 0 || index >= TextItemCount()) return;
  textItems_[index].Text = text;
  textItems_[index].Color = color;
  // A text change must not scatter the drops anew.
  inSetTextItem_ = true;
  ColorsChanged();
  inSetTextItem_ = false;
}

// Goes through the update count, so inside an outer BeginUpdate the repaint waits for the last
// EndUpdate. A bad index changes no text but still ends in EndUpdate.
void TCustomPanelGDIP::SetTextItemText(int index, const QString& text) {
  BeginUpdate();
  if (index >= 0 && index < TextItemCount()) textItems_[index].Text = text;
  EndUpdate();
}

// Takes effect at the next rebuild, since nothing is repainted here.
void TCustomPanelGDIP::SetTextItemPosition(int index, QPointF position) {
  if (index >= 0 && index < TextItemCount()) textItems_[index].Position = position;
}

QFont TCustomPanelGDIP::TextItemFont(float size) const {
  QFont f = MakeFont(QStringLiteral("Arial"), 0);
  f.setPixelSize(std::max(1, R(size)));
  return f;
}

// Measures with the panel's common item size, not with a Size of an item's own.
float TCustomPanelGDIP::MeasureTextWidth(const QString& text) const {
  return static_cast<float>(QFontMetricsF(TextItemFont(itemFontSize_)).horizontalAdvance(text));
}

void TCustomPanelGDIP::SetItemFontSize(float size) { itemFontSize_ = size; }

void TCustomPanelGDIP::SetColor1(ARGB c) {
  color1_ = c;
  Colors.SetColor(0, c);
}

void TCustomPanelGDIP::SetColor2(ARGB c) {
  color2_ = c;
  Colors.SetColor(4, c);
}

// The separate copies of stops 0 and 4 are read back so that they agree with the new set.
void TCustomPanelGDIP::SetColors(const TButtonColorCollection& set) {
  Colors.AssignColors(set);
  color1_ = Colors.GetColor(0);
  color2_ = Colors.GetColor(4);
}

// Used with MultiGrad alone. PaintBody turns the value round: 0.25 puts the stop at 0.75 of the
// way from centre to rim.
void TCustomPanelGDIP::SetBlendPosition(int index, float value) {
  if (index >= 0 && index < 5) blend_[index] = value;
}

// PaintBody reads stops 0 to 4, so nothing is painted until all five exist.
void TCustomPanelGDIP::ColorsChanged() {
  if (Colors.Count() == 5) RepaintAll();
}

// An unmatched call leaves the count at zero and still repaints.
void TCustomPanelGDIP::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0) RepaintAll();
}

void TCustomPanelGDIP::RecreateBitmap(QSize size) {
  body_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  body_.fill(Qt::transparent);
}

void TCustomPanelGDIP::BeginPaint() {
  // Inner calls draw on top of what is there. A step called by itself is the outermost one, so it
  // starts from an empty image and presents its own layer alone.
  if (++nesting_ > 1) return;
  RecreateBitmap(size());
  painter_ = std::make_unique<QPainter>(&body_);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
}

void TCustomPanelGDIP::EndPaint() {
  // An unmatched call is ignored. The painter is closed before Present reads the image, and the
  // children come last because they may draw on the finished face of this panel.
  if (nesting_ == 0 || --nesting_ > 0) return;
  painter_.reset();
  Present();
  RepaintChildren();
}

void TCustomPanelGDIP::RepaintChildren() {
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    // Present has already scheduled this panel, and Qt paints a see-through label over it in the
    // same pass.
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->autoFillBackground()) continue;
    if (auto* b = dynamic_cast<TBaseButton*>(w)) b->UpdateColors();
    else w->update();
  }
}

// Symbols go into the composition and not into body_, so the body can be composed again without
// them piling up.
void TCustomPanelGDIP::Present() {
  if (body_.isNull()) return;
  composition_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  composition_.fill(Qt::transparent);
  {
    QPainter g(&composition_);
    g.drawImage(0, 0, body_);
    g.setRenderHint(QPainter::Antialiasing);
    PaintSymbols(g);
  }
  update();
}

void TCustomPanelGDIP::PaintBody() {
  // Disabled: the body runs from black to white, darker end first.
  const ARGB saved0 = Colors.GetColor(0), saved4 = Colors.GetColor(4);
  if (BlackandWhite) {
    // The colours are compared as whole ARGB numbers, alpha first, then red. With 0xFF9090FF in
    // stop 0 and 0xFFFFFFFE in stop 4 the order is ascending, so stop 0 turns black and stop 4
    // white.
    const bool ascending = saved0 < saved4;
    Colors.SetColorQuiet(0, ascending ? 0xFF000000 : 0xFFFFFFFF);
    Colors.SetColorQuiet(4, ascending ? 0xFFFFFFFF : 0xFF000000);
  }
  BeginPaint();
  QPainter& g = *painter_;
  auto* parentFace = dynamic_cast<TPreBaseButton*>(parentWidget());
  // Copies the part of the parent's face that lies under this panel, so translucent stops let it
  // show through. geometry() is in parent coordinates, as the source rectangle needs.
  if (AlphaTransparant && parentFace) {
    g.fillRect(rect(), Qt::white);
    const QImage* face = parentFace->GetFaceBitmap();
    if (face && !face->isNull()) g.drawImage(QPoint(0, 0), *face, geometry());
  }
  const QRectF r(0, 0, width(), height());
  const QRectF outer = r.adjusted(-2, -2, 2, 2);
  // The rim stop is made opaque for each type; the centre stop keeps its own alpha with
  // ttgr_Center alone, which lets that body fade towards the middle.
  Colors.SetAlpha(0, 255);
  if (TypeGradiant != ttgr_Center) Colors.SetAlpha(4, 255);
  const QBrush linear = AngleGradient(r, ArgbToQColor(Colors.GetColor(0)), ArgbToQColor(Colors.GetColor(4)),
                                      AngleGrad, false);
  // The path gradient of a rectangle, approached by an ellipse through its corners.
  const double rx = outer.width() / 2.0 * M_SQRT2, ry = outer.height() / 2.0 * M_SQRT2;
  QRadialGradient rg(QPointF(0, 0), 1.0);
  if (MultiGrad) {
    for (int i = 0; i < 5; ++i) rg.setColorAt(1.0 - blend_[i], ArgbToQColor(Colors.GetColor(i)));
  } else {
    rg.setColorAt(1.0, ArgbToQColor(Colors.GetColor(0)));
    rg.setColorAt(0.0, ArgbToQColor(Colors.GetColor(4)));
    // The inner part filled with the plain centre colour: scales of 0.4 and 0.2 give 0.3 of the
    // radius. The cap of 0.99 keeps this stop from replacing the rim stop at 1.0.
    const double plateau = std::clamp((FocusscaleX + FocusscaleY) / 2.0, 0.0, 0.99);
    if (plateau > 0) rg.setColorAt(plateau, ArgbToQColor(Colors.GetColor(4)));
  }
  QBrush path(rg);
  QTransform t;
  t.translate(outer.center().x(), outer.center().y());
  t.scale(rx, ry);
  path.setTransform(t);
  if (TypeGradiant != ttgr_Center) g.fillRect(outer, linear);
  if (TypeGradiant != ttgr_Linear) g.fillRect(outer, path);
  hitRect_ = outer;
  // The painter is shared, so this clip stays in force for the steps that follow in the same
  // nesting.
  g.setClipRect(outer);
  EndPaint();
  if (BlackandWhite) {
    Colors.SetColorQuiet(0, saved0);
    Colors.SetColorQuiet(4, saved4);
  }
}

// Borrows just the line that AngleGradient lays through the rectangle; its white colours are
// replaced by the given stops. The cast requires AngleGradient to return a linear gradient brush.
QBrush TCustomPanelGDIP::LightBrush(const QRectF& rect, double angle,
                                    const std::vector<std::pair<double, QColor>>& stops) {
  const QBrush base = AngleGradient(rect, Qt::white, Qt::white, angle, false);
  QLinearGradient lg(*static_cast<const QLinearGradient*>(base.gradient()));
  QGradientStops s;
  for (const auto& [pos, colour] : stops) s.push_back({pos, colour});
  lg.setStops(s);
  lg.setSpread(QGradient::PadSpread);
  return QBrush(lg);
}

void TCustomPanelGDIP::PaintLight() {
  BeginPaint();
  const QRectF r(R(0.02 * width()), R(0.02 * height()), R(0.95 * width()), R(0.9 * height()));
  const QPainterPath path = TCustomRoundRectButton::RoundRectPath(r, radius_);
  painter_->fillPath(path, LightBrush(r, lightAngle_, {{0.0, White(0)}, {0.8, White(AlphaLight)}, {1.0, White(0)}}));
  EndPaint();
}

void TCustomPanelGDIP::DrawTextItems() {
  BeginPaint();
  QPainter& g = *painter_;
  for (const TTextItem& item : textItems_) {
    g.setPen(ArgbToQColor(item.Color));
    g.setFont(TextItemFont(item.Size > 0 ? item.Size : itemFontSize_));
    // The huge rectangle keeps the text from being wrapped or cut, so Position is simply its top
    // left corner.
    g.drawText(QRectF(item.Position, QSizeF(100000, 100000)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               item.Text);
  }
  EndPaint();
}

void TCustomPanelGDIP::paintEvent(QPaintEvent*) {
  if (paintGuard_) return;
  paintGuard_ = true;
  if (nesting_ == 0) {
    // RepaintAll ends in update(), which brings another paint event. Clearing the flag first, and
    // the body now matching the widget size, keeps that event from rebuilding again.
    if (body_.size() != size() || repaintAsked_) {
      repaintAsked_ = false;
      RepaintAll();
    }
    if (composition_.size() != size()) Present();
  }
  QPainter w(this);
  if (!composition_.isNull()) w.drawImage(0, 0, composition_);
  paintGuard_ = false;
}

void TCustomPanelGDIP::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (ResizeLock <= 0) paintedSize_ = size();
}

void TCustomPanelGDIP::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    // Only a panel disabled itself looks black and white, not one inside a disabled control.
    BlackandWhite = testAttribute(Qt::WA_ForceDisabled);
    // The size has not changed, so without this flag paintEvent would show the old composition.
    repaintAsked_ = true;
    update();
  }
}

// Copies the part from the existing composition again; the body is not rebuilt.
void DrawControlBitmapPart(TCustomPanelGDIP& panel, const QRect& part) { panel.update(part); }

// ---- TCustomLigthPanelGdp

TCustomLigthPanelGdp::TCustomLigthPanelGdp(QWidget* parent) : TCustomPanelGDIP(parent) {
  // Apart from the set, which keeps its stops.
  color1_ = 0xFF0000FF;
  color2_ = 0xFF00FFFF;
  AlphaLight = 150;
  // Gives 0 to n - 1, and 0 when n is not positive, as bounded() needs a range above zero.
  Random = [](int n) { return n > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(n)) : 0; };
  RandomUnit = [] { return QRandomGenerator::global()->generateDouble(); };
}

void TCustomLigthPanelGdp::RepaintAll() {
  if (isHidden()) return;
  // This outer pair makes the steps below share one image and present it once.
  BeginPaint();
  PaintBody();
  PaintGlow();
  if (showClouds_) PaintClouds();
  // The drops go to dropBitmap_, which Present lays over the body, so they end up above the text
  // although the text is painted later. During SetTextItem the old bitmap is kept.
  if (showDrop_ && !inSetTextItem_) {
    if (!dropsRendered_) PlaceDrops();
    RenderDrops();
  }
  if (TextItemCount() > 0) DrawTextItems();
  EndPaint();
  // Child panels rebuild after EndPaint, when the face they may copy is complete.
  for (QObject* o : children())
    if (auto* p = dynamic_cast<TCustomPanelGDIP*>(o)) p->RepaintAll();
}

void TCustomLigthPanelGdp::Present() {
  if (body_.isNull()) return;
  composition_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  composition_.fill(Qt::transparent);
  {
    QPainter g(&composition_);
    g.drawImage(0, 0, body_);
    if (showDrop_ && !dropBitmap_.isNull()) g.drawImage(0, 0, dropBitmap_);
    g.setRenderHint(QPainter::Antialiasing);
    PaintSymbols(g);
  }
  update();
}

void TCustomLigthPanelGdp::PaintGlow() {
  BeginPaint();
  const QRectF r(LightLeftBorder, LightTopBorder, width() - LightRightBorder - LightLeftBorder,
                 height() - LightBottomBorder - LightTopBorder);
  const QPainterPath path = TCustomRoundRectButton::RoundRectPath(r, Radius());
  // Two bands of light, at the first and fourth glow positions, fading to clear at the others.
  const int alphas[5] = {AlphaLight, 0, 0, AlphaLight, 0};
  std::vector<std::pair<double, QColor>> stops;
  for (int i = 0; i < 5; ++i) stops.push_back({GlowPositions[i], White(alphas[i])});
  painter_->fillPath(path, LightBrush(r, LightAngle, stops));
  EndPaint();
}

void TCustomLigthPanelGdp::PaintClouds() {
  static constexpr double k[21][2] = {
      {0.98, 0.98}, {0, 0.01},    {0.85, 0.01}, {0.75, 0.07}, {0.01, 0.08}, {0.96, 0.11}, {0.05, 0.2},
      {0.95, 0.3},  {0.41, 0.42}, {0.9, 0.51},  {0.82, 0.54}, {0.2, 0.63},  {0.3, 0.7},   {0.95, 0.7},
      {0.42, 0.75}, {0.08, 0.79}, {0.98, 0.82}, {0.02, 0.87}, {0.92, 0.9},  {0.33, 0.92}, {0.98, 0.98}};
  std::array<QPointF, 21> p;
  for (int i = 0; i < 21; ++i)
    p[i] = QPointF(R(width() * k[i][0]) + LightLeftBorder, R(height() * k[i][1]) + LightTopBorder);
  BeginPaint();
  QPainter& g = *painter_;
  QPolygonF shape;
  for (int i = 0; i < 20; ++i) shape << p[i];
  // The path gradient: clear at the centre, a bell of cloud towards the edge.
  const QPointF centre(width() / 2.0, R(height() / 2.0));
  QRadialGradient rg(QPointF(0, 0), 1.0);
  rg.setColorAt(0.0, White(0));
  rg.setColorAt(0.6, White(alphaCloud_));
  rg.setColorAt(1.0, White(alphaCloud_ / 3));
  QBrush brush(rg);
  QTransform t;
  t.translate(centre.x(), centre.y());
  // The floor of 1 keeps the transform invertible when the panel has no width or height.
  t.scale(std::max(1.0, width() / 2.0 * M_SQRT2), std::max(1.0, height() / 2.0 * M_SQRT2));
  brush.setTransform(t);
  // Moved after the cloud shape is built, so just the trace is stretched. From 0.41 and 0.9 of the
  // width, the point goes to 0.41 + 1.5 * 0.49 = 1.145, past the right edge.
  p[9] = QPointF(R(p[8].x() + 1.5 * (p[9].x() - p[8].x())), R(p[8].y() + 1.5 * (p[9].y() - p[8].y())));
  if (ShowPlaneTrace) {
    // Overlaid lines of growing width and falling alpha give a bright core with soft sides. A
    // height of 100 gives four passes; below 25 there is no trace.
    const int n = height() / 25;
    QPolygonF trace;
    for (int i = 1; i <= 9; ++i) trace << p[i];
    for (int u = 1; u <= n; ++u) {
      g.setPen(QPen(White(R(alphaCloud_ * 0.7) / u), u));
      g.drawPolyline(trace);
    }
    for (int u = 1; u <= n; ++u) {
      g.setPen(QPen(White(R(alphaCloud_ * 0.7) / u), u));
      g.drawLine(p[19], p[20]);
    }
  }
  // Restoring drops the cloud clip, which would otherwise cut the text painted next.
  g.save();
  QPainterPath clip;
  clip.addPolygon(shape);
  g.setClipPath(clip);
  g.fillRect(QRectF(0, 0, width(), height()), brush);
  g.restore();
  EndPaint();
}

void TCustomLigthPanelGdp::PlaceDrops() {
  drops_.clear();
  // A step of zero or less would never end the loops below. The value is the grid spacing, so a
  // larger one gives fewer drops: width 100, drop width 10 and density 30 start columns at 0, 30
  // and 60.
  if (dropDensity_ <= 0) return;
  for (int x0 = 0; x0 < width() - dropWidth_; x0 += dropDensity_)
    for (int y0 = 0; y0 < height() - dropHeight_; y0 += dropDensity_)
      drops_.push_back(QPoint(x0 + Random(dropDensity_), y0 + Random(dropDensity_)));
}

// Positions come from drops_, but PaintDrop rolls size and outline anew on each call, so the same
// places get new shapes.
void TCustomLigthPanelGdp::RenderDrops() {
  dropBitmap_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  dropBitmap_.fill(Qt::transparent);
  paintedSize_ = size();
  QPainter g(&dropBitmap_);
  g.setRenderHint(QPainter::Antialiasing);
  for (const QPoint& at : drops_) PaintDrop(g, at);
  dropsRendered_ = true;
}

void TCustomLigthPanelGdp::PaintDrop(QPainter& g, QPoint at) {
  // Scales the drop from 0.75 to just under 1.25 of its nominal size. The points run from the top
  // down the right side, through the bottom and up the left.
  const double s = 0.75 + RandomUnit() / 2;
  const double X = at.x(), Y = at.y(), W = R(dropWidth_ * s), H = R(dropHeight_ * s);
  std::vector<QPointF> pts;
  pts.push_back({X + W / 2, Y});
  pts.push_back({X + W / 2 + Random(50) * W / 100, Y + H / 8 + Random(30) * H / 80});
  pts.push_back({X + W / 2 + Random(50) * W / 100, Y + H / 2 + Random(30) * H / 80});
  const double y2 = pts[2].y();
  // Falls between the lower right point and nine tenths of the way from it to the bottom, so it is
  // never above that point.
  pts.push_back({X + W / 3 + Random(30) * W / 90, y2 + Random(10) * (Y + H - y2) / 10});
  pts.push_back({X + Random(50) * W / 100, Y + H / 2 + Random(30) * H / 80});
  pts.push_back({X + Random(50) * W / 100, Y + H / 8 + Random(30) * H / 80});
  const QPainterPath outline = ClosedCurve(pts);
  const QRectF b = outline.boundingRect();
  const QPointF hc(b.x() + 0.7 * b.width(), b.y() + 0.1 * b.height());
  QTransform warp;
  QPolygonF from({b.topLeft(), b.topRight(), b.bottomRight(), b.bottomLeft()});
  QPolygonF to({{b.x() + 0.3 * b.width(), b.y() + 0.05 * b.height()}, hc,
                {b.x() + 0.7 * b.width(), b.y() + 0.8 * b.height()},
                {b.x() + 0.4 * b.width(), b.y() + 0.8 * b.height()}});
  // The highlight is the outline itself, squeezed into a smaller quadrilateral inside its bounding
  // box. If no such mapping exists, the drop keeps its plain fill.
  const bool warped = b.width() > 0 && b.height() > 0 && QTransform::quadToQuad(from, to, warp);
  g.fillPath(outline, AngleGradient(QRectF(X, Y, W, H), ArgbToQColor(SetAlpha(Colors.GetColor(0), 150)),
                                    ArgbToQColor(SetAlpha(Colors.GetColor(4), 170)), 130, false));
  if (!warped) return;
  const QPainterPath highlight = warp.map(outline);
  const QRectF hb = highlight.boundingRect();
  QRadialGradient rg(hc, std::max(hb.width(), hb.height()));
  rg.setColorAt(0.0, White(210));
  rg.setColorAt(0.3, White(120));
  rg.setColorAt(1.0, QColor(0, 0, 0, 0));
  g.fillPath(highlight, rg);
}

void TCustomLigthPanelGdp::RepaintWithChildren() {
  update();
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) w->update();
}

void TCustomLigthPanelGdp::SetShowClouds(bool value) {
  showClouds_ = value;
  RepaintAll();
  RepaintWithChildren();
}

void TCustomLigthPanelGdp::SetShowDrop(bool value) {
  showDrop_ = value;
  // Switching on scatters new drops; switching off needs nothing more, as Present then skips their
  // bitmap.
  if (value) dropsRendered_ = false;
  RepaintAll();
}

void TCustomLigthPanelGdp::SetDropDensity(int value) {
  dropDensity_ = value;
  // The next full paint scatters them on the new grid.
  if (showDrop_) dropsRendered_ = false;
}

void TCustomLigthPanelGdp::resizeEvent(QResizeEvent* e) {
  TCustomPanelGDIP::resizeEvent(e);
  // The grid depends on the panel size, so the drops are placed again before the immediate
  // rebuild.
  dropsRendered_ = false;
  RepaintAll();
}

}  // namespace vocaris
