/*
 * Builds one exchange cycle per module with fixed values, so that several tests can store, write
 * and compare the same content. Module says which of the row members Inter, Inton, Melo or Rythmo
 * is filled; the remaining ones keep their defaults.
 */
#pragma once
// For tests: the cycles of the exchange-file fixtures, as the base holds them.

#include "curriculum/cycle_packing.h"
#include "curriculum/exchange_files.h"

namespace vocaris::testing {

// Times are fractions of a day, which has 1440 minutes: 15 minutes give 15 / 1440, about 0.0104.
inline double Minutes(int m) { return m / 1440.0; }

inline TExchangeCycle Quintes() {
  TExchangeCycle c;
  c.Module = 0;
  c.Inter.Nom = "Quintes";
  c.Inter.Harmonie = true;
  c.Inter.Tempo = 80;
  c.Inter.CountGroup = 2;
  c.Inter.Event = 20;
  TGroupWords w{};
  w[0] = 4095;
  w[1] = 12;
  c.Inter.DataGroup = PackGroupWords(w);
  return c;
}

inline TExchangeCycle DicteeUn() {
  TExchangeCycle c;
  c.Module = 2;
  TMeloCycleRow& r = c.Melo;
  r.Nom = "Dictée 1";
  r.Cle = 484657;
  r.Polyphonie = 128;
  r.LowNote = 55;
  r.HighNote = 79;
  r.CountStartNotes = 6;
  r.CountFinalNotes = 8;
  r.Mode = 4;
  r.Tonic = 16;
  r.ISelect = 348160;
  r.Time = Minutes(15);
  r.Tempo = 5;
  r.Overlaps = 66051;
  r.LineUp = 4;
  r.LineDown = 3;
  return c;
}

inline TExchangeCycle LectureSol() {
  TExchangeCycle c;
  c.Module = 1;
  TIntonCycleRow& r = c.Inton;
  r.Nom = "Lecture Sol";
  r.Cle = 2;
  r.Activite = 64;
  r.LowNote = 55;
  r.HighNote = 67;
  r.StartNote = 60;
  r.Mode = 1;
  r.Tonic = 13;
  r.ISelect = 16777083;
  r.Time = Minutes(10);
  r.Tempo = 60;
  r.LineUp = 2;
  r.LineDown = 1;
  return c;
}

// Makes 172 bytes, rising from 0 to 85 and then falling from 255 to 170. Zero and high bytes are
// both present, so a loss through text handling would show.
inline QByteArray TwoPatterns() {
  QByteArray rec;
  for (int i = 0; i < 86; ++i) rec.append(static_cast<char>(i));
  for (int i = 0; i < 86; ++i) rec.append(static_cast<char>(255 - i));
  return rec;
}

inline TExchangeCycle Noires() {
  TExchangeCycle c;
  c.Module = 3;
  TRythmoCycleRow& r = c.Rythmo;
  r.Nom = "Noires";
  r.Dictee = true;
  r.StartTolerance = 90;
  r.EndTolerance = 50;
  r.CountPattern = 2;
  r.NumBar = 4;
  r.Event = 15;
  r.WorkParam = 6558035;
  r.PatternName = {"Base 1", "Croches, variées"};
  // One zero byte on either side of the two records makes 174 bytes in total; the store must bring
  // back both.
  r.Patterns = QByteArray(1, '\0') + TwoPatterns() + QByteArray(1, '\0');
  c.Description = "Dictée de noires";
  return c;
}

}  // namespace vocaris::testing
