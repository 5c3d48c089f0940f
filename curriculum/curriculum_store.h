#pragma once
// Storing curricula and cycles in the curriculum base: new names made free
// with a "~N" suffix, the `Client` lists that tie every cycle to the curricula
// using it, saving, replacing and deleting curricula, storing imported or
// edited cycles with the search for a cycle of the same teaching content,
// and deleting cycles.
//
// Every change checks first and then writes in one transaction: a refused
// save or deletion leaves the base exactly as it was. Writes that depend on
// a curriculum's `Locked` flag run under the curriculum lock file, the one
// the training program holds while it enrols pupils, so an enrolment cannot
// slip between the check and the write. Messages go through the dialogs seam.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "curriculum/curriculum_model.h"
#include "curriculum/exchange_files.h"

namespace vocaris {

// ---------------------------------------------------------------- free names

// Applies the "~N" rule until `taken` says no: a name ending in "~" and a
// number counts on (Gammes~2 -> Gammes~3, Gammes~9 -> Gammes~10), any other
// name gets "~2", "~3" ... Every letter of the name is kept, except at its end
// those the field of `maxLength` characters has no room for beside the
// suffix. `changed` tells whether the name had to change; nothing when no
// free name was found.
std::optional<QString> FreeName(const QString& wanted, const std::function<bool(const QString&)>& taken,
                                bool* changed = nullptr, int maxLength = kCurriculumNameLength);
// The rule over a table's key field, letter case ignored.
std::optional<QString> FreeRecordName(QSqlDatabase db, const QString& table, const QString& field,
                                      const QString& wanted, bool* changed = nullptr,
                                      int maxLength = kCurriculumNameLength);

// ---------------------------------------------------------------- lock

// Taking and releasing the curriculum lock file; empty functions stand for
// a base without lock files.
struct TSchemaLock {
  std::function<bool()> Take;
  std::function<void()> Release;
};

// ---------------------------------------------------------------- texts

constexpr const char* kEmptyNameText = "Entrez un nom de série";
constexpr const char* kEmptyCycleNameText = "Entrez un nom de cadre";
constexpr const char* kEmptyCurriculumNameText = "Entrez un nom de schéma directeur";
constexpr const char* kNameTakenQuestion = "Le nom que vous avez choisi existe déjà\rAcceptez-vous celui-ci : \r";
// The same question for a name read from an exchange file: "%1" is that name.
constexpr const char* kImportedNameTakenQuestion =
    "Le nom « %1 » du fichier importé existe déjà dans la base.\rAcceptez-vous celui-ci : \r";
constexpr const char* kLockedReplaceText =
    "Tentative de modifier un Schéma Directeur verrouillé.\rL'opération a été interrompue.\r\rNote : un schéma est "
    "vérouillé lorsqu'il est suivi\rpar des utilisateurs locaux de VOcaris.";
constexpr const char* kSchemaNotFoundText = "Ce schema n'a pas été trouvé dans la table locale";
constexpr const char* kLockedByCycleText =
    "Ce Cadre directif est utilisé par un schéma directeur verrouillé\rqui ne peut être modifié.\rCe cadre ne peut "
    "donc être ni modifié , ni supprimé également.\r\rNote: un schéma directeur est verrouillé lorsqu'il est "
    "suivi\rpar un utilisateur local de Vocaris.";
constexpr const char* kLockedModifyText =
    "Ce schéma directeur est verrouillé !\rImpossible de le modifier.\rIl est en cours d'utilisation par "
    "Vocaris.\r\rPour modifier un Schéma directeur de la base locale celui-ci ne doit être suivi par aucun "
    "utilisateur de Vocaris.";
constexpr const char* kLockedDeleteText =
    "Ce schéma directeur est verrouillé !\rImpossible de le supprimer.\rIl est en cours d'utilisation par "
    "Vocaris.\r\rPour supprimer un Schéma directeur de la base locale celui-ci ne doit être suivi par aucun "
    "utilisateur de Vocaris.";
constexpr const char* kNameJustTakenText =
    "Ce nom vient d'être pris sur un autre ordinateur :\r%1\rRien n'a été enregistré : choisissez un autre nom.";
constexpr const char* kBaseBusyText =
    "La base de données est occupée par un autre programme,\rqui doit être fermé pour continuer.";
// What an imported cycle refused by the user comes back as: longer than any
// cycle name, so it can never be one.
constexpr const char* kRefusedCycleMarker = "<< cadre refusé à l'import >>";

// ---------------------------------------------------------------- outcomes

// EmptyName: nothing typed, or a letter the exchange files cannot keep.
enum class TStoreResult { Stored, EmptyName, NameRefused, NameTaken, Locked, NotFound, Busy, Failed };

// A cycle of the base with the same teaching content as a cycle being stored.
struct TDuplicateCycle {
  QString ExistingName;
  bool ObjectivesEqual = false;
  bool NamesEqual = false;
};

// The clash dialog's answers about an imported cycle.
enum TClashChoice : int { ClashRefuse = 1, ClashClosed = 2, ClashUseExisting = 3, ClashStoreNew = 4, ClashModify = 5 };

// What a cycle row carries beside the exchange-file settings.
struct TCycleExtras {
  QString Category;  // "" for none
  QString LevelText = QStringLiteral("20");
  QString Comment;
  bool NameFromFile = false;  // the name was read from an exchange file, not typed
};

// The voices word of a melody panel: polyphony code in bits 0-7, the overlap
// settings A, B, C in bits 24-27, 20-23 and 16-19; stored as A*65536+B*256+C.
uint32_t OverlapsOfVoicesWord(uint32_t word);

class TCurriculumStore {
public:
  // `schema`: the curriculum base; `main`: the main base, for the category
  // list (may be invalid: categories are then not kept).
  TCurriculumStore(QSqlDatabase schema, QSqlDatabase main = QSqlDatabase(), TSchemaLock lock = {});

  QSqlDatabase Schema() const { return schema_; }

  // ---------------------------------------------------------- curricula

  // Saves the curriculum under `typedName` (blanks kept) with its instruments
  // and comment: as a new row (a taken name is made free after the user
  // accepts it), or with `replace` in place of the unlocked row of that name.
  // The target is checked first; then the cycles' `Client` lists, the lists
  // of the cycles removed since the last save and the row change together.
  // On success the curriculum takes the stored name and instruments;
  // `savedName` receives the name.
  TStoreResult SaveSchema(TShemaDirecteur& curriculum, const QString& typedName, const QStringList& instruments,
                          const QString& comment, bool replace, QString* savedName = nullptr);
  // Adds the row of a curriculum read from a file and its name to its
  // cycles' `Client` lists. False, with nothing written, when the name is taken.
  bool InsertSchemaRecord(const TShemaDirecteur& curriculum);
  // Deletes an unlocked curriculum and takes its name out of its cycles'
  // `Client` lists; the message tells why when it cannot.
  TStoreResult DeleteSchema(const QString& name);

  // Row-level routines, each on its own; false when nothing changed.
  bool AddSchemaToCycleClient(const QString& entry, const QString& curriculumName);
  // Variant 1 words the locked message for a cycle being changed, 0 for a curriculum.
  bool RemoveSchemaFromCycleClient(const QString& entry, const QString& curriculumName, int variant);
  // Takes the curriculum's name out of the `Client` lists of the cycles
  // removed since the last save, then forgets them.
  bool UpdateClientLists(TShemaDirecteur& curriculum);

  // ---------------------------------------------------------- exchange files

  // The cycle of the base as an exchange file carries it.
  std::optional<TExchangeCycle> ReadExchangeCycle(int moduleIndex, const QString& name);
  // Writes a `.shm` file of the curriculum, each cycle as the base holds it.
  bool WriteShmFile(const QString& path, const QString& name, const QStringList& instruments,
                    const QStringList& comment, const QStringList& cadres, QString* error = nullptr);

  // ---------------------------------------------------------- cycles

  // Stores a cycle as a new row of its module's table under `typedName`
  // (a taken name is made free after the user accepts it); a new category
  // is added to the category list. The row is written under the curriculum
  // lock after the name is checked again there: a name another computer
  // took meanwhile is said (NameTaken). `storedName` receives the name.
  TStoreResult StoreCycle(const TExchangeCycle& cycle, const QString& typedName, const TCycleExtras& extras,
                          QString* storedName = nullptr);
  // Inserts the cycle's row under `name` as it stands: no name check, no
  // category added, no transaction of its own (callers storing a batch hold
  // one). False when the row was not written.
  bool InsertCycleRow(const TExchangeCycle& cycle, const QString& name, const TCycleExtras& extras);
  // The stored cycle of the same teaching content, if any.
  std::optional<TDuplicateCycle> FindDuplicateCycle(const TExchangeCycle& cycle);
  // Gives the cycle (name ignoring letter case) another objective.
  bool UpdateCycleObjective(int moduleIndex, const QString& name, int count, double time);
  // Deletes a cycle when every curriculum of its `Client` list can let go of
  // it; the first that cannot (locked, or missing) is told and nothing changes.
  TStoreResult DeleteCycle(const QString& name, int digit);

  // Stores one block of a `.shm` file being imported. `clash` is asked when
  // the base holds a cycle of the same content (TClashChoice); `storeNew`
  // stores the cycle as new (the save dialog, shown or not) and gives the
  // name used, or nothing when the user did not store it. Returns the name
  // the curriculum entry must use, kRefusedCycleMarker when the user refused
  // the cycle, or nothing when the block cannot be read.
  using TClashQuestion = std::function<int(const TExchangeCycle& fromFile, const TDuplicateCycle& existing)>;
  using TStoreNew = std::function<std::optional<QString>(const TExchangeCycle& fromFile)>;
  std::optional<QString> SaveImportedCycle(const QString& header, const QStringList& lines,
                                           const TClashQuestion& clash, const TStoreNew& storeNew);

  // The cycle's `Client` list; empty when the cycle is not there.
  QStringList CycleClients(int moduleIndex, const QString& name);

private:
  bool TakeLock();
  void ReleaseLock();
  QSqlDatabase schema_;
  QSqlDatabase main_;
  TSchemaLock lock_;
};

}  // namespace vocaris
