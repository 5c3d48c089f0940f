#pragma once
// Whether a MIDI output can be heard on this computer, and the box that says
// once in a run that nothing will be heard. The built-in synthesiser plays
// through the sound card: without one it takes every note and sounds none.

#include <QString>
#include <cstdint>

namespace vocaris {

// Device technology of a software synthesiser, which needs an audio output.
inline constexpr uint16_t kSoftwareSynthesiser = 7;

// The device exists and, when it is a software synthesiser, the computer
// has an audio output for it.
bool MidiOutputAudible(uint32_t device);

// What will not be heard: the training program's exercises, or the examples
// of the help pages.
enum class TSilentUse { Exercises, HelpExamples };

// The text of the box, in French (0) or English (1).
QString NoSoundOutputText(TSilentUse use, int language);

// Shows the box in `language` the first time it is asked for in the run (for
// that use); true when it was shown now. The run is the process's: a
// library loaded again in the same run stays quiet.
bool SayNoSoundOutputOnce(TSilentUse use, int language);
// As at the start of a run: the box may show again (tests).
void ForgetNoSoundOutputSaid();

}  // namespace vocaris
