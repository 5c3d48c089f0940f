/*
 * Reads the user's language, keeps the name of the matching help file, and switches the interface
 * and Qt's own texts. ReadLanguageSetting only chooses the help file and returns the language;
 * SetInterfaceLanguage is what puts a language into effect and tells the windows. The help file
 * name is shared between threads under a mutex, while an open help window and the example player
 * are updated only from the application's thread.
 */
#include "foundation/language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMutex>
#include <QThread>

#include "foundation/dial_vocar.h"
#include "foundation/help_loader.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace vocaris {

namespace {
QMutex g_helpMutex;
QString g_helpFile = QString::fromLatin1(kFrenchHelpFile);
}  // namespace

QString CurrentHelpFileName() {
  QMutexLocker lock(&g_helpMutex);
  return g_helpFile;
}

// The lock ends before the help window is told, because QMutex is not recursive and a call back
// into CurrentHelpFileName would block. From another thread, or without an application object,
// only the name is stored.
void SetCurrentHelpFileName(const QString& name) {
  bool changed = false;
  {
    QMutexLocker lock(&g_helpMutex);
    changed = g_helpFile != name;
    g_helpFile = name;
  }
  // An open help window follows the interface language; the example player
  // reads the language when it loads, so it is loaded again for the next
  // example.
  if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
    return;
  FollowHelpFile(name);
  if (changed) UnloadHelpExamplePlayer();
}

// Only the low byte counts, so a stored 257 reads as 1. The file for the stored choice is set
// first; if the English help is missing, the French one replaces it and the result is 255, even
// for a user who had not chosen English.
uint8_t ReadLanguageSetting() {
  uint8_t value = 0;
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
    value = static_cast<uint8_t>(reg.ReadInteger(QStringLiteral("Vocar_Lang")).value_or(0) & 0xFF);

  const QString english = QString::fromLatin1(kEnglishHelpFile);
  SetCurrentHelpFileName(value == 1 ? english : QString::fromLatin1(kFrenchHelpFile));
  if (HelpPresent(english)) return value;

  if (value == 1) {
    ShowDialogText(GetMessageText(852) + QLatin1Char(' ') + english + QLatin1Char(' ') + GetMessageText(853) +
                   QLatin1String("\r\n") + GetMessageText(854) + QLatin1Char(' ') + english + QLatin1Char(' ') +
                   GetMessageText(855));
  }
  SetCurrentHelpFileName(QString::fromLatin1(kFrenchHelpFile));
  return 255;
}

TLanguageNotifier& TLanguageNotifier::Instance() {
  static TLanguageNotifier notifier;
  return notifier;
}

// The toolkit's texts and InterfaceLanguage are both in place before the signal, so windows that
// relabel themselves read the new language. Going from 0 to 255 also emits, though both show
// French.
void SetInterfaceLanguage(uint8_t language) {
  UseToolkitTranslation(language);
  if (InterfaceLanguage.exchange(language) != language) emit TLanguageNotifier::Instance().languageChanged();
}

bool UseToolkitTranslation(uint8_t language) {
  static QTranslator* toolkitTranslator = nullptr;
  static int toolkitLanguage = -1;
  QCoreApplication* app = QCoreApplication::instance();
  const int wanted = language == 1 ? 1 : 0;  // 255 is French without a choice
  if (app == nullptr) return false;
  // The language is remembered even when its file failed to load, so a repeated call returns false
  // without trying again until the language has changed in between.
  if (wanted == toolkitLanguage) return wanted == 1 || toolkitTranslator != nullptr;
  if (toolkitTranslator != nullptr) {
    app->removeTranslator(toolkitTranslator);
    delete toolkitTranslator;
    toolkitTranslator = nullptr;
  }
  toolkitLanguage = wanted;
  if (wanted == 1) return true;
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  app->installTranslator(translator);
  toolkitTranslator = translator;
  return true;
}

}  // namespace vocaris
