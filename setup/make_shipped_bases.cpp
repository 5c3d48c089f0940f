// Makes the databases the package ships, with the current structure and the
// starter rhythm material (patterns, series, categories, the rhythm cycles of
// a sample curriculum) read from its text source: <out>/Base/NBase.abs and
// <out>/ShemaBase/NSchemaBase.abs. The installation moves them into the
// shared base folder, where the structure update makes them the base. Run at
// build time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "curriculum/curriculum_store.h"
#include "dbstructure/connection.h"
#include "dbstructure/up_date.h"
#include "exercises/patterns/rhythm_data.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "exercises/patterns/starter_library.h"

int main(int argc, char** argv) {
  using namespace vocaris;
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    fprintf(stderr, "usage: make_shipped_bases <folder> <rhythm library source>\n");
    return 2;
  }
  QString why;
  const std::optional<TStarterLibrary> library = ReadStarterLibraryFile(QString::fromLocal8Bit(argv[2]), &why);
  if (!library) {
    fprintf(stderr, "%s: %s\n", argv[2], qPrintable(why));
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir work;
  if (!work.isValid()) return 1;
  // Settings of this run only, never the machine's.
  qputenv("VOCARIS_REGISTRY_MACHINE", (work.path() + "/machine.reg.ini").toUtf8());
  qputenv("VOCARIS_REGISTRY_USER", (work.path() + "/user.reg.ini").toUtf8());
  qputenv("VOCARIS_ADMIN", "1");
  const QString base = work.path() + "/base";
  QDir().mkpath(base + "/NetDir");  // the lock files of the rhythm tables
  TRegistry reg(RegistryRoot::LocalMachine);
  if (!reg.OpenKey(QStringLiteral("Software\\Ormavel\\Vocaris"), true) ||
      !reg.WriteString(QStringLiteral("VocarBase"), base))
    return 1;
  TDialogScript quiet;  // the notices of an empty base are expected here
  if (!InstallTables()) {
    fprintf(stderr, "make_shipped_bases: the structure could not be made\n");
    return 1;
  }
  {
    const QString mainFile = base + QLatin1Char('/') + QLatin1String(kMainBaseFiles.folder) + QLatin1Char('/') +
                             QLatin1String(kMainBaseFiles.current);
    const QString schemaFile = base + QLatin1Char('/') + QLatin1String(kSchemaBaseFiles.folder) + QLatin1Char('/') +
                               QLatin1String(kSchemaBaseFiles.current);
    bool written = false;
    {
      // The store and the data module hold the connections and their
      // queries: they end before the connection is closed.
      TDataModule2 data(mainFile);
      QSqlDatabase schema = OpenVocarDatabase(schemaFile, QStringLiteral("ShippedSchema"), OpenMode::ExistingOnly);
      TCurriculumStore store(schema, data.Base());
      written = WriteStarterLibrary(*library, data, store, &why);
    }
    CloseVocarDatabase(QStringLiteral("ShippedSchema"));
    if (!written) {
      fprintf(stderr, "make_shipped_bases: %s not written\n", qPrintable(why));
      return 1;
    }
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
