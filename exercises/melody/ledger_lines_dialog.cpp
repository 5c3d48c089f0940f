/*
 * Asks for two ledger-line counts and sends them to the owner packed into one number. Each count
 * sits in a TLedgerEntry, stepped by its arrow buttons or, through the dialog's event filter, by
 * the Up and Down keys. Typed text is not checked until BitBtn_AppliquerClick passes it through
 * LedgerLinesValue. Buttons, Return and Escape lead to the same click methods, and these, like a
 * loss of activation, set closing_ before they close the window.
 */
#include "exercises/melody/ledger_lines_dialog.h"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/bouton.h"
#include "controls/degrad_form.h"
#include "controls/context_help.h"
#include "exercises/melody/dialog_parts.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris {

uint8_t LedgerLinesValue(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok) return 2;
  // The remainder of a negative number is negative in C++, so 256 is added and the modulo
  // repeated. "-1" becomes 255 and so 2, "12" stays 12 and "13" gives 2.
  const int value = ((n % 256) + 256) % 256;
  return static_cast<uint8_t>(value >= 13 ? 2 : value);
}

// ---------------------------------------------------------------- entry

TLedgerEntry::TLedgerEntry(QWidget* parent) : QWidget(parent) {
  Edit = new QLineEdit(QStringLiteral("0"), this);
  Edit->setMaxLength(2);
  Edit->setFixedWidth(40);
  Edit->setAlignment(Qt::AlignCenter);
  Up = new QToolButton(this);
  Down = new QToolButton(this);
  Up->setArrowType(Qt::UpArrow);
  Down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {Up, Down}) {
    b->setFixedSize(20, 13);
    // The arrows take no focus, so the keyboard stays with the entry while they are clicked.
    b->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow down repeats its clicked signal, and with it Step.
    b->setAutoRepeat(true);
  }
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(Up);
  arrows->addWidget(Down);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  row->addWidget(Edit);
  row->addLayout(arrows);
  connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TLedgerEntry::Step(int delta) {
  bool ok = false;
  int n = Edit->text().toInt(&ok);
  // Text that is no number counts as 0 here, not as the 2 LedgerLinesValue gives: from an empty
  // entry, up gives 1 and down gives 0.
  if (!ok) n = 0;
  // Clamping comes after the step, so a typed 99 goes to 12 in either direction.
  Edit->setText(QString::number(std::clamp(n + delta, 0, 12)));
}

// ---------------------------------------------------------------- dialog

TForm_Lines::TForm_Lines(WindowHandle owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner) {
  handle_ = RegisterWindow(this);
  // close() thus also frees the dialog, and the destructor then unregisters the handle.
  setAttribute(Qt::WA_DeleteOnClose);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);
  Background = new TDegradForm(this);
  Background->SetColor1(0x000000);
  Background->SetColor2(8487297);
  Background->SetGradientAngle(90);

  Label_LineSup = new QLabel(this);
  Label_LineInf = new QLabel(this);
  QPalette light;
  light.setColor(QPalette::WindowText, Qt::white);
  // White text, because the gradient behind the labels starts at black.
  for (QLabel* l : {Label_LineSup, Label_LineInf}) l->setPalette(light);
  LineSup = new TLedgerEntry(this);
  LineInf = new TLedgerEntry(this);
  LineSup->Edit->setProperty("helpContext", 2115);
  LineInf->Edit->setProperty("helpContext", 2116);

  auto makeButton = [this](int help, TButtonGlyph glyph) {
    TBouton* b = MakeDialogButton(this, glyph, help);
    b->setFixedSize(120, 32);
    return b;
  };
  BitBtn_Appliquer = makeButton(2102, bgOk);
  BitBtn_Annuler = makeButton(2101, bgCancel);
  BitBtntheoria = makeButton(2109, bgNone);
  BitBtn_Appliquer->OnClick = [this](TShapedButton&) { BitBtn_AppliquerClick(); };
  BitBtn_Annuler->OnClick = [this](TShapedButton&) { BitBtn_AnnulerClick(); };
  BitBtntheoria->OnClick = [this](TShapedButton&) { BitBtntheoriaClick(); };

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  grid->addWidget(Label_LineSup, 0, 0);
  grid->addWidget(LineSup, 0, 1);
  grid->addWidget(Label_LineInf, 1, 0);
  grid->addWidget(LineInf, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtntheoria);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn_Annuler);
  buttons->addWidget(BitBtn_Appliquer);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(18, 18, 18, 14);
  all->addLayout(grid);
  all->addSpacing(16);
  all->addLayout(buttons);
  // Ties the window to its layout's size hint: the user cannot resize it, and longer captions in
  // another language widen it.
  all->setSizeConstraint(QLayout::SetFixedSize);

  Relabel();
  // Runs after the children have been created, since findChildren sees only those that exist.
  // Without the filter the entries' arrow keys would not reach eventFilter.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // F1 and the help mode show the popup help of the entry or button.
  new TContextHelp(this, nullptr, TContextHelp::TPopupRange::Below2200);
  // The centring below uses width() and height(), so the size has to be settled first.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
  if (owner_) SendWindowMessage(owner_, MsgDialogShown, static_cast<WParam>(handle_), 0);
}

TForm_Lines::~TForm_Lines() { UnregisterWindow(handle_); }

void TForm_Lines::Relabel() {
  setWindowTitle(GetMessageText(313));
  Label_LineSup->setText(GetMessageText(1318));
  Label_LineInf->setText(GetMessageText(1319));
  BitBtn_Appliquer->SetCaption(GetMessageText(350));
  BitBtn_Annuler->SetCaption(GetMessageText(263));
  BitBtntheoria->SetCaption(GetMessageText(73));
  for (TShapedButton* b : {BitBtn_Appliquer, BitBtn_Annuler, BitBtntheoria}) b->update();
  // Applies the new captions' sizes at once instead of waiting for the next layout pass.
  if (layout()) layout()->activate();
}

void TForm_Lines::SetLedgerLines(int above, int below) {
  LineSup->Edit->setText(QString::number(above));
  LineInf->Edit->setText(QString::number(below));
}

void TForm_Lines::BitBtn_AppliquerClick() {
  // Return and Enter call this method without going through the button, so a disabled button has
  // to be checked here to block them too.
  if (!BitBtn_Appliquer->isEnabled()) return;
  const int above = LedgerLinesValue(LineSup->Edit->text());
  const int below = LedgerLinesValue(LineInf->Edit->text());
  // Both values are at most 12, so the two parts cannot overlap: 3 above and 2 below are sent as
  // 302.
  if (owner_) SendWindowMessage(owner_, MsgLedgerLines, static_cast<WParam>(above * 100 + below), 0);
  // Set before close(), so that a deactivation caused by closing does not make event() close the
  // dialog again.
  closing_ = true;
  close();
}

void TForm_Lines::BitBtn_AnnulerClick() {
  // No message is sent on this path, so the owner's numbers stay as they were.
  closing_ = true;
  close();
}

void TForm_Lines::BitBtntheoriaClick() {
  // The owner is told before the page opens; if the page takes the activation, event() closes this
  // dialog.
  if (owner_) SendWindowMessage(owner_, MsgTheoryShown, 0, handle_);
  OpenHelpPage(CurrentHelpFileName(), 318);
}

bool TForm_Lines::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate && !closing_) {
    closing_ = true;
    close();
  }
  return QDialog::event(e);
}

void TForm_Lines::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(e);
}

void TForm_Lines::keyPressEvent(QKeyEvent* e) {
  // Handled here rather than by QDialog, so that closing_ is set as with the button.
  if (e->key() == Qt::Key_Escape) {
    BitBtn_AnnulerClick();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    BitBtn_AppliquerClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TForm_Lines::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The arrow keys in an entry step it, as its up-down control does.
    for (TLedgerEntry* entry : {LineSup, LineInf})
      if (watched == entry->Edit && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
        entry->Step(k->key() == Qt::Key_Up ? 1 : -1);
        // Returning true keeps the key from the line edit, which has already been given its new
        // text; other keys go on to it.
        return true;
      }
  }
  return QDialog::eventFilter(watched, e);
}

TForm_Lines* OpenLedgerLinesDialog(WindowHandle owner, int above, int below, QWidget* parent) {
  auto* d = new TForm_Lines(owner, parent);
  d->show();
  // Until this call both entries show the "0" they were created with. The constructor has already
  // sent MsgDialogShown by then, so an owner handling that message cannot read the numbers from
  // the entries yet.
  d->SetLedgerLines(above, below);
  return d;
}

}  // namespace vocaris
