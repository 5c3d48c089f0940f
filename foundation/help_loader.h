#pragma once
// Help as the windows ask for it: a topic of the current help file, the popup
// help of a control, closing the help, a web page. The help pages stand in for
// the help components: they are "loaded" when the help folder beside the
// program exists, and every call stays silent when it does not.

#include <QString>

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

// Opens `topic` of `helpFile` ("Vocaris.chm", "Vocaris_eng.chm").
void OpenHelpTopic(const QString& helpFile, int topic);
// Shows the popup help of `context` from the current help file, at the mouse.
void ShowPopupHelp(int context);
// Hides the help shown by this program; never loads anything.
void CloseHelp();

// Opens `address` with the desktop's browser; silent when it cannot.
void OpenWebPage(const QString& address);

}  // namespace vocaris
