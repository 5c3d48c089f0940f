// Writes the example MIDI files of the interval exercise ("F2min.mid" to
// "F8jus.mid") into the folder given on the command line.

#include <cstdio>
#include <string>

#include "exercises/intervals/midi_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int interval = 1; interval <= 12; ++interval) {
    const std::string path = folder + "/" + vocaris::ExampleFileName(interval);
    if (!vocaris::MakeIntervalExample(interval).Save(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
