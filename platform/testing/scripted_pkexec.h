#pragma once
// A stand-in for pkexec in a test: a shell script of that name first on the
// PATH (and nothing else there), for as long as the object lives.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/testing/test_env.h"

namespace vocaris::testing {

// What pkexec 122 prints and ends with where no authentication agent is
// registered and it has no terminal to ask in (a program started from a menu).
constexpr const char* kPkexecNoTerminal =
    "echo \"Error creating textual authentication agent: Error opening current controlling terminal for the "
    "process (\\`/dev/tty'): No such device or address\" >&2; exit 127";

class TScriptedPkexec {
 public:
  // `script`: the shell lines pkexec runs as; empty, no pkexec at all.
  TScriptedPkexec(const QString& name, const QByteArray& script) : path_(qgetenv("PATH")) {
    const QString folder = TestRoot() + "/pkexec-" + QString(name).replace(' ', '-');
    QDir().mkpath(folder);
    if (!script.isEmpty()) {
      QFile file(folder + "/pkexec");
      if (file.open(QIODevice::WriteOnly)) file.write("#!/bin/sh\n" + script + "\n");
      file.close();
      file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (folder + ":/nonexistent").toUtf8());
  }
  ~TScriptedPkexec() { qputenv("PATH", path_); }
  TScriptedPkexec(const TScriptedPkexec&) = delete;
  TScriptedPkexec& operator=(const TScriptedPkexec&) = delete;

 private:
  QByteArray path_;
};

}  // namespace vocaris::testing
