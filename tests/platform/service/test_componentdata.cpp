#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "testsupport.h"

namespace {

rUri FileUri(const std::string& path) { return rUri(("file://" + path).c_str()); }

void WriteTo(const rUri& uri, const rComponentData& data) {
  std::unique_ptr<rStream> s(uri.Open(14));
  ASSERT_TRUE(s->Assert()) << s->GetErrorText().c_str();
  *s << data;
  EXPECT_TRUE(s->Assert()) << s->GetErrorText().c_str();
}

std::unique_ptr<rComponentData> ReadFrom(const rUri& uri) {
  std::unique_ptr<rStream> s(uri.Open(0));
  EXPECT_TRUE(s->Assert()) << s->GetErrorText().c_str();
  auto data = std::make_unique<rComponentData>();
  *s >> *data;
  return data;
}

}  // namespace

// The record of a packed component: written into the archive next to its
// content and read back with the item addresses pointing at the entries.
TEST(ComponentData, RoundTripThroughComponentDatInZip) {
  zstest::TempDir dir;
  rUri archive = FileUri(dir / "conveyor.nwm");
  rUri record = archive;
  record.SetFragment("component.dat");
  rUri content = archive;
  content.SetFragment("layout.rsc");
  rUri icon = archive;
  icon.SetFragment("icons/layout_icon.png");

  {
    std::unique_ptr<rStream> s(content.Open(14));
    *s << "COMPONENT\n";
  }
  rComponentData data("nwid-conveyor-7");
  data.SetRevision(12);
  data.AddItem({"Conveyor \"fast\"", "A <belt> & rollers", icon, content});
  data.AddItem({"Second", "", rUri(), rUri()});
  data.GetVersionMap().SetRevision("layout.rsc", 3);
  data.GetVersionMap().SetRevision("icons/layout_icon.png", 1);
  WriteTo(record, data);

  // Stored relative to the record, so the package stays relocatable.
  std::unique_ptr<rStream> raw(record.Open(0));
  rString text = raw->ReadAll();
  EXPECT_TRUE(text.StartsWith("<COMPONENT_DATA")) << text.c_str();
  EXPECT_GE(text.Pos("RESOURCE=\"layout.rsc\""), 0) << text.c_str();
  EXPECT_GE(text.Pos("ICON=\"icons/layout_icon.png\""), 0) << text.c_str();

  auto back = ReadFrom(record);
  EXPECT_EQ(back->GetId(), "nwid-conveyor-7");
  EXPECT_EQ(back->GetRevision(), 12);
  ASSERT_EQ(back->GetItemCount(), 2);
  EXPECT_EQ(back->GetItem(0)->name, "Conveyor \"fast\"");
  EXPECT_EQ(back->GetItem(0)->description, "A <belt> & rollers");
  EXPECT_EQ(back->GetItem(0)->resource, content);
  EXPECT_EQ(back->GetItem(0)->icon, icon);
  EXPECT_EQ(back->GetItem(1)->resource.GetParseState(), rUri::Empty);
  EXPECT_EQ(back->GetVersionMap().GetRevision("layout.rsc"), 3);
  EXPECT_EQ(back->GetVersionMap().GetRevision("icons/layout_icon.png"), 1);
  EXPECT_EQ(back->GetVersionMap().GetRevision("missing"), -1);

  // The first item names the content, which opens.
  std::unique_ptr<rStream> c(back->GetItem(0)->resource.Open(0));
  EXPECT_TRUE(c->Assert());

  // Moving the archive moves the addresses with it.
  std::filesystem::rename(dir / "conveyor.nwm", dir / "moved.nwm");
  rUri moved = FileUri(dir / "moved.nwm");
  moved.SetFragment("component.dat");
  auto relocated = ReadFrom(moved);
  rUri expected = FileUri(dir / "moved.nwm");
  expected.SetFragment("layout.rsc");
  EXPECT_EQ(relocated->GetItem(0)->resource, expected);
}

// A record inside an archive names entries of that archive only: a target
// that climbs out of it or names another file is refused, and the record
// that was being read into stays as it was.
TEST(ComponentData, ItemPointingOutsideItsArchiveIsRefused) {
  zstest::TempDir dir;
  rUri archive = FileUri(dir / "pkg.nwm");
  rUri record = archive;
  record.SetFragment("component.dat");
  const char* targets[] = {"../secret.txt", "/etc/passwd", "file:///etc/passwd", "other.zip#x"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    {
      std::unique_ptr<rStream> s(record.Open(14));
      *s << "<COMPONENT_DATA NWID=\"x\" REVISION=\"1\"><ITEM NAME=\"a\" DESCRIPTION=\"\" ICON=\"\" RESOURCE=\""
         << target << "\"/></COMPONENT_DATA>";
    }
    rComponentData data("kept");
    std::unique_ptr<rStream> s(record.Open(0));
    EXPECT_THROW(*s >> data, rMessage);
    EXPECT_EQ(data.GetId(), "kept");
    EXPECT_EQ(data.GetItemCount(), 0);
  }
}

TEST(ComponentData, MalformedRecordsThrowMessages) {
  const char* texts[] = {
      "",
      "<COMPONENT_DATA NWID=\"a\"",                                   // truncated
      "<OTHER/>",                                                      // not a record
      "<COMPONENT_DATA NWID=\"a\" REVISION=\"x1\"/>",                  // bad revision
      "<COMPONENT_DATA><VERSIONS><FILE NAME=\"a\"/></VERSIONS></COMPONENT_DATA>",  // no revision
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    rMemoryStream s(text);
    rComponentData data;
    EXPECT_THROW(data.Read(&s), rMessage);
  }
}

// The file list comes in any order and may name a file twice: it reads as
// the sorted map that setting the revisions one by one would give, the last
// revision of a name winning, however long the list.
TEST(ComponentData, TheFileListReadsInNameOrderWithTheLastRevisionOfANameWinning) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> files;
  };
  std::vector<std::pair<std::string, int>> many;
  for (int i = 0; i < 5000; ++i) many.emplace_back("f" + std::to_string((i * 7919) % 5000), i);
  many.emplace_back("f17", -3);  // a name again, at the end
  const Case cases[] = {
      {"none", {}},
      {"in order", {{"a", 1}, {"b", 2}, {"c", 3}}},
      {"reversed with a repeat", {{"c", 3}, {"b", 2}, {"a", 1}, {"b", 9}}},
      {"repeats in a row", {{"x", 1}, {"x", 2}, {"x", 3}}},
      {"many shuffled", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "<COMPONENT_DATA NWID=\"v\" REVISION=\"1\"><VERSIONS>";
    std::map<std::string, int> expected;
    for (const auto& [file, revision] : c.files) {
      text += "<FILE NAME=\"" + file + "\" REVISION=\"" + std::to_string(revision) + "\"/>";
      expected[file] = revision;
    }
    text += "</VERSIONS></COMPONENT_DATA>";
    rMemoryStream s(text.c_str());
    rComponentData data;
    ASSERT_TRUE(data.Read(&s));
    const rVersionMap& read = data.GetVersionMap();
    ASSERT_EQ(read.Count(), int(expected.size()));
    int i = 0;
    for (const auto& [file, revision] : expected) {
      EXPECT_EQ(read.At(i).key.Str(), file);
      EXPECT_EQ(read.At(i).value, revision) << file;
      ++i;
    }
  }
}

TEST(ComponentData, BareRecordResolvesItemsBesideIt) {
  zstest::TempDir dir;
  rUri record = FileUri(dir / "component.dat");
  zstest::WriteFile(dir / "component.dat",
                    "<COMPONENT_DATA NWID=\"b\" REVISION=\"2\"><ITEM NAME=\"n\" DESCRIPTION=\"d\" ICON=\"\" "
                    "RESOURCE=\"sub/robot.rsc\"/><VERSIONS/></COMPONENT_DATA>");
  auto data = ReadFrom(record);
  EXPECT_EQ(data->GetItem(0)->resource, FileUri(dir / "sub/robot.rsc"));
}

// One master per id, held weakly: the records that name the same id share
// it while someone holds it, and a new one takes over after it died.
TEST(ComponentData, GetMasterSharesOneRecordPerId) {
  rTSmartRefPtr<rComponentData> first = rComponentData::GetMaster(new rComponentData("shared-id"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsMaster());
  EXPECT_EQ(first->GetRefCount(), 1);

  // A loose record of the same id is replaced by the master and freed
  // (the sanitizer build would report the leak otherwise).
  rTSmartRefPtr<rComponentData> second = rComponentData::GetMaster(new rComponentData("shared-id"));
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(first->GetRefCount(), 2);

  // A record somebody holds is answered the master but stays alive.
  rTSmartRefPtr<rComponentData> held = new rComponentData("shared-id");
  EXPECT_EQ(rComponentData::GetMaster(held.Get()), first.Get());
  EXPECT_FALSE(held->IsMaster());
  EXPECT_EQ(held->GetRefCount(), 1);

  // Records without an id are never shared.
  rTSmartRefPtr<rComponentData> anon = new rComponentData();
  EXPECT_EQ(rComponentData::GetMaster(anon.Get()), anon.Get());

  first = nullptr;
  second = nullptr;
  EXPECT_EQ(rComponentData::FindMaster("shared-id"), nullptr);
  EXPECT_EQ(rComponentData::GetMaster(held.Get()), held.Get());
  EXPECT_TRUE(held->IsMaster());

  // A master that changes its id no longer stands for the old one.
  held->SetNWID("renamed");
  EXPECT_EQ(rComponentData::FindMaster("shared-id"), nullptr);
}

TEST(ComponentData, MapUriKeepsTrustedLibrariesAndRefusesOthers) {
  zstest::TempDir trusted;
  zstest::TempDir elsewhere;
  zstest::WriteFile(trusted / "liblogic.so", "not really a library");
  zstest::WriteFile(elsewhere / "liblogic.so", "not really a library");
  rDllLoader::SetPluginPath({rString(trusted.Path().string())});

  rUri good = FileUri(trusted / "liblogic.so");
  rUri mapped = good;
  EXPECT_TRUE(rComponentData::MapUri(mapped));
  EXPECT_EQ(mapped, good);
  EXPECT_EQ(rComponentData::UnmapUri(mapped), good);

  rUri inArchive = FileUri(trusted / "pkg.zip");
  inArchive.SetFragment("liblogic.so");
  const rUri refused[] = {
      FileUri(elsewhere / "liblogic.so"),                 // outside the trusted folders
      FileUri(trusted / "../" + elsewhere.Path().filename().string() + "/liblogic.so"),  // climbing out
      inArchive,                                          // would need extracting
      rUri("http://example.org/liblogic.so"),             // another scheme
      FileUri(trusted / "missing.so"),                    // nothing there
  };
  for (const rUri& u : refused) {
    SCOPED_TRACE(u.GetString().c_str());
    rUri copy = u;
    EXPECT_FALSE(rComponentData::MapUri(copy));
  }
  rDllLoader::SetPluginPath({rString(zstest::PluginDir())});
}
