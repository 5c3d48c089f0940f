/*
 * Declares the window, the interface through which it reaches a detector, and the functions that
 * share one instance. The window depends only on TFilterDetector, so another implementation can
 * stand behind the same controls. Detectors are held by bare pointer and not owned: detach one,
 * with AttachFilterForm or ReleaseFilterForm, before destroying it.
 */
#pragma once
// The small floating window that sets the microphone input filter and booster
// of the sung-pitch detector and shows the captured waveform. One window
// serves the whole program; the listening exercise windows share it.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

class TWaveToMidiControl;


// What the window needs of the detector; TWaveToMidiDetector adapts the real one.
class TFilterDetector {
public:
  virtual ~TFilterDetector() = default;
  virtual void SetFilterOn(bool on) = 0;
  virtual void SetFilterLowCut(double hz) = 0;
  virtual void SetFilterHighCut(double hz) = 0;
  virtual double GetFilterLowCut() const = 0;
  virtual double GetFilterHighCut() const = 0;
  // The window sends 0 for off up to 3 for x 4.
  virtual void SetBoosterCoef(uint8_t level) = 0;
  // A null canvas takes back the painter lent before; the detector must not draw through it after
  // that.
  virtual void SetWaveformArea(QPainter* canvas, const QRect& area) = 0;
  virtual void SetShowWaveform(bool show) = 0;
};

class TWaveToMidiDetector : public TFilterDetector {
public:
  explicit TWaveToMidiDetector(TWaveToMidiControl* detector) : d_(detector) {}
  void SetFilterOn(bool on) override;
  void SetFilterLowCut(double hz) override;
  void SetFilterHighCut(double hz) override;
  double GetFilterLowCut() const override;
  double GetFilterHighCut() const override;
  void SetBoosterCoef(uint8_t level) override;
  void SetWaveformArea(QPainter* canvas, const QRect& area) override;
  void SetShowWaveform(bool show) override;

private:
  // Not owned; it must outlive the adapter.
  TWaveToMidiControl* d_;
};

class TForm_Filter : public QWidget {
public:
  static constexpr int kClientWidth = 224;
  static constexpr int kClientHeight = 371;
  static const QRect kWaveformArea;
  // The help topic that F1 opens.
  static constexpr int kHelpContext = 68;

  TForm_Filter(TFilterDetector* detector, bool filterOn);
  ~TForm_Filter() override;

  void SetWaveToMidiControl(TFilterDetector* detector);
  void SetOwnerWindow(WindowHandle owner) { owner_ = owner; }
  WindowHandle OwnerWindow() const { return owner_; }
  TFilterDetector* Detector() const { return detector_; }
  void PlaceNear(int left, int top, int width, int height);
  void Relabel();
  void FormHelp();

  // Child widgets, deleted by Qt together with the window.
  QCheckBox* CheckBox1;
  QLabel *StaticText1, *StaticText2, *StaticText3, *StaticText4;
  QSlider *TrackBar1, *TrackBar2;
  QLabel *StaticText_LowPAss, *StaticText_HiPass;
  QWidget* RadioGroup_Booster;
  QLabel* BoosterCaption;
  std::array<QRadioButton*, 4> BoosterItems{};

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void BindDetector();
  void TrackBar1Change(int position);
  void TrackBar2Change(int position);

  // May be null, so it is tested before each call.
  TFilterDetector* detector_ = nullptr;
  WindowHandle owner_ = 0;
  // Members are destroyed in reverse order, so the image must stay declared before the painter
  // that draws on it.
  QImage waveform_;
  std::unique_ptr<QPainter> waveformPainter_;
};

// The shared window and its use count.
TForm_Filter* FilterForm();
// Counts the ShowFilterForm calls not yet released; it can be above 0 with no window, if no
// detector was given.
uint8_t FilterFormUseCount();
// Creates or reuses the window but does not show it; that is left to the caller.
void ShowFilterForm(TFilterDetector* detector, bool filterOn);
void ShowFilterFormFor(WindowHandle owner, TFilterDetector* detector, bool filterOn);
void ReleaseFilterForm();
void AttachFilterForm(TFilterDetector* detector);

}  // namespace vocaris
