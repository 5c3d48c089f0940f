/*
 * Captures sound into a looping buffer drained by blocking reads, and tracks whether a window has
 * sound output. Start makes the buffer and, when a handler is set, a polling thread that posts the
 * handler to the interface thread. ReadCaptured follows the device's write position with its own
 * read position, and Stop ends the polling before it takes the buffer away. The sound component
 * below holds no audio itself: it keeps a few state flags and tells its owner of changes through
 * events.
 */
#include "sound/dx_sound.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/mm_timer.h"

namespace vocaris {

namespace {

QString CannotBeMade(const char* what) { return QStringLiteral("%1 cannot be made").arg(QLatin1String(what)); }

TCaptureFormat Pcm(const TSoundCaptureFormat& f) { return {f.SamplesPerSecond, f.BitsPerSample, f.Channels}; }

}  // namespace

int TSoundCaptureFormats::IndexOf(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels) const {
  for (int i = 0; i < Count(); ++i) {
    const TSoundCaptureFormat& f = items_[i];
    if (f.SamplesPerSecond == samplesPerSecond && f.BitsPerSample == bitsPerSample && f.Channels == channels)
      return i;
  }
  return -1;
}

std::atomic<bool> CaptureReadAborted{false};

void AbortCaptureReads() {
  // Raised before the wake-up, so that a woken reader finds it set.
  CaptureReadAborted = true;
  WakeSleepers();  // a reader between two polls returns now
}

// ------------------------------------------------------------------ notification

// Polls the stream and runs its filled-buffer handler on the interface
// thread. The wait for the interface thread can be withdrawn, so the
// interface thread may free this object without waiting on itself.
class TSoundCaptureStreamQV1::Notify {
public:
  Notify(TSoundCaptureStreamQV1& stream, int intervalMs)
      : stream_(stream), intervalMs_(intervalMs), state_(std::make_shared<State>()) {
    thread_ = std::thread([this] { Run(); });
  }

  ~Notify() {
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->cancelled = true;
      state_->changed.notify_all();
      // A handler running on the interface thread still uses the stream;
      // wait for it unless this is that thread (a Stop from the handler).
      const bool onInterface = !qApp || QThread::currentThread() == qApp->thread();
      // On the interface thread the only handler that can be running is the one this call came
      // from, so waiting for it would never end.
      if (!onInterface) state_->changed.wait(lock, [&] { return !state_->running; });
    }
    stop_ = true;
    WakeSleepers();
    // Both waits of the thread are released by now: the one for the handler by cancelled, the
    // sleep by stop_.
    thread_.join();
  }

private:
  // Shared with the posted calls, so one that runs after the Notify is freed can still lock the
  // mutex and see cancelled.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool running = false;
    bool done = false;
    bool failed = false;
  };

  void Run() {
    while (SleepUntilMicros(ClockMicros() + int64_t(intervalMs_) * 1000, stop_)) {
      // A handler that failed ends the polling for good; only another Start brings it back.
      if (stream_.FilledSize() > 0 && !FireOnInterfaceThread()) return;
    }
  }

  // False when the handler failed (its error was shown) or this is freed.
  bool FireOnInterfaceThread() {
    std::shared_ptr<State> state = state_;
    TSoundCaptureStreamQV1* stream = &stream_;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->cancelled) return false;
      state->done = false;
    }
    // Captures the state and the stream but not this, which may be gone when the call runs. The
    // stream is touched only after cancelled was found false.
    auto fire = [state, stream] {
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->cancelled) return;
        // Set under the same lock as the check: the destructor either sees a running handler to
        // wait for, or its cancellation stops the handler from starting.
        state->running = true;
      }
      bool failed = false;
      try {
        stream->FireFilledBuffer();
      } catch (const std::exception& e) {
        ShowMessage(QString::fromStdString(e.what()));
        failed = true;
      }
      std::lock_guard<std::mutex> lock(state->mutex);
      state->running = false;
      state->done = true;
      state->failed = failed;
      state->changed.notify_all();
    };
    if (!qApp) {
      fire();
    } else {
      PostToInterfaceThread(fire);
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    // Waiting here keeps at most one call posted at a time, so a single done flag is enough.
    state->changed.wait(lock, [&] { return state->done || state->cancelled; });
    return state->done && !state->failed && !state->cancelled;
  }

  TSoundCaptureStreamQV1& stream_;
  const int intervalMs_;
  std::shared_ptr<State> state_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ------------------------------------------------------------------ stream

TSoundCaptureStreamQV1::TSoundCaptureStreamQV1() {
  if (!AudioCaptureAvailable())
    throw ESoundCaptureStreamError(QStringLiteral("%1 cannot be initialized").arg(QLatin1String("DirectSoundCapture")));
  // The formats the device takes, tried with a one-second buffer each.
  for (int32_t rate : {8000, 22050, 44100}) {
    for (int32_t bits : {8, 16}) {
      const TSoundCaptureFormat format{rate, bits, 1};
      // Refused formats leave no gap, so an index depends on the device: 44100 Hz with 16 bits is
      // 5 only if all six are accepted. Look it up with IndexOf.
      if (TCaptureBuffer::Create(Pcm(format), Pcm(format).BytesPerSecond())) formats_.Add(format);
    }
  }
}

TSoundCaptureStreamQV1::~TSoundCaptureStreamQV1() { Stop(); }

// Hands out a shared copy, so a reader keeps its buffer alive while Stop takes the member away.
std::shared_ptr<TCaptureBuffer> TSoundCaptureStreamQV1::Buffer() const {
  std::lock_guard<std::mutex> lock(bufferMutex_);
  return buffer_;
}

void TSoundCaptureStreamQV1::Start() {
  Stop();
  // Set before anything can fail, because Stop does nothing while it is false and the catch below
  // relies on Stop to clean up.
  capturing_ = true;
  try {
    if (FormatIndex < 0 || FormatIndex >= formats_.Count())
      throw ESoundCaptureStreamError(CannotBeMade("Sound Capture Buffer"));
    const TCaptureFormat format = Pcm(formats_.Items(FormatIndex));
    silence_ = format.BitsPerSample == 8 ? 128 : 0;
    // At 44100 Hz, 16 bits, 100 ms are 8820 bytes. At 22050 Hz they would be 4410, so the floor of
    // 8000 applies and the buffer holds more than 100 ms.
    const int size = std::max(8000, format.BytesPerSecond() * kBufferLengthMs / 1000);
    std::shared_ptr<TCaptureBuffer> buffer = TCaptureBuffer::Create(format, size);
    if (!buffer) throw ESoundCaptureStreamError(CannotBeMade("Sound Capture Buffer"));
    bufferSize_ = size;
    readPosition_ = 0;
    {
      std::lock_guard<std::mutex> lock(bufferMutex_);
      buffer_ = buffer;
    }
    if (!buffer->Start()) throw ESoundCaptureStreamError(CannotBeMade("Sound Capture Buffer"));
    if (OnFilledBuffer) notify_ = std::make_unique<Notify>(*this, std::min(kBufferLengthMs / 4, 50));
  } catch (...) {
    Stop();
    throw;
  }
}

void TSoundCaptureStreamQV1::Stop() {
  if (!capturing_) return;
  // Goes first, while capturing_ is still true: a handler that is reading would otherwise find it
  // false and start a new capture.
  notify_.reset();
  capturing_ = false;
  std::shared_ptr<TCaptureBuffer> buffer;
  {
    std::lock_guard<std::mutex> lock(bufferMutex_);
    buffer.swap(buffer_);
  }
  // Outside the lock, which guards only the pointer.
  if (buffer) buffer->Stop();
}

int TSoundCaptureStreamQV1::FilledSize() const {
  const std::shared_ptr<TCaptureBuffer> buffer = Buffer();
  int written = 0;
  if (!buffer || !buffer->ReadPosition(written)) return 0;
  const int read = readPosition_;
  // Past the wrap the two parts add up: with size 8820, read 8000 and written 500, 820 + 500 =
  // 1320 bytes wait. Equal positions count as empty.
  return read <= written ? written - read : bufferSize_ - read + written;
}

int TSoundCaptureStreamQV1::ReadCaptured(void* destination, int count) {
  if (!capturing_) Start();
  // Negative counts become 0 and odd ones lose a byte, 101 giving 100, so a 16-bit sample is never
  // split.
  const int n = std::max(count, 0) & ~1;
  // Only an abort raised after this point ends the read.
  CaptureReadAborted = false;
  auto* out = static_cast<uint8_t*>(destination);
  int got = 0;
  while (got < n) {
    const int k = std::min(n - got, FilledSize());
    if (k > 0) {
      // A buffer gone (stopped meanwhile) or refusing the copy ends the read.
      const std::shared_ptr<TCaptureBuffer> buffer = Buffer();
      if (!buffer || !buffer->Copy(readPosition_, k, out + got)) break;
      got += k;
      readPosition_ = (readPosition_ + k) % bufferSize_;
    } else if (!capturing_) {
      break;
    }
    // An aborted read returns the bytes it has, without the silence added below.
    if (CaptureReadAborted) return got;
    if (got < n) SleepUntilMicros(ClockMicros() + 50000, CaptureReadAborted);
  }
  // After a break this fills the rest with silence, and the full count is returned; after a
  // complete read the length is 0.
  std::memset(out + got, silence_, n - got);
  return n;
}

void TSoundCaptureStreamQV1::FireFilledBuffer() {
  if (OnFilledBuffer) OnFilledBuffer();
}

// ------------------------------------------------------------------ component

TCustomDXSound::TCustomDXSound(QObject* owner) : QObject(owner) {}

TCustomDXSound::~TCustomDXSound() { Finalize(); }

QWidget* TCustomDXSound::Form() const { return form_; }

QWidget* TCustomDXSound::FindForm() const {
  for (QObject* o = parent(); o; o = o->parent()) {
    auto* widget = qobject_cast<QWidget*>(o);
    if (widget && widget->isWindow()) return widget;
  }
  return nullptr;
}

void TCustomDXSound::Initialize() {
  Finalize();
  QWidget* form = FindForm();
  if (!form) throw EDXSoundError(QStringLiteral("Form not found"));
  // Sent before any flag is set, so an exception from the handler leaves the component finalised.
  FireInitializing();
  initializing_ = true;
  try {
    // The sound object and its primary buffer are the platform's output.
    if (!AudioOutAvailable())
      throw EDirectSoundError(QStringLiteral("%1 cannot be initialized").arg(QLatin1String("DirectSound")));
    initialized_ = true;
    form_ = form;
  } catch (...) {
    // calledDoInitialize_ is still false here, so OnFinalize is not sent for a set-up that never
    // reached OnInitialize.
    Finalize();
    throw;
  }
  // Set before the event, so a handler that finalises from within it still gets its OnFinalize.
  calledDoInitialize_ = true;
  FireInitialize();
  Restore();
}

void TCustomDXSound::Finalize() {
  if ((initializing_ || initialized_) && calledDoInitialize_) {
    calledDoInitialize_ = false;  // once, even when the handler finalises again
    FireFinalize();
  }
  initialized_ = false;
  initializing_ = false;
  // An soExclusive change held back while initialised takes effect here.
  nowOptions_ = options_;
  form_ = nullptr;
}

void TCustomDXSound::Restore() {
  if (initialized_) FireRestore();
}

void TCustomDXSound::Loaded() {
  if (!AutoInitialize) return;
  try {
    Initialize();
  } catch (const EDirectSoundError&) {
  }
}

void TCustomDXSound::SetOptions(TDXSoundOptions options) {
  options_ = options;
  // With 2 in force, setting 5 gives (2 & 4) | (5 & 3) = 1: the focus options change now,
  // soExclusive stays as it was.
  if (initialized_)
    nowOptions_ = (nowOptions_ & soExclusive) | (options & (soGlobalFocus | soStickyFocus));
  else
    nowOptions_ = options;
}

void TCustomDXSound::FireFinalize() {
  if (OnFinalize) OnFinalize(*this);
}
void TCustomDXSound::FireInitialize() {
  if (OnInitialize) OnInitialize(*this);
}
void TCustomDXSound::FireInitializing() {
  if (OnInitializing) OnInitializing(*this);
}
void TCustomDXSound::FireRestore() {
  if (OnRestore) OnRestore(*this);
}

}  // namespace vocaris
