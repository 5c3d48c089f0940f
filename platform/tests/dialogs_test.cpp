#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>
#include <optional>

#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/testing/box_lines.h"
#include "platform/testing/screen_fit.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

TEST(Dialogs, ScriptedBoxesRecordAndAnswerWithoutBlocking) {
  auto& script = testing::Dialogs();
  // No answer queued: the box's natural default.
  EXPECT_EQ(MessageDlg("a", DialogType::Confirmation, DialogButton::Yes | DialogButton::No), mrYes);
  EXPECT_EQ(MessageDlg("b", DialogType::Warning, DialogButton::OK | DialogButton::Cancel), mrOk);
  EXPECT_EQ(MessageDlg("c", DialogType::Warning, DialogButton::Cancel | DialogButton::No), mrNo);
  script.QueueAnswer(mrNo);
  EXPECT_EQ(MessageDlg("d", DialogType::Confirmation, DialogButton::Yes | DialogButton::No, "Cap"), mrNo);
  ShowMessage("e");
  Beep();
  Beep();
  EXPECT_EQ(script.ShownTexts(), (QStringList{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(script.Shown()[3].caption, "Cap");
  EXPECT_EQ(script.Beeps(), 2);
}

TEST(Dialogs, OwnDialogsGoToTheHandlerAndAreRejectedByDefault) {
  QDialog dialog;
  EXPECT_EQ(ExecDialog(dialog), QDialog::Rejected);
  testing::Dialogs().SetDialogHandler([](QDialog& d) {
    d.setWindowTitle("seen");
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(ExecDialog(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.windowTitle(), "seen");
  EXPECT_EQ(testing::Dialogs().DialogCount(), 2);
}

TEST(Dialogs, ANestedScriptTakesOverAndGivesBack) {
  {
    TDialogScript inner;
    ShowMessage("inner");
    EXPECT_EQ(inner.ShownTexts(), QStringList{"inner"});
  }
  ShowMessage("outer");
  EXPECT_EQ(testing::Dialogs().ShownTexts(), QStringList{"outer"});
}

// Nobody is there (the desktop session ends): every box is answered at once
// with what does nothing, queued answers and the dialog handler are not used,
// and what was shown reaches the script underneath.
TEST(Dialogs, AnUnattendedScriptAnswersAsNobodyWouldAndHandsOnWhatItSaw) {
  testing::Dialogs().QueueAnswer(mrYes);
  testing::Dialogs().SetDialogHandler([](QDialog&) { return int(QDialog::Accepted); });
  {
    TDialogScript unattended(TDialogScript::Unattended);
    const struct {
      DialogButtons buttons;
      ModalResult answer;
    } boxes[] = {
        {DialogButton::Yes | DialogButton::No, mrNo},
        {DialogButton::Yes | DialogButton::No | DialogButton::Cancel, mrNo},
        {DialogButton::Retry | DialogButton::Cancel, mrCancel},
        {DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore, mrAbort},
        {DialogButton::OK, mrOk},
        {DialogButton::Yes, mrYes},
    };
    for (const auto& box : boxes) EXPECT_EQ(MessageDlg("box", DialogType::Confirmation, box.buttons), box.answer);
    QDialog dialog;
    EXPECT_EQ(ExecDialog(dialog), QDialog::Rejected);
    EXPECT_EQ(unattended.ShownTexts().size(), 6);
  }
  EXPECT_EQ(testing::Dialogs().ShownTexts().size(), 6);
  EXPECT_EQ(testing::Dialogs().DialogCount(), 1);
  // The queued answer is still there for the test.
  EXPECT_EQ(MessageDlg("later", DialogType::Confirmation, DialogButton::Yes | DialogButton::No), mrYes);
}

// A box naming `count` files of a base, as the administration's questions
// do, with its question last.
QString NamingFiles(int count, bool english = false) {
  QStringList lines{english ? "These files of the database have more than one name (hard links, as a quick backup "
                              "made with cp -al or rsync --link-dest gives them):"
                            : "Ces fichiers de la base de données ont plus d'un nom (liens physiques, tels qu'une "
                              "sauvegarde rapide faite par cp -al ou rsync --link-dest en donne) :"};
  for (int i = 0; i < count; ++i)
    lines << QString("   /home/professeur/.local/share/Vocaris/VocarBase/Safe/Save_16-12-2026_01.%1.38/Base.abs")
                 .arg(i, 2, 10, QChar('0'));
  lines << (english ? "The pupils cannot use the database until each of these files has one name."
                    : "Les élèves ne peuvent pas utiliser la base tant que chacun de ces fichiers n'a pas un seul nom.");
  return lines.join('\r') + (english ? "\r\rGive each its own copy now?" : "\r\rDonner maintenant à chacun sa propre copie ?");
}

// The toolkit's own words in French (the boxes' buttons), loaded as a
// program in French loads them, for as long as it lives.
class TFrenchToolkit {
public:
  TFrenchToolkit() {
    loaded_ = translator_.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
              QCoreApplication::installTranslator(&translator_);
  }
  ~TFrenchToolkit() { QCoreApplication::removeTranslator(&translator_); }
  bool Loaded() const { return loaded_; }

private:
  QTranslator translator_;
  bool loaded_ = false;
};

// Whatever the length of its text, the box and its buttons stand on the
// screen (with the window manager's frame), its question stays in view, and
// every line of the text can be read, by scrolling when it must. Its
// buttons speak the language of its text.
TEST(MessageBox, StandsWholeOnTheScreenWhateverTheLengthOfItsText) {
  testing::TProgramFont font;
  const QString paragraph = QString("une phrase de la boîte qui ne finit pas ").repeated(400);
  const QString path = "/home/" + QString("dossier-au-nom-sans-fin-").repeated(12) + "/Base.abs";
  const struct {
    const char* what;
    QString text;
    bool scrolls;
    bool english;
    const char* picture;  // saved from the larger screen
  } texts[] = {
      {"short", "Répertoire invalide", false, false, nullptr},
      {"5 files", NamingFiles(5), false, false, nullptr},
      {"30 files", NamingFiles(30), true, false, nullptr},
      {"300 files", NamingFiles(300), true, false, "message_box_300_files_fr.png"},
      {"300 files in English", NamingFiles(300, true), true, true, "message_box_300_files_en.png"},
      {"one long paragraph", paragraph, true, false, nullptr},
      {"a path wider than the screen", "Le fichier\r" + path + "\rest endommagé.", false, false, nullptr},
  };
  for (const QSize screen : {QSize(1280, 720), QSize(1024, 600)}) {
    TScreenOverride override(screen);
    for (const auto& t : texts) {
      SCOPED_TRACE(QString("%1 on %2×%3").arg(t.what).arg(screen.width()).arg(screen.height()).toStdString());
      std::optional<TFrenchToolkit> french;
      if (!t.english) ASSERT_TRUE(french.emplace().Loaded());
      TMessageBox box({"Vocaris", t.text, DialogType::Confirmation, DialogButton::Yes | DialogButton::No});
      box.show();
      EXPECT_EQ(box.Button(DialogButton::Yes)->text(), t.english ? "&Yes" : "&Oui");
      EXPECT_EQ(box.Button(DialogButton::No)->text(), t.english ? "&No" : "&Non");
      const QSize outer = box.size() + TMessageBox::FrameAllowance();
      EXPECT_TRUE(outer.width() <= screen.width() && outer.height() <= screen.height())
          << outer.width() << "×" << outer.height();
      for (QAbstractButton* button : box.Buttons()->buttons())
        EXPECT_TRUE(box.rect().contains(QRect(button->mapTo(&box, QPoint(0, 0)), button->size())))
            << button->text().toStdString();
      QScrollArea* area = box.TextArea();
      QScrollBar* bar = area->verticalScrollBar();
      EXPECT_EQ(bar->isVisible(), t.scrolls);
      // Every line within reach: the text is whole and as tall as it needs.
      QLabel* text = box.Text();
      EXPECT_GE(text->height(), text->heightForWidth(text->width()));
      EXPECT_GE(bar->maximum() + area->viewport()->height(), text->height());
      // Nothing of it lost or added but the line breaks.
      const QString shown = box.Closing()->isVisible() ? text->text() + "\n\n" + box.Closing()->text() : text->text();
      static const QRegularExpression blanks("\\s+");
      EXPECT_EQ(QString(shown).remove(blanks), QString(t.text).remove(blanks));
      const bool listsFiles = t.text.contains("--link-dest");
      if (listsFiles) {
        // The question is read without scrolling.
        const QLabel* question = t.scrolls ? box.Closing() : text;
        EXPECT_TRUE(question->isVisible());
        EXPECT_TRUE(question->text().endsWith(t.text.mid(t.text.lastIndexOf("\r\r") + 2)));
        EXPECT_TRUE(box.rect().contains(QRect(question->mapTo(&box, QPoint(0, 0)), question->size())));
      }
      // A file of a list stands on one line, not broken at a slash.
      if (listsFiles && !t.scrolls)
        EXPECT_GE(text->width(), QFontMetrics(text->font()).horizontalAdvance(t.text.split('\r')[1]));
      if (t.picture && screen.width() == 1280) {
        QDir().mkpath(testing::ScreenshotFolder());
        EXPECT_TRUE(box.grab().save(testing::ScreenshotFolder() + "/" + t.picture));
      }
      // A short text makes a small box, not one as wide as the screen.
      if (t.text.size() < 40) EXPECT_LT(box.width(), screen.width() / 2);
    }
  }
}

// A box with a word or two stays wide enough for the window manager to
// draw its whole title beside its icon and buttons.
TEST(MessageBox, AShortTextKeepsTheTitleWhole) {
  testing::TProgramFont font;
  for (const QString& title : {QString("AdminVocaris"), QString("Vocaris administration  ***  Version 9.8")}) {
    TMessageBox box({title, "Invalid password", DialogType::Information, DialogButton::OK});
    box.show();
    QFont bold = box.font();
    bold.setBold(true);
    EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(title) + 100) << title.toStdString();
    EXPECT_LT(box.width(), 700);
  }
}

// A box breaks its lines at spaces: a path or an option stays whole on a line
// when it fits one (never cut after its first '/', nor at a hyphen); a path
// wider than the box is cut just before a '/' with its lines as full as they
// can be, and a part of it that no line holds stays whole, to be scrolled.
TEST(MessageBox, BreaksItsLinesAtSpacesAndALongPathOnlyBeforeASlash) {
  testing::TProgramFont font;
  const QString deep = "/home/professeur" + QString("/dossier-de-la-classe").repeated(60) + "/Base.abs";
  const QString unbreakable = "/home/" + QString("dossier-au-nom-sans-fin-").repeated(12) + "/Base.abs";
  // Paths of several lengths, so that the lines end at every place of them
  // and of the sentences around them.
  for (int longer = 0; longer < 40; longer += 3) {
    const QString path =
        "/home/professeur/.local/share/Vocaris/VocarBase" + QString(longer, 'e') + "/Safe/Save_16-12-2026_01.02.38/Base.abs";
    const struct {
      const char* what;
      QString text;
    } texts[] = {
        {"an English refusal", "The restore failed: " + path + ": it is not a readable database\rThe database was not changed."},
        {"a French refusal",
         "La récupération a échoué : " + path + " : ce n'est pas une base de données lisible\rLa base n'a pas été modifiée."},
        {"an option in English",
         "These files of the database have more than one name (hard links, as a quick backup made with cp -al or rsync "
         "--link-dest gives them):\r   " + path + "\rThe pupils cannot use the database until each of these files has one name."},
        {"an option in French",
         "Ces fichiers de la base de données ont plus d'un nom (liens physiques, tels qu'une sauvegarde rapide faite par "
         "cp -al ou rsync --link-dest en donne) :\r   " + path +
             "\rLes élèves ne peuvent pas utiliser la base tant que chacun de ces fichiers n'a pas un seul nom."},
        {"a French quotation",
         "La récupération est faite : la base de Vocaris\r" + path + "\rest celle de la sauvegarde du 16/12/2026 à "
         "01:02:38.\r\r« Annuler la dernière récupération locale » la remet dans l'état où elle était avant la "
         "récupération."},
        {"a path wider than the screen", "The restore failed: " + deep + ": it is not a readable database"},
        {"a folder wider than the screen", "Le fichier\r" + unbreakable + "\rest endommagé."},
    };
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 600), QSize(800, 600)}) {
      TScreenOverride override(screen);
      for (const auto& t : texts) {
        SCOPED_TRACE(QString("%1 (%2 longer) on %3×%4").arg(t.what).arg(longer).arg(screen.width()).arg(screen.height()).toStdString());
        TMessageBox box({"Vocaris", t.text, DialogType::Error, DialogButton::OK});
        box.show();
        ASSERT_FALSE(box.Closing()->isVisible());
        // Only a name no line holds is scrolled across.
        QApplication::processEvents();
        EXPECT_EQ(box.TextArea()->horizontalScrollBar()->isVisible(), t.text.contains(unbreakable));
        testing::ExpectWordsBrokenOnlyWhereReadersExpect(t.text, testing::ShownLines(*box.Text()),
                                                         box.TextArea()->viewport()->width(), box.Text()->font());
      }
    }
  }
}

// Enter gives the box's natural default (No where the caller says so),
// Escape and the close button the answer that does nothing; a box with no
// such answer stays open.
TEST(MessageBox, KeysAndCloseAnswerAsTheCallerExpects) {
  const auto press = [](TMessageBox& box, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &box, &event);
    for (int i = 0; i < 200 && box.isVisible(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  const auto close = [](TMessageBox& box) { box.close(); };
  const struct {
    const char* what;
    DialogButtons buttons;
    std::function<void(TMessageBox&)> act;
    ModalResult answer;  // mrNone: still open
  } cases[] = {
      {"Enter on yes/no", DialogButton::Yes | DialogButton::No, [&](TMessageBox& b) { press(b, Qt::Key_Return); }, mrYes},
      {"Enter on yes/no, no by default", DialogButton::Yes | DialogButton::No | DialogButton::DefaultNo,
       [&](TMessageBox& b) { press(b, Qt::Key_Return); }, mrNo},
      {"Escape on yes/no", DialogButton::Yes | DialogButton::No, [&](TMessageBox& b) { press(b, Qt::Key_Escape); }, mrNo},
      {"Escape on OK/cancel", DialogButton::OK | DialogButton::Cancel,
       [&](TMessageBox& b) { press(b, Qt::Key_Escape); }, mrCancel},
      {"Escape on OK", DialogButton::OK, [&](TMessageBox& b) { press(b, Qt::Key_Escape); }, mrOk},
      {"close on abort/retry/ignore", DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore, close, mrAbort},
      {"close on retry/ignore", DialogButton::Retry | DialogButton::Ignore, close, mrNone},
      {"Escape on retry/ignore", DialogButton::Retry | DialogButton::Ignore,
       [&](TMessageBox& b) { press(b, Qt::Key_Escape); }, mrNone},
      {"a click on ignore", DialogButton::Retry | DialogButton::Ignore,
       [](TMessageBox& b) { b.Button(DialogButton::Ignore)->click(); }, mrIgnore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMessageBox box({"", "Continuer ?", DialogType::Confirmation, c.buttons});
    box.show();
    box.activateWindow();
    QApplication::processEvents();
    c.act(box);
    EXPECT_EQ(box.isVisible(), c.answer == mrNone);
    if (c.answer != mrNone) EXPECT_EQ(box.Answer(), c.answer);
  }
}

}  // namespace
}  // namespace vocaris
