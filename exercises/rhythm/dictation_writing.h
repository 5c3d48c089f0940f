#pragma once
// The dictation's writing box: the controls beside the pupil's copy (the
// writing mode, with assistance or with the bar lines written by the pupil;
// who gives the time signature, and the label that shows or hides that
// choice; the solution's notice) and, while the pupil finds the time
// signature, the question on the copy with the pupil's answer in blue.
//
// The box knows nothing of the window that holds it: the pupil's choices go
// to its host, and the window tells it what to show.

#include <QObject>
#include <QRect>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/messages.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;

namespace vocaris {

class TBatucaCadre;

// What the box reports of the pupil's clicks.
class TDictationWritingHost {
 public:
  // 0 with assistance, 1 the pupil writes the bar lines.
  virtual void WritingModeChosen(int item) = 0;
  // True when the pupil finds the time signature, false when it is given.
  virtual void SignatureChoiceChosen(bool pupilFinds) = 0;

 protected:
  ~TDictationWritingHost() = default;
};

class TDictationWriting : public QObject {
 public:
  // The mode group and the notice on `page`, the signature choice over the
  // canvas's `canvasBox`, its label on the `header`; checked as the settings
  // say.
  TDictationWriting(TDictationWritingHost& host, QWidget* page, QWidget* canvasBox, QWidget* header,
                    bool withoutAssistance, bool pupilFindsSignature);

  QGroupBox* ModeGroup = nullptr;
  std::array<QRadioButton*, 2> ModeItems{};
  QGroupBox* SignatureGroup = nullptr;
  QRadioButton *GiveItem = nullptr, *FindItem = nullptr;
  QLabel* SignatureChoice = nullptr;  // shows or hides the signature group
  QLabel* SolutionNotice = nullptr;

  // `settled`: the signature of this series is known; the label says so.
  void Relabel(bool settled);
  void FitSignatureGroup();
  // The mode group over the origin group, in its font; the labels in the
  // font of the series' name, the choice's label right of the bar count.
  void LayOut(const QWidget& originGroup, const QWidget& nameLabel, const QRect& barCount);
  // The choice's label: 536 settled, 535 the group shown, 534 hidden.
  void ShowChoiceText(uint32_t text);

  // ---- the time signature found by the pupil
  // The question written on the copy, the answer "?/?" on its staff.
  void AskSignature(TBatucaCadre& copy, int pageWidth);
  // The question drawn again on the copy (cleared, at its size), the
  // answer so far kept.
  void DrawQuestion(TBatucaCadre& copy, int pageWidth);
  // What the time-signature chooser reports (kinds 1 to 5) becomes the answer.
  void TakeChooserAnswer(WParam kind, LParam word, TBatucaCadre& copy, int pageWidth);
  // Centred on the middle line of the copy's staff, like a time signature.
  void PlaceAnswer(const TBatucaCadre& copy, int pageWidth);
  void HideAnswer();
  bool AnswerShown() const;
  // The question stands on the copy, whether the copy is on the screen or
  // behind the model's view: asked and neither judged nor skipped.
  bool Asking() const;
  // Numerator, denominator (99/99 none yet).
  std::pair<int, int> Answer() const { return {numerator_, denominator_}; }
  const QLabel* AnswerLabel() const { return answer_; }

 private:
  TDictationWritingHost& host_;
  QLabel* answer_ = nullptr;
  int numerator_ = 99, denominator_ = 99;
};

}  // namespace vocaris
