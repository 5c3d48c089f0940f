#include "explorer/attendance_report.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QBuffer>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <memory>

#include <sqlite3.h>

#include "dbstructure/schema.h"
#include "explorer/explorer_messages.h"
#include "explorer/pdf_pages.h"

namespace vocaris {

namespace {

QString AttendanceDate(const QString& iso) {
  const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : iso;
}

QString AttendanceDay(QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// The documents are laid out at 96 dots per inch whatever the screen, so the
// pages are the same on every computer; they are scaled to the device.
constexpr double kAttendanceDocDpi = 96.0;

QPaintDevice* AttendanceDocDevice() {
  static QImage image(1, 1, QImage::Format_RGB32);  // 3780 dots per metre: 96 dpi
  return &image;
}

std::unique_ptr<QTextDocument> AttendanceDefaultText(bool footer, bool titlePage) {
  auto doc = std::make_unique<QTextDocument>();
  QTextCursor c(doc.get());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  QTextCharFormat big, small;
  QFont f(QStringLiteral("Liberation Sans"));
  if (footer && titlePage) {
    f.setPointSizeF(9);
    small.setFont(f);
    c.insertText(AttendanceContactText(), small);
    return doc;
  }
  f.setPointSizeF(footer ? 9 : 18);
  f.setBold(!footer);
  big.setFont(f);
  c.insertText(QStringLiteral("Vocaris ") + OptelLanguage(5045), big);
  c.insertBlock(centred);
  f.setPointSizeF(footer ? 8 : 10);
  f.setBold(false);
  f.setItalic(true);
  small.setFont(f);
  c.insertText(OptelLanguage(5054), small);
  return doc;
}

std::unique_ptr<QTextDocument> AttendancePrepared(const QTextDocument* given, bool footer, bool titlePage,
                                                  double widthMm) {
  std::unique_ptr<QTextDocument> doc(given ? given->clone() : AttendanceDefaultText(footer, titlePage).release());
  doc->documentLayout()->setPaintDevice(AttendanceDocDevice());
  doc->setDocumentMargin(0);
  doc->setTextWidth(widthMm * kAttendanceDocDpi / 25.4);
  return doc;
}

// One line of text laid out and placed in a box as drawText places a single
// line: the offset of the line's corner from the box's, from the line's
// natural width and height.
struct TLinePlace {
  QPointF offset;
  QSizeF size;
  double ascent = 0;
};
TLinePlace PlaceLine(QTextLayout& layout, Qt::LayoutDirection direction, Qt::Alignment align, QSizeF box) {
  QTextOption option;
  option.setWrapMode(QTextOption::ManualWrap);
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(0x01000000);
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
  TLinePlace place;
  place.size = QSizeF(line.naturalTextWidth(), line.ascent() + line.descent());
  place.ascent = line.ascent();
  double xoff = 0, yoff = 0;
  if (align & Qt::AlignBottom)
    yoff = box.height() - place.size.height();
  else if (align & Qt::AlignVCenter)
    yoff = (box.height() - place.size.height()) / 2;
  if (align & Qt::AlignRight)
    xoff = box.width() - place.size.width();
  else if (align & Qt::AlignHCenter)
    xoff = (box.width() - place.size.width()) / 2;
  place.offset = QPointF(xoff, yoff);
  return place;
}

struct TAttendanceColumn {
  uint32_t caption;  // 0: the line number
  double widthMm;
  Qt::Alignment align;
};

// The report's fonts (Liberation Sans) at their point sizes.
QFont AttendanceFont(double points, bool bold = false, bool italic = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}
constexpr double kCellPoints = 9.5, kCaptionPoints = 9;
// A cell's text keeps this far from each side of its column.
constexpr double kCellPaddingMm = 1.5;

// Widths are measured on the documents' fixed device, in the fonts' own
// (unhinted) advances, so that a report is cut into the same columns and the
// same words on paper, in a PDF and in the preview.
QFontMetricsF MeasuringMetrics(QFont font) {
  font.setHintingPreference(QFont::PreferNoHinting);
  return QFontMetricsF(font, AttendanceDocDevice());
}
double TextWidthMm(const QFontMetricsF& metrics, const QString& s) {
  return metrics.horizontalAdvance(s) * 25.4 / kAttendanceDocDpi;
}

// A stored duration as the page shows it: one blank between its words (the
// sessions store "0 h  12 mn  5 s").
QString AttendanceDuration(const QString& stored) { return stored.simplified(); }

// Draws the pages; every position is in millimetres from the page's corner.
// The pages go to a painter, or straight into a PDF file (`pdf`, with
// `measure` the device whose font metrics place the text as the painter of
// a PDF printer would); with neither, only the pages are counted.
class TAttendancePainter {
public:
  TAttendancePainter(const TReportPlan& plan, const TReportDocs& docs, QPainter* p, QSizeF page, double dpi,
                     std::function<void()> newPage, TPdfPages* pdf = nullptr, QPaintDevice* measure = nullptr)
      : plan_(plan), p_(p), pdf_(pdf), measure_(measure), page_(page), dpi_(dpi), newPage_(std::move(newPage)) {
    const double width = PageWidthMm() - 2 * kMargin;
    header_ = AttendancePrepared(docs.header, false, false, width);
    footer_ = AttendancePrepared(docs.footer, true, false, width);
    titleFooter_ = AttendancePrepared(docs.footer, true, true, width);
  }

  int Run(int totalPages) {
    total_ = totalPages;
    if (plan_.kind == 0) {
      List();
    } else if (plan_.kind <= 2) {
      TitlePage(true);
      for (const TStatement& s : plan_.statements) Statement(s);
    } else {
      for (const TStatement& s : plan_.statements) {
        TitlePage(false);
        Statement(s);
      }
    }
    if (pdf_ && pages_ > 0) EndText();
    return pages_;
  }

private:
  static constexpr double kMargin = 10, kRow = 6.2, kCaptionRow = 7;

  double PageWidthMm() const { return page_.width() * 25.4 / dpi_; }
  double PageHeightMm() const { return page_.height() * 25.4 / dpi_; }
  double Px(double mm) const { return mm * dpi_ / 25.4; }
  QRectF Rect(double x, double y, double w, double h) const { return QRectF(Px(x), Px(y), Px(w), Px(h)); }

  // The few fonts of the report, each made once.
  const QFont& Font(double points, bool bold = false, bool italic = false) {
    const int key = qRound(points * 10) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
    const auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return fonts_.emplace(key, f).first->second;
  }
  void Text(double x, double y, double w, double h, const QString& s, const QFont& font,
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const QColor& colour = Qt::black) {
    if (pdf_) {
      PdfText(Rect(x, y, w, h), s, font, align, colour);
      return;
    }
    if (!p_) return;
    // The painter keeps its font and pen from one cell to the next.
    if (&font != currentFont_) {
      Flush();
      p_->setFont(font);
      currentFont_ = &font;
    }
    if (colour != currentColour_ || !currentPen_) {
      Flush();
      p_->setPen(colour);
      currentColour_ = colour;
      currentPen_ = true;
    }
    const QRectF r = Rect(x, y, w, h);
    const TCellText& cell = CellText(s, font, align, r.size());
    if (cell.laidOut && !cell.clip) {
      if (batching_)
        Queue(r.topLeft() + cell.offset, cell.runs);
      else
        for (const QGlyphRun& run : cell.runs) p_->drawGlyphRun(r.topLeft() + cell.offset, run);
      return;
    }
    // Text longer than its box stops at the box's edge, not over the next column.
    Flush();
    p_->save();
    p_->setClipRect(r, Qt::IntersectClip);
    if (cell.laidOut)
      for (const QGlyphRun& run : cell.runs) p_->drawGlyphRun(r.topLeft() + cell.offset, run);
    else
      p_->drawText(r, align | Qt::TextSingleLine, s);
    p_->restore();
  }

  // The cells of a table line share their font and colour: their glyphs go
  // to the page as one run (the PDF writer then opens one text object per
  // line instead of one per cell), each glyph where its cell put it.
  void BeginLine() { batching_ = p_ != nullptr; }
  void EndLine() {
    Flush();
    batching_ = false;
  }
  void Queue(QPointF at, const QList<QGlyphRun>& runs) {
    for (const QGlyphRun& run : runs) {
      if (!queued_.isEmpty() && (queued_.back().rawFont() != run.rawFont() || queued_.back().flags() != run.flags()))
        Flush();
      if (queued_.isEmpty()) {
        queued_.append(run);
        queued_.back().clear();
        queued_.back().setRawFont(run.rawFont());
        queued_.back().setFlags(run.flags());
      }
      queuedGlyphs_ += run.glyphIndexes();
      for (const QPointF& pos : run.positions()) queuedPositions_.append(pos + at);
    }
  }
  void Flush() {
    if (queued_.isEmpty()) return;
    queued_.back().setGlyphIndexes(queuedGlyphs_);
    queued_.back().setPositions(queuedPositions_);
    p_->drawGlyphRun(QPointF(0, 0), queued_.back());
    queued_.clear();
    queuedGlyphs_.clear();
    queuedPositions_.clear();
  }

  // A cell's text laid out once and placed in its box as drawText places a
  // single line (left-aligned layout, the offset computed from the line's
  // natural width and height); the same text in a box of the same size is
  // drawn again from the same glyphs. Text that holds a line break is left
  // to drawText.
  struct TCellText {
    bool laidOut = false;  // false: drawn by drawText
    bool clip = false;     // wider or taller than its box
    QList<QGlyphRun> runs;
    QPointF offset;
  };
  const TCellText& CellText(const QString& s, const QFont& font, Qt::Alignment align, QSizeF box) {
    TCellKey key{s, &font, int(align), box.width(), box.height()};
    const auto found = cells_.constFind(key);
    if (found != cells_.constEnd()) return *found;
    TCellText cell;
    const bool breaks = std::any_of(s.begin(), s.end(), [](QChar c) {
      return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
             c == QChar::ParagraphSeparator || c == QLatin1Char('\t');
    });
    if (!breaks) {
      QTextLayout layout(s, font, p_->device());
      const TLinePlace place = PlaceLine(layout, p_->layoutDirection(), align, box);
      cell.clip = place.size.width() > box.width() || place.size.height() > box.height();
      if (place.offset.x() >= 0 && place.offset.y() >= 0 && layout.lineCount() == 1) {
        cell.laidOut = true;
        cell.offset = place.offset;
        cell.runs = layout.glyphRuns();
      }
    }
    return *cells_.insert(std::move(key), std::move(cell));
  }
  void Fill(double x, double y, double w, double h, const QColor& colour) {
    if (pdf_) {
      QByteArray& out = pdf_->Page();
      PdfColour(colour, false);
      const QRectF r = Rect(x, y, w, h);
      PdfOrigin(r.bottom());
      PdfPoint(r.left(), r.bottom());
      PdfNumber(out, Pt(r.width()));
      out += ' ';
      PdfNumber(out, Pt(r.height()));
      out += " re f\n";
    }
    if (p_) p_->fillRect(Rect(x, y, w, h), colour);
  }
  void Rule(double x, double y, double w, const QColor& colour, double widthMm = 0.25) {
    if (pdf_) {
      // A pen's square ends, as the painter draws it.
      QByteArray& out = pdf_->Page();
      PdfColour(colour, true);
      if (widthMm != pdfLineWidth_) {
        PdfNumber(out, Pt(Px(widthMm)), 3);
        out += " w\n";
        pdfLineWidth_ = widthMm;
      }
      PdfOrigin(Px(y));
      PdfPoint(Px(x), Px(y));
      out += "m ";
      PdfPoint(Px(x + w), Px(y));
      out += "l S\n";
      return;
    }
    if (!p_) return;
    p_->setPen(QPen(colour, Px(widthMm)));
    currentPen_ = false;
    p_->drawLine(QPointF(Px(x), Px(y)), QPointF(Px(x + w), Px(y)));
  }
  // ---- straight into a PDF file: points from the page's bottom-left corner.
  double Pt(double px) const { return px * 72 / dpi_; }
  // A point of the rectangles and lines, from the origin where the last
  // row's were drawn.
  void PdfPoint(double xPx, double yPx) {
    QByteArray& out = pdf_->Page();
    PdfNumber(out, Pt(xPx));
    out += ' ';
    PdfNumber(out, pdf_->PageSize().height() - Pt(yPx) - pdfOriginY_);
    out += ' ';
  }
  // The rectangles and lines of a table row are drawn from an origin moved
  // from row to row: a row's operators repeat those of the row before, which
  // the compression then writes in a few bytes.
  void PdfOrigin(double yPx) {
    const double y = pdf_->PageSize().height() - Pt(yPx);
    const double dy = std::round((y - pdfOriginY_) * 1e4) / 1e4;
    if (dy == 0) return;
    QByteArray& out = pdf_->Page();
    out += "1 0 0 1 0 ";
    PdfNumber(out, dy, 4);
    out += " cm\n";
    pdfOriginY_ += dy;
  }
  void PdfColour(const QColor& colour, bool stroke) {
    qint64& current = stroke ? pdfStroke_ : pdfFill_;
    if (current == colour.rgb()) return;
    current = colour.rgb();
    QByteArray& out = pdf_->Page();
    for (const int c : {colour.red(), colour.green(), colour.blue()}) {
      PdfNumber(out, c / 255.0, 3);
      out += ' ';
    }
    out += stroke ? "RG\n" : "rg\n";
  }
  // A cell's text, placed as the painter places it (CellText) with the font
  // metrics of the measuring device, clipped to its box when it does not fit.
  struct TPdfCell {
    QPointF origin;  // of the baseline, from the box's corner
    bool clip = false;
    TPdfLine line;
  };
  const TPdfCell& PdfCell(const QString& s, const QFont& font, Qt::Alignment align, QSizeF box) {
    TCellKey key{s, &font, int(align), box.width(), box.height()};
    const auto found = pdfCells_.constFind(key);
    if (found != pdfCells_.constEnd()) return *found;
    // One line: line breaks show as spaces.
    QString line = s;
    for (QChar& c : line)
      if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
          c == QChar::ParagraphSeparator)
        c = QLatin1Char(' ');
    QTextLayout layout(line, font, measure_);
    const TLinePlace place = PlaceLine(layout, QGuiApplication::layoutDirection(), align, box);
    TPdfCell cell;
    cell.origin = place.offset + QPointF(0, place.ascent);
    cell.clip = place.offset.x() < 0 || place.offset.y() < 0 || place.size.width() > box.width() ||
                place.size.height() > box.height();
    cell.line = PdfLine(*pdf_, layout, line, 72 / dpi_);
    return *pdfCells_.insert(std::move(key), std::move(cell));
  }
  // The page's text goes after its rectangles and lines, in one text object
  // where each string is placed from the last one; a string that does not
  // fit its box is drawn at once, clipped to it.
  void PdfText(const QRectF& r, const QString& s, const QFont& font, Qt::Alignment align, const QColor& colour) {
    if (s.isEmpty()) return;
    const TPdfCell& cell = PdfCell(s, font, align, r.size());
    // At a 64th of a device pixel, as the painter places glyphs.
    const auto snap = [](double px) { return std::round(px * 64) / 64; };
    const double x = Pt(snap(r.left() + cell.origin.x())),
                 y = pdf_->PageSize().height() - Pt(snap(r.top() + cell.origin.y()));
    if (cell.clip || !cell.line.outlines.isEmpty()) {
      // Drawn at once, among the page's rectangles and lines.
      QByteArray& out = pdf_->Page();
      out += "q ";
      PdfPoint(r.left(), r.bottom());
      PdfNumber(out, Pt(r.width()));
      out += ' ';
      PdfNumber(out, Pt(r.height()));
      out += cell.clip ? " re W n\n" : " re n\n";
      PdfColour(colour, false);
      QByteArray at = "1 0 0 1 ";
      PdfNumber(at, x, 4);
      at += ' ';
      PdfNumber(at, y - pdfOriginY_, 4);
      if (!cell.line.outlines.isEmpty()) {
        PdfAppendOutlines(out, cell.line, at);
      } else {
        out += "BT\n" + at + " Tm ";
        QByteArray selected;
        PdfAppendLine(out, cell.line, selected);
        out += "\nET\n";
      }
      out += "Q\n";
      pdfFill_ = pdfStroke_ = -1;  // as they were before the q
      pdfLineWidth_ = -1;
      return;
    }
    QByteArray& out = pdfText_;
    if (colour.rgb() != pdfTextColour_) {
      pdfTextColour_ = colour.rgb();
      for (const int c : {colour.red(), colour.green(), colour.blue()}) {
        PdfNumber(out, c / 255.0, 3);
        out += ' ';
      }
      out += "rg\n";
    }
    // The move from the last string, rounded as written.
    const double dx = std::round((x - pdfX_) * 1e4) / 1e4, dy = std::round((y - pdfY_) * 1e4) / 1e4;
    pdfX_ += dx;
    pdfY_ += dy;
    PdfNumber(out, dx, 4);
    out += ' ';
    PdfNumber(out, dy, 4);
    out += " Td ";
    PdfAppendLine(out, cell.line, pdfFont_);
    out += '\n';
  }
  void EndText() {
    QByteArray& out = pdf_->Page();
    out += "Q\n";  // the page's own origin again
    pdfOriginY_ = 0;
    if (pdfText_.isEmpty()) return;
    out += "BT\n";
    out += pdfText_;
    out += "ET\n";
    pdfText_.clear();
    pdfFont_.clear();
    pdfTextColour_ = -1;
    pdfX_ = pdfY_ = 0;
  }

  // A header or footer is drawn once, as a form that every page shows.
  QByteArray PdfForm(QTextDocument& doc) {
    const auto found = pdfForms_.find(&doc);
    if (found != pdfForms_.end()) return found->second;
    TPdfRecorder recorder(*pdf_, kAttendanceDocDpi);
    QPainter p(&recorder);
    doc.drawContents(&p);
    p.end();
    const double scale = 72 / kAttendanceDocDpi;
    QByteArray matrix;
    for (const double v : {scale, 0.0, 0.0, -scale, 0.0, 0.0}) {
      PdfNumber(matrix, v, 4);
      matrix += ' ';
    }
    const QSizeF size = doc.size();
    const QByteArray name =
        pdf_->Form(recorder.Content(), QRectF(-50, -50, size.width() + 100, size.height() + 100), matrix.trimmed());
    pdfForms_.emplace(&doc, name);
    return name;
  }

  double DocHeightMm(const QTextDocument& doc) const { return doc.size().height() * 25.4 / kAttendanceDocDpi; }
  void Doc(QTextDocument& doc, double x, double y) {
    if (pdf_) {
      QByteArray& out = pdf_->Page();
      out += "q 1 0 0 1 ";
      PdfPoint(Px(x), Px(y));
      out += "cm " + PdfForm(doc) + " Do Q\n";
      return;
    }
    if (!p_) return;
    p_->save();
    p_->translate(Px(x), Px(y));
    p_->scale(dpi_ / kAttendanceDocDpi, dpi_ / kAttendanceDocDpi);
    doc.drawContents(p_);
    p_->restore();
  }

  void StartPage() {
    if (pdf_) {
      if (pages_ > 0) {
        EndText();
        pdf_->EndPage();
      }
      pdf_->Page() += "q 2 J\n";
      pdfFill_ = pdfStroke_ = -1;
      pdfLineWidth_ = -1;
    }
    if (pages_ > 0 && newPage_) newPage_();
    currentFont_ = nullptr;  // a new page starts from the painter's defaults
    currentPen_ = false;
    ++pages_;
  }
  double FooterHeight(const QTextDocument& doc) const { return std::max(DocHeightMm(doc), 8.0) + 9; }
  double ContentBottom(const QTextDocument& doc) const { return PageHeightMm() - kMargin - FooterHeight(doc); }

  // The page footer: the day printed, the page label, a continuation mark,
  // and the footer text.
  void Footer(QTextDocument& doc, const QString& pageLabel, bool more) {
    const double width = PageWidthMm() - 2 * kMargin;
    const double top = ContentBottom(doc) + 2;
    Rule(kMargin, top, width, QColor(90, 90, 90));
    const QFont& small = Font(8.5);
    Text(kMargin, top + 1, width / 3, 5, OptelLanguage(5061) + QLatin1Char(' ') + AttendanceDay(plan_.printed), small);
    if (more) Text(kMargin + width / 3, top + 1, width / 3, 5, QStringLiteral("/ (...)"), small, Qt::AlignCenter);
    Text(kMargin + 2 * width / 3, top + 1, width / 3, 5, pageLabel, small, Qt::AlignRight | Qt::AlignVCenter);
    Doc(doc, kMargin, top + 7);
  }

  QString PeriodText() const {
    if (!plan_.period.on) return QString();
    QString s = OptelLanguage(5055) + QLatin1Char(' ') + OptelLanguage(5023) + QLatin1Char(' ') +
                AttendanceDay(plan_.period.from);
    if (plan_.period.from < plan_.period.to)
      s += QLatin1Char(' ') + OptelLanguage(5024) + QLatin1Char(' ') + AttendanceDay(plan_.period.to);
    return s;
  }

  void TitlePage(bool numbered) {
    StartPage();
    const double width = PageWidthMm() - 2 * kMargin;
    double y = kMargin + 30;
    Doc(*header_, kMargin, y);
    y += DocHeightMm(*header_) + 12;
    const QString period = PeriodText();
    if (!period.isEmpty()) {
      Rule(kMargin + width / 4, y, width / 2, QColor(150, 150, 150));
      Text(kMargin, y + 3, width, 9, period, Font(13), Qt::AlignCenter);
    }
    Footer(*titleFooter_, numbered ? OptelLanguage(5062) + QLatin1Char(' ') + QString::number(pages_) : QString(),
           false);
  }

  void Captions(const QVector<TAttendanceColumn>& columns, double y) {
    double x = kMargin;
    const double width = PageWidthMm() - 2 * kMargin;
    Fill(kMargin, y, width, kCaptionRow, QColor(222, 228, 238));
    BeginLine();
    for (const TAttendanceColumn& c : columns) {
      Text(x + 1.5, y, c.widthMm - 3, kCaptionRow, c.caption ? OptelLanguage(c.caption) : QStringLiteral("n°"),
           Font(9, true), c.align | Qt::AlignVCenter);
      x += c.widthMm;
    }
    EndLine();
    Rule(kMargin, y + kCaptionRow, width, QColor(90, 90, 90), 0.3);
  }

  void Row(const QVector<TAttendanceColumn>& columns, const QStringList& cells, double y, bool shaded) {
    const double width = PageWidthMm() - 2 * kMargin;
    if (shaded) Fill(kMargin, y, width, kRow, QColor(245, 246, 249));
    double x = kMargin;
    BeginLine();
    for (int i = 0; i < columns.size(); ++i) {
      const double inner = columns[i].widthMm - 2 * kCellPaddingMm;
      // Names too long for their column end with an ellipsis; sessions' labels
      // lose their middle (the second cell is always the session's).
      const QString& text = columns[i].align & Qt::AlignLeft
                                ? Fitted(cells.value(i), kCellPoints, false, inner, i == 1 ? Qt::ElideMiddle : Qt::ElideRight)
                                : cells.value(i);
      Text(x + kCellPaddingMm, y, inner, kRow, text, Font(kCellPoints), columns[i].align | Qt::AlignVCenter);
      x += columns[i].widthMm;
    }
    EndLine();
    Rule(kMargin, y + kRow, width, QColor(215, 218, 224), 0.15);
  }

  QStringList Cells(const TAttendanceRow& r, bool withUser, int number) {
    QStringList cells;
    if (withUser)
      cells << r.user;
    else
      cells << QString::number(number);
    cells << Label(r.session) << Date(r.date) << QString::number(r.score) << Duration(r.duration)
          << QString::number(r.questions);
    return cells;
  }
  // The plan shares its texts: each is turned once into what the page shows.
  const QString& Label(const QString& stored) {
    auto found = labels_.find(stored.constData());
    if (found == labels_.end()) found = labels_.insert(stored.constData(), AttendanceSessionLabel(stored));
    return *found;
  }
  const QString& Duration(const QString& stored) {
    auto found = durations_.find(stored.constData());
    if (found == durations_.end()) found = durations_.insert(stored.constData(), AttendanceDuration(stored));
    return *found;
  }
  // A text as it fits `widthMm` in that font (AttendanceFittedText), each
  // once.
  const QString& Fitted(const QString& s, double points, bool bold, double widthMm,
                        Qt::TextElideMode mode = Qt::ElideRight) {
    const TFitKey key{s, (qRound(points * 10) * 2 + (bold ? 1 : 0)) * 4 + int(mode), qRound(widthMm * 100)};
    auto found = fitted_.find(key);
    if (found == fitted_.end())
      found = fitted_.insert(key, AttendanceFittedText(s, AttendanceFont(points, bold), widthMm, mode));
    return *found;
  }
  const QString& Date(const QString& iso) {
    auto found = dates_.find(iso.constData());
    if (found == dates_.end()) found = dates_.insert(iso.constData(), AttendanceDate(iso));
    return *found;
  }

  void List() {
    const TAttendanceListColumns widths = AttendanceListColumns(plan_, PageWidthMm() - 2 * kMargin);
    const QVector<TAttendanceColumn> columns = {
        {5056, widths.widthMm[0], Qt::AlignLeft},    {5057, widths.widthMm[1], Qt::AlignLeft},
        {5037, widths.widthMm[2], Qt::AlignHCenter}, {5058, widths.widthMm[3], Qt::AlignHCenter},
        {5059, widths.widthMm[4], Qt::AlignHCenter}, {5060, widths.widthMm[5], Qt::AlignHCenter}};
    int next = 0;
    do {
      StartPage();
      double y = kMargin;
      if (pages_ == 1) {
        Doc(*header_, kMargin, y);
        y += DocHeightMm(*header_) + 3;
        const QString period = PeriodText();
        if (!period.isEmpty()) {
          Text(kMargin, y, PageWidthMm() - 2 * kMargin, 7, period, Font(11), Qt::AlignCenter);
          y += 8;
        }
        y += 3;
      }
      Captions(columns, y);
      y += kCaptionRow;
      const double bottom = ContentBottom(*footer_);
      while (next < plan_.list.size() && y + kRow <= bottom) {
        Row(columns, Cells(plan_.list[next], true, next + 1), y, next % 2 == 1);
        y += kRow;
        ++next;
      }
      QString label = OptelLanguage(5062) + QLatin1Char(' ') + QString::number(pages_);
      if (total_ > 0) label += QStringLiteral(" / ") + QString::number(total_);
      Footer(*footer_, label, false);
    } while (next < plan_.list.size());
  }

  void Statement(const TStatement& s) {
    const QVector<TAttendanceColumn> columns = {{0, 12, Qt::AlignHCenter},    {5057, 72, Qt::AlignLeft},
                                                {5037, 26, Qt::AlignHCenter}, {5058, 24, Qt::AlignHCenter},
                                                {5059, 32, Qt::AlignHCenter}, {5060, 24, Qt::AlignHCenter}};
    const bool bulletin = s.tag == 4 || s.tag == 7 || s.tag == 8;
    const double width = PageWidthMm() - 2 * kMargin;
    const QString count = OptelLanguage(5078) + QStringLiteral(" ") + QString::number(s.rows.size());
    int next = 0, own = 0;
    bool summaryDone = !bulletin;
    while (next < s.rows.size() || !summaryDone) {
      StartPage();
      ++own;
      double y = s.tag == 6 ? kMargin : kMargin - 1;  // 9 mm at the top of grouped statements and bulletins
      if (own == 1) {
        // French puts a space before the colon, English none.
        const QString colon = ExplorerLanguage == 1 ? QStringLiteral(":") : QStringLiteral(" :");
        Text(kMargin, y, 16, 9, OptelLanguage(5063) + colon, Font(11));
        Text(kMargin + 16, y, width - 56, 9, Fitted(s.user, 13, true, width - 56), Font(13, true));
      } else {
        // The name cut, not the closing bracket.
        const QString before = QStringLiteral("(...") + OptelLanguage(5079) + QLatin1Char(' ');
        const QFontMetricsF metrics = MeasuringMetrics(AttendanceFont(10, false, true));
        const double room = width - 40 - TextWidthMm(metrics, before + QLatin1Char(')'));
        Text(kMargin, y, width - 40, 9, before + AttendanceFittedText(s.user, AttendanceFont(10, false, true), room) +
             QLatin1Char(')'), Font(10, false, true), Qt::AlignLeft | Qt::AlignVCenter, QColor(70, 70, 70));
      }
      Text(kMargin + width - 40, y, 40, 9, count, Font(10), Qt::AlignRight | Qt::AlignVCenter);
      y += 11;
      Captions(columns, y);
      y += kCaptionRow;
      const double bottom = ContentBottom(*footer_);
      while (next < s.rows.size() && y + kRow <= bottom) {
        Row(columns, Cells(s.rows[next], false, next + 1), y, next % 2 == 1);
        y += kRow;
        ++next;
      }
      if (next == s.rows.size() && !summaryDone && y + 9 <= bottom) {
        Text(kMargin, y + 3, width, 6, QLatin1Char('(') + OptelLanguage(5081) + QLatin1Char(')'),
             Font(9.5, false, true), Qt::AlignRight | Qt::AlignVCenter);
        summaryDone = true;
      }
      const bool more = next < s.rows.size() || !summaryDone;
      const QString label = QString(OptelLanguage(5062) + QLatin1Char(' ') +
                                    QString::number(bulletin ? own : pages_));
      Footer(*footer_, label, more && s.tag != 5 && s.tag != 6);
    }
  }

  const TReportPlan& plan_;
  QPainter* p_;
  TPdfPages* pdf_;
  QPaintDevice* measure_;
  QSizeF page_;
  double dpi_;
  std::function<void()> newPage_;
  std::unique_ptr<QTextDocument> header_, footer_, titleFooter_;
  int pages_ = 0, total_ = 0;
  struct TCellKey {
    QString text;
    const QFont* font;  // one of fonts_
    int align;
    double width, height;
    bool operator==(const TCellKey& o) const {
      return font == o.font && align == o.align && width == o.width && height == o.height && text == o.text;
    }
    friend size_t qHash(const TCellKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.text, quintptr(k.font), k.align, k.width, k.height);
    }
  };
  QHash<TCellKey, TCellText> cells_;
  bool batching_ = false;
  QList<QGlyphRun> queued_;  // at most one: the run being gathered
  QList<quint32> queuedGlyphs_;
  QList<QPointF> queuedPositions_;
  std::map<int, QFont> fonts_;  // nodes stay put: the painter's font is compared by address
  const QFont* currentFont_ = nullptr;
  QColor currentColour_;
  bool currentPen_ = false;
  QHash<TCellKey, TPdfCell> pdfCells_;
  QHash<const QChar*, QString> labels_, dates_, durations_;  // keyed by the plan's shared texts
  struct TFitKey {
    QString text;
    int font, width;  // (points x 20 + bold) x 4 + elide mode; hundredths of a millimetre
    bool operator==(const TFitKey&) const = default;
    friend size_t qHash(const TFitKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.width); }
  };
  QHash<TFitKey, QString> fitted_;
  std::map<const QTextDocument*, QByteArray> pdfForms_;
  QByteArray pdfText_;  // the page's text object
  QByteArray pdfFont_;  // the font selected in the text object ("/F1 9.5 Tf")
  qint64 pdfTextColour_ = -1;
  qint64 pdfFill_ = -1, pdfStroke_ = -1;  // colours, -1: the page's default
  double pdfLineWidth_ = -1;
  double pdfX_ = 0, pdfY_ = 0;  // the last string's start, in points
  double pdfOriginY_ = 0;        // of the rectangles and lines, in points
};

}  // namespace

QString AttendanceFittedText(const QString& text, const QFont& font, double widthMm, Qt::TextElideMode mode) {
  const QFontMetricsF metrics = MeasuringMetrics(font);
  // Measured at 96 dpi and printed finer: a little room is kept for the
  // difference.
  const double room = std::max(0.0, widthMm * 0.98 - 0.3);
  if (TextWidthMm(metrics, text) <= room) return text;
  if (mode == Qt::ElideMiddle) {
    // The first word, then as much of the end as the room allows: what
    // tells two labels apart is at their end ("… 2 voix", "… 4 voix"), so
    // its last two words go before the first one, and go last.
    const QString simple = text.simplified();
    const qsizetype blank = simple.indexOf(QLatin1Char(' '));
    const QString first = blank > 0 ? simple.left(blank) : QString();
    const qsizetype lastBlank = simple.lastIndexOf(QLatin1Char(' '));
    const qsizetype beforeLast = lastBlank > 0 ? simple.lastIndexOf(QLatin1Char(' '), lastBlank - 1) : -1;
    const qsizetype ending = beforeLast >= 0 ? simple.size() - beforeLast - 1 : 1;
    const QString dots(QChar(0x2026));
    for (const auto& [start, least] : {std::pair{first + dots, ending}, std::pair{dots, ending}, std::pair{dots, qsizetype(1)}})
      for (qsizetype keep = simple.size() - 1; keep >= least; --keep) {
        const QString candidate = start + simple.right(keep).trimmed();
        if (TextWidthMm(metrics, candidate) <= room) return candidate;
      }
  }
  QString cut = metrics.elidedText(text, mode == Qt::ElideMiddle ? Qt::ElideRight : mode,
                                   room * kAttendanceDocDpi / 25.4);
  // An ellipsis alone says nothing: at least the first letter.
  if (cut.isEmpty() || cut == QStringLiteral("\u2026")) cut = text.left(1) + QChar(0x2026);
  return cut;
}

QString AttendanceFittedLabel(const QString& label, const QFont& font, double widthMm) {
  return AttendanceFittedText(label, font, widthMm, Qt::ElideMiddle);
}

TAttendanceListColumns AttendanceListColumns(const TReportPlan& plan, double widthMm) {
  const QFontMetricsF cell = MeasuringMetrics(AttendanceFont(kCellPoints));
  const QFontMetricsF caption = MeasuringMetrics(AttendanceFont(kCaptionPoints, true));
  // Each column's widest text: its heading or one of its values.
  double widest[6];
  const uint32_t captions[6] = {5056, 5057, 5037, 5058, 5059, 5060};
  for (int c = 0; c < 6; ++c) widest[c] = TextWidthMm(caption, OptelLanguage(captions[c]));
  QSet<QString> users, sessions, durations;
  int lowScore = 0, highScore = 0, lowQuestions = 0, highQuestions = 0;
  for (const TAttendanceRow& r : plan.list) {
    users.insert(r.user);
    sessions.insert(r.session);
    durations.insert(r.duration);
    lowScore = std::min(lowScore, r.score);
    highScore = std::max(highScore, r.score);
    lowQuestions = std::min(lowQuestions, r.questions);
    highQuestions = std::max(highQuestions, r.questions);
  }
  for (const QString& u : users) widest[0] = std::max(widest[0], TextWidthMm(cell, u));
  for (const QString& s : sessions) widest[1] = std::max(widest[1], TextWidthMm(cell, AttendanceSessionLabel(s)));
  widest[2] = std::max(widest[2], TextWidthMm(cell, QStringLiteral("00/00/0000")));
  for (const int n : {lowScore, highScore}) widest[3] = std::max(widest[3], TextWidthMm(cell, QString::number(n)));
  for (const QString& d : durations) widest[4] = std::max(widest[4], TextWidthMm(cell, AttendanceDuration(d)));
  for (const int n : {lowQuestions, highQuestions})
    widest[5] = std::max(widest[5], TextWidthMm(cell, QString::number(n)));

  TAttendanceListColumns columns;
  // The numbers as wide as they need, in half millimetres.
  const auto need = [](double text) { return std::ceil(((text + 0.3) / 0.98 + 2 * kCellPaddingMm + 0.5) * 2) / 2; };
  double rest = widthMm;
  for (int c = 2; c < 6; ++c) {
    columns.widthMm[c] = need(widest[c]);
    rest -= columns.widthMm[c];
  }
  // The names and the sessions share the rest: the sessions their need, the
  // names all that is left; when both cannot be whole, the sessions keep at
  // least two fifths (their labels then lose their middle, not their end).
  const double names = need(widest[0]), sessions_ = need(widest[1]);
  double session = sessions_;
  if (names + sessions_ > rest) session = std::min(sessions_, std::max(rest - names, std::floor(rest * 0.4 * 2) / 2));
  columns.widthMm[1] = session;
  columns.widthMm[0] = rest - session;
  return columns;
}

QString AttendanceContactText() {
  // The table's "change this text by clicking on the Présentation button",
  // after the words for contact details.
  QString how = OptelLanguage(5054);
  if (!how.isEmpty()) how[0] = how[0].toLower();
  return (ExplorerLanguage == 1 ? QStringLiteral("Contact details: ") : QStringLiteral("Coordonnées : ")) + how;
}

QString AttendanceSessionLabel(const QString& storedName) {
  static const struct {
    const char* name;
    uint32_t message;
  } labels[] = {{"Inter_Sens", 5064},     {"Spanivo", 5065},        {"Lecture", 5066},
                {"Justavo", 5067},        {"Lecture instrum", 5068}, {"Lecture chantée", 5069},
                {"Cantabo 1 voix", 5070}, {"Cantabo 2 voix", 5071}, {"Cantabo 3 voix", 5072},
                {"Cantabo 4 voix", 5073}, {"Cantabo vocal", 5074},  {"Cantabo instr", 5075},
                {"Lecture Ryth", 5076},   {"Dictée Ryth", 5077}};
  for (const auto& l : labels)
    if (storedName == QString::fromUtf8(l.name)) {
      // One blank between the program's name and the activity's, as everywhere else.
      QString label = OptelLanguage(l.message);
      while (label.contains(QLatin1String("  "))) label.replace(QLatin1String("  "), QLatin1String(" "));
      // English puts no blank before its colon.
      if (ExplorerLanguage == 1) label.replace(QLatin1String(" :"), QLatin1String(":"));
      return label;
    }
  return storedName;
}

QStringList ReportUserNames(QSqlDatabase db) {
  QStringList names;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (q.exec(QStringLiteral("SELECT \"Prénom\" FROM \"VocarUser\" ORDER BY \"Code\"")))
    while (q.next()) names << q.value(0).toString();
  return names;
}

namespace {

// The sessions of the reports, read straight from SQLite's prepared statement
// (a year of a school is half a million rows); one statement serves every
// pupil. A year of a school repeats its names, days, times and durations:
// each distinct text is kept once and shared by its rows.
class TAttendanceReader {
public:
  TAttendanceReader(QSqlDatabase db, bool byUser, const TReportPeriod& period)
      : q_(db), byUser_(byUser), period_(period) {
    QString sql = QStringLiteral(
        "SELECT \"Utilisateur\", \"Session\", \"DateS\", \"TimeS\", \"Duree\", \"Score\", \"Questions\" "
        "FROM \"VocarData\" WHERE 1 = 1");
    if (byUser) sql += QStringLiteral(" AND \"Utilisateur\" = ?");
    // The end day is included: rows are kept up to the start of the next day,
    // whether the day is stored with a time of day or without.
    if (period.on) sql += QStringLiteral(" AND \"DateS\" >= ? AND \"DateS\" < ?");
    sql += QStringLiteral(" ORDER BY \"DateS\", \"TimeS\", \"Utilisateur\"");
    q_.setForwardOnly(true);
    prepared_ = q_.prepare(sql);
    const QVariant handle = prepared_ && q_.result() ? q_.result()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
      statement_ = *static_cast<sqlite3_stmt* const*>(handle.data());
  }

  QVector<TAttendanceRow> Rows(const QString* user) {
    QVector<TAttendanceRow> rows;
    Read(user, [&rows](TAttendanceRow&& r) { rows.push_back(std::move(r)); });
    return rows;
  }

  // Hands each row to `each`, in order.
  template <typename F>
  void Read(const QString* user, F&& each) {
    if (!prepared_) return;
    QVector<QString> values;
    if (byUser_) values << *user;
    if (period_.on) values << period_.from.toString(Qt::ISODate) << period_.to.addDays(1).toString(Qt::ISODate);
    if (!statement_) {
      // Another driver: through its values.
      for (const QString& v : values) q_.addBindValue(v);
      if (!q_.exec()) return;
      while (q_.next()) {
        each(TAttendanceRow{Shared(q_.value(0).toString()), Shared(q_.value(1).toString()),
                            Shared(q_.value(2).toString()), Shared(q_.value(3).toString()),
                            Shared(q_.value(4).toString()), q_.value(5).toInt(), q_.value(6).toInt()});
      }
      return;
    }
    sqlite3_reset(statement_);
    for (int i = 0; i < values.size(); ++i)
      if (sqlite3_bind_text16(statement_, i + 1, values[i].utf16(), int(values[i].size() * 2), SQLITE_TRANSIENT) !=
          SQLITE_OK)
        return;
    while (sqlite3_step(statement_) == SQLITE_ROW) {
      TAttendanceRow r;
      r.user = Text(0);
      r.session = Text(1);
      r.date = Text(2);
      r.time = Text(3, false);
      r.duration = Text(4);
      r.score = sqlite3_column_int(statement_, 5);
      r.questions = sqlite3_column_int(statement_, 6);
      each(std::move(r));
    }
    sqlite3_reset(statement_);
  }

private:
  QString Shared(const QString& text) { return *texts_.insert(text); }
  // A column's text, found by its stored bytes among the column's texts
  // already read (the last one first); only the last one for a column whose
  // texts hardly repeat (the times).
  QString Text(int column, bool shared = true) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!text) return QString();
    const std::string_view bytes(text, sqlite3_column_bytes(statement_, column));
    TColumnText& c = columns_[column];
    if (!shared) {
      if (c.lastBytes != bytes || c.lastText.isNull()) {
        c.lastBytes = bytes;
        c.lastText = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
      }
      return c.lastText;
    }
    if (c.last != c.texts.end() && c.last->first == bytes) return c.last->second;
    c.last = c.texts.find(bytes);
    if (c.last == c.texts.end())
      c.last = c.texts.emplace(std::string(bytes), QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).first;
    return c.last->second;
  }

  QSqlQuery q_;
  bool byUser_;
  TReportPeriod period_;
  bool prepared_ = false;
  sqlite3_stmt* statement_ = nullptr;
  QSet<QString> texts_;
  struct TBytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct TColumnText {
    std::unordered_map<std::string, QString, TBytesHash, std::equal_to<>> texts;
    std::unordered_map<std::string, QString, TBytesHash, std::equal_to<>>::const_iterator last = texts.end();
    std::string lastBytes;  // unshared
    QString lastText;
  };
  TColumnText columns_[5];
};

}  // namespace

QVector<TAttendanceRow> AttendanceRows(QSqlDatabase db, const QString* user, const TReportPeriod& period) {
  return TAttendanceReader(db, user != nullptr, period).Rows(user);
}

TReportPlan BuildAttendanceReport(QSqlDatabase db, int kind, const TReportPeriod& period, const QStringList& selected,
                                  const QString& current, QDate today) {
  TReportPlan plan;
  plan.kind = kind;
  plan.period = period;
  plan.printed = today;
  if (kind == 0) {
    plan.list = AttendanceRows(db, nullptr, period);
    return plan;
  }
  const QStringList users = ReportUserNames(db);
  if (users.isEmpty()) return plan;
  QStringList chosen;
  if (kind == 1 || kind == 3) {
    chosen = users;
  } else if (selected.isEmpty()) {
    if (!current.isEmpty()) chosen << current;
  } else {
    for (const QString& name : selected)
      for (const QString& u : users)
        if (FoldName(u) == FoldName(name)) {
          chosen << u;
          break;
        }
  }
  const int tag = kind == 1 ? 5 : kind == 2 ? 6 : kind == 3 ? 4 : 8;
  if (kind == 1 || kind == 3) {
    // Every pupil: the sessions read in one pass, in the order of each
    // pupil's statement, and dealt out to their pupils.
    QVector<TStatement> all;
    QHash<QString, QVector<int>> statementsOf;
    for (const QString& user : chosen) {
      statementsOf[user].push_back(int(all.size()));
      all.push_back(TStatement{user, tag, {}});
    }
    QString lastUser;
    const QVector<int>* lastStatements = nullptr;
    static const QVector<int> none;
    TAttendanceReader(db, false, period).Read(nullptr, [&](TAttendanceRow&& r) {
      // The reader shares each name's text: the same name is the same data.
      if (!lastStatements || lastUser.constData() != r.user.constData()) {
        const auto found = statementsOf.constFind(r.user);
        lastStatements = found == statementsOf.constEnd() ? &none : &*found;
        lastUser = r.user;
      }
      if (lastStatements->size() == 1)
        all[lastStatements->front()].rows.push_back(std::move(r));
      else
        for (const int i : *lastStatements) all[i].rows.push_back(r);
    });
    for (TStatement& s : all)
      if (!s.rows.isEmpty()) plan.statements.push_back(std::move(s));
  } else {
    TAttendanceReader reader(db, true, period);
    for (const QString& user : chosen) {
      TStatement s{user, tag, reader.Rows(&user)};
      if (!s.rows.isEmpty()) plan.statements.push_back(s);
    }
  }
  if (kind >= 3 && !plan.statements.isEmpty()) plan.statements.back().tag = 7;
  return plan;
}

int PaintAttendanceReport(const TReportPlan& plan, const TReportDocs& docs, QPainter* painter, QSizeF pageSize,
                          double dpi, const std::function<void()>& newPage) {
  if (plan.Empty()) return 0;
  int total = 0;
  if (plan.kind == 0) total = TAttendancePainter(plan, docs, nullptr, pageSize, dpi, nullptr).Run(0);
  if (!painter) return total ? total : TAttendancePainter(plan, docs, nullptr, pageSize, dpi, nullptr).Run(0);
  return TAttendancePainter(plan, docs, painter, pageSize, dpi, newPage).Run(total);
}

namespace {

// The pupils' names of a report (each once) and the text of its header and
// footer.
QStringList AttendanceTexts(const TReportPlan& plan, const TReportDocs& docs) {
  QStringList texts;
  QSet<const QChar*> seen;  // the plan shares each name among its rows
  const auto add = [&](const QString& name) {
    if (!seen.contains(name.constData())) {
      seen.insert(name.constData());
      texts << name;
    }
  };
  for (const TAttendanceRow& row : plan.list) add(row.user);
  for (const TStatement& s : plan.statements) add(s.user);
  for (const QTextDocument* doc : {docs.header, docs.footer})
    if (doc) texts << doc->toPlainText();
  return texts;
}

// The styles the report's texts are shown in: its own, and those of its
// header and footer.
QList<QFont> AttendanceFonts(const TReportDocs& docs) {
  QList<QFont> fonts{AttendanceFont(kCellPoints), AttendanceFont(kCaptionPoints, true), AttendanceFont(10, false, true)};
  for (const QTextDocument* doc : {docs.header, docs.footer})
    for (QTextBlock block = doc ? doc->begin() : QTextBlock(); block.isValid(); block = block.next())
      for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
        fonts << fragment.fragment().charFormat().font();
  return fonts;
}

}  // namespace

bool WriteAttendancePdf(const TReportPlan& plan, const TReportDocs& docs, const QString& file,
                        const QPageLayout& layout, int dpi) {
  TPdfPages pdf(file, layout.fullRect(QPageLayout::Point).size(), OptelLanguage(5045));
  if (!pdf.Ok()) return false;
  // The text is measured as on a PDF printer of that resolution.
  QBuffer nowhere;
  QPdfWriter measure(&nowhere);
  measure.setResolution(dpi);
  const QSizeF size = layout.fullRectPixels(dpi).size();
  if (!plan.Empty()) {
    const TFacesHeldOpen faces(AttendanceTexts(plan, docs), AttendanceFonts(docs));
    int total = 0;
    if (plan.kind == 0) total = TAttendancePainter(plan, docs, nullptr, size, dpi, nullptr).Run(0);
    TAttendancePainter(plan, docs, nullptr, size, dpi, nullptr, &pdf, &measure).Run(total);
  }
  return pdf.Finish();
}

}  // namespace vocaris
