/*
 * Pure functions that turn an activity, a tolerance, a mark or a label text into the colours,
 * geometry or words the rhythm window shows. None of them keeps state of its own, but the texts
 * depend on the message tables and on InterfaceLanguage at the moment of the call, so a caller
 * must ask again after a language change.
 */
#include "exercises/rhythm/rhythm_window_rules.h"

#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"

namespace vocaris {

TRhythmPageColours RhythmPageColours(uint8_t activity) {
  TRhythmPageColours c;
  if (activity == 1) {
    c.Window = kRhythmHomeColour;
    c.HeaderTop = 0x80FFFF;
    c.HeaderBottom = 0x8000FF;
  } else if (activity == 2) {
    c.Window = 0x00FCB174;
    c.HeaderTop = 0x00C1FFB7;
    c.HeaderBottom = 0x00FF0000;  // blue
  }
  return c;
}

QString ToleranceCaption(int toleranceMs) {
  return GetMessageText(440) + QStringLiteral(" = ") + QString::number(toleranceMs) + QStringLiteral(" ms");
}

TToleranceBar ToleranceBarOf(int toleranceMs, int boxWidth) {
  // The band colours, from 20-40 ms up to 111-120 ms.
  static constexpr int32_t kBands[9] = {0x000000FF, 0x009600FF, 0x00FC00FC, 0x00FC00A6, 0x00FF0000,
                                        0x00FF9600, 0x00CACA00, 0x0096FF00, 0x0000FF00};
  TToleranceBar bar;
  const int d = boxWidth / 2;
  // Half the bar's width, measured out from the centre. With a box 240 wide and 68 ms, c is 68
  // around a centre of 120, so the bar runs from 52 to 188.
  const int c = static_cast<int>(Round(boxWidth / 240.0 * toleranceMs));
  bar.Left = d - c;
  bar.Right = d + c;
  bar.Colour = 0x0000FF00;  // lime
  // After the first band, which ends at 40, each band ends on a ten: 50 gives 19 / 10 = 1, 51
  // gives 2, 68 gives 3 and 120 gives 8, the last entry. The range test keeps the index within the
  // table.
  if (toleranceMs >= 20 && toleranceMs <= 120)
    bar.Colour = kBands[toleranceMs <= 40 ? 0 : (toleranceMs - 31) / 10];
  return bar;
}

int NextTolerance(int toleranceMs) {
  if (toleranceMs >= 120) return 40;
  // The integer division moves on even from a value between tens: 68 gives 70, and 70 gives 80.
  return toleranceMs < 40 ? 40 : (toleranceMs / 10 + 1) * 10;
}

QString ScoreText(uint8_t mark) {
  // English puts no space before a colon.
  return GetMessageText(277).trimmed() + (InterfaceLanguage == 1 ? QStringLiteral(": ") : QStringLiteral(" : ")) +
         QString::number(mark) + QLatin1Char(' ') +
         GetMessageText(278).trimmed() + QStringLiteral(" 20");
}

QString PatternLabelInLanguage(const QString& text) {
  QString out = text;
  for (const uint32_t n : {468u, 469u, 451u}) {
    const QString now = GetMessageText(n).trimmed();
    // An empty text must be skipped, since replacing an empty string would insert the new text
    // between all the characters.
    for (const QString& other : {FrenchMessageText(n).trimmed(), EnglishMessageText(n).trimmed()})
      if (!other.isEmpty() && other != now) out.replace(other, now);
  }
  // The pattern's name keeps its quotation marks, in the language's own.
  const QString frOpen = QStringLiteral("\u00AB\u00A0"), frClose = QStringLiteral("\u00A0\u00BB");
  // The French marks include their no-break spaces, so a change of language adds or removes the
  // spaces together with the marks.
  const QString enOpen(QChar(0x201C)), enClose(QChar(0x201D));
  if (InterfaceLanguage == 1)
    out.replace(frOpen, enOpen).replace(frClose, enClose);
  else
    out.replace(enOpen, frOpen).replace(enClose, frClose);
  return out;
}

}  // namespace vocaris
