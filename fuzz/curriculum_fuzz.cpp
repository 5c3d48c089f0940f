// Curriculum lists (the entries of `Cadres`) and the pupil's progress lines
// (`CurrentCycle`), as stored in the shared base: the whole text through the
// list readers, then every line through the entry and cycle codecs.

#include "curriculum/curriculum_model.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  const QString text = fuzzing::FuzzText(data, size);
  CycleIndexesFromProgress(text);
  const QStringList states = CycleStatesFromProgress(text);
  const QStringList progress = CycleProgressFromProgress(text);
  for (const QString& line : SplitListLines(text)) {
    ModuleDigitOfEntry(line);
    ModuleNameOfEntry(line);
    CycleTypeOfEntry(line);
    CycleNameFromEntry(line);
    StepOfEntry(line);
    const TCycleLine cycle = ParseCycleLine(line);
    FormatCycleLine(cycle);
    IsCycleValidated(cycle.Progress);
    const uint16_t range = DecodeIntonCycleState(AfterPercent(line));
    DecodeIntonNoteProgress(AfterMu(line), range);
    DecodeMeloStartNotes(cycle.State);
    DecodeMeloCycleProgress(cycle.Progress);
    DecodeRythmoCycleProgress(cycle.Progress);
    DecodeRythmoCycleState(cycle.State);
    RythmoProgressMark(cycle.Progress);
  }
  for (const QString& state : states) DecodeIntonCycleState(state);
  for (const QString& p : progress) DecodeIntonNoteProgress(p, 84 * 256 + 60);
  return 0;
}
