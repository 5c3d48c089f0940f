#pragma once
// The scale dialog of the melody and intonation windows: one of nine scale
// kinds and a tonic (a reference note for the scales without a key), whether
// the reference pitch follows it, and a button to hear the scale. Modeless; it
// closes as soon as it loses the focus.
//
//   scale_rules           the kinds, the tonic lists and their selection, no window
//   TForm_Gamme           the dialog
//
// The owner's protocol (numbered messages to the owner's handle):
//   MsgDialogOpened (0, dialog handle)      at creation
//   MsgExerciseTakeOver (0, 0)              on each activation
//   MsgKeySignatureChosen (0, signature)    on "Appliquer", major and minor kinds only
//   MsgChildClosed (9, dialog handle)       on "Appliquer": the owner reads Choice()
//                                           of ScaleDialogOf(LParam) within its handler
//   MsgScaleDialogDone (0, dialog handle)   when the dialog loses the focus
// and MsgChildClosed (9, 0) to the main window when it closes.

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "exercises/engine/exercise_engine.h"
#include "exercises/melody/dialog_parts.h"
#include "platform/messages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vocaris {

namespace scale_rules {

// The nine kinds in the order of their radio buttons (3, natural minor, is
// not offered).
inline constexpr std::array<uint8_t, 9> kKinds = {1, 2, 4, 5, 6, 7, 8, 9, 10};
// Caption message of a kind (232..240); 0 for kind 3 and unknown kinds.
uint32_t KindCaption(uint8_t kind);
// Help topic of a kind's "?" button.
int KindHelpTopic(uint8_t kind);
// The steps of a kind (note count + steps above the tonic, the rest 0).
TScaleSteps KindSteps(uint8_t kind);
// Kinds 1, 2 and 4 have a key: a tonic and a key signature.
bool HasKey(uint8_t kind);

enum class TTonicList { Major, Minor, Other };
TTonicList ListOfKind(uint8_t kind);

struct TTonicItem {
  uint8_t KeyIndex;        // the spelled tonic (0 Cb .. 20 B#)
  uint32_t Message;        // its name
  uint32_t SecondMessage;  // the enharmonic name joined by "  = ", or 0
};
const std::vector<TTonicItem>& TonicItems(TTonicList list);
// The item of a list that shows `keyIndex` (its enharmonic equivalent when
// the list lacks that spelling).
int ItemOfKey(TTonicList list, uint8_t keyIndex);
// The item's text from the message table.
QString ItemText(const TTonicItem& item);

}  // namespace scale_rules

// What the owner reads after MsgChildClosed 9.
struct TScaleChoice {
  TScaleSteps Steps;
  uint8_t ScaleKind = 1;
  uint8_t KeyIndex = 1;
  bool AdaptReference = false;
};

class TForm_Gamme : public TExerciseDialog, public TMessageReceiver {
public:
  // CreateForEngine: the engine's kind, tonic and AdaptReference are shown.
  // `engine` may be null: the dialog then plays on an engine of its own.
  TForm_Gamme(WindowHandle owner, TJustavo* engine, QWidget* parent = nullptr);
  ~TForm_Gamme() override;

  MsgResult HandleMessage(uint32_t msg, WParam, LParam) override;
  WindowHandle Handle() const { return handle_; }

  // The instrument for hearing the scale (0 plays as 1).
  void SetInstrument(uint8_t program) { instrument_ = program; }
  // The owner took the exercise over again with another engine.
  void SetEngine(TJustavo* engine);
  TJustavo* Engine() const { return engine_; }

  TScaleChoice Choice() const;
  int8_t KeySignature() const { return keySignature_; }
  bool Playing() const { return playing_; }
  bool Suspended() const { return suspended_; }

  void Relabel() override;
  // Radio button click of a kind.
  void ChooseKind(uint8_t kind);
  void ComboBox1Change(int item);
  void BitBtn_OKClick();
  void BitBtn_AnnulerClick();
  void BitBtn_PlayClick();
  void BitBtn_SuspendClick();

  uint8_t ScaleKind = 1;
  uint8_t KeyIndex = 1;
  TScaleSteps Steps;
  bool HelpOpen = false;

  QGroupBox *GroupBox1, *GroupBox2;
  QButtonGroup* Kinds;
  std::array<QRadioButton*, 9> KindButtons{};
  std::array<QPushButton*, 9> KindHelp{};  // BitBtn1..BitBtn9
  QComboBox* ComboBox1;
  QCheckBox* CheckBox_Diap;
  QPushButton *BitBtn_Play, *BitBtn_Suspend, *BitBtn_OK, *BitBtn_Annuler, *BitBtnTheoria;

protected:
  bool event(QEvent* event) override;
  void EscapePressed() override { close(); }
  void closeEvent(QCloseEvent* event) override;

private:
  void OpenTopic(int topic);
  void FillTonics();
  void UpdateKindCaptions();
  void StopScale();
  void FormClose();

  WindowHandle owner_;
  TJustavo* engine_;
  std::unique_ptr<TJustavo> ownEngine_;
  WindowHandle handle_ = 0;
  uint8_t instrument_ = 0;
  int8_t keySignature_ = 0;
  bool playing_ = false, suspended_ = false, closed_ = false, filling_ = false;
};

// The scale dialog behind a MsgChildClosed 9 LParam; null when it is gone.
TForm_Gamme* ScaleDialogOf(LParam dialogHandle);

// Creates the dialog for the owner and shows it modeless; it frees itself
// when it closes.
TForm_Gamme* OpenScaleDialog(WindowHandle owner, TJustavo* engine, uint8_t instrument, QWidget* parent = nullptr);

}  // namespace vocaris
