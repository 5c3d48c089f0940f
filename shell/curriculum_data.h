#pragma once
// The training program's window onto the curriculum base: the curricula and
// the cycles of every module are read from "SchemaBase.abs" of the LOCAL base
// folder, also while the session works on a network base; patterns and
// categories follow the current base ("Base.abs"). The only writes are a
// curriculum's list of enrolled users, made under the curriculum lock
// "Vcshemadb.jlk" unless the caller holds it (CurriculumLockByCaller).

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "curriculum/cycle_storage.h"
#include "dbstructure/base_database.h"
#include "platform/messages.h"

namespace vocaris {

class TDataModuleShemaDir {
public:
  // Binds the two databases (Algorithms of set-up): main folder from
  // CurrentBaseDir, curriculum folder from the local base folder.
  TDataModuleShemaDir();
  ~TDataModuleShemaDir();
  TDataModuleShemaDir(const TDataModuleShemaDir&) = delete;
  TDataModuleShemaDir& operator=(const TDataModuleShemaDir&) = delete;

  // Binds the databases again (the progress window does it before it reads).
  void SetUp();
  QSqlDatabase SchemaBase();
  QSqlDatabase VocarBase();
  QString SchemaFile() const { return schemaDb_.Path(); }
  QString MainFile() const { return mainDb_.Path(); }

  // The curricula of the chooser's list, optionally only those whose
  // `Instrument` text contains `instrument`.
  QList<TCurriculumRow> QueryCurricula(const QString& instrument = QString());
  // The instrument names of `InstrumentList` in the interface language
  // ("Name" in English, "Nom" otherwise).
  QStringList InstrumentNames(bool english);

  // Writes fields of the curriculum row of exactly this stored name. The
  // curriculum lock is taken before and released after, unless
  // CurriculumLockByCaller; a failed write never keeps it.
  bool UpdateCurriculum(const QString& storedName, const QVariantMap& values);

  // The chooser's current curriculum changed: tells ChangeNotifyWindow.
  void CurrentRowChanged();

  WindowHandle ChangeNotifyWindow = 0;
  bool CurriculumLockByCaller = false;
  // 12: the curriculum editor is being started; the module is freed without
  // closing its databases, and the tag goes back to 0.
  int Tag = 0;

private:
  TBaseDatabaseFile mainDb_, schemaDb_;
  QString mainConnection_, schemaConnection_;
  TBaseDatabaseOpener opener_;
};

// The program's one curriculum module, made on first use.
extern TDataModuleShemaDir* DataModuleShemaDir;
// Creates and sets up the module when none exists; returns it.
TDataModuleShemaDir& OpenCurriculumData();
// Frees the module (enrolment changes, closing of the login window).
void FreeCurriculumData();

}  // namespace vocaris
