#pragma once
// The vocal range found by singing. The pupil sings; the pitch detector
// reports each note, which is shown on a grand staff and on the 52-key
// keyboard, named with its octave, and lights the voice types whose range
// holds it. Each time the singer stops, the note just held widens the
// measured range and the low or high limit moves there. The limits can also
// be set and cleared with the mouse as in the range dialog. "Apply" hands the
// two limits to the owner as its vocal range. Shown modally by the melody
// window (reading activities) and the intonation window.
//
//   vocal_range::Categories   the voice types and their ranges
//   TVocalRangeRules          sung notes to limits, without a window
//   TVocalRangeOwner          what the dialog asks of the window that opens it
//   TForm_Vocal_Ambitus       the dialog
//
// Steps are diatonic: 1 = A0 ... 52 = C8 (the range dialog's keys).

#include <QDialog>
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>

#include "exercises/intervals/interval_range.h"
#include "exercises/melody/melody_range_dialog.h"
#include "notation/music_control.h"
#include "platform/messages.h"

class QLabel;

namespace vocaris {

class TJustavo;
class TShapedButton;
class TCustomCle;
class TWaveToMidiControl;

namespace vocal_range {

struct TVocalCategory {
  uint32_t Message;  // the label's text
  uint8_t Low, High;
};
// Soprano, mezzo-soprano, contralto, tenor, baritone, bass.
const std::array<TVocalCategory, 6>& Categories();
bool CategoryHolds(size_t index, int note);

// The detector listens from G1 to C8 while the dialog is open.
constexpr uint16_t kDetectorRange = 31 | (108 << 8);

}  // namespace vocal_range

// How sung notes and clicks become the two limits.
class TVocalRangeRules {
public:
  enum class TEvent { None, ShowNote, HeldNote };
  struct TResult {
    TEvent Event = TEvent::None;
    uint8_t Step = 0;  // ShowNote: the step to show; HeldNote: the held note's step
    bool NewLow = false, NewHigh = false;
  };

  // The owner's vocal range, both limits marked; nothing measured yet.
  void Open(uint8_t lowNote, uint8_t highNote);
  // A pitch report (0: the singer stopped). Notes off the engine's scale
  // (when there is an engine) and repeats of the last note are ignored; the
  // note held before a silence becomes a new low and/or high.
  TResult PitchChanged(uint8_t note, const TJustavo* engine);
  // The pointer chose a step (mouse over the staves or the keyboard).
  void Hover(uint8_t step);
  // Left button: clears the low limit, or sets it on the hovered step below
  // the high limit; right button likewise for the high limit. Clearing a
  // limit restarts its measurement from the note being sung.
  bool ClickLow();
  bool ClickHigh();
  // The range handed over: missing limits are the keyboard's ends and one
  // note becomes two a semitone apart.
  range_rules::TNoteRange Applied() const;
  uint16_t AppliedWord() const;

  TRangeKeys Keys;  // LowKey/HighKey: the low and high steps (0 / 53 = none)
  uint8_t LastNote = 0;        // last accepted sung note, 0 after silence
  uint8_t VocalLowNote = 108;  // lowest and highest notes measured
  uint8_t VocalHighNote = 21;
  uint8_t HoverStep = 0, PreviousHoverStep = 0;
};

// What the dialog asks of the window that opens it. The melody window
// implements it for its "Vocal range" item.
class TVocalRangeOwner {
public:
  virtual ~TVocalRangeOwner() = default;
  // Receives MsgExerciseTakeOver (0, 0) on each activation, and
  // MsgDialogOpened (0, the dialog's handle) at creation when
  // ReceivesDialogOpened().
  virtual WindowHandle Handle() const = 0;
  virtual bool ReceivesDialogOpened() const { return false; }
  // The engine whose scale filters the sung notes and which sounds them (the
  // melody window: its canvas's one-voice generator or the polyphonic one);
  // null: the dialog uses a plain engine (C major over the keyboard).
  virtual TJustavo* VocalRangeEngine() { return nullptr; }
  // The owner engine's current note when the dialog opens; the owner reads
  // it back from OwnerCurrentNote to restore its engine afterwards.
  virtual uint8_t CurrentNote() const = 0;
  // The stored vocal range: low byte low note, high byte high note.
  virtual uint16_t VocalRangeWord() const = 0;
  // "Apply": the window keeps the range (the melody window: SetRangeWord, then
  // its one-voice generator's range word := its RangeWord).
  virtual void SetVocalRange(uint16_t range) = 0;
  // The detector's reference-tone setting, given back to the detector when
  // the dialog closes (the dialog switches the tone off while it listens).
  virtual bool ReferenceToneOn() const { return false; }
};

class TForm_Vocal_Ambitus : public TExerciseDialog,
                            public TMessageReceiver,
                            public TRangePointer,
                            public TRangeDialogParts {
public:
  // `detector`: the owner's pitch detector; null: the dialog takes the shared
  // one (AcquireWaveToMidi) and gives it back when it closes. Either way the
  // detector reports to the dialog while it is active; the owner points it
  // back to itself afterwards.
  TForm_Vocal_Ambitus(TVocalRangeOwner* owner, TWaveToMidiControl* detector, QWidget* parent = nullptr);
  ~TForm_Vocal_Ambitus() override;

  // MsgPitchChanged, MsgCaptureSilence and MsgCapturePitch of the detector.
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
  WindowHandle Handle() const { return handle_; }

  void Relabel() override;
  // A sung note (0: silence), as the detector reports it.
  void PitchChanged(uint8_t note);
  // The pointer on a note staff or on the keyboard.
  void StaffMove(TRangeStaff* staff, int x, int y) override;
  void KeyboardMove(int key) override;
  // Names, sounds and classifies the note of a step.
  void PointNote(uint8_t step);
  void ClickLimit(Qt::MouseButton button) override;
  int MarkedLowKey() const override { return Rules.Keys.LowSet ? Rules.Keys.LowKey : 0; }
  int MarkedHighKey() const override {
    return Rules.Keys.HighSet && Rules.Keys.HighKey < kNoHighKey ? Rules.Keys.HighKey : 0;
  }
  int HoveredKey() const override { return Rules.HoverStep; }
  void BitBtnAppliquerClick();
  void BitBtnAnnulerClick();

  TJustavo* Engine() const { return engine_; }
  TWaveToMidiControl* Detector() const { return detector_; }
  bool OwnDetector() const { return ownDetector_; }
  bool CategoryLit(size_t index) const;

  TVocalRangeRules Rules;
  uint8_t OwnerCurrentNote = 0;
  QWidget* Panel7;
  QLabel* Label1;
  std::array<QLabel*, 6> CategoryLabels{};

protected:
  bool event(QEvent* event) override;
  void EscapePressed() override { BitBtnAnnulerClick(); }

private:
  void ShowLimits();
  void LightCategories(int note);

  TVocalRangeOwner* owner_;
  TJustavo* engine_ = nullptr;
  std::unique_ptr<TJustavo> ownEngine_;
  TWaveToMidiControl* detector_ = nullptr;
  bool ownDetector_ = false;
  WindowHandle handle_ = 0;
  int litNote_ = 0;
};

// Shows the dialog modally and frees it; 3 after "Apply", 2 after "Cancel".
// `ownerCurrentNote` (optional) receives the owner engine's note at opening.
int OpenVocalRangeDialog(TVocalRangeOwner& owner, TWaveToMidiControl* detector, QWidget* parent = nullptr,
                         uint8_t* ownerCurrentNote = nullptr);

}  // namespace vocaris
