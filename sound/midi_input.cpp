#include "sound/midi_input.h"

#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace vocaris {

// ---------------------------------------------------------------- ring

TEventRing::TEventRing(uint16_t capacity) : entries_(capacity == 0 ? 1 : capacity) {}

uint16_t TEventRing::Count() const { return static_cast<uint16_t>(written_.load() - read_.load()); }

bool TEventRing::Push(const TRingEvent& event) {
  const uint32_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= entries_.size()) return false;
  entries_[w % entries_.size()] = event;
  written_.store(w + 1, std::memory_order_release);
  return true;
}

bool TEventRing::Read(TRingEvent& event) const {
  const uint32_t r = read_.load(std::memory_order_relaxed);
  if (written_.load(std::memory_order_acquire) == r) return false;
  event = entries_[r % entries_.size()];
  return true;
}

bool TEventRing::Drop() {
  const uint32_t r = read_.load(std::memory_order_relaxed);
  if (written_.load(std::memory_order_acquire) == r) return false;
  read_.store(r + 1, std::memory_order_release);
  return true;
}

// ---------------------------------------------------------------- input

// The hidden receiver on the interface thread.
class TMidiInput::Receiver : public QObject, public TMessageReceiver {
public:
  explicit Receiver(TMidiInput* input) : input_(input) { handle = RegisterWindow(this); }
  MsgResult HandleMessage(uint32_t msg, WParam, LParam) override {
    if (!input_) return 0;  // the input went while the message was on its way
    ++delivering_;
    input_->Handle(msg);  // the owner window may destroy the input meanwhile
    --delivering_;
    return 0;
  }
  // The input goes. A receiver in the middle of a delivery (the owner window
  // destroyed the input from the message it was sent) is deleted once the
  // event loop has it back; any other at once.
  static void Retire(std::unique_ptr<Receiver> receiver) {
    if (!receiver) return;
    receiver->input_ = nullptr;
    if (receiver->delivering_ > 0) receiver.release()->deleteLater();
  }
  WindowHandle handle = 0;

private:
  TMidiInput* input_;
  int delivering_ = 0;
};

TMidiInput::TMidiInput() {
  InputState = StateCreating;
  DeviceCount = static_cast<uint16_t>(MidiInGetNumDevs());
  if (DeviceCount > 0) SetDeviceID(0);
  RingCapacity = 1024;
  receiver_ = std::make_unique<Receiver>(this);
  InputState = StateClosed;
}

TMidiInput::~TMidiInput() {
  if (InputHandle != 0) {
    try {
      Close();
    } catch (const EMidiInputError&) {
    }
  }
  Receiver::Retire(std::move(receiver_));
}

WindowHandle TMidiInput::Window() const { return receiver_ ? receiver_->handle : 0; }

QString TMidiInput::GetErrorText(uint32_t code) {
  QString text;
  if (!MidiInGetErrorText(code, text)) text = QStringLiteral("Specified error number is out of range");
  return text;
}

void TMidiInput::Check(uint32_t result) {
  LastError = result;
  if (result != MIDI_OK) throw EMidiInputError(GetErrorText(result));
}

void TMidiInput::SetDeviceID(uint16_t id) {
  if (InputState == StateOpen) throw EMidiInputError(QStringLiteral("Change to DeviceID while device was open"));
  if (id >= MidiInGetNumDevs()) throw EMidiInputError(QStringLiteral("Invalid device ID"));
  DeviceId = id;
  TMidiInCaps caps;
  Check(MidiInGetDevCaps(id, caps));
  ProductName = caps.Name;
  DriverVersion = caps.DriverVersion;
  ManufacturerId = caps.ManufacturerId;
  ProductId = caps.ProductId;
}

void TMidiInput::Open() {
  if (InputState == StateOpen) return;
  if (!ring_) ring_ = std::make_shared<TEventRing>(RingCapacity);
  // The device's thread only pushes and posts: the ring is shared with it.
  auto ring = ring_;
  const WindowHandle window = Window();
  const uint32_t result =
      MidiInOpen(InputHandle, DeviceId, [ring, window](HMidiIn, uint32_t event, uintptr_t p1, uintptr_t p2) {
        switch (event) {
          case MIM_OPEN:
          case MIM_CLOSE:
          case MIM_ERROR:
            PostWindowMessage(window, event, 0, 0);
            break;
          case MIM_DATA:
            PostWindowMessage(window,
                              ring->Push({static_cast<uint32_t>(p2), static_cast<uint32_t>(p1)}) ? MIM_DATA
                                                                                                 : WM_USER,
                              0, 0);
            break;
        }
      });
  LastError = result;
  if (result != MIDI_OK) {  // stays closed and silent
    InputHandle = 0;
    ring_.reset();
    return;
  }
  InputState = StateOpen;
}

void TMidiInput::Start() {
  if (InputState == StateOpen) Check(MidiInStart(InputHandle));
}

void TMidiInput::Stop() {
  if (InputState == StateOpen) Check(MidiInStop(InputHandle));
}

void TMidiInput::Close() {
  if (InputState != StateOpen) return;
  InputState = StateClosed;
  const HMidiIn handle = InputHandle;
  InputHandle = 0;
  Check(MidiInReset(handle));
  Check(MidiInClose(handle));
  ring_.reset();
}

std::unique_ptr<TMyMidiEvent> TMidiInput::GetMidiEvent() {
  TRingEvent entry;
  if (InputState != StateOpen || !ring_ || !ring_->Read(entry)) return nullptr;
  auto event = std::make_unique<TMyMidiEvent>();
  event->TimeStamp = entry.TimeStamp;
  event->ShortMessage = entry.Message;
  event->StatusByte = static_cast<uint8_t>(entry.Message & 0xFF);
  event->DataByte1 = static_cast<uint8_t>((entry.Message >> 8) & 0xFF);
  event->DataByte2 = static_cast<uint8_t>((entry.Message >> 16) & 0xFF);
  ring_->Drop();
  return event;
}

void TMidiInput::Handle(uint32_t msg) {
  // The owner may destroy this input from the first message it is sent:
  // nothing of the input is read after that.
  const WindowHandle owner = OwnerWindow;
  switch (msg) {
    case MIM_DATA: {
      const auto event = GetMidiEvent();
      // Messages whose first data byte is 0 (note 0, program 0, real-time
      // bytes) are not answers.
      if (event && event->DataByte1 != 0) {
        SendWindowMessage(owner, MsgMidiInput, 0, static_cast<LParam>(event->ShortMessage));
        SendWindowMessage(owner, MsgMidiInput, 1, static_cast<LParam>(event->TimeStamp));
      }
      break;
    }
    case MIM_ERROR:
      Beep();
      break;
    case WM_USER:  // the ring was full: an event was lost
      SendWindowMessage(owner, MsgMidiInput, 2, 0);
      break;
  }
}

std::vector<std::unique_ptr<TMidiInput>> OpenAllMidiInputs(WindowHandle owner) {
  std::vector<std::unique_ptr<TMidiInput>> inputs;
  const uint32_t count = MidiInGetNumDevs();
  for (uint32_t d = 0; d < count; ++d) {
    auto in = std::make_unique<TMidiInput>();
    in->OwnerWindow = owner;
    try {
      in->SetDeviceID(static_cast<uint16_t>(d));
      in->Open();
      in->Start();
    } catch (const EMidiInputError&) {
      continue;
    }
    inputs.push_back(std::move(in));
  }
  return inputs;
}

void CloseMidiInputs(std::vector<std::unique_ptr<TMidiInput>>& inputs) {
  for (auto& in : inputs) {
    in->Stop();
    in->Close();
  }
  inputs.clear();
}

}  // namespace vocaris
