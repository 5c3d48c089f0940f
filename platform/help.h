#pragma once
// Help of the suite: local HTML pages per topic in a help folder beside the
// program, shown in the program's help window (platform/help_window.h);
// popup help in a tooltip-style window; web pages in the desktop's browser.
// Help that cannot be shown is said in a box. Tests install a THelpRecorder,
// which keeps each request instead of opening anything.

#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace vocaris {

// The folder of a help file's pages: SuiteDataFolder()/help/<file's base name>
// ("Vocaris.chm" gives help/Vocaris).
QString HelpFolder(const QString& helpFile);
// The page of a topic (<topic>.html, index.html for topic 0), or empty when
// there is none.
QString HelpTopicPage(const QString& helpFile, int topic);
// The popup text of a help context (popup/<context>.txt, UTF-8), or empty.
QString HelpPopupText(const QString& helpFile, int context);

// Whether the help of that file is installed (its contents page is there).
bool HelpPresent(const QString& helpFile);
// Opens the topic's page in the help window, or the contents page when the
// topic has none; false only when that help is not installed at all (a box
// says so) or its page cannot be read.
bool OpenHelpPage(const QString& helpFile, int topic);
// Opens the topic's page as OpenHelpPage does, at the paragraph `anchor`
// names (an element's id in the page) when it has one; the page's top when
// the anchor is empty or not found.
bool OpenHelpPageAt(const QString& helpFile, int topic, const QString& anchor);
// The page <name>.html of a help file (a program's page that has no topic
// number), or empty when there is none or the name is not a plain one.
QString HelpNamedPage(const QString& helpFile, const QString& name);
// Opens that page as OpenHelpPage opens a topic's (the contents page when
// it is missing).
bool OpenNamedHelpPage(const QString& helpFile, const QString& name);
// The help window, when one is open, shows its topic in `helpFile` when that
// is the same help in another language ("Vocaris.chm", "Vocaris_eng.chm").
void FollowHelpFile(const QString& helpFile);

// Links of help pages with a scheme of the program's own ("vocarmid:...")
// go to the handler registered for it; false from the handler is said in a
// box. An empty handler removes the scheme's.
using THelpLinkHandler = std::function<bool(const QUrl&)>;
void SetHelpLinkHandler(const QString& scheme, THelpLinkHandler handler);
THelpLinkHandler HelpLinkHandler(const QString& scheme);
// Shows the context's popup text at `where` (global); false when there is none.
bool ShowHelpPopup(const QString& helpFile, int context, const QPoint& where);
// F1 pressed in `window`, whichever of its controls has the focus, calls
// `open` instead of reaching the control.
void OpenHelpOnF1(QWidget* window, std::function<void()> open);
// Whether the active window is `window` itself or one of its own windows
// (the help window it asked for, its dialogs): a window that goes away when
// it is left stays while one of its own windows is up.
bool ActiveWindowIsWithin(const QWidget* window);
// Hides the popup help.
void CloseHelpPopup();
// Opens an address (web page, local file) with the desktop's program; false
// when the address is empty or nothing could open it.
bool OpenExternalAddress(const QString& address);

struct THelpRequest {
  enum Kind { Page, Popup, ClosePopup, Address };
  Kind kind = Page;
  QString target;  // page path (with "#anchor" when one was asked), popup text or address
  bool operator==(const THelpRequest&) const = default;
};

class THelpRecorder {
public:
  THelpRecorder();   // installs itself
  ~THelpRecorder();  // restores the previous recorder
  const QList<THelpRequest>& Requests() const { return requests_; }
  void Clear() { requests_.clear(); }

private:
  friend bool OpenHelpPage(const QString&, int);
  friend bool OpenHelpPageAt(const QString&, int, const QString&);
  friend bool OpenNamedHelpPage(const QString&, const QString&);
  friend bool ShowHelpPopup(const QString&, int, const QPoint&);
  friend void CloseHelpPopup();
  friend bool OpenExternalAddress(const QString&);

  THelpRecorder* previous_;
  QList<THelpRequest> requests_;
};

}  // namespace vocaris
