#pragma once
// For tests: a real base in the test's folder, as an installation leaves it,
// and this process playing the computer "PC1" on it.

#include <QDir>
#include <gtest/gtest.h>

#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

namespace vocaris::testing {

// Returns the base folder; lock waits are kept short.
inline QString MakeInstalledBase() {
  const QString base = TestBaseFolder();
  TRegistry reg(RegistryRoot::LocalMachine);
  EXPECT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  reg.WriteString("VocarBase", base);
  EXPECT_TRUE(InstallTables());
  QDir().mkpath(base + "/NetDir");  // the installation makes the lock folder
  qputenv("VOCARIS_COMPUTER_NAME", "PC1");
  ReadComputerName();
  SetLockWaitLimitMs(200);
  return base;
}

}  // namespace vocaris::testing
