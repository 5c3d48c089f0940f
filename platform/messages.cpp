#include "platform/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace vocaris {

namespace {

// Completion of a send that crosses threads: the sender waits on it; the
// event completes it when handled, or with 0 when it is dropped unhandled.
struct SendState {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  MsgResult result = 0;

  void Complete(MsgResult value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    result = value;
    done = true;
    done_cv.notify_all();
  }
};

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// The toolkit's event queue hands a posted message over to the receiving
// thread under locks of its own, which ThreadSanitizer does not see (the
// toolkit is not built with it): the hand-off is declared to it.
// The take-over is declared as the toolkit starts delivering any event, before
// the application-wide event filters read it, not only in the receiver's own
// message filter.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_acquire(void* address);
void MessageHandedOver(QEvent* event) { __tsan_release(event); }
void MessageTakenOver(QEvent* event) { __tsan_acquire(event); }
bool TakeOverBeforeDelivery(void** data) {
  MessageTakenOver(static_cast<QEvent*>(data[1]));  // receiver, event, result
  return false;  // the event is delivered as usual
}
[[maybe_unused]] const bool kTakeOverDeclared = QInternal::registerCallback(QInternal::EventNotifyCallback, TakeOverBeforeDelivery);
#else
void MessageHandedOver(QEvent*) {}
void MessageTakenOver(QEvent*) {}
#endif

class MessageEvent : public QEvent {
public:
  MessageEvent(WindowHandle target, uint32_t msg, WParam w, LParam l, std::shared_ptr<SendState> state,
               TSendCancel cancel = nullptr)
      : QEvent(kMessageEventType), target(target), msg(msg), w(w), l(l), state(std::move(state)),
        cancel(std::move(cancel)) {}
  ~MessageEvent() override {
    if (state) state->Complete(0);
  }
  WindowHandle target;
  uint32_t msg;
  WParam w;
  LParam l;
  std::shared_ptr<SendState> state;
  TSendCancel cancel;
};

struct Entry {
  QObject* object;
  TMessageReceiver* receiver;
};

std::mutex g_mutex;
std::map<WindowHandle, Entry> g_windows;
QHash<const QObject*, WindowHandle> g_byObject;
QHash<const TMessageReceiver*, WindowHandle> g_byReceiver;
WindowHandle g_nextHandle = 0x100;

void RemoveLocked(WindowHandle handle) {
  auto it = g_windows.find(handle);
  if (it == g_windows.end()) return;
  g_byObject.remove(it->second.object);
  g_byReceiver.remove(it->second.receiver);
  g_windows.erase(it);
}

TMessageReceiver* ReceiverOf(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_windows.find(handle);
  return it == g_windows.end() ? nullptr : it->second.receiver;
}

// Lives as a child of each registered object, in its thread, and delivers the
// queued messages to the object's handler.
class MessageFilter : public QObject {
public:
  explicit MessageFilter(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    MessageTakenOver(event);
    if (event->type() != kMessageEventType) return QObject::eventFilter(watched, event);
    auto* message = static_cast<MessageEvent*>(event);
    TMessageReceiver* receiver =
        message->cancel && message->cancel->load() ? nullptr : ReceiverOf(message->target);
    const MsgResult result =
        receiver ? receiver->HandleMessage(message->msg, message->w, message->l) : 0;
    if (message->state) message->state->Complete(result);
    return true;
  }
};

}  // namespace

TMessageReceiver::~TMessageReceiver() {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_byReceiver.find(this);
  if (it != g_byReceiver.end()) RemoveLocked(it.value());
}

WindowHandle RegisterWindow(QObject* object) {
  auto* receiver = dynamic_cast<TMessageReceiver*>(object);
  if (object == nullptr || receiver == nullptr) return 0;
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_byObject.find(object);
    if (it != g_byObject.end()) return it.value();
    handle = g_nextHandle++;
    g_windows[handle] = {object, receiver};
    g_byObject.insert(object, handle);
    g_byReceiver.insert(receiver, handle);
  }
  object->installEventFilter(new MessageFilter(object));
  QObject::connect(object, &QObject::destroyed, [handle]() { UnregisterWindow(handle); });
  return handle;
}

void UnregisterWindow(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RemoveLocked(handle);
}

WindowHandle HandleOf(const QObject* object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_byObject.value(object, 0);
}

bool IsWindow(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_windows.count(handle) != 0;
}

QObject* ObjectOf(WindowHandle handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_windows.find(handle);
  return it == g_windows.end() ? nullptr : it->second.object;
}

namespace {

const QEvent::Type kWorkEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent : public QEvent {
public:
  explicit WorkEvent(std::function<void()> work) : QEvent(kWorkEventType), work(std::move(work)) {}
  std::function<void()> work;
};

// Runs the posted work on the interface thread. Made once, on whichever
// thread asks first, then moved there; it lives as long as the process.
class InterfaceWorkRunner : public QObject {
public:
  bool event(QEvent* event) override {
    MessageTakenOver(event);
    if (event->type() != kWorkEventType) return QObject::event(event);
    static_cast<WorkEvent*>(event)->work();
    return true;
  }
};

std::mutex g_workRunnerMutex;
InterfaceWorkRunner* g_workRunner = nullptr;

}  // namespace

void PostToInterfaceThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto* event = new WorkEvent(std::move(work));
  std::lock_guard<std::mutex> lock(g_workRunnerMutex);
  if (!g_workRunner) {
    g_workRunner = new InterfaceWorkRunner;
    g_workRunner->moveToThread(app->thread());
  }
  MessageHandedOver(event);
  QCoreApplication::postEvent(g_workRunner, event);
}

bool PostWindowMessage(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_windows.find(target);
  if (it == g_windows.end()) return false;
  auto* event = new MessageEvent(target, msg, wParam, lParam, nullptr);
  MessageHandedOver(event);
  QCoreApplication::postEvent(it->second.object, event);
  return true;
}

MsgResult SendWindowMessage(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam) {
  return SendWindowMessage(target, msg, wParam, lParam, nullptr);
}

MsgResult SendWindowMessage(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam,
                            const TSendCancel& cancel) {
  if (cancel && cancel->load()) return 0;
  std::shared_ptr<SendState> state;
  TMessageReceiver* direct = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(target);
    if (it == g_windows.end()) return 0;
    if (it->second.object->thread() == QThread::currentThread()) {
      direct = it->second.receiver;
    } else {
      state = std::make_shared<SendState>();
      auto* event = new MessageEvent(target, msg, wParam, lParam, state, cancel);
      MessageHandedOver(event);
      QCoreApplication::postEvent(it->second.object, event);
    }
  }
  if (direct) return direct->HandleMessage(msg, wParam, lParam);
  std::unique_lock<std::mutex> lock(state->mutex);
  if (!cancel) {
    state->done_cv.wait(lock, [&] { return state->done; });
    return state->result;
  }
  // Look at the token now and then: its owner does not signal this wait.
  while (!state->done_cv.wait_for(lock, std::chrono::milliseconds(2), [&] { return state->done; }))
    if (cancel->load()) return 0;
  return state->result;
}

namespace {
std::atomic<WindowHandle> g_mainWindow{0};
}  // namespace

void SetMainWindow(WindowHandle handle) { g_mainWindow = handle; }

WindowHandle MainWindow() { return g_mainWindow; }

uint32_t RegisterWindowMessage(const QString& name) {
  // The suite's own registered messages have fixed numbers; any other name
  // gets a number derived from its text, the same in every process.
  static const QHash<QString, uint32_t> known = {
      {QStringLiteral("midiouttest"), 0xC101},
      {QStringLiteral("midcommand"), 0xC102},
  };
  const QString folded = name.toCaseFolded();
  auto it = known.constFind(folded);
  if (it != known.cend()) return it.value();
  uint32_t hash = 2166136261u;
  for (QChar c : folded) {
    hash ^= c.unicode();
    hash *= 16777619u;
  }
  return 0xC200 + hash % 0x3E00;
}

}  // namespace vocaris
