#pragma once
// Keeps the desktop's screen saver away while an exercise window is open:
// the freedesktop screen-saver service of the session bus is asked to hold
// it off and later to let it go. Without a session bus or without the
// service nothing is held and nothing happens. Tests install a
// TScreenSaverRecorder, which plays the service; VOCARIS_SCREEN_SAVER=offline
// (set by the test main) keeps the real bus out of tests that install none.

#include <QList>
#include <QString>
#include <cstdint>

namespace vocaris {

// One hold on the screen saver; `held` is false when nothing was held
// (no service, or it refused), and then releasing it does nothing.
struct TScreenSaverHold {
  bool held = false;
  uint32_t cookie = 0;
  const char* path = nullptr;  // the service's object that gave it
};

// Holds the screen saver off for `application` with the reason given.
TScreenSaverHold InhibitScreenSaver(const QString& application, const QString& reason);
// Lets the screen saver work again; the hold becomes empty.
void ReleaseScreenSaver(TScreenSaverHold& hold);

// Stands for the desktop's service while it exists.
class TScreenSaverRecorder {
public:
  struct Request {
    enum Kind { Inhibit, UnInhibit } kind;
    uint32_t cookie;
    QString application;  // empty for UnInhibit
    bool operator==(const Request&) const = default;
  };
  // `serviceRuns` false stands for a session without the service.
  explicit TScreenSaverRecorder(bool serviceRuns = true);  // installs itself
  ~TScreenSaverRecorder();                                 // restores the previous one
  TScreenSaverRecorder(const TScreenSaverRecorder&) = delete;
  TScreenSaverRecorder& operator=(const TScreenSaverRecorder&) = delete;

  const QList<Request>& Requests() const { return requests_; }
  // Holds given and not yet released.
  int ActiveHolds() const { return active_; }

private:
  friend TScreenSaverHold InhibitScreenSaver(const QString&, const QString&);
  friend void ReleaseScreenSaver(TScreenSaverHold&);
  TScreenSaverRecorder* previous_;
  bool serviceRuns_;
  uint32_t nextCookie_ = 1;
  int active_ = 0;
  QList<Request> requests_;
};

}  // namespace vocaris
