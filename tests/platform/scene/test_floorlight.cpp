// The floor set (plate, grid, visibility) and the light settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
  // 11 major lines per axis (-5 .. 5); 9 minor lines in each of 10 cells.
  EXPECT_EQ(floor.GetMajorGrid()->LineCount(), 22);
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 2 * 90);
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

TEST(FloorSet, ShowingAFloorNeverHiddenKeepsItsSize) {
  rFloorSet floor;
  floor.SetSizeX(30000.0);
  floor.SetVisible(true);
  EXPECT_EQ(floor.GetSizeX(), 30000.0);
  EXPECT_EQ(floor.GetSizeY(), 10000.0);

  floor.SetVisible(false);
  EXPECT_EQ(floor.GetSizeX(), 0.0);
  EXPECT_EQ(floor.GetMajorGrid()->LineCount(), 0);
  floor.SetVisible(true);
  EXPECT_EQ(floor.GetSizeX(), 30000.0);
  EXPECT_EQ(floor.GetSizeY(), 10000.0);
  EXPECT_EQ(floor.GetPlate()->PolygonCount(), 1);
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
  EXPECT_EQ(floor.GetMajorGrid()->LineCount(), 0);
  EXPECT_EQ(floor.GetFloorMaterial(), plate.Get());
}

TEST(FloorSet, AHugeFloorHasNoMinorGridAndMovesWithItsCentre) {
  rFloorSet floor;
  floor.SetSizeX(2000000.0);
  EXPECT_EQ(floor.GetGridCountX(), 1000);
  // Along X the minor lines would be 19800: left out; along Y they stay.
  EXPECT_EQ(floor.GetMinorGrid()->LineCount(), 90);
  floor.SetCenter(rVector(100.0, 200.0, 0.0));
  rVector lo, hi;
  floor.GetBoundingBox(lo, hi);
  EXPECT_EQ(lo.y, 200.0 - 5000.0);

  rGeoContainer container;
  container.AddSet(&floor, false);
  EXPECT_TRUE(container.GetBBox().IsValid());
  container.RemoveSet(&floor);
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
