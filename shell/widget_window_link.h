#pragma once
// The part of an exercise window's link (TExerciseWindowLink) that is the
// same for every window built as a QWidget: it follows the window through a
// QPointer, so a window that has gone makes every call a no-op. The window
// class gives Handle(), Relabel() and SetHelpOpen(bool); each module adds
// what is its own (its clock).

#include <QPointer>

#include "shell/routing.h"

namespace vocaris {

template <class TWindow>
class TWidgetWindowLink : public TExerciseWindowLink {
public:
  explicit TWidgetWindowLink(TWindow* window) : window_(window) {}
  ~TWidgetWindowLink() override {
    if (window_) window_->deleteLater();  // it may be in the middle of sending
  }
  WindowHandle Handle() const override { return window_ ? window_->Handle() : WindowHandle{}; }
  void ShowWindow() override {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  void BringBack() override {
    if (!window_) return;
    // Minimised keeps the state under it (maximised or not): only that goes.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  bool IsMaximised() const override { return window_ && window_->isMaximized(); }
  void Maximise() override {
    if (window_) window_->showMaximized();
  }
  void CloseWindow() override {
    if (window_) window_->close();
  }
  void Relabel() override {
    if (window_) window_->Relabel();
  }
  void SetHelpOpen(bool open) override {
    if (window_) window_->SetHelpOpen(open);
  }

protected:
  QPointer<TWindow> window_;
};

}  // namespace vocaris
