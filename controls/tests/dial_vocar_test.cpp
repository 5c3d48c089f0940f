/*
 * Checks the program's own message and question windows by opening them through the same calls the
 * program uses. The fixture installs these windows as the dialog presenter, and Answer() registers
 * a handler that receives the real window in place of a user, notes its text and title and closes
 * it with a result. Handlers therefore run inside ShowDialogText, ShowDialogMessage or
 * QuestionRefused, and Answer() has to come before those calls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "controls/dial_vocar_form.h"
#include "controls/tests/control_test_support.h"
#include "foundation/dial_vocar.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "foundation/tests/language_guard.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// The system's dialog installed for a test, answered by `answer`, which sees
// the real window.
struct DialVocar : ::testing::Test {
  TScreenOverride screen{QSize(1024, 768)};
  LanguageGuard french{0};
  std::vector<QString> texts, titles;
  void SetUp() override { InstallVocarDialogs(); }
  // The presenter is global, so it is removed again and does not reach tests outside this fixture.
  void TearDown() override { SetDialogPresenter({}); }
  void Answer(std::function<void(TForm_DialVocar&)> answer) {
    testing::Dialogs().SetDialogHandler([this, answer](QDialog& d) {
      auto* dialog = dynamic_cast<TForm_DialVocar*>(&d);
      // EXPECT is used with a plain return, because the ASSERT macros return nothing and this
      // lambda must return an int.
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return 0;
      EXPECT_EQ(CurrentDialVocar(), dialog);
      texts.push_back(dialog->Label1()->text());
      titles.push_back(dialog->windowTitle());
      // The result starts at -1, so the value returned below comes from what the answer did to the
      // window.
      dialog->setResult(-1);
      answer(*dialog);
      return dialog->result();
    });
  }
};

// The flag proves that the handler ran; without it the checks inside could be skipped unnoticed.
TEST_F(DialVocar, MessageShowsItsTextWithTheConfirmationButton) {
  bool checked = false;
  Answer([&](TForm_DialVocar& d) {
    EXPECT_FALSE(d._OUI()->isHidden());
    EXPECT_TRUE(d.Button_Oui()->isHidden());
    EXPECT_TRUE(d.Button_NON()->isHidden());
    EXPECT_EQ(d._OUI()->Caption(), "VU");
    EXPECT_FALSE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    checked = true;
    testing::Click(d._OUI());
  });
  ShowDialogText("Bonjour\rà tous");
  EXPECT_TRUE(checked);
  ShowDialogMessage(1211);
  ShowDialogMessage(1175);
  // The carriage return given by the caller is shown as a line feed. Plain text gets the program's
  // name as title, while the two numbered messages get titles from the table.
  EXPECT_EQ(texts, (std::vector<QString>{"Bonjour\nà tous", DisplayText(GetMessageText(1211)),
                                         DisplayText(GetMessageText(1175))}));
  EXPECT_EQ(titles, (std::vector<QString>{"Vocaris", GetMessageText(1368), GetMessageText(1176)}));
  EXPECT_EQ(CurrentDialVocar(), nullptr);
}

TEST_F(DialVocar, OnlyYesAcceptsTheQuestion) {
  // The last field is what QuestionRefused() must return, so false means yes. Enter, closing and
  // an outside close count as no.
  struct Case {
    const char* how;
    std::function<void(TForm_DialVocar&)> answer;
    bool refused;
  } cases[] = {
      {"yes", [](TForm_DialVocar& d) { testing::Click(d.Button_Oui()); }, false},
      {"no", [](TForm_DialVocar& d) { testing::Click(d.Button_NON()); }, true},
      {"enter", [](TForm_DialVocar& d) { testing::Key(&d, Qt::Key_Return); }, true},
      {"close", [](TForm_DialVocar& d) { d.reject(); }, true},
      {"from outside", [](TForm_DialVocar& d) { d.CloseFromOutside(); }, true},
  };
  for (const Case& c : cases) {
    Answer([&](TForm_DialVocar& d) {
      EXPECT_TRUE(d._OUI()->isHidden());
      EXPECT_EQ(d.Button_Oui()->Caption(), "Oui");
      EXPECT_EQ(d.Button_NON()->Caption(), "Non");
      c.answer(d);
    });
    EXPECT_EQ(QuestionRefused("Continuer ?"), c.refused) << c.how;
  }
}

TEST_F(DialVocar, WindowIsSizedToItsText) {
  Answer([](TForm_DialVocar& d) {
    const int labelWidth = d.Label1()->width();
    // A tenth is added to the label's width, with 210 as the least width for short texts.
    EXPECT_EQ(d.width(), std::max(static_cast<int>(Round(1.1 * labelWidth)), 210));
    // In Qt, bottom() is y + height - 1, hence the 1 added to reach the first row below the label.
    const int top = 20 + d.Label1()->geometry().bottom() + 1;  // Round(0.5 x 39) = 20
    EXPECT_EQ(d._OUI()->y(), top);
    EXPECT_EQ(d.height(), 55 + top);  // Round(1.4 x 39) = 55
    // The button, 103 wide, is centred in the left half of the window. At the least width of 210
    // that gives (105 - 103) x 0.5 = 1.
    EXPECT_EQ(d._OUI()->x(), static_cast<int>(Round((0.5 * d.width() - 103) * 0.5)));
    d.done(3);
  });
  ShowDialogText("Oui");
  ShowDialogText(QString(60, QChar('m')));
  Answer([](TForm_DialVocar& d) {
    // A short question still has both answers inside the window.
    EXPECT_GE(d.Button_Oui()->x(), 0);
    EXPECT_LE(d.Button_NON()->geometry().right(), d.width() - 1);
    // Two buttons and the gap need 103 + 15 + 103 = 221 pixels, more than the least message width
    // of 210, so a short question needs a wider window.
    EXPECT_EQ(d.Button_NON()->x(), d.Button_Oui()->x() + 103 + 15);
    EXPECT_EQ(d.Button_NON()->y(), d.Button_Oui()->y());
    d.done(5);
  });
  QuestionRefused("?");
}

TEST_F(DialVocar, DiagonalBackgroundThatAClickSwitchesOff) {
  Answer([](TForm_DialVocar& d) {
    const QImage& bg = d.BackgroundBitmap();
    ASSERT_EQ(bg.size(), d.size());
    // Black at the top-left corner, white at the bottom-right one.
    EXPECT_LT(QColor(bg.pixel(0, 0)).blue(), 5);
    EXPECT_EQ(QColor(bg.pixel(0, 0)).red(), 0);
    EXPECT_GT(QColor(bg.pixel(d.width() - 1, d.height() - 1)).red(), 245);
    // Halfway along the diagonal the colour is full blue: the background goes from black through
    // blue to white.
    const QColor middle = bg.pixel(d.width() / 2, d.height() / 2);
    EXPECT_EQ(middle.blue(), 255);
    EXPECT_LT(middle.red(), 10);
    testing::Click(d.Label1());
    EXPECT_TRUE(d.BackgroundOff());
    // This corner was nearly white, so finding the plain colour here shows that the gradient is
    // gone.
    EXPECT_EQ(QColor(d.grab().toImage().pixel(d.width() - 2, d.height() - 2)), ToQColor(5439488));
    testing::Click(&d, QPointF(2, 2));
    EXPECT_FALSE(d.BackgroundOff());
    d.done(3);
  });
  ShowDialogText("Fond");
}

TEST_F(DialVocar, ARequestDuringTheDialogGetsAWindowOfItsOwn) {
  int depth = 0;
  std::vector<TForm_DialVocar*> seen;
  Answer([&](TForm_DialVocar& d) {
    seen.push_back(&d);
    // Only the first window opens another. Without the counter the handler, which answers the
    // inner window too, would open windows without end.
    if (depth++ == 0) {
      ShowDialogText("Encore");
      EXPECT_EQ(CurrentDialVocar(), &d);
      EXPECT_EQ(d.Label1()->text(), "Premier");
    }
    d.done(3);
  });
  ShowDialogText("Premier");
  ASSERT_EQ(seen.size(), 2u);
  // Both windows exist at the same moment, so different addresses prove that they are two objects.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(texts, (std::vector<QString>{"Premier", "Encore"}));
}

// However long the text, the window and its answers stay on the screen;
// a text taller than the screen scrolls, every line within reach.
TEST_F(DialVocar, ALongTextScrollsAndTheAnswersStayOnTheScreen) {
  // This override replaces the fixture's screen for this test, and the height limit below is its
  // 720.
  TScreenOverride small(QSize(1280, 720));
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QString("Fichier numéro %1 de la liste").arg(i);
  const QString longText = lines.join('\r');
  for (const bool question : {false, true}) {
    SCOPED_TRACE(question);
    for (const QString& text : {QString("Court"), longText}) {
      Answer([&](TForm_DialVocar& d) {
        const bool scrolls = text != "Court";
        // d.height() leaves out the system's frame, so an allowance for it is added before
        // comparing with the screen.
        EXPECT_LE(d.height() + TMessageBox::FrameAllowance().height(), 720);
        for (QWidget* answer : {static_cast<QWidget*>(d._OUI()), static_cast<QWidget*>(d.Button_Oui()),
                                static_cast<QWidget*>(d.Button_NON())})
          if (answer->isVisibleTo(&d)) EXPECT_TRUE(d.rect().contains(answer->geometry()));
        EXPECT_EQ(d.TextArea() != nullptr, scrolls);
        EXPECT_GT(d._OUI()->y(), d.TextBox()->geometry().bottom());
        if (scrolls) {
          const QScrollBar* bar = d.TextArea()->verticalScrollBar();
          // The scroll range plus the visible height is the furthest point that can be reached; it
          // must cover the label, or the last lines could not be read.
          EXPECT_GE(bar->maximum() + d.TextArea()->viewport()->height(), d.Label1()->height());
          QDir().mkpath(testing::ScreenshotFolder());
          d.grab().save(testing::ScreenshotFolder() + (question ? "/dial_vocar_long_question.png" : "/dial_vocar_long_text.png"));
        }
        d.done(question ? 5 : 3);
      });
      if (question)
        EXPECT_TRUE(QuestionRefused(text));
      else
        ShowDialogText(text);
      // Even when the text scrolls, the label holds the whole of it; nothing is cut to fit.
      EXPECT_EQ(texts.back(), DisplayText(text));
    }
  }
}

}  // namespace
}  // namespace vocaris
