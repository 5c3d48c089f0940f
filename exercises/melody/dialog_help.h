#pragma once
// The "What's this?" answer shared by the melody dialogs: a widget whose
// helpContext lies in 1..2199 shows that popup help at the pointer.

class QEvent;
class QObject;

namespace vocaris {

// Answers `event` when it is a What's-this request, whatever the context; the
// dialog's eventFilter then returns true. `popupAsked` (optional) is set when
// the widget had a context and its popup was asked for.
bool AnswerWhatsThis(QObject* watched, QEvent* event, bool* popupAsked = nullptr);

}  // namespace vocaris
