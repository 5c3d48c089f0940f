/*
 * Runs the editor's pattern windows modally and turns their outcome into plain values for the
 * rhythm cycle panels. Editing and choosing from the library each open their own data module on
 * the main base in use and drop it on return. EditPattern waits in a local event loop until the
 * window hides, or hands it to an installed driver, while the browser and the name prompt go
 * through ExecDialog. The caller's pattern is written only once an edit is accepted.
 */
#include "plancraft/pattern_library.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <memory>

#include "controls/control_support.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/pattern_editor_window.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rhythm_data.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

// Function-local storage, so it exists at first use; an empty function means that a user works the
// editor.
std::function<void(TForm_Pattern&)>& PatternLibraryEditorDriver() {
  static std::function<void(TForm_Pattern&)> driver;
  return driver;
}

// Ends a local event loop when the window it watches is hidden or closed.
class PatternLibraryHideWatch : public QObject {
public:
  explicit PatternLibraryHideWatch(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Hiding is what ends the wait; the event is still passed on to its window.
    if (e->type() == QEvent::Hide) loop_.quit();
    return QObject::eventFilter(o, e);
  }

private:
  QEventLoop& loop_;
};

// Copies at most N bytes: a 4-byte blob read as 6 gives its four bytes and two zeros, and a longer
// one is cut.
template <size_t N>
std::array<uint8_t, N> PatternLibraryBytes(const QByteArray& blob) {
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N && i < static_cast<size_t>(blob.size()); ++i) out[i] = static_cast<uint8_t>(blob[int(i)]);
  return out;
}

}  // namespace

namespace {
// The library of the main base in use, for one edit or one choice: the
// editor may switch bases between two.
std::unique_ptr<TDataModule2> PatternLibraryModule() {
  return std::make_unique<TDataModule2>(DataModuleShemaDir ? DataModuleShemaDir->MainFile() : QString());
}
}  // namespace

void SetPatternEditorDriver(std::function<void(TForm_Pattern&)> driver) {
  PatternLibraryEditorDriver() = std::move(driver);
}

bool EditPattern(TEditorPattern& pattern, QWidget* parent) {
  TScopedWaitCursor wait;
  // Declared before the editor that refers to it, so it is destroyed after it.
  const std::unique_ptr<TDataModule2> data = PatternLibraryModule();
  auto editor = std::make_unique<TForm_Pattern>(*data, parent);
  editor->SetPattern(pattern);
  editor->ShowPatternInEditor();
  editor->setWindowModality(Qt::ApplicationModal);
  CentrePatternWindow(editor.get());
  if (const auto& driver = PatternLibraryEditorDriver()) {
    editor->show();
    driver(*editor);
    if (editor->isVisible()) editor->close();
  } else {
    QEventLoop loop;
    PatternLibraryHideWatch watch(loop);
    editor->installEventFilter(&watch);
    editor->show();
    // The wait cursor is lifted while the user works and put back afterwards, so the override
    // cursors balance when `wait` ends.
    QApplication::restoreOverrideCursor();
    loop.exec();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    editor->removeEventFilter(&watch);
  }
  // The window is hidden by now but the object still lives, so its pattern can be read.
  if (!editor->PatternHasSelection()) return false;
  pattern = editor->Pattern();
  return true;
}

std::optional<TLibraryPattern> SelectPatternFromLibrary(QWidget* parent) {
  const std::unique_ptr<TDataModule2> module = PatternLibraryModule();
  TDataModule2& data = *module;
  TForm_ShowPattern2 browser(data, parent);
  {
    TScopedWaitCursor wait;
    // Notify window 0 leaves the modal run to the ExecDialog call below.
    browser.ShowPatternBrowser(0, QString(), 0, 200);
    if (Form_CadreDir) browser.StatusBar1->setText(Form_CadreDir->StatusText());
  }
  if (ExecDialog(browser) != TForm_ShowPattern2::kOpenResult) return std::nullopt;
  // The browser works on this same data module, so the chosen row is looked up through its
  // CurrentPattern; a row that can't be read counts as no choice.
  const std::optional<TPatternRow> row = data.ReadPattern(data.CurrentPattern);
  if (!row) return std::nullopt;
  TLibraryPattern p;
  p.Name = row->Name;
  p.Numerator = row->Numera;
  p.Denominator = row->Denomina;
  p.ValPat = PatternLibraryBytes<60>(row->ValPat);
  p.SilNote = PatternLibraryBytes<6>(row->SilNote);
  p.Tied = PatternLibraryBytes<18>(row->Tied);
  return p;
}

QString AskPatternName(QWidget* parent) {
  TForm_GetName prompt(parent);
  ExecDialog(prompt);
  return prompt.Edit1->text();
}

}  // namespace vocaris::plancraft
