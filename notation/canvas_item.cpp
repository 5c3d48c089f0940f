/*
 * Gives each canvas object its message handle, its bitmap and its route to the parent widget, and
 * holds the two routines that copy such a bitmap onto the canvas or wipe it off. The handle lasts
 * from the base constructor to the base destructor.
 */
#include "notation/canvas_item.h"

#include <QPainter>

namespace vocaris {

TCanvasItem::TCanvasItem(QWidget* owner) : QWidget(owner) {
  setVisible(false);
  handle_ = RegisterWindow(this);
}

TCanvasItem::~TCanvasItem() { UnregisterWindow(handle_); }

WindowHandle TCanvasItem::OwnerHandle() const { return parentWidget() ? HandleOf(parentWidget()) : 0; }

MsgResult TCanvasItem::HandleMessage(uint32_t, WParam, LParam) { return 0; }

void TCanvasItem::ResetBitmap() {
  // A side of 0 would give a null image, which cannot be painted on; new QImage pixels are
  // uninitialised, hence the fill.
  Bitmap = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  Bitmap.fill(Qt::transparent);
}

MsgResult TCanvasItem::SendToOwner(uint32_t msg, WParam w, LParam l) const {
  const WindowHandle owner = OwnerHandle();
  return owner != 0 ? SendWindowMessage(owner, msg, w, l) : 0;
}

bool TCanvasItem::PostToOwner(uint32_t msg, WParam w, LParam l) const {
  const WindowHandle owner = OwnerHandle();
  return owner != 0 && PostWindowMessage(owner, msg, w, l);
}

void DrawItemImage(QPainter& canvas, int x, int y, const QImage& image) { canvas.drawImage(x, y, image); }

void EraseItemInk(QPainter& canvas, int x, int y, const QImage& image, const QColor& background) {
  // Every pixel the object touched, however lightly, becomes background, so
  // no fringe of its antialiased edge stays behind.
  const QImage source = image.convertToFormat(QImage::Format_ARGB32);
  QImage ink(source.size(), QImage::Format_ARGB32);
  const QRgb back = background.rgb() | 0xFF000000u;
  for (int row = 0; row < source.height(); ++row) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
    QRgb* out = reinterpret_cast<QRgb*>(ink.scanLine(row));
    // Ink of alpha 3 becomes fully opaque background and so replaces the canvas pixel instead of
    // blending; alpha 0 stays 0 and leaves the canvas as it was.
    for (int col = 0; col < source.width(); ++col) out[col] = qAlpha(in[col]) != 0 ? back : 0u;
  }
  canvas.drawImage(x, y, ink);
}

}  // namespace vocaris
