/*
 * Writes a stored rhythm as signs in bars and plays it, colouring each sign as it sounds.
 * BuildSigns turns the record into signs, bars and beams by way of AddSign, while the notation
 * items put their questions and reports to the frame through HandleMessage. Play turns the
 * finished signs into timed events for a player thread, whose notices come back through
 * HandleMessage too. A generation number ties those notices to one play, so late ones have no
 * effect. The signs are drawn into an off-screen image, and painting the widget just copies it.
 * Signs, bars and lines are numbered from 1, their vectors from 0.
 */
#include "helpplayer/rhythm_frame.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/numbers.h"
#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris::midvoc {

// ---------------------------------------------------------------- player

namespace {

constexpr uint32_t kRhythmNoteOn = 0x7D3C90;  // note 60; velocity patched in
// Note-off on channel 0: status 0x80, note 0x3C (60), release velocity 0x40 (64).
constexpr uint32_t kRhythmNoteOff = 0x403C80;

void MidvocRhythmThread(const std::shared_ptr<TRythmie::TState>& s) {
  const int count = static_cast<int>(s->Events.size());
  // Event times are offsets from this one base, so a late wake-up in one event does not push the
  // following ones back.
  int64_t base = ClockMicros();
  bool sounding = false;
  for (int i = 1; i <= count; ++i) {
    if (s->Abandoned) break;
    const int64_t before = ClockMicros();
    // The gate is looked at only between events, so a pause during an event holds the thread here,
    // before the next one. The flag is tested again afterwards because Stop opens the gate to let
    // the thread out.
    s->Gate.Wait();
    base += ClockMicros() - before;  // a pause moves the rest of the rhythm on
    if (s->Abandoned) break;
    const TRhythmEvent& e = s->Events[static_cast<size_t>(i - 1)];
    s->Current = i;
    if (i > 1) PostWindowMessage(s->Window, MsgPlayerNote, static_cast<WParam>(i), s->Generation);
    // A tied event neither ends nor strikes the note, which runs on into it. A rest, with velocity
    // 0, ends the note and strikes none.
    if (sounding && !e.Tied) {
      MidiOutShortMsg(s->Handle, kRhythmNoteOff);
      sounding = false;
    }
    if (e.Velocity > 0 && !e.Tied) {
      // The mask keeps status and note and replaces the velocity: 70 (0x46) gives 0x463C90.
      MidiOutShortMsg(s->Handle, (kRhythmNoteOn & 0xFFFF) | (uint32_t(e.Velocity) << 16));
      sounding = true;
    }
    SleepUntilMicros(base + int64_t(e.EndMs) * 1000, s->Abandoned);
  }
  if (sounding) MidiOutShortMsg(s->Handle, kRhythmNoteOff);
  // Set before the end is sent, so Playing() is already false while the receiver handles that
  // message.
  s->Finished = true;
  if (!s->Abandoned) SendWindowMessage(s->Window, MsgPlayerEnd, static_cast<WParam>(count), s->Generation, s->Cancel);
}

}  // namespace

TRythmie::~TRythmie() { Stop(); }

// Any earlier thread is joined first, so one thread at a time plays for this object. The new
// thread holds its own reference to the state.
void TRythmie::Play(std::vector<TRhythmEvent> events, HMidiOut handle, WindowHandle window, LParam generation) {
  Stop();
  auto s = std::make_shared<TState>();
  s->Events = std::move(events);
  s->Handle = handle;
  s->Window = window;
  s->Generation = generation;
  state_ = s;
  threads_.Start([s] { MidvocRhythmThread(s); });
}

// The order matters. Abandoned is raised before the gate opens and the sleepers wake, so the
// thread finds it set and leaves. The output is reset only after the join, when the thread can no
// longer strike a note.
bool TRythmie::Stop() {
  if (!state_) return false;
  const bool wasPlaying = !state_->Finished;
  state_->Abandoned = true;
  *state_->Cancel = true;
  state_->Gate.Open();
  WakeSleepers();
  threads_.JoinAll();
  if (wasPlaying) MidiOutReset(state_->Handle);
  state_.reset();
  return wasPlaying;
}

// The reset cuts the sounding note at once, while the closed gate keeps the thread from starting
// another event.
void TRythmie::Pause() {
  if (!state_) return;
  state_->Gate.Close();
  MidiOutReset(state_->Handle);
}

void TRythmie::Resume() {
  if (state_) state_->Gate.Open();
}

// Stays true during a pause, since only the end of the thread's work sets Finished.
bool TRythmie::Playing() const { return state_ && !state_->Finished; }

// ---------------------------------------------------------------- frame

TBatucaCadre2::TBatucaCadre2(QWidget* parent, int top, int left, int height, int width, WindowHandle window,
                             uint8_t device)
    : QWidget(parent), window_(window), baseWidth_(width) {
  setGeometry(left, top, width, height);
  setObjectName(QStringLiteral("cadre_valide"));
  handle_ = RegisterWindow(this);
  surface_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  surface_.fill(Qt::white);
  lineTops_.push_back(SignSize * 3);
  // MsPerTick is still 0 here, so this call derives it from the default tempo: 60000 / 60 / 384,
  // about 2.604 ms.
  SetBeatValue(384);
  SetTempo(60);
  out_ = std::make_unique<TMidiOut>();
  out_->SelectDevice(device);
}

// The output goes last because stopping the player resets its handle and the metronome clicks on
// it. Calling player_.Stop() rather than StopPlayer() means the window gets no end message from
// here.
TBatucaCadre2::~TBatucaCadre2() {
  UnregisterWindow(handle_);  // late player notices are dropped from here on
  player_.Stop();
  KillMetronome();
  FreeSigns();
  out_.reset();
}

// Null for a number outside the range, which HandleMessage and ShowSign rely on to ignore such
// numbers.
TSignG* TBatucaCadre2::Sign(int number) const {
  if (number < 1 || number > SignCount()) return nullptr;
  return signs_[static_cast<size_t>(number - 1)];
}

int TBatucaCadre2::LineOfSign(int number) const {
  if (number < 1 || number > static_cast<int>(signLine_.size())) return 0;
  return signLine_[static_cast<size_t>(number - 1)];
}

void TBatucaCadre2::FreeSigns() {
  highlighted_ = 0;
  for (TBeam* b : beams_) delete b;
  beams_.clear();
  // Signs free their ties and leave their tuplet brackets themselves.
  for (auto it = signs_.rbegin(); it != signs_.rend(); ++it) DestroySign(*it);
  signs_.clear();
  signLine_.clear();
  for (TBarG* b : bars_) delete b;
  bars_.clear();
  barLine_.clear();
  delete fraction_;
  fraction_ = nullptr;
  // Drops notices still queued for the frame, which may name signs or bars just deleted.
  QCoreApplication::removePostedEvents(this);
}

void TBatucaCadre2::Clear() {
  // The player and its notices end before the signs they name go.
  StopPlayer();
  KillMetronome();
  FreeSigns();
  // One line is left, so lineTops_.back() stays valid. With SignSize 9 its top is 27 for StemsMode
  // 1 and 63 otherwise.
  lineTops_.assign(1, StemsMode == 1 ? SignSize * 3 : SignSize * 7);
  counter_ = 1;
  // A high start, so that the first sign added sets the minimum.
  ShortestValue = 10000.0f;
  fraction_ = new TFraction(this, Numerator, Denominator, Kind, SignSize, LeftMargin, lineTops_.front(), Qt::black);
  nextX_ = fraction_->Right() + LeftMargin;
  // Back to the width it was given: a wide example before may have grown it.
  resize(baseWidth_, lineTops_.front() + 10 * SignSize);
  surface_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  surface_.fill(Qt::white);
  update();
}

void TBatucaCadre2::ApplyColours() {
  surface_.fill(Qt::white);
  update();
}

// The beat value stays and the tick length follows. For 120 with 384 ticks to the beat, a tick
// lasts about 1.302 ms and a beat 500 ms. Requests outside 20 to 500 are clamped.
void TBatucaCadre2::SetTempo(int tempo) {
  Tempo = static_cast<uint16_t>(std::clamp(tempo, 20, 500));
  MsPerTick = 60000.0 / Tempo / BeatValue;
  MsPerBeat = 60000 / Tempo;
}

// The reverse of SetTempo: the tick keeps its length and the tempo follows. At 60 with a beat of
// 384, changing the beat to 192 gives 500 ms per beat and a tempo of 120.
void TBatucaCadre2::SetBeatValue(float ticks) {
  BeatValue = ticks;
  if (MsPerTick <= 0) MsPerTick = 60000.0 / Tempo / BeatValue;
  MsPerBeat = static_cast<int>(Round(ticks * MsPerTick));
  if (MsPerBeat > 0) Tempo = static_cast<uint16_t>(60000 / MsPerBeat);
}

void TBatucaCadre2::SetBeaming(bool on) {
  if (on == Beaming) return;
  Beaming = on;
  if (ItemCount > 0) BuildSigns();
}

// Kind returns to 0, so a kind of 1 or 2 has to be set after the numbers, not before.
void TBatucaCadre2::SetNumerator(uint8_t n) {
  Numerator = n;
  Kind = 0;
}

void TBatucaCadre2::SetDenominator(uint8_t d) {
  Denominator = d;
  Kind = 0;
}

// Kinds 1 and 2 bring their own numbers, 4/4 and 2/2. Other kinds leave the numbers as they are.
void TBatucaCadre2::SetTimeSignatureKind(uint8_t kind) {
  Kind = kind;
  if (kind == 1) Numerator = Denominator = 4;
  if (kind == 2) Numerator = Denominator = 2;
}

// Changes only the drawn fraction. Bars are still made from Numerator and Denominator, and the
// next Clear writes those again.
void TBatucaCadre2::ShowFraction(uint8_t n, uint8_t d) {
  if (fraction_ == nullptr) return;
  fraction_->SetFraction(n, d);
  Redraw();
}

void TBatucaCadre2::Store(const QByteArray& record, int count) {
  Record = record;
  ItemCount = count;
}

// ---- Writing the signs.

void TBatucaCadre2::NewLine() {
  // With a first top of 63, LineHeight 150 and SignSize 9, the second line starts at 213 and the
  // frame grows to a height of at least 303.
  const int top = lineTops_.back() + LineHeight;
  lineTops_.push_back(top);
  nextX_ = 10;
  if (top + 10 * SignSize > height()) resize(width(), top + 10 * SignSize);
}

void TBatucaCadre2::NewBar(uint8_t kind) {
  const int number = static_cast<int>(bars_.size()) + 1;
  // The break is made before the bar is created, so the bar already takes its place from the new
  // line.
  if (std::find(lineStartBars_.begin(), lineStartBars_.end(), number) != lineStartBars_.end()) NewLine();
  const int left = nextX_;
  auto* bar = new TBarG(this, Numerator, Denominator, left, lineTops_.back(), static_cast<uint16_t>(number), SignSize,
                        kind, Qt::black);
  bar->FirstSignOffset = static_cast<uint16_t>(BarGap);
  // Delivers the queued notices now, so that a registration can add the bar to bars_ before the
  // code below checks for it.
  QCoreApplication::sendPostedEvents(this);
  if (bars_.size() < static_cast<size_t>(number)) bars_.push_back(bar);  // registration not answered
  barLine_.push_back(LineCount());
  nextX_ = left + BarGap;
}

// Opens a bar only when a sign needs one: at the start, or when the last bar is full. Callers must
// use this before reading bars_.back(), because the call may change it.
int TBatucaCadre2::NextX() {
  TBarG* bar = bars_.empty() ? nullptr : bars_.back();
  if (bar == nullptr || bar->Remaining <= 0) NewBar(bar == nullptr ? 0 : 3);
  return nextX_;
}

void TBatucaCadre2::AddSign(float value, bool rest) {
  if (value <= 0 || counter_ > 99) return;  // a zero value or a sign beyond the 99th is not added
  const int x = NextX();
  TSignG* sign = TSignG::CreateInBar(this, bars_.back(), static_cast<uint16_t>(counter_), value, rest, SignSize, x,
                                     Baseline());
  if (sign->parentWidget() == nullptr) {  // refused before it became a sign
    QCoreApplication::sendPostedEvents(this);
    delete sign;
    return;
  }
  // From here the sign waits for its verdict. Placed() or a rejection clears pending_ and so ends
  // the loop; a remainder puts the tied sign here instead, which then needs a pass of its own.
  pending_ = sign;
  // The sign's notice, then the notices of the tied remainders it leads to.
  for (int k = 0; k < 16 && pending_ != nullptr; ++k) QCoreApplication::sendPostedEvents(this);
  ShortestValue = std::min(ShortestValue, value);
}

void TBatucaCadre2::Placed() {
  TSignG* sign = pending_;
  if (sign == nullptr) return;
  // Cleared first, so a repeated notice finds nothing to place.
  pending_ = nullptr;
  if (!signs_.empty()) sign->LinkAfter(signs_.back());
  // The first sign of a line does not follow the previous line's moves.
  sign->RowStart = !signLine_.empty() && signLine_.back() != LineCount();
  AppendSignToBar(sign->Bar, sign);
  signs_.push_back(sign);
  signLine_.push_back(LineCount());
  // The number moves on only for an accepted sign, so a rejected one leaves no gap.
  ++counter_;
  nextX_ = sign->RightEdge;
}

void TBatucaCadre2::MakeBeams(bool tupletsOnly) {
  for (TSignG* s : signs_) {
    // Signs already under a beam are passed over, so a group is not beamed again from its second
    // sign.
    if (s->Beam != nullptr || s->NoBeam || (tupletsOnly && s->Triolet == nullptr)) continue;
    auto* beam = new TBeam(this, s);
    if (beam->Single) {
      delete beam;
      continue;
    }
    beams_.push_back(beam);
  }
  QCoreApplication::sendPostedEvents(this);
}

// Beams narrow their signs: each bar follows its predecessor on the same line.
void TBatucaCadre2::Relayout() {
  // Bars are taken from left to right, because each one starts at the right edge of its
  // predecessor's last sign, which must already be final.
  for (size_t k = 0; k < bars_.size(); ++k) {
    TBarG* bar = bars_[k];
    if (k >= 1 && barLine_[k] == barLine_[k - 1] && bars_[k - 1]->LastSign != nullptr)
      MoveBar(bar, static_cast<TSignG*>(bars_[k - 1]->LastSign)->RightEdge);
    bar->Relayout();
  }
  // Beams, ties and brackets span several signs, so they are redone only once all the bars have
  // moved. A bracket is redone once, at the last sign of its tuplet.
  for (TBeam* b : beams_) b->LayoutAndDraw();
  for (TSignG* s : signs_) {
    if (s->Tie != nullptr) s->Tie->Update();
    if (s->IsLastOfTriolet()) s->Triolet->Redo();
  }
}

void TBatucaCadre2::BuildOnce(const std::vector<int>& lineStartBars) {
  Clear();
  lineStartBars_ = lineStartBars;
  building_ = true;
  DoubleDotsAllowed = DoubleDots ? 1 : 0;
  for (const TRhythmItem& item : ReadRhythmRecord(Record, ItemCount)) AddSign(item.Ticks, item.Rest);
  if (!signs_.empty()) {
    nextX_ = signs_.back()->RightEdge;
    NewBar(8);  // the closing bar line
  }
  // A tuplet's notes are beamed also where the example writes other values
  // with their own flags.
  MakeBeams(!Beaming);
  Relayout();
  building_ = false;
}

void TBatucaCadre2::BuildSigns() {
  if (ItemCount == 0) return;
  // Written on one line first; a bar that would cross 98% of the width then
  // starts a new line, and the rhythm is written again.
  BuildOnce({});
  // Example: with a width of 500 the limit is 490. If bar 3 runs from 400 to 520, it starts a new
  // line and shift becomes 390, so a bar 4 ending at 650 is measured as 260 and stays. The 10
  // taken off matches the left margin NewLine sets. The closing bar has no sign and so starts no
  // line.
  const int limit = static_cast<int>(Round(0.98 * width()));
  std::vector<int> starts;
  int shift = 0;
  for (size_t k = 1; k < bars_.size(); ++k) {
    TBarG* bar = bars_[k];
    const int right = (bar->LastSign != nullptr ? static_cast<TSignG*>(bar->LastSign)->RightEdge : bar->Right()) - shift;
    if (right > limit && bar->LastSign != nullptr) {
      starts.push_back(static_cast<int>(k) + 1);
      shift = bar->Left() - 10;
    }
  }
  if (!starts.empty()) BuildOnce(starts);
  int right = 0;
  for (TSignG* s : signs_) right = std::max(right, s->RightEdge);
  if (!bars_.empty()) right = std::max(right, bars_.back()->Right());
  // A bar too wide for even a line of its own makes the frame wider instead of being cut off.
  if (right + 10 > width()) resize(right + 10, height());
  Redraw();
}

void TBatucaCadre2::Redraw() {
  if (surface_.size() != size()) surface_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  surface_.fill(Qt::white);
  QPainter p(&surface_);
  // Each line of signs stands on a rhythm line, from the time signature (or
  // the line's first bar) to its last bar line.
  p.setPen(QPen(Qt::black, 1));
  for (int line = 1; line <= LineCount(); ++line) {
    // The extreme start values make a line without content fail the left < right test below and be
    // skipped.
    int left = line == 1 && fraction_ != nullptr ? fraction_->Left() : INT_MAX, right = INT_MIN;
    for (size_t k = 0; k < bars_.size(); ++k)
      if (barLine_[k] == line) {  // up to the middle of the bar line's own width
        left = std::min(left, bars_[k]->Left());
        right = std::max(right, bars_[k]->Left() + BarLineWidth(bars_[k]->BarLineKind, SignSize) / 2);
      }
    for (size_t k = 0; k < signs_.size(); ++k)
      if (signLine_[k] == line) right = std::max(right, signs_[k]->RightEdge);
    if (left >= right) continue;
    const int y = lineTops_[static_cast<size_t>(line - 1)] + 2 * SignSize;
    p.drawLine(left, y, right, y);
  }
  for (TBarG* bar : bars_) DrawItemImage(p, bar->Left(), bar->Top(), bar->Bitmap);
  if (fraction_ != nullptr) DrawItemImage(p, fraction_->Left(), fraction_->Top(), fraction_->Bitmap);
  for (TSignG* s : signs_) {
    DrawItemImage(p, s->Left(), s->Top(), s->Image(0));
    s->Erased = false;
    if (s->Tie != nullptr) PaintTieOn(p, *s->Tie, false, Qt::white);
    if (s->Triolet != nullptr && s->IsLastOfTriolet())
      DrawItemImage(p, s->Triolet->Left(), s->Triolet->Top(), s->Triolet->Bitmap);
  }
  for (TBeam* b : beams_) DrawItemImage(p, b->Left(), b->Top(), b->Bitmap);
  p.end();
  update();
}

// Draws one of the sign's images over it: 0 normal, 2 colour A (sounding).
void TBatucaCadre2::ShowSign(int number, int image) {
  TSignG* s = Sign(number);
  if (s == nullptr) return;
  // The change goes into the off-screen image, so it survives repaints until the sign is shown
  // again or Redraw runs.
  QPainter p(&surface_);
  EraseItemInk(p, s->Left(), s->Top(), s->Image(0), Qt::white);
  DrawItemImage(p, s->Left(), s->Top(), s->Image(image));
  p.end();
  update(s->geometry());
}

void TBatucaCadre2::FollowSign(int number) {
  TSignG* s = Sign(number);
  // A QScrollArea holds its widget inside a viewport, so the area is the grandparent. Without one
  // there is nothing to scroll.
  auto* area = parentWidget() != nullptr
                   ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget())
                   : nullptr;
  if (s == nullptr || area == nullptr) return;
  const bool startsLine = number == 1 || LineOfSign(number) != LineOfSign(number - 1);
  if (startsLine) {
    area->verticalScrollBar()->setValue(lineTops_[static_cast<size_t>(LineOfSign(number) - 1)] - 15);
    area->horizontalScrollBar()->setValue(0);
  } else if (s->RightEdge > area->viewport()->width() + area->horizontalScrollBar()->value()) {
    // The sign goes to the left edge of the view, which leaves room for those that follow it.
    area->horizontalScrollBar()->setValue(s->Left());
  }
}

void TBatucaCadre2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, surface_);
}

// ---- Playing.

bool TBatucaCadre2::Play(bool withMetronome) {
  if (signs_.empty()) return false;
  StopPlayer();
  Redraw();
  events_.clear();
  // The running sum is truncated, not each length, so rounding does not build up. At tempo 70 with
  // a beat of 384, three signs of 128 ticks end at 285, 571 and 857 ms; truncated one by one they
  // would end at 855.
  double sum = 0;
  for (TSignG* s : signs_) {
    TRhythmEvent e;
    e.Velocity = s->Rest ? 0 : (s->OnBeat ? 125 : 70);
    e.Tied = s->Tied;
    e.StartMs = static_cast<uint32_t>(std::trunc(sum * MsPerTick));
    sum += s->Duration;
    e.EndMs = static_cast<uint32_t>(std::trunc(sum * MsPerTick));
    events_.push_back(e);
  }
  if (withMetronome) StartMetronome();
  // Generation and Playing are set before the first notice, which HandleMessage would otherwise
  // drop. The thread itself announces only event 2 onwards.
  ++generation_;
  Playing = true;
  HandleMessage(MsgPlayerNote, 1, generation_);  // the first event, at once
  player_.Play(events_, out_->Handle, handle_, generation_);
  return true;
}

// Stopping the player withdraws its own end notice, so the end is handled here directly. Playing
// is tested as well for a thread that has finished but whose end has not yet been handled.
void TBatucaCadre2::StopPlayer() {
  const bool wasPlaying = player_.Stop();
  if (wasPlaying || Playing) HandleMessage(MsgPlayerEnd, static_cast<WParam>(std::max(highlighted_, 1)), generation_);
}

void TBatucaCadre2::StartMetronome() {
  if (MetronomeRunning) return;
  KillMetronome();
  metronomeHandle_ = out_->Handle;
  MidiOutShortMsg(metronomeHandle_, 0x75C1);  // the click's instrument on channel 1
  MetronomeMute = false;
  MetronomeRunning = true;
  // The timer callback gets a copy of the handle and the address of the atomic flag. The timer
  // must therefore be killed before the frame goes.
  const HMidiOut h = metronomeHandle_;
  std::atomic<bool>* mute = &MetronomeMute;
  auto click = [h, mute] {
    if (*mute) return;
    // Ends the previous click's note 64 on channel 1, then strikes it again with velocity 120.
    MidiOutShortMsg(h, 0x404081);
    MidiOutShortMsg(h, 0x784091);
  };
  click();  // the first beat sounds with the first sign
  // The periodic timer first fires after a whole beat, which is why the first click is made by
  // hand above.
  metronome_ = TimeSetEvent(static_cast<uint32_t>(std::max(MsPerBeat, 1)), true, click);
  if (metronome_ == 0) {
    MetronomeRunning = false;
    Beep();
  }
}

void TBatucaCadre2::KillMetronome() {
  if (metronome_ != 0) TimeKillEvent(metronome_);
  metronome_ = 0;
  MetronomeRunning = false;
}

// While a rhythm plays, or is paused, the timer keeps running silently, so Resume only has to
// clear the flag.
void TBatucaCadre2::StopMetronome() {
  if (Playing)
    MetronomeMute = true;
  else
    KillMetronome();
}

void TBatucaCadre2::Pause() {
  player_.Pause();
  StopMetronome();
}

void TBatucaCadre2::Resume() {
  // The clicks come back with the rhythm.
  MetronomeMute = false;
  player_.Resume();
}

// For the signs' questions, LParam is the handle of the asking item, and the answer goes back to
// it under the same message number.
MsgResult TBatucaCadre2::HandleMessage(uint32_t msg, WParam w, LParam l) {
  const auto h = static_cast<WindowHandle>(l);
  switch (msg) {
    case MsgPlayerNote: {
      if (l != generation_ || !Playing) return 0;  // a notice of an earlier play
      const int event = static_cast<int>(w);
      if (Sign(event) == nullptr) return 0;
      FollowSign(event);
      if (highlighted_ > 0 && highlighted_ != event) ShowSign(highlighted_, 0);
      ShowSign(event, 2);
      highlighted_ = event;
      return 0;
    }
    case MsgPlayerEnd: {
      // The same test lets the end take effect once per play: Playing is false afterwards, so a
      // second notice does nothing.
      if (l != generation_ || !Playing) return 0;
      if (highlighted_ > 0) ShowSign(highlighted_, 0);
      highlighted_ = 0;
      Playing = false;
      KillMetronome();
      SendWindowMessage(window_, MsgPlayerEnd, 0, 0);
      return 0;
    }
    // ---- The signs' questions and requests.
    case MsgSignAskBeatRule:
      // An answer is sent only when the rule is on; otherwise the sign hears nothing.
      if (Fitted) SendWindowMessage(h, MsgSignAskBeatRule, 0, 0);
      return 0;
    case MsgSignAskDoubleDots:
      if (DoubleDots) SendWindowMessage(h, MsgSignAskDoubleDots, 0, 0);
      return 0;
    case MsgSignAskBackground:
      SendWindowMessage(h, MsgSignAskBackground, 0, static_cast<LParam>(QColor(Qt::black).rgba()));
      return 0;
    case MsgSignAskDisplay:
      // Two settings in one number: 1 or 2 for the stems, plus 256 for rests in beams. Stems down
      // with such rests gives 258.
      SendWindowMessage(h, MsgSignAskDisplay, (RestsInBeams ? 256 : 0) + (StemsMode == 1 ? 2 : 1), 0);
      return 0;
    case MsgSignAskSpacing: {
      // Static because the sign receives its address, which must remain valid after this handler
      // returns.
      static float spacingBase;
      spacingBase = ShortestValue;
      SendWindowMessage(h, MsgSignAskSpacing, 0, reinterpret_cast<LParam>(&spacingBase));
      return 0;
    }
    case MsgTiePaint:
      if ((w == 4 || w == 6) && !signs_.empty())
        SendWindowMessage(h, MsgTiePaint, RestsInBeams ? 1 : 0, signs_.back()->Handle());
      return 0;  // drawing happens in Redraw
    case MsgBeamAskSigns:
      if (w == 2) SendWindowMessage(h, MsgBeamAskSigns, 0, static_cast<LParam>(beams_.size()));
      return 0;
    case MsgBarRegister:
      if (TBarG* bar = ItemOf<TBarG>(l); bar != nullptr && w >= 1) {
        // Only the next number in order is added, so registering a bar twice does not list it
        // twice.
        if (bars_.size() + 1 == w) bars_.push_back(bar);
        // Bars are chained along a line only: a bar that starts a new line
        // stays there when the line before it is laid out again.
        const bool startsLine = std::find(lineStartBars_.begin(), lineStartBars_.end(), int(w)) != lineStartBars_.end();
        if (w >= 2 && bars_.size() >= w && !startsLine) {
          bar->PreviousBar = bars_[w - 2];
          bars_[w - 2]->NextBar = bar;
        }
      }
      return 0;
    case MsgSignRejected:
      // WParam 0 means the sign was accepted. Any other value drops it.
      if (w == 0) Placed();
      else pending_ = nullptr;
      return 0;
    case MsgSignRemainder:
      if (pending_ != nullptr && counter_ <= 99) {
        // Kept in a local because Placed() clears pending_. Placing the first part must come
        // before NextX(), so that the remainder starts after it, in a new bar if this one is now
        // full.
        TSignG* previous = pending_;
        Placed();
        const float remainder = *reinterpret_cast<const float*>(l);
        const int x = NextX();
        pending_ = TSignG::CreateTied(this, bars_.back(), static_cast<uint16_t>(counter_), previous, remainder,
                                      SignSize, x, 0, 0, previous->Quiet);
      } else {
        pending_ = nullptr;
      }
      return 0;
    default: return 0;
  }
}

}  // namespace vocaris::midvoc
