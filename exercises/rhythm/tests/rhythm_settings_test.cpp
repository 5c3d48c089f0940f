// The rhythm window's settings, read and written for a pupil and a guest.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "dbstructure/user.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/rhythm/rhythm_settings.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/data_module.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

// Note size handed to each load in this file as the fallback. The tests expect it back when no
// size is stored and when the stored size is 0.
constexpr uint8_t kMiddle = 7;

// Each test starts from a newly made base holding two pupils. A guest's settings are set up
// through the registry and a pupil's through her own database row, and both are read back through
// LoadRhythmSettings, so the same expectations can be run against either store.
class RhythmSettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeInstalledBase();
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), "Anne"}}));
    // A second pupil who never saves anything: her row shows whether a save for Anne or the guest
    // reached the wrong one.
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), "Bruno"}}));
    module.Table_User.Close();
    anne_.Name = "Anne";
    anne_.Code = 1;
  }
  // Registry values outlast a test, unlike the base that SetUp makes again. Left in place, they
  // would reach the defaults test, which needs nothing stored.
  void TearDown() override {
    TRegistry reg(RegistryRoot::CurrentUser);
    reg.DeleteKey(ExerciseRegistryKey());
  }
  static TRegistry GuestKey() {
    TRegistry reg(RegistryRoot::CurrentUser);
    EXPECT_TRUE(reg.OpenKey(ExerciseRegistryKey("Pulsaro"), true));
    return reg;
  }
  TUser anne_;
  TUser guest_;
};

TEST_F(RhythmSettingsStore, DefaultsWithNothingStored) {
  for (const TUser* user : {&guest_, &anne_}) {
    const TRhythmSettings s = LoadRhythmSettings(*user, kMiddle);
    EXPECT_EQ(s.MetronomeVelocity, 80);  // no record: 80, not the zero-byte 98
    EXPECT_EQ(s.MetronomeInstrument, 115);
    EXPECT_EQ(s.TrainerPitch, 64);
    EXPECT_EQ(s.NoteSize, kMiddle);  // never size 0
    EXPECT_EQ(s.NumBar, 5);
    // The display is the default word's, and the word is the window's state:
    // one state for the canvas and the display dialog from the first start.
    EXPECT_EQ(s.WorkParam & 0xFF, kDefaultRhythmWorkParam & 0xFF);
    EXPECT_EQ(s.Flags, UnpackRhythmDisplayFlags(s.WorkParam));
    EXPECT_TRUE(s.Flags.Options.ShowStaff);
    EXPECT_TRUE(s.Flags.Options.BeamEighths);
    EXPECT_EQ(s.AutoSaveWork, s.Flags.Options.AutoSaveSettings);
    EXPECT_FALSE(s.AutoSaveResults);
    EXPECT_TRUE(s.ShowAssistant);
    EXPECT_EQ(s.MaxLevelSerie, 200);
    EXPECT_FALSE(s.SoftSoundOn);
  }
  // Checked for the guest alone, outside the loop: a pupil without a stored tolerance gets 50, not
  // 68.
  EXPECT_EQ(LoadRhythmSettings(guest_, kMiddle).TapTolerance, 68);
}

TEST_F(RhythmSettingsStore, StoredValuesAndTheirFallbacks) {
  {
    TRegistry reg = GuestKey();
    // The length 9 must be given: the data starts with a zero byte, and without a length
    // QByteArray would stop there and store nothing.
    reg.WriteBinaryData("MidiParam", QByteArray("\x00\x05\x06\x3C\x3E\x40\x00\x7D\x50", 9));
    reg.WriteInteger("NoteSize", 0);
    reg.WriteInteger("Tolerance", 3);
    reg.WriteInteger("ASLVolume", 0);
  }
  const TRhythmSettings guest = LoadRhythmSettings(guest_, kMiddle);
  EXPECT_EQ(guest.MetronomeVelocity, 98);  // a stored zero byte
  EXPECT_EQ(guest.MetronomeInstrument, 115);
  EXPECT_EQ(guest.PlayerInstrument, 5);
  EXPECT_EQ(guest.NoteSize, kMiddle);
  EXPECT_EQ(guest.TapTolerance, 3);  // a guest's value is taken as stored
  EXPECT_EQ(guest.SoftMetronomeVolume, 120);
  EXPECT_EQ(guest.SoftNoteVolume, 120);

  // The same tolerance of 3 that the guest keeps is given to the pupil, to show that the two
  // owners follow different rules.
  ASSERT_TRUE(WritePupilFields(anne_, {{"Tolerance", 3}, {"NoteSize", 0}, {"MaxLevelPat", 0}, {"MinLevelSerie", 12}}));
  const TRhythmSettings pupil = LoadRhythmSettings(anne_, kMiddle);
  EXPECT_EQ(pupil.TapTolerance, 50);  // a pupil's value under 5 reads as 50
  EXPECT_EQ(pupil.NoteSize, kMiddle);
  EXPECT_EQ(pupil.MaxLevelPat, 200);
  EXPECT_EQ(pupil.MinLevelSerie, 12);

  // The software sound follows the current device's bit of the mask.
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(ExerciseRegistryKey(), true));
  reg.WriteInteger("MidiOutDevice", 2);
  EXPECT_FALSE(LoadRhythmSettings(guest_, kMiddle).SoftSoundOn);
  // Device 2 is looked up as bit 2 of the mask: 4 is 1 << 2, so the sound is on. The 3 written
  // next sets only bits 0 and 1, so it is off again.
  reg.WriteInteger("ASLDeviceArray", 4);
  EXPECT_TRUE(LoadRhythmSettings(guest_, kMiddle).SoftSoundOn);
  reg.WriteInteger("ASLDeviceArray", 3);
  EXPECT_FALSE(LoadRhythmSettings(guest_, kMiddle).SoftSoundOn);
}

TEST_F(RhythmSettingsStore, SavedSettingsAreReadBackForTheirOwner) {
  for (const TUser* user : {&anne_, &guest_}) {
    TRhythmSettings s = LoadRhythmSettings(*user, kMiddle);
    s.PlayerInstrument = 12;
    s.MetronomeVelocity = 70;
    s.SoftMetronomeVolume = 0;
    s.SoftNoteVolume = 0;  // both 0: stored as 25700
    s.WorkParam = 0x19E3 | 4;  // rests in beams too
    s.NoteSize = 11;
    s.NumBar = 8;
    s.TapTolerance = 90;
    s.ShowAssistant = false;
    // The three saves each store a part of the settings. Loading once after all of them also shows
    // that no save undoes what an earlier one wrote.
    ASSERT_TRUE(SaveRhythmSoundSettings(*user, s));
    ASSERT_TRUE(SaveRhythmWorkSettings(*user, s));
    ASSERT_TRUE(SaveRhythmAssistantSetting(*user, s));
    const TRhythmSettings back = LoadRhythmSettings(*user, kMiddle);
    EXPECT_EQ(back.PlayerInstrument, 12);
    EXPECT_EQ(back.MetronomeVelocity, 70);
    // 25700 is 100 * 256 + 100, so each volume comes back as 100. A plain stored 0 would come back
    // as 120, as the fallback test shows.
    EXPECT_EQ(back.SoftMetronomeVolume, 100);
    EXPECT_EQ(back.SoftNoteVolume, 100);
    EXPECT_EQ(back.WorkParam, 0x19E7u);
    // Flags and AutoSaveResults were not set on s before saving. They follow from the stored word:
    // 0x19E3 | 4 is 0x19E7, which has both the 4 and bit 8 (0x100) set.
    EXPECT_TRUE(back.Flags.Options.RestsInBeams);
    EXPECT_TRUE(back.AutoSaveResults);  // bit 8
    EXPECT_EQ(back.NoteSize, 11);
    EXPECT_EQ(back.NumBar, 8);
    EXPECT_EQ(back.TapTolerance, 90);
    EXPECT_FALSE(back.ShowAssistant);
  }
  // Nobody else's row changed.
  EXPECT_TRUE(testing::Row(QString::fromUtf8("SELECT WorkParam FROM VocarUser WHERE \"Prénom\" = 'Bruno'"))[0].isNull());
}

}  // namespace
}  // namespace vocaris
