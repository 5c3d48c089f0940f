#include "foundation/dial_vocar.h"

#include "foundation/message_tables.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {

// The dialog's title: the MIDI reference-pitch instruction and the
// keyboard-practice help have their own; everything else is "Vocaris".
QString TitleForNumber(uint32_t number) {
  if (number == 1175) return GetMessageText(1176);
  if (number >= 1211 && number <= 1229) return GetMessageText(1368);
  return QStringLiteral("Vocaris");
}

QString TitleForText(const QString& text) {
  return text == GetMessageText(1175) ? GetMessageText(1176) : QStringLiteral("Vocaris");
}

}  // namespace

// The gradient dialog window comes with the control set; until then the
// texts go through the standard box, with the same titles.
void ShowDialogText(const QString& text) {
  MessageDlg(text, DialogType::Information, DialogButton::OK, TitleForText(text));
}

void ShowDialogMessage(uint32_t number) {
  MessageDlg(GetMessageText(number), DialogType::Information, DialogButton::OK, TitleForNumber(number));
}

}  // namespace vocaris
