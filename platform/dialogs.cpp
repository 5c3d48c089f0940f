#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace vocaris {

namespace {

TDialogScript* g_script = nullptr;

struct ButtonMap {
  DialogButton button;
  QMessageBox::StandardButton standard;
  ModalResult result;
};

constexpr ButtonMap kButtons[] = {
    {DialogButton::Yes, QMessageBox::Yes, mrYes},
    {DialogButton::No, QMessageBox::No, mrNo},
    {DialogButton::OK, QMessageBox::Ok, mrOk},
    {DialogButton::Cancel, QMessageBox::Cancel, mrCancel},
    {DialogButton::Abort, QMessageBox::Abort, mrAbort},
    {DialogButton::Retry, QMessageBox::Retry, mrRetry},
    {DialogButton::Ignore, QMessageBox::Ignore, mrIgnore},
    {DialogButton::All, QMessageBox::YesToAll, mrAll},
    {DialogButton::NoToAll, QMessageBox::NoToAll, mrNoToAll},
    {DialogButton::YesToAll, QMessageBox::YesToAll, mrYesToAll},
    {DialogButton::Help, QMessageBox::Help, mrNone},
};

template <size_t N>
ModalResult FirstOffered(DialogButtons buttons, const DialogButton (&order)[N]) {
  for (DialogButton b : order)
    if (buttons.testFlag(b))
      for (const ButtonMap& m : kButtons)
        if (m.button == b) return m.result;
  return mrOk;
}

ModalResult DefaultAnswer(DialogButtons buttons) {
  if (buttons.testFlag(DialogButton::DefaultNo) && buttons.testFlag(DialogButton::No)) return mrNo;
  static const DialogButton order[] = {DialogButton::OK, DialogButton::Yes, DialogButton::Retry,
                                       DialogButton::Ignore, DialogButton::All, DialogButton::YesToAll,
                                       DialogButton::No, DialogButton::Cancel, DialogButton::Abort,
                                       DialogButton::NoToAll};
  return FirstOffered(buttons, order);
}

// What a box left alone comes to: nothing done, nothing waited for.
ModalResult UnattendedAnswer(DialogButtons buttons) {
  static const DialogButton order[] = {DialogButton::No,     DialogButton::NoToAll, DialogButton::Cancel,
                                       DialogButton::Abort,  DialogButton::OK,      DialogButton::Ignore,
                                       DialogButton::Yes,    DialogButton::YesToAll, DialogButton::All,
                                       DialogButton::Retry};
  return FirstOffered(buttons, order);
}

// Under a window manager an ordinary window opens below every always-on-top
// one (the login window, the password prompts): a box or dialog shown while
// one of those is up stays on top too, or the user would face a frozen window
// with the box hidden behind it.
void KeepAboveWindowsOnTop(QWidget& dialog) {
  if (dialog.isVisible() || dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &dialog && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
      return;
    }
}

// The window a box belongs to: the modal window in front, else the active
// one, else the last always-on-top window on show.
QWidget* BoxOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* owner = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        !(w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
      owner = w;
  return owner;
}

}  // namespace

ModalResult MessageDlg(const QString& text, DialogType type, DialogButtons buttons, const QString& caption) {
  if (buttons == DialogButtons()) buttons = DialogButton::OK;
  if (g_script) {
    g_script->shown_.append({caption, text, type, buttons});
    if (g_script->mode_ == TDialogScript::Unattended) return UnattendedAnswer(buttons);
    if (!g_script->answers_.isEmpty()) return g_script->answers_.takeFirst();
    return DefaultAnswer(buttons);
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No windows in this process (a command-line caller): say it on stderr.
    qWarning("%s", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    return DefaultAnswer(buttons);
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type) {
    case DialogType::Warning: icon = QMessageBox::Warning; break;
    case DialogType::Error: icon = QMessageBox::Critical; break;
    case DialogType::Information: icon = QMessageBox::Information; break;
    case DialogType::Confirmation: icon = QMessageBox::Question; break;
    case DialogType::Custom: break;
  }
  QMessageBox::StandardButtons standard;
  for (const ButtonMap& m : kButtons)
    if (buttons.testFlag(m.button)) standard |= m.standard;
  QString title = caption;
  if (title.isEmpty()) title = QApplication::applicationDisplayName();
  QMessageBox box(icon, title, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), standard, BoxOwner());
  if (buttons.testFlag(DialogButton::DefaultNo) && buttons.testFlag(DialogButton::No))
    box.setDefaultButton(QMessageBox::No);
  KeepAboveWindowsOnTop(box);
  const int chosen = box.exec();
  for (const ButtonMap& m : kButtons)
    if (chosen == m.standard) return m.result;
  return mrCancel;
}

void ShowMessage(const QString& text) { MessageDlg(text, DialogType::Custom, DialogButton::OK); }

void Beep() {
  if (g_script) {
    ++g_script->beeps_;
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

int ExecDialog(QDialog& dialog) {
  if (g_script) {
    ++g_script->dialogs_;
    if (g_script->mode_ == TDialogScript::Unattended) return QDialog::Rejected;
    return g_script->dialogHandler_ ? g_script->dialogHandler_(dialog) : QDialog::Rejected;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return QDialog::Rejected;
  KeepAboveWindowsOnTop(dialog);
  return dialog.exec();
}

TDialogScript::TDialogScript(TMode mode) : previous_(g_script), mode_(mode) { g_script = this; }

TDialogScript::~TDialogScript() {
  g_script = previous_;
  if (mode_ == Unattended && previous_) {
    previous_->shown_ += shown_;
    previous_->dialogs_ += dialogs_;
    previous_->beeps_ += beeps_;
  }
}

QStringList TDialogScript::ShownTexts() const {
  QStringList texts;
  for (const DialogRequest& r : shown_) texts.append(r.text);
  return texts;
}

void TDialogScript::Clear() {
  answers_.clear();
  shown_.clear();
  dialogs_ = 0;
  beeps_ = 0;
}

}  // namespace vocaris
