#pragma once
// The rhythm canvas of the rhythm window: the canvas with its generator,
// player, metronome and tapping judge, its MIDI output and inputs, and the
// companion copy on which the pupil writes a dictation.

#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <vector>

#include "exercises/rhythm/correction_window.h"
#include "exercises/rhythm/dictation_correction.h"
#include "exercises/rhythm/rhythm_canvas.h"
#include "exercises/rhythm/rhythm_generator.h"
#include "exercises/rhythm/rhythm_player.h"
#include "exercises/rhythm/rhythm_reading.h"

namespace vocaris {

class TMidiInput;
class TForm_Correction;
class TPseudoMidiSound;

// The host window of the companion copy; it starts below the screen and only
// shows or hides itself when the canvas says so.
class TForm_RythmEx : public QWidget {
 public:
  explicit TForm_RythmEx(QWidget* owner);
};

// The progress window of the rhythm exercise, one for the program: a
// borderless bar (0 to 100, in steps of 5) centred on the screen while a
// series is made. A tool window that never takes the activation nor the
// keyboard, so that showing it ends no tapping and pauses no clock.
class TProgression : public QWidget {
public:
  static TProgression& Instance();
  void ShowFrom(int position);
  void StepBy(int step = 5);
  // Forward to `position` (rounded down to a step of 5), painted at once: the
  // layout that moves it holds the event loop.
  void StepTo(int position);
  void Finish();  // the bar at its end, then the window closes and the bar goes back to 0
  QProgressBar* Jauge = nullptr;

private:
  TProgression();
};

// Lays out `canvas`'s list with the progress window stepping from `from`
// to its end through the items, then closing.
void ShowListWithProgress(TBatucaCadre& canvas, int from = 0);

class TBatucaCadre2 : public TBatucaCadre {
 public:
  TBatucaCadre2(QWidget* owner, int top, int left, int height, int width);
  ~TBatucaCadre2() override;

  // Gets WM_TICTAC W 0 tick, 1 started, 2 stopped; with a tick or the start,
  // L is the beat's place in the bar (1 its first beat; 0 in free time).
  WindowHandle MetronomeButton = 0;
  // The metronome's beats in a bar of the time signature (0 in free time).
  int BeatsPerBar() const;

  TPulsaru& Generator() { return generator_; }
  TRythmie& Player() { return player_; }
  TRhythmMetronome& Metronome() { return metronome_; }
  TRhythmReading& Reading() { return reading_; }
  TBatucaCadre* Copy() const { return copy_; }
  QWidget* CopyHost() const { return copyHost_; }
  const TDictationCorrection& Correction() const { return correction_; }

  // The MIDI output the canvas plays on: given up when another window takes
  // the devices, opened again on the window's device; false when it fails.
  void ReleaseOutput();
  bool SelectOutput(uint16_t device);
  bool OutputOpen() const { return output_ != 0; }
  HMidiOut OutputHandle() const { return output_; }
  // The software sound (only where the sound output works): the clicks of a
  // reading, the trainer's note and the MIDI keyboard's echo go through it;
  // a played series stays on the MIDI output.
  void SetSoftwareSound(bool on, int clickVolume, int noteVolume);
  TPseudoMidiSound* SoftwareSound() const { return soft_.get(); }

  // ---- Sound settings.
  uint8_t PlayerPitch = 60;
  uint8_t TrainerPitch = 64;
  uint8_t StrongBeatVelocity = 125;
  uint8_t WeakBeatVelocity = 80;
  uint8_t PlayerInstrument = 1;
  uint8_t TrainerInstrument = 1;
  uint8_t PreviousTrainerPitch = 64;
  // Instruments change at once on the output (metronome channel 3, player 1,
  // trainer 2); values out of range take the defaults.
  void SetMetronomeInstrument(int program);
  void SetPlayerInstrument(int program);
  void SetTrainerInstrument(int program);
  void SetMetronomePitch(int note);
  void SetPlayerPitch(int note);
  void SetTrainerPitch(int note);
  void SetMetronomeVelocity(int velocity);
  void SetStrongBeatVelocity(int velocity);
  void SetWeakBeatVelocity(int velocity);
  // The copy takes the canvas's display settings and time signature.
  void CopySettingsToCopy();
  void SetTempo(int bpm);
  void SetBeatTicks(float ticksPerBeat);
  void SetTolerance(int ms);

  // A new series from the pattern, drawn at once.
  void GenerateSeries(const TRhythmPattern& pattern);
  // Plays the model, or the copy; stops.
  void PlaySigns();
  void PlayCopy();
  void StopPlayback();
  // Holds the playback (and the metronome) and goes on from the held event.
  void PausePlayback();
  void ResumePlayback();
  void StartMetronome();
  void StopMetronome();
  // Tapping.
  void StartReading();
  void StopReading();
  // Corrects the copy against the model, keeps the result and opens the
  // correction window (view 0 the score first, 1 the corrected copy).
  void OpenCorrection(int view);
  TForm_Correction* CorrectionWindow() const { return correctionWindow_; }

  MsgResult HandleMessage(uint32_t msg, WParam w, LParam l) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Every input event of the program refines the mapping of key stamps (the
  // click that starts a reading among them, before its own work delays the
  // first tap's handling).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPlayerEvents(const TBatucaCadre& source);
  void Perform(const std::vector<TReadingAction>& actions);
  void ArmStepTimer();
  void TakeWaitingRelease();
  void OriginWithoutMetronome(int64_t now);
  LParam NextBeatInBar();
  void Show(TBatucaCadre& canvas, int sign, int image);
  void Midi(uint32_t message) const { MidiOutShortMsg(output_, message); }

  HMidiOut output_ = 0;
  std::shared_ptr<TPseudoMidiSound> soft_;
  TPulsaru generator_;
  TRythmie player_;
  TRhythmMetronome metronome_;
  TRhythmReading reading_;
  TForm_RythmEx* copyHost_ = nullptr;
  TBatucaCadre* copy_ = nullptr;
  std::vector<std::unique_ptr<TMidiInput>> inputs_;
  int64_t inputsStarted_ = 0;
  uint32_t pendingMidi_ = 0;
  TDictationCorrection correction_;
  QPointer<TForm_Correction> correctionWindow_;
  bool copyMode_ = false;
  bool metronomeForPlayback_ = false;
  TimerId stepTimer_ = 0;
  int beatInBar_ = 0;
  TEventStampClock keyClock_;
  TKeyRepeatFilter keys_;
  TimerId releaseTimer_ = 0;
  TSendCancel stepCancel_ = MakeSendCancel();
};

}  // namespace vocaris
