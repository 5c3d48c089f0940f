#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/help.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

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

  const struct {
    const char* file;
    int topic;
    QString page;
  } cases[] = {{"Vocaris.chm", 12, help + "/Vocaris/12.html"},
               {"Vocaris_eng.chm", 0, help + "/Vocaris_eng/index.html"},
               {"Vocaris_eng.chm", 12, {}},  // no page in that language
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

TEST(Help, PagesInTheCurrentFolderAreNotUsed) {
  const QString elsewhere = testing::TestRoot() + "/elsewhere";
  WriteFile(elsewhere + "/help/Vocaris/5.html", "x");
  const QString saved = QDir::currentPath();
  QDir::setCurrent(elsewhere);
  THelpRecorder recorder;
  EXPECT_FALSE(OpenHelpPage("Vocaris.chm", 5));
  QDir::setCurrent(saved);
  EXPECT_TRUE(recorder.Requests().isEmpty());
}

TEST(Help, PopupShowsTheContextTextOrNothing) {
  WriteFile(testing::TestProgramFolder() + "/help/Vocaris/popup/40.txt", "  Joue la note de référence.\n");
  THelpRecorder recorder;
  EXPECT_TRUE(ShowHelpPopup("Vocaris.chm", 40, QPoint(10, 10)));
  EXPECT_FALSE(ShowHelpPopup("Vocaris.chm", 41, QPoint(10, 10)));
  EXPECT_FALSE(ShowHelpPopup("Vocaris_eng.chm", 40, QPoint(10, 10)));
  CloseHelpPopup();
  EXPECT_EQ(recorder.Requests(), (QList<THelpRequest>{{THelpRequest::Popup, "Joue la note de référence."},
                                                      {THelpRequest::ClosePopup, {}}}));
}

TEST(Help, AddressesAreRecordedAndEmptyOnesRefused) {
  THelpRecorder recorder;
  EXPECT_TRUE(OpenExternalAddress("https://example.org/vocaris"));
  EXPECT_TRUE(OpenExternalAddress("www.example.org"));
  EXPECT_FALSE(OpenExternalAddress("   "));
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
  ASSERT_EQ(outer.Requests().size(), 1);
  EXPECT_EQ(outer.Requests()[0].target, "https://b.example");
}

}  // namespace
}  // namespace vocaris
