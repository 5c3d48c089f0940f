#pragma once
// The large translucent panel that fades in with a few lines of explanation
// when the mouse rests on a menu block, and fades out when it leaves.

#include <QColor>
#include <QWidget>

namespace vocaris {

class TCustomPanel32;

class TForm_Hint : public QWidget {
public:
  // The panel is nearly opaque: at the lightly see-through level of old the
  // picture behind took the lines' contrast away.
  static constexpr int kWidth = 323, kHeight = 175, kAlpha = 235;
  // The lines' colour; they stand on a light band so they read over the whole
  // gradient, its dark end included.
  static QColor TextColour() { return QColor(0, 0, 170); }
  explicit TForm_Hint(QWidget* parent = nullptr);

  // The main window the hint belongs to: the hint shows only while that
  // window is the active one, and goes at once when it is deactivated,
  // hidden, minimised or closed, or when the pointer leaves it.
  void Follow(QWidget* owner);

  // Writes the lines of the text (cut at each carriage return) on the panel.
  void ShowText(const QString& text);
  void FadeIn();
  void FadeOut();
  QString Text() const { return text_; }
  // False draws the panel and the light band without the letters: what lies
  // behind the text, for measuring its contrast.
  bool ShowLetters = true;

  TCustomPanel32* Panel321;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetAlphaLevel(int level);
  QString text_;
  QWidget* owner_ = nullptr;
};

}  // namespace vocaris
