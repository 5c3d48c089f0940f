#pragma once
// The rhythm window's pattern as the pupil makes it: whole notes, halves and
// quarters in the pattern editor (right clicks mark the figures for use as
// written), handed over as the editor closes.

#include <gtest/gtest.h>

#include <QTest>

#include "controls/tests/control_test_support.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_window.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

inline void MakePatternInEditor(TForm_Pulsaro* w) {
  EXPECT_FALSE(w->PatternAvailable());
  PointAndClick(w->ActionLabel(1));
  Settle();
  TForm_Pattern* editor = w->Dialogs().Pattern;
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  PointAndClick(editor->Cells[0][1], Qt::RightButton);
  PointAndClick(editor->Cells[1][1], Qt::RightButton);
  EXPECT_FALSE(w->PatternAvailable());  // not before the editor closes
  // Closing asks about the pattern not saved; the pupil uses it unsaved.
  Dialogs().QueueAnswer(mrNo);
  editor->Item_Close->trigger();
  Settle();
  // Back to the window, as the pupil clicks on it.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  ASSERT_TRUE(w->PatternAvailable());
  EXPECT_TRUE(w->ActionLabel(3)->isEnabled());
}

}  // namespace vocaris::testing
