// Geometry files through the import and export library: the formats read
// into polygon meshes, what a hostile file gets (a refusal naming the file,
// never a hang or a read outside its folder), the cache, and the writers the
// layout geometry export offers, each checked by reading its file back.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubemesh.h"
#include "peakmemory.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rmemdebug.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rprogresscontext.h"
#include "rt/rtcmdevent.h"
#include "service/rfeatures.h"
#include "service/rgeoreader.h"
#include "testsupport.h"

namespace {

// The eight corners of the box 0..10 x 0..20 x 0..30 and its twelve
// triangles, outward.
const double kGeoCorner[8][3] = {{0, 0, 0},   {10, 0, 0},  {0, 20, 0},  {10, 20, 0},
                                 {0, 0, 30},  {10, 0, 30}, {0, 20, 30}, {10, 20, 30}};
const int kGeoTriangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                  {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};

std::string GeoAsciiStl(const char* firstX = nullptr) {
  std::string s = "solid box\n";
  bool first = true;
  for (const auto& t : kGeoTriangles) {
    s += " facet normal 0 0 0\n  outer loop\n";
    for (int i : t) {
      std::string x = std::to_string(kGeoCorner[i][0]);
      if (first && firstX) x = firstX;
      first = false;
      s += "   vertex " + x + " " + std::to_string(kGeoCorner[i][1]) + " " + std::to_string(kGeoCorner[i][2]) + "\n";
    }
    s += "  endloop\n endfacet\n";
  }
  return s + "endsolid box\n";
}

void GeoPutFloat(std::string& s, float f) { s.append(reinterpret_cast<const char*>(&f), 4); }
void GeoPutU32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// countField: the facet count the header claims (the real count when 0).
std::string GeoBinaryStl(std::uint32_t countField = 0) {
  std::string s(80, ' ');
  GeoPutU32(s, countField ? countField : 12u);
  for (const auto& t : kGeoTriangles) {
    for (int k = 0; k < 3; ++k) GeoPutFloat(s, 0.0f);
    for (int i : t)
      for (int k = 0; k < 3; ++k) GeoPutFloat(s, float(kGeoCorner[i][k]));
    s.append(2, '\0');
  }
  return s;
}

// The same box with its six faces as quads.
std::string GeoObj(const std::string& head = "") {
  std::string s = head;
  for (const auto& c : kGeoCorner)
    s += "v " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  s += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  return s;
}

// One triangle in a buffer file beside the document, placed by its node at
// x + 100.
std::string GeoGltf(const char* bufferUri) {
  return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"mesh":0,"translation":[100,0,0]}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":4}]}],
"buffers":[{"uri":")") + bufferUri + R"(","byteLength":36}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,0]}]})";
}

std::string GeoTriangleBuffer() {
  std::string s;
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f}) GeoPutFloat(s, f);
  return s;
}

std::string GeoPly() {
  std::string s = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 12\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& c : kGeoCorner)
    s += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  for (const auto& t : kGeoTriangles)
    s += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  return s;
}

struct GeoCounts {
  int meshes = 0, points = 0, polygons = 0;
  rBBox box;
};

GeoCounts GeoCount(const rGeoContainer& c) {
  GeoCounts n;
  for (int i = 0; i < c.Count(); ++i)
    if (auto* m = dynamic_cast<const rPolyMesh*>(c.GetSet(i))) {
      ++n.meshes;
      n.points += m->PointCount();
      n.polygons += m->PolygonCount();
      for (const rPolyPoint* p : m->Points()) n.box.Add(p->position);
    }
  return n;
}

rUri GeoUri(const std::string& path) { return rUri::FromLocalPath(rString(path.c_str())); }

class GeoReaderTest : public ::testing::Test {
protected:
  void SetUp() override { rGeoReader::FlushManager(); }
  void TearDown() override { rGeoReader::FlushManager(); }
  std::string Put(const char* name, const std::string& bytes) {
    const std::string path = tmp / name;
    zstest::WriteFile(path, bytes);
    return path;
  }
  zstest::TempDir tmp;
};

TEST_F(GeoReaderTest, ReadsEachFormatIntoMeshesWithSharedPoints) {
  Put("tri.bin", GeoTriangleBuffer());
  // A material statement before any material: the import library would
  // crash on it, so the library is passed over.
  Put("early.mtl", "# made by hand\nmap_Kd steel.png\nnewmtl steel\n");
  struct Case {
    const char* name;
    std::string bytes;
    int points, polygons;
    rBBox box;
  };
  const rBBox box(rVector(0, 0, 0), rVector(10, 20, 30));
  const Case cases[] = {
      {"part.stl", GeoAsciiStl(), 8, 12, box},
      {"binary.stl", GeoBinaryStl(), 8, 12, box},
      // Quads stay quads; the material library it names is missing.
      {"part.obj", GeoObj("mtllib part.mtl\nusemtl steel\n"), 8, 6, box},
      {"early.obj", GeoObj("mtllib early.mtl\nusemtl steel\n"), 8, 6, box},
      {"part.ply", GeoPly(), 8, 12, box},
      // The buffer beside it, the node's placement applied.
      {"part.gltf", GeoGltf("tri.bin"), 3, 1, rBBox(rVector(100, 0, 0), rVector(101, 2, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rGeoContainer read;
    ASSERT_NO_THROW(rGeoReader::ReadFile(GeoUri(Put(c.name, c.bytes)), read));
    const GeoCounts n = GeoCount(read);
    EXPECT_EQ(n.meshes, read.Count());
    EXPECT_EQ(n.points, c.points);
    EXPECT_EQ(n.polygons, c.polygons);
    EXPECT_EQ(n.box, c.box);
    // Every polygon faces out of the closed box: its normal points away
    // from the centre.
    if (c.polygons == 12 || c.polygons == 6)
      for (int i = 0; i < read.Count(); ++i)
        for (const rPolygon* p : static_cast<rPolyMesh*>(read.GetSet(i))->Polygons()) {
          const rVector toFace = p->GetVertex(0)->GetPoint()->position - rVector(5, 10, 15);
          EXPECT_GT(p->GetNormal().Dot(toFace), 0.0);
        }
  }
}

// An OBJ material library goes to the import library only when nothing but
// comments stands before its first "newmtl", its lines split where that
// library splits them: a form feed or a NUL byte ends a comment there, so a
// statement behind one stands before any material.
TEST_F(GeoReaderTest, MaterialLibraryLinesEndWhereTheImportLibraryEndsThem) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string text;
    bool opens;
  };
  const Case cases[] = {
      {"newline", "# c\nnewmtl grey\nmap_Kd grey.png\n", true},
      {"statement first", "# c\nmap_Kd grey.png\nnewmtl grey\n", false},
      {"carriage return", "# c\rmap_Kd grey.png\rnewmtl grey\r", false},
      {"carriage return, newline", "# c\r\n\r\n  newmtl grey\r\nKd 1 1 1\r\n", true},
      {"form feed in a comment", "# c\fmap_Kd grey.png\nnewmtl grey\n", false},
      {"NUL in a comment", "# c\0map_Kd grey.png\nnewmtl grey\n"s, false},
      {"form feed after a comment", "# c\f\nnewmtl grey\fKd 1 1 1\n", true},
      {"NUL after a comment", "# c\0\nnewmtl grey\0Kd 1 1 1\n"s, true},
      {"form feed in newmtl", "newmtl\fgrey\n", false},
      {"comments only", "# c\f# d\0\n"s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rGeoReader::MaterialLibraryOpensWithMaterial(c.text), c.opens);
    // The OBJ that names it reads, with or without its materials.
    Put("m.mtl", c.text);
    rGeoReader::FlushManager();
    rGeoContainer read;
    ASSERT_NO_THROW(rGeoReader::ReadFile(GeoUri(Put("m.obj", GeoObj("mtllib m.mtl\nusemtl grey\n"))), read));
    EXPECT_EQ(GeoCount(read).polygons, 6);
  }
}

// The PLY header's lines are judged as the import library's line reader
// splits them: a line end byte that follows another makes it skip up to the
// next "\n", so an "end_header" right behind two line end bytes is not seen
// there, and the file is refused at once rather than looping in the helper
// until its processor bound. Headers whose lines end in "\r\n" or "\n\n"
// still read.
TEST_F(GeoReaderTest, PlyHeaderLinesEndWhereTheImportLibraryEndsThem) {
  struct Case {
    const char* before;  // the bytes that end the line before "end_header"
    bool reads;
  };
  const Case cases[] = {
      {"\n", true}, {"\r\n", true}, {"\n\n", true}, {"\r\r\n", true},
      {"\n\r", false}, {"\r\r", false}, {"\n\f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.before)));
    std::string ply = GeoPly();
    ply.replace(ply.find("\nend_header"), 1, c.before);
    const rUri uri = GeoUri(Put("header.ply", ply));
    rGeoReader::FlushManager();
    rGeoContainer read;
    try {
      rGeoReader::ReadFile(uri, read);
      EXPECT_TRUE(c.reads);
      EXPECT_EQ(GeoCount(read).polygons, 12);
    } catch (const rMessage& m) {
      EXPECT_FALSE(c.reads) << m.GetError().Str();
      EXPECT_NE(m.GetError().Str().find(": a PLY header without end_header"), std::string::npos) << m.GetError().Str();
    }
  }
}

// A COLLADA file whose nodes place the one below them twice, levels deep:
// one mesh placed 2^levels times, a triangle, or with side > 0 a grid of
// side x side squares in two triangles each.
std::string GeoDoubledNodes(int levels, int side = 0) {
  std::string points = "0 0 0 1 0 0 0 1 0", corners = "0 1 2";
  int pointCount = 3, triangles = 1;
  if (side > 0) {
    points.clear();
    corners.clear();
    for (int y = 0; y <= side; ++y)
      for (int x = 0; x <= side; ++x) points += std::to_string(x) + " " + std::to_string(y) + " 0 ";
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
        for (int i : {a, b, d, a, d, c}) corners += std::to_string(i) + " ";
      }
    pointCount = (side + 1) * (side + 1);
    triangles = 2 * side * side;
  }
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
      "<library_geometries><geometry id=\"tri\"><mesh>\n"
      "<source id=\"pos\"><float_array id=\"posa\" count=\"" + std::to_string(3 * pointCount) + "\">" + points +
      "</float_array><technique_common><accessor source=\"#posa\" count=\"" + std::to_string(pointCount) +
      "\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
      "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
      "<vertices id=\"vtx\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n"
      "<triangles count=\"" + std::to_string(triangles) +
      "\"><input semantic=\"VERTEX\" source=\"#vtx\" offset=\"0\"/><p>" + corners + "</p></triangles>\n"
      "</mesh></geometry></library_geometries>\n<library_nodes>\n"
      "<node id=\"n0\"><instance_geometry url=\"#tri\"/></node>\n";
  for (int k = 1; k <= levels; ++k) {
    const std::string below = "#n" + std::to_string(k - 1), step = std::to_string(1 << k);
    s += "<node id=\"n" + std::to_string(k) + "\"><node><instance_node url=\"" + below +
         "\"/></node><node><translate>" + step + " 0 0</translate><instance_node url=\"" + below +
         "\"/></node></node>\n";
  }
  s += "</library_nodes>\n<library_visual_scenes><visual_scene id=\"scene\"><node id=\"top\"><instance_node url=\"#n" +
       std::to_string(levels) +
       "\"/></node></visual_scene></library_visual_scenes>\n"
       "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
  return s;
}

// Every placement of a mesh becomes a mesh of its own: what they take
// together, in the cache and in the caller's copy, is counted against the
// one memory budget of the operation before any is made, so a file of a few
// kilobytes that places one mesh 4 096 times is refused at once, with the
// process holding no more than it did, not built until the memory runs out.
TEST_F(GeoReaderTest, PlacementsOfOneMeshCountTogetherAgainstTheMemoryBudget) {
  rBuildBudget::SetLimit(0);
  const rUri four = GeoUri(Put("four.dae", GeoDoubledNodes(2)));
  rGeoContainer read;
  rGeoReader::ReadFile(four, read);
  ASSERT_EQ(GeoCount(read).meshes, 4);
  EXPECT_EQ(GeoCount(read).polygons, 4);
  EXPECT_EQ(GeoCount(read).box.GetMax().x, 7.0);

  // Each placement of the grid takes about 170 KB, 4 096 of them about
  // 700 MB: one copy fits an eighth of most machines' memory, the two the
  // read keeps do not fit the budget, and the view's and node's copies
  // would come on top.
  const std::string bytes = GeoDoubledNodes(12, 11);
  EXPECT_LT(bytes.size(), std::size_t(16) << 10);
  const rUri many = GeoUri(Put("many.dae", bytes));
  rGeoContainer refused;
  const std::int64_t before = std::int64_t(rMemDebug::BytesInUse());
  zstest::PeakMemory peak;
  try {
    rGeoReader::ReadFile(many, refused);
    ADD_FAILURE() << "read";
  } catch (const rMessage& m) {
    const std::string limit = std::to_string(rBuildBudget::Limit() >> 20);
    EXPECT_NE(m.GetError().Str().find(many.GetString().Str() + ": its meshes as placed need more than " + limit +
                                      " MB of memory"),
              std::string::npos)
        << m.GetError().Str();
  }
  EXPECT_LT(peak.Peak(), std::int64_t(64) << 20);
  EXPECT_LT(std::int64_t(rMemDebug::BytesInUse()) - before, std::int64_t(1) << 20);
  EXPECT_EQ(refused.Count(), 0);
  EXPECT_EQ(rGeoReader::GetCacheCount(), 1);

  // Within an operation the read shares its budget: what the operation
  // already holds leaves less room for the meshes. Room for the four
  // triangles alone, not beside 8 MB held.
  rGeoReader::FlushManager();
  rBuildBudget::SetLimit(std::int64_t(8) << 20);
  struct Restore {
    ~Restore() { rBuildBudget::SetLimit(0); }
  } restore;
  rGeoContainer fits;
  ASSERT_NO_THROW(rGeoReader::ReadFile(four, fits));
  EXPECT_EQ(GeoCount(fits).meshes, 4);
  rGeoReader::FlushManager();
  rBuildBudget::Scope operation;
  std::vector<char> held(std::size_t(8) << 20, 1);
  rGeoContainer crowded;
  EXPECT_THROW(rGeoReader::ReadFile(four, crowded), rMessage);
  EXPECT_EQ(crowded.Count(), 0);
  EXPECT_EQ(rGeoReader::GetCacheCount(), 0);
}

// While the import helper works, the read reports the current operation's
// progress again in short turns (what lets a window repaint and take its
// input); a file the helper takes a while on (tens of megabytes of
// comments before one triangle) gets reports between the start and the end.
TEST_F(GeoReaderTest, TheReadReportsProgressWhileTheHelperWorks) {
  rProgressContext context;
  context.MakeCurrent();
  struct Reports : rEventClient {
    void On(double f, const rString&) { (f > 1.0 ? ended : f < 0.0 ? started : between)++; }
    int started = 0, between = 0, ended = 0;
  } reports;
  Connect(context.GetProgressEvent(), &reports, &Reports::On, &reports);
  std::string obj;
  const std::string comment = "# " + std::string(78, 'c') + "\n";
  while (obj.size() < (std::size_t(64) << 20)) obj += comment;
  obj += "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  rGeoContainer read;
  rGeoReader::ReadFile(GeoUri(Put("commented.obj", obj)), read);
  EXPECT_EQ(GeoCount(read).polygons, 1);
  EXPECT_EQ(reports.ended, 1);
  // Opened once, said again at least once while the helper worked.
  EXPECT_GE(reports.started, 2);
  EXPECT_EQ(context.GetDepth(), 0);
}

TEST_F(GeoReaderTest, AGeometryInsideAnArchiveReadsLikeAFile) {
  // A zip written by the foundation itself: one entry "geo/part.stl".
  const std::string zip = tmp / "pack.zip";
  {
    std::unique_ptr<rStream> s(rUri((GeoUri(zip).GetString() + "#geo/part.stl").c_str()).Open(15));
    ASSERT_TRUE(s->Assert()) << s->GetErrorText().Str();
    const std::string stl = GeoBinaryStl();
    s->WriteBytes(stl.data(), stl.size());
  }
  rGeoContainer read;
  ASSERT_NO_THROW(rGeoReader::ReadFile(rUri((GeoUri(zip).GetString() + "#geo/part.stl").c_str()), read));
  EXPECT_EQ(GeoCount(read).points, 8);

  // A document and the buffer it names, both entries: the buffer is found
  // beside the document inside the archive.
  for (const auto& [entry, bytes] : {std::pair<std::string, std::string>{"geo/tri.gltf", GeoGltf("data/tri.bin")},
                                     std::pair<std::string, std::string>{"geo/data/tri.bin", GeoTriangleBuffer()}}) {
    std::unique_ptr<rStream> s(rUri((GeoUri(zip).GetString() + "#" + entry.c_str()).c_str()).Open(15));
    ASSERT_TRUE(s->Assert()) << s->GetErrorText().Str();
    s->WriteBytes(bytes.data(), bytes.size());
  }
  rGeoContainer gltf;
  ASSERT_NO_THROW(rGeoReader::ReadFile(rUri((GeoUri(zip).GetString() + "#geo/tri.gltf").c_str()), gltf));
  EXPECT_EQ(GeoCount(gltf).box, rBBox(rVector(100, 0, 0), rVector(101, 2, 0)));
}

TEST_F(GeoReaderTest, HostileFilesAreRefusedWithAMessageNamingThem) {
  std::string nanStl = GeoAsciiStl("nan");
  std::string infObj = GeoObj();
  infObj.replace(infObj.find("v 0.000000"), 10, "v 1e999");
  const std::string folder = tmp / "folder.stl";
  std::filesystem::create_directory(folder);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"not a geometry", Put("notes.stl", "These are notes, not a solid.\n")},
      {"plain text", Put("notes.txt", "Just some words.\n")},
      {"NaN coordinate", Put("nan.stl", nanStl)},
      {"infinite coordinate", Put("inf.obj", infObj)},
      // The header claims four billion facets in a file of one.
      {"huge face count", Put("huge.stl", GeoBinaryStl(0xFFFFFFFFu).substr(0, 84 + 50))},
      {"corner index out of range", Put("index.ply", [] {
         std::string s = GeoPly();
         s.replace(s.rfind("3 1 7 5"), 7, "3 1 7 9");
         return s;
       }())},
      {"only lines", Put("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n")},
      // A header that never ends (the import library loops on some).
      {"PLY header without end_header", Put("open.ply", [] {
         std::string s = GeoPly();
         s.erase(s.find("end_header"), 10);
         return s;
       }())},
      // The library takes any first line that begins with "ply" as a PLY's
      // (here one a fuzzer wrote), in any case and after a line end.
      {"PLY first line longer than ply, no end_header",
       Put("loop.ply", "ply\"POSITION\"\nformat ascii 1.0\nelementgltf\n{\"asset\": 1}\n")},
      {"PLY in capitals after a line end, no end_header",
       Put("caps.ply", "\r\nPLY\nformat ascii 1.0\nelement vertex 1\nproperty float x\n0\n")},
      {"a folder", folder},
      {"a device", "/dev/zero"},
      {"missing", tmp / "absent.stl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rGeoContainer read;
    const rUri uri = GeoUri(c.path);
    try {
      rGeoReader::ReadFile(uri, read);
      ADD_FAILURE() << "read";
    } catch (const rMessage& m) {
      EXPECT_EQ(m.GetText().Str(), "File not recognized as a geometry");
      EXPECT_NE(m.GetError().Str().find(uri.GetString().Str()), std::string::npos) << m.GetError().Str();
    }
    EXPECT_EQ(read.Count(), 0);
  }
}

// Files the import library crashes on (kept among the fuzz findings: the
// first line names the extension, the rest is the file): each is refused
// with its reason, and the reader goes on reading. The short binary one is
// a PLY to the library (a NUL line end, then "ply") whose header never ends.
TEST_F(GeoReaderTest, FilesTheImportLibraryCrashesOnAreRefusedAndReadingGoesOn) {
  struct Case {
    const char* finding;
    const char* reason;
  };
  const Case cases[] = {
      {"obj-names-itself-as-material-library", "the import library failed on it (signal "},
      {"short-binary-ghtfply", "a PLY header without end_header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding);
    const std::string data = zstest::ReadFile(zstest::DataPath(std::string("fuzz/geometry/") + c.finding));
    const std::size_t line = data.find('\n');
    ASSERT_NE(line, std::string::npos);
    // Under the name it gives itself, as found.
    const std::string folder = tmp / c.finding;
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/model." + data.substr(0, line);
    zstest::WriteFile(path, data.substr(line + 1));
    rGeoContainer read;
    const rUri uri = GeoUri(path);
    for (int again = 0; again < 2; ++again) {  // nothing of it is kept
      try {
        rGeoReader::ReadFile(uri, read);
        ADD_FAILURE() << "read";
      } catch (const rMessage& m) {
        EXPECT_EQ(m.GetText().Str(), "File not recognized as a geometry");
        const std::string why = m.GetError().Str();
        EXPECT_NE(why.find(uri.GetString().Str() + ": " + c.reason), std::string::npos) << why;
      }
    }
    EXPECT_EQ(read.Count(), 0);
    // A good file reads as ever.
    rGeoContainer box;
    rGeoReader::ReadFile(GeoUri(Put("box.stl", GeoAsciiStl())), box);
    EXPECT_EQ(GeoCount(box).polygons, 12);
  }
}

TEST_F(GeoReaderTest, SideFilesComeOnlyFromBelowTheFilesFolder) {
  // Names that lead out of the folder, to a device or to a FIFO must be
  // passed over (a reader that followed them would read the wrong file or
  // block forever); the geometry itself still loads.
  const std::string fifo = tmp / "pipe.mtl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(tmp.Path() / "inner");
  Put("outside.bin", GeoTriangleBuffer());
  const std::string obj =
      Put("inner/part.obj", GeoObj("mtllib /dev/zero\nmtllib ../pipe.mtl\nmtllib pipe.mtl\nmtllib ../outside.mtl\n"));
  rGeoContainer read;
  ASSERT_NO_THROW(rGeoReader::ReadFile(GeoUri(obj), read));
  EXPECT_EQ(GeoCount(read).polygons, 6);

  // A buffer outside the folder is not there for the document.
  const std::string gltf = Put("inner/part.gltf", GeoGltf("../outside.bin"));
  rGeoContainer none;
  EXPECT_THROW(rGeoReader::ReadFile(GeoUri(gltf), none), rMessage);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(GeoReaderTest, TheCacheKeepsFilesByTheirBytes) {
  const std::string stl = Put("cached.stl", GeoBinaryStl());
  rGeoContainer first, second;
  rGeoReader::ReadFile(GeoUri(stl), first);
  rGeoReader::ReadFile(GeoUri(stl), second);
  EXPECT_EQ(rGeoReader::GetCacheCount(), 1);
  EXPECT_EQ(GeoCount(second).points, 8);
  EXPECT_NE(first.GetSet(0), second.GetSet(0));  // each read gets its own meshes

  // The file changes under the same name: the new content is read.
  Put("cached.stl", GeoAsciiStl("-5"));
  rGeoContainer changed;
  rGeoReader::ReadFile(GeoUri(stl), changed);
  EXPECT_EQ(GeoCount(changed).box.GetMin().x, -5.0);
  EXPECT_EQ(rGeoReader::GetCacheCount(), 1);

  // A file that names others is read anew each time.
  Put("tri.bin", GeoTriangleBuffer());
  rGeoContainer gltf;
  rGeoReader::ReadFile(GeoUri(Put("part.gltf", GeoGltf("tri.bin"))), gltf);
  EXPECT_EQ(rGeoReader::GetCacheCount(), 1);

  rGeoReader::FlushManager();
  EXPECT_EQ(rGeoReader::GetCacheCount(), 0);
}

TEST_F(GeoReaderTest, AGeometryFeatureTakesTheFileOrStaysAsItWas) {
  rGeoFeature feature;
  feature.AddMesh(zstest::QuadBox(5.0));
  const std::string bad = Put("bad.stl", "nothing here");
  EXPECT_THROW(feature.ReadGeometry(GeoUri(bad)), rMessage);
  EXPECT_FALSE(feature.IsLoaded());
  EXPECT_EQ(feature.GetGeometry().Count(), 1);
  EXPECT_TRUE(feature.GetFileUri().GetString().IsEmpty());

  const rUri good = GeoUri(Put("good.stl", GeoAsciiStl()));
  feature.ReadGeometry(good);
  EXPECT_TRUE(feature.IsLoaded());
  EXPECT_EQ(feature.GetFileUri(), good);
  EXPECT_EQ(GeoCount(feature.GetGeometry()).polygons, 12);  // the box was replaced
  rGeoFeature copy(feature);
  EXPECT_TRUE(copy.IsLoaded());
  EXPECT_EQ(copy.GetFileUri(), good);
}

TEST_F(GeoReaderTest, EveryWriterWritesWhatReadsBack) {
  const rString all = rGeoReader::GetAllWriterFilters();
  ASSERT_GT(rGeoReader::GetWriterCount(), 0);
  EXPECT_TRUE(all.StartsWith("STL (*.stl)|*.stl|")) << all.Str();
  EXPECT_EQ(rGeoReader::FindWriterForFilter("No such format (*.x)|*.x"), nullptr);
  EXPECT_EQ(rGeoReader::FindWriterForFilter(""), nullptr);

  rGeometry geometry;
  // Off the origin on every axis, so a file read back turned or mirrored shows.
  geometry.AllocContainer()->AddSet(zstest::QuadBox(5.0, rVector(1000.0, 200.0, 300.0)), true);
  auto* lines = new rLineSet();  // lines never reach the file
  lines->NewLine(lines->AddPoint(rVector(-500.0)), lines->AddPoint(rVector(500.0)));
  geometry.GetContainer()->AddSet(lines, true);

  for (int i = 0; i < rGeoReader::GetWriterCount(); ++i) {
    rGeoReader* writer = rGeoReader::GetWriter(i);
    SCOPED_TRACE(writer->GetFilter().Str());
    EXPECT_EQ(rGeoReader::FindWriterForFilter(writer->GetFilter().c_str()), writer);
    EXPECT_NE(all.Pos(writer->GetFilter().c_str()), -1);
    rMemoryStream out;
    ASSERT_TRUE(writer->Write(&out, &geometry)) << out.GetErrorText().Str();
    const std::string path = tmp / ("back." + std::string(writer->GetExtension().c_str()));
    zstest::WriteFile(path, out.GetText());
    rGeoContainer back;
    ASSERT_NO_THROW(rGeoReader::ReadFile(GeoUri(path), back));
    const GeoCounts n = GeoCount(back);
    EXPECT_EQ(n.points, 8);
    const rVector lo = n.box.GetMin(), hi = n.box.GetMax();
    const std::array<std::array<double, 3>, 3> axes = {{{lo.x, hi.x, 1000.0}, {lo.y, hi.y, 200.0}, {lo.z, hi.z, 300.0}}};
    for (const auto& [min, max, centre] : axes) {
      EXPECT_NEAR(min, centre - 5.0, 1e-3);
      EXPECT_NEAR(max, centre + 5.0, 1e-3);
    }
  }
}

// The open dialog's entries: pairs of description and patterns, the first
// naming every extension the readers take, then one per format.
TEST(GeoReaderFilters, TheOpenDialogOffersEveryFormatTheReadersTake) {
  const std::string text = rGeoReader::GetAllFilters().Str();
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t bar = text.find('|', at);
    parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  ASSERT_GE(parts.size(), 4u) << text;
  ASSERT_EQ(parts.size() % 2, 0u) << text;
  EXPECT_EQ(parts[0].rfind("Geometry Files (", 0), 0u) << parts[0];
  auto patterns = [](const std::string& list) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t semi = std::min(list.find(';', at), list.size());
      out.push_back(list.substr(at, semi - at));
      at = semi + 1;
    }
    return out;
  };
  auto has = [](const std::vector<std::string>& list, const std::string& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  const std::vector<std::string> all = patterns(parts[1]);
  for (std::size_t i = 2; i < parts.size(); i += 2) {
    SCOPED_TRACE(parts[i]);
    EXPECT_NE(parts[i].find(" (*."), std::string::npos);
    for (const std::string& p : patterns(parts[i + 1])) {
      EXPECT_EQ(p.rfind("*.", 0), 0u) << p;
      EXPECT_TRUE(has(all, p)) << p;
    }
  }
  for (const char* ext : {"stl", "obj", "ply", "gltf", "glb", "3ds", "dae"}) EXPECT_TRUE(has(all, std::string("*.") + ext)) << ext;
  // Whatever the geometry export writes, the open dialog offers again.
  for (int i = 0; i < rGeoReader::GetWriterCount(); ++i)
    EXPECT_TRUE(has(all, "*." + rGeoReader::GetWriter(i)->GetExtension().Str())) << rGeoReader::GetWriter(i)->GetName().Str();
  EXPECT_NE(text.find("|STL (*.stl)|*.stl|"), std::string::npos) << text;
}

namespace {

// The facets of an STL file, ASCII or binary: normal and three corners.
struct GeoStlFacet {
  std::array<double, 3> normal;
  std::array<std::array<double, 3>, 3> corners;
};

std::vector<GeoStlFacet> GeoReadStlFacets(const std::string& text) {
  std::vector<GeoStlFacet> out;
  if (text.rfind("solid", 0) == 0) {
    std::istringstream in(text);
    std::string word;
    GeoStlFacet f{};
    int corner = 0;
    while (in >> word) {
      if (word == "normal") {
        in >> f.normal[0] >> f.normal[1] >> f.normal[2];
        corner = 0;
      } else if (word == "vertex" && corner < 3) {
        auto& c = f.corners[std::size_t(corner++)];
        in >> c[0] >> c[1] >> c[2];
      } else if (word == "endfacet") {
        out.push_back(f);
      }
    }
    return out;
  }
  if (text.size() < 84) return out;
  std::uint32_t count = 0;
  std::memcpy(&count, text.data() + 80, 4);
  for (std::uint32_t i = 0; i < count && 84 + 50 * std::size_t(i + 1) <= text.size(); ++i) {
    float v[12];
    std::memcpy(v, text.data() + 84 + 50 * std::size_t(i), sizeof v);
    GeoStlFacet f{};
    for (int k = 0; k < 3; ++k) f.normal[std::size_t(k)] = v[k];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) f.corners[std::size_t(c)][std::size_t(k)] = v[3 + 3 * c + k];
    out.push_back(f);
  }
  return out;
}

}  // namespace

TEST_F(GeoReaderTest, StlFacetNormalsAgreeWithTheirTriangles) {
  // A box of quads sharing its corners (each corner on three faces that
  // turn three ways) and a concave L-shaped face, tilted.
  rGeometry geometry;
  geometry.AllocContainer()->AddSet(zstest::QuadBox(5.0, rVector(100.0, -20.0, 7.0)), true);
  auto* l = new rPolyMesh();
  rPolygon* face = l->NewPolygon();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 5.0}, {5.0, 5.0}, {5.0, 20.0}, {0.0, 20.0}})
    face->AddVertex(l->AddPoint(x, y, 0.3 * x + 0.5 * y));
  l->Update(true);
  geometry.GetContainer()->AddSet(l, true);
  for (const char* filter : {"STL (*.stl)|*.stl", "STL binary (*.stl)|*.stl"}) {
    SCOPED_TRACE(filter);
    rGeoReader* writer = rGeoReader::FindWriterForFilter(filter);
    ASSERT_NE(writer, nullptr);
    rMemoryStream out;
    ASSERT_TRUE(writer->Write(&out, &geometry)) << out.GetErrorText().Str();
    const std::vector<GeoStlFacet> facets = GeoReadStlFacets(out.GetText());
    // Six quads of two triangles, the L of four.
    ASSERT_EQ(facets.size(), 16u);
    double lArea = 0.0;
    int disagree = 0;
    for (const GeoStlFacet& f : facets) {
      const auto& [a, b, c] = f.corners;
      const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      ASSERT_GT(length, 0.0);
      const double along = (n[0] * f.normal[0] + n[1] * f.normal[1] + n[2] * f.normal[2]) / length;
      if (!(along > 0.9999)) ++disagree;
      if (a[0] < 50.0) lArea += length / 2;
    }
    EXPECT_EQ(disagree, 0);
    // The L's triangles cover it, and only it: 175 in the plane, larger on the slope.
    EXPECT_NEAR(lArea, 175.0 * std::sqrt(1.0 + 0.09 + 0.25), 1e-3);
  }
}

TEST_F(GeoReaderTest, AnEmptyGeometryWritesAnEmptyFile) {
  rGeoReader* stl = rGeoReader::FindWriterForFilter("STL (*.stl)|*.stl");
  ASSERT_NE(stl, nullptr);
  rGeometry empty;
  rMemoryStream out;
  ASSERT_TRUE(stl->Write(&out, &empty)) << out.GetErrorText().Str();
  EXPECT_EQ(out.GetText().find("facet"), std::string::npos) << out.GetText();
  EXPECT_NE(out.GetText().find("solid"), std::string::npos) << out.GetText();
}

// The points of the first vertex list (chunk 0x4110) of a 3D Studio file,
// found through the main, editor, object and mesh chunks.
std::vector<rVector> GeoFirst3dsPoints(const std::string& d) {
  auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  std::vector<rVector> points;
  std::size_t at = 0, end = d.size();
  while (at + 6 <= end && points.empty()) {
    const std::uint16_t id = u16(at);
    const std::uint32_t length = u32(at + 2);
    if (length < 6 || at + length > end) break;
    if (id == 0x4D4D || id == 0x3D3D || id == 0x4100 || id == 0x4000) {
      end = at + length;
      at += 6;
      if (id == 0x4000) at = d.find('\0', at) + 1;  // past the object's name
      continue;
    }
    if (id == 0x4110) {
      const int n = u16(at + 6);
      for (int i = 0; i < n && at + 8 + 12 * (i + 1) <= end; ++i) {
        float xyz[3];
        std::memcpy(xyz, d.data() + at + 8 + 12 * i, sizeof xyz);
        points.emplace_back(xyz[0], xyz[1], xyz[2]);
      }
    }
    at += length;
  }
  return points;
}

TEST_F(GeoReaderTest, WriteGeoWritesA3DStudioFileOfThePolygonMeshes) {
  rGeometry geometry;
  geometry.AllocContainer()->AddSet(zstest::QuadBox(5.0, rVector(0.0, 0.0, 100.0)), true);
  rMemoryStream out;
  out.SetBinary(true);
  ASSERT_TRUE(rGeoReader::WriteGeo(&out, &geometry)) << out.GetErrorText().Str();
  // The file keeps the places as they are, z up.
  const std::vector<rVector> points = GeoFirst3dsPoints(out.GetText());
  ASSERT_EQ(points.size(), 8u);
  rBBox box;
  for (const rVector& p : points) box.Add(p);
  EXPECT_EQ(box.GetMin(), rVector(-5.0, -5.0, 95.0));
  EXPECT_EQ(box.GetMax(), rVector(5.0, 5.0, 105.0));
  // And it reads back whole.
  const std::string path = tmp / "box.3ds";
  zstest::WriteFile(path, out.GetText());
  rGeoContainer back;
  ASSERT_NO_THROW(rGeoReader::ReadFile(GeoUri(path), back));
  EXPECT_EQ(GeoCount(back).points, 8);
  EXPECT_FALSE(rGeoReader::WriteGeo(nullptr, &geometry));
}

}  // namespace
