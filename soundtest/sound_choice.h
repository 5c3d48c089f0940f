#pragma once
// The sound choice the sound test program stores for the other programs: the
// chosen output, its name and the outputs that use the software sound (ASL
// bit set), per target program.

#include <QString>
#include <cstdint>

namespace vocaris {

class TMidiOut;

// Target bits of a save: the demonstration edition, the full edition, the
// sibling sight-reading product.
enum : int { kTargetDemo = 1, kTargetFull = 2, kTargetLectivo = 4 };

struct TSoundChoice {
  int Chosen = 0;      // device index
  int Saved = -1;      // the index last read or written; -1 while unknown
  int32_t Asl = 0;     // bit i: output i uses the software sound
  int64_t SavedAsl = -1;
};

// Which program the choice is read for: the full edition when the training
// program lies beside this one, else the sibling product.
QString ChoiceTarget();
// Reads Software\<target> of the current user (created when missing); a
// stored name found in the device table wins over the stored index.
void LoadChoice(TSoundChoice& choice, const QString& target, const TMidiOut& midiOut);
// Writes the choice for the targets `bits` says (see the table in the .cpp);
// afterwards the saved values equal the current ones.
void SaveChoice(TSoundChoice& choice, int bits, const QString& deviceName);

// What the target dialog finds on this computer.
bool FullEditionInstalled();
bool LectivoPresent();

}  // namespace vocaris
