#pragma once
// The editor's voice-overlap dialog: how far the ranges of adjacent voices of
// a melody cycle overlap (0..10 tenths), shown as one coloured bar per voice
// across the cycle's whole range. Modal; its result is the chosen overlap + 1.

#include <QDialog>
#include <array>

class QLabel;
class QSlider;

namespace vocaris::plancraft {

// Width and shift of the voice bars for an overlap (0..10), a voice count
// and the width of the bars' panel.
struct TOverlapBars {
  int Width = 0;
  int Shift = 0;
};
TOverlapBars OverlapBarLayout(int overlap, int voices, int panelWidth);

class TForm_VoiceOverlap : public QDialog {
public:
  // CreateForVoices.
  TForm_VoiceOverlap(QWidget* owner, int overlap, int voices);

  void TrackBar1Change(int position);
  void LayoutBars();

  int Overlap = 0;
  int Voices = 1;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  QWidget* Panel1;
  std::array<QLabel*, 4> VoiceBars{};
  QSlider* TrackBar1;
  QLabel* StaticText1;

protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// Opens the dialog modally and gives the overlap chosen when it closed.
int ChooseVoiceOverlap(QWidget* owner, int overlap, int voices);

}  // namespace vocaris::plancraft
