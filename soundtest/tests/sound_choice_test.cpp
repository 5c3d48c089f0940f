/*
 * Follows a device choice from the sound test program into the registry or the demonstration
 * parameter file, and back out through LoadChoice and the training program's own readers. Tests
 * plant devices, registry values or files, call the code, and compare what it returns or leaves
 * behind with literal values. Keys and files outlast a single call, so the table-driven tests
 * delete them before each case. The message tables are checked here as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "exercises/frame/pupil_settings.h"
#include "exercises/melody/melody_settings.h"
#include "platform/midi_out.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/test_env.h"
#include "sound/midi_out.h"
#include "soundtest/demo_param.h"
#include "soundtest/sonoprobe_messages.h"
#include "soundtest/sound_choice.h"

namespace vocaris {
namespace {

// A name's position in the list becomes its device index: with "Synth A", "Port B", "Port C",
// index 2 is "Port C".
void UseDevices(const QStringList& names) {
  std::vector<std::shared_ptr<TMidiOutDevice>> devices;
  for (const QString& name : names) devices.push_back(std::make_shared<TRecordingMidiDevice>(name));
  SetMidiOutDevices(devices);
}

// An empty optional leaves its value unwritten, so a case can tell a missing value from a stored
// one. A failed ASSERT here returns only from this helper; the calling test goes on.
void StoreChoice(const QString& target, std::optional<int> device, std::optional<QString> name,
                 std::optional<int> asl = std::nullopt) {
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\" + target, true));
  if (device) reg.WriteInteger("MidiOutDevice", *device);
  if (name) reg.WriteString("MidiOutDeviceName", *name);
  if (asl) reg.WriteInteger("ASLDeviceArray", *asl);
}

// A file that is missing or cannot be opened gives an empty string, which is how the tables below
// express "not written". Opening without the text flag keeps \r\n visible to the comparisons.
QString ReadDemoFile() {
  QFile f(DemoParamFile());
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readAll());
}

TEST(SonoprobeMessages, BothLanguagesWithTheirOwnDefault) {
  EXPECT_EQ(LangFrenchMidiOut(123), "Il y a");
  EXPECT_EQ(LangEnglishMidiOut(123), "There is");
  EXPECT_EQ(LangEnglishMidiOut(130), "There are");
  EXPECT_EQ(LangEnglishMidiOut(115), "I hear nothing!");
  EXPECT_EQ(LangFrenchMidiOut(109), QString::fromUtf8("Pour tester la sortie son il faut faire démarrer\r"
                                                      "la ritournelle en cliquant sur ce gros bouton"));
  // 117 and 119 are gaps inside the range 101 to 159; the other numbers lie outside it.
  for (uint32_t missing : {0u, 100u, 117u, 119u, 160u, 5000u}) {
    EXPECT_EQ(LangFrenchMidiOut(missing), "?") << missing;
    EXPECT_EQ(LangEnglishMidiOut(missing), "?") << missing;
  }
  // MIDI is written as the standard's name; outputs are outputs.
  const QRegularExpression wrong(QStringLiteral("\\b(Midi|midi)\\b|releases|Activez les"));
  // Gaps in the range pass too, since "?" matches none of the patterns. "Activez les" is refused
  // only with a space, so the hyphenated form in message 126 is allowed.
  for (uint32_t n = 101; n <= 159; ++n)
    for (const QString& text : {LangFrenchMidiOut(n), LangEnglishMidiOut(n)})
      EXPECT_FALSE(text.contains(wrong)) << n << " " << text.toStdString();
  EXPECT_TRUE(LangFrenchMidiOut(126).contains(QString::fromUtf8("Activez-les une par une")));
  SetSonoprobeLanguage(1);
  EXPECT_EQ(LanguageMidiOut(155), "Language");
  SetSonoprobeLanguage(0);
  EXPECT_EQ(LanguageMidiOut(155), "Langue");
}

// What the sound test program saves is what the training program's output
// object opens and its exercise windows read.
TEST(SoundChoice, TheSavedChoiceIsReadBackByTheTrainingProgram) {
  UseDevices({"Synth A", "Port B", "Port C"});
  TMidiOut lister;
  TSoundChoice choice;
  choice.Chosen = 2;
  choice.Asl = 0b101;
  SaveChoice(choice, kTargetFull, lister.Devices[2].Name);
  // SaveChoice also updates the Saved fields in the caller's object, so they match what was just
  // stored.
  EXPECT_EQ(choice.Saved, 2);
  EXPECT_EQ(choice.SavedAsl, 0b101);

  // The training program, another day: the stored output opens on its object.
  const uint16_t device = ReadMidiOutDevice();
  EXPECT_EQ(device, 2);
  TMidiOut training;
  // Opening by the stored index must also publish the handle in the global MidiOutHandle.
  ASSERT_TRUE(training.TryOpenDevice(static_cast<uint8_t>(device)));
  EXPECT_EQ(training.CurrentDevice, 2);
  EXPECT_EQ(MidiOutHandle.load(), training.Handle);
  EXPECT_EQ(ReadAslDeviceMask(), 0b101u);
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(training.FindDeviceByName(reg.ReadString("MidiOutDeviceName").value_or("")), 2);
}

TEST(SoundChoice, LoadingPrefersTheStoredNameOverTheStoredIndex) {
  UseDevices({"Synth A", "Port B", "Port C"});
  TMidiOut out;
  // saved holds the raw stored index, while chosen is the device it resolves to. Index 1 with the
  // name " port c " gives chosen 2, ignoring spaces and case, yet saved stays 1. An unknown name
  // falls back to the index, and index 9 among three devices falls back to 0. A missing mask reads
  // as 0 in Asl but as -1 in SavedAsl, which keeps "never stored" apart from a stored 0.
  struct Case {
    const char* what;
    std::optional<int> device;
    std::optional<QString> name;
    std::optional<int> asl;
    int chosen, saved;
    int32_t aslRead;
    int64_t savedAsl;
  } cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, 0, -1, 0, -1},
      {"the port moved to another index", 1, QString(" port c "), 6, 2, 1, 6, 6},
      {"a name no longer there", 1, QString("Gone"), std::nullopt, 1, 1, 0, -1},
      {"an index beyond the devices", 9, std::nullopt, std::nullopt, 0, 9, 0, -1},
  };
  for (const Case& c : cases) {
    TRegistry reg(RegistryRoot::CurrentUser);
    // StoreChoice skips empty optionals, so without this a value from the previous case would
    // survive into the next.
    reg.DeleteKey("Software\\Vocaris");
    StoreChoice("Vocaris", c.device, c.name, c.asl);
    TSoundChoice choice;
    LoadChoice(choice, "Vocaris", out);
    EXPECT_EQ(choice.Chosen, c.chosen) << c.what;
    EXPECT_EQ(choice.Saved, c.saved) << c.what;
    EXPECT_EQ(choice.Asl, c.aslRead) << c.what;
    EXPECT_EQ(choice.SavedAsl, c.savedAsl) << c.what;
  }
  // The key is made when missing, so that the next save finds it.
  TRegistry reg(RegistryRoot::CurrentUser);
  EXPECT_TRUE(reg.KeyExists("Software\\Lectivo") == false);
  TSoundChoice choice;
  LoadChoice(choice, "Lectivo", out);
  EXPECT_TRUE(reg.KeyExists("Software\\Lectivo"));
}

TEST(SoundChoice, EachTargetGetsItsOwnPlace) {
  // bits combines target flags, and each set flag writes to its own place. The demonstration file
  // gets the ASL line when it is the only target; together with Lectivo it gets the device line
  // alone.
  struct Case {
    int bits;
    bool vocarisKey, lectivoKey;
    QString demoFile;  // "" when not written
  } cases[] = {
      {kTargetDemo, false, false, "[VocarisDemo]\r\nL0MidiOutDevice=1\r\nL0ASLDeviceArray=3\r\n"},
      {kTargetFull, true, false, ""},
      {kTargetLectivo, false, true, ""},
      {kTargetDemo | kTargetLectivo, false, true, "[VocarisDemo]\r\nL0MidiOutDevice=1\r\n"},
      {kTargetFull | kTargetLectivo, true, true, ""},
      {0, false, false, ""},
  };
  for (const Case& c : cases) {
    TRegistry reg(RegistryRoot::CurrentUser);
    reg.DeleteKey("Software\\Vocaris");
    reg.DeleteKey("Software\\Lectivo");
    QFile::remove(DemoParamFile());
    TSoundChoice choice;
    choice.Chosen = 1;
    choice.Asl = 3;
    SaveChoice(choice, c.bits, "Port B");
    EXPECT_EQ(ReadDemoFile(), c.demoFile) << c.bits;
    for (auto [target, expected] : {std::pair{"Vocaris", c.vocarisKey}, std::pair{"Lectivo", c.lectivoKey}}) {
      TRegistry r(RegistryRoot::CurrentUser);
      const bool open = r.OpenKeyReadOnly(QString("Software\\") + target);
      // A missing key and a key without the value both count as not written.
      EXPECT_EQ(open && r.ValueExists("MidiOutDevice"), expected) << c.bits << target;
      if (!expected || !open) continue;
      EXPECT_EQ(r.ReadInteger("MidiOutDevice"), 1);
      EXPECT_EQ(r.ReadString("MidiOutDeviceName"), "Port B");
      EXPECT_EQ(r.ReadInteger("ASLDeviceArray"), 3);
    }
    // With no target nothing is saved, so Saved keeps its initial -1.
    EXPECT_EQ(choice.Saved, c.bits == 0 ? -1 : 1) << c.bits;
  }
}

TEST(DemoParamFile, UpdatesInPlaceAndKeepsEverythingElse) {
  const QString file = DemoParamFile();
  QDir().mkpath(DemoParamFolder());
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[VocarisDemo]\nL1Tempo=90\nl0midioutdevice=4\nnot a setting\n");  // LF only, key in lower case
  }
  // The existing key matches whatever its case and keeps its spelling. The ASL key is new, so its
  // first write appends a line and its second changes that line from 1 to 5. Rewriting turns every
  // line end into \r\n.
  ASSERT_TRUE(WriteDemoParamInt(0, "MidiOutDevice", 2));
  ASSERT_TRUE(WriteDemoParamInt(0, "ASLDeviceArray", 1));
  ASSERT_TRUE(WriteDemoParamInt(0, "ASLDeviceArray", 5));
  EXPECT_EQ(ReadDemoFile(),
            "[VocarisDemo]\r\nL1Tempo=90\r\nl0midioutdevice=2\r\nnot a setting\r\nL0ASLDeviceArray=5\r\n");

  // A read-only file keeps the demonstration edition's earlier settings.
  QFile::setPermissions(file, QFile::ReadOwner);
  EXPECT_FALSE(WriteDemoParamInt(0, "MidiOutDevice", 7));
  EXPECT_TRUE(ReadDemoFile().contains("l0midioutdevice=2"));
}

TEST(SoundChoice, TargetsAreFoundBesideTheProgramOrInTheRegistry) {
  EXPECT_FALSE(FullEditionInstalled());
  EXPECT_FALSE(LectivoPresent());
  // Lectivo is the answer even when neither program is found.
  EXPECT_EQ(ChoiceTarget(), "Lectivo");
  // An empty file is enough, because only its presence beside the program counts.
  QFile training(CompanionPath("Vocaris.exe"));
  ASSERT_TRUE(training.open(QIODevice::WriteOnly));
  training.close();
  EXPECT_TRUE(FullEditionInstalled());
  EXPECT_EQ(ChoiceTarget(), "Vocaris");
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lectivo.exe", true));
  reg.WriteString("Path", "/opt/lectivo");
  EXPECT_TRUE(LectivoPresent());
}

}  // namespace
}  // namespace vocaris
