// Standard MIDI Files, as the interval exercise's example player reads them.

#include <vector>

#include "exercises/intervals/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vocaris::ReadMidiFile(std::vector<uint8_t>(data, data + size));
  return 0;
}
