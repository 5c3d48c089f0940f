#include "shell/store_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "dbstructure/connection.h"
#include "foundation/message_tables.h"
#include "platform/key_codes.h"
#include "platform/mm_timer.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"

namespace vocaris {

namespace {

// A commit of another computer, or the gap between two holds of a backup,
// is no wait worth a word.
constexpr qint64 kNoteAfterMs = 800;
// How long the store sleeps between two looks at the base, the windows
// drawn in between.
constexpr int kSliceMs = 40;

TStoreWaitState* g_waiting = nullptr;  // the outermost store's wait, interface thread only
int g_pumping = 0;
int g_inWait = 0;  // inside a store's wait, between two looks at the base
// A store gave up on the held base, and what follows it is not over yet.
bool g_gaveUp = false;

// What follows a store that gave up (its failure box, the window's other
// writes as it closes, which may let events through) is over once the
// program has stayed a few seconds in its own loop with no box open.
constexpr qint64 kBackInTheLoopMs = 3000;
void ForgetGaveUpOnceBackInTheLoop() {
  static QTimer* watch = nullptr;
  static QElapsedTimer free;
  if (!watch) {
    watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(200);
    QObject::connect(watch, &QTimer::timeout, [] {
      if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()) {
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
std::function<void(qint64)>& Hook() {
  static std::function<void(qint64)> hook;
  return hook;
}

bool English() { return InterfaceLanguage == 1; }

QString Said(const char* french, const char* english) {
  return QString::fromUtf8(English() ? english : french);
}

bool IsWindow(QObject* object) {
  if (object->isWindowType()) return true;
  return object->isWidgetType() && static_cast<QWidget*>(object)->isWindow();
}

}  // namespace

QString BaseHeldCause(bool* backup) {
  QFile users(GetNetDir() + QLatin1Char('/') + QLatin1String(kActiveUsersFile));
  bool reserved = false;
  if (users.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> lines = users.read(4096).trimmed().split('\n');
    reserved = lines.size() == 1 && lines[0].trimmed() == kAdministrationLine;
  }
  reserved = reserved && !ReservationHolderGone(GetNetDir());
  if (backup) *backup = reserved;
  if (reserved)
    return Said("L'administration est en train de sauvegarder la base.", "The administration is backing up the base.");
  return Said("Un autre programme ou un autre ordinateur utilise la base.",
              "Another program or computer is using the base.");
}

struct TStoreWaitState : QObject {
  QPointer<QWidget> over;
  bool windows = false;  // a program with windows, drawn while the store waits
  std::unique_ptr<TBaseBusyWait> busy;
  qint64 firstWait = -1;  // microseconds of the clock, at the first wait
  QString cause;
  bool backup = false;  // the cause is the administration's backup
  bool closeAsked = false;
  QPointer<QLabel> note;
  bool cursor = false;
  // A box opened while the windows draw (by whatever runs then) is used as
  // any box is: input is swallowed only while no other modal window is up.
  QPointer<QWidget> modalAtStart;

  bool Again();
  bool WaitAgain();
  void Pump();
  void ShowNote(qint64 waitedMs);
  QString Text(qint64 waitedMs) const;

  bool eventFilter(QObject* object, QEvent* event) override {
    if (g_pumping == 0 || QApplication::activeModalWidget() != modalAtStart.data()) return false;
    if (event->type() == QEvent::Close && IsWindow(object) && object != note.data()) {
      event->ignore();
      closeAsked = true;
      return true;
    }
    return IsUserInput(event->type());
  }
};

QString TStoreWaitState::Text(qint64 waitedMs) const {
  QString text = Said("Enregistrement de la séance\u00A0: attente de la base.", "Saving the session: waiting for the base.");
  if (!cause.isEmpty()) text += QLatin1Char('\n') + cause;
  text += QLatin1Char('\n') + Said("Attente\u00A0: %1\u00A0s (%2\u00A0s au plus).", "Waited %1 s (%2 s at most).")
                                  .arg(waitedMs / 1000)
                                  .arg(kBusyTimeoutMs / 1000);
  if (closeAsked)
    text += QStringLiteral("\n\n") + Said("La séance est enregistrée d'abord\u00A0; la fenêtre pourra être fermée ensuite.",
                                          "The session is saved first; the window can be closed then.");
  return text;
}

void TStoreWaitState::ShowNote(qint64 waitedMs) {
  if (cause.isEmpty()) cause = BaseHeldCause(&backup);
  if (!windows) return;
  if (!cursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursor = true;
  }
  QWidget* window = over ? over->window() : QApplication::activeWindow();
  if (!note && window && window->isVisible()) {
    note = new QLabel(window, Qt::Tool | Qt::FramelessWindowHint);
    note->setObjectName(QStringLiteral("StoreWaitNote"));
    note->setAttribute(Qt::WA_ShowWithoutActivating);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setMargin(16);
    note->setFrameStyle(QFrame::Box | QFrame::Plain);
    note->setAutoFillBackground(true);
    note->setFixedWidth(std::clamp(window->width() - 40, 280, 480));
  }
  if (!note) return;
  const QString text = Text(waitedMs);
  if (note->text() != text) {
    note->setText(text);
    note->adjustSize();
  }
  if (QWidget* window = note->parentWidget()) note->move(window->geometry().center() - note->rect().center());
  if (note->isHidden()) note->show();
  note->raise();
}

void TStoreWaitState::Pump() {
  if (!windows) return;
  ++g_pumping;
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
  --g_pumping;
}

bool TStoreWaitState::Again() {
  ++g_inWait;
  const bool again = WaitAgain();
  --g_inWait;
  return again;
}

bool TStoreWaitState::WaitAgain() {
  const qint64 now = ClockMicros();
  if (firstWait < 0) firstWait = now;
  const qint64 waitedMs = (now - firstWait) / 1000;
  if (waitedMs >= kBusyTimeoutMs) {
    if (windows) {
      g_gaveUp = true;
      ForgetGaveUpOnceBackInTheLoop();
    }
    return false;
  }
  if (waitedMs >= kNoteAfterMs) ShowNote(waitedMs);
  Pump();
  if (Hook()) Hook()(waitedMs);
  SleepMs(uint32_t(std::min<qint64>(kSliceMs, kBusyTimeoutMs - waitedMs)));
  return true;
}

TStoreWait::TStoreWait(QWidget* over) {
  if (g_waiting) return;
  g_gaveUp = false;
  impl_ = std::make_unique<TStoreWaitState>();
  impl_->over = over;
  impl_->busy = std::make_unique<TBaseBusyWait>([impl = impl_.get()] { return impl->Again(); });
  impl_->windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (impl_->windows) {
    impl_->modalAtStart = QApplication::activeModalWidget();
    QCoreApplication::instance()->installEventFilter(impl_.get());
  }
  g_waiting = impl_.get();
}

TStoreWait::~TStoreWait() {
  if (!impl_) return;
  g_waiting = nullptr;
  impl_->busy.reset();
  if (impl_->windows) QCoreApplication::instance()->removeEventFilter(impl_.get());
  delete impl_->note.data();
  if (impl_->cursor) QApplication::restoreOverrideCursor();
  // A store that waited is over: what it kept waiting (a signal, the
  // session manager) is heard from the program's own loop.
}

bool TStoreWait::Waiting() { return g_inWait > 0; }

QString TStoreWait::WaitedForBackup() { return g_waiting && g_waiting->backup ? g_waiting->cause : QString(); }

QString TStoreWait::NoteText() { return g_waiting && g_waiting->note ? g_waiting->note->text() : QString(); }

bool TStoreWait::BaseFoundHeld() { return g_gaveUp; }

void SetStoreWaitHookForTesting(std::function<void(qint64)> hook) { Hook() = std::move(hook); }

}  // namespace vocaris
