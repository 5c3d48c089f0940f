#include "shell/startup.h"
#include "dbstructure/connection.h"
#include "shell/store_wait.h"

#include "platform/base_folder.h"

#include "shell/beat_glyph.h"
#include "shell/program_windows.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/dial_vocar_form.h"
#include "dbstructure/up_date.h"
#include "foundation/dial_vocar.h"
#include "foundation/general_helpers.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/local_channel.h"
#include "platform/messages.h"
#include "platform/window_messages.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "platform/desktop_session.h"
#include "platform/quit_signals.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"
#include "shell/base_session.h"
#include "shell/hint_window.h"
#include "shell/startup_checks.h"
#include "shell/unsaved_session.h"
#include "sound/midi_out.h"
#include "sound/music_objects.h"
#include "sound/silent_output.h"

namespace vocaris {

namespace {
const QString kMachineKey = QStringLiteral("SOFTWARE\\Ormavel\\Vocaris");

// Qt's and the sound libraries' console chatter is for developers
// (VOCARIS_VERBOSE=1); a user's terminal keeps only real failures.
void StartupQuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

bool RunStructureInstall(int language) {
  QLibrary library(CompanionPath(QStringLiteral("VocarUpDate.dll")));
  if (!library.load()) return false;
  using Install = bool (*)(int32_t);
  auto install = reinterpret_cast<Install>(library.resolve("VocarTableInstallInLang"));
  return install && install(language);
}

namespace {
// Where the databases the package ships lie: among the installed suite's
// files (<data>/Base/NBase.abs), or in the build tree's `shipped` folder
// beside `bin`.
QString ShippedBasesFolder() {
  const QString data = SuiteDataFolder();
  if (QFileInfo::exists(data + QLatin1String("/Base/NBase.abs"))) return data;
  return QDir(ProgramFolder() + QLatin1String("/../shipped")).absolutePath();
}

// A new local base starts from the shipped databases and their starter rows,
// as an installation's does; the structure update then completes them.
void LayDownShippedBases(const QString& folder) {
  const TBaseFolder base = TBaseFolder::Open(folder);
  for (const BaseFileNames* names : {&kMainBaseFiles, &kSchemaBaseFiles}) {
    const QString sub = QLatin1String(names->folder);
    const QString file = QLatin1String(names->shipped);
    const TBaseFolder from = TBaseFolder::Open(ShippedBasesFolder() + QLatin1Char('/') + sub);
    if (!from.IsFile(file) || base.Exists(sub)) continue;
    // A folder left without its database would hide the shipped one from the next start.
    const TBaseFolder dir = base.MakeSub(sub);
    if (dir.IsOpen() && !from.CopyFile(file, dir, file)) base.RemoveTree(sub);
  }
}
}  // namespace

bool PrepareLocalBase() {
  if (IsValidBaseDir(GetLocalBaseDir())) return true;
  TRegistry reg(RegistryRoot::LocalMachine);
  QString folder;
  if (reg.OpenKeyReadOnly(kMachineKey)) folder = reg.ReadString(QStringLiteral("VocarBase")).value_or(QString());
  if (!folder.isEmpty()) {
    // A recorded base that is not there (a share not mounted yet, a folder
    // moved) is reported, never replaced by an empty one; only an
    // installation of ours that stopped half-way (its lock folder made, no
    // base folder yet) is finished.
    const QDir dir(folder);
    if (!dir.exists(QStringLiteral("NetDir")) || dir.exists(QStringLiteral("Base"))) {
      ShowMessage(MissingBaseText(folder));
      return false;
    }
  } else {
    folder = DataFolder();
  }
  if (!QDir().mkpath(folder + QLatin1String("/NetDir"))) return false;
  if (!reg.OpenKey(kMachineKey, true) || !reg.WriteString(QStringLiteral("VocarBase"), folder)) return false;
  LayDownShippedBases(folder);
  RunStructureInstall(InterfaceLanguage);
  return IsValidBaseDir(folder);
}

namespace {
const QString kInstanceName = QStringLiteral("VocarisIsRuning");
int g_endWaitMs = 20000;
}  // namespace

void SetEndingCopyWaitForTesting(int ms) { g_endWaitMs = ms; }

namespace {

// A copy that ends within a moment is waited for unseen.
constexpr int kUnseenEndWaitMs = 1000;

// Claims the program's lock once the copy that ends has let it go, waiting
// up to the end's wait: past a moment in a window that says so, keeps
// answering, and lets the user stop waiting (`stopped`). Running when that
// copy still ends then, or another start came first.
TInstanceLock ClaimAfterTheEndingCopy(bool english, bool* stopped) {
  QElapsedTimer waited;
  waited.start();
  TInstanceLock lock = ClaimInstanceAfterEnd(kInstanceName, std::min(g_endWaitMs, kUnseenEndWaitMs));
  const auto settled = [&] {
    return lock.Claim != TInstanceClaim::Running || !InstanceEnding(kInstanceName) || waited.elapsed() >= g_endWaitMs;
  };
  if (settled()) return lock;
  QDialog window;
  window.setWindowTitle(QStringLiteral("Vocaris"));
  auto* text = new QLabel(english ? QStringLiteral("Vocaris is closing. It opens again as soon as it has closed.")
                                  : QStringLiteral("Vocaris se termine. Il s'ouvrira dès qu'il sera fermé."));
  auto* cancel = new QPushButton(english ? QStringLiteral("Cancel") : QStringLiteral("Annuler"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(text);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    lock = ClaimFirstInstance(kInstanceName);
    if (settled()) window.accept();
  });
  poll.start();
  // Run here, not through the dialogs layer: it asks nothing and closes
  // itself; only the user's Cancel (or Escape, or its close box) stops it.
  *stopped = window.exec() != QDialog::Accepted;
  return lock;
}

}  // namespace

void MarkVocarisEnding() { MarkInstanceEnding(kInstanceName); }

bool StartVocaris() {
  GetRegistrySoftwareRoot();
  ReadComputerName();
  TInstanceLock instance = ClaimFirstInstance(kInstanceName);
  const uint32_t raise = RegisterWindowMessage(QString::fromLatin1(kRegisteredVocarisRaise));
  if (instance.Claim == TInstanceClaim::Running && !InstanceEnding(kInstanceName)) {
    // The running program comes to the front instead, unless it began to
    // end as it was woken (looked at again once the wake is sent).
    TLocalChannel::BroadcastFrom(QString(), raise, 0, 0);
    if (!InstanceEnding(kInstanceName)) return false;
  }
  if (instance.Claim == TInstanceClaim::Running) {
    // A copy that ends keeps its lock until its last step, which a slow
    // share can make seconds long: this start opens once it has gone.
    bool stopped = false;
    instance = ClaimAfterTheEndingCopy(ReadLanguageSetting() == 1, &stopped);
    if (stopped && instance.Claim == TInstanceClaim::Running) return false;  // the user's choice
    if (instance.Claim == TInstanceClaim::Running) {
      if (InstanceEnding(kInstanceName)) {
        ShowMessageBox(InstanceEndingText(QStringLiteral("Vocaris"), ReadLanguageSetting() == 1),
                       DialogType::Information, DialogButton::OK);
      } else {
        TLocalChannel::BroadcastFrom(QString(), raise, 0, 0);  // another start opened meanwhile
      }
      return false;
    }
  }
  if (instance.Claim == TInstanceClaim::Blocked) {
    // Nothing runs that could come to the front: the way is said instead.
    SayInstanceBlocked(instance, QStringLiteral("Vocaris"), ReadLanguageSetting() == 1);
    return false;
  }
  {
    // Counts the outputs (and says so when there is none) without opening
    // one: the synthesiser's soundfont loads at the first note, not on the
    // way to the first window.
    const auto counter = TMidiOut::CreateClosed();
    if (counter->DeviceCount == 0) {
      ShowMessageBox(QStringLiteral("No Sound Device detected"), DialogType::Warning, DialogButton::OK);
      return false;
    }
  }
  InterfaceLanguage = ReadLanguageSetting();
  UseToolkitTranslation(InterfaceLanguage);
  InstallBeatGlyph();
  if (!AudioOutAvailable()) ShowMessage(NoSoundOutputText(TSilentUse::Exercises, InterfaceLanguage));
  BaseReadOnly = false;
  FinishInterruptedBaseChanges();
  if (const QString missing = MissingBaseFolder(); !missing.isEmpty()) {
    ShowMessage(MissingBaseText(missing));
  } else if (const QString base = GetBaseDir(); !IsBaseWritable(base)) {
    BaseReadOnly = true;
    ShowMessage(ShellMessageText(6005).arg(QDir::toNativeSeparators(base)));
  }
  CheckDisplayAtStart();
  FirstRunSoundCheck(QStringLiteral("Vocaris"));
  ReleaseAllLockFiles();
  {
    // The run's debug log, emptied at each start, among the login's running
    // files: never in the current folder (a menu starts the program in the
    // home folder).
    QFile debugLog(SessionRuntimeFolder() + QLatin1String("/DBGVocaris.txt"));
    if (debugLog.open(QIODevice::ReadWrite | QIODevice::Truncate)) debugLog.close();  // a failure is ignored
  }
  // The name only: a display name would be added by the window system to
  // every title ("Vocaris *** ... - Vocaris"); boxes still take it as theirs.
  QApplication::setApplicationName(QStringLiteral("Vocaris"));
  return true;
}

void ExitVocaris() {
  MarkVocarisEnding();
  // The store thread first: it gives up its waits, and ends or is left in
  // its commit once its lock files' step under way is done; what it had not
  // stored stays kept.
  EndBackgroundStores();
  // Then every lock of this computer, the thread's too: it takes none again.
  ReleaseAllLockFiles();
  // A thread left in its commit still reads these: the program ends at once
  // (VocarisMain), nothing torn down under it.
  if (BackgroundStoreLeftRunning()) return;
  BaseReadOnly = false;
  SetNetworkBaseLeft(false);
  ClearComputerName();
  CurrentBaseDir.clear();
}

int VocarisMain(int argc, char** argv) {
  if (qEnvironmentVariableIntValue("VOCARIS_VERBOSE") == 0) qInstallMessageHandler(StartupQuietMessages);
  // The desktop's session manager is answered by the program itself: its
  // checkpoints end nothing, its die ends the run as a logout's SIGTERM does.
  KeepToolkitOutOfSessionManager();
  QApplication app(argc, argv);
  QuitOnTerminationSignals();  // a logout ends the run as its own Quit would
  const TDesktopSessionMembership desktopSession;
  QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
  const QStringList args = QApplication::arguments();
  if (args.contains(QStringLiteral("--prepare-base"))) {
    // Unattended: the installation's notices go to the terminal, in the
    // language the user chose.
    InterfaceLanguage = ReadLanguageSetting();
    TDialogScript quiet;
    const bool ok = PrepareLocalBase();
    // The structure library says "rebuilt (empty)" both when it makes a
    // base's folder and when it finds no base file in it: once is enough.
    QStringList notices = quiet.ShownTexts();
    notices.removeDuplicates();
    for (const QString& text : notices)
      fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    if (ok) fprintf(stderr, "Vocaris: local base in %s\n", qPrintable(GetLocalBaseDir()));
    return ok ? 0 : 1;
  }
  InstallVocarDialogs();
  RegisterProgramWindows();
  InstallHelpExampleLinks();
  if (!StartVocaris()) return 0;
  if (TerminationSignalReceived() != 0) {
    ExitVocaris();
    return 0;
  }
  int code = 0;
  {
    // Guests included: the administration sees the base open from any computer.
    const TBaseSession session(QStringLiteral("Vocaris"), GetBaseDir());
    TForm_Hint hint;  // created once, hidden; the menu blocks fade it in and out
    HintWindow = &hint;
    TForm_Vocaris main;
    hint.Follow(&main);
    main.showFullScreen();
    // Sessions stored without a word as the last desktop session ended are
    // told now, and sessions whose store failed are offered.
    QTimer::singleShot(0, &main, [] { TellSessionsOfLastRun(); });
    // Unattended runs (a check that the program comes up) end by themselves.
    const int quitAfter = qEnvironmentVariableIntValue("VOCARIS_QUIT_AFTER_MS");
    if (quitAfter > 0)
      QTimer::singleShot(quitAfter, &app, [&main] {
        const QString shot = qEnvironmentVariable("VOCARIS_SCREENSHOT");
        if (!shot.isEmpty()) main.grab().save(shot);
        QApplication::quit();
      });
    // A logout during the start-up's boxes ended their loops before this
    // one ran: the run ends here rather than open as if nothing was asked.
    if (TerminationSignalReceived() == 0) code = app.exec();
    MarkVocarisEnding();  // before the window and its work go
    HintWindow = nullptr;
  }
  return EndVocarisRun(code);
}

int EndVocarisRun(int code) {
  if (!VocarisLeft()) ExitVocaris();
  // A store still inside its commit keeps what it uses: nothing is torn
  // down under it. Its session stays kept, as after a kill; its locks are
  // free already.
  if (BackgroundStoreLeftRunning()) {
    std::fflush(nullptr);
    ::_exit(code);
  }
  return code;
}

}  // namespace vocaris
