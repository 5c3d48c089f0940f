#pragma once
// The help example player library: its state (device, language, the player
// window, the three example objects), the parsing of the exports' digit
// arguments, the built-in tables (scale presets, the built-in melody, the 26
// rhythm examples) and what each export starts. The exported C functions in
// vocar_mid.cpp call the Start* routines.
//
// Everything here runs on the host's interface thread.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "helpplayer/example_players.h"

namespace vocaris::midvoc {

class TForm_MidVoc;

// A field of a digit argument: `length` characters from position `from`
// (counted from 1), read as a decimal integer; `fallback` when it is
// missing, empty or not a number.
int ReadDigitField(const QByteArray& text, int from, int length, int fallback);

struct TIntervalArgs {
  uint8_t Size = 0;
  int8_t Direction = 1;
  uint8_t Base = 60;
  bool Harmonic = false;
};
TIntervalArgs ParseIntervalArgs(const QByteArray& text);

struct TNoteArgs {
  uint8_t Note = 60;
  int32_t Value = 24;
  uint16_t Tempo = 80;
};
TNoteArgs ParseNoteArgs(const QByteArray& text);

struct TScaleArgs {
  uint8_t Preset = 1;
  uint8_t Direction = 0;
  uint8_t Base = 60;
  uint8_t KeyCode = 0;
  bool Show = false;
  uint8_t DisplayType = 0;
  uint8_t ClefKind = 2;
  bool Locked = true;  // digit 11 is 0
  uint8_t LedgerAbove = 3, LedgerBelow = 3;
  uint16_t SpellingNumber = 0;
};
TScaleArgs ParseScaleArgs(const QByteArray& text);
// The preset's scale; presets without a record (11 and 12) take the major
// scale's, as preset 1.
TScaleRecord ScalePreset(uint8_t preset);
// Presets 11 and 12 have no steps: they play the major scale.
uint8_t EffectivePreset(uint8_t preset);

int ParseRhythmExampleNumber(const QByteArray& text);

struct TRhythmItem {
  float Ticks = 0;
  bool Rest = false;
};
struct TRhythmExample {
  std::vector<uint32_t> Captions;  // message numbers after 96 (or replacing it)
  bool ReplaceCaption = false;     // the caption is the messages alone (21-26)
  bool EmptyCaption = false;       // examples 19 and 20
  uint8_t Numerator = 4, Denominator = 4;
  uint8_t ShownFraction = 0;  // 1 shows 2/4, 2 shows 3/4, 3 shows 4/4
  std::vector<TRhythmItem> Items;
  float Beat = 384;
  uint16_t Tempo = 0;
  bool Beams = false, Fitted = false, DoubleDots = false, NoMetronome = false;
};
// Examples 1 to 26.
const TRhythmExample& RhythmExample(int number);
// The caption of an example in the library's language.
QString RhythmCaption(int number);

// The record handed to the window: a 28-byte header item, then 300 items of
// 28 bytes whose first 4 bytes are the duration (float) and the fifth the
// rest flag.
constexpr int kRhythmRecordItems = 300;
constexpr int kRhythmItemSize = 28;
QByteArray BuildRhythmRecord(const TRhythmExample& example);
// Items 1..count of a record.
std::vector<TRhythmItem> ReadRhythmRecord(const QByteArray& record, int count);

struct TLibraryState {
  uint8_t Device = 0;
  uint8_t Language = 0;
  QPointer<TForm_MidVoc> ExampleWindow;
  std::unique_ptr<TMusicObject1> IntervalObject;
  std::unique_ptr<TMusicObject2> ScaleObject;
  std::unique_ptr<TNoteOnly> NoteObject;
  QByteArray ArgumentText;
  QByteArray ScaleArgumentText;
  TScaleArgs ScaleDisplay;
  std::array<uint8_t, 13> RunNotes{};
  uint8_t RunNoteCount = 0;
  HMidiOut LastExampleHandle = 0;
  bool Closing = false;  // the window is closing
};
TLibraryState& Library();

// Load: reads the device and the language of the current user.
void ReadMidiOutDevice();
void ReadLanguage();
void LoadLibrary();
// Unload: closes the window, stops every player and timer, frees the objects.
void UnloadLibrary();

void FreeExampleObjects();
void StartIntervalExample(const char* argument);
void StartNoteExample(const char* argument);
void StartScaleExample(const char* argument);
void StartBuiltInMelody();
void StartRhythmExample(const char* argument);
void CloseExampleWindow();
void ReplayScaleExample();
void CloseExampleMidiHandle();

// Whether the library's output can be heard; when it cannot, the box that
// says so, once in the run.
bool ExampleAudible();

// The window, created hidden when there is none.
TForm_MidVoc* EnsureExampleWindow();

}  // namespace vocaris::midvoc
