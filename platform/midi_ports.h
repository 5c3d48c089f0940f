#pragma once
// What the MIDI port backends share: finding the system's sequencer ports
// through RtMidi without console noise. Private to platform/.

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <memory>
#include <string>
#include <vector>

namespace vocaris::midiports {

Q_DECLARE_LOGGING_CATEGORY(lcPorts)

// Without a callback RtMidi prints to the console and throws.
inline void QuietRtMidiError(RtMidiError::Type type, const std::string& text, void*) {
  qCDebug(lcPorts) << "RtMidi" << type << text.c_str();
}

inline bool HaveAlsaSequencer() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// Ports of our own clients (the ports RtMidi opens for us) are not devices.
inline bool IsOwnPort(const std::string& name) { return name.rfind("Vocaris:", 0) == 0; }

// The number of the port now, found by name: numbers shift as ports come and go.
inline int FindPort(RtMidi& midi, const std::string& name) {
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i)
    if (midi.getPortName(i) == name) return static_cast<int>(i);
  return -1;
}

// One device per port of the sequencer (RtMidiIn or RtMidiOut side), made by
// `make` from the port's name; none without a sequencer.
template <class Probe, class Device, class Make>
std::vector<std::shared_ptr<Device>> EnumeratePorts(Make make) {
  std::vector<std::shared_ptr<Device>> devices;
  // Checked first: RtMidi reports a missing sequencer on the console before we can quiet it.
  if (!HaveAlsaSequencer()) return devices;
  try {
    Probe probe(RtMidi::LINUX_ALSA, "Vocaris");
    probe.setErrorCallback(QuietRtMidiError);
    const unsigned count = probe.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      const std::string name = probe.getPortName(i);
      if (!name.empty() && !IsOwnPort(name)) devices.push_back(make(name));
    }
  } catch (const std::exception& e) {
    qCDebug(lcPorts) << "no MIDI ports:" << e.what();
  }
  return devices;
}

}  // namespace vocaris::midiports
