#pragma once
// For tests: another program (the sqlite3 tool) holding the base's main
// database for writing, as a long write or a copy of the base does.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

namespace vocaris::testing {

// Another program holding the base's main database for writing until
// Release (or its end).
class TBaseHeldByAnotherProgram {
public:
  explicit TBaseHeldByAnotherProgram(const QString& base = TestBaseFolder()) {
    tool_.setProgram(QStringLiteral("sqlite3"));
    tool_.setArguments({base + QStringLiteral("/Base/Base.abs")});
    tool_.start();
    EXPECT_TRUE(tool_.waitForStarted());
    Say("BEGIN EXCLUSIVE;\nSELECT 'held';\n", "held");
  }
  ~TBaseHeldByAnotherProgram() {
    Release();
    tool_.closeWriteChannel();
    if (!tool_.waitForFinished(10000)) tool_.kill();
    tool_.waitForFinished();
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
    tool_.write(commands);
    QByteArray out;
    QElapsedTimer limit;
    limit.start();
    while (!out.contains(done) && limit.elapsed() < 60000 && tool_.state() == QProcess::Running)
      if (tool_.waitForReadyRead(1000)) out += tool_.readAllStandardOutput();
    ASSERT_TRUE(out.contains(done)) << out.toStdString() << tool_.readAllStandardError().toStdString();
    held_ = done == "held";
  }
  QProcess tool_;
  bool held_ = false;
};

}  // namespace vocaris::testing
