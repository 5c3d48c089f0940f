/*
 * Checks the composing of short MIDI messages, the opening and choosing of output devices, and the
 * notice shown when no output can be heard. Recording devices stand in for real ones and keep what
 * is sent, so the tests compare bytes, volumes and open counts. Device list, dialogs, main window
 * and current output handle are global. Tests that change them therefore depend on the order: list
 * first, then the TMidiOut object, which reads it when it is made.
 */
#include <gtest/gtest.h>

#include "foundation/message_tables.h"
#include "platform/messages.h"
#include "platform/testing/test_env.h"
#include "sound/midi_out.h"
#include "sound/silent_output.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Recorder;

TEST(ShortMessages, BuildersComposeTheDocumentedValues) {
  // A message is data2 << 16 | data1 << 8 | status: note 60 with velocity 100 gives 0x64, 0x3C,
  // 0x90. Kind 3 ignores the velocity given and sends 0x40, and kind 0 gives 9 whatever the data.
  const struct {
    uint8_t d1, d2, kind;
    char channel;
    uint32_t value;
  } cases[] = {
      {60, 100, 2, '0', 0x643C90}, {60, 0, 3, '0', 0x403C80}, {60, 99, 3, '0', 0x403C80}, {5, 0, 1, '0', 0x05C0},
      {77, 77, 0, '0', 9},         {60, 100, 2, '3', 0x643C93}, {60, 100, 2, 'F', 0x643C9F}, {60, 100, 2, 'f', 0x643C9F},
      {40, 0, 1, 'A', 0x28CA},     {60, 100, 2, 'G', 0},
  };
  for (const auto& c : cases) {
    // Channel '0' goes through the builder without a channel argument, so both builders are
    // covered by one table.
    const uint32_t value = c.channel == '0' ? BuildShortMsg(c.d1, c.d2, c.kind)
                                            : BuildShortMsgOnChannel(c.d1, c.d2, c.kind, QLatin1Char(c.channel));
    EXPECT_EQ(value, c.value) << int(c.d1) << "," << int(c.d2) << "," << int(c.kind) << "," << c.channel;
  }
  // The bad channel 'G' gave 0 without a message box, while the unknown kind below gives 0 and
  // shows one.
  EXPECT_TRUE(::vocaris::testing::Dialogs().Shown().isEmpty());
  EXPECT_EQ(BuildShortMsg(60, 100, 4), 0u);
  ASSERT_EQ(::vocaris::testing::Dialogs().Shown().size(), 1);
  EXPECT_EQ(::vocaris::testing::Dialogs().Shown()[0].text, FrenchMessageText(17) + "4");
}

TEST(TMidiOutTest, ConstructionOpensTheFirstDeviceAndSetsItsVolume) {
  TMidiOut out;
  EXPECT_EQ(out.DeviceCount, 2);
  EXPECT_TRUE(out.IsOpen);
  EXPECT_TRUE(out.Constructed);
  EXPECT_EQ(out.CurrentDevice, 0);
  EXPECT_EQ(MidiOutHandle.load(), out.Handle);
  EXPECT_EQ(out.Devices[1].Name, "Vocaris Recorder 2");
  EXPECT_EQ(Recorder(0)->LastVolume(), 0xFFFAFFFAu);

  out.SetVolume(0x0800);
  // The one 16-bit value is sent in both halves, for left and right.
  EXPECT_EQ(Recorder(0)->LastVolume(), 0x08000800u);
  EXPECT_TRUE(out.VolumeSupported);

  SendProgramChange(1, 40);
  out.NoteOn(60);
  out.NoteOff(60);
  // Program 40 on channel 1 is 0x28C1. NoteOn adds its own velocity 0x7D, and NoteOff sends 0x40.
  EXPECT_EQ(Recorder(0)->Messages(), (std::vector<uint32_t>{0x28C1, 0x7D3C90, 0x403C80}));
}

TEST(TMidiOutTest, WithoutAnyDeviceMessageOneIsShownTwiceAndNothingOpens) {
  SetMidiOutDevices({});
  // Both ways of making the object are tried, since each looks for devices.
  for (int closed = 0; closed < 2; ++closed) {
    ::vocaris::testing::Dialogs().Clear();
    std::unique_ptr<TMidiOut> out = closed ? TMidiOut::CreateClosed() : std::make_unique<TMidiOut>();
    EXPECT_EQ(out->DeviceCount, 0);
    EXPECT_FALSE(out->IsOpen);
    // 254 marks that no device is current. It differs from 255, which a search by name returns
    // when it finds nothing.
    EXPECT_EQ(out->CurrentDevice, 254);
    EXPECT_EQ(::vocaris::testing::Dialogs().ShownTexts(), (QStringList{FrenchMessageText(1), FrenchMessageText(1)}));
  }
}

TEST(TMidiOutTest, OpeningChoicesAndTheirFallbacks) {
  auto out = TMidiOut::CreateClosed();
  EXPECT_FALSE(out->IsOpen);
  EXPECT_EQ(Recorder(0)->OpenCount(), 0);

  ASSERT_TRUE(out->TryOpenDevice(1));
  // The refusal comes before anything is closed, so device 1 stays open.
  EXPECT_FALSE(out->TryOpenDevice(2));  // not below the device count
  EXPECT_TRUE(out->IsOpen);
  EXPECT_EQ(out->CurrentDevice, 1);

  // The current device again: nothing happens, not even a reopen.
  const auto opens = Recorder(1)->Events().size();
  out->SelectDevice(1);
  EXPECT_EQ(Recorder(1)->Events().size(), opens);
  out->SelectDevice(0);
  EXPECT_EQ(out->CurrentDevice, 0);
  EXPECT_EQ(out->DeviceName, "Vocaris Recorder 1");

  // Every device failing: false, the argument kept, the object closed.
  Recorder(0)->SetOpenFails(true);
  Recorder(1)->SetOpenFails(true);
  uint16_t id = 7;
  out->Close();
  EXPECT_FALSE(out->OpenFirstAvailable(id));
  // The id is written only on success, so a caller's choice survives a failure.
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(out->IsOpen);
  Recorder(1)->SetOpenFails(false);
  id = 0;
  // Device 0 still fails, so the search moves on to device 1 and reports it through `id`.
  EXPECT_TRUE(out->OpenDeviceOrFirst(id));
  EXPECT_EQ(id, 1);
}

TEST(TMidiOutTest, AFailedOpenIsReportedToTheMainWindowOnlyAfterConstruction) {
  testing::RecordingWindow main;
  SetMainWindow(main.handle);
  Recorder(0)->SetOpenFails(true);
  {
    TMidiOut out;  // construction: the failure is silent
    // Pumps the loop first, so a message posted during construction would be seen by the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(out.IsOpen);
    EXPECT_TRUE(main.got.empty());
    out.OpenDevice(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(main.Params(MsgMidiOutStatus), std::vector<WParam>{MIDI_ALLOCATED});
    // The direct open reports a plain 1 where OpenDevice reports the error code.
    out.OpenDeviceDirect(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(main.Params(MsgMidiOutStatus), (std::vector<WParam>{MIDI_ALLOCATED, 1}));
  }
  // The window is about to be destroyed, and the global handle must not go on naming it.
  SetMainWindow(0);
}

TEST(TMidiOutTest, ManyDevicesNeverOverrunTheSixteenEntryTable) {
  std::vector<std::shared_ptr<TMidiOutDevice>> devices;
  for (int i = 0; i < 20; ++i)
    devices.push_back(std::make_shared<TRecordingMidiDevice>(QString("Port %1").arg(i), 0));
  SetMidiOutDevices(devices);
  TMidiOut out;
  EXPECT_EQ(out.DeviceCount, 20);
  EXPECT_EQ(out.Devices[15].Name, "Port 15");
  // Index 15 is the last entry of the table, and the search ignores case.
  EXPECT_EQ(out.FindDeviceByName("port 15"), 15);
  EXPECT_EQ(out.FindDeviceByName("Port 18"), 255);  // beyond the table
  out.SelectDevice(18);  // still opens; it just has no table entry
  EXPECT_TRUE(out.IsOpen);
  EXPECT_EQ(out.CurrentDevice, 18);
  EXPECT_EQ(out.DeviceName, "");
  // A device without volume control.
  out.SetVolume(0x1000);
  EXPECT_FALSE(out.VolumeSupported);
}

TEST(TMidiOutTest, DevicesAreFoundByNameIgnoringCaseAndOuterBlanks) {
  TMidiOut out;
  const struct {
    const char* name;
    uint8_t index;
  } cases[] = {{"Vocaris Recorder 2", 1}, {"  vocaris recorder 1\t", 0}, {"Vocaris Recorder", 255}, {"", 255}};
  // Only the whole name matches: "Vocaris Recorder" is the start of two names and still gives 255,
  // as does an empty name.
  for (const auto& c : cases) EXPECT_EQ(out.FindDeviceByName(c.name), c.index) << c.name;
}

// A software synthesiser, as the system lists the built-in one.
class TSoftSynthRecorder : public TRecordingMidiDevice {
public:
  TSoftSynthRecorder() : TRecordingMidiDevice(QStringLiteral("Synthesiser")) {}
  // Takes the recorder's own answer and changes only the technology, so a recorder set to fail
  // still fails.
  bool GetCaps(TMidiOutCaps& caps) const override {
    if (!TRecordingMidiDevice::GetCaps(caps)) return false;
    caps.Technology = kSoftwareSynthesiser;
    return true;
  }
};

// An output is heard when it exists and, for a software synthesiser, when
// the computer has an audio output to play it through.
TEST(SilentOutput, AnOutputIsAudibleOnlyWithWhatItNeeds) {
  const auto synth = std::make_shared<TSoftSynthRecorder>();
  const auto port = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Port"));
  const auto unreadable = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Unreadable"));
  unreadable->SetCapsFail(true);
  SetMidiOutDevices({synth, port, unreadable});
  const struct {
    const char* audio;
    uint32_t device;
    bool audible;
  } cases[] = {
      {"offline", 0, true}, {"none", 0, false},  // the synthesiser needs the audio output
      {"none", 1, true},                         // an external port does not
      {"offline", 2, false},                     // an output that cannot be read
      {"offline", 3, false},                     // an output that is not there
  };
  for (const auto& c : cases) {
    qputenv("VOCARIS_AUDIO", c.audio);
    EXPECT_EQ(MidiOutputAudible(c.device), c.audible) << c.audio << " " << c.device;
  }
  // With the audio output present again, the missing device alone has to make the answer false.
  qputenv("VOCARIS_AUDIO", "offline");
  SetMidiOutDevices({});
  EXPECT_FALSE(MidiOutputAudible(0));
  ResetMidiOutDevices();
}

// The box is shown once in the run for each use, in the language asked for.
TEST(SilentOutput, TheBoxIsShownOnceInTheRunPerUse) {
  // What has been said is remembered for the whole run, so it is cleared before and after to keep
  // this test independent of the others.
  ForgetNoSoundOutputSaid();
  ::vocaris::testing::Dialogs().Clear();
  EXPECT_TRUE(SayNoSoundOutputOnce(TSilentUse::HelpExamples, 1));
  // A different language does not bring the box back: the memory goes by use alone.
  EXPECT_FALSE(SayNoSoundOutputOnce(TSilentUse::HelpExamples, 0));
  EXPECT_TRUE(SayNoSoundOutputOnce(TSilentUse::Exercises, 0));
  EXPECT_EQ(::vocaris::testing::Dialogs().ShownTexts(),
            (QStringList{NoSoundOutputText(TSilentUse::HelpExamples, 1), NoSoundOutputText(TSilentUse::Exercises, 0)}));
  ForgetNoSoundOutputSaid();
}

}  // namespace
}  // namespace vocaris
