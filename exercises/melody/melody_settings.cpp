/*
 * Loads, normalises and saves the settings of the melody exercise, and fills the result of a
 * finished session. A user with a non-zero code has settings in pupil fields; code zero means the
 * desktop user, whose values sit in the registry. The settings hold working fields beside a raw
 * byte record: loading fetches both, then ApplyMelodyRecord checks the record and copies it into
 * the fields. Saving goes the other way, changing the record in place before encoding it, so load
 * first or unselected bytes will not be the stored ones.
 */
#include "exercises/melody/melody_settings.h"

#include <QVariant>
#include <algorithm>

#include "dbstructure/user.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/melody/melody_generators.h"
#include "notation/pitch_naming.h"
#include "platform/registry.h"
#include "shell/session_report.h"

namespace vocaris {

namespace {

const QString kKey = ExerciseRegistryKey(QStringLiteral("Cantabo"));
// Packed in the PackVoices layout, so the bytes 0x72, 0x09, 0x16 and 0x43 give instruments 114, 9,
// 22 and 67 for voices 1 to 4.
constexpr uint32_t kDefaultVoiceInstruments = 1913198147;  // 0x72091643

// One pupil's fields converted to plain types. When Found is false the rest are just the initial
// values, so test it before using them.
struct TUserRow {
  bool Found = false;
  bool AutoSaveResult = false;
  int Instrument = 0;
  uint32_t VoiceInstruments = 0;
  bool ParamValid = false, Param2Valid = false;
  QString Param;
  QVariantList Reading;  // the fields of kReadingFields, in order
};

// The order is tied to TReadingField, whose values index the list read back. Insert or move a name
// here and the enum must change at the same place.
const QStringList kReadingFields = {
    QStringLiteral("MeloTempo"),     QStringLiteral("VocalRange"),    QStringLiteral("VocalVolume"),
    QStringLiteral("FilterOn"),      QStringLiteral("BoosterOn"),     QStringLiteral("BoosterCoef"),
    QStringLiteral("FilterBandPass"), QStringLiteral("MeloReadSize"), QStringLiteral("MeloAdvance"),
    QStringLiteral("InstrumentalRange"), QStringLiteral("CleInst"),   QStringLiteral("CleVocal"),
    QStringLiteral("Transposition")};
enum TReadingField { rfTempo, rfVocalRange, rfVocalVolume, rfFilterOn, rfBoosterOn, rfBoosterCoef, rfBandPass,
                     rfReadSize, rfAdvance, rfInstrumentalRange, rfCleInst, rfCleVocal, rfTransposition };

TUserRow ReadUserRow(const QString& name) {
  TUserRow row;
  // Six fixed names come first and the reading fields follow, which is why the values are picked
  // by position 0 to 5 and the remainder starts at 6.
  const QStringList fields = QStringList{QStringLiteral("AutoSaveResult"), QStringLiteral("MeloInstrument"),
                                         QStringLiteral("MeloVoiceInstr"), QStringLiteral("MeloParmvalide"),
                                         QStringLiteral("MeloParm2Valide"), QStringLiteral("CantaboParam")} +
                             kReadingFields;
  const auto v = ReadPupilFields(name, fields);
  if (!v) return row;
  row.Found = true;
  row.AutoSaveResult = (*v)[0].toBool();
  row.Instrument = (*v)[1].toInt();
  row.VoiceInstruments = static_cast<uint32_t>((*v)[2].toLongLong());
  row.ParamValid = (*v)[3].toBool();
  row.Param2Valid = (*v)[4].toBool();
  row.Param = (*v)[5].toString();
  row.Reading = v->mid(6);
  return row;
}

// The stored record text as the pupil's row gives it; false when it does
// not decode (the record keeps its bytes).
bool DecodeStoredRecord(const TUserRow& row, TIntonationMelodyParams& record) {
  // Two validity flags cover the same text. Under ParamValid a text of exactly 35 characters is
  // lengthened to 42 with zeros before decoding; otherwise Param2Valid decides and the text is
  // taken at its own length.
  QString text = row.Param;
  bool valid = row.ParamValid;
  if (row.ParamValid) {
    if (text.size() == 35) text += QStringLiteral("0000000");
  } else {
    valid = row.Param2Valid;
  }
  // Anything from the first NUL character on is dropped, so the decoder sees only the text before
  // it.
  if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
  return valid && DecodeMelodyParams(text, record);
}

// Voice 1 goes in the top byte and voice 4 in the lowest; element 0 of the array is not stored.
// UnpackVoices is the exact inverse and leaves element 0 untouched.
uint32_t PackVoices(const std::array<uint8_t, 5>& v) {
  return (uint32_t(v[1]) << 24) | (uint32_t(v[2]) << 16) | (uint32_t(v[3]) << 8) | v[4];
}

void UnpackVoices(uint32_t packed, std::array<uint8_t, 5>& v) {
  v[1] = packed >> 24;
  v[2] = (packed >> 16) & 0xFF;
  v[3] = (packed >> 8) & 0xFF;
  v[4] = packed & 0xFF;
}

// Groups are numbered from 1 at the left end of the mask. A group beyond the end counts as not
// selected, so an empty mask selects nothing.
bool Selected(const QString& mask, int group) {
  return group >= 1 && group <= mask.size() && mask[group - 1] == QLatin1Char('1');
}

// The pupil's reading and detector fields; a field left empty keeps the default.
void ApplyReadingFields(const QVariantList& f, TMelodySettings& s) {
  // The size test comes first, so a list shorter than the enum, even an empty one, is never
  // indexed past its end.
  auto has = [&f](int i) { return i < f.size() && !f[i].isNull(); };
  // Only 1 to 255 fits the byte and is accepted here. Values below 40 pass this test but are later
  // replaced by 90 in ApplyMelodyRecord.
  if (has(rfTempo) && f[rfTempo].toInt() > 0 && f[rfTempo].toInt() <= 255)
    s.StoredTempo = static_cast<uint8_t>(f[rfTempo].toInt());
  if (has(rfVocalRange)) s.VocalRange = StoredVocalRangeToWord(f[rfVocalRange].toUInt(), s.VocalRange);
  if (has(rfVocalVolume)) s.VocalVolume = f[rfVocalVolume].toInt();
  if (has(rfFilterOn)) s.FilterOn = f[rfFilterOn].toBool();
  if (has(rfBoosterOn)) s.BoosterOn = f[rfBoosterOn].toBool();
  if (has(rfBoosterCoef)) s.BoosterCoef = static_cast<uint8_t>(f[rfBoosterCoef].toInt());
  // Zero counts as not set and keeps the default band.
  if (has(rfBandPass) && f[rfBandPass].toUInt() != 0) s.FilterBandPass = f[rfBandPass].toUInt();
  if (has(rfReadSize)) s.ReadSize = static_cast<uint8_t>(std::clamp(f[rfReadSize].toInt(), 0, 255));
  if (has(rfAdvance)) s.Advance = static_cast<uint8_t>(std::clamp(f[rfAdvance].toInt(), 0, 255));
  if (has(rfInstrumentalRange)) {
    const uint16_t r = static_cast<uint16_t>(f[rfInstrumentalRange].toUInt());
    // Low pitch is in the low byte, high pitch in the high byte, and the high one must be at least
    // 3 above the low. A stored 60 to 62 fails, since 62 < 63, and becomes 60 to 79; a stored zero
    // does too.
    s.InstrumentalRange = (r >> 8) < (r & 0xFF) + 3 ? uint16_t(60 | (79 << 8)) : r;
  }
  if (has(rfCleInst)) s.InstrumentClef = static_cast<uint8_t>(f[rfCleInst].toInt());
  if (has(rfCleVocal)) s.VocalClef = static_cast<uint8_t>(f[rfCleVocal].toInt());
  if (has(rfTransposition)) s.Transposition = static_cast<int8_t>(std::clamp(f[rfTransposition].toInt(), -24, 24));
}

// The detector, reading and software-sound values of the desktop user:
// `Software\Vocaris` and its `Cantabo` sub-key, each value only when stored.
void ReadRegistryReading(TMelodySettings& s) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKeyReadOnly(ExerciseRegistryKey())) {
    // The value names must match those SaveMelodySettings writes, odd spellings such as
    // InstumentKey included; correcting one on a single side would lose the stored value.
    auto read = [&reg](const char* name) { return reg.ReadInteger(QLatin1String(name)); };
    // The registry holds the low pitch in the high byte, as VocalRangeToStored writes it, so the
    // two bytes are swapped: 0x3C4F becomes 0x4F3C, which is 60 to 79.
    if (const auto v = read("VocalRange")) s.VocalRange = static_cast<uint16_t>(((*v >> 8) & 0xFF) | ((*v & 0xFF) << 8));
    if (const auto v = read("VocalVolume")) s.VocalVolume = *v;
    if (const auto v = read("VocalAttac")) s.VocalAttack = *v;
    if (const auto v = read("FilterOn")) s.FilterOn = *v != 0;
    if (const auto v = read("BoosterOn")) s.BoosterOn = *v != 0;
    if (const auto v = read("BoosterCoef")) s.BoosterCoef = static_cast<uint8_t>(*v);
    if (const auto v = read("FilterBandPass")) s.FilterBandPass = static_cast<uint32_t>(*v);
    if (const auto v = read("InstRange")) s.InstrumentalRange = static_cast<uint16_t>(*v);
    if (const auto v = read("InstumentKey")) s.InstrumentClef = static_cast<uint8_t>(*v);
    if (const auto v = read("VocalKey")) s.VocalClef = static_cast<uint8_t>(*v);
    if (const auto v = read("Transposition")) s.Transposition = static_cast<int8_t>(std::clamp(*v, -24, 24));
    // Only 1 and 2 are kept; any other stored number becomes 0.
    if (const auto v = read("Tempered")) s.Tempered = *v == 1 || *v == 2 ? static_cast<uint8_t>(*v) : 0;
  }
  if (reg.OpenKeyReadOnly(kKey)) {
    if (const auto v = reg.ReadInteger(QStringLiteral("ReadSize"))) s.ReadSize = static_cast<uint8_t>(*v);
  }
}

// The software sound belongs to the desktop's sound set-up, whoever works.
void ReadSoftSound(TMelodySettings& s) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(kKey)) return;
  // Only a stored 1 selects timbre 1, and any other number gives 0. Both volumes below are limited
  // to 0 to 127.
  if (const auto v = reg.ReadInteger(QStringLiteral("PseudoMidType"))) s.SoftSoundTimbre = *v == 1 ? 1 : 0;
  if (const auto v = reg.ReadInteger(QStringLiteral("PseudoMidiVolume"))) s.SoftNoteVolume = static_cast<uint8_t>(std::clamp(*v, 0, 127));
  if (const auto v = reg.ReadInteger(QStringLiteral("PseudoMetroVolume"))) s.SoftClickVolume = static_cast<uint8_t>(std::clamp(*v, 0, 127));
}

// The caller must already have opened the exercise's sub-key for writing; ReadSoftSound reads the
// same three names from there.
void WriteSoftSound(TRegistry& reg, const TMelodySettings& s) {
  reg.WriteInteger(QStringLiteral("PseudoMidType"), s.SoftSoundTimbre);
  reg.WriteInteger(QStringLiteral("PseudoMidiVolume"), s.SoftNoteVolume);
  reg.WriteInteger(QStringLiteral("PseudoMetroVolume"), s.SoftClickVolume);
}

}  // namespace

// One bit per device. If the key or the value is missing, the result has all 32 bits set, so a
// device counts as on until it is switched off.
uint32_t ReadAslDeviceMask() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(ExerciseRegistryKey())) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(reg.ReadInteger(QStringLiteral("ASLDeviceArray")).value_or(-1));
}

// Changes one bit and writes the whole mask back. With nothing stored yet, switching device 3 off
// writes 0xFFFFFFF7. Numbers from 32 up are ignored, because shifting a 32-bit value that far is
// undefined.
void WriteAslDevice(uint16_t device, bool on) {
  if (device >= 32) return;
  uint32_t mask = ReadAslDeviceMask();
  mask = on ? mask | (1u << device) : mask & ~(1u << device);
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKey(ExerciseRegistryKey(), true))
    reg.WriteInteger(QStringLiteral("ASLDeviceArray"), static_cast<int32_t>(mask));
}

// Turns the stored form, low pitch in the high byte, into the working word, low pitch in the low
// byte. Each half is judged alone: the low pitch must be at least 22 (5631 is 0x15FF) and the high
// one above 25, otherwise that half of current stays. Stored 0x3C4F gives 60 and 79, hence 0x4F3C.
uint16_t StoredVocalRangeToWord(uint32_t stored, uint16_t current) {
  uint8_t low = current & 0xFF, high = current >> 8;
  if (stored > 5631) low = static_cast<uint8_t>((stored >> 8) & 0xFF);
  if ((stored & 0xFF) > 25) high = static_cast<uint8_t>(stored & 0xFF);
  // The two halves may come from different sources and cross, so an upper pitch not above the
  // lower is moved to 12 above it, at most 127.
  if (high <= low) high = static_cast<uint8_t>(std::min(127, low + 12));
  return static_cast<uint16_t>(low | (high << 8));
}

// Colours are laid out as 0xBBGGRR. A pure grey page gets one fixed colour; otherwise the channels
// are pushed away from the page's own. For blue 200, green 100, red 50 the result is 200/4 = 50,
// 255-25 = 230 and 255-12 = 243, that is 0x32E6F3.
uint32_t HighlightForPageColour(uint32_t page) {
  const uint32_t b = (page >> 16) & 0xFF, g = (page >> 8) & 0xFF, r = page & 0xFF;
  if (b == g && g == r) return 0x95AAFF;
  uint32_t nb = b > 127 ? b / 4 : 255 - b / 4;
  uint32_t ng = g;
  if (g > 127) ng = g / 4;
  if (g > 170) nb = 0xDD;
  else ng = 255 - g / 4;
  uint32_t nr;
  if (r > 127) nr = r / 4;
  else if (g > 127) {
    ng = r / 4;
    nr = 0;
  } else {
    nr = 255 - r / 4;
  }
  return (nb << 16) | (ng << 8) | nr;
}

// Swaps the bytes back for storage, so that StoredVocalRangeToWord recovers the same range when
// both pitches pass its limits.
uint32_t VocalRangeToStored(uint16_t word) { return (uint32_t(word & 0xFF) << 8) | (word >> 8); }

TMelodySettings DefaultMelodySettings() { return TMelodySettings{}; }

// Works in both directions: record bytes within range overwrite the settings, while a bad pitch
// range, or the scale bytes of a record not marked valid, are filled from the settings. Other
// bytes out of range stay in the record and simply leave the setting alone.
void ApplyMelodyRecord(TMelodySettings& s) {
  TIntonationMelodyParams& r = s.Record;
  auto clef = [](uint8_t b) { return b >= 2 && b <= 8; };
  if (s.RecordValid) {
    s.DoubleStaff = s.SavedDoubleStaff = r[0] != 0;
    // Zero means no count is stored; other values are brought into 3 to 20.
    if (r[20] != 0) s.NoteCount = std::clamp<uint8_t>(r[20], 3, 20);
    if (r[26] >= 1 && r[26] <= 10) s.ScaleKind = r[26];
    if (r[27] <= 20) s.Tonic = r[27];
    s.StaffCount = s.DoubleStaff ? 2 : 1;
  } else {
    r[26] = s.ScaleKind == 0 ? 1 : s.ScaleKind;
    r[27] = s.Tonic;
  }
  // Clef codes run from 2 to 8. Bytes 1 to 4 hold Clef1, Clef4, Clef2 and Clef3 in that order, and
  // SaveMelodySettings must use the same one.
  if (clef(r[1])) s.Clef1 = r[1];
  if (clef(r[2])) s.Clef4 = r[2];
  if (clef(r[3])) s.Clef2 = r[3];
  if (clef(r[4])) s.Clef3 = r[4];
  // Ledger lines are stored plus one, so a byte of 5 means 4 lines and 0 means nothing stored.
  if (r[5] >= 1 && r[5] <= 14) s.LedgerAbove = r[5] - 1;
  if (r[6] >= 1 && r[6] <= 14) s.LedgerBelow = r[6] - 1;
  // Both limits and their order must hold before either byte is used; otherwise the whole pair is
  // rewritten from the current range, so record and settings agree.
  if (r[7] >= 21 && r[7] <= 106 && r[8] >= 23 && r[8] <= 108 && r[8] > r[7])
    s.RangeWord = static_cast<uint16_t>(r[7] | (r[8] << 8));
  else {
    r[7] = s.RangeLow();
    r[8] = s.RangeHigh();
  }
  if (r[9] >= 3 && r[9] <= 24) s.MaxInterval = r[9];
  s.IntervalMask = r.IntervalMask();
  if (r[10] >= 1 && r[10] <= 4) s.FrameColour = r[10];
  // These switches have no out-of-range value to reveal a missing record, so they are taken only
  // when the record is valid.
  if (s.RecordValid) {
    s.Solution = r[11] != 0;
    s.QuickAccidentals = r[14] != 0;
    s.ColourCorrection = r[16] != 0;
    s.Adaptor = r[18] != 0;
    s.AutoSaveParams = r[19] != 0;
  }
  // These last two checks also cover values that came from the pupil's fields or the registry. An
  // advance above 20 becomes 0, not 20.
  if (s.StoredTempo < 40) s.StoredTempo = 90;
  if (s.Advance > 20) s.Advance = 0;
}

TMelodySettings LoadMelodySettings(const TUser& user, uint8_t answerMode) {
  TMelodySettings s = DefaultMelodySettings();
  s.AnswerMode = answerMode;
  if (user.Code != 0) {
    const TUserRow row = ReadUserRow(user.Name);
    // Without a row the defaults stay in force, and the common steps below still run on them.
    if (row.Found) {
      s.ResultsAutoSave = row.AutoSaveResult;
      if (row.Instrument != 0) s.MelodyInstrument = static_cast<uint16_t>(row.Instrument);
      if (row.VoiceInstruments != 0) UnpackVoices(row.VoiceInstruments, s.VoiceInstruments);
      ApplyReadingFields(row.Reading, s);
      s.RecordValid = DecodeStoredRecord(row, s.Record);
    }
  } else {
    ReadRegistryReading(s);
    s.MelodyInstrument = 1;
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(kKey)) {
      s.MelodyInstrument = static_cast<uint16_t>(reg.ReadInteger(QStringLiteral("Instrument")).value_or(1));
      if (const auto v = reg.ReadInteger(QStringLiteral("VoiceInst"))) UnpackVoices(static_cast<uint32_t>(*v), s.VoiceInstruments);
      if (const auto t = reg.ReadInteger(QStringLiteral("MeloTempo"))) s.StoredTempo = static_cast<uint8_t>(*t);
      if (const auto a = reg.ReadInteger(QStringLiteral("MeloAdvance"))) s.Advance = static_cast<uint8_t>(*a);
      // The presence of the value alone marks the record valid; the range checks on its bytes
      // follow in ApplyMelodyRecord.
      if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param4"))) {
        ReadRecordBytes(*bytes, s.Record.Bytes);
        s.RecordValid = true;
      }
    }
  }
  ReadSoftSound(s);
  // A reading counts its own notes: the stored read size, else the record's.
  if (s.RecordValid && s.ReadSize == 0) s.ReadSize = s.Record[20];
  // This has to run before the reading block, which replaces the NoteCount and Clef1 just taken
  // from the record.
  ApplyMelodyRecord(s);
  if (s.Reading()) {
    // A read size of 1 or 2 is ignored and the record's count stands; 25 would be cut to 20.
    if (s.ReadSize > 2) s.NoteCount = std::clamp<uint8_t>(s.ReadSize, 3, 20);
    // The clef of the reading: the one kept for the instrument or the voice.
    if (s.Instrumental() && s.InstrumentClef >= 2 && s.InstrumentClef <= 8) s.Clef1 = s.InstrumentClef;
    else if (s.Vocal() && s.VocalClef >= 2 && s.VocalClef <= 8) s.Clef1 = s.VocalClef;
  }
  return s;
}

// Writes the bits as binary text, padded on the left to nine digits, for Selected to index. The
// value 5 gives 000000101, which selects groups 7 and 9; a value above 511 makes the text longer
// and shifts the group positions.
QString MelodySaveMask(uint32_t bits) { return QString::number(bits, 2).rightJustified(9, QLatin1Char('0')); }

// The mask decides which groups of settings enter the record; bytes of unselected groups keep
// their previous content. The record in s is changed even if the write then fails.
bool SaveMelodySettings(const TUser& user, TMelodySettings& s, const QString& mask) {
  TIntonationMelodyParams& r = s.Record;
  if (Selected(mask, msgNoteCount)) r[20] = s.NoteCount;
  // Unlike the other groups, leaving this one out of the mask clears the flag, both in the record
  // and in the settings.
  r[19] = Selected(mask, msgAutoSave) ? 1 : 0;
  s.AutoSaveParams = r[19] != 0;
  if (Selected(mask, msgStaves)) {
    // Taken from SavedDoubleStaff, so a change to DoubleStaff alone does not reach the record.
    r[0] = s.SavedDoubleStaff;
    r[1] = s.Clef1;
    r[2] = s.Clef4;
    r[3] = s.Clef2;
    r[4] = s.Clef3;
  }
  if (Selected(mask, msgLedgerLines)) {
    r[5] = s.LedgerAbove + 1;
    r[6] = s.LedgerBelow + 1;
  }
  if (Selected(mask, msgRange)) {
    r[7] = s.RangeLow();
    r[8] = s.RangeHigh();
  }
  if (Selected(mask, msgMaxInterval)) {
    r[9] = s.MaxInterval;
    r.SetIntervalMask(s.IntervalMask);
  }
  if (Selected(mask, msgFrameColour)) r[10] = s.FrameColour;
  if (Selected(mask, msgCommands)) {
    r[11] = s.Solution;
    r[14] = s.QuickAccidentals;
    r[16] = s.ColourCorrection;
    r[18] = s.Adaptor;
  }
  // Scale and tonic are stored whatever the mask says.
  r[26] = s.ScaleKind;
  r[27] = s.Tonic;
  {
    // The software sound is the desktop's, for pupils as for the desktop user.
    TRegistry soft(RegistryRoot::CurrentUser);
    if (soft.OpenKey(kKey, true)) WriteSoftSound(soft, s);
  }
  if (user.Code != 0) {
    // The flags make DecodeStoredRecord take its second path, without the padding of short texts.
    // The packed voices go in as 64 bits because a top byte of 128 or more would turn a 32-bit
    // integer negative.
    QVariantMap values{{QStringLiteral("MeloInstrument"), int(s.MelodyInstrument)},
                       {QStringLiteral("MeloVoiceInstr"), qint64(PackVoices(s.VoiceInstruments))},
                       {QStringLiteral("MeloParmvalide"), false},
                       {QStringLiteral("MeloParm2Valide"), true},
                       {QStringLiteral("CantaboParam"), EncodeMelodyParams(r)},
                       {QStringLiteral("MeloTempo"), int(s.StoredTempo)},
                       {QStringLiteral("MeloAdvance"), int(s.Advance)},
                       {QStringLiteral("VocalRange"), qint64(VocalRangeToStored(s.VocalRange))},
                       {QStringLiteral("VocalVolume"), s.VocalVolume},
                       {QStringLiteral("VocalAttac"), s.VocalAttack},
                       {QStringLiteral("FilterOn"), s.FilterOn},
                       {QStringLiteral("FilterBandPass"), qint64(s.FilterBandPass)},
                       {QStringLiteral("BoosterOn"), s.BoosterOn},
                       {QStringLiteral("BoosterCoef"), int(s.BoosterCoef)},
                       {QStringLiteral("InstrumentalRange"), int(s.InstrumentalRange)},
                       {QStringLiteral("Transposition"), int(s.Transposition)}};
    // In a reading the note count and first clef are stored under names of their own, from which
    // LoadMelodySettings puts them back over the record's values.
    if (s.Reading()) values.insert(QStringLiteral("MeloReadSize"), int(s.NoteCount));
    if (s.Instrumental()) values.insert(QStringLiteral("CleInst"), int(s.Clef1));
    if (s.Vocal()) values.insert(QStringLiteral("CleVocal"), int(s.Clef1));
    return WritePupilFields(user, values);
  }
  TRegistry root(RegistryRoot::CurrentUser);
  if (root.OpenKey(ExerciseRegistryKey(), true)) {
    root.WriteInteger(QStringLiteral("VocalRange"), static_cast<int32_t>(VocalRangeToStored(s.VocalRange)));
    root.WriteInteger(QStringLiteral("VocalVolume"), s.VocalVolume);
    root.WriteInteger(QStringLiteral("VocalAttac"), s.VocalAttack);
    root.WriteInteger(QStringLiteral("FilterOn"), s.FilterOn ? 1 : 0);
    root.WriteInteger(QStringLiteral("FilterBandPass"), static_cast<int32_t>(s.FilterBandPass));
    root.WriteInteger(QStringLiteral("Tempered"), s.Tempered);
    root.WriteInteger(QStringLiteral("BoosterOn"), s.BoosterOn ? 1 : 0);
    root.WriteInteger(QStringLiteral("BoosterCoef"), s.BoosterCoef);
    root.WriteInteger(QStringLiteral("InstRange"), s.InstrumentalRange);
    root.WriteInteger(QStringLiteral("Transposition"), s.Transposition);
    if (s.Instrumental()) root.WriteInteger(QStringLiteral("InstumentKey"), s.Clef1);
    else if (s.Vocal()) root.WriteInteger(QStringLiteral("VocalKey"), s.Clef1);
  }
  // The result depends on this sub-key and the final record write; failing to open the parent key
  // above only skips its values.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  if (Selected(mask, msgInstrument)) {
    reg.WriteInteger(QStringLiteral("Instrument"), s.MelodyInstrument);
    reg.WriteInteger(QStringLiteral("VoiceInst"), static_cast<int32_t>(PackVoices(s.VoiceInstruments)));
  }
  if (s.Reading()) reg.WriteInteger(QStringLiteral("ReadSize"), s.NoteCount);
  reg.WriteInteger(QStringLiteral("MeloTempo"), s.StoredTempo);
  reg.WriteInteger(QStringLiteral("MeloAdvance"), s.Advance);
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(r.Bytes));
}

// Resets the first 20 record bytes, except the two clefs in bytes 3 and 4, and stores the record.
// Bytes from 20 on, among them note count, scale and tonic, are kept. The working fields of s do
// not change until the record is applied or loaded again.
bool SaveDefaultMelodySettings(const TUser& user, TMelodySettings& s) {
  TIntonationMelodyParams& r = s.Record;
  const uint8_t keep3 = r[3], keep4 = r[4];
  // In record form: double staff, clefs 2 and 8, ledger bytes 5 for 4 lines each, range 40 to 84,
  // largest interval 12. The zeros at positions 3 and 4 are overwritten by the kept clefs.
  const uint8_t defaults[20] = {1, 2, 8, 0, 0, 5, 5, 40, 84, 12, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) r[static_cast<size_t>(i)] = defaults[i];
  r[3] = keep3;
  r[4] = keep4;
  if (user.Code != 0)
    return WritePupilFields(user, {{QStringLiteral("MeloInstrument"), int(s.MelodyInstrument)},
                               {QStringLiteral("MeloVoiceInstr"), qint64(kDefaultVoiceInstruments)},
                               {QStringLiteral("MeloParmvalide"), false},
                               {QStringLiteral("MeloParm2Valide"), true},
                               {QStringLiteral("CantaboParam"), EncodeMelodyParams(r)}});
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  reg.WriteInteger(QStringLiteral("Instrument"), 1);
  reg.WriteInteger(QStringLiteral("VoiceInst"), static_cast<int32_t>(kDefaultVoiceInstruments));
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(r.Bytes));
}

// Patches byte 19 in the record as stored, rather than writing the one in memory, so other unsaved
// edits are not saved along with the flag.
bool SaveMelodyAutoSaveParamsFlag(const TUser& user, TMelodySettings& s) {
  if (user.Code != 0) {
    // This copy is the fallback: if the stored text does not decode, the record in memory is
    // written with the new flag.
    TIntonationMelodyParams stored = s.Record;
    const TUserRow row = ReadUserRow(user.Name);
    if (!row.Found) return false;
    DecodeStoredRecord(row, stored);
    stored[19] = s.AutoSaveParams;
    s.Record[19] = s.AutoSaveParams;
    return WritePupilFields(user, {{QStringLiteral("MeloParmvalide"), false},
                               {QStringLiteral("MeloParm2Valide"), true},
                               {QStringLiteral("CantaboParam"), EncodeMelodyParams(stored)}});
  }
  // Without a stored record there is nothing to correct: nothing is written.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true) || !reg.ReadBinaryData(QStringLiteral("Param4"))) return false;
  TIntonationMelodyParams stored = s.Record;
  if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param4"))) ReadRecordBytes(*bytes, stored.Bytes);
  stored[19] = s.AutoSaveParams;
  // The record in memory gets the flag too, so it agrees with the stored one.
  s.Record[19] = s.AutoSaveParams;
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(stored.Bytes));
}

void FillMelodyResult(TResultat& r, const TMelodyGenerator& g, int voices, bool polyphonic, int answerMode,
                      const TMelodySettings& s) {
  // Polyphony takes precedence over the answer mode, so four voices give "Cantabo 4 voix" in any
  // mode.
  if (polyphonic)
    r.SessionName = QStringLiteral("Cantabo %1 voix").arg(voices);
  else if (answerMode == 3 || answerMode == 5)
    r.SessionName = QStringLiteral("Cantabo instr");
  else if (answerMode == 4)
    r.SessionName = QStringLiteral("Cantabo vocal");
  else
    r.SessionName = QStringLiteral("Cantabo 1 voix");
  r.SessionDate = g.SessionDate;
  r.SessionStart = g.SessionTime;
  r.Questions = g.QuestionCount;
  r.Answers = g.AnswerCount;
  r.WrongAnswers = g.SessionWrongNotes;
  // The subtraction is done in int and floored at zero, since wrong notes can outnumber answers: 5
  // answers with 7 wrong notes give 0, not a wrapped 16-bit number.
  r.RightAnswers = static_cast<uint16_t>(std::max(0, int(g.AnswerCount) - int(g.SessionWrongNotes)));
  r.Mark = g.Score;
  r.RangeLow = s.RangeLow();
  r.RangeHigh = s.RangeHigh();
  // Intervals are indexed from 1 to 24, element 0 being left alone; a non-zero weight counts as
  // chosen.
  for (int i = 1; i <= 24; ++i) r.IntervalChoice[static_cast<size_t>(i)] = g.IntervalWeights[static_cast<size_t>(i)] != 0;
  QString key, kind;
  SpelledPitchName(g.KeyIndex, key);
  ScaleTypeName(g.ScaleKind, kind);
  r.ScaleName = key + QStringLiteral("  ") + kind;
  // A session with no answers is marked as saved already, although nothing is written here.
  // Otherwise the flag keeps the value the caller gave it.
  if (r.Answers == 0) r.Saved = true;
}

}  // namespace vocaris
