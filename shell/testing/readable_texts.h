#pragma once
// For tests: every text label a window shows reads over what lies behind it,
// measured on the window as drawn (its screenshot): 4.5:1, or 3:1 for large
// text (24 px, or 19 px bold). The buttons' captions are measured by their
// windows' own tests; this covers the labels and marks around them.

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "controls/testing/contrast.h"

namespace vocaris::testing {

inline bool IsLargeText(const QFont& font) {
  const int px = QFontInfo(font).pixelSize();
  return px >= 24 || (font.bold() && px >= 19);
}

inline void ExpectLabelsReadable(QWidget* window) {
  const QImage shot = window->grab().toImage();
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisible() || !l->isEnabled() || l->window() != window || l->text().trimmed().isEmpty()) continue;
    const QRect area = QRect(l->mapTo(window, QPoint(0, 0)), l->size()).intersected(window->rect());
    if (area.isEmpty()) continue;
    l->ensurePolished();
    const QColor ink = l->palette().color(l->foregroundRole());
    const QString text = l->text();
    l->setText(QString());
    const QImage bare = window->grab().toImage();
    l->setText(text);
    const TTextContrast c = MeasureTextContrast(shot, bare, ink, area);
    if (c.InkPixels < 8) continue;  // drawn in colours of its own (rich text): not this check's
    EXPECT_GE(c.Lowest, IsLargeText(l->font()) ? 3.0 : 4.5)
        << "\"" << text.toStdString() << "\" in " << window->metaObject()->className() << " ("
        << window->width() << "x" << window->height() << ")";
  }
}

}  // namespace vocaris::testing
