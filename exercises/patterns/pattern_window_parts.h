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
// The colon after a label: French keeps it with its word (a no-break space).
QString PatternColon(bool french);
// A text the message table has no number for, in the interface language (or
// in French for the curriculum editor's copies).
QString PatternLiteral(const char* french, const char* english, bool frenchOnly = false);
void ApplyPatternFont(QWidget* w, int pixelSize = 13);
void CentrePatternWindow(QWidget* w);
// Makes `owner`'s window the owner of `w` for the window system (transient
// parent): `w` stays above it, and only above it, and follows it when it is
// minimised. `w` stays a window of its own for Qt (its focus and activation
// are its own). Call before showing `w`.
void KeepAboveOwner(QWidget* w, QWidget* owner);
// Width of a button for its caption, at least `minimum`.
int PatternButtonWidth(const QPushButton* b, int minimum);

}  // namespace vocaris
