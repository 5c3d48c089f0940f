// The import-from-base window of the four cycle modules and their import
// commands, over a base another program holds and once it is free again: run
// through the window's own modal loop, as the teacher meets it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "curriculum/cycle_storage.h"
#include "curriculum/testing/sample_cycles.h"
#include "dbstructure/held_base.h"
#include "plancraft/cadre_dir_window.h"
#include "plancraft/dir_panel.h"
#include "plancraft/import_base_form.h"
#include "plancraft/intonation_commands.h"
#include "plancraft/melody_commands.h"
#include "plancraft/testing/editor_driver.h"
#include "shell/testing/base_holder.h"

namespace vocaris::plancraft {
namespace {

namespace vt = vocaris::testing;

class ImportFromBase : public vt::TEditorWindowTest {
protected:
  ImportFromBase() : TEditorWindowTest({QSize(1100, 800)}) {}
  void TearDown() override {
    vt::Dialogs().SetDialogHandler(nullptr);
    vt::TEditorWindowTest::TearDown();
  }

  struct Module {
    const char* name;
    TExchangeCycle (*sample)();
    std::function<QAbstractButton*(TForm_CadreDir&)> importButton;
  };
  static std::vector<Module> Modules() {
    return {
        {"intervals", vt::Quintes, [](TForm_CadreDir& w) { return w.ToolButton15; }},
        {"intonation", vt::LectureSol, [](TForm_CadreDir& w) { return w.Intonation->ToolButton20; }},
        {"melody", vt::DicteeUn, [](TForm_CadreDir& w) { return w.MeloBars->ToolButton31; }},
        {"rhythm", vt::Noires, [](TForm_CadreDir& w) { return w.ToolButton42; }},
    };
  }

  // Three cycles of the module in the base, "<sample> 1" to "<sample> 3",
  // each with its own comment.
  QStringList StoreThreeCycles(const Module& m) {
    QStringList names;
    for (int i = 1; i <= 3; ++i) {
      const TExchangeCycle cycle = m.sample();
      names << cycle.Name() + QStringLiteral(" %1").arg(i);
      TCycleExtras extras;
      extras.Comment = QStringLiteral("Commentaire %1").arg(i);
      EXPECT_TRUE(data_->Store().InsertCycleRow(cycle, names.back(), extras)) << m.name;
    }
    return names;
  }
  void ChooseModule(int index) {
    window_->ComboBox1->show();
    window_->ComboBox1->setCurrentIndex(index);
    emit window_->ComboBox1->activated(index);
  }

  // Runs the module's "Importer depuis la Base" with the import window in
  // the program's own modal loop; `act` does what the teacher does there,
  // once the window is up. What the boxes said meanwhile is returned.
  QStringList InImportWindow(QAbstractButton* command, std::function<void(TForm2&)> act) {
    vt::Dialogs().Clear();
    int opened = 0;
    vt::Dialogs().SetDialogHandler([&](QDialog& d) {
      ++opened;
      QTimer::singleShot(0, &d, [&] {
        auto* form = dynamic_cast<TForm2*>(QApplication::activeModalWidget());
        if (!form) {
          ADD_FAILURE() << "the import window is not the modal window";
          d.reject();
          return;
        }
        act(*form);
        if (form->isVisible()) {
          ADD_FAILURE() << "the import window stayed open";
          form->reject();
        }
      });
      return d.exec();
    });
    vt::ClickButton(command);
    EXPECT_EQ(opened, 1);
    vt::Dialogs().SetDialogHandler(nullptr);
    EndOfAction();
    return vt::Dialogs().ShownTexts();
  }
  // The teacher's next click is another action: the one that found the base
  // held is over once the program is back in its event loop.
  static void EndOfAction() {
    QElapsedTimer limit;
    limit.start();
    while (BaseFoundHeldInThisAction() && limit.elapsed() < 10000) QTest::qWait(10);
    ASSERT_FALSE(BaseFoundHeldInThisAction());
  }
  static QStringList ListedNames(const TForm2& form) {
    QStringList names;
    for (int r = 0; r < form.Grid->rowCount(); ++r) names << form.Grid->item(r, 0)->text();
    return names;
  }
  static void SelectName(TForm2& form, const QString& name) {
    const int row = static_cast<int>(ListedNames(form).indexOf(name));
    ASSERT_GE(row, 0) << name.toStdString();
    form.Grid->selectRow(row);
  }
  static bool SaidHeld(const QString& text) {
    return text.contains("occupée par un autre programme") && text.contains("réessayez");
  }
};

// In each module: over a held base the list says it could not be read (a
// line over the empty grid and one box, with the way on) and an import
// chosen before the hold says it was not imported and changes nothing; once
// the base is free the same click lists the three cycles and imports the
// chosen one with its comment.
TEST_F(ImportFromBase, EachModuleSaysAHeldBaseOnceAndWorksOnceItIsFree) {
  const std::vector<Module> modules = Modules();
  std::vector<QStringList> stored;
  for (const Module& m : modules) stored.push_back(StoreThreeCycles(m));
  for (size_t k = 0; k < modules.size(); ++k) {
    const Module& m = modules[k];
    const QStringList& names = stored[k];
    SCOPED_TRACE(m.name);
    ChooseModule(static_cast<int>(k));
    ASSERT_FALSE(window_->CyclePanel);
    QAbstractButton* command = m.importButton(*window_);
    std::optional<vt::TBaseHeldByAnotherProgram> holder;

    // The list over the held base.
    holder.emplace(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
    QStringList said = InImportWindow(command, [&](TForm2& form) {
      if (k == 0) Shot(&form, "plancraft_import_list_unread");
      EXPECT_EQ(form.Grid->rowCount(), 0);
      EXPECT_FALSE(form.ListRead());
      ASSERT_NE(form.Label_ListNote, nullptr);
      EXPECT_TRUE(form.Label_ListNote->isVisible());
      EXPECT_TRUE(form.Label_ListNote->text().contains("La liste des cycles n'a pas pu être lue"));
      EXPECT_TRUE(SaidHeld(form.Label_ListNote->text())) << form.Label_ListNote->text().toStdString();
      EXPECT_FALSE(form.Button_Import->isEnabled());
      vt::ClickButton(form.Button_Abort);
    });
    EXPECT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(SaidHeld(said.value(0))) << said.value(0).toStdString();
    EXPECT_FALSE(window_->CyclePanel);
    holder.reset();

    // A cycle chosen while the base was free, imported once it is held.
    said = InImportWindow(command, [&](TForm2& form) {
      EXPECT_EQ(ListedNames(form), names);
      SelectName(form, names[1]);
      holder.emplace(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
      vt::ClickButton(form.Button_Import);
    });
    EXPECT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(said.value(0).contains("« " + names[1] + " » n'a pas été importé")) << said.value(0).toStdString();
    EXPECT_TRUE(SaidHeld(said.value(0))) << said.value(0).toStdString();
    EXPECT_FALSE(window_->CyclePanel);
    holder.reset();

    // Free: every cycle listed, the chosen one imported.
    said = InImportWindow(command, [&](TForm2& form) {
      EXPECT_TRUE(form.ListRead());
      EXPECT_TRUE(!form.Label_ListNote || !form.Label_ListNote->isVisible());
      EXPECT_EQ(ListedNames(form), names);
      SelectName(form, names[1]);
      vt::ClickButton(form.Button_Import);
    });
    EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
    ASSERT_TRUE(window_->CyclePanel);
    EXPECT_EQ(window_->CyclePanel->CycleName, names[1]);
    EXPECT_EQ(window_->CyclePanel->State, TDirPanel::StateStored);
    EXPECT_EQ(window_->CycleComment, QStringList{"Commentaire 2"});
  }
}

// A read that fails for another reason than a hold is said too, without
// claiming a busy base: a list the base cannot give, and a chosen cycle that
// is gone by the time it is imported.
TEST_F(ImportFromBase, AReadFailingOtherwiseIsSaidNotShownAsNothing) {
  const Module m = Modules()[0];
  const QStringList names = StoreThreeCycles(m);
  ChooseModule(0);
  QAbstractButton* command = m.importButton(*window_);
  QSqlQuery q(db_);

  ASSERT_TRUE(q.exec("ALTER TABLE ShemInter RENAME TO ShemInterAway"));
  QStringList said = InImportWindow(command, [](TForm2& form) {
    EXPECT_EQ(form.Grid->rowCount(), 0);
    EXPECT_FALSE(form.ListRead());
    ASSERT_NE(form.Label_ListNote, nullptr);
    EXPECT_TRUE(form.Label_ListNote->isVisible());
    const QString note = form.Label_ListNote->text();
    EXPECT_TRUE(note.contains("La liste des cycles n'a pas pu être lue")) << note.toStdString();
    EXPECT_FALSE(note.contains("occupée")) << note.toStdString();
    vt::ClickButton(form.Button_Abort);
  });
  EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
  ASSERT_TRUE(q.exec("ALTER TABLE ShemInterAway RENAME TO ShemInter"));

  said = InImportWindow(command, [&](TForm2& form) {
    EXPECT_EQ(ListedNames(form), names);
    EXPECT_FALSE(form.Label_ListNote->isVisible());
    SelectName(form, names[2]);
    QSqlQuery gone(db_);
    EXPECT_TRUE(gone.exec("DELETE FROM ShemInter WHERE Nom = 'Quintes 3'"));
    vt::ClickButton(form.Button_Import);
  });
  ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
  EXPECT_TRUE(said[0].contains("« Quintes 3 » n'a pas été importé")) << said[0].toStdString();
  EXPECT_FALSE(said[0].contains("occupée")) << said[0].toStdString();
  EXPECT_FALSE(window_->CyclePanel);
}

// The window's own reads and writes over a held base. A cycle chosen there
// keeps showing the curricula that use it, rather than none (which would
// offer its deletion). A deletion says the base is busy, once, rather than
// that the cycle is missing, and deletes nothing; the base free, the same
// click deletes it.
TEST_F(ImportFromBase, ChoosingAndDeletingOverAHeldBaseSayItOnceAndWorkOnceFree) {
  const Module m = Modules()[3];
  const QStringList names = StoreThreeCycles(m);
  ASSERT_TRUE(vt::InsertCurriculum(db_, "Débutants", {"40%" + names[1]}));
  QSqlQuery q(db_);
  q.prepare("UPDATE ShemRythmo SET Client = ? WHERE Nom = ?");
  q.addBindValue("Débutants");
  q.addBindValue(names[1]);
  ASSERT_TRUE(q.exec());
  ChooseModule(3);
  QAbstractButton* command = m.importButton(*window_);
  std::optional<vt::TBaseHeldByAnotherProgram> holder;

  QStringList said = InImportWindow(command, [&](TForm2& form) {
    SelectName(form, names[0]);
    holder.emplace(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
    SelectName(form, names[1]);
    EXPECT_EQ(form.DBRichEdit1->toPlainText(), "Débutants");
    EXPECT_FALSE(form.Button_DelFrame->isEnabled());
    vt::ClickButton(form.Button_Abort);
  });
  EXPECT_EQ(said.size(), 1) << said.join(" | ").toStdString();
  EXPECT_TRUE(SaidHeld(said.value(0))) << said.value(0).toStdString();
  holder.reset();

  said = InImportWindow(command, [&](TForm2& form) {
    SelectName(form, names[0]);
    holder.emplace(vt::TestBaseFolder(), "ShemaBase/SchemaBase.abs");
    vt::ClickButton(form.Button_DelFrame);
    EXPECT_EQ(ListedNames(form), names);
    vt::ClickButton(form.Button_Abort);
  });
  EXPECT_EQ(said.size(), 1) << said.join(" | ").toStdString();
  EXPECT_TRUE(SaidHeld(said.value(0))) << said.value(0).toStdString();
  holder.reset();
  EXPECT_TRUE(CycleExists(db_, 3, names[0]));

  said = InImportWindow(command, [&](TForm2& form) {
    SelectName(form, names[0]);
    vt::ClickButton(form.Button_DelFrame);
    EXPECT_EQ(ListedNames(form), names.mid(1));
    vt::ClickButton(form.Button_Abort);
  });
  EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
  EXPECT_FALSE(CycleExists(db_, 3, names[0]));
}

}  // namespace
}  // namespace vocaris::plancraft
