#pragma once
// Windows-1252, the single-byte text of the suite's exchange, lock and list
// files, so that they stay interchangeable between installations.

#include <QByteArray>
#include <QString>

namespace vocaris {

QString FromWindows1252(const QByteArray& bytes);
// Characters the code page lacks become '?'; `lossless` tells whether any did.
QByteArray ToWindows1252(const QString& text, bool* lossless = nullptr);
bool IsWindows1252(const QString& text);

}  // namespace vocaris
