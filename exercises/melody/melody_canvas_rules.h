#pragma once
// The rules of the melody answer canvas that need no window: which notes a
// replay plays (the LED clicks), the vertical unit of the staves, the
// canvas's proportions, and the reading player's tick table. The canvas
// (melody_canvas.h) keeps its state in these shapes and calls them.

#include <array>
#include <cstdint>
#include <vector>

namespace vocaris {

constexpr int kCanvasMaxNotes = 20;
constexpr int kCanvasMaxVoices = 4;

// Audible[v][n]: voices 1..4, notes 1..20 (index 0 unused).
using TAudibleFlags = std::array<std::array<bool, kCanvasMaxNotes + 1>, kCanvasMaxVoices + 1>;

// Left click on an LED: that note's flag flips.
void ToggleAudible(TAudibleFlags& flags, int voice, int note);
// Right click: an audible note and the audible run directly left of it fall
// silent; a silent note and the silent run left of it become audible.
void FlipRunLeft(TAudibleFlags& flags, int voice, int note);

struct TAudibleRange {
  uint8_t First = 0, Last = 0;
  std::array<uint8_t, kCanvasMaxVoices + 1> FirstPerVoice{}, LastPerVoice{};
};
// The range a replay plays. Linked (one voice on two rows): the voice's own
// first and last, 0 when all are silent. Otherwise: First is voice 1's first
// (1 when voice 1 is silent) lowered to any smaller first of the other
// voices, Last the largest last of all voices.
TAudibleRange ComputeAudibleRange(const TAudibleFlags& flags, int noteCount, int rowCount, bool linked);

// Vertical unit of the staves.
struct TStaffUnit {
  int Unit = 0, LineSpacing = 0, FirstTopLineY = 0;
};
TStaffUnit ComputeStaffUnit(int ledgerAbove, int ledgerBelow, int rowCount, bool linked, int staffAreaHeight,
                            double scaleFactor, int topBandHeight, int strips, int stripHeight);

// The canvas's proportions from the owner's client area.
struct TCanvasMetrics {
  int Height = 0, Top = 0, StripHeight = 0, TopBand = 0, BottomBand = 0;
  int StaffAreaHeight = 0, StaffAreaTop = 0, ForkTop = 0, ForkLeft = 5;
  int PanelsY = 0, PanelHeight = 0, PanelWidth = 0;
  std::array<int, 4> PanelLefts{};
  int StatFontHeight = 0;
};
// The band a stacked canvas (several voices, a reading) leaves above it at
// least: two rows of 34-pixel buttons with their gaps.
constexpr int kStackedCanvasBand = 2 * 34 + 3 * 3;
TCanvasMetrics ComputeCanvasMetrics(int clientWidth, int clientHeight, int rowCount, bool linked, int strips);

// ---- The reading player.

// Milliseconds between ticks: half a beat for the MIDI keyboard (mode 3),
// a beat for the microphone activities (4, 5); 0 leaves the period as it is.
int TickPeriodFor(int answerMode, int tempo);

// Masking at the start of a run: the first model notes hidden at once and
// the next note to hide.
struct TMaskStart {
  int MaskIndex = 0;
  int HiddenAtOnce = 0;
};
TMaskStart MaskStartFor(int maskCount);

// The short messages of one tick of the count-in and the metronome.
struct TTickMessages {
  std::array<uint8_t, 5> CountInNotes{};  // 1..4
  uint8_t ClickNote = 50, ClickVelocity = 80;
  uint32_t CountInOn(int k) const;
  uint32_t CountInOff(int k) const;
  uint32_t ClickOn() const;
  uint32_t ClickOff() const;
  static uint32_t Program(uint8_t program) { return 0xC6u | (uint32_t(program) << 8); }
  // What tick `tickIndex` sends, in order, and the note-off it leaves pending.
  std::vector<uint32_t> ForTick(int tickIndex, uint32_t& pendingOff) const;
};

// What the MIDI-keyboard thread does on one timer tick.
enum class TMidiTickAction { Nothing, End, Work, Advance };
TMidiTickAction MidiTickAction(int tickIndex, bool halfTick, int noteCount);

}  // namespace vocaris
