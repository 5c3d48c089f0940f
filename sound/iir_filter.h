#pragma once
// The band-pass filter of the microphone input: a second-order section
// (Butterworth of order 1 per side) between two cut-off frequencies.

namespace vocaris {

class TdspIIRFilter {
public:
  TdspIIRFilter();
  void SetSampleRate(double rate);
  double SampleRate() const { return rate_; }
  // The first (low) and second (high) cut-off, in Hz.
  void SetFrequency1(double hz);
  void SetFrequency2(double hz);
  double Frequency1() const { return low_; }
  double Frequency2() const { return high_; }
  void SetRipple(double ripple) { ripple_ = ripple; }  // kept for the settings; a Butterworth has none
  void SetOrder(int order) { order_ = order; }
  int Order() const { return order_; }
  // Filters one sample (in the units it is given); keeps its state.
  double Filter(double x);
  void Reset();

private:
  void Design();
  double rate_ = 44100, low_ = 90, high_ = 3000, ripple_ = 0.1;
  int order_ = 1;
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

}  // namespace vocaris
