#pragma once
// The reference-note dialog (the tuning fork's note) of the melody and
// intonation windows: a small grand staff; the note under the pointer sounds
// and is named, clicks on an accidental raise or lower it; "Yes" makes the
// last note the engine's reference note, "A 440" returns to A4. Modeless; it
// closes as soon as it loses the focus, and the engine's current note always
// returns to what it was.
//
// The owner's protocol (numbered messages to the owner's handle):
//   MsgExerciseTakeOver (0, 0)          at creation and on each activation
//   MsgDialogOpened (0, dialog handle)  at creation
//   MsgChildClosed (11, 0)              when it closes
//
// Steps are diatonic: 1 = A0, 2 = B0, 3 = C1 ... 29 = A4 ... 52 = C8.

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <memory>

#include "exercises/melody/dialog_parts.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "platform/messages.h"

class QLabel;
class QPushButton;

namespace vocaris {

class TJustavo;
class TPolyCantabo;
class TForm_SetNote;

namespace reference_rules {
// Positions under the pointer that choose a note (both staves).
constexpr int kFirstPosition = 2, kLastPosition = 16;
// The step of a position: the treble staff covers C4..C6, the bass C2..C4.
int StepOfPosition(bool treble, int position);
// The staff that shows a note when the dialog opens: 1 treble (60..84),
// 2 bass (36..59), 0 none.
int StaffOfNote(int note);
}  // namespace reference_rules

// A note staff of the dialog: the pointer chooses the note.
class TStaffAmbitus : public TStaff {
public:
  TStaffAmbitus(TForm_SetNote* dialog, int kind, TCustomCle* clef, TAlteration* accidental, int left, int top,
                int ledgerAbove, int ledgerBelow);
  int Kind;  // 1 treble, 2 bass
  int HelpContext = 2113;

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  TForm_SetNote* dialog_;
};

class TAlteration2 : public TAlteration {
public:
  TAlteration2(TForm_SetNote* dialog, int left, int top);
  int HelpContext = 2114;

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  TForm_SetNote* dialog_;
};

class TForm_SetNote : public TExerciseDialog, public TMessageReceiver {
public:
  // CreateForEngine. `engine` may be null: the dialog then plays on an
  // engine of its own.
  TForm_SetNote(WindowHandle owner, TJustavo* engine, QWidget* parent = nullptr);
  // CreateForVoices: a polyphonic generator; `startNote` is voice 1's note.
  TForm_SetNote(WindowHandle owner, uint8_t startNote, TPolyCantabo* generator, QWidget* parent = nullptr);
  ~TForm_SetNote() override;

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  TJustavo* Engine() const { return engine_; }

  void Relabel() override;
  // The pointer over a staff at y (the inherited handling follows).
  void StaffMove(TStaffAmbitus* staff, int x, int y);
  void StaffDblClick(TStaffAmbitus* staff);
  // After the inherited click changed an accidental.
  void AccidentalClicked();
  void SoundStep(uint8_t step);
  void BitBtn_DefaultClick();   // "A 440"
  void BitBtnAppliquerClick();  // "Yes"
  void BitBtnAnnulerClick();

  uint8_t SavedNote = 0;
  uint8_t ChosenNote = 69;
  uint8_t Step = 0, PreviousStep = 0;
  bool NoteFixed = false;  // an accidental was clicked: the pointer no longer moves the note
  QImage ForkPicture;
  TVoidStaff *TrebleOpening, *BassOpening, *TrebleClosing, *BassClosing;
  TCustomCle *TrebleClef, *BassClef;
  TAlteration2 *TrebleAccidental, *BassAccidental;
  TStaffAmbitus *TrebleStaff, *BassStaff;
  QLabel *Panel1, *Panel2, *Panel3, *Label1;
  QPushButton *BitBtn_Default, *BitBtnAppliquer, *BitBtnAnnuler;

protected:
  bool event(QEvent* event) override;
  void EscapePressed() override { close(); }
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void Build();
  void ShowNoteOn(TStaffAmbitus* staff, int note);
  void ClearStaves();
  // The name of a note as the staff showing it spells it.
  QString Description(int note) const;
  uint8_t EngineNote() const;
  void FormClose();

  WindowHandle owner_;
  TJustavo* engine_;
  TPolyCantabo* poly_ = nullptr;
  std::unique_ptr<TJustavo> ownEngine_;
  WindowHandle handle_ = 0;
  bool closed_ = false;
  bool sounded_ = false;
};

// Creates the dialog and shows it modeless; it frees itself when it closes.
TForm_SetNote* OpenReferenceNoteDialog(WindowHandle owner, TJustavo* engine, QWidget* parent = nullptr);

}  // namespace vocaris
