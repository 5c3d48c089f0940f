#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QKeyEvent>
#include <QTest>

#include "plancraft/editor_data_module.h"
#include "plancraft/save_dialogs.h"
#include "curriculum/testing/curriculum_rows.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/connection.h"
#include "foundation/message_tables.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"
#include "platform/window_messages.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

// Typing as a person does, accented letters included.
void TypeText(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
  }
}

class SaveDialogsMainWindow : public QObject, public TMessageReceiver {
public:
  SaveDialogsMainWindow() { handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam, LParam l) override {
    if (msg == MsgCycleSaved) saved << *reinterpret_cast<const QString*>(l);
    return 0;
  }
  WindowHandle handle = 0;
  QStringList saved;
};

class SaveDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vt::RecordTestBase(vt::TestBaseFolder()));
    qputenv("VOCARIS_COMPUTER_NAME", "EDITEUR");
    ReadComputerName();
    data_ = std::make_unique<TDataModuleShemaDir>();
    SetMainWindow(main_.handle);
  }
  void TearDown() override {
    SetMainWindow(0);
    data_.reset();
    ClearComputerName();
  }
  // Runs `act` on the dialog once it is shown modally.
  void WhenShown(std::function<void(QDialog&)> act) {
    vt::Dialogs().SetDialogHandler([act](QDialog& d) {
      d.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      act(d);
      return d.result();
    });
  }
  std::unique_ptr<TDataModuleShemaDir> data_;
  SaveDialogsMainWindow main_;
};

TEST_F(SaveDialogs, ACycleIsStoredThroughTheDialogAndTheMainWindowTold) {
  QSqlQuery(data_->VocarDataBase()).exec("INSERT INTO Categorie (\"Catégorie\") VALUES ('Lecture')");
  TForm_SaveDial dialog(*data_);
  WhenShown([&](QDialog&) {
    EXPECT_EQ(dialog.ComboBox_Categorie->count(), 1);
    EXPECT_EQ(dialog.Edit_Level->text(), "20");
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(252, 148, 223));
    // Nothing typed: the name is asked for and nothing stored.
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Entrez un nom de cadre");
    TypeText(dialog.Edit1, "Noires");
    TypeText(dialog.ComboBox_Categorie->lineEdit(), "Rythme");
    QTest::mouseClick(dialog.Button_Memo, Qt::LeftButton);
    EXPECT_TRUE(dialog.Memo1->isVisible());
    TypeText(dialog.Memo1, "Pour commencer");
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare(3, true, vt::Noires()));
  EXPECT_EQ(dialog.SavedCycleName, "Noires");
  EXPECT_EQ(data_->LastSavedCycleName, "Noires");
  EXPECT_EQ(main_.saved, QStringList({"Noires"}));
  const auto row = ReadRythmoCycle(data_->SchemaDataBase(), "Noires");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->PatternName, QStringList({"Base 1", "Croches, variées"}));
  QSqlQuery q(data_->SchemaDataBase());
  ASSERT_TRUE(q.exec("SELECT Categorie, Comment, Level FROM ShemRythmo") && q.next());
  EXPECT_EQ(q.value(0).toString(), "Rythme");
  EXPECT_EQ(q.value(1).toString(), "Pour commencer");
  EXPECT_EQ(q.value(2).toInt(), 20);

  // "Annuler" stores nothing.
  WhenShown([&](QDialog&) {
    TypeText(dialog.Edit1, "Autre");
    QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.Prepare(0, true, vt::Quintes()));
  EXPECT_FALSE(ReadInterCycle(data_->SchemaDataBase(), "Autre"));
  EXPECT_EQ(main_.saved.size(), 1);
}

// The editor's screens are French for every account: the notes of a save
// are too, even when the account reads the training program in English.
TEST_F(SaveDialogs, TheSaveNotesReadInTheEditorsFrenchWhateverTheAccountsLanguage) {
  const uint8_t before = InterfaceLanguage;
  InterfaceLanguage = 1;
  EXPECT_EQ(CycleSavedText("Quintes"), "Cycle « Quintes » enregistré dans la base.");
  EXPECT_EQ(CurriculumSavedText("Parcours"), "Schéma directeur « Parcours » enregistré dans la base.");
  EXPECT_EQ(SavedInFileText("Parcours", "/tmp/p.shm"), "« Parcours » enregistré dans le fichier /tmp/p.shm.");
  InterfaceLanguage = before;
}

TEST_F(SaveDialogs, AnImportedBlockIsStoredWithoutTellingTheMainWindow) {
  TForm_SaveDial dialog(*data_);
  auto never = [](const TExchangeCycle&, const TDuplicateCycle&) { return int(ClashRefuse); };
  EXPECT_EQ(dialog.SaveImportedCycle("[Cantabo]", ShmCycleLines(vt::DicteeUn()), false, never), "Dictée 1");
  EXPECT_TRUE(ReadMeloCycle(data_->SchemaDataBase(), "Dictée 1"));
  EXPECT_TRUE(main_.saved.isEmpty());
  EXPECT_FALSE(dialog.ImportMode);
  // The same block again finds its twin: refused here.
  EXPECT_EQ(dialog.SaveImportedCycle("[Cantabo]", ShmCycleLines(vt::DicteeUn()), false, never),
            QString::fromUtf8(kRefusedCycleMarker));
}

TEST_F(SaveDialogs, ACurriculumIsSavedReplacedAndWrittenToAFile) {
  QSqlDatabase db = data_->SchemaDataBase();
  ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", "Quintes"));
  ASSERT_TRUE(vt::InsertRow(db, "InstrumentList", {{"Nom", "Piano"}, {"Name", "Piano"}}));
  ASSERT_TRUE(vt::InsertRow(db, "InstrumentList", {{"Nom", "Flûte"}, {"Name", "Flute"}}));
  TShemaDirecteur c;
  EXPECT_FALSE(TForm_SaveSchema(*data_).Prepare("Vide", &c, 0));  // no entry: not shown
  c.AddCycle(0, "Quintes");
  TForm_SaveSchema dialog(*data_);
  WhenShown([&](QDialog&) {
    EXPECT_FALSE(dialog.Button_Modif->isEnabled());  // nothing to replace
    // A name longer than the field is cut where it is typed, and that is said.
    TypeText(dialog.Edit1, "Débutants de la classe de Madame Dupré");
    EXPECT_EQ(dialog.Edit1->text(), QString("Débutants de la classe de Madame Dupré").left(kCurriculumNameLength));
    EXPECT_TRUE(dialog.StatusBar1->text().contains("au plus 25 caractères"));
    dialog.Edit1->selectAll();
    TypeText(dialog.Edit1, "Débutants");
    EXPECT_TRUE(dialog.StatusBar1->text().isEmpty());
    dialog.DBLookupComboBox1->setFocus();
    QTest::keyClick(dialog.DBLookupComboBox1, Qt::Key_Down);  // Piano
    dialog.DBLookupComboBox1->activated(dialog.DBLookupComboBox1->currentIndex());
    EXPECT_EQ(dialog.Memo2->toPlainText(), "Piano");
    dialog.DBLookupComboBox1->activated(dialog.DBLookupComboBox1->currentIndex());
    EXPECT_EQ(vt::Dialogs().ShownTexts().last(), "Instrument déjà inscrit");
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("", &c, 0));
  EXPECT_EQ(dialog.result(), 4);
  EXPECT_EQ(c.Name, "Débutants");
  EXPECT_EQ(c.Instruments, "Piano\r\n");
  EXPECT_EQ(ReadCurriculumRow(db, "Débutants")->Instrument, "Piano\r\n");
  EXPECT_EQ(data_->Store().CycleClients(0, "Quintes"), QStringList({"Débutants"}));

  // Reopened: the same instruments; replaced in place with a comment.
  c.State = TShemaDirecteur::StateLoaded;
  WhenShown([&](QDialog&) {
    EXPECT_EQ(dialog.Memo2->toPlainText(), "Piano");
    EXPECT_TRUE(dialog.Button_Modif->isEnabled());
    EXPECT_EQ(dialog.Label_existmodif->text(), "Ce schéma directeur existe déjà dans la base");
    QTest::mouseClick(dialog.Button_Memo, Qt::LeftButton);
    TypeText(dialog.Memo1, "Premier cycle");
    QTest::mouseClick(dialog.Button_Modif, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants", &c, 0));
  EXPECT_EQ(ReadCurriculumRow(db, "Débutants")->Comment, "Premier cycle\r\n");
  EXPECT_EQ(QSqlQuery(db).exec("SELECT 1"), true);

  // Locked since: "Remplacer" is off.
  c.Locked = true;
  WhenShown([&](QDialog& d) {
    EXPECT_FALSE(dialog.Button_Modif->isEnabled());
    EXPECT_EQ(dialog.Label_existmodif->text(), "Ce schéma directeur est verrouillé");
    // The red line speaks of the curriculum's own name: gone while another
    // name is typed, back with the name.
    EXPECT_TRUE(dialog.Label_existmodif->isVisible());
    const QPoint buttons = dialog.Button_Modif->pos();
    dialog.Edit1->selectAll();
    QTest::keyClicks(dialog.Edit1, "Suite");
    EXPECT_FALSE(dialog.Label_existmodif->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(dialog.Button_Modif->pos(), buttons);  // the buttons stay where the hand expects them
    dialog.Edit1->selectAll();
    // Typed as a keyboard gives it: QTest's ASCII table has no "é".
    QTest::keyClicks(dialog.Edit1, "D");
    QTest::sendKeyEvent(QTest::Click, dialog.Edit1, Qt::Key_Eacute, QString::fromUtf8("é"), Qt::NoModifier);
    QTest::keyClicks(dialog.Edit1, "butants");
    EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8("Débutants"));
    EXPECT_TRUE(dialog.Label_existmodif->isVisible());
    EXPECT_FALSE(dialog.Button_Modif->isEnabled());  // locked still
    QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants", &c, 0));

  // Unlocked: a name typed away and back can replace the curriculum again,
  // as the red line says it exists.
  c.Locked = false;
  WhenShown([&](QDialog&) {
    for (const char* typed : {"Suite", "débutants"}) {
      dialog.Edit1->selectAll();
      TypeText(dialog.Edit1, QString::fromUtf8(typed));
      const bool own = QString::fromUtf8(typed) != "Suite";
      EXPECT_EQ(dialog.Label_existmodif->isVisible(), own) << typed;
      EXPECT_EQ(dialog.Button_Modif->isEnabled(), own) << typed;
    }
    QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants", &c, 0));
  EXPECT_EQ(dialog.windowTitle(), "Enregistrer le schéma directeur");

  // To a file.
  const QString path = vt::TestRoot() + "/Débutants.shm";
  // The file is proposed in the user's documents (the home folder without
  // them), never the program's working folder, its name without the blanks
  // a typed name may end with.
  const QString documents = QDir::homePath() + "/Documents";
  dialog.ChooseShmFile = [&](QWidget*, const QString& proposed) {
    EXPECT_EQ(proposed, (QDir(documents).exists() ? documents : QDir::homePath()) + "/Débutants.shm");
    return path;
  };
  WhenShown([&](QDialog&) {
    // The export says what it does, in its title and on its button.
    EXPECT_EQ(dialog.windowTitle(), "Exporter le schéma directeur dans un fichier");
    EXPECT_EQ(dialog.Button_Save->text(), "Exporter…");
    EXPECT_FALSE(dialog.Button_Modif->isVisible());
    EXPECT_FALSE(dialog.Label_existmodif->isVisible());
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants  ", &c, 1));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto read = ReadShmFile(DecodeExchangeLines(file.readAll()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name, "Débutants  ");  // the name as typed, blanks kept
  EXPECT_EQ(read->Instruments, QStringList({"Piano"}));
  // The comment's lines as the base keeps it, its ending line break an empty last one.
  EXPECT_EQ(read->Comment, QStringList({"Premier cycle", ""}));
  EXPECT_EQ(read->Blocks.size(), 1);
  // The next file is proposed where the last one went, in this run and the
  // next (a new dialog knows it); the import opens there too.
  TForm_SaveSchema next(*data_);
  for (TForm_SaveSchema* d : {&dialog, &next}) {
    d->ChooseShmFile = [&](QWidget*, const QString& proposed) {
      EXPECT_EQ(proposed, vt::TestRoot() + "/Suite.shm");
      return QString();
    };
    WhenShown([d](QDialog&) { QTest::mouseClick(d->Button_Save, Qt::LeftButton); });
    d->Prepare("Suite", &c, 1);
  }
  EXPECT_EQ(ShmFolder(), vt::TestRoot());
  // A file read from elsewhere moves it; a folder gone since falls back.
  const QString elsewhere = vt::TestRoot() + "/ailleurs";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  KeepShmFolder(elsewhere + "/Autre.shm");
  EXPECT_EQ(ShmFolder(), elsewhere);
  ASSERT_TRUE(QDir(elsewhere).removeRecursively());
  EXPECT_EQ(ShmFolder(), QDir(documents).exists() ? documents : QDir::homePath());
}

// A name is kept in the base and in the exchange files, whose code page has
// no byte for some letters: such a letter is left out as it is typed or
// pasted, saying which, and an older name that holds one is named when a curriculum
// holding it is exported.
TEST_F(SaveDialogs, ALetterTheExchangeFileCannotKeepIsRefusedWhereTheNameIsTyped) {
  TForm_SaveDial dialog(*data_);
  WhenShown([&](QDialog&) {
    TypeText(dialog.Edit1, "Inter l'été ♪");
    EXPECT_EQ(dialog.Edit1->text(), "Inter l'été ");
    EXPECT_TRUE(dialog.NameHint->isVisible());
    EXPECT_TRUE(dialog.NameHint->text().contains("« ♪ »")) << dialog.NameHint->text().toStdString();
    TypeText(dialog.Edit1, "🎵x");  // outside the basic plane: refused whole
    EXPECT_EQ(dialog.Edit1->text(), "Inter l'été x");
    // Pasted: the refused letters go, named, and the rest of the paste stays;
    // a paste beyond the field's length keeps what fits and says so.
    dialog.Edit1->clear();
    dialog.Edit1->insert("Quinte ♯ de ré ♪");
    EXPECT_EQ(dialog.Edit1->text(), "Quinte  de ré ");
    EXPECT_TRUE(dialog.NameHint->isVisible());
    EXPECT_TRUE(dialog.NameHint->text().contains("« ♯ »")) << dialog.NameHint->text().toStdString();
    dialog.Edit1->setCursorPosition(6);
    dialog.Edit1->insert("🎵s");
    EXPECT_EQ(dialog.Edit1->text(), "Quintes  de ré ");
    EXPECT_EQ(dialog.Edit1->cursorPosition(), 7);
    dialog.Edit1->clear();
    dialog.Edit1->insert("Intervalles mélodiques");
    EXPECT_EQ(dialog.Edit1->text(), "Intervalles mél");
    EXPECT_EQ(dialog.NameHint->text(), "Un nom a 15 caractères au plus.");
    // Put there by the program: mended the same way, and said.
    dialog.Edit1->setText("Quinte ♯");
    EXPECT_EQ(dialog.Edit1->text(), "Quinte ");
    EXPECT_TRUE(dialog.NameHint->text().contains("« ♯ »"));
    // At the field's length, a word says so instead of a silent stop.
    dialog.Edit1->clear();
    TypeText(dialog.Edit1, "Intervalles de base");
    EXPECT_EQ(dialog.Edit1->text(), "Intervalles de ");
    EXPECT_EQ(dialog.NameHint->text(), "Un nom a 15 caractères au plus.");
    dialog.Edit1->setText("Quintes");
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  ASSERT_TRUE(dialog.Prepare(3, true, vt::Noires()));
  EXPECT_EQ(dialog.SavedCycleName, "Quintes");
  EXPECT_FALSE(data_->Store().ReadExchangeCycle(3, "Quinte ♯"));

  // A proposal longer than the field is cut, and the cut said.
  dialog.Edit1->setText("Intervalles mélodiques");
  WhenShown([&](QDialog& d) {
    EXPECT_EQ(dialog.Edit1->text(), "Intervalles mél");
    EXPECT_TRUE(dialog.NameHint->isVisible());
    EXPECT_TRUE(dialog.NameHint->text().contains("Intervalles mélodiques"));
    d.reject();
  });
  dialog.Prepare(3, true, vt::Noires());

  // A cycle stored by an older version under such a name: the export says
  // which cycle and which letter, and writes nothing.
  QSqlDatabase db = data_->SchemaDataBase();
  ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", "Inter ♪"));
  TShemaDirecteur c;
  c.AddCycle(0, "Inter ♪");
  TForm_SaveSchema schema(*data_);
  const QString path = vt::TestRoot() + "/refus.shm";
  schema.ChooseShmFile = [&](QWidget*, const QString&) { return path; };
  WhenShown([&](QDialog& d) {
    QTest::mouseClick(schema.Button_Save, Qt::LeftButton);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().last().contains("Le cadre « Inter ♪ » contient le caractère « ♪ »"))
        << vt::Dialogs().ShownTexts().last().toStdString();
    d.reject();
  });
  schema.Prepare("Export", &c, 1);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SaveDialogs, TheTypedKeywordTurnsTheFileSaveIntoTheTextExport) {
  QSqlDatabase db = data_->SchemaDataBase();
  ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", "Quintes"));
  TShemaDirecteur c;
  c.AddCycle(0, "Quintes");
  TForm_SaveSchema dialog(*data_);
  dialog.ExportFolder = vt::TestRoot() + "/export";
  dialog.ChooseShmFile = [](QWidget*, const QString&) {
    ADD_FAILURE() << "the export asks for no file";
    return QString();
  };
  WhenShown([&](QDialog& d) {
    dialog.Button_Save->setFocus();
    TypeText(dialog.Button_Save, "TXTdump");
    EXPECT_TRUE(dialog.ExportMode);
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(255, 0, 0));
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants", &c, 1));
  EXPECT_FALSE(dialog.ExportMode);
  EXPECT_EQ(dialog.Button_Save->text(), "Enregistrer comme nouveau");
  EXPECT_TRUE(QFile::exists(vt::TestRoot() + "/export/SchemasDirector.adb"));
  EXPECT_TRUE(QFile::exists(vt::TestRoot() + "/export/SchemRythmo.adb"));

  // Opened for the base, the keyword changes the look but the save stays a save.
  WhenShown([&](QDialog&) {
    dialog.Button_Save->setFocus();
    TypeText(dialog.Button_Save, "txtdump");
    EXPECT_TRUE(dialog.ExportMode);
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Prepare("Débutants", &c, 0));
  EXPECT_TRUE(ReadCurriculumRow(db, "Débutants"));
  EXPECT_FALSE(dialog.ExportMode);
}

TEST_F(SaveDialogs, Screenshots) {
  QDir().mkpath(vt::ScreenshotFolder());
  TForm_SaveDial cycle(*data_);
  cycle.Prepare(2, false, TExchangeCycle{});  // nothing typed: not stored
  cycle.Edit1->setText("Dictée 1");
  cycle.Button_MemoClick();
  cycle.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&cycle));
  EXPECT_TRUE(cycle.grab().save(vt::ScreenshotFolder() + "/plancraft_save_cycle.png"));
  cycle.hide();

  QSqlDatabase db = data_->SchemaDataBase();
  ASSERT_TRUE(vt::InsertCycle(db, "ShemInter", "Quintes"));
  TShemaDirecteur c;
  c.AddCycle(0, "Quintes");
  c.State = TShemaDirecteur::StateModified;
  c.MergedNames = "Autre\r\n";
  c.Instruments = "Piano\r\nFlûte à bec\r\n";
  TForm_SaveSchema schema(*data_);
  WhenShown([&](QDialog& d) {
    schema.Button_MemoClick();
    QTest::qWait(20);
    EXPECT_TRUE(d.grab().save(vt::ScreenshotFolder() + "/plancraft_save_curriculum.png"));
    d.reject();
  });
  schema.Prepare("Débutants", &c, 0);
}

}  // namespace
}  // namespace vocaris::plancraft
