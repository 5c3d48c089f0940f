#include <QFile>
#include <algorithm>

#include "exercises/intervals/quotations.h"
#include "foundation/text_codec.h"

// The quotation file's reader, apart from the window so that the decoder
// builds on its own (the fuzz target replays it).

namespace vocaris {

// ---------------------------------------------------------------- file

namespace {

bool QuotationLineDamaged(const QByteArray& line) {
  if (line.size() > TQuotationFile::kMaxQuotationLine) return true;
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t';
  });
}

}  // namespace

TQuotationFile TQuotationFile::Parse(const QByteArray& bytes) {
  TQuotationFile file;
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  while (start < n) {
    qsizetype end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    const QByteArray line = bytes.mid(start, end - start);
    if (QuotationLineDamaged(line)) {
      ++file.DamagedLines;
      file.Lines.append(QString());
    } else {
      file.Lines.append(FromWindows1252(line).trimmed());
    }
    // CR LF, LF or a lone CR ends a line.
    if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return file;
}

std::optional<TQuotationFile> TQuotationFile::Load(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // A quotation file is a few kilobytes; more is not one.
  return Parse(f.read(1 << 20));
}

TQuotation TQuotationFile::ForInterval(int interval) const {
  if (interval < 1 || interval > 12) return {};
  auto line = [this](int i) { return i < Lines.size() ? Lines[i] : QString(); };
  TQuotation q;
  q.Title = line(3 * interval);
  if (q.Title.isEmpty()) return {};
  q.Line1 = line(3 * interval + 1);
  q.Line2 = line(3 * interval + 2);
  return q;
}

}  // namespace vocaris
