#pragma once
// The correction of a dictation shown over the pupil's copy: the written
// signs coloured by their length verdict, marks for their starts and the
// time line, the numbers of model values left out, crosses over extra
// values; or the score table with the dictation mark; or the errors laid
// over the model rhythm.

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

#include "exercises/rhythm/dictation_correction.h"
#include "platform/messages.h"

namespace vocaris {

class TBatucaCadre;

class TForm_Correction : public QWidget {
 public:
  // view: 0 the score first, 1 the corrected copy first. The dictation mark
  // is computed at once and written to *mark.
  TForm_Correction(QWidget* owner, WindowHandle notify, int view, uint8_t* mark, const TDictationCorrection& result,
                   TBatucaCadre* copy, TBatucaCadre* model);
  ~TForm_Correction() override;

  enum TView { ViewNone, ViewScore, ViewCopy, ViewSource };
  TView View() const { return view_; }
  uint16_t Mark() const { return mark_; }
  const QImage& Picture() const { return bitmap_; }
  QLabel* CommandLabel(int k) const { return labels_[static_cast<std::size_t>(k - 1)]; }

  // Per model item: its verdict (1 equal, 2 shorter, 3 longer, 4 left out),
  // a note/rest confusion and the extra written values before it.
  struct TModelEntry {
    uint8_t Verdict = 0;
    uint8_t Confusion = 0;
    uint8_t ExtraBefore = 0;
  };
  const std::vector<TModelEntry>& ModelView() const { return modelView_; }

  void Relabel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowNothing();
  void ShowScore();
  void ShowCorrectedCopy();
  void ShowSource();
  void BuildModelView();
  void Clicked(int label);
  void PlaceLabels(bool all);
  void PlaceUnderCopy();

  WindowHandle notify_ = 0;
  TDictationCorrection result_;
  TBatucaCadre* copy_ = nullptr;
  TBatucaCadre* model_ = nullptr;
  int writtenCount_ = 0;
  int modelCount_ = 0;
  uint16_t mark_ = 0;
  TView view_ = ViewScore;
  TView mainView_ = ViewScore;
  std::array<QLabel*, 4> labels_{};
  std::array<QColor, 4> labelColours_{};
  QImage bitmap_;
  int bitmapTop_ = 25;
  std::vector<TModelEntry> modelView_;
};

}  // namespace vocaris
