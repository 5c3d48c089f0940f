// Our sung-pitch detector beside aubio's on the same signals: sines and
// voice-like harmonic tones from E2 to C6, clean and with white noise, and
// notes of the built-in synthesiser. Google Benchmark times one analysis frame
// of each method; the accuracy table is printed after it.
//
// Without aubio (no pkg-config entry at configure time) only our columns run.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/numbers.h"
#include "platform/midi_out.h"
#include "sound/frequency.h"
#include "sound/pitch_detection.h"

#ifdef VOCARIS_HAVE_AUBIO
#include <aubio/aubio.h>
#endif

namespace vocaris {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 2205;       // the suite's analysis block, 50 ms
constexpr int kQuickBlock = 1800;  // the suite's quick estimate
constexpr int kBlocksPerTone = 10;
constexpr int kToneSamples = kBlock * kBlocksPerTone;
constexpr int kLowCents = 4000, kHighCents = 8400;  // E2 .. C6
// A 1-cent grid would take about a quarter of an hour; 7 is prime to 100, so
// the grid still visits every position within the semitone. PITCH_BENCH_GRID
// sets another step (a coarse one for a quick look).
int GridStep() {
  const int step = qEnvironmentVariableIntValue("PITCH_BENCH_GRID");
  return step > 0 ? step : 7;
}
constexpr float kPeak = 0.6f;  // the level the capture tests sing at
constexpr uint32_t kSeed = 0x5EED1234;
constexpr double kGrossCents = 50;
constexpr double kPi = 3.14159265358979323846;
constexpr int kAubioHopForCpu = 512;  // aubio's frames come every hop

#ifdef VOCARIS_HAVE_AUBIO
constexpr int kAubioBuffer = 2048, kAubioHop = 512;
#endif

enum Method { kOurs, kQuick, kYinFft, kYin, kMethodCount };
const char* const kMethodNames[kMethodCount] = {"ours DetectPitch", "ours quick", "aubio yinfft", "aubio yin"};
const char* const kAubioMethods[kMethodCount] = {nullptr, nullptr, "yinfft", "yin"};
#ifdef VOCARIS_HAVE_AUBIO
constexpr int kMethodsRun = kMethodCount;
#else
constexpr int kMethodsRun = kYinFft;
#endif

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double HzToCents(double hz) { return 6900.0 + 1200.0 * std::log2(hz / 440.0); }
double CentsToHz(double cents) { return 440.0 * std::pow(2.0, (cents - 6900.0) / 1200.0); }

// ---------------------------------------------------------------- signals

std::mt19937 SignalRng(int family, int level, int cents) {
  std::seed_seq seq{kSeed, uint32_t(family), uint32_t(level), uint32_t(cents)};
  return std::mt19937(seq);
}

void Normalise(std::vector<float>& x) {
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  if (peak > 0)
    for (float& v : x) v *= kPeak / peak;
}

std::vector<float> Sine(int cents, std::mt19937& rng) {
  const double w = 2 * kPi * CentsToHz(cents) / kRate;
  const double phase = std::uniform_real_distribution<double>(0, 2 * kPi)(rng);
  std::vector<float> x(kToneSamples);
  for (int i = 0; i < kToneSamples; ++i) x[i] = float(kPeak * std::sin(w * i + phase));
  return x;
}

// Falling partials with random phases: several zero crossings per period,
// as a sung vowel has.
std::vector<float> Harmonic(int cents, std::mt19937& rng) {
  static constexpr double kAmplitudes[] = {1.0, 0.7, 0.45, 0.3, 0.2};
  const double w = 2 * kPi * CentsToHz(cents) / kRate;
  std::uniform_real_distribution<double> phase(0, 2 * kPi);
  double phases[std::size(kAmplitudes)];
  for (double& p : phases) p = phase(rng);
  std::vector<float> x(kToneSamples);
  for (int i = 0; i < kToneSamples; ++i) {
    double v = 0;
    for (size_t k = 0; k < std::size(kAmplitudes); ++k) v += kAmplitudes[k] * std::sin((k + 1) * w * i + phases[k]);
    x[i] = float(v);
  }
  Normalise(x);
  return x;
}

// SNR against the mean power of the clean tone.
void AddNoise(std::vector<float>& x, double snrDb, std::mt19937& rng) {
  double power = 0;
  for (float v : x) power += double(v) * v;
  power /= double(x.size());
  std::normal_distribution<double> noise(0, std::sqrt(power / std::pow(10.0, snrDb / 10)));
  for (float& v : x) v += float(noise(rng));
}

// The capture format the detector reads: 8-bit unsigned, 128 the zero line.
std::vector<uint8_t> ToCapture(const std::vector<float>& x) {
  std::vector<uint8_t> s(x.size());
  for (size_t i = 0; i < x.size(); ++i) s[i] = uint8_t(std::clamp<int64_t>(128 + Round(double(x[i]) * 100), 0, 255));
  return s;
}

// ---------------------------------------------------------------- tallies

struct GrossBin {
  long count = 0;
  int lowNote = 999, highNote = 0;
};

struct Tally {
  long frames = 0, answers = 0, right = 0, gross = 0, octave = 0;
  std::vector<float> absError;      // cents, over answers
  std::vector<float> firstRightMs;  // per signal that was ever right
  long tones = 0;
  double cpuNs = 0, samples = 0;
  std::map<int, GrossBin> grossBySemitones;  // signed error rounded to semitones
  long rightOnFirstBlock = 0;                 // tones right on the first frame that holds only the tone
  int firstRightEnd = -1, firstSteadyEnd = -1;  // of the signal under way

  void Begin() { firstRightEnd = firstSteadyEnd = -1; }
  void End(int samplesRead) {
    ++tones;
    samples += samplesRead;
    if (firstRightEnd >= 0) firstRightMs.push_back(float(firstRightEnd / (kRate / 1000.0)));
    if (firstRightEnd >= 0 && firstRightEnd <= firstSteadyEnd) ++rightOnFirstBlock;
  }

  // One frame whose input ended at sample `end`; `note` is the method's own
  // note. A frame whose window still holds the silence before the tone
  // (aubio's first frames) counts only for the time to the first right note:
  // the accuracy columns are the detector's steady state.
  void Observe(int truth, int end, bool answered, double cents, int note, bool steady = true) {
    // A true pitch exactly between two notes takes either as right.
    const bool isRight = answered && std::abs(note * 100 - truth) <= 50;
    if (isRight && firstRightEnd < 0) firstRightEnd = end;
    if (!steady) return;
    if (firstSteadyEnd < 0) firstSteadyEnd = end;
    ++frames;
    if (!answered) return;
    ++answers;
    if (isRight) ++right;
    const double error = cents - truth;
    absError.push_back(float(std::abs(error)));
    if (std::abs(error) > kGrossCents) {
      ++gross;
      const int64_t octaves = Round(error / 1200);
      if (octaves != 0 && std::abs(error - 1200.0 * double(octaves)) <= kGrossCents) ++octave;
      GrossBin& bin = grossBySemitones[int(Round(error / 100))];
      ++bin.count;
      bin.lowNote = std::min<int>(bin.lowNote, int(Round(truth / 100.0)));
      bin.highNote = std::max<int>(bin.highNote, int(Round(truth / 100.0)));
    }
  }
};

void RunOurs(const std::vector<float>& x, int truth, Tally& main, Tally& quick) {
  const std::vector<uint8_t> s = ToCapture(x);
  std::vector<int16_t> values;
  main.Begin();
  quick.Begin();
  int b = 0;
  for (; b + kBlock <= int(s.size()); b += kBlock) {
    const uint8_t* block = s.data() + b;
    const int64_t t0 = ThreadCpuNs();
    const int d = Autocorrelate(block, kQuickBlock, 100, values);
    const int lag = FindAutocorrelationPeak(values.data(), d);
    const float quickHz = lag > 1 ? float(Round(double(kRate) / lag)) : float(lag);
    const uint8_t quickNote = FrequencyToMidiNote(quickHz);
    const int64_t t1 = ThreadCpuNs();
    // As the suite does: the quick note is the hint of the main estimate.
    float deviation = 0, frequency = 0;
    uint8_t second = quickNote;
    const uint8_t note = DetectPitch(block, kBlock, 8, deviation, frequency, second, kRate);
    const int64_t t2 = ThreadCpuNs();
    quick.cpuNs += double(t1 - t0);
    main.cpuNs += double(t2 - t1);
    quick.Observe(truth, b + kQuickBlock, quickNote != 0, quickHz > 0 ? HzToCents(quickHz) : 0, quickNote);
    const double cents = (note + deviation) * 100.0;
    static const bool dump = qEnvironmentVariableIsSet("PITCH_BENCH_DUMP");
    if (dump && note != 0 && note == second && std::abs(cents - truth) > kGrossCents)
      std::fprintf(stderr, "gross: truth %d block %d got %.0f (%.1f Hz)\n", truth, b / kBlock, cents, double(frequency));
    main.Observe(truth, b + kBlock, note != 0 && note == second, cents, int(Round(cents / 100)));
  }
  main.End(b);
  quick.End(b);
}

#ifdef VOCARIS_HAVE_AUBIO
void RunAubio(const char* method, const std::vector<float>& x, int truth, Tally& t) {
  // A fresh object per tone: no history of the previous tone in its window.
  aubio_pitch_t* p = new_aubio_pitch(method, kAubioBuffer, kAubioHop, kRate);
  aubio_pitch_set_unit(p, "Hz");
  fvec_t* in = new_fvec(kAubioHop);
  fvec_t* out = new_fvec(1);
  t.Begin();
  int h = 0;
  for (; h + kAubioHop <= int(x.size()); h += kAubioHop) {
    std::copy(x.begin() + h, x.begin() + h + kAubioHop, in->data);
    const int64_t t0 = ThreadCpuNs();
    aubio_pitch_do(p, in, out);
    t.cpuNs += double(ThreadCpuNs() - t0);
    const double hz = out->data[0];
    const double cents = hz > 0 ? HzToCents(hz) : 0;
    t.Observe(truth, h + kAubioHop, hz > 0, cents, int(Round(cents / 100)), h + kAubioHop >= kAubioBuffer);
  }
  t.End(h);
  del_fvec(out);
  del_fvec(in);
  del_aubio_pitch(p);
}
#endif

void RunAll(const std::vector<float>& x, int truth, Tally* tallies) {
  RunOurs(x, truth, tallies[kOurs], tallies[kQuick]);
#ifdef VOCARIS_HAVE_AUBIO
  for (int m = kYinFft; m < kMethodCount; ++m) RunAubio(kAubioMethods[m], x, truth, tallies[m]);
#endif
}

// ---------------------------------------------------------------- synthesiser

struct Program {
  int number;
  const char* name;
};
constexpr Program kPrograms[] = {{0, "piano"}, {73, "flute"}, {71, "clarinet"}, {52, "choir aahs"}};
constexpr int kLowNote = 40, kHighNote = 84;

// Each note from its note-on, mixed to mono; empty when the synthesiser
// cannot render into memory.
std::vector<std::vector<float>> SynthNotes(int program) {
  const auto devices = CreateSystemMidiOutDevices();
  if (devices.empty() || !devices[0]->Open()) return {};
  const auto& synth = devices[0];
  synth->Send(0xC0 | uint32_t(program) << 8);
  std::vector<std::vector<float>> notes;
  std::vector<float> left(kToneSamples), right(kToneSamples);
  for (int note = kLowNote; note <= kHighNote; ++note) {
    synth->Send(0x90 | uint32_t(note) << 8 | 100u << 16);
    if (!RenderBuiltInSynth(left.data(), right.data(), kToneSamples)) {
      synth->Close();
      return {};
    }
    synth->Send(0x80 | uint32_t(note) << 8);
    synth->Reset();
    std::vector<float> mono(kToneSamples);
    for (int i = 0; i < kToneSamples; ++i) mono[i] = (left[i] + right[i]) / 2;
    // Half a second for the reverberation to die before the next note.
    RenderBuiltInSynth(left.data(), right.data(), kToneSamples);
    Normalise(mono);
    notes.push_back(std::move(mono));
  }
  synth->Close();
  return notes;
}

// ---------------------------------------------------------------- the table

struct Row {
  std::string label;
  Tally tallies[kMethodCount];
};

double Percentile(std::vector<float> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::ceil(p * double(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

double Share(long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : NAN; }

void PrintTable(const std::vector<Row>& rows) {
  std::printf("\n%-18s %-17s %6s %6s %6s %7s %6s %6s %7s %6s %6s %8s %7s\n", "signals", "method", "frames", "answ%",
              "right%", "p95|c|", "gross%", "oct%", "1st ms", "1blk%", "never%", "us/frame", "cpu ms/s");
  for (const Row& row : rows) {
    for (int m = 0; m < kMethodsRun; ++m) {
      const Tally& t = row.tallies[m];
      std::printf("%-18s %-17s %6ld %6.1f %6.1f %7.1f %6.2f %6.2f %7.1f %6.1f %6.1f %8.1f %7.2f\n",
                  m == 0 ? row.label.c_str() : "", kMethodNames[m], t.frames, Share(t.answers, t.frames),
                  Share(t.right, t.answers), Percentile(t.absError, 0.95), Share(t.gross, t.answers),
                  Share(t.octave, t.answers), Percentile(t.firstRightMs, 0.5), Share(t.rightOnFirstBlock, t.tones),
                  Share(t.tones - long(t.firstRightMs.size()), t.tones), t.frames ? t.cpuNs / 1000 / t.frames : NAN,
                  t.samples > 0 ? t.cpuNs / 1e6 / (t.samples / kRate) : NAN);
    }
  }
}

// Where the gross errors fall: the commonest offsets and the true notes they hit.
void PrintGrossErrors(const std::vector<Row>& rows) {
  std::printf("\nGross errors by offset (semitones, estimate minus truth), the three commonest per row above 1%%:\n");
  for (const Row& row : rows)
    for (int m = 0; m < kMethodsRun; ++m) {
      const Tally& t = row.tallies[m];
      if (Share(t.gross, t.answers) <= 1.0) continue;
      std::vector<std::pair<int, GrossBin>> bins(t.grossBySemitones.begin(), t.grossBySemitones.end());
      std::sort(bins.begin(), bins.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
      std::printf("  %-18s %-17s", row.label.c_str(), kMethodNames[m]);
      for (size_t i = 0; i < std::min<size_t>(3, bins.size()); ++i)
        std::printf("  %+d: %ld (notes %d-%d)", bins[i].first, bins[i].second.count, bins[i].second.lowNote,
                    bins[i].second.highNote);
      std::printf("\n");
    }
}

// The goals beside the anchors of the same run.
void PrintGoals(const std::vector<Row>& rows) {
  auto find = [&](const std::string& label) -> const Row* {
    for (const Row& r : rows)
      if (r.label == label) return &r;
    return nullptr;
  };
  auto worstSynthGross = [&](int m) {
    double worst = NAN;
    for (const Row& r : rows)
      if (r.label.rfind("synth ", 0) == 0) {
        const double g = Share(r.tallies[m].gross, r.tallies[m].answers);
        worst = std::isnan(worst) ? g : std::max(worst, g);
      }
    return worst;
  };
  const int anchor = kMethodsRun > kYin ? kYin : kOurs;
  std::printf("\nGoals (ours, the anchor aubio yin of this run, the goal):\n");
  std::printf("  %-52s %9s %9s %9s\n", "", "ours", "yin", "goal");
  if (const Row* r = find("harmonic 20 dB"))
    std::printf("  %-52s %9.1f %9.1f %9s\n", "pitch p95 |error| (cents), harmonic tones at 20 dB",
                Percentile(r->tallies[kOurs].absError, 0.95), Percentile(r->tallies[anchor].absError, 0.95), "<= 2");
  for (const char* label : {"harmonic 10 dB", "sine 10 dB"})
    if (const Row* r = find(label))
      std::printf("  %-52s %9.2f %9.2f %9s\n", (std::string("gross errors (%), ") + label).c_str(),
                  Share(r->tallies[kOurs].gross, r->tallies[kOurs].answers),
                  Share(r->tallies[anchor].gross, r->tallies[anchor].answers), "< 0.5");
  std::printf("  %-52s %9.2f %9.2f %9s\n", "gross errors (%), the synthesiser's notes, worst program",
              worstSynthGross(kOurs), worstSynthGross(anchor), "< 0.5");
  if (const Row* r = find("harmonic 20 dB")) {
    const Tally& o = r->tallies[kOurs];
    const Tally& a = r->tallies[anchor];
    std::printf("  %-52s %9.1f %9.1f %9.1f\n", "first right note, median ms from the tone's start (20 dB)",
                Percentile(o.firstRightMs, 0.5), Percentile(a.firstRightMs, 0.5), kQuickBlock * 1000.0 / kRate);
    std::printf("  %-52s %9.1f %9.1f %9s\n", "tones right on the first block that holds only them (%)",
                Share(o.rightOnFirstBlock, o.tones), Share(a.rightOnFirstBlock, a.tones), "100");
    long never = 0, tones = 0, neverA = 0, tonesA = 0;
    for (const Row& row : rows) {
      never += row.tallies[kOurs].tones - long(row.tallies[kOurs].firstRightMs.size());
      tones += row.tallies[kOurs].tones;
      neverA += row.tallies[anchor].tones - long(row.tallies[anchor].firstRightMs.size());
      tonesA += row.tallies[anchor].tones;
    }
    std::printf("  %-52s %9.2f %9.2f %9s\n", "tones never right, all rows (%)", Share(never, tones),
                Share(neverA, tonesA), "0");
  }
  // CPU per frame over every signal of the sweep, measured in the same run.
  auto perFrameMs = [&](int m) {
    double ns = 0;
    long frames = 0;
    for (const Row& row : rows) {
      ns += row.tallies[m].cpuNs;
      frames += row.tallies[m].frames;
    }
    return frames ? ns / 1e6 / double(frames) : NAN;
  };
  const double quick = perFrameMs(kQuick), main = perFrameMs(kOurs);
  const double yinfft = kMethodsRun > kYinFft ? perFrameMs(kYinFft) : NAN;
  std::printf("  %-52s %9.3f %9s %9s\n", "CPU per block, quick estimate (ms)", quick, "", "<= 0.2");
  std::printf("  %-52s %9.3f %9s %9s\n", "CPU per block, DetectPitch (ms)", main, "", "<= 0.2");
  std::printf("  %-52s %9s %9.3f %9s\n", "CPU per hop of 512, aubio yinfft (ms)", "", yinfft, "");
  std::printf("  %-52s %9.2f %9s %9s\n", "CPU per second of signal, ours (both) / yinfft",
              ((quick + main) / kBlock) / (yinfft / kAubioHopForCpu), "", "");
}

void RunSweep() {
  SetTuningSystem(0);
  std::vector<Row> rows;
  const int gridStep = GridStep();
  const int pitches = (kHighCents - kLowCents) / gridStep + 1;
  struct Level {
    const char* name;
    double snrDb;  // 0: clean
  };
  constexpr Level kLevels[] = {{"clean", 0}, {"30 dB", 30}, {"20 dB", 20}, {"10 dB", 10}};
  for (int family = 0; family < 2; ++family)
    for (int level = 0; level < int(std::size(kLevels)); ++level) {
      Row row;
      row.label = std::string(family == 0 ? "sine " : "harmonic ") + kLevels[level].name;
      for (int cents = kLowCents; cents <= kHighCents; cents += gridStep) {
        std::mt19937 rng = SignalRng(family, level, cents);
        std::vector<float> x = family == 0 ? Sine(cents, rng) : Harmonic(cents, rng);
        if (kLevels[level].snrDb > 0) AddNoise(x, kLevels[level].snrDb, rng);
        RunAll(x, cents, row.tallies);
      }
      rows.push_back(std::move(row));
      std::fprintf(stderr, "  %s done\n", rows.back().label.c_str());
    }

  bool synthRendered = true;
  for (const Program& program : kPrograms) {
    const auto notes = SynthNotes(program.number);
    if (notes.empty()) {
      synthRendered = false;
      break;
    }
    Row row;
    row.label = std::string("synth ") + program.name;
    for (size_t i = 0; i < notes.size(); ++i) RunAll(notes[i], (kLowNote + int(i)) * 100, row.tallies);
    rows.push_back(std::move(row));
  }

  std::printf("\nPitch detection, %d Hz. Tones of %d ms from E2 (MIDI 40) to C6 (MIDI 84): sines and harmonic\n"
              "tones (5 partials 1, .7, .45, .3, .2, random phases) every %d cents (%d pitches; the 1-cent grid\n"
              "subsampled), white Gaussian noise at the SNR shown; peak level %.1f of full scale before noise.\n",
              kRate, kToneSamples * 1000 / kRate, gridStep, pitches, double(kPeak));
  if (synthRendered)
    std::printf("Built-in synthesiser: notes 40-84 in semitones, velocity 100, from note-on, normalised to the\n"
                "same peak; truth is the nominal note, so the soundfont's own tuning counts as error.\n");
  else
    std::printf("Built-in synthesiser: cannot render into memory here; its rows are skipped.\n");
  std::printf("Ours: 8-bit samples (128 + round(100 x), clipped), twelve equal steps; DetectPitch on blocks of\n"
              "%d samples, hinted with the quick note as the suite does, answers only when confirmed (note ==\n"
              "secondNote); quick = Autocorrelate of the block's first %d samples + FindAutocorrelationPeak +\n"
              "FrequencyToMidiNote, its note from the band table, its cents from the whole-lag frequency.\n",
              kBlock, kQuickBlock);
#ifdef VOCARIS_HAVE_AUBIO
  std::printf("aubio: float samples, buffer %d, hop %d, default tolerance and silence; an answer is a non-zero\n"
              "pitch; a fresh object per tone.\n", kAubioBuffer, kAubioHop);
#else
  std::printf("aubio: not found when this program was configured; its columns are absent.\n");
#endif
  std::printf("frames: analysis frames (ours one per %d-sample block, quick one per block, aubio one per hop)\n"
              "answ%%: frames with an answer; right%%: answers whose note is the true note (nearest to the true\n"
              "pitch); p95|c|: 95th percentile of |estimate - truth| in cents over answers; gross%%: answers more\n"
              "than %.0f cents off; oct%%: answers a whole number of octaves off (within %.0f cents);\n"
              "1st ms: median over tones of the signal time from the tone's start to the end of the first frame\n"
              "with a right answer; never%%: tones with no right answer at all; us/frame: thread CPU time per\n"
              "frame; cpu ms/s: CPU time per second of signal. Seeds fixed (mt19937, %#x).\n",
              kBlock, kGrossCents, kGrossCents, kSeed);
  PrintTable(rows);
  PrintGrossErrors(rows);
  PrintGoals(rows);
}

// ---------------------------------------------------------------- timing

// Two harmonic tones of the sweep: A3 at 20 dB SNR, and a clean one whose
// negative half-waves mislead (the detector then autocorrelates the block).
std::vector<float> MakeBenchTone(int which) {
  const int cents = which == 0 ? 5700 : 5526;
  std::mt19937 rng = SignalRng(1, which == 0 ? 2 : 0, cents);
  std::vector<float> x = Harmonic(cents, rng);
  if (which == 0) AddNoise(x, 20, rng);
  return x;
}

const std::vector<float>& BenchTone(int which) {
  static const std::vector<float> tones[2] = {MakeBenchTone(0), MakeBenchTone(1)};
  return tones[which];
}

void OurDetectPitchBlock(benchmark::State& state) {
  SetTuningSystem(0);
  const std::vector<uint8_t> s = ToCapture(BenchTone(int(state.range(0))));
  // Share of blocks whose two half-wave estimates disagree: those pay for an autocorrelation.
  int disagreeing = 0;
  for (int b = 0; b < kToneSamples; b += kBlock) {
    float negative = 0, d1 = 0, d2 = 0;
    const float positive = HalfWaveFrequencies(s.data() + b, kBlock, kRate, negative);
    disagreeing += FrequencyToNote(positive, d1) != FrequencyToNote(negative, d2);
  }
  int b = 0;
  for (auto _ : state) {
    float deviation = 0, frequency = 0;
    uint8_t second = 0;
    benchmark::DoNotOptimize(DetectPitch(s.data() + b, kBlock, 8, deviation, frequency, second, kRate));
    b = (b + kBlock) % kToneSamples;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);  // samples of signal
  state.counters["fallback"] = double(disagreeing) / kBlocksPerTone;
}

void OurQuickEstimateBlock(benchmark::State& state) {
  const std::vector<uint8_t> s = ToCapture(BenchTone(0));
  std::vector<int16_t> values;
  int b = 0;
  for (auto _ : state) {
    const int d = Autocorrelate(s.data() + b, kQuickBlock, 100, values);
    const int lag = FindAutocorrelationPeak(values.data(), d);
    benchmark::DoNotOptimize(FrequencyToMidiNote(lag > 1 ? float(Round(double(kRate) / lag)) : 0.0f));
    b = (b + kBlock) % kToneSamples;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);  // one estimate per block in the suite
}

#ifdef VOCARIS_HAVE_AUBIO
void AubioHop(benchmark::State& state, const char* method) {
  const std::vector<float>& x = BenchTone(0);
  aubio_pitch_t* p = new_aubio_pitch(method, kAubioBuffer, kAubioHop, kRate);
  aubio_pitch_set_unit(p, "Hz");
  fvec_t* in = new_fvec(kAubioHop);
  fvec_t* out = new_fvec(1);
  int h = 0;
  for (auto _ : state) {
    std::copy(x.begin() + h, x.begin() + h + kAubioHop, in->data);
    aubio_pitch_do(p, in, out);
    benchmark::DoNotOptimize(out->data[0]);
    h = (h + kAubioHop) % (kToneSamples - kAubioHop);
  }
  state.SetItemsProcessed(state.iterations() * kAubioHop);
  del_fvec(out);
  del_fvec(in);
  del_aubio_pitch(p);
}
void AubioYinFftHop(benchmark::State& state) { AubioHop(state, "yinfft"); }
void AubioYinHop(benchmark::State& state) { AubioHop(state, "yin"); }
BENCHMARK(AubioYinFftHop)->Unit(benchmark::kMicrosecond);
BENCHMARK(AubioYinHop)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(OurDetectPitchBlock)->ArgName("tone")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurQuickEstimateBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vocaris

int main(int argc, char** argv) {
  qputenv("VOCARIS_AUDIO", "offline");  // the synthesiser renders into memory from its first open
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vocaris::RunSweep();
  return 0;
}
