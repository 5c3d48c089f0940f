#include "shell/store_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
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
#include "shell/main_window.h"
#include "shell/unsaved_session.h"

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

qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool English() { return InterfaceLanguage == 1; }

QString Said(const char* french, const char* english) { return QString::fromUtf8(English() ? english : french); }

bool OnInterfaceThread() {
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

void NoteFoundHeld() {
  if (!OnInterfaceThread()) return;
  g_gaveUp = true;
  ForgetFoundHeldOnceBackInTheLoop();
}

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
    return Said("L'administration est en train de sauvegarder la base.", "The administration is backing up the base.");
  return Said("Un autre programme ou un autre ordinateur utilise la base.",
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
    const qint64 now = SteadyMs();
    if (state->firstWait < 0) state->firstWait = now;
    if (now - state->firstWait >= state->waitMs) {
      NoteFoundHeld();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(kLookAgainMs, state->waitMs)));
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

// ---------------------------------------------------------------- the stores behind

namespace {

struct TBackgroundJob {
  // A session's store; else `work`, another write of the same close (the
  // pupil's settings), with `done` told its outcome.
  bool isSession = true;
  TStoredSession session;
  std::function<bool(TDataModule1&, TStoreFailure&)> work;
  std::function<void(bool written, const TStoreFailure&)> done;
  // Made and freed on the interface thread, its connections opened and
  // closed by the thread that stores.
  std::unique_ptr<TDataModule1> module;
  QString netDir;
  // The settings the session is kept in: the outcome is for them only.
  QString settingsFile;
  qint64 since = 0;  // SteadyMs() when it began to wait
  QPointer<QWidget> over;
  bool stored = false;
  TStoreFailure failure;
};
using TJobPtr = std::shared_ptr<TBackgroundJob>;

class TBackgroundStores : public QObject {
public:
  TBackgroundStores() : QObject(QCoreApplication::instance()) {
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
      const std::lock_guard lock(mutex_);
      queue_.push_back(job);
      stop_ = false;
      quit_ = false;
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_all();
    if (!tick_.isActive()) tick_.start();
  }

  // Gives up every wait at once and joins the thread; what it had not
  // stored stays kept.
  void End() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
      stop_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    finished_.clear();
    // Outcomes not yet handled are dropped: each session stays kept, or
    // was stored and is found so by the next store of the kept sessions.
    pending_.clear();
    tick_.stop();
    CloseNote();
  }

  bool Holds(const QVariantMap& row) const {
    return std::any_of(pending_.cbegin(), pending_.cend(),
                       [&row](const TJobPtr& j) { return j->isSession && j->session.Row == row; });
  }
  bool Pending() const { return !pending_.isEmpty(); }
  QString NoteText() const { return note_ ? note_->text() : QString(); }

private:
  void Run() {
    for (;;) {
      TJobPtr job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      Store(*job);
      // The job goes back whole, under our own lock (the toolkit's event
      // queue hands over through locks a thread checker cannot see): the
      // interface thread's next turn takes it, and it ends there, its module
      // with it.
      const std::lock_guard lock(mutex_);
      finished_.push_back(std::move(job));
    }
  }

  // On the store's thread: one deadline for all its statements and locks.
  void Store(TBackgroundJob& job) {
    const qint64 deadline = job.since + BackgroundWaitMs();
    const auto over = [this, deadline] { return stop_.load() || SteadyMs() >= deadline; };
    {
      const TBaseBusyWait busy([&over] {
        if (over()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookAgainMs));
        return true;
      });
      const TLockWaitBound locks(int(std::max<qint64>(0, deadline - SteadyMs())), &stop_, job.netDir);
      if (stop_.load())
        job.stored = false;
      else if (job.isSession)
        job.stored = StoreSessionRow(job.session.Row, job.session.Pupil, job.session.LastSession, &job.failure,
                                     job.module.get());
      else
        job.stored = job.work(*job.module, job.failure);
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
      if (note_ && job->stored) {
        note_->setText(Said("La séance est enregistrée.", "The session is saved."));
        note_->adjustSize();
        if (QWidget* parent = note_->parentWidget())
          note_->move(parent->geometry().center() - note_->rect().center());
        QTimer::singleShot(kSavedSaidMs, note_.data(), [this] {
          if (pending_.isEmpty()) CloseNote();
        });
      } else {
        CloseNote();
      }
    }
    // Another account's settings (or a test's that has ended): not ours to change.
    if (job->settingsFile != RegistryHiveFile(RegistryRoot::CurrentUser)) return;
    if (!job->isSession) {
      if (job->done) job->done(job->stored, job->failure);
      return;
    }
    if (job->stored) {
      ForgetKeptSession(job->session);
      return;
    }
    // Still kept: its pupil, when still at this computer, is told once. (At
    // the run's end the stores behind are given up with nothing told, and
    // the next start stores it.)
    if (!Form_Vocaris || Form_Vocaris->CurrentUser.Name != job->session.Pupil) return;
    TStoreFault fault = TStoreFault::None;
    const QString notSaved = StoreFailureText(job->failure, &fault);
    // The box says it now: the note does not stand over it.
    CloseNote();
    ShowMessageBox(notSaved + QLatin1Char('\r') + KeptSessionNote(), DialogType::Error, DialogButton::OK);
  }

  void Tick() {
    std::deque<TJobPtr> finished;
    {
      const std::lock_guard lock(mutex_);
      finished.swap(finished_);
    }
    for (const TJobPtr& job : finished) Done(job);
    // The note speaks of the oldest session waiting; other writes wait unsaid.
    const auto oldest =
        std::find_if(pending_.cbegin(), pending_.cend(), [](const TJobPtr& j) { return j->isSession; });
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
    QPointer<QWidget> window = job.over && job.over->isVisible() ? job.over->window() : QApplication::activeWindow();
    if (!window && Form_Vocaris && Form_Vocaris->isVisible()) window = Form_Vocaris;
    if (window && !window->isVisible()) window = nullptr;
    // With no window of the program on screen, the note stands on its own.
    if (note_ && note_->parentWidget() != window.data()) CloseNote();
    if (!note_) {
      note_ = new QLabel(window, Qt::Tool | Qt::FramelessWindowHint);
      note_->setObjectName(QStringLiteral("StoreWaitNote"));
      note_->setAttribute(Qt::WA_ShowWithoutActivating);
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
    if (QWidget* parent = note_->parentWidget())
      note_->move(parent->geometry().center() - note_->rect().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
      note_->move(screen->availableGeometry().center() - note_->rect().center());
    if (note_->isHidden()) note_->show();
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJobPtr> queue_;
  std::deque<TJobPtr> finished_;  // stored or given up, for the interface thread
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  // Queued or being stored, until their outcome is handled (interface thread).
  QList<TJobPtr> pending_;
  QTimer tick_;
  QPointer<QLabel> note_;
  QString cause_;
};

}  // namespace

void StoreKeptInBackground(const TStoredSession& s, QWidget* over) {
  TBackgroundStores* stores = TBackgroundStores::Get(true);
  if (!stores || stores->Holds(s.Row)) return;
  auto job = std::make_shared<TBackgroundJob>();
  job->session = s;
  job->module = TDataModule1::CreateForStore(true);
  job->netDir = GetNetDir();
  job->settingsFile = RegistryHiveFile(RegistryRoot::CurrentUser);
  job->since = SteadyMs();
  job->over = over;
  // The program's users table gives its lock back before another thread
  // takes it for the store.
  if (DataModule1 && DataModule1->Table_User.IsOpen()) DataModule1->Table_User.Close();
  stores->Add(job);
}

void WriteBehind(std::function<bool(TDataModule1&, TStoreFailure&)> work,
                 std::function<void(bool written, const TStoreFailure&)> done) {
  TBackgroundStores* stores = TBackgroundStores::Get(true);
  if (!stores) return;
  auto job = std::make_shared<TBackgroundJob>();
  job->isSession = false;
  job->work = std::move(work);
  job->done = std::move(done);
  job->module = TDataModule1::CreateForStore(true);
  job->netDir = GetNetDir();
  job->settingsFile = RegistryHiveFile(RegistryRoot::CurrentUser);
  job->since = SteadyMs();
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

TStoreOutcome StoreOrKeepSession(const TStoredSession& s, QString* notSaved, TStoreFault* fault, bool atDesktopEnd,
                                 QWidget* over) {
  TStoreFault cause = TStoreFault::None;
  QString why;
  {
    const TStoreWait tryNow;
    if (StoreSession(s, &why, &cause)) {
      if (fault) *fault = TStoreFault::None;
      return TStoreOutcome::Stored;
    }
  }
  if (fault) *fault = cause;
  if (notSaved) *notSaved = why;
  if (cause != TStoreFault::InUse) return TStoreOutcome::Failed;
  NoteFoundHeld();
  // Kept before anything waits for the base: whatever ends the program from
  // now on finds the session in the settings.
  if (!KeepUnsavedSession(s, why, atDesktopEnd).Kept) return TStoreOutcome::Failed;
  StoreKeptInBackground(s, over);
  return TStoreOutcome::Kept;
}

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
