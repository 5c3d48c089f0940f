#include "admin/admin_working.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "admin/admin_messages.h"
#include "platform/key_codes.h"

namespace vocaris {

namespace {

// How often the windows are let draw while an operation works: often enough
// to look alive, seldom enough to cost nothing beside a copy.
constexpr int kPumpMs = 60;

// The innermost note shown (set and cleared on the interface thread, read
// from any), and that thread.
std::atomic<TAdminWorking*> g_working{nullptr};
std::atomic<std::thread::id> g_interfaceThread{};
// Above zero while the windows are let draw from inside the work: input is
// swallowed and closing refused then. Interface thread only.
int g_pumping = 0;

// The last progress reported, from whichever thread.
struct TProgress {
  bool reported = false;
  TAdminStep step = TAdminStep::Copy;
  QString file;
  qint64 done = 0;
  qint64 total = 0;
  QElapsedTimer since;  // the step's start, for a step without figures
};
std::mutex g_progressMutex;
TProgress g_progress;

bool OnInterfaceThread() { return g_working.load() && std::this_thread::get_id() == g_interfaceThread.load(); }

// Megabytes as the note says them: a tenth below ten.
QString Megabytes(qint64 bytes, qint64 scale) {
  return AdminLocale().toString(double(bytes) / 1e6, 'f', scale < 10'000'000 ? 1 : 0);
}

QString StepText(const TProgress& p) {
  if (!p.reported) return QString();
  const QString done = Megabytes(p.done, p.total), total = Megabytes(p.total, p.total);
  switch (p.step) {
    case TAdminStep::Copy:
      return AdminText("copie de %1 : %2 sur %3 Mo", "copying %1: %2 of %3 MB").arg(p.file, done, total);
    case TAdminStep::Compare:
      return AdminText("comparaison de la copie de %1 : %2 sur %3 Mo", "comparing the copy of %1: %2 of %3 MB")
          .arg(p.file, done, total);
    case TAdminStep::Update:
      return AdminText("mise à jour de la copie de %1, où un programme a écrit : %2 sur %3 Mo",
                       "bringing the copy of %1 up to date, a program wrote to it: %2 of %3 MB")
          .arg(p.file, done, total);
    case TAdminStep::Wait: {
      const qint64 seconds = p.since.isValid() ? p.since.elapsed() / 1000 : 0;
      if (seconds < 1) return QString();
      return AdminText("attente de %1, qu'un autre programme utilise… (%2 s)",
                       "waiting for %1, which another program is using… (%2 s)")
          .arg(p.file)
          .arg(seconds);
    }
    case TAdminStep::Check:
    case TAdminStep::Rebuild:
    case TAdminStep::Count: {
      QString text = p.step == TAdminStep::Check
                         ? AdminText("vérification de %1…", "checking %1…").arg(p.file)
                     : p.step == TAdminStep::Rebuild
                         ? AdminText("reconstruction des index de %1…", "rebuilding the indexes of %1…").arg(p.file)
                         : AdminText("lecture de ce que contient %1…", "reading what %1 holds…").arg(p.file);
      const qint64 seconds = p.since.isValid() ? p.since.elapsed() / 1000 : 0;
      if (seconds >= 2) text += QStringLiteral(" (%1 s)").arg(seconds);
      return text;
    }
  }
  return QString();
}

bool IsWindow(QObject* object) {
  if (object->isWindowType()) return true;
  return object->isWidgetType() && static_cast<QWidget*>(object)->isWindow();
}

}  // namespace

// Watches every event of the program's interface thread while a note is
// shown.
class TAdminWorkingFilter : public QObject {
public:
  explicit TAdminWorkingFilter(TAdminWorking* working) : working_(working) {
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (g_working.load() != working_) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Show) {
      // A box or dialog of the operation takes the note's place.
      if (working_->note_ && object != working_->note_ && object->isWidgetType()) {
        const QWidget* shown = static_cast<QWidget*>(object);
        const Qt::WindowType kind = shown->windowType();
        if (shown->isWindow() && kind != Qt::ToolTip && kind != Qt::Popup && kind != Qt::Tool) working_->note_->hide();
      }
      return false;
    }
    if (g_pumping == 0) return false;
    if (type == QEvent::Close && IsWindow(object) && object != working_->note_) {
      event->ignore();
      working_->CloseRefused();
      return true;
    }
    return IsUserInput(type);
  }

private:
  TAdminWorking* working_;
};

TAdminWorking::TAdminWorking(QWidget* over, const QString& text) : text_(text) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  if (!over || !over->isVisible()) return;
  window_ = over->window();
  note_ = new QLabel(text, window_, Qt::Tool | Qt::FramelessWindowHint);
  note_->setObjectName(QStringLiteral("AdminWorkingNote"));
  note_->setAttribute(Qt::WA_ShowWithoutActivating);
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  note_->setMargin(16);
  note_->setFrameStyle(QFrame::Box | QFrame::Plain);
  note_->setAutoFillBackground(true);
  note_->setFixedWidth(qMin(460, qMax(260, window_->width() - 40)));
  {
    const std::lock_guard lock(g_progressMutex);
    g_progress = TProgress{};
  }
  outer_ = g_working.load();
  g_interfaceThread.store(std::this_thread::get_id());
  filter_ = new TAdminWorkingFilter(this);
  g_working.store(this);
  Refresh();
  note_->show();
  note_->raise();
  // Drawn now: the work that follows holds the interface thread.
  Pump();
}

TAdminWorking::~TAdminWorking() {
  if (note_) {
    g_working.store(outer_);
    delete filter_;
    delete note_;
  }
  QGuiApplication::restoreOverrideCursor();
}

QString TAdminWorking::NoteText() const {
  QString text = text_;
  {
    const std::lock_guard lock(g_progressMutex);
    if (const QString step = StepText(g_progress); !step.isEmpty()) text += QLatin1Char('\n') + step;
  }
  if (closeAsked_)
    text += QStringLiteral("\n\n") + AdminText("L'opération en cours se termine d'abord ; la fenêtre pourra être "
                                               "fermée ensuite.",
                                               "The operation under way ends first; the window can be closed then.");
  return text;
}

void TAdminWorking::Refresh() {
  if (!note_) return;
  const QString text = NoteText();
  if (note_->text() != text) note_->setText(text);
  // Over the middle of its window from the first time it is shown.
  note_->adjustSize();
  note_->move(window_->geometry().center() - note_->rect().center());
  // Back once the operation's box has gone (the window the note is over may
  // itself be modal).
  const QWidget* modal = QApplication::activeModalWidget();
  if (note_->isHidden() && (!modal || modal == window_) && !QApplication::activePopupWidget()) note_->show();
  // Kept above its window, which a click on its frame (its close box) raises
  // over it.
  if (note_->isVisible()) note_->raise();
}

void TAdminWorking::CloseRefused() {
  closeAsked_ = true;
  Refresh();
}

void TAdminWorking::Pump() {
  if (!note_) return;
  Refresh();
  ++g_pumping;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --g_pumping;
}

void AdminProgress(TAdminStep step, const QString& file, qint64 done, qint64 total) {
  TAdminWorking* working = g_working.load();
  if (!working) return;
  {
    const std::lock_guard lock(g_progressMutex);
    if (!g_progress.reported || g_progress.step != step || g_progress.file != file) g_progress.since.start();
    g_progress.reported = true;
    g_progress.step = step;
    g_progress.file = file;
    g_progress.done = done;
    g_progress.total = total;
  }
  if (!OnInterfaceThread()) return;
  static QElapsedTimer last;
  if (last.isValid() && last.elapsed() < kPumpMs) return;
  last.start();
  working->Pump();
}

QString AdminWorkingNoteText() {
  const TAdminWorking* working = g_working.load();
  return working && OnInterfaceThread() ? working->NoteText() : QString();
}

void AdminRunOffInterface(const std::function<void()>& work) {
  TAdminWorking* working = g_working.load();
  if (!working || !OnInterfaceThread()) {
    work();
    return;
  }
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  // Made here: the worker only hands it to the queue, which the interface
  // thread reads.
  QEvent* const quit = new QEvent(QEvent::Quit);
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    QCoreApplication::postEvent(&loop, quit);
  });
  QTimer tick;
  tick.setInterval(kPumpMs);
  QObject::connect(&tick, &QTimer::timeout, [working] { working->Refresh(); });
  tick.start();
  working->Refresh();
  ++g_pumping;
  while (!done.load()) loop.exec();
  --g_pumping;
  // The loop outlives the worker's last word to it.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vocaris
