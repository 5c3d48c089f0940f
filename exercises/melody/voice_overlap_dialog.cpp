/*
 * Lets the user choose with a slider how far neighbouring voices overlap, and draws one bar per
 * voice to show the effect. Each slider move goes through TrackBar1Change, which stores Overlap
 * and has LayoutBars place the bars from the figures of VoiceBarLayout. Closing the dialog in
 * whatever way returns Overlap + 1, which OpenVoiceOverlapDialog turns back into an overlap, or
 * discards in curriculum mode.
 */
#include "exercises/melody/voice_overlap_dialog.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"

namespace vocaris {

// The bars together should just span the panel. For overlap 5 and 4 voices, 1000 / (5 + 4 * 5)
// gives 40 percent; on 420 pixels a bar is 168 wide and shifted by 84, so the last one ends at 3 *
// 84 + 168 = 420. Rounding the percentage first can leave a few pixels over: 3 voices without
// overlap get 33 percent.
TVoiceBarLayout VoiceBarLayout(int overlap, int voiceCount, int panelWidth) {
  TVoiceBarLayout l;
  // With both values clamped the divisor below is at least 10, so it cannot be zero. Overlap 10,
  // or a single voice, gives 100 percent.
  overlap = std::clamp(overlap, 0, 10);
  voiceCount = std::clamp(voiceCount, 1, 4);
  l.Percent = static_cast<int>(Round(1000.0 / (overlap + voiceCount * (10 - overlap))));
  l.BarWidth = static_cast<int>(Round(l.Percent * panelWidth / 100.0));
  l.BarShift = static_cast<int>(Round((10 - overlap) * l.BarWidth / 10.0));
  return l;
}

namespace {
// Entry 0 is a filler, so that the index is the voice number, as in VoiceBars.
const QColor kVoiceColours[5] = {QColor(), QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255),
                                 QColor(0, 128, 0)};
constexpr int kPanelWidth = 420;
}  // namespace

// VoiceCount is clamped to 1..4 because it indexes VoiceBars and the colours. Overlap is unsigned
// and needs only the upper bound.
TForm_VoiceOverlap::TForm_VoiceOverlap(uint8_t overlap, uint8_t voiceCount, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      VoiceCount(static_cast<uint8_t>(std::clamp<int>(voiceCount, 1, 4))),
      Overlap(static_cast<uint8_t>(std::min<int>(overlap, 10))) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label4 = new QLabel(this);
  Label5 = new QLabel(this);
  Label5->setWordWrap(true);
  QFont italic = f;
  italic.setItalic(true);
  Label5->setFont(italic);
  Label6 = new QLabel(this);
  StaticText1 = new QLabel(this);
  QFont bold = f;
  bold.setBold(true);
  StaticText1->setFont(bold);
  StaticText1->setMinimumWidth(50);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setRange(0, 10);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  TrackBar1->setPageStep(1);
  Panel1 = new QWidget(this);
  Panel1->setAutoFillBackground(true);
  QPalette panelPal = Panel1->palette();
  panelPal.setColor(QPalette::Window, QColor(250, 250, 245));
  Panel1->setPalette(panelPal);
  // Each bar takes 15 pixels plus a gap of 3, below a top margin; LayoutBars steps by the same 18.
  Panel1->setFixedSize(kPanelWidth, 18 * VoiceCount + 5);
  for (int i = 1; i <= VoiceCount; ++i) {
    auto* bar = new QLabel(QStringLiteral("voix %1").arg(i), Panel1);
    bar->setAutoFillBackground(true);
    bar->setAlignment(Qt::AlignCenter);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, kVoiceColours[i]);
    p.setColor(QPalette::WindowText, i == 3 || i == 4 ? Qt::white : Qt::black);
    bar->setPalette(p);
    QFont small = f;
    small.setPixelSize(11);
    bar->setFont(small);
    VoiceBars[static_cast<size_t>(i)] = bar;
  }

  auto* value = new QHBoxLayout;
  value->addWidget(Label4);
  value->addWidget(StaticText1);
  value->addStretch(1);
  auto* ends = new QHBoxLayout;
  ends->addWidget(Label2);
  ends->addStretch(1);
  ends->addWidget(Label3);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(16, 14, 16, 14);
  all->addWidget(Label1);
  all->addSpacing(6);
  all->addLayout(value);
  all->addWidget(TrackBar1);
  all->addLayout(ends);
  all->addSpacing(10);
  all->addWidget(Label6);
  all->addWidget(Panel1);
  all->addSpacing(6);
  all->addWidget(Label5);
  // The window follows its contents and cannot be resized by hand. The wrapped labels get a fixed
  // width so that their height can be worked out.
  all->setSizeConstraint(QLayout::SetFixedSize);
  Label1->setFixedWidth(kPanelWidth);
  Label5->setFixedWidth(kPanelWidth);

  TrackBar1->setValue(Overlap);
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  Relabel();
  // Called directly because the value was set before the signal was connected; a start value of 0
  // would send no signal in any case. The bars must exist by now.
  TrackBar1Change(Overlap);
  // Fixes the final size, which the centring below relies on.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

void TForm_VoiceOverlap::Relabel() {
  QString caption = GetMessageText(732);
  if (curriculum_) caption += QStringLiteral(" *** ") + GetMessageText(1178);
  setWindowTitle(caption);
  Label1->setText(GetMessageText(741));
  Label2->setText(GetMessageText(736));
  Label3->setText(GetMessageText(737));
  Label4->setText(GetMessageText(738));
  Label6->setText(GetMessageText(740));
  Label5->setText(GetMessageText(733));
  // New texts may need other sizes, so the layout is recomputed at once.
  if (layout()) layout()->activate();
}

void TForm_VoiceOverlap::SetCurriculumMode() {
  // Set before Relabel, which adds the notice to the caption when it sees this flag. The slider
  // can still be moved.
  curriculum_ = true;
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(p);
  setAutoFillBackground(true);
  Relabel();
}

void TForm_VoiceOverlap::TrackBar1Change(int position) {
  StaticText1->setText(QString::number(position * 10) + QStringLiteral(" %"));
  // Stored before LayoutBars, which reads it. Position 3 shows as "30 %".
  Overlap = static_cast<uint8_t>(position);
  LayoutBars();
}

void TForm_VoiceOverlap::LayoutBars() {
  const TVoiceBarLayout l = VoiceBarLayout(Overlap, VoiceCount, Panel1->width());
  BarWidth = l.BarWidth;
  BarShift = l.BarShift;
  // Each bar goes one row down and BarShift to the right. In the 4-voice example the left edges
  // are 1, 85, 169 and 253.
  int left = 1, top = 5;
  for (int i = 1; i <= VoiceCount; ++i) {
    VoiceBars[static_cast<size_t>(i)]->setGeometry(left, top, BarWidth, 15);
    top += 15 + 3;
    left += BarShift;
  }
}

// The code passed in is ignored, so Escape and the close button also keep the slider's value.
// Adding 1 keeps overlap 0 apart from Qt's Rejected, which is 0.
void TForm_VoiceOverlap::done(int) { QDialog::done(Overlap + 1); }

void TForm_VoiceOverlap::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(e);
}

uint8_t OpenVoiceOverlapDialog(uint8_t overlap, uint8_t voiceCount, bool curriculumMode, QWidget* parent) {
  TForm_VoiceOverlap dialog(overlap, voiceCount, parent);
  if (curriculumMode) dialog.SetCurriculumMode();
  const int result = ExecDialog(dialog);
  // Valid results are 1 to 11, for overlaps 0 to 10. Otherwise the caller gets its own value back,
  // unclamped.
  if (curriculumMode || result < 1 || result > 11) return overlap;
  return static_cast<uint8_t>(result - 1);
}

}  // namespace vocaris
