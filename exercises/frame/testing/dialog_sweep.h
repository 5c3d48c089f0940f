#pragma once
// For tests: every window an exercise window's menu items open, opened from
// the item and again from its shortcut, and closed each way a user closes
// one: its OK button, its Cancel button, Escape, and the window manager's
// close (a close request on the window, as the window system delivers it).
// The dialogs run modally for real (not through the scripted answerer), so
// what happens when a dialog ends and frees itself is what a pupil gets.

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <QWindow>
#include <functional>
#include <set>

#include "platform/dialogs.h"
#include "platform/testing/test_env.h"

namespace vocaris::testing {

enum class TCloseWay { Ok, Cancel, Escape, CloseBox };

inline QString CloseWayName(TCloseWay way) {
  switch (way) {
    case TCloseWay::Ok: return QStringLiteral("OK");
    case TCloseWay::Cancel: return QStringLiteral("Cancel");
    case TCloseWay::Escape: return QStringLiteral("Escape");
    case TCloseWay::CloseBox: return QStringLiteral("close box");
  }
  return {};
}

// One window seen: the item that opened it, how, and how it was closed.
struct TDialogSeen {
  QString item;
  QString window;
  bool byShortcut = false;
  TCloseWay way = TCloseWay::CloseBox;
  bool wayApplied = false;  // the window had that way (a Cancel button, say)
  bool closed = false;      // gone after that way (or, failing it, the close box)
};

// The menu bar's items, submenus walked, separators and submenu titles left out.
inline QList<QAction*> MenuItems(const QMainWindow& window) {
  QList<QAction*> items;
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    for (QAction* a : actions) {
      if (a->isSeparator()) continue;
      if (a->menu()) walk(a->menu()->actions());
      else items.append(a);
    }
  };
  walk(window.menuBar()->actions());
  return items;
}

inline QString PlainCaption(QString text) { return text.remove(QLatin1Char('&')).trimmed().toLower(); }

// Clicks the window's button for `way` (OK or Cancel); false when it has none.
inline bool PushButtonFor(QWidget& window, TCloseWay way) {
  const bool ok = way == TCloseWay::Ok;
  for (QDialogButtonBox* box : window.findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : box->buttons()) {
      const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
      const bool fits = ok ? (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole)
                           : (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole);
      if (fits && b->isVisible() && b->isEnabled()) {
        b->click();
        return true;
      }
    }
  static const QStringList kOk{"ok", "valider", "appliquer", "apply"};
  static const QStringList kCancel{"annuler", "cancel"};
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !b->isEnabled() || qobject_cast<QDialogButtonBox*>(b->parentWidget())) continue;
    if ((ok ? kOk : kCancel).contains(PlainCaption(b->text()))) {
      b->click();
      return true;
    }
  }
  return false;
}

// The window manager's close: a close request on the native window.
inline void CloseByWindowManager(QWidget& window) {
  if (QWindow* handle = window.windowHandle()) {
    QCloseEvent close;
    QApplication::sendEvent(handle, &close);
  } else {
    window.close();
  }
}

class TDialogSweep {
public:
  // `skip`: items the sweep leaves alone (those that leave the activity or
  // the window, start playing, or reach outside the program).
  TDialogSweep(QMainWindow& window, std::function<bool(QAction*)> skip) : window_(&window), skip_(std::move(skip)) {}

  // Every item, from the menu; an item that opens a window is then opened
  // again by each way of closing, and by its shortcut when it has one.
  // Returns false when the exercise window went away.
  bool Run() {
    for (QAction* a : MenuItems(*window_)) {
      if (!window_) return false;
      if (!a->isVisible() || !a->isEnabled() || (skip_ && skip_(a))) continue;
      const QString item = PlainCaption(a->text());
      const bool checked = a->isChecked();
      if (!OpenAndClose(a, false, TCloseWay::CloseBox, item)) {
        // Not a dialog item: a check item is put back as it was.
        if (window_ && a->isCheckable() && a->isChecked() != checked && a->isEnabled()) a->trigger();
        continue;
      }
      for (TCloseWay way : {TCloseWay::Ok, TCloseWay::Cancel, TCloseWay::Escape}) {
        if (!window_ || !a->isEnabled()) break;
        OpenAndClose(a, false, way, item);
      }
      if (!a->shortcut().isEmpty())
        for (TCloseWay way : {TCloseWay::Ok, TCloseWay::Cancel, TCloseWay::Escape, TCloseWay::CloseBox}) {
          if (!window_ || !a->isEnabled()) break;
          if (!OpenAndClose(a, true, way, item)) ShortcutsThatOpenedNothing.append(item);
        }
    }
    return !window_.isNull();
  }

  QList<TDialogSeen> Seen;
  QStringList ShortcutsThatOpenedNothing;
  // Windows still open after their way and the close box.
  QStringList LeftOpen;

  // Every window the sweep opened was closed by each way, and every shortcut
  // opened what its item opens.
  void ExpectEachWayClosedEveryWindow() const {
    EXPECT_TRUE(LeftOpen.isEmpty()) << LeftOpen.join(" | ").toStdString();
    EXPECT_TRUE(ShortcutsThatOpenedNothing.isEmpty()) << ShortcutsThatOpenedNothing.join(" | ").toStdString();
  }

  // The items that opened a window, each once.
  QStringList DialogItems() const {
    QStringList items;
    for (const TDialogSeen& s : Seen)
      if (!items.contains(s.item)) items.append(s.item);
    return items;
  }

private:
  static bool Counts(QWidget* w) {
    if (!w->isWindow() || !w->isVisible() || qobject_cast<QMenu*>(w)) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
  }
  std::set<QWidget*> OpenWindows() const {
    std::set<QWidget*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (Counts(w)) open.insert(w);
    return open;
  }

  // Closes by `way` each window open now that was not open before.
  void CloseNew(const std::set<QWidget*>& before, TCloseWay way, bool byShortcut, const QString& item,
                int& count) {
    // Closing one window may free others: each is followed through a guard.
    QList<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets()) open.append(w);
    for (const QPointer<QWidget>& p : open) {
      QWidget* w = p.data();
      if (!w || !Counts(w) || before.count(w) || w == window_ || handled_.count(w)) continue;
      handled_.insert(w);
      QPointer<QWidget> guard(w);
      TDialogSeen seen{item, w->windowTitle(), byShortcut, way, true, false};
      ++count;
      switch (way) {
        case TCloseWay::Ok:
        case TCloseWay::Cancel: seen.wayApplied = PushButtonFor(*w, way); break;
        case TCloseWay::Escape:
          QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
          break;
        case TCloseWay::CloseBox: CloseByWindowManager(*w); break;
      }
      QApplication::processEvents();
      if (guard && guard->isVisible()) {
        // That way did not close it (no such button, say): the close box does.
        CloseByWindowManager(*guard);
        QApplication::processEvents();
      }
      seen.closed = !guard || !guard->isVisible();
      if (!seen.closed) LeftOpen.append(item + QStringLiteral(": ") + seen.window);
      Seen.append(seen);
    }
  }

  // Opens `a` and closes what it opens; true when it opened a window.
  bool OpenAndClose(QAction* a, bool byShortcut, TCloseWay way, const QString& item) {
    const std::set<QWidget*> before = OpenWindows();
    handled_.clear();
    int count = 0;
    QTimer closer;
    closer.setInterval(15);
    bool busy = false;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (busy) return;
      busy = true;
      CloseNew(before, way, byShortcut, item, count);
      busy = false;
    });
    // Dialogs run for real, modally, rather than through the answerer.
    Dialogs().SetDialogHandler([](QDialog& d) { return d.exec(); });
    closer.start();
    if (byShortcut) {
      window_->activateWindow();
      window_->raise();
      QApplication::processEvents();
      QTest::keySequence(window_, a->shortcut());
    } else {
      a->trigger();
    }
    for (int i = 0; i < 5 && window_; ++i) {
      QApplication::processEvents();
      busy = true;
      CloseNew(before, way, byShortcut, item, count);
      busy = false;
    }
    closer.stop();
    Dialogs().SetDialogHandler(nullptr);
    QApplication::processEvents();
    return count > 0;
  }

  QPointer<QMainWindow> window_;
  std::function<bool(QAction*)> skip_;
  std::set<QWidget*> handled_;
};

}  // namespace vocaris::testing
