#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include "dbstructure/testing/planted_link.h"
#include "exercises/patterns/rhythm_data.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

class RhythmData : public testing::TBaseWithModule {
protected:
  void SetUp() override {
    TBaseWithModule::SetUp();
    data_ = std::make_unique<TDataModule2>();
  }
  void TearDown() override {
    data_.reset();
    TBaseWithModule::TearDown();
  }
  static TPatternRow Pattern(const QString& name, const QString& category = "-", int level = -1) {
    TPatternRow row;
    row.Name = name;
    row.Date = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    row.ValPat = QByteArray(60, '\x44');
    row.Categorie = category;
    row.Niveau = level;
    return row;
  }
  static void OtherComputerHolds(const char* lock) {
    QFile f(testing::TestBaseFolder() + "/NetDir/" + lock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ljqzn31\r\nPC2");
  }
  static QByteArray Lock(const char* lock) { return testing::LockFileBytes(lock); }
  std::unique_ptr<TDataModule2> data_;
};

TEST_F(RhythmData, APatternIsWrittenUnderItsLockAndTheLockIsGivenBackOnEveryPath) {
  ASSERT_EQ(data_->InsertPattern(Pattern("Marche")), TPostResult::Posted);
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
  const auto stored = data_->ReadPattern("Marche");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ValPat, QByteArray(60, '\x44'));

  // Abandoned (no name), refused (name in use) and failed posts keep no lock.
  EXPECT_EQ(data_->InsertPattern(Pattern("")), TPostResult::NoName);
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(data_->InsertPattern(Pattern("Marche")), TPostResult::NameTaken);
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{QString::fromUtf8("Le nom choisi existe déjà")});
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
  // A base that refuses the row (a full disk, say).
  QSqlQuery(data_->Base())
      .exec("CREATE TRIGGER refuse BEFORE INSERT ON Pattern BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_EQ(data_->InsertPattern(Pattern("Polka")), TPostResult::Failed);
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(data_->PatternCount(), 1);
  QSqlQuery(data_->Base())
      .exec("CREATE TRIGGER refuse_serie BEFORE INSERT ON SerieRyt BEGIN SELECT RAISE(ABORT, 'full'); END");
  TSerieRow serie;
  serie.Name = "Galop";
  EXPECT_EQ(data_->InsertSerie(serie), TPostResult::Failed);
  EXPECT_EQ(Lock("Vcseriedb.jlk"), QByteArray("free\r\n"));
  // Deleting and re-levelling are writes too.
  ASSERT_TRUE(data_->SetPatternLevel("Marche", 12));
  EXPECT_EQ(data_->ReadPattern("Marche")->Niveau, 12);
  ASSERT_TRUE(data_->DeletePattern("Marche"));
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
  EXPECT_EQ(data_->PatternCount(), 0);
}

TEST_F(RhythmData, AnotherComputersLockHoldsBackTheWriteAndIsLeftAlone) {
  for (const char* lock : {"Vcpattedb.jlk", "Vcseriedb.jlk"}) {
    ASSERT_NO_FATAL_FAILURE(OtherComputerHolds(lock));
    testing::Dialogs().QueueAnswer(mrCancel);  // the user stops waiting
    testing::Dialogs().QueueAnswer(mrOk);
  }
  EXPECT_EQ(data_->InsertPattern(Pattern("Valse")), TPostResult::LockRefused);
  TSerieRow serie;
  serie.Name = "Valse";
  EXPECT_EQ(data_->InsertSerie(serie), TPostResult::LockRefused);
  EXPECT_EQ(data_->PatternCount(), 0);
  EXPECT_EQ(data_->SerieCount(), 0);
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("ljqzn31\r\nPC2"));
  EXPECT_EQ(Lock("Vcseriedb.jlk"), QByteArray("ljqzn31\r\nPC2"));
}

// A pupil replaced the base's database, or its folder, by a link to another
// base of the teacher's: patterns and categories are written nowhere, the
// user is told once which entry is in the way, and the other base stays
// byte for byte as it was.
TEST_F(RhythmData, ALinkPlantedInTheBaseIsNamedOnceAndNothingIsWrittenThroughIt) {
  data_.reset();
  module_.reset();
  const QString other = testing::TestRoot() + "/autre";
  for (const auto& link : testing::kPlantedLinks)
    for (const auto& [language, says] : {std::pair{0, "est un lien"}, std::pair{1, "is a link"}}) {
      SCOPED_TRACE(std::string(link.name) + (language ? ", English" : ", French"));
      LanguageGuard guard(language);
      ASSERT_NO_FATAL_FAILURE(
          testing::MakeOtherBase(base_, other, {QString::fromUtf8("INSERT INTO Categorie (\"Catégorie\") VALUES ('Autre')")}));
      const auto before = testing::FolderBytes(other);
      const QString named = testing::PlantLink(base_, other, link.at) + " " + says;
      testing::Dialogs().Clear();
      {
        TDataModule2 data;
        EXPECT_EQ(data.InsertPattern(Pattern("Marche")), TPostResult::Failed);
        EXPECT_FALSE(data.AddCategory("Valse"));
        EXPECT_FALSE(data.SetPatternLevel("Marche", 3));
      }
      ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
      const QString shown = testing::Dialogs().ShownTexts()[0];
      // The cause is said, not a program to close.
      EXPECT_TRUE(shown.startsWith(QString::fromUtf8(language ? "The database cannot be opened:"
                                                              : "La base de données ne peut pas être ouverte :")))
          << shown.toStdString();
      EXPECT_TRUE(shown.contains(named)) << shown.toStdString();
      EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
      EXPECT_EQ(testing::FolderBytes(other), before);
      testing::RemovePlantedLink(base_, link.at);
    }
  TDataModule2 data;
  EXPECT_EQ(data.InsertPattern(Pattern("Marche")), TPostResult::Posted);
}

TEST_F(RhythmData, TwoComputersSavingOneNameGetDistinctNames) {
  // PC2 saves "Valse" on the shared base; PC1 then asks for the same name.
  qputenv("VOCARIS_COMPUTER_NAME", "PC2");
  ReadComputerName();
  {
    TDataModule2 second;
    ASSERT_EQ(second.InsertPattern(Pattern("Valse")), TPostResult::Posted);
  }
  qputenv("VOCARIS_COMPUTER_NAME", "PC1");
  ReadComputerName();
  const auto [taken, proposal] = data_->FreePatternName("VALSE", 15);
  EXPECT_TRUE(taken);
  EXPECT_EQ(proposal, "VALSE~2");
  ASSERT_EQ(data_->InsertPattern(Pattern(proposal)), TPostResult::Posted);
  EXPECT_EQ(Lock("Vcpattedb.jlk"), QByteArray("free\r\n"));
}

// Both computers found "Valse" free; PC2's series is written first: PC1's
// save, under the lock, finds the name taken and says so instead of writing
// a second row (or failing in silence).
TEST_F(RhythmData, ASeriesNameTakenWhileTheOtherComputerWaitedIsSaid) {
  ASSERT_FALSE(data_->FreeSeriesName("Valse", 15).first);  // PC1 looks: free
  qputenv("VOCARIS_COMPUTER_NAME", "PC2");
  ReadComputerName();
  {
    TDataModule2 second;
    TSerieRow theirs;
    theirs.Name = "valse";
    ASSERT_EQ(second.InsertSerie(theirs), TPostResult::Posted);
  }
  qputenv("VOCARIS_COMPUTER_NAME", "PC1");
  ReadComputerName();
  testing::Dialogs().Clear();
  TSerieRow mine;
  mine.Name = "Valse";
  EXPECT_EQ(data_->InsertSerie(mine), TPostResult::NameTaken);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].startsWith("Ce nom vient d'être pris")) << testing::Dialogs().ShownTexts()[0].toStdString();
  EXPECT_EQ(data_->SerieCount(), 1);
  EXPECT_EQ(Lock("Vcseriedb.jlk"), QByteArray("free\r\n"));
}

TEST_F(RhythmData, FreeNamesFollowTheSuffixRule) {
  for (const char* name : {"Valse", "Valse~2", "Valse~9", "A~2", "Rondeau pour deux", "Rondeau pour de~2"})
    ASSERT_EQ(data_->InsertPattern(Pattern(name)), TPostResult::Posted) << name;
  struct Case {
    const char* wanted;
    bool taken;
    const char* proposal;
  };
  const Case cases[] = {
      {"Valse~2", true, "Valse~3"},  {"Valse~9", true, "Valse~10"},   {"A~2", true, "A~3"},
      {"Libre", false, "Libre"},     {"marche", false, "marche"},
      // 17 characters, the field's length: the end gives way to "~2" (taken), then "~3".
      {"Rondeau pour deux", true, "Rondeau pour de~3"},
  };
  for (const Case& c : cases) {
    const auto [taken, proposal] = data_->FreePatternName(c.wanted, kRhythmNameFieldLength);
    EXPECT_EQ(taken, c.taken) << c.wanted;
    EXPECT_EQ(proposal, QString::fromUtf8(c.proposal)) << c.wanted;
    EXPECT_LE(proposal.size(), 17);
  }
}

TEST_F(RhythmData, BrowsersFilterByCategoryAndLevel) {
  ASSERT_EQ(data_->InsertPattern(Pattern("Anne 1", "Anne", 3)), TPostResult::Posted);
  ASSERT_EQ(data_->InsertPattern(Pattern("Anne 2", "Anne", 9)), TPostResult::Posted);
  ASSERT_EQ(data_->InsertPattern(Pattern("Libre", "-", 5)), TPostResult::Posted);
  auto names = [&](const TRhythmFilter& f) {
    QStringList out;
    for (const TPatternRow& r : data_->QueryPattern(f)) out << r.Name;
    return out;
  };
  EXPECT_EQ(names({}), QStringList({"Anne 1", "Anne 2", "Libre"}));
  EXPECT_EQ(names({"Anne", false, 0, 0}), QStringList({"Anne 1", "Anne 2"}));
  EXPECT_EQ(names({"-", false, 0, 0}), QStringList({"Libre"}));
  EXPECT_EQ(names({"", true, 4, 9}), QStringList({"Anne 2", "Libre"}));
  EXPECT_EQ(names({"Anne", true, 4, 200}), QStringList({"Anne 2"}));
  // A pattern saved without a level is listed whatever the level range.
  ASSERT_EQ(data_->InsertPattern(Pattern("Anne 3", "Anne", -1)), TPostResult::Posted);
  EXPECT_EQ(names({"Anne", true, 4, 200}), QStringList({"Anne 2", "Anne 3"}));
  EXPECT_EQ(names({"", true, 0, 3}), QStringList({"Anne 1", "Anne 3"}));
  // A category typed with SQL in it is a value, never part of the statement.
  EXPECT_TRUE(names({"x' OR '1'='1", false, 0, 0}).isEmpty());
}

TEST_F(RhythmData, LevelsTypedByTheUser) {
  const struct {
    const char* text;
    int level;
  } cases[] = {{"", -1}, {"  ", -1}, {"abc", -1}, {"-1", -1}, {"-7", 7}, {"0", 0}, {"150", 150}, {"999", 200}};
  for (const auto& c : cases) EXPECT_EQ(ReadLevelText(c.text), c.level) << c.text;
}

}  // namespace
}  // namespace vocaris
