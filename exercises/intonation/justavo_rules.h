#pragma once
// The rules of the intonation and reading window that need no widget: the
// sizes of the reading canvas and of its temple-front frame, the colours of
// the frame, the identity of the page's staves, the activities and their
// texts, and the way an input message becomes an operation of the window.
// The window (justavo_window.h) and its canvas (reading_canvas.h) carry them
// out; tests check them here without a window.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vocaris {

// ---------------------------------------------------------------- canvas sizes

// What the canvas's sizes depend on.
struct TCadreSizeInput {
  int clientWidth = 0, clientHeight = 0;  // the owner window's client area
  int screenWidth = 0, screenHeight = 0;
  int interline = 8;    // given at creation (also the extra page height)
  int thickness = 1;
  int linesAbove = 0, linesBelow = 0;
  int systems = 1;      // 1 one staff, 2 grand staff
};

struct TCadreSizes {
  std::array<int, 2> interline{};   // per system
  std::array<int, 2> thickness{};
  int pageWidth = 0, pageHeight = 0;
  int borderWidth = 0, columnWidth = 0, columnHeight = 0;
  int gableHeight = 0, lintelHeight = 0, plinthHeight = 0, baseHeight = 0;
  int canvasWidth = 0, canvasHeight = 0;
  // The page rectangle and the top line of each system, in canvas coordinates.
  int pageLeft = 0, pageTop = 0;
  std::array<int, 2> topLine{};
  int Unit() const { return interline[0] + thickness[0]; }
};

// The sizes at construction, from the interline given and the screen.
TCadreSizes InitialCadreSizes(const TCadreSizeInput& in);
// The sizes after the owner window was resized (nothing changes for a zero
// client height: `current` comes back).
TCadreSizes ResizedCadreSizes(const TCadreSizeInput& in, const TCadreSizes& current);
// The page's top-left corner and top lines from the other sizes.
void PlacePageSystems(TCadreSizes& s, int systems);

// ---------------------------------------------------------------- frame colours

enum class TFrameBand { Gable, Lintel, Column, Plinth, Base };
// Frame presets: 1 grey, 2 red, 3 green, 4 blue (others are taken as grey).
// The colour (0xRRGGBB) of shading step i = 0..510 of a band.
uint32_t FrameStepColour(TFrameBand band, int frame, int step);
// The one colour of the base band.
uint32_t BaseBandColour(int frame);

// ---------------------------------------------------------------- staves

// Staff ids of the page: slot 1..3, system 1..2 -> 1..6 (odd on system 1).
constexpr int PageStaffId(int system, int slot) { return 2 * (slot - 1) + system; }
constexpr int SystemOfStaffId(int id) { return 2 - (id % 2); }
constexpr int SlotOfStaffId(int id) { return (id + 1) / 2; }
// Click mode of a slot's staves: the two left slots play, the right one answers.
constexpr uint8_t SlotClickMode(int slot) { return slot == 3 ? 2 : 1; }
// Which sides of the staff a note may leave by an octave sign: 3 both on a
// single staff, 1 above on the treble staff of a grand staff, 2 below on its bass.
constexpr uint8_t StaffOctaveShiftMode(int system, int systems) { return systems == 1 ? 3 : (system == 1 ? 1 : 2); }

// The message naming a scale type on the scale label; 0 leaves the label as it is.
uint32_t ScaleTypeMessage(int scaleType);
// The tonic pitch class of a key index of the scale dialog (0..20; 0 beyond).
uint8_t TonicClassOfKeyIndex(int keyIndex);

// ---------------------------------------------------------------- activities

enum TJustavoActivity : uint8_t { jaNone = 0, jaDictation = 1, jaPadReading = 2, jaKeyboardReading = 3, jaSungReading = 4 };
// A curriculum cycle's activity bit (32, 128, 64, 16); jaNone for another value.
TJustavoActivity ActivityOfCycleBit(int bit);
int CycleBitOfActivity(TJustavoActivity activity);
// The instruction shown while the activity runs, and the help context.
uint32_t ActivityTextMessage(TJustavoActivity activity);
int ActivityHelpContext(TJustavoActivity activity);

// The command button: 1 start, 2 replay, 3 next.
enum TCommandState : uint8_t { csStart = 1, csReplay = 2, csNext = 3 };
uint32_t CommandCaptionMessage(TCommandState state);
uint32_t CommandHintMessage(TCommandState state);

// ---------------------------------------------------------------- input protocol

// The window's input message, MsgStaffClick2, read apart.
struct TStaffClick2 {
  int16_t kind = 0;     // high word of LParam
  uint16_t code = 0;    // low word of LParam
  uint8_t note = 0;     // low byte of WParam
  uint8_t lowByte = 0;  // low byte of LParam
};
TStaffClick2 DecodeStaffClick2(uintptr_t wParam, intptr_t lParam);
// LParam as the senders build it: kind x 65536 + code.
constexpr intptr_t StaffClick2LParam(int kind, int code) { return static_cast<intptr_t>(kind) * 65536 + code; }

// The answer keys of the reading pad and the keyboard: how long the answer
// stands before the next question, in milliseconds (400 for Enter, A and
// the key right of L; 200 for Q and the key left of Enter; 10 for W and the
// keys left of 1 and of Z); -1 for any other key.
int AnswerKeyPauseMs(uint16_t key);
// Waits `ms` milliseconds through `wait`, or sleeps when there is none.
void WaitOrSleep(const std::function<void(int)>& wait, int ms);

enum class TInputAction : uint8_t {
  None,
  AnswerFromStaff,   // a note for the staff's answer path
  NextPadQuestion,   // the next reading question (hands instrumental reading on)
  Replay,            // the engine plays the current note again
  AnswerNoteName,    // a pad cell 1..8
  ShowSolution,
  DictationPlayed,   // a note played on the full keyboard in dictation
  AnswerPlayedNote,  // instrumental reading
  AnswerSungNote,    // sung reading
  ShowCurrentNote,   // any other code: the current note in the answer slot
};

// What the window knows when an input arrives.
struct TInputState {
  TJustavoActivity activity = jaNone;
  bool answered = false;
  bool paused = false;
  uint8_t lastKeyNote = 0;
  bool repeatedKey = false;
};

struct TInputRoute {
  TInputAction action = TInputAction::None;
  uint8_t note = 0;  // the note or pad cell of the action
  // After the action: the answered flag cleared and the last key remembered
  // (dictation on the full keyboard), the count of "next" presses lowered.
  bool clearAnswered = false;
  bool rememberKey = false;
  bool lowerNextPresses = false;
};

// Routes one input message; `state.repeatedKey` is set when the full
// keyboard's "next" repeats the last key in dictation.
TInputRoute RouteStaffClick2(TInputState& state, uintptr_t wParam, intptr_t lParam);

// A MIDI keyboard's key as the pad (pad reading) or the full keyboard (the
// other activities) sends it: the pad turns a pressed white key into its
// letter (C = 1) and a black key into the solution code 10, and a released
// key into "next" (kind 0, code 9); the keyboard sends a pressed key as a
// played note (3, 11) and a released one as "next" (3, 9), with the note in
// WParam. Other messages send nothing.
struct TMidiKeyAnswer {
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};
std::optional<TMidiKeyAnswer> MidiKeyToStaffClick2(TJustavoActivity activity, uint32_t shortMessage);

// A sung note counts once, when it ends: the detector's pitch reports become
// an answer when a held note gives way to silence. The answer is the note
// held, not the glide of its release nor the scoop of its attack: the last
// note heard for kHeldMs at a stretch; in a sound with no such stretch, the
// note heard longest in all (the earlier on equal times). Without any time
// heard (nothing told through Heard) it is the last note reported.
class THeldPitch {
public:
  // Longer than a release that slides through a semitone's band in its last
  // 250 ms (half of it, plus one analysis of the detector), shorter than a
  // note a pupil means to sing.
  static constexpr int kHeldMs = 300;

  // The note to answer, if the report ends one (note 0: the sound stopped).
  std::optional<uint8_t> Report(uint8_t note);
  // The detector heard `note` (0: nothing) from the previous call up to
  // `atMs`, a position in the sound heard (milliseconds of capture).
  void Heard(uint8_t note, int64_t atMs);
  uint8_t Held() const { return held_; }
  void Reset();

private:
  struct TRun {
    uint8_t note = 0;
    int64_t ms = 0;
  };
  uint8_t Answer() const;

  uint8_t held_ = 0;
  int64_t lastAt_ = -1;
  std::vector<TRun> runs_;  // the sound going on, note by note
};

// MsgLedgerLines: WParam = lines above x 100 + lines below.
struct TLedgerLines {
  int above = 0, below = 0;
};
constexpr TLedgerLines DecodeLedgerLines(uintptr_t w) { return {static_cast<int>(w / 100), static_cast<int>(w % 100)}; }

// MsgSaveParams: the mask of setting groups as the settings' binary text
// (left-padded with "0" to 9 characters).
const char* const kAllSettingGroups = "11111111";
std::string SettingGroupMaskText(uint16_t mask);

// The mark out of 20 of a board: right x 20 div total (an empty total reads 1).
int BoardMark(int right, int total);

}  // namespace vocaris
