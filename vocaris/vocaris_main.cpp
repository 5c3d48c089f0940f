/*
 * Registers the exercise windows before VocarisMain runs, then returns its result.
 */
#include "shell/startup.h"
#include "vocaris/exercise_windows.h"

int main(int argc, char** argv) {
  vocaris::RegisterExerciseWindows();
  return vocaris::VocarisMain(argc, argv);
}
