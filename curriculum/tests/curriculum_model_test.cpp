/*
 * Checks the curriculum model without a database: text goes in, and parsed values or rewritten
 * text are compared with literals. The first tests cover entries and module names, the next ones
 * the curriculum object with its parallel lists, and the last ones the progress lines and the
 * hexadecimal codecs for the modules. Tables of cases put damaged input beside good input, because
 * the fallback values are part of what callers get. Each test builds its own objects, so the order
 * of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "curriculum/curriculum_model.h"

namespace vocaris {
namespace {

// Stands between the state and the progress of a cycle line, and between name and number in a
// cycle list. Joining it to the literals keeps the tests tied to the model's constant.
const QString kMu = QString(kProgressSeparator);

// An entry is a module digit, a step, "%" and a name. "212%Lecture" gives digit 2, type 2 - 1 = 1
// and step 12. The first "%" ends the prefix, so a later one belongs to the name. Digit 6 is
// returned as read but has no module, hence type 5 and an empty module name. The parts fail
// separately: "x2%Foo" loses its digit and keeps step 2, while "1x%Bar" keeps its module and gets
// step 0.
TEST(CurriculumModel, EntriesGiveModuleStepAndName) {
  struct Case {
    const char* entry;
    int digit;
    const char* module;
    int type;
    int step;
    const char* name;
  };
  const Case cases[] = {
      {"10%Intervalles 1", 1, "spanivo", 0, 0, "Intervalles 1"},
      {"212%Lecture", 2, "justavo", 1, 12, "Lecture"},
      {"33%Dictée % deux", 3, "cantabo", 2, 3, "Dictée % deux"},
      {"41%Rythme", 4, "pulsaro", 3, 1, "Rythme"},
      {"50%Accords", 5, "accordivo", 4, 0, "Accords"},
      {"60%Autre", 6, "", 5, 0, "Autre"},
      {"x2%Foo", 0, "", 5, 2, "Foo"},
      {"1x%Bar", 1, "spanivo", 0, 0, "Bar"},
      {"", 0, "", 5, 0, ""},
  };
  for (const Case& c : cases) {
    const QString e = QString::fromUtf8(c.entry);
    EXPECT_EQ(ModuleDigitOfEntry(e), c.digit) << c.entry;
    EXPECT_EQ(ModuleNameOfEntry(e), QString::fromUtf8(c.module)) << c.entry;
    EXPECT_EQ(CycleTypeOfEntry(e), c.type) << c.entry;
    EXPECT_EQ(StepOfEntry(e), c.step) << c.entry;
    EXPECT_EQ(CycleNameFromEntry(e), QString::fromUtf8(c.name)) << c.entry;
  }
}

TEST(CurriculumModel, ModuleNamesDigitsAndEntryRoutines) {
  // Indexes count from 0 and digits from 1, so index 3 and digit 4 are the same module. "No
  // module" is index 5 in one numbering and digit 0 in the other.
  EXPECT_EQ(ModuleNameOfIndex(3), "pulsaro");
  EXPECT_EQ(ModuleNameOfIndex(0x80 | 1), "justavo");  // bit 7 is not part of the index
  EXPECT_EQ(ModuleNameOfIndex(5), "");
  EXPECT_EQ(ModuleNameOfDigit(5), "accordivo");
  EXPECT_EQ(ModuleNameOfDigit(0), "");
  // The module name is found inside a bracketed heading, whatever its letter case and even after
  // another word.
  EXPECT_EQ(ModuleDigitFromName("[Spanivo]"), 1);
  EXPECT_EQ(ModuleDigitFromName("[Cadre Pulsaro]"), 4);
  EXPECT_EQ(ModuleDigitFromName("[Schema Directeur]"), 0);
  EXPECT_EQ(ModuleIndexFromName("CANTABO"), 2);
  EXPECT_EQ(ModuleIndexFromName("rien"), 5);

  // Unlike CycleNameFromEntry, which still finds "Foo" behind a bad digit, this split replaces the
  // name with an error text.
  const TCadreEntryParts bad = SplitCadreEntry("x0%Foo");
  EXPECT_EQ(bad.Digit, 0);
  EXPECT_EQ(bad.Name, "Error type");
  const TCadreEntryParts good = SplitCadreEntry("32%Dictée 1");
  EXPECT_EQ(good.Digit, 3);
  EXPECT_EQ(good.Name, "Dictée 1");
  EXPECT_EQ(MakeCadreEntry("Quintes", 1), "10%Quintes");
  // The item form may carry "=" and a number after the name; both the prefix and that tail are
  // dropped.
  EXPECT_EQ(CycleNameOfItem("40%Rythme 2=7"), "Rythme 2");
  EXPECT_EQ(CycleNameOfItem("Nu"), "Nu");

  // Positions count from 1, so 0 can mean "not found". Names are compared without regard to case,
  // and the part from the separator on is left out of the comparison.
  const QStringList list = {"ABC" + kMu + "12", "xyz" + kMu + "3", "sans separateur"};
  EXPECT_EQ(IndexOfCycleInList("10%abc", list), 1);
  EXPECT_EQ(IndexOfCycleInList("20%XYZ=4", list), 2);
  EXPECT_EQ(IndexOfCycleInList("20%sans separateur", list), 0);
  EXPECT_EQ(IndexOfCycleInList("20%", list), 3);  // a line without "µ" compares as empty
}

TEST(CurriculumModel, CurriculumAddsRemovesAndKeepsItsListsInStep) {
  TShemaDirecteur c;
  // The module index 2 becomes digit 3 in the entry, followed by step 0: "30%Lecture 1".
  c.AddCycle(2, "Lecture 1");
  EXPECT_EQ(c.Cadres, QStringList({"30%Lecture 1"}));
  EXPECT_EQ(c.CadreCount, 1);
  EXPECT_EQ(c.ModuleCycles[2], QStringList({"Lecture 1"}));
  EXPECT_EQ(c.State, TShemaDirecteur::StateNew);
  c.AddCycle(4, "Accords");  // no module of that index: nothing
  c.AddCycle(-1, "Rien");
  EXPECT_EQ(c.CadreCount, 1);

  // A rhythm cycle and an interval cycle of the same name.
  c.AddCycle(0, "A");
  c.AddCycle(3, "A");
  c.AddCycle(0, "A");
  // Set back to loaded so that the change made by the removal can be seen.
  c.State = TShemaDirecteur::StateLoaded;
  // The module counts as well as the name: of "30%Lecture 1", "10%A", "40%A" and "10%A", just
  // "40%A" goes.
  c.RemoveCycle(3, "A");
  EXPECT_EQ(c.Cadres, QStringList({"30%Lecture 1", "10%A", "10%A"}));
  EXPECT_TRUE(c.ModuleCycles[3].isEmpty());
  EXPECT_EQ(c.ModuleCycles[0], QStringList({"A", "A"}));
  EXPECT_EQ(c.CadreCount, 3);
  EXPECT_EQ(c.State, TShemaDirecteur::StateModified);

  // A name the module does not hold changes only the state.
  c.State = TShemaDirecteur::StateLoaded;
  c.RemoveCycle(1, "Lecture 1");
  EXPECT_EQ(c.CadreCount, 3);
  EXPECT_EQ(c.State, TShemaDirecteur::StateModified);

  // Cycles taken out are noted once, and only while the curriculum lacks them.
  c.RemoveCycle(0, "A");
  // RemoveCycle took out one of the two copies, so the curriculum still uses the cycle and must
  // stay in its Client list.
  c.AddForeignCycle(0, "A");  // still there once: not noted
  c.AddForeignCycle(3, "A");
  // The same name in another letter case is not noted twice.
  c.AddForeignCycle(3, "a");
  c.AddForeignCycle(7, "x");
  EXPECT_TRUE(c.RemovedCycles[0].isEmpty());
  EXPECT_EQ(c.RemovedCycles[3], QStringList({"A"}));
  // RemovedCount is not the length of the lists: it reads 3 while a single name is noted, and
  // clearing the lists leaves it at 3.
  EXPECT_EQ(c.RemovedCount, 3);
  c.ClearForeignCycles();
  EXPECT_TRUE(c.RemovedCycles[3].isEmpty());
  EXPECT_EQ(c.RemovedCount, 3);

  c.Name = "Garde";
  c.Locked = true;
  c.Instruments = "Piano\r\n";
  c.CommentLines = {"un"};
  c.Clear();
  EXPECT_EQ(c.CadreCount, 0);
  EXPECT_TRUE(c.Cadres.isEmpty() && c.CommentLines.isEmpty() && c.Instruments.isEmpty());
  for (const QStringList& l : c.ModuleCycles) EXPECT_TRUE(l.isEmpty());
  EXPECT_EQ(c.Name, "Garde");  // the caller starting anew clears these
  EXPECT_TRUE(c.Locked);
  c.RemoveCycle(0, "A");  // empty: nothing at all
  EXPECT_EQ(c.State, TShemaDirecteur::StateModified);
}

TEST(CurriculumModel, LoadAndMergeCurricula) {
  TShemaDirecteur c;
  // The name is cut to 25 characters. The last two entries belong to none of the four module
  // lists, yet they count in CadreCount and are written back unchanged, so loading and saving
  // loses no line.
  c.LoadFromCadres("Un nom de plus de vingt-cinq caractères", "10%Quintes\r\n21%Lecture\r\n50%Accords\r\nx%?\r\n",
                   "Premier\r\ncommentaire\r\n", "Piano\r\n");
  EXPECT_EQ(c.Name, "Un nom de plus de vingt-c");
  EXPECT_EQ(c.CadreCount, 4);
  EXPECT_EQ(c.ModuleCycles[0], QStringList({"Quintes"}));
  EXPECT_EQ(c.ModuleCycles[1], QStringList({"Lecture"}));
  EXPECT_EQ(c.GetReport(), "Premier\r\ncommentaire\r\n");
  EXPECT_EQ(c.CadresText(), "10%Quintes\r\n21%Lecture\r\n50%Accords\r\nx%?\r\n");

  // Merging appends entries without looking for duplicates, so 4 + 2 = 6 and "Quintes" stands
  // twice. Instruments are joined instead: "piano" matches "Piano" and is not added again.
  c.Merge("Autre", "10%Quintes\r\n40%Rythme\r\n", "Second\r\n", "piano\r\nFlûte");
  EXPECT_EQ(c.CadreCount, 6);
  EXPECT_EQ(c.ModuleCycles[0], QStringList({"Quintes", "Quintes"}));
  EXPECT_EQ(c.ModuleCycles[3], QStringList({"Rythme"}));
  EXPECT_EQ(SplitListLines(c.Instruments), QStringList({"Piano", "Flûte"}));
  EXPECT_EQ(c.GetReport(), "Premier\r\ncommentaire\r\n\r\n*** schéma fusionné : Autre  ***\r\nSecond\r\n");
  EXPECT_EQ(c.MergedNames, "Autre\r\n");
  // A curriculum with nothing to add is still noted among the merged names.
  c.Merge("Trois", "", "", "");
  EXPECT_EQ(c.MergedNames, "Autre\r\nTrois\r\n");

  TShemaDirecteur empty;
  // Empty text must give no entries rather than one blank entry.
  empty.LoadFromCadres("Vide", "", "", "");
  EXPECT_EQ(empty.CadreCount, 0);
  EXPECT_TRUE(empty.Cadres.isEmpty());
}

// A progress line is digit, index, "%", state and, after the separator, progress. In
// "412%010000005A" the digit is 4, the index 12, and the rest is state because no separator
// follows. Formatting the parsed parts must give the same line again, also when the state or the
// progress is empty.
TEST(CurriculumModel, ProgressLinesReadBackAndWriteUnchanged) {
  struct Case {
    QString line;
    const char* digit;
    const char* index;
    const char* state;
    QString progress;
  };
  const Case cases[] = {
      {"10%01" + kMu + "000000000000000000000000", "1", "0", "01", "000000000000000000000000"},
      // A rhythm cycle never worked has no progress part.
      {"412%010000005A", "4", "12", "010000005A", ""},
      {"33%06" + kMu + "0000", "3", "3", "06", "0000"},
      {"55%" + kMu + "00000", "5", "5", "", "00000"},
      {"22%383E" + kMu + "12@", "2", "2", "383E", "12@"},
  };
  for (const Case& c : cases) {
    const TCycleLine parsed = ParseCycleLine(c.line);
    EXPECT_EQ(parsed.Digit, c.digit);
    EXPECT_EQ(parsed.Index, c.index);
    EXPECT_EQ(parsed.State, c.state);
    EXPECT_EQ(parsed.Progress, c.progress);
    EXPECT_EQ(FormatCycleLine(parsed), c.line);
  }
  const QString text = cases[0].line + "\r\n" + cases[1].line + "\r\n";
  // The three lists run in parallel by line, so the missing progress of the second line has to
  // keep its place as an empty string.
  EXPECT_EQ(CycleIndexesFromProgress(text), QStringList({"0", "12"}));
  EXPECT_EQ(CycleStatesFromProgress(text), QStringList({"01", "010000005A"}));
  EXPECT_EQ(CycleProgressFromProgress(text), QStringList({"000000000000000000000000", ""}));
  // The progress "12@" counts as validated, the row of zeros does not.
  EXPECT_TRUE(IsCycleValidated(ParseCycleLine(cases[4].line).Progress));
  EXPECT_FALSE(IsCycleValidated(ParseCycleLine(cases[0].line).Progress));
  // Reading accepts both kinds of line end, with or without a final one, while joining writes
  // "\r\n" after each line. A last line end must not produce an extra blank item.
  EXPECT_EQ(SplitListLines("a\r\nb\r\n"), QStringList({"a", "b"}));
  EXPECT_EQ(SplitListLines("a\nb"), QStringList({"a", "b"}));
  EXPECT_TRUE(SplitListLines("").isEmpty());
  EXPECT_EQ(JoinListLines({"a", "b"}), "a\r\nb\r\n");
}

TEST(CurriculumModel, IntonationCodecsKeepOneDigitPerNoteOfTheRange) {
  struct StateCase {
    const char* state;
    int low, high;
  };
  // The state holds two hexadecimal bytes, low note then high note: "3840" is 56 to 64. A missing
  // or unreadable byte falls back to 60 or 84 on its own, so "zz40" gives 60 to 64. A low note
  // under 21 is raised to 21, as with 0x14 = 20, while a high note of 255 is kept.
  const StateCase states[] = {{"3840", 0x38, 0x40}, {"14FF", 21, 255}, {"", 60, 84}, {"zz40", 60, 64},
                              {"12%3C", 60, 84},    {"00", 21, 84}};
  for (const StateCase& c : states) {
    // The low note is in the low byte of the word and the high note in the high byte.
    const uint16_t range = DecodeIntonCycleState(QString::fromLatin1(c.state));
    EXPECT_EQ(range & 0xFF, c.low) << c.state;
    EXPECT_EQ(range >> 8, c.high) << c.state;
  }
  // Notes 60 to 64 make five digits. The array starts at note 21, hence the subtraction in the
  // indexes. The digits are 3, 0, F, 0 and F, the last being 40 held at 15.
  const uint16_t range = 64 * 256 + 60;
  TNoteValues notes{};
  notes[60 - 21] = 3;
  notes[62 - 21] = 15;
  notes[64 - 21] = 40;  // held at one digit
  notes[65 - 21] = 9;   // outside the range
  EXPECT_EQ(EncodeIntonNoteProgress(notes, range), "30F0F");
  // The leading separator is skipped, and three digits serve a range of five notes.
  const TNoteValues back = DecodeIntonNoteProgress(kMu + "3xF", range);
  EXPECT_EQ(back[60 - 21], 3);
  EXPECT_EQ(back[61 - 21], 0);  // not a hexadecimal digit
  EXPECT_EQ(back[62 - 21], 15);
  EXPECT_EQ(back[64 - 21], 0);  // padded with "0"
  EXPECT_EQ(back[65 - 21], 0);
  // A high note below the low one is an empty range and gives an empty string.
  EXPECT_EQ(EncodeIntonNoteProgress(notes, 50 * 256 + 60), "");
  // A range reaching past the keyboard reads and writes nothing outside it.
  EXPECT_EQ(EncodeIntonNoteProgress(notes, 255 * 256 + 107).size(), 149);
  EXPECT_EQ(DecodeIntonNoteProgress("FFFFFFFF", 255 * 256 + 107)[107 - 21], 15);
}

TEST(CurriculumModel, MelodyAndRhythmCodecs) {
  // The count is read as hexadecimal and held within limits: 0x01 is raised to 3 and 0x30 = 48
  // lowered to 20. Empty or unreadable text gives 5, and a prefix up to "%" is skipped.
  const std::pair<const char*, int> starts[] = {{"01", 3}, {"30", 20}, {"", 5}, {"0C", 12}, {"5%07", 7}, {"q", 5}};
  for (const auto& [state, count] : starts) EXPECT_EQ(DecodeMeloStartNotes(state), count) << state;

  EXPECT_EQ(EncodeMeloCycleState(0x0A, 0xFF), "0AFF");
  EXPECT_EQ(EncodeRythmoCycleState(1, 2), "0102");
  const TTwoBytes two = DecodeMeloCycleProgress(kMu + "0AFF");
  EXPECT_EQ(two.First, 0x0A);
  EXPECT_EQ(two.Second, 0xFF);
  // Text that is not four characters long gives two zeros, without a partial reading.
  for (const char* bad : {"0AF", "0AFF0", ""}) {
    const TTwoBytes none = DecodeRythmoCycleProgress(bad);
    EXPECT_EQ(none.First, 0);
    EXPECT_EQ(none.Second, 0);
  }
  // At the right length the bytes are read separately, so a bad first one does not spoil the
  // second.
  EXPECT_EQ(DecodeRythmoCycleProgress("zz12").Second, 0x12);

  EXPECT_EQ(EncodeRythmoCycleProgress({1, 2, 3, 4, 255}), "01020304FF");
  struct MarkCase {
    const char* progress;
    int mark;
  };
  // The divisor is four times the sum of the five counters: 50 gives 200, and 2 gives 8. A single
  // miss is -1 * 20 / 4 = -5, so a mark can be negative. With all counters at zero the mark is 0,
  // which also avoids dividing by zero.
  const MarkCase marks[] = {
      {"0A0A0A0A0A", 7},   // (30 + 10 + 10 + 50 - 20 - 10) * 20 / 200
      {"0000000000", 0},   // nobody tapped
      {"0000010000", 20},  // all correct
      {"0000000001", -5},  // only misses
      {"0A0A0A0A", 0},     // not ten characters
      {"0100000100", 5},   // (0 + 0 + 1 + 2 - 0 - 1) * 20 / 8
  };
  for (const MarkCase& c : marks) EXPECT_EQ(RythmoProgressMark(c.progress).Mark, c.mark) << c.progress;
  EXPECT_EQ(RythmoProgressMark("0A0B0C0D0E").Counters[4], 0x0E);

  // Two digits of level are followed by eight of tolerance, and 0x48 is 72. Unreadable text gives
  // these same two values as the fallback.
  const TRhythmState state = DecodeRythmoCycleState("0100000048");
  EXPECT_EQ(state.Level, 1);
  EXPECT_EQ(state.Tolerance, 72u);
  const TRhythmState fallback = DecodeRythmoCycleState("xx");
  EXPECT_EQ(fallback.Level, 1);
  EXPECT_EQ(fallback.Tolerance, 72u);
  EXPECT_EQ(DecodeRythmoCycleState("0300000100").Tolerance, 256u);

  std::array<uint8_t, 12> group{};
  group[0] = 0xAB;
  group[11] = 1;
  // Twelve bytes give 24 digits; small values keep their leading zero.
  EXPECT_EQ(GroupStateToHex(group), "AB0000000000000000000001");
}

}  // namespace
}  // namespace vocaris
