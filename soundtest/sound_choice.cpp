/*
 * Moves the sound choice between TSoundChoice and the stored settings, and finds out which
 * programs it can be stored for. ChoiceTarget names the registry key that LoadChoice reads;
 * SaveChoice writes to the demonstration file, to one key or to several, according to its bits.
 * Loading and saving both refresh Saved and SavedAsl, which tell what is stored apart from what is
 * now chosen.
 */
#include "soundtest/sound_choice.h"

#include <QFile>

#include "platform/registry.h"
#include "platform/system.h"
#include "sound/midi_out.h"
#include "soundtest/demo_param.h"

namespace vocaris {

namespace {

// An App Paths entry counts only if it also has a Path value.
bool AppPathRegistered(const QString& program) {
  TRegistry reg(RegistryRoot::LocalMachine);
  return reg.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + program) &&
         reg.ValueExists(QStringLiteral("Path"));
}

// Writes the three values LoadChoice reads; the names must stay the same in both.
void WriteChoiceKey(const QString& target, const TSoundChoice& choice, const QString& deviceName) {
  TRegistry reg(RegistryRoot::CurrentUser);
  // A key that cannot be opened is passed over.
  if (!reg.OpenKey(QStringLiteral("Software\\") + target, true)) return;
  reg.WriteInteger(QStringLiteral("MidiOutDevice"), choice.Chosen);
  reg.WriteString(QStringLiteral("MidiOutDeviceName"), deviceName);
  reg.WriteInteger(QStringLiteral("ASLDeviceArray"), choice.Asl);
}

}  // namespace

QString ChoiceTarget() {
  return QFile::exists(CompanionPath(QStringLiteral("Vocaris.exe"))) ? QStringLiteral("Vocaris")
                                                                     : QStringLiteral("Lectivo");
}

// A value missing from the key leaves its field as the caller set it, and so does a key that
// cannot be opened.
void LoadChoice(TSoundChoice& choice, const QString& target, const TMidiOut& midiOut) {
  TRegistry reg(RegistryRoot::CurrentUser);
  if (!reg.OpenKey(QStringLiteral("Software\\") + target, true)) return;
  if (auto device = reg.ReadInteger(QStringLiteral("MidiOutDevice"))) {
    choice.Chosen = *device;
    choice.Saved = *device;
  }
  if (auto name = reg.ReadString(QStringLiteral("MidiOutDeviceName"))) {
    // 255 means no device has that name. With index 2 stored and the name now found at 1, Chosen
    // becomes 1 while Saved stays 2, so the difference from the stored index remains visible.
    const uint8_t found = midiOut.FindDeviceByName(*name);
    if (found != 255) choice.Chosen = found;
  }
  if (auto asl = reg.ReadInteger(QStringLiteral("ASLDeviceArray"))) {
    choice.Asl = *asl;
    choice.SavedAsl = *asl;
  }
  // An index that no longer names a device falls back on the first one.
  if (choice.Chosen < 0 || choice.Chosen >= midiOut.DeviceCount) choice.Chosen = 0;
}

// bits 1: the demonstration file gets the output and the ASL bit set;
// 2: Software\Vocaris; 4: Software\Lectivo; 5: the file gets the output and
// Software\Lectivo all three; 6: both keys.
void SaveChoice(TSoundChoice& choice, int bits, const QString& deviceName) {
  if (bits & kTargetDemo) {
    WriteDemoParamInt(0, QStringLiteral("MidiOutDevice"), choice.Chosen);
    if (bits == kTargetDemo) WriteDemoParamInt(0, QStringLiteral("ASLDeviceArray"), choice.Asl);
  }
  if (bits & kTargetFull) WriteChoiceKey(QStringLiteral("Vocaris"), choice, deviceName);
  if (bits & kTargetLectivo) WriteChoiceKey(QStringLiteral("Lectivo"), choice, deviceName);
  // With no target nothing was written, so the saved values must not change.
  if (bits == 0) return;
  choice.Saved = choice.Chosen;
  choice.SavedAsl = choice.Asl;
}

// Wider than ChoiceTarget, which looks only beside this program: an edition registered elsewhere
// counts here too.
bool FullEditionInstalled() {
  return AppPathRegistered(QStringLiteral("Vocaris.exe")) || QFile::exists(CompanionPath(QStringLiteral("Vocaris.exe")));
}

bool LectivoPresent() {
  return QFile::exists(CompanionPath(QStringLiteral("Lectivar_1.exe"))) ||
         QFile::exists(CompanionPath(QStringLiteral("Lectivo.exe"))) || AppPathRegistered(QStringLiteral("Lectivo.exe"));
}

}  // namespace vocaris
