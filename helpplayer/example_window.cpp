/*
 * Runs the window in which a music example is shown and replayed, either as a row of one-note
 * staves or as a rhythm frame in a scroll box. A scale example is set up through HandleMessage:
 * ledger, staff and scale messages store settings, and the display message builds the staves from
 * them and lets note notices through. Each player notice then draws or highlights a note, and the
 * end notice resets the window for a replay. Rhythm examples come through SetupRhythmExample and
 * PlayRhythmExample instead. Playing, Paused and ReplayMode decide what the one main button does.
 * Teardown shuts out notices and stops the players before it deletes what they draw on.
 */
#include "helpplayer/example_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "foundation/message_tables.h"
#include "helpplayer/example_library.h"
#include "notation/alterations.h"
#include "notation/music_control.h"
#include "notation/pitch_naming.h"
#include "notation/signs.h"
#include "platform/dialogs.h"
#include "platform/local_channel.h"
#include "platform/window_messages.h"

namespace vocaris::midvoc {

namespace {

// Shared by the bar segments, clef, key signature, accidentals and staves, so that their lines
// meet across the separate controls.
constexpr int kMidvocStaffTop = 115;
constexpr int kMidvocLineSpacing = 9;
constexpr int kMidvocLineWidth = 1;

// The note of a note-on message: its second byte.
uint8_t MidvocNoteOfMessage(LParam message) {
  // Six padded hex digits put the second byte at characters 2 and 3 even when the high byte is
  // small: 0x643C90 gives "643c90", then "3c", which is 60.
  const QString hex = QStringLiteral("%1").arg(static_cast<qulonglong>(message) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
  bool ok = false;
  const int note = hex.mid(2, 2).toInt(&ok, 16);
  return ok ? static_cast<uint8_t>(note) : 60;
}

// The note at a position without the accidental control's value.
int MidvocNaturalAt(int position, TStaff* staff) {
  // StaffPositionToNote counts the accidental control in, so its value is taken out again. Callers
  // can then use note minus this result as the accidental to write, whatever the control holds at
  // the time.
  const int accidental = staff->Accidental ? staff->Accidental->Value : 0;
  return int(StaffPositionToNote(position, staff)) - accidental;
}

// Button pictures: a symbol and the word, in the window's language.
QIcon MidvocGlyph(int which) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  switch (which) {
    case 0: {  // replay: a round arrow
      p.setPen(QPen(QColor(0, 110, 0), 2));
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc runs from 60 to 340 degrees and leaves the gap on the right.
      p.drawArc(QRectF(2, 2, 12, 12), 60 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 110, 0));
      QPainterPath head;
      head.moveTo(9, 0);
      head.lineTo(14, 3);
      head.lineTo(9, 7);
      head.closeSubpath();
      p.drawPath(head);
      break;
    }
    case 1:  // suspend: two bars
      p.setBrush(QColor(30, 60, 160));
      p.drawRect(QRectF(3, 2, 3.5, 12));
      p.drawRect(QRectF(9.5, 2, 3.5, 12));
      break;
    case 2: {  // resume: a triangle
      p.setBrush(QColor(0, 110, 0));
      QPainterPath t;
      t.moveTo(4, 2);
      t.lineTo(14, 8);
      t.lineTo(4, 14);
      t.closeSubpath();
      p.drawPath(t);
      break;
    }
    default: {  // exit: a cross
      p.setPen(QPen(QColor(170, 20, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    }
  }
  return QIcon(pixmap);
}

QString MidvocGlyphWord(int which, uint8_t language) {
  static const char* const kFrench[] = {"Rejouer", "Pause", "Reprendre", "Quitter"};
  static const char* const kEnglish[] = {"Replay", "Pause", "Resume", "Exit"};
  // A language other than 0 or 1, or a picture number outside 0 to 3, gives an empty text, which
  // leaves the button with its picture alone.
  if (language > 1 || which < 0 || which > 3) return QString();
  return QString::fromUtf8(language == 1 ? kEnglish[which] : kFrench[which]);
}

}  // namespace

TForm_MidVoc::TForm_MidVoc() : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  // The window deletes itself once a close is accepted, so it has to be created with new, and a
  // pointer to it must not be used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  // An example left up does not keep the program running once its own
  // windows are closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setObjectName(QStringLiteral("Form_MidVoc"));
  setWindowTitle(QStringLiteral("Vocaris"));
  resize(536, 273);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(8);
  setFont(f);

  Label_exemple = new QLabel(QStringLiteral("exemple :"), this);
  Label_exemple->setObjectName(QStringLiteral("Label_exemple"));
  QFont lf(QStringLiteral("Liberation Sans"));
  lf.setPixelSize(13);
  Label_exemple->setFont(lf);
  Label_exemple->move(93, 14);
  Label_exemple->hide();

  BitBtn1 = new QPushButton(this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(8, 8, 70, 30);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { ButtonClick(); });
  // The pictures and words fit the buttons' 70 pixels in both languages.
  BitBtn1->setIconSize(QSize(12, 12));
  BitBtn1->setStyleSheet(QStringLiteral("QPushButton { padding: 2px; }"));
  BitBtn_Exit = new QPushButton(this);
  BitBtn_Exit->setObjectName(QStringLiteral("BitBtn_Exit"));
  BitBtn_Exit->setGeometry(8, 234, 70, 30);
  BitBtn_Exit->setIconSize(QSize(12, 12));
  BitBtn_Exit->setStyleSheet(BitBtn1->styleSheet());
  connect(BitBtn_Exit, &QPushButton::clicked, this, [this] { ExitClick(); });

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setGeometry(336, 120, 185, 41);
  ScrollBox1->setPalette(pal);
  ScrollBox1->hide();

  // The handle is how players and the rhythm frame reach this window. The destructor withdraws it
  // before anything else, so no new notice is directed at a window being taken apart.
  handle_ = RegisterWindow(this);
  CommandMessage = RegisterWindowMessage(QStringLiteral("MidCommand"));
  // The command reaches the window from the other programs of the suite too.
  channel_ = new TLocalChannel(this);
  // Only the command comes from outside: the example messages are the exports' own.
  channel_->SetHandler([this](uint32_t msg, WParam w, LParam) {
    if (msg == CommandMessage && w == 15) close();
  });
  channel_->Open();

  LedgerAbove = LedgerBelow = 3;
  Paused = false;
  Playing = false;
  // A flag left set by an earlier window would make closeEvent accept at once and skip its
  // teardown.
  Library().Closing = false;
  Relabel();
  SetButtonGlyph(0);

  // The example closes when the program stops being the active one. The Closing test matters
  // because hiding the window during a close can itself change the application state and lead back
  // here.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive || Library().Closing) return;
    close();
    FreeExampleObjects();
  });
  PlaceAtRightEdge();
}

TForm_MidVoc::~TForm_MidVoc() {
  UnregisterWindow(handle_);
  if (Playing) Beep();
  // Both calls do little after a normal close: FreeStaves returns when StavesBuilt is false, and
  // FreeRhythmFrame finds no frame. They do the work when the window is deleted without a close.
  FreeStaves();
  FreeRhythmFrame();
  // A window released after its close may go when the next example already
  // has a window of its own: the examples are then that window's.
  TLibraryState& lib = Library();
  if (lib.ExampleWindow == nullptr || lib.ExampleWindow == this) {
    CloseExampleMidiHandle();
    FreeExampleObjects();
    lib.Closing = false;
  }
}

// Sets the words again from the library's current language. It runs on each show, so a language
// changed while the window was hidden takes effect, and glyph_ keeps the main button in its
// present role.
void TForm_MidVoc::Relabel() {
  BitBtn_Exit->setIcon(MidvocGlyph(3));
  BitBtn_Exit->setText(MidvocGlyphWord(3, Library().Language));
  SetButtonGlyph(glyph_);
}

void TForm_MidVoc::SetButtonGlyph(int which) {
  glyph_ = which;
  BitBtn1->setIcon(MidvocGlyph(which));
  BitBtn1->setText(MidvocGlyphWord(which, Library().Language));
}

void TForm_MidVoc::PlaceAtRightEdge() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int frameExtra = frameGeometry().width() - width();
  // QRect::right() is the last pixel inside the area, hence the + 1. With an area 1920 wide
  // starting at 0, a window of 536 and 2 pixels of frame, x becomes 1920 - 536 - 2 = 1382. The
  // height on screen is kept unless it lies above the usable area.
  move(area.right() + 1 - width() - frameExtra, std::max(area.top(), y()));
}

void TForm_MidVoc::ShowExampleWindow() {
  Relabel();
  show();
}

void TForm_MidVoc::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Relabel();
}

void TForm_MidVoc::ClearWindowCanvas() { update(); }

// ---------------------------------------------------------------- staves

void TForm_MidVoc::PrepareStaves(int noteCount) {
  // Set to 1 whatever value led here, so after ShowAllNotes, which is reached with 3, the display
  // type is 1 as well.
  DisplayType = 1;
  // S and A are used from index 1 to 13, while the count arrives as a byte of a message, so it is
  // limited here before any loop runs on it.
  NoteCount = std::clamp(noteCount, 1, 13);
  const int top = kMidvocStaffTop;
  LeftSegment = new TVoidStaff(this, 8, top, 10, kMidvocLineSpacing, kMidvocLineWidth);
  LeftSegment->BarKind = 10;
  // The row is laid out from left to right, each control starting at the RightEdge of the one
  // before. The clef is made without a staff because the staves need the clef first; the link is
  // filled in after the loop.
  Clef = CreateClefOfKind(ClefKind == 0 ? 2 : ClefKind, this, nullptr, LeftSegment->RightEdge, top, kMidvocLineSpacing,
                          kMidvocLineWidth);
  Clef->hide();
  KeySignature = new TArmature(this, Clef->RightEdge, top, 10, kMidvocLineSpacing, kMidvocLineWidth);
  KeySignature->Clef = Clef;
  KeySignature->BackgroundColor = Qt::white;
  KeySignature->SetColor(Qt::black);
  KeySignature->SetLineMetrics(kMidvocLineSpacing, kMidvocLineWidth);
  KeySignature->SetKey(KeyCount);
  // Read after SetKey, so that any width the key adds moves the first staff along.
  int left = KeySignature->RightEdge;
  for (int i = 1; i <= NoteCount; ++i) {
    // The accidental comes before its staff because the staff starts at the accidental's right
    // edge. The staff is then handed back to it. Both stay hidden until ShowStaves.
    auto* a = new TAlteration(this, nullptr, left, top, kMidvocLineSpacing, kMidvocLineWidth);
    auto* s = new TStaff(this, Clef, KeySignature, a, a->RightEdge, top, i == 1 ? 50 : 30, kMidvocLineSpacing,
                         kMidvocLineWidth, LedgerAbove, LedgerBelow);
    a->Staff = s;
    a->hide();
    s->hide();
    A[static_cast<size_t>(i)] = a;
    S[static_cast<size_t>(i)] = s;
    left = s->RightEdge;
  }
  Clef->Staff = S[1];
  RightSegment = new TVoidStaff(this, left, top, 10, kMidvocLineSpacing, kMidvocLineWidth);
  RightSegment->BarKind = 12;
  // A second pass is needed because NextStaff points to a staff that does not exist yet while the
  // first loop builds its neighbour.
  for (int i = 1; i <= NoteCount; ++i) {
    TStaff* s = S[static_cast<size_t>(i)];
    s->BackgroundColor = Qt::white;
    s->LineColor = Qt::black;
    s->StaffIndex = static_cast<uint16_t>(i);
    s->NoteColor = Qt::black;
    s->StateColor = Qt::red;
    s->PrepareNoteHead();
    s->OverflowMode = 3;
    s->SetLocked(Lock);
    if (i > 1) s->PreviousStaff = S[static_cast<size_t>(i - 1)];
    if (i < NoteCount) s->NextStaff = S[static_cast<size_t>(i + 1)];
    A[static_cast<size_t>(i)]->BackgroundColor = Qt::white;
    A[static_cast<size_t>(i)]->LineColor = Qt::black;
    A[static_cast<size_t>(i)]->Locked = Lock;
  }
  StavesBuilt = true;
  ShowStaves();
}

void TForm_MidVoc::ShowStaves() {
  if (DisplayType != 1 && DisplayType != 2 && DisplayType != 3) return;
  if (!StavesBuilt) return;
  // The window grows but does not shrink: a right edge of 600 in a window 536 wide gives a width
  // of 609. It is placed again afterwards, since a new width would push it past the screen edge.
  if (RightSegment->RightEdge + 1 > width()) resize(RightSegment->RightEdge + 9, height());
  PlaceAtRightEdge();
  LeftSegment->show();
  LeftSegment->Draw();
  Clef->show();
  Clef->Refresh();
  KeySignature->show();
  KeySignature->Draw();
  RightSegment->show();
  RightSegment->Draw();
  for (int i = 1; i <= NoteCount; ++i) {
    A[static_cast<size_t>(i)]->show();
    A[static_cast<size_t>(i)]->Refresh();
    S[static_cast<size_t>(i)]->show();
    S[static_cast<size_t>(i)]->Redraw();
  }
}

void TForm_MidVoc::FreeStaves() {
  if (!StavesBuilt) return;
  // DisplayActive goes off first, so a note notice that arrives while the run is being stopped
  // returns before it touches a staff. The run is stopped before the staves are deleted.
  DisplayActive = false;
  if (Library().ScaleObject) Library().ScaleObject->StopRun();
  Busy = false;
  // Goes through all 13 places rather than NoteCount, which a message may have changed since the
  // staves were built. Deleting a null pointer does nothing, so unused places do no harm.
  for (int i = 1; i <= 13; ++i) {
    delete S[static_cast<size_t>(i)];
    delete A[static_cast<size_t>(i)];
    S[static_cast<size_t>(i)] = nullptr;
    A[static_cast<size_t>(i)] = nullptr;
  }
  // The clef and key signature go after the staves, which were given pointers to both.
  delete KeySignature;
  delete Clef;
  delete LeftSegment;
  delete RightSegment;
  KeySignature = nullptr;
  Clef = nullptr;
  LeftSegment = RightSegment = nullptr;
  StavesBuilt = false;
  update();
}

int TForm_MidVoc::SpellFirstNote(int position, uint8_t note, int8_t& accidental) const {
  TStaff* staff = S[1];
  int result = position;
  // A flat (G sharp) is written as such in major and harmonic minor, unless
  // the key already writes it otherwise.
  static constexpr uint8_t kAFlats[] = {32, 44, 56, 68, 80, 92};
  const bool aFlat = std::find(std::begin(kAFlats), std::end(kAFlats), note) != std::end(kAFlats);
  // Positions count downwards, so position - 1 is the letter above: note 68, found as G sharp,
  // becomes A flat. With KeyCount -4 or -7 the spelling from the key is kept.
  if ((Preset == 1 || Preset == 4) && aFlat && KeyCount != -4 && KeyCount != -7) {
    result = position - 1;
    accidental = -1;
  }
  if (SpellingNumber > 0 && staff != nullptr) {
    const QString digits = QString::number(SpellingNumber);
    // A one-digit number has no second digit: the spelling stays.
    if (digits.size() >= 2) {
      // The second digit asks for a spelling: 0 tries the letter below with a sharp, 1 the letter
      // above with a flat, and other digits change nothing. With 1 and note 61 found on C in a key
      // without signs, the candidate is D, 62; 61 - 62 is -1, so D flat is taken.
      const QChar d = digits.at(1);
      const int candidate = d == QLatin1Char('0') ? result + 1 : (d == QLatin1Char('1') ? result - 1 : result);
      if (candidate != result) {
        // Only a spelling of the played note is taken: the sharp of the
        // letter below or the flat of the letter above.
        const int wanted = d == QLatin1Char('0') ? 1 : -1;
        if (note - MidvocNaturalAt(candidate, staff) == wanted) {
          result = candidate;
          accidental = static_cast<int8_t>(wanted);
        }
      }
    }
  }
  return result;
}

// Finds a position and accidental for the note, corrects them against the staff before it, then
// moves the head and updates the accidental control. Notes must be shown from left to right,
// because the correction reads the CurrentPosition of staff k - 1.
void TForm_MidVoc::ShowNoteOnStaff(uint8_t note, int k) {
  if (k < 1 || k > NoteCount || S[static_cast<size_t>(k)] == nullptr) return;
  TStaff* s = S[static_cast<size_t>(k)];
  TAlteration* a = A[static_cast<size_t>(k)];
  int8_t accidental = 0;
  a->Value = 0;
  int position = NoteToStaffPosition(note, accidental, KeySignature, S[1]);
  // The first notice of a run is for the slot ahead of the notes, so a count of 2 means the first
  // note. ShowAllNotes does not advance NoticeCount itself.
  if (NoticeCount == 2) position = SpellFirstNote(position, note, accidental);
  TStaff* before = k > 1 ? S[static_cast<size_t>(k - 1)] : nullptr;
  // These presets put successive notes on neighbouring letters. A repeated letter moves on in the
  // direction of the run, and a jump of two is pulled back by one. Going up from F, 65, to 66
  // found as F sharp, the position moves to G, 67, and the accidental becomes 66 - 67 = -1, G
  // flat. Preset 10 may keep an upward jump of two.
  if ((Preset <= 4 || Preset == 10) && before != nullptr) {
    const int previous = before->CurrentPosition;
    int moved = position;
    if (previous == position)
      moved = Direction == 0 ? position - 1 : position + 1;
    else if (previous - position == 2 && Preset != 10)
      moved = position + 1;
    else if (position - previous == 2)
      moved = position - 1;
    if (moved != position) {
      position = moved;
      accidental = static_cast<int8_t>(note - MidvocNaturalAt(position, s));
    }
  }
  s->EraseNoteHead(s->CurrentPosition);
  s->ClearLedgerLines();
  s->Active = true;
  s->MoveNoteHead(position);
  a->Value = accidental;
  a->AlwaysShow = false;

  if (k == 1) {
    QString letter;
    StaffPositionLetterName(position, s, letter);
    CaptionText = letter;
    if (accidental == -1) CaptionText += QLatin1Char(' ') + GetMessageText(880);
    if (accidental == 1) CaptionText += QLatin1Char(' ') + GetMessageText(882);
    QString scale;
    // Presets 7 and 8 are numbered the other way round in ScaleTypeName, so they are swapped for
    // the caption.
    const int type = Preset == 7 ? 8 : (Preset == 8 ? 7 : Preset);
    ScaleTypeName(type, scale);
    CaptionText += QLatin1Char(' ') + scale;
  }
  // Here a jump of two is pulled back only when the accidental points the same way as the run.
  // Going up from E, a G flat, 66, returns to F, 65, and becomes F sharp. Preset 10 passes through
  // this block as well as the earlier one.
  if (Preset >= 6 && before != nullptr) {
    // A run of a symmetric or pentatonic scale skips no letter.
    const int previous = before->CurrentPosition;
    if (Direction == 0 && accidental == -1 && previous - position == 2) {
      position += 1;
      accidental = static_cast<int8_t>(note - MidvocNaturalAt(position, s));
      s->ClearLedgerLines();
      s->MoveNoteHead(position);
    } else if (Direction == 1 && accidental == 1 && position - previous == 2) {
      position -= 1;
      accidental = static_cast<int8_t>(note - MidvocNaturalAt(position, s));
      s->ClearLedgerLines();
      s->MoveNoteHead(position);
    }
    a->Value = accidental;
  }
  // Two different notes on the same line or space would look alike without a sign, so the
  // accidental is forced. This has to be set before DecideShown is asked.
  if (Preset >= 5 && before != nullptr && before->CurrentPosition == position) a->AlwaysShow = true;
  a->Shown = a->DecideShown();
  a->UpdateLayout();
  a->show();
  a->Refresh();
  LastShownNote = note;
  Label_exemple->setText(CaptionText);
  Label_exemple->adjustSize();
  Label_exemple->show();
}

void TForm_MidVoc::ShowAllNotes() {
  PrepareStaves(NoteCount);
  const TLibraryState& lib = Library();
  // Staves count from 1 and RunNotes from 0. Both limits are needed, because PrepareStaves caps
  // NoteCount at 13 and the stored run may hold fewer notes.
  for (int i = 1; i <= NoteCount && i <= lib.RunNoteCount; ++i) {
    ShowNoteOnStaff(lib.RunNotes[static_cast<size_t>(i - 1)], i);
    S[static_cast<size_t>(i)]->Redraw();
  }
  update();
}

void TForm_MidVoc::HighlightStaff(int k) {
  // Callers pass numbers worked out from NoticeCount, which can be 0 or -1 early in a run; those
  // fall out here.
  if (k < 1 || k > 13 || S[static_cast<size_t>(k)] == nullptr) return;
  TStaff* s = S[static_cast<size_t>(k)];
  s->NoteColor = Qt::red;
  s->PrepareNoteHead();
  s->Redraw();
  s->NoteColor = Qt::black;
  s->PrepareNoteHead();  // the next drawing is in the normal colour again
}

void TForm_MidVoc::UnhighlightStaff(int k) {
  if (k < 1 || k > 13 || S[static_cast<size_t>(k)] == nullptr) return;
  TStaff* s = S[static_cast<size_t>(k)];
  s->NoteColor = Qt::black;
  s->PrepareNoteHead();
  s->Redraw();
}

// ---------------------------------------------------------------- rhythm

void TForm_MidVoc::CreateRhythmFrame() {
  // With the buttons where the constructor puts them, the box starts at 8 + 30 + 40 = 78 and is
  // 234 - 78 = 156 high.
  const int top = BitBtn1->y() + BitBtn1->height() + 40;
  ScrollBox1->setGeometry(2, top, width() - 2, BitBtn_Exit->y() - top);
  Frame = new TBatucaCadre2(nullptr, 0, 0, ScrollBox1->height(), static_cast<int>(ScrollBox1->width() * 0.99), handle_,
                            Library().Device);
  // The scroll area now owns the frame, which is why FreeRhythmFrame takes it back with takeWidget
  // before deleting it.
  ScrollBox1->setWidget(Frame);
  ScrollBox1->setWidgetResizable(false);
}

void TForm_MidVoc::FreeRhythmFrame() {
  if (Frame != nullptr) {
    TBatucaCadre2* frame = Frame;
    Frame = nullptr;  // its last end notice finds no frame
    frame->StopPlayer();
    frame->StopMetronome();
    delete ScrollBox1->takeWidget();
    Playing = false;
  }
  if (ReplayMode == 2) BitBtn1->hide();
  ScrollBox1->hide();
  update();
}

void TForm_MidVoc::SetupRhythmExample(const TRhythmSetup& setup) {
  if (isVisible()) repaint();
  NoMetronome = setup.NoMetronome;
  DisplayType = 0;
  // Music objects of an earlier example are freed before the rhythm is set up, so the two do not
  // sound together.
  FreeExampleObjects();
  PlaceAtRightEdge();
  if (Frame != nullptr) {
    Frame->StopPlayer();
    Frame->PrepareReuse();
    Frame->Clear();
    Frame->ApplyColours();
  } else {
    CreateRhythmFrame();
  }
  // Tempo, sign size, beat, beaming and time signature are all set before Store and BuildSigns, so
  // that the signs are built with this example's settings and not those of a reused frame.
  if (setup.Tempo > 0) Frame->SetTempo(setup.Tempo);
  Frame->SignSize = setup.SignSize;
  Frame->Fitted = setup.Fitted;
  if (setup.Beat != 384) Frame->SetBeatValue(setup.Beat);
  Frame->Beaming = setup.Beams;
  Frame->DoubleDots = setup.DoubleDots;
  // A time signature kind above 0 takes precedence, and the numerator and denominator are then
  // ignored.
  if (setup.TimeSignatureKind > 0) {
    Frame->SetTimeSignatureKind(setup.TimeSignatureKind);
  } else {
    Frame->SetNumerator(setup.Numerator);
    Frame->SetDenominator(setup.Denominator);
  }
  Frame->Store(setup.Record, setup.ItemCount);
  Frame->BuildSigns();
  static constexpr uint8_t kShown[4][2] = {{0, 0}, {2, 4}, {3, 4}, {4, 4}};
  // Values 1, 2 and 3 show 2/4, 3/4 and 4/4. Any other value shows no fraction, and row 0 of the
  // table just keeps the index equal to the value.
  if (setup.ShownFraction >= 1 && setup.ShownFraction <= 3)
    Frame->ShowFraction(kShown[setup.ShownFraction][0], kShown[setup.ShownFraction][1]);
  ScrollBox1->show();
  ReplayMode = 2;
}

void TForm_MidVoc::PlayRhythmExample() {
  if (Frame == nullptr) return;
  // Metronome and player are both stopped first, so a replay does not start on top of a run still
  // sounding.
  Frame->StopMetronome();
  Frame->StopPlayer();
  Busy = true;
  SetButtonGlyph(1);
  BitBtn1->show();
  ReplayMode = 2;
  Paused = false;
  if (!Frame->Play(!NoMetronome)) {
    Busy = false;
    SetButtonGlyph(0);
    return;
  }
  Playing = true;
  // A rhythm does not hold the window: the next example the reader asks for
  // replaces it.
  Busy = false;
}

// ---------------------------------------------------------------- buttons

void TForm_MidVoc::ButtonClick() {
  if (!Playing) {
    Playing = true;
    if (ReplayMode == 1) {
      ReplayScaleExample();
    } else if (ReplayMode == 2) {
      if (Frame == nullptr) {
        Playing = false;
        close();
        return;
      }
      PlayRhythmExample();
    } else {
      Playing = false;
    }
    Label_exemple->show();
    return;
  }
  Paused = !Paused;
  TMusicObject2* run = Library().ScaleObject.get();
  if (!Paused) {
    SetButtonGlyph(1);
    if (ReplayMode == 1 && run != nullptr) run->ResumeRun();
    if (ReplayMode == 2 && Frame != nullptr) Frame->Resume();
  } else {
    SetButtonGlyph(2);
    if (ReplayMode == 1 && run != nullptr) run->SuspendRun();
    if (ReplayMode == 2 && Frame != nullptr) Frame->Pause();
  }
}

void TForm_MidVoc::ExitClick() {
  hide();
  NoticeCount = 0;
  Paused = false;
  // Cleared before the close because the destructor beeps when it finds Playing still set.
  Playing = false;
  close();
}

void TForm_MidVoc::closeEvent(QCloseEvent* event) {
  TLibraryState& lib = Library();
  // Hiding or freeing things below can bring another close request. That nested one is accepted at
  // once, and the outer call finishes the teardown.
  if (lib.Closing) {
    event->accept();
    return;
  }
  lib.Closing = true;
  hide();
  ClearWindowCanvas();
  DisplayActive = false;
  NoticeCount = 0;
  Paused = false;
  FreeStaves();
  FreeRhythmFrame();
  FreeExampleObjects();  // nothing plays for a window that is gone
  CloseExampleMidiHandle();
  // Cleared only when it still names this window, so a newer example window keeps its place in the
  // library.
  if (lib.ExampleWindow == this) lib.ExampleWindow = nullptr;
  lib.Closing = false;
  event->accept();
}

void TForm_MidVoc::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
}

// ---------------------------------------------------------------- messages

void TForm_MidVoc::UpdateCaption() {
  const QString gap(Library().Language == 1 ? 10 : 6, QLatin1Char(' '));
  Label_exemple->setText(HoverText1 + gap + HoverText2);
  Label_exemple->adjustSize();
}

// The setting messages must come before MsgExampleDisplay, which builds the staves from the count,
// clef, key and ledger values stored by then. Messages that are not handled also return 0.
MsgResult TForm_MidVoc::HandleMessage(uint32_t msg, WParam w, LParam l) {
  if (msg == CommandMessage) {
    if (w == 15) close();
    return 0;
  }
  switch (msg) {
    case MsgExampleLedger:
      // Two counts share one parameter: 0x0203 means 2 ledger lines above and 3 below.
      LedgerAbove = static_cast<uint8_t>((w >> 8) & 0xFF);
      LedgerBelow = static_cast<uint8_t>(w & 0xFF);
      SpellingNumber = static_cast<uint16_t>(Library().ScaleDisplay.SpellingNumber);
      return 0;
    case MsgExampleStaff: {
      NoteCount = static_cast<int>((w >> 8) & 0xFF);
      ClefKind = static_cast<uint8_t>(w & 0xFF);
      const int code = static_cast<int>(l);
      // Codes 0 to 7 stand for themselves and 11 to 17 for -1 to -7, so 14 gives -4. Any other
      // code gives 0, no signs.
      KeyCount = static_cast<int8_t>(code >= 0 && code <= 7 ? code : (code >= 11 && code <= 17 ? -(code - 10) : 0));
      return 0;
    }
    case MsgExampleScale:
      BaseNote = static_cast<uint8_t>(l & 0xFF);
      Preset = static_cast<uint8_t>((w >> 8) & 0xFF);
      Direction = static_cast<uint8_t>(w & 0xFF);
      return 0;
    case MsgExampleDisplay:
      if (((w >> 8) & 0xFF) == 0) return 0;
      Lock = l == 1;
      DisplayType = static_cast<uint8_t>(w & 0xFF);
      BitBtn1->setVisible(DisplayType != 3);
      if (DisplayType == 1) PrepareStaves(NoteCount);
      // Set last, once the staves exist: until then MsgPlayerNote is ignored.
      DisplayActive = true;
      return 0;
    case MsgExampleNoteCount:
      NoteCount = static_cast<int>(w & 0xFF);
      if (DisplayType == 3) ShowAllNotes();
      return 0;
    case MsgPlayerNote: {
      if (!DisplayActive) return 0;
      ++NoticeCount;
      if (NoticeCount == 1) {
        SetButtonGlyph(1);
        Playing = true;
        ReplayMode = 1;
      }
      // Slot 1 comes ahead of the notes, so slot 2 belongs to staff 1. It still counts in
      // NoticeCount and switches the button to pause, but draws nothing.
      const int k = static_cast<int>(w) - 1;
      if (k < 1 || k > NoteCount) return 0;
      if (DisplayType == 1) {
        ShowNoteOnStaff(MidvocNoteOfMessage(l), k);
      } else if (DisplayType == 2) {
        // Notice 3 turns staff 2 red and staff 1 black again. At notice 2 the number to clear is
        // 0, which UnhighlightStaff ignores.
        HighlightStaff(NoticeCount - 1);
        UnhighlightStaff(NoticeCount - 2);
      }
      return 0;
    }
    case MsgStaffHover: {
      if (Lock) return 0;
      // Values below 14 give an empty name, which clears that half of the caption. The first
      // parameter chooses the half, 1 or 2.
      const QString name = l >= 14 ? NoteNameWithOctave(static_cast<int>(l)) : QString();
      if (w == 1) HoverText1 = name;
      if (w == 2) HoverText2 = name;
      UpdateCaption();
      return 0;
    }
    case MsgPlayerEnd:
      // An end that arrives after the run was already given up, as after ExitClick, just resets
      // the counters and leaves the button and music objects alone.
      if (!Playing) {
        NoticeCount = 0;
        DisplayActive = false;
        Busy = false;
        return 0;
      }
      // The last highlighted staff has no following note to clear it: after 9 notices that is
      // staff 8.
      if (DisplayActive) UnhighlightStaff(NoticeCount - 1);
      SetButtonGlyph(0);
      Playing = false;
      Paused = false;
      NoticeCount = 0;
      DisplayActive = false;
      // Freed after DisplayActive is off, so a late note notice changes nothing. ReplayMode is
      // kept, and the next click on the button can start the example again.
      FreeExampleObjects();
      Busy = false;
      return 0;
    default: return 0;
  }
}

}  // namespace vocaris::midvoc
