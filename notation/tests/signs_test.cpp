/*
 * Checks the signs that stand beside a staff: clefs, engraved glyphs, key signatures and the
 * accidental control. The tests put the controls on a MessageLog window, which records the
 * messages they send, and mostly use spacing 8 and line width 2, so one interline is 10 pixels and
 * expected sizes can be read as tenths of an interline. They change state through setters, fields
 * or simulated mouse events, then compare fields, logged messages or the ink in a control's
 * Buffer(). The font folder is a setting shared by the whole process: one test replaces it and
 * sets it back, and tests that measure engraved outlines skip themselves, or skip that part, when
 * the font is absent.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <cmath>
#include <memory>
#include <string>

#include "notation/glyphs.h"
#include "notation/tests/notation_test_support.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

using testing::BuildRow;
using testing::Click;
using testing::InkBox;
using testing::InkCount;
using testing::IsInk;
using testing::MessageLog;
using testing::Move;
using testing::MovePointerTo;
using testing::Row;
using testing::SendMouse;

using Got = MessageLog::Got;

TEST(Clefs, TableOfKindsAndGeometry) {
  MessageLog window;
  const struct {
    int kind;
    const char* cls;
    // A glyphOffset of -1 marks a clef that is not a C clef; the checks below use its sign to
    // decide whether the object must be a TUtCle. For the C clefs the offset falls by 10, one
    // interline, from each kind to the next.
    int reference, keyOffset, shift, glyphOffset;
  } clefs[] = {
      {2, "TSolCle", 25, 0, 0, -1},  {3, "TUtCle1", 27, -2, -2, 39}, {4, "TUtCle2", 29, 3, -4, 29},
      {5, "TUtCle3", 31, 1, -6, 19}, {6, "TUtCle4", 33, -1, -8, 9},  {7, "TFaCle3", 35, 4, -10, -1},
      {8, "TFaCle4", 37, 2, -12, -1},
  };
  for (const auto& c : clefs) {
    // The clef is freed at the end of each pass, before the window leaves scope. Qt needs that
    // order when a child and its parent are both owned by the code, or the parent would delete the
    // child a second time.
    std::unique_ptr<TCustomCle> clef(CreateClefOfKind(c.kind, &window, nullptr, 30, 100, 8, 2));
    ASSERT_TRUE(clef) << c.kind;
    EXPECT_EQ(clef->ClefKind, c.kind);
    EXPECT_EQ(clef->ReferenceStep, c.reference) << c.kind;
    EXPECT_EQ(clef->KeySignatureOffset, c.keyOffset) << c.kind;
    EXPECT_EQ(clef->PositionShift, c.shift) << c.kind;
    EXPECT_TRUE(clef->inherits("QWidget"));
    if (auto* ut = dynamic_cast<TUtCle*>(clef.get())) {
      EXPECT_EQ(ut->GlyphOffset, c.glyphOffset) << c.kind;
    }
    const bool isC = dynamic_cast<TUtCle*>(clef.get()) != nullptr;
    EXPECT_EQ(isC, c.glyphOffset >= 0) << c.cls;
    EXPECT_EQ(dynamic_cast<TFaCle*>(clef.get()) != nullptr, c.kind >= 7) << c.cls;
    // Nine interlines high, 4.4 wide, two interlines above the top line.
    EXPECT_EQ(clef->Interline, 10);
    EXPECT_EQ(clef->height(), 90);
    EXPECT_EQ(clef->width(), 44);
    EXPECT_EQ(clef->y(), 80);
    EXPECT_EQ(clef->LineOffset, 20);
    EXPECT_EQ(clef->RightEdge, 74);
    EXPECT_TRUE(clef->Visible());
  }
  // Kinds run from 2 to 8; a kind past the end gives a null pointer rather than a default clef, so
  // callers have to test the result.
  EXPECT_EQ(CreateClefOfKind(9, &window, nullptr, 0, 0, 8, 2), nullptr);

  // The requested line width is adjusted: spacing 6 brings 3 down to 1, while at spacing 9 a width
  // of 0 is raised to 1 and 9 is cut to 5. Interline is built from the adjusted width, so here it
  // is 6 + 1 = 7, not 9.
  TSolCle thin(&window, nullptr, 0, 100, 6, 3);
  EXPECT_EQ(thin.LineWidth, 1);
  EXPECT_EQ(thin.Interline, 7);
  TSolCle zero(&window, nullptr, 0, 100, 9, 0);
  EXPECT_EQ(zero.LineWidth, 1);
  TSolCle heavy(&window, nullptr, 0, 100, 9, 9);
  EXPECT_EQ(heavy.LineWidth, 5);
}

TEST(Clefs, ALeftReleaseAsksForTheClefDialog) {
  MessageLog window;
  TFaCle4 clef(&window, nullptr, 10, 100, 8, 2);
  clef.Tag = 2;
  // Right and middle releases must leave the log empty. The left release then sends a single
  // message, whose values match the clef's kind, 8, and its Tag, 2.
  SendMouse(&clef, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, 5, 5);
  SendMouse(&clef, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, 5, 5);
  EXPECT_TRUE(window.got.empty());
  SendMouse(&clef, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 5, 5);
  EXPECT_EQ(window.got, (std::vector<Got>{{MsgClefClick, 8, 2}}));
}

TEST(Clefs, NewLineMetricsResizeEveryClef) {
  MessageLog window;
  for (int kind = 2; kind <= 8; ++kind) {
    std::unique_ptr<TCustomCle> clef(CreateClefOfKind(kind, &window, nullptr, 30, 100, 8, 2));
    // Spacing 10 and line width 2 make an interline of 12: the height is 9 x 12 = 108 and the
    // width 4.4 x 12 = 52.8, rounded to 53. The left edge and the top line stay put, so y moves up
    // to make room for the larger offset above the staff.
    clef->SetLineMetrics(10, 2);
    EXPECT_EQ(clef->height(), 108) << kind;
    EXPECT_EQ(clef->width(), 53) << kind;
    EXPECT_EQ(clef->RightEdge, 30 + 53) << kind;  // the treble clef's too
    EXPECT_EQ(clef->y() + clef->LineOffset, 100) << kind;
    EXPECT_GE(clef->Buffer().width(), 53) << kind;
    EXPECT_GT(InkCount(clef->Buffer(), clef->GlyphRect()), 50) << kind;
  }
  TUtCle3 alto(&window, nullptr, 0, 100, 8, 2);
  // The offset follows the new interline of 18: 1.7 x 18 = 30.6 rounds to 31, plus 2 is 33. The
  // same sum at interline 10 gives the 19 listed for this clef in the first table.
  alto.SetLineMetrics(16, 2);
  EXPECT_EQ(alto.GlyphOffset, 33);  // round(1.7 x 18) + 2
  alto.SetTopLine(200);
  EXPECT_EQ(alto.y(), 200 - 36);
}

// The engraved glyph stands on the line the clef names: the G clef's curl
// round the second line, the F clef's head on the fourth (or third) line, the
// C clef's centre on its line.
TEST(Clefs, EachGlyphStandsOnItsLine) {
  if (!MusicFontAvailable()) GTEST_SKIP() << "the engraved music font is not installed";
  MessageLog window;
  const struct {
    int kind;
    // Lines are counted down from the top line, 0, to the bottom line, 4. The G clef hangs on 3,
    // the F clefs on 1 and 2, and each C clef reaches two interlines either side of its line, so
    // the alto's 0 to 4 is centred on 2.
    double inkTop, inkBottom;  // in interlines from the top line
  } clefs[] = {
      {2, 3 - 4.78, 3 + 2.54}, {8, 1 - 1.05, 1 + 2.05}, {7, 2 - 1.05, 2 + 2.05}, {3, 2, 6},
      {4, 1, 5},                {5, 0, 4},                {6, -1, 3},
  };
  for (const auto& c : clefs) {
    std::unique_ptr<TCustomCle> clef(CreateClefOfKind(c.kind, &window, nullptr, 0, 100, 8, 2));
    // The buffer may be larger than the control, so only the visible part is copied, and the staff
    // lines are taken out so that they don't count as glyph ink.
    const QImage image =
        testing::WithoutLines(clef->Buffer().copy(0, 0, clef->width(), clef->height()), clef->LineOffset, 10, 2);
    const QRect ink = InkBox(image, image.rect());
    ASSERT_FALSE(ink.isNull()) << c.kind;
    // The added 1 moves from the first row of the two-pixel top line to its middle. For kind 5 the
    // ink should run from 20 + 1 + 0 = 21 to 20 + 1 + 40 = 61. QRect::bottom() is the last row
    // inside the box, hence the + 1 in the comparison.
    const double top = clef->LineOffset + 1 + 10 * c.inkTop;
    const double bottom = clef->LineOffset + 1 + 10 * c.inkBottom;
    EXPECT_NEAR(ink.top(), top, 2.5) << c.kind;
    EXPECT_NEAR(ink.bottom() + 1, bottom, 2.5) << c.kind;
    // Only the horizontal extent is tested: the ink's left and width are put in a one-pixel strip
    // at the glyph rectangle's own top, with two pixels of slack on each side.
    EXPECT_TRUE(clef->GlyphRect().adjusted(-2, 0, 2, 0).contains(QRect(ink.left(), clef->GlyphRect().top(), ink.width(), 1)))
        << c.kind;
  }
}

TEST(Clefs, WithoutTheFontPlainShapesTakeTheSamePlace) {
  // A folder that does not exist forces the drawn fallback shapes, even on a machine that has the
  // font.
  SetMusicFontFolder("/nonexistent/fonts");
  EXPECT_FALSE(MusicFontAvailable());
  EXPECT_EQ(MusicFontFile(10), "");
  MessageLog window;
  Row r = BuildRow(&window, 2, 3, 0, 100, 2, 2);
  testing::ShowNote(r, 70);
  EXPECT_GT(testing::InkOffLines(r.clef->Buffer(), r.clef->GlyphRect(), 0), 100);
  EXPECT_GT(testing::InkOffLines(r.key->Buffer(), QRect(0, 0, 30, r.key->height()), 35), 60);
  EXPECT_TRUE(IsInk(r.staff->Buffer(), r.staff->HeadX + r.staff->HeadWidth / 2,
                    static_cast<int>(r.staff->HeadCentreY(r.staff->CurrentPosition))));
  // Boxes are in interlines and paths in pixels, hence the factor 10. The fallback shapes only
  // have to match in size, within 4 pixels; the engraved outlines are held to 0.8 in the next
  // test, and to their top edge as well.
  for (int g = 0; g < kMusicGlyphCount; ++g) {
    const QRectF box = MusicGlyphPath(static_cast<MusicGlyph>(g), 10).boundingRect();
    const QRectF want = MusicGlyphBox(static_cast<MusicGlyph>(g));
    EXPECT_NEAR(box.height(), want.height() * 10, 4) << g;
    EXPECT_NEAR(box.width(), want.width() * 10, 4) << g;
  }
  // The folder setting outlasts this test, and later tests in the same process ask
  // MusicFontAvailable() before measuring glyphs, so it has to be put back here.
  SetMusicFontFolder(QString());
  EXPECT_EQ(MusicFontAvailable(), !MusicFontFile(10).isEmpty());
}

TEST(Glyphs, OutlinesMatchTheirBoxes) {
  if (!MusicFontAvailable()) GTEST_SKIP() << "the engraved music font is not installed";
  // The optical size follows the staff: small staves take the sturdier design.
  EXPECT_TRUE(MusicFontFile(4).endsWith("emmentaler-11.otf"));
  EXPECT_TRUE(MusicFontFile(7).endsWith("emmentaler-20.otf"));
  EXPECT_TRUE(MusicFontFile(12).endsWith("emmentaler-26.otf"));
  for (int g = 0; g < kMusicGlyphCount; ++g) {
    const QRectF box = MusicGlyphPath(static_cast<MusicGlyph>(g), 10).boundingRect();
    const QRectF want = MusicGlyphBox(static_cast<MusicGlyph>(g));
    EXPECT_NEAR(box.top(), want.top() * 10, 0.6) << g;
    EXPECT_NEAR(box.height(), want.height() * 10, 0.8) << g;
    EXPECT_NEAR(box.width(), want.width() * 10, 0.8) << g;
  }
  // The head is drawn to the requested pixel size, not to an interline. Its oval covers the centre
  // but leaves the corner fully transparent, so the image can be laid over staff lines.
  const QImage head = MusicGlyphImage(MusicGlyph::BlackHead, 12, 8, Qt::black);
  EXPECT_EQ(head.size(), QSize(12, 8));
  EXPECT_TRUE(IsInk(head, 6, 4));
  EXPECT_EQ(qAlpha(head.pixel(0, 0)), 0);
}

// ---- Key signatures

TEST(KeySignature, StepsWidthAndPlaces) {
  MessageLog window;
  const struct {
    int count;
    // Entry 0 is unused and the letters go downwards: 1 B, 2 A, 3 G, 4 F, 5 E, 6 D, 7 C. Three
    // sharps, F, C and G, therefore set entries 4, 7 and 3. A count of 9 gives the same steps as
    // 7.
    std::array<int8_t, 8> steps;  // by step, 1 B .. 7 C
  } keys[] = {
      {3, {0, 0, 0, 1, 1, 0, 0, 1}},        {-2, {0, -1, 0, 0, 0, -1, 0, 0}}, {0, {}},
      {7, {0, 1, 1, 1, 1, 1, 1, 1}},        {-7, {0, -1, -1, -1, -1, -1, -1, -1}},
      {9, {0, 1, 1, 1, 1, 1, 1, 1}},
  };
  // The 99 is a requested width that the control ignores; the width comes from the number of signs
  // alone.
  TArmature key(&window, 20, 100, 99, 8, 2);
  EXPECT_EQ(key.width(), 10);  // one sign wide, whatever was asked
  EXPECT_EQ(key.height(), 8 * 10 + 2 + 4);
  EXPECT_EQ(key.y(), 80);
  for (const auto& k : keys) {
    key.SetKey(k.count);
    EXPECT_EQ(key.StepAccidental, k.steps) << k.count;
    // One cell of an interline per sign plus one spare: 3 sharps take 40 pixels, no signs 10, and
    // a count of 9 is held to 7 and takes 80.
    EXPECT_EQ(key.width(), (std::min(std::abs(k.count), 7) + 1) * 10) << k.count;
    EXPECT_EQ(key.RightEdge, 20 + key.width());
  }
}

// Every clef sets its signs as engravers do: each on a line or space of its
// own letter, in the zigzag of the key, no further than a step off the staff
// (the tenor clef's first sharp on the 2nd line, not above the staff; the
// bass clef's seventh flat below it).
TEST(KeySignature, EveryClefSetsItsSignsOnTheirLetters) {
  MessageLog window;
  // Places in half interlines below the top line, in drawing order.
  const struct {
    int clef;
    const char* name;
    std::vector<int> sharps, flats;
  } clefs[] = {
      {2, "treble", {0, 3, -1, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3, 7}},
      {8, "bass", {2, 5, 1, 4, 7, 3, 6}, {6, 3, 7, 4, 8, 5, 9}},
      {7, "baritone F", {4, 0, 3, -1, 2, 5, 1}, {1, 5, 2, 6, 3, 7, 4}},
      {3, "soprano", {5, 1, 4, 0, 3, -1, 2}, {2, 6, 3, 7, 4, 8, 5}},
      {4, "mezzo-soprano", {3, 6, 2, 5, 1, 4, 0}, {0, 4, 1, 5, 2, 6, 3}},
      {5, "alto", {1, 4, 0, 3, 6, 2, 5}, {5, 2, 6, 3, 7, 4, 8}},
      {6, "tenor", {6, 2, 5, 1, 4, 0, 3}, {3, 0, 4, 1, 5, 2, 6}},
  };
  // A picture of every clef with seven sharps and seven flats, to look at.
  QImage sheet(360, 7 * 100, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter sheetPainter(&sheet);
  int row = 0;
  for (const auto& c : clefs) {
    std::unique_ptr<TCustomCle> clef(CreateClefOfKind(c.clef, &window, nullptr, 0, 100, 8, 2));
    ASSERT_TRUE(clef);
    clef->PaintTo(sheetPainter, 10, row * 100 + 10);
    for (const int count : {7, -7}) {
      TArmature shown(&window, 0, 100, 0, 8, 2);
      // The clef is assigned before SetKey, so that whatever SetKey lays out already has the clef
      // to work from.
      shown.Clef = clef.get();
      shown.SetKey(count);
      shown.PaintTo(sheetPainter, count > 0 ? 60 : 200, row * 100 + 10);
    }
    ++row;
    // The letter of a place: the note a treble staff shows PositionShift
    // places further down.
    auto letter = [&](int h) { return "FEDCBAG"[((h - clef->PositionShift) % 7 + 7) % 7]; };
    for (const int count : {7, -7, 3, -2}) {
      TArmature signature(&window, 50, 100, 0, 8, 2);
      signature.Clef = clef.get();
      signature.SetKey(count);
      std::vector<int> got;
      std::string letters;
      for (double centre : signature.SignCentres()) {
        // Turns a centre in pixels into a place: 21 is the middle of the top line (20 above it
        // plus half its two rows) and 5 is half an interline. A centre of 36 is place 3, the
        // second space.
        got.push_back(static_cast<int>(std::lround((centre - 21) / 5)));
        letters += letter(got.back());
      }
      // Smaller keys use the first signs of the full list, so one list of seven serves each count;
      // 3 sharps in the treble must be 0, 3, -1.
      const std::vector<int>& all = count > 0 ? c.sharps : c.flats;
      EXPECT_EQ(got, std::vector<int>(all.begin(), all.begin() + std::abs(count))) << c.name << " key " << count;
      EXPECT_EQ(letters, std::string(count > 0 ? "FCGDAEB" : "BEADGCF").substr(0, std::abs(count)))
          << c.name << " key " << count;
      for (int h : got) {
        EXPECT_GE(h, -1) << c.name << " key " << count;
        EXPECT_LE(h, 9) << c.name << " key " << count;
      }
      // Each sign's ink stands round its line or space, within its cell: a
      // sharp evenly, a flat mostly above (its belly sits on the line).
      if (!MusicFontAvailable() || std::abs(count) != 7) continue;
      const QImage image = testing::WithoutLines(signature.Buffer(), signature.TopOffset, 10, 2);
      const std::vector<double> centres = signature.SignCentres();
      for (size_t k = 0; k < centres.size(); ++k) {
        // Sign k has the cell from 10k to 10k + 10. Searching only that cell keeps a neighbour's
        // ink out of the box.
        const QRect ink = InkBox(image, QRect(static_cast<int>(k) * 10, 0, 10, signature.height()));
        ASSERT_FALSE(ink.isNull()) << c.name << " sign " << k;
        // Both signs are about two and a half interlines tall, but a sharp reaches 12.5 pixels
        // each way from its centre, while a flat reaches 18.7 up and 6.5 down.
        const double above = count > 0 ? 12.5 : 18.7;
        const double below = count > 0 ? 12.5 : 6.5;
        EXPECT_NEAR(ink.top(), centres[k] - above, 2.5) << c.name << " sign " << k;
        EXPECT_NEAR(ink.bottom() + 1, centres[k] + below, 2.5) << c.name << " sign " << k;
      }
    }
  }
  sheetPainter.end();
  // QImage::save does not create folders, so the path is made first.
  QDir().mkpath(testing::ScreenshotFolder());
  EXPECT_TRUE(sheet.save(testing::ScreenshotFolder() + "/key_signatures_every_clef.png"));
}

TEST(KeySignature, ColourAndMetrics) {
  MessageLog window;
  TArmature key(&window, 0, 100, 0, 8, 2);
  key.SetKey(-3);
  key.SetColor(QColor(0, 128, 0));
  EXPECT_EQ(key.LineColor, QColor(0, 128, 0));
  // This pixel lies on the top staff line, so the check covers the lines taking the new colour and
  // the buffer being redrawn by SetColor itself.
  EXPECT_EQ(key.Buffer().pixelColor(15, key.TopOffset), QColor(0, 128, 0));
  // Line width 9 is cut to 5, which makes the interline 17. The later numbers follow from it:
  // width (3 + 1) x 17, sign image 17 by 3 x 17 = 51, and two interlines, 34, above the top line.
  key.SetLineMetrics(12, 9);
  EXPECT_EQ(key.LineWidth, 5);
  EXPECT_EQ(key.Interline, 17);
  EXPECT_EQ(key.height(), 8 * 17 + 5 + 4);
  EXPECT_EQ(key.width(), 4 * 17);
  EXPECT_EQ(key.SignGlyph.size(), QSize(17, 51));
  SetKeySignatureTopLine(&key, 300);
  EXPECT_EQ(key.y(), 300 - 34);
  EXPECT_EQ(key.TopOffset, 34);
}

// ---- The accidental control

struct AccidentalRig {
  // Members are initialised in the order they are declared: the row needs the window, and the two
  // references need the row. Reordering them would bind the references to a row that isn't built
  // yet.
  MessageLog window;
  Row row = BuildRow(&window, 2, 0, 10, 120, 2, 2);
  TAlteration& control = *row.accidental;
  TStaff& staff = *row.staff;
  AccidentalRig() {
    staff.ClickMode = 1;
    // The control ignores clicks while its staff shows no note, so the rig first moves the pointer
    // to make one appear.
    MovePointerTo(staff, 10);  // B4 shown
  }
};

TEST(Accidental, ClicksCycleTheValue) {
  AccidentalRig r;
  std::vector<int> values;
  for (int k = 0; k < 4; ++k) {
    // Cleared before each click, so the selection checked after the loop must come from the last
    // click.
    r.staff.Selected = false;
    Click(&r.control, Qt::RightButton, 5, 5);
    values.push_back(r.control.Value);
  }
  // From 0 a right click raises to 1, then alternates between 1 and 2 without returning to 0; left
  // clicks mirror this with -1 and -2.
  EXPECT_EQ(values, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_TRUE(r.staff.Selected);
  r.control.Value = 0;
  values.clear();
  for (int k = 0; k < 3; ++k) {
    Click(&r.control, Qt::LeftButton, 5, 5);
    values.push_back(r.control.Value);
  }
  EXPECT_EQ(values, (std::vector<int>{-1, -2, -1}));
  // The note the staff reports now carries the accidental.
  EXPECT_EQ(StaffPositionToNote(r.staff.CurrentPosition, &r.staff), 70);

  // Locked, or beside a staff that shows no note, clicks change nothing.
  r.control.Locked = true;
  Click(&r.control, Qt::RightButton, 5, 5);
  EXPECT_EQ(r.control.Value, -1);
  r.control.Locked = false;
  // The lock is already off, so the missing note is the only thing left to stop the click.
  r.staff.EraseNoteHead(r.staff.CurrentPosition);
  Click(&r.control, Qt::RightButton, 5, 5);
  EXPECT_EQ(r.control.Value, -1);
}

TEST(Accidental, DragsRaiseAndLowerWithinLimits) {
  AccidentalRig r;
  r.control.DragMode = true;
  std::vector<int> values;
  // The first move only sets the origin, and 5 pixels up to 95 change nothing. Each 11-pixel step
  // from there changes the value by one, up raising and down lowering, within -2 to 2. At 60 the
  // value is already 2 but the origin still follows the pointer, so going back to 71 lowers it at
  // once.
  for (int y : {100, 95, 89, 78, 60, 71, 82, 93, 104, 115}) {
    Move(&r.control, 5, y);
    values.push_back(r.control.Value);
  }
  EXPECT_EQ(values, (std::vector<int>{0, 0, 1, 2, 2, 1, 0, -1, -2, -2}));
  EXPECT_EQ(r.control.DragOriginY, 115);

  // A press goes to the staff as a click; drags then wait for the staff's pointer.
  r.window.got.clear();
  SendMouse(&r.control, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 5, 5);
  EXPECT_EQ(r.window.Of(MsgStaffClick1).size(), 1u);
  EXPECT_TRUE(r.control.Frozen);
  // From 115 to 60 is far enough up to raise the value, so an unchanged -2 shows that the freeze
  // blocks the drag. A pointer move on the staff then lifts it.
  Move(&r.control, 5, 60);
  EXPECT_EQ(r.control.Value, -2);
  MovePointerTo(r.staff, 11);
  EXPECT_FALSE(r.control.Frozen);
}

TEST(Accidental, HiddenWhereTheKeyGivesItAndWhenDisabled) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 3, 10, 120, 2, 2);
  // Counts glyph ink without the staff lines. Lines reach the left edge, so a row with ink in
  // column 0 is taken for a line and skipped whole; glyph ink on that row is lost too, which is
  // why the thresholds are low.
  auto glyphInk = [&] {
    const TAlteration& a = *r.accidental;
    QImage image = a.Buffer().copy(0, 0, a.width(), a.height());
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      if (!IsInk(image, 0, y)) ink += InkCount(image, QRect(0, y, image.width(), 1));
    return ink;
  };
  testing::ShowNote(r, 66);  // F#4: in the key
  EXPECT_EQ(r.accidental->Value, 1);
  EXPECT_FALSE(r.accidental->DecideShown());
  EXPECT_EQ(glyphInk(), 0);
  // Setting the field does not redraw by itself; Refresh() decides again whether to show the glyph
  // and repaints.
  r.accidental->AlwaysShow = true;
  r.accidental->Refresh();
  EXPECT_TRUE(r.accidental->Shown);
  EXPECT_GT(glyphInk(), 30);

  r.accidental->AlwaysShow = false;
  // The value is 0, yet the sign is needed: the key's G sharp has to be cancelled, so a natural is
  // drawn.
  testing::ShowNote(r, 67);  // G natural against G# in the key
  EXPECT_EQ(r.accidental->Value, 0);
  EXPECT_GT(glyphInk(), 30);
  // Switching off value 0 hides the natural even though the key calls for it.
  r.accidental->SetValueEnabled(0, false);
  r.accidental->Refresh();
  EXPECT_EQ(glyphInk(), 0);
  EXPECT_TRUE(IsInk(r.accidental->Buffer(), 0, r.accidental->LineOffset));  // lines stay
}

TEST(Accidental, LayoutBesideItsStaff) {
  MessageLog window;
  Row r = BuildRow(&window, 2, 0, 10, 120, 2, 2);
  const TAlteration& a = *r.accidental;
  const TStaff& s = *r.staff;
  EXPECT_EQ(a.width(), 24);
  // The control starts 20 pixels above the staff and its line offset is 20 larger, so both draw
  // their top line at the same height and the lines run on unbroken.
  EXPECT_EQ(a.height(), s.height() + 22);
  EXPECT_EQ(a.y(), s.y() - 20);
  EXPECT_EQ(a.LineOffset, s.TopLineOffset + 20);
  EXPECT_EQ(a.DefaultPosition, 5);
  EXPECT_EQ(s.x(), a.RightEdge);
  // The ledger lines are 18 long and the head 12 wide, so 1 + 9 and 4 + 6 put both centres at x =
  // 10.
  EXPECT_EQ(s.LedgerX, 1);
  EXPECT_EQ(s.HeadX, 4);

  r.staff->CurrentPosition = 9;
  r.accidental->Value = 1;
  // Position and value are written straight to the fields, so the glyph rectangle is stale until
  // UpdateLayout() runs.
  r.accidental->UpdateLayout();
  EXPECT_EQ(a.GlyphTop, 45 + 10 - 1 - 2);  // round(2.5) is 2
  EXPECT_EQ(a.GlyphBottom, a.GlyphTop + 30);
  EXPECT_EQ(a.GlyphLeft, 12);
  r.accidental->Value = -1;
  r.accidental->UpdateLayout();
  // The flat starts at 49 and the sharp at 52: at the same position the flat is set 3 pixels
  // higher, since most of it stands above its centre.
  EXPECT_EQ(a.GlyphTop, 45 + 10 - 1 - 5);

  // Created with its staff, it moves the staff to its right edge.
  TStaff lone(&window, nullptr, nullptr, nullptr, 300, 120, 40, 8, 2, 2, 2);
  // Constructing the control changes the staff passed to it: it registers itself as the staff's
  // accidental and moves the staff from 300 to 250 + 24 = 274.
  TAlteration beside(&window, &lone, 250, 120, 8, 2);
  EXPECT_EQ(lone.Accidental, &beside);
  EXPECT_EQ(lone.x(), 250 + 24);
  EXPECT_EQ(beside.DefaultPosition, lone.TopLinePosition + 3);
  TAlteration* compact = TAlteration::CreateCompact(&window, nullptr, 0, 300, 8, 2);
  compact->Value = 1;
  compact->UpdateLayout();
  // The compact form sets the sharp's left edge at 5 instead of the 12 seen above.
  EXPECT_EQ(compact->GlyphLeft, 5);
  EXPECT_EQ(compact->GlyphRight, 18);
}

}  // namespace
}  // namespace vocaris
