/*
 * Drives the export and import commands end to end, against real files in a work folder. A test
 * sets `chosen` and, where a window is expected, `onWindow`, and then calls a command. The handler
 * installed in SetUp answers the file dialog from `chosen` and passes the exchange window to
 * `onWindow`, whose return value becomes the dialog's result. Labels and buttons are checked while
 * the window is open; the file's bytes, the imported values and the number of dialogs are checked
 * once the command has returned.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "controls/exchange_window.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// A file that can't be opened reads as empty bytes, so a missing export shows up as a failed
// comparison in the caller.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the exchange commands in a fresh current folder; the file dialog picks
// `chosen` (or is cancelled when it is empty), and `onWindow` plays the pupil.
struct ExchangeWindow : ::testing::Test {
  LanguageGuard english{1};
  // Read when the fixture is constructed, before SetUp changes the current folder, so that
  // TearDown can go back to it.
  QString saved = QDir::currentPath();
  QString folder = testing::TestRoot() + "/work";
  QString chosen;
  // The folder each file dialog opened in, noted before selectFile, which may move the dialog to
  // another folder.
  QStringList fileDialogFolders;
  std::function<int(TForm_Param_share&)> onWindow;

  void SetUp() override {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    testing::Dialogs().SetDialogHandler([this](QDialog& d) {
      if (auto* files = qobject_cast<QFileDialog*>(&d)) {
        fileDialogFolders << files->directory().absolutePath();
        if (chosen.isEmpty()) return int(QDialog::Rejected);
        files->selectFile(chosen);
        return int(QDialog::Accepted);
      }
      // A dialog that isn't a file dialog has to be the exchange window. Without an `onWindow` it
      // is rejected, so a test that forgets to set one still ends.
      auto* window = dynamic_cast<TForm_Param_share*>(&d);
      EXPECT_NE(window, nullptr);
      return window && onWindow ? onWindow(*window) : int(QDialog::Rejected);
    });
  }
  void TearDown() override { QDir::setCurrent(saved); }
};

TEST_F(ExchangeWindow, ExportCreatesTheFileInTheExportFolder) {
  chosen = folder + "/Export/cours";
  QString title, label;
  onWindow = [&](TForm_Param_share& w) {
    title = w.windowTitle();
    label = w.Label1()->text();
    EXPECT_FALSE(w.Button_Envoi()->isHidden());
    EXPECT_TRUE(w.StaticText1()->isHidden());
    w.Edit1()->setText("Groupe B");
    w.Button_Envoi()->click();
    return w.result();
  };
  TIntervalParams params;
  params.Bytes = {0, 40, 84, 1, 1, 1, 0, 0};
  EXPECT_EQ(ExportIntervalParams(nullptr, params, 7), 0);
  EXPECT_EQ(fileDialogFolders, QStringList{folder + "/Export"});
  EXPECT_EQ(title, GetMessageText(1146) + "  Spanivo");
  EXPECT_EQ(label, GetMessageText(1145));
  // `chosen` has no extension, yet the file is read back with .vcp added. Comparing just the start
  // leaves the sections after Spanivo out of the check.
  EXPECT_TRUE(ReadAll(folder + "/Export/cours.vcp")
                  .startsWith("vocarisexport\r\nGroupe B\r\n[Spanivo]\r\n0028540101010000\r\n7\r\nno used\r\n"));
}

TEST_F(ExchangeWindow, ExportIntoAnExistingFileKeepsItsDescription) {
  chosen = folder + "/shared.vcp";
  TExchangeFile file;
  file.Description = "Ecole";
  // Five distinct marker lines, which the rhythm export has to carry over unchanged. The file
  // still reads as Valid although "b" is no number: reading checks the layout, while the import in
  // the next test refuses a bad value.
  file.Sections[exInterval] = {"a", "b", "c", "d", "e"};
  QFile out(chosen);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(file.Encode());
  out.close();
  onWindow = [&](TForm_Param_share& w) {
    EXPECT_EQ(w.Label1()->text(), GetMessageText(1149) + "   shared.vcp   " + GetMessageText(1152));
    EXPECT_EQ(w.Edit1()->text(), "Ecole");
    // The description belongs to the file as a whole, so it is shown but locked when a section is
    // added to an existing file.
    EXPECT_FALSE(w.Edit1()->isEnabled());
    w.Button_Envoi()->click();
    return w.result();
  };
  ExportRhythmParams(nullptr, 3, 80, 5, "", "S000001000200");
  TExchangeFile back;
  ASSERT_EQ(ReadExchangeFile(chosen, back), TExchangeFileState::Valid);
  EXPECT_EQ(back.Description, "Ecole");
  EXPECT_EQ(back.Sections[exInterval], file.Sections[exInterval]);
  EXPECT_EQ(back.Sections[exRhythm], (TExchangeLines{"3", "80", "5", "no used", "S000001000200"}));
}

TEST_F(ExchangeWindow, InvalidFilesAreRefusedWithMessage1164AndNothingChanges) {
  const QString path = folder + "/bad.vcp";
  TExchangeFile file;
  file.Sections[exInterval] = {"0028540101010000", "lots", "", "", ""};  // selection not a number
  const QByteArray damagedValue = file.Encode();
  // Without one of its section headers the file has a broken layout, so the export is tried on it
  // as well as the import. The damaged value leaves the layout intact and is tried with the import
  // alone.
  const QByteArray noHeader = QByteArray(damagedValue).replace("[Cantabo]", "");
  for (const QByteArray& bytes : {damagedValue, noHeader}) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    chosen = path;
    int shown = 0;
    onWindow = [&](TForm_Param_share& w) {
      ++shown;
      EXPECT_EQ(w.Label1()->text(), GetMessageText(1164));
      EXPECT_TRUE(w.Button_Import()->isHidden());
      EXPECT_TRUE(w.Button_Envoi()->isHidden());
      w.Button_Cancel()->click();
      return w.result();
    };
    // A marker value: if it is still 99 afterwards, the refused import stored nothing on its way
    // out.
    ExchangeImports().Interval.Selection = 99;
    TIntervalImport result;
    EXPECT_FALSE(ImportIntervalParams(nullptr, result));
    EXPECT_EQ(ExchangeImports().Interval.Selection, 99);
    if (bytes == noHeader) ExportIntervalParams(nullptr, TIntervalParams{}, 1);  // refused too
    // The import shows the window once; for the file without its header the refused export shows
    // it a second time.
    EXPECT_EQ(shown, bytes == noHeader ? 2 : 1);
    EXPECT_EQ(ReadAll(path), bytes);
  }
}

TEST_F(ExchangeWindow, ImportReadsTheSectionOrSaysItIsEmpty) {
  const QString path = folder + "/Export/recu.vcp";
  QDir().mkpath(folder + "/Export");
  // Just the rhythm section is filled, so one file serves both halves of the test: the rhythm
  // import succeeds, then the melody import finds its section empty.
  WriteExchangeSection(path, exRhythm, {"12", "90", "4", "no used", "S000001000300"}, "Classe");
  chosen = path;
  QString notice;
  onWindow = [&](TForm_Param_share& w) {
    notice = w.StaticText2()->text();
    EXPECT_EQ(w.Label1()->text(), GetMessageText(1155) + "   recu.vcp  ? ");
    // QRect::right() is the last column inside the rectangle, so in a window 400 wide the notice
    // may end at column 395, leaving four columns free.
    EXPECT_LE(w.StaticText2()->geometry().right() + 5, w.width());
    w.Button_Import()->click();
    return w.result();
  };
  TRhythmImport rhythm;
  ASSERT_TRUE(ImportRhythmParams(nullptr, rhythm));
  EXPECT_EQ(rhythm.Options, 12u);
  EXPECT_EQ(rhythm.Series, "S000001000300");
  EXPECT_EQ(notice, GetMessageText(1159) + GetMessageText(1160));

  QString label;
  onWindow = [&](TForm_Param_share& w) {
    label = w.Label1()->text();
    EXPECT_TRUE(w.Button_Import()->isHidden());
    w.Button_Cancel()->click();
    return w.result();
  };
  TIntonationMelodyImport melody;
  EXPECT_FALSE(ImportMelodyParams(nullptr, melody));
  EXPECT_EQ(label, GetMessageText(1154) + " Cantabo");
}

TEST_F(ExchangeWindow, CancelledOrMissingFilesImportNothing) {
  TIntervalImport result;
  QDir().mkpath(folder + "/Reçus");
  chosen.clear();
  EXPECT_FALSE(ImportIntervalParams(nullptr, result));
  // Checked before the next command, because the list grows with each file dialog.
  EXPECT_EQ(fileDialogFolders, QStringList{folder + "/Reçus"});  // no Export folder yet
  chosen = folder + "/absent.vcp";
  EXPECT_FALSE(ImportIntervalParams(nullptr, result));
  EXPECT_TRUE(testing::Dialogs().ShownTexts().contains("File no exists"));
  chosen.clear();
  ExportIntervalParams(nullptr, TIntervalParams{}, 1);
  // The three are the cancelled import, the import of the absent file and the cancelled export.
  // The "File no exists" message is found among the shown texts and isn't part of this count.
  EXPECT_EQ(testing::Dialogs().DialogCount(), 3);  // file dialogs only, no exchange window
}

}  // namespace
}  // namespace vocaris
