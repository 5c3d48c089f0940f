/*
 * Carries out the melody dictation commands of the curriculum editor: making a cycle, loading and
 * saving it in the base or in a .mlo file, replicating it, and showing it read-only in the viewer.
 * TMeloCycleState is the form in the middle: the panel gives and takes it, MeloCycleRow and
 * MeloFileCycle turn it into a stored row or an exchange file, and MeloStateOfRow and
 * MeloStateOfFile bring it back. Base and file number their clefs differently, so each path has to
 * say which of the two it reads or writes. A load builds the panel first, then fills it, and only
 * then checks the voice button, since ShowMeloVoices acts on the panel in place. The voice buttons
 * and limit bars belong to the window and outlast the panels, whose limit panels are set on them
 * anew each time.
 */
#include "plancraft/melody_commands.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "controls/control_support.h"
#include "curriculum/curriculum_model.h"
#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/cycle_viewer_readers.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/import_base_form.h"
#include "plancraft/melody_panel.h"
#include "plancraft/replication_window.h"
#include "plancraft/save_dialogs.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"

namespace vocaris::plancraft {

namespace {

// The trailing hex is the same colour written blue first: red FF, green 80, blue 80.
constexpr QColor kMeloBarColour(0xFF, 0x80, 0x80);  // 0x8080FF
// Follows the cycle's name in the title after an import from a file; the carriage return parts the
// two.
const char* const kMeloNotSavedMark = "\rnon enregistré";
const char* const kMeloFileFilter = "Fichiers de Cadre Cantabo (*.mlo)";

// Returns 0 for a kind outside 2 to 8, which the callers take as "no such clef" and replace by a
// default.
uint8_t MeloClefKind(int kind) { return static_cast<uint8_t>(kind >= 2 && kind <= 8 ? kind : 0); }

// A limit bar is as high as the limit panel it carries, which grows when
// the teacher opens it.
class MeloLimitBarFollower : public QObject {
public:
  // The bar owns its follower, so bar_ stays valid for as long as the filter runs.
  explicit MeloLimitBarFollower(QWidget* bar) : QObject(bar), bar_(bar) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ParentChange counts as well as Resize: a limit panel that arrives on the bar already opened
    // would otherwise leave the bar at its old height.
    if (event->type() == QEvent::Resize || event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
      auto* w = static_cast<QWidget*>(watched);
      // The panel may have moved to another window's bar while this filter is still installed on
      // it; then this bar must keep its height. The 4 added pixels frame a panel placed at y = 2,
      // so a height of 22 gives 26, the least a bar may have.
      if (w->parentWidget() == bar_) bar_->setFixedHeight(std::max(26, w->height() + 4));
    }
    return false;
  }

private:
  QWidget* bar_;
};

// A band shown and hidden with the bar it continues.
class MeloBandFollower : public QObject {
public:
  // Owned by the band, so the filter goes when the band does and band_ cannot be left pointing at
  // a deleted widget.
  MeloBandFollower(QWidget* bar, QWidget* band) : QObject(band), band_(band) { bar->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    // The ToParent events report an explicit show or hide of the bar itself, even while the window
    // is not on screen; plain Show and Hide would also follow the window.
    if (event->type() == QEvent::ShowToParent) band_->show();
    if (event->type() == QEvent::HideToParent) band_->hide();
    return false;
  }

private:
  QWidget* band_;
};

}  // namespace

// ---------------------------------------------------------------- clef word and voices

uint32_t MeloClefWord(const TMeloCycleState& s, bool forFile) {
  // Files hold the clef kinds as they are, 2 to 8, and 9 for two staves; the base holds the same
  // numbers less 2. ReadMeloClefWord must be told the same choice, or every clef comes back
  // shifted by two.
  const int shift = forFile ? 0 : 2;
  auto kind = [&](uint8_t k) { return static_cast<uint32_t>(std::clamp<int>(k, 2, 8) - shift) & 15; };
  const uint32_t range = s.TwoStaves ? (forFile ? 9u : 7u) : kind(s.RangeClef);
  // One nibble per clef, the range in bits 16 to 19 and the first voice lowest. A range of 2 with
  // voice clefs 2, 2, 2, 8 gives 0x28222 for a file and 0x06000 for the base.
  return range << 16 | kind(s.VoiceClefs[3]) << 12 | kind(s.VoiceClefs[2]) << 8 | kind(s.VoiceClefs[1]) << 4 |
         kind(s.VoiceClefs[0]);
}

void ReadMeloClefWord(uint32_t word, bool fromFile, TMeloCycleState& s) {
  const int shift = fromFile ? 0 : 2;
  // Adding the shift back makes both forms agree: two staves is 9 in a file, and 7 + 2 in the
  // base.
  const int range = static_cast<int>((word >> 16) & 15) + shift;
  s.TwoStaves = range == 9;
  s.RangeClef = s.TwoStaves || !MeloClefKind(range) ? kMeloTrebleClef : static_cast<uint8_t>(range);
  for (int v = 0; v < 4; ++v) {
    // A nibble that gives no kind from 2 to 8 takes the voice's own default. In a file a zero
    // nibble does so; in the base zero is a valid 2.
    const uint8_t k = MeloClefKind(static_cast<int>((word >> (4 * v)) & 15) + shift);
    s.VoiceClefs[v] = k ? k : kMeloDefaultVoiceClefs[v];
  }
}

// VoicesToPolyphony counts from zero, hence the minus one. A count outside 1 to 4 gives an empty
// byte, which MeloVoicesOfByte reads back as 0.
uint8_t MeloVoiceByte(int voices) { return voices >= 1 && voices <= 4 ? VoicesToPolyphony(voices - 1) : 0; }

int MeloVoicesOfByte(uint8_t voiceByte) {
  // Goes down from four, so a byte with several voice counts set yields the greatest.
  for (int v = 4; v >= 1; --v)
    if (voiceByte & VoicesToPolyphony(v - 1)) return v;
  return 0;
}

// The form the replication takes: three overlaps of four bits each above the voice byte. Overlaps
// 1, 2, 3 fill the upper half with 0x0123. This is not the layout of the row's Overlaps field,
// which gives each a whole byte.
uint32_t MeloVoicesWord(const TMeloCycleState& s) {
  return static_cast<uint32_t>(s.Overlaps[0] & 15) << 24 | static_cast<uint32_t>(s.Overlaps[1] & 15) << 20 |
         static_cast<uint32_t>(s.Overlaps[2] & 15) << 16 | MeloVoiceByte(s.Voices);
}

// Overlaps 1, 2, 3 give 0x010203, the first one highest; MeloOverlapsOfField takes them apart in
// the same order.
uint32_t MeloOverlapsField(const std::array<uint8_t, 3>& o) {
  return static_cast<uint32_t>(o[0]) * 65536 + static_cast<uint32_t>(o[1]) * 256 + o[2];
}

std::array<uint8_t, 3> MeloOverlapsOfField(uint32_t field) {
  // Each overlap is held to 10 on reading, so 0x010C03 comes back as 1, 10, 3.
  auto clamp = [](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v & 255, 10)); };
  return {clamp(field >> 16), clamp(field >> 8), clamp(field)};
}

TObjective MeloObjective(const TMeloLimit& limit) {
  if (!limit.On) return {};
  // A limit set to a number of exercises has no duration, whatever its
  // time field still holds from an earlier choice.
  const double duration = limit.Kind == 1 ? limit.Time : 1.0;
  // A duration counts only when it lies above its rounded value. A time of 0.02 rounds to 0 and is
  // kept as {0, 0.02}; the 1.0 standing in for a count equals its rounding and gives {Count, 0},
  // as does a time of 0. The result never holds both a count and a time.
  if (!(duration > static_cast<double>(Round(duration)))) return {limit.Count, 0};
  return {0, duration};
}

// ---------------------------------------------------------------- rows and files

TMeloCycleRow MeloCycleRow(const TMeloCycleState& s) {
  TMeloCycleRow r;
  // Written in the base's numbering; MeloFileCycle replaces it with the file's. The name is left
  // for the caller to set.
  r.Cle = MeloClefWord(s, false);
  r.CountStartNotes = s.StartNotes;
  r.CountFinalNotes = s.FinalNotes;
  r.Polyphonie = MeloVoiceByte(s.Voices);
  r.LowNote = s.LowNote;
  r.HighNote = s.HighNote;
  r.LineUp = s.LinesUp;
  r.LineDown = s.LinesDown;
  r.Mode = s.Mode;
  r.Tonic = s.Tonic;
  r.Overlaps = MeloOverlapsField(s.Overlaps);
  r.Tempo = s.Tempo;
  r.ISelect = s.ISelect;
  // A row has room for one limit, that of the chosen voice count. The clamp keeps the index within
  // the four limits when no voice is chosen and Voices is 0.
  const TObjective o = MeloObjective(s.Limits[static_cast<size_t>(std::clamp(s.Voices, 1, 4) - 1)]);
  r.Event = o.Count;
  r.Time = o.Time;
  return r;
}

namespace {

// The common part of a row's and a file's reading.
TMeloCycleState MeloStateOf(const TMeloCycleRow& row, bool fromFile, const TObjective& objective) {
  TMeloCycleState s;
  ReadMeloClefWord(row.Cle, fromFile, s);
  s.Voices = MeloVoicesOfByte(row.Polyphonie);
  s.LowNote = row.LowNote;
  s.HighNote = row.HighNote;
  // A stored range was fixed before it could be saved, so both notes come back fixed and the cycle
  // can be saved again at once.
  s.LowFixed = s.HighFixed = true;
  // The values of a row or file are brought into range here, before a panel is built on them: 3 to
  // 20 start and final notes, at most 12 ledger lines each way, a tempo of 1 to 100.
  s.StartNotes = static_cast<uint8_t>(std::clamp<int>(row.CountStartNotes, 3, 20));
  s.FinalNotes = static_cast<uint8_t>(std::clamp<int>(row.CountFinalNotes, 3, 20));
  s.Mode = row.Mode;
  s.Tonic = row.Tonic;
  s.ISelect = row.ISelect;
  s.Overlaps = MeloOverlapsOfField(row.Overlaps);
  s.LinesUp = static_cast<uint8_t>(std::min<int>(row.LineUp, 12));
  s.LinesDown = static_cast<uint8_t>(std::min<int>(row.LineDown, 12));
  s.Tempo = static_cast<uint16_t>(std::clamp<int>(row.Tempo, 1, 100));
  const bool set = objective.Count != 0 || objective.Time > 0;
  // The single stored limit goes to each voice count set in the byte, not just to the greatest one
  // that Voices shows. A count wins over a time: kind 0 is a number of exercises, kind 1 a
  // duration.
  for (int v = 1; v <= 4; ++v)
    if (set && (row.Polyphonie & VoicesToPolyphony(v - 1)))
      s.Limits[static_cast<size_t>(v - 1)] = {true, objective.Count ? 0 : 1, objective.Count, objective.Time};
  return s;
}

}  // namespace

TMeloCycleState MeloStateOfRow(const TMeloCycleRow& row) { return MeloStateOf(row, false, {row.Event, row.Time}); }

TExchangeCycle MeloFileCycle(const TMeloCycleState& s, const QString& name, const QString& description,
                             const QStringList& comment) {
  TExchangeCycle c;
  c.Module = 2;
  c.Melo = MeloCycleRow(s);
  // The row was made with the base's clef numbers, so the word is built again in the file's.
  c.Melo.Cle = MeloClefWord(s, true);
  c.Melo.Nom = name;
  // The first slot holds the limit of the chosen voice count, whichever it is, because the reader
  // takes its limit from that slot; the other three hold the limits of two, three and four voices.
  c.Slots[0] = {c.Melo.Event, c.Melo.Time};
  for (int v = 1; v < 4; ++v) c.Slots[static_cast<size_t>(v)] = MeloObjective(s.Limits[static_cast<size_t>(v)]);
  c.Description = description;
  c.Comment = comment;
  return c;
}

std::optional<TExchangeCycle> ReadMeloFile(const QStringList& lines) {
  std::optional<TExchangeCycle> c = ReadOneCycleFile(2, lines);
  if (!c) return std::nullopt;
  // Number lines that do not read take the panel's defaults.
  TMeloCycleRow& r = c->Melo;
  // Tests the raw line again, so that a zero really written in the file is kept while an
  // unreadable or absent line takes the default. Lines are counted from zero.
  auto fallback = [&lines](int line, auto& field, long long value) {
    bool ok = false;
    if (line < lines.size()) lines[line].trimmed().toLongLong(&ok);
    if (!ok) field = static_cast<std::remove_reference_t<decltype(field)>>(value);
  };
  // A word of 2 gives the first voice clef 2; the range nibble is then zero and reads as treble,
  // and the other voices take their default clefs.
  fallback(3, r.Cle, 2);
  fallback(4, r.Polyphonie, 1);
  fallback(5, r.LowNote, 57);
  fallback(6, r.HighNote, 84);
  fallback(7, r.CountStartNotes, 3);
  fallback(8, r.CountFinalNotes, 8);
  fallback(9, r.Mode, 1);
  fallback(10, r.Tonic, 1);
  // The low 25 bits set, so every interval is selected.
  fallback(11, r.ISelect, 0x1FFFFFF);
  fallback(12, c->Slots[0].Count, 0);
  fallback(20, r.Overlaps, 0);
  fallback(21, r.LineUp, 4);
  fallback(22, r.LineDown, 4);
  // The objective of the file's first slot serves every voice count.
  r.Event = c->Slots[0].Count;
  r.Time = c->Slots[0].Time;
  return c;
}

TMeloCycleState MeloStateOfFile(const TExchangeCycle& cycle) {
  // Only the first slot's objective is used, and the clef word is read in the file's numbering.
  return MeloStateOf(cycle.Melo, true, cycle.Slots[0]);
}

// ---------------------------------------------------------------- TMeloCommandBars

void TMeloCommandBars::HideAll() {
  // The voice band needs no call of its own: its follower hides it with the command bar.
  Commands->hide();
  for (TEditorBar* b : LimitBars) b->hide();
}

int TMeloCommandBars::CheckedVoices() const {
  for (int v = 0; v < 4; ++v)
    if (Voices[static_cast<size_t>(v)]->isChecked()) return v + 1;
  return 0;
}

void TMeloCommandBars::ClearVoices() {
  // An exclusive group cannot be cleared one button at a time.
  for (QRadioButton* b : Voices) b->setAutoExclusive(false);
  // All four must have left the exclusive mode before the first is unchecked, and they return to
  // it only once all are clear. Unchecking from code sends no clicked signal, so MeloVoicesClick
  // does not run.
  for (QRadioButton* b : Voices) b->setChecked(false);
  for (QRadioButton* b : Voices) b->setAutoExclusive(true);
  for (TEditorBar* b : LimitBars) b->hide();
  VoiceCount = 0;
}

TMeloCommandBars* InstallMeloCommands(TForm_CadreDir& w, TEditorBar* bar) {
  auto* bars = new TMeloCommandBars(&w);
  bars->Commands = bar;
  bars->ToolButton29 = bar->AddButton(QStringLiteral("Nouveau Cycle"));
  bars->ToolButton31 = bar->AddButton(QStringLiteral("Importer depuis la Base"));
  bars->ToolButton32 = bar->AddButton(QStringLiteral("Enregistrer dans la Base"));
  bars->ToolButton34 = bar->AddButton(QStringLiteral("Importer depuis un Fichier"));
  bars->ToolButton35 = bar->AddButton(QStringLiteral("Enregistrer dans un Fichier"));
  bar->AddStretch();
  // The voice count has a band of its own under the commands: on one line
  // they would not fit a 1366-pixel screen.
  auto* voiceBand = new TEditorBar(kMeloBarColour, QStringLiteral("Nombre de voix"), &w);
  // The follower sees only later changes, so the band's first state has to be copied from the bar.
  voiceBand->setVisible(bar->isVisibleTo(&w));
  new MeloBandFollower(bar, voiceBand);
  bars->VoiceBand = voiceBand;
  for (int v = 0; v < 4; ++v) {
    auto* b = new QRadioButton(QString::number(v + 1) + QStringLiteral("  voix"), voiceBand);
    b->setToolTip(QStringLiteral("Nombre de voix de la dictée mélodique"));
    voiceBand->AddWidget(b);
    bars->Voices[static_cast<size_t>(v)] = b;
    // Connected to clicked, which a user's click sends but setChecked does not; showing a loaded
    // cycle's voice count therefore does not mark it modified. The zero-based v is copied, the
    // window gets 1 to 4.
    QObject::connect(b, &QRadioButton::clicked, &w, [&w, v] { w.MeloVoicesClick(v + 1); });
  }
  voiceBand->AddStretch();
  QObject::connect(bars->ToolButton29, &QToolButton::clicked, &w, [&w] { w.ToolButton29Click(); });
  QObject::connect(bars->ToolButton31, &QToolButton::clicked, &w, [&w] { w.ToolButton31Click(); });
  QObject::connect(bars->ToolButton32, &QToolButton::clicked, &w, [&w] { w.ToolButton32Click(); });
  QObject::connect(bars->ToolButton34, &QToolButton::clicked, &w, [&w] { w.ToolButton34Click(); });
  QObject::connect(bars->ToolButton35, &QToolButton::clicked, &w, [&w] { w.ToolButton35Click(); });

  // One limit bar per voice count, under the command bar.
  auto* layout = qobject_cast<QVBoxLayout*>(w.layout());
  // The voice band comes directly below the commands, then the four limit bars in voice order.
  // Without a vertical layout the bars are still made as children of the window, but nothing
  // places them.
  int at = layout ? layout->indexOf(bar) + 1 : -1;
  if (layout) layout->insertWidget(at++, voiceBand);
  for (int v = 0; v < 4; ++v) {
    auto* limitBar = new TEditorBar(kMeloBarColour, QStringLiteral("Limite de session"), &w);
    limitBar->AddStretch();
    limitBar->setFixedHeight(26);
    limitBar->hide();
    bars->LimitBars[static_cast<size_t>(v)] = limitBar;
    bars->LimitFollowers[static_cast<size_t>(v)] = new MeloLimitBarFollower(limitBar);
    if (layout) layout->insertWidget(at++, limitBar);
  }
  return bars;
}

// ---------------------------------------------------------------- TForm_CadreDir: melody commands

TPanelMeloDir* TForm_CadreDir::MelodyPanel() const {
  // The module test is what makes the static cast valid, since CyclePanel may hold the panel of
  // another module. Callers get null when there is no panel or it is not a melody one.
  return CyclePanel && CyclePanel->ModuleIndex == 2 ? static_cast<TPanelMeloDir*>(CyclePanel.data()) : nullptr;
}

TPanelMeloDir* TForm_CadreDir::MakeMelodyPanel(int linesDown, int linesUp, const TMeloCycleState* loaded) {
  // The former panel goes first, so callers must have read the new cycle successfully before they
  // come here.
  FreeCyclePanel();
  TPanelMeloDir* panel = TPanelMeloDir::CreateWithVoices(ClientArea, linesDown, linesUp, loaded);
  panel->setGeometry(ClientArea->rect());
  CyclePanel = panel;
  SetCurrentCyclePanel(panel);
  // Any change hides the construction bar; the loading commands therefore show it only after the
  // panel has been filled.
  panel->OnModified = [this] { ConstructionBar->hide(); };
  panel->ChosenVoices = [this] { return MeloBars->CheckedVoices(); };
  panel->Replicate = [this] { MeloReplicasClick(); };
  std::array<QWidget*, 4> hosts{};
  for (int v = 0; v < 4; ++v) {
    TEditorBar* bar = MeloBars->LimitBars[static_cast<size_t>(v)];
    hosts[static_cast<size_t>(v)] = bar;
    // The filters go on before PlaceLimits, so that the followers see the limit panels arrive on
    // their bars.
    panel->Limits[static_cast<size_t>(v)]->installEventFilter(MeloBars->LimitFollowers[static_cast<size_t>(v)]);
  }
  panel->PlaceLimits(hosts);
  for (int v = 0; v < 4; ++v) {
    TEditorBar* bar = MeloBars->LimitBars[static_cast<size_t>(v)];
    panel->Limits[static_cast<size_t>(v)]->move(bar->Caption->geometry().right() + 12, 2);
    bar->setFixedHeight(std::max(26, panel->Limits[static_cast<size_t>(v)]->height() + 4));
  }
  panel->show();
  helpContext_ = panel->HelpContext;
  return panel;
}

void TForm_CadreDir::ShowMeloVoices(int voices) {
  // Starts from no voice and no limit bar, so at most one bar is visible afterwards; a count of 0
  // leaves it so and empties the voice staves.
  MeloBars->ClearVoices();
  if (voices >= 1 && voices <= 4) {
    MeloBars->Voices[static_cast<size_t>(voices - 1)]->setChecked(true);
    MeloBars->VoiceCount = voices;
    MeloBars->LimitBars[static_cast<size_t>(voices - 1)]->show();
  }
  if (TPanelMeloDir* panel = MelodyPanel()) {
    if (voices >= 1) panel->VoicesChosen(voices);
    else panel->ShowVoiceStaves(0);
  }
}

void TForm_CadreDir::ToolButton29Click() {
  // A new cycle starts with four ledger lines each way and no stored state.
  MakeMelodyPanel(4, 4, nullptr);
  CycleComment.clear();
  ConstructionBar->hide();
  ShowMeloVoices(0);
  ModuleIndex = 2;
  TPanelMeloDir* panel = MelodyPanel();
  panel->State = TDirPanel::StateNew;
  panel->InCurriculum = false;
  panel->CheckComplete();
  ShowWelcome(false);
}

void TForm_CadreDir::MeloVoicesClick(int voices) {
  TPanelMeloDir* panel = MelodyPanel();
  if (!panel) return;
  // Shows the limit bar of the chosen count and hides the other three.
  for (int v = 0; v < 4; ++v) MeloBars->LimitBars[static_cast<size_t>(v)]->setVisible(v + 1 == voices);
  TPanelTimeLimit* limit = panel->Limits[static_cast<size_t>(voices - 1)];
  // Folds the limit panel back to its closed height; the resize also brings its bar back to 26
  // through the follower.
  limit->resize(limit->width(), 22);
  panel->VoicesChosen(voices);
  MarkCurrentCycleModified();
  panel->CheckComplete();
  // Set last: during the calls above VoiceCount still holds the former choice, while CheckedVoices
  // already gives the new one.
  MeloBars->VoiceCount = voices;
}

// The save's and the file's checks: a voice count and a fixed range.
bool TForm_CadreDir::MeloCycleReady(const char* rangeText) {
  TPanelMeloDir* panel = MelodyPanel();
  if (!panel) return false;
  if (MeloBars->CheckedVoices() == 0) {
    ShowMessage(QString::fromUtf8(kMeloNoVoiceText));
    return false;
  }
  if (!panel->LowFixed || !panel->HighFixed) {
    ShowMessage(QString::fromUtf8(rangeText));
    return false;
  }
  return true;
}

void TForm_CadreDir::ToolButton32Click() {
  if (!MeloCycleReady(kMeloRangeNotFixedText)) return;
  TPanelMeloDir* panel = MelodyPanel();
  TExchangeCycle cycle;
  cycle.Module = 2;
  {
    TScopedWaitCursor wait;
    cycle.Melo = MeloCycleRow(panel->CycleState(MeloBars->CheckedVoices()));
  }
  SaveDial->Edit1->setText(CycleNameProposal(panel->TitleText()));
  SaveDial->StatusBar1->setText(StatusText());
  SaveDial->Memo1->setPlainText(CycleComment.join(QLatin1Char('\n')));
  // The cycle counts as stored, and construction is offered, only when the dialog reports success;
  // otherwise panel and bar stay as they were.
  if (SaveDial->Prepare(2, true, cycle)) {
    panel->State = TDirPanel::StateStored;
    ConstructionBar->show();
  }
}

void TForm_CadreDir::ToolButton31Click() {
  if (!data_.SchemaDataBase().isOpen()) {
    ShowMessage(data_.BaseBusyText());
    return;
  }
  ImportForm->SetDataSource(3);
  ImportForm->StatusBar1->setText(StatusText());
  QStringList own;
  // The names of the melody cycles already in the curriculum go to the import form. Curriculum
  // entries mark them with the digit 3, where ModuleIndex uses 2.
  if (Curriculum)
    for (const QString& entry : Curriculum->Cadres)
      if (ModuleDigitOfEntry(entry) == 3) own << CycleNameFromEntry(entry);
  ImportForm->CurriculumCycles = own;
  if (ExecDialog(*ImportForm) != 3) return;
  std::optional<TScopedWaitCursor> wait(std::in_place);
  const std::optional<TMeloCycleRow> row = ReadMeloCycle(data_.SchemaDataBase(), ImportForm->ChosenName());
  // Row and comment must both be read; if either fails, the current panel and comment are left
  // untouched.
  const std::optional<QStringList> comment = row ? ReadCycleComment(data_.SchemaDataBase(), 2, row->Nom) : std::nullopt;
  if (!comment) {
    // The wait cursor is released before the message, which waits for the user.
    wait.reset();
    SayCycleNotImported(data_, ImportForm->ChosenName());
    return;
  }
  CycleComment = *comment;
  const TMeloCycleState s = MeloStateOfRow(*row);
  TPanelMeloDir* panel = MakeMelodyPanel(s.LinesDown, s.LinesUp, &s);
  panel->LoadCycle(s);
  panel->SetTitleText(row->Nom);
  panel->CycleName = row->Nom;
  panel->State = TDirPanel::StateStored;
  ModuleIndex = 2;
  ShowMeloVoices(s.Voices);
  ConstructionBar->show();
  panel->CheckComplete();
  ShowWelcome(false);
}

void TForm_CadreDir::ToolButton35Click() {
  if (!MeloCycleReady(kMeloFileRangeNotFixedText)) return;
  TPanelMeloDir* panel = MelodyPanel();
  QString name = CycleNameProposal(panel->TitleText()), description;
  if (!FileDesigner->Ask(QStringLiteral("Enregistrer dans un fichier"), 2, name, description, true)) return;
  const QString proposed = name + QStringLiteral(".mlo");
  // ChooseMloSaveFile, when set, takes the place of the file dialog; an empty path from either
  // ends the command without writing.
  const QString path = ChooseMloSaveFile ? ChooseMloSaveFile(this, proposed)
                                         : QFileDialog::getSaveFileName(this, QString(), proposed,
                                                                        QString::fromUtf8(kMeloFileFilter));
  if (path.isEmpty()) return;
  const TExchangeCycle cycle =
      MeloFileCycle(panel->CycleState(MeloBars->CheckedVoices()), name, description, CycleComment);
  QString error;
  if (!WriteExchangeFile(path, OneCycleFileLines(cycle), &error))
    MessageDlg(error.isEmpty() ? QStringLiteral("L'opération a échoué") : error, DialogType::Warning, DialogButton::OK);
  else
    TellDone(SavedInFileText(name, path));
}

void TForm_CadreDir::ToolButton34Click() {
  const QString path = ChooseMloOpenFile ? ChooseMloOpenFile(this)
                                         : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                        QString::fromUtf8(kMeloFileFilter));
  if (path.isEmpty()) return;
  std::optional<TExchangeCycle> cycle;
  {
    TScopedWaitCursor wait;
    // A file that cannot be read and one that is not a melody cycle both leave `cycle` empty and
    // get the same message.
    if (const auto lines = ReadExchangeFile(path)) cycle = ReadMeloFile(*lines);
  }
  if (!cycle) {
    MessageDlg(QString::fromUtf8(kInvalidExchangeFile), DialogType::Warning, DialogButton::OK);
    return;
  }
  QString name = cycle->Melo.Nom, description = cycle->Description;
  if (!FileDesigner->Ask(QStringLiteral("Importer depuis un fichier"), 2, name, description, false)) return;
  TScopedWaitCursor wait;
  CycleComment = cycle->Comment;
  const TMeloCycleState s = MeloStateOfFile(*cycle);
  TPanelMeloDir* panel = MakeMelodyPanel(s.LinesDown, s.LinesUp, &s);
  panel->LoadCycle(s);
  // The name agreed in the dialog appears only in the title, with the mark that the base does not
  // hold it; CycleName is not set, unlike after an import from the base.
  panel->SetTitleText(name + QString::fromUtf8(kMeloNotSavedMark));
  panel->State = TDirPanel::StateStored;
  ModuleIndex = 2;
  ShowMeloVoices(s.Voices);
  // Construction stays hidden until ToolButton32Click has stored the cycle in the base.
  ConstructionBar->hide();
  panel->CheckComplete();
  ShowWelcome(false);
}

void TForm_CadreDir::MeloReplicasClick() {
  if (!MeloCycleReady(kMeloRangeNotFixedText)) return;
  TPanelMeloDir* panel = MelodyPanel();
  const TMeloCycleState s = panel->CycleState(MeloBars->CheckedVoices());
  const TMeloCycleRow row = MeloCycleRow(s);
  // The arguments go by position, and several pairs run against the row's order: time before
  // count, tonic before mode, high note before low. The two note counts share 16 bits, start notes
  // in the upper byte: 3 and 8 give 776.
  ReplicateMelodyCycle(panel->TitleText(), MeloVoicesWord(s), row.Cle, &CycleComment, row.LineDown, row.LineUp,
                       row.Tempo, row.Time, row.Event, row.ISelect, row.Tonic, row.Mode,
                       static_cast<uint16_t>(row.CountStartNotes * 256 + row.CountFinalNotes), row.HighNote,
                       row.LowNote, this);
}

// ---------------------------------------------------------------- the cycle viewer

bool TForm_CadreViewer::ShowMeloCycle(const QString& name, const QString& externalFile) {
  std::optional<TViewerCycle> found;
  {
    TScopedWaitCursor wait;
    found = FindViewerCycle(data_, 2, name, externalFile);
  }
  if (!found) return false;
  // The former panel is deleted only once the new cycle is found; on failure the viewer keeps what
  // it had.
  delete panel_.data();
  const TMeloCycleState s = MeloStateOfRow(found->Cycle.Melo);
  auto* panel = new TPanelMeloDir(this, s.LinesDown, s.LinesUp, &s);
  panel_ = panel;
  panel->setGeometry(rect());
  panel->LoadCycle(s);
  panel->SetReadOnly(true);
  panel->SetTempo(s.Tempo);
  External = found->External;
  panel->SetTitleText(External ? name + QStringLiteral("\rfichier externe") : name);
  panel->CycleName = name;
  panel->show();
  // Runs the viewer as a dialog, so the call returns true only after the user has closed it.
  ExecDialog(*this);
  return true;
}

}  // namespace vocaris::plancraft
