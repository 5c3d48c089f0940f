// The administration program's backup lists, as a backup location on a
// share may hold them: `SaveList.vct` (the number to keep, then the backup
// folders' names) read, written back and read again to the same list; and
// any list file of its (the locations, the remote bases) read line by line.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "admin/admin_backup.h"
#include "admin/admin_files.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  static QTemporaryDir folder;
  if (!folder.isValid()) return 0;
  const QString location = folder.path();
  {
    QFile out(SaveListPath(location));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    out.write(fuzzing::FuzzBytes(data, size));
  }
  AdminReadLines(SaveListPath(location));

  const TSaveList list = ReadSaveList(location);
  if (!list.exists || list.keep < 1 || list.keep > 20) std::abort();
  // Every name is a folder directly inside the location.
  for (const QString& name : list.names)
    if (!IsPlainBackupName(name) || QFileInfo(QDir::cleanPath(location + QLatin1Char('/') + name)).path() != location)
      std::abort();
  if (!WriteSaveList(location, list)) return 0;
  const TSaveList again = ReadSaveList(location);
  if (again.keep != list.keep || again.names != list.names) std::abort();
  return 0;
}
