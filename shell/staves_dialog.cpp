/*
 * Lets the user change the clef and key signature of staves that belong to another window, with a
 * small preview beside the sliders. A slider move redraws the preview and goes straight on to the
 * staves, so there is nothing to confirm or cancel. Focus decides what is being edited: entering a
 * slider colours the matching signs on the staves, and the radio buttons then choose the staff or
 * voice. Opened from the canvas, the dialog edits the clef alone. However it ends, FormDeactivate
 * must run once to give the staves their colours back and finish the editing.
 */
#include "shell/staves_dialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

#include "controls/degrad_form.h"
#include "controls/panels.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/signs.h"
#include "platform/window_messages.h"

namespace vocaris {

// Colours set on the owner's staves to mark what is being edited: green when opened from a window,
// red when opened from the canvas. They are temporary, and FormDeactivate puts SavedColor back.
const QColor TForm_System::kHighlight(0, 128, 0);
const QColor TForm_System::kCanvasHighlight(255, 0, 0);
const QColor TForm_System::kFormColor = ToQColor(8454016);

namespace {

constexpr int kPreviewSpacing = 12;
constexpr int kPreviewLineWidth = 1;
constexpr int kPreviewTopLine = 110;  // in the form; the preview panel subtracts its top

// Keeps the hourglass up while the owner lays its staves out.
struct TWaitCursor {
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The voice names of a polyphonic staff system, top voice first.
std::vector<uint32_t> VoiceMessages(int voices) {
  switch (voices) {
    case 2: return {114, 116};
    case 3: return {114, 101, 116};
    case 4: return {114, 101, 115, 116};
    default: return {114};
  }
}

}  // namespace

// Zero voices selects the choice by staff (upper, both, lower) instead of the choice by voice.
TForm_System::TForm_System(TSystemStaves* staves, WindowHandle owner, QWidget* parent)
    : TForm_System(staves, owner, parent, 0, nullptr) {}

TForm_System* TForm_System::CreateFromWindow(TSystemStaves* staves, WindowHandle owner, int voices, QWidget* parent) {
  // The clamp keeps at least one voice, so voices_ > 0 can serve everywhere as the test for a
  // dialog that works by voice.
  return new TForm_System(staves, owner, parent, std::clamp(voices, 1, 4), nullptr);
}

TForm_System* TForm_System::CreateForStaff(TSystemStaves* staves, WindowHandle canvas, int staffIndex, int clefKind,
                                           QWidget* parent) {
  // The origin lives on this stack frame; the constructor reads it while it runs and keeps no
  // pointer to it, just the flag fromCanvas_.
  const TCanvasOrigin origin{staffIndex, clefKind};
  return new TForm_System(staves, canvas, parent, 0, &origin);
}

TForm_System::TForm_System(TSystemStaves* staves, WindowHandle owner, QWidget* parent, int voices,
                           const TCanvasOrigin* canvas)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      staves_(staves),
      owner_(owner),
      voices_(voices),
      fromCanvas_(canvas != nullptr) {
  // The caller runs the dialog and frees it; deleting itself on closing as
  // well would free it twice (a modal run deletes such a dialog on return).
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(15);
  setFont(f);
  BuildControls();

  if (staves_) {
    // The radio buttons and the loops over the staves know one or two staves, so other counts are
    // brought into that range.
    staffCount_ = std::clamp(staves_->StaffCount(), 1, 2);
    // The one colour used later to undo any highlight, on clefs and key signatures alike.
    SavedColor = staves_->LineColor();
  }
  if (fromCanvas_) {
    EditedStaff = ClefStaffChoice = static_cast<uint8_t>(canvas->staffIndex);
    KeyStaffChoice = 1;
    clefKind_ = static_cast<uint8_t>(canvas->clefKind);
    // Read from the staff that was clicked, before EditedStaff may change to both staves. The
    // preview shows this key signature although it cannot be edited here.
    if (staves_) keyCount_ = staves_->KeyCount(canvas->staffIndex);
    for (QWidget* w : {static_cast<QWidget*>(RadioGroup2), static_cast<QWidget*>(TrackBar_Armure),
                       static_cast<QWidget*>(RadioGroup1), static_cast<QWidget*>(BitBtnArmature)})
      w->hide();
    // A clef shared by both staves is edited on both, whichever of them was clicked. This comes
    // before the colouring, so the two are marked together.
    if (staves_ && staves_->ClefOnBothStaves()) EditedStaff = kBothStaves;
    if (staves_)
      for (int s : StavesOf(EditedStaff)) staves_->SetClefColor(s, kCanvasHighlight);
  } else if (staves_) {
    // From a window the sliders start from staff 1, even when staff 2 has another clef or key.
    clefKind_ = staves_->ClefKind(1);
    keyCount_ = staves_->KeyCount(1);
    staves_->SetClefColor(1, kHighlight);
    if (staffCount_ == 2) {
      RadioButtonBoth->setEnabled(true);
      RadioButtonInf->setEnabled(true);
      // On two staves a key change goes to both until the user picks one; CheckChoice applies this
      // when the key slider first gets the focus.
      KeyStaffChoice = 3;
    }
    if (voices_ > 0) {
      // The two groups occupy the same rectangle, so one must be hidden when the other is shown.
      RadioGroup1->hide();
      RadioGroup2->show();
      if (staves_->ClefOnBothStaves()) EditedStaff = kBothStaves;
    }
  }
  Relabel();
  BuildPreview();
  // From the canvas the dialog stands in the middle of the screen; from a
  // window, in the middle of its parent (where a dialog opens by default).
  if (fromCanvas_)
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->geometry().x() + (screen->geometry().width() - width()) / 2,
           screen->geometry().y() + (screen->geometry().height() - height()) / 2);
  // Done last: the owner may answer the message at once through the handle, and HandleMessage
  // needs the controls to exist.
  Handle = RegisterWindow(this);
  SendWindowMessage(owner_, MsgDialogShown, static_cast<WParam>(Handle), 0);
}

TForm_System::~TForm_System() { UnregisterWindow(Handle); }

void TForm_System::done(int result) {
  FormDeactivate();  // Escape closes too, and the owner gets its colours back
  QDialog::done(result);
}

// Creates the controls in their state for a single staff chosen by staff; the constructor then
// enables, hides or swaps them for the case at hand.
void TForm_System::BuildControls() {
  DegradForm1 = new TCustomDegradForm(this);
  DegradForm1->SetColor1(clLime);
  DegradForm1->SetColor2(clWhite);
  DegradForm1->SetGradientAngle(90);

  auto makeGroup = [this] {
    auto* g = new QGroupBox(this);
    g->setGeometry(8, 4, kClientWidth - 16, 50);
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(8, 2, 8, 4);
    row->setSpacing(6);
    return g;
  };
  RadioGroup1 = makeGroup();
  RadioButtonSup = new QRadioButton(RadioGroup1);
  RadioButtonBoth = new QRadioButton(RadioGroup1);
  RadioButtonInf = new QRadioButton(RadioGroup1);
  for (QRadioButton* b : {RadioButtonSup, RadioButtonBoth, RadioButtonInf}) RadioGroup1->layout()->addWidget(b);
  RadioButtonSup->setChecked(true);
  RadioButtonBoth->setEnabled(false);
  RadioButtonInf->setEnabled(false);
  // Connected to clicked, which a setChecked() from code does not emit. CheckChoice depends on
  // this and calls the handler itself.
  connect(RadioButtonSup, &QRadioButton::clicked, this, [this] { RadioButtonSupClick(); });
  connect(RadioButtonBoth, &QRadioButton::clicked, this, [this] { RadioButtonBothClick(); });
  connect(RadioButtonInf, &QRadioButton::clicked, this, [this] { RadioButtonInfClick(); });

  RadioGroup2 = makeGroup();
  // Four voice names in one row: a smaller face and tighter spacing keep them whole.
  QFont small(font());
  small.setPixelSize(13);
  // Each name keeps its own width and the room left is shared out between
  // them, so the gaps from one name to the next button are even.
  auto* voiceRow = static_cast<QHBoxLayout*>(RadioGroup2->layout());
  voiceRow->setContentsMargins(8, 2, 6, 4);
  voiceRow->setSpacing(0);
  Voices = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(RadioGroup2);
    b->setFont(small);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (i > 0) voiceRow->addStretch(1);
    voiceRow->addWidget(b);
    // The id is the voice's index from 0, so id 2 is the third voice and staff 3 in
    // RadioGroup2Click.
    Voices->addButton(b, i);
    VoiceButtons[static_cast<size_t>(i)] = b;
  }
  VoiceButtons[0]->setChecked(true);
  connect(Voices, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup2Click(id); });
  RadioGroup2->hide();

  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setGeometry(8, 60, 196, 156);
  frame->setAutoFillBackground(true);
  QPalette pal = frame->palette();
  pal.setColor(QPalette::Window, kFormColor);
  frame->setPalette(pal);
  Panel1 = frame;

  auto makeBar = [this](int x, int low, int high, int context) {
    auto* s = new QSlider(Qt::Vertical, this);
    s->setGeometry(x, 60, 32, 156);
    s->setRange(low, high);
    s->setPageStep(1);
    s->setTickInterval(1);
    s->setTickPosition(QSlider::TicksBothSides);
    // The lowest position at the top, and the up arrow moves towards it, as the
    // system's vertical track bars do.
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    s->setFocusPolicy(Qt::StrongFocus);
    s->setProperty("helpContext", context);
    // The focus events of the sliders reach eventFilter this way; without it neither the
    // highlights nor EditingKey would follow the focus.
    s->installEventFilter(this);
    return s;
  };
  TrackBar_Cle = makeBar(210, 2, 8, kClefHelpContext);
  // The position is the key count with its sign changed, so that the top of the slider, position
  // -7, stands for a count of 7.
  TrackBar_Armure = makeBar(246, -7, 7, kKeyHelpContext);
  connect(TrackBar_Cle, &QSlider::valueChanged, this, [this](int v) { TrackBar_CleChange(v); });
  connect(TrackBar_Armure, &QSlider::valueChanged, this, [this](int v) { TrackBar_ArmureChange(v); });

  Panel321 = new TCustomPanel32(this);
  Panel321->setGeometry(8, 222, kClientWidth - 16, 72);
  Panel321->SetGradientColors(clWhite, 0x40C040, false, false, false);
  Panel321->SetColorBorder(0x208020);
  Panel321->SetBorder(3);
  Label_theory = new QLabel(Panel321);
  Label_theory->move(10, 6);
  QFont bold(font());
  bold.setBold(true);
  Label_theory->setFont(bold);
  BitBtnCle = new QPushButton(Panel321);
  BitBtnCle->setGeometry(10, 32, 120, 30);
  BitBtnArmature = new QPushButton(Panel321);
  BitBtnArmature->setGeometry(140, 32, 120, 30);
  for (QPushButton* b : {BitBtnCle, BitBtnArmature}) {
    // The help buttons take neither the Enter key nor the focus. The focus stays on the slider in
    // use, so a click on them does not switch what is being edited.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #9be39b);"
        " border: 1px solid #2f7d2f; border-radius: 12px; color: #0a3d0a; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #6fd46f); }"
        "QPushButton:pressed { background: #5cbf5c; }"));
  }
  connect(BitBtnCle, &QPushButton::clicked, this, [this] { BitBtnCleClick(); });
  connect(BitBtnArmature, &QPushButton::clicked, this, [this] { BitBtnArmatureClick(); });

  setTabOrder(TrackBar_Cle, TrackBar_Armure);
  // The dialog is not shown yet, so the focus event comes when it becomes active;
  // TrackBar_CleEnter then sets the first highlights.
  TrackBar_Cle->setFocus();
}

// Lays four pieces from left to right, each starting at the right edge of the one before: opening
// staff, clef, key signature, closing staff.
void TForm_System::BuildPreview() {
  // Setting the sliders below would otherwise run the change handlers and write to the owner's
  // staves before the user has touched anything.
  const QSignalBlocker quietClef(TrackBar_Cle);
  const QSignalBlocker quietKey(TrackBar_Armure);
  // The preview pieces are then not created. The change handlers test for them and still pass the
  // new value on to the staves.
  if (clefKind_ == 0) return;  // an owner without a clef: nothing to preview
  // The panel stands at y 60, so the top line is at 110 - 60 = 50 inside it.
  const int top = kPreviewTopLine - Panel1->y();
  const QColor ink = palette().color(QPalette::WindowText);
  auto dress = [&](TMusicControl* c) {
    c->BackgroundColor = kFormColor;
    c->LineColor = ink;
  };
  previewStart_ = new TVoidStaff(Panel1, 3, top, 10, kPreviewSpacing, kPreviewLineWidth);
  dress(previewStart_);
  previewStart_->BarKind = 10;
  previewStart_->Draw();
  previewClef_ = CreateClefOfKind(clefKind_, Panel1, nullptr, previewStart_->RightEdge, top, kPreviewSpacing,
                                  kPreviewLineWidth);
  if (previewClef_) {
    dress(previewClef_);
    previewClef_->Refresh();
  }
  TrackBar_Cle->setValue(clefKind_);
  // The blocked signal did not record the position, so it is noted here; TrackBar_CleChange
  // compares with it to ignore a repeat.
  LastClefPosition = clefKind_;
  previewKey_ = new TArmature(Panel1, previewClef_ ? previewClef_->RightEdge : previewStart_->RightEdge, top, 0,
                              kPreviewSpacing, kPreviewLineWidth);
  dress(previewKey_);
  // The heights of the signs in a key signature depend on the clef, so the clef is given before
  // SetKey.
  previewKey_->Clef = previewClef_;
  previewKey_->SetKey(keyCount_);
  previewEnd_ = new TVoidStaff(Panel1, previewKey_->RightEdge, top, 1, kPreviewSpacing, kPreviewLineWidth);
  dress(previewEnd_);
  previewEnd_->BarKind = 12;
  PlacePreviewEnd();
  TrackBar_Armure->setValue(-keyCount_);
}

// Stretches the closing staff from the key signature to 5 pixels before the panel's right side.
// With the key ending at 120 in a panel 196 wide, it gets 196 - 120 - 5 = 71. Needed after any
// change of clef or key, as both move that edge.
void TForm_System::PlacePreviewEnd() {
  if (!previewEnd_ || !previewKey_) return;
  previewEnd_->move(previewKey_->RightEdge, previewEnd_->y());
  SetVoidStaffWidth(previewEnd_, Panel1->width() - previewKey_->RightEdge - 5);
}

// Runs at construction and again on a change of language, so a text set elsewhere would stay in
// the old language.
void TForm_System::Relabel() {
  setWindowTitle(GetMessageText(251));
  RadioButtonSup->setText(GetMessageText(252));
  RadioButtonBoth->setText(GetMessageText(253));
  RadioButtonInf->setText(GetMessageText(254).trimmed());
  RadioGroup1->setTitle(GetMessageText(742));
  RadioGroup2->setTitle(GetMessageText(742));
  const std::vector<uint32_t> names = VoiceMessages(voices_);
  for (size_t i = 0; i < VoiceButtons.size(); ++i) {
    // Shows as many buttons as there are names: three voices leave the fourth hidden. In a dialog
    // without voices the whole group is hidden anyway.
    VoiceButtons[i]->setVisible(i < names.size());
    if (i < names.size()) VoiceButtons[i]->setText(GetMessageText(names[i]));
  }
  Label_theory->setText(GetMessageText(73));
  Label_theory->adjustSize();
  BitBtnCle->setText(GetMessageText(1320));
  BitBtnArmature->setText(GetMessageText(1321));
}

// Turns an edited choice into staff numbers. "Both" becomes 1 and 2, or just 1 when the system has
// one staff; another value is taken as it is, so voice 3 gives staff 3.
std::vector<int> TForm_System::StavesOf(int choice) const {
  if (choice == kBothStaves) return staffCount_ == 2 ? std::vector<int>{1, 2} : std::vector<int>{1};
  return {choice};
}

// Neither outer button checked means the middle one, both staves. With one staff the other two
// buttons are disabled, and the answer stays staff 1.
std::vector<int> TForm_System::RadioStaves() const {
  if (RadioButtonSup->isChecked()) return {1};
  if (RadioButtonInf->isChecked()) return {2};
  return {1, 2};
}

void TForm_System::TrackBar_CleChange(int position) {
  if (position == LastClefPosition) return;
  LastClefPosition = position;
  clefKind_ = static_cast<uint8_t>(position);
  if (previewStart_) {
    // Clefs of different kinds are created anew by CreateClefOfKind, so the old one is deleted and
    // its successor takes the same place after the opening staff.
    delete previewClef_;
    previewClef_ = CreateClefOfKind(position, Panel1, nullptr, previewStart_->RightEdge, previewStart_->TopLineY,
                                    kPreviewSpacing, kPreviewLineWidth);
    if (previewClef_) {
      previewClef_->BackgroundColor = kFormColor;
      previewClef_->LineColor = previewStart_->LineColor;
      previewClef_->ShowControl();
      previewClef_->Refresh();
      // The clefs differ in width: the key signature follows the new one.
      SetVoidStaffLeft(previewKey_, previewClef_->RightEdge);
    }
    // The key signature still refers to the clef just replaced. It gets the new one first, and
    // then the same count again so that its signs are set for that clef.
    previewKey_->Clef = previewClef_;
    previewKey_->SetKey(previewKey_->Count);
    PlacePreviewEnd();
    update();
  }
  if (!staves_) return;
  std::vector<int> targets;
  // The canvas and polyphonic melodies work on EditedStaff, since the upper, both and lower
  // buttons are hidden or do not describe their staves. Other owners follow those buttons.
  if (fromCanvas_ || (staves_->OwnerKind() == TSystemStaves::TOwnerKind::Melody && staves_->Polyphonic()))
    targets = StavesOf(EditedStaff);
  else
    targets = RadioStaves();
  for (int s : targets) staves_->SetClef(position, s);
}

void TForm_System::TrackBar_ArmureChange(int position) {
  // Undoes the sign change of the slider: position -3 is a count of 3, position 2 a count of -2.
  const int count = -position;
  keyCount_ = static_cast<int8_t>(count);
  if (previewKey_) {
    previewKey_->SetKey(count);
    PlacePreviewEnd();
  }
  // From the canvas the clef alone may change, so the key never reaches the staves.
  if (!staves_ || fromCanvas_) return;
  const bool byVoice = staves_->OwnerKind() == TSystemStaves::TOwnerKind::Melody && staves_->Polyphonic();
  for (int s : byVoice ? StavesOf(EditedStaff) : RadioStaves()) staves_->SetKeySignature(s, count);
}

// Choice 1 is the upper staff, 2 the lower, 3 both. Choice 1 colours staff 1 and gives staff 2 its
// saved colour, so the mark of an earlier choice goes; choice 3 colours both.
void TForm_System::HighlightClefs(int choice) {
  if (!staves_) return;
  if (staffCount_ < 2) {
    staves_->SetClefColor(1, kHighlight);
    return;
  }
  staves_->SetClefColor(1, choice == 2 ? SavedColor : kHighlight);
  staves_->SetClefColor(2, choice == 1 ? SavedColor : kHighlight);
}

// Same choices as HighlightClefs, for the key signatures.
void TForm_System::HighlightKeys(int choice) {
  if (!staves_) return;
  if (staffCount_ < 2) {
    staves_->SetKeySignatureColor(1, kHighlight);
    return;
  }
  staves_->SetKeySignatureColor(1, choice == 2 ? SavedColor : kHighlight);
  staves_->SetKeySignatureColor(2, choice == 1 ? SavedColor : kHighlight);
}

// Restores a remembered choice when a slider gets the focus. EditingKey must already be set,
// because the handler called here uses it to decide which signs to colour and which choice to
// store. On one staff a stored 3 falls back to the upper button and is overwritten with 1.
void TForm_System::CheckChoice(int choice) {
  QRadioButton* b = choice == 2 ? RadioButtonInf : choice == 3 ? RadioButtonBoth : RadioButtonSup;
  if (!b->isEnabled()) b = RadioButtonSup;  // one staff: every change goes to staff 1
  b->setChecked(true);
  if (b == RadioButtonSup) RadioButtonSupClick();
  else if (b == RadioButtonInf) RadioButtonInfClick();
  else RadioButtonBothClick();
}

// The three staff buttons serve both sliders. The choices for clef and key are stored apart, so
// going from one slider to the other brings back the staff last picked for it.
void TForm_System::RadioButtonSupClick() {
  if (EditingKey) {
    HighlightKeys(1);
    KeyStaffChoice = 1;
  } else {
    HighlightClefs(1);
    ClefStaffChoice = 1;
  }
}

void TForm_System::RadioButtonInfClick() {
  if (EditingKey) {
    HighlightKeys(2);
    KeyStaffChoice = 2;
  } else {
    HighlightClefs(2);
    ClefStaffChoice = 2;
  }
}

void TForm_System::RadioButtonBothClick() {
  if (EditingKey) {
    HighlightKeys(3);
    KeyStaffChoice = 3;
  } else {
    HighlightClefs(3);
    ClefStaffChoice = 3;
  }
}

// Marks the clefs and takes the mark off the key signatures. The canvas has no key to edit, a
// dialog by voice uses EditedStaff, and the remaining case goes through the radio buttons.
void TForm_System::TrackBar_CleEnter() {
  EditingKey = false;
  if (!staves_) return;
  if (fromCanvas_) {
    for (int s : StavesOf(EditedStaff)) staves_->SetClefColor(s, kCanvasHighlight);
    return;
  }
  if (voices_ > 0) {
    for (int s : StavesOf(EditedStaff)) {
      staves_->SetClefColor(s, kHighlight);
      staves_->SetKeySignatureColor(s, SavedColor);
    }
    return;
  }
  CheckChoice(ClefStaffChoice);
  for (int s = 1; s <= staffCount_; ++s) staves_->SetKeySignatureColor(s, SavedColor);
}

void TForm_System::TrackBar_ArmureEnter() {
  EditingKey = true;
  if (!staves_ || fromCanvas_) return;
  if (voices_ > 0) {
    for (int s : StavesOf(EditedStaff)) {
      staves_->SetKeySignatureColor(s, kHighlight);
      staves_->SetClefColor(s, SavedColor);
    }
  } else {
    CheckChoice(KeyStaffChoice);
  }
  // Covers staves 1 and 2; the clef of a lower voice was already put back in the loop over
  // StavesOf.
  for (int s = 1; s <= staffCount_; ++s) staves_->SetClefColor(s, SavedColor);
}

void TForm_System::RadioGroup2Click(int index) {
  if (!staves_) return;
  // The old selection loses its mark before EditedStaff changes, since afterwards nothing tells
  // which staves it covered. Picking a voice also ends the editing of both staves together.
  for (int s : StavesOf(EditedStaff)) staves_->SetClefColor(s, SavedColor);
  EditedStaff = static_cast<uint8_t>(index + 1);
  staves_->SetClefColor(EditedStaff, kHighlight);
}

void TForm_System::BitBtnCleClick() { OpenHelpTopic(CurrentHelpFileName(), kClefTopic); }
void TForm_System::BitBtnArmatureClick() { OpenHelpTopic(CurrentHelpFileName(), kKeyTopic); }

void TForm_System::FormHelp() {
  // Anything but the key slider having the focus, or nothing at all, leads to the clef's help.
  const QWidget* focused = focusWidget();
  ShowPopupHelp(focused == TrackBar_Armure ? kKeyHelpContext : kClefHelpContext);
}

// Lets another window take the key controls away. It acts on the value 10 alone and returns 0 for
// any message.
MsgResult TForm_System::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgSystemHideKey && wParam == 10) {
    TrackBar_Armure->hide();
    BitBtnArmature->hide();
  }
  return 0;
}

// Gives the staves back to their owner. Several ways of closing lead here, often more than one for
// the same closing, so finished_ is set before any other work and later calls return at once.
void TForm_System::FormDeactivate() {
  if (finished_) return;
  finished_ = true;
  if (!staves_) return;
  TWaitCursor wait;
  for (int s = 1; s <= staffCount_; ++s) {
    staves_->SetClefColor(s, SavedColor);
    staves_->ReattachStaffClef(s);
    staves_->SetKeySignatureColor(s, SavedColor);
  }
  // A voice below the two staves of a polyphonic system was highlighted too.
  if (EditedStaff > 2 && EditedStaff <= 4) staves_->SetClefColor(EditedStaff, SavedColor);
  // Comes after the colours are restored and the clefs reattached, so the owner finishes with the
  // staves in their normal state.
  staves_->FinishEditing();
}

bool TForm_System::event(QEvent* event) {
  // Losing activation ends the dialog, as a click on another window does. FormDeactivate sets
  // finished_ first, so a further deactivation caused by close() is not handled again. The object
  // must outlive close(), because the base class still receives the event.
  if (event->type() == QEvent::WindowDeactivate && isVisible() && !finished_) {
    FormDeactivate();
    close();
  }
  return QDialog::event(event);
}

void TForm_System::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(event);
}

void TForm_System::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    FormHelp();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape closes
}

// QDialog's handler rejects a visible dialog and so reaches done(), which calls FormDeactivate a
// second time; finished_ makes that harmless.
void TForm_System::closeEvent(QCloseEvent* event) {
  FormDeactivate();
  QDialog::closeEvent(event);
}

bool TForm_System::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == TrackBar_Cle) TrackBar_CleEnter();
    else if (watched == TrackBar_Armure) TrackBar_ArmureEnter();
  }
  // The focus event is watched, not consumed: the slider still receives it and shows its focus.
  return QDialog::eventFilter(watched, event);
}

}  // namespace vocaris
