/*
 * Enlarges a panel by moving the widget itself into a borderless top window, and puts it back
 * under its parent later. A mouse move starts a hover wait; if the cursor has not moved when the
 * wait ends, Inflate saves the geometry and parent, takes a picture of the desktop and moves the
 * panel into a new TInflateForm. A leave event, a mouse move outside the former place or an
 * expired countdown leads to Deflate, which undoes those steps. The block flag and the current
 * panel are shared by all panels of the process, so that one inflates at a time.
 */
#include "controls/inflate_panel.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "controls/gdip_buttons.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {
using pixels::R;

// Set by Inflate and kept through the whole inflation; it falls only when the delay after Deflate
// has run or ClearInflateBlock is called.
bool g_inflateBlock = false;
QPointer<TInFlatePanelGDIP> g_current;

// Created at the first call with the application object as parent, so the application must exist
// by then.
QTimer& BlockTimer() {
  static QTimer* timer = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [] { g_inflateBlock = false; });
    return t;
  }();
  return *timer;
}
}  // namespace

std::function<QPoint()> TInFlatePanelGDIP::CursorPos = [] { return QCursor::pos(); };
std::function<void(QPoint)> TInFlatePanelGDIP::SetCursorPos = [](QPoint p) { QCursor::setPos(p); };

bool TInFlatePanelGDIP::InflateBlock() { return g_inflateBlock; }
TInFlatePanelGDIP* TInFlatePanelGDIP::CurrentInflatedPanel() { return g_current.data(); }
// The timer is stopped first: a timeout still pending would otherwise clear the block of a panel
// inflated in the meantime.
void TInFlatePanelGDIP::ClearInflateBlock() {
  BlockTimer().stop();
  g_inflateBlock = false;
}

// ---- TInflateForm

TInflateForm::TInflateForm(TInFlatePanelGDIP* panel)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), Panel(panel) {}

// Closing only hides the form; Deflate deletes it later.
void TInflateForm::closeEvent(QCloseEvent* e) {
  hide();
  e->accept();
}

// ---- TInFlatePanelGDIP

TInFlatePanelGDIP::TInFlatePanelGDIP(QWidget* parent) : TCustomPanelGDIP(parent) {
  handle_ = RegisterWindow(this);
  // Without tracking, Qt reports moves only while a button is held, and resting the mouse on the
  // panel would never start the hover wait.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  MultiGrad = true;
  TypeGradiant = ttgr_Center;
  SetColor1(0);
  SetColor2(0);
  const ARGB stops[5] = {0xFF0000FF, 0x00000000, 0x00000000, 0x907171FF, 0xA0FFFF80};
  for (int i = 0; i < 5; ++i) Colors.SetColorQuiet(i, stops[i]);
  AngleGrad = 90;
  FocusscaleX = 1.0f;
  hoverTimer_.setSingleShot(true);
  hoverTimer_.setInterval(100);
  QObject::connect(&hoverTimer_, &QTimer::timeout, [this] { HoverSettled(); });
  watchTimer_.setInterval(50);
  QObject::connect(&watchTimer_, &QTimer::timeout, [this] { WatchTick(); });
}

TInFlatePanelGDIP::~TInFlatePanelGDIP() {
  UnregisterWindow(handle_);
  watchTimer_.stop();
  hoverTimer_.stop();
  if (form_) {
    // The form must not take the panel down with it.
    setParent(nullptr);
    delete form_;
    form_ = nullptr;
  }
  // A panel destroyed while inflated never reaches Deflate, so the block is lifted here; left
  // standing, it would keep every other panel from inflating.
  if (inflated_) {
    inflated_ = false;
    ClearInflateBlock();
  }
}

// Modes 0 and 1 scale the panel or the screen and return unclamped: a 100 x 40 panel with
// OwnFactor 0 becomes 200 x 80, and ScreenFactor 0.5 on a 1920 x 1080 screen gives 960 x 540. A
// ScreenFactor of 0 or above 0.95 counts as 0.7. The other modes pass through fit.
QSize TInFlatePanelGDIP::InflatedSizeFor() const {
  const QSize screen = ScreenSize();
  QSize s;
  switch (SizeMode) {
    case 0: {
      const double f = OwnFactor == 0 ? 2.0 : OwnFactor;
      return QSize(R(width() * f), R(height() * f));
    }
    case 1: {
      const double f = ScreenFactor == 0 || ScreenFactor > 0.95f ? 0.7 : ScreenFactor;
      return QSize(R(screen.width() * f), R(screen.height() * f));
    }
    case 2: s = QSize(280, 120); break;
    default: s = QSize(FixedWidth, FixedHeight); break;
  }
  // At least 10, and a size beyond the screen becomes the screen less 100: 2000 on a screen 1920
  // wide gives 1820, while 1920 itself stays.
  auto fit = [](int v, int limit) {
    v = std::max(v, 10);
    return v > limit ? limit - 100 : v;
  };
  return QSize(fit(s.width(), screen.width()), fit(s.height(), screen.height()));
}

// Inflate fills savedBounds_ before it calls this. Centring a 100 wide panel that grows to 200
// moves the corner 50 to the left. A coordinate of 0 or less becomes 1; at x 1800, a form 200 wide
// on a 1920 screen is pulled back to 1719.
QPoint TInFlatePanelGDIP::FormPosition(QSize inflated) const {
  const QSize saved = savedBounds_.width() > 0 ? savedBounds_.size() : size();
  QPoint origin = mapToGlobal(QPoint(0, 0));
  if (CentreOnPanel)
    origin -= QPoint((inflated.width() - saved.width()) / 2, (inflated.height() - saved.height()) / 2);
  const QSize screen = ScreenSize();
  auto keep = [](int v, int extent, int limit) {
    if (v <= 0) return 1;
    if (v + extent > limit) return limit - extent - 1;
    return v;
  };
  return QPoint(keep(origin.x(), inflated.width(), screen.width()),
                keep(origin.y(), inflated.height(), screen.height()));
}

// OnInflate runs when the wait begins, not when the panel grows, so it may be called several times
// before an inflation, or without one following.
void TInFlatePanelGDIP::TryInflate() {
  if (g_inflateBlock || HoverInflate != 1 || inflated_) return;
  if (OnInflate) OnInflate(*this);
  // Hover intent, without holding up the interface thread.
  hoverPending_ = true;
  // Starting a running timer restarts it, so the wait counts from the last mouse move.
  hoverTimer_.start();
}

void TInFlatePanelGDIP::HoverSettled() {
  hoverTimer_.stop();
  if (!hoverPending_) return;
  hoverPending_ = false;
  // Checked again because another panel may have inflated during the wait.
  if (g_inflateBlock || inflated_ || savedBounds_.width() > 0) return;
  if (mapFromGlobal(CursorPos()) != LastMouse) return;
  Inflate();
}

// With no primary screen the snapshot stays null, and PaintBody falls back to another background.
void TInFlatePanelGDIP::SnapshotDesktop(QPoint at, QSize size) {
  snapshot_ = QImage();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    snapshot_ = screen->grabWindow(0, at.x(), at.y(), size.width(), size.height()).toImage();
}

void TInFlatePanelGDIP::Inflate() {
  // Saved before anything moves: FormPosition, the cursor scaling and Deflate all work from these
  // bounds.
  savedBounds_ = geometry();
  savedParent_ = parentWidget();
  cursorAtInflate_ = CursorPos();
  inflatedSize_ = InflatedSizeFor();
  const QPoint at = FormPosition(inflatedSize_);
  InflateNotified = true;
  g_current = this;
  // Taken before the form is shown, or the picture would contain the form itself.
  SnapshotDesktop(at, inflatedSize_);
  SnapshotBackground = true;
  g_inflateBlock = true;

  form_ = new TInflateForm(this);
  form_->SavedParent = savedParent_;
  inflated_ = true;
  form_->setGeometry(QRect(at, inflatedSize_));
  const QPoint origin = savedParent_ ? savedParent_->mapToGlobal(savedBounds_.topLeft()) : at;
  // The panel's old place in form coordinates, which LeaveRule 1 tests. A panel at screen (300,
  // 200) under a form at (250, 150) gives (50, 50).
  formerRect_ = QRect(QPoint(origin.x() - at.x(), origin.y() - at.y()), savedBounds_.size());
  if (CloseMode == 1) {
    countdown_ = CountdownStart;
    watchTimer_.start();
  }
  // setParent hides the widget, hence the show() further down.
  setParent(form_);
  move(0, 0);
  if (CursorAtInflate == 1) {
    // When the form's corner is the panel's own corner, the cursor stays over the same spot of the
    // picture: 25 pixels into a 100 wide panel that grows to 200 becomes 50.
    const QPoint off = cursorAtInflate_ - at;
    SetCursorPos(at + QPoint(R(off.x() * double(inflatedSize_.width()) / savedBounds_.width()),
                             R(off.y() * double(inflatedSize_.height()) / savedBounds_.height())));
  } else if (CursorAtInflate == 2) {
    SetCursorPos(at + QPoint(R(0.5 * inflatedSize_.width()), R(0.8 * inflatedSize_.height())));
  }
  paintGuard_ = true;
  resize(inflatedSize_);
  paintGuard_ = false;
  show();
  form_->show();
  RepaintAll();
}

// Does nothing unless inflated, so a late request to close is harmless. The panel must leave the
// form before the form is deleted, since a Qt parent deletes its children. If the saved parent has
// been destroyed meanwhile, it reads as null and the panel ends up without a parent.
void TInFlatePanelGDIP::Deflate() {
  if (!inflated_) return;
  if (OnDeflate) OnDeflate(*this);
  MouseInside = false;
  SnapshotBackground = false;
  snapshot_ = QImage();
  watchTimer_.stop();
  const QRect formBounds = form_->geometry();
  form_->hide();
  QWidget* parent = savedParent_.data();
  const QPoint parentOrigin = parent ? parent->mapToGlobal(QPoint(0, 0)) : QPoint();
  // The area the form covered, in parent coordinates: the part of the parent that has to be
  // redrawn.
  const QRect relative = formBounds.translated(-parentOrigin);
  setParent(parent);
  move(savedBounds_.topLeft());
  inflated_ = false;
  g_current = nullptr;
  paintGuard_ = true;
  resize(savedBounds_.size());
  paintGuard_ = false;
  if (auto* b = dynamic_cast<TBaseButton*>(parent))
    b->InvalidatePart(relative.left(), relative.top(), relative.right() + 1, relative.bottom() + 1);
  else if (auto* lit = dynamic_cast<TCustomLigthPanelGdp*>(parent))
    lit->SkipErase = true;
  form_->close();
  // Deferred, because Deflate can run inside an event of the panel or its form.
  form_->deleteLater();
  form_ = nullptr;
  if (auto* p = dynamic_cast<TCustomPanelGDIP*>(parent)) DrawControlBitmapPart(*p, relative);
  // No panel inflates within the delay after a deflation.
  g_inflateBlock = true;
  BlockTimer().start(ReinflateDelayMs);
  // At 95 % of the width the cursor stands in the right-hand strip that mouseMoveEvent ignores, so
  // placing it there does not start a new hover wait.
  if (CursorAtDeflate == 1)
    SetCursorPos(parentOrigin + QPoint(savedBounds_.left() + R(0.95 * savedBounds_.width()),
                                       savedBounds_.top() + savedBounds_.height() / 2));
  // Width 0 lets HoverSettled inflate the panel again; cleared only after the cursor position has
  // been worked out from it.
  savedBounds_ = QRect();
  show();
  if (parent) parent->update(relative);
  RepaintAll();
}

void TInFlatePanelGDIP::RebuildAndRepaint() {
  RecreateBitmap(size());
  RepaintAll();
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isVisible()) continue;
    if (auto* b = dynamic_cast<TBaseButton*>(w)) b->UpdateColors();
    else w->update();
  }
}

// Calls nest: RepaintAll opens the painter and PaintBody reuses it. Only the outermost call checks
// the bitmap's size, before a painter holds on to the bitmap.
void TInFlatePanelGDIP::BeginPaint() {
  if (++nesting_ > 1) return;
  if (body_.size() != size()) RecreateBitmap(size());
  painter_ = std::make_unique<QPainter>(&body_);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
}

void TInFlatePanelGDIP::PaintBody() {
  BeginPaint();
  QPainter& g = *painter_;
  // Source mode replaces the old pixels, alpha included, instead of blending the background over
  // the previous picture.
  g.setCompositionMode(QPainter::CompositionMode_Source);
  if (SnapshotBackground && !snapshot_.isNull()) {
    g.drawImage(QRect(QPoint(0, 0), size()), snapshot_);
  } else {
    g.fillRect(rect(), Qt::white);
    auto* face = dynamic_cast<TPreBaseButton*>(parentWidget());
    if (face && face->GetFaceBitmap() && !face->GetFaceBitmap()->isNull()) {
      // geometry() is in parent coordinates, so it cuts out the piece of the parent's picture that
      // lies behind the panel.
      g.drawImage(QPoint(0, 0), *face->GetFaceBitmap(), geometry());
    } else if (auto* buffer = dynamic_cast<TPreCustomPanel32*>(parentWidget());
               buffer && buffer->PaintBuffer() && !buffer->PaintBuffer()->isNull()) {
      g.drawImage(QPoint(0, 0), *buffer->PaintBuffer(), geometry());
    } else if (parentWidget()) {
      g.fillRect(rect(), parentWidget()->palette().window());
    }
  }
  g.setCompositionMode(QPainter::CompositionMode_SourceOver);
  TCustomPanelGDIP::PaintBody();
  EndPaint();
}

void TInFlatePanelGDIP::RepaintAll() {
  BeginPaint();
  PaintBody();
  PaintLight();
  if (TextItemCount() > 0) DrawTextItems();
  EndPaint();
}

void TInFlatePanelGDIP::Present() {
  TCustomPanelGDIP::Present();
  if (!OverlayImage.isNull() && !composition_.isNull()) {
    QPainter g(&composition_);
    g.drawImage(0, 0, OverlayImage);
  }
}

MsgResult TInFlatePanelGDIP::HandleMessage(uint32_t msg, WParam, LParam) {
  // A keep-open request refills the countdown only below 1800, that is from the sixth step of 40
  // after 2000 onwards.
  if (msg == MsgInflateClose) Deflate();
  else if (msg == MsgInflateKeepOpen && inflated_ && CloseMode == 1 && countdown_ < 1800)
    countdown_ = 2000;
  return 0;
}

// Each 50 ms step takes 40 off, so 2000 lasts 50 steps or 2.5 seconds; MouseInside holds the count
// still. A CountdownStart of 0 or less never closes the panel this way.
void TInFlatePanelGDIP::WatchTick() {
  if (!inflated_ || countdown_ <= 0) return;
  if (!MouseInside) countdown_ -= 40;
  if (countdown_ <= 0) {
    countdown_ = -200;
    watchTimer_.stop();
    SendWindowMessage(handle_, MsgInflateClose);
  }
}

void TInFlatePanelGDIP::mouseMoveEvent(QMouseEvent* e) {
  LastMouse = e->position().toPoint();
  QWidget::mouseMoveEvent(e);
  const int x = LastMouse.x();
  if (x > R(0.9 * width())) return;
  const Qt::KeyboardModifiers m = e->modifiers();
  // The modifiers are compared for equality, so Ctrl with Shift does not count. Ctrl or Alt alone
  // keeps the inflated panel open by halting its countdown.
  if (m == Qt::AltModifier || m == Qt::ControlModifier) {
    MouseInside = inflated_ && form_ && x < form_->width();
    return;
  }
  MouseInside = false;
  if (KeepInflated) return;
  if (inflated_ && CloseMode == 1 && countdown_ < 1800) {
    countdown_ = 2000;
    return;
  }
  if (!inflated_) {
    TInFlatePanelGDIP* other = g_current.data();
    // Deflating the other panel starts the delay, so the TryInflate below returns at once; a move
    // after the delay begins the wait.
    if (g_inflateBlock && other && other != this) other->Deflate();
    TryInflate();
    return;
  }
  if (LeaveRule == 1) {
    // Leaving the old place closes the panel even though the mouse is still over the enlarged one.
    // With formerRect_ at x 50 and 100 wide, x 49 or 151 deflates and 150 does not.
    const QRect r = formerRect_;
    if (x < r.left() || x > r.left() + r.width() || LastMouse.y() < r.top() || LastMouse.y() > r.top() + r.height())
      Deflate();
  }
}

void TInFlatePanelGDIP::mousePressEvent(QMouseEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  if (m == Qt::ControlModifier || m == Qt::AltModifier) return;
  QWidget::mousePressEvent(e);
}

void TInFlatePanelGDIP::mouseReleaseEvent(QMouseEvent* e) { QWidget::mouseReleaseEvent(e); }

void TInFlatePanelGDIP::keyPressEvent(QKeyEvent* e) {
  Beep();
  e->accept();
}

void TInFlatePanelGDIP::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void TInFlatePanelGDIP::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  CheckMouseLeave();
}

// A leave event alone does not prove that the mouse has gone, so the real cursor position decides.
// The edge is drawn in by about 2 pixels: a panel 200 wide at x 100 counts 102 to 298 as inside.
void TInFlatePanelGDIP::CheckMouseLeave() {
  if (!inflated_) return;
  const QRect r(mapToGlobal(QPoint(0, 0)), size());
  const QRect inner = r.adjusted(2, 2, -2, -2);
  const QPoint c = CursorPos();
  if (c.x() >= inner.left() && c.x() <= inner.right() + 1 && c.y() >= inner.top() && c.y() <= inner.bottom() + 1)
    return;
  Deflate();
}

}  // namespace vocaris
