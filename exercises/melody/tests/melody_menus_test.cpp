// The melody window's settings menus as the pupil uses them: each item opens
// its dialog (found among the open windows and driven like the pupil would, or
// answered through the scripted dialog seam when it is modal), and what the
// dialog gives back reaches the generator, the canvas and the settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <cmath>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSlider>
#include <atomic>
#include <memory>

#include "controls/bouton.h"
#include "controls/melo_buttons.h"
#include "controls/ctrl_params.h"
#include "controls/tests/control_test_support.h"
#include "exercises/melody/interval_selection_dialog.h"
#include "exercises/melody/ledger_lines_dialog.h"
#include "exercises/melody/melody_canvas.h"
#include "exercises/melody/melody_generators.h"
#include "exercises/melody/melody_range_dialog.h"
#include "notation/pitch_naming.h"
#include "exercises/melody/melody_window.h"
#include "exercises/melody/melody_window_links.h"
#include "exercises/melody/reference_note_dialog.h"
#include "exercises/melody/scale_dialog.h"
#include "exercises/melody/staff_system.h"
#include "exercises/melody/vocal_range.h"
#include "exercises/melody/voice_overlap_dialog.h"
#include "shell/testing/pupil_session.h"
#include "shell/soft_sound_windows.h"
#include "shell/staves_dialog.h"
#include "sound/pseudo_midi_sound.h"
#include "platform/audio_out.h"
#include <QColorDialog>
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "foundation/language.h"
#include "platform/midi_out.h"
#include "sound/midi_out.h"
#include "sound/frequency.h"
#include "sound/dx_sound.h"
#include "sound/wave_to_midi.h"
#include "platform/audio_in.h"
#include "platform/registry.h"
#include "platform/testing/sung_voice.h"
#include "platform/testing/test_env.h"
#include "shell/midi_setup.h"
#include "shell/main_window.h"
#include "platform/window_messages.h"
#include "shell/filter_window.h"
#include "shell/program_windows.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Settle;

template <typename T>
T* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<T*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class MelodyMenus : public testing::TPupilSession {
protected:
  MelodyMenus()
      : TPupilSession({"Bruno"}, TModule::Melody, RegisterMelodyWindow,
                      [] { return static_cast<QWidget*>(Form_Cantabo); }) {}
  TForm_Cantabo* Open(TForm_Vocaris& main, int choice) {
    TForm_Cantabo* w = testing::OpenExerciseBlock(main, kMelodyBlock, Form_Cantabo);
    if (!w) return nullptr;
    PointAndClick(w->StartButtons[static_cast<size_t>(choice)]);
    Settle();
    return w;
  }
};

// The window with one of its menus dropped down, as the pupil sees it.
void SaveMenuShot(TForm_Cantabo* w, QMenu* menu, const QString& name) {
  QImage shot = w->grab().toImage();
  const QRect item = w->menuBar()->actionGeometry(menu->menuAction());
  menu->ensurePolished();
  menu->adjustSize();
  const QPoint at = w->menuBar()->mapTo(w, item.bottomLeft());
  QPainter p(&shot);
  p.drawPixmap(at, menu->grab());
  p.end();
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  ASSERT_TRUE(shot.save(::vocaris::testing::ScreenshotFolder() + "/" + name));
}

TEST_F(MelodyMenus, TheConfigurationMenuComesWithTheExerciseInBothLanguages) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Canvas(), nullptr);
  EXPECT_TRUE(w->SetUp1->menuAction()->isVisible());
  EXPECT_FALSE(w->Menu_Overlap->isVisible());  // one voice
  EXPECT_TRUE(w->FramePresets[w->Settings().FrameColour]->isChecked());
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    EXPECT_EQ(w->Tonalite1->text(), GetMessageText(136));
    EXPECT_EQ(w->SetUp1->title(), GetMessageText(123));
    EXPECT_EQ(w->FramePresets[4]->text(), GetMessageText(152));
    ASSERT_NO_FATAL_FAILURE(SaveMenuShot(w, w->SetUp1, language == 1 ? "cantabo_menus_en.png" : "cantabo_menus_fr.png"));
    ASSERT_NO_FATAL_FAILURE(
        SaveMenuShot(w, w->visual, language == 1 ? "cantabo_display_menu_en.png" : "cantabo_display_menu_fr.png"));
  }
}

TEST_F(MelodyMenus, DisplayAndCommandItemsReachTheCanvas) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  TMeloCadre* c = w->Canvas();
  ASSERT_NE(c, nullptr);
  // Frame presets: the canvas takes the scheme, the settings keep it.
  for (int preset : {3, 2, 4, 1}) {
    w->FramePresets[static_cast<size_t>(preset)]->trigger();
    EXPECT_EQ(c->ColourScheme, preset);
    EXPECT_EQ(w->Settings().FrameColour, preset);
    EXPECT_TRUE(w->FramePresets[static_cast<size_t>(preset)]->isChecked());
  }
  w->ModeVoir->trigger();
  EXPECT_TRUE(c->ScaleLabelShown);
  EXPECT_FALSE(c->ScaleLine1.isEmpty());
  w->ModeVoir->trigger();
  EXPECT_FALSE(c->ScaleLabelShown);
  // Adaptator, diatonic tolerance and the unlocked note count.
  w->Adaptor1->setChecked(true);
  EXPECT_TRUE(w->Generator()->Adaptator);
  EXPECT_TRUE(w->Settings().Adaptor);
  w->MenuDiatonicTolerance->setChecked(true);
  EXPECT_EQ(c->MonoEngine()->DiatonicTolerance, 50);
  w->MenuDiatonicTolerance->setChecked(false);
  EXPECT_EQ(c->MonoEngine()->DiatonicTolerance, 0);
  w->CSizeNote1->Lock();
  EXPECT_FALSE(w->CSizeNote1->Plus1()->isVisible());
  w->Taille1->trigger();
  EXPECT_TRUE(w->CSizeNote1->Plus1()->isVisible());
  // A grand staff and back to one staff.
  EXPECT_TRUE(w->System2->menuAction()->isVisible());
  w->double1->trigger();
  EXPECT_TRUE(w->Settings().DoubleStaff);
  EXPECT_EQ(w->Settings().StaffCount, 2);
  EXPECT_EQ(c->RowCount, 2);
  EXPECT_TRUE(c->Linked);
  EXPECT_TRUE(w->double1->isChecked());
  w->Simple->trigger();
  EXPECT_FALSE(w->Settings().DoubleStaff);
  EXPECT_EQ(c->RowCount, 1);
  EXPECT_FALSE(c->Linked);
  const bool echo = c->EchoPlayedNotes;
  EXPECT_EQ(w->Muet->isChecked(), !echo);
  w->Muet->trigger();
  EXPECT_EQ(c->EchoPlayedNotes, !echo);
  w->Muet->trigger();
  EXPECT_EQ(c->EchoPlayedNotes, echo);
}

TEST_F(MelodyMenus, ModelessDialogsGiveTheirChoiceBackAndTheirItemReturns) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  TMelodyGenerator* g = w->Generator();
  ASSERT_NE(g, nullptr);

  // Scale: a whole-tone kind (no key) chosen and applied.
  w->Tonalite1->trigger();
  Settle();
  EXPECT_FALSE(w->Tonalite1->isEnabled());
  TForm_Gamme* scale = OpenDialog<TForm_Gamme>();
  ASSERT_NE(scale, nullptr);
  scale->ChooseKind(6);
  scale->BitBtn_OKClick();
  Settle();
  EXPECT_EQ(g->ScaleKind, 6);
  EXPECT_EQ(w->Settings().ScaleKind, 6);
  if (TForm_Gamme* still = OpenDialog<TForm_Gamme>()) still->close();
  Settle();
  SendWindowMessage(w->Handle(), MsgScaleDialogDone, 0, 0);
  EXPECT_TRUE(w->Tonalite1->isEnabled());

  // Ledger lines: six above, one below.
  w->Lines->trigger();
  Settle();
  TForm_Lines* lines = OpenDialog<TForm_Lines>();
  ASSERT_NE(lines, nullptr);
  lines->LineSup->Edit->setText("6");
  lines->LineInf->Edit->setText("1");
  lines->BitBtn_AppliquerClick();
  Settle();
  EXPECT_EQ(w->Settings().LedgerAbove, 6);
  EXPECT_EQ(w->Settings().LedgerBelow, 1);
  EXPECT_EQ(w->Canvas()->LedgerAbove, 6);
  EXPECT_EQ(w->Canvas()->LedgerBelow, 1);
  if (TForm_Lines* still = OpenDialog<TForm_Lines>()) still->close();
  Settle();

  // Interval selection: applied, the item comes back.
  w->ISelect->trigger();
  Settle();
  EXPECT_FALSE(w->ISelect->isEnabled());
  TForm_Inter_Select* sel = OpenDialog<TForm_Inter_Select>();
  ASSERT_NE(sel, nullptr);
  sel->BitBtn2Click();
  Settle();
  Settle();
  EXPECT_TRUE(w->ISelect->isEnabled());

  // Tuning fork: the item is off while the dialog is open, also from the
  // fork's right button.
  w->SPDiapason->trigger();
  Settle();
  EXPECT_FALSE(w->SPDiapason->isEnabled());
  TForm_SetNote* fork = OpenDialog<TForm_SetNote>();
  ASSERT_NE(fork, nullptr);
  fork->BitBtnAnnulerClick();
  Settle();
  Settle();
  EXPECT_TRUE(w->SPDiapason->isEnabled());
  w->Canvas()->Hooks.TuningForkDialog();
  Settle();
  EXPECT_FALSE(w->SPDiapason->isEnabled());
  if (TForm_SetNote* again = OpenDialog<TForm_SetNote>()) again->BitBtnAnnulerClick();
  Settle();
  Settle();
  EXPECT_TRUE(w->SPDiapason->isEnabled());
}

TEST_F(MelodyMenus, TheRangeDialogSetsTheMelodysRangeAndTheStoredRecord) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  TMelodyGenerator* g = w->Generator();
  ASSERT_NE(g, nullptr);
  bool itemOffWhileOpen = false;
  testing::Dialogs().SetDialogHandler([&](QDialog& dialog) {
    itemOffWhileOpen = !w->Tessiture1->isEnabled();
    auto& d = static_cast<TForm_Ambitus&>(dialog);
    d.Keys.LowKey = static_cast<uint8_t>(NoteToDiatonicStepSharp(55));
    d.Keys.HighKey = static_cast<uint8_t>(NoteToDiatonicStepFlat(76));
    d.BitBtnAppliquerClick();
    return d.result();
  });
  w->Tessiture1->trigger();
  testing::Dialogs().SetDialogHandler(nullptr);
  Settle();
  EXPECT_TRUE(itemOffWhileOpen);
  EXPECT_TRUE(w->Tessiture1->isEnabled());
  EXPECT_EQ(w->Settings().RangeLow(), g->RangeLow);
  EXPECT_EQ(w->Settings().RangeHigh(), g->RangeHigh);
  EXPECT_GE(g->RangeLow, 55);
  EXPECT_LE(g->RangeHigh, 76);
  EXPECT_EQ(w->Settings().Record[7], g->RangeLow);
  EXPECT_EQ(w->Settings().Record[8], g->RangeHigh);
}

TEST_F(MelodyMenus, TheVoiceOverlapReachesTheVoices) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scTrio);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Canvas(), nullptr);
  EXPECT_TRUE(w->Menu_Overlap->isVisible());
  const int before = w->Settings().VoiceOverlap;
  testing::Dialogs().SetDialogHandler([](QDialog& dialog) {
    auto& d = static_cast<TForm_VoiceOverlap&>(dialog);
    d.TrackBar1->setValue(d.TrackBar1->value() + 2);
    d.reject();
    return d.result();
  });
  w->Menu_Overlap->trigger();
  testing::Dialogs().SetDialogHandler(nullptr);
  EXPECT_EQ(w->Settings().VoiceOverlap, before + 2);
  EXPECT_EQ(w->Canvas()->VoiceOverlap, before + 2);
  EXPECT_EQ(w->Canvas()->PolyEngine()->Overlap, before + 2);
}

// The device menu on recording devices: a device that opens becomes the
// stored one; one that will not open leaves the previous one playing.
TEST_F(MelodyMenus, TheDeviceChoiceMovesTheMelodyToTheChosenOutput) {
  auto a = std::make_shared<TRecordingMidiDevice>("Synth A");
  auto b = std::make_shared<TRecordingMidiDevice>("Port B");
  auto c = std::make_shared<TRecordingMidiDevice>("Port C");
  c->SetOpenFails(true);
  SetMidiOutDevices({a, b, c});
  {
    TForm_Vocaris main;
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
    ASSERT_NE(w, nullptr);
    TMelodyGenerator* g = w->Generator();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(w->ComboBox1->count(), 3);
    w->Changer1->trigger();
    EXPECT_TRUE(w->ComboBox1->isVisible());
    EXPECT_TRUE(w->Button_Combo->isVisible());
    // The hide button sits next to the list, never over it, and shows its caption whole.
    EXPECT_FALSE(w->Button_Combo->geometry().intersects(w->ComboBox1->geometry()));
    EXPECT_GE(w->Button_Combo->height(), w->Button_Combo->sizeHint().height());
    EXPECT_GE(w->Button_Combo->width(), w->Button_Combo->sizeHint().width());
    EXPECT_TRUE(w->Button_Combo->parentWidget()->rect().contains(w->Button_Combo->geometry()));
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    w->grab().save(::vocaris::testing::ScreenshotFolder() + "/cantabo_device_list_fr.png");

    emit w->ComboBox1->activated(1);
    EXPECT_GT(b->OpenCount(), 0);
    EXPECT_EQ(g->MidiOut->DeviceName, "Port B");
    EXPECT_EQ(w->ComboBox1->currentText(), "Port B");
    EXPECT_EQ(g->LastNote, g->RangeLow + 2);
    {
      TRegistry reg(RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
      EXPECT_EQ(reg.ReadInteger("MidiOutDevice").value_or(-1), 1);
    }

    TDialogScript script;
    script.QueueAnswer(mrOk);
    emit w->ComboBox1->activated(2);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_TRUE(script.ShownTexts().first().contains(GetMessageText(16)));
    EXPECT_EQ(w->ComboBox1->currentText(), "Port B");
    EXPECT_EQ(g->MidiOut->DeviceName, "Port B");
    {
      TRegistry reg(RegistryRoot::CurrentUser);
      ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
      EXPECT_EQ(reg.ReadInteger("MidiOutDevice").value_or(-1), 1);
    }
    // The melody plays on the new device.
    b->Clear();
    g->MidiOut->NoteOn(60);
    bool noteOn = false;
    for (uint32_t m : b->Messages()) noteOn = noteOn || (m & 0xF0) == 0x90;
    EXPECT_TRUE(noteOn);

    w->Button_Combo->click();
    EXPECT_FALSE(w->ComboBox1->isVisible());
  }
  Settle();
  ResetMidiOutDevices();
}

// The set-up window opens once, modeless, on the generator's output; the
// program it gives back goes to the voices.
TEST_F(MelodyMenus, TheSetUpWindowAndTheInstrumentsOfTheVoices) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  w->SetUp->trigger();
  Settle();
  auto* setup = dynamic_cast<TForm_Midi_SetUp*>(w->MidiSetup());
  ASSERT_NE(setup, nullptr);
  EXPECT_TRUE(setup->isVisible());
  w->SetUp->trigger();
  EXPECT_EQ(w->MidiSetup(), setup);
  SendWindowMessage(w->Handle(), MsgMidiSetupClosed, 40, 0);
  EXPECT_EQ(w->Settings().MelodyInstrument, 40);
  EXPECT_EQ(w->Canvas()->MonoEngine()->MelodyProgram, 40);
  SendWindowMessage(w->Handle(), MsgMidiSetupClosed, 12, 5);  // cancelled
  EXPECT_EQ(w->Settings().MelodyInstrument, 40);
  setup->close();
  Settle();
  w->close();
  Settle();
  Settle();

  // Two voices: a program for voice 2 goes to slot 4; the defaults.
  w = Open(main, TForm_Cantabo::scDuo);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->instrumentdefault->isVisible());
  SendWindowMessage(w->Handle(), MsgMidiSetupClosed, 33, 2);
  EXPECT_EQ(w->Settings().VoiceInstruments[4], 33);
  SendWindowMessage(w->Handle(), MsgMidiSetupClosed, 20, 1);
  EXPECT_EQ(w->Settings().VoiceInstruments[1], 20);
  w->instrumentdefault->trigger();
  EXPECT_EQ(w->Settings().VoiceInstruments, (std::array<uint8_t, 5>{0, 72, 43, 16, 43}));
}

TEST_F(MelodyMenus, TemperamentAndTheReadingBoxes) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMidi);
  ASSERT_NE(w, nullptr);
  TMeloCadre* c = w->Canvas();
  ASSERT_NE(c, nullptr);
  const uint8_t before = TuningSystem;
  EXPECT_TRUE(w->TemperamentItems[before]->isChecked());
  for (int t : {0, 1, 2}) {
    w->TemperamentItems[static_cast<size_t>(t)]->trigger();
    EXPECT_EQ(TuningSystem, t);
  }
  SetTuningSystem(before);
  ASSERT_NE(w->CTranspose1, nullptr);
  ASSERT_NE(w->CMaskNote1, nullptr);
  EXPECT_TRUE(w->CTranspose1->isVisible());
  EXPECT_FALSE(w->CTranspose1->geometry().intersects(w->CSizeNote1->geometry()));
  EXPECT_FALSE(w->CMaskNote1->geometry().intersects(w->CTranspose1->geometry()));
  w->CTranspose1->SetTranspose(-2);
  EXPECT_EQ(c->Transposition, -2);
  w->CMaskNote1->SetMaskNote(2);
  EXPECT_EQ(c->MaskCount, 2);
  EXPECT_EQ(w->Settings().Advance, 2);
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    EXPECT_EQ(w->TemperamentItems[1]->text(), GetMessageText(848));
    ASSERT_NO_FATAL_FAILURE(
        SaveMenuShot(w, w->Priphrique1, language == 1 ? "cantabo_reading_menus_en.png" : "cantabo_reading_menus_fr.png"));
  }
}

// Every menu of a reading, dropped down, in both languages; then the items
// the readings add open their dialogs, and what the dialogs give back stays.
TEST_F(MelodyMenus, EveryMenuOfAReadingAndTheDialogsOfItsItems) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMidi);
  ASSERT_NE(w, nullptr);
  TMeloCadre* c = w->Canvas();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(w->TVocale->isVisible());
  EXPECT_TRUE(w->TInstrumentale->isVisible());
  EXPECT_EQ(w->ASL_Menu->isVisible(), AudioOutAvailable());
  EXPECT_EQ(w->HelpContext(), 3000);
  for (uint8_t language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    EXPECT_EQ(w->Systeme1->text(), GetMessageText(135));
    EXPECT_EQ(w->TVocale->text(), GetMessageText(798));
    EXPECT_EQ(w->TInstrumentale->text(), GetMessageText(1317));
    EXPECT_EQ(w->PageColor1->text(), GetMessageText(1314));
    EXPECT_EQ(w->Menuvolumes->text(), GetMessageText(199) + " " + GetMessageText(851));
    const QString lang = language == 1 ? "en" : "fr";
    int n = 0;
    for (QMenu* m : {w->Fichier1, w->Rendu1, w->SetUp1, w->visual, w->Commandes1, w->Priphrique1, w->Aide1})
      ASSERT_NO_FATAL_FAILURE(SaveMenuShot(w, m, QString("cantabo_menu%1_%2.png").arg(++n).arg(lang)));
    // The colours sub-menu, beside the display menu.
    ASSERT_NO_FATAL_FAILURE(SaveMenuShot(w, w->Colors, QString("cantabo_menu_colours_%1.png").arg(lang)));
  }

  // The help items: the context page (F1), the exercise's contents, the program's help.
  {
    const QString folder = HelpFolder(CurrentHelpFileName());
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"/3000.html", "/3001.html", "/11.html"}) {
      QFile f(folder + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("<p>help</p>");
    }
    THelpRecorder help;
    w->ContexteF11->trigger();
    w->Sommaire1->trigger();
    w->Vocaris2->trigger();
    ASSERT_EQ(help.Requests().size(), 3);
    const QString file = CurrentHelpFileName();
    EXPECT_EQ(help.Requests()[0], (THelpRequest{THelpRequest::Page, HelpTopicPage(file, 3000)}));
    EXPECT_EQ(help.Requests()[1], (THelpRequest{THelpRequest::Page, HelpTopicPage(file, 3001)}));
    EXPECT_EQ(help.Requests()[2], (THelpRequest{THelpRequest::Page, HelpTopicPage(file, 11)}));
    EXPECT_EQ(w->ContexteF11->shortcut(), QKeySequence(Qt::Key_F1));
  }

  TDialogScript script;
  QString seen;
  script.SetDialogHandler([&](QDialog& d) -> int {
    if (auto* r = dynamic_cast<TForm_Ambitus*>(&d)) {
      seen += "range ";
      EXPECT_TRUE(r->InstrumentalMode);
      // Low limit on C4 (step 24) with the left button, high on G5 (step 35) with the right.
      const double y = r->Keyboard->height() - 6;
      // Each limit is set when the dialog opens: the first click clears it.
      for (int i = 0; i < 2; ++i) PointAndClick(r->Keyboard, QPointF(24 * 9 + 4, y), Qt::LeftButton);
      for (int i = 0; i < 2; ++i) PointAndClick(r->Keyboard, QPointF(35 * 9 + 4, y), Qt::RightButton);
      r->BitBtnAppliquerClick();
      return r->result();
    }
    if (auto* v = dynamic_cast<TForm_Vocal_Ambitus*>(&d)) {
      seen += "vocal ";
      v->BitBtnAppliquerClick();
      return v->result();
    }
    if (dynamic_cast<TForm_System*>(&d)) {
      seen += "staves ";
      return 0;
    }
    if (auto* cd = dynamic_cast<QColorDialog*>(&d)) {
      seen += "colour ";
      cd->setCurrentColor(QColor(200, 200, 200));
      return QDialog::Accepted;
    }
    if (auto* soft = dynamic_cast<TForm_PseudoMidsetUp*>(&d)) {
      seen += "soft ";
      soft->TrackBar1->setValue(64);
      soft->TrackBar2->setValue(30);
      return mrIgnore;
    }
    return 0;
  });

  w->TInstrumentale->trigger();
  EXPECT_TRUE(w->TInstrumentale->isEnabled());
  EXPECT_EQ(w->Settings().InstrumentalRange & 0xFF, 60);
  EXPECT_EQ(w->Settings().InstrumentalRange >> 8, 79);
  // The melody's range follows, on the scale (C major).
  EXPECT_EQ(w->Generator()->RangeLow, 60);
  EXPECT_EQ(w->Generator()->RangeHigh, 79);

  w->Settings().VocalRange = 55 | (72 << 8);
  w->TVocale->trigger();
  EXPECT_TRUE(w->TVocale->isEnabled());
  EXPECT_GE(w->Generator()->RangeLow, 55);
  EXPECT_LE(w->Generator()->RangeHigh, 72);

  w->Systeme1->trigger();
  EXPECT_TRUE(w->Systeme1->isEnabled());

  w->PageColor1->trigger();
  EXPECT_EQ(c->PageColour, QColor(200, 200, 200));
  EXPECT_EQ(c->DotColour, QColor(0xFF, 0xAA, 0x95));  // a grey page's highlight
  EXPECT_EQ(HighlightForPageColour(0xE3E3F7), 0xDD383Du);  // the red frame's page
  script.SetDialogHandler([&](QDialog& d) -> int {
    if (auto* cd = dynamic_cast<QColorDialog*>(&d)) {
      cd->setCurrentColor(QColor(0, 0, 128));
      return QDialog::Accepted;
    }
    return 0;
  });
  w->GraphColor1->trigger();
  EXPECT_EQ(c->LineColour, QColor(0, 0, 128));
  EXPECT_EQ(seen, "range vocal staves colour ");

  if (AudioOutAvailable()) {
    // Nothing stored: every output is marked for the software sound.
    EXPECT_TRUE(w->ASL_Menu->isChecked());
    EXPECT_TRUE(c->SoftSynthOn);
    w->ASL_Menu->trigger();
    EXPECT_FALSE(c->SoftSynthOn);
    EXPECT_EQ(ReadAslDeviceMask() & 1u, 0u);  // output 0 no longer marked
    w->ASL_Menu->trigger();
    EXPECT_TRUE(c->SoftSynthOn);
    EXPECT_EQ(ReadAslDeviceMask() & 1u, 1u);
    EXPECT_TRUE(w->Menuvolumes->isEnabled());
    script.SetDialogHandler([](QDialog& d) -> int {
      if (auto* soft = dynamic_cast<TForm_PseudoMidsetUp*>(&d)) {
        soft->TrackBar1->setValue(64);
        soft->TrackBar2->setValue(30);
        return mrIgnore;
      }
      return 0;
    });
    w->Menuvolumes->trigger();
    EXPECT_EQ(w->Settings().SoftNoteVolume, 64);
    EXPECT_EQ(w->Settings().SoftClickVolume, 30);
    w->ASL_Menu->trigger();
    EXPECT_FALSE(c->SoftSynthOn);
  }
}

// A clef changed on the staves reaches the settings and the stored record:
// the lower staff of a grand staff is the lowest (Clef4, byte 2), the third
// of four staves Clef3 (byte 4).
TEST_F(MelodyMenus, AChangedClefReachesTheSettingsAndTheRecord) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  w->SetStaffCount(2);
  SendWindowMessage(w->Handle(), MsgClefChanged, 2, 7);
  EXPECT_EQ(w->Settings().Clef4, 7);
  EXPECT_EQ(w->Settings().Record[2], 7);
  w->close();
  Settle();
  Settle();
  w = Open(main, TForm_Cantabo::scQuattro);
  ASSERT_NE(w, nullptr);
  SendWindowMessage(w->Handle(), MsgClefChanged, 3, 6);
  EXPECT_EQ(w->Settings().Clef3, 6);
  EXPECT_EQ(w->Settings().Record[4], 6);
  // Two voices: the second staff is the lowest.
  w->close();
  Settle();
  Settle();
  w = Open(main, TForm_Cantabo::scDuo);
  ASSERT_NE(w, nullptr);
  SendWindowMessage(w->Handle(), MsgClefChanged, 2, 5);
  EXPECT_EQ(w->Settings().Clef4, 5);
}

// A voice-like tone with a few harmonics (note 0: silence).
TCaptureGenerator Singer(std::vector<std::pair<double, double>> parts) {
  auto position = std::make_shared<int64_t>(0);
  return [parts, position](float* out, int count, int rate) {
    for (int i = 0; i < count; ++i, ++*position) {
      double t = double(*position) / rate;
      double value = 0;
      for (const auto& [note, seconds] : parts) {
        if (t < seconds) {
          if (note > 0) {
            const double phase = 2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12) * t;
            value = 0.5 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
          }
          break;
        }
        t -= seconds;
      }
      out[i] = static_cast<float>(value);
    }
  };
}

// The sung reading: the window takes the shared detector for its canvas, the
// sung note lands in the answer row, and the detector goes back at the end.
TEST_F(MelodyMenus, ASungReadingListensThroughTheDetectorAndWritesTheSungNote) {
  SetTuningSystem(0);
  SetCaptureSource(Singer({{0, 0.5}, {62, 60}}), 4.0, true);
  {
    TForm_Vocaris main;
    if (!SharedAudioCaptureAvailable) GTEST_SKIP() << "no capture";
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scSung);
    ASSERT_NE(w, nullptr);
    TMeloCadre* c = w->Canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->ReadingMode);
    EXPECT_EQ(w->AnswerMode(), 4);
    ASSERT_NE(c->PitchDetector, nullptr);
    EXPECT_EQ(c->PitchDetector, SharedWaveToMidi());
    EXPECT_TRUE(c->PitchDetector->HasCapture());
    PointAndClick(w->CommandButton);
    c->WaitingForStart = false;
    c->TickIndex = 1;
    QElapsedTimer t;
    t.start();
    auto written = [c] {
      TStaffs::TAnswers a{};
      c->Staffs()->ReadStaffAnswers(2, a);
      return int(a[1]);
    };
    while (written() == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(written(), 62);
    // The filter window serves this window; its item shows and hides it.
    ASSERT_NE(FilterForm(), nullptr);
    EXPECT_EQ(FilterForm()->OwnerWindow(), w->Handle());
    EXPECT_TRUE(w->Filtre->isVisible());
    const bool shown = FilterForm()->isVisible();
    w->Filtre->trigger();
    EXPECT_EQ(FilterForm()->isVisible(), !shown);
    EXPECT_EQ(w->Filtre->isChecked(), !shown);
    w->close();
    Settle();
    Settle();
    EXPECT_EQ(SharedWaveToMidi(), nullptr);
    EXPECT_EQ(FilterFormUseCount(), 0);
  }
  SetTuningSystem(2);
}

// A whole sung session: the singer (a synthesised voice through the test
// capture source) follows the reading, note by note on the beat, from the
// count-in to the end; the run is checked and marked, and the result is a
// sung session with every note right.
TEST_F(MelodyMenus, AWholeSungSessionIsMarked) {
  SetTuningSystem(0);
  auto sung = std::make_shared<std::atomic<int>>(0);
  SetCaptureSource(testing::LiveSinger(sung), 1.0);
  {
    TForm_Vocaris main;
    if (!SharedAudioCaptureAvailable) GTEST_SKIP() << "no capture";
    TForm_Cantabo* w = Open(main, TForm_Cantabo::scSung);
    ASSERT_NE(w, nullptr);
    TMeloCadre* c = w->Canvas();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->PitchDetector, nullptr);
    TCantabo* m = c->MonoEngine();
    ASSERT_NE(m, nullptr);
    // The melody lies in the voice's range.
    EXPECT_EQ(m->RangeLow, w->Settings().VocalRange & 0xFF);
    EXPECT_LE(m->RangeHigh, w->Settings().VocalRange >> 8);
    w->CTempo1->SetTempo(80);
    w->CTempo1->OnChange(*w->CTempo1);
    // No waiting for a first sung note: the run starts with the command.
    w->MicroStart->setChecked(false);
    // The melody is shown; the answer button starts the run.
    PointAndClick(w->CommandButton);
    ASSERT_TRUE(w->AnswerButton->isVisible());
    PointAndClick(w->AnswerButton);
    Settle();
    ASSERT_TRUE(c->Playing);
    const int n = c->NoteCount;
    ASSERT_GE(n, 3);
    std::vector<int> melody;
    for (int k = 1; k <= n; ++k) melody.push_back(m->MelodyNotes[static_cast<size_t>(k)]);
    QElapsedTimer t;
    t.start();
    while (!(c->TickIndex == n + 1 && !c->Playing) && t.elapsed() < 60000) {
      const int tick = c->TickIndex;
      // The singer sings the note of the beat, and is silent in the count-in.
      sung->store(tick >= 1 && tick <= n ? melody[static_cast<size_t>(tick - 1)] : 0);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    sung->store(0);
    ASSERT_EQ(c->TickIndex, n + 1);
    Settle();
    TStaffs::TAnswers answers{};
    c->Staffs()->ReadStaffAnswers(2, answers);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(answers[static_cast<size_t>(k)], melody[static_cast<size_t>(k - 1)]) << k;
    w->FillResultRecord();
    const TResultat& r = w->Results();
    EXPECT_EQ(r.SessionName, "Cantabo vocal");
    EXPECT_EQ(r.Answers, n);
    EXPECT_EQ(r.WrongAnswers, 0);
    EXPECT_EQ(r.Mark, 20);
    EXPECT_FALSE(r.Saved);
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    w->grab().save(::vocaris::testing::ScreenshotFolder() + "/cantabo_sung_session_fr.png");
    w->close();
    Settle();
    Settle();
  }
  SetTuningSystem(2);
}

// A window manager maximises the window after the exercise has started: the
// staff is drawn again at its new size, every line straight from the clef to
// the last note cell.
TEST_F(MelodyMenus, TheStaffIsDrawnStraightAgainWhenTheWindowIsResizedAfterStart) {
  TForm_Vocaris main;
  TForm_Cantabo* w = Open(main, TForm_Cantabo::scMono);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Canvas(), nullptr);
  for (const QSize size : {QSize(1280, 870), QSize(700, 500)}) {
    w->resize(size);
    Settle();
    TStaffs* staffs = w->Canvas()->Staffs();
    ASSERT_NE(staffs, nullptr);
    const QImage image = w->Canvas()->grab().toImage();
    for (int c = 1; c <= staffs->ColumnCount; ++c) {
      const TNoteGraph* column = staffs->Columns[1][static_cast<size_t>(c)].get();
      ASSERT_TRUE(column && column->Staff);
      const QWidget* staff = column->Staff;
      const QPoint middle = staff->mapTo(w->Canvas(), QPoint(staff->width() / 2, 0));
      for (int k = 0; k < 5; ++k) {
        const int y = staffs->StaffTop[1] + k * staffs->Interline();
        EXPECT_EQ(QColor(image.pixel(middle.x(), y)), staffs->LineColour)
            << size.width() << " wide, cell " << c << ", line " << k + 1;
      }
    }
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    w->grab().save(::vocaris::testing::ScreenshotFolder() +
                   QStringLiteral("/cantabo_resized_%1.png").arg(size.width()));
  }
}

}  // namespace
}  // namespace vocaris

