#pragma once
// The rhythm material a new base starts with, read from its text source
// (resources/starter/rhythm_library.txt) and written into a base: the
// categories, the patterns and series of the rhythm exercise, and the rhythm
// cycles of a sample curriculum. The text is read strictly: a value, a
// figure or a bar that does not fit stops the reading with the line at fault,
// so that a mistake in the source never reaches a shipped base.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "curriculum/cycle_storage.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "exercises/patterns/rhythm_series.h"

namespace vocaris {

class TCurriculumStore;

struct TStarterPattern {
  TPatternRow Row;          // blobs packed, time signature in the editor's code set
  TRhythmPattern Pattern;   // as the generator takes it (fractions only)
};

struct TStarterSeries {
  TSerieRow Row;            // blob packed, time signature in the series code set
  TRhythmList List;
  int Bars = 0;
  int BarTicks = 0;
};

struct TStarterCycle {
  TRythmoCycleRow Row;      // patterns packed in the order named
};

struct TStarterCurriculum {
  QString Name;
  QString Comment;
  QStringList Cycles;
};

struct TStarterLibrary {
  QStringList Categories;
  std::vector<TStarterPattern> Patterns;
  std::vector<TStarterSeries> Series;
  std::vector<TStarterCycle> Cycles;
  std::vector<TStarterCurriculum> Curricula;
};

// The ticks of one bar of a time signature written as in the source ("3/4",
// "C", "C|"); nothing when it is none of these.
std::optional<int> StarterBarTicks(const QString& time);

// The duration of one value token ("q", "e.", "3e", "rq" ...) and whether it
// is a rest; nothing when it is no value.
struct TStarterValue {
  float Ticks = 0;
  bool Rest = false;
};
std::optional<TStarterValue> ReadStarterValue(const QString& token);

std::optional<TStarterLibrary> ReadStarterLibrary(const QString& text, QString* error = nullptr);
std::optional<TStarterLibrary> ReadStarterLibraryFile(const QString& path, QString* error = nullptr);

// Writes everything into the rhythm data module's base and the curriculum
// store; false, with the reason, at the first row that is not written.
bool WriteStarterLibrary(const TStarterLibrary& library, TDataModule2& data, TCurriculumStore& store,
                         QString* error = nullptr);

}  // namespace vocaris
