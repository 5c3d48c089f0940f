/*
 * Connects the login window to the main window's routing. RegisterProgramWindows hands over a
 * factory; on each call it creates the window and wraps it in an adapter through which the router
 * reads and steers it. The adapter answers with neutral values once the window is gone.
 */
#include "shell/program_windows.h"

#include <QPointer>
#include <QTime>

#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/routing.h"

namespace vocaris {
namespace {

// The login window as the router sees it. The window frees itself when it
// closes; a window the router drops while it is still open is closed first.
class TLoginWindowAdapter : public TLoginWindowLink {
public:
  explicit TLoginWindowAdapter(TForm_UserName* window) : window_(window) { Form_UserName = window; }
  // A hidden window is deleted here only if its Tag says it was refused. With another Tag it is
  // left alone.
  ~TLoginWindowAdapter() override {
    if (!window_) return;
    if (window_->isVisible()) window_->close();
    else if (window_->Tag == TForm_UserName::kRefusedTag) delete window_.data();
  }
  QString LoginName() const override { return window_ ? window_->LoginName : QString(); }
  uint16_t LoginCode() const override { return window_ ? window_->LoginCode : 0; }
  QString LoginSchema() const override { return window_ ? window_->LoginSchema : QString(); }
  QString LoginCycles() const override { return window_ ? window_->LoginCycles : QString(); }
  bool TimeLimitChecked() const override { return window_ && window_->CheckBox2->isChecked(); }
  bool EvolutionChecked() const override { return window_ && window_->CheckBox_Evolution->isChecked(); }
  TDateTime TimeLimit() const override {
    if (!window_) return 0;
    // A fraction of a day: 01:30 is 5400000 / 86400000 = 0.0625.
    return window_->DateTimePicker1->time().msecsSinceStartOfDay() / 86400000.0;
  }
  int Tag() const override { return window_ ? window_->Tag : TForm_UserName::kRefusedTag; }
  WindowHandle Handle() const override { return window_ ? window_->Handle() : WindowHandle{}; }
  void ShowWindow() override {
    if (window_) window_->show();
  }
  void CloseWindow() override {
    if (window_) window_->close();
  }

private:
  // Turns null when the window frees itself, which the checks above rely on.
  QPointer<TForm_UserName> window_;
};

}  // namespace

void RegisterProgramWindows() {
  RegisterLoginWindow([](QWidget* owner) -> std::unique_ptr<TLoginWindowLink> {
    // Read when a login window is requested, not at registration, so the main window may be
    // created later.
    const TUser* loggedIn = Form_Vocaris != nullptr ? &Form_Vocaris->CurrentUser : nullptr;
    return std::make_unique<TLoginWindowAdapter>(new TForm_UserName(owner, loggedIn));
  });
}

}  // namespace vocaris
