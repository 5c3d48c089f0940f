/*
 * Looks up numbered interface texts in a French and an English table. GetMessageText picks the
 * table from InterfaceLanguage and passes through Lookup, which checks the number and hands
 * composed entries to Composed; that in turn calls Lookup for the parts. Numbers out of range and
 * plain entries without text give "---" instead of failing.
 */
#include "foundation/message_tables.h"

namespace vocaris {

namespace msgdata {
extern const char* const Training_French[kLastTrainingMessage + 1];
extern const char* const Training_English[kLastTrainingMessage + 1];
}  // namespace msgdata

// Only 1 selects English; other values, 255 included, give French.
std::atomic<uint8_t> InterfaceLanguage{0};

namespace {

enum class Lang { French, English };

// Declared ahead because Join and Composed call it and it calls Composed.
QString Lookup(Lang lang, uint32_t n);

QString Join(Lang lang, std::initializer_list<uint32_t> parts, const QString& sep = QString()) {
  QString out;
  bool first = true;
  for (uint32_t p : parts) {
    if (!first) out += sep;
    out += Lookup(lang, p);
    first = false;
  }
  return out;
}

// Some entries are built from others of the same table at every lookup, so a
// change to a part changes the whole.
QString Composed(Lang lang, uint32_t n, const char* own) {
  const QString ownText = own ? QString::fromUtf8(own) : QString();
  switch (n) {
    case 226:
    case 227:
      return ownText + Lookup(lang, 225);
    case 325:
      return Join(lang, {323, 324});
    case 830:
      return ownText + Lookup(lang, 828) + QLatin1Char('.');
    case 831:
    case 832:
      return ownText + Lookup(lang, 829) + QLatin1Char(' ') + Lookup(lang, 828) + QLatin1Char('.');
    case 1215:
      return Join(lang, {1212, 1213, 1214});
    case 1216:
      return Join(lang, {1212, 1214});
    case 1225:
      return Join(lang, {1218, 1221, 1222, 1223});
    case 1226:
      return Join(lang, {1219, 1221, 1223});
    case 1227:
      return Join(lang, {1220, 1221, 1223}) + QLatin1String("\r\r") + Lookup(lang, 1224);
    case 1275:
      return Join(lang, {1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1259, 1260, 1261, 1262, 1263,
                         1264, 1265, 1266},
                  QStringLiteral("\r"));
    case 1288:
    case 1289: {
      const uint32_t kind = n == 1288 ? 72 : 71;
      // The word order depends on the language: 1287 comes first in French and last in English.
      return lang == Lang::French ? Lookup(lang, 1287) + QLatin1Char(' ') + Lookup(lang, kind)
                                  : Lookup(lang, kind) + QLatin1Char(' ') + Lookup(lang, 1287);
    }
  }
  return QString();
}

// Must list the same numbers as the cases of Composed. A number only here would give an empty
// text, and one only there would never be composed.
constexpr bool IsComposed(uint32_t n) {
  switch (n) {
    case 226: case 227: case 325: case 830: case 831: case 832: case 1215: case 1216:
    case 1225: case 1226: case 1227: case 1275: case 1288: case 1289:
      return true;
  }
  return false;
}

QString Lookup(Lang lang, uint32_t n) {
  // Must precede the array access, since the tables end at kLastTrainingMessage.
  if (n == 0 || n > kLastTrainingMessage) return QStringLiteral("---");
  const char* text = (lang == Lang::French ? msgdata::Training_French : msgdata::Training_English)[n];
  // Comes before the null test because a composed entry may have no text of its own.
  if (IsComposed(n)) return Composed(lang, n, text);
  if (text == nullptr) return QStringLiteral("---");
  return QString::fromUtf8(text);
}

}  // namespace

QString FrenchMessageText(uint32_t number) { return Lookup(Lang::French, number); }

QString EnglishMessageText(uint32_t number) { return Lookup(Lang::English, number); }

QString GetMessageText(uint32_t number) {
  // Relaxed order is enough, as only the value itself matters and the tables are constant.
  return InterfaceLanguage.load(std::memory_order_relaxed) == 1 ? EnglishMessageText(number)
                                                                : FrenchMessageText(number);
}

// Month 1 is text 1239 and month 12 is text 1250. The month is not checked here, so 13 would
// return entry 1251, which is no month.
QString GetMonthName(int month) { return GetMessageText(static_cast<uint32_t>(month + 1238)); }

}  // namespace vocaris
