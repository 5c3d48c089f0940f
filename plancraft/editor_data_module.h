#pragma once
// The curriculum editor's data module: the curriculum base and the main base
// of the data folder in use, the texts that say which base that is, free
// names for new rows, checks of candidate data folders and the move of every
// table to another data folder. It lives as long as the editor runs.

#include <QSqlDatabase>
#include <QString>

#include "curriculum/curriculum_store.h"
#include "dbstructure/base_database.h"
#include "foundation/message_tables.h"

namespace vocaris::plancraft {

constexpr const char* kLocalBaseLabel = "base locale";
constexpr const char* kRemoteBaseLabel = "base distante";
constexpr const char* kNoNetworkFolder = "NoEnabled";
constexpr const char* kCycleRenameQuestion = "etes-vous sur de vouloir modifier le nom de ce cycle ?";

// Which base the editor works on: the computer's own, the network base the
// administrator designated, or another base chosen in the editor.
enum class TBasePlace { Local, Designated, Other };

class TDataModuleShemaDir {
public:
  // Computes the texts below from the data folder chosen at start and binds
  // both databases (opened on first use).
  TDataModuleShemaDir();
  ~TDataModuleShemaDir();
  TDataModuleShemaDir(const TDataModuleShemaDir&) = delete;
  TDataModuleShemaDir& operator=(const TDataModuleShemaDir&) = delete;

  QSqlDatabase SchemaDataBase();
  QSqlDatabase VocarDataBase();
  QString SchemaFile() const { return schemaDb_.Path(); }
  QString MainFile() const { return mainDb_.Path(); }
  // Why the last open of a database failed, naming the file in the way (in
  // French, the editor's language); empty when the last open succeeded.
  QString OpenRefusal() const;
  // Why the editor cannot read or write its base: once another base took
  // the opened one's place (a restore or a move made elsewhere), that, and
  // how the teacher keeps her work; else "the base is busy" where another
  // program holds it or no cause is known, else what keeps it from opening.
  QString BaseBusyText() const;
  // The opened database whose file another took the place of, or null.
  const TBaseDatabaseFile* ReplacedFile() const;
  // The curriculum and cycle rows of the curriculum base, under the
  // curriculum lock file.
  TCurriculumStore Store();

  // The free-name rule on a table's key field of the curriculum base; true
  // when the name had to change. `out` is the wanted name when no free
  // name exists.
  bool FreeRecordName(const QString& table, const QString& field, QString& out, const QString& wanted);
  // The same on the rhythm patterns of the main base (`Pattern`, `Name`), a
  // name without "~" losing two characters when longer than `maxLength`.
  bool FreePatternName(const QString& wanted, QString& out, int maxLength);

  // A network path ("\\" or "//") or an existing folder that holds a base.
  bool IsValidBaseFolder(const QString& folder);
  // Points a database at <folder>/Base.abs or <folder>/SchemaBase.abs, open
  // again when it was open; the result tells whether the file exists. False,
  // nothing changed, when the folder is neither a network path nor there.
  bool SetMainBaseFolder(const QString& folder);
  bool SetSchemaBaseFolder(const QString& folder);
  // Moves both databases to another data folder; false, nothing changed,
  // when the folder holds no base.
  bool SwitchBase(const QString& folder);

  // Where `DataFolder` is, and the text that says so in the editor's windows.
  TBasePlace Place() const;
  QString PlaceText() const;

  // Editing a cycle row: the name it had, and the question a changed name
  // asks before the row is posted (false: the post is cancelled and the
  // row stays in edit mode).
  void CycleBeforeEdit(const QString& name) { EditedCycleName = name; }
  bool CycleBeforePost(const QString& newName, bool inserting);

  QString DataFolder;
  QString NetworkFolderText;
  QString BaseLabel;
  QString SchemaFolder;
  QString MainBaseFolder;
  QString LastSavedCycleName;
  QString EditedCycleName;

private:
  bool Repoint(const QString& folder, const QString& fileName, TBaseDatabaseFile& file, const QString& connection);
  TBaseDatabaseFile schemaDb_, mainDb_;
  QString schemaConnection_, mainConnection_;
  TBaseDatabaseOpener opener_;
};

// What the editor says when it finds `file` replaced at its name: it
// writes nothing more there, and the teacher saves her work to files, then
// starts the editor again.
QString BaseReplacedText(const TBaseDatabaseFile& file);

// The editor speaks French whatever the user's language (which its help
// follows): while one of these lives, the words it borrows from the training
// program's layers (a lock's wait, the base's access) are French too.
class TFrenchWords {
public:
  TFrenchWords() : kept_(InterfaceLanguage.exchange(0)) {}
  ~TFrenchWords() { InterfaceLanguage = kept_; }
  TFrenchWords(const TFrenchWords&) = delete;
  TFrenchWords& operator=(const TFrenchWords&) = delete;

private:
  uint8_t kept_;
};

// The editor's one data module, made first when the editor starts.
extern TDataModuleShemaDir* DataModuleShemaDir;

}  // namespace vocaris::plancraft
