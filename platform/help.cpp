/*
 * Turns a help file name plus a topic number, page name or popup context into a file below the
 * suite's help folder, then shows it in the help window or a what's-this popup; addresses go to
 * the desktop instead. The lookups return an empty string when there is nothing to show, and the
 * page-opening functions then try the contents page. An installed recorder takes a request only
 * after its lookup, so missing help gives false there too, but without a box. The recorder pointer
 * and the table of link handlers are shared by the whole process.
 */
#include "platform/help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWhatsThis>
#include <QWidget>
#include <QUrl>

#include "platform/dialogs.h"
#include "platform/help_window.h"
#include "platform/system.h"

namespace vocaris {

namespace {
// The recorder constructed last, or null when requests are really to be shown. It is not owned
// here.
THelpRecorder* recorder = nullptr;

// Built on first use, so a handler can be registered even during static initialisation. Keys are
// kept in lower case.
QHash<QString, THelpLinkHandler>& LinkHandlers() {
  static QHash<QString, THelpLinkHandler> handlers;
  return handlers;
}

bool EnglishHelp(const QString& helpFile) {
  return QFileInfo(helpFile).completeBaseName().endsWith(QLatin1String("_eng"), Qt::CaseInsensitive);
}

// The help's name without its language: "Vocaris" for both Vocaris files.
QString HelpName(const QString& helpFile) {
  QString name = QFileInfo(helpFile).completeBaseName();
  // Four is the length of "_eng": "Vocaris_ENG.chm" gives "vocaris", as "Vocaris.chm" does.
  if (EnglishHelp(helpFile)) name.chop(4);
  return name.toLower();
}
}

// Recorders nest like a stack, so they must be destroyed in the reverse order of their
// construction.
THelpRecorder::THelpRecorder() : previous_(recorder) { recorder = this; }
THelpRecorder::~THelpRecorder() { recorder = previous_; }

QString HelpFolder(const QString& helpFile) {
  return SuiteDataFolder() + "/help/" + QFileInfo(helpFile).completeBaseName();
}

QString HelpTopicPage(const QString& helpFile, int topic) {
  // Without a base name the path would lead to the help root itself.
  if (QFileInfo(helpFile).completeBaseName().isEmpty() || topic < 0) return {};
  const QString page = HelpFolder(helpFile) + "/" + (topic == 0 ? QString("index") : QString::number(topic)) + ".html";
  return QFileInfo(page).isFile() ? page : QString();
}

QString HelpPopupText(const QString& helpFile, int context) {
  if (QFileInfo(helpFile).completeBaseName().isEmpty() || context <= 0) return {};
  QFile file(HelpFolder(helpFile) + "/popup/" + QString::number(context) + ".txt");
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A file of blanks only thus counts as having no popup.
  return QString::fromUtf8(file.readAll()).trimmed();
}

bool HelpPresent(const QString& helpFile) { return !HelpTopicPage(helpFile, 0).isEmpty(); }

namespace {
// The page in the help window; a help without its page is said in a box
// (when `sayMissing`).
bool ShowHelpPageOrSay(const QString& helpFile, const QString& page, bool sayMissing) {
  if (page.isEmpty()) {
    if (!sayMissing) return false;
    const QString folder = QDir::toNativeSeparators(HelpFolder(helpFile));
    // The box speaks the language of the help asked for, told by the file name.
    MessageDlg(EnglishHelp(helpFile)
                   ? QStringLiteral("The help cannot be shown: it is not installed (no contents page in %1).").arg(folder)
                   : QStringLiteral("L'aide ne peut pas être affichée : elle n'est pas installée (pas de sommaire "
                                    "dans %1).")
                         .arg(folder),
               DialogType::Warning, DialogButton::OK);
    return false;
  }
  return THelpWindow::ShowPage(helpFile, page) != nullptr;
}
}  // namespace

bool OpenHelpPage(const QString& helpFile, int topic) {
  QString page = HelpTopicPage(helpFile, topic);
  // Topic 12 without a 12.html opens index.html. A negative topic skips this and ends in false,
  // with no box.
  if (page.isEmpty() && topic >= 0) page = HelpTopicPage(helpFile, 0);
  if (recorder) {
    if (page.isEmpty()) return false;
    recorder->requests_.append(THelpRequest{THelpRequest::Page, page});
    return true;
  }
  return ShowHelpPageOrSay(helpFile, page, topic >= 0);
}

bool OpenHelpPageAt(const QString& helpFile, int topic, const QString& anchor) {
  if (anchor.isEmpty()) return OpenHelpPage(helpFile, topic);
  QString page = HelpTopicPage(helpFile, topic);
  if (page.isEmpty() && topic >= 0) page = HelpTopicPage(helpFile, 0);
  if (recorder) {
    if (page.isEmpty()) return false;
    // The anchor is recorded as asked, without checking that the page has it.
    recorder->requests_.append(THelpRequest{THelpRequest::Page, page + QLatin1Char('#') + anchor});
    return true;
  }
  if (!ShowHelpPageOrSay(helpFile, page, topic >= 0)) return false;
  THelpWindow* window = THelpWindow::Current();
  if (window == nullptr) return true;
  window->Browser->scrollToAnchor(anchor);
  // The page is laid out for the window's width once the window is shown:
  // the paragraph is looked for again then.
  QPointer<QTextBrowser> browser = window->Browser;
  // The browser is also the timer's context object, so the call is dropped if the window closes
  // first.
  QTimer::singleShot(0, browser, [browser, anchor] {
    if (browser) browser->scrollToAnchor(anchor);
  });
  return true;
}

QString HelpNamedPage(const QString& helpFile, const QString& name) {
  // A plain name of the help folder, nothing that leads out of it.
  static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
  // A name such as "../index" or "a.b" is refused, since neither dot nor slash is allowed.
  if (QFileInfo(helpFile).completeBaseName().isEmpty() || !kPlainName.match(name).hasMatch()) return {};
  const QString page = HelpFolder(helpFile) + "/" + name + ".html";
  return QFileInfo(page).isFile() ? page : QString();
}

bool OpenNamedHelpPage(const QString& helpFile, const QString& name) {
  QString page = HelpNamedPage(helpFile, name);
  if (page.isEmpty()) page = HelpTopicPage(helpFile, 0);
  if (recorder) {
    if (page.isEmpty()) return false;
    recorder->requests_.append(THelpRequest{THelpRequest::Page, page});
    return true;
  }
  return ShowHelpPageOrSay(helpFile, page, true);
}

void FollowHelpFile(const QString& helpFile) {
  THelpWindow* window = THelpWindow::Current();
  if (window == nullptr || window->HelpFile() == helpFile) return;
  // Another program's help is left alone, and the window keeps its language when the other one is
  // not installed.
  if (HelpName(window->HelpFile()) != HelpName(helpFile) || !HelpPresent(helpFile)) return;
  window->SwitchHelpFile(helpFile);
}

void SetHelpLinkHandler(const QString& scheme, THelpLinkHandler handler) {
  if (handler) LinkHandlers().insert(scheme.toLower(), std::move(handler));
  else LinkHandlers().remove(scheme.toLower());
}

// Gives an empty function for an unregistered scheme, so test it before calling.
THelpLinkHandler HelpLinkHandler(const QString& scheme) { return LinkHandlers().value(scheme.toLower()); }

bool ShowHelpPopup(const QString& helpFile, int context, const QPoint& where) {
  const QString text = HelpPopupText(helpFile, context);
  if (text.isEmpty()) return false;
  if (recorder) {
    recorder->requests_.append(THelpRequest{THelpRequest::Popup, text});
    return true;
  }
  // The what's-this window stays up until the next click or key: a tool tip
  // would vanish with the release of the very click that asked for it.
  QWhatsThis::showText(where, text);
  return true;
}

bool ActiveWindowIsWithin(const QWidget* window) {
  // parentWidget() also leads from a dialog to the window that owns it. When no window of this
  // program is active, the loop does not run.
  for (const QWidget* w = QApplication::activeWindow(); w != nullptr; w = w->parentWidget())
    if (w == window) return true;
  return false;
}

void CloseHelpPopup() {
  if (recorder) {
    recorder->requests_.append(THelpRequest{THelpRequest::ClosePopup, QString()});
    return;
  }
  QWhatsThis::hideText();
}

bool OpenExternalAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;
  // Completes what a user would type: a bare host name gets a web scheme, an absolute path becomes
  // a file URL.
  const QUrl url = QUrl::fromUserInput(trimmed);
  if (!url.isValid()) return false;
  if (recorder) {
    recorder->requests_.append(THelpRequest{THelpRequest::Address, url.toString()});
    return true;
  }
  return QDesktopServices::openUrl(url);
}

namespace {
class THelpKey : public QObject {
public:
  THelpKey(QWidget* window, std::function<void()> open) : QObject(window), open_(std::move(open)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // F1 with Shift or another modifier passes through untouched.
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        open_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> open_;
};
}  // namespace

void OpenHelpOnF1(QWidget* window, std::function<void()> open) {
  // The window owns the filter and deletes it, so whatever `open` captures must last as long as
  // the window. After a second call only the newer filter answers, as Qt runs the last installed
  // first and it consumes the key.
  window->installEventFilter(new THelpKey(window, std::move(open)));
}

}  // namespace vocaris
