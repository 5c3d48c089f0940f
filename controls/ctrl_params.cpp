/*
 * Builds three numeric boxes on a common base, each with a title, a line edit and a plus and a
 * minus button, for a note count, a transposition and a count of masked notes. A button or a typed
 * key changes the edit's text, which runs the box's EditChanged; that limits the number, stores it
 * in a byte and reports it through Changed. ShowInEdit sets updating_ while it writes: the two
 * count boxes then skip that work, while the transposition box only keeps its title. A language
 * change reloads the titles and repeats the layout.
 */
#include "controls/ctrl_params.h"

#include <QEvent>
#include <QMouseEvent>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"

namespace vocaris {

namespace {
using pixels::R;

QString NoteCountTitle() { return GetMessageText(1270); }
QString TransposeTitle() { return GetMessageText(1271); }
// "Avance" has no entry of its own; in English the table's "Hidden notes".
QString MaskTitle() { return InterfaceLanguage == 1 ? EnglishMessageText(1272) : QStringLiteral("Avance"); }

// Empty lines are dropped, so a blank entry moves the later names up by one against
// kInstrumentSemitones, which is matched by position.
QStringList SplitLines(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
  t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  return t.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
}
}  // namespace

// ---- common

void TCtrlParam::SetButtonnHint(const QString& text) {
  buttonHint_ = text;
  ApplyHint(plus1_, text);
  ApplyHint(minus1_, text);
}

void TCtrlParam::SetCtrShowhint(bool value) {
  TCtrlBase::SetCtrShowhint(value);
  SetButtonnHint(buttonHint_);
}

// The layout is made of fractions of the box's size: at 180 by 70 the edit is 60 wide and starts
// about 29 down, the minus button stands about 16 from the left edge and the plus button mirrors
// it on the right. arranging_ stops a nested call.
void TCtrlParam::ArrangeControls() {
  if (arranging_) return;
  arranging_ = true;
  const int W = width(), H = height();
  const int ew = R(W / 3.0), fh = R(H * 0.32);
  edit_->setFont(MakeFont(QStringLiteral("Arial"), fh, edit_->font().bold()));
  const int et = R(H * 0.42);
  edit_->setGeometry(R(W * 0.33), et, ew, CellHeightOf(fh) + 6);
  const int bw = R(W * 0.1611), bh = R(H * 0.2571), bt = R(H * 0.49);
  const int minusLeft = R(W * 0.09);
  minus1_->setGeometry(minusLeft, bt, bw, bh);
  plus1_->setGeometry(W - minusLeft - bw, bt, bw, bh);
  FitTitle(R((et - R(H * titleF_) + 10) * titleG_));
  title_->move(R((W - title_->width()) / 2.0), R(H * titleT_) - 3);
  arranging_ = false;
}

// ---- note count

TCtrlSizeNote2::TCtrlSizeNote2(QWidget* parent) : TCtrlParam(parent) {
  SetBorder(4);
  SetColor1(clRed);
  SetColor2(clYellow);
  SetTitle(NoteCountTitle(), QStringLiteral("Arial"), clNavy, true);
  for (TUpDoButton* b : {plus1_, minus1_}) b->Minimum = 3, b->Maximum = 20;
  SetGWidth(180);
  SetGHeight(70);
  ShowInEdit(QStringLiteral("3"));
  SetEditColours(clYellow, clNavy, true);
  locked_ = false;
  SetButtonColors(0x0000FF, 0x00FFFF, 0x2020FF, 0x00FFFF, 0x00FF00, 0xFF0000);
}

void TCtrlSizeNote2::EditChanged() {
  if (updating_) return;
  // A text that is no number counts as 3. Too large a number is rewritten, so 25 becomes 20 in the
  // edit, while a 1 on the way to 12 is stored and reported as typed.
  int value = EditNumber(3);
  if (value >= 21) {
    ShowInEdit(QStringLiteral("20"));
    value = 20;
  }
  // A negative count would wrap round in the byte.
  if (value < 0) value = 3;
  sizeNote_ = static_cast<uint8_t>(value);
  Changed();
}

void TCtrlSizeNote2::EditKeyDown(int key) {
  if (key == Qt::Key_Left || key == Qt::Key_Down) minus1_->StepOnce();
  else if (key == Qt::Key_Up || key == Qt::Key_Right) plus1_->StepOnce();
}

// Reports nothing, since the edit is not touched and EditChanged does not run. The clamp must come
// before the cast, which would turn 259 into 3.
void TCtrlSizeNote2::SetSizeNote(int value) { sizeNote_ = static_cast<uint8_t>(std::clamp(value, 3, 20)); }

void TCtrlSizeNote2::ShowSizeNote(int value) { ShowInEdit(QString::number(std::clamp(value, 3, 20))); }

void TCtrlSizeNote2::Lock() {
  SetEditColours(clNavy, clYellow, true);  // the count stays readable while locked
  locked_ = true;
  plus1_->hide();
  minus1_->hide();
  // A disabled edit gets no key events, so typing and arrow keys stop too; setText still works on
  // it, so ShowSizeNote can change the number.
  edit_->setEnabled(false);
}

void TCtrlSizeNote2::Unlock() {
  SetEditColours(clYellow, clNavy, true);
  locked_ = false;
  plus1_->show();
  minus1_->show();
  edit_->setEnabled(false);
}

void TCtrlSizeNote2::Click() {
  TCtrlParam::Click();
  ShowInEdit(QString::number(sizeNote_));
}

void TCtrlSizeNote2::mousePressEvent(QMouseEvent* e) {
  TCtrlParam::mousePressEvent(e);
  if (e->button() == Qt::RightButton) Unlock();
}

void TCtrlSizeNote2::changeEvent(QEvent* e) {
  TCtrlParam::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    title_->setText(NoteCountTitle());
    ArrangeControls();
  }
}

// ---- transposition

TCtrlTranspose2::TCtrlTranspose2(QWidget* parent) : TCtrlParam(parent) {
  titleF_ = 0.03;
  SetBorder(5);
  SetColor1(clBlue);
  SetColor2(clWhite);
  SetTitle(TransposeTitle(), QStringLiteral("Arial"), 0x90F0FF, true);
  // The title on a plate of its own: the panel under it runs from blue to white.
  title_->setAttribute(Qt::WA_TranslucentBackground, false);
  title_->setAttribute(Qt::WA_NoSystemBackground, false);
  title_->setAutoFillBackground(true);
  {
    QPalette plate = title_->palette();
    plate.setColor(QPalette::Window, QColor(0, 0, 128));
    title_->setPalette(plate);
  }
  for (TUpDoButton* b : {plus1_, minus1_}) b->Minimum = -24, b->Maximum = 12;
  SetGWidth(180);
  SetGHeight(70);
  ShowInEdit(QStringLiteral("0"));
  transpose_ = 0;
  SetEditColours(clAqua, clNavy);
  setToolTip(DisplayText(QStringLiteral(
      "différence en demi-tons produite par l'instrument\rCliquer sur \"Transposition\" pour chercher un "
      "instrument présélectionné")));
  title_->setCursor(Qt::PointingHandCursor);
  title_->installEventFilter(this);
  SetBevelType(btRigth1);
  instruments_ = SplitLines(GetMessageText(1275));
  SetButtonColors(0xFF0000, 0xFFFF00, 0x2020FF, 0x00FFFF, 0x00FF00, 0xFF0000);
  // Until here EditChanged returned at once; updating_ alone would not have stopped it in this
  // box.
  constructing_ = false;
  ArrangeControls();
}

void TCtrlTranspose2::CentreTitle() { title_->move((width() - title_->width()) / 2, title_->y()); }

void TCtrlTranspose2::EditChanged() {
  // The clamped text written below is not a number: it must not run again.
  if (inChange_ || constructing_) return;
  inChange_ = true;
  int value = EditNumber(3);
  if (value > 12) {
    ShowInEdit(QStringLiteral("+ 12"));
    value = 12;
  } else if (value < -24) {
    ShowInEdit(QStringLiteral("- 24"));
    value = -24;
  }
  transpose_ = static_cast<int8_t>(value);
  // A typed or stepped number no longer belongs to a chosen instrument, so the general title
  // returns. InstrumentChosen sets updating_ to keep the name it has just shown.
  if (!updating_) {
    title_->setText(TransposeTitle());
    instrumentTitle_ = false;
    title_->adjustSize();
  }
  CentreTitle();
  HideInstrumentList();
  // Runs while inChange_ is still set, so text that a handler writes into the edit is not read
  // back into transpose_.
  Changed();
  ArrangeControls();
  inChange_ = false;
}

// EditChanged does the storing, through textChanged. QLineEdit emits nothing when the text stays
// the same, so setting the shown value again reports nothing.
void TCtrlTranspose2::SetTranspose(int value) { edit_->setText(QString::number(std::clamp(value, -12, 12))); }

void TCtrlTranspose2::SetInstrumentList(const QString& text) {
  instruments_ = SplitLines(text);
  ownList_ = true;
}

void TCtrlTranspose2::ShowInstrumentList() {
  if (!list_) {
    list_ = new QComboBox(this);
    list_->setFixedWidth(180);
    list_->installEventFilter(this);
    QObject::connect(list_, &QComboBox::activated, this, [this](int index) { InstrumentChosen(index); });
  }
  const int x = title_->x() / 2;
  // Starts at half the title's left offset unless the list, 180 wide, would pass the right edge:
  // in a box 200 wide with the title at 60 it moves from 30 to 20.
  list_->move(width() - x < list_->width() ? width() - list_->width() : x, Border() + 1);
  list_->setParent(this);
  {
    const QSignalBlocker block(list_);
    list_->clear();
    list_->addItems(instruments_);
    list_->setCurrentIndex(lastIndex_);
  }
  list_->show();
  list_->raise();
}

void TCtrlTranspose2::HideInstrumentList() {
  if (list_ && list_->isVisible()) list_->hide();
}

void TCtrlTranspose2::InstrumentChosen(int index) {
  // Only places with a semitone value count; choosing an extra name of a longer list does nothing.
  if (index < 0 || index >= static_cast<int>(kInstrumentSemitones.size())) return;
  QString name = index < instruments_.size() ? instruments_[index] : QString();
  const int bracket = name.indexOf(QLatin1Char('('));
  if (bracket >= 0) name = name.left(bracket);
  title_->setText(name.trimmed());
  title_->adjustSize();
  instrumentTitle_ = true;
  CentreTitle();
  lastIndex_ = index;
  // Written as the control's own: no title reset, but reported.
  updating_ = true;
  // Instruments may share a value: going from place 4 to place 5 leaves -2 in the edit, so no
  // textChanged comes and EditChanged does not run, though the title has changed.
  edit_->setText(QString::number(kInstrumentSemitones[index]));
  updating_ = false;
  transpose_ = kInstrumentSemitones[index];
  HideInstrumentList();
}

void TCtrlTranspose2::Click() {
  TCtrlParam::Click();
  HideInstrumentList();
}

void TCtrlTranspose2::resizeEvent(QResizeEvent* e) {
  // The list was placed for the old width; the next ShowInstrumentList builds a new one.
  if (list_) {
    delete list_.data();
    list_ = nullptr;
  }
  TCtrlParam::resizeEvent(e);
}

bool TCtrlTranspose2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_ && event->type() == QEvent::MouseButtonRelease) {
    ShowInstrumentList();
    return true;
  }
  if (watched == edit_ && event->type() == QEvent::MouseButtonPress) HideInstrumentList();
  // Opening the combo box's own popup also takes the focus from it, with PopupFocusReason; hiding
  // the list then would close it before a name could be picked.
  if (list_ && watched == list_ && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    list_->hide();
    list_->setParent(this);
  }
  return TCtrlParam::eventFilter(watched, event);
}

void TCtrlTranspose2::changeEvent(QEvent* e) {
  TCtrlParam::changeEvent(e);
  if (e->type() != QEvent::LanguageChange) return;
  if (!ownList_) instruments_ = SplitLines(GetMessageText(1275));
  // lastIndex_ is a place in the list, so the same instrument is found under its name in the new
  // language.
  if (instrumentTitle_) {
    QString name = lastIndex_ < instruments_.size() ? instruments_[lastIndex_] : QString();
    const int bracket = name.indexOf(QLatin1Char('('));
    title_->setText((bracket >= 0 ? name.left(bracket) : name).trimmed());
  } else {
    title_->setText(TransposeTitle());
  }
  title_->adjustSize();
  ArrangeControls();
}

// ---- masked notes

TCtrlMaskNote2::TCtrlMaskNote2(QWidget* parent) : TCtrlParam(parent) {
  titleF_ = 0.03, titleG_ = 0.8, titleT_ = 0.015;
  SetBorder(4);
  SetColor1(clWhite);
  SetColor2(0xFFFF80);
  SetTitle(MaskTitle(), QStringLiteral("Arial"), clNavy, false);
  // The buttons' range does not follow limit_; with a limit of 10, EditChanged cuts a step to 11
  // back to 10.
  for (TUpDoButton* b : {plus1_, minus1_}) b->Minimum = 0, b->Maximum = 20;
  SetGWidth(180);
  SetGHeight(70);
  ShowInEdit(QStringLiteral("0"));
  SetEditColours(0x80FF80, clBlue);
  setToolTip(DisplayText(QStringLiteral(
      "Nombre de notes masquées avant le temps d'exécution.\r\rPour favoriser la lecture \"en avance\".")));
  locked_ = false;
  limit_ = 20;
  SetButtonColors(0x008000, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000);
}

void TCtrlMaskNote2::EditChanged() {
  if (updating_) return;
  int value = EditNumber(3);
  if (value > limit_) {
    ShowInEdit(QString::number(limit_));
    value = limit_;
  }
  // A negative count would wrap round in the byte.
  maskNote_ = static_cast<uint8_t>(std::max(value, 0));
  Changed();
}

void TCtrlMaskNote2::SetMaskNote(int value) {
  // Stored before the edit is written, so the value holds even if the text is unchanged and no
  // textChanged comes.
  maskNote_ = static_cast<uint8_t>(std::clamp(value, 0, static_cast<int>(limit_)));
  edit_->setText(QString::number(maskNote_));
}

void TCtrlMaskNote2::SetMaskLimit(int limit) {
  // A limit above 255 is held at 255 to fit the byte.
  limit_ = static_cast<uint8_t>(std::clamp(limit, 0, 255));
  if (maskNote_ > limit_) {
    maskNote_ = limit_;
    ShowInEdit(QString::number(maskNote_));
  }
}

void TCtrlMaskNote2::Lock() {
  SetEditColours(clNavy, clBlue);
  locked_ = true;
  plus1_->hide();
  minus1_->hide();
  edit_->setEnabled(false);
}

void TCtrlMaskNote2::Unlock() {
  SetEditColours(clYellow, clBlue);
  locked_ = false;
  plus1_->show();
  minus1_->show();
  edit_->setEnabled(false);
}

void TCtrlMaskNote2::Click() {
  TCtrlParam::Click();
  // Puts the stored number back in the edit without reporting it.
  ShowInEdit(QString::number(maskNote_));
}

void TCtrlMaskNote2::mousePressEvent(QMouseEvent* e) {
  TCtrlParam::mousePressEvent(e);
  if (e->button() == Qt::RightButton) Unlock();
}

void TCtrlMaskNote2::changeEvent(QEvent* e) {
  TCtrlParam::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    title_->setText(MaskTitle());
    ArrangeControls();
  }
}

}  // namespace vocaris
