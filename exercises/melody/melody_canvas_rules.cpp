/*
 * Turns the melody canvas's state into plain numbers: the range of audible notes, the sizes of
 * staves and bands, and what a tick of the reading player sends or does. No function keeps state
 * of its own; flags and the pending note-off are passed in by reference and changed in place.
 * ComputeCanvasMetrics divides the height first, and its strip, band and staff area heights are of
 * the kind ComputeStaffUnit needs to find the staff unit.
 */
#include "exercises/melody/melody_canvas_rules.h"

#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"

namespace vocaris {
namespace {
using pixels::R;
// Index 0 is unused in both dimensions, so a cell numbered 0 is refused just like one past the end
// of the arrays.
bool ValidCell(int voice, int note) {
  return voice >= 1 && voice <= kCanvasMaxVoices && note >= 1 && note <= kCanvasMaxNotes;
}
}  // namespace

void ToggleAudible(TAudibleFlags& flags, int voice, int note) {
  if (ValidCell(voice, note)) flags[voice][note] = !flags[voice][note];
}

void FlipRunLeft(TAudibleFlags& flags, int voice, int note) {
  if (!ValidCell(voice, note)) return;
  // The starting value is kept because the loop overwrites the flag it came from. With notes 1 to
  // 5 on, off, on, on, on, a flip at 4 silences 4 and 3 and stops at 2; note 5 is untouched.
  const bool from = flags[voice][note];
  for (int n = note; n >= 1 && flags[voice][n] == from; --n) flags[voice][n] = !from;
}

TAudibleRange ComputeAudibleRange(const TAudibleFlags& flags, int noteCount, int rowCount, bool linked) {
  TAudibleRange r;
  if (noteCount <= 0) return r;
  noteCount = std::min(noteCount, kCanvasMaxNotes);
  const int voices = linked ? 1 : std::clamp(rowCount, 1, kCanvasMaxVoices);
  for (int v = 1; v <= voices; ++v) {
    for (int n = 1; n <= noteCount; ++n) {
      if (!flags[v][n]) continue;
      // Notes are visited in ascending order, so the first hit stays while the last is overwritten
      // until the row ends.
      if (r.FirstPerVoice[v] == 0) r.FirstPerVoice[v] = static_cast<uint8_t>(n);
      r.LastPerVoice[v] = static_cast<uint8_t>(n);
    }
  }
  if (linked) {
    r.First = r.FirstPerVoice[1];
    r.Last = r.LastPerVoice[1];
    return r;
  }
  // With every voice silent this leaves First 1 and Last 0, an empty range for a loop from First
  // to Last.
  r.First = r.FirstPerVoice[1] == 0 ? 1 : r.FirstPerVoice[1];
  for (int v = 2; v <= voices; ++v)
    if (r.FirstPerVoice[v] != 0 && r.FirstPerVoice[v] < r.First) r.First = r.FirstPerVoice[v];
  for (int v = 1; v <= voices; ++v) r.Last = std::max(r.Last, r.LastPerVoice[v]);
  return r;
}

TStaffUnit ComputeStaffUnit(int ledgerAbove, int ledgerBelow, int rowCount, bool linked, int staffAreaHeight,
                            double scaleFactor, int topBandHeight, int strips, int stripHeight) {
  const int a = std::max(ledgerAbove, 4);
  const int b = std::max(ledgerBelow, 4);
  // Linked rows share one set of ledger margins, separate rows each get their own. With margins of
  // 4, one row takes 24 units, a linked pair 28 and two separate rows 36. At scale factor 1.0 and
  // an area of 480 pixels, one row gets a unit of 20 and a line spacing of 19.
  const int units = (linked || rowCount == 1) ? a + b + 4 * rowCount + 12 : rowCount * a + rowCount * b + 10 * rowCount;
  const int divisor = std::max(1, R(units * scaleFactor));
  TStaffUnit u;
  u.Unit = std::max(2, staffAreaHeight / divisor);
  u.LineSpacing = u.Unit - 1;
  u.FirstTopLineY = (ledgerAbove + 4) * u.Unit + topBandHeight + strips * stripHeight;
  return u;
}

TCanvasMetrics ComputeCanvasMetrics(int clientWidth, int clientHeight, int rowCount, bool linked, int strips) {
  TCanvasMetrics m;
  const int C = clientHeight;
  const bool stacked = rowCount >= 2 && !linked;
  m.Height = R(C * (stacked ? 0.92 : 0.85));
  // Above a stacked canvas the window keeps its boxes and two rows of buttons.
  if (stacked) m.Height = std::max(C / 2, std::min(m.Height, C - kStackedCanvasBand - 1));
  m.Top = C - m.Height - 1;
  const int H = m.Height;
  m.StripHeight = R(C * (strips <= 1 ? 0.05 : strips == 2 ? 0.038 : 0.03));
  m.TopBand = R(H / (strips <= 1 ? 12.0 : strips == 2 ? 16.0 : 18.0));
  m.BottomBand = R(H / (strips <= 1 ? 8.0 : strips == 2 ? 11.0 : 15.0));
  m.ForkTop = strips * m.StripHeight + m.TopBand;
  // The staves get what the strips and both bands leave, so a change to any of those heights moves
  // the staves too.
  m.StaffAreaHeight = H - m.BottomBand - m.TopBand - strips * m.StripHeight;
  m.StaffAreaTop = strips * m.StripHeight + m.TopBand + 1;
  m.PanelsY = H - R(m.BottomBand * 0.7);
  m.PanelHeight = R(m.BottomBand * 0.45);
  m.PanelWidth = R(clientWidth / 12.0);
  const int w = m.PanelWidth;
  m.PanelLefts = {R(w), R(w * 1.2) * 3 + 10, R(w * 1.2) * 5 + 20, R(w * 1.2) * 7 + 20};
  m.StatFontHeight = R(R(m.PanelHeight * 0.89) * 0.7);
  return m;
}

int TickPeriodFor(int answerMode, int tempo) {
  if (tempo <= 0) return 0;
  // The beat is cut to whole milliseconds before it is halved: tempo 90 gives 666, then 333.
  if (answerMode == 3) return (60000 / tempo) >> 1;
  if (answerMode == 4 || answerMode == 5) return 60000 / tempo;
  return 0;
}

TMaskStart MaskStartFor(int maskCount) {
  // A count of 2 gives index -2, before the first note, with nothing hidden. A count of 6 gives
  // two notes hidden at once and note 3 next.
  if (maskCount <= 4) return {maskCount - 4, 0};
  return {maskCount - 3, maskCount - 4};
}

namespace {
// The status goes in the lowest byte and the data bytes above it: 0x96, 50 and 80 make 0x503296.
uint32_t Short(uint32_t status, uint32_t d1, uint32_t d2) { return status | (d1 << 8) | (d2 << 16); }
}  // namespace

uint32_t TTickMessages::CountInOn(int k) const { return Short(0x96, CountInNotes[k], ClickVelocity); }
uint32_t TTickMessages::CountInOff(int k) const { return Short(0x86, CountInNotes[k], 64); }
uint32_t TTickMessages::ClickOn() const { return Short(0x96, ClickNote, ClickVelocity); }
uint32_t TTickMessages::ClickOff() const { return Short(0x86, ClickNote, 64); }

// Each message list ends the previous note before starting the next, except at tick -3, where no
// count-in note precedes. Tick -1 ends note 2, sets the program, starts note 3 and leaves the
// note-off of 3 in pendingOff, so the caller can still silence it if the run stops there.
std::vector<uint32_t> TTickMessages::ForTick(int tickIndex, uint32_t& pendingOff) const {
  std::vector<uint32_t> m;
  if (tickIndex >= -3 && tickIndex <= 0) {
    const int k = tickIndex + 4;  // count-in note 1..4
    if (k > 1) m.push_back(CountInOff(k - 1));
    m.push_back(Program(0));
    m.push_back(CountInOn(k));
    pendingOff = CountInOff(k);
  } else if (tickIndex == 1) {
    m = {CountInOff(4), Program(115), ClickOn()};
    pendingOff = ClickOff();
  } else {
    m = {ClickOff(), Program(115), ClickOn()};
    pendingOff = ClickOff();
  }
  return m;
}

TMidiTickAction MidiTickAction(int tickIndex, bool halfTick, int noteCount) {
  if (tickIndex > noteCount) return TMidiTickAction::Nothing;
  // At the final index a half tick still returns Work; only the full tick ends the run.
  if (tickIndex == noteCount && !halfTick) return TMidiTickAction::End;
  return halfTick ? TMidiTickAction::Work : TMidiTickAction::Advance;
}

}  // namespace vocaris
