/*
 * Puts the questions that come up when an imported cycle or schema meets the base, and asks for a
 * name and description before a cycle goes to a file. The clash dialog builds its explanation as a
 * list of lines, rebuilds its radio buttons for the case at hand, runs modally and gives back a
 * numeric code. The order of the buttons fixes these codes: 3 is the first choice, 4 the second,
 * and so on, while 1 and 2 mean that nothing was applied. Storing, renaming or changing a cycle is
 * left to the caller, who acts on the answer.
 */
#include "plancraft/clash_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "plancraft/editor_help.h"
#include "curriculum/curriculum_model.h"
#include "plancraft/save_dialogs.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

// While false, an imported cycle whose time limits also match the existing one is settled without
// a question. It has no effect on cycles that differ in their limits, which are put to the user
// either way.
bool ReportExistingCycles = false;

namespace {

// Changes the Window role in a copy of the widget's own palette, so its other colours stay.
// Without the auto fill a child widget would not paint that background itself.
void ClashPaint(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

const QString kClashStars = QString(44, QLatin1Char('*'));

}  // namespace

TForm_Schemadialog::TForm_Schemadialog(QWidget* parent) : QDialog(parent) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Schéma directeur"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setFont(QFont(QStringLiteral("Liberation Sans"), 10));
  Memo1->setMinimumSize(560, 300);
  Panel_Bottom = new QWidget(this);
  Label_Solution = new QLabel(QStringLiteral("Solution choisie : "), Panel_Bottom);
  group_ = new QButtonGroup(this);
  choicesLayout_ = new QVBoxLayout;
  Button_Apply = new QPushButton(QStringLiteral("Appliquer"), Panel_Bottom);
  Button_Apply->setToolTip(QStringLiteral("Applique les instructions choisies à gauche"));
  Button_Refuse = new QPushButton(QStringLiteral("Refuser"), Panel_Bottom);
  auto* bottom = new QHBoxLayout(Panel_Bottom);
  auto* left = new QVBoxLayout;
  left->addWidget(Label_Solution);
  left->addLayout(choicesLayout_);
  bottom->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button_Apply);
  buttons->addWidget(Button_Refuse);
  bottom->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Panel_Bottom);
  connect(Button_Apply, &QPushButton::clicked, this, [this] { Button_ApplyClick(); });
  // 1 is also the value of QDialog::Accepted, so a caller has to compare the codes themselves and
  // must not read Accepted as agreement.
  connect(Button_Refuse, &QPushButton::clicked, this, [this] { done(1); });
}

// Replaces the buttons of the previous question, as one dialog can serve several. The list must
// not be empty, since its first entry is checked at the end; that default is code 3, which in both
// questions means not saving the import.
void TForm_Schemadialog::SetChoices(const QStringList& captions) {
  for (QRadioButton* b : Choices) {
    group_->removeButton(b);
    // Deleting a button also takes it out of the layout. The pointers left in Choices are dropped
    // just after the loop.
    delete b;
  }
  Choices.clear();
  for (const QString& caption : captions) {
    auto* b = new QRadioButton(caption, Panel_Bottom);
    group_->addButton(b);
    choicesLayout_->addWidget(b);
    Choices << b;
  }
  Choices.first()->setChecked(true);
}

// The button group is exclusive, so one button at most is checked and done() runs once. With the
// third button checked, i is 2 and the dialog ends with 5.
void TForm_Schemadialog::Button_ApplyClick() {
  for (int i = 0; i < Choices.size(); ++i)
    if (Choices[i]->isChecked()) done(3 + i);
}

// Qt comes here for Escape and for the window's close button, so closing gets its own code,
// distinct from the 1 of Refuser.
void TForm_Schemadialog::reject() { done(2); }

// The first part of the answer is true whatever the user does, so a refusal or a closed window
// shows only in the code, as 1 or 2. Otherwise 3 keeps the existing cycle, 4 saves the import as a
// new one and 5 modifies the existing one.
TForm_Schemadialog::TAnswer TForm_Schemadialog::AskImportedCycleSolution(int moduleIndex, const QString& existingName,
                                                                         const QString& importedName,
                                                                         bool objectivesEqual, bool sameName) {
  // Gives the same code as the first button, using the cycle already in place, before any widget
  // is touched.
  if (objectivesEqual && !ReportExistingCycles) return {true, 3};
  ClashPaint(Panel_Bottom, CycleColour(moduleIndex));
  QStringList choices{QStringLiteral("Ne pas enregistrer le nouveau pour utiliser l'ancien"),
                      QStringLiteral("Enregistrer ce cycle comme nouveau pour l'utiliser")};
  QStringList l{QStringLiteral("Enregistrement d'un cycle importé"),
                QStringLiteral("Nom du Cycle importé: \"") + importedName + QLatin1Char('"'), kClashStars};
  QString found = QStringLiteral("Un Cycle directif de type ") + ModuleNameOfIndex(moduleIndex) +
                  QStringLiteral(" de même contenu pédagogique a été trouvé dans la Base locale");
  if (sameName) {
    l << found + QStringLiteral(" et dont le nom est identique")
      << QStringLiteral("Le nom de ce cycle est : ") + existingName;
  } else {
    l << found << QStringLiteral(" et dont le nom est différent")
      << QStringLiteral("Le nom du cycle déjà en place est : ") + existingName
      << QStringLiteral("Le nom du cycle importé est : ") + importedName;
  }
  l << QString();
  if (objectivesEqual) {
    l << QStringLiteral("Les limitations temporelles sont identiques, ce qui fait de ce Cycle un clône parfait de "
                        "celui qui est importé.");
  } else {
    l << QStringLiteral("Ces deux cycles diffèrent seulement par la limitation temporelle.");
    // Offered only when the time limits differ, as there is nothing to carry over otherwise.
    // Appending it last keeps codes 3 and 4 the same in both cases; this one becomes 5.
    choices << QStringLiteral("Modifier l'ancien cycle pour l'utiliser");
  }
  l << QString() << QStringLiteral("Plusieurs solutions se présentent :")
    << QStringLiteral("- Ne pas enregistrer ce cycle importé")
    << QStringLiteral("  pour utiliser celui qui existe déjà :") + existingName
    << QStringLiteral("- Enregistrer ce cycle importé comme nouveau") << QStringLiteral("  et l'utiliser.");
  if (!objectivesEqual)
    l << QStringLiteral("- Modifier l'ancien en lui affectant la nouvelle limitation.") << QStringLiteral("  et l'utiliser.");
  SetChoices(choices);
  Memo1->setPlainText(l.join(QLatin1Char('\n')));
  return {true, ExecDialog(*this)};
}

// The kind and the two counts change only the explanation; the two choices stay the same. With
// kind 1 no existing schema is mentioned and existingName is not used.
TForm_Schemadialog::TAnswer TForm_Schemadialog::AskImportedSchemaSolution(const QString& importedName,
                                                                          const QString& existingName, int kind,
                                                                          int refusedCount, int renamedCount) {
  ClashPaint(Panel_Bottom, QColor(255, 255, 0));
  Button_Refuse->setToolTip(QStringLiteral("Annule l'opération et ferme la fenêtre"));
  setToolTip(QStringLiteral("Fermer cette fenêtre sans Appliquer annule l'opération."));
  QStringList l{QStringLiteral("Enregistrement d'un schéma Directeur importé"),
                QStringLiteral("Nom du schéma importé: \"") + importedName + QLatin1Char('"'), kClashStars};
  if (kind != 1)
    l << QStringLiteral("Un schéma Directeur de même contenu pédagogique a été trouvé dans la Base locale et dont le "
                        "nom est identique");
  l << QString();
  if (renamedCount > 0) {
    l << QStringLiteral("Des cycles directifs ont été renommés au cours de l'opération.")
      << QStringLiteral("La liste des cycles du schéma directeur importé sera différente de la liste d'origine ");
    // Renaming alone leaves the content as it was, so this is said only if no cycle was refused
    // and taken out of the schema.
    if (refusedCount == 0) l << QStringLiteral("mais le contenu sera le même.");
    l << QStringLiteral("nombre de cycles renommés = ") + QString::number(renamedCount) << QString();
  }
  if (refusedCount > 0)
    l << QStringLiteral("nombre de cycles refusés = ") + QString::number(refusedCount)
      << QStringLiteral("(les cycles refusés ont été retirés du schéma directeur importé et celui-ci n'est plus le "
                        "même que celui trouvé dans le fichier d'importation.)")
      << QString();
  l << QStringLiteral("Plusieurs solutions se présentent :") << QStringLiteral("- Ne pas enregistrer ce schéma importé");
  if (kind == 1)
    l << QStringLiteral("- Enregistrer quand même ce nouveau schéma diminué");
  else
    l << QStringLiteral("  pour utiliser celui qui existe déjà : ") + existingName
      << QStringLiteral("- Enregistrer ce schéma importé comme nouveau")
      << QStringLiteral("  Un nouveau nom sera proposé.");
  SetChoices({QStringLiteral("- Ne pas enregistrer ce schéma importé"),
              QStringLiteral("- Enregistrer ce schéma importé comme nouveau")});
  Memo1->setPlainText(l.join(QLatin1Char('\n')));
  const int choice = ExecDialog(*this);
  // Only the second button, code 4, gives true. Codes 1, 2 and 3 all mean that the schema is not
  // to be saved.
  return {choice > 3, choice};
}

// ---------------------------------------------------------------- one-cycle file form

TForm_FileDesingner::TForm_FileDesingner(QWidget* parent) : QDialog(parent) {
  AddEditorHelpKey(this, 51);
  setWindowTitle(QStringLiteral("Enregistrer dans un fichier"));
  Edit_Name = new QLineEdit(this);
  Edit_Name->setMaxLength(25);
  Edit_Description = new QLineEdit(this);
  Edit_Description->setMaxLength(100);
  Edit_Description->setMinimumWidth(420);
  Button_Continue = new QPushButton(QStringLiteral("Continuer"), this);
  Button_Cancel = new QPushButton(QStringLiteral("Annuler"), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nom du Cycle :"), Edit_Name);
  form->addRow(QStringLiteral("Description :"), Edit_Description);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button_Continue);
  buttons->addWidget(Button_Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(Button_Continue, &QPushButton::clicked, this, [this] {
    // The name is trimmed for this test only. A name made of spaces gets the message and the form
    // stays open, with what was typed still in it.
    if (Edit_Name->text().trimmed().isEmpty()) {
      ShowMessage(QStringLiteral("Le nom du cadre est une information obligatoire"));
      return;
    }
    done(4);
  });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { done(1); });
}

// Name and description are both input and output, and are written only when Continuer ends the
// form with 4. Annuler gives 1 and Escape gives QDialog's 0, and both leave them untouched. With
// editable false the name passed in must not be blank, because Continuer would refuse it and the
// user could not change it.
bool TForm_FileDesingner::Ask(const QString& caption, int moduleIndex, QString& name, QString& description,
                              bool editable) {
  setWindowTitle(caption);
  ClashPaint(this, CycleColour(moduleIndex));
  // The field's limit of 25 characters also cuts text set from code, so an accepted name of 30
  // characters comes back as its first 25.
  Edit_Name->setText(name);
  Edit_Description->setText(description.left(100));
  Edit_Name->setEnabled(editable);
  Edit_Description->setEnabled(editable);
  const int result = ExecDialog(*this);
  Edit_Name->setEnabled(true);
  Edit_Description->setEnabled(true);
  if (result != 4) return false;
  name = Edit_Name->text();
  description = Edit_Description->text();
  return true;
}

}  // namespace vocaris::plancraft
