#include <gtest/gtest.h>

#include "controls/testing/french_texts.h"
#include "shell/testing/readable_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QAction>
#include <QRegularExpression>

#include "controls/horloge.h"
#include "controls/bouton.h"
#include "controls/ctrl_tempo.h"
#include "controls/exchange_window.h"
#include "controls/testing/contrast.h"
#include "controls/tests/control_test_support.h"
#include "exercises/intervals/answer_tables.h"
#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/interval_keys.h"
#include "exercises/intervals/interval_range.h"
#include "exercises/intervals/interval_settings.h"
#include "exercises/intervals/interval_window.h"
#include "exercises/intervals/interval_window_links.h"
#include "exercises/intervals/midi_file_player.h"
#include "shell/session_report.h"
#include "foundation/general_helpers.h"
#include "foundation/message_tables.h"
#include "foundation/tests/language_guard.h"
#include "platform/key_codes.h"
#include "platform/midi_in.h"
#include "platform/registry.h"
#include "platform/screen_saver.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"
#include "shell/data_module.h"
#include "shell/midi_setup.h"
#include "shell/popup_menu.h"
#include "shell/testing/installed_base.h"
#include "sound/music_objects.h"
#include "sound/tests/sound_test_support.h"

namespace vocaris {
namespace {

using testing::Count;
using testing::PointAndClick;
using testing::Row;

// The number-row key of an interval 1..12.
uint16_t KeyOfInterval(int interval) {
  if (interval <= 9) return static_cast<uint16_t>('0' + interval);
  if (interval == 10) return '0';
  return interval == 11 ? VK_OEM_4 : VK_OEM_PLUS;
}

// A pupil in a real base, the recording MIDI devices, a main window that
// records what it is told, and the clock the players sleep on.
class SpanivoWindow : public ::testing::Test {
protected:
  void SetUp() override {
    testing::MakeInstalledBase();
    testing::Dialogs().Clear();
    SetMainWindow(main_.handle);
  }
  void TearDown() override {
    delete window_;
    SetMainWindow(0);
    ClearComputerName();
  }
  void AddPupil(bool autoSaveResults) {
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Insert({{QString::fromUtf8("Prénom"), "Anne"},
                                          {"Tuteur", "Mme Durand"},
                                          {"AutoSaveResult", autoSaveResults}}));
    module.Table_User.Close();
    anne_.Name = "Anne";
    anne_.Code = 7;
  }
  TForm_Spanivo* Open(const TUser& user) {
    window_ = TForm_Spanivo::CreateFreeMode(nullptr, user);
    window_->MaximiseOnStart = false;
    window_->Sleep = [this](int ms) { slept_ += ms; };
    window_->resize(1024, 740);
    window_->show();
    QApplication::processEvents();
    return window_;
  }
  void WaitPlayed() {
    testing::RunUntil(clock_, [&] { return !window_->Playing(); }, clock_.NowMicros() / 1000 + 60000);
    ASSERT_FALSE(window_->Playing());
  }
  void Key(uint16_t code) {
    const int key = QtKeyForVirtualKey(code, KeyboardLayoutForLanguage(InterfaceLanguage));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window_->Table() ? static_cast<QWidget*>(window_->Table()) : window_, &press);
  }
  void ClickCell(int interval) {
    TTableau3D* t = window_->Table();
    const auto [c, r] = CellOfInterval(interval);
    PointAndClick(t, t->Grid.CellRect(c, r).center());
  }
  void Shot(QWidget* w, const QString& name) {
    QDir().mkpath(::vocaris::testing::ScreenshotFolder());
    w->grab().save(::vocaris::testing::ScreenshotFolder() + "/" + name + ".png");
    testing::ExpectLabelsReadable(w->window());
    testing::ExpectNoFrenchText(w->window());
  }
  bool MainGot(uint32_t msg, WParam w) {
    QApplication::processEvents();
    for (const auto& g : main_.got)
      if (g.msg == msg && g.w == w) return true;
    return false;
  }

  TVirtualClock clock_;
  testing::RecordingWindow main_;
  TForm_Spanivo* window_ = nullptr;
  TUser anne_;
  int slept_ = 0;
};

TEST_F(SpanivoWindow, APupilAnswersASessionWithKeysAndClicksAndItsResultIsStoredAtTheExit) {
  AddPupil(true);
  TForm_Spanivo* w = Open(anne_);
  ASSERT_FALSE(w->Failed());
  EXPECT_EQ(w->windowTitle(), "Spanivo - " + NameInText("Anne"));
  EXPECT_TRUE(w->Bouton_Interv->isVisible());
  EXPECT_FALSE(w->Bouton_Command->isVisible());
  EXPECT_TRUE(w->ResAutSave->isChecked());

  PointAndClick(w->Bouton_Interv);
  ASSERT_NE(w->IntervalTable(), nullptr);
  EXPECT_FALSE(w->Bouton_Interv->isVisible());
  EXPECT_TRUE(w->Bouton_Command->isVisible());
  EXPECT_EQ(w->Bouton_Command->Caption(), GetMessageText(181));
  EXPECT_TRUE(MainGot(MsgExerciseRegister, 0));

  PointAndClick(w->Bouton_Command);
  EXPECT_EQ(w->CommandState(), 2);
  EXPECT_TRUE(w->Playing());
  EXPECT_FALSE(w->Bouton_Exit->isVisible());
  PointAndClick(w->Bouton_Exit);  // nothing while the question plays
  EXPECT_FALSE(w->Closing());
  WaitPlayed();
  EXPECT_TRUE(w->Bouton_Exit->isVisible());
  // The question is heard on the recording device.
  std::vector<int> notes;
  for (uint32_t m : testing::Recorder(0)->Messages())
    if ((m & 0xF0) == 0x90 && (m >> 16) != 0) notes.push_back(int((m >> 8) & 0x7F));
  ASSERT_GE(notes.size(), 2u);
  TSpanivo* e = w->Engine();
  EXPECT_EQ(std::abs(notes[notes.size() - 1] - notes[notes.size() - 2]), e->CurrentInterval);

  // Six questions: the second and fifth first answered wrong by a click,
  // then right by the number-row key.
  for (int q = 1; q <= 6; ++q) {
    e = w->Engine();
    const int asked = e->CurrentInterval;
    ASSERT_GE(asked, 1);
    ASSERT_LE(asked, 12);
    if (q == 2 || q == 5) {
      const int wrong = asked % 12 + 1;
      ClickCell(wrong);
      EXPECT_EQ(w->Edit_1->text(), GetMessageText(192));
      EXPECT_EQ(w->Label_Activite->text(), GetMessageText(307));
      PointAndClick(w->Table());  // clears the mark: the same question again
      WaitPlayed();
      EXPECT_EQ(e->CurrentInterval, asked);
      ClickCell(wrong);  // already tried: neither judged nor counted
      EXPECT_EQ(w->Label_Activite->text(), GetMessageText(305));
      const int answers = e->AnswerCount;
      Key(KeyOfInterval(asked));
      EXPECT_EQ(e->AnswerCount, answers + 1);
    } else {
      Key(KeyOfInterval(asked));
    }
    // A right key answer moves on to the next question at once.
    EXPECT_EQ(e->QuestionCount, q + 1);
    WaitPlayed();
  }
  EXPECT_EQ(e->AnswerCount, 8);
  EXPECT_EQ(e->RightCount, 6);
  EXPECT_EQ(w->Edit_Note->text(), "15");  // 6 right of 8 answers, out of 20
  EXPECT_EQ(w->Edit_Juste->text(), "6");
  EXPECT_EQ(w->Edit_Total->text(), "8");
  EXPECT_GT(slept_, 0);
  const int questions = e->QuestionCount;

  PointAndClick(w->Bouton_Exit);
  EXPECT_TRUE(w->Closing());
  EXPECT_EQ(w->Table(), nullptr);
  EXPECT_TRUE(MainGot(MsgChildClosed, 6));
  const QVariantList row = Row(QString::fromUtf8(
      "SELECT Utilisateur, Tuteur, Score, Questions, Session, \"User Code\", \"Demandé\", Confusion FROM VocarData"));
  ASSERT_EQ(row.size(), 8);
  EXPECT_EQ(row[0], "Anne");
  EXPECT_EQ(row[1], "Mme Durand");
  EXPECT_EQ(row[2].toInt(), 15);
  EXPECT_EQ(row[3].toInt(), questions);
  EXPECT_EQ(row[4], "Spanivo");
  EXPECT_EQ(row[5].toInt(), 7);
  EXPECT_EQ(row[6].toString().size(), 72);
  EXPECT_EQ(row[7].toString().size(), 1728);
  const QVariantList user = Row(QString::fromUtf8(
      "SELECT \"Last Session\", \"Last score\", \"Last date\" FROM VocarUser WHERE \"Prénom\" = 'Anne'"));
  ASSERT_EQ(user.size(), 3);
  EXPECT_EQ(user[0], "Spanivo");
  EXPECT_EQ(user[1].toInt(), 15);
  EXPECT_FALSE(user[2].isNull());

  // Closing again (the window's close box) stores nothing more.
  w->close();
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

// A pupil who closes the interval being asked (F12 under the pointer) after
// hearing it, or after one or two wrong answers, drops that question: the
// next one is drawn in its place and the dropped one is not stored among the
// questions asked, while her wrong answers stay on her screen and in the
// row. Each walk ends on a question heard and left open, by the exit.
TEST_F(SpanivoWindow, AQuestionWhoseIntervalThePupilClosesIsNotStoredAsAsked) {
  // Per question: 'r' found at once, 'c' closed after hearing it, 'w' or 'W'
  // closed after one or two wrong answers, 'o' heard and left open.
  const struct {
    const char* walk;
    const char* juste;
    const char* total;
    const char* note;
    int questions;
  } cases[] = {
      {"rrcrro", "4", "4", "20", 5},
      {"rrrrwo", "4", "5", "16", 5},
      {"rcrWro", "3", "5", "12", 4},
  };
  AddPupil(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.walk);
    TForm_Spanivo* w = Open(anne_);
    PointAndClick(w->Bouton_Interv);
    PointAndClick(w->Bouton_Command);  // the first question
    WaitPlayed();
    int wrong = 0;
    for (const char* step = c.walk; *step; ++step) {
      TSpanivo* e = w->Engine();
      const int asked = e->CurrentInterval;
      if (*step == 'r') {
        Key(KeyOfInterval(asked));  // right: the next question plays at once
        WaitPlayed();
        continue;
      }
      if (*step == 'o') break;
      int other = asked;
      for (int k = 0; k < (*step == 'w' ? 1 : *step == 'W' ? 2 : 0); ++k) {
        if (w->Table()->Grid.Marked) {
          PointAndClick(w->Table());  // clears the mark and plays it again
          WaitPlayed();
        }
        do other = other % 12 + 1;
        while (other == asked || !e->IntervalWeights[static_cast<size_t>(other)]);
        ClickCell(other);
        ++wrong;
        EXPECT_EQ(e->WrongCount, wrong);
      }
      const auto [col, row] = CellOfInterval(asked);
      // The pointer comes over the cell (a real mouse moves more than once).
      const QPoint centre = w->Table()->Grid.CellRect(col, row).center();
      testing::Move(w->Table(), centre);
      testing::Move(w->Table(), centre + QPoint(1, 0));
      Key(VK_F12);
      EXPECT_EQ(e->IntervalWeights[static_cast<size_t>(asked)], 0);
      EXPECT_NE(e->CurrentInterval, asked);  // a new question in its place
      PointAndClick(w->Bouton_Command);      // heard
      WaitPlayed();
    }
    EXPECT_EQ(w->Edit_Juste->text(), c.juste);
    EXPECT_EQ(w->Edit_Total->text(), c.total);
    EXPECT_EQ(w->Edit_Note->text(), c.note);
    PointAndClick(w->Bouton_Exit);
    const QVariantList stored = Row(QString::fromUtf8(
        "SELECT Questions, Score, \"Demandé\", \"Demandé non Répondu\" FROM VocarData ORDER BY rowid DESC LIMIT 1"));
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].toInt(), c.questions);
    EXPECT_EQ(stored[1].toString(), c.note);
    int asked = 0, errors = 0;
    for (int i = 0; i < 24; ++i) {
      asked += stored[2].toString().mid(i * 3, 3).toInt(nullptr, 16);
      errors += stored[3].toString().mid(i * 3, 3).toInt(nullptr, 16);
    }
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(errors, wrong);
    delete window_;
    window_ = nullptr;
    QApplication::processEvents();
  }
}

// The exchange file's dialogs: the file chooser takes `file`, the sharing
// box sends to "Groupe B" or imports.
int AnswerExchangeDialog(QDialog& d, const QString& file) {
  if (auto* files = qobject_cast<QFileDialog*>(&d)) {
    files->selectFile(file);
    return int(QDialog::Accepted);
  }
  auto* share = dynamic_cast<TForm_Param_share*>(&d);
  if (!share) return int(QDialog::Rejected);
  if (!share->Button_Envoi()->isHidden()) {
    share->Edit1()->setText("Groupe B");
    share->Button_Envoi()->click();
  } else {
    share->Button_Import()->click();
  }
  return share->result();
}

// A range change (or settings imported) draws a new question: the intervals
// tried on the question before it never refuse that question's right answer.
TEST_F(SpanivoWindow, AQuestionDrawnAnewTakesItsRightAnswerWhateverWasTriedOnTheOneBefore) {
  const QString file = testing::TestRoot() + "/cours.vcp";
  int lowKey = 18;
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    if (auto* range = dynamic_cast<TForm_Ambitus_Inter*>(&d)) {
      // A white key further up each time: the low limit goes, then comes there.
      const QPoint key(9 * ++lowKey + 4, 36);
      testing::Move(range->Keyboard, key);
      testing::Press(range->Keyboard, key);
      testing::Press(range->Keyboard, key);
      testing::Click(range->BitBtnAppliquer);
      return range->result();
    }
    return AnswerExchangeDialog(d, file);
  });
  TForm_Spanivo* w = Open(TUser{});
  w->ParamExport->trigger();
  ASSERT_TRUE(QFile::exists(file));
  PointAndClick(w->Bouton_Interv);
  TSpanivo* e = w->Engine();
  // Draws at the bottom of each range, then at its top: the questions before
  // the change ask the smallest open interval, the one after it the largest,
  // which the pupil has just tried.
  bool top = false;
  e->SetRandomSource([&](int k) { return top ? std::max(k - 1, 0) : 0; });
  int smallest = 0, largest = 0;
  for (int i = 12; i >= 1; --i)
    if (e->IntervalWeights[static_cast<size_t>(i)]) smallest = i;
  for (int i = 1; i <= 12; ++i)
    if (e->IntervalWeights[static_cast<size_t>(i)]) largest = i;
  ASSERT_LT(smallest + 1, largest);
  const struct {
    const char* change;
    std::vector<int> wrong;
    QAction* item;
  } cases[] = {
      {"range, one wrong answer", {largest}, w->Tessiture1},
      {"range, two wrong answers", {largest - 1, largest}, w->Tessiture1},
      {"import, one wrong answer", {largest}, w->ParamImport},
  };
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_EQ(e->CurrentInterval, smallest);
    for (int interval : c.wrong) {
      ClickCell(interval);
      EXPECT_EQ(w->Edit_1->text(), GetMessageText(192));
      PointAndClick(w->Table());  // the mark goes: the same question again
      WaitPlayed();
    }
    top = true;
    const uint8_t lowBefore = w->Settings().RangeLow;
    c.item->trigger();
    if (c.item == w->Tessiture1) ASSERT_NE(w->Settings().RangeLow, lowBefore);
    ASSERT_EQ(e->CurrentInterval, largest);
    const int answers = e->AnswerCount, right = e->RightCount;
    ClickCell(largest);
    EXPECT_EQ(w->Edit_1->text(), GetMessageText(193));
    EXPECT_EQ(w->Label_Activite->text(), GetMessageText(306));
    EXPECT_EQ(e->AnswerCount, answers + 1);
    EXPECT_EQ(e->RightCount, right + 1);
    EXPECT_EQ(w->Edit_Juste->text(), QString::number(right + 1));
    top = false;
    PointAndClick(w->Table());  // the mark goes: the next question plays
    WaitPlayed();
  }
}

TEST_F(SpanivoWindow, AMidiKeyboardAnswersAboveItsReferenceAndTheReportSavesTheSession) {
  LanguageGuard english(1);
  AddPupil(false);
  TForm_Spanivo* w = Open(anne_);
  EXPECT_FALSE(w->ResAutSave->isChecked());
  PointAndClick(w->Bouton_Interv);
  ASSERT_NE(w->IntervalTable(), nullptr);
  auto keyboard = std::dynamic_pointer_cast<TInjectedMidiIn>(MidiInDevice(0));
  ASSERT_TRUE(keyboard);
  auto play = [&](int note) {
    keyboard->Inject(0x90u | (uint32_t(note) << 8) | (100u << 16));
    keyboard->Inject(0x80u | (uint32_t(note) << 8));  // the release answers nothing
    keyboard->Flush();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  // No question yet: a key does nothing.
  play(60);
  EXPECT_EQ(w->Engine()->AnswerCount, 0);

  // The reference is G: a C above it is a fourth, a G the octave.
  w->ReferencePitchClass = 7;
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  for (int q = 1; q <= 5; ++q) {
    TSpanivo* e = w->Engine();
    const int asked = e->CurrentInterval;
    if (q == 3) {
      play(55 + (asked + 1) % 12);  // wrong: shown, cleared, replayed
      WaitPlayed();
      EXPECT_EQ(e->CurrentInterval, asked);
      EXPECT_FALSE(w->Table()->Grid.Marked);
    }
    play(43 + asked);
    EXPECT_EQ(e->QuestionCount, q + 1) << "question " << q;
    WaitPlayed();
  }
  TSpanivo* e = w->Engine();
  EXPECT_EQ(e->AnswerCount, 6);
  EXPECT_EQ(e->RightCount, 5);
  EXPECT_EQ(w->Edit_Note->text(), "16");

  // The report window asks for the record and saves it.
  w->Resultat1->trigger();
  auto* report = w->findChild<TForm_Resultat*>();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Record().Mark, 16);
  EXPECT_EQ(report->Record().Answers, 6);
  report->SaveClick();
  EXPECT_TRUE(w->Results().Saved);
  EXPECT_EQ(w->Engine()->AnswerCount, 0);  // the next report starts afresh
  report->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_TRUE(w->Edit_Note->text().isEmpty());

  PointAndClick(w->Bouton_Exit);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(Count("SELECT Score FROM VocarData"), 16);
  EXPECT_EQ(Count(QString::fromUtf8("SELECT \"Last score\" FROM VocarUser")), 16);
}

TEST_F(SpanivoWindow, AScoredSessionNotSavedIsOfferedToThePupilOnReturnAndAtTheExit) {
  AddPupil(false);
  TForm_Spanivo* w = Open(anne_);
  ASSERT_FALSE(w->ResAutSave->isChecked());
  auto answerOne = [&] {
    PointAndClick(w->Bouton_Command);
    WaitPlayed();
    Key(KeyOfInterval(w->Engine()->CurrentInterval));
    WaitPlayed();
  };
  auto asked = [&] {
    int n = 0;
    for (const QString& t : testing::Dialogs().ShownTexts())
      if (t.startsWith(NameInText("Anne") + ", ")) ++n;
    return n;
  };
  // Nothing answered: going back asks nothing.
  PointAndClick(w->Bouton_Interv);
  PointAndClick(w->Bouton_Retour);
  EXPECT_EQ(asked(), 0);

  // Answered, then back to the start screen: the pupil lets it go.
  PointAndClick(w->Bouton_Interv);
  answerOne();
  testing::Dialogs().QueueAnswer(mrNo);
  PointAndClick(w->Bouton_Retour);
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);

  // Answered again, then the exit: the pupil keeps it, once.
  PointAndClick(w->Bouton_Interv);
  answerOne();
  testing::Dialogs().QueueAnswer(mrYes);
  PointAndClick(w->Bouton_Exit);
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  EXPECT_EQ(Count("SELECT Score FROM VocarData"), 20);
  w->close();
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

TEST_F(SpanivoWindow, TheDirectionModeAnswersWithArrowsAndAGuestStoresNoRow) {
  TForm_Spanivo* w = Open(TUser{});
  EXPECT_EQ(w->windowTitle(), "Spanivo");
  EXPECT_FALSE(w->ResAutSave->isEnabled());
  PointAndClick(w->Bouton_Sens);
  ASSERT_NE(w->DirectionTable(), nullptr);
  EXPECT_TRUE(w->Bouton_Retour->isVisible());
  EXPECT_FALSE(w->Bouton_Melo->isVisible());
  Key(VK_UP);  // no question yet: the arrow starts the session
  EXPECT_EQ(w->Engine()->QuestionCount, 1);
  WaitPlayed();
  int right = 0;
  for (int q = 0; q < 4; ++q) {
    TSpanivo* e = w->Engine();
    const bool up = e->Direction > 0;
    const bool answerRight = q != 1;
    Key((up == answerRight) ? VK_UP : VK_DOWN);
    right += answerRight;
    WaitPlayed();
  }
  TSpanivo* e = w->Engine();
  EXPECT_EQ(e->AnswerCount, 4);
  EXPECT_EQ(e->RightCount, right);
  EXPECT_EQ(slept_, 4 * 200 + 6 * 250);  // the wrong arrow blinked the right cell three times
  w->FillResultRecord();
  EXPECT_EQ(w->Results().SessionName, "Inter_Sens");

  // Back to the start screen and out: nobody is logged in, no row.
  PointAndClick(w->Bouton_Retour);
  EXPECT_EQ(w->Table(), nullptr);
  EXPECT_TRUE(w->Bouton_Sens->isVisible());
  EXPECT_TRUE(w->Label_Activite->text().contains(GetMessageText(173)));
  PointAndClick(w->Bouton_Exit);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 0);
}

TEST_F(SpanivoWindow, SettingsSurviveClosingAndReopeningForAPupilAndForTheDesktopUser) {
  AddPupil(false);
  for (const TUser& user : {anne_, TUser{}}) {
    SCOPED_TRACE(user.Name.isEmpty() ? "guest" : "pupil");
    TForm_Spanivo* w = Open(user);
    EXPECT_TRUE(w->AutoMaticM->isChecked());
    EXPECT_FALSE(w->Adaptor1->isChecked());
    PointAndClick(w->Bouton_Interv);
    w->AutoMaticM->setChecked(false);
    w->Adaptor1->trigger();
    // F12 closes the fifth under the pointer.
    const auto [c, r] = CellOfInterval(7);
    w->Table()->Grid.LastHoverCol = c;
    w->Table()->Grid.LastHoverRow = r;
    Key(VK_F12);
    EXPECT_FALSE(w->Table()->Grid.Cell(c, r).Open);
    EXPECT_EQ(w->Engine()->IntervalWeights[7], 0);
    if (user.Code != 0) w->ResAutSave->trigger();
    PointAndClick(w->Bouton_Exit);
    delete window_;
    window_ = nullptr;
    QApplication::processEvents();

    w = Open(user);
    EXPECT_FALSE(w->AutoMaticM->isChecked());
    EXPECT_TRUE(w->RePlayAuto->isChecked());
    EXPECT_TRUE(w->Adaptor1->isChecked());
    EXPECT_EQ(w->Settings().IESelect, 1 << 6);
    EXPECT_EQ(w->ResAutSave->isChecked(), user.Code != 0);
    PointAndClick(w->Bouton_Interv);
    EXPECT_EQ(w->Engine()->IntervalWeights[7], 0);
    EXPECT_TRUE(w->Engine()->Adaptator);
    PointAndClick(w->Bouton_Exit);
    delete window_;
    window_ = nullptr;
  }
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris\\Spanivo"));
  EXPECT_EQ(reg.ReadBinaryData("Param")->toHex(), QByteArray("0028540000010101"));
}

TEST_F(SpanivoWindow, CommandsPauseDevicesAndTheAdviceFollowThePupil) {
  AddPupil(true);
  TForm_Spanivo* w = Open(anne_);
  PointAndClick(w->Bouton_Interv);
  w->AutoMaticM->setChecked(false);
  PointAndClick(w->Bouton_Command);
  WaitPlayed();

  // Without "AutoMatique" a right answer waits for the command; the
  // eleventh "Suivant" gives the advice and the count starts again.
  for (int i = 1; i <= 11; ++i) {
    TSpanivo* e = w->Engine();
    const int questions = e->QuestionCount;
    ClickCell(e->CurrentInterval);
    EXPECT_EQ(w->Edit_1->text(), GetMessageText(193));
    PointAndClick(w->Table());
    EXPECT_EQ(w->CommandState(), 3);
    EXPECT_EQ(w->Bouton_Command->Caption(), GetMessageText(74));
    ClickCell(e->CurrentInterval % 12 + 1);  // waits for the command
    EXPECT_EQ(e->AnswerCount, i);
    EXPECT_EQ(e->QuestionCount, questions);
    testing::Dialogs().Clear();
    PointAndClick(w->Bouton_Command);
    WaitPlayed();
    EXPECT_EQ(e->QuestionCount, questions + 1);
    if (i < 11) {
      EXPECT_EQ(w->NextPressCount, i);
      EXPECT_TRUE(testing::Dialogs().Shown().isEmpty());
    } else {
      EXPECT_EQ(w->NextPressCount, 0);
      ASSERT_EQ(testing::Dialogs().Shown().size(), 1);
      EXPECT_TRUE(testing::Dialogs().Shown()[0].text.startsWith(GetMessageText(865)));
    }
  }
  // Keyboard answers lower the count; the window takes the answering keys
  // before the control that has the focus (here the tempo box).
  w->NextPressCount = 3;
  auto* tempoEdit = w->CTempo1->findChild<QLineEdit*>();
  ASSERT_NE(tempoEdit, nullptr);
  const QString tempoText = tempoEdit->text();
  const int answers = w->Engine()->AnswerCount;
  const int asked = w->Engine()->CurrentInterval;
  QKeyEvent digit(QEvent::KeyPress, QtKeyForVirtualKey(KeyOfInterval(asked), TKeyboardLayout::Azerty), Qt::NoModifier,
                  QString());
  QApplication::sendEvent(tempoEdit, &digit);
  EXPECT_EQ(w->Engine()->AnswerCount, answers + 1);
  EXPECT_EQ(tempoEdit->text(), tempoText);
  EXPECT_EQ(w->NextPressCount, 2);

  // "H" plays the question again, harmonic.
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  Key('H');
  EXPECT_FALSE(w->Melodic());
  EXPECT_FALSE(w->Engine()->Interval->Melodic);
  EXPECT_EQ(w->Bouton_Melo->Caption(), GetMessageText(71));
  EXPECT_TRUE(w->Playing());
  WaitPlayed();
  Key('M');
  EXPECT_TRUE(w->Melodic());
  WaitPlayed();

  // A click on the running clock pauses: no command, no exit.
  ASSERT_TRUE(w->Horloge->Running());
  w->Horloge->Click();
  EXPECT_TRUE(w->Paused());
  const int questions = w->Engine()->QuestionCount;
  PointAndClick(w->Bouton_Command);
  PointAndClick(w->Bouton_Exit);
  EXPECT_EQ(w->Engine()->QuestionCount, questions);
  EXPECT_FALSE(w->Closing());
  SendWindowMessage(w->Handle(), WM_PAUSEENDED, 0, 0);
  EXPECT_FALSE(w->Paused());
  EXPECT_TRUE(w->Horloge->Running());

  // Another window takes the output and gives it back: the chosen device
  // plays the next question.
  w->Change->trigger();
  EXPECT_TRUE(w->ComboBox1->isVisible());
  EXPECT_FALSE(w->Button_Combo->geometry().intersects(w->ComboBox1->geometry()));
  EXPECT_GE(w->Button_Combo->height(), w->Button_Combo->sizeHint().height());
  EXPECT_GE(w->Button_Combo->width(), w->Button_Combo->sizeHint().width());
  EXPECT_TRUE(w->Button_Combo->parentWidget()->rect().contains(w->Button_Combo->geometry()));
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  w->grab().save(::vocaris::testing::ScreenshotFolder() + "/spanivo_device_list_fr.png");
  emit w->ComboBox1->activated(1);
  EXPECT_EQ(w->MidiDevice(), 1);
  PointAndClick(w->Button_Combo);
  EXPECT_FALSE(w->ComboBox1->isVisible());
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris"));
  EXPECT_EQ(reg.ReadInteger("MidiOutDevice"), 1);
  SendWindowMessage(w->Handle(), MsgExerciseHandOver, 0, 0);
  EXPECT_FALSE(w->Table()->OutputOpen);
  testing::Recorder(1)->Clear();
  w->Pop1->trigger();  // "Rejouer"
  EXPECT_TRUE(w->Table()->OutputOpen);
  WaitPlayed();
  int noteOns = 0;
  for (uint32_t m : testing::Recorder(1)->Messages()) noteOns += (m & 0xF0) == 0x90 && (m >> 16) != 0;
  EXPECT_EQ(noteOns, 2);

  // "Revenir" with automatic saving stores the session once.
  PointAndClick(w->Bouton_Retour);
  EXPECT_EQ(w->Table(), nullptr);
  EXPECT_EQ(w->Label_Activite->text(), GetMessageText(177) + " " + GetMessageText(173) + "\u00A0: " + GetMessageText(172));
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
  PointAndClick(w->Bouton_Exit);
  EXPECT_EQ(Count("SELECT count(*) FROM VocarData"), 1);
}

TEST_F(SpanivoWindow, SettingsTravelThroughTheExchangeFileAndTheOtherWindowsComeThroughHooks) {
  const QString file = testing::TestRoot() + "/cours.vcp";
  testing::Dialogs().SetDialogHandler([&](QDialog& d) {
    return AnswerExchangeDialog(d, file);
  });
  TForm_Spanivo* w = Open(TUser{});
  w->Settings().RangeLow = 50;
  w->Settings().RangeHigh = 72;
  w->Settings().IESelect = 0x10;
  w->AutoMaticM->setChecked(false);
  w->ParamExport->trigger();
  ASSERT_TRUE(QFile::exists(file));
  delete window_;
  window_ = nullptr;

  w = Open(TUser{});
  PointAndClick(w->Bouton_Interv);
  ASSERT_EQ(w->Engine()->IntervalWeights[5], 10);
  w->ParamImport->trigger();
  EXPECT_EQ(w->Settings().RangeLow, 50);
  EXPECT_EQ(w->Settings().RangeHigh, 72);
  EXPECT_EQ(w->Settings().IESelect, 0x10);
  EXPECT_FALSE(w->AutoMaticM->isChecked());
  EXPECT_TRUE(w->RePlayAuto->isChecked());
  EXPECT_EQ(w->Engine()->GetLowNote(), 50);
  EXPECT_EQ(w->Engine()->GetHighNote(), 72);
  EXPECT_EQ(w->Engine()->IntervalWeights[5], 0);
  const auto [c, r] = CellOfInterval(5);
  EXPECT_FALSE(w->Table()->Grid.Cell(c, r).Open);

  // The range dialog and the quotation window belong to other modules.
  int rangeOpened = 0, quoted = -1;
  SpanivoHooks().OpenRangeDialog = [&](TForm_Spanivo& window, TSpanivo& engine) {
    EXPECT_EQ(&window, w);
    EXPECT_EQ(&engine, w->Engine());
    ++rangeOpened;
  };
  SpanivoHooks().ShowQuotation = [&](TForm_Spanivo&, int interval) { quoted = interval; };
  w->Tessiture1->trigger();
  EXPECT_EQ(rangeOpened, 1);
  EXPECT_FALSE(w->Tessiture1->isEnabled());
  SendWindowMessage(w->Handle(), MsgChildClosed, 4, 0);
  EXPECT_TRUE(w->Tessiture1->isEnabled());
  w->IntervalTable()->ExampleInterval = 7;
  w->Pop4->trigger();
  EXPECT_EQ(quoted, 7);
  SpanivoHooks() = DefaultSpanivoHooks();
}

TEST_F(SpanivoWindow, ScreenshotsOfTheStartScreenAQuestionAndTheReportInBothLanguages) {
  AddPupil(false);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    const QString suffix = lang == 1 ? "_en" : "_fr";
    TForm_Spanivo* w = Open(anne_);
    Shot(w, "spanivo_start" + suffix);
    {
      // The main window changes the language: the window follows.
      LanguageGuard other(lang == 1 ? 0 : 1);
      w->Relabel();
      EXPECT_EQ(w->Bouton_Exit->Caption(), lang == 1 ? "Quitter" : "Exit");
    }
    w->Relabel();
    EXPECT_EQ(w->Bouton_Exit->Caption(), lang == 1 ? "Exit" : "Quitter");
    EXPECT_EQ(w->Resultat1->text(), GetMessageText(132));
    PointAndClick(w->Bouton_Interv);
    PointAndClick(w->Bouton_Command);
    WaitPlayed();
    ClickCell(w->Engine()->CurrentInterval % 12 + 1);
    Shot(w, "spanivo_question" + suffix);
    PointAndClick(w->Table());
    WaitPlayed();
    Key(KeyOfInterval(w->Engine()->CurrentInterval));
    WaitPlayed();
    // A minute and five seconds of session on the clock.
    clock_.AdvanceMs(65000);
    w->Horloge->TimerFired();
    w->Resultat2->trigger();
    auto* report = w->findChild<TForm_Resultat*>();
    ASSERT_NE(report, nullptr);
    report->resize(900, 700);
    Shot(report, "spanivo_report" + suffix);
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PointAndClick(w->Bouton_Retour);
    PointAndClick(w->Bouton_Sens);
    PointAndClick(w->Bouton_Command);
    WaitPlayed();
    Shot(w, "spanivo_direction" + suffix);
    PointAndClick(w->Bouton_Exit);
    delete window_;
    window_ = nullptr;
  }
}

// The words the pupil reads, as each language writes them: no doubled blank
// of the program's own making, no blank before an English colon, the
// verdicts without run-together dots, the table's ordinals in English.
TEST_F(SpanivoWindow, TheWordsOnScreenAreWrittenAsEachLanguageWritesThem) {
  AddPupil(false);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    TForm_Spanivo* w = Open(anne_);
    QStringList seen{w->windowTitle()};
    auto look = [&] {
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible()) seen << l->text();
      for (QWidget* child : w->findChildren<QWidget*>())
        if (auto* b = dynamic_cast<TCustomIntonButton*>(child); b && b->isVisible()) seen << b->CaptionList;
    };
    look();
    PointAndClick(w->Bouton_Interv);
    PointAndClick(w->Bouton_Command);
    WaitPlayed();
    ClickCell(w->Engine()->CurrentInterval % 12 + 1);  // a wrong answer: its verdict
    look();
    TTableau3D* t = w->Table();
    ASSERT_NE(t, nullptr);
    QStringList headers;
    for (int c = 2; c <= 8; ++c) headers << t->Grid.Cell(c, 1).Text1 + t->Grid.Cell(c, 1).Text2;
    seen << headers << t->Grid.Cell(1, 1).Text1;
    for (const QString& text : seen) {
      for (const QString& line : QString(text).replace('\r', '\n').split('\n')) {
        EXPECT_FALSE(line.trimmed().contains("  ")) << int(lang) << " [" << line.toStdString() << "]";
        EXPECT_FALSE(line.contains(QRegularExpression("\\.\\.\\.\\w"))) << line.toStdString();
        if (lang == 1) EXPECT_FALSE(line.contains(QRegularExpression("\\w +:"))) << line.toStdString();
      }
    }
    if (lang == 1) {
      EXPECT_EQ(headers, (QStringList{"2nd", "3rd", "4th", "5th", "6th", "7th", "8th"}));
      EXPECT_EQ(t->Grid.Cell(1, 1).Text1, "semitones");
    }
    delete window_;
    window_ = nullptr;
  }
}

// The start buttons' aqua captions ("Comment faire?" among them) stand out
// from their faces by at least 4.5:1, measured on the buttons as drawn, in
// both languages and at both screen sizes the pupils have.
TEST_F(SpanivoWindow, TheStartButtonsCaptionsStandOutFromTheirFaces) {
  AddPupil(false);
  for (QSize size : {QSize(1366, 740), QSize(1920, 1050)}) {
    for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
      LanguageGuard guard(lang);
      TForm_Spanivo* w = Open(anne_);
      w->resize(size);
      QApplication::processEvents();
      for (TCustomIntonButton* b : {w->Bouton_Interv, w->Bouton_Sens, w->Bouton_Explain, w->Bouton_Exit}) {
        ASSERT_TRUE(b->isVisible());
        const QImage shot = b->grab().toImage();
        const QStringList caption = b->CaptionList;
        b->CaptionList = QStringList{QString()};
        const QImage bare = b->grab().toImage();
        b->CaptionList = caption;
        const testing::TTextContrast c = testing::MeasureTextContrast(shot, bare, ToQColor(b->FontColor), b->rect());
        EXPECT_GT(c.InkPixels, 50) << caption.join(' ').toStdString();
        EXPECT_GE(c.Lowest, 4.5) << caption.join(' ').toStdString() << " at " << size.width();
      }
      Shot(w, QString("spanivo_start_%1_%2").arg(size.width()).arg(lang == 1 ? "en" : "fr"));
      delete window_;
      window_ = nullptr;
    }
  }
}

// The interval table's headers ("2nd", "minor", "semitones") read over their
// teal: the cores of their letters, the pixels that differ most from the
// cell's ground, stand out by 4.5:1 (the row names are small).
TEST_F(SpanivoWindow, TheTablesHeadersReadOverTheirTeal) {
  AddPupil(false);
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    LanguageGuard guard(lang);
    TForm_Spanivo* w = Open(anne_);
    PointAndClick(w->Bouton_Interv);
    TTableau3D* t = w->Table();
    ASSERT_NE(t, nullptr);
    const QImage shot = t->grab().toImage();
    auto expectReadable = [&](int col, int row, const QString& text) {
      const TCellule& cell = t->Grid.Cell(col, row);
      // Inside the cell's frame; its ground taken beside the frame's corner.
      const QRect inside = QRect(cell.X, cell.Y, t->Grid.CellWidth - 1, t->Grid.CellHeight - 1).adjusted(2, 2, -2, -2);
      const QRgb ground = shot.pixel(inside.topLeft());
      double best = 1;
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
          best = std::max(best, testing::ContrastRatio(shot.pixel(x, y), ground));
      EXPECT_GE(best, 4.5) << "\"" << text.toStdString() << "\", language " << int(lang);
    };
    for (int r = 2; r <= t->Grid.Rows; ++r) expectReadable(1, r, t->Grid.Cell(1, r).Text1);
    for (int c = 2; c <= t->Grid.Cols; ++c) expectReadable(c, 1, t->Grid.Cell(c, 1).Text1 + t->Grid.Cell(c, 1).Text2);
    delete window_;
    window_ = nullptr;
  }
}

TEST_F(SpanivoWindow, TheScreenSaverIsHeldOffWhileTheWindowExistsAndOnlyAHoldGivenIsReleased) {
  {
    TScreenSaverRecorder desktop;
    Open(TUser{});
    EXPECT_TRUE(window_->HoldsScreenSaver());
    EXPECT_EQ(desktop.ActiveHolds(), 1);
    PointAndClick(window_->Bouton_Exit);
    EXPECT_EQ(desktop.ActiveHolds(), 1);  // closing is not the end of the window
    delete window_;
    window_ = nullptr;
    EXPECT_EQ(desktop.ActiveHolds(), 0);
    ASSERT_EQ(desktop.Requests().size(), 2);
    EXPECT_EQ(desktop.Requests()[1].kind, TScreenSaverRecorder::Request::UnInhibit);
    EXPECT_EQ(desktop.Requests()[1].cookie, desktop.Requests()[0].cookie);
  }
  // A session without a screen saver: nothing to give back.
  TScreenSaverRecorder none(false);
  Open(TUser{});
  EXPECT_FALSE(window_->HoldsScreenSaver());
  delete window_;
  window_ = nullptr;
  EXPECT_TRUE(none.Requests().isEmpty());
}

TEST_F(SpanivoWindow, ThePopupMenusAreSkinnedAndTheDirectionClockHasItsOwnPlace) {
  TForm_Spanivo* w = Open(TUser{});
  ASSERT_NE(dynamic_cast<TSkinnedPopupMenu*>(w->PopupMenu1), nullptr);
  // Without a table the background offers only "Quitter", which leaves.
  PointAndClick(w->Panel321, QPoint(20, 300), Qt::RightButton);
  EXPECT_TRUE(w->PopupMenu1->isVisible());
  EXPECT_EQ(w->PopupMenu1->Tag, kPopupItemHeight);
  EXPECT_EQ(w->Pop6->text(), GetMessageText(84));
  w->PopupMenu1->hide();

  // Direction mode: the clock is 8 % of the client high, 1 % of its width
  // right of the mode panel's place.
  PointAndClick(w->Bouton_Sens);
  const int clientW = w->Panel321->width(), clientH = w->Panel321->height();
  EXPECT_EQ(w->Horloge->height(), static_cast<int>(clientH * 0.08));
  EXPECT_EQ(w->Horloge->x(), w->Edit_Melodic->geometry().right() + 1 + static_cast<int>(clientW * 0.01));
  PointAndClick(w->Bouton_Retour);
  PointAndClick(w->Bouton_Interv);
  EXPECT_GT(w->Horloge->height(), static_cast<int>(clientH * 0.08));

  // The table's menu over an interval cell: five items, four separators,
  // the cell's hint with its F12. Over the headers it does not open.
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  TTableau3D* t = w->Table();
  PointAndClick(t, t->Grid.CellRect(1, 1).center(), Qt::RightButton);
  QApplication::processEvents();
  EXPECT_FALSE(w->PopupMenu1->isVisible());
  const auto [c, r] = CellOfInterval(7);
  PointAndClick(t, t->Grid.CellRect(c, r).center(), Qt::RightButton);
  QApplication::processEvents();
  ASSERT_TRUE(w->PopupMenu1->isVisible());
  EXPECT_EQ(w->PopupMenu1->Tag, 5 * kPopupItemHeight + 4 * kPopupSeparatorHeight);
  EXPECT_EQ(w->Pop5->text(), t->Grid.Cell(c, r).Hint);
  EXPECT_EQ(PopupItemText(PopupItemViewOf(w->Pop5)), t->Grid.Cell(c, r).Hint + "  F12");
  EXPECT_GE(PopupItemWidth, QFontMetrics(PopupFont()).horizontalAdvance(t->Grid.Cell(c, r).Hint + "  F12") + 20);
  EXPECT_FALSE(w->Pop2->isVisible());
  Shot(w->PopupMenu1, "spanivo_popup_fr");
  w->PopupMenu1->hide();
  {
    LanguageGuard english(1);
    w->Relabel();  // as the main window does when the language changes
    PointAndClick(t, t->Grid.CellRect(c, r).center(), Qt::RightButton);
    QApplication::processEvents();
    EXPECT_EQ(w->Pop3->text(), GetMessageText(69));
    EXPECT_EQ(w->Pop5->text(), GetMessageText(67));
    Shot(w->PopupMenu1, "spanivo_popup_en");
    w->PopupMenu1->hide();
  }
}

TEST_F(SpanivoWindow, HelpGoesBeforeTheNextSoundAndTheBackgroundClearsTheHoveredCell) {
  TForm_Spanivo* w = Open(TUser{});
  PointAndClick(w->Bouton_Interv);
  PointAndClick(w->Bouton_Command);
  WaitPlayed();

  // F1: the main window learns that help is open; once the output has
  // been handed over, the next sound closes the help first.
  w->hlpTableau->trigger();  // the table's help is the window's own business
  EXPECT_FALSE(MainGot(MsgHelpState, 0));
  w->hlpGeneral->trigger();
  EXPECT_TRUE(MainGot(MsgHelpState, 0));
  SendWindowMessage(w->Handle(), MsgExerciseHandOver, 0, 0);
  ASSERT_FALSE(w->Table()->OutputOpen);
  EXPECT_FALSE(MainGot(MsgHelpState, 1));
  w->RePlay1->trigger();
  EXPECT_TRUE(w->Table()->OutputOpen);
  EXPECT_TRUE(MainGot(MsgHelpState, 1));
  WaitPlayed();

  // The hovered cell stays lit until the pointer moves on the background.
  TTableau3D* t = w->Table();
  const auto [c, r] = CellOfInterval(5);
  const QPoint inCell = t->Grid.CellRect(c, r).center();
  QMouseEvent move(QEvent::MouseMove, QPointF(inCell), QPointF(t->mapToGlobal(inCell)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(t, &move);
  QApplication::sendEvent(t, &move);
  ASSERT_EQ(t->Grid.Cell(c, r).Picture, TCellPicture::Hover);
  const QPoint below(20, w->Panel321->height() - w->Panel322->height() - 5);
  QMouseEvent away(QEvent::MouseMove, QPointF(below), QPointF(w->Panel321->mapToGlobal(below)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w->Panel321, &away);
  EXPECT_EQ(t->Grid.Cell(c, r).Picture, TCellPicture::Open);
  QApplication::sendEvent(t, &move);
  QApplication::sendEvent(t, &move);
  EXPECT_EQ(t->Grid.Cell(c, r).Picture, TCellPicture::Hover);  // and lights again
}

TEST_F(SpanivoWindow, AnExampleEndingWhileAnotherWindowWorksLeavesTheOutputToIt) {
  TForm_Spanivo* w = Open(TUser{});
  PointAndClick(w->Bouton_Interv);
  w->activateWindow();
  QApplication::processEvents();
  if (!w->isActiveWindow()) GTEST_SKIP() << "no window activation on this platform";
  TSpanivoTableau* t = w->IntervalTable();
  t->ExampleInterval = 7;
  t->PlayExample();
  ASSERT_FALSE(t->OutputOpen);

  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  ASSERT_FALSE(w->isActiveWindow());
  SendWindowMessage(w->Handle(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
  EXPECT_FALSE(t->ExamplePlaying);
  EXPECT_FALSE(t->OutputOpen);
  // The exercise's next sound takes the output back.
  PointAndClick(w->Bouton_Command);
  EXPECT_TRUE(t->OutputOpen);
  WaitPlayed();

  // In the working window the end of an example gives the output back at once.
  w->activateWindow();
  QApplication::processEvents();
  t->PlayExample();
  ASSERT_FALSE(t->OutputOpen);
  SendWindowMessage(w->Handle(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
  EXPECT_TRUE(t->OutputOpen);
}

TEST_F(SpanivoWindow, TheInstrumentSetUpWorksOnTheEngineAndItsOutput) {
  AddPupil(false);
  TForm_Spanivo* w = Open(anne_);
  PointAndClick(w->Bouton_Interv);
  TSpanivo* e = w->Engine();
  ASSERT_EQ(e->GetLowNote(), 40);
  ASSERT_EQ(e->GetHighNote(), 84);
  auto device = testing::Recorder(w->MidiDevice());

  w->SetUp->trigger();
  TForm_Midi_SetUp* setup = w->MidiSetup();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(MidiSetupDialog, setup);
  w->SetUp->trigger();  // one at a time
  EXPECT_EQ(w->findChildren<TForm_Midi_SetUp*>().size(), 1);
  setup->FormActivate();
  ASSERT_TRUE(setup->TrackBar_Volume->isEnabled());
  setup->TrackBar_Volume->setValue(65535 - 30000);
  EXPECT_EQ(device->LastVolume(), (30000u << 16) | 30000u);

  // The test phrase plays on the window's output.
  device->Clear();
  TestPhraseTimerProc();
  ASSERT_FALSE(device->Messages().empty());
  EXPECT_EQ(device->Messages().back(), 0x7F3C92u);

  // The vibraphone narrows 40..84 to its usual 53..89: 53..84.
  auto* vibraphone = setup->findChild<QAction*>("Vibraphone");
  ASSERT_NE(vibraphone, nullptr);
  setup->ChooseInstrument(vibraphone);
  EXPECT_EQ(e->GetLowNote(), 53);
  EXPECT_EQ(e->GetHighNote(), 84);
  EXPECT_EQ(e->StartNote, 84);
  // The tuba's usual range (58..55) leaves nothing of 48..72: the width is
  // kept from its lowest note, 58..82.
  e->SetLowNote(48);
  e->SetHighNote(72);
  auto* tuba = setup->findChild<QAction*>("Tuba");
  ASSERT_NE(tuba, nullptr);
  setup->ChooseInstrument(tuba);
  EXPECT_EQ(e->GetLowNote(), 58);
  EXPECT_EQ(e->GetHighNote(), 82);
  setup->ChooseInstrument(vibraphone);
  setup->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->MidiSetup(), nullptr);
  EXPECT_EQ(w->Settings().Instrument, 11);

  // The next question is heard on the vibraphone, both notes.
  device->Clear();
  PointAndClick(w->Bouton_Command);
  WaitPlayed();
  // (The silent note between them carries program 0.)
  const std::vector<uint32_t> sent = device->Messages();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x0BC0u), 2);

  // Back to the start screen with the set-up open: it goes with the table
  // whose output it used.
  w->SetUp->trigger();
  ASSERT_NE(w->MidiSetup(), nullptr);
  PointAndClick(w->Bouton_Retour);
  EXPECT_EQ(w->MidiSetup(), nullptr);
  EXPECT_EQ(MidiSetupDialog, nullptr);
}

// ---------------------------------------------------------------- settings and keys without a window

class IntervalSettingsStore : public SpanivoWindow {};

TEST_F(IntervalSettingsStore, AStoredRecordIsReadAndClosingWithoutAutoSaveChangesOnlyItsLastByte) {
  AddPupil(false);
  {
    TDataModule1 module;
    ASSERT_TRUE(module.Table_User.Update({{QString::fromUtf8("Prénom"), "Anne"}},
                                         {{"InterParmvalide", true},
                                          {"SpanivoParam", "0028540101010000"},
                                          {"Instrument Inter", 19},
                                          {"IESelect", 5}}));
    module.Table_User.Close();
  }
  TIntervalWindowSettings s = LoadIntervalSettings(anne_);
  EXPECT_EQ(s.RangeLow, 40);
  EXPECT_EQ(s.RangeHigh, 84);
  EXPECT_TRUE(s.AutoMatique);
  EXPECT_TRUE(s.RejouerAuto);
  EXPECT_FALSE(s.Adaptator);
  EXPECT_FALSE(s.AutoSaveSettings);
  EXPECT_EQ(s.Instrument, 19);
  EXPECT_EQ(s.IESelect, 5);

  // Only the instrument group: range and commands stay as stored.
  s.Instrument = 40;
  s.RangeLow = 50;
  s.AutoMatique = false;
  ASSERT_TRUE(SaveIntervalSettings(anne_, s, isgInstrument));
  EXPECT_EQ(Row(QString::fromUtf8("SELECT \"SpanivoParam\", \"Instrument Inter\" FROM VocarUser")),
            (QVariantList{"0028540101010000", 40}));

  s.AutoSaveSettings = true;
  s.Record[4] = 0;  // in memory only: the stored record is the one changed
  ASSERT_TRUE(SaveIntervalAutoSaveFlag(anne_, s));
  EXPECT_EQ(Row(QString::fromUtf8("SELECT \"SpanivoParam\" FROM VocarUser")).value(0), "0028540101010001");

  // A range out of bounds is not taken; a missing pupil row writes nothing.
  TIntervalWindowSettings bad;
  bad.Record.Bytes = {0, 90, 60, 1, 0, 0, 1, 1};
  ApplyIntervalRecord(bad);
  EXPECT_EQ(bad.RangeLow, 40);
  EXPECT_EQ(bad.RangeHigh, 84);
  EXPECT_TRUE(bad.Adaptator);
  TUser ghost;
  ghost.Name = "Nobody";
  ghost.Code = 3;
  EXPECT_FALSE(SaveIntervalSettings(ghost, s, isgRange));
  EXPECT_EQ(LoadIntervalSettings(ghost).RangeLow, 40);

  // The defaults take the desktop user's instrument (1 when none).
  ASSERT_TRUE(SaveDefaultIntervalSettings(TUser{}));
  TRegistry reg(RegistryRoot::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Vocaris\\Spanivo"));
  EXPECT_EQ(reg.ReadBinaryData("Param")->toHex(), QByteArray("0128540101010000"));
  EXPECT_EQ(reg.ReadInteger("Instrument"), 1);
}

TEST(IntervalKeys, EachLanguageHasItsPointerKeysAndTheNumberRowAnswersBySemitones) {
  using A = TIntervalKeyAction;
  struct Case {
    uint16_t key;
    uint8_t language;
    A action;
    int interval, delay;
  };
  const Case cases[] = {
      {'1', 0, A::AnswerInterval, 1, 200},  {'0', 1, A::AnswerInterval, 10, 200},
      {VK_OEM_4, 0, A::AnswerInterval, 11, 200}, {VK_OEM_PLUS, 1, A::AnswerInterval, 12, 200},
      {'W', 0, A::AnswerPointer, 0, 10},     {'Z', 0, A::None, 0, 0},
      {'Z', 1, A::AnswerPointer, 0, 10},     {'W', 1, A::None, 0, 0},
      {'A', 0, A::AnswerPointer, 0, 300},    {'A', 1, A::AnswerPointer, 0, 150},
      {'Q', 0, A::AnswerPointer, 0, 150},    {'Q', 1, A::AnswerPointer, 0, 300},
      {VK_OEM_1, 0, A::AnswerPointer, 0, 300}, {VK_OEM_1, 1, A::AnswerPointer, 0, 200},
      {VK_RETURN, 1, A::AnswerPointer, 0, 300}, {VK_SHIFT, 0, A::AnswerPointer, 0, 10},
      {VK_SPACE, 0, A::Command, 0, 0},       {'H', 0, A::Harmonic, 0, 0},
      {VK_OEM_COMMA, 0, A::Melodic, 0, 0},   {'K', 1, A::ToggleMode, 0, 0},
      {'N', 0, A::Next, 0, 0},               {'P', 0, A::ReplayPrevious, 0, 0},
      {'R', 1, A::Replay, 0, 0},             {'T', 0, A::Transpose, 0, 0},
      {VK_F12, 0, A::ToggleInterval, 0, 0},  {'X', 0, A::None, 0, 0},
  };
  for (const Case& c : cases) {
    const TIntervalKey k = IntervalTableKey(c.key, c.language);
    EXPECT_EQ(k.Action, c.action) << c.key << " lang " << int(c.language);
    EXPECT_EQ(k.Interval, c.interval) << c.key;
    EXPECT_EQ(k.DelayMs, c.delay) << c.key;
  }
  EXPECT_EQ(DirectionTableKey(VK_LEFT).Action, A::AnswerDown);
  EXPECT_EQ(DirectionTableKey(VK_UP).Action, A::AnswerUp);
  EXPECT_EQ(DirectionTableKey('A').DelayMs, 400);
  EXPECT_EQ(DirectionTableKey(VK_OEM_102).DelayMs, 10);
  EXPECT_EQ(DirectionTableKey('1').Action, A::None);
  EXPECT_EQ(CellOfInterval(12), (std::pair<int, int>{8, 4}));
  EXPECT_EQ(CellOfInterval(7), (std::pair<int, int>{5, 4}));
}

}  // namespace
}  // namespace vocaris
