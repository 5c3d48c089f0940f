#pragma once
// The uninstaller's one window: a question and two buttons.

#include <QDialog>

class QLabel;
class QPushButton;

namespace vocaris {

class TUninstaller;

namespace vocuninst {

class TForm1 : public QDialog {
public:
  explicit TForm1(TUninstaller& uninstaller, QWidget* parent = nullptr);

  void Button1Click();
  void Button2Click();

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

private:
  TUninstaller& uninstaller_;
};

}  // namespace vocuninst
}  // namespace vocaris
