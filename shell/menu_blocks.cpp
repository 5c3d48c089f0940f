/*
 * Turns menu entries into boxes in perspective, paints them and handles their mouse behaviour.
 * TBlockGeometry::Compute projects the front face towards the client centre, and the widget sizes,
 * caption, beam and faces all follow from that result. Mouse events and the owner's cool message
 * go through TBlockState, which returns the actions that TCustomBloc::Apply carries out. A block
 * reports itself hot once, then waits for the owner's cool message before it reports again. TBloc1
 * replaces the flat faces with gradient strips computed by the two trapezoid mappers.
 */
#include "shell/menu_blocks.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "controls/control_support.h"
#include "foundation/numbers.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

constexpr int kCaptionTopMargin = 10;
constexpr int kBeamPictureHeight = 30;
// The beam widget stretches only these top rows of the picture; the whole picture, with its foot,
// is painted inside the block.
constexpr int kBeamShaftRows = 20;
constexpr int kBeamInset = 12;  // the beam's left edge from the block's middle

// The numerator is 64 bits wide so that callers can multiply two ints before dividing. The divisor
// must not be zero.
int RoundDiv(int64_t num, int den) { return static_cast<int>(Round(static_cast<double>(num) / den)); }

}  // namespace

// ---------------------------------------------------------------- geometry

TBlockGeometry TBlockGeometry::Compute(const TBlockParams& p, QSize client, int screenWidth) {
  TBlockGeometry g;
  // Only 0 stands for the default size; other values pass unchanged.
  g.faceWidth = p.faceWidth == 0 ? 75 : p.faceWidth;
  g.faceHeight = p.faceHeight == 0 ? 60 : p.faceHeight;
  g.depth = p.depth;
  // A distance of 0 or less would divide by zero; the eye is at least a pixel away.
  g.distance = std::max<int>(1, p.distance);
  const int cx = client.width() / 2, cy = client.height() / 2;
  const int D = g.distance, Z = g.depth;
  auto proj = [&](int v) {
    // A negative depth equal to the distance would make the divisor zero; the point then stays
    // where it is.
    const int den = D + Z;
    // Offsets from the centre shrink by D / (D + Z): with D = 900 and Z = 100, an offset of 500
    // becomes 450. Back corners therefore move towards the centre.
    return den == 0 ? v : RoundDiv(static_cast<int64_t>(v) * D, den);
  };
  const int ox = p.leftOffset, oy = p.topOffset, w = g.faceWidth, h = g.faceHeight;
  g.x0 = cx + ox;
  g.x1 = g.x0 + w;
  g.y0 = cy + oy;
  g.y1 = g.y0 + h;
  g.bx0 = cx + proj(ox);
  g.bx1 = cx + proj(ox + w);
  g.by0 = cy + proj(oy);
  g.by1 = cy + proj(oy + h);
  // Shorter by half the shift between the front and back top edges: with beamBase 1000, y0 = 800
  // and by0 = 780 it is 990.
  g.beamHeight = p.beamBase - std::abs((g.y0 - g.by0) / 2);

  int left, width, captionLeft;
  // The back face sticks out to the right, so the control runs from the front's left edge to just
  // past the back's right edge.
  if (g.x1 < g.bx1) {
    left = g.x0;
    width = g.bx1 + 5 - g.x0;
    captionLeft = 2;
  } else if (g.bx0 < g.x0) {
    // Here the control starts at the back face, so the caption has to move right to stay on the
    // front. With x0 = 1000 and bx0 = 980 it sits at 25, which is 5 pixels into the front face.
    left = g.bx0;
    width = g.x1 - g.bx0 + 2;
    captionLeft = g.x0 + 5 - g.bx0;
  } else {
    left = g.x0;
    width = w + 3;
    captionLeft = 5;
  }
  int top, height;
  // The top face shows, so the control starts at the back's upper edge. In the next case the back
  // lies within the front's height and adds nothing; the last one makes room for the bottom face.
  if (g.by1 < g.y1 && g.by0 < g.y0) {
    top = g.by0;
    height = g.y1 - g.by0 + 2;
  } else if (g.by1 < g.y1) {
    top = g.y0;
    height = h + 2;
  } else {
    top = g.y0;
    height = g.by1 - g.y0 + 2;
  }
  g.bounds = QRect(left, top, width, height);
  g.captionPos = QPoint(captionLeft, g.y0 + kCaptionTopMargin - top);

  // The beam is wider the closer the eye; held in a byte, so it stops at 255
  // instead of wrapping round.
  const int64_t bw = Round(screenWidth / 800.0 * (14400 / D));
  // 14400 / D is a whole-number division. A screen width of 1920 and D = 1200 give 2.4 x 12 =
  // 28.8, so 29; a D above 14400 gives 0.
  g.beamWidth = static_cast<int>(std::clamp<int64_t>(bw, 0, 255));
  return g;
}

QRect TBlockGeometry::BeamRect() const {
  // The lower end rests on the control's top edge, so the shaft may begin above the owner's client
  // area, where it is clipped.
  return QRect(bounds.left() + bounds.width() / 2 - kBeamInset, bounds.top() - beamHeight, beamWidth, beamHeight);
}

QRect TBlockGeometry::BeamFootRect() const {
  // Without a visible top face there is nothing for the light to fall on.
  if (!(by0 < y0)) return QRect();
  const int c = static_cast<uint8_t>((T(y0) - T(by0)) / 2);
  // The picture's last row ends halfway down the top face. If that face is 20 rows deep, c is 10
  // and the picture starts at -20, so only its lowest 10 rows show in the block.
  return QRect(bounds.width() / 2 - kBeamInset, c - kBeamPictureHeight, beamWidth, kBeamPictureHeight);
}

// ---------------------------------------------------------------- strip mappers

namespace {

int ClampLine(int v, int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b) - 1;
  return hi < lo ? lo : std::clamp(v, lo, hi);
}

}  // namespace

std::vector<TStrip> MapRowsToTrapezoid(int a, int b, const TSourceRect& src, int n, int c, int d, int e) {
  std::vector<TStrip> out;
  // A face of no thickness has nothing to draw.
  if (n <= 0) return out;
  for (int k = 0; k < n; ++k) {
    // The left edge runs from a to d and the right edge from b to e. With a = 0, d = 20 and n =
    // 10, row 5 starts at 10. As k stops at n - 1, the final edge itself is not reached.
    const int from = a + RoundDiv(static_cast<int64_t>(k) * (d - a), n);
    const int to = b + RoundDiv(static_cast<int64_t>(k) * (e - b), n);
    const int s = src.top + RoundDiv(static_cast<int64_t>(k) * (src.bottom - src.top), n);
    // Sorting the ends keeps from <= to, which DrawStrips needs to work out a length.
    out.push_back({c + k, std::min(from, to), std::max(from, to), ClampLine(s, src.top, src.bottom)});
  }
  return out;
}

std::vector<TStrip> MapColumnsToTrapezoid(int a, int b, const TSourceRect& src, int n, int c, int d, int e) {
  std::vector<TStrip> out;
  if (n <= 0) return out;
  // Unlike the rows mapper this includes k = n, so it gives n + 1 columns and the last one lies
  // exactly on the final edge.
  for (int k = 0; k <= n; ++k) {
    // The arguments pair up differently from the rows mapper: a to b is the upper edge and d to e
    // the lower one.
    const int from = a + RoundDiv(static_cast<int64_t>(k) * (b - a), n);
    const int to = d + RoundDiv(static_cast<int64_t>(k) * (e - d), n);
    const int s = src.left + RoundDiv(static_cast<int64_t>(k) * (src.right - src.left), n);
    out.push_back({c + k, std::min(from, to), std::max(from, to), ClampLine(s, src.left, src.right)});
  }
  return out;
}

// ---------------------------------------------------------------- pictures

QImage MakeBlockTexture(int w, int h) {
  // At least one pixel each way, so that the image isn't null even for an empty face.
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
  img.fill(Qt::black);
  // 511 nested rectangles, each outlined one step lighter; the last outline
  // over a pixel gives its colour.
  for (int i = 0; i <= 510; ++i) {
    // Steps 0 to 255 go from black to blue, the rest from blue to nearly white.
    const QRgb c = i < 256 ? qRgb(0, 0, i) : qRgb(i - 256, i - 256, 255);
    const int l = i * w / 510, t = i * h / 510;
    // At i = 510 the corner reaches w and h, outside the picture. This test also skips every step
    // when a size is 0 or less, which leaves the picture black.
    if (l >= w || t >= h) continue;
    for (int x = l; x < w; ++x) {
      img.setPixel(x, t, c);
      img.setPixel(x, h - 1, c);
    }
    for (int y = t; y < h; ++y) {
      img.setPixel(l, y, c);
      img.setPixel(w - 1, y, c);
    }
  }
  return img;
}

QImage MakeBeamPicture(int bw, bool withFoot) {
  QImage img(std::max(1, bw), kBeamPictureHeight, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Navy at both edges, white in the middle.
  QLinearGradient g(QPointF(-5, 0), QPointF(bw / 2.0, 0));
  g.setColorAt(0, QColor(0, 0, 0x80));
  g.setColorAt(1, Qt::white);
  // Reflecting repeats the ramp backwards past the middle, which makes the right half navy again
  // towards its edge.
  g.setSpread(QGradient::ReflectSpread);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // Reaches row 26, two rows into the ellipses below, so no gap opens between shaft and foot.
  p.drawRect(QRectF(-5, 0, bw + 5, 26));
  if (withFoot) p.drawEllipse(QRectF(0, 24, bw, 6));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
  p.drawEllipse(QRectF(-4, 24, bw + 4, 6));
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(QRectF(-2, 24, bw - 2, 4));
  return img;
}

// ---------------------------------------------------------------- state

TBlockState::TActions TBlockState::MouseMove() {
  TActions a;
  // Once the owner has been told, further moves do nothing until Cool clears the flag, so it isn't
  // sent a message for every move.
  if (disabled || hotNoticeSent) return a;
  // A block made hot directly through MakeHot is already hot here, and only the notice remains to
  // be sent.
  a.makeHot = !hot;
  hot = true;
  a.sendHot = true;
  hotNoticeSent = true;
  return a;
}

TBlockState::TActions TBlockState::MouseDown() {
  TActions a;
  if (disabled) return a;
  // Only a hot block hides on a click. The flags stay set, so a later Cool still resets them.
  if (hot) {
    a.hide = true;
    return a;
  }
  // A click on a cool block turns it hot as a move would, telling the owner,
  // so that the owner's next cool message reaches it.
  return MouseMove();
}

TBlockState::TActions TBlockState::Cool() {
  TActions a;
  // A block that is hot without having sent its notice ignores the cool message.
  if (!hotNoticeSent) return a;
  hotNoticeSent = false;
  if (hot) {
    a.makeCool = true;
    hot = false;
  }
  return a;
}

// ---------------------------------------------------------------- widgets

TBlocBeam::TBlocBeam(QWidget* parent) : QWidget(parent) {
  // The shaft can lie over other widgets, which must still get the mouse.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void TBlocBeam::SetPicture(const QImage& image) {
  picture_ = image;
  update();
}

void TBlocBeam::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretches the picture to the whole widget, whatever its height.
  p.drawImage(rect(), picture_);
}

// Without tracking, Qt reports moves only while a button is held down.
TPassLabel::TPassLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void TPassLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!parentWidget()) return;
  // The label's own corner serves as the position, not the pointer's. That is enough because the
  // block's handlers don't read it.
  const QPointF at = pos();
  QMouseEvent e(QEvent::MouseMove, at, parentWidget()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(parentWidget(), &e);
  event->accept();
}

void TPassLabel::mousePressEvent(QMouseEvent* event) {
  if (!parentWidget()) return;
  const QPointF at = pos();
  // Whatever button was pressed, the block receives a left press.
  QMouseEvent e(QEvent::MouseButtonPress, at, parentWidget()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(parentWidget(), &e);
  event->accept();
}

void TCustomBloc::SetBackground(const QImage& background) {
  // A private copy of the owner's picture under the block, so it must be set again when that
  // picture changes. It needs geometry_ to be computed already.
  SavedBackground = QImage(geometry_.bounds.size(), QImage::Format_RGB32);
  SavedBackground.fill(Qt::black);
  if (!background.isNull()) {
    QPainter p(&SavedBackground);
    p.drawImage(QPoint(0, 0), background, geometry_.bounds);
  }
  update();
}

TCustomBloc::TCustomBloc(QWidget* owner, const TBlockParams& params, const QImage& background) : QWidget(owner) {
  setMouseTracking(true);
  // Tells Qt not to clear the widget first, which holds because paintEvent starts by covering it
  // with SavedBackground.
  setAttribute(Qt::WA_OpaquePaintEvent);
  CaptionLabel_ = new TPassLabel(this);
  CaptionLabel_->setAttribute(Qt::WA_TranslucentBackground);
  // A child of the owner rather than of the block, since Qt would clip it to the block's bounds.
  Beam_ = new TBlocBeam(owner);

  // Without an owner the size is -1 x -1, and halving that as ints puts the centre at 0, 0.
  const QSize client = owner ? owner->size() : QSize();
  geometry_ = TBlockGeometry::Compute(params, client, ScreenWidth());
  setGeometry(geometry_.bounds);
  // The foot is filled only if the back's top edge lies at least 2 pixels above the front's.
  BeamPicture = MakeBeamPicture(geometry_.beamWidth, geometry_.y0 > geometry_.by0 + 1);
  Beam_->setGeometry(geometry_.BeamRect());
  Beam_->SetPicture(BeamPicture.copy(0, 0, BeamPicture.width(), kBeamShaftRows));

  SetBackground(background);
  SetCaptionSize(CaptionSize);
  SetCaption(CaptionText);
  // Registered last, when the geometry, label and beam that a message may touch all exist.
  handle_ = RegisterWindow(this);
}

TCustomBloc::~TCustomBloc() {
  UnregisterWindow(handle_);
  // The beam belongs to the owner, which may already be tearing down its
  // children; it is ours to remove while the owner lives.
  if (Beam_ && parentWidget() && Beam_->parentWidget() == parentWidget()) delete Beam_;
}

void TCustomBloc::SetCaption(const QString& text) {
  CaptionText = text;
  CaptionLabel_->setText(text);
  // The label must grow with its text, or a longer caption would be cut off.
  CaptionLabel_->adjustSize();
  CaptionLabel_->move(geometry_.captionPos);
}

void TCustomBloc::SetCaptionSize(uint8_t size) {
  CaptionSize = size;
  CaptionLabel_->setFont(MakeFont(QStringLiteral("Arial"), FontHeightFromSize(size), true));
  QPalette pal = CaptionLabel_->palette();
  // Takes the colour from the current state, so a new size on a hot block doesn't turn its caption
  // grey.
  pal.setColor(QPalette::WindowText, state_.hot ? ToQColor(clAqua) : ToQColor(clGray));
  CaptionLabel_->setPalette(pal);
  CaptionLabel_->adjustSize();
}

void TCustomBloc::MakeHot() {
  // Set here as well as in TBlockState, because this method is public and can be called without a
  // mouse event. It sends no notice to the owner.
  state_.hot = true;
  Beam_->setGeometry(geometry_.BeamRect());
  Beam_->show();
  // The beam shares its parent with the blocks, so it must be raised to lie above them.
  Beam_->raise();
  QPalette pal = CaptionLabel_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(clAqua));
  CaptionLabel_->setPalette(pal);
  update();
}

void TCustomBloc::MakeCool() {
  QPalette pal = CaptionLabel_->palette();
  pal.setColor(QPalette::WindowText, ToQColor(clGray));
  CaptionLabel_->setPalette(pal);
  // Leaves hotNoticeSent alone; on the message path TBlockState::Cool has already cleared it.
  state_.hot = false;
  Beam_->hide();
  update();
}

void TCustomBloc::HideBlock() {
  hide();
  // A shaft of light over an empty place would stay on the owner otherwise.
  Beam_->hide();
}

void TCustomBloc::Apply(const TBlockState::TActions& a) {
  // The block turns hot before the notice goes out, and state_ already records the notice as sent.
  // An owner that answers with a cool message straight away therefore finds a consistent state.
  // The notice carries handle_ to say which block it is.
  if (a.makeHot) MakeHot();
  if (a.makeCool) MakeCool();
  if (a.sendHot && parentWidget())
    SendWindowMessage(HandleOf(parentWidget()), MsgBlockHot, 0, static_cast<LParam>(handle_));
  if (a.hide) HideBlock();
}

MsgResult TCustomBloc::HandleMessage(uint32_t msg, WParam, LParam) {
  // Other messages are ignored and also return 0.
  if (msg == MsgBlockCool) Apply(state_.Cool());
  return 0;
}

void TCustomBloc::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  Apply(state_.MouseMove());
}

void TCustomBloc::mousePressEvent(QMouseEvent* event) {
  // The base handler marks the event as ignored, so Qt offers the press to the owner as well.
  QWidget::mousePressEvent(event);
  Apply(state_.MouseDown());
}

void TCustomBloc::DrawFront(QPainter& p) {
  const auto& g = geometry_;
  // A QRect made from two points includes both, hence the -1: a face 75 wide fills columns 0 to
  // 74.
  p.fillRect(QRect(QPoint(g.L(g.x0), g.T(g.y0)), QPoint(g.L(g.x1) - 1, g.T(g.y1) - 1)), Qt::red);
}

void TCustomBloc::DrawSide(QPainter& p) {
  const auto& g = geometry_;
  QPolygon q;
  if (g.RightSideVisible())
    q << QPoint(g.L(g.x1), g.T(g.y0)) << QPoint(g.L(g.bx1), g.T(g.by0)) << QPoint(g.L(g.bx1), g.T(g.by1))
      << QPoint(g.L(g.x1), g.T(g.y1));
  else if (g.LeftSideVisible())
    q << QPoint(g.L(g.x0), g.T(g.y0)) << QPoint(g.L(g.bx0), g.T(g.by0)) << QPoint(g.L(g.bx0), g.T(g.by1))
      << QPoint(g.L(g.x0), g.T(g.y1));
  // Seen straight on, a block shows no side.
  if (q.isEmpty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::blue);
  p.drawPolygon(q);
}

void TCustomBloc::DrawCap(QPainter& p) {
  const auto& g = geometry_;
  QPolygon q;
  if (g.BottomFaceVisible())
    q << QPoint(g.L(g.x0), g.T(g.y1)) << QPoint(g.L(g.x1), g.T(g.y1)) << QPoint(g.L(g.bx1), g.T(g.by1))
      << QPoint(g.L(g.bx0), g.T(g.by1));
  else if (g.TopFaceVisible())
    q << QPoint(g.L(g.x0), g.T(g.y0)) << QPoint(g.L(g.x1), g.T(g.y0)) << QPoint(g.L(g.bx1), g.T(g.by0))
      << QPoint(g.L(g.bx0), g.T(g.by0));
  if (q.isEmpty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::green);
  p.drawPolygon(q);
}

void TCustomBloc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, SavedBackground);
  // The front comes last because a strip of the left side may share its first column, as
  // MapColumnsToTrapezoid includes both ends.
  DrawSide(p);
  DrawCap(p);
  DrawFront(p);
  if (state_.hot) {
    const QRect foot = geometry_.BeamFootRect();
    // The foot goes over the faces; its rows above the block's top edge are clipped.
    if (!foot.isEmpty()) p.drawImage(foot.topLeft(), BeamPicture);
  }
}

QImage TCustomBloc::Render() {
  QImage img(size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Draws the block with its caption. The shaft is missing because the beam is the owner's child.
  render(&img);
  return img;
}

// ---------------------------------------------------------------- textured block

TBloc1::TBloc1(QWidget* owner, const TBlockParams& params, const QImage& background)
    : TCustomBloc(owner, params, background) {
  // Follows the base constructor, which computes the face size used here.
  texture_[0] = MakeBlockTexture(geometry_.faceWidth, geometry_.faceHeight);
  texture_[1] = texture_[0].mirrored(true, false);
  texture_[2] = texture_[0].mirrored(false, true);
  texture_[3] = texture_[0].mirrored(true, true);
}

void TBloc1::DrawStrips(QPainter& p, const std::vector<TStrip>& strips, const TSourceRect& src, bool rows) {
  const QImage& t = texture_[0];
  const int tw = t.width(), th = t.height();
  for (const TStrip& s : strips) {
    // Strips of no length are skipped.
    if (s.to <= s.from) continue;
    if (rows) {
      // The row runs across the full width, right to left when mirrored.
      const QImage& img = src.MirrorX() ? texture_[1] : texture_[0];
      p.drawImage(QRect(s.from, s.line, s.to - s.from, 1), img, QRect(0, s.sourceLine, tw, 1));
    } else {
      // Only the direction along the strip needs a mirrored picture; the order across strips is
      // already in sourceLine, which runs backwards for a reversed source.
      const QImage& img = src.MirrorY() ? texture_[2] : texture_[0];
      p.drawImage(QRect(s.line, s.from, 1, s.to - s.from), img, QRect(s.sourceLine, 0, 1, th));
    }
  }
}

void TBloc1::DrawFront(QPainter& p) {
  const auto& g = geometry_;
  const QImage& t = texture_[0];
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Only the upper left quarter is used, roughly the black to blue half of the gradient, so the
  // paler tones appear just on the receding faces.
  p.drawImage(QRect(g.L(g.x0), g.T(g.y0), g.x1 - g.x0, g.y1 - g.y0), t, QRect(0, 0, t.width() / 2, t.height() / 2));
}

void TBloc1::DrawSide(QPainter& p) {
  const auto& g = geometry_;
  const int tw = texture_[0].width(), th = texture_[0].height();
  TSourceRect src{};
  if (g.x1 < g.bx1) {
    // Source column 0 meets the front edge and the last column the back edge, so the face grows
    // lighter with depth. The source is upside down when the back's top edge is the higher one.
    src = g.by0 < g.y0 ? TSourceRect{0, th, tw, 0} : TSourceRect{0, 0, tw, th};
    DrawStrips(p,
               MapColumnsToTrapezoid(g.T(g.y0), g.T(g.by0), src, g.bx1 - g.x1, g.L(g.x1), g.T(g.y1), g.T(g.by1)),
               src, false);
  } else if (g.bx0 < g.x0) {
    // The strips start at the back edge here, so the source runs from tw down to 0 to keep the
    // dark end at the front.
    src = g.y0 < g.by0 ? TSourceRect{tw, 0, 0, th} : TSourceRect{tw, th, 0, 0};
    DrawStrips(p,
               MapColumnsToTrapezoid(g.T(g.by0), g.T(g.y0), src, g.x0 - g.bx0, g.L(g.bx0), g.T(g.by1), g.T(g.y1)),
               src, false);
  }
}

void TBloc1::DrawCap(QPainter& p) {
  const auto& g = geometry_;
  const int tw = texture_[0].width(), th = texture_[0].height();
  // Tested on the left edge first, so a face that straddles the centre counts as left. If neither
  // test holds, no cap is drawn.
  const bool leftOfCentre = g.x0 < g.bx0;
  const bool rightOfCentre = !leftOfCentre && g.bx1 < g.x1;
  if (!leftOfCentre && !rightOfCentre) return;
  if (g.y1 < g.by1) {
    const TSourceRect src = leftOfCentre ? TSourceRect{0, 0, tw, th} : TSourceRect{tw, 0, 0, th};
    DrawStrips(p,
               MapRowsToTrapezoid(g.L(g.x0), g.L(g.x1), src, g.by1 - g.y1, g.T(g.y1), g.L(g.bx0), g.L(g.bx1)),
               src, true);
  } else if (g.by0 < g.y0) {
    const TSourceRect src = leftOfCentre ? TSourceRect{0, th, tw, 0} : TSourceRect{tw, th, 0, 0};
    // Starts one row above the block. With y0 - by0 = 20 there are 21 rows, from -1 to 19; the
    // first is clipped and the last touches the front face at row 20.
    DrawStrips(p, MapRowsToTrapezoid(g.L(g.bx0), g.L(g.bx1), src, g.y0 - g.by0 + 1, -1, g.L(g.x0), g.L(g.x1)), src,
               true);
  }
}

// ---------------------------------------------------------------- layout

std::vector<TBlockParams> MainWindowBlockLayout(int W, int H, int Wf, int Hc) {
  auto r = [](double v) { return static_cast<int16_t>(Round(v)); };
  auto s = [](int v) { return static_cast<int16_t>(v); };
  std::vector<TBlockParams> b(6);
  // help, user, intervals, intonation, melody, rhythm
  const double wf[6] = {0.09, 0.108, 0.1375, 0.15625, 0.15625, 0.14875};
  const double hf[6] = {0.0567, 0.06834, 0.07834, 0.08333, 0.08333, 0.08333};
  const double zf[6] = {0.0667, 0.0667, 0.0833, 0.08333, 0.08333, 0.08333};
  const double df[6] = {1.125, 1.0, 0.875, 0.625, 0.75, 0.875};
  for (int i = 0; i < 6; ++i) {
    // For a 1920 x 1080 screen the help block gets a 173 x 61 face, depth 72 and distance 2160.
    b[i].faceWidth = r(W * wf[i]);
    b[i].faceHeight = r(H * hf[i]);
    b[i].depth = r(H * zf[i]);
    b[i].distance = i == 1 ? s(W) : r(W * df[i]);
    b[i].beamBase = s(Hc);
  }
  // Offsets count from the client centre, so this puts the left edge 10 pixels from the left of a
  // client as wide as Wf.
  b[0].leftOffset = s(-(Wf / 2) + 10);
  b[1].leftOffset = s(-(Wf / 2) + 50);
  b[2].leftOffset = W <= 900 && W >= 600 ? -r(W * 0.375) : -r(W * 0.385);
  b[3].leftOffset = -r(W * 0.18125);
  b[4].leftOffset = r(W * 0.0625);
  // Each width band has its own rule: W = 1024 gives 512 - 192 = 320, and W = 1920 gives 960 - 360
  // = 600.
  if (W >= 600 && W <= 700) b[5].leftOffset = s(W / 2 - 112);
  else if (W >= 701 && W <= 900) b[5].leftOffset = s(Wf / 2 - 150);
  else if (W >= 901 && W <= 1200) b[5].leftOffset = s(W / 2 - 192);
  else b[5].leftOffset = s(W / 2 - r(W * 0.1875));

  // The same limits as HeightBand, written out again; keep the two in step.
  const int band = H >= 400 && H <= 500 ? 0 : H >= 501 && H <= 700 ? 1 : 2;
  const int fixed[2][6] = {{198, 153, 100, 70, 90, 120}, {225, 177, 110, 90, 110, 150}};
  const double share[6] = {0.1118, 0.1945, 0.3005, 0.3442, 0.3098, 0.2409};
  // In the two lower bands the face top stays a fixed number of pixels above the client's bottom:
  // Hc = 480 gives 240 - 198 = 42 below the centre, which is row 282. Otherwise the offset grows
  // with Hc.
  for (int i = 0; i < 6; ++i) b[i].topOffset = band < 2 ? s(Hc / 2 - fixed[band][i]) : r(Hc * share[i]);
  return b;
}

}  // namespace vocaris
