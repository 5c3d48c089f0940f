#pragma once
// The sound component of a window and the capture stream of the sung-pitch
// detector, over the platform's audio output and capture.
//
// TDXSound stands for the window's sound set-up: it initialises when the
// window has sound, and tells its owner through events. The capture stream
// lists the capture formats the device accepts and delivers samples through
// a blocking read from a looping buffer of 100 ms.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <vector>

#include "platform/audio_in.h"

class QWidget;

namespace vocaris {

// ------------------------------------------------------------------ errors

class EDirectXError : public std::runtime_error {
public:
  explicit EDirectXError(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}
  QString Text;
};
class EDirectSoundError : public EDirectXError {
  using EDirectXError::EDirectXError;
};
class EWaveStreamError : public EDirectXError {
  using EDirectXError::EDirectXError;
};
class ESoundCaptureStreamError : public EWaveStreamError {
  using EWaveStreamError::EWaveStreamError;
};
class EDXSoundError : public EDirectXError {
  using EDirectXError::EDirectXError;
};

// ------------------------------------------------------------------ capture

struct TSoundCaptureFormat {
  int32_t SamplesPerSecond = 0;
  int32_t BitsPerSample = 0;
  int32_t Channels = 0;
};

class TSoundCaptureFormats {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TSoundCaptureFormat& Items(int index) const { return items_.at(index); }
  void Add(const TSoundCaptureFormat& format) { items_.push_back(format); }
  // The first format with these three values, -1 when none.
  int IndexOf(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels) const;

private:
  std::vector<TSoundCaptureFormat> items_;
};

// Raising it makes a pending blocking read of any stream return what it has.
void AbortCaptureReads();
// The one abort flag shared by every capture stream.
extern std::atomic<bool> CaptureReadAborted;

class TSoundCaptureStreamQV1 {
public:
  // On the default capture device; lists the formats it accepts. Throws
  // ESoundCaptureStreamError when there is no capture device.
  TSoundCaptureStreamQV1();
  virtual ~TSoundCaptureStreamQV1();
  TSoundCaptureStreamQV1(const TSoundCaptureStreamQV1&) = delete;
  TSoundCaptureStreamQV1& operator=(const TSoundCaptureStreamQV1&) = delete;

  const TSoundCaptureFormats& CaptureFormats() const { return formats_; }
  int FormatIndex = -1;  // into CaptureFormats(); set before Start
  bool Capturing() const { return capturing_; }
  // Run on the interface thread while captured samples wait (optional; set
  // before Start).
  std::function<void()> OnFilledBuffer;

  // Throws ESoundCaptureStreamError when no buffer can be made.
  void Start();
  void Stop();
  // Blocks until `count` bytes (rounded down to even) are delivered; returns
  // that count, or fewer only when the read was aborted. Starts the capture
  // when it is not running (raising as Start does). A read may run on
  // another thread than Start and Stop; a Stop during it ends it with
  // silence.
  int Read(void* buffer, int count) { return ReadCaptured(buffer, count); }

  int BufferLength() const { return kBufferLengthMs; }
  int BufferSize() const { return bufferSize_; }
  int ReadPosition() const { return readPosition_; }  // next byte to read

  virtual int FilledSize() const;  // captured and not yet read, in bytes
  virtual int ReadCaptured(void* buffer, int count);
  virtual void FireFilledBuffer();

private:
  class Notify;
  static constexpr int kBufferLengthMs = 100;
  std::shared_ptr<TCaptureBuffer> Buffer() const;
  TSoundCaptureFormats formats_;
  mutable std::mutex bufferMutex_;  // guards the pointer only, never a wait
  std::shared_ptr<TCaptureBuffer> buffer_;
  std::atomic<int> bufferSize_{0};
  std::atomic<int> readPosition_{0};
  std::atomic<bool> capturing_{false};
  std::atomic<uint8_t> silence_{128};
  std::unique_ptr<Notify> notify_;
};

// ------------------------------------------------------------------ component

enum TDXSoundOption : uint8_t { soGlobalFocus = 1, soStickyFocus = 2, soExclusive = 4 };
using TDXSoundOptions = uint8_t;  // a set of TDXSoundOption

class TCustomDXSound : public QObject {
public:
  using TEvent = std::function<void(TCustomDXSound& sender)>;

  // Owned (and freed) by `owner`, whose parent chain must lead to a window.
  explicit TCustomDXSound(QObject* owner = nullptr);
  ~TCustomDXSound() override;

  // Throws EDXSoundError "Form not found" without a window in the owner
  // chain, EDirectSoundError when there is no audio output; an error of the
  // initialise event is passed on.
  void Initialize();
  void Finalize();
  void Restore();
  // To call once the owner's window is built: initialises when AutoInitialize
  // is set, ignoring an EDirectSoundError.
  void Loaded();

  bool Initialized() const { return initialized_; }
  QWidget* Form() const;  // the window served while initialised

  bool AutoInitialize = true;
  TDXSoundOptions Options() const { return options_; }
  // While initialised, soExclusive waits for the next initialisation.
  void SetOptions(TDXSoundOptions options);
  TDXSoundOptions NowOptions() const { return nowOptions_; }

  TEvent OnFinalize, OnInitialize, OnInitializing, OnRestore;

protected:
  virtual void FireFinalize();
  virtual void FireInitialize();
  virtual void FireInitializing();
  virtual void FireRestore();

private:
  QWidget* FindForm() const;
  QPointer<QWidget> form_;
  bool initialized_ = false;
  bool initializing_ = false;
  bool calledDoInitialize_ = false;
  TDXSoundOptions options_ = 0;
  TDXSoundOptions nowOptions_ = 0;
};

class TDXSound : public TCustomDXSound {
public:
  using TCustomDXSound::TCustomDXSound;
};

}  // namespace vocaris
