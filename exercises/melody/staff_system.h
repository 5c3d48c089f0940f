#pragma once
// The writing surface of the melody dictation: one to four staves stacked on
// the answer canvas, each with a clef, a key signature and a row of note
// columns, one column per melody note. A column (TNoteGraph) joins a spacer
// segment, an accidental control and a narrow staff control in which the
// pupil places a note head; the mouse work inside a column belongs to those
// controls. TStaffs builds and lays the controls out, reads the written notes
// back, writes solution notes, changes clefs, key signatures, colours, line
// metrics and the number of columns, scrolls the columns under a fixed clef
// and key signature, and marks the note being played.
//
// Layouts: a single staff; a linked pair (grand staff), in which each column
// of staff 1 is linked with the same column of staff 2 so that a note can live
// on either; unlinked stacks of two to four staves, one per voice.
//
// It is also what the staves, clefs and key-signature dialog edits
// (TSystemStaves).

#include <QColor>
#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/signs.h"
#include "notation/system_mark.h"
#include "platform/messages.h"
#include "shell/staves_dialog.h"

class QWidget;

namespace vocaris {

class TNoteGraph {
public:
  TNoteGraph(QWidget* owner, TCustomCle* clef, TArmature* keySignature, int left, int top, int lineSpacing,
             int lineWidth, int ledgerAbove, int ledgerBelow, const QColor& background, const QColor& line);
  ~TNoteGraph();
  TNoteGraph(const TNoteGraph&) = delete;
  TNoteGraph& operator=(const TNoteGraph&) = delete;

  void SetLineColour(const QColor& colour);
  void SetBackgroundColour(const QColor& colour);
  void SetShown(bool shown);
  void RefreshColumn();
  // 0 keeps a value; spacing at most 35, width at most 5.
  void SetLineMetrics(int lineSpacing, int lineWidth);
  void SetLeft(int x);
  void SetTop(int y);
  // The note of the column's staff, else of its linked staff, else 0.
  uint8_t NoteOfColumn() const;
  void ClearColumn();

  QColor LineColour, BackgroundColour;
  bool Shown = false;
  uint8_t LineSpacing = 8, LineWidth = 1;
  int StaffWidth = 0;
  int AccidentalRight = 0;
  int SpacerRight = 0;
  int SpacerWidth = 0;
  QPointer<TVoidStaff> Spacer;
  QPointer<TAlteration> Accidental;
  QPointer<TStaff> Staff;
  int Left = 0;
  int Width = 0;
  int Right = 0;
  int Top = 0;
  uint8_t LedgerAbove = 0, LedgerBelow = 0;
  uint8_t ColumnIndex = 0;
  // The pupil placed a note here (the melody window sets it; ResetPlaced clears it).
  bool NotePlaced = false;

private:
  void Recompute();
};

class TStaffs : public TSystemStaves {
public:
  static constexpr int kMaxStaves = 4;
  static constexpr int kMaxColumns = 20;
  static const QColor kHighlight;  // pure green, the staff controls' highlight

  struct TOptions {
    int top = 40;
    int columnCount = 8;
    int left = 0;
    int lineSpacing = 8;
    int lineWidth = 1;
    int ledgerAbove = 3;
    int ledgerBelow = 3;
    QColor background = Qt::white;
    QColor line = Qt::black;
    int key = 0;
    // Two or more staves that sound together are joined at their left; staves
    // that only stand one above the other (a model and its answer) are not.
    bool joined = true;
  };

  static std::unique_ptr<TStaffs> CreateSingle(QWidget* owner, int clef, const TOptions& o);
  static std::unique_ptr<TStaffs> CreatePair(QWidget* owner, int clef1, int clef2, bool linked, const TOptions& o);
  static std::unique_ptr<TStaffs> CreateStack(QWidget* owner, const std::array<int, 4>& clefs, int staffCount,
                                              const TOptions& o);
  ~TStaffs() override;
  TStaffs(const TStaffs&) = delete;
  TStaffs& operator=(const TStaffs&) = delete;

  void SetShown(bool shown);
  void Refresh();
  // The clefs' tips again in the current language.
  void RelabelClefs();
  void Erase();
  void SetLineMetrics(int lineSpacing, int lineWidth);
  void SetLeft(int x);
  void SetColumnCount(int n);
  // Entries 1..20 (index 0 unused).
  using TAnswers = std::array<uint8_t, kMaxColumns + 1>;
  void ReadAnswers(TAnswers& answers) const;
  void ReadStaffAnswers(int staff, TAnswers& answers) const;
  // 0 placed, 1 above the staff with no upward shift allowed, 2 below with no
  // downward shift allowed (the column is then left cleared).
  int PlaceNote(int note, int column);
  int PlaceNoteOnStaff(int note, int staff, int column);
  int PrepareNote(int note, int column);
  void SetClef(int kind, int staff) override;
  void SetKeySignature(int staff, int key) override;
  void SetBackgroundColour(const QColor& colour);
  void SetLineColour(const QColor& colour);
  void PrepareDot();
  void MarkPlaying(int column, bool restorePrevious);
  void MarkPlayingOnStaff(int staff, int column, bool restorePrevious);
  void PaintDot(int staff, int column);
  void ClearNotes();
  void ResetPlaced();
  void UnlockAll();

  // What the staves dialog reads and drives.
  TOwnerKind OwnerKind() const override { return TOwnerKind::Melody; }
  bool Polyphonic() const override { return PolyphonicMode; }
  bool ClefOnBothStaves() const override { return ClefOnBoth; }
  int StaffCount() const override { return StaffCountValue; }
  uint8_t ClefKind(int staff) const override;
  int8_t KeyCount(int staff) const override;
  QColor LineColor() const override { return LineColour; }
  void SetClefColor(int staff, const QColor& colour) override;
  void SetKeySignatureColor(int staff, const QColor& colour) override;
  void ReattachStaffClef(int staff) override;
  void FinishEditing() override;

  TNoteGraph* Column(int staff, int column) const;
  bool ValidStaff(int staff) const { return staff >= 1 && staff <= StaffCountValue; }
  int Interline() const { return LineSpacing + LineWidth; }

  int RightEdge = 0;
  QColor BackgroundColour = Qt::white;
  QColor LineColour = Qt::black;
  bool Shown = false;
  QImage DotBitmap;
  QColor DotColour = QColor(220, 0, 0);
  QPointer<QWidget> Owner;
  uint8_t StaffCountValue = 1;
  bool Linked = false;
  bool Joined = true;  // the staves form one system (see TOptions::joined)
  std::array<int, kMaxStaves + 1> StaffTop{};
  std::array<QPointer<TVoidStaff>, kMaxStaves + 1> OpeningSegments;
  std::array<QPointer<TCustomCle>, kMaxStaves + 1> Clefs;
  std::array<QPointer<TArmature>, kMaxStaves + 1> KeySignatures;
  std::array<std::array<std::unique_ptr<TNoteGraph>, kMaxColumns + 1>, kMaxStaves + 1> Columns;
  uint8_t ColumnCount = 0;
  std::array<QPointer<TVoidStaff>, kMaxStaves + 1> ClosingSegments;
  // Left of two or more staves: the system line, with a brace for a linked
  // pair (one melody on treble and bass) or a bracket for several voices.
  QPointer<TSystemMark> Mark;
  // What the mark takes at the system's left (0 for a single staff).
  int MarkWidth() const;
  int EraseLeft = 0, EraseTop = 0, EraseBottom = 0;
  uint8_t LineSpacing = 8, LineWidth = 1;
  uint8_t LedgerAbove = 3, LedgerBelow = 3;
  bool ScrollMode = false;
  bool KeepPitchOnClefChange = true;

  // The window that owns the canvas (clef changes) and the canvas itself
  // (colour settings); 0 sends nothing.
  WindowHandle OwnerWindow = 0;
  WindowHandle CanvasWindow = 0;
  // The melody window's modes, as the dialog asks for them.
  bool PolyphonicMode = false;
  bool ClefOnBoth = false;
  // The canvas lays its staves out again when the dialog closes; without it
  // the system is placed again where it stood.
  std::function<void()> OnFinishEditing;
  int LeftPosition = 0;  // the last SetLeft

private:
  TStaffs(QWidget* owner, int staffCount, bool linked, const std::array<int, 4>& clefs, const TOptions& o);
  void ComputeStaffTops(int top);
  void BuildStaff(int staff, int clef, int key);
  TNoteGraph* AddColumn(int staff, int column);
  void LinkColumns();
  void PlaceClosing(int staff);
  void UpdateEraseRect();
  int Permission(int staff) const;
  int PlaceOn(int note, int staff, int column, bool clearAllStaves, bool draw);
  void MoveToLinked(TStaff* from);
  void ClearStaffColumn(TNoteGraph& g);
};

}  // namespace vocaris
