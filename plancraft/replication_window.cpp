/*
 * Runs the dialog that sends batches of replicas of the cycle shown in the editor. Two entry
 * functions pack the editor's values into a source cycle, open the window over the shared data
 * module and return the number of replicas stored. Prepare fills the controls from that source
 * with the handlers muted by filling_, so it must run before the window is shown. After that,
 * changing a control updates the targets and the counts. Sending gathers the controls into a
 * request for ReplicateCycle, and the window stays open for further batches.
 */
#include "plancraft/replication_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "plancraft/editor_help.h"
#include "controls/control_support.h"
#include "curriculum/cycle_packing.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/save_dialogs.h"
#include "platform/dialogs.h"
#include "platform/help.h"

namespace vocaris::plancraft {

namespace {

// Hourglass while the batch is stored, restored on every way out.
QString ReplicationWindowText(const char* utf8) { return QString::fromUtf8(utf8); }

// The texts keep their line breaks ("\r") as the program writes them.
QString ReplicationWindowShown(const QString& text) {
  // QLabel breaks lines at "\n", so a text shared with the message boxes is converted before it is
  // shown in the window.
  QString shown = text;
  return shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The order is that of TKeyChoice: Keys() casts the list index straight to it, so the two must
// change together.
const char* const kReplicationKeyChoices[5] = {"Tous les tons", "Tous les tons avec dièses",
                                               "Tous les tons avec bémols", "Tous  avec altérations", "Autres"};

struct ReplicationModeEntry {
  const char* text;
  int code;
};
// The code travels as item data, so it need not match the position in the list. Prepare and
// ComboBox_modeChange do rely on entry 0 being mode 1 and entry 1 being another mode.
const ReplicationModeEntry kReplicationModes[4] = {
    {"Majeur", 1}, {"Mineur mélodique", 2}, {"Mineur harmonique", 4}, {"Chromatique", 5}};

// Entries 0 to 3 pair by position with kCodes in ComboBox_voiceChange, and the later entries are
// told apart there by number.
const char* const kReplicationActivities[6] = {"Lecture de notes", "Lecture instrumentale", "Dictée de note",
                                               "Lecture chantée",  "toutes lectures",       "Lectures + Dictée"};

// Follows the numbering of KeyOfBox: box 10 reads "3 b" and stands for key -3.
QString ReplicationKeyBoxText(int box) {
  if (box == 0) return QStringLiteral("Pas d'altération");
  if (box <= 7) return QString::number(box) + QStringLiteral(" #");
  return QString::number(box - 7) + QStringLiteral(" b");
}

}  // namespace

TForm_replication::TForm_replication(TDataModuleShemaDir& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      data_(data) {
  setWindowTitle(QStringLiteral("Vocaris-Mode Evolution-Schémas directeurs : Réplication d'un cycle"));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  setFont(f);

  // The kind of replica.
  RadioGroup1 = new QGroupBox(QStringLiteral("Type de la réplique "), this);
  ReplicaTypes = new QButtonGroup(this);
  auto* types = new QGridLayout(RadioGroup1);
  const char* const typeTexts[3] = {"Transposer dans les tons indiqués", "Changer le mode (sauf modes spéciaux)",
                                    "Modifier l'activité"};
  // The button ids 0 to 2 are the values of TReplicaType, which Request() casts back.
  for (int t = 0; t < 3; ++t) {
    TypeButtons[t] = new QRadioButton(QString::fromUtf8(typeTexts[t]), RadioGroup1);
    ReplicaTypes->addButton(TypeButtons[t], t);
  }
  ComboBox_tonalite = new QComboBox(RadioGroup1);
  for (const char* text : kReplicationKeyChoices) ComboBox_tonalite->addItem(QString::fromUtf8(text));
  Label_tonalite = new QLabel(RadioGroup1);
  Panel4 = new QLabel(RadioGroup1);
  ComboBox_mode = new QComboBox(RadioGroup1);
  Panel5 = new QLabel(RadioGroup1);
  ComboBox_voice = new QComboBox(RadioGroup1);
  for (QComboBox* c : {ComboBox_tonalite, ComboBox_mode, ComboBox_voice}) c->setMinimumContentsLength(20);
  types->addWidget(TypeButtons[0], 0, 0);
  types->addWidget(ComboBox_tonalite, 0, 2);
  types->addWidget(Label_tonalite, 0, 3);
  types->addWidget(TypeButtons[1], 1, 0);
  types->addWidget(Panel4, 1, 1);
  types->addWidget(ComboBox_mode, 1, 2);
  types->addWidget(TypeButtons[2], 2, 0);
  types->addWidget(Panel5, 2, 1);
  types->addWidget(ComboBox_voice, 2, 2);
  types->setColumnStretch(3, 1);

  // The keys of "Autres".
  GroupBox1 = new QGroupBox(QStringLiteral("Altérations à la clé  :     "), this);
  auto* keys = new QGridLayout(GroupBox1);
  for (int box = 0; box < 15; ++box) {
    KeyBoxes[box] = new QCheckBox(ReplicationKeyBoxText(box), GroupBox1);
    const int row = box == 0 ? 0 : (box <= 7 ? 1 : 2);
    const int column = box == 0 ? 0 : (box <= 7 ? box - 1 : box - 8);
    keys->addWidget(KeyBoxes[box], row, column);
    // clicked is not emitted by setChecked, so the two boxes checked below do not reach ShowCounts
    // while Label8 does not exist yet.
    connect(KeyBoxes[box], &QCheckBox::clicked, this, [this] { KeyBoxClick(); });
  }
  LabelKeyCount = new QLabel(GroupBox1);
  auto* keyCount = new QHBoxLayout;
  keyCount->addWidget(new QLabel(QStringLiteral("Nombre de répliques transposées à produire = "), GroupBox1));
  keyCount->addWidget(LabelKeyCount);
  keyCount->addStretch(1);
  keys->addLayout(keyCount, 3, 0, 1, 7);
  KeyBoxes[1]->setChecked(true);
  KeyBoxes[8]->setChecked(true);
  GroupBox1->hide();

  // Name, category, level.
  auto* names = new QGridLayout;
  Edit1 = new QLineEdit(QStringLiteral("Replique"), this);
  // The same 15 characters that ReplicaRootName keeps; they leave 7 of the 22 in a name for the
  // suffix.
  Edit1->setMaxLength(15);
  DBLookupComboBox1 = new QComboBox(this);
  DBLookupComboBox1->setMinimumContentsLength(15);
  Edit_Level = new QLineEdit(QStringLiteral("20"), this);
  Edit_Level->setMaxLength(4);
  Edit_Level->setMaximumWidth(Edit_Level->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
  names->addWidget(new QLabel(QStringLiteral("Racine du nom des répliques"), this), 0, 0);
  names->addWidget(Edit1, 1, 0);
  names->addWidget(new QLabel(QStringLiteral("Catégorie"), this), 0, 1);
  names->addWidget(DBLookupComboBox1, 1, 1);
  names->addWidget(new QLabel(QStringLiteral("Niveau"), this), 0, 2);
  names->addWidget(Edit_Level, 1, 2);
  names->setColumnStretch(3, 1);

  // Count, result and commands.
  auto* counts = new QHBoxLayout;
  counts->addWidget(new QLabel(QStringLiteral("nombre de répliques à émettre = "), this));
  Label8 = new QLabel(this);
  QFont bold = f;
  bold.setBold(true);
  Label8->setFont(bold);
  counts->addWidget(Label8);
  counts->addStretch(1);
  Label9 = new QLabel(QStringLiteral("Non enregistré"), this);
  Label9->setFont(bold);
  counts->addWidget(Label9);

  Button1 = new QPushButton(QStringLiteral("Envoyer"), this);
  Button2 = new QPushButton(QStringLiteral("Quitter"), this);
  Button3 = new QPushButton(QStringLiteral("Fermer le Memo"), this);
  Button4 = new QPushButton(QStringLiteral("Effacer"), this);
  // Wide enough for both of its captions.
  Button3->setMinimumWidth(Button3->sizeHint().width() + 8);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  buttons->addWidget(Button3);

  CommentPanel = new QWidget(this);
  auto* comment = new QVBoxLayout(CommentPanel);
  comment->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(CommentPanel);
  Memo1->setFixedHeight(96);
  auto* memoButtons = new QHBoxLayout;
  memoButtons->addWidget(new QLabel(QStringLiteral("Commentaire"), CommentPanel));
  memoButtons->addStretch(1);
  memoButtons->addWidget(Button4);
  comment->addLayout(memoButtons);
  comment->addWidget(Memo1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RadioGroup1);
  layout->addWidget(GroupBox1);
  layout->addLayout(names);
  layout->addLayout(counts);
  layout->addLayout(buttons);
  layout->addWidget(CommentPanel);
  // The window follows its size hint, so it grows and shrinks as the key boxes and the comment are
  // shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // idClicked comes only from a click, while currentIndexChanged also comes from setCurrentIndex
  // and from filling a list. That is why the combo box handlers check filling_, either directly or
  // through ShowCounts.
  connect(ReplicaTypes, &QButtonGroup::idClicked, this, [this](int t) { RadioGroup1Click(t); });
  connect(ComboBox_tonalite, &QComboBox::currentIndexChanged, this, [this](int e) { ComboBox_tonaliteChange(e); });
  connect(ComboBox_mode, &QComboBox::currentIndexChanged, this, [this](int e) { ComboBox_modeChange(e); });
  connect(ComboBox_voice, &QComboBox::currentIndexChanged, this, [this](int e) { ComboBox_voiceChange(e); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(1); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Memo1->clear(); });
}

int TForm_replication::SourceMode() const { return Intonation() ? source_.Inton.Mode : source_.Melo.Mode; }

int TForm_replication::SourceVoices() const { return PolyphonyToVoices(source_.Melo.Polyphonie); }

void TForm_replication::FillCategories() {
  DBLookupComboBox1->clear();
  QSqlDatabase main = data_.VocarDataBase();
  QSqlQuery q(main);
  if (main.isOpen() && q.exec(QStringLiteral("SELECT \"Catégorie\" FROM Categorie ORDER BY rowid")))
    while (q.next()) DBLookupComboBox1->addItem(q.value(0).toString());
  // Adding the first item selects it; -1 takes that back, so the category sent stays empty until
  // the user picks one.
  DBLookupComboBox1->setCurrentIndex(-1);
}

// source_ is set early because SourceMode() and SourceVoices() read it. filling_ stays true until
// the controls agree with each other: a handler run on a half-filled window could overwrite the
// targets set here.
void TForm_replication::Prepare(const TExchangeCycle& source, const QStringList& comment) {
  filling_ = true;
  source_ = source;
  storedCount_ = 0;
  setPalette(QApplication::palette());
  QPalette p = palette();
  p.setColor(QPalette::Window, CycleColour(source.Module));
  setPalette(p);
  setAutoFillBackground(true);

  // 1. The root of the names.
  Edit1->setText(ReplicaRootName(source.Name()));

  // 2.-4. The modes.
  modeAvailable_ = ModeChangeAvailable(source);
  ComboBox_mode->clear();
  if (modeAvailable_) {
    TypeButtons[1]->setText(QStringLiteral("Changer le mode (sauf modes spéciaux)"));
    for (const ReplicationModeEntry& m : kReplicationModes)
      ComboBox_mode->addItem(QString::fromUtf8(m.text), m.code);
    // Picks a target that differs from the source: mode 1 starts at entry 1 (mode 2), any other
    // mode at entry 0 (mode 1).
    ComboBox_mode->setCurrentIndex(SourceMode() == 1 ? 1 : 0);
    Panel4->setText(QStringLiteral("de ") + ModeDisplayName(SourceMode()) + QStringLiteral(" vers"));
    Panel4->show();
  } else {
    TypeButtons[1]->setText(QStringLiteral("Changement de mode indisponible : mode spécial"));
    // The single entry is the source's own mode, for display only: RadioGroup1Click refuses type 1
    // while modeAvailable_ is false.
    ComboBox_mode->addItem(ModeDisplayName(SourceMode()), SourceMode());
    Panel4->hide();
  }

  // 5. Voices or activities.
  ComboBox_voice->clear();
  if (Intonation()) {
    Panel5->setText(QStringLiteral("Activités justavo"));
    TypeButtons[2]->setText(QStringLiteral("Modifier l'activité"));
    for (const char* text : kReplicationActivities) ComboBox_voice->addItem(QString::fromUtf8(text));
    ComboBox_voice->setCurrentIndex(0);
    // The source's own activity is the target for now; RadioGroup1Click brings it in line with the
    // list when type 2 is chosen.
    targetActivities_ = {source.Inton.Activite};
  } else {
    Panel5->setText(QStringLiteral("de  ") + QString::number(SourceVoices()) + QStringLiteral("  voix  vers"));
    TypeButtons[2]->setText(QStringLiteral("Modifier la polyphonie"));
    for (int v = 1; v <= 4; ++v) ComboBox_voice->addItem(QString::number(v) + QStringLiteral(" voix"));
    ComboBox_voice->setCurrentIndex(SourceVoices() == 1 ? 1 : 0);
    // Set by hand because the handler that would do it returns while filling_ is true. A source
    // with 3 voices starts at entry 0, so the target is 1 voice; a source with 1 voice starts at
    // entry 1, so 2.
    targetVoices_ = ComboBox_voice->currentIndex() + 1;
  }

  // At start: every key, transposition.
  ComboBox_tonalite->setCurrentIndex(0);
  GroupBox1->hide();
  type_ = 0;
  TypeButtons[0]->setChecked(true);
  Label9->setText(QStringLiteral("Non enregistré"));
  FillCategories();
  Edit_Level->setText(QStringLiteral("20"));

  // 6. The comment.
  Memo1->setPlainText(comment.join(QLatin1Char('\n')));
  CommentPanel->show();
  Button3->setText(QStringLiteral("Fermer le Memo"));
  // ShowCounts returns early while filling_ is true, so the flag has to drop first.
  filling_ = false;
  ShowCounts();
}

std::vector<int> TForm_replication::Keys() const {
  TKeyBoxes boxes{};
  for (int box = 0; box < 15; ++box) boxes[box] = KeyBoxes[box]->isChecked();
  // An index of -1, no entry chosen, counts as AllKeys. The boxes are passed whatever the choice,
  // but KeysOfChoice looks at them only for Chosen.
  return KeysOfChoice(static_cast<TKeyChoice>(std::max(0, ComboBox_tonalite->currentIndex())), boxes);
}

// Fills every field whatever the type; ReplicaCount, ReplicaSuffix and MakeReplica read only those
// that the type calls for.
TReplicaRequest TForm_replication::Request() const {
  TReplicaRequest r;
  r.Type = static_cast<TReplicaType>(type_);
  r.Keys = Keys();
  r.TargetMode = ComboBox_mode->currentData().toInt();
  r.TargetActivities = targetActivities_;
  r.TargetVoices = targetVoices_;
  r.Root = Edit1->text();
  return r;
}

int TForm_replication::ReplicaCountShown() const { return Label8->text().toInt(); }

void TForm_replication::ShowCounts() {
  if (filling_) return;
  const QString keys = QString::number(KeyCount());
  LabelKeyCount->setText(keys);
  Label_tonalite->setText(keys);
  // The count follows the kind of replica chosen: one per key, one mode,
  // one per activity, one polyphony.
  Label8->setText(QString::number(ReplicaCount(source_, Request())));
}

void TForm_replication::RadioGroup1Click(int type) {
  if (type == 1 && !modeAvailable_) {
    // Qt has already checked the clicked button, so the former one is checked again; type_ has not
    // changed yet and still names it.
    TypeButtons[type_]->setChecked(true);
    return;
  }
  type_ = type;
  if (Intonation()) targetActivities_ = {source_.Inton.Activite};
  if (type == 2) {
    if (Intonation()) {
      // Entry 0 stands for activity 128, so a source of 128 begins at entry 1 (64) to propose
      // something different.
      const int entry = source_.Inton.Activite == 128 ? 1 : 0;
      // setCurrentIndex emits nothing when the index stays the same, so the handler is then called
      // directly to set targetActivities_.
      if (ComboBox_voice->currentIndex() != entry) ComboBox_voice->setCurrentIndex(entry);
      else ComboBox_voiceChange(entry);
    } else {
      ComboBox_voiceChange(ComboBox_voice->currentIndex());
    }
  }
  ShowCounts();
}

void TForm_replication::ComboBox_tonaliteChange(int entry) {
  const bool others = entry == static_cast<int>(TKeyChoice::Chosen);
  GroupBox1->setVisible(others);
  ShowCounts();
}

void TForm_replication::KeyBoxClick() { ShowCounts(); }

void TForm_replication::ComboBox_modeChange(int entry) {
  if (filling_ || entry < 0 || !modeAvailable_) return;
  // With a source of mode 2, picking mode 2 jumps to entry 0 (mode 1). That setCurrentIndex runs
  // this handler again, and the inner call updates the counts, so the outer one just returns. The
  // entry jumped to never has the source's mode, so the calls stop there.
  if (ComboBox_mode->itemData(entry).toInt() == SourceMode()) {
    // A mode change to the mode the cycle has makes no replica.
    ComboBox_mode->setCurrentIndex(SourceMode() == 1 ? 1 : 0);
    return;
  }
  ShowCounts();
}

void TForm_replication::ComboBox_voiceChange(int entry) {
  if (filling_) return;
  if (Intonation()) {
    static const uint8_t kCodes[4] = {128, 64, 32, 16};
    if (entry < 0) {
      targetActivities_ = {source_.Inton.Activite};
    } else if (entry <= 3) {
      targetActivities_ = {kCodes[entry]};
    } else if (entry == 4) {
      targetActivities_ = {128, 64, 32};
    } else {
      targetActivities_ = {128, 64, 32, 16};
    }
  } else if (entry >= 0) {
    // A target equal to the source would change nothing, so another is picked: with 3 voices,
    // entry 2 jumps to entry 0, and the nested call sets targetVoices_ to 1 and refreshes the
    // counts.
    if (entry + 1 == SourceVoices()) {
      ComboBox_voice->setCurrentIndex(SourceVoices() == 1 ? 1 : 0);
      return;
    }
    targetVoices_ = entry + 1;
  }
  ShowCounts();
}

void TForm_replication::Button1Click() {
  TScopedWaitCursor wait;
  TCycleExtras extras;
  extras.Category = DBLookupComboBox1->currentText();
  extras.LevelText = Edit_Level->text();
  extras.Comment = Memo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  TCurriculumStore store = data_.Store();
  TReplicaPlan plan;
  const TReplicaOutcome outcome =
      ReplicateCycle(store, source_, Request(), extras, &plan, AskToAcceptReplicaName,
                     [this] { return data_.ReplacedFile() ? data_.BaseBusyText() : QString(); });
  // The message for an empty root has been shown by now, so only the focus moves. The other
  // failures leave the window as it is for another try.
  if (outcome == TReplicaOutcome::EmptyRoot) {
    Edit1->setFocus();
    return;
  }
  if (outcome != TReplicaOutcome::Stored) return;
  Edit1->setText(plan.ShortenedRoot);
  // storedCount_ adds up over all sends of the window and is what the caller gets, while Label9
  // shows only the last batch: sends of 15 and 1 return 16.
  storedCount_ += static_cast<int>(plan.Names.size());
  Label9->setText(ReplicationWindowShown(ReplicationWindowText(kReplicasStoredText)) +
                  QString::number(plan.Names.size()));
}

void TForm_replication::Button3Click() {
  if (CommentPanel->isVisible()) {
    CommentPanel->hide();
    Button3->setText(QStringLiteral("Commentaire"));
  } else {
    CommentPanel->show();
    Button3->setText(QStringLiteral("Fermer le Memo"));
    Memo1->setFocus();
  }
}

void TForm_replication::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OpenHelpPage(PlancraftHelpFile(), 20);
    return;
  }
  QDialog::keyPressEvent(event);
}

namespace {

// Returns 0 both when there is no data module and when nothing was stored. A null comment opens
// the window with an empty memo.
int RunReplicationWindow(const TExchangeCycle& source, const QStringList* comment, QWidget* parent) {
  if (!DataModuleShemaDir) return 0;
  TForm_replication window(*DataModuleShemaDir, parent);
  window.Prepare(source, comment ? *comment : QStringList());
  ExecDialog(window);
  return window.StoredCount();
}

}  // namespace

// The name may still carry the marks of the editor's panel, which Prepare strips through
// ReplicaRootName. The numbers must fit the narrow fields of the row: the casts keep only the low
// bits, so 256 would become 0 in an 8-bit field.
int ReplicateIntonationCycle(const QString& nameText, uint8_t clef, uint8_t activity, const QStringList* comment,
                             int linesBelow, int linesAbove, int tempo, double time, int event, uint32_t intervalMask,
                             int tonic, int mode, int startNote, int highNote, int lowNote, QWidget* parent) {
  TExchangeCycle source;
  source.Module = 1;
  TIntonCycleRow& r = source.Inton;
  r.Nom = nameText;
  r.Cle = clef;
  r.Activite = activity;
  r.LineDown = static_cast<uint8_t>(linesBelow);
  r.LineUp = static_cast<uint8_t>(linesAbove);
  r.Tempo = static_cast<uint16_t>(tempo);
  r.Time = time;
  r.Event = event;
  r.ISelect = intervalMask;
  r.Tonic = static_cast<uint8_t>(tonic);
  r.Mode = static_cast<uint8_t>(mode);
  r.StartNote = static_cast<uint8_t>(startNote);
  r.HighNote = static_cast<uint8_t>(highNote);
  r.LowNote = static_cast<uint8_t>(lowNote);
  return RunReplicationWindow(source, comment, parent);
}

int ReplicateMelodyCycle(const QString& nameText, uint32_t polyphonyWord, uint32_t clef, const QStringList* comment,
                         int linesBelow, int linesAbove, int tempo, double time, int event, uint32_t intervalMask,
                         int tonic, int mode, uint16_t notesWord, int highNote, int lowNote, QWidget* parent) {
  TExchangeCycle source;
  source.Module = 2;
  TMeloCycleRow& r = source.Melo;
  r.Nom = nameText;
  r.Cle = clef;
  // The low byte of the word is the polyphony; OverlapsOfVoicesWord gets the whole word.
  r.Polyphonie = static_cast<uint8_t>(polyphonyWord & 0xFF);
  r.Overlaps = OverlapsOfVoicesWord(polyphonyWord);
  // Two counts share one word: 0x0302 means 3 start notes and 2 final notes.
  r.CountStartNotes = static_cast<uint8_t>(notesWord >> 8);
  r.CountFinalNotes = static_cast<uint8_t>(notesWord & 0xFF);
  r.LineDown = static_cast<uint8_t>(linesBelow);
  r.LineUp = static_cast<uint8_t>(linesAbove);
  r.Tempo = static_cast<uint16_t>(tempo);
  r.Time = time;
  r.Event = event;
  r.ISelect = intervalMask;
  r.Tonic = static_cast<uint8_t>(tonic);
  r.Mode = static_cast<uint8_t>(mode);
  r.HighNote = static_cast<uint8_t>(highNote);
  r.LowNote = static_cast<uint8_t>(lowNote);
  return RunReplicationWindow(source, comment, parent);
}

}  // namespace vocaris::plancraft
