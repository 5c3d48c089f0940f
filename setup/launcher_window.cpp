#include "setup/launcher_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <tuple>
#include <QUrl>
#include <algorithm>

#include "controls/gdip_buttons.h"
#include "controls/gdip_panels.h"
#include "controls/panels.h"
#include "foundation/language.h"
#include "platform/audio_out.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/system.h"
#include "setup/install_window.h"
#include "setup/installateur.h"
#include "setup/package_runner.h"
#include "setup/setup_help.h"
#include "setup/setup_messages.h"
#include "setup/setup_places.h"

namespace vocaris::netstall {

namespace {

constexpr int kLauncherWidth = 640;
constexpr int kLauncherHeight = 460;
// The notice's plate: its side margins, its height for a short notice, its
// gap to what stands above and below it, and the smallest size its text
// shrinks to when its lines do not fit the room.
constexpr int kNoticeMargin = 40;
constexpr int kNoticeHeight = 86;
constexpr int kNoticeGap = 6;
constexpr int kNoticeFontPixels = 15;
constexpr int kNoticeSmallestFontPixels = 12;

QString LauncherText(int id) { return Nsta_Language(id).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

QString LauncherChop(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

bool LauncherHoldsPackage(const QString& folder) {
  return QFileInfo(LauncherChop(folder) + QLatin1Char('/') + QLatin1String(kSuitePackageFile)).isFile();
}

// The installer's boxes carry its title in the language chosen.
ModalResult LauncherBox(const QString& text, DialogType type, DialogButtons buttons) {
  return MessageDlg(text, type, buttons, Nsta_Language(101));
}

// The quit and help links: blue, red under the mouse, on a light plate of
// their own, so that they read over any part of the picture.
QString LinkStyle(bool hovered) {
  return QStringLiteral("color: %1; background: #f4f7ff; border-radius: 6px; padding: 0 10px;")
      .arg(hovered ? QStringLiteral("#c4001d") : QStringLiteral("#1435b8"));
}

void LauncherWait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

QImage TForm1::BackgroundPicture() {
  QImage image(kLauncherWidth, kLauncherHeight, QImage::Format_ARGB32_Premultiplied);
  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kLauncherWidth * 0.35, kLauncherHeight);
  sky.setColorAt(0.0, QColor(0x12, 0x2a, 0x5c));
  sky.setColorAt(0.55, QColor(0x2d, 0x4f, 0x9e));
  sky.setColorAt(1.0, QColor(0x7a, 0x9c, 0xd8));
  g.fillRect(image.rect(), sky);
  // A staff sweeping across the picture, with a few notes on it.
  g.setPen(QPen(QColor(255, 255, 255, 70), 1.4));
  QPainterPath staffLine;
  for (int line = 0; line < 5; ++line) {
    QPainterPath p;
    const double y = 250 + line * 11;
    p.moveTo(-10, y + 40);
    p.cubicTo(180, y - 60, 420, y + 70, kLauncherWidth + 10, y - 30);
    g.drawPath(p);
  }
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(255, 255, 255, 110));
  const QPointF notes[] = {{92, 262}, {168, 240}, {246, 245}, {330, 262}, {412, 268}, {492, 250}};
  for (const QPointF& n : notes) {
    g.save();
    g.translate(n);
    g.rotate(-20);
    g.drawEllipse(QPointF(0, 0), 7.5, 5.2);
    g.restore();
    g.fillRect(QRectF(n.x() + 5.6, n.y() - 36, 1.8, 35), QColor(255, 255, 255, 110));
  }
  // A soft light in the upper right corner.
  QRadialGradient light(kLauncherWidth * 0.82, 40, 260);
  light.setColorAt(0, QColor(255, 255, 255, 60));
  light.setColorAt(1, QColor(255, 255, 255, 0));
  g.fillRect(image.rect(), light);
  return image;
}

TForm1::TForm1(TInstallation& installation, QWidget* parent) : QWidget(parent), installation_(installation) {
  setObjectName(QStringLiteral("Form1"));
  picture_ = BackgroundPicture();
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  const int width = screen.width() > 0 && screen.width() < 800 ? screen.width() : picture_.width();
  const int height = screen.height() > 0 && screen.height() < 600 ? screen.height() : picture_.height();
  setFixedSize(width, height);
  Wait = LauncherWait;
  OpenAddress = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };

  QFont titleFont(QStringLiteral("Liberation Serif"));
  titleFont.setPixelSize(34);
  titleFont.setBold(true);
  Label1 = new QLabel(this);
  Label1->setFont(titleFont);
  Label1->setStyleSheet(QStringLiteral("color: white;"));
  Label1->setGeometry(36, 26, 420, 92);
  QFont subFont(QStringLiteral("Liberation Sans"));
  subFont.setPixelSize(18);
  subFont.setItalic(true);
  Label2 = new QLabel(this);
  Label2->setFont(subFont);
  Label2->setStyleSheet(QStringLiteral("color: #e8eefc;"));
  Label2->setGeometry(38, 124, 330, 80);

  Panel_Lang = new TCustomPanel32(this);
  Panel_Lang->setGeometry(410, 128, 206, 74);
  Panel_Lang->SetGradientColors(0xF7E9D8, 0xB07A3C, true, true, false);
  Panel_Lang->SetBorder(6);
  Label4 = new QLabel(Panel_Lang);
  QFont small(QStringLiteral("Liberation Sans"));
  small.setPixelSize(13);
  small.setBold(true);
  Label4->setFont(small);
  Label4->setStyleSheet(QStringLiteral("color: #13285a; background: transparent;"));
  Label4->setGeometry(12, 8, 184, 20);
  ComboBox_Lang = new QComboBox(Panel_Lang);
  ComboBox_Lang->addItem(QStringLiteral("Français - French"));
  ComboBox_Lang->addItem(QStringLiteral("English - Anglais"));
  ComboBox_Lang->setGeometry(12, 34, 182, 28);

  Label7 = new QLabel(this);
  QFont noticeFont(QStringLiteral("Liberation Sans"));
  noticeFont.setPixelSize(kNoticeFontPixels);
  noticeFont.setBold(true);
  Label7->setFont(noticeFont);
  // The closing notice (the group to join, why the tools failed) on a dark
  // plate of its own: it reads over every part of the picture, and is shown
  // only with a text.
  Label7->setStyleSheet(QStringLiteral("color: #fff6c8; background: #122a5c; border-radius: 8px; padding: 8px 10px;"));
  Label7->setAlignment(Qt::AlignCenter);
  Label7->setWordWrap(true);
  Label7->setGeometry(kNoticeMargin, 296, width - 2 * kNoticeMargin, kNoticeHeight);
  Label7->hide();

  Label3 = new TRoundRectButton(this);
  Label3->setGeometry(36, 214, 250, 34);
  Label3->SetFontSize(14);
  // A plain caption: the outline and the shadow are for the large menu blocks.
  Label3->SetShadowSize(0);
  Label3->SetBorderWidth(0);
  Label3->SetRadius(14);
  Label3->SetCaption(QString::fromLatin1(kMakerWebAddress).remove(QStringLiteral("https://")));
  // The maker's address reads as the quit and help links do: blue on a
  // light plate, red under the mouse.
  Label3->SetTypeGradiant(ttgr_Linear);
  for (const auto& [set1, set2] : {std::pair{&TRoundRectButton::SetColor1, &TRoundRectButton::SetColor2},
                                   std::pair{&TRoundRectButton::SetColorUp1, &TRoundRectButton::SetColorUp2},
                                   std::pair{&TRoundRectButton::SetColorDown1, &TRoundRectButton::SetColorDown2}}) {
    (Label3->*set1)(0xFFF4F7FFu);
    (Label3->*set2)(0xFFF4F7FFu);
  }
  Label3->Captioncolor = Label3->Captiondowncolor = 0xFF1435B8;
  Label3->CaptionOncolor = 0xFFC4001D;
  Label3->LightAlpha = 0;
  Label3->OnClick = [this](TBaseButton&) { Label3Click(); };

  Label_exit = new QLabel(this);
  QFont exitFont(QStringLiteral("Liberation Sans"));
  exitFont.setPixelSize(16);
  exitFont.setBold(true);
  exitFont.setUnderline(true);
  Label_exit->setFont(exitFont);
  Label_exit->setStyleSheet(LinkStyle(false));
  Label_exit->setAlignment(Qt::AlignCenter);
  Label_exit->setCursor(Qt::PointingHandCursor);
  Label_exit->installEventFilter(this);
  Label_help = new QLabel(this);
  Label_help->setObjectName(QStringLiteral("Label_help"));
  Label_help->setFont(exitFont);
  Label_help->setStyleSheet(LinkStyle(false));
  Label_help->setAlignment(Qt::AlignCenter);
  Label_help->setCursor(Qt::PointingHandCursor);
  Label_help->installEventFilter(this);
  AddSetupHelpKey(this, [] { return NstaLanguage.load(); });

  Panel_Install = new TLigthPanelGdiP(this);
  Panel_Install->setGeometry(0, height - 72, width, 72);
  ButtonInstall = new TRoundRectButton(Panel_Install);
  ButtonInstall->setGeometry((width - 320) / 2, 14, 320, 44);
  ButtonInstall->SetFontSize(18);
  ButtonInstall->SetShadowSize(0);
  ButtonInstall->SetBorderWidth(0);
  // White on deep blue (red under the mouse): the caption reads at every
  // state, whatever lies behind the button.
  ButtonInstall->SetTypeGradiant(ttgr_Linear);
  for (const auto& [set1, set2, colour] : {std::tuple{&TRoundRectButton::SetColor1, &TRoundRectButton::SetColor2, 0xFF1435B8u},
                                           std::tuple{&TRoundRectButton::SetColorUp1, &TRoundRectButton::SetColorUp2, 0xFFB0001Au},
                                           std::tuple{&TRoundRectButton::SetColorDown1, &TRoundRectButton::SetColorDown2, 0xFF0E2A8Fu}}) {
    (ButtonInstall->*set1)(colour);
    (ButtonInstall->*set2)(colour);
  }
  ButtonInstall->Captioncolor = ButtonInstall->CaptionOncolor = ButtonInstall->Captiondowncolor = 0xFFFFFFFF;
  ButtonInstall->LightAlpha = 0;  // no sheen under the caption
  ButtonInstall->OnClick = [this](TBaseButton&) { ButtonInstallClick(); };

  ComboBox_Lang->setCurrentIndex(NstaLanguage.load() == 1 ? 1 : 0);
  connect(ComboBox_Lang, &QComboBox::currentIndexChanged, this, [this](int index) { ComboBox_LangChange(index); });
  LoadCaptions();
}

void TForm1::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.drawImage(0, 0, picture_);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label_exit || watched == Label_help) {
    auto* label = static_cast<QLabel*>(watched);
    switch (event->type()) {
      case QEvent::Enter: label->setStyleSheet(LinkStyle(true)); break;
      case QEvent::Leave: label->setStyleSheet(LinkStyle(false)); break;
      case QEvent::MouseButtonRelease:
        if (watched == Label_exit)
          Label_exitClick();
        else
          OpenSetupHelp(NstaLanguage.load());
        return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::LoadCaptions() {
  setWindowTitle(Nsta_Language(101));
  Label1->setText(LauncherText(103));
  Label2->setText(LauncherText(105));
  Label_exit->setText(LauncherText(106));
  Label_help->setText(NstaLanguage.load() == 1 ? QStringLiteral("Help") : QStringLiteral("Aide"));
  // Each link's plate as wide as its word, side by side on the row of the
  // maker's address, the quit link at the picture's right margin: the room
  // below them is the notice's.
  int right = kLauncherWidth - 36;
  for (QLabel* link : {Label_exit, Label_help}) {
    link->adjustSize();
    link->setGeometry(right - link->width(), 214, link->width(), 30);
    right -= link->width() + 10;
  }
  ButtonInstall->SetCaption(LauncherText(107));
  Label4->setText(LauncherText(109));
}

void TForm1::ComboBox_LangChange(int index) {
  NstaLanguage = index == 1 ? 1 : 0;
  UseToolkitTranslation(NstaLanguage.load());
  installation_.SetLanguage(NstaLanguage.load());
  LoadCaptions();
  FollowHelpFile(SetupHelpFile(NstaLanguage.load()));
}

void TForm1::Label_exitClick() { close(); }

void TForm1::Label3Click() {
  if (OpenAddress) OpenAddress(QString::fromLatin1(kMakerWebAddress));
}

void TForm1::StopProgram() {
  stopRequested_ = true;
  close();
}

void TForm1::StartSetup() {
  // A staff-room computer or a server has no sound and still serves the
  // teachers and the administration: the user decides.
  if (!AudioOutAvailable() &&
      LauncherBox(Nsta_Language(112) + QLatin1Char('\r') + Nsta_Language(113) + QLatin1String("\r\r") +
                     Nsta_Language(114),
                 DialogType::Confirmation, DialogButton::Yes | DialogButton::No) != mrYes)
    return;
  if (!InstalledProgramFolder().isEmpty()) {
    // A package whose installation failed half-way is mended by the package
    // tools, not completed.
    const QString state = PackageRunner().Status(QLatin1String(kSuitePackageName));
    if (!state.isEmpty() && state != QLatin1String("installed") && state != QLatin1String("not-installed") &&
        state != QLatin1String("config-files")) {
      LauncherBox(Nsta_Language(183).replace(QLatin1String("%2"), QLatin1String(kSuitePackageName))
                      .replace(QLatin1String("%3"), state),
                  DialogType::Warning, DialogButton::OK);
      return;
    }
    if (InstallationCompleted()) {
      LauncherBox(Nsta_Language(115), DialogType::Warning, DialogButton::OK);
      return;
    }
    // The package is there but its completion failed or never ran.
    if (LauncherBox(Nsta_Language(116), DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == mrYes)
      FinishSetup();
    return;
  }
  const QString current = LauncherChop(QDir::currentPath());
  const QString wdata = current + QLatin1String("/WDATA");
  // Beside this program, and where the build makes the package (its
  // package folder beside the programs' folder).
  const QString beside = LauncherChop(ProgramFolder());
  const QString built = QDir::cleanPath(beside + QLatin1String("/../package"));
  const QStringList quick{wdata, current, beside, built};
  auto anyHolds = [](const QStringList& folders) {
    return std::any_of(folders.begin(), folders.end(), [](const QString& f) { return LauncherHoldsPackage(f); });
  };
  for (int look = 0; look < 11; ++look) {
    if (anyHolds(quick)) break;
    if (look < 10 && Wait) Wait(500);
  }
  // Never a folder that every account may write (the system's temporary
  // folder): the package found there would be installed as root.
  QString search;
  if (LauncherHoldsPackage(wdata))
    search = current;
  else if (LauncherHoldsPackage(beside))
    search = beside;
  else if (LauncherHoldsPackage(built))
    search = built;
  if (search.isEmpty()) {
    search = current;
    const QString text = Nsta_Language(513) + QLatin1String("\r   ") + quick.join(QLatin1String("\r   ")) +
                         QLatin1String("\r\r") + Nsta_Language(518) + QLatin1Char('\r') + Nsta_Language(519);
    if (LauncherBox(text, DialogType::Warning, DialogButton::OK | DialogButton::Cancel) != mrOk) return;
    QFileDialog chooser(this, Nsta_Language(515), current);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (ExecDialog(chooser) == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
      const QString chosen = LauncherChop(chooser.selectedFiles().first());
      if (!QFileInfo(chosen).isDir()) {
        LauncherBox(Nsta_Language(516), DialogType::Custom, DialogButton::OK);
        return;
      }
      search = chosen;
    }
  }
  if (!LauncherHoldsPackage(search + QLatin1String("/WDATA")) && !LauncherHoldsPackage(search)) {
    QStringList looked = quick;
    for (const QString& folder : {search, search + QLatin1String("/WDATA")})
      if (!looked.contains(folder)) looked << folder;
    LauncherBox(Nsta_Language(512) + QLatin1String("\r\r") + Nsta_Language(517) + QLatin1Char(' ') + search +
                   QLatin1String("\r\r") +
                   Nsta_Language(520) + QLatin1String("\r   ") + looked.join(QLatin1String("\r   ")),
               DialogType::Custom, DialogButton::OK);
    return;
  }
  installation_.SetPackageFolder(search);
  installation_.SetLanguage(NstaLanguage.load());
  TForm_Install window(installation_, MakeLauncher(), this);
  if (!window.RightsGranted()) {
    StopProgram();
    return;
  }
  hide();
  ExecDialog(window);
  if (stopRequested_) {
    close();
    return;
  }
  show();
}

void TForm1::ShowNotice(const QString& text) {
  Label7->setText(text);
  Label7->setVisible(!text.isEmpty());
  if (text.isEmpty()) return;
  // The room between the links and the install button's panel.
  int top = 0;
  for (QWidget* above : std::initializer_list<QWidget*>{Label3, Label_exit, Label_help})
    top = std::max(top, above->geometry().bottom() + 1 + kNoticeGap);
  const int bottom = Panel_Install->geometry().top() - kNoticeGap;
  const int plateWidth = width() - 2 * kNoticeMargin;
  // A notice longer than the room takes a smaller size rather than lose lines.
  QFont font = Label7->font();
  int needed = 0;
  for (int pixels = kNoticeFontPixels; pixels >= kNoticeSmallestFontPixels; --pixels) {
    font.setPixelSize(pixels);
    Label7->setFont(font);
    needed = Label7->heightForWidth(plateWidth);
    if (needed <= bottom - top) break;
  }
  // Grown upwards from where a short notice stands.
  const int y = std::max(top, bottom - std::max(needed, kNoticeHeight));
  Label7->setGeometry(kNoticeMargin, y, plateWidth, bottom - y);
}

TForm_Install::Launcher TForm1::MakeLauncher() {
  TForm_Install::Launcher launcher;
  launcher.Hide = [this] { hide(); };
  launcher.Show = [this] { show(); };
  launcher.SetNotice = [this](const QString& text) { ShowNotice(text); };
  launcher.HideInstallButton = [this] { ButtonInstall->hide(); };
  launcher.StopProgram = [this] { stopRequested_ = true; };
  return launcher;
}

void TForm1::FinishSetup() {
  installation_.SetInstallFolder(InstalledProgramFolder());
  installation_.SetLanguage(NstaLanguage.load());
  TForm_Install window(installation_, MakeLauncher(), this);
  if (!window.RightsGranted()) {
    StopProgram();
    return;
  }
  window.FinishInstall();
  if (stopRequested_) {
    close();
    return;
  }
  show();
}

}  // namespace vocaris::netstall
