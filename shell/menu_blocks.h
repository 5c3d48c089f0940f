#pragma once
// The main window's menu entries drawn as boxes seen in perspective from the
// screen centre: a front face, one receding side face and one receding cap
// face, a caption, and a shaft of light from the top of the screen while the
// mouse is on the block.
//
// The geometry, the strip mapping of the receding faces and the hot/cool
// rules are plain classes so that they are tested without a window.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/messages.h"

namespace vocaris {

// Where a block stands and how deep it is, in the constructor's terms.
struct TBlockParams {
  int16_t topOffset = 0;   // oy: front face top relative to the owner's client centre
  int16_t leftOffset = 0;  // ox
  int16_t beamBase = 0;    // B: the owner's client height
  int16_t distance = 0;    // D: eye to screen plane
  int16_t depth = 0;       // Z
  int16_t faceHeight = 0;  // h; 0 means 60
  int16_t faceWidth = 0;   // w; 0 means 75
};

class TBlockGeometry {
public:
  // `client` is the owner's client size, `screenWidth` sizes the beam.
  static TBlockGeometry Compute(const TBlockParams& p, QSize client, int screenWidth);

  int faceWidth = 75, faceHeight = 60, depth = 0, distance = 1;
  // Front and back corners in owner client coordinates.
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0, bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
  QRect bounds;        // the block control in owner client coordinates
  QPoint captionPos;   // caption label position inside the block
  int beamHeight = 0;  // height of the beam control
  int beamWidth = 0;   // bw, 0..255

  bool RightSideVisible() const { return x1 < bx1; }
  bool LeftSideVisible() const { return !RightSideVisible() && bx0 < x0; }
  bool TopFaceVisible() const { return by1 < y1 && by0 < y0; }
  bool BottomFaceVisible() const { return y1 < by1; }
  // Corners relative to the block's own top-left corner.
  int L(int x) const { return x - bounds.left(); }
  int T(int y) const { return y - bounds.top(); }
  // The beam control in owner coordinates and the foot of the light in the
  // block (empty when the top face is hidden).
  QRect BeamRect() const;
  QRect BeamFootRect() const;
};

// One 1-pixel strip copied from a source line of the texture onto a
// destination span of the block.
struct TStrip {
  int line;        // destination row (rows mapper) or column (columns mapper)
  int from, to;    // destination span along the strip, `to` exclusive
  int sourceLine;  // source row or column, already clamped into the texture
  bool operator==(const TStrip& o) const {
    return line == o.line && from == o.from && to == o.to && sourceLine == o.sourceLine;
  }
};

// The source rectangle's orientation: left > right or top > bottom copy
// mirrored.
struct TSourceRect {
  int left, top, right, bottom;
  bool MirrorX() const { return left > right; }
  bool MirrorY() const { return top > bottom; }
};

// Rows c .. c+n-1, spans a..b at the first row running to d..e.
std::vector<TStrip> MapRowsToTrapezoid(int a, int b, const TSourceRect& src, int n, int c, int d, int e);
// Columns c .. c+n, spans a..d at the first column running to b..e.
std::vector<TStrip> MapColumnsToTrapezoid(int a, int b, const TSourceRect& src, int n, int c, int d, int e);

// The diagonal black-blue-white gradient of the faces, w x h.
QImage MakeBlockTexture(int w, int h);
// The beam's 30-row picture; the foot ellipse is filled only when `withFoot`.
QImage MakeBeamPicture(int bw, bool withFoot);

// Hot and cool rules of a block. Each call says what the widget must do.
class TBlockState {
public:
  struct TActions {
    bool makeHot = false, makeCool = false, sendHot = false, hide = false;
  };
  TActions MouseMove();
  TActions MouseDown();
  TActions Cool();

  bool hot = false;
  bool hotNoticeSent = false;
  bool disabled = false;
};

class TBlocBeam : public QWidget {
public:
  explicit TBlocBeam(QWidget* parent);
  void SetPicture(const QImage& image);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QImage picture_;
};

// The caption: hands the mouse to its block, so it behaves as part of it.
class TPassLabel : public QLabel {
public:
  explicit TPassLabel(QWidget* parent);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class TCustomBloc : public QWidget, public TMessageReceiver {
public:
  // `owner` is the main window (parent of the block and of its beam) and
  // must be registered for messages; `background` is the owner's picture.
  TCustomBloc(QWidget* owner, const TBlockParams& params, const QImage& background);
  // The owner's picture under the block (black where there is none yet).
  void SetBackground(const QImage& background);
  ~TCustomBloc() override;

  void SetCaption(const QString& text);
  void SetCaptionSize(uint8_t size);
  QString Caption() const { return CaptionText; }

  void MakeHot();
  void MakeCool();
  void HideBlock();

  bool IsHot() const { return state_.hot; }
  bool HotNoticeSent() const { return state_.hotNoticeSent; }
  bool Disabled() const { return state_.disabled; }
  void SetDisabled(bool disabled) { state_.disabled = disabled; }

  const TBlockGeometry& Geometry() const { return geometry_; }
  WindowHandle Handle() const { return handle_; }
  TBlocBeam* Beam() const { return Beam_; }
  TPassLabel* CaptionLabel() const { return CaptionLabel_; }

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

  // Flat faces: front red, side blue, cap green.
  virtual void DrawFront(QPainter& p);
  virtual void DrawSide(QPainter& p);
  virtual void DrawCap(QPainter& p);

  // The block drawn as it shows now, for tests and screenshots.
  QImage Render();

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void Apply(const TBlockState::TActions& a);

  TBlockGeometry geometry_;
  TBlockState state_;
  QImage SavedBackground;
  QImage BeamPicture;
  QString CaptionText = QStringLiteral("Caption");
  uint8_t CaptionSize = 12;
  TBlocBeam* Beam_ = nullptr;
  TPassLabel* CaptionLabel_ = nullptr;
  WindowHandle handle_ = 0;
};

// The textured block of the main window.
class TBloc1 : public TCustomBloc {
public:
  TBloc1(QWidget* owner, const TBlockParams& params, const QImage& background);

  void DrawFront(QPainter& p) override;
  void DrawSide(QPainter& p) override;
  void DrawCap(QPainter& p) override;

  const QImage& Texture() const { return texture_[0]; }

private:
  void DrawStrips(QPainter& p, const std::vector<TStrip>& strips, const TSourceRect& src, bool rows);
  // Normal, mirrored in x, in y, and in both: the strips copy from these.
  QImage texture_[4];
};

// The parameters of the six blocks of the main window for a screen W x H, a
// window width Wf and client height Hc, in the order help, user, intervals,
// intonation, melody, rhythm.
std::vector<TBlockParams> MainWindowBlockLayout(int W, int H, int Wf, int Hc);

}  // namespace vocaris
