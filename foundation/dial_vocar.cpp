/*
 * Shows messages and asks yes/no questions through the functions of one presenter shared by the
 * program, or through MessageDlg where a function is empty. The title is chosen here, from the
 * message number or the text, before either route is taken.
 */
#include "foundation/dial_vocar.h"

#include "foundation/message_tables.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {
TDialogPresenter g_presenter;
}  // namespace

// Replaces both functions together: one left empty goes back to the standard box, even if an
// earlier presenter had it.
void SetDialogPresenter(TDialogPresenter presenter) { g_presenter = std::move(presenter); }

// The MIDI reference-pitch instruction and the keyboard-practice help have
// titles of their own; everything else is "Vocaris".
QString DialogTitleForNumber(uint32_t number) {
  if (number == 1175) return GetMessageText(1176);
  if (number >= 1211 && number <= 1229) return GetMessageText(1368);
  return QStringLiteral("Vocaris");
}

QString DialogTitleForText(const QString& text) {
  // Only the exact text of message 1175 is recognised; the range 1211 to 1229 gets its title by
  // number alone.
  return text == GetMessageText(1175) ? GetMessageText(1176) : QStringLiteral("Vocaris");
}

namespace {
void Show(const QString& text, const QString& title) {
  if (g_presenter.ShowText) {
    g_presenter.ShowText(text, title);
    return;
  }
  MessageDlg(text, DialogType::Information, DialogButton::OK, title);
}
}  // namespace

void ShowDialogText(const QString& text) { Show(text, DialogTitleForText(text)); }

void ShowDialogMessage(uint32_t number) { Show(GetMessageText(number), DialogTitleForNumber(number)); }

bool QuestionRefused(const QString& text) {
  const QString title = DialogTitleForText(text);
  if (g_presenter.QuestionRefused) return g_presenter.QuestionRefused(text, title);
  // Closing the box without an answer counts as a refusal too.
  return MessageDlg(text, DialogType::Confirmation, DialogButton::Yes | DialogButton::No, title) != mrYes;
}

}  // namespace vocaris
