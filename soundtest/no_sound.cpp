/*
 * Explains, in French or English, why the test tune may not be heard. The window asks once, while
 * it is built, for the language and for an audio output, and NoSoundText then joins a heading, an
 * optional sound card paragraph and one of two bodies, chosen by whether the MIDI output is open.
 * The shorter sound card sentences are separate functions that the window itself does not use.
 * Throughout, language 1 means English and any other value French.
 */
#include "soundtest/no_sound.h"

#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "soundtest/sonoprobe_messages.h"

namespace vocaris {

namespace {

// The bodies are ready HTML in UTF-8 and are inserted without escaping, so a literal & or < in the
// wording must be written as an entity. Adjacent pieces are joined with nothing between them: each
// piece that ends between two words needs its own trailing space.
const char* const kNoSoundOpenFrench =
    "<p>L'absence de son pendant que la ritournelle joue peut avoir plusieurs causes :</p><ol>"
    "<li>Le réglage du volume de l'ordinateur est peut-être au minimum, ou le son coupé.</li>"
    "<li>La sortie active (dans le volet de gauche) est prévue pour un appareil MIDI externe (expandeur, "
    "synthétiseur ou piano numérique) qui n'est pas branché : reliez la sortie MIDI-Out de l'ordinateur à "
    "l'entrée MIDI-In de l'appareil, allumez-le et réglez son volume, ou essayez une autre sortie de la "
    "liste.</li>"
    "<li>Une sortie interne qui reste muette est peut-être marquée « muet » dans le mélangeur de volume du "
    "système, qui s'ouvre différemment selon le bureau utilisé.</li></ol>";

// Must offer the same three causes as the French list: volume, unconnected external device, muted
// internal output.
const char* const kNoSoundOpenEnglish =
    "<p>No sound while the ritornello plays may have several causes:</p><ol>"
    "<li>The computer's volume control may be at its minimum, or the sound muted.</li>"
    "<li>The active output (in the left-hand panel) is meant for an external MIDI device (expander, "
    "synthesizer or digital piano) that is not connected: connect the computer's MIDI-Out to the device's "
    "MIDI-In, switch the device on and set its volume, or try another output of the list.</li>"
    "<li>An internal output that stays silent may be marked mute in the system's volume mixer, which opens "
    "differently on each desktop.</li></ol>";

// Used when the output could not be opened. It deals with other programs holding the output, not
// with volume or cabling, since nothing can play before the output opens.
const char* const kNoSoundClosedFrench =
    "<p>Une sortie qui ne peut pas être ouverte est occupée, certainement par un autre programme.</p>"
    "<p>Fermez tous les programmes qui utilisent une sortie MIDI (séquenceur, lecteur multimédia, logiciel de "
    "musique), y compris les utilitaires audio lancés au démarrage de la session, puis essayez de nouveau "
    "d'ouvrir la sortie.</p>"
    "<p>À défaut, il faut trouver la raison pour laquelle le système en refuse l'accès ; dans le pire des cas, "
    "le système lui-même devra peut-être être réinstallé.</p>";

const char* const kNoSoundClosedEnglish =
    "<p>An output that cannot be opened is busy, certainly used by another program.</p>"
    "<p>Close every program that uses a MIDI output (sequencer, media player, music software), background "
    "audio utilities started with the session included, then try to open the output again.</p>"
    "<p>Failing that, the reason why the system refuses access has to be found.</p>";

// Goes in front of either body when there is no audio output. The wording says that the built-in
// synthesiser is the first output of the list, so it has to change if that order does.
const char* const kNoSoundCardFrench =
    "<p><b>Aucune carte son n'a été trouvée sur cet ordinateur.</b> Le synthétiseur intégré (la première sortie "
    "de la liste) joue par la carte son : sans elle, il ne fait rien entendre. Installez ou branchez une carte "
    "son (ou un casque USB) et vérifiez qu'elle est reconnue par le système, puis relancez le test ; ou bien "
    "reliez un appareil MIDI externe à une sortie MIDI de l'ordinateur.</p>";

const char* const kNoSoundCardEnglish =
    "<p><b>No sound card was found on this computer.</b> The built-in synthesiser (the first output of the list) "
    "plays through the sound card: without one it cannot be heard. Install or plug in a sound card (or USB "
    "headphones) and check that the system recognises it, then run the test again; or connect an external MIDI "
    "device to a MIDI output of the computer.</p>";

}  // namespace

// Plain text, unlike the HTML constants above, so it can be shown in a label as it stands.
QString NoSoundCardLine(int language) {
  return language == 1 ? QStringLiteral("No sound card on this computer: the built-in synthesiser cannot be heard.")
                       : QStringLiteral("Pas de carte son sur cet ordinateur : le synthétiseur intégré ne peut rien "
                                        "faire entendre.");
}

QString NoSoundCardAdvice(int language) {
  return language == 1
             ? QStringLiteral("Plug in a sound card or USB headphones, or connect an external MIDI device, then run this "
                              "test again: until then there is no output to save for Vocaris.")
             : QStringLiteral("Branchez une carte son ou un casque USB, ou reliez un appareil MIDI externe, puis relancez "
                              "ce test : d'ici là, il n'y a pas de sortie à enregistrer pour Vocaris.");
}

// Serves as the heading inside the text; the title bar of the window takes message 154 instead.
QString NoSoundTitle(bool outputOpen, int language) {
  if (outputOpen) return language == 1 ? QStringLiteral("Sound problems") : QStringLiteral("Problèmes de son");
  return language == 1 ? QStringLiteral("Problems opening Audio/MIDI device")
                       : QStringLiteral("Problèmes d'ouverture de périphérique Audio / MIDI");
}

// Heading, sound card paragraph and body follow in that order. The two flags are independent: with
// outputOpen true and soundCard false, the reader gets the missing card first and then the list of
// causes for an open output.
QString NoSoundText(bool outputOpen, int language, bool soundCard) {
  const char* body = outputOpen ? (language == 1 ? kNoSoundOpenEnglish : kNoSoundOpenFrench)
                                : (language == 1 ? kNoSoundClosedEnglish : kNoSoundClosedFrench);
  const QString card = soundCard ? QString() : QString::fromUtf8(language == 1 ? kNoSoundCardEnglish : kNoSoundCardFrench);
  // arg fills in the heading before the other parts are appended, so a percent sign in their
  // wording is never taken for a placeholder. The title is plain text and is therefore escaped
  // here.
  return QStringLiteral("<h2>%1</h2>").arg(NoSoundTitle(outputOpen, language).toHtmlEscaped()) + card +
         QString::fromUtf8(body);
}

TForm_NoSound::TForm_NoSound(QWidget* owner, bool outputOpen)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form_NoSound"));
  InstallSonoprobeHelp(this);
  setWindowTitle(LanguageMidiOut(154));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // A QDialog has no toolbar area of its own, so the bar is placed in the layout like any other
  // widget.
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolButtonFermer = ToolBar1->addAction(QStringLiteral("   ") + GetMessageText(557) + QStringLiteral("   "));
  ToolButtonFermer->setObjectName(QStringLiteral("ToolButtonFermer"));
  connect(ToolButtonFermer, &QAction::triggered, this, &QDialog::accept);
  root->addWidget(ToolBar1);
  RichEdit1 = new QTextBrowser(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The layout has no margins, so that bar and text reach the window's edges; this keeps the words
  // themselves 12 pixels away from them.
  RichEdit1->document()->setDocumentMargin(12);
  // The text is set only here. A window that is already built does not follow a later change of
  // language, output state or sound card; a new one has to be created.
  RichEdit1->setHtml(NoSoundText(outputOpen, MidiOutLanguage == 1 ? 1 : 0, AudioOutAvailable()));
  root->addWidget(RichEdit1);
  resize(560, 400);
}

}  // namespace vocaris
