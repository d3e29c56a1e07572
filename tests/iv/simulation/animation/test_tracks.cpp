// Keyframe tracks: the pose and visibility they give their component over
// simulated time, their keys through the block and through copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "simulation/animation/rsimtrack.h"
#include "simulation/functionality/rfunctionalityfactory.h"

using specialfx::Cell;

namespace {

// Angles are in degrees and go in as W, P, R, after the three coordinates.
rMatrix Pose(double x, double y, double z, double w, double p, double r) {
  rMatrix m;
  m.SetWPR(w, p, r);
  m.SetPosition(x, y, z);
  return m;
}

// Compares the upper three rows, twelve elements, and leaves the fourth row out. EXPECT_NEAR
// doesn't stop the test, so one run reports each element that differs.
void ExpectNear(const rMatrix& a, const rMatrix& b, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a(i, j), b(i, j), 1e-9) << what << " at " << i << "," << j;
}

bool Shown(rSimResource* c) { return c->Visualization()->TestFlag(rDsgElement::Shown); }

}  // namespace

TEST(PositionTrack, MovesItsComponentToTheKeyedPoseOnOpenAndUpdate) {
  Cell c;
  auto* track = c.Add(new rSimPositionTrack);
  rMatrix first = Pose(1, 2, 3, 10, 20, 30), second = Pose(-4, 5, 0, 0, 0, 90);
  track->AddPosition(0.0, &first, rInterpolator::InterpolationTypes(1));
  track->AddPosition(5.0, &second, rInterpolator::InterpolationTypes(1));

  // Cleared first, so that the IsChanged check below can pass only if Open itself marks the
  // transform.
  c.component->Transform()->SetChanged(false);
  track->Open(c.sim.GetEngine());
  ExpectNear(c.component->Transform()->GetLocalMatrix(), first, "open at 0");
  EXPECT_TRUE(c.component->Transform()->IsChanged()) << "the world matrix must be recomputed";

  // 6.0 lies beyond the last key at 5.0, so the last pose must be held, not extrapolated.
  track->Update(6.0);
  ExpectNear(c.component->Transform()->GetLocalMatrix(), second, "after the last key");
}

TEST(PositionTrack, KeysSurviveWritingReadingAndCopying) {
  rSimPositionTrack track;
  track.SetId(3);
  track.SetName("Move");
  // Both poses are compared as matrices further down, so a different W, P, R triple for the same
  // rotation would also pass.
  rMatrix a = Pose(1, 2, 3, 10, 20, 30), b = Pose(0.5, -7, 2, -45, 5, 170);
  track.AddPosition(0.0, &a, rInterpolator::InterpolationTypes(1));
  track.AddPosition(2.5, &b, rInterpolator::InterpolationTypes(1));
  const std::string text = specialfx::Write(track);
  // Only the time and position of key 0 are matched as text. The angles are worked out from the
  // matrix and needn't print as 10 20 30.
  EXPECT_NE(text.find("Keyframes\n{\n0 1 2 3 "), std::string::npos) << text;

  Cell c;
  std::unique_ptr<rFunctionality> loaded = specialfx::Load(text, c.component);
  auto* read = dynamic_cast<rSimPositionTrack*>(loaded.get());
  ASSERT_NE(read, nullptr) << "made by name";
  ASSERT_EQ(read->GetKeyCount(), 2);
  EXPECT_EQ(read->GetKeyTime(1), 2.5);
  ExpectNear(read->GetKeyMatrix(0), a, "key 0");
  ExpectNear(read->GetKeyMatrix(1), b, "key 1");

  // Cloned from the track that was read, so key 1 has been through writing, reading and copying
  // when it is compared.
  std::unique_ptr<rFunctionality> copy(read->Clone());
  auto* copied = dynamic_cast<rSimPositionTrack*>(copy.get());
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetKeyCount(), 2);
  ExpectNear(copied->GetKeyMatrix(1), b, "copied key 1");
  EXPECT_EQ(copied->GetOutput(), nullptr) << "a copy moves only its own component";
}

TEST(PositionTrack, WritesTheAnglesAsTheKeyRotationGivesThem) {
  // Angles with more digits than a billionth of a degree, and one below it:
  // each written W, P, R is exactly what GetWPR gives for the key.
  rSimPositionTrack track;
  // P is -1.234e-10 degrees: written with nine decimals it would become zero.
  rMatrix a = Pose(0, 0, 0, 12.3456789012345, -0.0000000001234, 89.98765432101234);
  track.AddPosition(1.0, &a, rInterpolator::InterpolationTypes(1));
  const std::string text = specialfx::Write(track);
  const std::size_t at = text.find("Keyframes\n{\n");
  ASSERT_NE(at, std::string::npos) << text;
  // Eleven characters cover the word, its newline and the brace. The newline left in front of the
  // first number is skipped as white space.
  rMemoryStream s(text.substr(at + 11));
  double time = 0, x = 0, y = 0, z = 0, w = 0, p = 0, r = 0;
  s >> time >> x >> y >> z >> w >> p >> r;
  ASSERT_TRUE(s.Assert()) << text;
  double gw = 0, gp = 0, gr = 0;
  // The expected angles come from the stored key, not from the literals above: going through the
  // matrix can change the last digits, and the comparison is exact.
  track.GetKeyMatrix(0).GetWPR(&gw, &gp, &gr, 0);
  EXPECT_EQ(w, gw) << text;
  EXPECT_EQ(p, gp) << text;
  EXPECT_EQ(r, gr) << text;
  // The equality above would also hold if both sides were zero; this rules that out.
  EXPECT_NE(p, 0.0) << "an angle below a billionth of a degree is kept: " << text;
}

TEST(PositionTrack, AssociatingWithoutComponentIsAnAssertion) {
  rSimPositionTrack track;
  EXPECT_THROW(track.Associate(), rAssertFailure);
  rSimVisibilityTrack visibility;
  EXPECT_THROW(visibility.Associate(), rAssertFailure);
}

TEST(VisibilityTrack, ShowsAndHidesItsComponentByTheKeys) {
  Cell c;
  auto* track = c.Add(new rSimVisibilityTrack);
  bool on = true, off = false;
  track->AddPosition(0.0, &on);
  track->AddPosition(5.0, &off);

  // Time also runs backwards here, from 6.0 to 0.0, so the result must follow the time given and
  // not the previous update. At 4.0 the key at 0 still holds; at 5.0 the new key already counts.
  struct Case {
    double time;
    bool shown;
  } cases[] = {{4.0, true}, {6.0, false}, {0.0, true}, {5.0, false}};
  for (const Case& k : cases) {
    track->Update(k.time);
    EXPECT_EQ(Shown(c.component), k.shown) << "at " << k.time;
  }
  // The last case left the component hidden, so Open has to show it again.
  track->Open(c.sim.GetEngine());
  EXPECT_TRUE(Shown(c.component)) << "opened at 0";
}

// Without keys the track's value is its first one, true: the component is
// shown at every update, also one that was hidden.
TEST(VisibilityTrack, ATrackWithoutKeysShowsItsComponent) {
  Cell c;
  auto* track = c.Add(new rSimVisibilityTrack);
  c.component->Visualization()->UnsetFlag(rDsgElement::Shown);
  track->Update(1.0);
  EXPECT_TRUE(Shown(c.component));
  c.component->Visualization()->UnsetFlag(rDsgElement::Shown);
  track->Open(nullptr);
  EXPECT_TRUE(Shown(c.component));
}

TEST(VisibilityTrack, ReadsNonZeroAsTrueAddsToItsKeysAndCopiesThem) {
  rSimVisibilityTrack track;
  bool on = true;
  // This key lies between those read below, at 0 and 3, so it must end up at index 1: the keys are
  // kept in order of time, not of adding.
  track.AddPosition(1.0, &on);
  rMemoryStream s("Keyframes { 0 7 3 0 4.5 -1 }");
  rString key;
  // The caller takes the keyword off the stream; ReadToken continues at the brace.
  s >> key;
  ASSERT_TRUE(track.ReadToken(&s, key));
  ASSERT_EQ(track.GetKeyCount(), 4) << "added to the key already there";
  // In time order 0, 1, 3, 4.5 the values are 7, on, 0 and -1. Only zero gives false.
  const bool expected[] = {true, true, false, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(track.GetKeyBool(i), expected[i]) << i;

  std::unique_ptr<rFunctionality> copy(track.Clone());
  auto* copied = dynamic_cast<rSimVisibilityTrack*>(copy.get());
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GetKeyCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copied->GetKeyTime(i), track.GetKeyTime(i)) << i;
    EXPECT_EQ(copied->GetKeyBool(i), expected[i]) << i;
  }
  // Written as 1 and 0.
  EXPECT_NE(specialfx::Write(*copied).find("Keyframes\n{\n0 1\n1 1\n3 0\n4.5 1\n}\n"), std::string::npos)
      << specialfx::Write(*copied);
}

// A position key takes seven numbers, the time and six pose values. The second case has all seven
// and fails only for its missing brace; the last has six, so the closing brace comes where R is
// due.
TEST(Tracks, ABlockWithoutBraceOrWithABadKeyIsNotRead) {
  struct Case {
    bool position;
    const char* text;
  } cases[] = {
      {false, "Keyframes 0 1"},        {true, "Keyframes 0 1 2 3 4 5 6"},
      {false, "Keyframes { 0 x }"},    {false, "Keyframes { zero 1 }"},
      {true, "Keyframes { 0 1 2 3 4 5 }"},  // a value short
  };
  for (const Case& k : cases) {
    // The cast gives both branches the common base type; the conditional can't join two sibling
    // pointer types by itself.
    std::unique_ptr<rFunctionality> f(k.position ? static_cast<rFunctionality*>(new rSimPositionTrack)
                                                 : new rSimVisibilityTrack);
    rMemoryStream s(k.text);
    rString key;
    s >> key;
    EXPECT_FALSE(f->ReadToken(&s, key)) << f->GetTypeName() << ": " << k.text;
  }
}
