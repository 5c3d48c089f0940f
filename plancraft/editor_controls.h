#pragma once
// Small controls of the curriculum editor's cycle panels: the bevelled push
// buttons that open a settings dialog, the integer field with arrows used for
// the validation tempo, and the collapsible panel that limits a session to a
// number of exercises or a duration.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QTimeEdit>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

namespace vocaris::plancraft {

class TBouton;

// A caption label that passes its presses on to the button that owns it.
class TLabelB : public QLabel {
public:
  TLabelB(TBouton* owner, QWidget* parent);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TBouton* owner_;
};

// A bevelled panel used as a push button: pressed it shows raised bevels,
// released lowered ones. Only the left button acts.
class TBouton : public QFrame {
public:
  explicit TBouton(QWidget* owner, int screenWidth = 0);
  void SetCaption(const QString& text, const QString& fontName, int fontHeight, bool bold, const QColor& colour,
                  int left, int top);
  bool Raised() const { return raised_; }
  TLabelB* Caption() const { return caption_; }
  // Called after a left-button release over the button.
  std::function<void()> Clicked;

  void PressLeft();
  void ReleaseLeft();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int bevelWidth_ = 3;
  bool raised_ = false;
  TLabelB* caption_;
};

// The editor's large button: white caption, sized against the client area of
// the control given to the most recent one created.
class TMelo_Bouton : public TBouton {
public:
  explicit TMelo_Bouton(QWidget* owner, int screenWidth = 0);
  void LayoutLarge();
  void LayoutSmall();
  static int FontHeightForScreen(int screenWidth);
};

// An integer field with up-down arrows. A number above the maximum is brought
// down as it is typed; one below the minimum (or no number) is raised when the
// editing ends, so that "120" can be typed where the minimum is 20. The value
// read is always within the range.
class TNewSPinEdit : public QWidget {
public:
  explicit TNewSPinEdit(QWidget* parent);
  void SetValueText(int value);
  int GetValue() const;
  void SetMin(int16_t value);
  void SetMax(int16_t value);
  void SetTotalWidth(int width);
  void SetShown(bool shown);
  QLineEdit* Edit() const { return edit_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  // After every change of the text.
  std::function<void()> Changed;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void TextChanged();
  void EditingFinished();
  int Clamped(int value) const;
  QLineEdit* edit_;
  QToolButton *up_, *down_;
  int min_ = 0, max_ = 0;
  bool fixing_ = false;
};

// The session limit of a cycle: a number of exercises (kind 0) or a duration
// (kind 1), switched on by its check box; collapsed it shows a summary.
class TPanelTimeLimit : public QFrame {
public:
  TPanelTimeLimit(QWidget* owner, const std::function<void()>& changed = nullptr,
                  const QString& activityText = QString());

  void FillChoices();
  void Reset();
  void UpdateCaption();
  void SetReadOnly(bool readOnly);
  void ClearOnChange() { changed_ = nullptr; }

  bool LimitOn() const { return LimitBox->isChecked(); }
  int Kind() const { return KindTime->isChecked() ? 1 : 0; }
  int Number() const { return number_; }
  // Day fraction; 1.0 stands for no duration.
  double Duration() const { return duration_; }
  // Sets the limit as a stored cycle has it: a count, a time, or neither.
  void SetLimit(int count, double time);
  bool Expanded() const { return expanded_; }

  QCheckBox* LimitBox;
  QGroupBox* KindGroup;
  QRadioButton *KindNumber, *KindTime;
  QSpinBox* NumberEdit;
  QTimeEdit* DurationEdit;
  QLabel* Summary;
  QPushButton* ExpandButton;

private:
  void LimitClicked();
  void KindChosen();
  void ExpandClicked();
  void NumberChanged();
  void DurationChanged();
  void Collapse();
  void Notify();
  std::function<void()> changed_;
  bool readOnly_ = false;
  bool expanded_ = false;
  bool loading_ = false;
  int number_ = 0;
  double duration_ = 1.0;
  int collapsedWidth_ = 0;
};

}  // namespace vocaris::plancraft
