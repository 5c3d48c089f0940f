#include "admin/admin_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "foundation/text_codec.h"
#include "platform/save_file.h"

namespace vocaris {

namespace {

std::function<bool(TAdminFileOp, const QString&)> g_adminFileFault;

bool AdminFileFails(TAdminFileOp op, const QString& path) { return g_adminFileFault && g_adminFileFault(op, path); }

}  // namespace

bool AdminFaultInjected(TAdminFileOp op, const QString& target) { return AdminFileFails(op, target); }

void SetAdminFileFaultForTesting(std::function<bool(TAdminFileOp, const QString&)> fault) {
  g_adminFileFault = std::move(fault);
}

bool AdminMakeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  if (AdminFileFails(TAdminFileOp::MakeFolder, folder)) return false;
  return QDir().mkdir(folder) && QFileInfo(folder).isDir();
}

bool AdminFilesEqual(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    const QByteArray x = fa.read(1 << 20);
    if (x != fb.read(1 << 20)) return false;
  }
  return true;
}

bool AdminCopyVerified(const QString& from, const QString& to) {
  if (!QFileInfo(from).isFile()) return false;
  const QString part = to + QLatin1String(".part");
  QFile::remove(part);
  if (AdminFileFails(TAdminFileOp::Copy, to) || !QFile::copy(from, part)) {
    QFile::remove(part);
    return false;
  }
  // A file copied from a read-only medium becomes writable.
  QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner | QFile::ReadOwner);
  {
    // The copy keeps its original's time, as a backup that tells whether
    // the base changed since needs.
    QFile stamped(part);
    if (stamped.open(QIODevice::Append))
      stamped.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
  }
  if (!AdminFilesEqual(from, part) || !ReplaceFileAtomically(part, to)) {
    QFile::remove(part);
    return false;
  }
  return true;
}

bool AdminRename(const QString& from, const QString& to) {
  if (AdminFileFails(TAdminFileOp::Rename, to)) return false;
  if (QFileInfo::exists(to)) return false;
  return QFile::rename(from, to);
}

bool AdminRemoveFile(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  if (AdminFileFails(TAdminFileOp::Remove, path)) return false;
  return QFile::remove(path);
}

bool AdminRemoveFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return true;
  if (AdminFileFails(TAdminFileOp::RemoveFolder, folder)) return false;
  return QDir().rmdir(folder);
}

bool AdminWriteFile(const QString& path, const QByteArray& content) {
  if (AdminFileFails(TAdminFileOp::Write, path)) return false;
  return SaveFileWhole(path, content);
}

bool AdminSameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code error;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdString()),
                                                std::filesystem::path(b.toStdString()), error);
  if (!error) return same;
  // One of them is missing: compare what the paths say.
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString AdminCleanFolder(const QString& folder) {
  QString clean = folder;
  clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (clean.startsWith(QLatin1String("//"))) return QLatin1String("//") + QDir::cleanPath(clean.mid(2));
  return QDir::cleanPath(clean);
}

bool AdminFolderWithin(const QString& inner, const QString& outer) {
  const QString in = AdminCleanFolder(QFileInfo(inner).isRelative() ? QFileInfo(inner).absoluteFilePath() : inner);
  const QString out = AdminCleanFolder(QFileInfo(outer).isRelative() ? QFileInfo(outer).absoluteFilePath() : outer);
  if (out.isEmpty()) return false;
  if (in == out || AdminSameFile(in, out)) return true;
  const QString prefix = out.endsWith(QLatin1Char('/')) ? out : out + QLatin1Char('/');
  if (in.startsWith(prefix)) return true;
  // Walk up the inner folder: a link or another spelling of the outer one.
  QString parent = QFileInfo(in).absolutePath();
  while (!parent.isEmpty() && parent != QLatin1String("/") && QFileInfo::exists(parent)) {
    if (AdminSameFile(parent, out)) return true;
    const QString up = QFileInfo(parent).absolutePath();
    if (up == parent) break;
    parent = up;
  }
  return false;
}

QStringList AdminReadLines(const QString& path, bool* exists) {
  QFile f(path);
  const bool open = f.open(QIODevice::ReadOnly);
  if (exists) *exists = open;
  if (!open) return {};
  QString text = FromWindows1252(f.readAll());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool AdminWriteLines(const QString& path, const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  return AdminWriteFile(path, ToWindows1252(text));
}

}  // namespace vocaris
