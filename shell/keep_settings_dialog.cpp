/*
 * Lays out the dialog and turns its use into messages to the owner window. The first number of
 * MsgSaveParams tells the request: 1 saves the groups in the mask, 0 asks for the defaults, 2
 * reports the auto-save box. The three buttons end in CloseAndFree, and losing activation leads
 * there too, through FormDeactivate. These two methods call each other, and the flags notified_
 * and closing_ see to it that the closing notice goes out at most once and the close runs once.
 */
#include "shell/keep_settings_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

constexpr int kClientWidth = 292;
constexpr int kClientHeight = 372;
constexpr int kBoxWidth = kClientWidth - 16;

QCheckBox* MakeBox(QWidget* parent, int top, bool checked) {
  auto* b = new QCheckBox(parent);
  b->setGeometry(8, top, kBoxWidth, 17);
  b->setChecked(checked);
  return b;
}

// Keeps the hourglass up while the owner saves, whatever happens.
struct TWaitCursor {
  // Override cursors form a stack, so each push needs exactly one pop.
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

TForm_SaveParam::TForm_SaveParam(TSaveParamOwnerKind ownerKind, WindowHandle owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      kind_(ownerKind),
      owner_(owner) {
  // The dialog deletes itself on closing, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);
  setFont(f);

  Label_User = new QLabel(this);
  QFont userFont(f);
  userFont.setPixelSize(19);
  Label_User->setFont(userFont);
  Label_User->setGeometry(8, 0, kBoxWidth, 24);
  Label1 = new QLabel(this);
  QFont noteFont(f);
  noteFont.setPixelSize(13);
  Label1->setFont(noteFont);
  Label1->setWordWrap(true);

  CheckBox_Instrument = MakeBox(this, 114, true);
  CheckBox_Range = MakeBox(this, 139, true);
  CheckBox_Command = MakeBox(this, 160, true);
  CheckBox_System = MakeBox(this, 196, true);
  CheckBox_LineSupl = MakeBox(this, 218, true);
  CheckBox_InterMax = MakeBox(this, 239, true);
  CheckBox_Cadre = MakeBox(this, 259, true);
  CheckBox_SerieSize = MakeBox(this, 280, true);
  Button_Save = new QPushButton(this);
  Button_Save->setGeometry(8, 312, 84, 25);
  Button_Restore = new QPushButton(this);
  Button_Restore->setGeometry(104, 312, 84, 25);
  Button_Default = new QPushButton(this);
  Button_Default->setGeometry(200, 312, 84, 25);
  // QDialog makes its buttons auto-default, so Enter would otherwise press one of them.
  for (QPushButton* b : {Button_Save, Button_Restore, Button_Default}) b->setAutoDefault(false);
  CheckBox_AutoSave = MakeBox(this, 352, false);

  QWidget* order[] = {CheckBox_Instrument, CheckBox_System, CheckBox_LineSupl, CheckBox_Range,
                      CheckBox_InterMax,  CheckBox_Cadre,  Button_Save,       Button_Restore,
                      Button_Default,     CheckBox_Command, CheckBox_AutoSave, CheckBox_SerieSize};
  // Links neighbours in pairs, twelve widgets by eleven calls; the order differs from the one on
  // screen.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
  connect(Button_Restore, &QPushButton::clicked, this, [this] { Button_RestoreClick(); });
  connect(Button_Default, &QPushButton::clicked, this, [this] { Button_DefaultClick(); });
  // Also when the owner sets the box: the owner hears its own flag again.
  connect(CheckBox_AutoSave, &QCheckBox::toggled, this,
          [this](bool on) { SendWindowMessage(owner_, MsgSaveParams, 2, on ? 1 : 0); });

  // Melody matches neither branch and keeps all boxes enabled.
  if (kind_ == TSaveParamOwnerKind::Interval) {
    for (QCheckBox* b : {CheckBox_System, CheckBox_LineSupl, CheckBox_InterMax, CheckBox_Cadre, CheckBox_SerieSize})
      b->setEnabled(false);
  } else if (kind_ == TSaveParamOwnerKind::Intonation) {
    CheckBox_SerieSize->setEnabled(false);
  }
  Relabel();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
  show();
  // Paints at once instead of waiting for the event loop.
  repaint();
}

void TForm_SaveParam::Relabel() {
  const QString shown = Label_User->text();
  // Only an empty label or the default text is replaced; anything else is taken for a name. Both
  // languages are compared because the label may still hold the default of the language just left.
  if (shown.isEmpty() || shown == FrenchMessageText(267) || shown == EnglishMessageText(267))
    Label_User->setText(GetMessageText(267));
  // The text goes in first, as the height measured below depends on it.
  Label1->setText(GetMessageText(311));
  // The French note needs more lines than the original frame gave it.
  Label1->setGeometry(8, 24, kBoxWidth, Label1->heightForWidth(kBoxWidth));
  CheckBox_Instrument->setText(GetMessageText(201).trimmed());
  CheckBox_Range->setText(GetMessageText(249));
  CheckBox_Command->setText(GetMessageText(314));
  CheckBox_System->setText(GetMessageText(312));
  CheckBox_LineSupl->setText(GetMessageText(313));
  CheckBox_InterMax->setText(GetMessageText(315));
  CheckBox_Cadre->setText(GetMessageText(316));
  CheckBox_SerieSize->setText(GetMessageText(418));
  Button_Save->setText(GetMessageText(317));
  Button_Restore->setText(GetMessageText(318));
  Button_Default->setText(GetMessageText(319));
  CheckBox_AutoSave->setText(GetMessageText(371));
  setWindowTitle(kind_ == TSaveParamOwnerKind::Interval ? GetMessageText(173)
                                                        : QString::fromUtf8("Sauvegarde des paramètres "));
}

uint32_t TForm_SaveParam::SettingsMask() const {
  // A disabled box still counts: the owner ignores groups it does not have.
  const std::pair<QCheckBox*, uint32_t> bits[] = {
      {CheckBox_SerieSize, spSerieSize}, {CheckBox_AutoSave, spAutoSave}, {CheckBox_Instrument, spInstrument},
      {CheckBox_System, spSystem},       {CheckBox_LineSupl, spLineSupl}, {CheckBox_Range, spRange},
      {CheckBox_InterMax, spInterMax},   {CheckBox_Cadre, spCadre},       {CheckBox_Command, spCommand},
  };
  // With the eight group boxes ticked and auto-save off the mask comes to 509; unticking
  // CheckBox_Range takes 32 away and leaves 477.
  uint32_t mask = 0;
  for (const auto& [box, bit] : bits)
    if (box->isChecked()) mask |= bit;
  return mask;
}

void TForm_SaveParam::Button_SaveClick() {
  {
    // The inner block restores the cursor before the dialog starts to close.
    TWaitCursor wait;
    SendWindowMessage(owner_, MsgSaveParams, 1, static_cast<LParam>(SettingsMask()));
  }
  CloseAndFree();
}

// Sends no MsgSaveParams; a change of the auto-save box has already gone out when it was toggled.
void TForm_SaveParam::Button_RestoreClick() { CloseAndFree(); }

void TForm_SaveParam::Button_DefaultClick() {
  SendWindowMessage(owner_, MsgSaveParams, 0, 0);
  CloseAndFree();
}

// Runs when the dialog loses activation, so a click in another window closes it without saving.
// notified_ is set before the message goes out, because the owner's handling may take activation
// away and lead back here.
void TForm_SaveParam::FormDeactivate() {
  if (closing_ || notified_) return;
  notified_ = true;
  SendWindowMessage(owner_, MsgChildClosed, 8, CheckBox_AutoSave->isChecked() ? 1 : 0);
  CloseAndFree();
}

void TForm_SaveParam::CloseAndFree() {
  // The dialog loses activation as it closes, which ends with the closing notice.
  if (closing_) return;
  // While the dialog is still active, the close goes through FormDeactivate, which sends the
  // notice and comes back here with notified_ set; this time closing_ is set and the window
  // closes. A deactivation that follows finds closing_ set and returns.
  if (!notified_ && isActiveWindow()) return FormDeactivate();
  closing_ = true;
  close();  // deletes later (WA_DeleteOnClose), once the message that closed it is handled
}

void TForm_SaveParam::FormHelp() { OpenHelpTopic(CurrentHelpFileName(), kHelpContext); }

void TForm_SaveParam::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

void TForm_SaveParam::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) return FormHelp();
  QDialog::keyPressEvent(event);
}

bool TForm_SaveParam::event(QEvent* event) {
  // The object is still alive for the base call, since close() defers the deletion.
  if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QDialog::event(event);
}

}  // namespace vocaris
