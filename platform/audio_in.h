#pragma once
// Sound capture: the default capture device recording into a looping buffer,
// read like a ring (the positions say how far the device has written).
//
// The real device is the default audio input. VOCARIS_AUDIO=offline (tests)
// captures from a test source instead: samples made by the test or read from
// a WAV file, delivered as the process clock advances (real or virtual time,
// optionally faster).

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vocaris {

struct TCaptureFormat {
  int SamplesPerSecond = 8000;
  int BitsPerSample = 8;  // 8: unsigned bytes around 128; 16: signed little-endian
  int Channels = 1;
  int BytesPerSecond() const { return SamplesPerSecond * BitsPerSample / 8 * Channels; }
  bool operator==(const TCaptureFormat&) const = default;
};

// Whether a capture device exists (or the offline source, in tests).
bool AudioCaptureAvailable();

class TCaptureBuffer {
public:
  // A looping buffer of `bytes` bytes in `format`; nothing when the device
  // does not accept the format (or there is no device).
  static std::unique_ptr<TCaptureBuffer> Create(const TCaptureFormat& format, int bytes);
  virtual ~TCaptureBuffer() = default;

  virtual bool Start() = 0;  // captures round and round the buffer
  virtual void Stop() = 0;
  virtual bool Capturing() const = 0;
  virtual int Size() const = 0;
  // The byte offset up to which the buffer holds captured data (it wraps at
  // Size()); false when the device failed.
  virtual bool ReadPosition(int& position) const = 0;
  // Copies `bytes` bytes from `offset` on, wrapping round the end.
  virtual bool Copy(int offset, int bytes, uint8_t* destination) const = 0;
};

// The offline source: a function that gives the next samples, as floats in
// -1..1, for a given rate; it is asked for as many as the clock says have
// been captured, `speed` times faster than real time.
// With `waitForReader` the source never runs more than a buffer ahead of the
// reader (nothing is lost however late the reader is), for tests that check
// what is heard rather than when.
using TCaptureGenerator = std::function<void(float* samples, int count, int rate)>;
void SetCaptureSource(TCaptureGenerator generator, double speed = 1.0, bool waitForReader = false);
// A source that plays a WAV file once (then silence); false when unreadable.
bool SetCaptureSourceFile(const QString& wavFile, double speed = 1.0);
// Limits the formats the offline device accepts (empty: all of them).
void SetCaptureFormatsAccepted(std::vector<TCaptureFormat> formats);

}  // namespace vocaris
