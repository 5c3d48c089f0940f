/*
 * Checks when the HTML help and the popup control get loaded, and which help requests come out of
 * each call. The tests write pages under the test program folder, call the help functions, then
 * compare the load state and the requests gathered by the recorder. Help that is missing at one
 * call may appear before the next, so several tests add pages between calls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "platform/help.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// Load state and the current help file name outlive a single test, so both are reset or restored
// around each one.
class HelpLoader : public ::testing::Test {
protected:
  void SetUp() override {
    UnloadHtmlHelp();
    UnloadHelpPopupControl();
    savedHelpFile_ = CurrentHelpFileName();
  }
  void TearDown() override {
    FinaliseHelp();
    SetCurrentHelpFileName(savedHelpFile_);
  }
  // Dropping the last path part leaves the folder, which must exist before QFile can create a file
  // in it. A failed ASSERT leaves only this helper, so the calling test still goes on.
  static void WritePage(const QString& relative, const QByteArray& content) {
    const QString path = testing::TestProgramFolder() + "/help/" + relative;
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  THelpRecorder recorder_;
  QString savedHelpFile_;
};

TEST_F(HelpLoader, WithoutHelpEveryCallIsSilentAndLoadsNothing) {
  CloseHelp();
  EXPECT_FALSE(HelpPopupControlLoaded());  // closing never loads
  OpenHelpTopic("Vocaris.chm", 3);
  ShowPopupHelp(40);
  OpenWebPage("");
  InitialiseHelp();
  EXPECT_FALSE(HtmlHelpLoaded());
  EXPECT_FALSE(HelpPopupControlLoaded());
  EXPECT_TRUE(recorder_.Requests().isEmpty());
}

TEST_F(HelpLoader, HelpInstalledLaterIsFoundAtTheNextCall) {
  OpenHelpTopic("Vocaris.chm", 3);
  EXPECT_FALSE(HelpPopupControlLoaded());
  WritePage("Vocaris/3.html", "<p>3</p>");
  OpenHelpTopic("Vocaris.chm", 3);
  EXPECT_TRUE(HelpPopupControlLoaded());
  ASSERT_EQ(recorder_.Requests().size(), 1);
  // Topic 3 of Vocaris.chm becomes page 3.html in a folder named after the help file without its
  // extension.
  EXPECT_EQ(recorder_.Requests()[0].target, testing::TestProgramFolder() + "/help/Vocaris/3.html");
  InitialiseHelp();
  EXPECT_TRUE(HtmlHelpLoaded());
  FinaliseHelp();
  EXPECT_FALSE(HtmlHelpLoaded());
  EXPECT_FALSE(HelpPopupControlLoaded());
}

TEST_F(HelpLoader, PopupHelpFollowsTheCurrentHelpFileAndCloseHidesIt) {
  WritePage("Vocaris/popup/7.txt", "Tempo");
  WritePage("Vocaris_eng/popup/7.txt", "Speed");
  SetCurrentHelpFileName("Vocaris_eng.chm");
  ShowPopupHelp(7);
  SetCurrentHelpFileName("Vocaris.chm");
  ShowPopupHelp(7);
  ShowPopupHelp(8);  // no text for that context: nothing
  CloseHelp();
  EXPECT_EQ(recorder_.Requests(), (QList<THelpRequest>{{THelpRequest::Popup, "Speed"},
                                                       {THelpRequest::Popup, "Tempo"},
                                                       {THelpRequest::ClosePopup, QString()}}));
}

TEST_F(HelpLoader, StartSkipsLoadingWhenSwitchedOff) {
  WritePage("Vocaris/index.html", "x");
  HtmlHelpLoadAtStart = false;
  InitialiseHelp();
  // Switched back before the second call, so the two calls differ only in this flag.
  HtmlHelpLoadAtStart = true;
  EXPECT_FALSE(HtmlHelpLoaded());
  InitialiseHelp();
  EXPECT_TRUE(HtmlHelpLoaded());
}

TEST_F(HelpLoader, WebPagesGoToTheBrowser) {
  OpenWebPage("https://example.org/aide");
  ASSERT_EQ(recorder_.Requests().size(), 1);
  EXPECT_EQ(recorder_.Requests()[0], (THelpRequest{THelpRequest::Address, "https://example.org/aide"}));
}

}  // namespace
}  // namespace vocaris
