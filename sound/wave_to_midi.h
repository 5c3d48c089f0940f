#pragma once
// The sung-pitch detector: captures 8-bit mono sound, optionally amplifies
// and band-pass filters it, runs a quick estimate on a capture thread and the
// main estimate on the interface thread when the window asks, and tells the
// window by messages:
//   MsgCapturePitch (note of the quick estimate)  -> the window calls AnalyseNow(note)
//   MsgCaptureSilence                             -> the window calls ReportSilence()
//   MsgPitchChanged (note, round(deviation x 100)), note 0 when the sound stopped.
// One detector is shared by the windows that listen (AcquireWaveToMidi).

#include <QColor>
#include <QPointer>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages.h"

class QPainter;
class QWidget;

namespace vocaris {

class TCustomDXSound;
class TSoundCaptureStreamQV1;
class TdspIIRFilter;
class TSoundSupport;
class TViewTune;

// The capture objects the program keeps from one detector to the next (they
// set DirectSound-like capture up once per run); the main window frees them
// when it closes.
extern QPointer<TCustomDXSound> KeptDXSound;
extern TSoundCaptureStreamQV1* KeptCaptureStream;
extern TdspIIRFilter* KeptInputFilter;
void FreeKeptCaptureObjects();

// Process-wide settings of the input: booster level 0..3, booster and filter flags.
extern std::atomic<uint8_t> BoosterLevel;
extern std::atomic<bool> BoosterOnSetting;
extern std::atomic<bool> FilterOnSetting;

// The booster by level, in 8-bit arithmetic but saturating at 0 and 255.
uint8_t BoostSample(uint8_t sample, uint8_t level);

class TWaveToMidiControl {
public:
  // A detector with capture; `sound` and `stream` may be given (kept by the caller).
  TWaveToMidiControl(QWidget* owner, QWidget* notifyForm, TCustomDXSound* sound, TSoundCaptureStreamQV1* stream);
  // The same with a filter of the caller's, handing back what is in use; the
  // sound and the filter then stay the caller's.
  static std::unique_ptr<TWaveToMidiControl> CreateWith(QWidget* owner, QWidget* notifyForm,
                                                        QPointer<TCustomDXSound>& sound,
                                                        TSoundCaptureStreamQV1*& stream, TdspIIRFilter*& filter);
  // Only checks whether capture can be set up.
  static bool CreateProbe(QWidget* owner, QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                          TSoundCaptureStreamQV1*& stream);
  ~TWaveToMidiControl();
  TWaveToMidiControl(const TWaveToMidiControl&) = delete;
  TWaveToMidiControl& operator=(const TWaveToMidiControl&) = delete;

  void AnalyseNow(uint8_t note);
  void AnalyseBuffer(uint8_t expectedNote);
  void ReportSilence();
  void SetReferenceTone(uint8_t on);
  void StopReferenceTone();
  // Stops listening until the detector is acquired again.
  void SuspendCapture();
  void ResumeCapture();
  void SetReferenceToneVolume(uint8_t volume);
  void SetNoteRange(uint16_t range);
  void SetBoosterCoef(uint8_t level);
  void SetBoosterOn(bool on);
  void SetFilterOn(bool on);
  void SetFilterLowCut(double hz);
  void SetFilterHighCut(double hz);
  double GetFilterLowCut() const;
  double GetFilterHighCut() const;
  void SetNotifyWindow(WindowHandle window);
  void SetNotifyForm(QWidget* form);
  void ShowTuningView(int left, int top, int width, int height);
  void BringTuningViewToFront();
  void HideTuningView();
  void SetWaveformArea(QPainter* canvas, const QRect& area);
  void SetShowWaveform(bool show) { showWaveform_ = show && canvas_ != nullptr; }
  void DrawWaveform();
  void AbortCaptureRead();
  void FreeAttachment(int which);

  // Reads samples with the booster and the filter applied; the count read.
  int ReadCaptureSamples(uint8_t* samples, int count);

  bool HasCapture() const { return stream_ != nullptr; }
  uint8_t LowNote() const { return lowNote_; }
  uint8_t HighNote() const { return highNote_; }
  uint8_t ToneVolume() const { return toneVolume_; }
  uint8_t LastNote() const { return lastNote_; }
  int SampleRate() const { return rate_; }
  int BlockLength() const { return blockLength_; }
  TSoundSupport* Tone() const { return tone_.get(); }
  TViewTune* TuningView() const { return tuningView_; }
  TdspIIRFilter* Filter() const { return filter_; }
  TCustomDXSound* Sound() const { return sound_.data(); }
  TSoundCaptureStreamQV1* Stream() const { return stream_; }
  // The quick estimate's note of the last pitched block (the thread's record).
  uint8_t ThreadNote() const { return threadNote_; }
  // How much sound has been read from the capture, in milliseconds: the
  // position in the sound of the messages sent, whatever the time it took
  // to analyse (the thread waits in its send while the window answers).
  int64_t HeardMs() const { return heardMicros_ / 1000; }

private:
  TWaveToMidiControl(QWidget* owner, QWidget* notifyForm, TCustomDXSound* sound, TSoundCaptureStreamQV1* stream,
                     bool probeOnly);
  void DXSoundInitialize();
  void DXSoundFinalize();
  bool ChooseCaptureFormat(bool showFailure);
  void SetCaptureFormat(int rate, int bits);
  void StartCaptureThread();
  // Ends the capture thread and waits for it; it never runs again.
  void StopCaptureThread();
  void CaptureAnalysisThread();
  // One block of the capture thread; true when a pitch followed a pitch.
  bool QuickAnalysis();
  void Send(uint32_t msg, WParam w, LParam l);

  QPointer<QWidget> ownerForm_, notifyForm_;
  std::atomic<WindowHandle> notifyWindow_{0};
  QPointer<TCustomDXSound> sound_;
  bool soundGiven_ = false;
  TSoundCaptureStreamQV1* stream_ = nullptr;
  bool streamOwned_ = false;  // made here and not handed to the caller
  TdspIIRFilter* filter_ = nullptr;
  bool filterGiven_ = false;
  bool initialised_ = false;

  int bits_ = 8, rate_ = 44100, blockLength_ = 2205;
  std::vector<uint8_t> block_;
  uint8_t lowNote_ = 21, highNote_ = 108;
  uint8_t lastNote_ = 0;
  int lastFrequency_ = 0;
  float deviation_ = 0;
  bool toneOn_ = false;
  std::unique_ptr<TSoundSupport> tone_;
  uint8_t toneVolume_ = 0;
  TViewTune* tuningView_ = nullptr;
  bool tuningViewShown_ = false;

  bool showWaveform_ = false;
  QPainter* canvas_ = nullptr;
  QRect area_;
  int xStep_ = 1;
  QColor background_ = QColor(0, 0, 100), lineColour_ = Qt::white;
  int zeroLine_ = 200;
  double yScale_ = 1, xScale_ = 1;
  int width_ = 0, height_ = 0;
  std::unique_ptr<QObject> attachments_[2];

  // The capture thread and its record.
  std::thread thread_;
  std::atomic<bool> running_{false}, paused_{false}, suspended_{false}, started_{false};
  std::atomic<bool> threadDone_{true};
  TSendCancel cancel_ = MakeSendCancel();
  std::mutex threadLock_, blockLock_, filterLock_;
  std::mutex readLock_;  // one reader of the stream at a time
  std::vector<uint8_t> threadBuffer_;
  float threadFrequency_ = 0;
  std::atomic<uint8_t> threadNote_{0};
  std::atomic<int64_t> heardMicros_{0};
  int8_t dcCorrection_ = 0;
  uint8_t previousNote_ = 0;
};

// The one detector the listening windows share.
TWaveToMidiControl* AcquireWaveToMidi(QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                                      TSoundCaptureStreamQV1*& stream, TdspIIRFilter*& filter);
void ReleaseWaveToMidi();
TWaveToMidiControl* SharedWaveToMidi();
bool ProbeAudioCapture(QWidget* owner, QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                       TdspIIRFilter*& filter, TSoundCaptureStreamQV1*& stream);

}  // namespace vocaris
