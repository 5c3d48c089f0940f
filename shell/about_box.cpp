#include "shell/about_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "foundation/message_tables.h"
#include "notation/glyphs.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris {

TForm_APropos* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const QColor& colour, int x, int y, int pixelSize = 15, bool bold = true) {
  auto* label = new QLabel(parent);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->move(x, y);
  return label;
}

}  // namespace

QImage TForm_APropos::MakePicture() {
  // What the box shows: a night-blue sky with a staff of glowing notes. The
  // box draws its picture inverted, so the stored picture is the inverse.
  QImage shown(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&shown);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(10, 20, 70));
  sky.setColorAt(0.6, QColor(30, 60, 140));
  sky.setColorAt(1, QColor(90, 140, 210));
  p.fillRect(shown.rect(), sky);
  QRadialGradient glow(QPointF(kWidth * 0.72, kHeight * 0.32), kWidth * 0.45);
  glow.setColorAt(0, QColor(255, 230, 160, 110));
  glow.setColorAt(1, QColor(255, 230, 160, 0));
  p.fillRect(shown.rect(), glow);

  // A gently curved staff across the picture.
  const double spacing = 11;
  for (int line = 0; line < 5; ++line) {
    QPainterPath path;
    const double y0 = 150 + line * spacing;
    path.moveTo(-10, y0 + 20);
    path.cubicTo(kWidth * 0.3, y0 - 30, kWidth * 0.65, y0 + 40, kWidth + 10, y0 - 10);
    p.setPen(QPen(QColor(220, 230, 255, 170), 1.4));
    p.drawPath(path);
  }
  // The engraved glyphs of the notation (plain shapes when the font is missing).
  const QColor ink(255, 244, 214);
  DrawMusicGlyph(p, MusicGlyph::TrebleClef, 18, 150 + 3 * spacing, spacing, ink);
  const struct {
    double x, dy;
  } notes[] = {{110, -4}, {160, 6}, {205, 14}, {255, 8}, {305, -2}, {350, -12}, {395, -18}};
  for (const auto& n : notes) DrawMusicGlyph(p, MusicGlyph::BlackHead, n.x, 150 + 2 * spacing + n.dy + 12, spacing, ink);
  p.end();
  shown.invertPixels();
  return shown;
}

TForm_APropos::TForm_APropos(QWidget* owner, bool splash)
    : QWidget(owner, splash ? Qt::SplashScreen | Qt::WindowStaysOnTopHint : Qt::Dialog), splash_(splash) {
  setFixedSize(kWidth, kHeight);
  if (!splash) setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("Vocaris"));
  setAutoFillBackground(false);
  if (!splash) setWindowOpacity(195 / 255.0);
  picture_ = MakePicture();
  Label4 = MakeLabel(this, QColor(255, 255, 255), 24, 18, 22);
  Label1 = MakeLabel(this, QColor(175, 195, 255), 24, 50);
  Label7 = MakeLabel(this, QColor(220, 228, 255), 24, 70, 13, false);
  Label8 = MakeLabel(this, QColor(220, 228, 255), 24, 86, 13, false);
  Label9 = MakeLabel(this, Qt::white, 24, 214);
  Label2 = MakeLabel(this, Qt::white, 24, 232, 15, false);
  Label5 = MakeLabel(this, Qt::white, 24, 252, 13, false);
  Label3 = MakeLabel(this, Qt::white, 24, 270, 13, false);
  Label3->setWordWrap(true);
  Label6 = MakeLabel(this, Qt::white, 24, 288);
  // The lower lines lie over the picture's light streaks: a shade under them
  // keeps them readable.
  for (QLabel* l : {Label9, Label2, Label5, Label3, Label6}) {
    l->setAttribute(Qt::WA_TranslucentBackground, false);
    l->setAttribute(Qt::WA_NoSystemBackground, false);
    l->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 40, 170); }"));
  }
  // The start-up's status line on a plate of its own: the picture under it
  // changes from light to dark, and the line must read over all of it.
  Label10 = MakeLabel(this, Qt::white, 230, 214, 16, false);
  Label10->setStyleSheet(QStringLiteral("QLabel { color: white; background: #780000; padding: 3px; }"));
  Label10->setWordWrap(true);
  Label10->resize(190, 80);
  Label10->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label10->hide();
  Relabel();
}

TForm_APropos::~TForm_APropos() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TForm_APropos::Relabel() {
  Label4->setText(QStringLiteral("Vocaris 9.8"));
  const bool english = InterfaceLanguage == 1;
  // French puts a blank before the colon, English none.
  Label1->setText(GetMessageText(1327) + (english ? QStringLiteral(": ") : QStringLiteral(" : ")) +
                  QStringLiteral("Atelier Vocaris"));
  Label7->setText(english ? QStringLiteral("Computer-assisted music training")
                          : QStringLiteral("Formation musicale assistée par ordinateur"));
  Label8->setText(english ? QStringLiteral("Music schools and conservatoires")
                          : QStringLiteral("Écoles de musique et conservatoires"));
  Label9->setText(GetMessageText(1325));
  Label2->setText(english ? QStringLiteral("The Vocaris team") : QStringLiteral("L'équipe Vocaris"));
  Label5->setText(QStringLiteral("© 2026 Vocaris — ") + GetMessageText(1326));
  Label3->setText(QStringLiteral("contact@vocaris.example"));
  // An empty line would show its shade alone, a dark square under the address.
  Label6->clear();
  Label6->hide();
  for (QLabel* l : {Label4, Label1, Label7, Label8, Label9, Label2, Label5, Label3}) l->adjustSize();
}

void TForm_APropos::AddLine(const QString& text) {
  Label10->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  Label10->show();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm_APropos::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QImage shown = picture_;
  shown.invertPixels();  // the box always shows its picture inverted
  p.drawImage(0, 0, shown);
}

void TForm_APropos::mousePressEvent(QMouseEvent* event) {
  if (splash_) return QWidget::mousePressEvent(event);
  close();
}

void TForm_APropos::keyPressEvent(QKeyEvent* event) {
  if (!splash_ && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
    close();
  else
    QWidget::keyPressEvent(event);
}

void TForm_APropos::closeEvent(QCloseEvent* event) {
  event->accept();
  setAttribute(Qt::WA_DeleteOnClose);
  if (MainWindow() != 0) PostWindowMessage(MainWindow(), MsgChildClosed, 14, 0);
}

}  // namespace vocaris
