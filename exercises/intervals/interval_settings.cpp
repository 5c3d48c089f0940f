/*
 * Loads and stores the interval window's settings in one of two places chosen by the user code:
 * the pupil's row, or the registry key kKey when the code is 0. Both hold the same 8-byte record,
 * encoded as text in the row and binary in the registry. Loading fills the record first, and
 * ApplyIntervalRecord then spreads it over the named fields; saving copies the chosen fields back
 * into the record before writing it.
 */
#include "exercises/intervals/interval_settings.h"

#include <QVariant>

#include "dbstructure/user.h"
#include "exercises/frame/pupil_settings.h"
#include "platform/registry.h"

namespace vocaris {

namespace {

const QString kKey = ExerciseRegistryKey(QStringLiteral("Spanivo"));

struct TUserRow {
  bool Found = false;
  bool AutoSaveResult = false;
  int Instrument = 0;
  int IESelect = 0;
  bool ParamValid = false;
  QString Param;
};

// The indices below follow the order of the names in this request, so the two must change
// together. Without a row, Found stays false and the other fields keep their defaults.
TUserRow ReadUserRow(const QString& name) {
  TUserRow row;
  const auto v = ReadPupilFields(name, {QStringLiteral("AutoSaveResult"), QStringLiteral("Instrument Inter"),
                                        QStringLiteral("IESelect"), QStringLiteral("InterParmvalide"),
                                        QStringLiteral("SpanivoParam")});
  if (!v) return row;
  row.Found = true;
  row.AutoSaveResult = (*v)[0].toBool();
  row.Instrument = (*v)[1].toInt();
  row.IESelect = (*v)[2].toInt();
  row.ParamValid = (*v)[3].toBool();
  row.Param = (*v)[4].toString();
  return row;
}

// Reads the key that ExerciseRegistryKey gives without a name, not kKey, and falls back to 1 when
// the key or the value is missing.
int RegistryInstrument() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(ExerciseRegistryKey())) return 1;
  return reg.ReadInteger(QStringLiteral("Instrument")).value_or(1);
}

}  // namespace

void ApplyIntervalRecord(TIntervalWindowSettings& s) {
  const TIntervalParams& r = s.Record;
  // A refused pair leaves both limits as they were: 40 and 84 pass, 60 and 60 fail the last test.
  // The options below are taken in either case.
  if (r[1] >= 21 && r[1] <= 106 && r[2] >= 23 && r[2] <= 108 && r[1] < r[2]) {
    s.RangeLow = r[1];
    s.RangeHigh = r[2];
  }
  s.AutoMatique = r[4] != 0;
  s.RejouerAuto = r[5] != 0;
  s.Adaptator = r[6] != 0;
  s.AutoSaveSettings = r[7] != 0;
}

TIntervalWindowSettings LoadIntervalSettings(const TUser& user) {
  TIntervalWindowSettings s;
  bool valid = false;
  if (user.Code != 0) {
    const TUserRow row = ReadUserRow(user.Name);
    if (row.Found) {
      s.ResultsAutoSave = row.AutoSaveResult;
      if (row.Instrument != 0) s.Instrument = static_cast<uint8_t>(row.Instrument);
      s.IESelect = static_cast<uint16_t>(row.IESelect);
      // The record counts only if the row marks it valid and its text decodes; otherwise the named
      // fields keep their defaults.
      if (row.ParamValid) valid = DecodeIntervalParams(row.Param, s.Record);
    }
  } else {
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(kKey)) {
      s.Instrument = static_cast<uint8_t>(reg.ReadInteger(QStringLiteral("Instrument")).value_or(1));
      // A value of another size is not ours: the record stays as it was.
      if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param")); bytes && bytes->size() == 8)
        for (int i = 0; i < 8; ++i) s.Record[static_cast<size_t>(i)] = static_cast<uint8_t>((*bytes)[i]);
      if (const auto mask = reg.ReadInteger(QStringLiteral("ISelect"))) s.IESelect = static_cast<uint16_t>(*mask);
      valid = true;
    }
  }
  if (valid) ApplyIntervalRecord(s);
  return s;
}

// The groups combine as bits: 34 (2 + 32) sets byte 7 and stores the range, leaving bytes 4 to 6
// alone. The record in `s` changes before the write, so it holds the new bytes even when the
// result is false.
bool SaveIntervalSettings(const TUser& user, TIntervalWindowSettings& s, uint32_t groups) {
  TIntervalParams& r = s.Record;
  r[7] = (groups & isgAutoSave) ? 1 : 0;
  if (groups & isgRange) {
    r[1] = s.RangeLow;
    r[2] = s.RangeHigh;
  }
  if (groups & isgCommands) {
    r[4] = s.AutoMatique;
    r[5] = s.RejouerAuto;
    r[6] = s.Adaptator;
  }
  if (user.Code != 0) {
    QVariantMap values{{QStringLiteral("InterParmvalide"), true},
                       {QStringLiteral("SpanivoParam"), EncodeIntervalParams(r)},
                       {QStringLiteral("IESelect"), int(s.IESelect)}};
    if (groups & isgInstrument) values.insert(QStringLiteral("Instrument Inter"), int(s.Instrument));
    return WritePupilFields(user, values);
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  if (groups & isgInstrument) reg.WriteInteger(QStringLiteral("Instrument"), s.Instrument);
  reg.WriteInteger(QStringLiteral("ISelect"), s.IESelect);
  return reg.WriteBinaryData(QStringLiteral("Param"), RecordBytes(r.Bytes));
}

// Works without a settings record, so a window that is already open must load again to take over
// these values.
bool SaveDefaultIntervalSettings(const TUser& user) {
  const int instrument = RegistryInstrument();
  TIntervalParams r;
  r.Bytes = {static_cast<uint8_t>(instrument), 40, 84, 1, 1, 1, 0, 0};
  if (user.Code != 0)
    return WritePupilFields(user, {{QStringLiteral("Instrument Inter"), instrument},
                               {QStringLiteral("InterParmvalide"), true},
                               {QStringLiteral("SpanivoParam"), EncodeIntervalParams(r)}});
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  reg.WriteInteger(QStringLiteral("Instrument"), instrument);
  return reg.WriteBinaryData(QStringLiteral("Param"), RecordBytes(r.Bytes));
}

bool SaveIntervalAutoSaveFlag(const TUser& user, TIntervalWindowSettings& s) {
  if (user.Code != 0) {
    // The window's record is only the fallback: a valid stored one replaces it, so that bytes 0 to
    // 6 go back as they were stored.
    TIntervalParams stored = s.Record;
    const TUserRow row = ReadUserRow(user.Name);
    if (!row.Found) return false;
    if (row.ParamValid) DecodeIntervalParams(row.Param, stored);
    stored[7] = s.AutoSaveSettings;
    s.Record[7] = s.AutoSaveSettings;
    return WritePupilFields(user, {{QStringLiteral("InterParmvalide"), true},
                               {QStringLiteral("SpanivoParam"), EncodeIntervalParams(stored)}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  TIntervalParams stored = s.Record;
  if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param")); bytes && bytes->size() == 8)
    for (int i = 0; i < 8; ++i) stored[static_cast<size_t>(i)] = static_cast<uint8_t>((*bytes)[i]);
  // Both records get the flag, so a later full save from `s` agrees with what is stored here.
  stored[7] = s.AutoSaveSettings;
  s.Record[7] = s.AutoSaveSettings;
  return reg.WriteBinaryData(QStringLiteral("Param"), RecordBytes(stored.Bytes));
}

}  // namespace vocaris
