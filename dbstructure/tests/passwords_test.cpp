/*
 * Checks that hashing salts its output, and that checking accepts a hash, a clear value or an
 * empty one while refusing near misses.
 */
#include <gtest/gtest.h>

#include "dbstructure/passwords.h"

namespace vocaris {
namespace {

TEST(Passwords, HashesAreSaltedAndCheckOnlyTheirOwnPassword) {
  const QString a = HashPassword(QString::fromUtf8("clé-Sol"));
  const QString b = HashPassword(QString::fromUtf8("clé-Sol"));
  EXPECT_TRUE(IsPasswordHash(a));
  EXPECT_NE(a, b);  // salted
  // The PassWord field of VocarUser is declared with 128 characters, so a hash has to fit in that.
  EXPECT_LE(a.size(), 128);
  EXPECT_FALSE(a.contains("Sol"));
  EXPECT_TRUE(CheckPassword(QString::fromUtf8("clé-Sol"), a));
  EXPECT_TRUE(CheckPassword(QString::fromUtf8("clé-Sol"), b));
  EXPECT_FALSE(CheckPassword(QString::fromUtf8("clé-sol"), a));
  EXPECT_FALSE(CheckPassword("", a));
}

TEST(Passwords, EmptyAndOldClearValues) {
  EXPECT_EQ(HashPassword(""), "");
  EXPECT_TRUE(CheckPassword("", ""));
  EXPECT_FALSE(CheckPassword("x", ""));
  // A value an older installation left in the clear still opens, and is
  // hashed when stored again.
  EXPECT_TRUE(CheckPassword("piano", "piano"));
  EXPECT_FALSE(CheckPassword("pian", "piano"));
  const QString stored = StoredPassword("piano");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(CheckPassword("piano", stored));
  // A value that is already a hash comes back as it is; hashing it again would shut its owner out.
  EXPECT_EQ(StoredPassword(stored), stored);
  EXPECT_EQ(StoredPassword(""), "");
}

}  // namespace
}  // namespace vocaris
