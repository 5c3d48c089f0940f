#pragma once
// What every fuzz target of the suite does with its bytes first: they are
// the content of a single-byte (Windows-1252) file, read line by line as the
// suite's readers do.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "foundation/text_codec.h"

namespace vocaris::fuzzing {

inline QByteArray FuzzBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString FuzzText(const uint8_t* data, size_t size) { return FromWindows1252(FuzzBytes(data, size)); }

// The lines of the text, for CR LF, LF or CR line ends.
inline QStringList FuzzLines(const QString& text) {
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return normal.split(QLatin1Char('\n'));
}

}  // namespace vocaris::fuzzing
