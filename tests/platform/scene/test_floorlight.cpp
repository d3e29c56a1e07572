// The floor set (plate, grid, visibility) and the light settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/rmemdebug.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"

#include "scene/rdsglight.h"
#include "scene/rfloorset.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

TEST(FloorSet, StartsVisibleWithAPlateAndGridOfTheStartSize) {
  rFloorSet floor;
  EXPECT_EQ(floor.GetKind(), rGeoSet::FloorSet);
  EXPECT_TRUE(floor.IsVisible());
  EXPECT_EQ(floor.GetSizeX(), 10000.0);
  EXPECT_EQ(floor.GetGridCountX(), 5);  // 10000 / 1000 * 0.5
  ASSERT_EQ(floor.GetPlate()->PolygonCount(), 1);
  // 11 lines per axis (-5 .. 5), the outer ones on the plate's edges; no
  // major style yet, so all of them minor.
  EXPECT_EQ(floor.GetMajorGrid()->LineCount(), 0);
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 22);
  rVector lo, hi;
  floor.GetBoundingBox(lo, hi);
  EXPECT_EQ(lo.x, -5000.0);
  EXPECT_EQ(hi.y, 5000.0);
}

TEST(FloorSet, SizeAndSpacingRecountTheGridAndRebuild) {
  struct Case {
    double size, spacing;
    int count;
  } cases[] = {{20000, 1000, 10}, {2500, 1000, 1}, {999, 1000, 0}, {10000, 3000, 1}};
  for (const Case& c : cases) {
    rFloorSet floor;
    floor.SetSizeX(c.size);
    ASSERT_TRUE(floor.SetSpacingX(c.spacing));
    EXPECT_EQ(floor.GetGridCountX(), c.count) << c.size << " / " << c.spacing;
  }
  rFloorSet floor;
  EXPECT_FALSE(floor.SetSpacingY(0.0));
  EXPECT_FALSE(floor.SetSpacingY(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(floor.GetSpacingY(), 1000.0);
  floor.SetSizeX(-5.0);
  EXPECT_EQ(floor.GetSizeX(), 0.0);
  EXPECT_EQ(floor.GetPlate()->PolygonCount(), 0);
  EXPECT_FALSE(floor.GetBBox().IsValid());
}

TEST(FloorSet, ShowingTheFloorBringsBackTheSizesItWasHiddenWith) {
  rFloorSet floor;
  floor.SetSizeX(30000.0);
  floor.SetVisible(true);
  EXPECT_EQ(floor.GetSizeX(), 30000.0);
  EXPECT_EQ(floor.GetSizeY(), 10000.0);

  floor.SetVisible(false);
  EXPECT_EQ(floor.GetSizeX(), 0.0);
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 0);
  floor.SetVisible(true);
  EXPECT_EQ(floor.GetSizeX(), 30000.0);
  EXPECT_EQ(floor.GetSizeY(), 10000.0);
  EXPECT_EQ(floor.GetPlate()->PolygonCount(), 1);

  // Hidden with no size, it comes back with none.
  floor.SetSizeX(0.0);
  floor.SetSizeY(0.0);
  floor.SetVisible(false);
  floor.SetVisible(true);
  EXPECT_EQ(floor.GetSizeX(), 0.0);
  EXPECT_EQ(floor.GetSizeY(), 0.0);
  EXPECT_EQ(floor.GetPlate()->PolygonCount(), 0);
}

TEST(FloorSet, TexCoordsMaterialsAndSwitchesReachTheParts) {
  rFloorSet floor;
  EXPECT_TRUE(floor.SetTexCoord(2, 20.0f, 20.0f));
  EXPECT_FALSE(floor.SetTexCoord(4, 1.0f, 1.0f));
  rTSmartRefPtr<rMaterial> plate(new rMaterial("#FLOOR"));
  floor.SetFloorMaterial(plate.Get());
  floor.Update();
  const rPolyMesh* mesh = floor.GetPlate();
  EXPECT_EQ(mesh->GetMaterial(), plate.Get());
  const rPolyPoint* corner = mesh->GetPolygon(0)->GetVertex(2)->GetPoint();
  EXPECT_EQ(corner->u, 20.0f);
  EXPECT_EQ(corner->position.x, 5000.0);
  EXPECT_EQ(corner->position.y, 5000.0);

  floor.SetGridEnabled(false);
  floor.Update();
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 0);
  EXPECT_EQ(floor.GetFloorMaterial(), plate.Get());
}

namespace {

// The offsets of the lines across X (parallel to Y) of a grid part.
std::vector<double> LinesAcrossX(const rLineSet* set) {
  std::vector<double> out;
  for (const rLine* line : set->Lines()) {
    const rVector& a = line->GetPoint(0)->position;
    const rVector& b = line->GetPoint(1)->position;
    if (a.x == b.x) out.push_back(a.x);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(FloorSet, TheMajorStyleChoosesWhichGridLinesAreMajor) {
  // 25 lines on each side at every 1000; the last one (25000) falls short
  // of the edge at 25500, so the edges get border lines.
  struct Case {
    int style;
    std::vector<double> major;  // x of the major lines; every other line is minor
  };
  const Case cases[] = {
      {1, {-25500, 0, 25500}},
      {5, {-25500, -25000, -20000, -15000, -10000, -5000, 0, 5000, 10000, 15000, 20000, 25000, 25500}},
      {10, {-25500, -20000, -10000, 0, 10000, 20000, 25500}},
      {0, {}},
      {11, {}},
      {2, {}},
  };
  for (const Case& c : cases) {
    rFloorSet floor;
    floor.SetSizeX(51000.0);
    floor.SetMajorStyle(c.style);
    EXPECT_EQ(floor.GetGridCountX(), 25);
    const std::vector<double> major = LinesAcrossX(floor.GetMajorGrid());
    EXPECT_EQ(major, c.major) << "style " << c.style;
    std::vector<double> all = LinesAcrossX(floor.GetMinorGrid());
    all.insert(all.end(), major.begin(), major.end());
    std::sort(all.begin(), all.end());
    // Every line at the spacing and the two borders, each once: nothing
    // between the lines.
    std::vector<double> expected{-25500};
    for (int i = -25; i <= 25; ++i) expected.push_back(i * 1000.0);
    expected.push_back(25500);
    EXPECT_EQ(all, expected) << "style " << c.style;
    // Lines run across the whole plate.
    for (const rLine* line : floor.GetMinorGrid()->Lines())
      if (line->GetPoint(0)->position.x == line->GetPoint(1)->position.x) {
        EXPECT_EQ(line->GetPoint(0)->position.y, -5000.0);
        EXPECT_EQ(line->GetPoint(1)->position.y, 5000.0);
      }
  }
  // A grid that reaches the edges needs no border line.
  rFloorSet exact;
  exact.SetMajorStyle(10);
  EXPECT_EQ(LinesAcrossX(exact.GetMajorGrid()), (std::vector<double>{0}));
  EXPECT_EQ(LinesAcrossX(exact.GetMinorGrid()).size(), 10u);
}

TEST(FloorSet, AHugeFloorMovesWithItsCentre) {
  rFloorSet floor;
  floor.SetSizeX(2000000.0);
  EXPECT_EQ(floor.GetGridCountX(), 1000);
  floor.SetCenter(rVector(100.0, 200.0, 0.0));
  rVector lo, hi;
  floor.GetBoundingBox(lo, hi);
  EXPECT_EQ(lo.y, 200.0 - 5000.0);

  rGeoContainer container;
  container.AddSet(&floor, false);
  EXPECT_TRUE(container.GetBBox().IsValid());
  container.RemoveSet(&floor);
}

// A grid line is geometry of its own: at the options' finest spacing
// (0.001) the default plate would need twenty million lines, several
// gigabytes. Such a grid is left out within the one memory budget, with a
// message; the plate stays, and a fine grid that fits is built whole.
TEST(FloorSet, AGridBeyondTheMemoryBudgetIsLeftOutWithAMessage) {
  rMessageContext messages("floor");
  messages.MakeCurrent();
  struct Collector {
    std::vector<std::string> warnings;
    void On(rMessageContext*, rMessage* m) { warnings.emplace_back(m->GetText().c_str()); }
  } collector;
  rEventClient client;
  Connect(messages.GetMessageEvent(), &collector, &Collector::On, &client);

  rFloorSet floor;
  rTSmartRefPtr<rMaterial> minor(new rMaterial("minor"));
  floor.SetMinorGridMaterial(minor.Get());
  const std::int64_t before = std::int64_t(rMemDebug::BytesInUse());
  ASSERT_TRUE(floor.SetSpacingX(0.001));
  ASSERT_TRUE(floor.SetSpacingY(0.001));
  EXPECT_EQ(floor.GetGridCountX(), 5000000);
  EXPECT_EQ(floor.GetMinorGrid()->LineCount() + floor.GetMajorGrid()->LineCount(), 0);
  EXPECT_LT(std::int64_t(rMemDebug::BytesInUse()) - before, std::int64_t(64) << 20);
  EXPECT_EQ(floor.GetPlate()->PolygonCount(), 1);
  EXPECT_EQ(floor.GetMinorGridMaterial(), minor.Get()) << "the grid keeps its material";
  ASSERT_FALSE(collector.warnings.empty());
  EXPECT_NE(collector.warnings.back().find("The floor's grid of 20000006 lines is not drawn: it needs more than"),
            std::string::npos)
      << collector.warnings.back();

  // A spacing of 1 under the same plate: every line, as at any spacing.
  ASSERT_TRUE(floor.SetSpacingX(1.0));
  collector.warnings.clear();
  ASSERT_TRUE(floor.SetSpacingY(1.0));
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 2 * 10001);
  EXPECT_TRUE(collector.warnings.empty());
}

TEST(DsgLight, KeepsItsSettingsWithinTheirRanges) {
  rDsgLight light("LIGHT_SUNLIGHT");
  EXPECT_TRUE(light.SetType(rDsgLight::Ambient));
  EXPECT_FALSE(light.SetType(0));
  EXPECT_FALSE(light.SetType(4));
  EXPECT_EQ(light.GetType(), 1);
  EXPECT_TRUE(light.SetIntensity(0.8));
  EXPECT_EQ(light.GetIntensity(), 0.8);
  light.SetIntensity(3.0);
  EXPECT_EQ(light.GetIntensity(), 1.0);
  EXPECT_FALSE(light.SetIntensity(std::nan("")));
  EXPECT_TRUE(light.SetDirection(rVector(5000, -7500, 10000)));
  EXPECT_FALSE(light.SetDirection(rVector(0.0)));
  EXPECT_EQ(light.GetDirection().y, -7500.0);
  EXPECT_NEAR(light.GetUnitDirection().Length(), 1.0, 1e-12);
  unsigned r = light.GetRevision();
  light.SetOn(false);
  EXPECT_FALSE(light.IsOn());
  EXPECT_GT(light.GetRevision(), r);

  rDsgNode root("Floor");
  rDsgLight ambient("LIGHT_AMBIENT");
  root.AddChild(&ambient);
  root.AddChild(&light);
  EXPECT_EQ(root.firstChild, &light);  // AddChild puts a child first
  EXPECT_EQ(light.next, &ambient);
  root.DetachChildren();
}
