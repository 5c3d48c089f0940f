#pragma once
// The configuration store of the suite: two hives of keys holding typed values
// (integers, strings, binary data), one per machine and one per user, shared by
// every program of the suite. Key paths use backslashes ("Software\Vocaris\Spanivo");
// key and value names are compared ignoring case, and the spelling of the first
// writer is kept.
//
// Each hive is an INI file. Their places:
//   VOCARIS_REGISTRY_USER     file of the user hive
//   VOCARIS_REGISTRY_MACHINE  file of the machine hive
// default: <XDG config>/Vocaris/user.reg.ini for the user's; for the
// computer's, Vocaris/machine.reg.ini of the system's configuration folders
// (XDG_CONFIG_DIRS, /etc/xdg), which every account reads and only the
// administrator writes; beside the user's only when the system has none and
// this account may not make it (a program run from a build tree).
// The user's file is readable by its account alone (it holds pupils' names,
// marks and kept sessions): written with mode 0600, whatever the creation
// mask; MakeUserSettingsPrivate takes an older file's wider rights back.
// The administration's password lives in admin.reg.ini beside the computer's
// file, readable by its owner alone; it is read and written through the
// computer's hive like any of its values.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vocaris {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum class RegistryValueType { None, Integer, String, Binary };

// File path of a hive, as chosen from the environment (see above).
QString RegistryHiveFile(RegistryRoot root);
// The file of the administration's secrets, beside the computer's settings.
QString RegistrySecretFile();
// Gives the user's settings file mode 0600 when it is readable by others,
// and its folder and the kept sessions' folder 0700 when they are the
// account's; false when the file's mode cannot be changed.
bool MakeUserSettingsPrivate();

// Why this thread's last change of a settings file failed (a write, a
// deletion, a key made); Kind None after one that succeeded. `Path` names
// what is in the way: the entry that is not a folder, the lock held, the
// settings file.
// NotOwn: a folder of the account's own settings is a link, or another
// account's folder stands in its place; nothing is written into it.
enum class TSettingsFault { None, DiskFull, NotAFolder, Locked, NotAllowed, NotOwn, Other };
struct TSettingsWriteFault {
  TSettingsFault Kind = TSettingsFault::None;
  QString Path;
  int Error = 0;  // the system's error number, when one was seen
};
TSettingsWriteFault LastSettingsWriteFault();

// Writes a file of the user's own beside the settings (`file`, in a folder
// of its own there), whole or not at all, readable by that account alone,
// under the settings' lock as a change of theirs; a failure is told by
// LastSettingsWriteFault as one of the settings'.
bool WriteSettingsSideFile(const QString& file, const QByteArray& bytes);

// A handle on one key of a hive, in the manner of a registry object: open a key,
// then read and write its values. Every write is on disk when it returns, so
// another program reads it at once.
class TRegistry {
public:
  explicit TRegistry(RegistryRoot root = RegistryRoot::CurrentUser);
  // A handle on the hive kept in this file (another user's settings, say),
  // whatever the environment chooses for the two roots.
  static TRegistry ForHiveFile(const QString& file);

  RegistryRoot Root() const { return root_; }
  void SetRoot(RegistryRoot root);

  // Opens a key; with canCreate false a missing key is not created and the
  // call fails. Paths are relative to the root; a leading backslash is allowed.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  // The open key's path in its stored spelling.
  QString CurrentPath() const { return current_; }

  // Key tests and deletion take paths relative to the root.
  bool KeyExists(const QString& key) const;
  // Deletes the key, its values and all its sub-keys.
  bool DeleteKey(const QString& key);
  QStringList GetKeyNames() const;  // sub-keys of the open key

  bool ValueExists(const QString& name) const;
  RegistryValueType GetDataType(const QString& name) const;
  QStringList GetValueNames() const;
  bool DeleteValue(const QString& name);

  // Reads give nothing when the value is missing or of another type.
  std::optional<int32_t> ReadInteger(const QString& name) const;
  std::optional<QString> ReadString(const QString& name) const;
  std::optional<QByteArray> ReadBinaryData(const QString& name) const;
  bool ReadBool(const QString& name, bool fallback = false) const;

  // Writes fail on a read-only or closed key, or when the hive cannot be written.
  bool WriteInteger(const QString& name, int32_t value);
  bool WriteString(const QString& name, const QString& value);
  bool WriteBinaryData(const QString& name, const QByteArray& value);
  bool WriteBool(const QString& name, bool value);

private:
  bool WriteRaw(const QString& name, const QString& encoded);
  bool WriteRawTo(const QString& file, const QString& name, const QString& encoded);
  std::optional<QString> ReadRaw(const QString& name) const;
  std::optional<QString> ReadRawFrom(const QString& file, const QString& name) const;
  bool DeleteValueIn(const QString& file, const QString& name);
  // Whether a value of this handle lives in the secret file.
  bool InSecretFile(const QString& name) const;

  QString HiveFile() const;

  RegistryRoot root_;
  QString hiveFile_;  // empty: the file of root_
  bool open_ = false;
  bool readOnly_ = false;
  QString current_;  // stored spelling, backslash separated, no leading backslash
};

}  // namespace vocaris
