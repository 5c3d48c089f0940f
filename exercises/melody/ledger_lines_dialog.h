#pragma once
// The ledger-lines dialog of the melody and intonation windows: how many
// ledger lines the answer staves allow above and below the staff.
// Modeless; it closes as soon as it loses the focus.
//
// The owner's protocol (numbered messages to the owner's handle):
//   MsgDialogShown (dialog handle, 0)         at creation
//   MsgLedgerLines (above x 100 + below, 0)   on "Apply"
//   MsgTheoryShown (0, dialog handle)         on "Theory"

#include <QDialog>
#include <cstdint>

#include "platform/messages.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace vocaris {

class TShapedButton;
class TCustomDegradForm;

// An entry as "Apply" reads it: a number taken modulo 256; 2 when it is not a
// number or is 13 or more.
uint8_t LedgerLinesValue(const QString& text);

// A two-character entry with its up-down arrows (0..12, no wrap).
class TLedgerEntry : public QWidget {
public:
  explicit TLedgerEntry(QWidget* parent);
  QLineEdit* Edit;
  QToolButton *Up, *Down;
  void Step(int delta);
};

class TForm_Lines : public QDialog, public TMessageReceiver {
public:
  explicit TForm_Lines(WindowHandle owner, QWidget* parent = nullptr);
  ~TForm_Lines() override;

  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }

  // The owner's current numbers, after showing the dialog.
  void SetLedgerLines(int above, int below);
  void Relabel();
  void BitBtn_AppliquerClick();
  void BitBtn_AnnulerClick();
  void BitBtntheoriaClick();

  QLabel *Label_LineSup, *Label_LineInf;
  TLedgerEntry *LineSup, *LineInf;  // Edit_Linesup with UpDown_LineSup, Edit_LineInf with UpDown_LineInf
  TShapedButton *BitBtn_Appliquer, *BitBtn_Annuler, *BitBtntheoria;
  TCustomDegradForm* Background;

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  WindowHandle owner_;
  WindowHandle handle_ = 0;
  bool closing_ = false;
};

// Creates the dialog, shows it modeless and sets the numbers; it frees
// itself when it closes. In curriculum mode the owner disables "Apply"
// (BitBtn_Appliquer->setEnabled(false)).
TForm_Lines* OpenLedgerLinesDialog(WindowHandle owner, int above, int below, QWidget* parent = nullptr);

}  // namespace vocaris
