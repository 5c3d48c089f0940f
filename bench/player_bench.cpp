// How punctual the players and the timers are: 10,000 scheduled MIDI events
// played into a recording device on the real clock, each against the time the
// timer or the player itself is due to send it. Beside each run, in the same
// seconds and at the same real-time priority, the anchors: a bare loop in this
// process that sleeps to absolute times (as cyclictest counts) and, when the
// rt-tests package is installed, cyclictest itself. Their ratio is the figure
// to judge on a machine that is busy with other work.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "exercises/rhythm/rhythm_player.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"

namespace vocaris {
namespace {

constexpr int kEvents = 10000;
constexpr int kIntervalUs = 2000;

std::shared_ptr<TRecordingMidiDevice> FreshRecorder() {
  auto recorder = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Bench"));
  SetMidiOutDevices({recorder});
  HMidiOut handle = 0;
  MidiOutOpen(handle, 0);
  MidiOutHandle = handle;
  return recorder;
}

struct Lateness {
  int64_t median = 0, p99 = 0, worst = 0, last = 0;
  bool measured = false;
};

Lateness Summarise(std::vector<int64_t> lateness) {
  Lateness l;
  if (lateness.empty()) return l;
  l.last = lateness.back();
  std::sort(lateness.begin(), lateness.end());
  l.median = lateness[lateness.size() / 2];
  l.p99 = lateness[lateness.size() * 99 / 100];
  l.worst = lateness.back();
  l.measured = true;
  return l;
}

// The anchor in this process: a thread at the timers' priority sleeps to
// absolute times every 2 ms and counts how late it wakes.
class TBareLoop {
public:
  void Start(int events) {
    thread_ = std::thread([this, events] {
      RaiseTimingThreadPriority();
      timespec next;
      clock_gettime(CLOCK_MONOTONIC, &next);
      lateness_.reserve(events);
      for (int i = 0; i < events && !stop_; ++i) {
        next.tv_nsec += kIntervalUs * 1000;
        while (next.tv_nsec >= 1000000000) {
          next.tv_nsec -= 1000000000;
          ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        lateness_.push_back((int64_t(now.tv_sec - next.tv_sec) * 1000000000 + (now.tv_nsec - next.tv_nsec)) / 1000);
      }
    });
  }
  Lateness Finish() {
    stop_ = true;
    thread_.join();
    return Summarise(lateness_);
  }

private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<int64_t> lateness_;
};

// cyclictest at the same priority and interval, when it is installed; its
// histogram (one line per microsecond of latency) gives the percentiles.
class TCyclictest {
public:
  void Start(int events) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("cyclictest"));
    if (program.isEmpty()) return;
    process_.start(program, {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("--policy=fifo"),
                             QStringLiteral("-p%1").arg(kTimingThreadPriority),
                             QStringLiteral("-i%1").arg(kIntervalUs), QStringLiteral("-l%1").arg(events),
                             QStringLiteral("-h10000")});
  }
  Lateness Finish() {
    Lateness l;
    if (process_.state() == QProcess::NotRunning && process_.exitCode() != 0) return l;
    if (!process_.waitForFinished(120000)) return l;
    std::vector<std::pair<int64_t, int64_t>> histogram;  // microseconds, count
    int64_t total = 0;
    for (const QByteArray& line : process_.readAllStandardOutput().split('\n')) {
      if (line.startsWith('#') || line.trimmed().isEmpty()) continue;
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() < 2) continue;
      bool ok1 = false, ok2 = false;
      const int64_t us = fields[0].toLongLong(&ok1), count = fields[1].toLongLong(&ok2);
      if (!ok1 || !ok2 || count == 0) continue;
      histogram.push_back({us, count});
      total += count;
    }
    if (total == 0) return l;
    int64_t seen = 0;
    for (const auto& [us, count] : histogram) {
      if (seen < total / 2 && seen + count >= total / 2) l.median = us;
      if (seen < total * 99 / 100 && seen + count >= total * 99 / 100) l.p99 = us;
      seen += count;
      l.worst = us;
    }
    l.measured = true;
    return l;
  }

private:
  QProcess process_;
};

void Report(benchmark::State& state, const char* name, const std::vector<int64_t>& ours, const Lateness& bare, const Lateness& cyclic) {
  const Lateness l = Summarise(ours);
  state.counters["events"] = static_cast<double>(ours.size());
  state.counters["median_us"] = static_cast<double>(l.median);
  state.counters["p99_us"] = static_cast<double>(l.p99);
  state.counters["worst_us"] = static_cast<double>(l.worst);
  state.counters["drift_at_last_us"] = static_cast<double>(l.last);
  if (bare.measured) {
    state.counters["bare_p99_us"] = static_cast<double>(bare.p99);
    state.counters["p99_vs_bare"] = bare.p99 > 0 ? double(l.p99) / double(bare.p99) : 0;
  }
  if (cyclic.measured) {
    state.counters["cyclictest_p99_us"] = static_cast<double>(cyclic.p99);
    state.counters["p99_vs_cyclictest"] = cyclic.p99 > 0 ? double(l.p99) / double(cyclic.p99) : 0;
  }
  auto anchor = [](const Lateness& a) {
    return a.measured ? QByteArray("p99 ") + QByteArray::number(qlonglong(a.p99)) + " us, worst " +
                            QByteArray::number(qlonglong(a.worst)) + " us"
                      : QByteArray("-");
  };
  std::printf("%s: ours median %lld us, p99 %lld us, worst %lld us | bare loop %s | cyclictest %s\n", name,
              (long long)l.median, (long long)l.p99, (long long)l.worst, anchor(bare).constData(),
              anchor(cyclic).constData());
}

// A 2 ms periodic timer sends one message per tick.
void TimerEvents(benchmark::State& state) {
  for (auto _ : state) {
    auto recorder = FreshRecorder();
    TBareLoop bare;
    TCyclictest cyclic;
    cyclic.Start(kEvents);
    bare.Start(kEvents);
    std::atomic<int> ticks{0};
    const int64_t start = ClockMicros();
    const TimerId id = TimeSetEvent(kIntervalUs / 1000, true, [&] {
      if (ticks < kEvents) MidiOutShortMsg(MidiOutHandle, 0x403C90);
      ++ticks;
    });
    while (ticks < kEvents) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TimeKillEvent(id);
    std::vector<int64_t> lateness;
    int k = 1;
    for (const auto& e : recorder->Events())
      if (e.kind == TRecordingMidiDevice::Event::Message) lateness.push_back(e.micros - (start + kIntervalUs * int64_t(k++)));
    Report(state, "timer", lateness, bare.Finish(), cyclic.Finish());
  }
}

// Melodies of 20 notes of 5 ms, played one after the other: each note-on and
// note-off is an event due at the melody's start plus the notes before it,
// the schedule the player follows (no window holds it here).
void PlayerEvents(benchmark::State& state) {
  for (auto _ : state) {
    auto recorder = FreshRecorder();
    TBareLoop bare;
    TCyclictest cyclic;
    cyclic.Start(kEvents);
    bare.Start(kEvents);
    std::vector<int64_t> lateness;
    TMelodie melody;
    melody.NoteCount = 20;
    for (int k = 1; k <= 20; ++k) {
      melody.Notes[k] = static_cast<uint8_t>(50 + k);
      melody.Velocities[k] = 90;
    }
    melody.SetAllDurations(5);
    while (static_cast<int>(lateness.size()) < kEvents) {
      recorder->Clear();
      melody.Play();
      // Waits on the player's own flag: polling the recorder would take its
      // lock beside the player and could hold a real-time thread up.
      const auto& block = melody.PlayBlock();
      for (int i = 0; i < 1000 && !block.Busy; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (block.Busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto events = recorder->Events();
      int64_t start = -1;
      int index = 0;  // messages after the start marker and the program change
      for (const auto& e : events) {
        if (e.kind != TRecordingMidiDevice::Event::Message) continue;
        if (e.value == 0x81) {
          start = e.micros;
          continue;
        }
        if ((e.value & 0xF0) == 0xC0) continue;
        // Note k's on is due at start + 5 ms x k; its off with the next on.
        const int note = (index + 1) / 2;
        lateness.push_back(e.micros - (start + 5000LL * note));
        ++index;
      }
    }
    lateness.resize(kEvents);
    Report(state, "player", lateness, bare.Finish(), cyclic.Finish());
  }
}

// The rhythm exercise's metronome beating at a tempo (the argument, in beats
// a minute) for five minutes (VOCARIS_METRONOME_BENCH_SECONDS sets another
// length): each click is due at the first click plus whole beats.
void MetronomeClicks(benchmark::State& state) {
  const int tempo = static_cast<int>(state.range(0));
  const int beat = 60000 / tempo;
  const char* seconds = std::getenv("VOCARIS_METRONOME_BENCH_SECONDS");
  const int64_t lengthMs = 1000LL * (seconds != nullptr ? std::max(1, std::atoi(seconds)) : 300);
  for (auto _ : state) {
    auto recorder = FreshRecorder();
    TRhythmMetronome metronome;
    metronome.Output = MidiOutHandle;
    metronome.Start(beat);
    std::this_thread::sleep_for(std::chrono::milliseconds(lengthMs));
    metronome.Stop();
    std::vector<int64_t> lateness;
    int64_t first = -1;
    int k = 0;
    for (const auto& e : recorder->Events()) {
      if (e.kind != TRecordingMidiDevice::Event::Message || (e.value & 0xFF) != 0x92) continue;
      if (first < 0) first = e.micros;
      lateness.push_back(e.micros - (first + 1000LL * beat * k++));
    }
    Report(state, "metronome", lateness, Lateness(), Lateness());
  }
}

BENCHMARK(TimerEvents)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MetronomeClicks)->Arg(60)->Arg(120)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerEvents)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vocaris

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
