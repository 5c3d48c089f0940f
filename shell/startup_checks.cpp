/*
 * Puts questions and warnings to the user before the main window opens, and works out what to say
 * when the database folder cannot be used. CheckDisplayAtStart shows its messages first and then
 * puts up the about box, which later steps repaint by hand. FirstRunSoundCheck ends early at
 * several points and otherwise asks through a TForm_DialExt before it starts the companion
 * program. The texts about the folder compare the folder recorded in the machine settings, the
 * rights on it and the groups of the current login. They use a carriage return as line break,
 * which a QLabel needs changed to a line feed.
 */
#include "shell/startup_checks.h"

#include <QApplication>
#include <algorithm>
#include <grp.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/audio_out.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "shell/about_box.h"
#include "shell/base_dir.h"

namespace vocaris {

uint32_t MidiOutTestMessage = 0;
std::unique_ptr<QProcess> SoundTestProcess;

namespace {
int g_tag = 0;

// Shows one numbered text as a warning. The caller passes `answer` only when it offers a choice;
// with null the button pressed is dropped.
void Warn(uint32_t number, DialogButtons buttons = DialogButton::OK, ModalResult* answer = nullptr) {
  const ModalResult r = MessageDlg(GetMessageText(number), DialogType::Warning, buttons);
  if (answer) *answer = r;
}

// Start-up runs between returns to the event loop, so repaint() draws at once where update() would
// wait. Does nothing when CheckDisplayAtStart left without creating the box.
void RepaintSplash() {
  if (AboutBox) AboutBox->repaint();
}

// A round glyph for the dialog's buttons: a tick or a cross.
QIcon ButtonGlyph(bool yes) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the corners outside the disc must be cleared to stay
  // transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(yes ? QColor(40, 160, 60) : QColor(200, 50, 40));
  p.drawEllipse(QRectF(1, 1, 22, 22));
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (yes) {
    QPainterPath tick;
    tick.moveTo(6.5, 12.5);
    tick.lineTo(10.5, 16.5);
    tick.lineTo(17.5, 8);
    p.drawPath(tick);
  } else {
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
  }
  // The painter must let go of the image before it is converted to a pixmap.
  p.end();
  return QIcon(QPixmap::fromImage(image));
}
}  // namespace

int ApplicationTag() { return g_tag; }
void SetApplicationTag(int tag) { g_tag = tag; }

// Any answer but Yes to the first question leaves at once, so neither the width warning nor the
// splash follows. After Yes the start goes on through both.
void CheckDisplayAtStart() {
  if (ScreenColourDepth() < 16) {
    ModalResult answer = mrNone;
    Warn(8, DialogButton::Yes | DialogButton::No, &answer);
    if (answer != mrYes) return;
    // The display's depth is the window system's business here: the switch fails.
    Warn(9);
  }
  // The limit lets 799 through: a width of 798 warns, 799 and 800 do not.
  if (ScreenWidth() < 799) Warn(12);
  AboutBox = new TForm_APropos(nullptr, true);
  AboutBox->show();
  AboutBox->repaint();
}

void FirstRunSoundCheck(const QString& keyName) {
  // Registered before the early returns below, so the number is set whether or not the sound test
  // is offered.
  MidiOutTestMessage = RegisterWindowMessage(QStringLiteral("MidiOutTest"));
  const QString program = CompanionPath(QStringLiteral("Sonoprobe.exe"));
  if (!QFile::exists(program)) return;
  // Without a sound card the start has already said that nothing will be
  // heard: a sound test would only say it a second time.
  if (!AudioOutAvailable()) return;
  TRegistry reg(RegistryRoot::CurrentUser);
  // A stored device, whatever its value, means the choice was made and ends the check. A key that
  // cannot be opened counts as no choice, and the question is asked.
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\") + keyName) && reg.ValueExists(QStringLiteral("MidiOutDevice")))
    return;
  const ModalResult answer = AskSoundSetup();
  // The closed question may leave its mark on the splash, which is redrawn before the answer is
  // looked at.
  RepaintSplash();
  if (answer != mrYes) return;
  SoundTestProcess = std::make_unique<QProcess>();
  SoundTestProcess->setProgram(program);
  // start() does not wait for the program, so the start-up continues beside it. The process object
  // is global because destroying a QProcess kills a program that is still running.
  SoundTestProcess->start();
  SetApplicationTag(12);
}

// Returns the button's own result, or one derived from the dialog's exit code when it was closed
// without a button: Escape leaves Result at mrNone, the code is Rejected, and the caller gets
// mrIgnore. The label is sized first, then the buttons are placed from it, then the background is
// painted at the final size.
ModalResult AskSoundSetup() {
  TForm_DialExt dialog;
  dialog.DialogKind = 4;
  dialog.Label1->setText(QString(GetMessageText(1120)).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  dialog.Label1->adjustSize();
  dialog.ArrangeButtons();
  dialog._OUI->show();
  dialog._NON->show();
  dialog._ABORT->hide();
  dialog.PaintBackground();
  const int code = ExecDialog(dialog);
  if (dialog.Result != mrNone) return static_cast<ModalResult>(dialog.Result);
  return code == QDialog::Accepted ? mrYes : mrIgnore;
}

TForm_DialExt::TForm_DialExt(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setWindowTitle(InterfaceLanguage == 1 ? QStringLiteral("Vocaris set-up") : QStringLiteral("Configuration de Vocaris"));
  Label1 = new QLabel(this);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(15);
  Label1->setFont(font);
  QPalette palette = Label1->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(palette);
  Label1->move(16, 14);
  auto makeButton = [&](const QString& text, bool yes) {
    auto* b = new QPushButton(ButtonGlyph(yes), text, this);
    b->setFixedSize(103, 39);
    return b;
  };
  _OUI = makeButton(GetMessageText(306), true);
  _NON = makeButton(GetMessageText(307), false);
  _ABORT = makeButton(GetMessageText(263), false);
  _Ignore = makeButton(GetMessageText(307), false);
  _Ignore->hide();
  // The click handlers set Result before accept() or reject(), because these end the dialog and
  // AskSoundSetup reads Result right after. Both No buttons give mrIgnore, not mrNo.
  connect(_OUI, &QPushButton::clicked, this, [this] {
    Result = mrYes;
    accept();
  });
  for (QPushButton* no : {_NON, _Ignore})
    connect(no, &QPushButton::clicked, this, [this] {
      Result = mrIgnore;
      reject();
    });
  connect(_ABORT, &QPushButton::clicked, this, [this] {
    Result = mrAbort;
    reject();
  });
}

// Sizes the dialog from the label, so the label must have its final text and size. A label 300
// wide at x 16 gives 1.1 * 332 = 365; the buttons, 103 wide, then go to x 40 and 182 + 40 = 222.
void TForm_DialExt::ArrangeButtons() {
  const int bw = _OUI->width(), bh = _OUI->height();
  // The lower bound keeps the two buttons apart under a short text: at 2 * 103 + 4 = 210 they
  // cover 1 to 104 and 106 to 209.
  const int width = std::max<int>(static_cast<int>(Round(1.1 * (Label1->width() + 2 * Label1->x()))), 2 * bw + 4);
  const int top = Label1->y() + Label1->height() + static_cast<int>(Round(0.5 * bh));
  const int left = static_cast<int>(Round((width * 0.5 - bw) * 0.5));
  _OUI->move(left, top);
  _NON->move(width / 2 + left, top);
  _ABORT->move((width - bw) / 2, top);
  setFixedSize(width, top + static_cast<int>(Round(1.4 * bh)));
}

// Draws 512 steps from black through pure blue (step 256) to white. The image has the size of the
// moment, so a later resize needs another call.
void TForm_DialExt::PaintBackground() {
  background_ = QImage(size(), QImage::Format_RGB32);
  QPainter p(&background_);
  const int w = width(), h = height();
  for (int i = 0; i < 512; ++i) {
    const QColor c = i < 256 ? QColor(0, 0, i) : QColor(i - 256, i - 256, 255);
    p.setPen(c);
    p.setBrush(c);
    const int x = static_cast<int>(Round(i * double(w) / 512)), y = static_cast<int>(Round(i * double(h) / 512));
    // Each rectangle reaches to the bottom right corner and covers the earlier ones there, so what
    // stays visible of a step is a thin band along its top and left edges. Together the bands make
    // a diagonal gradient.
    p.drawRect(QRect(QPoint(x, y), QPoint(w, h)));
  }
}

void TForm_DialExt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isNull()) PaintBackground();
  p.drawImage(0, 0, background_);
}

// Prefers the recorded folder over the current one for the message, since the current one may be a
// fallback the user never chose.
QString MissingBaseFolder() {
  const QString current = CurrentBaseDir.isEmpty() ? GetBaseDir() : CurrentBaseDir;
  if (IsValidBaseDir(current)) return {};
  TRegistry reg(RegistryRoot::LocalMachine);
  QString recorded;
  if (reg.OpenKeyReadOnly(SuiteMachineKey())) recorded = reg.ReadString(QStringLiteral("VocarBase")).value_or(QString());
  return recorded.isEmpty() ? current : recorded;
}

namespace {
// Whether this login is already a member of the suite's users' group (a
// membership given since the login counts only at the next one).
bool LoginInSuiteGroup() {
  const group* suite = getgrnam("vocaris");
  if (!suite) return false;
  // The effective group is tested apart because getgroups() need not list it.
  if (getegid() == suite->gr_gid) return true;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  // getgroups() returns -1 on failure, for instance with more than 256 groups; max() turns that
  // into an empty range, and the login counts as no member.
  return std::find(groups, groups + std::max(count, 0), suite->gr_gid) != groups + std::max(count, 0);
}
}  // namespace

// The missing record is tested first, because `folder` is then no designated base and its rights
// say nothing useful.
QString BaseAccessText(const QString& folder) {
  const bool english = InterfaceLanguage == 1;
  TRegistry reg(RegistryRoot::LocalMachine);
  QString recorded;
  if (reg.OpenKeyReadOnly(SuiteMachineKey())) recorded = reg.ReadString(QStringLiteral("VocarBase")).value_or(QString());
  if (recorded.isEmpty()) {
    // An installed suite whose completion never ran: the programs' own
    // folder is no base, and only the administrator can make the shared one.
    // The group's part only for a login that is not in it yet.
    const bool member = LoginInSuiteGroup();
    if (english)
      return QStringLiteral("No Vocaris base is designated on this computer: its installation was not "
                            "completed.\r\rAsk the computer's administrator to complete it, in a terminal:\r"
                            "   sudo Netstall --complete\r") +
             (member ? QStringLiteral("then start the program again.")
                     : QStringLiteral("and to add your account to the group of the suite's users:\r"
                                      "   sudo adduser %1 vocaris\r"
                                      "then log in again and start the program again.")
                           .arg(AccountName()));
    return QStringLiteral("Aucune base de Vocaris n'est désignée sur cet ordinateur : son installation n'a "
                          "pas été achevée.\r\rDemandez à l'administrateur de l'ordinateur de l'achever, "
                          "dans un terminal :\r"
                          "   sudo Netstall --complete\r") +
           (member ? QStringLiteral("puis relancez le programme.")
                   : QStringLiteral("et d'ajouter votre compte au groupe des utilisateurs de Vocaris :\r"
                                    "   sudo adduser %1 vocaris\r"
                                    "puis reconnectez-vous et relancez le programme.")
                         .arg(AccountName()));
  }
  const QFileInfo info(folder);
  // For a folder, the execute right is the right to enter it. A folder that does not exist passes
  // through to the empty result, and MissingBaseText then reports it as not found.
  if (info.exists() && (!info.isReadable() || !info.isExecutable())) {
    // The shared base is the group's: an account outside it sees the folder
    // and nothing in it.
    return english ? QStringLiteral("Your account (%1) may not use the base of this computer:\r%2\r\r"
                                    "Only the members of the group vocaris may. Ask the computer's administrator "
                                    "to add you:\r   sudo adduser %1 vocaris\r"
                                    "then log in again and start the program again.")
                                        .arg(AccountName(), QDir::toNativeSeparators(folder))
                   : QStringLiteral("Votre compte (%1) n'a pas accès à la base de cet ordinateur :\r%2\r\r"
                                    "Seuls les membres du groupe vocaris y ont accès. Demandez à l'administrateur "
                                    "de l'ordinateur de vous y ajouter :\r   sudo adduser %1 vocaris\r"
                                    "puis reconnectez-vous et relancez le programme.")
                         .arg(AccountName(), QDir::toNativeSeparators(folder));
  }
  return {};
}

QString MissingBaseText(const QString& folder) {
  // The access text goes first: telling someone to check the network share would mislead when the
  // account lacks the rights.
  if (QString access = BaseAccessText(folder); !access.isEmpty()) return access;
  return (InterfaceLanguage == 1
              ? QStringLiteral("The folder of the database cannot be found:\r%1\r\r"
                               "Check that this folder (or the network share that holds it) can be reached, "
                               "then start Vocaris again.")
              : QStringLiteral("Le dossier de la base de données est introuvable :\r%1\r\r"
                               "Vérifiez que ce dossier (ou le partage réseau qui le contient) est accessible, "
                               "puis relancez Vocaris."))
      .arg(QDir::toNativeSeparators(folder));
}

}  // namespace vocaris
