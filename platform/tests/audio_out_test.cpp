/*
 * Checks the offline mixer by pulling samples out of it. Playing buffers belong to one mix shared
 * by the whole process, and playback moves on only as RenderAudioOut asks for samples, so a test
 * renders an exact count and compares the sum. The test main sets VOCARIS_AUDIO to offline before
 * a test starts, and the fixture resets the mixer on both sides of it.
 */
#include "platform/audio_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace vocaris {
namespace {

using Samples = std::vector<int16_t>;

class AudioOutTest : public ::testing::Test {
protected:
  void SetUp() override { ResetAudioOutForTesting(); }
  void TearDown() override { ResetAudioOutForTesting(); }

  // Sizes are in samples, not bytes. Callers pass temporaries that are gone before the first
  // render, so the tests count on Load having copied them.
  static std::unique_ptr<TSoundBuffer> Buffer(const Samples& samples) {
    auto b = std::make_unique<TSoundBuffer>(static_cast<int>(samples.size()));
    b->Load(samples.data(), static_cast<int>(samples.size()));
    return b;
  }
};

TEST_F(AudioOutTest, OfflineMixerIsAvailableAndPlaysNothingUntilRendered) {
  EXPECT_TRUE(AudioOutAvailable());
  auto b = Buffer({5, 6, 7});
  ASSERT_TRUE(b->Valid());
  EXPECT_EQ(b->Size(), 3);
  b->Play(false);
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_EQ(b->Position(), 0);  // nothing advances it but a render
  EXPECT_EQ(RenderAudioOut(4), (Samples{5, 6, 7, 0}));
}

TEST_F(AudioOutTest, TwoBuffersAreSummedAndAShortOneEndsOnItsOwn) {
  auto a = Buffer({100, -200, 300, -400, 500});
  auto b = Buffer({10, 20});
  a->Play(false);
  b->Play(false);
  EXPECT_EQ(RenderAudioOut(6), (Samples{110, -180, 300, -400, 500, 0}));
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(a->Position(), 0);  // a buffer played to its end is back at its start
  EXPECT_EQ(RenderAudioOut(3), (Samples{0, 0, 0}));
}

TEST_F(AudioOutTest, MixClipsToSixteenBits) {
  auto a = Buffer({30000, -30000, 20000, 32767});
  auto b = Buffer({30000, -30000, -20000, 1});
  a->Play(false);
  b->Play(false);
  // The sums are 60000, -60000, 0 and 32768. Wrapped to 16 bits, the first would come out as -5536
  // instead of 32767.
  EXPECT_EQ(RenderAudioOut(4), (Samples{32767, -32768, 0, 32767}));
}

TEST_F(AudioOutTest, LoopingWrapsWhilePlayOnceStops) {
  auto looped = Buffer({1, 2, 3});
  looped->Play(true);
  EXPECT_EQ(RenderAudioOut(8), (Samples{1, 2, 3, 1, 2, 3, 1, 2}));
  EXPECT_TRUE(looped->IsPlaying());
  // Eight samples are two passes of three and two more, so one sample is left of this pass.
  EXPECT_EQ(looped->Position(), 2);

  // Playing a playing buffer only changes its looping: it finishes this pass.
  looped->Play(false);
  EXPECT_EQ(RenderAudioOut(4), (Samples{3, 0, 0, 0}));
  EXPECT_FALSE(looped->IsPlaying());
}

TEST_F(AudioOutTest, StopKeepsThePositionAndSetPositionRewinds) {
  auto b = Buffer({1, 2, 3, 4, 5});
  b->Play(true);
  RenderAudioOut(2);
  b->Stop();
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(b->Position(), 2);
  EXPECT_EQ(RenderAudioOut(2), (Samples{0, 0}));

  b->Play(false);  // resumes where it stopped
  EXPECT_EQ(RenderAudioOut(2), (Samples{3, 4}));
  b->Stop();
  b->SetPosition(0);
  b->Play(false);
  EXPECT_EQ(RenderAudioOut(2), (Samples{1, 2}));

  // Position 5 equals the size and is already outside; a refused value leaves the position at 2
  // instead of being clamped.
  for (int refused : {-1, 5, 1000}) {
    b->SetPosition(refused);
    EXPECT_EQ(b->Position(), 2) << refused;
  }
}

TEST_F(AudioOutTest, LoadWritesAtAnOffsetAndIsCutAtTheEnd) {
  TSoundBuffer b(4);
  const Samples src{7, 8, 9};
  b.Load(src.data(), 3, 2);  // only 7 and 8 fit
  b.Load(src.data(), 3, 4);  // past the end: nothing
  // A negative offset drops the whole load. Cutting only its front would put 8 and 9 into the
  // first two samples.
  b.Load(src.data(), 3, -1);
  b.Play(false);
  EXPECT_EQ(RenderAudioOut(4), (Samples{0, 0, 7, 8}));
}

TEST_F(AudioOutTest, DestroyingAPlayingBufferTakesItOutOfTheMix) {
  auto b = Buffer({9, 9, 9, 9});
  // Looped, so that it could not have left the mix by reaching its end.
  b->Play(true);
  RenderAudioOut(1);
  b.reset();
  EXPECT_EQ(RenderAudioOut(3), (Samples{0, 0, 0}));
}

TEST_F(AudioOutTest, VolumeIsHundredthsOfADecibel) {
  struct Case {
    int volume;
    double gain;
  };
  // Gain is 10^(volume/2000), so -600 gives 10^-0.3, or 0.501187. At -10000 that is 0.00001, only
  // 0.2 at a sample of 20000, which the tolerance of 1 lets the table list as 0.
  const Case cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-1457, 0.186853}, {-5000, 0.003162},
                        {-10000, 0.0}};
  for (const Case& c : cases) {
    auto b = Buffer({20000, -20000});
    ASSERT_TRUE(b->SetVolume(c.volume));
    EXPECT_EQ(b->Volume(), c.volume);
    b->Play(false);
    const Samples out = RenderAudioOut(2);
    EXPECT_NEAR(out[0], 20000 * c.gain, 1.0) << c.volume;
    EXPECT_NEAR(out[1], -20000 * c.gain, 1.0) << c.volume;
  }
}

TEST_F(AudioOutTest, VolumeOutsideTheScaleIsRefused) {
  TSoundBuffer b(10);
  ASSERT_TRUE(b.SetVolume(-1457));
  // The scale runs from -10000 to 0, so 1 and -10001 are the nearest values outside it.
  for (int refused : {1, 5000, -10001, -20000}) {
    EXPECT_FALSE(b.SetVolume(refused)) << refused;
    EXPECT_EQ(b.Volume(), -1457) << refused;
  }
}

TEST_F(AudioOutTest, WithoutSoundBuffersAreInvalidAndHarmless) {
  qputenv("VOCARIS_AUDIO", "none");
  EXPECT_FALSE(AudioOutAvailable());
  TSoundBuffer b(100);
  EXPECT_FALSE(b.Valid());
  const Samples src(100, 1000);
  b.Load(src.data(), 100);
  b.Play(true);
  b.SetPosition(10);
  EXPECT_FALSE(b.SetVolume(-100));
  EXPECT_FALSE(b.IsPlaying());
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Position(), 0);
  // Without a device the result is empty, not ten samples of silence.
  EXPECT_TRUE(RenderAudioOut(10).empty());

  // The switch must take effect with no reset in between, so the setting cannot be read just once.
  qputenv("VOCARIS_AUDIO", "offline");
  EXPECT_FALSE(TSoundBuffer(0).Valid());
  EXPECT_EQ(RenderAudioOut(3), (Samples{0, 0, 0}));  // the invalid buffer never joined the mix
}

TEST_F(AudioOutTest, ManyThreadsPlayAndStopWhileTheMixIsRendered) {
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value, because the loop changes it while the threads run.
    workers.emplace_back([t] {
      const Samples src(64, static_cast<int16_t>(1000 * (t + 1)));
      for (int round = 0; round < 300; ++round) {
        auto a = std::make_unique<TSoundBuffer>(64);
        TSoundBuffer b(32);
        a->Load(src.data(), 64);
        b.Load(src.data(), 32);
        a->Play(round % 2 == 0);
        b.Play(true);
        a->SetVolume(-(round % 10) * 100);
        b.SetPosition(round % 32);
        // Stopping and replaying means `b` too may still be playing when the round's end destroys
        // it.
        b.Stop();
        b.Play(false);
        if (round % 3 == 0) a->Stop();
        (void)a->IsPlaying();
        (void)a->Position();
        a.reset();  // destroyed while possibly playing
      }
    });
  }
  std::thread renderer([&done] {
    while (!done) RenderAudioOut(300);
  });
  // The workers are joined before `done` is set, so rendering goes on through all their rounds.
  // What they play depends on the interleaving, so only the silence afterwards is compared.
  for (auto& w : workers) w.join();
  done = true;
  renderer.join();
  // Every buffer is gone, so nothing is left in the mix.
  const Samples out = RenderAudioOut(100);
  EXPECT_EQ(out, Samples(100, 0));
}

}  // namespace
}  // namespace vocaris
