/*
 * Checks the path of a MIDI message from an injected device through the input's ring to its owner
 * window. Events arrive on the device side and reach the window only when the test pumps the event
 * loop, so a test decides how far the ring fills. The window gets two messages for each event, the
 * data with w = 0 and the time with w = 1; w = 2 reports a loss.
 */
#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "sound/midi_input.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::RecordingWindow;

std::shared_ptr<TInjectedMidiIn> Keyboard(uint32_t id = 0) {
  return std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(id));
}

// The device is set before Open because changing it while open raises an error. A failed open does
// not raise: the input comes back closed.
std::unique_ptr<TMidiInput> OpenInput(WindowHandle owner, uint16_t id = 0) {
  auto input = std::make_unique<TMidiInput>();
  input->SetDeviceID(id);
  input->OwnerWindow = owner;
  input->Open();
  input->Start();
  return input;
}

TEST(MidiInput, UsableMessagesReachTheOwnerWithTheirTime) {
  TVirtualClock clock;
  RecordingWindow owner;
  auto input = OpenInput(owner.handle, 1);
  EXPECT_EQ(input->ProductName, "Vocaris Keyboard 2");
  clock.AdvanceMs(42);
  for (uint32_t message : {0x643C90u, 0x640090u /* note 0 */, 0xF8u /* clock */, 0x0000C0u /* program 0 */,
                           0x403C80u})
    Keyboard(1)->Inject(message);
  Keyboard(1)->Flush();
  QCoreApplication::processEvents();
  // Two of the five messages are passed on, the note-on and the note-off, each followed by its
  // time.
  ASSERT_EQ(owner.got.size(), 4u);
  EXPECT_EQ(owner.got[0].w, 0u);
  EXPECT_EQ(owner.got[0].l, 0x643C90);
  EXPECT_EQ(owner.got[1].w, 1u);
  EXPECT_EQ(owner.got[1].l, 42);
  EXPECT_EQ(owner.got[2].l, 0x403C80);
  for (const auto& g : owner.got) EXPECT_EQ(g.msg, MsgMidiInput);
}

// A window that stops listening from the note it is sent (the note pad
// between two questions) destroys the input inside the input's own delivery.
TEST(MidiInput, AnOwnerMayDestroyTheInputFromTheMessageItIsSent) {
  class ClosingOwner : public RecordingWindow {
  public:
    std::unique_ptr<TMidiInput> input;
    MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
      RecordingWindow::HandleMessage(msg, w, l);
      // Runs inside the input's own delivery, so the input has to survive being freed by the call
      // it is making.
      if (w == 0) input.reset();
      return 0;
    }
  } owner;
  owner.input = OpenInput(owner.handle);
  // Taken now because the input no longer exists when the handle is checked.
  const WindowHandle receiver = owner.input->Window();
  Keyboard()->Inject(0x643C90u);
  Keyboard()->Inject(0x643E90u);
  Keyboard()->Flush();
  QCoreApplication::processEvents();
  // processEvents does not carry out deferred deletes, so the closed input's window would still
  // exist without this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The note and its time; nothing from the closed input after.
  ASSERT_EQ(owner.got.size(), 2u);
  EXPECT_EQ(owner.got[0].l, 0x643C90);
  EXPECT_EQ(owner.got[1].w, 1u);
  EXPECT_FALSE(IsWindow(receiver));
}

TEST(MidiInput, AFullRingLosesTheNextEventAndSaysSo) {
  RecordingWindow owner;
  auto input = OpenInput(owner.handle);
  // The interface thread takes nothing while 1025 events arrive.
  for (int i = 0; i < 1025; ++i) Keyboard()->Inject(0x403C90u | (uint32_t(i % 100 + 1) << 8));
  // The keys run from 1 to 100 and never reach 0, since note 0 would be dropped before it could
  // fill the ring.
  Keyboard()->Flush();
  QCoreApplication::processEvents();
  size_t notes = 0, lost = 0;
  for (const auto& g : owner.got) {
    if (g.w == 0) ++notes;
    if (g.w == 2) ++lost;
  }
  EXPECT_EQ(notes, 1024u);
  EXPECT_EQ(lost, 1u);
  EXPECT_EQ(owner.got.back().w, 2u);
  // The events kept are the first ones, in order.
  EXPECT_EQ(owner.got[0].l, static_cast<LParam>(0x403C90u | (1u << 8)));
  // Index 2 and not 1, because the first note's time lies between the two notes.
  EXPECT_EQ(owner.got[2].l, static_cast<LParam>(0x403C90u | (2u << 8)));
}

TEST(MidiInput, TheRingNeitherLosesNorRepeatsWhileBothSidesRun) {
  TEventRing ring(8);
  std::atomic<bool> done{false};
  std::vector<uint32_t> got;
  std::thread producer([&] {
    for (uint32_t i = 1; i <= 100000; ++i)
      while (!ring.Push({i, i})) std::this_thread::yield();
    done = true;
  });
  TRingEvent e;
  // `done` is read before the count. It is set after the last push, so once it is seen true an
  // empty ring really is the end; in the other order the last events could be missed.
  while (!done || ring.Count() > 0) {
    // Read leaves the event in the ring, and Drop then frees its slot for the producer.
    if (ring.Read(e)) {
      got.push_back(e.Message);
      ring.Drop();
    }
  }
  producer.join();
  ASSERT_EQ(got.size(), 100000u);
  for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i + 1);
}

TEST(MidiInput, DeviceErrorsAndAnInputThatCannotOpen) {
  RecordingWindow owner;
  auto input = OpenInput(owner.handle);
  try {
    input->SetDeviceID(1);
    FAIL() << "no error while open";
  } catch (const EMidiInputError& e) {
    EXPECT_EQ(e.Text, "Change to DeviceID while device was open");
  }
  input->Close();
  try {
    // Two devices exist, so the valid numbers are 0 and 1.
    input->SetDeviceID(2);  // the device count
    FAIL() << "no error for a missing device";
  } catch (const EMidiInputError& e) {
    EXPECT_EQ(e.Text, "Invalid device ID");
  }

  Keyboard(1)->SetOpenFails(true);
  auto failing = OpenInput(owner.handle, 1);
  EXPECT_EQ(failing->InputState, TMidiInput::StateClosed);
  // Stop and Start on an input that never opened must do nothing, and no message may reach the
  // owner.
  failing->Stop();
  failing->Start();
  Keyboard(1)->Inject(0x643C90);
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.got.empty());
  failing.reset();
  EXPECT_EQ(TMidiInput::GetErrorText(999), "Specified error number is out of range");
}

}  // namespace
}  // namespace vocaris
