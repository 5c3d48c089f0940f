#pragma once
// The installer's side of the rights test (shell/rights.h): the message that
// tells the user what this session may do.

#include "shell/rights.h"

namespace vocaris {

// Runs the test and shows the installer's message 500 to 503 that fits.
void ReportRights();

}  // namespace vocaris
