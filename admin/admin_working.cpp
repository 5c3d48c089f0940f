#include "admin/admin_working.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

namespace vocaris {

namespace {
// Hides the note as soon as another window of the program is shown.
class TNoteWatch : public QObject {
public:
  TNoteWatch(QLabel* note) : note_(note) { QCoreApplication::instance()->installEventFilter(this); }

protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object != note_ && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
      note_->hide();
    return false;
  }

private:
  QLabel* note_;
};
}  // namespace

TAdminWorking::TAdminWorking(QWidget* over, const QString& text) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  if (!over || !over->isVisible()) return;
  QWidget* window = over->window();
  note_ = new QLabel(text, window, Qt::Tool | Qt::FramelessWindowHint);
  note_->setObjectName(QStringLiteral("AdminWorkingNote"));
  note_->setAttribute(Qt::WA_ShowWithoutActivating);
  note_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  note_->setMargin(16);
  note_->setFrameStyle(QFrame::Box | QFrame::Plain);
  note_->setAutoFillBackground(true);
  note_->setFixedWidth(qMin(420, qMax(240, window->width() - 40)));
  note_->adjustSize();
  note_->move(window->geometry().center() - note_->rect().center());
  note_->show();
  note_->raise();
  watch_ = new TNoteWatch(note_);
  // Drawn now: the work that follows holds the interface thread.
  note_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TAdminWorking::~TAdminWorking() {
  delete watch_;
  delete note_;
  QGuiApplication::restoreOverrideCursor();
}

}  // namespace vocaris
