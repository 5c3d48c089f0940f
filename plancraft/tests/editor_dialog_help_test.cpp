// Context help of the editor's tolerance and interval-selection dialogs
// through real keys and clicks: Shift+F1 enters the help mode, the next click
// answers for the control clicked, and F1 opens the dialog's topic.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWhatsThis>
#include <functional>
#include <memory>

#include "plancraft/interval_select_dialog.h"
#include "plancraft/tolerance_box.h"
#include "platform/help.h"

namespace vocaris::plancraft {
namespace {

// The expected popup text is the context number itself, because the test writes that same number
// into popup/<context>.txt. A popup showing another control's text therefore fails the comparison.
THelpRequest EditorPopup(int context) { return {THelpRequest::Popup, QString::number(context)}; }
THelpRequest EditorPage(int topic) { return {THelpRequest::Page, HelpTopicPage("Vocaris.chm", topic)}; }

TEST(EditorDialogHelp, ShiftF1ThenAClickAnswersForTheControlAndF1OpensTheDialogsTopic) {
  // The help files are created before any dialog opens: one text per popup context and one page
  // per topic used in the cases.
  const QString folder = HelpFolder("Vocaris.chm");
  ASSERT_TRUE(QDir().mkpath(folder + "/popup"));
  for (int context : {2111, 5323, 5327}) {
    QFile f(folder + QStringLiteral("/popup/%1.txt").arg(context));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(context));
  }
  for (int topic : {65, 2104, 4026}) {
    QFile f(folder + QStringLiteral("/%1.html").arg(topic));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("aide");
  }
  // All 25 entries, 0 to 24, are set to 1, so a click that altered a weight would show against the
  // copy taken in the loop.
  TFlags25 weights{}, availability{};
  for (int i = 0; i <= 24; ++i) weights[i] = availability[i] = 1;
  const struct {
    const char* what;
    std::function<QDialog*()> open;
    std::function<QWidget*(QDialog*)> clicked;
    // QPoint(0, 0) counts as null, so a case cannot ask for the top left corner this way.
    QPoint at;  // in the control; null: its centre
    THelpRequest onClick;
  } cases[] = {
      {"tolerance: the slider", [] { return new TForm_Tolerance(nullptr, 60); },
       [](QDialog* d) { return static_cast<TForm_Tolerance*>(d)->TrackBar1; }, {}, EditorPopup(5323)},
      {"tolerance: a button", [] { return new TForm_Tolerance(nullptr, 60); },
       [](QDialog* d) { return static_cast<TForm_Tolerance*>(d)->BitBtn_No; }, {}, EditorPopup(5327)},
      {"tolerance: the body gives the dialog's topic", [] { return new TForm_Tolerance(nullptr, 60); },
       [](QDialog* d) { return d; }, {20, 200}, EditorPage(4026)},
      {"interval selection: the scale's panel",
       [&] { return new TForm_Inter_Select(nullptr, 84 * 256 + 60, 5, weights, availability); },
       [](QDialog* d) { return static_cast<TForm_Inter_Select*>(d)->Panel1; }, {}, EditorPopup(2111)},
      {"interval selection: the table opens its whole topic and changes nothing",
       [&] { return new TForm_Inter_Select(nullptr, 84 * 256 + 60, 5, weights, availability); },
       [](QDialog* d) { return static_cast<TForm_Inter_Select*>(d)->Table; }, {}, EditorPage(65)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case starts with no requests; declared before the dialog, it is
    // destroyed after it.
    THelpRecorder help;
    std::unique_ptr<QDialog> d(c.open());
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QWidget* control = c.clicked(d.get());
    const TFlags25 before = weights;

    QTest::keyClick(d.get(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(control, Qt::LeftButton, {}, c.at.isNull() ? control->rect().center() : c.at);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    // Runs whatever the click left in the event queue before the requests are read.
    QCoreApplication::processEvents();
    // Comparing whole lists also rejects a second request.
    EXPECT_EQ(help.Requests(), QList<THelpRequest>{c.onClick});
    EXPECT_TRUE(d->isVisible()) << "the click did more than ask for help";
    EXPECT_EQ(weights, before);

    // Without this the request from the click would still be in the list compared after F1.
    help.Clear();
    QTest::keyClick(control, Qt::Key_F1);
    // F1 goes to the control but must give the dialog's topic: on the interval table the click
    // expects page 65, F1 page 2104.
    const int topic = dynamic_cast<TForm_Tolerance*>(d.get()) ? 4026 : 2104;
    EXPECT_EQ(help.Requests(), QList<THelpRequest>{EditorPage(topic)});
  }
}

}  // namespace
}  // namespace vocaris::plancraft
