/*
 * Lets the user set an exercise's lowest and highest note on a drawn piano keyboard, the left
 * button for the low limit and the right for the high. TRangeKeys holds the rules: limits are
 * white-key numbers, set or cleared by clicks, and Applied() turns them into two different notes.
 * The keyboard widget passes mouse moves and clicks to the dialog, which changes Keys and HoverKey
 * and has the widget redraw from them. Hovering plays a key on the owner's engine, or on one the
 * dialog makes for itself. The new range reaches the owner only through the apply button.
 */
#include "exercises/intervals/interval_range.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

#include "controls/bouton.h"
#include "exercises/intervals/interval_engine.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris {

// ---------------------------------------------------------------- rules

int RangeOctave(int note) {
  // 0 stands for a missing note but is not reserved for it: in English, note 21 also gives 21 / 12
  // - 1 = 0.
  if (note <= 0) return 0;
  // English readers count octaves from C, middle C being C4.
  if (InterfaceLanguage == 1) return note / 12 - 1;
  const int k = PitchClassAndOctave(note).Octaves;
  int octave = 7 - k;
  // This numbering has no octave 0: k = 6 gives 1, k = 7 gives 0 and becomes -1, k = 8 gives -1
  // and becomes -2.
  if (octave < 1) --octave;
  return octave;
}

QString RangeNoteName(int note) {
  if (note <= 0) return QString();
  return PitchClassName(PitchClassAndOctave(note).PitchClass).left(9) + QLatin1Char(' ') +
         QString::number(RangeOctave(note));
}

// Taking a black key as a sharp gives the white key below it, and as a flat the one above, so
// opening never narrows a stored range: C sharp becomes C as the low limit and D as the high one.
uint8_t LowLimitKey(int note) { return static_cast<uint8_t>(NoteToDiatonicStepSharp(note)); }
uint8_t HighLimitKey(int note) { return static_cast<uint8_t>(NoteToDiatonicStepFlat(note)); }

void TRangeKeys::Open(uint8_t rangeLowNote, uint8_t rangeHighNote) {
  HighKey = HighLimitKey(rangeHighNote);
  LowKey = LowLimitKey(rangeLowNote);
  // A stored note off the keyboard means the keyboard's end.
  if (HighKey == 0) HighKey = kNoHighKey;
  // Both limits count as set, even a high one just replaced by kNoHighKey, so the first click with
  // either button clears its limit and the second places it.
  HighSet = LowSet = true;
}

// Works as a toggle: while the limit is set, a click clears it whatever the key, and only the next
// click sets a new one. The result tells whether anything changed.
bool TRangeKeys::ClickLow(uint8_t key) {
  if (LowSet) {
    LowSet = false;
    LowKey = kNoLowKey;
    return true;
  }
  // The low key must stay strictly below the high one. With no high limit the last test has to let
  // every key through, which relies on kNoHighKey being larger than kRangeKeyCount, as Applied()
  // does too.
  if (key < 1 || key > kRangeKeyCount || key >= HighKey) return false;
  LowSet = true;
  LowKey = key;
  return true;
}

bool TRangeKeys::ClickHigh(uint8_t key) {
  if (HighSet) {
    HighSet = false;
    HighKey = kNoHighKey;
    return true;
  }
  if (key < 1 || key > kRangeKeyCount || key <= LowKey) return false;
  HighSet = true;
  HighKey = key;
  return true;
}

TRangeNotes TRangeKeys::Applied() const {
  const uint8_t high = HighKey > kRangeKeyCount ? kRangeKeyCount : HighKey;
  const uint8_t low = LowKey == kNoLowKey ? 1 : LowKey;
  TRangeNotes r{static_cast<uint8_t>(DiatonicStepToNote(low)), static_cast<uint8_t>(DiatonicStepToNote(high))};
  // Clicks keep two set limits apart, but an open end can still meet a set one: with the low limit
  // cleared and the high one on key 1, both notes are 21 and the result is 21 and 22. A stored
  // range of 60 to 60 becomes 59 to 60.
  if (r.Low >= r.High) {
    // Two notes a semitone apart; at the keyboard's lowest key the high one
    // rises instead, so that no note falls below A0.
    if (r.High > 21)
      r.Low = static_cast<uint8_t>(r.High - 1);
    else
      r.High = static_cast<uint8_t>(r.Low + 1);
  }
  return r;
}

// ---------------------------------------------------------------- keyboard

namespace {

// Follows the width TClavierH gives itself, one key width more than its keys need, plus 5 pixels
// on each side; change the two together. The extra width is the strip to the left of key 1.
constexpr int kClientWidth = 5 + (kRangeKeyCount + 1) * 9 + 5;
constexpr int kClientHeight = 214;

// Letter of a key: 0 A, 1 B, 2 C, 3 D, 4 E, 5 F, 6 G.
int KeyLetter(int key) { return (key - 1) % 7; }

// A black key follows A, C, D, F and G; its offset from the gap between
// the white keys, as on a real keyboard (C sharp and F sharp lean left).
bool BlackKeyAfter(int key, int& offset) {
  switch (KeyLetter(key)) {
    case 0: offset = 1; return true;
    case 2: offset = -1; return true;
    case 3: offset = 1; return true;
    case 5: offset = -1; return true;
    case 6: offset = 0; return true;
    default: return false;
  }
}

QFont DialogFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

QLabel* MakePanel(QWidget* parent, const QRect& r, bool value, const QColor& colour, int helpContext) {
  auto* p = new QLabel(parent);
  p->setGeometry(r);
  p->setFont(DialogFont(12, value));
  p->setAlignment(value ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
  if (value) {
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 250));
    pal.setColor(QPalette::WindowText, colour);
    p->setPalette(pal);
  } else {
    p->setContentsMargins(0, 0, 6, 0);
  }
  p->setProperty("helpContext", helpContext);
  return p;
}

}  // namespace

// Needs a dialog that already has its final height, its opened Keys and its Panel3 and Panel4: the
// height places the keyboard at the bottom edge, and UpdateLimitPanels() reads the rest.
TClavierH::TClavierH(TForm_Ambitus_Inter* dialog) : QWidget(dialog), dialog_(dialog) {
  setGeometry(5, dialog->height() - KeyHeight - 1, (WhiteKeyCount + 1) * KeyWidth, KeyHeight + 1);
  // Without tracking, Qt reports moves only while a button is held, and hovering would neither
  // colour nor play a key.
  setMouseTracking(true);
  setProperty("helpContext", 2095);
  Picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  UpdateLimitPanels();
}

// Gives 0 in the strip left of key 1, that is up to x = KeyWidth, and the last key for anything
// beyond the right end. Only x counts, so a point on a black key belongs to the white key whose
// column it is in.
int TClavierH::KeyAt(int x) const {
  if (x < 1) return 0;
  return std::min((x - 1) / KeyWidth, static_cast<int>(WhiteKeyCount));
}

// One pixel wider than the key spacing, so that each key overlaps the next by the pixel of their
// common outline.
QRectF TClavierH::KeyRect(int key) const {
  return QRectF(KeyWidth * key - 1, 0, KeyWidth + 1, KeyHeight);
}

// Draws into Picture, which paintEvent() merely copies, so a caller must also call update() to
// show the change. White keys come first because the black ones lie over them.
void TClavierH::DrawKeyboard() {
  Picture.fill(Qt::transparent);
  QPainter g(&Picture);
  g.setRenderHint(QPainter::Antialiasing);
  const int low = dialog_->Keys.LowKey, high = dialog_->Keys.HighKey, hover = dialog_->HoverKey;
  for (int k = 1; k <= WhiteKeyCount; ++k) {
    // The outline sits on pixel centres; the keys share their edges.
    const QRectF r = KeyRect(k).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - 3);
    path.quadTo(r.right(), r.bottom(), r.right() - 3, r.bottom());
    path.lineTo(r.left() + 3, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 3);
    path.closeSubpath();
    QColor face = Qt::white;
    // Limit colours win over the hover colour. The low limit is tested first, which decides the
    // colour when both limits sit on one key.
    if (k == low && low != kNoLowKey)
      face = LowColour;
    else if (k == high && high < kNoHighKey)
      face = HighColour;
    else if (k == hover)
      face = HoverColour;
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    if (face == Qt::white) {
      shade.setColorAt(0, QColor(236, 236, 232));
      shade.setColorAt(0.25, Qt::white);
      shade.setColorAt(1, QColor(246, 246, 242));
    } else {
      shade.setColorAt(0, face.lighter(150));
      shade.setColorAt(0.6, face);
      shade.setColorAt(1, face.darker(115));
    }
    g.setPen(QPen(OutlineColour, 1));
    g.setBrush(shade);
    g.drawPath(path);
  }
  for (int k = 1; k < WhiteKeyCount; ++k) {
    int offset = 0;
    if (!BlackKeyAfter(k, offset)) continue;
    const double gap = KeyWidth * (k + 1) - 0.5;  // the shared outline of keys k and k+1
    const QRectF r(gap - BlackKeyWidth / 2.0 + offset, 0, BlackKeyWidth, BlackKeyHeight);
    QPainterPath path;
    // The shape starts 2 pixels above the picture, which cuts off its rounded upper corners and
    // leaves only the lower ones visible.
    path.addRoundedRect(r.adjusted(0, -2, 0, 0), 1.2, 1.2);
    QLinearGradient shade(r.topLeft(), r.topRight());
    shade.setColorAt(0, QColor(70, 70, 70));
    shade.setColorAt(0.45, OutlineColour);
    shade.setColorAt(1, QColor(0, 0, 0));
    g.setPen(Qt::NoPen);
    g.setBrush(shade);
    g.drawPath(path);
    // A soft light on the key's front edge.
    g.setPen(QPen(QColor(150, 150, 150, 160), 1));
    g.drawLine(QPointF(r.left() + 1, r.bottom() - 1.5), QPointF(r.right() - 1, r.bottom() - 1.5));
  }
  // The felt line above the keys.
  g.setPen(QPen(QColor(128, 0, 0, 200), 1.5));
  g.drawLine(QPointF(KeyWidth - 1, 0.75), QPointF(KeyWidth * (WhiteKeyCount + 1), 0.75));
}

// To be called after each change to Keys: it redraws the keyboard and renews both limit texts,
// leaving a text empty where no limit is set.
void TClavierH::UpdateLimitPanels() {
  DrawKeyboard();
  const TRangeKeys& keys = dialog_->Keys;
  dialog_->Panel3->setText(keys.LowKey != kNoLowKey ? RangeNoteName(DiatonicStepToNote(keys.LowKey)) : QString());
  dialog_->Panel4->setText(keys.HighKey < kNoHighKey ? RangeNoteName(DiatonicStepToNote(keys.HighKey)) : QString());
  update();
}

void TClavierH::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

void TClavierH::mouseMoveEvent(QMouseEvent* e) { dialog_->HoverOver(KeyAt(static_cast<int>(e->position().x()))); }

void TClavierH::mousePressEvent(QMouseEvent* e) {
  dialog_->ClickKey(e->button(), static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
}

// ---------------------------------------------------------------- dialog

TForm_Ambitus_Inter::TForm_Ambitus_Inter(TRangeOwner* owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      owner_(owner) {
  handle_ = RegisterWindow(this);
  // Comes before the centring and the keyboard, which both work from the dialog's size.
  setFixedSize(kClientWidth, kClientHeight);
  setFont(DialogFont(12));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(236, 233, 216));
  setPalette(pal);
  setAutoFillBackground(true);
  setProperty("helpContext", 55);

  // 1. Centred on the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
  // 2. The window's range, black keys taken outwards.
  if (owner_) {
    NotifyWindow = owner_->Handle();
    engine_ = owner_->RangeEngine();
    Keys.Open(owner_->RangeLowNote(), owner_->RangeHighNote());
  } else {
    Keys.Open(21, 108);
  }
  // 3. Panels, text and keyboard.
  const int captionWidth = 128, valueWidth = 128, rowHeight = 24;
  Panel1 = MakePanel(this, QRect(10, 12, captionWidth, rowHeight), false, Qt::black, 0);
  Panel2 = MakePanel(this, QRect(10 + captionWidth, 12, valueWidth, rowHeight), true, QColor(0, 0, 128), 2100);
  Panel6 = MakePanel(this, QRect(10, 44, captionWidth, rowHeight), false, Qt::black, 0);
  Panel3 = MakePanel(this, QRect(10 + captionWidth, 44, valueWidth, rowHeight), true, QColor(128, 0, 0), 2098);
  Panel5 = MakePanel(this, QRect(10, 76, captionWidth, rowHeight), false, Qt::black, 0);
  Panel4 = MakePanel(this, QRect(10 + captionWidth, 76, valueWidth, rowHeight), true, QColor(128, 128, 0), 2099);
  Label1 = new QLabel(this);
  Label1->setFont(DialogFont(12));
  Label1->setWordWrap(true);
  Label1->setGeometry(10, 110, kClientWidth - 20, 50);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette notePal = Label1->palette();
  notePal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Label1->setPalette(notePal);

  BitBtnAnnuler = new TBouton(this);
  BitBtnAppliquer = new TBouton(this);
  const int buttonWidth = 130, buttonHeight = 34, buttonLeft = kClientWidth - 10 - buttonWidth;
  for (auto [b, top, glyph, help] : {std::tuple{BitBtnAnnuler, 14, bgCancel, 2101},
                                     std::tuple{BitBtnAppliquer, 62, bgOk, 2102}}) {
    b->SetCaption(QString());
    b->resize(buttonWidth, buttonHeight);
    static_cast<TBouton*>(b)->SetCaptionAndFont(QString(), QStringLiteral("Arial"), 15, true, clBlack, buttonLeft, top);
    b->ButtonColor = 0xF0F0F0;
    b->ButtonColor1 = 0xB8B8B8;
    b->MouseActionColor = clNavy;
    b->Glyph = glyph;
    b->setProperty("helpContext", help);
  }
  BitBtnAnnuler->OnClick = [this](TShapedButton&) { BitBtnAnnulerClick(); };
  BitBtnAppliquer->OnClick = [this](TShapedButton&) { BitBtnAppliquerClick(); };

  // Created before Relabel(), which calls Keyboard->UpdateLimitPanels().
  Keyboard = new TClavierH(this);
  Relabel();
  for (QWidget* w : {static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Panel4),
                     static_cast<QWidget*>(Keyboard), static_cast<QWidget*>(BitBtnAnnuler),
                     static_cast<QWidget*>(BitBtnAppliquer)})
    w->installEventFilter(this);
  // 4. The owner keeps the dialog as its last one.
  if (NotifyWindow) SendWindowMessage(NotifyWindow, MsgDialogOpened, 0, handle_);
}

// FormClose() goes first because its message carries handle_; it does nothing if done() has
// already run it.
TForm_Ambitus_Inter::~TForm_Ambitus_Inter() {
  FormClose();
  UnregisterWindow(handle_);
}

void TForm_Ambitus_Inter::Relabel() {
  setWindowTitle(GetMessageText(249));
  Panel1->setText(GetMessageText(248));
  Panel6->setText(GetMessageText(362));
  Panel5->setText(GetMessageText(361));
  Label1->setText(DisplayText(GetMessageText(363)));
  BitBtnAnnuler->SetCaption(GetMessageText(263));
  BitBtnAppliquer->SetCaption(GetMessageText(350));
  Keyboard->UpdateLimitPanels();
  if (HoverKey != 0) Panel2->setText(RangeNoteName(DiatonicStepToNote(HoverKey)));
}

void TForm_Ambitus_Inter::EnsureEngine() {
  if (engine_) return;
  ownEngine_ = std::make_unique<TSpanivo>();
  engine_ = ownEngine_.get();
}

// The strip left of the keys gives 0 and is ignored, so the last key stays marked there. Moving
// within one key is ignored too, so a key sounds once on being entered. HoverKey must change
// before DrawKeyboard(), which reads it.
void TForm_Ambitus_Inter::HoverOver(int key) {
  if (key <= 0 || key == HoverKey) return;
  PrevHoverKey = HoverKey;
  HoverKey = static_cast<uint8_t>(key);
  Keyboard->DrawKeyboard();
  Keyboard->update();
  PreviewNote(HoverKey);
}

void TForm_Ambitus_Inter::PreviewNote(uint8_t key) {
  EnsureEngine();
  TSpanivo& e = *engine_;
  // The engine may be the exercise's own and hold the current question, so its note and interval
  // are kept here and put back after the preview; otherwise the exercise would go on with the
  // hovered note.
  const uint8_t keptNote = e.BaseNote, keptInterval = e.CurrentInterval;
  const int note = DiatonicStepToNote(key);
  e.SetBaseNoteDirect(static_cast<uint8_t>(note));
  Panel2->setText(RangeNoteName(note));
  // Interval 0 keeps the question on the hovered pitch.
  e.SetCurrentInterval(0);
  e.PlayQuestion();
  e.SetBaseNote(keptNote);
  e.SetCurrentInterval(keptInterval);
}

// The click position is not used: the key is HoverKey, the last one entered, even if the pointer
// has since moved into the left strip. Buttons other than left and right change no limit.
void TForm_Ambitus_Inter::ClickKey(Qt::MouseButton button, int, int) {
  // A click in the margin before any key was hovered sets nothing.
  if (button == Qt::LeftButton)
    Keys.ClickLow(HoverKey);
  else if (button == Qt::RightButton)
    Keys.ClickHigh(HoverKey);
  Keyboard->UpdateLimitPanels();
}

void TForm_Ambitus_Inter::BitBtnAnnulerClick() { reject(); }

void TForm_Ambitus_Inter::BitBtnAppliquerClick() {
  // Asked from the owner again instead of using engine_, which may be the dialog's private one.
  // With no engine to receive the range, applying ends as a cancel.
  TSpanivo* table = owner_ ? owner_->RangeEngine() : nullptr;
  if (!table) {
    reject();
    return;
  }
  const TRangeNotes r = Keys.Applied();
  table->SetHighNote(r.High);
  table->SetLowNote(r.Low);
  // The notes are read back from the engine, so the owner stores what the engine holds after both
  // setters and not what was asked for.
  owner_->SetRangeNotes(table->LowNote, table->HighNote);
  table->AnswerRight = true;
  owner_->NewRangeQuestion();
  accept();
}

void TForm_Ambitus_Inter::FormActivate() {
  CloseHelpPopup();
  if (NotifyWindow) SendWindowMessage(NotifyWindow, MsgExerciseTakeOver, 0, 0);
  EnsureEngine();
}

void TForm_Ambitus_Inter::FormDeactivate() {
  if (owner_) owner_->EnableRangeItem();
}

// Reached from done() and again from the destructor; closed_ makes sure the window gets
// MsgChildClosed only once. The message is posted, not sent, so this call does not wait for the
// window to handle it.
void TForm_Ambitus_Inter::FormClose() {
  if (closed_) return;
  closed_ = true;
  hide();
  if (NotifyWindow) PostWindowMessage(NotifyWindow, MsgChildClosed, 4, handle_);
}

bool TForm_Ambitus_Inter::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate: FormActivate(); break;
    case QEvent::WindowDeactivate: FormDeactivate(); break;
    default: break;
  }
  return QDialog::event(e);
}

void TForm_Ambitus_Inter::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(e);
}

void TForm_Ambitus_Inter::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    // The call stands on the left of the || so that the page opens on each press, even when
    // HelpShown is already true; once true, it stays so.
    HelpShown = OpenHelpPage(CurrentHelpFileName(), 55) || HelpShown;
    return;
  }
  QDialog::keyPressEvent(e);  // Escape cancels
}

bool TForm_Ambitus_Inter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::WhatsThis) {
    // What's-this mode (the title bar's help button): the popup help of the
    // control clicked.
    const int context = watched->property("helpContext").toInt();
    if (context > 0 && context < 2200)
      ShowHelpPopup(CurrentHelpFileName(), context, static_cast<QHelpEvent*>(e)->globalPos());
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Apply, cancel and Escape all end here through accept() or reject(). The base call comes first,
// so the result is settled before the window is told.
void TForm_Ambitus_Inter::done(int result) {
  QDialog::done(result);
  FormClose();
}

void TRangeOwner::NewRangeQuestion() {
  if (TSpanivo* engine = RangeEngine()) engine->NewQuestion();
}

int OpenRangeDialog(TRangeOwner& owner, QWidget* parent) {
  // The guarded pointer turns null if the dialog is destroyed while ExecDialog() runs, for
  // instance with its parent; the delete below then has nothing to do.
  QPointer<TForm_Ambitus_Inter> dialog = new TForm_Ambitus_Inter(&owner, parent);
  const int result = ExecDialog(*dialog);
  delete dialog.data();  // tells the window (MsgChildClosed 4)
  return result;
}

}  // namespace vocaris
