#pragma once
// The main window's link to an exercise window built on the frame: the
// QWidget part of every link, and the session clock run through the frame.
// The module registers it with the routing of the main window.

#include <QTimer>
#include <memory>

#include "exercises/frame/exercise_window.h"
#include "shell/main_window.h"
#include "shell/widget_window_link.h"

namespace vocaris {

template <class TWindow>
class TExerciseFrameLink : public TWidgetWindowLink<TWindow> {
public:
  using TWidgetWindowLink<TWindow>::TWidgetWindowLink;
  void StartClock() override {
    if (this->window_) this->window_->StartSessionClock();
  }
  void StopClock() override {
    if (this->window_) this->window_->StopSessionClock();
  }
};

// The link of a window just opened; none for a window that could not open,
// or that found no MIDI output (the pupil has been told, and the program
// leaves through its normal exit once the click that opened it is over).
template <class TWindow>
std::unique_ptr<TExerciseWindowLink> LinkExerciseWindow(TWindow* window, bool leaveWhenFailed) {
  if (window == nullptr) return nullptr;
  if (leaveWhenFailed && window->Failed()) {
    window->deleteLater();
    QTimer::singleShot(0, [] { LeaveVocaris(); });
    return nullptr;
  }
  return std::make_unique<TExerciseFrameLink<TWindow>>(window);
}

// The user the main window has logged in (nobody without a main window).
inline const TUser& FrameWindowUser() {
  static const TUser nobody;
  return Form_Vocaris != nullptr ? Form_Vocaris->CurrentUser : nobody;
}

}  // namespace vocaris
