// The bound dimension (points, lines and texts placed for a box, manual
// mode, the display bit, the sets in the node's geometry) and the
// simulation's application data (its switches, found through the command
// manager to reach the top object).
#include <gtest/gtest.h>

#include <string>

#include "foundation/rvector.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/functionality/rbounddimension.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimnode.h"
#include "nodefixture.h"

namespace {

void ExpectAt(const rVector& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
}

rVector PointOf(rBoundDimension& d, int line, int end) { return d.GetLine(line)->GetPoint(end)->position; }

TEST(BoundDimension, NewDimension) {
  rBoundDimension d;
  EXPECT_FALSE(d.GetManualMode());
  EXPECT_EQ(d.GetFlags(), 3);
  EXPECT_STREQ(d.GetXDimTextFormat(), "X = %g mm");
  EXPECT_STREQ(d.GetYDimTextFormat(), "Y = %g mm");
  EXPECT_EQ(d.GetLineSet()->PointCount(), 11);
  ASSERT_EQ(d.GetLineSet()->LineCount(), 6);
  const int ends[6][2] = {{0, 2}, {3, 5}, {1, 4}, {6, 8}, {0, 10}, {7, 9}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.GetLine(i)->GetPoint(0), d.GetPoint(ends[i][0])) << i;
    EXPECT_EQ(d.GetLine(i)->GetPoint(1), d.GetPoint(ends[i][1])) << i;
  }
  for (rGeoSet* set : {static_cast<rGeoSet*>(d.GetLineSet()), static_cast<rGeoSet*>(d.GetXText()),
                       static_cast<rGeoSet*>(d.GetYText())}) {
    EXPECT_TRUE(set->TestFlags(1 | 12));
    ASSERT_NE(set->GetMaterial(), nullptr);
    EXPECT_EQ(set->GetMaterial()->GetBlendMode(), 3);
    EXPECT_EQ(set->GetMaterial()->GetDiffuse()[0], 1.0f);
  }
  EXPECT_EQ(d.GetXText()->GetMaterial()->GetDepthSelector(), 1);
  EXPECT_NE(d.GetLineSet()->GetMaterial()->GetDepthSelector(), 1);

  // A copy takes the manual mode but not the formats.
  d.SetManualMode(true);
  d.SetXDimTextFormat("%g");
  rBoundDimension copy(d);
  EXPECT_TRUE(copy.GetManualMode());
  EXPECT_STREQ(copy.GetXDimTextFormat(), "X = %g mm");
}

TEST(BoundDimension, PlacesLinesAndTextsOnTheFloorOfTheBox) {
  rBoundDimension d;
  rBound box(rVector(0.0, 0.0, 0.0), rVector(500.0, 250.0, 100.0));
  d.UpdateDimension(&box);

  EXPECT_EQ(d.GetXText()->GetText(), "X = 1000 mm");
  EXPECT_EQ(d.GetYText()->GetText(), "Y = 500 mm");
  // The X line at y = -300 from x = -500 to 500, the Y line at x = 550 from
  // y = -250 to 250, all at z = -100.
  ExpectAt(PointOf(d, 2, 0), -500, -300, -100);
  ExpectAt(PointOf(d, 2, 1), 500, -300, -100);
  ExpectAt(PointOf(d, 5, 0), 550, -250, -100);
  ExpectAt(PointOf(d, 5, 1), 550, 250, -100);
  // Extension lines reach past the dimension lines.
  ExpectAt(d.GetPoint(2)->position, -500, -312.5, -100);
  ExpectAt(d.GetPoint(10)->position, 562.5, 250, -100);
  ExpectAt(d.GetXText()->GetPosition(), 0, -300, -100);
  ExpectAt(d.GetYText()->GetPosition(), 550, 0, -100);

  // Away from the origin and with other formats.
  d.SetXDimTextFormat("%.1f");
  d.SetYDimTextFormat("width %g");
  rBound moved(rVector(10.0, 20.0, 30.0), rVector(1.0, 2.0, 3.0));
  d.UpdateDimension(&moved);
  EXPECT_EQ(d.GetXText()->GetText(), "2.0");
  EXPECT_EQ(d.GetYText()->GetText(), "width 4");
  ExpectAt(PointOf(d, 2, 0), 9, 17.6, 27);

  // An invalid box leaves the drawing alone.
  rBound empty;
  d.UpdateDimension(&empty);
  d.UpdateDimension(nullptr);
  EXPECT_EQ(d.GetXText()->GetText(), "2.0");
  ExpectAt(PointOf(d, 2, 0), 9, 17.6, 27);
}

TEST(BoundDimension, FollowsItsNodeOutsideManualMode) {
  nodefx::rFxNode node;
  auto* d = new rBoundDimension;
  node.AddFunctionality(d);
  rGeoContainer* geo = node.Visualization()->GetGeoContainer();
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(d->GetLineSet()->GetContainer(), geo);
  EXPECT_EQ(d->GetXText()->GetContainer(), geo);
  EXPECT_EQ(d->GetYText()->GetContainer(), geo);

  node.Visualization()->GetBound()->Set(rVector(0.0), rVector(50.0, 25.0, 10.0));
  d->Update(0.0);
  EXPECT_EQ(d->GetXText()->GetText(), "X = 100 mm");

  d->SetManualMode(true);
  node.Visualization()->GetBound()->Set(rVector(0.0), rVector(5.0, 5.0, 5.0));
  d->Update(0.0);
  EXPECT_EQ(d->GetXText()->GetText(), "X = 100 mm");
  rBound box(rVector(0.0), rVector(1.0, 1.0, 1.0));
  d->UpdateDimension(&box);  // still works by hand
  EXPECT_EQ(d->GetXText()->GetText(), "X = 2 mm");

  node.RemoveFunctionality(d);
  EXPECT_EQ(d->GetLineSet()->GetContainer(), nullptr);
  EXPECT_EQ(d->GetYText()->GetContainer(), nullptr);
  delete d;
}

TEST(BoundDimension, DisplayBitShowsAndHidesTheSets) {
  rBoundDimension d;
  auto shown = [&] {
    return int(d.GetLineSet()->TestFlags(1)) + int(d.GetXText()->TestFlags(1)) + int(d.GetYText()->TestFlags(1));
  };
  d.ClearFlag(rFunctionality::FlagDisplay);
  EXPECT_EQ(shown(), 0);
  d.SetFlag(rFunctionality::FlagDisplay);
  EXPECT_EQ(shown(), 3);
  // Whatever bits it is told about, the display bit decides.
  d.SetFlags(rFunctionality::FlagOn);
  d.UpdateFlags(rFunctionality::FlagOn);
  EXPECT_EQ(shown(), 0);
  for (rGeoSet* set : {static_cast<rGeoSet*>(d.GetLineSet()), static_cast<rGeoSet*>(d.GetXText())})
    EXPECT_TRUE(set->TestFlags(12));  // the other bits stay
}

TEST(ApplicationData, FreshDataAndTheWayToTheTopObject) {
  KinetraApplicationData data;
  EXPECT_EQ(data.GetSimulation(), nullptr);  // not set yet: no stray pointer
  EXPECT_TRUE(data.GetLimitTest());
  EXPECT_FALSE(data.GetCollisionDetection());
  EXPECT_STREQ(data.GetClass(), rApplicationData::ClassID);
  EXPECT_EQ(data.Count(), 0);
  EXPECT_EQ(data.ClipCount(), 0);

  Kinetra sim;
  rCommandManager commands;
  data.SetSimulation(&sim);
  ASSERT_TRUE(commands.GetSelectionPool()->Register(&data));
  auto* found =
      dynamic_cast<KinetraApplicationData*>(commands.GetSelectionPool()->GetSelectionClass(rApplicationData::ClassID));
  ASSERT_EQ(found, &data);
  EXPECT_EQ(found->GetSimulation(), &sim);

  data.SetLimitTest(false);
  data.SetCollisionDetection(true);
  EXPECT_FALSE(found->GetLimitTest());
  EXPECT_TRUE(static_cast<rApplicationData*>(found)->GetCollisionDetection());
  commands.GetSelectionPool()->UnRegister(&data);
}

}  // namespace
