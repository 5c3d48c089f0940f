#pragma once
// Where the bases of this computer are, as the administration program sees
// them: the local base and the designated remote base from the machine
// settings, what makes a folder a base, and the move of the local base.

#include <QString>

#include "dbstructure/base_counts.h"

namespace vocaris {

// The remote base as stored in `VocarExt` (empty when missing).
QString ReadRemoteBaseDir();
struct TRemoteBase {
  QString folder;
  bool valid = false;
};
// Valid when `VocarExt` exists and names a valid base.
TRemoteBase GetRemoteBaseDir();

bool IsInstallDir(const QString& folder);
// Writes `VocarBase`, creating the suite's machine key when missing.
bool WriteLocalBaseDir(const QString& folder);
// `VocarNet` and `VocarExt` in the existing machine key; true when written.
bool WriteNetworkBaseChoice(const QString& folder, bool network);
// Another computer's machine settings file, reached through `computer`: a
// mounted share of that computer's settings folder (`machine.reg.ini` in it),
// of its `/etc/xdg` (`Vocaris/machine.reg.ini`) or of its root
// (`etc/xdg/Vocaris/machine.reg.ini`). The file is another computer's, so
// hostile: a link on the way, a file that is not a plain file or one too big
// to be settings is refused. When it is missing, the place it is made in:
// the settings folder chosen, or the one under the chosen `/etc/xdg` or root.
struct TRemoteSettings {
  QString file;   // empty when there is no usable place
  bool exists = false;
  QString fault;  // why the file cannot be used, in the language in use
};
TRemoteSettings FindRemoteMachineSettings(const QString& computer);
// The file when it exists and may be used, else empty.
QString RemoteMachineSettingsFile(const QString& computer);
// `VocarNet` and `VocarExt` written in that file's suite key, atomically, as
// on this computer; the file is made when missing, readable by every account
// of that computer. The settings folder is reached from `computer` through
// opened folders, never through a link; where another account may change
// it, the settings are changed in a copy of this program's own and put back
// whole (a link at their name replaced, never followed), else written there
// under their lock. False, with the reason in `fault`, when it cannot be
// reached or written.
bool WriteNetworkBaseChoiceRemote(const QString& computer, const QString& folder, bool network,
                                  QString* fault = nullptr);

// `Base`, `NetDir` and `ShemaBase` are there (a network path counts as a base).
bool HasBaseSubfolders(const QString& folder);
bool MainBaseFileExists(const QString& folder);
bool SchemaBaseFileExists(const QString& folder);
QString TrimTrailingBackslash(const QString& folder);
// The base folder of a database file: its folder without the "/Base" part.
QString GetDatabaseRootDir(const QString& databaseFile);

// Whether a base stands in `folder`: either of its databases
// (Base/Base.abs, ShemaBase/SchemaBase.abs), or anything at their names.
bool FolderHoldsBase(const QString& folder);
// A base's pupils and sessions as the administration says them ("pupils: 2,
// sessions: 10"), or why they could not be counted.
QString BaseCountsText(const TBaseCounts& counts);
// Where a base written over by the administration is kept, as a listed
// backup: its own backup place, `<base>/Safe`.
QString ReplacedBasePlace(const QString& base);

enum class TMoveResult { Moved, Same, Nested, Refused, Failed };
// Moves the local base into <chosen>/VocarBase (or into <chosen> itself when
// it is the program folder, a base, or a folder named VocarBase): under the administrator's reservation the databases (and the
// copies kept by the last restore) are copied and checked, `VocarBase` is
// written and read back, and only then are the old files deleted. The
// outcome is told in a box and written to the journal. A base already in
// the target folder is written over only when the administrator answers
// Yes to a question that says so (with its pupils and sessions), the
// default being No; it is first kept as a listed backup in its `Safe`
// folder, which the closing message names. A failed move removes only what
// it made.
TMoveResult MoveLocalBase(const QString& chosen);

}  // namespace vocaris
