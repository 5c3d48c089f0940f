/*
 * Finds out by real writes, not by asking for permissions, what the session may change in the
 * registry and the data folder. The registry test goes through the machine root first, then the
 * user root, and collects each step's outcome as one bit of a single code. Every path shifts in
 * twelve bits, so a given bit means the same step wherever the test stopped. The report number and
 * the full-rights check are both derived from that code.
 */
#include "shell/rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace vocaris {

namespace {

const QString kRightsTestKey = QStringLiteral("SOFTWARE\\DeleteMe");
const QString kRightsTestValue = QStringLiteral("EraseMe");
const QString kRightsTestText = QStringLiteral("pour test");

// The newest step is the lowest bit: code 6 (binary 110) becomes 13 after a success and 12 after a
// failure.
void RightsStep(int& code, bool ok) { code = (code << 1) | (ok ? 1 : 0); }

// Steps 9 to 6 (machine) or 4 to 0 (user, where the read-back counts twice):
// a key created, a value written, read back, deleted, the key deleted.
void RightsWriteSteps(TRegistry& reg, int& code, bool readBackTwice) {
  const bool opened = reg.OpenKey(kRightsTestKey, true);
  RightsStep(code, opened);
  if (!opened) {
    // The steps that can no longer run still take their places as zeros: four bits in all for the
    // machine, five for the user.
    for (int i = 0; i < (readBackTwice ? 4 : 3); ++i) RightsStep(code, false);
    return;
  }
  const bool written = reg.WriteString(kRightsTestValue, kRightsTestText);
  reg.CloseKey();
  bool readBack = false;
  if (written && reg.OpenKeyReadOnly(kRightsTestKey))
    readBack = reg.ReadString(kRightsTestValue).value_or(QString()) == kRightsTestText;
  reg.CloseKey();
  RightsStep(code, readBack);
  if (readBackTwice) RightsStep(code, readBack);
  bool deleted = false;
  if (reg.OpenKey(kRightsTestKey, false)) deleted = reg.DeleteValue(kRightsTestValue);
  reg.CloseKey();
  // A deletion counts only when the value had been read back correctly, so this bit is never set
  // after a failed read-back.
  RightsStep(code, readBack && deleted);
  RightsStep(code, reg.DeleteKey(kRightsTestKey));
}

// A settings file can be read when it is there and readable, or when it is
// not there yet (an empty store).
bool RightsHiveReadable(RegistryRoot root) {
  const QFileInfo hive(RegistryHiveFile(root));
  return hive.exists() ? hive.isReadable() : true;
}

}  // namespace

int TestRegistryRights() {
  int code = 0;
  TRegistry machine(RegistryRoot::LocalMachine);
  const bool readable = RightsHiveReadable(RegistryRoot::LocalMachine);
  RightsStep(code, readable);
  RightsStep(code, readable);
  RightsWriteSteps(machine, code, false);
  TRegistry user(RegistryRoot::CurrentUser);
  const bool userOpen = RightsHiveReadable(RegistryRoot::CurrentUser) &&
                        (user.OpenKeyReadOnly(QStringLiteral("SOFTWARE")) || user.OpenKey(QStringLiteral("SOFTWARE"), true));
  user.CloseKey();
  RightsStep(code, userOpen);
  // Seven bits are in by now; the shift adds the five user write steps as failures and completes
  // the twelve.
  if (!userOpen) return code << 5;
  RightsWriteSteps(user, code, true);
  return code;
}

bool CanWriteDataFolder(const QString& folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("rightsXXXXXX.tmp")));
  // The byte count can be compared with the QString length because the test text is plain ASCII.
  // The flush makes the bytes visible to the second handle that reads them back.
  if (!probe.open() || probe.write(kRightsTestText.toUtf8()) != kRightsTestText.size() || !probe.flush()) return false;
  QFile again(probe.fileName());
  return again.open(QIODevice::ReadOnly) && again.readAll() == kRightsTestText.toUtf8();
}

// The data folder is neither created nor probed when the registry code falls short.
bool HasFullRights() { return TestRegistryRights() == kFullRights && CanWriteDataFolder(DataFolder()); }

int RightsReportNumber(int code) {
  // 3135 is binary 110000111111: the four machine write bits are clear and all the others are set.
  if (code == 3135) return 500;
  if (code == kFullRights) return 501;
  // Bit 2 is the lower of the two user read-back bits; when it is clear, user settings could not
  // be written and read back.
  return (code & 4) == 0 ? 503 : 502;
}

bool OsStartupCheck() {
  if (GetOsCode() != 0) return true;
  ShowMessage(QString::fromUtf8(kUnknownSystemText));
  return false;
}

}  // namespace vocaris
