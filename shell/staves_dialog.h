#pragma once
// The small dialog "Système" in which the pupil chooses the clef and the key
// signature of the staves of the melody-dictation window or of the reading
// page of the intonation window. It shows a preview staff, highlights in the
// owner the clef or key signature being edited, writes every change straight
// into the owner's staves and, when it loses the focus or is closed, restores
// the colours and has the owner lay its staves out again; whoever opened it
// frees it. There is no cancel: every change has already reached the owner.
//
// The dialog reaches the owner's staves only through TSystemStaves, which the
// melody window (its canvas's staff system, TStaffs) and the intonation
// window (its reading page, TPage) implement.

#include <QButtonGroup>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <array>
#include <cstdint>

#include "platform/messages.h"

class QGroupBox;

namespace vocaris {

class TArmature;
class TCustomCle;
class TCustomDegradForm;
class TCustomPanel32;
class TVoidStaff;

// What the dialog needs of the staves it edits. Staff indices: 1 the upper
// staff, 2 the lower one; in a polyphonic staff system of the melody window,
// 1..4 are the voices.
class TSystemStaves {
public:
  enum class TOwnerKind { Melody, Intonation };
  virtual ~TSystemStaves() = default;

  virtual TOwnerKind OwnerKind() const = 0;
  // The melody window's polyphonic mode (up to four voices on the system).
  virtual bool Polyphonic() const { return false; }
  // The melody window's flag: a clef change goes to both staves.
  virtual bool ClefOnBothStaves() const { return false; }

  virtual int StaffCount() const = 0;               // 1 or 2
  virtual uint8_t ClefKind(int staff) const = 0;    // 2..8; 0 when the staff has no clef
  virtual int8_t KeyCount(int staff) const = 0;     // -7..7
  virtual QColor LineColor() const = 0;

  // TStaffs.SetClef / TPage.SetClef: replaces the staff's clef when the kind
  // differs; the notes, key signature and segments follow it.
  virtual void SetClef(int kind, int staff) = 0;
  // TStaffs.SetKeySignature / TPage.SetKeySignature.
  virtual void SetKeySignature(int staff, int count) = 0;
  // Highlighting: the clef by its line colour and a refresh, the key
  // signature by TArmature.SetColor and a refresh.
  virtual void SetClefColor(int staff, const QColor& colour) = 0;
  virtual void SetKeySignatureColor(int staff, const QColor& colour) = 0;
  // On closing: every note staff (staff segment of the page) of `staff` takes
  // that staff's clef again.
  virtual void ReattachStaffClef(int staff) = 0;
  // On closing, after the colours are back: the owner lays its staves out
  // again (TMeloCadre.LayoutStaves, DrawNoteNumbers and its scroll bar; or
  // TPage.SetStaffGeometry per staff, Label_Activite and TPage.Draw), enables
  // its menu item Systeme1 again and shows its canvas.
  virtual void FinishEditing() = 0;
};

class TForm_System : public QDialog, public TMessageReceiver {
public:
  static constexpr int kClientWidth = 286;
  static constexpr int kClientHeight = 301;
  static constexpr int kClefHelpContext = 2087;
  static constexpr int kKeyHelpContext = 2088;
  static constexpr int kClefTopic = 310;
  static constexpr int kKeyTopic = 41;
  static constexpr int kBothStaves = 20;  // EditedStaff: staves 1 and 2 together
  static const QColor kHighlight;         // green 0x008000
  static const QColor kCanvasHighlight;   // red, the clef chosen on the canvas
  static const QColor kFormColor;         // 8454016, light green

  // From the owner window's menu item Systeme1 (melody window in its plain
  // mode, or intonation window).
  TForm_System(TSystemStaves* staves, WindowHandle owner, QWidget* parent = nullptr);
  // From the melody window in polyphonic mode, with its number of voices (1..4).
  static TForm_System* CreateFromWindow(TSystemStaves* staves, WindowHandle owner, int voices,
                                        QWidget* parent = nullptr);
  // From a click on a clef of the melody canvas: only that clef can change.
  static TForm_System* CreateForStaff(TSystemStaves* staves, WindowHandle canvas, int staffIndex, int clefKind,
                                      QWidget* parent = nullptr);
  ~TForm_System() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle = 0;

  void Relabel();
  // Every way of closing (Escape, the close box) first restores the owner.
  void done(int result) override;

  // Handlers, as the controls call them.
  void TrackBar_CleChange(int position);
  void TrackBar_ArmureChange(int position);
  void TrackBar_CleEnter();
  void TrackBar_ArmureEnter();
  void RadioButtonSupClick();
  void RadioButtonInfClick();
  void RadioButtonBothClick();
  void RadioGroup2Click(int index);
  void BitBtnCleClick();
  void BitBtnArmatureClick();
  // Popup help of the focused track bar (F1).
  void FormHelp();

  QSlider *TrackBar_Cle, *TrackBar_Armure;
  QGroupBox *RadioGroup1, *RadioGroup2;
  QRadioButton *RadioButtonSup, *RadioButtonBoth, *RadioButtonInf;
  std::array<QRadioButton*, 4> VoiceButtons{};
  QButtonGroup* Voices;
  QWidget* Panel1;
  TCustomPanel32* Panel321;
  QLabel* Label_theory;
  QPushButton *BitBtnCle, *BitBtnArmature;
  TCustomDegradForm* DegradForm1;

  uint8_t EditedStaff = 1;
  uint8_t ClefStaffChoice = 1;
  uint8_t KeyStaffChoice = 1;
  bool EditingKey = false;
  QColor SavedColor;
  int LastClefPosition = 0;

  // The preview: left segment, clef, key signature, closing segment.
  TVoidStaff* PreviewStart() const { return previewStart_; }
  TCustomCle* PreviewClef() const { return previewClef_; }
  TArmature* PreviewKey() const { return previewKey_; }
  TVoidStaff* PreviewEnd() const { return previewEnd_; }
  bool FromCanvas() const { return fromCanvas_; }
  int VoiceCount() const { return voices_; }

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TCanvasOrigin {
    int staffIndex;
    int clefKind;
  };
  TForm_System(TSystemStaves* staves, WindowHandle owner, QWidget* parent, int voices, const TCanvasOrigin* canvas);
  void BuildControls();
  void BuildPreview();
  void PlacePreviewEnd();
  // The staves a change goes to: by the checked radio button, or the edited
  // voice in polyphonic mode; 20 stands for 1 and 2.
  std::vector<int> StavesOf(int choice) const;
  std::vector<int> RadioStaves() const;
  void HighlightClefs(int choice);
  void HighlightKeys(int choice);
  void CheckChoice(int choice);
  QColor ClefHighlight() const { return fromCanvas_ ? kCanvasHighlight : kHighlight; }
  // Restores the colours, has the owner lay out again and frees the dialog.
  void FormDeactivate();

  TSystemStaves* staves_;
  WindowHandle owner_;
  int voices_ = 0;
  bool fromCanvas_ = false;
  bool finished_ = false;
  uint8_t clefKind_ = 0;
  int8_t keyCount_ = 0;
  int staffCount_ = 1;
  TVoidStaff* previewStart_ = nullptr;
  TCustomCle* previewClef_ = nullptr;
  TArmature* previewKey_ = nullptr;
  TVoidStaff* previewEnd_ = nullptr;
};

}  // namespace vocaris
