#pragma once
// A PDF file written page by page, for pages of text, lines and rectangles
// (the attendance reports). The text is shown in the very glyphs Qt's layout
// chose, from the fonts it used (a name's letters in any alphabet, from the
// report's font or the fallback font Qt found for them): each font is
// embedded as a CID font, subset to the glyphs the file shows and keeping
// their numbers (the subsetting is HarfBuzz's), with the Unicode text of its
// glyphs so that the file's text reads, searches and copies as written. Each
// page's content is Flate-compressed and written to the file as soon as the
// page ends, so a report of ten thousand pages never stands whole in memory.
// Every page shares one resource dictionary: the fonts used and the forms
// (content drawn once and shown on many pages, such as a footer).
//
// Coordinates are PDF points from the page's bottom-left corner, as in the
// content operators the caller writes into Page().

#include <QByteArray>
#include <QFont>
#include <QStringList>
#include <QSaveFile>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct z_stream_s;

namespace vocaris {

class TPdfPages {
public:
  TPdfPages(const QString& file, QSizeF pagePoints, const QString& title);
  ~TPdfPages();
  TPdfPages(const TPdfPages&) = delete;
  TPdfPages& operator=(const TPdfPages&) = delete;

  bool Ok() const { return ok_; }
  QSizeF PageSize() const { return page_; }

  // The embedded font of a face Qt laid text out in: its index, for the two
  // routines below, and its resource name ("/F2") through FontName.
  int FontOf(const QRawFont& font);
  const QByteArray& FontName(int font) const;
  // The advance of a glyph in thousandths of the font's size (the width the
  // file gives it), the glyph then being part of the embedded subset.
  double GlyphWidth(int font, quint32 glyph);
  // The text a glyph stands for, in the file's text layer; the first text
  // given for a glyph holds. False when the glyph already stands for another.
  bool GlyphText(int font, quint32 glyph, const QString& text);
  // Whether the face's font program can go into the file (TrueType or CFF
  // outlines); the text of another face is drawn as outlines.
  bool Embeddable(int font);
  // The text of the glyphs the font shapes `text` into (ligatures, joined
  // letters), for those that have none yet.
  void TextOfShapedGlyphs(int font, const QString& text);

  // A form of `content` drawn in its own space, mapped to the page's by
  // `matrix` (six numbers) and clipped to `box`; its resource name ("/X1").
  QByteArray Form(const QByteArray& content, const QRectF& box, const QByteArray& matrix);

  // The content of the page being drawn.
  QByteArray& Page() { return content_; }
  // Ends the page: its content goes to the file; the next one starts empty.
  void EndPage();
  // Ends the file (an open page is ended first) and puts it in place: until
  // then it is a fresh file beside the one named, which keeps what it held.
  // False when it could not be written whole (nothing then changed).
  bool Finish();

private:
  struct TFontResource;
  // Runs a piece of the writing (a page's or form's stream compressed and
  // written) on the writing thread, in order, while the next page is drawn.
  void Post(std::function<void()> job);
  void Work();
  // Waits until every piece posted is written.
  void Drain();
  int NewObject();
  void BeginObject(int id);
  void WriteStream(int id, const QByteArray& dictionary, const QByteArray& content);
  void Write(const QByteArray& bytes);
  void WriteFont(TFontResource& font);

  QSaveFile file_;  // a fresh file beside the report, put in its place when whole
  std::atomic<bool> ok_ = true;
  bool finished_ = false;
  QSizeF page_;
  QString title_;
  QByteArray out_, content_;
  // The streams' compressor and its output, kept from one stream to the
  // next (used by the writing thread only).
  struct TDeflater {
    void operator()(z_stream_s* z) const;
  };
  std::unique_ptr<z_stream_s, TDeflater> deflater_;
  QByteArray packed_;
  qint64 written_ = 0;
  QVector<qint64> offsets_;  // of each object, from 1
  QVector<QPair<int, qint64>> placed_;  // objects as they are written
  QVector<int> pages_;       // page objects
  std::vector<std::unique_ptr<TFontResource>> fonts_;
  QHash<QRawFont, int> fontOfRaw_;     // each size of a face Qt gave
  std::map<QByteArray, int> fontOfFace_;  // each face, by its identity
  QVector<QPair<QByteArray, int>> forms_;  // resource name, object
  // The writing thread and what it is handed, made with the file.
  struct TWriter {
    std::thread worker;
    std::mutex mutex;
    std::condition_variable ready, room;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
  };
  std::unique_ptr<TWriter> writer_ = std::make_unique<TWriter>();
};

// The faces of the machine held open while a report is laid out, when one of
// its texts holds a letter of a script Qt shapes only in a face made for it
// (Indic, Khmer, Syriac...) and no face has it. Qt then looks for a face for
// that script in every family, for each size and style of the report anew,
// opening and closing each font file every time (seconds for a few such
// names); with the files held open each look is short. Nothing is held when
// every such letter has a face.
class TFacesHeldOpen {
public:
  // `texts`: what the report shows; `fonts`: the styles it shows them in.
  TFacesHeldOpen(const QStringList& texts, const QList<QFont>& fonts);
  bool Holding() const { return !held_.empty(); }

private:
  std::vector<QRawFont> held_;
};

// Appends a number with at most `decimals` decimals, without trailing zeros.
void PdfNumber(QByteArray& out, double value, int decimals = 2);
// Appends the text as a PDF text string in UTF-16, "<FEFF...>".
void PdfUnicodeString(QByteArray& out, QStringView text);

// A laid-out line of text as text-showing operators, in pieces of one font
// each: shown from the text position of the line's origin (its left end, on
// the baseline), each glyph where the layout put it.
struct TPdfLine {
  struct TPiece {
    QByteArray font;   // "/F2 9.5 Tf"
    QByteArray shown;  // "[(..)-12(..)]TJ", two bytes a glyph, with a text rise where a glyph leaves the baseline
  };
  QVector<TPiece> pieces;
  // The text, when the glyphs alone do not read as it (ligatures, right to
  // left, joined or combined letters): the line is then marked with it.
  QString actualText;
  // A line in a font that cannot be embedded (a Type 1 or bitmap face, or
  // letters no font has, which show as boxes): no pieces, but the outlines of
  // its glyphs as paths in text space from the line's origin, each with its
  // fill operator, to paint outside any text object.
  QByteArray outlines;
  // With them, a text object showing one unseen glyph over the line, which
  // carries the line's text for readers.
  QByteArray hiddenText;
};
// The line of `layout` (laid out as one line at (0, 0)), whose text is
// `text`; `unit` is the size in text space of one pixel of the layout.
TPdfLine PdfLine(TPdfPages& pdf, const QTextLayout& layout, const QString& text, double unit);
// Appends a line's operators; `font` is the font selected before it (its
// "/F2 9.5 Tf"), and after it.
void PdfAppendLine(QByteArray& out, const TPdfLine& line, QByteArray& font);
// Appends the outlines of a line that has them, painted in the fill colour set,
// `matrix` (six numbers) mapping its text space to the current space.
void PdfAppendOutlines(QByteArray& out, const TPdfLine& line, const QByteArray& matrix);

// A paint device whose drawing becomes PDF content: the text of text items
// laid out again on this device and shown in its glyphs (PdfLine), paths and
// rectangles filled and stroked. Its coordinates are pixels at `dpi` with y
// downwards, as on a page; the content is meant for a form whose matrix maps
// them to points. Pictures are not drawn.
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
