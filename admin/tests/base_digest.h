#pragma once
// What a test compares of bases after a crash: every row of every table of
// the databases of some bases, and whether SQLite finds each file whole. The
// files are opened as the next program of the suite opens them, which is
// when SQLite rolls back what a crash left half done.

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "dbstructure/connection.h"

namespace vocaris::testing {

// "ok" when every database of the bases passes SQLite's integrity check,
// else the first file's complaint.
inline QString BasesIntegrity(const QStringList& bases) {
  for (const QString& base : bases)
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      QString answer;
      {
        QString why;
        QSqlDatabase db = OpenBaseDatabase(base, QString::fromLatin1(rel), "digest", OpenMode::ExistingOnly, &why);
        QSqlQuery q(db);
        if (!db.isOpen())
          answer = why;
        else if (!q.exec("PRAGMA integrity_check") || !q.next())
          answer = q.lastError().text();
        else
          answer = q.value(0).toString();
      }
      CloseVocarDatabase("digest");
      if (answer != "ok") return base + "/" + rel + ": " + answer;
    }
  return "ok";
}

// A digest of every row of every table of the bases' databases, rows in a
// fixed order; empty when a file cannot be read.
inline QByteArray BasesDigest(const QStringList& bases) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  bool ok = true;
  for (const QString& base : bases)
    for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
      {
        QSqlDatabase db = OpenBaseDatabase(base, QString::fromLatin1(rel), "digest", OpenMode::ExistingOnly);
        QSqlQuery tables(db);
        ok = ok && db.isOpen() &&
             tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
        while (ok && tables.next()) {
          QStringList rows;
          QSqlQuery q(db);
          ok = q.exec("SELECT * FROM \"" + tables.value(0).toString() + "\"");
          while (ok && q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
              cells << (q.value(i).isNull() ? QString("NULL") : q.value(i).toString());
            rows << cells.join('|');
          }
          rows.sort();
          hash.addData((QString(rel) + ":" + tables.value(0).toString() + "\n" + rows.join('\n')).toUtf8());
        }
      }
      CloseVocarDatabase("digest");
    }
  return ok ? hash.result().toHex() : QByteArray();
}

}  // namespace vocaris::testing
