/*
 * Routes a dialog's language changes and its Escape key to the two hooks a subclass supplies, and
 * builds the buttons such dialogs share.
 */
#include "exercises/melody/dialog_parts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace vocaris {

void TExerciseDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) Relabel();
  QDialog::changeEvent(e);
}

void TExerciseDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Returning here keeps QDialog from rejecting the dialog itself, so the subclass alone decides
    // how it ends.
    EscapePressed();
    return;
  }
  QDialog::keyPressEvent(e);
}

TBouton* MakeDialogButton(QWidget* parent, TButtonGlyph glyph, int help) {
  auto* b = new TBouton(parent);
  b->SetCaptionAndFont(QString(), QStringLiteral("Arial"), 14, true, clBlack, 0, 0);
  b->ButtonColor = 0xF0F0F0;
  b->ButtonColor1 = 0xB8B8B8;
  b->MouseActionColor = clNavy;
  b->Glyph = glyph;
  if (help > 0) b->setProperty("helpContext", help);
  return b;
}

}  // namespace vocaris
