/*
 * Checks the capture ring buffer byte by byte, with time under the tests' control. A test may set
 * a source (a generator or a WAV file, else silence), then creates a buffer, starts it and
 * advances the virtual clock; position and copied bytes are compared with values worked out by
 * hand. The source, its speed and the accepted formats are set through free functions and outlive
 * a test, so the fixture puts them back before and after.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio_in.h"
#include "platform/mm_timer.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Every test starts on a virtual clock at 0 with the default offline device.
class AudioInCapture : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Both calls fall within the clock's life, as gtest builds the members before SetUp and destroys
  // them after TearDown. The one in TearDown also drops a generator that refers to a finished
  // test's locals.
  static void Reset() {
    SetCaptureSource(nullptr);
    SetCaptureFormatsAccepted({});
  }

  // Takes Size() bytes whatever the offset, so an offset above 0 makes the copy run round the end
  // of the ring.
  static std::vector<uint8_t> CopyAll(const TCaptureBuffer& buffer, int offset = 0) {
    std::vector<uint8_t> out(buffer.Size());
    EXPECT_TRUE(buffer.Copy(offset, buffer.Size(), out.data()));
    return out;
  }

  static int Position(const TCaptureBuffer& buffer) {
    // No valid position is -1, so a read that leaves the value alone cannot pass for 0.
    int position = -1;
    EXPECT_TRUE(buffer.ReadPosition(position));
    return position;
  }

  TVirtualClock clock;
};

// A source that counts: sample k is k modulo 256 once converted to 8 bits.
TCaptureGenerator Counter() {
  // Held by shared_ptr so that copies of the lambda carry on one count instead of each starting
  // again at 0.
  auto next = std::make_shared<int>(0);
  return [next](float* samples, int count, int) {
    // Sample 0 gives -1.0 (byte 0), sample 128 gives 0.0 (byte 128) and sample 255 gives 127/128
    // (byte 255).
    for (int i = 0; i < count; ++i) samples[i] = ((*next)++ % 256 - 128) / 128.0f;
  };
}

std::vector<int16_t> Int16s(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  // Needs an even number of bytes, since all of them are copied into half as many 16-bit values.
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

QByteArray Wav(int rate, int bits, int channels, const QByteArray& data) {
  auto le = [](uint32_t v, int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    return b;
  };
  const int block = bits / 8 * channels;
  // An unknown chunk of odd length before "fmt " must be skipped with its pad byte.
  QByteArray body = "WAVE" + QByteArray("LIST") + le(3, 4) + QByteArray("abc\0", 4);
  body += "fmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) +
          le(bits, 2);
  body += "data" + le(data.size(), 4) + data;
  // The RIFF size counts what follows it, "WAVE" included, but not its own eight bytes.
  return "RIFF" + le(body.size(), 4) + body;
}

QString WriteFile(const QString& name, const QByteArray& bytes) {
  const QString path = testing::TestRoot() + "/" + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

TEST_F(AudioInCapture, FormatsAreAcceptedUnlessLimitedOrInvalid) {
  EXPECT_TRUE(AudioCaptureAvailable());
  const TCaptureFormat f8k8{8000, 8, 1}, f44k16{44100, 16, 1}, stereo{22050, 16, 2};
  for (const TCaptureFormat& f : {f8k8, f44k16, stereo})
    EXPECT_NE(TCaptureBuffer::Create(f, f.BytesPerSecond()), nullptr) << f.SamplesPerSecond;

  struct Case {
    TCaptureFormat format;
    int bytes;
  };
  // In turn: an odd sample width, three channels, a rate of 0, an empty buffer, and 8001 bytes,
  // which is not a whole number of 2-byte frames.
  for (const Case& bad : {Case{{8000, 12, 1}, 8000}, Case{{8000, 8, 3}, 8000}, Case{{0, 8, 1}, 8000},
                          Case{f8k8, 0}, Case{f44k16, 8001}})
    EXPECT_EQ(TCaptureBuffer::Create(bad.format, bad.bytes), nullptr)
        << bad.format.BitsPerSample << " bits, " << bad.bytes << " bytes";

  SetCaptureFormatsAccepted({f44k16});
  EXPECT_EQ(TCaptureBuffer::Create(f8k8, 8000), nullptr);
  EXPECT_NE(TCaptureBuffer::Create(f44k16, 8820), nullptr);
  // An empty list lifts the limit; it does not mean that no format is accepted.
  SetCaptureFormatsAccepted({});
  EXPECT_NE(TCaptureBuffer::Create(f8k8, 8000), nullptr);
}

TEST_F(AudioInCapture, PositionFollowsTheClockTimesTheSpeedAndWraps) {
  struct Case {
    TCaptureFormat format;
    int bytes;
    double speed;
    int advanceMs;
    int position;
  };
  // Position is rate x seconds x speed x frame bytes, modulo the buffer. The last case captures
  // 6615 frames; less the ring's 4410 that leaves 2205, or 4410 bytes.
  const Case cases[] = {
      {{8000, 8, 1}, 8000, 1.0, 100, 800},
      {{8000, 16, 1}, 16000, 1.0, 100, 1600},
      {{22050, 8, 2}, 8820, 1.0, 20, 882},
      {{8000, 8, 1}, 8000, 4.0, 100, 3200},
      {{8000, 8, 1}, 8000, 0.5, 100, 400},
      {{44100, 16, 1}, 8820, 1.0, 150, 4410},  // 6615 frames round a 4410-frame ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format.SamplesPerSecond << "/" << c.format.BitsPerSample << " x"
                                      << c.speed);
    SetCaptureSource(nullptr, c.speed);
    // The clock is not set back between cases, so the position has to count from this buffer's
    // Start and not from the clock's zero.
    auto buffer = TCaptureBuffer::Create(c.format, c.bytes);
    ASSERT_NE(buffer, nullptr);
    clock.AdvanceMs(10);  // nothing is captured before Start
    EXPECT_EQ(Position(*buffer), 0);
    ASSERT_TRUE(buffer->Start());
    EXPECT_TRUE(buffer->Capturing());
    clock.AdvanceMs(c.advanceMs);
    EXPECT_EQ(Position(*buffer), c.position);
    buffer->Stop();
    clock.AdvanceMs(50);
    EXPECT_EQ(Position(*buffer), c.position);
  }
}

TEST_F(AudioInCapture, SamplesAreConvertedToEightAndSixteenBits) {
  // Full scale is clipped, not wrapped: 1.0 would be 256 or 32768, one past the top, and is
  // expected as 255 or 32767. In 16 bits 0.999 x 32768 is 32735.2, hence 32735.
  const std::vector<float> values{-1.0f, -0.5f, 0.0f, 0.5f, 0.999f, 1.0f, 3.0f, -3.0f};
  SetCaptureSource([&](float* samples, int count, int) {
    // The index restarts at each call, so the expected bytes hold only if the eight samples are
    // asked for in one call.
    for (int i = 0; i < count; ++i) samples[i] = values[i % values.size()];
  });
  auto b8 = TCaptureBuffer::Create({1000, 8, 1}, 8);
  auto b16 = TCaptureBuffer::Create({1000, 16, 1}, 16);
  // The two buffers share the one source, so each is started and read alone.
  ASSERT_TRUE(b8->Start());
  clock.AdvanceMs(8);
  EXPECT_EQ(CopyAll(*b8), (std::vector<uint8_t>{0, 64, 128, 192, 255, 255, 255, 0}));
  b8->Stop();
  ASSERT_TRUE(b16->Start());
  clock.AdvanceMs(8);
  EXPECT_EQ(Int16s(CopyAll(*b16)),
            (std::vector<int16_t>{-32768, -16384, 0, 16384, 32735, 32767, 32767, -32768}));
}

TEST_F(AudioInCapture, OldestSamplesAreOverwrittenAndCopiesWrapRoundTheEnd) {
  SetCaptureSource(Counter());
  auto buffer = TCaptureBuffer::Create({1000, 8, 1}, 8);  // one sample a millisecond
  ASSERT_TRUE(buffer->Start());
  clock.AdvanceMs(11);
  // Eleven samples in eight bytes: 8, 9 and 10 have replaced 0, 1 and 2, and the next write goes
  // to byte 3.
  EXPECT_EQ(Position(*buffer), 3);
  // From the write position on: the oldest kept sample first.
  EXPECT_EQ(CopyAll(*buffer, 3), (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  std::vector<uint8_t> part(4);
  ASSERT_TRUE(buffer->Copy(6, 4, part.data()));
  EXPECT_EQ(part, (std::vector<uint8_t>{6, 7, 8, 9}));
  // An offset equal to the size is refused rather than wrapped to 0, as are a length above the
  // size and a negative offset.
  EXPECT_FALSE(buffer->Copy(8, 1, part.data()));
  EXPECT_FALSE(buffer->Copy(0, 9, part.data()));
  EXPECT_FALSE(buffer->Copy(-1, 1, part.data()));
}

TEST_F(AudioInCapture, ANewSourceStartsWhenItIsSet) {
  auto buffer = TCaptureBuffer::Create({1000, 8, 1}, 16);
  ASSERT_TRUE(buffer->Start());
  clock.AdvanceMs(5);  // silence, not looked at yet
  // The five milliseconds already past must be filled from the old source. Drawn from the counter
  // instead, bytes 0 to 4 would read 0 to 4 and not 128.
  SetCaptureSource(Counter());
  clock.AdvanceMs(3);
  std::vector<uint8_t> got(8);
  ASSERT_TRUE(buffer->Copy(0, 8, got.data()));
  EXPECT_EQ(got, (std::vector<uint8_t>{128, 128, 128, 128, 128, 0, 1, 2}));
}

TEST_F(AudioInCapture, WavFilesPlayOnceMixedDownAndResampled) {
  // 8-bit mono at the capture rate comes back byte for byte.
  const QByteArray bytes8("\x00\x10\x80\xF0\xFF", 5);
  // 16-bit stereo ramp at half the capture rate: the channels average to
  // k x 100, and the in-between samples fall half-way.
  QByteArray bytes16;
  auto put16 = [&](int v) {
    bytes16.append(char(v & 0xFF));
    bytes16.append(char((v >> 8) & 0xFF));
  };
  for (int k = 0; k < 4; ++k) {
    // The channels lie 1000 either side of the ramp, so a reader that took just one of them would
    // be off by 1000.
    put16(k * 100 + 1000);
    put16(k * 100 - 1000);
  }
  struct Case {
    QByteArray file;
    TCaptureFormat capture;
    double speed;
    std::vector<int> expected;  // then silence
  };
  // A file at half the capture rate advances half a sample at a time, and its last sample is held
  // for one more step before silence. Speed shortens the clock time but not that step: 0x10 and
  // 0x80 still give 0x48 between them. Between 0xF0 and 0xFF lies 247.5, expected as 0xF8.
  const Case cases[] = {
      {Wav(8000, 8, 1, bytes8), {8000, 8, 1}, 1.0, {0x00, 0x10, 0x80, 0xF0, 0xFF, 128, 128}},
      {Wav(4000, 16, 2, bytes16), {8000, 16, 1}, 1.0, {0, 50, 100, 150, 200, 250, 300, 300, 0, 0}},
      {Wav(8000, 8, 1, bytes8), {16000, 8, 1}, 2.0, {0x00, 0x08, 0x10, 0x48, 0x80, 0xB8, 0xF0, 0xF8, 0xFF, 0xFF, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.capture.SamplesPerSecond << "/" << c.capture.BitsPerSample);
    ASSERT_TRUE(SetCaptureSourceFile(WriteFile("source.wav", c.file), c.speed));
    const int frameBytes = c.capture.BitsPerSample / 8;
    auto buffer = TCaptureBuffer::Create(c.capture, 64 * frameBytes);
    ASSERT_TRUE(buffer->Start());
    // Capture rate x speed = samples per second; advance just enough for them all.
    clock.AdvanceMicros(int64_t(std::ceil(c.expected.size() * 1e6 / (c.capture.SamplesPerSecond * c.speed))));
    // Rounding the time up adds no sample: 11 samples at 16000 x 2 take 343.75 microseconds, and
    // 344 make 11.008. The 64-frame ring never wraps here.
    EXPECT_EQ(Position(*buffer), int(c.expected.size()) * frameBytes);
    const std::vector<uint8_t> all = CopyAll(*buffer);
    std::vector<int> got;
    for (size_t i = 0; i < c.expected.size(); ++i)
      got.push_back(frameBytes == 1 ? all[i] : int16_t(all[2 * i] | (all[2 * i + 1] << 8)));
    EXPECT_EQ(got, c.expected);
    buffer->Stop();
  }
}

TEST_F(AudioInCapture, UnreadableWavFilesLeaveTheSourceAsItWas) {
  SetCaptureSource(Counter());
  const QByteArray floatWav = [] {
    QByteArray w = Wav(8000, 16, 1, QByteArray(8, '\0'));
    // Byte 32 is the format tag: 12 bytes of RIFF header, 12 of the LIST chunk and 8 of the "fmt "
    // header come before it.
    w[32] = 3;  // IEEE float, not PCM
    return w;
  }();
  for (const QString& path : {testing::TestRoot() + "/missing.wav", WriteFile("text.wav", "not a wave file"),
                              WriteFile("float.wav", floatWav), WriteFile("empty.wav", QByteArray())})
    EXPECT_FALSE(SetCaptureSourceFile(path)) << path.toStdString();
  auto buffer = TCaptureBuffer::Create({1000, 8, 1}, 4);
  ASSERT_TRUE(buffer->Start());
  clock.AdvanceMs(4);
  // Starting at 0 shows that the refused files neither replaced the counter nor drew samples from
  // it.
  EXPECT_EQ(CopyAll(*buffer), (std::vector<uint8_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace vocaris
