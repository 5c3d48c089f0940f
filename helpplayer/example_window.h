#pragma once
// The example player window: a small white stay-on-top window at the right
// edge of the screen. It receives the players' notices, shows the notes of a
// scale run on a row of one-note staves (one by one as they sound, all at
// once, or highlighting each as it sounds on a replay), hosts the rhythm
// example frame, and offers the replay / suspend / resume button and the
// exit button. It closes on its exit button, on StopPlay, on the registered
// message "MidCommand" with WParam 15 (from this program or another one of
// the suite) and when the application is deactivated.

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>

#include "helpplayer/rhythm_frame.h"
#include "platform/messages.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace vocaris {
class TStaff;
class TVoidStaff;
class TCustomCle;
class TArmature;
class TAlteration;
class TLocalChannel;
}  // namespace vocaris

namespace vocaris::midvoc {

class TForm_MidVoc : public QDialog, public TMessageReceiver {
public:
  TForm_MidVoc();
  ~TForm_MidVoc() override;

  WindowHandle Handle() const { return handle_; }

  QLabel* Label_exemple = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn_Exit = nullptr;
  QScrollArea* ScrollBox1 = nullptr;

  // ---- State.
  uint8_t LedgerAbove = 3, LedgerBelow = 3;
  bool Lock = true;
  uint8_t DisplayType = 0;
  int NoteCount = 0;
  uint8_t BaseNote = 60, Preset = 1, Direction = 0;
  uint8_t LastShownNote = 0;
  int NoticeCount = 0;
  bool Paused = false;
  bool DisplayActive = false;
  uint8_t ReplayMode = 0;  // 1 scale run, 2 rhythm example
  bool StavesBuilt = false;
  uint16_t SpellingNumber = 0;
  bool NoMetronome = false;
  QString HoverText1, HoverText2, CaptionText;
  int8_t KeyCount = 0;
  uint8_t ClefKind = 2;
  bool Busy = false;
  bool Playing = false;
  uint32_t CommandMessage = 0;

  TCustomCle* Clef = nullptr;
  TArmature* KeySignature = nullptr;
  std::array<TStaff*, 14> S{};        // 1..13
  std::array<TAlteration*, 14> A{};   // 1..13
  TVoidStaff* LeftSegment = nullptr;
  TVoidStaff* RightSegment = nullptr;
  TBatucaCadre2* Frame = nullptr;

  // ---- Operations used by the exports.
  void PrepareStaves(int noteCount);
  void ShowStaves();
  void FreeStaves();
  void ClearWindowCanvas();
  void CreateRhythmFrame();
  void FreeRhythmFrame();
  void SetupRhythmExample(const TRhythmSetup& setup);
  void PlayRhythmExample();
  void PlaceAtRightEdge();
  void ShowExampleWindow();

  void ShowNoteOnStaff(uint8_t note, int k);
  void ShowAllNotes();
  void HighlightStaff(int k);
  void UnhighlightStaff(int k);
  // The position and accidental of the run's first note as the spelling
  // rules write it.
  int SpellFirstNote(int position, uint8_t note, int8_t& accidental) const;

  // Texts and glyphs of the current language.
  void Relabel();

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void ButtonClick();
  void ExitClick();
  void SetButtonGlyph(int which);  // 0 replay, 1 suspend, 2 resume
  void UpdateCaption();

  WindowHandle handle_ = 0;
  TLocalChannel* channel_ = nullptr;
  int glyph_ = 0;
};

}  // namespace vocaris::midvoc
