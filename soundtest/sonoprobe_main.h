#pragma once
// The start of the sound test program: one copy at a time (a second start
// brings the first to the front and ends), "MidiOutTest" to the training
// program, the user's language, then the main window.

namespace vocaris {

// `Vocar_Lang` of the user (1 English, anything else French), for both tables.
void ReadSonoprobeLanguage();

int SonoprobeMain(int argc, char** argv);

}  // namespace vocaris
