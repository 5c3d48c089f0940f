/*
 * Two groups of radio buttons, a header label and a notice are built hidden and without text;
 * Relabel gives them their words, and LayOut then sizes and places them by those words, so Relabel
 * has to run first. Clicks on the choices go straight to the host, while the header label opens
 * and closes the signature group by itself. For the signature question, AskSignature resets the
 * answer and draws the question on the canvas, and TakeChooserAnswer changes the stored numbers
 * and their label together. PlaceAnswer runs after each change of the label's size, because it
 * centres by height.
 */
#include "exercises/rhythm/dictation_writing.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "exercises/rhythm/rhythm_canvas.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/figures.h"

namespace vocaris {

namespace {

QString WritingText(uint32_t n) { return GetMessageText(n); }

// "Show / hide the signature box": red under the mouse, a click toggles.
class TSigChoiceLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  // Accepting the event keeps it from travelling on to the parent widget; an unset handler simply
  // makes the click do nothing.
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (OnClick) OnClick();
  }
};

}  // namespace

TDictationWriting::TDictationWriting(TDictationWritingHost& host, QWidget* page, QWidget* canvasBox,
                                     QWidget* header, bool withoutAssistance, bool pupilFindsSignature)
    : host_(host) {
  ModeGroup = new QGroupBox(page);
  ModeGroup->setStyleSheet(QStringLiteral("QGroupBox { color: #000080; font-weight: bold; background: #f0f0f0; }"
                                          " QRadioButton { color: #000080; font-weight: normal; }"));
  auto* modeLayout = new QVBoxLayout(ModeGroup);
  for (size_t i = 0; i < ModeItems.size(); ++i) {
    ModeItems[i] = new QRadioButton(ModeGroup);
    modeLayout->addWidget(ModeItems[i]);
    // clicked is emitted for the user's click and not for setChecked, so checking the initial item
    // below reports nothing to the host. The index is captured by value because the loop variable
    // is gone when the click comes.
    connect(ModeItems[i], &QRadioButton::clicked, this, [this, i] { host_.WritingModeChosen(static_cast<int>(i)); });
  }
  (withoutAssistance ? ModeItems[1] : ModeItems[0])->setChecked(true);
  ModeGroup->hide();

  SignatureGroup = new QGroupBox(canvasBox);
  // The title inside the box's own background: the staff behind the box
  // never runs through it.
  SignatureGroup->setStyleSheet(QStringLiteral("QGroupBox { color: #000080; font-weight: bold; background: #ffffe0;"
                                               " border: 1px solid #808080; margin-top: 0; padding-top: 1.5em; }"
                                               " QGroupBox::title { subcontrol-origin: padding;"
                                               " subcontrol-position: top left; left: 6px; top: 3px; }"
                                               " QRadioButton { color: #000080; font-weight: normal; }"));
  auto* signatureLayout = new QVBoxLayout(SignatureGroup);
  GiveItem = new QRadioButton(SignatureGroup);
  FindItem = new QRadioButton(SignatureGroup);
  signatureLayout->addWidget(GiveItem);
  signatureLayout->addWidget(FindItem);
  (pupilFindsSignature ? FindItem : GiveItem)->setChecked(true);
  // The two buttons share a parent and so exclude each other; each reports its own fixed answer,
  // and no state has to be read back from them.
  connect(GiveItem, &QRadioButton::clicked, this, [this] { host_.SignatureChoiceChosen(false); });
  connect(FindItem, &QRadioButton::clicked, this, [this] { host_.SignatureChoiceChosen(true); });
  SignatureGroup->hide();

  auto* choice = new TSigChoiceLabel(header);
  SignatureChoice = choice;
  SignatureChoice->setCursor(Qt::PointingHandCursor);
  // Dark enough to read on the whole of the panel's light-blue gradient.
  SignatureChoice->setStyleSheet(QStringLiteral("QLabel { color: #4a0050; font-weight: bold; background: transparent; }"
                                                " QLabel:hover { color: #ff0000; }"));
  // The label's own text is the state: while it reads message 536 the signature is settled and a
  // click changes nothing. Otherwise the group is toggled, raised above its siblings when shown,
  // and the label resized for its new words.
  choice->OnClick = [this] {
    if (SignatureChoice->text() == WritingText(536)) return;
    SignatureGroup->setVisible(!SignatureGroup->isVisible());
    if (SignatureGroup->isVisible()) SignatureGroup->raise();
    SignatureChoice->setText(WritingText(SignatureGroup->isVisible() ? 535 : 534));
    SignatureChoice->adjustSize();
  };
  SignatureChoice->hide();
  SolutionNotice = new QLabel(page);
  SolutionNotice->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; background: #ffffe0; }"));
  SolutionNotice->hide();
}

// Wide enough for its title as well as for its choices.
void TDictationWriting::FitSignatureGroup() {
  SignatureGroup->adjustSize();
  QFont bold = SignatureGroup->font();
  bold.setBold(true);
  // The style sheet draws the title bold, so it is measured in bold, with 24 pixels to spare. A
  // title 200 wide needs 224: a group adjusted to 180 is widened to 224, one of 240 stays.
  const int title = QFontMetrics(bold).horizontalAdvance(SignatureGroup->title()) + 24;
  if (SignatureGroup->width() < title) SignatureGroup->resize(title, SignatureGroup->height());
}

void TDictationWriting::Relabel(bool settled) {
  ModeGroup->setTitle(WritingText(526));
  ModeItems[0]->setText(WritingText(528) + QLatin1Char(' '));
  ModeItems[1]->setText(WritingText(527) + QLatin1Char(' '));
  SignatureGroup->setTitle(WritingText(616));
  GiveItem->setText(WritingText(617));
  FindItem->setText(WritingText(618));
  FitSignatureGroup();
  // A settled signature wins over the group's visibility. The label's size is not adapted here;
  // LayOut does that.
  SignatureChoice->setText(WritingText(settled ? 536 : (SignatureGroup->isVisible() ? 535 : 534)));
  SolutionNotice->setText(WritingText(538));
}

void TDictationWriting::LayOut(const QWidget& originGroup, const QWidget& nameLabel, const QRect& barCount) {
  // The mode group takes the origin group's exact rectangle, and the font search below measures
  // against this width, so the geometry has to be set first.
  ModeGroup->setGeometry(originGroup.geometry());
  ModeGroup->setFont(originGroup.font());
  SolutionNotice->setFont(nameLabel.font());
  SolutionNotice->adjustSize();
  SolutionNotice->move(ModeGroup->x() + 5, ModeGroup->y() + 20);
  SignatureChoice->setFont(nameLabel.font());
  SignatureChoice->adjustSize();
  SignatureChoice->move(barCount.right() + 10, nameLabel.y());
  // The two writing modes in the largest font that fits the group.
  QFont items = originGroup.font();
  // Sizes are tried downwards, with 34 pixels kept beside the text. If the longer text is 190 wide
  // at 12 pixels and the group is 220, 224 does not fit and 11 is tried. When nothing fits, the
  // items end at 9. A font set in points has pixelSize -1, so the loop is skipped and the font
  // stays as it is.
  for (int px = items.pixelSize(); px > 8; --px) {
    items.setPixelSize(px);
    const QFontMetrics m(items);
    if (m.horizontalAdvance(ModeItems[0]->text()) + 34 <= ModeGroup->width() &&
        m.horizontalAdvance(ModeItems[1]->text()) + 34 <= ModeGroup->width())
      break;
  }
  for (QRadioButton* r : ModeItems) r->setFont(items);
  SignatureGroup->setFont(originGroup.font());
  FitSignatureGroup();
  SignatureGroup->move(150, 150);
}

// ---------------------------------------------------------------- the time signature found by the pupil

void TDictationWriting::AskSignature(TBatucaCadre& copy, int pageWidth) {
  // 99 stands for "not answered yet" in both places, so a new question forgets the previous
  // answer.
  numerator_ = denominator_ = 99;
  if (!answer_) {
    // The label is made once, as a child of the canvas passed first, and reused afterwards. Later
    // calls must pass that same canvas, since the label's position is counted in it.
    answer_ = new QLabel(&copy);
    answer_->setAlignment(Qt::AlignCenter);
    answer_->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; background: transparent; }"));
  }
  answer_->setText(QStringLiteral("?\n?"));
  DrawQuestion(copy, pageWidth);
  answer_->show();
}

// Clear empties the canvas and sets its size anew, so the texts and the needed height come after
// it. With a unit of 10 the five messages stand 18 pixels apart, the first 60 below the staff's
// top, and the canvas reaches at least 186 below it. The stored numbers are left alone, which
// keeps a partial answer through a redraw.
void TDictationWriting::DrawQuestion(TBatucaCadre& copy, int pageWidth) {
  copy.Clear();
  const int line = static_cast<int>(Round(1.8 * copy.UnitSize));
  for (int i = 0; i < 5; ++i)
    copy.DrawText(WritingText(529 + static_cast<uint32_t>(i)), 20, copy.RowTop(1) + 6 * copy.UnitSize + i * line);
  copy.resize(copy.width(), std::max(copy.height(), copy.RowTop(1) + 6 * copy.UnitSize + 7 * line));
  if (!answer_) return;
  QFont f(QStringLiteral("Liberation Serif"));
  f.setBold(true);
  f.setPixelSize(std::max(14, 2 * copy.UnitSize));
  answer_->setFont(f);
  answer_->adjustSize();
  PlaceAnswer(copy, pageWidth);
}

// The label is used without a check, so AskSignature must have run before. Kind 1 carries both
// numbers, the numerator in bits 16 to 23 and the denominator in the low byte: 0x60008 gives 6 and
// 8. Kinds 2 and 5 change the denominator alone and keep the numerator; an unknown kind changes
// nothing.
void TDictationWriting::TakeChooserAnswer(WParam kind, LParam word, TBatucaCadre& copy, int pageWidth) {
  switch (kind) {
    case 1:
      numerator_ = static_cast<int>((static_cast<uint64_t>(word) >> 16) & 0xFF);
      denominator_ = static_cast<int>(word & 0xFF);
      break;
    case 2: denominator_ = static_cast<int>(word & 0xFF); break;
    case 3: numerator_ = denominator_ = 4; break;
    case 4: numerator_ = denominator_ = 2; break;
    case 5: denominator_ = 0; break;
    default: return;
  }
  // A number still missing shows as a question mark: kind 2 with 8 as the first answer reads "?"
  // over "8".
  const auto part = [](int v) { return v == 99 ? QStringLiteral("?") : QString::number(v); };
  if (kind == 3 || kind == 4) {
    // The symbols are the notation's own glyphs, as the canvas draws them,
    // centred on the staff.
    const int u = std::max<int>(copy.UnitSize, 4);
    QPixmap glyph(FigureWidth(10, u) + u, 4 * u + 2);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    if (kind == 3) DrawCommonTimeSign(p, u / 2, u, u, QColor(0, 0, 255));
    else DrawCutTimeSign(p, u / 2, u - CutTimeSignOffset(u), u, QColor(0, 0, 255));
    // The painter must let go of the pixmap before the label takes it.
    p.end();
    answer_->setPixmap(glyph);
  } else {
    answer_->setText(part(numerator_) + QLatin1Char('\n') + part(denominator_));
  }
  // The new size comes first, because PlaceAnswer centres on the label's height.
  answer_->adjustSize();
  PlaceAnswer(copy, pageWidth);
  copy.update();
}

void TDictationWriting::PlaceAnswer(const TBatucaCadre& copy, int pageWidth) {
  // For a page 1000 wide, a middle line at 90 and a label 50 high, the label goes to (700, 65).
  answer_->move(static_cast<int>(Round(0.7 * pageWidth)), copy.RowMiddleLine(1) - answer_->height() / 2);
}

// The numbers survive the hiding, so Answer still returns them.
void TDictationWriting::HideAnswer() {
  if (answer_) answer_->hide();
}

// isVisible is also false when a parent is hidden, so this tells whether the answer can be on the
// screen now.
bool TDictationWriting::AnswerShown() const { return answer_ && answer_->isVisible(); }

// isHidden looks at the label's own state and not at its parents', so a hidden canvas does not end
// the question; HideAnswer does. Before the first question there is no label and the result is
// false.
bool TDictationWriting::Asking() const { return answer_ && !answer_->isHidden(); }

}  // namespace vocaris
