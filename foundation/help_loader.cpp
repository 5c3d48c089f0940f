/*
 * Opens help pages and popups, and plays the musical examples their links ask for. Two flags
 * record that the help folder was found; the calls that open help set them on demand, and
 * FinaliseHelp clears them. Example links pass from the help window's link handler to
 * OpenHelpExampleLink, which checks them, and on to PlayHelpExample, which loads the player
 * library on first use. That library is one shared object, unloaded when the application quits, in
 * FinaliseHelp, or on request.
 */
#include "foundation/help_loader.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include "foundation/language.h"
#include "platform/help.h"
#include "platform/system.h"

namespace vocaris {

// Read once, in InitialiseHelp, so a change has an effect only before that call.
bool HtmlHelpLoadAtStart = true;

namespace {
bool htmlHelpLoaded = false;
bool popupControlLoaded = false;

bool HelpPagesPresent() { return QFileInfo(SuiteDataFolder() + "/help").isDir(); }
}  // namespace

// Once found, the folder is not looked for again until UnloadHtmlHelp clears the flag.
bool LoadHtmlHelp() {
  if (!htmlHelpLoaded) htmlHelpLoaded = HelpPagesPresent();
  return htmlHelpLoaded;
}

bool LoadHelpPopupControl() {
  if (!popupControlLoaded) popupControlLoaded = HelpPagesPresent();
  return popupControlLoaded;
}

void UnloadHtmlHelp() { htmlHelpLoaded = false; }
void UnloadHelpPopupControl() { popupControlLoaded = false; }
bool HtmlHelpLoaded() { return htmlHelpLoaded; }
bool HelpPopupControlLoaded() { return popupControlLoaded; }

void InitialiseHelp() {
  if (HtmlHelpLoadAtStart) LoadHtmlHelp();
  InstallHelpExampleLinks();
}

// The popup is closed while its flag still tells that one may be open. The link handler is
// replaced by an empty one before the player is unloaded, so that no link can load the library
// again afterwards.
void FinaliseHelp() {
  if (popupControlLoaded) CloseHelpPopup();
  UnloadHtmlHelp();
  UnloadHelpPopupControl();
  SetHelpLinkHandler(QStringLiteral("vocarmid"), {});
  UnloadHelpExamplePlayer();
}

bool OpenHelpTopic(const QString& helpFile, int topic) {
  // Installed here as well, so that the links of the page work even when InitialiseHelp has not
  // run.
  InstallHelpExampleLinks();
  if (LoadHelpPopupControl()) return OpenHelpPage(helpFile, topic);
  OpenHelpPage(helpFile, topic);  // says in a box that the help is not installed
  return false;
}

bool ShowPopupHelp(int context) {
  return LoadHelpPopupControl() && ShowHelpPopup(CurrentHelpFileName(), context, QCursor::pos());
}

void CloseHelp() {
  if (popupControlLoaded) CloseHelpPopup();
}

void OpenWebPage(const QString& address) { OpenExternalAddress(address); }

// ---------------------------------------------------------------- examples

namespace {

QLibrary& HelpExampleLibrary() {
  static QLibrary library;
  return library;
}

// Ends the player with the application.
QObject* HelpExampleLinks() {
  // Never deleted: it is the context object of the aboutToQuit connection, which would end with
  // it.
  static QObject* links = new QObject;
  return links;
}

// The example player's window comes above the help window whose link
// started it, also when both stay on top.
void RaiseExamplePlayer() {
  // Without a QApplication there are no widgets to look through.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Form_MidVoc") && w->isVisible()) w->raise();
}

}  // namespace

bool HelpExamplePlayerLoaded() { return HelpExampleLibrary().isLoaded(); }

// Refuses names outside the list before touching the library, then loads it if needed and resolves
// the export at each call. A failed load is tried again at the next example.
bool PlayHelpExample(const QString& function, const QByteArray& argument) {
  static const QStringList kExports = {QStringLiteral("Asc1"), QStringLiteral("Asc2"), QStringLiteral("Note1"),
                                       QStringLiteral("Rythme"), QStringLiteral("PlayMelo1"),
                                       QStringLiteral("StopPlay")};
  if (!kExports.contains(function)) return false;
  QLibrary& library = HelpExampleLibrary();
  if (!library.isLoaded()) {
    library.setFileName(CompanionPath(QStringLiteral("VocarMid.dll")));
    if (!library.load()) return false;
  }
  const QByteArray name = function.toLatin1();
  // These two exports take an integer and the others take a text. The cast must agree with the
  // export's real signature, since the compiler cannot check it; a new export has to be put in the
  // right branch.
  if (function == QLatin1String("PlayMelo1") || function == QLatin1String("StopPlay")) {
    using TIgnored = void (*)(int32_t);
    auto call = reinterpret_cast<TIgnored>(library.resolve(name.constData()));
    if (call == nullptr) return false;
    call(0);
    return true;
  }
  using TDigits = const char* (*)(const char*);
  auto call = reinterpret_cast<TDigits>(library.resolve(name.constData()));
  if (call == nullptr) return false;
  const QByteArray digits = argument;  // zero-terminated copy for the call
  call(digits.constData());
  return true;
}

bool OpenHelpExampleLink(const QUrl& link) {
  if (link.scheme().compare(QLatin1String("vocarmid"), Qt::CaseInsensitive) != 0) return false;
  // Only digits travel to the library.
  QByteArray digits = link.query(QUrl::FullyDecoded).toLatin1();
  // Cutting comes before the check, so what is checked is exactly what is passed on. An empty
  // query passes: "vocarmid:StopPlay" calls StopPlay with no digits.
  digits.truncate(32);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return PlayHelpExample(link.path(), digits);
}

// May be called repeatedly: the handler is simply set again, while the quit connection is made
// once per application object. The QPointer turns null when that object is destroyed, so a later
// one gets its own connection.
void InstallHelpExampleLinks() {
  SetHelpLinkHandler(QStringLiteral("vocarmid"), [](const QUrl& link) {
    if (!OpenHelpExampleLink(link)) return false;
    // Raised only after the example was started, since the player's window may not exist before.
    RaiseExamplePlayer();
    return true;
  });
  // The player's window and threads end while the application still runs.
  static QPointer<QCoreApplication> watched;
  if (QCoreApplication::instance() != nullptr && watched != QCoreApplication::instance()) {
    watched = QCoreApplication::instance();
    QObject::connect(watched, &QCoreApplication::aboutToQuit, HelpExampleLinks(), [] { UnloadHelpExamplePlayer(); });
  }
}

void UnloadHelpExamplePlayer() {
  QLibrary& library = HelpExampleLibrary();
  if (library.isLoaded()) library.unload();
}

}  // namespace vocaris

