#pragma once
// What the administrator sees while an operation copies and checks a base
// (a large school's takes seconds): the hourglass, and a small note over the
// window that says what runs, both gone on every way out. A box or dialog
// the operation opens (a question, a refusal) takes the note away.

#include <QString>

class QWidget;
class QLabel;
class QObject;

namespace vocaris {

class TAdminWorking {
public:
  TAdminWorking(QWidget* over, const QString& text);
  ~TAdminWorking();
  TAdminWorking(const TAdminWorking&) = delete;
  TAdminWorking& operator=(const TAdminWorking&) = delete;

private:
  QLabel* note_ = nullptr;
  QObject* watch_ = nullptr;
};

}  // namespace vocaris
