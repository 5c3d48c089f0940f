#include "explorer/pdf_pages.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngineState>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>

namespace vocaris {

namespace {

// Objects written last, whose numbers every page refers to.
constexpr int kCatalog = 1, kPageTree = 2, kResources = 3, kInfo = 4, kFirstFree = 5;

const char* const kBaseFonts[12] = {"Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique", "Helvetica-BoldOblique",
                                    "Times-Roman", "Times-Bold",       "Times-Italic",      "Times-BoldItalic",
                                    "Courier",     "Courier-Bold",     "Courier-Oblique",   "Courier-BoldOblique"};

// 0 Helvetica, 1 Times, 2 Courier; times 4, plus 1 for bold and 2 for a slant.
int StandardFace(const QFont& font) {
  const QString family = font.family().toLower();
  int face = 0;
  if (family.contains(QLatin1String("mono")) || family.contains(QLatin1String("courier")))
    face = 2;
  else if ((family.contains(QLatin1String("serif")) && !family.contains(QLatin1String("sans"))) ||
           family.contains(QLatin1String("times")) || family.contains(QLatin1String("georgia")) ||
           family.contains(QLatin1String("garamond")) || family.contains(QLatin1String("roman")))
    face = 1;
  return face * 4 + (font.weight() >= QFont::DemiBold ? 1 : 0) + (font.style() != QFont::StyleNormal ? 2 : 0);
}

// WinAnsiEncoding's codes 128 to 159.
constexpr char16_t kWinAnsi80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

unsigned char PdfWinAnsiCode(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
  if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
  if (c >= 0x152)
    for (int i = 0; i < 32; ++i)
      if (kWinAnsi80[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

namespace {

void AppendColour(QByteArray& out, const QColor& colour, const char* op) {
  PdfNumber(out, colour.redF(), 3);
  out += ' ';
  PdfNumber(out, colour.greenF(), 3);
  out += ' ';
  PdfNumber(out, colour.blueF(), 3);
  out += ' ';
  out += op;
  out += '\n';
}

}  // namespace

char16_t PdfWinAnsiChar(int code) {
  if (code >= 0x80 && code < 0xA0) return kWinAnsi80[code - 0x80];
  return code >= 0x20 && code <= 0xFF && code != 0x7F ? char16_t(code) : 0;
}

void PdfNumber(QByteArray& out, double value, int decimals) {
  static constexpr qint64 kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = std::clamp(decimals, 0, 6);
  const double scaled = std::round(std::abs(value) * kScale[decimals]);
  if (!(scaled < 9e15)) {  // far beyond a page, or not a number
    out += '0';
    return;
  }
  qint64 units = static_cast<qint64>(scaled);
  if (units == 0) {
    out += '0';
    return;
  }
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  // The decimals without their trailing zeros, then the whole part.
  int shown = decimals;
  while (shown > 0 && units % 10 == 0) {
    units /= 10;
    --shown;
  }
  for (int i = 0; i < shown; ++i) {
    *--p = char('0' + units % 10);
    units /= 10;
  }
  if (shown > 0) *--p = '.';
  do {
    *--p = char('0' + units % 10);
    units /= 10;
  } while (units > 0);
  if (value < 0) *--p = '-';
  out.append(p, end - p);
}

bool PdfWinAnsiString(QByteArray& out, QStringView text) {
  bool exact = true;
  out += '(';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    unsigned char code = PdfWinAnsiCode(c);
    if (c < 0x20) {
      code = ' ';  // a control character shows as a space
    } else if (!code) {
      exact = false;
      if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
      const QString base = QChar(c).decomposition();
      code = base.isEmpty() ? 0 : PdfWinAnsiCode(base[0].unicode());
      if (!code) code = '?';
    }
    if (code == '(' || code == ')' || code == '\\') out += '\\';
    out += static_cast<char>(code);
  }
  out += ')';
  return exact;
}

void PdfUnicodeString(QByteArray& out, QStringView text) {
  static const char hex[] = "0123456789ABCDEF";
  out += "<FEFF";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  }
  out += '>';
}

void PdfShowText(QByteArray& out, QStringView text) {
  const qsizetype start = out.size();
  if (PdfWinAnsiString(out, text)) {
    out += "Tj";
    return;
  }
  QByteArray shown = out.mid(start);
  out.truncate(start);
  out += "/Span<</ActualText";
  PdfUnicodeString(out, text);
  out += ">>BDC ";
  out += shown;
  out += "Tj EMC";
}

TPdfLayoutFont PdfLayoutFont(TPdfPages& pdf, const QFont& font, QPaintDevice* device) {
  TPdfLayoutFont f;
  f.size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * device->logicalDpiY() / 72;
  const QFontMetricsF metrics(font, device);
  QVector<double> widths;
  for (int code = 32; code <= 255; ++code) {
    const char16_t c = PdfWinAnsiChar(code);
    f.advance.push_back(c ? metrics.horizontalAdvance(QChar(c)) : 0);
    widths.push_back(f.advance.back() / f.size * 1000);
  }
  f.name = pdf.Font(font, widths);
  return f;
}

void PdfShowLayout(QByteArray& out, const QString& line, const TPdfLayoutFont& font, const QTextLayout& layout) {
  const QList<QGlyphRun> runs = layout.glyphRuns();
  const QList<QPointF> places = runs.size() == 1 ? runs[0].positions() : QList<QPointF>();
  QByteArray shown;
  if (places.size() != line.size() || !PdfWinAnsiString(shown, line)) {
    PdfShowText(out, line);
    return;
  }
  QByteArray kerned = "[";
  qsizetype from = 0;
  double pen = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const double at = places[i].x() - places[0].x();
    if (std::abs(at - pen) > 0.01) {
      PdfWinAnsiString(kerned, QStringView(line).mid(from, i - from));
      PdfNumber(kerned, -(at - pen) / font.size * 1000, 1);
      from = i;
      pen = at;
    }
    pen += font.advance.value(PdfWinAnsiCode(line[i].unicode()) - 32);
  }
  if (from == 0) {
    out += shown + "Tj";
    return;
  }
  PdfWinAnsiString(kerned, QStringView(line).mid(from));
  out += kerned + "]TJ";
}

// ---------------------------------------------------------------- file

TPdfPages::TPdfPages(const QString& file, QSizeF pagePoints, const QString& title)
    : file_(file), page_(pagePoints), title_(title) {
  ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
  offsets_.resize(kFirstFree);
  Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  content_.reserve(1 << 14);
}

TPdfPages::~TPdfPages() {
  if (!finished_) Finish();
}

void TPdfPages::Post(const std::function<void()>& job) { job(); }

int TPdfPages::NewObject() {
  offsets_.push_back(-1);
  return int(offsets_.size()) - 1;
}

void TPdfPages::Write(const QByteArray& bytes) {
  out_ += bytes;
  if (out_.size() >= (1 << 20)) {
    if (ok_ && file_.write(out_) != out_.size()) ok_ = false;
    written_ += out_.size();
    out_.clear();
  }
}

void TPdfPages::BeginObject(int id) {
  placed_.append({id, written_ + out_.size()});
  Write(QByteArray::number(id) + " 0 obj\n");
}

void TPdfPages::WriteStream(int id, const QByteArray& dictionary, const QByteArray& content) {
  // qCompress puts the length before the zlib stream.
  const QByteArray packed = qCompress(content, 6);
  const QByteArrayView stream(packed.constData() + 4, packed.size() - 4);
  BeginObject(id);
  Write("<<" + dictionary + "/Length " + QByteArray::number(stream.size()) + "/Filter/FlateDecode>>\nstream\n");
  out_ += stream;
  Write("\nendstream\nendobj\n");
}

QByteArray TPdfPages::Font(const QFont& font, const QVector<double>& widths) {
  const int face = StandardFace(font);
  for (const TFontResource& f : fonts_)
    if (f.face == face && f.widths == widths) return f.name;
  fonts_.append({face, widths, "/F" + QByteArray::number(fonts_.size() + 1), NewObject()});
  return fonts_.back().name;
}

QByteArray TPdfPages::Form(const QByteArray& content, const QRectF& box, const QByteArray& matrix) {
  const int id = NewObject();
  const QByteArray name = "/X" + QByteArray::number(forms_.size() + 1);
  forms_.append({name, id});
  QByteArray dictionary = "/Type/XObject/Subtype/Form/BBox[";
  PdfNumber(dictionary, box.left());
  dictionary += ' ';
  PdfNumber(dictionary, box.top());
  dictionary += ' ';
  PdfNumber(dictionary, box.right());
  dictionary += ' ';
  PdfNumber(dictionary, box.bottom());
  dictionary += "]/Matrix[" + matrix + "]/Resources " + QByteArray::number(kResources) + " 0 R";
  Post([this, id, dictionary, content] { WriteStream(id, dictionary, content); });
  return name;
}

void TPdfPages::EndPage() {
  // Compressed and written as the page ends.
  const int contents = NewObject(), page = NewObject();
  Post([this, contents, page, content = std::move(content_)] {
    WriteStream(contents, QByteArray(), content);
    BeginObject(page);
    Write("<</Type/Page/Parent " + QByteArray::number(kPageTree) + " 0 R/Contents " + QByteArray::number(contents) +
          " 0 R>>\nendobj\n");
  });
  content_ = QByteArray();
  content_.reserve(1 << 14);
  pages_.push_back(page);
}

bool TPdfPages::Finish() {
  if (finished_) return ok_;
  if (!content_.isEmpty() || pages_.isEmpty()) EndPage();
  finished_ = true;
  for (const TFontResource& f : fonts_) {
    QByteArray font = QByteArray("<</Type/Font/Subtype/Type1/BaseFont/") + kBaseFonts[f.face] + "/Encoding/WinAnsiEncoding";
    if (!f.widths.isEmpty()) {
      font += "/FirstChar 32/LastChar " + QByteArray::number(31 + f.widths.size()) + "/Widths[";
      for (const double w : f.widths) {
        PdfNumber(font, w, 3);
        font += ' ';
      }
      font += ']';
    }
    BeginObject(f.object);
    Write(font + ">>\nendobj\n");
  }
  QByteArray resources = "<</ProcSet[/PDF/Text]/Font<<";
  for (const TFontResource& f : fonts_) resources += f.name + ' ' + QByteArray::number(f.object) + " 0 R";
  resources += ">>/XObject<<";
  for (const auto& [name, id] : forms_) resources += name + ' ' + QByteArray::number(id) + " 0 R";
  BeginObject(kResources);
  Write(resources + ">>>>\nendobj\n");

  QByteArray tree = "<</Type/Pages/MediaBox[0 0 ";
  PdfNumber(tree, page_.width());
  tree += ' ';
  PdfNumber(tree, page_.height());
  tree += "]/Resources " + QByteArray::number(kResources) + " 0 R/Count " + QByteArray::number(pages_.size()) +
          "/Kids[";
  for (int page : pages_) tree += QByteArray::number(page) + " 0 R ";
  BeginObject(kPageTree);
  Write(tree + "]>>\nendobj\n");
  BeginObject(kCatalog);
  Write("<</Type/Catalog/Pages " + QByteArray::number(kPageTree) + " 0 R>>\nendobj\n");
  QByteArray info = "<</Producer";
  PdfUnicodeString(info, u"Vocaris");
  info += "/Title";
  PdfUnicodeString(info, title_);
  BeginObject(kInfo);
  Write(info + ">>\nendobj\n");

  for (const auto& [id, offset] : placed_) offsets_[id] = offset;
  const qint64 xref = written_ + out_.size();
  QByteArray table = "xref\n0 " + QByteArray::number(offsets_.size()) + "\n0000000000 65535 f \n";
  char entry[24];
  for (qsizetype i = 1; i < offsets_.size(); ++i) {
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
    table += entry;
  }
  Write(table + "trailer\n<</Size " + QByteArray::number(offsets_.size()) + "/Root " + QByteArray::number(kCatalog) +
        " 0 R/Info " + QByteArray::number(kInfo) + " 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  if (ok_ && file_.write(out_) != out_.size()) ok_ = false;
  out_.clear();
  file_.close();
  return ok_ && file_.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------- recorder

namespace {

class TPdfRecordEngine : public QPaintEngine {
public:
  explicit TPdfRecordEngine(TPdfPages& pdf) : QPaintEngine(AllFeatures), pdf_(pdf) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags dirty = state.state();
    if (dirty & DirtyPen) pen_ = state.pen();
    if (dirty & DirtyBrush) brush_ = state.brush();
    if (dirty & DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

  void drawPath(const QPainterPath& path) override {
    Begin();
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isCurveTo()) {
        for (int k = 0; k < 3; ++k) Point(path.elementAt(i + k));
        out_ += "c\n";
        i += 2;
      } else {
        Point(e);
        out_ += e.isMoveTo() ? "m\n" : "l\n";
      }
    }
    Paint(path.fillRule() == Qt::OddEvenFill, true);
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2) return;
    Begin();
    for (int i = 0; i < count; ++i) {
      Point(points[i]);
      out_ += i ? "l\n" : "m\n";
    }
    Paint(mode == OddEvenMode, mode != PolylineMode);
  }
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const QString text = item.text();
    if (text.trimmed().isEmpty()) return;
    const QFont font = item.font();
    QTextLayout layout(text, font, paintDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(0x01000000);
    layout.endLayout();
    const QString key = font.key();
    auto found = fonts_.find(key);
    if (found == fonts_.end()) found = fonts_.insert(key, PdfLayoutFont(pdf_, font, paintDevice()));
    Begin();
    AppendColour(out_, pen_.color(), "rg");
    out_ += "BT " + found->name + ' ';
    PdfNumber(out_, found->size);
    out_ += " Tf 1 0 0 -1 ";
    Point(at);
    out_ += "Tm ";
    PdfShowLayout(out_, text, *found, layout);
    out_ += " ET Q\n";
  }

  QByteArray out_;

private:
  // Each drawing in its own graphics state, under the painter's transform.
  void Begin() {
    out_ += "q\n";
    if (!transform_.isIdentity()) {
      for (double v : {transform_.m11(), transform_.m12(), transform_.m21(), transform_.m22(), transform_.dx(),
                       transform_.dy()}) {
        PdfNumber(out_, v, 4);
        out_ += ' ';
      }
      out_ += "cm\n";
    }
  }
  void Point(const QPointF& p) {
    PdfNumber(out_, p.x());
    out_ += ' ';
    PdfNumber(out_, p.y());
    out_ += ' ';
  }
  void Paint(bool evenOdd, bool closed) {
    const bool fill = closed && brush_.style() != Qt::NoBrush;
    const bool stroke = pen_.style() != Qt::NoPen;
    if (fill) AppendColour(out_, brush_.color(), "rg");
    if (stroke) {
      AppendColour(out_, pen_.color(), "RG");
      PdfNumber(out_, pen_.widthF());
      out_ += " w\n";
    }
    out_ += fill && stroke ? (evenOdd ? "B*" : "B") : fill ? (evenOdd ? "f*" : "f") : stroke ? "S" : "n";
    out_ += "\nQ\n";
  }

  TPdfPages& pdf_;
  QPen pen_;
  QBrush brush_;
  QTransform transform_;
  QHash<QString, TPdfLayoutFont> fonts_;
};

}  // namespace

TPdfRecorder::TPdfRecorder(TPdfPages& pdf, double dpi) : dpi_(dpi), engine_(std::make_unique<TPdfRecordEngine>(pdf)) {}

TPdfRecorder::~TPdfRecorder() = default;

QPaintEngine* TPdfRecorder::paintEngine() const { return engine_.get(); }

const QByteArray& TPdfRecorder::Content() const { return static_cast<TPdfRecordEngine*>(engine_.get())->out_; }

int TPdfRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
    case PdmHeight:
      return 100000;
    case PdmWidthMM:
    case PdmHeightMM:
      return qRound(100000 * 25.4 / dpi_);
    case PdmNumColors:
      return INT_MAX;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return qRound(dpi_);
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return int(QPaintDevice::devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace vocaris
