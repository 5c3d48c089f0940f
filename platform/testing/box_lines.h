#pragma once
// The lines of a message box's text as the reader sees them, and the check
// that its words are broken only where a reader expects: at spaces (not the
// one before a French colon or question mark), and a word too long for a
// line (a path) just before one of its '/', with its line as full as it can
// be.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTextLayout>

namespace vocaris::testing {

// The lines a label shows: its own when it does not wrap, else the lines the
// toolkit's wrapping makes at its width.
inline QStringList ShownLines(const QLabel& label) {
  if (!label.wordWrap()) return label.text().split(QLatin1Char('\n'));
  QStringList lines;
  for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(label.contentsRect().width());
      lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
  }
  return lines;
}

// Every word of `text` (split at spaces) stands whole on one of `lines`,
// unless it is wider than `width`: then it is cut only just before a '/'
// (never after its first one), each of its lines full enough that the next
// part up to a '/' would not fit. A label keeps a pixel or two of its width
// for rounding: "fits" is judged with them.
inline void ExpectWordsBrokenOnlyWhereReadersExpect(const QString& text, const QStringList& lines, int width,
                                                    const QFont& font) {
  const QFontMetrics metrics(font);
  constexpr int kRounding = 2;
  QStringList trimmed;
  for (const QString& line : lines) trimmed << line.trimmed();
  // Nothing lost or added but the breaks.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  EXPECT_EQ(trimmed.join(QString()).remove(blanks), QString(text).remove(blanks));
  // No line begins with what French writes after a space (a colon, a
  // question mark, a closing quote) nor ends with an opening quote.
  for (const QString& line : trimmed) {
    EXPECT_FALSE(!line.isEmpty() && QStringLiteral(":;!?»").contains(line[0])) << "begins a line: " << line.toStdString();
    EXPECT_FALSE(line.endsWith(QChar(u'«'))) << "ends a line: " << line.toStdString();
  }
  // A word with the French punctuation that stays with it.
  static const QRegularExpression breaks(QStringLiteral("(?<!«)\\s+(?![:;!?»])"));
  for (const QString& word : QString(text).split(breaks, Qt::SkipEmptyParts)) {
    bool whole = false;
    for (const QString& line : trimmed) whole = whole || line.contains(word);
    if (whole) continue;
    // Where it is: its first part ends a line, the next lines hold the rest.
    QList<int> at;  // the line of each part
    QStringList parts;
    for (int i = 0; i + 1 < trimmed.size() && parts.isEmpty(); ++i)
      for (int cut = int(word.size()) - 1; cut > 0 && parts.isEmpty(); --cut) {
        if (!trimmed[i].endsWith(word.left(cut))) continue;
        QStringList found{word.left(cut)};
        QList<int> lineOf{i};
        QString rest = word.mid(cut);
        for (int j = i + 1; j < trimmed.size() && !rest.isEmpty(); ++j) {
          const QString part = trimmed[j].startsWith(rest) ? rest : rest.startsWith(trimmed[j]) ? trimmed[j] : QString();
          if (part.isEmpty()) break;
          found << part;
          lineOf << j;
          rest = rest.mid(part.size());
        }
        if (rest.isEmpty()) parts = found, at = lineOf;
      }
    if (parts.isEmpty()) {
      ADD_FAILURE() << "not found as shown: " << word.toStdString() << "\nin:\n" << lines.join('\n').toStdString();
      continue;
    }
    // Its line's indent (an item of a list) counts.
    const QString& first = lines[at.first()];
    const QString indent = first.left(first.size() - QString(first).remove(QRegularExpression("^\\s+")).size());
    EXPECT_GT(metrics.horizontalAdvance(indent + word) + kRounding, width) << "broken though it fits a line: " << word.toStdString();
    EXPECT_NE(parts.first(), QStringLiteral("/")) << "cut after its first '/': " << word.toStdString();
    for (int k = 0; k + 1 < parts.size(); ++k) {
      const QString& next = parts[k + 1];
      EXPECT_TRUE(next.startsWith(QLatin1Char('/')))
          << "cut elsewhere than before a '/': " << parts[k].toStdString() << " | " << next.toStdString();
      const int slash = int(next.indexOf(QLatin1Char('/'), 1));
      QString line = lines[at[k]];
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      EXPECT_GT(metrics.horizontalAdvance(line + (slash < 0 ? next : next.left(slash))) + kRounding, width)
          << "cut though more of it fits: " << line.toStdString();
    }
  }
}

}  // namespace vocaris::testing
