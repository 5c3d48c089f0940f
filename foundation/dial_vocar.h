#pragma once
// The system's own message and question dialog. The window itself comes with
// the control set, which installs it as the presenter; until a program does,
// the texts go through the standard message box with the same titles.

#include <QString>
#include <cstdint>
#include <functional>

namespace vocaris {

// Shows a text modally until the user confirms it.
void ShowDialogText(const QString& text);
// Shows the text of a message number modally.
void ShowDialogMessage(uint32_t number);
// Asks a yes/no question; true unless the user answered yes.
bool QuestionRefused(const QString& text);

// The dialog's title for a text or a message number.
QString DialogTitleForText(const QString& text);
QString DialogTitleForNumber(uint32_t number);

struct TDialogPresenter {
  std::function<void(const QString& text, const QString& title)> ShowText;
  std::function<bool(const QString& text, const QString& title)> QuestionRefused;
};
// Installs the window that shows these dialogs (empty functions: the standard box).
void SetDialogPresenter(TDialogPresenter presenter);

}  // namespace vocaris
