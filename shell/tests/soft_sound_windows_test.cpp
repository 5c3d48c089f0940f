/*
 * Opens the small volume window on a recording instrument and checks the slider, the sound test
 * and the texts. Ticking the box starts a thread that plays through the instrument and pauses
 * through the replaceable VolumeTestWait; clearing VolumeTestRunning ends it, and unticking or
 * closing joins it. The fixture replaces the pause with a counter, so the thread ends after a
 * known number of steps. As the thread and the test both reach the instrument's log, a mutex
 * guards it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "shell/soft_sound_windows.h"

namespace vocaris {
namespace {

// Records what is asked of the instrument, from any thread.
class FakeInstrument : public TSoftSoundInstrument {
public:
  void NoteOn(uint8_t n) override { Log("on " + std::to_string(n)); }
  void NoteOff(uint8_t n) override { Log("off " + std::to_string(n)); }
  void PlayClick() override { Log("click"); }
  void StopClicks() override { Log("stop clicks"); }
  void StopSharedTone() override { Log("stop tone"); }
  // Volume changes stay out of the log, so the expected lists hold only sounds and stops.
  void SetNoteVolume(uint8_t v) override { noteVolume = v; }
  void SetClickVolume(uint8_t v) override { clickVolume = v; }
  uint8_t NoteVolume() const override { return noteVolume; }
  uint8_t ClickVolume() const override { return clickVolume; }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Swapping under the lock hands over the log and empties it in one step, so a call logged
    // meanwhile is neither lost nor returned twice.
    std::vector<std::string> l;
    l.swap(log);
    return l;
  }
  uint8_t noteVolume = 90, clickVolume = 100;

private:
  void Log(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(s);
  }
  std::mutex mutex;
  std::vector<std::string> log;
};

class VolumeWindow : public ::testing::Test {
protected:
  // The pause is a global function. It is put back in TearDown so that a counter from one test
  // does not steer the next.
  void SetUp() override { savedWait = VolumeTestWait; }
  void TearDown() override {
    VolumeTestWait = savedWait;
    InterfaceLanguage = 0;
  }
  // The test thread stops itself after `steps` pauses, so nothing waits on the clock.
  void StopAfter(int steps) {
    // Shared, because the function object may be copied and is used after StopAfter has returned;
    // the copies must count down the same number.
    auto left = std::make_shared<std::atomic<int>>(steps);
    VolumeTestWait = [left](int ms) {
      EXPECT_EQ(ms, 300);
      // With 6 steps the sixth pause brings the count to 0 and clears the flag. The thread still
      // finishes the step it is in.
      if (--*left <= 0) VolumeTestRunning = false;
    };
  }
  // The thread ends the test by itself after its steps; waits for that, not for a time.
  static bool ThreadStopped() {
    // The limit of 10000 rounds of 1 ms, some 10 seconds, only keeps a stuck thread from hanging
    // the test.
    for (int i = 0; i < 10000 && VolumeTestRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !VolumeTestRunning;
  }
  std::function<void(int)> savedWait;
  FakeInstrument sound;
  TDialogScript script;
};

TEST_F(VolumeWindow, OpensAtTheVolumeAndTheSliderSetsTheChosenVolume) {
  // The slider runs upside down, position = 127 - volume: 90 gives 37 and 100 gives 27, and moving
  // it to 0 sets the full 127. Each window may change only its own volume.
  struct Case {
    void (*show)(TSoftSoundInstrument*);
    int position;
    uint8_t* changed;
    uint8_t* untouched;
  } cases[] = {
      {ShowNoteVolumeDialog, 37, &sound.noteVolume, &sound.clickVolume},
      {ShowClickVolumeDialog, 27, &sound.clickVolume, &sound.noteVolume},
  };
  for (const Case& c : cases) {
    const uint8_t before = *c.untouched;
    script.SetDialogHandler([&](QDialog& d) {
      auto& w = static_cast<TForm_AudioSounVolume&>(d);
      EXPECT_EQ(VolumeDialog(), &w);
      EXPECT_EQ(w.TrackBar1->value(), c.position);
      EXPECT_EQ(w.width(), 90);
      w.TrackBar1->setValue(0);
      EXPECT_EQ(*c.changed, 127);
      w.TrackBar1->setValue(127);
      EXPECT_EQ(*c.changed, 0);
      return int(QDialog::Rejected);
    });
    c.show(&sound);
    EXPECT_EQ(*c.untouched, before);
    EXPECT_EQ(VolumeDialog(), nullptr);
    EXPECT_EQ(sound.Take().front(), "stop tone");  // a held tone stops before the window opens
  }
  // Without an instrument no window opens: the count stays at the two dialogs above.
  ShowNoteVolumeDialog(nullptr);
  EXPECT_EQ(script.DialogCount(), 2);
}

TEST_F(VolumeWindow, NoteTestCyclesFourNotesAndStopsTheLastOne) {
  StopAfter(6);
  script.SetDialogHandler([&](QDialog& d) {
    auto& w = static_cast<TForm_AudioSounVolume&>(d);
    // Drops the "stop tone" of the opening, so that the log starts with the test itself.
    sound.Take();
    w.CheckBox1->click();
    EXPECT_TRUE(ThreadStopped());
    return int(QDialog::Rejected);  // closing joins the thread
  });
  ShowNoteVolumeDialog(&sound);
  // Six pauses give six notes: the cycle 60, 62, 64, 65 and then 60 and 62 again. The pause falls
  // between on and off, so the last note is still released, and the join at closing adds "stop
  // clicks".
  const std::vector<std::string> expected = {"on 60",  "off 60", "on 62", "off 62", "on 64",  "off 64", "on 65",
                                             "off 65", "on 60",  "off 60", "on 62", "off 62", "stop clicks"};
  EXPECT_EQ(sound.Take(), expected);
  EXPECT_FALSE(VolumeTestRunning);
}

TEST_F(VolumeWindow, ClickTestClicksUntilUntickedThenStopsTheClicks) {
  StopAfter(3);
  script.SetDialogHandler([&](QDialog& d) {
    auto& w = static_cast<TForm_AudioSounVolume&>(d);
    sound.Take();
    w.CheckBox1->click();
    EXPECT_TRUE(ThreadStopped());
    // The thread has ended by itself, but the box is still ticked; unticking it is what adds the
    // final "stop clicks".
    w.CheckBox1->click();  // unticking joins the thread
    const std::vector<std::string> log = sound.Take();
    EXPECT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "click");
    EXPECT_EQ(log.back(), "stop clicks");
    return int(QDialog::Rejected);
  });
  ShowClickVolumeDialog(&sound);
  EXPECT_FALSE(VolumeTestRunning);
}

TEST_F(VolumeWindow, TextsFitInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = lang;
    TForm_AudioSounVolume w;
    w.SetSound(&sound, 0);
    EXPECT_EQ(w.windowTitle(), GetMessageText(199));
    EXPECT_EQ(w.CheckBox1->text(), GetMessageText(302));
    // The check box must offer at least the width its text asks for, or the longer language would
    // be cut off.
    EXPECT_LE(w.CheckBox1->sizeHint().width(), w.CheckBox1->width());
    w.show();
    w.grab().save(testing::ScreenshotPath(QString("volume_window_%1.png").arg(lang == 1 ? "en" : "fr")));
  }
}

}  // namespace
}  // namespace vocaris
