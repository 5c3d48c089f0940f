#include "exercises/melody/melody_window_links.h"

#include <QPointer>
#include <QTimer>

#include "controls/horloge.h"
#include "exercises/melody/melody_window.h"
#include "shell/curriculum_session.h"
#include "shell/main_window.h"
#include "shell/routing.h"

namespace vocaris {
namespace {

class TCantaboLink : public TExerciseWindowLink {
public:
  explicit TCantaboLink(TForm_Cantabo* window) : window_(window) {}
  ~TCantaboLink() override {
    if (window_) window_->deleteLater();  // it may be in the middle of sending
  }
  WindowHandle Handle() const override { return window_ ? window_->Handle() : WindowHandle{}; }
  void ShowWindow() override {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  void RestoreNormal() override {
    if (window_) window_->showNormal();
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
  void StartClock() override {
    if (window_ && !window_->Paused() && window_->Clock && window_->CommandState() != 0) window_->Clock->Start();
  }
  void StopClock() override {
    if (window_ && window_->Clock) window_->Clock->Stop();
  }
  void SetHelpOpen(bool open) override {
    if (window_) window_->SetHelpOpen(open);
  }

private:
  QPointer<TForm_Cantabo> window_;
};

}  // namespace

void RegisterMelodyWindow() {
  RegisterExerciseWindow(TModule::Melody, []() -> std::unique_ptr<TExerciseWindowLink> {
    static const TUser nobody;
    const TUser& user = Form_Vocaris != nullptr ? Form_Vocaris->CurrentUser : nobody;
    TForm_Cantabo* window = TForm_Cantabo::CreateFreeMode(nullptr, user);
    if (window == nullptr) return nullptr;
    return std::make_unique<TCantaboLink>(window);
  });
  RegisterCycleOpener(TModule::Melody,
                      [](TUser& user, int cycleNumber, int32_t count,
                         TDateTime time) -> std::unique_ptr<TExerciseWindowLink> {
                        TForm_Cantabo* window = OpenMelodyCycle(user, cycleNumber, count, time);
                        if (window == nullptr) return nullptr;
                        return std::make_unique<TCantaboLink>(window);
                      });
}

}  // namespace vocaris
