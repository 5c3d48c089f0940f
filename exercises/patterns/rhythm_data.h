#pragma once
// The rhythm material in the main base: patterns (`Pattern`), series
// (`SerieRyt`) and their categories (`Categorie`). Every write to `Pattern`
// or `SerieRyt` is made under the table's lock file, so that computers
// sharing a base take turns; the lock is given back on every path, a save
// that is refused or fails included. A pattern is never posted without a
// name or under a name another pattern already has.
//
// The browsers choose a row ("the current row"); the editors and dialogs
// that load, re-level or delete work on that row.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "dbstructure/base_database.h"

namespace vocaris {

// The longest name the pattern and series tables hold: a typed name of 15
// and a "~N" proposal.
constexpr int kRhythmNameFieldLength = 17;

// The time signature as a teacher reads it, from a stored Numera/Denomina
// pair: a denominator of 0 marks a sign coded in the numerator (series: 1
// common time, 2 alla breve, else no metre; patterns also 3, 4 and 5 for
// the same three), shown as "4 / 4", "2 / 2" or `noMetre`.
QString ReadableTimeSignature(int numera, int denomina, bool series, const QString& noMetre);

struct TPatternRow {
  QString Name;
  QDateTime Date;
  QByteArray ValPat, SilNote, Tied;
  int Numera = 4, Denomina = 4;
  int Niveau = -1;
  QString Categorie = QStringLiteral("-");
  QString Commentaire;
};

struct TSerieRow {
  QString Name;
  QDate Date;
  int Tempo = 70;
  int Numera = 4, Denomina = 4;
  QByteArray Serie;
  int Size = 0;
  int Niveau = -1;
  QString Categorie = QStringLiteral("-");
  QString Commentaire;
};

// What the browsers list: a category (empty: all; matched with LIKE, so
// "-" lists the rows saved without one) and, when `Levels`, a level range.
struct TRhythmFilter {
  QString Category;
  bool Levels = false;
  int LevelInf = -1, LevelSup = 200;
};

enum class TPostResult { Posted, NoName, NameTaken, LockRefused, Failed };

class TDataModule2 {
public:
  // On <base folder>/Base.abs of the data folder in use; `baseFile` names
  // another file (tests, a second base).
  explicit TDataModule2(const QString& baseFile = QString());
  ~TDataModule2();
  TDataModule2(const TDataModule2&) = delete;
  TDataModule2& operator=(const TDataModule2&) = delete;

  // The base, opened on first use. A base that does not open says why
  // once (until it opens again).
  QSqlDatabase Base();
  QString BaseFile() const { return base_.Path(); }

  // ---- patterns
  QList<TPatternRow> QueryPattern(const TRhythmFilter& filter);
  std::optional<TPatternRow> ReadPattern(const QString& name);
  int PatternCount();
  // True when a row other than `current` has exactly this name.
  bool PatternNameTaken(const QString& name, const QString& current = QString());
  // The free-name proposal, letter case ignored: first true when the name
  // was taken, with the proposal, at most `limit` characters long.
  std::pair<bool, QString> FreePatternName(const QString& name, int limit);
  // Under the patterns lock. An empty name is abandoned silently; a name in
  // use is refused with a message.
  TPostResult InsertPattern(const TPatternRow& row);
  bool SetPatternLevel(const QString& name, int level);
  bool DeletePattern(const QString& name);

  // ---- series
  QList<TSerieRow> QuerySerie(const TRhythmFilter& filter);
  std::optional<TSerieRow> ReadSerie(const QString& name);
  int SerieCount();
  std::pair<bool, QString> FreeSeriesName(const QString& name, int limit);
  TPostResult InsertSerie(const TSerieRow& row);
  bool SetSerieLevel(const QString& name, int level);
  bool DeleteSerie(const QString& name);

  // ---- categories (written without a lock)
  QStringList Categories();
  bool CategoryExists(const QString& name);
  bool AddCategory(const QString& name);
  bool DeleteCategory(const QString& name);

  // The rows the browsers point at.
  QString CurrentPattern;
  QString CurrentSerie;

private:
  bool Exec(const QString& sql, const QVariantList& bind);
  TBaseDatabaseFile base_;
  QString connection_;
  TBaseDatabaseOpener opener_;
  bool refusalShown_ = false;
};

// The one module of the program, made by the window that needs it first.
extern TDataModule2* DataModule2;

// A level typed by the user: empty -> -1, not a number -> -1, below -1 its
// absolute value, above 200 -> 200.
int ReadLevelText(const QString& text);

}  // namespace vocaris
