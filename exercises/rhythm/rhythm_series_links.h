#pragma once
// The windows of the rhythm material as the rhythm window holds them: one
// of each, made when first needed (the pattern editor and the shortcut
// helper with the window) and freed with it. They all report to the window
// by messages; those that free themselves when they close (the instruments,
// the loudness and the categories) tell it so and are forgotten.

#include <QPointer>
#include <memory>

namespace vocaris {

class TDataModule2;
class TForm_Pattern;
class TForm_TimeSig;
class TForm_ValSelect;
class TForm_ShowPattern;
class TForm_ShowSerie;
class TForm_SerieDial;
class TForm_Tolerance;
class TForm_BatucaParam;
class TForm_SignatureInit;
class TForm_Midi_SetUpRyt;
class TForm_Batuca_Pitch;
class TForm_Velocity;
class TForm_Categorie;
class TForm_ShortCut;

struct TPulsaroDialogs {
  TPulsaroDialogs();
  ~TPulsaroDialogs();
  TPulsaroDialogs(const TPulsaroDialogs&) = delete;
  TPulsaroDialogs& operator=(const TPulsaroDialogs&) = delete;

  // The program's rhythm data module; the window makes it when none exists.
  TDataModule2& Data();

  QPointer<TForm_Pattern> Pattern;
  QPointer<TForm_TimeSig> TimeSig;
  QPointer<TForm_ValSelect> ValSelect;
  QPointer<TForm_ShowPattern> PatternBrowser;
  QPointer<TForm_ShowSerie> SerieBrowser;
  QPointer<TForm_SerieDial> SerieDialog;
  QPointer<TForm_Tolerance> Tolerance;
  QPointer<TForm_BatucaParam> Display;
  QPointer<TForm_SignatureInit> SignatureInit;
  QPointer<TForm_Midi_SetUpRyt> MidiSetup;
  QPointer<TForm_Batuca_Pitch> Pitch;
  QPointer<TForm_Velocity> Velocity;
  QPointer<TForm_Categorie> Categories;
  // The shortcut helper: a window of its own, over the screen, made with the
  // rhythm window and freed with it.
  QPointer<TForm_ShortCut> ShortCut;

 private:
  std::unique_ptr<TDataModule2> ownData_;
};

}  // namespace vocaris
