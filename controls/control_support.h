#pragma once
// What every control of the set shares: Windows colour values and their ARGB
// forms, the fonts that stand in for the Windows ones, angled gradients, and
// the language-change broadcast that makes controls reload their texts.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

namespace vocaris {

// A Windows colour value $00BBGGRR. Held signed, as the system holds it: a
// negative value stands for "keep" where a record says so.
using TColor = int32_t;
// An ARGB colour $AARRGGBB, as the painted controls hold it.
using ARGB = uint32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clSkyBlue = 0xF0CAA6;
// Opaque black for the gradients: the top byte is ignored by the conversion.
constexpr TColor kGradientBlack = static_cast<TColor>(0xFF000000u);

// Swaps red and blue and sets alpha $FF; the top byte of the value is dropped
// (system colours are not resolved).
constexpr ARGB ColorToARGB(TColor c) {
  const uint32_t v = static_cast<uint32_t>(c);
  return 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}
constexpr ARGB SetAlpha(ARGB c, uint8_t alpha) { return (c & 0x00FFFFFFu) | (uint32_t(alpha) << 24); }
constexpr TColor ARGBToColor(ARGB c) {
  return static_cast<TColor>(((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16));
}
QColor ToQColor(TColor c);  // opaque
QColor ArgbToQColor(ARGB c);
TColor QColorToColor(const QColor& c);

// A font given as the system gives it: a face name ("Arial", "MS Sans Serif",
// "Times New Roman" map to the Liberation faces) and a Windows font height in
// pixels: negative for the character height, positive for the cell height
// (the character height plus the internal leading), 0 for the default.
QFont MakeFont(const QString& name, int height, bool bold = false, bool italic = false);
// The height in pixels that a font of `height` gives a line of text.
int CellHeightOf(int height);
// Font size in points at the screen's 96 pixels per inch, as the system reads
// it from a height: negative for a positive height.
int FontSizeFromHeight(int height);
int FontHeightFromSize(int size);

// The system writes line breaks as \r; widgets want \n.
QString DisplayText(const QString& text);
// A label followed by its colon as the interface language writes it: French
// with a no-break space before the colon, English without; the label's own
// padding goes.
QString WithColon(const QString& label);

// A brush for a two-colour linear gradient over `rect` at `angleDegrees`
// (clockwise, y down). With `scalable`, the angle is that of the gradient in a
// unit square stretched onto the rectangle, so 45 degrees runs corner to
// corner whatever the shape. `reflect` mirrors the gradient beyond its ends
// instead of repeating it.
QBrush AngleGradient(const QRectF& rect, const QColor& from, const QColor& to, double angleDegrees, bool scalable,
                     bool reflect = false);

// Tells every window that the interface language changed: each control that
// shows texts from the message tables reloads them. Call after changing
// InterfaceLanguage.
void AnnounceLanguageChange();
void AnnounceLanguageChange(QWidget* window);

// Draws `text` centred over `face`, one line per line break, in the largest
// bold font that fits (at most `maxPixels`, starting from the face's height
// over the line count plus `spareLines`), shadowed, in `colour`.
void PaintFittedCaption(QWidget* widget, const QRectF& face, const QString& text, int maxPixels, double spareLines,
                        const QColor& colour);

// The wait cursor for the time of a scope (nothing without a GUI application).
class TScopedWaitCursor {
public:
  TScopedWaitCursor();
  ~TScopedWaitCursor();
  TScopedWaitCursor(const TScopedWaitCursor&) = delete;
  TScopedWaitCursor& operator=(const TScopedWaitCursor&) = delete;

private:
  bool gui_;
};

// Gives a top-level window `wanted` (at least what its layout needs, at most
// the screen's free area less a window manager's frame) and places it there,
// centred or at the area's left edge and centred from top to bottom, so that
// its frame stays on the screen wherever a window manager would have put it.
enum class TScreenPlace { Centre, LeftEdge };
void FitOnScreen(QWidget* window, QSize wanted, TScreenPlace place = TScreenPlace::Centre);

}  // namespace vocaris
