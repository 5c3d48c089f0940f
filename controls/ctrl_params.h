#pragma once
// More gradient boxes of the melody window, each with one "+" and one "-"
// button of step 1: the number of notes of a melody (TCSizeNote, 3 to 20),
// the transposition for a transposing instrument (TCTranspose, in semitones,
// with a list of sixteen instruments) and the number of notes hidden ahead of
// the note being played (TCMaskNote, 0 to a settable limit).

#include <QComboBox>
#include <QPointer>
#include <array>

#include "controls/ctrl_tempo.h"

namespace vocaris {

// Hints and button hints shared by the three boxes.
class TCtrlParam : public TCtrlBase {
public:
  explicit TCtrlParam(QWidget* parent = nullptr) : TCtrlBase(parent) {}
  QString ButtonnHint() const { return buttonHint_; }
  void SetButtonnHint(const QString& text);
  void SetCtrShowhint(bool value) override;
  void ArrangeControls() override;

protected:
  // Title font: R((edit top - R(H x f) + 10) x g); title top R(H x t) - 3.
  double titleF_ = 0.05, titleG_ = 0.75, titleT_ = 0.075;
  QString buttonHint_;
};

class TCtrlSizeNote2 : public TCtrlParam {
public:
  explicit TCtrlSizeNote2(QWidget* parent = nullptr);
  uint8_t SizeNote() const { return sizeNote_; }
  // Stored clamped to 3..20; the edit keeps its text.
  void SetSizeNote(int value);
  // Shown clamped to 3..20, not stored.
  void ShowSizeNote(int value);
  // Navy, buttons hidden, edit disabled; Unlock (also a right click on the
  // box) shows the buttons again, edit still disabled.
  void Lock();
  void Unlock();

protected:
  void EditChanged() override;
  void EditKeyDown(int key) override;
  void Click() override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

private:
  uint8_t sizeNote_ = 0;
};
using TCSizeNote = TCtrlSizeNote2;

class TCtrlTranspose2 : public TCtrlParam {
public:
  explicit TCtrlTranspose2(QWidget* parent = nullptr);
  // The semitones of the instruments, by their place in the list.
  static constexpr std::array<int8_t, 16> kInstrumentSemitones{0, -5, -7, -14, -2, -2, -9, -14,
                                                               -21, -7, 5, -2, -2, -2, -12, -12};

  int8_t Transpose() const { return transpose_; }
  // Clamped to -12..12 and written to the edit, which reports it.
  void SetTranspose(int value);
  // The instrument names, separated by CR (CR-LF and LF are read too).
  void SetInstrumentList(const QString& text);
  QStringList InstrumentList() const { return instruments_; }
  int LastInstrument() const { return lastIndex_; }

  void ShowInstrumentList();  // a click on the title
  void HideInstrumentList();
  void InstrumentChosen(int index);
  QComboBox* InstrumentBox() const { return list_; }

protected:
  void EditChanged() override;
  void Click() override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CentreTitle();
  int8_t transpose_ = 0;
  QStringList instruments_;
  bool ownList_ = false;  // the window gave its own list
  int lastIndex_ = 0;
  bool instrumentTitle_ = false;
  QPointer<QComboBox> list_;
  bool constructing_ = true;
  bool inChange_ = false;
};
using TCTranspose = TCtrlTranspose2;

class TCtrlMaskNote2 : public TCtrlParam {
public:
  explicit TCtrlMaskNote2(QWidget* parent = nullptr);
  uint8_t MaskNote() const { return maskNote_; }
  uint8_t MaskLimit() const { return limit_; }
  // The smaller of the value and the limit, written to the edit, reported.
  void SetMaskNote(int value);
  // A higher current value is lowered and shown without being reported.
  void SetMaskLimit(int limit);
  void Lock();
  void Unlock();

protected:
  void EditChanged() override;
  void Click() override;
  void mousePressEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

private:
  uint8_t maskNote_ = 0;
  uint8_t limit_ = 20;
};
using TCMaskNote = TCtrlMaskNote2;

}  // namespace vocaris
