// The exported functions of the help example player library, loaded by path
// by the help module. Each takes one 32-bit argument (the digit text, or an
// ignored value) and returns at once: the example plays on player threads
// and timers and reports to the player window.

#include <cstdint>

#include "helpplayer/example_library.h"

#define VOCARMID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kVocarMidOk[] = "OK";

// The library's state lives as long as its code: read at load, everything
// stopped and freed at unload.
__attribute__((constructor)) void VocarMidLoad() { vocaris::midvoc::LoadLibrary(); }
__attribute__((destructor)) void VocarMidUnload() { vocaris::midvoc::UnloadLibrary(); }

}  // namespace

VOCARMID_EXPORT void PlayMelo1(int32_t /*ignored*/) { vocaris::midvoc::StartBuiltInMelody(); }

VOCARMID_EXPORT void StopPlay(int32_t /*ignored*/) { vocaris::midvoc::CloseExampleWindow(); }

VOCARMID_EXPORT const char* Rythme(const char* argument) {
  vocaris::midvoc::StartRhythmExample(argument);
  return nullptr;
}

VOCARMID_EXPORT const char* Note1(const char* argument) {
  vocaris::midvoc::StartNoteExample(argument);
  return kVocarMidOk;
}

VOCARMID_EXPORT const char* Asc2(const char* argument) {
  vocaris::midvoc::StartScaleExample(argument);
  return kVocarMidOk;
}

VOCARMID_EXPORT const char* Asc1(const char* argument) {
  vocaris::midvoc::StartIntervalExample(argument);
  return kVocarMidOk;
}
