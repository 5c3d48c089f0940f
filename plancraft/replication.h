#pragma once
// Replicas of an intonation or melody cycle: a batch of new cycles that
// differ from the cycle shown in the editor in one respect (transposed into a
// set of keys, changed to another mode, or given other activities or another
// number of voices), each under a name of its own, stored as new rows of the
// cycle table all together or not at all.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "curriculum/curriculum_store.h"
#include "curriculum/exchange_files.h"

namespace vocaris::plancraft {

enum class TReplicaType : int { Transpose = 0, ChangeMode = 1, ActivityOrVoices = 2 };

// The key choices of the dialog, in list order.
enum class TKeyChoice : int { AllKeys = 0, SharpKeys = 1, FlatKeys = 2, AllWithAccidentals = 3, Chosen = 4 };

// The key boxes in box order: no accidental, 1 to 7 sharps, 1 to 7 flats.
using TKeyBoxes = std::array<bool, 15>;
// Key signature (sharps positive) of each box.
int KeyOfBox(int box);

// The key-signature counts a choice transposes into: every key -7..7; the
// seven sharp keys 1..7; the seven flat keys -7..-1; all fourteen with
// accidentals; or the keys of the checked boxes, in box order.
std::vector<int> KeysOfChoice(TKeyChoice choice, const TKeyBoxes& boxes = {});

// The root proposed for the names: the panel's name text without its
// "\rnon enregistré" tail, its line breaks and anything from "modif" on,
// kept to 15 characters.
QString ReplicaRootName(const QString& panelName);

// Names are kept to this length; the root gives way to the suffix.
constexpr int kReplicaNameLength = 22;

// What the batch asks for. The number of replicas follows from the type:
// one per key, one mode change, one per target activity (intonation) or one
// voice change (melody).
struct TReplicaRequest {
  TReplicaType Type = TReplicaType::Transpose;
  std::vector<int> Keys;                // transposition: key signatures
  int TargetMode = 1;                   // mode change: 1, 2, 4 or 5
  std::vector<uint8_t> TargetActivities;  // intonation: 128, 64, 32, 16
  int TargetVoices = 1;                 // melody: 1..4
  QString Root;                         // the typed root of the names
};

// Replicas a request makes of `source` (an intonation or melody cycle).
int ReplicaCount(const TExchangeCycle& source, const TReplicaRequest& request);
// Whether the source's mode can be changed (special modes above 5 cannot).
bool ModeChangeAvailable(const TExchangeCycle& source);

// Replica i's name suffix: "~" + the tonic of the key and the mode's short
// name (transposition), "~" + the target mode's short name, "~" + the
// activity's short name, or "~" + voices + "Vx".
QString ReplicaSuffix(const TExchangeCycle& source, const TReplicaRequest& request, int i);
// Root (without a final "~") and suffix, the root shortened until the name
// has at most kReplicaNameLength characters; `shortenedRoot` receives it.
QString ReplicaName(const QString& root, const QString& suffix, QString* shortenedRoot = nullptr);
// The tonic index of a transposition into `key`. Modes 2 to 4 take the minor
// tonic of the key, every other mode its major tonic.
int ReplicaTonic(int key, int mode);

// Replica i of the source under `name`, with every field of its row.
TExchangeCycle MakeReplica(const TExchangeCycle& source, const TReplicaRequest& request, int i, const QString& name);

// Asked when a wanted name is taken: true to accept the proposal.
using TAcceptProposal = std::function<bool(const QString& proposal)>;
// The confirmation through the dialogs seam.
bool AskToAcceptReplicaName(const QString& proposal);

enum class TReplicaOutcome { Stored, EmptyRoot, NoReplica, ModeChangeUnavailable, NameRefused, Failed };

struct TReplicaPlan {
  TReplicaOutcome Outcome = TReplicaOutcome::Failed;
  QStringList Names;      // one per replica, free in the table and among themselves
  QString ShortenedRoot;  // the root as the longest name left it
};

// Names every replica: a name already in the table (letter case ignored) or
// already given to an earlier replica of the batch gets the next free "~N"
// proposal, which the user accepts or refuses; one refusal ends the plan.
// The reasons a plan is refused are told through the dialogs seam.
TReplicaPlan PlanReplicaNames(QSqlDatabase schema, const TExchangeCycle& source, const TReplicaRequest& request,
                              const TAcceptProposal& accept = AskToAcceptReplicaName);

// Stores the replicas named by the plan in one transaction: every row or none.
bool StoreReplicaBatch(TCurriculumStore& store, const TExchangeCycle& source, const TReplicaRequest& request,
                       const QStringList& names, const TCycleExtras& extras);

// The whole send: names planned, then the batch stored. `plan` receives the
// names and the shortened root. `failureCause`, when given, says why the
// base refused a batch (a base replaced under the editor), after the words
// that no replica was stored.
TReplicaOutcome ReplicateCycle(TCurriculumStore& store, const TExchangeCycle& source, const TReplicaRequest& request,
                               const TCycleExtras& extras, TReplicaPlan* plan = nullptr,
                               const TAcceptProposal& accept = AskToAcceptReplicaName,
                               const std::function<QString()>& failureCause = {});

constexpr const char* kNoReplicaText =
    "Aucune réplique à produire.\rCochez au moins une altération à la clé.";
constexpr const char* kReplicaStoreFailedText =
    "Les répliques n'ont pas pu être enregistrées.\rAucune n'a été ajoutée à la base.";
constexpr const char* kReplicasStoredText = "Nombre de cadres directifs\renregistrés = ";

}  // namespace vocaris::plancraft
