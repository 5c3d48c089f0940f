#pragma once
// The rhythm window's own rules that need no widget: the page colours of
// each activity, the tolerance box's caption and bar, and the short texts
// the working page shows.

#include <QString>
#include <cstdint>

namespace vocaris {

// Colours as the control set keeps them ($00BBGGRR).
constexpr int32_t kRhythmHomeColour = 0x008BE085;

struct TRhythmPageColours {
  int32_t Window = kRhythmHomeColour;
  int32_t HeaderTop = 0, HeaderBottom = 0;
};
// 1 reading, 2 dictation; the home page for anything else.
TRhythmPageColours RhythmPageColours(uint8_t activity);

// "Tolérance de frappe = 68 ms".
QString ToleranceCaption(int toleranceMs);

// The tolerance bar: the box's width stands for 240 ms, so the bar spans it
// all at 120 ms; its colour follows the tolerance's band of ten
// milliseconds (lime outside 20..120).
struct TToleranceBar {
  int Left = 0, Right = 0;
  int32_t Colour = 0;
};
TToleranceBar ToleranceBarOf(int toleranceMs, int boxWidth);

// The tolerance a click on the box moves to: the next of 40, 50, ... 120,
// after 120 back to 40.
int NextTolerance(int toleranceMs);

// The question's mark as the working page shows it: "Note : 17 sur 20".
QString ScoreText(uint8_t mark);
// The pattern label's texts ("Selected pattern", "not saved", "No pattern
// selected") in the language now chosen, whichever language they were put
// together in; a pattern's own name stays as it is.
QString PatternLabelInLanguage(const QString& text);

}  // namespace vocaris
