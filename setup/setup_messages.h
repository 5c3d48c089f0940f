#pragma once
// The texts of the installer (Netstall) and of the uninstaller (VocUnInst),
// separate from the training program's table: "?" for an id without a text.

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

namespace vocaris {

// The installer's language: 0 French, 1 English (any other value: French).
extern std::atomic<uint8_t> NstaLanguage;
// The uninstaller's language, read from the user's settings at its start.
extern std::atomic<uint8_t> UnInstallLanguage;

// The maker's addresses, standing in the texts that name them.
extern const char* const kSupportAddress;
extern const char* const kMakerWebAddress;

QString Nsta_French(int id);
QString Nsta_English(int id);
QString Nsta_Language(int id);

QString UnInstall_Lang_fra(int id);
QString UnInstall_Lang_eng(int id);
QString UnInstall_Lang(int id);

// The installer's language at start: French when the native name of the
// language of the user's locale is "français" (letter case apart), else English.
uint8_t InstallerLanguageFromLocale(const QString& nativeLanguageName);
// The uninstaller's language at start: the user's own choice in the suite
// where the settings hold one (1 English, else French), else the locale's as
// for the installer (an administrator's account that never ran the suite).
uint8_t UninstallerLanguage(std::optional<int> vocarLang, const QString& nativeLanguageName);

}  // namespace vocaris
