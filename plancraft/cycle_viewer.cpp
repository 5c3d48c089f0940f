/*
 * Shows one cycle read-only in a modal window. Preview picks the method for the module, which
 * looks the cycle up through FindViewerCycle, replaces the previous panel with a new one, loads it
 * and runs the dialog. The panel is created only once the cycle has been found, so a failed lookup
 * leaves the former panel in place. Intonation cycles also use the bars at the top of the window,
 * and PlacePanel shares the height between those bars and the panel.
 */
#include "plancraft/cycle_viewer.h"

#include <QApplication>

#include "plancraft/editor_help.h"
#include "plancraft/cycle_viewer_readers.h"
#include "plancraft/interval_panel.h"
#include "plancraft/rhythm_cycle_panel.h"
#include "plancraft/intonation_panel.h"
#include "platform/dialogs.h"
#include "platform/help.h"

namespace vocaris::plancraft {

TForm_CadreViewer::TForm_CadreViewer(TDataModuleShemaDir& data, QWidget* parent) : QDialog(parent), data_(data) {
  // F1 opens the page of the cycle shown (its panel's topic).
  OpenHelpOnF1(this, [this] {
    // Before the first cycle is shown there is no panel, and a panel may have a zero HelpContext.
    // Both cases open the general curriculum page.
    OpenHelpPage(PlancraftHelpFile(), panel_ && panel_->HelpContext ? panel_->HelpContext : kCurriculumHelpContext);
  });
  setWindowTitle(QStringLiteral("Aperçu du cadre directif"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  resize(900, 600);
  // The loop variable is a reference to the array's pointer, so the new bars are stored in
  // ActivityBars itself. They stay hidden until an intonation cycle needs them.
  for (QFrame*& bar : ActivityBars) {
    bar = new QFrame(this);
    bar->setAutoFillBackground(true);
    QPalette aqua = bar->palette();
    aqua.setColor(QPalette::Window, QColor(0, 255, 255));
    bar->setPalette(aqua);
    bar->hide();
  }
}

void TForm_CadreViewer::PlacePanel() {
  // The shown limit bars stack at the top, the panel fills the rest.
  int top = 0;
  for (QFrame* bar : ActivityBars) {
    // isHidden looks at the bar's own flag. isVisible would be false for every bar here, because
    // ShowIntonCycle places the panel before the window is on screen.
    if (bar->isHidden()) continue;
    // A bar is at least 26 pixels high and grows to fit its tallest child plus 4: a 30 pixel limit
    // gives 34. With two bars of 26, the panel starts at 52.
    int h = 26;
    for (QObject* child : bar->children())
      if (auto* w = qobject_cast<QWidget*>(child)) h = std::max(h, w->height() + 4);
    bar->setGeometry(0, top, width(), h);
    top += h;
  }
  if (panel_) panel_->setGeometry(0, top, width(), height() - top);
}

void TForm_CadreViewer::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlacePanel();
}

// Module indexes are 0 for intervals, 1 for intonation, 2 for melody and 3 for rhythm. Another
// index shows nothing and returns false.
bool TForm_CadreViewer::Preview(int moduleIndex, const QString& name, const QString& externalFile) {
  if (moduleIndex == 0) return ShowInterCycle(name, externalFile);
  if (moduleIndex == 2) return ShowMeloCycle(name, externalFile);
  if (moduleIndex == 3) return ShowRythmoCycle(name, externalFile);
  if (moduleIndex == 1) return ShowIntonCycle(name, externalFile);
  return false;
}

bool TForm_CadreViewer::ShowInterCycle(const QString& name, const QString& externalFile) {
  std::optional<TViewerCycle> found;
  {
    // Override cursors are stacked, so each one set must be restored, whether the cycle is found
    // or not.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    found = FindViewerCycle(data_, 0, name, externalFile);
    QApplication::restoreOverrideCursor();
  }
  if (!found) return false;
  // The pointer may be null, which delete accepts, and the QPointer clears itself when the panel
  // goes.
  delete panel_.data();
  for (QFrame* bar : ActivityBars) bar->hide();
  const TInterCycleRow& row = found->Cycle.Inter;
  // A direction-only cycle has no interval groups, so the panel gets an empty list and a count of
  // 0 instead of the row's group data.
  const std::vector<TFlags25> records =
      row.Sens ? std::vector<TFlags25>{} : GroupWordsToFlagSets(row.CountGroup, UnpackGroupWords(row.DataGroup));
  auto* panel = new TPanelInterDir(this, 0, records, row.Sens ? 0 : row.CountGroup, row.Tempo, row.Sens);
  panel_ = panel;
  panel->setGeometry(rect());
  panel->SetReadOnly(true);
  panel->LoadCycle(row);
  panel->SetTempo(row.Tempo);
  MarkOrigin(panel, name, found->External);
  panel->show();
  // Blocks until the window is closed. The true returned afterwards means that the cycle was
  // shown, whatever way the user left.
  ExecDialog(*this);
  return true;
}

// A cycle from a file gets a second title line, red title text and a yellow panel. SetTitleText
// turns the carriage return into a line break, while CycleName keeps the bare name without the
// mark.
void TForm_CadreViewer::MarkOrigin(TDirPanel* panel, const QString& name, bool external) {
  External = external;
  if (External) {
    panel->SetTitleText(name + QStringLiteral("\rfichier externe"));
    QPalette p = panel->TitleLabel->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    panel->TitleLabel->setPalette(p);
    QPalette back = panel->palette();
    back.setColor(QPalette::Window, QColor(255, 255, 0));
    panel->setPalette(back);
  } else {
    panel->SetTitleText(name);
  }
  panel->CycleName = name;
}

bool TForm_CadreViewer::ShowRythmoCycle(const QString& name, const QString& externalFile) {
  std::optional<TViewerCycle> found;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    found = FindViewerCycle(data_, 3, name, externalFile);
    QApplication::restoreOverrideCursor();
  }
  if (!found) return false;
  delete panel_.data();
  auto* panel = new TPanelRytDir(this);
  panel_ = panel;
  panel->setGeometry(rect());
  // The row is a reference into `found`, which lives until the method returns, so it outlasts the
  // modal dialog.
  panel->LoadCycle(found->Cycle.Rythmo);
  panel->SetReadOnly(true);
  MarkOrigin(panel, name, found->External);
  panel->show();
  ExecDialog(*this);
  return true;
}

bool TForm_CadreViewer::ShowIntonCycle(const QString& name, const QString& externalFile) {
  std::optional<TViewerCycle> found;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    found = FindViewerCycle(data_, 1, name, externalFile);
    QApplication::restoreOverrideCursor();
  }
  if (!found) return false;
  delete panel_.data();
  const TIntonCycleRow& row = found->Cycle.Inton;
  const TIntonTransfer transfer = IntonTransferOf(row);
  std::array<QWidget*, 4> hosts{};
  // An array of QFrame pointers doesn't convert to an array of QWidget pointers, so the bars are
  // copied one by one.
  for (int k = 0; k < 4; ++k) hosts[k] = ActivityBars[k];
  auto* panel = new TPanelIntonDir(this, row.LineDown, row.LineUp, &transfer, hosts);
  panel_ = panel;
  panel->SetReadOnly(true);
  panel->LoadCycle(row, {row.Event, row.Time});
  panel->ShowIntervals(true);
  // Only the bars of the cycle's activities are shown.
  const TActivityFlags flags = UnpackActivityByte(row.Activite);
  for (int k = 0; k < 4; ++k) {
    // The offset of 2 from the top matches the 4 pixels PlacePanel adds to the height, leaving 2
    // below.
    panel->Limits[k]->move(4, 2);
    ActivityBars[k]->setVisible(flags.Flags[k]);
  }
  External = found->External;
  // Same marking as MarkOrigin for the title, but the panel keeps its own background colour.
  panel->SetTitleText(External ? name + QStringLiteral("\rfichier externe") : name);
  if (External) {
    QPalette p = panel->TitleLabel->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    panel->TitleLabel->setPalette(p);
  }
  panel->CycleName = name;
  // Must come after the bars have been shown or hidden, since their heights decide where the panel
  // starts.
  PlacePanel();
  panel->show();
  ExecDialog(*this);
  return true;
}

}  // namespace vocaris::plancraft
