#pragma once
// The launcher window of Netstall: the product's picture and titles, the
// language chooser, the maker's web address, a quit label and the install
// button, which checks what the installation needs and opens the
// installation window. After the installation the launcher carries its
// outcome in its notice label.

#include <QWidget>
#include <functional>

#include "setup/install_window.h"

class QComboBox;
class QLabel;

namespace vocaris {

class TInstallation;
class TLigthPanelGdiP;
class TRoundRectButton;
class TCustomPanel32;

namespace netstall {

class TForm1 : public QWidget {
public:
  explicit TForm1(TInstallation& installation, QWidget* parent = nullptr);

  void LoadCaptions();
  void ComboBox_LangChange(int index);
  void Label_exitClick();
  void Label3Click();
  void ButtonInstallClick() { StartSetup(); }
  void StartSetup();
  // Completes the installation of a suite the package tools laid down
  // already, after the user agreed to.
  void FinishSetup();

  // The waits of the package search (500 ms each); tests make them instant.
  std::function<void(int ms)> Wait;
  // Opens a web address (the desktop's browser); tests record it.
  std::function<void(const QString&)> OpenAddress;
  // Shows how the installation ended on the notice's plate, which grows to
  // hold every line of it; an empty text hides the plate.
  void ShowNotice(const QString& text);

  // Whether the program should end (a step stopped it).
  bool StopRequested() const { return stopRequested_; }

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* ComboBox_Lang = nullptr;
  TCustomPanel32* Panel_Lang = nullptr;
  TRoundRectButton* Label3 = nullptr;
  QLabel* Label_exit = nullptr;
  QLabel* Label_help = nullptr;  // the installation's help, as F1
  TLigthPanelGdiP* Panel_Install = nullptr;
  TRoundRectButton* ButtonInstall = nullptr;

  // The background picture, made once.
  static QImage BackgroundPicture();

protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void StopProgram();
  TForm_Install::Launcher MakeLauncher();

  TInstallation& installation_;
  QImage picture_;
  bool stopRequested_ = false;
};

}  // namespace netstall
}  // namespace vocaris
