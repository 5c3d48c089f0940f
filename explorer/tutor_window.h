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

#include "explorer/session_queries.h"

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

// The tutors in name order. `read`, when given, tells a list the base gave
// from one it would not (held by another program, say): both are empty.
QStringList TutorNames(QSqlDatabase db, bool* read = nullptr);
// The pupils whose tutor is `tutor` (case ignored), and the others that have
// a tutor field at all (those with "0" included), in name order.
QVector<TTutorPupil> ListTutorPupils(QSqlDatabase db, const QString& tutor, bool* read = nullptr);
QVector<TTutorPupil> ListOtherPupils(QSqlDatabase db, const QString& tutor, bool* read = nullptr);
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
  // Mode 1 new tutor, 2 change a tutor's pupils, 3 delete a tutor. The
  // window reads and writes the module's base, taken from it for each use:
  // after a restore or a move made elsewhere, the base now at its name,
  // whose tutors and pupils it then lists, saying why.
  static TForm_Tuteur* CreateForMode(QWidget* owner, TDataModule2& module, int mode);
  ~TForm_Tuteur() override;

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
  // Over the lists once the base was replaced while the window was open.
  QLabel* Label_BaseNote = nullptr;
  // Over each pupils' grid when its list could not be read (made then).
  QLabel *Label_OwnNote = nullptr, *Label_OthersNote = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  TForm_Tuteur(QWidget* owner, TDataModule2& module, int mode);
  void BuildControls();
  void ListTutorPupils();
  void ListOtherPupils();
  void FitNameColumns();
  void ShowTutorAt(int index);
  void DisableMoves();
  QString NewNameLabel() const;
  // The base for a write asked for now; false, once said why, when the
  // base was replaced since the lists were read (they are read again there
  // and nothing is written) or when it does not open.
  bool BaseForWrite(QSqlDatabase& db);
  // A write that changed nothing: said when the base was replaced
  // meanwhile or is held by another program, else a beep. True when held:
  // the lists stay as they were read, for the same click once it is free.
  bool WriteRefused();
  // A list the base would not give: a note over its grid instead of an
  // empty list, and the held base said once for the action.
  void ShowReadNote(QTableWidget* grid, QLabel*& note, bool read);
  void SayListsNotRead();
  void SayNothingChanged();
  // The module followed a restore or a move: the tutors and both lists
  // read again from the base now at the name, and the note shown.
  void AfterFollow();

  TDataModule2& module_;
  int watch_ = 0;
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
