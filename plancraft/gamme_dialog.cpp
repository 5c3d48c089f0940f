/*
 * Asks for a scale kind and a spelled note, and holds the tables that name both. The constructor,
 * the radio buttons and the preset message all go through KindClick, which sets the kind, refills
 * the note list and works out the scale. NoteIndex outlives a change of kind: FillNotes selects
 * the entry that matches it, and filling_ stops that selection from being taken for the teacher's
 * choice. Confirming sends the kind and note, then the scale, to the main window before closing;
 * ChooseScale turns the result into an optional choice.
 */
#include "plancraft/gamme_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/language.h"
#include "plancraft/dialog_glyphs.h"
#include "plancraft/scale_tables.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

// Three spellings per letter, in the order flat, natural, sharp, so index / 3 is the letter and
// index % 3 the accidental: 8 is letter 2 (Mi) with accidental 2, "Mi dièse". GammePitchClass
// relies on this layout.
const char* const kGammeNoteNames[21] = {
    "Do bémol", "Do",        "Do dièse", "Ré bémol",  "Ré",  "Ré dièse", "Mi bémol",
    "Mi",       "Mi dièse",  "Fa bémol", "Fa",        "Fa dièse", "Sol bémol", "Sol",
    "Sol dièse", "La bémol", "La",       "La dièse", "Si bémol", "Si",       "Si dièse"};

// Slot 0 is a filler so that the kind is the subscript. Kind 3 has a name here although no radio
// button offers it.
const char* const kGammeKindNames[11] = {"",
                                         "majeur",
                                         "mineur mélodique",
                                         "mineur mélodique desc",
                                         "mineur harmonique",
                                         "chromatique",
                                         "tons entiers",
                                         "mode 1-2",
                                         "mode 2-1",
                                         "pentatonique chinois",
                                         "pentatonique japonais"};

// Must stay in step with kKinds, which skips 3: text 2, "Mineur harmonique", belongs to kind 4.
const char* const kGammeRadioTexts[9] = {"Majeur",      "Mineur mélodique", "Mineur harmonique",
                                         "Chromatique ", "Tons entiers",     "Mode 1-2 ",
                                         "Mode 2-1 ",    "Pentatonique chinois", "Pentatonique japonais"};

// Pairs a text with its spelled-note number, because positions in the lists differ from it: "Mi
// bémol" is entry 5 of the major list but note 6.
struct GammeListItem {
  const char* text;
  int index;
};

// The fifteen tonics whose major key signature needs at most seven sharps or flats; the next table
// does the same for minor.
const GammeListItem kGammeMajorList[] = {
    {"Do bémol", 0}, {"Do", 1},        {"Do dièse", 2},   {"Ré bémol", 3},  {"Ré", 4},
    {"Mi bémol", 6}, {"Mi", 7},        {"Fa", 10},        {"Fa dièse ", 11}, {"Sol bémol", 12},
    {"Sol", 13},     {"La bémol", 15}, {"La", 16},        {"Si bémol", 18}, {"Si", 19}};
const GammeListItem kGammeMinorList[] = {
    {"Do", 1},        {"Do dièse", 2},   {"Ré", 4},   {"Ré dièse", 5},  {"Mi bémol", 6},
    {"Mi", 7},        {"Fa", 10},        {"Fa dièse ", 11}, {"Sol", 13}, {"Sol dièse", 14},
    {"La bémol", 15}, {"La", 16},        {"La dièse", 17},  {"Si bémol", 18}, {"Si", 19}};
// One entry per semitone. A black key is stored under its sharp spelling, so choosing "La dièse  =
// Si bémol" gives 17, not 18.
const GammeListItem kGammeSoundList[] = {
    {"Do", 1},  {"Do dièse  = Ré bémol", 2},   {"Ré", 4},  {"Ré dièse  = Mi bémol", 5},
    {"Mi", 7},  {"Fa", 10},                    {"Fa dièse   = Sol bémol", 11},
    {"Sol", 13}, {"Sol dièse  = La bémol", 14}, {"La", 16}, {"La dièse  = Si bémol", 17},
    {"Si", 19}};

// The sound (0..11) of a spelled note.
int GammePitchClass(int index) {
  // Semitones of the seven letters above Do. Adding 12 before the remainder keeps Do bémol from
  // going negative: 0 + 0 - 1 + 12 = 11, the sound of Si. Si dièse gives 24 % 12 = 0.
  static const int kLetters[7] = {0, 2, 4, 5, 7, 9, 11};
  return (kLetters[index / 3] + index % 3 - 1 + 12) % 12;
}

}  // namespace

QString GammeNoteName(int index) {
  return index >= 0 && index <= 20 ? QString::fromUtf8(kGammeNoteNames[index]) : QString();
}

QString GammeKindName(int kind) {
  return kind >= 1 && kind <= 10 ? QString::fromUtf8(kGammeKindNames[kind]) : QString();
}

std::vector<TGammeEntry> GammeNoteList(int kind) {
  std::vector<TGammeEntry> list;
  auto take = [&list](const auto& items) {
    for (const GammeListItem& item : items) list.push_back({QString::fromUtf8(item.text), item.index});
  };
  // Whatever is not 1 to 4 gets the list by sound, kinds outside the table included.
  if (kind == 1) take(kGammeMajorList);
  else if (kind >= 2 && kind <= 4) take(kGammeMinorList);
  else take(kGammeSoundList);
  return list;
}

// Looks for the exact spelling through the whole list before settling for the same sound; a single
// pass would show Sol bémol major as Fa dièse, which comes first. For kind 1 and La dièse (17) no
// entry matches, but Si bémol (18) also has sound 10, so the result is 13.
int GammeEntryOfIndex(int kind, int index) {
  const std::vector<TGammeEntry> list = GammeNoteList(kind);
  for (size_t e = 0; e < list.size(); ++e)
    if (list[e].Index == index) return static_cast<int>(e);
  // GammePitchClass subscripts a table with the index, so a note out of range must leave before
  // it.
  if (index < 0 || index > 20) return 0;
  for (size_t e = 0; e < list.size(); ++e)
    if (GammePitchClass(list[e].Index) == GammePitchClass(index)) return static_cast<int>(e);
  return 0;
}

// ---------------------------------------------------------------- TForm_Gamme

TForm_Gamme::TForm_Gamme(QWidget* owner, int kind, int noteIndex)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowContextHelpButtonHint),
      Kind(kind),
      NoteIndex(noteIndex) {
  RegisterWindow(this);
  setWindowTitle(QStringLiteral("Gamme utilisée"));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(14);
  setFont(f);

  GroupBox1 = new QGroupBox(QStringLiteral("Mode de la gamme"), this);
  GroupBox1->setProperty("helpContext", 2090);
  Kinds = new QButtonGroup(this);
  auto* grid = new QGridLayout(GroupBox1);
  for (int k = 0; k < 9; ++k) {
    KindButtons[k] = new QRadioButton(QString::fromUtf8(kGammeRadioTexts[k]), GroupBox1);
    // The button's id is the kind, so idClicked hands KindClick a kind and not a position.
    Kinds->addButton(KindButtons[k], kKinds[k]);
    // Fills the left column with five buttons, then the right: k = 7 goes to row 2, column 1.
    grid->addWidget(KindButtons[k], k % 5, k / 5);
  }
  connect(Kinds, &QButtonGroup::idClicked, this, [this](int k) { KindClick(k); });

  GroupBox2 = new QGroupBox(QStringLiteral("Tonique"), this);
  ComboBox1 = new QComboBox(GroupBox2);
  ComboBox1->setProperty("helpContext", 2091);
  ComboBox1->setMinimumContentsLength(22);
  auto* noteBox = new QVBoxLayout(GroupBox2);
  noteBox->addWidget(ComboBox1);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int e) { ComboBox1Change(e); });

  BitBtn_OK = new QPushButton(EditorDialogGlyph(TDialogGlyph::Ok), QStringLiteral("OK"), this);
  BitBtn_OK->setProperty("helpContext", 2102);
  BitBtn_OK->setDefault(true);
  BitBtn_Annuler = new QPushButton(EditorDialogGlyph(TDialogGlyph::Cancel), QStringLiteral("Annuler"), this);
  BitBtn_Annuler->setProperty("helpContext", 2101);
  connect(BitBtn_OK, &QPushButton::clicked, this, [this] { BitBtn_OKClick(); });
  connect(BitBtn_Annuler, &QPushButton::clicked, this, [this] { BitBtn_AnnulerClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn_OK);
  buttons->addWidget(BitBtn_Annuler);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The kept kind's button is clicked; an unknown kind shows as major, and
  // the descending melodic minor, which has no button, keeps its kind with
  // the minor list.
  if (Kind < 1 || Kind > 10) Kind = 1;
  KindClick(Kind);
  // Done once the controls exist, since the help event goes to the control clicked and not to the
  // dialog.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The window is not shown yet, so its size must be settled before it is used for centring.
    adjustSize();
    const QRect s = screen->availableGeometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

// Undoes RegisterWindow from the constructor.
TForm_Gamme::~TForm_Gamme() { UnregisterWindow(HandleOf(this)); }

// Clearing, adding the first item and selecting each change the current index. Without filling_,
// ComboBox1Change would overwrite NoteIndex before it is used to find the entry to select.
void TForm_Gamme::FillNotes() {
  filling_ = true;
  ComboBox1->clear();
  for (const TGammeEntry& e : GammeNoteList(Kind)) ComboBox1->addItem(e.Text, e.Index);
  ComboBox1->setCurrentIndex(GammeEntryOfIndex(Kind, NoteIndex));
  filling_ = false;
}

void TForm_Gamme::KindClick(int kind) {
  // Kind 3 has no button, so nothing is checked for it and the button checked before, if there was
  // one, stays so.
  if (QAbstractButton* b = Kinds->button(kind)) b->setChecked(true);
  GroupBox2->setTitle(kind == 1 || kind == 2 || kind == 4 ? QStringLiteral("Tonique")
                                                           : QStringLiteral("Note de référence"));
  if (kind == 3) GroupBox2->setTitle(QStringLiteral("Tonique"));
  // Must be set before FillNotes, which takes the list from Kind.
  Kind = kind;
  FillNotes();
  // The degrees depend on the kind alone, which is why choosing another note does not work them
  // out again.
  GetScaleDegrees(kind, Scale);
}

void TForm_Gamme::ComboBox1Change(int entry) {
  if (filling_ || entry < 0) return;
  NoteIndex = ComboBox1->itemData(entry).toInt();
}

void TForm_Gamme::BitBtn_OKClick() {
  if (const WindowHandle main = MainWindow()) {
    // Kind 4 on Sol (13) travels as 4 * 65536 + 13 = 262157. Without a main window nothing is
    // sent, but the dialog still closes with 4.
    SendWindowMessage(main, MsgChildClosed, 9, static_cast<LParam>(Kind) * 65536 + NoteIndex);
    // The address points into this dialog, which ChooseScale destroys on return, so the receiver
    // has to copy the record while handling the message.
    SendWindowMessage(main, MsgChildClosed, 10, reinterpret_cast<LParam>(&Scale));
  }
  done(4);
}

void TForm_Gamme::BitBtn_AnnulerClick() {
  hide();
  // Kinds start at 1, so a confirmed choice is at least 65536 and cannot be confused with this 0.
  if (BitBtn_OK->isEnabled())
    if (const WindowHandle main = MainWindow()) SendWindowMessage(main, MsgChildClosed, 9, 0);
  done(1);
}

// Escape and the window's close button reach QDialog through reject, so they too send the cancel
// message and give 1.
void TForm_Gamme::reject() { BitBtn_AnnulerClick(); }

MsgResult TForm_Gamme::HandleMessage(uint32_t msg, WParam wParam, LParam) {
  if (msg == MsgScaleDialogPreset) {
    // The note sits in bits 16 to 23 and the kind in the low byte: 0x000D0004 is Sol, harmonic
    // minor. The note is set first because KindClick selects the list entry from it.
    NoteIndex = static_cast<int>((wParam >> 16) & 0xFF);
    const int kind = static_cast<int>(wParam & 0xFF);
    KindClick(kind >= 1 && kind <= 10 ? kind : 1);
  }
  return 0;
}

void TForm_Gamme::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelpPage(CurrentHelpFileName(), 43);
    return;
  }
  QDialog::keyPressEvent(event);
}

// Climbs from the clicked control to the nearest parent with a help number: a radio button has
// none and so uses its group box's 2090. The event is swallowed even when no number is found.
bool TForm_Gamme::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WhatsThis) {
    // The caption's help button, then a click: the control's popup help.
    for (QObject* o = watched; o && o != this; o = o->parent())
      if (const int context = o->property("helpContext").toInt(); context > 0) {
        ShowHelpPopup(CurrentHelpFileName(), context, static_cast<QHelpEvent*>(event)->globalPos());
        return true;
      }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

std::optional<TGammeChoice> ChooseScale(QWidget* owner, int kind, int noteIndex, bool readOnly) {
  TForm_Gamme dialog(owner, kind, noteIndex);
  // Disabling the button also silences the cancel message, as BitBtn_AnnulerClick tests it.
  dialog.BitBtn_OK->setEnabled(!readOnly);
  if (ExecDialog(dialog) != 4) return std::nullopt;
  return dialog.Choice();
}

}  // namespace vocaris::plancraft
