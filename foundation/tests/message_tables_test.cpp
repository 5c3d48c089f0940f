/*
 * Checks the numbered message texts in French and English: which numbers have no text, that the
 * others are filled in, that selected texts match to the last blank, and that composed entries
 * equal their parts. Most checks call the two language functions directly. The last two tests go
 * through the functions that follow the global InterfaceLanguage, which they set with a guard so
 * that its former value returns.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/message_tables.h"
#include "foundation/text_codec.h"
#include "foundation/tests/language_guard.h"

namespace vocaris {
namespace {

// Gaps inside the number range. One test expects dashes for them and the next skips them, so a
// number that gains a text must leave this set.
const std::set<uint32_t> kMissing = {170, 1400, 1440, 1441, 1442, 1443, 1444, 1445, 1446, 1447, 1448, 1449};

TEST(MessageTables, NumbersOutsideTheTablesOrWithoutEntryGiveDashes) {
  const int negative = -5;
  // The cast turns -5 into 4294967291, so a negative number arrives as one far beyond the last
  // message.
  for (uint32_t n : {0u, kLastTrainingMessage + 1, 100000u, static_cast<uint32_t>(negative)}) {
    EXPECT_EQ(FrenchMessageText(n), "---") << n;
    EXPECT_EQ(EnglishMessageText(n), "---") << n;
  }
  for (uint32_t n : kMissing) {
    EXPECT_EQ(FrenchMessageText(n), "---") << n;
    EXPECT_EQ(EnglishMessageText(n), "---") << n;
  }
  // These two numbers do have an entry, but an empty one, so they give an empty string instead of
  // the dashes.
  for (uint32_t n : {869u, 1328u}) {
    EXPECT_EQ(FrenchMessageText(n), "") << n;
    EXPECT_EQ(EnglishMessageText(n), "") << n;
  }
}

TEST(MessageTables, EveryOtherNumberHasARealTextInBothLanguages) {
  for (uint32_t n = 1; n <= kLastTrainingMessage; ++n) {
    if (kMissing.count(n) || n == 869 || n == 1328) continue;
    const QString fr = FrenchMessageText(n), en = EnglishMessageText(n);
    EXPECT_FALSE(fr.isEmpty() || fr == "---") << n;
    EXPECT_FALSE(en.isEmpty() || en == "---") << n;
    // They must survive being written to the single-byte files.
    EXPECT_TRUE(IsWindows1252(fr) && IsWindows1252(en)) << n;
  }
}

TEST(MessageTables, QuotedTextsAreKeptWithTheirBlanksAndBreaks) {
  struct Case {
    uint32_t n;
    const char* fr;
    const char* en;
  };
  const Case cases[] = {
      {21, "dimanche ", "Sunday "},
      {13, "La sortie Midi demandée n'est pas disponible.\rElle est certainement utilisée par un autre "
           "programme.\r\r",
       "The output Midi requested is not available.\rIt is certainly used by another program.\r\r"},
      {1476, "Capture Audio\nIndisponible\nBrancher un\nmicrophone", "Audio capture\nunavailable\nPlug in\na microphone"},
      {266, "Compte-rendu de session", "Session report"},  // one blank between words
      {616, "Qui trouve la signature rythmique ?", "Who will find the time signature?"},
      {853, "est manquant", "is missing"},
      {855, "is missing", "est manquant"},  // the other language's words
      {866, "L'aide ne sera pas entièrement disponible dans cette langue",
       "L'aide ne sera pas entièrement disponible dans cette langue"},
      {1291, "VU", "OK"},
      {1330, "Do", "C"},
      {1338, "Fa dièse ", "F sharp "},
      {1287, "mode", "mode"},
  };
  // The comparison is exact, so a lost trailing blank or a \r turned into \n fails. The literals
  // hold accented letters in UTF-8 and need fromUtf8.
  for (const Case& c : cases) {
    EXPECT_EQ(FrenchMessageText(c.n), QString::fromUtf8(c.fr)) << c.n;
    EXPECT_EQ(EnglishMessageText(c.n), QString::fromUtf8(c.en)) << c.n;
  }
}

TEST(MessageTables, ComposedEntriesAreBuiltFromTheirParts) {
  // The loop variable is a pointer to one of the two functions, so each relation is checked within
  // one language and never mixes the two.
  for (auto text : {&FrenchMessageText, &EnglishMessageText}) {
    EXPECT_EQ(text(325), text(323) + text(324));
    EXPECT_TRUE(text(226).endsWith(text(225)));
    // Together with the line before, this shows that 226 puts words of its own in front of 225.
    EXPECT_GT(text(226).size(), text(225).size());
    EXPECT_TRUE(text(227).endsWith(text(225)));
    EXPECT_TRUE(text(830).endsWith(text(828) + "."));
    EXPECT_TRUE(text(831).endsWith(text(829) + " " + text(828) + "."));
    // 1215 joins three parts; 1216 leaves out the middle one, 1213.
    EXPECT_EQ(text(1215), text(1212) + text(1213) + text(1214));
    EXPECT_EQ(text(1216), text(1212) + text(1214));
    EXPECT_EQ(text(1225), text(1218) + text(1221) + text(1222) + text(1223));
    EXPECT_EQ(text(1226), text(1219) + text(1221) + text(1223));
    EXPECT_EQ(text(1227), text(1220) + text(1221) + text(1223) + "\r\r" + text(1224));
    QStringList instruments;
    // Sixteen names, separated by \r with none after the last.
    for (uint32_t n = 1251; n <= 1266; ++n) instruments << text(n);
    EXPECT_EQ(text(1275), instruments.join("\r"));
  }
  EXPECT_EQ(FrenchMessageText(1288), QString::fromUtf8("mode Harmonique"));
  EXPECT_EQ(FrenchMessageText(1289), QString::fromUtf8("mode Mélodique"));
  EXPECT_EQ(EnglishMessageText(1288), "Harmonic mode");
  EXPECT_EQ(EnglishMessageText(1289), "Melodic mode");
}

TEST(MessageTables, OnlyLanguageOneSelectsEnglish) {
  const struct {
    uint8_t lang;
    const char* expected;
  } cases[] = {{0, "dimanche "}, {1, "Sunday "}, {2, "dimanche "}, {255, "dimanche "}};
  for (const auto& c : cases) {
    // Made anew for each case and destroyed at the end of the pass, so no case inherits the
    // language of the one before.
    LanguageGuard guard(c.lang);
    EXPECT_EQ(GetMessageText(21), QString::fromUtf8(c.expected)) << int(c.lang);
    EXPECT_EQ(GetMessageText(0), "---");
  }
}

TEST(MessageTables, MonthNames) {
  {
    // The inner block ends this guard before the next one is made, so the second saves the
    // language the test started with.
    LanguageGuard guard(0);
    EXPECT_EQ(GetMonthName(1), "janvier");
    EXPECT_EQ(GetMonthName(12), QString::fromUtf8("décembre"));
  }
  LanguageGuard guard(1);
  EXPECT_EQ(GetMonthName(1), "January");
  EXPECT_EQ(GetMonthName(12), "December");
}

}  // namespace
}  // namespace vocaris
