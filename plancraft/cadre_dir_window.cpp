/*
 * Runs the window where curricula are built out of exercise cycles. Choosing a module in ComboBox1
 * shows that module's bar; its commands create, load or save one cycle, edited in CyclePanel, and
 * a cycle held in the base can then be added by name to Curriculum, which has its own commands to
 * load, merge, organise and save. Spanivo cycles are handled here, those of the other modules
 * through their own command objects or buttons. ConfirmDiscard judges what would be lost by the
 * State of the panel and of the curriculum, so code that stores or changes either has to keep
 * State up to date.
 */
#include "plancraft/cadre_dir_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTime>
#include <QKeyEvent>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/control_support.h"
#include "foundation/message_tables.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/base_folder_chooser.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/curriculum_explorer.h"
#include "plancraft/curriculum_list.h"
#include "plancraft/curriculum_organiser.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/exchange_file_dialog.h"
#include "plancraft/import_base_form.h"
#include "plancraft/interval_panel.h"
#include "plancraft/intonation_commands.h"
#include "plancraft/melody_commands.h"
#include "plancraft/melody_panel.h"
#include "plancraft/editor_help.h"
#include "plancraft/save_dialogs.h"
#include "curriculum/rhythm_repair.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {

// Points at the latest window built. The constructor sets it, and the destructor clears it only
// while it still names that window, so closing an older window does not unhook a newer one.
TForm_CadreDir* Form_CadreDir = nullptr;

namespace {

constexpr QColor kBarYellow(255, 255, 0);
constexpr QColor kBarLime(0, 255, 0);
constexpr QColor kBarMelody(0xFF, 0x80, 0x80);     // 0x8080FF
constexpr QColor kWelcomeBlue(0xD0, 0xE8, 0xFF);
// Label_Schema starts with a capital "Non enregistré" and is given this text later, so
// MarkCurriculumLabelModified compares without regard to case.
const char* const kNotSaved = "non enregistré";

// ConfirmDiscard picks among these three texts by what is unsaved. They are worded so that Yes
// means losing the work.
const char* const kDiscardCurriculum =
    "Un Schéma Directeur est en cours de construction ou de modification.\rContinuer cette opération annulera toutes "
    "les modifications. \rVoulez-vous continuer et perdre ces informations ?\r\r\rNote: si vous désirez ne pas perdre "
    "ce schéma répondez \"Non\"\rpuis enregistrez le (dans la base ou dans un fichier)";
const char* const kDiscardCycle =
    "Un Cadre Directif est en cours de construction ou de modification.\rContinuer cette opération annulera toutes "
    "les modifications. \rVoulez-vous continuer et perdre ces informations ?\r\r\rNote: si vous désirez ne pas perdre "
    "ce cadre répondez \"Non\"\rpuis enregistrez le (dans la base ou dans un fichier)";
const char* const kDiscardBoth =
    "Un Schéma Directeur et un Cadre directif sont\ren cours de construction ou de modification. Continuer cette "
    "opération annulera toutes les modifications. \rVoulez-vous continuer et perdre ces informations ?\r\r\rNote: si "
    "vous désirez ne pas perdre ce schéma ni ce cadre\r répondez \"Non\" puis enregistrez-les (dans la base ou dans un "
    "fichier)";
const char* const kRepairQuestionTail =
    "pu contenir une erreur suite à une manipulation accélérée de l'utilisateur.\rCette erreur concerne la signature "
    "rythmique lorsqu'elle n'a pas\rété définie. Cette erreur peut produire un dysfonctionnement du mode\rEvolution "
    "dans certaines circonstances avec un version précédente de Vocaris\r\rLa correction des erreurs n'a un intéret "
    "que si vous envisagez de partager\rles données avec des utilisateurs d'une ancienne version de Vocaris ;\r "
    "version antérieure à  1.7.5.0 (n° CD inférieur 102380)\r\rVoulez-vous procéder à la vérification et à la "
    "correction ?\r\r(l'opération est sans effets si aucune erreur n'est rencontrée)";

QString CadreDirText(const char* text) { return QString::fromUtf8(text); }

// Said instead of storing a curriculum that holds no cycle yet.
QString NoCycleToStoreText() {
  return QStringLiteral("Ce schéma directeur ne contient encore aucun cycle : ajoutez-y au moins un cycle avant de "
                        "l'enregistrer.");
}

// The name a cycle title proposes for storing: without the marks the
// editor adds and without a "~N" suffix.
QString CadreDirProposedName(QString title) {
  // The mark is looked for together with its carriage return, so this must run before those are
  // removed below. "Tierces\rnon enregistré" and "Tierces~2" both give "Tierces".
  int at = title.indexOf(QStringLiteral("\rnon enregistré"));
  if (at >= 0) title.truncate(at);
  title.remove(QLatin1Char('\r'));
  title.remove(QLatin1Char('\n'));
  at = title.indexOf(QStringLiteral("modif"));
  if (at >= 0) title.truncate(at);
  at = title.indexOf(QLatin1Char('~'));
  if (at >= 0) title.truncate(at);
  // A new cycle's title is no name to propose.
  if (title.trimmed() == QString::fromUtf8(kNewCycleTitle) || title.trimmed() == QString::fromUtf8(kNewCycleShortTitle))
    return {};
  return title;
}

}  // namespace

QString CycleNameProposal(const QString& title) { return CadreDirProposedName(title); }

// ---------------------------------------------------------------- TEditorBar

TEditorBar::TEditorBar(const QColor& colour, const QString& caption, QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::Button, colour);
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::ButtonText, Qt::black);
  setPalette(p);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(4, 1, 4, 1);
  layout_->setSpacing(2);
  Caption = new QLabel(caption.trimmed(), this);
  QFont f = Caption->font();
  f.setBold(true);
  Caption->setFont(f);
  // Measured after the bold font is set, since bold text is wider.
  Caption->setMinimumWidth(Caption->sizeHint().width() + 12);
  Caption->setVisible(!caption.trimmed().isEmpty());
  // The caption goes into the layout even when it is empty and hidden. AddButton counts on that
  // one entry being there.
  layout_->addWidget(Caption);
}

// Puts a line before each button but the first. For the first one the layout holds only the
// caption, a count of 1, so the line is dropped; for the second it holds 2 and the line stays.
// Widgets and stretches count too, so a button added after them gets a line as well.
QToolButton* TEditorBar::AddButton(const QString& text, const QString& hint) {
  auto* b = new QToolButton(this);
  b->setText(text.trimmed());
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  if (!hint.isEmpty()) b->setToolTip(hint);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  if (layout_->count() > 1) layout_->addWidget(separator);
  else delete separator;
  layout_->addWidget(b);
  return b;
}

void TEditorBar::AddWidget(QWidget* w) { layout_->addWidget(w); }
void TEditorBar::AddStretch() { layout_->addStretch(1); }

// ---------------------------------------------------------------- TForm_CadreDir

TForm_CadreDir::TForm_CadreDir(TDataModuleShemaDir& data, QWidget* parent) : QWidget(parent), data_(data) {
  Form_CadreDir = this;
  setWindowTitle(QStringLiteral("VOCARIS  Mode Évolution.     Création et organisation des schémas directeurs"));
  setFocusPolicy(Qt::StrongFocus);
  RegisterWindow(this);
  SetMainWindow(HandleOf(this));

  // The layout below takes the menu bar and the bars as they stand, so both builders run before
  // it. BuildWelcome places its panel inside ClientArea and therefore comes after that is made.
  BuildMenus();
  BuildBars();
  ClientArea = new QWidget(this);
  ClientArea->setAutoFillBackground(true);
  StatusBar1 = new QLabel(this);
  StatusBar1->setAutoFillBackground(true);
  {
    QPalette p = StatusBar1->palette();
    p.setColor(QPalette::Window, Qt::white);
    StatusBar1->setPalette(p);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    StatusBar1->setFont(f);
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    StatusBar1->setContentsMargins(4, 1, 4, 1);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MainMenu);
  for (QWidget* bar : {static_cast<QWidget*>(CurriculumBar), static_cast<QWidget*>(CurriculumBand2),
                       static_cast<QWidget*>(ConstructionBar),
                       static_cast<QWidget*>(PropertiesBar), static_cast<QWidget*>(InterBar),
                       static_cast<QWidget*>(InterBuildBar), static_cast<QWidget*>(IntonBar),
                       static_cast<QWidget*>(MeloBar), static_cast<QWidget*>(RythmoBar),
                       static_cast<QWidget*>(RythmoBuildBar), static_cast<QWidget*>(RythmoSessionsBar)}) {
    layout->addWidget(bar);
    // The further intonation bars go directly beneath IntonBar. mid(1) leaves out the first of the
    // list.
    if (bar == IntonBar)
      for (QWidget* intonBar : Intonation->Bars().mid(1)) layout->addWidget(intonBar);
  }
  layout->addWidget(ClientArea, 1);
  // Sits inside the status label, pushed to the right by a stretch, so that the base's place on
  // the left and the last thing done on the right share one line.
  DoneNote = new QLabel(StatusBar1);
  {
    QFont f = StatusBar1->font();
    f.setBold(true);
    DoneNote->setFont(f);
    QPalette p = DoneNote->palette();
    p.setColor(QPalette::WindowText, QColor(0, 110, 0));
    DoneNote->setPalette(p);
    auto* row = new QHBoxLayout(StatusBar1);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    row->addWidget(DoneNote);
  }
  layout->addWidget(StatusBar1);
  MeloBars = InstallMeloCommands(*this, MeloBar);
  BuildWelcome();

  // The dialogs are built once and used again by the commands, so each command has to set the
  // status text, names and lists it wants before opening one. ShemaList takes Organiser by
  // reference, hence their order.
  SaveDial = new TForm_SaveDial(data_, this);
  SaveSchema = new TForm_SaveSchema(data_, this);
  Organiser = new TForm_ShemaOrganize(data_, this);
  ShemaList = new TForm_ShemaList(data_, *Organiser, this);
  ShemaExplor = new TForm_ShemaExplor(data_, this);
  FileDesigner = new TForm_FileDesingner(this);
  SchemaDialog = new TForm_Schemadialog(this);
  ImportForm = new TForm2(data_, this);
  Viewer = new TForm_CadreViewer(data_, this);
  // ExternalFile is read when a preview is asked for, not when this is wired, so the viewer gets
  // the value Organiser holds at that moment.
  Organiser->PreviewCycle = [this](int moduleIndex, const QString& name) {
    Viewer->Preview(moduleIndex, name, Organiser->ExternalFile);
  };

  // The editor starts on the base the data module opened: the designated
  // network base when the administrator named one, else the local base.
  ShowBasePlace();
  BaseDesignee->setEnabled(QFileInfo(data_.NetworkFolderText).isDir());
  EditImportedProperties = false;
  PropertiesBar->hide();
  HideModuleBars();
  ShowWelcome(true);
  FitOnScreen(this, QSize(916, 727));
}

TForm_CadreDir::~TForm_CadreDir() {
  // Qt would delete the panel along with ClientArea, but only after this object's own members are
  // gone. Freeing it here also clears the current panel pointer while the window is still whole.
  FreeCyclePanel();
  // A folder chooser kept hidden belongs to this window.
  if (KeptBaseFolderChooser() && KeptBaseFolderChooser()->parent() == this) FreeBaseFolderChooser();
  if (Form_CadreDir == this) Form_CadreDir = nullptr;
  if (MainWindow() == HandleOf(this)) SetMainWindow(0);
  UnregisterWindow(HandleOf(this));
}

void TForm_CadreDir::BuildMenus() {
  MainMenu = new QMenuBar(this);
  Action1 = MainMenu->addMenu(QStringLiteral("Action"));
  // The numbers passed to ActionItem are places in its button arrays: 0 new, 1 load from the base,
  // 2 save to the base, 3 load from a file, 4 save to a file. Change both together.
  Nouveaucycle1 = Action1->addAction(QStringLiteral("Créer un nouveau cycle"), this, [this] { ActionItem(0); });
  Nouveaucycle1->setShortcut(Qt::Key_F5);
  ImporterdelaBase1 = Action1->addAction(QStringLiteral("Importer un cycle depuis la Base"), this, [this] { ActionItem(1); });
  ImporterdelaBase1->setShortcut(Qt::Key_F6);
  Enregistrerdanslabase1 = Action1->addAction(QStringLiteral("Enregistrer le cycle dans la base"), this, [this] { ActionItem(2); });
  Enregistrerdanslabase1->setShortcut(Qt::Key_F7);
  Importerdunfichier1 = Action1->addAction(QStringLiteral("Importer un cycle depuis un fichier"), this, [this] { ActionItem(3); });
  Importerdunfichier1->setShortcut(Qt::Key_F9);
  Enregistrerdansunfichier1 = Action1->addAction(QStringLiteral("Enregistrer le cycle dans un fichier"), this, [this] { ActionItem(4); });
  Enregistrerdansunfichier1->setShortcut(Qt::Key_F10);
  rpliques1 = Action1->addAction(QStringLiteral("Emettre un groupe de répliques"));
  rpliques1->setShortcut(Qt::Key_F12);
  rpliques1->setEnabled(false);
  connect(rpliques1, &QAction::triggered, this, [this] { ReplicasClick(); });

  Affichage1 = MainMenu->addMenu(QStringLiteral("Affichage"));
  Spanivo1 = Affichage1->addMenu(QStringLiteral("Spanivo"));
  // The group keeps one of the two checked. An interval panel is built or reset with display 0
  // when the first is checked and with 1 otherwise.
  auto* view = new QActionGroup(this);
  ableauSpanivo1 = Spanivo1->addAction(QStringLiteral("Tableau Spanivo"));
  Casescocher1 = Spanivo1->addAction(QStringLiteral("Cases à cocher"));
  for (QAction* a : {ableauSpanivo1, Casescocher1}) {
    a->setCheckable(true);
    view->addAction(a);
  }
  ableauSpanivo1->setChecked(true);

  BaseMenu = MainMenu->addMenu(QStringLiteral("Base de données"));
  auto* bases = new QActionGroup(this);
  BaseLocale = BaseMenu->addAction(QStringLiteral("Base de Vocaris Local"));
  BaseDesignee = BaseMenu->addAction(QStringLiteral("Base distante désignée par l'Administrateur"));
  BaseAutre = BaseMenu->addAction(QStringLiteral("Autre Base de Vocaris sur le Réseau"));
  for (QAction* a : {BaseLocale, BaseDesignee, BaseAutre}) {
    a->setCheckable(true);
    bases->addAction(a);
  }
  BaseLocale->setChecked(true);
  // The menu's own check moves only when a switch succeeds.
  bases->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  // Qt flips a checkable item before it emits triggered, and the group no longer corrects the
  // others. The handlers therefore have to put the checks right themselves, which ShowBasePlace
  // does after a switch.
  connect(BaseLocale, &QAction::triggered, this, [this] { BaseVocarislocale1Click(); });
  connect(BaseDesignee, &QAction::triggered, this, [this] { BaseREgClick(); });
  connect(BaseAutre, &QAction::triggered, this, [this] { BaseChangeClick(); });

  Outil1 = MainMenu->addMenu(QStringLiteral("Outil"));
  QMenu* level = Outil1->addMenu(QStringLiteral("Mise à niveau"));
  QMenu* pulsaro = level->addMenu(QStringLiteral("Cycles Pulsaro"));
  Correction = pulsaro->addAction(QStringLiteral("Dans la base en cours"), this, [this] { CorrectionClick(); });
  RepareShm = pulsaro->addAction(QStringLiteral("Dans un fichier Schéma directeur externe"), this,
                                 [this] { RepareRytShcemaFileClick(); });
  RepareRit = pulsaro->addAction(QStringLiteral("Dans un fichier Cadre Pulsaro externe"), this,
                                 [this] { RepareRythRytFileClick(); });

  Aide1 = MainMenu->addMenu(QStringLiteral("Aide"));
  Menu_HlpSommaire = Aide1->addAction(QStringLiteral("Sommaire"), this, [this] { Menu_HlpSommaireClick(); });
  Menu_Context = Aide1->addAction(QStringLiteral("Contextuel"), this, [this] { Menu_ContextClick(); });
  Menu_Context->setShortcut(Qt::Key_F2);
  Apropos1 = Aide1->addAction(QStringLiteral("Version"), this, [this] { Apropos1Click(); });
  // Attached to the window as well, so that their shortcuts belong to the window and not to the
  // menu alone.
  for (QAction* a : {Nouveaucycle1, ImporterdelaBase1, Enregistrerdanslabase1, Importerdunfichier1,
                     Enregistrerdansunfichier1, rpliques1, Menu_Context})
    addAction(a);
}

// Builds the bars and wires each button to the handler of the same number, except ToolButton55,
// which opens the same dialog as ToolButton54. Which bars are seen is not decided here: the
// constructor hides the module bars at its end and ComboBox1Change shows the chosen one.
void TForm_CadreDir::BuildBars() {
  CurriculumBar = new TEditorBar(kBarYellow, QStringLiteral("Schéma Directeur"), this);
  ToolButton8 = CurriculumBar->AddButton(QStringLiteral("Nouveau Schéma"));
  ToolButton2 = CurriculumBar->AddButton(QStringLiteral("Importer depuis la Base"));
  ToolButton3 = CurriculumBar->AddButton(QStringLiteral("Enregistrer dans la Base"));
  ToolButton5 = CurriculumBar->AddButton(QStringLiteral(" Importer depuis un Fichier "));
  ToolButton7 = CurriculumBar->AddButton(QStringLiteral("Enregistrer dans un Fichier"));
  CurriculumBar->AddStretch();
  // The second band of the curriculum bar: the module list and the
  // curriculum in hand.
  CurriculumBand2 = new TEditorBar(kBarYellow, QStringLiteral("Accès aux Cadres Directifs"), this);
  QFont bold = CurriculumBand2->Caption->font();
  // The order of the items is the module number used throughout: 0 Spanivo, 1 Justavo, 2 Cantabo,
  // 3 Pulsaro. ComboBox1Change copies the index into ModuleIndex, so reordering the list would
  // open the wrong bars.
  ComboBox1 = new QComboBox(CurriculumBand2);
  // Each exercise with what it trains: a teacher new to the suite knows them by that.
  ComboBox1->addItems({QStringLiteral("Spanivo : intervalles"), QStringLiteral("Justavo : lecture et intonation"),
                       QStringLiteral("Cantabo : dictée mélodique"), QStringLiteral("Pulsaro : rythme")});
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // No module is chosen at first. ComboBox1Change meets this -1 when a new curriculum is started
  // before a module is picked.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setPlaceholderText(QStringLiteral("Module"));
  // The list waits for a choice: its prompt reads as active, not greyed.
  QPalette prompt = ComboBox1->palette();
  prompt.setColor(QPalette::PlaceholderText, prompt.color(QPalette::ButtonText));
  ComboBox1->setPalette(prompt);
  ComboBox1->setMinimumWidth(110);
  ComboBox1->hide();
  ComboBox1->installEventFilter(this);
  CurriculumBand2->AddWidget(ComboBox1);
  CurriculumBand2->AddStretch();
  Label_SchemaTitle = new QLabel(QStringLiteral("Schéma en cours : "), CurriculumBand2);
  Label_Schema = new QLabel(QStringLiteral("Non enregistré"), CurriculumBand2);
  QPalette red = Label_Schema->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label_Schema->setPalette(red);
  Label_Schema->setFont(bold);
  CurriculumBand2->AddWidget(Label_SchemaTitle);
  CurriculumBand2->AddWidget(Label_Schema);
  Label_Schema->setMinimumWidth(220);

  ConstructionBar = new TEditorBar(kBarYellow, QStringLiteral("Construction du Schéma Directeur"), this);
  ToolButton52 = ConstructionBar->AddButton(QStringLiteral("          Ajouter ce Cycle          "));
  ToolButton54 = ConstructionBar->AddButton(QStringLiteral("Organiser le Schéma"));
  ConstructionBar->AddStretch();

  PropertiesBar = new TEditorBar(kBarYellow, QStringLiteral("Propriétés du Schéma Directeur"), this);
  ToolButton55 = PropertiesBar->AddButton(QStringLiteral("Voir et Modifier le Schéma "));
  ToolButton57 = PropertiesBar->AddButton(QStringLiteral(" Continuer la construction "));
  ToolButton59 = PropertiesBar->AddButton(QStringLiteral(" Enregistrer les modifications "));
  ToolButton64 = PropertiesBar->AddButton(QStringLiteral("Fusionner un autre schéma"));
  PropertiesBar->AddStretch();

  InterBar = new TEditorBar(kBarLime, QStringLiteral("Cadre Directif Spanivo"), this);
  ToolButton1 = InterBar->AddButton(QStringLiteral("Nouveau Cycle"));
  ToolButton15 = InterBar->AddButton(QStringLiteral("Importer depuis la Base"));
  ToolButton16 = InterBar->AddButton(QStringLiteral("Enregistrer dans la Base"));
  ToolButton18 = InterBar->AddButton(QStringLiteral("Importer depuis un Fichier"));
  ToolButton19 = InterBar->AddButton(QStringLiteral("Enregistrer dans un Fichier"));
  InterBar->AddStretch();
  InterBuildBar = new TEditorBar(kBarLime, QStringLiteral("Construction du Cadre"), this);
  ToolButton10 = InterBuildBar->AddButton(QStringLiteral("Ajouter un groupe de progression"));
  ToolButton12 = InterBuildBar->AddButton(QStringLiteral("Retirer un groupe de progression"));
  InterBuildBar->AddStretch();

  // The other modules' cycle bars.
  Intonation = new TIntonationCommands(*this, data_);
  IntonBar = Intonation->CycleBar;
  MeloBar = new TEditorBar(kBarMelody, QStringLiteral("Cadre Directif Cantabo"), this);
  BuildRhythmBars();

  connect(ToolButton8, &QToolButton::clicked, this, [this] { ToolButton8Click(); });
  connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
  connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(); });
  connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });
  connect(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
  connect(ToolButton52, &QToolButton::clicked, this, [this] { ToolButton52Click(); });
  connect(ToolButton54, &QToolButton::clicked, this, [this] { ToolButton54Click(); });
  connect(ToolButton55, &QToolButton::clicked, this, [this] { ToolButton54Click(); });
  connect(ToolButton57, &QToolButton::clicked, this, [this] { ToolButton57Click(); });
  connect(ToolButton59, &QToolButton::clicked, this, [this] { ToolButton59Click(); });
  connect(ToolButton64, &QToolButton::clicked, this, [this] { ToolButton64Click(); });
  connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
  connect(ToolButton15, &QToolButton::clicked, this, [this] { ToolButton15Click(); });
  connect(ToolButton16, &QToolButton::clicked, this, [this] { ToolButton16Click(); });
  connect(ToolButton18, &QToolButton::clicked, this, [this] { ToolButton18Click(); });
  connect(ToolButton19, &QToolButton::clicked, this, [this] { ToolButton19Click(); });
  connect(ToolButton10, &QToolButton::clicked, this, [this] { ToolButton10Click(); });
  connect(ToolButton12, &QToolButton::clicked, this, [this] { ToolButton12Click(); });
  // activated fires on the user's own choice, even of the item already shown, and not when code
  // sets the index.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
}

void TForm_CadreDir::BuildWelcome() {
  WelcomePanel = new QFrame(ClientArea);
  WelcomePanel->setFrameShape(QFrame::Panel);
  WelcomePanel->setFrameShadow(QFrame::Sunken);
  WelcomePanel->setAutoFillBackground(true);
  QPalette p = WelcomePanel->palette();
  p.setColor(QPalette::Window, kWelcomeBlue);
  WelcomePanel->setPalette(p);
  // Without tracking, Qt reports moves only while a button is held; the colour of the help line
  // follows plain moves as well as entering and leaving.
  WelcomePanel->setMouseTracking(true);
  WelcomePanel->installEventFilter(this);
  ClientArea->installEventFilter(this);
  auto* layout = new QVBoxLayout(WelcomePanel);
  layout->setContentsMargins(30, 24, 30, 24);
  layout->setSpacing(10);
  auto addLine = [&](const QString& text, int size, bool bold) {
    auto* l = new QLabel(text, WelcomePanel);
    l->setWordWrap(true);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(size);
    f.setBold(bold);
    l->setFont(f);
    l->setMouseTracking(true);
    layout->addWidget(l);
    return l;
  };
  addLine(QStringLiteral("Les schémas directeurs sont les parcours pédagogiques du mode Evolution de Vocaris."), 17, true);
  addLine(QStringLiteral("Ce programme sert à créer, modifier, copier, importer ou exporter les schémas directeurs "
                         "ainsi que les cadres directifs qui les composent."),
          15, false);
  addLine(QStringLiteral("La touche F1 donne l'aide de l'élément actif, la touche F2 celle de la fenêtre. "
                         "Laissez le pointeur sur un bouton pour lire son rôle."),
          15, false);
  WelcomeHelpLine = addLine(QStringLiteral("Pour accéder au sommaire sur les schémas directeurs et le Mode Evolution :\n"
                                           "                     - aller au menu   Aide \\ Sommaire "),
                            15, true);
  WelcomeHelpLine->setCursor(Qt::PointingHandCursor);
  WelcomeHelpLine->installEventFilter(this);
  layout->addStretch(1);
  addLine(QStringLiteral("Base en cours actuellement :"), 15, true);
  WelcomeBaseLabel = addLine(QStringLiteral("Base en cours non trouvée"), 15, false);
  layout->addStretch(1);
}

// Serves the client area for its size, the module list for its keys, and the welcome panel with
// its help line for the pointer. What is not dealt with here goes on to the base class.
bool TForm_CadreDir::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ClientArea && event->type() == QEvent::Resize) {
    // The area follows the window and the bars above it (a session limit
    // opened on its bar takes height): the panels follow the area.
    const QSize area = ClientArea->size();
    const int w = std::min(673, area.width() - 40), h = std::min(537, area.height() - 40);
    // In an area of 916 by 600 the panel keeps its full 673 by 537 and lands at x = 121, y = 31.
    // In a smaller one it shrinks and leaves 20 pixels on each side.
    WelcomePanel->setGeometry((area.width() - w) / 2, std::max(10, (area.height() - h) / 2), w, h);
    if (CyclePanel) CyclePanel->setGeometry(ClientArea->rect());
    return false;
  }
  if (watched == ComboBox1 && event->type() == QEvent::KeyPress) {
    // The module list cannot be typed into; "r" asks for replicas of the
    // module's cycle, as the menu item does.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_R && rpliques1->isEnabled()) rpliques1->trigger();
    // Swallows the key press whatever the key, arrows included: they would otherwise change the
    // module, and ComboBox1Change drops the cycle in hand.
    return true;
  }
  if (watched == WelcomeHelpLine || watched == WelcomePanel) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      // Entering or moving over the line is hot; leaving it, or moving over the panel around it,
      // is not. welcomeHot_ lets the palette be set only when that changes and not at each move.
      const bool hot = watched == WelcomeHelpLine && event->type() != QEvent::Leave;
      if (hot != welcomeHot_) {
        welcomeHot_ = hot;
        QPalette p = WelcomeHelpLine->palette();
        p.setColor(QPalette::WindowText, hot ? QColor(255, 0, 0) : WelcomePanel->palette().color(QPalette::WindowText));
        WelcomeHelpLine->setPalette(p);
      }
    } else if (watched == WelcomeHelpLine && event->type() == QEvent::MouseButtonRelease) {
      Menu_HlpSommaireClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_CadreDir::ShowBaseText(const QString& text) {
  StatusBar1->setText(text);
  WelcomeBaseLabel->setText(text);
}

QString TForm_CadreDir::StatusText() const { return StatusBar1->text(); }

void TForm_CadreDir::TellDone(const QString& text) {
  // The time in front lets the same message given twice be told apart, and the tooltip holds the
  // text for when the line is too narrow.
  DoneNote->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") + text);
  DoneNote->setToolTip(text);
}

void TForm_CadreDir::ShowWelcome(bool shown) {
  WelcomePanel->setVisible(shown);
  // A cycle panel shares ClientArea and covers the whole of it, so the welcome has to be brought
  // to the front.
  if (shown) WelcomePanel->raise();
}

// Brings the window back to a state without a module: the cycle bars, the construction bars and
// the Action menu go together. ComboBox1Change enables the menu again once a module is chosen.
// CurriculumBar and PropertiesBar are left as they are.
void TForm_CadreDir::HideModuleBars() {
  for (QWidget* bar : {static_cast<QWidget*>(InterBar), static_cast<QWidget*>(InterBuildBar),
                       static_cast<QWidget*>(IntonBar), static_cast<QWidget*>(MeloBar),
                       static_cast<QWidget*>(RythmoBar), static_cast<QWidget*>(ConstructionBar),
                       static_cast<QWidget*>(RythmoBuildBar), static_cast<QWidget*>(RythmoSessionsBar)})
    bar->hide();
  Intonation->HideBars();
  if (MeloBars) MeloBars->HideAll();
  Action1->setEnabled(false);
}

// Asks no question, so unsaved work goes with the panel; ConfirmDiscard is the step that asks. The
// current panel pointer is cleared before the delete, so that it does not lead to a panel being
// destroyed. Calling this without a panel changes nothing.
void TForm_CadreDir::FreeCyclePanel() {
  if (CyclePanel) {
    SetCurrentCyclePanel(nullptr);
    delete CyclePanel.data();
  }
  CyclePanel = nullptr;
}

// The cast relies on ModuleIndex 0 standing for a TPanelInterDir alone. The result is null without
// a panel or with another module's panel, so the Spanivo commands test it before use.
TPanelInterDir* TForm_CadreDir::IntervalPanel() const {
  return CyclePanel && CyclePanel->ModuleIndex == 0 ? static_cast<TPanelInterDir*>(CyclePanel.data()) : nullptr;
}

// Starts the chosen module afresh: the old cycle panel is freed and the bars are hidden first,
// then that module's cycle bar is shown and its help context set. The cycle itself comes later,
// from a command on that bar.
void TForm_CadreDir::ComboBox1Change() {
  FreeCyclePanel();
  HideModuleBars();
  const int module = ComboBox1->currentIndex();
  Action1->setEnabled(module >= 0);
  switch (module) {
    case 0:
      InterBar->show();
      helpContext_ = 52;
      rpliques1->setEnabled(false);
      break;
    case 1:
      IntonBar->show();
      helpContext_ = 53;
      rpliques1->setEnabled(true);
      break;
    case 2:
      MeloBar->show();
      helpContext_ = 54;
      rpliques1->setEnabled(true);
      break;
    case 3:
      RythmoBar->show();
      helpContext_ = 55;
      rpliques1->setEnabled(false);
      break;
    // With no module chosen the bars stay hidden and the Action menu disabled, while ModuleIndex
    // and the welcome panel keep their former state.
    default: return;
  }
  ModuleIndex = static_cast<uint8_t>(module);
  ImportForm->ClearChoice();
  ShowWelcome(false);
}

void TForm_CadreDir::ReplicasClick() {
  // Replicas are offered for Justavo and Cantabo only, and the panel must be of the module in
  // force.
  if ((ModuleIndex == 1 || ModuleIndex == 2) && CyclePanel && CyclePanel->ModuleIndex == ModuleIndex)
    CyclePanel->EmitReplicas();
}

// Runs an Action menu command by clicking the button that does the same work. Qt ignores click on
// a disabled button, so the menu obeys the state of the bar. The index is not checked here and
// must be 0 to 4.
void TForm_CadreDir::ActionItem(int which) {
  if (ModuleIndex == 1) {
    Intonation->ActionItem(which);
    return;
  }
  if (ModuleIndex == 2) {
    QToolButton* const melody[] = {MeloBars->ToolButton29, MeloBars->ToolButton31, MeloBars->ToolButton32,
                                   MeloBars->ToolButton34, MeloBars->ToolButton35};
    melody[which]->click();
    return;
  }
  if (ModuleIndex == 3) {
    QToolButton* const rhythm[] = {ToolButton40, ToolButton42, ToolButton43, ToolButton45, ToolButton46};
    rhythm[which]->click();
    return;
  }
  if (ModuleIndex != 0) return;
  QToolButton* const buttons[] = {ToolButton1, ToolButton15, ToolButton16, ToolButton18, ToolButton19};
  buttons[which]->click();
}

MsgResult TForm_CadreDir::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgCycleSaved:
      // lParam holds the address of a QString with the cycle's name, or 0. The same address is
      // passed on to the panel, so the sender has to keep the string alive until this returns.
      if (lParam) TellDone(CycleSavedText(*reinterpret_cast<const QString*>(lParam)));
      if (CyclePanel) SendWindowMessage(HandleOf(CyclePanel.data()), MsgCycleSaved, wParam, lParam);
      return 0;
    case MsgChildClosed:
      // For child numbers 9 and 10 the panel gets the message itself; for the others it is only
      // repainted.
      if ((wParam == 9 || wParam == 10) && CyclePanel)
        SendWindowMessage(HandleOf(CyclePanel.data()), msg, wParam, lParam);
      else if (CyclePanel)
        CyclePanel->update();
      return 0;
    case MsgStaffClick1:
    case MsgStaffClick2:
      // Both staff messages reach the panel as MsgStaffClick1, so it needs to handle only that
      // one.
      if (CyclePanel) SendWindowMessage(HandleOf(CyclePanel.data()), MsgStaffClick1, wParam, lParam);
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- base menu

bool TForm_CadreDir::SwitchToFolder(const QString& folder, QAction* item) {
  // After a failure the menu checks and the status text are left alone, and the false result lets
  // the caller put back a check that Qt has flipped.
  if (!data_.SwitchBase(folder)) {
    MessageDlg(QStringLiteral("L'opération a échoué"), DialogType::Warning, DialogButton::OK);
    return false;
  }
  (void)item;
  ShowBasePlace();
  return true;
}

void TForm_CadreDir::ShowBasePlace() {
  const TBasePlace place = data_.Place();
  ShowBaseText(data_.PlaceText());
  // OnNetwork and the three checks are all derived from the data module's place, so they agree
  // with one another. Call this after a switch of the base.
  OnNetwork = place != TBasePlace::Local;
  BaseLocale->setChecked(place == TBasePlace::Local);
  BaseDesignee->setChecked(place == TBasePlace::Designated);
  BaseAutre->setChecked(place == TBasePlace::Other);
}

void TForm_CadreDir::BaseVocarislocale1Click() {
  {
    TScopedWaitCursor wait;
    ToolButton8Click();
    repaint();
    const bool done = SwitchToFolder(GetLocalBaseDir(), BaseLocale);
    // After a success ShowBasePlace has already set the checks; after a failure the one Qt flipped
    // goes back to what OnNetwork says.
    if (!done) BaseLocale->setChecked(!OnNetwork);
  }
  ShowWelcome(true);
  if (data_.IsValidBaseFolder(data_.NetworkFolderText)) BaseDesignee->setVisible(true);
}

void TForm_CadreDir::BaseREgClick() {
  // Qt has already flipped this item's own check, so its former state is read from the other two.
  // On the local base it comes out false and the switch goes on; on the designated base it comes
  // out true and the next test returns.
  const bool wasDesignated = !BaseLocale->isChecked() && !BaseAutre->isChecked();
  BaseDesignee->setChecked(wasDesignated);
  if (!(!OnNetwork || BaseAutre->isChecked())) return;
  TScopedWaitCursor wait;
  const QString folder = data_.NetworkFolderText;
  if (!data_.IsValidBaseFolder(folder)) {
    MessageDlg(QStringLiteral("Répertoire non valide"), DialogType::Warning, DialogButton::OK);
    return;
  }
  SwitchToFolder(folder, BaseDesignee);
  ShowWelcome(true);
}

void TForm_CadreDir::BaseChangeClick() {
  // The same reasoning for the third item: being on the network but not on the designated base
  // means it was already chosen, and the next test then returns without opening the chooser.
  BaseAutre->setChecked(OnNetwork && !BaseDesignee->isChecked());
  if (!(!OnNetwork || BaseDesignee->isChecked())) return;
  ToolButton8Click();
  const int result = OpenBaseFolderChooser(data_, this);
  // 0 is the result of a window closed without one of its buttons.
  if (result == TForm_ouline::ClosedUnchanged || result == TForm_ouline::HiddenUnchanged || result == 0) return;
  // The chooser has switched the data module when the folder held a base.
  if (QDir::cleanPath(data_.DataFolder) == QDir::cleanPath(NetworkBaseFolder) && data_.IsValidBaseFolder(NetworkBaseFolder)) {
    // cleanPath makes a folder written with and without a final slash compare equal. In this case
    // the chooser has done the switch and only the display is left to bring up to date; in the
    // last case the switch is made here.
    ShowBasePlace();
  } else if (!data_.IsValidBaseFolder(NetworkBaseFolder)) {
    MessageDlg(QStringLiteral("Répertoire non valide"), DialogType::Warning, DialogButton::OK);
  } else {
    SwitchToFolder(NetworkBaseFolder, BaseAutre);
  }
  ShowWelcome(true);
}

// ---------------------------------------------------------------- repair menu

void TForm_CadreDir::ReportRepair(int count) {
  MessageDlg(RepairReportText(count), DialogType::Information, DialogButton::OK);
}

void TForm_CadreDir::CorrectionClick() {
  const QString q = QStringLiteral("Des schémas créés avec une ancienne version de ce programme ont\r") +
                    CadreDirText(kRepairQuestionTail);
  if (MessageDlg(q, DialogType::Information, DialogButton::Yes | DialogButton::No) != mrYes) return;
  TScopedWaitCursor wait;
  const TRepairCount count = RepairRythmoCyclesInBase(data_.SchemaDataBase());
  // A repair the base refused (replaced or held) changed nothing: never said as found sound.
  if (!count.Valid) {
    MessageDlg(data_.BaseBusyText(), DialogType::Warning, DialogButton::OK);
    return;
  }
  ReportRepair(count.Repaired);
}

void TForm_CadreDir::RepareRytShcemaFileClick() {
  const QString q = QStringLiteral("Des schémas créés avec une ancienne version de ce programme ont\r") +
                    CadreDirText(kRepairQuestionTail);
  if (MessageDlg(q, DialogType::Information, DialogButton::Yes | DialogButton::No) != mrYes) return;
  QString path;
  if (!OpenSchemaFileDialog(*Organiser, path, ChooseShmFile)) return;
  EditImportedProperties = EditImportedCycleProperties;
  const TRepairCount count = RepairRythmoFile(path);
  if (!count.Valid) {
    MessageDlg(CadreDirText(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  ReportRepair(count.Repaired);
}

void TForm_CadreDir::RepareRythRytFileClick() {
  const QString q = QStringLiteral("Des fichiers d'échange de cadre directifs Pulsaro\rcréés avec une ancienne version "
                                   "de ce programme ont\r") +
                    CadreDirText(kRepairQuestionTail);
  if (MessageDlg(q, DialogType::Information, DialogButton::Yes | DialogButton::No) != mrYes) return;
  // ChooseRitFile, when set, supplies the path in place of the file dialog, as ChooseIteSaveFile
  // and ChooseIteOpenFile do for Spanivo files. An empty path is taken as a cancelled choice.
  const QString path = ChooseRitFile ? ChooseRitFile(this)
                                     : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                    QStringLiteral("Fichiers de Cadre Pulsaro (*.rit)"));
  if (path.isEmpty()) return;
  const TRepairCount count = RepairRythmoFile(path);
  // An invalid result is kept apart from a count of zero: the first means the file could not be
  // handled as an exchange file, the second that no error was met in it.
  if (!count.Valid) {
    MessageDlg(CadreDirText(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  MessageDlg(count.Repaired ? QStringLiteral("Le cadre Pulsaro a été rectifié dans le fichier externe")
                            : QStringLiteral("Aucune erreur détectée"),
             DialogType::Information, DialogButton::OK);
}

// ---------------------------------------------------------------- help

void TForm_CadreDir::Menu_HlpSommaireClick() { OpenHelpPage(PlancraftHelpFile(), 1); }
// helpContext_ follows what is in hand: 52 to 55 for the four modules, 51 after a new curriculum
// is started, or the panel's own number once an interval panel is adopted.
void TForm_CadreDir::Menu_ContextClick() { OpenHelpPage(PlancraftHelpFile(), helpContext_); }
void TForm_CadreDir::Apropos1Click() { ShowMessage(QStringLiteral("Plancraft\rversion " VOCARIS_SUITE_VERSION)); }

void TForm_CadreDir::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    int context = helpContext_;
    // The panel's context counts only while the focus is inside the panel and the panel has one; 0
    // stands for none.
    if (CyclePanel && CyclePanel->isAncestorOf(focusWidget()) && CyclePanel->HelpContext) context = CyclePanel->HelpContext;
    OpenHelpPage(PlancraftHelpFile(), context);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm_CadreDir::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open when the user chooses not to lose unsaved work.
  if (!ConfirmDiscard()) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---------------------------------------------------------------- interval cycles

TPanelInterDir* TForm_CadreDir::MakeIntervalPanel(const std::vector<TFlags25>& records, int count, int tempo,
                                                  bool direction) {
  // The panel is made here but not yet known to the window: AdoptPanel does that, and a caller can
  // prepare the panel in between.
  auto* panel = new TPanelInterDir(ClientArea, ableauSpanivo1->isChecked() ? 0 : 1, records, count, tempo, direction);
  panel->setGeometry(ClientArea->rect());
  return panel;
}

// Makes the panel the one in hand. The former one must have been freed, as CyclePanel is simply
// overwritten. An edit hides ConstructionBar through OnModified: the curriculum refers to a cycle
// by name, so an edited cycle has to be stored again before it can be added. LayOutGroups runs
// once the panel has its size and is shown.
void TForm_CadreDir::AdoptPanel(TPanelInterDir* panel) {
  CyclePanel = panel;
  SetCurrentCyclePanel(panel);
  panel->OnModified = [this] { ConstructionBar->hide(); };
  panel->ShowConstructionBar = [this](bool shown) { InterBuildBar->setVisible(shown); };
  panel->setGeometry(ClientArea->rect());
  panel->show();
  panel->LayOutGroups();
  helpContext_ = panel->HelpContext;
}

void TForm_CadreDir::ToolButton1Click() {
  InterBuildBar->show();
  NewIntervalCycle();
  ShowWelcome(false);
}

void TForm_CadreDir::NewIntervalCycle() {
  TPanelInterDir* panel = IntervalPanel();
  if (panel) {
    // An interval panel already there is reset and kept; a panel of another module is freed and
    // replaced. The lines after this branch serve both cases.
    panel->ResetAsNew(ableauSpanivo1->isChecked() ? 0 : 1);
  } else {
    FreeCyclePanel();
    TFlags25 all{};
    // The single first group starts with entries 1 to 12 set; entry 0 and those above 12 stay 0.
    for (int i = 1; i <= 12; ++i) all[i] = 1;
    panel = MakeIntervalPanel({all}, 1, 0, false);
    panel->TimeLimit->FillChoices();
    AdoptPanel(panel);
  }
  CycleComment.clear();
  ConstructionBar->hide();
  panel->show();
  ModuleIndex = 0;
  // A new cycle counts as unsaved from the start, so ConfirmDiscard asks about it even before the
  // first edit.
  panel->State = TDirPanel::StateNew;
  panel->InCurriculum = false;
  panel->ShowAsModified();
  panel->CheckComplete();
}

void TForm_CadreDir::ToolButton10Click() {
  if (TPanelInterDir* panel = IntervalPanel()) panel->AddGroup();
}

void TForm_CadreDir::ToolButton12Click() {
  if (TPanelInterDir* panel = IntervalPanel()) panel->RemoveLastGroup();
}

// Hands the cycle, a proposed name and the comment to the save dialog. Only when Prepare reports
// success is the panel marked as stored and the bar shown whose button adds it to the curriculum.
void TForm_CadreDir::ToolButton16Click() {
  TPanelInterDir* panel = IntervalPanel();
  if (!panel) return;
  TExchangeCycle cycle;
  cycle.Module = 0;
  {
    TScopedWaitCursor wait;
    cycle.Inter = panel->CycleRow(true);
  }
  SaveDial->Edit1->setText(CadreDirProposedName(panel->TitleText()));
  SaveDial->StatusBar1->setText(StatusText());
  SaveDial->Memo1->setPlainText(CycleComment.join(QLatin1Char('\n')));
  if (SaveDial->Prepare(0, true, cycle)) {
    panel->State = TDirPanel::StateStored;
    ConstructionBar->show();
  }
}

void TForm_CadreDir::ToolButton15Click() {
  ImportIntervalCycleFromBase();
  ShowWelcome(false);
}

void TForm_CadreDir::ImportIntervalCycleFromBase() {
  if (!data_.SchemaDataBase().isOpen()) {
    ShowMessage(data_.BaseBusyText());
    return;
  }
  ImportForm->SetDataSource(1);
  CycleComment.clear();
  ImportForm->StatusBar1->setText(StatusText());
  // Entry digits count modules from 1 while ModuleIndex counts from 0, so the curriculum's Spanivo
  // cycles are those with digit 1.
  QStringList own;
  if (Curriculum)
    for (const QString& entry : Curriculum->Cadres)
      if (ModuleDigitOfEntry(entry) == 1) own << CycleNameFromEntry(entry);
  ImportForm->CurriculumCycles = own;
  // 3 is the result for a chosen cycle; with another result the panel in hand stays.
  if (ExecDialog(*ImportForm) != 3) return;
  // Held in an optional so that the wait cursor can be ended before the message on the failing
  // path.
  std::optional<TScopedWaitCursor> wait(std::in_place);
  const std::optional<TInterCycleRow> row = ReadInterCycle(data_.SchemaDataBase(), ImportForm->ChosenName());
  // The comment is read only if the row was found, so the one test below covers both failures. It
  // stands before FreeCyclePanel, and a failed read therefore leaves the former panel on screen.
  const std::optional<QStringList> comment = row ? ReadCycleComment(data_.SchemaDataBase(), 0, row->Nom) : std::nullopt;
  if (!comment) {
    wait.reset();
    SayCycleNotImported(data_, ImportForm->ChosenName());
    return;
  }
  CycleComment = *comment;
  FreeCyclePanel();
  const std::vector<TFlags25> records = GroupWordsToFlagSets(row->CountGroup, UnpackGroupWords(row->DataGroup));
  TPanelInterDir* panel = MakeIntervalPanel(records, row->CountGroup, row->Tempo, row->Sens);
  AdoptPanel(panel);
  panel->LoadCycle(*row);
  panel->SetTitleText(row->Nom);
  panel->CycleName = row->Nom;
  panel->State = TDirPanel::StateStored;
  InterBuildBar->setVisible(!row->Sens);
  // This cycle exists in the base under its name, so it can be added to the curriculum at once.
  // The import from a file hides this bar instead.
  ConstructionBar->show();
  panel->CheckComplete();
}

void TForm_CadreDir::ToolButton19Click() { SaveIntervalCycleToFile(); }

void TForm_CadreDir::SaveIntervalCycleToFile() {
  TPanelInterDir* panel = IntervalPanel();
  if (!panel) return;
  QString name = CadreDirProposedName(panel->TitleText()), description;
  if (!FileDesigner->Ask(QStringLiteral("Enregistrer dans un fichier"), 0, name, description, true)) return;
  const QString proposed = name + QStringLiteral(".ite");
  const QString path = ChooseIteSaveFile ? ChooseIteSaveFile(this, proposed)
                                         : QFileDialog::getSaveFileName(this, QString(), proposed,
                                                                        QStringLiteral("Fichiers de Cadre Spanivo (*.ite)"));
  if (path.isEmpty()) return;
  TExchangeCycle cycle;
  cycle.Module = 0;
  cycle.Inter = panel->CycleRow(false);
  // Replaces the name the panel gave with the one settled above, which the proposed file name and
  // the final message use too.
  cycle.Inter.Nom = name;
  cycle.Description = description;
  cycle.Comment = CycleComment;
  QString error;
  if (!WriteExchangeFile(path, OneCycleFileLines(cycle), &error))
    MessageDlg(error.isEmpty() ? QStringLiteral("L'opération a échoué") : error, DialogType::Warning, DialogButton::OK);
  else
    TellDone(SavedInFileText(name, path));
}

void TForm_CadreDir::ToolButton18Click() { ImportIntervalCycleFromFile(); }

// Opens a cycle from a file without storing it in the base. The file is read and checked, and the
// name dialog answered, before FreeCyclePanel, so a bad file or a refusal leaves the former panel
// in place.
void TForm_CadreDir::ImportIntervalCycleFromFile() {
  const QString path = ChooseIteOpenFile ? ChooseIteOpenFile(this)
                                         : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                        QStringLiteral("Fichiers de Cadre Spanivo (*.ite)"));
  if (path.isEmpty()) return;
  InterBuildBar->show();
  std::optional<TExchangeCycle> cycle;
  {
    TScopedWaitCursor wait;
    CycleComment.clear();
    if (const auto lines = ReadExchangeFile(path)) cycle = ReadOneCycleFile(0, *lines);
  }
  if (!cycle) {
    MessageDlg(CadreDirText(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  QString name = cycle->Inter.Nom, description = cycle->Description;
  if (!FileDesigner->Ask(QStringLiteral("Importer depuis un fichier"), 0, name, description, false)) return;
  TScopedWaitCursor wait;
  CycleComment = cycle->Comment;
  FreeCyclePanel();
  const TInterCycleRow& row = cycle->Inter;
  const std::vector<TFlags25> records = GroupWordsToFlagSets(row.CountGroup, UnpackGroupWords(row.DataGroup));
  TPanelInterDir* panel = MakeIntervalPanel(records, row.CountGroup, row.Tempo, row.Sens);
  AdoptPanel(panel);
  panel->LoadCycle(row);
  // The mark after the name tells the user that the base does not hold this cycle;
  // CadreDirProposedName cuts it off again when a name is proposed. State says stored nonetheless,
  // so leaving the cycle unedited raises no question, and ConstructionBar stays hidden until the
  // cycle is saved to the base.
  panel->SetTitleText(name + QStringLiteral("\rnon enregistré"));
  panel->State = TDirPanel::StateStored;
  InterBuildBar->setVisible(!row.Sens);
  ConstructionBar->hide();
  ShowWelcome(false);
  panel->CheckComplete();
}

// ---------------------------------------------------------------- curriculum commands

bool TForm_CadreDir::ConfirmDiscard() {
  // A curriculum without cycles has nothing to lose, whatever its State. StateLoaded also stands
  // for a curriculum just saved, as NoteCurriculumSaved sets it.
  const bool curriculumUnsaved = Curriculum && Curriculum->CadreCount > 0 && Curriculum->State != TShemaDirecteur::StateLoaded;
  const bool cycleUnsaved = CyclePanel && CyclePanel->State != TDirPanel::StateStored;
  // With nothing unsaved the answer is yes without a question. Nothing is discarded here; that is
  // left to the caller once it gets true.
  if (!curriculumUnsaved && !cycleUnsaved) return true;
  const char* text = curriculumUnsaved && cycleUnsaved ? kDiscardBoth : curriculumUnsaved ? kDiscardCurriculum : kDiscardCycle;
  return MessageDlg(CadreDirText(text), DialogType::Warning, DialogButton::Yes | DialogButton::No) == mrYes;
}

// Leaves an empty curriculum in either case. An existing object is cleared and kept, so the
// pointer given to ShemaList stays good. A caller that only needs one to exist has to test
// Curriculum first, or its cycles are lost.
void TForm_CadreDir::EnsureCurriculum() {
  if (Curriculum) Curriculum->Clear();
  else Curriculum = std::make_unique<TShemaDirecteur>();
}

// To be called after a change to the curriculum's cycles. The list dialog must be given the
// curriculum before it can fill its grid from it.
void TForm_CadreDir::FillCycleGrid() {
  ShemaList->Prepare(Curriculum.get());
  ShemaList->FillGrid();
}

void TForm_CadreDir::MarkCurriculumLabelModified() {
  // A curriculum never saved has no name to call modified: it stays "not saved".
  if (Label_Schema->text().compare(QString::fromUtf8(kNotSaved), Qt::CaseInsensitive) != 0 && Curriculum &&
      !Curriculum->Name.isEmpty())
    Label_Schema->setText(Curriculum->Name + QStringLiteral(" modifié"));
}

void TForm_CadreDir::ToolButton8Click() {
  // A curriculum with cycles is emptied once the user agrees, and a refusal stops the whole
  // command. Without cycles this step is skipped and only the bars, the panel and the help context
  // change.
  if (Curriculum && Curriculum->CadreCount > 0) {
    if (!ConfirmDiscard()) return;
    Curriculum->Clear();
    Curriculum->Name.clear();
    Curriculum->State = TShemaDirecteur::StateNew;
    Curriculum->Locked = false;
    FillCycleGrid();
    Label_Schema->setText(QString::fromUtf8(kNotSaved));
  }
  PropertiesBar->hide();
  ComboBox1->show();
  ComboBox1Change();
  if (ComboBox1->currentIndex() < 0) FreeCyclePanel();
  // Set last, since ComboBox1Change puts the module's own context here when one is chosen.
  helpContext_ = 51;
}

void TForm_CadreDir::ToolButton2Click() { OpenCurriculumFromBase(); }

void TForm_CadreDir::OpenCurriculumFromBase() {
  if (!ConfirmDiscard()) return;
  {
    TScopedWaitCursor wait;
    // From here on the cycle panel and the module bars are gone even if the explorer is then
    // cancelled; the curriculum is kept until a choice is made.
    FreeCyclePanel();
    HideModuleBars();
    repaint();
    if (!data_.SchemaDataBase().isOpen()) {
      // The wait cursor is lifted while the message is up and set again afterwards, so that the
      // override cursors still pair up when the scope ends.
      QApplication::restoreOverrideCursor();
      ShowMessage(data_.BaseBusyText());
      QApplication::setOverrideCursor(Qt::WaitCursor);
      return;
    }
  }
  ShemaExplor->StatusBar1->setText(StatusText());
  if (ExecDialog(*ShemaExplor) != 4) return;
  // Reached only with 4, the result for a chosen curriculum. The old content has to be cleared
  // before LoadFromCadres brings in the new.
  EnsureCurriculum();
  Curriculum->State = TShemaDirecteur::StateLoaded;
  Curriculum->LoadFromCadres(ShemaExplor->ChosenName, ShemaExplor->ChosenCadres, ShemaExplor->ChosenComment,
                             ShemaExplor->ChosenInstruments);
  Curriculum->Locked = ShemaExplor->ChosenLocked;
  FillCycleGrid();
  Label_Schema->setText(Curriculum->Name);
  // The module list is put away while a loaded curriculum is looked at; ToolButton57Click brings
  // it back when the user goes on building.
  ComboBox1->hide();
  PropertiesBar->show();
  ShowWelcome(true);
}

void TForm_CadreDir::ToolButton64Click() { MergeCurriculumFromBase(); }

// Adds the chosen curriculum to the one in hand where OpenCurriculumFromBase replaces it, and
// marks the result modified so that ConfirmDiscard asks before it is dropped. Without a curriculum
// in hand the choice has no effect.
void TForm_CadreDir::MergeCurriculumFromBase() {
  FreeCyclePanel();
  HideModuleBars();
  if (!data_.SchemaDataBase().isOpen()) return;
  ShemaExplor->StatusBar1->setText(StatusText());
  if (ExecDialog(*ShemaExplor) != 4 || !Curriculum) return;
  Curriculum->State = TShemaDirecteur::StateModified;
  Curriculum->Merge(ShemaExplor->ChosenName, ShemaExplor->ChosenCadres, ShemaExplor->ChosenComment,
                    ShemaExplor->ChosenInstruments);
  FillCycleGrid();
  MarkCurriculumLabelModified();
  ComboBox1->hide();
  PropertiesBar->show();
}

void TForm_CadreDir::ToolButton57Click() {
  ComboBox1->show();
  ComboBox1Change();
  if (ComboBox1->currentIndex() < 0) FreeCyclePanel();
  // Going on with the construction counts as a change by itself, before a cycle is added.
  if (Curriculum) Curriculum->State = TShemaDirecteur::StateModified;
}

// Adds the cycle in hand to the curriculum by its module and name only, not by its content. An
// incomplete cycle is refused without a message. InCurriculum is set afterwards, so a second click
// asks before the same cycle is added twice.
void TForm_CadreDir::ToolButton52Click() {
  if (!CyclePanel || !CyclePanel->Complete) return;
  if (CyclePanel->InCurriculum &&
      MessageDlg(QStringLiteral("Ce Cadre directif est déjà intégré dans ce Schéma directeur\rÊtes-vous sûr de vouloir "
                                "le redoubler ?"),
                 DialogType::Warning, DialogButton::Yes | DialogButton::Cancel) != mrYes)
    return;
  if (!Curriculum) EnsureCurriculum();
  Curriculum->AddCycle(CyclePanel->ModuleIndex, CyclePanel->CycleName);
  // A kept curriculum with one more cycle has something to lose again.
  if (Curriculum->State == TShemaDirecteur::StateLoaded) Curriculum->State = TShemaDirecteur::StateModified;
  CyclePanel->InCurriculum = true;
  FillCycleGrid();
  MarkCurriculumLabelModified();
  CyclePanel->ShowAsAdded();
}

// Serves both "Organiser le Schéma" and "Voir et Modifier le Schéma". The grid is filled afresh at
// each opening, and a result of 4 is the one that marks the curriculum's label as modified.
void TForm_CadreDir::ToolButton54Click() {
  if (!Curriculum) return;
  ShemaList->Prepare(Curriculum.get());
  ShemaList->FillGrid();
  ShemaList->Label_Name->setText(Curriculum->Name);
  if (Curriculum->State == TShemaDirecteur::StateModified) ShemaList->MarkModified();
  ShemaList->StatusBar1->setText(StatusText());
  if (ExecDialog(*ShemaList) == 4) MarkCurriculumLabelModified();
}

void TForm_CadreDir::ToolButton3Click() {
  if (!Curriculum || Curriculum->CadreCount < 1) {
    MessageDlg(NoCycleToStoreText(), DialogType::Information, DialogButton::OK);
    return;
  }
  SaveSchema->StatusBar1->setText(StatusText());
  SaveSchema->StatusBar1->show();
  // The last argument picks the destination: 0 for the base here, 1 for a file in
  // ToolButton7Click.
  SaveSchema->Prepare(Curriculum->Name, Curriculum.get(), 0);
  NoteCurriculumSaved();
  if (!Curriculum->Name.isEmpty()) Label_Schema->setText(Curriculum->Name);
}

void TForm_CadreDir::ToolButton59Click() { ToolButton3Click(); }

void TForm_CadreDir::NoteCurriculumSaved() {
  // Runs after SaveSchema->Prepare and takes an empty DoneText to mean that nothing was stored, so
  // State is then left alone. Curriculum must exist, which both callers have tested.
  if (SaveSchema->DoneText.isEmpty()) return;
  // Kept in the base or in a file: nothing is lost any more until the next change.
  Curriculum->State = TShemaDirecteur::StateLoaded;
  TellDone(SaveSchema->DoneText);
}

void TForm_CadreDir::ToolButton7Click() {
  if (!Curriculum || Curriculum->CadreCount < 1) {
    MessageDlg(NoCycleToStoreText(), DialogType::Information, DialogButton::OK);
    return;
  }
  // The status line tells which base is in use, which has no bearing on a file. ToolButton3Click
  // shows it again, as the two commands share the dialog.
  SaveSchema->StatusBar1->hide();
  SaveSchema->Prepare(Curriculum->Name, Curriculum.get(), 1);
  NoteCurriculumSaved();
  if (!Curriculum->Name.isEmpty()) Label_Schema->setText(Curriculum->Name);
}

void TForm_CadreDir::ToolButton5Click() {
  ImportCurriculumFromFile();
  ShowWelcome(true);
}

// Brings in a curriculum with its cycles in four stages: the file is read and checked whole; the
// cycle blocks are stored in the base one by one, and their entries kept, renamed or dropped by
// the outcome; the curriculum's own name is settled; and its record is inserted. The grid and the
// label change only after the insertion. A refusal at one of the naming questions ends the import
// at that point.
void TForm_CadreDir::ImportCurriculumFromFile() {
  if (!ConfirmDiscard()) return;
  FreeCyclePanel();
  HideModuleBars();
  QString path;
  const bool chosen = OpenSchemaFileDialog(*Organiser, path, ChooseShmFile);
  EditImportedProperties = EditImportedCycleProperties;
  if (!chosen) return;
  repaint();
  // The whole file is checked before anything is stored.
  std::optional<TShmFile> file;
  {
    TScopedWaitCursor wait;
    if (const auto lines = ReadExchangeFile(path)) file = ReadShmFile(*lines);
  }
  if (!file) {
    MessageDlg(CadreDirText(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  QSqlDatabase schema = data_.SchemaDataBase();
  const std::optional<QString> storedName = FindStoredName(schema, QStringLiteral("ShemasDirector"), file->Name);
  QStringList entries = file->Cadres;
  int removed = 0, renamed = 0;
  // Blocks come in entry order, one for each entry of a module with a table.
  int g = 0;
  auto nextModuleEntry = [&entries](int from) {
    // Steps over entries whose digit is outside 1 to 4, as they have no block. With digits 1, 7, 3
    // the index goes from 0 to 2. The list is captured by reference, so the search sees the
    // removals made in the loop.
    while (from < entries.size() && (ModuleDigitOfEntry(entries[from]) < 1 || ModuleDigitOfEntry(entries[from]) > 4))
      ++from;
    return from;
  };
  g = nextModuleEntry(0);
  for (const TShmBlock& block : file->Blocks) {
    // Blocks left over once the entries run out have nothing to be matched with.
    if (g >= entries.size()) break;
    if (block.Missing) {
      MessageDlg(CadreDirText(kMissingCycleLine), DialogType::Information, DialogButton::OK);
      entries.removeAt(g);
      // The removal moves the next entry into place g, so the search starts again at g itself;
      // after a kept entry it goes on from g + 1.
      g = nextModuleEntry(g);
      continue;
    }
    // Handed to SaveImportedCycle to settle a cycle from the file that meets one already stored.
    // The answer is the user's choice in SchemaDialog.
    auto clash = [this](const TExchangeCycle& fromFile, const TDuplicateCycle& existing) {
      return SchemaDialog
          ->AskImportedCycleSolution(fromFile.Module, existing.ExistingName, fromFile.Name(), existing.ObjectivesEqual,
                                     existing.NamesEqual)
          .Choice;
    };
    const std::optional<QString> name = SaveDial->SaveImportedCycle(block.Header, block.Lines, EditImportedProperties, clash);
    // Four outcomes: no name at all drops the entry, the refusal marker drops it too, another name
    // renames it, and an empty name or the cycle's own leaves it as it is. The marker is tested
    // inside this branch because it arrives as a name that differs.
    if (name && !name->isEmpty() && *name != block.Cycle.Name()) {
      if (*name == QLatin1String(kRefusedCycleMarker)) {
        entries.removeAt(g);
        ++removed;
        g = nextModuleEntry(g);
        continue;
      }
      QString& entry = entries[g];
      // Keeps the entry up to and including its first % and replaces what follows: an entry ending
      // in %Gamme becomes one ending in %Gamme~1 when the cycle was stored under that name.
      entry = entry.left(entry.indexOf(QLatin1Char('%')) + 1) + *name;
      ++renamed;
    } else if (!name) {
      entries.removeAt(g);
      ++removed;
      g = nextModuleEntry(g);
      continue;
    }
    g = nextModuleEntry(g + 1);
  }
  // Tested before EnsureCurriculum, so the curriculum in hand is still there when nothing could be
  // imported.
  if (entries.isEmpty()) {
    MessageDlg(QStringLiteral("Le contenu des cadres directifs de ce schéma n'a pas été trouvé dans le fichier\rni dans "
                              "la Base Locale.\rCe schema étant sans Cadre il ne sera pas importé."),
               DialogType::Warning, DialogButton::OK);
    return;
  }
  EnsureCurriculum();
  Curriculum->State = TShemaDirecteur::StateLoaded;
  // The third argument is 0 for a name already found in the base, and 1 for a free name where
  // cycles were dropped or renamed. With neither, no question is put.
  if (storedName) {
    if (!SchemaDialog->AskImportedSchemaSolution(file->Name, *storedName, 0, removed, renamed).Answered) return;
  } else if (removed > 0 || renamed > 0) {
    if (!SchemaDialog->AskImportedSchemaSolution(file->Name, file->Name, 1, removed, renamed).Answered) return;
  }
  QString name = file->Name;
  QString proposal;
  // True means that the name is taken and that proposal holds another one, which the user has to
  // accept before it is used.
  if (data_.FreeRecordName(QStringLiteral("ShemasDirector"), QStringLiteral("Nom"), proposal, name)) {
    if (MessageDlg(CadreDirText(kImportedNameTakenQuestion).arg(name) + proposal, DialogType::Confirmation,
                   DialogButton::Yes | DialogButton::No) != mrYes)
      return;
    name = proposal;
  }
  // InsertSchemaRecord is given Curriculum itself, so the settled name and the remaining entries
  // must be loaded into it first.
  Curriculum->LoadFromCadres(name, JoinListLines(entries), JoinCommentLines(file->Comment),
                             JoinListLines(file->Instruments));
  if (!data_.Store().InsertSchemaRecord(*Curriculum)) {
    // A base file that was replaced gets its own message; other failures get the general one.
    MessageDlg(data_.ReplacedFile() ? data_.BaseBusyText() : QStringLiteral("L'opération a échoué"), DialogType::Warning,
               DialogButton::OK);
    return;
  }
  // Reached only once the record is in the base, so the label, the note and the bars speak of a
  // stored curriculum.
  FillCycleGrid();
  Label_Schema->setText(name);
  TellDone(CurriculumSavedText(name));
  ComboBox1->hide();
  PropertiesBar->show();
}

}  // namespace vocaris::plancraft
