/*
 * Registers the interval, melody, intonation and rhythm windows, then hands the command line to
 * VocarisMain, whose result becomes the exit code.
 */
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intonation/justavo_window_links.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  vocaris::RegisterIntervalWindow();
  vocaris::RegisterMelodyWindow();
  vocaris::RegisterIntonationWindow();
  vocaris::RegisterRhythmWindow();
  return vocaris::VocarisMain(argc, argv);
}
