#pragma once
// The range dialog of the melody and intonation exercises: the pupil sets the
// note range on a grand staff and on a 52-key keyboard. The note under the
// pointer sounds, is named and lights up the instruments whose range holds
// it; a left click sets or clears the low limit, a right click the high one.
// "Apply" gives the range to the engine, snapped to the scale, or unchanged
// as the melody window's instrumental range. Shown modally by its owner.
//
//   range_rules            steps of the staves, instruments, snapping, no window
//   TMelodyRangeOwner      what the dialog asks of the melody or intonation window
//   TForm_Ambitus          the dialog
//
// Steps are diatonic: 1 = A0, 2 = B0, 3 = C1 ... 52 = C8; the limits use the
// rules of the interval range dialog (TRangeKeys).

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/context_help.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/melody/dialog_parts.h"
#include "foundation/language.h"
#include "notation/music_control.h"
#include "notation/system_mark.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

class QLabel;

namespace vocaris {

class TJustavo;
class TPolyCantabo;
class TShapedButton;
class TCustomCle;
class TForm_Ambitus;

namespace range_rules {

// Positions of the note staves that choose a step.
constexpr int kFirstPosition = 2, kLastTreblePosition = 30, kLastBassPosition = 25;
// Treble: steps 24..52 (C4..C8); bass: steps 1..24 (A0..C4).
int StepOfPosition(bool treble, int position);
// The staff and position that show a step: treble from step 24 up.
bool StepOnTreble(int step);
int PositionOfStep(int step);

struct TInstrument {
  uint32_t Message;
  uint8_t Low, High;
};
const std::array<TInstrument, 15>& Instruments();

struct TNoteRange {
  uint8_t Low = 0, High = 0;
  bool operator==(const TNoteRange&) const = default;
};
// The instrumental range of two steps: when both are one note, the high note
// rises a semitone below 96, else the low note falls one.
TNoteRange InstrumentalRange(uint8_t lowStep, uint8_t highStep);
// The range snapped inwards to the engine's scale notes; a range that closes
// up keeps two scale notes (the high one moves up below 96, else the low one
// down).
TNoteRange SnapRangeToScale(const TJustavo& engine, int low, int high);

}  // namespace range_rules

// What the range dialog asks of the melody window (and of the intonation
// window, which implements the same interface).
class TMelodyRangeOwner {
public:
  virtual ~TMelodyRangeOwner() = default;
  // Receives MsgExerciseTakeOver (0, 0) on each activation and
  // MsgChildClosed (4, 0), posted when the dialog closes.
  virtual WindowHandle Handle() const = 0;
  // The engine's new range word (low note + 256 x high note) after "Apply".
  virtual void SetRangeWord(uint16_t range) = 0;
  // "Apply" in instrumental mode: the window keeps the range as its
  // instrumental range and gives it to its one-voice generator.
  virtual void SetInstrumentalRange(uint8_t low, uint8_t high) = 0;
  // The voice overlap of the polyphonic exercise (0..10).
  virtual uint8_t VoiceOverlap() const { return 0; }
  // The range menu item may be used again (the dialog lost the focus).
  virtual void EnableRangeItem() {}
  // Whether the engine's note object takes the saved note back when the
  // dialog loses the focus (the intonation window: only once it has asked).
  virtual bool RestoreNoteOnDeactivate() const { return true; }
  // The dialog has closed: the window repaints.
  virtual void RepaintAfterDialog() {}
  // Whether the window is told of the dialog's creation (MsgDialogOpened,
  // LParam the dialog's handle): the intonation window is, the melody window
  // learns the handle from the dialog itself.
  virtual bool ReceivesDialogOpened() const { return false; }
  // In a curriculum cycle the range is the cycle's: the dialog shows it but cannot apply.
  virtual bool CurriculumMode() const { return false; }
};

class TRangeStaff;

// What the note staves and the keyboard ask of the dialog they sit in (the
// range dialog and the vocal range dialog).
class TRangePointer {
public:
  virtual ~TRangePointer() = default;
  // The pointer on a note staff or on the keyboard.
  virtual void StaffMove(TRangeStaff* staff, int x, int y) = 0;
  virtual void KeyboardMove(int key) = 0;
  virtual void ClickLimit(Qt::MouseButton button) = 0;
  // The keys the keyboard marks in the limit colours (0: none) and the hovered one.
  virtual int MarkedLowKey() const = 0;
  virtual int MarkedHighKey() const = 0;
  virtual int HoveredKey() const = 0;
};

// A note staff of the dialog: the pointer chooses the note.
class TRangeStaff : public TStaff {
public:
  TRangeStaff(QWidget* parent, TRangePointer* dialog, int kind, TCustomCle* clef, int left, int top,
              int ledgerAbove, int ledgerBelow);
  int Kind;  // 1 treble, 2 bass

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
  TRangePointer* dialog_;
};

// A limit staff: shows a limit in its colour and ignores the mouse.
class TStaffLimite : public TStaff {
public:
  TStaffLimite(QWidget* owner, TCustomCle* clef, int left, int top, int ledgerAbove, int ledgerBelow,
               const QColor& colour);

protected:
  void mouseMoveEvent(QMouseEvent*) override {}
  void mousePressEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
};

// One staff line of a range dialog, left to right: opening, clef, note
// staff, middle, the two limit staves (help 2096 and 2097 in that order),
// closing.
struct TRangeStaffLine {
  TVoidStaff* Opening = nullptr;
  TCustomCle* Clef = nullptr;
  TRangeStaff* Staff = nullptr;
  TVoidStaff* Middle = nullptr;
  TStaffLimite *Low = nullptr, *High = nullptr;
  TVoidStaff* Closing = nullptr;
};
// Builds the treble or bass line at `left` on `dialog`; `highFirst` puts the
// high limit staff before the low one.
TRangeStaffLine BuildRangeStaffLine(QWidget* dialog, TRangePointer* pointer, bool treble, int left, bool highFirst,
                                    const QColor& lowColour, const QColor& highColour);
// Joins the two lines as a grand staff: a brace and one system line from the
// treble's top line to the bass's bottom one, at the lines' left.
TSystemMark* JoinRangeStaves(QWidget* dialog, const TVoidStaff* trebleOpening);
// Builds both lines into a range dialog's staff members, joins them and pairs
// each treble staff with its bass staff.
template <class TDialog>
void BuildRangeStaves(TDialog& d, int left, bool highFirst) {
  for (bool treble : {true, false}) {
    const TRangeStaffLine l = BuildRangeStaffLine(&d, &d, treble, left, highFirst, d.LowColour, d.HighColour);
    (treble ? d.TrebleOpening : d.BassOpening) = l.Opening;
    (treble ? d.TrebleClef : d.BassClef) = l.Clef;
    (treble ? d.TrebleStaff : d.BassStaff) = l.Staff;
    (treble ? d.TrebleMiddle : d.BassMiddle) = l.Middle;
    (treble ? d.LowTreble : d.LowBass) = l.Low;
    (treble ? d.HighTreble : d.HighBass) = l.High;
    (treble ? d.TrebleClosing : d.BassClosing) = l.Closing;
  }
  d.SystemMark = JoinRangeStaves(&d, d.TrebleOpening);
  d.TrebleStaff->PairedStaff = d.BassStaff;
  d.BassStaff->PairedStaff = d.TrebleStaff;
  d.LowTreble->PairedStaff = d.LowBass;
  d.LowBass->PairedStaff = d.LowTreble;
  d.HighTreble->PairedStaff = d.HighBass;
  d.HighBass->PairedStaff = d.HighTreble;
}

// Shows a limit's step on its treble or bass limit staff and clears the
// other; nothing when the limit is not shown.
void ShowLimitOnStaves(TStaffLimite* treble, TStaffLimite* bass, uint8_t step, bool shown);
// Shows a step's note on its note staff and clears the other staff.
void ShowStepOnStaves(TRangeStaff* treble, TRangeStaff* bass, uint8_t step);

// The range dialogs' face: their font and background.
void DressRangeDialog(QDialog* dialog);
// A sunken, bold, centred value panel of a range dialog; `help` its help context.
QLabel* RangeValuePanel(QWidget* parent, const QColor& background, const QColor& text, int help);
// A label of the left panel, green and bold while it holds the note pointed at.
void LightRangeLabel(QLabel* label, bool lit);
// Whether a note staff of a range dialog chooses a step at `position`.
bool RangeStaffPositionUsed(bool treble, int position);
// The texts the two range dialogs share: the panel titles and the buttons.
void RelabelRangeColumn(QLabel* noteTitle, QLabel* limitsTitle, std::array<TShapedButton*, 4> buttons);

// The right column of a range dialog at `right`, `column` wide: the note
// panel, the limit panels (the limit colours as text on a light face, or as
// the face under yellow text) and the four buttons with their help contexts;
// the two help buttons open their pages.
template <class TDialog>
void BuildRangeColumn(TDialog& d, int right, int column, bool limitFaces, std::array<int, 4> buttonHelp);
// The keyboard, centred under the column and the left panel; the dialog
// takes its size and the middle of the screen.
template <class TDialog>
void PlaceRangeKeyboard(TDialog& d, int right, int column);
// Places a dialog in the middle of the screen.
void CentreRangeDialog(QDialog* dialog);
// The dialog's F1 topic and popup help, `answered` told of each answer; the
// owner hears of the dialog when it asks to.
template <class TOwner>
void AddRangeHelp(QDialog* dialog, TOwner* owner, WindowHandle handle, std::function<void(int, bool)> answered);

// The 52-key keyboard of the dialog (the sizes and colours of the interval
// range dialog's keyboard).
class TRangeKeyboard : public QWidget {
public:
  TRangeKeyboard(QWidget* parent, TRangePointer* dialog);
  int KeyAt(int x) const;
  void DrawKeyboard();
  QImage Picture;
  static constexpr int KeyWidth = 9, BlackKeyWidth = 5, KeyHeight = 46, BlackKeyHeight = 26;
  QColor HoverColour = QColor(0, 255, 255), HighColour = QColor(128, 128, 0), LowColour = QColor(128, 0, 0);

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  TRangePointer* dialog_;
};

// The parts the two range dialogs have alike: the limit colours, the keyboard,
// the two staff lines, the value panels, the left panel and the buttons.
struct TRangeDialogParts {
  bool HelpShown = false;
  QColor HighColour = QColor(128, 128, 0), LowColour = QColor(128, 0, 0);

  TRangeKeyboard* Keyboard;
  TVoidStaff *TrebleOpening, *BassOpening, *TrebleMiddle, *BassMiddle, *TrebleClosing, *BassClosing;
  TCustomCle *TrebleClef, *BassClef;
  TRangeStaff *TrebleStaff, *BassStaff;
  TStaffLimite *LowTreble, *LowBass, *HighTreble, *HighBass;
  TSystemMark* SystemMark = nullptr;  // the grand staff's brace and system line
  QLabel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5;
  QWidget* Panel6;
  TShapedButton *BitBtnTechno, *BitBtnTheoria, *BitBtnAnnuler, *BitBtnAppliquer;
};

class TForm_Ambitus : public TExerciseDialog,
                      public TMessageReceiver,
                      public TRangePointer,
                      public TRangeDialogParts {
public:
  // The engine whose range is set (a TPolyCantabo is recognised); null: the
  // dialog works on an engine of its own and applies to it only.
  TForm_Ambitus(TMelodyRangeOwner* owner, TJustavo* engine, bool instrumentalMode = false,
                QWidget* parent = nullptr);
  ~TForm_Ambitus() override;

  // The player of the engine's note object may report here (the melody
  // window puts this handle into its play block); nothing needs handling.
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }

  void Relabel() override;
  // The pointer on a note staff or on the keyboard chose a step.
  void StaffMove(TRangeStaff* staff, int x, int y) override;
  void KeyboardMove(int key) override;
  // Plays and names a step, lights the instruments.
  void PointNote(uint8_t step);
  void ClickLimit(Qt::MouseButton button) override;
  int MarkedLowKey() const override { return Keys.LowKey != kNoLowKey ? Keys.LowKey : 0; }
  int MarkedHighKey() const override { return Keys.HighKey < kNoHighKey ? Keys.HighKey : 0; }
  int HoveredKey() const override { return Step; }
  void BitBtnAppliquerClick();
  void BitBtnAnnulerClick();

  TJustavo* Engine() const { return engine_; }
  bool InstrumentSounds(int index) const;

  TRangeKeys Keys;  // LowKey/HighKey are LowStep/HighStep
  uint8_t Step = 0, PreviousStep = 0;
  uint8_t SavedNote = 0, SavedProgram = 0;
  bool InstrumentalMode = false;
  std::array<QLabel*, 15> InstrumentLabels{};

protected:
  bool event(QEvent* event) override;
  void EscapePressed() override { BitBtnAnnulerClick(); }
  void done(int result) override;

private:
  void ShowLimits();
  void ApplyRange();
  void FormDeactivate();
  void FormClose();
  uint8_t EngineNote() const;

  TMelodyRangeOwner* owner_;
  TJustavo* engine_;
  TPolyCantabo* poly_ = nullptr;
  std::unique_ptr<TJustavo> ownEngine_;
  WindowHandle handle_ = 0;
  bool closed_ = false;
  bool programSaved_ = false;
};

template <class TDialog>
void BuildRangeColumn(TDialog& d, int right, int column, bool limitFaces, std::array<int, 4> buttonHelp) {
  const QColor light(255, 255, 250);
  d.Panel1 = new QLabel(&d);
  d.Panel1->setGeometry(right, 12, column, 18);
  d.Panel2 = RangeValuePanel(&d, light, QColor(0, 0, 128), 2100);
  d.Panel2->setGeometry(right, 32, column, 24);
  d.Panel5 = new QLabel(&d);
  d.Panel5->setGeometry(right, 66, column, 18);
  d.Panel4 = limitFaces ? RangeValuePanel(&d, d.HighColour, Qt::yellow, 2099)
                        : RangeValuePanel(&d, light, d.HighColour, 2099);
  d.Panel4->setGeometry(right, 86, column, 24);
  d.Panel3 = limitFaces ? RangeValuePanel(&d, d.LowColour, Qt::yellow, 2098)
                        : RangeValuePanel(&d, light, d.LowColour, 2098);
  d.Panel3->setGeometry(right, 114, column, 24);
  // The shaped buttons of the control set, as in the interval range dialog.
  d.BitBtnTechno = MakeDialogButton(&d, bgNone, buttonHelp[0]);
  d.BitBtnTheoria = MakeDialogButton(&d, bgNone, buttonHelp[1]);
  d.BitBtnAnnuler = MakeDialogButton(&d, bgCancel, buttonHelp[2]);
  d.BitBtnAppliquer = MakeDialogButton(&d, bgOk, buttonHelp[3]);
  int y = 152;
  for (TShapedButton* b : {d.BitBtnTechno, d.BitBtnTheoria, d.BitBtnAnnuler, d.BitBtnAppliquer}) {
    b->setGeometry(right, y, column, 32);
    y += b == d.BitBtnTheoria ? 50 : 38;
  }
  d.BitBtnTechno->OnClick = [&d](TShapedButton&) {
    d.HelpShown = OpenHelpPage(CurrentHelpFileName(), 64) || d.HelpShown;
  };
  d.BitBtnTheoria->OnClick = [&d](TShapedButton&) {
    d.HelpShown = OpenHelpPage(CurrentHelpFileName(), 510) || d.HelpShown;
  };
  d.BitBtnAnnuler->OnClick = [&d](TShapedButton&) { d.BitBtnAnnulerClick(); };
  d.BitBtnAppliquer->OnClick = [&d](TShapedButton&) { d.BitBtnAppliquerClick(); };
}

template <class TDialog>
void PlaceRangeKeyboard(TDialog& d, int right, int column) {
  const int keyboardTop = std::max(d.Panel6->geometry().bottom(), d.BitBtnAppliquer->geometry().bottom()) + 14;
  d.Keyboard = new TRangeKeyboard(&d, &d);
  const int width = right + column + 12;
  d.Keyboard->move((width - d.Keyboard->width()) / 2, keyboardTop);
  d.setFixedSize(width, keyboardTop + d.Keyboard->height() + 12);
  CentreRangeDialog(&d);
}

template <class TOwner>
void AddRangeHelp(QDialog* dialog, TOwner* owner, WindowHandle handle, std::function<void(int, bool)> answered) {
  // F1 opens the dialog's topic; the help mode shows the popup help of a
  // panel, staff or button.
  auto* help = new TContextHelp(dialog, nullptr, TContextHelp::TPopupRange::Below2200);
  help->F1Context = [] { return 510; };
  help->Topics = {510};
  help->OnAnswered = std::move(answered);
  if (owner && owner->ReceivesDialogOpened() && owner->Handle())
    SendWindowMessage(owner->Handle(), MsgDialogOpened, 0, handle);
}

// Shows the dialog modally and frees it; its result (3 after "Apply").
int OpenMelodyRangeDialog(TMelodyRangeOwner& owner, TJustavo* engine, bool instrumentalMode,
                          QWidget* parent = nullptr);

}  // namespace vocaris
