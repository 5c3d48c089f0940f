/*
 * Builds the window in which a scale kind and a tonic are picked, heard and handed to the owner
 * window. The scale_rules functions hold the fixed tables that turn a kind or key index into
 * captions, help topics and list items; TForm_Gamme keeps the current choice in ScaleKind,
 * KeyIndex and Steps and fills its list from them. ChooseKind has to run before Steps is used,
 * since it loads them. Sound goes through engine_, with playing_ and suspended_ mirrored in the
 * captions of the two player buttons. Closing leads to FormClose, which tells the owner and does
 * its work once.
 */
#include "exercises/melody/scale_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/context_help.h"
#include "exercises/melody/dialog_parts.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/pitch_naming.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "sound/music_objects.h"

namespace vocaris {

// ---------------------------------------------------------------- rules

namespace scale_rules {

// Doubles as the validity test for a kind: the constructor and ChooseKind treat 0 as a kind
// without a button. Kind 3 falls to the default while the messages run on without a gap, kind 2
// giving 233 and kind 4 giving 234.
uint32_t KindCaption(uint8_t kind) {
  switch (kind) {
    case 1: return 232;
    case 2: return 233;
    case 4: return 234;
    case 5: return 235;
    case 6: return 236;
    case 7: return 237;
    case 8: return 238;
    case 9: return 239;
    case 10: return 240;
    default: return 0;
  }
}

int KindHelpTopic(uint8_t kind) {
  switch (kind) {
    case 1: return 45;
    case 2: return 47;
    case 4: return 46;
    case 5: return 55;
    case 6: return 56;
    case 7:
    case 8: return 59;
    case 9: return 57;
    case 10: return 58;
    default: return 42;
  }
}

TScaleSteps KindSteps(uint8_t kind) {
  TScaleSteps steps;
  GetScaleSteps(kind, steps);
  return steps;
}

// Decides the group title, the wording of the check box and whether OK sends a key signature.
// ListOfKind must agree with it, as the kinds without a key use the Other list.
bool HasKey(uint8_t kind) { return kind == 1 || kind == 2 || kind == 4; }

TTonicList ListOfKind(uint8_t kind) {
  if (kind == 1) return TTonicList::Major;
  if (kind == 2 || kind == 4) return TTonicList::Minor;
  return TTonicList::Other;
}

// ItemOfKey holds positions in these very lists, so adding, removing or moving an item means
// renumbering its table there. The Other list has twelve items, one for each pitch class. An item
// with two names stores the first spelling: item 1 there gives key index 2, C#, not 3, Db.
const std::vector<TTonicItem>& TonicItems(TTonicList list) {
  static const std::vector<TTonicItem> major = {
      {0, 1329, 0},  {1, 1330, 0},  {2, 1331, 0},  {3, 1332, 0},  {4, 1333, 0},
      {6, 1335, 0},  {7, 1336, 0},  {10, 1337, 0}, {11, 1338, 0}, {12, 1339, 0},
      {13, 1340, 0}, {15, 1342, 0}, {16, 1343, 0}, {18, 1345, 0}, {19, 1346, 0}};
  static const std::vector<TTonicItem> minor = {
      {1, 1330, 0},  {2, 1331, 0},  {4, 1333, 0},  {5, 1334, 0},  {6, 1335, 0},
      {7, 1336, 0},  {10, 1337, 0}, {11, 1338, 0}, {13, 1340, 0}, {14, 1341, 0},
      {15, 1342, 0}, {16, 1343, 0}, {17, 1344, 0}, {18, 1345, 0}, {19, 1346, 0}};
  static const std::vector<TTonicItem> other = {
      {1, 1330, 0},     {2, 1331, 1332}, {4, 1333, 0},  {5, 1334, 1335}, {7, 1336, 0},     {10, 1337, 0},
      {11, 1338, 1339}, {13, 1340, 0},   {14, 1341, 1342}, {16, 1343, 0}, {17, 1344, 1345}, {19, 1346, 0}};
  switch (list) {
    case TTonicList::Major: return major;
    case TTonicList::Minor: return minor;
    default: return other;
  }
}

// Each spelling maps to an item of the same pitch class. D# is key index 5: the major list lacks
// it and gives item 5, whose key index is 6, Eb; the minor list gives item 3, which is D# itself.
int ItemOfKey(TTonicList list, uint8_t keyIndex) {
  // Per key index 0..20 (Cb C C# Db D D# Eb E E# Fb F F# Gb G G# Ab A A# Bb B B#).
  static constexpr std::array<uint8_t, 21> kMajor = {0, 1, 2, 3, 4, 5, 5, 6, 7, 6, 7,
                                                     8, 9, 10, 11, 11, 12, 13, 13, 14, 1};
  static constexpr std::array<uint8_t, 21> kMinor = {14, 0, 1, 1, 2, 3, 4, 5, 6, 5, 6,
                                                     7, 7, 8, 9, 10, 11, 12, 13, 14, 0};
  static constexpr std::array<uint8_t, 21> kOther = {11, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5,
                                                     6, 6, 7, 8, 8, 9, 10, 10, 11, 0};
  if (keyIndex > 20) keyIndex = 1;  // an unknown tonic shows C
  switch (list) {
    case TTonicList::Major: return kMajor[keyIndex];
    case TTonicList::Minor: return kMinor[keyIndex];
    default: return kOther[keyIndex];
  }
}

QString ItemText(const TTonicItem& item) {
  QString text = GetMessageText(item.Message);
  if (item.SecondMessage != 0) text += QStringLiteral(" = ") + GetMessageText(item.SecondMessage);
  return text;
}

}  // namespace scale_rules

// ---------------------------------------------------------------- dialog

using namespace scale_rules;

namespace {
constexpr int kPlayTopicContext = 2092;
}

TForm_Gamme::TForm_Gamme(WindowHandle owner, TJustavo* engine, QWidget* parent)
    : TExerciseDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      owner_(owner),
      engine_(engine) {
  handle_ = RegisterWindow(this);
  setAttribute(Qt::WA_DeleteOnClose);
  // The other methods use engine_ without a null test, so a missing engine is replaced by one that
  // the dialog owns.
  if (!engine_) {
    ownEngine_ = std::make_unique<TJustavo>();
    engine_ = ownEngine_.get();
  }
  ScaleKind = engine_->ScaleKind;
  KeyIndex = engine_->KeyIndex;
  if (KindCaption(ScaleKind) == 0) ScaleKind = 1;  // natural minor has no button: major

  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setProperty("helpContext", 2090);
  auto* kindsLayout = new QGridLayout(GroupBox1);
  kindsLayout->setVerticalSpacing(4);
  Kinds = new QButtonGroup(this);
  for (int i = 0; i < 9; ++i) {
    const uint8_t kind = kKinds[static_cast<size_t>(i)];
    KindButtons[i] = new QRadioButton(GroupBox1);
    Kinds->addButton(KindButtons[i], kind);
    KindHelp[i] = new QPushButton(QStringLiteral("?"), GroupBox1);
    KindHelp[i]->setFixedSize(24, 22);
    KindHelp[i]->setFocusPolicy(Qt::NoFocus);
    KindHelp[i]->setProperty("helpContext", 2109);
    kindsLayout->addWidget(KindButtons[i], i, 0);
    kindsLayout->addWidget(KindHelp[i], i, 1);
    // The kind is captured by value, one copy for each button. setChecked does not emit clicked,
    // so ChooseKind can check the button without being called again.
    connect(KindButtons[i], &QRadioButton::clicked, this, [this, kind] { ChooseKind(kind); });
    connect(KindHelp[i], &QPushButton::clicked, this, [this, kind] { OpenTopic(KindHelpTopic(kind)); });
  }

  GroupBox2 = new QGroupBox(this);
  auto* tonicLayout = new QVBoxLayout(GroupBox2);
  ComboBox1 = new QComboBox(GroupBox2);
  ComboBox1->setProperty("helpContext", 2091);
  ComboBox1->setMinimumWidth(190);
  tonicLayout->addWidget(ComboBox1);
  connect(ComboBox1, &QComboBox::activated, this, [this](int item) { ComboBox1Change(item); });

  CheckBox_Diap = new QCheckBox(this);
  CheckBox_Diap->setProperty("helpContext", 2093);
  BitBtn_Play = new QPushButton(this);
  BitBtn_Play->setProperty("helpContext", kPlayTopicContext);
  BitBtn_Suspend = new QPushButton(this);
  BitBtn_OK = new QPushButton(this);
  BitBtn_OK->setDefault(true);
  BitBtn_Annuler = new QPushButton(this);
  BitBtnTheoria = new QPushButton(this);
  for (QPushButton* b : {BitBtn_Play, BitBtn_Suspend, BitBtn_OK, BitBtn_Annuler, BitBtnTheoria})
    b->setMinimumHeight(28);
  connect(BitBtn_Play, &QPushButton::clicked, this, [this] { BitBtn_PlayClick(); });
  connect(BitBtn_Suspend, &QPushButton::clicked, this, [this] { BitBtn_SuspendClick(); });
  connect(BitBtn_OK, &QPushButton::clicked, this, [this] { BitBtn_OKClick(); });
  connect(BitBtn_Annuler, &QPushButton::clicked, this, [this] { BitBtn_AnnulerClick(); });
  connect(BitBtnTheoria, &QPushButton::clicked, this, [this] { OpenTopic(42); });

  auto* right = new QVBoxLayout;
  right->addWidget(GroupBox2);
  right->addWidget(CheckBox_Diap);
  right->addSpacing(8);
  right->addWidget(BitBtn_Play);
  right->addWidget(BitBtn_Suspend);
  right->addStretch(1);
  right->addWidget(BitBtnTheoria);
  auto* top = new QHBoxLayout;
  top->addWidget(GroupBox1);
  top->addSpacing(6);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn_Annuler);
  buttons->addWidget(BitBtn_OK);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(12, 12, 12, 12);
  all->addLayout(top);
  all->addSpacing(6);
  all->addLayout(buttons);
  // The dialog follows its texts in either language.
  all->setSizeConstraint(QLayout::SetFixedSize);

  // F1 opens the theory topic; the help mode shows the popup help of a
  // control. Either leaves the help open.
  auto* help = new TContextHelp(this, nullptr, TContextHelp::TPopupRange::Below2200);
  help->F1Context = [] { return 42; };
  help->Topics = {42};
  help->OnAnswered = [this](int, bool shown) { HelpOpen = shown || HelpOpen; };

  // Captions, then the kind's button fills the list and the steps.
  BitBtn_Suspend->hide();
  // Relabel sets the texts while Steps is still unset; ChooseKind then checks the button and loads
  // Steps, so both calls are needed.
  Relabel();
  ChooseKind(ScaleKind);
  CheckBox_Diap->setChecked(engine_->AdaptReference);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
  // Sent last, so that an owner that answers at once finds the choice, the texts and the position
  // complete.
  if (owner_) SendWindowMessage(owner_, MsgDialogOpened, 0, handle_);
}

// FormClose comes before UnregisterWindow because its messages carry handle_. It returns at once
// when closeEvent has already run it.
TForm_Gamme::~TForm_Gamme() {
  FormClose();
  UnregisterWindow(handle_);
}

// Can run while a scale sounds, so the player buttons are labelled from playing_ and suspended_
// instead of being reset.
void TForm_Gamme::Relabel() {
  setWindowTitle(GetMessageText(244));
  GroupBox1->setTitle(GetMessageText(243));
  for (int i = 0; i < 9; ++i) KindButtons[i]->setText(GetMessageText(KindCaption(kKinds[static_cast<size_t>(i)])).trimmed());
  UpdateKindCaptions();
  BitBtn_Play->setText(GetMessageText(playing_ ? 256 : 255));
  BitBtn_Suspend->setText(GetMessageText(suspended_ ? 258 : 257));
  BitBtn_OK->setText(GetMessageText(350));
  BitBtn_Annuler->setText(GetMessageText(263));
  BitBtnTheoria->setText(GetMessageText(73));
  FillTonics();
}

void TForm_Gamme::UpdateKindCaptions() {
  const bool key = HasKey(ScaleKind);
  GroupBox2->setTitle(GetMessageText(key ? 241 : 242));
  CheckBox_Diap->setText(GetMessageText(230) + GetMessageText(key ? 241 : 264));
}

// KeyIndex is read but not written: with key index 5 a minor kind shows D#, a change to major
// shows Eb, and the way back shows D# again.
void TForm_Gamme::FillTonics() {
  filling_ = true;
  ComboBox1->clear();
  const TTonicList list = ListOfKind(ScaleKind);
  for (const TTonicItem& item : TonicItems(list)) ComboBox1->addItem(ItemText(item).trimmed());
  ComboBox1->setCurrentIndex(ItemOfKey(list, KeyIndex));
  filling_ = false;
}

void TForm_Gamme::ChooseKind(uint8_t kind) {
  if (KindCaption(kind) == 0) return;
  if (QAbstractButton* b = Kinds->button(kind)) b->setChecked(true);
  ScaleKind = kind;
  UpdateKindCaptions();
  FillTonics();
  Steps = KindSteps(kind);
}

// Rejects -1, which stands for no selection, and anything past the end of the list. Item 5 of the
// major list stores key index 6.
void TForm_Gamme::ComboBox1Change(int item) {
  const auto& items = TonicItems(ListOfKind(ScaleKind));
  if (filling_ || item < 0 || item >= static_cast<int>(items.size())) return;
  KeyIndex = items[static_cast<size_t>(item)].KeyIndex;
}

TScaleChoice TForm_Gamme::Choice() const {
  return TScaleChoice{Steps, ScaleKind, KeyIndex, CheckBox_Diap->isChecked()};
}

// StopScale must act on the old engine, so it runs before the switch; the dialog's own engine is
// freed only after engine_ has stopped pointing to it. The kind and tonic on show are kept.
void TForm_Gamme::SetEngine(TJustavo* engine) {
  if (!engine || engine == engine_) return;
  StopScale();
  engine_ = engine;
  ownEngine_.reset();
}

// Both messages are sent before close, while the dialog and its choice still exist for the owner
// to read. The signature goes first, so the owner has it when MsgChildClosed arrives. A kind
// without a key sends no signature.
void TForm_Gamme::BitBtn_OKClick() {
  if (!BitBtn_OK->isEnabled()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (HasKey(ScaleKind)) {
    keySignature_ = static_cast<int8_t>(KeySignatureOfTonic(ScaleKind, KeyIndex));
    if (owner_) SendWindowMessage(owner_, MsgKeySignatureChosen, 0, static_cast<LParam>(keySignature_));
  }
  if (owner_) SendWindowMessage(owner_, MsgChildClosed, 9, handle_);
  QApplication::restoreOverrideCursor();
  close();
}

void TForm_Gamme::BitBtn_AnnulerClick() { close(); }

// The order matters: the running flag drops first, then a paused player is resumed, so that it
// wakes to a flag already false, and then it is stopped. With nothing playing this just puts the
// buttons back to their idle state.
void TForm_Gamme::StopScale() {
  if (playing_ && engine_->ScaleRunning) *engine_->ScaleRunning = false;
  // A suspended player is let go so that it can see the stop.
  if (suspended_ && engine_->ScaleMelody()) engine_->ScaleMelody()->Resume();
  if (playing_ && engine_->ScaleMelody()) engine_->ScaleMelody()->Stop();
  playing_ = suspended_ = false;
  BitBtn_Suspend->setText(GetMessageText(257));
  BitBtn_Suspend->hide();
  BitBtn_Play->setText(GetMessageText(255));
}

// Play and stop share this button: a click while playing_ is set stops the scale and returns.
// Otherwise the tonic goes to the engine as a pitch class, so C# and Db sound alike.
void TForm_Gamme::BitBtn_PlayClick() {
  if (instrument_ == 0) instrument_ = 1;
  if (playing_) {
    StopScale();
    return;
  }
  BitBtn_Suspend->show();
  engine_->PlayScaleWithInstrument(SpelledPitchToPitchClass(KeyIndex), Steps, instrument_, handle_);
  BitBtn_Play->setText(GetMessageText(256));
  playing_ = true;
}

// While help is open the first click just closes it and leaves the player as it is; the next one
// pauses or resumes. Without a player the flag and the caption still change.
void TForm_Gamme::BitBtn_SuspendClick() {
  if (HelpOpen) {
    CloseHelpPopup();
    HelpOpen = false;
    return;
  }
  TMelodie* player = engine_->ScaleMelody();
  if (suspended_) {
    if (player) player->Resume();
    BitBtn_Suspend->setText(GetMessageText(257));
    suspended_ = false;
  } else {
    if (player) player->Pause();
    BitBtn_Suspend->setText(GetMessageText(258));
    suspended_ = true;
  }
}

// When the player reports its end the buttons return to idle as in StopScale, but the engine is
// left alone because nothing remains to be stopped.
MsgResult TForm_Gamme::HandleMessage(uint32_t msg, WParam, LParam) {
  if (msg == MsgPlayerEnd) {
    BitBtn_Suspend->setText(GetMessageText(257));
    BitBtn_Suspend->hide();
    BitBtn_Play->setText(GetMessageText(255));
    playing_ = suspended_ = false;
  }
  return 0;
}

// The call must stand before the ||: with HelpOpen on the left, a second topic would not open
// while help is showing.
void TForm_Gamme::OpenTopic(int topic) {
  HelpOpen = OpenHelpPage(CurrentHelpFileName(), topic) || HelpOpen;
}

bool TForm_Gamme::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      if (owner_) SendWindowMessage(owner_, MsgExerciseTakeOver, 0, 0);
      break;
    // closed_ is tested because closing the window can itself take the focus away, which would
    // call close again.
    case QEvent::WindowDeactivate:
      // Losing the focus applies nothing and closes the dialog.
      if (!closed_) close();
      break;
    default: break;
  }
  return QDialog::event(e);
}

void TForm_Gamme::closeEvent(QCloseEvent* e) {
  FormClose();
  QDialog::closeEvent(e);
}

// Reached from closeEvent and again from the destructor; closed_ is set before the messages go
// out, so a nested call returns at once. The main window gets MsgChildClosed 9 with 0 in place of
// the handle, which sets it apart from the message sent on OK.
void TForm_Gamme::FormClose() {
  if (closed_) return;
  closed_ = true;
  // However it closes (OK, Cancel, Escape, the close box, the focus lost),
  // the owner's menu item that opened it is given back.
  if (owner_) SendWindowMessage(owner_, MsgScaleDialogDone, 0, handle_);
  if (playing_ && engine_->ScaleRunning) *engine_->ScaleRunning = false;
  if (playing_ && !suspended_ && engine_->ScaleMelody()) engine_->ScaleMelody()->Stop();
  playing_ = false;
  CloseHelpPopup();
  HelpOpen = false;
  if (MainWindow()) SendWindowMessage(MainWindow(), MsgChildClosed, 9, 0);
}

// The dynamic_cast also turns the handle of some other kind of object into null.
TForm_Gamme* ScaleDialogOf(LParam dialogHandle) {
  return dynamic_cast<TForm_Gamme*>(ObjectOf(static_cast<WindowHandle>(dialogHandle)));
}

TForm_Gamme* OpenScaleDialog(WindowHandle owner, TJustavo* engine, uint8_t instrument, QWidget* parent) {
  auto* d = new TForm_Gamme(owner, engine, parent);
  d->SetInstrument(instrument);
  d->show();
  return d;
}

}  // namespace vocaris
