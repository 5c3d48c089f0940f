/*
 * Checks how notes are joined under beams, in three stages: which members of a group a beam may
 * join, which x columns each beam level covers, and when a tuplet is complete. CheckBeamGroup
 * trims the member list and gives the first and last joined index. BeamLevelSpans takes a member
 * list, plus the member that follows it, and yields the spans of one level per call. Spans are
 * compared as sets of columns, so the way a level is cut into spans does not matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "notation/beams.h"

namespace vocaris {
namespace {

// Durations count a quarter as 384, so an eighth is 192 and a sixteenth 96.
TBeamMember Note(float d, uint8_t levels, int x = 0) {
  TBeamMember m;
  m.Duration = d;
  m.Levels = m.Flags = levels;
  m.StemX = x;
  return m;
}
TBeamMember RestOf(float d, uint8_t levels) {
  TBeamMember m = Note(d, levels);
  m.Rest = true;
  return m;
}

TEST(BeamGroup, WhichMembersJoin) {
  const TBeamMember quarter = Note(384, 0);
  struct Case {
    const char* name;
    std::vector<TBeamMember> members;
    const TBeamMember* before;
    size_t kept;
    int first, last;  // -1: no beam
  };
  const std::vector<Case> cases = {
      {"two eighths", {Note(192, 1), Note(192, 1)}, nullptr, 2, 0, 1},
      {"two eighths after a quarter", {Note(192, 1), Note(192, 1)}, &quarter, 2, 0, 1},
      {"trailing rests are dropped", {Note(192, 1), Note(192, 1), RestOf(192, 1), RestOf(96, 2)}, nullptr, 2, 0, 1},
      {"a leading rest stays, unbeamed", {RestOf(192, 1), Note(96, 2), Note(96, 2)}, nullptr, 3, 1, 2},
      {"one note and a rest", {Note(192, 1), RestOf(192, 1)}, nullptr, 1, -1, -1},
      {"a quarter triplet isolates the note before it",
       {Note(192, 1), Note(192, 1), [] { auto m = Note(256, 0); m.NoBeam = true; return m; }()}, nullptr, 3, -1, -1},
  };
  // Each case is copied because CheckBeamGroup shortens the list it is given and the table is
  // const; the size afterwards tells how many members were kept.
  for (Case c : cases) {
    const TBeamGroup g = CheckBeamGroup(c.members, c.before);
    EXPECT_EQ(c.members.size(), c.kept) << c.name;
    if (c.first < 0) {
      EXPECT_TRUE(g.Empty()) << c.name;
    } else {
      EXPECT_EQ(g.First, c.first) << c.name;
      EXPECT_EQ(g.Last, c.last) << c.name;
    }
  }
}

// The x columns covered by a level's spans.
std::set<int> Covered(const std::vector<TBeamSpan>& spans) {
  std::set<int> xs;
  // X1 is exclusive, so a beam from stem 0 to stem 40 matches Range(0, 40) only if its span ends
  // at 41.
  for (const TBeamSpan& s : spans)
    for (int x = s.X0; x < s.X1; ++x) xs.insert(x);
  return xs;
}

std::set<int> Range(int a, int b) {  // a..b inclusive
  std::set<int> xs;
  for (int x = a; x <= b; ++x) xs.insert(x);
  return xs;
}

TEST(BeamSpans, FullSegmentsAndStubs) {
  // A stub is 9 columns long: left of a stem at 40 it fills 31 to 39, right of a stem at 0 it
  // fills 0 to 8.
  const int stub = 9;
  struct Case {
    const char* name;
    std::vector<TBeamMember> members;
    std::set<int> level1, level2;
  };
  std::vector<Case> cases = {
      {"dotted eighth and sixteenth: a left stub", {Note(288, 1, 0), Note(96, 2, 40)}, Range(0, 40), Range(31, 39)},
      {"sixteenth and dotted eighth: a right stub", {Note(96, 2, 0), Note(288, 1, 40)}, Range(0, 40), Range(0, 8)},
      {"four sixteenths", {Note(96, 2, 0), Note(96, 2, 30), Note(96, 2, 60), Note(96, 2, 90)}, Range(0, 90),
       Range(0, 90)},
      {"an eighth and two sixteenths", {Note(192, 1, 0), Note(96, 2, 30), Note(96, 2, 60)}, Range(0, 60),
       Range(30, 60)},
      {"two sixteenths and an eighth", {Note(96, 2, 0), Note(96, 2, 30), Note(192, 1, 60)}, Range(0, 60),
       Range(0, 30)},
  };
  for (Case& c : cases) {
    for (TBeamMember& m : c.members) m.Mark = 0;
    EXPECT_EQ(Covered(BeamLevelSpans(c.members, nullptr, 1, stub)), c.level1) << c.name;
    EXPECT_EQ(Covered(BeamLevelSpans(c.members, nullptr, 2, stub)), c.level2) << c.name;
  }
}

TEST(BeamSpans, LastMemberJoinsWhateverFollowsTheGroup) {
  // Eighth, three sixteenth triplets and an eighth, followed by a dotted
  // quarter: the last eighth stays joined to the beam.
  std::vector<TBeamMember> members = {Note(192, 1, 0), Note(64, 2, 30), Note(64, 2, 60), Note(64, 2, 90),
                                      Note(192, 1, 120)};
  // Three members of 64 add up to 192, one eighth; the closing flag goes on the last of them only.
  for (int k = 1; k <= 3; ++k) members[static_cast<size_t>(k)].Tuplet = 3;
  members[3].GroupClosed = true;
  const TBeamMember after = Note(576, 0, 160);
  EXPECT_EQ(Covered(BeamLevelSpans(members, &after, 1, 9)), Range(0, 120));
  const std::set<int> level2 = Covered(BeamLevelSpans(members, &after, 2, 9));
  EXPECT_EQ(level2, Range(30, 90)) << *level2.begin() << ".." << *level2.rbegin() << " " << level2.size();
}

TEST(TupletGroup, ClosingAndNumber) {
  const struct {
    std::vector<float> durations;
    bool closed;
    uint8_t number;
  } cases[] = {
      {{128, 128}, false, 3},
      {{128, 128, 128}, true, 3},
      {{256, 256, 256}, true, 3},
      {{64, 64, 64}, false, 3},
      {{64, 64, 64, 64, 64, 64}, true, 6},
      {{32, 32, 32, 32, 32, 32}, true, 6},
      {{512, 512, 512}, true, 3},
  };
  for (const auto& c : cases) {
    // Adding up to a plain note value is not enough: three of 64 stay open, while six of them
    // close with number 6, as six of 32 do. The other rows report the 3 passed in.
    const TTupletClose state = TupletGroupState(c.durations, 3);
    EXPECT_EQ(state.Closed, c.closed) << c.durations.size() << " x " << c.durations[0];
    EXPECT_EQ(state.Number, c.number) << c.durations.size() << " x " << c.durations[0];
  }
}

}  // namespace
}  // namespace vocaris
