// The rhythm window with the windows of the rhythm material: series saved
// and read back through the tables (damaged blobs included), what each
// settings dialog reports, the dictation's writing controls, and the rhythm
// section of the exchange file.
#include <gtest/gtest.h>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QProgressBar>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/rhythm_sound_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/tests/pupil_screens.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_series_rules.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "foundation/exchange_file.h"
#include "foundation/numbers.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/val_draw.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/midi_in.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/routing.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"

namespace vocaris {
namespace {

using testing::PointAndClick;
using testing::Settle;

// ---------------------------------------------------------------- rules without a window

TEST(RhythmSeriesRules, StoredMetresBarChecksAndTheWritingWord) {
  struct MetreCase {
    int Numera, Denomina;
    TSeriesMetre Expected;
  };
  for (const MetreCase& c : {MetreCase{3, 4, {1, 3, 4}}, MetreCase{6, 8, {1, 6, 8}}, MetreCase{1, 0, {3, 4, 4}},
                             MetreCase{2, 0, {4, 2, 2}}, MetreCase{3, 0, {5, 0, 4}}, MetreCase{7, 0, {1, 7, 0}}})
    EXPECT_EQ(SeriesMetreOf(c.Numera, c.Denomina), c.Expected) << c.Numera << "/" << c.Denomina;

  // A bar of 3/4 is 1152 ticks; the pupil has placed `bars` bar lines before.
  struct BarCase {
    int Code;
    float Written;
    int Bars;
    TBarVerdict Expected;
  };
  for (const BarCase& c : {BarCase{90, 1152, 0, TBarVerdict::PlaceBarMark}, BarCase{90, 2304, 1, TBarVerdict::PlaceBarMark},
                           BarCase{90, 768, 0, TBarVerdict::TooShort}, BarCase{90, 1536, 0, TBarVerdict::None},
                           BarCase{91, 1536, 0, TBarVerdict::TooLong}, BarCase{91, 1152, 0, TBarVerdict::None},
                           BarCase{91, 0, 0, TBarVerdict::None}})
    EXPECT_EQ(CheckWrittenBar(c.Code, c.Written, c.Bars, 3, 4), c.Expected) << c.Code << " " << c.Written;
  EXPECT_EQ(CheckWrittenBar(91, 5000, 0, 4, 0), TBarVerdict::None);  // the model has no metre

  // The dialog's low byte stays; bits 8-12 come from the window, bit 13 is cleared.
  TWindowWritingChoices c;
  c.WithoutAssistance = true;
  c.PlayTest = true;
  const uint32_t word = WritingWordOf(0xA3 | (1u << 13), c);
  EXPECT_EQ(word, 0xA3u | 1u << 9 | 1u << 11);
  const TWindowWritingChoices back = WritingChoicesOf(word);
  EXPECT_TRUE(back.WithoutAssistance && back.PlayTest);
  EXPECT_FALSE(back.AutoSaveResults || back.PupilFindsSignature || back.VisualCorrection);
}

TEST(RhythmSeriesRules, TheExchangeTextsGiveBackTheSeriesAndThePattern) {
  TRhythmList list;
  for (float v : {768.0f, 384.0f, 384.0f, 1536.0f}) list.Append(v, false);
  list.Items[2].Flag = 1;
  const TImportedSeries series = ImportedSeriesOf(SeriesExportText(list, 2, 0, 84));
  ASSERT_TRUE(series.Valid);
  EXPECT_EQ(series.Tempo, 84);
  EXPECT_EQ(series.Metre, (TSeriesMetre{4, 2, 2}));  // stored alla breve
  ASSERT_EQ(series.List.Count, 4);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(series.List.Items[i].Value, list.Items[i].Value);
    EXPECT_EQ(series.List.Items[i].Flag, list.Items[i].Flag);
  }
  EXPECT_FALSE(ImportedSeriesOf(SeriesExportText(list, 4, 4, 60).chopped(2)).Valid);

  TFigureGrid grid = FigureCatalogue();
  for (auto& row : grid)
    for (TFigureCell& c : row) c.KeepMark = c.DevelopMark = 0;
  TRestPermissions rests{};
  TTieFlags ties{};
  EXPECT_EQ(PatternExportText(grid, rests, ties), QString(kExchangeNotUsed));
  EXPECT_FALSE(ImportedPatternOf(kExchangeNotUsed).Present);
  EXPECT_FALSE(ImportedPatternOf(QString()).Present);
  grid[1][1].KeepMark = 1;
  grid[2][0].DevelopMark = 1;
  rests[4] = 2;
  ties[3] = 1;
  const QString text = PatternExportText(grid, rests, ties);
  EXPECT_EQ(text.size(), 168);
  const TImportedPattern pattern = ImportedPatternOf(text);
  ASSERT_TRUE(pattern.Present);
  EXPECT_EQ(pattern.Grid[1][1].KeepMark, 1);
  EXPECT_EQ(pattern.Grid[2][0].DevelopMark, 1);
  EXPECT_EQ(pattern.Grid[0][0].KeepMark, 0);
  EXPECT_EQ(pattern.Rests[4], 2);
  EXPECT_EQ(pattern.Ties[3], 1);
}

// A stored series whose count byte promises more than its cells hold, or more
// than the 100 events a series can have, is read only up to its whole cells.
TEST(RhythmSeriesRules, AStoredSeriesIsReadOnlyUpToItsWholeCells) {
  auto cell = [](float value) {
    TRhythmEventList one;
    one.Count = 1;
    one.Events[0] = {value, 0};
    return PackRhythmEvents(one).mid(1);
  };
  TSerieRow row;
  row.Name = "Abimée";
  row.Numera = 3;
  row.Denomina = 4;
  row.Serie = QByteArray(1, char(200)) + cell(384) + cell(768) + cell(192) + QByteArray("\x01\x30", 2);
  TLoadedSeries s = LoadedSeriesOf(row);
  ASSERT_EQ(s.List.Count, 3);
  EXPECT_EQ(s.List.Items[3].Value, 192);
  EXPECT_EQ(s.List.Items[4].Value, 0);  // nothing read from the stray bytes
  row.Serie = QByteArray(1, char(150));
  for (int i = 0; i < 150; ++i) row.Serie += cell(96);
  s = LoadedSeriesOf(row);
  EXPECT_EQ(s.List.Count, 100);
  row.Serie.clear();
  EXPECT_EQ(LoadedSeriesOf(row).List.Count, 0);
  row.Serie = QByteArray(1, char(4));  // a count and no cell at all
  EXPECT_EQ(LoadedSeriesOf(row).List.Count, 0);
}

// ---------------------------------------------------------------- the window

class PulsaroMaterial : public ::testing::Test {
 protected:
  TScreenOverride screen_{testing::kSchoolScreen};
  void SetUp() override {
    SetMidiInDevices({});
    ASSERT_NO_FATAL_FAILURE(testing::MakeProgramBase({"Anne"}));
    RegisterProgramWindows();
    RegisterRhythmWindow();
  }
  void TearDown() override {
    SetInterfaceLanguage(0);
    testing::Dialogs().SetDialogHandler(nullptr);
    RegisterLoginWindow(nullptr);
    RegisterExerciseWindow(TModule::Rhythm, nullptr);
    Settle();
    ExitVocaris();
    ResetMidiInDevices();
  }
  TForm_Pulsaro* OpenFor(TForm_Vocaris& main, const QString& name) {
    if (!name.isEmpty()) {
      PointAndClick(main.Block(kUserBlock));
      if (!Form_UserName) return nullptr;
      testing::Type(Form_UserName->Edit1, name);
      Form_UserName->Button_Open->click();
      Settle();
    }
    PointAndClick(main.Block(kRhythmBlock));
    TForm_Pulsaro* w = RhythmWindow;
    if (!w) return nullptr;
    testing::ShowOnTheScreen(w);
    return w;
  }
  static void ActivateAgain(QWidget* w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  }
  // Quarters and halves marked in the pattern editor, handed over as it closes.
  static void MarkPattern(TForm_Pulsaro* w) {
    PointAndClick(w->ActionLabel(1));
    Settle();
    TForm_Pattern* editor = w->Dialogs().Pattern;
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    PointAndClick(editor->Cells[1][1], Qt::RightButton);
    PointAndClick(editor->Cells[2][1], Qt::RightButton);
    testing::Dialogs().QueueAnswer(mrNo);  // used without being saved
    editor->Item_Close->trigger();
    Settle();
    ActivateAgain(w);
    ASSERT_TRUE(w->PatternAvailable());
  }
  static void ClickRowNamed(TRhythmBrowser* browser, const QString& name) {
    for (int r = 0; r < browser->RowCount(); ++r)
      if (browser->Grid->item(r, 0)->text() == name) {
        QTest::mouseClick(browser->Grid->viewport(), Qt::LeftButton, {},
                          browser->Grid->visualItemRect(browser->Grid->item(r, 1)).center());
        return;
      }
    ADD_FAILURE() << "no row " << name.toStdString();
  }
  static std::vector<std::pair<float, int>> Items(const TRhythmList& l) {
    std::vector<std::pair<float, int>> v;
    for (int i = 1; i <= l.Count; ++i) v.emplace_back(l.Items[static_cast<size_t>(i)].Value, l.Items[static_cast<size_t>(i)].Flag);
    return v;
  }
  // The help's contents page and the pages of `topics`.
  static void InstallHelpPages(std::initializer_list<int> topics) {
    const QString folder = HelpFolder(CurrentHelpFileName());
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList names{QStringLiteral("index.html")};
    for (int t : topics) names << QString::number(t) + QStringLiteral(".html");
    for (const QString& name : names) {
      QFile f(folder + QLatin1Char('/') + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("<p>help</p>");
    }
  }
  static void Shot(QWidget* w, const QString& name) {
    ASSERT_TRUE(w->grab().save(testing::ScreenshotPath(name)));
    testing::ExpectLabelsReadable(w->window());
    testing::ExpectNoFrenchText(w->window());
  }
};

TEST_F(PulsaroMaterial, SeriesRoundTripThroughTheTables) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  EXPECT_TRUE(w->Label_PatName->text().startsWith(GetMessageText(469)));
  PointAndClick(w->ActionLabel(3));
  Settle();
  ASSERT_GT(w->Canvas->List.Count, 0);
  EXPECT_EQ(w->Label_SerieName->text(), GetMessageText(452));
  EXPECT_TRUE(w->SaveSerieMenu->isEnabled());
  w->RytmBoxTempo1->SetTempo(72);
  const auto generated = Items(w->Canvas->List);

  // Saved through its dialog, opened by a click on the series' name.
  PointAndClick(w->Label_SerieName);
  TForm_SerieDial* save = w->Dialogs().SerieDialog;
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isVisible());
  testing::Type(save->Edit_Name, "Croches");
  testing::Type(save->Edit_Level, "3");
  PointAndClick(save->Button_Save);
  Settle();
  EXPECT_EQ(w->Label_SerieName->text(), "Croches");
  EXPECT_FALSE(w->SaveSerieMenu->isEnabled());
  const std::optional<TSerieRow> stored = DataModule2->ReadSerie("Croches");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Tempo, 72);
  EXPECT_EQ(stored->Numera, 4);
  EXPECT_EQ(stored->Denomina, 4);

  // Rows written elsewhere: a damaged blob and a series in alla breve.
  auto cells = [](std::initializer_list<float> values, int countByte) {
    TRhythmEventList events;
    for (float v : values) events.Events[events.Count++] = {v, 0};
    QByteArray blob = PackRhythmEvents(events);
    blob[0] = static_cast<char>(countByte);
    return blob;
  };
  TSerieRow damaged;
  damaged.Name = "Abimée";
  damaged.Categorie = "Anne";
  damaged.Niveau = 4;
  damaged.Serie = cells({768, 768, 1536}, 200) + QByteArray("\x01\x30\x00", 3);
  ASSERT_EQ(DataModule2->InsertSerie(damaged), TPostResult::Posted);
  TSerieRow cut = damaged;
  cut.Name = "Alla breve";
  cut.Numera = 2;
  cut.Denomina = 0;
  cut.Tempo = 90;
  cut.Serie = cells({768, 768}, 2);
  ASSERT_EQ(DataModule2->InsertSerie(cut), TPostResult::Posted);

  // A new series, then the stored one loaded again through the browser.
  PointAndClick(w->ActionLabel(3));
  Settle();
  struct Load {
    QString Name;
    std::vector<std::pair<float, int>> Items;
    int Tempo;
    uint8_t Numerator, Denominator, Kind;
  };
  for (const Load& load : {Load{"Croches", generated, 72, 4, 4, 0}, Load{"Abimée", {{768, 0}, {768, 0}, {1536, 0}}, 70, 4, 4, 0},
                           Load{"Alla breve", {{768, 0}, {768, 0}}, 90, 2, 2, 2}}) {
    w->Import->trigger();
    TForm_ShowSerie* browser = w->Dialogs().SerieBrowser;
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->isVisible());
    ClickRowNamed(browser, load.Name);
    // The progress window steps through the stored rhythm's layout.
    std::vector<int> progress;
    const QMetaObject::Connection watch = QObject::connect(
        TProgression::Instance().Jauge, &QProgressBar::valueChanged, [&progress](int v) { progress.push_back(v); });
    PointAndClick(browser->Button_Import);
    Settle();
    QObject::disconnect(watch);
    ASSERT_FALSE(progress.empty()) << load.Name.toStdString();
    EXPECT_GE(progress.size(), std::min<size_t>(load.Items.size(), 10) + 1) << load.Name.toStdString();
    // Forward to its end, then back to 0 as the window closes.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    EXPECT_EQ(progress[progress.size() - 2], 100);
    EXPECT_EQ(progress.back(), 0);
    EXPECT_FALSE(TProgression::Instance().isVisible());
    EXPECT_EQ(Items(w->Canvas->List), load.Items) << load.Name.toStdString();
    EXPECT_EQ(w->Canvas->SignCount() > 0, true);
    EXPECT_EQ(w->Label_SerieName->text(), load.Name);
    EXPECT_EQ(w->RytmBoxTempo1->Tempo(), load.Tempo);
    EXPECT_EQ(w->Canvas->Numerator, load.Numerator);
    EXPECT_EQ(w->Canvas->Denominator, load.Denominator);
    EXPECT_EQ(w->Canvas->SignatureKind, load.Kind);
    EXPECT_FALSE(w->SaveSerieMenu->isEnabled());
    EXPECT_TRUE(w->CommandButton->isVisible());
  }
  w->close();
  Settle();
}

// Each message the settings dialogs send, and what the window makes of it.
TEST_F(PulsaroMaterial, TheWindowTakesWhatEachSettingsDialogReports) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  const WindowHandle h = w->Handle();
  const TRhythmSettings& s = w->Settings();
  struct Case {
    uint32_t Code;
    LParam L;
    std::function<bool()> Took;
    bool Sound, Work;
  };
  const std::vector<Case> cases = {
      {30, 9 << 24 | 12 << 16 | 24 << 8 | 33,
       [&] { return s.MetronomeInstrument == 12 && s.PlayerInstrument == 24 && s.TrainerInstrument == 33; }, true, false},
      {33, 70 << 16 | 62 << 8 | 65, [&] { return s.MetronomePitch == 70 && s.PlayerPitch == 62 && s.TrainerPitch == 65; },
       true, false},
      {37, 90 << 16 | 120 << 8 | 70,
       [&] { return s.MetronomeVelocity == 90 && s.StrongBeatVelocity == 120 && s.WeakBeatVelocity == 70; }, true, false},
      {38, 200 << 8 | 40, [&] { return s.SoftMetronomeVolume == 127 && s.SoftNoteVolume == 40; }, true, false},
      {41, 1, [&] { return s.AutoSaveSounds; }, false, false},
      {41, 7, [&] { return s.AutoSaveSounds; }, false, false},  // not 0 or 1: ignored
      {41, 0, [&] { return !s.AutoSaveSounds; }, false, false},
      {50, 0, [] { return true; }, false, true},
      {70, 0x010101, [&] { return w->RadioButtonMe->isChecked() && w->ModalitItems[1]->isChecked() && s.AutoSaveWork; },
       false, true},
      {12, 13, [&] { return s.NoteSize == 13 && w->Canvas->NoteSize() == 13; }, false, true},
  };
  for (const Case& c : cases) {
    w->SaveSoundSettings();
    w->SaveWorkSettings();
    ASSERT_FALSE(w->SoundSettingsChanged() || w->WorkSettingsChanged());
    SendWindowMessage(h, MsgRhythmNotify, c.Code, c.L);
    EXPECT_TRUE(c.Took()) << "code " << c.Code;
    EXPECT_EQ(w->SoundSettingsChanged(), c.Sound) << "code " << c.Code;
    EXPECT_EQ(w->WorkSettingsChanged(), c.Work) << "code " << c.Code;
    EXPECT_EQ(w->MidiMenu->isEnabled(), c.Sound) << "code " << c.Code;
  }
  // The sounds reach the canvas.
  EXPECT_EQ(w->Canvas->PlayerInstrument, 24);
  EXPECT_EQ(w->Canvas->TrainerPitch, 65);
  EXPECT_EQ(w->Canvas->StrongBeatVelocity, 120);

  // The display settings: the bar count alone keeps the display bits.
  const uint32_t before = s.WorkParam;
  SendWindowMessage(h, MsgDisplaySettings, 7, 0);
  EXPECT_EQ(s.NumBar, 7);
  EXPECT_EQ(w->Edit_NumBar->text(), "7");
  EXPECT_EQ(s.WorkParam, before);
  SendWindowMessage(h, MsgDisplaySettings, 7, kDisplayStaff | kDisplayDoubleDots);
  EXPECT_EQ(s.WorkParam & 0xFF, uint32_t(kDisplayStaff | kDisplayDoubleDots));
  EXPECT_TRUE(w->Canvas->DoubleDots);
  EXPECT_FALSE(w->Canvas->Beaming);
  EXPECT_TRUE(s.WorkParam & (1u << 9));  // the window's writing mode, set by code 70
  // Tolerance, writing box, level filters.
  SendWindowMessage(h, MsgTolerance, 90, 0);
  EXPECT_EQ(s.TapTolerance, 90);
  SendWindowMessage(h, MsgWritingBox, 2, 0);
  EXPECT_EQ(w->ActionLabel(4)->text(), GetMessageText(450));
  SendWindowMessage(h, MsgWritingBox, 1, 0);
  EXPECT_EQ(w->ActionLabel(4)->text(), GetMessageText(448));
  SendWindowMessage(h, MsgPatternLevels, 5, 40);
  SendWindowMessage(h, MsgSeriesLevels, 2, 9);
  EXPECT_EQ(s.MinLevelPat, 5);
  EXPECT_EQ(s.MaxLevelPat, 40);
  EXPECT_EQ(s.MinLevelSerie, 2);
  EXPECT_EQ(s.MaxLevelSerie, 9);
  w->close();
  Settle();
}

// The dialogs opened from the window's menus, worked with the mouse, and
// photographed in both languages.
TEST_F(PulsaroMaterial, TheDialogsOpenFromTheWindowAndReportToIt) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  auto both = [w](QWidget* d, const QString& name) {
    for (uint8_t language : {uint8_t(1), uint8_t(0)}) {
      SetInterfaceLanguage(language);
      w->Relabel();
      QCoreApplication::processEvents();
      EXPECT_TRUE(d->grab().save(testing::ScreenshotPath(name + (language ? "_en.png" : "_fr.png"))));
    }
  };
  both(w, "pulsaro_material");

  // Instruments: the player's chosen from the menu, applied.
  w->MidiSetupMenu->trigger();
  TForm_Midi_SetUpRyt* instruments = w->Dialogs().MidiSetup;
  ASSERT_NE(instruments, nullptr);
  both(instruments, "pulsaro_instruments");
  QTest::mouseClick(instruments->RadioButtonPla, Qt::LeftButton, {}, QPoint(8, 11));
  instruments->PopupMenuInstrument->actions()[3]->menu()->actions()[2]->trigger();  // program 26
  QTest::mouseClick(instruments->BitBtn_Ok, Qt::LeftButton);
  Settle();
  EXPECT_EQ(w->Settings().PlayerInstrument, 26);
  EXPECT_TRUE(w->SoundSettingsChanged());
  EXPECT_EQ(w->Dialogs().MidiSetup, nullptr);

  // Pitches: a key pressed for the metronome.
  w->PitchMenu->trigger();
  TForm_Batuca_Pitch* pitch = w->Dialogs().Pitch;
  ASSERT_NE(pitch, nullptr);
  pitch->show();
  both(pitch, "pulsaro_pitches");
  QTest::mouseClick(pitch->RadioButtonMet, Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mousePress(pitch->Keyboard, Qt::LeftButton, {}, QPoint(9 * 24 + 4, 35));
  QTest::mouseClick(pitch->BitBtnAppliquer, Qt::LeftButton);
  Settle();
  EXPECT_EQ(w->Settings().MetronomePitch, WhiteKeyToNote(24));

  // Loudness: the strong beat one step up.
  w->Velocitymenu->trigger();
  TForm_Velocity* velocity = w->Dialogs().Velocity;
  ASSERT_NE(velocity, nullptr);
  both(velocity, "pulsaro_velocities");
  const int strong = velocity->Track_Strong->value();
  velocity->Track_Strong->setFocus();
  QTest::keyClick(velocity->Track_Strong, Qt::Key_Up);
  ASSERT_NE(velocity->Track_Strong->value(), strong);
  const int chosen = velocity->StrongVelocity;
  QTest::mouseClick(velocity->Button_Apply, Qt::LeftButton);
  Settle();
  EXPECT_EQ(w->Settings().StrongBeatVelocity, chosen);

  // Tolerance.
  PointAndClick(w->ToleranceBoxWidget());
  TForm_Tolerance* tolerance = w->Dialogs().Tolerance;
  ASSERT_TRUE(tolerance && tolerance->isVisible());
  both(tolerance, "pulsaro_tolerance");
  tolerance->TrackBar->setFocus();
  QTest::keyClick(tolerance->TrackBar, Qt::Key_Right);
  const int tol = tolerance->TrackBar->value();
  PointAndClick(tolerance->Button_Apply);
  EXPECT_EQ(w->Settings().TapTolerance, tol);
  EXPECT_EQ(w->Canvas->Reading().Tolerance, tol);

  // Display: the staff switched off with its check box.
  w->MenuMainParam->trigger();
  TForm_BatucaParam* display = w->Dialogs().Display;
  ASSERT_TRUE(display && display->isVisible());
  both(display, "pulsaro_display");
  const bool staff = w->Canvas->StaffShown;
  EXPECT_EQ(display->CheckBox_Staff->isChecked(), staff);
  QTest::mouseClick(display->CheckBox_Staff, Qt::LeftButton, {}, QPoint(8, 10));
  PointAndClick(display->BitBtn1);
  EXPECT_EQ(w->Canvas->StaffShown, !staff);
  EXPECT_EQ(w->Settings().Flags.Options.ShowStaff, !staff);
  EXPECT_TRUE(w->WorkSettingsChanged());
  // The quick buttons: a left click toggles the beams through the dialog, a
  // right click opens it.
  display->hide();
  const bool beams = w->Canvas->Beaming;
  ASSERT_TRUE(w->BeamButton->isVisible());
  EXPECT_EQ(w->BeamButton->State(), beams ? 1 : 0);
  PointAndClick(w->BeamButton);
  EXPECT_EQ(w->Canvas->Beaming, !beams);
  EXPECT_EQ(w->Settings().WorkParam & 1u, beams ? 0u : 1u);
  EXPECT_EQ(display->CheckBox_Beam->isChecked(), !beams);
  EXPECT_FALSE(display->isVisible());
  PointAndClick(w->StaffButton, Qt::RightButton);
  EXPECT_TRUE(display->isVisible());
  EXPECT_EQ(w->Canvas->StaffShown, !staff);
  display->hide();
  // The preset sizes of the menu.
  w->BigMenu->trigger();
  EXPECT_EQ(w->Settings().NoteSize, w->BigNoteSize());
  EXPECT_FALSE(w->BigMenu->isEnabled());
  EXPECT_TRUE(w->LittleMenu->isEnabled());

  // Who finds the signature: the modal dialog reports every click.
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* sig = dynamic_cast<TForm_SignatureInit*>(&d);
    if (!sig) return int(QDialog::Rejected);
    both(sig, "pulsaro_signature_source");
    QTest::mouseClick(sig->Radio321Find, Qt::LeftButton, {}, QPoint(8, 11));
    QTest::mouseClick(sig->Radio322Alone, Qt::LeftButton, {}, QPoint(8, 11));
    EXPECT_TRUE(w->RadioButtonMe->isChecked());  // at once, not at the end
    EXPECT_TRUE(w->ModalitItems[1]->isChecked());
    sig->BitBtn1->click();
    return int(QDialog::Accepted);
  });
  w->MenuSigParam->trigger();
  Settle();
  EXPECT_TRUE(w->RadioButtonMe->isChecked());
  EXPECT_TRUE(w->Settings().WorkParam & (1u << 10));
  EXPECT_TRUE(w->Settings().WorkParam & (1u << 9));
  EXPECT_EQ(w->Dialogs().SignatureInit, nullptr);

  // The time-signature chooser sets the model's metre.
  w->Mesure->trigger();
  TForm_TimeSig* chooser = w->Dialogs().TimeSig;
  ASSERT_TRUE(chooser->isVisible());
  both(chooser, "pulsaro_time_signature");
  chooser->SpinNumerator->setFocus();
  QTest::keyClick(chooser->SpinNumerator, Qt::Key_Down);
  EXPECT_EQ(w->Canvas->Numerator, 3);
  EXPECT_EQ(w->Canvas->Generator().Numerator(), 3);
  w->Mesure->trigger();
  EXPECT_FALSE(chooser->isVisible());

  // The pattern browser and the categories.
  w->ModelImport->trigger();
  ASSERT_TRUE(w->Dialogs().PatternBrowser && w->Dialogs().PatternBrowser->isVisible());
  both(w->Dialogs().PatternBrowser, "pulsaro_pattern_browser");
  w->Dialogs().PatternBrowser->close();
  w->Menucategor->trigger();
  ASSERT_TRUE(w->Dialogs().Categories && w->Dialogs().Categories->isVisible());
  both(w->Dialogs().Categories, "pulsaro_categories");
  w->Dialogs().Categories->close();
  w->close();
  Settle();
}

// The shortcut helper over the reading: shown at the start as the pupil
// chose, its legend following the window, its keys worked by the window; its
// menu item and F11 show or hide it; the choice is found again next time.
TEST_F(PulsaroMaterial, TheShortcutHelperFollowsTheReadingAndKeepsThePupilsChoice) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  TForm_ShortCut* helper = w->Dialogs().ShortCut;
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(ShortCutHelper, helper);
  EXPECT_FALSE(helper->isVisible());
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_TRUE(helper->isVisible());
  EXPECT_TRUE(helper->Check_ShowAtStart->isChecked());
  EXPECT_TRUE(w->Menu_Assistant->isVisible());
  EXPECT_TRUE(w->Menu_Assistant->isChecked());
  // Right of the screen, low over the window.
  const QRect frame = w->frameGeometry();
  EXPECT_EQ(helper->y(), frame.top() + frame.height() - helper->height() -
                             static_cast<int>(Round(w->centralWidget()->height() * 0.17)));
  EXPECT_EQ(helper->x(), QGuiApplication::primaryScreen()->geometry().width() - helper->width() - 40);
  // Nothing to play nor to generate yet; a pattern brings "générer la série".
  EXPECT_FALSE(helper->Generate.Visible());
  EXPECT_FALSE(helper->Play.Visible());
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  EXPECT_TRUE(helper->Generate.Visible());

  // Backspace on the helper: the window generates the series.
  QTest::keyClick(helper, Qt::Key_Backspace);
  Settle();
  ASSERT_GE(w->Canvas->SignCount(), 2);
  EXPECT_TRUE(helper->Play.Visible());
  EXPECT_EQ(helper->Play.Action->text(), GetMessageText(780));
  EXPECT_EQ(helper->Trigger.Action->text(), GetMessageText(769));
  // Playing: the legend says how to stop, and the helper stays as it is.
  PointAndClick(w->CommandButton);
  ASSERT_EQ(w->CommandState(), 1);
  EXPECT_EQ(helper->Play.Action->text(), GetMessageText(782));
  w->Menu_Assistant->trigger();
  EXPECT_TRUE(helper->isVisible());
  EXPECT_TRUE(w->Menu_Assistant->isChecked());
  PointAndClick(w->CommandButton);
  ASSERT_EQ(w->CommandState(), 3);
  EXPECT_EQ(helper->Play.Action->text(), GetMessageText(780));
  // Enter on the helper arms the tapping; the legend shows how to interrupt.
  QTest::keyClick(helper, Qt::Key_Return);
  ASSERT_EQ(w->CommandState(), 4);
  EXPECT_FALSE(helper->Play.Visible());
  EXPECT_FALSE(helper->Generate.Visible());
  EXPECT_TRUE(helper->OtherKeys.Visible());
  EXPECT_EQ(helper->Trigger.Action->text(), GetMessageText(779));
  EXPECT_EQ(helper->Trigger.Midi->text(), GetMessageText(789));
  for (uint8_t language : {uint8_t(1), uint8_t(0)}) {
    SetInterfaceLanguage(language);
    Shot(helper, QStringLiteral("pulsaro_shortcut_helper") + (language ? "_en.png" : "_fr.png"));
  }
  w->Menu_Assistant->trigger();  // armed: the helper stays
  EXPECT_TRUE(helper->isVisible());
  QTest::keyClick(helper, Qt::Key_Return);
  ASSERT_EQ(w->CommandState(), 0);
  EXPECT_FALSE(helper->OtherKeys.Visible());
  EXPECT_EQ(helper->Trigger.Action->text(), GetMessageText(769));
  // The helper is part of the window: with the keyboard on it the tapping
  // goes on; left for another window, the tapping stops.
  QTest::keyClick(helper, Qt::Key_Return);
  ASSERT_TRUE(w->TrainingOn());
  helper->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(helper));
  EXPECT_TRUE(w->TrainingOn());
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  EXPECT_FALSE(w->TrainingOn());
  EXPECT_EQ(w->CommandState(), 0);
  elsewhere.hide();
  ActivateAgain(w);

  // Not at every start any more: a writing setting, saved with them.
  QTest::mouseClick(helper->Check_ShowAtStart, Qt::LeftButton, {}, QPoint(8, 11));
  EXPECT_FALSE(w->Settings().ShowAssistant);
  EXPECT_TRUE(w->WorkSettingsChanged());
  EXPECT_TRUE(w->WorkMenu->isEnabled());
  w->WorkMenu->trigger();
  // F11 on the helper or in the window, and the menu item, hide and show it;
  // the item's check follows.
  QTest::keyClick(helper, Qt::Key_F11);
  EXPECT_FALSE(helper->isVisible());
  EXPECT_FALSE(w->Menu_Assistant->isChecked());
  w->Menu_Assistant->trigger();
  EXPECT_TRUE(helper->isVisible());
  EXPECT_TRUE(w->Menu_Assistant->isChecked());
  QTest::keyClick(w->Canvas, Qt::Key_F11);
  EXPECT_FALSE(helper->isVisible());
  EXPECT_FALSE(w->Menu_Assistant->isChecked());
  QTest::keyClick(w->Canvas, Qt::Key_F11);
  EXPECT_TRUE(helper->isVisible());

  // Home hides it; dictation has no shortcuts and F11 there is the help.
  PointAndClick(w->BackButton);
  Settle();
  EXPECT_FALSE(helper->isVisible());
  PointAndClick(w->DictationButton);
  Settle();
  EXPECT_FALSE(w->Menu_Assistant->isVisible());
  {
    ASSERT_NO_FATAL_FAILURE(InstallHelpPages({}));
    THelpRecorder help;
    QTest::keyClick(w, Qt::Key_F11);
    EXPECT_EQ(help.Requests().size(), 1);
    EXPECT_FALSE(helper->isVisible());
  }
  w->close();
  Settle();
  EXPECT_EQ(ShortCutHelper, nullptr);  // freed with the window

  // Next time the reading starts without it; the menu item still shows it.
  w = OpenFor(main, QString());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->Settings().ShowAssistant);
  PointAndClick(w->ReadingButton);
  Settle();
  helper = w->Dialogs().ShortCut;
  EXPECT_FALSE(helper->isVisible());
  EXPECT_FALSE(helper->Check_ShowAtStart->isChecked());
  EXPECT_FALSE(w->Menu_Assistant->isChecked());
  w->Menu_Assistant->trigger();
  EXPECT_TRUE(helper->isVisible());
  w->close();
  Settle();
}

// The bar count: its hint, and the help of the page under it.
TEST_F(PulsaroMaterial, TheBarCountTellsWhatItDoesAndGivesThePagesHelp) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  for (uint8_t language : {uint8_t(1), uint8_t(0)}) {
    SetInterfaceLanguage(language);
    EXPECT_EQ(w->Edit_NumBar->toolTip(), GetMessageText(460));
  }
  ASSERT_NO_FATAL_FAILURE(InstallHelpPages({4002}));
  const QString file = CurrentHelpFileName();
  THelpRecorder help;
  testing::Move(w->Edit_NumBar, QPointF(w->Edit_NumBar->rect().center()));
  QTest::keyClick(w->Edit_NumBar, Qt::Key_F1);
  ASSERT_EQ(help.Requests().size(), 1);
  EXPECT_EQ(help.Requests()[0], (THelpRequest{THelpRequest::Page, HelpTopicPage(file, 4002)}));
  w->close();
  Settle();
}

// The dialogs that free themselves when they close are forgotten then:
// opened again at once, a fresh one shows and stays.
TEST_F(PulsaroMaterial, DialogsThatFreeThemselvesOpenAfreshAfterClosing) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  struct Case {
    const char* Name;
    QAction* Menu;
    std::function<QWidget*()> Current;
    std::function<void(QWidget*)> Close;
  };
  TPulsaroDialogs& d = w->Dialogs();
  const std::vector<Case> cases = {
      {"instruments", w->MidiSetupMenu, [&d] { return static_cast<QWidget*>(d.MidiSetup.data()); },
       [](QWidget* x) { PointAndClick(static_cast<TForm_Midi_SetUpRyt*>(x)->BitBtn1); }},
      {"loudness", w->Velocitymenu, [&d] { return static_cast<QWidget*>(d.Velocity.data()); },
       [](QWidget* x) { PointAndClick(static_cast<TForm_Velocity*>(x)->Button_Cancel); }},
      {"categories", w->Menucategor, [&d] { return static_cast<QWidget*>(d.Categories.data()); },
       [](QWidget* x) { static_cast<TForm_Categorie*>(x)->Item_Quit->trigger(); }},
  };
  for (const Case& c : cases) {
    c.Menu->trigger();
    QPointer<QWidget> first = c.Current();
    ASSERT_TRUE(first && first->isVisible()) << c.Name;
    c.Close(first);
    EXPECT_EQ(c.Current(), nullptr) << c.Name;  // told, before it is gone
    c.Menu->trigger();
    Settle();
    EXPECT_TRUE(first.isNull()) << c.Name;
    ASSERT_NE(c.Current(), nullptr) << c.Name;
    EXPECT_TRUE(c.Current()->isVisible()) << c.Name;
    c.Close(c.Current());
    Settle();
    EXPECT_EQ(c.Current(), nullptr) << c.Name;
  }
  w->close();
  Settle();
}

// Dictation: the pupil finds the time signature first, then writes in the
// writing box; a bar that overflows is refused.
TEST_F(PulsaroMaterial, DictationSignatureStepAndTheWritingBox) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  ASSERT_EQ(w->CurrentActivity(), 2);
  EXPECT_TRUE(w->GroupBoxTellSig->isVisible());
  QTest::mouseClick(w->RadioButtonMe, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(w->Settings().WorkParam & (1u << 10));
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  // The copy view opens at once, with the signature to find.
  EXPECT_TRUE(w->RadioButtonExe->isChecked());
  EXPECT_FALSE(w->Canvas->isVisible());
  EXPECT_FALSE(w->SignatureStepDone());
  TForm_TimeSig* chooser = w->Dialogs().TimeSig;
  ASSERT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->NotifyWindow, w->Handle());
  Shot(w, "pulsaro_signature_step_fr.png");
  // Common time and alla breve are shown with the notation's glyphs, their
  // ink within the copy's staff and centred on its middle line.
  TBatucaCadre* copyCanvas = w->Canvas->Copy();
  for (QWidget* symbol : std::initializer_list<QWidget*>{chooser->TTSC, chooser->TTSCB}) {
    QTest::mouseClick(symbol, Qt::LeftButton);
    const QLabel* shown = w->PupilFraction();
    ASSERT_NE(shown, nullptr);
    const QPixmap glyph = shown->pixmap();
    ASSERT_FALSE(glyph.isNull()) << "a glyph, not a letter";
    const QImage ink = glyph.toImage();
    int top = ink.height(), bottom = -1;
    for (int y = 0; y < ink.height(); ++y)
      for (int x = 0; x < ink.width(); ++x)
        if (qAlpha(ink.pixel(x, y)) > 128) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(bottom, top);
    const int offset = shown->y() + (shown->height() - glyph.height()) / 2;
    const int staffTop = copyCanvas->RowTop(1), staffBottom = staffTop + 4 * copyCanvas->UnitSize;
    EXPECT_GE(offset + top, staffTop - copyCanvas->UnitSize / 2);
    EXPECT_LE(offset + bottom, staffBottom + copyCanvas->UnitSize / 2);
    EXPECT_NEAR((offset + top + offset + bottom) / 2.0, copyCanvas->RowMiddleLine(1), copyCanvas->UnitSize / 2.0);
  }
  // 3/4 answered for the model's 4/4; the chooser's closing asks for the verdict.
  chooser->SetSignature(4, 4);
  chooser->SpinNumerator->setFocus();
  QTest::keyClick(chooser->SpinNumerator, Qt::Key_Down);
  EXPECT_EQ(w->PupilSignature(), std::make_pair(3, 4));
  chooser->close();
  Settle();
  EXPECT_TRUE(w->SignatureStepDone());
  EXPECT_TRUE(w->NextButton->isVisible());
  EXPECT_FALSE(w->CorrectionButton->isVisible());
  PointAndClick(w->NextButton);
  Settle();
  EXPECT_FALSE(w->NextButton->isVisible());
  EXPECT_TRUE(w->CorrectionButton->isVisible());
  TForm_ValSelect* box = w->Dialogs().ValSelect;
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(w->Canvas->Copy()->Denominator, 4);
  // The link says what its click does to the box, and does it at the first click.
  QLabel* link = w->ActionLabel(4);
  ASSERT_TRUE(link->isVisible());
  for (bool open : {false, true}) {
    EXPECT_EQ(link->text(), GetMessageText(open ? 448 : 450));
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    Settle();
    EXPECT_EQ(box->isVisible(), open);
  }

  // Written with the box: a half, then a quarter.
  auto write = [&](int tag) {
    testing::Move(box->Glyphs[static_cast<size_t>(tag)], QPointF(box->Glyphs[static_cast<size_t>(tag)]->rect().center()));
    PointAndClick(box->Glyphs[static_cast<size_t>(tag)]);
    testing::Move(box->Large, QPointF(box->Large->rect().center()));
    PointAndClick(box->Large);
    Settle();
  };
  write(2);
  write(3);
  ASSERT_EQ(w->Canvas->Copy()->List.Count, 2);
  EXPECT_EQ(w->Canvas->Copy()->List.Items[1].Value, 768);
  EXPECT_EQ(w->Canvas->Copy()->List.Items[2].Value, 384);
  EXPECT_TRUE(w->CorrectionButton->isVisible());
  Shot(w, "pulsaro_writing_fr.png");
  Shot(box, "pulsaro_writing_box_fr.png");
  SetInterfaceLanguage(1);
  w->Relabel();
  Shot(box, "pulsaro_writing_box_en.png");
  Shot(w, "pulsaro_writing_en.png");
  SetInterfaceLanguage(0);
  w->Relabel();

  // The pupil writes the bar lines: a whole note after the half overflows
  // the 4/4 bar, is refused with the warning and taken away. The writing
  // mode changes only on an empty copy.
  EXPECT_FALSE(w->GroupBoxModalit->isEnabled());
  SendWindowMessage(w->Canvas->Copy()->Handle(), MsgEditSigns, 2, 0);  // erase all
  EXPECT_EQ(w->Canvas->Copy()->List.Count, 0);
  ASSERT_TRUE(w->GroupBoxModalit->isEnabled());
  QTest::mouseClick(w->ModalitItems[1], Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(w->Canvas->Copy()->Denominator, 0);
  EXPECT_TRUE(box->ExtraRow);
  testing::Dialogs().Clear();
  write(2);
  write(1);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(testing::Dialogs().ShownTexts()[0].startsWith(GetMessageText(543)));
  EXPECT_EQ(w->Canvas->Copy()->List.Count, 1);

  // The solution, asked halfway through the writing: shown, then hidden
  // again; the question no longer counts, and the pupil may go on at once
  // with Next in the place of Correction, even after writing more.
  const uint16_t questions = w->Scoring().Session().QuestionCount;
  PointAndClick(w->SolutionButton);
  EXPECT_TRUE(w->SolutionShown());
  EXPECT_TRUE(w->Canvas->isVisible());
  EXPECT_TRUE(w->Label_SolutionNow->isVisible());
  EXPECT_TRUE(w->Scoring().SolutionSeen);
  EXPECT_TRUE(w->NextButton->isVisible());
  EXPECT_FALSE(w->CorrectionButton->isVisible());
  Shot(w, "pulsaro_solution_fr.png");
  PointAndClick(w->SolutionButton);
  EXPECT_FALSE(w->SolutionShown());
  EXPECT_FALSE(w->Canvas->isVisible());
  if (!box->isVisible()) PointAndClick(w->ActionLabel(4));  // the writing box again
  ASSERT_TRUE(box->isVisible());
  write(3);
  ASSERT_EQ(w->Canvas->Copy()->List.Count, 2);
  EXPECT_TRUE(w->NextButton->isVisible());
  EXPECT_FALSE(w->CorrectionButton->isVisible());
  PointAndClick(w->NextButton);
  Settle();
  EXPECT_EQ(w->Scoring().Session().QuestionCount, questions);
  EXPECT_FALSE(w->SolutionShown());
  EXPECT_EQ(w->Canvas->Copy()->List.Count, 0);

  // The next series has its own signature to find, on an empty copy.
  QTest::mouseClick(w->RadioButtonGene, Qt::LeftButton, {}, QPoint(8, 8));
  ASSERT_TRUE(w->ActionLabel(3)->isVisible());
  PointAndClick(w->ActionLabel(3));
  Settle();
  EXPECT_TRUE(w->RadioButtonExe->isChecked());
  EXPECT_FALSE(w->SignatureStepDone());
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(w->Canvas->Copy()->List.Count, 0);
  EXPECT_FALSE(w->NextButton->isVisible());
  w->close();
  Settle();
}

// Moving between reading and dictation, a series at each step and a
// dictation corrected and left: each page shows its own panel, the other's
// chooser, links and writing box are gone, and a series is made on each.
TEST_F(PulsaroMaterial, SwitchingActivityLeavesNothingOfTheOtherBehind) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  auto shown = [w](int label) { return w->ActionLabel(label)->isVisible(); };
  auto chooserShown = [w] {
    return (w->Dialogs().ValSelect && w->Dialogs().ValSelect->isVisible()) ||
           (w->Dialogs().TimeSig && w->Dialogs().TimeSig->isVisible());
  };
  auto home = [&] {
    testing::Dialogs().QueueAnswer(mrNo);  // a scored dictation is let go
    PointAndClick(w->BackButton);
    Settle();
    ASSERT_EQ(w->CurrentActivity(), 0);
    EXPECT_FALSE(chooserShown());
  };
  // A reading: its series links, no writing box; Backspace (the shortcut
  // that makes a series when there is none) makes one.
  auto reading = [&](const char* step) {
    SCOPED_TRACE(step);
    PointAndClick(w->ReadingButton);
    Settle();
    ASSERT_EQ(w->CurrentActivity(), 1);
    EXPECT_TRUE(w->RadioGroup_Origine->isVisible());
    EXPECT_TRUE(shown(1) && shown(2) && shown(3));
    EXPECT_FALSE(shown(4));  // the dictation's "afficher / masquer l'écritoire"
    EXPECT_FALSE(chooserShown());
    EXPECT_FALSE(w->Canvas->CopyHost()->isVisible());
    EXPECT_FALSE(w->GroupBoxModalit->isVisible());
    EXPECT_FALSE(w->GroupBoxTellSig->isVisible());
    EXPECT_FALSE(w->Panel_Correction->isVisible());
    EXPECT_TRUE(w->Canvas->isVisible());
    EXPECT_EQ(w->Canvas->List.Count, 0);
    // Where the keyboard is after the click on the activity's button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(keys, Qt::Key_Backspace);
    Settle();
    EXPECT_GT(w->Canvas->List.Count, 0);
    EXPECT_TRUE(w->Canvas->isVisible());
    EXPECT_FALSE(chooserShown());
    ASSERT_NO_FATAL_FAILURE(home());
  };
  // A dictation: the series heard (not shown), written in the writing box,
  // corrected, its score window closed.
  auto dictation = [&](const char* step) {
    SCOPED_TRACE(step);
    PointAndClick(w->DictationButton);
    Settle();
    ASSERT_EQ(w->CurrentActivity(), 2);
    EXPECT_TRUE(w->RadioGroup_Origine->isVisible());
    EXPECT_TRUE(shown(1) && shown(2) && shown(3));
    EXPECT_FALSE(chooserShown());
    EXPECT_EQ(w->Canvas->List.Count, 0);
    PointAndClick(w->ActionLabel(3));
    Settle();
    ASSERT_GT(w->Canvas->List.Count, 0);
    EXPECT_FALSE(w->Canvas->isVisible());
    ASSERT_TRUE(w->RadioButtonExe->isChecked());
    EXPECT_TRUE(w->Dialogs().ValSelect->isVisible());
    EXPECT_TRUE(shown(4));
    TBatucaCadre* copy = w->Canvas->Copy();
    for (int i = 1; i <= w->Canvas->List.Count; ++i) {
      const TSeriesEntry& item = w->Canvas->List.Items[static_cast<size_t>(i)];
      copy->AddSign(false, item.Flag == 1, item.Value);
    }
    PointAndClick(w->CorrectionButton);
    Settle();
    ASSERT_NE(w->Canvas->CorrectionWindow(), nullptr);
    EXPECT_GT(w->Scoring().Session().SignCount, 0);
    w->Canvas->CorrectionWindow()->close();
    Settle();
    ASSERT_NO_FATAL_FAILURE(home());
  };
  ASSERT_NO_FATAL_FAILURE(reading("reading"));
  ASSERT_NO_FATAL_FAILURE(dictation("then dictation"));
  ASSERT_NO_FATAL_FAILURE(reading("then reading"));
  ASSERT_NO_FATAL_FAILURE(dictation("dictation"));
  ASSERT_NO_FATAL_FAILURE(reading("then reading again"));
  ASSERT_NO_FATAL_FAILURE(dictation("then dictation again"));
  w->close();
  Settle();
}

TEST_F(PulsaroMaterial, ASolutionAskedBeforeTheSignatureSkipsTheStep) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, "Anne");
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  QTest::mouseClick(w->RadioButtonMe, Qt::LeftButton, {}, QPoint(8, 8));
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  ASSERT_FALSE(w->SignatureStepDone());
  PointAndClick(w->SolutionButton);
  EXPECT_TRUE(w->SignatureStepDone());
  EXPECT_FALSE(w->Dialogs().TimeSig->isVisible());
  EXPECT_TRUE(w->Dialogs().ValSelect->isVisible());
  EXPECT_FALSE(w->SolutionShown());
  w->close();
  Settle();
}

// The rhythm section of the exchange file: what the window exports comes
// back into another window; an empty pattern travels as "no used".
TEST_F(PulsaroMaterial, RhythmSettingsTravelThroughTheExchangeFile) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, QString());
  ASSERT_NE(w, nullptr);
  const QString file = testing::TestRoot() + "/rythme.vcp";
  bool importing = false;
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    if (auto* f = qobject_cast<QFileDialog*>(&d)) {
      f->selectFile(file);
      return int(QDialog::Accepted);
    }
    if (auto* share = dynamic_cast<TForm_Param_share*>(&d)) {
      if (importing) share->Button_ImportClick();
      else share->Button_EnvoiClick();
      return share->result();
    }
    return int(QDialog::Rejected);
  });
  // Nothing in the pattern editor yet.
  w->ExportParamItem->trigger();
  Settle();
  TExchangeFile exchange;
  ASSERT_EQ(ReadExchangeFile(file, exchange), TExchangeFileState::Valid);
  EXPECT_EQ(exchange.Sections[exRhythm][3], QString(kExchangeNotUsed));
  QFile::remove(file);

  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_NO_FATAL_FAILURE(MarkPattern(w));
  PointAndClick(w->ActionLabel(3));
  Settle();
  w->RytmBoxTempo1->SetTempo(66);
  SendWindowMessage(w->Handle(), MsgDisplaySettings, 4, kDisplayStaff | kDisplayBeam);
  SendWindowMessage(w->Canvas->Handle(), MsgTolerance, 80, 0);
  w->MenuCorr2->trigger();
  const auto series = Items(w->Canvas->List);
  const TFigureGrid grid = w->Dialogs().Pattern->Grid;
  const uint32_t word = w->Settings().WorkParam & 0x3FFF;
  w->ExportParamItem->trigger();
  Settle();
  ASSERT_EQ(ReadExchangeFile(file, exchange), TExchangeFileState::Valid);
  EXPECT_EQ(exchange.Sections[exRhythm][1], "80");
  EXPECT_EQ(exchange.Sections[exRhythm][2], "4");
  EXPECT_EQ(exchange.Sections[exRhythm][3].size(), 168);
  w->close();
  Settle();

  // Another window (the guest's settings are fresh) takes them all.
  w = OpenFor(main, QString());
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  EXPECT_FALSE(w->PatternAvailable());
  importing = true;
  w->ImportParamItem->trigger();
  Settle();
  EXPECT_EQ(Items(w->Canvas->List), series);
  EXPECT_EQ(w->RytmBoxTempo1->Tempo(), 66);
  EXPECT_EQ(w->Settings().TapTolerance, 80);
  EXPECT_EQ(w->Settings().NumBar, 4);
  EXPECT_EQ(w->Settings().WorkParam & 0x3FFF, word);
  EXPECT_TRUE(w->MenuCorr2->isChecked());
  EXPECT_FALSE(w->MenuScore->isChecked());
  EXPECT_TRUE(w->PatternAvailable());
  EXPECT_TRUE(w->Label_PatName->text().startsWith(GetMessageText(469)));
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 9; ++c)
      EXPECT_EQ(w->Dialogs().Pattern->Grid[r][c].KeepMark, grid[r][c].KeepMark) << r << "," << c;
  EXPECT_TRUE(w->CommandButton->isVisible());
  w->close();
  Settle();
}

// Patterns whose single-note figures develop into themselves: from an
// exchange file (damaged, or made elsewhere) the section is refused with the
// window's message and nothing is imported; reaching the window otherwise
// (a pattern row of another base), the series is still generated.
TEST_F(PulsaroMaterial, APatternThatWouldDevelopForEverIsRefusedOrStillGenerates) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenFor(main, QString());
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  const QString file = testing::TestRoot() + "/abime.vcp";
  QString said;
  bool importOffered = true;
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    if (auto* f = qobject_cast<QFileDialog*>(&d)) {
      f->selectFile(file);
      return int(QDialog::Accepted);
    }
    if (auto* share = dynamic_cast<TForm_Param_share*>(&d)) {
      said = share->Label1()->text();
      importOffered = !share->Button_Import()->isHidden();
      return int(QDialog::Rejected);
    }
    return int(QDialog::Rejected);
  });
  const auto grid = [](std::initializer_list<std::tuple<int, int, bool>> marks) {
    TPatternGrid g{};
    for (const auto& [row, column, develop] : marks)
      (develop ? g[row - 1][column - 1].DevelopMark : g[row - 1][column - 1].KeepMark) = 1;
    return g;
  };
  const TPatternGrid grids[] = {
      grid({{1, 1, true}, {2, 3, true}, {2, 3, false}}),              // the damaged file's, as decoded
      grid({{1, 2, true}, {2, 1, true}, {3, 1, false}}),              // halves into a half into itself
      grid({{1, 7, true}, {13, 1, true}, {14, 1, false}}),            // a triplet half into itself
  };
  for (const QString& pattern : {QString("8000000000C"), EncodePatternText(PackPatternValues(grids[1]), {}, {}),
                                 EncodePatternText(PackPatternValues(grids[2]), {}, {})}) {
    QFile::remove(file);
    ASSERT_EQ(WriteExchangeSection(file, exRhythm, {"3", "", "", pattern, ""}, "abime"), TExchangeWriteResult::Written);
    said.clear();
    importOffered = true;
    w->ImportParamItem->trigger();
    Settle();
    EXPECT_EQ(said, GetMessageText(1164)) << pattern.toStdString();
    EXPECT_FALSE(importOffered);
    EXPECT_FALSE(w->PatternAvailable());
  }

  TForm_Pattern& editor = *w->Dialogs().Pattern;
  for (const TPatternGrid& g : grids) {
    editor.Grid = FigureCatalogue();
    ExpandPatternGrid(g, editor.Grid);
    editor.RefreshGrid();
    w->SetPatternAvailable(true);
    w->Canvas->ClearList();
    PointAndClick(w->ActionLabel(3));
    Settle();
    ASSERT_GT(w->Canvas->List.Count, 0);
    EXPECT_EQ(w->Canvas->List.TotalDuration(), w->Settings().NumBar * 1536.0);
  }
  w->close();
  Settle();
}

}  // namespace
}  // namespace vocaris
