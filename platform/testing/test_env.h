#pragma once
// What the shared test main gives every test: a fresh temporary folder used as
// HOME, as the two registry hives' home, as the base directory and as the
// program folder (the folder VOCARIS_TEST_ROOT names instead, for a test run as
// a child process of a test), and a scripted dialog answerer.

#include <QByteArray>
#include <QString>

#include "platform/dialogs.h"


namespace vocaris::testing {

// The current test's temporary root folder.
QString TestRoot();
// The program folder of the current test (TestRoot()/program), created empty.
QString TestProgramFolder();
// The base directory of the current test (TestRoot()/base), created empty.
QString TestBaseFolder();
// The folder of the test program, where the suite's programs, libraries and
// generated files are built.
QString BuildBinFolder();
// Where tests leave pictures for a person to look at (beside the bin folder).
QString ScreenshotFolder();
// The dialog answerer installed for the current test.
TDialogScript& Dialogs();
// No answerer for the rest of the test: boxes are shown and wait for a click,
// as in the program (a child process that must end by itself). Dialogs() is
// then not to be used.
void UseRealDialogs();

// A file's bytes (empty when it cannot be read), and a file written whole
// (its folder made when missing).
QByteArray FileBytes(const QString& path);
bool WriteBytes(const QString& path, const QByteArray& bytes);

}  // namespace vocaris::testing
