#include <gtest/gtest.h>

#include "dbstructure/testing/planted_journal.h"

#include <QDir>
#include <QSqlQuery>

#include "plancraft/editor_data_module.h"
#include "plancraft/plancraft_main.h"
#include "curriculum/testing/curriculum_rows.h"
#include "dbstructure/connection.h"
#include "dbstructure/testing/planted_link.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {


class EditorDataModule : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = vocaris::testing::MakeTestBase(vocaris::testing::TestBaseFolder());
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", base_);
  }
  QString base_;
};

TEST_F(EditorDataModule, BindsTheBasesOfTheDataFolderAndSwitchesThem) {
  TDataModuleShemaDir module;
  EXPECT_EQ(DataModuleShemaDir, &module);
  EXPECT_EQ(module.DataFolder, base_);
  EXPECT_EQ(module.SchemaFolder, base_ + "/ShemaBase");
  EXPECT_EQ(module.MainBaseFolder, base_ + "/Base");
  EXPECT_EQ(module.BaseLabel, "base locale");
  EXPECT_EQ(module.NetworkFolderText, "NoEnabled");
  ASSERT_TRUE(module.SchemaDataBase().isOpen());
  ASSERT_TRUE(vocaris::testing::InsertCurriculum(module.SchemaDataBase(), "Ici", {}));

  const QString other = vocaris::testing::MakeTestBase(vocaris::testing::TestRoot() + "/autre");
  EXPECT_TRUE(module.IsValidBaseFolder(other + "/"));
  EXPECT_FALSE(module.IsValidBaseFolder(vocaris::testing::TestRoot() + "/absent"));
  EXPECT_FALSE(module.IsValidBaseFolder("//serveur/partage"));  // a network path still needs a base
  EXPECT_FALSE(module.SwitchBase(vocaris::testing::TestRoot() + "/absent"));
  EXPECT_EQ(module.SchemaFile(), base_ + "/ShemaBase/SchemaBase.abs");

  EXPECT_TRUE(module.SwitchBase(other + "/"));
  EXPECT_EQ(module.BaseLabel, "base distante");
  EXPECT_EQ(module.SchemaFile(), other + "/ShemaBase/SchemaBase.abs");
  EXPECT_FALSE(ReadCurriculumRow(module.SchemaDataBase(), "Ici"));  // the other base is open now
  EXPECT_TRUE(module.SwitchBase(other));                              // the same folder again
  EXPECT_TRUE(module.SchemaDataBase().isOpen());

  EXPECT_FALSE(module.SetMainBaseFolder(vocaris::testing::TestRoot() + "/absent"));
  EXPECT_FALSE(module.SetSchemaBaseFolder(vocaris::testing::TestRoot()));  // there, but no file
}

// Started first on a computer without a base, the editor says so and where it
// looked, rather than blaming another program.
TEST_F(EditorDataModule, TheEditorSaysWhenNoBaseExistsYetAndWhereItLooked) {
  {
    TDataModuleShemaDir module;
    EXPECT_EQ(PlancraftBaseProblem(module), "");
  }
  const QString empty = vocaris::testing::TestRoot() + "/vide";
  ASSERT_TRUE(QDir().mkpath(empty));
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  reg.WriteString("VocarBase", empty);
  TDataModuleShemaDir module;
  const QString problem = PlancraftBaseProblem(module);
  EXPECT_TRUE(problem.startsWith("Aucune base de Vocaris n'existe encore")) << problem.toStdString();
  EXPECT_TRUE(problem.contains(module.DataFolder)) << problem.toStdString();
  EXPECT_FALSE(problem.contains("occupée"));
}

// A pupil replaced the base's database, or its folder, by a link to another
// base of the teacher's: the editor opens nothing through it, says that the
// base is unavailable and which entry is in the way, and the other base stays
// byte for byte as it was.
TEST_F(EditorDataModule, ALinkPlantedInTheBaseIsNamedAndNothingIsWrittenThroughIt) {
  const QString other = vocaris::testing::TestRoot() + "/autre";
  for (const auto& link : vocaris::testing::kPlantedLinks) {
    SCOPED_TRACE(link.name);
    ASSERT_NO_FATAL_FAILURE(vocaris::testing::MakeOtherBase(
        base_, other, {"INSERT INTO Pattern (Name) VALUES ('Motif de l''autre base')"}));
    const auto before = vocaris::testing::FolderBytes(other);
    const QString named = vocaris::testing::PlantLink(base_, other, link.at) + " est un lien";
    {
      TDataModuleShemaDir module;
      const QString problem = PlancraftBaseProblem(module);
      // The cause is said, not a program to close.
      EXPECT_TRUE(problem.startsWith(QString::fromUtf8("La base de données ne peut pas être ouverte :")))
          << problem.toStdString();
      EXPECT_TRUE(problem.contains(named)) << problem.toStdString();
      EXPECT_FALSE(module.VocarDataBase().isOpen());
      EXPECT_FALSE(QSqlQuery(module.VocarDataBase()).exec("INSERT INTO Pattern (Name) VALUES ('Motif')"));
      EXPECT_TRUE(module.SchemaDataBase().isOpen());  // the curriculum base is its own
    }
    EXPECT_EQ(vocaris::testing::FolderBytes(other), before);
    vocaris::testing::RemovePlantedLink(base_, link.at);
  }
  TDataModuleShemaDir module;
  EXPECT_EQ(PlancraftBaseProblem(module), "");
}

// A journal a pupil planted beside the base's database names a teacher's
// private file as its super-journal: the editor opens nothing of that base,
// says which journal is in the way, and leaves the file alone.
TEST_F(EditorDataModule, AJournalNamingAFileOutsideTheBaseIsNamedAndTheFileIsLeftAlone) {
  const QString journal = base_ + "/Base/Base.abs-journal";
  const vocaris::testing::TOutsideFile outside =
      vocaris::testing::PrivateFile(vocaris::testing::TestRoot() + "/teacher", "private");
  for (const QByteArray& named : vocaris::testing::NamesReaching(outside.path)) {
    ASSERT_NO_FATAL_FAILURE(vocaris::testing::PlantJournalNaming(base_ + "/Base/Base.abs", named));
    {
      TDataModuleShemaDir module;
      const QString problem = PlancraftBaseProblem(module);
      EXPECT_TRUE(problem.contains(journal + QString::fromUtf8(" désigne ") + QFile::decodeName(named)))
          << problem.toStdString();
    }
    EXPECT_TRUE(outside.Unchanged());
    ASSERT_TRUE(QFile::remove(journal));
  }
  TDataModuleShemaDir module;
  EXPECT_EQ(PlancraftBaseProblem(module), "");
}

TEST_F(EditorDataModule, FreeNamesAndTheCycleRenameQuestion) {
  TDataModuleShemaDir module;
  ASSERT_TRUE(vocaris::testing::InsertCurriculum(module.SchemaDataBase(), "Gammes", {}));
  QString name;
  EXPECT_TRUE(module.FreeRecordName("ShemasDirector", "Nom", name, "GAMMES"));
  EXPECT_EQ(name, "GAMMES~2");
  EXPECT_FALSE(module.FreeRecordName("ShemasDirector", "Nom", name, "Arpèges"));
  EXPECT_EQ(name, "Arpèges");
  ASSERT_TRUE(vocaris::testing::InsertRow(module.VocarDataBase(), "Pattern", {{"Name", "Motif de base"}}));
  EXPECT_TRUE(module.FreePatternName("Motif de base", name, 10));
  EXPECT_EQ(name, "Motif de~2");  // the end gives way to the suffix

  module.CycleBeforeEdit("Quintes");
  EXPECT_TRUE(module.CycleBeforePost("Quintes", false));  // same name: no question
  EXPECT_TRUE(vocaris::testing::Dialogs().Shown().isEmpty());
  module.CycleBeforeEdit("Quintes");
  vocaris::testing::Dialogs().QueueAnswer(mrNo);
  EXPECT_FALSE(module.CycleBeforePost("Quartes", false));
  EXPECT_EQ(vocaris::testing::Dialogs().ShownTexts().last(), "etes-vous sur de vouloir modifier le nom de ce cycle ?");
  EXPECT_EQ(module.EditedCycleName, "Quintes");
  vocaris::testing::Dialogs().QueueAnswer(mrYes);
  EXPECT_TRUE(module.CycleBeforePost("Quartes", false));
  EXPECT_TRUE(module.EditedCycleName.isEmpty());
  EXPECT_TRUE(module.CycleBeforePost("Nouveau", true));  // an insert never asks
}

}  // namespace
}  // namespace vocaris::plancraft
