#include "setup/setup_rights.h"

#include <QFileInfo>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "setup/setup_messages.h"

namespace vocaris {

namespace {

const QString kRightsTestKey = QStringLiteral("SOFTWARE\\DeleteMe");
const QString kRightsTestValue = QStringLiteral("EraseMe");
const QString kRightsTestText = QStringLiteral("pour test");

bool HiveReadable(RegistryRoot root) {
  const QFileInfo file(RegistryHiveFile(root));
  return file.exists() ? file.isReadable() : true;  // a store not written yet reads as empty
}

// The steps of one store; `readBits` is 2 for the machine store (bits 11
// and 10 together), 1 for the user store. Each step shifts the code.
uint16_t TestOneHive(RegistryRoot root, uint16_t code, int readBits, bool doubleWriteBit) {
  auto step = [&code](bool ok) { code = static_cast<uint16_t>((code << 1) | (ok ? 1 : 0)); };
  const bool readable = HiveReadable(root);
  for (int i = 0; i < readBits; ++i) step(readable);
  TRegistry reg(root);
  const bool opened = readable && reg.OpenKey(kRightsTestKey, true);
  step(opened);
  if (!opened) {
    for (int i = 0; i < (doubleWriteBit ? 4 : 3); ++i) step(false);
    return code;
  }
  bool written = reg.WriteString(kRightsTestValue, kRightsTestText);
  reg.CloseKey();
  written = written && reg.OpenKeyReadOnly(kRightsTestKey) && reg.ReadString(kRightsTestValue) == kRightsTestText;
  step(written);
  if (doubleWriteBit) step(written);
  reg.CloseKey();
  step(reg.OpenKey(kRightsTestKey, false) && reg.DeleteValue(kRightsTestValue));
  reg.CloseKey();
  step(reg.DeleteKey(kRightsTestKey));
  return code;
}

}  // namespace

uint16_t TestRegistryRights() {
  uint16_t code = TestOneHive(RegistryRoot::LocalMachine, 0, 2, false);
  code = TestOneHive(RegistryRoot::CurrentUser, code, 1, true);
  return code & 0x0FFF;
}

bool HasFullRights() { return TestRegistryRights() == 4095; }

int RightsMessage(uint16_t code) {
  if (code == 3135) return 500;
  if (code == 4095) return 501;
  return (code & 0x4) == 0 ? 503 : 502;
}

void ReportRights() {
  MessageDlg(Nsta_Language(RightsMessage(TestRegistryRights())), DialogType::Custom, DialogButton::OK);
}

}  // namespace vocaris
