#include "exercises/frame/pupil_settings.h"

#include <QSqlQuery>

#include "dbstructure/user.h"
#include "platform/registry.h"
#include "shell/data_module.h"

namespace vocaris {

QString ExerciseRegistryKey(const QString& module) {
  const QString root = QStringLiteral("Software\\Vocaris");
  return module.isEmpty() ? root : root + QLatin1Char('\\') + module;
}

std::optional<QVariantList> ReadPupilFields(const QString& name, const QStringList& fields) {
  TDataModuleUse module;
  QStringList quoted;
  for (const QString& f : fields) quoted << QLatin1Char('"') + f + QLatin1Char('"');
  QSqlQuery q(module->Base());
  // The field names are the program's own; only the name is the pupil's.
  q.prepare(QStringLiteral("SELECT %1 FROM VocarUser WHERE \"%2\" = ?")
                .arg(quoted.join(QStringLiteral(", ")), QString::fromUtf8("Prénom")));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return std::nullopt;
  QVariantList values;
  for (int i = 0; i < fields.size(); ++i) values << q.value(i);
  return values;
}

bool WritePupilFields(const TUser& user, const QVariantMap& values) {
  TDataModuleUse module;
  if (!ReadPupilFields(user.Name, {QString::fromUtf8("Prénom")})) return false;
  module->Table_User.Open();
  const bool ok = module->Table_User.Update({{QString::fromUtf8("Prénom"), user.Name}}, values);
  module->Table_User.Close();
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
