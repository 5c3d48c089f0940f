#pragma once
// Whether this session may administer the suite on this machine: the system
// is one the suite knows, the machine and user settings can really be
// written, read back and cleaned up, and the data folder can be written. The
// administration program, the installer and the uninstaller start with it.

#include <QString>
#include <cstdint>

namespace vocaris {

// A 12-bit code, one bit per step of a real write test, most significant
// first; each step shifts the code left and adds 1 when it worked:
//   11, 10  the machine settings can be read
//   9       machine key SOFTWARE\DeleteMe opened or created for writing
//   8       its value EraseMe written and read back equal to "pour test"
//   7       the value deleted
//   6       the key deleted
//   5       the user settings' key SOFTWARE opened (created when missing)
//   4       user key SOFTWARE\DeleteMe opened or created for writing
//   3, 2    its value EraseMe written and read back
//   1       the value deleted
//   0       the key deleted
// 4095: full rights; 3135: the machine settings are read-only, the user's
// writable. Nothing is left behind when the steps succeed.
constexpr int kFullRights = 4095;
int TestRegistryRights();

// The data folder (created when missing) takes a new file, gives it back and
// lets it go.
bool CanWriteDataFolder(const QString& folder);

// Full registry rights and a writable data folder (DataFolder()).
bool HasFullRights();

// The installer's message about a rights code: 500 (may use, not install),
// 501 (may install and use), 502 (neither), 503 (neither, and the user's own
// settings will not be kept either).
int RightsReportNumber(int code);

// At a program's start: false, after the message, on a system the suite does
// not know.
bool OsStartupCheck();
inline constexpr const char* kUnknownSystemText = "Système d'exploitation non reconnu !\rL'installation est annulée.";

}  // namespace vocaris
