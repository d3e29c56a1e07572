// The snapshot icon of saved layouts and components: the fit that makes the
// subject's box fill the picture, what is drawn (the world without its
// floor, or the one component), the screen put back on every path, and
// failures that only cost the icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "messagecollector.h"
#include "packagerecord.h"
#include "service/r3dwindowdata.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rsnapshoticon.h"
#include "snapshotdesk.h"
#include "testsupport.h"

namespace {

// Where the corners of the box (c, e) show in a view of that camera:
// the largest |x| and |y| in -1..1 of the picture (square).
double SnapReach(const rMatrix& worldToCamera, double fov, const rVector& c, const rVector& e) {
  const double f = 1.0 / std::tan(fov * M_PI / 360.0);
  double reach = 0.0;
  for (int i = 0; i < 8; ++i) {
    const rVector corner(c.x + (i & 1 ? e.x : -e.x), c.y + (i & 2 ? e.y : -e.y), c.z + (i & 4 ? e.z : -e.z));
    const rVector p = worldToCamera.Transform(corner);
    reach = std::max({reach, std::fabs(p.x * f / -p.z), std::fabs(p.y * f / -p.z)});
  }
  return reach;
}

std::string SnapTgaSize(const std::string& bytes) {
  if (bytes.size() < 18) return "short";
  auto at = [&](int i) { return int((unsigned char)bytes[std::size_t(i)]); };
  return std::to_string(at(12) | at(13) << 8) + "x" + std::to_string(at(14) | at(15) << 8);
}


}  // namespace

TEST(SnapshotFit, TheHalfSizeIsTheFartherSideOfTheBoxSeenFromTheCamera) {
  // The camera at the origin looking along -z (world = camera coordinates).
  const rMatrix camera;
  struct Case {
    const char* name;
    rVector c, e;
    double focal, distance, want;
  };
  const Case cases[] = {
      {"centred", rVector(0, 0, -10), rVector(1, 0.5, 0), 1.0, 10.0, 1.0},
      {"further to the right", rVector(1, 0, -10), rVector(1, 1, 0), 1.0, 10.0, 2.0},
      {"further to the left", rVector(-3, 0, -10), rVector(1, 1, 0), 1.0, 10.0, 4.0},
      {"further down", rVector(0, -3, -10), rVector(1, 1, 0), 1.0, 10.0, 4.0},
      {"near corners count most", rVector(0, 0, -10), rVector(1, 1, 5), 1.0, 10.0, 2.0},
      {"focal length and distance", rVector(0, 0, -10), rVector(1, 1, 0), 2.0, 20.0, 2.0},
      {"zero extents", rVector(0, 0, -10), rVector(0, 0, 0), 1.0, 10.0, 0.0},
      {"behind the eye", rVector(0, 0, 10), rVector(1, 1, 1), 1.0, 10.0, 0.0},
  };
  for (const Case& k : cases)
    EXPECT_NEAR(rSnapshotFillSize(camera, k.focal, k.distance, k.c, k.e), k.want, 1e-12) << k.name;
}

TEST(SnapshotFit, FromTheIconDirectionTheBoxReachesTheEdgeOfThePicture) {
  const struct {
    rVector c, e;
  } boxes[] = {{rVector(0, 0, 0), rVector(1, 1, 1)},
               {rVector(5000, -200, 300), rVector(4000, 10, 10)},
               {rVector(-3, 7, 1), rVector(0.1, 6, 0.2)},
               {rVector(0, 0, 50), rVector(0, 0, 50)}};
  for (const auto& b : boxes) {
    r3dWindowData view;
    view.SetAngles(30.0, -30.0, false);
    view.SetLookAt(b.c, true);
    view.SetDistance(2.0 * b.e.Length(), true);
    const double size = rSnapshotFillSize(view.GetWorldToCamera(), view.GetFocalLength(), view.GetDistance(), b.c, b.e);
    ASSERT_GT(size, 0.0);
    ASSERT_TRUE(view.MoveToFill(size, true));
    // The fit is measured from the first distance, so moving the camera
    // changes the perspective a little: the box stays inside and fills
    // most of the picture.
    const double reach = SnapReach(view.GetWorldToCamera(), view.GetFieldOfView(), b.c, b.e);
    EXPECT_LE(reach, 1.0) << b.c.x << " " << b.e.x;
    EXPECT_GE(reach, 0.85) << b.c.x << " " << b.e.x;
  }
}

TEST(SnapshotIcon, TheLayoutIconShowsTheWorldWithoutFloorOrHighlightsAndPutsThemBack) {
  zstest::TempDir tmp;
  zstest::MessageCollector messages({.current = true});
  {
    // An empty world still gets its icon.
    snapfx::SaveIconDesk bare;
    ASSERT_TRUE(bare.SaveLayout(tmp / "empty.nwm")) << bare.lastError;
    EXPECT_EQ(bare.stage.drawings.size(), 1u);
    EXPECT_EQ(zstest::ZipEntryNames(tmp / "empty.nwm"),
              (std::vector<std::string>{"layout.rsc", "layout_icon.tga", "component.dat"}));
  }
  snapfx::SaveIconDesk desk;
  // The floor: the world's own geometry, far larger than the components,
  // on the world's display element as the program hangs it.
  rSimNode* world = desk.World();
  rPolyMesh* floor = zstest::BoxMesh(rVector(10000, 10000, 1), rVector(0.0), true);
  world->Visualization()->AllocGeometry()->GetContainer()->AddSet(floor);
  rSimResource* a = desk.Cube("A", 1.0, 10.0, 0.0);
  desk.Cube("B", 1.0, -10.0, 0.0);
  desk.Select({a});
  ASSERT_EQ(snapfx::CountHilighted(world->Visualization()), 1);

  const std::string path = tmp / "cell.nwm";
  ASSERT_TRUE(desk.SaveLayout(path)) << desk.lastError;
  ASSERT_EQ(desk.stage.drawings.size(), 1u);
  const snapfx::Drawing& d = desk.stage.drawings[0];
  EXPECT_EQ(d.worldSets, 0) << "the floor is out while drawing";
  EXPECT_EQ(d.hilighted, 0);
  EXPECT_FALSE(d.handlesVisible);
  EXPECT_TRUE(d.hadFont && d.hadMaterial);
  EXPECT_EQ(d.fontWeight, 3) << "the names in the icon are drawn in normal weight, as in the view";
  for (float g : d.background) EXPECT_FLOAT_EQ(g, 0.753f);
  EXPECT_EQ(d.sets.size(), 2u);
  EXPECT_EQ(d.sets.count(floor), 0u);
  // Framed on the components (x from -11 to 11), not the floor.
  const double reach = SnapReach(d.worldToCamera, d.fov, rVector(0, 0, 0), rVector(11, 1, 1));
  EXPECT_LE(reach, 1.0);
  EXPECT_GE(reach, 0.85);

  // Everything is back: floor, highlight, handles.
  EXPECT_EQ(world->Visualization()->GetGeoContainer()->Count(), 1);
  EXPECT_EQ(snapfx::CountHilighted(world->Visualization()), 1);
  EXPECT_TRUE(desk.manager.GetHandleController()->GetHandleVisibility());

  EXPECT_EQ(zstest::ZipEntryNames(path), (std::vector<std::string>{"layout.rsc", "layout_icon.tga", "component.dat"}));
  rUri icon = rUri::FromLocalPath(path.c_str());
  icon.SetFragment("layout_icon.tga");
  EXPECT_EQ(zstest::PackageRecord(path).GetItem(0)->icon, icon);
  std::unique_ptr<rStream> in(icon.Open(rUri::Binary));
  ASSERT_TRUE(in && in->Assert());
  EXPECT_EQ(SnapTgaSize(in->ReadAll().Str()), "128x128");
  EXPECT_FALSE(messages.Has("snapshot")) << messages.All();

}

TEST(SnapshotIcon, AComponentIconDrawsThatComponentAloneFramedByItsTurnedBox) {
  zstest::TempDir tmp;
  snapfx::SaveIconDesk desk;
  rSimResource* turned = desk.Cube("Long", 5.0, 20.0, 0.0, 90.0);  // 10 long along x, turned onto y
  desk.Cube("Other", 1.0, 0.0, 0.0);
  ASSERT_TRUE(desk.SaveComponent(tmp / "long.nwm", turned, false)) << desk.lastError;
  ASSERT_EQ(desk.stage.drawings.size(), 1u);
  const snapfx::Drawing& d = desk.stage.drawings[0];
  rGeoContainer* own = turned->GetGeometry()->GetContainer();
  EXPECT_EQ(d.sets, (std::set<const rGeoSet*>{own->GetSet(0)}));
  // Looking at its place, framed by its world box: 1 wide along x, 5 along y.
  const rVector centre = d.worldToCamera.Transform(rVector(20, 0, 0));
  EXPECT_NEAR(centre.x, 0.0, 1e-9);
  EXPECT_NEAR(centre.y, 0.0, 1e-9);
  const double reach = SnapReach(d.worldToCamera, d.fov, rVector(20, 0, 0), rVector(1, 5, 1));
  EXPECT_LE(reach, 1.0);
  EXPECT_GE(reach, 0.85);
  EXPECT_EQ(zstest::ZipEntryNames(tmp / "long.nwm"),
            (std::vector<std::string>{"component.rsc", "component_icon.tga", "component.dat"}));
}

TEST(SnapshotIcon, AFailedIconIsPostedOrSilentAndTheSaveGoesOnWithoutIt) {
  struct Case {
    const char* name;
    bool renderer, noTarget, noPicture;
    const char* writer;   // "Writers.Bitmap.Icons", null: unset
    const char* message;  // posted under "Writing layout snapshot"; null: nothing posted
  };
  const Case cases[] = {
      {"no renderer", false, false, false, nullptr, nullptr},
      {"no offscreen target", true, true, false, nullptr, nullptr},
      {"no picture", true, false, true, nullptr, "could not be read back"},
      {"no writer of that name", true, false, false, "nosuchwriter", "nosuchwriter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::TempDir tmp;
    zstest::MessageCollector messages({.current = true, .whole = true, .levels = true});
    std::unique_ptr<snapfx::ScopedEnvString> writer;
    if (c.writer) writer = std::make_unique<snapfx::ScopedEnvString>("Writers.Bitmap.Icons", c.writer);
    snapfx::SaveIconDesk desk(c.renderer);
    desk.stage.noTarget = c.noTarget;
    desk.stage.noPicture = c.noPicture;
    rSimResource* a = desk.Cube("A", 1.0, 0.0, 0.0);
    desk.Select({a});
    desk.manager.SetWorldModified();

    ASSERT_TRUE(desk.SaveLayout(tmp / "cell.nwm")) << desk.lastError;
    EXPECT_FALSE(desk.manager.IsWorldModified());
    EXPECT_EQ(zstest::ZipEntryNames(tmp / "cell.nwm"), (std::vector<std::string>{"layout.rsc", "component.dat"}));
    EXPECT_EQ(zstest::PackageRecord(tmp / "cell.nwm").GetItem(0)->icon.GetParseState(), rUri::Empty);
    if (c.message) {
      ASSERT_TRUE(messages.Has(c.message)) << messages.All();
      EXPECT_TRUE(messages.Has("Writing layout snapshot")) << messages.All();
    } else {
      EXPECT_FALSE(messages.Has("snapshot")) << messages.All();
    }
    EXPECT_TRUE(desk.manager.GetHandleController()->GetHandleVisibility());
    EXPECT_EQ(snapfx::CountHilighted(desk.World()->Visualization()), 1);
  }
}
