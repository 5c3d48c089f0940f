/*
 * Turns short digit strings into running music examples. A Start routine parses its argument into
 * a struct of checked values, makes or reuses the one example window and starts a player or hands
 * the window its data. Device, language, window pointer, players and last arguments all sit in one
 * TLibraryState that the routines share. An interval, scale or rhythm asked for while the window
 * is Busy is dropped. Scales reach the window as a series of messages, rhythms as a packed record
 * inside a TRhythmSetup. LoadLibrary goes first, since it reads the device that the players open.
 */
#include "helpplayer/example_library.h"

#include <QCoreApplication>
#include <QLabel>
#include <cstring>

#include "foundation/message_tables.h"
#include "helpplayer/example_window.h"
#include "helpplayer/rhythm_frame.h"
#include "platform/help_window.h"
#include "platform/registry.h"
#include "platform/window_messages.h"
#include "sound/silent_output.h"

namespace vocaris::midvoc {

// Built on the first call and kept until the process ends, so a caller may hold on to the
// reference.
TLibraryState& Library() {
  static TLibraryState state;
  return state;
}

// ---------------------------------------------------------------- arguments

int ReadDigitField(const QByteArray& text, int from, int length, int fallback) {
  // A field cut short by the end of the text is still read: "7" with a length of 2 gives 7. A text
  // that ends before the field gives an empty piece, which fails to convert and takes the
  // fallback. A sign is accepted too, so "-12" gives -12 and the callers have to check their
  // ranges.
  const QByteArray field = text.mid(from - 1, length);
  bool ok = false;
  const int value = field.toInt(&ok, 10);
  return ok ? value : fallback;
}

// Places: size 1-2, direction 3, base 4-5, harmonic 6. "071601" is size 7, downwards, from note
// 60, both notes together. An empty text gives size 0, upwards, from 60, one note after the other.
TIntervalArgs ParseIntervalArgs(const QByteArray& text) {
  TIntervalArgs a;
  a.Size = static_cast<uint8_t>(ReadDigitField(text, 1, 2, 0));
  a.Direction = ReadDigitField(text, 3, 1, 0) == 0 ? 1 : -1;
  const int base = static_cast<uint8_t>(ReadDigitField(text, 4, 2, 60));
  // The byte cast comes first, so a negative field such as "-5" turns into 251 and falls to 60
  // with the other bases outside 25 to 90.
  a.Base = static_cast<uint8_t>(base < 25 || base > 90 ? 60 : base);
  a.Harmonic = ReadDigitField(text, 6, 1, 0) != 0;
  return a;
}

// Places: note 1-2, value 3-5, tempo 6-8. "60048120" is note 60, value 48, tempo 120. A missing
// value gives 24, while a written 000 gives 36, so the two cases differ.
TNoteArgs ParseNoteArgs(const QByteArray& text) {
  TNoteArgs a;
  const int note = static_cast<uint8_t>(ReadDigitField(text, 1, 2, 60));
  a.Note = static_cast<uint8_t>(note < 25 || note > 90 ? 60 : note);
  a.Value = ReadDigitField(text, 3, 3, 24);
  // A value of 0 is a dotted quarter; a negative one would make a note that
  // lasts for days: it is read as 0 too.
  if (a.Value <= 0) a.Value = 36;
  a.Tempo = static_cast<uint16_t>(ReadDigitField(text, 6, 3, 80));
  if (a.Tempo == 0) a.Tempo = 80;
  return a;
}

uint8_t EffectivePreset(uint8_t preset) { return preset == 11 || preset == 12 ? 1 : preset; }

// The count includes the base note, whose step of 0 is not in the table: the major row has a count
// of 7 but six steps. They land in Steps[1] to Steps[6], and the unused places up to Steps[11] are
// set to 0. A preset above 12 returns the record as constructed.
TScaleRecord ScalePreset(uint8_t preset) {
  struct Row {
    uint8_t count;
    std::array<uint8_t, 11> steps;
  };
  static constexpr Row kScalePresetTable[11] = {
      {1, {}},
      {7, {2, 4, 5, 7, 9, 11}},
      {7, {2, 3, 5, 7, 9, 11}},
      {7, {2, 3, 5, 7, 8, 10}},
      {7, {2, 3, 5, 7, 8, 11}},
      {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {6, {2, 4, 6, 8, 10}},
      {8, {2, 3, 5, 6, 8, 9, 11}},
      {8, {1, 3, 4, 6, 7, 9, 10}},
      {5, {2, 5, 7, 9}},
      {5, {1, 5, 7, 8}},
  };
  const uint8_t p = EffectivePreset(preset);
  TScaleRecord r;
  if (p > 10) return r;
  r.StepCount = kScalePresetTable[p].count;
  for (int k = 0; k < 11; ++k) r.Steps[static_cast<size_t>(k + 1)] = kScalePresetTable[p].steps[static_cast<size_t>(k)];
  return r;
}

// "010600013" reads as preset 1, upwards, base 60, key code 0, shown, display type 3. The places
// after it are missing and take their defaults: clef 2, locked, three ledger lines above and
// below, spelling number 0.
TScaleArgs ParseScaleArgs(const QByteArray& text) {
  TScaleArgs a;
  const auto preset = static_cast<uint8_t>(ReadDigitField(text, 1, 2, 1));
  a.Preset = preset > 12 ? 1 : preset;
  const auto direction = static_cast<uint8_t>(ReadDigitField(text, 3, 1, 0));
  a.Direction = direction > 1 ? 0 : direction;
  const auto base = static_cast<uint8_t>(ReadDigitField(text, 4, 2, 60));
  a.Base = base < 30 || base > 90 ? 60 : base;
  a.KeyCode = static_cast<uint8_t>(ReadDigitField(text, 6, 2, 0));
  a.Show = ReadDigitField(text, 8, 1, 0) != 0;
  // The display type counts only for a scale that is shown. Otherwise it is 0, whatever the ninth
  // digit says, so later tests for type 2 or 3 cannot match a hidden scale.
  if (a.Show) {
    const auto type = static_cast<uint8_t>(ReadDigitField(text, 9, 1, 1));
    a.DisplayType = type == 0 || type > 3 ? 1 : type;
  } else {
    a.DisplayType = 0;
  }
  const auto clef = static_cast<uint8_t>(ReadDigitField(text, 10, 1, 2));
  a.ClefKind = clef < 2 || clef > 8 ? 2 : clef;
  a.Locked = ReadDigitField(text, 11, 1, 0) == 0;
  a.LedgerAbove = static_cast<uint8_t>(ReadDigitField(text, 12, 2, 3));
  a.LedgerBelow = static_cast<uint8_t>(ReadDigitField(text, 14, 2, 3));
  a.SpellingNumber = static_cast<uint16_t>(ReadDigitField(text, 16, 3, 0));
  return a;
}

int ParseRhythmExampleNumber(const QByteArray& text) {
  const int n = static_cast<uint8_t>(ReadDigitField(text, 1, 2, 1));
  // Example 0 names no example: it plays the first, as a number above 26 does.
  return n < 1 || n > 26 ? 1 : n;
}

// ---------------------------------------------------------------- rhythm examples

namespace {

// restsAt holds positions counted from 1, each of which must exist in notes. MidvocItems({768,
// 768}, {2}) is a sounding item followed by a rest of the same length.
std::vector<TRhythmItem> MidvocItems(std::initializer_list<float> notes, std::initializer_list<int> restsAt = {}) {
  std::vector<TRhythmItem> items;
  for (float t : notes) items.push_back({t, false});
  for (int i : restsAt) items[static_cast<size_t>(i - 1)].Rest = true;
  return items;
}

std::vector<TRhythmItem> MidvocRepeat(float ticks, int times) {
  return std::vector<TRhythmItem>(static_cast<size_t>(times), TRhythmItem{ticks, false});
}

// Lengths are in ticks, with 384 to the default Beat: 1536 fills a 4/4 bar, three items of 128
// share one beat, and a double-dotted item is 384 + 192 + 96 = 672. Element 0 stays blank so that
// an example's number is also its index.
std::vector<TRhythmExample> MidvocBuildExamples() {
  std::vector<TRhythmExample> e(27);
  auto set = [&](int n, std::vector<uint32_t> captions, uint8_t num, uint8_t den, std::vector<TRhythmItem> items) {
    TRhythmExample& x = e[static_cast<size_t>(n)];
    x.Captions = std::move(captions);
    x.Numerator = num;
    x.Denominator = den;
    x.Items = std::move(items);
    // The pointer lets a caller set further fields. It stays valid because the vector has its full
    // size of 27 from the start and does not grow.
    return &x;
  };
  set(1, {1051}, 4, 4, MidvocItems({1536, 1536}, {2}));
  set(2, {1048}, 4, 4, MidvocItems({768, 768}, {2}));
  set(3, {1045}, 4, 4, MidvocItems({384, 384, 384, 384}, {2, 4}));
  set(4, {1042}, 4, 4, MidvocItems({192, 192, 192, 192, 192, 192, 192, 192, 384}, {4, 7}));
  set(5, {1039}, 2, 4, MidvocItems({96, 96, 96, 96, 96, 96, 96, 96, 384}, {6, 8}));
  set(6, {1036}, 2, 4, MidvocItems({384, 48, 48, 48, 48, 48, 48, 48, 48, 384}, {7, 9}));
  set(7, {1033}, 2, 4, MidvocItems({384, 192, 24, 24, 24, 24, 24, 24, 24, 24, 384}, {7, 9}));
  set(8, {1031}, 2, 4, MidvocItems({384, 192, 96, 12, 12, 12, 12, 12, 12, 12, 12, 384}, {9, 11}));
  set(9, {1062, 97, 1043}, 4, 4, MidvocItems({384, 128, 128, 128, 384, 256, 128, 384}));
  set(10, {1063, 97, 1040}, 4, 4, MidvocItems({384, 64, 64, 64, 64, 64, 64, 384, 256, 64, 64, 384}));
  set(11, {1050}, 3, 4, MidvocItems({1152, 384}));
  set(12, {1047}, 2, 4, MidvocItems({576, 192, 384}));
  set(13, {1098, 1099}, 4, 4, MidvocItems({576, 192, 576, 192, 384}));
  set(14, {1098, 1099}, 2, 4, MidvocItems({288, 96, 288, 96, 384}))->Beams = true;
  set(15, {1098, 1100}, 4, 4, MidvocItems({192, 576, 192, 576, 384}))->Fitted = true;
  set(16, {1098, 1100}, 2, 4, MidvocItems({96, 288, 96, 288, 384}))->Beams = true;
  {
    TRhythmExample* x = set(17, {1101}, 4, 4, MidvocItems({672, 96, 672, 96, 384}));
    x->Beams = x->Fitted = x->DoubleDots = true;
  }
  {
    TRhythmExample* x = set(18, {1102}, 2, 4, MidvocItems({256, 128, 256, 128, 384}));
    x->Beams = x->Fitted = true;
  }
  {
    TRhythmExample* x = set(19, {}, 6, 8, MidvocItems({192, 192, 192, 192, 192, 192, 576}));
    x->EmptyCaption = x->Beams = true;
    // Examples 19 and 20 share the 6/8 signature and differ in their beat: here 576 ticks, three
    // items of 192, there 192, a single item.
    x->Beat = 576;
  }
  {
    TRhythmExample* x = set(20, {}, 6, 8, MidvocRepeat(192, 7));
    x->EmptyCaption = x->Beams = true;
    x->Beat = 192;
  }
  {
    TRhythmExample* x = set(21, {632}, 1, 2, MidvocRepeat(384, 7));
    x->ShownFraction = 1;
    x->Tempo = 80;
    x->NoMetronome = true;
  }
  {
    TRhythmExample* x = set(22, {633}, 3, 8, MidvocRepeat(192, 10));
    x->Beat = 576;
    x->Tempo = 60;
    x->NoMetronome = true;
  }
  {
    TRhythmExample* x = set(23, {634}, 2, 2, MidvocRepeat(384, 5));
    x->ShownFraction = 3;
    x->Tempo = 70;
    x->NoMetronome = true;
  }
  {
    TRhythmExample* x = set(24, {635}, 4, 4, MidvocItems({384, 384, 384, 384, 384, 384, 384, 384, 384}, {5, 7}));
    x->Beat = 768;
    x->Tempo = 80;
  }
  {
    // The first 384 is half of the 768 beat, so each of the three long notes starts in the middle
    // of a beat and runs over the next one.
    TRhythmExample* x = set(25, {636}, 4, 4, MidvocItems({384, 768, 768, 768, 384, 384}));
    x->Beat = 768;
    x->Tempo = 80;
    x->Fitted = true;
  }
  {
    TRhythmExample* x = set(26, {637}, 3, 4, MidvocItems({384, 384, 384, 768, 768, 768, 768, 384}));
    x->Beat = 1152;
    x->Tempo = 90;
    x->Fitted = true;
  }
  // These examples drop message 96 from the front of their caption; see RhythmCaption.
  for (int n = 21; n <= 26; ++n) e[static_cast<size_t>(n)].ReplaceCaption = true;
  return e;
}

}  // namespace

// The table is built once, on the first call, and is not changed afterwards, so the returned
// reference stays valid. A number outside 1 to 26 gives example 1.
const TRhythmExample& RhythmExample(int number) {
  static const std::vector<TRhythmExample> examples = MidvocBuildExamples();
  return examples[static_cast<size_t>(number < 1 || number > 26 ? 1 : number)];
}

// Example 9 joins messages 96, 1062, 97 and 1043, example 22 uses 633 alone, and examples 19 and
// 20 have no text.
QString RhythmCaption(int number) {
  const TRhythmExample& x = RhythmExample(number);
  if (x.EmptyCaption) return QString();
  // The parts are stored with their own padding (or none): one blank between them.
  QStringList parts;
  if (!x.ReplaceCaption) parts << GetMessageText(96);
  for (uint32_t m : x.Captions) parts << GetMessageText(m);
  return parts.join(QLatin1Char(' ')).simplified();
}

QByteArray BuildRhythmRecord(const TRhythmExample& example) {
  // 301 places of 28 bytes make 8428 bytes, all zero at first. Place 0 is the header and stays
  // zero here; item 1 starts at byte 28.
  QByteArray record(kRhythmItemSize * (kRhythmRecordItems + 1), '\0');
  int i = 1;
  for (const TRhythmItem& item : example.Items) {
    // Items past the 300th are dropped, as writing them would run over the end of the record.
    if (i > kRhythmRecordItems) break;
    char* at = record.data() + i * kRhythmItemSize;
    std::memcpy(at, &item.Ticks, sizeof(float));
    at[4] = item.Rest ? 1 : 0;
    ++i;
  }
  return record;
}

std::vector<TRhythmItem> ReadRhythmRecord(const QByteArray& record, int count) {
  std::vector<TRhythmItem> items;
  for (int i = 1; i <= std::min(count, kRhythmRecordItems); ++i) {
    // Item i ends just before byte (i + 1) * 28. A record too short for that ends the list early,
    // so the result may hold fewer items than count.
    if ((i + 1) * kRhythmItemSize > record.size()) break;
    TRhythmItem item;
    std::memcpy(&item.Ticks, record.constData() + i * kRhythmItemSize, sizeof(float));
    item.Rest = record.at(i * kRhythmItemSize + 4) == 1;
    items.push_back(item);
  }
  return items;
}

// ---------------------------------------------------------------- load and unload

void ReadMidiOutDevice() {
  TRegistry registry(RegistryRoot::CurrentUser);
  // Cleared before the registry is asked, so a missing key or value means device 0 and not what an
  // earlier load left behind. Only the low byte of a stored number is kept.
  Library().Device = 0;
  if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
    if (auto v = registry.ReadInteger(QStringLiteral("MidiOutDevice"))) Library().Device = static_cast<uint8_t>(*v & 0xFF);
}

void ReadLanguage() {
  TRegistry registry(RegistryRoot::CurrentUser);
  Library().Language = 0;
  if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
    if (auto v = registry.ReadInteger(QStringLiteral("Vocar_Lang"))) Library().Language = static_cast<uint8_t>(*v & 0xFF);
  // Set on each load, also when nothing is stored, so that the program-wide language and the
  // library's own agree.
  InterfaceLanguage = Library().Language;
}

void LoadLibrary() {
  ReadMidiOutDevice();
  ReadLanguage();
}

void UnloadLibrary() {
  TLibraryState& lib = Library();
  // The window and its rhythm frame go first (their timers and players are
  // stopped and joined), then the example objects and every melody still
  // playing: nothing of the library runs once its code is gone.
  // Without an application (the process ends) there are no widgets to free.
  if (lib.ExampleWindow && QCoreApplication::instance() != nullptr) delete lib.ExampleWindow.data();
  // The QPointer clears itself when the window is deleted. This line matters when there is no
  // application and the window was left alone.
  lib.ExampleWindow = nullptr;
  FreeExampleObjects();
  // Has to follow FreeExampleObjects: freeing the scale object can move a built-in melody that is
  // still playing to the loose list, and this call is what stops it there.
  StopLoosePlayers();
  lib.ArgumentText.clear();
  lib.ScaleArgumentText.clear();
  lib.Closing = false;
}

// ---------------------------------------------------------------- exports

void FreeExampleObjects() {
  // Freeing an object stops its players and waits for their threads. The exception is an
  // unfinished built-in melody, which the scale object passes on to the loose list; the last call
  // then removes only the loose melodies that have ended.
  TLibraryState& lib = Library();
  lib.IntervalObject.reset();
  lib.ScaleObject.reset();
  lib.NoteObject.reset();
  ReapLoosePlayers();
}

bool ExampleAudible() {
  if (MidiOutputAudible(Library().Device)) return true;
  // Said in the language of the page whose link was clicked.
  const THelpWindow* help = THelpWindow::Current();
  SayNoSoundOutputOnce(TSilentUse::HelpExamples, help != nullptr ? (help->English() ? 1 : 0) : Library().Language);
  return false;
}

// The QPointer does not own the window and turns null when the window is destroyed, so the next
// example makes a new one.
TForm_MidVoc* EnsureExampleWindow() {
  TLibraryState& lib = Library();
  if (!lib.ExampleWindow) lib.ExampleWindow = new TForm_MidVoc();
  return lib.ExampleWindow;
}

void StartIntervalExample(const char* argument) {
  TLibraryState& lib = Library();
  if (!ExampleAudible()) return;  // nothing to see either
  // A null argument counts as an empty text, which gives the default for each field.
  lib.ArgumentText = argument != nullptr ? QByteArray(argument) : QByteArray();
  const TIntervalArgs a = ParseIntervalArgs(lib.ArgumentText);
  TForm_MidVoc* w = EnsureExampleWindow();
  if (w->Busy) return;
  w->FreeRhythmFrame();
  w->Label_exemple->hide();
  // The old objects go before the new one is made, so that their players have ended and let go of
  // the old output.
  FreeExampleObjects();
  lib.IntervalObject = std::make_unique<TMusicObject1>(lib.Device);
  lib.LastExampleHandle = lib.IntervalObject->Handle();
  lib.IntervalObject->Interval.SetMelodic(!a.Harmonic);
  lib.IntervalObject->Interval.SetNotifyWindow(w->Handle());
  // Both flags are up before Play, because the player's thread may send its first message before
  // Play returns.
  w->Busy = true;
  w->Playing = true;
  lib.IntervalObject->Play(a.Base, a.Size, a.Direction);
}

void StartNoteExample(const char* argument) {
  TLibraryState& lib = Library();
  if (!ExampleAudible()) return;  // nothing to see either
  lib.ArgumentText = argument != nullptr ? QByteArray(argument) : QByteArray();
  const TNoteArgs a = ParseNoteArgs(lib.ArgumentText);
  TForm_MidVoc* w = EnsureExampleWindow();
  if (w->Playing) return;
  w->FreeRhythmFrame();
  FreeExampleObjects();
  w->Label_exemple->hide();
  lib.NoteObject = std::make_unique<TNoteOnly>(lib.Device);
  TNote& note = lib.NoteObject->Note();
  note.SetNote(a.Note);
  w->Busy = true;
  note.SetTempo(a.Tempo);
  // A value of 0 would be ignored by SetValue and leave the note's former value in place;
  // ParseNoteArgs has already turned it into 36.
  note.SetValue(static_cast<float>(a.Value));
  note.SetNotifyWindow(w->Handle());
  note.Play();
}

// Needs no window and does not look at Busy. It adds to an existing scale object instead of
// replacing it, so a second call during the first melody sounds over it.
void StartBuiltInMelody() {
  TLibraryState& lib = Library();
  if (!ExampleAudible()) return;  // nothing to see either
  if (!lib.ScaleObject) lib.ScaleObject = std::make_unique<TMusicObject2>(lib.Device);
  lib.ScaleObject->PlayBuiltInMelody();
}

namespace {
// Packs two bytes into one message parameter: 8 and 2 give 0x0802.
WParam MidvocPair(uint8_t high, uint8_t low) { return (WParam(high) << 8) | low; }
}  // namespace

void StartScaleExample(const char* argument) {
  TLibraryState& lib = Library();
  lib.ScaleArgumentText = argument != nullptr ? QByteArray(argument) : QByteArray();
  const TScaleArgs a = ParseScaleArgs(lib.ScaleArgumentText);
  // A scale shown on its staff is still worth seeing when it cannot be heard.
  if (!ExampleAudible() && !a.Show) return;
  lib.ScaleDisplay = a;
  const uint8_t preset = EffectivePreset(a.Preset);
  const TScaleRecord scale = ScalePreset(preset);

  TForm_MidVoc* w = lib.ExampleWindow;
  if (w != nullptr) {
    if (w->Busy) return;
    // Display type 2 keeps what is already drawn, which is how ReplayScaleExample plays a scale
    // again on the same staff.
    if (a.DisplayType != 2) {
      w->ClearWindowCanvas();
      w->FreeStaves();
    }
  } else {
    w = EnsureExampleWindow();
  }
  w->PlaceAtRightEdge();
  w->FreeRhythmFrame();
  FreeExampleObjects();
  w->Label_exemple->hide();

  const WindowHandle h = w->Handle();
  // The four messages go out before the window is shown and before a player starts, so the window
  // knows the scale when the first note is announced.
  SendWindowMessage(h, MsgExampleLedger, MidvocPair(a.LedgerAbove, a.LedgerBelow), a.SpellingNumber);
  // The run has one note more than the scale has steps, since it ends on the octave: 8 for a major
  // scale.
  SendWindowMessage(h, MsgExampleStaff, MidvocPair(static_cast<uint8_t>(scale.StepCount + 1), a.ClefKind), a.KeyCode);
  SendWindowMessage(h, MsgExampleScale, MidvocPair(preset, a.Direction), a.Base);
  SendWindowMessage(h, MsgExampleDisplay, MidvocPair(a.Show ? 1 : 0, a.DisplayType), a.Locked ? 1 : 0);

  lib.ScaleObject = std::make_unique<TMusicObject2>(lib.Device);
  lib.LastExampleHandle = lib.ScaleObject->Handle();
  if (a.Show) w->ShowExampleWindow();
  if (a.DisplayType != 3) {
    w->Busy = true;
    const bool started = a.Direction == 0 ? lib.ScaleObject->PlayRunUp(a.Base, scale, h)
                                          : lib.ScaleObject->PlayRunDown(a.Base, scale, h);
    // Without a player no end message will come, so Busy is taken back here; left set, it would
    // block later examples.
    if (!started) w->Busy = false;
  } else {
    const std::vector<uint8_t> run = a.Direction == 0 ? lib.ScaleObject->RunNotesUp(a.Base, scale)
                                                      : lib.ScaleObject->RunNotesDown(a.Base, scale);
    lib.RunNotes.fill(0);
    // Thirteen places hold the longest run, the twelve notes of the chromatic scale and the
    // octave.
    lib.RunNoteCount = static_cast<uint8_t>(std::min<size_t>(run.size(), 13));
    for (size_t k = 0; k < lib.RunNoteCount; ++k) lib.RunNotes[k] = run[k];
    SendWindowMessage(h, MsgExampleNoteCount, scale.StepCount + 1, 0);
    // For display type 3 the object only worked out the notes. Nothing is played, so its output is
    // released at once.
    lib.ScaleObject.reset();
  }
}

void StartRhythmExample(const char* argument) {
  TLibraryState& lib = Library();
  lib.ArgumentText = argument != nullptr ? QByteArray(argument) : QByteArray();
  const int number = ParseRhythmExampleNumber(lib.ArgumentText);
  const TRhythmExample& x = RhythmExample(number);
  ExampleAudible();  // the rhythm is still shown and beaten on the staff

  TForm_MidVoc* w = lib.ExampleWindow;
  if (w != nullptr) {
    if (w->Busy) return;
    w->ClearWindowCanvas();
    w->FreeStaves();
  } else {
    w = EnsureExampleWindow();
  }
  w->Label_exemple->setText(RhythmCaption(number));
  w->Label_exemple->adjustSize();
  w->Label_exemple->show();
  w->ShowExampleWindow();

  TRhythmSetup setup;
  setup.Record = BuildRhythmRecord(x);
  // The record does not say how many of its 300 places are filled, so the count travels beside it.
  setup.ItemCount = static_cast<int>(x.Items.size());
  setup.Numerator = x.Numerator;
  setup.Denominator = x.Denominator;
  setup.SignSize = 9;
  setup.Fitted = x.Fitted;
  setup.Beams = x.Beams;
  setup.DoubleDots = x.DoubleDots;
  setup.Beat = x.Beat;
  setup.Tempo = x.Tempo;
  setup.NoMetronome = x.NoMetronome;
  setup.ShownFraction = x.ShownFraction;
  w->SetupRhythmExample(setup);
  w->PlayRhythmExample();
}

// Closing keeps close() from being called again on a window that is already on its way out. The
// pointer is dropped in either case, so the next example gets a new window.
void CloseExampleWindow() {
  TLibraryState& lib = Library();
  if (lib.ExampleWindow && !lib.Closing) lib.ExampleWindow->close();
  lib.ExampleWindow = nullptr;
}

void ReplayScaleExample() {
  TLibraryState& lib = Library();
  if (lib.ScaleArgumentText.isEmpty()) return;
  // Works on its own copy, because StartScaleExample overwrites ScaleArgumentText. "010600013"
  // loses its ninth digit and becomes "010600012"; digits from the tenth place on keep their
  // positions.
  QByteArray text = lib.ScaleArgumentText;
  if (text.size() >= 9) text.remove(8, 1);
  while (text.size() < 8) text.append('0');  // keeps the 2 in the ninth place
  text.insert(8, '2');
  StartScaleExample(text.constData());
}

void CloseExampleMidiHandle() {
  TLibraryState& lib = Library();
  // The handle belongs to an output object that closes it itself; this only
  // forgets it.
  lib.LastExampleHandle = 0;
}

}  // namespace vocaris::midvoc
