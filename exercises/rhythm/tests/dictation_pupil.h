#pragma once
// A rhythm dictation as the pupil writes it: the series heard is written on
// the copy with the value chooser's own glyphs, one click each, and the
// window's buttons are clicked only while they are shown: a button the pupil
// cannot see cannot be clicked.

#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <vector>

#include "controls/tests/control_test_support.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "notation/val_draw.h"

namespace vocaris::testing {

// A widget the pupil sees, clicked; false, and nothing clicked, when it is
// not shown.
[[nodiscard]] inline bool ClickShown(QWidget* w) {
  if (w == nullptr || !w->isVisible()) return false;
  PointAndClick(w);
  Settle();
  return true;
}

// The chooser's glyphs that choose `value`: its base value, then its dot,
// double dot or triplet. Empty when the chooser has no such value.
inline std::vector<int> ChooserGlyphsFor(float value) {
  for (int k = 1; k <= 8; ++k) {
    const float base = 1536.0F / static_cast<float>(1 << (k - 1));
    const struct {
      float value;
      int modifier;
    } forms[] = {{base, 0}, {base * 1.5F, 12}, {base * 1.75F, 13}, {base * 2.0F / 3.0F, 14}};
    for (const auto& f : forms)
      if (std::fabs(f.value - value) < 0.01F) return f.modifier ? std::vector<int>{k, f.modifier} : std::vector<int>{k};
  }
  return {};
}

// The series the window dictates, written on the copy with the value
// chooser (opened from the writing box's label when it is not up); with
// `right` false, the last value is written halved.
inline void WriteWithTheChooser(TForm_Pulsaro* w, bool right) {
  const TRhythmList model = w->Canvas->List;
  ASSERT_GT(model.Count, 0);
  TForm_ValSelect* chooser = w->Dialogs().ValSelect;
  ASSERT_NE(chooser, nullptr);
  if (!chooser->isVisible()) ASSERT_TRUE(ClickShown(w->ActionLabel(4))) << "the writing box's label is not shown";
  ASSERT_TRUE(chooser->isVisible());
  for (int i = 1; i <= model.Count; ++i) {
    const TSeriesEntry& item = model.Items[static_cast<size_t>(i)];
    const float value = !right && i == model.Count ? item.Value / 2 : item.Value;
    const std::vector<int> glyphs = ChooserGlyphsFor(value);
    ASSERT_FALSE(glyphs.empty()) << "no glyph writes " << value;
    for (int tag : glyphs) ASSERT_TRUE(ClickShown(chooser->Glyphs[static_cast<size_t>(tag)])) << tag;
    ASSERT_TRUE(ClickShown(chooser->Glyphs[item.Flag == 1 ? 11 : 10]));  // "rest" or "note" writes it
  }
  ASSERT_EQ(w->Canvas->Copy()->List.Count, model.Count);
}

}  // namespace vocaris::testing
