/*
 * Decides whether a MIDI device can be heard and shows a warning at most once per use when asked.
 * The warning is remembered as a property of the application object, or in a static flag while
 * there is none. SayNoSoundOutputOnce does not test the output itself, so the caller decides when
 * it applies.
 */
#include "sound/silent_output.h"

#include <QCoreApplication>
#include <QVariant>

#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/midi_out.h"

namespace vocaris {

bool MidiOutputAudible(uint32_t device) {
  // Rejects a number past the last device before its capabilities are asked for.
  if (device >= MidiOutGetNumDevs()) return false;
  TMidiOutCaps caps;
  if (MidiOutGetDevCaps(device, caps) != MIDI_OK) return false;
  return caps.Technology != kSoftwareSynthesiser || AudioOutAvailable();
}

QString NoSoundOutputText(TSilentUse use, int language) {
  // The use changes both inserted phrases, what stays silent and what to restart. A language other
  // than 1 gives the French text.
  const bool examples = use == TSilentUse::HelpExamples;
  if (language == 1)
    return QStringLiteral("No sound output was found on this computer: %1 will play nothing you can hear.\rCheck the "
                          "sound card and the speakers (or headphones), then start %2 again.")
        .arg(examples ? QStringLiteral("the help's examples") : QStringLiteral("the exercises"),
             examples ? QStringLiteral("the program") : QStringLiteral("Vocaris"));
  return QStringLiteral("Aucune sortie son n'a été trouvée sur cet ordinateur : %1 ne feront rien entendre.\rVérifiez "
                        "la carte son et les haut-parleurs (ou le casque), puis relancez %2.")
      .arg(examples ? QStringLiteral("les exemples de l'aide") : QStringLiteral("les exercices"),
           examples ? QStringLiteral("le programme") : QStringLiteral("Vocaris"));
}

namespace {
// Kept on the application, which every library of the process shares (each
// has its own copy of this file's statics).
const char* const kSaidProperty[2] = {"vocarisSilentExercisesSaid", "vocarisSilentExamplesSaid"};
bool saidWithoutApplication[2] = {false, false};
}  // namespace

bool SayNoSoundOutputOnce(TSilentUse use, int language) {
  const int which = use == TSilentUse::HelpExamples ? 1 : 0;
  const char* property = kSaidProperty[which];
  QCoreApplication* app = QCoreApplication::instance();
  bool& without = saidWithoutApplication[which];
  // A property that was never set reads as false, so the first request goes through.
  if (app != nullptr ? app->property(property).toBool() : without) return false;
  // Marked before the box is shown, so a request made while it is open is already refused.
  if (app != nullptr) app->setProperty(property, true);
  else without = true;
  ShowMessage(NoSoundOutputText(use, language == 1 ? 1 : 0));
  return true;
}

void ForgetNoSoundOutputSaid() {
  for (int which = 0; which < 2; ++which) {
    saidWithoutApplication[which] = false;
    // An invalid QVariant removes the dynamic property. The static flag is cleared as well, since
    // either may hold the mark.
    if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kSaidProperty[which], QVariant());
  }
}

}  // namespace vocaris
