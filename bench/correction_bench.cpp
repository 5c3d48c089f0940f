// Speed of the dictation correction on the longest rhythms it compares (100
// items a list), where repetitive rhythms offer the most candidate anchors:
// a copy equal to the model, a copy with a few values left out, added or
// changed, and a rhythm of one value repeated throughout. Beside each case,
// the anchor search alone by its remembered recursion (the reference the
// sweep must agree with) and by the sweep the correction uses; and
// bench/correction_difflib.py times Python's difflib on the same sequences.

#include <benchmark/benchmark.h>

#include <random>

#include "exercises/rhythm/dictation_correction.h"

namespace {

using namespace vocaris;

struct TBenchRhythm {
  TSeriesEntryList Items{};
  int Count = 0;
  void Add(float value) { Items[++Count] = {value, 0, 0, 0}; }
};

// 100 items of a repeated one-bar figure.
TBenchRhythm RepeatedBars(std::initializer_list<float> bar) {
  TBenchRhythm r;
  while (r.Count < 100)
    for (const float v : bar)
      if (r.Count < 100) r.Add(v);
  return r;
}

// The model with every `every`-th item left out, doubled or changed in turn.
TBenchRhythm Edited(const TBenchRhythm& model, int every) {
  TBenchRhythm copy;
  for (int i = 1; i <= model.Count && copy.Count < 100; ++i) {
    const float v = model.Items[i].Value;
    if (i % every != 0) {
      copy.Add(v);
      continue;
    }
    switch ((i / every) % 3) {
      case 0: break;
      case 1: copy.Add(v / 2); if (copy.Count < 100) copy.Add(v / 2); break;
      default: copy.Add(v * 2); break;
    }
  }
  return copy;
}

void Correct(benchmark::State& state, const TBenchRhythm& model, const TBenchRhythm& copy) {
  TDictationCorrection result;
  for (auto _ : state) {
    CorrectDictation(model.Items, copy.Items, model.Count, result, copy.Count);
    benchmark::DoNotOptimize(result);
  }
  state.counters["equal"] = result.EqualCount;
  state.counters["written"] = result.WrittenCount;
}

// The anchor search alone, by the sweep (range 0) or the remembered recursion (1).
void Anchors(benchmark::State& state, const TBenchRhythm& model, const TBenchRhythm& copy) {
  using namespace correction_detail;
  auto list = [](const TBenchRhythm& r) {
    TCorrectionList l(static_cast<std::size_t>(r.Count + 1));
    for (int i = 1; i <= r.Count; ++i) l[i] = {r.Items[i].Value, r.Items[i].Flag};
    return l;
  };
  const TCorrectionList m = list(model), c = list(copy);
  const bool remembered = state.range(0) == 1;
  for (auto _ : state) {
    TAnchorChain chain = remembered ? FindDictationAnchorsRemembered(m, c) : FindDictationAnchors(m, c);
    benchmark::DoNotOptimize(chain);
  }
  state.SetLabel(remembered ? "remembered recursion" : "sweep");
}

// Few values at random: many short anchors.
TBenchRhythm RandomRhythm(std::mt19937& random) {
  const float values[] = {192, 384, 768};
  TBenchRhythm r;
  for (int i = 0; i < 100; ++i) r.Add(values[random() % 3]);
  return r;
}

void BM_CorrectIdenticalCopy(benchmark::State& state) {
  const TBenchRhythm model = RepeatedBars({384, 192, 192, 384, 384});
  Correct(state, model, model);
}
BENCHMARK(BM_CorrectIdenticalCopy)->Unit(benchmark::kMillisecond);

void BM_CorrectEditedCopy(benchmark::State& state) {
  const TBenchRhythm model = RepeatedBars({384, 192, 192, 384, 384});
  Correct(state, model, Edited(model, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CorrectEditedCopy)->Arg(7)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_CorrectOneValueRepeated(benchmark::State& state) {
  const TBenchRhythm model = RepeatedBars({192});
  TBenchRhythm copy = model;
  copy.Items[50].Value = 384;  // one wrong value in the middle
  Correct(state, model, copy);
}
BENCHMARK(BM_CorrectOneValueRepeated)->Unit(benchmark::kMillisecond);

void BM_CorrectRandomCopy(benchmark::State& state) {
  // Few values at random: many short anchors.
  std::mt19937 random(5);
  const TBenchRhythm model = RandomRhythm(random);
  const TBenchRhythm copy = RandomRhythm(random);
  Correct(state, model, copy);
}
BENCHMARK(BM_CorrectRandomCopy)->Unit(benchmark::kMillisecond);

void BM_AnchorsEditedCopy(benchmark::State& state) {
  const TBenchRhythm model = RepeatedBars({384, 192, 192, 384, 384});
  Anchors(state, model, Edited(model, 7));
}
BENCHMARK(BM_AnchorsEditedCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnchorsRandomCopy(benchmark::State& state) {
  std::mt19937 random(5);
  const TBenchRhythm model = RandomRhythm(random);
  const TBenchRhythm copy = RandomRhythm(random);
  Anchors(state, model, copy);
}
BENCHMARK(BM_AnchorsRandomCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
