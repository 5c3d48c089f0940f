#pragma once
// Tutors: the teachers who follow pupils. A tutor is a row of VocarTuteur; a
// pupil's VocarUser row names its tutor in `Tuteur` ("0": none). The tutor
// window TForm_Tuteur creates tutors, gives pupils to them or takes them
// back, and deletes tutors. Every write holds the users lock.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include "dbstructure/base_database.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace vocaris {

// Both names without blanks, é è ê as e and ô as o, compared ignoring case.
bool SameTutorName(const QString& a, const QString& b);

struct TTutorPupil {
  QString name, tutor;
};

// The tutors in name order.
QStringList TutorNames(QSqlDatabase db);
// The pupils whose tutor is `tutor` (case ignored), and the others that have
// a tutor field at all (those with "0" included), in name order.
QVector<TTutorPupil> ListTutorPupils(QSqlDatabase db, const QString& tutor);
QVector<TTutorPupil> ListOtherPupils(QSqlDatabase db, const QString& tutor);
// A new tutor; false when a tutor of the same name exists, the lock is refused
// or the row cannot be written.
bool CreateTutor(QSqlDatabase db, const QString& name);
// The pupil's tutor := `tutor` ("0" takes the pupil from its tutor).
bool SetPupilTutor(QSqlDatabase db, const QString& pupil, const QString& tutor);
// Deletes the tutor; its pupils are left without a tutor ("0") in the same
// transaction, so no pupil names a tutor that does not exist.
bool DeleteTutor(QSqlDatabase db, const QString& tutor);

class TForm_Tuteur : public QDialog {
public:
  // Mode 1 new tutor, 2 change a tutor's pupils, 3 delete a tutor.
  static TForm_Tuteur* CreateForMode(QWidget* owner, QSqlDatabase db, int mode);

  // The base's file its connection was opened on: a write refused because
  // another file took its place (a restore, a move) is said as such.
  void SetBaseFile(const TBaseDatabaseFile& file) { file_ = file; }

  int Mode() const { return mode_; }
  QString CurrentTutor() const { return current_; }
  int TutorIndex() const { return index_; }

  void Edit1Change();
  void Button_TutorCreateClick();
  void Button_MoreOneClick();
  // Navigator: 0 first, 1 previous, 2 next, 3 last, 4 delete.
  void NavigatorClick(int button);
  void Button_InClick();
  void Button_OutClick();
  void Relabel();

  QLabel *Label_In = nullptr, *Label_Out = nullptr, *Label_NewName = nullptr, *Label_Info = nullptr;
  QTableWidget *DBGrid2 = nullptr, *DBGrid1 = nullptr;
  QPushButton *Button_In = nullptr, *Button_Out = nullptr, *Button_TutorCreate = nullptr, *Button_MoreOne = nullptr,
              *Button_Exit = nullptr;
  QToolButton* Navigator[5] = {};
  QLineEdit *DBEdit1 = nullptr, *Edit1 = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  TForm_Tuteur(QWidget* owner, QSqlDatabase db, int mode);
  void BuildControls();
  void ListTutorPupils();
  void ListOtherPupils();
  void FitNameColumns();
  void ShowTutorAt(int index);
  void DisableMoves();
  QString NewNameLabel() const;
  // A write that changed nothing: said when the base was replaced, else a beep.
  void WriteRefused();

  QSqlDatabase db_;
  TBaseDatabaseFile file_;
  int mode_ = 1;
  QString current_;
  QStringList tutors_;
  int index_ = -1;
  QVector<TTutorPupil> own_, others_;
  QColor colour_, colour2_;
  bool created_ = false;   // mode 1: the typed tutor is stored
  bool nameTaken_ = false;  // mode 1: the typed name exists already
};

}  // namespace vocaris
