#pragma once
// Help pages written for a test into the test's program folder, and a
// pointer click on a link of the help window, as a reader clicks it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/help.h"
#include "platform/help_window.h"

namespace vocaris::testing {

// Writes `html` as page `name` ("12.html") of the help of `helpFile`.
inline bool WriteHelpPage(const QString& helpFile, const QString& name, const QByteArray& html) {
  const QString folder = HelpFolder(helpFile);
  if (!QDir().mkpath(folder)) return false;
  QFile file(folder + QLatin1Char('/') + name);
  return file.open(QIODevice::WriteOnly) && file.write(html) == html.size();
}

// Clicks the link whose text is `text` in the help window's page; false when
// the page shows no such text.
inline bool ClickHelpLink(THelpWindow& window, const QString& text) {
  QTextBrowser* browser = window.Browser;
  const QTextCursor found = browser->document()->find(text);
  if (found.isNull()) return false;
  QTextCursor middle(browser->document());
  middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  browser->ensureCursorVisible();
  browser->setTextCursor(middle);
  browser->ensureCursorVisible();
  const QPointF at = browser->cursorRect(middle).center();
  QWidget* viewport = browser->viewport();
  const QPointF global = viewport->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
  }
  QCoreApplication::processEvents();
  return true;
}

}  // namespace vocaris::testing
