/*
 * Lets the user mark rhythm figures for keeping or developing, and holds the resulting pattern
 * until it is saved or handed to another window. The small child widgets store almost nothing:
 * they paint from the editor's arrays and pass clicks back to it. A mark change runs down through
 * one setter that keeps the grid, its compact copy, the row counts and the family depths in step,
 * so code that replaces the grid as a whole must call RefreshGrid afterwards. Dialogs answer
 * through HandleMessage, and closing the window sends the pattern out as a series of messages.
 */
#include "exercises/patterns/pattern_editor.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "exercises/patterns/pattern_figures.h"
#include "exercises/patterns/pattern_window_parts.h"
#include "exercises/patterns/rest_window.h"
#include "exercises/patterns/rhythm_browsers.h"
#include "exercises/patterns/rhythm_data.h"
#include "exercises/patterns/rhythm_save_dialogs.h"
#include "exercises/patterns/time_sig_chooser.h"
#include "controls/context_help.h"
#include "controls/control_support.h"
#include "foundation/help_loader.h"
#include "foundation/language.h"
#include "foundation/message_tables.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "platform/window_messages.h"

namespace vocaris {

namespace {

// Picture indexes.
enum EditorPicture { kPicPlain = 0, kPicDevelop, kPicKeep, kPicBoth, kPicHover };

const QColor kEditorCellBack(0, 0, 255);
const QColor kEditorColumnOneBack(0, 0, 0x88);
const QColor kEditorGrey(150, 150, 150);

// Rows count from 1 and fall into three families of six: rows 1-6 give 0, 7-12 give 1 and 13-18
// give 2. Row 7, for instance, is (7 - 1) / 6 = 1. The result indexes the depth arrays.
int EditorFamily(int row) { return (row - 1) / 6; }

}  // namespace

// ---------------------------------------------------------------- cells

TRytCell::TRytCell(QWidget* parent, TForm_Pattern& editor, int row, int column)
    : QWidget(parent), Row(row), Column(column), editor_(editor) {
  setMouseTracking(true);
}

void TRytCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Row and Column count from 1 and the arrays from 0, hence the - 1 here and throughout the
  // editor.
  const TFigureCell& cell = editor_.Grid[Row - 1][Column - 1];
  p.fillRect(rect(), Column == 1 ? kEditorColumnOneBack : kEditorCellBack);
  int pic = kPicPlain;
  // Hover takes precedence over the mark colours. The marks stay readable meanwhile, because the
  // square and the disc are drawn below from the flags themselves.
  if (Hovered) pic = kPicHover;
  else if (cell.DevelopMark && cell.KeepMark) pic = kPicBoth;
  else if (cell.DevelopMark) pic = kPicDevelop;
  else if (cell.KeepMark) pic = kPicKeep;
  const QSize pc = editor_.PictureCell;
  const int markWidth = editor_.Large ? 10 : 7;
  // The picture is one sheet holding the whole catalogue, and the source rectangle cuts this
  // figure out of it. Row 3, column 2 starts one cell width across and two cell heights down.
  p.drawImage(QPoint(markWidth + 1, 0), editor_.Picture[pic],
              QRect((Column - 1) * pc.width(), (Row - 1) * pc.height(), pc.width(), pc.height()));
  p.setRenderHint(QPainter::Antialiasing);
  const int s = editor_.Large ? 7 : 5;
  // Column 1 gets no square because ToggleMark refuses a develop mark there.
  if (Column != 1) p.fillRect(QRect(2, 3, s, s), cell.DevelopMark ? QColor(0, 255, 0) : kEditorGrey);
  p.setPen(Qt::NoPen);
  p.setBrush(cell.KeepMark ? QColor(255, 0, 0) : kEditorGrey);
  p.drawEllipse(QRect(2, height() - s - 4, s, s));
  p.setPen(QColor(0, 0, 128));
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
}

// Acts on the press, and a button other than the left counts as 1, the keep mark. A double click
// delivers one ordinary press first, so it toggles a mark once before the magnified cell opens.
void TRytCell::mousePressEvent(QMouseEvent* e) {
  editor_.CellClick(Row, Column, e->button() == Qt::LeftButton ? 0 : 1);
}

// Replaces Qt's default handler, which would pass the second press on to mousePressEvent and
// toggle the mark back.
void TRytCell::mouseDoubleClickEvent(QMouseEvent*) { editor_.OpenMagnified(Row, Column); }

void TRytCell::enterEvent(QEnterEvent*) {
  Hovered = true;
  update();
}

void TRytCell::leaveEvent(QEvent*) {
  Hovered = false;
  update();
}

// ---------------------------------------------------------------- select buttons

TButtonSelect::TButtonSelect(QWidget* parent, TForm_Pattern& editor, Kind kind, int number)
    : QWidget(parent), ButtonKind(kind), Number(number), editor_(editor) {
  // Without tracking, Qt sends move events only while a button is held, and HoverZone would not
  // follow the pointer.
  setMouseTracking(true);
}

TButtonSelect::Zone TButtonSelect::ZoneAt(QPoint p) const {
  // A release goes to the widget that took the press, even when the pointer has since left it.
  // Returning None here lets the user cancel by dragging off the button.
  if (!rect().contains(p)) return Zone::None;
  switch (ButtonKind) {
    // The split belongs to the lower zone: in the large layout y = 16 is still the square and y =
    // 17 is already the disc.
    case Kind::Row: return p.y() < (editor_.Large ? 17 : 11) ? Zone::Square : Zone::Disc;
    // Column 1 cannot be developed, so its whole button is the disc zone.
    case Kind::Column: return Number != 1 && p.x() < 21 ? Zone::Square : Zone::Disc;
    case Kind::All: {
      // The same splits as the row and column buttons.
      const bool upper = p.y() < (editor_.Large ? 17 : 11), left = p.x() < 21;
      if (left) return upper ? Zone::Square : Zone::Disc;
      return upper ? Zone::ClearDevelop : Zone::ClearKeep;
    }
  }
  return Zone::None;
}

void TButtonSelect::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(200, 200, 200));
  p.setPen(QColor(90, 90, 90));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // These rectangles repeat the splits of ZoneAt. The two must change together, or the highlighted
  // zone would differ from the one a click acts on.
  auto zoneRect = [this](Zone z) {
    const int w = width(), h = height();
    switch (ButtonKind) {
      case Kind::Row: {
        const int split = editor_.Large ? 17 : 11;
        return z == Zone::Square ? QRect(0, 0, w, split) : QRect(0, split, w, h - split);
      }
      case Kind::Column:
        if (Number == 1) return QRect(0, 0, w, h);
        return z == Zone::Square ? QRect(0, 0, 21, h) : QRect(21, 0, w - 21, h);
      case Kind::All: {
        const int sx = 21, sy = editor_.Large ? 17 : 11;
        switch (z) {
          case Zone::Square: return QRect(0, 0, sx, sy);
          case Zone::Disc: return QRect(0, sy, sx, h - sy);
          case Zone::ClearDevelop: return QRect(sx, 0, w - sx, sy);
          default: return QRect(sx, sy, w - sx, h - sy);
        }
      }
    }
    return QRect();
  };
  QList<Zone> zones;
  if (ButtonKind == Kind::All) zones = {Zone::Square, Zone::Disc, Zone::ClearDevelop, Zone::ClearKeep};
  else if (ButtonKind == Kind::Column && Number == 1) zones = {Zone::Disc};
  else zones = {Zone::Square, Zone::Disc};
  for (Zone z : zones) {
    const QRect r = zoneRect(z);
    // Green stands for the develop mark and red for the keep mark, in the clearing zones too.
    const bool develop = z == Zone::Square || z == Zone::ClearDevelop;
    const QColor colour = develop ? QColor(0, 200, 0) : QColor(230, 0, 0);
    const bool hot = z == HoverZone;
    if (hot) {
      p.fillRect(r, colour);
      p.setPen(QPen(Qt::white, 3));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    const QColor symbol = hot ? (develop ? QColor(180, 255, 180) : QColor(255, 190, 190)) : colour;
    // The symbol fits the shorter side with a margin of 3 on each edge. A large row button is 40
    // by 35, so its square zone is 40 by 17 and the symbol 11 pixels wide.
    const int s = std::min(r.width(), r.height()) - 6;
    const QRect sym(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(symbol);
    if (z == Zone::ClearDevelop) p.drawRect(sym.adjusted(0, s / 4, 0, -s / 4));
    else if (develop) p.drawRect(sym);
    else p.drawEllipse(sym);
    // A diagonal stroke sets the two clearing zones apart from the marking zones of the same
    // colour.
    if (z == Zone::ClearDevelop || z == Zone::ClearKeep) {
      p.setPen(QPen(Qt::black, 1.5));
      p.drawLine(sym.topLeft(), sym.bottomRight());
    }
  }
}

void TButtonSelect::mouseMoveEvent(QMouseEvent* e) {
  const Zone z = ZoneAt(e->position().toPoint());
  // Moves arrive in quick succession, so the button is repainted just when the pointer crosses
  // into another zone.
  if (z != HoverZone) {
    HoverZone = z;
    update();
  }
}

void TButtonSelect::leaveEvent(QEvent*) {
  HoverZone = Zone::None;
  update();
}

void TButtonSelect::mouseReleaseEvent(QMouseEvent* e) {
  const Zone z = ZoneAt(e->position().toPoint());
  if (z != Zone::None) editor_.SelectZone(ButtonKind, Number, z);
}

// ---------------------------------------------------------------- tie buttons

TButtonTied::TButtonTied(QWidget* parent, TForm_Pattern& editor, int number)
    : QWidget(parent), Number(number), editor_(editor) {}

void TButtonTied::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor back = Set ? (Number == 1 ? QColor(0, 255, 255) : QColor(255, 255, 0)) : QColor(0xA0, 0xA0, 0);
  p.fillRect(rect(), back);
  const QImage& g = editor_.TieGlyph;
  p.drawImage(QPoint((width() - g.width()) / 2, (height() - g.height()) / 2), g);
  // Button 1 has three looks: bright when columns 2-9 are all tied, dim with a cross when none is,
  // and dim without the cross when some are.
  if (!Set && !(Number == 1 && Partial)) {
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(3, 2, width() - 4, height() - 3);
    p.drawLine(3, height() - 3, width() - 4, 2);
  }
  p.setPen(QColor(60, 60, 60));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TButtonTied::mouseReleaseEvent(QMouseEvent* e) {
  if (!rect().contains(e->position().toPoint())) return;
  // Button 1 switches all ties together; the others switch their own column.
  if (Number == 1) editor_.AllTiedClick();
  else editor_.TieClick(Number);
}

// ---------------------------------------------------------------- magnified cell

// Owned by the editor, so that it stays over it and is not blocked when the
// editor runs modally (the curriculum editor's use).
TForm_conteneur::TForm_conteneur(TForm_Pattern& editor, int row, int column)
    : QWidget(&editor, Qt::Tool | Qt::WindowStaysOnTopHint), Row(row), Column(column), editor_(editor) {
  setAttribute(Qt::WA_DeleteOnClose);
  const QSize pc = editor.PictureCell;
  const int w = pc.width() * 3, h = pc.height() * 3;
  TFigureCell& cell = editor.Grid[row - 1][column - 1];
  // Both kPlaces and Boxes have room for one to three notes, so the count is limited before it is
  // used as an index.
  const int n = std::clamp<int>(cell.NoteCount, 1, 3);
  // Left edge of each check box as a fraction of the window width, one line per note count. With
  // two notes and a width of 200, the boxes stand at x = 24 and x = 100.
  static const double kPlaces[3][3] = {{0.40, 0, 0}, {0.12, 0.50, 0}, {0.12, 0.40, 0.70}};
  const bool enabled = !cell.NoDevelop && cell.NoteChoice && !editor.Locked;
  for (int i = 0; i < n; ++i) {
    auto* box = new QCheckBox(this);
    box->setGeometry(static_cast<int>(w * kPlaces[n - 1][i]), h + 4, 24, 20);
    // The state is set before the signal is connected, so filling in the stored marks does not run
    // BoxToggled.
    box->setChecked(cell.NoteMarks[i] != 0);
    box->setEnabled(enabled);
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) { BoxToggled(i, on); });
    Boxes[i] = box;
  }
  setFixedSize(w, h + 28);
  // Its help requests open the magnified cell's topic.
  new TContextHelp(this, [] { return 4013; }, TContextHelp::TPopupRange::Below2200);
  // BoxToggled and the hiding in changeEvent do nothing until this is set. It has to come before
  // the loop below, which calls BoxToggled directly.
  ready_ = true;
  // Opening counts as checking the boxes shown: the counts follow the marks.
  if (enabled)
    for (int i = 0; i < n; ++i)
      if (Boxes[i]->isChecked()) BoxToggled(i, true);
}

// Covers deletion without a preceding hide. After hideEvent has reported the closing, closed_
// keeps the message from going out twice.
TForm_conteneur::~TForm_conteneur() {
  if (!closed_) SendWindowMessage(editor_.Handle(), MsgPopupClosed, 1, 0);
}

void TForm_conteneur::BoxToggled(int i, bool on) {
  if (!ready_) return;
  TFigureCell& cell = editor_.Grid[Row - 1][Column - 1];
  // The mark goes straight into the editor's grid, so there is no separate step to accept or
  // cancel the choice.
  cell.NoteMarks[i] = on ? 1 : 0;
  int marked = 0;
  for (int k = 0; k < cell.NoteCount; ++k) marked += cell.NoteMarks[k];
  // Clearing the last mark hands it to a neighbour: box 2 passes it to box 1, while boxes 1 and 3
  // pass it to box 2. The nested call does the recount, so this one returns early.
  if (!on && marked == 0) {
    // One note at least stays developable: the neighbour takes over.
    const int neighbour = i == 1 ? 0 : 1;
    if (neighbour < cell.NoteCount && Boxes[neighbour]) {
      Boxes[neighbour]->setChecked(true);  // recomputes through its own toggle
      return;
    }
  }
  cell.MarkCount = static_cast<uint8_t>(marked);
  int highest = 0;
  for (int k = 0; k < cell.NoteCount; ++k)
    if (cell.NoteMarks[k]) highest = k + 1;
  // DevelopNote is 0 when all notes are marked, otherwise the number of the highest marked note.
  // Of three notes, marks 1 1 0 give 2, marks 1 0 1 give 3 and marks 1 1 1 give 0.
  cell.DevelopNote = marked == cell.NoteCount ? 0 : static_cast<uint8_t>(highest);
  // The compact copy is not derived on reading, so it has to be updated along with the grid.
  editor_.Compact[Row - 1][Column - 1].DevelopNote = cell.DevelopNote;
}

void TForm_conteneur::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QSize pc = editor_.PictureCell;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The plain sheet is drawn in white for the dark cells and would vanish on this white
  // background, so it is recoloured black for the magnified view.
  p.drawImage(QRect(0, 0, pc.width() * 3, pc.height() * 3), editor_.Picture[kPicPlain].isNull()
                                                                ? QImage()
                                                                : RecolourPatternPicture(editor_.Picture[kPicPlain], Qt::black),
              QRect((Column - 1) * pc.width(), (Row - 1) * pc.height(), pc.width(), pc.height()));
}

void TForm_conteneur::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Closing is reported once, and closed_ is set before the message goes out. Deletion is deferred
  // with deleteLater because the object is still inside its own event handler.
  if (!closed_) {
    closed_ = true;
    SendWindowMessage(editor_.Handle(), MsgPopupClosed, 1, 0);
    deleteLater();
  }
}

void TForm_conteneur::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The window behaves like a popup: once another window becomes active, it hides, and hideEvent
  // then disposes of it.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && ready_) hide();
}

// ---------------------------------------------------------------- editor

TForm_Pattern::TForm_Pattern(TDataModule2& data, QWidget* owner, bool frenchTexts)
    : QWidget(owner, Qt::Window), data_(data), french_(frenchTexts) {
  handle_ = RegisterWindow(this);
  connect(&TLanguageNotifier::Instance(), &TLanguageNotifier::languageChanged, this, [this] { Relabel(); });
  ApplyPatternFont(this);
  // Chooses between two fixed layouts. Pictures, cell sizes and the splits inside the buttons all
  // depend on it, so it is set before any of them is made.
  Large = ScreenWidth() >= 740;
  // Relabel recognises this exact prefix and text when the language changes, so a status written
  // elsewhere in the editor has to use the same form.
  Status = QStringLiteral("  : ") + Text(451);
  MenuBar = new QMenuBar(this);
  Menu_Library = MenuBar->addMenu(QString());
  Item_Import = Menu_Library->addAction(QString(), this, [this] { ImportClick(); });
  Item_Save = Menu_Library->addAction(QString(), this, [this] { SaveClick(); });
  Item_Close = Menu_Library->addAction(QString(), this, [this] { close(); });
  // Whether saving is possible changes with each mark, so it is worked out as the menu opens.
  connect(Menu_Library, &QMenu::aboutToShow, this, [this] { Item_Save->setEnabled(CanSave()); });
  Menu_Details = MenuBar->addMenu(QString());
  Item_Signature = Menu_Details->addAction(QString(), this, [this] { SignatureClick(); });
  Item_Rests = Menu_Details->addAction(QString(), this, [this] { RestsClick(); });
  Item_AllTied = Menu_Details->addAction(QString(), this, [this] { AllTiedClick(); });
  Item_AllTied->setCheckable(true);
  Menu_Help = MenuBar->addMenu(QString());
  Item_HelpCreate = Menu_Help->addAction(QString(), this, [this] { OpenHelpTopic(CurrentHelpFileName(), HelpContext); });
  // The window's help requests open its topic (popup help below 2200).
  new TContextHelp(this, [this] { return HelpContext; }, TContextHelp::TPopupRange::Below2200);
  // The menu titles first: the bar's height depends on them.
  Relabel();

  const QSize client = Large ? QSize(696, 503) : QSize(468, 310);
  const int menuHeight = MenuBar->sizeHint().height();
  MenuBar->setGeometry(0, 0, client.width(), menuHeight);
  Canvas = new QWidget(this);
  Canvas->setGeometry(0, menuHeight, client.width(), client.height());
  Canvas->setAutoFillBackground(true);
  QPalette cp = Canvas->palette();
  cp.setColor(QPalette::Window, QColor(212, 208, 200));
  Canvas->setPalette(cp);
  setFixedSize(client.width(), client.height() + menuHeight);

  const QImage picture = PatternFiguresPicture(Large);
  // The sheet is recoloured once for each cell state here, so that painting a cell is a plain
  // copy.
  Picture[kPicPlain] = RecolourPatternPicture(picture, Qt::white);
  Picture[kPicDevelop] = RecolourPatternPicture(picture, QColor(0, 255, 0));
  Picture[kPicKeep] = RecolourPatternPicture(picture, QColor(255, 90, 90));
  Picture[kPicBoth] = RecolourPatternPicture(picture, QColor(255, 255, 0));
  Picture[kPicHover] = RecolourPatternPicture(picture, QColor(150, 220, 255));
  TieGlyph = PatternTieGlyph(Large);
  PictureCell = PatternPictureCell(Large);
  // The sizes have to fit the client area chosen above. Large: nine columns of 72 reach 648, and
  // the buttons run from 650 to 690 of 696; twelve rows of 38 reach 456, and the tie buttons end
  // at 458 + 22 + 21 = 501 of 503.
  CellSize = Large ? QSize(72, 38) : QSize(47, 23);

  // Widgets exist for rows 1-12 only, while the grid has 18 rows. Rows above 12 get their marks
  // through LinkedTripletRow or from a loaded pattern.
  for (int row = 1; row <= 12; ++row)
    for (int column = 1; column <= 9; ++column) {
      auto* cell = new TRytCell(Canvas, *this, row, column);
      cell->setGeometry((column - 1) * CellSize.width(), (row - 1) * CellSize.height(), CellSize.width(),
                        CellSize.height());
      Cells[row - 1][column - 1] = cell;
    }
  const int buttonsLeft = Large ? 650 : 425;
  for (int row = 1; row <= 12; ++row) {
    auto* b = new TButtonSelect(Canvas, *this, TButtonSelect::Kind::Row, row);
    b->setGeometry(buttonsLeft, CellSize.height() * (row - 1) + 2, 40, Large ? 35 : 21);
    RowButtons[row - 1] = b;
  }
  const int columnTop = Large ? 458 : 278;
  for (int column = 1; column <= 9; ++column) {
    auto* b = new TButtonSelect(Canvas, *this, TButtonSelect::Kind::Column, column);
    b->setGeometry(CellSize.width() * (column - 1) + 2, columnTop, 40, Large ? 20 : 13);
    ColumnButtons[column - 1] = b;
    auto* t = new TButtonTied(Canvas, *this, column);
    t->setGeometry(CellSize.width() * (column - 1) + 2, columnTop + (Large ? 22 : 15), Large ? 50 : 40,
                   Large ? 21 : 14);
    TieButtons[column - 1] = t;
  }
  SelectAllButton = new TButtonSelect(Canvas, *this, TButtonSelect::Kind::All, 13);
  SelectAllButton->setGeometry(buttonsLeft, columnTop, 40, Large ? 35 : 21);
  Compact = CompactPatternGrid(Grid);
  // Zero means that no signature has been chosen, and HandOver then sends none, although Numerator
  // and Denominator already hold 4/4.
  TimeSignatureKind = 0;
  // During construction the virtual CaptionText resolves to this class's own version. A derived
  // class's title appears with a later Relabel or UpdateCaption.
  Relabel();
}

TForm_Pattern::~TForm_Pattern() {
  // The magnified cell is a child whose destructor sends a message to the editor's handle. Left to
  // QWidget's destructor, it would run after the editor's own members are gone, so it is deleted
  // first, while the handle is still registered.
  if (Magnified) {
    Magnified->disconnect();
    delete Magnified;
  }
  UnregisterWindow(handle_);
  // The chooser in timeSig_ is not deleted with these, since it can be one handed in through
  // SetTimeSigChooser.
  delete silNote_;
  delete browser_;
  delete saveDialog_;
}

TForm_TimeSig* TForm_Pattern::TimeSigChooser() {
  if (!timeSig_) timeSig_ = new TForm_TimeSig(this, french_);
  return timeSig_;
}

TForm_SilNote* TForm_Pattern::RestWindow() {
  // Made on first use through a virtual function, so a derived editor can supply its own window.
  // The browser and the save dialog follow the same pattern.
  if (!silNote_) silNote_ = MakeRestWindow();
  return silNote_;
}

TForm_ShowPattern* TForm_Pattern::Browser() {
  if (!browser_) browser_ = MakeBrowser();
  return browser_;
}

TFOrm_PatDialog* TForm_Pattern::SaveDialog() {
  if (!saveDialog_) saveDialog_ = MakeSaveDialog();
  return saveDialog_;
}

// The editor's own windows are owned by it: they stay above it, and go
// with it when it is minimised.
TForm_ShowPattern* TForm_Pattern::MakeBrowser() { return new TForm_ShowPattern(data_, this); }
TFOrm_PatDialog* TForm_Pattern::MakeSaveDialog() { return new TFOrm_PatDialog(data_, this); }
TForm_SilNote* TForm_Pattern::MakeRestWindow() { return new TForm_SilNote(this); }

QString TForm_Pattern::CaptionText() const {
  // The status and the tie texts carry their own leading colon: each part
  // follows the one before with the colon as the language writes it.
  auto part = [](const QString& text) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char(':'))) s = s.mid(1).trimmed();
    return s;
  };
  QString caption = Text(432).trimmed();
  // With the texts A, "  : B" and C, the parts become A, B and C and are joined one by one, each
  // after a colon. Empty parts are skipped, so no colon is left dangling.
  for (const QString& next : {part(Status), part(Text(AllTiedChecked ? 433 : 434))})
    if (!next.isEmpty()) caption = WithColon(caption) + QLatin1Char(' ') + next;
  return caption;
}

QString TForm_Pattern::NameTakenQuestion(const QString& proposal) const {
  return GetMessageText(435) + QLatin1Char('\r') + proposal;
}

void TForm_Pattern::Relabel() {
  Menu_Library->setTitle(Text(575));
  Item_Import->setText(Text(480));
  Item_Save->setText(Text(576));
  Item_Close->setText(Text(557));
  Menu_Details->setTitle(Text(577));
  Item_Signature->setText(Text(488));
  Item_Rests->setText(Text(578));
  Item_AllTied->setText(Text(579));
  Menu_Help->setTitle(Text(401));
  Item_HelpCreate->setText(Text(580));
  // The status follows the language when it is one of the editor's texts.
  for (int n : {451, 468})
    if (Status == QStringLiteral("  : ") + FrenchMessageText(n) || Status == QStringLiteral("  : ") + EnglishMessageText(n))
      Status = QStringLiteral("  : ") + Text(n);
  // SelectZone and HandOver store this text without the colon prefix, so the loop above does not
  // match it.
  if (Status == FrenchMessageText(468) || Status == EnglishMessageText(468)) Status = Text(468);
  const bool wasLocked = Locked;
  Locked = false;  // the caption follows the language even when locked
  setWindowTitle(CaptionText());
  Locked = wasLocked;
}

void TForm_Pattern::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) Relabel();
}

void TForm_Pattern::UpdateCaption() {
  if (Locked) return;
  setWindowTitle(CaptionText());
  // Despite its name, SavedFlag is true when there are unsaved changes, so 1 tells the owner that
  // the pattern has changed.
  SendWindowMessage(NotifyWindow, MsgPatternEditorState, SavedFlag ? 1 : 0, 0);
}

void TForm_Pattern::Lock() {
  Locked = true;
  // Both accessors create their window if it does not exist yet, so one opened later is locked as
  // well. A chooser supplied through SetTimeSigChooser has to be set before this call.
  TimeSigChooser()->Lock();
  RestWindow()->Locked = true;
  Item_Import->setEnabled(false);
  Item_AllTied->setEnabled(false);
}

// ---- marks

void TForm_Pattern::Count(int row, bool develop, bool raise) {
  auto& counts = develop ? DevelopCount : KeepCount;
  auto& depths = develop ? DevelopDepth : KeepDepth;
  // Counts are kept per row and depths per family. A depth is the highest marked row of its family
  // as an absolute row number, or 0 when the family has no marks.
  const int family = EditorFamily(row);
  uint8_t& c = counts[row - 1];
  if (raise) {
    ++c;
    if (row > depths[family]) depths[family] = static_cast<uint8_t>(row);
    return;
  }
  // The counter is an unsigned byte; going below zero would wrap it to 255.
  if (c > 0) --c;
  // The depth can shrink only when a row becomes empty, so the family is scanned again just then.
  // With rows 2 and 5 marked the depth is 5; emptying row 5 resets it to 0, and the scan finds row
  // 2.
  if (c == 0) {
    depths[family] = 0;
    for (int r = family * 6 + 1; r <= family * 6 + 6; ++r)
      if (counts[r - 1] != 0) depths[family] = static_cast<uint8_t>(r);
  }
}

void TForm_Pattern::SetCellMark(int row, int column, bool develop, uint8_t value) {
  TFigureCell& cell = Grid[row - 1][column - 1];
  uint8_t& mark = develop ? cell.DevelopMark : cell.KeepMark;
  // Counts move by one for each real change. Without this return, setting a mark that is already
  // set would count it twice.
  if (mark == value) return;
  mark = value;
  TPatternCell& compact = Compact[row - 1][column - 1];
  (develop ? compact.DevelopMark : compact.KeepMark) = value;
  compact.DevelopNote = cell.DevelopNote;
  Count(row, develop, value != 0);
}

void TForm_Pattern::ToggleMark(int row, int column, bool develop) {
  const TFigureCell& cell = Grid[row - 1][column - 1];
  // Column 1 and figures flagged NoDevelop can be kept but not developed.
  if (develop && (column == 1 || cell.NoDevelop)) return;
  const uint8_t value = (develop ? cell.DevelopMark : cell.KeepMark) ? 0 : 1;
  SetCellMark(row, column, develop, value);
  // The linked figure receives the same value and is not toggled by itself, so the pair ends up
  // alike even if the two differed before. Its own NoDevelop flag still blocks a develop mark.
  if (const int linked = LinkedTripletRow(row, column)) {
    if (!develop || !Grid[linked - 1][column - 1].NoDevelop) SetCellMark(linked, column, develop, value);
  }
  // Rows above 12 have no widget to repaint.
  if (row <= 12) Cells[row - 1][column - 1]->update();
}

void TForm_Pattern::CellClick(int row, int column, int button) {
  if (Locked) return;
  ToggleMark(row, column, button == 0);
  Status = QStringLiteral("  : ") + Text(451);
  SavedFlag = true;
  UpdateCaption();
}

void TForm_Pattern::SelectZone(TButtonSelect::Kind kind, int number, TButtonSelect::Zone zone) {
  if (Locked) return;
  using Zone = TButtonSelect::Zone;
  if (zone == Zone::ClearDevelop || zone == Zone::ClearKeep) {
    const bool develop = zone == Zone::ClearDevelop;
    // Clearing covers all 18 rows, including those without a cell on screen. Otherwise marks on
    // linked figures would remain and still count in the depths.
    for (int row = 1; row <= 18; ++row)
      for (int column = 1; column <= 9; ++column) SetCellMark(row, column, develop, 0);
    if (!develop) {
      KeepCount.fill(0);
      KeepDepth.fill(0);
      Status = Text(468);
      SavedFlag = false;
      UpdateCaption();
    }
    Canvas->update();
    for (auto& line : Cells)
      for (TRytCell* c : line) c->update();
    return;
  }
  // Covered cells are toggled one by one and not set to a common value: a row marked 1 0 1 becomes
  // 0 1 0.
  const bool develop = zone == Zone::Square;
  for (int row = 1; row <= 12; ++row)
    for (int column = 1; column <= 9; ++column) {
      const bool covered = kind == TButtonSelect::Kind::All || (kind == TButtonSelect::Kind::Row && row == number) ||
                           (kind == TButtonSelect::Kind::Column && column == number);
      if (covered) ToggleMark(row, column, develop);
    }
}

void TForm_Pattern::RecountMarks() {
  // Count moves in single steps, so the totals start from zero before the grid is walked. Calling
  // this without the reset would add the marks to the old totals.
  KeepCount.fill(0);
  DevelopCount.fill(0);
  KeepDepth.fill(0);
  DevelopDepth.fill(0);
  for (int row = 1; row <= 18; ++row)
    for (const TFigureCell& cell : Grid[row - 1]) {
      if (cell.KeepMark) Count(row, false, true);
      if (cell.DevelopMark) Count(row, true, true);
    }
}

void TForm_Pattern::RefreshGrid() {
  // Brings everything derived from Grid and Ties up to date after they have been replaced. The
  // caption is left to the caller.
  Compact = CompactPatternGrid(Grid);
  RecountMarks();
  RefreshTieButtons();
  for (auto& line : Cells)
    for (TRytCell* c : line) c->update();
}

// ---- ties

void TForm_Pattern::RefreshTieButtons() {
  int set = 0;
  // The eight columns 2-9 decide how button 1 looks: three tied columns make it partial, eight
  // make it set. Ties[0] counts only toward the tie-all state in the menu and the caption.
  for (int k = 2; k <= 9; ++k) {
    TieButtons[k - 1]->Set = Ties[k - 1] != 0;
    set += Ties[k - 1] != 0;
  }
  AllTiedChecked = Ties[0] != 0 || set == 8;
  TieButtons[0]->Set = set == 8;
  TieButtons[0]->Partial = set > 0 && set < 8;
  Item_AllTied->setChecked(AllTiedChecked);
  for (TButtonTied* b : TieButtons) b->update();
}

void TForm_Pattern::AllTiedClick() {
  if (Locked) return;
  // From the partial state the tie-all flag is normally off, so a click ties all the columns.
  AllTiedChecked = !AllTiedChecked;
  // A click on the checkable menu item has already flipped its check, while a click on button 1
  // has not; setting it here makes both routes agree. setChecked does not emit triggered, so this
  // method is not entered again.
  Item_AllTied->setChecked(AllTiedChecked);
  TieButtons[0]->Partial = false;
  Ties.fill(AllTiedChecked ? 1 : 0);
  for (TButtonTied* b : TieButtons) {
    b->Set = AllTiedChecked;
    b->update();
  }
  UpdateCaption();
}

void TForm_Pattern::TieClick(int number) {
  // Number 1 is the tie-all button and goes through AllTiedClick.
  if (Locked || number < 2 || number > 9) return;
  Ties[number - 1] = Ties[number - 1] ? 0 : 1;
  TieButtons[number - 1]->Set = Ties[number - 1] != 0;
  // The summary is recounted after each click. Releasing one of eight tied columns leaves 7, which
  // turns button 1 from set to partial and unchecks the menu item.
  int set = 0;
  for (int k = 2; k <= 9; ++k) set += Ties[k - 1] != 0;
  TieButtons[0]->Set = set == 8;
  TieButtons[0]->Partial = set > 0 && set < 8;
  AllTiedChecked = set == 8;
  Item_AllTied->setChecked(AllTiedChecked);
  for (TButtonTied* b : TieButtons) b->update();
  UpdateCaption();
}

// ---- magnified cell

void TForm_Pattern::OpenMagnified(int row, int column) {
  // The old window has to go before the new pointer is stored: its closing message makes
  // HandleMessage clear Magnified, and arriving later it would wipe out the new one.
  if (Magnified) Magnified->hide();
  Magnified = new TForm_conteneur(*this, row, column);
  const QPoint at = Cells[row - 1][column - 1]->mapToGlobal(QPoint(0, 0));
  Magnified->move(at);
  Magnified->show();
  Magnified->activateWindow();
}

// ---- menu

void TForm_Pattern::ImportClick() {
  if (Locked) return;
  Browser()->ShowFiltered(handle_, UserName, PatternLevelInf, PatternLevelSup);
}

void TForm_Pattern::SaveClick() {
  if (!CanSave()) return;
  SaveDialog()->ShowForPattern(handle_, UserName);
}

void TForm_Pattern::SignatureClick() {
  TForm_TimeSig* chooser = TimeSigChooser();
  // Set at each opening, because the chooser may have been supplied from outside with another
  // window to notify.
  chooser->NotifyWindow = handle_;
  chooser->show();
  chooser->raise();
}

void TForm_Pattern::RestsClick() {
  RestWindow()->SetBytes(&Rests);
  RestWindow()->ShowForPattern();
}

// ---- storage

void TForm_Pattern::SaveAsNew(const QString& comment) {
  TFOrm_PatDialog* dialog = SaveDialog();
  const QString category = CategoryText.trimmed();
  // A category typed for the first time is added to the table; an empty one or a single dash means
  // none.
  if (category != QLatin1String("-") && !category.isEmpty() && !data_.CategoryExists(category))
    data_.AddCategory(category);
  const int level = ReadLevelText(dialog->Edit_Level->text());
  TRhythmPattern pattern;
  Compact = CompactPatternGrid(Grid);
  pattern.Grid = Grid;
  pattern.Rests = Rests;
  pattern.Ties = Ties;
  const TPatternRowBlobs blobs = PackPatternBlobs(pattern);
  QString name = dialog->Edit_Name->text();
  const auto [taken, proposal] = data_.FreePatternName(name, kRhythmNameFieldLength);
  // If the name is taken, the user is offered a free one. Answering No returns before the insert,
  // with Status, SavedFlag and CategoryText as they were.
  if (taken) {
    if (MessageDlg(NameTakenQuestion(proposal), DialogType::Confirmation,
                   DialogButton::Yes | DialogButton::No) != mrYes)
      return;
    name = proposal;
  }
  TPatternRow row;
  row.Name = name;
  row.Date = QDateTime::currentDateTime();
  row.ValPat = blobs.ValPat;
  row.SilNote = blobs.SilNote;
  row.Tied = blobs.Tied;
  row.Niveau = level;
  // Kinds 3 to 5 have no ordinary fraction, so the kind itself is stored as the numerator with
  // denominator 0. LoadCurrent reads this back: 4 over 0 gives kind 4, while 3 over 4 gives kind
  // 1.
  if (TimeSignatureKind >= 3 && TimeSignatureKind <= 5) {
    row.Numera = TimeSignatureKind;
    row.Denomina = 0;
    if (TimeSignatureKind == 5) Beep();
  } else {
    row.Numera = Numerator;
    row.Denomina = Denominator;
  }
  row.Categorie = CategoryText;
  row.Commentaire = comment;
  // If the insert fails, SavedFlag keeps its value, so closing with unsaved changes still asks.
  if (data_.InsertPattern(row) == TPostResult::Posted) {
    Status = QStringLiteral("  : ") + name;
    SavedFlag = false;
    UpdateCaption();
  }
  // The category belongs to one save. MsgPatternCategory has to bring it again before the next
  // MsgPatternChosen that saves.
  CategoryText.clear();
}

void TForm_Pattern::LoadCurrent() {
  const std::optional<TPatternRow> row = data_.ReadPattern(data_.CurrentPattern);
  // With no row to read, the editor keeps its present pattern unchanged.
  if (!row) return;
  Numerator = static_cast<uint8_t>(row->Numera);
  Denominator = static_cast<uint8_t>(row->Denomina);
  TimeSigChooser()->SetSignature(Numerator, Denominator);
  Status = QStringLiteral("  : ") + row->Name;
  // A denominator of 0 marks one of the special kinds, whose number is in the numerator; other
  // signatures become kind 1.
  TimeSignatureKind = static_cast<int16_t>(Denominator != 0 ? 1 : Numerator);
  const TRhythmPattern pattern = UnpackPatternBlobs(row->ValPat, row->SilNote, row->Tied, Numerator, Denominator);
  Grid = pattern.Grid;
  Rests = pattern.Rests;
  Ties = pattern.Ties;
  // Cleared before UpdateCaption, which sends the flag on to the owner.
  SavedFlag = false;
  RefreshGrid();
  UpdateCaption();
  // Tests the pointer itself, since Browser() would create a window just to hide it.
  if (browser_) browser_->hide();
  update();
}

void TForm_Pattern::LoadCurrentAndClose() {
  // A successful load clears SavedFlag, so the close that follows does not ask about saving.
  LoadCurrent();
  close();
}

MsgResult TForm_Pattern::HandleMessage(uint32_t msg, WParam wParam, LParam lParam) {
  switch (msg) {
    case MsgPatternCategory:
      // lParam carries the address of a QString, and the text is copied at once, so the sender's
      // string need not outlive the call.
      if (lParam) CategoryText = *reinterpret_cast<const QString*>(lParam);
      break;
    case MsgPatternChosen:
      // 0 saves the pattern with the comment that lParam points to, and 2 loads the current one;
      // other values are ignored.
      if (wParam == 0 && lParam) SaveAsNew(*reinterpret_cast<const QString*>(lParam));
      else if (wParam == 2) LoadCurrent();
      break;
    case MsgTimeSignature:
      if (wParam == 6) break;
      Numerator = TimeSigChooser()->Numerator;
      Denominator = TimeSigChooser()->Denominator;
      if (TimeSignatureKind == 0) TimeSignatureKind = static_cast<int16_t>(wParam);
      break;
    case MsgPopupClosed:
      // Sent by the magnified cell as it goes away; clearing the pointer keeps OpenMagnified and
      // the destructor from touching a deleted window.
      if (wParam == 1) Magnified = nullptr;
      break;
    case MsgPatternLevels:
      SendWindowMessage(NotifyWindow, MsgPatternLevels, wParam, lParam);
      break;
    default: break;
  }
  return 0;
}

void TForm_Pattern::HandOver() {
  // A locked editor sends just the code 12 and no pattern data, so nothing from it reaches the
  // owner as a change.
  if (Locked) {
    SendWindowMessage(NotifyWindow, MsgPatternEditorState, 12, 0);
    return;
  }
  // A cell still flagged when the window goes away would show the hover picture at the next
  // opening.
  for (auto& line : Cells)
    for (TRytCell* c : line) c->Hovered = false;
  // These messages carry the addresses of the editor's own members, not copies, so the data lives
  // only as long as the editor does.
  SendWindowMessage(NotifyWindow, MsgPatternGrid, 0, reinterpret_cast<LParam>(&Grid));
  SendWindowMessage(NotifyWindow, MsgPatternRests, 0, reinterpret_cast<LParam>(&Rests));
  SendWindowMessage(NotifyWindow, MsgPatternTies, 0, reinterpret_cast<LParam>(&Ties));
  // wParam tells the depths apart: 0 for keep, 1 for develop and 2, without data, for a pattern
  // that has no marks.
  if (HasMarks()) {
    SendWindowMessage(NotifyWindow, MsgPatternDepth, 0, reinterpret_cast<LParam>(&KeepDepth));
    SendWindowMessage(NotifyWindow, MsgPatternDepth, 1, reinterpret_cast<LParam>(&DevelopDepth));
  } else {
    SendWindowMessage(NotifyWindow, MsgPatternDepth, 2, 0);
  }
  if (TimeSignatureKind != 0) {
    TForm_TimeSig* chooser = TimeSigChooser();
    chooser->Numerator = Numerator;
    chooser->Denominator = Denominator;
    // Numerator and denominator travel in one number, the numerator in the upper part: 3/4 is 3 *
    // 65536 + 4 = 196612. Kinds 3 to 5 are told apart by wParam instead.
    if (TimeSignatureKind >= 3 && TimeSignatureKind <= 5)
      SendWindowMessage(TimeSigPartner, MsgTimeSignature, static_cast<WParam>(TimeSignatureKind), 4 * 65536);
    else
      SendWindowMessage(TimeSigPartner, MsgTimeSignature, 1, Numerator * 65536 + Denominator);
    chooser->hide();
  }
  // A pattern without marks cannot be saved, so it is not reported as having unsaved changes
  // either.
  if (!HasMarks()) {
    Status = Text(468);
    SavedFlag = false;
  }
  SendWindowMessage(NotifyWindow, MsgPatternEditorState, SavedFlag ? 1 : 0, 0);
  if (silNote_) silNote_->hide();
}

QString TForm_Pattern::UnsavedQuestion() const {
  return PatternLiteral("Ce modèle n'est pas enregistré.\rL'enregistrer avant de fermer ?",
                        "This pattern has not been saved.\rSave it before closing?", french_);
}

void TForm_Pattern::closeEvent(QCloseEvent* e) {
  // A pattern composed here and not saved yet is not lost without a word:
  // Yes opens the save dialog (the editor stays open), Cancel keeps it open.
  if (!Locked && SavedFlag && HasMarks() && isVisible()) {
    const int answer = MessageDlg(UnsavedQuestion(), DialogType::Confirmation,
                                  DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
    // Yes and Cancel both stop this close. Yes merely opens the save dialog, so the window has to
    // be closed again after saving.
    if (answer != mrNo) {
      e->ignore();
      if (answer == mrYes) SaveClick();
      return;
    }
  }
  // Reached after No as well: the unsaved pattern is still handed to the owner, it just does not
  // go into the table.
  HandOver();
  QWidget::closeEvent(e);
}

}  // namespace vocaris
