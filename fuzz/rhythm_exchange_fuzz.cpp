// The rhythm window's section of an exchange file (its five lines: options
// word, tolerance, bars per series, pattern text, series text), taken in as
// the window takes it: the options into the settings, the series restored
// into the canvas's generator, given its time signature and tempo and laid
// out, the pattern into a series generated from it, whose bars must be whole.

#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "exercises/rhythm/rhythm_settings.h"
#include "foundation/exchange_file.h"
#include "foundation/rhythm_words.h"
#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_text.h"
#include "platform/window_messages.h"

namespace {

using namespace vocaris;

struct RhythmExchangeFuzzHost {
  std::unique_ptr<QWidget> window;
  TBatucaCadre2* canvas = nullptr;

  RhythmExchangeFuzzHost() {
    window = std::make_unique<QWidget>();
    window->resize(720, 420);
    canvas = new TBatucaCadre2(window.get(), 0, 0, 200, 700);
    canvas->Generator().SetSeed(7);
  }
  void AtExit() {}
  static void Prepare() {
    qputenv("VOCARIS_MIDI", "recording");
    qputenv("VOCARIS_AUDIO", "offline");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QStringList lines = fuzzing::FuzzLines(fuzzing::FuzzText(data, size));
  TExchangeLines section;
  for (size_t i = 0; i < section.size() && static_cast<qsizetype>(i) < lines.size(); ++i)
    section[i] = lines[static_cast<qsizetype>(i)];
  TRhythmImport in;
  RhythmSectionNotice(section);
  if (!ParseRhythmSection(section, in)) return 0;

  RhythmExchangeFuzzHost& host = fuzzing::FuzzWidgetHost<RhythmExchangeFuzzHost>(RhythmExchangeFuzzHost::Prepare);
  TBatucaCadre2& canvas = *host.canvas;
  TRhythmSettings settings;
  settings.WorkParam = in.Options;
  settings.UnpackWorkParam();
  settings.PackSessionBits();
  UnpackRhythmDisplayFlags(in.Options);
  WritingChoicesOf(in.Options);
  canvas.SetTolerance(std::clamp(in.Tolerance, 0, 1000));
  canvas.Generator().SetBarCount(std::clamp(in.BarsPerSeries, 1, 99));

  const TImportedSeries series = ImportedSeriesOf(in.Series);
  if (series.Valid && series.List.Count > 0) {
    canvas.Generator().Restore(series.List.Items, series.List.Count);
    canvas.ClearList();
    canvas.Clear();
    canvas.List = canvas.Generator().List();
    SendWindowMessage(canvas.Handle(), MsgTimeSignature, static_cast<WParam>(series.Metre.Kind), series.Metre.Word());
    canvas.SetTempo(series.Tempo);
    canvas.ShowList();
  }

  const TImportedPattern pattern = ImportedPatternOf(in.Pattern);
  if (pattern.Present) {
    TRhythmPattern p;
    p.Grid = pattern.Grid;
    p.Rests = pattern.Rests;
    p.Ties = pattern.Ties;
    canvas.GenerateSeries(p);
    // Every bar whole: N bars asked are N bars (a single one, a bar of rhythm
    // and the closing bar), unless the list's end cut the series.
    const TPulsaru& g = canvas.Generator();
    const int num = g.Numerator(), den = g.Denominator();
    const bool metre = num >= 1 && num <= 24 && (den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32);
    const double whole = std::max(g.BarCount(), 2) * num * 1536.0 / std::max(den, 1);
    if (metre && g.List().Count < TRhythmList::Capacity && g.List().TotalDuration() != whole) {
      std::fprintf(stderr, "%d/%d x%d: %g ticks, not %g\n", num, den, g.BarCount(), g.List().TotalDuration(), whole);
      std::abort();
    }
  }
  return 0;
}
