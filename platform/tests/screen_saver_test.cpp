#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QThread>

#include "platform/screen_saver.h"

namespace vocaris {
namespace {

TEST(ScreenSaver, TheRecorderStandsForTheServiceAndAnEmptyHoldReleasesNothing) {
  {
    TScreenSaverRecorder absent(false);
    TScreenSaverHold hold = InhibitScreenSaver("Vocaris", "exercise");
    EXPECT_FALSE(hold.held);
    ReleaseScreenSaver(hold);
    EXPECT_TRUE(absent.Requests().isEmpty());
  }
  TScreenSaverRecorder service;
  TScreenSaverHold first = InhibitScreenSaver("Vocaris", "exercise");
  TScreenSaverHold second = InhibitScreenSaver("Vocaris", "exercise");
  EXPECT_EQ(service.ActiveHolds(), 2);
  ReleaseScreenSaver(first);
  ReleaseScreenSaver(first);  // a second release of the same hold does nothing
  EXPECT_EQ(service.ActiveHolds(), 1);
  EXPECT_FALSE(first.held);
  ASSERT_EQ(service.Requests().size(), 3);
  EXPECT_EQ(service.Requests()[2].kind, TScreenSaverRecorder::Request::UnInhibit);
  EXPECT_EQ(service.Requests()[2].cookie, service.Requests()[0].cookie);
  ReleaseScreenSaver(second);
  EXPECT_EQ(service.ActiveHolds(), 0);
}

TEST(ScreenSaver, OfflineWithoutARecorderNothingIsHeld) {
  // The test main keeps the session bus out of tests.
  ASSERT_EQ(qgetenv("VOCARIS_SCREEN_SAVER"), "offline");
  TScreenSaverHold hold = InhibitScreenSaver("Vocaris", "exercise");
  EXPECT_FALSE(hold.held);
  ReleaseScreenSaver(hold);
}

// The desktop's service as it answers on the bus.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
  QMutex mutex;
  QStringList calls;

public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    QMutexLocker lock(&mutex);
    calls << "Inhibit " + application + " / " + reason;
    return 4242;
  }
  void UnInhibit(uint cookie) {
    QMutexLocker lock(&mutex);
    calls << "UnInhibit " + QString::number(cookie);
  }
};

// A private session bus: first without the service, then with it.
TEST(ScreenSaver, OnASessionBusTheServiceIsAskedToHoldAndToLetGoWithItsCookie) {
  const QString daemon = "/usr/bin/dbus-daemon";
  if (!QFileInfo(daemon).isExecutable()) GTEST_SKIP() << "no dbus-daemon on this machine";
  QProcess bus;
  bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
  // Its address comes once it runs, however long a busy machine takes to
  // start it; the limits only stop a hang.
  ASSERT_TRUE(bus.waitForStarted(60000));
  ASSERT_TRUE(bus.waitForReadyRead(60000));
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  qunsetenv("VOCARIS_SCREEN_SAVER");
  // Made before the first call starts the bus library's own thread, which
  // reads the object when it is exported: what this thread wrote before that
  // thread started is seen by it.
  auto* fake = new FakeScreenSaver;

  TScreenSaverHold none = InhibitScreenSaver("Vocaris", "exercise");
  EXPECT_FALSE(none.held);

  QThread serviceThread;
  fake->moveToThread(&serviceThread);
  serviceThread.start();
  {
    QDBusConnection service = QDBusConnection::connectToBus(address, "fake-screen-saver");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/ScreenSaver", fake, QDBusConnection::ExportAllSlots));

    TScreenSaverHold hold = InhibitScreenSaver("Vocaris", "exercise");
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(hold.cookie, 4242u);
    ReleaseScreenSaver(hold);
    EXPECT_FALSE(hold.held);
    // The release is a call too: it has arrived when it returns.
    QMutexLocker lock(&fake->mutex);
    EXPECT_EQ(fake->calls, QStringList({"Inhibit Vocaris / exercise", "UnInhibit 4242"}));
  }
  QDBusConnection::disconnectFromBus("fake-screen-saver");
  serviceThread.quit();
  serviceThread.wait();
  delete fake;
  bus.kill();
  bus.waitForFinished(3000);
}

}  // namespace
}  // namespace vocaris

#include "screen_saver_test.moc"
