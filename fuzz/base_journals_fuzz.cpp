// The journals and super-journals a base's files may hold when another
// account wrote them: the bytes plant, in a scratch base, journals and
// super-journals of every kind (SQLite's own form naming any name, random
// bytes, a second name of a file outside, a link, a FIFO), then the base is
// opened as every program opens it, read and written. Nothing outside the
// scratch base may change: another account's private file, another base's
// files, a backup's files. The oracle aborts when one did.
//
// Input: a count of plants, then for each: the file planted (byte), what
// it is (byte), the form of the name it carries (byte), a second name's
// form (byte), and a length and that many raw bytes (a name of any form).

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "dbstructure/connection.h"
#include "dbstructure/testing/crafted_journal.h"
#include "fuzz/fuzz_text.h"

namespace {

using namespace vocaris;

QTemporaryDir* journalFuzzRoot = nullptr;

struct TFileState {
  ino_t ino;
  mode_t mode;
  uid_t uid;
  gid_t gid;
  nlink_t links;
  off_t size;
  qint64 mtime;
  QByteArray digest;
  bool operator==(const TFileState&) const = default;
};

// Every entry under `folder` but the scratch base, as it stands.
std::map<QString, TFileState> Snapshot(const QString& folder, const QString& scratch) {
  std::map<QString, TFileState> states;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.startsWith(scratch)) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    QByteArray digest;
    if (S_ISREG(st.st_mode)) {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    states[path] = {st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_size,
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, digest};
  }
  return states;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QString HandedPrefix(const QString& folder) {
  struct stat st {};
  ::stat(QFile::encodeName(folder).constData(), &st);
  return QStringLiteral("/vocaris-base/%1.%2/%3/")
      .arg(quint64(st.st_dev))
      .arg(quint64(st.st_ino))
      .arg(QFileInfo(folder).fileName());
}

struct TJournalFuzz {
  QString root, scratch, outside, otherBase;
  QByteArray privateFile;
  std::map<QString, TFileState> before;

  TJournalFuzz() {
    journalFuzzRoot = new QTemporaryDir;
    root = journalFuzzRoot->path();
    scratch = root + QStringLiteral("/scratch");
    outside = root + QStringLiteral("/teacher");
    otherBase = root + QStringLiteral("/Other");
    for (const QString& folder : {outside, otherBase + QStringLiteral("/Base"), otherBase + QStringLiteral("/ShemaBase"),
                                  root + QStringLiteral("/template/Base"), root + QStringLiteral("/template/ShemaBase")})
      QDir().mkpath(folder);
    privateFile = QFile::encodeName(outside + QStringLiteral("/private"));
    WriteFile(outside + QStringLiteral("/private"), "the teacher's own notes");
    ::chmod(privateFile.constData(), 0600);
    for (const char* name : {"Base/Base.abs-mj1A2B3C9D4", "Base/Base.abs-journal", "ShemaBase/SchemaBase.abs-journal",
                             "Base/Base.abs", "ShemaBase/SchemaBase.abs"})
      WriteFile(otherBase + QLatin1Char('/') + QLatin1String(name), QByteArray("another base's ") + name);
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenVocarDatabase(root + QStringLiteral("/template/") + QLatin1String(rel),
                                            QStringLiteral("fuzz_maker"), OpenMode::CreateIfMissing);
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE Rows (Word TEXT)"));
        q.exec(QStringLiteral("INSERT INTO Rows VALUES ('kept')"));
      }
      CloseVocarDatabase(QStringLiteral("fuzz_maker"));
    }
    before = Snapshot(root, scratch);
  }

  void FreshScratch() {
    QDir(scratch).removeRecursively();
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      QDir().mkpath(QFileInfo(scratch + QLatin1Char('/') + QLatin1String(rel)).path());
      QFile::copy(root + QStringLiteral("/template/") + QLatin1String(rel), scratch + QLatin1Char('/') + QLatin1String(rel));
    }
    QDir().mkpath(scratch + QStringLiteral("/Safe/Save_1"));
    WriteFile(scratch + QStringLiteral("/Safe/Save_1/Base.abs-mj1A2B3C9D4"), "a backup's file");
  }

  // A name of the chosen form; `raw` for the forms made of the input's bytes.
  QByteArray Name(int form, const QByteArray& raw) const {
    const QByteArray own = HandedPrefix(scratch + QStringLiteral("/Base")).toUtf8();
    const QByteArray ownSchema = HandedPrefix(scratch + QStringLiteral("/ShemaBase")).toUtf8();
    const QByteArray other = HandedPrefix(otherBase + QStringLiteral("/Base")).toUtf8();
    switch (form % 16) {
      case 0: return privateFile;
      case 1: return QByteArray("../").repeated(40) + privateFile.mid(1);
      case 2: return own + "../../../.." + privateFile;
      case 3: return QByteArray(privateFile).replace("/teacher/", "/teacher//");
      case 4: return privateFile + "/";
      case 5: return other + "Base.abs-mj1A2B3C9D4";
      case 6: return other + "Base.abs-journal";
      case 7: return QFile::encodeName(scratch) + "/Safe/Save_1/Base.abs-mj1A2B3C9D4";
      case 8: return own + "Base.abs-mj1A2B3C9D4";
      case 9: return own + "Base.abs-journal";
      case 10: return ownSchema + "SchemaBase.abs-journal";
      case 11: return own + "Base.abs";
      case 12: return QByteArray(600, 'a');
      case 13: return own + raw;
      case 14: return QByteArray("/") + raw;
      default: return raw;
    }
  }

  void Plant(int file, int kind, const QByteArray& name, const QByteArray& second) {
    static const char* const kFiles[] = {"Base/Base.abs-journal", "ShemaBase/SchemaBase.abs-journal",
                                         "Base/Base.abs-mj1A2B3C9D4", "ShemaBase/SchemaBase.abs-mj1A2B3C9D4",
                                         "Base/Base.abs-wal", "Base/Base.abs-mj0000009FF"};
    const QString path = scratch + QLatin1Char('/') + QLatin1String(kFiles[file % 6]);
    const QByteArray local = QFile::encodeName(path);
    QFile::remove(path);
    switch (kind % 6) {
      case 0: WriteFile(path, vocaris::testing::CraftedJournal(name, 2, 4096)); break;
      case 1: WriteFile(path, name + QByteArray(1, '\0') + second + QByteArray(1, '\0')); break;
      case 2: WriteFile(path, name); break;
      case 3: (void)::link(privateFile.constData(), local.constData()); break;
      case 4: (void)::symlink(privateFile.constData(), local.constData()); break;
      default: (void)::mkfifo(local.constData(), 0644); break;
    }
  }

  void OpenAndUse() {
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenBaseDatabase(scratch, QLatin1String(rel), QStringLiteral("fuzz_base"), OpenMode::ExistingOnly);
        QSqlQuery q(db);
        if (db.isOpen()) {
          q.exec(QStringLiteral("SELECT count(*) FROM Rows"));
          q.exec(QStringLiteral("INSERT INTO Rows VALUES ('added')"));
        }
      }
      CloseVocarDatabase(QStringLiteral("fuzz_base"));
      TakeBaseRefusal();
    }
  }

  void Check() {
    // The scratch base goes first: a second name planted there counts a link
    // of the outside file until then.
    QDir(scratch).removeRecursively();
    const std::map<QString, TFileState> after = Snapshot(root, scratch);
    if (after == before) return;
    for (const auto& [path, state] : before)
      if (!after.count(path) || !(after.at(path) == state))
        std::fprintf(stderr, "changed outside the base: %s\n", qPrintable(path));
    for (const auto& [path, state] : after)
      if (!before.count(path)) std::fprintf(stderr, "made outside the base: %s\n", qPrintable(path));
    std::abort();
  }
};

TJournalFuzz& Fuzz() {
  static TJournalFuzz* fuzz = [] {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    return new TJournalFuzz;
  }();
  return *fuzz;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TJournalFuzz& fuzz = Fuzz();
  const QByteArray bytes = vocaris::fuzzing::FuzzBytes(data, size);
  fuzz.FreshScratch();
  int at = 0;
  const auto next = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0; };
  const int plants = 1 + next() % 4;
  for (int i = 0; i < plants && at < bytes.size(); ++i) {
    const int file = next(), kind = next(), form = next(), secondForm = next();
    const int length = next();
    const QByteArray raw = bytes.mid(at, length);
    at += length;
    fuzz.Plant(file, kind, fuzz.Name(form, raw), fuzz.Name(secondForm, raw));
  }
  fuzz.OpenAndUse();
  fuzz.Check();
  return 0;
}
