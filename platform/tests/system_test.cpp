#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(System, CompanionsAreFoundInTheProgramFolderOnly) {
  const QString dir = testing::TestProgramFolder();
  const struct {
    const char* documented;
    const char* file;
  } cases[] = {{"Sonoprobe.exe", "Sonoprobe"},
               {"VOCARUPDATE.DLL", "libVocarUpDate.so"},
               {"VocarMid.dll", "libVocarMid.so"},
               {"ReportVocarExplorer.exe", "ReportVocarExplorer"},
               {"Vocaris.chm", "Vocaris.chm"}};
  for (const auto& c : cases) EXPECT_EQ(CompanionPath(c.documented), dir + "/" + c.file) << c.documented;
}

TEST(System, ComputerNameIsUpperCaseAndAtMostFifteenCharacters) {
  qputenv("VOCARIS_COMPUTER_NAME", "salle-de-musique-2");
  EXPECT_EQ(ComputerName(), "SALLE-DE-MUSIQU");
}

TEST(System, AdministratorRightsCanBeForced) {
  qputenv("VOCARIS_ADMIN", "0");
  EXPECT_FALSE(IsUserAdministrator());
  qputenv("VOCARIS_ADMIN", "1");
  EXPECT_TRUE(IsUserAdministrator());
  qunsetenv("VOCARIS_ADMIN");
}

}  // namespace
}  // namespace vocaris
