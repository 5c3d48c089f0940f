#include "platform/midi_out.h"

namespace vocaris {

// The system's devices come with the synthesiser and port backends.
std::vector<std::shared_ptr<TMidiOutDevice>> CreateSystemMidiOutDevices() { return {}; }

}  // namespace vocaris
