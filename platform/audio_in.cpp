/*
 * Records sound into a ring buffer that the caller polls: it asks for the write position and
 * copies out what lies behind it. `TCaptureBuffer::Create` picks one of two kinds. The offline
 * kind has no thread and generates the samples that have come due by the clock whenever it is
 * looked at; the device kind lets a `QAudioSource` on its own thread push bytes into a shared
 * `Ring`. Offline buffers share one source, which `SetCaptureSource` swaps after flushing the live
 * ones. Offline locks are taken in the order live list, buffer, source.
 */
#include "platform/audio_in.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/mm_timer.h"

namespace vocaris {

namespace {

bool Offline() { return qgetenv("VOCARIS_AUDIO") == "offline"; }

bool Valid(const TCaptureFormat& f) {
  return f.SamplesPerSecond > 0 && (f.BitsPerSample == 8 || f.BitsPerSample == 16) &&
         (f.Channels == 1 || f.Channels == 2);
}

// Bytes of one sample for every channel: 16-bit stereo takes 4.
int FrameBytes(const TCaptureFormat& f) { return f.BitsPerSample / 8 * f.Channels; }

// 8-bit PCM is unsigned with its middle at 128; 16-bit PCM is signed, so zero bytes are silence.
uint8_t SilenceByte(const TCaptureFormat& f) { return f.BitsPerSample == 8 ? 128 : 0; }

// Scales of 128 and 32768 make 8- and 16-bit files come back byte for byte.
void ToPcm(const float* in, int frames, const TCaptureFormat& f, uint8_t* out) {
  // The mono input is repeated on each channel. Full scale does not fit the positive side, so 1.0
  // becomes 32768 and is clamped to 32767; in 8 bits 0.5 gives 64 + 128 = 192.
  for (int i = 0; i < frames; ++i) {
    const float x = in[i] == in[i] ? in[i] : 0.0f;  // NaN is silence
    for (int c = 0; c < f.Channels; ++c) {
      if (f.BitsPerSample == 8) {
        *out++ = static_cast<uint8_t>(std::clamp<long>(std::lrint(x * 128.0f) + 128, 0, 255));
      } else {
        const auto v = static_cast<int16_t>(std::clamp<long>(std::lrint(x * 32768.0f), -32768, 32767));
        *out++ = static_cast<uint8_t>(v & 0xFF);
        *out++ = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
  }
}

// Copies out of a ring of `data.size()` bytes, wrapping round its end.
void CopyRing(const std::vector<uint8_t>& data, int offset, int bytes, uint8_t* destination) {
  // 50 bytes from offset 80 of a 100-byte ring are 20 up to the end and 30 from the start. One
  // wrap is enough because the callers refuse more bytes than the ring holds.
  const int first = std::min(bytes, static_cast<int>(data.size()) - offset);
  std::memcpy(destination, data.data() + offset, first);
  std::memcpy(destination + first, data.data(), bytes - first);
}

// A full ring's worth may be asked from any offset inside it, and 0 bytes is a valid request; an
// offset equal to the size is not.
bool CopyArgumentsValid(int size, int offset, int bytes, const uint8_t* destination) {
  return destination && offset >= 0 && offset < size && bytes >= 0 && bytes <= size;
}

// ---------------------------------------------------------------- offline

struct OfflineSource {
  // Guards all the fields below. It is held, along with the buffer's own mutex, while the
  // generator runs, so a generator must not change the source or use the buffer it is filling.
  std::mutex mutex;
  TCaptureGenerator generator;  // empty: silence
  double speed = 1.0;
  bool waitForReader = false;
  uint64_t version = 0;  // counts source changes, so buffers re-pace
  // Formats that `Create` lets through; an empty list accepts every valid one.
  std::vector<TCaptureFormat> accepted;
};

OfflineSource& Source() {
  static OfflineSource source;
  return source;
}

class OfflineCaptureBuffer;

// The offline buffers that exist now, so that a change of source can reach them. The pointers do
// not own: each buffer enters itself when built and leaves when destroyed.
struct LiveBuffers {
  std::mutex mutex;
  std::set<OfflineCaptureBuffer*> buffers;
};

LiveBuffers& Live() {
  static LiveBuffers live;
  return live;
}

// The device writes as the clock says: `speed` x the samples due since the
// pace was last set, generated lazily when someone looks at the buffer.
class OfflineCaptureBuffer : public TCaptureBuffer {
public:
  OfflineCaptureBuffer(const TCaptureFormat& format, int bytes)
      : format_(format), frameBytes_(FrameBytes(format)), data_(bytes, SilenceByte(format)) {
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().buffers.insert(this);
  }

  ~OfflineCaptureBuffer() override {
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().buffers.erase(this);
  }

  bool Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capturing_) return true;
    std::lock_guard<std::mutex> source(Source().mutex);
    capturing_ = true;
    // Pacing starts from this moment, so the time spent stopped owes no samples. The write
    // position carries on from where it was.
    Repace(ClockMicros(), Source());
    return true;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Must come before the flag is cleared, since `CatchUp` does nothing once capture is off and
    // the last samples would be missing.
    CatchUp();
    capturing_ = false;
  }

  bool Capturing() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return capturing_;
  }

  int Size() const override { return static_cast<int>(data_.size()); }

  bool ReadPosition(int& position) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    CatchUp();
    // The byte where the next frame will go. With 10,000 frames written into a ring of 4,096 this
    // is frame 1,808, or byte 3,616 in 16-bit mono.
    position = static_cast<int>(written_ % Frames()) * frameBytes_;
    return true;
  }

  bool Copy(int offset, int bytes, uint8_t* destination) const override {
    if (!CopyArgumentsValid(Size(), offset, bytes, destination)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    CatchUp();
    CopyRing(data_, offset, bytes, destination);
    // The most recent frame written at the end of this copy: read up to there.
    const int64_t end = (offset + bytes) / frameBytes_ % Frames();
    // How many frames the end of the copy lies behind the writer; adding the ring's length keeps
    // it from going negative. In a ring of 1,000 frames with 2,300 written, a copy ending at frame
    // 200 is 100 behind, so the reader has got to 2,200.
    const int64_t behind = ((written_ - end) % Frames() + Frames()) % Frames();
    // Copying an older stretch again does not move the reader back.
    consumed_ = std::max(consumed_, written_ - behind);
    return true;
  }

  // Writes what the old source owes before the source changes.
  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    CatchUp();
  }

private:
  int64_t Frames() const { return static_cast<int64_t>(data_.size()) / frameBytes_; }

  // Makes `now` and the frames written so far the new origin, so a new speed applies only to time
  // after it.
  void Repace(int64_t now, const OfflineSource& source) const {
    paceMicros_ = now;
    paceFrames_ = written_;
    paceSpeed_ = source.speed;
    paceVersion_ = source.version;
  }

  // Brings the ring up to the present. The caller holds `mutex_`; it is const, and the state it
  // changes mutable, because the reading methods are what drive the writing.
  void CatchUp() const {
    if (!capturing_) return;
    OfflineSource& source = Source();
    std::lock_guard<std::mutex> lock(source.mutex);
    const int64_t now = ClockMicros();
    // A clock that went back (a new virtual clock) paces from where it is.
    if (now < lastNow_) Repace(now, source);
    lastNow_ = now;
    // Measured from the pace's origin and not from the last call, so fractions of a frame are not
    // lost at every look. 10,000 microseconds at 44,100 samples per second make 441 frames, or 882
    // at speed 2.
    const double elapsed = static_cast<double>(now - paceMicros_) * format_.SamplesPerSecond;
    int64_t due = paceFrames_ + static_cast<int64_t>(std::floor(elapsed * paceSpeed_ / 1e6));
    // A source that waits for its reader stays short of overwriting what is unread.
    if (source.waitForReader) due = std::min(due, consumed_ + Frames() - 2);
    // Nothing is due when two looks fall within one frame, or while a waiting source is held back
    // by its reader.
    if (due > written_) Generate(due - written_, source.generator);
    // Checked last, so that the frames above are still counted at the pace under which they came
    // due.
    if (source.version != paceVersion_) Repace(now, source);
  }

  // Appends `count` frames, with both mutexes held by the caller.
  void Generate(int64_t count, const TCaptureGenerator& generator) const {
    const int64_t frames = Frames();
    if (!generator) {  // silence: only the last buffer's worth shows
      // With 10,000 frames due in a ring of 4,096, the first 5,904 are only counted, as they would
      // be overwritten at once. A generator is never skipped this way, because it may keep a
      // position that has to advance with every sample.
      const int64_t skip = std::max<int64_t>(0, count - frames);
      written_ += skip;
      count -= skip;
    }
    // Bounds the scratch memory, however long nobody has looked at the buffer.
    constexpr int kChunk = 4096;
    std::vector<float> samples(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
    std::vector<uint8_t> pcm(samples.size() * frameBytes_);
    while (count > 0) {
      const int n = static_cast<int>(std::min<int64_t>(count, kChunk));
      if (generator)
        generator(samples.data(), n, format_.SamplesPerSecond);
      else
        std::fill_n(samples.begin(), n, 0.0f);
      ToPcm(samples.data(), n, format_, pcm.data());
      // Round the ring; the oldest samples are overwritten.
      for (int i = 0; i < n;) {
        const int at = static_cast<int>(written_ % frames);
        // Stops at the ring's end: 300 frames at position 900 of 1,000 go in as 100 and then 200.
        const int run = static_cast<int>(std::min<int64_t>(n - i, frames - at));
        std::memcpy(data_.data() + int64_t(at) * frameBytes_, pcm.data() + int64_t(i) * frameBytes_,
                    int64_t(run) * frameBytes_);
        written_ += run;
        i += run;
      }
      count -= n;
    }
  }

  const TCaptureFormat format_;
  const int frameBytes_;
  mutable std::mutex mutex_;
  mutable std::vector<uint8_t> data_;
  mutable int64_t written_ = 0;  // frames ever written
  mutable int64_t consumed_ = 0;  // frames ever copied out (as far as a reader got)
  bool capturing_ = false;
  // Lower than any clock value, so the first look is not taken for a clock that went back.
  mutable int64_t lastNow_ = INT64_MIN;
  // The origin of the pace: a clock time and the frames written by then.
  mutable int64_t paceMicros_ = 0, paceFrames_ = 0;
  mutable double paceSpeed_ = 1.0;
  // The source version this pace was taken from; a difference tells `CatchUp` to pace anew.
  mutable uint64_t paceVersion_ = 0;
};

// ---------------------------------------------------------------- device

struct Ring {
  // Guards `data` and `written`, which the capture thread changes while callers read. The size of
  // `data` is fixed before capture starts.
  std::mutex mutex;
  std::vector<uint8_t> data;
  int64_t written = 0;  // bytes ever written
  // Atomic because the source's state handler sets it without taking the mutex.
  std::atomic<bool> failed{false};
};

// The QAudioSource pushes into this device on the capture thread.
class RingWriter : public QIODevice {
public:
  explicit RingWriter(std::shared_ptr<Ring> ring) : ring_(std::move(ring)) {}

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* bytes, qint64 length) override {
    std::lock_guard<std::mutex> lock(ring_->mutex);
    const auto size = static_cast<qint64>(ring_->data.size());
    // More than a buffer's worth: only its end survives.
    const qint64 skip = std::max<qint64>(0, length - size);
    // Skipped bytes still count as written, so the position stays the one the stream would have
    // reached.
    ring_->written += skip;
    for (qint64 i = skip; i < length;) {
      const qint64 at = ring_->written % size;
      const qint64 run = std::min(length - i, size - at);
      std::memcpy(ring_->data.data() + at, bytes + i, run);
      ring_->written += run;
      i += run;
    }
    // Reports everything as taken, the skipped part included, so the source does not see a short
    // write.
    return length;
  }

private:
  std::shared_ptr<Ring> ring_;
};

QAudioFormat ToQt(const TCaptureFormat& f) {
  QAudioFormat q;
  q.setSampleRate(f.SamplesPerSecond);
  q.setChannelCount(f.Channels);
  q.setSampleFormat(f.BitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  return q;
}

// Two locks divide the work: `control_` covers starting and stopping, the ring's mutex covers the
// samples. Reading takes only the second, so it need not wait while the device opens or closes,
// and the writer never needs `control_`, which `Start` and `Stop` hold while they wait for the
// capture thread.
class DeviceCaptureBuffer : public TCaptureBuffer {
public:
  DeviceCaptureBuffer(const QAudioDevice& device, const TCaptureFormat& format, int bytes)
      : device_(device), format_(ToQt(format)), bytesPerSecond_(format.BytesPerSecond()),
        ring_(std::make_shared<Ring>()) {
    ring_->data.assign(bytes, SilenceByte(format));
  }

  // A `QThread` must not be destroyed while it runs, so the capture is ended first.
  ~DeviceCaptureBuffer() override { Stop(); }

  // The source lives on a thread of its own with an event loop, so capture
  // goes on whatever the caller's thread does.
  bool Start() override {
    std::lock_guard<std::mutex> lock(control_);
    if (thread_) return true;
    ring_->failed = false;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("Vocaris capture"));
    thread_->start();
    context_ = new QObject;
    // Gives the calls below a receiver on the new thread; a functor invoked through `context_`
    // runs where that object lives.
    context_->moveToThread(thread_.get());
    bool ok = false;
    // The blocking connection makes the caller wait until the source is open, so the lambda may
    // use locals by reference and `ok` is set when it is read.
    QMetaObject::invokeMethod(
        context_,
        [&] {
          source_ = new QAudioSource(device_, format_);
          source_->setBufferSize(std::max(bytesPerSecond_ / 20, 256));  // about 50 ms
          writer_ = new RingWriter(ring_);
          writer_->open(QIODevice::WriteOnly);
          // The state handler holds the ring itself and so does not depend on this buffer's
          // members.
          std::shared_ptr<Ring> ring = ring_;
          QAudioSource* source = source_;
          QObject::connect(source_, &QAudioSource::stateChanged, context_, [ring, source] {
            const QAudio::Error e = source->error();
            // Only errors that end the capture count; an underrun leaves it going.
            if (e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError) ring->failed = true;
          });
          source_->start(writer_);
          ok = source_->error() == QAudio::NoError;
        },
        Qt::BlockingQueuedConnection);
    // `control_` is already held and is not recursive, so `Stop` would lock up here.
    if (!ok) StopLocked();
    return ok;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(control_);
    StopLocked();
  }

  bool Capturing() const override {
    std::lock_guard<std::mutex> lock(control_);
    return thread_ && !ring_->failed;
  }

  int Size() const override { return static_cast<int>(ring_->data.size()); }

  // After a device failure the position is still filled in, but the answer is false; `Copy`
  // likewise delivers the bytes and returns false.
  bool ReadPosition(int& position) const override {
    std::lock_guard<std::mutex> lock(ring_->mutex);
    position = static_cast<int>(ring_->written % static_cast<int64_t>(ring_->data.size()));
    return !ring_->failed;
  }

  bool Copy(int offset, int bytes, uint8_t* destination) const override {
    if (!CopyArgumentsValid(Size(), offset, bytes, destination)) return false;
    std::lock_guard<std::mutex> lock(ring_->mutex);
    CopyRing(ring_->data, offset, bytes, destination);
    return !ring_->failed;
  }

private:
  // The caller holds `control_`. The order matters: the source is stopped and deleted on its own
  // thread, then the writer it pushes into, and only then does the event loop that ran this call
  // end. The ring stays, so what was recorded can still be read.
  void StopLocked() {
    if (!thread_) return;
    QMetaObject::invokeMethod(
        context_,
        [this] {
          if (source_) source_->stop();
          delete source_;
          delete writer_;
          source_ = nullptr;
          writer_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete context_;  // its thread has finished
    context_ = nullptr;
    thread_.reset();
  }

  const QAudioDevice device_;
  const QAudioFormat format_;
  const int bytesPerSecond_;
  std::shared_ptr<Ring> ring_;
  mutable std::mutex control_;
  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;     // lives on thread_
  QAudioSource* source_ = nullptr;  // created, used and deleted on thread_
  RingWriter* writer_ = nullptr;
};

// ---------------------------------------------------------------- WAV files

struct WavSamples {
  std::vector<float> samples;  // mono, -1..1
  int rate = 0;
};

uint32_t Le(const char* p, int bytes) {
  uint32_t v = 0;
  // Goes from the last byte to the first, as the lowest comes first in the file: 44 AC gives
  // 0xAC44, or 44,100. The cast to unsigned keeps bytes above 127 from spreading their sign.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

// Walks the file's chunks, taking the layout from "fmt " and the samples from "data" and passing
// over others, then mixes the channels to mono. `out` is changed only on success.
bool ReadWav(const QString& path, WavSamples& out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray all = file.readAll();
  if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return false;
  int channels = 0, bits = 0, rate = 0;
  const char* data = nullptr;
  qsizetype dataBytes = 0;
  for (qsizetype at = 12; at + 8 <= all.size();) {
    const QByteArray id = all.mid(at, 4);
    // Cut to what the file really holds, so a truncated file or an oversized length yields the
    // samples that are there and the reads stay inside `all`.
    const qsizetype length = std::min<qsizetype>(Le(all.constData() + at + 4, 4), all.size() - at - 8);
    const char* body = all.constData() + at + 8;
    if (id == "fmt " && length >= 16) {
      uint32_t tag = Le(body, 2);
      if (tag == 0xFFFE && length >= 26) tag = Le(body + 24, 2);  // extensible: the sub-format
      if (tag != 1) return false;  // PCM only
      channels = static_cast<int>(Le(body + 2, 2));
      rate = static_cast<int>(Le(body + 4, 4));
      bits = static_cast<int>(Le(body + 14, 2));
    } else if (id == "data") {
      data = body;
      dataBytes = length;
    }
    at += 8 + length + (length & 1);  // chunks are padded to even lengths
  }
  // Without a "fmt " chunk the channels are still 0, so that file is refused here too. A rate too
  // large for an int turns negative and fails as well.
  if (!data || channels < 1 || rate <= 0 || (bits != 8 && bits != 16)) return false;
  const int frameBytes = bits / 8 * channels;
  // An incomplete last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
  const qsizetype frames = dataBytes / frameBytes;
  out.rate = rate;
  out.samples.resize(frames);
  for (qsizetype i = 0; i < frames; ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      const char* p = data + i * frameBytes + c * (bits / 8);
      sum += bits == 8 ? (static_cast<uint8_t>(*p) - 128) / 128.0f
                       : static_cast<int16_t>(Le(p, 2)) / 32768.0f;
    }
    // The average, not the sum, keeps the mix within the range: 0.5 and -0.1 give 0.2.
    out.samples[i] = sum / channels;
  }
  return true;
}

// Plays the samples once at whatever rate is asked, by linear interpolation.
class WavPlayer {
public:
  explicit WavPlayer(WavSamples wav) : wav_(std::move(wav)) {}

  void operator()(float* out, int count, int rate) {
    if (rate != rate_) {  // a new rate re-bases the position
      // Taken while `rate_` is still the old rate; assigning the new one first would make the
      // playback jump.
      base_ = Position();
      produced_ = 0;
      rate_ = rate;
    }
    const auto& s = wav_.samples;
    const auto n = static_cast<int64_t>(s.size());
    for (int i = 0; i < count; ++i, ++produced_) {
      // A 22,050 file asked for at 44,100 advances half a sample per output: the output numbered 3
      // falls at 1.5, halfway between samples 1 and 2.
      const double p = Position();
      const auto i0 = static_cast<int64_t>(std::floor(p));
      // After the end comes silence, without repeating.
      if (i0 >= n) {
        out[i] = 0.0f;
        continue;
      }
      const float a = s[i0];
      // The last sample has no successor and is held.
      const float b = i0 + 1 < n ? s[i0 + 1] : a;
      out[i] = static_cast<float>(a + (b - a) * (p - static_cast<double>(i0)));
    }
  }

private:
  // Worked out from the count each time, so rounding does not add up over a long file. Before the
  // first call `rate_` is 0 and the position is the base.
  double Position() const { return rate_ ? base_ + double(produced_) * wav_.rate / rate_ : base_; }
  WavSamples wav_;
  double base_ = 0;
  int64_t produced_ = 0;
  int rate_ = 0;
};

}  // namespace

bool AudioCaptureAvailable() {
  if (Offline()) return true;
  return !QMediaDevices::defaultAudioInput().isNull();
}

std::unique_ptr<TCaptureBuffer> TCaptureBuffer::Create(const TCaptureFormat& format, int bytes) {
  // The ring must hold whole frames, or a frame would be split across its end and the position
  // arithmetic would fail: 1,001 bytes are refused for 16-bit sound.
  if (!Valid(format) || bytes <= 0 || bytes % FrameBytes(format) != 0) return nullptr;
  if (Offline()) {
    {
      std::lock_guard<std::mutex> lock(Source().mutex);
      const auto& accepted = Source().accepted;
      if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), format) == accepted.end())
        return nullptr;
    }
    return std::make_unique<OfflineCaptureBuffer>(format, bytes);
  }
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  // The format is not converted: a device that does not support it gives no buffer.
  if (device.isNull() || !device.isFormatSupported(ToQt(format))) return nullptr;
  return std::make_unique<DeviceCaptureBuffer>(device, format, bytes);
}

void SetCaptureSource(TCaptureGenerator generator, double speed, bool waitForReader) {
  // Samples due so far come from the old source; the new one starts now.
  {
    // Held through the loop so that no buffer is destroyed while it is being flushed. It is
    // released before the source is locked below.
    std::lock_guard<std::mutex> lock(Live().mutex);
    for (OfflineCaptureBuffer* buffer : Live().buffers) buffer->Flush();
  }
  std::lock_guard<std::mutex> lock(Source().mutex);
  Source().generator = std::move(generator);
  // Zero or a negative speed would stop or reverse the pace, so it counts as normal speed.
  Source().speed = speed > 0 ? speed : 1.0;
  Source().waitForReader = waitForReader;
  ++Source().version;
}

bool SetCaptureSourceFile(const QString& wavFile, double speed) {
  WavSamples wav;
  // A file that cannot be read leaves the present source in place.
  if (!ReadWav(wavFile, wav)) return false;
  // Shared, so that copies of the lambda go on from one common position in the file.
  auto player = std::make_shared<WavPlayer>(std::move(wav));
  SetCaptureSource([player](float* samples, int count, int rate) { (*player)(samples, count, rate); }, speed);
  return true;
}

// Looked at only when an offline buffer is created; those that already exist keep their format.
void SetCaptureFormatsAccepted(std::vector<TCaptureFormat> formats) {
  std::lock_guard<std::mutex> lock(Source().mutex);
  Source().accepted = std::move(formats);
}

}  // namespace vocaris
