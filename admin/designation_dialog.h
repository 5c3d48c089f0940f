#pragma once
// The designation of the remote base: which network base this computer's
// training program may use, and whether it starts on it or on its local
// base, here or on another computer whose settings folder is reached
// through a mounted share.

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vocaris {

class TForm_ouline;

class TForm_AdminVocaris : public QDialog {
  Q_OBJECT
public:
  explicit TForm_AdminVocaris(QWidget* parent = nullptr);
  ~TForm_AdminVocaris() override;

  void ShowCurrentDesignation();
  bool ApplyDesignationHere();
  bool ApplyDesignationRemote(const QString& computer);
  void RelabelDesignationDialog();

  bool NetworkStartChoice = false;

  QLabel* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* RadioLocal = nullptr;
  QRadioButton* RadioNetwork = nullptr;
  QLabel* Panel4 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *HelpButton = nullptr;
  QLabel* Label1 = nullptr;

private:
  void Designate();
  void ApplyHere();
  void ApplyElsewhere();
  void RadioClicked(int item);
  void SetStatus(const QString& text, const QColor& colour);
  TForm_ouline* Chooser();

  bool rights_ = false;
  QString designatedAtOpening_;
  TForm_ouline* chooser_ = nullptr;  // kept while only hidden
};

}  // namespace vocaris
