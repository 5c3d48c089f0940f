#pragma once
// The context help of one window, as its controls ask for it. F1 answers for
// the focused control. The "What's this?" mode (the title bar's help button,
// or Shift+F1 where the window manager draws no such button) answers for the
// control or zone of the next click, once that click is over, so that the
// click itself does nothing else. A control's context is its "helpContext"
// property (the nearest one up its parents), else the context of the
// window's zone under the click, else the window's own. A context of the
// window's popup range shows its popup help, another opens its help topic,
// 0 asks for nothing. A what's-this request sent outside the mode is answered
// at once. A window whose F1 means its own topic rather than the
// focused control's says so with F1Context.

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace vocaris {

class TContextHelp : public QObject {
public:
  // Which contexts are popup help: 5000 and above (the controls' popup
  // contexts), or 1 to 2199 (windows whose topics lie above).
  enum class TPopupRange { From5000, Below2200 };

  // Watches `window` (a top-level widget) and is owned by it. `windowContext`
  // gives the window's own context each time it is needed (0 for none).
  TContextHelp(QWidget* window, std::function<int()> windowContext, TPopupRange popups = TPopupRange::From5000);

  static void SetContext(QWidget* control, int context);
  // The context of a point of the window (window coordinates).
  int ContextAt(QPoint pos) const;
  // The context of a control: its own, else its parents', else the window's.
  int ContextOf(QWidget* control) const;
  bool IsPopup(int context) const;
  // A help request for `context`: told to OnRequest, then answered; true
  // when help was shown.
  bool Request(int context);

  // Contexts of zones drawn on the window itself (window coordinates); 0 for
  // none.
  std::function<int(QPoint)> Zones;
  // Told of every help request, before it is answered.
  std::function<void()> OnRequest;
  // Told after a request for a context was answered, with whether help was
  // shown (a window that keeps a "help is open" flag).
  std::function<void(int context, bool shown)> OnAnswered;
  // When set, F1 asks for this context wherever the focus is (asked before
  // OnRequest is told).
  std::function<int()> F1Context;
  // Contexts of the popup range that open their topic all the same (a
  // control whose help is a whole page).
  QSet<int> Topics;
  // The help file whose topics open; empty: the current one.
  QString TopicFile;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Watch(QObject* object);
  QWidget* window_;
  std::function<int()> windowContext_;
  TPopupRange popups_;
  int pending_ = -1;  // the context clicked in the help mode, answered when the mode ends
};

}  // namespace vocaris
