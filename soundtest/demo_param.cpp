/*
 * Changes one setting in a text file by reading all its lines, replacing or adding the one whose
 * key joins level and name, and handing the whole text to SaveFileWhole.
 */
#include "soundtest/demo_param.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/text_codec.h"
#include "platform/save_file.h"

namespace vocaris {

QString DemoParamFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Vocaris");
}

QString DemoParamFile() { return DemoParamFolder() + QLatin1Char('/') + QLatin1String(kDemoParamFileName); }

// Level 2 and the name "Speed" give "L2Speed".
QString DemoParamKey(int level, const QString& name) { return QLatin1Char('L') + QString::number(level) + name; }

bool WriteDemoParam(int level, const QString& name, const QString& text, const QString& file) {
  const QFileInfo info(file);
  // A file marked read-only (no owner write right) is left alone, even by
  // a user whom the system would let write it.
  if (info.exists() && !(info.permissions() & QFile::WriteOwner)) return false;
  QStringList lines;
  if (info.exists()) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // Single-byte text with CR LF, read tolerant of LF alone.
    lines = FromWindows1252(in.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines)
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // A text ending in a line break splits into one empty piece too many ("a\n" gives "a" and "");
    // left in, it would put a blank line before an added key.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  } else {
    lines << QStringLiteral("[VocarisDemo]");
  }
  const QString key = DemoParamKey(level, name);
  bool found = false;
  for (QString& line : lines) {
    const int eq = line.indexOf(QLatin1Char('='));
    // The whole text before the first equals sign must match, so L1Speed does not hit L11Speed;
    // case is ignored, and a line without the sign, like the section header, is passed over.
    if (eq < 0 || line.left(eq).compare(key, Qt::CaseInsensitive) != 0) continue;
    line = line.left(eq + 1) + text;
    found = true;
    break;
  }
  if (!found) lines << key + QLatin1Char('=') + text;
  QDir().mkpath(info.absolutePath());
  return SaveFileWhole(file, ToWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

bool WriteDemoParamInt(int level, const QString& name, int value, const QString& file) {
  return WriteDemoParam(level, name, QString::number(value), file);
}

}  // namespace vocaris
