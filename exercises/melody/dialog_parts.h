#pragma once
// Small pieces shared by the melody dialogs: their common base and the
// shaped buttons of their control sets.

#include <QDialog>

#include "controls/bouton.h"

class QWidget;

namespace vocaris {

// A dialog of the melody and intonation exercises: a change of language
// relabels it and Escape does what its Cancel does.
class TExerciseDialog : public QDialog {
public:
  using QDialog::QDialog;
  // Gives every text of the dialog in the current language.
  virtual void Relabel() = 0;

protected:
  // What Escape does.
  virtual void EscapePressed() = 0;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A shaped button of the dialogs' control set (Arial 14 bold, grey face, navy
// under the mouse), without caption; `help` > 0 is its help context.
TBouton* MakeDialogButton(QWidget* parent, TButtonGlyph glyph, int help = 0);

}  // namespace vocaris
