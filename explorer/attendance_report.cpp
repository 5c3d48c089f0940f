#include "explorer/attendance_report.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <memory>

#include "dbstructure/schema.h"
#include "explorer/explorer_messages.h"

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
    c.insertText(QStringLiteral("Coordonnées : modifier ce texte en cliquant sur le bouton \"Libellés\""), small);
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

struct TAttendanceColumn {
  uint32_t caption;  // 0: the line number
  double widthMm;
  Qt::Alignment align;
};

// Draws the pages; every position is in millimetres from the page's corner.
class TAttendancePainter {
public:
  TAttendancePainter(const TReportPlan& plan, const TReportDocs& docs, QPainter* p, QSizeF page, double dpi,
                     std::function<void()> newPage)
      : plan_(plan), p_(p), page_(page), dpi_(dpi), newPage_(std::move(newPage)) {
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
    if (cell.laidOut) {
      if (batching_)
        Queue(r.topLeft() + cell.offset, cell.runs);
      else
        for (const QGlyphRun& run : cell.runs) p_->drawGlyphRun(r.topLeft() + cell.offset, run);
    } else {
      Flush();
      p_->drawText(r, align | Qt::TextSingleLine, s);
    }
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
  // drawn again from the same glyphs. Text that would not fit its box (which
  // drawText clips), or that holds a line break, is left to drawText.
  struct TCellText {
    bool laidOut = false;  // false: drawn by drawText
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
      QTextOption option;
      option.setWrapMode(QTextOption::ManualWrap);
      option.setTextDirection(p_->layoutDirection());
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setLineWidth(0x01000000);
      line.setPosition(QPointF(0, 0));
      layout.endLayout();
      const double height = line.ascent() + line.descent(), width = line.naturalTextWidth();
      double xoff = 0, yoff = 0;
      if (align & Qt::AlignBottom)
        yoff = box.height() - height;
      else if (align & Qt::AlignVCenter)
        yoff = (box.height() - height) / 2;
      if (align & Qt::AlignRight)
        xoff = box.width() - width;
      else if (align & Qt::AlignHCenter)
        xoff = (box.width() - width) / 2;
      if (xoff >= 0 && yoff >= 0 && layout.lineCount() == 1) {
        cell.laidOut = true;
        cell.offset = QPointF(xoff, yoff);
        cell.runs = layout.glyphRuns();
      }
    }
    return *cells_.insert(std::move(key), std::move(cell));
  }
  void Fill(double x, double y, double w, double h, const QColor& colour) {
    if (p_) p_->fillRect(Rect(x, y, w, h), colour);
  }
  void Rule(double x, double y, double w, const QColor& colour, double widthMm = 0.25) {
    if (!p_) return;
    p_->setPen(QPen(colour, Px(widthMm)));
    currentPen_ = false;
    p_->drawLine(QPointF(Px(x), Px(y)), QPointF(Px(x + w), Px(y)));
  }
  double DocHeightMm(const QTextDocument& doc) const { return doc.size().height() * 25.4 / kAttendanceDocDpi; }
  void Doc(QTextDocument& doc, double x, double y) {
    if (!p_) return;
    p_->save();
    p_->translate(Px(x), Px(y));
    p_->scale(dpi_ / kAttendanceDocDpi, dpi_ / kAttendanceDocDpi);
    doc.drawContents(p_);
    p_->restore();
  }

  void StartPage() {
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
      Text(x + 1.5, y, columns[i].widthMm - 3, kRow, cells.value(i), Font(9.5), columns[i].align | Qt::AlignVCenter);
      x += columns[i].widthMm;
    }
    EndLine();
    Rule(kMargin, y + kRow, width, QColor(215, 218, 224), 0.15);
  }

  static QStringList Cells(const TAttendanceRow& r, bool withUser, int number) {
    QStringList cells;
    if (withUser)
      cells << r.user;
    else
      cells << QString::number(number);
    cells << AttendanceSessionLabel(r.session) << AttendanceDate(r.date) << QString::number(r.score) << r.duration
          << QString::number(r.questions);
    return cells;
  }

  void List() {
    const QVector<TAttendanceColumn> columns = {{5056, 36, Qt::AlignLeft},    {5057, 62, Qt::AlignLeft},
                                                {5037, 24, Qt::AlignHCenter}, {5058, 20, Qt::AlignHCenter},
                                                {5059, 28, Qt::AlignHCenter}, {5060, 20, Qt::AlignHCenter}};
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
        Text(kMargin, y, 16, 9, OptelLanguage(5063) + QStringLiteral("  :"), Font(11));
        Text(kMargin + 16, y, width - 56, 9, s.user, Font(13, true));
      } else {
        Text(kMargin, y, width - 40, 9,
             QStringLiteral("(...") + OptelLanguage(5079) + QLatin1Char(' ') + s.user + QLatin1Char(')'),
             Font(10, false, true), Qt::AlignLeft | Qt::AlignVCenter, QColor(70, 70, 70));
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
};

}  // namespace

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
    if (storedName == QString::fromUtf8(l.name)) return OptelLanguage(l.message);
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

QVector<TAttendanceRow> AttendanceRows(QSqlDatabase db, const QString* user, const TReportPeriod& period) {
  QString sql = QStringLiteral(
      "SELECT \"Utilisateur\", \"Session\", \"DateS\", \"TimeS\", \"Duree\", \"Score\", \"Questions\" "
      "FROM \"VocarData\" WHERE 1 = 1");
  if (user) sql += QStringLiteral(" AND \"Utilisateur\" = ?");
  // The end day is included: rows are kept up to the start of the next day,
  // whether the day is stored with a time of day or without.
  if (period.on) sql += QStringLiteral(" AND \"DateS\" >= ? AND \"DateS\" < ?");
  sql += QStringLiteral(" ORDER BY \"DateS\", \"TimeS\", \"Utilisateur\"");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(sql);
  if (user) q.addBindValue(*user);
  if (period.on) {
    q.addBindValue(period.from.toString(Qt::ISODate));
    q.addBindValue(period.to.addDays(1).toString(Qt::ISODate));
  }
  QVector<TAttendanceRow> rows;
  if (!q.exec()) return rows;
  // A year of a school repeats its names, days, times and durations: each
  // distinct text is kept once and shared by its rows.
  QSet<QString> texts;
  const auto shared = [&texts](const QString& text) { return *texts.insert(text); };
  while (q.next()) {
    TAttendanceRow r;
    r.user = shared(q.value(0).toString());
    r.session = shared(q.value(1).toString());
    r.date = shared(q.value(2).toString());
    r.time = shared(q.value(3).toString());
    r.duration = shared(q.value(4).toString());
    r.score = q.value(5).toInt();
    r.questions = q.value(6).toInt();
    rows.push_back(r);
  }
  return rows;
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
  for (const QString& user : chosen) {
    TStatement s{user, tag, AttendanceRows(db, &user, period)};
    if (!s.rows.isEmpty()) plan.statements.push_back(s);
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

bool WriteAttendancePdf(const TReportPlan& plan, const TReportDocs& docs, const QString& file) {
  QPdfWriter writer(file);
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  writer.setTitle(OptelLanguage(5045));
  QPainter p;
  if (!p.begin(&writer)) return false;
  const QSizeF size = writer.pageLayout().fullRectPixels(writer.resolution()).size();
  PaintAttendanceReport(plan, docs, &p, size, writer.resolution(), [&] { writer.newPage(); });
  return p.end();
}

}  // namespace vocaris
