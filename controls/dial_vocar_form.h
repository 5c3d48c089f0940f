#pragma once
// The system's own message and question window: a modal dialog with a
// diagonal blue gradient, white text and large rounded buttons. Programs call
// InstallVocarDialogs() once at start; from then on ShowDialogText,
// ShowDialogMessage and QuestionRefused (foundation/dial_vocar.h) show this
// window, modally through the platform's ExecDialog.

#include <QDialog>
#include <QImage>
#include <QLabel>

class QScrollArea;

#include "controls/bouton.h"

namespace vocaris {

class TForm_DialVocar : public QDialog {
public:
  explicit TForm_DialVocar(QWidget* owner = nullptr);

  // Sizes the window to the text and places the buttons.
  void LayoutButtons();
  // Draws the gradient into the background bitmap.
  void PaintBackground();
  void SetText(const QString& text);
  void SetQuestionMode(bool question) { question_ = question; }
  bool QuestionMode() const { return question_; }
  bool BackgroundOff() const { return backgroundOff_; }
  // A click on the window or its text switches the background off and on.
  void ToggleBackground();
  // Closes the window from outside, as cancelled.
  void CloseFromOutside();

  QLabel* Label1() const { return label1_; }
  // The text's place in the window: Label1, or the area it scrolls in when
  // it is taller than the screen leaves room for.
  QWidget* TextBox() const;
  QScrollArea* TextArea() const { return textArea_; }
  TShapedButton* Button_Oui() const { return oui_; }
  TShapedButton* Button_NON() const { return non_; }
  TShapedButton* _OUI() const { return ok_; }
  const QImage& BackgroundBitmap() const { return background_; }

  void reject() override;  // closing the window answers 2

protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* label1_;
  QScrollArea* textArea_ = nullptr;
  TShapedButton* oui_;
  TShapedButton* non_;
  TShapedButton* ok_;
  QImage background_;
  bool question_ = false;
  bool backgroundOff_ = false;
};

// The dialog being shown, or none.
TForm_DialVocar* CurrentDialVocar();

// Shows a text with the confirmation button; a yes/no question, true unless
// the pupil answered yes.
void ShowVocarDialog(const QString& text, const QString& title);
bool AskVocarQuestion(const QString& text, const QString& title);

// Makes the foundation's dialog operations show TForm_DialVocar.
void InstallVocarDialogs();

}  // namespace vocaris
