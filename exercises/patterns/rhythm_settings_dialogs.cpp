/*
 * Provides two settings windows and the preview painted in the first. The display window asks its
 * partner window for the current state while it is being constructed, takes the answer in its
 * message handler, and on Apply sends note size, bar count and a flag word back, the last two also
 * to the canvas. What was last applied is remembered, so that a close restores it and merely hides
 * the window. The signature dialog works differently: each click on a choice is sent at once, and
 * closing it announces the end and frees the object.
 */
#include "exercises/patterns/rhythm_settings_dialogs.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "exercises/patterns/pattern_window_parts.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

const QColor kSettingsInk(255, 255, 0);
const int kSettingsSizes[] = {3, 4, 5, 6, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 29, 33, 40, 50, 65};

void SettingsInk(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, kSettingsInk);
  p.setColor(QPalette::Text, Qt::black);
  w->setPalette(p);
}

// The small pictures of the preview, drawn in black on white.
void SettingsHead(QPainter& p, double x, double y, bool filled = true) {
  // The shift and rotation must not leak into the next shape. A negative angle turns anticlockwise
  // here, so the right end of the head points up.
  p.save();
  p.translate(x, y);
  p.rotate(-20);
  p.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
  p.setPen(QPen(Qt::black, 1.2));
  p.drawEllipse(QPointF(0, 0), 4, 3);
  p.restore();
}

// x and y are the centre of the head, whose half-width is 4, so 3.6 puts the stem just inside its
// right edge.
void SettingsStemUp(QPainter& p, double x, double y, double top) {
  p.setPen(QPen(Qt::black, 1.2));
  p.drawLine(QPointF(x + 3.6, y - 1), QPointF(x + 3.6, top));
}

// Fits the outer edges of two stems: a stem is 1.2 wide around x + 3.6, so for x1 = 252 and x2 =
// 280 the beam runs from 255 to 284.2.
void SettingsBeam(QPainter& p, double x1, double x2, double y) {
  p.fillRect(QRectF(x1 + 3, y, x2 - x1 + 1.2, 3), Qt::black);
}

// A closed shape hanging from the stem top: one curve out to the tip, a second back to the stem 4
// pixels lower. A second call with top + 4 therefore adds the next flag without a gap.
void SettingsFlag(QPainter& p, double x, double top) {
  QPainterPath f;
  f.moveTo(x + 3.6, top);
  f.cubicTo(x + 6, top + 5, x + 11, top + 6, x + 9, top + 13);
  f.cubicTo(x + 9.5, top + 8, x + 6, top + 6, x + 3.6, top + 4);
  p.fillPath(f, Qt::black);
}

void SettingsEighthRest(QPainter& p, double x, double y) {
  p.setPen(QPen(Qt::black, 1.4));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(x, y), 2, 2);
  p.drawLine(QPointF(x, y + 1), QPointF(x + 6, y - 1));
  p.drawLine(QPointF(x + 6, y - 1), QPointF(x + 2, y + 11));
}

// Two curves enclose a crescent that sags below y: control points 6 below give the outer edge a
// depth of 4.5, those 4 below give the inner edge 3.
void SettingsTie(QPainter& p, double x1, double x2, double y) {
  QPainterPath arc;
  arc.moveTo(x1, y);
  arc.cubicTo(x1 + 4, y + 6, x2 - 4, y + 6, x2, y);
  arc.cubicTo(x2 - 4, y + 4, x1 + 4, y + 4, x1, y);
  p.fillPath(arc, Qt::black);
}

}  // namespace

// Draws six pictures at fixed coordinates of the settings window, each beside its check box or
// group, so moving a control there means moving its picture here. The painter must have its origin
// at the window's top left corner.
void PaintDisplayPreview(QPainter& p, const TDisplayPreview& options) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const auto box = [&p](int x, int y, int w, int h) { p.fillRect(QRect(x, y, w, h), Qt::white); };
  box(239, 8, 67, 30);
  if (options.Staff) {
    p.setPen(QPen(Qt::black, 1));
    // Five lines at 13, 18, 23, 28 and 33; the head at y = 28 sits on the second line from below.
    for (int k = 0; k < 5; ++k) p.drawLine(242, 13 + k * 5, 295, 13 + k * 5);
  }
  SettingsHead(p, 262, 28);
  SettingsStemUp(p, 262, 28, 12);
  box(239, 46, 67, 32);
  SettingsHead(p, 252, 70);
  SettingsHead(p, 280, 70);
  SettingsStemUp(p, 252, 70, 52);
  SettingsStemUp(p, 280, 70, 52);
  if (options.Beam) SettingsBeam(p, 252, 280, 52);
  else SettingsFlag(p, 252, 52), SettingsFlag(p, 280, 52);
  box(239, 83, 67, 32);
  SettingsHead(p, 248, 107);
  SettingsStemUp(p, 248, 107, 89);
  SettingsEighthRest(p, 264, 96);
  SettingsHead(p, 288, 107);
  SettingsStemUp(p, 288, 107, 89);
  if (options.RestsInBeams) {
    SettingsBeam(p, 248, 288, 89);
  } else {
    SettingsFlag(p, 248, 89);
    SettingsFlag(p, 288, 89);
  }
  box(239, 120, 67, 28);
  // Syncopation: eighth, quarter, eighth, or the same with the quarter as two tied eighths.
  if (options.Syncope) {
    SettingsHead(p, 247, 140);
    SettingsStemUp(p, 247, 140, 124);
    SettingsFlag(p, 247, 124);
    SettingsHead(p, 267, 140);
    SettingsStemUp(p, 267, 140, 124);
    SettingsHead(p, 289, 140);
    SettingsStemUp(p, 289, 140, 124);
    SettingsFlag(p, 289, 124);
  } else {
    // Heads at 245, 260, 275 and 290, beamed in pairs; the tie from 262 to 274 joins the second
    // and third, which together last a quarter.
    for (int k = 0; k < 4; ++k) {
      SettingsHead(p, 245 + k * 15, 140);
      SettingsStemUp(p, 245 + k * 15, 140, 124);
    }
    SettingsBeam(p, 245, 260, 124);
    SettingsBeam(p, 275, 290, 124);
    SettingsTie(p, 262, 274, 144);
  }
  box(239, 157, 67, 28);
  // Double dots: a double-dotted quarter, or a dotted quarter tied to a sixteenth.
  SettingsHead(p, 252, 177);
  SettingsStemUp(p, 252, 177, 161);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(261, 176), 1.6, 1.6);
  // Both forms last 1.75 quarters: 1 + 0.5 + 0.25 with two dots, or 1.5 + 0.25 with the tied
  // sixteenth. The second dot uses the brush and pen set for the first.
  if (options.DoubleDots) {
    p.drawEllipse(QPointF(266, 176), 1.6, 1.6);
  } else {
    SettingsHead(p, 284, 177);
    SettingsStemUp(p, 284, 177, 161);
    SettingsFlag(p, 284, 161);
    SettingsFlag(p, 284, 165);
    SettingsTie(p, 256, 282, 181);
  }
  box(244, 212, 40, 40);
  if (options.StemsUp) {
    SettingsHead(p, 258, 242);
    SettingsStemUp(p, 258, 242, 216);
  } else {
    SettingsHead(p, 266, 222);
    p.setPen(QPen(Qt::black, 1.2));
    // The stem down stands left of the head, at 266 - 3.6 = 262.4, so it is drawn directly instead
    // of with SettingsStemUp.
    p.drawLine(QPointF(262.4, 223), QPointF(262.4, 248));
  }
  p.restore();
}

// ---------------------------------------------------------------- display settings

TForm_BatucaParam::TForm_BatucaParam(QWidget* owner, WindowHandle window, int numBar, bool autoSave,
                                     TNoteSizePresets presets, WindowHandle targetCanvas)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), Window(window), TargetCanvas(targetCanvas),
      Presets(presets) {
  // Registered first because the message sent near the end passes this handle and is answered
  // through HandleMessage.
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  CheckBox_Staff = new QCheckBox(this);
  CheckBox_Beam = new QCheckBox(this);
  CheckBox_SilInBeam = new QCheckBox(this);
  CheckBox_Syncope = new QCheckBox(this);
  CheckBox_dbpoint = new QCheckBox(this);
  CheckBox_Syncope->setChecked(true);
  CheckBox_dbpoint->setChecked(true);
  const int boxTops[] = {14, 50, 87, 124, 161};
  int i = 0;
  for (QCheckBox* b : {CheckBox_Staff, CheckBox_Beam, CheckBox_SilInBeam, CheckBox_Syncope, CheckBox_dbpoint}) {
    b->setGeometry(12, boxTops[i++], 220, 22);
    SettingsInk(b);
    // Repaints on each toggle, so the preview shows the choice before it is applied.
    connect(b, &QCheckBox::toggled, this, [this] { update(); });
  }
  GroupBox_BeamSide = new QGroupBox(this);
  GroupBox_BeamSide->setGeometry(10, 196, 222, 66);
  RadioButton_Up = new QRadioButton(GroupBox_BeamSide);
  RadioButton_Down = new QRadioButton(GroupBox_BeamSide);
  RadioButton_Up->setGeometry(10, 20, 200, 20);
  RadioButton_Down->setGeometry(10, 40, 200, 20);
  RadioButton_Down->setChecked(true);
  for (QRadioButton* r : {RadioButton_Up, RadioButton_Down})
    connect(r, &QRadioButton::toggled, this, [this] { update(); });
  GroupBoxSize = new QGroupBox(this);
  GroupBoxSize->setGeometry(10, 268, 291, 78);
  RadioButtonGrand = new QRadioButton(GroupBoxSize);
  RadioButtonMiddle = new QRadioButton(GroupBoxSize);
  RadioButtonSmall = new QRadioButton(GroupBoxSize);
  RadioButtonGrand->setGeometry(8, 20, 90, 20);
  RadioButtonMiddle->setGeometry(98, 20, 96, 20);
  RadioButtonSmall->setGeometry(196, 20, 90, 20);
  // With automatic exclusion one button would have to stay checked. Turned off, all three can be
  // clear when the size matches no preset, and CheckPreset sets one at most.
  for (QRadioButton* r : {RadioButtonGrand, RadioButtonMiddle, RadioButtonSmall}) r->setAutoExclusive(false);
  ComboBox_Size = new QComboBox(GroupBoxSize);
  ComboBox_Size->setEditable(true);
  ComboBox_Size->setInsertPolicy(QComboBox::NoInsert);
  for (int size : kSettingsSizes) ComboBox_Size->addItem(QString::number(size));
  ComboBox_Size->lineEdit()->setMaxLength(2);
  ComboBox_Size->setGeometry(8, 46, 60, 24);
  // Set before currentTextChanged is connected, so SizeTextChanged doesn't run for it.
  ComboBox_Size->setCurrentText(QStringLiteral("9"));
  Label_pixels = new QLabel(GroupBoxSize);
  Label_pixels->setGeometry(76, 48, 200, 20);
  // The pointer to member is resolved at the click, so the button uses the value Presets holds
  // then, not the one at construction.
  const auto preset = [this](QRadioButton* r, int TNoteSizePresets::*field) {
    connect(r, &QRadioButton::clicked, this, [this, field] {
      const int size = Presets.*field;
      ComboBox_Size->setCurrentText(QString::number(size));
      SizeChanged = AppliedSize != size;
    });
  };
  preset(RadioButtonGrand, &TNoteSizePresets::Big);
  preset(RadioButtonMiddle, &TNoteSizePresets::Middle);
  preset(RadioButtonSmall, &TNoteSizePresets::Small);
  connect(ComboBox_Size, &QComboBox::currentTextChanged, this, [this](const QString& t) { SizeTextChanged(t); });
  Label_NumBa = new QLabel(this);
  Label_NumBa->setGeometry(80, 350, 220, 36);
  SpinEdit_NumBar = new QSpinBox(this);
  SpinEdit_NumBar->setRange(1, 8);
  SpinEdit_NumBar->setGeometry(12, 356, 58, 26);
  // The spin box limits the value to its range: 12 becomes 8, 0 becomes 1.
  SpinEdit_NumBar->setValue(numBar);
  BitBtn1 = new QPushButton(this);
  BitBtn3 = new QPushButton(this);
  BitBtn2 = new QPushButton(this);
  BitBtn1->setGeometry(10, 392, 94, 28);
  BitBtn3->setGeometry(108, 392, 94, 28);
  BitBtn2->setGeometry(206, 392, 95, 28);
  CheckBoxAutosave = new QCheckBox(this);
  CheckBoxAutosave->setGeometry(12, 424, 280, 20);
  CheckBoxAutosave->setChecked(autoSave);
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox_BeamSide, GroupBoxSize, RadioButton_Up, RadioButton_Down,
                                                    RadioButtonGrand, RadioButtonMiddle, RadioButtonSmall,
                                                    Label_pixels, Label_NumBa, CheckBoxAutosave})
    SettingsInk(w);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), 4021); });
  setFixedSize(311, 446);
  Relabel();
  if (owner) move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
  else CentrePatternWindow(this);
  // The window answers with its size and flags (MsgDisplayDialogUpdate).
  SendWindowMessage(Window, MsgRhythmNotify, 11, handle_);
  // Order matters: an answer to the message above has already filled the controls, Remember
  // records them, and ApplyClick sends them out once. The window ends up hidden, so it has to be
  // shown from outside.
  Remember();
  ApplyClick();
}

TForm_BatucaParam::~TForm_BatucaParam() { UnregisterWindow(handle_); }

void TForm_BatucaParam::Relabel() {
  setWindowTitle(PatternLiteral("Paramètres du module rythmique", "Rhythm module settings"));
  CheckBox_Staff->setText(PatternText(461));
  CheckBox_Beam->setText(PatternText(462));
  CheckBox_SilInBeam->setText(PatternText(463));
  CheckBox_Syncope->setText(PatternText(489));
  CheckBox_dbpoint->setText(PatternText(490));
  GroupBox_BeamSide->setTitle(PatternText(465));
  RadioButton_Up->setText(PatternText(466));
  RadioButton_Down->setText(PatternText(467));
  GroupBoxSize->setTitle(PatternText(481));
  RadioButtonGrand->setText(PatternText(482));
  RadioButtonMiddle->setText(PatternText(483));
  RadioButtonSmall->setText(PatternText(484));
  Label_pixels->setText(PatternText(485));
  QString bars = PatternText(464);
  // Removes the empty line in the text, as the label is only 36 pixels high.
  bars.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
  Label_NumBa->setText(bars);
  CheckBoxAutosave->setText(PatternText(505));
  BitBtn1->setText(PatternText(350));
  BitBtn3->setText(PatternText(401) + QStringLiteral(" ?"));
  BitBtn2->setText(PatternText(263));
}

void TForm_BatucaParam::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// The same bits are read back in HandleMessage, except kDisplaySizeChanged, which only goes out. A
// new option needs its bit in both places, and its value in Remember and closeEvent.
int TForm_BatucaParam::FlagWord() const {
  return (CheckBox_Beam->isChecked() ? kDisplayBeam : 0) | (CheckBox_Staff->isChecked() ? kDisplayStaff : 0) |
         (CheckBox_SilInBeam->isChecked() ? kDisplayRestsInBeams : 0) |
         (RadioButton_Up->isChecked() ? kDisplayStemsUp : 0) | (SizeChanged ? kDisplaySizeChanged : 0) |
         (CheckBox_Syncope->isChecked() ? kDisplaySyncope : 0) |
         (CheckBox_dbpoint->isChecked() ? kDisplayDoubleDots : 0) |
         (CheckBoxAutosave->isChecked() ? kDisplayAutoSave : 0);
}

// Presets may share a size; the smaller one wins. With Small and Middle both 9, a size of 9 checks
// Small alone, and a size equal to none clears all three.
void TForm_BatucaParam::CheckPreset(int size) {
  RadioButtonSmall->setChecked(size == Presets.Small);
  RadioButtonMiddle->setChecked(size == Presets.Middle && size != Presets.Small);
  RadioButtonGrand->setChecked(size == Presets.Big && size != Presets.Small && size != Presets.Middle);
}

// settingSize_ silences SizeTextChanged, so a size set by the program doesn't count as a change by
// the user.
void TForm_BatucaParam::SetNoteSize(int size) {
  settingSize_ = true;
  ComboBox_Size->setCurrentText(QString::number(size));
  settingSize_ = false;
  CurrentSize = size;
  CheckPreset(size);
}

// Runs for each edit of the text. Text that is not a number counts as the middle preset, and
// returning to the applied size clears SizeChanged again.
void TForm_BatucaParam::SizeTextChanged(const QString& text) {
  if (settingSize_) return;
  bool ok = false;
  int size = text.toInt(&ok);
  if (!ok) size = Presets.Middle;
  SizeChanged = size != AppliedSize;
  CurrentSize = size;
  CheckPreset(size);
}

MsgResult TForm_BatucaParam::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  if (msg != MsgDisplayDialogUpdate) return 0;
  bool ok = false;
  const int shown = ComboBox_Size->currentText().toInt(&ok);
  AppliedSize = CurrentSize = ok ? shown : CurrentSize;
  SetNoteSize(static_cast<int>(wParam & 0xFF));
  // From 0x80000 up the value carries no flags for these controls, and just the size is taken
  // over.
  if (lParam < 0x80000) {
    CheckBox_Beam->setChecked(lParam & kDisplayBeam);
    CheckBox_Staff->setChecked(lParam & kDisplayStaff);
    CheckBox_SilInBeam->setChecked(lParam & kDisplayRestsInBeams);
    CheckBox_Syncope->setChecked(lParam & kDisplaySyncope);
    CheckBox_dbpoint->setChecked(lParam & kDisplayDoubleDots);
    CheckBoxAutosave->setChecked(lParam & kDisplayAutoSave);
    (lParam & kDisplayStemsUp ? RadioButton_Up : RadioButton_Down)->setChecked(true);
  }
  update();
  return 0;
}

// The values are listed by position, so their order has to match the fields of applied_. The size
// is kept as text, exactly as closeEvent puts it back.
void TForm_BatucaParam::Remember() {
  applied_ = {CheckBox_Staff->isChecked(), CheckBox_Beam->isChecked(),    CheckBox_SilInBeam->isChecked(),
              CheckBox_Syncope->isChecked(), CheckBox_dbpoint->isChecked(), RadioButton_Up->isChecked(),
              CheckBoxAutosave->isChecked(), SpinEdit_NumBar->value(),     ComboBox_Size->currentText()};
}

void TForm_BatucaParam::ApplyClick() {
  hide();
  // The flag word is built before SizeChanged is cleared below, since it carries that bit.
  const int flags = FlagWord();
  bool ok = false;
  int size = ComboBox_Size->currentText().toInt(&ok);
  // An empty or unreadable size falls back to 9, the value the box starts with.
  if (!ok) size = 9;
  SendWindowMessage(Window, MsgRhythmNotify, 12, size);
  SendWindowMessage(Window, MsgDisplaySettings, static_cast<WParam>(SpinEdit_NumBar->value()), flags);
  SendWindowMessage(TargetCanvas, MsgDisplaySettings, static_cast<WParam>(SpinEdit_NumBar->value()), flags);
  AppliedSize = CurrentSize = size;
  SizeChanged = false;
  Remember();
}

void TForm_BatucaParam::CancelClick() { close(); }

void TForm_BatucaParam::closeEvent(QCloseEvent* e) {
  // Any close goes back to what was applied, and only hides.
  settingSize_ = true;
  // Guarded like SetNoteSize, so putting the old text back isn't taken for user input.
  ComboBox_Size->setCurrentText(applied_.SizeText);
  settingSize_ = false;
  CurrentSize = AppliedSize;
  SizeChanged = false;
  CheckPreset(AppliedSize);
  CheckBox_Staff->setChecked(applied_.Staff);
  CheckBox_Beam->setChecked(applied_.Beam);
  CheckBox_SilInBeam->setChecked(applied_.Rests);
  CheckBox_Syncope->setChecked(applied_.Syncope);
  CheckBox_dbpoint->setChecked(applied_.DoubleDot);
  (applied_.StemsUp ? RadioButton_Up : RadioButton_Down)->setChecked(true);
  SpinEdit_NumBar->setValue(applied_.Bars);
  CheckBoxAutosave->setChecked(applied_.AutoSave);
  // Ignoring the event keeps Qt from closing the window, so the object stays usable and can be
  // shown again.
  e->ignore();
  hide();
}

void TForm_BatucaParam::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(20, 30, 110));
  g.setColorAt(1, QColor(90, 20, 90));
  p.fillRect(rect(), g);
  // Backs the autosave box at 424 with a black strip that reaches the lower edge, 420 + 26 = 446.
  p.fillRect(QRect(0, 420, width(), 26), Qt::black);
  PaintDisplayPreview(p, {CheckBox_Staff->isChecked(), CheckBox_Beam->isChecked(), CheckBox_SilInBeam->isChecked(),
                          CheckBox_Syncope->isChecked(), CheckBox_dbpoint->isChecked(), RadioButton_Up->isChecked()});
}

// ---------------------------------------------------------------- signature dialog

bool PupilFindsSignature = false;

TForm_SignatureInit::TForm_SignatureInit(WindowHandle window) : QDialog(nullptr), window_(window) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(30, 40, 110));
  setPalette(p);
  setAutoFillBackground(true);
  Label1 = new QLabel(this);
  Label1->setGeometry(12, 8, 336, 22);
  QFont bold = font();
  bold.setBold(true);
  Label1->setFont(bold);
  RadioGroup321 = new QGroupBox(this);
  RadioGroup321->setGeometry(10, 34, 340, 74);
  Radio321Give = new QRadioButton(RadioGroup321);
  Radio321Find = new QRadioButton(RadioGroup321);
  Radio321Give->setGeometry(12, 22, 320, 22);
  Radio321Find->setGeometry(12, 46, 320, 22);
  RadioGroup322 = new QGroupBox(this);
  RadioGroup322->setGeometry(10, 114, 340, 74);
  Radio322Assist = new QRadioButton(RadioGroup322);
  Radio322Alone = new QRadioButton(RadioGroup322);
  Radio322Assist->setGeometry(12, 22, 320, 22);
  Radio322Alone->setGeometry(12, 46, 320, 22);
  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(12, 196, 336, 22);
  BitBtn1 = new QPushButton(this);
  BitBtn2 = new QPushButton(this);
  BitBtn1->setGeometry(10, 226, 165, 30);
  BitBtn2->setGeometry(185, 226, 165, 30);
  for (QWidget* w : std::initializer_list<QWidget*>{Label1, RadioGroup321, RadioGroup322, Radio321Give, Radio321Find,
                                                    Radio322Assist, Radio322Alone, CheckBox1}) {
    QPalette wp = w->palette();
    wp.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(wp);
  }
  // clicked is not emitted by setChecked, so the preselection in CreateWithChoice sends no
  // message.
  for (QRadioButton* r : {Radio321Give, Radio321Find, Radio322Assist, Radio322Alone})
    connect(r, &QRadioButton::clicked, this, [this] { GroupClick(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { SendGlobalMessage(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
  connect(BitBtn2, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), 4028); });
  setFixedSize(360, 266);
  Relabel();
  CentrePatternWindow(this);
}

// Presets the choices without notifying anyone. The dialog frees itself in done(), so the caller
// must not delete it after closing, nor hold on to the pointer.
TForm_SignatureInit* TForm_SignatureInit::CreateWithChoice(bool autoSave, bool withoutAssistance,
                                                           bool pupilFindsSignature, WindowHandle window) {
  auto* d = new TForm_SignatureInit(window);
  d->CheckBox1->setChecked(autoSave);
  (withoutAssistance ? d->Radio322Alone : d->Radio322Assist)->setChecked(true);
  (pupilFindsSignature ? d->Radio321Find : d->Radio321Give)->setChecked(true);
  return d;
}

TForm_SignatureInit::~TForm_SignatureInit() { UnregisterWindow(handle_); }

void TForm_SignatureInit::Relabel() {
  setWindowTitle(PatternText(621));
  Label1->setText(PatternText(620));
  RadioGroup321->setTitle(PatternText(622));
  Radio321Give->setText(PatternText(623));
  Radio321Find->setText(PatternText(624));
  RadioGroup322->setTitle(PatternText(625));
  Radio322Assist->setText(PatternText(626));
  Radio322Alone->setText(PatternText(627));
  CheckBox1->setText(PatternText(505));
  BitBtn1->setText(PatternText(557));
  BitBtn2->setText(PatternText(401) + QStringLiteral(" ?"));
}

void TForm_SignatureInit::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

// Packs the three choices a byte apart: 1, 0x100 and 0x10000. With Radio321Find and Radio322Alone
// checked and autosave off the word is 0x101.
void TForm_SignatureInit::SendGlobalMessage() {
  const LParam word = (Radio321Find->isChecked() ? 1 : 0) | (Radio322Alone->isChecked() ? 0x100 : 0) |
                      (CheckBox1->isChecked() ? 0x10000 : 0);
  SendWindowMessage(window_, MsgRhythmNotify, 70, word);
}

void TForm_SignatureInit::GroupClick() {
  // Without a window the choice still reaches PupilFindsSignature.
  if (window_) SendGlobalMessage();
  PupilFindsSignature = Radio321Find->isChecked();
}

// close() on a visible dialog ends here too, through QDialog's reject. closed_ makes sure that the
// closing message goes out once, even if done() runs again before the deferred deletion.
void TForm_SignatureInit::done(int result) {
  if (!closed_) {
    closed_ = true;
    SendWindowMessage(window_, MsgRhythmNotify, 72, 0);
  }
  QDialog::done(result);
  // The dialog is made for one use and frees itself.
  deleteLater();
}

}  // namespace vocaris
