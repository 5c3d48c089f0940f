#pragma once
#include "foundation/message_tables.h"

namespace vocaris {

// Sets the interface language for a scope and puts the previous one back.
class LanguageGuard {
public:
  explicit LanguageGuard(uint8_t lang) : saved_(InterfaceLanguage) { InterfaceLanguage = lang; }
  ~LanguageGuard() { InterfaceLanguage = saved_; }

private:
  uint8_t saved_;
};

}  // namespace vocaris
