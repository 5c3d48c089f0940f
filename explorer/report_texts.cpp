#include "explorer/report_texts.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace vocaris {

namespace {

// RTF numbers are 16-bit; word processors number their theme fonts in the
// 31500s, so the whole positive range is kept. Anything else names no font.
constexpr int kMaxFontNumber = 32767;

bool IsFontNumber(int n) { return n >= 0 && n <= kMaxFontNumber; }

// The formatting in force at one point of the RTF. The reader copies it whole at an opening brace
// and restores it at the closing one, so a change made inside a group ends with the group. The
// defaults are those of \plain and \pard: font 0, 24 half points (12 pt), left.
struct TRtfCharState {
  int font = 0;
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false;
  int colour = 0;  // index into the colour table; 0: automatic
  Qt::Alignment align = Qt::AlignLeft;
  int skipAfterUnicode = 1;
  // Where characters go: into the document, into a font's name, into the colour table, or nowhere.
  enum Dest { Text, FontTable, ColourTable, Skip } dest = Text;
};

QString RtfEscapeText(const QString& text) {
  QString out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (u == 0x2028) {
      // The trailing space ends the control word; without it, letters that follow would be read as
      // part of the word.
      out += QLatin1String("\\line ");
    } else if (u == '\t') {
      out += QLatin1String("\\tab ");
    } else if (u < 0x80) {
      out += c;
    } else {
      // Windows-1252 readers take the \'hh form; the \u form keeps the character exactly.
      out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
    }
  }
  return out;
}

}  // namespace

QString ReportTextFolder() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Vocaris/Reports");
  // Done on each call, so that a first save finds its folder; an existing folder is no error.
  QDir().mkpath(folder);
  return folder;
}

QString ReportTextPath(const char* file) { return ReportTextFolder() + QLatin1Char('/') + QLatin1String(file); }

// The body is built first because the font and colour tables, which precede it in the file, are
// filled as its fragments are met.
QByteArray DocumentToRtf(const QTextDocument& doc) {
  QStringList fonts;
  QList<QColor> colours;
  auto fontIndex = [&](const QString& family) {
    const QString name = family.isEmpty() ? QStringLiteral("Liberation Sans") : family;
    int i = static_cast<int>(fonts.indexOf(name));
    if (i < 0) {
      fonts << name;
      i = static_cast<int>(fonts.size()) - 1;
    }
    return i;
  };
  // Returns 0 for text without a colour of its own, otherwise the place in the list plus one: the
  // table written below opens with an empty entry, the automatic colour, which shifts the others.
  auto colourIndex = [&](const QTextCharFormat& f) {
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) return 0;
    const QColor c = f.foreground().color();
    int i = static_cast<int>(colours.indexOf(c));
    if (i < 0) {
      colours << c;
      i = static_cast<int>(colours.size()) - 1;
    }
    return i + 1;
  };
  QString body;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    body += QLatin1String("\\pard");
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Justified text falls in the last case and is written as left-aligned.
    body += a & Qt::AlignHCenter ? QLatin1String("\\qc") : a & Qt::AlignRight ? QLatin1String("\\qr") : QLatin1String("\\ql");
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      const QFont font = f.font();
      const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
      // \plain clears the previous fragment's bold, italic, underline and colour, so just the
      // attributes that are on need writing. Half points keep sizes such as 9.5 pt, written \fs19.
      // A font sized in pixels has no point size and counts as 12 pt.
      body += QStringLiteral("\\plain\\f%1\\fs%2").arg(fontIndex(font.family())).arg(qRound(points * 2));
      if (font.bold()) body += QLatin1String("\\b");
      if (font.italic()) body += QLatin1String("\\i");
      if (font.underline()) body += QLatin1String("\\ul");
      if (const int c = colourIndex(f)) body += QStringLiteral("\\cf%1").arg(c);
      body += QLatin1Char(' ') + RtfEscapeText(fragment.text());
    }
    body += QLatin1String("\\par\r\n");
  }
  // A document without text has met no font, yet \deff0 refers to entry 0.
  if (fonts.isEmpty()) fonts << QStringLiteral("Liberation Sans");
  QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl");
  for (int i = 0; i < fonts.size(); ++i) out += QStringLiteral("{\\f%1\\fnil %2;}").arg(i).arg(fonts[i]);
  out += QLatin1String("}\r\n{\\colortbl ;");
  for (const QColor& c : colours)
    out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
  out += QLatin1String("}\r\n") + body + QLatin1String("}\r\n");
  return out.toLatin1();  // every character above 127 is escaped
}

bool RtfToDocument(const QByteArray& rtf, QTextDocument& doc) {
  if (!rtf.trimmed().startsWith("{\\rtf")) return false;
  QMap<int, QString> fonts;  // by number: a table may skip numbers
  QList<QColor> colours;
  QColor pending;  // invalid until a component is read: the automatic colour
  QString fontName;
  int fontNumber = 0;
  std::vector<TRtfCharState> stack;
  TRtfCharState st;
  auto decoder = QStringDecoder("Windows-1252");

  doc.clear();
  QTextCursor cursor(&doc);
  bool firstBlock = true;
  bool blockOpen = false;
  auto charFormat = [&] {
    QTextCharFormat f;
    QFont font(fonts.value(st.font, QStringLiteral("Liberation Sans")));
    font.setPointSizeF(st.halfPoints / 2.0);
    font.setBold(st.bold);
    font.setItalic(st.italic);
    font.setUnderline(st.underline);
    f.setFont(font);
    // Entry 0 of a usual table is invalid, the automatic colour; it and an index outside the table
    // leave the foreground unset.
    if (st.colour >= 0 && st.colour < colours.size() && colours[st.colour].isValid())
      f.setForeground(colours[st.colour]);
    return f;
  };
  // Sends characters where the current state directs them. A paragraph's block is made when its
  // first text arrives, not at the preceding \par, so "a\par b\par" gives two blocks and no empty
  // third. The first paragraph takes the block that a cleared document already has.
  auto text = [&](const QString& s) {
    if (st.dest == TRtfCharState::FontTable) {
      fontName += s;
      return;
    }
    if (st.dest != TRtfCharState::Text) return;
    if (!blockOpen) {
      QTextBlockFormat b;
      b.setAlignment(st.align);
      if (firstBlock)
        cursor.setBlockFormat(b);
      else
        cursor.insertBlock(b);
      firstBlock = false;
      blockOpen = true;
    }
    cursor.insertText(s, charFormat());
  };
  auto endParagraph = [&] {
    if (st.dest != TRtfCharState::Text) return;
    if (!blockOpen) text(QString());  // an empty paragraph
    // The alignment is set again because \qc or \qr may have come after the paragraph's first
    // text.
    QTextBlockFormat b = cursor.blockFormat();
    b.setAlignment(st.align);
    cursor.setBlockFormat(b);
    blockOpen = false;
  };

  const int n = static_cast<int>(rtf.size());
  int i = 0;
  int skipChars = 0;
  while (i < n) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(st);
      ++i;
      continue;
    }
    if (c == '}') {
      // A font table entry is stored at its closing brace, before the state is restored, while the
      // destination still says FontTable. "Liberation Sans;" loses its semicolon here.
      if (st.dest == TRtfCharState::FontTable && !fontName.isEmpty()) {
        QString name = fontName.trimmed();
        if (name.endsWith(QLatin1Char(';'))) name.chop(1);
        if (IsFontNumber(fontNumber)) fonts.insert(fontNumber, name);
        fontName.clear();
      }
      // A closing brace without an opening one ends the reading; what was read so far stays.
      if (stack.empty()) break;
      st = stack.back();
      stack.pop_back();
      ++i;
      continue;
    }
    // Raw line breaks are not text in RTF: paragraphs come from \par alone.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      int j = i;
      while (j < n && rtf[j] != '\\' && rtf[j] != '{' && rtf[j] != '}' && rtf[j] != '\r' && rtf[j] != '\n') ++j;
      QByteArray chunk = rtf.mid(i, j - i);
      if (skipChars > 0) {
        const int drop = std::min<int>(skipChars, static_cast<int>(chunk.size()));
        chunk.remove(0, drop);
        skipChars -= drop;
      }
      if (st.dest == TRtfCharState::ColourTable) {
        // A semicolon ends a colour entry. One with no component before it stores an invalid
        // colour, which keeps the numbering in step with \cf.
        for (char ch : chunk)
          if (ch == ';') {
            colours << pending;
            pending = QColor();
          }
      } else if (!chunk.isEmpty()) {
        text(decoder(chunk));
      }
      i = j;
      continue;
    }
    // A control word or symbol.
    ++i;
    if (i >= n) break;
    const char s = rtf[i];
    if (s == '\\' || s == '{' || s == '}') {
      text(QString(QLatin1Char(s)));
      ++i;
      continue;
    }
    if (s == '\'') {
      const QByteArray hex = rtf.mid(i + 1, 2);
      // Passes the quote and both digits even when the character is skipped; a whole \'hh counts
      // as one substitute. Otherwise \'e9 is decoded as Windows-1252 and gives é.
      i += 3;
      if (skipChars > 0) {
        --skipChars;
        continue;
      }
      const char byte = static_cast<char>(hex.toInt(nullptr, 16));
      text(decoder(QByteArray(1, byte)));
      continue;
    }
    if (s == '*') {
      // Marks an optional destination: its text is dropped until the closing brace brings back the
      // outer state.
      st.dest = TRtfCharState::Skip;
      ++i;
      continue;
    }
    if (s == '~') {
      text(QString(QChar(0xA0)));
      ++i;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(s))) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
    const QByteArray word = rtf.mid(i, j - i);
    bool hasParam = false;
    int param = 0;
    int k = j;
    if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
      int e = k + 1;
      while (e < n && std::isdigit(static_cast<unsigned char>(rtf[e]))) ++e;
      param = rtf.mid(k, e - k).toInt();
      hasParam = true;
      k = e;
    }
    if (k < n && rtf[k] == ' ') ++k;  // the delimiter belongs to the word
    i = k;
    // A switch without a number turns the attribute on, and 0 turns it off: \b and \b1 against
    // \b0.
    const bool on = !hasParam || param != 0;
    if (word == "fonttbl") {
      st.dest = TRtfCharState::FontTable;
    } else if (word == "colortbl") {
      st.dest = TRtfCharState::ColourTable;
    } else if (word == "stylesheet" || word == "info" || word == "pict" || word == "header" || word == "footer" ||
               word == "object" || word == "listtable" || word == "listoverridetable" || word == "generator") {
      st.dest = TRtfCharState::Skip;
    } else if (st.dest == TRtfCharState::ColourTable) {
      // Once a component is named the entry is a real colour, with the components not given at 0.
      if (!pending.isValid() && (word == "red" || word == "green" || word == "blue")) pending = QColor(0, 0, 0);
      const int component = std::clamp(param, 0, 255);
      if (word == "red") pending.setRed(component);
      if (word == "green") pending.setGreen(component);
      if (word == "blue") pending.setBlue(component);
    } else if (word == "f") {
      // A number out of range drops its table entry; in the text it means the default font.
      const int number = IsFontNumber(param) ? param : -1;
      if (st.dest == TRtfCharState::FontTable)
        fontNumber = number;
      else
        st.font = number;
    } else if (word == "fs") {
      // A missing, zero or negative size means 12 pt; the largest kept is 3200 half points, 1600
      // pt.
      st.halfPoints = hasParam && param > 0 ? std::min(param, 3200) : 24;
    } else if (word == "b") {
      st.bold = on;
    } else if (word == "i") {
      st.italic = on;
    } else if (word == "ul") {
      st.underline = on;
    } else if (word == "ulnone") {
      st.underline = false;
    } else if (word == "cf") {
      st.colour = param;
    } else if (word == "plain") {
      st.font = 0;
      st.halfPoints = 24;
      st.bold = st.italic = st.underline = false;
      st.colour = 0;
    } else if (word == "pard") {
      st.align = Qt::AlignLeft;
    } else if (word == "ql" || word == "qj") {
      // Justified paragraphs are read as left-aligned.
      st.align = Qt::AlignLeft;
    } else if (word == "qc") {
      st.align = Qt::AlignHCenter;
    } else if (word == "qr") {
      st.align = Qt::AlignRight;
    } else if (word == "par") {
      endParagraph();
    } else if (word == "line") {
      text(QString(QChar(0x2028)));
    } else if (word == "tab") {
      text(QStringLiteral("\t"));
    } else if (word == "uc") {
      st.skipAfterUnicode = std::clamp(param, 0, 8);
    } else if (word == "u") {
      // The casts bring the signed form back to its UTF-16 unit: -1279 becomes 64257, U+FB01. The
      // skip is set after the text call and applies to what follows in the input.
      text(QString(QChar(static_cast<ushort>(static_cast<short>(param)))));
      skipChars = st.skipAfterUnicode;
    }
  }
  return true;
}

bool LoadReportText(const char* file, QTextDocument& doc) {
  QFile f(ReportTextPath(file));
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
  // A file that is not RTF gives false too, so the caller keeps its document as it was.
  return RtfToDocument(f.readAll(), doc);
}

bool SaveReportText(const char* file, const QTextDocument& doc) {
  QSaveFile f(ReportTextPath(file));
  if (!f.open(QIODevice::WriteOnly)) return false;
  // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
  // false and leaves the former file in place.
  f.write(DocumentToRtf(doc));
  return f.commit();
}

}  // namespace vocaris
