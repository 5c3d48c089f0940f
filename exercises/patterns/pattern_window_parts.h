#pragma once
// Small pieces shared by the windows of the rhythm material: their font,
// placing them, buttons wide enough for either language, and the texts of
// the message table.

#include <QString>

class QPushButton;
class QWidget;

namespace vocaris {

QString PatternText(int number);
// The curriculum editor's copies of these windows speak French whatever the
// user's language.
QString PatternText(int number, bool french);
// A text the message table has no number for, in the interface language (or
// in French for the curriculum editor's copies).
QString PatternLiteral(const char* french, const char* english, bool frenchOnly = false);
void ApplyPatternFont(QWidget* w, int pixelSize = 13);
void CentrePatternWindow(QWidget* w);
// Width of a button for its caption, at least `minimum`.
int PatternButtonWidth(const QPushButton* b, int minimum);

}  // namespace vocaris
