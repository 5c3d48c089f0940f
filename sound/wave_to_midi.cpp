/*
 * Listens to the microphone and tells a window which note is being sung. A capture thread reads
 * short blocks, makes a rough estimate and sends the window a pitch or silence message; the window
 * answers through AnalyseNow or ReportSilence, which do the exact detection and send
 * MsgPitchChanged. Both sides read the same stream, so locks and the paused and suspended flags
 * keep them apart. One detector is shared by the windows through a use count, while the sound,
 * stream and filter outlive it in the caller's variables and serve the next one. The thread must
 * be stopped before anything it reads from is freed.
 */
#include "sound/wave_to_midi.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/mm_timer.h"
#include "platform/window_messages.h"
#include "sound/dx_sound.h"
#include "sound/frequency.h"
#include "sound/iir_filter.h"
#include "sound/pitch_detection.h"
#include "sound/tuning_display.h"

namespace vocaris {

// The sound can be deleted along with its owner window, and the QPointer then turns null by
// itself. The stream is a plain pointer and does not, which is why DropOrphanCaptureStream
// compares the two.
QPointer<TCustomDXSound> KeptDXSound;
TSoundCaptureStreamQV1* KeptCaptureStream = nullptr;
TdspIIRFilter* KeptInputFilter = nullptr;

// These settings are atomic because the capture thread reads them while the interface changes
// them. They are global, and each detector that gets a stream sets them back to these values.
std::atomic<uint8_t> BoosterLevel{1};
std::atomic<bool> BoosterOnSetting{false};
std::atomic<bool> FilterOnSetting{false};

namespace {

// Samples per block of the capture thread: about 41 ms at 44100 Hz, but 225 ms at 8000 Hz.
constexpr int kThreadBlock = 1800;
const char* const kNoFormat = "Le système n'a pas permis de trouvé un format de capture audio compatible";

// The filter the detectors use (the caller's, or one a detector made).
TdspIIRFilter* g_filter = nullptr;

// Created by AcquireWaveToMidi and deleted by the last ReleaseWaveToMidi; g_useCount is the number
// of acquisitions not yet released.
TWaveToMidiControl* g_shared = nullptr;
int g_useCount = 0;

uint8_t Saturate(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The main window is preferred as owner so that the sound does not go with the first exercise
// window that closes.
QWidget* MainForm(QWidget* fallback) {
  if (auto* main = qobject_cast<QWidget*>(ObjectOf(MainWindow()))) return main;
  return fallback;
}

// A kept stream whose sound went with its owner window is of no more use:
// the sound made next sets a stream of its own up, and would leave the old
// one behind.
void DropOrphanCaptureStream(const QPointer<TCustomDXSound>& sound, TSoundCaptureStreamQV1*& stream) {
  if (sound || !stream) return;
  delete stream;
  stream = nullptr;
}

}  // namespace

// Call this only after the detector has been released, since its thread reads from this stream and
// filter. Clearing the variables lets a later detector start afresh, and a second call does
// nothing.
void FreeKeptCaptureObjects() {
  delete KeptCaptureStream;
  KeptCaptureStream = nullptr;
  delete KeptInputFilter;
  KeptInputFilter = nullptr;
  delete KeptDXSound.data();
  KeptDXSound = nullptr;
}

// Samples are unsigned with silence at 128, so the gain of level + 1 applies to the distance from
// 128. At level 1, 150 becomes 2 * 22 + 128 = 172, and 200 would become 272 and is held at 255. A
// level outside 1 to 3 leaves the sample as it is.
uint8_t BoostSample(uint8_t sample, uint8_t level) {
  if (level < 1 || level > 3) return sample;
  // Louder by the level, cut at the ends rather than wrapped round.
  return Saturate((level + 1) * (int(sample) - 128) + 128);
}

// ---------------------------------------------------------------- creation

TWaveToMidiControl::TWaveToMidiControl(QWidget* owner, QWidget* notifyForm, TCustomDXSound* sound,
                                       TSoundCaptureStreamQV1* stream)
    : TWaveToMidiControl(owner, notifyForm, sound, stream, false) {}

// Sets the capture up in stages and may stop early: without a stream the object still exists, but
// has no filter, tone or thread, so the other methods test for null. A probe stops once the stream
// is known.
TWaveToMidiControl::TWaveToMidiControl(QWidget* owner, QWidget* notifyForm, TCustomDXSound* sound,
                                       TSoundCaptureStreamQV1* stream, bool probeOnly) {
  if (!probeOnly) CreateValidPitches();
  ownerForm_ = owner;
  SetNotifyForm(notifyForm);
  soundGiven_ = sound != nullptr;
  sound_ = sound ? sound : new TDXSound(owner);
  // The handlers capture this, so the destructor must take them off a sound that lives on.
  sound_->OnInitialize = [this](TCustomDXSound&) { DXSoundInitialize(); };
  sound_->OnFinalize = [this](TCustomDXSound&) { DXSoundFinalize(); };
  initialised_ = true;  // the sound's events may already create the stream
  if (sound_->Initialized()) {
    stream_ = stream;
    if (stream_) {
      // A kept stream may still be running from an earlier detector, so it is stopped before its
      // format is chosen again.
      stream_->Stop();
      if (!ChooseCaptureFormat(false)) stream_ = nullptr;
    }
  } else {
    try {
      sound_->Initialize();
    } catch (const std::exception&) {
      initialised_ = false;
      stream_ = nullptr;
      return;  // a detector without capture
    }
  }
  if (probeOnly) return;
  if (!stream_) return;

  BoosterOnSetting = false;
  BoosterLevel = 1;
  FilterOnSetting = false;
  lowNote_ = 21;
  highNote_ = 108;
  if (!g_filter) {
    g_filter = new TdspIIRFilter;
    filterGiven_ = false;
  } else {
    // A filter that came from outside is not deleted by the destructor; only one made here is.
    filterGiven_ = true;
  }
  filter_ = g_filter;
  filter_->SetFrequency1(90);
  filter_->SetFrequency2(3000);
  filter_->SetRipple(0.1);
  filter_->SetOrder(1);
  // The format was chosen before filter_ was assigned above, so the rate has to be passed on here.
  filter_->SetSampleRate(rate_);

  showWaveform_ = false;
  xStep_ = 1;
  zeroLine_ = 200;
  SetReferenceTone(1);
  // Starts only now because the thread uses the stream, the block sizes and the filter set up
  // above.
  StartCaptureThread();
  SetReferenceToneVolume(127);
}

std::unique_ptr<TWaveToMidiControl> TWaveToMidiControl::CreateWith(QWidget* owner, QWidget* notifyForm,
                                                                   QPointer<TCustomDXSound>& sound,
                                                                   TSoundCaptureStreamQV1*& stream,
                                                                   TdspIIRFilter*& filter) {
  // The constructor takes its filter from this global, so it must be set first.
  g_filter = filter;
  DropOrphanCaptureStream(sound, stream);
  auto detector = std::make_unique<TWaveToMidiControl>(owner, notifyForm, sound.data(), stream);
  // Whatever the detector made goes back into the caller's variables, and the flags below stop its
  // destructor from deleting it. On the first call with empty variables everything is created; the
  // next detector finds it there and reuses it.
  sound = detector->sound_;
  stream = detector->stream_;
  detector->streamOwned_ = false;
  // A detector without capture has no filter; the caller's own then stays in place.
  filter = detector->filter_ ? detector->filter_ : filter;
  detector->soundGiven_ = true;
  detector->filterGiven_ = true;
  return detector;
}

bool TWaveToMidiControl::CreateProbe(QWidget* owner, QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                                     TSoundCaptureStreamQV1*& stream) {
  DropOrphanCaptureStream(sound, stream);
  TWaveToMidiControl probe(owner, notifyForm, sound.data(), stream, true);
  const bool ok = probe.stream_ != nullptr;
  // What the probe set up is kept for the detectors that follow.
  sound = probe.sound_;
  stream = probe.stream_;
  // The probe is destroyed on return, and without these two flags it would take the sound and
  // stream just handed over with it.
  probe.streamOwned_ = false;
  probe.soundGiven_ = true;
  return ok;
}

// Ends the thread for good and returns once it is out. The flags go first, so that a thread woken
// from an aborted read sees them, drops its block and leaves its loop. Does nothing harmful if no
// thread was started.
void TWaveToMidiControl::StopCaptureThread() {
  paused_ = true;
  running_ = false;
  *cancel_ = true;  // the thread's messages to a closing window are withdrawn
  // A read may start just after an abort and clear it: abort until the thread is out.
  while (thread_.joinable() && !threadDone_) {
    AbortCaptureReads();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread_.joinable()) thread_.join();
  started_ = false;
}

TWaveToMidiControl::~TWaveToMidiControl() {
  StopReferenceTone();
  // Must precede the deletions below, since the thread may be in the middle of a read or a filter
  // pass.
  StopCaptureThread();
  delete tuningView_;
  tone_.reset();
  if (filter_ && !filterGiven_) delete filter_;
  g_filter = nullptr;
  if (sound_) {
    // With the handlers off, deleting the sound cannot call back into this object, and the stream
    // is left for the one delete below.
    sound_->OnInitialize = nullptr;
    sound_->OnFinalize = nullptr;
    if (!soundGiven_) delete sound_.data();
  }
  if (streamOwned_) delete stream_;
  FreeValidPitches();
  initialised_ = false;
}

// Runs from the sound's OnInitialize, possibly inside the constructor. Any failure ends with
// stream_ null, which the constructor and CreateProbe take to mean that there is no capture.
void TWaveToMidiControl::DXSoundInitialize() {
  try {
    stream_ = new TSoundCaptureStreamQV1();
    streamOwned_ = true;
  } catch (const std::exception&) {
    stream_ = nullptr;
    return;
  }
  if (!ChooseCaptureFormat(true)) {
    delete stream_;
    stream_ = nullptr;
  }
}

void TWaveToMidiControl::DXSoundFinalize() {
  if (!initialised_ || !stream_) return;
  // The sound goes (its window closes): nothing may read the stream after it.
  StopCaptureThread();
  // A stream that is not owned is only forgotten here; the caller's variable still holds it, and
  // DropOrphanCaptureStream deletes it before the next detector is made.
  if (streamOwned_) delete stream_;
  stream_ = nullptr;
}

// The first 8-bit mono format at 44100, 22050 or 8000 Hz; the capture starts.
bool TWaveToMidiControl::ChooseCaptureFormat(bool showFailure) {
  const TSoundCaptureFormats& formats = stream_->CaptureFormats();
  int index = -1;
  // The first match stays, as later rates are tried only while index is negative: a device
  // offering 22050 and 8000 Hz is used at 22050.
  for (int rate : {44100, 22050, 8000})
    if (index < 0) index = formats.IndexOf(rate, 8, 1);
  if (index < 0) {
    if (showFailure) ShowMessage(QString::fromUtf8(kNoFormat));
    return false;
  }
  stream_->FormatIndex = index;
  SetCaptureFormat(formats.Items(index).SamplesPerSecond, formats.Items(index).BitsPerSample);
  try {
    stream_->Start();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TWaveToMidiControl::SetCaptureFormat(int rate, int bits) {
  bits_ = bits;
  rate_ = rate;
  // A block for the exact analysis lasts a twentieth of a second: 2205 samples at 44100 Hz, 400 at
  // 8000 Hz. It is filled with 128, the zero level of unsigned 8-bit sound.
  blockLength_ = static_cast<int>(Round(rate * 0.05));
  block_.assign(blockLength_, 128);
  std::lock_guard<std::mutex> lock(filterLock_);
  if (filter_) filter_->SetSampleRate(rate);
}

// ---------------------------------------------------------------- reading

int TWaveToMidiControl::ReadCaptureSamples(uint8_t* samples, int count) {
  if (!stream_) return 0;
  int read;
  {
    std::lock_guard<std::mutex> reading(readLock_);
    read = stream_->Read(samples, count);
  }
  // The 64-bit product is needed: 2205 samples times 1000000 is already beyond a 32-bit int. That
  // block adds 50000 microseconds.
  if (read > 0 && rate_ > 0) heardMicros_ += int64_t(read) * 1000000 / rate_;
  const uint8_t level = BoosterLevel;
  const bool filterOn = FilterOnSetting && filter_;
  std::unique_lock<std::mutex> lock(filterLock_, std::defer_lock);
  // The cut-off setters take the same lock, so the filter cannot change halfway through a block.
  // It is skipped when no filtering is wanted.
  if (filterOn) lock.lock();
  for (int i = 0; i < read; ++i) {
    uint8_t s = BoostSample(samples[i], level);
    // The filter works on a signal centred on zero, so 128 is taken off before and put back after,
    // and overshoot is cut to the byte range.
    if (filterOn) s = Saturate(static_cast<int>(Round(filter_->Filter(int(s) - 128))) + 128);
    samples[i] = s;
  }
  return read;
}

// ---------------------------------------------------------------- the thread

void TWaveToMidiControl::StartCaptureThread() {
  std::fill(threadBuffer_.begin(), threadBuffer_.end(), 128);
  if (started_) return;
  // The flags are set before the thread exists; set later, the thread could find running_ false
  // and end at once.
  running_ = true;
  threadBuffer_.assign(kThreadBlock, 128);
  threadDone_ = false;
  paused_ = false;
  started_ = true;
  thread_ = std::thread([this] {
    CaptureAnalysisThread();
    threadDone_ = true;
  });
}

void TWaveToMidiControl::CaptureAnalysisThread() {
  while (running_) {
    if (paused_ || suspended_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // reads nothing while paused
      continue;
    }
    // The window may have begun to close during the analysis, hence the second look at running_.
    if (QuickAnalysis() && running_) Send(MsgCapturePitch, threadNote_, 0);
  }
  started_ = false;
}

void TWaveToMidiControl::Send(uint32_t msg, WParam w, LParam l) {
  SendWindowMessage(notifyWindow_, msg, w, l, cancel_);
}

// Makes the rough estimate for one block and returns true if it should be announced as a pitch.
// Silence is sent from here directly. The result is true only if an earlier block already gave a
// note, so the first one heard is not announced by itself.
bool TWaveToMidiControl::QuickAnalysis() {
  std::unique_lock<std::mutex> lock(threadLock_);
  threadNote_ = 0;
  const int read = ReadCaptureSamples(threadBuffer_.data(), kThreadBlock);
  // An aborted read comes back short, and a pause may have begun while reading; either way the
  // block is dropped.
  if (!running_ || paused_ || suspended_ || read < kThreadBlock) return false;
  const int first = threadBuffer_[0];
  bool silent = true;
  // Silence means that no sample checked strays more than 22 from the first one. The comparison is
  // with the block itself, not with 128, so a constant offset of the sound card does not count as
  // sound.
  for (int i = 1; i < kThreadBlock - 1 && silent; ++i) silent = std::abs(int(threadBuffer_[i]) - first) <= 22;
  if (silent) {
    // The quiet level is used to centre later, louder blocks: a first sample of 110 gives a
    // correction of 17, while 130 gives -3, which is small enough to ignore. The extremes, 127 and
    // -128, just fit in an int8_t.
    const int correction = 127 - first;
    dcCorrection_ = static_cast<int8_t>(std::abs(correction) <= 5 ? 0 : correction);
    Send(MsgCaptureSilence, 0, 0);
    return false;
  }
  if (dcCorrection_ != 0)
    for (uint8_t& s : threadBuffer_) s = Saturate(int(s) + dcCorrection_);
  std::vector<int16_t> values;
  const int d = Autocorrelate(threadBuffer_.data(), kThreadBlock, 100, values);
  lock.unlock();
  const int lag = FindAutocorrelationPeak(values.data(), d);
  // The lag is the period in samples: 100 at 44100 Hz makes 441 Hz. A lag of 0 or 1 is no usable
  // period and is passed on as the frequency itself, which also avoids dividing by zero.
  const float frequency = lag > 1 ? static_cast<float>(Round(double(rate_) / lag)) : static_cast<float>(lag);
  const uint8_t note = FrequencyToMidiNote(frequency);
  threadFrequency_ = frequency;
  threadNote_ = note;
  const bool follows = previousNote_ != 0;
  previousNote_ = note;
  // At 44100 Hz a lag of 10 gives 4410 Hz and is told as silence too, while 11 gives 4009 Hz and
  // is not.
  if (frequency > 4200) Send(MsgCaptureSilence, 0, 0);
  return follows;
}

// ---------------------------------------------------------------- analysis

void TWaveToMidiControl::AnalyseNow(uint8_t note) {
  paused_ = true;
  AnalyseBuffer(note);
  paused_ = false;
}

void TWaveToMidiControl::AnalyseBuffer(uint8_t expectedNote) {
  deviation_ = 0;
  if (!stream_ || !started_) return;
  std::lock_guard<std::mutex> lock(blockLock_);
  const int read = ReadCaptureSamples(block_.data(), blockLength_);
  if (read <= 0) return;
  if (showWaveform_) DrawWaveform();
  uint8_t second = expectedNote;
  float frequency = 0;
  const uint8_t note = DetectPitch(block_.data(), read, 8, deviation_, frequency, second, rate_);
  const int hz = static_cast<int>(Round(frequency));
  // Two things are worth telling: the held note moved by at least one whole Hz, or a new note was
  // found. A new one must agree with second and lie within 5 semitones of the range, so with a
  // range of 50 to 60, 65 is told and 66 is not.
  const bool changedFrequency = hz != lastFrequency_ && note == lastNote_;
  const bool newNote = note != lastNote_ && note != 0 && note >= lowNote_ - 5 && note <= highNote_ + 5 &&
                       note == second;
  if (!changedFrequency && !newNote) return;
  // The deviation travels as whole hundredths of a step: 0.2 is sent as 20.
  SendWindowMessage(notifyWindow_, MsgPitchChanged, note, static_cast<LParam>(Round(deviation_ * 100.0)));
  // The tone starts on a change of note, or again once it has run out, and is not restarted while
  // it still sounds for the same note. lastNote_ is updated below because this test needs the old
  // value.
  if (toneOn_ && tone_ && note == second && note > 21 && (note != lastNote_ || !tone_->Playing())) {
    tone_->PrepareTone(note);
    tone_->PlayTone();
  }
  lastNote_ = note;
  lastFrequency_ = hz;
  AddValidPitch(note, deviation_);
  if (tuningViewShown_ && tuningView_) tuningView_->ShowDeviation(deviation_);
}

// One silence is not yet the end of a note. After 62 was sung, the first call finds it among the
// valid pitches and only clears them; the second finds none, stops the tone and sends note 0; a
// third has nothing left to tell.
void TWaveToMidiControl::ReportSilence() {
  const uint8_t longest = GetLongestValidPitch();
  if (longest == 0 && lastNote_ != 0) {
    StopReferenceTone();
    SendWindowMessage(notifyWindow_, MsgPitchChanged, 0, 0);
    lastNote_ = 0;
    return;
  }
  if (longest == 0) lastNote_ = 0;
  ResetValidPitches();
}

// ---------------------------------------------------------------- settings

void TWaveToMidiControl::SetReferenceTone(uint8_t on) {
  if (on == 0) {
    toneOn_ = false;
    tone_.reset();
  } else if (on == 1) {
    toneOn_ = true;
    if (!tone_) tone_ = std::make_unique<TSoundSupport>();
    tone_->SetVolume(toneVolume_);
  }
}

void TWaveToMidiControl::StopReferenceTone() {
  if (tone_) tone_->StopTone();
}

void TWaveToMidiControl::SuspendCapture() {
  StopReferenceTone();
  // A window that closes while another still listens must not deafen it.
  if (this == g_shared && g_useCount > 1) return;
  // Set before the abort, so that the thread, once its read returns, drops the block and then
  // idles until ResumeCapture.
  suspended_ = true;
  AbortCaptureReads();
}

void TWaveToMidiControl::ResumeCapture() { suspended_ = false; }

void TWaveToMidiControl::SetReferenceToneVolume(uint8_t volume) {
  volume = std::min<uint8_t>(volume, 127);
  if (volume == toneVolume_) return;
  toneVolume_ = volume;
  if (tone_) tone_->SetVolume(volume);
}

// The low byte is the lowest note, the high byte the highest. A range that is empty or reversed
// becomes a narrow one around the low note: 60 and 60 give 59 to 63, 70 and 50 give 69 to 73. The
// high note is computed first because low is changed after it.
void TWaveToMidiControl::SetNoteRange(uint16_t range) {
  uint8_t low = range & 0xFF, high = range >> 8;
  if (low >= high) {
    high = static_cast<uint8_t>(low + 3);
    low = static_cast<uint8_t>(low - 1);
  }
  lowNote_ = low;
  highNote_ = high;
}

// Level 0 is allowed and leaves the samples as they are; anything above 3 is held at 3.
void TWaveToMidiControl::SetBoosterCoef(uint8_t level) { BoosterLevel = std::min<uint8_t>(level, 3); }

void TWaveToMidiControl::SetBoosterOn(bool on) { BoosterOnSetting = on; }

void TWaveToMidiControl::SetFilterOn(bool on) {
  if (filter_) FilterOnSetting = on;
}

void TWaveToMidiControl::SetFilterLowCut(double hz) {
  std::lock_guard<std::mutex> lock(filterLock_);
  if (filter_) filter_->SetFrequency1(hz);
}

void TWaveToMidiControl::SetFilterHighCut(double hz) {
  std::lock_guard<std::mutex> lock(filterLock_);
  if (filter_) filter_->SetFrequency2(hz);
}

double TWaveToMidiControl::GetFilterLowCut() const { return filter_ ? filter_->Frequency1() : 0; }

double TWaveToMidiControl::GetFilterHighCut() const { return filter_ ? filter_->Frequency2() : 0; }

void TWaveToMidiControl::SetNotifyWindow(WindowHandle window) { notifyWindow_ = window; }

// Sets the form and its handle together: messages go to the handle, while the form becomes the
// parent of the tuning view.
void TWaveToMidiControl::SetNotifyForm(QWidget* form) {
  notifyForm_ = form;
  notifyWindow_ = HandleOf(form);
}

// The position is relative to the notified form, and a width or height of 0 keeps the current
// size. When another window takes over, the view moves to it; Qt hides a widget that changes its
// parent, so the show at the end is needed then too.
void TWaveToMidiControl::ShowTuningView(int left, int top, int width, int height) {
  if (!tuningView_) tuningView_ = new TViewTune(notifyForm_);
  else if (notifyForm_ && tuningView_->parentWidget() != notifyForm_) tuningView_->setParent(notifyForm_);
  if (width > 0) tuningView_->SetViewWidth(width);
  if (height > 0) tuningView_->SetViewHeight(height);
  tuningView_->move(left, top);
  tuningViewShown_ = true;
  tuningView_->show();
}

void TWaveToMidiControl::BringTuningViewToFront() {
  if (tuningView_) tuningView_->raise();
}

void TWaveToMidiControl::HideTuningView() {
  if (!tuningView_) return;
  tuningView_->hide();
  tuningView_->update();
}

// The painter is borrowed and used at every analysis from now on, so the caller must pass null
// here before it goes.
void TWaveToMidiControl::SetWaveformArea(QPainter* canvas, const QRect& area) {
  if (!canvas) {
    showWaveform_ = false;
    canvas_ = nullptr;
    return;
  }
  canvas_ = canvas;
  area_ = area;
  width_ = area.width();
  height_ = area.height();
  yScale_ = height_ / 300.0;
  // The width covers a quarter of a block: 200 pixels at 2205 samples make about 2.76 samples per
  // pixel, and the last column shows sample 551.
  xScale_ = width_ > 0 ? blockLength_ / (4.0 * width_) : 1;
  if (height_ > 0) zeroLine_ = static_cast<int>(Round(height_ / 2.0)) + area.top();
  showWaveform_ = true;
}

void TWaveToMidiControl::DrawWaveform() {
  if (!canvas_ || width_ <= 0) return;
  QPainter& p = *canvas_;
  p.save();
  p.setPen(background_);
  p.setBrush(background_);
  p.drawRect(area_);
  p.setPen(Qt::red);
  p.drawRect(QRect(QPoint(area_.left() - 2, area_.top() + 8), QPoint(area_.right() + 2, area_.bottom() - 8)));
  p.setPen(Qt::yellow);
  p.drawRect(QRect(QPoint(area_.left() - 2, area_.top() + 18), QPoint(area_.right() + 2, area_.bottom() - 18)));
  p.setPen(lineColour_);
  p.drawLine(area_.left(), zeroLine_, area_.right(), zeroLine_);
  QPoint last(area_.left(), zeroLine_);
  for (int c = 1; c <= width_; ++c) {
    // Rounding could reach past the end of the block, so the index stops at its last sample.
    const int index = std::min<int>(static_cast<int>(Round(c * xScale_)), blockLength_ - 1);
    const QPoint next(area_.left() + (c - 1) * xStep_,
                      zeroLine_ - static_cast<int>(Round((int(block_[index]) - 128) * yScale_)));
    p.drawLine(last, next);
    last = next;
  }
  p.restore();
}

void TWaveToMidiControl::AbortCaptureRead() { AbortCaptureReads(); }

void TWaveToMidiControl::FreeAttachment(int which) {
  if (which == 1 || which == 2) attachments_[which - 1].reset();
}

// ---------------------------------------------------------------- sharing

TWaveToMidiControl* AcquireWaveToMidi(QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                                      TSoundCaptureStreamQV1*& stream, TdspIIRFilter*& filter) {
  // The first window creates the detector; later ones share it and take over its messages, as only
  // one window is notified at a time.
  if (g_useCount == 0 || !g_shared) {
    g_shared = TWaveToMidiControl::CreateWith(MainForm(notifyForm), notifyForm, sound, stream, filter).release();
    g_useCount = 1;
  } else {
    g_shared->SetNotifyForm(notifyForm);
    ++g_useCount;
  }
  // Another window may have suspended it when it closed: this one listens.
  g_shared->ResumeCapture();
  return g_shared;
}

// Each acquisition needs one call. The last one deletes the detector but not the kept sound,
// stream and filter; a call too many finds a null pointer and does nothing.
void ReleaseWaveToMidi() {
  if (g_useCount <= 1) {
    delete g_shared;
    g_shared = nullptr;
    g_useCount = 0;
    return;
  }
  // The leaving window may have been the one notified, so messages go nowhere until a remaining
  // window calls SetNotifyForm.
  g_shared->SetNotifyWindow(0);
  --g_useCount;
}

TWaveToMidiControl* SharedWaveToMidi() { return g_shared; }

bool ProbeAudioCapture(QWidget* owner, QWidget* notifyForm, QPointer<TCustomDXSound>& sound,
                       TdspIIRFilter*& /*filter*/, TSoundCaptureStreamQV1*& stream) {
  // A live detector must not be disturbed: a probe would stop and restart the stream it is
  // reading, and clear the shared filter pointer at its end.
  if (g_shared) return true;
  return TWaveToMidiControl::CreateProbe(owner, notifyForm, sound, stream);
}

}  // namespace vocaris
