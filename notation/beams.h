#pragma once
// The connecting signs of the rhythm canvas: beams (TBeam), ties (TTie) and
// tuplet brackets (TTriolet). Each renders a bitmap and asks the canvas to
// copy or erase it: MsgBeamPaint (0 draw, 2 erase), MsgTiePaint (0 draw,
// 1 draw wrapped, 2 erase, 3 erase wrapped), MsgTrioletPaint (0 draw,
// 2 erase); LParam the object's handle.
//
// The rules of which signs a beam joins and where each beam level runs are
// plain functions over TBeamMember records, so they stand alone in tests.

#include <QColor>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

#include "notation/canvas_item.h"

class QPainter;

namespace vocaris {

class TSignG;

// ---------------------------------------------------------------- the rules

struct TBeamMember {
  float Duration = 192;
  bool Rest = false;
  uint8_t Levels = 1;  // beam levels (the flag count, adjusted beside rests)
  uint8_t Flags = 1;
  bool NoBeam = false;
  bool BreakBefore = false;
  uint8_t Tuplet = 0;
  bool GroupClosed = false;
  int StemX = 0;
  uint8_t Mark = 0;  // stub mark, 0..2
};

// "Long" for the grouping: a quarter or longer, or the quarter triplet.
inline bool IsLongForBeam(float d) { return d >= 384 || d == 256; }

struct TBeamGroup {
  int First = -1;  // first and last beamable member
  int Last = -1;
  bool Empty() const { return First < 0 || Last <= First; }
};

// Checks a collected group: drops trailing rests (marked no-beam), marks
// leading rests, isolates notes beside long values, and finds the first and
// last beamable members. `before` is the sign before the first member.
TBeamGroup CheckBeamGroup(std::vector<TBeamMember>& members, const TBeamMember* before);

struct TBeamSpan {
  int X0 = 0;  // from X0 up to (not including) X1
  int X1 = 0;
  bool operator==(const TBeamSpan& o) const { return X0 == o.X0 && X1 == o.X1; }
};

// The horizontal spans of beam level `level` (1 = the beam at the stem ends):
// full segments between members and stubs of `stubWidth` where a member has
// more levels than its neighbours. `after` is the sign following the group.
// Updates the members' stub marks, which carry from one level to the next;
// reset them to 0 before level 1.
std::vector<TBeamSpan> BeamLevelSpans(std::vector<TBeamMember>& members, const TBeamMember* after, int level,
                                      int stubWidth);

struct TTupletClose {
  bool Closed = false;
  uint8_t Number = 3;
};
// Whether the durations of a tuplet group so far complete it, and the number
// it shows (6 for six or more short values).
TTupletClose TupletGroupState(const std::vector<float>& durations, uint8_t number);

// ---------------------------------------------------------------- TBeam

class TBeam : public TCanvasItem {
public:
  static constexpr int kMaxMembers = 256;

  // Collects the beamable signs from `first` on. When they form no beam,
  // Single is set and the caller frees the object.
  TBeam(QWidget* owner, TSignG* first);
  ~TBeam() override;

  std::vector<TSignG*> Members;
  int FirstBeamable = 0, LastBeamable = 0;
  int BeamCount = 0;
  int ReferenceSize = 9;
  uint8_t Direction = 0;
  bool Steep = false;
  int StubWidth = 9, Thickness = 2, Gap = 2;
  QColor Ink = Qt::black;
  bool Single = false;
  bool Building = false;
  bool Drawn = false;
  bool MarkedForRedraw = false;
  int Index = 0;

  TSignG* FirstMember() const { return Members.empty() ? nullptr : Members.front(); }
  TSignG* LastMember() const { return Members.empty() ? nullptr : Members.back(); }
  void Relayout();
  void LayoutAndDraw();
  void Place();
  void Draw();
  void PostPaint();
  void SendPaint();
  void Erase();
  // A member that goes away.
  void Forget(TSignG* sign);
  // Frees the beam: its members get their flags back.
  void Release();

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

private:
  std::vector<TBeamMember> Records() const;
  bool CheckGroup();
};

void PlaceBeamVertically(TBeam* beam);
void AlignBeamLeft(TBeam* beam);
void PostBeamPaint(TBeam* beam);
void SendBeamPaint(TBeam* beam);
void DestroyBeamQuiet(TBeam* beam);

// ---------------------------------------------------------------- TTie

class TTie : public TCanvasItem {
public:
  TTie(QWidget* owner, TSignG* tied, TSignG* previous);
  ~TTie() override;

  TSignG* Tied = nullptr;
  TSignG* PreviousSign = nullptr;
  bool Wrapped = false;
  uint8_t Side = 0;  // 0 above the heads, 1 below
  uint8_t Depth = 1;
  QPoint SecondHalf;  // a wrapped tie: where its second half stands
  QColor Ink = Qt::black;

  void Layout();
  void Render();
  void RequestPaint();
  void PostPaint();
  void Erase();
  void Update();
};

void DestroyTie(TTie* tie);
// Copies (or erases, in `background`) a tie as the canvas does: a wrapped tie
// in two halves, the left half after the previous note, the right half before
// the tied note.
void PaintTieOn(QPainter& canvas, const TTie& tie, bool erase, const QColor& background);

// ---------------------------------------------------------------- TTriolet

class TTriolet : public TCanvasItem {
public:
  static constexpr int kMaxMembers = 24;

  TTriolet(QWidget* owner, uint8_t number, TSignG* first);
  ~TTriolet() override;

  std::vector<TSignG*> Members;
  QString Text;
  int ReferenceSize = 9;
  bool Under = false;
  bool HasBracket = false;
  QPoint LeftEnd, RightEnd;  // ends of the bracket line, in the bitmap
  QPoint NumberPos;          // top-left of the number
  QColor ControlColour = Qt::white;
  QColor Ink = Qt::black;

  void AddSign(TSignG* sign);
  void RemoveSign(TSignG* sign);
  void Layout();
  void Render();
  void RequestPaint();
  void PostPaint();
  void Erase();
  // Erased, laid out, drawn and repainted.
  void Redo();

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
};

void AlignTrioletLeft(TTriolet* bracket);
void DestroyTriolet(TTriolet* bracket);

}  // namespace vocaris
