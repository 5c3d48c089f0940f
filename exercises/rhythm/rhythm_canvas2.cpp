/*
 * Shows a generated rhythm, plays it, and judges the pupil's key or MIDI taps against it while a
 * metronome runs. The metronome, player, MIDI inputs and one-shot timers report by messages to the
 * canvas's own handle, and HandleMessage sorts them out. During a reading, ticks and taps go with
 * their times to reading_, which answers with a list of actions; Perform carries these out and
 * arms the timer for the next sign window. Playback and reading share one metronome and one MIDI
 * output, and copyMode_ decides whether playback takes its signs from this canvas or from copy_.
 */
#include "exercises/rhythm/rhythm_canvas2.h"

#include <QCoreApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/sign_g.h"
#include "platform/dialogs.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "platform/audio_out.h"
#include "sound/midi_input.h"
#include "sound/pseudo_midi_sound.h"

namespace vocaris {

namespace {

// The canvas's own message: a sign window opened.
constexpr uint32_t kMsgCanvasSignStep = 0x7F31;
// A key release waited its moment (it was no key repeat).
constexpr uint32_t kMsgCanvasReleaseDue = 0x7F32;

// The key as the keyboard knows it, whatever it writes.
int KeyIdentity(const QKeyEvent& event) {
  // A scan code of 0 means the platform gave none. The Qt key code then stands in, with bit
  // 0x10000 set to keep it apart from scan codes below that value.
  return event.nativeScanCode() != 0 ? static_cast<int>(event.nativeScanCode()) : 0x10000 | event.key();
}

// Packs a short MIDI message with the status in the lowest byte: note 60 at velocity 100 on
// channel 1 gives 0x643C91. The channel counts from 0 and is not masked, so it must stay within 0
// to 15.
uint32_t CanvasNoteOn(uint8_t note, uint8_t velocity, uint8_t channel) {
  return static_cast<uint32_t>(velocity & 0x7F) << 16 | static_cast<uint32_t>(note & 0x7F) << 8 | 0x90 | channel;
}
// Carries a fixed release velocity of 64 (0x40): note 60 on channel 1 gives 0x403C81.
uint32_t CanvasNoteOff(uint8_t note, uint8_t channel) {
  return 0x40u << 16 | static_cast<uint32_t>(note & 0x7F) << 8 | 0x80 | channel;
}

}  // namespace

TForm_RythmEx::TForm_RythmEx(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  resize(465, 125);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Two pixels below the primary screen's height, so on a screen 1080 high the window's top is at
  // 1082; without a screen a height of 768 is assumed.
  move(0, (screen != nullptr ? screen->geometry().height() : 768) + 2);
}

TBatucaCadre2::TBatucaCadre2(QWidget* owner, int top, int left, int height, int width) : TBatucaCadre(owner) {
  setGeometry(left, top, width, height);
  Clear();
  setFocusPolicy(Qt::StrongFocus);
  reading_.Timing.SetBeatTicks(384);
  reading_.Timing.SetTempo(60);
  // A device that does not open leaves output_ at 0, which the destructor and ReleaseOutput read
  // as nothing to close.
  if (MidiOutOpen(output_, 0) != MIDI_OK) output_ = 0;
  player_.Output = output_;
  player_.Notify = Handle();
  metronome_.Output = output_;
  metronome_.Canvas = Handle();
  // A tolerance of 0 ms is replaced by 50 ms.
  if (reading_.Tolerance == 0) reading_.Tolerance = 50;
  // The companion copy, in its own host below the screen.
  copyHost_ = new TForm_RythmEx(owner);
  copy_ = TBatucaCadre::CreateAt(copyHost_, 0, 0, height, width);
  // Both draw at the screen's notation scale.
  Scale = NotationScale(ScreenSize());
  // Set before SetNoteSize, because the glyph size and margins worked out there follow the scale.
  copy_->Scale = Scale;
  copy_->SetNoteSize(11);
  copy_->Clear();
  inputs_ = OpenAllMidiInputs(Handle());
  // MIDI inputs stamp their messages with the time since they were started; HandleMessage adds
  // this moment to bring the stamps onto the canvas's clock.
  inputsStarted_ = TimeGetTime();
  // Installed on the application, so that input events meant for other widgets reach eventFilter
  // too.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// Gives the key clock each input event's own timestamp together with the time it arrived here; the
// result is not needed. The event itself goes on to the base class.
bool TBatucaCadre2::eventFilter(QObject* watched, QEvent* event) {
  if (event->isInputEvent()) keyClock_.At(static_cast<QInputEvent*>(event)->timestamp(), TimeGetTime());
  return TBatucaCadre::eventFilter(watched, event);
}

// Timers and metronome stop first, as their callbacks and messages aim at this canvas; the output
// is closed only after the metronome has stopped using it.
TBatucaCadre2::~TBatucaCadre2() {
  stepCancel_->store(true);
  if (stepTimer_ != 0) TimeKillEvent(stepTimer_);
  if (releaseTimer_ != 0) TimeKillEvent(releaseTimer_);
  metronome_.Stop();
  player_.Notify = 0;
  // Each input has its own try block, so a device that fails to stop or close neither keeps the
  // others open nor lets an exception out of the destructor.
  for (auto& input : inputs_) {
    try {
      input->Stop();
      input->Close();
    } catch (const std::exception&) {
    }
  }
  inputs_.clear();
  if (output_ != 0) MidiOutClose(output_);
  // Goes before the copy's host, since OpenCorrection handed this window a pointer to copy_.
  delete correctionWindow_;
  delete copyHost_;
}

// The metronome's program goes out on channel 2; the player uses channel 0 and the trainer channel
// 1, so the three sounds do not replace each other. A program outside 0 to 127 becomes 115, sent
// as 0x73C2.
void TBatucaCadre2::SetMetronomeInstrument(int program) {
  metronome_.Instrument = static_cast<uint8_t>(program >= 128 || program < 0 ? 115 : program);
  Midi(0xC2 | static_cast<uint32_t>(metronome_.Instrument) << 8);
}

// A program outside 0 to 127 becomes 1. SelectOutput calls this again with the stored value to set
// up a newly opened device.
void TBatucaCadre2::SetPlayerInstrument(int program) {
  PlayerInstrument = static_cast<uint8_t>(program >= 128 || program < 0 ? 1 : program);
  Midi(0xC0 | static_cast<uint32_t>(PlayerInstrument) << 8);
}

void TBatucaCadre2::SetTrainerInstrument(int program) {
  TrainerInstrument = static_cast<uint8_t>(program >= 128 || program < 0 ? 1 : program);
  Midi(0xC1 | static_cast<uint32_t>(TrainerInstrument) << 8);
}

// 128 is lowered to 127, the highest MIDI note, while larger or negative values become 60. The
// player's and trainer's pitches follow the same rule.
void TBatucaCadre2::SetMetronomePitch(int note) {
  metronome_.Pitch = static_cast<uint8_t>(note > 128 || note < 0 ? 60 : std::min(note, 127));
}

void TBatucaCadre2::SetPlayerPitch(int note) {
  PlayerPitch = static_cast<uint8_t>(note > 128 || note < 0 ? 60 : std::min(note, 127));
}

// The software sound is not told here: Perform passes it the current pitch before each trainer
// note.
void TBatucaCadre2::SetTrainerPitch(int note) {
  PreviousTrainerPitch = TrainerPitch;
  TrainerPitch = static_cast<uint8_t>(note > 128 || note < 0 ? 60 : std::min(note, 127));
}

void TBatucaCadre2::SetMetronomeVelocity(int velocity) {
  metronome_.Velocity = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
}

void TBatucaCadre2::SetStrongBeatVelocity(int velocity) {
  StrongBeatVelocity = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
}

void TBatucaCadre2::SetWeakBeatVelocity(int velocity) {
  WeakBeatVelocity = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
}

// Whether a new layout is needed has to be found before the fields are overwritten, since
// afterwards both canvases would agree.
void TBatucaCadre2::CopySettingsToCopy() {
  // The pupil's copy draws its stems as the model does.
  const bool relayout = copy_->Beaming != Beaming || copy_->Stems != Stems;
  copy_->Beaming = Beaming;
  copy_->Stems = Stems;
  copy_->BeatRule = BeatRule;
  copy_->StaffShown = StaffShown;
  copy_->DoubleDots = DoubleDots;
  copy_->Numerator = Numerator;
  copy_->Denominator = Denominator;
  copy_->SignatureKind = SignatureKind;
  if (SignatureKind != 0) {
    copy_->SetSignatureSymbol(SignatureKind);
  } else {
    copy_->SetNumerator(Numerator);
    copy_->SetDenominator(Denominator);
  }
  // Only beaming and stem direction call for drawing the list again; for the other settings a
  // repaint is asked for.
  if (relayout && copy_->List.Count > 0) copy_->ShowList();
  copy_->update();
}

// Onsets are times in milliseconds, so they are worked out again whenever the tempo or the beat's
// length changes.
void TBatucaCadre2::SetTempo(int bpm) {
  reading_.Timing.SetTempo(bpm);
  reading_.ComputeOnsets();
}

// The main window, if there is one, gets the value rounded to whole ticks; the reading keeps the
// fraction.
void TBatucaCadre2::SetBeatTicks(float ticksPerBeat) {
  reading_.Timing.SetBeatTicks(ticksPerBeat);
  reading_.ComputeOnsets();
  if (MainWindow() != 0) SendWindowMessage(MainWindow(), MsgBeatTicks, static_cast<WParam>(Round(ticksPerBeat)), 0);
}

void TBatucaCadre2::SetTolerance(int ms) {
  reading_.Tolerance = ms;
  SendWindowMessage(Notify, MsgTolerance, static_cast<WParam>(ms), 0);
}

// ---------------------------------------------------------------- progress

TProgression::TProgression()
    // A tool-tip kind of window: no window system activates it or gives it
    // the keyboard (a plain tool window may still be activated when shown).
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(409, 27);
  Jauge = new QProgressBar(this);
  Jauge->setRange(0, 100);
  Jauge->setFocusPolicy(Qt::NoFocus);
  Jauge->setGeometry(rect());
}

// Built at the first call, which must come after the QApplication exists because this is a widget.
TProgression& TProgression::Instance() {
  static TProgression* window = new TProgression();  // for the program's life
  return *window;
}

void TProgression::ShowFrom(int position) {
  Jauge->setValue(position);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  show();
}

void TProgression::StepBy(int step) { Jauge->setValue(std::min(100, Jauge->value() + step)); }

// Rounds down to a multiple of 5 and never moves back: 47 shows as 45, and a later 44 changes
// nothing. This limits the number of repaints during a long layout.
void TProgression::StepTo(int position) {
  const int stepped = std::clamp(position / 5 * 5, 0, 100);
  if (stepped <= Jauge->value()) return;
  Jauge->setValue(stepped);
  // Painted at once, because the event loop does not run while a layout is under way.
  if (isVisible()) Jauge->repaint();
}

void ShowListWithProgress(TBatucaCadre& canvas, int from) {
  TProgression& progress = TProgression::Instance();
  // A bar already on screen, as in GenerateSeries, keeps its position; the from value counts only
  // when the bar was hidden.
  if (!progress.isVisible()) progress.ShowFrom(from);
  canvas.ShowList();  // steps the bar on from where it stands, then closes it
}

void TProgression::Finish() {
  Jauge->setValue(100);
  if (isVisible()) Jauge->repaint();
  hide();
  Jauge->setValue(0);  // ready for the next time
}

void TBatucaCadre2::GenerateSeries(const TRhythmPattern& pattern) {
  // Playback stops before the metronome: while the player still runs, StopMetronome may only mute
  // the metronome instead of stopping it.
  StopPlayback();
  StopMetronome();
  TProgression& progress = TProgression::Instance();
  progress.ShowFrom(0);
  SendWindowMessage(Notify, MsgRhythmNotify, 140, 0);
  generator_.SetGrid(pattern.Grid);
  generator_.SetRestPermissions(pattern.Rests);
  generator_.SetTieFlags(pattern.Ties);
  generator_.SetKeepDepth(PatternDepths(pattern.Grid).Keep);
  generator_.SetDevelopDepth(PatternDepths(pattern.Grid).Develop);
  generator_.Generate(TPulsaru::SignatureWord(generator_.Numerator(), generator_.Denominator(),
                                             generator_.Compound()));
  progress.StepBy();
  // The old list and signs go before the generator's result is stored; ShowListWithProgress then
  // draws signs from the new list.
  ClearList();
  List = generator_.List();
  ShowListWithProgress(*this);
}

// Builds one event per sign, rests included, so that the number the player reports in
// MsgPlayerNote can be used as the sign's number.
void TBatucaCadre2::BuildPlayerEvents(const TBatucaCadre& source) {
  player_.Events.clear();
  long double sum = 0;
  const float msPerTick = reading_.Timing.MsPerTick;
  for (int i = 1; i <= source.SignCount(); ++i) {
    const TSignG* sign = source.Sign(i);
    if (sign == nullptr) break;
    sum += sign->Duration;
    TPlayerEvent event;
    event.Note = PlayerPitch;
    event.Instrument = PlayerInstrument;
    // A tie flag on a rest is ignored here, as it is in StartReading.
    event.Tied = sign->Tied && !sign->Rest;
    event.Velocity = sign->Rest ? 0 : (sign->OnBeat ? StrongBeatVelocity : WeakBeatVelocity);
    event.Duration = static_cast<uint32_t>(Round(sign->Duration * msPerTick));
    // Rounded from the running sum, so rounding errors do not add up. With 1000 ms for 384 ticks,
    // three signs of 128 ticks last 333 ms each but end at 333, 667 and 1000, not 999.
    event.EndTime = static_cast<uint32_t>(Round(static_cast<double>(sum * msPerTick)));
    player_.Events.push_back(event);
  }
}

// Leaves a running metronome alone, so its beat count goes on. If the timer cannot be made nothing
// is set, and a reading takes its origin from the first tap.
void TBatucaCadre2::StartMetronome() {
  if (metronome_.On()) return;
  if (!metronome_.Start(reading_.Timing.MsPerBeat)) return;
  // The start clicks the first beat: it is the origin until the next tick,
  // and the button shows it as the first beat of the count.
  reading_.MetronomeStarted(metronome_.LastTickMs());
  // Reset so that NextBeatInBar returns 1 for the click just heard.
  beatInBar_ = 0;
  SendWindowMessage(MetronomeButton, WM_TICTAC, 1, NextBeatInBar());
}

// A whole note is 1536 ticks. In 6/8 with a beat of 576 ticks the bar holds 6 * 192 = 1152 ticks,
// so 2 beats. Returns 0 when the signature or beat length is not set, otherwise at least 1.
int TBatucaCadre2::BeatsPerBar() const {
  if (Denominator == 0 || Numerator == 0 || !(reading_.Timing.BeatTicks > 0)) return 0;
  const double barTicks = static_cast<double>(Numerator) * (1536.0 / Denominator);
  return std::max(1, static_cast<int>(Round(barTicks / reading_.Timing.BeatTicks)));
}

LParam TBatucaCadre2::NextBeatInBar() {
  const int beats = BeatsPerBar();
  if (beats == 0) return 0;
  // Runs from 1 up to the beats in the bar and starts over: with 4 beats, 3 gives 4 and 4 gives 1.
  beatInBar_ = beatInBar_ % beats + 1;
  return static_cast<LParam>(beatInBar_);
}

// During playback the ticks must go on, so the metronome is only muted; otherwise it stops and the
// trainer's note is ended as well. The button is told to rest in both cases.
void TBatucaCadre2::StopMetronome() {
  if (metronomeForPlayback_ && player_.Playing()) {
    metronome_.SetMuted(true);  // it keeps the player's time
  } else {
    metronome_.Stop();
    Midi(CanvasNoteOff(TrainerPitch, 1));
    if (soft_) soft_->StopAllNotes();
  }
  SendWindowMessage(MetronomeButton, WM_TICTAC, 2, 0);
}

void TBatucaCadre2::PlaySigns() {
  TBatucaCadre& source = copyMode_ ? *copy_ : *this;
  if (source.Sign(1) == nullptr) return;
  // Stopped before BuildPlayerEvents clears and refills the event list the player works from.
  player_.Stop();
  player_.Notify = Handle();
  if (!copyMode_) metronome_.SetSoftClick(nullptr);  // a played model clicks on MIDI
  BuildPlayerEvents(source);
  if (!metronome_.On()) {
    // Starting the metronome clicks the first beat, so the player begins together with it. A
    // metronome already running is between two clicks, and the player has to wait for the next
    // one.
    StartMetronome();
    player_.Play();  // at once, whether or not the metronome could start
  } else {
    metronome_.StartPlayerAtNextTick(&player_);
  }
  // Set in both cases, so MsgPlayerEnd also stops a metronome that was running before playback.
  metronomeForPlayback_ = true;
}

// Player and metronome stop before the device is closed, and their handles are cleared so that
// neither writes to a closed output.
void TBatucaCadre2::ReleaseOutput() {
  StopPlayback();
  metronome_.Stop();
  if (output_ != 0) MidiOutClose(output_);
  output_ = 0;
  player_.Output = 0;
  metronome_.Output = 0;
}

bool TBatucaCadre2::SelectOutput(uint16_t device) {
  ReleaseOutput();
  if (MidiOutOpen(output_, device) != MIDI_OK) output_ = 0;
  player_.Output = output_;
  metronome_.Output = output_;
  if (output_ != 0) {  // the programs go to the new output
    // A newly opened device knows none of the chosen programs, so the setters send them again with
    // their stored values.
    SetMetronomeInstrument(metronome_.Instrument);
    SetPlayerInstrument(PlayerInstrument);
    SetTrainerInstrument(TrainerInstrument);
  }
  return output_ != 0;
}

void TBatucaCadre2::PlayCopy() {
  // Stays set until MsgPlayerEnd, so that the player's notes light up signs on the copy.
  copyMode_ = true;
  PlaySigns();
}

void TBatucaCadre2::StopPlayback() {
  // Cancels a start still waiting for a tick; otherwise the player would begin after it had been
  // told to stop.
  metronome_.StartPlayerAtNextTick(nullptr);
  if (player_.Playing()) player_.Stop();
}

void TBatucaCadre2::PausePlayback() {
  player_.Pause();
  metronome_.Stop();
  SendWindowMessage(MetronomeButton, WM_TICTAC, 2, 0);
}

void TBatucaCadre2::ResumePlayback() { player_.Resume(0); }

void TBatucaCadre2::StartReading() {
  reading_.SetSigns({});
  std::vector<TReadingSign> signs;
  for (int i = 1; i <= SignCount(); ++i) {
    const TSignG* s = Sign(i);
    signs.push_back({s->Duration, s->Rest, s->Tied && !s->Rest, s->TiedFollowers});
  }
  reading_.SetSigns(std::move(signs));
  Midi(0xC1 | static_cast<uint32_t>(TrainerInstrument & 0x7F) << 8);
  metronome_.SetSoftClick(soft_);
  SendWindowMessage(Notify, MsgRhythmNotify, 25, 0);
  // A key let go before the reading began is dealt with now, so that it does not count as a
  // release within it.
  TakeWaitingRelease();
  Perform(reading_.StartReading());
  for (int i = 1; i <= SignCount(); ++i) Show(*this, i, 0);
  // Comes after reading_.StartReading, because the metronome's start hands the reading its origin.
  // If the metronome already runs, the next tick goes to the reading instead.
  StartMetronome();
}

void TBatucaCadre2::StopReading() {
  stepCancel_->store(true);
  if (stepTimer_ != 0) TimeKillEvent(stepTimer_);
  stepTimer_ = 0;
  keys_.Clear();
  Perform(reading_.StopReading());
  metronome_.SetSoftClick(nullptr);
}

// Without an audio output the request counts as off. Switching off takes the sound from the
// metronome first, since both hold a share of it.
void TBatucaCadre2::SetSoftwareSound(bool on, int clickVolume, int noteVolume) {
  if (!AudioOutAvailable()) on = false;
  if (!on) {
    metronome_.SetSoftClick(nullptr);
    if (soft_) soft_->StopAllNotes();
    soft_.reset();
    return;
  }
  const auto volume = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); };
  // Made once and then kept; later calls change only its pitch and volumes.
  if (!soft_) soft_ = std::make_shared<TPseudoMidiSound>(1, volume(clickVolume), volume(noteVolume));
  soft_->KeyHook(TrainerPitch);
  soft_->SetClickVolume(volume(clickVolume));
  soft_->SetNoteVolume(volume(noteVolume));
  // Outside a reading the metronome keeps its present click; StartReading hands it the software
  // sound.
  if (reading_.Started()) metronome_.SetSoftClick(soft_);
}

void TBatucaCadre2::OpenCorrection(int view) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  CorrectDictation(List.Items, copy_->List.Items, List.Count, correction_, copy_->List.Count);
  QGuiApplication::restoreOverrideCursor();
  if (correctionWindow_ != nullptr) correctionWindow_->close();
  correctionWindow_ = new TForm_Correction(window(), Notify, view, &correction_.Mark, correction_, copy_, this);
}

// Turns an image number into the W code the sign expects: image 2 is sent as 3, image 0 as 4.
// Images are clamped to 0 to 9, and a number without a sign is ignored.
void TBatucaCadre2::Show(TBatucaCadre& canvas, int sign, int image) {
  if (TSignG* s = canvas.Sign(sign)) {
    static constexpr int kCanvas2LookMessages[] = {4, 0, 3, 5, 6, 7, 8, 9, 10, 11};  // image -> MsgSignShow W
    SendWindowMessage(canvas.Handle(), MsgSignShow, kCanvas2LookMessages[std::clamp(image, 0, 9)], s->Handle());
  }
}

// Carries out the reading's answers in the order given. Callers pass each result of reading_
// straight here, so that looks, sounds and notices follow its state.
void TBatucaCadre2::Perform(const std::vector<TReadingAction>& actions) {
  for (const TReadingAction& a : actions) {
    switch (a.What) {
      case TReadingAction::SignLook: {
        // States 1-3 their colours, 5 (a stray tap) marked, 6-8 the colour of
        // their first verdict, outlined for the tap once more.
        static constexpr int kStateImages[] = {0, 2, 3, 4, 0, 5, 7, 8, 9};
        // Two tables work in turn: state 2 gives image 3 here, which Show sends as code 5. States
        // 0 and 4 both get image 0.
        Show(*this, a.Sign, kStateImages[std::clamp(a.Value, 0, 8)]);
        break;
      }
      case TReadingAction::Beep: Beep(); break;
      case TReadingAction::FirstTap: SendWindowMessage(Notify, MsgRhythmEvent, 2, 0); break;
      case TReadingAction::TrainerNoteOn:
        if (soft_) {
          soft_->KeyHook(TrainerPitch);
          // Ends a note still sounding at this pitch, so that a quick second tap is heard as a new
          // note.
          soft_->NoteOff(TrainerPitch);
          soft_->NoteOn(TrainerPitch);
          break;
        }
        Midi(CanvasNoteOff(TrainerPitch, 1));
        Midi(CanvasNoteOn(TrainerPitch, StrongBeatVelocity, 1));
        break;
      case TReadingAction::TrainerNoteOff:
        if (soft_) soft_->NoteOff(TrainerPitch);
        else Midi(CanvasNoteOff(TrainerPitch, 1));
        break;
      case TReadingAction::ForwardKey: SendWindowMessage(Notify, WM_KEYDOWN, static_cast<WParam>(a.Value), 0); break;
      // Posted, not sent: the window acts on the shortcut after the remaining actions are done,
      // whereas a forwarded key is handled at once.
      case TReadingAction::Shortcut: PostWindowMessage(Notify, MsgShortcutKey, static_cast<WParam>(a.Value), 0); break;
      case TReadingAction::StopAllNotes:
        if (soft_) soft_->StopAllNotes();
        Midi(CanvasNoteOff(TrainerPitch, 1));
        break;
      case TReadingAction::MetronomeStop:
        metronome_.Stop();
        SendWindowMessage(MetronomeButton, WM_TICTAC, 2, 0);  // the button rests with it
        break;
      case TReadingAction::ReadingOver: SendWindowMessage(Notify, MsgRhythmEvent, 1, 0); break;
      case TReadingAction::StatesReady:
        PostWindowMessage(Notify, MsgRhythmEvent, 11, reinterpret_cast<LParam>(reading_.States().data()));
        break;
    }
  }
  // The actions may come from a change that moved the next sign window, so the timer is set again
  // after every batch.
  ArmStepTimer();
}

// One one-shot timer for the next sign window, timed from the origin.
void TBatucaCadre2::ArmStepTimer() {
  int64_t when = 0;
  if (!reading_.NextStepTime(when)) return;
  if (stepTimer_ != 0) {
    stepCancel_->store(true);
    TimeKillEvent(stepTimer_);
    stepCancel_ = MakeSendCancel();
  }
  // Worked out from the absolute time, so delays in handling do not build up: a window due at
  // 12500 with the clock at 12380 waits 120 ms. One already past gets 0.
  const int64_t delay = std::max<int64_t>(when - static_cast<int64_t>(TimeGetTime()), 0);
  const WindowHandle self = Handle();
  // The callback holds only the handle and posts a message, so the judging itself runs in
  // HandleMessage and not in the timer.
  stepTimer_ = TimeSetEvent(static_cast<uint32_t>(delay), false,
                            [self] { PostWindowMessage(self, kMsgCanvasSignStep, 0, 0); });
}

// Without a metronome (its timer could not be made) no tick sets the origin:
// the first tap does, and the rhythm is judged from it.
void TBatucaCadre2::OriginWithoutMetronome(int64_t now) {
  if (reading_.WaitingForFirstTap() && !metronome_.On()) Perform(reading_.Tick(now));
}

void TBatucaCadre2::keyPressEvent(QKeyEvent* event) {
  // Ignored so that Qt passes the key on to the parent widget.
  if (event->key() == Qt::Key_F1) return event->ignore();  // the window's help
  if (event->isAutoRepeat()) return;
  const uint16_t key = VirtualKeyCode(*event, KeyboardLayoutForLanguage(InterfaceLanguage.load()));
  // The tap counts when the key went down, not when its event was handled.
  const int64_t now = TimeGetTime();
  const int64_t at = keyClock_.At(event->timestamp(), now);
  // A command key acts at each press; a tapping key held is one tap.
  if (!ReadingCommandKey(key) && !keys_.Press(KeyIdentity(*event), at)) return;
  TakeWaitingRelease();
  OriginWithoutMetronome(at);
  // First brings the reading up to the moment of the tap, closing sign windows that ended before
  // it; only then is the tap judged.
  Perform(reading_.Advance(at));
  Perform(reading_.KeyDown(at, key));
}

// A tapping key's release is stored with its time, not judged here. It is judged when the short
// timer runs out or when a later event calls TakeWaitingRelease, whichever comes first. A command
// key's release is handled at once.
void TBatucaCadre2::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  const uint16_t key = VirtualKeyCode(*event, KeyboardLayoutForLanguage(InterfaceLanguage.load()));
  const int64_t at = keyClock_.At(event->timestamp(), TimeGetTime());
  TakeWaitingRelease();
  if (ReadingCommandKey(key)) return Perform(reading_.KeyUp(at));
  keys_.Release(KeyIdentity(*event), at);
  const WindowHandle self = Handle();
  // Only one release timer is kept; a new release replaces the one still waiting.
  if (releaseTimer_ != 0) TimeKillEvent(releaseTimer_);
  releaseTimer_ = TimeSetEvent(static_cast<uint32_t>(TKeyRepeatFilter::kRepeatGapMs), false,
                               [self] { PostWindowMessage(self, kMsgCanvasReleaseDue, 0, 0); });
}

// A release counts once no press took it back, and always before anything
// later is judged.
void TBatucaCadre2::TakeWaitingRelease() {
  int64_t at = 0;
  // Judged at the time the key went up, not at the time it is taken, so the waiting does not
  // lengthen the note.
  if (keys_.TakeRelease(at)) Perform(reading_.KeyUp(at));
}

MsgResult TBatucaCadre2::HandleMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case kMsgCanvasReleaseDue:
      releaseTimer_ = 0;
      TakeWaitingRelease();
      return 0;
    case kMsgCanvasSignStep:
      TakeWaitingRelease();
      // The timer has fired, so its number is cleared before Perform; otherwise ArmStepTimer would
      // try to kill it.
      stepTimer_ = 0;
      Perform(reading_.Advance(TimeGetTime()));
      return 0;
    case WM_TICTAC:
      if (w == 0) {
        TakeWaitingRelease();
        Perform(reading_.Tick(TimeGetTime()));
        // Counted even while the metronome is muted, so the button shows the right beat once it is
        // heard again.
        const LParam beat = NextBeatInBar();
        if (!metronome_.Muted()) SendWindowMessage(MetronomeButton, WM_TICTAC, 0, beat);
      }
      return 0;
    case MsgMidiInput:
      // A MIDI event comes in two messages: w 0 brings the data, kept in pendingMidi_, and w 1 its
      // time. The sound goes out on the first without waiting for the judging.
      if (w == 0) {
        pendingMidi_ = static_cast<uint32_t>(l);
        // During a reading the key sounds on the next channel up.
        if (reading_.Started() && MidiNoteKind(pendingMidi_) != TMidiNoteKind::Other) {
          const auto note = static_cast<uint8_t>((pendingMidi_ >> 8) & 0x7F);
          // The channel is in the low bits of the status byte, so adding 1 turns 0x90 into 0x91,
          // the trainer's channel.
          if (!soft_) Midi(pendingMidi_ + 1);
          else if (MidiNoteKind(pendingMidi_) == TMidiNoteKind::NoteOn) soft_->NoteOn(note);
          else soft_->NoteOff(note);
        }
      } else if (w == 1) {
        // The input's own time stamp, on the canvas's clock.
        const int64_t at = inputsStarted_ + static_cast<int64_t>(l);
        TakeWaitingRelease();
        // Only a note going down may set the origin; a release must not start the count.
        if (MidiNoteKind(pendingMidi_) == TMidiNoteKind::NoteOn) OriginWithoutMetronome(at);
        Perform(reading_.MidiInput(at, pendingMidi_));
      }
      return 0;
    case MsgPlayerNote: {
      TBatucaCadre& source = copyMode_ ? *copy_ : *this;
      if (w == 0) return 0;
      // w is the number of the sign now playing. It is highlighted and the one before it goes back
      // to its plain look; the first sign has none before it and is announced to the window
      // instead.
      Show(source, static_cast<int>(w), 2);
      if (w == 1) {
        SendWindowMessage(Notify, MsgRhythmNotify, 9, 0);
      } else {
        Show(source, static_cast<int>(w) - 1, 0);
      }
      return 0;
    }
    case MsgPlayerEnd: {
      if (w < 1 || w > static_cast<WParam>(kMaxSigns)) return 0;
      TBatucaCadre& source = copyMode_ ? *copy_ : *this;
      Show(source, static_cast<int>(w), 0);
      // Cleared only after the last sign's look is reset, since that sign may belong to the copy.
      copyMode_ = false;
      SendWindowMessage(Notify, MsgRhythmEvent, 0, 0);
      if (metronomeForPlayback_) {
        metronomeForPlayback_ = false;
        metronome_.Stop();
        SendWindowMessage(MetronomeButton, WM_TICTAC, 2, 0);
      }
      Midi(CanvasNoteOff(PlayerPitch, 0));
      return 0;
    }
    case MsgPatternGrid:
      // l is the address of the sender's object, which must still exist when the message is
      // handled; 0 is ignored. The other pattern messages work the same way.
      if (l != 0) generator_.SetGrid(*reinterpret_cast<const TFigureGrid*>(l));
      return 0;
    case MsgPatternRests:
      if (l != 0) generator_.SetRestPermissions(*reinterpret_cast<const TRestPermissions*>(l));
      return 0;
    case MsgPatternTies:
      if (l != 0) generator_.SetTieFlags(*reinterpret_cast<const TTieFlags*>(l));
      return 0;
    case MsgPatternDepth:
      if (l != 0 && w == 0) generator_.SetKeepDepth(*reinterpret_cast<const TFamilyDepths*>(l));
      if (l != 0 && w == 1) generator_.SetDevelopDepth(*reinterpret_cast<const TFamilyDepths*>(l));
      return 0;
    case MsgTolerance:
      SetTolerance(static_cast<int>(w));
      return 0;
    case MsgShowCopy:
      if (w == 0) {
        copyHost_->show();
        copyHost_->raise();
        copy_->update();
      } else if (w == 2) {
        copyHost_->hide();
      }
      return 0;
    case MsgListToGenerator:
      generator_.Restore(List.Items, List.Count);
      return 0;
    case MsgDisplaySettings:
      // The base class applies the display settings first; the low byte of w is then the number of
      // bars for the generator.
      TBatucaCadre::HandleMessage(msg, w, l);
      generator_.SetBarCount(static_cast<int>(w & 0xFF));
      SendWindowMessage(Notify, MsgDisplaySettings, w, 0);
      return 0;
    case MsgTimeSignature: {
      // Must come first: Numerator and Denominator are read right after it and have to hold the
      // new signature.
      TBatucaCadre::HandleMessage(msg, w, l);
      const uint8_t a = Numerator, b = Denominator;
      const bool compound = a == 6 || a == 9 || a == 12;
      generator_.SetTimeSignature(a, b, compound);
      // A compound beat is three signature units: 6/8 gives 1536 / 8 * 3 = 576 ticks, 3/4 gives
      // 384. A denominator of 0 is skipped, as it would divide by zero.
      if (b != 0) SetBeatTicks(static_cast<float>(1536 / b * (compound ? 3 : 1)));
      if (metronome_.On()) {
        // StartMetronome does nothing while the metronome is on, so it has to stop first to take
        // up the new beat length and count from 1.
        metronome_.Stop();
        StartMetronome();
      }
      return 0;
    }
    default: return TBatucaCadre::HandleMessage(msg, w, l);
  }
}

}  // namespace vocaris
