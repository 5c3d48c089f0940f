#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/local_channel.h"
#include "platform/midi_out.h"
#include "platform/mm_timer.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/testing/help_pages.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "sound/midi_out.h"
#include "sound/tests/sound_test_support.h"
#include "soundtest/init_midi_out.h"
#include "soundtest/instrument_test.h"
#include "soundtest/metronome.h"
#include "soundtest/no_sound.h"
#include "soundtest/sonoprobe_messages.h"
#include "soundtest/synchro_test.h"

namespace vocaris {
namespace {

using testing::Dialogs;

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Shot(QWidget& w, const QString& name) {
  QDir().mkpath(testing::ScreenshotFolder());
  Settle();
  w.grab().save(testing::ScreenshotFolder() + "/sonoprobe_" + name + ".png");
}

// No visible text of the window is cut: buttons and boxes hold their
// captions, labels their text.
void ExpectNothingClipped(QWidget& window, const QString& where) {
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_LE(b->sizeHint().width(), b->width() + 1) << where.toStdString() << " " << b->text().toStdString();
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
      EXPECT_LE(needed, l->height() + 1) << where.toStdString() << " " << l->text().toStdString();
      if (!l->wordWrap()) {
        EXPECT_LE(l->sizeHint().width(), l->width() + 1) << where.toStdString();
      }
    }
  }
}

constexpr uint32_t NoteOn(uint8_t note, uint8_t channel) { return (127u << 16) | (uint32_t(note) << 8) | 0x90u | channel; }

class SonoprobeWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The training program lies beside the sound test program.
    QFile training(CompanionPath("Vocaris.exe"));
    ASSERT_TRUE(training.open(QIODevice::WriteOnly));
    SetSonoprobeLanguage(0);
  }
  void TearDown() override {
    SetSonoprobeLanguage(0);
    TForm_synchrotest::AslTestKept = false;
  }
  static void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    // Radio buttons and check boxes answer on their mark and caption only.
    const bool marked = qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, marked ? QPoint(8, w->height() / 2) : w->rect().center());
  }
  static std::optional<int> Stored(const char* name) {
    TRegistry reg(RegistryRoot::CurrentUser);
    if (!reg.OpenKeyReadOnly("Software\\Vocaris")) return std::nullopt;
    return reg.ReadInteger(name);
  }
};

TEST_F(SonoprobeWindow, ScreenshotsOfEveryWindowInBothLanguages) {
  for (uint8_t language : {0, 1}) {
    SetSonoprobeLanguage(language);
    const QString suffix = language == 1 ? "_en" : "_fr";
    for (bool directSound : {true, false}) {
      TForm_InitMidiOut main(nullptr, directSound);
      ASSERT_TRUE(main.Created());
      main.show();
      Settle();
      ExpectNothingClipped(main, "main" + suffix);
      EXPECT_EQ(main.windowTitle(), LanguageMidiOut(131));
      EXPECT_EQ(main.Label1->text(), Lines(LanguageMidiOut(130) + " 2 " + LanguageMidiOut(122) + " " +
                                           LanguageMidiOut(124) + LanguageMidiOut(126)));
      if (!directSound) {
        EXPECT_EQ(main.Button6->text(), LanguageMidiOut(129));
        EXPECT_FALSE(main.Button6->isEnabled());
      }
      Shot(main, (directSound ? "main" : "main_without_audio") + suffix);
      int dialogs = 0;
      Dialogs().SetDialogHandler([&](QDialog& d) {
        d.show();
        ++dialogs;
        const QString name = d.objectName() + (directSound ? "" : "_without_audio") + suffix;
        if (auto* sync = dynamic_cast<TForm_synchrotest*>(&d)) {
          EXPECT_EQ(sync->Memo1->isVisibleTo(sync), !directSound);
          EXPECT_EQ(sync->GroupBox1->isVisibleTo(sync), directSound);
          EXPECT_EQ(sync->CheckBox1->isEnabled(), directSound);
          // The longest hint, as the pointer over the ASL boxes shows it.
          QStatusTipEvent tip(LanguageMidiOut(142).section('|', 1));
          QCoreApplication::sendEvent(sync, &tip);
          Settle();
          EXPECT_EQ(sync->StatusText->text(), LanguageMidiOut(142).section('|', 1));
        }
        ExpectNothingClipped(d, name);
        Shot(d, name);
        return int(QDialog::Rejected);
      });
      if (directSound) {
        main.Button3Click();
        TForm_Help help(&main);
        help.show();
        Shot(help, "help" + suffix);
        TForm_dialog targets(&main);
        targets.show();
        ExpectNothingClipped(targets, "targets" + suffix);
        Shot(targets, "targets" + suffix);
      }
      main.Button6Click();
      main.Button_NosoundClick();
      EXPECT_EQ(dialogs, directSound ? 3 : 2);
      Dialogs().SetDialogHandler(nullptr);
      main.Tune().StopTestTune();
    }
  }
}

// A session at the window: pick an output, hear the tune on it, save the
// choice for the training program, all by mouse.
TEST_F(SonoprobeWindow, TheTuneAndTheSaveGoThroughMouseClicks) {
  TVirtualClock clock;
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  Settle();
  auto* second = main.findChild<QRadioButton*>("Output1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), "Vocaris Recorder 2");
  Click(second);
  EXPECT_EQ(main.Choice().Chosen, 1);
  EXPECT_EQ(main.MidiOut()->CurrentDevice, 1);
  EXPECT_EQ(main.Button1->text(), LanguageMidiOut(111));
  EXPECT_TRUE(main.Button_Nosound->isHidden());

  auto recorder = testing::Recorder(1);
  recorder->Clear();
  Click(main.Button1);
  EXPECT_TRUE(main.Tune().Playing());
  EXPECT_EQ(main.Button1->text(), "stop !!!");
  EXPECT_EQ(main.Label_inform->text(), Lines(LanguageMidiOut(136)));
  EXPECT_FALSE(main.Button_Nosound->isHidden());
  clock.AdvanceMs(450);
  const auto messages = recorder->Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), NoteOn(62, 1)), messages.end());
  EXPECT_TRUE(testing::Recorder(0)->Messages().empty());
  Click(main.Button1);
  EXPECT_FALSE(main.Tune().Playing());
  EXPECT_EQ(main.Button1->text(), LanguageMidiOut(113));

  // Saving asks for which programs; the full edition is beside this one.
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* targets = dynamic_cast<TForm_dialog*>(&d);
    EXPECT_NE(targets, nullptr);
    if (!targets) return int(QDialog::Rejected);
    d.show();
    EXPECT_TRUE(targets->CheckBoxFull->isChecked());
    // Neither the demonstration edition nor the sibling product is here.
    EXPECT_FALSE(targets->CheckBoxDemo->isVisible());
    EXPECT_FALSE(targets->CheckBoxLectivo->isVisible());
    EXPECT_TRUE(targets->Label1->text().endsWith(LanguageMidiOut(152) + " ?"));
    Click(targets->ButtonYes);
    return d.result();
  });
  Click(main.Button_Choice);
  EXPECT_EQ(Stored("MidiOutDevice"), 1);
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(reg.ReadString("MidiOutDeviceName"), "Vocaris Recorder 2");
  EXPECT_EQ(main.Choice().Saved, 1);

  // Saved: quitting asks nothing more, and tells the training program.
  Dialogs().SetDialogHandler([](QDialog&) {
    ADD_FAILURE() << "nothing to save";
    return int(QDialog::Rejected);
  });
  TLocalChannel training;
  ASSERT_TRUE(training.Open());
  std::vector<WParam> heard;
  training.SetHandler([&](uint32_t msg, WParam w, LParam) {
    if (msg == RegisterWindowMessage(kRegisteredMidiOutTest)) heard.push_back(w);
  });
  Click(main.Button2);
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }, 30000));
  EXPECT_EQ(heard, std::vector<WParam>{0});
}

// Only what is installed is offered: the demonstration edition only in the
// full edition's absence, the sibling product only when it is there.
TEST_F(SonoprobeWindow, TheTargetDialogOffersWhatIsInstalled) {
  TForm_InitMidiOut main(nullptr, true);
  {
    // Without the full edition the choice goes to the demonstration edition.
    QFile::remove(CompanionPath("Vocaris.exe"));
    TForm_dialog dialog(&main);
    dialog.show();
    Settle();
    EXPECT_TRUE(dialog.CheckBoxDemo->isVisible());
    EXPECT_FALSE(dialog.CheckBoxFull->isVisible());
    EXPECT_FALSE(dialog.CheckBoxLectivo->isVisible());
    EXPECT_EQ(dialog.TargetBits(), kTargetDemo);
    EXPECT_TRUE(dialog.Label1->text().endsWith("VocarisDemo ?"));
    QFile training(CompanionPath("Vocaris.exe"));
    ASSERT_TRUE(training.open(QIODevice::WriteOnly));
  }
  QFile lectivo(CompanionPath("Lectivo.exe"));
  ASSERT_TRUE(lectivo.open(QIODevice::WriteOnly));
  lectivo.close();
  TForm_dialog dialog(&main);
  dialog.show();
  Settle();
  EXPECT_EQ(dialog.TargetBits(), kTargetFull | kTargetLectivo);
  EXPECT_FALSE(dialog.CheckBoxDemo->isVisible());
  EXPECT_TRUE(dialog.CheckBoxLectivo->isVisible());
  Click(dialog.CheckBoxFull);
  EXPECT_EQ(dialog.TargetBits(), kTargetLectivo);
  EXPECT_TRUE(dialog.Label1->text().endsWith("Lectivo ?"));
  Click(dialog.CheckBoxLectivo);
  // Every box clear: nothing to save for.
  EXPECT_EQ(dialog.TargetBits(), 0);
  EXPECT_FALSE(dialog.ButtonYes->isEnabled());
  Click(dialog.CheckBoxFull);
  EXPECT_EQ(dialog.TargetBits(), kTargetFull);
  EXPECT_TRUE(dialog.Label1->text().endsWith(LanguageMidiOut(152) + " ?"));
  // English asks without the French blank.
  SetSonoprobeLanguage(1);
  Click(dialog.CheckBoxFull);
  Click(dialog.CheckBoxFull);
  EXPECT_TRUE(dialog.Label1->text().endsWith(LanguageMidiOut(152) + "?")) << dialog.Label1->text().toStdString();
  EXPECT_FALSE(dialog.Label1->text().endsWith(" ?"));
  SetSonoprobeLanguage(0);
  Click(dialog.CheckBoxLectivo);

  // Saved for both: each program finds the choice under its own key.
  Dialogs().SetDialogHandler([](QDialog& d) {
    auto* targets = dynamic_cast<TForm_dialog*>(&d);
    EXPECT_NE(targets, nullptr);
    if (!targets) return int(QDialog::Rejected);
    d.show();
    Click(targets->ButtonYes);
    return d.result();
  });
  main.Button_ChoiceClick();
  for (const char* key : {"Software\\Vocaris", "Software\\Lectivo"}) {
    TRegistry reg(RegistryRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key)) << key;
    EXPECT_EQ(reg.ReadString("MidiOutDeviceName"), "Vocaris Recorder 1") << key;
  }
}

TEST_F(SonoprobeWindow, AChangedOutputIsOfferedForSavingOnQuitAndIgnoreSavesNothing) {
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  Settle();
  // Nothing stored yet: whatever is chosen is offered for saving.
  Click(main.findChild<QRadioButton*>("Output1"));
  int asked = 0;
  Dialogs().SetDialogHandler([&](QDialog& d) {
    ++asked;
    auto* targets = dynamic_cast<TForm_dialog*>(&d);
    EXPECT_NE(targets, nullptr);
    d.show();
    if (targets) Click(targets->ButtonIgnore);
    return d.result();
  });
  main.setFocus();
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Stored("MidiOutDevice"), std::nullopt);
  EXPECT_FALSE(main.isVisible());
}

TEST_F(SonoprobeWindow, AnOutputThatDoesNotOpenIsShownUnavailableAndExplained) {
  auto synth = std::make_shared<TRecordingMidiDevice>("Synth");
  auto busy = std::make_shared<TRecordingMidiDevice>("Busy port");
  busy->SetOpenFails(true);
  SetMidiOutDevices({synth, busy});
  // The stored choice is the busy port, by name: the first output that opens is taken.
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKey("Software\\Vocaris", true));
  reg.WriteInteger("MidiOutDevice", 0);
  reg.WriteString("MidiOutDeviceName", "busy port");
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  Settle();
  EXPECT_EQ(main.Choice().Chosen, 0);
  EXPECT_TRUE(main.findChild<QRadioButton*>("Output0")->isChecked());
  EXPECT_TRUE(main.Button1->isEnabled());

  // English, chosen with the keyboard in the language box.
  main.ComboBox1->setFocus();
  QTest::keyClick(main.ComboBox1, Qt::Key_Down);
  QTest::keyClick(main.ComboBox1, Qt::Key_Down);
  ASSERT_EQ(MidiOutLanguage.load(), 1);
  EXPECT_EQ(main.windowTitle(), "Test the computer audio outputs");

  Click(main.Button1);
  ASSERT_TRUE(main.Tune().Playing());
  Click(main.findChild<QRadioButton*>("Output1"));
  EXPECT_FALSE(main.Tune().Playing());
  EXPECT_EQ(main.Label2->text(), "This output is unavailable");
  EXPECT_EQ(main.Button1->text(), "Audio output closed");
  EXPECT_FALSE(main.Button1->isEnabled());
  EXPECT_FALSE(main.Button3->isEnabled());
  EXPECT_FALSE(main.Button6->isEnabled());
  EXPECT_EQ(main.Button_Nosound->text(), "Why?");
  ExpectNothingClipped(main, "unavailable");
  Shot(main, "unavailable_en");

  QString shown;
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* why = dynamic_cast<TForm_NoSound*>(&d);
    EXPECT_NE(why, nullptr);
    if (!why) return int(QDialog::Rejected);
    d.show();
    shown = why->RichEdit1->toPlainText();
    Shot(d, "why_closed_en");
    why->ToolBar1->widgetForAction(why->ToolButtonFermer)->setFocus();
    Click(why->ToolBar1->widgetForAction(why->ToolButtonFermer));
    return d.result();
  });
  Click(main.Button_Nosound);
  EXPECT_TRUE(shown.startsWith("Problems opening Audio/MIDI device")) << shown.toStdString();
  EXPECT_FALSE(main.Tune().Playing());  // a closed output is not played after the explanation

  // Back to the synthesiser: the explanation of silence, and the tune again after it.
  Click(main.findChild<QRadioButton*>("Output0"));
  Click(main.Button1);
  Click(main.Button_Nosound);
  EXPECT_TRUE(shown.startsWith("Sound problems")) << shown.toStdString();
  EXPECT_TRUE(main.Tune().Playing());
  EXPECT_EQ(main.Button1->text(), "stop !!!");
  main.Tune().StopTestTune();
}

// Without a sound card the built-in synthesiser is listed but is no output
// one can hear: it is not counted, the tune is not offered on it, and the
// "why" page names the missing sound card, in both languages.
TEST_F(SonoprobeWindow, WithoutASoundCardTheSynthesiserIsNotCountedAndTheWhyPageNamesTheCard) {
  struct Case {
    int language;
    std::vector<const char*> ports;
    const char* count;  // the count line as it starts
  };
  const Case cases[] = {
      {0, {"Synth"}, "Pas de carte son sur cet ordinateur"},
      {1, {"Synth"}, "No sound card on this computer"},
      {0, {"Synth", "Port MIDI"}, "Pas de carte son sur cet ordinateur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports.size());
    std::vector<std::shared_ptr<TMidiOutDevice>> devices;
    for (const char* name : c.ports) devices.push_back(std::make_shared<TRecordingMidiDevice>(name));
    SetMidiOutDevices(devices);
    SetSonoprobeLanguage(static_cast<uint8_t>(c.language));
    qputenv("VOCARIS_AUDIO", "none");
    {
      TForm_InitMidiOut main(nullptr, true);
      main.show();
      Settle();
      const QString count = main.Label1->text();
      EXPECT_TRUE(count.startsWith(c.count)) << count.toStdString();
      // One output fewer than listed: never "1 output" for the synthesiser alone.
      EXPECT_FALSE(count.contains(c.language == 1 ? "There is 1" : "Il y a 1") && c.ports.size() == 1)
          << count.toStdString();
      if (c.ports.size() == 2) EXPECT_TRUE(count.contains(c.language == 1 ? "There is 1" : "Il y a 1"));
      main.findChild<QRadioButton*>("Output0")->click();
      Settle();
      EXPECT_FALSE(main.Button1->isEnabled());  // no tune played into nothing
      EXPECT_FALSE(main.Tune().Playing());
      EXPECT_TRUE(main.Label2->text().startsWith(c.count)) << main.Label2->text().toStdString();
      QString shown;
      Dialogs().SetDialogHandler([&](QDialog& d) {
        auto* why = dynamic_cast<TForm_NoSound*>(&d);
        if (why) shown = why->RichEdit1->toPlainText();
        if (why && c.ports.size() == 1) {
          d.show();
          Shot(d, c.language == 1 ? "why_no_sound_card_en" : "why_no_sound_card_fr");
        }
        return int(QDialog::Rejected);
      });
      Click(main.Button_Nosound);
      Dialogs().SetDialogHandler(nullptr);
      EXPECT_TRUE(shown.contains(c.language == 1 ? "No sound card was found" : "Aucune carte son n'a été trouvée"))
          << shown.toStdString();
      EXPECT_FALSE(shown.contains(c.language == 1 ? "busy" : "occupée")) << shown.toStdString();
      EXPECT_FALSE(main.Tune().Playing());
      if (c.ports.size() == 1) Shot(main, c.language == 1 ? "no_sound_card_en" : "no_sound_card_fr");

      // No set-up is offered for the other programs on an output nobody can
      // hear; the window says what can be done instead. An external port
      // stays worth saving.
      EXPECT_EQ(main.Button_Choice->isVisible(), c.ports.size() > 1);
      EXPECT_FALSE(main.Button_Choice->isEnabled());
      EXPECT_EQ(count.contains(NoSoundCardAdvice(c.language)), c.ports.size() == 1) << count.toStdString();
      if (c.ports.size() > 1) {
        Click(main.findChild<QRadioButton*>("Output1"));
        EXPECT_TRUE(main.Button_Choice->isEnabled());
        Click(main.findChild<QRadioButton*>("Output0"));
      }
      int asked = 0;
      Dialogs().SetDialogHandler([&](QDialog&) {
        ++asked;
        return int(QDialog::Rejected);
      });
      main.reject();
      Dialogs().SetDialogHandler(nullptr);
      EXPECT_EQ(asked, 0);
    }
    qputenv("VOCARIS_AUDIO", "offline");
  }
  ResetMidiOutDevices();
}

// F1 in every window of the program, wherever the focus is, opens the
// program's page of the help in the program's language and leaves the
// window open; the open help follows a change of language.
TEST_F(SonoprobeWindow, F1InEveryWindowOpensTheProgramsPageInItsLanguage) {
  for (const char* file : {kFrenchHelpFile, kEnglishHelpFile}) {
    ASSERT_TRUE(testing::WriteHelpPage(file, "index.html", "<h1>Sommaire</h1>"));
    ASSERT_TRUE(testing::WriteHelpPage(file, "sonoprobe.html", QByteArray("<h1>Sonoprobe ") + file + "</h1>"));
  }
  for (uint8_t language : {0, 1}) {
    SCOPED_TRACE(int(language));
    SetSonoprobeLanguage(language);
    const QString page = HelpFolder(language == 1 ? kEnglishHelpFile : kFrenchHelpFile) + "/sonoprobe.html";
    TForm_InitMidiOut main(nullptr, true);
    main.show();
    Settle();
    TForm_dialog targets(&main);
    TForm_Midi_SetUpRyt instruments(&main, main.Tune(), main.MidiOut());
    TForm_synchrotest sync(&main);
    TForm_Help syncHelp(&main);
    TForm_NoSound why(&main, true);
    for (QWidget* window : std::initializer_list<QWidget*>{&main, &targets, &instruments, &sync, &syncHelp, &why}) {
      window->show();
      window->activateWindow();
      QApplication::setActiveWindow(window);
      Settle();
      QList<QWidget*> targetsOfKey{window};
      for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isVisible() && child->isEnabled() && child->focusPolicy() != Qt::NoFocus) targetsOfKey.append(child);
      for (QWidget* target : targetsOfKey) {
        THelpRecorder help;
        if (target != window) target->setFocus();
        QTest::keyClick(target, Qt::Key_F1);
        Settle();
        EXPECT_EQ(help.Requests(), (QList<THelpRequest>{{THelpRequest::Page, page}}))
            << window->objectName().toStdString() << " " << target->metaObject()->className() << " "
            << target->objectName().toStdString();
        EXPECT_TRUE(window->isVisible()) << window->objectName().toStdString() << ": F1 closed it";
      }
      if (window != &main) window->hide();
    }
    main.Tune().StopTestTune();
  }
  // The help window itself, then the language changes in the main window.
  SetSonoprobeLanguage(0);
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  main.activateWindow();
  QApplication::setActiveWindow(&main);
  Settle();
  QTest::keyClick(main.Button1, Qt::Key_F1);
  Settle();
  ASSERT_NE(THelpWindow::Current(), nullptr);
  EXPECT_EQ(THelpWindow::Current()->Page(), HelpFolder(kFrenchHelpFile) + "/sonoprobe.html");
  main.ComboBox1Change(1);
  EXPECT_EQ(THelpWindow::Current()->Page(), HelpFolder(kEnglishHelpFile) + "/sonoprobe.html");
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty()) << Dialogs().ShownTexts().join('|').toStdString();
  delete THelpWindow::Current();
  main.Tune().StopTestTune();
}

TEST_F(SonoprobeWindow, TheInstrumentTestChangesAndMutesTheVoicesOfTheTune) {
  TVirtualClock clock;
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  Settle();
  auto recorder = testing::Recorder(0);
  recorder->Clear();
  bool sawPlaying = false;
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* window = dynamic_cast<TForm_Midi_SetUpRyt*>(&d);
    EXPECT_NE(window, nullptr);
    if (!window) return int(QDialog::Rejected);
    d.show();
    Settle();
    sawPlaying = main.Tune().Playing();
    EXPECT_TRUE(window->TrackBar_Volume->isVisible());
    // At most three voices muted: the fourth box stays clear.
    for (QCheckBox* box : window->MuteBoxes) Click(box);
    EXPECT_EQ(window->MutedCount(), 3);
    EXPECT_FALSE(window->MuteBoxes[3]->isChecked());
    EXPECT_EQ(main.Tune().Voice(0).Velocity, 0);
    EXPECT_EQ(main.Tune().Voice(3).Velocity, 127);
    Click(window->MuteBoxes[1]);
    EXPECT_EQ(main.Tune().Voice(1).Velocity, 127);

    // Voice 3 takes the second piano from the instrument menu.
    Click(window->VoiceItems[2]);
    QTest::mouseClick(window->Edit_Instrument, Qt::LeftButton);
    EXPECT_TRUE(window->PopupMenuInstrument->isVisible());
    QAction* piano2 = window->PopupMenuInstrument->actions()[0]->menu()->actions()[1];
    recorder->Clear();
    piano2->trigger();
    window->PopupMenuInstrument->hide();
    EXPECT_EQ(main.Tune().Voice(2).Instrument, 1);
    const auto sent = recorder->Messages();
    EXPECT_NE(std::find(sent.begin(), sent.end(), (1u << 8) | 0xC3u), sent.end());
    EXPECT_EQ(window->Edit_Instrument->text(), piano2->text());
    EXPECT_TRUE(window->VoiceItems[2]->text().startsWith(LanguageMidiOut(157) + " 3 : "));

    // The volume: the top of the bar is the loudest.
    window->TrackBar_Volume->setValue(65535 - 1000);
    EXPECT_EQ(main.MidiOut()->LeftVolume, 1000);
    Click(window->BitBtn1);
    return d.result();
  });
  Click(main.Button3);
  EXPECT_TRUE(sawPlaying);
  EXPECT_FALSE(main.Tune().Playing());  // stopped when the window closed

  // Reset: no voice muted, every voice back on program 0.
  recorder->Clear();
  Click(main.Button4);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(main.Tune().Voice(v).Velocity, 127) << v;
    EXPECT_EQ(main.Tune().Voice(v).Instrument, 0) << v;
  }
  const auto sent = recorder->Messages();
  for (uint32_t channel = 1; channel <= 4; ++channel)
    EXPECT_NE(std::find(sent.begin(), sent.end(), 0xC0u | channel), sent.end()) << channel;
  EXPECT_EQ(main.InstrumentWindow()->SelectedVoice(), 3);
}

TEST_F(SonoprobeWindow, TheSynchronisationTestBeatsClickAndFlashAndKeepsTheAslChoice) {
  TVirtualClock clock;
  TForm_InitMidiOut main(nullptr, true);
  main.show();
  Settle();
  main.Choice().Asl = int32_t(1u << 5);  // an output of another day, kept
  auto recorder = testing::Recorder(0);
  TForm_synchrotest* current = nullptr;
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* sync = dynamic_cast<TForm_synchrotest*>(&d);
    if (auto* help = dynamic_cast<TForm_Help*>(&d)) {
      EXPECT_FALSE(current->Metronome().Running());
      EXPECT_TRUE(help->RichEdit1->toPlainText().startsWith("Synchronisation Audio"));
      return int(QDialog::Rejected);
    }
    EXPECT_NE(sync, nullptr);
    if (!sync) return int(QDialog::Rejected);
    current = sync;
    recorder->Clear();
    d.show();  // the metronome starts
    // Three beats: the indicator swaps its colours and the click sounds each time.
    testing::RunUntil(clock, [&] { return sync->Indicator->Beats() >= 3; }, 5000);
    EXPECT_EQ(sync->Indicator->Beats(), 3);
    EXPECT_LE(clock.NowMicros(), 2 * 667000 + 1000);
    EXPECT_FALSE(sync->Indicator->LimeOnLeft());
    // Each click sounds on a thread of its own, which may come a moment later.
    auto clicks = [&] {
      const auto sent = recorder->Messages();
      return std::count(sent.begin(), sent.end(), sync->Metronome().NoteOnMessage());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks() >= 3; }, 30000));
    EXPECT_EQ(clicks(), 3);
    EXPECT_EQ(sync->Metronome().NoteOnMessage(), (127u << 16) | (58u << 8) | 0x90u);

    // Help stops the metronome while it is open.
    Click(sync->Button2);
    EXPECT_TRUE(sync->Metronome().Running());
    // Choosing another output here selects it in the main window too.
    Click(sync->OutputItems[1]);
    EXPECT_EQ(main.Choice().Chosen, 1);
    EXPECT_TRUE(main.findChild<QRadioButton*>("Output1")->isChecked());
    // The software sound test silences the MIDI click and greys the list.
    Click(sync->CheckBox1);
    EXPECT_TRUE(sync->Metronome().Asl());
    EXPECT_FALSE(sync->RadioGroup1->isEnabled());
    EXPECT_EQ(sync->RadioGroup1->title(), LanguageMidiOut(139) + LanguageMidiOut(141));
    Click(sync->AslBoxes[1]);
    Click(sync->Button1);
    return d.result();
  });
  Click(main.Button6);
  EXPECT_EQ(main.Choice().Asl, int32_t((1u << 5) | (1u << 1)));
  EXPECT_TRUE(TForm_synchrotest::AslTestKept);
  // The changed bit set is offered for saving on quit.
  int asked = 0;
  Dialogs().SetDialogHandler([&](QDialog&) {
    ++asked;
    return int(QDialog::Rejected);
  });
  main.close();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vocaris
