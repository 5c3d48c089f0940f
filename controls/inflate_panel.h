#pragma once
// A painted panel that, when the mouse rests on it, grows into a larger copy
// of itself shown in a borderless stay-on-top window over whatever lies
// beneath, and shrinks back into its place when the mouse leaves. One panel
// of the process is inflated at a time. In close mode 1 a countdown closes
// the inflated panel some 2.5 seconds after the mouse stops moving over it.

#include <QPointer>
#include <QTimer>
#include <functional>

#include "controls/gdip_panels.h"
#include "platform/messages.h"

namespace vocaris {

class TInFlatePanelGDIP;

class TInflateForm : public QWidget {
public:
  explicit TInflateForm(TInFlatePanelGDIP* panel);
  TInFlatePanelGDIP* Panel = nullptr;
  QWidget* SavedParent = nullptr;

protected:
  void closeEvent(QCloseEvent*) override;
};

class TInFlatePanelGDIP : public TCustomPanelGDIP, public TMessageReceiver {
public:
  explicit TInFlatePanelGDIP(QWidget* parent = nullptr);
  ~TInFlatePanelGDIP() override;

  // Starts the hover check: the panel inflates when, 100 ms later, the cursor
  // still stands where the last mouse move left it.
  void TryInflate();
  // The end of the hover wait (the hover timer calls it).
  void HoverSettled();
  virtual void Deflate();
  void RebuildAndRepaint();
  void BeginResizeLock() { ++ResizeLock; }
  void EndResizeLock() { --ResizeLock; }
  // The size the panel takes when inflated, by SizeMode.
  QSize InflatedSizeFor() const;
  // Top-left corner of the inflate form on the screen, kept on screen.
  QPoint FormPosition(QSize inflated) const;
  void CheckMouseLeave();
  // One 50 ms step of the close countdown (close mode 1).
  void WatchTick();
  int Countdown() const { return countdown_; }

  void BeginPaint() override;
  void PaintBody() override;
  void RepaintAll() override;
  void Present() override;

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;
  WindowHandle Handle() const { return handle_; }

  bool Inflated() const { return inflated_; }
  TInflateForm* Form() const { return form_; }
  QSize InflatedSize() const { return inflatedSize_; }
  QRect SavedBounds() const { return savedBounds_; }
  QRect FormerRect() const { return formerRect_; }

  uint8_t SizeMode = 0;
  float OwnFactor = 0, ScreenFactor = 0;
  int FixedWidth = 0, FixedHeight = 0;
  bool CentreOnPanel = false;
  bool KeepInflated = false;
  uint8_t LeaveRule = 0;
  uint8_t CloseMode = 0;
  uint8_t HoverInflate = 1;
  int CountdownStart = 2000;
  uint8_t CursorAtInflate = 0, CursorAtDeflate = 0;
  bool SnapshotBackground = false;
  bool MouseInside = false;
  QPoint LastMouse;
  std::function<void(TInFlatePanelGDIP& sender)> OnInflate, OnDeflate;

  // The cursor, scripted by tests.
  static std::function<QPoint()> CursorPos;
  static std::function<void(QPoint)> SetCursorPos;
  // A panel is inflated, or the re-inflate delay runs.
  static bool InflateBlock();
  static TInFlatePanelGDIP* CurrentInflatedPanel();
  // Ends the re-inflate delay now (its timer does it after 150 ms).
  static void ClearInflateBlock();
  static constexpr int ReinflateDelayMs = 150;

protected:
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  void Inflate();
  void SnapshotDesktop(QPoint at, QSize size);

  WindowHandle handle_ = 0;
  bool inflated_ = false;
  QRect savedBounds_;  // width 0: none saved
  QPointer<QWidget> savedParent_;
  QPoint cursorAtInflate_;
  QSize inflatedSize_;
  QRect formerRect_;
  TInflateForm* form_ = nullptr;
  QImage snapshot_;
  QTimer hoverTimer_, watchTimer_;
  bool hoverPending_ = false;
  int countdown_ = 0;
};

}  // namespace vocaris
