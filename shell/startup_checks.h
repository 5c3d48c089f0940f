#pragma once
// Checks made once while the training program starts: the display suits the
// program (and the about box comes up as the splash), and, when no MIDI
// output was chosen yet, the offer to run the sound test program.

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/dialogs.h"

namespace vocaris {

// The number of the registered message shared with the sound test program.
extern uint32_t MidiOutTestMessage;
// The sound test program when the start-up started it.
extern std::unique_ptr<QProcess> SoundTestProcess;
// The application's tag: 12 while the sound test program is in front.
int ApplicationTag();
void SetApplicationTag(int tag);

// The base folder looked for when there is no base where the settings say
// (the recorded folder, or the program's folder when none is recorded);
// empty when the base is there. A network share not mounted yet, or a
// folder moved away, is reported with this rather than a new empty base.
QString MissingBaseFolder();
// What keeps this account from the base, in the current language: no base
// designated on the computer (the installation was not completed), or a
// base folder this account may not enter (it is not in the suite's group);
// empty when neither.
QString BaseAccessText(const QString& folder);
// "The base folder cannot be found" with the folder, in the current
// language, or what BaseAccessText says when it says something.
QString MissingBaseText(const QString& folder);

void CheckDisplayAtStart();
void FirstRunSoundCheck(const QString& keyName);
ModalResult AskSoundSetup();

// The small question dialog on a painted gradient.
class TForm_DialExt : public QDialog {
public:
  explicit TForm_DialExt(QWidget* owner = nullptr);
  void ArrangeButtons();
  void PaintBackground();

  QLabel* Label1;
  QPushButton *_OUI, *_NON, *_ABORT, *_Ignore;
  uint8_t DialogKind = 0;
  int Result = mrNone;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QImage background_;
};

}  // namespace vocaris
