#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "dbstructure/testing/planted_link.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

class DataModule : public testing::TBaseWithModule {
protected:
  QByteArray Lock(const char* file) { return testing::LockFileBytes(file); }
  // Counted through the module under test, on its own connection.
  int Count(const QString& sql) {
    QSqlQuery q(module_->Base());
    q.exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
  }
};

const QVariantMap kResult = {{"DateS", "2024-05-10"}, {"TimeS", "10:00:00.000"}, {"Utilisateur", "Anne"},
                             {"Session", "Spanivo"},  {"Score", 17}};

TEST_F(DataModule, ResultsAreWrittenUnderTheirLockReleasedAfterEachChange) {
  EXPECT_EQ(CurrentBaseDir, base_);
  ASSERT_TRUE(module_->Table_Data.Insert(kResult));
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  // A failed post (a result without its date) keeps no lock.
  QVariantMap broken = kResult;
  broken.remove("DateS");
  EXPECT_FALSE(module_->Table_Data.Insert(broken));
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("free\r\n"));
  ASSERT_TRUE(module_->Table_Data.Remove({{"Utilisateur", "Anne"}}));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
}

TEST_F(DataModule, TheUsersLockLastsUntilTheTableCloses) {
  ASSERT_TRUE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), "Anne"}}));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  ASSERT_TRUE(module_->Table_User.Update({{QString::fromUtf8("Prénom"), "Anne"}}, {{"Last score", 15}}));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  module_->Table_User.Close();
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));

  // A caller that holds the lock itself: the table leaves it alone.
  ASSERT_TRUE(TakeLockFile(kUsersLock));
  module_->UsersLockByCaller = true;
  ASSERT_TRUE(module_->Table_User.Update({{QString::fromUtf8("Prénom"), "Anne"}}, {{"Last score", 16}}));
  module_->Table_User.Close();
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("ljqzn31\r\nPC1"));
  ReleaseLockFile(kUsersLock);
  module_->UsersLockByCaller = false;
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
}

TEST_F(DataModule, ANameThatDiffersOnlyInCaseIsRefusedBeforeTheInsert) {
  ASSERT_TRUE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), QString::fromUtf8("Élise")}}));
  module_->Table_User.Close();
  EXPECT_FALSE(module_->Table_User.Insert({{QString::fromUtf8("Prénom"), QString::fromUtf8("éLISE")}}));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_TRUE(testing::Dialogs().Shown()[0].text.contains(QString::fromUtf8("éLISE")));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarUser"), 1);
}

TEST_F(DataModule, AChangeWaitsForAnotherComputerAndWritesNothingWhenCancelled) {
  QFile f(base_ + "/NetDir/Vcdata1db.jlk");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("ljqzn31\r\nPC2");
  f.close();
  testing::Dialogs().QueueAnswer(mrCancel);
  EXPECT_FALSE(module_->Table_Data.Insert(kResult));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  EXPECT_EQ(Lock("Vcdata1db.jlk"), QByteArray("ljqzn31\r\nPC2"));
}

TEST_F(DataModule, UnscribingFindsTheUserWhateverTheCase) {
  ASSERT_TRUE(module_->Table_User.Insert(
      {{QString::fromUtf8("Prénom"), "Anne"}, {"Schema", "Solfège"}, {"Evolution", true}, {"CurrentCycle", "1"}}));
  module_->Table_User.Close();
  EXPECT_TRUE(module_->UnscribeUser("ANNE"));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarUser WHERE Schema = '' AND Evolution = 0 AND CurrentCycle = ''"), 1);
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
  EXPECT_FALSE(module_->UnscribeUser("Nobody"));
  ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(testing::Dialogs().Shown()[0].text,
            QString::fromUtf8("Utilisateur Nobody non trouvé dans la base locale\raurait-il disparu ?"));
  EXPECT_EQ(Lock("Vcusersdb.jlk"), QByteArray("free\r\n"));
}

// The curriculum base opens after the main base was refused: the reason
// given is still the main base's, until that one opens.
TEST_F(DataModule, TheRefusalOfTheMainBaseOutlivesTheCurriculumBaseOpening) {
  module_.reset();
  ASSERT_NO_FATAL_FAILURE(testing::MakeOtherBase(base_, testing::TestRoot() + "/autre", {}));
  const QString planted = testing::PlantLink(base_, testing::TestRoot() + "/autre", testing::TLinkAt::DatabaseFile);
  TDataModule1 module;
  EXPECT_FALSE(module.Connect());
  EXPECT_TRUE(module.SchemaBase().isOpen());
  EXPECT_TRUE(module.OpenRefusal().startsWith(planted + " est un lien")) << module.OpenRefusal().toStdString();
  testing::RemovePlantedLink(base_, testing::TLinkAt::DatabaseFile);
  EXPECT_TRUE(module.Connect());
  EXPECT_TRUE(module.OpenRefusal().isEmpty());
}

}  // namespace
}  // namespace vocaris
