#pragma once
// The synchronisation of two bases (source A into destination B): the cycle
// tables, instruments, categories, patterns, series, results and tutors are
// united both ways; curricula and pupils go from A into B. Each step (one
// table, the curricula, the new pupils, the newer pupils) is done as a few
// commits, each of which writes one base only: a crash never leaves one
// base's recovery depending on the other. The commits of a step come in an
// order that the next synchronisation completes: what one base gains first
// (a source pupil's or curriculum's new name, a merged comment) makes the
// next run take up the step where it stopped. Both bases are opened on two
// connections, one whose own database is each base's main database, so that a
// commit over a base's two databases keeps its super-journal in that base.

#include <QList>
#include <QPair>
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
// holds the other taken out of it (a destination that held the source
// comment after a line break keeps that line break, not a second one).
QString MergedComment(const QString& source, const QString& destination);
// The name a source item whose name the destination gives another takes:
// the first of FreeName's candidates that neither base holds, unless an
// earlier candidate is held by the destination alone for the same item
// (`sameThere`): the name an earlier synchronisation gave the item, whose
// part in the source was undone (a crash an earlier version's commit over
// both bases left). The item then takes that name again instead of a second
// one.
QString FreeOrEarlierName(const QString& name, const std::function<bool(const QString&)>& inDestination,
                          const std::function<bool(const QString&)>& inSource,
                          const std::function<bool(const QString&)>& sameThere);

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
  // which and why; its commit left its base as it was, and the next
  // synchronisation completes the step).
  bool SynchroniseBases();
  QString Error() const { return error_; }

  // The steps, each in a few commits (the connections must be open).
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
  enum class TSide { Source, Destination };
  // The databases a commit writes: the side's main database, its curricula.
  enum TWrites { kMain = 1, kSchema = 2 };
  // What a table's step does in each base: the destination gains the
  // source's rows of new keys; the source becomes a copy of the destination.
  enum class TPart { Destination, Source };
  // What the destination's part of a table found for the source's: the
  // source's rows (by rowid) whose key the destination holds with other
  // values. Only the walk of a table with one exact key fills it.
  struct TDifferingRows {
    bool walked = false;
    QList<qint64> rows;
  };
  // One commit, writing only the databases `writes` of `side`'s base.
  template <typename Work>
  bool InBase(TSide side, int writes, const QString& step, Work work);
  QSqlDatabase& Db() { return side_ == TSide::Source ? source_ : destination_; }
  const QSqlDatabase& Db() const { return side_ == TSide::Source ? source_ : destination_; }
  // The four databases as the current connection names them.
  QString Dm() const;
  QString Sm() const;
  QString Ds() const;
  QString Ss() const;
  bool Attach(QSqlDatabase& db, const char* alias, const QString& file);
  bool MergeTableRows(const QString& source, const QString& destination, const QString& table, TPart part,
                      TDifferingRows& differing);
  bool MergeSameNamedCycles(const QString& table, QList<QPair<qint64, QString>>& comments);
  // `sameThere`: whether the destination's cycle of a name is this one (see
  // FreeOrEarlierName); the name taken goes to `newName`.
  bool RenameSourceCycle(const QString& table, qint64 rowid, const QString& oldName, const QString& client,
                         const std::function<bool(const QString&)>& sameThere, QString* newName);
  // The `Client` list of the cycle a curriculum line names, in the base of
  // `schema`, changed by `edit` (false: leave the row as it is).
  bool EditCycleClients(const QString& schema, const QString& line, const std::function<bool(QStringList&)>& edit);
  bool AddCurriculumToCycleClient(const QString& curriculum, const QString& line);
  bool RenameCurriculumInCycleClient(const QString& oldName, const QString& newName, const QString& line);
  bool RemoveUserFromCurriculum(const QString& user, const QString& curriculum, const QString& schema);
  bool AddUserToCurriculum(const QString& user, const QString& curriculum);
  bool RenameUserInCurriculum(const QString& oldName, const QString& newName, const QString& curriculum);
  int ResolveUserNameClash(qint64 sourceCode, const QString& name, const QVariant& sourceLast,
                           const QVariant& destinationLast);
  // The source pupil `code` takes `newName`, in the source's pupils and in
  // its curriculum's list.
  bool RenameSourceUser(qint64 code, const QString& name, const QString& newName);
  QStringList Columns(const QString& schema, const QString& table) const;
  bool HasIndex(const QString& schema, const QString& index) const;
  bool NameTaken(const QString& schema, const QString& table, const QString& field, const QString& name) const;
  bool Fail(const QString& why);

  // The connection whose own database is the source's main database, and
  // the destination's.
  QSqlDatabase source_, destination_;
  TSide side_ = TSide::Destination;
  // The folders of the four files, opened once: the databases are reached
  // through them, never through a link planted in a base.
  std::vector<TBaseFolder> folders_;
  QString connection_;
  QString error_;
};

}  // namespace admin

}  // namespace vocaris
