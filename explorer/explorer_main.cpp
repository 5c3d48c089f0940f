#include "explorer/explorer_main.h"
#include "explorer/explorer_shared.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <sys/stat.h>

#include "controls/dial_vocar_form.h"
#include "dbstructure/base_database.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "explorer/explorer_messages.h"
#include "explorer/optel_window.h"
#include "explorer/tutor_window.h"
#include "foundation/general_helpers.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/quit_signals.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/startup_checks.h"
#include "shell/session_report.h"

namespace vocaris {

QString UnpreparedBaseText(const QString& folder) {
  const bool english = ExplorerLanguage == 1;
  for (const char* rel : {"Base/Base.abs", "ShemaBase/SchemaBase.abs"}) {
    const TBaseDatabaseFile file{folder, QLatin1String(rel)};
    const QString refusal = BaseDatabaseRefusal(file, english, QString());
    if (refusal.isEmpty()) continue;
    // Something other than a database at its name: the base is there but
    // cannot be used as it stands.
    struct stat st {};
    if (::lstat(QFile::encodeName(file.Path()).constData(), &st) == 0)
      return BaseOpenFailureText(GetMessageText(169), refusal, QString(), english);
    // Nothing there: a base the training program never prepared.
    return GetMessageText(718) + QStringLiteral("\r\r") + refusal;
  }
  return GetMessageText(718);
}

bool ExplorerStartupChecks() {
  SetExplorerLanguages(0);
  const TInstanceLock instance = ClaimFirstInstance(QStringLiteral("VocarExplorer1546xdf"));
  if (instance.Claim == TInstanceClaim::Blocked) {
    SayInstanceBlocked(instance, QStringLiteral("VocarExplorer"), ReadLanguageSetting() == 1);
    return false;
  }
  if (instance.Claim == TInstanceClaim::Running) {
    ShowMessageBox(OptelLangFr(5001), DialogType::Warning, DialogButton::OK);
    return false;
  }
  FinishInterruptedBaseChanges();
  const TBaseDatabaseFile main{GetBaseDir(), QStringLiteral("Base/Base.abs")};
  // Whatever stands at the database's name (a FIFO, a link, a folder) is
  // named below, in the user's language; only a base without it is one the
  // training program never prepared.
  struct stat st {};
  if (::lstat(QFile::encodeName(main.Path()).constData(), &st) != 0) {
    ReadExplorerLanguage();  // the refusal in the language the account chose
    const QString recorded = MissingBaseFolder();
    const QString access = BaseAccessText(recorded);
    ShowMessageBox(access.isEmpty() ? UnpreparedBaseText(recorded.isEmpty() ? GetBaseDir() : recorded) : access,
                   DialogType::Warning, DialogButton::OK);
    return false;
  }
  // A link planted on the way to the database is named, and nothing opened.
  ReadExplorerLanguage();
  if (const QString refusal = BaseDatabaseRefusal(main, ExplorerLanguage == 1, QString()); !refusal.isEmpty()) {
    ShowMessageBox(BaseOpenFailureText(GetMessageText(169), refusal, QString(), ExplorerLanguage == 1),
                   DialogType::Warning, DialogButton::OK);
    return false;
  }
  // The administration's reservation keeps the explorer out as it keeps pupils out.
  if (!IsBaseAvailable()) {
    ShowMessageBox(FrenchMessageText(1207), DialogType::Warning, DialogButton::OK);
    return false;
  }
  ReadExplorerLanguage();
  return true;
}

bool ExplorerBaseOpened(TForm_optel& main) {
  if (main.Module().Base().isOpen()) return true;
  if (main.BaseRefusalSaid()) return false;
  ShowMessageBox(main.Module().OpenHeld() ? ExplorerBaseHeldText() : main.Module().OpenFailureText(GetMessageText(169)),
                 DialogType::Warning, DialogButton::OK);
  return false;
}

void ReadExplorerLanguage() {
  TRegistry reg(RegistryRoot::CurrentUser);
  int language = 0;
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Vocaris")))
    language = reg.ReadInteger(QStringLiteral("Vocar_Lang")).value_or(0);
  SetExplorerLanguages(language == 1 ? 1 : 0);
  SetCurrentHelpFileName(QLatin1String(language == 1 ? kEnglishHelpFile : kFrenchHelpFile));
}

namespace {

class THelpKey : public QObject {
public:
  THelpKey(int topic, QObject* parent) : QObject(parent), topic_(topic) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat()) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (dynamic_cast<const THelpWindow*>(window)) return false;
    // A session's report has its own paragraph of the page; the report stays
    // up under the help (the help becomes one of its windows).
    if (dynamic_cast<TForm_Resultat*>(window) || dynamic_cast<TForm_ResultatRyt*>(window)) {
      OpenHelpPageAt(CurrentHelpFileName(), topic_, QString::fromLatin1(kExplorerReportHelpAnchor));
      return true;
    }
    if (dynamic_cast<TForm_Tuteur*>(window)) {
      OpenHelpPageAt(CurrentHelpFileName(), topic_, QString::fromLatin1(kExplorerSupervisorsHelpAnchor));
      return true;
    }
    OpenHelpTopic(CurrentHelpFileName(), topic_);
    return true;
  }

private:
  int topic_;
};

}  // namespace

void UseReadableGreyedTexts() {
  QPalette palette = QApplication::palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, QColor(80, 80, 80));
  QApplication::setPalette(palette);
}

void InstallExplorerHelpKey(int topic) {
  static THelpKey* installed = nullptr;
  delete installed;
  installed = new THelpKey(topic, qApp);
  qApp->installEventFilter(installed);
}

namespace {

// An unattended run for the checks of the whole suite (VOCARIS_EXPLORER_CHECK
// names a folder): once the list is there, it is written to list.txt, the
// first session's report is opened with the view button and printed to
// report.pdf, the windows are pictured, and the program ends.
void RunUnattendedCheck(TForm_optel& main, const QString& folder) {
  QDir().mkpath(folder);
  main.OnReportShown = [&main, folder](QWidget* window) {
    auto* report = static_cast<TForm_Resultat*>(window);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + QLatin1String("/report.pdf"));
    report->PrintReport(printer);
    report->grab().save(folder + QLatin1String("/report.png"));
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
  };
  QTimer::singleShot(300, &main, [&main, folder] {
    QFile list(folder + QLatin1String("/list.txt"));
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QTextStream out(&list);
      out << main.StatusText() << '\n';
      for (int r = 0; r < main.Sessions().Count(); ++r) {
        const TSessionRow& row = main.Sessions().Row(r);
        out << row.user << '\t' << row.session << '\t' << row.date << '\t' << row.score << '\n';
      }
    }
    list.close();
    main.grab().save(folder + QLatin1String("/explorer.png"));
    main.SelectRow(0);
    main.Button_voir->click();
    if (main.Sessions().Count() == 0) QApplication::quit();
  });
}

}  // namespace

int ExplorerMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  QApplication::setApplicationName(QStringLiteral("VocarExplorer"));
  InstallVocarDialogs();
  InstallHelpExampleLinks();
  InstallExplorerHelpKey(5001);
  UseReadableGreyedTexts();
  GetRegistrySoftwareRoot();
  ReadComputerName();
  if (!ExplorerStartupChecks()) return 0;
  const QStringList args = QApplication::arguments();
  // The training program passes its documented command line as one argument.
  const QString commandLine = args.size() > 1 ? args.last() : QString();
  const TBaseSession session(QStringLiteral("VocarExplorer"), GetBaseDir());
  TForm_optel main(commandLine);
  if (!ExplorerBaseOpened(main)) return 0;
  main.show();
  const QString check = qEnvironmentVariable("VOCARIS_EXPLORER_CHECK");
  if (!check.isEmpty()) RunUnattendedCheck(main, check);
  const int code = app.exec();
  ReleaseAllLockFiles();
  return code;
}

}  // namespace vocaris
