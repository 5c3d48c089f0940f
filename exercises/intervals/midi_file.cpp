/*
 * Builds Standard MIDI Files, parses them into timed messages, and composes the interval examples
 * with its own writer. The writer collects raw events per track in the order they are added; Bytes
 * later sorts them by tick, turns ticks into deltas and wraps each track in a chunk. Reading goes
 * the other way: ReadMidiFile checks the header, ReadTrack gathers channel messages and tempo
 * changes with absolute ticks, and the merged list is walked once to turn ticks into microseconds.
 * Merging comes first because a tempo change in one track also times the others. A chunk or
 * message cut short makes the whole read yield nothing.
 */
#include "exercises/intervals/midi_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

namespace vocaris {

namespace {

// Seven bits to a byte, highest group first, the top bit set on each byte but the last. The groups
// come out lowest first, so they are stored and then written backwards: 480 gives 0x60 and 0x03,
// written as 83 60. Zero still writes one byte.
void PutVarLength(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 5);
  while (n > 0) {
    --n;
    out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
  }
}

// Writes the lowest `bytes` bytes of the value and drops higher bits: 600000 in three bytes is 09
// 27 C0.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Takes exactly four characters, the size of a chunk tag, and no terminating zero.
void PutText(std::vector<uint8_t>& out, const char* text) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

// Reads with bounds checks: a short or damaged file ends the read, it never
// reads past the bytes.
class Reader {
public:
  // Keeps a reference, so the bytes must outlive the reader; `to` must not exceed their size, as
  // the checks compare with it alone.
  Reader(const std::vector<uint8_t>& bytes, size_t from, size_t to) : bytes_(bytes), pos_(from), end_(to) {}
  bool AtEnd() const { return pos_ >= end_; }
  bool Byte(uint8_t& value) {
    if (pos_ >= end_) return false;
    value = bytes_[pos_++];
    return true;
  }
  bool Peek(uint8_t& value) const {
    if (pos_ >= end_) return false;
    value = bytes_[pos_];
    return true;
  }
  bool BigEndian(uint32_t& value, int count) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      value = (value << 8) | b;
    }
    return true;
  }
  // At most four bytes, hence 28 bits; a fourth byte that still announces another one is refused.
  bool VarLength(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      value = (value << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(uint32_t count) {
    // Compares with what is left instead of adding to the position, so a huge count cannot wrap
    // around. The position never passes the end, so the difference cannot wrap either.
    if (count > end_ - pos_) return false;
    pos_ += count;
    return true;
  }
  size_t Position() const { return pos_; }

private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_, end_;
};

struct TimedItem {
  // Absolute, summed from the deltas of its track; 64 bits keep a long run of large deltas from
  // wrapping.
  uint64_t tick;
  int track;
  int order;
  bool tempo;
  uint32_t value;  // the message, or microseconds per quarter
};

// One track's channel messages and tempo changes; false when it is damaged.
bool ReadTrack(Reader& r, int track, std::vector<TimedItem>& items) {
  uint64_t tick = 0;
  uint8_t running = 0;
  int order = 0;
  while (!r.AtEnd()) {
    uint32_t delta;
    if (!r.VarLength(delta)) return false;
    tick += delta;
    uint8_t status;
    // Looks without consuming, because under running status this byte is already the first data
    // byte and must remain for the read below.
    if (!r.Peek(status)) return false;
    if (status & 0x80) {
      r.Byte(status);
    } else {
      // A data byte with no channel message before it to lend its status.
      if (running == 0) return false;
      status = running;  // running status: the byte read next is data
    }
    if (status == 0xFF) {
      uint8_t type;
      uint32_t length;
      if (!r.Byte(type) || !r.VarLength(length)) return false;
      // A tempo event of another length falls through to the skip and has no effect.
      if (type == 0x51 && length == 3) {
        uint32_t micros;
        if (!r.BigEndian(micros, 3)) return false;
        items.push_back({tick, track, order++, true, micros});
      } else if (!r.Skip(length)) {
        return false;
      }
      // Meta and system exclusive events cancel running status, so the next event must bring its
      // own status byte.
      running = 0;
      if (type == 0x2F) return true;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      if (!r.VarLength(length) || !r.Skip(length)) return false;
      running = 0;
      continue;
    }
    // The remaining system messages have no place in a track, and their length is not known here;
    // refusing them avoids reading on out of step.
    if (status < 0x80 || status > 0xEF) return false;
    running = status;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    uint8_t d1 = 0, d2 = 0;
    if (!r.Byte(d1) || (dataBytes == 2 && !r.Byte(d2))) return false;
    // Packed as a short message: 90 3C 60 becomes 0x603C90.
    items.push_back({tick, track, order++, false,
                     uint32_t(status) | uint32_t(d1 & 0x7F) << 8 | uint32_t(d2 & 0x7F) << 16});
  }
  return true;  // a track without its end mark is read as far as it goes
}

}  // namespace

// ---------------------------------------------------------------- writer

TMidiFileWriter::TMidiFileWriter(uint16_t division) : division_(division == 0 ? 480 : division) {}

int TMidiFileWriter::AddTrack() {
  tracks_.emplace_back();
  return static_cast<int>(tracks_.size()) - 1;
}

// An unknown track number drops the event silently. Ticks may arrive in any order, since Bytes
// sorts them.
void TMidiFileWriter::Add(int track, uint32_t tick, std::vector<uint8_t> data) {
  if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
  tracks_[static_cast<size_t>(track)].push_back({tick, std::move(data)});
}

void TMidiFileWriter::TrackName(int track, uint32_t tick, const std::string& name) {
  std::vector<uint8_t> data{0xFF, 0x03};
  PutVarLength(data, static_cast<uint32_t>(name.size()));
  data.insert(data.end(), name.begin(), name.end());
  Add(track, tick, std::move(data));
}

void TMidiFileWriter::Tempo(int track, uint32_t tick, uint32_t microsPerQuarter) {
  std::vector<uint8_t> data{0xFF, 0x51, 0x03};
  PutBigEndian(data, microsPerQuarter, 3);
  Add(track, tick, std::move(data));
}

void TMidiFileWriter::ProgramChange(int track, uint32_t tick, uint8_t channel, uint8_t program) {
  Add(track, tick, {static_cast<uint8_t>(0xC0 | (channel & 0x0F)), static_cast<uint8_t>(program & 0x7F)});
}

void TMidiFileWriter::NoteOn(int track, uint32_t tick, uint8_t channel, uint8_t note, uint8_t velocity) {
  Add(track, tick,
      {static_cast<uint8_t>(0x90 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F),
       static_cast<uint8_t>(velocity & 0x7F)});
}

void TMidiFileWriter::NoteOff(int track, uint32_t tick, uint8_t channel, uint8_t note) {
  Add(track, tick, {static_cast<uint8_t>(0x80 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F), 0x40});
}

void TMidiFileWriter::Note(int track, uint32_t tick, uint32_t duration, uint8_t channel, uint8_t note,
                           uint8_t velocity) {
  NoteOn(track, tick, channel, note, velocity);
  NoteOff(track, tick + duration, channel, note);
}

std::vector<uint8_t> TMidiFileWriter::Bytes() const {
  std::vector<uint8_t> out;
  PutText(out, "MThd");
  // The header's length field: format, track count and division, two bytes each.
  PutBigEndian(out, 6, 4);
  PutBigEndian(out, tracks_.size() <= 1 ? 0 : 1, 2);
  PutBigEndian(out, static_cast<uint32_t>(tracks_.size()), 2);
  PutBigEndian(out, division_, 2);
  for (const auto& events : tracks_) {
    // Events in time order; those of one tick keep the order they were added.
    std::vector<const Event*> sorted;
    for (const Event& e : events) sorted.push_back(&e);
    // Stability matters within one tick: a program change added before a note must still precede
    // it in the file.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) { return a->tick < b->tick; });
    std::vector<uint8_t> body;
    uint32_t last = 0;
    for (const Event* e : sorted) {
      // The sort guarantees that this unsigned difference never wraps.
      PutVarLength(body, e->tick - last);
      last = e->tick;
      body.insert(body.end(), e->data.begin(), e->data.end());
    }
    // The end mark, at delta zero after the last event; an empty track consists of it alone.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    PutText(out, "MTrk");
    // The length precedes the data, which is why the track is first built in a buffer of its own.
    PutBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool TMidiFileWriter::Save(const std::string& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// ---------------------------------------------------------------- reader

std::optional<TMidiFileContent> ReadMidiFile(const std::vector<uint8_t>& bytes) {
  Reader header(bytes, 0, bytes.size());
  uint32_t tag, length, format, tracks, division;
  // The tag is "MThd". A header longer than six bytes is accepted and its surplus skipped. A zero
  // division is refused because it is a divisor below.
  if (!header.BigEndian(tag, 4) || tag != 0x4D546864 || !header.BigEndian(length, 4) || length < 6 ||
      !header.BigEndian(format, 2) || !header.BigEndian(tracks, 2) || !header.BigEndian(division, 2) ||
      !header.Skip(length - 6) || format > 2 || division == 0)
    return std::nullopt;

  std::vector<TimedItem> items;
  int track = 0;
  Reader chunks(bytes, header.Position(), bytes.size());
  // Stops at the announced number of tracks or at the end of the bytes. A file with fewer tracks
  // than announced is accepted, and TrackCount tells how many were read.
  while (track < static_cast<int>(tracks) && !chunks.AtEnd()) {
    uint32_t chunkTag, chunkLength;
    if (!chunks.BigEndian(chunkTag, 4) || !chunks.BigEndian(chunkLength, 4)) return std::nullopt;
    const size_t start = chunks.Position();
    if (!chunks.Skip(chunkLength)) return std::nullopt;
    if (chunkTag != 0x4D54726B) continue;  // "MTrk"; other chunks are skipped
    Reader body(bytes, start, start + chunkLength);
    if (!ReadTrack(body, track, items)) return std::nullopt;
    ++track;
  }
  if (track == 0) return std::nullopt;

  // At equal ticks a lower track comes first, so a tempo change in track 0 already counts when a
  // later track's note is timed.
  std::stable_sort(items.begin(), items.end(), [](const TimedItem& a, const TimedItem& b) {
    return std::tie(a.tick, a.track, a.order) < std::tie(b.tick, b.track, b.order);
  });

  TMidiFileContent content;
  content.Format = static_cast<uint16_t>(format);
  content.TrackCount = static_cast<uint16_t>(track);
  content.Division = static_cast<uint16_t>(division);
  // Ticks to microseconds: by the tempo map, or fixed for time-code division.
  const bool timeCode = (division & 0x8000) != 0;
  // In time-code division the high byte is the negated frame rate and the low byte the ticks per
  // frame: 0xE728 gives 256 - 231 = 25 frames of 40 ticks, thus 1000 microseconds a tick.
  const int framesPerSecond = timeCode ? 256 - static_cast<int>((division >> 8) & 0xFF) : 0;
  const int ticksPerFrame = timeCode ? static_cast<int>(division & 0xFF) : 0;
  if (timeCode && (framesPerSecond <= 0 || ticksPerFrame <= 0)) return std::nullopt;
  // Until a tempo event comes, the standard's 120 beats a minute apply, 500000 microseconds per
  // quarter.
  double micros = 0, microsPerTick = timeCode ? 1e6 / (framesPerSecond * ticksPerFrame) : 500000.0 / division;
  uint64_t lastTick = 0;
  // A file lasting longer than this is a hand-made one; its times would not
  // even fit the event times' integers.
  constexpr double kLongestMicros = 24.0 * 3600 * 1e6;
  for (const TimedItem& item : items) {
    // The time since the previous item is charged at the old tempo before a new one takes over. At
    // 600000 per quarter and division 480 a tick is 1250 microseconds, so 480 ticks add 600000.
    micros += static_cast<double>(item.tick - lastTick) * microsPerTick;
    if (!(micros <= kLongestMicros)) return std::nullopt;
    lastTick = item.tick;
    if (item.tempo) {
      // Time-code ticks have a fixed length, so tempo leaves them alone; a zero tempo is ignored,
      // as it would stop time.
      if (!timeCode && item.value > 0) microsPerTick = static_cast<double>(item.value) / division;
      continue;
    }
    // Only the stored copy is rounded; the running sum stays fractional, so rounding errors do not
    // pile up.
    content.Events.push_back({static_cast<int64_t>(micros + 0.5), item.value});
  }
  content.DurationMicros = static_cast<int64_t>(micros + 0.5);
  return content;
}

std::optional<TMidiFileContent> LoadMidiFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ReadMidiFile(bytes);
}

// ---------------------------------------------------------------- examples

std::string ExampleFileName(int interval) {
  static const char* const kNames[13] = {"vide",      "F2min.mid", "F2maj.mid", "F3min.mid", "F3maj.mid",
                                         "F4jus.mid", "F4triton.mid", "F5jus.mid", "F6min.mid", "F6maj.mid",
                                         "F7min.mid", "F7maj.mid", "F8jus.mid"};
  return interval >= 1 && interval <= 12 ? kNames[interval] : "vide";
}

TMidiFileWriter MakeIntervalExample(int interval) {
  // Phrases of our own: semitones above the tonic, in beats; each opens
  // with the interval and comes back to rest.
  struct Step {
    int offset;
    int beats;
  };
  static const std::vector<Step> kPhrases[13] = {
      {},
      {{0, 1}, {1, 1}, {0, 1}, {-1, 1}, {0, 2}},
      {{0, 1}, {2, 1}, {4, 1}, {2, 1}, {0, 2}},
      {{0, 1}, {3, 1}, {2, 1}, {0, 1}, {-2, 1}, {0, 2}},
      {{0, 1}, {4, 1}, {7, 1}, {4, 1}, {0, 2}},
      {{0, 1}, {5, 1}, {4, 1}, {2, 1}, {0, 2}},
      {{0, 1}, {6, 1}, {7, 1}, {5, 1}, {4, 2}},
      {{0, 1}, {7, 1}, {5, 1}, {4, 1}, {2, 1}, {0, 2}},
      {{0, 1}, {8, 1}, {7, 1}, {5, 1}, {7, 2}},
      {{0, 1}, {9, 1}, {7, 1}, {5, 1}, {4, 1}, {0, 2}},
      {{0, 1}, {10, 1}, {9, 1}, {7, 1}, {5, 2}},
      {{0, 1}, {11, 1}, {12, 1}, {7, 1}, {0, 2}},
      {{0, 1}, {12, 1}, {11, 1}, {7, 1}, {4, 1}, {0, 2}},
  };
  constexpr uint16_t kDivision = 480;
  constexpr uint8_t kTonic = 60;
  // Intervals out of range are brought to the nearest end, so the empty entry 0 of the table is
  // never used.
  const int size = std::clamp(interval, 1, 12);
  TMidiFileWriter file(kDivision);
  const int melody = file.AddTrack();
  const int bass = file.AddTrack();
  file.TrackName(melody, 0, ExampleFileName(size));
  file.Tempo(melody, 0, 600000);  // 100 beats a minute
  // Both program changes are added ahead of the notes, so they stay first at tick 0.
  file.ProgramChange(melody, 0, 0, 0);
  file.ProgramChange(bass, 0, 1, 32);
  uint32_t tick = 0;
  // The interval rising, then sounding together.
  file.Note(melody, tick, kDivision, 0, kTonic, 96);
  file.Note(melody, tick + kDivision, kDivision, 0, static_cast<uint8_t>(kTonic + size), 96);
  tick += 2 * kDivision;
  file.Note(melody, tick, 2 * kDivision, 0, kTonic, 88);
  file.Note(melody, tick, 2 * kDivision, 0, static_cast<uint8_t>(kTonic + size), 88);
  // The chord lasts two of these three beats. With the two beats before it, the phrase starts at
  // tick 2400.
  tick += 3 * kDivision;  // a beat of rest
  const uint32_t phraseStart = tick;
  for (const Step& s : kPhrases[size]) {
    const uint32_t length = static_cast<uint32_t>(s.beats) * kDivision;
    // Each note ends 60 ticks early, leaving a small gap before the next: a one-beat note sounds
    // for 420 of its 480 ticks.
    file.Note(melody, tick, length - kDivision / 8, 0, static_cast<uint8_t>(kTonic + s.offset), 92);
    tick += length;
  }
  // Added last because its length is that of the whole phrase: for interval 7, seven beats or 3360
  // ticks.
  file.Note(bass, phraseStart, tick - phraseStart, 1, kTonic - 24, 64);
  return file;
}

}  // namespace vocaris
