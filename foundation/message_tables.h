#pragma once
// The numbered French and English texts of the training program, 1 to 1476,
// then the suite's own up to kLastTrainingMessage, and their lookup by the
// current interface language.

#include <QString>
#include <atomic>
#include <cstdint>

namespace vocaris {

// 1 selects English; any other value (0, or 255 when the English help is
// missing) selects French. Written by the program shell only.
extern std::atomic<uint8_t> InterfaceLanguage;

constexpr uint32_t kLastTrainingMessage = 1478;

// "---" for a number without an entry, 0, or above kLastTrainingMessage.
// Callers may pass a negative int: it converts to a huge unsigned number and
// falls outside.
QString FrenchMessageText(uint32_t number);
QString EnglishMessageText(uint32_t number);
QString GetMessageText(uint32_t number);
// Months 1 to 12: messages 1239 to 1250.
QString GetMonthName(int month);

}  // namespace vocaris
