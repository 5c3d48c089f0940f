#pragma once
// What the intonation and melody cycle panels have in common: the scale
// button with the tonic and mode names it shows, and the intervals a cycle
// uses as the range and the scale allow them.

#include <array>
#include <cstdint>
#include <functional>

#include "curriculum/cycle_packing.h"
#include "curriculum/editor/editor_controls.h"
#include "foundation/general_helpers.h"

namespace vocaris::plancraft {

// "Do bémol", "Do", ... "Si dièse" for 0..20; "" for any other index.
QString ScaleTonicName(int tonic);
// "majeur" ... "pentatonique japonais" for 1..10; "" for any other mode.
QString ScaleModeName(int mode);
// The scale button's caption: tonic name, two blanks, mode name.
QString ScaleCaption(int tonic, int mode);

// The button that shows the cycle's scale and opens the scale dialog.
class TGammeButton : public TMelo_Bouton {
public:
  explicit TGammeButton(QWidget* owner);
  // Caption; the width follows the text.
  void SetCaption(const QString& text);
  // Shows Tonic and Mode.
  void ShowScale();
  // Places the button at its share of `parent`'s client area.
  void PlaceIn(const QSize& parentSize);

  uint8_t Mode = 1;
  uint8_t Tonic = 1;
  bool ReadOnly = false;
  // Opens the scale dialog on Tonic and Mode (its OK disabled when
  // ReadOnly); the dialog reports the choice to the panel by messages.
  // Unset: the button does nothing more than show the scale again.
  std::function<void(TGammeButton&)> OpenScaleDialog;

private:
  void ClickedUp();
};

// The intervals of a cycle, flags 1..24 (index = semitones; index 0 unused).
struct TCycleIntervals {
  TFlags25 Selected{};  // used by the cycle
  TFlags25 Previous{};  // Selected before the last range rule
  TFlags25 Allowed{};   // occurs between notes of the scale
  TFlags25 Weights{};   // 10 for a selected interval, else 0
  TFlags25 Usable{};    // selected, within the range and allowed

  // Every interval selected and allowed, weight 10.
  void SelectAll();
  // Intervals up to high - low selected (usable where allowed), wider ones
  // closed.
  void RangeToIntervals(int lowNote, int highNote);
  // Every interval selected again, usable where allowed.
  void AllIntervals();
  // Closes every interval wider than high - low.
  void CloseWiderThan(int lowNote, int highNote);
  // Allowed recomputed from the scale; Selected and Weights kept. False
  // when the scale has fewer than two notes (nothing changed).
  bool AllowScale(const TScaleRecord& scale);
  // Allowed, Selected and Weights set to the scale's intervals.
  bool SelectScale(const TScaleRecord& scale);
  // Selection from a stored mask (bit k-1 set: interval k not used).
  void SelectMask(uint32_t mask);
  uint32_t Mask() const { return FlagsToMask24(Selected); }
};

// The default scale record of a new cycle: the major scale.
TScaleRecord MajorScaleRecord();

}  // namespace vocaris::plancraft
