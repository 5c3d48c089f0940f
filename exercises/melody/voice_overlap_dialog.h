#pragma once
// The voice-overlap dialog of the polyphonic dictation: how far the ranges of
// neighbouring voices overlap (0..10 tenths of a voice range), shown with one
// coloured bar per voice. Modal; its result is the chosen overlap + 1.

#include <QDialog>
#include <array>
#include <cstdint>

class QLabel;
class QSlider;

namespace vocaris {

// The voice bars for an overlap, a voice count and the panel's width.
struct TVoiceBarLayout {
  int Percent = 0;   // of the whole range taken by one voice
  int BarWidth = 0;
  int BarShift = 0;  // from one bar to the next
};
TVoiceBarLayout VoiceBarLayout(int overlap, int voiceCount, int panelWidth);

class TForm_VoiceOverlap : public QDialog {
public:
  TForm_VoiceOverlap(uint8_t overlap, uint8_t voiceCount, QWidget* parent = nullptr);

  // Curriculum mode: the caption says the value cannot be modified and the
  // form turns grey (the owner ignores the result).
  void SetCurriculumMode();
  void Relabel();
  // The track bar moved.
  void TrackBar1Change(int position);
  void LayoutBars();

  uint8_t VoiceCount = 1;
  std::array<QLabel*, 5> VoiceBars{};  // 1..4
  int BarWidth = 0;
  int BarShift = 0;
  uint8_t Overlap = 0;

  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *StaticText1;
  QWidget* Panel1;
  QSlider* TrackBar1;

protected:
  void done(int result) override;
  void changeEvent(QEvent* event) override;

private:
  bool curriculum_ = false;
};

// Shows the dialog modally; the new overlap (the starting one in curriculum
// mode, where it cannot change).
uint8_t OpenVoiceOverlapDialog(uint8_t overlap, uint8_t voiceCount, bool curriculumMode, QWidget* parent = nullptr);

}  // namespace vocaris
