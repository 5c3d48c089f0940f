#pragma once
// A comment typed in Plancraft that the base refused (held by another
// program, or replaced at its name): the teacher's words are not lost.

#include <QString>

namespace vocaris::plancraft {

// What becomes of the refused comment: `stays` when the window goes on
// showing it in its editor (the teacher stays on its row), else it is only
// on the clipboard.
QString CommentNotSavedText(bool stays, bool english);

// Copies `typed` to the clipboard and says why the comment was not saved
// (`why`) and what became of it, in the editor's language (French).
void SayCommentNotSaved(const QString& why, const QString& typed, bool stays);

}  // namespace vocaris::plancraft
