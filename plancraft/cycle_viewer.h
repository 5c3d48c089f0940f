#pragma once
// The read-only preview of one cycle, in the panel the editor edits it in:
// from the base, or from the curriculum file last chosen when the base does
// not hold it (then marked as coming from an external file).

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <array>

namespace vocaris::plancraft {

class TDataModuleShemaDir;
class TDirPanel;

class TForm_CadreViewer : public QDialog {
public:
  explicit TForm_CadreViewer(TDataModuleShemaDir& data, QWidget* parent = nullptr);

  // Loads the cycle and shows the window modally; false, nothing shown,
  // when the cycle could not be read (the reader has said why) or its
  // module has no panel in this editor.
  bool Preview(int moduleIndex, const QString& name, const QString& externalFile);
  bool ShowInterCycle(const QString& name, const QString& externalFile);
  bool ShowMeloCycle(const QString& name, const QString& externalFile);  // melody_commands.cpp
  bool ShowRythmoCycle(const QString& name, const QString& externalFile);
  bool ShowIntonCycle(const QString& name, const QString& externalFile);

  // The bars that carry the session limits of a cycle's activities while
  // the cycle is shown read-only.
  std::array<QFrame*, 4> ActivityBars{};

  TDirPanel* Panel() const { return panel_.data(); }
  bool External = false;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // Title and colours of a cycle read from the base or from a file.
  void MarkOrigin(TDirPanel* panel, const QString& name, bool external);
  void PlacePanel();
  TDataModuleShemaDir& data_;
  QPointer<TDirPanel> panel_;
};

}  // namespace vocaris::plancraft
