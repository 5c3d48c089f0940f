#pragma once
// Plugs the real windows of the training program into the main window's
// routing: the login window and the exercise windows that exist. Tests of the
// routing register doubles instead.

namespace vocaris {

void RegisterProgramWindows();

}  // namespace vocaris
