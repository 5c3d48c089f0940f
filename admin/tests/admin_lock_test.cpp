// The administrator's reservation of a base, as the training programs read it.

#include <gtest/gtest.h>

#include "admin/admin_journal.h"
#include "admin/admin_lock.h"
#include "shell/base_session.h"
#include <QDateTime>
#include <chrono>
#include <thread>
#include "admin/tests/admin_fixture.h"
#include "shell/base_dir.h"

namespace vocaris::testing {
namespace {

class AdminLock : public TwoBases {
protected:
  QString UsersFile(const QString& base) { return base + "/NetDir/Utilisateurs_actifs.jlk"; }
  // What the training program sees of the base.
  bool OpenToLogins(const QString& base) {
    SetLockBaseDir(base);
    const bool open = IsBaseAvailable();
    SetLockBaseDir(QString());
    return open;
  }
  void TearDown() override {
    while (AdminLockDepth() > 0) ReleaseAdminLock();
    TwoBases::TearDown();
  }
};

TEST_F(AdminLock, TakenOnlyOnAnEmptyFileAndKeptAsTheExactLine) {
  struct Case {
    const char* name;
    QByteArray content;  // nothing written for "missing"
    bool granted;
  } cases[] = {{"missing", QByteArray(), true},
               {"no line", "", true},
               {"one empty line", "\r\n", true},
               {"a pupil", "L\xe9" "a" "g-730-" "PC2\r\n", false}};
  for (const Case& c : cases) {
    QFile::remove(UsersFile(b_));
    if (qstrcmp(c.name, "missing") != 0) ASSERT_TRUE(WriteBytes(UsersFile(b_), c.content));
    Dialogs().Clear();
    EXPECT_EQ(TakeAdminLock(b_), c.granted) << c.name;
    if (!c.granted) {
      EXPECT_EQ(FileBytes(UsersFile(b_)), c.content) << c.name;
      continue;
    }
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n")) << c.name;
    EXPECT_FALSE(OpenToLogins(b_)) << c.name;
    EXPECT_TRUE(AdminLockHolderText(b_).startsWith("ADMINPC / ")) << c.name;
    EXPECT_TRUE(ReleaseAdminLock());
    EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray()) << c.name;
    EXPECT_TRUE(OpenToLogins(b_)) << c.name;
    EXPECT_FALSE(QFile::exists(b_ + "/NetDir/AdminVocaris.jlk")) << c.name;
  }
}

TEST_F(AdminLock, RefusalsSayWhyAndWriteNothing) {
  ASSERT_TRUE(WriteBytes(UsersFile(a_), "L\xe9" "a" "g-730-" "PC2\r\nTom" "g-730-" "PC3\r\n"));
  EXPECT_FALSE(TakeAdminLock(a_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_EQ(Dialogs().Shown()[0].text,
            "La base de Vocaris est en cours d'utilisation\rNombre d'utilisateurS connectés :   2\r"
            "\rUtilisateur : Léa\rOrdinateur : PC2\r\rUtilisateur : Tom\rOrdinateur : PC3\r"
            "\r\rPar mesure de sécutité la base ne doit pas être utilisée\rpendant les opérations d'administration."
            "\rVeuillez désactiver ces utilisateurs pendant la maintenance.");
  Dialogs().Clear();
  EXPECT_FALSE(TakeAdminLock(TestRoot() + "/nowhere"));
  EXPECT_EQ(Dialogs().ShownTexts(), QStringList({"Répertoire Vocaris invalide"}));
  EXPECT_EQ(AdminLockDepth(), 0);
}

TEST_F(AdminLock, AnotherAdministratorsReservationIsNeitherTakenOverNorClearedUnasked) {
  // Another run, on another computer, holds B.
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
  ASSERT_TRUE(WriteBytes(b_ + "/NetDir/AdminVocaris.jlk", "SERVEUR\r\nmarie\r\n2026-12-13T09:00:00\r\nSERVEUR/42/1\r\n"));
  EXPECT_FALSE(TakeAdminLock(b_));
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("SERVEUR / marie")) << Dialogs().Shown()[0].text.toStdString();

  Dialogs().Clear();
  Dialogs().QueueAnswer(mrNo);
  ClearStaleAdminLock(b_);
  ASSERT_EQ(Dialogs().Shown().size(), 1);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("SERVEUR / marie"));
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray("Xxrx-094-MllrBlvgl\r\n"));

  Dialogs().QueueAnswer(mrYes);
  ClearStaleAdminLock(b_);
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray());
  EXPECT_FALSE(QFile::exists(b_ + "/NetDir/AdminVocaris.jlk"));
  EXPECT_TRUE(TakeAdminLock(b_));
}

TEST_F(AdminLock, NestedReservationsOfOneBaseLastUntilTheOuterRelease) {
  EXPECT_TRUE(TakeAdminLock(b_));
  EXPECT_TRUE(TakeAdminLock(b_ + "/"));  // the same base, written otherwise
  EXPECT_EQ(AdminLockDepth(), 2);
  EXPECT_FALSE(ReleaseAdminLock());
  EXPECT_FALSE(OpenToLogins(b_));
  EXPECT_TRUE(ReleaseAdminLock());
  EXPECT_TRUE(OpenToLogins(b_));

  // A refusal on the second base leaves the first as it was once released.
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "L\xe9" "a" "g-730-" "PC2\r\n"));
  EXPECT_TRUE(TakeAdminLock(a_));
  EXPECT_FALSE(TakeAdminLock(b_));
  EXPECT_TRUE(ReleaseAdminLock());
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray());
}

TEST_F(AdminLock, ALineLeftByThisComputersInterruptedRunIsClearedWhenAsked) {
  ASSERT_TRUE(WriteBytes(UsersFile(a_), "Xxrx-094-MllrBlvgl\r\n"));  // no holder recorded
  Dialogs().QueueAnswer(mrYes);
  ClearStaleAdminLock(a_);
  EXPECT_TRUE(Dialogs().Shown()[0].text.contains("auteur inconnu"));
  EXPECT_EQ(FileBytes(UsersFile(a_)), QByteArray());
}

// A reservation whose holder is gone (here: another computer that has not
// renewed it for ten minutes) is cleared without a question and journalled.
TEST_F(AdminLock, AReservationWhoseHolderIsGoneIsClearedWithoutAQuestion) {
  ASSERT_TRUE(WriteBytes(UsersFile(b_), "Xxrx-094-MllrBlvgl\r\n"));
  const QString holder = b_ + "/NetDir/AdminVocaris.jlk";
  ASSERT_TRUE(WriteBytes(holder, "SERVEUR\r\nmarie\r\n2026-12-13T09:00:00\r\nSERVEUR/42/1\r\n"));
  {
    QFile f(holder);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
  }
  ClearStaleAdminLock(b_);
  EXPECT_TRUE(Dialogs().Shown().isEmpty());
  EXPECT_EQ(FileBytes(UsersFile(b_)), QByteArray());
  const QString journal = DecodeJournal(FileBytes(AdminJournalPath()));
  EXPECT_TRUE(journal.contains("son auteur n'est plus là")) << journal.toStdString();
  EXPECT_TRUE(journal.contains("SERVEUR / marie")) << journal.toStdString();
  // This run's own reservation is renewed while it lasts.
  SetSessionTimingForTesting(50, 600);
  ASSERT_TRUE(TakeAdminLock(b_));
  {
    QFile f(holder);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(QFileInfo(holder).lastModified().secsTo(QDateTime::currentDateTime()), 5);
  EXPECT_TRUE(ReleaseAdminLock());
  SetSessionTimingForTesting(0, 0);
}

}  // namespace
}  // namespace vocaris::testing
