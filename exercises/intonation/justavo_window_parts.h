#pragma once
// What the source files of the intonation window share among themselves:
// the texts of the message tables and the colour of the window's panel.

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include "foundation/message_tables.h"

namespace vocaris {

inline QString JustavoMsg(uint32_t n) { return GetMessageText(n); }
// Labels show "\r" as a line break.
inline QString JustavoLines(uint32_t n) { return JustavoMsg(n).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// The verdict box between answers: white on blue, so its "Correction" reads
// over the panel's blue.
inline QString JustavoVerdictIdleStyle() {
  return QStringLiteral("QLineEdit { background: #0000ff; color: white; border: 1px solid #80c0ff; }");
}

// The panel's colour at a point (the grey frame's page takes it).
QColor JustavoPanelColourAt(QSize size, QPoint at);

}  // namespace vocaris
