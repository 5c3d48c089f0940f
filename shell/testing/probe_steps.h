#pragma once
// The step runner of the probes that tests start on a virtual display with a
// window manager: each step acts once, then is looked at every 250 ms (the
// first look 1.5 s after the start, once the window manager has mapped the
// windows) until it is done. A step that must hold is looked at six times
// and must be done at each look. The run ends when every step is done, when
// a step fails (the screen is photographed as `failedShot`), or after 40 s
// (or the limit given).
// Exit code of the probe: 0, the number of the failed step, or 19 on time-out.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <vector>

namespace vocaris::testing {

struct TProbeStep {
  const char* what;
  std::function<void()> act;
  std::function<bool()> done;
  bool holds = false;
};

inline int RunProbeSteps(const std::vector<TProbeStep>& steps, const char* probe, int looks,
                         const std::function<void()>& finished, const std::function<void()>& failed,
                         int limitMs = 40000) {
  size_t current = 0;
  int tries = 0;
  int code = 0;
  bool acted = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (current >= steps.size()) {
      tick.stop();
      if (finished) finished();
      QApplication::quit();
      return;
    }
    const TProbeStep& s = steps[current];
    if (!acted) {
      s.act();
      acted = true;
      tries = 0;
      return;
    }
    if (s.done()) {
      if (s.holds && ++tries < 6) return;
      fprintf(stderr, "%s: ok: %s\n", probe, s.what);
      ++current;
      acted = false;
      return;
    }
    if (!s.holds && ++tries < looks) return;
    fprintf(stderr, "%s: FAILED: %s\n", probe, s.what);
    if (failed) failed();
    code = int(current) + 1;
    tick.stop();
    QApplication::quit();
  });
  QTimer::singleShot(1500, [&] { tick.start(250); });
  QTimer::singleShot(limitMs, qApp, [&] {
    code = 19;
    QApplication::quit();
  });
  QApplication::exec();
  fflush(stderr);
  return code;
}

}  // namespace vocaris::testing
