#pragma once
// The rhythm canvas: a rhythm drawn as note and rest signs on staff rows,
// with bar lines, the time signature, beams, ties and tuplet brackets, kept
// in step with its rhythm list. A generated or loaded rhythm becomes signs
// (ShowList); a rhythm written sign by sign becomes list items as the signs
// appear. The signs, bars and beams ask the canvas for its settings and for
// their painting by numbered messages, which it answers here.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "exercises/patterns/rhythm_series.h"
#include "platform/messages.h"

namespace vocaris {

class TBarG;
class TBeam;
class TFraction;
class TSignG;

// The scale the rhythm window draws its notation at on a screen: the window's
// note-size presets are fractions of the screen height (the middle one 9/1024
// of it, a staff space of 6 or 7 pixels on most screens), too small to read
// across a desk. Scaled, the middle preset gets about 11 pixels per staff
// space for each 1200 pixels of the screen's width; never below 1.
double NotationScale(QSize screen);

class TBatucaCadre : public QWidget, public TMessageReceiver {
 public:
  static constexpr int kMaxSigns = 101;

  // Bounds in the owner; the canvas starts with its first staff row.
  static TBatucaCadre* CreateAt(QWidget* owner, int top, int left, int height, int width);
  explicit TBatucaCadre(QWidget* owner);
  ~TBatucaCadre() override;

  WindowHandle Handle() const { return handle_; }
  // The rhythm window: told when the signs change (LParam: this canvas) and
  // asked for bar checks.
  WindowHandle Notify = 0;

  // ---- Settings (the signs ask for them).
  uint16_t UnitSize = 15;
  int LeftMargin = 15;
  int BarMargin = 15;
  // How much larger than its note-size setting the canvas draws: the glyph
  // size and the margins of a setting are scaled alike (1: as set).
  double Scale = 1.0;
  // A note-size setting: the glyph size it is drawn at (at least the setting)
  // and the margins follow the scale. The caller lays the canvas out again.
  void SetNoteSize(uint8_t noteSize);
  uint8_t NoteSize() const { return noteSize_; }
  uint8_t Stems = 1;  // 1 stems down, 0 up
  bool Beaming = true;
  bool StaffShown = true;
  bool RestsInBeams = false;
  bool BeatRule = false;
  bool DoubleDots = false;
  uint8_t SpacingMode = 0;
  float SpacingBase = 10000;
  QColor Ink = Qt::black;
  QColor CanvasColour = Qt::white;

  // ---- The time signature: kind 0 two numbers, 1 common time, 2 cut time.
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  uint8_t SignatureKind = 1;
  void SetNumerator(uint8_t numerator);
  void SetDenominator(uint8_t denominator);
  void SetSignatureSymbol(uint8_t kind);

  // ---- The rhythm list and the signs.
  TRhythmList List;
  bool ListRecording = true;
  // Draws the next sign (a remainder that does not fit its bar continues,
  // tied, in the next one). Nothing for a duration of 0 or beyond 101 signs.
  void AddSign(bool tied, bool rest, float duration);
  // Draws the whole list again (its first 101 signs).
  void ShowList();
  // Told of each item as ShowList lays it out (item from 1, the item count).
  std::function<void(int item, int count)> LayoutStep;
  // Removes every element; the list stays.
  void Clear();
  void ClearList();

  // The value the pupil writes next (the value chooser's).
  struct TWritingValue {
    float Duration = 384;
    bool Rest = false;
    bool Tied = false;
  };
  TWritingValue WritingValue;
  // Writing by hand: 0 write the value, 1 remove the last sign, 2 erase all,
  // 3 a bar line is asked for.
  void EditSigns(int command);
  void RemoveLastSign();

  // Bar marks placed by the pupil after the last sign, and texts.
  void PlaceBarMark();
  void RemoveBarMark();
  int BarMarkCount() const { return static_cast<int>(barMarks_.size()); }
  void DrawText(const QString& text, int x, int y);

  // Display flags: 1 beaming, 2 staff shown, 4 rests in beams, 8 stems up,
  // 16 size changed, 32 beat rule, 64 double dots.
  void ApplyDisplayFlags(uint32_t flags);

  int SignCount() const { return nextSign_ - 1; }
  TSignG* Sign(int number) const;
  int BarCount() const { return barCount_; }
  TBarG* Bar(int number) const;
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int RowTop(int row) const { return rows_[static_cast<std::size_t>(row - 1)].Top; }
  int RowMiddleLine(int row) const { return RowTop(row) + 2 * UnitSize; }
  TFraction* Fraction() const { return fraction_; }
  const std::vector<TBeam*>& Beams() const { return beams_; }

  // How a staff row ends: the x of its closing bar line and the line's kind
  // (2 a bar line; 8 the final bar line, thin and thick, after a rhythm shown
  // whole), and where its staff lines stop. A row still being written (its
  // last bar not full) has no closing line (kind 0) and its staff runs on to
  // the canvas's edge.
  struct TRowEnd {
    int X = 0;
    uint8_t Kind = 0;
    int StaffEnd = 0;
  };
  TRowEnd RowEnd(int row) const;

  // The canvas as it shows: staff rows and every element.
  QImage Picture() const;
  // Where the final bar line is drawn: after the last sign of a series shown
  // whole whose last bar is complete; empty otherwise (a rhythm being
  // written, a bar not filled).
  QRect FinalBarLineRect() const;

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct TStaffRow {
    int Top = 0;
    int StaffWidth = 0;
    int Lower = 0;  // lowest y reached by its signs
    bool HasBar = false;
  };
  int Row() const { return RowCount(); }
  void NewStaffRow();
  void NewBar();
  void PlaceFraction();
  void Register(TSignG* sign);
  void Reflow();
  void RebuildBeams();
  void DestroyElements();
  void Compose(QImage& image) const;
  template <class T>
  void Shown(LParam l, bool draw);

  WindowHandle handle_ = 0;
  uint8_t noteSize_ = 15;
  TFraction* fraction_ = nullptr;
  std::array<TSignG*, 256> signs_{};  // by number from 1 (the beams read it)
  int nextSign_ = 1;
  std::array<TBarG*, 256> bars_{};
  int barCount_ = 0;
  TBarG* currentBar_ = nullptr;
  std::vector<TBeam*> beams_;
  std::vector<TStaffRow> rows_;
  int nextX_ = 5;
  bool showing_ = false;  // ShowList is drawing: signs register at once
  std::vector<int> looks_ = std::vector<int>(256, 0);  // image each sign shows
  std::vector<int> barMarks_;  // signs followed by a bar mark
  struct TCanvasText {
    QString Text;
    QPoint At;
  };
  std::vector<TCanvasText> texts_;
};

}  // namespace vocaris
