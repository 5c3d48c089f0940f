#include "platform/save_file.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace vocaris {

bool CommitSaveFile(QSaveFile& file) {
  if (!file.isOpen()) return false;
  if (file.error() != QFileDevice::NoError || !file.flush()) {
    file.cancelWriting();
    file.commit();  // closes and removes the temporary file
    return false;
  }
  return file.commit();
}

bool SaveFileWhole(const QString& path, const QByteArray& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(content) != content.size()) {
    file.cancelWriting();
    file.commit();
    return false;
  }
  return CommitSaveFile(file);
}

bool ReplaceFileAtomically(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace vocaris
