/*
 * Decides which exercise window may open, which one holds the sound devices and which blocks can
 * be clicked. A click disables the other blocks, builds the window through its registered factory
 * and records it in the shared state: the link, the open flag, the count, the active handle and
 * the tag. The window's closing message later undoes that state and gives the blocks back.
 * Activation, help and sound set-up events pass the devices to or from the active handle by
 * messages sent through the host. The end of the code starts and ends the companion programs.
 */
#include "shell/routing.h"

#include <QFile>
#include <vector>

#include "platform/local_channel.h"
#include "platform/system.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

// A static inside a function is built at its first use, so a factory can be registered even while
// other files' static objects are being initialised.
std::array<TExerciseFactory, kModuleCount>& Factories() {
  static std::array<TExerciseFactory, kModuleCount> factories;
  return factories;
}

// An example of the help left playing in its stay-on-top window would cover
// the exercise and sound over it: the player closes on this command, in this
// program or another one of the suite.
void CloseHelpExamplePlayer() {
  TLocalChannel::BroadcastFrom(QString(), RegisterWindowMessage(QString::fromLatin1(kRegisteredMidCommand)), 15, 0);
}

TLoginFactory& LoginFactory() {
  static TLoginFactory factory;
  return factory;
}

// MsgChildClosed codes of the exercise windows.
constexpr WParam kIntervalClosed = 6, kIntonationClosed = 7, kScaleClosed = 9, kMelodyClosed = 13,
                 kAboutClosed = 14, kRhythmClosed = 17, kLoginClosed = 25;

// MsgHelpState commands.
constexpr uint16_t kHelpContext = 1, kHelpQuit = 2, kHelpSetPopupPos = 13;

}  // namespace

TExerciseWindowLink::~TExerciseWindowLink() = default;
TLoginWindowLink::~TLoginWindowLink() = default;
TRoutingHost::~TRoutingHost() = default;

int BlockOfModule(TModule module) { return kIntervalBlock + static_cast<int>(module); }

void RegisterExerciseWindow(TModule module, TExerciseFactory factory) {
  Factories()[static_cast<int>(module)] = std::move(factory);
}

TExerciseFactory ExerciseWindowFactory(TModule module) { return Factories()[static_cast<int>(module)]; }

void RegisterLoginWindow(TLoginFactory factory) { LoginFactory() = std::move(factory); }

TLoginFactory LoginWindowFactory() { return LoginFactory(); }

TExerciseRouter::TExerciseRouter(TRoutingHost& host) : host_(host) {}

TExerciseRouter::~TExerciseRouter() = default;

// Keeps the router's own flags and the host's blocks in step; the click handlers test the flags,
// so a block changed past this method would be judged wrongly.
void TExerciseRouter::Enable(std::initializer_list<int> blocks, bool enabled) {
  for (int b : blocks) {
    BlockEnabled[b] = enabled;
    host_.SetBlockEnabled(b, enabled);
  }
}

// The result says whether the message number belongs to the router, not whether anything was done:
// a known message with nothing to act on still returns true.
bool TExerciseRouter::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgMidiOutStatus:
      if (ActiveExercise) host_.Send(ActiveExercise, MsgMidiOutStatus, wParam, lParam);
      return true;
    case MsgExerciseActivated:
      if (!ActiveExercise) return true;
      if (ActiveExercise == static_cast<WindowHandle>(lParam))
        host_.Send(ActiveExercise, MsgExerciseTakeOver, 0, 0);
      else  // the holder releases the devices and hands them to the new window
        host_.Send(ActiveExercise, MsgExerciseHandOver, 1, lParam);
      // WParam 1 with the new window's handle asks for a transfer; a hand-over with 0 and 0, as
      // sent on deactivation and for help, names no successor.
      return true;
    case MsgExerciseRegister:
      if (wParam == 0) ActiveExercise = static_cast<WindowHandle>(lParam);
      return true;
    case MsgRhythmWindow:
      return true;
    case MsgHelpState: {
      const bool open = wParam == 0;
      // WParam 0 means the help is open and 1 that it is closed; other values leave the flags
      // alone.
      if (wParam > 1) return true;
      for (TModule m : {TModule::Intervals, TModule::Intonation, TModule::Melody})
        if (Window(m)) Window(m)->SetHelpOpen(open);
      HelpOpen = open;
      return true;
    }
    case MsgChildClosed:
      switch (wParam) {
        case kIntervalClosed: ExerciseClosed(TModule::Intervals); break;
        case kIntonationClosed: ExerciseClosed(TModule::Intonation); break;
        case kMelodyClosed: ExerciseClosed(TModule::Melody); break;
        case kRhythmClosed: ExerciseClosed(TModule::Rhythm); break;
        case kScaleClosed: break;  // the scale dialog is the melody window's business
        case kAboutClosed: host_.AboutBoxClosed(); break;
        case kLoginClosed:
          login_.reset();
          // The same five blocks that ClickUserBlock disabled. In evolution mode they stay as they
          // are, since the curriculum session manages them itself.
          if (!EvolutionMode) Enable({kUserBlock, kRhythmBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock}, true);
          break;
        default: break;  // 10 (interval window activated), 100 (melody window) and others
      }
      return true;
    default:
      return false;
  }
}

// Undoes what opening the window recorded. It also runs when the link is already gone, as after
// MidiOutTest, so the link is tested before its handle is asked for.
void TExerciseRouter::ExerciseClosed(TModule module) {
  const int i = static_cast<int>(module);
  // The count is an unsigned byte: a closing message handled after CloseAll has zeroed it would
  // otherwise wrap it to 255 and block later openings.
  if (OpenExerciseCount > 0) --OpenExerciseCount;
  // The handle has to be compared before the link is released on the next line.
  if (windows_[i] && ActiveExercise == windows_[i]->Handle()) ActiveExercise = 0;
  windows_[i].reset();
  WindowOpen[i] = false;
  bool othersOpen = false;
  for (int m = 0; m < kModuleCount; ++m)
    if (m != i && WindowOpen[m]) othersOpen = true;
  // The melody and rhythm windows give the blocks back also during a
  // curriculum session; the interval and intonation windows only outside one.
  const bool giveBack = module == TModule::Rhythm || (!othersOpen && (module == TModule::Melody || !EvolutionMode));
  // The closed module's own block is left out, because its opening click never disabled it.
  if (giveBack) {
    for (int m = 0; m < kModuleCount; ++m)
      if (m != i) Enable({BlockOfModule(static_cast<TModule>(m))}, true);
    Enable({kUserBlock}, true);
    Tag = 0;
  }
  // Comes last, so that the host's next step finds the closed window already forgotten and the
  // blocks settled.
  if (EvolutionMode) host_.NextSessionEvolution();
}

void TExerciseRouter::RestoreOtherWindows(TModule module) {
  for (int m = 0; m < kModuleCount; ++m)
    if (m != static_cast<int>(module) && windows_[m]) windows_[m]->BringBack();
}

// False covers three cases: the host forbids opening, no factory is registered, or the factory
// returned nothing. The callers then have to give back the blocks they disabled.
bool TExerciseRouter::OpenWindow(TModule module) {
  const int i = static_cast<int>(module);
  if (!host_.ExerciseMayOpen()) return false;
  TExerciseFactory factory = ExerciseWindowFactory(module);
  if (factory) windows_[i] = factory();
  return windows_[i] != nullptr;
}

// Records a window built elsewhere as a click would, but leaves the blocks untouched and does not
// show the window. A null link changes nothing.
void TExerciseRouter::AdoptWindow(TModule module, std::unique_ptr<TExerciseWindowLink> link) {
  const int i = static_cast<int>(module);
  if (!link) return;
  windows_[i] = std::move(link);
  CloseHelpExamplePlayer();
  WindowOpen[i] = true;
  ++OpenExerciseCount;
  ActiveExercise = windows_[i]->Handle();
  Tag = kExerciseWorkingTag;
}

// In evolution mode the click is refused silently.
bool TExerciseRouter::RefuseDisabledBlock(TModule module) {
  if (BlockEnabled[BlockOfModule(module)]) return false;
  if (!EvolutionMode) {
    host_.ShowText(1238);
    RestoreOtherWindows(module);
  }
  return true;
}

// A window already open is brought up before any refusal is considered, so its own block always
// leads back to it. The other blocks are disabled before the factory runs and enabled again on
// each path that ends without a window.
void TExerciseRouter::ClickExerciseBlock(TModule module) {
  const int i = static_cast<int>(module);
  const int block = BlockOfModule(module);
  if (module == TModule::Rhythm) {
    if (WindowOpen[i] && windows_[i]) {
      if (!windows_[i]->IsMaximised()) windows_[i]->Maximise();
      return;
    }
    if (RefuseDisabledBlock(module)) return;
    // The rhythm window opens only when no other exercise is counted as open, even if its block is
    // enabled.
    if (OpenExerciseCount != 0) return;
    const std::initializer_list<int> others = {kIntervalBlock, kIntonationBlock, kMelodyBlock, kUserBlock};
    Enable(others, false);
    // The clocks and the priority start again from the new window's state.
    AppDeactivate();
    host_.PauseMs(50);
    AppActivate();
    if (!OpenWindow(module)) {
      Enable(others, true);
      return;
    }
    // A refusal can be known only once the window object exists, so here the built window is
    // released and the blocks are given back.
    if (windows_[i]->Tag() == kRefusedTag) {
      host_.ShowPlainMessage(169);
      Enable(others, true);
      windows_[i].reset();
      OpenExerciseCount = 0;
      return;
    }
  } else {
    if (WindowOpen[i] && windows_[i]) {
      windows_[i]->ShowWindow();
      return;
    }
    if (RefuseDisabledBlock(module)) return;
    std::vector<int> others;
    for (int b : {kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock, kUserBlock})
      if (b != block) others.push_back(b);
    for (int b : others) Enable({b}, false);
    if (!OpenWindow(module)) {
      for (int b : others) Enable({b}, true);
      return;
    }
  }
  // From here on the link is known to exist: both branches return when OpenWindow fails.
  CloseHelpExamplePlayer();
  windows_[i]->ShowWindow();
  ++OpenExerciseCount;
  WindowOpen[i] = true;
  ActiveExercise = windows_[i]->Handle();
  Tag = kExerciseWorkingTag;  // what every exercise window's creation does
  host_.CoolBlock(block);
  if (module == TModule::Intervals) windows_[i]->ShowAnswerTableAtNextLayout();
}

bool TExerciseRouter::RefuseWhileExerciseOpen() {
  if (OpenExerciseCount == 0) return false;
  host_.ShowText(1238);
  ShowOpenWindows();
  return true;
}

void TExerciseRouter::ShowOpenWindows() {
  for (const auto& window : windows_)
    if (window) window->BringBack();
}

void TExerciseRouter::ClickUserBlock(QWidget* owner) {
  if (RefuseWhileExerciseOpen()) return;
  // The login window is open already: it comes to the front.
  if (login_) {
    login_->ShowWindow();
    return;
  }
  // Tested after the open login window, because that window's own opening disabled this block and
  // a click must still bring it forward.
  if (!BlockEnabled[kUserBlock]) return;
  // When the set-up program was running, the exercise blocks that MidiOutTest had hidden are shown
  // again.
  if (host_.EndSoundSetupProgram()) host_.SetExerciseBlocksVisible(true);
  TLoginFactory factory = LoginWindowFactory();
  if (!factory) return;
  login_ = factory(owner);
  if (!login_) return;
  if (login_->Tag() == kRefusedTag) {  // it has said why, or has nothing to say
    login_.reset();
    return;
  }
  login_->ShowWindow();
  // The blocks are disabled only once the login window has been accepted, so the earlier returns
  // have none to give back.
  Enable({kUserBlock, kRhythmBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock}, false);
  host_.CoolBlock(kUserBlock);
}

void TExerciseRouter::CloseLoginWindow() {
  if (login_) login_->CloseWindow();
}

// The active window takes the devices back before the clocks start. Nothing happens once the main
// window is closing.
void TExerciseRouter::AppActivate() {
  if (Closing) return;
  if (ActiveExercise) host_.Send(ActiveExercise, MsgExerciseTakeOver, 0, 0);
  if (auto* w = Window(TModule::Intonation)) w->StartClock();
  if (auto* w = Window(TModule::Intervals)) w->StartClock();
  if (auto* w = Window(TModule::Melody)) {
    w->Activated();
    w->StartClock();
  }
  if (auto* w = Window(TModule::Rhythm)) w->StartClock();
  host_.SetHighPriority(true);
  host_.EndExplorerAndEditor();
  host_.RepaintLabels();
}

void TExerciseRouter::AppDeactivate() {
  // Stands before the early return, so the priority drops even when no exercise is active.
  host_.SetHighPriority(false);
  if (Tag == 0 || !ActiveExercise) return;
  // With another non-zero tag the devices are not handed over, but the clocks below still stop.
  if (Tag == kExerciseWorkingTag) host_.Send(ActiveExercise, MsgExerciseHandOver, 0, 0);
  if (auto* w = Window(TModule::Intonation)) w->StopClock();
  if (auto* w = Window(TModule::Intervals)) {
    w->StopClock();
    w->Deactivated();
  }
  if (auto* w = Window(TModule::Melody)) {
    w->StopClock();
    w->Deactivated();
  }
  if (auto* w = Window(TModule::Rhythm)) w->StopClock();
}

// The context and quit commands are handled here and let the platform's help run. For the rest the
// result is false, and callHelp is changed only by the popup position command, which sets it to
// false.
bool TExerciseRouter::HelpHook(uint16_t command, bool& callHelp) {
  switch (command) {
    case kHelpContext:
      HelpOpen = true;
      if (ActiveExercise) host_.Send(ActiveExercise, MsgExerciseHandOver, 0, 0);
      callHelp = true;
      return true;
    case kHelpQuit:
      HelpOpen = false;
      callHelp = true;
      return true;
    case kHelpSetPopupPos:
      callHelp = false;
      return false;
    default:
      HelpOpen = true;
      if (!ActiveExercise) host_.Beep();
      return false;
  }
}

// WParam 0 shows the exercise blocks again; 1 hides them and closes the exercise windows, or in
// evolution mode only sends the broadcast. Other values are passed on.
bool TExerciseRouter::MidiOutTest(WParam wParam) {
  if (Closing) return true;
  if (wParam == 0) {
    host_.SetExerciseBlocksVisible(true);
    return true;
  }
  if (wParam != 1) return false;
  if (EvolutionMode) {
    host_.SendEvolutionBroadcast();
    return true;
  }
  host_.SetExerciseBlocksVisible(false);
  for (TModule m : {TModule::Intervals, TModule::Intonation, TModule::Melody, TModule::Rhythm}) {
    const int i = static_cast<int>(m);
    if (!windows_[i]) continue;
    // Each window posts its closing code, handled later with the reference gone.
    windows_[i]->CloseWindow();
    windows_[i].reset();
  }
  // Cleared here because ExerciseClosed, finding the link gone, cannot compare its handle. The
  // open flags and the count are left for the posted closing codes to settle.
  ActiveExercise = 0;
  return true;
}

// Settles the flags, the count and the active handle at once, without waiting for the closing
// messages.
void TExerciseRouter::CloseAll() {
  for (TModule m : {TModule::Intonation, TModule::Melody, TModule::Rhythm, TModule::Intervals}) {
    const int i = static_cast<int>(m);
    if (!windows_[i]) continue;
    windows_[i]->CloseWindow();
    windows_[i].reset();
    WindowOpen[i] = false;
  }
  OpenExerciseCount = 0;
  ActiveExercise = 0;
  login_.reset();
}

void TExerciseRouter::RelabelWindows() {
  for (TModule m : {TModule::Intervals, TModule::Intonation, TModule::Melody, TModule::Rhythm})
    if (auto* w = Window(m)) w->Relabel();
}

// ---------------------------------------------------------------- child programs

std::unique_ptr<QProcess> ExplorerProcess;
std::unique_ptr<QProcess> EditorProcess;

// Kills rather than asks the program to quit, and waits at most one second for it to end. The
// pointer is null afterwards in every case.
void EndChildProgram(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(1000);
  }
  process.reset();
}

bool StartChildProgram(std::unique_ptr<QProcess>& process, const QString& documentedName, const QString& argument) {
  // An empty argument becomes an empty list, so the program does not receive one blank argument.
  return StartChildProgram(process, documentedName, argument.isEmpty() ? QStringList() : QStringList{argument});
}

bool StartChildProgram(std::unique_ptr<QProcess>& process, const QString& documentedName,
                       const QStringList& arguments) {
  // The earlier program ends even if the new one then proves missing, so after a failure the
  // pointer is null.
  EndChildProgram(process);
  const QString file = CompanionPath(documentedName);
  if (!QFile::exists(file)) return false;
  auto started = std::make_unique<QProcess>();
  started->setProgram(file);
  started->setArguments(arguments);
  started->start();
  // Waits up to three seconds. The process is handed to the caller's pointer only once it has
  // started; otherwise the local object is destroyed on return.
  if (!started->waitForStarted(3000)) return false;
  process = std::move(started);
  return true;
}

// Only the last character differs: 2 for the network base, 1 for the local one.
QString ExplorerCommandLine(bool networkBaseInUse) {
  return networkBaseInUse ? QStringLiteral("VocarExplorer.exe2") : QStringLiteral("VocarExplorer.exe1");
}

}  // namespace vocaris
