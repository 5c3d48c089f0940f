#pragma once
// For tests: each title of an exercise window's menu bar answers an Alt key
// of its own ("&Activité" and "&Aide" both on Alt+A left one of them out of
// reach from the keyboard).

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <gtest/gtest.h>

namespace vocaris::testing {

inline void ExpectMenuBarKeysApart(QMainWindow& window) {
  auto* bar = qobject_cast<QMenuBar*>(window.menuWidget());
  ASSERT_NE(bar, nullptr);
  QSet<int> keys;
  for (QAction* a : bar->actions()) {
    if (!a->isVisible() || a->isSeparator() || a->text().isEmpty()) continue;
    const QKeySequence key = QKeySequence::mnemonic(a->text());
    ASSERT_FALSE(key.isEmpty()) << a->text().toStdString();
    EXPECT_FALSE(keys.contains(key[0].toCombined())) << a->text().toStdString() << " shares its Alt key";
    keys.insert(key[0].toCombined());
  }
}

}  // namespace vocaris::testing
