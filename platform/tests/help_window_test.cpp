// The help window through what a reader does: topics opened by the
// programs, links, back and forward, contents, the search, printing, the
// other language, and what cannot be shown.

#include <gtest/gtest.h>

#include <QPainter>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QAction>

#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/testing/help_pages.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::ClickHelpLink;
using testing::Dialogs;
using testing::WriteHelpPage;

const QString kFrench = QStringLiteral("Vocaris.chm");
const QString kEnglish = QStringLiteral("Vocaris_eng.chm");

// Two languages; one page serves topics 12 and 31 (the build copies a page
// under each of its numbers).
void WriteFixtureHelp() {
  const QByteArray contents =
      "<html><head><title>Sommaire</title></head><body><h1>Sommaire</h1>"
      "<p><a href=\"12.html\">Les intervalles</a></p><p><a href=\"40.html\">Le rythme</a></p></body></html>";
  const QByteArray intervals =
      "<html><head><title>Les intervalles</title></head><body><h1>Les intervalles</h1>"
      "<p>Une tierce majeure compte quatre demi-tons.</p>"
      "<p><a href=\"index.html\">Retour au sommaire</a> <a href=\"absent.html\">Page perdue</a> "
      "<a href=\"file:///etc/hostname\">Hors de l'aide</a> <a href=\"vocarmid:Asc1?0706000\">Écouter</a> "
      "<a href=\"inconnu:rien\">Lien inconnu</a></p></body></html>";
  const QByteArray rhythm =
      "<html><head><title>Le rythme</title></head><body><h1>Le rythme</h1>"
      "<p>La durée d'une noire pointée vaut trois croches.</p></body></html>";
  ASSERT_TRUE(WriteHelpPage(kFrench, "index.html", contents));
  ASSERT_TRUE(WriteHelpPage(kFrench, "12.html", intervals));
  ASSERT_TRUE(WriteHelpPage(kFrench, "31.html", intervals));
  ASSERT_TRUE(WriteHelpPage(kFrench, "40.html", rhythm));
  ASSERT_TRUE(WriteHelpPage(kEnglish, "index.html",
                            "<html><head><title>Contents</title></head><body><a href=\"12.html\">Intervals</a>"
                            "</body></html>"));
  ASSERT_TRUE(WriteHelpPage(kEnglish, "12.html",
                            "<html><head><title>Intervals</title></head><body><p>A major third spans four "
                            "semitones.</p></body></html>"));
}

int HelpWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("HelpWindow")) ++n;
  return n;
}

// Takes the addresses meant for the desktop's programs.
class TDesktopStandIn : public QObject {
  Q_OBJECT
public:
  QList<QUrl> asked;
  Q_INVOKABLE void open(const QUrl& url) { asked.append(url); }
};

QString PageName(const THelpWindow& w) { return QFileInfo(w.Page()).fileName(); }

class HelpWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteFixtureHelp());
    Dialogs().Clear();
  }
  void TearDown() override {
    delete THelpWindow::Current();
    SetHelpLinkHandler(QStringLiteral("vocarmid"), {});
  }
};

TEST_F(HelpWindowTest, OneWindowPerProgramShowsEachTopicAndTheReaderMovesThroughIt) {
  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(PageName(*w), "12.html");
  EXPECT_EQ(w->windowTitle(), "Aide de Vocaris - Les intervalles");
  EXPECT_EQ(w->BackAction->text(), "Précédent");

  // A topic without a page opens the contents, in the same window.
  ASSERT_TRUE(OpenHelpPage(kFrench, 99));
  EXPECT_EQ(THelpWindow::Current(), w);
  EXPECT_EQ(HelpWindows(), 1);
  EXPECT_EQ(PageName(*w), "index.html");

  // A link, then back, forward and the contents.
  ASSERT_TRUE(ClickHelpLink(*w, "Le rythme"));
  EXPECT_EQ(PageName(*w), "40.html");
  EXPECT_TRUE(w->BackAction->isEnabled());
  w->BackAction->trigger();
  EXPECT_EQ(PageName(*w), "index.html");
  EXPECT_TRUE(w->ForwardAction->isEnabled());
  w->ForwardAction->trigger();
  EXPECT_EQ(PageName(*w), "40.html");
  w->ContentsAction->trigger();
  EXPECT_EQ(PageName(*w), "index.html");
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());

  // Closed, the next topic makes a new window.
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(THelpWindow::Current(), nullptr);
  ASSERT_TRUE(OpenHelpPage(kFrench, 31));
  EXPECT_EQ(HelpWindows(), 1);
}

TEST_F(HelpWindowTest, SearchFindsPagesOfTheCurrentLanguageHoldingEveryWord) {
  ASSERT_TRUE(OpenHelpPage(kFrench, 0));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* words;
    QStringList pages;  // file names; the page of topics 12 and 31 once
  } cases[] = {
      {"tierce", {"12.html"}},
      {"TIERCE majeure", {"12.html"}},
      {"duree", {"40.html"}},     // accents ignored in the words...
      {"Croches", {"40.html"}},   // ...and in the pages, case too
      {"tierce croches", {}},     // every word on one page
      {"sommaire", {"index.html", "12.html"}},
      {"semitones", {}},          // an English page is not searched in French
  };
  for (const auto& c : cases) {
    QStringList names;
    for (const QString& p : w->Search(QString::fromUtf8(c.words))) names.append(QFileInfo(p).fileName());
    EXPECT_EQ(names, c.pages) << c.words;
    EXPECT_EQ(w->Results->count(), c.pages.size()) << c.words;
  }
  EXPECT_EQ(w->ResultsLabel->text(), "Aucune page ne contient « semitones ».");

  // Typed and asked for as a reader does; a result opens its page.
  w->SearchEdit->setText("noire pointée");
  w->SearchButton->click();
  ASSERT_EQ(w->Results->count(), 1);
  EXPECT_EQ(w->Results->item(0)->text(), "Le rythme");
  emit w->Results->itemClicked(w->Results->item(0));
  EXPECT_EQ(PageName(*w), "40.html");

  // In English, the English pages.
  ASSERT_TRUE(OpenHelpPage(kEnglish, 12));
  EXPECT_EQ(w->Search("semitones").size(), 1);
  EXPECT_TRUE(w->Search("tierce").isEmpty());
}

TEST_F(HelpWindowTest, WhatCannotBeShownIsSaidInABox) {
  // No help installed at all: a box, no window.
  EXPECT_FALSE(OpenHelpPage(QStringLiteral("Sonoprobe.chm"), 3));
  ASSERT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith("L'aide ne peut pas être affichée")) << qPrintable(Dialogs().ShownTexts()[0]);
  EXPECT_EQ(THelpWindow::Current(), nullptr);

  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  SetHelpLinkHandler(QStringLiteral("vocarmid"), [](const QUrl&) { return false; });
  const struct {
    const char* link;
    const char* box;
  } cases[] = {
      {"Page perdue", "Cette page de l'aide ne peut pas être affichée"},
      {"Hors de l'aide", "Cette page de l'aide ne peut pas être affichée"},
      {"Écouter", "Cet exemple ne peut pas être joué."},
      {"Lien inconnu", "Ce lien de l'aide ne peut pas être suivi"},
  };
  for (const auto& c : cases) {
    Dialogs().Clear();
    ASSERT_TRUE(ClickHelpLink(*w, QString::fromUtf8(c.link))) << c.link;
    ASSERT_EQ(Dialogs().ShownTexts().size(), 1) << c.link;
    EXPECT_TRUE(Dialogs().ShownTexts()[0].startsWith(QString::fromUtf8(c.box))) << qPrintable(Dialogs().ShownTexts()[0]);
    EXPECT_EQ(PageName(*w), "12.html") << c.link;  // the page stays
  }

  // A page that went away since the window opened.
  Dialogs().Clear();
  QFile::remove(HelpFolder(kFrench) + "/40.html");
  w->ContentsAction->trigger();
  ASSERT_TRUE(ClickHelpLink(*w, "Le rythme"));
  EXPECT_EQ(Dialogs().ShownTexts().size(), 1);
  EXPECT_EQ(PageName(*w), "index.html");
}

TEST_F(HelpWindowTest, TheWindowFollowsTheInterfaceLanguage) {
  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  FollowHelpFile(kEnglish);
  EXPECT_EQ(w->HelpFile(), kEnglish);
  EXPECT_EQ(w->Page(), HelpFolder(kEnglish) + "/12.html");
  EXPECT_EQ(w->windowTitle(), "Vocaris Help - Intervals");
  EXPECT_EQ(w->ContentsAction->text(), "Contents");
  EXPECT_EQ(w->SearchButton->text(), "Search");

  // A topic the other language lacks shows its contents.
  FollowHelpFile(kFrench);
  ASSERT_TRUE(OpenHelpPage(kFrench, 40));
  FollowHelpFile(kEnglish);
  EXPECT_EQ(w->Page(), HelpFolder(kEnglish) + "/index.html");

  // Another program's help is not a language of this one.
  ASSERT_TRUE(WriteHelpPage(QStringLiteral("Plancraft.chm"), "index.html", "<p>Plancraft</p>"));
  FollowHelpFile(QStringLiteral("Plancraft.chm"));
  EXPECT_EQ(w->HelpFile(), kEnglish);
}

TEST_F(HelpWindowTest, NoDesktopProgramIsAskedForAnything) {
  // Every address the desktop would be asked to open comes here instead.
  TDesktopStandIn desktop;
  for (const char* scheme : {"file", "vocarmid", "http", "https"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "");
  QList<QUrl> played;
  SetHelpLinkHandler(QStringLiteral("vocarmid"), [&](const QUrl& link) {
    played.append(link);
    return true;
  });

  EXPECT_TRUE(OpenHelpPage(kFrench, 12));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ClickHelpLink(*w, "Écouter"));
  EXPECT_TRUE(ClickHelpLink(*w, "Retour au sommaire"));
  EXPECT_TRUE(OpenHelpPage(kEnglish, 12));

  qputenv("PATH", path);
  for (const char* scheme : {"file", "vocarmid", "http", "https"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  EXPECT_TRUE(desktop.asked.isEmpty());
  EXPECT_EQ(played, (QList<QUrl>{QUrl("vocarmid:Asc1?0706000")}));
  EXPECT_EQ(PageName(*w), "12.html");
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());
}

TEST_F(HelpWindowTest, HelpAskedFromAModalDialogIsNotBlockedByIt) {
  QDialog dialog;
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  QPointer<THelpWindow> w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  // One of the dialog's windows, which its modality leaves free.
  EXPECT_EQ(w->parentWidget(), &dialog);
  EXPECT_TRUE(w->isWindow());
  EXPECT_TRUE(w->isVisible());
  dialog.done(QDialog::Accepted);
  ASSERT_NE(w, nullptr);  // the help outlives the dialog
  EXPECT_EQ(w->parentWidget(), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(PageName(*w), "12.html");
}

// The same from a modal window that is no dialog, which its program then
// closes and deletes: the help is not deleted with it.
TEST_F(HelpWindowTest, HelpAskedFromAModalWindowOutlivesItsDeletion) {
  auto* modal = new QWidget(nullptr, Qt::Window);
  modal->setWindowModality(Qt::ApplicationModal);
  modal->show();
  ASSERT_EQ(QApplication::activeModalWidget(), modal);
  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  QPointer<THelpWindow> w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), modal);
  modal->close();
  delete modal;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(PageName(*w), "12.html");
}

// A page names files outside its help in every way a page can: an absolute
// path, `../`, a file address and a link in the help folder pointing out.
// Nothing of them is shown nor searched; what the help holds still shows.
TEST_F(HelpWindowTest, APageShowsOnlyWhatItsHelpFolderHolds) {
  const QString help = HelpFolder(kFrench);
  const QString outside = testing::TestRoot() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(QDir().mkpath(help + "/img"));
  const auto writeImage = [](const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image.save(path, "PNG");
  };
  ASSERT_TRUE(writeImage(help + "/img/inside.png", QSize(6, 4)));
  ASSERT_TRUE(writeImage(outside + "/secret.png", QSize(7, 5)));
  ASSERT_TRUE(WriteHelpPage(kFrench, "inside.css", ".in { color: #0000ff; }"));
  {
    QFile css(outside + "/secret.css");
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write(".out { color: #ff0000; }");
    QFile page(outside + "/secret.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Secret</title></head><body><p>confidentiel</p></body></html>");
  }
  QFile::remove(help + "/link.png");
  QFile::remove(help + "/link.css");
  QFile::remove(help + "/88.html");
  ASSERT_TRUE(QFile::link(outside + "/secret.png", help + "/link.png"));
  ASSERT_TRUE(QFile::link(outside + "/secret.css", help + "/link.css"));
  ASSERT_TRUE(QFile::link(outside + "/secret.html", help + "/88.html"));

  const QString relative = QDir(help).relativeFilePath(outside);  // "../../outside" or so
  ASSERT_TRUE(relative.startsWith("../"));
  const struct {
    const char* way;
    QString src;
  } outsiders[] = {
      {"absolute path", outside + "/secret"},
      {"../", relative + "/secret"},
      {"file address", QUrl::fromLocalFile(outside + "/secret").toString()},
      {"link in the folder", "link"},
  };
  QByteArray html = "<html><head><title>Ressources</title>"
                    "<link rel=\"stylesheet\" type=\"text/css\" href=\"inside.css\">";
  for (const auto& o : outsiders)
    html += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + o.src.toUtf8() + ".css\">";
  html += "</head><body><p class=\"in\">dedans</p><p class=\"out\">dehors</p><p><img src=\"img/inside.png\">";
  for (const auto& o : outsiders) html += "<img src=\"" + o.src.toUtf8() + ".png\">";
  html += "</p></body></html>";
  ASSERT_TRUE(WriteHelpPage(kFrench, "77.html", html));

  ASSERT_TRUE(OpenHelpPage(kFrench, 77));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(PageName(*w), "77.html");
  w->Browser->viewport()->repaint();  // lays the page out, its images loaded
  QTextDocument* doc = w->Browser->document();
  const auto colourOf = [&](const char* text) {
    const QTextCursor found = doc->find(QString::fromLatin1(text));
    return found.isNull() ? QString() : found.charFormat().foreground().color().name();
  };
  EXPECT_EQ(colourOf("dedans"), "#0000ff");
  EXPECT_NE(colourOf("dehors"), "#ff0000") << "a stylesheet from outside the help was read";

  const auto image = [&](const QString& src) { return doc->resource(QTextDocument::ImageResource, QUrl(src)); };
  const QVariant inside = image("img/inside.png");
  ASSERT_EQ(inside.userType(), QMetaType::QPixmap);
  EXPECT_EQ(inside.value<QPixmap>().size(), QSize(6, 4));
  for (const auto& o : outsiders) {
    const QVariant got = image(o.src + ".png");
    QImage shown;
    if (got.userType() == QMetaType::QPixmap) shown = got.value<QPixmap>().toImage();
    else if (got.userType() == QMetaType::QImage) shown = got.value<QImage>();
    else shown = QImage::fromData(got.toByteArray());
    EXPECT_FALSE(shown.isNull()) << o.way << ": a refusal shows a mark of its own";
    EXPECT_NE(shown.size(), QSize(7, 5)) << o.way;
  }

  // A page linked in from outside is not searched.
  EXPECT_TRUE(w->Search("confidentiel").isEmpty());
  EXPECT_EQ(w->Search("dedans").size(), 1);
  EXPECT_TRUE(Dialogs().ShownTexts().isEmpty());
}

// A refused or missing image is not then read by its raw name, relative to
// the working folder: a magenta picture waits there under every name the
// page uses, and none of it is shown, on screen or in print.
TEST_F(HelpWindowTest, AnImageTheHelpRefusesIsNotReadFromTheWorkingFolder) {
  const QString work = testing::TestRoot() + "/work/a/b";
  ASSERT_TRUE(QDir().mkpath(work + "/pictures"));
  QImage secret(QSize(97, 61), QImage::Format_RGB32);
  secret.fill(QColor(255, 0, 255));
  ASSERT_TRUE(secret.save(work + "/pictures/secret.png", "PNG"));
  ASSERT_TRUE(secret.save(testing::TestRoot() + "/work/secret.png", "PNG"));
  ASSERT_TRUE(WriteHelpPage(kFrench, "79.html",
                            "<html><head><title>Images</title></head><body><p>Images</p>"
                            "<img src=\"pictures/secret.png\"><img src=\"../../secret.png\">"
                            "<img src=\"nonexistent/../pictures/secret.png\"></body></html>"));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work));
  const bool opened = OpenHelpPage(kFrench, 79);
  THelpWindow* w = THelpWindow::Current();
  QImage shot;
  if (opened && w) {
    w->resize(700, 500);
    w->show();
    shot = w->Browser->viewport()->grab().toImage();
    w->grab().save(testing::ScreenshotFolder() + "/help_refused_images.png");
    QImage printed(700, 500, QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
      QPainter painter(&printed);
      w->Browser->document()->drawContents(&painter);
    }
    for (const QImage& image : {shot, printed}) {
      int magenta = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) == QColor(255, 0, 255)) ++magenta;
      EXPECT_EQ(magenta, 0) << "an image was read from the working folder";
    }
  }
  QDir::setCurrent(before);
  ASSERT_TRUE(opened);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(shot.isNull());
}

TEST_F(HelpWindowTest, ThePagePrints) {
  ASSERT_TRUE(OpenHelpPage(kFrench, 12));
  THelpWindow* w = THelpWindow::Current();
  ASSERT_NE(w, nullptr);
  const QString pdf = testing::TestRoot() + "/page.pdf";
  Dialogs().SetDialogHandler([&](QDialog& d) {
    auto* print = dynamic_cast<QPrintDialog*>(&d);
    if (print == nullptr) return int(QDialog::Rejected);
    print->printer()->setOutputFormat(QPrinter::PdfFormat);
    print->printer()->setOutputFileName(pdf);
    return int(QDialog::Accepted);
  });
  w->PrintAction->trigger();
  Dialogs().SetDialogHandler({});
  EXPECT_EQ(Dialogs().DialogCount(), 1);
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

}  // namespace
}  // namespace vocaris

#include "help_window_test.moc"
