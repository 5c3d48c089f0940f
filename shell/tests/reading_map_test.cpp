// The note map of reading reports: which notes a record gives, their
// accidentals and colours, and the wrapping of a long row.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "shell/reading_map.h"
#include "shell/session_report.h"

namespace vocaris {
namespace {

TEST(ReadingMap, RowsFollowTheClefListAndSkipCorruptClefs) {
  TClefCodes clefs{};
  clefs[1] = 2;
  clefs[2] = 12;  // not a clef: skipped, never an index
  clefs[3] = 8;
  TReadingCounts exact{}, inexact{};
  exact[0][29 + 6] = 3;    // treble, two ledger lines above
  inexact[0][29 - 3] = 2;  // treble, misread only
  exact[6][29] = 1;        // bass, middle line
  TResultat r;
  r.SessionName = QStringLiteral("Lecture");
  r.SessionKind = 4;
  r.ClefCount = 9;  // above 7: read as 7
  r.ClefCodes = &clefs;
  r.ExactReadings = &exact;
  r.InexactReadings = &inexact;
  const std::vector<TReadingMapRow> rows = ReadingMapRows(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].clef, 2);
  ASSERT_EQ(rows[0].notes.size(), 2u);
  EXPECT_EQ(rows[0].notes[0].position, -3);  // left to right from the lowest
  EXPECT_EQ(rows[0].notes[0].wrong, 2);
  EXPECT_EQ(rows[0].notes[1].position, 6);
  EXPECT_EQ(rows[1].clef, 8);
  ASSERT_EQ(rows[1].notes.size(), 1u);
  EXPECT_FALSE(rows[1].notes[0].showAccidental);

  r.ExactReadings = nullptr;  // no arrays: no map
  EXPECT_TRUE(ReadingMapRows(r).empty());
}

TEST(ReadingMap, ANaturalShowsItsSignOnlyBesideAnotherAccidentalOfItsPosition) {
  TClefCodes clefs{};
  clefs[1] = 2;
  TReadingCountsByAccidental exact{}, inexact{};
  exact[0][2][29 + 1] = 1;  // natural, first note: no sign
  exact[0][1][29 + 2] = 1;  // flat
  exact[0][2][29 + 2] = 1;  // natural after the flat of the same position: sign
  exact[0][2][29 + 3] = 1;  // natural on another position: no sign
  TResultat r;
  r.SessionName = QStringLiteral("Lecture instrum");
  r.SessionKind = 5;
  r.ClefCount = 1;
  r.ClefCodes = &clefs;
  r.ExactReadingsByAccidental = &exact;
  r.InexactReadingsByAccidental = &inexact;
  const std::vector<TReadingMapRow> rows = ReadingMapRows(r);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].notes.size(), 4u);
  const bool shown[] = {false, true, true, false};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[0].notes[i].showAccidental, shown[i]) << i;
  EXPECT_EQ(rows[0].notes[1].accidental, -1);
}

TEST(ReadingMap, NoteColours) {
  const QColor ink(Qt::black);
  struct Case {
    uint16_t right, wrong;
    const char* colour;
  } cases[] = {{5, 0, "green"}, {0, 0, "green"}, {0, 1, "ink"}, {0, 2, "red"}, {2, 2, "ink"}, {2, 3, "red"}};
  for (const Case& c : cases) {
    const QColor got = ReadingNoteColour(c.right, c.wrong, ink);
    const char* name = got == ink ? "ink" : got.green() > got.red() ? "green" : "red";
    EXPECT_STREQ(name, c.colour) << c.right << "/" << c.wrong;
  }
}

TEST(ReadingMap, ALongRowIsWrappedWithItsClefOnEachPiece) {
  TReadingMapRow row;
  row.clef = 7;
  for (int p = -29; p <= 29; ++p) row.notes.push_back({p, 0, false, 1, 0});
  TReadingMapStyle style;
  style.spacing = 10;
  const double width = 600;
  const std::vector<TReadingMapRow> pieces = WrapReadingRow(row, style, width);
  ASSERT_GT(pieces.size(), 1u);
  size_t notes = 0;
  for (const TReadingMapRow& piece : pieces) {
    EXPECT_EQ(piece.clef, 7);
    EXPECT_LE(ReadingRowWidth(piece, style), width);
    notes += piece.notes.size();
  }
  EXPECT_EQ(notes, row.notes.size());
}

// Lines across the whole staff: the staff's two ends and one between each
// two notes; none between the clef and the first note.
TEST(ReadingMap, LinesAcrossTheStaffPartTheNotesButNotTheClef) {
  TReadingMapRow row;
  row.clef = 8;
  row.notes = {{0, 0, false, 2, 1}, {2, 0, false, 1, 0}, {-2, 0, false, 0, 3}};
  TReadingMapStyle style;
  style.spacing = 10;
  const TReadingRowExtent extent = ReadingRowExtent(row, style);
  QImage image(static_cast<int>(ReadingRowWidth(row, style)) + 10, static_cast<int>(extent.height) + 10,
               QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    DrawReadingRow(p, row, 0, 0, style);
  }
  const int middle = static_cast<int>(extent.middle);
  int lines = 0;
  bool inLine = false;
  for (int x = 0; x < image.width(); ++x) {
    bool across = true;
    for (int y = middle - 2 * 10 + 1; y <= middle + 2 * 10 - 1 && across; ++y)
      across = qGray(image.pixel(x, y)) < 160;
    if (across && !inLine) ++lines;
    inLine = across;
  }
  EXPECT_EQ(lines, 2 + static_cast<int>(row.notes.size()) - 1);
}

}  // namespace
}  // namespace vocaris
