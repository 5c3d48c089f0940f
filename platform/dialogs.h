#pragma once
// The one seam through which every modal box, modal dialog and beep of the
// suite goes. Programs show real windows; tests install a TDialogScript that
// answers from a script, records what was shown and counts beeps, so a test
// never blocks on a modal window.

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QScrollArea;
class QWidget;

namespace vocaris {

enum class DialogType { Warning, Error, Information, Confirmation, Custom };

enum class DialogButton : unsigned {
  Yes = 0x001, No = 0x002, OK = 0x004, Cancel = 0x008, Abort = 0x010,
  Retry = 0x020, Ignore = 0x040, All = 0x080, NoToAll = 0x100, YesToAll = 0x200, Help = 0x400,
  // Not a button: with Yes and No, No is the box's default (Enter answers
  // No), and a script with no answer queued answers No too.
  DefaultNo = 0x800,
};
Q_DECLARE_FLAGS(DialogButtons, DialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogButtons)

// Answers of a modal box or dialog.
enum ModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11,
};

struct DialogRequest {
  QString caption;
  QString text;
  DialogType type = DialogType::Information;
  DialogButtons buttons;
};

class TMessageBox;

// A modal message box; returns the button chosen.
ModalResult MessageDlg(const QString& text, DialogType type, DialogButtons buttons,
                       const QString& caption = QString());
// A box with the text and an OK button.
void ShowMessage(const QString& text);
void Beep();
// Runs a dialog of our own modally; returns its result code (QDialog::exec's).
int ExecDialog(QDialog& dialog);

// A scripted answerer for tests. While installed, nothing is shown: message
// boxes take the next queued answer (or, with none queued, the first of
// OK, Yes, Retry, Ignore, All, YesToAll, No, Cancel, Abort, NoToAll that the
// box offers); dialogs are handed to the dialog handler (or rejected).
//
// Unattended: nobody is there to answer (the desktop session is ending). Every
// box takes the answer that does nothing (No, Cancel, Abort, then OK), queued
// answers are not used and dialogs are rejected; what was shown is also
// handed to the answerer it replaced when it goes, so that a test's script
// sees it.
class TDialogScript {
public:
  enum TMode { Scripted, Unattended };
  explicit TDialogScript(TMode mode = Scripted);  // installs itself
  ~TDialogScript();  // restores the previous answerer
  TDialogScript(const TDialogScript&) = delete;
  TDialogScript& operator=(const TDialogScript&) = delete;

  void QueueAnswer(ModalResult answer) { answers_.append(answer); }
  void SetDialogHandler(std::function<int(QDialog&)> handler) { dialogHandler_ = std::move(handler); }
  // While set, each message box is also built as it would be shown and
  // handed to it (not shown, not run) before the script answers.
  void SetBoxHandler(std::function<void(TMessageBox&)> handler) { boxHandler_ = std::move(handler); }

  const QList<DialogRequest>& Shown() const { return shown_; }
  QStringList ShownTexts() const;
  int DialogCount() const { return dialogs_; }
  int Beeps() const { return beeps_; }
  void Clear();

private:
  friend ModalResult MessageDlg(const QString&, DialogType, DialogButtons, const QString&);
  friend void Beep();
  friend int ExecDialog(QDialog&);

  TDialogScript* previous_;
  TMode mode_;
  QList<ModalResult> answers_;
  std::function<int(QDialog&)> dialogHandler_;
  std::function<void(TMessageBox&)> boxHandler_;
  QList<DialogRequest> shown_;
  int dialogs_ = 0;
  int beeps_ = 0;
};

// The box MessageDlg shows. It stands whole on the screen whatever the length
// of its text: the text is wrapped wide enough to fit when it can, and when
// it cannot, it scrolls in an area as tall as the screen leaves room for,
// with its closing paragraph (the question, the way on) kept in view below
// it, above the buttons. Its lines break at spaces, never inside a path or
// an option; a path wider than the box breaks just before one of its '/'.
class TMessageBox : public QDialog {
public:
  TMessageBox(const DialogRequest& request, QWidget* owner = nullptr);

  // The button clicked, mrCancel until one is (Help and a closing without a
  // button to close with answer mrNone and nothing).
  ModalResult Answer() const { return answer_; }
  QAbstractButton* Button(DialogButton button) const;
  QDialogButtonBox* Buttons() const { return buttons_; }
  // The text, in its area (which scrolls when the text is taller than it),
  // and the closing paragraph kept below it (hidden when nothing scrolls).
  QScrollArea* TextArea() const { return area_; }
  QLabel* Text() const { return text_; }
  QLabel* Closing() const { return closing_; }
  // What a window manager adds around a window (title bar, borders) when
  // nothing on show tells it.
  static QSize FrameAllowance() { return {8, 34}; }

  void reject() override;  // Escape and the title bar's close button

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FitToScreen(const QString& text, QWidget* owner);

  QLabel* icon_;
  QScrollArea* area_;
  QLabel* text_;
  QLabel* closing_;
  QDialogButtonBox* buttons_;
  QAbstractButton* escape_ = nullptr;
  ModalResult answer_ = mrCancel;
};

}  // namespace vocaris
