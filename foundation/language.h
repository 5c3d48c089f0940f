#pragma once
// The interface language chosen per user and the help file that goes with it.

#include <QObject>
#include <QString>
#include <cstdint>

namespace vocaris {

constexpr const char* kFrenchHelpFile = "Vocaris.chm";
constexpr const char* kEnglishHelpFile = "Vocaris_eng.chm";

// The help file the windows open: "Vocaris_eng.chm" while the interface is
// English and that file exists beside the program, else "Vocaris.chm".
QString CurrentHelpFileName();
// An open help window shows its page in the new file's language.
void SetCurrentHelpFileName(const QString& name);

// Reads the per-user language value Vocar_Lang (HKEY_CURRENT_USER
// Software\Vocaris; only its low byte counts, 0 when missing) and sets the
// help file. When the English help is missing from the program folder
// the result is 255 (French, no language choice) and, for a user who had
// chosen English, a bilingual notice says so.
uint8_t ReadLanguageSetting();

// Tells the open windows that the interface language has changed, so that
// each relabels itself from the message tables.
class TLanguageNotifier : public QObject {
  Q_OBJECT
public:
  static TLanguageNotifier& Instance();

signals:
  void languageChanged();
};

// Sets InterfaceLanguage and, when it changes, emits languageChanged().
void SetInterfaceLanguage(uint8_t language);

// Loads the toolkit's own translation (standard dialogs, print preview, page
// set-up) for the interface language, replacing the one loaded before.
// English needs none. Returns false when the translation files are missing.
bool UseToolkitTranslation(uint8_t language);

}  // namespace vocaris
