/*
 * Checks the short-message packing and the lifetime of a MIDI output against recording devices.
 * The recorders and the device list outlive a single output, so tests clear a recorder before the
 * step they measure, and those that replace the list reset it at the end. Inner scopes destroy an
 * output at a chosen point, so that closing can be checked too.
 */
#include <gtest/gtest.h>

#include "helpplayer/mid_output.h"
#include "helpplayer/tests/helpplayer_test_support.h"

namespace vocaris::midvoc {
namespace {

using ::vocaris::testing::Recorder;

TEST(MidOutput, ShortMessagesOfEachKind) {
  struct Case {
    uint8_t note, value, kind;
    uint32_t message;
  };
  // Bytes are packed lowest first as status, note, value: note 60 (0x3C) and value 90 (0x5A) of
  // kind 2 give 0x5A3C90. Kind 3 carries 0x40 in the value byte although the value passed is 0,
  // and kinds 4 and 255 give 0.
  const Case cases[] = {
      {60, 90, 2, 0x5A3C90}, {60, 0, 3, 0x403C80}, {5, 0, 1, 0x05C0}, {0, 0, 0, 9}, {60, 90, 4, 0}, {60, 90, 255, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildShortMsg(c.note, c.value, c.kind), c.message) << int(c.kind);
}

std::vector<uint32_t> ProgramChanges(const std::vector<uint32_t>& messages) {
  std::vector<uint32_t> out;
  for (uint32_t m : messages)
    if ((m & 0xF0) == 0xC0) out.push_back(m);
  return out;
}

std::vector<uint32_t> DefaultPrograms() {
  std::vector<uint32_t> out;
  // Channel c has status 0xC0 | c with its program in the next byte, so channel 3 gives 0xC3 in
  // the low byte. The comparisons also fix the order, channel 0 first.
  for (uint32_t c = 0; c < 16; ++c) out.push_back((uint32_t(DefaultChannelPrograms[c]) << 8) | 0xC0 | c);
  return out;
}

TEST(MidOutput, OpeningGivesEveryChannelItsProgramAndSelectingReopens) {
  Recorder(0)->Clear();
  {
    TMidiOut out;
    EXPECT_TRUE(out.Open);
    EXPECT_EQ(out.DeviceCount, 2);
    EXPECT_EQ(CurrentHandle.load(), out.Handle);
    EXPECT_EQ(ProgramChanges(Recorder(0)->Messages()), DefaultPrograms());
    EXPECT_EQ(Recorder(0)->LastVolume(), 0xFFFAFFFAu);
    // A device name is cut to 15 characters in the table.
    EXPECT_EQ(out.DeviceTable[1].Name, QStringLiteral("Vocaris Recorde"));
    EXPECT_EQ(out.DeviceTable[1].Number, 1);

    // Drops the programs sent on construction, so those found below come from SelectDevice alone.
    Recorder(0)->Clear();
    const HMidiOut first = out.Handle;
    out.SelectDevice(0);
    EXPECT_NE(out.Handle, first);
    EXPECT_EQ(ProgramChanges(Recorder(0)->Messages()), DefaultPrograms());
    EXPECT_EQ(Recorder(0)->OpenCount(), 1);  // the old handle was closed

    out.SelectDevice(1);
    EXPECT_EQ(out.DeviceName, QStringLiteral("Vocaris Recorde"));
    EXPECT_EQ(ProgramChanges(Recorder(1)->Messages()), DefaultPrograms());
  }
  EXPECT_EQ(Recorder(1)->OpenCount(), 0);
  EXPECT_EQ(CurrentHandle.load(), 0u);
}

TEST(MidOutput, ClosingOneOutputLeavesAnotherOneOpen) {
  TMidiOut first;
  auto second = std::make_unique<TMidiOut>();
  second.reset();
  // Forgets what opening and closing sent, leaving just the message sent through the surviving
  // handle.
  Recorder(0)->Clear();
  MidiOutShortMsg(first.Handle, 0x643C90);
  EXPECT_EQ(Recorder(0)->Messages(), std::vector<uint32_t>{0x643C90});
}

TEST(MidOutput, NoDeviceOrAFailingOneLeavesTheOutputClosed) {
  SetMidiOutDevices({});
  {
    TMidiOut none;
    EXPECT_FALSE(none.Open);
    EXPECT_EQ(none.DeviceCount, 0);
    none.SelectDevice(3);  // nothing to open, nothing written outside the table
    EXPECT_FALSE(none.Open);
  }
  auto failing = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Busy"));
  failing->SetOpenFails(true);
  SetMidiOutDevices({failing});
  TMidiOut out;
  EXPECT_FALSE(out.Open);
  EXPECT_TRUE(out.CapabilitiesRead);
  out.SelectDevice(0);
  EXPECT_FALSE(out.Open);
  ResetMidiOutDevices();
}

TEST(MidOutput, MoreThanSixteenDevicesFillOnlyTheTable) {
  std::vector<std::shared_ptr<TMidiOutDevice>> devices;
  for (int i = 0; i < 20; ++i) devices.push_back(std::make_shared<TRecordingMidiDevice>(QStringLiteral("Port %1").arg(i)));
  SetMidiOutDevices(devices);
  {
    TMidiOut out;
    EXPECT_EQ(out.DeviceCount, 20);
    EXPECT_EQ(out.DeviceTable[15].Name, QStringLiteral("Port 15"));
    // Index 18 still opens its device, but the name stays empty.
    out.SelectDevice(18);
    EXPECT_TRUE(out.Open);
    EXPECT_TRUE(out.DeviceName.isEmpty());
  }
  ResetMidiOutDevices();
}

}  // namespace
}  // namespace vocaris::midvoc
