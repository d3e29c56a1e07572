/*
 * Checks a folder object that lists, opens, copies, creates and deletes entries by name, over real
 * folders on disk and over folders inside zip archives. Each fixture test builds the same small
 * tree, opens it through a file address and compares the results with what std::filesystem or a
 * zip reader sees. Failures are reported by return value, with a reason kept in Explain(), and a
 * failed open still yields a stream object whose Assert() is false. Changes inside an archive stay
 * pending until a commit, so those tests depend on when streams and holders are released.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace fs = std::filesystem;

namespace {

// The path goes in without escaping, so this suits only paths free of characters such as "#" that
// an address gives a meaning. Oddly named files get their address from GetUri instead.
std::string fileUri(const fs::path& p) { return "file://" + p.string(); }

// Missing parent folders are made first. The stream is a temporary that closes at the end of its
// statement, so the text is in the file when this returns.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Keeps the order of the listing, so comparing the result also checks the sorting.
std::vector<std::string> names(const rDirectory& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.GetCount(); ++i) out.push_back(d.GetAt(i).name.Str());
  return out;
}

// A folder with files of chosen case and punctuation, a subfolder and a file
// in it.
class rDirectoryTest : public ::testing::Test {
protected:
  // The names tell byte order apart from order without case: "B" (66), "Z" (90), "_" (95), "a"
  // (97), "s" (115). Sorting without case would put "a" ahead of "B". Z.txt adds an empty file.
  void SetUp() override {
    writeFile(tmp.Path() / "a", "lower");
    writeFile(tmp.Path() / "B", "upper!");
    writeFile(tmp.Path() / "Z.txt", "");
    writeFile(tmp.Path() / "_x", "x");
    writeFile(tmp.Path() / "sub" / "inner.dat", "inner");
  }
  rUri root() const { return rUri(fileUri(tmp.Path())); }

  // GoogleTest builds a new fixture object for each test, so no test sees the files another one
  // made.
  zstest::TempDir tmp;
};

}  // namespace

TEST_F(rDirectoryTest, ListsEveryEntrySortedByteWise) {
  rDirectory d(root());
  ASSERT_TRUE(d.IsOk()) << d.Explain().c_str();
  // "." and ".." are part of the listing, so real entries start at index 2 and GetCount() is 7
  // here, not 5. Only the folder's own level is listed: inner.dat is missing.
  EXPECT_EQ(names(d), (std::vector<std::string>{".", "..", "B", "Z.txt", "_x", "a", "sub"}));
  for (int i = 0; i < d.GetCount(); ++i) {
    const rFileSystem::Entry& e = d.GetAt(i);
    bool folder = e.name == "." || e.name == ".." || e.name == "sub";
    EXPECT_EQ(e.type, folder ? rFileSystem::Directory : rFileSystem::File) << e.name.c_str();
    EXPECT_NE(e.attributes & rFileSystem::Writable, 0) << e.name.c_str();
    EXPECT_GT(e.modified, 0) << e.name.c_str();
  }
  EXPECT_EQ(d.GetAt(2).size, 6);  // "B"
  EXPECT_EQ(d.GetEntries().Count(), d.GetCount());
}

TEST_F(rDirectoryTest, EntriesAndAddresses) {
  rDirectory d(root());
  rFileSystem::Entry e;
  // A lookup takes a path as well as a plain name; the entry found carries the last part only.
  ASSERT_TRUE(d.GetEntry("sub/inner.dat", e));
  EXPECT_EQ(e.name, "inner.dat");
  EXPECT_EQ(e.type, rFileSystem::File);
  EXPECT_EQ(e.size, 5);
  ASSERT_TRUE(d.GetEntry("sub", e));
  EXPECT_EQ(e.type, rFileSystem::Directory);
  EXPECT_FALSE(d.GetEntry("missing", e));
  EXPECT_NE(d.Explain().Pos("missing"), -1);

  // The folder's own address ends in a slash. Without it, a relative name resolved against the
  // address would replace the last folder instead of going inside it.
  EXPECT_EQ(d.GetUri(".").GetString(), rString(fileUri(tmp.Path()) + "/"));
  EXPECT_EQ(d.GetUri("a").GetString(), rString(fileUri(tmp.Path() / "a")));
  std::unique_ptr<rStream> s(d.GetUri("sub/inner.dat").Open(0));
  ASSERT_TRUE(s->Assert());
  EXPECT_EQ(s->ReadAll(), "inner");

  // The folder of a file, as callers reach it from the file's address.
  rDirectory viaUri = rUri(rUri(fileUri(tmp.Path() / "sub" / "inner.dat")), ".").GetDir();
  // Resolving "." against a file's address drops the file name and leaves its folder, here sub.
  ASSERT_TRUE(viaUri.IsOk());
  EXPECT_EQ(names(viaUri), (std::vector<std::string>{".", "..", "inner.dat"}));
  EXPECT_EQ(viaUri.GetUri(".").GetString(), rString(fileUri(tmp.Path() / "sub") + "/"));
}

// A listed name is that file's name, whatever it holds: the address of each
// gives the file back (no "#" read as a fragment, no "%23" left in the path,
// no "a:" read as a scheme), in the folder and in a subfolder reached by
// name, also with "moxel:"-free relative folders.
TEST_F(rDirectoryTest, EveryListedNameGivesItsOwnFileBack) {
  const std::vector<std::string> odd{"Bracket #1.nwm", "#lead", "50% off.nwm", "a%23b", "a:b.nwm", "back\\slash",
                                     "trail#"};
  // Each file holds its own name as text, so an address that leads to the wrong file shows up when
  // it is read. The folder name has a "#" and a space too, which tests the folder part of the
  // address.
  for (const std::string& n : odd) writeFile(tmp.Path() / "odd #dir" / n, n);
  rDirectory d(root());
  rDirectory sub(d, "odd #dir");
  ASSERT_TRUE(sub.IsOk()) << sub.Explain().c_str();
  int seen = 0;
  for (int i = 0; i < sub.GetCount(); ++i) {
    const std::string n = sub.GetAt(i).name.Str();
    if (n == "." || n == "..") continue;
    ++seen;
    const rUri u = sub.GetUri(n.c_str());
    // An unescaped "#1.nwm" would be split off as a fragment and the path would end at "Bracket ".
    EXPECT_FALSE(u.HasFragment()) << n;
    EXPECT_EQ(u.GetLocalPath().Str(), (tmp.Path() / "odd #dir" / n).string()) << u.GetString().c_str();
    EXPECT_EQ(u.GetShownText().Str(), (tmp.Path() / "odd #dir" / n).string());
    std::unique_ptr<rStream> s(u.Open(0));
    ASSERT_TRUE(s->Assert()) << u.GetString().c_str();
    // For "a%23b", decoding once too often would look for "a#b", which does not exist here.
    EXPECT_EQ(s->ReadAll(), n);
    // The address survives its text, as lists and records keep it.
    EXPECT_EQ(rUri(u.GetString()).GetLocalPath(), u.GetLocalPath()) << n;
  }
  // Guards against a loop that passes because some odd names were never listed.
  EXPECT_EQ(seen, int(odd.size()));
  // Paths of names and steps out of the folder still resolve.
  EXPECT_EQ(d.GetUri("odd #dir/Bracket #1.nwm").GetLocalPath().Str(),
            (tmp.Path() / "odd #dir" / "Bracket #1.nwm").string());
  // Here ".." is still a step up and not a literal name, so the escaping of odd names must leave
  // it alone.
  EXPECT_EQ(sub.GetUri("../a").GetLocalPath().Str(), (tmp.Path() / "a").string());
  EXPECT_EQ(sub.GetUri(".").GetLocalPath().Str(), (tmp.Path() / "odd #dir").string() + "/");
}

TEST_F(rDirectoryTest, ChangeDirAndSubfolders) {
  rDirectory d(root());
  rDirectory sub(d, "sub");
  ASSERT_TRUE(sub.IsOk());
  // The two-argument constructor opens a folder relative to another one and should list the same
  // as ChangeDir does below.
  EXPECT_EQ(names(sub), (std::vector<std::string>{".", "..", "inner.dat"}));

  ASSERT_TRUE(d.ChangeDir("sub"));
  EXPECT_EQ(names(d), names(sub));
  // A failed change must leave both the folder and its listing in place, or later relative names
  // would resolve somewhere else.
  EXPECT_FALSE(d.ChangeDir("inner.dat"));  // a file: the folder stays
  EXPECT_FALSE(d.Explain().IsEmpty());
  EXPECT_EQ(names(d), names(sub));
  ASSERT_TRUE(d.ChangeDir(".."));
  EXPECT_EQ(d.GetCount(), 7);

  // A folder that cannot be opened still gives an object, which has to be asked with IsOk().
  rDirectory none(d, "nothing");
  EXPECT_FALSE(none.IsOk());
  EXPECT_FALSE(none.Explain().IsEmpty());
}

TEST_F(rDirectoryTest, CreateDirMakesParentsOnlyWhenAsked) {
  rDirectory d(root());
  // With Create alone the missing p and p/q make the call fail, and nothing is left half made.
  // Mode 3 below makes the parents as well.
  EXPECT_FALSE(d.CreateDir("p/q/r", rDirectory::Create));
  EXPECT_FALSE(fs::exists(tmp.Path() / "p"));
  EXPECT_FALSE(d.Explain().IsEmpty());
  EXPECT_TRUE(d.CreateDir("p/q/r", 3));
  // A success clears the message of the failure before it, so Explain() speaks of the last call
  // only.
  EXPECT_TRUE(d.Explain().IsEmpty());
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "p" / "q" / "r"));
  // An existing folder counts as success, an existing file of that name does not.
  EXPECT_TRUE(d.CreateDir("p/q", 3));  // exists already
  EXPECT_FALSE(d.CreateDir("a", 3));   // a file of that name
  EXPECT_NE(d.Explain().Pos("\"a\""), -1);
  EXPECT_EQ(names(d).back(), "sub");
  // The order is now ".", "..", "B", "Z.txt", "_x", "a", "p", "sub", which puts the new folder at
  // index 6 without a call to Refresh().
  EXPECT_EQ(names(d)[6], "p");  // the listing follows the change
}

TEST_F(rDirectoryTest, OpenFileReadsAndWritesWithTheUriModes) {
  rDirectory d(root());
  {
    // The caller owns the stream returned. The inner block ends its life, and so closes the file,
    // before the text is read back from disk.
    std::unique_ptr<rStream> w(d.OpenFile("new/deeper/out.txt", 14, 3, false));
    ASSERT_TRUE(w->Assert()) << w->GetErrorText().c_str();
    EXPECT_EQ(w->GetUriText(), rString(fileUri(tmp.Path() / "new" / "deeper" / "out.txt")));
    w->WriteText("written");
  }
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "new" / "deeper" / "out.txt").string()), "written");
  std::unique_ptr<rStream> r(d.OpenFile("new/deeper/out.txt", 0, 3, false));
  ASSERT_TRUE(r->Assert());
  EXPECT_EQ(r->ReadAll(), "written");

  // Without CreateParents a write into a missing folder fails.
  std::unique_ptr<rStream> noParent(d.OpenFile("other/out.txt", 14, rDirectory::Create, false));
  // The pointer is usable after a failure too: the tests ask the stream itself through Assert()
  // and GetErrorText().
  EXPECT_FALSE(noParent->Assert());
  std::unique_ptr<rStream> missing(d.OpenFile("missing.txt", 0, 3, false));
  EXPECT_FALSE(missing->Assert());
  EXPECT_FALSE(missing->GetErrorText().IsEmpty());
  std::unique_ptr<rStream> folder(d.OpenFile("sub", 0, 3, false));
  EXPECT_FALSE(folder->Assert());
  // The reason is also kept in the folder object, not just in the stream.
  EXPECT_NE(d.Explain().Pos("folder"), -1);
}

TEST_F(rDirectoryTest, CopyReplacesAndKillDeletes) {
  rDirectory d(root());
  writeFile(tmp.Path() / "copy", "old");
  ASSERT_TRUE(d.Copy("B", "B.bk0"));
  // The target already holds "old"; the copy replaces the whole content and does not append to it.
  ASSERT_TRUE(d.Copy("a", "copy"));
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "B.bk0").string()), "upper!");
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "copy").string()), "lower");
  rFileSystem::Entry e;
  // The copy is found at once through the same object, with no Refresh().
  EXPECT_TRUE(d.GetEntry("B.bk0", e));
  EXPECT_FALSE(d.Copy("missing", "x"));
  EXPECT_FALSE(d.Copy("sub", "x"));  // folders are not copied

  EXPECT_TRUE(d.Kill("B.bk0"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "B.bk0"));
  // Deleting a name that is already gone is a failure, not a silent success.
  EXPECT_FALSE(d.Kill("B.bk0"));
  EXPECT_FALSE(d.Explain().IsEmpty());
  // Deletion does not go down into a folder: sub keeps its file, while the empty folder made below
  // can be removed.
  EXPECT_FALSE(d.Kill("sub"));  // not empty
  EXPECT_TRUE(fs::exists(tmp.Path() / "sub" / "inner.dat"));
  ASSERT_TRUE(d.CreateDir("empty", 3));
  EXPECT_TRUE(d.Kill("empty"));
  // B.bk0 and empty are gone again and "copy" remains, so the listing has followed every change.
  EXPECT_EQ(names(d), (std::vector<std::string>{".", "..", "B", "Z.txt", "_x", "a", "copy", "sub"}));
}

TEST_F(rDirectoryTest, ACopyIsWholeOrAbsent) {
  rDirectory d(root());
  writeFile(tmp.Path() / "big", std::string(200000, 'b'));
  ::chmod((tmp.Path() / "big").c_str(), 0640);
  ASSERT_TRUE(d.Copy("big", "big.bk0"));
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "big.bk0").string()), std::string(200000, 'b'));
  // 0640 is read and write for the owner plus read for the group. The copy takes the mode of its
  // source: a mode such as 0644 would fail here.
  EXPECT_EQ(fs::status(tmp.Path() / "big.bk0").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A copy that cannot take its name (a folder there) leaves no part of
  // itself behind, under that name or any other.
  const std::vector<std::string> before = names(d);
  EXPECT_FALSE(d.Copy("big", "sub"));
  EXPECT_NE(d.Explain().Pos("big"), -1) << d.Explain().Str();
  // The listing is read again from disk, so a temporary file left by the failed copy would appear
  // as an extra name.
  d.Refresh();
  EXPECT_EQ(names(d), before);
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "sub" / "inner.dat").string()), "inner");
}

TEST_F(rDirectoryTest, ChangingOperationsStayInsideTheFolder) {
  writeFile(tmp.Path() / "outside.txt", "keep");
  rDirectory d(rUri(fileUri(tmp.Path() / "sub")));
  // Three kinds of name are refused: paths that climb out ("a/../../outside.txt" goes in, back,
  // then up), an absolute path, and names that come to the folder itself or its parent ("", ".",
  // "a/..", "..").
  const char* refused[] = {"../outside.txt", "a/../../outside.txt", "/tmp/zs-rdirectory-abs", "", ".", "a/..", ".."};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(d.CreateDir(name, 3));
    EXPECT_FALSE(d.Explain().IsEmpty());
    EXPECT_FALSE(d.Kill(name));
    // inner.dat exists, so this can fail only because of the target name. The next line tries the
    // refused name as the source, since Copy checks both ends.
    EXPECT_FALSE(d.Copy("inner.dat", name));
    EXPECT_FALSE(d.Copy(name, "copied"));
    std::unique_ptr<rStream> w(d.OpenFile(name, 14, 3, false));
    EXPECT_FALSE(w->Assert());
  }
  EXPECT_EQ(zstest::ReadFile((tmp.Path() / "outside.txt").string()), "keep");
  EXPECT_FALSE(fs::exists("/tmp/zs-rdirectory-abs"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "sub" / "copied"));
  // Reading may look at the parent.
  rFileSystem::Entry e;
  // The limit applies to operations that change something; GetEntry may step out to the parent.
  EXPECT_TRUE(d.GetEntry("../outside.txt", e));
  // The path is judged after its steps are worked out: "x/../y" comes to "y", which lies inside,
  // while "a/.." above comes to the folder itself.
  EXPECT_TRUE(d.CreateDir("x/../y", 3));  // stays inside
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "sub" / "y"));
}

TEST_F(rDirectoryTest, RefusesMissingArchivesAndOtherSchemes) {
  // In turn: a zip file that does not exist, a scheme with no folders to list, and an empty
  // address.
  const std::string refused[] = {fileUri(tmp.Path() / "c.zip") + "#.", "http://example.org/folder/", ""};
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    rDirectory d{rUri(text.c_str())};
    EXPECT_FALSE(d.IsOk());
    EXPECT_FALSE(d.Explain().IsEmpty());
    // A folder that failed to open acts as an empty one, and creating or writing through it fails
    // as well.
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_FALSE(d.CreateDir("x", 3));
    std::unique_ptr<rStream> s(d.OpenFile("x", 14, 3, false));
    EXPECT_FALSE(s->Assert());
  }
  EXPECT_NE(rDirectory(rUri(fileUri(tmp.Path() / "c.zip") + "#.")).Explain().Pos("archive"), -1);
}

TEST_F(rDirectoryTest, WritableBitFollowsPermissions) {
  if (::geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
  // Replace drops every other permission bit, so the file is left with read access for its owner
  // alone.
  fs::permissions(tmp.Path() / "a", fs::perms::owner_read, fs::perm_options::replace);
  rDirectory d(root());
  rFileSystem::Entry e;
  ASSERT_TRUE(d.GetEntry("a", e));
  EXPECT_EQ(e.attributes & rFileSystem::Writable, 0);
  ASSERT_TRUE(d.GetEntry("B", e));
  EXPECT_NE(e.attributes & rFileSystem::Writable, 0);
}

// Folders inside a zip archive: listing with implied folders, reading,
// creating folders and writing files, committed when the last holder goes;
// names stored in the archive that would reach outside are never listed.
TEST_F(rDirectoryTest, FoldersInsideArchives) {
  const fs::path zip = tmp.Path() / "pack.zip";
  zstest::WriteZip(zip.string(), {{"top.txt", "top"},
                                  {"sub/inner.txt", "inner"},
                                  {"sub/deep/x", "x"},
                                  {"../evil", "e"},
                                  {"sub/../../evil2", "e"},
                                  {"/abs", "a"},
                                  {"C:/drive", "d"}});
  // The "#." after the file's address names the top folder inside the archive.
  rDirectory root{rUri((fileUri(zip) + "#.").c_str())};
  ASSERT_TRUE(root.IsOk()) << root.Explain().Str();
  EXPECT_TRUE(root.IsInArchive());
  // No entry is stored for "sub" itself; it is listed because "sub/inner.txt" implies it.
  EXPECT_EQ(names(root), (std::vector<std::string>{".", "..", "sub", "top.txt"}));
  EXPECT_EQ(root.GetAt(2).type, rFileSystem::Directory);
  EXPECT_EQ(root.GetAt(3).size, 3);
  std::vector<std::string> refused;
  for (int i = 0; i < root.GetRefused().Count(); ++i) refused.push_back(root.GetRefused()[i].Str());
  // Sorted here so the test does not depend on the order in which refused names are reported. The
  // drive path counts as reaching outside, although it has no leading slash.
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{"../evil", "/abs", "C:/drive", "sub/../../evil2"}));

  rDirectory sub(root, "sub");
  ASSERT_TRUE(sub.IsOk()) << sub.Explain().Str();
  EXPECT_EQ(names(sub), (std::vector<std::string>{".", "..", "deep", "inner.txt"}));
  {
    std::unique_ptr<rStream> in(sub.OpenFile("inner.txt", 0, 0));
    ASSERT_TRUE(in->Assert()) << in->GetErrorText().Str();
    // The same entry is opened a second time while the first stream is still alive, this time
    // through its address.
    std::unique_ptr<rStream> again(sub.GetUri("inner.txt").Open(0));
    ASSERT_TRUE(again->Assert()) << sub.GetUri("inner.txt").GetString().Str();
  }
  rDirectory byChange = root;
  ASSERT_TRUE(byChange.ChangeDir("sub"));
  EXPECT_EQ(names(byChange), names(sub));
  EXPECT_FALSE(rDirectory(root, "top.txt").IsOk());  // a file is no folder

  {
    rArchiveModule::Instance hold;  // many writes, one commit
    ASSERT_TRUE(sub.CreateDir("made", 3)) << sub.Explain().Str();
    std::unique_ptr<rStream> out(sub.OpenFile("made/f.txt", 14, 3));
    ASSERT_TRUE(out->Assert());
    out->WriteBytes("written", 7);
    // The stream has to be closed before the listing below, which expects f.txt with its 7 bytes.
    out.reset();
    // Nothing written may leave the archive's folder.
    for (const char* bad : {"../../x", "/x", "..", ""}) {
      SCOPED_TRACE(bad);
      EXPECT_FALSE(sub.CreateDir(bad, 3));
      std::unique_ptr<rStream> s(sub.OpenFile(bad, 14, 3));
      EXPECT_FALSE(s->Assert());
    }
    ASSERT_TRUE(sub.Refresh());
    // The new folder is visible before anything is committed: the listing shows pending changes as
    // well as the stored entries.
    EXPECT_EQ(names(sub), (std::vector<std::string>{".", "..", "deep", "inner.txt", "made"}));
    rDirectory made(sub, "made");
    ASSERT_EQ(names(made), (std::vector<std::string>{".", "..", "f.txt"}));
    EXPECT_EQ(made.GetAt(2).size, 7);
  }
  // The zip file is read only after hold has gone out of scope, since that is when the pending
  // changes are committed.
  auto stored = zstest::ZipEntryNames(zip.string());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "sub/made/f.txt"), stored.end());
  // CreateDir stores an entry for the folder itself. The fresh archive below gets none for "a/",
  // because that folder only came about through OpenFile.
  EXPECT_NE(std::find(stored.begin(), stored.end(), "sub/made/"), stored.end());
  // Had "../../x" left the archive from sub, it could have landed beside pack.zip.
  EXPECT_FALSE(fs::exists(tmp.Path() / "x"));

  // A new archive without entries, filled and committed on demand.
  const fs::path fresh = tmp.Path() / "fresh.zip";
  rString why;
  ASSERT_TRUE(rArchiveModule::CreateEmpty(rString(fresh.string()), why)) << why.Str();
  rDirectory empty{rUri((fileUri(fresh) + "#.").c_str())};
  ASSERT_TRUE(empty.IsOk()) << empty.Explain().Str();
  EXPECT_EQ(names(empty), (std::vector<std::string>{".", ".."}));
  {
    rArchiveModule::Instance hold;
    std::unique_ptr<rStream> out(empty.OpenFile("a/b.txt", 15, 3));
    out->WriteBytes("b", 1);
    out.reset();
    // An explicit commit writes the archive while hold is still alive, so the file can be checked
    // inside the block.
    ASSERT_TRUE(rArchiveModule::Commit(rString(fresh.string()), why)) << why.Str();
    EXPECT_EQ(zstest::ZipEntryNames(fresh.string()), std::vector<std::string>{"a/b.txt"});
  }
}
