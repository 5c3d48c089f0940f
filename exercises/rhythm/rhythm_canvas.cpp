/*
 * Builds a rhythm staff out of separate bars, signs, ties and beams, breaks it into rows and
 * paints it as one picture. Signs enter through AddSign, either one at a time from EditSigns,
 * which records them in List, or from ShowList, which draws an existing List with recording off.
 * The elements talk to the canvas by window messages: HandleMessage answers their questions about
 * display settings and completes the registration of new bars and signs. RebuildBeams and then
 * Reflow must follow a change of the signs, since Reflow also lays out the beams. Compose finally
 * draws the elements' stored bitmaps at their current places.
 */
#include "exercises/rhythm/rhythm_canvas.h"

#include "exercises/rhythm/rhythm_canvas2.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "foundation/numbers.h"
#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/sign_g.h"
#include "platform/window_messages.h"

namespace vocaris {

// The factor compares a unit readable at this width with the one the height gives, and never
// shrinks. On 1920 x 1080 that is 17.6 / 9.49, about 1.85; on 600 x 1024 it would be 5.5 / 9, so 1
// is returned. An empty size also gives 1, which avoids dividing by zero.
double NotationScale(QSize screen) {
  if (screen.width() <= 0 || screen.height() <= 0) return 1.0;
  const double readable = 11.0 * screen.width() / 1200.0;
  const double middle = screen.height() * 9.0 / 1024.0;
  return std::max(1.0, readable / middle);
}

// The unscaled size is kept beside the scaled one, which never falls below it: size 9 at scale 2
// gives a unit of 18 and margins of 30. Nothing is laid out again here; Clear or ShowList builds
// the staff with the new unit.
void TBatucaCadre::SetNoteSize(uint8_t noteSize) {
  noteSize_ = noteSize;
  UnitSize = static_cast<uint16_t>(std::max<double>(noteSize, Round(noteSize * Scale)));
  LeftMargin = BarMargin = static_cast<int>(Round(15 * Scale));
}

// Clear resizes the canvas: with an owner the width becomes the owner's, and the height that of a
// single row, whatever was passed. Mind the argument order, top before left and height before
// width.
TBatucaCadre* TBatucaCadre::CreateAt(QWidget* owner, int top, int left, int height, int width) {
  auto* canvas = new TBatucaCadre(owner);
  canvas->setGeometry(left, top, width, height);
  canvas->Clear();
  return canvas;
}

TBatucaCadre::TBatucaCadre(QWidget* owner) : QWidget(owner) {
  handle_ = RegisterWindow(this);
  setAutoFillBackground(false);
  // The first row also creates the time signature. Code that uses rows_.back() relies on there
  // being at least one row from here on.
  NewStaffRow();
}

TBatucaCadre::~TBatucaCadre() {
  UnregisterWindow(handle_);
  DestroyElements();
  delete fraction_;
}

// Numbers start at 1 and place 0 gives null, so asking for the sign before the first one needs no
// special case.
TSignG* TBatucaCadre::Sign(int number) const {
  return number >= 1 && number < static_cast<int>(signs_.size()) ? signs_[static_cast<std::size_t>(number)] : nullptr;
}

TBarG* TBatucaCadre::Bar(int number) const {
  return number >= 1 && number < static_cast<int>(bars_.size()) ? bars_[static_cast<std::size_t>(number)] : nullptr;
}

// A row stands 10 units below the one before, or 2 units below that row's lowest sign if this is
// further down. With a unit of 10 and a top at 30, the next top is 130, but 145 when a sign
// reaches down to 125. The previous row's Lower must therefore be complete before a row is added.
void TBatucaCadre::NewStaffRow() {
  TStaffRow row;
  if (rows_.empty()) {
    row.Top = UnitSize * (Stems == 1 ? 3 : 7);
  } else {
    const TStaffRow& before = rows_.back();
    row.Top = std::max(before.Top + 10 * UnitSize, before.Lower + 2 * UnitSize);
  }
  row.StaffWidth = std::max(width() - 10, 0);
  row.Lower = row.Top + 4 * UnitSize;
  rows_.push_back(row);
  if (rows_.size() == 1 && fraction_ == nullptr) PlaceFraction();
  // The height only grows here; Clear is what brings it back to one row.
  const int needed = row.Top + 10 * UnitSize;
  if (height() < needed) resize(width(), needed);
}

// Needs the first row to exist, for its top. The writing position restarts right of the new
// signature.
void TBatucaCadre::PlaceFraction() {
  delete fraction_;
  fraction_ = new TFraction(this, Numerator, Denominator, SignatureKind, UnitSize, LeftMargin, RowTop(1), Ink);
  nextX_ = fraction_->Left() + fraction_->width();
}

void TBatucaCadre::SetNumerator(uint8_t numerator) {
  Numerator = numerator;
  SignatureKind = 0;
  PlaceFraction();
  update();
}

void TBatucaCadre::SetDenominator(uint8_t denominator) {
  Denominator = denominator;
  SignatureKind = 0;
  PlaceFraction();
  update();
}

// Kinds 1 and 2 also set the numbers, so bars made later get a matching length; another kind
// leaves the numbers as they were.
void TBatucaCadre::SetSignatureSymbol(uint8_t kind) {
  SignatureKind = kind;
  if (kind == 1) Numerator = Denominator = 4;
  if (kind == 2) Numerator = Denominator = 2;
  PlaceFraction();
  update();
}

void TBatucaCadre::NewBar() {
  TStaffRow& row = rows_.back();
  const uint8_t kind = row.HasBar ? 2 : 0;
  // The pointer is not kept here: HandleMessage enters the bar in bars_ and makes it currentBar_
  // on MsgBarRegister. Kind 0, without a line, is for the bar that opens a row, 2 for the
  // following ones.
  new TBarG(this, Numerator, Denominator, nextX_, row.Top, static_cast<uint16_t>(barCount_ + 1), UnitSize, kind, Ink);
  row.HasBar = true;
  if (currentBar_ != nullptr) currentBar_->FirstSignOffset = static_cast<uint16_t>(BarMargin);
  nextX_ += BarMargin;
}

// One call may draw several signs: what does not fit the bar is reported as MsgSignRemainder, and
// HandleMessage calls this again with the rest of the length, tied.
void TBatucaCadre::AddSign(bool tied, bool rest, float duration) {
  // Written as a negation so that a NaN is refused along with zero and negative lengths.
  if (!(duration > 0) || nextSign_ > kMaxSigns) return;
  if (currentBar_ == nullptr || currentBar_->Remaining <= 0) NewBar();
  const int n = nextSign_;
  TSignG* previous = Sign(n - 1);
  TSignG* sign = nullptr;
  if (tied && !rest && previous != nullptr && !previous->Rest) {
    sign = TSignG::CreateTied(this, currentBar_, static_cast<uint16_t>(n), previous, duration, UnitSize, nextX_, 0, 0,
                              true);
  } else {
    sign = TSignG::CreateInBar(this, currentBar_, static_cast<uint16_t>(n), duration, rest, UnitSize, nextX_,
                               RowMiddleLine(Row()), true);
  }
  // Pending events are delivered while the refused sign still exists. Its slot and nextSign_ have
  // not been touched, so the next sign takes the same number.
  if (sign->parentWidget() == nullptr) {  // refused: below 2 ticks
    QCoreApplication::sendPostedEvents();
    delete sign;
    return;
  }
  // The sign is in its slot before it is registered, because HandleMessage finds the waiting sign
  // as Sign(nextSign_); nextSign_ moves on in Register.
  signs_[static_cast<std::size_t>(n)] = sign;
  sign->Row = static_cast<uint8_t>(Row());
  if (n == 1) sign->RowStart = true;
  TStaffRow& row = rows_.back();
  row.Lower = std::max(row.Lower, sign->Bottom());
  // Short values after a rest (when rests are not beamed) start a new group.
  if (sign->Duration < 384 && sign->Duration != 256 && previous != nullptr &&
      (previous->BreakAfter || (previous->Rest && !RestsInBeams)))
    sign->SetBeamBreak(true);
  // Set before the notice goes out: a remainder is drawn during that call and starts from this
  // position.
  nextX_ = sign->RightEdge;
  // The sign kept its notice: registering it now (and drawing a remainder)
  // comes before the next sign.
  if (sign->NoticeMsg != 0) SendWindowMessage(handle_, sign->NoticeMsg, sign->NoticeW, sign->NoticeL);
}

// Completes a sign placed by AddSign. The links to the previous sign, the bar and the list all use
// the current number, so nextSign_ is raised after them.
void TBatucaCadre::Register(TSignG* sign) {
  const int n = nextSign_;
  if (signs_[static_cast<std::size_t>(n)] != sign) signs_[static_cast<std::size_t>(n)] = sign;
  TSignG* previous = Sign(n - 1);
  if (previous != nullptr) sign->LinkAfter(previous);
  AppendSignToBar(sign->Bar, sign);
  if (ListRecording) {
    TRhythmList& list = List;
    // The list holds sounding lengths, not drawn signs: a tied note, or a rest after a rest,
    // extends the last item. A note of 384 followed by a tied 192 is one item of 576 with
    // SignCount 2. RemoveLastSign tests the exact opposite and has to change together with this.
    const bool joins = list.Count > 0 && previous != nullptr &&
                       ((sign->Tied && !sign->Rest) || (sign->Rest && previous->Rest));
    if (joins) {
      TSeriesEntry& last = list.Items[list.Count];
      last.Value += sign->Duration;
      // When the list takes no more items, the sign is still drawn and numbered, but no item
      // refers to it.
      ++last.SignCount;
    } else if (list.Append(sign->Duration, sign->Rest)) {
      list.Items[list.Count].FirstSign = static_cast<uint32_t>(n);
      list.Items[list.Count].SignCount = 1;
    }
  }
  ++nextSign_;
  sign->RequestPaint();
}

void TBatucaCadre::ShowList() {
  if (List.Count == 0) return;
  // Every layout shows the progress window, whoever asked for it; a
  // generation that already shows it goes on from where its bar stands.
  TProgression& progress = TProgression::Instance();
  if (!progress.isVisible()) progress.ShowFrom(0);
  const int from = progress.Jauge->value();
  // Clear leaves List itself alone, and recording is switched off so that drawing the items does
  // not append them again. It stays off afterwards, which RowEnd takes as the mark of a finished
  // series.
  Clear();
  ListRecording = false;
  for (int i = 1; i <= List.Count && nextSign_ <= kMaxSigns; ++i) {
    const TSeriesEntry& item = List.Items[i];
    AddSign(false, item.Flag != 0, item.Value);
    SpacingBase = std::min(SpacingBase, item.Value);
    // The items share what is left of the progress bar: starting from 40, item 5 of 10 brings it
    // to 70.
    progress.StepTo(from + (100 - from) * i / List.Count);
    if (LayoutStep) LayoutStep(i, List.Count);
  }
  // Each item keeps its first sign and how many signs it was drawn with (a
  // value over a bar line is drawn as tied signs).
  int sign = 1;
  for (int i = 1; i <= List.Count; ++i) {
    TSeriesEntry& item = List.Items[i];
    const int first = sign;
    // Signs are taken until their lengths cover the item: 576 drawn as 384 and 192 takes two
    // signs, and the next item begins at the third. Items that found no place under the sign limit
    // get FirstSign 0 and SignCount 0.
    float covered = 0;
    while (sign < nextSign_ && covered < item.Value) covered += Sign(sign++)->Duration;
    item.FirstSign = first < nextSign_ ? static_cast<uint32_t>(first) : 0;
    item.SignCount = static_cast<uint8_t>(sign - first);
  }
  if (Beaming) RebuildBeams();
  Reflow();
  update();
  progress.Finish();
}

// All groups are formed anew, going from the first sign on. A sign that already has a beam belongs
// to a group started earlier and is passed over; a beam with a single sign is dropped.
void TBatucaCadre::RebuildBeams() {
  for (TBeam* beam : beams_) delete beam;
  beams_.clear();
  for (int k = 1; k < nextSign_; ++k) {
    TSignG* s = Sign(k);
    if (s == nullptr || s->Beam != nullptr || s->NoBeam) continue;
    auto* beam = new TBeam(this, s);
    if (beam->Single) {
      delete beam;
      continue;
    }
    beams_.push_back(beam);
  }
  QCoreApplication::sendPostedEvents();
}

// Lays the bars out over the rows: each bar after the one before, on a new
// row when it would pass the row's end, the canvas widening for a bar that
// no row can hold.
void TBatucaCadre::Reflow() {
  // With a width of 1000 and a margin of 15 the limit is 965: a bar 300 wide at x 700 would end at
  // 1000 and opens a new row.
  const int limit = static_cast<int>(Round(0.98 * width())) - LeftMargin;
  int row = 1;
  int x = fraction_ != nullptr ? fraction_->Left() + fraction_->width() : 5;
  int widest = width();
  for (int b = 1; b <= barCount_; ++b) {
    TBarG* bar = Bar(b);
    if (bar == nullptr) continue;
    TSignG* first = bar->FirstSign();
    // Measured from the bar's present place, before it is moved; an empty bar counts with its own
    // right edge.
    const int barWidth = (bar->LastSign != nullptr ? static_cast<TSignG*>(bar->LastSign)->RightEdge : bar->Right()) -
                         bar->Left();
    // A bar already at the start of a row is not moved down again, however wide it is, so a bar
    // too wide for a row does not leave an empty one behind.
    const bool rowStart = b == 1 || x == LeftMargin;
    if (!rowStart && x + barWidth > limit) {
      ++row;
      while (RowCount() < row) NewStaffRow();
      x = LeftMargin;
    }
    const bool opensRow = x == LeftMargin || b == 1;
    // Moving between rows can change whether a bar shows its line; the bitmap is rendered again
    // just when that happens.
    if ((bar->BarLineKind == 0) != opensRow) {
      bar->BarLineKind = opensRow ? 0 : 2;
      bar->Render();
    }
    MoveBar(bar, x);
    bar->SetTop(RowTop(row));
    bar->RequestPaint();
    bar->Relayout();
    for (int k = 1; k <= bar->Count && k <= TBarG::kMaxSigns; ++k) {
      TSignG* s = bar->Signs[static_cast<std::size_t>(k)];
      if (s == nullptr) break;
      s->RowStart = k == 1 && x == LeftMargin;
      if (s->Row != row) {
        s->Row = static_cast<uint8_t>(row);
        s->SetBaseline(RowMiddleLine(row));
        s->RequestPaint();
      }
      // Kept up to date sign by sign, since NewStaffRow reads it as soon as a later bar needs
      // another row.
      rows_[static_cast<std::size_t>(row - 1)].Lower = std::max(rows_[static_cast<std::size_t>(row - 1)].Lower, s->Bottom());
    }
    if (first != nullptr && first->Number == 1) first->RowStart = true;
    // Laid out a second time because the loop has just changed the signs' RowStart and row; the
    // right edge read next must be the final one.
    bar->Relayout();
    const int right = bar->LastSign != nullptr ? static_cast<TSignG*>(bar->LastSign)->RightEdge : bar->Right();
    // Room for the final bar line.
    widest = std::max(widest, right + std::max(2 * UnitSize, BarLineWidth(8, UnitSize)) + 10);
    x = right;
  }
  // Widening waits until all bars are placed, so the row breaks of this pass all follow the same
  // limit.
  if (widest > width()) resize(widest, height());
  const int needed = RowTop(RowCount()) + 10 * UnitSize;
  if (height() < needed) resize(width(), needed);
  // Beams, ties and triplets come last because they are drawn from the final places of their
  // signs.
  for (TBeam* beam : beams_) beam->LayoutAndDraw();
  for (int k = 1; k < nextSign_; ++k) {
    if (TSignG* s = Sign(k)) {
      if (s->Tie != nullptr) s->Tie->Update();
      if (s->IsLastOfTriolet()) s->Triolet->Redo();
    }
  }
  nextX_ = x;
}

// Beams go before the signs they join, each tie before its sign, and the bars last, so that no
// sign outlives its bar. The writing position is not reset here.
void TBatucaCadre::DestroyElements() {
  for (TBeam* beam : beams_) delete beam;
  beams_.clear();
  for (int k = nextSign_ - 1; k >= 1; --k) {
    TSignG* s = Sign(k);
    if (s == nullptr) continue;
    if (s->Tie != nullptr) DestroyTie(s->Tie);
    delete s;
  }
  signs_.fill(nullptr);
  for (int b = barCount_; b >= 1; --b) delete Bar(b);
  bars_.fill(nullptr);
  barCount_ = 0;
  currentBar_ = nullptr;
  nextSign_ = 1;
}

// Empties the drawing but not List, which lets ShowList start from here. The time signature is
// dropped so that NewStaffRow builds a new one, and the width is set before that because the row
// takes its staff width from it.
void TBatucaCadre::Clear() {
  DestroyElements();
  rows_.clear();
  delete fraction_;
  fraction_ = nullptr;
  std::fill(looks_.begin(), looks_.end(), 0);
  barMarks_.clear();
  texts_.clear();
  SpacingBase = 10000;
  if (parentWidget() != nullptr) resize(parentWidget()->width(), height());
  NewStaffRow();
  // Set again after the row is made, since NewStaffRow can enlarge the canvas but not shrink it.
  resize(width(), RowTop(1) + 10 * UnitSize);
  update();
}

// A completed command ends by sending MsgListToGenerator to the canvas itself; the early returns,
// for a full or empty staff or an unknown command, send nothing. In MsgSignsChanged the first
// value is 1 when no sign is left and 0 otherwise.
void TBatucaCadre::EditSigns(int command) {
  switch (command) {
    case 0: {
      if (nextSign_ > kMaxSigns) return;
      ListRecording = true;
      AddSign(WritingValue.Tied, WritingValue.Rest, WritingValue.Duration);
      SpacingBase = std::min(SpacingBase, WritingValue.Duration);
      if (Beaming) RebuildBeams();
      Reflow();
      update();
      SendWindowMessage(Notify, MsgSignsChanged, 0, static_cast<LParam>(Handle()));
      // A denominator of 0 gives the bar no set length, so the host is told how far it is filled.
      // The address is that of the bar's own field and is good only as long as the bar exists.
      if (Denominator == 0 && Bar(1) != nullptr)
        SendWindowMessage(Notify, MsgRhythmNotify, 91, reinterpret_cast<LParam>(&Bar(1)->Filled));
      break;
    }
    case 1:
      if (SignCount() == 0) return;
      RemoveLastSign();
      SendWindowMessage(Notify, MsgSignsChanged, SignCount() == 0 ? 1 : 0, static_cast<LParam>(Handle()));
      break;
    case 2:
      ClearList();
      Clear();
      SendWindowMessage(Notify, MsgSignsChanged, 1, static_cast<LParam>(Handle()));
      break;
    case 3:
      if (SignCount() > 0 && Bar(1) != nullptr)
        SendWindowMessage(Notify, MsgRhythmNotify, 90, reinterpret_cast<LParam>(&Bar(1)->Filled));
      break;
    default: return;
  }
  SendWindowMessage(Handle(), MsgListToGenerator, 0, 0);
}

// Undoes what Register did for the last sign, in the list, the tie chain, the bar and the marks,
// and then lays the staff out again.
void TBatucaCadre::RemoveLastSign() {
  const int n = SignCount();
  TSignG* sign = Sign(n);
  if (sign == nullptr) return;
  TSignG* previous = Sign(n - 1);
  barMarks_.erase(std::remove(barMarks_.begin(), barMarks_.end(), n), barMarks_.end());
  // The list: a sign of its own goes; a tied sign or a rest after a rest
  // shortens the item it joined.
  if (List.Count > 0) {
    TSeriesEntry& last = List.Items[List.Count];
    const bool own = (!sign->Rest && !sign->Tied) || (sign->Rest && (previous == nullptr || !previous->Rest));
    if (own) {
      last = {};
      --List.Count;
    } else {
      // For an item of 576 made of 384 and a tied 192, taking away the second sign leaves 384 and
      // a SignCount of 1.
      last.Value -= sign->Duration;
      if (last.SignCount > 1) --last.SignCount;
    }
  }
  if (sign->Tied && sign->ChainStart >= 1) {
    if (TSignG* first = Sign(sign->ChainStart); first != nullptr && first->TiedFollowers > 0) --first->TiedFollowers;
  }
  TBarG* bar = sign->BarG();
  // The last sign being also the bar's first means that it is the bar's only one; the whole bar is
  // deleted below, so its count and filling are not corrected.
  const bool opensBar = bar != nullptr && bar->FirstSign() == sign;
  if (bar != nullptr && !opensBar) {
    SetBarSignCount(bar, static_cast<uint16_t>(bar->Count - 1));
    SetBarFilled(bar, bar->Filled - sign->Duration);
  }
  signs_[static_cast<std::size_t>(n)] = nullptr;
  // The number will be given to the next sign, which must not inherit this look.
  looks_[static_cast<std::size_t>(n)] = 0;
  delete sign;
  --nextSign_;
  if (opensBar) {
    // The bar goes with its only sign.
    delete bar;
    bars_[static_cast<std::size_t>(barCount_)] = nullptr;
    --barCount_;
    // The bar before becomes the one to write in again, and its forward link is cleared as it
    // pointed to the deleted bar. Without a bar left, Bar(0) gives null and AddSign opens a new
    // one.
    currentBar_ = Bar(barCount_);
    if (currentBar_ != nullptr) currentBar_->NextBar = nullptr;
  }
  if (Beaming) RebuildBeams();
  Reflow();
  // Rows left empty go.
  int lastRow = 1;
  if (TSignG* last = Sign(SignCount())) lastRow = std::max<int>(1, last->Row);
  while (RowCount() > lastRow) rows_.pop_back();
  if (rows_.back().HasBar && barCount_ == 0) rows_.back().HasBar = false;
  if (SignCount() == 0) nextX_ = fraction_ != nullptr ? fraction_->Left() + fraction_->width() : 5;
  update();
}

void TBatucaCadre::PlaceBarMark() {
  if (SignCount() == 0) return;
  // A mark is the number of the sign it follows, not a position, so it moves with that sign when
  // the rows are laid out again.
  barMarks_.push_back(SignCount());
  update();
}

void TBatucaCadre::RemoveBarMark() {
  // Acts just on a mark after the last sign; marks further back stay.
  if (!barMarks_.empty() && barMarks_.back() == SignCount()) barMarks_.pop_back();
  update();
}

void TBatucaCadre::DrawText(const QString& text, int x, int y) {
  texts_.push_back({text, QPoint(x, y)});
  update();
}

void TBatucaCadre::ApplyDisplayFlags(uint32_t flags) {
  const bool beaming = (flags & 1) != 0;
  const bool staff = (flags & 2) != 0;
  const bool restsInBeams = (flags & 4) != 0;
  const uint8_t stems = (flags & 8) != 0 ? 0 : 1;
  // The old settings are compared before they are overwritten, and ShowList runs after that
  // because the signs ask for the new ones. Bit 8 works in reverse: set, it gives Stems 0. Bit 16
  // forces a new layout, and a change of rests in beams needs one only while beaming is on. Bits
  // 32 and 64 are merely stored.
  bool relayout = beaming != Beaming || stems != Stems || (flags & 16) != 0;
  if (restsInBeams != RestsInBeams && beaming) relayout = true;
  Beaming = beaming;
  StaffShown = staff;
  RestsInBeams = restsInBeams;
  Stems = stems;
  BeatRule = (flags & 32) != 0;
  DoubleDots = (flags & 64) != 0;
  if (relayout && List.Count > 0) {
    ShowList();
  } else {
    update();
  }
}

void TBatucaCadre::ClearList() {
  List = TRhythmList{};
  ListRecording = true;
}

// The element just remembers the request: Compose draws without looking at Erased. A handle of
// another kind gives null and leads to a plain repaint.
template <class T>
void TBatucaCadre::Shown(LParam l, bool draw) {
  if (T* item = ItemOf<T>(l)) item->Erased = !draw;
  update();
}

MsgResult TBatucaCadre::HandleMessage(uint32_t msg, WParam w, LParam l) {
  // In the asking messages l is the asker's handle, and the answer goes back to it under the same
  // message number. For the beat rule and the double dots, silence means no.
  const auto asker = static_cast<WindowHandle>(l);
  switch (msg) {
    case MsgSignAskBeatRule:
      if (BeatRule) SendWindowMessage(asker, MsgSignAskBeatRule, 0, 0);
      break;
    case MsgSignAskDoubleDots:
      if (DoubleDots) SendWindowMessage(asker, MsgSignAskDoubleDots, 0, 0);
      break;
    case MsgSignAskBackground:
      SendWindowMessage(asker, MsgSignAskBackground, 0, static_cast<LParam>(Ink.rgba()));
      break;
    case MsgSignAskDisplay:
      // The low part is 2 for Stems 1 and 1 otherwise, with 256 added for beaming: Stems 1 with
      // beams gives 258.
      SendWindowMessage(asker, MsgSignAskDisplay, static_cast<WParam>((Stems == 1 ? 2 : 1) + (Beaming ? 256 : 0)), 0);
      break;
    case MsgSignAskSpacing:
      SendWindowMessage(asker, MsgSignAskSpacing, SpacingMode, reinterpret_cast<LParam>(&SpacingBase));
      break;
    case MsgBeamAskSigns:
      if (w == 2) SendWindowMessage(asker, MsgBeamAskSigns, 0, static_cast<LParam>(beams_.size()));
      break;
    case MsgTiePaint:
      // Here 4 and 6 are questions: l is the asker, and the answer names the last registered sign,
      // which precedes one still being made. With other values l is the tie itself, hidden from 2
      // upwards.
      if (w == 4 || w == 6) {
        if (TSignG* previous = Sign(nextSign_ - 1))
          SendWindowMessage(asker, MsgTiePaint, Beaming ? 1 : 0, previous->Handle());
      } else if (TTie* tie = ItemOf<TTie>(l)) {
        tie->Erased = w >= 2;
        update();
      }
      break;
    case MsgSignPaint: Shown<TSignG>(l, w == 0); break;
    case MsgSignShow:
      if (TSignG* s = ItemOf<TSignG>(l); s != nullptr && w >= 3 && w <= 11) {
        // 9 to 11: a sign judged right, early or late and tapped again.
        static constexpr int kCanvasLookImages[] = {2, 0, 3, 4, 5, 6, 7, 8, 9};
        // The table starts at w 3, so 3 gives image 2, 4 gives 0 and 11 gives 9. The look is kept
        // by sign number, and Compose picks the sign's image by it.
        looks_[s->Number] = kCanvasLookImages[w - 3];
        update();
      }
      break;
    case MsgBeamPaint: Shown<TBeam>(l, w == 0); break;
    case MsgTrioletPaint: Shown<TTriolet>(l, w == 0); break;
    case MsgFractionPaint: Shown<TFraction>(l, w == 0); break;
    case MsgBarPaint: Shown<TBar>(l, w == 0); break;
    case MsgBarRegister:
      // The number must lie inside bars_ with place 0 excluded. The newest bar becomes the current
      // one and is linked both ways with the bar before.
      if (TBarG* bar = ItemOf<TBarG>(l); bar != nullptr && w >= 1 && w < bars_.size()) {
        bars_[w] = bar;
        barCount_ = static_cast<int>(w);
        currentBar_ = bar;
        if (w >= 2 && bars_[w - 1] != nullptr) {
          bar->PreviousBar = bars_[w - 1];
          bars_[w - 1]->NextBar = bar;
        }
      }
      break;
    case MsgSignRejected:
      // Despite the name, a value other than 5 means that the waiting sign is accepted and gets
      // registered.
      if (w != 5) {
        if (TSignG* s = Sign(nextSign_)) Register(s);
      }
      break;
    case MsgEditSigns:
      EditSigns(static_cast<int>(w));
      break;
    case MsgDisplaySettings:
      ApplyDisplayFlags(static_cast<uint32_t>(l));
      break;
    case MsgTimeSignature:
      switch (w) {
        case 1:
          // The numerator sits above bit 16 and the denominator in the low byte, so 0x60008 sets 6
          // and 8; kind 2 enters below and keeps the old numerator.
          Numerator = static_cast<uint8_t>(static_cast<uint32_t>(l) >> 16);
          [[fallthrough]];
        case 2:
          Denominator = static_cast<uint8_t>(l & 0xFF);
          SignatureKind = 0;
          break;
        case 3: SignatureKind = 1; Numerator = Denominator = 4; break;
        case 4: SignatureKind = 2; Numerator = Denominator = 2; break;
        case 5: Denominator = 0; SignatureKind = 0; break;
        default: return 0;
      }
      PlaceFraction();
      update();
      break;
    case MsgSignRemainder:
      if (TSignG* s = Sign(nextSign_); s != nullptr && nextSign_ <= kMaxSigns) {
        // The first part is registered before the rest is drawn, so that the new sign gets the
        // next number and finds it as its predecessor. A rest continues as a rest; AddSign then
        // ignores the tie.
        Register(s);
        const float remainder = *reinterpret_cast<const float*>(l);
        AddSign(true, s->Rest, remainder);
      }
      break;
    default: break;
  }
  return 0;
}

// Decides how far a row's staff runs and which line closes it: kind 2 when another row follows or
// a full bar is still being written after, 8 at the end of a finished series, 0 for none. A row
// without signs keeps the full staff and no line.
TBatucaCadre::TRowEnd TBatucaCadre::RowEnd(int row) const {
  TRowEnd end;
  end.StaffEnd = width() - 5;
  const TSignG* last = nullptr;
  for (int k = 1; k < nextSign_; ++k)
    if (const TSignG* s = Sign(k); s != nullptr && s->Row == row) last = s;
  if (last == nullptr) return end;
  const bool lastRow = row >= RowCount();
  const TBarG* lastBar = Bar(barCount_);
  const bool barFull = lastBar != nullptr && lastBar->Denominator != 0 && lastBar->Remaining <= 0;
  if (!lastRow) {
    end.Kind = 2;
  } else if (!ListRecording) {
    // The final bar line closes a complete bar only: an incomplete last bar
    // stays open, its staff ending a little after its last sign.
    if (lastBar != nullptr && lastBar->Denominator != 0 && lastBar->Remaining > 0.01) {
      end.StaffEnd = std::min(end.StaffEnd, last->RightEdge + UnitSize);
      return end;
    }
    end.Kind = 8;
  } else if (barFull) {
    end.Kind = 2;
  } else {
    return end;
  }
  // The thin line of either kind stands at the row's end.
  end.X = last->RightEdge;
  const TInkSpan ink = BarLineInk(end.Kind, UnitSize);
  // With a right edge of 500 and ink from 3 to 9, the staff stops at 506, flush with the line. The
  // row being written keeps its full staff, leaving room for further signs.
  if (!(lastRow && ListRecording)) end.StaffEnd = std::min(end.StaffEnd, end.X + ink.To - ink.From);
  return end;
}

void TBatucaCadre::Compose(QImage& image) const {
  image.fill(CanvasColour);
  QPainter p(&image);
  for (int r = 1; r <= RowCount(); ++r) {
    const TRowEnd end = RowEnd(r);
    const int top = RowTop(r);
    if (StaffShown)
      for (int k = 0; k < 5; ++k) p.fillRect(QRect(5, top + k * UnitSize, end.StaffEnd - 5, 1), Ink);
    if (end.Kind != 0) {
      p.save();
      // Shifted back by the blank before the ink, so that the line itself starts at end.X.
      p.translate(end.X - BarLineInk(end.Kind, UnitSize).From, top);
      DrawBarLineOf(p, end.Kind, UnitSize, 4 * UnitSize + 1, Ink);
      p.restore();
    }
  }
  // Everything the canvas holds is shown: the elements' own erase requests
  // only matter to a surface painted piece by piece.
  if (fraction_ != nullptr) DrawItemImage(p, fraction_->Left(), fraction_->Top(), fraction_->Bitmap);
  for (int b = 1; b <= barCount_; ++b)
    if (TBarG* bar = Bar(b)) DrawItemImage(p, bar->Left(), bar->Top(), bar->Bitmap);
  for (int k = 1; k < nextSign_; ++k) {
    TSignG* s = Sign(k);
    if (s == nullptr) continue;
    DrawItemImage(p, s->Left(), s->Top(), s->Image(looks_[static_cast<std::size_t>(k)]));
    if (s->Tie != nullptr) PaintTieOn(p, *s->Tie, false, CanvasColour);
    // A triplet is shared by its signs, so it is drawn once, with the last of them.
    if (s->Triolet != nullptr && s->IsLastOfTriolet())
      DrawItemImage(p, s->Triolet->Left(), s->Triolet->Top(), s->Triolet->Bitmap);
  }
  for (TBeam* beam : beams_) DrawItemImage(p, beam->Left(), beam->Top(), beam->Bitmap);
  for (const int mark : barMarks_) {
    if (const TSignG* s = Sign(mark)) {
      const int top = RowTop(std::max<int>(1, s->Row));
      p.fillRect(QRect(s->RightEdge, top, 2, 4 * UnitSize + 1), Qt::red);
    }
  }
  if (!texts_.empty()) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(static_cast<int>(Round(1.4 * UnitSize)));
    p.setFont(font);
    p.setPen(Ink);
    // The stored point is the text's top left corner, while drawText expects the baseline; the
    // ascent makes up the difference.
    for (const TCanvasText& t : texts_) p.drawText(t.At + QPoint(0, QFontMetrics(font).ascent()), t.Text);
  }
}

// Empty while the series is being written, and when the last bar is open or incomplete; the
// tolerance of 0.01 absorbs rounding in the summed lengths. The rectangle uses the same RowEnd and
// ink as Compose and so matches the painted line.
QRect TBatucaCadre::FinalBarLineRect() const {
  if (ListRecording || RowCount() == 0) return {};
  const TBarG* last = Bar(barCount_);
  if (last == nullptr || last->Length <= 0 || last->Remaining > 0.01) return {};
  const TRowEnd end = RowEnd(RowCount());
  if (end.Kind != 8) return {};
  const TInkSpan ink = BarLineInk(end.Kind, UnitSize);
  return QRect(end.X, RowTop(RowCount()), ink.To - ink.From, 4 * UnitSize + 1);
}

QImage TBatucaCadre::Picture() const {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  Compose(image);
  return image;
}

void TBatucaCadre::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The whole picture is composed anew at each paint, so a change of state needs no more than
  // update().
  p.drawImage(0, 0, Picture());
}

}  // namespace vocaris
