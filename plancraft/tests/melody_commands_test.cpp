// The melody cycle's forms: clef word, voice byte and overlaps in the base
// and in a .mlo file, the objective of a voice count, and the .mlo reading
// with its defaults.
#include <gtest/gtest.h>

#include "curriculum/curriculum_store.h"
#include "plancraft/melody_commands.h"

namespace vocaris::plancraft {
namespace {

TMeloCycleState MeloTestFourVoices() {
  TMeloCycleState s;
  s.Voices = 4;
  s.TwoStaves = true;
  s.VoiceClefs = {2, 4, 6, 7};
  s.LowNote = 48;
  s.HighNote = 79;
  s.LowFixed = s.HighFixed = true;
  s.StartNotes = 4;
  s.FinalNotes = 12;
  s.Mode = 4;
  s.Tonic = 16;
  s.ISelect = 0xFFF000;  // up to the octave
  s.Overlaps = {3, 5, 10};
  s.LinesUp = 2;
  s.LinesDown = 6;
  s.Tempo = 5;
  s.Limits[3] = {true, 1, 0, 25.0 / 1440};
  s.Limits[1] = {true, 0, 9, 1.0};
  return s;
}

TEST(MeloCycleForms, ClefWordsDifferBetweenBaseAndFileAndReadBack) {
  struct Case {
    bool twoStaves;
    uint8_t range;
    std::array<uint8_t, 4> voices;
    uint32_t base, file;
  };
  const Case cases[] = {
      {false, 2, {2, 3, 5, 8}, 0x06310, 0x28532},
      {true, 2, {2, 3, 5, 8}, 0x76310, 0x98532},
      {false, 8, {8, 7, 6, 2}, 0x60456, 0x82678},
  };
  for (const Case& c : cases) {
    TMeloCycleState s;
    s.TwoStaves = c.twoStaves;
    s.RangeClef = c.range;
    s.VoiceClefs = c.voices;
    EXPECT_EQ(MeloClefWord(s, false), c.base);
    EXPECT_EQ(MeloClefWord(s, true), c.file);
    for (bool fromFile : {false, true}) {
      TMeloCycleState back;
      ReadMeloClefWord(fromFile ? c.file : c.base, fromFile, back);
      EXPECT_EQ(back.TwoStaves, c.twoStaves);
      EXPECT_EQ(back.RangeClef, c.twoStaves ? 2 : c.range);
      EXPECT_EQ(back.VoiceClefs, c.voices);
    }
  }
  // A file's clef word without voice kinds (its default, 2) gives the
  // default clefs of the voices.
  TMeloCycleState s;
  ReadMeloClefWord(2, true, s);
  EXPECT_FALSE(s.TwoStaves);
  EXPECT_EQ(s.RangeClef, 2);
  EXPECT_EQ(s.VoiceClefs, kMeloDefaultVoiceClefs);
}

TEST(MeloCycleForms, VoiceByteAndOverlaps) {
  const std::pair<uint8_t, int> bytes[] = {{128, 1}, {64, 2}, {32, 3}, {16, 4}, {224, 3}, {1, 0}, {0, 0}};
  for (auto [byte, voices] : bytes) EXPECT_EQ(MeloVoicesOfByte(byte), voices) << int(byte);
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(MeloVoicesOfByte(MeloVoiceByte(v)), v);
  EXPECT_EQ(MeloVoiceByte(0), 0);

  TMeloCycleState s = MeloTestFourVoices();
  EXPECT_EQ(MeloOverlapsField(s.Overlaps), 3u * 65536 + 5 * 256 + 10);
  // The save dialog's voice-and-overlap word spreads to the same field.
  EXPECT_EQ(MeloVoicesWord(s) & 0xFF, 16u);
  EXPECT_EQ(OverlapsOfVoicesWord(MeloVoicesWord(s)), MeloOverlapsField(s.Overlaps));
  EXPECT_EQ(MeloOverlapsOfField(MeloOverlapsField(s.Overlaps)), s.Overlaps);
}

TEST(MeloCycleForms, AVoiceCountKeepsEitherItsCountOrItsDuration) {
  struct Case {
    TMeloLimit limit;
    int count;
    double time;
  };
  const Case cases[] = {
      {{false, 0, 12, 0.1}, 0, 0},             // off
      {{true, 0, 12, 1.0}, 12, 0},             // a number of exercises
      {{true, 1, 7, 30.0 / 1440}, 0, 30.0 / 1440},  // a duration
      {{true, 1, 7, 0}, 7, 0},                 // no duration set
      {{true, 1, 7, 13.0 / 24}, 7, 0},         // 13 hours rounds to a whole day
      {{true, 0, 5, 20.0 / 1440}, 5, 0},       // switched back to a number: the old duration is gone
  };
  for (const Case& c : cases) {
    const TObjective o = MeloObjective(c.limit);
    EXPECT_EQ(o.Count, c.count);
    EXPECT_DOUBLE_EQ(o.Time, c.time);
  }
  // The row holds the objective of the chosen voice count.
  TMeloCycleState s = MeloTestFourVoices();
  TMeloCycleRow row = MeloCycleRow(s);
  EXPECT_EQ(row.Event, 0);
  EXPECT_DOUBLE_EQ(row.Time, 25.0 / 1440);
  s.Voices = 2;
  row = MeloCycleRow(s);
  EXPECT_EQ(row.Event, 9);
  EXPECT_EQ(row.Time, 0);
}

TEST(MeloCycleForms, BaseRowReadsBackAsTheSameCycle) {
  const TMeloCycleState s = MeloTestFourVoices();
  const TMeloCycleRow row = MeloCycleRow(s);
  EXPECT_EQ(row.Cle, 0x75420u);
  EXPECT_EQ(row.Polyphonie, 16);
  EXPECT_EQ(row.CountStartNotes, 4);
  EXPECT_EQ(row.CountFinalNotes, 12);
  EXPECT_EQ(row.Overlaps, 3u * 65536 + 5 * 256 + 10);
  const TMeloCycleState back = MeloStateOfRow(row);
  TMeloCycleState expected = s;
  expected.Limits[1] = {};  // only the chosen voice count's objective is stored
  EXPECT_EQ(back.Voices, 4);
  EXPECT_EQ(MeloCycleRow(back).Cle, row.Cle);
  EXPECT_EQ(back.VoiceClefs, expected.VoiceClefs);
  EXPECT_TRUE(back.TwoStaves && back.LowFixed && back.HighFixed);
  EXPECT_EQ(back.Limits[3].On, true);
  EXPECT_DOUBLE_EQ(back.Limits[3].Time, 25.0 / 1440);
  EXPECT_FALSE(back.Limits[1].On);
  EXPECT_EQ(std::tie(back.LowNote, back.HighNote, back.StartNotes, back.FinalNotes, back.Mode, back.Tonic,
                     back.ISelect, back.Overlaps, back.LinesUp, back.LinesDown, back.Tempo),
            std::tie(expected.LowNote, expected.HighNote, expected.StartNotes, expected.FinalNotes, expected.Mode,
                     expected.Tonic, expected.ISelect, expected.Overlaps, expected.LinesUp, expected.LinesDown,
                     expected.Tempo));
}

TEST(MeloCycleForms, MloFileLinesAndTheirReading) {
  const TMeloCycleState s = MeloTestFourVoices();
  const QStringList lines = OneCycleFileLines(MeloFileCycle(s, "Choral", "Quatre voix", {"Lent", "Legato"}));
  const QStringList expected = {"[Cadre Cantabo]", "Choral", "Quatre voix",
                                QString::number(0x97642),  // two staves, the voices' own kinds
                                "16", "48", "79", "4", "12", "4", "16", QString::number(0xFFF000),
                                "0", "00:25:00",            // objective of the chosen voice count
                                "9", "0", "0", "0", "0", "00:25:00",  // 2, 3 and 4 voices
                                QString::number(3 * 65536 + 5 * 256 + 10), "2", "6", "[Comment]", "Lent", "Legato"};
  EXPECT_EQ(lines, expected);
  const std::optional<TExchangeCycle> read = ReadMeloFile(lines);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Melo.Nom, "Choral");
  EXPECT_EQ(read->Description, "Quatre voix");
  EXPECT_EQ(read->Comment, QStringList({"Lent", "Legato"}));
  const TMeloCycleState back = MeloStateOfFile(*read);
  EXPECT_EQ(MeloCycleRow(back).Cle, MeloCycleRow(s).Cle);
  EXPECT_EQ(MeloCycleRow(back).Overlaps, MeloCycleRow(s).Overlaps);
  EXPECT_TRUE(back.TwoStaves);
  EXPECT_EQ(back.VoiceClefs, s.VoiceClefs);
  EXPECT_EQ(back.Limits[3].On, true);
  EXPECT_DOUBLE_EQ(back.Limits[3].Time, 25.0 / 1440);
  EXPECT_EQ(OneCycleFileLines(MeloFileCycle(back, "Choral", "Quatre voix", {"Lent", "Legato"})).mid(0, 14),
            expected.mid(0, 14));
}

TEST(MeloCycleForms, MloNumbersThatDoNotReadTakeThePanelDefaults) {
  QStringList lines = {"[Cadre Cantabo]", "Vieux", "", "x", "?", "", "-", "a", "b", "c", "d", "z", "n", "0",
                       "0", "0", "0", "0", "0", "0", "?", "?", "?"};
  std::optional<TExchangeCycle> read = ReadMeloFile(lines);
  ASSERT_TRUE(read);
  const TMeloCycleRow& r = read->Melo;
  EXPECT_EQ(r.Cle, 2u);
  EXPECT_EQ(r.Polyphonie, 1);
  EXPECT_EQ(std::tie(r.LowNote, r.HighNote, r.CountStartNotes, r.CountFinalNotes, r.Mode, r.Tonic),
            std::make_tuple(uint8_t(57), uint8_t(84), uint8_t(3), uint8_t(8), uint8_t(1), uint8_t(1)));
  EXPECT_EQ(r.ISelect, 0x1FFFFFFu);
  EXPECT_EQ(std::tie(r.Overlaps, r.LineUp, r.LineDown), std::make_tuple(0u, uint8_t(4), uint8_t(4)));
  const TMeloCycleState s = MeloStateOfFile(*read);
  EXPECT_EQ(s.Voices, 0);  // no voice count: the cycle is not complete
  // Refused: another module's header, a time that is not one, a cut file.
  lines[0] = "[Cadre Justavo]";
  EXPECT_FALSE(ReadMeloFile(lines));
  lines[0] = "[Cadre Cantabo]";
  lines[13] = "25 minutes";
  EXPECT_FALSE(ReadMeloFile(lines));
  lines[13] = "0";
  EXPECT_FALSE(ReadMeloFile(lines.mid(0, 20)));
}

}  // namespace
}  // namespace vocaris::plancraft
