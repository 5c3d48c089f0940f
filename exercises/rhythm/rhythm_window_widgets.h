#pragma once
// The rhythm window's own small controls on its working page: the tolerance
// box, the beat-unit chooser under the tempo box and the black panel of the
// origin's action labels.

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

#include "exercises/rhythm/rhythm_settings.h"
#include "exercises/rhythm/rhythm_window_rules.h"
#include "platform/messages.h"

namespace vocaris {

class TValDraw;

// The tolerance box: its caption and a bar as wide as the tolerance (the
// box's width stands for 240 ms), coloured by band; a click opens the
// tolerance choice.
class TBoxTolerence : public QWidget {
 public:
  explicit TBoxTolerence(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
  int Tolerance = kDefaultTapTolerance;
  std::function<void()> OnClick;
  QString Text() const { return ToleranceCaption(Tolerance); }
  void UpdateText() { update(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override {
    if (OnClick) OnClick();
  }
};

// The beat-unit chooser under the tempo box: the five plain values from the
// whole note to the sixteenth, and the five dotted ones below them.
class TPanelMet : public QWidget, public TMessageReceiver {
 public:
  explicit TPanelMet(QWidget* parent);
  ~TPanelMet() override;
  void paintEvent(QPaintEvent*) override;
  // Glyphs 1-5: 1536 down to 96 ticks; 6-10: the dotted 2304 down to 144.
  static float BeatTicksOf(int tag) {
    return tag <= 5 ? 1536.0f / static_cast<float>(1 << (tag - 1)) : 2304.0f / static_cast<float>(1 << (tag - 6));
  }
  std::function<void(float)> OnChoose;
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam) override;

 private:
  WindowHandle handle_ = 0;
  std::array<TValDraw*, 11> glyphs_{};
  int pointed_ = 0;
};

// The origin's action labels on a black panel.
class TPanelGenesis : public QWidget {
 public:
  explicit TPanelGenesis(QWidget* parent);
  // 0 import a series, 1 see the pattern, 2 import a pattern, 3 create the series, 4 writing box.
  std::array<QLabel*, 5> Labels{};
  std::function<void(int)> OnClick;
  void ShowForOrigin(int origin);
  void SetCreateAvailable(bool available);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vocaris
