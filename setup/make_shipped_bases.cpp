// Makes the databases the package ships, with the current structure and no
// rows: <out>/Base/NBase.abs and <out>/ShemaBase/NSchemaBase.abs. The
// installation moves them into the shared base folder, where the structure
// update makes them the base. Run at build time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "dbstructure/up_date.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    fprintf(stderr, "usage: make_shipped_bases <folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  // Settings of this run only, never the machine's.
  qputenv("VOCARIS_REGISTRY_MACHINE", (work.path() + "/machine.reg.ini").toUtf8());
  qputenv("VOCARIS_REGISTRY_USER", (work.path() + "/user.reg.ini").toUtf8());
  qputenv("VOCARIS_ADMIN", "1");
  const QString base = work.path() + "/base";
  QDir().mkpath(base);
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(QStringLiteral("Software\\Ormavel\\Vocaris"), true) ||
      !reg.WriteString(QStringLiteral("VocarBase"), base))
    return 1;
  TDialogScript quiet;  // the notices of an empty base are expected here
  if (!InstallTables()) {
    fprintf(stderr, "make_shipped_bases: the structure could not be made\n");
    return 1;
  }
  for (const BaseFileNames* names : {&kMainBaseFiles, &kSchemaBaseFiles}) {
    const QString folder = QLatin1String(names->folder);
    const QString target = out.filePath(folder + QLatin1Char('/') + QLatin1String(names->shipped));
    QDir().mkpath(out.filePath(folder));
    QFile::remove(target);
    if (!QFile::copy(base + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(names->current), target)) {
      fprintf(stderr, "make_shipped_bases: cannot write %s\n", qPrintable(target));
      return 1;
    }
  }
  return 0;
}
