#pragma once
// The administration program's own texts, 7001 to 7157, then the ones the
// suite adds after them up to kLastAdminMessage, in French and English. The
// language is a setting of the run only: every run starts in French.

#include <QDate>
#include <QLocale>
#include <QString>
#include <atomic>
#include <cstdint>

namespace vocaris {

// 0 French, 1 English.
extern std::atomic<uint8_t> AdminLanguageSetting;

constexpr int kFirstAdminMessage = 7001;
constexpr int kLastAdminMessage = 7160;

// "-?-" for an id without a text, in both languages.
QString AdminLangFr(int id);
QString AdminLangEn(int id);
QString GetAdminText(int id);

// A text of the program that the tables do not hold, in the language in use.
inline QString AdminText(const char* french, const char* english) {
  return QString::fromUtf8(AdminLanguageSetting == 1 ? english : french);
}

// Dates and times written as the language in use writes them.
inline QLocale AdminLocale() {
  return AdminLanguageSetting == 1 ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                   : QLocale(QLocale::French, QLocale::France);
}
inline QString AdminDateText(const QDate& date) { return AdminLocale().toString(date, QStringLiteral("dd/MM/yyyy")); }

}  // namespace vocaris
