#pragma once
// The attendance reports of the report program: which sessions each kind of
// report lists, and how its pages are laid out and drawn (on a printer, a
// PDF file or a preview). Five kinds: 0 every session in date order; 1 one
// statement per pupil after a title page; 2 the same for the selected pupils;
// 3 an individual bulletin (title page and statement) for every pupil; 4 the
// same for the selected pupils.

#include <QDate>
#include <QPageLayout>
#include <QSizeF>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QFont;
class QPainter;
class QTextDocument;

namespace vocaris {

struct TAttendanceRow {
  QString user, session, date, time, duration;
  int score = 0, questions = 0;
};

}  // namespace vocaris
// A year of rows grows by moving them, not copying.
Q_DECLARE_TYPEINFO(vocaris::TAttendanceRow, Q_RELOCATABLE_TYPE);
namespace vocaris {

struct TReportPeriod {
  bool on = false;
  QDate from, to;  // both days included
};

// The label of a stored session name in the reports (the name itself when it
// has none).
QString AttendanceSessionLabel(const QString& storedName);
// The default contact details of the footers: where the teacher changes them
// (the "Présentation" button of the report program), in the current language.
QString AttendanceContactText();
// The pupils in the users table's order (order of creation).
QStringList ReportUserNames(QSqlDatabase db);
// Sessions in date, time, user order: of one pupil when `user` is not null,
// within the period when it is on. Every value is a bound parameter.
QVector<TAttendanceRow> AttendanceRows(QSqlDatabase db, const QString* user, const TReportPeriod& period);

// Statement tags: 5 grouped (kind 1), 6 selected (kind 2), 4 bulletin (kind 3),
// 8 bulletin of a selected pupil (kind 4), 7 the last bulletin.
struct TStatement {
  QString user;
  int tag = 5;
  QVector<TAttendanceRow> rows;
};

struct TReportPlan {
  int kind = 1;
  TReportPeriod period;
  QDate printed;                  // the day printed in the footers
  QVector<TAttendanceRow> list;   // kind 0
  QVector<TStatement> statements; // kinds 1 to 4
  // Kinds 1 to 4 with no statement: nothing to show or print.
  bool Empty() const { return kind != 0 && statements.isEmpty(); }
};

// The report of a kind. `selected`: the selection list (kinds 2 and 4; its
// names are matched to the users table ignoring case); `current`: the user of
// the users grid, used by kinds 2 and 4 when the list is empty.
TReportPlan BuildAttendanceReport(QSqlDatabase db, int kind, const TReportPeriod& period, const QStringList& selected,
                                  const QString& current, QDate today);

// The columns of the list of every session (kind 0) in a table `widthMm`
// wide: user, session, date, mark, duration, questions. The numbers' columns
// as wide as their heading or their widest value; the sessions' as wide as
// their longest label; the users' all that is left. When names and labels
// cannot both be whole, the labels keep two fifths of what the numbers leave.
struct TAttendanceListColumns {
  double widthMm[6] = {};
};
TAttendanceListColumns AttendanceListColumns(const TReportPlan& plan, double widthMm);
// A text as the report prints it in a box `widthMm` wide in `font`: whole
// when it fits, else cut and ended with an ellipsis ("…"). Measured the same
// way for every output, so paper, PDF and preview cut alike.
QString AttendanceFittedText(const QString& text, const QFont& font, double widthMm,
                             Qt::TextElideMode mode = Qt::ElideRight);
// A session's label as the lists print it: cut in its middle, keeping its
// first word and as much of its end as fits, since the end tells activities
// apart ("… 2 voix", "… 4 voix"); in less room, the end alone.
QString AttendanceFittedLabel(const QString& label, const QFont& font, double widthMm);

// The header and footer texts; null: the default texts.
struct TReportDocs {
  const QTextDocument* header = nullptr;
  const QTextDocument* footer = nullptr;
};

// Draws the report page after page on a page of `pageSize` pixels at `dpi`
// (the whole page, margins included); `newPage` starts the next page. With a
// null painter nothing is drawn and only the pages are counted. Returns the
// number of pages.
int PaintAttendanceReport(const TReportPlan& plan, const TReportDocs& docs, QPainter* painter, QSizeF pageSize,
                          double dpi, const std::function<void()>& newPage);

// The report into a PDF file of our own writing (A4 unless `layout` says
// otherwise), its text laid out as on a PDF printer of `dpi` dots per inch and
// shown in the glyphs of that layout, from the fonts it used, embedded and
// subset; false when the file cannot be written. The pages are written as
// they are drawn, each line a path.
bool WriteAttendancePdf(const TReportPlan& plan, const TReportDocs& docs, const QString& file,
                        const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                                QMarginsF()),
                        int dpi = 300);

}  // namespace vocaris
