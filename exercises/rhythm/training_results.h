#pragma once
// The small bar graph of a rhythm question's or session's results: from left
// to right the share of missing (black), early (blue), correct (lime), late
// (red) and other (yellow) items, behind a short caption.

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QPainter;

namespace vocaris {

class TBatucaTrainingRes : public QWidget {
 public:
  // Hidden until the caller shows it. The caption keeps 8 characters.
  TBatucaTrainingRes(QWidget* owner, const QString& caption, int top, int left, int height, int width);

  // Each stores its percentage (0-100) and returns its segment's width; the
  // caller shows and repaints the graph.
  int SetMissing(uint8_t percent) { return Set(kResMissing, percent); }
  int SetLate(uint8_t percent) { return Set(kResLate, percent); }
  int SetCorrect(uint8_t percent) { return Set(kResCorrect, percent); }
  int SetEarly(uint8_t percent) { return Set(kResEarly, percent); }
  int SetOther(uint8_t percent) { return Set(kResOther, percent); }
  // The five bars in the scorer's order: missing, late, correct, early, other;
  // the graph is drawn again.
  void SetAll(const std::array<int, 5>& percents);

  // The same graph on another surface (a printed report page).
  void PrintTo(QPainter& canvas, int x, int height, int width, int y) const;

  QString Caption() const { return caption_; }
  // The caption's font on the screen: the graph's, smaller only when the
  // label could not hold it.
  QFont CaptionFont() const;
  int LabelWidth() const { return labelWidth_; }
  int BarWidth() const { return barWidth_; }
  int SegmentWidth(int which) const { return widths_[static_cast<std::size_t>(which)]; }
  uint8_t Percent(int which) const { return percents_[static_cast<std::size_t>(which)]; }
  uint8_t QuestionMark = 0;  // kept for the scorer

  static constexpr int kResMissing = 0, kResLate = 1, kResCorrect = 2, kResEarly = 3, kResOther = 4;
  // The colour of a bar on the screen or on the printed page, for the graph
  // and for the legends that explain it.
  static QColor ResultColour(int which, bool printed = false);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int Set(int which, uint8_t percent);

  QString caption_;
  int labelWidth_ = 0;
  int barWidth_ = 0;
  std::array<uint8_t, 5> percents_{};
  std::array<int, 5> widths_{};
};

}  // namespace vocaris
