#pragma once
// A small rhythm canvas for the notation tests. It answers the note-value
// signs, bars, time signatures, beams, ties and brackets exactly as the
// rhythm exercise's canvas does (settings asked by message and answered with
// the same number; draw and erase requests on its surface; bar registration;
// the bookkeeping of placed signs and the tied sign for a remainder), and
// lays a rhythm out on one five-line staff, the notes on its middle line.

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "notation/bar.h"
#include "notation/beams.h"
#include "notation/note_values.h"
#include "notation/sign_g.h"
#include "platform/messages.h"
#include "platform/window_messages.h"

namespace vocaris::testing {

class TestBatuca : public QWidget, public TMessageReceiver {
public:
  struct Got {
    uint32_t msg;
    WParam w;
    LParam l;
  };

  explicit TestBatuca(int width = 720, int height = 150, int size = 12) : Size(size) {
    resize(width, height);
    handle = RegisterWindow(this);
    TopLine = height / 2 - 2 * size;
    Surface = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    ClearSurface();
  }
  ~TestBatuca() override { UnregisterWindow(handle); }

  // ---- Options the signs ask for.
  bool BeatRule = false;
  bool DoubleDots = false;
  QColor Ink = Qt::black;
  bool StemlessDisplay = false;
  int StemOption = 1;  // 1 up, 2 down
  bool Beaming = true;
  uint8_t SpacingMode = 2;
  float SpacingBase = 128;
  int Size;
  int TopLine = 0;
  int StaffEnd = 0;  // the lines stop at the final bar line once there is one
  int MiddleLine() const { return TopLine + 2 * Size; }

  // ---- State.
  WindowHandle handle = 0;
  QImage Surface;
  std::vector<Got> got;
  std::array<TSignG*, 256> Signs{};  // by number, 1-based
  int Counter = 1;                    // number of the sign being created
  std::array<TBarG*, 64> Bars{};
  TBarG* CurrentBar = nullptr;
  std::vector<TBeam*> Beams;
  std::vector<QString> Names;
  std::vector<TFraction*> Fractions;
  int BeamCount = 0;
  uint8_t Numerator = 4, Denominator = 4;

  std::vector<Got> Of(uint32_t msg) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.msg == msg) out.push_back(g);
    return out;
  }

  void ClearSurface() {
    Surface.fill(Qt::white);
    QPainter p(&Surface);
    DrawStaff(p, QRect(0, 0, Surface.width(), Surface.height()));
  }
  // Five lines, the bars' height; they run on under erased signs.
  void DrawStaff(QPainter& p, const QRect& area) {
    const int x0 = 10, x1 = StaffEnd > 0 ? StaffEnd : width() - 10;
    for (int k = 0; k < 5; ++k) {
      const QRect line(x0, TopLine + k * Size, x1 - x0, 1);
      p.fillRect(line.intersected(area), Ink);
    }
  }

  // ---- Writing a rhythm.
  // A time signature and the first bar at the staff's start.
  void Begin(uint8_t numerator, uint8_t denominator) {
    Numerator = numerator;
    Denominator = denominator;
    auto* fraction = new TFraction(this, numerator, denominator, 0, static_cast<uint16_t>(Size), 24, TopLine, Ink);
    Fractions.push_back(fraction);
    NewBar(10, 0, fraction->Right() - 10 + Size);
  }
  void NewBar(int left, uint8_t kind, int firstSignOffset) {
    const int number = CurrentBar == nullptr ? 1 : CurrentBar->Number + 1;
    auto* bar = new TBarG(this, Numerator, Denominator, left, TopLine, static_cast<uint16_t>(number),
                          static_cast<uint16_t>(Size), kind, Ink);
    bar->FirstSignOffset = static_cast<uint16_t>(firstSignOffset);
  }
  // The x where the next sign goes: after the previous sign, or at the start
  // of a new bar when the current one is full.
  int NextX() {
    if (CurrentBar->Remaining <= 0) {
      const int left = Signs[Counter - 1] != nullptr ? Signs[Counter - 1]->RightEdge : CurrentBar->Left();
      NewBar(left, 3, Size + Size / 2);
      return CurrentBar->Left() + CurrentBar->FirstSignOffset;
    }
    if (CurrentBar->Count == 0) return CurrentBar->Left() + CurrentBar->FirstSignOffset;
    return Signs[Counter - 1] != nullptr ? Signs[Counter - 1]->RightEdge : CurrentBar->Left();
  }
  TSignG* Write(float duration, bool rest = false, int baseline = -1) {
    const int x = NextX();
    TSignG* sign = TSignG::CreateInBar(this, CurrentBar, static_cast<uint16_t>(Counter), duration, rest,
                                       static_cast<uint16_t>(Size), x, baseline < 0 ? MiddleLine() : baseline);
    if (sign->parentWidget() == nullptr) {
      // Refused before it became a sign of the canvas (below 2 ticks).
      QCoreApplication::sendPostedEvents();
      delete sign;
      return nullptr;
    }
    Signs[static_cast<size_t>(Counter)] = sign;
    // A remainder's tied sign posts its own notice: until the chain ends.
    for (int k = 0; k < 16; ++k) QCoreApplication::sendPostedEvents();
    return sign;
  }
  // The final bar line after the last sign.
  void End() {
    const int left = Signs[Counter - 1] != nullptr ? Signs[Counter - 1]->RightEdge : CurrentBar->Left();
    NewBar(left, 8, 0);
    StaffEnd = CurrentBar->Right();
    QCoreApplication::sendPostedEvents();
  }
  // Beams over every group that forms one.
  void MakeBeams() {
    for (int k = 1; k < Counter; ++k) {
      TSignG* s = Signs[static_cast<size_t>(k)];
      if (s == nullptr || s->Beam != nullptr || s->NoBeam) continue;
      auto* beam = new TBeam(this, s);
      if (beam->Single) {
        delete beam;
        continue;
      }
      Beams.push_back(beam);
      ++BeamCount;
    }
    QCoreApplication::sendPostedEvents();
  }
  // Lays the bars out again after beams have narrowed their signs: each bar
  // after its predecessor's last sign, its signs behind it, the beams over
  // their members.
  void Relayout() {
    for (size_t k = 1; k < Bars.size(); ++k) {
      TBarG* bar = Bars[k];
      if (bar == nullptr) continue;
      if (k >= 2 && Bars[k - 1] != nullptr && Bars[k - 1]->LastSign != nullptr)
        MoveBar(bar, static_cast<TSignG*>(Bars[k - 1]->LastSign)->RightEdge);
      bar->Relayout();
    }
    for (TBeam* b : Beams) b->LayoutAndDraw();
    for (int k = 1; k < Counter; ++k)
      if (TSignG* s = Signs[static_cast<size_t>(k)]) {
        if (s->Tie != nullptr) s->Tie->Update();
        if (s->IsLastOfTriolet()) s->Triolet->Redo();
      }
  }
  // Paints everything again from the objects' current bitmaps.
  void Redraw() {
    ClearSurface();
    QPainter p(&Surface);
    for (TBarG* bar : Bars)
      if (bar != nullptr) DrawItemImage(p, bar->Left(), bar->Top(), bar->Bitmap);
    for (TFraction* f : Fractions) DrawItemImage(p, f->Left(), f->Top(), f->Bitmap);
    for (int k = 1; k < Counter; ++k)
      if (TSignG* s = Signs[static_cast<size_t>(k)]) {
        DrawItemImage(p, s->Left(), s->Top(), s->Image(0));
        if (s->Tie != nullptr) PaintTieOn(p, *s->Tie, false, Qt::white);
        if (s->Triolet != nullptr && s->IsLastOfTriolet())
          DrawItemImage(p, s->Triolet->Left(), s->Triolet->Top(), s->Triolet->Bitmap);
      }
    for (TBeam* b : Beams) DrawItemImage(p, b->Left(), b->Top(), b->Bitmap);
  }

  // ---- The protocol.
  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override {
    got.push_back({msg, w, l});
    const auto h = static_cast<WindowHandle>(l);
    switch (msg) {
      case MsgSignAskBeatRule:
        if (BeatRule) SendWindowMessage(h, MsgSignAskBeatRule, 0, 0);
        break;
      case MsgSignAskDoubleDots:
        if (DoubleDots) SendWindowMessage(h, MsgSignAskDoubleDots, 0, 0);
        break;
      case MsgSignAskBackground:
        SendWindowMessage(h, MsgSignAskBackground, 0, static_cast<LParam>(Ink.rgba()));
        break;
      case MsgSignAskDisplay:
        SendWindowMessage(h, MsgSignAskDisplay, (StemlessDisplay ? 0 : StemOption) + (Beaming ? 256 : 0), 0);
        break;
      case MsgSignAskSpacing:
        SendWindowMessage(h, MsgSignAskSpacing, SpacingMode, reinterpret_cast<LParam>(&SpacingBase));
        break;
      case MsgTiePaint:
        if (w == 4 || w == 6) {
          if (Counter > 1 && Signs[static_cast<size_t>(Counter - 1)] != nullptr)
            SendWindowMessage(h, MsgTiePaint, Beaming ? 1 : 0, Signs[static_cast<size_t>(Counter - 1)]->Handle());
        } else if (TTie* tie = ItemOf<TTie>(l)) {
          QPainter p(&Surface);
          const bool erase = w >= 2;
          if (erase != tie->Erased) {
            PaintTieOn(p, *tie, erase, Qt::white);
            tie->Erased = erase;
          }
        }
        break;
      case MsgBeamAskSigns:
        if (w == 2) SendWindowMessage(h, MsgBeamAskSigns, 0, BeamCount);
        break;
      case MsgSignPaint:
        if (TSignG* s = ItemOf<TSignG>(l)) {
          QPainter p(&Surface);
          if (w == 2 && !s->Erased) {
            s->Erased = true;
            p.drawImage(s->Left(), s->Top(), s->Image(1));
            DrawStaff(p, s->geometry());
          } else if (w == 0 && s->Erased) {
            s->Erased = false;
            p.drawImage(s->Left(), s->Top(), s->Image(0));
          }
        }
        break;
      case MsgSignShow:
        if (TSignG* s = ItemOf<TSignG>(l); s != nullptr && w >= 3 && w <= 8) {
          static const int images[] = {2, 0, 3, 4, 5, 6};
          QPainter p(&Surface);
          p.drawImage(s->Left(), s->Top(), s->Image(images[w - 3]));
        }
        break;
      case MsgBeamPaint: PaintItem<TBeam>(l, w == 0); break;
      case MsgTrioletPaint: PaintItem<TTriolet>(l, w == 0); break;
      case MsgFractionPaint: PaintItem<TFraction>(l, w == 0); break;
      case MsgBarPaint: PaintItem<TBar>(l, w == 0); break;
      case MsgBarRegister:
        if (TBarG* bar = ItemOf<TBarG>(l); bar != nullptr && w < Bars.size()) {
          Bars[w] = bar;
          CurrentBar = bar;
          if (w >= 2 && Bars[w - 1] != nullptr) {
            bar->PreviousBar = Bars[w - 1];
            Bars[w - 1]->NextBar = bar;
          }
        }
        break;
      case MsgSignRejected:
        if (w == 0) Placed();
        break;
      case MsgSignRemainder:
        if (Counter <= 101) {
          TSignG* previous = Signs[static_cast<size_t>(Counter)];
          Placed();
          const float remainder = *reinterpret_cast<const float*>(l);
          const int x = NextX();
          auto* sign = TSignG::CreateTied(this, CurrentBar, static_cast<uint16_t>(Counter), previous, remainder,
                                          static_cast<uint16_t>(Size), x, 0, 0, previous->Quiet);
          Signs[static_cast<size_t>(Counter)] = sign;
          if (previous->Quiet) SendWindowMessage(handle, sign->NoticeMsg, sign->NoticeW, sign->NoticeL);
        }
        break;
      default: break;
    }
    return 0;
  }

private:
  void Placed() {
    TSignG* sign = Signs[static_cast<size_t>(Counter)];
    if (sign == nullptr) return;
    if (Counter > 1 && Signs[static_cast<size_t>(Counter - 1)] != nullptr) sign->LinkAfter(Signs[static_cast<size_t>(Counter - 1)]);
    AppendSignToBar(sign->Bar, sign);
    Names.push_back(NoteValueName(sign->Duration));
    ++Counter;
    sign->RequestPaint();
  }
  template <class T>
  void PaintItem(LParam l, bool draw) {
    T* item = ItemOf<T>(l);
    if (item == nullptr || draw != item->Erased) return;
    QPainter p(&Surface);
    if (draw) DrawItemImage(p, item->Left(), item->Top(), item->Bitmap);
    else EraseItemInk(p, item->Left(), item->Top(), item->Bitmap, Qt::white);
    item->Erased = !draw;
  }
};

}  // namespace vocaris::testing
