/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stand in the global
 * namespace beside Qt's types.
 */
#pragma once
// Readable Qt values in test failure messages.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
  // A copy, since replace() edits the string in place.
  QString shown = s;
  shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
  *os << '"' << shown.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) {
    PrintTo(s, os);
    *os << ", ";
  }
  *os << '}';
}
// Bytes need not be text: "A\n" prints as hex:410a.
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "hex:" << b.toHex().toStdString(); }
