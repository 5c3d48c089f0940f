#pragma once
// The editor's staff systems: one to four short staves laid out from the
// editor's staff controls (editor_staff_controls.h), each a left bar
// segment, a clef, a key signature, a row of up to 20 note cells (an
// accidental control and a one-note staff) and a right bar segment. A system
// places a note given by its MIDI number, changes a staff's clef keeping the
// pitches shown, recolours itself and repaints itself for its panel.
//
// How a panel uses it:
//   auto range = TStaffs::CreateSingle(this, 2, 120, 2, left, 9, 1, 2, 2, Qt::white, Qt::black);
//   auto start = TStaffs::CreateContinuation(this, 1, range.get());
//   range->Continuation = start.get();
//   range->Staff(1, 1)->NoteRole = 2; ...             // roles, NoMouse on accidentals
//   range->PlaceNote(low, 1);                         // stored values
//   ... MsgStaffHover / MsgStaffClick2 arrive with the staff id ...
//   int note = range->NoteInCell(1);                  // or StaffPositionToNote
//   range->ReplaceClef(8, 1);                         // the staves dialog
// The panel's paintEvent calls Paint(); the panel frees the systems (the
// continuation first) before its controls go.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "plancraft/editor_staff_controls.h"
#include "notation/system_mark.h"

namespace vocaris::plancraft::staves {

// One note cell: a (zero-wide) segment, an accidental control and a staff.
class TNoteGraph {
public:
  TNoteGraph(QWidget* owner, int ledgerBelow, int ledgerAbove, int lineWidth, int spacing, int cellWidth,
             int topLineY, int left, TArmature* keySignature, TCustomCle* clef);
  ~TNoteGraph();
  TNoteGraph(const TNoteGraph&) = delete;
  TNoteGraph& operator=(const TNoteGraph&) = delete;

  QColor LineColor = Qt::black, BackgroundColor = Qt::white;
  uint8_t Visible = 0;
  uint8_t Spacing = 2, LineWidth = 1;
  int AccidentalWidth = 0, StaffWidth = 0, SegmentWidth = 0;
  QPointer<TCustomCle> Clef;
  QPointer<TVoidStaff> Segment;
  QPointer<TAlteration> Alteration;
  QPointer<TStaff> Staff;
  int Left = 0, CellWidth = 0, RightEdge = 0;
  int TopLineY = 0;
  uint8_t LedgerAbove = 0, LedgerBelow = 0;
  uint8_t CellIndex = 0;

  void SetBackground(const QColor& colour);
  void SetLineColor(const QColor& colour);
  void SetVisible(bool flag);
  void Redraw();
};

class TStaffs {
public:
  static constexpr int kMaxStaves = 4;
  static constexpr int kMaxCells = 20;

  // One staff with a clef of `clefKind` (2..8).
  static std::unique_ptr<TStaffs> CreateSingle(QWidget* owner, int clefKind, int topLineY, int cellCount, int left,
                                               int spacing, int lineWidth, int ledgerAbove, int ledgerBelow,
                                               const QColor& background, const QColor& line);
  // One staff continuing `previous` to its right, with its clef and key signature.
  static std::unique_ptr<TStaffs> CreateContinuation(QWidget* owner, int cellCount, TStaffs* previous);
  // Two staves; with `pair` (the editor always passes it) a linked grand staff.
  static std::unique_ptr<TStaffs> CreatePair(QWidget* owner, int clefKind1, int clefKind2, bool pair, int topLineY,
                                             int cellCount, int left, int spacing, int lineWidth, int ledgerAbove,
                                             int ledgerBelow, const QColor& background, const QColor& line);
  static std::unique_ptr<TStaffs> CreatePairContinuation(QWidget* owner, bool pair, int cellCount,
                                                         TStaffs* previous);
  // 1 to 4 staves, each with its own clef and the given key signature.
  static std::unique_ptr<TStaffs> CreateMulti(QWidget* owner, const std::array<int, 4>& clefKinds, int staffCount,
                                              int topLineY, int cellCount, int left, int spacing, int lineWidth,
                                              int ledgerAbove, int ledgerBelow, const QColor& background,
                                              const QColor& line, int keyCount);
  ~TStaffs();
  TStaffs(const TStaffs&) = delete;
  TStaffs& operator=(const TStaffs&) = delete;

  // Repaints every visible part (from the owner's paint handler).
  void Paint();
  void SetVisible(bool flag);
  // Shows `note` in cell `cell` (1..CellCount()); a note that cannot be shown
  // leaves the cell empty.
  void PlaceNote(int note, int cell);
  // Replaces staff `staffNumber`'s clef by one of `clefKind`, keeping the
  // pitches of the notes shown (in this system and its continuation). A
  // continuation leaves it to the system it continues.
  void ReplaceClef(int clefKind, int staffNumber);
  // Brings every control of the system above its siblings: of systems whose
  // controls overlap, the one raised last is drawn whole.
  void Raise();
  void SetColor(const QColor& colour);

  // ---- Reading the system.
  int StaffCount() const { return staffCount_; }
  int CellCount() const { return cellCount_; }
  bool IsPair() const { return pair_ != 0; }
  bool SharesClefs() const { return sharesClefs_ != 0; }
  bool Ready() const { return ready_ != 0; }
  int RightEnd() const { return rightEnd_; }
  int UpperLimit() const { return upperLimit_; }
  int LowerLimit() const { return lowerLimit_; }
  int TopLineY(int staffNumber) const;
  TNoteGraph* Cell(int staffNumber, int cell) const;
  TStaff* Staff(int staffNumber, int cell) const;
  TCustomCle* Clef(int staffNumber) const;
  TArmature* KeySignature(int staffNumber) const;
  TVoidStaff* LeftSegment(int staffNumber) const;
  TVoidStaff* RightSegment(int staffNumber) const;
  // The note shown in a cell, from whichever staff of the cell shows it; 0
  // when none does. `staffNumber` receives that staff's number.
  int NoteInCell(int cell, int* staffNumber = nullptr) const;

  // Left of two staves: the system line with a brace (a pair carrying one
  // melody) or a bracket (two voices); none for a single staff.
  const vocaris::TSystemMark* Mark() const { return mark_.data(); }

  // The system that continues this one to its right and shares its clefs
  // (set by the panel), or none.
  TStaffs* Continuation = nullptr;

private:
  TStaffs() = default;
  struct StaffRow {
    int topLineY = 0;
    QPointer<TVoidStaff> left, right;
    QPointer<TCustomCle> clef;
    QPointer<TArmature> key;
    std::vector<std::unique_ptr<TNoteGraph>> cells;
    uint8_t ledgerAbove = 0, ledgerBelow = 0, rangeMode = 3;
  };

  void Keep(QWidget* owner, int cellCount, int spacing, int lineWidth, int ledgerAbove, int ledgerBelow,
            const QColor& background, const QColor& line);
  void BuildRow(int s, int clefKind, int left, int keyCount, bool setKey);
  void BuildContinuationRow(int s, const TStaffs& previous);
  void BuildCells(int s, int left);
  void LinkPair();
  // The system's mark at the left of its staves (built at its width further right).
  void AddMark(vocaris::TSystemMark::TKind kind);
  void Finish(bool showAll);
  void MoveNoteToLinkedStaff(TStaff* staff);
  void ReplaceClefInCells(StaffRow& row, TCustomCle* oldClef, TCustomCle* newClef);
  int Interline() const { return spacing_ + lineWidth_; }

  QPointer<QWidget> owner_;
  QPointer<vocaris::TSystemMark> mark_;
  std::array<StaffRow, kMaxStaves> rows_;
  int rightEnd_ = 0;
  QColor background_ = Qt::white, line_ = Qt::black;
  uint8_t visible_ = 0;
  uint8_t sharesClefs_ = 0;
  int staffCount_ = 1;
  uint8_t pair_ = 0;
  int cellCount_ = 0;
  int upperLimit_ = 0, lowerLimit_ = 0;
  uint8_t spacing_ = 9, lineWidth_ = 1, ledgerAbove_ = 2, ledgerBelow_ = 2;
  uint8_t ready_ = 0;
};

// The staff position of a note spelled by the editor's spelling table in the
// key of `keySignature` (its first spelling without one): 60 for a note below
// 21, 61 without a staff, 62 for a staff without clef, 0 above 108; then
// clipped by the staff's RangeMode (0 above, 60 below). `accidental`
// receives the spelling's accidental when a position is computed.
int NoteToStaffPosition(int note, const TArmature* keySignature, const TStaff* staff, int8_t& accidental);

}  // namespace vocaris::plancraft::staves
