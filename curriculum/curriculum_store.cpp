/*
 * Keeps curricula and their exercise cycles consistent in the schema base, and carries cycles to
 * and from exchange files. A curriculum row lists its cycles in `Cadres` and a cycle row names its
 * users in `Client`, so saving or deleting a curriculum changes both sides in one transaction.
 * Where a method holds both the lock and a transaction, the lock is declared first, so the commit
 * or rollback is over before it is released. Names are compared through FoldName, but SQL
 * conditions compare `Nom` directly, hence the lookups of the stored spelling. An imported cycle
 * passes through the duplicate search before anything is written.
 */
#include "curriculum/curriculum_store.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <cmath>

#include "curriculum/cycle_packing.h"
#include "dbstructure/held_base.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

QString StoreText(const char* utf8) { return QString::fromUtf8(utf8); }

void StoreTell(const char* utf8) { ShowMessage(StoreText(utf8)); }

// `fromFile`: the name was read from an exchange file; the question names it
// rather than speak of a name the teacher chose.
bool StoreConfirmName(const QString& wanted, const QString& proposed, bool fromFile = false) {
  // `proposed` is appended after the substitution, so a "%1" inside that name stays plain text.
  const QString question =
      fromFile ? StoreText(kImportedNameTakenQuestion).arg(wanted) : StoreText(kNameTakenQuestion);
  // Closing the question without pressing Yes counts as a refusal.
  return MessageDlg(question + proposed, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
}

// Values are bound by position, so their order must follow the "?" marks in `sql`. On success
// `out` receives the executed query, still before its first row: the caller has to call next()
// before reading. On failure `out` is left as it was.
bool StoreExec(QSqlDatabase db, const QString& sql, const QVariantList& values, QSqlQuery* out = nullptr) {
  QSqlQuery q(db);
  if (!q.prepare(sql)) return false;
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) return false;
  if (out) *out = std::move(q);
  return true;
}

// Turns a fraction of a day into the clock text kept in the `time` column. Negative values become
// 0 and whole days are dropped: 0.5 gives "12:00:00.000", 1.25 gives "06:00:00.000", and 1.0 gives
// "00:00:00.000".
QString StoreTimeText(double dayFraction) {
  const long long ms = std::llround(std::max(0.0, dayFraction) * 86400000.0) % 86400000LL;
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

void StorePut(QVariantMap& map, std::initializer_list<std::pair<QString, QVariant>> values) {
  for (const auto& [key, value] : values) map.insert(key, value);
}

// Compares two day fractions after rounding each to the nearest second, because a time that went
// through text rarely comes back as the identical double. 29.8 s and 30.2 s are equal (both 30),
// while 30.4 s and 30.6 s are not (30 and 31).
bool StoreSameTime(double a, double b) { return std::llround(a * 86400.0) == std::llround(b * 86400.0); }

// Whether `list` has `name`, letter case ignored (accents included).
bool StoreListHas(const QStringList& list, const QString& name) {
  const QString folded = FoldName(name);
  for (const QString& item : list)
    if (FoldName(item) == folded) return true;
  return false;
}

// The names of a table in table order.
QStringList StoreNames(QSqlDatabase db, const QString& table) {
  // A failed query gives an empty list, the same as an empty table. The order matters to the
  // duplicate searches, which report the first row that matches.
  QStringList names;
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT Nom FROM %1 ORDER BY rowid").arg(QuoteIdentifier(table))))
    while (q.next()) names << q.value(0).toString();
  return names;
}

// One transaction, rolled back unless committed.
class StoreTransaction {
public:
  // The transaction starts here and may fail to start, so callers test Ok() before they write.
  // After that, a plain `return` on an error path is enough to undo the writes, through the
  // destructor.
  explicit StoreTransaction(QSqlDatabase db) : db_(db), open_(db.transaction()) {}
  ~StoreTransaction() {
    if (open_) db_.rollback();
  }
  bool Ok() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    // Cleared before the commit so that the destructor does not roll back afterwards; a second
    // Commit() returns false.
    open_ = false;
    return db_.commit();
  }

private:
  QSqlDatabase db_;
  bool open_;
};

}  // namespace

// ---------------------------------------------------------------- free names

namespace {

// The number a name ends with after its last "~" (digits only), or -1.
int NameSuffixNumber(const QString& name, qsizetype* tilde) {
  *tilde = name.lastIndexOf(QLatin1Char('~'));
  // `*tilde` is already set at this point, but it is a usable cut position only when the result is
  // 0 or more. "Air~12" gives 12 with the tilde at 3; "Air~" and "Air~2b" give -1.
  if (*tilde < 0) return -1;
  const QString digits = name.mid(*tilde + 1);
  // At most six digits are accepted, which keeps toInt() and the later increment within range. A
  // longer run of digits is treated as part of the name itself.
  if (digits.isEmpty() || digits.size() > 6) return -1;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
  return digits.toInt();
}

// The stem cut from its end, a letter at a time (never half of one), until it
// is no longer than `room`; blanks left at the cut go too.
QString StemThatFits(const QString& stem, qsizetype room) {
  QString kept = stem;
  bool cut = false;
  while (!kept.isEmpty() && kept.size() > room) {
    // A letter outside the basic plane takes two QChars, so both halves of the pair go in one
    // step; half a pair would be invalid text.
    kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() && kept.at(kept.size() - 2).isHighSurrogate() ? 2 : 1);
    cut = true;
  }
  // Blanks are trimmed only after a cut, so a stem that fits keeps its own. "Gamme de do" with
  // room for 9 is first cut to "Gamme de " and then becomes "Gamme de", which avoids a name such
  // as "Gamme de ~2".
  if (cut)
    while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  return kept;
}

}  // namespace

std::optional<QString> FreeName(const QString& wanted, const std::function<bool(const QString&)>& taken, bool* changed,
                                int maxLength) {
  // A free name comes back whole, even when it is longer than `maxLength`: the limit applies to
  // the numbered names built below. A caller with a fixed field width has to cut the result
  // itself, as SaveSchema does.
  if (!taken(wanted)) {
    if (changed) *changed = false;
    return wanted;
  }
  // A name already numbered counts on from its number; any other name is the
  // stem of "~2", "~3" ... The stem keeps every letter the field has room for.
  QString stem = wanted;
  int number = 2;
  qsizetype tilde = -1;
  if (const int read = NameSuffixNumber(wanted, &tilde); read >= 0) {
    stem = wanted.left(tilde);
    // Counting goes on from the number read: if "Gammes~4" is taken, "Gammes~5" is tried first,
    // not "Gammes~4~2".
    number = read + 1;
  }
  for (int round = 0; round < 100000; ++round, ++number) {
    const QString suffix = QLatin1Char('~') + QString::number(number);
    // The room is worked out again on each round because the suffix grows. With a limit of 25,
    // "~2" leaves 23 characters for the stem and "~10" leaves 22.
    const QString kept = StemThatFits(stem, maxLength - suffix.size());
    // An empty stem would leave a bare "~2", so the search ends without a name. That happens when
    // the limit leaves no room, or when the wanted name has nothing before its "~".
    if (kept.isEmpty()) break;
    const QString name = kept + suffix;
    if (!taken(name)) {
      if (changed) *changed = true;
      return name;
    }
  }
  return std::nullopt;
}

std::optional<QString> FreeRecordName(QSqlDatabase db, const QString& table, const QString& field,
                                      const QString& wanted, bool* changed, int maxLength) {
  // The column is read once into a set of folded names, so trying many numbers costs no further
  // query. A failed read gives no name at all, rather than passing off the wanted one as free.
  QSet<QString> names;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(QuoteIdentifier(field), QuoteIdentifier(table))))
    return std::nullopt;
  while (q.next()) names.insert(FoldName(q.value(0).toString()));
  return FreeName(wanted, [&](const QString& n) { return names.contains(FoldName(n)); }, changed, maxLength);
}

// Spreads three 4-bit fields of the word (bits 24-27, 20-23 and 16-19) over three bytes, the
// highest field in the highest byte; the other bits are dropped. 0x02310000 holds 2, 3 and 1 and
// gives 0x020301, that is 2 * 65536 + 3 * 256 + 1 = 131841.
uint32_t OverlapsOfVoicesWord(uint32_t word) {
  return ((word >> 24) & 15) * 65536 + ((word >> 20) & 15) * 256 + ((word >> 16) & 15);
}

// ---------------------------------------------------------------- store

TCurriculumStore::TCurriculumStore(QSqlDatabase schema, QSqlDatabase main, TSchemaLock lock)
    : schema_(schema), main_(main), lock_(std::move(lock)) {}

// A store built without a `Take` function counts as holding the lock, so it works where no locking
// is provided.
bool TCurriculumStore::TakeLock() { return !lock_.Take || lock_.Take(); }
void TCurriculumStore::ReleaseLock() {
  if (lock_.Release) lock_.Release();
}

namespace {

// Holds the curriculum lock for a scope.
class StoreLockScope {
public:
  // A missing `take` counts as success here too. `release` runs only if the lock was obtained, so
  // a refused attempt cannot free a lock that someone else holds. Callers must test Held() before
  // touching the base.
  StoreLockScope(const std::function<bool()>& take, std::function<void()> release)
      : held_(!take || take()), release_(std::move(release)) {}
  ~StoreLockScope() {
    if (held_ && release_) release_();
  }
  bool Held() const { return held_; }

private:
  bool held_;
  std::function<void()> release_;
};

struct StoreCurriculumRow {
  QString Nom;
  bool Locked = false;
  QStringList Cadres;
};

// Narrows the full row to what the locking checks and deletion need. `Nom` is the spelling from
// the row, which may differ from `name`, and later statements should use it.
std::optional<StoreCurriculumRow> StoreFindCurriculum(QSqlDatabase db, const QString& name) {
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(db, name);
  if (!row) return std::nullopt;
  return StoreCurriculumRow{row->Nom, row->Locked, row->Cadres};
}

// Replaces the whole list, so `clients` must be the complete new content and not an addition. An
// UPDATE that matches no row still succeeds, which is why callers first make sure that
// `storedName` exists.
bool StoreSetClients(QSqlDatabase db, const QString& table, const QString& storedName, const QStringList& clients) {
  return StoreExec(db, QStringLiteral("UPDATE %1 SET Client = ? WHERE Nom = ?").arg(QuoteIdentifier(table)),
                   {JoinListLines(clients), storedName});
}

// A failed query and a missing row both come back as an empty list, just like a cycle that no
// curriculum uses.
QStringList StoreReadClients(QSqlDatabase db, const QString& table, const QString& storedName) {
  QSqlQuery q(db);
  if (!StoreExec(db, QStringLiteral("SELECT Client FROM %1 WHERE Nom = ?").arg(QuoteIdentifier(table)), {storedName},
                 &q) ||
      !q.next())
    return {};
  return SplitListLines(q.value(0).toString());
}

// Adds the curriculum to the cycle's list (no transaction of its own).
bool StoreAddClient(QSqlDatabase db, const QString& entry, const QString& curriculumName) {
  const TCadreEntryParts parts = SplitCadreEntry(entry);
  // Only digits 1 to 4 have a cycle table with a `Client` list. Harmony entries (5) and unreadable
  // ones (0) have nothing to update, and they count as success so that they do not stop a save.
  if (parts.Digit < 1 || parts.Digit > 4) return true;
  const QString table = CycleTableOfModule(parts.Digit - 1);
  const std::optional<QString> stored = FindStoredName(db, table, parts.Name);
  if (!stored) return true;  // a missing cycle changes nothing
  QStringList clients = StoreReadClients(db, table, *stored);
  // Makes the call repeatable: a cycle that occurs several times in `Cadres`, or a curriculum
  // saved again, still gets one line.
  if (StoreListHas(clients, curriculumName)) return true;
  clients << curriculumName;
  return StoreSetClients(db, table, *stored, clients);
}

// Takes the first line naming the curriculum out of the cycle's list.
// False when the cycle or the line is not there.
bool StoreRemoveClientLine(QSqlDatabase db, const QString& entry, const QString& curriculumName, bool* failed) {
  const TCadreEntryParts parts = SplitCadreEntry(entry);
  if (parts.Digit < 1 || parts.Digit > 4) return false;
  const QString table = CycleTableOfModule(parts.Digit - 1);
  const std::optional<QString> stored = FindStoredName(db, table, parts.Name);
  if (!stored) return false;
  QStringList clients = StoreReadClients(db, table, *stored);
  const QString folded = FoldName(curriculumName);
  for (int i = 0; i < clients.size(); ++i)
    if (FoldName(clients[i]) == folded) {
      clients.removeAt(i);
      if (!StoreSetClients(db, table, *stored, clients)) *failed = true;
      return true;
    }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- curricula

TStoreResult TCurriculumStore::SaveSchema(TShemaDirecteur& curriculum, const QString& typedName,
                                          const QStringList& instruments, const QString& comment, bool replace,
                                          QString* savedName) {
  if (typedName.trimmed().isEmpty()) {
    StoreTell(kEmptyCurriculumNameText);
    return TStoreResult::EmptyName;
  }
  // The user has already been told which letter is refused; the result is EmptyName here as well,
  // so callers cannot tell the two cases apart by it.
  if (const QString letter = FirstUnkeptLetter(typedName); !letter.isEmpty()) {
    ShowMessage(UnkeptLetterText(letter));
    return TStoreResult::EmptyName;
  }
  // Taken before the search for a free name, so the lock covers the search, the question to the
  // user and the write.
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held()) return TStoreResult::Busy;

  QString name = typedName;
  // When replacing, the typed name is meant to lead to an existing row, so no free name is looked
  // for.
  if (!replace) {
    bool changed = false;
    const std::optional<QString> free =
        FreeRecordName(schema_, QStringLiteral("ShemasDirector"), QStringLiteral("Nom"), typedName, &changed);
    if (!free) return TStoreResult::Failed;
    if (changed && !StoreConfirmName(typedName, *free)) return TStoreResult::NameRefused;
    name = *free;
  }
  name = name.left(kCurriculumNameLength);

  // The target first: an unlocked row to replace, or no row at all.
  const std::optional<StoreCurriculumRow> existing = StoreFindCurriculum(schema_, name);
  // Even a name just found free can meet a row here, because it has since been cut to 25
  // characters: a new 30-letter name may share its first 25 with a stored one. Without `replace`
  // that row must not be overwritten. With `replace` and no row, the save goes on as an insert.
  if (existing && (!replace || existing->Locked)) {
    StoreTell(kLockedReplaceText);
    return TStoreResult::Locked;
  }

  StoreTransaction transaction(schema_);
  if (!transaction.Ok()) return TStoreResult::Failed;
  // The client lists are written before the curriculum row, all inside the transaction. If one
  // fails, the return rolls back the lists already changed.
  for (const QString& entry : curriculum.Cadres)
    if (!StoreAddClient(schema_, entry, name)) return TStoreResult::Failed;
  // The cycles taken out since the last save lose the name.
  for (int m = 0; m < 4; ++m)
    for (const QString& cycle : curriculum.RemovedCycles[m]) {
      // Removal comes after the additions, so a cycle present in both `Cadres` and `RemovedCycles`
      // ends up without the name.
      const QString table = CycleTableOfModule(m);
      QSqlQuery q(schema_);
      if (!StoreExec(schema_, QStringLiteral("SELECT Nom FROM %1 WHERE Nom = ?").arg(QuoteIdentifier(table)), {cycle},
                     &q))
        return TStoreResult::Failed;
      // The cycle may have been deleted in the meantime; then there is no list to clean and the
      // save goes on.
      if (!q.next()) continue;
      QStringList clients = StoreReadClients(schema_, table, cycle);
      const qsizetype before = clients.size();
      clients.removeIf([&](const QString& c) { return FoldName(c) == FoldName(name); });
      // The list is rewritten only if a line went away, which spares a write for cycles that did
      // not carry the name.
      if (clients.size() != before && !StoreSetClients(schema_, table, cycle, clients)) return TStoreResult::Failed;
    }
  const QVariantList values = {name, static_cast<int>(curriculum.Cadres.size()), JoinListLines(instruments),
                               curriculum.CadresText(), comment};
  // The row is found by its old spelling while `Nom` takes the new one, so a replacement can
  // change the letter case of the name. The update leaves `Locked` alone; a new row starts
  // unlocked.
  const bool written =
      existing ? StoreExec(schema_,
                           QStringLiteral("UPDATE ShemasDirector SET Nom = ?, \"Count Cadre\" = ?, Instrument = ?, "
                                          "Cadres = ?, Comment = ? WHERE Nom = ?"),
                           values + QVariantList{existing->Nom})
               : StoreExec(schema_,
                           QStringLiteral("INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Instrument, Cadres, "
                                          "Comment, Locked) VALUES (?, ?, ?, ?, ?, 0)"),
                           values);
  if (!written || !transaction.Commit()) return TStoreResult::Failed;

  // The object in memory changes only after the commit. After a failure it still holds its former
  // name and its removed cycles, so the same save can be tried again.
  curriculum.Name = name;
  curriculum.Instruments = JoinListLines(instruments);
  curriculum.CommentLines = SplitCommentLines(comment);
  if (!existing) curriculum.Locked = false;
  curriculum.ClearForeignCycles();
  if (savedName) *savedName = name;
  return TStoreResult::Stored;
}

// Stores a curriculum that is complete in memory, without any dialog: an empty name, a name
// already present, a refused lock and a failed write all return false. The existing row is left
// untouched in the case of a clash.
bool TCurriculumStore::InsertSchemaRecord(const TShemaDirecteur& curriculum) {
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held() || curriculum.Name.trimmed().isEmpty()) return false;
  if (FindStoredName(schema_, QStringLiteral("ShemasDirector"), curriculum.Name)) return false;
  StoreTransaction transaction(schema_);
  if (!transaction.Ok()) return false;
  for (const QString& entry : curriculum.Cadres)
    if (!StoreAddClient(schema_, entry, curriculum.Name)) return false;
  if (!StoreExec(schema_,
                 QStringLiteral("INSERT INTO ShemasDirector (Nom, \"Count Cadre\", Instrument, Cadres, Comment, Locked) "
                                "VALUES (?, ?, ?, ?, ?, 0)"),
                 {curriculum.Name.left(kCurriculumNameLength), static_cast<int>(curriculum.Cadres.size()),
                  curriculum.Instruments, curriculum.CadresText(), curriculum.GetReport()}))
    return false;
  return transaction.Commit();
}

// Wraps StoreAddClient in a transaction of its own, so it must not be called inside another one. A
// cycle that is absent or has no client list still gives true, as nothing had to change.
bool TCurriculumStore::AddSchemaToCycleClient(const QString& entry, const QString& curriculumName) {
  StoreTransaction transaction(schema_);
  return transaction.Ok() && StoreAddClient(schema_, entry, curriculumName) && transaction.Commit();
}

// `variant` only selects the message shown when the curriculum is locked: 1 speaks of the cycle,
// other values of modifying the curriculum.
bool TCurriculumStore::RemoveSchemaFromCycleClient(const QString& entry, const QString& curriculumName, int variant) {
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held()) return false;
  const std::optional<StoreCurriculumRow> row = StoreFindCurriculum(schema_, curriculumName);
  if (!row) {
    StoreTell(kSchemaNotFoundText);
    return false;
  }
  if (row->Locked) {
    StoreTell(variant == 1 ? kLockedByCycleText : kLockedModifyText);
    return false;
  }
  StoreTransaction transaction(schema_);
  bool failed = false;
  // The order of the chain matters: the removal sets `failed`, which is tested next, and the
  // commit comes last. If the cycle or the line is missing the result is false and the transaction
  // is rolled back with nothing changed.
  return transaction.Ok() && StoreRemoveClientLine(schema_, entry, curriculumName, &failed) && !failed &&
         transaction.Commit();
}

// Does the clean-up half of SaveSchema alone: the curriculum's name leaves the lists of the cycles
// taken out, while its own row is not written. With nothing taken out it succeeds without opening
// a transaction.
bool TCurriculumStore::UpdateClientLists(TShemaDirecteur& curriculum) {
  if (curriculum.RemovedCount == 0) return true;
  StoreTransaction transaction(schema_);
  if (!transaction.Ok()) return false;
  for (int m = 0; m < 4; ++m)
    for (const QString& cycle : curriculum.RemovedCycles[m]) {
      const QString table = CycleTableOfModule(m);
      // A cycle no longer in the table reads as an empty list, so the sizes below are equal and
      // nothing is written for it.
      QStringList clients = StoreReadClients(schema_, table, cycle);  // exact name
      const qsizetype before = clients.size();
      clients.removeIf([&](const QString& c) { return FoldName(c) == FoldName(curriculum.Name); });
      if (clients.size() != before && !StoreSetClients(schema_, table, cycle, clients)) return false;
    }
  if (!transaction.Commit()) return false;
  // Forgotten only once the change is committed; after a failure the removed cycles stay listed
  // for another attempt.
  curriculum.ClearForeignCycles();
  return true;
}

TStoreResult TCurriculumStore::DeleteSchema(const QString& name) {
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held()) return TStoreResult::Busy;
  const std::optional<StoreCurriculumRow> row = StoreFindCurriculum(schema_, name);
  // A base held by another program is no curriculum missing: the caller says it.
  if (!row && BaseFoundHeldInThisAction()) return TStoreResult::Failed;
  if (!row) {
    StoreTell(kSchemaNotFoundText);
    return TStoreResult::NotFound;
  }
  if (row->Locked) {
    StoreTell(kLockedDeleteText);
    return TStoreResult::Locked;
  }
  StoreTransaction transaction(schema_);
  if (!transaction.Ok()) return TStoreResult::Failed;
  bool failed = false;
  // The result is ignored on purpose: a missing cycle or line must not prevent the deletion. For a
  // cycle listed twice, the first call removes the line and the second finds none. Only a failed
  // write, gathered in `failed`, stops the process.
  for (const QString& entry : row->Cadres) StoreRemoveClientLine(schema_, entry, row->Nom, &failed);
  if (failed || !StoreExec(schema_, QStringLiteral("DELETE FROM ShemasDirector WHERE Nom = ?"), {row->Nom}) ||
      !transaction.Commit())
    return TStoreResult::Failed;
  return TStoreResult::Stored;
}

// ---------------------------------------------------------------- exchange files

std::optional<TExchangeCycle> TCurriculumStore::ReadExchangeCycle(int moduleIndex, const QString& name) {
  TExchangeCycle c;
  c.Module = moduleIndex;
  switch (moduleIndex) {
    case 0: {
      auto r = ReadInterCycle(schema_, name);
      if (!r) return std::nullopt;
      c.Inter = *r;
      break;
    }
    case 1: {
      auto r = ReadIntonCycle(schema_, name);
      if (!r) return std::nullopt;
      c.Inton = *r;
      break;
    }
    case 2: {
      auto r = ReadMeloCycle(schema_, name);
      if (!r) return std::nullopt;
      c.Melo = *r;
      break;
    }
    case 3: {
      auto r = ReadRythmoCycle(schema_, name);
      if (!r) return std::nullopt;
      c.Rythmo = *r;
      break;
    }
    default: return std::nullopt;
  }
  // The four slots all start with the cycle's own objective, its count of events and its time.
  const TObjective o{c.Fields().Event, c.Fields().Time};
  c.Slots = {o, o, o, o};
  return c;
}

bool TCurriculumStore::WriteShmFile(const QString& path, const QString& name, const QStringList& instruments,
                                    const QStringList& comment, const QStringList& cadres, QString* error) {
  // Say which name holds the letter the file cannot keep, so that it can be renamed.
  auto refuse = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // The name and the cycle names are checked before the file's lines are built, so the message can
  // say exactly what to rename.
  if (const QString letter = FirstUnkeptLetter(name); !letter.isEmpty())
    return refuse(QStringLiteral("Le nom du schéma directeur « %1 » contient le caractère « %2 », qu'un fichier "
                                 ".shm ne peut pas garder.\rRenommez-le avant d'exporter.")
                      .arg(name.trimmed(), letter));
  for (const QString& entry : cadres) {
    const QString cycle = CycleNameFromEntry(entry);
    if (const QString letter = FirstUnkeptLetter(cycle); !letter.isEmpty())
      return refuse(QStringLiteral("Le cadre « %1 » contient le caractère « %2 », qu'un fichier .shm ne peut "
                                   "pas garder.\rRenommez ce cadre avant d'exporter le schéma directeur.")
                        .arg(cycle.trimmed(), letter));
  }
  // The lines are built in memory, with the callback fetching cycle contents from the base.
  // Nothing reaches the disk until the last check has passed.
  const QStringList lines = ShmFileLines(name, instruments, comment, cadres, [this](int module, const QString& cycle) {
    return ReadExchangeCycle(module, cycle);
  });
  // The names have passed by now, so a letter found here is put down to the instruments or the
  // comment.
  for (const QString& line : lines)
    if (const QString letter = FirstUnkeptLetter(line); !letter.isEmpty())
      return refuse(QStringLiteral("Un instrument ou le commentaire contient le caractère « %1 », qu'un fichier "
                                   ".shm ne peut pas garder.")
                        .arg(letter));
  return WriteExchangeFile(path, lines, error);
}

// ---------------------------------------------------------------- cycles

TStoreResult TCurriculumStore::StoreCycle(const TExchangeCycle& cycle, const QString& typedName,
                                          const TCycleExtras& extras, QString* storedName) {
  if (typedName.trimmed().isEmpty()) {
    StoreTell(kEmptyCycleNameText);
    return TStoreResult::EmptyName;
  }
  if (const QString letter = FirstUnkeptLetter(typedName); !letter.isEmpty()) {
    ShowMessage(UnkeptLetterText(letter));
    return TStoreResult::EmptyName;
  }
  const QString table = CycleTableOfModule(cycle.Module);
  if (table.isEmpty()) return TStoreResult::Failed;

  // The name is searched and the question asked before the lock is taken, so a dialog left open
  // does not block other computers. The second check under the lock is what makes this order
  // workable.
  bool changed = false;
  const std::optional<QString> free = FreeRecordName(schema_, table, QStringLiteral("Nom"), typedName, &changed);
  if (!free) return TStoreResult::Failed;
  if (changed && !StoreConfirmName(typedName, *free, extras.NameFromFile)) return TStoreResult::NameRefused;
  const QString name = *free;

  // Under the curriculum lock, the name is checked again: another computer
  // may have stored a cycle under it since it was found free.
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held()) return TStoreResult::Busy;
  if (FindStoredName(schema_, table, name)) {
    ShowMessage(StoreText(kNameJustTakenText).arg(name));
    return TStoreResult::NameTaken;
  }

  // A new category joins the list, as typed.
  const QString category = extras.Category.trimmed().isEmpty() ? QString() : extras.Category;
  // The category list lives in the main base, apart from the cycles. If that base is not open the
  // step is skipped, and the result of the insert is not tested, so the category list cannot
  // prevent the cycle from being stored.
  if (!category.isEmpty() && main_.isValid() && main_.isOpen()) {
    QSqlQuery q(main_);
    bool known = false;
    if (q.exec(QStringLiteral("SELECT \"Catégorie\" FROM Categorie")))
      while (q.next()) known = known || q.value(0).toString() == category;
    if (!known)
      StoreExec(main_, QStringLiteral("INSERT INTO Categorie (\"Catégorie\") VALUES (?)"), {category.left(12)});
  }

  if (!InsertCycleRow(cycle, name, extras)) return TStoreResult::Failed;
  if (storedName) *storedName = name;
  return TStoreResult::Stored;
}

// Writes the row without looking for a name clash and without taking the lock; the caller has to
// do both first, as StoreCycle does.
bool TCurriculumStore::InsertCycleRow(const TExchangeCycle& cycle, const QString& name, const TCycleExtras& extras) {
  const QString table = CycleTableOfModule(cycle.Module);
  if (table.isEmpty()) return false;
  const QString category = extras.Category.trimmed().isEmpty() ? QString() : extras.Category;
  // A level that is not a whole number, or is empty, is stored as 0. Blanks around it are
  // accepted: " 3 " gives 3.
  bool levelOk = false;
  const int level = extras.LevelText.trimmed().toInt(&levelOk);
  QVariantMap v{{QStringLiteral("Nom"), name},
                {QStringLiteral("Level"), levelOk ? level : 0},
                {QStringLiteral("Categorie"), category.left(15)},
                {QStringLiteral("Comment"), extras.Comment},
                {QStringLiteral("Event"), static_cast<double>(cycle.Fields().Event)},
                {QStringLiteral("time"), StoreTimeText(cycle.Fields().Time)}};
  switch (cycle.Module) {
    case 0: {
      const TInterCycleRow& r = cycle.Inter;
      StorePut(v, {{QStringLiteral("Sens"), r.Sens},
                {QStringLiteral("Tempo"), r.Tempo},
                {QStringLiteral("CountGroup"), r.CountGroup},
                {QStringLiteral("Harmonie"), r.Harmonie},
                {QStringLiteral("DataGroup"),
                 QByteArray(reinterpret_cast<const char*>(r.DataGroup.data()), static_cast<int>(r.DataGroup.size()))}});
      break;
    }
    case 1: {
      const TIntonCycleRow& r = cycle.Inton;
      StorePut(v, {{QStringLiteral("Clé"), r.Cle},
                {QStringLiteral("Activite"), r.Activite},
                {QStringLiteral("LowNote"), r.LowNote},
                {QStringLiteral("HighNote"), r.HighNote},
                {QStringLiteral("StartNote"), r.StartNote},
                {QStringLiteral("Mode"), r.Mode},
                {QStringLiteral("Tonic"), r.Tonic},
                {QStringLiteral("ISelect"), static_cast<qlonglong>(r.ISelect)},
                {QStringLiteral("Tempo"), r.Tempo},
                {QStringLiteral("LineUp"), r.LineUp},
                {QStringLiteral("LineDown"), r.LineDown}});
      break;
    }
    case 2: {
      const TMeloCycleRow& r = cycle.Melo;
      StorePut(v, {{QStringLiteral("Clé"), static_cast<qlonglong>(r.Cle)},
                {QStringLiteral("countStartNotes"), r.CountStartNotes},
                {QStringLiteral("countFinalNotes"), r.CountFinalNotes},
                {QStringLiteral("polyphonie"), r.Polyphonie},
                {QStringLiteral("LowNote"), r.LowNote},
                {QStringLiteral("HighNote"), r.HighNote},
                {QStringLiteral("Mode"), r.Mode},
                {QStringLiteral("Tonic"), r.Tonic},
                {QStringLiteral("ISelect"), static_cast<qlonglong>(r.ISelect)},
                {QStringLiteral("Tempo"), r.Tempo},
                {QStringLiteral("LineUp"), r.LineUp},
                {QStringLiteral("LineDown"), r.LineDown},
                {QStringLiteral("Overlaps"), static_cast<qlonglong>(r.Overlaps)}});
      break;
    }
    case 3: {
      const TRythmoCycleRow& r = cycle.Rythmo;
      // A leading byte, the records, a trailing byte; both extra bytes are 0.
      const int size = r.CountPattern * kPatternRecordSize;
      // `mid(1, size)` skips the leading byte, and resize() fills a short block with zeros. The
      // stored blob is therefore `size + 2` bytes long whatever came in, the length that
      // samePatterns in FindDuplicateCycle requires.
      QByteArray records = r.Patterns.mid(1, size);
      records.resize(size, '\0');
      StorePut(v, {{QStringLiteral("NumBar"), r.NumBar},
                {QStringLiteral("WorkParam"), static_cast<qlonglong>(r.WorkParam)},
                {QStringLiteral("StartTolerance"), static_cast<qlonglong>(r.StartTolerance)},
                {QStringLiteral("EndTolerance"), static_cast<qlonglong>(r.EndTolerance)},
                {QStringLiteral("PatternName"), JoinListLines(r.PatternName)},
                {QStringLiteral("CountPattern"), r.CountPattern},
                {QStringLiteral("Dictee"), r.Dictee},
                {QStringLiteral("Patterns"), QByteArray(1, '\0') + records + QByteArray(1, '\0')}});
      break;
    }
    default: return false;
  }
  QStringList names, marks;
  QVariantList values;
  // Columns, marks and values are gathered in one pass over the map, so they stay in step whatever
  // its key order. Two columns a and b give "(a,b) VALUES (?,?)". The names are quoted because
  // some hold accents or are ordinary SQL words.
  for (auto it = v.cbegin(); it != v.cend(); ++it) {
    names << QuoteIdentifier(it.key());
    marks << QStringLiteral("?");
    values << it.value();
  }
  return StoreExec(schema_,
                   QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(QuoteIdentifier(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   values);
}

namespace {

// The event count must be identical, while the time is compared to the nearest second.
bool StoreSameObjective(const TCycleObjectiveFields& a, const TCycleObjectiveFields& b) {
  return a.Event == b.Event && StoreSameTime(a.Time, b.Time);
}

bool StoreSameName(const QString& a, const QString& b) { return FoldName(a) == FoldName(b); }

// The three-step search of intonation and melody cycles: the same name and
// content, then the same content and objective, then the same content.
template <typename Row, typename Read, typename Same>
std::optional<TDuplicateCycle> StoreThreeStepSearch(QSqlDatabase db, const QString& table, const Row& file, Read read,
                                                    Same sameContent) {
  // The rows are read once and searched up to three times, from the closest match to the loosest.
  // Within a step the first row in table order wins. A cycle that cannot be read is left out of
  // the comparison.
  std::vector<Row> rows;
  for (const QString& n : StoreNames(db, table))
    if (auto r = read(db, n)) rows.push_back(*r);
  // A match in name and content is reported with both flags true; the objective is not compared in
  // this step.
  for (const Row& r : rows)
    if (StoreSameName(r.Nom, file.Nom) && sameContent(r, file)) return TDuplicateCycle{r.Nom, true, true};
  for (const Row& r : rows)
    if (sameContent(r, file) && StoreSameObjective(r, file))
      return TDuplicateCycle{r.Nom, true, StoreSameName(r.Nom, file.Nom)};
  // The objective flag can be false outright: a row with the same content and objective would have
  // been returned by the step before.
  for (const Row& r : rows)
    if (sameContent(r, file)) return TDuplicateCycle{r.Nom, false, StoreSameName(r.Nom, file.Nom)};
  return std::nullopt;
}

}  // namespace

std::optional<TDuplicateCycle> TCurriculumStore::FindDuplicateCycle(const TExchangeCycle& cycle) {
  const QString table = CycleTableOfModule(cycle.Module);
  switch (cycle.Module) {
    case 0: {
      const TInterCycleRow& f = cycle.Inter;
      auto found = [&](const TInterCycleRow& r) {
        return TDuplicateCycle{r.Nom, StoreSameObjective(r, f), StoreSameName(r.Nom, f.Nom)};
      };
      std::vector<TInterCycleRow> rows;
      for (const QString& n : StoreNames(schema_, table))
        if (auto r = ReadInterCycle(schema_, n)) rows.push_back(*r);
      auto sameFrame = [&](const TInterCycleRow& r) {
        // For interval cycles the tempo belongs to the comparison, unlike the intonation and
        // melody cycles below.
        return r.CountGroup == f.CountGroup && r.Sens == f.Sens && r.Tempo == f.Tempo;
      };
      // The row of the same name and frame alone decides.
      for (const TInterCycleRow& r : rows)
        if (StoreSameName(r.Nom, f.Nom) && sameFrame(r)) {
          // `DataGroup` counts only when `Sens` is 0; otherwise two rows with the same frame are
          // the same cycle whatever their groups.
          if (r.Sens || r.DataGroup == f.DataGroup) return found(r);
          // Ends the whole search: a row with the same name and frame but other groups means no
          // duplicate, even if a row under another name would match entirely.
          return std::nullopt;
        }
      for (const TInterCycleRow& r : rows)
        if (sameFrame(r) && (r.Sens || r.DataGroup == f.DataGroup)) return found(r);
      return std::nullopt;
    }
    case 1:
      return StoreThreeStepSearch(schema_, table, cycle.Inton, ReadIntonCycle,
                                  [](const TIntonCycleRow& a, const TIntonCycleRow& b) {
                                    // Tempo is not compared, so two cycles that differ only in
                                    // tempo have the same content.
                                    return a.Activite == b.Activite && a.Cle == b.Cle && a.LowNote == b.LowNote &&
                                           a.HighNote == b.HighNote && a.StartNote == b.StartNote &&
                                           a.Mode == b.Mode && a.Tonic == b.Tonic && a.ISelect == b.ISelect &&
                                           a.LineUp == b.LineUp && a.LineDown == b.LineDown;
                                  });
    case 2:
      return StoreThreeStepSearch(schema_, table, cycle.Melo, ReadMeloCycle,
                                  [](const TMeloCycleRow& a, const TMeloCycleRow& b) {
                                    // As for intonation, a difference in tempo alone does not make
                                    // another cycle; the note counts and `Overlaps` do.
                                    return a.Polyphonie == b.Polyphonie && a.Cle == b.Cle && a.LowNote == b.LowNote &&
                                           a.HighNote == b.HighNote && a.CountStartNotes == b.CountStartNotes &&
                                           a.CountFinalNotes == b.CountFinalNotes && a.Mode == b.Mode &&
                                           a.Tonic == b.Tonic && a.ISelect == b.ISelect && a.Overlaps == b.Overlaps &&
                                           a.LineUp == b.LineUp && a.LineDown == b.LineDown;
                                  });
    case 3: {
      const TRythmoCycleRow& f = cycle.Rythmo;
      std::vector<TRythmoCycleRow> rows;
      for (const QString& n : StoreNames(schema_, table))
        if (auto r = ReadRythmoCycle(schema_, n)) rows.push_back(*r);
      auto sameFrame = [&](const TRythmoCycleRow& r) {
        return r.CountPattern == f.CountPattern && r.Dictee == f.Dictee && r.NumBar == f.NumBar &&
               r.WorkParam == f.WorkParam && r.StartTolerance == f.StartTolerance && r.EndTolerance == f.EndTolerance;
      };
      const int size = f.CountPattern * kPatternRecordSize;
      auto samePatterns = [&](const TRythmoCycleRow& r) {
        // The stored blob must have exactly the expected length, and the records are compared
        // without the extra byte at each end. The pattern names must also agree, in the same order
        // and letter case.
        return r.Patterns.size() == size + 2 && r.Patterns.mid(1, size) == f.Patterns.mid(1, size) &&
               r.PatternName == f.PatternName;
      };
      auto found = [&](const TRythmoCycleRow& r) {
        return TDuplicateCycle{r.Nom, StoreSameObjective(r, f), StoreSameName(r.Nom, f.Nom)};
      };
      for (const TRythmoCycleRow& r : rows)
        if (StoreSameName(r.Nom, f.Nom) && sameFrame(r)) {
          // The same rule as for intervals: the first row with this name and frame decides alone,
          // for or against.
          if (samePatterns(r)) return found(r);
          return std::nullopt;
        }
      for (const TRythmoCycleRow& r : rows)
        if (sameFrame(r) && samePatterns(r)) return found(r);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Changes the objective in the cycle's own row, which is shared by the curricula that list the
// cycle, so the new values apply to them too. A name that is not in the table gives false.
bool TCurriculumStore::UpdateCycleObjective(int moduleIndex, const QString& name, int count, double time) {
  const QString table = CycleTableOfModule(moduleIndex);
  const std::optional<QString> stored = FindStoredName(schema_, table, name);
  if (!stored) return false;
  return StoreExec(schema_, QStringLiteral("UPDATE %1 SET Event = ?, time = ? WHERE Nom = ?").arg(QuoteIdentifier(table)),
                   {static_cast<double>(count), StoreTimeText(time), *stored});
}

QStringList TCurriculumStore::CycleClients(int moduleIndex, const QString& name) {
  const QString table = CycleTableOfModule(moduleIndex);
  const std::optional<QString> stored = FindStoredName(schema_, table, name);
  // An unknown cycle and one that no curriculum uses both give an empty list.
  return stored ? StoreReadClients(schema_, table, *stored) : QStringList();
}

TStoreResult TCurriculumStore::DeleteCycle(const QString& name, int digit) {
  // `digit` is the 1-based module digit of an entry, while the tables go by index: 1 for intervals
  // becomes index 0.
  const QString table = CycleTableOfModule(digit - 1);
  const std::optional<QString> stored = FindStoredName(schema_, table, name);
  // A base held by another program is no cycle missing: the caller says it.
  if (!stored && BaseFoundHeldInThisAction()) return TStoreResult::Failed;
  if (!stored) {
    ShowMessage(QStringLiteral("Cadre non trouvé dans la base locale\rNom du cadre = ") + name +
                QStringLiteral("\rType     =") + ModuleNameOfDigit(digit));
    return TStoreResult::NotFound;
  }
  StoreLockScope lock(lock_.Take, lock_.Release);
  if (!lock.Held()) return TStoreResult::Busy;
  // Every curriculum of the list must let go before anything changes.
  const QStringList clients = StoreReadClients(schema_, table, *stored);
  // This loop only checks. One curriculum that is locked or cannot be found is enough to refuse,
  // before the transaction is opened. The `Cadres` of the unlocked ones are not edited here.
  for (const QString& client : clients) {
    const std::optional<StoreCurriculumRow> row = StoreFindCurriculum(schema_, client);
    if (!row) {
      StoreTell(kSchemaNotFoundText);
      return TStoreResult::NotFound;
    }
    if (row->Locked) {
      StoreTell(kLockedByCycleText);
      return TStoreResult::Locked;
    }
  }
  StoreTransaction transaction(schema_);
  if (!transaction.Ok() ||
      !StoreExec(schema_, QStringLiteral("DELETE FROM %1 WHERE Nom = ?").arg(QuoteIdentifier(table)), {*stored}) ||
      !transaction.Commit())
    return TStoreResult::Failed;
  return TStoreResult::Stored;
}

// Returns the name under which the cycle is now available, or the refusal marker when the user or
// `storeNew` declined. An empty text means the header names no module with a cycle table, and no
// value at all means that the lines could not be read or the objective could not be updated.
std::optional<QString> TCurriculumStore::SaveImportedCycle(const QString& header, const QStringList& lines,
                                                           const TClashQuestion& clash, const TStoreNew& storeNew) {
  const int module = ModuleIndexFromName(header);
  // "[Spanivo]" gives index 0 and goes on. Harmony gives 4 and an unknown header 5; both are
  // passed over without an error.
  if (module > 3) return QString();
  const std::optional<TExchangeCycle> cycle = ReadShmCycleLines(module, lines);
  if (!cycle) return std::nullopt;
  if (const std::optional<TDuplicateCycle> existing = FindDuplicateCycle(*cycle)) {
    // Without a `clash` callback a duplicate is refused, so the existing cycle is neither reused
    // nor changed unless the caller has decided so.
    const int choice = clash ? clash(*cycle, *existing) : ClashRefuse;
    switch (choice) {
      case ClashUseExisting: return existing->ExistingName;
      case ClashModify:
        // Only the count and the time are taken over from the file; the rest of the stored cycle
        // stays, and it keeps its own name even if the file uses another.
        if (!UpdateCycleObjective(module, existing->ExistingName, cycle->Fields().Event, cycle->Fields().Time))
          return std::nullopt;
        return existing->ExistingName;
      // Leaves the switch and continues as if no duplicate had been found, through `storeNew`
      // below.
      case ClashStoreNew: break;
      default: return QString::fromUtf8(kRefusedCycleMarker);
    }
  }
  // A missing `storeNew` and one that returns no name are treated alike, as a refusal.
  const std::optional<QString> stored = storeNew ? storeNew(*cycle) : std::nullopt;
  return stored ? *stored : QString::fromUtf8(kRefusedCycleMarker);
}

}  // namespace vocaris
