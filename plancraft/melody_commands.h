#pragma once
// The melody cycle commands of the curriculum editor: the cycle as the
// melody panel holds it, its forms in the base (`ShemMelo`) and in a `.mlo`
// file, the main window's melody bars (commands, voice count, one session
// limit bar per voice count) and what their buttons do.

#include <QObject>
#include <QRadioButton>
#include <QToolButton>
#include <QStringList>
#include <array>
#include <functional>
#include <cstdint>
#include <optional>

#include "curriculum/exchange_files.h"

namespace vocaris::plancraft {

class TEditorBar;
class TForm_CadreDir;
class TPanelMeloDir;

// Clef kinds of the editor's staves: 2 treble, 3-6 C clef on lines 1-4,
// 7 F clef on line 3, 8 F clef on line 4.
constexpr uint8_t kMeloTrebleClef = 2;
constexpr std::array<uint8_t, 4> kMeloDefaultVoiceClefs{2, 3, 5, 8};

// One voice count's session limit as its panel shows it.
struct TMeloLimit {
  bool On = false;
  int Kind = 0;        // 0 a number of exercises, 1 a duration
  int Count = 0;
  double Time = 0;     // day fraction
};

// Everything a melody cycle holds, as the panel shows it.
struct TMeloCycleState {
  int Voices = 0;  // 1..4; 0 while no voice count is chosen
  bool TwoStaves = false;
  uint8_t RangeClef = kMeloTrebleClef;
  std::array<uint8_t, 4> VoiceClefs = kMeloDefaultVoiceClefs;
  uint8_t LowNote = 57, HighNote = 84;
  bool LowFixed = false, HighFixed = false;
  uint8_t StartNotes = 3, FinalNotes = 8;
  uint8_t Mode = 1, Tonic = 1;
  uint32_t ISelect = 0;                   // bit k-1 set: interval k not used
  std::array<uint8_t, 3> Overlaps{};      // for 2, 3 and 4 voices, 0..10
  uint8_t LinesUp = 4, LinesDown = 4;
  uint16_t Tempo = 5;                     // minimum validation time, seconds
  std::array<TMeloLimit, 4> Limits{};     // per voice count 1..4
};

// The clef word: range system in bits 16-19 (kind - 2, or 7 for two staves in
// the base; the kind itself, or 9, in a file), then one nibble per voice,
// voice 4 highest (kind - 2 in the base, the kind itself in a file).
uint32_t MeloClefWord(const TMeloCycleState& s, bool forFile);
// Reads a clef word back into the state; a voice kind of zero takes its
// default.
void ReadMeloClefWord(uint32_t word, bool fromFile, TMeloCycleState& s);

// Voice count 1..4 -> the voice byte (bit 7 one voice ... bit 4 four voices);
// 0 when none is chosen.
uint8_t MeloVoiceByte(int voices);
// The largest voice count whose bit is set; 0 when none is.
int MeloVoicesOfByte(uint8_t voiceByte);
// The voice-and-overlap word the save dialog receives: the overlap for 2
// voices in bits 24-27, for 3 in bits 20-23, for 4 in bits 16-19, the voice
// byte in bits 0-7.
uint32_t MeloVoicesWord(const TMeloCycleState& s);
// Overlaps for 2, 3, 4 voices as the base stores them (2 x 65536 + 3 x 256 + 4).
uint32_t MeloOverlapsField(const std::array<uint8_t, 3>& overlaps);
std::array<uint8_t, 3> MeloOverlapsOfField(uint32_t field);

// A voice count's objective: a limit that is off gives none; a duration that
// is not above itself rounded to a whole day (none, or 12 hours or more)
// keeps the count, any other keeps the duration.
TObjective MeloObjective(const TMeloLimit& limit);

// The `ShemMelo` row of the cycle (objective of the chosen voice count).
TMeloCycleRow MeloCycleRow(const TMeloCycleState& s);
// The cycle of a stored row: both range notes fixed; the objective goes to
// every voice count of the voice byte.
TMeloCycleState MeloStateOfRow(const TMeloCycleRow& row);

// A `.mlo` file's cycle: its name, description, comment, file clef word,
// and the objectives of the chosen voice count and of the 2-, 3- and 4-voice
// limits.
TExchangeCycle MeloFileCycle(const TMeloCycleState& s, const QString& name, const QString& description,
                             const QStringList& comment);
// Reads a `.mlo` file's lines: nothing when the file is not one (wrong
// header, truncated, a time that is not one). Numbers that do not read take
// the panel's defaults; the objective of the chosen voice count goes to every
// voice count of the voice byte.
std::optional<TExchangeCycle> ReadMeloFile(const QStringList& lines);
TMeloCycleState MeloStateOfFile(const TExchangeCycle& cycle);

// Fixed texts of the melody commands.
constexpr const char* kMeloNoVoiceText =
    "Vous devez sélectionner une activité pour valider ce cadre.\rCochez la case correspondant à l'activité "
    "choisie";
constexpr const char* kMeloRangeNotFixedText =
    "Les notes de la tessiture doivent être fixées :\rPlacer les notes avec la souris puis cliquer dessus.\rCes deux "
    "notes sont en couleur lorsqu'elles sont fixées";
constexpr const char* kMeloFileRangeNotFixedText =
    "La note de départ ainsi que les notes de la tessiture\rdoivent être fixées :\rPlacer les notes avec la souris "
    "puis cliquer dessus.\rCes trois notes sont en couleur lorsqu'elles sont fixées";

// ---------------------------------------------------------------- main window bars

// The melody bars of the main window: the command bar with the voice count
// buttons, and one session-limit bar per voice count. Owned by the window.
struct TMeloCommandBars : QObject {
  explicit TMeloCommandBars(QObject* window) : QObject(window) {}

  TEditorBar* Commands = nullptr;
  QToolButton *ToolButton29 = nullptr, *ToolButton31 = nullptr, *ToolButton32 = nullptr, *ToolButton34 = nullptr,
              *ToolButton35 = nullptr;
  TEditorBar* VoiceBand = nullptr;           // under the commands, shown with them
  std::array<QRadioButton*, 4> Voices{};     // RadioButton5 .. RadioButton8
  std::array<TEditorBar*, 4> LimitBars{};    // one per voice count
  std::array<QObject*, 4> LimitFollowers{};  // each bar's height follows its limit panel
  int VoiceCount = 0;                        // last chosen, 0 none

  void HideAll();
  // The voice count checked on the bar; 0 when none.
  int CheckedVoices() const;
  void ClearVoices();
};

// Builds the melody command bar into `bar` and the four limit bars under it
// in the window's layout; wires the buttons and the voice count choice.
TMeloCommandBars* InstallMeloCommands(TForm_CadreDir& window, TEditorBar* bar);

}  // namespace vocaris::plancraft
