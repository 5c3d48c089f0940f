/*
 * Checks the text files that carry curricula and single cycles. Sample cycles are turned into
 * lines, encoded and compared with stored fixtures; the fixtures are then decoded, read and
 * written again, which holds writer and reader to the same bytes. Further tests damage lines or
 * bytes and expect a refusal, or a result that can still be written and read back. The curriculum
 * writers get their cycles from a lookup by module and name, where an empty answer means that the
 * cycle does not exist.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "curriculum/curriculum_model.h"
#include "curriculum/cycle_packing.h"
#include "curriculum/exchange_files.h"
#include "curriculum/testing/sample_cycles.h"
#include "foundation/text_codec.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using namespace vocaris::testing;  // the sample cycles

QByteArray Fixture(const QString& name) {
  QFile f(":/fixtures/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
  return f.readAll();
}

// Modules count from 0 while entries start with a digit from 1, so "21%Lecture Sol" is looked up
// as module 1. There is no rhythm cycle here, which is why "41%Absent" gets nothing.
std::optional<TExchangeCycle> DebutantsLookup(int module, const QString& name) {
  for (const TExchangeCycle& c : {Quintes(), DicteeUn(), LectureSol()})
    if (c.Module == module && c.Name() == name) return c;
  return std::nullopt;
}

const QStringList kDebutantsCadres = {"10%Quintes", "30%Dictée 1", "21%Lecture Sol", "41%Absent", "50%Accords"};

TEST(ExchangeFiles, CommaTextQuotesWhatNeedsItAndReadsBack) {
  struct Case {
    QStringList items;
    const char* text;
  };
  // A lone empty item is written as a pair of quotes because an empty text already means an empty
  // list; an empty item in the middle needs none since the commas show it.
  const Case cases[] = {
      {{"Piano", "Flûte à bec"}, "Piano,\"Flûte à bec\""},
      {{}, ""},
      {{""}, "\"\""},
      {{"a\"b", "c,d", "e"}, "\"a\"\"b\",\"c,d\",e"},
      {{"a", "", "b"}, "a,,b"},
      {{"a", "b", ""}, "a,b,\"\""},  // the last, empty, item is kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToCommaText(c.items), QString::fromUtf8(c.text));
    EXPECT_EQ(FromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
  }
  // Blanks outside quotes split too.
  EXPECT_EQ(FromCommaText("un deux, trois"), QStringList({"un", "deux", "trois"}));
  // A NUL ends the text (a damaged file once made the reader loop for ever).
  EXPECT_EQ(FromCommaText(QString::fromUtf16(u"Piano\0\0,\"Fl\u00fbte\"", 15)), QStringList({"Piano"}));
}

TEST(ExchangeFiles, CurriculumFileIsWrittenByteForByteAndReadBack) {
  const QStringList lines = ShmFileLines("Débutants", {"Piano", "Flûte à bec"}, {"Pour les débutants", "2e année"},
                                         kDebutantsCadres, DebutantsLookup);
  EXPECT_EQ(EncodeExchangeLines(lines), Fixture("debutants.shm"));

  // Read from the fixture, and from the same file with bare line feeds.
  QByteArray lf = Fixture("debutants.shm");
  lf.replace("\r\n", "\n");
  for (const QByteArray& bytes : {Fixture("debutants.shm"), lf}) {
    QString why;
    const std::optional<TShmFile> file = ReadShmFile(DecodeExchangeLines(bytes), &why);
    ASSERT_TRUE(file) << qPrintable(why);
    EXPECT_EQ(file->Name, "Débutants");
    EXPECT_EQ(file->Instruments, QStringList({"Piano", "Flûte à bec"}));
    EXPECT_EQ(file->Comment, QStringList({"Pour les débutants", "2e année"}));
    EXPECT_EQ(file->Cadres, kDebutantsCadres);
    // Blocks follow the order of the entries and skip digit 5, so Blocks[1] is the melody,
    // Blocks[2] the reading cycle and Blocks[3] the absent one.
    ASSERT_EQ(file->Blocks.size(), 4);  // digit 5 has no block
    EXPECT_EQ(file->Blocks[0].Cycle.Inter.DataGroup, Quintes().Inter.DataGroup);
    EXPECT_EQ(file->Blocks[0].Cycle.Inter.Event, 20);
    EXPECT_TRUE(file->Blocks[0].Cycle.Inter.Harmonie);
    const TMeloCycleRow& m = file->Blocks[1].Cycle.Melo;
    EXPECT_EQ(m.Nom, "Dictée 1");
    EXPECT_EQ(m.Overlaps, 66051u);
    EXPECT_EQ(m.Cle, 484657u);
    EXPECT_NEAR(m.Time, Minutes(15), 1e-9);
    EXPECT_EQ(m.Tempo, 5);
    EXPECT_EQ(file->Blocks[2].Cycle.Inton.ISelect, 16777083u);
    EXPECT_NEAR(file->Blocks[2].Cycle.Inton.Time, Minutes(10), 1e-9);
    EXPECT_TRUE(file->Blocks[3].Missing);
    EXPECT_EQ(file->Blocks[3].EntryName, "Absent");
    // Written again from what was read, the same bytes.
    auto again = [&](int module, const QString& name) -> std::optional<TExchangeCycle> {
      for (const TShmBlock& b : file->Blocks)
        if (!b.Missing && b.Module == module && b.EntryName == name) return b.Cycle;
      // Returning nothing for a missing block makes the writer put the same not-found block back,
      // so the bytes can match.
      return std::nullopt;
    };
    EXPECT_EQ(EncodeExchangeLines(ShmFileLines(file->Name, file->Instruments, file->Comment, file->Cadres, again)),
              Fixture("debutants.shm"));
  }
}

TEST(ExchangeFiles, ALastBlockEndingWithAnEmptyLineReadsBack) {
  TExchangeCycle noGroups = Quintes();
  // With no groups the last line, which holds the group words, is empty and looks just like blank
  // lines that may follow the file.
  noGroups.Inter.CountGroup = 0;
  const auto lookup = [&](int, const QString&) -> std::optional<TExchangeCycle> { return noGroups; };
  QStringList lines = ShmFileLines("Vide", {}, {}, {"10%Quintes"}, lookup);
  EXPECT_EQ(lines.last(), "");
  const QByteArray bytes = EncodeExchangeLines(lines);
  ASSERT_TRUE(ReadShmFile(DecodeExchangeLines(bytes)));
  // Blank lines after it are no part of it.
  const auto padded = ReadShmFile(DecodeExchangeLines(bytes + "\r\n\r\n"));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->Blocks[0].Lines.size(), 8);
  EXPECT_TRUE(ReadShmFile(DecodeExchangeLines(Fixture("debutants.shm") + "\r\n")));
  // A curriculum without blocks has nothing after its entries.
  EXPECT_TRUE(ReadShmFile(DecodeExchangeLines(EncodeExchangeLines(ShmFileLines("Cinq", {}, {}, {"50%Accords"}, lookup)))));
  // The operator appends one more line to the list; text after the entries that belongs to no
  // block is refused, unlike blank lines.
  EXPECT_FALSE(ReadShmFile(ShmFileLines("Cinq", {}, {}, {"50%Accords"}, lookup) << "Quintes"));
}

TEST(ExchangeFiles, DirectionOnlyIntervalsWriteNoGroups) {
  TExchangeCycle c = Quintes();
  // With Sens set the group line holds a fixed text instead of words. A text without a semicolon
  // reads as twelve zero words, so the sample's groups do not survive the round trip.
  c.Inter.Sens = true;
  const QStringList lines = ShmCycleLines(c);
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.last(), "no used");
  const std::optional<TExchangeCycle> back = ReadShmCycleLines(0, lines);
  ASSERT_TRUE(back);
  EXPECT_EQ(UnpackGroupWords(back->Inter.DataGroup), TGroupWords{});
  EXPECT_TRUE(back->Inter.Sens);
}

TEST(ExchangeFiles, OneCycleFilesAreWrittenByteForByteAndReadBack) {
  TExchangeCycle ite = Quintes();
  ite.Description = "Quintes justes et diminuées";
  ite.Comment = {"Ligne un", "Ligne deux"};

  TExchangeCycle ito = LectureSol();
  // Each slot holds an event count and a time. Only slot 1 has a time here, so the cycle's own
  // Event and Time show which slot was picked.
  ito.Slots = {TObjective{10, 0}, TObjective{0, Minutes(10)}, TObjective{}, TObjective{5, 0}};

  TExchangeCycle mlo = DicteeUn();
  mlo.Melo.Nom = "Deux voix";
  // Polyphonie 64 selects slot 1, as 128 selects slot 0 and 16 slot 3, so the 12 events set below
  // are the ones that apply.
  mlo.Melo.Polyphonie = 64;
  mlo.Melo.LowNote = 48;
  mlo.Melo.HighNote = 84;
  mlo.Melo.CountStartNotes = 4;
  mlo.Melo.CountFinalNotes = 6;
  mlo.Melo.Mode = 1;
  mlo.Melo.Tonic = 1;
  mlo.Melo.Overlaps = 0;
  mlo.Melo.LineDown = 4;
  mlo.Melo.Tempo = 5;
  mlo.Slots = {TObjective{}, TObjective{12, 0}, TObjective{}, TObjective{0, Minutes(5)}};
  mlo.Description = "Mélodies à deux voix";
  mlo.Comment = {"Écouter deux fois"};

  const TExchangeCycle rit = Noires();

  struct Case {
    const TExchangeCycle* cycle;
    const char* fixture;
  };
  const Case cases[] = {{&ite, "quintes.ite"}, {&ito, "lecture.ito"}, {&mlo, "deux_voix.mlo"}, {&rit, "noires.rit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(OneCycleExtension(c.cycle->Module), QString(c.fixture).section('.', 1));
    EXPECT_EQ(EncodeExchangeLines(OneCycleFileLines(*c.cycle)), Fixture(c.fixture));
    QString why;
    const std::optional<TExchangeCycle> back =
        ReadOneCycleFile(c.cycle->Module, DecodeExchangeLines(Fixture(c.fixture)), &why);
    ASSERT_TRUE(back) << qPrintable(why);
    // Writing the result again compares all the fields that the format stores at once, without
    // listing them.
    EXPECT_EQ(EncodeExchangeLines(OneCycleFileLines(*back)), Fixture(c.fixture));
    EXPECT_EQ(back->Comment, c.cycle->Comment);
    // Another module's reader refuses the file.
    EXPECT_FALSE(ReadOneCycleFile((c.cycle->Module + 1) % 4, DecodeExchangeLines(Fixture(c.fixture)), &why));
    EXPECT_EQ(why, QString::fromUtf8(kInvalidExchangeFile));
  }

  // The objective that applies is the one of the cycle's own activity or voices.
  const auto ito2 = ReadOneCycleFile(1, DecodeExchangeLines(Fixture("lecture.ito")));
  ASSERT_TRUE(ito2);
  EXPECT_EQ(ito2->Inton.Event, 0);
  EXPECT_NEAR(ito2->Inton.Time, Minutes(10), 1e-9);
  EXPECT_EQ(ito2->Slots[3].Time, ito2->Slots[0].Time);  // slot 4 has no time line of its own
  const auto mlo2 = ReadOneCycleFile(2, DecodeExchangeLines(Fixture("deux_voix.mlo")));
  ASSERT_TRUE(mlo2);
  EXPECT_EQ(mlo2->Melo.Event, 12);
  const auto rit2 = ReadOneCycleFile(3, DecodeExchangeLines(Fixture("noires.rit")));
  ASSERT_TRUE(rit2);
  // The records sit between one leading and one trailing zero byte, the same layout as the
  // Patterns column in the database, so the first record starts at index 1.
  EXPECT_EQ(rit2->Rythmo.Patterns, QByteArray(1, '\0') + TwoPatterns() + QByteArray(1, '\0'));
  EXPECT_EQ(DecodeExchangeLines(Fixture("noires.rit")).last().size(), 344);
  EXPECT_TRUE(rit2->Rythmo.Dictee);
  EXPECT_EQ(rit2->Rythmo.PatternName, QStringList({"Base 1", "Croches, variées"}));

  // Without a comment there is no comment header.
  TExchangeCycle bare = ite;
  bare.Comment.clear();
  EXPECT_FALSE(OneCycleFileLines(bare).contains("[Comment]"));
}

TEST(ExchangeFiles, NumberLinesThatDoNotParseTakeTheirDefaults) {
  QStringList lines = ShmCycleLines(LectureSol());
  for (int i = 1; i < lines.size(); ++i)
    if (i != 10 && i != 12 && i != 14) lines[i] = "?";  // time lines must stay times
  const std::optional<TExchangeCycle> c = ReadShmCycleLines(1, lines);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Inton.Cle, 2);
  EXPECT_EQ(c->Inton.Activite, 2);
  EXPECT_EQ(c->Inton.LowNote, 60);
  EXPECT_EQ(c->Inton.HighNote, 84);
  EXPECT_EQ(c->Inton.StartNote, 72);
  EXPECT_EQ(c->Inton.ISelect, 348160u);
  EXPECT_EQ(c->Inton.Tempo, 20);
  EXPECT_EQ(c->Inton.LineUp, 4);

  QStringList rhythm = ShmCycleLines(Noires());
  rhythm[1] = "True";  // the Boolean text reads as dictation too
  for (int i : {2, 3, 5, 8}) rhythm[i] = "x";
  const std::optional<TExchangeCycle> r = ReadShmCycleLines(3, rhythm);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Rythmo.Dictee);
  EXPECT_EQ(r->Rythmo.StartTolerance, 90u);
  EXPECT_EQ(r->Rythmo.EndTolerance, 50u);
  EXPECT_EQ(r->Rythmo.NumBar, 5);
  EXPECT_EQ(r->Rythmo.WorkParam, 6558035u);
  // A .rit file has its own: 3 bars, no working parameters.
  QStringList rit = OneCycleFileLines(Noires());
  // The fields sit on other lines than in a curriculum block. The event count is spoiled too, and
  // the bar count falls back to 3 instead of 5.
  for (int i : {4, 5, 7, 8, 10}) rit[i] = "x";
  const std::optional<TExchangeCycle> f = ReadOneCycleFile(3, rit);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Rythmo.StartTolerance, 90u);
  EXPECT_EQ(f->Rythmo.EndTolerance, 50u);
  EXPECT_EQ(f->Rythmo.NumBar, 3);
  EXPECT_EQ(f->Rythmo.Event, 0);
  EXPECT_EQ(f->Rythmo.WorkParam, 0u);

  EXPECT_EQ(ObjectiveSlotOfCode(128), 0);
  // A code that names no slot, such as 7, falls back to the first one.
  EXPECT_EQ(ObjectiveSlotOfCode(7), 0);
  EXPECT_EQ(ObjectiveSlotOfCode(16), 3);
}

TEST(ExchangeFiles, DamagedFilesAreRefusedWhole) {
  const QStringList good = DecodeExchangeLines(Fixture("debutants.shm"));
  ASSERT_TRUE(ReadShmFile(good));
  auto with = [&](int line, const QString& text) {
    QStringList l = good;
    l[line] = text;
    return l;
  };
  // The offsets below count from the section header: +1 is the name, +2 a Boolean, +5 the group
  // count and +7 the time. Thirteen groups is one more than the twelve words a cycle can hold.
  const int spanivo = good.indexOf("[Spanivo]");
  const int pulsaro = good.indexOf("[Pulsaro]");
  struct Case {
    const char* what;
    QStringList lines;
  };
  const Case cases[] = {
      {"first line", with(0, "[Schema directeur]")},
      {"count", with(4, "4")},
      {"count not a number", with(4, "cinq")},
      {"Boolean", with(spanivo + 2, "Peut-être")},
      {"time", with(spanivo + 7, "midi")},
      {"group count", with(spanivo + 5, "13")},
      {"block of another cycle", with(spanivo + 1, "Quartes")},
      {"block of another module", with(spanivo, "[Justavo]")},
      {"missing block", good.mid(0, pulsaro)},
      {"truncated block", good.mid(0, spanivo + 5)},
      {"truncated header", good.mid(0, 4)},
      {"empty", {}},
      {"line outside a block", with(6, "Quintes")},
      {"extra block", good + QStringList{"[Pulsaro]", "Xce cadre non trouvé dans la base"}},
  };
  for (const Case& c : cases) {
    QString why;
    EXPECT_FALSE(ReadShmFile(c.lines, &why)) << c.what;
    EXPECT_FALSE(why.isEmpty()) << c.what;
  }
}

TEST(ExchangeFiles, PatternLineMustHoldExactlyItsPatternCount) {
  const QStringList good = ShmCycleLines(Noires());
  ASSERT_TRUE(ReadShmCycleLines(3, good));
  auto with = [&](int line, const QString& text) {
    QStringList l = good;
    l[line] = text;
    return l;
  };
  const QString hex = good[10];
  // The digits have to match the count times the record size exactly. A count of 300 would turn
  // into 44 if it were cut to a byte, so it must be refused before any narrowing.
  const QStringList bad[] = {
      with(10, hex.left(hex.size() - 2)),        // one byte short
      with(10, hex + "00"),                      // one byte more
      with(10, hex + QString(40000, 'F')),       // far more than any buffer holds
      with(10, hex.left(hex.size() - 1)),        // odd length
      with(10, hex.left(hex.size() - 2) + "G0"), // not hexadecimal
      with(4, "3"),                              // count above the data
      with(4, "300"),                            // count beyond a byte
      with(4, "-1"),
      with(1, "x"),                              // neither 0/1 nor a Boolean text
  };
  for (const QStringList& lines : bad) EXPECT_FALSE(ReadShmCycleLines(3, lines));
  // A rhythm cycle without patterns: an empty line, or what older writers put there.
  TExchangeCycle none = Noires();
  none.Rythmo.CountPattern = 0;
  none.Rythmo.Patterns = QByteArray(2, '\0');
  QStringList l = ShmCycleLines(none);
  EXPECT_EQ(l[10], "");
  EXPECT_TRUE(ReadShmCycleLines(3, l));
  // BytesToHex returns this text when asked for zero bytes, so the reader must take it as no
  // patterns.
  l[10] = "erreur sur count";
  EXPECT_TRUE(ReadShmCycleLines(3, l));
}

// Damaged copies of every file type: cut anywhere, bytes changed, lines
// dropped or doubled, other encodings. A reader either refuses the file or
// gives a cycle that writes back as a file it reads again; it never crashes.
TEST(ExchangeFiles, FuzzedFilesNeverCrashAndNeverHalfRead) {
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  QRandomGenerator rng(20261213);
  const char* fixtures[] = {"debutants.shm", "quintes.ite", "lecture.ito", "deux_voix.mlo", "noires.rit"};
  // Index 0 is the curriculum file; indexes 1 to 4 are one-cycle files whose module is the index
  // minus one. A refusal is a valid outcome, and only what was accepted is checked further.
  auto readAny = [](int index, const QByteArray& bytes) {
    const QStringList lines = DecodeExchangeLines(bytes);
    if (index == 0) {
      const std::optional<TShmFile> f = ReadShmFile(lines);
      if (!f) return;
      // A file that reads is whole: a block for every entry of digits 1-4.
      int expected = 0;
      // Adds 0 or 1 for each entry: those of digits 1 to 4 must have a block, even if it is marked
      // missing, and others none.
      for (const QString& e : f->Cadres) expected += ModuleDigitOfEntry(e) >= 1 && ModuleDigitOfEntry(e) <= 4;
      EXPECT_EQ(f->Blocks.size(), expected);
      for (const TShmBlock& b : f->Blocks) {
        if (!b.Missing) {
          EXPECT_TRUE(ReadShmCycleLines(b.Module, ShmCycleLines(b.Cycle)));
        }
      }
    } else {
      const std::optional<TExchangeCycle> c = ReadOneCycleFile(index - 1, lines);
      if (c) {
        EXPECT_TRUE(ReadOneCycleFile(index - 1, OneCycleFileLines(*c)));
      }
    }
  };
  for (int index = 0; index < 5; ++index) {
    const QByteArray original = Fixture(fixtures[index]);
    for (int cut = 0; cut < original.size(); ++cut) readAny(index, original.left(cut));
    for (int round = 0; round < 400; ++round) {
      QByteArray bytes = original;
      const int changes = 1 + rng.bounded(4);
      for (int k = 0; k < changes; ++k) {
        // Drawn again for each change because an earlier one may have altered the length; a
        // removal that would run past the end stops there.
        const int at = rng.bounded(static_cast<int>(bytes.size()));
        switch (rng.bounded(4)) {
          case 0: bytes[at] = static_cast<char>(rng.bounded(256)); break;
          case 1: bytes.remove(at, 1 + rng.bounded(8)); break;
          case 2: bytes.insert(at, bytes.mid(rng.bounded(static_cast<int>(bytes.size())), 1 + rng.bounded(20))); break;
          case 3: bytes.insert(at, "\r\n"); break;
        }
      }
      readAny(index, bytes);
    }
    // Other encodings: UTF-16 and UTF-8 with a byte-order mark.
    const QString text = FromWindows1252(original);
    // Takes the raw UTF-16 units as bytes, two for each unit, so every plain letter comes with a
    // zero byte beside it.
    QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    readAny(index, utf16);
    EXPECT_FALSE(ReadShmFile(DecodeExchangeLines(utf16)));
    readAny(index, "\xEF\xBB\xBF" + text.toUtf8());
    // A curriculum file has no module of its own, so index 0 is tried with the interval reader.
    // The mark sits in front of the first line, which then no longer matches the expected header.
    EXPECT_FALSE(ReadOneCycleFile(index == 0 ? 0 : index - 1, DecodeExchangeLines("\xEF\xBB\xBF" + text.toUtf8())));
  }
}

TEST(ExchangeFiles, FilesAreWrittenWholeOrNotAtAll) {
  const QString path = testing::TestRoot() + "/noires.rit";
  ASSERT_TRUE(WriteExchangeFile(path, OneCycleFileLines(Noires())));
  const std::optional<QStringList> lines = ReadExchangeFile(path);
  ASSERT_TRUE(lines);
  EXPECT_EQ(EncodeExchangeLines(*lines), Fixture("noires.rit"));

  // A name the code page cannot hold is refused and the former file stays.
  TExchangeCycle odd = Noires();
  // U+4E2D has no code in Windows-1252, so the write must fail before the existing file is
  // touched.
  odd.Rythmo.Nom = QString::fromUtf8("Noires \u4E2D");
  QString why;
  EXPECT_FALSE(WriteExchangeFile(path, OneCycleFileLines(odd), &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(EncodeExchangeLines(*ReadExchangeFile(path)), Fixture("noires.rit"));
  EXPECT_FALSE(WriteExchangeFile(testing::TestRoot() + "/pas/de/dossier/x.rit", OneCycleFileLines(Noires())));
  EXPECT_FALSE(ReadExchangeFile(testing::TestRoot() + "/absent.rit"));
}

TEST(ExchangeFiles, TextExportAppendsEachCycleOnce) {
  const QString folder = testing::TestRoot() + "/export";
  // Returns the lines of one export file; a file that cannot be opened gives no bytes, and the
  // comparison then fails.
  auto rows = [&](const char* file) { return DecodeExchangeLines([&] {
    QFile f(folder + "/" + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }()); };
  ASSERT_TRUE(ExportCurriculumAsText(folder, "Débutants", {"Piano", "Flûte à bec"}, {"Un"}, kDebutantsCadres,
                                     DebutantsLookup));
  // Exports into the same folder again, so these rows follow the first ones. Dictée 1 is already
  // in SchemMelo.adb and must not be added twice.
  ASSERT_TRUE(ExportCurriculumAsText(folder, "Bis", {}, {}, {"30%Dictée 1", "40%Noires"}, DebutantsLookup));
  const QString mu = QString(kProgressSeparator);
  // The number after each equals sign is the cycle's row in its module's file, counted from 1.
  // Dictée 1 keeps row 1 in both curricula, Noires gets row 2 behind Absent in SchemRythmo.adb,
  // and the digit 5 entry gets 0 because it has no such row.
  EXPECT_EQ(rows("SchemasDirector.adb"),
            QStringList({"Débutants" + mu + "5" + mu +
                             "10%Quintes=1,30%Dictée 1=1,21%Lecture Sol=1,41%Absent=1,50%Accords=0" + mu +
                             "Piano,\"Flûte à bec\"" + mu + "Un",
                         "Bis" + mu + "2" + mu + "30%Dictée 1=1,40%Noires=2" + mu + mu}));
  EXPECT_EQ(rows("SchemInter.adb"), QStringList({QStringList{"Quintes", "False", "True", "80", "2", "4095;12;"}.join(mu)}));
  EXPECT_EQ(rows("SchemMelo.adb"),
            QStringList({QStringList{"Dictée 1", "484657", "128", "55", "79", "6", "8", "4", "16", "348160", "5",
                                     "66051", "4", "3"}
                             .join(mu)}));
  EXPECT_EQ(rows("SchemInton.adb").size(), 1);
  // The lookup finds neither Absent nor Noires, yet each takes a row, which keeps the row numbers
  // above right.
  EXPECT_EQ(rows("SchemRythmo.adb"),
            QStringList({"Xce cadre non trouvé dans la base", "Xce cadre non trouvé dans la base"}));
  EXPECT_EQ(TextExportCycleRow(Noires()).split(mu).size(), 9);
  EXPECT_EQ(TextExportCycleRow(Noires()).split(mu)[1], "-1");

  // A folder that cannot be made: nothing written, and said so.
  QFile blocker(testing::TestRoot() + "/fichier");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QString why;
  EXPECT_FALSE(ExportCurriculumAsText(testing::TestRoot() + "/fichier/export", "X", {}, {}, {}, DebutantsLookup, &why));
  EXPECT_EQ(why, "Ne peut créer le dossier de sortie");
}

TEST(ExchangeFiles, TimesReadAndWrite) {
  EXPECT_EQ(ExchangeTimeText(Minutes(15)), "00:15:00");
  EXPECT_EQ(ExchangeTimeText(0), "00:00:00");
  // A time is a fraction of a day: 1.5 / 24 is 0.0625, or one and a half hours.
  EXPECT_EQ(ExchangeTimeText(1.5 / 24), "01:30:00");
  // A bare 0 is accepted and reads as zero, whereas an empty text or an hour of 25 is refused.
  EXPECT_EQ(ReadExchangeTime("0"), 0.0);
  EXPECT_NEAR(*ReadExchangeTime("1:30:00"), 1.5 / 24, 1e-9);
  EXPECT_FALSE(ReadExchangeTime("25:00:00"));
  EXPECT_FALSE(ReadExchangeTime(""));
  EXPECT_FALSE(ReadExchangeTime("quinze"));
}

}  // namespace
}  // namespace vocaris
