#include "explorer/pdf_pages.h"

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QSet>
#include <QPaintEngineState>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

#include "platform/save_file.h"

namespace vocaris {

// The kind of outlines of a face, told from its small tables: TrueType
// outlines ("glyf", found through "loca"), PostScript ones in a "CFF " table
// (not the variable "CFF2", which a PDF font cannot hold), or none a PDF
// font can hold (a Type 1 or bitmap face, or no face at all).
enum class TOutlines { None, TrueType, Cff };

namespace {

// Objects written last, whose numbers every page refers to.
constexpr int kCatalog = 1, kPageTree = 2, kResources = 3, kInfo = 4, kFirstFree = 5;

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

// A glyph's two-byte code in a literal string, the bytes a string must
// escape escaped (a bare carriage return would be read as a line feed).
void AppendGlyphCode(QByteArray& out, quint32 glyph) {
  for (const char byte : {char((glyph >> 8) & 0xFF), char(glyph & 0xFF)}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      out += '\\';
      out += byte;
    } else if (byte == '\r') {
      out += "\\r";
    } else {
      out += byte;
    }
  }
}

void AppendHex4(QByteArray& out, quint32 value) {
  static const char hex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(value >> shift) & 15];
}

quint16 Big16(const QByteArray& table, int at) {
  if (at + 2 > table.size()) return 0;
  return quint16((uchar(table[at]) << 8) | uchar(table[at + 1]));
}

// The tables a PDF viewer draws glyphs with, and those a variable face's
// instance is made from (the subset keeps only that instance); the shaping
// tables are not needed there, the file shows glyphs already shaped.
constexpr const char* kProgramTables[] = {"CFF ", "OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head",
                                          "hhea", "hmtx", "loca", "maxp", "name", "post", "prep", "fvar",
                                          "avar", "gvar", "cvar", "HVAR", "MVAR"};

hb_tag_t Tag(const char* name) { return HB_TAG(name[0], name[1], name[2], name[3]); }

// The face's own font file, mapped rather than read (only the parts the
// subsetter reads come into memory): found through fontconfig by its family
// and checked against its header and names. Null when it is not found (a face
// from memory, say).
hb_face_t* FaceOfFile(const QRawFont& font) {
  const QByteArray head = font.fontTable("head"), names = font.fontTable("name");
  if (head.isEmpty()) return nullptr;  // not a face with tables: no name to look it up by
  const QByteArray family = font.familyName().toUtf8();
  if (family.isEmpty() || !FcInit()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  hb_face_t* found = nullptr;
  const auto same = [](hb_face_t* face, hb_tag_t tag, const QByteArray& bytes) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    const bool equal = size == unsigned(bytes.size()) && (size == 0 || std::memcmp(data, bytes.constData(), size) == 0);
    hb_blob_destroy(blob);
    return equal;
  };
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
    if (!blob) continue;
    hb_face_t* face = hb_face_create(blob, unsigned(index & 0xFFFF));
    hb_blob_destroy(blob);
    if (same(face, HB_TAG('h', 'e', 'a', 'd'), head) && same(face, HB_TAG('n', 'a', 'm', 'e'), names))
      found = face;
    else
      hb_face_destroy(face);
  }
  if (set) FcFontSetDestroy(set);
  return found;
}

// A face's tables handed to HarfBuzz one by one as it asks for them, from its
// file or else read from the font engine (whatever collection or memory the
// face came from): a font program is never copied whole, whatever its size
// (a CJK face's outlines alone are tens of megabytes).
struct TTableSource {
  QRawFont font;
  hb_face_t* file = nullptr;
  bool programOnly = false;  // only the tables of kProgramTables
  // Tables already handed out, when kept (the subsetter asks for each table
  // more than once); released with the face.
  bool keep = false;
  std::map<hb_tag_t, hb_blob_t*> kept;
  ~TTableSource() {
    for (const auto& [tag, blob] : kept) hb_blob_destroy(blob);
    if (file) hb_face_destroy(file);
  }
};

hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* data) {
  auto* source = static_cast<TTableSource*>(data);
  if (tag == 0) return nullptr;  // the whole font: there is none
  if (source->keep) {
    const auto found = source->kept.find(tag);
    if (found != source->kept.end()) return hb_blob_reference(found->second);
  }
  char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '\0'};
  if (source->programOnly &&
      std::none_of(std::begin(kProgramTables), std::end(kProgramTables), [&](const char* t) { return Tag(t) == tag; }))
    return nullptr;
  if (source->file) {
    hb_blob_t* blob = hb_face_reference_table(source->file, tag);
    if (blob == hb_blob_get_empty()) return nullptr;
    return blob;
  }
  auto* table = new QByteArray(source->font.fontTable(name));
  if (table->isEmpty()) {
    delete table;
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, table,
                                   [](void* t) { delete static_cast<QByteArray*>(t); });
  if (source->keep) source->kept.emplace(tag, hb_blob_reference(blob));
  return blob;
}

hb_face_t* FaceOfTables(const QRawFont& font, bool programOnly) {
  auto* source = new TTableSource;
  source->font = font;
  source->programOnly = programOnly;
  source->keep = programOnly;
  source->file = FaceOfFile(font);
  hb_face_t* face = hb_face_create_for_tables(ReferenceTable, source, [](void* s) { delete static_cast<TTableSource*>(s); });
  return face;
}

TOutlines OutlinesOf(const QRawFont& font) {
  const QByteArray maxp = font.fontTable("maxp");
  if (maxp.size() < 6 || font.fontTable("head").size() < 54) return TOutlines::None;
  const quint32 version = (quint32(Big16(maxp, 0)) << 16) | Big16(maxp, 2);
  if (version == 0x00010000) return font.fontTable("loca").isEmpty() ? TOutlines::None : TOutlines::TrueType;
  if (version != 0x00005000 || !font.fontTable("CFF2").isEmpty()) return TOutlines::None;
  // A face of bitmaps alone (an .otb file: "EBDT", no outline table) has
  // the same header and glyph count as a face of PostScript outlines. Its
  // "CFF " table is looked for in its file, not read (a CJK face's is tens
  // of megabytes).
  hb_face_t* face = FaceOfTables(font, true);
  hb_blob_t* cff = hb_face_reference_table(face, Tag("CFF "));
  const bool outlines = hb_blob_get_length(cff) > 0;
  hb_blob_destroy(cff);
  hb_face_destroy(face);
  return outlines ? TOutlines::Cff : TOutlines::None;
}

// Where a table of a font program starts in it; -1 when it has none.
int SfntTableAt(const QByteArray& program, const char* tag) {
  const int tables = Big16(program, 4);
  for (int i = 0; i < tables; ++i) {
    const int record = 12 + 16 * i;
    if (record + 16 > program.size()) break;
    if (std::memcmp(program.constData() + record, tag, 4) != 0) continue;
    const qint64 at = (qint64(Big16(program, record + 8)) << 16) | Big16(program, record + 10);
    return at < program.size() ? int(at) : -1;
  }
  return -1;
}

// The named instance of a variable face that Qt draws `font` in (its file
// alone does not tell: every instance has the same tables): the one whose
// advances are those Qt gives for the glyphs shown (`widths`, thousandths
// of the size), of Qt's style name among those alike (a slanted instance
// often keeps the upright advances). -1 for a face with no instances.
int InstanceOf(hb_face_t* face, const QRawFont& font, const std::map<quint32, double>& widths) {
  const unsigned count = hb_ot_var_get_named_instance_count(face);
  if (count == 0) return -1;
  const double unitsPerEm = std::max(1u, hb_face_get_upem(face));
  const QString style = font.styleName();
  int best = -1;
  std::tuple<bool, bool, double> bestKey;
  for (unsigned i = 0; i < count; ++i) {
    hb_font_t* instance = hb_font_create(face);
    hb_font_set_var_named_instance(instance, i);
    double apart = 0;
    int compared = 0;
    for (auto w = widths.begin(); w != widths.end() && compared < 256; ++w, ++compared)
      apart += std::abs(hb_font_get_glyph_h_advance(instance, w->first) - w->second * unitsPerEm / 1000);
    hb_font_destroy(instance);
    char buffer[128];
    unsigned length = sizeof buffer;
    const hb_ot_name_id_t id = hb_ot_var_named_instance_get_subfamily_name_id(face, i);
    const bool named = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &length, buffer) > 0 &&
                       QString::fromUtf8(buffer, int(std::min<unsigned>(length, sizeof buffer - 1))) == style;
    // Advances within a unit a glyph are alike (rounding).
    const std::tuple<bool, bool, double> key{apart > compared, !named, apart};
    if (best < 0 || key < bestKey) {
      best = int(i);
      bestKey = key;
    }
  }
  return best;
}

// The face cut down to `glyphs`, each keeping its number, as a font program
// of the tables above; its PostScript name in `name`. A variable face gives
// the instance Qt draws `font` in, with no variations left. Empty when it
// cannot be cut.
QByteArray SubsetProgram(const QRawFont& font, const std::map<quint32, double>& glyphs, QByteArray* name) {
  hb_face_t* face = FaceOfTables(font, true);
  char buffer[128];
  unsigned length = sizeof buffer;
  if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, buffer) > 0)
    *name = QByteArray(buffer, int(std::min<unsigned>(length, sizeof buffer - 1)));
  QByteArray out;
  if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
    hb_set_t* set = hb_subset_input_glyph_set(input);
    hb_set_add(set, 0);
    for (const auto& glyph : glyphs) hb_set_add(set, glyph.first);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    const int instance = InstanceOf(face, font, glyphs);
    if (instance >= 0) {
      unsigned axes = hb_ot_var_get_axis_count(face);
      std::vector<hb_ot_var_axis_info_t> infos(axes);
      hb_ot_var_get_axis_infos(face, 0, &axes, infos.data());
      std::vector<float> coords(axes);
      unsigned given = axes;
      hb_ot_var_named_instance_get_design_coords(face, unsigned(instance), &given, coords.data());
      for (unsigned a = 0; a < axes; ++a)
        hb_subset_input_pin_axis_location(input, face, infos[a].tag, a < given ? coords[a] : infos[a].default_value);
    }
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* bytes = hb_face_reference_blob(subset);
      unsigned size = 0;
      const char* data = hb_blob_get_data(bytes, &size);
      if (data && size > 0) out = QByteArray(data, int(size));
      hb_blob_destroy(bytes);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
    // The subset's header keeps the default instance's bounds, which the
    // file's font bounds are read from; an instance reaches elsewhere (a
    // slanted one further right): its glyphs as Qt draws them give its own.
    const int head = instance >= 0 ? SfntTableAt(out, "head") : -1;
    if (head >= 0 && out.size() >= head + 44) {
      QRectF box;
      for (const auto& glyph : glyphs) box |= font.pathForGlyph(glyph.first).boundingRect();
      const qint16 bounds[4] = {qint16(std::floor(box.left())), qint16(std::floor(-box.bottom())),
                                qint16(std::ceil(box.right())), qint16(std::ceil(-box.top()))};
      for (int i = 0; i < 4 && !box.isEmpty(); ++i) {
        out[head + 36 + 2 * i] = char(quint16(bounds[i]) >> 8);
        out[head + 37 + 2 * i] = char(quint16(bounds[i]) & 0xFF);
      }
    }
  }
  hb_face_destroy(face);
  return out;
}

// A hash of bytes that is the same in every process and on every machine
// (unlike qHash, which may be seeded): the subset's tag follows from its
// content alone.
quint64 StableHash(quint64 hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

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

void PdfUnicodeString(QByteArray& out, QStringView text) {
  static const char hex[] = "0123456789ABCDEF";
  out += "<FEFF";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  }
  out += '>';
}


// ---------------------------------------------------------------- file

TPdfPages::TPdfPages(const QString& file, QSizeF pagePoints, const QString& title)
    : file_(file), page_(pagePoints), title_(title) {
  ok_ = file_.open(QIODevice::WriteOnly);
  offsets_.resize(kFirstFree);
  Write("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
  content_.reserve(1 << 14);
}

TPdfPages::~TPdfPages() {
  if (!finished_) Finish();
  Drain();
}

void TPdfPages::Post(std::function<void()> job) {
  TWriter& w = *writer_;
  std::unique_lock<std::mutex> lock(w.mutex);
  // A few pages ahead at most: what waits to be written stays small.
  w.room.wait(lock, [&w] { return w.jobs.size() < 8; });
  w.jobs.push_back(std::move(job));
  if (!w.worker.joinable()) w.worker = std::thread([this] { Work(); });
  w.ready.notify_one();
}

void TPdfPages::Work() {
  TWriter& w = *writer_;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.ready.wait(lock, [&w] { return !w.jobs.empty() || w.stop; });
      if (w.jobs.empty()) return;
      job = std::move(w.jobs.front());
      w.jobs.pop_front();
    }
    w.room.notify_one();
    job();
  }
}

void TPdfPages::Drain() {
  TWriter& w = *writer_;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stop = true;
  }
  w.ready.notify_one();
  if (w.worker.joinable()) w.worker.join();
}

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

void TPdfPages::TDeflater::operator()(z_stream_s* z) const {
  deflateEnd(z);
  delete z;
}

void TPdfPages::WriteStream(int id, const QByteArray& dictionary, const QByteArray& content) {
  if (content.isEmpty()) {  // nothing to compress: an empty stream, as it is
    BeginObject(id);
    Write("<<" + dictionary + "/Length 0>>\nstream\n\nendstream\nendobj\n");
    return;
  }
  // One compressor for the whole file, reset for each stream: a fresh one a
  // page (its window and tables, a quarter of a megabyte) would be made and
  // given back to the system thirteen thousand times in the year's report.
  if (!deflater_) {
    deflater_.reset(new z_stream{});
    if (deflateInit(deflater_.get(), 6) != Z_OK) {
      deflater_.reset();
      ok_ = false;
      return;
    }
  } else {
    deflateReset(deflater_.get());
  }
  z_stream& z = *deflater_;
  packed_.resize(qsizetype(deflateBound(&z, uLong(content.size()))));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
  z.avail_in = uInt(content.size());
  z.next_out = reinterpret_cast<Bytef*>(packed_.data());
  z.avail_out = uInt(packed_.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    ok_ = false;
    return;
  }
  const QByteArrayView stream(packed_.constData(), qsizetype(z.total_out));
  BeginObject(id);
  Write("<<" + dictionary + "/Length " + QByteArray::number(stream.size()) + "/Filter/FlateDecode>>\nstream\n");
  out_ += stream;
  Write("\nendstream\nendobj\n");
}

struct TPdfPages::TFontResource {
  ~TFontResource() {
    if (shaper) hb_font_destroy(shaper);
  }
  QRawFont design;  // at a size of its units per em
  double unitsPerEm = 1000;
  QByteArray name;  // "/F1"
  int object = 0;   // the font dictionary every page refers to, numbered when written
  std::map<quint32, double> widths;  // of the glyphs shown, thousandths of the size
  QHash<quint32, QString> text;
  hb_font_t* shaper = nullptr;
  std::optional<TOutlines> outlines;  // once asked for

  TOutlines Outlines() {
    if (!outlines) outlines = OutlinesOf(design);
    return *outlines;
  }
};

int TPdfPages::FontOf(const QRawFont& font) {
  const auto known = fontOfRaw_.constFind(font);
  if (known != fontOfRaw_.constEnd()) return *known;
  // One embedded font a face, whatever its sizes: a face is known by its
  // header (version, dates, checksum) and its names. A face without them (a
  // Type 1 face, or the stand-in Qt lays out letters no font has in, which
  // has no names at all) is drawn as outlines and needs no merging: each of
  // its sizes stands alone.
  const QByteArray head = font.fontTable("head");
  const QByteArray face = head.isEmpty() ? QByteArray()
                                         : font.styleName().toUtf8() + '\0' + QByteArray::number(font.weight()) +
                                               '\0' + QByteArray::number(int(font.style())) + '\0' + head + '\0' +
                                               font.fontTable("name");
  auto found = face.isEmpty() ? fontOfFace_.end() : fontOfFace_.find(face);
  if (found == fontOfFace_.end()) {
    auto resource = std::make_unique<TFontResource>();
    resource->design = font;
    if (head.isEmpty()) {
      resource->outlines = TOutlines::None;
    } else {
      resource->unitsPerEm = std::max(1.0, font.unitsPerEm());
      resource->design.setPixelSize(resource->unitsPerEm);
    }
    resource->name = "/F" + QByteArray::number(fonts_.size() + 1);
    fonts_.push_back(std::move(resource));
    const int index = int(fonts_.size()) - 1;
    if (face.isEmpty()) {
      fontOfRaw_.insert(font, index);
      return index;
    }
    found = fontOfFace_.emplace(face, index).first;
  }
  fontOfRaw_.insert(font, found->second);
  return found->second;
}

const QByteArray& TPdfPages::FontName(int font) const { return fonts_[font]->name; }

bool TPdfPages::Embeddable(int font) { return fonts_[font]->Outlines() != TOutlines::None; }

double TPdfPages::GlyphWidth(int font, quint32 glyph) {
  TFontResource& f = *fonts_[font];
  const auto found = f.widths.find(glyph);
  if (found != f.widths.end()) return found->second;
  const QList<QPointF> advance = f.design.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
  const double width = advance.isEmpty() ? 0 : std::round(advance[0].x() * 1000 / f.unitsPerEm * 1000) / 1000;
  f.widths.emplace(glyph, width);
  return width;
}

bool TPdfPages::GlyphText(int font, quint32 glyph, const QString& text) {
  TFontResource& f = *fonts_[font];
  const auto found = f.text.constFind(glyph);
  if (found != f.text.constEnd()) return *found == text;
  f.text.insert(glyph, text);
  return true;
}

void TPdfPages::TextOfShapedGlyphs(int font, const QString& text) {
  TFontResource& f = *fonts_[font];
  if (!f.shaper) {
    hb_face_t* face = FaceOfTables(f.design, false);
    f.shaper = hb_font_create(face);
    hb_face_destroy(face);
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()), int(text.size()), 0,
                      int(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(f.shaper, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
  // Each cluster's text goes to its first glyph; its other glyphs (marks
  // drawn apart) add nothing to the text.
  std::vector<unsigned> starts;
  for (unsigned i = 0; i < count; ++i) starts.push_back(glyphs[i].cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<bool> given(starts.size(), false);
  for (unsigned i = 0; i < count; ++i) {
    const auto at = std::lower_bound(starts.begin(), starts.end(), glyphs[i].cluster);
    const size_t index = size_t(at - starts.begin());
    if (given[index]) continue;
    given[index] = true;
    const qsizetype from = glyphs[i].cluster, to = index + 1 < starts.size() ? starts[index + 1] : text.size();
    if (glyphs[i].codepoint != 0 && to > from) GlyphText(font, glyphs[i].codepoint, text.mid(from, to - from));
  }
  hb_buffer_destroy(buffer);
}

void TPdfPages::WriteFont(TFontResource& f) {
  QByteArray postscript;
  // A face that cannot be cut (a damaged table) is named without its program:
  // the file stays whole and a viewer draws the text in a font of its own.
  const QByteArray program = SubsetProgram(f.design, f.widths, &postscript);
  const bool cff = f.Outlines() == TOutlines::Cff;
  // The subset's name: six capitals of its glyphs, then the face's name.
  quint64 hash = StableHash(14695981039346656037ull, f.name.constData(), size_t(f.name.size()));
  for (const auto& glyph : f.widths) {
    const quint32 g = glyph.first;
    const unsigned char bytes[4] = {uchar(g >> 24), uchar(g >> 16), uchar(g >> 8), uchar(g)};
    hash = StableHash(hash, bytes, sizeof bytes);
  }
  QByteArray base;
  for (int i = 0; i < 6; ++i, hash /= 26) base += char('A' + hash % 26);
  base += '+';
  for (const char c : postscript.isEmpty() ? QByteArray("Font") + f.name.mid(2) : postscript)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') base += c;

  f.object = NewObject();
  const int cid = NewObject(), descriptor = NewObject(), file = program.isEmpty() ? 0 : NewObject(),
            unicode = NewObject();
  BeginObject(f.object);
  Write("<</Type/Font/Subtype/Type0/BaseFont/" + base + "/Encoding/Identity-H/DescendantFonts[" +
        QByteArray::number(cid) + " 0 R]/ToUnicode " + QByteArray::number(unicode) + " 0 R>>\nendobj\n");

  QByteArray widths = "[";
  quint32 next = 0;
  bool open = false;
  for (const auto& [glyph, width] : f.widths) {
    if (!open || glyph != next) {
      if (open) widths += "]";
      widths += QByteArray::number(glyph) + "[";
      open = true;
    } else {
      widths += ' ';
    }
    PdfNumber(widths, width, 3);
    next = glyph + 1;
  }
  if (open) widths += "]";
  widths += "]";
  BeginObject(cid);
  Write(QByteArray("<</Type/Font/Subtype/") + (cff ? "CIDFontType0" : "CIDFontType2") + "/BaseFont/" + base +
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
        QByteArray::number(descriptor) + " 0 R" + (cff ? "" : "/CIDToGIDMap/Identity") + "/W" + widths +
        ">>\nendobj\n");

  // The bounds and slant of the program (an instance's own), else of the face.
  const int programHead = SfntTableAt(program, "head"), programPost = SfntTableAt(program, "post");
  const QByteArray head = programHead >= 0 ? program.mid(programHead, 54) : f.design.fontTable("head"),
                   post = programPost >= 0 ? program.mid(programPost, 8) : f.design.fontTable("post");
  const auto thousandths = [&f](double units) { return units * 1000 / f.unitsPerEm; };
  QByteArray dictionary = "<</Type/FontDescriptor/FontName/" + base + "/Flags 4/FontBBox[";
  for (const int at : {36, 38, 40, 42}) {
    PdfNumber(dictionary, thousandths(qint16(Big16(head, at))), 0);
    dictionary += at < 42 ? " " : "]";
  }
  const double slant = post.size() >= 8 ? qint16(Big16(post, 4)) + Big16(post, 6) / 65536.0 : 0;
  dictionary += "/ItalicAngle ";
  PdfNumber(dictionary, slant, 1);
  dictionary += "/Ascent ";
  PdfNumber(dictionary, thousandths(f.design.ascent()), 0);
  dictionary += "/Descent ";
  PdfNumber(dictionary, -thousandths(f.design.descent()), 0);
  dictionary += "/CapHeight ";
  PdfNumber(dictionary, thousandths(f.design.capHeight()), 0);
  dictionary += "/StemV 80";
  if (file) dictionary += "/" + QByteArray(cff ? "FontFile3 " : "FontFile2 ") + QByteArray::number(file) + " 0 R";
  dictionary += ">>\nendobj\n";
  BeginObject(descriptor);
  Write(dictionary);
  if (file)
    WriteStream(file, cff ? QByteArray("/Subtype/OpenType") : "/Length1 " + QByteArray::number(program.size()),
                program);

  // The text of each glyph, for reading, searching and copying.
  QVector<QPair<quint32, QString>> texts;
  for (auto t = f.text.constBegin(); t != f.text.constEnd(); ++t) texts.append({t.key(), t.value()});
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QByteArray cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  for (qsizetype i = 0; i < texts.size(); i += 100) {
    const qsizetype n = std::min<qsizetype>(100, texts.size() - i);
    cmap += QByteArray::number(n) + " beginbfchar\n";
    for (qsizetype k = i; k < i + n; ++k) {
      cmap += '<';
      AppendHex4(cmap, texts[k].first);
      cmap += "><";
      for (const QChar c : texts[k].second) AppendHex4(cmap, c.unicode());
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  WriteStream(unicode, QByteArray(), cmap);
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
  // The rest is written here, after the pages.
  Drain();
  // Only the fonts whose glyphs the pages show are written, and numbered.
  for (const auto& f : fonts_)
    if (f->Outlines() != TOutlines::None && !f->widths.empty()) WriteFont(*f);
  QByteArray resources = "<</ProcSet[/PDF/Text]/Font<<";
  for (const auto& f : fonts_)
    if (f->object) resources += f->name + ' ' + QByteArray::number(f->object) + " 0 R";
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
    // Every object numbered is written; a number left unused would be a
    // free entry, never an offset that is not one.
    if (offsets_[i] < 0)
      std::snprintf(entry, sizeof entry, "0000000000 00001 f \n");
    else
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
    table += entry;
  }
  Write(table + "trailer\n<</Size " + QByteArray::number(offsets_.size()) + "/Root " + QByteArray::number(kCatalog) +
        " 0 R/Info " + QByteArray::number(kInfo) + " 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
  if (ok_ && file_.write(out_) != out_.size()) ok_ = false;
  out_.clear();
  // The file takes the report's name only now, whole and on the disk; after
  // a failed write the report there before stays as it was.
  if (!ok_) file_.cancelWriting();
  ok_ = CommitSaveFile(file_) && ok_;
  return ok_;
}

// ---------------------------------------------------------------- faces

namespace {

// The scripts Qt shapes only in a face whose OpenType tables name them: it
// opens every family in turn to find one.
bool ShapedOnlyInOwnFace(QChar::Script script) {
  return (script >= QChar::Script_Syriac && script <= QChar::Script_Sinhala) || script == QChar::Script_Khmer ||
         script == QChar::Script_Nko;
}

// Whether a letter of the texts belongs to such a script and no face of the
// machine has it.
bool SomeScriptHasNoFace(const QStringList& texts) {
  QSet<char32_t> letters;
  for (const QString& text : texts)
    for (const char32_t u : text.toUcs4())
      if (ShapedOnlyInOwnFace(QChar::script(u))) letters.insert(u);
  if (letters.isEmpty() || !FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcCharSet* all = FcCharSetCreate();
  for (int i = 0; set && i < set->nfont; ++i) {
    FcCharSet* letters = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &letters) == FcResultMatch)
      FcCharSetMerge(all, letters, nullptr);
  }
  const bool missing = std::any_of(letters.begin(), letters.end(), [all](char32_t u) { return !FcCharSetHasChar(all, u); });
  FcCharSetDestroy(all);
  if (set) FcFontSetDestroy(set);
  return missing;
}

}  // namespace

TFacesHeldOpen::TFacesHeldOpen(const QStringList& texts, const QList<QFont>& fonts) {
  if (!SomeScriptHasNoFace(texts)) return;
  // Each family in each weight and slant the report uses: the faces Qt
  // opens in its search.
  QSet<QPair<int, bool>> styles;
  for (const QFont& font : fonts) styles.insert({font.weight(), font.italic()});
  for (const QString& family : QFontDatabase::families())
    for (const auto& [weight, italic] : styles) {
      QFont font(family);
      font.setStyleStrategy(QFont::NoFontMerging);
      font.setWeight(QFont::Weight(weight));
      font.setItalic(italic);
      QRawFont raw = QRawFont::fromFont(font);
      if (raw.isValid()) held_.push_back(std::move(raw));
    }
}

// ---------------------------------------------------------------- lines

namespace {

// The stand-in face Qt lays out the letters no installed font has in (it
// draws each as a box): no tables, no name, and a glyph for any character.
bool IsMissingGlyphFace(const QRawFont& font) {
  return font.isValid() && font.fontTable("head").isEmpty() && font.supportsCharacter(0xFFFFu) &&
         font.supportsCharacter(0x10FFFFu);
}

// The glyph runs of a laid-out line in a fixed order, from left to right:
// the layout gives them in an order that changes from one process to the
// next, and the same report is to give the same file.
QList<QGlyphRun> OrderedRuns(const QTextLayout& layout) {
  struct TKeyed {
    double left;
    QList<quint32> glyphs;
    QList<QPointF> places;
    QGlyphRun run;
  };
  std::vector<TKeyed> keyed;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    TKeyed k{std::numeric_limits<double>::infinity(), run.glyphIndexes(), run.positions(), run};
    for (const QPointF& p : k.places) k.left = std::min(k.left, p.x());
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
    if (a.left != b.left) return a.left < b.left;
    if (a.glyphs != b.glyphs) return a.glyphs < b.glyphs;
    const auto place = [](const QPointF& p, const QPointF& q) {
      return p.x() != q.x() ? p.x() < q.x() : p.y() < q.y();
    };
    return std::lexicographical_compare(a.places.begin(), a.places.end(), b.places.begin(), b.places.end(), place);
  });
  QList<QGlyphRun> runs;
  for (TKeyed& k : keyed) runs.append(std::move(k.run));
  return runs;
}

// A character of no direction of its own (a blank, a hyphen, a digit
// between letters takes theirs).
bool IsNeutral(const QString& point) {
  switch (point.front().direction()) {
    case QChar::DirWS:
    case QChar::DirON:
    case QChar::DirCS:
    case QChar::DirNSM:
    case QChar::DirBN:
      return true;
    default:
      return false;
  }
}

// A right-to-left text in the order it is seen, from left to right, as
// its glyphs' text stands: character by character (a reader turns the
// characters back, marks and all).
QString SeenOrder(const QString& text) {
  QString seen;
  seen.reserve(text.size());
  for (qsizetype i = text.size(); i > 0; --i) {
    const bool pair = i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate();
    seen += text.mid(pair ? i - 2 : i - 1, pair ? 2 : 1);
    if (pair) --i;
  }
  return seen;
}

}  // namespace

TPdfLine PdfLine(TPdfPages& pdf, const QTextLayout& layout, const QString& text, double unit) {
  TPdfLine line;
  if (layout.lineCount() < 1) return line;
  const double baseline = layout.lineAt(0).position().y() + layout.lineAt(0).ascent();
  // The text's characters, a surrogate pair as one.
  QVector<QString> points;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    points.append(text.mid(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  // Glyphs that read as the text one for one, in order, need nothing more;
  // any other line carries its text.
  bool plain = true, rightToLeft = false, allRightToLeft = true;
  QVector<int> fonts;
  qsizetype next = 0;
  double pen = 0;  // where the glyph shown last leaves the text position, in pixels
  const QList<QGlyphRun> runs = OrderedRuns(layout);
  if (!std::all_of(runs.begin(), runs.end(), [&pdf](const QGlyphRun& run) {
        return run.glyphIndexes().isEmpty() || pdf.Embeddable(pdf.FontOf(run.rawFont()));
      })) {
    // Drawn as the outlines of its glyphs, marked with its text; each run
    // filled as the screen fills it (the boxes of letters no font has are
    // frames, the rest glyph outlines).
    for (const QGlyphRun& run : runs) {
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> places = run.positions();
      const QRawFont raw = run.rawFont();
      // A box is a frame, filled even-odd, and each box alone: two boxes at
      // one place (a letter and its mark) would undo each other.
      const bool boxes = IsMissingGlyphFace(raw);
      bool drawn = false;
      for (qsizetype i = 0; i < glyphs.size() && i < places.size(); ++i) {
        const QPainterPath path = raw.pathForGlyph(glyphs[i]);
        const auto point = [&](const QPointF& p) {
          PdfNumber(line.outlines, (p.x() + places[i].x()) * unit, 3);
          line.outlines += ' ';
          PdfNumber(line.outlines, -(p.y() + places[i].y() - baseline) * unit, 3);
          line.outlines += ' ';
        };
        for (int e = 0; e < path.elementCount(); ++e) {
          const QPainterPath::Element element = path.elementAt(e);
          if (element.isCurveTo() && e + 2 < path.elementCount()) {
            for (int k = 0; k < 3; ++k) point(path.elementAt(e + k));
            line.outlines += "c\n";
            e += 2;
          } else {
            point(element);
            line.outlines += element.isMoveTo() ? "m\n" : "l\n";
          }
          drawn = true;
        }
        if (boxes && drawn) {
          line.outlines += "f*\n";
          drawn = false;
        }
      }
      if (drawn) line.outlines += "f\n";
    }
    line.actualText = text;
    // Outlines are no text: a reader gives a marked text only for glyphs
    // shown inside it. One unseen glyph of the report's own face, stretched
    // over the line, carries it.
    QFont carrierFont(QStringLiteral("Liberation Sans"));
    carrierFont.setStyleStrategy(QFont::NoFontMerging);
    carrierFont.setPixelSize(std::max(1, qRound(runs.isEmpty() ? 12.0 : runs.front().rawFont().pixelSize())));
    const QRawFont carrier = QRawFont::fromFont(carrierFont);
    const QList<quint32> x = carrier.isValid() ? carrier.glyphIndexesForString(QStringLiteral("x")) : QList<quint32>();
    const int font = x.isEmpty() || x[0] == 0 ? -1 : pdf.FontOf(carrier);
    const double width = layout.lineAt(0).naturalTextWidth();
    if (font >= 0 && pdf.Embeddable(font) && width > 0) {
      const double size = carrier.pixelSize() * unit, advance = pdf.GlyphWidth(font, x[0]) * size / 1000;
      pdf.GlyphText(font, x[0], QStringLiteral("x"));
      QByteArray& out = line.hiddenText;
      out = "BT 3 Tr " + pdf.FontName(font) + ' ';
      PdfNumber(out, size, 3);
      out += " Tf ";
      PdfNumber(out, advance > 0 ? width * unit / advance * 100 : 100, 2);
      out += " Tz (";
      AppendGlyphCode(out, x[0]);
      out += ")Tj ET\n";
    }
    return line;
  }
  for (const QGlyphRun& run : runs) {
    const QList<quint32> glyphs = run.glyphIndexes();
    if (glyphs.isEmpty()) continue;
    const QList<QPointF> places = run.positions();
    const QRawFont raw = run.rawFont();
    const int font = pdf.FontOf(raw);
    const double size = raw.pixelSize() * unit;
    if (run.flags() & QGlyphRun::RightToLeft)
      rightToLeft = true;
    else if (!std::all_of(points.begin(), points.end(), IsNeutral))
      allRightToLeft = false;
    if (!fonts.contains(font)) fonts.append(font);
    QVector<quint32> mapped(points.size(), 0);  // the glyph of each character in this font
    for (qsizetype i = 0; i < points.size(); ++i) {
      const QList<quint32> g = raw.glyphIndexesForString(points[i]);
      mapped[i] = g.isEmpty() ? 0 : g[0];
    }
    TPdfLine::TPiece piece;
    piece.font = pdf.FontName(font) + ' ';
    PdfNumber(piece.font, size, 3);
    piece.font += " Tf";
    QByteArray& out = piece.shown;
    double rise = 0;
    bool inArray = false, inString = false;
    const auto closeString = [&] {
      if (inString) out += ')';
      inString = false;
    };
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      const quint32 glyph = glyphs[i];
      if (glyph == 0) {
        // The face's missing glyph, whatever letter it stood in for: it reads
        // as the replacement character, the line's text as written.
        plain = false;
        pdf.GlyphText(font, 0, QString(QChar::ReplacementCharacter));
      } else if (plain && next < points.size() && mapped[next] == glyph && pdf.GlyphText(font, glyph, points[next])) {
        ++next;
      } else {
        plain = false;
        for (qsizetype k = 0; k < points.size(); ++k)
          if (mapped[k] == glyph && glyph != 0) {
            pdf.GlyphText(font, glyph, points[k]);
            break;
          }
      }
      const double glyphRise = std::round(-(places[i].y() - baseline) * unit * 1000) / 1000;
      if (glyphRise != rise) {
        closeString();
        if (inArray) out += "]TJ";
        inArray = false;
        // An operator ends at a blank: "TJ-2.7" would read as one name.
        if (!out.isEmpty()) out += ' ';
        PdfNumber(out, glyphRise, 3);
        out += " Ts";
        rise = glyphRise;
      }
      if (!inArray) {
        out += '[';
        inArray = true;
      }
      // A move from where the last glyph left the pen, in thousandths of the size.
      const double move = std::round(-(places[i].x() - pen) * unit / size * 1000 * 10) / 10;
      if (std::abs(move) >= 0.5) {
        closeString();
        PdfNumber(out, move, 1);
        pen -= move * size / 1000 / unit;
      }
      if (!inString) out += '(';
      inString = true;
      AppendGlyphCode(out, glyph);
      pen += pdf.GlyphWidth(font, glyph) * size / 1000 / unit;
    }
    closeString();
    if (inArray) out += "]TJ";
    if (rise != 0) out += " 0 Ts";
    line.pieces.append(std::move(piece));
  }
  if (!plain || next != points.size()) {
    // Ligatures, joined letters, marks: each glyph's text as the shaping
    // gave it, and the line marked with its text. Right-to-left glyphs stand
    // in the order they are seen, which readers of the file put back into
    // reading order themselves, the marked text with them: a line all right
    // to left is marked with its characters in that order too. A line of both directions keeps its glyphs' text alone.
    for (const int font : fonts) pdf.TextOfShapedGlyphs(font, text);
    if (!rightToLeft)
      line.actualText = text;
    else if (allRightToLeft)
      line.actualText = SeenOrder(text);
  }
  return line;
}

void PdfAppendOutlines(QByteArray& out, const TPdfLine& line, const QByteArray& matrix) {
  out += "q " + matrix + " cm\n";
  if (!line.actualText.isEmpty()) {
    out += "/Span<</ActualText";
    PdfUnicodeString(out, line.actualText);
    out += ">>BDC\n";
  }
  out += line.outlines;
  out += line.hiddenText;
  if (!line.actualText.isEmpty()) out += "EMC\n";
  out += "Q\n";
}

void PdfAppendLine(QByteArray& out, const TPdfLine& line, QByteArray& font) {
  if (!line.actualText.isEmpty()) {
    out += "/Span<</ActualText";
    PdfUnicodeString(out, line.actualText);
    out += ">>BDC ";
  }
  bool first = true;
  for (const TPdfLine::TPiece& piece : line.pieces) {
    // A piece may start with a number (its text rise): kept apart from the
    // operator the last one ended with.
    if (!first) out += ' ';
    first = false;
    if (piece.font != font) {
      out += piece.font;
      out += ' ';
      font = piece.font;
    }
    out += piece.shown;
  }
  if (!line.actualText.isEmpty()) out += " EMC";
}

// ---------------------------------------------------------------- recorder

namespace {

// The font itself, or where its face has no outlines at all (a bitmap face,
// in a file of its own kind or packaged as OpenType, whose glyphs give no
// path), the same style in the first family with outlines that fontconfig
// ranks after it: the face the screen falls back to.
QFont DrawableFont(const QFont& font) {
  QFont alone = font;
  alone.setStyleStrategy(QFont::NoFontMerging);
  const QRawFont raw = QRawFont::fromFont(alone);
  if (!raw.isValid()) return font;
  // Every face with outlines gives its glyphs' paths.
  const QList<quint32> letters = raw.glyphIndexesForString(QStringLiteral("x"));
  if (letters.isEmpty() || letters[0] == 0 || !raw.pathForGlyph(letters[0]).isEmpty()) return font;
  if (!FcInit()) return font;
  const QByteArray family = font.family().toUtf8();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  QString fallback;
  for (int i = 0; sorted && i < sorted->nfont && fallback.isEmpty(); ++i) {
    FcBool outline = FcFalse;
    FcChar8* name = nullptr;
    if (FcPatternGetBool(sorted->fonts[i], FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
        FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch &&
        QString::fromUtf8(reinterpret_cast<const char*>(name)) != font.family())
      fallback = QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  if (sorted) FcFontSetDestroy(sorted);
  if (fallback.isEmpty()) return font;
  QFont drawable = font;
  drawable.setFamilies({fallback});
  return drawable;
}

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
    QTextLayout layout(text, DrawableFont(item.font()), paintDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    Begin();
    AppendColour(out_, pen_.color(), "rg");
    const TPdfLine shown = PdfLine(pdf_, layout, text, 1);
    QByteArray matrix = "1 0 0 -1 ";
    Point(at, matrix);
    if (!shown.outlines.isEmpty()) {
      PdfAppendOutlines(out_, shown, matrix);
      out_ += "Q\n";
      return;
    }
    out_ += "BT " + matrix + "Tm ";
    QByteArray font;
    PdfAppendLine(out_, shown, font);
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
  void Point(const QPointF& p) { Point(p, out_); }
  static void Point(const QPointF& p, QByteArray& out) {
    PdfNumber(out, p.x());
    out += ' ';
    PdfNumber(out, p.y());
    out += ' ';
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
