// Curriculum exchange files from other installations: `.shm` curricula, the
// one-cycle files of the four modules, the packed pattern digits they carry,
// and the repair of rhythm cycles rewriting such a file in place. A one-cycle
// file that reads is written back and must read again to the same lines.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "curriculum/cycle_packing.h"
#include "curriculum/exchange_files.h"
#include "curriculum/rhythm_repair.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vocaris;
  const QString text = fuzzing::FuzzText(data, size);
  const QStringList lines = fuzzing::FuzzLines(text);

  ReadShmFile(lines);
  for (int module = 0; module < 4; ++module) {
    const auto cycle = ReadOneCycleFile(module, lines);
    if (!cycle) continue;
    const QStringList written = OneCycleFileLines(*cycle);
    const auto again = ReadOneCycleFile(module, written);
    if (!again) {
      std::fprintf(stderr, "module %d: the written file does not read again\n", module);
      std::abort();
    }
    const QStringList rewritten = OneCycleFileLines(*again);
    for (qsizetype i = 0; i < std::max(written.size(), rewritten.size()); ++i) {
      if (written.value(i) == rewritten.value(i)) continue;
      std::fprintf(stderr, "module %d, line %lld: written [%s], read back and written [%s]\n", module,
                   static_cast<long long>(i), qPrintable(written.value(i)), qPrintable(rewritten.value(i)));
      std::abort();
    }
  }
  for (const QString& line : lines) {
    QByteArray bytes;
    HexToBytesExact(line, static_cast<int>(line.size() / 2), bytes);
    RepairPatternHexText(line);
  }

  static QTemporaryDir folder;
  if (folder.isValid()) {
    for (const char* name : {"fuzz.shm", "fuzz.rit"}) {
      const QString path = folder.filePath(QString::fromLatin1(name));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) break;
      file.write(fuzzing::FuzzBytes(data, size));
      file.close();
      RepairRythmoFile(path);
      QFile::remove(path);
    }
  }
  return 0;
}
