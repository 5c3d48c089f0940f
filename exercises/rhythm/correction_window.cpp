/*
 * Shows how a written rhythm compares with its model, as one of three pictures: a table of counts
 * with the mark, the written copy with its errors marked, or the model with the same verdicts
 * carried over. Relabel is the centre: it sets the command labels and then redraws the current
 * view into bitmap_, which paintEvent merely copies to the screen. A click on a label changes
 * view_ and mainView_ and calls Relabel again, as a language change does. The two canvases lend
 * their signs for the pictures: these are recoloured, captured and then given their own looks
 * back. On closing, the window informs notify_ and deletes itself.
 */
#include "exercises/rhythm/correction_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "exercises/rhythm/rhythm_canvas.h"
#include "controls/control_support.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/sign_g.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

// A label that acts as a command.
class TCorrectionLabel : public QLabel {
 public:
  TCorrectionLabel(QWidget* parent, std::function<void()> clicked, std::function<void()> hovered)
      : QLabel(parent), clicked_(std::move(clicked)), hovered_(std::move(hovered)) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the label does nothing, so a press can be abandoned by dragging off. The
    // callback may close the window: Qt puts off the deletion to the event loop, so this label is
    // still alive when the call returns.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) clicked_();
  }
  // The event stays accepted and does not travel on to the window, whose mouseMoveEvent would at
  // once undo the red highlight.
  void mouseMoveEvent(QMouseEvent*) override { hovered_(); }

 private:
  std::function<void()> clicked_;
  std::function<void()> hovered_;
};

const QColor kCorrectionLabelColours[4] = {QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 0, 255),
                                           QColor(255, 255, 0)};
const QColor kCorrectionMissedInk(0xEF, 0x77, 0x00);
const QColor kCorrectionMissedStroke(0xFF, 0xE0, 0x00);
const QColor kCorrectionCross(0xFA, 0x00, 0x00);

// Serves the start marks and the time line. A verdict of 0 comes out white, which only the time
// line shows, since a start verdict of 0 is not drawn.
QColor CorrectionMarkColour(uint8_t value) {
  switch (value) {
    case 1: return QColor(0, 255, 0);
    case 2: return Qt::blue;
    case 3: return Qt::red;
    default: return Qt::white;
  }
}

// MsgSignShow's W for a length verdict: 1 colour A, 2 blue, 3 colour B, else marked.
WParam CorrectionLookOf(uint8_t verdict) {
  // Look 4 is not among the results: it is what the views send to restore a sign. Verdict 0 shares
  // look 7 with verdict 4, so a caller that wants unjudged signs left alone must test for 0 first,
  // as ShowSource does.
  switch (verdict) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 6;
    default: return 7;
  }
}

int CorrectionHeadX(const TSignG& s) { return s.Left() + s.Layout().Margin + s.Layout().HeadWidth / 2; }

}  // namespace

TForm_Correction::TForm_Correction(QWidget* owner, WindowHandle notify, int view, uint8_t* mark,
                                   const TDictationCorrection& result, TBatucaCadre* copy, TBatucaCadre* model)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      notify_(notify), result_(result), copy_(copy), model_(model) {
  // The window has to be created with new, and a pointer to it is no longer valid once it has
  // closed.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setMouseTracking(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);
  // Counted once: the mark and the table keep these numbers even if a list changes later.
  writtenCount_ = copy_ != nullptr ? copy_->List.Count : 0;
  modelCount_ = model_ != nullptr ? model_->List.Count : 0;
  for (int k = 0; k < 4; ++k) {
    labels_[static_cast<std::size_t>(k)] = new TCorrectionLabel(
        this, [this, k] { Clicked(k + 1); },
        [this, k] {
          // Recolours all four labels, so that a quick move from one to the next leaves no second
          // red one behind.
          for (int j = 0; j < 4; ++j) {
            QPalette p = labels_[static_cast<std::size_t>(j)]->palette();
            p.setColor(QPalette::WindowText, j == k ? QColor(Qt::red) : kCorrectionLabelColours[j]);
            labels_[static_cast<std::size_t>(j)]->setPalette(p);
          }
        });
    QFont font = labels_[static_cast<std::size_t>(k)]->font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    labels_[static_cast<std::size_t>(k)]->setFont(font);
    labelColours_[static_cast<std::size_t>(k)] = kCorrectionLabelColours[k];
    QPalette p = labels_[static_cast<std::size_t>(k)]->palette();
    p.setColor(QPalette::WindowText, kCorrectionLabelColours[k]);
    labels_[static_cast<std::size_t>(k)]->setPalette(p);
  }
  const int width = copy_ != nullptr ? copy_->width() : 465;
  resize(width, 135);
  mark_ = DictationMark(result_, modelCount_, writtenCount_);
  // Filled in before the constructor returns; a caller that does not need the mark passes null.
  if (mark != nullptr) *mark = static_cast<uint8_t>(mark_);
  mainView_ = view == 0 ? ViewScore : ViewCopy;
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  Relabel();
  // resizeEvent places nothing while the window is hidden, so the first placing is done here, once
  // Relabel has settled the size.
  PlaceUnderCopy();
  show();
}

// At the left edge of the rhythm window, under the copy as far as the screen
// allows, never over the window's header: the model / copy switch, Return
// and Exit stay in reach while the correction is open. The view that
// changes the window's height keeps it on the screen.
void TForm_Correction::PlaceUnderCopy() {
  QWidget* owner = parentWidget();
  if (owner == nullptr || copy_ == nullptr) return;
  // Measures only the part of the canvas that can be seen, as a scrolled or clipped canvas may
  // reach far beyond its window. If nothing is visible, the canvas's own origin serves as both top
  // and bottom.
  const QRect shown = copy_->visibleRegion().boundingRect();
  const int copyTop = copy_->mapToGlobal(shown.isEmpty() ? QPoint(0, 0) : shown.topLeft()).y();
  const int copyBottom = shown.isEmpty() ? copyTop : copy_->mapToGlobal(shown.bottomLeft()).y();
  const QScreen* s = owner->screen();
  const QRect room = s != nullptr ? s->availableGeometry() : QRect(0, 0, 1366, 768);
  // height() leaves out the title bar and border, so they are allowed for separately.
  const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
  // The lower limit on the screen wins over "just under the copy", and the top of the copy wins
  // over both. With the copy from 200 to 700, a screen ending at 768, height 135 and frame 30, the
  // result is min(701, 603) = 603, which covers the lower part of the copy.
  int top = std::min(copyBottom + 1, room.bottom() + 1 - height() - frame);
  top = std::max(top, copyTop);
  move(owner->window()->frameGeometry().left(), top);
}

void TForm_Correction::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) PlaceUnderCopy();
}

TForm_Correction::~TForm_Correction() = default;

void TForm_Correction::closeEvent(QCloseEvent* event) {
  SendWindowMessage(notify_, MsgRhythmNotify, 100, 0);
  QWidget::closeEvent(event);
}

void TForm_Correction::Relabel() {
  labels_[0]->setText(GetMessageText(557));
  labels_[3]->setText(GetMessageText(566));
  labels_[2]->setText(GetMessageText(392) + QLatin1Char(' ') +
                      GetMessageText(view_ == ViewSource ? 638 : 565));
  // The other view's command.
  labels_[1]->setText(mainView_ == ViewScore ? GetMessageText(80) + QLatin1Char(' ') + GetMessageText(563)
                                             : GetMessageText(392) + QLatin1Char(' ') + GetMessageText(564));
  // Must follow the new texts and precede the view, since PlaceLabels lines the labels up by their
  // widths.
  for (QLabel* label : labels_) label->adjustSize();
  // Comes before the view tests, so nothing the user chose can bring up a table or picture when
  // there was no comparison.
  if (result_.NothingCompared) {
    ShowNothing();
  } else if (view_ == ViewSource) {
    ShowSource();
  } else if (mainView_ == ViewScore) {
    ShowScore();
  } else {
    ShowCorrectedCopy();
  }
}

// Each view calls this before it sizes its picture: the window may grow here to hold the labels,
// and bitmapTop_, the picture's upper edge, is set here. Hidden labels still take their place in
// the row.
void TForm_Correction::PlaceLabels(bool all) {
  int x = 5;
  for (int k = 0; k < 4; ++k) {
    QLabel* label = labels_[static_cast<std::size_t>(k)];
    label->setVisible(all || k == 0);
    label->move(x, 3);
    x += label->width() + 25;
  }
  bitmapTop_ = labels_[0]->height() + 8;
  // Wide enough for the commands in either language.
  if (all && width() < x) resize(x, height());
}

void TForm_Correction::ShowNothing() {
  view_ = ViewNone;
  setWindowTitle(GetMessageText(570));
  PlaceLabels(false);
  QPalette p = labels_[0]->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  labels_[0]->setPalette(p);
  bitmap_ = QImage(width(), 40, QImage::Format_ARGB32_Premultiplied);
  bitmap_.fill(Qt::black);
  QPainter painter(&bitmap_);
  painter.setPen(Qt::white);
  painter.drawText(QPoint(5, 20), GetMessageText(269));
  resize(width(), bitmapTop_ + bitmap_.height());
  update();
}

void TForm_Correction::ShowScore() {
  view_ = ViewScore;
  setWindowTitle(GetMessageText(569));
  PlaceLabels(true);
  labels_[3]->hide();
  // Mismatches have a row of their own and are taken off the equal ones: 10 equal with 2
  // mismatches appear as 8 and 2.
  const struct {
    int message;
    int value;
  } lines[] = {{558, modelCount_},
               {559, result_.WrittenCount},
               {560, result_.EqualCount - result_.MismatchCount},
               {561, result_.ShortCount},
               {562, result_.LongCount},
               {572, result_.MismatchCount}};
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  int labelWidth = 0;
  for (const auto& line : lines)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(WithColon(GetMessageText(line.message))));
  // The values stand at x 180, or further right when a label in the current language needs more
  // room.
  const int valueX = std::max(180, labelWidth + 15);
  const QString markLine =
      WithColon(GetMessageText(277).trimmed() + QLatin1Char(' ') + GetMessageText(278).trimmed() + QStringLiteral(" 20"));
  // Room for seven rows: the six counts, then the mark in bold.
  bitmap_ = QImage(std::max(width(), valueX + 60), 16 * 7 + 4, QImage::Format_ARGB32_Premultiplied);
  bitmap_.fill(Qt::white);
  QPainter painter(&bitmap_);
  painter.setFont(font);
  painter.setPen(Qt::black);
  int y = 1 + metrics.ascent();
  for (const auto& line : lines) {
    painter.drawText(5, y, WithColon(GetMessageText(line.message)));
    painter.drawText(valueX, y, QString::number(line.value));
    y += 15;
  }
  QFont bold = font;
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(5, y, markLine);
  painter.drawText(valueX, y, QString::number(mark_));
  resize(bitmap_.width(), bitmapTop_ + bitmap_.height());
  update();
}

void TForm_Correction::ShowCorrectedCopy() {
  view_ = ViewCopy;
  setWindowTitle(GetMessageText(567));
  PlaceLabels(true);
  if (copy_ == nullptr) return;
  const TRhythmList& list = copy_->List;
  // The written signs in the colours of their verdicts, on a copy of the
  // canvas's picture; then the canvas gets its own looks back.
  for (int k = 1; k <= std::min<int>(list.Count, TDictationCorrection::Capacity); ++k) {
    const TSeriesEntry& item = list.Items[k];
    for (uint32_t s = item.FirstSign; s < item.FirstSign + item.SignCount; ++s)
      if (TSignG* sign = copy_->Sign(static_cast<int>(s)))
        SendWindowMessage(copy_->Handle(), MsgSignShow, CorrectionLookOf(result_.Items[k].Length), sign->Handle());
    // A note written for a rest or a rest for a note flashes.
    if (result_.Items[k].Mismatch && result_.Items[k].Length != 4)
      for (uint32_t s = item.FirstSign; s < item.FirstSign + item.SignCount; ++s)
        if (TSignG* sign = copy_->Sign(static_cast<int>(s))) sign->Flash();
  }
  const int unit = copy_->UnitSize;
  {
    // Room above the staff for the start marks and the numbers.
    const QImage picture = copy_->Picture();
    // Two units of height are added on top: with a unit of 8, the picture starts 16 pixels down.
    bitmap_ = QImage(std::max(width(), picture.width()), picture.height() + 2 * unit, QImage::Format_ARGB32_Premultiplied);
    bitmap_.fill(copy_->CanvasColour);
    // The inner block ends this painter before the next one opens on the same image; Qt allows
    // only one active painter per device.
    QPainter copyPainter(&bitmap_);
    copyPainter.drawImage(0, 2 * unit, picture);
  }
  // Only after the picture has been taken, or the verdict colours would be missing from it.
  for (int s = 1; s <= copy_->SignCount(); ++s)
    if (TSignG* sign = copy_->Sign(s)) SendWindowMessage(copy_->Handle(), MsgSignShow, 4, sign->Handle());
  QPainter p(&bitmap_);
  p.setRenderHint(QPainter::Antialiasing, true);
  // From here on, positions read from the canvas can be used unchanged, and small negative y
  // values fall into the added room.
  p.translate(0, 2 * unit);
  const bool stemsDown = copy_->Stems == 1;
  QFont numberFont(QStringLiteral("Liberation Sans"));
  numberFont.setBold(true);
  numberFont.setPixelSize(static_cast<int>(1.5 * unit));
  auto missed = [&](int count, int x, int top) {
    if (count <= 0) return;
    p.setPen(QPen(kCorrectionMissedStroke, 2));
    p.drawLine(x, top - unit, x, top + unit);
    p.setFont(numberFont);
    p.setPen(kCorrectionMissedInk);
    p.drawText(x + 3, top - unit / 2, QString::number(count));
  };
  int previousHead = -1;
  for (int k = 1; k <= std::min<int>(list.Count, TDictationCorrection::Capacity); ++k) {
    const TSeriesEntry& item = list.Items[k];
    const TCorrectedItem& verdict = result_.Items[k];
    TSignG* first = copy_->Sign(static_cast<int>(item.FirstSign));
    // An item without signs is treated as having one, so last never comes before first. FirstSign
    // 5 with 3 signs gives sign 7.
    TSignG* last = copy_->Sign(static_cast<int>(item.FirstSign + std::max<int>(item.SignCount, 1) - 1));
    if (first == nullptr || last == nullptr) continue;
    const int top = copy_->RowTop(std::max<int>(1, first->Row));
    const int head = CorrectionHeadX(*first);
    if (k == 1) missed(result_.MissedBefore, first->Left() - 2, top);
    // Length 4 is a written item with no partner in the model. It is crossed out over the height
    // of the staff and gets no start mark.
    if (verdict.Length == 4) {
      p.setPen(QPen(kCorrectionCross, 2));
      p.drawLine(first->Left(), top, last->RightEdge, top + 4 * unit);
      p.drawLine(first->Left(), top + 4 * unit, last->RightEdge, top);
    } else if (verdict.Attack != 0) {
      // The start against the item before, above or below the staff.
      p.setPen(QPen(CorrectionMarkColour(verdict.Attack), 3));
      // With stems down the mark stands above the staff, from 3 units to 1 unit over its top;
      // otherwise it hangs below, from 5 to 7 units down, starting on the time line.
      const int y0 = stemsDown ? top - 3 * unit : top + 5 * unit;
      p.drawLine(head, y0, head, y0 + 2 * unit);
    }
    // The time line under the items.
    const int lineY = top + (stemsDown ? 7 : 5) * unit;
    p.setPen(QPen(CorrectionMarkColour(verdict.Onset), 3));
    // The line runs from the head before to this one. The first item and the first of a row have
    // nothing to their left to join, so they start at their own head; the last item runs 2 units
    // on, which keeps a single item visible.
    const int from = previousHead < 0 || first->RowStart ? head : previousHead;
    p.drawLine(from, lineY, k == list.Count ? head + 2 * unit : head, lineY);
    previousHead = head;
    missed(verdict.MissedAfter, last->RightEdge, top);
  }
  resize(std::max(width(), bitmap_.width()), bitmapTop_ + bitmap_.height());
  update();
}

// Turns the verdicts, stored by written item, into verdicts by model item; m is the next model
// item not yet accounted for. With 4 model items, 1 missed before, then written items of lengths
// 1, 4 and 3, the last with 1 missed after, the entries become 4, 1, 3, 4, and the third has
// ExtraBefore 1.
void TForm_Correction::BuildModelView() {
  // Entry 0 is unused, as items count from 1. Each loop tests m against modelCount_, so
  // inconsistent counts cannot write past the end.
  modelView_.assign(static_cast<std::size_t>(modelCount_ + 2), TModelEntry{});
  int m = 1;
  for (int i = 0; i < result_.MissedBefore && m <= modelCount_; ++i) modelView_[static_cast<std::size_t>(m++)].Verdict = 4;
  for (int k = 1; k <= std::min<int>(writtenCount_, TDictationCorrection::Capacity) && m <= modelCount_; ++k) {
    const TCorrectedItem& it = result_.Items[k];
    TModelEntry& entry = modelView_[static_cast<std::size_t>(m)];
    // A written item without a partner uses up no model item: m stays, and the extra is counted on
    // the model item that comes next. Extras after the last model item are not counted, as the
    // loop has ended by then.
    if (it.Length == 4 || it.Length == 0) {
      ++entry.ExtraBefore;
      continue;
    }
    entry.Verdict = it.Length;
    entry.Confusion = it.Mismatch;
    ++m;
    for (int j = 0; j < it.MissedAfter && m <= modelCount_; ++j) modelView_[static_cast<std::size_t>(m++)].Verdict = 4;
  }
}

void TForm_Correction::ShowSource() {
  view_ = ViewSource;
  setWindowTitle(GetMessageText(568));
  PlaceLabels(true);
  BuildModelView();
  if (model_ == nullptr) return;
  const TRhythmList& list = model_->List;
  // modelView_ was sized from the count taken at construction, so the live list must not lead
  // beyond it.
  for (int m = 1; m <= std::min<int>(list.Count, modelCount_); ++m) {
    const TSeriesEntry& item = list.Items[m];
    for (uint32_t s = item.FirstSign; s < item.FirstSign + item.SignCount; ++s)
      if (TSignG* sign = model_->Sign(static_cast<int>(s)); sign != nullptr && modelView_[static_cast<std::size_t>(m)].Verdict != 0)
        SendWindowMessage(model_->Handle(), MsgSignShow, CorrectionLookOf(modelView_[static_cast<std::size_t>(m)].Verdict),
                          sign->Handle());
    // No test for verdict 4 is needed here: BuildModelView sets Confusion only on items that have
    // a partner.
    if (modelView_[static_cast<std::size_t>(m)].Confusion)
      for (uint32_t s = item.FirstSign; s < item.FirstSign + item.SignCount; ++s)
        if (TSignG* sign = model_->Sign(static_cast<int>(s))) sign->Flash();
  }
  bitmap_ = model_->Picture();
  // The signs get their own looks back once the picture holds the verdict colours, as in
  // ShowCorrectedCopy.
  for (int s = 1; s <= model_->SignCount(); ++s)
    if (TSignG* sign = model_->Sign(s)) SendWindowMessage(model_->Handle(), MsgSignShow, 4, sign->Handle());
  QPainter p(&bitmap_);
  QFont numberFont(QStringLiteral("Liberation Sans"));
  numberFont.setBold(true);
  numberFont.setPixelSize(static_cast<int>(1.5 * model_->UnitSize));
  for (int m = 1; m <= std::min<int>(list.Count, modelCount_); ++m) {
    // The number tells how many superfluous items the pupil wrote just before this model item.
    const int extra = modelView_[static_cast<std::size_t>(m)].ExtraBefore;
    TSignG* sign = model_->Sign(static_cast<int>(list.Items[m].FirstSign));
    if (extra == 0 || sign == nullptr) continue;
    const int top = model_->RowTop(std::max<int>(1, sign->Row));
    p.setPen(QPen(kCorrectionMissedStroke, 2));
    p.drawLine(sign->Left(), top - model_->UnitSize, sign->Left(), top + model_->UnitSize);
    p.setFont(numberFont);
    p.setPen(kCorrectionMissedInk);
    p.drawText(sign->Left() + 3, top - model_->UnitSize / 2, QString::number(extra));
  }
  resize(std::max(width(), bitmap_.width()), bitmapTop_ + bitmap_.height());
  update();
}

void TForm_Correction::Clicked(int label) {
  switch (label) {
    case 1: close(); break;
    case 2:
      // Also leaves the model view. From the model opened over the score, this command goes to the
      // copy, not back to the score.
      mainView_ = mainView_ == ViewScore ? ViewCopy : ViewScore;
      view_ = mainView_;
      Relabel();
      break;
    case 3:
      // mainView_ is left alone, so a second click returns to the view the model was opened from.
      view_ = view_ == ViewSource ? mainView_ : ViewSource;
      Relabel();
      break;
    case 4: OpenHelpTopic(CurrentHelpFileName(), view_ == ViewSource ? 4040 : 4039); break;
    default: break;
  }
}

// Reached when the pointer is on the window but off the labels, which ends any highlight. Without
// mouse tracking it would come only while a button is held.
void TForm_Correction::mouseMoveEvent(QMouseEvent*) {
  for (int k = 0; k < 4; ++k) {
    QPalette p = labels_[static_cast<std::size_t>(k)]->palette();
    p.setColor(QPalette::WindowText, labelColours_[static_cast<std::size_t>(k)]);
    labels_[static_cast<std::size_t>(k)]->setPalette(p);
  }
}

void TForm_Correction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.drawImage(0, bitmapTop_, bitmap_);
}

}  // namespace vocaris
