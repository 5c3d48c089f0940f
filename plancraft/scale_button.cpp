/*
 * Builds a clickable cyan button that shows a cycle's scale. It starts hidden with a fixed French
 * caption, and each later caption resizes it to fit the text.
 */
#include "plancraft/scale_button.h"

#include <QLabel>

#include "plancraft/gamme_dialog.h"
#include "foundation/numbers.h"

namespace vocaris::plancraft {

namespace {
// The trailing hex values run blue, green, red, the reverse of QColor's arguments: 0x800000 is
// blue 0x80.
constexpr QColor kScaleButtonCyan(0, 255, 255);  // 0xFFFF00
constexpr QColor kScaleButtonText(0, 0, 0x80);   // 0x800000
}  // namespace

QString ScaleButtonCaption(int tonic, int mode) {
  return GammeNoteName(tonic) + QLatin1Char(' ') + GammeKindName(mode);
}

TGammeButton::TGammeButton(QWidget* owner) : TMelo_Bouton(owner) {
  hide();
  QPalette p = palette();
  p.setColor(QPalette::Window, kScaleButtonCyan);
  p.setColor(QPalette::WindowText, kScaleButtonText);
  setPalette(p);
  TBouton::SetCaption(QStringLiteral("Gamme utilisée"), QStringLiteral("Liberation Sans"), 18, true, kScaleButtonText,
                      3, 3);
  setToolTip(QStringLiteral("Cliquer pour ouvrir la boîte de sélection de gammes"));
  setCursor(Qt::PointingHandCursor);
  if (owner) move(static_cast<int>(Round(owner->width() * 0.53)), static_cast<int>(Round(owner->height() * 0.016)));
  resize(width(), 33);
}

void TGammeButton::SetCaption(const QString& text) {
  caption_->setText(text);
  const int textWidth = caption_->fontMetrics().horizontalAdvance(text);
  // The height serves as side margin: at the constructor's height of 33, a text 120 pixels wide
  // gives a width of 153.
  resize(textWidth + height(), height());
}

QString TGammeButton::CaptionText() const { return caption_->text(); }

}  // namespace vocaris::plancraft
