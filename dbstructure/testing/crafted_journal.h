#pragma once
// For tests and fuzz targets: the bytes of a journal as SQLite leaves one
// when a commit over several databases is cut short.

#include <QByteArray>

namespace vocaris::testing {

// A journal as SQLite leaves one when a commit over several databases is cut
// short: a header with nothing to restore, then the record naming the
// commit's super-journal.
inline QByteArray CraftedJournal(const QByteArray& superJournal, quint32 pages, quint32 pageSize) {
  QByteArray journal;
  const auto be32 = [&](quint32 v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    journal.append(bytes, 4);
  };
  static const char kMagic[8] = {char(0xd9), char(0xd5), 0x05, char(0xf9), 0x20, char(0xa1), 0x63, char(0xd7)};
  journal.append(kMagic, 8);
  be32(0);  // no page to restore
  be32(0);
  be32(pages);
  be32(512);
  be32(pageSize);
  journal.append(QByteArray(512 - journal.size(), '\0'));
  be32(0x40000000 / pageSize + 1);
  journal.append(superJournal);
  be32(quint32(superJournal.size()));
  quint32 sum = 0;
  for (char c : superJournal) sum += quint32(int(c));
  be32(sum);
  journal.append(kMagic, 8);
  return journal;
}

}  // namespace vocaris::testing
