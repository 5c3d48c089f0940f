/*
 * Fetches the administration program's texts by number from one table per language, reading the
 * shared language setting at each call, so a change shows only in texts fetched afterwards.
 */
#include "admin/admin_messages.h"

namespace vocaris {

namespace msgdata {
extern const char* const Admin_French[kLastAdminMessage + 1];
extern const char* const Admin_English[kLastAdminMessage + 1];
}  // namespace msgdata

std::atomic<uint8_t> AdminLanguageSetting{0};

namespace {
QString AdminLookup(const char* const* table, int id) {
  // The id is the index itself, so the range test must come before the table is read.
  if (id < kFirstAdminMessage || id > kLastAdminMessage || table[id] == nullptr) return QStringLiteral("-?-");
  return QString::fromUtf8(table[id]);
}
}  // namespace

QString AdminLangFr(int id) { return AdminLookup(msgdata::Admin_French, id); }
QString AdminLangEn(int id) { return AdminLookup(msgdata::Admin_English, id); }
QString GetAdminText(int id) { return AdminLanguageSetting == 1 ? AdminLangEn(id) : AdminLangFr(id); }

}  // namespace vocaris
