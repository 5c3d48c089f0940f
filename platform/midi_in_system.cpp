#include "platform/midi_in.h"

namespace vocaris {

// The system's input ports come with the port backend.
std::vector<std::shared_ptr<TMidiInDevice>> CreateSystemMidiInDevices() { return {}; }

}  // namespace vocaris
