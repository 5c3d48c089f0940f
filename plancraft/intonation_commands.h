#pragma once
// The intonation commands of the editor's main window: the intonation cycle
// bar (new cycle, import from and save in the base, import from and save in
// an .ito file), the activities bar with its four activities, the four bars
// that carry each activity's session limit, and the replicas of a cycle.
// They build and read the intonation panel.

#include <QObject>
#include <QRadioButton>
#include <QToolButton>
#include <array>
#include <functional>

#include "curriculum/exchange_files.h"
#include "plancraft/intonation_panel.h"

namespace vocaris::plancraft {

class TForm_CadreDir;
class TEditorBar;
class TDataModuleShemaDir;

// The limit a cycle stores for an activity: a time that is a part of a day
// (a non-zero duration under twelve hours) is a duration, anything else
// leaves the number.
TObjective IntonStoredLimit(double time, int count);
// A stored name shown as a title: a long name is broken onto two lines.
QString IntonTitleOfName(const QString& name);
// The activity code of the four activity buttons (the first in bit 7).
uint8_t IntonActivityCode(const std::array<bool, 4>& checked);

constexpr const char* kIntonNoActivityText =
    "Vous devez sélectionner une activité pour valider ce cadre.\rCochez la case correspondant à l'activité choisie";
constexpr const char* kIntonNotesNotFixedText =
    "La note de départ ainsi que les notes de la tessiture\rdoivent être fixées :\rPlacer les notes avec la souris "
    "puis cliquer dessus.\rCes trois notes sont en couleur lorsqu'elles sont fixées";

class TIntonationCommands : public QObject {
public:
  TIntonationCommands(TForm_CadreDir& window, TDataModuleShemaDir& data);

  // ---------------------------------------------------------- bars
  TEditorBar* CycleBar;
  TEditorBar* ActivitiesBar;
  std::array<TEditorBar*, 4> ActivityBars{};
  QToolButton *ToolButton13, *ToolButton20, *ToolButton21, *ToolButton23, *ToolButton24;
  std::array<QRadioButton*, 4> RadioButtons{};  // RadioButton1 .. RadioButton4
  void HideBars();
  // The bars in the order the window stacks them.
  QList<QWidget*> Bars() const;

  // ---------------------------------------------------------- commands
  void ToolButton13Click();  // Nouveau Cycle
  void ToolButton20Click();  // Importer depuis la Base
  void ToolButton21Click();  // Enregistrer dans la Base
  void ToolButton23Click();  // Importer depuis un Fichier
  void ToolButton24Click();  // Enregistrer dans un Fichier
  void RadioButtonClick(int activity);  // 0..3
  void NewIntonationCycle(const TIntonTransfer* loaded, int linesAbove, int linesBelow);
  void ImportIntonationCycleFromBase();
  void SaveIntonationCycleToFile();
  void ImportIntonationCycleFromFile();
  void EmitIntonationReplicas();
  // The "Action" menu's items (0 new .. 4 save in a file).
  void ActionItem(int which);

  TPanelIntonDir* Panel() const;
  // The activity checked on the activities bar (0..3), or -1.
  int ChosenActivity() const;
  // The cycle the panel shows, as the base (`forFile` false) or an .ito
  // file stores it. The panel's name is not set.
  TExchangeCycle CycleOfPanel(bool forFile) const;

  // File choosers; tests replace them.
  std::function<QString(QWidget*, const QString& proposed)> ChooseItoSaveFile;
  std::function<QString(QWidget*)> ChooseItoOpenFile;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool CheckCycleComplete() const;
  void ShowCycle(const TIntonCycleRow& row, const TObjective& limit);
  void SetActivities(uint8_t code);
  void ShowActivityBar(int activity);

  TForm_CadreDir& w_;
  TDataModuleShemaDir& data_;
};

}  // namespace vocaris::plancraft
