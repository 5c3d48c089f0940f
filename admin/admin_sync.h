#pragma once
// The synchronisation of two bases (source A into destination B): the cycle
// tables, instruments, categories, patterns, series, results and tutors are
// united both ways; curricula and pupils go from A into B. All four database
// files are opened on one connection, so that each step (one table, the
// curricula, the new pupils, the newer pupils) is one transaction over both
// bases: a failing step is rolled back whole and ends the synchronisation.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/base_folder.h"

namespace vocaris {

// Module digit of a cycle table (ShemInter 1, ShemInton 2, ShemMelo 3,
// ShemRythmo 4; anything else 0) and back.
int CycleTableCode(const QString& table);
QString CycleTableOfCode(int code);

// Removes the last "~" of a name and what follows it.
QString StripNameSuffix(const QString& name);
// The first of N, then StripNameSuffix(previous) + "~k" (k = 1, 2 ...), that
// `taken` refuses; a candidate longer than 23 characters loses its 16th
// character until it is not.
QString FreeName(const QString& name, const std::function<bool(const QString&)>& taken);
// The destination comment followed by the source comment, with the one that
// holds the other taken out of it.
QString MergedComment(const QString& source, const QString& destination);

// The administration program's data module; its own namespace keeps it apart
// from the training program's data module of the same name.
namespace admin {

class TDataModule1 {
public:
  TDataModule1();
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // The four database files, set by the main window.
  QString MainBaseSource, SchemaBaseSource, MainBaseDestination, SchemaBaseDestination;

  // Whether two of the four files are one file, however their paths are
  // written.
  bool SidesShareAFile() const;

  // The whole synchronisation; false when a step failed (`Error()` says
  // which and why; that step left both bases as they were).
  bool SynchroniseBases();
  QString Error() const { return error_; }

  // The steps, each in its own transaction (the connection must be open).
  bool Open();
  void Close();
  bool MergeTableByName(const QString& schema, const QString& table, bool cyclePass);
  bool MergeCurricula();
  // A pupil renamed in the source (found in the destination by the day of
  // enrolment under a name the source no longer has) takes the new name in
  // the destination, with the results of the old name in both bases and the
  // destination's curriculum lists, so that one history remains.
  bool FollowRenamedUsers();
  bool AppendNewUsers();
  bool UpdateNewerUsers();

private:
  template <typename Work>
  bool InTransaction(const QString& step, Work work);
  bool MergeTableRows(const QString& source, const QString& destination, const QString& table);
  bool MergeSameNamedCycles(const QString& table);
  bool RenameSourceCycle(const QString& table, qint64 rowid, const QString& oldName, const QString& client);
  // The `Client` list of the cycle a curriculum line names, in the base of
  // `schema`, changed by `edit` (false: leave the row as it is).
  bool EditCycleClients(const char* schema, const QString& line, const std::function<bool(QStringList&)>& edit);
  bool AddCurriculumToCycleClient(const QString& curriculum, const QString& line);
  bool RenameCurriculumInCycleClient(const QString& oldName, const QString& newName, const QString& line);
  bool RemoveUserFromCurriculum(const QString& user, const QString& curriculum, const QString& schema);
  bool AddUserToCurriculum(const QString& user, const QString& curriculum);
  bool RenameUserInCurriculum(const QString& oldName, const QString& newName, const QString& curriculum);
  int ResolveUserNameClash(qint64 sourceCode, const QString& name, const QVariant& sourceLast,
                           const QVariant& destinationLast);
  QStringList Columns(const QString& schema, const QString& table) const;
  bool HasIndex(const QString& schema, const QString& index) const;
  bool NameTaken(const QString& schema, const QString& table, const QString& field, const QString& name) const;
  bool Fail(const QString& why);

  QSqlDatabase db_;
  // The folders of the four files, opened once: the databases are reached
  // through them, never through a link planted in a base.
  std::vector<TBaseFolder> folders_;
  QString connection_;
  QString error_;
};

}  // namespace admin

}  // namespace vocaris
