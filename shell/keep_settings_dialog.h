#pragma once
// The small modeless dialog in which the pupil chooses which groups of an
// exercise window's settings are kept, goes back to the defaults, or switches
// automatic saving. It decides nothing: it tells its owner window by messages.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdint>

#include "platform/messages.h"

namespace vocaris {

// Which exercise window owns the dialog; it decides the caption and which
// groups apply.
enum class TSaveParamOwnerKind { Interval, Melody, Intonation };

// Bits of the settings mask sent with the save answer.
enum TSaveParamBits : uint32_t {
  spSerieSize = 1, spAutoSave = 2, spInstrument = 4, spSystem = 8, spLineSupl = 16,
  spRange = 32, spInterMax = 64, spCadre = 128, spCommand = 256,
};

class TForm_SaveParam : public QDialog {
public:
  // The help topic that F1 opens.
  static constexpr int kHelpContext = 2106;

  // Creates the dialog for the owner window and shows it, modeless.
  TForm_SaveParam(TSaveParamOwnerKind ownerKind, WindowHandle owner, QWidget* parent = nullptr);

  uint32_t SettingsMask() const;
  // Keeps a user's name that the owner put in Label_User.
  void Relabel();
  void FormHelp();

  QLabel *Label_User, *Label1;
  QCheckBox *CheckBox_Instrument, *CheckBox_Range, *CheckBox_Command, *CheckBox_System, *CheckBox_LineSupl,
      *CheckBox_InterMax, *CheckBox_Cadre, *CheckBox_SerieSize, *CheckBox_AutoSave;
  QPushButton *Button_Save, *Button_Restore, *Button_Default;

  void Button_SaveClick();
  void Button_RestoreClick();
  void Button_DefaultClick();

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormDeactivate();
  void CloseAndFree();

  TSaveParamOwnerKind kind_;
  WindowHandle owner_;
  bool closing_ = false;
  bool notified_ = false;
};

}  // namespace vocaris
