#pragma once
// The octave-shift sign of a staff: 8, 15, 22 or 29 and a dashed line, above
// the staff when the notes sound one to four octaves higher than written,
// below it (negative values) when they sound lower. The staff creates,
// extends, reduces and frees it; neighbouring staves with signs of the same
// value join into one line.

#include <QPointer>
#include <cstdint>

#include "notation/music_control.h"
#include "platform/messages.h"

namespace vocaris {

class TOctaveTranspose : public TMusicControl, public TMessageReceiver {
public:
  TOctaveTranspose(QWidget* owner, TStaff* staff);
  ~TOctaveTranspose() override;

  // 8, 15, 22, 29 above; -8 .. -29 below; +-1 just before a first extension;
  // 0 while being freed.
  int8_t Value = 0;
  QPointer<TOctaveTranspose> PreviousSign, NextSign;
  QPointer<TStaff> Staff;

  void Render();
  void LayoutAlone();
  void JoinPrevious();
  void Relayout();
  void SetInterline(int interline);
  // Lays the sign out (joined to the previous sign of the same value, or
  // alone) and draws it.
  void Paint();

  MsgResult HandleMessage(uint32_t msg, WParam wParam, LParam lParam) override;
};

}  // namespace vocaris
