#pragma once
// Whether this session may change the suite's settings for the machine and
// for the user: a test value and a test key really written, read back and
// deleted in both stores, condensed into a 12-bit code, 4095 = full rights.
//   bits 11, 10  the machine store can be read
//   bit 9        key SOFTWARE\DeleteMe opened or created for writing
//   bit 8        value EraseMe written and read back
//   bit 7        value EraseMe deleted
//   bit 6        key DeleteMe deleted
//   bit 5        the user store can be read
//   bit 4        key SOFTWARE\DeleteMe opened or created for writing
//   bits 3, 2    value EraseMe written and read back
//   bit 1        value EraseMe deleted
//   bit 0        key DeleteMe deleted
// 3135: the machine part read-only, the user part writable.

#include <cstdint>

namespace vocaris {

uint16_t TestRegistryRights();
bool HasFullRights();
// Runs the test and shows the installer's message 500 to 503 that fits.
void ReportRights();
// The message (500 to 503) for a rights code.
int RightsMessage(uint16_t code);

}  // namespace vocaris
