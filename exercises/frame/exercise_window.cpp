#include "exercises/frame/exercise_window.h"

#include <QScopedValueRollback>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QSet>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

#include "controls/control_support.h"
#include "controls/horloge.h"
#include "exercises/frame/pupil_settings.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/desktop_session.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/keep_settings_dialog.h"
#include "shell/login_rules.h"
#include "shell/main_window.h"
#include "shell/store_wait.h"
#include "shell/unsaved_session.h"
#include "sound/midi_out.h"
#include "foundation/general_helpers.h"

namespace vocaris {

namespace {
constexpr int kEndWaitMs = TStoreWait::kEndOfRunMs;
}  // namespace

namespace {
QList<TExerciseWindow*>& OpenExerciseWindows() {
  static QList<TExerciseWindow*> windows;
  return windows;
}
}  // namespace

QString CurriculumCaption(const QString& caption, const QString& curriculum, const QString& cycle) {
  const QString separator = QStringLiteral(" *** ");
  return caption.section(separator, 0, 0) + separator + GetMessageText(1172).trimmed() + separator +
         WithColon(GetMessageText(758)) + QLatin1Char(' ') + curriculum + separator + WithColon(GetMessageText(759)) +
         QLatin1Char(' ') + cycle;
}

QString WelcomeText(const QString& welcome, const QString& program, const QString& activity) {
  return welcome.trimmed() + QLatin1Char(' ') + WithColon(program) + QLatin1Char(' ') + activity.trimmed();
}

TExerciseWindow::TExerciseWindow(QWidget* owner, const TUser& user, WParam closedCode)
    : QMainWindow(owner), user_(user), closedCode_(closedCode) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  handle_ = RegisterWindow(this);
  results_.UserName = user_.Name;
  results_.UserCode = user_.Code;
  results_.Saved = true;
  // No screen saver over an exercise; given back when the window goes.
  screenSaver_ = InhibitScreenSaver(QStringLiteral("Vocaris"), QStringLiteral("An exercise is open"));
  OpenExerciseWindows().append(this);
}

TExerciseWindow::~TExerciseWindow() {
  OpenExerciseWindows().removeAll(this);
  ReleaseScreenSaver(screenSaver_);
  // The windows stop their messages early in their own destructors.
  if (handle_ != 0) UnregisterWindow(handle_);
  handle_ = 0;
}

void TExerciseWindow::ResizeWithinScreen(QSize wanted) {
  // A title bar and borders of a usual window manager.
  constexpr int kFrameWidth = 8, kFrameHeight = 34;
  resize(wanted.boundedTo(ScreenSize() - QSize(kFrameWidth, kFrameHeight)));
}

void TExerciseWindow::SendMain(uint32_t msg, WParam w, LParam l) {
  if (MainWindow() != 0) SendWindowMessage(MainWindow(), msg, w, l);
}

void TExerciseWindow::TellMainClosed() {
  if (closedTold_) return;
  closedTold_ = true;
  if (MainWindow() != 0) PostWindowMessage(MainWindow(), MsgChildClosed, closedCode_, 0);
}

bool TExerciseWindow::ProbeMidiOutputs(QComboBox* box) {
  std::unique_ptr<TMidiOut> probe = TMidiOut::CreateClosed();
  if (probe->DeviceCount == 0) ShowMessage(GetMessageText(1));
  midiDevice_ = probe->DeviceCount > 0 ? ReadMidiOutDevice() : 0;
  for (int i = 0; i < probe->DeviceCount && i < TMidiOut::kTableSize; ++i)
    box->addItem(probe->Devices[static_cast<size_t>(i)].Name);
  uint16_t id = midiDevice_;
  const bool opened = (midiDevice_ <= 255 && probe->TryOpenDevice(static_cast<uint8_t>(midiDevice_))) ||
                      probe->OpenFirstAvailable(id);
  if (!opened) {
    failed_ = true;
    MessageDlg(GetMessageText(14) + GetMessageText(15), DialogType::Warning, DialogButton::OK);
    return false;
  }
  midiDevice_ = id;
  box->setCurrentIndex(midiDevice_);
  deviceName_ = box->currentText();
  return true;
}

bool TExerciseWindow::OpenWindowOutput(TMidiOut& out, QComboBox* box,
                                       const std::function<bool(uint16_t&)>& fallback) {
  uint16_t id = midiDevice_;
  bool ok = midiDevice_ <= 255 && out.TryOpenDevice(static_cast<uint8_t>(midiDevice_));
  if (!ok) ok = fallback(id);
  if (!ok) {
    MessageDlg(GetMessageText(14) + GetMessageText(15), DialogType::Warning, DialogButton::OK);
    close();
    return false;
  }
  if (id != midiDevice_) {
    midiDevice_ = id;
    box->setCurrentIndex(id);
    deviceName_ = box->currentText();
  }
  return true;
}

void TExerciseWindow::BuildDeviceBox(QWidget* parent, QComboBox*& box, QPushButton*& hideButton) {
  box = new QComboBox(parent);
  box->hide();
  hideButton = new QPushButton(parent);
  hideButton->hide();
  connect(hideButton, &QPushButton::clicked, this, [box, hideButton] {
    box->hide();
    hideButton->hide();
  });
}

void TExerciseWindow::ShowDeviceBox(QComboBox* box, QPushButton* hideButton) {
  box->setCurrentIndex(midiDevice_);
  box->show();
  hideButton->show();
  box->raise();
  hideButton->raise();
}

bool TExerciseWindow::SwitchWindowOutput(TMidiOut& out, QComboBox* box, int index) {
  if (index > 255 || !out.TryOpenDevice(static_cast<uint8_t>(index))) {
    MessageDlg(GetMessageText(13) + GetMessageText(16), DialogType::Warning, DialogButton::OK);
    if (midiDevice_ <= 255) out.TryOpenDevice(static_cast<uint8_t>(midiDevice_));
    box->setCurrentIndex(midiDevice_);
    return false;
  }
  KeepWindowOutput(box, index);
  return true;
}

void TExerciseWindow::KeepWindowOutput(QComboBox* box, int index) {
  midiDevice_ = static_cast<uint16_t>(index);
  deviceName_ = box->itemText(index);
  box->setCurrentIndex(index);
  WriteMidiOutDevice(midiDevice_);
}

THorloge* TExerciseWindow::CreateSessionClock(QWidget* parent, int left, int top, int height, TColor colour) {
  THorloge* clock = THorloge::CreateForForm(parent, left, top, height, colour);
  clock->MessageWindow = handle_;
  return clock;
}

void TExerciseWindow::ShowPause() {
  if (paused_) return;
  if (THorloge* clock = SessionClock()) clock->Stop();
  pauseWindow_ = TForm_Suspend::ShowPause(this);
  paused_ = true;
}

void TExerciseWindow::PauseEnded() {
  pauseWindow_ = nullptr;
  paused_ = false;
  if (pauseEndNeedsActivation_ && !isActiveWindow()) return;
  if (THorloge* clock = SessionClock(); clock && ClockMayRun()) clock->Start();
}

void TExerciseWindow::StartSessionClock() {
  if (THorloge* clock = SessionClock(); clock && !paused_ && ClockMayRun()) clock->Start();
}

void TExerciseWindow::StopSessionClock() {
  if (THorloge* clock = SessionClock()) clock->Stop();
}

void TExerciseWindow::RestartSessionClock() {
  THorloge* clock = SessionClock();
  if (!clock || clock->Countdown) return;
  const bool running = clock->Running();
  clock->Reset();
  if (running) clock->Start();
}

void TExerciseWindow::FillDuration(bool activeTime) {
  THorloge* clock = SessionClock();
  auto text = [](double days) {
    const int seconds = static_cast<int>(days * 86400.0 + 0.5);
    return THorloge::FormatTimeText(QStringLiteral("%1:%2:%3")
                                        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(seconds % 60, 2, 10, QLatin1Char('0')));
  };
  if (clock && clock->Countdown)
    results_.Duration = text(clock->CountdownLimit - clock->GetTime());
  else if (activeTime)
    results_.Duration = text(ActiveTime());
  else if (clock)
    results_.Duration = clock->GetElapsedText();
}

void TExerciseWindow::StartActiveTime() {
  activeTime_ = 0;
  activeSince_ = Now();
  activeTimeStopped_ = false;
}

void TExerciseWindow::StopActiveTime() {
  CloseActivePeriod();
  activeTimeStopped_ = true;
}

TDateTime TExerciseWindow::ActiveTime() const {
  return activeTime_ + (activeSince_ != 0 ? std::max(0.0, Now() - activeSince_) : 0.0);
}

void TExerciseWindow::OpenActivePeriod() {
  if (!activeTimeStopped_ && activeSince_ == 0) activeSince_ = Now();
}

void TExerciseWindow::CloseActivePeriod() {
  if (activeSince_ == 0) return;
  activeTime_ += std::max(0.0, Now() - activeSince_);
  activeSince_ = 0;
}

std::optional<TStoredSession> TExerciseWindow::SessionToStore() {
  FillResultRecord();
  if (results_.Saved || results_.Answers == 0 || results_.UserCode == 0) return std::nullopt;
  return SessionRowOf(results_, QString());
}

TExerciseWindow::TSessionStore TExerciseWindow::StoreSession(QString* notSaved, std::optional<TStoredSession>* failed,
                                                            bool atDesktopEnd) {
  const std::optional<TStoredSession> row = SessionToStore();
  if (!row) return TSessionStore::Nothing;
  // The kept sessions and this one are tried now, never waited for here: a
  // held base has this session kept and stored behind.
  const TStoreWait tryNow;
  // The sessions of earlier ends go in first, so that the pupil's last
  // session stays this one.
  StoreKeptSessions();
  switch (const TStoreOutcome outcome = StoreOrKeepSession(*row, notSaved, nullptr, atDesktopEnd, this)) {
    case TStoreOutcome::Stored:
    case TStoreOutcome::Kept:
      // A session kept is stored behind: for the window it is stored, and
      // what the pupil does next is a session of its own, never more of
      // this one under its start.
      results_.Saved = true;
      SessionStored();
      return outcome == TStoreOutcome::Stored ? TSessionStore::Stored : TSessionStore::Kept;
    case TStoreOutcome::Failed: break;
  }
  if (failed) *failed = row;
  return TSessionStore::Failed;
}

TExerciseWindow::TSessionStore TExerciseWindow::StoreSessionTelling() {
  QString notSaved;
  const TSessionStore stored = StoreSession(&notSaved);
  if (stored == TSessionStore::Failed) ShowMessageBox(notSaved, DialogType::Error, DialogButton::OK);
  return stored;
}

void TExerciseWindow::EndSession() {
  if (user_.Code == 0) return;
  // An end asked while this one asks its questions (another program's
  // message closing the window under its box) is this same end.
  if (endingSession_) return;
  const QScopedValueRollback ending(endingSession_, true);
  struct THeld {
    TExerciseWindow& w;
    explicit THeld(TExerciseWindow& window) : w(window) { w.HoldSessionEnd(true); }
    ~THeld() { w.HoldSessionEnd(false); }
  } held(*this);
  if (!StoresSessionOnClose()) {
    FillUnsavedSession();
    if (results_.Saved || results_.Answers == 0) return;
    if (!AskToSaveUnsavedSession(results_)) {
      LetSessionGo();
      return;
    }
  }
  QString notSaved;
  std::optional<TStoredSession> failed;
  if (StoreSession(&notSaved, &failed) != TSessionStore::Failed) return;
  const TKeepResult kept = KeepUnsavedSession(*failed, notSaved, false);
  TellFailedStore(*failed, notSaved, kept, false);
}

bool TExerciseWindow::TellFailedStore(TStoredSession row, QString notSaved, TKeepResult kept, bool atDesktopEnd) {
  // Let go only once stored or kept: when the settings cannot take the
  // session either, the pupil may free some space and try both again. The
  // row tried again is the one named, as it stood at the session's end.
  for (;;) {
    if (kept.Kept) {
      ShowMessageBox(notSaved + QLatin1Char('\r') + KeptSessionNote(), DialogType::Error, DialogButton::OK);
      LetSessionGo();
      return false;
    }
    if (MessageDlg(notSaved + QLatin1Char('\r') + NotKeptQuestion(row, kept.Why), DialogType::Error,
                   DialogButton::Retry | DialogButton::Cancel) != mrRetry) {
      LetSessionGo();  // the pupil lets it go
      return false;
    }
    notSaved.clear();
    std::optional<TStoredSession> failed;
    const TSessionStore stored = StoreSession(&notSaved, &failed, atDesktopEnd);
    if (stored != TSessionStore::Failed) return stored == TSessionStore::Stored;
    row = *failed;
    kept = KeepUnsavedSession(row, notSaved, atDesktopEnd);
  }
}

void TExerciseWindow::LetSessionGo() {
  StartNewSession();
  results_.Saved = true;  // kept for the next start, or let go by the pupil
}

void TExerciseWindow::OpenReportWindow() {
  FillResultRecord();
  auto* report = new TForm_Resultat(this);
  report->ExerciseWindow = handle_;
  report->SaveSession = SaveSessionResult;
  report->setAttribute(Qt::WA_DeleteOnClose);
  reportWindow_ = report;
  report->show();
}

void TExerciseWindow::OpenSaveParamDialog(TSaveParamOwnerKind kind, bool autoSave) {
  if (saveDialog_) return;
  auto* dialog = new TForm_SaveParam(kind, handle_, this);
  if (user_.Code != 0) dialog->Label_User->setText(NameInText(user_.Name));
  dialog->CheckBox_AutoSave->setChecked(autoSave);
  saveDialog_ = dialog;
}

QAction* TExerciseWindow::AddResultsAutoSaveItem(QMenu* menu) {
  resultsAutoSave_ = menu->addAction(QString());
  resultsAutoSave_->setCheckable(true);
  connect(resultsAutoSave_, &QAction::triggered, this, [this] { resultsAutoSaveChanged_ = true; });
  return resultsAutoSave_;
}

void TExerciseWindow::ShowResultsAutoSave(bool stored) {
  resultsAutoSave_->setEnabled(user_.Code != 0);
  resultsAutoSave_->setChecked(user_.Code != 0 && stored);
}

void TExerciseWindow::StoreResultsAutoSave() {
  if (resultsAutoSaveChanged_) WritePupilAutoSaveResult(user_, resultsAutoSave_->isChecked());
}

void TExerciseWindow::OpenHelp(int topic, bool tellMain) {
  helpOpen_ = true;
  OpenHelpPage(CurrentHelpFileName(), topic);
  if (tellMain) SendMain(MsgHelpState, 0, 0);
}

void TExerciseWindow::QuitHelp() {
  CloseHelpPopup();
  if (helpOpen_) SendMain(MsgHelpState, 1, 0);
  helpOpen_ = false;
}

namespace {
// The mnemonic letter of a menu text ("&&" is a plain ampersand); null when none.
QChar MnemonicOf(const QString& text) {
  for (int i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size(); i = text.indexOf(QLatin1Char('&'), i + 2))
    if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toLower();
  return {};
}
}  // namespace

namespace {
// Gives each of `actions` without a mnemonic one of its own: the first
// letter of its text, a word's first letter before any other, not yet used
// among them. With `clashes`, an item whose mnemonic an earlier one holds
// gets another the same way.
void GiveMnemonics(const QList<QAction*>& actions, bool clashes) {
  QSet<QChar> used;
  QList<QAction*> wanting;
  for (QAction* a : actions) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    const QChar c = MnemonicOf(a->text());
    if (!c.isNull() && !(clashes && used.contains(c))) {
      used.insert(c);
    } else if (c.isNull() || clashes) {
      wanting << a;
    }
  }
  auto usable = [&](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber() && !used.contains(c.toLower()); };
  for (QAction* a : wanting) {
    // Its own mark goes first ("&&" stays a plain ampersand).
    QString text = a->text();
    for (int i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size(); i = text.indexOf(QLatin1Char('&'), i + 1)) {
      if (text[i + 1] == QLatin1Char('&')) {
        ++i;
        continue;
      }
      text.remove(i, 1);
      break;
    }
    int at = -1;
    for (int i = 0; i < text.size() && at < 0; ++i)
      if ((i == 0 || !text[i - 1].isLetterOrNumber()) && usable(text[i])) at = i;
    for (int i = 0; i < text.size() && at < 0; ++i)
      if (usable(text[i])) at = i;
    if (at < 0) continue;
    used.insert(text[at].toLower());
    a->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
  }
}
}  // namespace

void GiveMenuMnemonics(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : menu->actions())
    if (a->menu()) GiveMenuMnemonics(a->menu());
  GiveMnemonics(menu->actions(), false);
}

void GiveMenuBarMnemonics(QMenuBar* bar) {
  if (bar) GiveMnemonics(bar->actions(), true);
}

QAction* TExerciseWindow::AddWebSiteItem(QMenu* menu) {
  const QString web = ProductWebAddress();
  if (web.isEmpty()) return nullptr;
  QAction* item = menu->addAction(QString(), this, [web] { OpenWebPage(web); });
  item->setText(QString(web).remove(QRegularExpression(QStringLiteral("^[a-zA-Z]+://"))));
  return item;
}

QAction* TExerciseWindow::AddAboutItem(QMenu* menu) {
  return menu->addAction(QString(), this, [this] {
    auto* box = new TForm_APropos(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::Dialog);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
  });
}

const TExerciseWindow::THelpMenu& TExerciseWindow::AddHelpMenu(QMenuBar* bar, std::function<void()> openContents,
                                                               std::function<void()> openContext) {
  THelpMenu& m = helpMenu_;
  m.Menu = bar->addMenu(QString());
  m.Contents = m.Menu->addAction(QString(), this, std::move(openContents));
  m.Contents->setShortcut(QKeySequence(Qt::Key_F2));
  m.Context = m.Menu->addAction(QString(), this, std::move(openContext));
  m.Context->setShortcut(QKeySequence(Qt::Key_F1));
  m.Program = m.Menu->addAction(QString(), this, [this] { OpenHelp(11, true); });
  m.Program->setShortcut(QKeySequence(Qt::Key_F3));
  m.WebSite = AddWebSiteItem(m.Menu);
  m.About = AddAboutItem(m.Menu);
  return m;
}

void TExerciseWindow::RelabelHelpMenu(uint32_t contents, uint32_t context) {
  const THelpMenu& m = helpMenu_;
  if (!m.Menu) return;
  m.Menu->setTitle(GetMessageText(129));
  m.Contents->setText(GetMessageText(contents));
  m.Context->setText(GetMessageText(context).remove(QRegularExpression(QStringLiteral("\\s+F1$"))));
  m.Program->setText(QStringLiteral("Vocaris"));
  m.About->setText(GetMessageText(166));
}

void TExerciseWindow::RelabelParts() {
  // Each child passes it on to its own; the window itself relabels already.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) AnnounceLanguageChange(child);
  // The titles of the menu bar, in this language, each with its own Alt key.
  GiveMenuBarMnemonics(qobject_cast<QMenuBar*>(menuWidget()));
}

bool TExerciseWindow::HandleFrameMessage(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case MsgResultRecord:
      if (l) results_ = *reinterpret_cast<const TResultat*>(l);
      return true;
    case MsgResultRequest:
      if (w == 0) {
        SendWindowMessage(static_cast<WindowHandle>(l), MsgResultRecord, ReportKindValue(),
                          reinterpret_cast<LParam>(&results_));
      } else if (w == 1) {
        results_.Saved = true;
        StartNewSession();
      }
      return true;
    case MsgSaveParams:
      if (w == 0) SaveDefaultSettings();
      if (w == 1) SaveSettingsBits(static_cast<uint32_t>(l));
      return true;
    case MsgChildClosed:
      if (w != 8) return false;
      SetAutoSaveSettings(l != 0);
      return true;
    case MsgExerciseTakeOver: TakeDevices(); return true;
    case MsgExerciseHandOver:
      ReleaseDevices();
      if (w == 1) SendWindowMessage(static_cast<WindowHandle>(l), MsgExerciseTakeOver, 0, 0);
      return true;
    case WM_CLOCKSTOPPED: ShowPause(); return true;
    case WM_PAUSEENDED: PauseEnded(); return true;
    default: return false;
  }
}

std::optional<TExerciseWindow::TLostSession> TExerciseWindow::EndSessionUnasked() {
  if (user_.Code == 0) return std::nullopt;
  // The cycle's place is kept whether or not the pupil answered, as its exit keeps it.
  if (RunsCurriculumCycle()) KeepCycleProgress();
  // A cycle's session is stored now as at every end (so that a close the
  // window refuses, a question playing or a pause, cannot lose it; the close
  // then finds it stored), and free practice's as the pupil would have said
  // Yes. Nobody reads a refusal now: it waits for the next start with the
  // session, which offers it.
  QString notSaved;
  std::optional<TStoredSession> failed;
  TSessionStore stored;
  {
    const TDialogScript unattended(TDialogScript::Unattended);
    stored = StoreSession(&notSaved, &failed, true);
  }
  // Kept already when the base was held: stored behind, or at the next start.
  if (stored == TSessionStore::Nothing || stored == TSessionStore::Kept) return std::nullopt;
  if (stored == TSessionStore::Failed) {
    const TKeepResult kept = KeepUnsavedSession(*failed, notSaved, true);
    if (!kept.Kept) return TLostSession{*failed, notSaved, kept};
    LetSessionGo();
    return std::nullopt;
  }
  NoteStoredAtDesktopEnd();
  return std::nullopt;
}

void TExerciseWindow::NoteStoredAtDesktopEnd() {
  // A cycle stores its session without a word, as its Quit does; free
  // practice's is announced as the pupil's profile and the explorer will
  // show it.
  if (RunsCurriculumCycle()) return;
  TDataModule1 module;
  if (const std::optional<TUserRow> row = ReadUserRow(module.Base(), user_.Name))
    NoteSessionKeptAtSessionEnd(user_.Name, row->LastSession, row->LastScore);
}

void TExerciseWindow::KeepSessionUnasked() {
  // The session ends now: the time its store takes is not the pupil's work.
  HoldSessionEnd(true);
  const std::optional<TLostSession> lost = EndSessionUnasked();
  HoldSessionEnd(false);
  if (!lost) return;
  // Nobody is there to free space and try again: the closing note names
  // what is lost, and is told at the pupil's next login.
  NoteSessionLostAtSessionEnd(lost->Row, lost->NotSaved + QLatin1Char('\r') + NotKeptSentence(lost->Kept.Why));
  LetSessionGo();
}

void TExerciseWindow::KeepOpenSessionsUnasked() {
  // Nobody waits for a held base at the end: whatever it refuses now is
  // kept, or noted, and the next start stores it.
  const TStoreWait endNow(kEndWaitMs);
  for (const QPointer<TExerciseWindow>& w : QList<QPointer<TExerciseWindow>>(OpenExerciseWindows().cbegin(),
                                                                              OpenExerciseWindows().cend()))
    if (w) w->KeepSessionUnasked();
  // The cycles' lines written, the sequence's own end stores them.
  if (Form_Vocaris) Form_Vocaris->KeepCurriculumSessionUnasked();
  // Nothing waits for the base at the end: what waited behind stays kept,
  // for the next start.
  EndBackgroundStores();
}

void TExerciseWindow::EndOpenSessionsAtLogout() {
  QList<std::pair<QPointer<TExerciseWindow>, TLostSession>> lost;
  {
    // The manager is answered within moments whatever the base does: a held
    // base has each session kept, and stored behind.
    const TStoreWait logoutNow(kEndWaitMs);
    for (const QPointer<TExerciseWindow>& w : QList<QPointer<TExerciseWindow>>(OpenExerciseWindows().cbegin(),
                                                                                OpenExerciseWindows().cend())) {
      if (!w) continue;
      w->HoldSessionEnd(true);
      if (std::optional<TLostSession> l = w->EndSessionUnasked())
        lost.append({w, *l});
      else
        w->HoldSessionEnd(false);
    }
  }
  // A session neither stored nor kept is said to the pupil, who may free
  // space and try again, when the session manager lets the program speak;
  // else it stays in its window, and the die's end leaves the closing note.
  const bool speak = !lost.isEmpty() && AskLeaveToSpeak();
  for (const auto& [w, l] : lost) {
    if (!w) continue;
    if (speak && w->TellFailedStore(l.Row, l.NotSaved, l.Kept, true)) w->NoteStoredAtDesktopEnd();
    w->HoldSessionEnd(false);
  }
}

bool TExerciseWindow::event(QEvent* e) {
  if (e->type() == QEvent::Close && !RefusesClose()) {
    // However the window is closed (its exit, its title bar, a menu), a
    // cycle keeps the pupil's place in it as its exit does.
    if (RunsCurriculumCycle()) KeepCycleProgress();
    EndSession();
  }
  // The active time follows the window before the window's own handling.
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow())
      OpenActivePeriod();
    else
      CloseActivePeriod();
  }
  return QMainWindow::event(e);
}

}  // namespace vocaris
