#pragma once
// The editor's clef dialog: opened by a click on a clef of a cycle panel's
// staff system, it changes that staff's clef. A vertical slider chooses the
// clef (2 treble, 3..6 C clef on lines 1..4, 7 F clef on line 3, 8 F clef on
// line 4), shown beside it on a short staff and applied to the staff at once.
// The staff's clef is drawn green while the dialog is open. Modeless and on
// top; closing it tells the notify window MsgChildClosed 1190, and it frees
// itself.

#include <QDialog>
#include <QPointer>

#include "plancraft/editor_staff_system.h"
#include "platform/messages.h"

class QSlider;

namespace vocaris::plancraft {

class TForm_System : public QDialog {
public:
  // CreateForStaff.
  TForm_System(QWidget* owner, staves::TStaffs* system, int clefKind, int staffNumber);
  ~TForm_System() override;

  void TrackBar_CleChange(int kind);
  int ClefKind() const;

  WindowHandle NotifyWindow = 0;
  QSlider* TrackBar_Cle;
  QPointer<staves::TCustomCle> PreviewClef;
  staves::TVoidStaff *PreviewStart, *PreviewKeyArea, *PreviewEnd;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  void LayOutPreview();
  // The staff's clef while the system that holds it lives.
  staves::TCustomCle* StaffClef() const;

  staves::TStaffs* system_;
  int staffNumber_;
  QColor savedLineColour_;
  QPointer<staves::TCustomCle> staffClef_;
  bool closed_ = false;
};

// Opens the dialog for a staff of a system; it shows itself and lives until
// it is closed.
TForm_System* OpenClefDialog(QWidget* owner, staves::TStaffs* system, int clefKind, int staffNumber,
                             WindowHandle notifyWindow);

}  // namespace vocaris::plancraft
