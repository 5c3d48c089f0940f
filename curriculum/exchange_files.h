#pragma once
// The curriculum exchange files that carry curricula and cycles between
// bases: a `.shm` file holds one curriculum with a block for every cycle
// entry; `.ite`, `.ito`, `.mlo` and `.rit` hold one interval, intonation,
// melody or rhythm cycle. Windows-1252 text, every line ending with CR LF;
// read tolerant of LF-only files.
//
// Readers check a whole file before anything uses it: a file with a wrong
// first line, a wrong count, a truncated block, a Boolean or time line that
// is not one, or a pattern line whose length does not match its pattern
// count is refused as a whole, so an import never stores half of a file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "curriculum/cycle_storage.h"

namespace vocaris {

constexpr const char* kShmHeader = "[Schema Directeur]";
constexpr const char* kMissingCycleLine = "Xce cadre non trouvé dans la base";
constexpr const char* kInvalidExchangeFile = "Ce fichier n'est pas valide, ou il est corrompu";
constexpr const char* kCommentHeader = "[Comment]";
constexpr const char* kNoGroupsLine = "no used";

// "[Spanivo]" ... "[Pulsaro]" for module indexes 0-3; empty for others.
QString ShmBlockHeader(int moduleIndex);
// "[Cadre Spanivo]" ... for the one-cycle files; and their extensions
// ("ite", "ito", "mlo", "rit").
QString OneCycleHeader(int moduleIndex);
QString OneCycleExtension(int moduleIndex);

// ---------------------------------------------------------------- text

// Items joined by ","; an item holding a blank, a comma, a double quote or a
// character below the blank is quoted, inner quotes doubled; a single empty
// item is written as two double quotes.
QString ToCommaText(const QStringList& items);
// Splits at commas and at blanks outside double quotes.
QStringList FromCommaText(const QString& line);

// Lines of an exchange file in Windows-1252, every line ending with CR LF.
// `lossless` tells whether every character had a byte in the code page.
QByteArray EncodeExchangeLines(const QStringList& lines, bool* lossless = nullptr);
// The lines of a file's bytes (CR LF, LF or CR); a last line end adds none.
QStringList DecodeExchangeLines(const QByteArray& bytes);
// Writes the lines through a temporary file, so a failed write leaves any
// former file whole. Refused (false) when a character has no byte in the
// code page: the file would no longer name the same cycles.
bool WriteExchangeFile(const QString& path, const QStringList& lines, QString* error = nullptr);
std::optional<QStringList> ReadExchangeFile(const QString& path, QString* error = nullptr);

// The first letter of `name` an exchange file cannot keep (no byte in its code
// page, or a line break), as typed; empty when every letter can be kept.
QString FirstUnkeptLetter(const QString& name);
// "« ♪ » ne peut pas être gardé ..." for a letter refused in a name.
QString UnkeptLetterText(const QString& letter);

// Day fraction as "HH:MM:SS"; and back ("0" is no time). Nothing when the
// text is not a time.
QString ExchangeTimeText(double dayFraction);
std::optional<double> ReadExchangeTime(const QString& text);

// ---------------------------------------------------------------- one cycle

struct TObjective {
  int Count = 0;
  double Time = 0;  // day fraction
};

// One cycle as the exchange files carry it. `Module` picks which row holds
// the settings. `Slots` are the objectives of intonation activities or melody
// voice counts (slot 1 for code 128 and any code not listed, 2 for 64, 3 for
// 32, 4 for 16); the row's `Event` and `Time` hold the objective that applies.
struct TExchangeCycle {
  int Module = -1;  // module index 0-3
  TInterCycleRow Inter;
  TIntonCycleRow Inton;
  TMeloCycleRow Melo;
  TRythmoCycleRow Rythmo;
  std::array<TObjective, 4> Slots{};
  QString Description;  // one-cycle files: at most 100 characters
  QStringList Comment;  // one-cycle files

  const TCycleObjectiveFields& Fields() const;
  TCycleObjectiveFields& Fields();
  QString Name() const { return Fields().Nom; }
};

// Slot (0-3) of an activity or polyphony code.
int ObjectiveSlotOfCode(int code);

// The lines of a `.shm` block after its header, `Nom` first.
QStringList ShmCycleLines(const TExchangeCycle& cycle);
// Reads the lines of a `.shm` block after its header; nothing, with the
// reason, when the block is truncated or a line cannot be read. Number lines
// that do not parse take the documented defaults.
std::optional<TExchangeCycle> ReadShmCycleLines(int moduleIndex, const QStringList& lines, QString* why = nullptr);

// A whole one-cycle file: header, name, description, the module's lines and
// the comment when there is one.
QStringList OneCycleFileLines(const TExchangeCycle& cycle);
// Reads a one-cycle file of the given module (its own first line only).
std::optional<TExchangeCycle> ReadOneCycleFile(int moduleIndex, const QStringList& lines, QString* why = nullptr);

// ---------------------------------------------------------------- curricula

// The cycle of an entry as the base holds it; nothing when it is missing.
using TCycleLookup = std::function<std::optional<TExchangeCycle>(int moduleIndex, const QString& name)>;

// The lines of a `.shm` file: header, name, instruments, comment, count,
// entries, then a block for every entry of digit 1-4 in order (a missing
// cycle gives the single line kMissingCycleLine).
QStringList ShmFileLines(const QString& name, const QStringList& instruments, const QStringList& comment,
                         const QStringList& cadres, const TCycleLookup& lookup);

struct TShmBlock {
  QString Header;
  int Module = -1;
  QString EntryName;      // the cycle name of the entry the block belongs to
  bool Missing = false;   // the cycle was not in the writer's base
  QStringList Lines;      // the block's lines after its header
  TExchangeCycle Cycle;   // read from Lines unless Missing
};

struct TShmFile {
  QString Name;
  QStringList Instruments;
  QStringList Comment;
  QStringList Cadres;
  QList<TShmBlock> Blocks;  // in entry order, one per entry of digit 1-4
};

// Reads and checks a whole `.shm` file; nothing, with the reason, when any
// part of it is wrong.
std::optional<TShmFile> ReadShmFile(const QStringList& lines, QString* why = nullptr);

// ---------------------------------------------------------------- text export

// The developer's text export: rows separated by "µ" in five files of
// `folder` (SchemasDirector.adb, SchemInter.adb, SchemInton.adb,
// SchemMelo.adb, SchemRythmo.adb), one row per line. Each cycle row is
// appended once, whatever the number of exports; the curriculum row gives
// every entry the line of its cycle's row ("<entry>=<n>"). Files are made
// when missing; false, nothing written, when the folder cannot be made or a
// file cannot be read or written.
QString TextExportCycleRow(const TExchangeCycle& cycle);
bool ExportCurriculumAsText(const QString& folder, const QString& name, const QStringList& instruments,
                            const QStringList& comment, const QStringList& cadres, const TCycleLookup& lookup,
                            QString* error = nullptr);

}  // namespace vocaris
