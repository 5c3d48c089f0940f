#pragma once
// Helpers of the notation tests: a window that records the numbered messages
// it gets, mouse events delivered as the window system does, a clef + key
// signature + accidental + staff row, and pixel probes.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/octave_sign.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::testing {

class MessageLog : public QWidget, public TMessageReceiver {
public:
  struct Got {
    uint32_t msg;
    WParam w;
    LParam l;
    bool operator==(const Got& o) const { return msg == o.msg && w == o.w && l == o.l; }
  };
  explicit MessageLog(QWidget* parent = nullptr) : QWidget(parent) {
    resize(900, 700);
    handle = RegisterWindow(this);
  }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l});
    return 0;
  }
  std::vector<Got> Of(uint32_t msg) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.msg == msg) out.push_back(g);
    return out;
  }
  WindowHandle handle = 0;
  std::vector<Got> got;
};

inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, int x,
                      int y) {
  const QPointF local(x, y);
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
inline void Move(QWidget* w, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
  SendMouse(w, QEvent::MouseMove, Qt::NoButton, held, x, y);
}
inline void Click(QWidget* w, Qt::MouseButton b, int x, int y) {
  SendMouse(w, QEvent::MouseButtonPress, b, b, x, y);
  SendMouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton, x, y);
}
inline void DoubleClick(QWidget* w, Qt::MouseButton b, int x, int y) {
  Click(w, b, x, y);
  SendMouse(w, QEvent::MouseButtonDblClick, b, b, x, y);
  SendMouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton, x, y);
}

// A y inside the staff at which the pointer is over `position`.
inline int YOf(const TStaff& s, int position) { return s.HalfInterline / 2 + position * s.Interline / 2; }

inline void MovePointerTo(TStaff& s, int position) { Move(&s, s.width() / 2, YOf(s, position)); }

struct Row {
  TCustomCle* clef = nullptr;
  TArmature* key = nullptr;
  TAlteration* accidental = nullptr;
  TStaff* staff = nullptr;
};

// A clef, its key signature, an accidental control and a staff, left to right.
inline Row BuildRow(QWidget* parent, int clefKind, int keyCount, int left, int topLineY, int ledgerAbove,
                    int ledgerBelow, int spacing = 8, int lineWidth = 2, int staffWidth = 40) {
  Row r;
  r.clef = CreateClefOfKind(clefKind, parent, nullptr, left, topLineY, spacing, lineWidth);
  r.key = new TArmature(parent, r.clef->RightEdge, topLineY, 0, spacing, lineWidth);
  r.key->Clef = r.clef;
  r.key->SetKey(keyCount);
  r.accidental = new TAlteration(parent, nullptr, r.key->RightEdge, topLineY, spacing, lineWidth);
  r.staff = new TStaff(parent, r.clef, r.key, r.accidental, r.accidental->RightEdge, topLineY, staffWidth, spacing,
                       lineWidth, ledgerAbove, ledgerBelow);
  return r;
}

// Another column of the same row: an accidental control and a staff.
inline Row AddColumn(QWidget* parent, const Row& first, int left, int staffWidth = 40) {
  Row r = first;
  const TStaff& s = *first.staff;
  r.accidental = new TAlteration(parent, nullptr, left, s.TopLineY, s.LineSpacing, s.LineWidth);
  r.staff = new TStaff(parent, first.clef, first.key, r.accidental, r.accidental->RightEdge, s.TopLineY, staffWidth,
                       s.LineSpacing, s.LineWidth, s.LedgerAbove, s.LedgerBelow);
  return r;
}

// Shows a note as the exercise windows do: spelt in the key, with its accidental.
inline void ShowNote(const Row& r, int note) {
  int8_t accidental = 0;
  r.staff->CurrentPosition = NoteToStaffPosition(note, accidental, r.key, r.staff);
  r.accidental->Value = accidental;
  r.accidental->UpdateLayout();
  r.staff->DrawNote();
  r.accidental->Refresh();
}

inline bool IsInk(QRgb c) { return qGray(c) < 128; }
inline bool IsInk(const QImage& image, int x, int y) {
  return image.rect().contains(x, y) && IsInk(image.pixel(x, y));
}
inline int InkCount(const QImage& image, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += IsInk(image.pixel(x, y)) ? 1 : 0;
  return n;
}
// The smallest rectangle holding every ink pixel of `area`, or a null rect.
inline QRect InkBox(const QImage& image, const QRect& area) {
  QRect box;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (IsInk(image.pixel(x, y))) box = box.united(QRect(x, y, 1, 1));
  return box;
}

// Ink in `area` on the rows where column `probeX` is blank: the rows of the
// staff lines (which run across the whole control) are left out.
inline int InkOffLines(const QImage& image, const QRect& area, int probeX) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    if (!IsInk(image, probeX, y)) n += InkCount(image, QRect(area.left(), y, area.width(), 1));
  return n;
}

// A copy without the five staff lines, except where a glyph's ink runs on
// across a line.
inline QImage WithoutLines(const QImage& image, int firstLineRow, int interline, int lineWidth) {
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  for (int k = 0; k <= 4; ++k) {
    const int top = firstLineRow + k * interline;
    for (int x = 0; x < image.width(); ++x)
      if (!IsInk(image, x, top - 1) && !IsInk(image, x, top + lineWidth))
        for (int y = top; y < top + lineWidth; ++y)
          if (out.rect().contains(x, y)) out.setPixel(x, y, qRgb(255, 255, 255));
  }
  return out;
}

}  // namespace vocaris::testing
