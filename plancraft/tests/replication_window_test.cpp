// The replication window, driven through mouse and key events: the kind of
// replica, the keys, the names refused or proposed, the count of 0, the
// batch stored all together or not at all; opened from the editor's main
// window; and its screenshots.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include "curriculum/cycle_storage.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/dir_panel.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/replication_window.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/schema.h"
#include "platform/testing/test_env.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// Clicks 8 pixels from the left edge, at half height, and not in the middle: a check box or radio
// button wider than its text does not react to a click on the empty part.
void ReplicationWindowClick(QAbstractButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
}

// Chooses a combo box entry with the keyboard, one arrow a step (the
// window may move the selection elsewhere).
void ReplicationWindowChoose(QComboBox* box, int entry) {
  box->setFocus();
  // The number of steps is fixed before the first key: from entry 1 to entry 3 it is two Down,
  // from 1 to 0 one Up. If the window moves the selection meanwhile, the box ends elsewhere, which
  // some tests below count on.
  const int steps = entry - box->currentIndex();
  for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(box, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

// Runs the real window on a recorded test base. A test gives WhenShown the actions to perform,
// then calls the function that opens the window; the actions run inside that call, and its return
// value is the number of cycles stored.
class ReplicationWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    // The name must be in the environment before ReadComputerName looks for it; TearDown clears it
    // again.
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    ReadComputerName();
    data_ = std::make_unique<TDataModuleShemaDir>();
    // The global points to an object the fixture owns, so it is set after the object is made and
    // cleared before it is destroyed.
    DataModuleShemaDir = data_.get();
    db_ = data_->SchemaDataBase();
    // Gives the window's category list an entry to choose.
    QSqlQuery(data_->VocarDataBase()).exec("INSERT INTO Categorie (\"Catégorie\") VALUES ('Lecture')");
  }
  // The order matters: the handler goes first, then the global pointer, then the copied connection
  // handle, and only then the data module that opened the base.
  void TearDown() override {
    vt::Dialogs().SetDialogHandler(nullptr);
    DataModuleShemaDir = nullptr;
    db_ = QSqlDatabase();
    data_.reset();
    ClearComputerName();
  }
  // Insertion order, as rowid gives it; empty if the query fails.
  QStringList Names(const QString& table) {
    QStringList out;
    QSqlQuery q(db_);
    q.exec("SELECT Nom FROM " + QuoteIdentifier(table) + " ORDER BY rowid");
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  // Installs a handler that takes the place of the user: it shows the dialog, waits until it is on
  // the screen, runs the actions and returns the dialog's result. It stays installed for later
  // dialogs until it is replaced or TearDown removes it.
  void WhenShown(std::function<void(TForm_replication&)> act) {
    vt::Dialogs().SetDialogHandler([act](QDialog& d) {
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      auto* w = dynamic_cast<TForm_replication*>(&d);
      // An EXPECT and a test of the pointer, because an ASSERT cannot be used in a function that
      // returns a value.
      EXPECT_NE(w, nullptr);
      if (w) act(*w);
      return d.result();
    });
  }
  // Hands the sample cycle over field by field, as a caller without a row would. The comment list
  // is local, so its address holds only for the length of the call.
  int OpenOnLectureSol(const QString& panelName = QString::fromUtf8("Lecture Sol\rnon enregistré")) {
    const TIntonCycleRow r = vt::LectureSol().Inton;
    const QStringList comment = {"Lire en clé de sol"};
    return ReplicateIntonationCycle(panelName, r.Cle, r.Activite, &comment, r.LineDown, r.LineUp, r.Tempo, r.Time,
                                    r.Event, r.ISelect, r.Tonic, r.Mode, r.StartNote, r.HighNote, r.LowNote);
  }
  void Shot(QWidget& w, const char* name) {
    QDir().mkpath(vt::ScreenshotFolder());
    EXPECT_TRUE(w.grab().save(vt::ScreenshotFolder() + "/" + name + ".png"));
  }

  std::unique_ptr<TDataModuleShemaDir> data_;
  QSqlDatabase db_;
};

// Checks first what the window shows on opening, then that the values typed in it, and not the
// source's, reach the rows.
TEST_F(ReplicationWindow, EveryKeyOfAnIntonationCycleIsStoredWithTheWindowsValues) {
  WhenShown([&](TForm_replication& w) {
    EXPECT_EQ(w.Edit1->text(), "Lecture Sol");
    EXPECT_TRUE(w.TypeButtons[0]->isChecked());
    EXPECT_EQ(w.ComboBox_tonalite->currentText(), "Tous les tons");
    // One replica for each key from -7 to 7.
    EXPECT_EQ(w.Label8->text(), "15");
    EXPECT_EQ(w.Panel4->text(), QString::fromUtf8("de ") + ModeDisplayName(1) + " vers");
    // The source is in major, a mode it cannot be changed to, so the list opens on the next entry.
    EXPECT_EQ(w.ComboBox_mode->currentText(), "Mineur mélodique");
    EXPECT_EQ(w.Panel5->text(), "Activités justavo");
    EXPECT_EQ(w.Memo1->toPlainText(), "Lire en clé de sol");
    EXPECT_EQ(w.Label9->text(), "Non enregistré");
    Shot(w, "plancraft_replication");
    ReplicationWindowChoose(w.DBLookupComboBox1, 0);
    vt::EditorRetype(w.Edit_Level, "12");
    vt::EditorRetype(w.Edit1, "Lec");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.Label9->text(), QString::fromUtf8("Nombre de cadres directifs\nenregistrés = 15"));
    // The window stays open after storing; this button closes it, and the opening call then
    // returns.
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  EXPECT_EQ(OpenOnLectureSol(), 15);
  const QStringList names = Names("ShemInton");
  ASSERT_EQ(names.size(), 15);
  // Seven flats come first and seven sharps last.
  EXPECT_EQ(names.first(), "Lec~DobMaj");
  EXPECT_EQ(names.last(), "Lec~Do#Maj");
  const auto row = ReadIntonCycle(db_, "Lec~LaMaj");
  ASSERT_TRUE(row);
  // Key 3 has La as its tonic, stored as 16.
  EXPECT_EQ(row->Tonic, 16);
  EXPECT_EQ(row->Activite, 64);
  EXPECT_EQ(row->StartNote, 60);
  QSqlQuery q(db_);
  ASSERT_TRUE(q.exec("SELECT Level, Categorie, Comment FROM ShemInton LIMIT 1") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 12);
  EXPECT_EQ(q.value(1).toString(), "Lecture");
  EXPECT_EQ(q.value(2).toString(), "Lire en clé de sol");
}

// Changes the kind of replica several times in one window; Label8 must follow at once each time,
// and only the last choice is stored.
TEST_F(ReplicationWindow, TheKindOfReplicaSetsTheCount) {
  WhenShown([&](TForm_replication& w) {
    // Chosen keys: the box shows, and the count follows the boxes.
    ReplicationWindowChoose(w.ComboBox_tonalite, 4);
    EXPECT_TRUE(w.GroupBox1->isVisible());
    EXPECT_EQ(w.Label8->text(), "2");  // "1 #" and "1 b" at start
    // Boxes 0 and 14 join the two checked at the start, 1 and 8, which makes four: keys 0 and -7
    // beside 1 and -1.
    ReplicationWindowClick(w.KeyBoxes[0]);
    ReplicationWindowClick(w.KeyBoxes[14]);
    EXPECT_EQ(w.LabelKeyCount->text(), "4");
    EXPECT_EQ(w.Keys(), (std::vector<int>{0, 1, -1, -7}));
    Shot(w, "plancraft_replication_keys");
    // This entry is a fixed choice of seven keys, so the four checked boxes no longer count.
    ReplicationWindowChoose(w.ComboBox_tonalite, 1);
    EXPECT_FALSE(w.GroupBox1->isVisible());
    EXPECT_EQ(w.Label8->text(), "7");
    // A mode change: one replica; the source's own mode cannot be chosen.
    ReplicationWindowClick(w.TypeButtons[1]);
    EXPECT_EQ(w.Label8->text(), "1");
    // One Up from entry 1 reaches the source's mode; the window then moves the selection back.
    ReplicationWindowChoose(w.ComboBox_mode, 0);  // "Majeur", the source's
    EXPECT_EQ(w.ComboBox_mode->currentText(), "Mineur mélodique");
    // Activities: instrumental reading first (the source is 64), then all four.
    ReplicationWindowClick(w.TypeButtons[2]);
    EXPECT_EQ(w.ComboBox_voice->currentText(), "Lecture de notes");
    EXPECT_EQ(w.Label8->text(), "1");
    // The last entry stands for four activities at once, so the count goes from 1 to 4.
    ReplicationWindowChoose(w.ComboBox_voice, 5);
    EXPECT_EQ(w.Label8->text(), "4");
    vt::EditorRetype(w.Edit1, "Lecture Sol");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // Closes the window with a result of 1. The call below still returns 4, so its value is the
    // number stored and not the dialog's result.
    w.done(1);
  });
  EXPECT_EQ(OpenOnLectureSol(), 4);
  EXPECT_EQ(Names("ShemInton"), QStringList({"Lecture Sol~LectNot", "Lecture Sol~LectIns", "Lecture Sol~DicNot",
                                             "Lecture Sol~LectCha"}));
  EXPECT_EQ(ReadIntonCycle(db_, "Lecture Sol~DicNot")->Activite, 32);
}

// Three refusals in the same window, which must stay usable after each one; the table is compared
// with its first state at the end.
TEST_F(ReplicationWindow, RefusalsStoreNothing) {
  // Takes the name that key 1 will want.
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemInton", "Lec~SolMaj"));
  const QStringList before = Names("ShemInton");
  WhenShown([&](TForm_replication& w) {
    // An empty root.
    vt::EditorRetype(w.Edit1, "  ");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Entrez un nom de série");
    // The focus goes back to the field to correct.
    EXPECT_TRUE(w.Edit1->hasFocus());
    // No key box checked: a count of 0 is refused with a message.
    vt::EditorRetype(w.Edit1, "Lec");
    ReplicationWindowChoose(w.ComboBox_tonalite, 4);
    // Boxes 1 and 8 are the two checked at the start, so these clicks uncheck them and leave none.
    ReplicationWindowClick(w.KeyBoxes[1]);
    ReplicationWindowClick(w.KeyBoxes[8]);
    EXPECT_EQ(w.Label8->text(), "0");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), QString::fromUtf8(kNoReplicaText));
    // Do, Sol, Ré: "Lec~SolMaj" is taken; No to the proposal stores none of
    // the three, the free ones included.
    ReplicationWindowClick(w.KeyBoxes[0]);
    ReplicationWindowClick(w.KeyBoxes[1]);
    ReplicationWindowClick(w.KeyBoxes[2]);
    // One answer is enough, as only one of the three names is taken.
    vt::Dialogs().QueueAnswer(mrNo);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().last().startsWith(QString::fromUtf8(kNameTakenQuestion)));
    EXPECT_EQ(w.Label9->text(), "Non enregistré");
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  EXPECT_EQ(OpenOnLectureSol(), 0);
  EXPECT_EQ(Names("ShemInton"), before);
}

// Three batches run in one window: the first finds free names, the second finds every name taken,
// the third fails in the base. The number returned at the end is the sum of the stored ones, 7 + 7
// + 0.
TEST_F(ReplicationWindow, NamesClashingWithTheTableAndEachOtherGetProposalsAndAFailedBatchIsUndone) {
  WhenShown([&](TForm_replication& w) {
    // The seven flat keys; the longest suffix cuts the root by one.
    vt::EditorRetype(w.Edit1, "Abcdefghijklmno");
    ReplicationWindowChoose(w.ComboBox_tonalite, 2);
    EXPECT_EQ(w.Label8->text(), "7");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty());
    // "~SolbMaj" has 8 characters, and 15 + 8 is one more than the 22 a name may have. The field
    // shows the cut root, so the next batch would start from it.
    EXPECT_EQ(w.Edit1->text(), "Abcdefghijklmn");
    // Again with the same root: every name is taken; each proposal keeps
    // what the field has room for beside "~2", is asked for and accepted,
    // and all are distinct.
    vt::EditorRetype(w.Edit1, "Abcdefghijklmno");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // No answer was queued for these seven questions, and the batch is stored all the same: here a
    // question without a queued answer counts as accepted.
    EXPECT_EQ(vt::Dialogs().Shown().size(), 7);
    // The label counts the last batch only.
    EXPECT_EQ(w.Label9->text(), QString::fromUtf8("Nombre de cadres directifs\nenregistrés = 7"));
    // A third time the base refuses the fourth row: nothing of it stays.
    ASSERT_TRUE(QSqlQuery(db_).exec("CREATE TRIGGER refuse_fourth BEFORE INSERT ON ShemInton "
                                    "WHEN (SELECT COUNT(*) FROM ShemInton) >= 17 "
                                    "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    vt::Dialogs().Clear();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), QString::fromUtf8(kReplicaStoreFailedText));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  EXPECT_EQ(OpenOnLectureSol(), 14);
  const QStringList names = Names("ShemInton");
  EXPECT_EQ(names.size(), 14);
  // A set drops duplicates, so an equal size proves that the names are all different.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 14);
  // Here the end of the name gives way, not the root: "Abcdefghijklmno~DobMaj" already has 22
  // characters, so it loses "aj" to make room for "~2".
  EXPECT_TRUE(names.contains("Abcdefghijklmno~DobM~2"));
  // The same with the shorter root: 14 + 6 + 2 is 22 again.
  EXPECT_TRUE(names.contains("Abcdefghijklmn~SolbM~2"));
  for (const QString& n : names) EXPECT_LE(n.size(), kReplicaNameLength) << qPrintable(n);
}

// The call below passes mode 9, which is special, so changing the mode is ruled out while another
// number of voices is still possible.
TEST_F(ReplicationWindow, AMelodyCycleInASpecialModeTakesOtherVoicesButNoOtherMode) {
  const TMeloCycleRow m = vt::DicteeUn().Melo;
  WhenShown([&](TForm_replication& w) {
    EXPECT_EQ(w.TypeButtons[1]->text(), "Changement de mode indisponible : mode spécial");
    EXPECT_FALSE(w.Panel4->isVisible());
    EXPECT_EQ(w.ComboBox_mode->count(), 1);
    EXPECT_EQ(w.Panel5->text(), "de  1  voix  vers");
    EXPECT_EQ(w.TypeButtons[2]->text(), "Modifier la polyphonie");
    // The source has one voice, so the list opens on the first number that differs.
    EXPECT_EQ(w.ComboBox_voice->currentText(), "2 voix");
    // The mode type goes back to the one chosen before.
    ReplicationWindowClick(w.TypeButtons[1]);
    EXPECT_TRUE(w.TypeButtons[0]->isChecked());
    ReplicationWindowClick(w.TypeButtons[2]);
    ReplicationWindowChoose(w.ComboBox_voice, 0);  // one voice, the source's: moves to two
    EXPECT_EQ(w.ComboBox_voice->currentText(), "2 voix");
    // The selection is on entry 1 after the move above, so two Down reach entry 3, four voices.
    ReplicationWindowChoose(w.ComboBox_voice, 3);
    EXPECT_EQ(w.Label8->text(), "1");
    // The comment panel closes and opens again.
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_FALSE(w.Memo1->isVisible());
    EXPECT_EQ(w.Button3->text(), "Commentaire");
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_TRUE(w.Memo1->isVisible());
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
    Shot(w, "plancraft_replication_melody");
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  // The bits from 16 up are set on top of the polyphony. None of them may reach the stored row:
  // Polyphonie comes back as a plain 16 and Overlaps as 0.
  const uint32_t word = m.Polyphonie | (2u << 24) | (1u << 20) | (3u << 16);
  // The two note counts travel in one number, start notes times 256 plus final notes, and are
  // stored apart again, as the last checks show. The null pointer stands for a cycle without a
  // comment.
  EXPECT_EQ(ReplicateMelodyCycle("Dictée 1", word, m.Cle, nullptr, m.LineDown, m.LineUp, m.Tempo, m.Time, m.Event,
                                 m.ISelect, m.Tonic, 9, m.CountStartNotes * 256 + m.CountFinalNotes, m.HighNote,
                                 m.LowNote),
            1);
  const auto row = ReadMeloCycle(db_, "Dictée 1~4Vx");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Polyphonie, 16);
  EXPECT_EQ(row->Mode, 9);
  EXPECT_EQ(row->CountStartNotes, m.CountStartNotes);
  EXPECT_EQ(row->CountFinalNotes, m.CountFinalNotes);
  EXPECT_EQ(row->Overlaps, 0u);
}

// A cycle panel of the intonation module that hands its values over as the
// intonation commands do.
class ReplicationWindowPanel : public TDirPanel {
public:
  // Index 1 matches the module chosen in the combo box below.
  explicit ReplicationWindowPanel(QWidget* owner) : TDirPanel(owner) { ModuleIndex = 1; }
  void CheckComplete() override {}
  void ShowAsAdded() override {}
  void ShowAsModified() override {}
  // The one override that acts: the editor's command is expected to end here, and the panel passes
  // itself as the last argument.
  void EmitReplicas() override {
    const TIntonCycleRow r = vt::LectureSol().Inton;
    ReplicateIntonationCycle("Lecture Sol", r.Cle, r.Activite, nullptr, r.LineDown, r.LineUp, r.Tempo, r.Time,
                             r.Event, r.ISelect, r.Tonic, r.Mode, r.StartNote, r.HighNote, r.LowNote, this);
  }
};

// Checks the two ways into the window from the editor, the F12 key and the R key, each of which
// must open it exactly once.
TEST_F(ReplicationWindow, TheEditorsMenuAndTheRKeyOpenItForTheIntonationPanel) {
  TForm_CadreDir window(*data_);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  vt::ClickButton(window.ToolButton8);
  window.ComboBox1->setCurrentIndex(1);
  // Changing the index from code does not emit activated in Qt, so the signal a user's choice
  // would send is emitted by hand.
  emit window.ComboBox1->activated(1);
  ASSERT_TRUE(window.rpliques1->isEnabled());
  window.CyclePanel = new ReplicationWindowPanel(window.ClientArea);
  int opened = 0;
  WhenShown([&](TForm_replication& w) {
    ++opened;
    EXPECT_EQ(w.Edit1->text(), "Lecture Sol");
    QTest::mouseClick(w.Button2, Qt::LeftButton);
  });
  window.setFocus();
  QTest::keyClick(&window, Qt::Key_F12);
  EXPECT_EQ(opened, 1);
  window.ComboBox1->setFocus();
  // A combo box normally takes a letter as a search among its entries, so the key is sent while
  // the box has the focus to prove that the editor gets it first.
  QTest::keyClick(window.ComboBox1, Qt::Key_R);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(window.ComboBox1->currentIndex(), 1);  // the key chose no module
  // Both windows were closed without storing.
  EXPECT_TRUE(Names("ShemInton").isEmpty());
}

}  // namespace
}  // namespace vocaris::plancraft
