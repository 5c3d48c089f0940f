/*
 * Runs the window through which the settings of one exercise are written to an exchange file or
 * read from one. Export and Import each build a window, and its PrepareExport or PrepareImport
 * asks for the file first and sets the labels and buttons to suit what the file holds; the window
 * is executed only if that returns true. The button shown then writes the section, or parses it
 * into the store behind ExchangeImports(), and closes with a result code. The import functions
 * copy from that store only after a success.
 */
#include "controls/exchange_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "foundation/message_tables.h"
#include "platform/dialogs.h"

namespace vocaris {

namespace {
constexpr const char* kModuleNames[4] = {"  Spanivo", "  Justavo", "  Cantabo", "  Pulsaro"};
}

TForm_Param_share::TForm_Param_share(QWidget* owner, int exercise, bool importing)
    : QDialog(owner), exercise_(exercise), moduleLabel_(ExchangeModuleLabel(exercise)), folder_(QDir::currentPath()) {
  setObjectName("Form_Param_share");
  // Export and Import keep the window on the stack, so closing it must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(616, 187);
  label1_ = new QLabel(this);
  label1_->setWordWrap(true);
  label1_->setGeometry(16, 12, width() - 16 - 3, 48);
  staticText1_ = new QLabel(GetMessageText(1151), this);
  staticText1_->setGeometry(16, 66, 584, 18);
  edit1_ = new QLineEdit(this);
  edit1_->setMaxLength(kExchangeDescriptionMax);
  edit1_->setGeometry(16, 88, 584, 24);
  envoi_ = new QPushButton(GetMessageText(1148), this);
  envoi_->setGeometry(16, 138, 180, 30);
  import_ = new QPushButton(GetMessageText(1153), this);
  import_->setGeometry(16, 138, 220, 30);
  cancel_ = new QPushButton(GetMessageText(263), this);
  cancel_->setGeometry(width() - 16 - 120, 138, 120, 30);
  staticText2_ = new QLabel(this);
  staticText2_->setGeometry(250, 118, 350, 18);
  // The send and import buttons occupy the same place and both start hidden. The prepare methods
  // show at most one, and a refused file leaves only the cancel button.
  envoi_->hide();
  import_->hide();
  staticText2_->hide();
  label1_->setText(GetMessageText(1145));
  // An exercise outside 0 to 3 gets no module name in the title; 2 adds "  Cantabo".
  const QString name = exercise >= 0 && exercise <= 3 ? kModuleNames[exercise] : "";
  setWindowTitle((importing ? GetMessageText(1147) : GetMessageText(1146)) + name);
  connect(envoi_, &QPushButton::clicked, this, [this] { Button_EnvoiClick(); });
  connect(import_, &QPushButton::clicked, this, [this] { Button_ImportClick(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Returns an empty string when the user cancels, which both prepare methods take as giving up.
QString TForm_Param_share::ChooseFile(bool save) {
  QString start = folder_ + "/" + kExchangeFolder;
  // Saving creates the exchange folder, with missing parents, so the dialog can open in it.
  // Opening creates nothing and falls back to the folder for received files when the exchange
  // folder is absent.
  if (save) QDir().mkpath(start);
  else if (!QFileInfo(start).isDir()) start = folder_ + "/" + kExchangeReceivedFolder;
  QFileDialog dialog(this, windowTitle(), start,
                     save ? QString("Paramètres à distance (*.vcp)") : QString("Parmètres à distance pour Vocaris (*.vcp)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (ExecDialog(dialog) != QDialog::Accepted) return {};
  // value(0) gives an empty string for an empty selection, where indexing the list would fail.
  const QString chosen = dialog.selectedFiles().value(0);
  // A blank name still writes a file, "Nouveau.vcp", in the folder shown.
  if (save && QFileInfo(chosen).fileName().trimmed().isEmpty())
    return dialog.directory().absolutePath() + "/" + ExchangeFileName(QString());
  return chosen;
}

// Called while the window is being prepared and also from a click in the open window, so it only
// changes what is visible and leaves closing to the user.
void TForm_Param_share::ShowInvalid() {
  label1_->setText(GetMessageText(1164));
  staticText1_->hide();
  edit1_->hide();
  envoi_->hide();
  import_->hide();
}

// False means only that no file was chosen. An invalid file still returns true, because the window
// has to open to show the refusal.
bool TForm_Param_share::PrepareExport() {
  const QString chosen = ChooseFile(true);
  if (chosen.isEmpty()) return false;
  fileName_ = ExchangeFileName(chosen);
  TExchangeFile file;
  switch (ReadExchangeFile(fileName_, file)) {
    case TExchangeFileState::Invalid:
      ShowInvalid();
      break;
    case TExchangeFileState::Valid:
      label1_->setText(GetMessageText(1149) + "   " + QFileInfo(fileName_).fileName() + "   " + GetMessageText(1152));
      edit1_->setText(file.Description);
      // The description of an existing file can be read but not edited; the same text is still
      // handed to WriteExchangeSection when the user sends.
      edit1_->setEnabled(false);
      staticText1_->show();
      envoi_->show();
      break;
    case TExchangeFileState::Missing:
      label1_->setText(GetMessageText(1145));
      edit1_->setEnabled(true);
      staticText1_->hide();
      envoi_->show();
      break;
  }
  return true;
}

// Only a successful write closes the window. After a failure the message appears and the send
// button stays, so the user can try again.
void TForm_Param_share::Button_EnvoiClick() {
  switch (WriteExchangeSection(fileName_, exercise_, ExportLines, edit1_->text())) {
    case TExchangeWriteResult::Written: done(kExchangeSent); break;
    case TExchangeWriteResult::Invalid: ShowInvalid(); break;  // changed since it was chosen
    case TExchangeWriteResult::Failed: MessageDlg(QFileInfo(fileName_).fileName(), DialogType::Error, DialogButton::OK); break;
  }
}

// False, for a cancelled choice or a missing file, means that no window opens. True opens it even
// when the file is invalid or has no data for this exercise, but then without the import button.
bool TForm_Param_share::PrepareImport() {
  fileName_ = ChooseFile(false);
  if (fileName_.isEmpty()) return false;
  TExchangeFile file;
  const TExchangeFileState state = ReadExchangeFile(fileName_, file);
  if (state == TExchangeFileState::Missing) {
    ShowMessage("File no exists");
    return false;
  }
  if (state == TExchangeFileState::Invalid) {
    ShowInvalid();
    return true;
  }
  // The lines are kept in the window, so that the click imports what was checked here without
  // reading the file again.
  importLines_ = file.Sections[exercise_];
  if (!ExchangeSectionHasData(importLines_)) {
    label1_->setText(GetMessageText(1154) + moduleLabel_);
    edit1_->hide();
    staticText1_->hide();
    return true;
  }
  // A damaged value refuses the whole file before anything is imported.
  TExchangeImports probe;
  // The check parses into a local probe, so the shared results stay as they were until the user
  // confirms. The last branch serves both intonation and melody, told apart by the flag; both may
  // use probe.Melody since the probe is thrown away.
  const bool valid = exercise_ == exInterval   ? ParseIntervalSection(importLines_, probe.Interval)
                     : exercise_ == exRhythm ? ParseRhythmSection(importLines_, probe.Rhythm)
                                             : ParseIntonationMelodySection(importLines_, exercise_ == exMelody, probe.Melody);
  if (!valid) {
    ShowInvalid();
    return true;
  }
  label1_->setText(GetMessageText(1155) + "   " + QFileInfo(fileName_).fileName() + "  ? ");
  edit1_->setText(file.Description);
  edit1_->setEnabled(false);
  staticText1_->show();
  import_->show();
  if (exercise_ == exRhythm) {
    staticText2_->setText(RhythmSectionNotice(importLines_));
    staticText2_->adjustSize();
    // The notice starts at x 250. If it is 400 wide its right edge is 649, so the window grows
    // from 616 to 654.
    if (staticText2_->geometry().right() + 5 > width()) resize(staticText2_->geometry().right() + 5, height());
    staticText2_->show();
  }
  return true;
}

// Parses the kept lines again, this time into the shared slot of the exercise. An exercise with no
// case leaves ok false and is shown as invalid.
void TForm_Param_share::Button_ImportClick() {
  TExchangeImports& results = ExchangeImports();
  bool ok = false;
  switch (exercise_) {
    case exInterval: ok = ParseIntervalSection(importLines_, results.Interval); break;
    case exIntonation: ok = ParseIntonationMelodySection(importLines_, false, results.Intonation); break;
    case exMelody: ok = ParseIntonationMelodySection(importLines_, true, results.Melody); break;
    case exRhythm: ok = ParseRhythmSection(importLines_, results.Rhythm); break;
  }
  if (ok) done(kExchangeImported);
  else ShowInvalid();
}

// One store for the whole program, created on the first call. It outlives the window that filled
// it, which lets the import functions read it after that window is gone.
TExchangeImports& ExchangeImports() {
  static TExchangeImports results;
  return results;
}

namespace {

// Returns 0 whether the file was sent, refused or cancelled, so callers cannot read the outcome
// from it.
int Export(QWidget* owner, int exercise, const TExchangeLines& lines) {
  TForm_Param_share window(owner, exercise, false);
  window.ExportLines = lines;
  if (window.PrepareExport()) ExecDialog(window);
  return 0;
}

bool Import(QWidget* owner, int exercise) {
  TForm_Param_share window(owner, exercise, true);
  if (!window.PrepareImport()) return false;
  // Any other result, such as cancelling or closing a refused file, counts as not imported.
  return ExecDialog(window) == kExchangeImported;
}

}  // namespace

// The lines are built before the window opens, so later changes to the parameters do not reach the
// file.
int ExportIntervalParams(QWidget* owner, const TIntervalParams& params, uint16_t selection) {
  return Export(owner, exInterval, IntervalExportLines(params, selection));
}

int ExportIntonationParams(QWidget* owner, const TIntonationMelodyParams& params,
                           const std::array<uint8_t, 24>& weights, uint32_t scaleWord,
                           const std::array<uint8_t, 11>& steps, uint32_t instrument) {
  return Export(owner, exIntonation,
                IntonationMelodyExportLines(false, params, weights, scaleWord, steps, instrument));
}

int ExportMelodyParams(QWidget* owner, const TIntonationMelodyParams& params, const std::array<uint8_t, 24>& weights,
                       uint32_t scaleWord, const std::array<uint8_t, 11>& steps, uint32_t instrument) {
  return Export(owner, exMelody, IntonationMelodyExportLines(true, params, weights, scaleWord, steps, instrument));
}

int ExportRhythmParams(QWidget* owner, uint32_t options, int tolerance, int barsPerSeries, const QString& pattern,
                       const QString& series) {
  return Export(owner, exRhythm, RhythmExportLines(options, tolerance, barsPerSeries, pattern, series));
}

// As in the other import functions, result is written only on success and keeps the caller's
// values otherwise.
bool ImportIntervalParams(QWidget* owner, TIntervalImport& result) {
  if (!Import(owner, exInterval)) return false;
  result = ExchangeImports().Interval;
  return true;
}

bool ImportIntonationParams(QWidget* owner, TIntonationMelodyImport& result) {
  if (!Import(owner, exIntonation)) return false;
  result = ExchangeImports().Intonation;
  return true;
}

bool ImportMelodyParams(QWidget* owner, TIntonationMelodyImport& result) {
  if (!Import(owner, exMelody)) return false;
  result = ExchangeImports().Melody;
  return true;
}

bool ImportRhythmParams(QWidget* owner, TRhythmImport& result) {
  if (!Import(owner, exRhythm)) return false;
  result = ExchangeImports().Rhythm;
  return true;
}

}  // namespace vocaris
