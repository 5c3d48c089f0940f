#pragma once
// The note-value signs of the rhythm canvas.
//
// TSignVal places a requested duration in its bar (the arithmetic is
// PlaceDuration) and tells its owner the outcome by a posted message:
// MsgSignRejected (WParam 0: all placed, 5: nothing placed) or
// MsgSignRemainder (WParam the sign's number, LParam the address of
// SignRemainder, the part left for a tied sign).
//
// TSignG is the drawn sign: it asks the canvas for its settings (size, ink,
// stem direction, beaming, spacing, its previous sign) with numbered messages
// that the canvas answers by sending the same number back, lays itself out,
// renders seven images (0 normal, 1 background, 2 colour A, 3 blue,
// 4 colour B, 5 mark colour, 6 mark colour with a red triangle) and asks the
// canvas to copy one of them (MsgSignPaint, MsgSignShow). Beams, ties and
// tuplet brackets (beams.h) join signs.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>

#include "notation/canvas_item.h"
#include "notation/note_glyphs.h"

namespace vocaris {

class TBar;
class TBarG;
class TBeam;
class TTie;
class TTriolet;

// The part of the duration that the last created sign could not hold.
extern float SignRemainder;

class TSignVal : public TCanvasItem {
public:
  TSignVal(QWidget* owner, TBar* bar, uint16_t number, float duration, bool rest, bool tied, bool quiet);

  float Duration = 0;
  TSignVal* Previous = nullptr;
  TSignVal* Next = nullptr;
  uint16_t Number = 0;
  uint32_t NoticeMsg = 0;
  WParam NoticeW = 0;
  LParam NoticeL = 0;
  bool Quiet = false;
  TBar* Bar = nullptr;
  bool BeatRule = false;
  bool DoubleDots = false;
  bool OnBeat = false;
  bool OnSubBeat = false;
  bool Tied = false;

  void SetNumber(uint16_t number) { Number = number; }
  void LinkAfter(TSignVal* previous);
  void SetDuration(float d) {
    if (d != 0) Duration = d;
  }

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  QPointer<QWidget> owner_;
  bool placed_ = false;  // the sign became a window in a bar
};

class TSignG : public TSignVal {
public:
  // A note or rest placed in the bar. A baseline of 0 or less for a sign
  // numbered above 1 ties it to its predecessor at the same height.
  TSignG(QWidget* owner, TBarG* bar, uint16_t number, float duration, bool rest, uint16_t glyphSize, int x,
         int baseline, bool quiet = false, TSignG* tiedTo = nullptr, int extraSpacing = 0);
  // The same, with the number set first (the canvas's creation in a bar).
  static TSignG* CreateInBar(QWidget* owner, TBarG* bar, uint16_t number, float duration, bool rest,
                             uint16_t glyphSize, int x, int baseline, bool quiet = false);
  // A note tied to `previous`, holding `duration`.
  static TSignG* CreateTied(QWidget* owner, TBarG* bar, uint16_t number, TSignG* previous, float duration,
                            uint16_t glyphSize, int x, int baseline, int extraSpacing, bool quiet = false);
  ~TSignG() override;

  // ---- Settings and state.
  uint16_t GlyphSize = 9;
  uint16_t LayoutSize = 9;
  float DrawDuration = 0;
  bool Rest = false;
  uint8_t DotCount = 0;
  uint8_t FlagCount = 0;
  uint8_t BeamLevels = 0;
  uint8_t TupletNumber = 0;
  bool GroupClosed = false;
  int Baseline = 0;
  int ExtraSpacing = 0;  // pixels added on the right (the spacing rule's, or given)
  uint8_t StemDirection = 1;  // 0 up, 1 down
  bool Stemless = false;
  bool Beaming = false;
  bool InBeam = false;
  bool NoBeam = false;
  bool BreakBefore = false;
  bool BreakAfter = false;
  uint8_t StubMark = 0;
  uint8_t SpacingMode = 0;
  float SpacingBase = 384;
  int StemXCanvas = 0;   // stem x on the canvas
  int StemEndY = 0;      // y of the stem's end on the canvas
  int RightEdge = 0;
  int BottomEdge = 0;
  TBeam* Beam = nullptr;
  TTie* Tie = nullptr;
  TTriolet* Triolet = nullptr;
  uint16_t ChainStart = 0;     // a tied sign: number of its chain's first sign
  uint16_t TiedFollowers = 0;  // the chain's first sign: how many follow it
  QColor Ink = Qt::black;
  QColor ControlColour = Qt::white;
  QColor ColourA = QColor(0x00, 0xFF, 0x00);
  QColor ColourB = QColor(0xFF, 0x00, 0x00);
  QColor MarkColour = QColor(0xEE, 0xC4, 0x14);
  bool Created = false;
  bool RowStart = false;
  uint8_t Row = 0;

  const TGlyphLayout& Layout() const { return layout_; }
  // 0 plain, 1 erased, 2 colour A, 3 blue, 4 colour B, 5 marked, 6 marked and
  // outlined, 7 to 9 colour A, blue and colour B outlined (a sign tapped again).
  const QImage& Image(int index) const { return images_[static_cast<size_t>(std::clamp(index, 0, 9))]; }
  TSignG* PreviousSign() const;
  TSignG* NextSign() const;
  TBarG* BarG() const;
  bool MayJoinBeams() const { return !NoBeam; }
  bool IsNote() const { return !Rest; }
  bool IsLastOfTriolet() const;

  // ---- Operations.
  // Sends or posts a message about this sign (LParam its handle) to the canvas.
  MsgResult SendToOwnerPublic(uint32_t msg, WParam w) { return SendToOwner(msg, w, Handle()); }
  void PostToOwnerPublic(uint32_t msg, WParam w) { PostToOwner(msg, w, Handle()); }
  int GivenSpacing = 0;  // spacing given by the owner on top of the spacing rule
  void RequestPaint();
  // Shows the mark image in the flash colour for kFlashMs, then in the mark
  // colour again.
  void Flash();
  static constexpr int kFlashMs = 400;
  static inline const QColor kFlashColour = QColor(0xD0, 0x33, 0xC0);
  void SetBeamBreak(bool on);
  void SetBaseline(int y);
  void SetBaselineAndPaint(int y);
  void FlipStem();
  void PrepareForBeam();
  void SetStemEnd(int y);
  void LayoutAgain();
  void BuildImages();
  // Shifts the sign and what hangs on it by dx, without re-rendering.
  void ShiftBy(int dx);
  void MoveTo(int x);
  void MoveChainTo(int x);
  void MoveAndNotify(int x);

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

private:
  void Construct(int x, int baseline);
  void LayoutNote();
  void LayoutRest();
  void AfterLayout();

  TGlyphLayout layout_;
  std::array<QImage, 10> images_;
  bool askedPrevious_ = false;
};

void PostSignPaint(TSignG* sign);
void EraseSignUnlessCovered(TSignG* sign);
void ShowSignColourA(TSignG* sign);
void ShowSignNormal(TSignG* sign);
void ShowSignBlue(TSignG* sign);
void ShowSignColourB(TSignG* sign);
void ShowSignMarked(TSignG* sign);
void ShowSignMarkedOutlined(TSignG* sign);
void SetSignSpacing(TSignG* sign, int extra);
void SetSignBeamBreakAfter(TSignG* sign, bool on);
void DestroySign(TSignG* sign);

}  // namespace vocaris
