#pragma once
// Creating the suite's two databases in the data folder and bringing existing
// ones to the current structure, rows included. This is the work behind the
// exported functions of the structure library.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vocaris {

// 1: messages in English; anything else: French.
extern std::atomic<uint8_t> UpdateLanguage;

// Texts 8001 to 8005 of the structure library; "?" for any other number.
QString FrenchUpdateText(int number);
QString EnglishUpdateText(int number);
QString GetUpdateText(int number);

// The data folder: the machine value VocarBase when it names an existing
// folder, else the program folder.
QString GetDataFolder();

// Brings both databases to the current structure and records the structure
// version. False when a precondition fails (after its message) or a step of
// the work fails; a failed step leaves the user's current files as they were
// and removes the files it made beside them (never a shipped one).
bool InstallTables();
// Why the last InstallTables failed (a file in the way, a trigger of the
// base's own, SQLite's words), in English, UTF-8; empty after a success or a
// refusal already said to the user.
const char* InstallTablesError();

// Tests only: called at each point between two file operations of an
// upgrade with the point's name; returning true stops the upgrade there, as
// a crash would (nothing is undone). Empty: never stops.
void SetUpdateStepHookForTesting(std::function<bool(const char*)> hook);

// The file names of one of the two databases in its folder.
struct BaseFileNames {
  const char* folder;     // sub-folder of the data folder
  const char* current;    // the database in use
  const char* shipped;    // new-structure file, shipped by the installation or rebuilt here
  const char* transit;    // built here, then renamed to the new-structure name
  const char* backup;     // the file replaced by the first upgrade
};
extern const BaseFileNames kMainBaseFiles;
extern const BaseFileNames kSchemaBaseFiles;

}  // namespace vocaris
