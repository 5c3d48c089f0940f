/*
 * Checks how the viewer gets the cycle it shows: from the local base when it is there, else from
 * an exchange file. FindViewerCycle tries both and tells which one answered, while
 * ReadCycleFromFile reads the file alone. Each test writes its own file from sample cycles, in
 * some cases spoils lines of it, then compares the fields read or the message shown. The messages
 * pile up, so the last one is looked at straight after the call that caused it.
 */
#include <gtest/gtest.h>

#include "plancraft/cycle_viewer_readers.h"
#include "plancraft/editor_data_module.h"
#include "curriculum/testing/curriculum_rows.h"
#include "curriculum/testing/sample_cycles.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class CycleViewerReaders : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    data_ = std::make_unique<TDataModuleShemaDir>();
    file_ = vt::TestRoot() + "/externe.shm";
  }
  void TearDown() override { data_.reset(); }
  void WriteFile(const QList<TExchangeCycle>& cycles, const QStringList& cadres) {
    // Called to find the cycle behind an entry. The return type is spelled out because one return
    // gives a cycle and the other nullopt, from which a lambda cannot deduce a common type.
    const auto lookup = [&](int module, const QString& name) -> std::optional<TExchangeCycle> {
      for (const TExchangeCycle& c : cycles)
        if (c.Module == module && c.Name() == name) return c;
      return std::nullopt;
    };
    ASSERT_TRUE(WriteExchangeFile(file_, ShmFileLines("Externe", {}, {}, cadres, lookup)));
  }
  std::unique_ptr<TDataModuleShemaDir> data_;
  QString file_;
};

TEST_F(CycleViewerReaders, TheBaseComesFirstThenTheFile) {
  TExchangeCycle inBase = vt::Quintes();
  ASSERT_EQ(data_->Store().StoreCycle(inBase, "Quintes", {}), TStoreResult::Stored);
  TExchangeCycle other = vt::Quintes();
  // Makes the two copies of Quintes differ, so the tempo tells the source: 80 is the base's, 99
  // would be the file's.
  other.Inter.Tempo = 99;
  WriteFile({other, vt::DicteeUn()}, {"10%Quintes", "30%Dictée 1"});

  // Asked for in lower case and still found, so the base is searched without regard to case,
  // unlike the file.
  const auto fromBase = FindViewerCycle(*data_, 0, "quintes", file_);
  ASSERT_TRUE(fromBase);
  EXPECT_FALSE(fromBase->External);
  EXPECT_EQ(fromBase->Cycle.Inter.Tempo, 80);
  const auto fromFile = FindViewerCycle(*data_, 2, "Dictée 1", file_);
  ASSERT_TRUE(fromFile);
  EXPECT_TRUE(fromFile->External);
  EXPECT_EQ(fromFile->Cycle.Melo.Overlaps, 66051u);
  // The name in the file is compared with its letter case.
  EXPECT_FALSE(FindViewerCycle(*data_, 2, "dictée 1", file_));
  EXPECT_TRUE(vt::Dialogs().ShownTexts().contains("Le cadre Cantabo :dictée 1 n'a pas été trouvé"));
  EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Les informations pour ce cadre ne sont pas valides");
}

TEST_F(CycleViewerReaders, TheFirstMatchingBlockAndTheFileDefaultsInRange) {
  TExchangeCycle first = vt::LectureSol();
  first.Inton.Nom = "Autre";
  TExchangeCycle second = vt::LectureSol();
  WriteFile({first, second}, {"20%Autre", "20%Lecture Sol"});
  QStringList lines = *ReadExchangeFile(file_);
  // The file holds two blocks of this module, in the order of the entries, so the last one belongs
  // to Lecture Sol. Both are filled from the same sample apart from the name, so only the spoilt
  // block can give the defaults checked below.
  const int block = static_cast<int>(lines.lastIndexOf("[Justavo]"));
  // A question mark is not a number, so the reader has to fall back to a default, and that default
  // has to be a value the viewer can use.
  lines[block + 7] = "?";  // Mode
  lines[block + 8] = "?";  // Tonic
  ASSERT_TRUE(WriteExchangeFile(file_, lines));
  const auto c = ReadCycleFromFile(1, "Lecture Sol", file_);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Inton.Mode, 1);   // a mode that exists
  EXPECT_EQ(c->Inton.Tonic, 1);  // a note-name index that exists
  EXPECT_EQ(c->Inton.Activite, 64);

  TExchangeCycle rhythm = vt::Noires();
  WriteFile({rhythm}, {"40%Noires"});
  lines = *ReadExchangeFile(file_);
  // The same for the rhythm module, where the unreadable tolerance becomes 50.
  lines[lines.indexOf("[Pulsaro]") + 4] = "?";  // EndTolerance
  ASSERT_TRUE(WriteExchangeFile(file_, lines));
  EXPECT_EQ(ReadCycleFromFile(3, "Noires", file_)->Rythmo.EndTolerance, 50u);
}

TEST_F(CycleViewerReaders, InvalidCyclesAndFiles) {
  TExchangeCycle sens = vt::Quintes();
  sens.Inter.Sens = true;
  TExchangeCycle noPatterns = vt::Noires();
  noPatterns.Rythmo.CountPattern = 0;
  WriteFile({sens, noPatterns}, {"10%Quintes", "40%Noires"});
  const auto direction = ReadCycleFromFile(0, "Quintes", file_);
  // A direction-only cycle is still valid to show, unlike the one without patterns; it merely
  // comes back with its tempo and event at 0.
  ASSERT_TRUE(direction);
  EXPECT_EQ(direction->Inter.Tempo, 0);  // direction only: no tempo, no objective
  EXPECT_EQ(direction->Inter.Event, 0);
  EXPECT_FALSE(ReadCycleFromFile(3, "Noires", file_));  // no pattern: not a cycle to show
  // An empty name matches nothing in the base or the file and gets a message of its own.
  EXPECT_FALSE(FindViewerCycle(*data_, 3, "", file_));
  EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Cadre non trouvé");

  EXPECT_FALSE(ReadCycleFromFile(0, "Quintes", vt::TestRoot() + "/absent.shm"));
  EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "fichier externe non trouvé");
  // The file exists but holds a block heading and nothing else, which is told apart from a file
  // that is not there.
  ASSERT_TRUE(WriteExchangeFile(file_, {"[Cadre Spanivo]"}));
  EXPECT_FALSE(ReadCycleFromFile(0, "Quintes", file_));
  EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "La fenêtre d'aprçu tente de lire un fichier non valide");
}

}  // namespace
}  // namespace vocaris::plancraft
