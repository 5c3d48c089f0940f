#pragma once
// For tests: another program (the sqlite3 tool) holding the base's main
// database for writing, as a long write or a copy of the base does.

#include <QByteArray>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>
#include <optional>

#include "platform/testing/spawned_process.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

// Another program holding the base's main database for writing until
// Release (or its end).
class TBaseHeldByAnotherProgram {
public:
  // `rel`: the database held, the main one unless told.
  explicit TBaseHeldByAnotherProgram(const QString& base = TestBaseFolder(),
                                     const QString& rel = QStringLiteral("Base/Base.abs")) {
    EXPECT_TRUE(tool_.Start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                            {base + QLatin1Char('/') + rel}));
    Say("BEGIN EXCLUSIVE;\nSELECT 'held';\n", "held");
  }
  ~TBaseHeldByAnotherProgram() {
    Release();
    tool_.CloseInput();
    if (!tool_.WaitForExit(10000)) tool_.Kill();
  }
  TBaseHeldByAnotherProgram(const TBaseHeldByAnotherProgram&) = delete;
  TBaseHeldByAnotherProgram& operator=(const TBaseHeldByAnotherProgram&) = delete;

  void Release() {
    if (!held_) return;
    Say("ROLLBACK;\nSELECT 'free';\n", "free");
    held_ = false;
  }
  bool Held() const { return held_; }

private:
  // Writes `commands` and waits for the tool's answer `done`.
  void Say(const char* commands, const QByteArray& done) {
    ASSERT_TRUE(tool_.Write(commands)) << "the sqlite3 tool is not running";
    QByteArray out;
    QElapsedTimer limit;
    limit.start();
    while (!out.contains(done) && limit.elapsed() < 60000 && tool_.Running())
      if (const std::optional<QByteArray> line = tool_.ReadLine(1000)) out += *line + '\n';
    ASSERT_TRUE(out.contains(done)) << out.toStdString();
    held_ = done == "held";
  }
  TSpawnedProcess tool_;
  bool held_ = false;
};

}  // namespace vocaris::testing
