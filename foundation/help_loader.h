#pragma once
// Help as the windows ask for it: a topic of the current help file, the popup
// help of a control, closing the help, a web page. The help pages stand in for
// the help components: they are "loaded" when the help folder beside the
// program exists, and every call stays silent when it does not.

#include <QByteArray>
#include <QString>

class QUrl;

namespace vocaris {

// Loaded flags are set on the first call that finds the help folder; a call
// that finds none tries again the next time.
bool LoadHtmlHelp();
bool LoadHelpPopupControl();
void UnloadHtmlHelp();
void UnloadHelpPopupControl();
bool HtmlHelpLoaded();
bool HelpPopupControlLoaded();

// Start and end of the program: load HTML help at start when `HtmlHelpLoadAtStart`
// is on; unload both at the end.
extern bool HtmlHelpLoadAtStart;
void InitialiseHelp();
void FinaliseHelp();

// Opens `topic` of `helpFile` ("Vocaris.chm", "Vocaris_eng.chm") in the help
// window; false when nothing could be shown (a box says why).
bool OpenHelpTopic(const QString& helpFile, int topic);
// Shows the popup help of `context` from the current help file, at the mouse;
// false when there is none.
bool ShowPopupHelp(int context);
// Hides the help shown by this program; never loads anything.
void CloseHelp();

// Opens `address` (a web site) with the desktop's browser; silent when it
// cannot.
void OpenWebPage(const QString& address);

// The musical examples of the help pages, played by the example player
// library (VocarMid) loaded by path from the program folder on first use.
// `function` is one of its exports (Asc1, Asc2, Note1, Rythme, PlayMelo1,
// StopPlay) and `argument` its digit text; false, with nothing played, when
// the library or the function cannot be found.
bool PlayHelpExample(const QString& function, const QByteArray& argument = QByteArray());
// A link of a help page, "vocarmid:<function>?<digits>" ("vocarmid:Asc1?07006000").
bool OpenHelpExampleLink(const QUrl& link);
// Links with the scheme "vocarmid" of the help window's pages play their
// example, the player window above the help window; InitialiseHelp and
// OpenHelpTopic install this, FinaliseHelp removes it.
void InstallHelpExampleLinks();
// Closes the player window, stops every example and unloads the library.
void UnloadHelpExamplePlayer();
bool HelpExamplePlayerLoaded();

}  // namespace vocaris
