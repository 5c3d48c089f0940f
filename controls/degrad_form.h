#pragma once
// A gradient background for a dialog: the component hooks the paint of its
// owner window and, every time the window paints, fills it with a two-colour
// linear gradient before the window's own painting (its paintEvent, and the
// ParentOnPaint handler when one is given) draws on top.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/control_support.h"

namespace vocaris {

class TCustomDegradForm : public QObject {
public:
  // The owner is the window to paint; the component lives as long as it
  // (it is the owner's child) and unhooks itself when destroyed first.
  explicit TCustomDegradForm(QWidget* owner);
  ~TCustomDegradForm() override;

  TColor Color1() const { return color1_; }
  TColor Color2() const { return color2_; }
  int GradientAngle() const { return angle_; }
  // Each setter repaints the owner.
  void SetColor1(TColor value);
  void SetColor2(TColor value);
  void SetGradientAngle(int degrees);
  QWidget* OwnerForm() const { return owner_; }

  // Called after the gradient, with the component as sender.
  std::function<void(QObject* sender, QPainter& g)> ParentOnPaint;

  // Paints the gradient on a painter open on the owner.
  void PaintGradient(QPainter& g) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> owner_;
  TColor color1_ = 0xCAFFFF, color2_ = 0x00CACA;
  int angle_ = 45;
};
using TDegradForm = TCustomDegradForm;

}  // namespace vocaris
