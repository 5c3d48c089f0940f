#pragma once
// The curriculum editor's main window: the curriculum and module tool bars,
// one cycle panel at a time, the in-memory curriculum, the base in use, the
// menus, the routing of the dialogs' messages to the cycle panel, the repair
// menu and the help.

#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "curriculum/curriculum_model.h"
#include "curriculum/exchange_files.h"
#include "platform/messages.h"

class QHBoxLayout;

namespace vocaris::plancraft {

class TDataModuleShemaDir;
class TDirPanel;
class TPanelInterDir;
class TPanelMeloDir;
struct TMeloCommandBars;
struct TMeloCycleState;
class TPanelRytDir;
class TForm_SaveDial;
class TForm_SaveSchema;
class TForm_ShemaOrganize;
class TForm_ShemaList;
class TForm_ShemaExplor;
class TForm_FileDesingner;
class TForm_Schemadialog;
class TForm2;
class TForm_CadreViewer;
class TIntonationCommands;

// A cool bar of the editor: a coloured band with its caption and flat,
// captioned buttons.
class TEditorBar : public QFrame {
public:
  TEditorBar(const QColor& colour, const QString& caption, QWidget* parent);
  QToolButton* AddButton(const QString& text, const QString& hint = QString());
  void AddWidget(QWidget* w);
  void AddStretch();
  QLabel* Caption;

private:
  QHBoxLayout* layout_;
};

class TForm_CadreDir : public QWidget, public TMessageReceiver {
public:
  explicit TForm_CadreDir(TDataModuleShemaDir& data, QWidget* parent = nullptr);
  ~TForm_CadreDir() override;

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;

  // ---------------------------------------------------------- window
  void HideModuleBars();
  void ComboBox1Change();
  void ShowWelcome(bool shown);
  QString StatusText() const;
  // Says in the status line that a save or an export went through.
  void TellDone(const QString& text);
  // The window's help contexts are topics of the editor's own help
  // (kPlancraftHelp, or its English pages for an English interface).
  void SetHelpContext(int context) { helpContext_ = context; }
  int HelpContext() const { return helpContext_; }

  // ---------------------------------------------------------- base menu
  void BaseVocarislocale1Click();
  void BaseREgClick();
  void BaseChangeClick();

  // ---------------------------------------------------------- repair menu
  void CorrectionClick();
  void RepareRytShcemaFileClick();
  void RepareRythRytFileClick();

  // ---------------------------------------------------------- help
  void Menu_HlpSommaireClick();
  void Menu_ContextClick();
  void Apropos1Click();

  // ---------------------------------------------------------- replicas
  // The current intonation or melody panel's replica command.
  void ReplicasClick();

  // ---------------------------------------------------------- interval cycle commands
  void ToolButton1Click();   // Nouveau Cycle
  void ToolButton10Click();  // Ajouter un groupe de progression
  void ToolButton12Click();  // Retirer un groupe de progression
  void ToolButton16Click();  // Enregistrer dans la Base
  void ToolButton15Click();  // Importer depuis la Base
  void ToolButton19Click();  // Enregistrer dans un Fichier
  void ToolButton18Click();  // Importer depuis un Fichier
  void NewIntervalCycle();
  void ImportIntervalCycleFromBase();
  void SaveIntervalCycleToFile();
  void ImportIntervalCycleFromFile();

  // ---------------------------------------------------------- melody cycle commands (melody_commands.cpp)
  void ToolButton29Click();  // Nouveau Cycle
  void ToolButton31Click();  // Importer depuis la Base
  void ToolButton32Click();  // Enregistrer dans la Base
  void ToolButton34Click();  // Importer depuis un Fichier
  void ToolButton35Click();  // Enregistrer dans un Fichier
  void MeloVoicesClick(int voices);  // "1  voix" ... "4  voix"
  void MeloReplicasClick();
  TPanelMeloDir* MelodyPanel() const;
  TMeloCommandBars* MeloBars = nullptr;
  std::function<QString(QWidget*, const QString& proposed)> ChooseMloSaveFile;
  std::function<QString(QWidget*)> ChooseMloOpenFile;
  // ---------------------------------------------------------- rhythm cycle commands
  void ToolButton40Click();  // Nouveau Cycle
  void ToolButton42Click();  // Importer depuis la Base
  void ToolButton43Click();  // Enregistrer dans la Base
  void ToolButton45Click();  // Importer depuis un Fichier
  void ToolButton46Click();  // Enregistrer dans un Fichier
  void ToolButton47Click();  // Construire un Modèle de progression
  void ToolButton49Click();  // Retirer un Modèle de progression
  void ToolButton51Click();  // Importer un Modèle de progression
  TPanelRytDir* NewRhythmPanel();
  TPanelRytDir* RhythmPanel() const;
  TEditorBar *RythmoBuildBar, *RythmoSessionsBar;
  QToolButton *ToolButton40, *ToolButton42, *ToolButton43, *ToolButton45, *ToolButton46;
  QToolButton *ToolButton47, *ToolButton49, *ToolButton51;
  std::function<QString(QWidget*, const QString& proposed)> ChooseRitSaveFile;

  // ---------------------------------------------------------- curriculum commands
  bool ConfirmDiscard();
  void EnsureCurriculum();
  void ToolButton8Click();   // Nouveau Schéma
  void ToolButton2Click();   // Importer depuis la Base
  void ToolButton3Click();   // Enregistrer dans la Base
  void ToolButton5Click();   // Importer depuis un Fichier
  void ToolButton7Click();   // Enregistrer dans un Fichier
  void ToolButton52Click();  // Ajouter ce Cycle
  void ToolButton54Click();  // Organiser le Schéma
  void ToolButton57Click();  // Continuer la construction
  void ToolButton59Click();  // Enregistrer les modifications
  void ToolButton64Click();  // Fusionner un autre schéma
  void OpenCurriculumFromBase();
  void MergeCurriculumFromBase();
  void ImportCurriculumFromFile();

  // ---------------------------------------------------------- state
  std::unique_ptr<TShemaDirecteur> Curriculum;
  QPointer<TDirPanel> CyclePanel;
  uint8_t ModuleIndex = 0;
  bool EditImportedProperties = false;
  bool OnNetwork = false;
  QStringList CycleComment;

  TPanelInterDir* IntervalPanel() const;
  // The intonation cycle bar, activities bar and commands.
  TIntonationCommands* Intonation = nullptr;

  // File choosers; tests replace them.
  std::function<QString(QWidget*, const QString& proposed)> ChooseIteSaveFile;
  std::function<QString(QWidget*)> ChooseIteOpenFile;
  std::function<QString(QWidget*)> ChooseShmFile;
  std::function<QString(QWidget*)> ChooseRitFile;

  // ---------------------------------------------------------- dialogs, made with the window
  TForm_SaveDial* SaveDial;
  TForm_SaveSchema* SaveSchema;
  TForm_ShemaOrganize* Organiser;
  TForm_ShemaList* ShemaList;
  TForm_ShemaExplor* ShemaExplor;
  TForm_FileDesingner* FileDesigner;
  TForm_Schemadialog* SchemaDialog;
  TForm2* ImportForm;
  TForm_CadreViewer* Viewer;

  // ---------------------------------------------------------- controls
  QMenuBar* MainMenu;
  QMenu *Action1, *Affichage1, *Spanivo1, *BaseMenu, *Outil1, *Aide1;
  QAction *Nouveaucycle1, *ImporterdelaBase1, *Enregistrerdanslabase1, *Importerdunfichier1,
      *Enregistrerdansunfichier1, *rpliques1;
  QAction *ableauSpanivo1, *Casescocher1;
  QAction *BaseLocale, *BaseDesignee, *BaseAutre;
  QAction *Correction, *RepareShm, *RepareRit;
  QAction *Menu_HlpSommaire, *Menu_Context, *Apropos1;

  TEditorBar *CurriculumBar, *CurriculumBand2, *ConstructionBar, *PropertiesBar;
  TEditorBar *InterBar, *InterBuildBar;
  TEditorBar *IntonBar, *MeloBar, *RythmoBar;
  QToolButton *ToolButton8, *ToolButton2, *ToolButton3, *ToolButton5, *ToolButton7;
  QComboBox* ComboBox1;
  QLabel *Label_SchemaTitle, *Label_Schema;
  QToolButton *ToolButton52, *ToolButton54;
  QToolButton *ToolButton55, *ToolButton57, *ToolButton59, *ToolButton64;
  QToolButton *ToolButton1, *ToolButton15, *ToolButton16, *ToolButton18, *ToolButton19;
  QToolButton *ToolButton10, *ToolButton12;
  QWidget* ClientArea = nullptr;
  // Set once the welcome panel is built; the event filter sees the module
  // list's events before that.
  QFrame* WelcomePanel = nullptr;
  QLabel *WelcomeBaseLabel = nullptr, *WelcomeHelpLine = nullptr;
  QLabel* StatusBar1;
  QLabel* DoneNote;  // right of the status line: the last save or export that went through

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TIntonationCommands;
  void BuildMenus();
  void BuildBars();
  void BuildWelcome();
  void BuildRhythmBars();
  void ShowBaseText(const QString& text);
  // Says which base the data module works on and checks its item of the base menu.
  void ShowBasePlace();
  void FreeCyclePanel();
  void AdoptPanel(TPanelInterDir* panel);
  TPanelInterDir* MakeIntervalPanel(const std::vector<TFlags25>& records, int count, int tempo, bool direction);
  void ActionItem(int which);
  void FillCycleGrid();
  void MarkCurriculumLabelModified();
  // After the save dialog: a save that went through is said, and the
  // curriculum counts as kept.
  void NoteCurriculumSaved();
  bool SwitchToFolder(const QString& folder, QAction* item);
  void ReportRepair(int count);
  TPanelMeloDir* MakeMelodyPanel(int linesDown, int linesUp, const TMeloCycleState* loaded);
  void ShowMeloVoices(int voices);
  bool MeloCycleReady(const char* rangeText);

  TDataModuleShemaDir& data_;
  int helpContext_ = 51;
  bool welcomeHot_ = false;
};

// The name a cycle's title proposes for storing: without the marks the
// editor adds to it and without a "~N" suffix.
QString CycleNameProposal(const QString& title);

// The editor's one main window, while it exists.
extern TForm_CadreDir* Form_CadreDir;

}  // namespace vocaris::plancraft
