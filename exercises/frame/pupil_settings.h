#pragma once
// Where the exercise windows keep their settings: in the logged-in pupil's
// `VocarUser` row, or, with nobody logged in, under the desktop user's
// Software\Vocaris key. The row is read with bound parameters and written
// through the data module, under the users lock.

#include <QByteArray>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <optional>

namespace vocaris {

class TUser;
class TRegistry;

// The desktop user's key of the suite, and the sub-key of one exercise.
QString ExerciseRegistryKey(const QString& module = QString());

// The given fields of the pupil's row (located by `Prénom`), in the order
// asked, the values a held base's close kept over them; nothing when the row
// is missing. While another program holds the base (a close that found it
// held included), what this run last read, wrote or kept of them (nothing
// when it knows them not all).
std::optional<QVariantList> ReadPupilFields(const QString& name, const QStringList& fields);
// Writes fields of the pupil's row under the users lock (kept and written
// behind when the base is held): only those whose value differs from what
// this run last read, wrote or kept of them (true when there is none);
// false when the row is missing or the write failed. When the lock could not be taken, the
// pupil is told in a box: SettingsNotSavedSentence() and the cause, in the
// words a failed session store uses (once for the writes of one close).
bool WritePupilFields(const TUser& user, const QVariantMap& values);
QString SettingsNotSavedSentence();
// The pupil's `AutoSaveResult` (the results menu's automatic saving).
bool WritePupilAutoSaveResult(const TUser& user, bool on);

// The MIDI output the exercise windows open (`MidiOutDevice`, 0 when none
// is stored), and the choice stored back.
uint16_t ReadMidiOutDevice();
void WriteMidiOutDevice(uint16_t device);

// A record's bytes as a registry binary value, and back (a value of another
// length fills what it has).
template <size_t N>
QByteArray RecordBytes(const std::array<uint8_t, N>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(N));
}
template <size_t N>
void ReadRecordBytes(const QByteArray& stored, std::array<uint8_t, N>& bytes) {
  for (int i = 0; i < stored.size() && i < static_cast<int>(N); ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(stored[i]);
}

}  // namespace vocaris
