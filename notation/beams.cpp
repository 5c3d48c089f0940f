/*
 * Decides which neighbouring signs share a beam and draws the beams, ties and tuplet brackets that
 * join them. The rule functions work on plain TBeamMember records; TBeam copies its signs into
 * such records, lets the rules change them and writes the flags and marks back. A TBeam gathers
 * its members, checks the group, sets their stem ends in Place and only then paints its bitmap in
 * Draw, since drawing reads the geometry that Place fixed. TTie and TTriolet follow the same
 * pattern of layout, then render, then a paint request to the owner. The signs and these items
 * point at each other, so whatever removes an item has to clear the signs' pointers to it. An item
 * must be erased before its geometry changes, because the erase request goes out for the place it
 * still occupies.
 */
#include "notation/beams.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"
#include "notation/bar.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

using pixels::R;

// Accepts null, so callers can ask about a neighbour that may not exist.
bool Reaches(const TBeamMember* m, int level) { return m != nullptr && m->Levels >= level; }

}  // namespace

// ---------------------------------------------------------------- rules

TBeamGroup CheckBeamGroup(std::vector<TBeamMember>& members, const TBeamMember* before) {
  // Trailing rests are removed from the vector itself, so the caller can tell from the shorter
  // size which signs left the group. Leading rests are only flagged and keep their index.
  while (!members.empty() && members.back().Rest) {
    members.back().NoBeam = true;
    members.pop_back();
  }
  for (TBeamMember& m : members) {
    if (!m.Rest) break;
    m.NoBeam = true;
  }
  for (size_t i = 0; i < members.size(); ++i) {
    TBeamMember& m = members[i];
    // The const_cast only unifies the pointer type: p is written solely when i > 0, so the record
    // passed as `before` stays unchanged.
    TBeamMember* p = i > 0 ? &members[i - 1] : const_cast<TBeamMember*>(before);
    // This may be provisional. For two short notes with nothing before them, the first is flagged
    // here at i 0 and cleared again at i 1, once its successor proves it has a partner.
    if (p == nullptr || IsLongForBeam(p->Duration)) m.NoBeam = true;
    if (p == nullptr) continue;
    const TBeamMember* pp = i > 1 ? &members[i - 2] : (i == 1 ? before : nullptr);
    const bool memberLong = IsLongForBeam(m.Duration);
    // A long member closes off p. If the sign before p is long or absent as well, p stands alone
    // and cannot be beamed.
    if (m.Duration == 256 || (memberLong && (pp == nullptr || IsLongForBeam(pp->Duration)))) {
      if (i > 0) p->NoBeam = true;
    } else if (!IsLongForBeam(p->Duration) && !p->Rest && !m.BreakBefore) {
      if (i > 0) p->NoBeam = false;
    }
  }
  TBeamGroup group;
  const int n = static_cast<int>(members.size());
  // The search stops at the last but one member, since a beam needs someone to its right.
  for (int i = 0; i <= n - 2; ++i)
    if (!members[static_cast<size_t>(i)].NoBeam) {
      group.First = i;
      break;
    }
  if (group.First < 0) return group;
  for (int i = n - 1; i >= group.First; --i)
    if (!members[static_cast<size_t>(i)].NoBeam) {
      group.Last = i;
      break;
    }
  // One beamable member makes no beam, so the group goes back to empty.
  if (group.Last <= group.First) group = TBeamGroup{};
  return group;
}

// Returns the horizontal stretches that beam level l covers, in the coordinates of StemX. Marks
// live on in the records from one level to the next, so levels must be asked in rising order on
// the same vector. Mark 1 ends the joining after a member at levels above 1, unless the next
// member is the last; mark 2 says its stub is settled and holds back further ones.
std::vector<TBeamSpan> BeamLevelSpans(std::vector<TBeamMember>& members, const TBeamMember* after, int l,
                                      int stub) {
  std::vector<TBeamSpan> spans;
  const int count = static_cast<int>(members.size());
  // Whether the rounded sum of the first k durations, in units of d / 3, is even.
  auto sumTest = [&](int k, float d) {
    if (k <= 0) return true;
    double sum = 0;
    for (int i = 0; i < k && i < count; ++i) sum += members[static_cast<size_t>(i)].Duration;
    // A dotted value divided by 3 gives the length of its dot: 288 gives 96. The zero test below
    // guards the division for tiny values.
    const int64_t unit = Round(d / 3.0);
    if (unit == 0) return true;
    return (Round(sum) / unit) % 2 == 0;
  };
  for (int n = 0; n < count; ++n) {
    TBeamMember& m = members[static_cast<size_t>(n)];
    const TBeamMember* prev = n > 0 ? &members[static_cast<size_t>(n - 1)] : nullptr;
    const TBeamMember* next = n < count - 1 ? &members[static_cast<size_t>(n + 1)] : after;
    const bool last = n == count - 1;
    const int x = m.StemX;
    auto rightStub = [&] { spans.push_back({x, x + stub}); };
    auto leftStub = [&] { spans.push_back({x - stub, x}); };
    // The higher beams break after a member that completes a tuplet group, or where the tuplet
    // number changes behind it.
    if (n != 0 && !last &&
        (m.GroupClosed || (next != nullptr && prev != nullptr && next->Tuplet != m.Tuplet && prev->Tuplet == m.Tuplet)))
      m.Mark = 1;
    if (!Reaches(&m, l) || m.NoBeam) continue;
    if (n == 0) {
      // The last member is exempt from its predecessor's mark 1, so the group always closes with a
      // joined beam.
      rightStub();
    } else if (Reaches(prev, l) && !prev->NoBeam && !(l > 1 && prev->Mark == 1 && !last)) {
      // Only inside the group: the last member always joins its predecessor,
      // whatever value follows the group.
      if (!last && next != nullptr && next->Levels == l - 1 && IsDottedValue(next->Duration) &&
          !sumTest(n + 1, next->Duration) && n % 2 == 0) {
        // Three values of 96 before a dotted 288 show the case at level 2: the sum 288 is 3 units
        // of 96, an odd count, so the third member gets a stub to the right instead of a link to
        // the left.
        rightStub();
        m.Mark = 2;
      } else {
        if (next != nullptr && next->Rest && !last) rightStub();
        // A rest with too few flags gets no beam of its own at this level.
        if (m.Rest && m.Flags < l) continue;
        if (last && prev->Rest && prev->Flags < l) leftStub();
        else spans.push_back({prev->StemX, x + 1});
      }
      if (!Reaches(next, l) && m.Mark == 0) m.Mark = 1;
    } else {
      // The short note after a dotted one gets a stub pointing back: 288 then 96, as 288 == 3 *
      // 96. The double-dotted test does the same for 336 then 48, at up to two levels above the
      // longer note's.
      const bool dottedBefore = prev->Levels == l - 1 && IsDottedValue(prev->Duration) &&
                                sumTest(n - 1, prev->Duration) && prev->Duration == 3 * m.Duration;
      const bool doubleDottedBefore =
          prev->Levels + 2 >= l && IsDoubleDottedValue(prev->Duration) && prev->Duration == 7 * m.Duration;
      if (dottedBefore || doubleDottedBefore || m.Mark == 1) {
        leftStub();
        m.Mark = 1;
      }
    }
    if (n >= 2 && prev->Rest && (next == nullptr || next->Levels != m.Levels) && m.Mark != 2) leftStub();
    // Nothing to the right carries this level on, so the stub points back. It may overlap a span
    // already listed, which does no harm because Draw unites the spans into one clip region.
    if ((next == nullptr || next->Levels + 1 < l || last) && m.Mark != 2) {
      leftStub();
      continue;
    }
    if (next == nullptr) continue;
    if (m.Mark != 1) {
      if (m.Rest) {
        if (m.Flags >= l && prev != nullptr) spans.push_back({prev->StemX, x + 1});
      } else {
        rightStub();
      }
      // Settles the stub, so higher levels do not add another one at this member.
      if (!Reaches(next, l) || next->Rest) m.Mark = 2;
    }
  }
  return spans;
}

// A group is closed when its durations add up to a plain value: three of 128 make 384. The short
// totals from 192 down count only with six or more members, since a smaller group could still be
// growing.
TTupletClose TupletGroupState(const std::vector<float>& durations, uint8_t number) {
  TTupletClose state;
  state.Number = number;
  float total = 0, longest = 16;
  for (float d : durations) {
    total += d;
    longest = std::max(longest, d);
  }
  const size_t n = durations.size();
  state.Closed = total == 1536 || total == 768 || total == 384 ||
                 (n >= 6 && (total == 192 || total == 96 || total == 48 || total == 24));
  // Six values of 64 are therefore numbered 6, whatever number the group began with.
  if (n >= 6 && longest <= 64) state.Number = 6;
  return state;
}

// ---------------------------------------------------------------- TBeam

TBeam::TBeam(QWidget* owner, TSignG* first) : TCanvasItem(nullptr) {
  TSignG* next = first != nullptr ? first->NextSign() : nullptr;
  if (first == nullptr || next == nullptr || next->BreakBefore || first->NoBeam ||
      (next->NoBeam && !(next->Rest && first->Beaming))) {
    Single = true;
    return;
  }
  setParent(owner);
  setVisible(false);
  first->SetBeamBreak(true);
  Members.push_back(first);
  for (TSignG* m = first; static_cast<int>(Members.size()) < kMaxMembers;) {
    TSignG* s = m->NextSign();
    // A rest flagged NoBeam may still be taken in while the sign before it is beaming, so beams
    // can run across rests.
    if (s == nullptr || m->BreakAfter || (s->NoBeam && (!s->Rest || !m->Beaming))) break;
    Members.push_back(s);
    m = s;
  }
  // HandleMessage may replace Members when this message comes back with a list, so the group is
  // checked only after the call.
  SendToOwner(MsgBeamAskSigns, 2, Handle());
  if (!CheckGroup() || Members.size() < 2) {
    // CheckGroup may already have pointed the signs here; those links must go before the list is
    // emptied, as the destructor could no longer find them.
    for (TSignG* m : Members)
      if (m->Beam == this) m->Beam = nullptr;
    Members.clear();
    Single = true;
    return;
  }
  Building = true;
  for (auto it = Members.rbegin(); it != Members.rend(); ++it) (*it)->PrepareForBeam();
  // Each member after its predecessor; the first at its bar's start when it opens the bar.
  for (size_t i = 0; i < Members.size(); ++i) {
    TSignG* m = Members[i];
    if (i == 0) {
      TBarG* bar = m->BarG();
      if (bar != nullptr && bar->Signs[1] == m) m->MoveAndNotify(bar->Left() + bar->FirstSignOffset);
    } else {
      // Uses the predecessor's right edge, so members have to be placed from left to right.
      m->MoveAndNotify(Members[i - 1]->RightEdge);
    }
    m->BuildImages();
  }
  Drawn = true;
  MarkedForRedraw = true;
  Ink = Members.size() > 1 ? Members[1]->Ink : first->Ink;
  Place();
  Draw();
  Building = false;
  PostPaint();
}

// Clears only the links that still lead here; a sign may have joined another beam in the meantime.
TBeam::~TBeam() {
  for (TSignG* m : Members)
    if (m->Beam == this) m->Beam = nullptr;
}

// Record i belongs to Members[i], and callers copy results back by that index. StemX is relative
// to Left(), so the records Draw uses must be taken after Place.
std::vector<TBeamMember> TBeam::Records() const {
  std::vector<TBeamMember> records;
  for (TSignG* s : Members) {
    TBeamMember r;
    r.Duration = s->DrawDuration;
    r.Rest = s->Rest;
    r.Levels = s->BeamLevels;
    r.Flags = s->FlagCount;
    r.NoBeam = s->NoBeam;
    // A break before the first member merely begins the group and must not split it.
    r.BreakBefore = s->BreakBefore && s != Members.front();
    r.Tuplet = s->TupletNumber;
    r.GroupClosed = s->GroupClosed;
    r.StemX = s->StemXCanvas - Left();
    r.Mark = s->StubMark;
    records.push_back(r);
  }
  return records;
}

// Runs the rules on copies, then writes NoBeam back. Members must not be empty. Signs whose
// records were dropped (trailing rests) are flagged and leave the list, even when the result is
// false.
bool TBeam::CheckGroup() {
  std::vector<TBeamMember> records = Records();
  TBeamMember beforeRecord;
  const TBeamMember* before = nullptr;
  if (TSignG* p = Members.front()->PreviousSign()) {
    beforeRecord.Duration = p->DrawDuration;
    beforeRecord.Rest = p->Rest;
    beforeRecord.NoBeam = p->NoBeam;
    before = &beforeRecord;
  }
  const size_t kept = records.size();
  const TBeamGroup group = CheckBeamGroup(records, before);
  for (size_t i = 0; i < kept; ++i) Members[i]->NoBeam = i < records.size() ? records[i].NoBeam : true;
  Members.resize(records.size());
  if (group.Empty()) return false;
  FirstBeamable = group.First;
  LastBeamable = group.Last;
  for (TSignG* m : Members) m->Beam = this;
  return true;
}

// Brings all beamable stems to one direction, finds the stem that reaches furthest and fits the
// other stem ends to a line through it; thickness, gap and the control's box follow from that
// line.
void TBeam::Place() {
  if (Members.empty()) return;
  TSignG* F = Members[static_cast<size_t>(FirstBeamable)];
  TSignG* L = Members[static_cast<size_t>(LastBeamable)];
  ReferenceSize = F->GlyphSize;
  StubWidth = ReferenceSize;
  const int s = ReferenceSize;
  Direction = F->StemDirection;
  const bool up = Direction == 0;
  BeamCount = 0;
  for (int i = FirstBeamable; i <= LastBeamable; ++i) BeamCount = std::max<int>(BeamCount, Members[static_cast<size_t>(i)]->FlagCount);
  const int b = std::max(BeamCount, 1);
  for (int i = FirstBeamable; i <= LastBeamable; ++i) {
    TSignG* m = Members[static_cast<size_t>(i)];
    if (!m->Rest && !m->NoBeam && m->StemDirection != Direction) m->FlipStem();
  }
  auto beamable = [&](TSignG* m) { return !m->NoBeam && !m->Rest; };
  TSignG* E = F;
  for (int i = FirstBeamable; i <= LastBeamable; ++i) {
    TSignG* m = Members[static_cast<size_t>(i)];
    if (!beamable(m)) continue;
    // y grows downwards, so the furthest end of an upward stem has the smallest y.
    if (up ? m->StemEndY < E->StemEndY : m->StemEndY > E->StemEndY) E = m;
  }
  auto lengthen = [&](TSignG* m) {
    // With s 10 and two beams the stem needs 2 * 12 = 24. A sign 30 high offers 0.7 * 30 = 21, so
    // its end moves out by 3 * 2 = 6 pixels.
    if (R(0.7 * m->height()) < b * R(1.2 * s)) m->SetStemEnd(m->StemEndY + (up ? -3 * b : 3 * b));
  };
  lengthen(E);
  Steep = std::abs(F->Baseline - L->Baseline) > 5 * s;
  if (Steep) {
    // The slope of the member nearest to level with the extreme one, at most 0.7.
    TSignG* S = nullptr;
    double best = 1e9, slope = 0;
    for (int i = FirstBeamable; i <= LastBeamable; ++i) {
      TSignG* m = Members[static_cast<size_t>(i)];
      // Signs at the same x are skipped, as the slope would divide by zero.
      if (m == E || !beamable(m) || m->StemXCanvas == E->StemXCanvas) continue;
      const double u = double(m->StemEndY - E->StemEndY) / double(m->StemXCanvas - E->StemXCanvas);
      if (std::abs(u) < best) {
        best = std::abs(u);
        slope = u;
        S = m;
      }
    }
    if (S != nullptr) lengthen(S);
    slope = std::clamp(slope, -0.7, 0.7);
    for (int i = FirstBeamable; i <= LastBeamable; ++i) {
      TSignG* m = Members[static_cast<size_t>(i)];
      if (m == E || m->NoBeam) continue;
      m->SetStemEnd(E->StemEndY + R((m->StemXCanvas - E->StemXCanvas) * slope));
    }
  } else {
    for (size_t i = 0; i < Members.size(); ++i) {
      TSignG* m = Members[i];
      if (m == E) continue;
      if (m->Rest) {
        // A rest borrows the stem end on its left, which this forward loop has already set.
        if (i > 0) m->SetStemEnd(Members[i - 1]->StemEndY);
      } else if (!m->NoBeam) {
        m->SetStemEnd(E->StemEndY);
      }
    }
  }
  // At least 1, because the thickness below divides by dx.
  const int dx = std::max(L->StemXCanvas - F->StemXCanvas, 1);
  const int dy = std::abs(L->StemEndY - F->StemEndY);
  const double k = Steep ? 0.31 : 0.35;
  // The thickness is measured vertically, so it grows with the slope by beam length / dx to keep
  // the band equally heavy. A level beam at s 20 comes to about 7.
  Thickness = std::max(R(std::sqrt(double(dx) * dx + double(dy) * dy) * s * k / dx), 2);
  Gap = std::max(R(Thickness * (Steep ? 0.7 : 0.6)), 2);
  const int height = dy + (Thickness + Gap) * b;
  // Beams pile up from the stem ends towards the heads: with stems up the box starts at the higher
  // end, with stems down its bottom lies on the lower one.
  const int top = up ? std::min(F->StemEndY, L->StemEndY) : std::max(F->StemEndY, L->StemEndY) - height;
  setGeometry(F->StemXCanvas, top, dx + 1, height);
}

void TBeam::Draw() {
  ResetBitmap();
  if (Members.size() < 2) return;
  // Marks from an earlier drawing would change the spans, so each drawing starts at 0.
  for (TSignG* m : Members) m->StubMark = 0;
  TSignG* last = Members.back();
  TSignG* follower = last->NextSign();
  // A rest has the levels of the last member lent to it, so the span rules treat it as continuing
  // the beam.
  if (follower != nullptr && follower->Rest) follower->BeamLevels = last->BeamLevels;
  std::vector<TBeamMember> records = Records();
  TBeamMember afterRecord;
  const TBeamMember* after = nullptr;
  if (follower != nullptr) {
    afterRecord.Duration = follower->DrawDuration;
    afterRecord.Rest = follower->Rest;
    afterRecord.Levels = follower->BeamLevels;
    afterRecord.Flags = follower->FlagCount;
    afterRecord.NoBeam = follower->NoBeam;
    afterRecord.Tuplet = follower->TupletNumber;
    afterRecord.StemX = follower->StemXCanvas - Left();
    after = &afterRecord;
  }
  TSignG* F = Members[static_cast<size_t>(FirstBeamable)];
  TSignG* L = Members[static_cast<size_t>(LastBeamable)];
  const bool up = Direction == 0;
  const double fy = F->StemEndY - Top(), ly = L->StemEndY - Top();
  const double w = width() - 1;
  // The beam line, extended over the whole width of the control.
  const double x0 = F->StemXCanvas - Left(), x1 = L->StemXCanvas - Left();
  const double slope = x1 > x0 ? (ly - fy) / (x1 - x0) : 0.0;
  QPainter p(&Bitmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(Ink);
  for (int level = 1; level <= BeamCount; ++level) {
    const std::vector<TBeamSpan> spans = BeamLevelSpans(records, after, level, StubWidth);
    if (spans.empty()) continue;
    // The full band is painted at each level and the clip lets only the spans through, so stubs
    // and joined parts lie on exactly the same line.
    QRegion clip;
    for (const TBeamSpan& span : spans) clip += QRect(span.X0, 0, std::max(span.X1 - span.X0, 1), height());
    // With thickness 4 and gap 3, level 2 lies 7 pixels nearer the heads than level 1.
    const double shift = (Thickness + Gap) * (level - 1) * (up ? 1 : -1);
    const double yA = fy - slope * x0 + shift, yB = fy + slope * (w - x0) + shift;
    QPolygonF band;
    if (up) band << QPointF(0, yA) << QPointF(w + 1, yB) << QPointF(w + 1, yB + Thickness) << QPointF(0, yA + Thickness);
    else band << QPointF(0, yA - Thickness) << QPointF(w + 1, yB - Thickness) << QPointF(w + 1, yB) << QPointF(0, yA);
    p.setClipRegion(clip);
    p.drawPolygon(band);
  }
  for (size_t i = 0; i < Members.size(); ++i) Members[i]->StubMark = records[i].Mark;
}

void TBeam::LayoutAndDraw() {
  Place();
  Draw();
}

// Moves the group and redraws it at once. The erase comes first, while the box still matches what
// is on the canvas, and the paint is sent only when the new bitmap is ready.
void TBeam::Relayout() {
  if (Members.size() < 2) return;
  Building = true;
  Erase();
  Members.front()->MoveChainTo(Members.front()->Left());
  Place();
  Draw();
  Building = false;
  MarkedForRedraw = false;
  SendPaint();
  TSignG* last = Members.back();
  // Closes the gap to, or the overlap with, the following sign, unless that sign starts a new row.
  if (TSignG* next = last->NextSign(); next != nullptr && !next->RowStart && next->Left() != last->RightEdge)
    next->MoveTo(last->RightEdge);
}

void TBeam::PostPaint() { PostToOwner(MsgBeamPaint, 0, Handle()); }
void TBeam::SendPaint() {
  SendToOwner(MsgBeamPaint, 0, Handle());
  MarkedForRedraw = false;
}
// WParam 2 asks the owner to erase. The flag stays set until SendPaint or Relayout clears it.
void TBeam::Erase() {
  SendToOwner(MsgBeamPaint, 2, Handle());
  MarkedForRedraw = true;
}

// Changes only the list; the sign's own Beam pointer is left as it is.
void TBeam::Forget(TSignG* sign) {
  Members.erase(std::remove(Members.begin(), Members.end(), sign), Members.end());
}

// Dissolves the beam and gives each sign its own look again. It ends with delete this, so the beam
// must come from new and the caller must not touch it afterwards.
void TBeam::Release() {
  Erase();
  // Works on a copy, because the list is emptied before the signs are laid out anew.
  std::vector<TSignG*> members = Members;
  Members.clear();
  for (TSignG* m : members) {
    m->Beam = nullptr;
    m->InBeam = false;
    EraseSignUnlessCovered(m);
    m->LayoutAgain();
    m->BuildImages();
    if (m->IsLastOfTriolet()) m->Triolet->Redo();
  }
  // Painting waits until all members are erased and rebuilt, otherwise erasing one could wipe out
  // a neighbour that was just drawn.
  for (TSignG* m : members) m->RequestPaint();
  if (!members.empty())
    if (TSignG* next = members.back()->NextSign(); next != nullptr && next->NoBeam)
      next->MoveTo(members.back()->RightEdge);
  delete this;
}

// For MsgBeamAskSigns, WParam 0 means LParam is an index; any other WParam is the length of the
// sign array that LParam points to. Null entries are skipped and the list is capped at
// kMaxMembers.
MsgResult TBeam::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (msg == MsgBeamAskSigns) {
    if (w == 0) {
      Index = static_cast<int>(l);
    } else if (l != 0) {
      const auto* list = reinterpret_cast<TSignG* const*>(l);
      Members.clear();
      for (WParam i = 0; i < w && i < static_cast<WParam>(kMaxMembers); ++i)
        if (list[i] != nullptr) Members.push_back(list[i]);
      if (!Members.empty()) CheckGroup();
    }
  } else if (msg == MsgBeamRedrawSigns) {
    for (TSignG* m : Members) m->RequestPaint();
  }
  return 0;
}

// Moves the box alone, by the same rule as Place; stems, size and bitmap stay unchanged.
void PlaceBeamVertically(TBeam* beam) {
  if (beam->Members.empty()) return;
  TSignG* F = beam->Members[static_cast<size_t>(beam->FirstBeamable)];
  TSignG* L = beam->Members[static_cast<size_t>(beam->LastBeamable)];
  if (beam->Direction == 0) beam->SetTop(std::min(F->StemEndY, L->StemEndY));
  else if (beam->Direction == 1) beam->SetTop(std::max(F->StemEndY, L->StemEndY) - beam->height());
}

void AlignBeamLeft(TBeam* beam) {
  if (!beam->Members.empty()) beam->SetLeft(beam->Members[static_cast<size_t>(beam->FirstBeamable)]->StemXCanvas);
}
void PostBeamPaint(TBeam* beam) { beam->PostPaint(); }
void SendBeamPaint(TBeam* beam) { beam->SendPaint(); }
// Unlike Release, this does not lay out or repaint the signs; the destructor just drops their
// links.
void DestroyBeamQuiet(TBeam* beam) {
  beam->Erase();
  delete beam;
}

// ---------------------------------------------------------------- TTie

TTie::TTie(QWidget* owner, TSignG* tied, TSignG* previous) : TCanvasItem(owner), Tied(tied), PreviousSign(previous) {
  Ink = tied->Ink;
  Layout();
  Render();
}

TTie::~TTie() {
  if (Tied != nullptr && Tied->Tie == this) Tied->Tie = nullptr;
}

void TTie::Layout() {
  TSignG* T = Tied;
  TSignG* P = PreviousSign;
  // A tied sign that begins left of its predecessor's right edge must stand on another row, so the
  // tie is drawn in two halves.
  Wrapped = T->Left() < P->RightEdge;
  const int headRight = P->Left() + P->Layout().Margin + P->Layout().HeadWidth;
  const int g = T->GlyphSize;
  int width = Wrapped ? 2 * T->Layout().HeadWidth : T->Left() + T->Layout().Margin - headRight;
  width = std::max(width, 4);
  // The height is also limited by half the space beside the previous head, but never goes below 7.
  int h = std::min(R(0.7 * g), (P->width() - P->Layout().Margin - P->Layout().HeadWidth) / 2);
  h = std::max(h, 7);
  Depth = static_cast<uint8_t>(std::max(R(0.25 * h), 1));
  // The curve goes on the side away from the previous sign's stem: stem up gives side 1, below the
  // heads.
  Side = P->StemDirection == 0 ? 1 : 0;
  const int top = Side == 0 ? P->Baseline - P->GlyphSize / 2 - h : P->Baseline + P->GlyphSize / 2;
  setGeometry(headRight, top, width, h);
  if (Wrapped) {
    const int secondTop = Side == 0 ? T->Baseline - T->GlyphSize : T->Baseline + T->GlyphSize / 2;
    // This is the origin of the whole curve, not of the visible half; PaintTieOn adds half the
    // width to it.
    SecondHalf = QPoint(T->Left() + T->Layout().Margin - width / 2, secondTop);
  }
}

void TTie::Render() {
  ResetBitmap();
  const double width = this->width(), h = height(), depth = Depth;
  const double w = static_cast<int>(width) / 4;
  // Two curves between the same end points make a crescent, thick in the middle. With h 12 and
  // depth 3 the outer curve rises 0.75 * 15 = 11.25, although its control points lie outside the
  // box.
  QPainterPath p;
  if (Side == 0) {
    p.moveTo(0, h);
    p.cubicTo(w, -depth, 3 * w, -depth, width, h);
    p.cubicTo(3 * w, 0, w, 0, 0, h);
  } else {
    p.moveTo(0, 0);
    p.cubicTo(w, h + depth, 3 * w, h + depth, width, 0);
    p.cubicTo(3 * w, h, w, h, 0, 0);
  }
  // Drawn inside the box: the outer curve stays within its height.
  const QRectF box = p.boundingRect();
  QTransform fit;
  if (box.height() > 0) {
    // The scaling is anchored at the edge where the ends lie, so flattening the curve does not
    // pull it away from the heads. The factor never exceeds 1.
    fit.translate(0, Side == 0 ? h : 0);
    fit.scale(1, std::min(1.0, (h - 0.5) / box.height()));
    fit.translate(0, Side == 0 ? -h : 0);
  }
  QPainter painter(&Bitmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Ink, 0.6));
  painter.setBrush(Ink);
  painter.drawPath(fit.map(p));
}

void TTie::RequestPaint() { SendToOwner(MsgTiePaint, Wrapped ? 1 : 0, Handle()); }
void TTie::PostPaint() { PostToOwner(MsgTiePaint, Wrapped ? 1 : 0, Handle()); }
// Erasing adds 2 to the paint code, and a wrapped tie uses the odd codes: 0 and 1 draw, 2 and 3
// erase.
void TTie::Erase() { SendToOwner(MsgTiePaint, Wrapped ? 3 : 2, Handle()); }

void TTie::Update() {
  // Must precede Layout, which may change both the box and Wrapped; the erase needs the old ones.
  Erase();
  Ink = Tied->Ink;
  Layout();
  Render();
  RequestPaint();
}

void DestroyTie(TTie* tie) {
  if (tie == nullptr) return;
  tie->Erase();
  if (tie->Tied != nullptr && tie->Tied->Tie == tie) tie->Tied->Tie = nullptr;
  delete tie;
}

void PaintTieOn(QPainter& canvas, const TTie& tie, bool erase, const QColor& background) {
  auto put = [&](int x, int y, const QImage& image) {
    if (erase) EraseItemInk(canvas, x, y, image, background);
    else DrawItemImage(canvas, x, y, image);
  };
  if (!tie.Wrapped) {
    put(tie.Left(), tie.Top(), tie.Bitmap);
    return;
  }
  const int half = tie.Bitmap.width() / 2;
  put(tie.Left(), tie.Top(), tie.Bitmap.copy(0, 0, half, tie.Bitmap.height()));
  // For an odd width the second part gets the extra column, so no column is lost.
  put(tie.SecondHalf.x() + half, tie.SecondHalf.y(),
      tie.Bitmap.copy(half, 0, tie.Bitmap.width() - half, tie.Bitmap.height()));
}

// ---------------------------------------------------------------- TTriolet

TTriolet::TTriolet(QWidget* owner, uint8_t number, TSignG* first) : TCanvasItem(owner) {
  Members.push_back(first);
  first->Triolet = this;
  Text = QString::number(number);
  Erased = true;
  Layout();
  Render();
  RequestPaint();
}

TTriolet::~TTriolet() {
  for (TSignG* m : Members)
    if (m->Triolet == this) m->Triolet = nullptr;
}

void TTriolet::AddSign(TSignG* sign) {
  // A sign beyond the limit is ignored and gets no link to this bracket.
  if (static_cast<int>(Members.size()) >= kMaxMembers) return;
  Members.push_back(sign);
  sign->Triolet = this;
  std::vector<float> durations;
  for (TSignG* m : Members) durations.push_back(m->Duration);
  const TTupletClose state = TupletGroupState(durations, static_cast<uint8_t>(Text.toInt()));
  // The closed state goes to the sign just added. TBeam::Records passes it on, and the higher
  // beams break there.
  sign->GroupClosed = state.Closed;
  Text = QString::number(state.Number);
  Redo();
}

void TTriolet::RemoveSign(TSignG* sign) {
  Members.erase(std::remove(Members.begin(), Members.end(), sign), Members.end());
  if (sign->Triolet == this) sign->Triolet = nullptr;
}

void TTriolet::Layout() {
  if (Members.empty()) return;
  TSignG* first = Members.front();
  TSignG* last = Members.back();
  const int r = ReferenceSize = first->GlyphSize;
  ControlColour = first->ControlColour;
  Ink = first->Ink;
  const int left = first->Left();
  const int width = std::max(last->Left() + R(1.5 * last->GlyphSize) - left, r);
  Under = first->StemDirection == 0;
  HasBracket = Members.size() > 1;
  // Keeps the bracket 2 * r clear of the notes, below them when the first stem points up.
  auto edge = [&](TSignG* m) { return Under ? m->BottomEdge + 2 * r : m->Top() - 2 * r; };
  int yL = edge(first), yR = edge(last);
  if (Members.size() <= 2) {
    if (Members.size() == 2 && std::abs(yL - yR) > width / 2) {
      // The end nearer the notes moves: a slope of at most one half.
      const bool leftNearer = Under ? yL < yR : yL > yR;
      // Below the notes with width 40, ends at 100 and 130 differ by more than 20, so the left end
      // moves to 110, away from the notes.
      if (leftNearer) yL = yR + (Under ? -width / 2 : width / 2);
      else yR = yL + (Under ? -width / 2 : width / 2);
    }
  } else {
    // X is the member that sticks out furthest; the bracket is laid through a point beyond it.
    TSignG* X = first;
    for (TSignG* m : Members)
      if (Under ? m->BottomEdge > X->BottomEdge : m->Top() < X->Top()) X = m;
    // -10 and 10 stand for no slope found. The loop keeps the gentlest falling and the gentlest
    // rising slope seen from X, and a member level with X forces both to 0.
    double d = -10, e = 10;
    int dLeft = X->Left(), eLeft = X->Left();
    for (TSignG* m : Members) {
      if (m == X) continue;
      const int yM = Under ? m->BottomEdge : m->Top();
      const int yX = Under ? X->BottomEdge : X->Top();
      if (m->Left() == X->Left()) continue;
      const double slope = double(yM - yX) / double(m->Left() - X->Left());
      if (yM == yX) {
        d = e = 0;
        dLeft = eLeft = m->Left();
      } else if (slope < 0 && slope > d) {
        d = slope;
        dLeft = m->Left();
      } else if (slope > 0 && slope < e) {
        e = slope;
        eLeft = m->Left();
      }
    }
    // Weighs each slope by its square over the distance to its member; the zero case avoids
    // dividing by no distance.
    const double dWeight = dLeft == X->Left() ? 0 : d * d / std::abs(X->Left() - dLeft);
    const double eWeight = eLeft == X->Left() ? 0 : e * e / std::abs(X->Left() - eLeft);
    // Only a slope some member gives: with every other member on one side
    // of X, the bracket follows that side (level members give 0).
    const bool falling = d > -10, rising = e < 10;
    double u = 0;
    if (falling && rising) u = dWeight > eWeight ? std::min(e, 0.9) : std::max(d, -0.9);
    else if (rising) u = std::min(e, 0.9);
    else if (falling) u = std::max(d, -0.9);
    const int yX = Under ? X->BottomEdge + 2 * r : X->Top() - 2 * r;
    yL = yX + R((left - X->Left()) * u);
    yR = yX + R((last->Left() - X->Left()) * u);
  }
  // The 2 * r added above and below leave room for the hooks and the number.
  const int height = std::abs(yL - yR) + 4 * r;
  const int top = std::min(yL, yR) - 2 * r;
  setGeometry(left, top, width, height);
  LeftEnd = QPoint(0, yL - top);
  RightEnd = QPoint(width - 1, yR - top);
  NumberPos = QPoint(width / 2 - r / 4, (yL + yR) / 2 - top);
}

void TTriolet::Render() {
  ResetBitmap();
  const int r = ReferenceSize;
  QFont font(QStringLiteral("Liberation Serif"));
  font.setBold(true);
  font.setItalic(true);
  font.setPixelSize(std::max(r + 4, 13));
  const QFontMetrics metrics(font);
  const QRect textBox = metrics.tightBoundingRect(Text);
  // The number sits on the bracket line, in a gap of the line.
  const int tx = NumberPos.x() - textBox.width() / 2;
  const int ty = NumberPos.y() + textBox.height() / 2;
  QPainter p(&Bitmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (HasBracket) {
    const int hook = r / 2;
    const int penWidth = std::max(r / 10, 1);
    QPainterPath line;
    line.moveTo(LeftEnd + QPoint(0, Under ? -hook : hook));
    line.lineTo(LeftEnd);
    line.lineTo(RightEnd);
    line.lineTo(RightEnd + QPoint(0, Under ? -hook : hook));
    // The number's box plus a margin is cut out of the clip, so the line stops on both sides of
    // the text.
    const QRect gap(tx - r / 3, ty - textBox.height() - 2, textBox.width() + 2 * (r / 3), textBox.height() + 4);
    QRegion clip(Bitmap.rect());
    clip -= gap;
    p.setClipRegion(clip);
    p.setPen(QPen(Ink, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setClipping(false);
  }
  p.setFont(font);
  p.setPen(Ink);
  // drawText takes a baseline origin, so the offsets of the tight box are subtracted to put the
  // ink itself at the computed spot.
  p.drawText(QPoint(tx - textBox.left(), ty - (textBox.bottom() + 1)), Text);
}

void TTriolet::RequestPaint() {
  if (parentWidget() != nullptr) SendToOwner(MsgTrioletPaint, 0, Handle());
}
void TTriolet::PostPaint() {
  if (parentWidget() != nullptr) PostToOwner(MsgTrioletPaint, 0, Handle());
}
void TTriolet::Erase() { SendToOwner(MsgTrioletPaint, 2, Handle()); }

void TTriolet::Redo() {
  Erase();
  Layout();
  Render();
  RequestPaint();
}

// Here WParam 2 carries a sign's handle, and that sign leaves the bracket. The bracket is not
// redrawn.
MsgResult TTriolet::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (msg == MsgTrioletPaint && w == 2) {
    if (TSignG* sign = ItemOf<TSignG>(l)) RemoveSign(sign);
  }
  return 0;
}

void AlignTrioletLeft(TTriolet* bracket) {
  if (!bracket->Members.empty()) bracket->SetLeft(bracket->Members.front()->Left());
}

// Accepts null. The erase goes first because it needs the live object; the destructor then clears
// the members' links.
void DestroyTriolet(TTriolet* bracket) {
  if (bracket == nullptr) return;
  bracket->Erase();
  delete bracket;
}

}  // namespace vocaris
