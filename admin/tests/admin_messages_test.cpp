/*
 * Checks the administration's message lookup, through the global AdminLanguageSetting (0 French, 1
 * English) and through each language's own function.
 */
#include <gtest/gtest.h>

#include "admin/admin_messages.h"

namespace vocaris {
namespace {

TEST(AdminMessages, TextsByLanguageWithTheDefaultForMissingIds) {
  AdminLanguageSetting = 0;
  EXPECT_EQ(GetAdminText(7003), " vers ");  // blanks at both ends kept
  EXPECT_EQ(GetAdminText(7009),
            "Vous ne possédez pas les droits nécessaires pour ce programme.\rSeul un administrateur peut effectuer "
            "ces opérations.");
  EXPECT_EQ(GetAdminText(7045), "/VocarBase\ret tous les sous-dossiers\r/Base, /ShemaBase et /NetDir");
  AdminLanguageSetting = 1;
  EXPECT_EQ(GetAdminText(7003), " to ");
  EXPECT_EQ(GetAdminText(7157), "Anglais (english)");
  for (int id : {7055, 7059, 7136, 7000, kLastAdminMessage + 1}) {
    EXPECT_EQ(AdminLangFr(id), "-?-") << id;
    EXPECT_EQ(AdminLangEn(id), "-?-") << id;
  }
  int withText = 0;
  for (int id = kFirstAdminMessage; id <= kLastAdminMessage; ++id) withText += AdminLangFr(id) != "-?-";
  // Each id after 7157 must have a French text: a last id of 7160 expects 157, so a gap there
  // fails.
  EXPECT_EQ(withText, 154 + (kLastAdminMessage - 7157));
  // The setting is global, so French is put back for tests that run later.
  AdminLanguageSetting = 0;
}

}  // namespace
}  // namespace vocaris
