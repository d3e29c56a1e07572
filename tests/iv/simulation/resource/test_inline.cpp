// "Inline" references: only regular files are opened, a file read from an
// archive reaches only entries of that archive, the cycle test tells entries
// of one archive apart, a file that fails to parse names its first word, and
// a chain of inlined files is followed to a bounded depth.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "../factoryfixture.h"
#include "foundation/ruri.h"
#include "scene/rmessage.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimworld.h"
#include "../nodefixture.h"
#include "testsupport.h"
#include "zipfixture.h"

using factoryfx::Messages;
using factoryfx::TextStream;
using nodefx::ThrownText;

namespace {

std::string FileUri(const std::string& path) { return "file://" + path; }

const char* const kNode = "Node \"rSimResource\" { Name \"Reached\" }\n";

// Loads uri under a world; answers the name of the node it gave, or the
// error text.
std::string LoadResult(const std::string& uri) {
  Messages msgs;
  rSimWorld world;
  std::string name;
  std::string error = ThrownText([&] {
    rSimNode* n = rSimNodeLoader::Load(uri.c_str(), &world, &msgs.context);
    name = n ? n->GetName(nullptr) : "(null)";
  });
  return name.empty() ? error : name;
}

}  // namespace

TEST(Inline, OnlyRegularFilesAreOpened) {
  zstest::TempDir dir;
  std::string fifo = dir / "pipe.rsc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each of these would block or read without end if it were opened.
  for (const std::string& target : {std::string("/dev/zero"), fifo, dir.Path().string(), FileUri("/dev/zero")}) {
    SCOPED_TRACE(target);
    Messages msgs;
    rSimWorld world;
    TextStream s("Inline \"" + target + "\"", &msgs);
    std::string text = ThrownText([&] { rSimNodeLoader::Load(s.get(), &world); });
    EXPECT_NE(text.find("Error opening stream"), std::string::npos) << text;
    EXPECT_TRUE(text.find("is not a regular file") != std::string::npos ||
                text.find("is a folder") != std::string::npos)
        << text;
    EXPECT_EQ(world.GetFirstChild(), nullptr);
  }
}

TEST(Inline, AnArchiveEntryInlinesOtherEntriesOfItsArchive) {
  zstest::TempDir dir;
  std::string zip = dir / "cell.zip";
  std::string abs = FileUri(zip) + "#parts/c.rsc";
  zstest::WriteZip(zip, {{"a.rsc", "Inline \"parts/b.rsc\"\n"},          // relative to the entry
                         {"parts/b.rsc", "Inline \"" + abs + "\"\n"},     // the full address
                         {"parts/c.rsc", "Inline \"../d.rsc\"\n"},        // up, still inside
                         {"d.rsc", kNode},
                         {"self.rsc", "Inline \"self.rsc\"\n"},
                         {"x.rsc", "Inline \"y.rsc\"\n"},
                         {"y.rsc", "Inline \"./x.rsc\"\n"}});
  // A chain through four entries of one archive is no cycle.
  EXPECT_EQ(LoadResult(FileUri(zip) + "#a.rsc"), "Reached");
  for (const char* entry : {"self.rsc", "x.rsc"}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(LoadResult(FileUri(zip) + "#" + entry).find("Inline reference forms a cycle"), std::string::npos);
  }
}

TEST(Inline, AnArchiveEntryReachesNothingOutsideItsArchive) {
  zstest::TempDir dir;
  std::string local = dir / "local.rsc";
  zstest::WriteFile(local, kNode);
  std::string other = dir / "other.zip";
  zstest::WriteZip(other, {{"d.rsc", kNode}});
  // The same local file is fine from a file outside any archive.
  EXPECT_EQ(LoadResult(local), "Reached");
  const std::string outside[] = {local, FileUri(local), FileUri(other) + "#d.rsc", "../local.rsc", "/etc/hostname",
                                 "moxel:Moxel/some.rsc"};
  for (const std::string& target : outside) {
    SCOPED_TRACE(target);
    std::string zip = dir / "cell.zip";
    zstest::WriteZip(zip, {{"a.rsc", "Inline \"" + target + "\"\n"}});
    std::string text = LoadResult(FileUri(zip) + "#a.rsc");
    EXPECT_NE(text.find("Inline reference outside the archive"), std::string::npos) << text;
  }
}

// The same rule through the loading of a container by its record.
TEST(Inline, AContainerLoadedByItsRecordInlinesItsOwnEntriesOnly) {
  zstest::TempDir dir;
  std::string local = dir / "local.rsc";
  zstest::WriteFile(local, kNode);
  const char* record =
      "<COMPONENT_DATA NWID=\"\" REVISION=\"1\"><ITEM NAME=\"n\" DESCRIPTION=\"\" ICON=\"\" "
      "RESOURCE=\"main.rsc\"/></COMPONENT_DATA>\n";
  struct Case {
    std::string target;
    const char* outcome;  // the node's name or part of the error
  };
  const Case cases[] = {{"parts/part.rsc", "Reached"},
                        {local, "Inline reference outside the archive"},
                        {FileUri(local), "Inline reference outside the archive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string zip = dir / "cell.zip";
    zstest::WriteZip(zip, {{"component.dat", record},
                           {"main.rsc", "#!COMPONENT\nInline \"" + c.target + "\"\n"},
                           {"parts/part.rsc", kNode}});
    Kinetra sim;
    std::string outcome = ThrownText([&] {
      rSimNode* n = rLayoutReader::Read(rUri(FileUri(zip).c_str()), sim.GetWorld(), nullptr,
                                        rLayoutReader::ShareClasses, nullptr, nullptr);
      throw rMessage(n ? n->GetName(nullptr) : "(null)");
    });
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
  }
}

TEST(Inline, AFileThatDoesNotParseNamesItsFirstWordWhole) {
  zstest::TempDir dir;
  std::string junk = dir / "junk.bin";
  const std::string word = "Wrong" + std::string(45, 'x');
  zstest::WriteFile(junk, word + " more words");
  std::string text = LoadResult(junk);
  EXPECT_NE(text.find("Unknown Token\"" + word + "\""), std::string::npos) << text;
  EXPECT_EQ(text.find("more"), std::string::npos) << text;
}

// Each inlined file nests one more read on the stack: a chain of files is
// followed to a bounded depth and refused beyond it, where a chain without
// end (or a cycle its names hide) would otherwise overflow the stack.
TEST(Inline, AChainOfInlinedFilesIsFollowedToABoundedDepth) {
  struct Case {
    int files;
    const char* outcome;
  };
  for (const Case& c : {Case{8, "Reached"}, Case{200, "Inline references nested too deeply"}}) {
    SCOPED_TRACE(c.files);
    zstest::TempDir dir;
    auto file = [&](int i) { return dir / ("f" + std::to_string(i) + ".rsc"); };
    for (int i = 0; i < c.files; ++i) zstest::WriteFile(file(i), "Inline \"" + FileUri(file(i + 1)) + "\"\n");
    zstest::WriteFile(file(c.files), kNode);
    const std::string outcome = LoadResult(FileUri(file(0)));
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
  }
}
