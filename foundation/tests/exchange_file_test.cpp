/*
 * Checks the text file that carries exercise settings: a magic line, a description, then four
 * sections of one header and five lines each. Most tests write a file under the test root with
 * WriteExchangeSection or WriteAll, read it back raw or through ReadExchangeFile, and pass single
 * sections to the parsers. Exports may touch their own section alone, and a refused file or
 * section must leave both the disk and the caller's result as they were. The helpers build a
 * marked 26-line file so that expected positions can be worked out from the exercise number.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/exchange_file.h"
#include "foundation/message_tables.h"
#include "foundation/rhythm_packing.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/disk_full.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// A file that can't be opened gives the same empty array as an empty file, so tests about absence
// need QFile::exists as well.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper, which must return void for it; the calling test goes on.
// The bytes are flushed when the QFile is destroyed on return.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Splitting text that ends in CR LF yields one empty last element, which is checked and then
// dropped. A bare line feed isn't split and stays inside its line, so it shows up as a mismatch in
// the caller's comparison.
QStringList Lines(const QByteArray& bytes) {
  QStringList lines = QString::fromLatin1(bytes).split("\r\n");
  EXPECT_EQ(lines.last(), "") << "every line ends with CR LF";
  lines.removeLast();
  return lines;
}

// Puts the terminator after the last line too, matching what Lines expects. Pass another
// terminator to build files with bare line feeds.
QByteArray Join(const QStringList& lines, const char* end = "\r\n") {
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toLatin1() + end;
  return bytes;
}

// A file whose every section holds marked lines, so that a line touched by
// mistake shows.
QStringList FullFile() {
  // Headers fall at indices 2, 8, 14 and 20, and line i of section s at 2 + 6 * s + i. "old 2.5"
  // is therefore at index 19, and the list has 26 entries. Tests that cut or edit the list rely on
  // these positions.
  QStringList lines{"vocarisexport", "Classe de Mme Duval"};
  const char* headers[] = {"[Spanivo]", "[Justavo]", "[Cantabo]", "[Pulsaro]"};
  for (int s = 0; s < 4; ++s) {
    lines << headers[s];
    for (int i = 1; i <= 5; ++i) lines << QString("old %1.%2").arg(s).arg(i);
  }
  return lines;
}

// In hexadecimal these bytes read 00 28 54 01 01 01 00 00, the first section line the exact export
// test expects.
TIntervalParams IntervalSample() {
  TIntervalParams p;
  p.Bytes = {0, 40, 84, 1, 1, 1, 0, 0};
  return p;
}

TIntonationMelodyParams IntonationSample() {
  TIntonationMelodyParams r;
  // Bytes 26 and 27 at the values the intonation form fixes, so both forms carry the record whole.
  r.Bytes = {1, 3, 7, 4, 6, 2, 9, 45, 96, 19, 3, 1, 0, 1, 1, 0, 1, 0, 1, 1, 12, 1, 0, 0, 0, 0, 1, 1, 1};
  return r;
}

// The valid codes are 6 * index - 3, which are also the header line numbers counted from 1 in a
// complete file. Another code gives index 0 and a bare CR LF as its header, whether it lies below,
// between or above the valid ones.
TEST(ExchangeFile, SectionCodesAndHeaders) {
  const struct {
    int code, index;
    QString header;
  } cases[] = {{3, 1, "[Spanivo]"}, {9, 2, "[Justavo]"}, {15, 3, "[Cantabo]"}, {21, 4, "[Pulsaro]"},
               {0, 0, "\r\n"},      {4, 0, "\r\n"},      {27, 0, "\r\n"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExchangeSectionIndex(c.code), c.index) << c.code;
    EXPECT_EQ(ExchangeSectionHeaderByCode(c.code), c.header) << c.code;
    // Skipped for index 0, where index - 1 would be negative. ExchangeSectionCode counts sections
    // from 0, while the other two functions count from 1.
    if (c.index) {
      EXPECT_EQ(ExchangeSectionHeaderByIndex(c.index), c.header);
      EXPECT_EQ(ExchangeSectionCode(c.index - 1), c.code);
    }
  }
  EXPECT_EQ(ExchangeSectionHeaderByIndex(5), "\r\n");
  EXPECT_EQ(ExchangeModuleLabel(exRhythm), " Pulsaro");
}

// A blank name takes a default one, and an extension already there is recognised in capitals and
// not added twice.
TEST(ExchangeFile, FileNames) {
  EXPECT_EQ(ExchangeFileName("a"), "a.vcp");
  EXPECT_EQ(ExchangeFileName("  "), "Nouveau.vcp");
  EXPECT_EQ(ExchangeFileName("/x/cours.VCP"), "/x/cours.VCP");
}

// A new file gets all four sections at once; those not exported hold five empty lines under their
// header.
TEST(ExchangeFile, IntervalExportToANewFileWritesTheExactLines) {
  const QString path = testing::TestRoot() + "/" + ExchangeFileName("a");
  ASSERT_EQ(WriteExchangeSection(path, exInterval, IntervalExportLines(IntervalSample(), 0x0FF3),
                                 QString("Série d'été ") + QString(100, 'x')),
            TExchangeWriteResult::Written);
  const QByteArray bytes = ReadAll(path);
  // The description is cut to 100 characters: "Série d'été " takes 12, so 88 of the 100 x's
  // remain. The selection 0x0FF3 is written in decimal, 4083.
  const QStringList expected{"vocarisexport", "Série d'été " + QString(88, 'x'),
                             "[Spanivo]", "0028540101010000", "4083", "no used", "no used", "no used",
                             "[Justavo]", "", "", "", "", "",
                             "[Cantabo]", "", "", "", "", "",
                             "[Pulsaro]", "", "", "", "", ""};
  EXPECT_EQ(Lines(bytes), expected);
  // The description starts at byte 15, after the 13 letters of the magic line and its CR LF. The
  // accented letter takes one byte, so five bytes cover the five letters.
  EXPECT_EQ(bytes.mid(15, 5), QByteArray("S\xE9rie")) << "Windows-1252 on disk";
}

// Each exercise is exported over a freshly written full file, and the whole result is compared, so
// a change to a neighbouring section shows. The description passed in is ignored because the file
// already has one.
TEST(ExchangeFile, ExportReplacesOnlyItsSection) {
  const QString path = testing::TestRoot() + "/full.vcp";
  const TExchangeLines fresh{"n1", "n2", "n3", "n4", "n5"};
  for (int exercise = exInterval; exercise <= exRhythm; ++exercise) {
    // Lines after the rhythm section belong to it: a rhythm export drops them.
    WriteAll(path, Join(FullFile() + QStringList{"stray", ""}));
    ASSERT_EQ(WriteExchangeSection(path, exercise, fresh, "ignored"), TExchangeWriteResult::Written);
    QStringList expected = FullFile() + QStringList{"stray", ""};
    // The header is at 2 + 6 * exercise and its first line just after it: exercise 2 gives indices
    // 15 to 19. This needs the exercise constants to run from 0 to 3 in section order.
    const int first = 3 + 6 * exercise;
    for (int i = 0; i < 5; ++i) expected[first + i] = fresh[i];
    // Keeps indices 0 to 25, ending with the fifth rhythm line; the two extra entries at 26 and 27
    // go.
    if (exercise == exRhythm) expected = expected.mid(0, 26);
    EXPECT_EQ(Lines(ReadAll(path)), expected) << exercise;
  }
}

// One failed export aims at an existing file and one at a new path: the first must leave the old
// bytes intact, the second must leave no partial file behind.
TEST(ExchangeFile, AnExportThatDoesNotFitFailsAndKeepsTheOldFile) {
  const QString path = testing::TestRoot() + "/kept.vcp";
  ASSERT_EQ(WriteExchangeSection(path, exInterval, IntervalExportLines(IntervalSample(), 1), "ancien"),
            TExchangeWriteResult::Written);
  const QByteArray before = ReadAll(path);
  {
    // Lives only inside this block, so the checks after it run once the object is gone.
    testing::TDiskFull full(before.size() / 2);
    EXPECT_EQ(WriteExchangeSection(path, exRhythm, RhythmExportLines(1, 70, 4, "", "S0000010003AB")),
              TExchangeWriteResult::Failed);
    EXPECT_EQ(WriteExchangeSection(testing::TestRoot() + "/new.vcp", exInterval,
                                   IntervalExportLines(IntervalSample(), 1), "nouveau"),
              TExchangeWriteResult::Failed);
  }
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_FALSE(QFile::exists(testing::TestRoot() + "/new.vcp"));
}

TEST(ExchangeFile, LineFeedFilesAreReadAndShortLastSectionsCountEmpty) {
  const QString path = testing::TestRoot() + "/lf.vcp";
  // Indices 0 to 22 remain: the rhythm header at 20 and two lines after it. The three lines
  // lacking are read as empty strings.
  QStringList lines = FullFile().mid(0, 23);  // rhythm section cut after two lines
  lines[1] = "Cours été";
  WriteAll(path, Join(lines, "\n").replace("\xC3\xA9", "\xE9"));
  TExchangeFile file;
  ASSERT_EQ(ReadExchangeFile(path, file), TExchangeFileState::Valid);
  EXPECT_EQ(file.Description, "Cours été");
  EXPECT_EQ(file.Sections[exMelody][4], "old 2.5");
  EXPECT_EQ(file.Sections[exRhythm], (TExchangeLines{"old 3.1", "old 3.2", "", "", ""}));

  // An export into another section rewrites all line ends as CR LF and keeps the description, but
  // doesn't pad the short last section: the file still has 23 lines.
  ASSERT_EQ(WriteExchangeSection(path, exInterval, {"a", "b", "c", "d", "e"}), TExchangeWriteResult::Written);
  const QByteArray bytes = ReadAll(path);
  EXPECT_TRUE(bytes.startsWith("vocarisexport\r\nCours \xE9t\xE9\r\n[Spanivo]\r\na\r\n"));
  EXPECT_EQ(Lines(bytes).size(), 23);
}

// Each case is given to the reader and to an export of each exercise, since an export must refuse
// a file it can't recognise rather than overwrite it.
TEST(ExchangeFile, InvalidFilesAreRefusedAndLeftUnchanged) {
  QStringList wrongMagic = FullFile();
  wrongMagic[0] = "vocarisexport2";
  QStringList missingHeader = FullFile();
  missingHeader.removeAt(8);  // "[Justavo]" gone, the rest shifts up
  QStringList renamedHeader = FullFile();
  // One added space is enough to refuse the file: headers have to match exactly.
  renamedHeader[14] = "[Cantabo ]";
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"empty", ""},
               {"wrong magic line", Join(wrongMagic)},
               {"missing header", Join(missingHeader)},
               {"renamed header", Join(renamedHeader)},
               {"cut before the rhythm header", Join(FullFile().mid(0, 20))},
               {"not text", QByteArray("\x00\x01\x02", 3)}};
  const QString path = testing::TestRoot() + "/bad.vcp";
  for (const auto& c : cases) {
    WriteAll(path, c.bytes);
    TExchangeFile file;
    // A marker set beforehand, which shows that a refused read doesn't write into the caller's
    // object.
    file.Description = "kept";
    EXPECT_EQ(ReadExchangeFile(path, file), TExchangeFileState::Invalid) << c.name;
    EXPECT_EQ(file.Description, "kept") << c.name;
    for (int exercise = exInterval; exercise <= exRhythm; ++exercise)
      EXPECT_EQ(WriteExchangeSection(path, exercise, {"1", "2", "3", "4", "5"}), TExchangeWriteResult::Invalid)
          << c.name;
    EXPECT_EQ(ReadAll(path), c.bytes) << c.name;
  }
  // A file that isn't there is reported as Missing, a state apart from Invalid.
  TExchangeFile file;
  EXPECT_EQ(ReadExchangeFile(testing::TestRoot() + "/none.vcp", file), TExchangeFileState::Missing);
}

// Four exports build up one file, the first creating it, and each section is then parsed back.
// Most values return unchanged, but weights are stored as one digit per interval, so their amounts
// are lost.
TEST(ExchangeFile, EachSectionComesBackAsExported) {
  const QString path = testing::TestRoot() + "/round.vcp";
  std::array<uint8_t, 24> weights{};
  // Three unequal weights at both ends and in between: in the file each becomes a 1 at its
  // position, and 10, 35 and 1 all come back as 10.
  weights[0] = 10, weights[2] = 35, weights[23] = 1;
  const std::array<uint8_t, 11> steps{2, 4, 5, 7, 9, 11, 0, 0, 0, 0, 0};
  const uint32_t scaleWord = 0x1F070003;
  WriteExchangeSection(path, exInterval, IntervalExportLines(IntervalSample(), 513), "d");
  WriteExchangeSection(path, exIntonation,
                       IntonationMelodyExportLines(false, IntonationSample(), weights, scaleWord, steps, 41));
  WriteExchangeSection(path, exMelody,
                       IntonationMelodyExportLines(true, IntonationSample(), weights, scaleWord, steps, 7));
  WriteExchangeSection(path, exRhythm, RhythmExportLines(0x8421, 90, 4, "", "S0000010003AB"));

  TExchangeFile file;
  ASSERT_EQ(ReadExchangeFile(path, file), TExchangeFileState::Valid);
  EXPECT_EQ(file.Sections[exIntonation][1], "101000000000000000000001");
  // Steps are two hexadecimal digits each, closed by 00, so the eleventh semitone reads 0B and the
  // unused slots aren't written.
  EXPECT_EQ(file.Sections[exIntonation][3], "02040507090B00");
  EXPECT_EQ(file.Sections[exRhythm][3], "no used");

  TIntervalImport interval;
  ASSERT_TRUE(ParseIntervalSection(file.Sections[exInterval], interval));
  EXPECT_EQ(interval.Params, IntervalSample());
  EXPECT_EQ(interval.Selection, 513);

  // The two exercises share one sample and one parser. Their different instruments, 41 and 7,
  // would reveal sections that had been swapped.
  for (bool melody : {false, true}) {
    TIntonationMelodyImport tone;
    tone.Params = IntonationSample();  // bytes the long form lacks keep their values
    ASSERT_TRUE(ParseIntonationMelodySection(file.Sections[melody ? exMelody : exIntonation], melody, tone));
    EXPECT_EQ(tone.Params, IntonationSample()) << melody;
    std::array<uint8_t, 24> expected{};
    expected[0] = expected[2] = expected[23] = 10;  // open intervals come back with weight 10
    EXPECT_EQ(tone.Weights, expected);
    EXPECT_EQ(tone.ScaleWord, scaleWord);
    EXPECT_EQ(tone.Scale.Steps, steps);
    EXPECT_EQ(tone.Instrument, melody ? 7u : 41u);
  }

  TRhythmImport rhythm;
  ASSERT_TRUE(ParseRhythmSection(file.Sections[exRhythm], rhythm));
  EXPECT_EQ(rhythm.Options, 0x8421u);
  EXPECT_EQ(rhythm.Tolerance, 90);
  EXPECT_EQ(rhythm.BarsPerSeries, 4);
  EXPECT_EQ(rhythm.Pattern, "no used");
  EXPECT_EQ(rhythm.Series, "S0000010003AB");
}

// The results are filled with 99 first, so the zeros show that an empty line assigns its default
// rather than leaving the field alone.
TEST(ExchangeFile, ImportFillsDefaultsForEmptyOptionalLines) {
  const QString line1 = EncodeIntonationParamsLong(IntonationSample());
  TIntonationMelodyImport tone;
  tone.ScaleWord = 99, tone.Instrument = 99;
  // The weight text may be shorter than 24 digits: "1010" opens intervals 0 and 2 and leaves the
  // others at zero. The empty scale line gives the major scale.
  ASSERT_TRUE(ParseIntonationMelodySection({line1, "1010", "", "", ""}, false, tone));
  std::array<uint8_t, 24> weights{};
  weights[0] = weights[2] = 10;
  EXPECT_EQ(tone.Weights, weights);
  EXPECT_EQ(tone.ScaleWord, 0u);
  EXPECT_EQ(tone.Instrument, 0u);
  TScaleRecord major;
  DecodeScaleText("02040507090B00", major);
  EXPECT_EQ(tone.Scale, major);

  TRhythmImport rhythm;
  // An empty tolerance becomes 70. A line holding just a space counts as empty too, giving 5 bars
  // per series.
  ASSERT_TRUE(ParseRhythmSection({"12", "", " ", "P1", ""}, rhythm));
  EXPECT_EQ(rhythm.Options, 12u);
  EXPECT_EQ(rhythm.Tolerance, 70);
  EXPECT_EQ(rhythm.BarsPerSeries, 5);
}

// Parsing is all or nothing: one bad line refuses the section, and fields from the good lines
// before it must not reach the result. The fields checked hold a marker or their default value.
TEST(ExchangeFile, DamagedValuesRefuseTheWholeSection) {
  const QString interval = EncodeIntervalParams(IntervalSample());
  const QString tone = EncodeIntonationParamsLong(IntonationSample());
  // The selection must be a complete decimal number: empty, trailing letters, a minus sign and
  // 65536, one past the 16-bit range, are refused. The last case has a valid selection but letters
  // outside hexadecimal in its parameters.
  const TExchangeLines badIntervals[] = {
      {interval, "", "", "", ""},        {interval, "12a", "", "", ""}, {interval, "65536", "", "", ""},
      {interval, "-1", "", "", ""},      {"00285401010100GG", "1", "", "", ""}};
  for (const auto& lines : badIntervals) {
    TIntervalImport result;
    result.Selection = 77;
    EXPECT_FALSE(ParseIntervalSection(lines, result)) << lines[0].toStdString() << " / " << lines[1].toStdString();
    EXPECT_EQ(result.Selection, 77);
    EXPECT_EQ(result.Params, TIntervalParams{});
  }
  // Bad scale texts include a non-hexadecimal digit and an odd number of digits. The last two
  // cases are readable hexadecimal but hold 127 and 12, beyond the eleventh semitone.
  const TExchangeLines badTones[] = {{tone, "10x0", "0", "", "0"},    {tone, "1010", "lots", "", "0"},
                                     {tone, "1010", "0", "0204Z5", "0"}, {tone, "1010", "0", "020", "0"},
                                     {tone, "1010", "0", "", "piano"},   {"zz", "1010", "0", "", "0"},
                                     {tone, "1010", "0", "02047F", "0"},   {tone, "1010", "0", "0C", "0"}};
  for (const auto& lines : badTones) {
    TIntonationMelodyImport result;
    result.Instrument = 5;
    EXPECT_FALSE(ParseIntonationMelodySection(lines, false, result)) << lines[1].toStdString();
    EXPECT_EQ(result.Instrument, 5u);
    EXPECT_EQ(result.Weights, (std::array<uint8_t, 24>{}));
  }
  // The options line has no default, so an empty one is refused, unlike an empty tolerance or bar
  // count.
  const TExchangeLines badRhythms[] = {{"", "70", "5", "", ""}, {"x", "70", "5", "", ""},
                                       {"1", "fast", "5", "", ""}, {"1", "70", "5.5", "", ""}};
  for (const auto& lines : badRhythms) {
    TRhythmImport result;
    result.Pattern = "kept";
    EXPECT_FALSE(ParseRhythmSection(lines, result)) << lines[0].toStdString();
    EXPECT_EQ(result.Pattern, "kept");
  }
}

TEST(ExchangeFile, APatternWhoseFigureDevelopsIntoItselfRefusesTheSection) {
  // A single-note figure marked to develop would be developed into itself
  // for ever: the section is refused, whatever row holds it.
  const auto text = [](std::initializer_list<std::pair<int, int>> developed) {
    TPatternGrid grid{};
    grid[2][1].KeepMark = 1;  // quarters in two eighths: a usable pattern
    for (const auto& [row, column] : developed) grid[row - 1][column - 1].DevelopMark = 1;
    return EncodePatternText(PackPatternValues(grid), {}, {});
  };
  // Column 1 is tried in rows 1, 2, 7 and 13, once together with an acceptable mark, so one bad
  // mark is enough to refuse the pattern.
  const QString refused[] = {"8000000000C",  // the damaged file's pattern line, as it came
                             text({{1, 1}}), text({{2, 1}, {1, 2}}), text({{7, 1}}), text({{13, 1}})};
  for (const QString& pattern : refused) {
    TRhythmImport result;
    EXPECT_FALSE(ParseRhythmSection({"3", "", "", pattern, ""}, result)) << pattern.toStdString();
    EXPECT_TRUE(result.Pattern.isEmpty());
  }
  // Develop marks on figures of several notes are what patterns are made of.
  for (const QString& pattern : {text({}), text({{1, 2}, {2, 3}, {7, 9}, {13, 2}}), QString("no used")}) {
    TRhythmImport result;
    EXPECT_TRUE(ParseRhythmSection({"3", "", "", pattern, ""}, result)) << pattern.toStdString();
    EXPECT_EQ(result.Pattern, pattern);
  }
}

// The notice is a common opening followed by one of three endings: pattern lacking, series
// lacking, or both. It is empty when the section has both.
TEST(ExchangeFile, RhythmNoticeTellsWhatTheSectionLacks) {
  LanguageGuard english(1);
  // Fetched after the guard is set, because message texts depend on the current language.
  const QString head = GetMessageText(1159);
  const struct {
    QString pattern, series, notice;
  } cases[] = {{"no used", "S00000100030", head + GetMessageText(1160)},
               {"P12", "S00000100000", head + GetMessageText(1161)},
               {"P12", "", head + GetMessageText(1161)},
               {"no used", "S0000010zz", head + GetMessageText(1162)},
               {"P12", "S000001000A", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(RhythmSectionNotice({"1", "70", "5", c.pattern, c.series}), c.notice) << c.series.toStdString();
  // Pins one literal text; the expectations above take both sides from the message table and
  // wouldn't notice a wrong entry.
  EXPECT_EQ(GetMessageText(1160), "but it contains no rhythmic template.");
}

}  // namespace
}  // namespace vocaris
