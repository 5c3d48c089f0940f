/*
 * Classifies, splits and names durations by exact float comparison against fixed tables and
 * halving families. An accepted value must be in NoteValueTable, and a double-dotted one also
 * needs DoubleDotsAllowed to be nonzero; that flag is the only changeable state here. Names are
 * found in two steps, duration to message number and then message to text, with 0 carried between
 * them for a duration without a name.
 */
#include "notation/note_values.h"

#include <algorithm>
#include <cmath>

#include "foundation/message_tables.h"

namespace vocaris {

uint8_t DoubleDotsAllowed = 0;

namespace {

// Halves d until it no longer exceeds the base: 18 goes to 9, then 4.5, and is in the 4.5 family;
// 384 ends at 3 and misses base 4.
bool InFamily(float d, float base) {
  if (!std::isfinite(d)) return false;  // halving infinity would never end
  while (d > base) d /= 2;
  return d == base;
}

bool InTable(const auto& table, float d) {
  return std::find(table.begin(), table.end(), d) != table.end();
}

struct TNamedValue {
  int Ticks;
  uint32_t Message;
};
constexpr TNamedValue kNamedValues[] = {
    {4, 1028},    {6, 1029},    {8, 1030},    {12, 1031},   {16, 1034},   {18, 1032},   {21, 1054},
    {24, 1033},   {32, 1037},   {36, 1035},   {42, 1055},   {48, 1036},   {64, 1040},   {72, 1038},
    {84, 1056},   {96, 1039},   {128, 1043},  {144, 1041},  {168, 1057},  {192, 1042},  {256, 1046},
    {288, 1044},  {336, 1058},  {384, 1045},  {512, 1049},  {576, 1047},  {672, 1059},  {768, 1048},
    {1024, 1052}, {1152, 1050}, {1344, 1060}, {1536, 1051}, {2304, 1053}, {2688, 1061}};
constexpr uint32_t kRestOffset = 36;

QString NameOrUnknown(uint32_t message) {
  return message == 0 ? QStringLiteral("Indéterminé") : GetMessageText(message);
}

}  // namespace

bool IsDottedValue(float d) { return InFamily(d, 4.5f); }
bool IsDoubleDottedValue(float d) { return InFamily(d, 21.0f); }
bool IsTupletValue(float d) { return InFamily(d, 4.0f); }

bool IsAcceptedValue(float d) {
  if (DoubleDotsAllowed == 0 && IsDoubleDottedValue(d)) return false;
  return InTable(NoteValueTable, d);
}

bool IsAcceptedPlainValue(float d) { return !IsDoubleDottedValue(d) && IsAcceptedValue(d); }

bool IsBeatValue(float d) { return InTable(BeatValueTable, d); }

TDurationSplit SplitDuration(float d) {
  if (!(d >= SplitTable.front() && d <= SplitTable.back())) return {};
  // For 100 the first larger entry is 144, so the result is 96 with 4 left. The range test above
  // means an entry larger than d is never the first, so i - 1 is a valid index.
  for (size_t i = 0; i < SplitTable.size(); ++i) {
    if (SplitTable[i] == d) return {d, 0};
    if (SplitTable[i] > d) return {SplitTable[i - 1], d - SplitTable[i - 1]};
  }
  return {};
}

// The order of the tests matters: 144 must give 2 flags before the test d <= 192 could give it 1.
uint8_t FlagCount(float d) {
  if (d <= 3 || d == 4.5f) return 7;
  if (d <= 6 || d == 9) return 6;
  if (d <= 12 || d == 18 || d == 21) return 5;
  if (d <= 24 || d == 36 || d == 42) return 4;
  if (d <= 48 || d == 72 || d == 84) return 3;
  if (d <= 96 || d == 144 || d == 168) return 2;
  if (d <= 192 || d == 288 || d == 336) return 1;
  return 0;
}

uint32_t NoteValueMessage(float d) {
  // The integer part names the value: 4.5 is named as 4.
  if (!(d >= 0 && d < 4096)) return 0;
  const int ticks = static_cast<int>(d);
  for (const auto& v : kNamedValues)
    if (v.Ticks == ticks) return v.Message;
  return 0;
}

QString NoteValueName(float d) { return NameOrUnknown(NoteValueMessage(d)); }

QString RestValueName(float d) {
  const uint32_t note = NoteValueMessage(d);
  return NameOrUnknown(note == 0 ? 0 : note + kRestOffset);
}

}  // namespace vocaris
