#pragma once
// TForm_NoSound: why nothing is heard. With an output that opened, the usual
// causes of silence; with one that did not, why an output is busy.

#include <QDialog>

class QAction;
class QTextBrowser;
class QToolBar;

namespace vocaris {

class TForm_NoSound : public QDialog {
public:
  // `outputOpen` chooses the explanation; the text is in the interface language.
  // Without a sound card (no audio output) the page says so first.
  TForm_NoSound(QWidget* owner, bool outputOpen);

  QToolBar* ToolBar1;
  QAction* ToolButtonFermer;
  QTextBrowser* RichEdit1;
};

// The explanation's title and text (rich text) for the variant and language.
QString NoSoundTitle(bool outputOpen, int language);
QString NoSoundText(bool outputOpen, int language, bool soundCard = true);
// The line said wherever the built-in synthesiser is offered on a computer
// without a sound card: it is there but cannot be heard.
QString NoSoundCardLine(int language);
// What the user can do when no output of the list can be heard.
QString NoSoundCardAdvice(int language);

}  // namespace vocaris
