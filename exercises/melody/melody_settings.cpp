#include "exercises/melody/melody_settings.h"

#include <QSqlQuery>
#include <QVariant>
#include <memory>

#include "dbstructure/user.h"
#include "exercises/melody/melody_generators.h"
#include "notation/pitch_naming.h"
#include "platform/registry.h"
#include "shell/data_module.h"
#include "shell/session_report.h"

namespace vocaris {

namespace {

const QString kKey = QStringLiteral("Software\\Vocaris\\Cantabo");
constexpr uint32_t kDefaultVoiceInstruments = 1913198147;  // 0x72091643

struct TUserRow {
  bool Found = false;
  bool AutoSaveResult = false;
  int Instrument = 0;
  uint32_t VoiceInstruments = 0;
  bool ParamValid = false, Param2Valid = false;
  QString Param;
  int Tempo = 0;
};

TUserRow ReadUserRow(TDataModule1& module, const QString& name) {
  TUserRow row;
  QSqlQuery q(module.Base());
  q.prepare(QString::fromUtf8("SELECT \"AutoSaveResult\", \"MeloInstrument\", \"MeloVoiceInstr\", \"MeloParmvalide\", "
                              "\"MeloParm2Valide\", \"CantaboParam\", \"MeloTempo\" FROM VocarUser WHERE \"Prénom\" = ?"));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return row;
  row.Found = true;
  row.AutoSaveResult = q.value(0).toBool();
  row.Instrument = q.value(1).toInt();
  row.VoiceInstruments = static_cast<uint32_t>(q.value(2).toLongLong());
  row.ParamValid = q.value(3).toBool();
  row.Param2Valid = q.value(4).toBool();
  row.Param = q.value(5).toString();
  row.Tempo = q.value(6).toInt();
  return row;
}

bool WriteUserRow(const TUser& user, const QVariantMap& values) {
  TDataModuleUse module;
  if (!ReadUserRow(*module, user.Name).Found) return false;
  module->Table_User.Open();
  const bool ok = module->Table_User.Update({{QString::fromUtf8("Prénom"), user.Name}}, values);
  module->Table_User.Close();
  return ok;
}

// The stored record text as the pupil's row gives it; false when it does
// not decode (the record keeps its bytes).
bool DecodeStoredRecord(const TUserRow& row, TIntonationMelodyParams& record) {
  QString text = row.Param;
  bool valid = row.ParamValid;
  if (row.ParamValid) {
    if (text.size() == 35) text += QStringLiteral("0000000");
  } else {
    valid = row.Param2Valid;
  }
  if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
  return valid && DecodeMelodyParams(text, record);
}

QByteArray RecordBytes(const TIntonationMelodyParams& r) {
  return QByteArray(reinterpret_cast<const char*>(r.Bytes.data()), static_cast<int>(r.Bytes.size()));
}

void ReadRegistryRecord(const TRegistry& reg, TIntonationMelodyParams& r) {
  if (const auto bytes = reg.ReadBinaryData(QStringLiteral("Param4")))
    for (int i = 0; i < bytes->size() && i < static_cast<int>(r.Bytes.size()); ++i)
      r[static_cast<size_t>(i)] = static_cast<uint8_t>((*bytes)[i]);
}

uint32_t PackVoices(const std::array<uint8_t, 5>& v) {
  return (uint32_t(v[1]) << 24) | (uint32_t(v[2]) << 16) | (uint32_t(v[3]) << 8) | v[4];
}

void UnpackVoices(uint32_t packed, std::array<uint8_t, 5>& v) {
  v[1] = packed >> 24;
  v[2] = (packed >> 16) & 0xFF;
  v[3] = (packed >> 8) & 0xFF;
  v[4] = packed & 0xFF;
}

bool Selected(const QString& mask, int group) {
  return group >= 1 && group <= mask.size() && mask[group - 1] == QLatin1Char('1');
}

}  // namespace

TMelodySettings DefaultMelodySettings() { return TMelodySettings{}; }

void ApplyMelodyRecord(TMelodySettings& s) {
  TIntonationMelodyParams& r = s.Record;
  auto clef = [](uint8_t b) { return b >= 2 && b <= 8; };
  if (s.RecordValid) {
    s.DoubleStaff = s.SavedDoubleStaff = r[0] != 0;
    if (r[20] != 0) s.NoteCount = std::clamp<uint8_t>(r[20], 3, 20);
    if (r[26] >= 1 && r[26] <= 10) s.ScaleKind = r[26];
    if (r[27] <= 20) s.Tonic = r[27];
    s.StaffCount = s.DoubleStaff ? 2 : 1;
  } else {
    r[26] = s.ScaleKind == 0 ? 1 : s.ScaleKind;
    r[27] = s.Tonic;
  }
  if (clef(r[1])) s.Clef1 = r[1];
  if (clef(r[2])) s.Clef4 = r[2];
  if (clef(r[3])) s.Clef2 = r[3];
  if (clef(r[4])) s.Clef3 = r[4];
  if (r[5] >= 1 && r[5] <= 14) s.LedgerAbove = r[5] - 1;
  if (r[6] >= 1 && r[6] <= 14) s.LedgerBelow = r[6] - 1;
  if (r[7] >= 21 && r[7] <= 106 && r[8] >= 23 && r[8] <= 108 && r[8] > r[7])
    s.RangeWord = static_cast<uint16_t>(r[7] | (r[8] << 8));
  else {
    r[7] = s.RangeLow();
    r[8] = s.RangeHigh();
  }
  if (r[9] >= 3 && r[9] <= 24) s.MaxInterval = r[9];
  s.IntervalMask = r.IntervalMask();
  if (r[10] >= 1 && r[10] <= 4) s.FrameColour = r[10];
  if (s.RecordValid) {
    s.Solution = r[11] != 0;
    s.QuickAccidentals = r[14] != 0;
    s.ColourCorrection = r[16] != 0;
    s.Adaptor = r[18] != 0;
    s.AutoSaveParams = r[19] != 0;
  }
  if (s.StoredTempo < 40) s.StoredTempo = 90;
  if (s.Advance > 20) s.Advance = 0;
}

TMelodySettings LoadMelodySettings(const TUser& user) {
  TMelodySettings s = DefaultMelodySettings();
  if (user.Code != 0) {
    TDataModuleUse module;
    const TUserRow row = ReadUserRow(*module, user.Name);
    if (row.Found) {
      s.ResultsAutoSave = row.AutoSaveResult;
      if (row.Instrument != 0) s.MelodyInstrument = static_cast<uint16_t>(row.Instrument);
      if (row.VoiceInstruments != 0) UnpackVoices(row.VoiceInstruments, s.VoiceInstruments);
      if (row.Tempo > 0 && row.Tempo <= 255) s.StoredTempo = static_cast<uint8_t>(row.Tempo);
      s.RecordValid = DecodeStoredRecord(row, s.Record);
    }
  } else {
    s.MelodyInstrument = 1;
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(kKey)) {
      s.MelodyInstrument = static_cast<uint16_t>(reg.ReadInteger(QStringLiteral("Instrument")).value_or(1));
      if (const auto v = reg.ReadInteger(QStringLiteral("VoiceInst"))) UnpackVoices(static_cast<uint32_t>(*v), s.VoiceInstruments);
      if (const auto t = reg.ReadInteger(QStringLiteral("MeloTempo"))) s.StoredTempo = static_cast<uint8_t>(*t);
      if (const auto a = reg.ReadInteger(QStringLiteral("MeloAdvance"))) s.Advance = static_cast<uint8_t>(*a);
      if (reg.ReadBinaryData(QStringLiteral("Param4"))) {
        ReadRegistryRecord(reg, s.Record);
        s.RecordValid = true;
      }
    }
  }
  ApplyMelodyRecord(s);
  return s;
}

QString MelodySaveMask(uint32_t bits) { return QString::number(bits, 2).rightJustified(9, QLatin1Char('0')); }

bool SaveMelodySettings(const TUser& user, TMelodySettings& s, const QString& mask) {
  TIntonationMelodyParams& r = s.Record;
  if (Selected(mask, msgNoteCount)) r[20] = s.NoteCount;
  r[19] = Selected(mask, msgAutoSave) ? 1 : 0;
  s.AutoSaveParams = r[19] != 0;
  if (Selected(mask, msgStaves)) {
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
  r[26] = s.ScaleKind;
  r[27] = s.Tonic;
  if (user.Code != 0) {
    return WriteUserRow(user, {{QStringLiteral("MeloInstrument"), int(s.MelodyInstrument)},
                               {QStringLiteral("MeloVoiceInstr"), qint64(PackVoices(s.VoiceInstruments))},
                               {QStringLiteral("MeloParmvalide"), false},
                               {QStringLiteral("MeloParm2Valide"), true},
                               {QStringLiteral("CantaboParam"), EncodeMelodyParams(r)},
                               {QStringLiteral("MeloTempo"), int(s.StoredTempo)}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  if (Selected(mask, msgInstrument)) {
    reg.WriteInteger(QStringLiteral("Instrument"), s.MelodyInstrument);
    reg.WriteInteger(QStringLiteral("VoiceInst"), static_cast<int32_t>(PackVoices(s.VoiceInstruments)));
  }
  reg.WriteInteger(QStringLiteral("MeloTempo"), s.StoredTempo);
  reg.WriteInteger(QStringLiteral("MeloAdvance"), s.Advance);
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(r));
}

bool SaveDefaultMelodySettings(const TUser& user, TMelodySettings& s) {
  TIntonationMelodyParams& r = s.Record;
  const uint8_t keep3 = r[3], keep4 = r[4];
  const uint8_t defaults[20] = {1, 2, 8, 0, 0, 5, 5, 40, 84, 12, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) r[static_cast<size_t>(i)] = defaults[i];
  r[3] = keep3;
  r[4] = keep4;
  if (user.Code != 0)
    return WriteUserRow(user, {{QStringLiteral("MeloInstrument"), int(s.MelodyInstrument)},
                               {QStringLiteral("MeloVoiceInstr"), qint64(kDefaultVoiceInstruments)},
                               {QStringLiteral("MeloParmvalide"), false},
                               {QStringLiteral("MeloParm2Valide"), true},
                               {QStringLiteral("CantaboParam"), EncodeMelodyParams(r)}});
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true)) return false;
  reg.WriteInteger(QStringLiteral("Instrument"), 1);
  reg.WriteInteger(QStringLiteral("VoiceInst"), static_cast<int32_t>(kDefaultVoiceInstruments));
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(r));
}

bool SaveMelodyAutoSaveParamsFlag(const TUser& user, TMelodySettings& s) {
  if (user.Code != 0) {
    TIntonationMelodyParams stored = s.Record;
    {
      TDataModuleUse module;
      const TUserRow row = ReadUserRow(*module, user.Name);
      if (!row.Found) return false;
      DecodeStoredRecord(row, stored);
    }
    stored[19] = s.AutoSaveParams;
    s.Record[19] = s.AutoSaveParams;
    return WriteUserRow(user, {{QStringLiteral("MeloParmvalide"), false},
                               {QStringLiteral("MeloParm2Valide"), true},
                               {QStringLiteral("CantaboParam"), EncodeMelodyParams(stored)}});
  }
  // Without a stored record there is nothing to correct: nothing is written.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(kKey, true) || !reg.ReadBinaryData(QStringLiteral("Param4"))) return false;
  TIntonationMelodyParams stored = s.Record;
  ReadRegistryRecord(reg, stored);
  stored[19] = s.AutoSaveParams;
  s.Record[19] = s.AutoSaveParams;
  return reg.WriteBinaryData(QStringLiteral("Param4"), RecordBytes(stored));
}

bool SaveMelodyAutoSaveResultFlag(const TUser& user, bool on) {
  if (user.Code == 0) return false;
  return WriteUserRow(user, {{QStringLiteral("AutoSaveResult"), on}});
}

void FillMelodyResult(TResultat& r, const TMelodyGenerator& g, int voices, bool polyphonic, int answerMode,
                      const TMelodySettings& s) {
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
  r.RightAnswers = static_cast<uint16_t>(std::max(0, int(g.AnswerCount) - int(g.SessionWrongNotes)));
  r.Mark = g.Score;
  r.RangeLow = s.RangeLow();
  r.RangeHigh = s.RangeHigh();
  for (int i = 1; i <= 24; ++i) r.IntervalChoice[static_cast<size_t>(i)] = g.IntervalWeights[static_cast<size_t>(i)] != 0;
  QString key, kind;
  SpelledPitchName(g.KeyIndex, key);
  ScaleTypeName(g.ScaleKind, kind);
  r.ScaleName = key + QStringLiteral("  ") + kind;
  if (r.Answers == 0) r.Saved = true;
}

}  // namespace vocaris
