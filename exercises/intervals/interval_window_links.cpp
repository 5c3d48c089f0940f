#include "exercises/intervals/interval_window_links.h"

#include "exercises/intervals/interval_cycle.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/intervals/interval_tables.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/quotations.h"
#include "controls/horloge.h"
#include "exercises/frame/exercise_window_link.h"
#include "shell/curriculum_session.h"
#include "shell/main_window.h"
#include "shell/routing.h"

namespace vocaris {
namespace {

// The range dialog works on the window's range and on the engine of its
// table; the applied range is kept with the window's settings.
class TSpanivoRangeOwner : public TRangeOwner {
public:
  explicit TSpanivoRangeOwner(TForm_Spanivo& window) : window_(window) {}
  WindowHandle Handle() const override { return window_.Handle(); }
  uint8_t RangeLowNote() const override { return window_.RangeLowNote(); }
  uint8_t RangeHighNote() const override { return window_.RangeHighNote(); }
  void SetRangeNotes(uint8_t low, uint8_t high) override {
    window_.Settings().RangeLow = low;
    window_.Settings().RangeHigh = high;
  }
  TSpanivo* RangeEngine() override { return window_.Engine(); }
  void NewRangeQuestion() override { window_.NewQuestion(); }
  void EnableRangeItem() override { window_.Tessiture1->setEnabled(true); }

private:
  TForm_Spanivo& window_;
};

}  // namespace

TSpanivoHooks DefaultSpanivoHooks() {
  TSpanivoHooks hooks;
  hooks.OpenRangeDialog = [](TForm_Spanivo& window, TSpanivo&) {
    TSpanivoRangeOwner owner(window);
    OpenRangeDialog(owner, &window);
  };
  hooks.ShowQuotation = [](TForm_Spanivo& window, int interval) {
    const bool clockRan = window.Horloge->Running();
    window.Horloge->Stop();
    TCitation_midi::ShowModal(&window, window.Handle(), window.IntervalTable(), static_cast<uint8_t>(interval));
    if (clockRan) window.Horloge->Start();
  };
  // The quotation window is modal: it is gone by the time the window asks.
  hooks.CloseQuotation = [](TForm_Spanivo&) {};
  return hooks;
}

void RegisterIntervalWindow() {
  RegisterExerciseWindow(TModule::Intervals, []() -> std::unique_ptr<TExerciseWindowLink> {
    return LinkExerciseWindow(TForm_Spanivo::CreateFreeMode(nullptr, FrameWindowUser()), true);
  });
  // The curriculum session opens interval and harmony cycles here.
  RegisterCycleOpener(TModule::Intervals,
                      [](TUser& user, int cycleNumber, int32_t count,
                         TDateTime time) -> std::unique_ptr<TExerciseWindowLink> {
                        // A cycle's window opens without a device too.
                        return LinkExerciseWindow(OpenIntervalCycle(user, cycleNumber, count, time), false);
                      });
}

}  // namespace vocaris
