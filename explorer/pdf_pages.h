#pragma once
// A PDF file written page by page, for pages of text, lines and rectangles
// (the attendance reports): the text in the standard PDF fonts (Helvetica,
// Times, Courier) in WinAnsiEncoding, which covers French and the other
// Western European languages; each page's content Flate-compressed and
// written to the file as soon as the page ends, so a report of ten thousand
// pages never stands whole in memory. Every page shares one resource
// dictionary: the fonts used and the forms (content drawn once and shown on
// many pages, such as a footer).
//
// Coordinates are PDF points from the page's bottom-left corner, as in the
// content operators the caller writes into Page().

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QStringView>
#include <QVector>
#include <functional>
#include <memory>

namespace vocaris {

class TPdfPages {
public:
  TPdfPages(const QString& file, QSizeF pagePoints, const QString& title);
  ~TPdfPages();
  TPdfPages(const TPdfPages&) = delete;
  TPdfPages& operator=(const TPdfPages&) = delete;

  bool Ok() const { return ok_; }
  QSizeF PageSize() const { return page_; }

  // The resource name ("/F3") of the standard font nearest to `font`: Times
  // for a serif family, Courier for a fixed one, Helvetica otherwise (whose
  // widths are those of Liberation Sans and Arial), in its weight and slant.
  // With `widths` (the advances of the codes 32 to 255, in thousandths of the
  // size), a font of its own that advances by them: the text then stands
  // where a layout at a given size and resolution put it.
  QByteArray Font(const QFont& font, const QVector<double>& widths = {});
  // A form of `content` drawn in its own space, mapped to the page's by
  // `matrix` (six numbers) and clipped to `box`; its resource name ("/X1").
  QByteArray Form(const QByteArray& content, const QRectF& box, const QByteArray& matrix);

  // The content of the page being drawn.
  QByteArray& Page() { return content_; }
  // Ends the page: its content goes to the file; the next one starts empty.
  void EndPage();
  // Ends the file (an open page is ended first); false when it could not be written.
  bool Finish();

private:
  // Runs one piece of the writing (a page's stream, a form), in order.
  void Post(const std::function<void()>& job);
  int NewObject();
  void BeginObject(int id);
  void WriteStream(int id, const QByteArray& dictionary, const QByteArray& content);
  void Write(const QByteArray& bytes);

  QFile file_;
  bool ok_ = true, finished_ = false;
  QSizeF page_;
  QString title_;
  QByteArray out_, content_;
  qint64 written_ = 0;
  QVector<qint64> offsets_;  // of each object, from 1
  QVector<QPair<int, qint64>> placed_;  // objects as they are written
  QVector<int> pages_;       // page objects
  struct TFontResource {
    int face;
    QVector<double> widths;
    QByteArray name;
    int object;
  };
  QVector<TFontResource> fonts_;
  QVector<QPair<QByteArray, int>> forms_;  // resource name, object
};

// The code of a character in WinAnsiEncoding, 0 when it has none.
unsigned char PdfWinAnsiCode(char16_t c);
// The character of a code of WinAnsiEncoding (32 to 255), 0 for none.
char16_t PdfWinAnsiChar(int code);
// Appends a number with at most `decimals` decimals, without trailing zeros.
void PdfNumber(QByteArray& out, double value, int decimals = 2);
// Appends the text as a PDF string in WinAnsiEncoding, "(...)", its
// parentheses and backslashes escaped. A character outside the encoding is
// written as its base letter when it has one in the encoding, '?' otherwise;
// returns false when that happened (the text then needs its ActualText).
bool PdfWinAnsiString(QByteArray& out, QStringView text);
// Appends the text as a PDF text string in UTF-16, "<FEFF...>".
void PdfUnicodeString(QByteArray& out, QStringView text);
// Appends "(text)Tj", wrapped in a marked span carrying the exact text when
// the encoding cannot show it, so that it is copied and extracted as written.
void PdfShowText(QByteArray& out, QStringView text);

// A font of laid-out text in the PDF: the standard font nearest to it, whose
// widths are the advances the layout gives its characters on `device`, so
// that each character stands where the layout put it.
struct TPdfLayoutFont {
  QByteArray name;  // "/F1"
  double size = 0;  // pixels of the device
  QVector<double> advance;  // pixels, codes 32 to 255
};
TPdfLayoutFont PdfLayoutFont(TPdfPages& pdf, const QFont& font, QPaintDevice* device);
// Appends a laid-out line of text: "(text)Tj", or a TJ array where the
// layout moves a character from the font's advance (a kerned pair), or a span
// with the exact text (PdfShowText) for a character outside the encoding.
void PdfShowLayout(QByteArray& out, const QString& line, const TPdfLayoutFont& font, const QTextLayout& layout);

// A paint device whose drawing becomes PDF content: the text of text items
// in the standard fonts (stretched to the width the layout gave them), and
// paths and rectangles filled and stroked. Its coordinates are pixels at
// `dpi` with y downwards, as on a page; the content is meant for a form whose
// matrix maps them to points. Each text item is laid out again on this
// device, and shown in a font with its widths (PdfLayoutFont). Pictures are
// not drawn.
class TPdfRecorder : public QPaintDevice {
public:
  TPdfRecorder(TPdfPages& pdf, double dpi);
  ~TPdfRecorder() override;
  QPaintEngine* paintEngine() const override;
  const QByteArray& Content() const;

protected:
  int metric(PaintDeviceMetric metric) const override;

private:
  double dpi_;
  std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace vocaris
