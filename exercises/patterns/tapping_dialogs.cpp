/*
 * Runs three small dialogs of the rhythm exercise that report to other windows through messages
 * sent to window handles. The tolerance and velocity dialogs work on their own copy of the values
 * and report it on Apply. The shortcut helper passes keys on and chooses its rows from state
 * fields that free functions set through the global ShortCutHelper. Each dialog registers its own
 * handle when built and gives it up when destroyed. Relabel fills in the texts, at construction
 * and again on a language change. The velocity dialog also plays its values from a timer, through
 * MIDI or the software synthesiser.
 */
#include "exercises/patterns/tapping_dialogs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "controls/control_support.h"
#include "controls/context_help.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/key_codes.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {

// ---------------------------------------------------------------- tolerance

namespace {

// A panel with a vertical gradient, a border and (for the lower panel) the
// bar of the value.
class TolerancePanel : public QWidget {
public:
  using QWidget::QWidget;
  // Plain fields that do not repaint by themselves: whoever changes them calls update()
  // afterwards, as ValueChanged does. First is the top colour of the gradient and Second the
  // bottom one; a BarHeight of 0 draws no bar, which is how the header panel stays.
  QColor First = Qt::white, Second = Qt::white, Border = Qt::gray;
  int BarHeight = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, First);
    g.setColorAt(1, Second);
    p.fillRect(rect(), g);
    if (BarHeight > 0) {
      // The bar is centred, so it grows equally up and down from the middle: 60 ms gives a height
      // of 120, 60 pixels each way. The limit keeps it off the border; a panel 260 high allows
      // 256, and the largest value needs 240.
      const int h = std::min(BarHeight, height() - 4);
      p.fillRect(QRect((width() - 10) / 2, (height() - h) / 2, 10, h), Qt::white);
    }
    p.setPen(Border);
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // the right and bottom edges would fall outside the panel without this.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Help contexts: the dialog's topic; the popup help of the track bar, Apply
// and Cancel.
constexpr int kToleranceHelp = 4026, kToleranceTrackHelp = 5323, kToleranceApplyHelp = 5326,
              kToleranceCancelHelp = 5327;

}  // namespace

// Two linear ramps that meet at 70. Up to there red gives way to blue: 40 gives x = 51 and b =
// 102, so (153, 0, 102). Above it blue gives way to green: 95 gives x = 191.25 and g = 126, so (0,
// 126, 129). The clamps keep values outside 20 to 120 within what QColor accepts.
QColor TForm_Tolerance::BarColour(int value) {
  const float x = static_cast<float>(value - 20) * 2.55F;
  if (value <= 70) {
    const int b = static_cast<int>(Round(2.0 * x));
    return QColor(std::clamp(255 - b, 0, 255), 0, std::clamp(b, 0, 255));
  }
  // Rounded before doubling, unlike the first ramp, so green moves in even steps.
  const int g = static_cast<int>(Round(x - 128.0)) * 2;
  return QColor(0, std::clamp(g, 0, 255), std::clamp(255 - g, 0, 255));
}

TForm_Tolerance::TForm_Tolerance(int tolerance, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowContextHelpButtonHint), Tolerance(tolerance) {
  handle_ = RegisterWindow(this);
  // Passing this as the context makes Qt drop the connection when the dialog is destroyed, so the
  // notifier cannot call a dead object.
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  Panel322 = new TolerancePanel(this);
  Panel322->setGeometry(0, 0, 260, 70);
  Label_Explain = new QLabel(Panel322);
  Label_Explain->setGeometry(8, 4, 244, 62);
  Label_Explain->setAlignment(Qt::AlignCenter);
  Panel321 = new TolerancePanel(this);
  Panel321->setGeometry(8, 78, 120, 260);
  TrackBar = new QSlider(Qt::Vertical, this);
  TrackBar->setRange(20, 120);
  TrackBar->setTickInterval(10);
  TrackBar->setTickPosition(QSlider::TicksBothSides);
  // A vertical slider has its minimum at the bottom by default; inverted, 20 is at the top and 120
  // at the bottom.
  TrackBar->setInvertedAppearance(true);
  TrackBar->setGeometry(136, 78, 30, 260);
  Label_Early = new QLabel(this);
  Label_Late = new QLabel(this);
  Label_ValueEarly = new QLabel(this);
  Label_ValueLate = new QLabel(this);
  Label_Early->setGeometry(174, 80, 84, 36);
  Label_ValueEarly->setGeometry(174, 118, 84, 20);
  Label_Late->setGeometry(174, 276, 84, 36);
  Label_ValueLate->setGeometry(174, 314, 84, 20);
  Button_Apply = new QPushButton(this);
  Button_Cancel = new QPushButton(this);
  Button_Apply->setGeometry(8, 348, 118, 30);
  Button_Cancel->setGeometry(134, 348, 118, 30);
  connect(Button_Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(TrackBar, &QSlider::valueChanged, this, [this](int v) { ValueChanged(v); });
  Help = new TContextHelp(this, [] { return kToleranceHelp; });
  TContextHelp::SetContext(TrackBar, kToleranceTrackHelp);
  TContextHelp::SetContext(Button_Apply, kToleranceApplyHelp);
  TContextHelp::SetContext(Button_Cancel, kToleranceCancelHelp);
  setFixedSize(260, 386);
  // The slider limits the value to 20 to 120 and emits valueChanged only when it moves. It already
  // stands at 20 after setRange, so a tolerance of 20 would emit nothing; the direct call to
  // ValueChanged colours the panels and fills the labels in that case too.
  TrackBar->setValue(Tolerance);
  ValueChanged(TrackBar->value());
  Relabel();
  CentrePatternWindow(this);
}

TForm_Tolerance::~TForm_Tolerance() { UnregisterWindow(handle_); }

void TForm_Tolerance::Relabel() {
  setWindowTitle(PatternText(487));
  Label_Explain->setText(PatternText(437));
  Label_Early->setText(PatternText(438));
  Label_Late->setText(PatternText(439));
  Button_Apply->setText(PatternText(350));
  Button_Cancel->setText(PatternText(263));
}

void TForm_Tolerance::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_Tolerance::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  // The panels and labels leave their clicks to the dialog.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Help->Request(kToleranceHelp);
}

// Redraws everything that depends on the slider: both value labels, the bar and the colours. It
// touches the panels and the four side labels, so it may run only once they have been created.
void TForm_Tolerance::ValueChanged(int value) {
  const QString text = QString::number(value) + QStringLiteral(" ms");
  Label_ValueEarly->setText(text);
  Label_ValueLate->setText(text);
  auto* lower = static_cast<TolerancePanel*>(Panel321);
  auto* header = static_cast<TolerancePanel*>(Panel322);
  lower->First = BarColour(value);
  lower->Second = QColor(30, 30, 40);
  lower->BarHeight = 2 * value;
  QPalette p = palette();
  p.setColor(QPalette::Window, lower->Second);
  setPalette(p);
  header->Second = lower->First;
  // Setting the top bit lifts each channel to at least 128 for a pale upper colour, and the 0x70
  // mask holds each to at most 112 for a dark border. At 20 ms, red (255, 0, 0) gives (255, 128,
  // 128) and (112, 0, 0).
  header->First = QColor(lower->First.red() | 0x80, lower->First.green() | 0x80, lower->First.blue() | 0x80);
  header->Border = QColor(header->Second.red() & 0x70, header->Second.green() & 0x70, header->Second.blue() & 0x70);
  // These four lie directly on the dialog's own background, which has just been made nearly black,
  // so their text has to be white to be read.
  for (QLabel* l : {Label_Early, Label_Late, Label_ValueEarly, Label_ValueLate}) {
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(lp);
  }
  Panel321->update();
  Panel322->update();
}

// Stores the value before reporting it, so that a later Cancel returns to the last applied value.
// The canvas receives the number itself; the other window receives just the notice 50.
void TForm_Tolerance::ApplyClick() {
  Tolerance = TrackBar->value();
  SendWindowMessage(Canvas, MsgTolerance, static_cast<WParam>(Tolerance), 0);
  SendWindowMessage(NotifyWindow, MsgRhythmNotify, 50, 0);
  close();
}

// Moving the slider back also runs ValueChanged, so labels and colours are right if the dialog is
// shown again. Closing merely hides it, because it is not set to delete itself.
void TForm_Tolerance::CancelClick() {
  TrackBar->setValue(Tolerance);
  close();
}

// ---------------------------------------------------------------- shortcut helper

TForm_ShortCut* ShortCutHelper = nullptr;

namespace {

// The legend's bands: a navy title row over the three columns, a light band
// for the training section, and the helper's own rows under a rule.
constexpr int kShortCutTitleHeight = 24;
// The section top places both the training row and the band painted behind it, so the two move
// together. The rows below it, at 96 and 116, end before the rule at 140.
constexpr int kShortCutSectionTop = 72, kShortCutSectionHeight = 20;
constexpr int kShortCutRuleTop = 140;
constexpr int kShortCutColumns[3] = {10, 262, 462};
const QColor kShortCutPaper(0xFF, 0xFC, 0xEE);
const QColor kShortCutTitle(0x1F, 0x33, 0x66);
const QColor kShortCutSection(0xDD, 0xE6, 0xF5);
const QColor kShortCutFoot(0xF2, 0xEF, 0xE2);

void SetShortCutTextColour(QLabel* l, const QColor& c) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  l->setPalette(p);
}

}  // namespace

// Builds the fixed set of rows, publishes itself in ShortCutHelper and then fills in the texts. A
// second helper would take over the global pointer.
TForm_ShortCut::TForm_ShortCut(WindowHandle window, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      Window(window) {
  handle_ = RegisterWindow(this);
  // Shown when reading starts: the rhythm window keeps the keyboard and its clock.
  setAttribute(Qt::WA_ShowWithoutActivating);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  QFont bold = font();
  bold.setBold(true);
  Label_Series = new QLabel(this);
  Head_Key = new QLabel(this);
  Head_Midi = new QLabel(this);
  Label_Series->setGeometry(kShortCutColumns[0], 3, 240, 18);
  Head_Key->setGeometry(kShortCutColumns[1], 3, 190, 18);
  Head_Midi->setGeometry(kShortCutColumns[2], 3, 194, 18);
  for (QLabel* l : {Label_Series, Head_Key, Head_Midi}) l->setFont(bold), SetShortCutTextColour(l, Qt::white);
  Generate = MakeRow(28);
  Play = MakeRow(48);
  Training = MakeRow(kShortCutSectionTop);
  Training.Action->setFont(bold);
  SetShortCutTextColour(Training.Action, kShortCutTitle);
  Trigger = MakeRow(96);
  OtherKeys = MakeRow(116);
  Helper = MakeRow(146);
  Check_ShowAtStart = new QCheckBox(this);
  Check_ShowAtStart->setGeometry(kShortCutColumns[0], 168, 640, 22);
  // Uses clicked rather than toggled, so a change made by setChecked from code sends no notice.
  // The message does not carry the state; the receiver has to read it from the box.
  connect(Check_ShowAtStart, &QCheckBox::clicked, this,
          [this] { SendWindowMessage(Window, MsgRhythmNotify, 160, 0); });
  setFixedSize(664, 194);
  // Placed near the lower right corner, which needs the fixed size set just before. On a 1920 by
  // 1080 screen it lands at 1216, 856.
  if (const QScreen* s = QGuiApplication::primaryScreen())
    move(s->geometry().width() - width() - 40, s->geometry().height() - height() - 30);
  ShortCutHelper = this;
  Relabel();
}

TForm_ShortCut::~TForm_ShortCut() {
  // The pointer is cleared only if it still names this helper, so that destroying an older one
  // does not cut off a newer one.
  if (ShortCutHelper == this) ShortCutHelper = nullptr;
  UnregisterWindow(handle_);
}

// The labels are children of the helper, which deletes them; a Row just holds pointers and can be
// copied freely.
TForm_ShortCut::Row TForm_ShortCut::MakeRow(int top) {
  Row r{new QLabel(this), new QLabel(this), new QLabel(this)};
  r.Action->setGeometry(kShortCutColumns[0], top, 246, 20);
  r.Key->setGeometry(kShortCutColumns[1], top, 194, 20);
  r.Midi->setGeometry(kShortCutColumns[2], top, 194, 20);
  return r;
}

void TForm_ShortCut::ShowRow(Row& row, bool on) {
  row.Action->setVisible(on);
  row.Key->setVisible(on);
  row.Midi->setVisible(on);
}

void TForm_ShortCut::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The order matters: paper first, then title and foot, then the rules, and the section band last
  // so that it covers the column rules crossing it. The labels are child widgets and are painted
  // over all of this.
  p.fillRect(rect(), kShortCutPaper);
  p.fillRect(QRect(0, 0, width(), kShortCutTitleHeight), kShortCutTitle);
  p.fillRect(QRect(0, kShortCutRuleTop, width(), height() - kShortCutRuleTop), kShortCutFoot);
  p.setPen(QColor(0xB8, 0xB2, 0x98));
  p.drawLine(0, kShortCutRuleTop, width(), kShortCutRuleTop);
  // The column rules stop at the helper's own rows; the section band lies over them.
  for (int c = 1; c < 3; ++c)
    p.drawLine(kShortCutColumns[c] - 8, kShortCutTitleHeight, kShortCutColumns[c] - 8, kShortCutRuleTop);
  p.fillRect(QRect(0, kShortCutSectionTop, width(), kShortCutSectionHeight), kShortCutSection);
}

// Sets the texts that do not depend on the state and leaves the rest to Refresh, which must
// therefore come last for a language change to reach the play and trigger rows.
void TForm_ShortCut::Relabel() {
  setWindowTitle(PatternText(791));
  Label_Series->setText(WithColon(PatternText(509)));
  Head_Key->setText(PatternText(773));
  Head_Midi->setText(PatternText(786));
  // The scored reading, as its button says ("Lecture rythmique"), not a practice mode.
  Training.Action->setText(PatternText(512));
  Helper.Action->setText(PatternText(772));
  Helper.Key->setText(PatternText(778));
  // The helper row has no MIDI text, so its key text may run on across that column: 664 - 262 - 4
  // = 398 pixels.
  Helper.Key->setGeometry(kShortCutColumns[1], Helper.Key->y(), width() - kShortCutColumns[1] - 4, 20);
  Check_ShowAtStart->setText(PatternText(784));
  Generate.Action->setText(PatternText(447));
  Generate.Key->setText(PatternText(775));
  Generate.Midi->setText(PatternText(787));
  OtherKeys.Action->setText(PatternText(771));
  OtherKeys.Key->setText(PatternText(777));
  OtherKeys.Midi->setText(PatternText(790));
  Refresh();
}

// Derives the visible rows from the fields and can be called at any time. The generate row needs
// both of its flags and no training; without a loaded series the play, trigger and other-keys rows
// are hidden whatever the state.
void TForm_ShortCut::Refresh() {
  const bool training = State >= 2;
  ShowRow(Generate, AutoSeries && GenerateEnabled && !training);
  if (!SeriesLoaded) {
    ShowRow(Play, false);
    ShowRow(Trigger, false);
    ShowRow(OtherKeys, false);
    Trigger.Midi->setText(PatternText(788));
    return;
  }
  Play.Key->setText(PatternText(781));
  switch (State) {
    case 0:
      ShowRow(Play, true);
      Play.Action->setText(PatternText(780));
      ShowRow(Trigger, true);
      Trigger.Action->setText(PatternText(769));
      Trigger.Key->setText(PatternText(776));
      Trigger.Midi->setText(PatternText(788));
      ShowRow(OtherKeys, false);
      break;
    // The trigger row is not touched here: it stays as the previous state left it.
    case 1:
      ShowRow(Play, true);
      Play.Action->setText(PatternText(782));
      ShowRow(OtherKeys, false);
      break;
    case 2:
      ShowRow(Play, false);
      ShowRow(Trigger, true);
      Trigger.Action->setText(PatternText(779));
      Trigger.Key->setText(PatternText(776));
      Trigger.Midi->setText(PatternText(789));
      ShowRow(OtherKeys, true);
      break;
    // Training running: only the MIDI text of the trigger row is set, its action and key texts
    // remaining as they were, normally those of the armed state.
    default:
      ShowRow(Play, false);
      ShowRow(Trigger, true);
      Trigger.Midi->setText(PatternText(789));
      ShowRow(OtherKeys, true);
      break;
  }
}

// Typed keys and keys sent as messages both end here, so they are treated alike. F11 is kept by
// the helper; other codes go on to the window unchanged.
MsgResult TForm_ShortCut::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg != MsgShortcutKey) return 0;
  if (wParam == 122) hide();  // F11
  else SendWindowMessage(Window, MsgShortcutKey, wParam, 0);
  return 0;
}

void TForm_ShortCut::keyPressEvent(QKeyEvent* e) {
  // Keys reach the window as its own key codes (those of the keyboard in use).
  const uint16_t code = VirtualKeyCode(*e, KeyboardLayoutForLanguage(InterfaceLanguage.load()));
  // A code of 0 means there is nothing to pass on, so Qt handles the key in its usual way.
  if (code == 0) return QWidget::keyPressEvent(e);
  HandleMessage(MsgShortcutKey, code, 0);
}

// Closing a widget hides it as well, so sending the notice from here covers both F11 and the close
// button without sending it twice.
void TForm_ShortCut::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  SendWindowMessage(Window, MsgChildClosed, 31, 0);
}

void TForm_ShortCut::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }

void TForm_ShortCut::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// These routines change one field of the current helper and refresh it at once. Nothing is
// remembered without a helper, so one made later starts from its default fields and has to be told
// the state again. The comma keeps both actions under the null test.
void ShortCutHelperLeaveActivity() {
  if (ShortCutHelper) ShortCutHelper->Reading = false, ShortCutHelper->Refresh();
}
void ShortCutHelperEnterReading() {
  if (ShortCutHelper) ShortCutHelper->Reading = true, ShortCutHelper->Refresh();
}
void ShortCutHelperSetAutoSeries(bool flag) {
  if (ShortCutHelper) ShortCutHelper->AutoSeries = flag, ShortCutHelper->Refresh();
}
void ShortCutHelperSetGenerateEnabled(bool flag) {
  if (ShortCutHelper) ShortCutHelper->GenerateEnabled = flag, ShortCutHelper->Refresh();
}
void ShortCutHelperSetSeriesLoaded(bool flag) {
  if (ShortCutHelper) ShortCutHelper->SeriesLoaded = flag, ShortCutHelper->Refresh();
}
// The state is independent of the flags: unloading a series hides its rows but keeps State, and
// loading one again brings back the rows for that state.
void ShortCutHelperShowIdle() {
  if (ShortCutHelper) ShortCutHelper->State = 0, ShortCutHelper->Refresh();
}
void ShortCutHelperShowPlaying() {
  if (ShortCutHelper) ShortCutHelper->State = 1, ShortCutHelper->Refresh();
}
void ShortCutHelperShowTrainingArmed() {
  if (ShortCutHelper) ShortCutHelper->State = 2, ShortCutHelper->Refresh();
}
void ShortCutHelperShowTraining() {
  if (ShortCutHelper) ShortCutHelper->State = 3, ShortCutHelper->Refresh();
}

// ---------------------------------------------------------------- velocity

namespace {
const QColor kVelocityHighlight(255, 0, 0);
// The channels are passed on as a character, '0' + channel, which is a digit only up to 9.
constexpr uint8_t kMetronomeChannel = 3, kPlayerChannel = 1;
}  // namespace

TForm_Velocity::TForm_Velocity(QWidget* owner, TPseudoMidiSound* synth, TMidiOut* midi, WindowHandle window)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), window_(window), synth_(synth), midi_(midi) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  // The dialog deletes itself after closing, so it must be created with new and no pointer to it
  // may be used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  ApplyPatternFont(this);
  auto column = [this](int x, QSlider*& track, QLabel*& label, QLabel*& value) {
    label = new QLabel(this);
    label->setGeometry(x - 10, 8, 86, 18);
    label->setAlignment(Qt::AlignCenter);
    track = new QSlider(Qt::Vertical, this);
    track->setRange(0, 127);
    track->setGeometry(x + 18, 28, 30, 150);
    // The filter sits on all three sliders, but eventFilter reacts to the metronome's alone.
    track->installEventFilter(this);
    value = new QLabel(this);
    value->setGeometry(x - 10, 180, 86, 18);
    value->setAlignment(Qt::AlignCenter);
  };
  column(14, Track_Metronome, Label_Metronome, Value_Metronome);
  column(100, Track_Strong, Label_Strong, Value_Strong);
  column(186, Track_Weak, Label_Weak, Value_Weak);
  Check_Hear = new QCheckBox(this);
  Check_Hear->setGeometry(10, 204, 120, 20);
  Check_AutoSave = new QCheckBox(this);
  Check_AutoSave->setGeometry(130, 204, 140, 20);
  Group_Output = new QWidget(this);
  Group_Output->setGeometry(10, 226, 250, 22);
  Radio_Midi = new QRadioButton(QStringLiteral("Midi (normal)"), Group_Output);
  Radio_Midi->setGeometry(0, 0, 110, 22);
  Radio_Soft = new QRadioButton(QString::fromUtf8("Système ASL"), Group_Output);
  Radio_Soft->setGeometry(115, 0, 135, 22);
  Radio_Midi->setChecked(true);
  Button_Apply = new QPushButton(this);
  Button_Cancel = new QPushButton(this);
  Button_Apply->setGeometry(10, 252, 120, 28);
  Button_Cancel->setGeometry(141, 252, 120, 28);
  connect(Button_Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(Check_Hear, &QCheckBox::toggled, this, [this](bool on) { StartPreview(on); });
  connect(Radio_Soft, &QRadioButton::toggled, this, [this](bool on) { SetOutputType(on ? 1 : 0); });
  for (QSlider* s : {Track_Metronome, Track_Strong, Track_Weak})
    connect(s, &QSlider::valueChanged, this, [this, s] { TrackChanged(s); });
  connect(&PreviewTimer, &QTimer::timeout, this, [this] { PreviewTick(); });
  PreviewTimer.setInterval(500);
  setFixedSize(271, 287);
  Relabel();
}

// Builds, fills and shows the dialog. The caller keeps ownership of midi and synth, which must
// live as long as the dialog does; when midi is null the dialog makes its own output and frees it
// on closing.
TForm_Velocity* TForm_Velocity::CreateWithVelocities(QWidget* owner, TPseudoMidiSound* synth, int weak, int strong,
                                                     int metronome, int beatNote, int metronomeNote,
                                                     int playerInstrument, int metronomeInstrument, TMidiOut* midi,
                                                     WindowHandle window) {
  auto* d = new TForm_Velocity(owner, synth, midi, window);
  if (!d->midi_) {
    d->ownMidi_ = std::make_unique<TMidiOut>();
    d->midi_ = d->ownMidi_.get();
  }
  d->WeakVelocity = weak;
  d->StrongVelocity = strong;
  d->MetronomeVelocity = metronome;
  d->BeatNote = beatNote;
  d->MetronomeNote = metronomeNote;
  // While setting_ is true TrackChanged returns at once. Otherwise filling the sliders would count
  // as the user's changes, and the metronome, set last, would become the sound previewed. The
  // value labels are therefore written by hand below.
  d->setting_ = true;
  d->Track_Weak->setValue(weak);
  d->Track_Strong->setValue(strong);
  d->Track_Metronome->setValue(metronome);
  d->setting_ = false;
  d->Value_Weak->setText(QString::number(weak));
  d->Value_Strong->setText(QString::number(strong));
  d->Value_Metronome->setText(QString::number(metronome));
  d->Highlight(d->Label_Strong);
  // Both instruments are sent before any note, each on its own channel, so that the preview plays
  // with them. This needs midi_, which is why the output is settled first.
  d->Send(BuildShortMsgOnChannel(static_cast<uint8_t>(metronomeInstrument), 0, 1, QChar('0' + kMetronomeChannel)));
  d->Send(BuildShortMsgOnChannel(static_cast<uint8_t>(playerInstrument), 0, 1, QChar('0' + kPlayerChannel)));
  // The volumes found now are kept apart as the ones Cancel puts back. Without a synthesiser the
  // output choice is disabled, so the dialog stays on MIDI.
  if (synth) {
    d->ClickVolume = d->ClickVolumeAtOpening = synth->ClickVolume();
    d->NoteVolume = d->NoteVolumeAtOpening = synth->NoteVolume();
  } else {
    d->Group_Output->setEnabled(false);
  }
  d->OutputType = 0;
  CentrePatternWindow(d);
  if (owner) d->move(owner->geometry().center() - QPoint(d->width() / 2, d->height() / 2));
  d->show();
  return d;
}

TForm_Velocity::~TForm_Velocity() { UnregisterWindow(handle_); }

void TForm_Velocity::Relabel() {
  setWindowTitle(PatternText(619));
  Check_AutoSave->setText(PatternText(505));
  Check_Hear->setText(PatternText(302));
  Label_Metronome->setText(PatternText(506));
  Label_Strong->setText(PatternText(507));
  Label_Weak->setText(PatternText(508));
  Button_Apply->setText(PatternText(350));
  Button_Cancel->setText(PatternText(263));
}

void TForm_Velocity::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Notice 40 carries the dialog's own handle, so the receiver can answer; a 40 sent back sets
      // the auto-save box in HandleMessage.
      wasActive_ = true;
      SendWindowMessage(window_, MsgRhythmNotify, 40, handle_);
    } else if (wasActive_ && isVisible() && !applying_) {
      // Leaving the dialog cancels it.
      CancelClick();
    }
  }
}

// Marks one label in red and turns the others black; a null label clears all three.
void TForm_Velocity::Highlight(QLabel* label) {
  for (QLabel* l : {Label_Metronome, Label_Strong, Label_Weak}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, l == label ? kVelocityHighlight : Qt::black);
    l->setPalette(p);
  }
}

void TForm_Velocity::Send(uint32_t message) {
  const HMidiOut h = midi_ ? midi_->Handle : 0;
  if (h) MidiOutShortMsg(h, message);
}

// Ends the last previewed note on the channel it was played on. PreviousNote is kept, so it is up
// to StartPreview to set it back to -1 when the preview stops.
void TForm_Velocity::LastNoteOff() {
  if (PreviousNote < 0) return;
  Send(BuildShortMsgOnChannel(static_cast<uint8_t>(PreviousNote), 0x40, 3, QChar('0' + PreviousChannel)));
}

// Takes a slider move as a change by the user, stores it for the current output and makes that
// sound the one previewed. MIDI velocities wait for the next tick, while synthesiser volumes are
// set at once, which is why Cancel has to restore them. The weak slider needs no such choice,
// being hidden for the synthesiser.
void TForm_Velocity::TrackChanged(QSlider* which) {
  if (setting_) return;
  Highlight(nullptr);
  const int v = which->value();
  if (which == Track_Metronome) {
    if (OutputType == 0) {
      MetronomeVelocity = v;
      LastNoteOff();
    } else {
      ClickVolume = v;
      if (synth_) {
        synth_->SetClickVolume(static_cast<uint8_t>(v));
        synth_->StopAllNotes();
      }
    }
    Value_Metronome->setText(QString::number(v));
    PreviewMetronome = true;
  } else if (which == Track_Strong) {
    Highlight(Label_Strong);
    if (OutputType == 0) {
      LastNoteOff();
      StrongVelocity = v;
    } else {
      NoteVolume = v;
      if (synth_) synth_->SetNoteVolume(static_cast<uint8_t>(v));
    }
    Value_Strong->setText(QString::number(v));
    PreviewMetronome = false;
  } else {
    Highlight(Label_Weak);
    WeakVelocity = v;
    Value_Weak->setText(QString::number(v));
    LastNoteOff();
    PreviewMetronome = false;
  }
}

bool TForm_Velocity::eventFilter(QObject* o, QEvent* e) {
  if (o == Track_Metronome && e->type() == QEvent::FocusIn) PreviewMetronome = true;
  return QWidget::eventFilter(o, e);
}

// Starting plays nothing yet: the first sound comes after one timer interval of 500 ms. Stopping
// silences the current output, forgets the last note and marks the beat that would come next.
void TForm_Velocity::StartPreview(bool on) {
  if (on) {
    PreviewTimer.start();
    return;
  }
  PreviewTimer.stop();
  if (OutputType == 0) LastNoteOff();
  else if (synth_) synth_->StopAllNotes();
  PreviousNote = -1;
  if (!PreviewMetronome) Highlight(NextStrong ? Label_Strong : Label_Weak);
  else Highlight(nullptr);
}

// Plays one step: either the metronome again, or the strong and weak beats in turn. The mark is
// set before NextStrong is flipped, so the label in red is that of the beat now sounding.
void TForm_Velocity::PreviewTick() {
  int note, velocity, channel;
  if (PreviewMetronome) {
    note = MetronomeNote, velocity = MetronomeVelocity, channel = kMetronomeChannel;
    // The metronome label blinks.
    const bool lit = Label_Metronome->palette().color(QPalette::WindowText) == kVelocityHighlight;
    Highlight(lit ? nullptr : Label_Metronome);
  } else {
    note = BeatNote, channel = kPlayerChannel;
    velocity = NextStrong ? StrongVelocity : WeakVelocity;
    SendWindowMessage(handle_, MsgRhythmNotify, NextStrong ? 35 : 36, 0);
    NextStrong = !NextStrong;
  }
  if (OutputType == 0) {
    // The previous note is ended first, otherwise the preview notes would pile up on the MIDI
    // device.
    LastNoteOff();
    Send(BuildShortMsgOnChannel(static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), 2,
                                QChar('0' + channel)));
  } else if (synth_) {
    if (PreviewMetronome) synth_->PlayClick();
    else synth_->NoteOn(static_cast<uint8_t>(note));
  }
  PreviousNote = note;
  PreviousChannel = channel;
}

// Changes the sliders over to the values of the chosen output. The early return also ends the
// recursion: checking Radio_Soft below fires its toggled signal, which calls this again with the
// type already stored.
void TForm_Velocity::SetOutputType(int type) {
  if (type == OutputType) return;
  OutputType = type;
  setting_ = true;
  if (type == 0) {
    Track_Weak->show();
    Value_Weak->show();
    Label_Weak->show();
    if (synth_) synth_->StopAllNotes();
    Track_Metronome->setValue(MetronomeVelocity);
    Track_Strong->setValue(StrongVelocity);
    Value_Metronome->setText(QString::number(MetronomeVelocity));
    Value_Strong->setText(QString::number(StrongVelocity));
  } else {
    Track_Weak->hide();
    Value_Weak->hide();
    Label_Weak->hide();
    Track_Metronome->setValue(ClickVolume);
    Track_Strong->setValue(NoteVolume);
    Value_Metronome->setText(QString::number(ClickVolume));
    Value_Strong->setText(QString::number(NoteVolume));
    LastNoteOff();
  }
  setting_ = false;
  Radio_Midi->setChecked(type == 0);
  Radio_Soft->setChecked(type == 1);
}

MsgResult TForm_Velocity::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  if (msg != MsgRhythmNotify) return 0;
  if (wParam == 35) Highlight(Label_Strong);
  else if (wParam == 36) Highlight(Label_Weak);
  else if (wParam == 40) Check_AutoSave->setChecked(lParam != 0);
  return 0;
}

void TForm_Velocity::ApplyClick() {
  // Set before anything is sent: if the dialog loses activation while applying, changeEvent would
  // otherwise cancel it and put the old volumes back.
  applying_ = true;
  Check_Hear->setChecked(false);
  // Unchecking the box stops the preview only if it was checked, so the preview is also stopped
  // directly.
  StartPreview(false);
  // Three values packed one per byte: 90, 110 and 70 give 90 * 65536 + 110 * 256 + 70 = 5926470.
  // The sliders' limit of 127 keeps them from running into each other.
  SendWindowMessage(window_, MsgRhythmNotify, 37, MetronomeVelocity * 65536 + StrongVelocity * 256 + WeakVelocity);
  if (synth_) SendWindowMessage(window_, MsgRhythmNotify, 38, ClickVolume * 256 + NoteVolume);
  SendWindowMessage(window_, MsgRhythmNotify, 41, Check_AutoSave->isChecked() ? 1 : 0);
  close();
}

// Only the synthesiser was changed while the dialog was open; the MIDI velocities exist just in
// its own fields and are dropped with it.
void TForm_Velocity::CancelClick() {
  if (synth_) {
    synth_->SetClickVolume(static_cast<uint8_t>(ClickVolumeAtOpening));
    synth_->SetNoteVolume(static_cast<uint8_t>(NoteVolumeAtOpening));
  }
  close();
}

// The sound is stopped before ownMidi_ is released, since the note-off may have to go through that
// very output. The window is told while the dialog still exists; its deletion comes later.
void TForm_Velocity::closeEvent(QCloseEvent* e) {
  PreviewTimer.stop();
  if (OutputType == 0) LastNoteOff();
  else if (synth_) synth_->StopAllNotes();
  SendWindowMessage(window_, MsgChildClosed, 24, 0);
  ownMidi_.reset();
  QWidget::closeEvent(e);
}

}  // namespace vocaris
