#pragma once
// Standard MIDI Files: a small writer, with which the build makes the example
// files of the interval exercise, and a reader that turns a file into short
// messages timed in microseconds from its start. Plain C++: the generator
// program links nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vocaris {

class TMidiFileWriter {
public:
  // `division`: ticks per quarter note.
  explicit TMidiFileWriter(uint16_t division = 480);

  // Tracks are numbered from 0 in the order they are added.
  int AddTrack();
  void TrackName(int track, uint32_t tick, const std::string& name);
  void Tempo(int track, uint32_t tick, uint32_t microsPerQuarter);
  void ProgramChange(int track, uint32_t tick, uint8_t channel, uint8_t program);
  void NoteOn(int track, uint32_t tick, uint8_t channel, uint8_t note, uint8_t velocity);
  void NoteOff(int track, uint32_t tick, uint8_t channel, uint8_t note);
  // A note-on and its note-off `duration` ticks later.
  void Note(int track, uint32_t tick, uint32_t duration, uint8_t channel, uint8_t note, uint8_t velocity);

  // Format 0 with one track, else format 1.
  std::vector<uint8_t> Bytes() const;
  bool Save(const std::string& path) const;

private:
  struct Event {
    uint32_t tick;
    std::vector<uint8_t> data;  // status byte first
  };
  void Add(int track, uint32_t tick, std::vector<uint8_t> data);
  uint16_t division_;
  std::vector<std::vector<Event>> tracks_;
};

struct TMidiFileEvent {
  int64_t Micros = 0;    // from the start of the file
  uint32_t Message = 0;  // status | data1 << 8 | data2 << 16
};

struct TMidiFileContent {
  uint16_t Format = 0;
  uint16_t TrackCount = 0;
  uint16_t Division = 0;
  // The channel messages of every track, merged in time order (for equal
  // times: by track, then in file order).
  std::vector<TMidiFileEvent> Events;
  int64_t DurationMicros = 0;  // up to the last event of any track
};

// Nothing when the bytes are not a readable Standard MIDI File.
std::optional<TMidiFileContent> ReadMidiFile(const std::vector<uint8_t>& bytes);
std::optional<TMidiFileContent> LoadMidiFile(const std::string& path);

// The example file of an interval: "F2min.mid" (1 semitone) to "F8jus.mid"
// (12); "vide" for any other interval.
std::string ExampleFileName(int interval);
// The example of an interval, made by us: the interval rising, then sounding
// together, then a short phrase that opens with it over a held bass note.
TMidiFileWriter MakeIntervalExample(int interval);

}  // namespace vocaris
