#pragma once
// The editor's scale dialog: the scale kind of an intonation or melody cycle
// and its tonic (a reference note for the kinds without a key), with the
// editor's tables of note names and scale-kind names. Modal; confirming gives
// 4 and tells the main window (MsgChildClosed 9 with kind x 65536 + note
// index, then 10 with the address of the scale record); cancelling gives 1
// and, unless the confirm button is disabled (a read-only panel), tells the
// main window MsgChildClosed 9 with 0.

#include <QDialog>
#include <array>
#include <optional>
#include <vector>

#include "foundation/general_helpers.h"
#include "platform/messages.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vocaris::plancraft {

// "Do bémol" .. "Si dièse" for the spelled notes 0..20; empty otherwise.
QString GammeNoteName(int index);
// "majeur" .. "pentatonique japonais" for the kinds 1..10; empty otherwise.
QString GammeKindName(int kind);

// One entry of the dialog's note list and the spelled note it stands for.
struct TGammeEntry {
  QString Text;
  int Index;
};
// The note list of a kind: major (1), minor (2, 3, 4), or one entry per
// sound (5..10).
std::vector<TGammeEntry> GammeNoteList(int kind);
// The entry that shows a spelled note: its own, or the entry of the same
// sound when the list does not spell it that way.
int GammeEntryOfIndex(int kind, int index);

struct TGammeChoice {
  int Kind = 1;
  int NoteIndex = 1;
  TScaleRecord Scale;
};

class TForm_Gamme : public QDialog, public TMessageReceiver {
public:
  // The kinds in the order of their radio buttons (3 is not offered).
  static constexpr std::array<int, 9> kKinds = {1, 2, 4, 5, 6, 7, 8, 9, 10};

  // CreateForKind: keeps the kind and the note and shows them.
  TForm_Gamme(QWidget* owner, int kind, int noteIndex);
  ~TForm_Gamme() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  void KindClick(int kind);
  void ComboBox1Change(int entry);
  void BitBtn_OKClick();
  void BitBtn_AnnulerClick();

  TGammeChoice Choice() const { return {Kind, NoteIndex, Scale}; }

  int Kind = 1;
  int NoteIndex = 1;
  TScaleRecord Scale;

  QGroupBox *GroupBox1, *GroupBox2;
  QButtonGroup* Kinds;
  std::array<QRadioButton*, 9> KindButtons{};  // RadioButton_Maj .. RadioButton_Autre
  QComboBox* ComboBox1;
  QPushButton *BitBtn_OK, *BitBtn_Annuler;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

private:
  void FillNotes();
  bool filling_ = false;
};

// Opens the dialog modally; the choice when confirmed, nothing when
// cancelled. `readOnly` disables the confirm button.
std::optional<TGammeChoice> ChooseScale(QWidget* owner, int kind, int noteIndex, bool readOnly = false);

}  // namespace vocaris::plancraft
