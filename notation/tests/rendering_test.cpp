#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "notation/glyphs.h"
#include "notation/tests/notation_test_support.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::AddColumn;
using testing::BuildRow;
using testing::InkBox;
using testing::InkCount;
using testing::IsInk;
using testing::MessageLog;
using testing::Row;
using testing::ShowNote;

// A note far outside the staff, brought back inside under an octave-shift sign.
void ShowNoteWithShift(const Row& r, int note) {
  int8_t accidental = 0;
  r.staff->OverflowMode = 3;
  r.staff->CurrentPosition = NoteToStaffPosition(note, accidental, r.key, r.staff);
  r.staff->SetOctaveShiftForPosition();
  r.accidental->Value = accidental;
  r.accidental->UpdateLayout();
  r.staff->DrawNote();
  r.accidental->Refresh();
}

void SaveScreenshot(const QImage& image, const QString& name) {
  QDir().mkpath(::vocaris::testing::ScreenshotFolder());
  image.save(::vocaris::testing::ScreenshotFolder() + "/" + name);
}

// The staff system a reading exercise shows: every clef, a key of four sharps
// and one of five flats, notes with ledger lines, accidentals and an octave sign.
struct Gallery {
  MessageLog window;
  std::vector<Row> treble, bass, clefs;
  TVoidStaff* end1 = nullptr;
  TVoidStaff* end2 = nullptr;

  Gallery() {
    window.resize(860, 560);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);

    treble.push_back(BuildRow(&window, 2, 4, 10, 80, 3, 3, 8, 2, 44));
    for (int k = 1; k < 8; ++k) treble.push_back(AddColumn(&window, treble[0], treble.back().staff->RightEdge, 44));
    const int trebleNotes[] = {64, 68, 81, 88, 62, 60, 70};
    for (int k = 0; k < 7; ++k) ShowNote(treble[k], trebleNotes[k]);
    ShowNoteWithShift(treble[7], 100);
    end1 = new TVoidStaff(&window, treble.back().staff->RightEdge, 80, 30, 8, 2);
    end1->DoubleBar = true;
    end1->DrawBarLine(12);

    bass.push_back(BuildRow(&window, 8, -5, 10, 260, 3, 3, 8, 2, 44));
    for (int k = 1; k < 8; ++k) bass.push_back(AddColumn(&window, bass[0], bass.back().staff->RightEdge, 44));
    const int bassNotes[] = {49, 40, 60, 46, 47, 54, 50, 43};
    for (int k = 0; k < 8; ++k) ShowNote(bass[k], bassNotes[k]);
    // The two double accidentals, chosen as a pupil would.
    bass[6].accidental->Value = -2;
    bass[6].accidental->Refresh();
    bass[7].accidental->Value = 2;
    bass[7].accidental->Refresh();
    end2 = new TVoidStaff(&window, bass.back().staff->RightEdge, 260, 30, 8, 2);
    end2->DoubleBar = true;
    end2->DrawBarLine(12);

    int left = 10;
    const int kinds[] = {3, 4, 5, 6, 7};
    const int keys[] = {1, -3, 1, -3, 1};
    for (int k = 0; k < 5; ++k) {
      clefs.push_back(BuildRow(&window, kinds[k], keys[k], left, 440, 2, 2, 8, 2, 44));
      ShowNote(clefs.back(), kinds[k] == 7 ? 53 : 60);  // the note the clef names
      left = clefs.back().staff->RightEdge + 12;
    }
  }
};

TEST(Rendering, StaffSystemScreenshot) {
  if (!MusicFontAvailable()) GTEST_SKIP() << "the engraved music font is not installed";
  Gallery g;
  const QImage image = g.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  SaveScreenshot(image, "notation_staff_system.png");

  // The five lines run unbroken through clef, key signature, accidental and
  // staff columns: the controls agree on where each line lies.
  for (const Row* r : {&g.treble[0], &g.bass[0], &g.clefs[2]}) {
    const int top = r->staff->TopLineY;
    for (int k = 0; k <= 4; ++k) {
      const int y = top + k * r->staff->Interline;
      for (int x : {r->clef->x() + r->clef->width() - 2, r->key->x() + r->key->width() - 2, r->accidental->x() + 1,
                    r->staff->x() + 1, r->staff->x() + r->staff->width() - 1}) {
        EXPECT_TRUE(IsInk(image, x, y)) << "line " << k << " at " << x;
        EXPECT_TRUE(IsInk(image, x, y + 1)) << "line " << k << " at " << x;
        EXPECT_FALSE(IsInk(image, x, y + 4)) << "between lines at " << x;
      }
    }
  }

  // Note heads sit on their line or space, filled.
  for (const Row& r : g.treble) {
    const QPoint head(r.staff->x() + r.staff->HeadX + r.staff->HeadWidth / 2,
                      r.staff->y() + static_cast<int>(r.staff->HeadCentreY(r.staff->CurrentPosition)));
    EXPECT_TRUE(IsInk(image, head.x(), head.y())) << "head of column at " << r.staff->x();
  }

  // E6 has three ledger lines above; they stop short of the column's edges,
  // and there is none beyond the note.
  const TStaff& e6 = *g.treble[3].staff;
  ASSERT_EQ(e6.CurrentPosition, 2);
  for (int p : {6, 4, 2}) {
    const int y = e6.y() + (p / 2) * e6.Interline + e6.HalfInterline / 2;
    EXPECT_TRUE(IsInk(image, e6.x() + e6.LedgerX + 1, y)) << p;
    EXPECT_FALSE(IsInk(image, e6.x() + e6.width() - 1, y)) << p;
  }
  EXPECT_FALSE(IsInk(image, e6.x() + e6.LedgerX + 1, e6.y() + e6.HalfInterline / 2));

  // Accidentals: the sharp of A#4 and the naturals of D4 and C4 show; G#4,
  // in the key, shows none.
  // Ink beside the note, staff and ledger lines left out (rows where the
  // control's first column is inked).
  auto accidentalInk = [&](const Row& r) {
    const int centre = r.staff->y() + static_cast<int>(r.staff->HeadCentreY(r.staff->CurrentPosition));
    int ink = 0;
    for (int y = centre - 15; y <= centre + 15; ++y)
      if (!IsInk(image, r.accidental->x(), y))
        ink += InkCount(image, QRect(r.accidental->x(), y, r.accidental->width(), 1));
    return ink;
  };
  EXPECT_EQ(accidentalInk(g.treble[1]), 0);    // G#4, in the key
  EXPECT_GT(accidentalInk(g.treble[6]), 60);   // A#4
  EXPECT_GT(accidentalInk(g.treble[4]), 50);   // D natural
  EXPECT_GT(accidentalInk(g.bass[1]), 50);     // E natural in five flats

  // The key signatures: ink on each sign's line or space, none in the free cell.
  for (const Row* r : {&g.treble[0], &g.bass[0]}) {
    const TArmature& key = *r->key;
    const std::vector<double> centres = key.SignCentres();
    ASSERT_EQ(centres.size(), static_cast<size_t>(std::abs(key.Count)));
    for (size_t k = 0; k < centres.size(); ++k) {
      const int cx = key.x() + static_cast<int>(k) * key.GlyphWidth() + key.GlyphWidth() / 2;
      const int cy = key.y() + static_cast<int>(centres[k]);
      EXPECT_GT(InkCount(image, QRect(cx - 4, cy - 3, 9, 7)), 8) << "sign " << k;
    }
    const int freeX = key.x() + std::abs(key.Count) * key.GlyphWidth() + 2;
    EXPECT_EQ(InkCount(image, QRect(freeX, key.y() + key.TopOffset + 3, key.GlyphWidth() - 4, 5)), 0);
  }

  // The octave sign of E7 stands above its column.
  const TStaff& high = *g.treble[7].staff;
  ASSERT_TRUE(high.OctaveSign);
  EXPECT_GT(InkCount(image, high.OctaveSign->geometry()), 10);
  EXPECT_LE(high.OctaveSign->geometry().bottom(), high.y());

  // The final double bar.
  EXPECT_TRUE(IsInk(image, g.end1->x() + g.end1->width() - 2, g.end1->TopLineY + 15));
}

// Printing draws the same system on any painter, here one at twice the
// screen's resolution as a printer's would be.
TEST(Rendering, PrintingAStaffRow) {
  Gallery g;
  QImage page(2 * 700, 2 * 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.scale(2, 2);
    p.translate(0, -20);
    for (const Row* r : {&g.treble[0], &g.treble[6]}) {
      r->clef->PrintAt(p, r->clef->x(), r->clef->y());
      r->key->PaintTo(p, r->key->x(), r->key->y());
      r->accidental->PrintAt(p, r->accidental->x(), r->accidental->y());
      PrintStaff(r->staff, p, r->staff->x(), r->staff->y());
    }
  }
  SaveScreenshot(page, "notation_print.png");
  const Row& a = g.treble[6];  // A#4 with its sharp
  auto at = [](double x, double y) { return QPoint(static_cast<int>(2 * x), static_cast<int>(2 * (y - 20))); };
  const QPoint head = at(a.staff->x() + a.staff->HeadX + a.staff->HeadWidth / 2.0,
                         a.staff->y() + a.staff->HeadCentreY(a.staff->CurrentPosition));
  EXPECT_TRUE(IsInk(page, head.x(), head.y()));
  const QPoint line = at(a.staff->x() + 5, a.staff->TopLineY + 1);
  EXPECT_TRUE(IsInk(page, line.x(), line.y()));
  const QRect clef(at(g.treble[0].clef->x(), g.treble[0].clef->y()), QSize(2 * 44, 2 * 90));
  EXPECT_GT(testing::InkOffLines(page, clef.adjusted(6, 0, 0, 0), clef.left() + 1), 400);
  const QRect sharp(at(a.accidental->x(), a.staff->y() + a.staff->HeadCentreY(a.staff->CurrentPosition) - 12),
                    QSize(2 * a.accidental->width(), 2 * 24));
  EXPECT_GT(testing::InkOffLines(page, sharp, sharp.left()), 100);
}

TEST(Rendering, AnotherGlyphInPlaceOfTheHead) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 10, 100, 2, 2);
  r.staff->CurrentPosition = 9;
  const QImage whole = MusicGlyphImage(MusicGlyph::WholeHead, r.staff->HeadWidth, r.staff->LineSpacing, Qt::black);
  r.staff->DrawNoteGlyph(whole);
  const int cx = r.staff->HeadX + r.staff->HeadWidth / 2;
  const int cy = static_cast<int>(r.staff->HeadCentreY(9));
  if (MusicFontAvailable()) {
    EXPECT_FALSE(IsInk(r.staff->Buffer(), cx, cy));  // the open whole note
  }
  EXPECT_TRUE(IsInk(r.staff->Buffer(), r.staff->HeadX + 1, cy));
  r.staff->DrawNote();  // the plain head again
  EXPECT_TRUE(IsInk(r.staff->Buffer(), cx, cy));
  // ShowNoteHead shows it even outside the range.
  r.staff->CurrentPosition = 0;
  r.staff->ShowNoteHead();
  EXPECT_TRUE(r.staff->NoteVisible);
  EXPECT_TRUE(IsInk(r.staff->Buffer(), cx, static_cast<int>(r.staff->HeadCentreY(0))));
}

}  // namespace
}  // namespace vocaris

namespace vocaris {
namespace {

// The natural sign at screen sizes: two verticals on whole pixels, the left
// one reaching above and the right one below, joined by two bars with the
// note's line or space open between them; within the glyph's ink box.
TEST(Rendering, TheNaturalSignStaysOpenAndCrispAtScreenSizes) {
  QImage sheet(4 * 60, 80, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter onSheet(&sheet);
  for (const int space : {6, 7, 9, 12}) {
    SCOPED_TRACE(space);
    QImage image(60, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QPointF origin(20.3, 40.4);  // between pixels, as glyphs are placed
    {
      QPainter p(&image);
      DrawMusicGlyph(p, MusicGlyph::Natural, origin.x(), origin.y(), space, Qt::black);
    }
    const QRect ink = testing::InkBox(image, image.rect());
    const QRectF box = MusicGlyphBox(MusicGlyph::Natural);
    EXPECT_NEAR(ink.width(), box.width() * space, 1.5);
    EXPECT_NEAR(ink.height(), box.height() * space, 2.0);
    EXPECT_NEAR(ink.left(), origin.x() + box.left() * space, 1.0);
    const int cy = static_cast<int>(origin.y());
    // The verticals are solid black columns: the left above the middle, the right below.
    for (int y = ink.top(); y < cy - space / 2; ++y) EXPECT_LT(qGray(image.pixel(ink.left(), y)), 40) << y;
    for (int y = cy + space / 2 + 1; y <= ink.bottom(); ++y) EXPECT_LT(qGray(image.pixel(ink.right(), y)), 40) << y;
    for (int k = 0; k < space / 2; ++k) {
      EXPECT_FALSE(testing::IsInk(image, ink.right(), ink.top() + k)) << k;
      EXPECT_FALSE(testing::IsInk(image, ink.left(), ink.bottom() - k)) << k;
    }
    // Open in the middle: no plain block.
    int open = 0;
    for (int x = ink.left() + 1; x < ink.right(); ++x) open += testing::IsInk(image, x, cy) ? 0 : 1;
    EXPECT_GE(open, 1);
    // Two bars: going down the middle column, ink, then blank, then ink.
    const int mx = (ink.left() + ink.right()) / 2;
    int runs = 0;
    bool was = false;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
      const bool now = testing::IsInk(image, mx, y);
      if (now && !was) ++runs;
      was = now;
    }
    EXPECT_EQ(runs, 2);
    onSheet.drawImage(60 * (space == 6 ? 0 : space == 7 ? 1 : space == 9 ? 2 : 3), 0, image);
  }
  onSheet.end();
  const QString folder = testing::ScreenshotFolder();
  QDir().mkpath(folder);
  sheet.save(folder + QStringLiteral("/notation_natural_signs.png"));
}

}  // namespace
}  // namespace vocaris
