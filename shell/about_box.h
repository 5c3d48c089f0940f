#pragma once
// The about box: product, version and publisher over a picture. It is also
// the start-up splash, where the base search writes its progress lines.

#include <QImage>
#include <QLabel>
#include <QWidget>

namespace vocaris {

class TForm_APropos : public QWidget {
public:
  static constexpr int kWidth = 434, kHeight = 309;

  // A splash stays on top and is not translucent; the about box of the menu
  // is translucent (alpha 195) and modal.
  explicit TForm_APropos(QWidget* owner = nullptr, bool splash = false);
  ~TForm_APropos() override;

  // Shows a progress line at once (the splash has no event loop of its own).
  void AddLine(const QString& text);
  void Relabel();

  // The picture "Vocarpropos", made by us at the box's size.
  static QImage MakePicture();

  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10;

protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;
  // The about box closes on a click or Escape, with or without a window
  // manager to draw it a close button.
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

private:
  bool splash_ = false;
  QImage picture_;  // drawn inverted, as the box always shows it
};

// The one about box or splash of the program (none when closed).
extern TForm_APropos* AboutBox;

}  // namespace vocaris
