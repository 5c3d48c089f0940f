/*
 * Turns one cycle and a request into a batch of new cycle rows. A send plans first: it counts the
 * replicas, builds a name for each from the root and a suffix, and checks it against the names in
 * the table and those already planned. A complete plan then goes to storage, where each row is a
 * copy of the source with the requested change, inserted in a single transaction. The index i ties
 * the two halves together: name i, key or activity i and row i belong to the same replica, so the
 * request must stay the same between planning and storing.
 */
#include "plancraft/replication.h"

#include <QSet>
#include <QSqlQuery>

#include "plancraft/dir_panel.h"
#include "curriculum/cycle_packing.h"
#include "curriculum/cycle_storage.h"
#include "dbstructure/schema.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

QString ReplicationText(const char* utf8) { return QString::fromUtf8(utf8); }

bool ReplicationIsIntonation(const TExchangeCycle& source) { return source.Module == 1; }

uint8_t ReplicationSourceMode(const TExchangeCycle& source) {
  return ReplicationIsIntonation(source) ? source.Inton.Mode : source.Melo.Mode;
}

// One transaction, rolled back unless committed.
class ReplicationTransaction {
public:
  explicit ReplicationTransaction(QSqlDatabase db) : db_(db), open_(db.transaction()) {}
  // Covers the early return of StoreReplicaBatch: a failed insert leaves with open_ still true,
  // and the rows inserted before it are undone here.
  ~ReplicationTransaction() {
    if (open_) db_.rollback();
  }
  ReplicationTransaction(const ReplicationTransaction&) = delete;
  ReplicationTransaction& operator=(const ReplicationTransaction&) = delete;
  bool Ok() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    // Cleared before the commit so that the destructor does not roll back a second time; a commit
    // that fails is rolled back just below instead.
    open_ = false;
    if (db_.commit()) return true;
    db_.rollback();
    return false;
  }

private:
  QSqlDatabase db_;
  bool open_;
};

}  // namespace

int KeyOfBox(int box) {
  if (box >= 1 && box <= 7) return box;
  if (box >= 8 && box <= 14) return -(box - 7);
  return 0;
}

std::vector<int> KeysOfChoice(TKeyChoice choice, const TKeyBoxes& boxes) {
  std::vector<int> keys;
  switch (choice) {
    case TKeyChoice::AllKeys:
      for (int k = -7; k <= 7; ++k) keys.push_back(k);
      break;
    case TKeyChoice::SharpKeys:
      for (int k = 1; k <= 7; ++k) keys.push_back(k);
      break;
    case TKeyChoice::FlatKeys:
      for (int k = -7; k <= -1; ++k) keys.push_back(k);
      break;
    case TKeyChoice::AllWithAccidentals:
      for (int k = -7; k <= 7; ++k)
        if (k != 0) keys.push_back(k);
      break;
    case TKeyChoice::Chosen:
      for (int box = 0; box < static_cast<int>(boxes.size()); ++box)
        if (boxes[box]) keys.push_back(KeyOfBox(box));
      break;
  }
  return keys;
}

// The unsaved mark is searched for first because it begins with the line break that is removed
// next. The cuts come before the comparison with the new-cycle titles, so an unsaved new cycle is
// recognised too; its empty root is refused by PlanReplicaNames until one is typed.
QString ReplicaRootName(const QString& panelName) {
  QString root = panelName;
  const int unsaved = root.indexOf(QStringLiteral("\rnon enregistré"));
  if (unsaved >= 0) root.truncate(unsaved);
  root.remove(QLatin1Char('\r'));
  const int modified = root.indexOf(QStringLiteral("modif"));
  if (modified >= 0) root.truncate(modified);
  // A new cycle's title is no name to build on.
  if (root.trimmed() == QString::fromUtf8(kNewCycleTitle) || root.trimmed() == QString::fromUtf8(kNewCycleShortTitle))
    return {};
  return root.left(15);
}

// The index i given to ReplicaSuffix and MakeReplica must stay below this count: they read Keys
// and TargetActivities with at(), which throws past the end.
int ReplicaCount(const TExchangeCycle& source, const TReplicaRequest& request) {
  switch (request.Type) {
    case TReplicaType::Transpose: return static_cast<int>(request.Keys.size());
    case TReplicaType::ChangeMode: return 1;
    case TReplicaType::ActivityOrVoices:
      return ReplicationIsIntonation(source) ? static_cast<int>(request.TargetActivities.size()) : 1;
  }
  return 0;
}

bool ModeChangeAvailable(const TExchangeCycle& source) { return ReplicationSourceMode(source) <= 5; }

int ReplicaTonic(int key, int mode) {
  // Modes without a minor or major tonic of their own follow the key's
  // major tonic, so that every key keeps a tonic of its own.
  return TonicOfKey(key, mode >= 2 && mode <= 4 ? mode : 1, 0);
}

QString ReplicaSuffix(const TExchangeCycle& source, const TReplicaRequest& request, int i) {
  const QString tilde = QStringLiteral("~");
  const int mode = ReplicationSourceMode(source);
  switch (request.Type) {
    case TReplicaType::Transpose:
      return tilde + NoteNameOfIndex(ReplicaTonic(request.Keys.at(i), mode)) + ModeShortName(mode);
    case TReplicaType::ChangeMode: return tilde + ModeShortName(request.TargetMode);
    case TReplicaType::ActivityOrVoices:
      if (ReplicationIsIntonation(source)) return tilde + ActivityShortName(request.TargetActivities.at(i));
      return tilde + QString::number(request.TargetVoices) + QStringLiteral("Vx");
  }
  return tilde;
}

// A final "~" is dropped because the suffix brings its own: "Replique~" and "~3Vx" give
// "Replique~3Vx". With the limit of 22, a suffix of 7 characters leaves 15 for the root. A suffix
// longer than the limit uses up the whole root and is itself kept in full.
QString ReplicaName(const QString& root, const QString& suffix, QString* shortenedRoot) {
  QString kept = root;
  if (kept.endsWith(QLatin1Char('~'))) kept.chop(1);
  while (!kept.isEmpty() && kept.size() + suffix.size() > kReplicaNameLength) kept.chop(1);
  if (shortenedRoot) *shortenedRoot = kept;
  return kept + suffix;
}

TExchangeCycle MakeReplica(const TExchangeCycle& source, const TReplicaRequest& request, int i, const QString& name) {
  // A full copy, so that the fields the request does not touch, such as tempo and note range,
  // carry over.
  TExchangeCycle replica = source;
  replica.Fields().Nom = name;
  const bool transpose = request.Type == TReplicaType::Transpose;
  const bool changeMode = request.Type == TReplicaType::ChangeMode;
  const bool other = request.Type == TReplicaType::ActivityOrVoices;
  if (ReplicationIsIntonation(source)) {
    TIntonCycleRow& r = replica.Inton;
    if (transpose) r.Tonic = static_cast<uint8_t>(ReplicaTonic(request.Keys.at(i), source.Inton.Mode));
    if (changeMode) r.Mode = static_cast<uint8_t>(request.TargetMode);
    if (other) r.Activite = request.TargetActivities.at(i);
  } else {
    TMeloCycleRow& r = replica.Melo;
    if (transpose) r.Tonic = static_cast<uint8_t>(ReplicaTonic(request.Keys.at(i), source.Melo.Mode));
    if (changeMode) r.Mode = static_cast<uint8_t>(request.TargetMode);
    // VoicesToPolyphony is given the count less one: a request for 3 voices passes 2.
    if (other) {
      // A new number of voices leaves no overlap settings behind.
      r.Polyphonie = VoicesToPolyphony(request.TargetVoices - 1);
      r.Overlaps = 0;
    }
  }
  return replica;
}

bool AskToAcceptReplicaName(const QString& proposal) {
  return MessageDlg(ReplicationText(kNameTakenQuestion) + proposal, DialogType::Confirmation,
                    DialogButton::Yes | DialogButton::No) == mrYes;
}

TReplicaPlan PlanReplicaNames(QSqlDatabase schema, const TExchangeCycle& source, const TReplicaRequest& request,
                              const TAcceptProposal& accept) {
  // Outcome starts as Failed, so the plain returns below report failure without setting it:
  // another module, a query that does not run, or no free name.
  TReplicaPlan plan;
  if (request.Root.trimmed().isEmpty()) {
    ShowMessage(ReplicationText(kEmptyNameText));
    plan.Outcome = TReplicaOutcome::EmptyRoot;
    return plan;
  }
  if (request.Type == TReplicaType::ChangeMode && !ModeChangeAvailable(source)) {
    plan.Outcome = TReplicaOutcome::ModeChangeUnavailable;
    return plan;
  }
  const int count = ReplicaCount(source, request);
  if (count <= 0) {
    ShowMessage(ReplicationText(kNoReplicaText));
    plan.Outcome = TReplicaOutcome::NoReplica;
    return plan;
  }
  const QString table = CycleTableOfModule(source.Module);
  if (source.Module != 1 && source.Module != 2) return plan;

  // Names are folded both when they are put in and when they are looked up, so that letter case
  // makes no difference.
  QSet<QString> taken;
  QSqlQuery q(schema);
  if (!q.exec(QStringLiteral("SELECT Nom FROM %1").arg(QuoteIdentifier(table)))) return plan;
  while (q.next()) taken.insert(FoldName(q.value(0).toString()));

  plan.ShortenedRoot = request.Root;
  for (int i = 0; i < count; ++i) {
    QString shortened;
    const QString wanted = ReplicaName(request.Root, ReplicaSuffix(source, request, i), &shortened);
    // Suffix lengths can differ within a batch, so the shortest root is the one kept.
    if (shortened.size() < plan.ShortenedRoot.size()) plan.ShortenedRoot = shortened;
    bool changed = false;
    const std::optional<QString> free =
        FreeName(wanted, [&taken](const QString& n) { return taken.contains(FoldName(n)); }, &changed,
                 kReplicaNameLength);
    if (!free) return plan;
    // The question is asked only when FreeName had to change the wanted name. A refusal drops the
    // names planned so far, so no part of the batch is stored.
    if (changed && !accept(*free)) {
      plan.Names.clear();
      plan.Outcome = TReplicaOutcome::NameRefused;
      return plan;
    }
    plan.Names << *free;
    // Without this, two replicas of one batch could get the same name, since neither is in the
    // table yet.
    taken.insert(FoldName(*free));
  }
  // Here Stored only means that each replica has its name; ReplicateCycle turns it into Failed
  // when the rows cannot be written.
  plan.Outcome = TReplicaOutcome::Stored;
  return plan;
}

bool StoreReplicaBatch(TCurriculumStore& store, const TExchangeCycle& source, const TReplicaRequest& request,
                       const QStringList& names, const TCycleExtras& extras) {
  if (names.isEmpty()) return false;
  ReplicationTransaction transaction(store.Schema());
  if (!transaction.Ok()) return false;
  for (int i = 0; i < names.size(); ++i)
    if (!store.InsertCycleRow(MakeReplica(source, request, i, names[i]), names[i], extras)) return false;
  return transaction.Commit();
}

TReplicaOutcome ReplicateCycle(TCurriculumStore& store, const TExchangeCycle& source, const TReplicaRequest& request,
                               const TCycleExtras& extras, TReplicaPlan* plan, const TAcceptProposal& accept,
                               const std::function<QString()>& failureCause) {
  TReplicaPlan planned = PlanReplicaNames(store.Schema(), source, request, accept);
  if (planned.Outcome == TReplicaOutcome::Stored &&
      !StoreReplicaBatch(store, source, request, planned.Names, extras)) {
    const QString cause = failureCause ? failureCause() : QString();
    ShowMessage(ReplicationText(kReplicaStoreFailedText) + (cause.isEmpty() ? QString() : QStringLiteral("\r\r") + cause));
    planned.Outcome = TReplicaOutcome::Failed;
  }
  const TReplicaOutcome outcome = planned.Outcome;
  if (plan) *plan = std::move(planned);
  return outcome;
}

}  // namespace vocaris::plancraft
