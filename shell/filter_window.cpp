/*
 * Builds the floating window, passes its controls on to a TFilterDetector and paints the waveform
 * that the detector draws. Sliders, check box and radio buttons call the detector directly; in
 * return the detector paints through waveformPainter_ into waveform_, and a timer brings that
 * image to the screen. The functions at the end keep one shared window with a use count, so each
 * ShowFilterForm needs its ReleaseFilterForm. A detector must be detached before it is destroyed,
 * since the window keeps a bare pointer to it.
 */
#include "shell/filter_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/window_messages.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

// These bodies stand here because the header only forward-declares TWaveToMidiControl. d_ is used
// unchecked, so the adapter needs a non-null detector.
void TWaveToMidiDetector::SetFilterOn(bool on) { d_->SetFilterOn(on); }
void TWaveToMidiDetector::SetFilterLowCut(double hz) { d_->SetFilterLowCut(hz); }
void TWaveToMidiDetector::SetFilterHighCut(double hz) { d_->SetFilterHighCut(hz); }
double TWaveToMidiDetector::GetFilterLowCut() const { return d_->GetFilterLowCut(); }
double TWaveToMidiDetector::GetFilterHighCut() const { return d_->GetFilterHighCut(); }
void TWaveToMidiDetector::SetBoosterCoef(uint8_t level) { d_->SetBoosterCoef(level); }
void TWaveToMidiDetector::SetWaveformArea(QPainter* canvas, const QRect& area) { d_->SetWaveformArea(canvas, area); }
void TWaveToMidiDetector::SetShowWaveform(bool show) { d_->SetShowWaveform(show); }

const QRect TForm_Filter::kWaveformArea(QPoint(1, 275), QPoint(235, TForm_Filter::kClientHeight));

namespace {

QLabel* MakeLabel(QWidget* parent, int x, int y) {
  auto* l = new QLabel(parent);
  l->move(x, y);
  return l;
}

void SetLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

}  // namespace

TForm_Filter::TForm_Filter(TFilterDetector* detector, bool filterOn)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowOpacity(180 / 255.0);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x9E, 0xAA, 0xDE));
  setPalette(pal);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);
  setFocusPolicy(Qt::StrongFocus);

  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(8, 6, kClientWidth - 10, 17);
  StaticText1 = MakeLabel(this, 8, 40);
  StaticText4 = MakeLabel(this, 119, 25);
  StaticText2 = MakeLabel(this, 32, 62);
  StaticText3 = MakeLabel(this, 144, 62);
  TrackBar1 = new QSlider(Qt::Vertical, this);
  TrackBar1->setGeometry(39, 76, 33, 131);
  TrackBar1->setRange(0, 200);
  TrackBar1->setTickInterval(10);
  TrackBar2 = new QSlider(Qt::Vertical, this);
  TrackBar2->setGeometry(149, 78, 33, 131);
  TrackBar2->setRange(0, 2000);
  TrackBar2->setTickInterval(150);
  TrackBar2->setValue(2000);
  for (QSlider* s : {TrackBar1, TrackBar2}) {
    s->setTickPosition(QSlider::TicksBothSides);
    s->setInvertedAppearance(true);  // position 0 at the top, the highest frequency
    s->setInvertedControls(true);
    s->setFocusPolicy(Qt::NoFocus);  // the window keeps the keys it forwards
  }
  StaticText_LowPAss = MakeLabel(this, 39, 207);
  StaticText_HiPass = MakeLabel(this, 141, 207);

  RadioGroup_Booster = new QWidget(this);
  RadioGroup_Booster->setGeometry(11, 225, 204, 40);
  BoosterCaption = new QLabel(RadioGroup_Booster);
  BoosterCaption->move(0, 0);
  static const char* const kItems[] = {"off", "x 2", "x 3", "x 4"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kItems[i]), RadioGroup_Booster);
    b->setGeometry(i * 51, 18, 51, 20);
    b->setFocusPolicy(Qt::NoFocus);
    BoosterItems[static_cast<size_t>(i)] = b;
    // The button's index is the level itself: off sends 0, x 4 sends 3.
    connect(b, &QRadioButton::clicked, this, [this, i] {
      if (detector_) detector_->SetBoosterCoef(static_cast<uint8_t>(i));
    });
  }
  CheckBox1->setFocusPolicy(Qt::NoFocus);

  // clicked fires for the user's clicks but not for setChecked, so ticking the box from code tells
  // the detector nothing.
  connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
    FilterOnSetting = on;
    if (detector_) detector_->SetFilterOn(on);
  });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) { TrackBar2Change(v); });

  // The image has the window's full size, so the detector draws in window coordinates. It starts
  // transparent to let the painted text show through.
  waveform_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  waveform_.fill(Qt::transparent);
  waveformPainter_ = std::make_unique<QPainter>(&waveform_);

  // TFilterDetector has no call that announces new drawing, so the area is repainted twenty times
  // a second.
  auto* refresh = new QTimer(this);
  refresh->setInterval(50);
  connect(refresh, &QTimer::timeout, this, [this] { update(kWaveformArea); });
  refresh->start();

  // Assigned after the connections: setValue below runs the slider handlers, which write the
  // cut-off back to the detector. A high cut of 4000 Hz gives position -1000, which the slider
  // holds at 0, and the detector then gets 3000.
  detector_ = detector;
  CheckBox1->setChecked(filterOn);
  if (detector_) {
    TrackBar1->setValue(200 - static_cast<int>(Round(detector_->GetFilterLowCut())));
    TrackBar2->setValue(3000 - static_cast<int>(Round(detector_->GetFilterHighCut())));
  }
  // A setValue that changes nothing emits no signal, as with a low cut of 200 Hz and the slider
  // already at 0, so both labels are written here as well.
  SetLabel(StaticText_LowPAss, QString::number(200 - TrackBar1->value()) + QStringLiteral(" Hz"));
  SetLabel(StaticText_HiPass, QString::number(3000 - TrackBar2->value()) + QStringLiteral(" Hz"));
  Relabel();
  BindDetector();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : 768;
  move(10, screenHeight - height() - 10);
}

TForm_Filter::~TForm_Filter() {
  // The detector must let go of the painter before it is destroyed, and the painter must end
  // before the image it draws on.
  if (detector_) {
    detector_->SetShowWaveform(false);
    detector_->SetWaveformArea(nullptr, QRect());
  }
  waveformPainter_.reset();
}

void TForm_Filter::Relabel() {
  CheckBox1->setText(GetMessageText(801));
  SetLabel(StaticText1, GetMessageText(802));
  SetLabel(StaticText2, GetMessageText(803));
  SetLabel(StaticText3, GetMessageText(804));
  SetLabel(StaticText4, QStringLiteral("Aide : touche F1"));
  BoosterCaption->setText(GetMessageText(807));
  BoosterCaption->adjustSize();
  // The table's line break is a carriage return, which a tooltip does not break on.
  QString hint = GetMessageText(808);
  // The pair goes first; replacing single returns first would turn each pair into two line breaks.
  hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  RadioGroup_Booster->setToolTip(hint);
  setWindowTitle(GetMessageText(809));
}

void TForm_Filter::BindDetector() {
  if (detector_) detector_->SetWaveformArea(waveformPainter_.get(), kWaveformArea);
}

// Moves the window to another detector, or to none when given null. The old one stops drawing
// before it loses its canvas; passing the same detector again skips that and just binds it anew.
void TForm_Filter::SetWaveToMidiControl(TFilterDetector* detector) {
  if (detector_ && detector_ != detector) {
    detector_->SetShowWaveform(false);
    detector_->SetWaveformArea(nullptr, QRect());
  }
  detector_ = detector;
  BindDetector();
  // showEvent has already run if the window is on screen, so the new detector is switched on here.
  if (detector_ && isVisible()) detector_->SetShowWaveform(true);
}

void TForm_Filter::PlaceNear(int left, int top, int width, int height) {
  move(left + static_cast<int>(Round(width * 0.39)), top + static_cast<int>(Round(height * 0.9)));
}

// Position 0 is the highest frequency, so position 150 means 50 Hz.
void TForm_Filter::TrackBar1Change(int position) {
  const int hz = 200 - position;
  if (detector_) detector_->SetFilterLowCut(hz);
  SetLabel(StaticText_LowPAss, QString::number(hz) + QStringLiteral(" Hz"));
}

// Positions 0 to 2000 give 3000 down to 1000 Hz, so the high cut stays above the low cut, which
// ends at 200.
void TForm_Filter::TrackBar2Change(int position) {
  const int hz = 3000 - position;
  if (detector_) detector_->SetFilterHighCut(hz);
  SetLabel(StaticText_HiPass, QString::number(hz) + QStringLiteral(" Hz"));
}

void TForm_Filter::FormHelp() { OpenHelpTopic(CurrentHelpFileName(), kHelpContext); }

void TForm_Filter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QWidget::changeEvent(event);
}

void TForm_Filter::keyPressEvent(QKeyEvent* event) {
  // The exercise keys reach the exercise window while this one has the focus.
  const int key = event->key();
  if (key == Qt::Key_F1) {
    FormHelp();
    return;
  }
  // Qt's codes for the space bar and the letters equal the Windows virtual key codes, so the key
  // goes out as it is. Returning here keeps QWidget from handling it too.
  if (key == Qt::Key_Space || key == Qt::Key_F || key == Qt::Key_G || key == Qt::Key_V) {
    SendWindowMessage(owner_, WM_KEYDOWN, static_cast<WParam>(key), 0);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm_Filter::event(QEvent* event) {
  // Despite its name, MsgChildClosed is sent here when the window becomes active.
  if (event->type() == QEvent::WindowActivate) SendWindowMessage(owner_, MsgChildClosed, 32, 1);
  return QWidget::event(event);
}

void TForm_Filter::showEvent(QShowEvent* event) {
  if (detector_) detector_->SetShowWaveform(true);
  QWidget::showEvent(event);
}

void TForm_Filter::hideEvent(QHideEvent* event) {
  if (detector_) detector_->SetShowWaveform(false);
  QWidget::hideEvent(event);
}

void TForm_Filter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::black);
  // Painted before the image, so the waveform covers the text where the detector has drawn.
  p.drawText(QPoint(15, 300 + fontMetrics().ascent()), GetMessageText(810));
  p.drawImage(kWaveformArea, waveform_, kWaveformArea);
}

void TForm_Filter::closeEvent(QCloseEvent* event) {
  // The owner sees an F key, as when the pupil presses F, and hides the window itself.
  SendWindowMessage(owner_, WM_KEYDOWN, Qt::Key_F, 0);
  QWidget::closeEvent(event);
}

namespace {
QPointer<TForm_Filter> sharedForm;
uint8_t useCount = 0;
}  // namespace

TForm_Filter* FilterForm() { return sharedForm.data(); }
uint8_t FilterFormUseCount() { return useCount; }

// With a null detector and no window nothing is created, yet the use still counts, so that its
// release stays balanced. After a call for A and then one for B the count is 2 and the window
// serves B.
void ShowFilterForm(TFilterDetector* detector, bool filterOn) {
  if (useCount > 0 && sharedForm) {
    sharedForm->SetWaveToMidiControl(detector);
    sharedForm->CheckBox1->setChecked(filterOn);
  } else if (detector) {
    sharedForm = new TForm_Filter(detector, filterOn);
  }
  ++useCount;
}

void ShowFilterFormFor(WindowHandle owner, TFilterDetector* detector, bool filterOn) {
  ShowFilterForm(detector, filterOn);
  if (sharedForm) sharedForm->SetOwnerWindow(owner);
}

// The last release deletes the window; a surplus one leaves the count at 0 instead of wrapping to
// 255. An earlier release detaches the current detector, whichever user let go, until
// AttachFilterForm or ShowFilterForm supplies one.
void ReleaseFilterForm() {
  if (useCount <= 1) {
    delete sharedForm.data();
    useCount = 0;
  } else {
    --useCount;
    if (sharedForm) sharedForm->SetWaveToMidiControl(nullptr);
  }
}

void AttachFilterForm(TFilterDetector* detector) {
  if (sharedForm) sharedForm->SetWaveToMidiControl(detector);
}

}  // namespace vocaris
