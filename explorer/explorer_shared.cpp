/*
 * Carries the run's language between the explorer and the report program, and builds two small
 * aids for windows: a closable note and a watch on a list's use. The language travels as a command
 * argument that one function writes and another reads back, 1 being English and 0 French. The note
 * and the watch each rest on an event filter whose parent is the widget it serves, so it is freed
 * with that widget.
 */
#include "explorer/explorer_shared.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include "explorer/explorer_messages.h"
#include "foundation/language.h"
#include "platform/help.h"

namespace vocaris {

QString ReportLanguageArgument(int language) {
  return language == 1 ? QStringLiteral("-lang=en") : QStringLiteral("-lang=fr");
}

// Only the two exact texts match; anything else gives -1, so that 0 can stand for French without
// being taken for no answer.
int LanguageOfReportArgument(const QString& argument) {
  if (argument == QLatin1String("-lang=en")) return 1;
  if (argument == QLatin1String("-lang=fr")) return 0;
  return -1;
}

void SetExplorerRunLanguage(int language) {
  SetExplorerLanguages(language == 1 ? 1 : 0);
  const QString help = QLatin1String(language == 1 ? kEnglishHelpFile : kFrenchHelpFile);
  SetCurrentHelpFileName(help);
  FollowHelpFile(help);
}

namespace {

// The note's close button sits in its top right corner, clear of the text,
// and names itself in the run's language when asked.
class TBaseNoteCloser : public QObject {
public:
  TBaseNoteCloser(QLabel* note, QToolButton* button) : QObject(note), note_(note), button_(button) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // No layout holds the button, so it is placed again at each resize: in a note 200 wide, the
    // 20-wide button goes to x = 177.
    if (watched == note_ && event->type() == QEvent::Resize)
      button_->move(note_->width() - button_->width() - 3, 3);
    if (watched == button_ && event->type() == QEvent::ToolTip) {
      // Looked up when the tip is asked for, so the name follows a language changed after the note
      // was made.
      const QString name = BaseNoteCloseText(ExplorerLanguage == 1);
      button_->setAccessibleName(name);
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), name, button_);
      return true;
    }
    return false;
  }

private:
  QLabel* note_;
  QToolButton* button_;
};

// Reports a press or a key and swallows nothing: the filter returns false, so the list still
// handles the event. `used` is called unchecked and must hold a function.
class TListUse : public QObject {
public:
  // The viewport is taken now: the list's own is not asked for while the
  // list is being destroyed and its children still send their events.
  TListUse(QAbstractScrollArea* list, std::function<void()> used)
      : QObject(list), list_(list), viewport_(list->viewport()), used_(std::move(used)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == viewport_ && event->type() == QEvent::MouseButtonPress) ||
        (watched == list_ && event->type() == QEvent::KeyPress))
      used_();
    return false;
  }

private:
  QObject* list_;
  QObject* viewport_;
  std::function<void()> used_;
};

}  // namespace

void OnListUse(QAbstractScrollArea* list, std::function<void()> used) {
  auto* filter = new TListUse(list, std::move(used));
  // Both need the filter: mouse presses arrive at the viewport, keys at the list itself.
  list->installEventFilter(filter);
  list->viewport()->installEventFilter(filter);
}

QString BaseNoteCloseText(bool english) {
  return english ? QStringLiteral("Close this note") : QStringLiteral("Fermer cette note");
}

QLabel* MakeBaseReplacedNote(QWidget* parent, std::function<void()> closed) {
  auto* note = new QLabel(parent);
  note->setObjectName(QStringLiteral("Label_BaseNote"));
  note->setWordWrap(true);
  note->setAutoFillBackground(true);
  note->setFrameShape(QFrame::Box);
  QPalette colours = note->palette();
  colours.setColor(QPalette::Window, QColor(255, 255, 200));
  colours.setColor(QPalette::WindowText, Qt::black);
  note->setPalette(colours);
  auto* close = new QToolButton(note);
  close->setObjectName(QStringLiteral("BaseNoteClose"));
  close->setAutoRaise(true);
  close->setIcon(note->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setFixedSize(20, 20);
  close->setAccessibleName(BaseNoteCloseText(ExplorerLanguage == 1));
  close->setCursor(Qt::ArrowCursor);
  // The text keeps clear of the button.
  note->setContentsMargins(8, 4, 8 + close->width(), 4);
  auto* closer = new TBaseNoteCloser(note, close);
  note->installEventFilter(closer);
  close->installEventFilter(closer);
  // Once read, the note goes; only another replacement brings it back.
  QObject::connect(close, &QToolButton::clicked, note, [note, closed = std::move(closed)] {
    // Hidden first, so that a `closed` that lays the window out finds the note already gone.
    note->hide();
    if (closed) closed();
  });
  note->hide();
  return note;
}

}  // namespace vocaris
