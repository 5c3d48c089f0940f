#pragma once
// Two settings dialogs of the rhythm window. `TForm_BatucaParam` sets how the
// rhythm canvas writes and shows a series (staff, beams, rests in beams, stem
// direction, syncopated writing, double dots, glyph size, bars of the next
// series, automatic saving) and previews the writing; it reports to the
// rhythm window and to the canvas it addresses. `TForm_SignatureInit` sets
// who gives the time signature in dictation and who forms the bars, and
// reports every change to the rhythm window at once.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include "platform/messages.h"

class QPainter;

namespace vocaris {

// Bits of the display flag word (the low byte of the rhythm settings word).
enum TDisplayFlag : int {
  kDisplayBeam = 1,
  kDisplayStaff = 2,
  kDisplayRestsInBeams = 4,
  kDisplayStemsUp = 8,
  kDisplaySizeChanged = 16,
  kDisplaySyncope = 32,
  kDisplayDoubleDots = 64,
  kDisplayAutoSave = 128,
};

// The pictures beside the display options (staff, beaming, rests in beams,
// syncopated writing, double dots, stem direction), each showing the writing
// its choice gives; drawn in the column the display dialogs keep for them
// (x 239-306, y 8-252).
struct TDisplayPreview {
  bool Staff = false, Beam = false, RestsInBeams = false, Syncope = false, DoubleDots = false, StemsUp = false;
};
void PaintDisplayPreview(QPainter& p, const TDisplayPreview& options);

// The rhythm window's three preset glyph sizes.
struct TNoteSizePresets {
  int Small = 5, Middle = 9, Big = 17;
};

class TForm_BatucaParam : public QWidget, public TMessageReceiver {
public:
  // Asks the window for its values (MsgRhythmNotify 11) and applies them
  // once, so that the window and the canvas get what they already hold.
  TForm_BatucaParam(QWidget* owner, WindowHandle window, int numBar, bool autoSave, TNoteSizePresets presets,
                    WindowHandle targetCanvas = 0);
  ~TForm_BatucaParam() override;
  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
  WindowHandle Handle() const { return handle_; }

  void SetNoteSize(int size);
  void ApplyClick();
  void CancelClick();
  void Relabel();
  // The flag word of the controls as they stand.
  int FlagWord() const;

  WindowHandle Window = 0;
  WindowHandle TargetCanvas = 0;
  TNoteSizePresets Presets;
  int CurrentSize = 9, AppliedSize = 9;
  bool SizeChanged = false;

  QCheckBox *CheckBox_Staff, *CheckBox_Beam, *CheckBox_SilInBeam, *CheckBox_Syncope, *CheckBox_dbpoint,
      *CheckBoxAutosave;
  QGroupBox *GroupBox_BeamSide, *GroupBoxSize;
  QRadioButton *RadioButton_Up, *RadioButton_Down, *RadioButtonGrand, *RadioButtonMiddle, *RadioButtonSmall;
  QComboBox* ComboBox_Size;
  QLabel *Label_pixels, *Label_NumBa;
  QSpinBox* SpinEdit_NumBar;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  struct Applied {
    bool Staff, Beam, Rests, Syncope, DoubleDot, StemsUp, AutoSave;
    int Bars;
    QString SizeText;
  };
  void Remember();
  void CheckPreset(int size);
  void SizeTextChanged(const QString& text);
  WindowHandle handle_ = 0;
  Applied applied_{};
  bool settingSize_ = false;
};

// The last choice of the signature dialog: the pupil finds the time signature.
extern bool PupilFindsSignature;

class TForm_SignatureInit : public QDialog, public TMessageReceiver {
public:
  static TForm_SignatureInit* CreateWithChoice(bool autoSave, bool withoutAssistance, bool pupilFindsSignature,
                                               WindowHandle window);
  ~TForm_SignatureInit() override;
  MsgResult HandleMessage(uint32_t, WParam, LParam) override { return 0; }
  WindowHandle Handle() const { return handle_; }
  void SendGlobalMessage();
  void Relabel();

  QLabel* Label1;
  QGroupBox *RadioGroup321, *RadioGroup322;
  QRadioButton *Radio321Give, *Radio321Find, *Radio322Assist, *Radio322Alone;
  QCheckBox* CheckBox1;
  QPushButton *BitBtn1, *BitBtn2;

  void done(int result) override;

protected:
  void changeEvent(QEvent* e) override;

private:
  explicit TForm_SignatureInit(WindowHandle window);
  void GroupClick();
  WindowHandle handle_ = 0, window_ = 0;
  bool closed_ = false;
};

}  // namespace vocaris
