#pragma once
// One rhythm pattern of a rhythm cycle, as the rhythm cycle panel shows it:
// a small clickable panel holding a full copy of the pattern. A click opens
// the pattern editor on a copy and takes the edited pattern back; the
// pattern is stored in the cycle as an 86-byte record.
//
// The pattern editor, the pattern library and the name prompt are reached
// through `PatternWindows()`; tests put scripted windows in their place.

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "plancraft/pattern_library.h"
#include "exercises/patterns/rhythm_pattern.h"
#include "foundation/rhythm_packing.h"
#include "platform/messages.h"

namespace vocaris::plancraft {

// A pattern as the cycle panels and the pattern editor hand it over.
using TPatternContent = TEditorPattern;
bool SamePattern(const TPatternContent& a, const TPatternContent& b);

// The pattern as the library stores it, unpacked for a panel; a zero
// numerator or denominator becomes 4.
TPatternContent PatternOfLibrary(const TLibraryPattern& stored);

struct TPatternEditResult {
  // Some figure of the pattern may be used as written.
  bool HasSelection = false;
  TPatternContent Pattern;
};

struct TPatternWindows {
  // Runs the pattern editor modally, on a copy of `pattern` or, without one,
  // on an empty pattern; gives what the editor holds once closed.
  std::function<TPatternEditResult(QWidget* owner, const TPatternContent* pattern)> EditPattern;
  // The library's browser, run modally; nothing when it is cancelled.
  std::function<std::optional<TLibraryPattern>(QWidget* owner)> SelectFromLibrary;
  // Asks a name for a pattern that has none; empty when none is given.
  std::function<QString(QWidget* owner)> AskPatternName;
};
TPatternWindows& PatternWindows();

class TPatternPanel : public QFrame {
public:
  static constexpr int kWidth = 150, kHeight = 40;

  // The creator then fills the rest of the pattern, the index and the
  // notification window.
  static TPatternPanel* CreateWithPattern(QWidget* owner, const TPatternGrid& grid, const QString& caption);

  // The click: the pattern editor on a copy of the pattern.
  void EditPattern();
  void UpdateCaption();

  TPatternContent Content() const;
  void SetContent(const TPatternContent& content);

  TPatternGrid Grid{};
  TRestPermissions Rests{};
  TTieFlags Ties{};
  uint8_t Numerator = 4, Denominator = 4;
  uint8_t Index = 0;
  QString Name;
  // Told (MsgPatternPanelChanged, WParam 1) when an edit changed the pattern.
  WindowHandle NotifyWindow = 0;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  explicit TPatternPanel(QWidget* owner);
  bool OwnerReadOnly() const;
  QString caption_;
};

// The 86-byte record of a rhythm cycle: the grid packed in bytes 0-59, the
// note-or-rest choices in 60-65, the tie flags in 66-83, numerator and
// denominator in 84 and 85.
TPatternPack PackPatternRecord(const TPatternPanel& panel);
TPatternPack PackPatternRecord(const TPatternContent& pattern);
TPatternContent UnpackPatternRecordContent(const TPatternPack& record);

}  // namespace vocaris::plancraft
