/*
 * Runs a modeless clef chooser in which a slider value drives both a preview and the clef of the
 * staff that was clicked. Each value passes through TrackBar_CleChange, which rebuilds the preview
 * clef, lays the preview out again and then replaces the staff's clef. The staff's clef is held
 * through a QPointer, so it reads as null once that clef is deleted, and the staff is then left
 * alone. closeEvent ends the work: it restores the clef's colour and tells the notify window,
 * once.
 */
#include "plancraft/clef_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSlider>

#include "foundation/language.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr int kClefDialogTopLine = 60, kClefDialogSpacing = 12, kClefDialogLineWidth = 1;
const QColor kClefDialogGreen(0, 128, 0);

}  // namespace

TForm_System::TForm_System(QWidget* owner, staves::TStaffs* system, int clefKind, int staffNumber)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      system_(system),
      staffNumber_(staffNumber) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Système"));
  setProperty("helpContext", 2111);
  setAutoFillBackground(true);

  // The staff's clef turns green while the dialog is open.
  staffClef_ = system_ ? system_->Clef(staffNumber_) : nullptr;
  if (staffClef_) {
    // Kept from the first clef only. At closing it goes to whichever clef then stands on the
    // staff, because TrackBar_CleChange may have replaced this one.
    savedLineColour_ = staffClef_->LineColor;
    staffClef_->LineColor = kClefDialogGreen;
    staffClef_->Draw();
  }

  TrackBar_Cle = new QSlider(Qt::Vertical, this);
  TrackBar_Cle->setRange(2, 8);
  TrackBar_Cle->setSingleStep(1);
  TrackBar_Cle->setPageStep(1);
  TrackBar_Cle->setTickInterval(1);
  TrackBar_Cle->setTickPosition(QSlider::TicksBothSides);
  TrackBar_Cle->setInvertedAppearance(true);  // the treble clef at the top
  // Makes the Up key lower the value, so that the handle moves up on the inverted scale.
  TrackBar_Cle->setInvertedControls(true);
  TrackBar_Cle->setProperty("helpContext", 2087);
  TrackBar_Cle->setGeometry(8, kClefDialogTopLine - 30, 33, 102);
  // A kind outside the slider's range is brought to its nearest end: 1 becomes 2 and 9 becomes 8.
  const int kind = std::clamp(clefKind, 2, 8);
  TrackBar_Cle->setValue(kind);

  // The preview: a staff segment, the clef, an empty key signature, a
  // longer segment.
  const QColor background = palette().color(QPalette::Window);
  auto segment = [&](int width, int left) {
    auto* s = new staves::TVoidStaff(this, kClefDialogLineWidth, kClefDialogSpacing, width, kClefDialogTopLine, left);
    s->BackgroundColor = background;
    return s;
  };
  PreviewStart = segment(10, 52);
  PreviewKeyArea = segment(150, PreviewStart->RightEdge);
  PreviewEnd = segment(50, PreviewKeyArea->RightEdge);
  // Called by hand because the slider is connected only below. Kind 2 would emit nothing anyway,
  // being already the value after setRange.
  TrackBar_CleChange(kind);
  setFixedSize(PreviewEnd->RightEdge + 16, kClefDialogTopLine + 96);
  connect(TrackBar_Cle, &QSlider::valueChanged, this, [this](int k) { TrackBar_CleChange(k); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

TForm_System::~TForm_System() = default;

int TForm_System::ClefKind() const { return TrackBar_Cle->value(); }

staves::TCustomCle* TForm_System::StaffClef() const {
  // A system freed or rebuilt while the dialog was open takes its clefs
  // with it; the dialog then leaves the panel alone.
  return staffClef_.data();
}

void TForm_System::LayOutPreview() {
  if (!PreviewClef) return;
  staves::SetVoidStaffLeft(PreviewKeyArea, PreviewClef->RightEdge);
  staves::SetVoidStaffLeft(PreviewEnd, PreviewKeyArea->RightEdge);
  setFixedWidth(PreviewEnd->RightEdge + 16);
}

void TForm_System::TrackBar_CleChange(int kind) {
  // The QPointer becomes null by itself here; on the first call it is null already, and deleting
  // null does nothing.
  delete PreviewClef.data();
  PreviewClef = staves::CreateClefOfKind(kind, this, kClefDialogLineWidth, kClefDialogSpacing, kClefDialogTopLine,
                                         PreviewStart->RightEdge, nullptr);
  if (PreviewClef) {
    PreviewClef->BackgroundColor = palette().color(QPalette::Window);
    // A child created after its parent is on screen stays hidden until it is shown.
    PreviewClef->show();
  }
  LayOutPreview();
  // system_ is a plain pointer that cannot tell whether the system still exists, so the tracked
  // clef is tested first and stands for it.
  if (StaffClef() && system_) {
    system_->ReplaceClef(kind, staffNumber_);
    staffClef_ = system_->Clef(staffNumber_);
  }
}

// Escape arrives here; going through close() makes it pass closeEvent, and so restore the colour
// and notify.
void TForm_System::reject() { close(); }

void TForm_System::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    if (staves::TCustomCle* clef = StaffClef()) {
      clef->LineColor = savedLineColour_;
      clef->Draw();
    }
    if (NotifyWindow) SendWindowMessage(NotifyWindow, MsgChildClosed, 1190, 0);
  }
  // Not the dialog's own close handling, which would reject (and so close)
  // once more.
  event->accept();
}

void TForm_System::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelpPage(CurrentHelpFileName(), 2111);
    return;
  }
  QDialog::keyPressEvent(event);
}

TForm_System* OpenClefDialog(QWidget* owner, staves::TStaffs* system, int clefKind, int staffNumber,
                             WindowHandle notifyWindow) {
  // The dialog deletes itself on closing, so the returned pointer must not be used after that.
  auto* dialog = new TForm_System(owner, system, clefKind, staffNumber);
  dialog->NotifyWindow = notifyWindow;
  dialog->show();
  return dialog;
}

}  // namespace vocaris::plancraft
