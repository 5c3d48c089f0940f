/*
 * Builds a modal message or question window, runs it and turns its result code into an answer. Run
 * gives a new dialog its text, title and mode, then lays it out, chooses the visible buttons,
 * paints the background and executes it. The order matters: the layout measures the text and reads
 * the mode, and the gradient is drawn at the size the layout settled on. Result 3 means yes or
 * confirmed, 5 means no, and 2 is closing in another way.
 */
#include "controls/dial_vocar_form.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/screen.h"

namespace vocaris {

namespace {
using pixels::R;
// Being a QPointer, it turns null by itself if the dialog is destroyed, so CurrentDialVocar() does
// not hand out a dangling pointer.
QPointer<TForm_DialVocar> g_current;

void StyleAnswerButton(TShapedButton* b, TButtonGlyph glyph, int height) {
  b->resize(103, height);
  b->FontName = QStringLiteral("Arial");
  b->FontHeight = 24;
  b->FontBold = true;
  b->FontColor = clAqua;
  b->ButtonColor = clNavy;
  b->ButtonColor1 = clWhite;
  b->GradientAngle = 90;
  b->ButtonDepth = 5;
  b->Glyph = glyph;
  b->MouseActionColor = clYellow;
  b->MouseActionFontSize = b->FontSize();
}
}  // namespace

TForm_DialVocar::TForm_DialVocar(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("_dialogues de Vocaris"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(448, 231);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(5439488));
  setPalette(pal);

  label1_ = new QLabel(this);
  label1_->setAttribute(Qt::WA_TranslucentBackground);
  label1_->setFont(MakeFont(QStringLiteral("Arial"), -19));
  QPalette lp = label1_->palette();
  lp.setColor(QPalette::WindowText, Qt::white);
  label1_->setPalette(lp);
  label1_->move(8, 16);
  label1_->installEventFilter(this);

  oui_ = new TShapedButton(this);
  StyleAnswerButton(oui_, bgOk, 33);
  // The codes must match AskVocarQuestion, which takes only 3 as yes. The confirmation button also
  // ends with 3.
  oui_->OnClick = [this](TShapedButton&) { done(3); };
  oui_->hide();
  non_ = new TShapedButton(this);
  StyleAnswerButton(non_, bgCancel, 32);
  non_->OnClick = [this](TShapedButton&) { done(5); };
  non_->hide();

  ok_ = new TShapedButton(this);
  ok_->resize(103, 39);
  ok_->ButtonColor = 16768477;
  ok_->ButtonColor1 = 16053492;
  ok_->ButtonDepth = 1;
  ok_->FontName = QStringLiteral("Arial");
  ok_->FontHeight = 22;
  ok_->FontBold = true;
  ok_->FontColor = clNavy;
  ok_->MouseActionColor = clBlue;
  ok_->MouseActionFontSize = ok_->FontSize();
  ok_->SetCaption(GetMessageText(1291));
  ok_->OnClick = [this](TShapedButton&) { done(3); };
  const QSize screen = ScreenSize();
  move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void TForm_DialVocar::SetText(const QString& text) {
  // A second call first undoes the scrolling of the previous text. takeWidget() hands the label
  // back, since deleting the area while it still owned the label would delete both; the change of
  // parent hides the label, hence show().
  if (textArea_) {
    label1_ = static_cast<QLabel*>(textArea_->takeWidget());
    label1_->setParent(this);
    label1_->move(8, 16);
    label1_->show();
    delete textArea_;
    textArea_ = nullptr;
  }
  label1_->setText(DisplayText(text));
  label1_->adjustSize();
  // A line longer than the screen wraps.
  const int widest = ScreenWidth() * 9 / 10;
  // On a screen 1920 wide the limit is 1728. The width is fixed before the second adjustSize(),
  // which then finds the height of the wrapped lines.
  if (label1_->width() > widest) {
    label1_->setWordWrap(true);
    label1_->setFixedWidth(widest);
    label1_->adjustSize();
  }
  // A text taller than the screen leaves room for scrolls, so that the
  // window and its buttons stay on the screen.
  const int room = ScreenArea().height() - TMessageBox::FrameAllowance().height() - label1_->y() -
                   R(0.5 * ok_->height()) - R(1.4 * ok_->height());
  // The room is what the screen leaves after the window frame, the text's top offset and the 0.5
  // and 1.4 button heights that LayoutButtons adds below the text. Those factors must stay the
  // same in both places, or a tall text pushes the buttons off the screen.
  if (label1_->height() > room) {
    textArea_ = new QScrollArea(this);
    textArea_->setFrameShape(QFrame::NoFrame);
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setWidget(label1_);
    // setWidget() turns on the label's own background fill, so both fills are switched off after
    // it; otherwise a plain rectangle would cover the gradient.
    textArea_->viewport()->setAutoFillBackground(false);
    label1_->setAutoFillBackground(false);
    const int bar = textArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, textArea_);
    // The scroll bar's width is added to the label's, so that the bar does not cover the ends of
    // the lines.
    textArea_->setGeometry(8, 16, label1_->width() + bar, std::max(room, 1));
    textArea_->show();
  }
}

QWidget* TForm_DialVocar::TextBox() const { return textArea_ ? static_cast<QWidget*>(textArea_) : label1_; }

void TForm_DialVocar::LayoutButtons() {
  const QWidget* textBox = TextBox();
  int clientWidth = std::max(R(1.1 * textBox->width()), 2 * ok_->width() + 4);
  // Room for both answers and a margin, however short the question.
  if (question_) clientWidth = std::max(clientWidth, non_->width() + ok_->width() + 15 + 2 * textBox->x());
  const int top = R(0.5 * ok_->height()) + textBox->y() + textBox->height();
  // A question centres the pair of buttons, a message centres its one button in the left half.
  // With a client width of 410 and buttons 103 wide, the pair of 221 starts at 94 and the single
  // button at 51.
  const int left = question_ ? (clientWidth - (non_->width() + ok_->width() + 15)) / 2
                             : R((0.5 * clientWidth - ok_->width()) * 0.5);
  ok_->move(left, top);
  oui_->SetCaption(GetMessageText(306));
  non_->SetCaption(GetMessageText(307));
  const int clientHeight = R(1.4 * ok_->height()) + top;
  resize(clientWidth, clientHeight);
  // The yes button takes the place of the confirmation button; Run shows only one of the two.
  oui_->move(ok_->pos());
  non_->move(ok_->x() + ok_->width() + 15, top);
  const QSize screen = ScreenSize();
  move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

void TForm_DialVocar::PaintBackground() {
  const int w = std::max(width(), 1), h = std::max(height(), 1);
  background_ = QImage(w, h, QImage::Format_RGB32);
  QPainter g(&background_);
  g.setPen(Qt::NoPen);
  // Each step fills from its own point on the diagonal to the bottom right corner, over the steps
  // before it, so an L-shaped band of each colour stays visible. Steps 0 to 255 go from black to
  // full blue, steps 256 to 511 from blue to white.
  for (int i = 0; i < 512; ++i) {
    const QColor c = i < 256 ? QColor(0, 0, i) : QColor(i - 256, i - 256, 255);
    const QPoint from(R(i * double(w) / 512), R(i * double(h) / 512));
    g.fillRect(QRect(from, QPoint(w - 1, h - 1)), c);
  }
  update();
}

void TForm_DialVocar::ToggleBackground() {
  backgroundOff_ = !backgroundOff_;
  update();
}

void TForm_DialVocar::CloseFromOutside() { done(2); }

void TForm_DialVocar::reject() { done(2); }

void TForm_DialVocar::paintEvent(QPaintEvent*) {
  QPainter g(this);
  if (!backgroundOff_ && !background_.isNull()) g.drawImage(0, 0, background_);
  else g.fillRect(rect(), ToQColor(5439488));
}

void TForm_DialVocar::keyPressEvent(QKeyEvent* e) {
  // Enter ends with 2, not 3, so on a question it counts as a refusal.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    done(2);
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm_DialVocar::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  ToggleBackground();
}

bool TForm_DialVocar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label1_ && event->type() == QEvent::MouseButtonRelease) {
    // The event is consumed here. Passed on, it would reach the window's mouseReleaseEvent and
    // switch the background straight back.
    ToggleBackground();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

TForm_DialVocar* CurrentDialVocar() { return g_current.data(); }

namespace {

int Run(const QString& text, const QString& title, bool question) {
  // A request made while a dialog is on show (from a handler running in its
  // modal loop) gets a window of its own rather than re-entering the first.
  const QPointer<TForm_DialVocar> previous = g_current;
  auto* dialog = new TForm_DialVocar();
  g_current = dialog;
  dialog->SetText(text);
  dialog->setWindowTitle(title);
  dialog->SetQuestionMode(question);
  dialog->LayoutButtons();
  dialog->_OUI()->setVisible(!question);
  dialog->Button_Oui()->setVisible(question);
  dialog->Button_NON()->setVisible(question);
  // Changing a window flag hides a window that is already on show, so this comes before
  // ExecDialog.
  if (!question) dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  dialog->PaintBackground();
  const int result = ExecDialog(*dialog);
  delete dialog;
  g_current = previous;
  if (!question)
    if (auto* main = qobject_cast<QWidget*>(ObjectOf(MainWindow()))) main->update();
  return result;
}

}  // namespace

void ShowVocarDialog(const QString& text, const QString& title) { Run(text, title, false); }

// The result is inverted: 3 gives false, while 5 from the no button and 2 from closing or Enter
// both give true.
bool AskVocarQuestion(const QString& text, const QString& title) { return Run(text, title, true) != 3; }

void InstallVocarDialogs() {
  TDialogPresenter presenter;
  presenter.ShowText = ShowVocarDialog;
  presenter.QuestionRefused = AskVocarQuestion;
  SetDialogPresenter(std::move(presenter));
}

}  // namespace vocaris
