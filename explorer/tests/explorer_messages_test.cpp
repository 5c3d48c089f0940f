/*
 * Checks that message numbers give the expected French and English texts, that numbers without a
 * text give "-?-", and that one language switch governs both the explorer's own messages and the
 * shared ones.
 */
#include <gtest/gtest.h>

#include "explorer/explorer_messages.h"

namespace vocaris {
namespace {

TEST(ExplorerMessages, TextsAndTheMissingOnesInBothLanguages) {
  const struct {
    uint32_t number;
    const char* french;
    const char* english;
  } cases[] = {
      {5001, "Ce programme est déjà en cours d'exécution !", "This program is already running !"},
      {5013, "Base sur l'ordinateur du réseau :", "Database on the network computer:"},
      {5070, "Cantabo : Dictée mélodique à 1 voix", "Cantabo : Melodic dictation, 1 voice"},
      {5053, "gauche\r\ncentré\r\ndroite\r\n", "left\r\ncenter\r\nright\r\n"},
      {50206, "Configuration Imprimante", "Printer Setup"},
      {5026, "-?-", "-?-"},
      {5000, "-?-", "-?-"},
      {5082, "-?-", "-?-"},
      {5090, "-?-", "-?-"},
      {1, "-?-", "-?-"},
  };
  // Both lookups name their language, so this test does not depend on the current setting; the
  // streamed number tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(OptelLangFr(c.number), QString::fromUtf8(c.french)) << c.number;
    EXPECT_EQ(OptelLangEn(c.number), QString::fromUtf8(c.english)) << c.number;
  }
}

TEST(ExplorerMessages, BothLanguageBytesMoveTogether) {
  SetExplorerLanguages(1);
  EXPECT_EQ(OptelLanguage(5015), "Language");
  EXPECT_EQ(GetMessageText(84), EnglishMessageText(84));
  // Going back to 0 tests the other direction and leaves French set for later tests.
  SetExplorerLanguages(0);
  EXPECT_EQ(OptelLanguage(5015), "Langue");
  EXPECT_EQ(GetMessageText(84), FrenchMessageText(84));
}

}  // namespace
}  // namespace vocaris
