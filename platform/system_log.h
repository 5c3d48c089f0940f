#pragma once
// The system's log (syslog, read back through the journal): the last place
// for words that nothing else of the program can keep, so that the
// administrator finds them.

#include <QString>
#include <functional>

namespace vocaris {

// Writes `text` to the system's log as a warning of "Vocaris".
void LogToSystem(const QString& text);

// For tests: what would go to the system's log goes to `capture` instead
// (nullptr: to the log again).
void SetSystemLogForTesting(std::function<void(const QString&)> capture);

}  // namespace vocaris
