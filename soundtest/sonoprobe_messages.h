#pragma once
// The sound test program's own texts, 101 to 159, in French and English; the
// few common words it shows besides come from the training program's table.

#include <QString>
#include <atomic>
#include <cstdint>

class QWidget;

namespace vocaris {

// 1 selects English; any other value French. Set together with the training
// table's language (SetSonoprobeLanguage).
extern std::atomic<uint8_t> MidiOutLanguage;

// "?" for a number without a text.
QString LangFrenchMidiOut(uint32_t number);
QString LangEnglishMidiOut(uint32_t number);
QString LanguageMidiOut(uint32_t number);

// Both language bytes at once (this table's and the training table's).
void SetSonoprobeLanguage(uint8_t language);

// The help file of the program's language (the training program's help,
// which holds this program's page).
QString SonoprobeHelpFile();
// Opens this program's page of the help in the program's language.
bool OpenSonoprobeHelp();
// F1 anywhere in `window` (a top-level window of this program) opens it.
void InstallSonoprobeHelp(QWidget* window);

// An output's name as the list shows it: the suite's built-in synthesiser
// (output 0) in the program's language, any other under its own name.
QString ShownOutputName(int index, const QString& deviceName);

// A text of either table made fit for a label: carriage returns become line
// breaks.
QString Lines(const QString& text);
// The short and the long part of a hint ("short|long").
QString ShortHint(const QString& hint);

}  // namespace vocaris
