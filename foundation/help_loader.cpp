#include "foundation/help_loader.h"

#include <QCursor>
#include <QFileInfo>

#include "foundation/language.h"
#include "platform/help.h"
#include "platform/system.h"

namespace vocaris {

bool HtmlHelpLoadAtStart = true;

namespace {
bool htmlHelpLoaded = false;
bool popupControlLoaded = false;

bool HelpPagesPresent() { return QFileInfo(ProgramFolder() + "/help").isDir(); }
}  // namespace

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
}

void FinaliseHelp() {
  if (popupControlLoaded) CloseHelpPopup();
  UnloadHtmlHelp();
  UnloadHelpPopupControl();
}

void OpenHelpTopic(const QString& helpFile, int topic) {
  if (LoadHelpPopupControl()) OpenHelpPage(helpFile, topic);
}

void ShowPopupHelp(int context) {
  if (LoadHelpPopupControl()) ShowHelpPopup(CurrentHelpFileName(), context, QCursor::pos());
}

void CloseHelp() {
  if (popupControlLoaded) CloseHelpPopup();
}

void OpenWebPage(const QString& address) { OpenExternalAddress(address); }

}  // namespace vocaris
