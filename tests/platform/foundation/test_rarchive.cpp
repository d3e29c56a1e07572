#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

// A zip in a fresh folder, addressed through "#entry" fragments.
class rArchive : public ::testing::Test {
protected:
  std::string ZipPath() const { return dir_ / "pack.zip"; }
  // The fragment is set on a finished address instead of being parsed out of one text. Tests about
  // parsing a hostile "#..." part therefore build the full text themselves.
  rUri Entry(const char* name) const {
    rUri u(("file://" + ZipPath()).c_str());
    u.SetFragment(name);
    return u;
  }
  // Mode 14 is mode 6 plus 8: 14 replaces an entry, while 6 appends to it. The error is read after
  // Close because closing may be what commits the archive, so a failed commit shows up only then.
  static bool Write(const rUri& u, const std::string& text, int mode = 14) {
    std::unique_ptr<rStream> s(u.Open(mode));
    if (!s->Assert()) return false;
    s->WriteBytes(text.data(), text.size());
    s->Close();
    return s->GetError() == rStream::NoError;
  }
  // An entry that cannot be opened gives nullopt, which keeps it apart from an entry that opens
  // and is empty.
  static std::optional<std::string> Read(const rUri& u, int mode = 0) {
    std::unique_ptr<rStream> s(u.Open(mode));
    if (!s->Assert()) return std::nullopt;
    return s->ReadAll().Str();
  }
  // EXPECT is used because gtest's fatal ASSERT macros work only in functions returning void. If
  // the stream opens after all, the test is marked failed and the caller still gets the error
  // text.
  static rString OpenError(const rUri& u, int mode = 0) {
    std::unique_ptr<rStream> s(u.Open(mode));
    EXPECT_FALSE(s->Assert());
    return s->GetErrorText();
  }

  // gtest builds a new fixture object for each test, so no archive carries over from one test to
  // the next.
  zstest::TempDir dir_;
};

}  // namespace

TEST(rArchiveEntryName, NormalisesFragmentsAndRefusesThoseThatClimbOut) {
  struct Case {
    const char* fragment;
    bool ok;
    const char* entry;
  };
  // An empty entry with ok set stands for the archive's root, as "a/.." goes into "a" and back
  // out. "a/../../x" takes one step more than it went in and is refused. A trailing slash
  // survives, so "a/./b/" becomes "a/b/" and still names a folder.
  const Case cases[] = {
      {"a.dat", true, "a.dat"},     {"sub/a.dat", true, "sub/a.dat"}, {"./a.dat", true, "a.dat"},
      {"a/../b.dat", true, "b.dat"}, {"a/./b/", true, "a/b/"},         {".", true, ""},
      {"a/..", true, ""},           {"../x", false, ""},              {"a/../../x", false, ""},
      {"/abs", false, ""},          {"..", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    rString entry;
    EXPECT_EQ(rArchiveEntryName(c.fragment, entry), c.ok);
    if (c.ok) {
      EXPECT_EQ(entry, c.entry);
    }
  }
}

TEST_F(rArchive, WritingCreatesTheArchiveAddsAndReplacesEntries) {
  ASSERT_FALSE(std::filesystem::exists(ZipPath()));
  ASSERT_TRUE(Write(Entry("Kinetra.dat"), "hello\tHallo\n"));
  EXPECT_TRUE(std::filesystem::exists(ZipPath()));  // committed when the stream closed
  // The length is given because a string built from the bare literal would end at its leading zero
  // byte. These two bytes show that binary content survives unchanged.
  ASSERT_TRUE(Write(Entry("sub/b.bin"), std::string("\0\xff", 2), 15));
  EXPECT_EQ(Read(Entry("Kinetra.dat")), "hello\tHallo\n");
  EXPECT_EQ(Read(Entry("sub/b.bin"), 1), std::string("\0\xff", 2));

  ASSERT_TRUE(Write(Entry("Kinetra.dat"), "replaced"));
  EXPECT_EQ(Read(Entry("Kinetra.dat")), "replaced");
  EXPECT_EQ(Read(Entry("sub/b.bin"), 1), std::string("\0\xff", 2));  // the other entry stays

  // create without truncate appends, as for files
  ASSERT_TRUE(Write(Entry("log.txt"), "a", 6));
  ASSERT_TRUE(Write(Entry("log.txt"), "b", 6));
  EXPECT_EQ(Read(Entry("log.txt")), "ab");

  // the same entry through other spellings
  EXPECT_EQ(Read(Entry("sub/../Kinetra.dat")), "replaced");
  // The relative address is resolved against the entry's own folder: from "sub/b.bin", ".." leads
  // to the archive's root, not out of the zip.
  EXPECT_EQ(Read(rUri(Entry("sub/b.bin"), "../Kinetra.dat")), "replaced");
}

// Entries far larger than the memory budget are written, read back before
// and after the commit, replaced and appended to, while the content kept in
// memory never passes the budget and no file is left beside the archive.
TEST_F(rArchive, EntryContentBeyondTheMemoryBudgetGoesThroughAFile) {
  // 65536 bytes, a sixteenth of the 1 MiB entries written below.
  constexpr std::int64_t kBudget = 64 << 10;
  // Declared before the Instance, so the small budget is still in force when the archive is
  // committed. Setting 0 afterwards removes it even when an ASSERT leaves the test early.
  struct Budget {
    Budget() { rArchiveModule::SetMemoryBudget(kBudget); }
    ~Budget() { rArchiveModule::SetMemoryBudget(0); }
  } budget;
  std::string big(std::size_t(1) << 20, 'x');
  // Puts a changing letter at the start of each 4096-byte block: block 0 gets 'a', block 1 'b',
  // block 26 'a' again. Without it, neighbouring blocks swapped or repeated on the way through the
  // file would compare equal.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = char('a' + (i / 4096) % 26);
  // The peak is kept for the whole process, so what earlier tests held must not count here.
  rArchiveModule::ResetPeakHeldBytes();
  {
    rArchiveModule::Instance keep;
    ASSERT_TRUE(Write(Entry("big.bin"), big, 15));
    ASSERT_TRUE(Write(Entry("second.bin"), big, 15));
    EXPECT_EQ(Read(Entry("big.bin"), 1), big);  // uncommitted, from its file
    rFileSystem::Entry e;
    ASSERT_EQ(Entry("second.bin").GetEntry(e), rUri::EntryExists);
    EXPECT_EQ(e.size, std::int64_t(big.size()));
    // No truncate flag, so "tail" must land behind 1 MiB of content that is itself still
    // uncommitted.
    ASSERT_TRUE(Write(Entry("second.bin"), "tail", rUri::Binary | rUri::Write | rUri::Create));  // appends
  }
  // The Instance is gone by now, so these reads come from the committed zip.
  EXPECT_EQ(Read(Entry("big.bin"), 1), big);
  EXPECT_EQ(Read(Entry("second.bin"), 1), big + "tail");
  EXPECT_LE(rArchiveModule::PeakHeldBytes(), kBudget);
  EXPECT_EQ(rArchiveModule::HeldBytes(), 0);
  std::vector<std::string> beside;
  for (auto& f : std::filesystem::directory_iterator(dir_.Path())) beside.push_back(f.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"pack.zip"});
}

TEST_F(rArchive, AnInstanceKeepsTheArchiveOpenUntilItIsReleased) {
  {
    rArchiveModule::Instance keep;
    ASSERT_TRUE(Write(Entry("one.dat"), "1"));
    ASSERT_TRUE(Write(Entry("two.dat"), "2"));
    // Each Write has closed its own stream, yet the Instance still holds the archive and so puts
    // off the commit.
    EXPECT_FALSE(std::filesystem::exists(ZipPath()));  // buffered
    EXPECT_EQ(Read(Entry("one.dat")), "1");             // but readable
    rFileSystem::Entry e;
    ASSERT_EQ(Entry("two.dat").GetEntry(e), rUri::EntryExists);
    EXPECT_EQ(e.size, 1);
  }
  ASSERT_TRUE(std::filesystem::exists(ZipPath()));
  EXPECT_EQ(Read(Entry("one.dat")), "1");
  EXPECT_EQ(Read(Entry("two.dat")), "2");
  // A commit made by releasing an Instance has no stream to report to, so its failure would be
  // found here.
  EXPECT_TRUE(rArchiveModule::TakeLastError().IsEmpty());
}

TEST_F(rArchive, AnOpenStreamOutlivingTheInstanceCommitsWhenItCloses) {
  std::unique_ptr<rStream> s;
  {
    rArchiveModule::Instance keep;
    // The open stream becomes a second holder of the archive and keeps it alive when the
    // Instance's scope ends.
    s.reset(Entry("late.dat").Open(14));
    ASSERT_TRUE(s->Assert());
  }
  s->WriteText("late");
  EXPECT_FALSE(std::filesystem::exists(ZipPath()));
  // There is no explicit Close: destroying the stream has to commit the text as well.
  s.reset();
  EXPECT_EQ(Read(Entry("late.dat")), "late");
}

TEST_F(rArchive, AFailedCommitIsReportedNotSwallowed) {
  std::filesystem::create_directory(dir_ / "gone");
  // The archive lies in a folder of its own, so that deleting the folder between open and commit
  // makes the commit fail.
  rUri inGone(("file://" + (dir_ / "gone/p.zip") + "#a.dat").c_str());

  // the last holder is the stream: its close reports the failure
  std::unique_ptr<rStream> s(inGone.Open(14));
  ASSERT_TRUE(s->Assert());
  s->WriteText("data");
  std::filesystem::remove_all(dir_ / "gone");
  s->Close();
  EXPECT_NE(s->GetError(), rStream::NoError);
  EXPECT_FALSE(s->GetErrorText().IsEmpty());

  // the last holder is an Instance: the failure waits for TakeLastError
  std::filesystem::create_directory(dir_ / "gone");
  {
    rArchiveModule::Instance keep;
    // This succeeds although the data will never reach the disk: with the Instance holding the
    // archive, closing the stream commits nothing yet.
    ASSERT_TRUE(Write(inGone, "data"));
    std::filesystem::remove_all(dir_ / "gone");
  }
  EXPECT_FALSE(rArchiveModule::TakeLastError().IsEmpty());
  // Taking the error also clears it, so a second call finds nothing.
  EXPECT_TRUE(rArchiveModule::TakeLastError().IsEmpty());
}

TEST_F(rArchive, EntriesWrittenFromSeveralThreadsAreAllCommitted) {
  {
    // Held across both threads so that they add to one pending archive and a single commit follows
    // at the end of the scope.
    rArchiveModule::Instance keep;
    std::thread t1([&] { for (int i = 0; i < 20; ++i) Write(Entry(("a" + std::to_string(i)).c_str()), "a"); });
    std::thread t2([&] { for (int i = 0; i < 20; ++i) Write(Entry(("b" + std::to_string(i)).c_str()), "b"); });
    // Both threads must be finished before the Instance goes, or the commit could miss some of the
    // 40 entries. The writes' results are not looked at in the threads; the reads below find out.
    t1.join();
    t2.join();
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Read(Entry(("a" + std::to_string(i)).c_str())), "a");
    EXPECT_EQ(Read(Entry(("b" + std::to_string(i)).c_str())), "b");
  }
}

TEST_F(rArchive, FragmentsThatLeaveTheArchiveAreRefused) {
  ASSERT_TRUE(Write(Entry("in.dat"), "x"));
  // The last text holds a single backslash after the dots, which has to count as a separator too.
  const char* texts[] = {"#../x", "#a/../../x", "#/etc/passwd", "#..\\outside.txt"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    // The whole text goes through the parser, so the address itself is already invalid before
    // anything is opened.
    rUri u(("file://" + ZipPath() + t).c_str());
    EXPECT_EQ(u.GetParseState(), rUri::Invalid);
    // Pos gives -1 when the text is not found, so these lines require the message to contain it.
    EXPECT_NE(OpenError(u, 0).Pos("leaves its archive"), -1);
    EXPECT_NE(OpenError(u, 14).Pos("leaves its archive"), -1);
    rFileSystem::Entry e;
    EXPECT_EQ(u.GetEntry(e), rUri::EntryAbsent);
  }
  // nothing was written beside the archive
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside.txt"));
}

TEST_F(rArchive, ReadingFailuresGiveAnErrorTheCallerCanShow) {
  EXPECT_FALSE(OpenError(Entry("a.dat")).IsEmpty());  // no archive
  EXPECT_FALSE(std::filesystem::exists(ZipPath()));   // and reading made none

  ASSERT_TRUE(Write(Entry("a.dat"), "content"));
  EXPECT_NE(OpenError(Entry("absent.dat")).Pos("absent.dat"), -1);
  EXPECT_FALSE(OpenError(Entry(".")).IsEmpty());  // the root is no file
  // The trailing slash names a folder, which cannot be written as a file.
  EXPECT_FALSE(OpenError(Entry("sub/"), 14).IsEmpty());
}

TEST_F(rArchive, ADamagedArchiveFailsTheStreamAndIsNotOverwritten) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(Write(Entry("a.dat"), big));
  ASSERT_TRUE(Write(Entry("b.dat"), big));
  std::string whole = zstest::ReadFile(ZipPath());
  std::string half = whole.substr(0, whole.size() / 2);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // A zip is read from its directory at the end, so a file cut in half has lost it. The end record
  // is at least 22 bytes long, so taking off 10 leaves it incomplete while all entry data is still
  // there.
  const Case cases[] = {
      {"cut in half", half},
      {"not a zip", "just some text, not an archive"},
      {"end record cut off", whole.substr(0, whole.size() - 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::WriteFile(ZipPath(), c.bytes);
    rString read = OpenError(Entry("a.dat"));
    EXPECT_FALSE(read.IsEmpty());
    EXPECT_NE(read.Pos("pack.zip"), -1);
    // Opening for writing must fail here as well; starting an empty archive instead would destroy
    // what could still be recovered.
    EXPECT_FALSE(OpenError(Entry("new.dat"), 14).IsEmpty());
    EXPECT_EQ(zstest::ReadFile(ZipPath()), c.bytes);  // the damaged file is left alone
    rFileSystem::Entry e;
    EXPECT_EQ(Entry("a.dat").GetEntry(e), rUri::EntryAbsent);
  }
}

TEST_F(rArchive, GetEntryInsideAnArchive) {
  ASSERT_TRUE(Write(Entry("top.dat"), "12345"));
  ASSERT_TRUE(Write(Entry("geo/part.stl"), "solid"));

  struct Case {
    const char* fragment;
    int result;
    int type;
    const char* name;
  };
  // "geo" was never written itself and exists only because "geo/part.stl" lies under it. "ge" is a
  // mere prefix of that name and must not match. The root takes the name of the zip file.
  const Case cases[] = {
      {"top.dat", rUri::EntryExists, rFileSystem::File, "top.dat"},
      {"geo/part.stl", rUri::EntryExists, rFileSystem::File, "part.stl"},
      {"geo", rUri::EntryExists, rFileSystem::Directory, "geo"},
      {"geo/", rUri::EntryExists, rFileSystem::Directory, "geo"},
      {".", rUri::EntryExists, rFileSystem::Directory, "pack.zip"},
      {"absent.dat", rUri::EntryAbsent, 0, ""},
      {"ge", rUri::EntryAbsent, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    rFileSystem::Entry e;
    ASSERT_EQ(Entry(c.fragment).GetEntry(e), c.result);
    if (c.result != rUri::EntryExists) continue;
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.name, c.name);
    EXPECT_TRUE(e.attributes & rFileSystem::Writable);
  }
  rFileSystem::Entry e;
  ASSERT_EQ(Entry("top.dat").GetEntry(e), rUri::EntryExists);
  EXPECT_EQ(e.size, 5);
  EXPECT_GT(e.modified, 0);

  // without the archive, nothing inside it exists
  EXPECT_EQ(rUri(("file://" + (dir_ / "none.zip") + "#a").c_str()).GetEntry(e), rUri::EntryAbsent);
}

TEST_F(rArchive, TheLanguageTableAddressReadsItsEntry) {
  // base folder + language + ".nwd", entry "<module>.dat"
  rUri base(("file://" + dir_.Path().string()).c_str());
  // The address is built in steps: the folder, then "en" under it, then ".nwd" joined to that
  // name, giving "en.nwd" in the folder as the exists check below confirms.
  base.ChangeToDir();
  rUri u = base + "en";
  u += ".nwd";
  u.ChangeToFile();
  u.SetFragment("Kinetra.dat");
  ASSERT_TRUE(Write(u, "Open\tOpen\n"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "en.nwd"));

  std::unique_ptr<rStream> s(u.Open(0));
  ASSERT_TRUE(s->Assert());
  rString line;
  ASSERT_TRUE(s->ReadLine(line));
  // The line comes back without its line end, while the tab between key and text stays.
  EXPECT_EQ(line, "Open\tOpen");
  EXPECT_EQ(s->GetUriText(), u.GetString());
  // relative addresses in the entry resolve inside the archive
  EXPECT_EQ(rUri(s->GetUri(), "Other.dat").GetString(), "file://" + (dir_ / "en.nwd") + "#Other.dat");
}

namespace {

// Sets "Moxel.MaxEntrySize" for one scope; unset again afterwards.
class ScopedEntryLimit {
public:
  // The setting is global, so a limit holds for all archives opened while this object lives.
  explicit ScopedEntryLimit(int bytes) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize", rStoreInt(bytes), 0);
  }
  ~ScopedEntryLimit() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
};

}  // namespace

TEST_F(rArchive, TheEntryLimitIsASettingWithAGenerousDefault) {
  // 1 << 30 is 1073741824 bytes. The check relies on the setting being unset when the test starts.
  EXPECT_EQ(rArchiveModule::MaxEntrySize(), std::int64_t(1) << 30);
  {
    ScopedEntryLimit limit(4096);
    EXPECT_EQ(rArchiveModule::MaxEntrySize(), 4096);
  }
  ScopedEntryLimit none(0);  // not a limit: the default holds
  EXPECT_EQ(rArchiveModule::MaxEntrySize(), rArchiveModule::DefaultMaxEntrySize);
}

TEST_F(rArchive, AnEntryIsInflatedOnlyUpToTheLimitWhateverItsHeaderSays) {
  constexpr int kLimit = 64 * 1024;
  ScopedEntryLimit limit(kLimit);
  struct Case {
    const char* name;
    std::size_t size;       // bytes of zeros in the entry (deflated to little)
    std::int64_t claimed;   // size written into its headers; -1 the true one
    const char* refusal;    // part of the error, null when the entry reads
  };
  // The limit is inclusive: 65536 bytes read, 65537 are refused. With a claim of 0x7fffffff the
  // header alone is enough for a refusal, though only 10 bytes are there. With a claim of 10 and 8
  // MiB inside, inflating has to stop once it passes the 10 bytes.
  const Case cases[] = {
      {"at the limit", kLimit, -1, nullptr},
      {"one byte over", kLimit + 1, -1, "more than the limit of 65536 bytes (\"Moxel.MaxEntrySize\")"},
      {"header claims too much", 10, 0x7fffffff,
       "its header gives 2147483647 bytes, more than the limit of 65536 bytes (\"Moxel.MaxEntrySize\")"},
      // An entry that inflates past what its headers claim is refused there,
      // under the limit as well as over it.
      {"header claims little, inflates to 8 MiB", 8u << 20, 10, "inflates to more than the 10 bytes its header gives"},
      {"header claims 120, inflates under the limit", 40000, 120,
       "inflates to more than the 120 bytes its header gives"},
      {"header claims one byte less", 5000, 4999, "inflates to more than the 4999 bytes its header gives"},
      {"header claims nothing", 1, 0, "inflates to more than the 0 bytes its header gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::WriteZip(ZipPath(), {{"big.bin", std::string(c.size, '\0')}, {"small.txt", "fine"}});
    // Zero is a real claim and gets patched in; only -1 leaves the true size standing.
    if (c.claimed >= 0)
      zstest::PatchZipEntry(ZipPath(), "big.bin", zstest::ZipField::UncompressedSize, std::uint32_t(c.claimed));
    if (!c.refusal) {
      auto read = Read(Entry("big.bin"), 1);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->size(), c.size);
      continue;
    }
    rString error = OpenError(Entry("big.bin"), 1);
    EXPECT_NE(error.Pos(c.refusal), -1) << error.Str();
    EXPECT_NE(error.Pos("\"big.bin\""), -1) << error.Str();
    EXPECT_NE(error.Pos("pack.zip"), -1) << error.Str();
    EXPECT_EQ(Read(Entry("small.txt")), "fine");  // the archive itself is fine
  }
}

TEST_F(rArchive, ADamagedEntryIsReportedWithLibzipsReason) {
  const std::string text(5000, 'k');
  struct Case {
    const char* name;
    zstest::ZipEntry entry;
    // Null when the entry is already unreadable as the fixture writes it. The lambdas below
    // capture nothing, which is what lets them convert to a plain function pointer.
    void (*damage)(const std::string& zip);
    const char* reason;
  };
  const Case cases[] = {
      {"checksum", {"e.txt", text, true, false},
       [](const std::string& zip) { zstest::CorruptZipEntry(zip, "e.txt"); }, "CRC error"},
      {"encrypted", {"e.txt", text, false, true}, nullptr, "No password provided"},
      {"unknown method", {"e.txt", text, true, false},
       [](const std::string& zip) { zstest::PatchZipEntry(zip, "e.txt", zstest::ZipField::Method, 97); },
       "Compression method not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::WriteZip(ZipPath(), {c.entry, {"other.txt", "intact"}});
    if (c.damage) c.damage(ZipPath());
    // The error is expected from opening, before any read. A checksum can be judged only once all
    // of an entry's bytes have been seen, so the entry must have been read through by then.
    rString error = OpenError(Entry("e.txt"));
    EXPECT_NE(error.Pos(c.reason), -1) << error.Str();
    EXPECT_NE(error.Pos("\"e.txt\""), -1) << error.Str();
    EXPECT_NE(error.Pos(ZipPath().c_str()), -1) << error.Str();
    EXPECT_EQ(Read(Entry("other.txt")), "intact");
  }
}

TEST_F(rArchive, OnlyARegularFileIsOpenedAsAnArchive) {
  std::string fifo = dir_ / "pipe.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each would block or read without end if it were opened.
  for (std::string path : {std::string("/dev/zero"), fifo, dir_.Path().string()}) {
    SCOPED_TRACE(path);
    rUri u(("file://" + path + "#entry.rsc").c_str());
    rString error = OpenError(u);
    EXPECT_TRUE(error.Pos("not a regular file") != -1 || error.Pos("is a folder") != -1) << error.Str();
    EXPECT_FALSE(OpenError(u, 14).IsEmpty());
  }
}

// --- rArchiveWriter -------------------------------------------------------------

namespace {

// A sorted set, because a directory iterator gives names in no fixed order. Comparing the full set
// also catches a leftover temporary file whose name the test does not know.
std::set<std::string> FolderNames(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Hooks that stop the archive write half-way and after its last byte.
bool StopAtHalf(std::int64_t written, std::int64_t total) { return written < total / 2; }
// A hook gets the bytes written so far and the total, and returns false to stop the write. With a
// total of 100, StopAtHalf lets 49 pass and stops at 50, while this one stops only at 100, when
// the data is complete but the commit is not.
bool StopAtEnd(std::int64_t written, std::int64_t total) { return written < total; }

// The hook is shared by all writers, so one left set would stop the commits of later tests too.
struct HookScope {
  explicit HookScope(rArchiveWriter::WriteHook hook) { rArchiveWriter::SetWriteHook(hook); }
  ~HookScope() { rArchiveWriter::SetWriteHook(nullptr); }
};

// Text that deflates poorly, so the archive spans several pieces.
std::string Noise(std::size_t n) {
  std::string s(n, ' ');
  // A fixed start value gives the same text on each run, so the size of the archive does not vary
  // between runs.
  unsigned x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a short
    // period. The result lies between '!' (33) and 'z' (122), 90 different characters in all.
    c = char('!' + (x >> 16) % 90);
  }
  return s;
}

}  // namespace

TEST_F(rArchive, AWriterReplacesTheWholeArchiveAtOnce) {
  ASSERT_TRUE(Write(Entry("old.txt"), "the old archive"));
  rArchiveWriter w(ZipPath().c_str());
  EXPECT_TRUE(w.Add("a.txt", "first"));
  EXPECT_TRUE(w.Add("sub/./b.txt", "second"));
  EXPECT_TRUE(w.Add("a.txt", "replaced"));
  // No name at all, a folder, a path climbing out and an absolute path: none of these names a file
  // inside the archive, and none may change the count below.
  for (const char* bad : {"", "sub/", "../x", "/abs"}) EXPECT_FALSE(w.Add(bad, "x")) << bad;
  EXPECT_TRUE(w.Has("sub/b.txt"));
  // Adding "a.txt" twice replaced its content, and "sub/./b.txt" was stored as "sub/b.txt", so two
  // entries remain.
  EXPECT_EQ(w.GetCount(), 2);
  // The old archive reads as it was until the commit.
  EXPECT_EQ(Read(Entry("old.txt")), "the old archive");
  rString error;
  ASSERT_TRUE(w.Commit(&error)) << error.Str();
  EXPECT_EQ(Read(Entry("a.txt")), "replaced");
  EXPECT_EQ(Read(Entry("sub/b.txt")), "second");
  EXPECT_EQ(Read(Entry("old.txt")), std::nullopt) << "the old entries are gone";
  EXPECT_EQ(FolderNames(dir_.Path()), (std::set<std::string>{"pack.zip"}));
}

TEST_F(rArchive, AWriteThatStopsLeavesTheOldArchiveWholeAndNoTemporaryFile) {
  struct Case {
    const char* name;
    rArchiveWriter::WriteHook hook;
  };
  const Case cases[] = {{"half-way", &StopAtHalf}, {"after the last byte", &StopAtEnd}};
  ASSERT_TRUE(Write(Entry("old.txt"), "the old archive"));
  const std::string before = zstest::ReadFile(ZipPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rArchiveWriter w(ZipPath().c_str());
    // Six pieces of noise stay several pieces long after deflating, so the hook is asked while
    // part of the archive is still unwritten.
    ASSERT_TRUE(w.Add("big.txt", Noise(6 * rArchiveWriter::PieceSize)));
    rString error;
    {
      // Set around the commit alone, so that the reads that follow run without it.
      HookScope hook(c.hook);
      EXPECT_FALSE(w.Commit(&error));
    }
    EXPECT_NE(error.Pos("Write stopped"), -1) << error.Str();
    EXPECT_NE(error.Pos(ZipPath().c_str()), -1) << error.Str();
    // Compared byte for byte: even a stop after the last byte must come before the old archive is
    // replaced.
    EXPECT_EQ(zstest::ReadFile(ZipPath()), before);
    EXPECT_EQ(Read(Entry("old.txt")), "the old archive");
    EXPECT_EQ(FolderNames(dir_.Path()), (std::set<std::string>{"pack.zip"}));
  }
  // A new archive that fails leaves nothing at all.
  rArchiveWriter fresh((dir_ / "new.zip").c_str());
  fresh.Add("big.txt", Noise(6 * rArchiveWriter::PieceSize));
  {
    HookScope hook(&StopAtHalf);
    EXPECT_FALSE(fresh.Commit());
  }
  // Only the archive from the start of the test is left: neither "new.zip" nor a temporary file
  // may remain.
  EXPECT_EQ(FolderNames(dir_.Path()), (std::set<std::string>{"pack.zip"}));
  EXPECT_FALSE(rArchiveWriter(ZipPath().c_str()).Commit()) << "an archive without entries is not written";
}
