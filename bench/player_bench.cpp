// How punctual the players and the timers are: 10,000 scheduled MIDI events
// played into a recording device on the real clock. Reports the median, 99th
// percentile and worst lateness, and the drift at the last event.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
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

std::shared_ptr<TRecordingMidiDevice> FreshRecorder() {
  auto recorder = std::make_shared<TRecordingMidiDevice>(QStringLiteral("Bench"));
  SetMidiOutDevices({recorder});
  HMidiOut handle = 0;
  MidiOutOpen(handle, 0);
  MidiOutHandle = handle;
  return recorder;
}

void Report(benchmark::State& state, std::vector<int64_t> lateness) {
  const int64_t last = lateness.back();
  std::sort(lateness.begin(), lateness.end());
  state.counters["events"] = static_cast<double>(lateness.size());
  state.counters["median_us"] = static_cast<double>(lateness[lateness.size() / 2]);
  state.counters["p99_us"] = static_cast<double>(lateness[lateness.size() * 99 / 100]);
  state.counters["worst_us"] = static_cast<double>(lateness.back());
  state.counters["drift_at_last_us"] = static_cast<double>(last);
}

// A 2 ms periodic timer sends one message per tick.
void TimerEvents(benchmark::State& state) {
  for (auto _ : state) {
    auto recorder = FreshRecorder();
    std::atomic<int> ticks{0};
    const int64_t start = ClockMicros();
    const TimerId id = TimeSetEvent(2, true, [&] {
      if (ticks < kEvents) MidiOutShortMsg(MidiOutHandle, 0x403C90);
      ++ticks;
    });
    while (ticks < kEvents) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TimeKillEvent(id);
    std::vector<int64_t> lateness;
    int k = 1;
    for (const auto& e : recorder->Events())
      if (e.kind == TRecordingMidiDevice::Event::Message) lateness.push_back(e.micros - (start + 2000LL * k++));
    Report(state, lateness);
  }
}

// Melodies of 20 notes of 5 ms, played one after the other: each note-on and
// note-off is an event due at the melody's start plus the notes before it.
void PlayerEvents(benchmark::State& state) {
  for (auto _ : state) {
    auto recorder = FreshRecorder();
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
      while (recorder->Messages().size() < 42) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
        const int note = index / 2;  // 0-based note; on and off alternate
        const int64_t due = start + 5000LL * (note + (index % 2));
        lateness.push_back(e.micros - due);
        ++index;
      }
    }
    lateness.resize(kEvents);
    Report(state, lateness);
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
    Report(state, lateness);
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
