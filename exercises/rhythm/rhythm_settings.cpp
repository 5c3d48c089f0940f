/*
 * Loads and stores the rhythm exercise's settings, using the pupil's row in the base when the user
 * has a code and the registry otherwise; the level filters are kept for pupils only.
 * LoadRhythmSettings first gathers raw values and notes which were found, then applies defaults
 * and unpacks the sound bytes, the work word and the volumes into members. WorkParam and the
 * members unpacked from it hold the same choices twice, so after a session choice changes,
 * PackSessionBits has to run before SaveRhythmWorkSettings, which writes the word as it stands.
 */
#include "exercises/rhythm/rhythm_settings.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "dbstructure/user.h"
#include "exercises/frame/pupil_settings.h"
#include "platform/registry.h"
#include "shell/data_module.h"

namespace vocaris {

namespace {

const QString kPulsaroKey = QStringLiteral("Pulsaro");

// Whether the users table has the assistant field (older bases lack it).
bool RhythmUserTableHas(const QString& field) {
  // Declared before the query so that it is destroyed after it, and the module stays in use as
  // long as the query lives.
  TDataModuleUse module;
  QSqlQuery q(module->Base());
  // LIMIT 0 fetches no row but still describes the columns. A failed query counts as a missing
  // field.
  if (!q.exec(QStringLiteral("SELECT * FROM \"VocarUser\" LIMIT 0"))) return false;
  return q.record().indexOf(field) >= 0;
}

// 0 becomes 120 and anything above 127 becomes 127, the highest MIDI value.
uint8_t RhythmVolumeByte(int v) { return static_cast<uint8_t>(v == 0 ? 120 : std::min(v, 127)); }

}  // namespace

TMidiParam TRhythmSettings::SoundBytes() const {
  return StoreRhythmParamBytes(MetronomeInstrument, PlayerInstrument, TrainerInstrument, MetronomePitch, PlayerPitch,
                               TrainerPitch, MetronomeVelocity, StrongBeatVelocity, WeakBeatVelocity);
}

void TRhythmSettings::SetSoundBytes(const TMidiParam& stored) {
  // The stored bytes are unpacked before they are indexed. The indexes 0 to 8 then follow the
  // argument order in SoundBytes, so the two methods must change together.
  const TMidiParam b = UnpackRhythmSoundParams(stored);
  MetronomeInstrument = b[0];
  PlayerInstrument = b[1];
  TrainerInstrument = b[2];
  MetronomePitch = b[3];
  PlayerPitch = b[4];
  TrainerPitch = b[5];
  MetronomeVelocity = b[6];
  StrongBeatVelocity = b[7];
  WeakBeatVelocity = b[8];
}

// The metronome's volume is the high byte: 100 and 90 give 100 * 256 + 90 = 25690. The default
// replaces the word only when both volumes are 0.
uint16_t TRhythmSettings::VolumeWord() const {
  if (SoftMetronomeVolume == 0 && SoftNoteVolume == 0) return kDefaultSoftVolumes;
  return static_cast<uint16_t>(SoftMetronomeVolume * 256 + SoftNoteVolume);
}

// Each half is corrected by itself: 0x5A00 gives 90 for the metronome and 120 for the notes.
void TRhythmSettings::SetVolumeWord(uint16_t word) {
  SoftMetronomeVolume = RhythmVolumeByte(word >> 8);
  SoftNoteVolume = RhythmVolumeByte(word & 0xFF);
}

// AutoSaveWork and AutoSaveResults are copies taken out of the flags, and whatever they held
// before is overwritten.
void TRhythmSettings::UnpackWorkParam() {
  Flags = UnpackRhythmDisplayFlags(WorkParam);
  AutoSaveWork = Flags.Options.AutoSaveSettings;
  AutoSaveResults = Flags.AutoSaveSessions;
}

// The result-saving bit comes from the AutoSaveResults member and not from Flags.AutoSaveSessions,
// so a change made only in Flags is lost here.
void TRhythmSettings::PackSessionBits() {
  SetRhythmFlagBits9to14(WorkParam, Flags.WritingModality, AutoSaveResults, Flags.FindTimeSignature,
                         Flags.ShowTestPlayback, Flags.ShowCorrection, false);
  // Keeps bits 0 to 13 and clears everything above: 0xC1FF becomes 0x01FF.
  WorkParam &= 0x3FFF;
}

TRhythmSettings LoadRhythmSettings(const TUser& user, uint8_t middleNoteSize) {
  TRhythmSettings s;
  uint16_t volumes = kDefaultSoftVolumes;
  {
    // The output device and its mask are read from the registry for every user, pupils included,
    // as they belong to the machine's setup.
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(ExerciseRegistryKey())) {
      s.MidiOutDevice = static_cast<uint16_t>(reg.ReadInteger(QStringLiteral("MidiOutDevice")).value_or(0));
      s.AslDeviceMask = reg.ReadInteger(QStringLiteral("ASLDeviceArray")).value_or(-1);
    }
  }
  // These record what was really found, because a missing value needs a default that depends on
  // its group. If the pupil's row cannot be read, all four stay false and the defaults below
  // apply.
  bool soundRead = false, workRead = false, sizeRead = false, barsRead = false;
  TMidiParam sound{};
  if (user.Code != 0) {
    // The values come back in this order and are read by index below, so a field inserted here
    // shifts every v[n] after it.
    const QStringList fields = {"NoteSize",    "NumBar",      "WorkParam",     "WorkPvalide",  "MidiParam",
                                "MidiPvalide", "Tolerance",   "MinLevelPat",   "MaxLevelPat",  "MinLevelSerie",
                                "MaxLevelSerie", "ASLVolume"};
    if (const auto row = ReadPupilFields(user.Name, fields)) {
      const QVariantList& v = *row;
      // A null field converts to 0, so it is treated as not stored.
      if (v[0].toInt() > 0) s.NoteSize = static_cast<uint8_t>(v[0].toInt()), sizeRead = true;
      if (v[1].toInt() > 0) s.NumBar = static_cast<uint8_t>(v[1].toInt()), barsRead = true;
      const bool workValid = v[3].toBool();
      if (workValid) s.WorkParam = v[2].toUInt(), workRead = true;
      if (RhythmUserTableHas(QStringLiteral("RytAssist"))) {
        if (!workValid) {
          // Loading writes to the base here: a pupil without valid work settings gets the
          // assistant switched on, and the choice is recorded at once.
          WritePupilFields(user, {{QStringLiteral("RytAssist"), true}});
          s.ShowAssistant = true;
        } else if (const auto a = ReadPupilFields(user.Name, {QStringLiteral("RytAssist")})) {
          s.ShowAssistant = (*a)[0].toBool();
        }
      }
      if (v[5].toBool()) {
        ReadRecordBytes(v[4].toByteArray(), sound);
        soundRead = true;
      }
      const int tolerance = v[6].toInt();
      // An empty field reads as 0 and so becomes 50 as well; 5 is the smallest value kept.
      s.TapTolerance = tolerance < 5 ? 50 : tolerance;
      s.MinLevelPat = static_cast<int16_t>(v[7].toInt());
      // A highest level of 0 means no limit was stored and opens the range up to 200; the lowest
      // level can stay 0.
      s.MaxLevelPat = static_cast<int16_t>(v[8].toInt() == 0 ? 200 : v[8].toInt());
      s.MinLevelSerie = static_cast<int16_t>(v[9].toInt());
      s.MaxLevelSerie = static_cast<int16_t>(v[10].toInt() == 0 ? 200 : v[10].toInt());
      // The null test keeps the default word; without it an empty field would be taken as volume
      // word 0.
      if (!v[11].isNull()) volumes = static_cast<uint16_t>(v[11].toInt());
    }
  } else {
    TRegistry reg(RegistryRoot::CurrentUser);
    if (reg.OpenKeyReadOnly(ExerciseRegistryKey(kPulsaroKey))) {
      if (const auto b = reg.ReadBinaryData(QStringLiteral("MidiParam"))) {
        ReadRecordBytes(*b, sound);
        soundRead = true;
      }
      s.AutoSaveSounds = reg.ReadBool(QStringLiteral("AutoSaveMidiParam"), false);
      if (const auto v = reg.ReadInteger(QStringLiteral("ASLVolume"))) volumes = static_cast<uint16_t>(*v);
      if (const auto v = reg.ReadInteger(QStringLiteral("WorkParam"))) s.WorkParam = static_cast<uint32_t>(*v), workRead = true;
      if (const auto v = reg.ReadInteger(QStringLiteral("NoteSize")); v && *v > 0)
        s.NoteSize = static_cast<uint8_t>(*v), sizeRead = true;
      if (const auto v = reg.ReadInteger(QStringLiteral("NumBar")); v && *v > 0)
        s.NumBar = static_cast<uint8_t>(*v), barsRead = true;
      if (const auto v = reg.ReadInteger(QStringLiteral("Tolerance"))) s.TapTolerance = *v;
      s.AutoSaveWork = reg.ReadBool(QStringLiteral("AutoSaveWP"), false);
      s.ShowAssistant = reg.ReadBool(QStringLiteral("Assistant"), true);
    }
  }
  if (soundRead) {
    s.SetSoundBytes(sound);
  } else {
    s.SetSoundBytes(StoreRhythmParamBytes(115, 0, 0, 60, 60, 64, 0, 125, 80));
    // Has to follow SetSoundBytes, which sets all nine sound members and would put the 0 passed
    // above back.
    s.MetronomeVelocity = 80;
    s.AutoSaveSounds = false;
    // Lasts only if no work word was read: UnpackWorkParam takes the value from the word, while
    // the other branch packs this one into it. The sound step must therefore stay ahead of the
    // work step.
    s.AutoSaveResults = false;
  }
  if (workRead) {
    s.UnpackWorkParam();
  } else {
    // Nothing stored: the display takes the default word's options (beams,
    // staff, stems...) so that what is drawn and what the display dialog shows
    // (the word's low byte) agree from the first start. The session choices
    // keep their initial values and the word is made to say so.
    s.Flags.Options = UnpackRhythmOptionFlags(static_cast<uint8_t>(s.WorkParam & 0xFF));
    s.AutoSaveWork = s.Flags.Options.AutoSaveSettings;
    s.PackSessionBits();
  }
  if (!sizeRead) s.NoteSize = middleNoteSize;
  if (!barsRead) s.NumBar = 5;
  s.SetVolumeWord(volumes);
  // The sign test matters because -1, the value used when no mask is stored, has every bit set and
  // would match any device. With device 2, a mask of 4 turns the soft sound on.
  s.SoftSoundOn = s.AslDeviceMask >= 0 && TestBit(s.MidiOutDevice, s.AslDeviceMask);
  return s;
}

bool SaveRhythmSoundSettings(const TUser& user, const TRhythmSettings& s) {
  const QByteArray bytes = RecordBytes(s.SoundBytes());
  if (user.Code != 0) {
    // MidiPvalide goes in with the bytes because loading ignores MidiParam without it. Volumes up
    // to 127 give a word of at most 32639, which fits the signed 16-bit field.
    return WritePupilFields(user, {{QStringLiteral("MidiParam"), bytes},
                                   {QStringLiteral("MidiPvalide"), true},
                                   {QStringLiteral("ASLSytem"), s.SoftSoundOn},
                                   {QStringLiteral("ASLVolume"), static_cast<int16_t>(s.VolumeWord())}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(ExerciseRegistryKey(kPulsaroKey), true)) return false;
  // The chain stops at the first failed write, and values written before it stay in the registry.
  return reg.WriteBinaryData(QStringLiteral("MidiParam"), bytes) &&
         reg.WriteBool(QStringLiteral("AutoSaveMidiParam"), s.AutoSaveSounds) &&
         reg.WriteBool(QStringLiteral("ASLSystem"), s.SoftSoundOn) &&
         reg.WriteInteger(QStringLiteral("ASLVolume"), s.VolumeWord());
}

bool SaveRhythmWorkSettings(const TUser& user, const TRhythmSettings& s) {
  if (user.Code != 0) {
    // WorkPvalide marks the word as usable; without it the next load would ignore the word and
    // switch the assistant on again.
    return WritePupilFields(user, {{QStringLiteral("WorkParam"), static_cast<int32_t>(s.WorkParam)},
                                   {QStringLiteral("WorkPvalide"), true},
                                   {QStringLiteral("NoteSize"), s.NoteSize},
                                   {QStringLiteral("NumBar"), s.NumBar},
                                   {QStringLiteral("Tolerance"), s.TapTolerance},
                                   {QStringLiteral("AutoSaveWParam"), s.AutoSaveWork}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(ExerciseRegistryKey(kPulsaroKey), true)) return false;
  return reg.WriteInteger(QStringLiteral("WorkParam"), static_cast<int32_t>(s.WorkParam)) &&
         reg.WriteInteger(QStringLiteral("NoteSize"), s.NoteSize) &&
         reg.WriteInteger(QStringLiteral("NumBar"), s.NumBar) &&
         reg.WriteBool(QStringLiteral("AutoSaveWP"), s.AutoSaveWork) &&
         reg.WriteInteger(QStringLiteral("tolerance"), s.TapTolerance);
}

bool SaveRhythmAssistantSetting(const TUser& user, const TRhythmSettings& s) {
  if (user.Code != 0) {
    // A base without this field has nowhere to keep the choice, which is not reported as a
    // failure.
    if (!RhythmUserTableHas(QStringLiteral("RytAssist"))) return true;
    return WritePupilFields(user, {{QStringLiteral("RytAssist"), s.ShowAssistant}});
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  return reg.OpenKey(ExerciseRegistryKey(kPulsaroKey), true) && reg.WriteBool(QStringLiteral("Assistant"), s.ShowAssistant);
}

bool SaveRhythmLevelFilters(const TUser& user, const TRhythmSettings& s) {
  // There is no registry form of the filters, so without a pupil nothing is stored and the result
  // is false.
  if (user.Code == 0 || user.Name.isEmpty()) return false;
  return WritePupilFields(user, {{QStringLiteral("MinLevelPat"), s.MinLevelPat},
                                 {QStringLiteral("MaxLevelPat"), s.MaxLevelPat},
                                 {QStringLiteral("MinLevelSerie"), s.MinLevelSerie},
                                 {QStringLiteral("MaxLevelSerie"), s.MaxLevelSerie}});
}

}  // namespace vocaris
