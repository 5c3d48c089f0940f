// The curriculum editor's main window: its curriculum commands, the interval
// cycle commands with the base and the .ite files, the import window, the
// explorer of stored curricula and the cycle viewer; and the screenshots.
#include <gtest/gtest.h>

#include <functional>

#include <QClipboard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QScrollBar>

#include "curriculum/curriculum_store.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/base_folder_chooser.h"
#include "plancraft/clash_dialogs.h"
#include "plancraft/curriculum_explorer.h"
#include "plancraft/curriculum_list.h"
#include "plancraft/curriculum_organiser.h"
#include "plancraft/cycle_viewer.h"
#include "plancraft/clef_dialog.h"
#include "plancraft/comment_refusal.h"
#include "plancraft/editor_help.h"
#include "plancraft/gamme_dialog.h"
#include "plancraft/interval_select_dialog.h"
#include "plancraft/pattern_editor_window.h"
#include "plancraft/replication_window.h"
#include "plancraft/rhythm_display_dialog.h"
#include "plancraft/tolerance_box.h"
#include "plancraft/voice_overlap_dialog.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "foundation/message_tables.h"
#include "plancraft/editor_data_module.h"
#include "plancraft/exchange_file_dialog.h"
#include "plancraft/import_base_form.h"
#include "plancraft/intonation_commands.h"
#include "plancraft/intonation_panel.h"
#include "plancraft/melody_commands.h"
#include "plancraft/save_dialogs.h"
#include "curriculum/testing/curriculum_rows.h"
#include "plancraft/testing/editor_driver.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/connection.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/registry.h"
#include "platform/testing/screen_fit.h"
#include "platform/testing/spawned_process.h"
#include "dbstructure/held_base.h"
#include "shell/testing/base_holder.h"
#include "shell/base_dir.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

QByteArray CadreDirTestGroups(std::initializer_list<uint16_t> masks) {
  TGroupWords words{};
  size_t k = 0;
  for (uint16_t m : masks) words[k++] = m;
  const TGroupBytes packed = PackGroupWords(words);
  return QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<int>(packed.size()));
}

class CadreDirWindow : public vt::TEditorWindowTest {
protected:
  void ChooseIntervals() {
    vt::ClickButton(window_->ToolButton8);
    window_->ComboBox1->setCurrentIndex(0);
    emit window_->ComboBox1->activated(0);
  }
  void InsertCycle(const QString& name, QVariantMap values) {
    ASSERT_TRUE(vt::InsertCycle(db_, "ShemInter", name, values));
  }
  // The editor's word once the curriculum base it opened was replaced at
  // its name: that file, nothing saved, how to keep the work.
  static bool SaidReplaced(const QString& text) {
    return text.contains("Le fichier de la base " +
                         QDir::toNativeSeparators(vt::TestBaseFolder() + "/ShemaBase/SchemaBase.abs") +
                         " a été remplacé") &&
           text.contains("Rien n'y a été enregistré") && text.contains("« Enregistrer dans un Fichier »") &&
           text.contains("relancez-le") && !text.contains("occupée");
  }
};

TEST_F(CadreDirWindow, StartsOnTheLocalBaseWithTheWelcomePanelAndTheCommandsOfNoModule) {
  EXPECT_EQ(window_->windowTitle(), "VOCARIS  Mode Évolution.     Création et organisation des schémas directeurs");
  EXPECT_EQ(window_->StatusText(), "Base de Vocaris locale");
  EXPECT_EQ(window_->WelcomeBaseLabel->text(), "Base de Vocaris locale");
  EXPECT_TRUE(window_->WelcomePanel->isVisible());
  EXPECT_TRUE(window_->BaseLocale->isChecked());
  EXPECT_FALSE(window_->BaseDesignee->isEnabled());  // no designated folder
  EXPECT_FALSE(window_->Action1->isEnabled());
  EXPECT_FALSE(window_->ComboBox1->isVisible());
  EXPECT_EQ(window_->Label_Schema->text(), "Non enregistré");
  // The module list swallows typed keys.
  ChooseIntervals();
  EXPECT_TRUE(window_->Action1->isEnabled());
  EXPECT_FALSE(window_->WelcomePanel->isVisible());
  QTest::keyClick(window_->ComboBox1, Qt::Key_R);
  QTest::keyClick(window_->ComboBox1, Qt::Key_Down);
  EXPECT_EQ(window_->ComboBox1->currentIndex(), 0);
  // F5 runs the interval module's "Nouveau Cycle"; F2 asks the help of the module.
  const QString helpFolder = vt::TestProgramFolder() + "/help/Plancraft";
  QDir().mkpath(helpFolder);
  for (const char* page : {"index.html", "52.html"})
    ASSERT_TRUE(QFile::copy(vt::BuildBinFolder() + "/help/Plancraft/" + page, helpFolder + "/" + page));
  THelpRecorder help;
  QTest::keyClick(window_.get(), Qt::Key_F5);
  ASSERT_TRUE(window_->IntervalPanel());
  QTest::keyClick(window_.get(), Qt::Key_F2);
  ASSERT_EQ(help.Requests().size(), 1);
  EXPECT_TRUE(help.Requests()[0].target.endsWith("Plancraft/52.html"));
  window_->Menu_HlpSommaire->trigger();  // no page of its own: the contents
  EXPECT_TRUE(help.Requests().value(1).target.endsWith("Plancraft/index.html"));
  // The welcome panel's help line turns red under the pointer and opens the contents.
  vt::ClickButton(window_->ToolButton8);
  window_->ShowWelcome(true);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(window_->WelcomeHelpLine, &enter);
  EXPECT_EQ(window_->WelcomeHelpLine->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  QTest::mouseClick(window_->WelcomeHelpLine, Qt::LeftButton);
  EXPECT_EQ(help.Requests().size(), 3);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(window_->WelcomeHelpLine, &leave);
  EXPECT_NE(window_->WelcomeHelpLine->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(CadreDirWindow, AddingCyclesToTheCurriculumAndTheQuestionsBeforeLosingWork) {
  ChooseIntervals();
  // "Nouveau Schéma" with an empty curriculum asks nothing and frees the panel.
  vt::ClickButton(window_->ToolButton1);
  ASSERT_TRUE(window_->CyclePanel);
  vt::Dialogs().Clear();
  vt::ClickButton(window_->ToolButton8);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty());
  EXPECT_FALSE(window_->CyclePanel);

  // Closing with a new, empty cycle shown asks the cycle question; No keeps the window.
  window_->ComboBox1->setCurrentIndex(0);
  emit window_->ComboBox1->activated(0);
  vt::ClickButton(window_->ToolButton1);
  vt::Dialogs().QueueAnswer(mrNo);
  EXPECT_FALSE(window_->close());
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(vt::Dialogs().ShownTexts()[0].startsWith("Un Cadre Directif est en cours"));

  // A stored cycle added twice: the second time asks first.
  Dialogs().Then([](QDialog& d) {
    auto& save = static_cast<TForm_SaveDial&>(d);
    EXPECT_EQ(save.Edit1->text(), "");  // a new cycle's title is no name to propose
    vt::EditorRetype(save.Edit1, "Secondes");
    vt::ClickButton(save.Button_Save);
  });
  vt::ClickButton(window_->ToolButton16);
  TPanelInterDir* panel = window_->IntervalPanel();
  EXPECT_EQ(panel->TitleText(), "Secondes");
  vt::ClickButton(window_->ToolButton52);
  EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrCancel);
  vt::ClickButton(window_->ToolButton52);
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(vt::Dialogs().ShownTexts()[0].startsWith("Ce Cadre directif est déjà intégré"));
  EXPECT_EQ(window_->Curriculum->CadreCount, 1);
  vt::Dialogs().QueueAnswer(mrYes);
  vt::ClickButton(window_->ToolButton52);
  EXPECT_EQ(window_->Curriculum->Cadres, QStringList({"10%Secondes", "10%Secondes"}));

  // A change of the stored cycle: "modifié" once, the add bar hidden.
  vt::ClickIntervals(panel->Groups[1]->Table, {12});
  vt::ClickIntervals(panel->Groups[1]->Table, {11});
  EXPECT_EQ(panel->TitleText(), "Secondes\rmodifié");
  EXPECT_EQ(panel->State, TDirPanel::StateChanged);
  EXPECT_FALSE(panel->InCurriculum);
  EXPECT_FALSE(window_->ConstructionBar->isVisible());

  // Both unsaved: the combined question before a new curriculum; Yes empties it.
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrYes);
  vt::ClickButton(window_->ToolButton8);
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(vt::Dialogs().ShownTexts()[0].startsWith("Un Schéma Directeur et un Cadre directif"));
  EXPECT_EQ(window_->Curriculum->CadreCount, 0);
  EXPECT_EQ(window_->Label_Schema->text(), "non enregistré");
  EXPECT_TRUE(Dialogs().AllUsed());
}

// A new curriculum with no cycle is not stored, in the base or in a file,
// and the editor says why instead of doing nothing.
TEST_F(CadreDirWindow, StoringACurriculumWithoutACycleSaysWhy) {
  auto storedCurricula = [this] {
    QSqlQuery q(db_);
    return q.exec("SELECT count(*) FROM ShemasDirector") && q.next() ? q.value(0).toInt() : -1;
  };
  const int stored = storedCurricula();
  ChooseIntervals();  // "Nouveau Schéma": nothing in it yet
  ASSERT_TRUE(!window_->Curriculum || window_->Curriculum->CadreCount == 0);
  // In French whatever the user's language: the editor speaks French.
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    InterfaceLanguage = language;
    for (QToolButton* store : {window_->ToolButton3, window_->ToolButton7}) {
      vt::Dialogs().Clear();
      vt::ClickButton(store);
      const QStringList told = vt::Dialogs().ShownTexts();
      ASSERT_EQ(told.size(), 1) << store->text().toStdString();
      EXPECT_TRUE(told[0].startsWith("Ce schéma directeur ne contient encore aucun cycle")) << told[0].toStdString();
      EXPECT_TRUE(window_->DoneNote->text().isEmpty());
    }
  }
  InterfaceLanguage = 0;
  EXPECT_EQ(storedCurricula(), stored);
  // With a cycle the base's save dialog opens as before.
  vt::ClickButton(window_->ToolButton1);
  vt::StoreCycleAs(Dialogs(), window_->ToolButton16, "Secondes");
  vt::ClickButton(window_->ToolButton52);
  vt::Dialogs().Clear();
  vt::StoreCurriculumAs(*window_, Dialogs(), "Parcours");
  EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty()) << vt::Dialogs().ShownTexts().join("|").toStdString();
  EXPECT_EQ(ReadCurriculumRow(db_, "Parcours")->Cadres, QStringList({"10%Secondes"}));
  EXPECT_TRUE(Dialogs().AllUsed());
  // Another computer holds the curriculum lock: the wait's question and its
  // end are French too.
  InterfaceLanguage = 1;
  {
    QFile lock(vt::TestBaseFolder() + "/NetDir/" + kSchemaLock);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("ljqzn31\r\nSALLE2");
  }
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrCancel);
  Dialogs().Then([](QDialog& d) {
    auto& save = static_cast<TForm_SaveSchema&>(d);
    vt::EditorRetype(save.Edit1, "Parcours 2");
    vt::ClickButton(save.Button_Save);
  });
  SetLockWaitLimitMs(200);
  vt::ClickButton(window_->ToolButton3);
  SetLockWaitLimitMs(15000);
  InterfaceLanguage = 0;
  EXPECT_EQ(vt::Dialogs().ShownTexts(),
            (QStringList{"La base est occupée par l'ordinateur SALLE2.\rVoulez-vous attendre encore ?",
                         "Abandon : rien n'a été enregistré."}));
  EXPECT_FALSE(ReadCurriculumRow(db_, "Parcours 2"));
}

// The administration of another computer restores the base under the
// editor (copies renamed over its two files). What the teacher prepared was
// read from the base the editor opened: nothing is written there nor to the
// base now at its name, each save says why and how to keep the work (in
// French whatever the user's language), and the curriculum goes to a file
// with its cycles as the editor read them.
TEST_F(CadreDirWindow, AfterARestoreUnderItTheEditorSavesNothingAndSaysHowToKeepTheWork) {
  const QStringList files = {vt::TestBaseFolder() + "/ShemaBase/SchemaBase.abs",
                             vt::TestBaseFolder() + "/Base/Base.abs"};
  for (const QString& file : files) ASSERT_TRUE(QFile::copy(file, file + ".restoring"));
  ChooseIntervals();
  vt::ClickButton(window_->ToolButton1);
  vt::StoreCycleAs(Dialogs(), window_->ToolButton16, "Secondes");
  vt::ClickButton(window_->ToolButton52);
  for (const QString& file : files)
    ASSERT_EQ(::rename(QFile::encodeName(file + ".restoring").constData(), QFile::encodeName(file).constData()), 0);
  const auto rowsAtTheName = [&](const QString& table) {
    QStringList names;
    {
      QSqlDatabase db = OpenVocarDatabase(files[0], "peek", OpenMode::ExistingOnly);
      QSqlQuery q(db);
      if (q.exec("SELECT Nom FROM " + table))
        while (q.next()) names << q.value(0).toString();
    }
    CloseVocarDatabase("peek");
    return names;
  };
  const auto saidReplaced = [&](const QString& text) {
    return text.startsWith("Le fichier de la base " + QDir::toNativeSeparators(files[0])) && SaidReplaced(text);
  };
  InterfaceLanguage = 1;

  // The curriculum: refused, said, the dialog left open to export instead.
  vt::Dialogs().Clear();
  vt::StoreCurriculumAs(*window_, Dialogs(), "Parcours");
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(saidReplaced(vt::Dialogs().ShownTexts()[0])) << vt::Dialogs().ShownTexts()[0].toStdString();
  EXPECT_TRUE(rowsAtTheName("ShemasDirector").isEmpty());
  EXPECT_FALSE(ReadCurriculumRow(db_, "Parcours")) << "nothing in the base the editor opened either";

  // Exported, with its cycle read from the base the editor opened.
  const QString shm = vt::TestRoot() + "/Parcours.shm";
  window_->SaveSchema->ChooseShmFile = [&](QWidget*, const QString&) { return shm; };
  vt::Dialogs().Clear();
  Dialogs().Then([](QDialog& d) {
    auto& save = static_cast<TForm_SaveSchema&>(d);
    vt::EditorRetype(save.Edit1, "Parcours");
    vt::ClickButton(save.Button_Save);
  });
  vt::ClickButton(window_->ToolButton7);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty()) << vt::Dialogs().ShownTexts().join("|").toStdString();
  QFile exported(shm);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromLatin1(exported.readAll()).contains("Secondes"));

  // A cycle: refused and said the same way.
  vt::ClickButton(window_->ToolButton1);
  vt::Dialogs().Clear();
  Dialogs().Then([](QDialog& d) {
    auto& save = static_cast<TForm_SaveDial&>(d);
    vt::EditorRetype(save.Edit1, "Tierces");
    vt::ClickButton(save.Button_Save);
  });
  vt::ClickButton(window_->ToolButton16);
  InterfaceLanguage = 0;
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 1) << vt::Dialogs().ShownTexts().join("|").toStdString();
  EXPECT_TRUE(saidReplaced(vt::Dialogs().ShownTexts()[0])) << vt::Dialogs().ShownTexts()[0].toStdString();
  EXPECT_EQ(rowsAtTheName("ShemInter"), QStringList{}) << "the restored base is as it was restored";
  QSqlQuery q(db_);
  ASSERT_TRUE(q.exec("SELECT Nom FROM ShemInter"));
  QStringList kept;
  while (q.next()) kept << q.value(0).toString();
  EXPECT_EQ(kept, QStringList{"Secondes"}) << "the base the editor opened is left as it was";
  EXPECT_TRUE(Dialogs().AllUsed());
}

// The administration of another computer restores the base under the
// editor: another process renames copies over its two files. Every window
// of the editor that writes to the base it opened then refuses, in a box
// that says why and how to keep the work, and neither that base nor the one
// now at its name changes: a comment edited in the explorer of curricula or
// in the import window, a cycle's name, category or level edited there, the
// repair of rhythm cycles, the replicas of a cycle.
TEST_F(CadreDirWindow, EveryWindowThatWritesSaysSoAfterARestoreMadeElsewhere) {
  InsertCycle("Libre", {{"CountGroup", 1}, {"Categorie", "Débuts"}, {"Level", 10},
                        {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Comment", "Premier pas\r\n"}});
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"10%Libre"}, {}, "Piano\r\n", "Un\r\n"));
  // A rhythm cycle of an older edition: its pattern without a time signature.
  ASSERT_TRUE(vt::InsertCycle(db_, "ShemRythmo", "Ancien", {{"CountPattern", 1}, {"Patterns", QByteArray(90, '\0')}}));
  const QStringList files = {vt::TestBaseFolder() + "/ShemaBase/SchemaBase.abs",
                             vt::TestBaseFolder() + "/Base/Base.abs"};
  for (const QString& file : files) {
    ASSERT_TRUE(QFile::copy(file, file + ".restoring"));
    vt::TSpawnedProcess mv;
    ASSERT_TRUE(mv.Start("/bin/mv", {"-f", file + ".restoring", file}));
    ASSERT_TRUE(mv.WaitForExit(10000));
    ASSERT_EQ(mv.ExitCode(), 0);
  }
  // Every row of the cycles and curricula, in the base the editor opened and
  // in the one now at its name.
  const auto rows = [&](QSqlDatabase db) {
    QStringList out;
    for (const char* table : {"ShemasDirector", "ShemInter", "ShemInton", "ShemRythmo"}) {
      QSqlQuery q(db);
      if (!q.exec(QString("SELECT * FROM %1 ORDER BY rowid").arg(table))) out << QString("unread %1").arg(table);
      while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i) fields << q.value(i).toString();
        out << fields.join('|');
      }
    }
    return out;
  };
  const auto atTheName = [&] {
    QStringList out;
    {
      const QSqlDatabase db = OpenVocarDatabase(files[0], "peek", OpenMode::ExistingOnly);
      out = rows(db);
    }
    CloseVocarDatabase("peek");
    return out;
  };
  const QStringList opened = rows(db_), restored = atTheName();
  ASSERT_FALSE(opened.isEmpty());

  TForm2& form = *window_->ImportForm;
  const auto inImportWindow = [&](const std::function<void()>& act) {
    Dialogs().Then([&, act](QDialog&) {
      form.Grid->selectRow(0);
      act();
      vt::ClickButton(form.Button_Abort);
    });
    ChooseIntervals();
    vt::ClickButton(window_->ToolButton15);
  };
  const auto editCell = [&](int column, const char* text) {
    inImportWindow([&, column, text] {
      QTableWidgetItem* cell = form.Grid->item(0, column);
      const QString before = cell->text();
      cell->setText(QString::fromUtf8(text));  // as the grid's editor leaves it
      EXPECT_EQ(cell->text(), before) << "the grid shows what the base keeps";
    });
  };
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a comment edited in the explorer of curricula",
       [&] {
         TForm_ShemaExplor& explorer = *window_->ShemaExplor;
         Dialogs().Then([&](QDialog&) {
           explorer.Grid->selectRow(0);
           explorer.Memo_Comment->setFocus();
           vt::EditorType(explorer.Memo_Comment, "Deux");
           vt::ClickButton(explorer.Button_Close);
         });
         vt::ClickButton(window_->ToolButton2);
       }},
      {"a comment edited in the import window",
       [&] {
         inImportWindow([&] {
           form.DBMemo2->setFocus();
           vt::EditorType(form.DBMemo2, "Deux");
         });
       }},
      {"a cycle renamed in the import window", [&] { editCell(0, "Ouvert"); }},
      {"a category changed in the import window", [&] { editCell(1, "Suite"); }},
      {"a level changed in the import window", [&] { editCell(2, "30"); }},
      {"the repair of the rhythm cycles",
       [&] {
         vt::Dialogs().QueueAnswer(mrYes);
         window_->Correction->trigger();
       }},
      {"the replicas of an intonation cycle",
       [&] {
         Dialogs().Then([](QDialog& d) {
           auto& replication = static_cast<TForm_replication&>(d);
           vt::EditorRetype(replication.Edit1, "Lec");
           vt::ClickButton(replication.Button1);
           vt::ClickButton(replication.Button2);
         });
         const TIntonCycleRow r = vt::LectureSol().Inton;
         ReplicateIntonationCycle("Lecture Sol", r.Cle, r.Activite, nullptr, r.LineDown, r.LineUp, r.Tempo, r.Time,
                                  r.Event, r.ISelect, r.Tonic, r.Mode, r.StartNote, r.HighNote, r.LowNote,
                                  window_.get());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt::Dialogs().Clear();
    c.act();
    const QStringList told = vt::Dialogs().ShownTexts();
    // The repair's question comes first.
    const QStringList said = told.filter("a été remplacé");
    EXPECT_EQ(said.size(), 1) << told.join("|").toStdString();
    EXPECT_TRUE(said.size() == 1 && SaidReplaced(said[0])) << said.join("|").toStdString();
    EXPECT_FALSE(told.contains("Aucune erreur détectée")) << told.join("|").toStdString();
    EXPECT_EQ(rows(db_), opened);
    EXPECT_EQ(atTheName(), restored);
  }
  EXPECT_TRUE(Dialogs().AllUsed());
}

// A comment the base refuses is not lost: moving to another row leaves the
// teacher on the comment's row with the words still in the editor; leaving
// the window keeps them on the clipboard; each box says which, after why.
TEST_F(CadreDirWindow, ACommentTheBaseRefusesStaysInTheEditorOrOnTheClipboard) {
  InsertCycle("Libre", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Comment", "Un\r\n"}});
  InsertCycle("Suite", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({0x00F0})}, {"Comment", "Deux\r\n"}});
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"10%Libre"}, {}, "Piano\r\n", "Un\r\n"));
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Avancés", {"10%Suite"}, {}, "Piano\r\n", "Deux\r\n"));
  // Restored elsewhere: the base the editor opened takes no more writes.
  const QString file = vt::TestBaseFolder() + "/ShemaBase/SchemaBase.abs";
  ASSERT_TRUE(QFile::copy(file, file + ".restoring"));
  vt::TSpawnedProcess mv;
  ASSERT_TRUE(mv.Start("/bin/mv", {"-f", file + ".restoring", file}));
  ASSERT_TRUE(mv.WaitForExit(10000));
  ASSERT_EQ(mv.ExitCode(), 0);

  const auto clickRow = [](QTableWidget* grid, int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
  };
  const auto typeThenMoveThenLeave = [&](const char* shot, QTableWidget* grid, QPlainTextEdit* memo,
                                        QAbstractButton* leave) {
    clickRow(grid, 0);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    const QString typed = memo->toPlainText() + " et la suite";
    vt::EditorType(memo, " et la suite");
    vt::Dialogs().Clear();
    vt::Dialogs().SetBoxHandler([&](TMessageBox& box) {
      box.show();
      Shot(&box, QString(shot) + "_box");
    });
    clickRow(grid, 1);
    vt::Dialogs().SetBoxHandler(nullptr);
    QStringList told = vt::Dialogs().ShownTexts();
    ASSERT_EQ(told.size(), 1) << told.join("|").toStdString();
    EXPECT_TRUE(SaidReplaced(told[0])) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(CommentNotSavedText(true, false))) << told[0].toStdString();
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(memo->toPlainText(), typed);
    EXPECT_EQ(QApplication::clipboard()->text(), typed);
    Shot(grid->window(), shot);
    // Leaving says the words are on the clipboard only.
    QApplication::clipboard()->clear();
    vt::Dialogs().Clear();
    vt::ClickButton(leave);
    told = vt::Dialogs().ShownTexts();
    ASSERT_EQ(told.size(), 1) << told.join("|").toStdString();
    EXPECT_TRUE(told[0].endsWith(CommentNotSavedText(false, false))) << told[0].toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), typed);
  };
  // The explorer of curricula, then the import window.
  Dialogs().Then([&](QDialog&) {
    TForm_ShemaExplor& explorer = *window_->ShemaExplor;
    typeThenMoveThenLeave("comment_refused_curricula_fr", explorer.Grid, explorer.Memo_Comment, explorer.Button_Close);
  });
  vt::ClickButton(window_->ToolButton2);
  TForm2& form = *window_->ImportForm;
  Dialogs().Then([&](QDialog&) {
    typeThenMoveThenLeave("comment_refused_cycles_fr", form.Grid, form.DBMemo2, form.Button_Abort);
  });
  ChooseIntervals();
  vt::ClickButton(window_->ToolButton15);
  EXPECT_TRUE(Dialogs().AllUsed());
  // Nothing reached either base.
  for (const char* table : {"ShemasDirector", "ShemInter"}) {
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec(QString("SELECT count(*) FROM %1 WHERE Comment LIKE '%suite%'").arg(table)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << table;
  }
}

// A curriculum's comment goes through its file as it is in the base: its
// lines, and a line break at its end when it has one, and none when it has
// none (the training program writes comments so). Opened, exported, then
// imported into a base without it, the curriculum has the same comment.
TEST_F(CadreDirWindow, ACurriculumsCommentComesBackFromItsFileUnchanged) {
  const QString shm = vt::TestRoot() + "/Parcours.shm";
  window_->SaveSchema->ChooseShmFile = [&](QWidget*, const QString&) { return shm; };
  window_->ChooseShmFile = [&](QWidget*) { return shm; };
  TForm_ShemaExplor& explorer = *window_->ShemaExplor;
  for (const char* comment : {"Un seul commentaire", "Ligne un\r\nLigne deux", "Ligne un\r\nLigne deux\r\n",
                              "Un\r\n\r\n« Trois », enfin\r\n", ""}) {
    SCOPED_TRACE(comment);
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec("DELETE FROM ShemasDirector") && q.exec("DELETE FROM ShemInter"));
    InsertCycle("Libre", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Client", "Parcours\r\n"}});
    ASSERT_TRUE(vt::InsertCurriculum(db_, "Parcours", {"10%Libre"}, {}, "Piano\r\n", QString::fromUtf8(comment)));
    Dialogs().Then([&](QDialog&) {
      explorer.Grid->selectRow(0);
      vt::ClickButton(explorer.Button_Open);
    });
    vt::ClickButton(window_->ToolButton2);
    Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_SaveSchema&>(d).Button_Save); });
    vt::ClickButton(window_->ToolButton7);
    ASSERT_TRUE(QFile::exists(shm));
    ASSERT_TRUE(q.exec("DELETE FROM ShemasDirector") && q.exec("DELETE FROM ShemInter"));
    Dialogs().Then([&](QDialog& d) {
      auto& file = static_cast<TForm_ViewSchemFileDialog&>(d);
      EXPECT_EQ(file.Memo_Comment->toPlainText(), MemoOfComment(QString::fromUtf8(comment)));
      vt::ClickButton(file.Button_Import);
    });
    vt::Dialogs().Clear();
    vt::ClickButton(window_->ToolButton5);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty()) << vt::Dialogs().ShownTexts().join("|").toStdString();
    const auto row = ReadCurriculumRow(db_, "Parcours");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Comment, QString::fromUtf8(comment));
    EXPECT_EQ(row->Cadres, QStringList{"10%Libre"});
    ASSERT_TRUE(QFile::remove(shm));
  }
  EXPECT_TRUE(Dialogs().AllUsed());
}

// A curriculum kept in the base or in a file is not said to be lost on
// quitting or on opening the library; a change made afterwards is.
TEST_F(CadreDirWindow, TheLossWarningComesOnlyAfterAChangeSinceTheLastSave) {
  ChooseIntervals();
  vt::ClickButton(window_->ToolButton1);
  vt::StoreCycleAs(Dialogs(), window_->ToolButton16, "Secondes");
  vt::ClickButton(window_->ToolButton52);
  // Never saved, it has no name to be called modified.
  EXPECT_EQ(window_->Label_Schema->text().compare(QString::fromUtf8("non enregistré"), Qt::CaseInsensitive), 0)
      << window_->Label_Schema->text().toStdString();
  const QString shm = vt::TestRoot() + "/Parcours.shm";
  window_->SaveSchema->ChooseShmFile = [&](QWidget*, const QString&) { return shm; };
  // What quitting asks (answered No: the window stays).
  auto quitting = [&] {
    vt::Dialogs().Clear();
    vt::Dialogs().QueueAnswer(mrNo);
    QCloseEvent close;
    QApplication::sendEvent(window_.get(), &close);
    EXPECT_EQ(close.isAccepted(), vt::Dialogs().ShownTexts().isEmpty());
    const QStringList asked = vt::Dialogs().ShownTexts();
    vt::Dialogs().Clear();  // an answer left unused answers nothing later
    return asked;
  };
  auto change = [&] {
    vt::Dialogs().QueueAnswer(mrYes);  // the same cycle once more
    vt::ClickButton(window_->ToolButton52);
  };
  const auto saveToBase = [&] { vt::StoreCurriculumAs(*window_, Dialogs(), "Parcours"); };
  const auto exportToFile = [&] {
    Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_SaveSchema&>(d).Button_Save); });
    vt::ClickButton(window_->ToolButton7);
  };
  const QString warning = "Un Schéma Directeur est en cours";
  ASSERT_EQ(quitting().size(), 1);  // built, never kept
  int round = 0;
  for (const auto& save : {std::function<void()>(saveToBase), std::function<void()>(exportToFile)}) {
    SCOPED_TRACE(round++ == 0 ? "saved to the base" : "exported");
    save();
    EXPECT_TRUE(quitting().isEmpty());
    change();
    const QStringList asked = quitting();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(warning)) << asked[0].toStdString();
  }
  EXPECT_TRUE(QFile::exists(shm));
  // Opening the library after an export asks nothing either.
  exportToFile();
  vt::Dialogs().Clear();
  Dialogs().Then([](QDialog&) {});  // the library, closed unused
  vt::ClickButton(window_->ToolButton2);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty()) << vt::Dialogs().ShownTexts().join("|").toStdString();
  EXPECT_TRUE(Dialogs().AllUsed());
}

// The module list, shown to choose a module, reads "Module" as dark as any
// module's name: it is active, not greyed.
TEST_F(CadreDirWindow, TheModulePromptReadsAsActive) {
  vt::ClickButton(window_->ToolButton8);
  QComboBox* list = window_->ComboBox1;
  ASSERT_TRUE(list->isVisible() && list->isEnabled());
  ASSERT_EQ(list->currentIndex(), -1);
  auto darkest = [list] {
    const QImage shot = list->grab().toImage();
    int lowest = 255;
    // The text's part, clear of the frame and the arrow.
    for (int y = 4; y < shot.height() - 4; ++y)
      for (int x = 6; x < shot.width() / 2; ++x) lowest = std::min(lowest, qGray(shot.pixel(x, y)));
    return lowest;
  };
  const int prompt = darkest();
  list->setCurrentIndex(0);
  const int chosen = darkest();
  list->setCurrentIndex(-1);
  EXPECT_LE(prompt, chosen + 30) << prompt << " against " << chosen;
}

TEST_F(CadreDirWindow, IntervalCyclesGoToAndComeBackFromIteFiles) {
  ChooseIntervals();
  vt::ClickButton(window_->ToolButton1);
  TPanelInterDir* panel = window_->IntervalPanel();
  vt::ClickIntervals(panel->Groups[1]->Table, {1, 2, 3, 4, 5, 6});
  vt::ClickButton(window_->ToolButton10);
  vt::ClickIntervals(panel->Groups[2]->Table, {9, 10, 11, 12});
  vt::ClickButton(panel->HarmonicBox);
  const QString path = vt::TestRoot() + "/Octave.ite";
  window_->ChooseIteSaveFile = [&](QWidget*, const QString& proposed) {
    EXPECT_EQ(proposed, "Octave haute.ite");
    return path;
  };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    EXPECT_EQ(d.windowTitle(), "Enregistrer dans un fichier");
    vt::EditorRetype(names.Edit_Name, "Octave haute");
    vt::EditorType(names.Edit_Description, "Quintes à octave");
    vt::ClickButton(names.Button_Continue);
  });
  window_->DoneNote->clear();
  vt::ClickButton(window_->ToolButton19);
  const auto lines = ReadExchangeFile(path);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(window_->DoneNote->text().endsWith("« Octave haute » enregistré dans le fichier " + path + "."));
  EXPECT_EQ(lines->mid(0, 8), QStringList({"[Cadre Spanivo]", "Octave haute", "Quintes à octave", "False", "True",
                                           "5", "2", "0"}));  // a new cycle's tempo 0 shows as the minimum
  EXPECT_EQ(lines->value(9), "63;3840;");

  // Read back: the same groups, marked as not stored, not addable yet.
  window_->ChooseIteOpenFile = [&](QWidget*) { return path; };
  Dialogs().Then([](QDialog& d) {
    auto& names = static_cast<TForm_FileDesingner&>(d);
    EXPECT_FALSE(names.Edit_Name->isEnabled());
    EXPECT_EQ(names.Edit_Name->text(), "Octave haute");
    vt::ClickButton(names.Button_Continue);
  });
  vt::ClickButton(window_->ToolButton18);
  panel = window_->IntervalPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->TitleText(), "Octave haute\rnon enregistré");
  EXPECT_EQ(panel->GroupCount, 2);
  EXPECT_EQ(panel->GetGroupWords()[0], 63);
  EXPECT_EQ(panel->GetGroupWords()[1], 3840);
  EXPECT_TRUE(panel->HarmonicBox->isChecked());
  EXPECT_FALSE(window_->ConstructionBar->isVisible());
  // Shown with check boxes, the same groups.
  window_->Casescocher1->trigger();
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(window_->ToolButton18);
  panel = window_->IntervalPanel();
  ASSERT_EQ(panel->GroupView, 1);
  EXPECT_EQ(panel->GetGroupWords()[0], 63);
  EXPECT_EQ(panel->GetGroupWords()[1], 3840);
  EXPECT_EQ(panel->Groups[1]->Boxes->CheckedCount(), 6);
  EXPECT_EQ(panel->Groups[1]->CountLabel->text(), "6");
  window_->ableauSpanivo1->trigger();
  // The title proposes the bare name when the cycle is stored.
  Dialogs().Then([](QDialog& d) {
    EXPECT_EQ(static_cast<TForm_SaveDial&>(d).Edit1->text(), "Octave haute");
    d.done(1);
  });
  vt::ClickButton(window_->ToolButton16);

  // A direction cycle keeps its group count in the file and builds no group from it.
  vt::ClickButton(panel->DirectionBox);
  window_->ChooseIteSaveFile = [&](QWidget*, const QString&) { return path; };
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(window_->ToolButton19);
  EXPECT_EQ(ReadExchangeFile(path)->value(6), "2");
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_FileDesingner&>(d).Button_Continue); });
  vt::ClickButton(window_->ToolButton18);
  EXPECT_EQ(window_->IntervalPanel()->GroupCount, 0);
  EXPECT_TRUE(window_->IntervalPanel()->DirectionBox->isChecked());

  // Not a cycle file: said so, the panel stays.
  QFile bad(vt::TestRoot() + "/bad.ite");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("[Cadre Justavo]\r\nx\r\n");
  bad.close();
  window_->ChooseIteOpenFile = [&](QWidget*) { return bad.fileName(); };
  TDirPanel* before = window_->CyclePanel;
  vt::Dialogs().Clear();
  vt::ClickButton(window_->ToolButton18);
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{kInvalidExchangeFile});
  EXPECT_EQ(window_->CyclePanel, before);
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(CadreDirWindow, TheImportWindowOpensACycleAndDeletesOnlyCyclesNoCurriculumUses) {
  InsertCycle("Libre", {{"CountGroup", 1}, {"Tempo", 90}, {"Event", 12.0}, {"Categorie", "Débuts"}, {"Level", 10},
                        {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Comment", "Premier pas\r\n"}});
  InsertCycle("Sens", {{"Sens", true}, {"Tempo", 30}, {"Level", 50}});
  InsertCycle("Pris", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Client", "Verrou\r\n"}});
  InsertCycle("Orphelin", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({0x0FF0})}, {"Client", "Parti\r\n"}});
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Verrou", {"10%Pris"}, {"Anne"}));
  QSqlQuery(data_->VocarDataBase()).exec("INSERT INTO Categorie (\"Catégorie\") VALUES ('Débuts')");
  ChooseIntervals();
  window_->Curriculum = std::make_unique<TShemaDirecteur>();
  window_->Curriculum->AddCycle(0, "Sens");

  TForm2& form = *window_->ImportForm;
  Dialogs().Then([&](QDialog&) {
    EXPECT_EQ(form.Label4->text(), "Cycle Spanivo");
    ASSERT_EQ(form.Grid->rowCount(), 4);
    EXPECT_EQ(form.Grid->item(0, 3)->text(), "Mélodique");
    EXPECT_EQ(form.Grid->item(1, 3)->text(), "Sens");
    // A cycle of the curriculum being edited cannot be deleted or renamed.
    form.Grid->selectRow(1);
    EXPECT_FALSE(form.Button_DelFrame->isEnabled());
    EXPECT_FALSE(form.Grid->item(1, 0)->flags() & Qt::ItemIsEditable);
    // Used by a locked curriculum: shown in red, not deletable.
    form.Grid->selectRow(2);
    EXPECT_TRUE(form.Label3->isVisible());
    EXPECT_FALSE(form.Button_DelFrame->isEnabled());
    EXPECT_EQ(form.DBRichEdit1->toPlainText(), "Verrou");
    // A Client naming a curriculum that is gone: deletable, asked, then refused.
    form.Grid->selectRow(3);
    EXPECT_EQ(form.DBRichEdit1->toPlainText(), "");
    ASSERT_TRUE(form.Button_DelFrame->isEnabled());
    vt::Dialogs().Clear();
    vt::ClickButton(form.Button_DelFrame);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().value(0).startsWith("Ce cadre est utilisé par 1 schéma directeur\r"));
    EXPECT_EQ(form.Grid->rowCount(), 4);
    // The filters: by type, then by level.
    QTest::mouseClick(form.CheckBox_Other, Qt::LeftButton, Qt::NoModifier, QPoint(6, form.CheckBox_Other->height() / 2));
    form.ComboBox1->setCurrentIndex(0);
    emit form.ComboBox1->activated(0);
    ASSERT_EQ(form.Grid->rowCount(), 1);
    EXPECT_EQ(form.Grid->item(0, 0)->text(), "Sens");
    QTest::mouseClick(form.CheckBox_Other, Qt::LeftButton, Qt::NoModifier, QPoint(6, form.CheckBox_Other->height() / 2));
    QTest::mouseClick(form.CheckBox_Level, Qt::LeftButton, Qt::NoModifier, QPoint(6, form.CheckBox_Level->height() / 2));
    vt::EditorRetype(form.Edit_low, "250");
    QTest::keyClick(form.Edit_low, Qt::Key_Return);
    EXPECT_EQ(form.Edit_low->text(), "199");
    vt::EditorRetype(form.Edit_low, "5");
    vt::EditorRetype(form.Edit_high, "abc");
    QTest::keyClick(form.Edit_high, Qt::Key_Return);
    EXPECT_EQ(form.Edit_high->text(), "200");
    ASSERT_EQ(form.Grid->rowCount(), 2);  // levels 10 and 50
    QTest::mouseClick(form.CheckBox_Level, Qt::LeftButton, Qt::NoModifier, QPoint(6, form.CheckBox_Level->height() / 2));
    // The comment is edited in place.
    form.Grid->selectRow(0);
    form.DBMemo2->setFocus();
    QTest::keyClick(form.DBMemo2, Qt::Key_End, Qt::ControlModifier);
    vt::EditorType(form.DBMemo2, " et demi");
    Shot(&form, "plancraft_import_window");
    vt::ClickButton(form.Button_Import);
  });
  vt::ClickButton(window_->ToolButton15);
  TPanelInterDir* panel = window_->IntervalPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->TitleText(), "Libre");
  EXPECT_EQ(panel->State, TDirPanel::StateStored);
  EXPECT_EQ(panel->GetGroupWords()[0], 0x0FF0);
  EXPECT_EQ(panel->TempoEdit->GetValue(), 90);
  EXPECT_TRUE(panel->TimeLimit->LimitOn());
  EXPECT_EQ(panel->TimeLimit->Number(), 12);
  EXPECT_EQ(window_->CycleComment, QStringList({"Premier pas et demi"}));
  EXPECT_TRUE(window_->ConstructionBar->isVisible());

  // A cycle nobody uses is deleted without a question.
  Dialogs().Then([&](QDialog&) {
    form.Grid->selectRow(0);
    vt::Dialogs().Clear();
    vt::ClickButton(form.Button_DelFrame);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty());
    vt::ClickButton(form.Button_Abort);
  });
  vt::ClickButton(window_->ToolButton15);
  EXPECT_FALSE(ReadInterCycle(db_, "Libre"));
  EXPECT_TRUE(Dialogs().AllUsed());
}

// The import window's filter narrows its own list only: once a cycle is
// imported, or the window closed, the editor works on every cycle of the
// table again (the save dialog sees a name the filter hid), and the next
// showing clears the category and level filters while the type filter stays.
TEST_F(CadreDirWindow, TheImportWindowsFilterNeverHidesCyclesFromTheRestOfTheEditor) {
  InsertCycle("Libre", {{"CountGroup", 1}, {"Tempo", 90}, {"Categorie", "Débuts"}, {"Level", 10},
                        {"DataGroup", CadreDirTestGroups({0x0FF0})}});
  InsertCycle("Caché", {{"CountGroup", 1}, {"Tempo", 40}, {"Categorie", "Suite"}, {"Level", 90},
                        {"DataGroup", CadreDirTestGroups({0x00F0})}});
  InsertCycle("Sens", {{"Sens", true}, {"Tempo", 30}, {"Categorie", "Débuts"}, {"Level", 10}});
  for (const char* category : {"Suite", "Débuts"})
    ASSERT_TRUE(vt::InsertRow(data_->VocarDataBase(), "Categorie", {{"Catégorie", QString::fromUtf8(category)}}));
  ChooseIntervals();
  TForm2& form = *window_->ImportForm;
  auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2)); };
  auto names = [&form] {
    QStringList shown;
    for (int r = 0; r < form.Grid->rowCount(); ++r) shown << form.Grid->item(r, 0)->text();
    return shown;
  };

  // Melodic cycles of the beginners' category: "Libre" alone; imported.
  Dialogs().Then([&](QDialog&) {
    ASSERT_EQ(names(), QStringList({"Libre", "Caché", "Sens"}));
    tick(form.CheckBox_Categories);
    EXPECT_EQ(names(), QStringList{"Caché"});  // the first category, "Suite"
    form.DBLookupComboBox1->setFocus();
    QTest::keyClick(form.DBLookupComboBox1, Qt::Key_Down);
    EXPECT_EQ(names(), QStringList({"Libre", "Sens"}));
    tick(form.CheckBox_Other);
    form.ComboBox1->setFocus();
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    ASSERT_EQ(form.ComboBox1->currentText(), "Mélodique");
    EXPECT_EQ(names(), QStringList{"Libre"});
    vt::ClickButton(form.Button_Import);
  });
  vt::ClickButton(window_->ToolButton15);
  ASSERT_TRUE(window_->IntervalPanel());
  EXPECT_EQ(window_->IntervalPanel()->TitleText(), "Libre");

  // Stored under the name of the cycle the filter hid: the clash is seen,
  // and the hidden cycle is kept.
  auto storeAs = [this](const QString& name) {
    Dialogs().Then([name](QDialog& d) {
      auto& save = static_cast<TForm_SaveDial&>(d);
      vt::EditorRetype(save.Edit1, name);
      vt::ClickButton(save.Button_Save);
      if (d.isVisible()) vt::ClickButton(save.Button_Abort);
    });
    vt::ClickButton(window_->ToolButton16);
  };
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrYes);
  storeAs("Caché");
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{QString::fromUtf8(kNameTakenQuestion) + "Caché~2"});
  EXPECT_EQ(ReadInterCycle(db_, "Caché")->Tempo, 40);
  EXPECT_EQ(ReadInterCycle(db_, "Caché~2")->Tempo, 90);

  // Shown again: the category filter is off, the type filter kept; closed
  // without an import.
  Dialogs().Then([&](QDialog&) {
    EXPECT_FALSE(form.CheckBox_Categories->isChecked());
    EXPECT_FALSE(form.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(form.CheckBox_Other->isChecked());
    EXPECT_EQ(names(), QStringList({"Libre", "Caché", "Caché~2"}));
    vt::ClickButton(form.Button_Abort);
  });
  vt::ClickButton(window_->ToolButton15);
  // The direction cycle the window did not list is still seen by a save.
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrNo);
  storeAs("Sens");
  EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{QString::fromUtf8(kNameTakenQuestion) + "Sens~2"});
  EXPECT_TRUE(ReadInterCycle(db_, "Sens")->Sens);
  EXPECT_FALSE(ReadInterCycle(db_, "Sens~2"));
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(CadreDirWindow, ACurriculumFileIsImportedWithoutItsMissingCyclesAndWithTheNewNamesOfItsCycles) {
  // The file: a cycle the writer's base lacked, a cycle whose name is taken
  // here by another content, and a new one.
  TExchangeCycle quintes = vt::Quintes();
  TExchangeCycle autre = vt::Quintes();
  autre.Inter.Nom = "Autre";
  autre.Inter.Tempo = 99;
  const QStringList lines = ShmFileLines(
      "Débutants", {"Piano"}, {"Pour les débutants"}, {"10%Quintes", "10%Absent", "11%Autre"},
      [&](int, const QString& name) -> std::optional<TExchangeCycle> {
        if (name == "Quintes") return quintes;
        if (name == "Autre") return autre;
        return std::nullopt;
      });
  const QString path = vt::TestRoot() + "/debutants.shm";
  ASSERT_TRUE(WriteExchangeFile(path, lines));
  InsertCycle("Quintes", {{"CountGroup", 1}, {"Tempo", 20}, {"DataGroup", CadreDirTestGroups({1})}});

  window_->ChooseShmFile = [&](QWidget*) { return path; };
  Dialogs().Then([](QDialog& d) { vt::ClickButton(static_cast<TForm_ViewSchemFileDialog&>(d).Button_Import); });
  // Cycles renamed and one dropped: the teacher keeps the smaller curriculum.
  Dialogs().Then([](QDialog& d) {
    auto& choice = static_cast<TForm_Schemadialog&>(d);
    EXPECT_TRUE(choice.Memo1->toPlainText().contains("nombre de cycles renommés = 1"));
    QTest::mouseClick(choice.Choices[1], Qt::LeftButton, Qt::NoModifier, QPoint(6, choice.Choices[1]->height() / 2));
    vt::ClickButton(choice.Button_Apply);
  });
  vt::Dialogs().Clear();
  vt::ClickButton(window_->ToolButton5);
  EXPECT_TRUE(Dialogs().AllUsed());
  const QStringList shown = vt::Dialogs().ShownTexts();
  EXPECT_TRUE(shown.contains(kMissingCycleLine)) << shown.join('|').toStdString();
  const auto row = ReadCurriculumRow(db_, "Débutants");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Cadres, QStringList({"10%Quintes~2", "11%Autre"}));
  EXPECT_EQ(ReadInterCycle(db_, "Quintes~2")->Tempo, 80);
  EXPECT_EQ(data_->Store().CycleClients(0, "Quintes~2"), QStringList({"Débutants"}));
  EXPECT_TRUE(data_->Store().CycleClients(0, "Quintes").isEmpty());
  EXPECT_EQ(window_->Label_Schema->text(), "Débutants");
  EXPECT_TRUE(window_->PropertiesBar->isVisible());
  EXPECT_TRUE(window_->WelcomePanel->isVisible());

  // A damaged file is refused whole, said so in the file's window before
  // any import is offered: nothing stored.
  QFile::resize(path, QFile(path).size() - 40);
  QSqlQuery count(db_);
  ASSERT_TRUE(count.exec("SELECT count(*) FROM ShemInter") && count.next());
  const int before = count.value(0).toInt();
  Dialogs().Then([](QDialog& d) {
    auto& file = static_cast<TForm_ViewSchemFileDialog&>(d);
    EXPECT_TRUE(file.Label_Damaged->isVisible());
    EXPECT_FALSE(file.Button_Import->isEnabled());
    vt::ClickButton(file.Button_Abort);
  });
  vt::Dialogs().Clear();
  vt::ClickButton(window_->ToolButton5);
  EXPECT_TRUE(vt::Dialogs().ShownTexts().contains(kInvalidExchangeFile));
  ASSERT_TRUE(count.exec("SELECT count(*) FROM ShemInter") && count.next());
  EXPECT_EQ(count.value(0).toInt(), before);
}

TEST_F(CadreDirWindow, AnImportedCurriculumWhoseNameIsTakenKeepsItsLettersAndIsAskedAboutAsTheFilesName) {
  const QString name = QString::fromUtf8("Solfège « Éveil » 1re an");
  ASSERT_TRUE(vt::InsertCurriculum(db_, name, {"10%Ancien"}));
  TExchangeCycle autre = vt::Quintes();
  autre.Inter.Nom = "Autre";
  const QStringList lines = ShmFileLines(name, {"Piano"}, {"Pour l'éveil"}, {"10%Autre"},
                                         [&](int, const QString&) -> std::optional<TExchangeCycle> { return autre; });
  const QString path = vt::TestRoot() + "/eveil.shm";
  ASSERT_TRUE(WriteExchangeFile(path, lines));

  // The file chooser and the file's window both open over the editor.
  window_->ChooseShmFile = [&](QWidget* over) {
    EXPECT_EQ(over, window_.get());
    return path;
  };
  Dialogs().Then([this](QDialog& d) {
    EXPECT_EQ(d.parentWidget(), window_.get());
    vt::ClickButton(static_cast<TForm_ViewSchemFileDialog&>(d).Button_Import);
  });
  Dialogs().Then([](QDialog& d) {
    auto& choice = static_cast<TForm_Schemadialog&>(d);
    EXPECT_FALSE(choice.Memo1->toPlainText().contains("Enregister"));
    EXPECT_FALSE(choice.Choices[1]->text().contains("Enregister"));
    QTest::mouseClick(choice.Choices[1], Qt::LeftButton, Qt::NoModifier, QPoint(6, choice.Choices[1]->height() / 2));
    vt::ClickButton(choice.Button_Apply);
  });
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrYes);
  vt::ClickButton(window_->ToolButton5);
  EXPECT_TRUE(Dialogs().AllUsed());
  // 24 letters and "~2" exceed the 25 of the field by one: only the last
  // letter gives way, and the question speaks of the file's name.
  const QString proposal = QString::fromUtf8("Solfège « Éveil » 1re a~2");
  EXPECT_EQ(vt::Dialogs().ShownTexts(),
            QStringList{QString::fromUtf8(kImportedNameTakenQuestion).arg(name) + proposal});
  EXPECT_FALSE(vt::Dialogs().ShownTexts().join("").contains("avez choisi"));
  EXPECT_EQ(ReadCurriculumRow(db_, proposal)->Cadres, QStringList({"10%Autre"}));
  EXPECT_TRUE(window_->DoneNote->text().endsWith("« " + proposal + " » enregistré dans la base."));
  EXPECT_EQ(ReadCurriculumRow(db_, name)->Cadres, QStringList({"10%Ancien"}));
}

// F1 in every window of the editor opens, in the interface language, the
// window's own page (and paragraph) where it has one: the editor's own help
// for its curriculum and cycle windows, the training program's for the
// dialogs it shares with it; and the window stays open.
TEST_F(CadreDirWindow, F1InEveryWindowOpensItsOwnPageAndClosesNothing) {
  // The suite's help pages, as installed beside the programs.
  ASSERT_TRUE(QFile::link(vt::BuildBinFolder() + "/help", vt::TestProgramFolder() + "/help"));
  enum TBook { Editor, Training };
  struct TWindow {
    const char* what;
    TBook book;
    int topic;
    std::function<QWidget*()> make;  // null: one of the main window's own
    QWidget* own = nullptr;
    const char* paragraph = nullptr;
  };
  TFlags25 weights{}, availability{};
  for (int i = 0; i <= 24; ++i) weights[i] = availability[i] = 1;
  const auto make = [](auto f) { return std::function<QWidget*()>(f); };
  const std::vector<TWindow> windows = {
      {"main window", Editor, 51, nullptr, window_.get()},
      {"cycle save", Editor, 51, nullptr, window_->SaveDial},
      {"curriculum save", Editor, 51, nullptr, window_->SaveSchema},
      {"organiser", Editor, 51, nullptr, window_->Organiser},
      {"curriculum list", Editor, 51, nullptr, window_->ShemaList},
      {"curriculum explorer", Editor, 51, nullptr, window_->ShemaExplor},
      {"one-cycle file form", Editor, 51, nullptr, window_->FileDesigner},
      {"import clash", Editor, 51, nullptr, window_->SchemaDialog},
      {"import from the base", Editor, 51, nullptr, window_->ImportForm},
      {"cycle viewer", Editor, 51, nullptr, window_->Viewer},
      {"exchange file", Editor, 51, make([this] { return new TForm_ViewSchemFileDialog(*window_->Organiser); }),
       nullptr, kExchangeHelpAnchor},
      {"remote base folder", Editor, 51, make([this] { return new TForm_ouline(*data_); })},
      {"replication", Editor, 20, make([this] { return new TForm_replication(*data_); })},
      {"pattern name", Editor, 55, make([] { return new TForm_GetName; })},
      {"scale", Training, 43, make([] { return new TForm_Gamme(nullptr, 1, 1); })},
      {"voice overlap", Editor, 54, make([] { return new TForm_VoiceOverlap(nullptr, 0, 2); }), nullptr, "overlap"},
      {"rhythm display", Training, 4021, make([] { return new TForm_BatucaParam(nullptr, 0, 20, 4); })},
      {"tolerance", Training, 4026, make([] { return new TForm_Tolerance(nullptr, 60); })},
      {"interval selection", Training, 2104,
       make([&] { return new TForm_Inter_Select(nullptr, 84 * 256 + 60, 5, weights, availability); })},
      {"time signature", Training, 4008, make([] { return new vocaris::TForm_TimeSig; })},
  };
  for (const uint8_t language : {0, 1}) {
    InterfaceLanguage = language;
    SetCurrentHelpFileName(language == 1 ? "Vocaris_eng.chm" : "Vocaris.chm");
    for (const TWindow& w : windows) {
      SCOPED_TRACE(std::string(w.what) + (language == 1 ? " in English" : " in French"));
      std::unique_ptr<QWidget> made(w.make ? w.make() : nullptr);
      QWidget* window = w.own ? w.own : made.get();
      window->show();
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      THelpRecorder help;
      QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
      QTest::keyClick(focus, Qt::Key_F1);
      QCoreApplication::processEvents();
      EXPECT_TRUE(window->isVisible()) << "F1 closed the window";
      const QString book = QString(w.book == Editor ? "Plancraft" : "Vocaris") + (language == 1 ? "_eng" : "");
      const QString page = HelpTopicPage(book + ".chm", w.topic);
      ASSERT_FALSE(page.isEmpty()) << book.toStdString() << " has no page " << w.topic;
      EXPECT_EQ(help.Requests(), QList<THelpRequest>({{THelpRequest::Page,
                                                      w.paragraph ? page + "#" + w.paragraph : page}}));
      if (w.paragraph) {  // the paragraph is there to open, in both languages
        QFile html(page);
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        EXPECT_TRUE(html.readAll().contains(QByteArray("id=\"") + w.paragraph + "\""));
      }
      if (w.own && w.own != window_.get()) w.own->hide();
    }
    // The help menu too.
    THelpRecorder help;
    window_->Menu_HlpSommaireClick();
    ASSERT_EQ(help.Requests().size(), 1);
    EXPECT_TRUE(help.Requests()[0].target.startsWith(HelpFolder(language == 1 ? "Plancraft_eng.chm" : "Plancraft.chm")));
  }
  InterfaceLanguage = 0;
  SetCurrentHelpFileName("Vocaris.chm");
}

TEST_F(CadreDirWindow, TheExplorerOpensMergesAndDeletesStoredCurricula) {
  InsertCycle("Quintes", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({1})}, {"Client", "Débutants\r\n"}});
  InsertCycle("Tierces", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({1})}, {"Client", "Suite\r\nVerrou\r\n"}});
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"10%Quintes", "21%Lecture"}, {}, "Piano\r\n", "Un\r\n"));
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Suite", {"10%Tierces"}));
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Verrou", {"10%Tierces"}, {"Anne"}));
  TForm_ShemaExplor& explorer = *window_->ShemaExplor;
  Dialogs().Then([&](QDialog&) {
    ASSERT_EQ(explorer.Grid->rowCount(), 3);
    EXPECT_EQ(explorer.Grid->item(2, 0)->text(), "Verrou    (verrouillé)");
    EXPECT_EQ(explorer.Memo_Cadres->toPlainText(), "0-  Quintes  (Spanivo)\n1-  Lecture  (Justavo)");
    explorer.Grid->selectRow(2);
    EXPECT_FALSE(explorer.Button_Delete->isVisible());
    QTest::mouseClick(explorer.CheckBox_Instrument, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, explorer.CheckBox_Instrument->height() / 2));
    EXPECT_EQ(explorer.Grid->rowCount(), 3);  // "Sans": every curriculum
    QTest::mouseClick(explorer.CheckBox_Instrument, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, explorer.CheckBox_Instrument->height() / 2));
    // Both headings whole, and nothing to scroll sideways to.
    QApplication::processEvents();
    EXPECT_EQ(explorer.Grid->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(explorer.Grid->columnWidth(1), explorer.Grid->horizontalHeader()->sectionSizeHint(1));
    Shot(&explorer, "plancraft_curriculum_explorer");
    explorer.Grid->selectRow(0);
    vt::ClickButton(explorer.Button_Open);
  });
  vt::ClickButton(window_->ToolButton2);
  ASSERT_TRUE(window_->Curriculum);
  EXPECT_EQ(window_->Curriculum->Name, "Débutants");
  EXPECT_EQ(window_->Curriculum->State, TShemaDirecteur::StateLoaded);
  EXPECT_EQ(window_->Label_Schema->text(), "Débutants");
  EXPECT_TRUE(window_->PropertiesBar->isVisible());
  EXPECT_EQ(window_->ShemaList->Grid->rowCount(), 2);

  // Merged with another: its entries appended, the label marked.
  Dialogs().Then([&](QDialog&) {
    explorer.Grid->selectRow(1);
    vt::ClickButton(explorer.Button_Open);
  });
  vt::ClickButton(window_->ToolButton64);
  EXPECT_EQ(window_->Curriculum->Cadres, QStringList({"10%Quintes", "21%Lecture", "10%Tierces"}));
  EXPECT_EQ(window_->Label_Schema->text(), "Débutants modifié");

  // An unlocked curriculum deleted: its cycles let go of it.
  Dialogs().Then([&](QDialog&) {
    explorer.Grid->selectRow(1);
    vt::Dialogs().QueueAnswer(mrYes);
    vt::ClickButton(explorer.Button_Delete);
    EXPECT_TRUE(vt::Dialogs().ShownTexts().last().contains("\"Suite\"\rde la base locale ?"));
    EXPECT_EQ(explorer.Grid->rowCount(), 2);
    vt::ClickButton(explorer.Button_Close);
  });
  vt::ClickButton(window_->ToolButton64);
  EXPECT_FALSE(ReadCurriculumRow(db_, "Suite"));
  EXPECT_EQ(data_->Store().CycleClients(0, "Tierces"), QStringList({"Verrou"}));
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(CadreDirWindow, TheViewerShowsACycleOfTheBaseOrMarkedAsComingFromTheFile) {
  InsertCycle("Quintes", {{"CountGroup", 2}, {"Tempo", 70}, {"DataGroup", CadreDirTestGroups({0x0FF0, 0x0F00})}});
  const QString path = vt::TestRoot() + "/v.shm";
  TExchangeCycle fromFile = vt::Quintes();
  fromFile.Inter.Nom = "Fichier";
  ASSERT_TRUE(WriteExchangeFile(path, ShmFileLines("V", {}, {}, {"10%Fichier"}, [&](int, const QString&) {
                                  return std::optional<TExchangeCycle>(fromFile);
                                })));
  TForm_CadreViewer& viewer = *window_->Viewer;
  Dialogs().Then([&](QDialog&) {
    auto* panel = static_cast<TPanelInterDir*>(viewer.Panel());
    EXPECT_FALSE(viewer.External);
    EXPECT_EQ(panel->TitleText(), "Quintes");
    EXPECT_EQ(panel->GroupCount, 2);
    EXPECT_EQ(panel->TempoEdit->GetValue(), 70);
    EXPECT_FALSE(panel->TempoEdit->isEnabled());
    // Read-only: a click on a cell changes nothing.
    vt::ClickIntervals(panel->Groups[1]->Table, {1});
    EXPECT_EQ(panel->GetGroupWords()[0], 0x0FF0);
    viewer.resize(1000, 640);
    Shot(&viewer, "plancraft_cycle_viewer");
    viewer.accept();
  });
  // Opened from the organiser's tree, as a right click there does.
  window_->Organiser->PreviewCycle(0, "Quintes");
  Dialogs().Then([&](QDialog&) {
    auto* panel = static_cast<TPanelInterDir*>(viewer.Panel());
    EXPECT_TRUE(viewer.External);
    EXPECT_EQ(panel->TitleText(), "Fichier\rfichier externe");
    EXPECT_EQ(panel->GetGroupWords()[1], 12);
    viewer.accept();
  });
  EXPECT_TRUE(viewer.Preview(0, "Fichier", path));
  // Neither in the base nor in the file: said so, nothing shown.
  vt::Dialogs().Clear();
  EXPECT_FALSE(viewer.Preview(0, "Rien", path));
  EXPECT_TRUE(vt::Dialogs().ShownTexts().contains("Les informations pour ce cadre ne sont pas valides"));
  EXPECT_TRUE(Dialogs().AllUsed());
}

TEST_F(CadreDirWindow, TheBaseMenuSwitchesBetweenTheLocalTheDesignatedAndAnotherBase) {
  const QString designated = vt::MakeTestBase(vt::TestRoot() + "/designee");
  const QString other = vt::MakeTestBase(vt::TestRoot() + "/autre");
  TRegistry reg(RegistryRoot::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Ormavel\\Vocaris", true));
  reg.WriteString("VocarExt", designated);
  // The data module starts on the base the suite's start-up rules choose:
  // here the designated one, and the window says so, on the base it opened.
  window_.reset();
  db_ = QSqlDatabase();
  data_ = std::make_unique<TDataModuleShemaDir>();
  window_ = std::make_unique<TForm_CadreDir>(*data_);
  window_->show();
  EXPECT_EQ(QFileInfo(data_->SchemaFile()).absolutePath(), designated + "/ShemaBase");
  EXPECT_EQ(data_->BaseLabel, "base distante");
  EXPECT_EQ(window_->StatusText(), "Base désignée du réseau : " + designated);
  EXPECT_EQ(window_->WelcomeBaseLabel->text(), window_->StatusText());
  EXPECT_TRUE(window_->BaseDesignee->isChecked());
  EXPECT_FALSE(window_->BaseAutre->isChecked());
  EXPECT_FALSE(window_->BaseLocale->isChecked());
  window_->BaseDesignee->trigger();  // already there: nothing
  EXPECT_TRUE(window_->BaseDesignee->isChecked());

  window_->BaseLocale->trigger();
  EXPECT_EQ(window_->StatusText(), "Base de Vocaris locale");
  EXPECT_TRUE(window_->BaseLocale->isChecked());
  EXPECT_FALSE(window_->BaseAutre->isChecked());
  EXPECT_TRUE(window_->WelcomePanel->isVisible());
  EXPECT_EQ(QFileInfo(data_->SchemaFile()).absolutePath(), vt::TestBaseFolder() + "/ShemaBase");

  window_->BaseDesignee->trigger();
  EXPECT_EQ(window_->StatusText(), "Base désignée du réseau : " + designated);
  EXPECT_TRUE(window_->BaseDesignee->isChecked());
  EXPECT_FALSE(window_->BaseLocale->isChecked());
  EXPECT_EQ(QFileInfo(data_->SchemaFile()).absolutePath(), designated + "/ShemaBase");

  // Another base chosen in the folder chooser.
  Dialogs().Then([&](QDialog& d) {
    auto& chooser = static_cast<TForm_ouline&>(d);
    vt::EditorRetype(chooser.Edit_Folder, "/nulle/part");
    vt::Dialogs().Clear();
    vt::ClickButton(chooser.Button_Apply);
    EXPECT_EQ(vt::Dialogs().ShownTexts(), QStringList{"Répertoire non valide"});
    vt::EditorRetype(chooser.Edit_Folder, other);
    vt::ClickButton(chooser.Button_Apply);
    vt::ClickButton(chooser.Button_Bye);
  });
  window_->BaseAutre->trigger();
  EXPECT_EQ(window_->StatusText(), "Base sur l'ordinateur du réseau : " + other);
  EXPECT_TRUE(window_->BaseAutre->isChecked());
  EXPECT_EQ(QFileInfo(data_->SchemaFile()).absolutePath(), other + "/ShemaBase");
  // From another base, the designated one is reached again.
  window_->BaseDesignee->trigger();
  EXPECT_EQ(window_->StatusText(), "Base désignée du réseau : " + designated);
  EXPECT_TRUE(window_->BaseDesignee->isChecked());
  EXPECT_TRUE(Dialogs().AllUsed());

  // The repair of the base in use asks first, then tells what it found.
  vt::Dialogs().Clear();
  vt::Dialogs().QueueAnswer(mrYes);
  window_->Correction->trigger();
  ASSERT_EQ(vt::Dialogs().ShownTexts().size(), 2);
  EXPECT_TRUE(vt::Dialogs().ShownTexts()[0].startsWith("Des schémas créés avec une ancienne version"));
  EXPECT_EQ(vt::Dialogs().ShownTexts()[1], "Aucune erreur détectée");
}

// A school's screen is often 1366×768: the editor, with whatever module,
// voice count or activity chosen, fits it with every control reachable.
TEST_F(CadreDirWindow, FitsASmallScreenWhateverModuleAndModeIsChosen) {
  window_.reset();
  vt::TProgramFont font;  // before the window: its bars copy the font they are made with
  window_ = std::make_unique<TForm_CadreDir>(*data_);
  window_->show();
  EXPECT_FITS_SCREEN(window_.get());
  vt::ClickButton(window_->ToolButton8);  // a new curriculum: its bands show
  EXPECT_FITS_SCREEN(window_.get());
  auto choose = [&](int module) {
    window_->ComboBox1->setCurrentIndex(module);
    emit window_->ComboBox1->activated(module);
  };
  choose(0);
  vt::ClickButton(window_->ToolButton1);
  EXPECT_FITS_SCREEN(window_.get());
  choose(1);
  vt::ClickButton(window_->Intonation->ToolButton13);
  for (QRadioButton* activity : window_->Intonation->RadioButtons) {
    activity->click();
    EXPECT_FITS_SCREEN(window_.get());
    EXPECT_FITS_SCREEN(window_.get(), QSize(1280, 720));
  }
  // The session limit opened over the page: the page keeps its tempo box, on
  // a 1280×720 screen too.
  auto* intonation = dynamic_cast<TPanelIntonDir*>(window_->CyclePanel.data());
  ASSERT_NE(intonation, nullptr);
  TPanelTimeLimit* limit = intonation->Limits.back();
  QTest::mouseClick(limit->LimitBox, Qt::LeftButton, {}, QPoint(8, limit->LimitBox->height() / 2));
  vt::ClickButton(limit->ExpandButton);
  ASSERT_TRUE(limit->Expanded());
  for (QSize screen : {QSize(1366, 768), QSize(1280, 720)}) EXPECT_FITS_SCREEN(window_.get(), screen);
  choose(2);
  vt::ClickButton(window_->MeloBars->ToolButton29);
  for (QRadioButton* voices : window_->MeloBars->Voices) {
    voices->click();
    SCOPED_TRACE(voices->text().toStdString());
    EXPECT_FITS_SCREEN(window_.get());
  }
  choose(3);
  vt::ClickButton(window_->ToolButton40);
  EXPECT_FITS_SCREEN(window_.get());

  // And the editor's own windows, with their program font.
  for (QWidget* w : std::initializer_list<QWidget*>{window_->SaveDial, window_->SaveSchema, window_->Organiser,
                                                    window_->ShemaList, window_->ShemaExplor, window_->FileDesigner,
                                                    window_->SchemaDialog, window_->ImportForm, window_->Viewer}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_FITS_SCREEN(w);
  }
}

TEST_F(CadreDirWindow, ScreenshotsOfTheEditor) {
  InsertCycle("Quintes", {{"CountGroup", 1}, {"DataGroup", CadreDirTestGroups({1})}});
  window_->resize(1024, 768);
  // The editor has no message table: it speaks French whatever the user's
  // language, so both pictures show the same texts.
  for (const char* lang : {"fr", "en"}) {
    SetInterfaceLanguage(QString::fromLatin1(lang) == "en" ? uint8_t(1) : uint8_t(0));
    Shot(window_.get(), QString("plancraft_welcome_%1").arg(lang));
    ChooseIntervals();
    vt::ClickButton(window_->ToolButton1);
    TPanelInterDir* panel = window_->IntervalPanel();
    vt::ClickIntervals(panel->Groups[1]->Table, {5, 6, 7, 8, 9, 10, 11, 12});
    vt::ClickButton(window_->ToolButton10);
    vt::ClickIntervals(panel->Groups[2]->Table, {1, 2, 10, 11, 12});
    vt::ClickButton(window_->ToolButton10);
    vt::ClickButton(window_->ToolButton10);
    QTest::mouseMove(panel->Groups[3]->Table, panel->Groups[3]->Table->CentreOfInterval(7));
    QMouseEvent move(QEvent::MouseMove, QPointF(panel->Groups[3]->Table->CentreOfInterval(7)),
                     QPointF(panel->Groups[3]->Table->mapToGlobal(panel->Groups[3]->Table->CentreOfInterval(7))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->Groups[3]->Table, &move);
    EXPECT_EQ(panel->Groups[3]->Table->CornerNumber(), "7");
    QTest::mouseClick(panel->TimeLimit->LimitBox, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, panel->TimeLimit->LimitBox->height() / 2));
    Shot(window_.get(), QString("plancraft_interval_tables_%1").arg(lang));
    vt::Dialogs().QueueAnswer(mrYes);
    window_->Casescocher1->trigger();
    vt::ClickButton(window_->ToolButton8);
    window_->ComboBox1->setCurrentIndex(0);
    emit window_->ComboBox1->activated(0);
    vt::ClickButton(window_->ToolButton1);
    ASSERT_EQ(window_->IntervalPanel()->GroupView, 1);
    TCDCheckBox* ninth = window_->IntervalPanel()->Groups[1]->Boxes->Boxes[8];
    QTest::mousePress(ninth, Qt::RightButton, Qt::NoModifier, QPoint(6, 6));
    vt::ClickButton(window_->ToolButton10);
    ASSERT_EQ(window_->IntervalPanel()->GroupCount, 2);
    Shot(window_.get(), QString("plancraft_interval_boxes_%1").arg(lang));
    window_->ableauSpanivo1->trigger();
    vt::Dialogs().QueueAnswer(mrYes);
    vt::ClickButton(window_->ToolButton8);
  }
  SetInterfaceLanguage(0);
}

// The list of curricula is modal: opened over a held base it says so; the
// base let go, the list read again and a comment typed, then held again: the
// comment refused at "Fermer" is said, with where the words are, however the
// window met the base when it opened.
TEST_F(CadreDirWindow, InItsOwnLoopTheCurriculaListSaysACommentRefusedAtCloseAfterOpeningOverAHeldBase) {
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"21%Lecture"}, {}, "Piano\r\n", "Un\r\n"));
  const auto heldSaid = [] {
    return vt::Dialogs().ShownTexts().filter("occupée par un autre programme").size();
  };
  auto holder = std::make_unique<vt::TBaseHeldByAnotherProgram>(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
  vt::Dialogs().Clear();
  ResetBaseHeldLooksForTesting();
  QString typed;
  bool ran = false;
  vt::Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* explorer = dynamic_cast<TForm_ShemaExplor*>(&d);
    if (!explorer) return 0;
    QTimer::singleShot(0, explorer, [&, explorer] {
      ran = true;
      EXPECT_EQ(QApplication::activeModalWidget(), explorer);
      EXPECT_EQ(heldSaid(), 1) << vt::Dialogs().ShownTexts().join(" | ").toStdString();
      EXPECT_EQ(explorer->Grid->rowCount(), 0);
      holder.reset();
      // Read again: the teacher narrows the list, then widens it.
      QTest::mouseClick(explorer->CheckBox_Instrument, Qt::LeftButton);
      QTest::mouseClick(explorer->CheckBox_Instrument, Qt::LeftButton);
      ASSERT_EQ(explorer->Grid->rowCount(), 1);
      QTest::mouseClick(explorer->Grid->viewport(), Qt::LeftButton, {},
                        explorer->Grid->visualItemRect(explorer->Grid->item(0, 0)).center());
      explorer->Memo_Comment->setFocus();
      QTest::keyClick(explorer->Memo_Comment, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClicks(explorer->Memo_Comment, " et la suite");
      typed = explorer->Memo_Comment->toPlainText();
      holder = std::make_unique<vt::TBaseHeldByAnotherProgram>(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
      vt::Dialogs().Clear();
      QApplication::clipboard()->clear();
      QTest::mouseClick(explorer->Button_Close, Qt::LeftButton);
    });
    return d.exec();
  });
  vt::ClickButton(window_->ToolButton2);
  vt::Dialogs().SetDialogHandler(nullptr);
  ASSERT_TRUE(ran);
  const QStringList told = vt::Dialogs().ShownTexts();
  ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
  EXPECT_TRUE(told[0].contains("occupée par un autre programme")) << told[0].toStdString();
  EXPECT_TRUE(told[0].endsWith(CommentNotSavedText(false, false))) << told[0].toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), typed);
  holder.reset();
  const auto row = ReadCurriculumRow(db_, "Débutants");
  ASSERT_TRUE(row);
  EXPECT_EQ(MemoOfComment(row->Comment), "Un");
}

// Another program holds the curriculum base (the sqlite3 tool inside BEGIN
// EXCLUSIVE): the list of curricula and a comment's save each try the base
// one moment, counted in SQLite's looks rather than timed, then say at once
// who holds it and the way on; the list says it could not be read rather
// than showing no curriculum; the next try, the base free, does the work.
TEST_F(CadreDirWindow, TheCurriculaListAndACommentOverAHeldBaseSaySoAndWorkAtTheNextTry) {
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"21%Lecture"}, {}, "Piano\r\n", "Un\r\n"));
  TForm_ShemaExplor& explorer = *window_->ShemaExplor;
  explorer.show();
  const auto editComment = [&] {
    explorer.RefreshList();
    explorer.Grid->selectRow(0);
    explorer.Memo_Comment->selectAll();
    QTest::keyClicks(explorer.Memo_Comment, "Deux");
  };
  const struct {
    const char* action;
    std::function<void()> prepare;  // with the base free
    std::function<bool()> done;
  } cases[] = {
      {"the list", nullptr, [&] { return explorer.Grid->rowCount() == 1; }},
      {"a comment's save", editComment,
       [&] {
         const auto row = ReadCurriculumRow(db_, "Débutants");
         return row && MemoOfComment(row->Comment) == "Deux";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    if (c.prepare) c.prepare();
    QApplication::processEvents();
    {
      vt::TBaseHeldByAnotherProgram holder(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
      vt::Dialogs().Clear();
      ResetBaseHeldLooksForTesting();
      explorer.RefreshList();
      const TBaseHeldLooks looks = BaseHeldLooksForTesting();
      EXPECT_GE(looks.statements, 1);
      EXPECT_LE(looks.looks, BaseHeldLooksWithin(kInterfaceBaseWaitMs) + looks.statements - 1);
      const QStringList shown = vt::Dialogs().ShownTexts();
      ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
      EXPECT_TRUE(shown[0].contains("occupée par un autre programme") && shown[0].contains("réessayez"))
          << shown[0].toStdString();
      EXPECT_EQ(explorer.Grid->rowCount(), 0);
      ASSERT_NE(explorer.Label_ListNote, nullptr);
      EXPECT_TRUE(explorer.Label_ListNote->isVisible());
      EXPECT_TRUE(explorer.Label_ListNote->text().contains("n'a pas pu être lue")) << explorer.Label_ListNote->text().toStdString();
    }
    QApplication::processEvents();  // the action is over
    vt::Dialogs().Clear();
    if (c.prepare) c.prepare();
    ResetBaseHeldLooksForTesting();
    explorer.RefreshList();
    EXPECT_TRUE(c.done());
    EXPECT_EQ(BaseHeldLooksForTesting().statements, 0);
    EXPECT_FALSE(explorer.Label_ListNote->isVisible());
    EXPECT_TRUE(vt::Dialogs().ShownTexts().isEmpty()) << vt::Dialogs().ShownTexts().join(" | ").toStdString();
  }
  explorer.hide();
}

// A deletion the held base refuses is said once, as a busy base rather than
// a curriculum missing, and the list stays as it was read; once the base is
// free the same click deletes.
TEST_F(CadreDirWindow, ACurriculumsDeletionOverAHeldBaseIsSaidOnceAndTheListStays) {
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"21%Lecture"}, {}, "Piano\r\n", "Un\r\n"));
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Avancés", {"21%Lecture"}, {}, "Piano\r\n", "Deux\r\n"));
  TForm_ShemaExplor& explorer = *window_->ShemaExplor;
  explorer.show();
  QApplication::processEvents();
  ASSERT_EQ(explorer.Grid->rowCount(), 2);
  const auto clickDelete = [&] {
    QTest::mouseClick(explorer.Grid->viewport(), Qt::LeftButton, {},
                      explorer.Grid->visualItemRect(explorer.Grid->item(0, 0)).center());
    vt::Dialogs().QueueAnswer(mrYes);
    vt::ClickButton(explorer.Button_Delete);
  };
  {
    vt::TBaseHeldByAnotherProgram holder(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
    vt::Dialogs().Clear();
    clickDelete();
    const QStringList told = vt::Dialogs().ShownTexts();
    ASSERT_EQ(told.size(), 2) << told.join(" | ").toStdString();  // the question, then why
    EXPECT_TRUE(told[1].contains("occupée par un autre programme")) << told[1].toStdString();
    EXPECT_EQ(explorer.Grid->rowCount(), 2);
    EXPECT_TRUE(!explorer.Label_ListNote || explorer.Label_ListNote->isHidden());
  }
  EXPECT_TRUE(ReadCurriculumRow(db_, "Débutants"));
  vt::Dialogs().Clear();
  clickDelete();
  EXPECT_EQ(vt::Dialogs().ShownTexts().size(), 1) << vt::Dialogs().ShownTexts().join(" | ").toStdString();
  EXPECT_FALSE(ReadCurriculumRow(db_, "Débutants"));
  EXPECT_EQ(explorer.Grid->rowCount(), 1);
  explorer.hide();
}

}  // namespace
}  // namespace vocaris::plancraft
