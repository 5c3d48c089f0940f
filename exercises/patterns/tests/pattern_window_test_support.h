#pragma once
// For the tests of the rhythm material's windows: a base with the rhythm
// data module, a window that records the messages it receives, and
// screenshots in both languages.

#include <QDir>
#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "controls/testing/french_texts.h"
#include "exercises/patterns/rhythm_data.h"
#include "foundation/language.h"
#include "platform/messages.h"
#include "platform/testing/test_env.h"
#include "shell/testing/installed_base.h"

namespace vocaris::testing {

struct TRecordedMessage {
  uint32_t Msg;
  WParam W;
  LParam L;
};

class TMessageRecorder : public QObject, public TMessageReceiver {
public:
  TMessageRecorder() { Handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    Received.push_back({msg, w, l});
    if (OnMessage) OnMessage(msg, w, l);
    return 0;
  }
  std::vector<TRecordedMessage> Of(uint32_t msg) const {
    std::vector<TRecordedMessage> out;
    for (const auto& m : Received)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }
  WindowHandle Handle;
  std::vector<TRecordedMessage> Received;
  std::function<void(uint32_t, WParam, LParam)> OnMessage;
};

class TRhythmBase : public TBaseWithModule {
protected:
  void SetUp() override {
    TBaseWithModule::SetUp();
    data_ = std::make_unique<TDataModule2>();
  }
  void TearDown() override {
    SetInterfaceLanguage(0);
    data_.reset();
    TBaseWithModule::TearDown();
  }
  // Saves the window in French and in English as <name>_fr.png, <name>_en.png;
  // the English one shows no French.
  static void Screenshots(QWidget& w, const QString& name) {
    QDir().mkpath(ScreenshotFolder());
    for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
      SetInterfaceLanguage(language);
      QCoreApplication::processEvents();
      const QString file = ScreenshotFolder() + "/" + name + (language ? "_en.png" : "_fr.png");
      EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
      ExpectNoFrenchText(&w);
    }
    SetInterfaceLanguage(0);
  }
  std::unique_ptr<TDataModule2> data_;
};

}  // namespace vocaris::testing
