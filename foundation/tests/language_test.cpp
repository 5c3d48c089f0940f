/*
 * Checks how the stored language choice and the presence of the English help together decide the
 * language code and the help file name. Further tests cover the notice sent on a language change
 * and the translation of Qt's own dialogs. They work on shared state: the registry, the test
 * program folder and the global InterfaceLanguage.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

void StoreLanguage(int value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  reg.WriteInteger("Vocar_Lang", value);
}

// Opening for writing creates the file, which stays empty: its presence is enough for the test
// that uses it.
void PutEnglishHelp() {
  ASSERT_TRUE(QDir().mkpath(testing::TestProgramFolder() + "/help/Vocaris_eng"));
  QFile f(testing::TestProgramFolder() + "/help/Vocaris_eng/index.html");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Language, ReadsTheStoredChoiceWhenTheEnglishHelpIsThere) {
  PutEnglishHelp();
  const struct {
    int stored;  // -1: no value stored
    uint8_t result;
    const char* help;
  } cases[] = {{-1, 0, "Vocaris.chm"}, {0, 0, "Vocaris.chm"}, {1, 1, "Vocaris_eng.chm"},
               {257, 1, "Vocaris_eng.chm"}, {2, 2, "Vocaris.chm"}};
  for (const auto& c : cases) {
    // Without this, the case with -1 could read a value left from before. 257 is 0x101, whose low
    // byte 1 means English; 2 is kept as 2 but gets the French help file.
    TRegistry().DeleteKey("Software\\Vocaris");
    if (c.stored >= 0) StoreLanguage(c.stored);
    EXPECT_EQ(ReadLanguageSetting(), c.result) << c.stored;
    EXPECT_EQ(CurrentHelpFileName(), c.help) << c.stored;
  }
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
}

TEST(Language, WithoutTheEnglishHelpEveryoneGetsFrenchAndOnlyEnglishUsersAreTold) {
  StoreLanguage(0);
  EXPECT_EQ(ReadLanguageSetting(), 255);
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris.chm");
  EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());

  StoreLanguage(1);
  EXPECT_EQ(ReadLanguageSetting(), 255);
  EXPECT_EQ(CurrentHelpFileName(), "Vocaris.chm");
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  // Bilingual: "Le fichier ... est manquant" then "The file ... is missing".
  EXPECT_EQ(testing::Dialogs().Shown()[0].text,
            "Le fichier Vocaris_eng.chm est manquant\r\nThe file Vocaris_eng.chm is missing");
}

TEST(Language, AChangeOfLanguageIsAnnouncedOnceToTheListeningWindows) {
  InterfaceLanguage = 0;
  int notices = 0;
  // Declared after the counter, so it is destroyed first and its connection ends while the counter
  // still exists.
  QObject listener;
  QObject::connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, &listener,
                   [&] { ++notices; });
  SetInterfaceLanguage(1);
  EXPECT_EQ(InterfaceLanguage, 1);
  SetInterfaceLanguage(1);  // no change, no notice
  SetInterfaceLanguage(0);
  EXPECT_EQ(notices, 2);
}

TEST(Language, TheToolkitsOwnDialogsSpeakTheInterfaceLanguage) {
  // A lambda, so that each check translates anew under the translation then in force.
  const auto previewTitle = [] { return QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"); };
  ASSERT_TRUE(UseToolkitTranslation(0));
  EXPECT_EQ(previewTitle(), QString::fromUtf8("Aperçu avant impression"));
  ASSERT_TRUE(UseToolkitTranslation(1));
  EXPECT_EQ(previewTitle(), "Print Preview");
  ASSERT_TRUE(UseToolkitTranslation(255));  // French without a language choice
  EXPECT_EQ(previewTitle(), QString::fromUtf8("Aperçu avant impression"));
  UseToolkitTranslation(1);
}

}  // namespace
}  // namespace vocaris
