/*
 * Holds the scale button and the interval rules of a pitch cycle. The button turns Tonic and Mode
 * into a caption, sizes itself to it and renews it after each click. The interval sets are
 * parallel arrays indexed by semitones: the scale rules fill Allowed, and the range rules read it
 * to decide what is Usable. A new scale therefore has to be applied before the range rule that
 * should take it into account.
 */
#include "curriculum/editor/pitch_cycle_parts.h"

#include <QFontMetrics>

#include "curriculum/editor/scale_tables.h"
#include "foundation/numbers.h"

namespace vocaris::plancraft {

namespace {

// Three entries per note, flat, natural and sharp, so index 1 is "Do" and index 4 is "Ré".
const char* const kPitchCycleTonicNames[21] = {
    "Do bémol", "Do",        "Do dièse", "Ré bémol", "Ré",        "Ré dièse", "Mi bémol",
    "Mi",       "Mi dièse",  "Fa bémol", "Fa",       "Fa dièse",  "Sol bémol", "Sol",
    "sol dièse", "La bémol", "La",       "La dièse", "Si bémol",  "Si",       "Si dièse"};
const char* const kPitchCycleModeNames[10] = {
    "majeur",       "mineur mélodique", "mineur mélodique desc", "mineur harmonique",    "chromatique",
    "tons entiers", "mode 1-2",         "mode 2-1",              "pentatonique chinois", "pentatonique japonais"};

// The trailing value is the same colour written with blue in the highest byte; QColor takes red
// first.
constexpr QColor kGammeButtonColour(0x00, 0xFF, 0xFF);  // 0xFFFF00
constexpr QColor kGammeButtonText(0x00, 0x00, 0x80);    // 0x800000

}  // namespace

QString ScaleTonicName(int tonic) {
  return tonic >= 0 && tonic <= 20 ? QString::fromUtf8(kPitchCycleTonicNames[tonic]) : QString();
}

QString ScaleModeName(int mode) {
  return mode >= 1 && mode <= 10 ? QString::fromUtf8(kPitchCycleModeNames[mode - 1]) : QString();
}

QString ScaleCaption(int tonic, int mode) { return ScaleTonicName(tonic) + QStringLiteral("  ") + ScaleModeName(mode); }

// ---------------------------------------------------------------- TGammeButton

TGammeButton::TGammeButton(QWidget* owner) : TMelo_Bouton(owner) {
  // An explicitly hidden child stays hidden when its parent is shown, so the owner has to show the
  // button itself.
  hide();
  QPalette p = palette();
  p.setColor(QPalette::Window, kGammeButtonColour);
  setPalette(p);
  setToolTip(QStringLiteral("Cliquer pour ouvrir la boîte de sélection de gammes"));
  setCursor(Qt::PointingHandCursor);
  // The height must be set before the caption, because SetCaption derives the width from it.
  resize(width(), 33);
  SetCaption(QStringLiteral("Gamme utilisée"));
  Clicked = [this] { ClickedUp(); };
}

void TGammeButton::SetCaption(const QString& text) {
  TBouton::SetCaption(text, QStringLiteral("Liberation Sans"), 18, true, kGammeButtonText, bevelWidth_, bevelWidth_);
  // Measured after the base call, with the font the caption label then has. A text 200 pixels wide
  // on a height of 33 gives a width of 233.
  const int textWidth = QFontMetrics(caption_->font()).horizontalAdvance(text);
  resize(textWidth + height(), height());
}

void TGammeButton::ShowScale() { SetCaption(ScaleCaption(Tonic, Mode)); }

void TGammeButton::PlaceIn(const QSize& parentSize) {
  // In a parent of 1000 by 600 the button goes to 530, 10. The place is computed once per call, so
  // a resized parent needs another call.
  move(static_cast<int>(Round(parentSize.width() * 0.53)), static_cast<int>(Round(parentSize.height() * 0.016)));
}

void TGammeButton::ClickedUp() {
  // The callback gets the button itself, so a change it makes to Tonic or Mode before returning is
  // shown by ShowScale.
  if (OpenScaleDialog) OpenScaleDialog(*this);
  ShowScale();
}

// ---------------------------------------------------------------- TCycleIntervals

void TCycleIntervals::SelectAll() {
  for (int n = 1; n <= 24; ++n) {
    Selected[n] = 1;
    Allowed[n] = 1;
    Usable[n] = 1;
    Weights[n] = 10;
  }
}

void TCycleIntervals::RangeToIntervals(int lowNote, int highNote) {
  // Notes 60 to 72 give 12, so intervals 1 to 12 are selected; a high note at or below the low one
  // selects none.
  const int range = highNote - lowNote;
  for (int n = 0; n <= 24; ++n) {
    // Must come before Selected is overwritten, or the former selection is lost.
    Previous[n] = Selected[n];
    const bool inside = n >= 1 && n <= range;
    Selected[n] = inside ? 1 : 0;
    Weights[n] = inside ? 10 : 0;
    Usable[n] = inside && Allowed[n] ? 1 : 0;
  }
}

void TCycleIntervals::AllIntervals() {
  for (int n = 0; n <= 24; ++n) {
    Previous[n] = Selected[n];
    const bool real = n >= 1;
    Selected[n] = real ? 1 : 0;
    Weights[n] = real ? 10 : 0;
    Usable[n] = real && Allowed[n] ? 1 : 0;
  }
}

void TCycleIntervals::CloseWiderThan(int lowNote, int highNote) {
  // Notes 60 to 72 close intervals 13 to 24. The lower bound of 1 keeps the index valid when the
  // high note is below the low one. Previous is left alone here.
  for (int n = std::max(1, highNote - lowNote + 1); n <= 24; ++n) {
    Selected[n] = 0;
    Weights[n] = 0;
    Usable[n] = 0;
  }
}

bool TCycleIntervals::AllowScale(const TScaleRecord& scale) {
  // Scratch arrays take the selection and weights of the computation, so that only Allowed
  // changes.
  TFlags25 open{}, weights{};
  return ComputeScaleIntervals(scale, Allowed, open, weights) >= 0;
}

bool TCycleIntervals::SelectScale(const TScaleRecord& scale) {
  // Previous and Usable are not touched; among these methods Usable changes only in SelectAll, the
  // range rules and CloseWiderThan.
  return ComputeScaleIntervals(scale, Allowed, Selected, Weights) >= 0;
}

void TCycleIntervals::SelectMask(uint32_t mask) {
  // The bits are inverted: the mask 0xFFFFFE, with only bit 0 clear, selects interval 1 alone.
  // Mask() turns the selection back into this form.
  const TFlags25 flags = Mask24ToFlags(mask);
  for (int n = 0; n <= 24; ++n) {
    Selected[n] = flags[n];
    Weights[n] = flags[n] ? 10 : 0;
  }
}

TScaleRecord MajorScaleRecord() {
  TScaleRecord r;
  GetScaleDegrees(1, r);
  return r;
}

}  // namespace vocaris::plancraft
