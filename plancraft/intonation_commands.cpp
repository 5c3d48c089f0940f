/*
 * Builds the intonation bars of the main window and carries a cycle between its panel, the base,
 * exchange files and the replication window. On loading, a stored row becomes a transfer record, a
 * fresh panel is built from it, the panel then takes notes, limit and tempo, and the activity
 * buttons are set last. On saving, a completeness check comes first, then panel, buttons and
 * limits are gathered into one record. The chosen activity lives in the radio buttons, not in the
 * panel, which asks for it through a callback.
 */
#include "plancraft/intonation_commands.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QSqlQuery>

#include "controls/control_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/import_base_form.h"
#include "plancraft/replication_window.h"
#include "plancraft/save_dialogs.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

constexpr QColor kIntonBarAqua(0, 255, 255);
const char* const kIntonActivityTexts[] = {"Lecture de notes", "Lecture Instrumentale      ", "Dictée de Notes",
                                           "Lecture chantée de Notes"};
const char* const kIntonFileFilter = "Fichiers de Cadre Justavo (*.ito)";

QString IntonText(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Exactly one side of the result can be non-zero. A time of 0.25 (six hours) rounds to 0, is
// greater than that and gives {0, 0.25}; a time of 0 or 0.75 is not above its rounded value, so
// the result is {count, 0}.
TObjective IntonStoredLimit(double time, int count) {
  if (time > static_cast<double>(Round(time))) return {0, time};
  return {count, 0};
}

// Names of up to 15 characters stay whole, and so does a name whose first break already sits at
// positions 11 to 16. Otherwise the break goes before "modif" if the name has it, else before a
// suitable character near the middle.
QString IntonTitleOfName(const QString& name) {
  if (name.size() <= 15) return name;
  const int firstBreak = name.indexOf(QLatin1Char('\r')) + 1;  // 1-based, 0 when none
  if (firstBreak >= 11 && firstBreak <= 16) return name;
  QString title = name;
  const int modif = name.indexOf(QStringLiteral("modif"));
  if (modif >= 0) {
    title.insert(modif, QLatin1Char('\r'));
    return title;
  }
  // Codes below 97 come before "a": blanks, digits, capitals and most punctuation. The first one
  // at positions 9 to 15 starts the second line, so "Gamme de Sol majeur" breaks before the blank
  // at position 9, and that blank stays in the title.
  for (int i = 9; i <= 15 && i <= name.size(); ++i)
    if (name[i - 1].unicode() < 97) {
      title.insert(i - 1, QLatin1Char('\r'));
      return title;
    }
  // With nothing but small letters in that stretch, the word is cut after 14 characters, unless
  // the name has a break of its own somewhere else.
  if (firstBreak == 0) title.insert(14, QLatin1Char('\r'));
  return title;
}

uint8_t IntonActivityCode(const std::array<bool, 4>& checked) {
  return PackEightFlags(checked[0], checked[1], checked[2], checked[3], false, false, false, false);
}

// ---------------------------------------------------------------- bars

TIntonationCommands::TIntonationCommands(TForm_CadreDir& window, TDataModuleShemaDir& data)
    : QObject(&window), w_(window), data_(data) {
  CycleBar = new TEditorBar(kIntonBarAqua, QStringLiteral("Cadre Directif Justavo"), &window);
  ToolButton13 = CycleBar->AddButton(QStringLiteral("Nouveau Cycle"));
  ToolButton20 = CycleBar->AddButton(QStringLiteral("Importer depuis la Base"));
  ToolButton21 = CycleBar->AddButton(QStringLiteral("Enregistrer dans la Base"));
  ToolButton23 = CycleBar->AddButton(QStringLiteral("Importer depuis un Fichier"));
  ToolButton24 = CycleBar->AddButton(QStringLiteral("Enregistrer dans un Fichier"));
  CycleBar->AddStretch();
  connect(ToolButton13, &QToolButton::clicked, this, [this] { ToolButton13Click(); });
  connect(ToolButton20, &QToolButton::clicked, this, [this] { ToolButton20Click(); });
  connect(ToolButton21, &QToolButton::clicked, this, [this] { ToolButton21Click(); });
  connect(ToolButton23, &QToolButton::clicked, this, [this] { ToolButton23Click(); });
  connect(ToolButton24, &QToolButton::clicked, this, [this] { ToolButton24Click(); });

  ActivitiesBar = new TEditorBar(kIntonBarAqua, QStringLiteral("Sessions Justavo"), &window);
  for (int k = 0; k < 4; ++k) {
    // One of the texts ends in blanks, which would widen its button if they were not trimmed.
    RadioButtons[k] = new QRadioButton(IntonText(kIntonActivityTexts[k]).trimmed(), ActivitiesBar);
    ActivitiesBar->AddWidget(RadioButtons[k]);
    connect(RadioButtons[k], &QRadioButton::clicked, this, [this, k] { RadioButtonClick(k); });
  }
  ActivitiesBar->AddStretch();
  for (int k = 0; k < 4; ++k) {
    // The limit panel of the activity lies on the bar, which grows with it.
    ActivityBars[k] = new TEditorBar(kIntonBarAqua, QString(), &window);
    ActivityBars[k]->AddStretch();
    // The same floor of 26 pixels is used by eventFilter, so a folded limit does not make the bar
    // jump.
    ActivityBars[k]->setMinimumHeight(26);
  }
  HideBars();
}

QList<QWidget*> TIntonationCommands::Bars() const {
  QList<QWidget*> bars{CycleBar, ActivitiesBar};
  for (TEditorBar* bar : ActivityBars) bars << bar;
  return bars;
}

void TIntonationCommands::HideBars() {
  for (QWidget* bar : Bars()) bar->hide();
}

// The filter sits on the limit panels, whose parents are the activity bars. A limit that grows to
// 80 pixels gives its bar a minimum of 84, two pixels above and two below, since the limit is
// placed at y = 2. The event is passed on, so the limit still handles its own resize.
bool TIntonationCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    for (TEditorBar* bar : ActivityBars)
      if (watched->parent() == bar) bar->setMinimumHeight(std::max(26, static_cast<QWidget*>(watched)->height() + 4));
  }
  return QObject::eventFilter(watched, event);
}

// Null when the window holds no panel or one of another module. The cast rests on ModuleIndex
// being 1, which the TPanelIntonDir constructor sets.
TPanelIntonDir* TIntonationCommands::Panel() const {
  return w_.CyclePanel && w_.CyclePanel->ModuleIndex == 1 ? static_cast<TPanelIntonDir*>(w_.CyclePanel.data()) : nullptr;
}

int TIntonationCommands::ChosenActivity() const {
  for (int k = 0; k < 4; ++k)
    if (RadioButtons[k]->isChecked()) return k;
  return -1;
}

// A bar needs both the matching index and a checked button; -1 matches none and hides the four of
// them.
void TIntonationCommands::ShowActivityBar(int activity) {
  for (int k = 0; k < 4; ++k) ActivityBars[k]->setVisible(k == activity && RadioButtons[k]->isChecked());
}

void TIntonationCommands::ActionItem(int which) {
  QToolButton* const buttons[] = {ToolButton13, ToolButton20, ToolButton21, ToolButton23, ToolButton24};
  // Going through click() rather than the handler means that a disabled button also disables its
  // menu item. Other indexes are ignored.
  if (which >= 0 && which < 5) buttons[which]->click();
}

// ---------------------------------------------------------------- new cycle and activities

void TIntonationCommands::ToolButton13Click() {
  // NewIntonationCycle overwrites w_.CyclePanel without releasing what it held, so the current
  // panel has to be freed first. ShowCycle does the same.
  w_.FreeCyclePanel();
  NewIntonationCycle(nullptr, 4, 4);
  w_.ShowWelcome(false);
}

void TIntonationCommands::NewIntonationCycle(const TIntonTransfer* loaded, int linesAbove, int linesBelow) {
  w_.update();
  ActivitiesBar->show();
  // Every cycle starts without an activity; the loaders set theirs.
  for (QRadioButton* b : RadioButtons) {
    // An auto-exclusive group refuses to uncheck its checked button, so the exclusion is lifted
    // while the button is cleared.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
  ShowActivityBar(-1);
  std::array<QWidget*, 4> hosts{};
  for (int k = 0; k < 4; ++k) hosts[k] = ActivityBars[k];
  // Mind the order: the constructor takes the lines below before the lines above, the reverse of
  // this method's parameters.
  auto* panel = new TPanelIntonDir(w_.ClientArea, linesBelow, linesAbove, loaded, hosts);
  for (TPanelTimeLimit* limit : panel->Limits) {
    limit->move(4, 2);
    // Lets eventFilter see the limit unfold and enlarge the bar under it.
    limit->installEventFilter(this);
    limit->show();
  }
  panel->setGeometry(w_.ClientArea->rect());
  w_.CyclePanel = panel;
  SetCurrentCyclePanel(panel);
  // A modified cycle no longer matches what was stored, so the construction bar goes until the
  // next save.
  panel->OnModified = [this] { w_.ConstructionBar->hide(); };
  panel->ActivityChosen = [this] { return ChosenActivity() >= 0; };
  panel->OnEmitReplicas = [this] { EmitIntonationReplicas(); };
  panel->show();
  w_.ConstructionBar->hide();
  // This wipes the comment of the cycle before, so loaders must assign theirs after this call, not
  // before it.
  w_.CycleComment.clear();
  w_.ModuleIndex = 1;
  panel->State = TDirPanel::StateNew;
  w_.SetHelpContext(panel->HelpContext);
  // Comes after ActivityChosen is set, because CheckComplete calls it. No button is checked yet,
  // so the cycle starts incomplete.
  panel->CheckComplete();
}

// Reached from the clicked signal, which setChecked does not emit: loading an activity through
// SetActivities therefore does not mark the cycle as modified.
void TIntonationCommands::RadioButtonClick(int activity) {
  ShowActivityBar(activity);
  if (TPanelIntonDir* panel = Panel()) {
    TPanelTimeLimit* limit = panel->Limits[activity];
    if (limit->Expanded()) limit->ExpandButton->click();
    MarkCurrentCycleModified();
    panel->CheckComplete();
  }
}

// ---------------------------------------------------------------- the cycle as stored

bool TIntonationCommands::CheckCycleComplete() const {
  // Callers test Panel() for null beforehand, since the pointer is read here without a test. The
  // activity is checked before the notes, so one message at most is shown.
  const TPanelIntonDir* panel = Panel();
  if (ChosenActivity() < 0) {
    MessageDlg(IntonText(kIntonNoActivityText), DialogType::Warning, DialogButton::OK);
    return false;
  }
  if (!panel->StartFixed || !panel->LowFixed || !panel->HighFixed) {
    MessageDlg(IntonText(kIntonNotesNotFixedText), DialogType::Warning, DialogButton::OK);
    return false;
  }
  return true;
}

// Without a panel the record holds just its module number. With one, the name, description and
// comment are still left for the caller to fill.
TExchangeCycle TIntonationCommands::CycleOfPanel(bool forFile) const {
  const TPanelIntonDir* panel = Panel();
  TExchangeCycle c;
  c.Module = 1;
  if (!panel) return c;
  TIntonCycleRow& r = c.Inton;
  std::array<bool, 4> checked{};
  for (int k = 0; k < 4; ++k) checked[k] = RadioButtons[k]->isChecked();
  r.Activite = IntonActivityCode(checked);
  r.Cle = panel->ClefCode();
  r.LowNote = panel->LowNote;
  r.HighNote = panel->HighNote;
  r.StartNote = panel->StartNote;
  r.Mode = panel->Mode;
  r.Tonic = panel->Tonic;
  r.ISelect = BoolFlagsToMask24(panel->Selected);
  r.Tempo = static_cast<uint16_t>(panel->TempoEdit->GetValue());
  r.LineUp = panel->LinesAbove;
  r.LineDown = panel->LinesBelow;
  // A limit switched off limits nothing, in the base as in a file.
  std::array<TObjective, 4> limits{};
  for (int k = 0; k < 4; ++k) {
    const TPanelTimeLimit* limit = panel->Limits[k];
    // A limit that is off stays {0, 0}, the pair that LoadCycle takes as "no limit".
    if (limit->LimitOn()) limits[k] = IntonStoredLimit(limit->Duration(), limit->Number());
  }
  const int chosen = std::max(0, ChosenActivity());
  r.Event = limits[chosen].Count;
  r.Time = limits[chosen].Time;
  // The first slot carries the chosen activity's limit, which is the slot the file import reads
  // back. With the third activity chosen, a file gets limits 3, 2, 3, 4 and the base gets limit 3
  // four times.
  if (forFile) c.Slots = {limits[chosen], limits[1], limits[2], limits[3]};
  else c.Slots = {limits[chosen], limits[chosen], limits[chosen], limits[chosen]};
  return c;
}

// The buttons exclude one another, so if a code has several flags set, the last of them stays
// checked. A code without flags leaves no activity and no limit bar.
void TIntonationCommands::SetActivities(uint8_t code) {
  const TActivityFlags flags = UnpackActivityByte(code);
  for (int k = 0; k < 4; ++k)
    if (flags.Flags[k]) RadioButtons[k]->setChecked(true);
  ShowActivityBar(ChosenActivity());
}

// The panel of a stored or imported cycle: staves, notes, intervals,
// activity and limit, tempo.
void TIntonationCommands::ShowCycle(const TIntonCycleRow& row, const TObjective& limit) {
  w_.FreeCyclePanel();
  const TIntonTransfer transfer = IntonTransferOf(row);
  NewIntonationCycle(&transfer, row.LineUp, row.LineDown);
  Panel()->LoadCycle(row, limit);
  // Has to follow NewIntonationCycle, which unchecks the four buttons.
  SetActivities(row.Activite);
}

// ---------------------------------------------------------------- base

void TIntonationCommands::ToolButton21Click() {
  TPanelIntonDir* panel = Panel();
  if (!panel || !CheckCycleComplete()) return;
  TExchangeCycle cycle;
  {
    // The inner block ends the wait cursor before the save dialog opens.
    TScopedWaitCursor wait;
    cycle = CycleOfPanel(false);
  }
  w_.SaveDial->Edit1->setText(CycleNameProposal(panel->TitleText()));
  w_.SaveDial->StatusBar1->setText(w_.StatusText());
  w_.SaveDial->Memo1->setPlainText(w_.CycleComment.join(QLatin1Char('\n')));
  if (w_.SaveDial->Prepare(1, true, cycle)) {
    panel->State = TDirPanel::StateStored;
    w_.ConstructionBar->show();
  }
}

void TIntonationCommands::ToolButton20Click() {
  ImportIntonationCycleFromBase();
  w_.ShowWelcome(false);
}

void TIntonationCommands::ImportIntonationCycleFromBase() {
  if (!data_.SchemaDataBase().isOpen()) {
    ShowMessage(data_.BaseBusyText());
    return;
  }
  w_.ImportForm->SetDataSource(2);
  w_.CycleComment.clear();
  w_.ImportForm->StatusBar1->setText(w_.StatusText());
  QStringList own;
  if (w_.Curriculum)
    for (const QString& entry : w_.Curriculum->Cadres)
      if (ModuleDigitOfEntry(entry) == 2) own << CycleNameFromEntry(entry);
  w_.ImportForm->CurriculumCycles = own;
  if (ExecDialog(*w_.ImportForm) != TForm2::ResultImport) return;
  // Held in an optional so that it can be dropped before the failure message, yet lasts to the end
  // on success.
  std::optional<TScopedWaitCursor> wait(std::in_place);
  const std::optional<TIntonCycleRow> row = ReadIntonCycle(data_.SchemaDataBase(), w_.ImportForm->ChosenName());
  // A missing row leaves the comment empty too, so the single test below covers both failed reads.
  const std::optional<QStringList> comment = row ? ReadCycleComment(data_.SchemaDataBase(), 1, row->Nom) : std::nullopt;
  if (!comment) {
    wait.reset();
    SayCycleNotImported(data_, w_.ImportForm->ChosenName());
    return;
  }
  ShowCycle(*row, {row->Event, row->Time});
  w_.CycleComment = *comment;
  TPanelIntonDir* panel = Panel();
  panel->SetTitleText(IntonTitleOfName(row->Nom));
  panel->CycleName = row->Nom;
  // Replaces the StateNew set while the panel was built. EditIntervalsClick marks a change only in
  // a stored cycle.
  panel->State = TDirPanel::StateStored;
  panel->ShowIntervals(true);
  w_.ConstructionBar->show();
  // Set directly, so a cycle from the base counts as complete whatever the buttons say; the file
  // import asks CheckComplete instead.
  panel->Complete = true;
}

// ---------------------------------------------------------------- files

void TIntonationCommands::ToolButton24Click() { SaveIntonationCycleToFile(); }

void TIntonationCommands::SaveIntonationCycleToFile() {
  TPanelIntonDir* panel = Panel();
  if (!panel || !CheckCycleComplete()) return;
  TExchangeCycle cycle = CycleOfPanel(true);
  QString name = CycleNameProposal(panel->TitleText()), description;
  if (!w_.FileDesigner->Ask(QStringLiteral("Enregistrer dans un fichier"), 1, name, description, true)) return;
  const QString proposed = name + QStringLiteral(".ito");
  const QString path = ChooseItoSaveFile ? ChooseItoSaveFile(&w_, proposed)
                                         : QFileDialog::getSaveFileName(&w_, QString(), proposed, IntonText(kIntonFileFilter));
  // An empty path means that the file dialog was cancelled, and nothing is written.
  if (path.isEmpty()) return;
  cycle.Inton.Nom = name;
  cycle.Description = description;
  cycle.Comment = w_.CycleComment;
  QString error;
  if (!WriteExchangeFile(path, OneCycleFileLines(cycle), &error))
    MessageDlg(error.isEmpty() ? QStringLiteral("L'opération a échoué") : error, DialogType::Warning, DialogButton::OK);
  else
    w_.TellDone(SavedInFileText(name, path));
}

void TIntonationCommands::ToolButton23Click() { ImportIntonationCycleFromFile(); }

void TIntonationCommands::ImportIntonationCycleFromFile() {
  const QString path = ChooseItoOpenFile ? ChooseItoOpenFile(&w_)
                                         : QFileDialog::getOpenFileName(&w_, QString(), QString(), IntonText(kIntonFileFilter));
  if (path.isEmpty()) return;
  std::optional<TExchangeCycle> cycle;
  {
    TScopedWaitCursor wait;
    // An unreadable file and one that does not parse both leave the cycle empty and end in the
    // same message, before the current panel is touched.
    if (const auto lines = ReadExchangeFile(path)) cycle = ReadOneCycleFile(1, *lines);
  }
  if (!cycle) {
    MessageDlg(IntonText(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  QString name = cycle->Inton.Nom, description = cycle->Description;
  if (!w_.FileDesigner->Ask(QStringLiteral("Importer depuis un fichier"), 1, name, description, false)) return;
  TScopedWaitCursor wait;
  // The limit of lines 12-13 holds for whichever activity the file names.
  ShowCycle(cycle->Inton, cycle->Slots[0]);
  w_.CycleComment = cycle->Comment;
  TPanelIntonDir* panel = Panel();
  panel->SetTitleText(cycle->Inton.Nom + QStringLiteral("\rnon enregistré"));
  panel->State = TDirPanel::StateStored;
  panel->ShowIntervals(true);
  w_.ShowWelcome(false);
  panel->CheckComplete();
}

// ---------------------------------------------------------------- replicas

void TIntonationCommands::EmitIntonationReplicas() {
  TPanelIntonDir* panel = Panel();
  if (!panel || !CheckCycleComplete()) return;
  TIntonCycleRow r;
  {
    TScopedWaitCursor wait;
    r = CycleOfPanel(false).Inton;
  }
  // The call takes lines below before lines above, and the high note before the low one. These are
  // plain numbers that the compiler would let you swap.
  ReplicateIntonationCycle(panel->TitleText(), r.Cle, r.Activite, &w_.CycleComment, r.LineDown, r.LineUp, r.Tempo,
                           r.Time, r.Event, r.ISelect, r.Tonic, r.Mode, r.StartNote, r.HighNote, r.LowNote, &w_);
}

}  // namespace vocaris::plancraft
