#pragma once
// The window that exports one exercise's settings to an exchange file (.vcp)
// or imports them from one, and the Export/Import commands of the exercise
// windows. Files are chosen in a file dialog and every window runs through the
// platform's ExecDialog, so tests script both.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/exchange_file.h"

namespace vocaris {

// Modal results of the window.
inline constexpr int kExchangeSent = 10;
inline constexpr int kExchangeImported = 11;

class TForm_Param_share : public QDialog {
public:
  // `exercise`: 0 interval, 1 intonation, 2 melody, 3 rhythm.
  TForm_Param_share(QWidget* owner, int exercise, bool importing);

  // Choose the file and set the window up; false when the choice was cancelled.
  bool PrepareExport();
  bool PrepareImport();
  void Button_EnvoiClick();
  void Button_ImportClick();
  void Button_CancelClick() { done(mrCancel); }

  int SectionCode() const { return ExchangeSectionCode(exercise_); }
  QString FileName() const { return fileName_; }
  TExchangeLines ExportLines;  // filled by the Export commands before PrepareExport

  QLabel* Label1() const { return label1_; }
  QLabel* StaticText1() const { return staticText1_; }
  QLineEdit* Edit1() const { return edit1_; }
  QPushButton* Button_Envoi() const { return envoi_; }
  QPushButton* Button_Import() const { return import_; }
  QPushButton* Button_Cancel() const { return cancel_; }
  QLabel* StaticText2() const { return staticText2_; }

private:
  QString ChooseFile(bool save);
  void ShowInvalid();

  int exercise_;
  QString moduleLabel_;
  QString folder_;  // the current folder at creation
  QString fileName_;
  TExchangeLines importLines_;
  QLabel* label1_;
  QLabel* staticText1_;
  QLineEdit* edit1_;
  QPushButton* envoi_;
  QPushButton* import_;
  QPushButton* cancel_;
  QLabel* staticText2_;
};

// The results of the last import of each exercise.
struct TExchangeImports {
  TIntervalImport Interval;
  TIntonationMelodyImport Intonation;
  TIntonationMelodyImport Melody;
  TRhythmImport Rhythm;
};
TExchangeImports& ExchangeImports();

// Export commands; they return 0 as the exercise windows expect.
int ExportIntervalParams(QWidget* owner, const TIntervalParams& params, uint16_t selection);
int ExportIntonationParams(QWidget* owner, const TIntonationMelodyParams& params,
                           const std::array<uint8_t, 24>& weights, uint32_t scaleWord,
                           const std::array<uint8_t, 11>& steps, uint32_t instrument);
int ExportMelodyParams(QWidget* owner, const TIntonationMelodyParams& params, const std::array<uint8_t, 24>& weights,
                       uint32_t scaleWord, const std::array<uint8_t, 11>& steps, uint32_t instrument);
int ExportRhythmParams(QWidget* owner, uint32_t options, int tolerance, int barsPerSeries, const QString& pattern,
                       const QString& series);
// Import commands: true when the pupil imported; the results are then in
// ExchangeImports() and copied to `result`.
bool ImportIntervalParams(QWidget* owner, TIntervalImport& result);
bool ImportIntonationParams(QWidget* owner, TIntonationMelodyImport& result);
bool ImportMelodyParams(QWidget* owner, TIntonationMelodyImport& result);
bool ImportRhythmParams(QWidget* owner, TRhythmImport& result);

}  // namespace vocaris
