#include "exercises/melody/melody_window_links.h"

#include <QTimer>

#include "controls/horloge.h"
#include "exercises/melody/melody_window.h"
#include "shell/curriculum_session.h"
#include "shell/main_window.h"
#include "shell/routing.h"
#include "shell/widget_window_link.h"

namespace vocaris {
namespace {

class TCantaboLink : public TWidgetWindowLink<TForm_Cantabo> {
public:
  using TWidgetWindowLink::TWidgetWindowLink;
  void StartClock() override {
    if (window_ && !window_->Paused() && window_->Clock && window_->CommandState() != 0) window_->Clock->Start();
  }
  void StopClock() override {
    if (window_ && window_->Clock) window_->Clock->Stop();
  }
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
