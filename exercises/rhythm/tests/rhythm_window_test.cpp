// The rhythm exercise as a pupil meets it: logged in, the rhythm block opens
// the window; a reading session tapped on the computer keyboard and on a MIDI
// keyboard, a dictation written and corrected; the marks, the rows stored,
// the report, and the settings found again when the window opens next time.
#include <gtest/gtest.h>

#include "dbstructure/connection.h"

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTest>

#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/horloge.h"
#include "controls/melo_buttons.h"
#include "controls/tests/control_test_support.h"
#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rhythm_settings_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "exercises/patterns/value_chooser.h"
#include "exercises/rhythm/rhythm_window_rules.h"
#include "exercises/rhythm/rhythm_canvas2.h"
#include "exercises/rhythm/rhythm_series_links.h"
#include "exercises/rhythm/rhythm_report_window.h"
#include "exercises/rhythm/rhythm_window.h"
#include "exercises/rhythm/rhythm_window_links.h"
#include "exercises/rhythm/tests/dictation_pupil.h"
#include "exercises/rhythm/tests/pattern_from_editor.h"
#include "exercises/rhythm/tests/pupil_screens.h"
#include "exercises/rhythm/training_results.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "notation/bar.h"
#include "notation/sign_g.h"
#include "notation/val_draw.h"
#include "platform/testing/virtual_clock_run.h"
#include "platform/midi_in.h"
#include "platform/screen.h"
#include "platform/window_messages.h"
#include "controls/testing/contrast.h"
#include "platform/testing/colour_contrast.h"
#include "platform/testing/test_env.h"
#include "shell/testing/pupil_session.h"
#include "shell/data_module.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/program_windows.h"
#include "shell/routing.h"
#include "shell/startup.h"
#include "shell/testing/installed_base.h"
#include "exercises/patterns/starter_library.h"
#include "curriculum/curriculum_store.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::PointAndClick;
using testing::Row;
using testing::Settle;

// The question's mark shows whole, clear of the exit button.
void ExpectScoreLabelFits(TForm_Pulsaro* w) {
  const QLabel* l = w->LabelScoreRead;
  ASSERT_TRUE(l->isVisible());
  const QRect label(l->mapTo(w, QPoint(0, 0)), l->size());
  const QRect exit(w->ExitButton->mapTo(w, QPoint(0, 0)), w->ExitButton->size());
  EXPECT_FALSE(label.intersects(exit)) << l->text().toStdString();
  // On one line, as wide as the label itself says it needs; measured
  // inside the plate's padding, where the label writes.
  if (!l->wordWrap()) EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
  const QRect room = l->contentsRect();
  const int flags = l->wordWrap() ? Qt::TextWordWrap : 0;
  const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1000), flags, l->text());
  EXPECT_LE(needed.width(), room.width()) << l->text().toStdString();
  EXPECT_LE(needed.height(), room.height()) << l->text().toStdString();
}

void SaveShot(QWidget* w, const QString& name) {
  ASSERT_TRUE(w->grab().save(testing::ScreenshotPath(name)));
  testing::ExpectLabelsReadable(w->window());
  testing::ExpectNoFrenchText(w->window());
}

class RhythmProgram : public testing::TPupilSession {
 protected:
  // The window the pupil sees on a school's usual screen.
  TScreenOverride screen_{testing::kSchoolScreen};
  RhythmProgram() : TPupilSession({"Bruno", "Anne"}, TModule::Rhythm, RegisterRhythmWindow) {}
  void SetUp() override {
    keyboard_ = std::make_shared<TInjectedMidiIn>(QStringLiteral("Keyboard"));
    SetMidiInDevices({keyboard_});
    TPupilSession::SetUp();
  }
  void TearDown() override {
    TPupilSession::TearDown();
    ResetMidiInDevices();
  }
  TForm_Pulsaro* Open(TForm_Vocaris& main) {
    PointAndClick(main.Block(kRhythmBlock));
    TForm_Pulsaro* w = RhythmWindow;
    if (!w) return nullptr;
    testing::ShowOnTheScreen(w);
    return w;
  }
  // The window on its reading page, with no series: the test writes its own.
  TForm_Pulsaro* OpenEmptyReading(TForm_Vocaris& main) {
    TForm_Pulsaro* w = Open(main);
    if (!w) return nullptr;
    PointAndClick(w->ReadingButton);
    Settle();
    w->Canvas->ClearList();
    w->Canvas->Clear();
    return w;
  }
  // The interface thread and the virtual clock, 1 ms at a time, up to `ms`.
  void RunTo(int64_t ms) { testing::RunClockTo(clock_, ms); }
  int64_t Now() const { return clock_.NowMicros() / 1000; }
  template <typename Done>
  void RunUntil(Done done, int64_t forMs) {
    const int64_t limit = Now() + forMs;
    while (!done() && Now() < limit) RunTo(Now() + 1);
  }
  // The signs the pupil taps: not rests, not tied continuations.
  static int TapSignCount(TForm_Pulsaro* w) {
    int count = 0;
    for (int i = 1; i <= w->Canvas->SignCount(); ++i)
      if (!w->Canvas->Sign(i)->Rest && !w->Canvas->Sign(i)->Tied) ++count;
    return count;
  }
  // Their onsets, once the tapping is armed (the reading has the signs then).
  static std::vector<int> TapOnsets(TForm_Pulsaro* w) {
    EXPECT_EQ(w->Canvas->Reading().SignCount(), w->Canvas->SignCount());
    std::vector<int> onsets;
    for (int i = 1; i <= w->Canvas->SignCount(); ++i) {
      const TSignG* s = w->Canvas->Sign(i);
      if (!s->Rest && !s->Tied) onsets.push_back(w->Canvas->Reading().Onset(i));
    }
    return onsets;
  }
  // Arms the tapping with a real click and waits for the first tick, which
  // sets the origin of the taps.
  int64_t ArmTapping(TForm_Pulsaro* w) {
    PointAndClick(w->TrainingButton);
    EXPECT_EQ(w->CommandState(), 4);
    RunTo(Now() + 1001);
    return w->Canvas->Reading().Origin();
  }
  void KeyTap(TForm_Pulsaro* w, int64_t at) {
    RunTo(at);
      QTest::keyPress(w->Canvas, Qt::Key_A);
    RunTo(at + 80);
    QTest::keyRelease(w->Canvas, Qt::Key_A);
  }
  void MidiTap(int64_t at) {
    RunTo(at);
    keyboard_->Inject(0x643C90);
    keyboard_->Flush();
    RunTo(at + 60);
    keyboard_->Inject(0x003C90);
    keyboard_->Flush();
  }
  // The patterns, series and categories a new base starts with.
  static void LoadStarterMaterial() {
    QString why;
    std::optional<TStarterLibrary> library = ReadStarterLibraryFile(VOCARIS_STARTER_SOURCE, &why);
    ASSERT_TRUE(library) << why.toStdString();
    library->Cycles.clear();  // the curriculum base is the editor's, tested there
    library->Curricula.clear();
    TDataModule2 data;
    TCurriculumStore store{QSqlDatabase()};
    ASSERT_TRUE(WriteStarterLibrary(*library, data, store, &why)) << why.toStdString();
  }
  // The row of the browser's grid whose name is `name`, clicked.
  static void ClickRow(TRhythmBrowser* browser, const QString& name) {
    for (int r = 0; r < browser->RowCount(); ++r)
      if (browser->Grid->item(r, 0)->text() == name) {
        QTest::mouseClick(browser->Grid->viewport(), Qt::LeftButton, {},
                          browser->Grid->visualItemRect(browser->Grid->item(r, 0)).center());
        return;
      }
    ADD_FAILURE() << "no row " << name.toStdString();
  }
  static QStringList RowNames(TRhythmBrowser* browser) {
    QStringList names;
    for (int r = 0; r < browser->RowCount(); ++r) names << browser->Grid->item(r, 0)->text();
    return names;
  }
  // The "générer la série" label, clicked.
  static void Generate(TForm_Pulsaro* w) {
    QWidget* label = w->ActionLabel(3);
    ASSERT_TRUE(label->isVisible());
    PointAndClick(label);
    Settle();
  }

  TVirtualClock clock_;
  std::shared_ptr<TInjectedMidiIn> keyboard_;
};

// The pattern line's words and a stored name's quotation marks follow the
// language; the name itself is left as it was given.
TEST(PatternLine, FollowsTheLanguageAroundAStoredName) {
  const QString name = QString::fromUtf8("Noires-croches");
  QString french, english;
  {
    LanguageGuard fr(0);
    french = FrenchMessageText(469) + QuotedNameInText(name);
  }
  {
    LanguageGuard en(1);
    english = EnglishMessageText(469) + QuotedNameInText(name);
    EXPECT_EQ(PatternLabelInLanguage(french), english);
  }
  LanguageGuard fr(0);
  EXPECT_EQ(PatternLabelInLanguage(english), french);
}

TEST_F(RhythmProgram, ReadingAndDictationAreMarkedStoredAndReported) {
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->User().Name, "Anne");
  EXPECT_EQ(main.Router().Tag, kExerciseWorkingTag);
  EXPECT_TRUE(main.Block(kMelodyBlock)->Disabled());
  EXPECT_EQ(w->CurrentActivity(), 0);
  EXPECT_TRUE(w->Panel_Page1->isVisible());
  // A pupil with no tolerance stored in her row taps within 50 ms.
  EXPECT_EQ(w->Settings().TapTolerance, 50);
  {
    LanguageGuard fr(0);
    w->Relabel();
    SaveShot(w, "pulsaro_home_fr.png");
  }
  // Two bars a series, chosen in the display settings the bar count opens.
  PointAndClick(w->ReadingButton);
  Settle();
  PointAndClick(w->Edit_NumBar);
  TForm_BatucaParam* display = w->Dialogs().Display;
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->isVisible());
  display->SpinEdit_NumBar->selectAll();
  QTest::keyClicks(display->SpinEdit_NumBar, "2");
  PointAndClick(display->BitBtn1);
  EXPECT_FALSE(display->isVisible());
  EXPECT_EQ(w->Settings().NumBar, 2);
  EXPECT_EQ(w->Edit_NumBar->text(), "2");
  PointAndClick(w->BackButton);
  Settle();

  // ---- reading, tapped on the computer keyboard: one tap 70 ms late.
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_EQ(w->CurrentActivity(), 1);
  EXPECT_TRUE(w->Panel321->isVisible());
  EXPECT_FALSE(w->Panel_Page1->isVisible());
  EXPECT_TRUE(w->TrainingButton->isVisible());
  // The button of the scored reading says so: "Lecture", not "Entraînement".
  EXPECT_EQ(w->TrainingButton->Caption(), GetMessageText(kScoredReadingCaption));
  EXPECT_EQ(w->TrainingButton->Caption(), "Lecture");
  EXPECT_FALSE(w->ActionLabel(3)->isEnabled());  // no pattern yet
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  ASSERT_GE(w->Canvas->SignCount(), 2);
  // Heard first through the command button, to its end.
  testing::Recorder(0)->Clear();
  PointAndClick(w->CommandButton);
  EXPECT_EQ(w->CommandState(), 1);
  RunUntil([w] { return w->CommandState() == 3; }, 30000);
  ASSERT_EQ(w->CommandState(), 3);
  int noteOns = 0;
  for (const auto& e : testing::Recorder(0)->Events())
    if (e.kind == TRecordingMidiDevice::Event::Message && (e.value & 0xF0) == 0x90 && ((e.value >> 16) & 0x7F) > 0 &&
        (e.value & 0x0F) == 0)
      ++noteOns;
  EXPECT_EQ(noteOns, TapSignCount(w));

  int64_t origin = ArmTapping(w);
  std::vector<int> onsets = TapOnsets(w);
  const int signs1 = w->Canvas->SignCount();
  for (size_t i = 0; i < onsets.size(); ++i) KeyTap(w, origin + onsets[i] + (i == 1 ? 70 : 4));
  RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 15000);
  const TRhythmSessionCounters first = w->Scoring().Session();
  // The tempo box still shows its beat note beside "= tempo".
  {
    Settle();
    // The graphs' captions are set at a size one reads, and leave the bar half the graph.
    for (const TBatucaTrainingRes* g : {w->SessionGraph, w->QuestionGraph}) {
      if (g == nullptr || !g->isVisibleTo(w)) continue;
      EXPECT_GE(g->CaptionFont().pixelSize(), 11) << g->Caption().toStdString();
      EXPECT_GE(g->BarWidth(), g->width() / 2) << g->Caption().toStdString();
    }
    QWidget* glyph = w->RytmBoxTempo1->Glyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isVisibleTo(w));
    const QImage shot = w->grab().toImage();
    const QRect at(glyph->mapTo(w, QPoint(0, 0)), glyph->size());
    int ink = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
      for (int x = at.left(); x <= at.right(); ++x) ink += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(ink, at.height()) << "the beat note is gone from the tempo box";
    shot.copy(QRect(w->RytmBoxTempo1->mapTo(w, QPoint(0, 0)), w->RytmBoxTempo1->size()))
        .save(testing::ScreenshotPath("pulsaro_tempo_after_reading.png"));
  }
  ASSERT_EQ(first.SignCount, w->Canvas->List.Count);
  EXPECT_EQ(first.Late, 1);
  EXPECT_EQ(first.Missing + first.Early + first.Other, 0);
  EXPECT_EQ(first.Correct, signs1 - 1);
  EXPECT_EQ(first.Mark, RhythmMark(first.Counts(), first.SignCount));
  EXPECT_LT(first.Mark, 20);
  ExpectScoreLabelFits(w);
  EXPECT_GT(w->SessionGraph->Percent(TBatucaTrainingRes::kResLate), 0);

  // ---- a second series tapped on the MIDI keyboard, every tap on time.
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  origin = ArmTapping(w);
  onsets = TapOnsets(w);
  for (int onset : onsets) MidiTap(origin + onset + 3);
  const uint16_t before = w->Scoring().Session().SignCount;
  RunUntil([w, before] { return w->Scoring().Session().SignCount > before; }, 15000);
  const TRhythmSessionCounters both = w->Scoring().Session();
  EXPECT_EQ(both.SignCount, before + w->Canvas->List.Count);
  EXPECT_EQ(both.Late, 1);
  EXPECT_EQ(both.Correct, first.Correct + static_cast<int>(onsets.size()));
  EXPECT_EQ(both.Mark, RhythmMark(both.Counts(), both.SignCount));
  w->Clock->TimerFired();
  {
    LanguageGuard fr(0);
    w->Relabel();
    SaveShot(w, "pulsaro_reading_fr.png");
  }
  const QString patternFr = w->Label_PatName->text();
  EXPECT_TRUE(patternFr.startsWith(FrenchMessageText(469).trimmed())) << patternFr.toStdString();
  {
    LanguageGuard en(1);
    w->Relabel();
    SaveShot(w, "pulsaro_reading_en.png");
    // The pattern's label follows the language, every part of it.
    const QString patternEn = w->Label_PatName->text();
    EXPECT_TRUE(patternEn.startsWith(EnglishMessageText(469).trimmed())) << patternEn.toStdString();
    for (const uint32_t n : {451u, 468u, 469u})
      EXPECT_FALSE(patternEn.contains(FrenchMessageText(n).trimmed())) << patternEn.toStdString();

  }
  LanguageGuard fr(0);
  w->Relabel();
  EXPECT_EQ(w->Label_PatName->text(), patternFr);
  // The graphs made again in the new language keep their bars, measured on their width.
  EXPECT_GT(w->SessionGraph->Percent(TBatucaTrainingRes::kResLate), 0);
  EXPECT_GT(w->SessionGraph->SegmentWidth(TBatucaTrainingRes::kResLate), 0);
  EXPECT_LE(w->SessionGraph->SegmentWidth(TBatucaTrainingRes::kResCorrect) +
                w->SessionGraph->SegmentWidth(TBatucaTrainingRes::kResLate),
            w->SessionGraph->width() - w->SessionGraph->LabelWidth());

  // ---- the report; the first saving meets a database error and changes
  // nothing; the second stores the row with the pupil's comment.
  w->MenuRendu->trigger();
  Settle();
  TForm_ResultatRyt* report = w->ReportWindow();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Session().SignCount, both.SignCount);
  EXPECT_TRUE(report->Title().endsWith(FrenchMessageText(512) + "\u00A0: " + NameInText("Anne")));
  EXPECT_TRUE(report->Lines().contains(FrenchMessageText(516).trimmed() + "\u00A0: " + QString::number(both.Correct)));
  EXPECT_TRUE(report->Lines().contains(FrenchMessageText(440).trimmed() + "\u00A0: 50 ms"));
  EXPECT_TRUE(report->Lines().last().startsWith(FrenchMessageText(277).trimmed() + "\u00A0: " + QString::number(both.Mark)));
  report->ShowComment();
  EXPECT_TRUE(report->GroupBox_Memo->isVisible());
  QTest::keyClicks(report->Memo_RytResult, "Tempo stable");
  EXPECT_EQ(report->CommentText(), "Tempo stable");
  SaveShot(report, "pulsaro_report_fr.png");
  const TForeignTriggersAllowedForTesting refusingTrigger;
  {
    TDataModuleUse module;
    QSqlQuery q(module->Base());
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE INSERT ON VocarData BEGIN SELECT RAISE(ABORT, 'full'); END"));
  }
  testing::Dialogs().Clear();
  report->SaveClick();
  EXPECT_EQ(testing::Dialogs().Shown().size(), 1);
  EXPECT_TRUE(report->Save1->isEnabled());  // to be tried again
  EXPECT_FALSE(w->ResultsSaved());
  EXPECT_EQ(w->Scoring().Session().SignCount, both.SignCount);  // nothing cleared
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
  {
    TDataModuleUse module;
    QSqlQuery q(module->Base());
    ASSERT_TRUE(q.exec("DROP TRIGGER refuse"));
  }
  report->close();
  Settle();
  w->MenuRendu->trigger();
  Settle();
  report = w->ReportWindow();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->Save1->isEnabled());
  report->SetCommentText(QString::fromUtf8("Régulier"));
  report->Save1->trigger();
  EXPECT_TRUE(w->ResultsSaved());
  EXPECT_EQ(testing::Dialogs().ShownTexts().value(testing::Dialogs().ShownTexts().size() - 1),
            "La séance est enregistrée.");  // the saving says so
  EXPECT_EQ(w->Scoring().Session().SignCount, 0);
  // The session's bars start again at once, with the report still open.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->SessionGraph->Percent(i), 0) << i;
  int seriesShown = 0;
  for (int i = 0; i < 5; ++i) seriesShown += w->QuestionGraph->Percent(i);
  EXPECT_GT(seriesShown, 0) << "the series just scored keeps its bars";
  report->close();
  Settle();
  QVariantList row = Row("SELECT Session, Score, Questions, RytMemo, RytParam, Utilisateur FROM VocarData");
  ASSERT_EQ(row.size(), 6);
  EXPECT_EQ(row[0].toString(), "Lecture Ryth");
  EXPECT_EQ(row[1].toInt(), both.Mark);
  EXPECT_EQ(row[2].toInt(), both.SignCount);
  EXPECT_EQ(row[3].toString(), QString::fromUtf8("Régulier"));
  EXPECT_EQ(row[5].toString(), "Anne");
  TRytSession stored = UnpackRhythmSessionRecord(row[4].toByteArray());
  EXPECT_EQ(stored.Activity, 0);
  EXPECT_EQ(stored.Correct, both.Correct);
  EXPECT_EQ(stored.Late, 1);
  EXPECT_EQ(stored.Tolerance, 50);
  // Saving again without new counts writes nothing.
  EXPECT_FALSE(w->SaveSessionResult());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);

  // ---- dictation: the series heard, written on the copy with its last
  // value too short, corrected.
  PointAndClick(w->BackButton);
  Settle();
  EXPECT_EQ(w->CurrentActivity(), 0);
  EXPECT_TRUE(w->Panel_Page1->isVisible());
  PointAndClick(w->DictationButton);
  Settle();
  ASSERT_EQ(w->CurrentActivity(), 2);
  EXPECT_TRUE(w->GroupBoxSwitch->isVisible());
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  EXPECT_FALSE(w->Canvas->isVisible());  // the dictated series is not shown
  PointAndClick(w->CommandButton);
  RunUntil([w] { return w->CommandState() == 3; }, 30000);
  ASSERT_EQ(w->CommandState(), 3);
  const TRhythmList model = w->Canvas->List;
  ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, false));
  ASSERT_TRUE(testing::ClickShown(w->CorrectionButton)) << "the Correction button is not shown";
  ASSERT_NE(w->Canvas->CorrectionWindow(), nullptr);
  const TRhythmSessionCounters dictation = w->Scoring().Session();
  EXPECT_EQ(dictation.SignCount, model.Count);
  EXPECT_EQ(dictation.Correct, model.Count - 1);
  EXPECT_EQ(dictation.Early, 1);  // too short
  EXPECT_EQ(dictation.Mark, w->Canvas->Correction().Mark);
  EXPECT_TRUE(w->NextButton->isVisible());
  w->Canvas->CorrectionWindow()->close();
  Settle();
  w->Clock->TimerFired();
  SaveShot(w, "pulsaro_dictation_fr.png");
  ExpectScoreLabelFits(w);
  EXPECT_EQ(w->Canvas->Copy()->Stems, w->Canvas->Stems);  // one stem convention for copy and model
  // The commands written on the black panel read clearly.
  for (int i = 0; i < 5; ++i) {
    QLabel* l = w->ActionLabel(i);
    if (!l->isVisible() || !l->isEnabled()) continue;
    l->ensurePolished();
    EXPECT_GE(testing::ContrastRatio(l->palette().color(QPalette::WindowText), Qt::black), 4.5) << l->text().toStdString();
  }
  {
    LanguageGuard en(1);
    w->Relabel();
    SaveShot(w, "pulsaro_dictation_en.png");
    ExpectScoreLabelFits(w);
  }
  w->Relabel();

  // ---- settings: the tolerance through its dialog, the automatic saving of
  // results, written; the dictation is saved when the window closes.
  PointAndClick(w->ToleranceBoxWidget());
  TForm_Tolerance* tolerance = w->Dialogs().Tolerance;
  ASSERT_NE(tolerance, nullptr);
  ASSERT_TRUE(tolerance->isVisible());
  tolerance->TrackBar->setFocus();
  for (int i = 0; i < 10; ++i) QTest::keyClick(tolerance->TrackBar, Qt::Key_Right);
  EXPECT_EQ(tolerance->TrackBar->value(), 60);
  PointAndClick(tolerance->Button_Apply);
  EXPECT_EQ(w->Settings().TapTolerance, 60);
  EXPECT_EQ(w->Canvas->Reading().Tolerance, 60);
  EXPECT_TRUE(w->WorkSettingsChanged());
  w->MenuAutoSession->trigger();
  EXPECT_TRUE(w->Settings().AutoSaveResults);
  ASSERT_TRUE(w->WorkMenu->isEnabled());
  w->WorkMenu->trigger();
  EXPECT_FALSE(w->WorkSettingsChanged());
  EXPECT_FALSE(w->WorkMenu->isEnabled());
  PointAndClick(w->ExitButton);
  Settle();
  RunTo(Now() + 10);
  Settle();
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_FALSE(main.Block(kMelodyBlock)->Disabled());
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 2);
  row = Row(QString::fromUtf8("SELECT Questions, Score, RytParam FROM VocarData WHERE Session = 'Dictée Ryth'"));
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0].toInt(), model.Count);
  EXPECT_EQ(row[1].toInt(), dictation.Mark);
  stored = UnpackRhythmSessionRecord(row[2].toByteArray());
  EXPECT_EQ(stored.Activity, 1);
  EXPECT_EQ(stored.Early, 1);
  EXPECT_EQ(stored.Tolerance, 60);
  row = Row(QString::fromUtf8("SELECT \"Last Session\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  EXPECT_EQ(row.value(0).toString(), QString::fromUtf8("Dictée Ryth"));

  // Opened again: the settings are hers.
  w = Open(main);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Settings().TapTolerance, 60);
  EXPECT_EQ(w->Settings().NumBar, 2);
  EXPECT_TRUE(w->Settings().AutoSaveResults);
  EXPECT_TRUE(w->MenuAutoSession->isChecked());
  w->close();
  Settle();
}

// The printed reading report as poppler draws it: the title stands below
// the top margin, every ink inside the margins, and under the graph the
// legend is there in dark ink, not white on white.
TEST(RhythmReportWindow, ThePrintedReadingReportShowsItsLegendDarkInsideTheMargins) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
  for (const int language : {0, 1}) {
    LanguageGuard guard(language);
    TRytSession s;
    s.Activity = 0;
    s.UserName = "Anne";
    s.SignCount = 6;
    s.Missing = 1;
    s.Correct = 4;
    s.Late = 1;
    s.Other = 2;
    s.Tolerance = 50;
    s.Mark = 12;
    s.SessionDate = Now();
    s.StartTime = s.SessionDate;
    s.EndTime = s.SessionDate + 5.0 / 1440;
    QPointer<TForm_ResultatRyt> report = TForm_ResultatRyt::CreateForSession(nullptr, s, 0);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = testing::ScreenshotPath(QStringLiteral("pulsaro_reading_report_printed_") +
                                                (language ? "en" : "fr") + ".pdf");
    printer.setOutputFileName(pdf);
    report->PrintReport(printer);
    delete report;
    QTemporaryDir dir;
    constexpr int kDpi = 60;
    QProcess tool;
    tool.start("pdftoppm", {"-r", QString::number(kDpi), "-png", "-singlefile", pdf, dir.path() + "/page"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QImage page(dir.path() + "/page.png");
    ASSERT_FALSE(page.isNull());
    const QString shot = testing::ScreenshotPath(QStringLiteral("pulsaro_reading_report_printed_") +
                                                 (language ? "en" : "fr") + ".png");
    QFile::remove(shot);
    QFile::copy(dir.path() + "/page.png", shot);
    const int margin = static_cast<int>(15 / 25.4 * kDpi);  // at least 15 mm all round
    auto ink = [](QRgb c) { return qGray(c) < 200; };
    auto dark = [](QRgb c) { return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90; };
    auto coloured = [](QRgb c) {
      const QColor q = QColor::fromRgb(c);
      return q.hsvSaturation() > 120 && q.value() > 80;
    };
    int top = page.height(), graphBottom = -1, right = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb c = page.pixel(x, y);
        if (!ink(c)) continue;
        top = std::min(top, y);
        right = std::max(right, x);
        EXPECT_TRUE(x >= margin && x < page.width() - margin && y >= margin && y < page.height() - margin)
            << "ink at " << x << "," << y;
        if (coloured(c)) graphBottom = std::max(graphBottom, y);
      }
    EXPECT_GE(top, margin);
    ASSERT_GT(graphBottom, 0) << "no graph";
    // Rows of dark ink under the graph: the three legend lines, wrapped.
    int darkRows = 0, lastDark = 0;
    for (int y = graphBottom + 1; y < page.height(); ++y) {
      int n = 0;
      for (int x = 0; x < page.width(); ++x) n += dark(page.pixel(x, y));
      if (n > 3) ++darkRows, lastDark = y;
    }
    EXPECT_GE(darkRows, 3 * 5) << "no legend under the graph";
    EXPECT_LT(lastDark, page.height() - margin);
  }
}

// The window a report talks to: the commands and the comments it got.
class TReportTarget : public QObject, public TMessageReceiver {
 public:
  TReportTarget() { Handle = RegisterWindow(this); }
  ~TReportTarget() override { UnregisterWindow(Handle); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    if (msg == MsgRhythmNotify) Got.push_back({w, l ? *reinterpret_cast<const QString*>(l) : QStringLiteral("<none>")});
    return 0;
  }
  WindowHandle Handle = 0;
  std::vector<std::pair<WParam, QString>> Got;
};

TEST(RhythmReportWindow, CommandsCommentsAndPrintout) {
  LanguageGuard fr(0);
  TRytSession s;
  s.Activity = 1;
  s.UserName = "Anne";
  s.SignCount = 8;
  s.Correct = 6;
  s.Missing = 2;
  s.Mark = 15;
  s.SessionDate = Now();
  s.StartTime = s.SessionDate;
  s.EndTime = s.SessionDate + 5.0 / 1440;
  TReportTarget target;
  QPointer<TForm_ResultatRyt> report = TForm_ResultatRyt::CreateForSession(nullptr, s, target.Handle);
  EXPECT_TRUE(report->Lines().contains(FrenchMessageText(571).trimmed() + "\u00A0: 2"));  // dictation labels
  EXPECT_EQ(report->Graph()->Percent(TBatucaTrainingRes::kResMissing), 25);
  // The printout: a page with the lines and the graph.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = testing::ScreenshotPath("pulsaro_report.pdf");
  printer.setOutputFileName(pdf);
  report->PrintReport(printer);
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  // Save, then close: the comment goes with both.
  report->show();
  report->ShowComment();
  PointAndClick(report->Button_CloseMemo);
  EXPECT_FALSE(report->GroupBox_Memo->isVisible());
  report->ShowComment();
  QTest::keyClicks(report->Memo_RytResult, "Bien");
  report->Save1->trigger();
  EXPECT_FALSE(report->Save1->isEnabled());
  // The window's answer is said; a failed saving can be tried again.
  report->SaveDone(false);
  EXPECT_TRUE(report->Save1->isEnabled());
  report->Save1->trigger();
  report->SaveDone(true);
  EXPECT_EQ(testing::Dialogs().ShownTexts().value(testing::Dialogs().ShownTexts().size() - 1),
            "La séance est enregistrée.");
  EXPECT_FALSE(report->Save1->isEnabled());
  EXPECT_TRUE(report->isVisible());  // the box did not close it
  // Printing is offered with or without a printer (the dialog prints to a
  // PDF file); the dialog's printer is the one printed on.
  EXPECT_TRUE(report->Print1->isEnabled());
  const QString printed = testing::ScreenshotPath("pulsaro_report_printed.pdf");
  QFile::remove(printed);
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* dialog = dynamic_cast<QPrintDialog*>(&d);
    if (dialog == nullptr) return int(QDialog::Rejected);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(printed);
    return int(QDialog::Accepted);
  });
  report->Print1->trigger();
  testing::Dialogs().SetDialogHandler(nullptr);
  EXPECT_GT(QFileInfo(printed).size(), 1000);
  report->close();
  Settle();
  EXPECT_FALSE(report);
  ASSERT_EQ(target.Got.size(), 3u);
  EXPECT_EQ(target.Got[0], std::make_pair(WParam{60}, QString("Bien")));
  EXPECT_EQ(target.Got[1], std::make_pair(WParam{60}, QString("Bien")));
  EXPECT_EQ(target.Got[2], std::make_pair(WParam{67}, QString("Bien")));

  // From the explorer the closing carries no comment; a session without items
  // shows only its title and "nothing done", and offers neither print nor save.
  target.Got.clear();
  s.SignCount = 0;
  report = TForm_ResultatRyt::CreateForSession(nullptr, s, target.Handle, true);
  EXPECT_TRUE(report->Lines().isEmpty());
  EXPECT_FALSE(report->Print1->isEnabled());
  EXPECT_FALSE(report->Save1->isEnabled());
  EXPECT_EQ(report->Graph(), nullptr);
  report->close();
  Settle();
  ASSERT_EQ(target.Got.size(), 1u);
  EXPECT_EQ(target.Got[0], std::make_pair(WParam{67}, QString("<none>")));
}

// A reading's report with its comment open, on the school's and a small
// laptop's screen: the window, title bar included, stays on the screen with
// its lines, its legend and the comment inside it.
TEST(RhythmReportWindow, TheReportWithItsCommentStaysOnTheScreen) {
  for (const QSize size : {QSize(1366, 768), QSize(1280, 720)})
    for (const uint8_t lang : {0, 1}) {
      SCOPED_TRACE(std::to_string(size.height()) + (lang ? " en" : " fr"));
      TScreenOverride screen(size);
      LanguageGuard guard(lang);
      TRytSession s;
      s.Activity = 0;
      s.UserName = "Anne";
      s.SignCount = 12;
      s.Correct = 9;
      s.Late = 2;
      s.Missing = 1;
      s.Other = 3;
      s.Mark = 14;
      s.SessionDate = Now();
      s.StartTime = s.SessionDate;
      s.EndTime = s.SessionDate + 3.0 / 1440;
      TReportTarget target;
      QPointer<TForm_ResultatRyt> report = TForm_ResultatRyt::CreateForSession(nullptr, s, target.Handle);
      report->show();
      report->ShowComment();
      Settle();
      EXPECT_LE(report->height() + 34, size.height());
      EXPECT_GE(report->y(), 0);
      EXPECT_TRUE(report->rect().contains(report->GroupBox_Memo->geometry()));
      for (const QRect& r : report->LegendRects()) EXPECT_TRUE(report->rect().contains(r));
      report->close();
      Settle();
    }
}

// The file the print dialog proposes is named after the report without the
// marks that set the pupil's name apart (nobody can type or find them) and
// without a colon a FAT or exFAT stick refuses; the PDF's own title keeps them.
TEST(RhythmReportWindow, TheProposedFileNameIsPlainAndThePdfKeepsTheTitle) {
  for (const uint8_t lang : {0, 1}) {
    LanguageGuard guard(lang);
    TRytSession s;
    s.UserName = QString::fromUtf8(lang == 0 ? "Lucie Bernard" : "ليلى حداد");
    s.SignCount = 4;
    s.Correct = 4;
    s.Mark = 20;
    s.SessionDate = Now();
    s.StartTime = s.SessionDate;
    s.EndTime = s.SessionDate + 1.0 / 1440;
    TReportTarget target;
    QPointer<TForm_ResultatRyt> report = TForm_ResultatRyt::CreateForSession(nullptr, s, target.Handle);
    const QString printed = testing::ScreenshotPath(QStringLiteral("pulsaro_report_title_%1.pdf").arg(lang));
    QFile::remove(printed);
    QString proposed;
    testing::Dialogs().SetDialogHandler([&](QDialog& d) {
      auto* dialog = dynamic_cast<QPrintDialog*>(&d);
      if (dialog == nullptr) return int(QDialog::Rejected);
      proposed = dialog->printer()->docName();
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(printed);
      return int(QDialog::Accepted);
    });
    report->Print1->trigger();
    testing::Dialogs().SetDialogHandler(nullptr);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(" - ") + s.UserName)) << proposed.toStdString();
    for (const QChar c : proposed) {
      EXPECT_NE(c.category(), QChar::Other_Format) << proposed.toStdString();
      EXPECT_FALSE(QStringLiteral("\"*/:<>?\\|\u00A0").contains(c)) << proposed.toStdString();
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), printed});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains(report->Title())) << meta.toStdString();
    EXPECT_TRUE(report->Title().contains(NameInText(s.UserName)));
    report->close();
    Settle();
  }
}

TEST(RhythmWindowBase, WithoutItsDatabaseSessionTheWindowRefusesToOpen) {
  testing::Dialogs().Clear();
  TUser guest;
  std::unique_ptr<TForm_Pulsaro> w(TForm_Pulsaro::Create(nullptr, guest));  // no base installed
  EXPECT_EQ(w->Tag(), kRefusedTag);
  ASSERT_EQ(testing::Dialogs().ShownTexts().size(), 1);
  // The message says which file is missing.
  const QString shown = testing::Dialogs().ShownTexts()[0];
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("La base de données ne peut pas être ouverte :\r"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(" est introuvable.")) << shown.toStdString();
}

TEST_F(RhythmProgram, AGuestsSessionIsNeverStored) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->windowTitle().endsWith(FrenchMessageText(267)));
  EXPECT_FALSE(w->MenuAutoSession->isEnabled());
  PointAndClick(w->ReadingButton);
  Settle();
  // The beat unit: the glyph of the tempo box opens the chooser; a dotted
  // quarter is chosen with the mouse.
  ASSERT_NE(w->RytmBoxTempo1->Glyph(), nullptr);
  PointAndClick(w->RytmBoxTempo1->Glyph());
  QWidget* chooser = w->RytmBoxTempo1->AttachedPanel.data();
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(chooser->isVisible());
  SaveShot(w, "pulsaro_beat_unit_fr.png");
  QList<TValDraw*> glyphs = chooser->findChildren<TValDraw*>();
  ASSERT_EQ(glyphs.size(), 10);
  TValDraw* dottedQuarter = nullptr;
  for (TValDraw* g : glyphs)
    if (g->Tag == 8) dottedQuarter = g;
  ASSERT_NE(dottedQuarter, nullptr);
  testing::Move(dottedQuarter, QPointF(dottedQuarter->rect().center()));
  PointAndClick(dottedQuarter);
  EXPECT_FALSE(chooser->isVisible());
  EXPECT_FLOAT_EQ(w->RytmBoxTempo1->BeatValue(), 576);
  PointAndClick(w->RytmBoxTempo1->Glyph());
  for (TValDraw* g : glyphs)
    if (g->Tag == 3) PointAndClick(g);  // the quarter again
  EXPECT_FLOAT_EQ(w->RytmBoxTempo1->BeatValue(), 384);

  // The metronome button starts and stops the metronome.
  PointAndClick(w->TicTacButton);
  EXPECT_TRUE(w->Canvas->Metronome().On());
  EXPECT_TRUE(w->TicTacButton->Running);
  RunTo(Now() + 1500);
  PointAndClick(w->TicTacButton);
  EXPECT_FALSE(w->Canvas->Metronome().On());
  EXPECT_FALSE(w->TicTacButton->Running);
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  // A series of one sign cannot be tapped.
  w->Canvas->ClearList();
  w->Canvas->Clear();
  w->Canvas->AddSign(false, false, 384);
  PointAndClick(w->TrainingButton);
  EXPECT_EQ(w->CommandState(), 0);
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  // Enter on the canvas arms the tapping; Enter again stops it.
  QTest::keyClick(w->Canvas, Qt::Key_Return);
  EXPECT_EQ(w->CommandState(), 4);
  EXPECT_TRUE(w->TrainingOn());
  QTest::keyClick(w->Canvas, Qt::Key_Return);
  EXPECT_EQ(w->CommandState(), 0);
  EXPECT_FALSE(w->TrainingOn());
  const int64_t origin = ArmTapping(w);
  for (int onset : TapOnsets(w)) KeyTap(w, origin + onset);
  RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 15000);
  EXPECT_EQ(w->Scoring().Session().Mark, 20);
  w->MenuRendu->trigger();
  Settle();
  TForm_ResultatRyt* report = w->ReportWindow();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->Title().endsWith(FrenchMessageText(267)));
  EXPECT_FALSE(report->Save1->isEnabled());
  report->close();
  Settle();
  EXPECT_FALSE(w->SaveSessionResult());
  // Closed while the series plays: the player stops first.
  PointAndClick(w->CommandButton);
  EXPECT_EQ(w->CommandState(), 1);
  RunTo(Now() + 300);
  w->close();
  Settle();
  RunTo(Now() + 300);
  Settle();
  EXPECT_EQ(RhythmWindow, nullptr);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
}

// A first start, nothing stored: the eighths drawn beamed, as the beam button
// and the display dialog say, and the stems as the dialog's choice.
TEST_F(RhythmProgram, AtTheFirstStartTheDrawingIsWhatTheDisplayDialogShows) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenEmptyReading(main);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 4; ++i) w->Canvas->AddSign(false, false, 192);
  w->Canvas->AddSign(false, false, 768);
  w->Canvas->ShowList();  // drawn as a generated series is
  EXPECT_TRUE(w->Canvas->Beaming);
  EXPECT_FALSE(w->Canvas->Beams().empty());
  EXPECT_EQ(w->BeamButton->State(), 1);
  PointAndClick(w->Edit_NumBar);
  TForm_BatucaParam* display = w->Dialogs().Display;
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->isVisible());
  EXPECT_EQ(display->CheckBox_Beam->isChecked(), w->Canvas->Beaming);
  EXPECT_EQ(display->CheckBox_Staff->isChecked(), w->Canvas->StaffShown);
  EXPECT_EQ(display->CheckBox_SilInBeam->isChecked(), w->Canvas->RestsInBeams);
  EXPECT_EQ(display->RadioButton_Down->isChecked(), w->Canvas->Stems == 1);
  // Applied unchanged, the dialog changes nothing drawn.
  const size_t beams = w->Canvas->Beams().size();
  PointAndClick(display->BitBtn1);
  EXPECT_TRUE(w->Canvas->Beaming);
  EXPECT_EQ(w->Canvas->Beams().size(), beams);
  EXPECT_FALSE(w->WorkSettingsChanged());
  w->close();
  Settle();
}

// The reading report adds up: a series with a rest and a tie, tapped with one
// note twice, a tap on the rest, one note late and one forgotten. Every value
// to tap is counted once, each count stands beside its colour in the graph,
// and the legend says how they add up.
// The first mark of a window opened in either language shows whole: its
// plate is as wide as the label says it needs, padding and indent included.
TEST_F(RhythmProgram, TheFirstMarkShowsWholeInEitherLanguage) {
  for (const int language : {0, 1}) {
    SCOPED_TRACE(language ? "English" : "French");
    LanguageGuard guard(language);
    TForm_Vocaris main;
    TForm_Pulsaro* w = OpenEmptyReading(main);
    ASSERT_NE(w, nullptr);
    for (int i = 1; i <= 4; ++i) w->Canvas->AddSign(false, false, 384);
    const int64_t origin = ArmTapping(w);
    const TRhythmReading& reading = w->Canvas->Reading();
    KeyTap(w, origin + reading.Onset(1) + 4);
    KeyTap(w, origin + reading.Onset(3) + 4);  // two of four: a mark below 10
    RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 15000);
    ASSERT_GT(w->Scoring().Session().SignCount, 0);
    ExpectScoreLabelFits(w);
    w->close();
    Settle();
    Settle();
  }
}

TEST_F(RhythmProgram, TheReadingReportCountsEveryValueOnceAndExplainsItsColours) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = OpenEmptyReading(main);
  ASSERT_NE(w, nullptr);
  // | q q r q | q q~q q |: eight signs, the seventh a tied continuation.
  for (int i = 1; i <= 8; ++i) w->Canvas->AddSign(i == 7, i == 3, 384);
  ASSERT_EQ(w->Canvas->SignCount(), 8);
  ASSERT_TRUE(w->Canvas->Sign(7)->Tied);
  const int64_t origin = ArmTapping(w);
  const TRhythmReading& reading = w->Canvas->Reading();
  auto onset = [&](int sign) { return origin + reading.Onset(sign); };
  KeyTap(w, onset(1) + 4);
  KeyTap(w, onset(2) + 4);
  KeyTap(w, onset(2) + 200);  // the same note once more
  KeyTap(w, onset(3) + 100);  // on the rest
  KeyTap(w, onset(4) + reading.Tolerance + 40);  // late
  // sign 5 forgotten; sign 6 held through its tie
  KeyTap(w, onset(6) + 4);
  KeyTap(w, onset(8) + 4);
  RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 15000);
  EXPECT_EQ(reading.State(2), 6);  // outlined, still right
  const TRhythmSessionCounters c = w->Scoring().Session();
  // The values to tap are the six notes (a tie once, the rest none);
  // the tap on the rest and the note tapped twice are stray taps, apart.
  EXPECT_EQ(c.SignCount, 6);
  EXPECT_EQ(c.Correct, 4);
  EXPECT_EQ(c.Late, 1);
  EXPECT_EQ(c.Missing, 1);
  EXPECT_EQ(c.Early, 0);
  EXPECT_EQ(c.Other, 2);
  EXPECT_EQ(c.Missing + c.Correct + c.Early + c.Late, c.SignCount);

  for (const int language : {0, 1}) {
    LanguageGuard guard(language);
    w->Relabel();
    w->MenuRendu->trigger();
    Settle();
    TForm_ResultatRyt* report = w->ReportWindow();
    ASSERT_NE(report, nullptr);
    const QStringList lines = report->Lines();
    ASSERT_GE(lines.size(), kReportFirstCountLine + 5);
    const int counts[5] = {c.Missing, c.Correct, c.Early, c.Late, c.Other};
    int percent = 0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_TRUE(lines[kReportFirstCountLine + k].endsWith(" " + QString::number(counts[k])))
          << lines[kReportFirstCountLine + k].toStdString();
      const QRect swatch = report->CountSwatch(kReportFirstCountLine + k);
      ASSERT_FALSE(swatch.isEmpty()) << k;
      // The square is filled with its bar's colour, inside the window.
      const QImage shot = report->grab().toImage();
      EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(swatch));
      EXPECT_EQ(shot.pixelColor(swatch.center()).rgb(),
                TBatucaTrainingRes::ResultColour(kReportCountBars[k]).rgb()) << k;
      percent += report->Graph()->Percent(kReportCountBars[k]);
    }
    EXPECT_NEAR(percent, 100, 2);
    EXPECT_TRUE(report->CountSwatch(kReportFirstCountLine - 1).isEmpty());  // the values themselves
    ASSERT_EQ(report->Legend().size(), 3);
    EXPECT_TRUE(report->Legend()[0].contains(QString::fromUtf8("6\u00a0=\u00a01\u00a0+\u00a04\u00a0+\u00a00\u00a0+\u00a01 (")))
        << report->Legend()[0].toStdString();
    EXPECT_TRUE(report->Legend()[1].contains(language ? "apart (yellow): 2." : "part (jaune)\u00A0: 2."))
        << report->Legend()[1].toStdString();
    // The legend is inside the window, under the graph.
    EXPECT_GT(report->LegendTop(), report->Graph()->geometry().bottom());
    ASSERT_EQ(report->LegendRects().size(), 3);
    for (const QRect& r : report->LegendRects()) EXPECT_TRUE(report->rect().contains(r)) << r.y();
    SaveShot(report, QStringLiteral("pulsaro_reading_report_") + (language ? "en" : "fr") + ".png");
    report->close();
    Settle();
  }
  w->close();
  Settle();
}

// The dictation written as the help says: a value, then "note" or "rest" in
// the values box; the signs go on the pupil's copy.
TEST_F(RhythmProgram, TheDictationIsWrittenWithAValueThenNoteOrRest) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->DictationButton);
  Settle();
  ASSERT_EQ(w->CurrentActivity(), 2);
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  TForm_ValSelect* box = w->Dialogs().ValSelect;
  ASSERT_NE(box, nullptr);
  box->show();
  Settle();
  TBatucaCadre* copy = w->Canvas->Copy();
  ASSERT_EQ(copy->List.Count, 0);
  PointAndClick(box->Glyphs[3]);
  PointAndClick(box->Glyphs[10]);
  PointAndClick(box->Glyphs[4]);
  PointAndClick(box->Glyphs[11]);
  PointAndClick(box->Glyphs[3]);
  PointAndClick(box->Glyphs[12]);
  PointAndClick(box->Glyphs[10]);
  // A quarter, an eighth rest, a dotted quarter (drawn across the beat as an
  // eighth tied to a quarter).
  ASSERT_EQ(copy->List.Count, 3);
  const std::pair<float, int> written[] = {{384, 0}, {192, 1}, {576, 0}};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(copy->List.Items[static_cast<size_t>(i)].Value, written[i - 1].first) << i;
    EXPECT_EQ(copy->List.Items[static_cast<size_t>(i)].Flag, written[i - 1].second) << i;
  }
  box->close();
  w->close();
  Settle();
}

// A pupil dictates stored series one after another, each imported from the
// series browser that the Next button opens, then generated series and a
// stored one again. Every series comes with its own time signature on the
// copy from the start, is written with the value chooser, corrected and
// counted; the session's row holds them all. Only buttons shown are clicked.
TEST_F(RhythmProgram, StoredAndGeneratedSeriesAreEachWrittenCorrectedAndCounted) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(testing::ClickShown(w->DictationButton));
  ASSERT_EQ(w->CurrentActivity(), 2);
  int signs = 0;
  std::vector<int> marks;
  // The series now in the window, checked, written and corrected.
  auto dictate = [&](const QString& name, bool right) {
    SCOPED_TRACE(name.toStdString());
    TBatucaCadre* copy = w->Canvas->Copy();
    ASSERT_GT(w->Canvas->List.Count, 0);
    EXPECT_EQ(w->Label_SerieName->text(), name.isEmpty() ? GetMessageText(452) : name);
    EXPECT_TRUE(w->RadioButtonExe->isChecked());
    EXPECT_TRUE(copy->isVisible());
    EXPECT_EQ(copy->List.Count, 0);
    EXPECT_EQ(copy->Numerator, w->Canvas->Numerator);
    EXPECT_EQ(copy->Denominator, w->Canvas->Denominator);
    EXPECT_EQ(copy->SignatureKind, w->Canvas->SignatureKind);
    EXPECT_FALSE(w->CorrectionButton->isVisible());  // nothing written yet
    ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, right));
    // Written in the series' own metre: as many bars as the model.
    EXPECT_EQ(copy->BarCount(), w->Canvas->BarCount());
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton)) << "the Correction button is not shown";
    ASSERT_NE(w->Canvas->CorrectionWindow(), nullptr);
    // The score leaves the model / copy switch, Return and Exit in reach.
    const QRect score = w->Canvas->CorrectionWindow()->frameGeometry();
    for (QWidget* c : std::initializer_list<QWidget*>{w->GroupBoxSwitch, w->BackButton, w->ExitButton})
      EXPECT_FALSE(score.intersects(QRect(c->mapToGlobal(QPoint(0, 0)), c->size()))) << c->metaObject()->className();
    signs += w->Canvas->List.Count;
    marks.push_back(w->Canvas->Correction().Mark);
    EXPECT_EQ(marks.back() == 20, right);
    EXPECT_EQ(w->Scoring().Session().SignCount, signs);
    EXPECT_FALSE(w->CorrectionButton->isVisible());
    EXPECT_TRUE(w->NextButton->isVisible());
    EXPECT_TRUE(w->SolutionButton->isVisible());
  };
  // The series browser, opened by the origin or the Next button: `name` imported.
  auto import = [&](const QString& name) {
    TForm_ShowSerie* browser = w->Dialogs().SerieBrowser;
    ASSERT_TRUE(browser && browser->isVisible());
    ClickRow(browser, name);
    ASSERT_TRUE(testing::ClickShown(browser->Button_Import));
    EXPECT_FALSE(browser->isVisible());
    ASSERT_EQ(w->Label_SerieName->text(), name);
  };

  ASSERT_TRUE(testing::ClickShown(w->OriginItems[0]));  // stored series: the browser opens
  ASSERT_NO_FATAL_FAILURE(import("Premiers pas"));
  ASSERT_NO_FATAL_FAILURE(dictate("Premiers pas", true));
  // C, then 2/4 after 4/4 and C: the copy's bars are the new series' at once.
  for (const char* name : {"Commun 1", "Marche 1", "Croches 1"}) {
    ASSERT_TRUE(testing::ClickShown(w->NextButton));
    ASSERT_NO_FATAL_FAILURE(import(name));
    ASSERT_NO_FATAL_FAILURE(dictate(name, std::string(name) != "Marche 1"));
  }
  EXPECT_EQ(w->Canvas->Copy()->Numerator, 4);

  // Generated series, one after another, then a stored one again.
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[1]));
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  ASSERT_NO_FATAL_FAILURE(dictate(QString(), true));
  ASSERT_TRUE(testing::ClickShown(w->NextButton));
  ASSERT_NO_FATAL_FAILURE(dictate(QString(), false));
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[0]));
  ASSERT_TRUE(testing::ClickShown(w->ActionLabel(0)));  // "importer une série"
  ASSERT_NO_FATAL_FAILURE(import("Marche 2"));
  ASSERT_NO_FATAL_FAILURE(dictate("Marche 2", true));
  ASSERT_EQ(marks.size(), 7u);

  // The session's row holds every series corrected.
  const int mark = w->Scoring().Session().Mark;
  ASSERT_TRUE(w->SaveSessionResult());
  const QVariantList row =
      Row(QString::fromUtf8("SELECT Questions, Score, RytParam FROM VocarData WHERE Session = 'Dictée Ryth'"));
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0].toInt(), signs);
  EXPECT_EQ(row[1].toInt(), mark);
  EXPECT_LT(mark, 20);
  EXPECT_EQ(UnpackRhythmSessionRecord(row[2].toByteArray()).Activity, 1);
  w->close();
  Settle();
}

// The pupil leaves her copy for the model's view, the value chooser open,
// while the dictated series is hidden there: the chooser closes, no way
// opens it again, and a value it would write reaches neither the series nor
// the copy; back on her copy she writes the series heard and is judged on it.
TEST_F(RhythmProgram, TheValueChooserNeverWritesOnTheHiddenDictatedSeries) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(testing::ClickShown(w->DictationButton));
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[0]));
  TForm_ShowSerie* browser = w->Dialogs().SerieBrowser;
  ASSERT_TRUE(browser && browser->isVisible());
  ClickRow(browser, "Marche 1");
  ASSERT_TRUE(testing::ClickShown(browser->Button_Import));
  const TRhythmList model = w->Canvas->List;
  ASSERT_GT(model.Count, 0);
  ASSERT_TRUE(w->RadioButtonExe->isChecked());
  TForm_ValSelect* chooser = w->Dialogs().ValSelect;
  if (!chooser->isVisible()) ASSERT_TRUE(testing::ClickShown(w->ActionLabel(4)));
  ASSERT_TRUE(chooser->isVisible());
  const auto sameList = [](const TRhythmList& a, const TRhythmList& b) {
    if (a.Count != b.Count) return false;
    for (int i = 1; i <= a.Count; ++i)
      if (a.Items[size_t(i)].Value != b.Items[size_t(i)].Value || a.Items[size_t(i)].Flag != b.Items[size_t(i)].Flag)
        return false;
    return true;
  };
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
  EXPECT_FALSE(w->Canvas->isVisible()) << "the dictated series is not shown";
  EXPECT_FALSE(chooser->isVisible());
  // Every way to the chooser.
  if (w->ActionLabel(4)->isVisible()) ASSERT_TRUE(testing::ClickShown(w->ActionLabel(4)));
  EXPECT_FALSE(chooser->isVisible());
  emit w->MAnuVoir->aboutToShow();
  EXPECT_FALSE(w->scriptMenu->isEnabled()) << "the View menu offers the writing box";
  w->scriptMenu->trigger();
  Settle();
  EXPECT_FALSE(chooser->isVisible());
  // The chooser's own command, as a click on its glyphs sends it.
  chooser->show();
  Settle();
  for (int tag : {3, 10}) chooser->GlyphClick(tag, 0);
  chooser->hide();
  Settle();
  EXPECT_TRUE(sameList(w->Canvas->List, model)) << "written on the dictated series";
  EXPECT_EQ(w->Canvas->Copy()->List.Count, 0);
  // Back on her copy: the series heard, written whole, is right.
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonExe));
  emit w->MAnuVoir->aboutToShow();
  EXPECT_TRUE(w->scriptMenu->isEnabled());
  ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, true));
  ASSERT_TRUE(testing::ClickShown(w->CorrectionButton));
  EXPECT_EQ(w->Canvas->Correction().Mark, 20);
  EXPECT_TRUE(sameList(w->Canvas->List, model));
  w->close();
  Settle();
}

// Anything but staff lines at the head of the copy's first staff, where its
// time signature stands.
bool SignatureDrawnOnCopy(TBatucaCadre* copy) {
  const QImage shot = copy->grab().toImage();
  const int u = copy->UnitSize, top = copy->RowTop(1);
  for (int y = top - u; y <= top + 5 * u; ++y)
    for (int x = copy->LeftMargin; x <= copy->LeftMargin + 5 * u; ++x)
      if (std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(copy->LeftMargin - 2, y))) > 60) return true;
  return false;
}

// The signature's question written under the copy's first staff.
bool SignatureQuestionOnCopy(TBatucaCadre* copy) {
  const QImage shot = copy->grab().toImage();
  const int u = copy->UnitSize, from = copy->RowTop(1) + 5 * u, to = std::min(shot.height() - 1, from + 12 * u);
  int dark = 0;
  for (int y = from; y <= to; ++y)
    for (int x = 20; x < std::min(shot.width(), 400); ++x) dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
  return dark > 50;
}

// A pupil who finds the time signature herself sees none of the series' own,
// stored (4/4, 2/4, 6/8, C) or generated, until her answer is judged: not on
// the copy's staff, where she goes back and forth between the model and her
// copy or changes the writing mode, nor in the chooser, which opens
// undefined. Her answer, clicked in the chooser, is judged; then the copy
// takes the series' signature.
TEST_F(RhythmProgram, ThePupilWhoFindsTheSignatureSeesNoneUntilHerAnswerIsJudged) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(testing::ClickShown(w->DictationButton));
  EXPECT_FALSE(w->CorrectionButton->isVisible());  // nothing to correct yet
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonMe));
  TBatucaCadre* copy = w->Canvas->Copy();
  TForm_TimeSig* chooser = w->Dialogs().TimeSig;
  auto signatureShown = [&] { return SignatureDrawnOnCopy(copy); };
  // The step as the pupil meets it, and what she can click before answering.
  auto nothingGivenAway = [&] {
    ASSERT_FALSE(w->SignatureStepDone());
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->SpinNumerator->value(), 1);
    EXPECT_EQ(chooser->SpinDenominator->value(), 1);
    EXPECT_FALSE(chooser->TTSC->Pressed || chooser->TTSCB->Pressed || chooser->TNoB->Pressed);
    EXPECT_EQ(w->PupilSignature(), std::make_pair(99, 99));
    EXPECT_FALSE(signatureShown());
    ASSERT_TRUE(testing::ClickShown(w->ModalitItems[1]));
    ASSERT_TRUE(testing::ClickShown(w->ModalitItems[0]));
    EXPECT_FALSE(signatureShown());
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonExe));
    ASSERT_TRUE(chooser->isVisible()) << "the step is asked again";
    EXPECT_FALSE(signatureShown());
    EXPECT_FALSE(w->Dialogs().ValSelect->isVisible());
  };
  // The right answer clicked in the chooser and judged.
  auto answer = [&] {
    const int n = w->Canvas->Numerator, d = w->Canvas->Denominator;
    if (w->Canvas->SignatureKind == 1) {
      QTest::mouseClick(chooser->TTSC, Qt::LeftButton);
    } else {
      for (int k = 1; k < n; ++k) QTest::keyClick(chooser->SpinNumerator, Qt::Key_Up);
      for (int k = 1; k < d; k *= 2) QTest::keyClick(chooser->SpinDenominator, Qt::Key_Up);
    }
    EXPECT_EQ(w->PupilSignature(), std::make_pair(n, d));
    EXPECT_FALSE(signatureShown());
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton));
    EXPECT_TRUE(w->SignatureStepDone());
    EXPECT_TRUE(w->NextButton->isVisible());
    EXPECT_TRUE(signatureShown());
    EXPECT_EQ(copy->SignatureKind, w->Canvas->SignatureKind);
    EXPECT_EQ(copy->Denominator, w->Canvas->Denominator);
    ASSERT_TRUE(testing::ClickShown(w->NextButton));
    EXPECT_TRUE(signatureShown());
  };
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[0]));
  for (const char* name : {"Premiers pas", "Marche 1", "Barcarolle", "Commun 1"}) {
    SCOPED_TRACE(name);
    TForm_ShowSerie* browser = w->Dialogs().SerieBrowser;
    ASSERT_TRUE(browser && browser->isVisible());
    ClickRow(browser, name);
    ASSERT_TRUE(testing::ClickShown(browser->Button_Import));
    ASSERT_NO_FATAL_FAILURE(nothingGivenAway());
    ASSERT_NO_FATAL_FAILURE(answer());
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
    ASSERT_TRUE(testing::ClickShown(w->ActionLabel(0)));  // "importer une série"
  }
  w->Dialogs().SerieBrowser->close();
  ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[1]));
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  ASSERT_NO_FATAL_FAILURE(nothingGivenAway());
  ASSERT_NO_FATAL_FAILURE(answer());
  w->close();
  Settle();
}

// While the pupil finds the signature of a stored series (2/4, 6/8, C, 4/4),
// every control the window shows is tried, and the ways to the value chooser
// it hides: nothing is written on the copy, no bar's length is told, nothing
// of the series' signature shows, the question stays on the copy and the step
// runs on. Her answer is then judged, and her copy written and corrected, as
// without those clicks.
TEST_F(RhythmProgram, DuringTheSignatureStepNoControlWritesMeasuresOrEndsIt) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(testing::ClickShown(w->DictationButton));
  ASSERT_TRUE(testing::ClickShown(w->RadioButtonMe));
  TBatucaCadre* copy = w->Canvas->Copy();
  TForm_TimeSig* chooser = w->Dialogs().TimeSig;
  TForm_ValSelect* values = w->Dialogs().ValSelect;
  auto stillAsked = [&](const char* after) {
    SCOPED_TRACE(after);
    Settle();
    EXPECT_TRUE(w->SignatureStepRunning());
    EXPECT_FALSE(w->SignatureStepDone());
    EXPECT_EQ(copy->List.Count, 0);
    EXPECT_FALSE(values->isVisible());
    EXPECT_FALSE(w->ActionLabel(4)->isVisible()) << "the writing box's link";
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join('|').toStdString();
    if (!w->RadioButtonExe->isChecked()) return;
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_TRUE(w->PupilFraction()->isVisible());
    EXPECT_FALSE(SignatureDrawnOnCopy(copy));
    EXPECT_TRUE(SignatureQuestionOnCopy(copy));
    EXPECT_TRUE(w->CorrectionButton->isVisible());
    EXPECT_FALSE(w->NextButton->isVisible());
  };
  auto release = [](QWidget* target) {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
  };
  auto tryEverything = [&] {
    ASSERT_NO_FATAL_FAILURE(stillAsked("the series imported"));
    // The ways to the value chooser: its link (hidden, its click sent all
    // the same), the View menu's item, the window's own routine.
    release(w->ActionLabel(4));
    w->WritingBoxLabelClick();
    w->ValueChooserClick();
    ASSERT_NO_FATAL_FAILURE(stillAsked("the writing box's link"));
    w->MAnuVoir->popup(w->mapToGlobal(QPoint(40, 40)));
    Settle();
    EXPECT_FALSE(w->scriptMenu->isEnabled());
    EXPECT_FALSE(w->Refresh_Menu->isEnabled()) << "it shows the series";
    w->MAnuVoir->hide();
    for (QMenu* menu : {w->MAnuVoir, w->SizeMenu})
      for (QAction* a : menu->actions())
        if (a->isEnabled() && !a->isSeparator() && !a->menu()) a->trigger();
    if (w->Dialogs().Display) w->Dialogs().Display->close();
    ASSERT_NO_FATAL_FAILURE(stillAsked("the View menu"));
    w->Mesure->trigger();
    w->Mesure->trigger();
    ASSERT_NO_FATAL_FAILURE(stillAsked("the Signature item, twice"));
    // The chooser open all the same: its glyphs and keys write nothing.
    values->show();
    Settle();
    for (int tag : {3, 10, 3, 10, 3, 10}) PointAndClick(values->Glyphs[static_cast<size_t>(tag)]);
    for (Qt::Key key : {Qt::Key_3, Qt::Key_N, Qt::Key_A, Qt::Key_Return}) QTest::keyClick(values, key);
    values->close();
    ASSERT_NO_FATAL_FAILURE(stillAsked("three quarters written with the value chooser"));
    for (QWidget* target : std::initializer_list<QWidget*>{w, copy})
      for (Qt::Key key : {Qt::Key_3, Qt::Key_N, Qt::Key_A, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Space})
        QTest::keyClick(target, key);
    ASSERT_NO_FATAL_FAILURE(stillAsked("keys"));
    // The header's controls.
    for (QWidget* c : std::initializer_list<QWidget*>{w->ModalitItems[1], w->ModalitItems[0], w->StaffButton,
                                                      w->StaffButton, w->BeamButton, w->BeamButton,
                                                      w->RestInBeamButton, w->RestInBeamButton, w->EraseButton,
                                                      w->TicTacButton, w->TicTacButton, w->LabelSigChoice})
      EXPECT_TRUE(testing::ClickShown(c)) << c->metaObject()->className();
    ASSERT_NO_FATAL_FAILURE(stillAsked("the header's controls"));
    // To the model and back, composing herself refused, and the signature
    // given from the next series on.
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
    ASSERT_NO_FATAL_FAILURE(stillAsked("the model's view"));
    EXPECT_FALSE(w->OriginItems[2]->isEnabled());
    static_cast<void>(testing::ClickShown(w->OriginItems[2]));  // a disabled item: the click does nothing
    EXPECT_FALSE(w->Canvas->isVisible()) << "the series is shown";
    if (!w->GroupBoxTellSig->isVisible()) ASSERT_TRUE(testing::ClickShown(w->LabelSigChoice));
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonGive));
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonExe));
    ASSERT_NO_FATAL_FAILURE(stillAsked("the model's view and back"));
    w->RadioButtonMe->setChecked(true);
  };
  // Her answer judged, then the series written and corrected.
  auto judged = [&] {
    const int n = w->Canvas->Numerator, d = w->Canvas->Denominator;
    if (w->Canvas->SignatureKind == 1) {
      QTest::mouseClick(chooser->TTSC, Qt::LeftButton);
    } else {
      for (int k = 1; k < n; ++k) QTest::keyClick(chooser->SpinNumerator, Qt::Key_Up);
      for (int k = 1; k < d; k *= 2) QTest::keyClick(chooser->SpinDenominator, Qt::Key_Up);
    }
    ASSERT_EQ(w->PupilSignature(), std::make_pair(n, d));
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton));
    EXPECT_TRUE(w->SignatureStepDone());
    EXPECT_FALSE(w->SignatureStepRunning());
    EXPECT_TRUE(SignatureDrawnOnCopy(copy));
    ASSERT_TRUE(testing::ClickShown(w->NextButton));
    EXPECT_TRUE(w->ActionLabel(4)->isVisible());
    EXPECT_TRUE(w->scriptMenu->isEnabled());
    ASSERT_NO_FATAL_FAILURE(testing::WriteWithTheChooser(w, true));
    // Written in the series' own bars (the model's view cleared the model's drawing).
    float ticks = 0;
    for (int i = 1; i <= w->Canvas->List.Count; ++i) ticks += w->Canvas->List.Items[static_cast<size_t>(i)].Value;
    EXPECT_EQ(copy->BarCount(), static_cast<int>(std::lround(ticks * d / (1536.0F * n))));
    ASSERT_TRUE(testing::ClickShown(w->CorrectionButton));
    EXPECT_EQ(w->Canvas->Correction().Mark, 20);
    EXPECT_TRUE(testing::Dialogs().ShownTexts().isEmpty()) << testing::Dialogs().ShownTexts().join('|').toStdString();
  };
  ASSERT_TRUE(testing::ClickShown(w->OriginItems[0]));
  int signs = 0;
  for (const char* name : {"Marche 1", "Barcarolle", "Commun 1", "Premiers pas"}) {
    SCOPED_TRACE(name);
    TForm_ShowSerie* browser = w->Dialogs().SerieBrowser;
    ASSERT_TRUE(browser && browser->isVisible());
    ClickRow(browser, name);
    ASSERT_TRUE(testing::ClickShown(browser->Button_Import));
    testing::Dialogs().Clear();
    ASSERT_NO_FATAL_FAILURE(tryEverything());
    ASSERT_NO_FATAL_FAILURE(judged());
    signs += w->Canvas->List.Count;
    EXPECT_EQ(w->Scoring().Session().SignCount, signs);
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonGene));
    ASSERT_TRUE(testing::ClickShown(w->ActionLabel(0)));  // "importer une série"
  }
  w->Dialogs().SerieBrowser->close();
  w->close();
  Settle();
}

// The signature chooser opens for the pupil's answer below the working
// header: none of the header's controls or texts lies under it (its title
// bar counted), nor the answer it edits, and it stands whole on the screen.
TEST_F(RhythmProgram, TheSignatureChooserOpensClearOfTheHeaderAndOnTheScreen) {
  for (const QSize size : {testing::kSmallLaptopScreen, testing::kSchoolScreen}) {
    SCOPED_TRACE(testing::ScreenTag(size).toStdString());
    TScreenOverride screen(size);
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Pulsaro* w = Open(main);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testing::ClickShown(w->DictationButton));
    ASSERT_TRUE(testing::ClickShown(w->RadioButtonMe));
    ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
    ASSERT_TRUE(testing::ClickShown(w->OriginItems[1]));
    ASSERT_NO_FATAL_FAILURE(Generate(w));
    TForm_TimeSig* chooser = w->Dialogs().TimeSig;
    ASSERT_TRUE(chooser->isVisible());
    // Where it stands with the frame a window manager gives a tool window.
    const QRect framed(chooser->pos(), chooser->size() + QSize(8, 34));
    EXPECT_TRUE(ScreenArea().contains(framed)) << framed.x() << "," << framed.y();
    auto global = [](const QWidget* c) { return QRect(c->mapToGlobal(QPoint(0, 0)), c->size()); };
    for (const QWidget* c : w->Panel321->findChildren<QWidget*>()) {
      if (!c->isVisibleTo(w) || c->isWindow() || c->size().isEmpty()) continue;
      EXPECT_FALSE(framed.intersects(global(c))) << c->metaObject()->className() << " " << c->objectName().toStdString();
    }
    ASSERT_TRUE(w->PupilFraction() != nullptr && w->PupilFraction()->isVisible());
    EXPECT_FALSE(framed.intersects(global(w->PupilFraction())));
    w->close();
    Settle();
  }
}

// What a pupil sees, on the screens pupils have (a small laptop's 1280 x 720,
// the school's 1366 x 768 and a 1920 x 1080 one): the window filling the
// screen, reading and dictation in both languages, pictured for a person to
// look at. Every control shown lies whole inside the window, none of the
// header's reaches down into the rhythm's view (which would hide its bottom),
// and every label's text fits its label; the tempo box shows its beat note;
// the rhythm fits the width of its view.
TEST_F(RhythmProgram, OnThePupilsScreensNothingIsClippedOrHidden) {
  auto expectWhole = [](TForm_Pulsaro* w, const char* what) {
    SCOPED_TRACE(what);
    const QRect window = w->rect();
    for (QWidget* c : w->findChildren<QWidget*>()) {
      if (!c->isVisibleTo(w) || c->isWindow() || c->size().isEmpty()) continue;
      if (c->parentWidget() != nullptr && qobject_cast<QScrollArea*>(c->parentWidget()->parentWidget())) continue;
      const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
      EXPECT_TRUE(window.contains(r)) << c->metaObject()->className() << " " << c->objectName().toStdString() << " at "
                                      << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      if (auto* l = qobject_cast<QLabel*>(c); l != nullptr && !l->text().isEmpty() && l->pixmap().isNull()) {
        const int flags = l->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 2000), flags, l->text());
        EXPECT_LE(needed.width(), l->width() + 1) << l->text().toStdString();
        EXPECT_LE(needed.height(), l->height() + 1) << l->text().toStdString();
      }
    }
    const QRect view(w->ScrollBox1->mapTo(w, QPoint(0, 0)), w->ScrollBox1->size());
    for (QWidget* b : std::initializer_list<QWidget*>{w->CommandButton, w->SuspendButton, w->PlayTestButton,
                                                      w->TrainingButton, w->CorrectionButton, w->SolutionButton,
                                                      w->NextButton, w->TicTacButton, w->EraseButton, w->ExitButton,
                                                      w->BackButton, w->SessionGraph, w->QuestionGraph}) {
      if (b == nullptr || !b->isVisibleTo(w)) continue;
      const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
      EXPECT_LT(r.bottom(), view.top()) << b->metaObject()->className() << " \"" << b->toolTip().toStdString()
                                        << "\" reaches down into the rhythm's view";
      // Nor is it cut by the panel that holds it.
      EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << b->metaObject()->className();
    }
    QWidget* glyph = w->RytmBoxTempo1->Glyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isVisibleTo(w));
    EXPECT_TRUE(w->RytmBoxTempo1->rect().contains(glyph->geometry()));
    // And it is painted in the window: dark ink where it stands.
    const QImage shot = w->grab().toImage();
    const QRect at(glyph->mapTo(w, QPoint(0, 0)), glyph->size());
    int ink = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
      for (int x = at.left(); x <= at.right(); ++x) ink += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(ink, at.height());
  };
  for (const QSize size : {testing::kSmallLaptopScreen, testing::kSchoolScreen, testing::kWideScreen}) {
    SCOPED_TRACE(testing::ScreenTag(size).toStdString());
    TScreenOverride screen(size);
    TForm_Vocaris main;
    ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
    TForm_Pulsaro* w = Open(main);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->size(), size);
    const QString tag = QStringLiteral("_") + testing::ScreenTag(size);
    PointAndClick(w->ReadingButton);
    Settle();
    ASSERT_NO_FATAL_FAILURE(testing::MakePatternInEditor(w));
    ASSERT_NO_FATAL_FAILURE(Generate(w));
    const QRect end = w->Canvas->FinalBarLineRect();
    ASSERT_FALSE(end.isEmpty());
    EXPECT_LE(end.right(), w->ScrollBox1->viewport()->width());
    for (const int language : {0, 1}) {
      LanguageGuard guard(language);
      w->Relabel();
      Settle();
      expectWhole(w, language ? "reading en" : "reading fr");
      SaveShot(w, "pulsaro_screen_reading" + tag + (language ? "_en.png" : "_fr.png"));
    }
    PointAndClick(w->BackButton);
    Settle();
    PointAndClick(w->DictationButton);
    Settle();
    ASSERT_NO_FATAL_FAILURE(Generate(w));
    TBatucaCadre* copy = w->Canvas->Copy();
    for (int i = 1; i <= w->Canvas->List.Count; ++i) {
      const TSeriesEntry& item = w->Canvas->List.Items[static_cast<size_t>(i)];
      copy->AddSign(false, item.Flag == 1, item.Value);
    }
    for (const int language : {0, 1}) {
      LanguageGuard guard(language);
      w->Relabel();
      Settle();
      expectWhole(w, language ? "dictation en" : "dictation fr");
      // Who finds the signature: a word to click, readable on the panel's gradient.
      QLabel* choice = w->LabelSigChoice;
      ASSERT_TRUE(choice->isVisible());
      choice->ensurePolished();
      const QImage shot = w->grab().toImage();
      choice->hide();
      const QImage bare = w->grab().toImage();
      choice->show();
      const testing::TTextContrast contrast =
          testing::MeasureTextContrast(shot, bare, choice->palette().color(QPalette::WindowText),
                                       QRect(choice->mapTo(w, QPoint(0, 0)), choice->size()));
      EXPECT_GT(contrast.InkPixels, 50);
      EXPECT_GE(contrast.Lowest, 4.5) << choice->text().toStdString();
      SaveShot(w, "pulsaro_screen_dictation" + tag + (language ? "_en.png" : "_fr.png"));
    }
    w->close();
    Settle();
  }
}


// A guest on a new base: a pattern of the starter library imported into the
// pattern editor, a series generated from it, read by tapping, the report
// shown and printed.
TEST_F(RhythmProgram, AGuestReadsASeriesOfTheStarterLibraryAndPrintsTheReport) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  ASSERT_EQ(w->CurrentActivity(), 1);
  PointAndClick(w->ActionLabel(1));  // see the pattern: the editor opens
  Settle();
  TForm_Pattern* editor = w->Dialogs().Pattern;
  ASSERT_TRUE(editor && editor->isVisible());
  editor->Item_Import->trigger();
  Settle();
  TForm_ShowPattern* browser = editor->Browser();
  ASSERT_TRUE(browser->isVisible());
  EXPECT_GE(browser->RowCount(), 10);
  ClickRow(browser, "Noires-croches");
  PointAndClick(browser->Button_Import);
  Settle();
  EXPECT_FALSE(browser->isVisible());
  EXPECT_TRUE(editor->Grid[2][1].KeepMark);  // quarters as two eighths
  editor->Item_Close->trigger();  // loaded, not changed: nothing asked
  Settle();
  EXPECT_FALSE(editor->isVisible());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  ASSERT_TRUE(w->PatternAvailable());
  TProgression::Instance().Jauge->setValue(0);
  ASSERT_NO_FATAL_FAILURE(Generate(w));
  ASSERT_GE(w->Canvas->SignCount(), 4);
  EXPECT_FALSE(w->Canvas->FinalBarLineRect().isEmpty());
  // The progress window went through to its end without taking the
  // activation from the exercise, its bar back at 0 for the next time.
  EXPECT_EQ(TProgression::Instance().Jauge->value(), 0);
  EXPECT_FALSE(TProgression::Instance().isVisible());
  EXPECT_TRUE(TProgression::Instance().windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(w->isActiveWindow());
  SaveShot(w, "pulsaro_starter_guest_fr.png");

  const int64_t origin = ArmTapping(w);
  for (int onset : TapOnsets(w)) KeyTap(w, origin + onset + 5);
  RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 20000);
  EXPECT_EQ(w->Scoring().Session().Mark, 20);
  w->MenuRendu->trigger();
  Settle();
  TForm_ResultatRyt* report = w->ReportWindow();
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->Save1->isEnabled());  // a guest's session is not stored
  ASSERT_TRUE(report->Print1->isEnabled());
  const QString pdf = testing::ScreenshotPath("pulsaro_starter_guest_report.pdf");
  QFile::remove(pdf);
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* dialog = dynamic_cast<QPrintDialog*>(&d);
    if (dialog == nullptr) return int(QDialog::Rejected);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(pdf);
    return int(QDialog::Accepted);
  });
  report->Print1->trigger();
  testing::Dialogs().SetDialogHandler(nullptr);
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  report->close();
  Settle();
  w->close();
  Settle();
}

// A pupil composes a pattern with left clicks (figures to develop), saves it
// without a level, and finds it in the list at once.
TEST_F(RhythmProgram, APupilComposesAPatternSavesItAndFindsItInTheList) {
  ASSERT_NO_FATAL_FAILURE(LoadStarterMaterial());
  TForm_Vocaris main;
  ASSERT_NO_FATAL_FAILURE(LogIn(main, "Anne"));
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  PointAndClick(w->ActionLabel(1));
  Settle();
  TForm_Pattern* editor = w->Dialogs().Pattern;
  ASSERT_TRUE(editor && editor->isVisible());
  // Left clicks: the half as two quarters, the quarter as two eighths.
  PointAndClick(editor->Cells[1][1]);
  PointAndClick(editor->Cells[2][1]);
  EXPECT_TRUE(editor->Grid[1][1].DevelopMark);
  EXPECT_TRUE(editor->SavedFlag);  // not saved yet
  // Closing asks; Cancel keeps the editor and its pattern.
  testing::Dialogs().QueueAnswer(mrCancel);
  editor->Item_Close->trigger();
  Settle();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(testing::Dialogs().ShownTexts().last().startsWith(QString::fromUtf8("Ce modèle n'est pas enregistré.")));
  // The library menu offers the saving.
  editor->Menu_Library->popup(editor->mapToGlobal(QPoint(0, 0)));
  Settle();
  EXPECT_TRUE(editor->Item_Save->isEnabled());
  editor->Menu_Library->hide();
  editor->Item_Save->trigger();
  Settle();
  TFOrm_PatDialog* dialog = editor->SaveDialog();
  ASSERT_TRUE(dialog->isVisible());
  testing::Type(dialog->Edit_Name, "Mon motif");
  PointAndClick(dialog->Button_Save);
  Settle();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(editor->SavedFlag);
  {
    TDataModule2 data;
    const std::optional<TPatternRow> row = data.ReadPattern("Mon motif");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Niveau, -1);  // no level given
  }
  // Listed at once, under the level range the list opens with.
  editor->Item_Import->trigger();
  Settle();
  TForm_ShowPattern* browser = editor->Browser();
  ASSERT_TRUE(browser->isVisible());
  EXPECT_TRUE(RowNames(browser).contains("Mon motif")) << RowNames(browser).join(", ").toStdString();
  // And from the window's own import, with its stored level range.
  PointAndClick(browser->Button_Cancel);
  Settle();
  editor->Item_Close->trigger();  // saved: closes without a question
  Settle();
  EXPECT_FALSE(editor->isVisible());
  w->ModelImport->trigger();
  Settle();
  TForm_ShowPattern* windowBrowser = w->Dialogs().PatternBrowser;
  ASSERT_NE(windowBrowser, nullptr);
  EXPECT_TRUE(RowNames(windowBrowser).contains("Mon motif"));
  windowBrowser->close();
  Settle();
  w->close();
  Settle();
}

// Minimised from maximised and restored: the window comes back maximised,
// with its rhythm shown, whatever state the window system restores.
TEST_F(RhythmProgram, RestoredAfterMinimisingTheWindowComesBackMaximisedWithItsRhythm) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  PointAndClick(w->ReadingButton);
  Settle();
  w->showMaximized();
  Settle();
  ASSERT_TRUE(w->isMaximized());
  const bool shownMaximised = w->ScrollBox1->isVisible();
  w->setWindowState(Qt::WindowMinimized);
  Settle();
  w->setWindowState(Qt::WindowNoState);  // a plain restore
  Settle();
  EXPECT_TRUE(w->isMaximized());
  EXPECT_EQ(w->ScrollBox1->isVisible(), shownMaximised);
  // A window the pupil had made smaller is restored as it was.
  w->showNormal();
  Settle();
  w->setWindowState(Qt::WindowMinimized);
  Settle();
  w->setWindowState(Qt::WindowNoState);
  Settle();
  EXPECT_FALSE(w->isMaximized());
  w->close();
  Settle();
}

// The time signature on the rhythm window's staff, common time included: its
// ink within the staff and about its middle line, at every note size.
TEST_F(RhythmProgram, TheTimeSignatureSitsOnTheStaffAtEveryNoteSize) {
  // A school's screen: its middle note size is not the canvas's first one.
  TScreenOverride screen(QSize(1366, 768));
  TForm_Vocaris main;
  TForm_Pulsaro* w = Open(main);
  ASSERT_NE(w, nullptr);
  for (int size : {0, 1, 2}) {
    SCOPED_TRACE(size);
    if (size > 0) w->PresetSizeClick(size);
    for (uint8_t kind : {1, 2, 0}) {
      if (kind == 0) w->Canvas->SetNumerator(3);
      else w->Canvas->SetSignatureSymbol(kind);
      TFraction* fraction = w->Canvas->Fraction();
      ASSERT_NE(fraction, nullptr);
      EXPECT_EQ(fraction->UnitSize, w->Canvas->UnitSize);
      const QImage picture = w->Canvas->Picture();
      const QRect box = fraction->geometry();
      int top = picture.height(), bottom = -1;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          if (picture.pixelColor(x, y).lightness() < 80) top = std::min(top, y), bottom = std::max(bottom, y);
      ASSERT_GE(bottom, top);
      const int u = w->Canvas->UnitSize;
      EXPECT_GE(top, w->Canvas->RowTop(1) - u / 2) << int(kind);
      EXPECT_LE(bottom, w->Canvas->RowTop(1) + 4 * u + u / 2) << int(kind);
      EXPECT_NEAR((top + bottom) / 2.0, w->Canvas->RowMiddleLine(1), u) << int(kind);
    }
  }
  w->close();
  Settle();
}

// Tapping by eye: the pupil follows the metronome button, which flashes each
// beat with its place in the bar, from the beat the metronome starts on.
class TappingByEye : public RhythmProgram {
 protected:
  // A guest's reading of eight quarters in 4/4, armed with a real click.
  TForm_Pulsaro* Arm(TForm_Vocaris& main) {
    TForm_Pulsaro* w = Open(main);
    if (w == nullptr) return nullptr;
    PointAndClick(w->ReadingButton);
    Settle();
    w->Canvas->ClearList();
    w->Canvas->Clear();
    for (int i = 0; i < 8; ++i) w->Canvas->AddSign(false, false, 384);
    RunTo(Now() + 2345);  // the pupil reads the series a moment first
    const int before = w->TicTacButton->Flashes();
    PointAndClick(w->TrainingButton);
    EXPECT_EQ(w->CommandState(), 4);
    // The start is the first beat shown.
    EXPECT_EQ(w->TicTacButton->Flashes(), before + 1);
    flashes_ = w->TicTacButton->Flashes();
    shown_ = {Now()};
    beatsInBar_ = {w->TicTacButton->Beat()};
    return w;
  }
  // The clock and the interface thread up to `ms`, noting when a beat shows.
  void Watch(TForm_Pulsaro* w, int64_t ms) {
    while (Now() < ms) {
      RunTo(Now() + 1);
      if (w->TicTacButton->Flashes() != flashes_) {
        flashes_ = w->TicTacButton->Flashes();
        shown_.push_back(Now());
        beatsInBar_.push_back(w->TicTacButton->Beat());
      }
    }
  }
  // The next beat to be shown, from those shown so far.
  int64_t NextBeat(TForm_Pulsaro* w) const { return shown_.back() + w->Canvas->Reading().Timing.MsPerBeat; }
  // A key pressed at `at`, made by the window system at `stamp` (0: none).
  void Press(TForm_Pulsaro* w, int64_t at, uint64_t stamp = 0) {
    Watch(w, at);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    press.setTimestamp(stamp);
    QCoreApplication::sendEvent(w->Canvas, &press);
    Watch(w, at + 80);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    release.setTimestamp(stamp == 0 ? 0 : stamp + 80);
    QCoreApplication::sendEvent(w->Canvas, &release);
  }
  std::vector<uint8_t> States(TForm_Pulsaro* w) const {
    std::vector<uint8_t> states;
    for (int i = 1; i <= w->Canvas->Reading().SignCount(); ++i) states.push_back(w->Canvas->Reading().State(i));
    return states;
  }

  int flashes_ = 0;
  std::vector<int64_t> shown_;
  std::vector<int> beatsInBar_;
};

TEST_F(TappingByEye, TapsOnTheBeatsShownAreCorrectFromTheVeryFirstBeat) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Arm(main);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->TicTacButton->Flashing());
  EXPECT_EQ(w->TicTacButton->Beat(), 1);
  SaveShot(w, "pulsaro_first_beat_fr.png");
  // The first note on the beat the metronome starts on, before any tick;
  // every other note as its beat shows.
  Press(w, Now());
  for (int k = 2; k <= 8; ++k) {
    const size_t seen = shown_.size();
    while (shown_.size() == seen) Watch(w, Now() + 1);
    Press(w, Now());
  }
  EXPECT_EQ(States(w), (std::vector<uint8_t>(8, 1)));
  EXPECT_EQ(beatsInBar_, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
  RunUntil([w] { return w->Scoring().Session().SignCount > 0; }, 15000);
  EXPECT_EQ(w->Scoring().Session().Correct, 8);
  EXPECT_EQ(w->Scoring().Session().Mark, 20);
  // The reading over, the metronome and its button rest.
  EXPECT_FALSE(w->Canvas->Metronome().On());
  EXPECT_FALSE(w->TicTacButton->Running);
  EXPECT_EQ(w->TicTacButton->ShownFrame(), 0);
}

// Counted in for two beats, the pupil taps early or late by known amounts: the
// tolerance holds on both sides of the beat shown, to the millisecond.
TEST_F(TappingByEye, TapsOffTheBeatsShownAreJudgedByTheTolerance) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Arm(main);
  ASSERT_NE(w, nullptr);
  const int T = w->Canvas->Reading().Tolerance;
  ASSERT_GT(T, 0);
  {
    LanguageGuard en(1);
    w->Relabel();
    SaveShot(w, "pulsaro_first_beat_en.png");
  }
  w->Relabel();
  struct Row {
    int offset;
    uint8_t state;
  };
  const Row rows[] = {{+T, 1}, {-T, 1}, {-(T + 1), 2}, {T + 1, 3}, {+T, 1}, {-200, 2}, {+250, 3}, {0, 1}};
  Watch(w, NextBeat(w) + 1);  // the count-in: beats 1 and 2
  for (const Row& row : rows) {
    const int64_t beat = NextBeat(w);
    Press(w, beat + row.offset);
    Watch(w, std::max(Now(), beat + 1));  // that beat shown before the next is aimed at
  }
  std::vector<uint8_t> expected;
  for (const Row& row : rows) expected.push_back(row.state);
  EXPECT_EQ(States(w), expected);
  // The beats were shown where the taps were aimed: one beat apart from the start.
  for (size_t j = 0; j < shown_.size(); ++j)
    EXPECT_EQ(shown_[j], shown_[0] + static_cast<int64_t>(j) * w->Canvas->Reading().Timing.MsPerBeat) << j;
}

// A key handled late (the interface was busy) counts when it went down: the
// window system's stamp, mapped onto the clock of the beats.
TEST_F(TappingByEye, AKeyHandledLateCountsWhenItWentDown) {
  TForm_Vocaris main;
  TForm_Pulsaro* w = Arm(main);
  ASSERT_NE(w, nullptr);
  constexpr uint64_t kSystemClock = 7'000'000;  // the window system's clock runs ahead of ours
  Press(w, Now(), kSystemClock + static_cast<uint64_t>(Now()));
  for (int k = 2; k <= 8; ++k) {
    const int64_t beat = NextBeat(w);
    Watch(w, beat);
    Press(w, beat + (k % 2 == 0 ? 150 : 40), kSystemClock + static_cast<uint64_t>(beat));
  }
  EXPECT_EQ(States(w), (std::vector<uint8_t>(8, 1)));
}

}  // namespace
}  // namespace vocaris
