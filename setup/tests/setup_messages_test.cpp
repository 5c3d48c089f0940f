/*
 * Checks the texts of the installer and the uninstaller, the choice of their language, and the
 * code that reports which registry stores can be written. The current language of each program is
 * a global of its own, so the first test sets both back to 0 when done. The other text tests ask
 * the French and English tables directly and do not depend on those globals. The rights test makes
 * the stores unwritable one after the other through environment variables.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/registry.h"
#include "setup/setup_messages.h"
#include "setup/setup_rights.h"

namespace vocaris {
namespace {

TEST(SetupMessages, TablesFollowTheirLanguageAndAnswerQuestionMarkForUnknownIds) {
  NstaLanguage = 0;
  EXPECT_EQ(Nsta_Language(146), "Annuler");
  NstaLanguage = 1;
  EXPECT_EQ(Nsta_Language(146), "Cancel");
  // An id without a text gives "?" and not an empty string, which the later tests use to detect a
  // missing text.
  EXPECT_EQ(Nsta_Language(102), "?");
  NstaLanguage = 0;
  EXPECT_EQ(UnInstall_Lang(9002), "Oui");
  // Changes the uninstaller's texts only; the installer's language was set separately above.
  UnInstallLanguage = 1;
  EXPECT_EQ(UnInstall_Lang(9002), "Yes");
  EXPECT_EQ(UnInstall_Lang(9099), "?");
  UnInstallLanguage = 0;
  // The support address stands in the texts that name it.
  EXPECT_TRUE(Nsta_English(509).endsWith(QString("\r   ") + kSupportAddress));
}

TEST(SetupMessages, TheUninstallersTextsSayWhatIsTrueHereInTheirOwnLanguage) {
  // No Windows place, no document the package does not ship, no French left in English.
  for (int id : {9004, 9005}) {
    for (const QString& text : {UnInstall_Lang_fra(id), UnInstall_Lang_eng(id)}) {
      EXPECT_FALSE(text.contains(".rtf")) << id;
      EXPECT_FALSE(text.contains("Panneau de configuration") || text.contains("Control panel", Qt::CaseInsensitive))
          << id;
    }
    const QString english = UnInstall_Lang_eng(id);
    // "Ces " keeps its capital and its space, so that only the French word at the start of a
    // phrase matches.
    for (const char* french : {"essayez", "données", "susceptibles", "Ces "})
      EXPECT_FALSE(english.contains(french)) << id << " " << french;
  }
  EXPECT_TRUE(UnInstall_Lang_eng(9004).contains("package tools"));
  EXPECT_TRUE(UnInstall_Lang_fra(9004).contains("outil des paquets"));
}

// The texts of a search for the package that finds nothing: what Netstall
// looks for and where, with no place, word or typo of another system, and
// no French left in English.
TEST(SetupMessages, TheInstallersPackageSearchTextsSayWhatIsTrueHere) {
  for (int id = 512; id <= 520; ++id) {
    for (const QString& text : {Nsta_French(id), Nsta_English(id)}) {
      for (const char* wrong : {"pesrsiste", "wrong.s", "compression", "C:\\", "Temp", "inosp25", "\"\"", ".isl",
                                "Local Settings"})
        EXPECT_FALSE(text.contains(wrong)) << id << " " << wrong << ": " << text.toStdString();
    }
    // The spaces around the short words matter: " le " must not match inside "file", nor " du "
    // inside "during".
    for (const char* french : {" le ", " du ", "dossier", "paquet", "n'"})
      EXPECT_FALSE(Nsta_English(id).contains(french)) << id << " " << french;
  }
  for (const QString& text : {Nsta_French(512), Nsta_English(512)}) {
    EXPECT_TRUE(text.contains("\"Vocaris.deb\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Netstall")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString("\r   ") + kSupportAddress)) << text.toStdString();
  }
}

TEST(SetupMessages, TheLocaleChoosesTheInstallersLanguage) {
  EXPECT_EQ(InstallerLanguageFromLocale("français"), 0);
  EXPECT_EQ(InstallerLanguageFromLocale("Français"), 0);
  EXPECT_EQ(InstallerLanguageFromLocale("English"), 1);
  // A locale that is not French gets English, German included.
  EXPECT_EQ(InstallerLanguageFromLocale("Deutsch"), 1);
}

TEST(SetupMessages, TheUninstallerSpeaksTheUsersChoiceElseTheLocales) {
  // A stored 0 or 1 wins over the locale: 1 gives English even under "français". The stored 7 is
  // no language, so the locale "English" decides, as it does when nothing is stored.
  const struct {
    std::optional<int> setting;
    const char* locale;
    int language;
  } cases[] = {{1, "français", 1}, {0, "English", 0}, {7, "English", 0}, {std::nullopt, "English", 1},
               {std::nullopt, "français", 0}, {std::nullopt, "Deutsch", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(UninstallerLanguage(c.setting, QString::fromUtf8(c.locale)), c.language)
        << c.setting.value_or(-1) << " " << c.locale;
}

// The texts that follow the package tools exist in both languages, each in its own.
TEST(SetupMessages, ThePackageToolsTextsExistInBothLanguages) {
  for (int id = 170; id <= 183; ++id) {
    EXPECT_NE(Nsta_French(id), "?") << id;
    EXPECT_NE(Nsta_French(id), Nsta_English(id)) << id;
  }
  for (int id = 9017; id <= 9029; ++id) {
    EXPECT_NE(UnInstall_Lang_fra(id), "?") << id;
    EXPECT_NE(UnInstall_Lang_fra(id), UnInstall_Lang_eng(id)) << id;
  }
}

TEST(SetupRights, TheCodeSaysWhichStoreCanBeWrittenAndLeavesNothingBehind) {
  // 4095 is 0xFFF, all twelve bits set: every step of the check succeeded.
  EXPECT_EQ(TestRegistryRights(), 4095);
  TRegistry machine(RegistryRoot::LocalMachine);
  EXPECT_FALSE(machine.KeyExists("SOFTWARE\\DeleteMe"));
  TRegistry user(RegistryRoot::CurrentUser);
  EXPECT_FALSE(user.KeyExists("SOFTWARE\\DeleteMe"));
  // A machine store that cannot be written: the telling value 3135.
  qputenv("VOCARIS_REGISTRY_MACHINE", "/dev/null/machine.reg.ini");
  // 3135 is 0xC3F, which is 4095 less the four bits 0x40 to 0x200. As /dev/null is not a folder,
  // no file can be made below it, even by root.
  EXPECT_EQ(TestRegistryRights(), 3135);
  EXPECT_FALSE(HasFullRights());
  // The machine store stays unwritable, so from here on neither can be written.
  qputenv("VOCARIS_REGISTRY_USER", "/dev/null/user.reg.ini");
  const int none = TestRegistryRights();
  EXPECT_EQ(none & 0x4, 0);
  const struct {
    int code;
    int message;
  } cases[] = {{3135, 500}, {4095, 501}, {none, 503}, {0x0FFF & ~0x40, 502}};
  // The last case, 4031, lacks only bit 0x40 and gets the message 502, while 3135, which lacks
  // that bit too, has its own message 500.
  for (const auto& c : cases) EXPECT_EQ(RightsReportNumber(c.code), c.message) << c.code;
}

}  // namespace
}  // namespace vocaris
