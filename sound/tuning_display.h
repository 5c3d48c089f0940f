#pragma once
// The tuning display shown beside an exercise while the pupil sings: a column
// of 21 lamps; the middle one means in tune, those above sharp, those below
// flat, one lamp per 5 hundredths of a step.

#include <QColor>
#include <QRect>
#include <QWidget>
#include <array>

namespace vocaris {

// A colour given as a Windows colour value, $00BBGGRR.
QColor FromColorRef(uint32_t value);

class TTuneLed : public QWidget {
public:
  explicit TTuneLed(QWidget* parent);
  void SetLampState(uint8_t state);  // 0 unlit, 1 lit, 2 half-lit
  void RecomputeEllipses();

  QColor OnColour, OffColour, HalfColour, MarkColour;
  QColor Background, Centre;
  uint8_t State = 0;
  TTuneLed* Above = nullptr;
  TTuneLed* Below = nullptr;
  QRect CurrentEllipse, SmallEllipse, LargeEllipse;

protected:
  void paintEvent(QPaintEvent*) override;
};

class TViewTune : public QWidget {
public:
  static constexpr int kLampCount = 20;  // lamps -10..+10
  explicit TViewTune(QWidget* parent = nullptr);

  void ShowDeviation(float deviation);
  void SetViewWidth(int pixels);
  void SetViewHeight(int pixels);
  void ArrangeLamps();
  // Lamp number -10..+10.
  TTuneLed* Lamp(int number) const { return lamps_[number + kLampCount / 2]; }
  int LitLamp() const { return lit_; }

  // The colours of lamp -10..+10 (index 0 is lamp -10).
  struct Colours {
    std::array<QColor, kLampCount + 1> On, Off, Half, Mark;
  };
  static Colours MakeTuneColours();

private:
  std::array<TTuneLed*, kLampCount + 1> lamps_{};
  int lit_ = 0;
};

}  // namespace vocaris
