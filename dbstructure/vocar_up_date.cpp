// The exported functions of the structure library, loaded at run time by the
// training program, the administration program and the installer.

#include <cstdint>

#include "dbstructure/up_date.h"

#define VOCAR_EXPORT extern "C" __attribute__((visibility("default")))

// Sets the language of the library's messages (0 French, 1 English; only the
// low byte counts), then installs or upgrades the databases.
VOCAR_EXPORT bool VocarTableInstallInLang(int32_t language) {
  vocaris::UpdateLanguage = static_cast<uint8_t>(language & 0xFF);
  return vocaris::InstallTables();
}

// The same in the language last set (French when the library was just loaded).
VOCAR_EXPORT bool VocarTableInstall() { return vocaris::InstallTables(); }

// Why the last install failed, in English (UTF-8); empty when it did not or
// when the library already said why.
VOCAR_EXPORT const char* VocarTableInstallError() { return vocaris::InstallTablesError(); }
