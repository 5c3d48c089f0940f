#pragma once
// Numbered messages between the parts of a program: a sender posts or sends a
// message number with two pointer-sized parameters to a window handle; the
// receiving object handles it on its own thread.
//
// - A window (or any QObject) that receives messages derives from
//   TMessageReceiver and registers itself for a handle with RegisterWindow.
//   Handles are never reused, so a message to a window that is gone is dropped.
// - SendWindowMessage from the receiver's own thread calls the handler
//   directly (re-entrant, like a nested call); from another thread it waits
//   until the receiver's thread has handled it, and returns 0 at once when the
//   receiver is or becomes gone.
// - PostWindowMessage queues the message and returns.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vocaris {

using WParam = uintptr_t;
using LParam = intptr_t;
using MsgResult = intptr_t;
using WindowHandle = intptr_t;  // 0 is "no window"

class TMessageReceiver {
public:
  virtual ~TMessageReceiver();
  // Handles one numbered message; the result goes back to a sender.
  virtual MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) = 0;
};

// Gives `object` (which must also derive from TMessageReceiver) a handle. The
// handle is released automatically when the object is destroyed; call
// UnregisterWindow first from a destructor to stop messages earlier.
WindowHandle RegisterWindow(QObject* object);
void UnregisterWindow(WindowHandle handle);
// The handle of a registered object, or 0.
WindowHandle HandleOf(const QObject* object);
bool IsWindow(WindowHandle handle);
QObject* ObjectOf(WindowHandle handle);  // interface thread only; may be null

bool PostWindowMessage(WindowHandle target, uint32_t msg, WParam wParam = 0, LParam lParam = 0);
// Runs `work` later on the interface thread, from its event loop. Any thread
// may call it while the application object exists.
void PostToInterfaceThread(std::function<void()> work);
MsgResult SendWindowMessage(WindowHandle target, uint32_t msg, WParam wParam = 0, LParam lParam = 0);

// A token with which the owner of a worker withdraws the worker's sends: once
// set, a send waiting for its answer returns 0 at once and its message is
// dropped unhandled, so the owner can stop and join the worker without
// waiting on itself.
using TSendCancel = std::shared_ptr<std::atomic<bool>>;
inline TSendCancel MakeSendCancel() { return std::make_shared<std::atomic<bool>>(false); }
MsgResult SendWindowMessage(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam,
                            const TSendCancel& cancel);

// The application's main window, which receives the messages meant for the
// program as a whole; 0 until the main window exists.
void SetMainWindow(WindowHandle handle);
WindowHandle MainWindow();

// Registered messages: a name gives the same number in every program of the
// suite (numbers from 0xC000 up).
uint32_t RegisterWindowMessage(const QString& name);

}  // namespace vocaris
