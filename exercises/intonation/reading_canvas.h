#pragma once
// The reading canvas of the intonation window: a page of one staff, or of a
// treble and a bass staff joined as a grand staff, inside a temple-front
// frame (gable, lintel, two columns, plinth, base band). Each staff shows a
// clef, a key signature and three note slots: the two left slots hold the two
// previous notes and play them when clicked; the right slot holds the current
// note, the question of a reading or the pupil's answer in dictation. A
// tuning fork plays the reference note; a label names the scale mode.
//
// TIntonaCadre draws the frame and carries the page (TPage); TIntonaCadre2
// adds the tuning fork, the scale label and the exercise engine, which lives
// as long as the canvas; TNotaCadre is the class the window creates. The page
// keeps its staves in a staff system of three columns (the melody window's
// TStaffs) and is what the staves-and-clefs dialog edits.
//
// The staves talk by numbered messages: clicks go to the window (MsgStaffClick1
// from slots 1 and 2, MsgStaffClick2 from slot 3, WParam = slot x 256 + id),
// hover reports come to the canvas, a click on a clef asks the window for the
// staves dialog.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "exercises/engine/exercise_engine.h"
#include "exercises/intonation/justavo_rules.h"
#include "platform/messages.h"
#include "shell/staves_dialog.h"

namespace vocaris {

class TAlteration;
class TArmature;
class TIntonaCadre;
class TStaff;
class TStaffs;

// The background of the dictation's answer column: the page with a little of
// the note colour.
QColor AnswerColumnTint(const QColor& page, const QColor& note);

// What the canvas takes from its window when it is created.
struct TCadreOwnerSettings {
  bool doubleStaves = true;
  QColor pageColour = Qt::white, inkColour = Qt::black, noteColour = QColor(0, 0, 160);
  int frameColour = 1;  // 1 grey, 2 red, 3 green, 4 blue
  int clef1 = 2, clef2 = 8;
  uint16_t midiDevice = 0;
  bool quickAccidental = false;
};

class TPage : public TSystemStaves {
public:
  TPage(TIntonaCadre* canvas, bool linked);
  ~TPage() override;
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  void Draw();
  // Kinds 2..8 on system 1 or 2 (low seven bits); the pitch shown stays.
  void SetClef(int kind, int system) override;
  void SetStaffGeometry(int system, int interline, int thickness);
  void SetKeySignature(int system, int key) override;
  void SetPageColour(const QColor& colour);
  void SetInkColour(const QColor& colour);
  void SetNoteColour(const QColor& colour);
  // Places the staves again after the canvas was resized.
  void Relayout();

  // Ids 1..6 (system 2 - id mod 2, slot (id + 1) div 2).
  TStaff* StaffById(int id) const;
  TStaff* SlotStaff(int system, int slot) const;
  // Tints the answer column (dictation) or gives it the page's colour.
  void MarkAnswerColumn(bool on);
  TAlteration* SlotAccidental(int system, int slot) const;
  TArmature* KeySignatureOf(int system) const;
  TStaffs* Staffs() const { return staffs_.get(); }

  // ---- what the staves dialog reads and drives
  TOwnerKind OwnerKind() const override { return TOwnerKind::Intonation; }
  int StaffCount() const override { return SystemCount; }
  uint8_t ClefKind(int staff) const override;
  int8_t KeyCount(int staff) const override;
  QColor LineColor() const override { return InkColour; }
  void SetClefColor(int staff, const QColor& colour) override;
  void SetKeySignatureColor(int staff, const QColor& colour) override;
  void ReattachStaffClef(int staff) override;
  void FinishEditing() override;

  int PageLeft = 0, PageTop = 0, PageWidth = 0, PageHeight = 0;
  std::array<int, 2> TopLine{};
  QColor PageColour, InkColour;
  uint8_t SystemCount = 1;
  bool Visible = true;
  int TuningViewX = 0, TuningViewY = 0;
  // The staves dialog closed: the window lays its canvas out again.
  std::function<void()> OnFinishEditing;

private:
  void Build();
  void Dress();
  TIntonaCadre* canvas_;
  std::unique_ptr<TStaffs> staffs_;
};

// The tuning fork (the melody canvas has its own): plays the reference note, opens the tuning-fork dialog
// with the right button, and tells the window (MsgDialogShown, WParam 4).
class TIntonaDiapason : public QWidget {
public:
  static constexpr int kWidth = 19, kHeight = 56;
  explicit TIntonaDiapason(TIntonaCadre* canvas);
  bool Hot = false;
  WindowHandle NotifyWindow = 0;
  void Unhover();
  // The right button asks the window for the tuning-fork dialog.
  std::function<void()> OnOpenDialog;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

private:
  TIntonaCadre* canvas_;
};

class TIntonaCadre : public QWidget, public TMessageReceiver {
public:
  // `owner` gives the client size the canvas sizes itself on (the window's
  // panel); the canvas is its child.
  TIntonaCadre(QWidget* owner, const TCadreOwnerSettings& settings, int interline, int thickness, int linesAbove,
               int linesBelow);
  ~TIntonaCadre() override;

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
  WindowHandle Handle() const { return handle_; }

  virtual void ResizeToOwner();
  virtual void Rebuild();
  // -7..7 on every system, then repaints.
  void SetKeySignatureAll(int key);
  void SetFrameColour(int frame);
  void RestoreHoveredStaff();

  TPage* Page() const { return page_.get(); }
  const TCadreSizes& Sizes() const { return sizes_; }
  int BaseTop() const { return sizes_.canvasHeight - sizes_.baseHeight; }

  uint8_t SystemCount = 1;
  bool Linked = false;
  QColor BackgroundColour, PageColour, InkColour, NoteColour;
  uint8_t LinesAbove = 0, LinesBelow = 0;
  bool PageVisible = true;
  QPointer<TStaff> HoveredStaff;
  int ExtraHeight = 0;
  uint8_t FrameColour = 1;
  bool QuickAccidental = false;
  // The clef kinds written back when the page's clef changes (system 1, 2).
  std::function<void(int system, int kind)> OnClefChanged;
  // A click on a clef: the window opens the staves dialog.
  std::function<void()> OnClefClick;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void DrawBands();
  TCadreSizeInput SizeInput() const;

  QPointer<QWidget> owner_;
  WindowHandle handle_ = 0;
  TCadreSizes sizes_;
  QImage gable_, lintel_, column_, plinth_, base_;
  std::unique_ptr<TPage> page_;
};

class TIntonaCadre2 : public TIntonaCadre {
public:
  TIntonaCadre2(QWidget* owner, const TCadreOwnerSettings& settings, int interline, int thickness, int linesAbove,
                int linesBelow);
  ~TIntonaCadre2() override;

  void ResizeToOwner() override;
  void Rebuild() override;
  void UpdateScaleLabel();
  // A window of the exercise that may stand over the canvas's base band (the
  // full keyboard on a short screen): the scale label keeps to the part of
  // the band it leaves free. Placed again by PlaceScaleLabel.
  void KeepScaleLabelClearOf(QWidget* other) { scaleLabelClearOf_ = other; }
  void PlaceScaleLabel();
  // A key over the canvas clicks the hovered staff (Q, W and the keys by
  // them click twice once a right answer was shown). `waitMs` lets tests
  // run the pause between the two clicks.
  bool KeyDown(uint16_t virtualKey);
  std::function<void(int ms)> Wait;

  TIntonaDiapason* TuningFork = nullptr;
  std::unique_ptr<TJustavo> Engine;
  bool MidiOutOpen = false;
  QLabel* ScaleLabel = nullptr;
  QString MidiDeviceName;

protected:
  void keyPressEvent(QKeyEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

private:
  void PlaceForkAndLabel();
  QPointer<QWidget> scaleLabelClearOf_;
  QFont scaleFont_;  // the base band's
};

class TNotaCadre : public TIntonaCadre2 {
public:
  using TIntonaCadre2::TIntonaCadre2;
};

}  // namespace vocaris
