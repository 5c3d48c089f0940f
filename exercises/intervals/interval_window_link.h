#pragma once
// What the answer tables of the interval window ask of that window and tell
// it. The interval window implements it; the defaults stand for a table
// without a window (tests, a table shown on its own).

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>

#include "platform/messages.h"

namespace vocaris {

class TTableau3D;

// The window's popup menu as a table sets it: items Pop1..Pop6 (index 1..6)
// and separators N8..N12 (index 8..12).
struct TTablePopup {
  std::array<bool, 7> Visible{};
  std::array<QString, 7> Captions;
  std::array<QString, 7> Shortcuts;  // shown after the caption, e.g. "F12"
  std::array<bool, 13> SeparatorVisible{};
  bool AutoPopup = false;
  // As measured for the owner-drawn items: the popup's tag (28 per visible
  // item, 12 per visible separator) and the item width.
  int Height = 0;
  int ItemWidth = 0;
};

// Menu items of the window that the tables check or enable.
enum class TWindowItem { AutoMaticM, Harmonic1, Melodic1, RePlay1, Next2, Pop5 };

class TIntervalWindowLink {
public:
  virtual ~TIntervalWindowLink() = default;

  // What the tables read.
  virtual uint16_t MidiDevice() const { return 0; }
  virtual uint8_t RangeLowNote() const { return 40; }
  virtual uint8_t RangeHighNote() const { return 84; }
  virtual QColor WindowColour() const { return QColor(0, 0, 255); }
  virtual WindowHandle Handle() const { return 0; }
  virtual bool Paused() const { return false; }
  virtual bool CycleMode() const { return false; }
  virtual bool AutoMatique() const { return true; }
  // Bold, of the popup's font size.
  virtual QFont PopupFont() const;

  // What the tables tell.
  virtual void SetDeviceName(const QString&) {}
  // The table now shown (null when it goes).
  virtual void SetActiveTable(TTableau3D*) {}
  virtual void SetHelpContext(int) {}
  virtual void EnableItem(TWindowItem, bool) {}
  virtual void CheckItem(TWindowItem, bool) {}
  virtual void SetPopup(const TTablePopup&) {}
  // The answer box turns blue and empty.
  virtual void ClearAnswerBox() {}
  virtual void ReleaseQuotationWindow() {}
  virtual void ClearTriedIntervals() {}
  virtual void SetDirectionTableGone(bool) {}

  // The window's session flow: a cell was chosen, the mark is cleared. The
  // defaults only draw and remove the mark.
  virtual void MarkAnswer(TTableau3D& table, int col, int row);
  virtual void ClearAnswerMark(TTableau3D& table);
};

}  // namespace vocaris
