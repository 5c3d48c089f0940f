#include "admin/admin_messages.h"

#include <QRegularExpression>
#include <utility>

namespace vocaris {

namespace msgdata {
extern const char* const Admin_French[kLastAdminMessage + 1];
extern const char* const Admin_English[kLastAdminMessage + 1];
}  // namespace msgdata

std::atomic<uint8_t> AdminLanguageSetting{0};

namespace {
QString AdminLookup(const char* const* table, int id) {
  if (id < kFirstAdminMessage || id > kLastAdminMessage || table[id] == nullptr) return QStringLiteral("-?-");
  return QString::fromUtf8(table[id]);
}
}  // namespace

QString AdminLangFr(int id) { return AdminLookup(msgdata::Admin_French, id); }
QString AdminLangEn(int id) { return AdminLookup(msgdata::Admin_English, id); }
QString GetAdminText(int id) { return AdminLanguageSetting == 1 ? AdminLangEn(id) : AdminLangFr(id); }

QString AdminDatabaseRefusalText(const QString& why) {
  if (AdminLanguageSetting == 1) return why;
  // The database layer words its refusals once, in English; the phrases it
  // composes are said here in French, the names and SQLite's own words kept.
  static const std::pair<const char*, const char*> kPhrases[] = {
      {" is a link", " est un lien"},
      {" is a FIFO", " est un tube nommé (FIFO)"},
      {" is a socket", " est une prise (socket)"},
      {" is a device", " est un périphérique"},
      {" is a folder", " est un dossier"},
      {" is not a regular file", " n'est pas un fichier ordinaire"},
      {" has more than one name (a hard link)", " a plus d'un nom (un lien physique)"},
      {" is a write-ahead log, which the suite never makes", " est un journal anticipé (WAL), que Vocaris ne fait jamais"},
      {"missing database file ", "fichier de base de données absent : "},
  };
  static const QRegularExpression foreign(QStringLiteral("(.+) holds a (trigger|view) \"([^\"]*)\" that the suite did not make"));
  QString text = why;
  if (const QRegularExpressionMatch m = foreign.match(text); m.hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(),
                 QStringLiteral("%1 contient %2 « %3 » que Vocaris n'a pas fait%4")
                     .arg(m.captured(1), m.captured(2) == QLatin1String("view") ? QStringLiteral("une vue")
                                                                                : QStringLiteral("un déclencheur"),
                          m.captured(3), m.captured(2) == QLatin1String("view") ? QStringLiteral("e") : QString()));
  for (const auto& [english, french] : kPhrases) text.replace(QLatin1String(english), QString::fromUtf8(french));
  return text;
}

}  // namespace vocaris
