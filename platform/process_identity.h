#pragma once
// Who a process is, beyond its number: process numbers come round again
// (after a restart of the computer, or simply in time), so a record that
// names a process also names the computer's boot and the process's start.

#include <QString>
#include <optional>

namespace vocaris {

// This boot of the computer: a text that changes at every start of the
// system (empty when the system does not say).
QString BootId();

// When the process `pid` started, in the system's clock ticks since the
// boot; nothing when there is no such process.
std::optional<quint64> ProcessStartTicks(qint64 pid);

}  // namespace vocaris
