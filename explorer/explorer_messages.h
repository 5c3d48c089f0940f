#pragma once
// The results explorer's own texts, 5001 to 5081 and 50206, shared with the
// attendance-report program; every other text comes from the training
// program's table.

#include <QString>
#include <atomic>
#include <cstdint>

#include "foundation/message_tables.h"

namespace vocaris {

// 1 selects the English table; any other value the French one. Set together
// with the training table's language byte (SetExplorerLanguages).
extern std::atomic<uint8_t> ExplorerLanguage;

// "-?-" for a number without a text, in both languages.
QString OptelLangFr(uint32_t number);
QString OptelLangEn(uint32_t number);
QString OptelLanguage(uint32_t number);
// What the explorer's list says when a search finds no session, in the
// explorer's language.
QString ExplorerNoSessionText();

// "The operation failed", in the explorer's language, with `refusal` (why
// the base did not open, when that was it) below.
QString OperationFailedText(const QString& refusal = QString());

// What the explorer and the report program say when another program holds
// the base an action needed: in the suite's words (message 169), who holds
// it when that is known, and to try again in a moment.
QString ExplorerBaseHeldText();
// What a list whose read failed shows in place of its rows (never an empty
// list): `held` when another program holds the base.
QString ListNotReadText(bool held);

// Both language bytes (explorer table and training table) at once.
void SetExplorerLanguages(uint8_t language);

}  // namespace vocaris
