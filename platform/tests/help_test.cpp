/*
 * Checks how help pages, popups and web addresses are resolved, by comparing what the help
 * functions return with the requests a THelpRecorder collects while it is alive. A recorder
 * therefore has to exist before the call under test, and is cleared between table cases so that
 * earlier requests do not count. The Help tests that need pages write small ones under the test
 * folders first; the BuiltHelp test reads the built help instead and follows the links in its
 * pages.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/help.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Creates the missing parent folders first: section(0, -2) drops the last part, so "/a/b/12.html"
// gives "/a/b". An existing file is overwritten. A failed ASSERT leaves only this helper, not the
// test that called it.
void WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(path.section('/', 0, -2));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

TEST(Help, TopicPagesAreLookedUpBesideTheProgramPerHelpFile) {
  const QString help = testing::TestProgramFolder() + "/help";
  WriteFile(help + "/Vocaris/12.html", "<p>fr</p>");
  WriteFile(help + "/Vocaris_eng/index.html", "<p>en</p>");
  THelpRecorder recorder;

  // An empty page means that the call must return false and record nothing. Vocaris gets no
  // index.html here, so topic 13 has no contents page to fall back on, while topic 12 of
  // Vocaris_eng does.
  const struct {
    const char* file;
    int topic;
    QString page;
  } cases[] = {{"Vocaris.chm", 12, help + "/Vocaris/12.html"},
               {"Vocaris_eng.chm", 0, help + "/Vocaris_eng/index.html"},
               {"Vocaris_eng.chm", 12, help + "/Vocaris_eng/index.html"},  // no page: the contents
               {"Vocaris.chm", 13, {}},
               {"Vocaris.chm", -1, {}},
               {"", 12, {}}};
  for (const auto& c : cases) {
    recorder.Clear();
    EXPECT_EQ(OpenHelpPage(c.file, c.topic), !c.page.isEmpty()) << c.file << " " << c.topic;
    if (c.page.isEmpty())
      EXPECT_TRUE(recorder.Requests().isEmpty());
    else
      EXPECT_EQ(recorder.Requests(), (QList<THelpRequest>{{THelpRequest::Page, c.page}}));
  }
}

// A program's page without a topic number is opened by its name; a name
// that would lead out of the help folder finds nothing.
TEST(Help, NamedPagesAreLookedUpInTheHelpFolderOnly) {
  const QString help = testing::TestProgramFolder() + "/help";
  WriteFile(help + "/Vocaris/index.html", "<p>sommaire</p>");
  WriteFile(help + "/Vocaris/sonoprobe.html", "<p>fr</p>");
  // This file really exists where "../secret" would lead, so an empty result shows that the name
  // was refused, not that the page was absent.
  WriteFile(help + "/secret.html", "<p>outside</p>");
  THelpRecorder recorder;
  const struct {
    const char* name;
    QString page;  // what HelpNamedPage finds
  } cases[] = {{"sonoprobe", help + "/Vocaris/sonoprobe.html"},
               {"absent", {}},
               {"../secret", {}},
               {"/etc/passwd", {}},
               {"sonoprobe.html", {}},
               {"", {}}};
  for (const auto& c : cases) {
    // The two functions differ on a miss: HelpNamedPage returns an empty string, while
    // OpenNamedHelpPage still succeeds with the index.html written above.
    EXPECT_EQ(HelpNamedPage("Vocaris.chm", c.name), c.page) << c.name;
    recorder.Clear();
    // What is not found opens the contents.
    EXPECT_TRUE(OpenNamedHelpPage("Vocaris.chm", c.name)) << c.name;
    EXPECT_EQ(recorder.Requests(),
              (QList<THelpRequest>{{THelpRequest::Page, c.page.isEmpty() ? help + "/Vocaris/index.html" : c.page}}))
        << c.name;
  }
  recorder.Clear();
  EXPECT_FALSE(OpenNamedHelpPage("Nowhere.chm", "sonoprobe"));  // that help is not installed
  EXPECT_TRUE(recorder.Requests().isEmpty());
}

TEST(Help, PagesInTheCurrentFolderAreNotUsed) {
  const QString elsewhere = testing::TestRoot() + "/elsewhere";
  WriteFile(elsewhere + "/help/Vocaris/5.html", "x");
  const QString saved = QDir::currentPath();
  // The current folder belongs to the whole process, so it is put back straight after the call.
  // The check in between is an EXPECT, which lets the restore run even when it fails.
  QDir::setCurrent(elsewhere);
  THelpRecorder recorder;
  // A lookup relative to the current folder would find 5.html. The false result also needs a
  // program folder without Vocaris/index.html, which would be opened instead.
  EXPECT_FALSE(OpenHelpPage("Vocaris.chm", 5));
  QDir::setCurrent(saved);
  EXPECT_TRUE(recorder.Requests().isEmpty());
}

TEST(Help, PopupShowsTheContextTextOrNothing) {
  WriteFile(testing::TestProgramFolder() + "/help/Vocaris/popup/40.txt", "  Joue la note de référence.\n");
  THelpRecorder recorder;
  EXPECT_TRUE(ShowHelpPopup("Vocaris.chm", 40, QPoint(10, 10)));
  // Neither a missing context nor a help file without popup texts falls back to anything, and
  // neither leaves a request in the list compared below.
  EXPECT_FALSE(ShowHelpPopup("Vocaris.chm", 41, QPoint(10, 10)));
  EXPECT_FALSE(ShowHelpPopup("Vocaris_eng.chm", 40, QPoint(10, 10)));
  CloseHelpPopup();
  // The text is expected without the leading spaces and the newline that the file holds.
  EXPECT_EQ(recorder.Requests(), (QList<THelpRequest>{{THelpRequest::Popup, "Joue la note de référence."},
                                                      {THelpRequest::ClosePopup, {}}}));
}

TEST(Help, AddressesAreRecordedAndEmptyOnesRefused) {
  THelpRecorder recorder;
  EXPECT_TRUE(OpenExternalAddress("https://example.org/vocaris"));
  EXPECT_TRUE(OpenExternalAddress("www.example.org"));
  EXPECT_FALSE(OpenExternalAddress("   "));
  // Two requests from three calls: the blank address left none. It is an ASSERT because the next
  // lines index the list.
  ASSERT_EQ(recorder.Requests().size(), 2);
  EXPECT_EQ(recorder.Requests()[0].target, "https://example.org/vocaris");
  EXPECT_EQ(recorder.Requests()[1].target, "http://www.example.org");
}

TEST(Help, RecordersNestAndRestore) {
  THelpRecorder outer;
  {
    THelpRecorder inner;
    OpenExternalAddress("https://a.example");
    EXPECT_EQ(inner.Requests().size(), 1);
  }
  OpenExternalAddress("https://b.example");
  // A single entry shows that the first address went to the inner recorder alone, and that the
  // outer one took over again once the inner was destroyed.
  ASSERT_EQ(outer.Requests().size(), 1);
  EXPECT_EQ(outer.Requests()[0].target, "https://b.example");
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The help built beside the programs: both languages hold the contents page,
// a page for the help contexts the windows open, and every link of every
// page leads to a page that is there.
TEST(BuiltHelp, BothLanguagesHaveTheWindowsPagesAndNoBrokenLink) {
  const QString bin = testing::BuildBinFolder();
  // The environment is shared by the whole process, so the old value is kept and put back at the
  // end.
  const QByteArray saved = qgetenv("VOCARIS_PROGRAM_DIR");
  qputenv("VOCARIS_PROGRAM_DIR", bin.toLocal8Bit());
  THelpRecorder recorder;
  const int contexts[] = {11, 12, 16, 17, 18, 19, 21, 41, 42, 64, 65, 213, 218, 261, 310, 318, 510, 3000};
  for (const char* file : {"Vocaris.chm", "Vocaris_eng.chm"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(HelpPresent(file));
    for (int context : contexts) EXPECT_FALSE(HelpTopicPage(file, context).isEmpty()) << context;
    // A context without a page of its own opens the contents.
    recorder.Clear();
    EXPECT_TRUE(OpenHelpPage(file, 9999));
    ASSERT_EQ(recorder.Requests().size(), 1);
    EXPECT_TRUE(recorder.Requests()[0].target.endsWith("/index.html"));

    const QDir folder(HelpFolder(file));
    // Captures the value between the quotes, such as 12.html; a value holding a '#' does not match
    // and is passed over.
    const QRegularExpression link(R"re(href="([^"#]+)")re");
    for (const QString& name : folder.entryList({"*.html"})) {
      QFile page(folder.filePath(name));
      ASSERT_TRUE(page.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(page.readAll());
      EXPECT_TRUE(text.contains("<h1>")) << name.toStdString();
      for (auto m = link.globalMatch(text); m.hasNext();) {
        const QString target = m.next().captured(1);
        if (target.startsWith("vocarmid:")) continue;  // an example to play, checked with the help's own tests
        // Targets are resolved against the help folder, which suits the pages listed here since
        // they lie directly in it. Any other scheme would be tested as a file name and fail.
        EXPECT_TRUE(folder.exists(target)) << name.toStdString() << " -> " << target.toStdString();
      }
    }
  }
  qputenv("VOCARIS_PROGRAM_DIR", saved);
}

}  // namespace
}  // namespace vocaris
