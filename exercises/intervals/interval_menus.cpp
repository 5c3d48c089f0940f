// The interval window's menus: their items and captions, the pop-up menu of
// the tables, and the instrument and volume set-up.
#include "exercises/intervals/interval_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intervals/interval_window_parts.h"
#include "foundation/dial_vocar.h"
#include "notation/pitch_naming.h"
#include "platform/dialogs.h"
#include "shell/midi_setup.h"
#include "shell/popup_menu.h"
#include "foundation/general_helpers.h"

namespace vocaris {

// Creates the items with empty captions; Relabel() writes the texts, and can do so again after a
// change of language. The handlers look up the table and engine when they run, not when the menus
// are built.
void TForm_Spanivo::BuildMenus() {
  QMenuBar* bar = menuBar();
  // The action is called without Qt's checked flag, so handlers of checkable items ask the item
  // itself; Qt has already flipped the tick by then.
  auto item = [this](QMenu* menu, const QKeySequence& shortcut, std::function<void()> action) {
    QAction* a = menu->addAction(QString());
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
  };
  Fichier = bar->addMenu(QString());
  SaveConfig = item(Fichier, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { OpenSettingsDialog(); });
  Paramshare = Fichier->addMenu(QString());
  ParamImport = item(Paramshare, {}, [this] { ImportParams(); });
  ParamExport = item(Paramshare, {}, [this] { ExportParams(); });
  Fichier->addSeparator();
  Exit2 = item(Fichier, {}, [this] {
    CloseExercise();
    hide();
  });

  Rendu1 = bar->addMenu(QString());
  Resultat1 = item(Rendu1, QKeySequence(Qt::CTRL | Qt::Key_G), [this] { OpenReport(0); });
  Resultat2 = item(Rendu1, QKeySequence(Qt::CTRL | Qt::Key_D), [this] { OpenReport(1); });
  ResAutSave = AddResultsAutoSaveItem(Rendu1);

  SetUp1 = bar->addMenu(QString());
  // Disabled before the dialog is opened, so that the menu cannot ask for a second one meanwhile.
  Tessiture1 = item(SetUp1, QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
    Tessiture1->setEnabled(false);
    if (SpanivoHooks().OpenRangeDialog && Engine()) SpanivoHooks().OpenRangeDialog(*this, *Engine());
  });
  PitchRefer = item(SetUp1, {}, [this] {
    if (IntervalTable()) ShowDialogMessage(1175);
  });

  Voir1 = bar->addMenu(QString());
  HorlogeItem = item(Voir1, {}, [this] { Horloge->setVisible(HorlogeItem->isChecked() && table_); });
  HorlogeItem->setCheckable(true);
  HorlogeItem->setChecked(true);

  Command1 = bar->addMenu(QString());
  RePlay1 = item(Command1, {}, [this] { Replay(); });
  Pause = item(Command1, QKeySequence(Qt::CTRL | Qt::Key_H), [this] { ClockStopped(); });
  Command1->addSeparator();
  // Choosing the mode already in use must not switch it, hence the test before ModeClick(). Qt
  // also unticks a checked item when it is clicked, and the pair is in no exclusive group, so both
  // ticks are written out each time.
  Harmonic1 = item(Command1, {}, [this] {
    if (melodic_) ModeClick();
    Harmonic1->setChecked(true);
    Melodic1->setChecked(false);
  });
  Melodic1 = item(Command1, {}, [this] {
    if (!melodic_) ModeClick();
    Melodic1->setChecked(true);
    Harmonic1->setChecked(false);
  });
  Harmonic1->setCheckable(true);
  Melodic1->setCheckable(true);
  Melodic1->setChecked(true);
  Command1->addSeparator();
  // Nothing to do on a click: Qt keeps the tick, and AutoMatique() reads it when asked.
  AutoMaticM = item(Command1, {}, [] {});
  RePlayAuto = item(Command1, {}, [] {});
  AutoMaticM->setCheckable(true);
  RePlayAuto->setCheckable(true);
  // Sets the command button's state before clicking it, so the item works whatever the button was
  // offering. Message 74 is also this item's own caption in Relabel().
  Next2 = item(Command1, {}, [this] {
    SetCommand(3, 74);
    CommandClick();
  });
  Adaptor1 = item(Command1, {}, [this] {
    if (TSpanivoTableau* t = IntervalTable()) t->Engine->Adaptator = Adaptor1->isChecked();
  });
  Adaptor1->setCheckable(true);

  Device = bar->addMenu(QString());
  Change = item(Device, QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    if (!table_) return;
    ComboBox1->setCurrentIndex(midiDevice_);
    ComboBox1->show();
    Button_Combo->show();
  });
  SetUp = item(Device, QKeySequence(Qt::CTRL | Qt::Key_I), [this] { OpenMidiSetup(); });
  DeviceInfo = item(Device, {}, [this] { ShowMessage(deviceName_); });

  help1 = bar->addMenu(QString());
  hlpTableau = item(help1, QKeySequence(Qt::Key_F2), [this] {
    OpenHelp(11);
  });
  hlpGeneral = item(help1, QKeySequence(Qt::Key_F1), [this] {
    OpenHelp(helpContext_, true);
  });
  Vocaris1 = item(help1, QKeySequence(Qt::Key_F3), [this] {
    OpenHelp(11, true);
  });
  WebSiteItem = AddWebSiteItem(help1);
  APropos1 = AddAboutItem(help1);

  PopupMenu1 = new TSkinnedPopupMenu(this);
  Pop1 = item(PopupMenu1, {}, [this] { Replay(); });
  N8 = PopupMenu1->addSeparator();
  Pop2 = item(PopupMenu1, {}, [this] { Transpose(); });
  // This item has two jobs, told apart by its caption. Only if SetPopup() gave it exactly
  // SpanivoMsg(74) in the current language does it act like Next2; with another caption it plays
  // the example, unless one is already playing or no interval table is open.
  Pop3 = item(PopupMenu1, {}, [this] {
    if (Pop3->text() == SpanivoMsg(74)) {
      SetCommand(3, 74);
      CommandClick();
    } else if (TSpanivoTableau* t = IntervalTable(); t && !t->ExamplePlaying) {
      t->PlayExample();
    }
  });
  N9 = PopupMenu1->addSeparator();
  Pop4 = item(PopupMenu1, {}, [this] {
    if (TSpanivoTableau* t = IntervalTable(); t && SpanivoHooks().ShowQuotation)
      SpanivoHooks().ShowQuotation(*this, t->ExampleInterval);
  });
  N10 = PopupMenu1->addSeparator();
  Pop5 = item(PopupMenu1, QKeySequence(Qt::Key_F12), [this] { ToggleIntervalAt(PointerCol, PointerRow); });
  N11 = PopupMenu1->addSeparator();
  // Three jobs, again chosen by caption: 95 returns, 84 exits, 73 reopens the help on the current
  // context. In cycle mode caption 95 fails the first test and matches neither of the others, so
  // the click does nothing.
  Pop6 = item(PopupMenu1, {}, [this] {
    if (Pop6->text() == SpanivoMsg(95) && !cycleMode_)
      ReturnClick();
    else if (Pop6->text() == SpanivoMsg(84))
      ExitClick();
    else if (Pop6->text() == SpanivoMsg(73)) {
      QuitHelp();
      OpenHelp(helpContext_);
    }
  });
  N12 = PopupMenu1->addSeparator();
  for (QAction* sep : {N8, N9, N10, N11, N12}) sep->setVisible(false);
  // The item shows its F12, but the key works through the window's keys
  // (the cell last entered), not through the menu.
  Pop5->setShortcutContext(Qt::WidgetShortcut);

  for (QAction* a : {Adaptor1, Tessiture1, PitchRefer, Change, SetUp, DeviceInfo, Resultat1, Resultat2, Harmonic1,
                     Melodic1, RePlay1, Next2})
    a->setEnabled(false);
}

bool TForm_Spanivo::AutoMatique() const { return AutoMaticM->isChecked(); }

// Writes the texts in the current language and derives those that depend on state from the present
// fields. It can run repeatedly, but only once the menus and controls exist, since it writes
// through their pointers; the table alone may be missing.
void TForm_Spanivo::Relabel() {
  QString title = QStringLiteral("Spanivo") + (user_.Code != 0 ? QStringLiteral(" - ") + NameInText(user_.Name) : QString());
  if (cycleMode_) title = CurriculumCaption(title, user_.Schema, cycle_.CycleName());
  setWindowTitle(title);
  if (!table_) SetPrompt(WelcomeLine());
  Bouton_Interv->CaptionList = {SpanivoMsg(178) + QLatin1Char('\r') + SpanivoMsg(179)};
  Bouton_Interv->SetHint(SpanivoMsg(184));
  Bouton_Explain->SetCaption(SpanivoMsg(190));
  Bouton_Explain->SetHint(SpanivoMsg(191));
  Bouton_Sens->CaptionList = {SpanivoMsg(178) + QLatin1Char('\r') + SpanivoMsg(180)};
  Bouton_Sens->SetHint(SpanivoMsg(185));
  Bouton_Exit->SetCaption(SpanivoMsg(84));
  Bouton_Exit->SetHint(SpanivoMsg(183) + QLatin1Char(' ') + SpanivoMsg(173));
  Bouton_Retour->SetCaption(SpanivoMsg(95));
  Bouton_Retour->SetHint(SpanivoMsg(187));
  // States 1 and 2 have captions of their own, 181 and 182; any other state shows 74, the same
  // text as Next2.
  Bouton_Command->SetCaption(SpanivoMsg(commandState_ == 1 ? 181 : commandState_ == 2 ? 182 : 74));
  Bouton_Command->SetHint(SpanivoMsg(188));
  // The button names the mode a click would switch to, the edit field the mode in use: in melodic
  // mode the button shows 72, the text of Harmonic1, and Edit_Melodic shows 71, the text of
  // Melodic1.
  Bouton_Melo->SetCaption(SpanivoMsg(melodic_ ? 72 : 71));
  Bouton_Melo->SetHint(SpanivoMsg(186));
  Edit_Melodic->setText(SpanivoMsg(melodic_ ? 71 : 72));
  CTempo1->SetTempoHint_1(SpanivoMsg(189));
  CTempo1->SetTempoHint10(SpanivoMsg(194));
  CTempo1->SetEditHint(SpanivoMsg(360));
  CTempo1->setToolTip(SpanivoMsg(360));
  Label_aide1->setText(SpanivoMsg(1165));
  Label_Aide2->setText(SpanivoMsg(1166));
  Label_Aide3->setText(SpanivoMsg(1167));
  Label_Aide4->setText(SpanivoMsg(1168));
  Label_Aide5->setText(SpanivoMsg(1169));
  ComboBox1->setToolTip(SpanivoMsg(196));
  Button_Combo->setToolTip(SpanivoMsg(197));
  Button_Combo->setText(SpanivoMsg(195));
  PitchRefer->setText(SpanivoMsg(1177));
  LabelPitREf->setText(SpanivoMsg(1174) + PitchClassName(ReferencePitchClass));
  Fichier->setTitle(SpanivoMsg(125));
  SaveConfig->setText(SpanivoMsg(130));
  Paramshare->setTitle(SpanivoMsg(1311));
  ParamImport->setText(SpanivoMsg(1157));
  ParamExport->setText(SpanivoMsg(1158));
  Exit2->setText(SpanivoMsg(131));
  Rendu1->setTitle(SpanivoMsg(124));
  Resultat1->setText(SpanivoMsg(132));
  Resultat2->setText(SpanivoMsg(133));
  ResAutSave->setText(SpanivoMsg(134));
  SetUp1->setTitle(SpanivoMsg(123));
  Tessiture1->setText(SpanivoMsg(137));
  Voir1->setTitle(QLatin1Char('&') + SpanivoMsg(392));
  HorlogeItem->setText(SpanivoMsg(144));
  Command1->setTitle(SpanivoMsg(127));
  RePlay1->setText(SpanivoMsg(66));
  Pause->setText(SpanivoMsg(153));
  Harmonic1->setText(SpanivoMsg(72));
  Melodic1->setText(SpanivoMsg(71));
  AutoMaticM->setText(SpanivoMsg(155));
  RePlayAuto->setText(SpanivoMsg(156));
  Next2->setText(SpanivoMsg(74));
  Adaptor1->setText(QStringLiteral("&Adaptator"));
  Device->setTitle(SpanivoMsg(128));
  Change->setText(SpanivoMsg(162));
  SetUp->setText(SpanivoMsg(1310));
  DeviceInfo->setText(SpanivoMsg(163));
  help1->setTitle(SpanivoMsg(129));
  hlpTableau->setText(SpanivoMsg(164));
  hlpGeneral->setText(SpanivoMsg(165));
  APropos1->setText(SpanivoMsg(166));
  Vocaris1->setText(QStringLiteral("Vocaris"));
  Label_Juste->setText(SpanivoMsg(1312));
  Label_Total->setText(SpanivoMsg(403).trimmed());
  Label_Note->setText(SpanivoMsg(1313));
  Label_Melodic->setText(QString());
  // The table's headers and cell hints follow a change of language too.
  if (table_ && (table_->Grid.OpenHint != SpanivoMsg(67) || table_->Grid.ClosedHint != SpanivoMsg(68))) {
    // The stored hints double as a record of the language the table was last written in. They are
    // renewed here so that the next Relabel() finds them equal and spares the table a new layout.
    table_->Grid.OpenHint = SpanivoMsg(67);
    table_->Grid.ClosedHint = SpanivoMsg(68);
    table_->SetTexts();
    RelayoutTable();
  }
  RelabelParts();
  LayoutButtons();
}

// Applies the menu a table asks for. The indices follow the items' names: 1 to 6 are Pop1 to Pop6,
// 8 to 12 are N8 to N12, and 7 is not read. Captions matter beyond display, because the handlers
// of Pop3 and Pop6 compare them.
void TForm_Spanivo::SetPopup(const TTablePopup& popup) {
  QAction* items[] = {nullptr, Pop1, Pop2, Pop3, Pop4, Pop5, Pop6};
  for (int i = 1; i <= 6; ++i) {
    items[i]->setVisible(popup.Visible[static_cast<size_t>(i)]);
    items[i]->setText(popup.Captions[static_cast<size_t>(i)]);
  }
  QAction* separators[] = {N8, N9, N10, N11, N12};
  // The array starts at N8, so index 10 reads SeparatorVisible[10] and sets separators[2], which
  // is N10.
  for (int i = 8; i <= 12; ++i) separators[i - 8]->setVisible(popup.SeparatorVisible[static_cast<size_t>(i)]);
  tablePopupOpens_ = popup.AutoPopup;
}

void TForm_Spanivo::PopupAt(const QPoint& global) {
  // The table opens its menu over its cells only, and never an empty one.
  if (!table_ || paused_ || !tablePopupOpens_) return;
  // Separators are left out of the test, so a menu whose only visible entries are separators
  // counts as empty.
  const QList<QAction*> items = PopupMenu1->actions();
  if (std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isVisible() && !a->isSeparator(); }))
    return;
  PopupMenu1->PopupFrom(this, global);
}

TForm_Midi_SetUp* TForm_Spanivo::MidiSetup() const { return midiSetup_.data(); }

// The instrument and volume set-up, on the output of the table's engine; one
// at a time.
void TForm_Spanivo::OpenMidiSetup() {
  TSpanivo* e = Engine();
  if (!e) return;
  if (midiSetup_) {
    midiSetup_->activateWindow();
    return;
  }
  EnsureDeviceBeforeSound();
  // The table is tested again after EnsureDeviceBeforeSound() and before e is used, because e is
  // the engine of that table and was fetched before the call.
  if (!table_) return;
  // MidiOut is read only now, so the dialog gets the output as EnsureDeviceBeforeSound() left it.
  // Both get() calls lend the objects; their owners keep them and must outlast the dialog's use of
  // them.
  auto* setup = new TForm_Midi_SetUp(this, settings_.Instrument, e->MidiOut.get(), handle_, midiSetupEngine_.get());
  midiSetup_ = setup;
  MidiSetupDialog = setup;
  // show() does not wait for the dialog to close, so this method can be called again while it is
  // open; the test of midiSetup_ above then brings the open one forward.
  setup->show();
}
}  // namespace vocaris
