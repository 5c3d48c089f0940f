/*
 * Tests the MIDI input and output calls against devices that live in memory. Output goes to
 * recorders that keep the messages sent through open handles; input is injected by hand and
 * reaches the callback given at open. Calls report failure by result code, and the input test
 * takes its times from a virtual clock.
 */
#include <gtest/gtest.h>

#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"

namespace vocaris {
namespace {

// Gives null if the device is not a recorder; the caller uses the result unchecked.
std::shared_ptr<TRecordingMidiDevice> Recorder(uint32_t id) {
  return std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(id));
}

TEST(MidiOut, RecordingDevicesKeepWhatIsSentOnOpenHandlesOnly) {
  ASSERT_EQ(MidiOutGetNumDevs(), 2u);
  TMidiOutCaps caps;
  ASSERT_EQ(MidiOutGetDevCaps(1, caps), MIDI_OK);
  EXPECT_EQ(caps.Name, "Vocaris Recorder 2");
  EXPECT_EQ(MidiOutGetDevCaps(2, caps), MIDI_BADDEVICEID);

  auto recorder = Recorder(0);
  recorder->Clear();
  HMidiOut h = 0;
  ASSERT_EQ(MidiOutOpen(h, 0), MIDI_OK);
  EXPECT_EQ(MidiOutShortMsg(h, 0x643C90), MIDI_OK);
  // Accepted with MIDI_OK, yet absent from the recorder's list below.
  EXPECT_EQ(MidiOutShortMsg(h, 9), MIDI_OK);  // placeholder: nothing sent
  EXPECT_EQ(MidiOutSetVolume(h, 0x08000800), MIDI_OK);
  EXPECT_EQ(MidiOutClose(h), MIDI_OK);
  EXPECT_EQ(MidiOutShortMsg(h, 0x403C80), MIDI_INVALHANDLE);  // closed
  EXPECT_EQ(MidiOutShortMsg(0, 0x403C80), MIDI_INVALHANDLE);
  EXPECT_EQ(recorder->Messages(), std::vector<uint32_t>{0x643C90});
  EXPECT_EQ(recorder->LastVolume(), 0x08000800u);

  recorder->SetOpenFails(true);
  EXPECT_EQ(MidiOutOpen(h, 0), MIDI_ALLOCATED);
  recorder->SetOpenFails(false);
  EXPECT_EQ(MidiOutOpen(h, 7), MIDI_BADDEVICEID);
}

TEST(MidiOut, NoDevicesWhenChosen) {
  SetMidiOutDevices({});
  EXPECT_EQ(MidiOutGetNumDevs(), 0u);
  HMidiOut h = 0;
  EXPECT_EQ(MidiOutOpen(h, 0), MIDI_BADDEVICEID);
}

TEST(MidiIn, InjectedMessagesArriveOnlyWhileStartedWithTheirTime) {
  TVirtualClock clock;
  auto keyboard = std::make_shared<TInjectedMidiIn>("Keys");
  SetMidiInDevices({keyboard});
  struct Got {
    uint32_t event;
    uintptr_t p1, p2;
  };
  std::vector<Got> got;
  std::mutex m;
  HMidiIn h = 0;
  ASSERT_EQ(MidiInOpen(h, 0, [&](HMidiIn, uint32_t e, uintptr_t p1, uintptr_t p2) {
              std::lock_guard<std::mutex> lock(m);
              got.push_back({e, p1, p2});
            }),
            MIDI_OK);
  keyboard->Inject(0x643C90);  // before Start: dropped
  // Flushed before Start, so the message is dealt with while input is still stopped and cannot
  // slip in later.
  keyboard->Flush();
  clock.AdvanceMs(100);
  ASSERT_EQ(MidiInStart(h), MIDI_OK);
  clock.AdvanceMs(25);
  keyboard->Inject(0x003C80);
  keyboard->Flush();
  ASSERT_EQ(MidiInClose(h), MIDI_OK);
  keyboard->Inject(0x643C90);  // after Close: nothing
  // Open, one message and close: the injections before Start and after Close leave no trace.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].event, MIM_OPEN);
  EXPECT_EQ(got[1].event, MIM_DATA);
  EXPECT_EQ(got[1].p1, 0x003C80u);
  // Time counts from Start, not from open: the 100 ms that passed before it are left out.
  EXPECT_EQ(got[1].p2, 25u);
  EXPECT_EQ(got[2].event, MIM_CLOSE);
  EXPECT_EQ(MidiInStart(h), MIDI_INVALHANDLE);

  QString text;
  EXPECT_TRUE(MidiInGetErrorText(MIDI_BADDEVICEID, text));
  EXPECT_FALSE(MidiInGetErrorText(777, text));
}

}  // namespace
}  // namespace vocaris
