#include "shell/main_window.h"


#include <QSqlError>
#include <QSqlQuery>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <sys/resource.h>

#include "controls/control_support.h"
#include "foundation/dial_vocar.h"
#include "foundation/general_helpers.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/cycle_storage.h"
#include "dbstructure/base_database.h"
#include "dbstructure/connection.h"
#include "platform/dialogs.h"
#include "platform/local_channel.h"
#include "platform/help.h"
#include "platform/quit_signals.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/window_messages.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"
#include "shell/curriculum_choice.h"
#include "shell/curriculum_data.h"
#include "shell/curriculum_reading.h"
#include "shell/data_module.h"
#include "shell/hint_window.h"
#include "shell/main_window_rules.h"
#include "shell/popup_menu.h"
#include "shell/startup.h"
#include "shell/startup_checks.h"
#include "shell/store_try.h"
#include "shell/unsaved_session.h"
#include "sound/music_objects.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"

namespace vocaris {

uint8_t HintState = 0;
TForm_Hint* HintWindow = nullptr;
bool SharedAudioCaptureAvailable = false;
TForm_Vocaris* Form_Vocaris = nullptr;
std::function<bool(TForm_Vocaris&)> TForm_Vocaris::StartSessionEvolutionHook;

namespace {

bool g_left = false;

// The logged-in pupil's `CurrentCycle` as the base held it at her login: a
// place kept while the base is held goes in only over it.
QString g_cycleAtLogin;

// Light enough to read on the dark picture (4.5:1 at least), blue all the same.
const QColor kLabelBlue(140, 190, 255);
const QColor kDisabledGrey(195, 195, 205);
const QColor kLabelRed(255, 70, 70);
const QColor kBaseRed(235, 80, 80);
const QColor kStatusYellow(255, 230, 60);

QString Msg(int n) { return GetMessageText(static_cast<uint32_t>(n)); }

class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

void FadeHintOut() {
  if (HintWindow) HintWindow->FadeOut();
}

}  // namespace

bool VocarisLeft() { return g_left; }

void LeaveVocaris() {
  if (g_left) return;
  g_left = true;
  if (Form_Vocaris) Form_Vocaris->close();
  ExitVocaris();
  QCoreApplication::exit(0);  // every running event loop ends, modal ones too
}

// ---------------------------------------------------------------- labels

TMainLabel::TMainLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void TMainLabel::SetColours(const QColor& normal, const QColor& hot) {
  normal_ = normal;
  hot_ = hot;
  ApplyColour();
}

void TMainLabel::SetHot(bool hot) {
  if (isHot_ == hot) return;
  isHot_ = hot;
  // The pointer may leave in one move for a widget that cools nothing (a
  // block), or just as a menu over the label closes, when the label is told
  // of no leave: while hot, every move in the program is looked at.
  if (hot)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
  ApplyColour();
}

bool TMainLabel::eventFilter(QObject* watched, QEvent* event) {
  QPoint at;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
      at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      if (watched != window()) return false;
      at = QCursor::pos();
      break;
    default: return false;
  }
  if (!isVisible() || !rect().contains(mapFromGlobal(at))) SetHot(false);
  return false;
}

void TMainLabel::leaveEvent(QEvent* event) {
  // A menu opening over the window takes the pointer's events without the
  // pointer leaving the label: only where the pointer is counts.
  if (!rect().contains(mapFromGlobal(QCursor::pos()))) SetHot(false);
  QLabel::leaveEvent(event);
}

void TMainLabel::ApplyColour() {
  QPalette pal = palette();
  const QColor colour = !isEnabled() ? kDisabledGrey : isHot_ ? hot_ : normal_;
  pal.setColor(QPalette::WindowText, colour);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledGrey);
  setPalette(pal);
}

void TMainLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) pressed_ = false;
    ApplyColour();
  }
}

void TMainLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = isEnabled();
  event->accept();
}

void TMainLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const bool click = pressed_ && isEnabled() && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && OnClick) OnClick();
  }
  event->accept();
}

void TMainLabel::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove();
  event->accept();
}

// Keys: F1 opens the help as the help block does; the arrows and Tab go from
// block to block, Enter or the space bar opens the lit block; the menu key
// or Shift+F10 opens the other tasks' menu.
void TForm_Vocaris::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (key == Qt::Key_F1 && mods == Qt::NoModifier) {
    BlockClick(kHelpBlock);
  } else if ((key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Tab) && mods == Qt::NoModifier) {
    StepHotBlock(1);
  } else if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Backtab) {
    StepHotBlock(-1);
  } else if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && mods == Qt::NoModifier) {
    const int hot = HotBlock();
    if (hot >= 0) BlockClick(hot);
  } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
    Label_actionClick();
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool TForm_Vocaris::focusNextPrevChild(bool) { return false; }  // Tab goes over the blocks

int TForm_Vocaris::HotBlock() const {
  for (int i = 0; i < kBlockCount; ++i)
    if (blocks_[i] && blocks_[i]->isVisible() && blocks_[i]->IsHot()) return i;
  return -1;
}

void TForm_Vocaris::StepHotBlock(int step) {
  // Screen order: help, then the user and the four exercises as they stand.
  static const int kOrder[kBlockCount] = {kHelpBlock, kUserBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock,
                                          kRhythmBlock};
  const int hot = HotBlock();
  int at = 0;
  for (int i = 0; i < kBlockCount; ++i)
    if (kOrder[i] == hot) at = i;
  for (int n = 1; n <= kBlockCount; ++n) {
    const int i = kOrder[((hot < 0 ? (step > 0 ? -1 : 0) : at) + step * n + 2 * kBlockCount) % kBlockCount];
    if (!blocks_[i] || !blocks_[i]->isVisible()) continue;
    for (TMainBloc* b : blocks_)
      if (b && b != blocks_[i] && b->IsHot()) b->MakeCool();
    blocks_[i]->MakeHot();
    BlockHover(i);
    return;
  }
}

// ---------------------------------------------------------------- blocks

TMainBloc::TMainBloc(QWidget* owner, int index, const TBlockParams& params, const QImage& background)
    : TBloc1(owner, params, background), index_(index) {}

void TMainBloc::mouseMoveEvent(QMouseEvent* event) {
  TBloc1::mouseMoveEvent(event);
  event->accept();  // an ignored move would reach the main window, which cools every block
  update();
  if (OnHover) OnHover();  // also over a disabled block
}

void TMainBloc::leaveEvent(QEvent* event) {
  TBloc1::leaveEvent(event);
  if (OnLeave) OnLeave();
}

void TMainBloc::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (OnClick) OnClick();
}

// ---------------------------------------------------------------- creation

TForm_Vocaris::TForm_Vocaris() : router_(*this) {
  Form_Vocaris = this;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(42, 42, 42));
  setPalette(pal);
  handle_ = RegisterWindow(this);
  SetMainWindow(handle_);
  AllocateChordPlayBlock();

  HintState = 0;
  BaseCaption = Msg(171);

  // The base: the network one when it is chosen and can be reached.
  Label3 = new TMainLabel(this);
  QString network;
  CurrentBaseDir.clear();
  if (IsNetworkBaseChosen() && GetNetworkBaseDir(network, AboutBox ? [](const QString& line) {
        if (AboutBox) AboutBox->AddLine(line);
      } : std::function<void(const QString&)>())) {
    CurrentBaseDir = network;
    NetworkBaseInUse = true;
  } else {
    NetworkBaseInUse = false;
    CurrentBaseDir = GetLocalBaseDir();
  }
  router_.Tag = 0;
  CurrentUser = TUser();
  setWindowTitle(BaseCaption + QLatin1String(" *** ") + Msg(267));
  FirstActivation = true;
  ControlInstall();

  const QSize screen = ScreenSize();
  resize(screen);
  // The large picture takes a while to draw: it is drawn beside the rest of
  // the start-up and comes in behind the blocks once it is there, so the
  // window does not wait for it.
  pendingBackground_ = std::async(std::launch::async, [screen] { return MakeBackgroundBitmap(screen); });
  auto* backgroundPoll = new QTimer(this);
  connect(backgroundPoll, &QTimer::timeout, this, [this, backgroundPoll] {
    if (pendingBackground_.valid() && pendingBackground_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    TakeBackground();
    backgroundPoll->deleteLater();
  });
  backgroundPoll->start(10);

  ScreenPixelsPerInch = logicalDpiX() > 0 ? logicalDpiX() : 96;
  PopupFontSize = PopupFontSizeFor(ScreenPixelsPerInch);
  CreateBlocks();
  CreateMenu();

  Label1 = new TMainLabel(this);
  Label1->setAlignment(Qt::AlignCenter);
  QFont statusFont = MakeFont(QStringLiteral("MS Sans Serif"), -19, true);
  Label1->setFont(statusFont);
  Label1->SetColours(kStatusYellow, kStatusYellow);
  Label1->hide();
  Label2 = new TMainLabel(this);
  Label2->SetColours(kLabelBlue, kLabelRed);
  Label2->hide();
  Label3->SetColours(kBaseRed, kBaseRed);
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->hide();
  Label_action = new TMainLabel(this);
  Label_action->SetColours(kLabelBlue, kLabelRed);
  for (TMainLabel* l : {Label1, Label2, Label3, Label_action}) l->setAttribute(Qt::WA_TranslucentBackground);

  const TMainWindowFonts fonts = MainWindowFonts(screen.width(), height(), ScreenPixelsPerInch);
  Label2->setFont(MakeFont(QStringLiteral("Arial"), FontHeightFromSize(fonts.exitLabel)));
  Label3->setFont(MakeFont(QStringLiteral("Arial"), FontHeightFromSize(fonts.baseLabel)));
  Label_action->setFont(MakeFont(QStringLiteral("Arial"), FontHeightFromSize(fonts.actionLabel)));
  Label3->setToolTip(Msg(763));
  // The status line names the pupil who is logged in; a click logs out.
  Label1->setToolTip(Msg(763));
  Label1->setCursor(Qt::PointingHandCursor);
  Label1->OnClick = [this] { Label1Click(); };
  Label2->OnClick = [this] { Label2Click(); };
  Label2->OnMouseMove = [this] { Label2->SetHot(true); };
  Label3->OnClick = [this] { Label3Click(); };
  setFocusPolicy(Qt::StrongFocus);  // the window itself takes the keys
  Label_action->OnClick = [this] { Label_actionClick(); };
  Label_action->OnMouseMove = [this] { Label_action->SetHot(true); };
  // The pointer may have gone into the menu and the menu away without a move
  // over the window, which alone cools the label: it is as the pointer finds it.
  connect(PopupMenu1, &QMenu::aboutToHide, this, [this] {
    Label_action->SetHot(Label_action->rect().contains(Label_action->mapFromGlobal(QCursor::pos())));
  });
  ShowBaseLabel();
  Relabel();
  PlaceLabels();

  // The sound set-up program and this program tell each other when they are
  // in front, through the channel between programs.
  channel_ = std::make_unique<TLocalChannel>();
  channel_->SetHandler([this](uint32_t msg, WParam w, LParam l) { ReceiveRegistered(msg, w, l); });
  channel_->Open();
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) AppActivate();
    else if (state == Qt::ApplicationInactive) AppDeactivate();
  });
  // This window relabels itself; every other open window (set-up windows,
  // dialogs) hears it as Qt's own language-change event.
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] {
    Relabel();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this) AnnounceLanguageChange(w);
  });

  FormActivate();
  RemoveComputerFromActiveUsers();

  // The language menu.
  if (InterfaceLanguage == 255) {
    Langue1->setVisible(false);
    N3->setVisible(false);
  } else if (InterfaceLanguage == 1) {
    English1->setChecked(true);
  } else {
    Franais1->setChecked(true);
  }
  // The splash has done its work.
  delete AboutBox;
  AboutBox = nullptr;
  Label2->show();
}

TForm_Vocaris::~TForm_Vocaris() {
  if (!closed_) {
    router_.Closing = true;
    router_.CloseAll();
    FreeKeptCaptureObjects();  // a window destroyed without its close frees them here
  }
  channel_.reset();
  if (structureLibrary_.isLoaded()) structureLibrary_.unload();
  ReleaseChordPlayBlock();
  UnregisterWindow(handle_);
  if (MainWindow() == handle_) SetMainWindow(0);
  if (Form_Vocaris == this) Form_Vocaris = nullptr;
}

bool TForm_Vocaris::ControlInstall() {
  int version = 0;
  TRegistry reg(RegistryRoot::LocalMachine);
  if (reg.OpenKeyReadOnly(SuiteMachineKey()))
    version = reg.ReadInteger(QStringLiteral("VocarInst")).value_or(0) & 0xFF;
  if (version >= kStructureVersion) return true;
  // Without a base there is nothing to bring up to date: the start said why.
  if (!MissingBaseFolder().isEmpty()) return true;
  if (AboutBox) AboutBox->hide();
  structureLibrary_.setFileName(CompanionPath(QStringLiteral("VocarUpDate.dll")));
  if (!structureLibrary_.load()) {
    ShowMessageBox(QStringLiteral("La DLL VocarUpDate n'a pas été trouvée"), DialogType::Information,
                   DialogButton::OK);
    return true;
  }
  // A library without the export is an old one: the structure stays as it
  // is. Its notes and its window's progress come in the pupil's language.
  using Install = bool (*)();
  using InstallInLang = bool (*)(int32_t);
  if (auto inLang = reinterpret_cast<InstallInLang>(structureLibrary_.resolve("VocarTableInstallInLang")))
    inLang(InterfaceLanguage == 1 ? 1 : 0);
  else if (auto install = reinterpret_cast<Install>(structureLibrary_.resolve("VocarTableInstall")))
    install();
  return true;
}

void TForm_Vocaris::CreateBlocks() {
  const int W = ScreenWidth(), H = ScreenHeight();
  const auto params = MainWindowBlockLayout(W, H, width(), height());
  const TMainWindowFonts fonts = MainWindowFonts(W, height(), ScreenPixelsPerInch);
  for (int i = 0; i < kBlockCount; ++i) {
    auto* block = new TMainBloc(this, i, params[i], background_);
    block->SetCaptionSize(static_cast<uint8_t>(i == kHelpBlock ? fonts.helpCaption : fonts.blockCaption));
    block->OnClick = [this, i] { BlockClick(i); };
    block->OnHover = [this, i] { BlockHover(i); };
    block->OnLeave = [] {
      HintState = 0;
      FadeHintOut();
    };
    if (i != kUserBlock) block->hide();
    blocks_[i] = block;
  }
  blocks_[kIntervalBlock]->SetCaption(QStringLiteral("Spanivo"));
  blocks_[kIntonationBlock]->SetCaption(QStringLiteral("Justavo"));
}

void TForm_Vocaris::CreateMenu() {
  PopupMenu1 = new TSkinnedPopupMenu(this);
  VocarExplorer = PopupMenu1->addAction(QStringLiteral("VocarExplorer"), this, [this] { VocarExplorerClick(); });
  PopupMenu1->addSeparator();
  ChoisirlaSortie1 = PopupMenu1->addAction(QString(), this, [this] { ChoisirlaSortie1Click(); });
  PopupMenu1->addSeparator();
  auto* languages = new TSkinnedPopupMenu(PopupMenu1);
  Langue1 = languages->menuAction();
  PopupMenu1->addAction(Langue1);
  auto* group = new QActionGroup(languages);
  Franais1 = languages->addAction(QString(), this, [this] { Franais1Click(); });
  English1 = languages->addAction(QString(), this, [this] { English1Click(); });
  for (QAction* a : {Franais1, English1}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  Franais1->setChecked(true);
  N3 = PopupMenu1->addSeparator();
  quit = PopupMenu1->addAction(QString(), this, [this] { quitClick(); });
  PopupMenu1->addSeparator();
  WebSiteItem = nullptr;
  if (const QString web = ProductWebAddress(); !web.isEmpty()) {
    QString caption = web;
    caption.remove(QRegularExpression(QStringLiteral("^[a-z]+://"), QRegularExpression::CaseInsensitiveOption));
    WebSiteItem = PopupMenu1->addAction(caption, this, [this] { WebSiteItemClick(); });
    PopupMenu1->addSeparator();
  }
  MenuSchemDir = PopupMenu1->addAction(QString(), this, [this] { MenuSchemDirClick(); });
  PopupMenu1->addSeparator();
  APropos = PopupMenu1->addAction(QString(), this, [this] { AProposClick(); });
  Langue1->setText(Msg(856));
  Franais1->setText(Msg(857));
  English1->setText(Msg(858));
}

void TForm_Vocaris::ShowBaseLabel() {
  if (NetworkBaseInUse) {
    Label3->setText(Msg(762) + CurrentBaseDir);
    Label3->setEnabled(true);
  } else {
    Label3->setText(Msg(1237));
    Label3->setEnabled(false);
  }
  Label3->adjustSize();
  Label3->show();
}

void TForm_Vocaris::PlaceLabels() {
  for (TMainLabel* l : {Label2, Label3, Label_action}) l->adjustSize();
  Label1->resize(width(), QFontMetrics(Label1->font()).height() + 4);
  const TLabelPlaces places =
      vocaris::PlaceLabels(size(), ScreenHeight(), Label1->size(), Label2->size(), Label3->size());
  Label1->move(places.status);
  Label2->move(places.exit);
  Label3->move(places.base);
  Label_action->move(places.action);
}

void TForm_Vocaris::CaptionFromUser() {
  QString caption = BaseCaption + QLatin1String(" *** ") + (CurrentUser.Code != 0 ? NameInText(CurrentUser.Name) : Msg(267));
  if (CurrentUser.Code != 0 && router_.EvolutionMode) caption += QLatin1String(" *** ") + Msg(1172).trimmed();
  setWindowTitle(caption);
}

QString TForm_Vocaris::StatusText() const {
  // The message texts carry their own blanks; the line is spaced evenly.
  QString text = BeforeName(Msg(339).trimmed() + QLatin1Char(' '), CurrentUser.Name) + QLatin1Char(' ') + Msg(340).trimmed();
  if (router_.EvolutionMode) text += QLatin1String(" (") + Msg(1172).trimmed() + QLatin1Char(')');
  return text;
}

void TForm_Vocaris::Relabel() {
  blocks_[kIntervalBlock]->setToolTip(Msg(704));
  blocks_[kIntonationBlock]->setToolTip(Msg(706));
  blocks_[kMelodyBlock]->SetCaption(Msg(1303));
  blocks_[kMelodyBlock]->setToolTip(Msg(708));
  blocks_[kRhythmBlock]->SetCaption(Msg(1369));
  blocks_[kRhythmBlock]->setToolTip(Msg(710));
  // English puts no space before its question mark; French a no-break one.
  blocks_[kHelpBlock]->SetCaption(Msg(401) + (InterfaceLanguage == 1 ? QStringLiteral("?") : QStringLiteral("\u00A0?")));
  blocks_[kHelpBlock]->setToolTip(Msg(712));
  blocks_[kUserBlock]->SetCaption(Msg(338));
  blocks_[kUserBlock]->setToolTip(Msg(713));
  Label_action->setText(Msg(792));
  Label2->setText(Msg(84));
  // The item starts the curriculum editor, in either language.
  MenuSchemDir->setText(Msg(1204));
  Langue1->setText(Msg(856));
  Franais1->setText(Msg(857));
  English1->setText(Msg(858));
  Franais1->setChecked(InterfaceLanguage != 1);
  English1->setChecked(InterfaceLanguage == 1);
  ChoisirlaSortie1->setText(Msg(694));
  quit->setText(Msg(84));
  APropos->setText(Msg(166));
  BaseCaption = Msg(171);
  CaptionFromUser();
  if (!NetworkBaseInUse) Label3->setText(Msg(1237));
  else Label3->setText(Msg(762) + CurrentBaseDir);
  // After the first login the base can no longer be left and the label has no hint.
  if (!Label3->toolTip().isEmpty()) Label3->setToolTip(Msg(763));
  Label1->setToolTip(Msg(763));
  if (Label1->isVisible() && CurrentUser.Code != 0) Label1->setText(StatusText());
  PlaceLabels();
  router_.RelabelWindows();
}

bool TForm_Vocaris::ApplyLanguage(uint8_t language) {
  const QString english = QString::fromLatin1(kEnglishHelpFile);
  if (language == 1 && !HelpPresent(english)) {
    ShowDialogText(Msg(852) + QLatin1Char(' ') + english + QLatin1Char(' ') + Msg(853) + QLatin1String("\r\n") +
                   Msg(854) + QLatin1Char(' ') + english + QLatin1Char(' ') + Msg(855) +
                   QLatin1String("\r\n\r\n") + Msg(866) + QLatin1String("\r\n") + Msg(867));
  }
  // A user who never chose has no key yet: the choice creates it.
  TRegistry reg(RegistryRoot::CurrentUser);
  if (reg.OpenKey(QStringLiteral("Software\\Vocaris"), true)) reg.WriteInteger(QStringLiteral("Vocar_Lang"), language);
  SetCurrentHelpFileName(language == 1 ? english : QString::fromLatin1(kFrenchHelpFile));
  if (InterfaceLanguage == language) Relabel();
  else SetInterfaceLanguage(language);  // every listening window relabels, this one too
  return true;
}

void TForm_Vocaris::Franais1Click() {
  Franais1->setChecked(true);
  ApplyLanguage(0);
}

void TForm_Vocaris::English1Click() {
  ApplyLanguage(1);
  English1->setChecked(true);
}

// ---------------------------------------------------------------- activation and painting

void TForm_Vocaris::FormActivate() {
  if (router_.Closing) return;
  if (FirstActivation)
    SharedAudioCaptureAvailable = ProbeAudioCapture(this, this, KeptDXSound, KeptInputFilter, KeptCaptureStream);
  if (auto* rhythm = router_.Window(TModule::Rhythm); rhythm && !Label2->IsHot()) {
    rhythm->ShowWindow();
    return;
  }
  blocks_[kHelpBlock]->show();
  blocks_[kUserBlock]->show();
  if (ApplicationTag() == kSoundSetupInFrontTag) {
    SetExerciseBlocksVisible(false);
    TLocalChannel::BroadcastFrom(channel_ ? channel_->Address() : QString(),
                                 RegisterWindowMessage(QString::fromLatin1(kRegisteredMidiOutTest)), 0, 6);
  } else {
    SetExerciseBlocksVisible(true);
  }
  CloseHelp();
  router_.HelpOpen = false;
  FirstActivation = false;
}

void TForm_Vocaris::TakeBackground() {
  if (!pendingBackground_.valid()) return;
  background_ = pendingBackground_.get();
  for (TMainBloc* block : blocks_)
    if (block) block->SetBackground(background_);
  update();
}

void TForm_Vocaris::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(QPoint(0, 0), background_);
}

void TForm_Vocaris::mouseMoveEvent(QMouseEvent* event) {
  HintState = 0;
  FadeHintOut();
  for (TMainBloc* b : blocks_)
    if (b) SendWindowMessage(b->Handle(), MsgBlockCool, 0, 0);
  Label2->SetHot(false);
  Label_action->SetHot(false);
  event->accept();
}

void TForm_Vocaris::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) PopupMenu1->PopupFrom(this, event->globalPosition().toPoint());
  event->accept();
}

// ---------------------------------------------------------------- blocks

void TForm_Vocaris::BlockHover(int index) {
  // Hint number and text of each block, in block order.
  static const int kState[kBlockCount] = {1, 2, 3, 4, 5, 6};
  static const int kText[kBlockCount] = {712, 714, 705, 707, 709, 711};
  if (!HintWindow || (HintState == kState[index] && HintWindow->isVisible())) return;
  const int W = ScreenWidth(), H = ScreenHeight();
  const double left = index == kMelodyBlock ? 0.65 : 0.5;
  HintWindow->move(static_cast<int>(Round(W * left)), static_cast<int>(Round(H * 0.42)));
  HintWindow->ShowText(Msg(kText[index]));
  HintWindow->FadeIn();
  HintState = static_cast<uint8_t>(kState[index]);
}

void TForm_Vocaris::BlockClick(int index) {
  // Whatever the block opens, the hint does not stay over it.
  HintState = 0;
  FadeHintOut();
  switch (index) {
    case kHelpBlock:
      if (!router_.BlockEnabled[kHelpBlock]) return;
      FadeHintOut();
      if (router_.HelpOpen) CloseHelp();
      router_.HelpOpen = false;
      OpenHelpTopic(CurrentHelpFileName(), 12);
      router_.HelpOpen = true;
      blocks_[kHelpBlock]->MakeCool();
      return;
    case kUserBlock:
      if (router_.RefuseWhileExerciseOpen()) return;
      FadeHintOut();
      {
        TWaitCursor wait;
        router_.ClickUserBlock(blocks_[kUserBlock]);
      }
      return;
    case kIntonationBlock: {
      TWaitCursor wait;
      router_.ClickExerciseBlock(TModule::Intonation);
      return;
    }
    default: {
      FadeHintOut();
      TWaitCursor wait;
      const TModule module = index == kIntervalBlock ? TModule::Intervals
                             : index == kMelodyBlock ? TModule::Melody
                                                     : TModule::Rhythm;
      router_.ClickExerciseBlock(module);
    }
  }
}

// ---------------------------------------------------------------- messages

MsgResult TForm_Vocaris::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  if (msg == MsgBlockHot) {
    for (TMainBloc* b : blocks_)
      if (b && b->Handle() != static_cast<WindowHandle>(lParam)) SendWindowMessage(b->Handle(), MsgBlockCool, 0, 0);
    return 0;
  }
  if (msg == MsgLoginDone) {
    if (router_.LoginWindow() && router_.LoginWindow()->Handle() == static_cast<WindowHandle>(lParam)) OnLoginDone();
    return 0;
  }
  router_.HandleMessage(msg, wParam, lParam);
  return 0;
}

void TForm_Vocaris::ReceiveRegistered(uint32_t msg, WParam wParam, LParam) {
  if (msg == RegisterWindowMessage(QString::fromLatin1(kRegisteredVocarisRaise))) {
    // A second start of the program: this one comes to the front.
    if (isMinimized()) showFullScreen();
    raise();
    activateWindow();
    return;
  }
  if (msg != RegisterWindowMessage(QString::fromLatin1(kRegisteredMidiOutTest)) || router_.Closing) return;
  if (wParam == 0) SetApplicationTag(0);
  else if (wParam == 1 && !router_.EvolutionMode) SetApplicationTag(kSoundSetupInFrontTag);
  router_.MidiOutTest(wParam);
}

void TForm_Vocaris::OnLoginDone() {
  TLoginWindowLink* login = router_.LoginWindow();
  // The base can no longer be left during this run.
  Label3->setEnabled(false);
  Label3->setToolTip(QString());
  Label3->setCursor(Qt::ArrowCursor);
  Session.CurriculumFinished = false;
  CurrentUser.Name = login->LoginName();
  CurrentUser.Code = login->LoginCode();
  CurrentUser.Schema = login->LoginSchema();
  CurrentUser.Evolution = login->EvolutionChecked();
  router_.EvolutionMode = CurrentUser.Evolution;
  // The cycle lists of an earlier pupil never carry over.
  CurrentUser.Cycles.clear();
  CurrentUser.CycleIndexes.clear();
  CurrentUser.CycleStates.clear();
  CurrentUser.CycleProgress.clear();
  Session.SessionTimeLimited = login->TimeLimitChecked();
  SessionTimeLimit = login->TimeLimit();
  if (CurrentUser.Code != 0) {
    if (router_.EvolutionMode && !CurrentUser.Schema.isEmpty()) {
      OpenCurriculumData();
      ReadUserCycles(CurrentUser, login->LoginCycles());
      g_cycleAtLogin = login->LoginCycles();
    }
    CaptionFromUser();
    Label1->setText(StatusText());
    Label1->resize(width(), Label1->height());
    Label1->show();
    // The sessions kept on this computer go in now if the base takes them;
    // this pupil is told of theirs, no other pupil's is shown.
    StoreKeptSessionsAtLogin(CurrentUser.Name, CurrentUser.Code);
    const bool started =
        router_.EvolutionMode && (StartSessionEvolutionHook ? StartSessionEvolutionHook(*this) : StartSessionEvolution());
    if (router_.EvolutionMode && !started) {
      // No session: free practice, said so in the caption and status line.
      router_.EvolutionMode = false;
      CaptionFromUser();
      Label1->setText(StatusText());
    }
  } else {
    router_.EvolutionMode = false;
    CaptionFromUser();
    Label1->hide();
    Label1->clear();
  }
}

// ---------------------------------------------------------------- curriculum session

namespace {
// Internal failures of the sequence name the routine on a second line.
void DebugMessage(const QString& text, const QString& where) {
  ShowMessage(text + QLatin1Char('\r') + where);
}
}  // namespace

bool TForm_Vocaris::StartSessionEvolution() {
  if (CurrentUser.Cycles.isEmpty()) LoadUserCycles(CurrentUser);
  if (!Session.Begin(Session.SessionTimeLimited, SessionTimeLimit)) {
    DebugMessage(QStringLiteral("Pas de cycles dans ce schéma directeur, mode évolution non praticable"),
                 QStringLiteral("Message de débogage dans Form_Vocaris.startSessionEvolution"));
    return false;
  }
  router_.EnableBlocks({kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock, kUserBlock}, false);
  StartCycle();
  return true;
}

void TForm_Vocaris::StartCycle() {
  const QString entry = Session.CurrentEntry();
  const std::optional<TModule> module = ModuleOfCycleType(CycleTypeOfEntry(entry));
  std::unique_ptr<TExerciseWindowLink> link;
  if (!module) {
    DebugMessage(QStringLiteral("Type de cycle indéfini, ne peut lancer la première session"),
                 QStringLiteral("Message de débogage en \"Form_Vocaris.startSessionEvolution\""));
  } else if (const TCycleOpener opener = CycleOpener(*module); !opener) {
    // This program has no window for the module yet: an internal failure,
    // reported as the sequence's others are; the cycle stays as it is for a
    // later session and the pupil goes on with the next one.
    DebugMessage(QStringLiteral("Pas de fenêtre pour le cycle \"%1\" dans ce programme : cycle laissé ouvert")
                     .arg(CycleNameFromEntry(entry)),
                 QStringLiteral("Message de débogage en \"Form_Vocaris.StartCycle\""));
  } else {
    const TCycleWindowObjective objective = Session.ObjectiveOf(GetCycleObjective(entry));
    link = opener(CurrentUser, Session.CycleNumber, objective.Count, objective.Time);
  }
  if (link) {
    router_.AdoptWindow(*module, std::move(link));
    return;
  }
  // No window closes for a cycle that opened none: the session goes on here,
  // instead of waiting with every block disabled.
  AdvanceSession(false);
}

namespace {
// What the pupil is asked when a window of the session has closed and
// another cycle is due: its name, its exercise, and how to stop instead.
QString NextCycleQuestion(const QString& entry, int number, int count) {
  const std::optional<TModule> module = ModuleOfCycleType(CycleTypeOfEntry(entry));
  QString exercise;
  if (module) {
    switch (*module) {
      case TModule::Intervals: exercise = QStringLiteral("Spanivo"); break;
      case TModule::Intonation: exercise = QStringLiteral("Justavo"); break;
      case TModule::Melody: exercise = Msg(1303); break;
      case TModule::Rhythm: exercise = Msg(1369); break;
    }
  }
  const QString name = CycleNameFromEntry(entry);
  if (InterfaceLanguage == 1)
    return QStringLiteral("Next comes cycle %1 of %2 of this session: \u201C%3\u201D (%4).\r\r"
                          "Yes: go on with this cycle.\r"
                          "No: stop the session now. Your progress is saved; the next session starts again "
                          "with the first cycle.")
        .arg(number)
        .arg(count)
        .arg(name, exercise);
  return QStringLiteral("Voici le cycle %1 sur %2 de cette session\u00A0: «\u00A0%3\u00A0» (%4).\r\r"
                        "Oui\u00A0: continuer avec ce cycle.\r"
                        "Non\u00A0: arrêter la session maintenant. Votre progression est enregistrée\u00A0; la "
                        "prochaine session reprendra au premier cycle.")
      .arg(number)
      .arg(count)
      .arg(name, exercise);
}
}  // namespace

void TForm_Vocaris::NextSessionEvolution() { AdvanceSession(true); }

void TForm_Vocaris::AdvanceSession(bool askFirst) {
  router_.Tag = 0;
  // The program is closing, or the desktop session ended and stored it: no
  // window of the session opens any more, nothing is stored twice.
  if (router_.Closing || sessionKeptAtEnd_) return;
  std::optional<TWaitCursor> wait(std::in_place);
  if (Session.Next()) {
    // Closing a window never opens the next one unannounced: the pupil is
    // told what comes and may stop the session here.
    bool goOn = true;
    if (askFirst) {
      wait.reset();
      goOn = MessageDlg(NextCycleQuestion(Session.CurrentEntry(), Session.CycleNumber, Session.OpenCycleCount()),
                        DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes;
      wait.emplace();
    }
    if (goOn) {
      StartCycle();
      return;
    }
  }
  SaveCurrentCycle();
  RemoveActiveUser(CurrentUser.Name);
  CurrentUser.Name.clear();
  CurrentUser.Code = 0;
  CurrentUser.Schema.clear();
  CurrentUser.CycleIndexes.clear();
  CurrentUser.Cycles.clear();
  CurrentUser.CycleStates.clear();
  CurrentUser.CycleProgress.clear();
  CurrentUser.Evolution = false;
  router_.EvolutionMode = false;
  router_.EnableBlocks({kUserBlock, kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock}, true);
  CaptionFromUser();
  Label1->hide();
  Label1->clear();
  if (!Session.CurriculumFinished) ShowText(837);
  Session.CurriculumFinished = false;
  Session.CycleNumber = 0;
}

void TForm_Vocaris::KeepCurriculumSessionUnasked() {
  if (sessionKeptAtEnd_ || !router_.EvolutionMode || CurrentUser.Code == 0 || Session.CycleNumber == 0) return;
  sessionKeptAtEnd_ = true;
  SaveCurrentCycle();
}

void TForm_Vocaris::SaveCurrentCycle() {
  SetNextCycle();
  const QString text = Session.OpenCycleCount() > 0 ? CurrentCycleText(CurrentUser) : QString();
  std::unique_ptr<TDataModule1> own;
  TDataModule1* module = DataModule1;
  if (!module) {
    own = TDataModule1::CreateOnBase(CurrentBaseDir);
    module = own.get();
  }
  // A pupil whose row has gone gets nothing written (no other row is edited).
  // A base held by another program has the cycle's place kept with the
  // pupil's settings, and written once it lets it, unless another program
  // moved her place, or enrolled her elsewhere or took her off her
  // curriculum, meanwhile.
  if (module && !StoreCurrentCycle(*module, CurrentUser.Name, text) && module->BaseHeldNow() &&
      KeepPupilFields(CurrentUser.Name, {{QStringLiteral("CurrentCycle"), text}},
                      {{QStringLiteral("CurrentCycle"), g_cycleAtLogin},
                       {QStringLiteral("Schema"), CurrentUser.Schema}}))
    WriteKeptPupilFieldsBehind();
}

void TForm_Vocaris::SetNextCycle() {
  if (!Session.AnyValidated()) return;
  const std::optional<TCurriculumRow> row = ReadCurriculumRow(OpenCurriculumData().SchemaBase(), CurrentUser.Schema);
  if (!row) {
    DebugMessage(QStringLiteral("Schéma directeur non trouvé dans la base locale"),
                 QStringLiteral("Le schéma aurait-il disparu ? DEBUG :SetNextCycle"));
    return;
  }
  if (Session.AdvanceValidated(row->Cadres)) return;
  ShowText(761);
  Session.CurriculumFinished = true;
  UnScribeUserSchema();
}

void TForm_Vocaris::UnScribeUserSchema() {
  if (!LeaveCurriculumRow(CurrentUser.Name, CurrentUser.Schema)) {
    DebugMessage(QStringLiteral("Schéma directeur non trouvé dans la base"),
                 QStringLiteral("Message Debug : UnScribeUserSchema"));
    return;
  }
  std::unique_ptr<TDataModule1> own;
  TDataModule1* module = DataModule1;
  if (!module) {
    own = TDataModule1::CreateOnBase(CurrentBaseDir);
    module = own.get();
  }
  if (module) module->UnscribeUser(CurrentUser.Name);
}

// ---------------------------------------------------------------- routing host

void TForm_Vocaris::SetBlockEnabled(int block, bool enabled) { blocks_[block]->SetDisabled(!enabled); }

void TForm_Vocaris::SetExerciseBlocksVisible(bool visible) {
  for (int b : {kIntervalBlock, kIntonationBlock, kMelodyBlock, kRhythmBlock}) {
    if (visible) blocks_[b]->show();
    else blocks_[b]->HideBlock();
    blocks_[b]->update();
  }
}

void TForm_Vocaris::CoolBlock(int block) { blocks_[block]->MakeCool(); }

void TForm_Vocaris::ShowText(int message) { ShowDialogText(Msg(message)); }

void TForm_Vocaris::ShowPlainMessage(int message) {
  ShowMessageBox(Msg(message), DialogType::Warning, DialogButton::OK);
}

MsgResult TForm_Vocaris::Send(WindowHandle target, uint32_t msg, WParam wParam, LParam lParam) {
  return SendWindowMessage(target, msg, wParam, lParam);
}

void TForm_Vocaris::SetHighPriority(bool high) {
  // Raising the priority needs the right to do so; without it the program
  // simply runs at the normal one.
  setpriority(PRIO_PROCESS, 0, high ? -5 : 0);
}

void TForm_Vocaris::Beep() { QApplication::beep(); }

void TForm_Vocaris::SendEvolutionBroadcast() {
  TLocalChannel::BroadcastFrom(channel_ ? channel_->Address() : QString(),
                               RegisterWindowMessage(QString::fromLatin1(kRegisteredIsModeEvolution)), 0, 0);
}

void TForm_Vocaris::AboutBoxClosed() {
  AboutBox = nullptr;
  APropos->setEnabled(true);
  FormActivate();
}

bool TForm_Vocaris::ExerciseMayOpen() {
  // A guest's settings are the desktop user's: nothing to read in the base.
  if (CurrentUser.Code == 0) return true;
  // A new try of the base: a close that just found it held answers for it
  // no longer, so a free base gives the window her settings as they are.
  const TStoreWait tryNow;
  TDataModuleUse module;
  if (!module->BaseHeldNow()) return true;
  // The window would read the pupil's settings: said now, and tried again
  // at the pupil's next click.
  ShowMessage(BaseHeldText((InterfaceLanguage == 1
                                ? QStringLiteral("Your settings for this exercise cannot be read now. %1")
                                : QStringLiteral("Vos réglages de cet exercice ne peuvent pas être lus maintenant. %1"))
                               .arg(StoreFaultText(TStoreFault::InUse, true))));
  return false;
}

void TForm_Vocaris::EndExplorerAndEditor() {
  EndChildProgram(ExplorerProcess);
  EndChildProgram(EditorProcess);
}

void TForm_Vocaris::RepaintLabels() {
  if (Label3->isVisible()) Label3->update();
  Label_action->update();
}

bool TForm_Vocaris::EndSoundSetupProgram() {
  if (!SoundTestProcess || SoundTestProcess->state() == QProcess::NotRunning) return false;
  EndChildProgram(SoundTestProcess);
  update();
  SetApplicationTag(0);
  return true;
}

// ---------------------------------------------------------------- menu and labels

void TForm_Vocaris::Label1Click() {
  if (CurrentUser.Code == 0 || router_.RefuseWhileExerciseOpen()) return;
  // The login window shows the record that is about to close: it goes first.
  router_.CloseLoginWindow();
  bool refused = false;
  RemoveActiveUser(CurrentUser.Name, &refused);
  if (refused) ShowMessage(ActiveUserNotRemovedText(CurrentUser.Name));
  CurrentUser = TUser();
  router_.EvolutionMode = false;
  CaptionFromUser();
  Label1->hide();
  Label1->clear();
}

void TForm_Vocaris::Label2Click() {
  if (!router_.EvolutionMode) {
    close();
    return;
  }
  if (auto* rhythm = router_.Window(TModule::Rhythm); rhythm && !rhythm->IsMaximised()) {
    rhythm->Maximise();
    return;
  }
  // The exit does not end a curriculum session: the pupil is told how to stop it.
  ShowDialogText(InterfaceLanguage == 1
                     ? QStringLiteral("An Evolution mode session is running.\rLeave the open exercise first: Vocaris "
                                      "will then offer to stop the session, your progress saved.")
                     : QStringLiteral("Une session en mode Évolution est en cours.\rQuittez d'abord l'exercice ouvert : "
                                      "Vocaris vous proposera alors d'arrêter la session, votre progression enregistrée."));
  router_.ShowOpenWindows();
}

void TForm_Vocaris::quitClick() {
  close();
  QCoreApplication::quit();
}

void TForm_Vocaris::AProposClick() {
  AboutBox = new TForm_APropos(this);
  APropos->setEnabled(false);
  AboutBox->setWindowModality(Qt::ApplicationModal);
  AboutBox->show();
}

void TForm_Vocaris::WebSiteItemClick() { OpenWebPage(ProductWebAddress()); }

void TForm_Vocaris::Label3Click() {
  if (!NetworkBaseInUse || !Label3->isEnabled()) return;
  NetworkBaseInUse = false;
  ReleaseLockFileIfTaken(QLatin1String(kUsersLock));
  // From now on the locks and the databases are those of the local base.
  SetNetworkBaseLeft(true);
  CurrentBaseDir = GetLocalBaseDir();
  if (DataModule1) DataModule1->CloseDatabaseSession();
  ShowBaseLabel();
}

void TForm_Vocaris::Label_actionClick() {
  PopupMenu1->PopupFrom(this, mapToGlobal(QPoint(Label_action->x(), Label_action->y() + Label_action->height())));
}

void TForm_Vocaris::VocarExplorerClick() {
  if (router_.OpenExerciseCount != 0) return;
  router_.CloseLoginWindow();
  if (DataModule1) DataModule1->CloseDatabaseSession();
  // A missing explorer is not reported.
  StartChildProgram(ExplorerProcess, QStringLiteral("VocarExplorer.exe"), ExplorerCommandLine(NetworkBaseInUse));
}

void TForm_Vocaris::ChoisirlaSortie1Click() {
  if (router_.EvolutionMode) return;
  if (!StartChildProgram(SoundTestProcess, QStringLiteral("Sonoprobe.exe")))
    ShowMessageBox(Msg(695), DialogType::Warning, DialogButton::OK);
}

void TForm_Vocaris::MenuSchemDirClick() {
  if (DataModule1) DataModule1->CloseDatabaseSession();
  if (!StartChildProgram(EditorProcess, QStringLiteral("Plancraft.exe"))) ShowDialogText(Msg(1203));
}

// ---------------------------------------------------------------- closing

void TForm_Vocaris::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  MarkVocarisEnding();  // the end is decided: a second start waits for it
  CloseHelp();
  TWaitCursor wait;
  // Quitting during a curriculum session keeps what the end of a desktop
  // session keeps: the cycle's session and place, then the sequence's
  // progress, as the cycle's own Quit stores them (once: a desktop end
  // that came first has kept them).
  if (router_.EvolutionMode && !sessionKeptAtEnd_) DoSessionEndWork();
  router_.CloseAll();
  FreeKeptCaptureObjects();
  for (TMainBloc*& b : blocks_) b->HideBlock();
  EndChildProgram(ExplorerProcess);
  router_.Closing = true;
  closed_ = true;
  if (!CurrentUser.Name.isEmpty()) RemoveActiveUser(CurrentUser.Name);
  event->accept();
}

}  // namespace vocaris
