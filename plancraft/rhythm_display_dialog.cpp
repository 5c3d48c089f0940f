/*
 * Lets the user choose how rhythms are displayed, on copies of the caller's flags, note size and
 * bar count. The constructor builds the controls, fills them from those values and announces the
 * dialog to its owner; ConfirmClick alone writes the choices back to the public fields. The note
 * size appears twice, as three presets and as an editable list, and settingSize_ keeps an update
 * of one from setting off the handler of the other. The preview is painted from the controls
 * themselves, so it also shows choices not yet confirmed.
 */
#include "plancraft/rhythm_display_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "foundation/language.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "foundation/help_loader.h"
#include "foundation/rhythm_words.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// These are suggestions: the box is editable and accepts other sizes. The three presets are among
// them.
const char* const kDisplaySizes[] = {"3", "4", "5", "6", "7", "9", "11", "13", "15",
                                     "17", "19", "21", "23", "25", "29", "33", "40", "50"};
constexpr int kDisplaySmall = 5, kDisplayMiddle = 9, kDisplayGrand = 17;
// Flags from here up are no flags the dialog knows: it keeps its own.
constexpr int kDisplayFlagsUnknown = 0x80000;

QFont DisplayDialogFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

// The fields start with the caller's values, so a cancelled dialog gives them back unchanged.
TForm_BatucaParam::TForm_BatucaParam(QWidget* owner, int displayFlags, int noteSize, int bars)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      NoteSize(noteSize), NumBar(bars) {
  setWindowTitle(QStringLiteral("Paramètres du module rythmique"));
  setFont(DisplayDialogFont(13));
  setFixedSize(316, 436);

  CheckBox_Staff = new QCheckBox(QStringLiteral("Afficher la portée"), this);
  CheckBox_Beam = new QCheckBox(QStringLiteral("Relier les croches"), this);
  CheckBox_SilInBeam = new QCheckBox(QStringLiteral("Incorporation des Silences"), this);
  CheckBox_Syncope = new QCheckBox(QStringLiteral("Ecriture syncopée"), this);
  CheckBox_dbpoint = new QCheckBox(QStringLiteral("Usage du double point"), this);
  const int tops[] = {14, 50, 87, 124, 161};
  int row = 0;
  for (QCheckBox* b : {CheckBox_Staff, CheckBox_Beam, CheckBox_SilInBeam, CheckBox_Syncope, CheckBox_dbpoint}) {
    b->setGeometry(12, tops[row++], 222, 22);
    connect(b, &QCheckBox::toggled, this, [this] { update(); });
  }
  // The design's own choices.
  CheckBox_Syncope->setChecked(true);
  CheckBox_dbpoint->setChecked(true);

  GroupBox_Stems = new QGroupBox(QStringLiteral("direction des hampes"), this);
  GroupBox_Stems->setGeometry(10, 196, 226, 66);
  RadioButton_Up = new QRadioButton(QStringLiteral("vers le haut"), GroupBox_Stems);
  RadioButton_Down = new QRadioButton(QStringLiteral("vers le bas"), GroupBox_Stems);
  RadioButton_Up->setGeometry(10, 20, 200, 20);
  RadioButton_Down->setGeometry(10, 40, 200, 20);
  RadioButton_Down->setChecked(true);
  for (QRadioButton* r : {RadioButton_Up, RadioButton_Down})
    connect(r, &QRadioButton::toggled, this, [this] { update(); });

  GroupBox_Size = new QGroupBox(QStringLiteral("Taille des notes"), this);
  GroupBox_Size->setGeometry(10, 268, 296, 78);
  RadioButtonSmall = new QRadioButton(QStringLiteral("Petite"), GroupBox_Size);
  RadioButtonMiddle = new QRadioButton(QStringLiteral("Moyenne"), GroupBox_Size);
  RadioButtonGrand = new QRadioButton(QStringLiteral("Grande"), GroupBox_Size);
  RadioButtonSmall->setGeometry(8, 20, 84, 20);
  RadioButtonMiddle->setGeometry(96, 20, 96, 20);
  RadioButtonGrand->setGeometry(196, 20, 92, 20);
  // Another size leaves all three unchecked.
  for (QRadioButton* r : {RadioButtonSmall, RadioButtonMiddle, RadioButtonGrand}) r->setAutoExclusive(false);
  ComboBox_Size = new QComboBox(GroupBox_Size);
  ComboBox_Size->setEditable(true);
  // A typed size stays in the edit line without being added to the list.
  ComboBox_Size->setInsertPolicy(QComboBox::NoInsert);
  for (const char* size : kDisplaySizes) ComboBox_Size->addItem(QLatin1String(size));
  ComboBox_Size->lineEdit()->setMaxLength(2);
  ComboBox_Size->setGeometry(8, 46, 62, 24);
  Label_Custom = new QLabel(QStringLiteral("Personalisée"), GroupBox_Size);
  Label_Custom->setGeometry(78, 48, 200, 20);

  SpinEdit_NumBar = new QSpinBox(this);
  // The spin box clamps what it is given, so a caller's count outside 1 to 8 shows as the nearer
  // bound.
  SpinEdit_NumBar->setRange(1, 8);
  SpinEdit_NumBar->setGeometry(12, 356, 58, 26);
  Label_NumBar = new QLabel(QStringLiteral("Nombre de mesures dans la série"), this);
  Label_NumBar->setGeometry(80, 356, 226, 26);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn3 = new QPushButton(QStringLiteral("Aide"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Annuler"), this);
  BitBtn1->setGeometry(10, 396, 94, 30);
  BitBtn3->setGeometry(111, 396, 94, 30);
  BitBtn2->setGeometry(212, 396, 94, 30);
  BitBtn1->setDefault(true);

  // Automatic saving belongs to the pupil's own settings: its panel stays
  // hidden here, the flag passes through.
  Panel_Autosave = new QWidget(this);
  Panel_Autosave->setGeometry(10, 436, 296, 24);
  CheckBoxAutosave = new QCheckBox(QStringLiteral("sauvegarde automatique"), Panel_Autosave);
  CheckBoxAutosave->setGeometry(2, 2, 290, 20);
  Panel_Autosave->hide();

  // Since the presets are not exclusive, clicking the checked one switches it off; the handler
  // then checks it again from the size in the box. Presets unchecked by CheckPresetOf raise the
  // same signal, and settingSize_ filters those out.
  const auto preset = [this](QRadioButton* radio, int size) {
    connect(radio, &QRadioButton::toggled, this, [this, size](bool on) {
      // A click on the checked preset does not uncheck it.
      if (on) PresetChecked(size);
      else if (!settingSize_) CheckPresetOf(BoxSize());
    });
  };
  preset(RadioButtonSmall, kDisplaySmall);
  preset(RadioButtonMiddle, kDisplayMiddle);
  preset(RadioButtonGrand, kDisplayGrand);
  connect(ComboBox_Size, &QComboBox::currentTextChanged, this, [this] { SizeTyped(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ConfirmClick(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(BitBtn3, &QPushButton::clicked, this, [] { OpenHelpTopic(CurrentHelpFileName(), kHelpContext); });

  // The caller's values.
  SpinEdit_NumBar->setValue(bars);
  // The size every later comparison for SizeChanged refers to.
  openedSize_ = noteSize;
  // Silences SizeTyped while the text is set, so the presets are brought into line by the explicit
  // call below.
  settingSize_ = true;
  ComboBox_Size->setCurrentText(QString::number(noteSize));
  settingSize_ = false;
  CheckPresetOf(noteSize);
  SizeChanged = false;
  // Negative flags count as unknown too.
  if (displayFlags >= 0 && displayFlags < kDisplayFlagsUnknown) {
    const TRhythmOptionFlags f = UnpackRhythmDisplayFlags(static_cast<uint32_t>(displayFlags)).Options;
    CheckBox_Beam->setChecked(f.BeamEighths);
    CheckBox_Staff->setChecked(f.ShowStaff);
    CheckBox_SilInBeam->setChecked(f.RestsInBeams);
    CheckBox_Syncope->setChecked(f.SyncopatedWriting);
    CheckBox_dbpoint->setChecked(f.DoubleDots);
    CheckBoxAutosave->setChecked(f.AutoSaveSettings);
    (f.StemsDown ? RadioButton_Down : RadioButton_Up)->setChecked(true);
  }
  // Keeps the caller's value as it came, even when the controls could not take it over.
  DisplayFlags = displayFlags;
  // Sent last, when the controls are filled, with a pointer to the dialog itself. The code 11
  // keeps it apart from the codes 1 to 4 that TPanelRytDir treats as tolerance changes.
  if (owner) SendWindowMessage(HandleOf(owner), MsgToleranceBoxChanged, 11, reinterpret_cast<LParam>(this));
}

// An empty box or text that is not a number counts as the middle size, 9.
int TForm_BatucaParam::BoxSize() const {
  bool ok = false;
  const int size = ComboBox_Size->currentText().trimmed().toInt(&ok);
  return ok ? size : kDisplayMiddle;
}

// Checks the preset equal to the size, or none: 9 checks the middle one, 11 leaves all three off.
// It ends with settingSize_ false whatever it was before, so a caller must finish its own guarded
// work first.
void TForm_BatucaParam::CheckPresetOf(int size) {
  settingSize_ = true;
  RadioButtonSmall->setChecked(size == kDisplaySmall);
  RadioButtonMiddle->setChecked(size == kDisplayMiddle);
  RadioButtonGrand->setChecked(size == kDisplayGrand);
  settingSize_ = false;
}

// A click on the small preset writes 5 in the box, then unchecks the other two through
// CheckPresetOf. The signals raised on the way return at the first line.
void TForm_BatucaParam::PresetChecked(int size) {
  if (settingSize_) return;
  settingSize_ = true;
  ComboBox_Size->setCurrentText(QString::number(size));
  settingSize_ = false;
  CheckPresetOf(size);
  SizeChanged = size != openedSize_;
}

// Runs at each change of the text. Typing 17 passes through 1, which matches no preset, before the
// large one is checked.
void TForm_BatucaParam::SizeTyped() {
  if (settingSize_) return;
  const int size = BoxSize();
  CheckPresetOf(size);
  SizeChanged = size != openedSize_;
}

void TForm_BatucaParam::ConfirmClick() {
  NumBar = SpinEdit_NumBar->value();
  NoteSize = BoxSize();
  // The presets and SizeChanged are worked out again from the size finally read, before the flags,
  // because bit 16 depends on the result.
  CheckPresetOf(NoteSize);
  SizeChanged = NoteSize != openedSize_;
  // One bit per choice. Beams, staff, syncopated writing and double dots, with stems down and the
  // size unchanged, give 1 + 2 + 32 + 64 = 99. The largest sum is 255, so the flags fit the byte
  // TPanelRytDir::CycleRow stores them in.
  DisplayFlags = (CheckBox_Beam->isChecked() ? 1 : 0) | (CheckBox_Staff->isChecked() ? 2 : 0) |
                 (CheckBox_SilInBeam->isChecked() ? 4 : 0) | (RadioButton_Up->isChecked() ? 8 : 0) |
                 (SizeChanged ? 16 : 0) | (CheckBox_Syncope->isChecked() ? 32 : 0) |
                 (CheckBox_dbpoint->isChecked() ? 64 : 0) | (CheckBoxAutosave->isChecked() ? 128 : 0);
  done(kConfirmed);
}

// Leaves the three public fields alone; the caller recognises a confirmation by kConfirmed.
void TForm_BatucaParam::CancelClick() { done(1); }

void TForm_BatucaParam::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelpTopic(CurrentHelpFileName(), kHelpContext);
    return;
  }
  // Leaves the other keys, such as Enter and Escape, to Qt's usual dialog handling.
  QDialog::keyPressEvent(event);
}

void TForm_BatucaParam::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  // The values go by position, staff before beams, which is not the bit order used in
  // ConfirmClick.
  PaintDisplayPreview(p, {CheckBox_Staff->isChecked(), CheckBox_Beam->isChecked(), CheckBox_SilInBeam->isChecked(),
                          CheckBox_Syncope->isChecked(), CheckBox_dbpoint->isChecked(), RadioButton_Up->isChecked()});
}

}  // namespace vocaris::plancraft
