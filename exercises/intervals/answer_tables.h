#pragma once
// The two answer tables of the interval window, both owning the question
// engine through TTableau3D:
//   TSpanivoTableau  interval names: the grid of the second to the octave;
//                    it also opens and closes intervals, plays the example
//                    file of the interval under the pointer and sets the
//                    window's help context to it.
//   TSensTableau     direction only: a downward and an upward arrow.
// Judging is the window's session flow: MarkAnswer and ClearAnswerMark go to
// the window (TIntervalWindowLink), which draws the mark through
// TTableau3D::DrawAnswerMark.

#include <QImage>
#include <QString>
#include <array>
#include <memory>

#include "exercises/intervals/interval_tables.h"
#include "exercises/intervals/interval_window_link.h"

namespace vocaris {

class TLecteurMidi;

// Help context of the window by the interval under the pointer (0..12).
int IntervalHelpContext(int interval);

class TSpanivoTableau : public TTableau3D {
public:
  // On the window's client panel; registers itself as the window's table.
  TSpanivoTableau(QWidget* panel, TIntervalWindowLink* window);
  ~TSpanivoTableau() override;

  void InitCells() override;
  void SetTexts() override;
  void BuildColumnHeaders() override;
  void BuildRowHeaders() override;
  void BuildCorner() override;
  void HoverEnter(int x, int y) override;
  void HoverLeave() override;
  void MarkAnswer(int col, int row) override;
  void ClearAnswerMark() override;

  void MouseMove(int x, int y);
  void MouseDown(Qt::MouseButton button, int x, int y);
  // Opens or closes an interval in the table and the engine; at least one
  // stays open. Closing the interval being asked draws a new question.
  void ToggleInterval(int interval);
  // Plays the example file of ExampleInterval, after closing the engine's
  // output; a missing file is told.
  void PlayExample();
  void StopExample();
  // Opens the engine's output again on the window's device (after an
  // example); OutputOpen tells whether it opened.
  bool ReopenOutput();

  std::array<uint8_t, 25> ClosedWeights{};
  std::unique_ptr<TLecteurMidi> ExamplePlayer;
  QString ExampleFile = QStringLiteral("vide");
  bool ExamplePlaying = false;
  uint8_t ExampleInterval = 0;
  TTablePopup Popup;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void DrawCorner(bool caption, const QString& value);
};

class TSensTableau : public TTableau3D {
public:
  // On the window itself, a third of its height down and a quarter across.
  TSensTableau(QWidget* window, TIntervalWindowLink* link);
  ~TSensTableau() override;

  void BuildInactiveBitmap() override;  // the dark upward arrow
  void BuildClosedBitmap() override;    // the dark downward arrow
  void InitCells() override;
  void BuildColumnHeaders() override;
  void BuildRowHeaders() override;
  void BuildCorner() override;
  void HoverEnter(int x, int y) override;
  void HoverLeave() override;
  void Relayout() override;
  void MarkAnswer(int col, int row) override;
  void ClearAnswerMark() override;

  void MouseDown(Qt::MouseButton button, int x, int y);
  // A picture of a cell's size with an arrow in the colour given.
  QImage ArrowPicture(bool up, const QColor& colour) const;

  QImage UpArrowLit, DownArrowLit;
  bool KeyAnswer = false;
  TTablePopup Popup;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  void DrawRowHeaderText(int row, const QString& text, const QColor& colour);
};

// Measures the popup for the window's owner-drawn items: 28 pixels per
// visible item, 12 per visible separator; the widest caption (with its
// shortcut) plus 20.
void MeasurePopup(TTablePopup& popup, const QFont& font);

}  // namespace vocaris
