/*
 * Builds a tone for each note from 21 to 108 by adding six sine partials, and plays the tones on
 * twelve voices taken in turn, beside two short clicks. The constructors run Create, which makes
 * the click buffers and then has PrepareAllNotes fill tones_. NoteOn gives a voice a new buffer,
 * loads it from tones_ and starts it; noteVoice_ and voiceNote_ remember the pairing for NoteOff.
 * mutex_ guards this shared state, while prepareMutex_ keeps two preparations apart and is taken
 * before mutex_. Without an audio output hasSound_ stays false and the playing methods return at
 * once.
 */
#include "sound/pseudo_midi_sound.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "sound/frequency.h"

namespace vocaris {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kPartials = 6;
constexpr int kPercentages[kPartials] = {37, 20, 18, 12, 8, 5};
constexpr double kMultipliers[kPartials] = {2, 4, 8, 16, 32, 64};  // of the step: partials 1 to 32
constexpr uint8_t kSynthesisVelocity = 125;
constexpr uint8_t kDefaultVolume = 90;
// Used both to make the clicks and to size their buffers, so the two lengths agree.
constexpr int kClickSamples[2] = {3660, 4094};

// Fills out[0..limit) with the first samples of a tone:
//   trunc(sum_k sin(m_k i step) x w_k x factor_i x volume / 100)
// where factor_i = ratio^i kept in single precision (1 when not decaying).
// The sines come from rotations re-seeded with exact values every block,
// which keeps them within about 1e-12 of sin() while costing a few
// multiplications a sample: creation makes millions of samples.
void SynthesizeSamples(int16_t* out, int limit, float step, uint8_t volume, bool decaying, float ratio) {
  constexpr int kBlock = 1024;
  // The truncated weights are 12123, 6553, 5898, 3932, 2621 and 1638. Their sum, 32765, bounds
  // what the partials can reach together, so a sample fits 16 bits as long as volume is at most
  // 100.
  const std::array<int32_t, kPartials> weights = PartialAmplitudes(32767);
  double w[kPartials], ds[kPartials], dc[kPartials], s[kPartials], c[kPartials];
  for (int k = 0; k < kPartials; ++k) {
    w[k] = weights[k];
    // The angle this partial advances per sample. Its sine and cosine are computed once and serve
    // as the rotation applied after each sample.
    const double d = kMultipliers[k] * step;
    ds[k] = std::sin(d);
    dc[k] = std::cos(d);
  }
  // Carried from block to block, unlike the sines: sample 0 gets 1 and each later sample one more
  // multiplication by ratio.
  float factor = 1.0f;
  // With limit 0 the loop is not entered, so the data pointer of an empty vector is acceptable as
  // out.
  for (int start = 0; start < limit; start += kBlock) {
    for (int k = 0; k < kPartials; ++k) {
      const double angle = kMultipliers[k] * start * static_cast<double>(step);  // exact in double
      s[k] = std::sin(angle);
      c[k] = std::cos(angle);
    }
    const int end = std::min(limit, start + kBlock);
    for (int i = start; i < end; ++i) {
      double sum = 0.0;
      if (decaying) {
        for (int k = 0; k < kPartials; ++k) sum += s[k] * (w[k] * factor);
        factor *= ratio;
      } else {
        for (int k = 0; k < kPartials; ++k) sum += s[k] * w[k];
      }
      out[i] = static_cast<int16_t>(std::trunc(sum * volume / 100.0));
      for (int k = 0; k < kPartials; ++k) {
        // The angle addition formula for sin(a + d). The result waits in sk because the cosine on
        // the next line still needs the old s[k].
        const double sk = s[k] * dc[k] + c[k] * ds[k];
        c[k] = c[k] * dc[k] - s[k] * ds[k];
        s[k] = sk;
      }
    }
  }
}

// Half the angle the fundamental advances per sample, which is why its multiplier is 2. At 441 Hz
// and 44100 Hz the step is pi / 100, so the fundamental turns by 2 pi / 100 and a period takes 100
// samples.
float StepOf(int rate, float frequency) { return static_cast<float>(frequency * kPi / rate); }

// An unknown tuning system gives the frequency 0: no samples then.
bool Synthesizable(int rate, float frequency) { return rate > 0 && frequency > 0.0f; }

// Fits as many whole periods as possible into about 32000 samples, then doubles the length. For
// 441 Hz at 44100 Hz that is 320 periods, 32000 samples and a count of 64000. A frequency too low
// for one whole period gives 0.
int SustainedCount(int rate, float frequency) {
  if (!Synthesizable(rate, frequency)) return 0;
  const int64_t periods = static_cast<int64_t>(std::trunc(32000.0 * frequency / rate));
  return static_cast<int>(Round(static_cast<double>(periods) * rate / frequency) * 2);
}

// For 441 Hz the count is 40000, of which a voice plays the first 20000 samples, or 200 periods.
int DecayingCount(int rate, float frequency) {
  if (!Synthesizable(rate, frequency)) return 0;
  return static_cast<int>(Round(17640000.0 / frequency));  // 400 periods at 44100 Hz, whatever the rate
}

// The factor per sample that leaves 1 per cent after count samples. Halfway through, the exponent
// is 1/2 and the level 0.1, which is where the stored half of a tone ends.
float DecayRatio(int count) { return static_cast<float>(std::pow(0.01, 1.0 / count)); }

// Milliseconds for count samples: 64000 at 44100 Hz give 1451. The test on rate avoids a division
// by zero.
int DurationOf(int count, int rate) {
  return rate > 0 ? static_cast<int>(Round(static_cast<double>(count) / rate * 1000.0)) : 0;
}

// Turns a velocity of 0 to 127 into 0 to 100 per cent; 125 gives 98.4, rounded to 98. A velocity
// above 127 would exceed the 100 per cent that SynthesizeSamples has room for.
uint8_t VolumeOfVelocity(uint8_t velocity) { return static_cast<uint8_t>(Round(velocity * 100.0 / 127.0)); }


bool IsNote(uint8_t note) { return note >= TPseudoMidiSound::kFirstNote && note <= TPseudoMidiSound::kLastNote; }

// A short percussive click: two decaying partials and a brief noise snap,
// faded in over 0.3 ms and out over its last eighth so that it ends at 0.
std::vector<int16_t> MakeClick(int length, double f1, double f2, double decayMs, uint32_t seed) {
  std::vector<int16_t> out(static_cast<size_t>(length));
  // Below 8 samples this is 0, but intoFade is then negative throughout and the division by fade
  // is not reached.
  const int fade = length / 8;
  uint32_t noise = seed;
  for (int i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Rises from 0 to 1 over the first 13 samples, so the click does not start with a jump.
    const double attack = std::min(1.0, i / 13.0);
    const double body =
        std::exp(-t * 1000.0 / decayMs) * (0.62 * std::sin(2 * kPi * f1 * t) + 0.38 * std::sin(2 * kPi * f2 * t));
    // Unsigned arithmetic wraps at 32 bits by definition, and the seed is fixed, so the noise is
    // the same in every run.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^23 lie between 0 and 2, so white runs from -1 to just under
    // 1.
    const double white = static_cast<double>(noise >> 8) / (1 << 23) - 1.0;
    const double snap = 0.45 * white * std::exp(-t * 1000.0 / 1.2);
    const int intoFade = i - (length - fade);
    const double tail = intoFade >= 0 ? 0.5 * (1.0 + std::cos(kPi * intoFade / fade)) : 1.0;
    // The body stays within 1 and the snap within 0.45, so the peak is at most 21000 x 1.45 =
    // 30450 and fits 16 bits.
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(21000.0 * attack * (body + snap) * tail));
  }
  return out;
}

// The hourglass while tones are computed, only where there is a GUI and we
// are on its thread.
class HourglassCursor {
public:
  HourglassCursor() {
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast gives null when there is no application or it has no widgets; shown_ then stays
    // false.
    shown_ = app && QThread::currentThread() == app->thread();
    if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~HourglassCursor() {
    // Override cursors form a stack, so one is taken off only if the constructor put one on. A
    // copy of the object would take off a second one, hence the deleted copy operations.
    if (shown_) QApplication::restoreOverrideCursor();
  }
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;

private:
  bool shown_ = false;
};

}  // namespace

// ---- tone synthesis --------------------------------------------------------

std::array<int32_t, 6> PartialAmplitudes(int32_t a) {
  std::array<int32_t, 6> weights{};
  for (int k = 0; k < kPartials; ++k)
    weights[static_cast<size_t>(k)] = static_cast<int32_t>(static_cast<int64_t>(a) * kPercentages[k] / 100);
  return weights;
}

// Unlike SynthesizeInto, this makes the full count, both halves. An unusable rate or frequency
// leaves samples empty and both count and duration at 0.
void SynthesizeSustained(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, uint8_t volume,
                         float frequency) {
  count = SustainedCount(rate, frequency);
  samples.assign(static_cast<size_t>(count), 0);
  SynthesizeSamples(samples.data(), count, StepOf(rate, frequency), volume, false, 1.0f);
  durationMs = DurationOf(count, rate);
}

void SynthesizeDecaying(std::vector<int16_t>& samples, int& count, int rate, int& durationMs, uint8_t volume,
                        float frequency) {
  count = DecayingCount(rate, frequency);
  samples.assign(static_cast<size_t>(count), 0);
  SynthesizeSamples(samples.data(), count, StepOf(rate, frequency), volume, true, DecayRatio(count));
  durationMs = DurationOf(count, rate);
}

void SynthesizeNoteSustained(std::vector<int16_t>& samples, int& count, uint8_t note, int& durationMs,
                             uint8_t velocity) {
  SynthesizeSustained(samples, count, kRate, durationMs, VolumeOfVelocity(velocity), NoteToFrequency(note));
}

void SynthesizeNoteDecaying(std::vector<int16_t>& samples, int& count, uint8_t note, int& durationMs,
                            uint8_t velocity) {
  SynthesizeDecaying(samples, count, kRate, durationMs, VolumeOfVelocity(velocity), NoteToFrequency(note));
}

// Each click is computed once, on the first call, and the reference stays valid until the program
// ends. A click number other than 0 gives the second click.
const std::vector<int16_t>& ClickSamples(int click) {
  static const std::vector<int16_t> tick = MakeClick(kClickSamples[0], 1760.0, 2960.0, 7.0, 0x2545F491u);
  static const std::vector<int16_t> second = MakeClick(kClickSamples[1], 1175.0, 1980.0, 9.0, 0x9E3779B9u);
  return click == 0 ? tick : second;
}

// ---- the synthesiser -------------------------------------------------------

TPseudoMidiSound::TPseudoMidiSound() { Create(); }

TPseudoMidiSound::TPseudoMidiSound(uint8_t timbre, uint8_t clickVolume, uint8_t noteVolume)
    : timbre_(timbre), clickVolume_(clickVolume), noteVolume_(noteVolume) {
  Create();
}

void TPseudoMidiSound::Create() {
  // Done before the audio test, so that NoteVoice answers -1 for a silent object too.
  noteVoice_.fill(-1);
  if (!AudioOutAvailable()) {
    ShowMessage(QStringLiteral("DirectSound not detected"));
    return;
  }
  // Written only during construction, which lets the other methods test it before they lock. It
  // must be set before PrepareAllNotes, which does nothing while it is false.
  hasSound_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CreateClickBuffers();
    FillClickBuffers();
    // Zero stands for the default here only: SetClickVolume and SetNoteVolume take 0 as the lowest
    // level.
    if (clickVolume_ == 0) clickVolume_ = kDefaultVolume;
    if (noteVolume_ == 0) noteVolume_ = kDefaultVolume;
    for (auto& click : clickBuffers_)
      if (click) click->SetVolume(HundredthsDbOf(clickVolume_));
    // Makes the first NoteOn take voice 0.
    lastVoice_ = -1;
  }
  // Comes before the tones, which are computed from the frequencies in force at that moment and
  // kept. The block above has released mutex_, which PrepareAllNotes locks again.
  SetTuningSystem(0);
  PrepareAllNotes();
}

TPseudoMidiSound::~TPseudoMidiSound() {
  std::lock_guard<std::mutex> lock(mutex_);
  toneStarted_ = 0;
  sharedTone_.buffer.reset();
  for (auto& click : clickBuffers_) click.reset();  // a buffer stops when it goes
  for (auto& voice : voices_) voice.reset();
}

// Takes the next voice even if it is still sounding, so a thirteenth note cuts off the first. The
// format must be set before the buffer is created, and the buffer filled before it starts.
void TPseudoMidiSound::NoteOn(uint8_t note) {
  if (!hasSound_ || !IsNote(note)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int n = note - kFirstNote;
  const int voice = NextFreeVoice();
  SetVoiceFormat(tones_.bytes[n]);
  const bool created = CreateVoiceBuffer(voice);
  // The voice's old note has lost its sound: it must not own the voice any
  // more, or its NoteOff would stop the new note.
  const uint8_t old = voiceNote_[voice];
  // The comparison with voice matters when the old note was struck again elsewhere. If note 60
  // went to voice 3 and then to voice 4, reusing voice 3 must leave its entry at 4.
  if (IsNote(old) && noteVoice_[old - kFirstNote] == voice) noteVoice_[old - kFirstNote] = -1;
  // The old buffer is gone even when the new one fails, so the old note is detached before this
  // return.
  if (!created) return;
  FillVoiceBuffer(voice, tones_.samples[n].data(), tones_.bytes[n]);
  noteVoice_[n] = static_cast<int16_t>(voice);
  voiceNote_[voice] = note;
  StartVoice(voice);
}

void TPseudoMidiSound::NoteOff(uint8_t note) {
  if (!hasSound_ || !IsNote(note)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A reference into the table, so the -1 assigned at the end marks the note as having no voice. A
  // second NoteOff then returns early.
  int16_t& voice = noteVoice_[note - kFirstNote];
  if (voice < 0) return;
  if (auto& buffer = voices_[voice]) {
    buffer->Stop();
    buffer->SetPosition(0);
  }
  voice = -1;
}

void TPseudoMidiSound::StopAllNotes() {
  if (!hasSound_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& buffer : voices_) {
    if (!buffer) continue;
    buffer->Stop();
    buffer->SetPosition(0);
  }
  noteVoice_.fill(-1);
  // The next note after this takes voice 1, whereas a new object starts with voice 0.
  lastVoice_ = 0;
}

void TPseudoMidiSound::PlayClick() {
  if (!hasSound_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto& click = clickBuffers_[0]) {
    // Rewinding first makes the tick start from its first sample even if the previous one has not
    // ended.
    click->SetPosition(0);
    click->Play(false);
  }
}

void TPseudoMidiSound::StopClicks() {
  if (!hasSound_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& click : clickBuffers_)
    if (click) click->Stop();
}

void TPseudoMidiSound::SetNoteVolume(uint8_t volume) {
  if (!hasSound_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept for the buffers that later notes create; the loop below updates those that already exist.
  noteVolume_ = volume;
  for (auto& buffer : voices_)
    if (buffer) buffer->SetVolume(HundredthsDbOf(volume));
}

void TPseudoMidiSound::SetClickVolume(uint8_t volume) {
  if (!hasSound_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  clickVolume_ = volume;
  for (auto& click : clickBuffers_)
    if (click) click->SetVolume(HundredthsDbOf(volume));
}

void TPseudoMidiSound::SetTimbre(uint8_t timbre) {
  if (!hasSound_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timbre_ = timbre;
  }
  // Called after the block has released mutex_, since it locks that mutex itself and std::mutex is
  // not recursive.
  PrepareAllNotes();
}

void TPseudoMidiSound::PrepareAllNotes() {
  if (!hasSound_) return;
  // The tones are made without the lock, so that notes and clicks keep
  // playing from other threads meanwhile; the timbre is read under the
  // prepare lock, so the last tones swapped in match the last timbre set.
  std::lock_guard<std::mutex> prepare(prepareMutex_);
  const bool decaying = Timbre() == 1;
  HourglassCursor hourglass;
  auto tones = std::make_unique<Tones>();
  for (int note = kFirstNote; note <= kLastNote; ++note) SynthesizeInto(*tones, static_cast<uint8_t>(note), decaying);
  // Held just for the move, which hands over the vectors without copying samples, so NoteOn waits
  // very little.
  std::lock_guard<std::mutex> lock(mutex_);
  tones_ = std::move(*tones);
}

// For a sustained 441 Hz tone count is 64000: 32000 samples are stored, bytes is 64000 and the
// duration 1451 ms, which covers count samples and so twice the stored half. The decay ratio also
// comes from the full count.
void TPseudoMidiSound::SynthesizeInto(Tones& tones, uint8_t note, bool decaying) {
  const int n = note - kFirstNote;
  const float frequency = NoteToFrequency(note);
  const float step = StepOf(kRate, frequency);
  const uint8_t volume = VolumeOfVelocity(kSynthesisVelocity);
  const int count = decaying ? DecayingCount(kRate, frequency) : SustainedCount(kRate, frequency);
  // A voice plays the first count bytes, that is the first half of the
  // samples: only that half is made and kept.
  std::vector<int16_t>& samples = tones.samples[n];
  samples.assign(static_cast<size_t>(count / 2), 0);
  SynthesizeSamples(samples.data(), count / 2, step, volume, decaying, decaying ? DecayRatio(count) : 1.0f);
  tones.bytes[n] = count;
  tones.durations[n] = DurationOf(count, kRate);
}

// Replaces one note's tone whatever the timbre, until PrepareAllNotes next rebuilds the table. The
// work is done with mutex_ held, so notes and clicks wait for it.
int TPseudoMidiSound::SynthesizeSustainedNote(uint8_t note) {
  if (!hasSound_ || !IsNote(note)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  SynthesizeInto(tones_, note, false);
  return tones_.bytes[note - kFirstNote];
}

int TPseudoMidiSound::SynthesizeDecayingNote(uint8_t note) {
  if (!hasSound_ || !IsNote(note)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  SynthesizeInto(tones_, note, true);
  return tones_.bytes[note - kFirstNote];
}

int TPseudoMidiSound::NextFreeVoice() {
  // Runs -1, 0, 1 up to 11, then back to 0.
  lastVoice_ = static_cast<int8_t>(lastVoice_ < 0 || lastVoice_ >= kVoiceCount - 1 ? 0 : lastVoice_ + 1);
  return lastVoice_;
}

void TPseudoMidiSound::SetVoiceFormat(int byteLength) { voiceFormatBytes_ = byteLength; }

bool TPseudoMidiSound::CreateVoiceBuffer(int voice) {
  auto& buffer = voices_[voice];
  // Dropping the old buffer first stops its note. On failure the voice stays empty, and
  // FillVoiceBuffer and StartVoice then do nothing.
  buffer.reset();
  // Two bytes per sample; the length comes from the last SetVoiceFormat, which must therefore be
  // called first.
  auto created = std::make_unique<TSoundBuffer>(voiceFormatBytes_ / 2);
  if (!created->Valid()) return false;
  created->SetVolume(HundredthsDbOf(noteVolume_));
  buffer = std::move(created);
  return true;
}

void TPseudoMidiSound::FillVoiceBuffer(int voice, const int16_t* samples, int byteLength) {
  if (auto& buffer = voices_[voice]) buffer->Load(samples, byteLength / 2);
}

void TPseudoMidiSound::StartVoice(int voice) {
  // Loops for a timbre other than 1. This test must agree with the one in PrepareAllNotes, as only
  // the sustained tones are cut to whole periods.
  if (auto& buffer = voices_[voice]) buffer->Play(timbre_ != 1);
}

void TPseudoMidiSound::CreateClickBuffers() {
  for (int i = 0; i < 2; ++i) clickBuffers_[i] = std::make_unique<TSoundBuffer>(kClickSamples[i]);
}

void TPseudoMidiSound::FillClickBuffers() {
  for (int i = 0; i < 2; ++i) {
    const std::vector<int16_t>& click = ClickSamples(i);
    clickBuffers_[i]->Load(click.data(), static_cast<int>(click.size()));
  }
}

void TPseudoMidiSound::MarkToneStarted() {
  std::lock_guard<std::mutex> lock(mutex_);
  toneStarted_ = 1;
}

// Without a buffer it returns early and toneStarted_ keeps its value.
void TPseudoMidiSound::StopSharedToneLocked() {
  if (!sharedTone_.buffer) return;
  sharedTone_.buffer->Stop();
  sharedTone_.buffer->SetPosition(0);
  toneStarted_ = 0;
}

void TPseudoMidiSound::StopSharedTone() {
  std::lock_guard<std::mutex> lock(mutex_);
  StopSharedToneLocked();
}

void StopSharedToneOf(TPseudoMidiSound& sound) { sound.StopSharedTone(); }

void TPseudoMidiSound::ClearFlag() {
  std::lock_guard<std::mutex> lock(mutex_);
  soundFlag_ = 0;
}

// Like the other locking getters, it must not be called with mutex_ held, or the thread would
// block on itself.
uint8_t TPseudoMidiSound::Timbre() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timbre_;
}

uint8_t TPseudoMidiSound::ClickVolume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clickVolume_;
}

uint8_t TPseudoMidiSound::NoteVolume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return noteVolume_;
}

int TPseudoMidiSound::LastVoice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastVoice_;
}

int TPseudoMidiSound::NoteVoice(uint8_t note) const {
  if (!IsNote(note)) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  return noteVoice_[note - kFirstNote];
}

// The last note given to the voice, whether or not it still sounds, because NoteOff and
// StopAllNotes leave voiceNote_ alone. An unused voice gives 0.
uint8_t TPseudoMidiSound::VoiceNote(int voice) const {
  if (voice < 0 || voice >= kVoiceCount) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return voiceNote_[voice];
}

int TPseudoMidiSound::NoteBytes(uint8_t note) const {
  if (!IsNote(note)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return tones_.bytes[note - kFirstNote];
}

int TPseudoMidiSound::NoteDuration(uint8_t note) const {
  if (!IsNote(note)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  return tones_.durations[note - kFirstNote];
}

uint8_t TPseudoMidiSound::ToneStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return toneStarted_;
}

uint8_t TPseudoMidiSound::SoundFlag() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return soundFlag_;
}

// A null buffer gives the default values, with exists false. The callers hold mutex_, so the
// buffer cannot be replaced while it is read.
TPseudoMidiSound::TBufferInfo TPseudoMidiSound::InfoOf(const TSoundBuffer* buffer) {
  TBufferInfo info;
  if (!buffer) return info;
  info.exists = true;
  info.playing = buffer->IsPlaying();
  info.size = buffer->Size();
  info.position = buffer->Position();
  info.volume = buffer->Volume();
  return info;
}

TPseudoMidiSound::TBufferInfo TPseudoMidiSound::VoiceInfo(int voice) const {
  if (voice < 0 || voice >= kVoiceCount) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return InfoOf(voices_[voice].get());
}

TPseudoMidiSound::TBufferInfo TPseudoMidiSound::ClickInfo(int click) const {
  if (click < 0 || click > 1) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return InfoOf(clickBuffers_[click].get());
}

// Linear in decibels, about 0.39 dB a step: 64 gives (635000 - 320000) / 127 = 2480.3, so -2480.
// Values above 127 would come out positive.
int HundredthsDbOf(uint8_t volume) { return static_cast<int>(-Round((635000.0 - volume * 5000.0) / 127.0)); }

}  // namespace vocaris
