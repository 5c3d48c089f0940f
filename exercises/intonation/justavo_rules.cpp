/*
 * Computes the reading canvas's geometry and frame colours, maps activities and button states to
 * message numbers, and turns raw input into actions for the window to carry out. Sizes are built
 * in dependency order, with the staff unit and page height first and PlacePageSystems last. A MIDI
 * key passes through MidiKeyToStaffClick2 to become a message, which RouteStaffClick2 decodes and
 * weighs against the window's state. THeldPitch alone keeps state between calls: Heard gathers
 * time per note, and Report closes the sound and picks its answer.
 */
#include "exercises/intonation/justavo_rules.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/numbers.h"

namespace vocaris {

namespace {

int JustavoRound(double x) { return static_cast<int>(Round(x)); }

// Up to six ledger lines in all give the same height. One staff with unit 9, interline 8 and no
// ledger lines gives 9 * (6 + 15) + 8 = 197.
int JustavoPageHeight(const TCadreSizeInput& in, int unit) {
  const int lines = std::max(6, in.linesAbove + in.linesBelow);
  return unit * (lines + (in.systems == 2 ? 22 : 15)) + in.interline;
}

uint32_t JustavoRgb(int r, int g, int b) {
  // The mask wraps instead of saturating (256 becomes 0), so callers keep channels within 0..255.
  return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         static_cast<uint32_t>(b & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------- canvas sizes

void PlacePageSystems(TCadreSizes& s, int systems) {
  s.pageTop = s.gableHeight + s.lintelHeight;
  s.pageLeft = s.borderWidth + s.columnWidth;
  const int unit = s.Unit();
  if (systems == 2) {
    // Needs the final page height and unit. With page top 100, height 260, unit 9 and thickness 1,
    // the staves start at 167 and 258.
    s.topLine[0] = s.pageTop + s.pageHeight / 2 - 7 * unit;
    s.topLine[1] = s.topLine[0] + 10 * unit + s.thickness[0];
  } else {
    s.topLine[0] = s.pageTop + s.pageHeight / 2 - 2 * unit;
    // Clears the second system, which a resize would otherwise carry over from the previous sizes.
    s.topLine[1] = 0;
  }
}

TCadreSizes InitialCadreSizes(const TCadreSizeInput& in) {
  TCadreSizes s;
  s.interline = {in.interline, in.interline};
  s.thickness = {in.thickness, in.thickness};
  const int unit = s.Unit();
  s.pageHeight = JustavoPageHeight(in, unit);
  // Without ledger lines below, the first page keeps room under the staff.
  if (in.linesBelow == 0) s.pageHeight += in.interline + 3;
  const int W = in.clientWidth, H = in.clientHeight;
  // For one staff the plinth takes a third of the height the page leaves, so the page height must
  // be final here: (500 - 208) / 3 = 97.
  s.plinthHeight = in.systems == 2 ? H / 12 : (H - s.pageHeight) / 3;
  s.columnHeight = JustavoRound(s.plinthHeight * 0.9) + s.pageHeight;
  s.lintelHeight = W / 25;
  s.gableHeight = W / 11;
  s.baseHeight = W / 28;
  s.borderWidth = in.screenWidth / 25;
  s.columnWidth = in.screenHeight / 20;
  s.pageWidth = in.interline * 40;
  s.canvasWidth = s.pageWidth + 2 * s.borderWidth + 2 * s.columnWidth;
  s.canvasHeight = s.gableHeight + s.lintelHeight + s.pageHeight + s.plinthHeight + s.baseHeight;
  PlacePageSystems(s, in.systems);
  return s;
}

TCadreSizes ResizedCadreSizes(const TCadreSizeInput& in, const TCadreSizes& current) {
  const int W = in.clientWidth, H = in.clientHeight;
  // Going on with a zero height would bring the interline to 0 and collapse the sizes built on it.
  if (H == 0) return current;
  TCadreSizes s = current;
  // Below a width to height ratio of 1.38, a grand staff is scaled by width instead of height,
  // while a single staff stays scaled by height with another divisor.
  const bool narrow = W < JustavoRound(H * 1.38);
  if (in.systems == 2) {
    const int b = narrow ? JustavoRound(W / 70.0) : JustavoRound(H / 54.0);
    s.interline = {b, b};
  } else {
    s.interline[0] = narrow ? JustavoRound(H / 49.0) : JustavoRound(H / 62.0);
  }
  // Must come before the Unit() call below, which adds the thickness to the interline. From 8
  // upwards the thickness from `current` stands.
  for (int k = 0; k < 2; ++k)
    if (s.interline[static_cast<size_t>(k)] < 8) s.thickness[static_cast<size_t>(k)] = 1;
  s.pageHeight = JustavoPageHeight(in, s.Unit());
  s.plinthHeight = H / 12;
  s.columnHeight = JustavoRound(s.plinthHeight * 0.9) + s.pageHeight;
  s.lintelHeight = H / 20;
  s.baseHeight = H / 22;
  s.borderWidth = W / 25;
  s.columnWidth = W / 26;
  s.pageWidth = JustavoRound(W / 1.8);
  s.canvasWidth = s.pageWidth + 2 * s.borderWidth + 2 * s.columnWidth;
  // Here the gable follows the canvas width, not the client width as at construction, so it is set
  // after that width and before the canvas height and page top that include it.
  s.gableHeight = s.canvasWidth / 9;
  s.canvasHeight = s.gableHeight + s.lintelHeight + s.pageHeight + s.plinthHeight + s.baseHeight;
  PlacePageSystems(s, in.systems);
  return s;
}

// ---------------------------------------------------------------- frame colours

uint32_t FrameStepColour(TFrameBand band, int frame, int i) {
  i = std::clamp(i, 0, 510);
  // g is negative below step 256 and is used only once the lower half has returned.
  const int c = i / 2, g = i - 256;
  if (frame < 1 || frame > 4) frame = 1;
  if (frame == 1) return JustavoRgb(c, c, c);
  if (band == TFrameBand::Base) return BaseBandColour(frame);
  if (band == TFrameBand::Lintel) {
    // The leading channel climbs twice as fast as the others and stops at 255 while they catch up:
    // red step 100 gives (100, 50, 50), step 510 gives white.
    const int v = i < 256 ? i : 255;
    switch (frame) {
      case 2: return JustavoRgb(v, c, c);
      case 3: return JustavoRgb(c, v, c);
      default: return JustavoRgb(c, c, v);
    }
  }
  if (i < 256) {
    switch (frame) {
      case 2: return JustavoRgb(i, 0, 0);
      case 3: return JustavoRgb(0, i, 0);
      default: return JustavoRgb(0, 0, i);
    }
  }
  // The upper half starts at the pure colour and fades towards white: red step 300 gives (255, 44,
  // 44).
  switch (frame) {
    case 2: return JustavoRgb(255, g, g);
    case 3: return JustavoRgb(g, 255, g);
    default: return JustavoRgb(g, g, 255);
  }
}

uint32_t BaseBandColour(int frame) {
  // Windows colour values ($00bbggrr) of the four presets.
  static constexpr uint32_t kWindowsColours[5] = {0x504846, 0x504846, 0x500050, 0x407000, 0x704000};
  const uint32_t bgr = kWindowsColours[(frame < 1 || frame > 4) ? 1 : frame];
  // Swaps the red and blue bytes: preset 3, 0x407000, becomes 0x007040.
  return JustavoRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                    static_cast<int>((bgr >> 16) & 0xFF));
}

// ---------------------------------------------------------------- staves

uint32_t ScaleTypeMessage(int scaleType) {
  switch (scaleType) {
    case 1: return 232;
    case 2: return 233;
    case 4: return 234;
    case 5: return 235;
    case 6: return 236;
    case 7: return 237;
    case 8: return 238;
    case 9: return 239;
    case 10: return 240;
    default: return 0;
  }
}

uint8_t TonicClassOfKeyIndex(int keyIndex) {
  static constexpr uint8_t kClasses[21] = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  // 0 is both a real class (indexes 1 and 20) and the fallback, so the result cannot reveal a bad
  // index.
  return keyIndex >= 0 && keyIndex <= 20 ? kClasses[keyIndex] : 0;
}

// ---------------------------------------------------------------- activities

TJustavoActivity ActivityOfCycleBit(int bit) {
  // Compares the whole value, so a mask with several bits set, such as 96, gives jaNone.
  switch (bit) {
    case 32: return jaDictation;
    case 128: return jaPadReading;
    case 64: return jaKeyboardReading;
    case 16: return jaSungReading;
    default: return jaNone;
  }
}

int CycleBitOfActivity(TJustavoActivity activity) {
  switch (activity) {
    case jaDictation: return 32;
    case jaPadReading: return 128;
    case jaKeyboardReading: return 64;
    case jaSungReading: return 16;
    default: return 0;
  }
}

uint32_t ActivityTextMessage(TJustavoActivity activity) {
  switch (activity) {
    case jaDictation: return 87;
    case jaPadReading:
    case jaKeyboardReading: return 88;
    case jaSungReading: return 90;
    default: return 0;
  }
}

int ActivityHelpContext(TJustavoActivity activity) {
  switch (activity) {
    case jaDictation: return 72;
    case jaPadReading: return 70;
    case jaKeyboardReading: return 71;
    case jaSungReading: return 73;
    default: return 31;
  }
}

uint32_t CommandCaptionMessage(TCommandState state) {
  switch (state) {
    case csReplay: return 182;
    case csNext: return 74;
    default: return 181;
  }
}

uint32_t CommandHintMessage(TCommandState state) {
  switch (state) {
    case csReplay: return 647;
    case csNext: return 646;
    default: return 188;
  }
}

// ---------------------------------------------------------------- input protocol

TStaffClick2 DecodeStaffClick2(uintptr_t wParam, intptr_t lParam) {
  TStaffClick2 m;
  // Cutting to 32 bits drops any sign extension of a 64-bit LParam. 0x3000B reads as kind 3, code
  // 11; a high word of 0xFFFF reads as kind -1.
  const auto l = static_cast<uint32_t>(lParam);
  m.kind = static_cast<int16_t>(static_cast<uint16_t>(l >> 16));
  m.code = static_cast<uint16_t>(l & 0xFFFF);
  m.note = static_cast<uint8_t>(wParam & 0xFF);
  m.lowByte = static_cast<uint8_t>(l & 0xFF);
  return m;
}

TInputRoute RouteStaffClick2(TInputState& state, uintptr_t wParam, intptr_t lParam) {
  TInputRoute r;
  if (state.paused) return r;
  const TStaffClick2 m = DecodeStaffClick2(wParam, lParam);
  const bool keyKind = m.kind == 3 || m.kind == 5;
  // The full keyboard's "next" (its key released) in instrumental dictation:
  // the held note answers again when it repeats the last key.
  if (state.activity == jaDictation && keyKind && m.code == 9) {
    if (m.note == state.lastKeyNote) state.repeatedKey = true;
    // With last key 60, releasing 60 answers even if `answered` is false, while releasing 62 does
    // so only if it is true.
    if (m.note == state.lastKeyNote || state.answered) {
      r.action = TInputAction::AnswerFromStaff;
      r.note = m.note;
      r.clearAnswered = true;
      r.rememberKey = true;
    }
    // Returns in either case, so a dictation release never reaches the answered branch below,
    // which would take code 9 as the next pad question.
    return r;
  }
  if (m.kind == 0) {
    r.action = state.activity == jaPadReading ? TInputAction::NextPadQuestion : TInputAction::AnswerFromStaff;
    r.note = m.lowByte;
    return r;
  }
  if (m.kind == 1) {
    if (!state.answered) r.action = TInputAction::Replay;
    return r;
  }
  if (!keyKind) return r;
  // Once answered, only code 9 gets through; other codes are dropped, so a question cannot be
  // answered twice by this path.
  if (state.answered) {
    if (m.code == 9) {
      r.action = TInputAction::NextPadQuestion;
      r.lowerNextPresses = true;
    }
    return r;
  }
  if (m.code >= 1 && m.code <= 8) {
    r.action = TInputAction::AnswerNoteName;
    r.note = m.lowByte;
  } else if (m.code == 10) {
    r.action = TInputAction::ShowSolution;
  } else if (m.code == 11) {
    r.note = m.note;
    switch (state.activity) {
      case jaDictation: r.action = TInputAction::DictationPlayed; break;
      case jaKeyboardReading: r.action = TInputAction::AnswerPlayedNote; break;
      case jaSungReading: r.action = TInputAction::AnswerSungNote; break;
      default: r.note = 0; break;  // a played note does not answer the pad
    }
  } else {
    // Also takes code 9 before an answer in activities other than dictation.
    r.action = TInputAction::ShowCurrentNote;
  }
  return r;
}

std::optional<TMidiKeyAnswer> MidiKeyToStaffClick2(TJustavoActivity activity, uint32_t message) {
  const uint8_t status = message & 0xF0;
  const uint8_t note = (message >> 8) & 0x7F;
  const uint8_t velocity = (message >> 16) & 0x7F;
  if (status != 0x90 && status != 0x80) return std::nullopt;
  // By the MIDI standard, a note-on with velocity 0 is a release.
  const bool pressed = status == 0x90 && velocity > 0;
  if (activity == jaNone) return std::nullopt;
  if (activity == jaPadReading) {
    if (!pressed) return TMidiKeyAnswer{0, StaffClick2LParam(0, 9)};
    static constexpr uint8_t kLetters[12] = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};
    const uint8_t letter = kLetters[note % 12];
    // Note 60 gives index 0 and letter 1; note 61 gives 0, which is sent as code 10.
    return TMidiKeyAnswer{0, StaffClick2LParam(3, letter != 0 ? letter : 10)};
  }
  return TMidiKeyAnswer{note, StaffClick2LParam(3, pressed ? 11 : 9)};
}

std::optional<uint8_t> THeldPitch::Report(uint8_t note) {
  if (note == held_) return std::nullopt;
  std::optional<uint8_t> ended;
  // Moving from one note to another does not end the sound. Answer must run before the runs are
  // cleared and held_ is overwritten, since it reads both.
  if (held_ != 0 && note == 0) {
    ended = Answer();
    runs_.clear();
  }
  held_ = note;
  return ended;
}

void THeldPitch::Heard(uint8_t note, int64_t atMs) {
  // A position behind the last one is another detector's: it starts afresh.
  const int64_t ms = lastAt_ < 0 || atMs < lastAt_ ? 0 : atMs - lastAt_;
  lastAt_ = atMs;
  // The clock has already moved on, so silence is not credited to the next note. The first call
  // only starts the clock.
  if (note == 0 || ms == 0) return;
  // Silence adds no run, so the same note on both sides of a gap continues one stretch.
  if (!runs_.empty() && runs_.back().note == note)
    runs_.back().ms += ms;
  else
    runs_.push_back({note, ms});
}

void THeldPitch::Reset() {
  held_ = 0;
  lastAt_ = -1;
  runs_.clear();
}

uint8_t THeldPitch::Answer() const {
  if (runs_.empty()) return held_;
  // Searches from the end: 60 for 400 ms then 61 for 120 ms answers 60, because the release is too
  // short.
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run)
    if (run->ms >= kHeldMs) return run->note;
  // A sound of short stretches (a short note, a vibrato across a band's
  // edge): the note heard longest in all.
  std::array<int64_t, 128> total{};
  for (const TRun& run : runs_) total[run.note & 0x7F] += run.ms;
  uint8_t best = runs_.front().note;
  // The strict comparison keeps the earlier note on a tie. Runs of 60, 61 and 60 lasting 150, 200
  // and 120 ms answer 60, with 270 ms in all.
  for (const TRun& run : runs_)
    if (total[run.note & 0x7F] > total[best & 0x7F]) best = run.note;
  return best;
}

std::string SettingGroupMaskText(uint16_t mask) {
  std::string bits;
  // Inserting at the front puts the highest bit first: 5 becomes "101", then "000000101". A mask
  // of 0 skips the loop and comes out as nine zeros.
  for (uint16_t m = mask; m != 0; m >>= 1) bits.insert(bits.begin(), (m & 1) ? '1' : '0');
  while (bits.size() < 9) bits.insert(bits.begin(), '0');
  return bits;
}

// Multiplying first keeps the precision that dividing first would lose: 7 of 9 gives 140 / 9 = 15.
int BoardMark(int right, int total) { return right * 20 / (total <= 0 ? 1 : total); }

int AnswerKeyPauseMs(uint16_t key) {
  switch (key) {
    case 13:
    case 65:
    case 186: return 400;
    case 81:
    case 220: return 200;
    case 87:
    case 192:
    case 226: return 10;
    default: return -1;
  }
}

void WaitOrSleep(const std::function<void(int)>& wait, int ms) {
  // An empty std::function throws when called, hence the test; the sleep blocks the calling
  // thread.
  if (wait)
    wait(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace vocaris
