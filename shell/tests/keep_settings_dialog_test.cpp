/*
 * Checks the dialog that asks which settings to keep, through the messages it sends to its owner.
 * Each test opens a real dialog on a recording owner window, clicks its buttons or boxes, then
 * compares what the owner received. Taking the messages also empties the record, so a test takes
 * once beforehand to drop those it doesn't want to compare. The dialog frees itself through a
 * deferred delete, which runs here only when the fixture asks for it.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "controls/tests/control_test_support.h"
#include "foundation/message_tables.h"
#include "platform/window_messages.h"
#include "shell/keep_settings_dialog.h"

namespace vocaris {
namespace {

using testing::TRecordedMessage;
using testing::TTestWindow;

class KeepSettings : public ::testing::Test {
protected:
  void TearDown() override {
    // The pointer clears itself when the dialog is freed, so this deletes only one that a test
    // left open; deleting null does nothing.
    delete dialog.data();
    // The language is global and would carry over into later tests.
    InterfaceLanguage = 0;
  }
  TForm_SaveParam* Open(TSaveParamOwnerKind kind) {
    dialog = new TForm_SaveParam(kind, owner.handle);
    return dialog;
  }
  // Lets the deferred freeing happen.
  bool Freed() {
    // No event loop runs here, so a pending deferred delete has to be delivered by hand. A false
    // result therefore also proves that the dialog had not asked to be freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }
  TTestWindow owner;
  QPointer<TForm_SaveParam> dialog;
};

TEST_F(KeepSettings, OpensVisibleCentredWithEveryGroupButAutoSaveChecked) {
  TForm_SaveParam* d = Open(TSaveParamOwnerKind::Melody);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(d->pos(), QPoint((s.width() - d->width()) / 2, (s.height() - d->height()) / 2));
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Sauvegarde des paramètres "));
  // 509 is 511 - 2: all nine bits set but the one for AutoSave.
  EXPECT_EQ(d->SettingsMask(), 509u);
  EXPECT_TRUE(owner.Take().empty());
}

TEST_F(KeepSettings, OwnerKindSetsCaptionAndDisablesGroupsThatDoNotApplyButKeepsTheirBits) {
  struct Case {
    TSaveParamOwnerKind kind;
    uint32_t disabled;
  } cases[] = {
      {TSaveParamOwnerKind::Interval, spSystem | spLineSupl | spInterMax | spCadre | spSerieSize},
      {TSaveParamOwnerKind::Intonation, spSerieSize},
      {TSaveParamOwnerKind::Melody, 0},
  };
  for (const Case& c : cases) {
    TForm_SaveParam* d = Open(c.kind);
    const std::pair<QCheckBox*, uint32_t> boxes[] = {
        {d->CheckBox_SerieSize, spSerieSize}, {d->CheckBox_Instrument, spInstrument}, {d->CheckBox_System, spSystem},
        {d->CheckBox_LineSupl, spLineSupl},   {d->CheckBox_Range, spRange},           {d->CheckBox_InterMax, spInterMax},
        {d->CheckBox_Cadre, spCadre},         {d->CheckBox_Command, spCommand},
    };
    for (const auto& [box, bit] : boxes) EXPECT_EQ(box->isEnabled(), (c.disabled & bit) == 0) << bit;
    EXPECT_EQ(d->windowTitle() == GetMessageText(173), c.kind == TSaveParamOwnerKind::Interval);
    d->Button_Save->click();
    // The mask stays 509 for each kind: disabling a box must not clear its bit.
    EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgSaveParams, 1, 509}}));
    EXPECT_TRUE(Freed());
  }
}

TEST_F(KeepSettings, SaveSendsTheMaskOfTheCheckedGroups) {
  TForm_SaveParam* d = Open(TSaveParamOwnerKind::Melody);
  d->CheckBox_AutoSave->click();
  d->CheckBox_Range->click();
  d->CheckBox_Command->click();
  // Drops the report sent by the AutoSave click, leaving only the save to compare.
  owner.Take();
  d->Button_Save->click();
  // From 509, AutoSave adds 2 and the two cleared groups take away 32 and 256, giving 223.
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgSaveParams, 1, 511 - 32 - 256}}));
  EXPECT_FALSE(QGuiApplication::overrideCursor());  // the hourglass is gone again
  EXPECT_TRUE(Freed());
}

TEST_F(KeepSettings, DefaultAsksForDefaultsAndGiveUpSendsNothing) {
  Open(TSaveParamOwnerKind::Intonation)->Button_Default->click();
  EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgSaveParams, 0, 0}}));
  EXPECT_TRUE(Freed());
  Open(TSaveParamOwnerKind::Intonation)->Button_Restore->click();
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_TRUE(Freed());
}

TEST_F(KeepSettings, AutoSaveTogglesAreReportedAndTheDialogStaysOpen) {
  TForm_SaveParam* d = Open(TSaveParamOwnerKind::Interval);
  d->CheckBox_AutoSave->setChecked(true);  // the owner passing its flag hears it back
  d->CheckBox_AutoSave->click();
  d->CheckBox_AutoSave->click();
  // One report for each change: on by the setter, off by the first click, on by the second.
  EXPECT_EQ(owner.Take(),
            (std::vector<TRecordedMessage>{{MsgSaveParams, 2, 1}, {MsgSaveParams, 2, 0}, {MsgSaveParams, 2, 1}}));
  EXPECT_FALSE(Freed());
  EXPECT_TRUE(d->isVisible());
}

TEST_F(KeepSettings, LosingActivationSendsTheClosingNoticeOnceAndFreesTheDialog) {
  for (bool autoSave : {false, true}) {
    TForm_SaveParam* d = Open(TSaveParamOwnerKind::Melody);
    d->CheckBox_AutoSave->setChecked(autoSave);
    owner.Take();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(d, &deactivate);
    // The dialog still exists until its deferred delete runs, so a second deactivation can reach
    // it and must not send a second notice.
    QCoreApplication::sendEvent(d, &deactivate);
    EXPECT_EQ(owner.Take(), (std::vector<TRecordedMessage>{{MsgChildClosed, 8, autoSave ? 1 : 0}}));
    EXPECT_TRUE(Freed());
  }
}

TEST_F(KeepSettings, TextsFitInBothLanguages) {
  for (uint8_t lang : {uint8_t(0), uint8_t(1)}) {
    // Set before opening, so that the dialog is built with this language's texts.
    InterfaceLanguage = lang;
    TForm_SaveParam* d = Open(TSaveParamOwnerKind::Melody);
    EXPECT_EQ(d->Label_User->text(), GetMessageText(267));
    EXPECT_LE(d->Label1->geometry().bottom(), d->CheckBox_Instrument->y());
    for (QCheckBox* b : d->findChildren<QCheckBox*>()) EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    for (QPushButton* b : d->findChildren<QPushButton*>()) EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
    d->grab().save(testing::ScreenshotPath(QString("keep_settings_%1.png").arg(lang == 1 ? "en" : "fr")));
    delete d;
  }
}

}  // namespace
}  // namespace vocaris
