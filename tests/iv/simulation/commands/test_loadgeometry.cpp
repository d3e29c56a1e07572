// A geometry file dropped into the world ("simLoadGeometry") becomes a
// component with a plug-and-play interface at the drop point; a file that
// is no geometry leaves world, selection and names alone with a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rfeatures.h"
#include "service/rgeoreader.h"
#include "simulation/commands/rloadgeometryasresourcecommand.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

// A tetrahedron (4 points, 4 triangles) as ASCII STL.
std::string LoadGeoTetraStl() {
  // Each row lists its corners counter-clockwise as seen from outside. In the first, (0,10,0) x
  // (10,0,0) gives (0,0,-100), which points out through the base. Keep that order when editing,
  // because the other formats below repeat the same faces.
  const char* tri[4][3] = {{"0 0 0", "0 10 0", "10 0 0"},
                           {"0 0 0", "10 0 0", "0 0 10"},
                           {"0 0 0", "0 0 10", "0 10 0"},
                           {"10 0 0", "0 10 0", "0 0 10"}};
  std::string s = "solid tetra\n";
  for (const auto& t : tri) {
    s += "facet normal 0 0 0\nouter loop\n";
    for (const char* v : t) s += std::string("vertex ") + v + "\n";
    s += "endloop\nendfacet\n";
  }
  return s + "endsolid tetra\n";
}

// The same shape in binary STL, OBJ and glTF (with its buffer embedded).
std::string LoadGeoTetraBinaryStl() {
  const float v[4][3][3] = {{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}},
                            {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}},
                            {{0, 0, 0}, {0, 0, 10}, {0, 10, 0}},
                            {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
  // The 80-byte header is filled with spaces so that it does not begin with "solid", the word that
  // opens an ASCII STL.
  std::string s(80, ' ');
  const unsigned n = 4;
  // The triangle count is copied as it lies in memory. Binary STL is little-endian, so this helper
  // presumes a little-endian host with a 4-byte unsigned.
  s.append(reinterpret_cast<const char*>(&n), 4);
  for (const auto& t : v) {
    // A record is 12 bytes of zero normal, 36 bytes of corners and 2 attribute bytes, 50 in all;
    // the whole file is 80 + 4 + 4 * 50 = 284 bytes. sizeof t is the full 36 because t is a
    // reference to the array, not a pointer.
    s.append(12, '\0');
    s.append(reinterpret_cast<const char*>(t), sizeof t);
    s.append(2, '\0');
  }
  return s;
}

// OBJ counts vertices from 1, so "f 1 3 2" is (0,0,0), (0,10,0), (10,0,0), the first triangle of
// the STL.
const char* const kLoadGeoTetraObj = "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// Four points and four triangles; the buffer is base64 of 12 floats then 12
// unsigned shorts.
std::string LoadGeoTetraGltf() {
  // The lengths must agree with the data: 4 points * 3 floats * 4 bytes = 48, then 12 indices * 2
  // bytes = 24, together the 72 of the buffer. The second view therefore starts at offset 48.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
"buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAAAAAAIEEAAAAAAAAAAAAAAAAAACBBAAACAAEAAAABAAMAAAADAAIAAQACAAMA"}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":24}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[10,10,10]},
{"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}]})";
}

// Runs both load commands on a layout desk and records what its events report: names of added
// resources, warning texts and starts of the name check. The records pile up over a test, so a
// test that looks at one drop alone clears them first.
class LoadGeometry : public ::testing::Test {
protected:
  LoadGeometry() {
    // The reader's manager is static and outlives a fixture, so it is flushed here and again in
    // the destructor to keep the tests independent.
    rGeoReader::FlushManager();
    desk.manager.RegisterCommand("simLoadGeometry", &loadGeometry);
    desk.manager.RegisterCommand("simLoadLayoutToPos", &loadToPos);
    Connect(desk.worldSelection.GetResourceAddedEvent(), this, &LoadGeometry::OnAdded, &client);
    Connect(desk.manager.GetWarningEvent(), this, &LoadGeometry::OnWarning, &client);
    Connect(desk.manager.GetCommandEvent(), this, &LoadGeometry::OnStarted, &client);
  }
  ~LoadGeometry() override { rGeoReader::FlushManager(); }
  // Clears only lastError, so that the text belongs to this drop; added, warnings and checks are
  // left to the caller.
  bool Drop(const std::string& path, const rVector& point) {
    desk.lastError.clear();
    return desk.manager.Execute("simLoadGeometry", 0,
                                new rTEventParam2<const rUri&, const rVector&>(rUri::FromLocalPath(path.c_str()), point));
  }
  void OnAdded(rSimResource* r) { added.push_back(r->GetName()); }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  // The event reports other commands too; comparing addresses counts only the desk's own check
  // command.
  void OnStarted(rCommand* c) {
    if (c == &desk.check) ++checks;
  }
  // Sums the poly meshes directly in the node's container. Other kinds of set are skipped, and a
  // node without a container yields 0.
  static int PointsOf(rSimNode* n) {
    int points = 0;
    if (rGeoContainer* c = n->Visualization()->GetGeoContainer())
      for (int i = 0; i < c->Count(); ++i)
        if (auto* m = dynamic_cast<rPolyMesh*>(c->GetSet(i))) points += m->PointCount();
    return points;
  }
  static int InterfaceCount(rSimNode* n) {
    int count = 0;
    for (rSimInterface* i = n->IterateInterfaces(nullptr); i; i = n->IterateInterfaces(i)) ++count;
    return count;
  }

  // Declared first and so destroyed last: the folder outlives the desk and the commands that work
  // with its files.
  zstest::TempDir tmp;
  layoutfx::Desk desk;
  rLoadGeometryAsResourceCommand loadGeometry;
  rLoadLayoutToPosCommand loadToPos;
  rEventClient client;
  std::vector<std::string> added, warnings;
  int checks = 0;
};

TEST_F(LoadGeometry, EachFormatBecomesAPlugAndPlayComponentAtTheDropPoint) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"part.stl", LoadGeoTetraStl()},
      {"binary.stl", LoadGeoTetraBinaryStl()},
      {"part.obj", kLoadGeoTetraObj},
      {"part.gltf", LoadGeoTetraGltf()},
  };
  const rVector point(1500.0, -250.0, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each format from an empty world, so that TopCount is 1 and GetFirstChild is the new
    // part.
    desk.sim.ClearWorld();
    added.clear();
    const std::string file = tmp / c.name;
    zstest::WriteFile(file, c.bytes);
    ASSERT_TRUE(Drop(file, point)) << desk.lastError;
    // Warnings are not cleared between formats, so one warning fails this case and those after it.
    // front() is evaluated only on failure, when the list is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(desk.TopCount(), 1);
    rSimNode* part = desk.World()->GetFirstChild();
    EXPECT_STREQ(part->GetName(), c.name);
    EXPECT_EQ(added, std::vector<std::string>{c.name});
    EXPECT_EQ(desk.resourceSelection.GetNode(0), part);
    const rMatrix m = part->Transform()->GetLocalMatrix();
    EXPECT_EQ(m.GetP(), point);
    rMatrix unturned;
    unturned.SetPosition(point);
    // Zero tolerances demand an exact match: the drop moves the part but adds no rotation or
    // scale.
    EXPECT_TRUE(m.Equals(unturned, 0.0, 0.0));
    // The STL files spell out 4 * 3 = 12 corners, so a count of 4 shows that equal corners were
    // merged.
    EXPECT_EQ(PointsOf(part), 4);

    // The feature tree: the geometry, with the mount frame under it.
    auto* geo = dynamic_cast<rGeoFeature*>(part->Class()->GetFeatureTree());
    ASSERT_NE(geo, nullptr);
    EXPECT_TRUE(geo->IsLoaded());
    EXPECT_EQ(geo->GetFileUri(), rUri::FromLocalPath(file.c_str()));
    auto* mount = dynamic_cast<rFrameFeature*>(part->Class()->FindFrameFeature("MountFrame"));
    ASSERT_NE(mount, nullptr);

    // One interface, one section framed by the mount frame, one hierarchy
    // field that hangs this component under another.
    ASSERT_EQ(InterfaceCount(part), 1);
    rSimInterface* face = part->IterateInterfaces(nullptr);
    EXPECT_STREQ(face->GetName(), "PlugPlayInterface");
    EXPECT_TRUE(face->TestFlag(rFunctionality::FlagOn));
    EXPECT_NE(face->GetId(), 0);
    ASSERT_EQ(face->SectionCount(), 1);
    rSimInterfaceSection* section = face->GetSection(0);
    EXPECT_EQ(section->GetFrameFeature(), mount);
    ASSERT_EQ(section->FieldCount(), 1);
    auto* field = dynamic_cast<rSimHierarchyField*>(section->GetField(0));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->GetMount());
    EXPECT_EQ(field->GetNode(), part);
    EXPECT_EQ(field->GetFrameFeature(), mount);
    EXPECT_TRUE(part->IsFinalized());
  }
}

TEST_F(LoadGeometry, TheSecondDropOfAFileIsRenamedAndTheComponentSavesAndLoadsWhole) {
  const std::string file = tmp / "part.stl";
  zstest::WriteFile(file, LoadGeoTetraStl());
  ASSERT_TRUE(Drop(file, rVector(0.0)));
  ASSERT_TRUE(Drop(file, rVector(0.0, 3000.0, 0.0)));
  ASSERT_EQ(desk.TopCount(), 2);
  rSimNode* first = desk.World()->GetFirstChild();
  rSimNode* second = first->GetNextSibling();
  EXPECT_STREQ(first->GetName(), "part.stl");
  EXPECT_STRNE(second->GetName(), "part.stl");  // the name check ran
  // The check runs once per drop, even for the first, whose name was free.
  EXPECT_EQ(checks, 2);
  // OnAdded stores the name at the moment of the event. Finding the final name there shows that
  // renaming comes before the announcement.
  EXPECT_EQ(added, (std::vector<std::string>{"part.stl", std::string(second->GetName())}));

  // Written as a component file and loaded again: the meshes travel inline
  // and the section finds its frame by name.
  const std::string saved = tmp / "part.rsc";
  // The text must be taken before ClearWorld, after which first and second may no longer be used.
  zstest::WriteFile(saved, layoutfx::ComponentText(first));
  std::remove(file.c_str());  // the geometry file is no longer needed
  desk.sim.ClearWorld();
  ASSERT_TRUE(desk.manager.Execute("simLoadLayoutToPos", 0,
                                   new rTEventParam2<const rUri&, const rVector&>(rUri::FromLocalPath(saved.c_str()),
                                                                                  rVector(7.0, 0.0, 0.0))))
      << desk.lastError;
  rSimNode* back = desk.World()->GetFirstChild();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PointsOf(back), 4);
  ASSERT_EQ(InterfaceCount(back), 1);
  rSimInterfaceSection* section = back->IterateInterfaces(nullptr)->GetSection(0);
  ASSERT_NE(section->GetFrameFeature(), nullptr);
  EXPECT_EQ(section->GetFrameFeature()->GetName().Str(), "MountFrame");
  auto* field = dynamic_cast<rSimHierarchyField*>(section->GetField(0));
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->GetMount());
  // The field must point to the newly loaded component, not to the node it was saved from.
  EXPECT_EQ(field->GetNode(), back);
}

TEST_F(LoadGeometry, AFileThatIsNoGeometryLeavesEverythingAsItWas) {
  const std::string good = tmp / "kept.stl";
  zstest::WriteFile(good, LoadGeoTetraStl());
  ASSERT_TRUE(Drop(good, rVector(0.0)));
  rSimNode* kept = desk.World()->GetFirstChild();
  // Forgets the successful drop, so that the empty list and zero count below speak only of the
  // refused files.
  added.clear();
  checks = 0;
  const std::string before = desk.LayoutText();
  // The folder bears a geometry's extension, so the name alone cannot decide the case.
  std::filesystem::create_directory(tmp.Path() / "folder.stl");
  struct Case {
    const char* what;
    std::string path;
  };
  // The order matters, since the first two files are written by index below. The device never
  // reaches an end, so a reader that waited for one would hang.
  const Case cases[] = {
      {"text", tmp / "notes.txt"},
      {"NaN coordinates", tmp / "nan.obj"},
      {"a folder", tmp / "folder.stl"},
      {"a device", "/dev/zero"},
  };
  zstest::WriteFile(cases[0].path, "Notes on the cell, not a geometry.\n");
  // Apart from the nan this is a well-formed OBJ with three points and one face, so the coordinate
  // alone must cause the refusal.
  zstest::WriteFile(cases[1].path, "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    warnings.clear();
    // The result is not checked; the case is judged by the single warning and the unchanged state.
    Drop(c.path, rVector(500.0, 500.0, 0.0));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "File not recognized as a geometry");
    EXPECT_EQ(desk.TopCount(), 1);
    // Comparing the whole layout text also catches changes inside the kept component, which the
    // count above would miss.
    EXPECT_EQ(desk.LayoutText(), before);
    EXPECT_EQ(desk.resourceSelection.GetNode(0), kept);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(checks, 0);
  }
}

}  // namespace
