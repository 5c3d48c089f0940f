#pragma once
// The clash window asked during an import when a cycle or a curriculum of the
// same teaching content is already in the base, and the small form that
// names a one-cycle exchange file.

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vocaris::plancraft {

// Whether the teacher asked to be told of cycles already in the base; off
// after each opening of the exchange-file dialog until the option is checked.
extern bool ReportExistingCycles;

class TForm_Schemadialog : public QDialog {
public:
  explicit TForm_Schemadialog(QWidget* parent = nullptr);

  struct TAnswer {
    bool Answered = false;
    int Choice = 0;  // 3 keep the existing, 4 store as new, 5 modify the existing, 1 refused, 2 closed
  };
  TAnswer AskImportedCycleSolution(int moduleIndex, const QString& existingName, const QString& importedName,
                                   bool objectivesEqual, bool sameName);
  // kind 1: no curriculum of that name exists (cycles were refused or renamed).
  TAnswer AskImportedSchemaSolution(const QString& importedName, const QString& existingName, int kind,
                                    int refusedCount, int renamedCount);

  void Button_ApplyClick();

  QPlainTextEdit* Memo1;
  QLabel* Label_Solution;
  QWidget* Panel_Bottom;
  QPushButton *Button_Apply, *Button_Refuse;
  QList<QRadioButton*> Choices;

protected:
  void reject() override;

private:
  void SetChoices(const QStringList& captions);
  QVBoxLayout* choicesLayout_;
  QButtonGroup* group_;
};

class TForm_FileDesingner : public QDialog {
public:
  explicit TForm_FileDesingner(QWidget* parent = nullptr);
  // Caption, module colour, the two texts, and whether they may be changed;
  // shown modally. True when the teacher went on ("Continuer").
  bool Ask(const QString& caption, int moduleIndex, QString& name, QString& description, bool editable);

  QLineEdit *Edit_Name, *Edit_Description;
  QPushButton *Button_Continue, *Button_Cancel;
};

}  // namespace vocaris::plancraft
