/*
 * Runs two modal dialogs over the software synthesiser, which differ in when a change takes
 * effect. The single-slider dialog writes each move straight to the instrument and tests it from a
 * worker thread, which it steers through three shared globals: a run flag, a target and a wait
 * function. The combined dialog plays its tests from sound buffers of its own, driven by timers on
 * the GUI thread, and the instrument is written only after the dialog has returned its apply code.
 * Each Show function builds its dialog on the stack, loads the current values before running it,
 * and publishes its address only for that time.
 */
#include "shell/soft_sound_windows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <chrono>
#include <vector>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "controls/gdip_buttons.h"
#include "controls/gdip_inputs.h"
#include "controls/gdip_panels.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {

// Each call forwards to the wrapped synthesiser. The pointer is neither checked nor deleted here,
// so it must be non-null and outlive the adapter.
void TPseudoMidiInstrument::NoteOn(uint8_t note) { s_->NoteOn(note); }
void TPseudoMidiInstrument::NoteOff(uint8_t note) { s_->NoteOff(note); }
void TPseudoMidiInstrument::PlayClick() { s_->PlayClick(); }
void TPseudoMidiInstrument::StopClicks() { s_->StopClicks(); }
void TPseudoMidiInstrument::StopSharedTone() { s_->StopSharedTone(); }
void TPseudoMidiInstrument::SetNoteVolume(uint8_t volume) { s_->SetNoteVolume(volume); }
void TPseudoMidiInstrument::SetClickVolume(uint8_t volume) { s_->SetClickVolume(volume); }
uint8_t TPseudoMidiInstrument::NoteVolume() const { return s_->NoteVolume(); }
uint8_t TPseudoMidiInstrument::ClickVolume() const { return s_->ClickVolume(); }

std::function<void(int ms)> VolumeTestWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
// Atomic because the GUI thread clears it while the test thread polls it. Clearing it is the only
// way to end a test loop.
std::atomic<bool> VolumeTestRunning{false};
// Read once as a test thread starts, so it must be set before the thread is created; a later
// change does not reach a running test.
std::atomic<TSoftSoundInstrument*> VolumeTestTarget{nullptr};

namespace {

TForm_AudioSounVolume* volumeDialog = nullptr;

// The flag is looked at once per 300 ms step, so a stop can take up to one pause to be noticed.
// The closing StopClicks comes after the last PlayClick this thread can make, which a StopClicks
// from the GUI thread cannot guarantee.
void ClickVolumeTestThread() {
  TSoftSoundInstrument* sound = VolumeTestTarget;
  while (VolumeTestRunning) {
    sound->PlayClick();
    VolumeTestWait(300);
  }
  sound->StopClicks();
}

void NoteVolumeTestThread() {
  static constexpr uint8_t kCycle[] = {60, 62, 64, 65};
  TSoftSoundInstrument* sound = VolumeTestTarget;
  // 0 means that no note is held yet, which works because 0 is not in the cycle.
  uint8_t sounding = 0;
  size_t next = 0;
  while (VolumeTestRunning) {
    if (sounding) sound->NoteOff(sounding);
    sounding = kCycle[next];
    // Wraps at the end of the cycle: after 65 at index 3, (3 + 1) % 4 gives 0 and 60 sounds again.
    next = (next + 1) % std::size(kCycle);
    sound->NoteOn(sounding);
    VolumeTestWait(300);
  }
  // The loop leaves with its last note still on, so it is released here.
  if (sounding) sound->NoteOff(sounding);
}

}  // namespace

TForm_AudioSounVolume::TForm_AudioSounVolume(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setFixedSize(90, 200);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(12);
  setFont(f);
  TrackBar1 = new QSlider(Qt::Vertical, this);
  TrackBar1->setRange(0, 127);
  TrackBar1->setTickInterval(16);
  TrackBar1->setTickPosition(QSlider::TicksBothSides);
  TrackBar1->setInvertedAppearance(true);  // position 0, the loudest, at the top
  // Keys and wheel follow the inverted scale too: Up lowers the position and so makes the sound
  // louder.
  TrackBar1->setInvertedControls(true);
  TrackBar1->setGeometry(28, 10, 34, 150);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(8, 170, 80, 20);
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { ToggleTest(on); });
  Relabel();
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined first.
TForm_AudioSounVolume::~TForm_AudioSounVolume() { StopTest(); }

void TForm_AudioSounVolume::Relabel() {
  setWindowTitle(GetMessageText(199));
  CheckBox1->setText(GetMessageText(302));
}

void TForm_AudioSounVolume::FormHelp() { OpenHelpTopic(CurrentHelpFileName(), kHelpContext); }

void TForm_AudioSounVolume::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

void TForm_AudioSounVolume::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) return FormHelp();
  QDialog::keyPressEvent(event);
}

// Must be called with a non-null instrument before the slider or the test can do anything; until
// then their handlers return at once.
void TForm_AudioSounVolume::SetSound(TSoftSoundInstrument* sound, uint8_t mode) {
  Sound = sound;
  Mode = mode;
  const uint8_t volume = mode == 1 ? sound->ClickVolume() : sound->NoteVolume();
  const QSignalBlocker quiet(TrackBar1);  // opening changes no volume
  // The position is the volume counted down from 127: volume 100 puts the slider at 27, and
  // TrackBar1Change turns 27 back into 100.
  TrackBar1->setValue(127 - volume);
}

void TForm_AudioSounVolume::TrackBar1Change(int position) {
  if (!Sound) return;
  const auto volume = static_cast<uint8_t>(127 - position);
  if (Mode == 1)
    Sound->SetClickVolume(volume);
  else
    Sound->SetNoteVolume(volume);
}

void TForm_AudioSounVolume::ToggleTest(bool on) {
  if (!Sound) return;
  if (on) {
    StopTest();  // one test thread at a time
    VolumeTestRunning = true;
    VolumeTestTarget = Sound;
    // The flag and the target are set before this line because the new thread reads both at once.
    // Assigning over a joinable thread would end the program, which the StopTest above prevents.
    TestThread = std::thread(Mode == 1 ? ClickVolumeTestThread : NoteVolumeTestThread);
  } else {
    VolumeTestRunning = false;
    // Cuts the click now, as the thread may still be in its pause; the join below then holds the
    // GUI thread for the rest of that pause.
    if (Mode == 1) Sound->StopClicks();
    if (TestThread.joinable()) TestThread.join();
  }
}

void TForm_AudioSounVolume::StopTest() {
  VolumeTestRunning = false;
  // The thread only calls the instrument, so waiting for its last pause is safe.
  if (TestThread.joinable()) TestThread.join();
}

// May run more than once for one dialog: a second call finds no thread to join and only repeats
// the StopClicks.
void TForm_AudioSounVolume::done(int result) {
  StopTest();
  if (Sound) Sound->StopClicks();
  QDialog::done(result);
}

TForm_AudioSounVolume* VolumeDialog() { return volumeDialog; }

namespace {

void ShowVolumeDialog(TSoftSoundInstrument* instrument, uint8_t mode) {
  if (!instrument) return;
  instrument->StopSharedTone();
  TForm_AudioSounVolume dialog;
  volumeDialog = &dialog;
  dialog.SetSound(instrument, mode);
  ExecDialog(dialog);
  // Makes sure the test is stopped however ExecDialog returned, while the dialog and the
  // instrument both still exist.
  dialog.done(QDialog::Rejected);
  volumeDialog = nullptr;
}

}  // namespace

void ShowNoteVolumeDialog(TSoftSoundInstrument* instrument) { ShowVolumeDialog(instrument, 0); }
void ShowClickVolumeDialog(TSoftSoundInstrument* instrument) { ShowVolumeDialog(instrument, 1); }

// ---- timbre and volumes together ----

namespace {

TForm_PseudoMidsetUp* setupDialog = nullptr;


// Not inverted, unlike the slider of the single-volume dialog: here the slider's value is the
// volume itself.
QSlider* MakeSlider(QWidget* parent, int y) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(0, 127);
  s->setTickInterval(16);
  s->setTickPosition(QSlider::TicksBelow);
  s->setGeometry(132, y, 184, 28);
  return s;
}

TPanelCaptionSingle* MakeSetupCaption(QWidget* parent, const QRect& at) {
  auto* l = new TPanelCaptionSingle(parent);
  l->setGeometry(at);
  l->SetCaptionColor(0xFF000060);
  return l;
}

TCustomGpCheckBox* MakeSetupCheckBox(QWidget* parent, const QRect& at) {
  auto* b = new TCustomGpCheckBox(parent);
  b->setGeometry(at);
  return b;
}

}  // namespace

TForm_PseudoMidsetUp::TForm_PseudoMidsetUp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setFixedSize(340, 330);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(12);
  setFont(f);
  setStyleSheet(QStringLiteral("QDialog { background: #c8d4e8; }"));

  // The timbre, the instrument and the metronome, each on a lit panel.
  const QRect panelAt[3] = {QRect(8, 8, 324, 84), QRect(8, 100, 324, 100), QRect(8, 208, 324, 70)};
  for (size_t i = 0; i < Panels.size(); ++i) {
    Panels[i] = new TLigthPanelGdiP(this);
    Panels[i]->setGeometry(panelAt[i]);
  }
  Label1 = MakeSetupCaption(Panels[0], QRect(8, 8, 308, 26));
  ComboBox1 = new TCustomGpCombobox(Panels[0]);
  ComboBox1->setGeometry(8, 42, 308, 32);
  Label3 = MakeSetupCaption(Panels[1], QRect(8, 8, 118, 26));
  Label2 = MakeSetupCaption(Panels[1], QRect(132, 8, 184, 22));
  TrackBar1 = MakeSlider(Panels[1], 36);
  CheckBox1 = MakeSetupCheckBox(Panels[1], QRect(8, 68, 308, 25));
  Label4 = MakeSetupCaption(Panels[2], QRect(8, 8, 118, 26));
  TrackBar2 = MakeSlider(Panels[2], 6);
  CheckBox2 = MakeSetupCheckBox(Panels[2], QRect(8, 38, 308, 25));
  Ok_button = new TRoundRectButton(this);
  Ok_button->setGeometry(110, 286, 120, 36);
  Ok_button->SetFontSize(16);

  Timer1 = new QTimer(this);
  // Shorter than the 1000 ms asked for in PrepareTest, so the decaying note is struck again before
  // its time is up.
  Timer1->setInterval(900);
  Timer_Metro = new QTimer(this);
  // One click every 600 ms makes 100 clicks a minute.
  Timer_Metro->setInterval(600);

  Ok_button->OnClick = [this](TBaseButton&) { done(mrIgnore); };  // "ignore" means apply
  CheckBox1->OnClick = [this](TCustomGpCheckBox& b) { CheckBox1Click(b.Checked()); };
  CheckBox2->OnClick = [this](TCustomGpCheckBox& b) { CheckBox2Click(b.Checked()); };
  ComboBox1->OnChange = [this](TCustomGpCombobox& c) { ComboBox1Change(c.ItemIndex()); };
  // Both sliders change only the test buffers' volumes; the instrument keeps its own until the
  // dialog is applied.
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { SetTestVolume(static_cast<uint8_t>(v)); });
  connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) { SetMetronomeVolume(static_cast<uint8_t>(v)); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer_Metro, &QTimer::timeout, this, [this] { Timer_MetroTimer(); });

  // The synthesiser keeps its click buffers to itself; the metronome test
  // plays the same second click from a buffer of its own.
  const std::vector<int16_t>& click = ClickSamples(1);
  clickBuffer_ = std::make_unique<TSoundBuffer>(static_cast<int>(click.size()));
  // An invalid buffer is dropped, so a null clickBuffer_ means that there is no metronome test,
  // and the click methods check for that.
  if (clickBuffer_->Valid())
    clickBuffer_->Load(click.data(), static_cast<int>(click.size()));
  else
    clickBuffer_.reset();
  Relabel();
  ComboBox1->SetItemIndex(0);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
}

// The buffers are members and go before the timers, which are children deleted by the base class,
// so timers and playback are stopped first.
TForm_PseudoMidsetUp::~TForm_PseudoMidsetUp() {
  Timer1->stop();
  Timer_Metro->stop();
  if (clickBuffer_) clickBuffer_->Stop();
  if (testBuffer_) testBuffer_->Stop();
}

void TForm_PseudoMidsetUp::Relabel() {
  setWindowTitle(GetMessageText(491));
  // The selection is saved across the replacement of the items, so a language change keeps the
  // chosen timbre. With nothing selected yet, the first item is taken.
  const int index = ComboBox1->ItemIndex();
  ComboBox1->SetItems({GetMessageText(1384), GetMessageText(1385)});
  ComboBox1->SetItemIndex(index < 0 ? 0 : index);
  CheckBox1->SetCaption(GetMessageText(492));
  CheckBox2->SetCaption(GetMessageText(506));
  Label1->SetCaption(QStringLiteral("ASL  : ") + GetMessageText(1383));
  Label2->SetCaption(GetMessageText(199));
  Label3->SetCaption(GetMessageText(1386));
  Label4->SetCaption(GetMessageText(506));
  Ok_button->SetCaption(GetMessageText(350));
}

void TForm_PseudoMidsetUp::FormHelp() { OpenHelpTopic(CurrentHelpFileName(), kHelpContext); }

void TForm_PseudoMidsetUp::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

void TForm_PseudoMidsetUp::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) return FormHelp();
  QDialog::keyPressEvent(event);
}

void TForm_PseudoMidsetUp::LoadFrom(const TPseudoMidiSound& instrument) {
  ComboBox1->SetItemIndex(instrument.Timbre() == 1 ? 1 : 0);
  TrackBar1->setValue(instrument.NoteVolume());
  TrackBar2->setValue(instrument.ClickVolume());
  // Set directly as well, because a slider emits no valueChanged when its value stays the same: a
  // stored volume of 0 equals the slider's initial 0 and would never reach the buffer. It also has
  // to precede the preparation below, which reads noteVolume_.
  SetTestVolume(instrument.NoteVolume());
  SetMetronomeVolume(instrument.ClickVolume());
  if (ComboBox1->ItemIndex() == 1)
    PrepareDecayingTest();
  else
    PrepareSustainedTest();
}

// Builds the test note without playing it. The old buffer is dropped first, so if synthesis or the
// new buffer fails, testBuffer_ stays null and the test is silent. The volume is set on the buffer
// and not worked into the samples, so moving the slider needs no new synthesis.
void TForm_PseudoMidsetUp::PrepareTest(bool decaying) {
  std::vector<int16_t> samples;
  int count = 0;
  int durationMs = 1000;
  if (decaying)
    SynthesizeNoteDecaying(samples, count, 60, durationMs, 125);
  else
    SynthesizeNoteSustained(samples, count, 60, durationMs, 125);
  if (testBuffer_) testBuffer_->Stop();
  testBuffer_.reset();
  if (count <= 0) return;
  auto buffer = std::make_unique<TSoundBuffer>(count);
  if (!buffer->Valid()) return;
  buffer->SetVolume(HundredthsDbOf(noteVolume_));
  buffer->Load(samples.data(), count);
  testBuffer_ = std::move(buffer);
}

void TForm_PseudoMidsetUp::PrepareSustainedTest() { PrepareTest(false); }
void TForm_PseudoMidsetUp::PrepareDecayingTest() { PrepareTest(true); }

void TForm_PseudoMidsetUp::SetTestVolume(uint8_t volume) {
  // Remembered even without a buffer, so that the next PrepareTest starts at this volume.
  noteVolume_ = volume;
  if (testBuffer_) testBuffer_->SetVolume(HundredthsDbOf(volume));
}

void TForm_PseudoMidsetUp::SetMetronomeVolume(uint8_t volume) {
  clickVolume_ = volume;
  if (clickBuffer_) clickBuffer_->SetVolume(HundredthsDbOf(volume));
}

// The sustained note is started once, with no timer. The decaying one is only prepared here and
// first sounds when Timer1 fires, 900 ms later.
void TForm_PseudoMidsetUp::CheckBox1Click(bool on) {
  if (on) {
    if (ComboBox1->ItemIndex() == 0) {
      Timer1->stop();
      PrepareSustainedTest();
      if (testBuffer_) testBuffer_->Play(true);
    } else {
      PrepareDecayingTest();
      Timer1->start();
    }
  } else {
    if (testBuffer_) testBuffer_->Stop();
    Timer1->stop();
  }
}

void TForm_PseudoMidsetUp::ComboBox1Change(int index) {
  if (index == 1 && CheckBox1->Checked())
    Timer1->start();
  else
    Timer1->stop();
}

void TForm_PseudoMidsetUp::Timer1Timer() {
  // The decaying note repeats from where it stands.
  if (!testBuffer_) return;
  testBuffer_->Stop();
  testBuffer_->Play(false);
}

void TForm_PseudoMidsetUp::CheckBox2Click(bool on) {
  if (!clickBuffer_) return;
  if (on) {
    Timer_Metro->start();
  } else {
    clickBuffer_->Stop();
    Timer_Metro->stop();
  }
}

void TForm_PseudoMidsetUp::Timer_MetroTimer() {
  if (!clickBuffer_) return;
  // Rewound on each tick so that every beat plays the click from its first sample.
  clickBuffer_->SetPosition(0);
  clickBuffer_->Play(false);
}

TForm_PseudoMidsetUp* SoftSoundSetupDialog() { return setupDialog; }

void ShowSoftSoundSetup(TPseudoMidiSound* instrument) {
  if (!instrument) return;
  TForm_PseudoMidsetUp dialog;
  setupDialog = &dialog;
  dialog.LoadFrom(*instrument);
  // Only the apply button ends the dialog with mrIgnore; any other way of closing it leaves the
  // instrument as it was. The controls can still be read here because the dialog lives until the
  // function returns.
  if (ExecDialog(dialog) == mrIgnore) {
    instrument->SetTimbre(static_cast<uint8_t>(dialog.ComboBox1->ItemIndex()));
    instrument->SetNoteVolume(static_cast<uint8_t>(dialog.TrackBar1->value()));
    instrument->SetClickVolume(static_cast<uint8_t>(dialog.TrackBar2->value()));
  }
  setupDialog = nullptr;
}

}  // namespace vocaris
