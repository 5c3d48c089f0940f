/*
 * Shows the results of one rhythm session in a window that stays on top, working from its own copy
 * of the session record. The constructor builds the menus, the comment box and the graph; Relabel
 * fills the texts, LayOut measures them, and paintEvent draws from the positions LayOut stored, so
 * a change of text needs both in that order. Saving and closing are told to the target window by
 * sent messages, and SaveDone brings the answer to a save back. The printout takes no positions
 * from the screen and computes its own from the page. The modal_ flag, raised around the window's
 * own dialogs, keeps changeEvent from closing the report when they take the activation.
 */
#include "exercises/rhythm/rhythm_report_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "exercises/rhythm/training_results.h"
#include "foundation/general_helpers.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

QString RytReportMsg(uint32_t n) { return GetMessageText(n); }
int RytReportRound(double x) { return static_cast<int>(Round(x)); }
// The printout's margins on every side.
constexpr double kReportPrintMarginMm = 18;


}  // namespace

TForm_ResultatRyt* TForm_ResultatRyt::CreateForSession(QWidget* owner, const TRytSession& session,
                                                       WindowHandle target, bool fromExplorer) {
  return new TForm_ResultatRyt(owner, session, target, fromExplorer);
}

TForm_ResultatRyt::TForm_ResultatRyt(QWidget* owner, const TRytSession& session, WindowHandle target,
                                     bool fromExplorer)
    : QMainWindow(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      session_(session),
      target_(target),
      fromExplorer_(fromExplorer) {
  // The window frees itself once closed, so a pointer kept from CreateForSession is dead after the
  // close.
  setAttribute(Qt::WA_DeleteOnClose);
  QMenu* file = menuBar()->addMenu(QString());
  File1 = file->menuAction();
  Print1 = file->addAction(QString(), this, [this] { PrintClick(); });
  Save1 = file->addAction(QString(), this, [this] { SaveClick(); });
  file->addSeparator();
  Exit1 = file->addAction(QString(), this, [this] { close(); });
  Comment1 = menuBar()->addAction(QString(), this, [this] { ShowComment(); });

  auto* central = new QWidget(this);
  central->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCentralWidget(central);
  // A child of the window and not of the central widget: mouse events pass through that widget and
  // its children, so an editor placed inside it could not be clicked.
  GroupBox_Memo = new QGroupBox(this);
  auto* box = new QVBoxLayout(GroupBox_Memo);
  Memo_RytResult = new QPlainTextEdit(GroupBox_Memo);
  Button_CloseMemo = new QPushButton(GroupBox_Memo);
  box->addWidget(Memo_RytResult);
  box->addWidget(Button_CloseMemo, 0, Qt::AlignRight);
  // Only hides the group. The text stays in the editor, so a later save or close still sends it.
  connect(Button_CloseMemo, &QPushButton::clicked, GroupBox_Memo, &QWidget::hide);
  GroupBox_Memo->hide();

  // Sizes follow the screen: on 1920 x 1080 the margin is 115 pixels (115.2 rounded) and the line
  // height starts at 43 (43.2 rounded), which LayOut may still lower.
  margin_ = RytReportRound(ScreenWidth() * 0.06);
  lineHeight_ = RytReportRound(ScreenHeight() * 0.04);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  Relabel();
  // An empty session gets no graph, so graph_ stays null and its users test it. The test also
  // keeps the division below away from a zero whole.
  if (session_.SignCount > 0) {
    graph_ = new TBatucaTrainingRes(this, RytReportMsg(368), 0, 0, RytReportRound(lineHeight_ * 0.8),
                                    RytReportRound(ScreenWidth() * 0.35));
    // The five shares, missing first (as the graph takes them); in reading
    // the stray taps come on top of the values, and the bar holds both.
    const uint16_t counts[5] = {session_.Missing, session_.Late, session_.Correct, session_.Early, session_.Other};
    // With 20 signs and 5 stray taps in reading, whole is 25: 15 correct give 60, 5 missing give
    // 20 and the stray taps 20, which fill the bar to 100. Without the addition the shares would
    // pass 100.
    const int whole = session_.SignCount + (session_.Activity == 0 ? session_.Other : 0);
    std::array<int, 5> percents{};
    for (size_t i = 0; i < 5; ++i) percents[i] = RytReportRound(100.0 * counts[i] / whole);
    graph_->SetAll(percents);
  }
  // Saving needs a user name as well as signs, while printing below needs signs only.
  if (session_.UserName.isEmpty() || session_.SignCount == 0) Save1->setEnabled(false);
  if (session_.SignCount == 0) Print1->setEnabled(false);
  LayOut();
}

TForm_ResultatRyt::~TForm_ResultatRyt() = default;

// Rebuilds every text from the message tables and the session copy. It measures nothing, so LayOut
// has to follow, as it does in the constructor and on a language change.
void TForm_ResultatRyt::Relabel() {
  setWindowTitle(RytReportMsg(266).trimmed());
  File1->setText(RytReportMsg(520));
  Print1->setText(RytReportMsg(522));
  Save1->setText(RytReportMsg(521));
  Exit1->setText(RytReportMsg(84));
  Comment1->setText(RytReportMsg(584));
  Button_CloseMemo->setText(RytReportMsg(557));
  GroupBox_Memo->setTitle(RytReportMsg(584) + QLatin1Char(' ') + RytReportMsg(585));
  title_ = RhythmReportTitle(session_);
  lines_ = RhythmReportLines(session_);
  legend_ = RhythmReportLegend(session_);
  update();
}

// Lays the report out again and again, one pixel less per line each time, until it fits the screen
// or the line height is down to 18. The height found is kept in lineHeight_, so a later call
// starts from it and never spreads the lines again.
void TForm_ResultatRyt::LayOut() {
  // The whole report, its comment open, stays on the screen with the window
  // manager's title bar: closer lines where the screen is short.
  constexpr int kFrameHeight = 34, kLeastLine = 18;
  for (;;) {
    LayOutLines();
    if (height() + kFrameHeight <= ScreenHeight() || lineHeight_ <= kLeastLine) break;
    --lineHeight_;
  }
  // Centred on the screen.
  move((ScreenWidth() - width()) / 2, std::max(0, (ScreenHeight() - kFrameHeight - height()) / 2));
}

void TForm_ResultatRyt::LayOutLines() {
  top_ = menuBar()->sizeHint().height();
  QFont f(QStringLiteral("Liberation Sans"));
  // A line height of 43 gives 23 pixel letters (473 / 20, cut). At the least height of 18 the
  // division gives 9, and the floor of 12 applies.
  f.setPixelSize(std::max(12, lineHeight_ * 11 / 20));
  setFont(f);
  const QFontMetrics fm(f);
  QFont bold = f;
  bold.setBold(true);
  top_ += lineHeight_ / 2;
  int width = QFontMetrics(bold).horizontalAdvance(title_);
  for (const QString& l : lines_) width = std::max(width, fm.horizontalAdvance(l));
  // Row 0 is the title and row 1 stays blank, so line i stands in row i + 2, as in paintEvent and
  // CountSwatch. Without lines, row 1 is kept for the message that replaces them.
  const int rows = lines_.isEmpty() ? 2 : lines_.size() + 2;
  int bottom = top_ + rows * lineHeight_ + 1;
  if (graph_) {
    graph_->move(margin_, bottom + 2 * lineHeight_);
    graph_->show();
    bottom = graph_->geometry().bottom() + lineHeight_;
    width = std::max(width, graph_->width());
  }
  legendTop_ = bottom;
  // The legend wraps at the width of the rest, or at a reading line's length.
  width = std::max(width, std::min(fm.averageCharWidth() * 72, ScreenWidth() * 3 / 4 - 2 * margin_));
  legendRects_.clear();
  for (const QString& l : legend_) {
    // Only the height of the measured rectangle is used. The stored rectangle takes the full
    // common width, so paintEvent wraps the text at the same places as here.
    const QRect used = fm.boundingRect(QRect(margin_, bottom, width, 10 * lineHeight_),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l);
    legendRects_ << QRect(margin_, bottom, width, used.height());
    bottom += used.height() + lineHeight_ / 4;
  }
  if (!legend_.isEmpty()) bottom += lineHeight_ / 2;
  const int memoTop = bottom;
  GroupBox_Memo->setGeometry(margin_, memoTop, std::max(width, 300), 150);
  // The comment box has its place even while hidden, but the window grows by its 150 pixels and a
  // gap of 10 only when it is visible.
  resize(2 * margin_ + std::max(width, 300), memoTop + (GroupBox_Memo->isVisible() ? 160 : 0));
}

void TForm_ResultatRyt::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::black);
  const QFontMetrics fm(font());
  // Gives the baseline of a row, since drawText at a point takes the baseline and not the top of
  // the letters.
  auto at = [&](int row) { return top_ + row * lineHeight_ + 1 + fm.ascent(); };
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(margin_, at(0), title_);
  p.setFont(font());
  // An empty session shows its title and one message; lines, squares and legend are all skipped.
  if (session_.SignCount == 0) {
    p.drawText(margin_, at(1), RytReportMsg(269));
    return;
  }
  for (int i = 0; i < lines_.size(); ++i) {
    p.drawText(margin_, at(i + 2), lines_[i]);
    // The rectangle is empty for a line that is not one of the five counts, which also keeps the
    // index into kReportCountBars within its range.
    const QRect swatch = CountSwatch(i);
    if (!swatch.isEmpty()) {
      p.setPen(Qt::black);
      p.setBrush(TBatucaTrainingRes::ResultColour(kReportCountBars[i - kReportFirstCountLine]));
      p.drawRect(swatch);
      p.setBrush(Qt::NoBrush);
    }
  }
  for (int i = 0; i < legend_.size() && i < legendRects_.size(); ++i)
    p.drawText(legendRects_[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, legend_[i]);
}

// The square is three quarters of the font height and ends half its own side before the margin.
// With a margin of 115 and a font height of 28, the side is 21 and the left edge 84 (115 - 21 -
// 10).
QRect TForm_ResultatRyt::CountSwatch(int line) const {
  if (session_.SignCount == 0 || line < kReportFirstCountLine || line >= kReportFirstCountLine + 5 ||
      line >= lines_.size())
    return {};
  // In the margin, before the line's label, level with its text.
  const QFontMetrics fm(font());
  const int side = std::max(6, fm.height() * 3 / 4);
  const int top = top_ + (line + 2) * lineHeight_ + 1 + (fm.height() - side) / 2;
  return QRect(margin_ - side - side / 2, top, side, side);
}

QString TForm_ResultatRyt::CommentText() const { return Memo_RytResult->toPlainText(); }

void TForm_ResultatRyt::SetCommentText(const QString& text) { Memo_RytResult->setPlainText(text); }

void TForm_ResultatRyt::SaveClick() {
  // Switched off before the message goes out, so a second click cannot ask again, and a SaveDone
  // that reports a failure during the call keeps the last word.
  Save1->setEnabled(false);
  const QString comment = CommentText();  // sent, not posted: it outlives the call
  SendWindowMessage(target_, MsgRhythmNotify, 60, reinterpret_cast<LParam>(&comment));
}

// After a success Save stays disabled, so this window does not ask for the same session twice.
void TForm_ResultatRyt::SaveDone(bool saved, bool behind) {
  if (!saved) {
    Save1->setEnabled(true);  // the saving told why; the pupil may try again
    return;
  }
  if (behind) return;
  modal_ = true;  // the box does not close the report
  ShowMessage(InterfaceLanguage == 1 ? QStringLiteral("The session has been saved.")
                                     : QStringLiteral("La séance est enregistrée."));
  modal_ = false;
}

void TForm_ResultatRyt::ShowComment() {
  GroupBox_Memo->show();
  // Laid out after the box is shown, because LayOutLines makes room for it only when it is
  // visible.
  LayOut();
  Memo_RytResult->setFocus();
  QTextCursor c = Memo_RytResult->textCursor();
  c.movePosition(QTextCursor::End);
  Memo_RytResult->setTextCursor(c);
}

void TForm_ResultatRyt::PrintClick() {
  // Printed on a printer, or (a machine without one) into a PDF file the
  // print dialog offers.
  QPrinter printer(QPrinter::HighResolution);
  // The dialog proposes a file named after the document: a name anyone can
  // type and any stick takes. The document itself keeps the title as shown.
  printer.setDocName(PortableFileName(title_));
  UseToolkitTranslation(InterfaceLanguage);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, 1);
  dialog.setFromTo(1, 1);
  // The dialog takes the activation from the report; without the flag changeEvent would read that
  // as the pupil leaving and close the window under the dialog.
  modal_ = true;
  const int answer = ExecDialog(dialog);
  modal_ = false;
  printer.setDocName(title_);
  if (answer == QDialog::Accepted) PrintReport(printer);
}

// Draws in printer pixels, with the indent and line step as shares of the page: a printable height
// of 3000 gives lines of 60. If the painter cannot start on the printer, nothing is printed and
// nothing is said.
void TForm_ResultatRyt::PrintReport(QPrinter& printer) {
  // Everything stands inside the page's margins: the painter's origin is the
  // top left corner of the printable area they leave.
  printer.setPageMargins(QMarginsF(kReportPrintMarginMm, kReportPrintMarginMm, kReportPrintMarginMm,
                                   kReportPrintMarginMm),
                         QPageLayout::Millimeter);
  QPainter p;
  if (!p.begin(&printer)) return;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int left = RytReportRound(page.width() * 0.07);
  const int line = RytReportRound(page.height() * 0.02);
  const QFont f(QStringLiteral("Liberation Sans"), 10);
  p.setFont(f);
  p.setPen(Qt::black);
  // Measured for the printer and not the screen; at the printer's resolution, screen metrics would
  // be far too small.
  const QFontMetrics fm(f, p.device());
  int y = fm.ascent();
  p.drawText(left, y, title_);
  y += 2 * line;
  if (session_.SignCount == 0) {
    p.drawText(left, y, RytReportMsg(269));
  } else {
    const QStringList lines = RhythmReportLines(session_, true);
    for (int i = 0; i < lines.size(); ++i) {
      p.drawText(left, y, lines[i]);
      if (i >= kReportFirstCountLine && i < kReportFirstCountLine + 5) {
        const int side = fm.capHeight();
        p.setPen(Qt::black);
        p.setBrush(TBatucaTrainingRes::ResultColour(kReportCountBars[i - kReportFirstCountLine], true));
        p.drawRect(left - 2 * side, y - side, side, side);
        p.setBrush(Qt::NoBrush);
      }
      y += line;
    }
    if (graph_) {
      // The graph writes its caption in its own colour and size.
      p.save();
      graph_->PrintTo(p, left, line, RytReportRound(page.width() * 0.5), y + 2 * line);
      p.restore();
    }
    y += 5 * line;
    // The legend in the body's font and colour, wrapped within the margins.
    p.setFont(f);
    p.setPen(Qt::black);
    for (const QString& l : RhythmReportLegend(session_)) {
      // y is a baseline while a text rectangle starts at its top, hence the ascent taken off. The
      // height really used moves y on, with at least one font height for an empty line.
      const QRect room(left, y - fm.ascent(), page.width() - left, page.height());
      QRect used;
      p.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l, &used);
      y += std::max(used.height(), fm.height()) + line / 2;
    }
  }
  p.end();
}

// Closing on a lost activation needs wasActive_, so a window that has not yet been active is not
// closed by the changes that come while it opens.
void TForm_ResultatRyt::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    Relabel();
    LayOut();
  } else if (event->type() == QEvent::ActivationChange) {
    // The report goes as soon as the pupil leaves it (its own dialogs and
    // the help it asked for aside).
    if (isActiveWindow()) wasActive_ = true;
    else if (wasActive_ && !modal_ && isVisible() && !ActiveWindowIsWithin(this)) close();
  }
}

void TForm_ResultatRyt::closeEvent(QCloseEvent* event) {
  if (!closingSent_) {
    // Set before the message is sent: if handling it leads to another close, the target is not
    // told twice.
    closingSent_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString comment = CommentText();
    // The pointer is to a local string and holds only during the call, so the receiver has to copy
    // the comment if it keeps it.
    SendWindowMessage(target_, MsgRhythmNotify, 67, fromExplorer_ ? 0 : reinterpret_cast<LParam>(&comment));
    QApplication::restoreOverrideCursor();
  }
  event->accept();
}

}  // namespace vocaris
