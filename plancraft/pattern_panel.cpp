/*
 * Shows one pattern of a rhythm cycle as a clickable panel and converts patterns between their
 * library, panel and 86-byte record forms. A left click sends a copy of the panel's content to the
 * editor through PatternWindows(); the result passes the read-only, selection and name checks
 * before it replaces the content, renews the caption and notifies the owner's window. The
 * conversions all go through TPatternContent, so the panel needs no knowledge of the packed
 * layouts.
 */
#include "plancraft/pattern_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "plancraft/dir_panel.h"
#include "platform/window_messages.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kPatternPanelColour(0xFF, 0xA0, 0xA0);  // A0A0FF
constexpr int kPatternPanelBevel = 3;

}  // namespace

// One table shared by all callers and returned by reference, so replacing a member changes the
// window that later clicks open. Without a pattern the default editor starts from a default
// TPatternContent.
TPatternWindows& PatternWindows() {
  static TPatternWindows windows{
      [](QWidget* owner, const TPatternContent* pattern) {
        TPatternEditResult result;
        if (pattern) result.Pattern = *pattern;
        result.HasSelection = plancraft::EditPattern(result.Pattern, owner);
        return result;
      },
      [](QWidget* owner) { return SelectPatternFromLibrary(owner); },
      [](QWidget* owner) { return AskPatternName(owner); },
  };
  return windows;
}

// The name counts too, so a mere renaming is a change.
bool SamePattern(const TPatternContent& a, const TPatternContent& b) {
  return a.Grid == b.Grid && a.Rests == b.Rests && a.Ties == b.Ties && a.Numerator == b.Numerator &&
         a.Denominator == b.Denominator && a.Name == b.Name;
}

TPatternContent PatternOfLibrary(const TLibraryPattern& stored) {
  TPatternContent c;
  UnpackPatternValues(stored.ValPat, c.Grid);
  c.Rests = UnpackSilenceFlags(stored.SilNote);
  c.Ties = UnpackFlagByte(stored.Tied);
  // The value must fit a byte: 1 to 255 is kept, while 0, a negative number or 256 becomes 4.
  c.Numerator = static_cast<uint8_t>(stored.Numerator > 0 && stored.Numerator < 256 ? stored.Numerator : 4);
  c.Denominator = static_cast<uint8_t>(stored.Denominator > 0 && stored.Denominator < 256 ? stored.Denominator : 4);
  c.Name = stored.Name;
  return c;
}

// The parts lie end to end: 60 bytes of values, 6 of choices and 18 of ties fill 0 to 83, then
// come the two time signature bytes. The name has no place in the record.
TPatternPack PackPatternRecord(const TPatternContent& pattern) {
  TPatternPack record{};
  const TValPat values = PackPatternValues(pattern.Grid);
  const TSilNote choices = PackSilenceFlags(pattern.Rests);
  const TTied ties = PackTieFlags(pattern.Ties);
  std::copy(values.begin(), values.end(), record.begin());
  std::copy(choices.begin(), choices.end(), record.begin() + 60);
  std::copy(ties.begin(), ties.end(), record.begin() + 66);
  record[84] = pattern.Numerator;
  record[85] = pattern.Denominator;
  return record;
}

TPatternPack PackPatternRecord(const TPatternPanel& panel) { return PackPatternRecord(panel.Content()); }

// The inverse of PackPatternRecord with the same offsets, which must change together. Name stays
// empty, so the caller has to supply it from elsewhere.
TPatternContent UnpackPatternRecordContent(const TPatternPack& record) {
  TPatternContent c;
  TValPat values{};
  TSilNote choices{};
  TTied ties{};
  std::copy(record.begin(), record.begin() + 60, values.begin());
  std::copy(record.begin() + 60, record.begin() + 66, choices.begin());
  std::copy(record.begin() + 66, record.begin() + 84, ties.begin());
  UnpackPatternValues(values, c.Grid);
  c.Rests = UnpackSilenceFlags(choices);
  c.Ties = UnpackFlagByte(ties);
  c.Numerator = record[84];
  c.Denominator = record[85];
  return c;
}

// ---------------------------------------------------------------- TPatternPanel

TPatternPanel::TPatternPanel(QWidget* owner) : QFrame(owner) {
  resize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Cliquer pour voir ou modifier le modèle"));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(13);
  f.setBold(true);
  setFont(f);
}

// The owner becomes the Qt parent and deletes the panel. The caption given here lasts until
// UpdateCaption builds one from Index and Name.
TPatternPanel* TPatternPanel::CreateWithPattern(QWidget* owner, const TPatternGrid& grid, const QString& caption) {
  auto* panel = new TPatternPanel(owner);
  panel->Grid = grid;
  panel->caption_ = caption;
  return panel;
}

TPatternContent TPatternPanel::Content() const {
  return {Grid, Rests, Ties, Numerator, Denominator, Name};
}

// Neither the caption nor the display follows by itself; call UpdateCaption after a change of
// name.
void TPatternPanel::SetContent(const TPatternContent& content) {
  Grid = content.Grid;
  Rests = content.Rests;
  Ties = content.Ties;
  Numerator = content.Numerator;
  Denominator = content.Denominator;
  Name = content.Name;
}

// Index 3 with the name "Valse" gives "3- Valse".
void TPatternPanel::UpdateCaption() {
  caption_ = QString::number(Index) + QStringLiteral("- ") + Name;
  update();
}

// The nearest TDirPanel among the ancestors decides; a panel without one counts as editable.
bool TPatternPanel::OwnerReadOnly() const {
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (const auto* panel = dynamic_cast<const TDirPanel*>(w)) return panel->ReadOnly;
  return false;
}

// The editor opens even for a read-only cycle, so that its pattern can be viewed; the result is
// then dropped.
void TPatternPanel::EditPattern() {
  const TPatternContent copy = Content();
  const TPatternEditResult result = PatternWindows().EditPattern(this, &copy);
  // A cycle shown read-only, or a pattern emptied in the editor: the panel
  // keeps what it had.
  if (OwnerReadOnly() || !result.HasSelection) return;
  QString name = result.Pattern.Name;
  if (name.isEmpty()) name = PatternWindows().AskPatternName(this);
  // Without a name the whole edit is given up, not just the renaming.
  if (name.isEmpty()) return;
  TPatternContent edited = result.Pattern;
  edited.Name = name;
  // Compared before SetContent, since afterwards both sides would be equal.
  const bool changed = !SamePattern(edited, Content());
  SetContent(edited);
  UpdateCaption();
  // Any change reaches the rhythm panel, so a stored cycle shows it must be
  // stored again.
  if (changed && NotifyWindow) SendWindowMessage(NotifyWindow, MsgPatternPanelChanged, 1, 0);
}

void TPatternPanel::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The release must fall inside the panel, so dragging off it before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) EditPattern();
}

void TPatternPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, kPatternPanelColour);
  const QColor light = kPatternPanelColour.lighter(130), dark = kPatternPanelColour.darker(160);
  // Three nested one-pixel frames make the raised edge. On the 150 by 40 panel the last one, i =
  // 2, runs from 2 to 147 across and 2 to 37 down. The dark lines come second and so take the
  // corners they share with the light ones.
  for (int i = 0; i < kPatternPanelBevel; ++i) {
    p.setPen(light);
    p.drawLine(i, i, r.width() - 1 - i, i);
    p.drawLine(i, i, i, r.height() - 1 - i);
    p.setPen(dark);
    p.drawLine(i, r.height() - 1 - i, r.width() - 1 - i, r.height() - 1 - i);
    p.drawLine(r.width() - 1 - i, i, r.width() - 1 - i, r.height() - 1 - i);
  }
  p.setPen(Qt::black);
  // Leaves 5 pixels at each side, 140 of 150 for the text; a longer caption ends in an ellipsis.
  const QRect text = r.adjusted(kPatternPanelBevel + 2, kPatternPanelBevel, -kPatternPanelBevel - 2, -kPatternPanelBevel);
  p.drawText(text, Qt::AlignCenter, fontMetrics().elidedText(caption_, Qt::ElideRight, text.width()));
}

}  // namespace vocaris::plancraft
