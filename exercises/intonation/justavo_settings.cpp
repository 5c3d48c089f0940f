/*
 * Moves the intonation settings between a TJustavoSettings and their store, which is the pupil's
 * row when user.Code is not 0 and the current user's registry otherwise. Loading starts from the
 * struct's defaults, reads the byte record and then unpacks it into the separate fields behind
 * range checks. Saving runs the other way: the groups chosen by a mask are packed into the record,
 * which is then stored whole, as a 32-byte text in the row or as binary in the registry. Resetting
 * and the auto-save flag work on a copy or on a freshly read record, so the caller's settings stay
 * as they were.
 */
#include "exercises/intonation/justavo_settings.h"

#include <QVariant>
#include <algorithm>

#include "dbstructure/user.h"
#include "exercises/frame/pupil_settings.h"
#include "exercises/melody/melody_settings.h"
#include "platform/registry.h"

namespace vocaris {

namespace {

const QString kJustavoKey = ExerciseRegistryKey(QStringLiteral("Justavo"));

// Groups count from 1 and characters from 0, so group 3 reads mask[2]. A group past the end of a
// short or empty mask counts as not chosen: with "110", group 4 is false.
bool JustavoGroup(const QString& mask, int group) {
  return group >= 1 && group <= mask.size() && mask[group - 1] == QLatin1Char('1');
}

// The record as a pupil's row stores it; false when there is none.
bool ReadJustavoRowRecord(const QVariantList& v, TIntonationMelodyParams& record) {
  // Relies on the caller asking for the two flags and the text as its first three fields, in that
  // order; later fields are ignored here. Either flag is enough for a record to exist.
  const bool valid = v[0].toBool(), valid2 = v[1].toBool();
  // The row pads the text with NUL bytes to its fixed length, so it is cut at the first one before
  // its length is tested or it is decoded.
  QString text = QString::fromLatin1(v[2].toByteArray());
  if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
  if (valid) {
    // With the first flag set, a text of exactly 32 characters gets six zeros, so that 38 reach
    // the decoder. With only the second flag the text is decoded as it stands.
    if (text.size() == 32) text += QStringLiteral("000000");
  } else if (!valid2) {
    return false;
  }
  return DecodeIntonationParams(text, record);
}

// Stores the first flag false and the second true, so ReadJustavoRowRecord later decodes this text
// without appending zeros to it.
QVariantMap JustavoRowValues(const TJustavoSettings& s) {
  QByteArray text = EncodeIntonationParams(s.Record).toLatin1();
  text.resize(32, '\0');  // the field's fixed length
  return {{QStringLiteral("Instrument"), s.Instrument},
          {QStringLiteral("IntonParmValide"), false},
          {QStringLiteral("IntonParm2Valide"), true},
          {QStringLiteral("JustavoParam"), text},
          {QStringLiteral("VocalRange"), VocalRangeToStored(s.VocalRange)},
          {QStringLiteral("VocalVolume"), s.SupportVolume},
          {QStringLiteral("VocalAttac"), s.VocalAttack},
          {QStringLiteral("FilterOn"), s.FilterOn},
          {QStringLiteral("FilterBandPass"), s.FilterBandPass},
          {QStringLiteral("BoosterOn"), s.BoosterOn},
          {QStringLiteral("BoosterCoef"), s.BoosterCoef}};
}

// Works on its own copy of the record. Bytes missing from the table (3, 4, 20, 21, 26 and 27) keep
// the values passed in, so a reset leaves the scale type and the tonic alone. The values are in
// stored form: the 5 in byte 5 means four ledger lines, and bytes 7 and 8 give the range 40 to 84.
TIntonationMelodyParams DefaultJustavoRecord(TIntonationMelodyParams r) {
  const std::pair<int, uint8_t> bytes[] = {{0, 1},  {1, 2},  {2, 8},  {5, 5},  {6, 5},  {7, 40}, {8, 84},
                                           {9, 12}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 0}, {15, 1},
                                           {16, 0}, {17, 0}, {18, 0}, {19, 0}, {22, 0}, {23, 0}, {24, 0},
                                           {25, 0}, {28, 1}};
  for (const auto& [i, v] : bytes) r[static_cast<size_t>(i)] = v;
  return r;
}

}  // namespace

// For the checked bytes, a value outside its limits leaves the field as it was, so the defaults
// must already be in place when this runs.
void ApplyJustavoRecord(TJustavoSettings& s) {
  const TIntonationMelodyParams& r = s.Record;
  s.DoubleStaves = r[0] != 0;
  if (r[1] >= 2 && r[1] <= 8) s.Clef1 = r[1];
  if (r[2] >= 2 && r[2] <= 8) s.Clef2 = r[2];
  // Ledger lines are stored one higher than they are used: 5 gives 4 lines and 1 gives none, while
  // 0 is out of range and changes nothing.
  if (r[5] >= 1 && r[5] <= 14) s.LinesAbove = static_cast<uint8_t>(r[5] - 1);
  if (r[6] >= 1 && r[6] <= 14) s.LinesBelow = static_cast<uint8_t>(r[6] - 1);
  // Both ends are tested together, so the range is replaced whole or not at all. 60 and 84 give 60
  // | (84 << 8) = 21564; 84 and 84 are refused because the low note must be below the high one.
  if (r[7] >= 21 && r[7] <= 106 && r[8] >= 23 && r[8] <= 108 && r[7] < r[8])
    s.Range = static_cast<uint16_t>(r[7] | (r[8] << 8));
  if (r[9] >= 3 && r[9] <= 24) s.MaxInterval = r[9];
  if (r[10] >= 1 && r[10] <= 4) s.FrameColour = r[10];
  s.Solution = r[11] != 0;
  s.AutoMatic = r[12] != 0;
  s.ReplayAuto = r[13] != 0;
  s.QuickAccidental = r[14] != 0;
  s.DiapasonAuto = r[15] != 0;
  s.ColourCorrection = r[16] != 0;
  s.Mute = r[17] != 0;
  s.Adaptator = r[18] != 0;
  s.AutoSaveSettings = r[19] != 0;
  s.InstrumentalDictation = r[21] != 0;
  s.IntervalMask = r.IntervalMask() & 0xFFFFFF;
  // The scale type is brought into 1..10 instead of being skipped: 0 becomes 1, 7 stays 7 and 12
  // becomes 10.
  s.ScaleType = r[26] == 0 ? 1 : std::min<uint8_t>(r[26], 10);
  if (r[27] <= 20) s.Tonic = r[27];
  s.SoundSupport = r[28] != 0;
}

TJustavoSettings LoadJustavoSettings(const TUser& user) {
  TJustavoSettings s;
  // A zeroed record would hold tonic 0, which is a valid key index, so both bytes start at 1 to
  // agree with the field defaults when no record is stored.
  s.Record[26] = 1;
  s.Record[27] = 1;
  if (user.Code != 0) {
    s.AutoSaveResultEnabled = true;
    // The indexes into v below follow the order of this list; a field inserted in the middle
    // shifts every index after it.
    const auto v = ReadPupilFields(
        user.Name, {QStringLiteral("IntonParmValide"), QStringLiteral("IntonParm2Valide"), QStringLiteral("JustavoParam"),
                    QStringLiteral("AutoSaveResult"), QStringLiteral("Instrument"), QStringLiteral("VocalRange"),
                    QStringLiteral("VocalVolume"), QStringLiteral("FilterOn"), QStringLiteral("FilterBandPass"),
                    QStringLiteral("BoosterOn"), QStringLiteral("BoosterCoef")});
    if (v) {
      s.RecordLoaded = ReadJustavoRowRecord(*v, s.Record);
      s.AutoSaveResult = (*v)[3].toBool();
      if ((*v)[4].toInt() != 0) s.Instrument = static_cast<uint8_t>((*v)[4].toInt());
      if (!(*v)[5].isNull()) s.VocalRange = StoredVocalRangeToWord((*v)[5].toUInt(), s.VocalRange);
      // A null column keeps the default volume; a stored number is held to the MIDI range 0..127.
      if (!(*v)[6].isNull()) s.SupportVolume = static_cast<uint8_t>(std::clamp((*v)[6].toInt(), 0, 127));
      s.FilterOn = (*v)[7].toBool();
      if ((*v)[8].toUInt() != 0) s.FilterBandPass = (*v)[8].toUInt();
      s.BoosterOn = (*v)[9].toBool();
      s.BoosterCoef = static_cast<uint8_t>(std::clamp((*v)[10].toInt(), 0, 3));
    }
  } else {
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(ExerciseRegistryKey())) {
      s.Instrument = static_cast<uint8_t>(reg.ReadInteger(QStringLiteral("Instrument")).value_or(1));
      // The registry keeps the low note in the high byte, so the two bytes are swapped: 0x3543
      // becomes 53 | (67 << 8), low note 53 and high note 67.
      if (const auto r = reg.ReadInteger(QStringLiteral("VocalRange")))
        s.VocalRange = static_cast<uint16_t>(((*r >> 8) & 0xFF) | ((*r & 0xFF) << 8));
      if (const auto r = reg.ReadInteger(QStringLiteral("VocalVolume")))
        s.SupportVolume = static_cast<uint8_t>(std::clamp(*r, 0, 127));
      if (const auto r = reg.ReadInteger(QStringLiteral("VocalAttac"))) s.VocalAttack = *r;
      if (const auto r = reg.ReadInteger(QStringLiteral("FilterOn"))) s.FilterOn = *r != 0;
      if (const auto r = reg.ReadInteger(QStringLiteral("BoosterOn"))) s.BoosterOn = *r != 0;
      if (const auto r = reg.ReadInteger(QStringLiteral("BoosterCoef")))
        s.BoosterCoef = static_cast<uint8_t>(std::clamp(*r, 0, 3));
      if (const auto r = reg.ReadInteger(QStringLiteral("FilterBandPass"))) s.FilterBandPass = static_cast<uint32_t>(*r);
    }
    if (reg.OpenKeyReadOnly(kJustavoKey)) {
      if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param4"))) {
        ReadRecordBytes(*bytes, s.Record.Bytes);
        s.RecordLoaded = true;
      }
    }
  }
  // Only a record that was really read is unpacked. Unpacking the empty one would switch off
  // settings whose default is on, such as Solution and Mute.
  if (s.RecordLoaded) ApplyJustavoRecord(s);
  return s;
}

// Bytes of a group that is not in the mask keep what the record already held, so a partial save
// writes the earlier values back for them.
void FillJustavoRecord(TJustavoSettings& s, const QString& mask) {
  TIntonationMelodyParams& r = s.Record;
  if (JustavoGroup(mask, jsgCommands)) {
    r[11] = s.Solution;
    r[12] = s.AutoMatic;
    r[13] = s.ReplayAuto;
    r[14] = s.QuickAccidental;
    r[15] = s.DiapasonAuto;
    r[16] = s.ColourCorrection;
    r[17] = s.Mute;
    r[18] = s.Adaptator;
    r[21] = s.InstrumentalDictation;
    r[28] = s.SoundSupport;
    r.SetIntervalMask(s.IntervalMask & 0xFFFFFF);
  }
  if (JustavoGroup(mask, jsgFrameColour)) r[10] = s.FrameColour;
  if (JustavoGroup(mask, jsgMaxInterval)) r[9] = s.MaxInterval;
  if (JustavoGroup(mask, jsgRange)) {
    r[7] = static_cast<uint8_t>(s.Range & 0xFF);
    r[8] = static_cast<uint8_t>(s.Range >> 8);
  }
  if (JustavoGroup(mask, jsgLedgerLines)) {
    r[5] = static_cast<uint8_t>(s.LinesAbove + 1);
    r[6] = static_cast<uint8_t>(s.LinesBelow + 1);
  }
  if (JustavoGroup(mask, jsgStaves)) {
    r[0] = s.DoubleStaves;
    r[1] = s.Clef1;
    r[2] = s.Clef2;
  }
  // Byte 19 comes from the mask itself, not from s.AutoSaveSettings: any mask without "1" as its
  // eighth character stores automatic saving as off. The scale type and tonic below are written
  // whatever the mask says.
  r[19] = JustavoGroup(mask, jsgAutoSave) ? 1 : 0;
  r[26] = s.ScaleType;
  r[27] = s.Tonic;
}

bool SaveJustavoSettings(const TUser& user, TJustavoSettings& s, const QString& mask) {
  // The record inside s is updated before anything is stored, so it keeps the new bytes even when
  // the function returns false.
  FillJustavoRecord(s, mask);
  if (user.Code != 0) return WritePupilFields(user, JustavoRowValues(s));
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(ExerciseRegistryKey(), true)) return false;
  if (JustavoGroup(mask, jsgInstrument)) reg.WriteInteger(QStringLiteral("Instrument"), s.Instrument);
  reg.WriteInteger(QStringLiteral("VocalRange"), static_cast<int32_t>(VocalRangeToStored(s.VocalRange)));
  reg.WriteInteger(QStringLiteral("FilterOn"), s.FilterOn);
  reg.WriteInteger(QStringLiteral("FilterBandPass"), static_cast<int32_t>(s.FilterBandPass));
  reg.WriteInteger(QStringLiteral("VocalVolume"), s.SupportVolume);
  reg.WriteInteger(QStringLiteral("BoosterOn"), s.BoosterOn);
  reg.WriteInteger(QStringLiteral("BoosterCoef"), s.BoosterCoef);
  // The general values above are already written at this point; false here means that only the
  // record was not stored.
  if (!reg.OpenKey(kJustavoKey, true)) return false;
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(s.Record.Bytes));
}

bool ResetStoredJustavoSettings(const TUser& user, const TJustavoSettings& current) {
  TJustavoSettings s = current;
  s.Record = DefaultJustavoRecord(current.Record);
  if (user.Code != 0) {
    QByteArray text = EncodeIntonationParams(s.Record).toLatin1();
    text.resize(32, '\0');
    return WritePupilFields(user, {{QStringLiteral("Instrument"), s.Instrument},
                                   {QStringLiteral("IntonParmValide"), false},
                                   {QStringLiteral("IntonParm2Valide"), true},
                                   {QStringLiteral("JustavoParam"), text}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(ExerciseRegistryKey(), true)) return false;
  reg.WriteInteger(QStringLiteral("Instrument"), 1);
  if (!reg.OpenKey(kJustavoKey, true)) return false;
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(s.Record.Bytes));
}

bool SaveJustavoAutoSaveFlag(const TUser& user, bool on) {
  if (user.Code != 0) {
    // The record is stored as one text, so changing one byte means reading the whole first. If the
    // row can't be read, nothing is written.
    const auto v = ReadPupilFields(
        user.Name, {QStringLiteral("IntonParmValide"), QStringLiteral("IntonParm2Valide"), QStringLiteral("JustavoParam")});
    if (!v) return false;
    TIntonationMelodyParams record{};
    record[26] = record[27] = 1;
    ReadJustavoRowRecord(*v, record);
    record[19] = on;
    QByteArray text = EncodeIntonationParams(record).toLatin1();
    text.resize(32, '\0');
    return WritePupilFields(user, {{QStringLiteral("IntonParmValide"), false},
                                   {QStringLiteral("IntonParm2Valide"), true},
                                   {QStringLiteral("JustavoParam"), text}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kJustavoKey, true)) return false;
  TIntonationMelodyParams record{};
  // The same read, change and write as for a pupil: the other bytes come from the stored value, or
  // stay zero when there is none.
  if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param4"))) ReadRecordBytes(*bytes, record.Bytes);
  record[19] = on;
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(record.Bytes));
}

}  // namespace vocaris
