#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "soundtest/sonoprobe_main.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "controls/dial_vocar_form.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/local_channel.h"
#include "platform/mm_timer.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/window_messages.h"
#include "platform/quit_signals.h"
#include "soundtest/init_midi_out.h"
#include "soundtest/sonoprobe_messages.h"

namespace vocaris {

void ReadSonoprobeLanguage() {
  TRegistry reg(RegistryRoot::CurrentUser);
  int language = 0;
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
    language = reg.ReadInteger(QStringLiteral("Vocar_Lang")).value_or(0);
  SetSonoprobeLanguage(language == 1 ? 1 : 0);
}

int SonoprobeMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("Sonoprobe"));
  InstallVocarDialogs();
  InstallHelpExampleLinks();
  const uint32_t midiOutTest = RegisterWindowMessage(QString::fromLatin1(kRegisteredMidiOutTest));
  TLocalChannel channel;
  channel.Open();
  const TInstanceLock instance = ClaimFirstInstance(QStringLiteral("MidiOutConfigIsRunning"));
  if (instance.Claim == TInstanceClaim::Blocked) {
    SayInstanceBlocked(instance, QStringLiteral("Sonoprobe"), ReadLanguageSetting() == 1);
    return 0;
  }
  if (instance.Claim == TInstanceClaim::Running) {
    // The running copy comes to the front; this one ends.
    channel.Broadcast(midiOutTest, 10, 0);
    return 0;
  }
  channel.Broadcast(midiOutTest, 1, 0);
  SleepMs(100);
  ReadSonoprobeLanguage();

  // Unattended runs (a check that the program comes up and plays) end by
  // themselves: the tune plays from the start, boxes take their default
  // answers, a picture of the window may be kept.
  const int quitAfter = qEnvironmentVariableIntValue("VOCARIS_QUIT_AFTER_MS");
  std::unique_ptr<TDialogScript> unattended;
  if (quitAfter > 0) unattended = std::make_unique<TDialogScript>();

  TForm_InitMidiOut main(&channel, AudioOutAvailable());
  if (!main.Created()) return 0;
  channel.SetHandler([&main, midiOutTest](uint32_t msg, WParam wParam, LParam) {
    if (msg == midiOutTest) main.ReceiveMidiOutTest(wParam);
  });
  main.show();
  if (quitAfter > 0) {
    if (main.Button1->isEnabled()) main.Button1Click();
    QTimer::singleShot(quitAfter, &main, [&main] {
      const QString shot = qEnvironmentVariable("VOCARIS_SCREENSHOT");
      if (!shot.isEmpty()) main.grab().save(shot);
      main.Button2Click();
    });
  }
  QObject::connect(&main, &QDialog::finished, &app, &QApplication::quit);
  return app.exec();
}

}  // namespace vocaris
