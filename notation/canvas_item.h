#pragma once
// The base of the rhythm canvas's objects (bars, time signatures, note-value
// signs, beams, ties, tuplet brackets). Each is a hidden child window of the
// canvas with a message handle: it renders a bitmap of itself and asks the
// canvas by numbered message to copy that bitmap onto the canvas's surface or
// to erase it. Every message that names an object carries its handle.
//
// Bitmaps are ARGB images: ink on a transparent background, so copying one
// leaves the canvas's ink around it; erasing paints the object's ink in the
// canvas background colour (EraseItemInk). Colours travel in LParam as QRgb
// values (0xAARRGGBB).

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "platform/messages.h"

class QPainter;

namespace vocaris {

class TCanvasItem : public QWidget, public TMessageReceiver {
public:
  explicit TCanvasItem(QWidget* owner);
  ~TCanvasItem() override;

  WindowHandle Handle() const { return handle_; }
  WindowHandle OwnerHandle() const;
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Right() const { return x() + width(); }
  int Bottom() const { return y() + height(); }
  void SetLeft(int x) { move(x, y()); }
  void SetTop(int y) { move(x(), y); }

  // The image the canvas copies, the size of the object.
  QImage Bitmap;
  // True while the object's image is not on the canvas; the canvas keeps it.
  bool Erased = true;

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  // A bitmap of the object's size, transparent.
  void ResetBitmap();
  MsgResult SendToOwner(uint32_t msg, WParam w, LParam l) const;
  bool PostToOwner(uint32_t msg, WParam w, LParam l) const;

private:
  WindowHandle handle_ = 0;
};

// The object behind a handle, or null when it is gone or of another class.
template <class T>
T* ItemOf(LParam handle) {
  return dynamic_cast<T*>(ObjectOf(static_cast<WindowHandle>(handle)));
}

// Copies an object's bitmap at (x, y).
void DrawItemImage(QPainter& canvas, int x, int y, const QImage& image);
// Paints the ink of an object's bitmap at (x, y) in the background colour.
void EraseItemInk(QPainter& canvas, int x, int y, const QImage& image, const QColor& background);

}  // namespace vocaris
