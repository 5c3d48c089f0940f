// The intonation window's rules without a window: the canvas's sizes, the
// frame's colours, the staves' identity, and how an input message becomes
// an operation of the window.
#include <gtest/gtest.h>

#include "exercises/intonation/justavo_rules.h"

#include <vector>

namespace vocaris {
namespace {

TCadreSizeInput CadreInput(int systems, int above, int below) {
  TCadreSizeInput in;
  in.clientWidth = 1000;
  in.clientHeight = 700;
  in.screenWidth = 1280;
  in.screenHeight = 1024;
  in.interline = 10;
  in.thickness = 1;
  in.linesAbove = above;
  in.linesBelow = below;
  in.systems = systems;
  return in;
}

TEST(CadreSizes, PageHeightFollowsLedgerLinesStaffCountAndTheLowRoom) {
  struct Case {
    int systems, above, below, initial, resized;
  } cases[] = {
      // unit 11, extra 10: lines at least 6.
      {1, 2, 2, 11 * (6 + 15) + 10, 0},
      {1, 5, 4, 11 * (9 + 15) + 10, 0},
      {2, 3, 3, 11 * (6 + 22) + 10, 0},
      // No ledger line below: the first page keeps interline + 3 more.
      {1, 6, 0, 11 * (6 + 15) + 10 + 10 + 3, 0},
  };
  for (const Case& c : cases) {
    const TCadreSizes s = InitialCadreSizes(CadreInput(c.systems, c.above, c.below));
    EXPECT_EQ(s.pageHeight, c.initial) << c.systems << " " << c.above << " " << c.below;
    EXPECT_EQ(s.canvasHeight, s.gableHeight + s.lintelHeight + s.pageHeight + s.plinthHeight + s.baseHeight);
    EXPECT_EQ(s.canvasWidth, s.pageWidth + 2 * s.borderWidth + 2 * s.columnWidth);
  }
  // After a resize the extra room below is gone.
  TCadreSizeInput in = CadreInput(1, 6, 0);
  const TCadreSizes first = InitialCadreSizes(in);
  const TCadreSizes resized = ResizedCadreSizes(in, first);
  const int unit = resized.Unit();
  EXPECT_EQ(resized.pageHeight, unit * (6 + 15) + 10);
}

TEST(CadreSizes, ConstructionAndResizeUseTheirOwnMeasures) {
  const TCadreSizes s = InitialCadreSizes(CadreInput(1, 3, 3));
  EXPECT_EQ(s.pageWidth, 400);          // interline x 40
  EXPECT_EQ(s.borderWidth, 1280 / 25);  // from the screen
  EXPECT_EQ(s.columnWidth, 1024 / 20);
  EXPECT_EQ(s.gableHeight, 1000 / 11);
  EXPECT_EQ(s.plinthHeight, (700 - s.pageHeight) / 3);
  // One staff is centred on the page; a grand staff's second system lies
  // ten units and a line below the first.
  EXPECT_EQ(s.topLine[0], s.pageTop + s.pageHeight / 2 - 2 * 11);
  const TCadreSizes g = InitialCadreSizes(CadreInput(2, 3, 3));
  EXPECT_EQ(g.topLine[0], g.pageTop + g.pageHeight / 2 - 7 * 11);
  EXPECT_EQ(g.topLine[1], g.topLine[0] + 10 * 11 + 1);
  EXPECT_EQ(g.plinthHeight, 700 / 12);

  const TCadreSizes r = ResizedCadreSizes(CadreInput(1, 3, 3), s);
  EXPECT_EQ(r.pageWidth, 556);  // round(1000 / 1.8)
  EXPECT_EQ(r.borderWidth, 40);
  EXPECT_EQ(r.columnWidth, 38);
  EXPECT_EQ(r.gableHeight, r.canvasWidth / 9);
  EXPECT_EQ(r.pageLeft, r.borderWidth + r.columnWidth);
  EXPECT_EQ(r.pageTop, r.gableHeight + r.lintelHeight);
}

TEST(CadreSizes, InterlineByWindowShapeAndThinLinesBelowEight) {
  struct Case {
    int systems, w, h, interline;
  } cases[] = {
      {1, 1000, 700, 11},  // wide: round(700 / 62) = 11
      {1, 900, 700, 14},   // narrow (900 < 966): round(700 / 49)
      {2, 1000, 700, 13},  // wide grand staff: round(700 / 54)
      {2, 900, 700, 13},   // narrow grand staff: round(900 / 70)
      {1, 500, 400, 8},    // narrow: round(400 / 49) = 8
      {1, 700, 400, 6},    // round(400 / 62) = 6: thin lines
  };
  for (const Case& c : cases) {
    TCadreSizeInput in = CadreInput(c.systems, 3, 3);
    in.clientWidth = c.w;
    in.clientHeight = c.h;
    TCadreSizes start = InitialCadreSizes(in);
    start.thickness = {2, 2};
    const TCadreSizes r = ResizedCadreSizes(in, start);
    EXPECT_EQ(r.interline[0], c.interline) << c.w << "x" << c.h;
    EXPECT_EQ(r.thickness[0], c.interline < 8 ? 1 : 2) << c.w << "x" << c.h;
  }
  // A zero client height changes nothing.
  TCadreSizeInput none = CadreInput(1, 3, 3);
  const TCadreSizes before = InitialCadreSizes(none);
  none.clientHeight = 0;
  EXPECT_EQ(ResizedCadreSizes(none, before).pageWidth, before.pageWidth);
}

TEST(CadreColours, FourFamiliesAndTheirBaseBands) {
  EXPECT_EQ(FrameStepColour(TFrameBand::Gable, 1, 300), 0x969696u);
  EXPECT_EQ(FrameStepColour(TFrameBand::Gable, 2, 100), 0x640000u);
  EXPECT_EQ(FrameStepColour(TFrameBand::Column, 3, 300), 0x2CFF2Cu);
  EXPECT_EQ(FrameStepColour(TFrameBand::Plinth, 4, 510), 0xFEFEFFu);
  EXPECT_EQ(FrameStepColour(TFrameBand::Lintel, 2, 100), 0x643232u);
  EXPECT_EQ(FrameStepColour(TFrameBand::Lintel, 4, 400), 0xC8C8FFu);
  // Windows colour values ($00bbggrr) read as red, green, blue.
  EXPECT_EQ(BaseBandColour(1), 0x464850u);
  EXPECT_EQ(BaseBandColour(2), 0x500050u);
  EXPECT_EQ(BaseBandColour(3), 0x007040u);
  EXPECT_EQ(BaseBandColour(4), 0x004070u);
}

TEST(PageStaves, IdsSlotsAndScaleNames) {
  for (int id = 1; id <= 6; ++id) EXPECT_EQ(PageStaffId(SystemOfStaffId(id), SlotOfStaffId(id)), id);
  EXPECT_EQ(PageStaffId(2, 3), 6);
  EXPECT_EQ(SlotClickMode(1), 1);
  EXPECT_EQ(SlotClickMode(3), 2);
  EXPECT_EQ(StaffOctaveShiftMode(1, 1), 3);
  EXPECT_EQ(StaffOctaveShiftMode(1, 2), 1);
  EXPECT_EQ(StaffOctaveShiftMode(2, 2), 2);
  EXPECT_EQ(ScaleTypeMessage(1), 232u);
  EXPECT_EQ(ScaleTypeMessage(3), 0u);  // the label keeps its text
  EXPECT_EQ(ScaleTypeMessage(10), 240u);
  EXPECT_EQ(TonicClassOfKeyIndex(0), 11);
  EXPECT_EQ(TonicClassOfKeyIndex(9), 4);
  EXPECT_EQ(TonicClassOfKeyIndex(20), 0);
  EXPECT_EQ(TonicClassOfKeyIndex(21), 0);
  for (int bit : {16, 32, 64, 128}) EXPECT_EQ(CycleBitOfActivity(ActivityOfCycleBit(bit)), bit);
  EXPECT_EQ(ActivityOfCycleBit(8), jaNone);
}

TEST(InputProtocol, EachKindAndCodeGoesToItsOperation) {
  struct Case {
    TJustavoActivity activity;
    bool answered;
    int kind, code;
    uintptr_t w;
    TInputAction action;
    uint8_t note;
  } cases[] = {
      {jaDictation, false, 0, 64, 0x305, TInputAction::AnswerFromStaff, 64},
      {jaPadReading, false, 0, 9, 0, TInputAction::NextPadQuestion, 9},  // a MIDI key released on the pad
      {jaDictation, false, 1, 64, 0x305, TInputAction::Replay, 0},
      {jaDictation, true, 1, 64, 0x305, TInputAction::None, 0},  // no replay after the answer
      {jaDictation, false, 2, 64, 0x305, TInputAction::None, 0},
      {jaPadReading, false, 3, 3, 0, TInputAction::AnswerNoteName, 3},
      {jaPadReading, false, 3, 8, 0, TInputAction::AnswerNoteName, 8},
      {jaPadReading, false, 3, 10, 0, TInputAction::ShowSolution, 0},
      {jaPadReading, false, 3, 11, 60, TInputAction::None, 0},  // a played note never answers the pad
      {jaKeyboardReading, false, 3, 11, 62, TInputAction::AnswerPlayedNote, 62},
      {jaKeyboardReading, false, 5, 11, 62, TInputAction::AnswerPlayedNote, 62},
      {jaSungReading, false, 3, 11, 67, TInputAction::AnswerSungNote, 67},
      {jaDictation, false, 3, 11, 67, TInputAction::DictationPlayed, 67},
      {jaPadReading, false, 3, 12, 0, TInputAction::ShowCurrentNote, 0},
      {jaPadReading, true, 3, 3, 0, TInputAction::None, 0},  // after the answer only "next" counts
      {jaPadReading, true, 3, 9, 0, TInputAction::NextPadQuestion, 0},
      {jaKeyboardReading, true, 5, 9, 60, TInputAction::NextPadQuestion, 0},
      {jaSungReading, false, 4, 11, 67, TInputAction::None, 0},
  };
  for (const Case& c : cases) {
    TInputState state{c.activity, c.answered, false, 0, false};
    const TInputRoute r = RouteStaffClick2(state, c.w, StaffClick2LParam(c.kind, c.code));
    EXPECT_EQ(r.action, c.action) << int(c.activity) << " " << c.kind << " " << c.code;
    EXPECT_EQ(r.note, c.note) << int(c.activity) << " " << c.kind << " " << c.code;
  }
  // Nothing is answered while paused.
  TInputState paused{jaDictation, false, true, 0, false};
  EXPECT_EQ(RouteStaffClick2(paused, 0x305, 64).action, TInputAction::None);
}

TEST(InputProtocol, TheKeyboardsNextInDictationAnswersWithTheHeldNote) {
  TInputState s{jaDictation, false, false, 60, false};
  // Another key than the last one, before an answer: nothing.
  TInputRoute r = RouteStaffClick2(s, 62, StaffClick2LParam(3, 9));
  EXPECT_EQ(r.action, TInputAction::None);
  EXPECT_FALSE(s.repeatedKey);
  // The same key again: it answers, and the key is marked repeated.
  r = RouteStaffClick2(s, 60, StaffClick2LParam(3, 9));
  EXPECT_EQ(r.action, TInputAction::AnswerFromStaff);
  EXPECT_EQ(r.note, 60);
  EXPECT_TRUE(r.clearAnswered && r.rememberKey);
  EXPECT_TRUE(s.repeatedKey);
  // After an answer any key's "next" goes on.
  TInputState answered{jaDictation, true, false, 60, false};
  r = RouteStaffClick2(answered, 65, StaffClick2LParam(5, 9));
  EXPECT_EQ(r.action, TInputAction::AnswerFromStaff);
  EXPECT_FALSE(answered.repeatedKey);
}

TEST(InputProtocol, ASungNoteCountsOnceWhenItEnds) {
  THeldPitch held;
  EXPECT_FALSE(held.Report(60));
  EXPECT_FALSE(held.Report(60));  // the same pitch again
  EXPECT_FALSE(held.Report(62));  // a new pitch replaces it without answering
  EXPECT_EQ(held.Report(0), std::optional<uint8_t>(62));
  EXPECT_FALSE(held.Report(0));
  EXPECT_EQ(held.Held(), 0);
}

// What the detector heard, stretch by stretch (note 0: silence), ends in
// silence: the answer is the note held, not the glide that releases it nor
// the scoop that reaches it; another note held long enough is the answer.
TEST(InputProtocol, ASungAnswerIsTheNoteHeldNotTheGlideAroundIt) {
  struct Stretch {
    uint8_t note;
    int ms;
  };
  struct Case {
    const char* voice;
    std::vector<Stretch> heard;
    uint8_t answer;
  };
  const Case cases[] = {
      {"plain", {{0, 400}, {60, 800}}, 60},
      {"release up two semitones", {{60, 800}, {61, 125}, {62, 62}}, 60},
      {"release down one over 250 ms, an analysis late", {{60, 800}, {59, 216}}, 60},
      {"release after a short note", {{60, 310}, {58, 250}}, 60},
      {"scoop", {{58, 90}, {59, 90}, {60, 700}}, 60},
      {"vibrato across a band's edge", {{60, 150}, {61, 40}, {60, 160}, {61, 40}, {60, 150}, {61, 40}}, 60},
      {"a stray block inside the note, then a release", {{60, 250}, {67, 45}, {60, 250}, {59, 120}}, 60},
      {"a wrong note alone", {{62, 200}}, 62},
      {"another note held long enough", {{60, 600}, {62, 400}}, 62},
      {"another note held, then its release", {{60, 600}, {62, 400}, {63, 100}}, 62},
      {"short stretches of equal length: the earlier", {{60, 100}, {62, 100}}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    THeldPitch held;
    int64_t at = 1000;
    held.Heard(0, at);
    for (const Stretch& s : c.heard) {
      EXPECT_FALSE(held.Report(s.note));  // no answer while the sound goes on
      held.Heard(s.note, at += s.ms);
    }
    held.Heard(0, at += 90);  // the silence that ends the sound
    EXPECT_EQ(held.Report(0), std::optional<uint8_t>(c.answer));
    EXPECT_FALSE(held.Report(0));
  }
  // A detector acquired again counts from its own start: what it heard
  // before is not credited to the note after.
  THeldPitch held;
  held.Heard(0, 50000);
  held.Report(60);
  held.Heard(60, 50400);
  held.Reset();
  held.Heard(0, 40);
  held.Report(64);
  held.Heard(64, 200);
  held.Report(62);
  held.Heard(62, 350);
  EXPECT_EQ(held.Report(0), std::optional<uint8_t>(64));
}

TEST(InputProtocol, MidiKeysAsThePadAndTheKeyboardSendThem) {
  auto pad = [](uint32_t m) { return MidiKeyToStaffClick2(jaPadReading, m); };
  EXPECT_EQ(pad(0x503C90)->lParam, StaffClick2LParam(3, 1));   // C pressed
  EXPECT_EQ(pad(0x504390)->lParam, StaffClick2LParam(3, 5));   // G
  EXPECT_EQ(pad(0x503D90)->lParam, StaffClick2LParam(3, 10));  // C sharp: the solution
  EXPECT_EQ(pad(0x003C90)->lParam, StaffClick2LParam(0, 9));   // velocity 0: released
  EXPECT_EQ(pad(0x403C80)->lParam, StaffClick2LParam(0, 9));
  const auto key = MidiKeyToStaffClick2(jaKeyboardReading, 0x504190);
  EXPECT_EQ(key->wParam, 0x41u);
  EXPECT_EQ(key->lParam, StaffClick2LParam(3, 11));
  EXPECT_EQ(MidiKeyToStaffClick2(jaKeyboardReading, 0x404180)->lParam, StaffClick2LParam(3, 9));
  EXPECT_FALSE(MidiKeyToStaffClick2(jaKeyboardReading, 0x0040B0));  // a controller
  EXPECT_FALSE(MidiKeyToStaffClick2(jaNone, 0x503C90));
}

TEST(InputProtocol, LedgerLinesMaskTextAndTheBoardsMark) {
  EXPECT_EQ(DecodeLedgerLines(1203).above, 12);
  EXPECT_EQ(DecodeLedgerLines(1203).below, 3);
  EXPECT_EQ(SettingGroupMaskText(0x5), "000000101");
  EXPECT_EQ(SettingGroupMaskText(0x1FF), "111111111");
  EXPECT_EQ(BoardMark(3, 4), 15);
  EXPECT_EQ(BoardMark(2, 3), 13);
  EXPECT_EQ(BoardMark(0, 0), 0);
}

}  // namespace
}  // namespace vocaris
