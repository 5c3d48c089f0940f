#pragma once
// For tests: every text label a window shows reads over what lies behind it,
// measured on the window as drawn (its screenshot): 4.5:1, or 3:1 for large
// text (24 px, or 19 px bold). The buttons' captions are measured by their
// windows' own tests; this covers the labels, the boxes the window writes in
// and the marks around them.

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>
#include <gtest/gtest.h>

#include "controls/testing/contrast.h"

namespace vocaris::testing {

inline bool IsLargeText(const QFont& font) {
  const int px = QFontInfo(font).pixelSize();
  return px >= 24 || (font.bold() && px >= 19);
}

// One text shown by a label or a line edit (a box the window writes its
// verdicts and counts in): its ink against the window drawn without it.
template <typename TextWidget>
void ExpectTextReadable(QWidget* window, const QImage& shot, TextWidget* l) {
  if (!l->isVisible() || !l->isEnabled() || l->window() != window || l->text().trimmed().isEmpty()) return;
  const QRect area = QRect(l->mapTo(window, QPoint(0, 0)), l->size()).intersected(window->rect());
  if (area.isEmpty()) return;
  l->ensurePolished();
  const QColor ink = l->palette().color(l->foregroundRole());
  const QString text = l->text();
  {
    const QSignalBlocker quiet(l);  // the box's owner must not take the blank as an entry
    l->setText(QString());
  }
  const QImage bare = window->grab().toImage();
  {
    const QSignalBlocker quiet(l);
    l->setText(text);
  }
  const TTextContrast c = MeasureTextContrast(shot, bare, ink, area);
  if (c.InkPixels < 8) return;  // drawn in colours of its own (rich text): not this check's
  EXPECT_GE(c.Lowest, IsLargeText(l->font()) ? 3.0 : 4.5)
      << "\"" << text.toStdString() << "\" in " << window->metaObject()->className() << " (" << window->width()
      << "x" << window->height() << ")";
}

inline void ExpectLabelsReadable(QWidget* window) {
  const QImage shot = window->grab().toImage();
  for (QLabel* l : window->findChildren<QLabel*>()) ExpectTextReadable(window, shot, l);
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) ExpectTextReadable(window, shot, e);
}

}  // namespace vocaris::testing
