/*
 * Runs the two answer tables of the interval window: draws their headers and hover effects, sizes
 * their popup menus and turns a left click on a cell into an answer. Mouse positions go through
 * the grid to a column and row, and MarkAnswer or ClearAnswerMark hands the judging to the window.
 * Each table registers with the window as it is built and withdraws in its destructor, switching
 * menu items on and off to match. The interval table also plays example files on the engine's MIDI
 * device, so the engine's output is closed before an example and ReopenOutput brings it back.
 */
#include "exercises/intervals/answer_tables.h"

#include <QFile>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "exercises/intervals/interval_engine.h"
#include "exercises/intervals/midi_file_player.h"
#include "foundation/message_tables.h"
#include "foundation/numbers.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "sound/midi_out.h"

namespace vocaris {

int IntervalHelpContext(int interval) {
  // Indexed by interval: 7 gives 211, 8 and 9 both give 212. Index 0 and values out of range give
  // 218, the context the interval table starts with.
  static constexpr int kContexts[13] = {218, 28, 28, 29, 29, 210, 222, 211, 212, 212, 213, 213, 214};
  return interval >= 0 && interval <= 12 ? kContexts[interval] : 218;
}

// Items sit in slots 1 to 6 and separators in slots 8 to 12. Five visible items and four
// separators, as the interval table shows in free practice, make 5 * 28 + 4 * 12 = 188 pixels. A
// hidden item adds neither height nor width.
void MeasurePopup(TTablePopup& popup, const QFont& font) {
  const QFontMetrics metrics(font);
  int height = 0, widest = 0;
  for (int i = 1; i <= 6; ++i) {
    if (!popup.Visible[static_cast<size_t>(i)]) continue;
    height += 28;
    QString text = popup.Captions[static_cast<size_t>(i)];
    if (!popup.Shortcuts[static_cast<size_t>(i)].isEmpty())
      text += QStringLiteral("  ") + popup.Shortcuts[static_cast<size_t>(i)];
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  for (int i = 8; i <= 12; ++i)
    if (popup.SeparatorVisible[static_cast<size_t>(i)]) height += 12;
  popup.Height = height;
  popup.ItemWidth = widest + 20;
}

namespace {

// Clears visibility alone: captions, shortcuts and measured sizes stay. The window learns of the
// change when SetPopup is called afterwards.
void HideAll(TTablePopup& popup) {
  popup.Visible.fill(false);
  popup.SeparatorVisible.fill(false);
}

}  // namespace

// ---------------------------------------------------------------- TSpanivoTableau

TSpanivoTableau::TSpanivoTableau(QWidget* panel, TIntervalWindowLink* window)
    : TTableau3D(panel, window, true, 0, 0, 8, 6) {
  // Build runs in this constructor because a virtual call made from a base constructor would not
  // reach the overrides of this class.
  Build();
  Popup.Shortcuts[5] = QStringLiteral("F12");
  Window->SetActiveTable(this);
  Window->CheckItem(TWindowItem::AutoMaticM, true);
  for (TWindowItem item : {TWindowItem::Harmonic1, TWindowItem::Melodic1, TWindowItem::RePlay1, TWindowItem::Next2})
    Window->EnableItem(item, true);
  Window->SetHelpContext(218);
  // Goes with MouseDown, which hides popup slot 5, the cell's hint, while a cycle runs.
  if (Window->CycleMode()) Window->EnableItem(TWindowItem::Pop5, false);
}

// Takes back what the constructor set up. The window gets a popup with nothing visible and a null
// table, so it keeps no pointer to an object that is going away.
TSpanivoTableau::~TSpanivoTableau() {
  for (TWindowItem item : {TWindowItem::Harmonic1, TWindowItem::Melodic1, TWindowItem::RePlay1, TWindowItem::Next2})
    Window->EnableItem(item, false);
  HideAll(Popup);
  Window->SetPopup(Popup);
  Window->SetHelpContext(213);
  Window->SetActiveTable(nullptr);
  StopExample();
}

void TSpanivoTableau::InitCells() { Grid.SetIntervalLayout(); }

void TSpanivoTableau::SetTexts() { SetIntervalTableTexts(Grid); }

void TSpanivoTableau::BuildColumnHeaders() {
  TTableauD::BuildColumnHeaders();
  DrawIntervalHeaders(true);
}

void TSpanivoTableau::BuildRowHeaders() {
  TTableauD::BuildRowHeaders();
  DrawIntervalHeaders(false);
}

void TSpanivoTableau::DrawCorner(bool caption, const QString& value) { DrawIntervalCorner(caption, true, value, true); }

void TSpanivoTableau::BuildCorner() {
  TTableauD::BuildCorner();
  DrawCorner(true, Grid.Cell(1, 1).Text2);
}

// Remembers the cell, because HoverLeave receives no position and must undo the highlight from
// LastHoverCol and LastHoverRow. Off the data cells nothing is drawn or remembered.
void TSpanivoTableau::HoverEnter(int x, int y) {
  const int c = Grid.ColumnAt(x), r = Grid.RowAt(y);
  if (!Grid.IsDataCell(c, r)) return;
  Grid.LastHoverCol = c;
  Grid.LastHoverRow = r;
  Grid.Cell(c, r).Highlighted = true;
  DrawCorner(true, QString::number(Grid.Cell(c, r).Interval));
  DrawHoverHeaders(c, r, table_colours::kHover);
}

void TSpanivoTableau::HoverLeave() {
  // The caption stays: only the value goes.
  DrawCorner(true, QStringLiteral("     "));
  // The remembered cell is tested again: without a data cell to restore, just the corner value is
  // wiped.
  const int c = Grid.LastHoverCol, r = Grid.LastHoverRow;
  if (!Grid.IsDataCell(c, r)) return;
  RestoreHoveredCell(c, r);
  Grid.Cell(c, r).Highlighted = false;
  DrawHoverHeaders(c, r, table_colours::kHeader);
}

void TSpanivoTableau::MarkAnswer(int col, int row) { Window->MarkAnswer(*this, col, row); }

void TSpanivoTableau::ClearAnswerMark() { Window->ClearAnswerMark(*this); }

// ExampleInterval is kept for PlayExample, which takes no argument and so plays the interval last
// pointed at. A value above 12 leaves the help context as it was.
void TSpanivoTableau::MouseMove(int x, int y) {
  HandleHover(x, y);
  ExampleInterval = static_cast<uint8_t>(Grid.IntervalAt(x, y));
  if (ExampleInterval <= 12) Window->SetHelpContext(IntervalHelpContext(ExampleInterval));
}

// Prepares the popup, then does one of three things: nothing while the command button is awaited,
// clears the mark of the last answer, or submits the cell clicked. The popup is measured and
// handed over in each case, before the window reacts.
void TSpanivoTableau::MouseDown(Qt::MouseButton button, int x, int y) {
  if (Window->Paused()) return;
  Popup.Captions[1] = GetMessageText(66);
  Popup.Captions[3] = GetMessageText(69);
  Popup.Captions[4] = GetMessageText(70);
  Popup.Captions[6] = GetMessageText(73);
  for (int i : {1, 3, 4, 5, 6}) Popup.Visible[static_cast<size_t>(i)] = true;
  Popup.Visible[2] = false;
  for (int i = 8; i <= 11; ++i) Popup.SeparatorVisible[static_cast<size_t>(i)] = true;
  Popup.SeparatorVisible[12] = false;
  Window->ReleaseQuotationWindow();
  update();
  StopExample();

  bool answer = false;
  int col = 0, row = 0;
  // After a right answer in manual mode the first click clears the mark; later clicks land here
  // and are held back until the command button asks a new question and resets RightShown.
  const bool waitForCommand = RightShown && Engine->AnswerRight && !Window->AutoMatique() && !Grid.Marked;
  const bool clearMark = !waitForCommand && Grid.Marked;
  if (!waitForCommand && !clearMark) {
    Popup.AutoPopup = false;
    col = Grid.ColumnAt(x);
    row = Grid.RowAt(y);
    // Column or row 0 means the click hit no cell, and interval 0 a cell that stands for no
    // answer. The right button still gets the hint and popup of the cell but gives no answer.
    if (col != 0 && row != 0 && Grid.Cell(col, row).Interval != 0) {
      Popup.Captions[5] = Grid.Cell(col, row).Hint;
      Popup.Visible[5] = !Window->CycleMode();
      Popup.AutoPopup = true;
      answer = Engine->QuestionCount > 0 && button == Qt::LeftButton;
    }
  }
  MeasurePopup(Popup, Window->PopupFont());
  Window->SetPopup(Popup);
  // Last: the window's answer may end the session and free this table.
  if (clearMark)
    ClearAnswerMark();
  else if (answer)
    MarkAnswer(col, row);
}

// The bounds keep the index inside ClosedWeights, whose last entry is 24. An empty result means
// the grid refused the change, so the engine's weights must not move either. Closing stores the
// weight and sets it to 0; opening puts it back: a weight of 5 becomes 0, then 5 again.
void TSpanivoTableau::ToggleInterval(int interval) {
  if (interval < 1 || interval > 24) return;
  const auto changed = Grid.ToggleInterval(interval, 2);
  if (changed.empty()) return;
  for (auto [c, r] : changed) RedrawCell(c, r);
  uint8_t& weight = Engine->IntervalWeights[static_cast<size_t>(interval)];
  if (Grid.OpenFlags[static_cast<size_t>(interval)]) {
    weight = ClosedWeights[static_cast<size_t>(interval)];
  } else {
    ClosedWeights[static_cast<size_t>(interval)] = weight;
    weight = 0;
  }
  // A closed cell is not judged as an answer, so a question about the interval just closed could
  // no longer be solved. The tried intervals are cleared along with it, as the window's own
  // NewQuestion does.
  if (interval == Engine->CurrentInterval && weight == 0 && Engine->QuestionCount > 0) {
    Window->ClearTriedIntervals();
    Engine->NewQuestion();
  }
}

// Can be called when nothing plays. It does not reopen the engine's output: that is left to
// ReopenOutput.
void TSpanivoTableau::StopExample() {
  if (ExamplePlaying && ExamplePlayer) ExamplePlayer.reset();
  ExamplePlaying = false;
}

// The engine's output is closed before the file is looked up, so it stays closed even when the
// interval has no example or the file is missing.
void TSpanivoTableau::PlayExample() {
  if (OutputOpen) {
    // The example plays on the device itself: the exercise lets it go.
    Engine->MidiOut->ResetAndClose();
    Engine->MidiOut->IsOpen = false;
    OutputOpen = false;
  }
  ExamplePlayer.reset();
  ExamplePlaying = false;
  ExampleFile = QString::fromStdString(ExampleFileName(ExampleInterval));
  // "vide" is the name that means no example: the method ends without a message.
  if (ExampleFile == QLatin1String("vide")) return;
  const QString path = SuiteDataFile(ExampleFile);
  if (!QFile::exists(path)) {
    ShowMessage(GetMessageText(167) + ExampleFile + GetMessageText(168));
    return;
  }
  // From here ExampleFile holds the full path; the message above needed the bare name.
  ExampleFile = path;
  ExamplePlaying = true;
  ExamplePlayer = std::make_unique<TLecteurMidi>(Window->Handle(), Window->MidiDevice());
  ExamplePlayer->PlayFile(path);
}

// Device numbers above 255 are refused before the cast, which would wrap them: 256 would become
// device 0. OutputOpen is false after a refusal as after a failed opening.
bool TSpanivoTableau::ReopenOutput() {
  const uint16_t device = Window->MidiDevice();
  OutputOpen = device <= 255 && Engine->MidiOut->TryOpenDevice(static_cast<uint8_t>(device));
  return OutputOpen;
}

void TSpanivoTableau::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseMove(at.x(), at.y());
}

void TSpanivoTableau::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseDown(event->button(), at.x(), at.y());
}

// ---------------------------------------------------------------- TSensTableau

TSensTableau::TSensTableau(QWidget* window, TIntervalWindowLink* link)
    : TTableau3D(window, link, false, window ? window->height() / 3 : 0, window ? window->width() / 4 : 0, 3, 2) {
  Build();
  // ArrowPicture takes its size from the grid's cells, so these two pictures are made again in
  // Relayout.
  UpArrowLit = ArrowPicture(true, table_colours::kHover);
  DownArrowLit = ArrowPicture(false, table_colours::kHover);
  Window->SetActiveTable(this);
  HideAll(Popup);
  Popup.Captions[1] = GetMessageText(66);
  Popup.Visible[1] = true;
  Popup.SeparatorVisible[8] = true;
  Popup.Height = 28;
  Window->SetPopup(Popup);
  Window->CheckItem(TWindowItem::AutoMaticM, true);
  Window->EnableItem(TWindowItem::RePlay1, true);
  Window->EnableItem(TWindowItem::Next2, true);
  KeyAnswer = false;
  Window->SetDirectionTableGone(false);
}

TSensTableau::~TSensTableau() {
  Window->EnableItem(TWindowItem::RePlay1, false);
  Window->EnableItem(TWindowItem::Next2, false);
  HideAll(Popup);
  Window->SetPopup(Popup);
  Window->SetActiveTable(nullptr);
  Window->SetDirectionTableGone(true);
}

// The picture is one pixel taller than the cell, and at least 1 by 1, since QPainter cannot draw
// on a null image. With CellWidth 80 and CellHeight 60 the upward shaft runs from (40, 57) to (40,
// 7), and the head joins (40, 4), (20, 30), (40, 15) and (60, 30); the third point notches its
// base.
QImage TSensTableau::ArrowPicture(bool up, const QColor& colour) const {
  const int w = Grid.CellWidth, h = Grid.CellHeight + 1;
  QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(table_colours::kTeal);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 4));
  if (up)
    p.drawLine(w / 2, Grid.CellHeight - 3, w / 2, 7);
  else
    p.drawLine(w / 2, 3, w / 2, h - 7);
  p.setPen(QPen(colour, 1));
  p.setBrush(colour);
  const QPolygon head = up ? QPolygon({QPoint(w / 2, 4), QPoint(w / 4, h / 2), QPoint(w / 2, h / 4),
                                      QPoint(3 * w / 4, h / 2)})
                           : QPolygon({QPoint(w / 2, h - 4), QPoint(w / 4, h / 2), QPoint(w / 2, h - h / 4),
                                       QPoint(w - w / 4, h / 2)});
  p.drawPolygon(head);
  return image;
}

// This table uses the inherited bitmaps for its dark column headers: InactiveBitmap for column 3,
// upward, and ClosedBitmap for column 2, downward.
void TSensTableau::BuildInactiveBitmap() { InactiveBitmap = ArrowPicture(true, table_colours::kHeader); }

void TSensTableau::BuildClosedBitmap() { ClosedBitmap = ArrowPicture(false, table_colours::kHeader); }

void TSensTableau::InitCells() {
  Grid.ClearIntervals();
  // The intervals 1 and 2 are just marks for down and up. They must not be 0, or MouseDown would
  // take the cells for empty ones.
  for (auto [col, interval] : {std::pair{2, 1}, std::pair{3, 2}}) {
    TCellule& cell = Grid.Cell(col, 2);
    cell.Active = true;
    cell.Open = true;
    cell.Interval = static_cast<uint8_t>(interval);
    Grid.OpenFlags[static_cast<size_t>(interval)] = true;
  }
  Grid.Cell(1, 1).Open = false;
}

void TSensTableau::BuildColumnHeaders() {
  TTableauD::BuildColumnHeaders();
  for (int c : {2, 3}) {
    QImage& image = HeaderImage(c, 1);
    image.fill(palette().color(QPalette::Button));
    {
      // The inner block ends the painter, so the drawing is complete before CopyToBuffer reads the
      // image.
      QPainter p(&image);
      p.drawImage(0, 0, c == 2 ? ClosedBitmap : InactiveBitmap);
    }
    CopyToBuffer(image, Grid.Cell(c, 1).X, Grid.Cell(c, 1).Y);
  }
}

void TSensTableau::DrawRowHeaderText(int row, const QString& text, const QColor& colour) {
  QImage& image = HeaderImage(1, row);
  image.fill(table_colours::kTeal);
  {
    QPainter p(&image);
    p.setPen(table_colours::kNavy);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(colour);
    // A cell 100 high asks for Round(22 * 4 / 3) = 29, fitted to the image's width less 6.
    p.setFont(FittedFont(static_cast<int>(Round(Round(Grid.CellHeight * 0.22) * 4.0 / 3.0)), true, text,
                         image.width() - 6));
    // Drawn trimmed but stored whole: the 19 blanks HoverLeave passes leave an empty box.
    p.drawText(image.rect().adjusted(2, 0, -2, 0), Qt::AlignCenter, text.trimmed());
  }
  Grid.Cell(1, row).Text1 = text;
  CopyToBuffer(image, Grid.Cell(1, row).X, Grid.Cell(1, row).Y);
}

void TSensTableau::BuildRowHeaders() {
  TTableauD::BuildRowHeaders();
  DrawRowHeaderText(2, Grid.Cell(1, 2).Text1, Qt::black);
}

void TSensTableau::BuildCorner() {
  TTableauD::BuildCorner();
  QImage& image = HeaderImage(1, 1);
  {
    QPainter p(&image);
    p.setPen(table_colours::kBlue);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(table_colours::kHeader);
    // CellHeight / 3 is an integer division: a height of 100 gives 33 - 3 = 30, then 40 after the
    // factor.
    p.setFont(FittedFont(static_cast<int>(Round((Grid.CellHeight / 3 - 3) * 4.0 / 3.0)), false, GetMessageText(63),
                         image.width() - 6));
    p.drawText(image.rect(), Qt::AlignCenter, GetMessageText(63));
  }
  Grid.Cell(1, 1).Text1 = GetMessageText(63);
  CopyToBuffer(image, Grid.Cell(1, 1).X, Grid.Cell(1, 1).Y);
}

void TSensTableau::HoverEnter(int x, int y) {
  const int c = Grid.ColumnAt(x), r = Grid.RowAt(y);
  if (!Grid.IsDataCell(c, r)) return;
  Grid.LastHoverCol = c;
  Grid.LastHoverRow = r;
  Grid.Cell(c, r).Highlighted = true;
  DrawRowHeaderText(r, GetMessageText(c == 2 ? 65 : 64), table_colours::kHover);
  QImage& header = HeaderImage(c, 1);
  // The copy crops the extra pixel row of ArrowPicture, so the header keeps the cell's exact
  // height.
  header = c == 2 ? DownArrowLit.copy(0, 0, Grid.CellWidth, Grid.CellHeight)
                  : UpArrowLit.copy(0, 0, Grid.CellWidth, Grid.CellHeight);
  CopyToBuffer(header, Grid.Cell(c, 1).X, Grid.Cell(c, 1).Y);
}

void TSensTableau::HoverLeave() {
  const int c = Grid.LastHoverCol, r = Grid.LastHoverRow;
  if (!Grid.IsDataCell(c, r)) return;
  DrawRowHeaderText(r, QString(19, QLatin1Char(' ')), table_colours::kHeader);
  QImage& header = HeaderImage(c, 1);
  header = (c == 2 ? ClosedBitmap : InactiveBitmap).copy(0, 0, Grid.CellWidth, Grid.CellHeight);
  CopyToBuffer(header, Grid.Cell(c, 1).X, Grid.Cell(c, 1).Y);
  Grid.Cell(c, r).Highlighted = false;
}

// Top is set before the base class lays out and Left after it, then the widget is moved to both.
// It stays hidden meanwhile, so the steps between do not show. Without a parent the left edge is
// kept.
void TSensTableau::Relayout() {
  hide();
  Grid.Top = Grid.RefHeight / 3;
  TTableau3D::Relayout();
  Grid.Left = parentWidget() ? parentWidget()->width() / 4 : Grid.Left;
  move(Grid.Left, Grid.Top);
  BuildBevels();
  UpArrowLit = ArrowPicture(true, table_colours::kHover);
  DownArrowLit = ArrowPicture(false, table_colours::kHover);
  PaintBuffer();
  show();
}

void TSensTableau::MarkAnswer(int col, int row) { Window->MarkAnswer(*this, col, row); }

void TSensTableau::ClearAnswerMark() { Window->ClearAnswerMark(*this); }

// Before the first question a click just empties the popup. With a mark showing it clears the mark
// and returns at once, so the same click cannot also answer the next question.
void TSensTableau::MouseDown(Qt::MouseButton button, int x, int y) {
  if (Window->Paused()) return;
  if (Engine->QuestionCount == 0) {
    HideAll(Popup);
    Window->SetPopup(Popup);
    return;
  }
  if (Grid.Marked) {
    ClearAnswerMark();
    return;
  }
  HideAll(Popup);
  Popup.Visible[1] = true;
  Popup.Captions[1] = GetMessageText(66);
  // Measured on a copy without shortcuts, so the width comes from the caption alone while Popup
  // keeps its shortcuts. Slot 1 is the one visible, which gives a height of 28.
  const TTablePopup measured = [&] {
    TTablePopup plain = Popup;
    plain.Shortcuts = {};
    MeasurePopup(plain, Window->PopupFont());
    return plain;
  }();
  Popup.Height = measured.Height;
  Popup.ItemWidth = measured.ItemWidth;
  const int col = Grid.ColumnAt(x), row = Grid.RowAt(y);
  const bool onCell = Grid.IsDataCell(col, row) && Grid.Cell(col, row).Interval != 0;
  if (onCell) {
    Popup.Captions[5] = Grid.Cell(col, row).Hint;
    Popup.AutoPopup = true;
  }
  Window->SetPopup(Popup);
  // Kept last, as in the interval table: the window may free this table while it handles the
  // answer.
  if (onCell && button == Qt::LeftButton) MarkAnswer(col, row);
}

void TSensTableau::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseDown(event->button(), at.x(), at.y());
}

}  // namespace vocaris
