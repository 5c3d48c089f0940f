#include "shell/store_try.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "dbstructure/connection.h"
#include "dbstructure/held_base.h"
#include "foundation/message_tables.h"
#include "platform/save_file.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/data_module.h"

namespace vocaris {

namespace {

// How a store tried now sleeps between two looks at the base.
constexpr int kTryLookAgainMs = 25;

qint64 TriedAtMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString SaidNow(const char* french, const char* english) {
  return QString::fromUtf8(InterfaceLanguage == 1 ? english : french);
}

bool OnTheInterfaceThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A store found the base held, and what follows it is not over yet.
bool g_gaveUp = false;

// What follows a store that found the base held (its failure box, the
// window's other writes as it closes) is over once the program has stayed a
// few seconds in its own loop with no box open.
constexpr qint64 kBackInTheLoopMs = 3000;
void ForgetFoundHeldOnceBackInTheLoop() {
  static QPointer<QTimer> watch;
  static QElapsedTimer free;
  if (!QCoreApplication::instance()) return;
  if (!watch) {
    watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(200);
    QObject::connect(watch, &QTimer::timeout, [] {
      const bool boxUp = qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
      if (QThread::currentThread()->loopLevel() > 1 || boxUp) {
        free.invalidate();
        return;
      }
      if (!free.isValid()) free.start();
      if (free.elapsed() < kBackInTheLoopMs) return;
      g_gaveUp = false;
      watch->stop();
    });
  }
  free.invalidate();
  watch->start();
}

void FoundHeld() {
  if (!OnTheInterfaceThread()) return;
  g_gaveUp = true;
  NoteBaseFoundHeld();  // the action's other statements wait no more
  ForgetFoundHeldOnceBackInTheLoop();
}

}  // namespace

QString BaseHeldCause(bool* backup) {
  // A file of the group's: read only when it is a plain file of a line or so
  // (never a link or a FIFO another account put at its name).
  bool reserved = false;
  if (const std::optional<QByteArray> bytes =
          ReadRegularFile(GetNetDir() + QLatin1Char('/') + QLatin1String(kActiveUsersFile), 4096)) {
    const QList<QByteArray> lines = bytes->trimmed().split('\n');
    reserved = lines.size() == 1 && lines[0].trimmed() == kAdministrationLine;
  }
  reserved = reserved && !ReservationHolderGone(GetNetDir());
  if (backup) *backup = reserved;
  if (reserved)
    return SaidNow("L'administration est en train de sauvegarder la base.", "The administration is backing up the base.");
  return SaidNow("Un autre programme ou un autre ordinateur utilise la base.",
              "Another program or computer is using the base.");
}

// ---------------------------------------------------------------- the store tried now

struct TStoreWait::TState {
  std::unique_ptr<TBaseBusyWait> busy;
  std::unique_ptr<TLockWaitBound> locks;
  qint64 firstWait = -1;
  int waitMs = 0;
};

namespace {
thread_local TStoreWait* t_storeWait = nullptr;
}  // namespace

TStoreWait::TStoreWait(int waitMs) : state_(nullptr) {
  // Within another, the outer one decides.
  if (t_storeWait) return;
  t_storeWait = this;
  state_ = new TState;
  state_->waitMs = waitMs;
  g_gaveUp = false;
  TState* state = state_;
  state_->busy = std::make_unique<TBaseBusyWait>([state] {
    const qint64 now = TriedAtMs();
    if (state->firstWait < 0) state->firstWait = now;
    // A statement of the same action found the base held already: it waits once.
    if (now - state->firstWait >= state->waitMs || BaseFoundHeldInThisAction()) {
      FoundHeld();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(kTryLookAgainMs, state->waitMs)));
    return true;
  });
  // The program's own connections, open already, are tried now as well.
  if (DataModule1) DataModule1->CoverOpenConnections(*state_->busy);
  state_->locks = std::make_unique<TLockWaitBound>(waitMs);
}

TStoreWait::~TStoreWait() {
  if (!state_) return;
  t_storeWait = nullptr;
  delete state_;
}

bool TStoreWait::BaseFoundHeld() { return g_gaveUp; }

void TStoreWait::NoteBaseFoundHeld() { FoundHeld(); }

QString BaseHeldText(const QString& said) {
  bool backup = false;
  const QString cause = BaseHeldCause(&backup);
  QString text = said.trimmed();
  if (backup) text += QLatin1Char('\r') + cause;
  return text + QLatin1Char('\r') +
         SaidNow("Attendez un moment, puis réessayez.", "Wait a moment, then try again.");
}

}  // namespace vocaris
