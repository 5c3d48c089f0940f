/*
 * Looks up the sound test's texts by number and holds the language that decides between the two
 * tables. SetSonoprobeLanguage sets that language, and LanguageMidiOut, SonoprobeHelpFile and
 * ShownOutputName read it at each call, so text already placed in a widget keeps its old language.
 * The rest ties F1 to the help page and prepares texts for labels and hints.
 */
#include "soundtest/sonoprobe_messages.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"

namespace vocaris {

namespace msgdata {
extern const char* const Sonoprobe_French[160];
extern const char* const Sonoprobe_English[160];
}  // namespace msgdata

std::atomic<uint8_t> MidiOutLanguage{0};

namespace {

// The limit goes with the 160 entries of both tables: 159 is the last index read, while 160 or an
// empty slot gives "?".
QString SonoprobeLookup(const char* const* table, uint32_t n) {
  if (n > 159 || table[n] == nullptr) return QStringLiteral("?");
  return QString::fromUtf8(table[n]);
}

}  // namespace

QString LangFrenchMidiOut(uint32_t number) { return SonoprobeLookup(msgdata::Sonoprobe_French, number); }
QString LangEnglishMidiOut(uint32_t number) { return SonoprobeLookup(msgdata::Sonoprobe_English, number); }

QString LanguageMidiOut(uint32_t number) {
  return MidiOutLanguage == 1 ? LangEnglishMidiOut(number) : LangFrenchMidiOut(number);
}

// MidiOutLanguage must be set before SonoprobeHelpFile is called below, which picks the file from
// it. A value such as 7 is stored as 0, French.
void SetSonoprobeLanguage(uint8_t language) {
  MidiOutLanguage = language == 1 ? 1 : 0;
  InterfaceLanguage = language == 1 ? 1 : 0;
  UseToolkitTranslation(InterfaceLanguage);
  // An open help window follows the language.
  SetCurrentHelpFileName(SonoprobeHelpFile());
}

QString SonoprobeHelpFile() {
  return QString::fromLatin1(MidiOutLanguage == 1 ? kEnglishHelpFile : kFrenchHelpFile);
}

bool OpenSonoprobeHelp() {
  InstallHelpExampleLinks();  // the page's example plays
  return OpenNamedHelpPage(SonoprobeHelpFile(), QStringLiteral("sonoprobe"));
}

void InstallSonoprobeHelp(QWidget* window) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setObjectName(QStringLiteral("SonoprobeHelp"));
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, window, [] { OpenSonoprobeHelp(); });
}

QString ShownOutputName(int index, const QString& deviceName) {
  if (index == 0 && deviceName == QLatin1String("Vocaris Synthesiser") && MidiOutLanguage != 1)
    return QStringLiteral("Synthétiseur Vocaris");
  return deviceName;
}

QString Lines(const QString& text) { return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// "Play | Plays the tune" gives "Play"; without a bar the whole hint is returned, trimmed.
QString ShortHint(const QString& hint) {
  const int bar = hint.indexOf(QLatin1Char('|'));
  return (bar < 0 ? hint : hint.left(bar)).trimmed();
}

}  // namespace vocaris
