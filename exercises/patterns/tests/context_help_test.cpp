// Context help of the rhythm material's windows, through real keys and clicks:
// F1 on the focused control, and the help mode (the title bar's help button,
// Shift+F1) followed by a click on a control or a zone. The help is the one
// installed beside the programs, in both languages.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QWhatsThis>
#include <optional>

#include "exercises/patterns/pattern_editor.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/tapping_dialogs.h"
#include "exercises/patterns/tests/pattern_window_test_support.h"
#include "exercises/patterns/value_chooser.h"
#include "foundation/language.h"
#include "notation/val_draw.h"
#include "platform/help.h"
#include "platform/window_messages.h"

namespace vocaris {
namespace {

class ContextHelp : public testing::TRhythmBase {
protected:
  void SetUp() override {
    TRhythmBase::SetUp();
    for (const char* file : {"Vocaris", "Vocaris_eng"}) {
      const QString from = testing::BuildBinFolder() + "/help/" + file;
      const QString to = testing::TestProgramFolder() + "/help/" + file;
      QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
      }
    }
    help_.emplace();
  }
  void TearDown() override {
    help_.reset();
    SetCurrentHelpFileName(QStringLiteral("Vocaris.chm"));
    TRhythmBase::TearDown();
  }
  static void English() {
    SetInterfaceLanguage(1);
    SetCurrentHelpFileName(QStringLiteral("Vocaris_eng.chm"));
  }
  // A click in the help mode; the answer comes once the mode has ended.
  static void HelpClick(QWidget* w, QPoint pos = QPoint()) {
    QWhatsThis::enterWhatsThisMode();
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.isNull() ? w->rect().center() : pos);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    QCoreApplication::processEvents();
  }
  static void F1(QWidget* w) { QTest::keyClick(w, Qt::Key_F1); }
  // The one request made since the last look, cleared.
  THelpRequest Taken() {
    EXPECT_EQ(help_->Requests().size(), 1u);
    const THelpRequest r = help_->Requests().value(0);
    help_->Clear();
    return r;
  }
  static THelpRequest PopupOf(int context) {
    const QString text = HelpPopupText(CurrentHelpFileName(), context);
    EXPECT_FALSE(text.isEmpty()) << context;
    return {THelpRequest::Popup, text};
  }
  static THelpRequest PageOf(int topic) {
    return {THelpRequest::Page, testing::TestProgramFolder() + "/help/" +
                                    QFileInfo(CurrentHelpFileName()).completeBaseName() + "/" +
                                    QString::number(topic) + ".html"};
  }
  // How many MsgRhythmNotify with this WParam the rhythm window got.
  int Notified(WParam w) const {
    int n = 0;
    for (const auto& m : window_.Of(MsgRhythmNotify)) n += m.W == w;
    return n;
  }
  std::optional<THelpRecorder> help_;
  testing::TMessageRecorder target_, window_;
};

TEST_F(ContextHelp, TheValueChoosersZonesShowTheirPopupHelpAndTheClickDoesNothingElse) {
  TForm_ValSelect box;
  box.CommandTarget = target_.Handle;
  box.RhythmWindow = window_.Handle;
  box.ShowExtraRow();
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const struct {
    const char* zone;
    QWidget* widget;
    QPoint pos;  // in the widget; null: its centre
    int context;
  } cases[] = {
      {"large glyph", box.Large, {}, 5342},
      {"left panel beside it", &box, {3, 3}, 5342},
      {"a value", box.Glyphs[5], {}, 5343},
      {"note", box.Glyphs[10], {}, 5344},
      {"rest", box.Glyphs[11], {}, 5345},
      {"dotted", box.Glyphs[12], {}, 5346},
      {"double-dotted", box.Glyphs[13], {}, 5347},
      {"triplet", box.Glyphs[14], {}, 5348},
      {"tie", box.Glyphs[15], {}, 5349},
      {"erase all", box.Label_EraseAll, {}, 5350},
      {"strip", &box, {150, 145}, 5350},
      {"back arrow", &box, box.BackArrowRect.center(), 5351},
      {"extra row's label", box.Label_BarLine, {}, 5352},
      {"extra row", &box, {8, 175}, 5352},
  };
  int requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    HelpClick(c.widget, c.pos);
    EXPECT_EQ(Taken(), PopupOf(c.context));
    EXPECT_EQ(Notified(130), ++requests);
  }
  // None of these clicks wrote, erased or changed the value.
  EXPECT_TRUE(target_.Of(MsgEditSigns).empty());
  EXPECT_EQ(box.BaseValue, 3);
  EXPECT_FALSE(box.Rest || box.Tie || box.Modifier);
  // Shift+F1 is the help button; F1 alone only tells the rhythm window.
  QTest::keyClick(&box, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  QTest::keyClick(&box, Qt::Key_F1);
  EXPECT_TRUE(help_->Requests().isEmpty());
  EXPECT_EQ(Notified(130), ++requests);
  // In English, the English help.
  English();
  HelpClick(box.Glyphs[15]);
  const THelpRequest tie = Taken();
  EXPECT_EQ(tie, PopupOf(5349));
  EXPECT_TRUE(tie.target.startsWith("Tie")) << tie.target.toStdString();
}

TEST_F(ContextHelp, TheToleranceDialogsControlsShowTheirPopupsAndTheDialogItsTopic) {
  TForm_Tolerance dialog(60);
  dialog.Canvas = target_.Handle;
  dialog.NotifyWindow = window_.Handle;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // F1 on the focused control.
  const std::pair<QWidget*, int> focused[] = {
      {dialog.TrackBar, 5323}, {dialog.Button_Apply, 5326}, {dialog.Button_Cancel, 5327}};
  for (const auto& [control, context] : focused) {
    control->setFocus();
    F1(control);
    EXPECT_EQ(Taken(), PopupOf(context));
  }
  // The help mode on Cancel shows its popup and does not cancel.
  QTest::keyClick(dialog.TrackBar, Qt::Key_PageUp);
  HelpClick(dialog.Button_Cancel);
  EXPECT_EQ(Taken(), PopupOf(5327));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.TrackBar->value(), 60);
  // A click on the dialog or its heading, in the help mode or not: its topic.
  QTest::mouseClick(dialog.Panel321, Qt::LeftButton);
  EXPECT_EQ(Taken(), PageOf(4026));
  HelpClick(dialog.Label_Explain);
  EXPECT_EQ(Taken(), PageOf(4026));
  EXPECT_TRUE(target_.Received.empty());
  EXPECT_TRUE(window_.Received.empty());
}

TEST_F(ContextHelp, TheCategoryListShowsItsPopupHelp) {
  ASSERT_TRUE(data_->AddCategory("Anne"));
  TForm_Categorie editor(*data_, "Paul");
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  editor.Grid->setFocus();
  F1(editor.Grid);
  EXPECT_EQ(Taken(), PopupOf(5354));
  HelpClick(editor.Grid->viewport(), QPoint(20, 10));
  EXPECT_EQ(Taken(), PopupOf(5354));
  // A control without help asks for nothing, and its click is spent.
  HelpClick(editor.Button_New);
  EXPECT_TRUE(help_->Requests().isEmpty());
  EXPECT_FALSE(editor.Edit_Name->isVisible());
  English();
  F1(editor.Grid);
  EXPECT_EQ(Taken(), PopupOf(5354));
}

TEST_F(ContextHelp, EveryOtherWindowOpensItsOwnTopic) {
  TForm_SilNote rests;
  TForm_ShowPattern patterns(*data_);
  TForm_ShowSerie series(*data_);
  TFOrm_PatDialog savePattern(*data_);
  TForm_SerieDial saveSeries(*data_);
  TForm_Pattern editor(*data_);
  const std::pair<QWidget*, int> windows[] = {{&rests, 4017},       {&patterns, 4020},    {&series, 4007},
                                              {&savePattern, 4019}, {&saveSeries, 4030}, {&editor, 4008}};
  for (const auto& [window, topic] : windows) {
    SCOPED_TRACE(topic);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    F1(focus);
    EXPECT_EQ(Taken(), PageOf(topic));
    window->hide();
  }
  // The magnified cell has a topic of its own.
  editor.show();
  QTest::mouseDClick(editor.Cells[1][8], Qt::LeftButton, {}, QPoint(30, 15));
  ASSERT_NE(editor.Magnified, nullptr);
  F1(editor.Magnified->Boxes[0]);
  EXPECT_EQ(Taken(), PageOf(4013));
  editor.Magnified->hide();
  // In the help mode, a click on a control opens the window's topic and
  // does nothing else: no mark, no import.
  HelpClick(editor.Cells[0][1], QPoint(30, 15));
  EXPECT_EQ(Taken(), PageOf(4008));
  EXPECT_EQ(editor.KeepCount[0] + editor.DevelopCount[0], 0);
  TPatternRow row;
  row.Name = "Valse";
  ASSERT_EQ(data_->InsertPattern(row), TPostResult::Posted);
  patterns.ShowFiltered(target_.Handle, "", -1, 200);
  HelpClick(patterns.Button_Import);
  EXPECT_EQ(Taken(), PageOf(4020));
  EXPECT_TRUE(target_.Of(MsgPatternChosen).empty());
  EXPECT_TRUE(patterns.isVisible());
  // The pages are the rhythm material's, in the user's language.
  English();
  F1(patterns.Grid);
  const THelpRequest page = Taken();
  EXPECT_EQ(page, PageOf(4020));
  QFile file(page.target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("<h1>Pulsaro: importing a pattern or a series</h1>"));
}

// The popup help window shown, if any (a what's-this window or a tool tip).
QWidget* ShownPopupHelp() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->inherits("QWhatsThat") || w->inherits("QTipLabel"))) return w;
  return nullptr;
}

void ClosePopupHelp() {
  CloseHelpPopup();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QTest::qWaitFor([] { return ShownPopupHelp() == nullptr; }));
}

// The popup asked for in the help mode, on a real display under a window
// manager: context_help_stacking_test.cpp.
TEST_F(ContextHelp, ScreenshotOfAPopupHelp) {
  help_.reset();  // the real popup window
  for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
    if (language) English();
    TForm_Tolerance dialog(60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCursor::setPos(dialog.TrackBar->mapToGlobal(QPoint(15, 60)));
    dialog.TrackBar->setFocus();
    F1(dialog.TrackBar);
    QWidget* popup = ShownPopupHelp();
    ASSERT_NE(popup, nullptr);
    // The dialog with the popup where it stands, for a person to look at.
    const QPoint offset = popup->pos() - dialog.pos();
    QImage shot(QRect(QPoint(0, 0), dialog.size()).united(QRect(offset, popup->size())).size(), QImage::Format_ARGB32);
    shot.fill(Qt::darkGray);
    QPainter p(&shot);
    p.drawPixmap(0, 0, dialog.grab());
    p.drawPixmap(offset, popup->grab());
    p.end();
    QDir().mkpath(testing::ScreenshotFolder());
    const QString file =
        testing::ScreenshotFolder() + (language ? "/tolerance_popup_help_en.png" : "/tolerance_popup_help_fr.png");
    EXPECT_TRUE(shot.save(file));
    ClosePopupHelp();
  }
}

}  // namespace
}  // namespace vocaris
