#include "exercises/frame/pupil_settings.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "dbstructure/connection.h"
#include "dbstructure/user.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/quit_signals.h"
#include "platform/registry.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/main_window.h"
#include "shell/session_report.h"
#include "shell/store_wait.h"
#include "shell/unsaved_session.h"

namespace vocaris {

QString ExerciseRegistryKey(const QString& module) {
  const QString root = QStringLiteral("Software\\Vocaris");
  return module.isEmpty() ? root : root + QLatin1Char('\\') + module;
}

namespace {
// The pupils' fields as last read from the base or written to it by this
// run: what a read finds when the base is held past the interface thread's
// wait (a window reading its settings again midway), rather than nothing,
// which the window would take for a record without settings.
QHash<QString, QVariantMap>& KnownFields() {
  static QHash<QString, QVariantMap> known;
  return known;
}

// The fields a read answered from what this run knew rather than from the
// base, since the base last answered them: a value made from one of them
// goes in only over what was known, as a kept one does.
QHash<QString, QSet<QString>>& AnsweredFromMemory() {
  static QHash<QString, QSet<QString>> answered;
  return answered;
}

std::optional<QVariantList> KnownValues(const QString& name, const QStringList& fields) {
  const auto it = KnownFields().constFind(name);
  const QVariantMap kept = KeptPupilFields(name);
  QVariantList values;
  for (const QString& f : fields) {
    if (kept.contains(f))
      values << kept.value(f);
    else if (it != KnownFields().cend() && it->contains(f))
      values << it->value(f);
    else
      return std::nullopt;
  }
  for (const QString& f : fields) AnsweredFromMemory()[name].insert(f);
  return values;
}

// Reads the fields; `held` says whether the base was held past this
// thread's wait (then the values this run knows, if it knows them all).
std::optional<QVariantList> ReadFields(const QString& name, const QStringList& fields, bool* held) {
  if (held) *held = false;
  // At the run's end a held base is not waited for.
  std::optional<TStoreWait> endOfRun;
  if (TerminationSignalReceived() != 0) endOfRun.emplace(TStoreWait::kEndOfRunMs);
  TDataModuleUse module;
  QStringList quoted;
  for (const QString& f : fields) quoted << QLatin1Char('"') + f + QLatin1Char('"');
  QSqlQuery q(module->Base());
  // The field names are the program's own; only the name is the pupil's.
  q.prepare(QStringLiteral("SELECT %1 FROM VocarUser WHERE \"%2\" = ?")
                .arg(quoted.join(QStringLiteral(", ")), QString::fromUtf8("Prénom")));
  q.addBindValue(name);
  if (!q.exec()) {
    const bool wasHeld = module->BaseHeldIn(q.lastError());
    if (held) *held = wasHeld;
    return wasHeld ? KnownValues(name, fields) : std::nullopt;
  }
  if (!q.next()) return std::nullopt;
  // Settings a close kept while the base was held are the pupil's until written.
  const QVariantMap kept = KeptPupilFields(name);
  QVariantMap& known = KnownFields()[name];
  QSet<QString>& fromMemory = AnsweredFromMemory()[name];
  QVariantList values;
  for (int i = 0; i < fields.size(); ++i) {
    known.insert(fields[i], q.value(i));
    fromMemory.remove(fields[i]);
    values << kept.value(fields[i], q.value(i));
  }
  return values;
}
}  // namespace

std::optional<QVariantList> ReadPupilFields(const QString& name, const QStringList& fields) {
  // The same close found the base held: what this run knows of the pupil,
  // kept values included (a flag save changes them, never defaults).
  if (TStoreWait::BaseFoundHeld()) return KnownValues(name, fields);
  return ReadFields(name, fields, nullptr);
}

namespace {

void SaySettingsNotSaved(const QString& why);

// What was last said of settings the users lock kept out, so that the
// several writes of one window's close say it once.
QString g_settingsFaultSaid;

// Settings the base refused because of its users lock: said in the words
// every failed store uses, not as the lock file past which "nothing" was
// written (the session may just have been told kept).
void SaySettingsNotSaved(const TLockFault& fault) {
  TStoreFailure failure;
  failure.Lock = fault;
  QString why = StoreFaultText(ClassifyStoreFailure(failure));
  if (why.isEmpty())
    why = fault.Error ? ShellMessageText(6007).arg(fault.Name, WriteFailureCause(fault.Error))
                      : ShellMessageText(6003).arg(fault.Name);
  SaySettingsNotSaved(why);
}

void SaySettingsNotSaved(const QString& why) {
  const QString text = SettingsNotSavedSentence() + QLatin1Char('\r') + why;
  if (text == g_settingsFaultSaid) return;
  g_settingsFaultSaid = text;
  ShowMessage(text);
  // The other writes of the same close follow at once; a later close says it again.
  QTimer::singleShot(0, [] { g_settingsFaultSaid.clear(); });
}

}  // namespace

QString SettingsNotSavedSentence() {
  return InterfaceLanguage == 1 ? QStringLiteral("Your settings for this exercise have not been saved.")
                                : QStringLiteral("Vos réglages de cet exercice n'ont pas été enregistrés.");
}

bool WritePupilFields(const TUser& user, const QVariantMap& values) {
  // Only what this run changed is written: a value the pupil's window holds
  // as it was read (or kept) is not hers to write again, and may be older
  // than what another computer stored since. A changed field carries the
  // value it was changed from, so that kept it goes in only over that value.
  const QVariantMap known = KnownFields().value(user.Name);
  const QVariantMap kept = KeptPupilFields(user.Name);
  QVariantMap changed, was;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const QString& f = it.key();
    if (kept.contains(f) ? SameSetting(it.value(), kept.value(f))
                         : known.contains(f) && SameSetting(it.value(), known.value(f)))
      continue;
    changed.insert(f, it.value());
    if (known.contains(f)) was.insert(f, known.value(f));
  }
  if (changed.isEmpty()) return true;
  // What this run writes or keeps is what it knows of the pupil from now on:
  // a later change goes in over it (a kept field keeps its first value).
  const auto nowKnown = [&] {
    QVariantMap& known = KnownFields()[user.Name];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) known.insert(it.key(), it.value());
  };
  const auto keepChanged = [&] {
    if (!KeepPupilFields(user.Name, changed, was)) return false;
    nowKnown();
    // At the run's end they wait for the next start.
    if (TerminationSignalReceived() == 0) WriteKeptPupilFieldsBehind();
    return true;
  };
  // The same close found the base held: the settings are kept with its
  // session and follow it, written by the program's own thread once the base
  // lets them (else at the next store, start or login). A field still kept
  // from an earlier close follows the same way, after its kept value, and so
  // does one made from a value read while the base was held.
  const QSet<QString> fromMemory = AnsweredFromMemory().value(user.Name);
  if (TStoreWait::BaseFoundHeld() || std::any_of(changed.keyBegin(), changed.keyEnd(), [&](const QString& f) {
        return kept.contains(f) || fromMemory.contains(f);
      }))
    return keepChanged();
  std::optional<TStoreWait> endOfRun;
  if (TerminationSignalReceived() != 0) endOfRun.emplace(TStoreWait::kEndOfRunMs);
  // Kept when the base is held (past the interface thread's short wait):
  // written behind, the rest of the close not waiting either.
  const auto keep = [&] {
    TStoreWait::NoteBaseFoundHeld();
    return keepChanged();
  };
  bool held = false;
  if (!ReadFields(user.Name, {QString::fromUtf8("Prénom")}, &held) || held) return held && keep();
  TDataModuleUse module;
  TLockFault fault;
  bool ok = false;
  {
    const TLockFaultsHeld lockFaults;
    module->Table_User.Open();
    ok = module->Table_User.Update({{QString::fromUtf8("Prénom"), user.Name}}, changed);
    held = !ok && BaseHeldError(module->Table_User.LastError());
    module->Table_User.Close();
    fault = lockFaults.Fault();
  }
  if (held) return keep();
  if (ok) {
    g_settingsFaultSaid.clear();
    nowKnown();
  } else if (fault.Kind != TLockFault::None) {
    SaySettingsNotSaved(fault);
  }
  return ok;
}

bool WritePupilAutoSaveResult(const TUser& user, bool on) {
  if (user.Code == 0) return false;
  return WritePupilFields(user, {{QStringLiteral("AutoSaveResult"), on}});
}

uint16_t ReadMidiOutDevice() {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKeyReadOnly(ExerciseRegistryKey())) return 0;
  return static_cast<uint16_t>(reg.ReadInteger(QStringLiteral("MidiOutDevice")).value_or(0));
}

void WriteMidiOutDevice(uint16_t device) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKey(ExerciseRegistryKey(), true)) reg.WriteInteger(QStringLiteral("MidiOutDevice"), device);
}

}  // namespace vocaris
