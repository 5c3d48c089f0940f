/*
 * Checks the small shared helpers: percentages, dates and durations, names placed in sentences,
 * music theory tables, note values in ticks, text utilities and grid printing. Most tests run a
 * table of inputs and expected results, adding the input to the failure message.
 * Language-dependent helpers are called while a LanguageGuard is alive, with 0 for French and 1
 * for English. Output arguments are often preset to a marker such as 99, -1 or "kept", so that the
 * table can also show when a helper leaves them alone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using Lang = LanguageGuard;

// Exact halves go to the even neighbour: 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38. A
// whole of 0 gives 0 instead of dividing.
TEST(GeneralHelpers, PercentRoundsHalvesToEven) {
  const struct {
    uint16_t part, whole;
    int expected;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {1, 3, 33}, {2, 3, 67}, {20, 20, 100}, {0, 7, 0}, {1, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PercentOf(c.part, c.whole), c.expected) << c.part << "/" << c.whole;
}

// Covers borrowing between units, midnight and the end of a month. A zero start, or a finish equal
// to the start, counts as a session not begun, and its text is the same in both languages.
TEST(GeneralHelpers, SessionDurations) {
  const TDateTime day = EncodeDateTime(2024, 5, 10);
  // A TDateTime counts days, so a clock time is added as its seconds divided by 86400: 12:00:00
  // adds 43200 / 86400 = 0.5. Such fractions are rarely exact, so the expected whole seconds also
  // test the rounding.
  auto at = [&](int dayOffset, int h, int m, int s) { return day + dayOffset + (h * 3600 + m * 60 + s) / 86400.0; };
  const struct {
    TDateTime start, finish;
    const char* fr;
    const char* en;
  } cases[] = {
      {at(0, 10, 5, 0), at(0, 11, 5, 30), "1 h  0 mn  30 s", "1 h  0 m  30 s"},
      {at(0, 10, 5, 30), at(0, 11, 5, 10), "0 h  59 mn  40 s", "0 h  59 m  40 s"},
      {at(0, 23, 50, 0), at(1, 0, 10, 0), "0 h  20 mn  0 s", "0 h  20 m  0 s"},
      {at(0, 10, 5, 10), at(0, 10, 5, 52), "42  s", "42  s"},
      {at(0, 10, 5, 10), at(0, 10, 5, 10), "Session non commencée ", "Session non commencée "},
      {0, at(0, 10, 5, 10), "Session non commencée ", "Session non commencée "},
      // Across the end of a month the next day has a smaller day number.
      {EncodeDateTime(2024, 5, 31, 23, 59, 0), EncodeDateTime(2024, 6, 1, 0, 1, 5), "0 h  2 mn  5 s", "0 h  2 m  5 s"},
  };
  for (const auto& c : cases) {
    Lang fr(0);
    EXPECT_EQ(FormatSessionDuration(c.start, c.finish), QString::fromUtf8(c.fr));
    // Built while the French guard is still alive; C++ destroys the two in reverse order at the
    // end of each pass.
    Lang en(1);
    EXPECT_EQ(FormatSessionDuration(c.start, c.finish), QString::fromUtf8(c.en));
  }
}

// Two spaces follow the day number in both languages. Minutes are padded to two digits and hours
// aren't.
TEST(GeneralHelpers, DayDatesAndHours) {
  const TDateTime t = EncodeDateTime(2003, 3, 3, 9, 5, 0);
  {
    // The inner block ends the English guard before the French one is created.
    Lang en(1);
    EXPECT_EQ(FormatDayDate(t), "Monday 3  March 2003");
    EXPECT_EQ(FormatHourMinute(t), "9:05");  // an English clock, not "9 h 05 mn"
  }
  Lang fr(0);
  EXPECT_EQ(FormatDayDate(t), "lundi 3  mars 2003");
  EXPECT_EQ(FormatDayDate(EncodeDateTime(2024, 12, 15)), QString::fromUtf8("dimanche 15  décembre 2024"));
  EXPECT_EQ(FormatHourMinute(t), "9 h 05 mn");
  // Seconds are dropped, not rounded: 23:59:59 stays at 59 minutes rather than becoming midnight.
  EXPECT_EQ(FormatHourMinute(EncodeDateTime(2003, 3, 3, 23, 59, 59)), "23 h 59 mn");
}

// The name is trimmed before its first letter is judged, and an accented capital counts as a
// vowel. The English lead is never shortened, and an empty name adds neither text nor marks.
TEST(GeneralHelpers, FrenchElidesBeforeANameStartingWithAVowel) {
  // [ and ] stand for the marks around the name (left-to-right mark and
  // first strong isolate, then pop directional isolate).
  const struct {
    const char *lead, *name, *text;
  } cases[] = {
      {"Le dossier de ", "Élodie", "Le dossier d'[Élodie]"}, {"Le dossier de ", " anne ", "Le dossier d'[anne]"},
      {"Le dossier de ", "Paul", "Le dossier de [Paul]"},     {"The profile of ", "Anne", "The profile of [Anne]"},
      {"Le dossier de ", "", "Le dossier de "},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text)
                             .replace('[', QString(QChar(0x200E)) + QChar(0x2068))
                             .replace(']', QChar(0x2069));
    EXPECT_EQ(BeforeName(QString::fromUtf8(c.lead), QString::fromUtf8(c.name)), text) << c.name;
  }
}

// A Hebrew or Arabic name at the head of a French or English sentence: the
// sentence keeps its left-to-right direction, whether the direction is taken
// from the first strong letter or with the isolates looked through, and the
// name is one isolated run.
TEST(GeneralHelpers, ARightToLeftNameLeavesTheSentenceLeftToRight) {
  // Looks at characters one by one, including those inside an isolate. The left-to-right mark
  // U+200E is itself a strong left-to-right character, so it settles the answer before the name is
  // reached; without it a Hebrew or Arabic name would come first and return true.
  auto firstStrongIsRightToLeft = [](const QString& text) {
    for (const QChar c : text) {
      if (c.direction() == QChar::DirL) return false;
      if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) return true;
    }
    return false;
  };
  // The Latin name is a control: it must be wrapped in the same isolate marks as the two
  // right-to-left names.
  for (const char* name : {"ליאת כהן", "ليلى حداد", "Zoé"}) {
    const QString n = QString::fromUtf8(name);
    for (const QString& text : {NameInText(n) + QString::fromUtf8(", cette séance n'est pas encore enregistrée."),
                                NameInText(n) + QStringLiteral(", this session has not been saved yet."),
                                BeforeName(QStringLiteral("The profile of "), n)}) {
      EXPECT_FALSE(text.isRightToLeft()) << text.toStdString();
      EXPECT_FALSE(firstStrongIsRightToLeft(text)) << text.toStdString();
      EXPECT_TRUE(text.contains(QChar(0x2068) + n + QChar(0x2069))) << text.toStdString();
    }
  }
  // A blank name gives an empty string, not a pair of marks around nothing.
  EXPECT_EQ(NameInText(QStringLiteral("  ")), QString());
}

// A stored name inside a sentence is quoted in the sentence's language and set
// apart in its own direction.
TEST(GeneralHelpers, AStoredNameIsQuotedInTheSentencesLanguage) {
  const QString name = QString::fromUtf8("Noires-croches");
  // The expected run: left-to-right mark, isolate start, name, isolate end. The quotation marks go
  // outside it, so they follow the sentence's direction and not the name's.
  const QString set = QChar(0x200E) + (QChar(0x2068) + name + QChar(0x2069));
  {
    LanguageGuard fr(0);
    // French guillemets have a no-break space on their inner side; the English curly quotes have
    // none.
    EXPECT_EQ(QuotedNameInText(name), QString::fromUtf8("«\u00A0") + set + QString::fromUtf8("\u00A0»"));
  }
  {
    LanguageGuard en(1);
    EXPECT_EQ(QuotedNameInText(name), QChar(0x201C) + set + QChar(0x201D));
  }
  EXPECT_EQ(QuotedNameInText(QStringLiteral(" ")), QString());
}

// A report's title as a file's name: what a parent can type and a FAT or
// exFAT stick takes, the name's letters kept (joiners included).
TEST(GeneralHelpers, ATitleBecomesAFileNameWithoutMarksOrCharactersASticksRefuses) {
  const struct {
    QString title;
    QString file;
  } cases[] = {
      {QStringLiteral("Activité Pulsaro - Lecture rythmique\u00A0: ") + NameInText(QStringLiteral("Lucie Bernard")),
       QStringLiteral("Activité Pulsaro - Lecture rythmique - Lucie Bernard")},
      {QStringLiteral("Pulsaro activity - Rhythm reading: ") + NameInText(QString::fromUtf8("ليلى حداد")),
       QString::fromUtf8("Pulsaro activity - Rhythm reading - ليلى حداد")},
      {QStringLiteral("Report: ") + NameInText(QStringLiteral("A/B \"C\" <d>*?|\\e\tf.")),
       QStringLiteral("Report - A B C d e f")},
      {QStringLiteral("Relevé\u202F: ") + NameInText(QString::fromUtf8("می\u200Cخواهم")),
       QString::fromUtf8("Relevé - می\u200Cخواهم")},
  };
  for (const auto& c : cases) EXPECT_EQ(PortableFileName(c.title), c.file) << c.title.toStdString();
}

// Intervals 1 to 24 have names, and bit 128 is ignored: 12 + 128 is still the octave.
TEST(GeneralHelpers, IntervalNames) {
  const struct {
    int interval;
    const char* fr;
    const char* en;
  } cases[] = {
      {1, "2nde mineure", "minor 2nd"},      {3, "3rce mineure", "minor 3rd"},
      {6, "4rte augmentée / 5nte diminuée", "augmented 4th / diminished 5th"}, {7, "5nte juste", "perfect 5th"},
      {12 + 128, "8ave juste", "perfect octave"}, {14, "9ème majeure", "major 9th"},
      {18, "11ème augmentée / 12ème diminuée", "augmented 11th / diminished 12th"},  {24, "15ème juste", "perfect 15th"},
  };
  for (const auto& c : cases) {
    QString text;
    {
      Lang fr(0);
      GetIntervalName(c.interval, text);
      EXPECT_EQ(text, QString::fromUtf8(c.fr));
    }
    Lang en(1);
    GetIntervalName(c.interval, text);
    EXPECT_EQ(text, QString::fromUtf8(c.en));
  }
  // Just outside the range on both sides. 128 without its top bit is 0, so it has no name either,
  // and the text stays as it was.
  for (int untouched : {0, 25, 127, 128}) {
    QString text = "kept";
    GetIntervalName(untouched, text);
    EXPECT_EQ(text, "kept") << untouched;
  }
}

// Names must match exactly, in case, language and even trailing space: "F sharp " gives 7, but "F
// sharp" keeps the index passed in, 99. Indices count semitones from C as 1.
TEST(GeneralHelpers, TonicIndexFromTheExactName) {
  Lang en(1);
  const struct {
    const char* name;
    uint8_t index;
  } cases[] = {{"C", 1}, {"F sharp ", 7}, {"F sharp", 99}, {"B", 12}, {"A flat", 9}, {"c", 99}};
  for (const auto& c : cases) {
    EXPECT_EQ(TonicIndexFromName({QString::fromUtf8(c.name), 99}).Index, c.index) << c.name;
  }
  Lang fr(0);
  EXPECT_EQ(TonicIndexFromName({QString::fromUtf8("Ré dièse"), 0}).Index, 4);
  EXPECT_EQ(TonicIndexFromName({"D sharp", 5}).Index, 5);  // English name while French
}

// The kind is the code of the largest note value in the bar, and the extra is what remains, in
// ticks of 1536 to a whole note. 7/8 is 1344 ticks: code 2 takes 768 and 576 remain. 5/4 is 1920:
// code 8 takes 1152 and 768 remain. Signatures outside the supported ones, and those with a zero,
// give kind 1 and no extra.
TEST(GeneralHelpers, TimeSignatureBeatKinds) {
  const struct {
    uint8_t n, d, kind;
    float extra;
  } cases[] = {
      {4, 4, 1, 0},  {2, 2, 1, 0},  {2, 4, 2, 0},    {3, 4, 8, 0},  {6, 8, 8, 0},   {12, 8, 7, 0},
      {3, 8, 9, 0},  {5, 4, 8, 768}, {9, 8, 8, 576}, {7, 8, 2, 576}, {17, 8, 1, 0}, {25, 16, 1, 0},
      {11, 8, 1, 576}, {15, 16, 8, 288}, {0, 4, 1, 0}, {4, 0, 1, 0},
  };
  for (const auto& c : cases) {
    float extra = -1;
    EXPECT_EQ(TimeSignatureBeatKind(c.n, c.d, extra), c.kind) << int(c.n) << "/" << int(c.d);
    EXPECT_EQ(extra, c.extra) << int(c.n) << "/" << int(c.d);
  }
}

// A duration below the smallest value, a negative one or one with a fraction gives code 0 and
// leaves -1 in the remainder. Otherwise 400 is code 3, 384 ticks, with 16 over. The remainder
// isn't simply the rest after the value: 3000 gives code 7, 2304 ticks, but a remainder of 312
// rather than 696.
TEST(GeneralHelpers, LargestValuesInDurations) {
  const struct {
    float duration;
    uint8_t code;
    float remainder;
  } cases18[] = {{400, 3, 16}, {31, 0, -1}, {100.5, 0, -1}, {3000, 7, 312}, {32, 18, 0},
                 {84, 12, 0},  {1536, 1, 0}, {2687, 7, 383}, {-64, 0, -1}},
    cases24[] = {{20, 16, 2}, {7, 0, -1}, {8, 24, 0}, {12, 8, 0}, {3000, 9, 312}, {1535, 10, 191}};
  // The two functions number their codes differently: 3000 ticks is code 7 in the first and 9 in
  // the short form, whose codes reach down to 8 ticks at code 24.
  for (const auto& c : cases18) {
    float remainder = -1;
    EXPECT_EQ(LargestValueInDuration(c.duration, remainder), c.code) << c.duration;
    EXPECT_EQ(remainder, c.remainder) << c.duration;
  }
  for (const auto& c : cases24) {
    float remainder = -1;
    EXPECT_EQ(LargestValueInShortDuration(c.duration, remainder), c.code) << c.duration;
    EXPECT_EQ(remainder, c.remainder) << c.duration;
  }
}

// Codes come in three groups of six, each halving from its first value: plain from 1536, dotted
// from 2304, triplet from 1024. Code 6 is thus 1536 / 32 = 48. Codes 0 and 19 lie outside and give
// zero for both results.
TEST(GeneralHelpers, ValueCodesAndTheirDurationsAgree) {
  const struct {
    uint8_t code;
    float ticks;
    uint8_t group;
  } cases[] = {{0, 0, 0}, {1, 1536, 1}, {6, 48, 1}, {7, 2304, 2}, {12, 72, 2}, {13, 1024, 3}, {18, 32, 3}, {19, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ValueCodeDuration(c.code), c.ticks) << int(c.code);
    EXPECT_EQ(ValueCodeGroup(c.code), c.group) << int(c.code);
  }
  // Every value's own duration leads back to its code.
  for (uint8_t code = 1; code <= 18; ++code) {
    float remainder = -1;
    EXPECT_EQ(LargestValueInDuration(ValueCodeDuration(code), remainder), code);
    EXPECT_EQ(remainder, 0);
  }
  EXPECT_EQ(DurationFromFraction(3, 8), 576);
  EXPECT_EQ(DurationFromFraction(1, 3), 512);
  // 1536 * 2 / 7 is 438.86, so rounding would give 439.
  EXPECT_EQ(DurationFromFraction(2, 7), 438);  // truncated
}

// Count includes the tonic, which isn't stored among the steps: the major scale counts 7 with 6
// steps, the twelve-note scale 12 with 11. Type and tonic are looked up independently, so an
// unknown one leaves its own output unchanged while the other is still set.
TEST(GeneralHelpers, ScaleDefinitions) {
  TScaleRecord scale;
  uint8_t pitch = 99;
  GetScaleDefinition(0, 1, pitch, scale);
  EXPECT_EQ(scale, (TScaleRecord{7, {2, 4, 5, 7, 9, 11}}));
  EXPECT_EQ(pitch, 0);
  GetScaleDefinition(10, 20, pitch, scale);
  EXPECT_EQ(scale, (TScaleRecord{5, {1, 5, 7, 8}}));
  EXPECT_EQ(pitch, 0);
  GetScaleDefinition(5, 0, pitch, scale);
  EXPECT_EQ(scale.Count, 12);
  EXPECT_EQ(scale.Steps[10], 11);
  EXPECT_EQ(pitch, 11);
  const TScaleRecord before = scale;
  GetScaleDefinition(12, 16, pitch, scale);  // unknown type: scale kept, pitch still set
  EXPECT_EQ(scale, before);
  EXPECT_EQ(pitch, 9);
  GetScaleDefinition(1, 21, pitch, scale);  // unknown tonic: pitch kept
  EXPECT_EQ(pitch, 9);
}

// Zero and negative numbers have no binary text.
TEST(GeneralHelpers, SmallConveniences) {
  const struct {
    int64_t value;
    const char* text;
  } binary[] = {{0, ""}, {-3, ""}, {1, "1"}, {5, "101"}, {6, "110"}, {256, "100000000"}};
  for (const auto& b : binary) EXPECT_EQ(IntToBinaryText(b.value), b.text);

  // Positions count from 1. A count past the end is clipped, so position 3 with 100 leaves "ab";
  // position 0, a position past the end or a count of 0 removes nothing.
  const struct {
    uint16_t index, count;
    const char* result;
  } deletions[] = {{1, 2, "cdef"}, {3, 100, "ab"}, {6, 1, "abcde"}, {7, 1, "abcdef"}, {0, 2, "abcdef"}, {2, 0, "abcdef"}};
  for (const auto& d : deletions) {
    QString text = "abcdef";
    DeleteChars(text, d.index, d.count);
    EXPECT_EQ(text, d.result) << d.index << "," << d.count;
  }
  EXPECT_TRUE(ByteToBool(2));
  EXPECT_FALSE(ByteToBool(0));
  EXPECT_FALSE(IsWindowsBefore2000());
}

// The test environment records the dialog instead of waiting for a click. The size is asserted
// first because the next line reads entry 0.
TEST(GeneralHelpers, MessageBoxGoesThroughTheDialogSeam) {
  ShowMessageBox("Problème", DialogType::Error, DialogButton::OK);
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].type, DialogType::Error);
}

// Draws on a white image and samples pixels rather than comparing with a stored picture, so small
// differences in font rendering don't matter.
TEST(GeneralHelpers, PrintStringGridDrawsScaledLinesAndTexts) {
  QImage image(400, 300, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TStringGridData grid;
  grid.ColCount = 3;
  grid.RowCount = 2;
  grid.DefaultColWidth = 50;
  grid.DefaultRowHeight = 20;
  grid.Width = 150;
  grid.Height = 40;
  grid.Cells = {{"A", "", ""}, {"", "", "WWW"}};
  QPainter p(&image);
  QFont font("Liberation Sans");
  font.setPixelSize(60);  // too tall for a 40-pixel row: shrunk while drawing
  p.setFont(font);
  // The grid's origin is (10, 20) and both scales are 2, turning 50 x 20 cells into 100 x 40
  // pixels. Column lines are then at x = 10, 110, 210 and 310, row lines at y = 20, 60 and 100.
  PrintStringGrid(p, grid, 10, 20, 2, 2, 1);
  EXPECT_EQ(p.font().pixelSize(), 60);  // restored
  // Painting has to end before the image is read.
  p.end();

  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  // Frame 300 x 80 at (10, 20); column lines every 100, row line at 40 down.
  EXPECT_TRUE(dark(10, 50));
  EXPECT_TRUE(dark(310, 50));
  EXPECT_TRUE(dark(110, 30));
  EXPECT_TRUE(dark(210, 90));
  EXPECT_TRUE(dark(60, 60));
  EXPECT_FALSE(dark(60, 110));  // below the grid
  // Some ink of each text inside its cell, none in empty cells.
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (dark(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(12, 22, 108, 58));    // "A"
  EXPECT_FALSE(inkIn(112, 22, 208, 58));  // empty
  // Cells are indexed by row, then column, so this text belongs in the second row and third
  // column.
  EXPECT_TRUE(inkIn(212, 62, 308, 98));   // "WWW"
}

}  // namespace
}  // namespace vocaris
