// Material files: the "r3dsmat" chunks read from bytes written out here, a
// library written and read back, refused files, and the application's
// library from its three locations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ruri.h"
#include "messagecollector.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "service/rmatreader.h"
#include "testsupport.h"

namespace {

// Owns the materials a read hands out.
struct MatFileTable {
  rTQTable<rMaterial*> list;
  ~MatFileTable() {
    for (int i = 0; i < list.Count(); ++i) delete list[i];
  }
  rMaterial* operator[](int i) const { return list[i]; }
};

// Little-endian chunk bytes, put together by hand (the reader must not
// depend on the writer to understand a file).
std::string MatFileChunk(std::uint16_t id, const std::string& data) {
  std::string c;
  const auto length = std::uint32_t(data.size() + 6);
  c += char(id & 0xFF);
  c += char(id >> 8);
  for (int i = 0; i < 4; ++i) c += char((length >> (8 * i)) & 0xFF);
  return c + data;
}
std::string MatFileFloat(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((u >> (8 * i)) & 0xFF);
  return s;
}
std::string MatFileRgb24(int r, int g, int b) { return MatFileChunk(0x0011, std::string{char(r), char(g), char(b)}); }
std::string MatFilePercent(int p) { return MatFileChunk(0x0030, std::string{char(p & 0xFF), char(p >> 8)}); }
std::string MatFileText(const char* t) { return std::string(t) + '\0'; }

std::string MatFileOf(const std::string& materials) {
  return MatFileChunk(0x4D4D, MatFileChunk(0x0002, std::string("\3\0\0\0", 4)) + MatFileChunk(0x3D3D, materials));
}

rUri MatFileUri(const std::string& path) { return rUri::FromLocalPath(rString(path)); }

int MatFileRead(const std::string& path, MatFileTable& t, rString* error = nullptr) {
  return rMatReader::ReadMatToList(MatFileUri(path), t.list, error);
}

}  // namespace

TEST(MaterialFile, ReadsTheChunksOfAFileWrittenByHand) {
  zstest::TempDir dir;
  // A texture beside the file, named without folder.
  rBitmap picture(2, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(MatFileUri(dir / "wood.png"), picture, nullptr, nullptr));

  const std::string glass =
      MatFileChunk(0xA000, MatFileText("Glass")) + MatFileChunk(0xA010, MatFileRgb24(51, 102, 255)) +
      // A float colour wins over the 24-bit one beside it.
      MatFileChunk(0xA020, MatFileRgb24(0, 0, 0) +
                               MatFileChunk(0x0010, MatFileFloat(0.25f) + MatFileFloat(0.5f) + MatFileFloat(0.75f))) +
      MatFileChunk(0xA030, MatFileRgb24(255, 255, 255)) + MatFileChunk(0xA040, MatFilePercent(50)) +
      MatFileChunk(0xA050, MatFilePercent(25)) +
      // A chunk of another program is passed over.
      MatFileChunk(0xA087, std::string("\1\0", 2)) +
      MatFileChunk(0xA220, MatFilePercent(100) + MatFileChunk(0xA300, MatFileText("wood.png")));
  const std::string wood = MatFileChunk(0xA000, MatFileText("Wood")) + MatFileChunk(0xA020, MatFileRgb24(200, 100, 0)) +
                           MatFileChunk(0xA200, MatFileChunk(0xA300, MatFileText("wood.png")));
  zstest::WriteFile(dir / "lib.3ds", MatFileOf(MatFileChunk(0xAFFF, glass) + MatFileChunk(0xAFFF, wood)));

  MatFileTable t;
  rString error;
  ASSERT_EQ(MatFileRead(dir / "lib.3ds", t, &error), rMatReader::FileOk) << error.c_str();
  ASSERT_EQ(t.list.Count(), 2);
  const rMaterial& g = *t[0];
  EXPECT_EQ(g.GetName(), "Glass");
  EXPECT_NEAR(g.GetAmbient()[0], 0.2f, 1e-6);
  EXPECT_NEAR(g.GetAmbient()[2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(g.GetDiffuse()[1], 0.5f);
  EXPECT_FLOAT_EQ(g.GetDiffuse()[2], 0.75f);
  EXPECT_FLOAT_EQ(g.GetShininess(), 0.5f);
  EXPECT_FLOAT_EQ(g.GetShininessExponent(), 63.5f);
  // 25 % transparency: opacity 0.75, which is also the diffuse alpha.
  EXPECT_FLOAT_EQ(g.GetOpacity(), 0.75f);
  EXPECT_FLOAT_EQ(g.GetDiffuse()[3], 0.75f);
  EXPECT_EQ(g.GetTransparencyMode(), 1);
  EXPECT_TRUE(g.IsTransparent());
  // The reflection map is the texture projected as an environment.
  ASSERT_NE(g.GetTexture1(), nullptr);
  EXPECT_TRUE(g.IsSphereMap());
  EXPECT_EQ(g.GetTexture1()->GetWidth(), 2);
  EXPECT_TRUE(g.GetTexture1()->GetSourceUri().EndsWith("/wood.png"));

  const rMaterial& w = *t[1];
  EXPECT_EQ(w.GetName(), "Wood");
  EXPECT_FLOAT_EQ(w.GetOpacity(), 1.0f);
  EXPECT_EQ(w.GetTransparencyMode(), 0);
  EXPECT_FALSE(w.IsSphereMap());
  // Both name the same file: it is read once.
  EXPECT_EQ(w.GetTexture1(), g.GetTexture1());
}

TEST(MaterialFile, ALibraryWrittenReadsBackAsItWas) {
  zstest::TempDir dir;
  rBitmap picture(4, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(MatFileUri(dir / "tex.png"), picture, nullptr, nullptr));
  const std::shared_ptr<rBitmap> texture = rBitmapReader::ReadTexture(MatFileUri(dir / "tex.png"));
  ASSERT_NE(texture, nullptr);

  MatFileTable out;
  for (int i = 0; i < 40; ++i) {
    auto* m = new rMaterial(("M" + std::to_string(i)).c_str());
    const float f = float(i) / 40.0f;
    m->SetAmbient(f, 0.1f, 0.2f);
    m->SetDiffuse(0.3f, f, 0.4f);
    m->SetSpecular(0.5f, 0.6f, f);
    m->SetShininess(f);
    m->SetOpacity(0.3f + f / 2);
    m->SetTransparencyMode(i % 2);
    if (i % 5 == 0) m->ShareTexture1(texture);
    // The projection with a texture (0, 10, ...) and without one (7, 14, ...).
    m->SetEnvironmentProjection(i % 10 == 0 || i % 7 == 0);
    out.list.Add(m);
  }
  rMatReader* writer = rMatReader::FindWriter(nullptr, "r3dsmat");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(rMatReader::FindWriter(nullptr, "nosuch"), nullptr);
  rString error;
  ASSERT_EQ(rMatReader::WriteMatFromList(MatFileUri(dir / "lib.3ds"), out.list, writer, &error), rMatReader::FileOk)
      << error.c_str();

  MatFileTable in;
  ASSERT_EQ(MatFileRead(dir / "lib.3ds", in, &error), rMatReader::FileOk) << error.c_str();
  ASSERT_EQ(in.list.Count(), out.list.Count());
  for (int i = 0; i < in.list.Count(); ++i) {
    SCOPED_TRACE(i);
    const rMaterial& a = *out[i];
    const rMaterial& b = *in[i];
    EXPECT_EQ(b.GetName(), a.GetName());
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(b.GetAmbient()[c], a.GetAmbient()[c]);
      EXPECT_FLOAT_EQ(b.GetDiffuse()[c], a.GetDiffuse()[c]);
      EXPECT_FLOAT_EQ(b.GetSpecular()[c], a.GetSpecular()[c]);
    }
    EXPECT_NEAR(b.GetShininess(), a.GetShininess(), 1e-6);
    EXPECT_EQ(b.GetTransparencyMode(), a.GetTransparencyMode());
    // Only a transparent material keeps its opacity.
    EXPECT_NEAR(b.GetOpacity(), a.GetTransparencyMode() ? a.GetOpacity() : 1.0f, 1e-5);
    EXPECT_NEAR(b.GetDiffuse()[3], b.GetOpacity(), 1e-6);
    EXPECT_EQ(b.GetTexture1() != nullptr, a.GetTexture1() != nullptr);
    if (a.GetTexture1()) EXPECT_EQ(b.GetTexture1()->GetSourceUri(), texture->GetSourceUri());
    EXPECT_EQ(b.GetEnvironmentProjection(), a.GetEnvironmentProjection());
    EXPECT_EQ(b.IsSphereMap(), a.IsSphereMap());
  }
}

TEST(MaterialFile, RefusesBrokenFilesAndLeavesTheTableAlone) {
  zstest::TempDir dir;
  const std::string one = MatFileChunk(0xAFFF, MatFileChunk(0xA000, MatFileText("One")));
  std::string longer = MatFileOf(one);
  longer[2] = char(0x7F);  // the main chunk claims more than the file holds
  std::string inner = MatFileOf(one);
  // The material's name chunk claims more than its material holds.
  inner[inner.find("One") - 4] = char(0x40);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut header", std::string("\x4D\x4D\x10", 3)},
      {"not a 3ds file", MatFileChunk(0x1234, "")},
      {"main chunk too long", longer},
      {"inner chunk too long", inner},
      {"length below the header", std::string("\x4D\x4D\x02\0\0\0", 6)},
  };
  MatFileTable t;
  t.list.Add(new rMaterial("Kept"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zstest::WriteFile(dir / "bad.3ds", c.bytes);
    rString error;
    EXPECT_EQ(MatFileRead(dir / "bad.3ds", t, &error), rMatReader::BadFile);
    EXPECT_TRUE(error.StartsWith("Material reader")) << error.c_str();
    EXPECT_EQ(t.list.Count(), 1);
  }
  rString error;
  EXPECT_EQ(MatFileRead(dir / "missing.3ds", t, &error), rMatReader::CannotOpen);
  // A folder is no material file, and is not written over either.
  EXPECT_EQ(MatFileRead(dir.Path().string(), t, &error), rMatReader::CannotOpen);
  EXPECT_EQ(rMatReader::WriteMatFromList(MatFileUri(dir.Path().string()), t.list,
                                         rMatReader::FindWriter(nullptr, "r3dsmat"), &error),
            rMatReader::CannotWrite);
  EXPECT_EQ(rMatReader::WriteMatFromList(MatFileUri(dir / "x.3ds"), t.list, nullptr, &error), rMatReader::NoWriter);
  EXPECT_EQ(t.list.Count(), 1);
}

TEST(MaterialFile, ValuesOutOfRangeAreHeldInRange) {
  zstest::TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string m =
      MatFileChunk(0xA000, MatFileText("Odd")) +
      MatFileChunk(0xA020, MatFileChunk(0x0010, MatFileFloat(nan) + MatFileFloat(7.0f) + MatFileFloat(-2.0f))) +
      MatFileChunk(0xA040, MatFileChunk(0x0031, MatFileFloat(std::numeric_limits<float>::infinity()))) +
      MatFileChunk(0xA050, MatFilePercent(-40)) +
      // A texture by another scheme is never fetched; its name is kept.
      MatFileChunk(0xA200, MatFileChunk(0xA300, MatFileText("http://example.invalid/t.png")));
  // A material without a name is left out.
  const std::string unnamed = MatFileChunk(0xA020, MatFileRgb24(1, 2, 3));
  zstest::WriteFile(dir / "odd.3ds", MatFileOf(MatFileChunk(0xAFFF, m) + MatFileChunk(0xAFFF, unnamed)));
  MatFileTable t;
  ASSERT_EQ(MatFileRead(dir / "odd.3ds", t), rMatReader::FileOk);
  ASSERT_EQ(t.list.Count(), 1);
  EXPECT_FLOAT_EQ(t[0]->GetDiffuse()[0], 0.0f);
  EXPECT_FLOAT_EQ(t[0]->GetDiffuse()[1], 1.0f);
  EXPECT_FLOAT_EQ(t[0]->GetDiffuse()[2], 0.0f);
  EXPECT_FLOAT_EQ(t[0]->GetShininess(), 0.0f);
  EXPECT_FLOAT_EQ(t[0]->GetOpacity(), 1.0f);
  ASSERT_NE(t[0]->GetTexture1(), nullptr);
  EXPECT_TRUE(t[0]->GetTexture1()->IsEmpty());
  EXPECT_EQ(t[0]->GetTexture1()->GetSourceUri(), "http://example.invalid/t.png");
}

TEST(MaterialFile, LibraryFromTheThreeLocations) {
  zstest::TempDir dir;
  auto write = [&](const std::string& path, std::vector<std::pair<const char*, float>> materials) {
    MatFileTable t;
    for (auto [name, red] : materials) {
      auto* m = new rMaterial(name);
      m->SetDiffuse(red, 0, 0);
      t.list.Add(m);
    }
    ASSERT_EQ(rMatReader::WriteMatFromList(MatFileUri(path), t.list, rMatReader::FindWriter(nullptr, "r3dsmat")),
              rMatReader::FileOk);
  };
  std::filesystem::create_directory(dir.Path() / "mine");
  write(dir / "system.3ds", {{"LibSteel", 0.1f}, {"red", 0.5f}});
  write(dir / "mine/a.3ds", {{"LibSteel", 0.9f}, {"LibMine", 0.2f}});
  write(dir / "mine/b.3DS", {{"LibOther", 0.3f}});
  zstest::WriteFile(dir / "mine/notes.txt", "not a library");
  zstest::WriteFile(dir / "legacy.3ds", "broken");

  const rString system = MatFileUri(dir / "system.3ds").GetString();
  const rString mine = MatFileUri(dir / "mine").GetString();
  const rString legacy = MatFileUri(dir / "legacy.3ds").GetString();
  zstest::MessageCollector messages{{.current = true}};
  EXPECT_EQ(rMatReader::InitLibrary(system, mine, legacy, true, true), 4);
  // The user's LibSteel, shadowed by the system's, is reported.
  EXPECT_TRUE(messages.Has("Material library: LibSteel in ")) << messages.All();
  EXPECT_TRUE(messages.Has("a.3ds is not offered: a material of that name was read before")) << messages.All();
  rMaterial* steel = rMatReader::FindMaterial("LibSteel");
  ASSERT_NE(steel, nullptr);
  EXPECT_FLOAT_EQ(steel->GetDiffuse()[0], 0.1f);  // the system file wins
  EXPECT_TRUE(steel->IsSystem());
  ASSERT_NE(rMatReader::FindMaterial("LibOther"), nullptr);
  EXPECT_FALSE(rMatReader::FindMaterial("LibMine")->IsSystem());
  EXPECT_FLOAT_EQ(rMatReader::FindMaterial("red")->GetDiffuse()[0], 0.5f);

  // Read again with clearing: what the files no longer hold is gone.
  write(dir / "mine/b.3DS", {{"LibLater", 0.3f}});
  rMatReader::InitLibrary(system, mine, "", true, false);
  EXPECT_EQ(rMatReader::FindMaterial("LibOther"), nullptr);
  EXPECT_NE(rMatReader::FindMaterial("LibLater"), nullptr);
  rMatReader::Clear();
}

TEST(MaterialFile, EveryCutOfAFileIsReadOrRefusedWhole) {
  // A file cut anywhere (a download broken off, a disk full) is either a
  // shorter valid file or refused; never read past its end.
  MatFileTable out;
  for (const char* name : {"Alpha", "Beta"}) {
    auto* m = new rMaterial(name);
    m->SetOpacity(0.5f);
    m->SetTransparencyMode(1);
    out.list.Add(m);
  }
  rMatReader* format = rMatReader::FindWriter(nullptr, "r3dsmat");
  const rUri file = MatFileUri("/nonexistent/lib.3ds");
  std::string bytes;
  ASSERT_TRUE(format->Encode(out.list, file, bytes, nullptr));
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    MatFileTable in;
    rString error;
    const bool read = format->Decode(bytes.substr(0, cut), file, in.list, &error);
    EXPECT_EQ(read, error.IsEmpty());
    if (!read) {
      EXPECT_EQ(in.list.Count(), 0);
    }
  }
  MatFileTable whole;
  EXPECT_TRUE(format->Decode(bytes, file, whole.list, nullptr));
  EXPECT_EQ(whole.list.Count(), 2);
}

// One texture file named many ways (extra slashes, "." and "..", a link, an
// absolute path, a file address) is decoded once and shared, also across
// reads of the library; it lives exactly as long as the materials that use
// it, and a file that changed is read again.
TEST(MaterialFile, ATextureFileIsKeptOnceAndLivesWithItsMaterials) {
  zstest::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "sub" / "deeper");
  rBitmap picture(4, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(MatFileUri(dir / "sub/tex.png"), picture, nullptr, nullptr));
  std::filesystem::create_symlink(dir.Path() / "sub" / "tex.png", dir.Path() / "link.png");
  const std::string abs = dir / "sub/tex.png";
  const std::vector<std::string> names = {
      "sub/tex.png",          "sub//tex.png",   "./sub/tex.png", "sub/./tex.png", "sub/deeper/../tex.png",
      "link.png",             "/" + abs,        "file://" + (dir / "sub//tex.png"),
  };
  MatFileTable out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* m = new rMaterial(("M" + std::to_string(i)).c_str());
    auto named = std::make_shared<rBitmap>();  // written under the name it carries
    named->SetSourceUri(names[i].c_str());
    m->ShareTexture1(named);
    out.list.Add(m);
  }
  ASSERT_EQ(rMatReader::WriteMatFromList(MatFileUri(dir / "lib.3ds"), out.list, rMatReader::FindWriter(nullptr, "r3dsmat")),
            rMatReader::FileOk);

  auto a = std::make_unique<MatFileTable>(), b = std::make_unique<MatFileTable>();
  rString error;
  ASSERT_EQ(MatFileRead(dir / "lib.3ds", *a, &error), rMatReader::FileOk) << error.c_str();
  ASSERT_EQ(MatFileRead(dir / "lib.3ds", *b, &error), rMatReader::FileOk) << error.c_str();
  ASSERT_EQ(a->list.Count(), int(names.size()));
  rBitmap* first = (*a)[0]->GetTexture1();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetWidth(), 4);
  for (int i = 0; i < a->list.Count(); ++i) {
    SCOPED_TRACE(names[std::size_t(i)]);
    EXPECT_EQ((*a)[i]->GetTexture1(), first);
    EXPECT_EQ((*b)[i]->GetTexture1(), first) << "a second read keeps no second copy";
  }
  std::weak_ptr<rBitmap> kept = rBitmapReader::ReadTexture(MatFileUri(dir / "sub/tex.png"));
  EXPECT_EQ(kept.lock().get(), first);
  // A copy of a material shares its texture and keeps it alive alone.
  auto copy = std::make_unique<rMaterial>(*(*a)[3]);
  a.reset();
  b.reset();
  ASSERT_FALSE(kept.expired()) << "the copy holds it";
  EXPECT_EQ(copy->GetTexture1(), first);
  copy.reset();
  EXPECT_TRUE(kept.expired()) << "no material uses the texture: it is freed";

  // The file changed: read again, not the old picture.
  rBitmap wider(6, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(MatFileUri(dir / "sub/tex.png"), wider, nullptr, nullptr));
  auto again = rBitmapReader::ReadTexture(MatFileUri(dir / "sub//tex.png"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetWidth(), 6);
}

// Reading the library again with clearing drops what the files no longer
// hold, gives a plain colour a file had replaced back its own colour, and
// keeps the program's own materials and those made by name as they were.
TEST(MaterialFile, ClearingTheLibraryKeepsTheProgramsOwnMaterials) {
  zstest::TempDir dir;
  auto write = [&](std::vector<const char*> materials) {
    MatFileTable t;
    for (const char* name : materials) {
      auto* m = new rMaterial(name);
      m->SetDiffuse(0.25f, 0.5f, 0.75f);
      t.list.Add(m);
    }
    ASSERT_EQ(rMatReader::WriteMatFromList(MatFileUri(dir / "lib.3ds"), t.list, rMatReader::FindWriter(nullptr, "r3dsmat")),
              rMatReader::FileOk);
  };
  rMaterial* own = rMatReader::NewMaterial("#DEFAULT");
  own->SetDiffuse(0.9f, 0.1f, 0.1f);
  rMaterial* byName = rMatReader::FindMaterial("ComponentOnly", true);
  const rString lib = MatFileUri(dir / "lib.3ds").GetString();
  write({"Kept", "Gone", "red"});
  EXPECT_EQ(rMatReader::InitLibrary(lib, "", "", true, false), 3);
  EXPECT_FLOAT_EQ(rMatReader::FindMaterial("red")->GetDiffuse()[0], 0.25f);

  write({"Kept", "Renamed"});
  EXPECT_EQ(rMatReader::InitLibrary(lib, "", "", true, false), 2);
  struct Case {
    const char* name;
    bool present;
    float red;  // diffuse red when present
  };
  const Case cases[] = {
      {"Kept", true, 0.25f},  {"Renamed", true, 0.25f},       {"Gone", false, 0},
      {"red", true, 1.0f},    {"#DEFAULT", true, 0.9f},       {"ComponentOnly", true, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rMaterial* m = rMatReader::FindMaterial(c.name);
    ASSERT_EQ(m != nullptr, c.present);
    if (m) {
      EXPECT_FLOAT_EQ(m->GetDiffuse()[0], c.red);
    }
  }
  EXPECT_EQ(rMatReader::FindMaterial("#DEFAULT"), own) << "the program's own material is the same one";
  EXPECT_EQ(rMatReader::FindMaterial("ComponentOnly"), byName);
  rMatReader::Clear();
}
