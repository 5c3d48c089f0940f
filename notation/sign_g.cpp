/*
 * Places a musical duration in a bar and turns it into a drawn note or rest that exchanges
 * numbered messages with its owner. The TSignVal constructor settles the duration, updates the bar
 * and reports the outcome; if it got that far, TSignG's constructor goes on to Construct, which
 * gathers settings, lays out, renders and joins ties and brackets. Layout must precede rendering,
 * because the images take the widget's size. Signs form a doubly linked chain, and a move or a
 * change of width travels along it to the right until a sign that starts a row. RightEdge,
 * StemXCanvas and StemEndY are cached canvas coordinates that beams and neighbours rely on, so
 * code that moves a sign must keep them current.
 */
#include "notation/sign_g.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/bar.h"
#include "notation/bar_placement.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "platform/window_messages.h"

namespace vocaris {

// Shared by all signs. The remainder notice carries this variable's address, not a copy, so its
// receiver sees the value held at the moment it reads.
float SignRemainder = 0;

namespace {

using pixels::R;

}  // namespace

// ---------------------------------------------------------------- TSignVal

TSignVal::TSignVal(QWidget* owner, TBar* bar, uint16_t number, float duration, bool /*rest*/, bool tied, bool quiet)
    : TCanvasItem(nullptr), Quiet(quiet), owner_(owner) {
  const WindowHandle ownerHandle = owner != nullptr ? HandleOf(owner) : 0;
  // Durations below 2 are turned away: 1.5 gives 3 and fails, 2 gives 4 and passes. The negated
  // comparison rejects NaN as well. This notice goes out even for a quiet sign, and placed_ stays
  // false, so TSignG skips Construct.
  if (!(2 * duration >= 4)) {
    // Nothing to write; not a sign of the canvas.
    if (ownerHandle != 0) PostWindowMessage(ownerHandle, MsgSignRejected, 5, 0);
    return;
  }
  // Without a bar the sign stays unplaced and no notice is posted.
  if (bar == nullptr) return;
  setParent(owner);
  setVisible(false);
  Tied = tied;
  Number = number;
  Bar = bar;
  // The owner answers by sending the same number back before the call returns, and both flags stay
  // false if it does not. While this constructor runs, virtual calls stop at
  // TSignVal::HandleMessage, which is why these two answers are handled there.
  SendWindowMessage(ownerHandle, MsgSignAskBeatRule, 0, Handle());
  SendWindowMessage(ownerHandle, MsgSignAskDoubleDots, 0, Handle());

  TBarSpace space;
  space.Numerator = bar->Numerator;
  space.Denominator = bar->Denominator;
  space.Filled = bar->Filled;
  space.PreviousIsTernary = bar->LastSign != nullptr && IsTupletValue(bar->LastSign->Duration);
  TPlacementOptions options;
  options.BeatRule = BeatRule;
  options.DoubleDots = DoubleDots;
  const TPlacement placement = PlaceDuration(space, duration, options);
  // Until here DoubleDots meant that double dots are permitted; from here on it holds what the
  // placement decided.
  DoubleDots = placement.DoubleDots;
  OnBeat = placement.OnBeat;
  OnSubBeat = placement.OnSubBeat;
  LinkAfter(bar->LastSign);
  if (placement.Beep) QApplication::beep();
  SignRemainder = placement.Remainder;
  switch (placement.Notice) {
    case TPlacementNotice::Refused: NoticeMsg = MsgSignRejected; NoticeW = 5; NoticeL = 0; break;
    case TPlacementNotice::Whole: NoticeMsg = MsgSignRejected; NoticeW = 0; NoticeL = 0; break;
    case TPlacementNotice::Remainder:
      NoticeMsg = MsgSignRemainder;
      NoticeW = Number;
      NoticeL = reinterpret_cast<LParam>(&SignRemainder);
      break;
  }
  // SetDuration ignores 0, so a placement that yields nothing leaves Duration at its initial 0 and
  // adds nothing to the bar below.
  SetDuration(placement.Duration);
  // Counted before TSignG::Construct runs, which uses the new count as this sign's index in the
  // bar: the first sign gets slot 1.
  bar->Count = static_cast<uint16_t>(bar->Count + 1);
  SetBarFilled(bar, bar->Filled + Duration);
  placed_ = true;
  if (!Quiet && ownerHandle != 0) PostWindowMessage(ownerHandle, NoticeMsg, NoticeW, NoticeL);
}

// Sets both directions of the link. Null and the sign itself are ignored, so a chain cannot be
// closed into a loop of one.
void TSignVal::LinkAfter(TSignVal* previous) {
  if (previous == nullptr || previous == this) return;
  Previous = previous;
  previous->Next = this;
}

// The arrival of the message is itself the yes; its parameters are not looked at.
MsgResult TSignVal::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgSignAskBeatRule) {
    BeatRule = true;
  } else if (msg == MsgSignAskDoubleDots) {
    DoubleDots = true;
    DoubleDotsAllowed = 1;
  }
  return 0;
}

// ---------------------------------------------------------------- TSignG

TSignG::TSignG(QWidget* owner, TBarG* bar, uint16_t number, float duration, bool rest, uint16_t glyphSize, int x,
               int baseline, bool quiet, TSignG* tiedTo, int extraSpacing)
    : TSignVal(owner, bar, number, duration, rest, tiedTo != nullptr, quiet) {
  // A sign that continues a tie is always a note, even if a rest was asked for.
  Rest = rest && tiedTo == nullptr;
  GlyphSize = std::max<uint16_t>(glyphSize, 3);
  LayoutSize = GlyphSize;
  GivenSpacing = extraSpacing;
  if (tiedTo != nullptr) {
    // The chain of tied signs counts its followers on its first sign.
    TSignG* first = tiedTo;
    while (first->Tied && first->PreviousSign() != nullptr) first = first->PreviousSign();
    // With note 4, then 5 tied to 4 and 6 tied to 5, creating 6 walks back from 5 to 4, raises the
    // followers of 4 to 2 and sets ChainStart to 4.
    first->TiedFollowers = static_cast<uint16_t>(first->TiedFollowers + 1);
    ChainStart = first->Number;
  }
  // In this constructor body TSignG's own HandleMessage is in force, so the settings that
  // Construct asks for can reach it.
  if (placed_) Construct(x, baseline);
}

TSignG* TSignG::CreateInBar(QWidget* owner, TBarG* bar, uint16_t number, float duration, bool rest,
                            uint16_t glyphSize, int x, int baseline, bool quiet) {
  return new TSignG(owner, bar, number, duration, rest, glyphSize, x, baseline, quiet);
}

TSignG* TSignG::CreateTied(QWidget* owner, TBarG* bar, uint16_t number, TSignG* previous, float duration,
                           uint16_t glyphSize, int x, int baseline, int extraSpacing, bool quiet) {
  return new TSignG(owner, bar, number, duration, false, glyphSize, x, baseline, quiet, previous, extraSpacing);
}

// Detaches the sign from everything that points at it: beam, bracket, ties on both sides, bar and
// neighbours. The neighbours are joined to each other, so the chain stays whole.
TSignG::~TSignG() {
  if (Beam != nullptr) Beam->Forget(this);
  if (Triolet != nullptr) {
    TTriolet* bracket = Triolet;
    Triolet = nullptr;
    // A bracket left with no other member is deleted here; a larger one just loses this sign.
    if (bracket->Members.size() <= 1) delete bracket;
    else bracket->RemoveSign(this);
  }
  delete Tie;
  Tie = nullptr;
  // A tie from this sign to the next goes with it.
  if (TSignG* next = NextSign(); next != nullptr && next->Tie != nullptr && next->Tie->PreviousSign == this) {
    delete next->Tie;
    next->Tie = nullptr;
  }
  // The slot is emptied, not closed up, so later signs keep their indices and readers of Signs
  // must expect null entries.
  if (TBarG* bar = BarG()) {
    for (auto& s : bar->Signs)
      if (s == this) s = nullptr;
  }
  // The chain can run across bars, so the predecessor becomes the bar's last sign only if it
  // stands in the same bar; otherwise the bar has none.
  if (Bar != nullptr && Bar->LastSign == this) Bar->LastSign = (Previous != nullptr && Previous->Bar == Bar) ? Previous : nullptr;
  if (Previous != nullptr && Previous->Next == this) Previous->Next = Next;
  if (Next != nullptr && Next->Previous == this) Next->Previous = Previous;
}

// Gives null both at the start of the chain and for a neighbour that is not a TSignG.
TSignG* TSignG::PreviousSign() const { return dynamic_cast<TSignG*>(Previous); }
TSignG* TSignG::NextSign() const { return dynamic_cast<TSignG*>(Next); }
TBarG* TSignG::BarG() const { return dynamic_cast<TBarG*>(Bar); }
bool TSignG::IsLastOfTriolet() const {
  return Triolet != nullptr && !Triolet->Members.empty() && Triolet->Members.back() == this;
}

// Runs once for a placed sign. The order matters: the predecessor and the settings must have
// arrived before the layout, and the layout must be done before the images.
void TSignG::Construct(int x, int baseline) {
  TBarG* bar = BarG();
  if (bar != nullptr && bar->Count >= 1 && bar->Count <= TBarG::kMaxSigns) bar->Signs[bar->Count] = this;
  DrawDuration = Duration;
  FlagCount = vocaris::FlagCount(Duration);
  BeamLevels = FlagCount;
  NoBeam = FlagCount == 0;
  // Must come before the predecessor is read: the answer may link one when the bar had no earlier
  // sign to offer.
  SendToOwner(MsgTiePaint, 4, Handle());
  TSignG* previous = PreviousSign();
  if (previous != nullptr) {
    // A rest takes over the beam levels around it. A rest with 2 levels followed by a sign with 1
    // drops to 1, and a new rest otherwise copies its predecessor's levels.
    if (previous->Rest && previous->BeamLevels > BeamLevels) previous->BeamLevels = BeamLevels;
    else if (Rest) BeamLevels = previous->BeamLevels;
  }
  if (OnBeat) {
    SetBeamBreak(true);
    if (Rest) NoBeam = true;
  }
  // A rest on the beat separates beams on both sides: the break before it was set when it was
  // built, and this one follows it.
  if (previous != nullptr && previous->Rest && previous->OnBeat) SetBeamBreak(true);

  Baseline = baseline;
  if (baseline <= 0 && Number > 1 && previous != nullptr) {
    Tied = true;
    Baseline = previous->Baseline;
  }
  SetLeft(x);
  TupletNumber = IsTupletValue(Duration) ? 3 : 0;
  // Defaults in case the owner does not answer; its reply to the next message overrides them.
  Stemless = false;
  StemDirection = 1;
  SendToOwner(MsgSignAskDisplay, 0, Handle());
  layout_.Margin = 1;
  ControlColour = Qt::white;
  SendToOwner(MsgSignAskBackground, 0, Handle());
  DotCount = IsDottedValue(Duration) ? 1 : (IsDoubleDottedValue(Duration) ? 2 : 0);
  // Has to wait until here because Beaming may be changed by the display answer.
  if (Rest) NoBeam = NoBeam || !Beaming || (previous != nullptr && previous->NoBeam);

  if (Tied) {
    ColourA = QColor(0x50, 0xA0, 0xA0);
    ColourB = QColor(0xBD, 0x31, 0x31);
  } else {
    ColourA = QColor(0x00, 0xFF, 0x00);
    ColourB = QColor(0xFF, 0x00, 0x00);
  }
  MarkColour = QColor(0xEE, 0xC4, 0x14);
  LayoutAgain();
  BuildImages();

  if (Tied && previous != nullptr) {
    Tie = new TTie(parentWidget(), this, previous);
    Tie->RequestPaint();
  }
  // Extends the predecessor's bracket while that group is open and has the same tuplet number;
  // otherwise this sign begins a new bracket.
  if (TupletNumber != 0) {
    if (previous != nullptr && previous->TupletNumber == TupletNumber && previous->Triolet != nullptr &&
        !previous->GroupClosed)
      previous->Triolet->AddSign(this);
    else
      new TTriolet(parentWidget(), TupletNumber, this);
  }
  Created = true;
  if (previous == nullptr || (!Beaming && previous->Rest && previous->Duration == Duration)) SetBeamBreak(true);
  if (bar != nullptr) bar->Extent = RightEdge - bar->Left();
}

MsgResult TSignG::HandleMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case MsgSignSetColour: ControlColour = QColor::fromRgba(static_cast<QRgb>(l)); return 0;
    case MsgSignAskSize: GlyphSize = std::max<uint16_t>(static_cast<uint16_t>(w), 3); return 0;
    // Despite the message's name the answer sets the ink; the ground colour arrives with
    // MsgSignSetColour.
    case MsgSignAskBackground: Ink = QColor::fromRgba(static_cast<QRgb>(l)); return 0;
    case MsgSignAskDisplay: {
      // The low byte gives the stem: 0 none, 1 up, 2 down. Bit 0x100 turns beaming on, so 0x101
      // means stems up with beaming and 2 means stems down without.
      const int low = static_cast<int>(w & 0xFF);
      Stemless = low == 0;
      if (low == 1) StemDirection = 0;
      else if (low == 2) StemDirection = 1;
      Beaming = (w & 0x100) != 0;
      return 0;
    }
    case MsgSignAskSpacing:
      SpacingMode = static_cast<uint8_t>(w);
      // The parameter is the address of a float, copied at once so that it need not outlive the
      // call; 0 keeps the present base.
      if (l != 0) SpacingBase = *reinterpret_cast<const float*>(l);
      return 0;
    case MsgTiePaint:
      Beaming = w != 0;
      // Links only a sign that has no predecessor yet, so a link made within the bar is not
      // replaced.
      if (TSignG* previous = ItemOf<TSignG>(l); previous != nullptr && Previous == nullptr) LinkAfter(previous);
      return 0;
    default: return TSignVal::HandleMessage(msg, w, l);
  }
}

void TSignG::LayoutAgain() {
  if (Rest) LayoutRest();
  else LayoutNote();
}

// Computes the glyph's measures from the present settings, then places the widget so that the
// head's centre falls on Baseline. It may also change Left, and it resets StemEndY to the unbeamed
// length.
void TSignG::LayoutNote() {
  SendToOwner(MsgSignAskSpacing, 0, Handle());
  const int s = LayoutSize = GlyphSize;
  const int g = GlyphSize;
  const float D = DrawDuration;
  const bool whole = IsWholeLike(D);
  int E = 0;
  // Worked with base 384 and s = 9: mode 1 gives 0 for a duration of 192 and 2 for 384; mode 2
  // gives 0 for 384 and 27 + 2 = 29 for 768. Mode 0 widens just the duration 1536, by s.
  if (SpacingMode == 0) E = D == 1536 ? s : 0;
  else if (SpacingBase > 0 && SpacingMode == 1) E = D <= SpacingBase / 2 ? 0 : R(2 * D / SpacingBase);
  else if (SpacingBase > 0 && SpacingMode == 2) E = D <= SpacingBase ? 0 : R(D * 1.5 * s / SpacingBase + D / SpacingBase);
  E += GivenSpacing;
  ExtraSpacing = E;

  TSignG* previous = PreviousSign();
  TBarG* bar = BarG();
  // Signs stand edge to edge. The first sign of a row or of a bar keeps the position it was given.
  if (Number > 1 && previous != nullptr && !RowStart && !(bar != nullptr && bar->Signs[1] == this))
    SetLeft(previous->RightEdge);

  const int W = NoteHeadWidth(g, whole);
  const int F = FlagCount;
  const bool lone = F > 0 && (!InBeam || NoBeam);
  const bool down = StemDirection == 1;
  int L, H;
  if (whole) {
    L = g / 2;
    H = s + 2;
  } else {
    // The stem starts at four sizes and grows if its own flags need more. With s = g = 10 and the
    // stem down, two flags need 34 and 40 stays; three need 44, so it becomes 45 + 6 = 51.
    L = 4 * s;
    if (lone) {
      if (down) {
        if (L < R(3.4 * g + (F - 1) * g - g)) L = R(3.5 * g + (F - 1) * g - g) + 6;
      } else if (L < R(2.4 * g + (F - 1) * g - g)) {
        L = R(2.5 * g + (F - 1) * g - g) + 6;
        if (DotCount > 0) L += R(0.5 * g);
      }
    } else if (InBeam && L < R(0.4 * (F - 1) * g)) {
      L = R((F - 1) * g + 0.4);
    }
    H = L + g / 2 + 2;
  }
  int m = (down && F > 0 && !NoBeam) ? R(0.4 * g) : 1;
  if (m == 0) m = 1;

  TGlyphLayout& l = layout_;
  l = TGlyphLayout{};
  l.Duration = D;
  l.Rest = false;
  l.Glyph = g;
  l.Size = s;
  l.Margin = m;
  l.HeadWidth = W;
  l.StemPen = std::max(s / 14, 1);
  l.StemDown = down && !whole;
  l.Stemless = Stemless;
  l.Flags = F;
  l.WithFlags = lone;
  l.Dots = DotCount;
  l.DotDiameter = s / 6 + 2;
  l.Extra = E;
  int top;
  // With s = g = 10, L = 40 and Baseline 100, an up stem puts the head centre at 41 and the top at
  // 59, which is the stem's end. A down stem puts the centre at 6, the top at 94 and the stem's
  // end at 94 + 47 = 141.
  if (!down || whole) {
    const int C = L + 1;
    l.HeadCentreY = whole ? g / 2 + 1 : C;
    top = Baseline - l.HeadCentreY;
    l.StemX = RightStemX(m, W, g);
    l.StemTop = 0;
    l.StemBottom = C - g / 6;
    StemEndY = top;
    if (whole) {
      l.StemDown = false;
      StemEndY = top;
    }
  } else {
    const int C = s / 2 + 1;
    l.HeadCentreY = C;
    top = Baseline - C;
    l.StemX = m;
    l.StemTop = C + g / 6;
    l.StemBottom = H;
    StemEndY = top + H;
  }
  FinishNoteLayout(l);
  l.Height = H;
  setGeometry(Left(), top, l.Width, H);
  AfterLayout();
}

void TSignG::LayoutRest() {
  SendToOwner(MsgSignAskSpacing, 0, Handle());
  const int g = LayoutSize = GlyphSize;
  const float D = DrawDuration;
  TSignG* previous = PreviousSign();
  TBarG* bar = BarG();
  if (Number > 1 && previous != nullptr && !RowStart && !(bar != nullptr && bar->Signs[1] == this))
    SetLeft(previous->RightEdge);
  TGlyphLayout& l = layout_;
  const int top = Baseline - LayOutRest(l, D, g, FlagCount, DotCount);
  ExtraSpacing = l.Extra;
  // Centres on the rest itself, leaving out the spacing on its right: width 20 with 4 extra gives
  // 8.
  l.StemX = (l.Width - l.Extra) / 2;
  setGeometry(Left(), top, l.Width, l.Height);
  // With beaming on, a rest takes its predecessor's stem end, so the two agree on height.
  if (Beaming && previous != nullptr) StemEndY = previous->StemEndY;
  else StemEndY = StemDirection == 0 ? top : top + l.Height;
  AfterLayout();
}

// Must follow setGeometry, since it derives the cached edges from the widget's actual position and
// size.
void TSignG::AfterLayout() {
  RightEdge = Left() + width();
  BottomEdge = Top() + height();
  StemXCanvas = Left() + layout_.StemX;
  if (Tie != nullptr && Created) Tie->Update();
}

void TSignG::BuildImages() {
  // At least one pixel each way, because QPainter cannot paint on an empty QImage.
  QImage glyph(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  {
    QPainter p(&glyph);
    DrawValueGlyph(p, layout_, Ink, ControlColour);
  }
  images_[0] = glyph;
  images_[1] = QImage(glyph.size(), QImage::Format_ARGB32_Premultiplied);
  images_[1].fill(Qt::white);
  images_[2] = RecolourInk(glyph, Ink, ControlColour, ColourA);
  images_[3] = RecolourInk(glyph, Ink, ControlColour, QColor(0, 0, 255));
  images_[4] = RecolourInk(glyph, Ink, ControlColour, ColourB);
  images_[5] = RecolourInk(glyph, Ink, ControlColour, MarkColour);
  // QImage copies share their pixels until one is written to, so drawing the triangle below
  // detaches images 6 to 9 and leaves 2 to 5 unmarked.
  images_[6] = images_[5];
  images_[7] = images_[2];
  images_[8] = images_[3];
  images_[9] = images_[4];
  {
    const double w = glyph.width(), h = glyph.height();
    QPolygonF triangle;
    if (IsWholeLike(DrawDuration)) triangle << QPointF(w / 4, 0) << QPointF(w - 2, h) << QPointF(w - 2, 0);
    else if (StemDirection == 1) triangle << QPointF(0, h / 2) << QPointF(w / 3, h - 1) << QPointF(w / 3, h / 2);
    else triangle << QPointF(w / 3, 1) << QPointF(2 * w / 3, h / 2) << QPointF(2 * w / 3, 1);
    for (size_t k : {6u, 7u, 8u, 9u}) {
      QPainter p(&images_[k]);
      p.setRenderHint(QPainter::Antialiasing, true);
      // Image 9 gets a black outline because its glyph is already in a red colour B.
      p.setPen(QPen(k == 9 ? QColor(Qt::black) : QColor(Qt::red), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(triangle);
    }
  }
  Bitmap = images_[0];
}

void TSignG::RequestPaint() { SendToOwner(MsgSignPaint, 0, Handle()); }

void TSignG::Flash() {
  // MarkColour is changed only while the images are rendered. A rebuild before the timer fires
  // therefore ends the flash colour early.
  const QColor kept = MarkColour;
  MarkColour = kFlashColour;
  BuildImages();
  MarkColour = kept;
  SendToOwner(MsgSignShow, 7, Handle());
  // The flash colour stays until the owner has painted it (its paint comes
  // later, or it copies its picture now); then the images take the mark
  // colour back and the owner repaints.
  QTimer::singleShot(kFlashMs, this, [this] {
    BuildImages();
    if (QWidget* owner = parentWidget()) owner->update();
  });
}

// Keeps BreakBefore here and BreakAfter on a preceding note in step.
void TSignG::SetBeamBreak(bool on) {
  BreakBefore = on;
  TSignG* previous = PreviousSign();
  if (previous == nullptr) return;
  if (previous->Rest) {
    previous->NoBeam = true;
  } else if (previous->MayJoinBeams()) {
    previous->BreakAfter = on;
    TSignG* before = previous->PreviousSign();
    // A note with a break on both sides has no partner left. In A, B, C with breaks after A and
    // before C, B is taken out of beaming.
    if (on && (before == nullptr || !before->MayJoinBeams() || before->BreakAfter)) previous->NoBeam = true;
  }
}

void SetSignBeamBreakAfter(TSignG* sign, bool on) {
  sign->BreakAfter = on;
  if (TSignG* next = sign->NextSign()) next->BreakBefore = on;
  TSignG* previous = sign->PreviousSign();
  if (on && (previous == nullptr || !previous->MayJoinBeams())) sign->NoBeam = true;
}

void TSignG::SetBaseline(int y) {
  Baseline = y;
  // Erase first: the request concerns the area the sign still occupies, and the layout is about to
  // change it.
  EraseSignUnlessCovered(this);
  LayoutAgain();
  BuildImages();
}

void TSignG::SetBaselineAndPaint(int y) {
  SetBaseline(y);
  RequestPaint();
  if (IsLastOfTriolet()) Triolet->Redo();
}

void TSignG::FlipStem() {
  if (Rest) return;
  StemDirection = StemDirection == 0 ? 1 : 0;
  EraseSignUnlessCovered(this);
  LayoutNote();
  BuildImages();
  TSignG* next = NextSign();
  // Flipping can change the left margin and so the width, which moves this sign's right edge; the
  // followers must close up to it.
  if (next != nullptr && (!InBeam || next->NoBeam) && !next->RowStart) next->MoveTo(RightEdge);
  if (Beam != nullptr && !Beam->Building && !NoBeam) Beam->Relayout();
  if (next != nullptr && next->Tie != nullptr) next->Tie->Update();
  if (IsLastOfTriolet()) Triolet->Redo();
}

void TSignG::PrepareForBeam() {
  if (!Rest) {
    // Inside a beam LayoutNote leaves out the sign's own flags.
    InBeam = !NoBeam;
    LayoutNote();
  }
  BuildImages();
}

void TSignG::SetStemEnd(int y) {
  if (Rest) {
    StemEndY = y;
    return;
  }
  const int s = LayoutSize, g = GlyphSize;
  // An end too close to the head is pushed to its upper side. With s = 10 and Baseline 100, y = 97
  // becomes 95, and a stem that pointed down turns up.
  if (y > Baseline - s / 2 && y < Baseline + s / 2) y = Baseline - s / 2;
  if (StemDirection == 0 && y > Baseline) StemDirection = 1;
  else if (StemDirection == 1 && y < Baseline) StemDirection = 0;
  if (Beam == nullptr || !Beam->Building) EraseSignUnlessCovered(this);
  TGlyphLayout& l = layout_;
  int top, h;
  if (StemDirection == 0) {
    const int C = Baseline - y;
    top = y;
    h = C + s / 2 + 2;
    l.HeadCentreY = C;
    l.StemDown = false;
    l.StemX = RightStemX(l.Margin, l.HeadWidth, g);
    l.StemTop = 0;
    l.StemBottom = C - g / 6;
  } else {
    const int C = s / 2 + 1;
    top = Baseline - C;
    // Keeps the image tall enough for the lower half of the head when the stem is very short.
    h = std::max(y - top, C + s / 2);
    l.HeadCentreY = C;
    l.StemDown = true;
    l.StemX = l.Margin;
    l.StemTop = C + g / 6;
    l.StemBottom = h;
  }
  l.DotBottom = l.HeadCentreY - s / 4;
  l.Height = h;
  setGeometry(Left(), top, width(), h);
  AfterLayout();
  BuildImages();
  StemEndY = y;
}

void TSignG::ShiftBy(int dx) {
  if (dx == 0) return;
  SetLeft(Left() + dx);
  StemXCanvas += dx;
  RightEdge += dx;
  // Only the first member carries the beam along; otherwise shifting a whole group would move the
  // beam once for each sign.
  if (Beam != nullptr && BreakBefore && Beam->FirstMember() == this) Beam->SetLeft(Beam->Left() + dx);
}

void TSignG::MoveTo(int x) {
  EraseSignUnlessCovered(this);
  TBarG* bar = BarG();
  // The first sign of a bar takes the bar with it, and its own x is then derived from where the
  // bar ended up.
  if (bar != nullptr && bar->Signs[1] == this) {
    MoveBar(bar, x);
    bar->RequestPaint();
    x = bar->Left() + bar->FirstSignOffset;
  }
  ShiftBy(x - Left());
  if (Beam != nullptr && Beam->LastMember() == this) Beam->Erase();
  // Signs shift on the way down this recursion, so when the beam's last member lays the beam out
  // again, the members moved before it are already in place. Painting then runs from right to
  // left.
  if (TSignG* next = NextSign(); next != nullptr && !next->RowStart) next->MoveTo(RightEdge);
  RequestPaint();
  if (Beam != nullptr && Beam->LastMember() == this && !Beam->Building) Beam->Relayout();
  if (Tie != nullptr) Tie->Update();
  if (IsLastOfTriolet()) Triolet->Redo();
}

// Updates positions without erasing, painting or refreshing ties and brackets; those are left to
// the caller.
void TSignG::MoveChainTo(int x) {
  ShiftBy(x - Left());
  if (TSignG* next = NextSign(); next != nullptr && !next->RowStart) next->MoveChainTo(RightEdge);
}

// Moves this sign alone and reports its new right edge; the following signs are not moved here.
// The last sign of a bar also pushes the next bar to that edge.
void TSignG::MoveAndNotify(int x) {
  ShiftBy(x - Left());
  SendToOwner(MsgSignMoved, Number, RightEdge);
  if (Tie != nullptr) Tie->Update();
  if (IsLastOfTriolet()) Triolet->Redo();
  TBarG* bar = BarG();
  if (bar != nullptr && bar->LastSign == this && bar->NextBar != nullptr) {
    MoveBar(bar->NextBar, RightEdge);
    bar->NextBar->RequestPaint();
  }
}

void PostSignPaint(TSignG* sign) {
  sign->PostToOwnerPublic(MsgSignPaint, 0);
  if (sign->Tied && sign->Tie != nullptr) sign->Tie->PostPaint();
  if (sign->IsLastOfTriolet()) {
    sign->Triolet->Erase();
    sign->Triolet->PostPaint();
  }
}

void EraseSignUnlessCovered(TSignG* sign) {
  TSignG* previous = sign->PreviousSign();
  // If the sign overlaps its predecessor in the same row, erasing would wipe part of that one:
  // with a left of 46 and a previous right edge of 50, nothing is erased.
  if (previous != nullptr && previous->Row == sign->Row && sign->Left() < previous->RightEdge) return;
  sign->SendToOwnerPublic(MsgSignPaint, 2);
}

// The codes sent here are not indices for Image(): colour A is requested with 3 but stored at 2,
// normal with 4 but stored at 0.
void ShowSignColourA(TSignG* sign) { sign->SendToOwnerPublic(MsgSignShow, 3); }
void ShowSignNormal(TSignG* sign) { sign->SendToOwnerPublic(MsgSignShow, 4); }
void ShowSignBlue(TSignG* sign) { sign->SendToOwnerPublic(MsgSignShow, 5); }
void ShowSignColourB(TSignG* sign) { sign->SendToOwnerPublic(MsgSignShow, 6); }
void ShowSignMarked(TSignG* sign) { sign->SendToOwnerPublic(MsgSignShow, 7); }
void ShowSignMarkedOutlined(TSignG* sign) {
  if (!sign->Rest) sign->SendToOwnerPublic(MsgSignShow, 8);
}

void SetSignSpacing(TSignG* sign, int extra) {
  const int difference = extra - sign->ExtraSpacing;
  sign->ExtraSpacing = extra;
  // Keeps the change through later note layouts, which add GivenSpacing to the rule's value: with
  // 2 from the rule and 10 wanted, GivenSpacing rises by 8 and the next layout again reaches 10.
  sign->GivenSpacing += difference;
  sign->resize(sign->width() + difference, sign->height());
  sign->RightEdge += difference;
  TBeam* beam = sign->Beam;
  if (beam != nullptr && !beam->MarkedForRedraw) beam->Erase();
  if (TSignG* next = sign->NextSign(); next != nullptr && !next->RowStart) next->MoveTo(sign->RightEdge);
  if (beam != nullptr && beam->LastMember() == sign) beam->Relayout();
}

void DestroySign(TSignG* sign) {
  if (sign == nullptr) return;
  sign->Created = false;
  // Sent, not posted, while the sign still exists, because the message identifies it by its
  // handle.
  sign->SendToOwnerPublic(MsgSignPaint, 2);
  delete sign;
}

}  // namespace vocaris
