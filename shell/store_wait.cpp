#include "shell/store_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "dbstructure/connection.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/save_file.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/data_module.h"
#include "shell/lock_gate.h"
#include "shell/main_window.h"

namespace vocaris {

namespace {

// A session waiting behind for longer than this is said over the window.
constexpr qint64 kNoteAfterMs = 800;
// How often the interface thread takes what the store thread finished and
// brings the note up to date.
constexpr int kNoteTickMs = 100;
// How long the note says that the session waited for is saved.
constexpr int kSavedSaidMs = 2500;
// How long a waiting store sleeps between two looks at the base.
constexpr int kLookAgainMs = 25;
// At the end, how long the thread is waited for: its waits for the base and
// for other holders' locks are given up at once, a step of its lock files
// under way is waited for whole, and a commit it is inside (a slow share's
// writes) for this long; past it the program ends without it, as a kill
// would: the session stays kept, and the next start finds it stored or
// stores it.
constexpr int kEndWaitMs = TStoreWait::kEndOfRunMs;

qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool English() { return InterfaceLanguage == 1; }

QString Said(const char* french, const char* english) { return QString::fromUtf8(English() ? english : french); }


std::function<void(qint64)>& Hook() {
  static std::function<void(qint64)> hook;
  return hook;
}

std::atomic<int> g_backgroundWaitMs{0};
int BackgroundWaitMs() {
  const int ms = g_backgroundWaitMs.load();
  return ms > 0 ? ms : kBusyTimeoutMs;
}

}  // namespace

// ---------------------------------------------------------------- the stores behind

namespace {

struct TBackgroundJob {
  TWriteBehind write;
  bool IsSession() const { return !write.SessionRow.isEmpty(); }
  // Made and freed on the interface thread, its connections opened and
  // closed by the thread that stores.
  std::unique_ptr<TDataModule1> module;
  QString netDir;
  // The settings the write is for: the outcome is theirs only.
  QString settingsFile;
  qint64 since = 0;  // SteadyMs() when it began to wait
  QPointer<QWidget> over;
  bool stored = false;
  TStoreFailure failure;
};
using TJobPtr = std::shared_ptr<TBackgroundJob>;

// What the store thread and the interface thread share, under its lock.
struct TStoreQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<TJobPtr> queue;
  std::deque<TJobPtr> finished;  // stored or given up, for the interface thread
  bool quit = false;
  std::atomic<bool> stop{false};
  // Whether the thread still runs (until its very last step).
  std::atomic<bool> running{false};
  // Left running by an end (under the lock): counted in g_leftRunning until
  // it ends.
  bool left = false;
  // The thread's lock-file steps: shut by an end that leaves it running.
  TLockGate locks;
};

// Threads an end left inside a commit that still run.
std::atomic<int> g_leftRunning{0};

class TBackgroundStores : public QObject {
public:
  TBackgroundStores() : QObject(QCoreApplication::instance()), shared_(std::make_shared<TStoreQueue>()) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { End(); });
    tick_.setInterval(kNoteTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
  }
  ~TBackgroundStores() override {
    End();
    if (g_stores == this) g_stores = nullptr;
  }

  static TBackgroundStores* Get(bool make) {
    if (!g_stores && make && QCoreApplication::instance()) g_stores = new TBackgroundStores;
    return g_stores;
  }

  void Add(const TJobPtr& job) {
    // A note still saying that an earlier wait ended goes: this one is said anew.
    if (pending_.isEmpty()) CloseNote();
    pending_.append(job);
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->queue.push_back(job);
      shared_->stop = false;
      shared_->quit = false;
    }
    if (!worker_.joinable()) {
      shared_->running = true;
      worker_ = std::thread([shared = shared_] {
        Run(shared);
        const std::lock_guard lock(shared->mutex);
        shared->running = false;
        if (shared->left) --g_leftRunning;
      });
    }
    shared_->wake.notify_all();
    if (!tick_.isActive()) tick_.start();
  }

  // Gives up every wait at once and joins the thread; what it had not
  // stored stays kept. A thread still inside a commit after a moment is
  // left to it, with what it shares, once a step of its lock files under
  // way has ended, and begins none after: the end frees the locks, and the
  // next stores start afresh.
  void End() {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->quit = true;
      shared_->stop = true;
      shared_->queue.clear();
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) {
      const qint64 until = SteadyMs() + kEndWaitMs;
      while (shared_->running.load() && SteadyMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (shared_->running.load()) shared_->locks.Shut();
      bool left = false;
      {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->running.load()) {
          left = shared_->left = true;
          ++g_leftRunning;
        }
      }
      if (left) {
        qWarning("The program ends while a store of the base is still inside its commit; what it stores stays kept.");
        worker_.detach();
        shared_ = std::make_shared<TStoreQueue>();
      } else {
        worker_.join();
        // The next thread's lock steps begin again.
        shared_->locks.Open();
      }
    }
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->finished.clear();
    }
    // Outcomes not yet handled are dropped: each session stays kept, or
    // was stored and is found so by the next store of the kept sessions.
    pending_.clear();
    tick_.stop();
    CloseNote();
  }

  bool Holds(const QVariantMap& row) const {
    return std::any_of(pending_.cbegin(), pending_.cend(),
                       [&row](const TJobPtr& j) { return j->IsSession() && SameSessionKey(j->write.SessionRow, row); });
  }
  bool Pending() const { return !pending_.isEmpty(); }
  QString NoteText() const { return note_ ? note_->text() : QString(); }

private:
  static void Run(const std::shared_ptr<TStoreQueue>& shared) {
    for (;;) {
      TJobPtr job;
      {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&shared] { return shared->quit || !shared->queue.empty(); });
        if (shared->quit) break;
        job = shared->queue.front();
        shared->queue.pop_front();
      }
      Store(*job, shared->stop, shared->locks);
      // The job goes back whole, under our own lock (the toolkit's event
      // queue hands over through locks a thread checker cannot see): the
      // interface thread's next turn takes it, and it ends there, its module
      // with it.
      const std::lock_guard lock(shared->mutex);
      shared->finished.push_back(std::move(job));
    }
  }

  // On the store's thread: one deadline for all its statements and locks.
  static void Store(TBackgroundJob& job, const std::atomic<bool>& stop, TLockGate& gate) {
    const qint64 deadline = job.since + BackgroundWaitMs();
    const std::function<bool()> over = [&stop, deadline] { return stop.load() || SteadyMs() >= deadline; };
    {
      const TBaseBusyWait busy([&over] {
        if (over()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookAgainMs));
        return true;
      });
      const TLockGateScope steps(gate, stop);
      const TLockWaitBound locks(int(std::max<qint64>(0, deadline - SteadyMs())), &stop, job.netDir);
      job.stored = !stop.load() && job.write.Work(*job.module, job.failure, over);
    }
    // Its connections are this thread's: closed here.
    job.module->CloseDatabaseSession();
  }

  // Back on the interface thread.
  void Done(const TJobPtr& job) {
    if (!pending_.removeOne(job)) return;
    if (pending_.isEmpty()) {
      tick_.stop();
      // The wait was said: its end is said too, for a moment.
      if (note_ && job->stored && job->IsSession()) {
        note_->setText(Said("La séance est enregistrée.", "The session is saved."));
        note_->adjustSize();
        PlaceNote();
        QTimer::singleShot(kSavedSaidMs, note_.data(), [this] {
          if (pending_.isEmpty()) CloseNote();
        });
      } else {
        CloseNote();
      }
    }
    // Another account's settings (or a test's that has ended): not ours to change.
    if (job->settingsFile != RegistryHiveFile(RegistryRoot::CurrentUser)) return;
    // What is told of a failure is said in a box: the note does not stand over it.
    if (!job->stored && job->IsSession()) CloseNote();
    if (job->write.Done) job->write.Done(job->stored, job->failure);
  }

  void Tick() {
    std::deque<TJobPtr> finished;
    {
      const std::lock_guard lock(shared_->mutex);
      finished.swap(shared_->finished);
    }
    for (const TJobPtr& job : finished) Done(job);
    // The note speaks of the oldest session waiting; other writes wait unsaid.
    const auto oldest = std::find_if(pending_.cbegin(), pending_.cend(), [](const TJobPtr& j) { return j->IsSession(); });
    if (oldest == pending_.cend()) return;
    const qint64 waitedMs = std::max<qint64>(0, SteadyMs() - (*oldest)->since);
    if (waitedMs >= kNoteAfterMs) ShowNote(**oldest, waitedMs);
    if (Hook()) Hook()(waitedMs);
  }

  QString Text(qint64 waitedMs) const {
    QString text =
        Said("Enregistrement de la séance\u00A0: attente de la base.", "Saving the session: waiting for the base.");
    if (!cause_.isEmpty()) text += QLatin1Char('\n') + cause_;
    text += QLatin1Char('\n') + Said("Attente\u00A0: %1\u00A0s (%2\u00A0s au plus).", "Waited %1 s (%2 s at most).")
                                    .arg(std::min<qint64>(waitedMs, BackgroundWaitMs()) / 1000)
                                    .arg(BackgroundWaitMs() / 1000);
    text += QLatin1Char('\n') + Said("La séance est gardée sur cet ordinateur en attendant.",
                                     "The session is kept on this computer meanwhile.");
    return text;
  }

  void ShowNote(const TBackgroundJob& job, qint64 waitedMs) {
    if (cause_.isEmpty() || !note_) cause_ = BaseHeldCause();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Over the window the pupil is at: a report opened over the exercise
    // would hide a note standing over the exercise (a box or a tool window
    // is not one: the note would cover its words).
    QWidget* active = QApplication::activeWindow();
    if (!qobject_cast<QMainWindow*>(active)) active = nullptr;
    QPointer<QWidget> window = active                                ? active
                               : job.over && job.over->isVisible() ? job.over->window()
                                                                   : QApplication::activeWindow();
    if (!window && Form_Vocaris && Form_Vocaris->isVisible()) window = Form_Vocaris;
    if (window && !window->isVisible()) window = nullptr;
    // With no window of the program on screen, the note stands on its own.
    if (note_ && note_->parentWidget() != window.data()) CloseNote();
    if (!note_) {
      // Over a window, a part of it rather than a window of its own: a
      // window shown may take the activation (the platform decides, whatever
      // it is asked), and the exercise under it would take itself for left,
      // its tapping stopped and its keyboards let go, while the pupil
      // answers on.
      note_ = window ? new QLabel(window) : new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
      note_->setObjectName(QStringLiteral("StoreWaitNote"));
      note_->setAttribute(Qt::WA_ShowWithoutActivating);
      note_->setFocusPolicy(Qt::NoFocus);
      note_->setAttribute(Qt::WA_TransparentForMouseEvents);
      note_->setWordWrap(true);
      note_->setAlignment(Qt::AlignCenter);
      note_->setMargin(16);
      note_->setFrameStyle(QFrame::Box | QFrame::Plain);
      note_->setAutoFillBackground(true);
      note_->setFixedWidth(window ? std::clamp(window->width() - 40, 280, 480) : 480);
    }
    const QString text = Text(waitedMs);
    if (note_->text() != text) {
      note_->setText(text);
      note_->adjustSize();
    }
    PlaceNote();
    if (note_->isHidden()) note_->show();
    if (!note_->isWindow()) note_->raise();
  }

  // Low in the window it stands over, leaving its middle (where an exercise
  // is answered) in sight; else in the middle of the screen.
  void PlaceNote() {
    if (!note_) return;
    if (const QWidget* parent = note_->parentWidget())
      note_->move((parent->width() - note_->width()) / 2,
                  std::max(parent->height() / 2, parent->height() - note_->height() - 16));
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
      note_->move(screen->availableGeometry().center() - note_->rect().center());
  }

  // Hidden at once, freed from the program's loop: a box opened meanwhile
  // may have taken it for its owner.
  void CloseNote() {
    if (note_) {
      note_->hide();
      note_->deleteLater();
      note_ = nullptr;
    }
    cause_.clear();
  }

  static inline TBackgroundStores* g_stores = nullptr;
  std::shared_ptr<TStoreQueue> shared_;
  std::thread worker_;
  // Queued or being stored, until their outcome is handled (interface thread).
  QList<TJobPtr> pending_;
  QTimer tick_;
  QPointer<QLabel> note_;
  QString cause_;
};

}  // namespace

void WriteBehind(TWriteBehind write) {
  TBackgroundStores* stores = TBackgroundStores::Get(true);
  if (!stores || (!write.SessionRow.isEmpty() && stores->Holds(write.SessionRow))) return;
  auto job = std::make_shared<TBackgroundJob>();
  job->over = write.Over;
  job->write = std::move(write);
  job->module = TDataModule1::CreateForStore(true);
  job->netDir = GetNetDir();
  job->settingsFile = RegistryHiveFile(RegistryRoot::CurrentUser);
  job->since = SteadyMs();
  // The program's users table gives its lock back before another thread
  // takes it for the store.
  if (DataModule1 && DataModule1->Table_User.IsOpen()) DataModule1->Table_User.Close();
  stores->Add(job);
}

bool StoredInBackground(const QVariantMap& row) {
  const TBackgroundStores* stores = TBackgroundStores::Get(false);
  return stores && stores->Holds(row);
}

bool BackgroundStoresPending() {
  const TBackgroundStores* stores = TBackgroundStores::Get(false);
  return stores && stores->Pending();
}

void EndBackgroundStores() {
  if (TBackgroundStores* stores = TBackgroundStores::Get(false)) stores->End();
}

bool BackgroundStoreLeftRunning() { return g_leftRunning.load() > 0; }

QString StoreWaitNoteText() {
  const TBackgroundStores* stores = TBackgroundStores::Get(false);
  return stores ? stores->NoteText() : QString();
}

void SetStoreWaitHookForTesting(std::function<void(qint64)> hook) { Hook() = std::move(hook); }

void SetBackgroundStoreWaitForTesting(int ms) { g_backgroundWaitMs = ms; }

bool SettleBackgroundStoresForTesting(int limitMs) {
  QElapsedTimer waited;
  waited.start();
  while (BackgroundStoresPending() && waited.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  return !BackgroundStoresPending();
}

}  // namespace vocaris
