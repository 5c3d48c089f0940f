/*
 * Draws a piano and turns mouse presses, answer keys and MIDI keys into MsgStaffClick2 messages
 * for the exercise window. The piano holds a single hot key that hovering, the right and wrong
 * marks and the answer keys all share, so a change to one use touches the others. The exercise's
 * reply arrives in HandleMessage as MsgPadState and ends in a mark, a cleared mark or a new
 * caption. The range decides which keys exist: resizing only moves them, while another range needs
 * a new piano. A separate small panel passes its slider value to the detector's reference tone.
 */
#include "exercises/intonation/piano_keyboard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "exercises/intonation/justavo_rules.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "notation/glyphs.h"
#include "platform/midi_in.h"
#include "platform/window_messages.h"
#include "sound/midi_input.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

namespace {

int PianoR(double x) { return static_cast<int>(Round(x)); }

}  // namespace

bool MiddleCPicture = false;

// ---------------------------------------------------------------- rules

bool IsBlackPianoKey(int note) {
  // The second modulo brings negative notes into 0..11, since % keeps the sign in C++: -1 gives
  // -1, then 11, a white key.
  const int pc = ((note % 12) + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Clamping comes first, and both limits (21 and 108) are white keys, so the widening can't leave
// the piano. Low 61 and high 70 become 60 and 71, with 7 white keys between them. If low still
// lies above high after widening, whiteCount stays 0, which ResizeKeyboard allows for.
TPianoRange PianoRangeOf(int low, int high) {
  TPianoRange r;
  r.low = std::clamp(low, 21, 108);
  r.high = std::clamp(high, 21, 108);
  if (IsBlackPianoKey(r.low) && r.low > 21) --r.low;
  if (IsBlackPianoKey(r.high) && r.high < 108) ++r.high;
  for (int n = r.low; n <= r.high; ++n) r.whiteCount += IsBlackPianoKey(n) ? 0 : 1;
  return r;
}

// Works upward from the lowest key at 0, so each key can build on one already placed. With W = 20
// from note 60: 61 lies at Round(12.16) = 12, 62 at 20, 63 at 20 + Round(16.96) = 37, 64 at 40 and
// 65 at 60.
std::vector<int> PianoKeyLefts(const TPianoRange& r, int W) {
  std::vector<int> lefts(static_cast<size_t>(std::max(0, r.high - r.low + 1)), 0);
  auto at = [&](int n) -> int& { return lefts[static_cast<size_t>(n - r.low)]; };
  for (int n = r.low + 1; n <= r.high; ++n) {
    const int pc = n % 12;
    if (!IsBlackPianoKey(n)) {
      // The previous white key: one below for C and F, two below otherwise.
      const int previous = (pc == 0 || pc == 5) ? n - 1 : n - 2;
      // The test against r.low matters only for a range that starts on a black key, which
      // PianoRangeOf doesn't produce; the missing neighbour then counts as standing at 0.
      at(n) = (previous >= r.low ? at(previous) : 0) + W;
    } else {
      // A black key starts at a fraction of the white key just below it. The fraction differs by
      // pitch class because the black keys don't sit evenly over the gaps; the default serves
      // pitch class 8, the only black one left.
      double offset = 0.0;
      switch (pc) {
        case 10: offset = 0.87; break;
        case 1: offset = 0.608; break;
        case 3: offset = 0.848; break;
        case 6: offset = 0.565; break;
        default: offset = 0.739; break;
      }
      at(n) = at(n - 1) + PianoR(W * offset);
    }
  }
  return lefts;
}

// ---------------------------------------------------------------- TPianoKey

TPianoKey::TPianoKey(TPianoClavier* piano, int note)
    : QWidget(piano), Note(note), Black(IsBlackPianoKey(note)), piano_(piano) {
  setMouseTracking(true);
}

void TPianoKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The later tests override the earlier colour. A hot key and a right key look the same, because
  // both are State 1.
  QColor fill = Black ? Qt::black : Qt::white;
  if (State == 1) fill = Black ? QColor(0, 255, 0) : QColor(0, 0, 255);
  if (State == 2) fill = Qt::red;
  p.fillRect(rect(), fill);
  p.setPen(QColor(128, 128, 128));
  // A one-pixel outline reaches one pixel beyond its rectangle to the right and below, so the
  // rectangle shrinks by one to stay inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (Note == 60 && MiddleCPicture) {
    // Middle C carries a C clef near its bottom.
    const QColor ink = State == 0 ? QColor(Qt::black) : QColor(Qt::white);
    // The clef's box takes 0.6 of the key's width and is 1.6 times as tall as it is wide: a key 20
    // wide gets a box 12 by 19.2, ending 4 pixels above the bottom.
    const double left = 0.21 * width(), right = 0.81 * width();
    const double h = (right - left) * 1.6;
    DrawMusicGlyphInBox(p, MusicGlyph::CClef, QRectF(left, height() - h - 4, right - left, h), ink);
  } else if (Note == 60) {
    // Middle C carries its name.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(std::max(6, width() / 2));
    p.setFont(f);
    p.setPen(State == 0 ? Qt::black : Qt::white);
    const int lineH = QFontMetrics(f).height();
    // Room for two text lines with 4 pixels left under them. On a key 100 high with lines of 12,
    // the first runs from 72 to 84 and the second from 84 to 96.
    const QRect lower(0, height() - 2 * lineH - 4, width(), lineH);
    p.drawText(lower, Qt::AlignCenter, GetMessageText(1322));
    p.drawText(lower.translated(0, lineH), Qt::AlignCenter, GetMessageText(1323));
  }
}

// There is no matching leave handler: the key stays hot after the pointer has gone, until another
// key takes over or ClearMark runs. KeyAnswer depends on that. Entering a key marked wrong also
// turns it back to State 1.
void TPianoKey::enterEvent(QEnterEvent*) { piano_->SetHot(this); }

// A left press sends code 11 and a right press 9, the same pair that KeyAnswer and KeyNext send
// for the hot key. Other buttons do nothing.
void TPianoKey::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  const int code = e->button() == Qt::LeftButton ? 11 : 9;
  if (NotifyWindow != 0) SendWindowMessage(NotifyWindow, MsgStaffClick2, static_cast<WParam>(Note), StaffClick2LParam(5, code));
}

// ---------------------------------------------------------------- TPianoClavier

TPianoClavier::TPianoClavier(QWidget* owner, WindowHandle notify, int height, int maxWidth, int high, int low)
    : QWidget(owner), range_(PianoRangeOf(low, high)) {
  // The keys are children of this widget, so Qt deletes them with it. keys_ is indexed by the note
  // itself, and the entries outside the range stay null.
  for (int n = range_.low; n <= range_.high; ++n) {
    auto* k = new TPianoKey(this, n);
    k->NotifyWindow = notify;
    keys_[static_cast<size_t>(n)] = k;
  }
  // Later siblings lie above earlier ones, so without this second pass each white key would cover
  // part of the black key before it and take its clicks.
  for (int n = range_.low; n <= range_.high; ++n)
    if (keys_[static_cast<size_t>(n)]->Black) keys_[static_cast<size_t>(n)]->raise();
  ResizeKeyboard(maxWidth, height);
}

// The height asks for white keys a quarter as wide as they are tall; if that overruns maxWidth,
// the width wins and the height follows from it. Height 100 with 7 white keys wants 7 * 25 = 175;
// at maxWidth 140 the keys become 20 wide and the piano 80 high. A width of 0 or less keeps the
// old size.
void TPianoClavier::ResizeKeyboard(int maxWidth, int height) {
  int width = PianoR(height / 4.0) * range_.whiteCount;
  if (height <= 0) width = maxWidth;
  if (maxWidth < width) {
    width = maxWidth;
    height = 0;
  }
  if (width <= 0) return;
  whiteWidth_ = std::max(1, PianoR(static_cast<double>(width) / std::max(1, range_.whiteCount)));
  // The width is taken again from the rounded key width so that the keys fill the widget exactly:
  // 150 over 7 keys gives 21 each and 147 in all.
  width = range_.whiteCount * whiteWidth_;
  if (height <= 0) height = 4 * whiteWidth_;
  resize(width, height);
  LayoutKeys();
}

// Needs a key object for each note of the range, so the constructor calls it, through
// ResizeKeyboard, only after making them. White keys of 20 by 80 get black keys of 12 by 46.
void TPianoClavier::LayoutKeys() {
  const std::vector<int> lefts = PianoKeyLefts(range_, whiteWidth_);
  const int blackWidth = PianoR(whiteWidth_ * 0.6), blackHeight = PianoR(height() * 0.58);
  for (int n = range_.low; n <= range_.high; ++n) {
    TPianoKey* k = keys_[static_cast<size_t>(n)];
    const int left = lefts[static_cast<size_t>(n - range_.low)];
    if (k->Black)
      k->setGeometry(left, 0, blackWidth, blackHeight);
    else
      k->setGeometry(left, 0, whiteWidth_, height());
  }
  update();
}

// Null for a note outside the range; the marking methods rely on this to ignore such notes and
// leave the present mark alone.
TPianoKey* TPianoClavier::Key(int note) const {
  return note >= range_.low && note <= range_.high ? keys_[static_cast<size_t>(note)] : nullptr;
}

// Keeps at most one key coloured by resetting the previous one first. Passing the key that is
// already hot still sets State 1, which is how MarkRight replaces a wrong mark on the same key.
void TPianoClavier::SetHot(TPianoKey* key) {
  if (hot_ && hot_ != key) {
    hot_->State = 0;
    hot_->update();
  }
  hot_ = key;
  if (key) {
    key->State = 1;
    key->update();
  }
}

void TPianoClavier::MarkRight(int note) {
  TPianoKey* k = Key(note);
  if (!k) return;
  SetHot(k);
  MarkedNote = note;
}

void TPianoClavier::MarkWrong(int note) {
  TPianoKey* k = Key(note);
  if (!k) return;
  SetHot(k);
  // Must follow SetHot, which has just set State to 1.
  k->State = 2;
  k->update();
  MarkedNote = note;
}

// Forgets the hot key as well as its colour, so KeyAnswer sends nothing until the pointer enters a
// key or a new mark is set.
void TPianoClavier::ClearMark() {
  if (hot_) {
    hot_->State = 0;
    hot_->update();
  }
  hot_ = nullptr;
  MarkedNote = 0;
}

void TPianoClavier::SetNotifyWindow(WindowHandle window) {
  for (TPianoKey* k : keys_)
    if (k) k->NotifyWindow = window;
}

// Returns -1 for a key that isn't an answer key. For one that is, the wait comes back even when no
// key is hot, and the caller hands it to KeyNext unchanged.
int TPianoClavier::KeyAnswer(uint16_t key) {
  const int wait = AnswerKeyPauseMs(key);
  if (wait < 0) return -1;
  if (hot_ && hot_->NotifyWindow != 0)
    SendWindowMessage(hot_->NotifyWindow, MsgStaffClick2, static_cast<WParam>(hot_->Note), StaffClick2LParam(5, 11));
  return wait;
}

void TPianoClavier::KeyNext(uint16_t, int wait) {
  if (wait < 0) return;
  // hot_ is read only after the wait, so the message names the key that is hot then, and nothing
  // is sent if there is none left.
  WaitOrSleep(Wait, wait);
  if (hot_ && hot_->NotifyWindow != 0)
    SendWindowMessage(hot_->NotifyWindow, MsgStaffClick2, static_cast<WParam>(hot_->Note), StaffClick2LParam(5, 9));
}

// ---------------------------------------------------------------- TForm_GrandClavier

// ---------------------------------------------------------------- caption strip

TKeyboardCaption::TKeyboardCaption(QWidget* parent) : QWidget(parent) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(11);
  setFont(f);
  setCursor(Qt::SizeAllCursor);
}

void TKeyboardCaption::setText(const QString& text) {
  text_ = text;
  update();
}

QRect TKeyboardCaption::CloseBox() const { return QRect(width() - height(), 0, height(), height()); }

void TKeyboardCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x20, 0x20, 0x60));
  p.setPen(QColor(0xff, 0xff, 0x80));
  // Leaves 3 pixels before the close box, and the text is elided to this width, so a long caption
  // never runs under the box.
  const QRect textRect = rect().adjusted(3, 0, -CloseBox().width() - 3, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
  const QRect box = CloseBox().adjusted(2, 2, -2, -2);
  p.fillRect(box, QColor(0xc0, 0x30, 0x30));
  p.setPen(QPen(Qt::white, 1.5));
  p.setRenderHint(QPainter::Antialiasing);
  p.drawLine(QPointF(box.left() + 3, box.top() + 3), QPointF(box.right() - 2, box.bottom() - 2));
  p.drawLine(QPointF(box.right() - 2, box.top() + 3), QPointF(box.left() + 3, box.bottom() - 2));
}

// Where the press began decides the whole gesture: one that starts on the box can only become a
// click on it, one that starts elsewhere only a drag.
void TKeyboardCaption::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragSent_ = false;
  pressedAt_ = e->position().toPoint();
  pressedOnBox_ = CloseBox().contains(pressedAt_);
}

void TKeyboardCaption::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_ || pressedOnBox_ || dragSent_) return;
  // Small movements below Qt's drag distance don't count, and dragSent_ limits OnDrag to one call
  // for each press, however far the pointer goes.
  if ((e->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  dragSent_ = true;
  if (OnDrag) OnDrag();
}

void TKeyboardCaption::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // The box acts only if the button is also released over it, so sliding off cancels the click.
  if (pressedOnBox_ && CloseBox().contains(e->position().toPoint()) && OnCloseBox) OnCloseBox();
}

// ---------------------------------------------------------------- keyboard window

TForm_GrandClavier::TForm_GrandClavier(QWidget* owner, uint16_t range, int height, int width, WindowHandle notify)
    : QWidget(owner), notify_(notify), height_(height), width_(width) {
  // The handle comes first because the MIDI inputs are opened on it at the end. The caption must
  // likewise exist before Relabel and RebuildKeyboard, which both use it.
  handle_ = RegisterWindow(this);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x40));
  setPalette(pal);
  Caption = new TKeyboardCaption(this);
  Caption->OnDrag = [this] { PostWindowMessage(notify_, MsgChildClosed, 27, 0); };
  Caption->OnCloseBox = [this] {
    // MiddleCPicture is shared by all pianos, but only this one is repainted here, and only if its
    // range contains note 60.
    MiddleCPicture = !MiddleCPicture;
    if (piano_)
      if (TPianoKey* c = piano_->Key(60)) c->update();
  };
  Relabel();
  RebuildKeyboard(range);
  KeyboardAcquireMidiInputs();
}

TForm_GrandClavier::~TForm_GrandClavier() {
  // The inputs are closed while the handle they were opened on is still registered.
  KeyboardReleaseMidiInputs();
  UnregisterWindow(handle_);
}

void TForm_GrandClavier::Relabel() {
  const QString use = GetMessageText(701) + QStringLiteral(" - ") + GetMessageText(717);
  Caption->setText(captionState_ == 1 ? GetMessageText(702) : captionState_ == 2 ? GetMessageText(703) : use);
  setToolTip(use);
}

// The range packs the high note in the upper byte and the low note in the lower: 0x4830 is 72 down
// to 48. The old piano goes with its marks and its Wait, so pointers from Piano() must be fetched
// again.
void TForm_GrandClavier::RebuildKeyboard(uint16_t range) {
  delete piano_;
  const int captionHeight = Caption->PreferredHeight();
  piano_ = new TPianoClavier(this, notify_, std::max(20, height_ - 10 - captionHeight), std::max(40, width_),
                             range >> 8, range & 0xFF);
  piano_->move(0, captionHeight);
  // A child added to a parent that is already visible stays hidden until it is shown.
  piano_->show();
  resize(piano_->width(), piano_->height() + captionHeight);
  Caption->setGeometry(0, 0, width(), captionHeight);
}

// Keeps the keys and their marks. The sizes are stored because a later RebuildKeyboard starts from
// them.
void TForm_GrandClavier::ResizeKeyboard(int width, int height) {
  width_ = width;
  height_ = height;
  const int captionHeight = Caption->PreferredHeight();
  piano_->ResizeKeyboard(std::max(40, width), std::max(20, height - 10 - captionHeight));
  resize(piano_->width(), piano_->height() + captionHeight);
  Caption->setGeometry(0, 0, this->width(), captionHeight);
}

void TForm_GrandClavier::OnMidi(uint32_t message) {
  // The note is the second byte of the MIDI message: 0x403C90 gives 0x3C, note 60. Note 0 is
  // ignored.
  const uint8_t note = (message >> 8) & 0x7F;
  if (note == 0) return;
  const std::optional<TMidiKeyAnswer> a = MidiKeyToStaffClick2(jaKeyboardReading, message);
  if (!a) return;
  const WindowHandle target = notify_;
  if ((a->lParam & 0xFFFF) == 9) {
    // A release: the next question, after a pause when the answer was right.
    KeyboardReleaseMidiInputs();
    // The inputs are closed by now and open again only after the message is posted, so keys struck
    // during the pause aren't taken as answers.
    if (!LastAnswerWrong) WaitOrSleep(Wait, PauseMs);
    if (piano_) piano_->ClearMark();
    PostWindowMessage(target, MsgStaffClick2, a->wParam, a->lParam);
    KeyboardAcquireMidiInputs();
    return;
  }
  PostWindowMessage(target, MsgStaffClick2, a->wParam, a->lParam);
}

void TForm_GrandClavier::KeyboardReleaseMidiInputs() { CloseMidiInputs(inputs_); }

void TForm_GrandClavier::KeyboardAcquireMidiInputs() {
  // Makes a repeated call harmless: inputs already open are kept, not opened twice.
  if (!inputs_.empty()) return;
  inputs_ = OpenAllMidiInputs(handle_);
}

MsgResult TForm_GrandClavier::HandleMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case MsgMidiInput:
      if (w == 0) OnMidi(static_cast<uint32_t>(l));
      return 0;
    case MsgPadState:
      switch (w) {
        case 1:
        case 2:
          // Only 1 and 2 are stored, so after the first such message the caption doesn't return to
          // the keyboard's use; the tip still shows it.
          captionState_ = static_cast<int>(w);
          Relabel();
          break;
        case 5:
          if (piano_) piano_->MarkRight(static_cast<int>(l));
          break;
        case 6:
          if (piano_) piano_->ClearMark();
          break;
        case 7:  // a wrong key, marked by the exercise window
          if (piano_) piano_->MarkWrong(static_cast<int>(l));
          break;
        default: break;
      }
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- TForm_SoundSupportInterface

TForm_SoundSupportInterface::TForm_SoundSupportInterface(QWidget* owner, TWaveToMidiControl* detector)
    : QWidget(owner), detector_(detector) {
  TrackBarVolume = new QSlider(Qt::Horizontal, this);
  TrackBarVolume->setRange(0, 127);
  // Set before the signal is connected, so opening the panel doesn't send the volume back to the
  // detector. That is also why the number beside the slider is filled in by hand below.
  TrackBarVolume->setValue(detector ? detector->ToneVolume() : 64);
  TrackBarVolumeCaption = new QLabel(this);
  StaticTextVol = new QLabel(this);
  StaticText_Assist = new QLabel(this);
  for (QLabel* l : {TrackBarVolumeCaption, StaticTextVol, StaticText_Assist})
    l->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
  QObject::connect(TrackBarVolume, &QSlider::valueChanged, this, [this](int v) {
    if (detector_) detector_->SetReferenceToneVolume(static_cast<uint8_t>(v));
    StaticTextVol->setText(QString::number(v));
    StaticTextVol->adjustSize();
  });
  StaticTextVol->setText(QString::number(TrackBarVolume->value()));
  Relabel();
}

void TForm_SoundSupportInterface::Relabel() {
  TrackBarVolumeCaption->setText(GetMessageText(199));
  StaticText_Assist->setText(GetMessageText(800));
  setToolTip(GetMessageText(805));
}

// Height comes before width here. For h = 600 and w = 1000 the panel stands 390 right of and 500
// below the given corner, with a slider 102 by 15.
void TForm_SoundSupportInterface::PlaceOver(int left, int top, int h, int w) {
  move(left + PianoR(w * 0.39), top + PianoR(h * 0.9) - 40);
  TrackBarVolume->setGeometry(12, 12, std::max(60, PianoR(h * 0.17)), std::max(14, PianoR(w * 0.015)));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(9, PianoR(w * 0.027)));
  TrackBarVolumeCaption->setFont(f);
  StaticTextVol->setFont(f);
  QFont small = f;
  small.setPixelSize(std::max(8, PianoR(w * 0.02)));
  StaticText_Assist->setFont(small);
  // The labels must take their new sizes before the moves below, which place each one from the
  // measured edge of its neighbour.
  for (QLabel* l : {TrackBarVolumeCaption, StaticTextVol, StaticText_Assist}) l->adjustSize();
  const QRect bar = TrackBarVolume->geometry();
  TrackBarVolumeCaption->move(bar.right() + 5, bar.top() - PianoR(TrackBarVolumeCaption->height() * 0.2));
  StaticTextVol->move(TrackBarVolumeCaption->geometry().right() + 11, TrackBarVolumeCaption->y());
  StaticText_Assist->move(12, bar.bottom() + 10);
  resize(std::max(bar.width() + 2 * TrackBarVolumeCaption->width() + 24 + StaticTextVol->width(),
                  StaticText_Assist->width() + 24),
         StaticText_Assist->geometry().bottom() + 6);
}

void TForm_SoundSupportInterface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 60, 160));  // translucent over the canvas
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(rect(), 6, 6);
}

}  // namespace vocaris
