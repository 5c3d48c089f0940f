#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProgressBar>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "exercises/rhythm/rhythm_canvas2.h"
#include "notation/sign_g.h"
#include "platform/testing/virtual_clock_run.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

class TCanvasWindow : public QWidget, public TMessageReceiver {
 public:
  TCanvasWindow() { Handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l});
    // The message points at the canvas's states without their count: the
    // states are taken from the canvas, as the rhythm window does.
    if (msg == MsgRhythmEvent && w == 11 && Canvas) Final = Canvas->Reading().States();
    return 0;
  }
  bool Got(uint32_t msg, WParam w) const {
    for (const auto& g : got)
      if (g.msg == msg && g.w == w) return true;
    return false;
  }
  struct TMsg {
    uint32_t msg;
    WParam w;
    LParam l;
  };
  WindowHandle Handle = 0;
  TBatucaCadre2* Canvas = nullptr;
  std::vector<TMsg> got;
  std::vector<uint8_t> Final;
};

class RhythmCanvas2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(700, 300);
    canvas_ = new TBatucaCadre2(&window_, 0, 0, 200, 700);
    canvas_->Notify = window_.Handle;
    window_.Canvas = canvas_;
    for (int i = 0; i < 4; ++i) canvas_->List.Append(384, false);
    canvas_->ShowList();
    window_.show();
  }
  // The clock and the interface thread, 1 ms at a time, up to `ms`.
  void RunTo(int64_t ms) { testing::RunClockTo(clock_, ms); }
  void TapAt(int64_t ms) {
    RunTo(ms);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(canvas_, &press);
    RunTo(ms + 80);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(canvas_, &release);
  }
  std::shared_ptr<TRecordingMidiDevice> Recorder() const {
    return std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
  }

  TVirtualClock clock_;
  TCanvasWindow window_;
  TBatucaCadre2* canvas_ = nullptr;
};

TEST_F(RhythmCanvas2Test, TapsOnTheKeyboardAreJudgedOnTheCanvas) {
  canvas_->StartReading();
  EXPECT_TRUE(window_.Got(MsgRhythmNotify, 25));
  RunTo(1001);  // the first tick moves the origin
  TapAt(1005);  // on the tick
  EXPECT_TRUE(window_.Got(MsgRhythmEvent, 2));
  TapAt(2040);  // 40 ms late: within the tolerance
  TapAt(3060);  // 60 ms late
  TapAt(3940);  // 60 ms early
  RunTo(12000);
  ASSERT_TRUE(window_.Got(MsgRhythmEvent, 1));
  ASSERT_GE(window_.Final.size(), 5u);
  EXPECT_EQ(window_.Final[1], 1);
  EXPECT_EQ(window_.Final[2], 1);
  EXPECT_EQ(window_.Final[3], 3);
  EXPECT_EQ(window_.Final[4], 2);
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  canvas_->Picture().save(folder + QStringLiteral("/rhythm_canvas_reading.png"));
}

// A half note held for its length on a desktop with key auto-repeat on: the
// repeats come as the window system makes them, and whatever their form the
// held key is one tap, the quarter notes after it each one tap of their own.
TEST_F(RhythmCanvas2Test, AKeyHeldThroughItsValueIsOneTapHoweverItsRepeatsCome) {
  enum class TRepeats { ReleasePressPairs, FlaggedPairs, PressesAlone };
  const struct {
    const char* name;
    TRepeats form;
  } cases[] = {
      // X without detectable auto-repeat: a release and a press made at the
      // same instant, not flagged as repeats.
      {"unflagged release and press pairs", TRepeats::ReleasePressPairs},
      {"pairs flagged as repeats", TRepeats::FlaggedPairs},
      {"presses alone", TRepeats::PressesAlone},
  };
  constexpr quint32 kScanA = 38;  // the X key code of A
  for (const auto& c : cases) {
    canvas_->StopReading();
    canvas_->List.Count = 0;
    canvas_->List.Append(768, false);
    canvas_->List.Append(384, false);
    canvas_->List.Append(384, false);
    canvas_->ShowList();
    window_.Final.clear();
    window_.got.clear();
    const int64_t start = clock_.NowMicros() / 1000;
    auto key = [&](QEvent::Type type, int64_t at, bool repeat) {
      RunTo(at);
      QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, kScanA, 'a', 0, QStringLiteral("a"), repeat);
      e.setTimestamp(static_cast<quint64>(at));
      QCoreApplication::sendEvent(canvas_, &e);
    };
    canvas_->StartReading();
    RunTo(start + 1001);
    const int64_t origin = start + 1005;
    key(QEvent::KeyPress, origin, false);
    // The server's auto-repeat: after 660 ms, every 40 ms, up to the release
    // 1900 ms later, well into the quarter note's window.
    for (int64_t at = origin + 660; at < origin + 1900; at += 40) {
      if (c.form != TRepeats::PressesAlone) key(QEvent::KeyRelease, at, c.form == TRepeats::FlaggedPairs);
      key(QEvent::KeyPress, at, c.form == TRepeats::FlaggedPairs);
    }
    key(QEvent::KeyRelease, origin + 1900, false);
    key(QEvent::KeyPress, origin + 2000, false);
    key(QEvent::KeyRelease, origin + 2150, false);
    key(QEvent::KeyPress, origin + 3010, false);
    key(QEvent::KeyRelease, origin + 3150, false);
    RunTo(origin + 9000);
    ASSERT_TRUE(window_.Got(MsgRhythmEvent, 11)) << c.name;
    ASSERT_GE(window_.Final.size(), 4u) << c.name;
    EXPECT_EQ(window_.Final[1], 1) << c.name;
    EXPECT_EQ(window_.Final[2], 1) << c.name;
    EXPECT_EQ(window_.Final[3], 1) << c.name;
  }
}

TEST_F(RhythmCanvas2Test, PlayingTheSignsSoundsThemOnSchedule) {
  Recorder()->Clear();
  canvas_->PlaySigns();
  RunTo(5000);
  EXPECT_TRUE(window_.Got(MsgRhythmEvent, 0));
  EXPECT_TRUE(window_.Got(MsgRhythmNotify, 9));
  std::vector<int64_t> noteOns;
  for (const auto& e : Recorder()->Events())
    if (e.kind == TRecordingMidiDevice::Event::Message && (e.value & 0xFF) == 0x90 && (e.value >> 16) > 0)
      noteOns.push_back(e.micros / 1000);
  EXPECT_EQ(noteOns, (std::vector<int64_t>{0, 1000, 2000, 3000}));
  EXPECT_FALSE(canvas_->Metronome().On());
}

// The progress window steps through the layout of a rhythm, a stored one as
// a generated one, and closes at its end.
TEST_F(RhythmCanvas2Test, TheProgressWindowStepsThroughTheLayout) {
  TProgression& progress = TProgression::Instance();
  std::vector<int> seen;
  const QMetaObject::Connection watch =
      QObject::connect(progress.Jauge, &QProgressBar::valueChanged, [&seen](int v) { seen.push_back(v); });
  auto expectSteps = [&seen, &progress](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_GE(seen.size(), 5u);
    // Forward step by step to its end; the window closed, back to 0.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // each step forward
    EXPECT_EQ(seen[seen.size() - 2], 100);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.Jauge->value(), 0);
  };
  // A stored rhythm of sixteen items, laid out.
  canvas_->ClearList();
  canvas_->Clear();
  for (int i = 0; i < 16; ++i) canvas_->List.Append(i % 2 == 0 ? 384 : 192, false);
  progress.Jauge->setValue(0);
  seen.clear();
  ShowListWithProgress(*canvas_);
  EXPECT_GE(canvas_->SignCount(), 16);  // values over a bar line are tied signs
  expectSteps("stored");
  // Laid out again as the display settings, the dictation or the settings
  // window ask for it: the window shows and steps the same way.
  bool shown = false;
  canvas_->LayoutStep = [&](int, int) { shown = shown || progress.isVisible(); };
  seen.clear();
  canvas_->ShowList();
  canvas_->LayoutStep = nullptr;
  EXPECT_TRUE(shown);
  expectSteps("laid out again");
  // A generated series: the generation and then the layout.
  TRhythmPattern pattern;
  pattern.Grid[2][0].KeepMark = 1;
  pattern.Grid[2][1].KeepMark = 1;
  canvas_->Generator().SetBarCount(4);
  seen.clear();
  canvas_->GenerateSeries(pattern);
  ASSERT_GT(canvas_->SignCount(), 4);
  expectSteps("generated");
  QObject::disconnect(watch);
}

TEST_F(RhythmCanvas2Test, AGeneratedSeriesOfNBarsIsNCompleteBarsWithAFinalBarLine) {
  // Quarters, eighths and dotted beats: a pattern every signature can use.
  TRhythmPattern pattern;
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {4, 1}, {9, 1}, {9, 9}})
    pattern.Grid[row - 1][column - 1].KeepMark = 1;
  const struct {
    uint8_t num, den;
  } signatures[] = {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {2, 2}, {3, 2}, {3, 8}, {5, 8}, {6, 8},
                    {7, 8}, {9, 8}, {12, 8}, {2, 8}, {4, 8}, {3, 16}, {11, 8}, {8, 4}};
  for (const auto& sig : signatures) {
    for (int bars : {2, 5}) {
      SCOPED_TRACE(::testing::Message() << int(sig.num) << "/" << int(sig.den) << " x" << bars);
      canvas_->ClearList();
      canvas_->Clear();
      canvas_->SetNumerator(sig.num);
      canvas_->SetDenominator(sig.den);
      canvas_->Generator().SetTimeSignature(sig.num, sig.den, sig.num == 6 || sig.num == 9 || sig.num == 12);
      canvas_->Generator().SetBarCount(bars);
      canvas_->GenerateSeries(pattern);
      ASSERT_EQ(canvas_->BarCount(), bars);
      for (int b = 1; b <= bars; ++b) EXPECT_LE(canvas_->Bar(b)->Remaining, 0.01f) << "bar " << b;
      const QRect end = canvas_->FinalBarLineRect();
      ASSERT_FALSE(end.isEmpty());
      EXPECT_LE(end.right(), canvas_->width());
      // The thick line is there in the picture.
      const QImage picture = canvas_->Picture();
      EXPECT_EQ(picture.pixelColor(end.right() - 1, end.center().y()), canvas_->Ink);
    }
  }
  // A rhythm being written has no final bar line.
  canvas_->WritingValue = {384, false, false};
  canvas_->EditSigns(0);
  EXPECT_TRUE(canvas_->FinalBarLineRect().isEmpty());
}

TEST_F(RhythmCanvas2Test, GeneratedSeriesAndCorrection) {
  TRhythmPattern pattern;
  pattern.Grid[0][1].KeepMark = 1;  // whole notes as two halves
  canvas_->Generator().SetBarCount(2);
  canvas_->GenerateSeries(pattern);
  EXPECT_EQ(canvas_->List.Count, 3);  // a bar of halves, the closing bar
  EXPECT_EQ(canvas_->SignCount(), 3);
  // The pupil writes the same rhythm on the copy but one half as two quarters.
  TBatucaCadre* copy = canvas_->Copy();
  copy->ClearList();
  for (const float v : {768.0f, 384.0f, 384.0f, 1536.0f}) copy->AddSign(false, false, v);
  canvas_->OpenCorrection(1);
  const TDictationCorrection& r = canvas_->Correction();
  EXPECT_EQ(r.WrittenCount, 4);
  EXPECT_EQ(r.ExtraCount, 1);
  EXPECT_EQ(r.EqualCount, 2);
  TForm_Correction* window = canvas_->CorrectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->View(), TForm_Correction::ViewCopy);
  EXPECT_EQ(r.Mark, DictationMark(r, 3, 4));
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  window->grab().save(folder + QStringLiteral("/rhythm_correction_copy.png"));
  // Through real clicks on its labels: the score, the errors on the model, close.
  auto click = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  };
  click(window->CommandLabel(2));
  EXPECT_EQ(window->View(), TForm_Correction::ViewScore);
  window->grab().save(folder + QStringLiteral("/rhythm_correction_score.png"));
  click(window->CommandLabel(3));
  EXPECT_EQ(window->View(), TForm_Correction::ViewSource);
  ASSERT_GE(window->ModelView().size(), 4u);
  EXPECT_EQ(window->ModelView()[1].Verdict, 1);
  EXPECT_EQ(window->ModelView()[2].Verdict, 2);  // a half written as a quarter (and an extra quarter)
  window->grab().save(folder + QStringLiteral("/rhythm_correction_model.png"));
  click(window->CommandLabel(1));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_.Got(MsgRhythmNotify, 100));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST_F(RhythmCanvas2Test, TimeSignatureSetsTheBeat) {
  SendWindowMessage(canvas_->Handle(), MsgTimeSignature, 1, (6 << 16) | 8);
  EXPECT_EQ(canvas_->Reading().Timing.BeatTicks, 576);
  EXPECT_TRUE(canvas_->Generator().Compound());
  SendWindowMessage(canvas_->Handle(), MsgTimeSignature, 1, (3 << 16) | 4);
  EXPECT_EQ(canvas_->Reading().Timing.BeatTicks, 384);
  EXPECT_FALSE(canvas_->Generator().Compound());
  SendWindowMessage(canvas_->Handle(), MsgTimeSignature, 5, 0);  // no metre: the beat stays
  EXPECT_EQ(canvas_->Reading().Timing.BeatTicks, 384);
  EXPECT_EQ(canvas_->Generator().Denominator(), 0);
  // The tolerance goes to the judge and back to the window.
  SendWindowMessage(canvas_->Handle(), MsgTolerance, 80, 0);
  EXPECT_EQ(canvas_->Reading().Tolerance, 80);
  EXPECT_TRUE(window_.Got(MsgTolerance, 80));
}

}  // namespace
}  // namespace vocaris

#include "exercises/rhythm/correction_window.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"

namespace vocaris {
namespace {

TEST_F(RhythmCanvas2Test, CorrectionOfAnEmptyCopyAndInEnglish) {
  canvas_->Copy()->ClearList();
  canvas_->OpenCorrection(0);
  TForm_Correction* window = canvas_->CorrectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->View(), TForm_Correction::ViewNone);
  EXPECT_EQ(canvas_->Correction().Mark, 0);
  EXPECT_TRUE(window->CommandLabel(1)->isVisible());
  EXPECT_FALSE(window->CommandLabel(2)->isVisible());

  // A full copy, then the language changes: the window relabels itself.
  for (int i = 0; i < 4; ++i) canvas_->Copy()->AddSign(false, false, 384);
  canvas_->OpenCorrection(0);
  window = canvas_->CorrectionWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->View(), TForm_Correction::ViewScore);
  EXPECT_EQ(canvas_->Correction().Mark, 20);
  const uint8_t before = InterfaceLanguage.load();
  SetInterfaceLanguage(1);
  EXPECT_EQ(window->CommandLabel(1)->text(), QStringLiteral("Close"));
  EXPECT_EQ(window->windowTitle(), GetMessageText(569));
  int right = 0;
  for (int k = 1; k <= 3; ++k) right = std::max(right, window->CommandLabel(k)->geometry().right());
  EXPECT_LE(right, window->width());
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  window->grab().save(folder + QStringLiteral("/rhythm_correction_score_english.png"));
  SetInterfaceLanguage(before);
}

}  // namespace
}  // namespace vocaris

#include "platform/midi_in.h"

namespace vocaris {
namespace {

TEST(RhythmCanvas2Midi, TapsFromAMidiKeyboard) {
  TVirtualClock clock;
  auto keyboard = std::make_shared<TInjectedMidiIn>(QStringLiteral("Keyboard"));
  SetMidiInDevices({keyboard});
  TCanvasWindow window;
  window.resize(700, 300);
  auto* canvas = new TBatucaCadre2(&window, 0, 0, 200, 700);
  canvas->Notify = window.Handle;
  window.Canvas = canvas;
  for (int i = 0; i < 3; ++i) canvas->List.Append(384, false);
  canvas->ShowList();
  auto runTo = [&](int64_t ms) {
    while (clock.NowMicros() < ms * 1000) {
      QCoreApplication::processEvents();
      clock.AdvanceMs(1);
    }
    QCoreApplication::processEvents();
  };
  auto tap = [&](int64_t ms) {
    runTo(ms);
    keyboard->Inject(0x643C90);
    keyboard->Flush();
    QCoreApplication::processEvents();
    runTo(ms + 50);
    keyboard->Inject(0x003C90);
    keyboard->Flush();
    QCoreApplication::processEvents();
  };
  // Outside a reading a white key asks the window to play.
  keyboard->Inject(0x643C90);
  keyboard->Flush();
  runTo(10);
  EXPECT_TRUE(window.Got(MsgShortcutKey, 13));
  canvas->StartReading();
  runTo(1001);
  tap(1002);
  tap(2070);  // 70 ms late
  tap(3000);
  runTo(9000);
  ASSERT_GE(window.Final.size(), 4u);
  EXPECT_EQ(window.Final[1], 1);
  EXPECT_EQ(window.Final[2], 3);
  EXPECT_EQ(window.Final[3], 1);
  // The keys sounded one channel up during the reading.
  const auto recorder = std::dynamic_pointer_cast<TRecordingMidiDevice>(MidiOutDevice(0));
  const std::vector<uint32_t> sent = recorder->Messages();
  EXPECT_NE(std::find(sent.begin(), sent.end(), 0x643C91u), sent.end());
  delete canvas;
  ResetMidiInDevices();
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST_F(RhythmCanvas2Test, WithoutAMetronomeTimerPlayingAndTappingGoOn) {
  int reports = 0;
  canvas_->Metronome().ReportFailure = [&] { ++reports; };
  canvas_->Metronome().MakeTimer = [](uint32_t, bool, std::function<void()>) { return TimerId(0); };
  Recorder()->Clear();
  canvas_->PlaySigns();  // starts at once instead of waiting for a tick
  RunTo(4500);
  EXPECT_TRUE(window_.Got(MsgRhythmEvent, 0));
  EXPECT_FALSE(canvas_->Metronome().On());
  // The first tap sets the origin: taps on the beat after it are on time.
  canvas_->StartReading();
  TapAt(5000);
  TapAt(6010);
  TapAt(7090);
  TapAt(8000);
  canvas_->Reading().Advance(9000);
  EXPECT_EQ(canvas_->Reading().State(1), 1);
  EXPECT_EQ(canvas_->Reading().State(2), 1);
  EXPECT_EQ(canvas_->Reading().State(3), 3);
  EXPECT_EQ(canvas_->Reading().State(4), 1);
  EXPECT_EQ(reports, 1);  // said once
}

TEST_F(RhythmCanvas2Test, PauseAndResumeGoBackAnEvent) {
  TRythmie& player = canvas_->Player();
  Recorder()->Clear();
  canvas_->PlaySigns();
  RunTo(1500);  // the second event sounds
  const std::size_t beforePause = Recorder()->Messages().size();
  canvas_->PausePlayback();
  EXPECT_TRUE(player.Paused());
  EXPECT_FALSE(canvas_->Metronome().On());
  RunTo(3000);
  std::size_t noteOns = 0;
  for (const uint32_t m : Recorder()->Messages()) noteOns += (m & 0xFF) == 0x90 && (m >> 16) > 0;
  EXPECT_EQ(noteOns, 2u);  // nothing while paused
  const std::vector<uint32_t> atPause = Recorder()->Messages();
  EXPECT_NE(std::find(atPause.begin() + static_cast<std::ptrdiff_t>(beforePause), atPause.end(), 0x403C80u),
            atPause.end());  // the sounding note was cut
  canvas_->ResumePlayback();  // the paused event again, and on to the end
  RunTo(7000);
  noteOns = 0;
  for (const uint32_t m : Recorder()->Messages()) noteOns += (m & 0xFF) == 0x90 && (m >> 16) > 0;
  EXPECT_EQ(noteOns, 5u);  // events 2, 3 and 4 after the resume
  EXPECT_TRUE(window_.Got(MsgRhythmEvent, 0));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

TEST_F(RhythmCanvas2Test, SoundSettersAndTheCopysSettings) {
  Recorder()->Clear();
  canvas_->SetMetronomeInstrument(200);
  canvas_->SetPlayerInstrument(12);
  canvas_->SetTrainerInstrument(128);
  EXPECT_EQ(Recorder()->Messages(), (std::vector<uint32_t>{0x73C2, 0x0CC0, 0x01C1}));
  canvas_->SetTrainerPitch(72);
  EXPECT_EQ(canvas_->PreviousTrainerPitch, 64);
  canvas_->SetPlayerPitch(300);
  EXPECT_EQ(canvas_->PlayerPitch, 60);
  canvas_->SetStrongBeatVelocity(200);
  EXPECT_EQ(canvas_->StrongBeatVelocity, 127);

  canvas_->SetNumerator(3);
  canvas_->SetDenominator(8);
  canvas_->Beaming = false;
  // A copy written with stems down, the model's stems up: the copy follows.
  canvas_->Copy()->Stems = 1;
  canvas_->Copy()->ClearList();
  canvas_->Copy()->WritingValue = {192, false, false};
  canvas_->Copy()->EditSigns(0);
  canvas_->Stems = 0;
  canvas_->CopySettingsToCopy();
  EXPECT_EQ(canvas_->Copy()->Numerator, 3);
  EXPECT_EQ(canvas_->Copy()->Denominator, 8);
  EXPECT_FALSE(canvas_->Copy()->Beaming);
  EXPECT_EQ(canvas_->Copy()->Stems, 0);
  ASSERT_NE(canvas_->Copy()->Sign(1), nullptr);
  EXPECT_LT(canvas_->Copy()->Sign(1)->StemEndY, canvas_->Copy()->Sign(1)->Baseline);
  SendWindowMessage(canvas_->Handle(), MsgShowCopy, 0, 0);
  EXPECT_TRUE(canvas_->Copy()->window()->isVisible());
  SendWindowMessage(canvas_->Handle(), MsgShowCopy, 2, 0);
  EXPECT_FALSE(canvas_->Copy()->window()->isVisible());
}

int FlashPixels(const QImage& image) {
  int n = 0;
  const QRgb flash = TSignG::kFlashColour.rgb();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == flash;
  return n;
}

TEST_F(RhythmCanvas2Test, ARestWrittenForANoteFlashesInTheCorrectionThenTakesTheMarkColourBack) {
  // The model: four quarters; the copy: the second written as a quarter rest.
  TBatucaCadre* copy = canvas_->Copy();
  copy->ClearList();
  for (bool rest : {false, true, false, false}) copy->AddSign(false, rest, 384.0f);
  canvas_->OpenCorrection(1);
  ASSERT_EQ(canvas_->Correction().Items[2].Mismatch, 1);
  TForm_Correction* window = canvas_->CorrectionWindow();
  ASSERT_NE(window, nullptr);
  // The corrected copy shows the confused item in the flash colour, and only it.
  const int flashed = FlashPixels(window->Picture());
  EXPECT_GT(flashed, 20);
  TSignG* rest = copy->Sign(2);
  ASSERT_NE(rest, nullptr);
  EXPECT_GT(FlashPixels(rest->Image(5)), 0);
  EXPECT_EQ(FlashPixels(copy->Sign(1)->Image(5)), 0);
  // Once shown, the sign's marked look is in the mark colour again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return FlashPixels(rest->Image(5)) == 0; }, 30000));
  // The errors laid over the model flash the confused item there too.
  QTest::mouseClick(window->CommandLabel(3), Qt::LeftButton);
  ASSERT_EQ(window->View(), TForm_Correction::ViewSource);
  EXPECT_GT(FlashPixels(window->Picture()), 20);
  window->close();
}

}  // namespace
}  // namespace vocaris
