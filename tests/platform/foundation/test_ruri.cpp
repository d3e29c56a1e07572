/*
 * Follows rUri from text to file: parsing, resolving, relative text, scheme changes, and opening
 * or querying what an address names. Most tests walk a table of cases, and those that touch the
 * disk work in a temporary folder through the helpers open, writeText and readText, which own the
 * stream that Open returns. A failed open still yields a stream, so its state is checked before
 * use. Some tests change settings shared by the whole process, such as the root address, the size
 * limit or XDG_DATA_HOME, and undo the change so that later tests do not see it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "testsupport.h"

namespace {

std::string fileUri(const std::string& localPath) { return "file://" + localPath; }

std::unique_ptr<rStream> open(const rUri& u, int mode) { return std::unique_ptr<rStream>(u.Open(mode)); }

// The default mode 14 creates the file or empties an existing one. The error is read after Close,
// so that a failure showing up only on closing also counts.
bool writeText(const rUri& u, const char* text, int mode = 14) {
  auto s = open(u, mode);
  if (!s->Assert()) return false;
  s->WriteText(text);
  s->Close();
  return s->GetError() == rStream::NoError;
}

// An empty optional means that the open failed, which keeps it apart from an empty file.
std::optional<std::string> readText(const rUri& u, int mode = 0) {
  auto s = open(u, mode);
  if (!s->Assert()) return std::nullopt;
  return s->ReadAll().Str();
}

}  // namespace

// ------------------------------------------------------------------ parsing

TEST(rUri, ParsesTheFormAndReportsTheParseState) {
  struct Case {
    const char* text;
    int state;
    const char* scheme;
    const char* path;
    const char* fragment;
    const char* string;  // GetString
  };
  // A fragment may contain ".." as long as it never climbs above the archive root. "a/../b" goes
  // down one level, back to the root and down again, so it is valid; "a/../../x" goes one step
  // above the root and makes the whole address invalid. An empty fragment counts as none, and the
  // "#" is dropped.
  const Case cases[] = {
      {"", rUri::Empty, "", "", "", ""},
      {"file:///a/b", rUri::Absolute, "file", "/a/b", "", "file:///a/b"},
      {"FILE:///a/B", rUri::Absolute, "file", "/a/B", "", "file:///a/B"},
      // "file:///" followed by an absolute local path
      {"file:////home/u/x.dat", rUri::Absolute, "file", "/home/u/x.dat", "", "file:///home/u/x.dat"},
      {"file:///.", rUri::Absolute, "file", "/.", "", "file:///."},
      {"a/b.txt", rUri::Relative, "", "a/b.txt", "", "a/b.txt"},
      {"dir\\sub\\f.txt", rUri::Relative, "", "dir/sub/f.txt", "", "dir/sub/f.txt"},
      {"file:///C:\\x\\y.zip#a\\b.txt", rUri::AbsoluteWithFragment, "file", "/C:/x/y.zip", "a/b.txt",
       "file:///C:/x/y.zip#a/b.txt"},
      {"#entry.dat", rUri::Relative, "", "", "entry.dat", "#entry.dat"},
      {"file:///p.zip#.", rUri::AbsoluteWithFragment, "file", "/p.zip", ".", "file:///p.zip#."},
      {"file:///p.zip#a/../b", rUri::AbsoluteWithFragment, "file", "/p.zip", "a/../b", "file:///p.zip#a/../b"},
      {"file:///p.zip#", rUri::Absolute, "file", "/p.zip", "", "file:///p.zip"},
      {"moxel:Moxel/Robots/r.dat", rUri::Absolute, "moxel", "Moxel/Robots/r.dat", "", "moxel:Moxel/Robots/r.dat"},
      {"NWID:1234-ab", rUri::Absolute, "nwid", "1234-ab", "", "nwid:1234-ab"},
      {"http://host/p/q", rUri::Absolute, "http", "/p/q", "", "http://host/p/q"},
      {"mailto:", rUri::Absolute, "mailto", "", "", "mailto:"},
      {"dir/a:b", rUri::Relative, "", "dir/a:b", "", "dir/a:b"},
      // invalid: no scheme before ":", control characters, entries outside the archive
      {":x", rUri::Invalid, "", "", "", ":x"},
      {"file:///a\nb", rUri::Invalid, "", "", "", "file:///a\nb"},
      {"file:///p.zip#../x", rUri::Invalid, "", "", "", "file:///p.zip#../x"},
      {"file:///p.zip#a/../../x", rUri::Invalid, "", "", "", "file:///p.zip#a/../../x"},
      {"file:///p.zip#/etc/passwd", rUri::Invalid, "", "", "", "file:///p.zip#/etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rUri u(c.text);
    EXPECT_EQ(u.GetParseState(), c.state);
    EXPECT_EQ(u.GetString(), c.string);
    // An invalid address keeps its text as given, and only the state and that text are compared
    // for it.
    if (c.state == rUri::Invalid) continue;
    EXPECT_EQ(u.GetScheme(), c.scheme);
    EXPECT_EQ(u.GetPath(), c.path);
    EXPECT_EQ(u.GetFragment(), c.fragment);
    EXPECT_EQ(u.HasFragment(), *c.fragment != '\0');
  }
}

TEST(rUri, ComparesSchemesIgnoringCaseAndPathsWithCase) {
  EXPECT_EQ(rUri("File:///a/b"), rUri("file:///a/b"));
  EXPECT_NE(rUri("file:///a/b"), rUri("file:///A/b"));
  EXPECT_NE(rUri("file:///p.zip#E"), rUri("file:///p.zip#e"));
}

TEST(rUri, SetStringAndSetFragmentReparse) {
  rUri u;
  u.SetString("file:///d/x.zip#a.dat");
  // The new fragment goes through the same rules as parsed text, so the backslash turns into a
  // slash.
  u.SetFragment("b\\c.dat");
  EXPECT_EQ(u.GetString(), "file:///d/x.zip#b/c.dat");
  // Setting an empty fragment removes the "#" as well, and the state falls back from
  // AbsoluteWithFragment to Absolute.
  u.SetFragment("");
  EXPECT_EQ(u.GetString(), "file:///d/x.zip");
  EXPECT_EQ(u.GetParseState(), rUri::Absolute);
  // A fragment that leaves the archive invalidates the whole address, although the path before it
  // has not changed.
  u.SetFragment("../out");
  EXPECT_EQ(u.GetParseState(), rUri::Invalid);
}

// ------------------------------------------------------------------ resolution

TEST(rUri, ResolvesRelativeTextAgainstABase) {
  struct Case {
    const char* base;
    const char* rel;
    const char* expected;
  };
  const Case cases[] = {
      {"file:///a/b/c.txt", "d.txt", "file:///a/b/d.txt"},
      {"file:///a/b/c.txt", "../d.txt", "file:///a/d.txt"},
      {"file:///a/b/c.txt", "./sub/", "file:///a/b/sub/"},
      {"file:///a/b/c.txt", ".", "file:///a/b/"},
      {"file:///a/b/c.txt", "/x/y", "file:///x/y"},
      {"file:///a/b/c.txt", "../../../x", "file:///x"},
      {"file:///a/b/c.txt", "sub\\e.txt", "file:///a/b/sub/e.txt"},
      {"file:///a/b/c.txt", "#e", "file:///a/b/c.txt#e"},
      {"file:///a/b/c.txt", "", "file:///a/b/c.txt"},
      {"file:///a/b/c.txt", "http://h/x", "http://h/x"},
      {"file:///a/b/", "y.zip#in/f.dat", "file:///a/b/y.zip#in/f.dat"},
      {"file:///./", "en.nwd", "file:///./en.nwd"},
      {"file:///./a/", "../../x", "file:///../x"},
      {"moxel:Moxel/Robots/r.dat", "../Tools/t.dat", "moxel:Moxel/Tools/t.dat"},
      {"a/b/c", "../../../d", "../d"},
      {"", "x/y", "x/y"},
      // inside an archive
      {"file:///d/p.zip#comp/component.dat", "geo/part.stl", "file:///d/p.zip#comp/geo/part.stl"},
      {"file:///d/p.zip#comp/component.dat", "../icon.png", "file:///d/p.zip#icon.png"},
      {"file:///d/p.zip#comp/component.dat", ".", "file:///d/p.zip#comp/"},
      {"file:///d/p.zip#component.dat", ".", "file:///d/p.zip#."},
      {"file:///d/p.zip#a.dat", "#b.dat", "file:///d/p.zip#b.dat"},
      {"file:///d/p.zip#a.dat", "file:///e/q.txt", "file:///e/q.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.rel);
    EXPECT_EQ(rUri(rUri(c.base), c.rel).GetString(), c.expected);
  }
}

TEST(rUri, ResolutionThatLeavesTheArchiveIsInvalid) {
  // From "comp/c.dat" the first ".." reaches the archive root and the second would leave it. A
  // rooted path and text with a fragment of its own are refused as well, since neither names an
  // entry below the base.
  const char* rels[] = {"../../x", "../../../etc/passwd", "/etc/passwd", "sub.zip#x"};
  for (const char* rel : rels) {
    SCOPED_TRACE(rel);
    rUri u(rUri("file:///d/p.zip#comp/c.dat"), rel);
    EXPECT_EQ(u.GetParseState(), rUri::Invalid);
    // Opening an invalid address must still give a stream, one that carries an error text.
    std::unique_ptr<rStream> s(u.Open(0));
    EXPECT_FALSE(s->Assert());
    EXPECT_FALSE(s->GetErrorText().IsEmpty());
  }
}

TEST(rUri, RelativeTextRoundTripsThroughResolution) {
  struct Case {
    const char* target;
    const char* base;
    const char* rel;
  };
  // A name such as "b:c" is written "./b:c", because on its own it would read back as scheme "b".
  // Where no relative text can lead from base to target, as between two schemes or between an
  // absolute path and one under ".", the result is the full address.
  const Case cases[] = {
      {"file:///a/b/d.txt", "file:///a/b/c.txt", "d.txt"},
      {"file:///a/x/d.txt", "file:///a/b/c.txt", "../x/d.txt"},
      {"file:///a/b/c.txt", "file:///a/b/c.txt", "c.txt"},
      {"file:///a/b/", "file:///a/b/c.txt", "./"},
      {"file:///a/b/y.zip#e/f", "file:///a/b/c.txt", "y.zip#e/f"},
      {"file:///a/b:c", "file:///a/x", "./b:c"},
      {"file:///L/cell.nwm", "file:///L/", "cell.nwm"},
      {"file:///d/p.zip#comp/geo/part.stl", "file:///d/p.zip#comp/component.dat", "geo/part.stl"},
      {"file:///d/p.zip#icon.png", "file:///d/p.zip#comp/c.dat", "../icon.png"},
      {"file:///d/p.zip#a/b.txt", "file:///d/p.zip#a/b.txt", "b.txt"},
      {"file:///d/p.zip#.", "file:///d/p.zip#c.dat", "."},
      {"moxel:Moxel/Tools/t.dat", "moxel:Moxel/Robots/r.dat", "../Tools/t.dat"},
      // The catalogue root written as a folder ("moxel:." made a folder).
      {"moxel:Moxel/t.dat", "moxel:./", "Moxel/t.dat"},
      {"file:///./a/b.txt", "file:///./a/", "b.txt"},
      {"http://h/x", "file:///a", "http://h/x"},
      {"file:///x/y", "file:///./a", "file:///x/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " from " + c.base);
    rUri target(c.target), base(c.base);
    EXPECT_EQ(target.GetRelPathTo(base), c.rel);
    EXPECT_EQ(target - base, c.rel);
    // This is the rule that matters to callers: resolving the relative text against the same base
    // gives back an equal address, so it can be stored in place of the target.
    EXPECT_EQ(rUri(base, target.GetRelPathTo(base)), target);
  }
}

TEST(rUri, ChangeToDirAndChangeToFile) {
  struct Case {
    const char* text;
    const char* dir;
    const char* file;
  };
  const Case cases[] = {
      {"file:///a/b", "file:///a/b/", "file:///a/b"},
      {"file:///a/b/", "file:///a/b/", "file:///a/b"},
      {"file:///", "file:///", "file:///"},
      {"file:///.", "file:///./", "file:///."},
      {"file:///x.zip#a", "file:///x.zip#a/", "file:///x.zip#a"},
      {"file:///x.zip#.", "file:///x.zip#.", "file:///x.zip#."},
      {"moxel:Moxel", "moxel:Moxel/", "moxel:Moxel"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rUri d(c.text);
    EXPECT_EQ(d.ChangeToDir().GetString(), c.dir);
    EXPECT_EQ(d.ChangeToFile().GetString(), c.file);
  }
}

TEST(rUri, BuildsTheLanguageArchiveAddressFromTheCurrentFolder) {
  // The localisation table's address: base folder, language, ".nwd", entry.
  rUri u("file:///.");
  u.ChangeToDir();
  u = u + "en";
  u += ".nwd";
  u.ChangeToFile();
  u.SetFragment("Kinetra.dat");
  EXPECT_EQ(u.GetString(), "file:///./en.nwd#Kinetra.dat");
  EXPECT_EQ(u.GetLocalPath(), "./en.nwd");
  EXPECT_EQ(u.GetParseState(), rUri::AbsoluteWithFragment);
}

TEST(rUri, AppendsToTheFragmentInsideAnArchive) {
  // The "." that stands for the archive root gives way to the entry name, so the result is not
  // "#./a.dat".
  EXPECT_EQ((rUri("file:///x.zip#.") + "a.dat").GetString(), "file:///x.zip#a.dat");
  EXPECT_EQ((rUri("file:///x.zip#sub/") + "a.dat").GetString(), "file:///x.zip#sub/a.dat");
  EXPECT_EQ((rUri() + "a/b").GetString(), "a/b");
}

TEST(rUri, LocalPathsAndLocality) {
  struct Case {
    const char* text;
    const char* local;
  };
  // The local path leaves out the fragment, so an entry's address yields the path of its archive.
  // The host "localhost" means this machine; any other host, a scheme without a local file and an
  // invalid address yield an empty path.
  const Case cases[] = {
      {"file:///home/u/a.txt", "/home/u/a.txt"},
      {"file:////home/u/a.txt", "/home/u/a.txt"},
      {"file:/home/u/a.txt", "/home/u/a.txt"},
      {"file:///.", "."},
      {"file:///./en.nwd#Kinetra.dat", "./en.nwd"},
      {"file:///../x", "../x"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file://server/share/x", ""},
      {"a/b", "a/b"},
      {"http://h/x", ""},
      {"mailto:someone", ""},
      {"", ""},
      {"file:///p.zip#../x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rUri u(c.text);
    EXPECT_EQ(u.GetLocalPath(), c.local);
    // IsLocal and a non-empty local path must always agree.
    EXPECT_EQ(u.IsLocal(), *c.local != '\0');
  }
}

// ------------------------------------------------------------------ local files

TEST(rUri, FromLocalPathKeepsEveryCharacterOfTheName) {
  zstest::TempDir dir;
  // Serves only as an address to resolve against; no file of this name is created.
  const rUri base = rUri::FromLocalPath(rString((dir / "base.txt").c_str()));
  struct Case {
    std::string path;
    // Null for the case inside the temporary folder, whose path is not known beforehand; that case
    // checks only the way there and back.
    const char* text;  // the address, when fixed
  };
  // The percent sign is itself escaped, so a file really named "100%25.txt" becomes
  // "100%2525.txt". Decoding once then gives the name back, not "100%.txt".
  const Case cases[] = {
      {"/home/u/a.txt", "file:///home/u/a.txt"},
      {"/home/u/cell#2.nwm", "file:///home/u/cell%232.nwm"},  // no archive entry "2.nwm"
      {"/home/u/back\\slash.stl", "file:///home/u/back%5Cslash.stl"},  // one name, not two
      {"/home/u/100%25.txt", "file:///home/u/100%2525.txt"},
      {"./en.nwd", "file:///./en.nwd"},
      {"../x#y", "file:///../x%23y"},
      {"/home/u/t\tab/x\x7f", "file:///home/u/t%09ab/x%7F"},  // control characters, escaped
      {"/home/u/line\nend/%0A", "file:///home/u/line%0Aend/%250A"},
      {dir / "a#b\\c%23.nwm", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const rUri u = rUri::FromLocalPath(rString(c.path.c_str()));
    if (c.text) {
      EXPECT_EQ(u.GetString(), c.text);
    }
    EXPECT_FALSE(u.HasFragment());
    EXPECT_EQ(u.GetLocalPath(), c.path);
    EXPECT_EQ(rUri(u.GetString()).GetLocalPath(), c.path);  // the text reads back the same
  }
  // An escaped NUL is no character of a name: it would cut the name short.
  EXPECT_EQ(rUri("file:///a%00b").GetLocalPath(), "/a%00b");
  // Opening, resolving and relative text keep the name whole.
  const std::string name = dir / "a#b\\c%23.nwm";
  const rUri odd = rUri::FromLocalPath(rString(name.c_str()));
  ASSERT_TRUE(writeText(odd, "odd"));
  // Asks the file system directly, because a wrong name used alike for writing and reading would
  // go unnoticed through rUri alone.
  EXPECT_TRUE(std::filesystem::is_regular_file(name));
  // Here the "#" ends the path, which leaves a file "a" and an entry after it.
  EXPECT_EQ(readText(rUri(fileUri(name))), std::nullopt);  // the plain form names another file
  EXPECT_EQ(readText(odd), "odd");
  EXPECT_EQ(rUri(odd, "other.txt").GetLocalPath(), dir / "other.txt");
  EXPECT_EQ(rUri(base, odd.GetRelPathTo(base).c_str()).GetLocalPath(), name);
}


// A name in a folder's address keeps every character, in the folder's own
// scheme; the user is shown local paths, never their escaped address.
TEST(rUri, LocalChildAndTheShownText) {
  // The trailing slash marks the last segment as the folder itself; children are placed inside it.
  const rUri folder = rUri::FromLocalPath("/home/u/My #2 parts/");
  const struct {
    const char* name;
    const char* path;
  } children[] = {
      {"Bracket #1.nwm", "/home/u/My #2 parts/Bracket #1.nwm"},
      {"a:b.nwm", "/home/u/My #2 parts/a:b.nwm"},
      {"100%.nwm", "/home/u/My #2 parts/100%.nwm"},
      {"sub/x#y", "/home/u/My #2 parts/sub/x#y"},
      {"../up #3", "/home/u/up #3"},
  };
  // The name is taken as a local path, not as address text: "#", "%" and ":" stay part of it,
  // while "/" still separates folders and ".." still goes up.
  for (const auto& c : children) {
    const rUri u = folder.LocalChild(c.name);
    EXPECT_EQ(u.GetScheme(), "file") << c.name;
    EXPECT_FALSE(u.HasFragment()) << c.name;
    EXPECT_EQ(u.GetLocalPath(), c.path) << u.GetString().c_str();
  }
  // A folder named relative to the current one.
  EXPECT_EQ(rUri("cat/").LocalChild("p #1.nwm").GetLocalPath(), "./cat/p #1.nwm");
  // A name with nothing to escape keeps the folder's relative form.
  EXPECT_EQ(rUri("cat/").LocalChild("plain.nwm").GetString(), "cat/plain.nwm");

  const struct {
    rUri uri;
    const char* shown;
  } shown[] = {
      {rUri::FromLocalPath("/tmp/team #1 parts.nwp"), "/tmp/team #1 parts.nwp"},
      {rUri("file:///tmp/50%25.nwm"), "/tmp/50%.nwm"},
      {rUri("file:///tmp/team%20parts.nwp#package.xml"), "/tmp/team%20parts.nwp#package.xml"},
      {rUri("https://example.org/a%23b"), "https://example.org/a%23b"},
      {rUri("moxel:Starter/Robot.nwm"), "moxel:Starter/Robot.nwm"},
  };
  // Addresses of the file scheme are shown as paths, so "50%25.nwm" appears as "50%.nwm". Those of
  // https and moxel are shown as they are, escapes included.
  for (const auto& c : shown) EXPECT_EQ(c.uri.GetShownText(), c.shown) << c.uri.GetString().c_str();
}

TEST(rUri, OpensLocalFilesForWritingAndReading) {
  zstest::TempDir dir;
  rUri text(fileUri(dir / "notes.txt"));
  ASSERT_TRUE(writeText(text, "line 1\nline 2\n"));  // 14: write text, creates the file
  EXPECT_EQ(readText(text), "line 1\nline 2\n");
  ASSERT_TRUE(writeText(text, "new\n"));  // and truncates
  EXPECT_EQ(readText(text), "new\n");

  rUri bin(fileUri(dir / "data.bin"));
  // Both modes write binary and replace what was there: after the second turn the file holds three
  // bytes, not six. The stream goes out of scope at the end of each turn, so the file is closed
  // before the next open.
  for (int mode : {11, 15}) {
    SCOPED_TRACE(mode);
    std::unique_ptr<rStream> s(bin.Open(mode));
    ASSERT_TRUE(s->Assert());
    EXPECT_TRUE(s->IsBinary());
    // The length is passed explicitly because the data starts with a NUL, where a C string would
    // end.
    s->WriteBytes("\0\1\2", 3);
  }
  EXPECT_EQ(readText(bin, 1), std::string("\0\1\2", 3));

  std::unique_ptr<rStream> s(text.Open(0));
  EXPECT_EQ(s->GetUriText(), text.GetString());
  // The stream remembers its address, so a reader can resolve names found in the file relative to
  // that file.
  EXPECT_EQ(s->GetUri(), text);
  EXPECT_EQ(rUri(s->GetUri(), "other.txt").GetLocalPath(), dir / "other.txt");
}

TEST(rUri, OpenFailuresGiveAStreamWithAnErrorText) {
  zstest::TempDir dir;
  const std::string cases[] = {
      "",
      fileUri(dir / "absent.txt"),
      fileUri(dir / "no-folder/x.txt"),
      fileUri(dir.Path().string()),  // a folder
      "winreg:HKEY_CURRENT_USER\\Software\\x",
      "http://example.invalid/x",
      "file://server/share/x",
      ":bad",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::unique_ptr<rStream> s(rUri(text.c_str()).Open(0));
    // Callers use the result without a null check, so each failure has to come back as a stream in
    // an error state.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Assert());
    EXPECT_FALSE(s->GetErrorText().IsEmpty());
  }
  // writing into a missing folder fails too
  std::unique_ptr<rStream> w(rUri(fileUri(dir / "no-folder/x.txt")).Open(14));
  EXPECT_FALSE(w->Assert());
}

// A file named by another file is outside input: a device or a FIFO would
// block the open or read without end, so OpenNamed refuses every target
// that is not a regular file of bounded size before anything is opened.
TEST(rUri, OpenNamedOpensOnlyRegularFilesOfBoundedSize) {
  zstest::TempDir dir;
  const std::string fifo = dir / "pipe.wex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir / "big.rsc";
  ASSERT_TRUE(writeText(rUri(fileUri(big)), std::string(5000, 'x').c_str()));
  const std::string fine = dir / "fine.rsc";
  ASSERT_TRUE(writeText(rUri(fileUri(fine)), "fine"));
  // Sets the limit for the whole process and removes the entry again in its destructor, which also
  // runs when a failed ASSERT leaves the test early.
  struct Limit {
    Limit() { rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize", rStoreInt(4096), 0); }
    ~Limit() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
  };
  // Held in an optional so that the limit can be lifted before the end of the test. At 4096 bytes
  // it refuses the file of 5000 and admits the one of 4.
  std::optional<Limit> limit(std::in_place);
  struct Case {
    std::string uri;
    const char* refusal;  // in the error text; null: opens
  };
  const Case cases[] = {
      {"/dev/zero", "is not a regular file"},
      {fileUri("/dev/zero"), "is not a regular file"},
      {fifo, "is not a regular file"},
      {fileUri(fifo) + "#entry.rsc", "is not a regular file"},  // the archive of an entry
      {dir.Path().string(), "is not a regular file"},
      {big, "larger than the limit of 4096 bytes"},
      {fine, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    rUri u(c.uri.c_str());
    std::unique_ptr<rStream> s(u.OpenNamed(0));
    ASSERT_NE(s, nullptr);
    if (!c.refusal) {
      // An empty refusal means that the file may be opened.
      EXPECT_TRUE(u.NamedFileRefusal().IsEmpty());
      EXPECT_EQ(s->ReadAll().Str(), "fine");
      continue;
    }
    EXPECT_FALSE(s->Assert());
    EXPECT_NE(s->GetErrorText().Str().find(c.refusal), std::string::npos) << s->GetErrorText().Str();
    // The stream carries the same text that NamedFileRefusal returns, so a caller can ask for the
    // reason without opening anything.
    EXPECT_EQ(s->GetErrorText(), u.NamedFileRefusal());
  }
  limit.reset();
  // A missing file is left to the open, which says so.
  std::unique_ptr<rStream> absent(rUri((dir / "absent.rsc").c_str()).OpenNamed(0));
  EXPECT_FALSE(absent->Assert());
  EXPECT_FALSE(absent->GetErrorText().IsEmpty());
}

TEST(rUri, GetEntryOfLocalFilesAndOtherSchemes) {
  zstest::TempDir dir;
  zstest::WriteFile(dir / "f.txt", "12345");
  std::filesystem::create_directory(dir / "sub");

  rFileSystem::Entry e;
  // An ASSERT, because the fields of e say nothing about this file unless the call has filled
  // them.
  ASSERT_EQ(rUri(fileUri(dir / "f.txt")).GetEntry(e), rUri::EntryExists);
  EXPECT_EQ(e.name, "f.txt");
  EXPECT_EQ(e.type, rFileSystem::File);
  EXPECT_EQ(e.size, 5);
  EXPECT_TRUE(e.attributes & rFileSystem::Writable);
  EXPECT_GT(e.modified, 0);

  ASSERT_EQ(rUri(fileUri(dir / "sub/")).GetEntry(e), rUri::EntryExists);
  // The trailing slash of the address is not part of the entry's name.
  EXPECT_EQ(e.name, "sub");
  EXPECT_EQ(e.type, rFileSystem::Directory);

  // the folder of a file: the URI resolved against ".", as a file
  rUri folder(rUri(fileUri(dir / "f.txt")), ".");
  EXPECT_EQ(folder.ChangeToFile().GetEntry(e), rUri::EntryExists);
  EXPECT_EQ(e.type, rFileSystem::Directory);

  struct Case {
    std::string text;
    int result;
  };
  // EntryAbsent means that the address could be looked up, or was empty, and nothing is there.
  // NoHandler means that there is no way to ask, which also covers a file address on another host.
  const Case cases[] = {
      {fileUri(dir / "absent.txt"), rUri::EntryAbsent},
      {"", rUri::EntryAbsent},
      {"mailto:", rUri::NoHandler},
      {"winreg:HKEY_CURRENT_USER\\x", rUri::NoHandler},
      {"https://example.invalid/", rUri::NoHandler},
      {"file://server/share", rUri::NoHandler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rUri(c.text.c_str()).GetEntry(e), c.result);
  }
}

// ------------------------------------------------------------------ catalogue schemes

class rUriSchemes : public ::testing::Test {
protected:
  void SetUp() override {
    env_ = rEnvironment::GetGlobal();
    // Read before the root is overwritten, so that TearDown can put it back.
    oldRoot_ = rEnvironment::GetValue<rStoreString>(env_, "Moxel.RootUri");
    // The closing slash lets the tests append a catalogue path directly: root_ +
    // "Moxel/Robots/r.dat" is the file behind "moxel:Moxel/Robots/r.dat".
    root_ = fileUri(dir_.Path().string()) + "/";
    rEnvironment::SetValue<rStoreString>(env_, "Moxel.RootUri", rStoreString(root_.c_str()), 0);
    rEnvironment::WithStoreMap(env_, "Moxel.LocalMap", [](rEnvironment::StoreMap& m) {
      m.Clear();
      m.Insert(rStoreString("id-1"), rStoreString("moxel:Moxel/Robots/r.dat"));
      m.Insert(rStoreString("id-2"), rStoreString("file:///elsewhere/x.dat"));
    });
  }
  void TearDown() override {
    rEnvironment::SetValue<rStoreString>(env_, "Moxel.RootUri", oldRoot_, 0);
    // The root gets its old value back, while the map is left empty.
    rEnvironment::WithStoreMap(env_, "Moxel.LocalMap", [](rEnvironment::StoreMap& m) { m.Clear(); });
  }

  zstest::TempDir dir_;
  rEnvironment* env_ = nullptr;
  rStoreString oldRoot_;
  std::string root_;
};

TEST_F(rUriSchemes, ChangeSchemeMapsBetweenFileMoxelAndNwid) {
  struct Case {
    std::string text;
    const char* scheme;
    std::string expected;
    bool changed;
  };
  // The moxel form links the other two. "nwid:id-1" to file first finds "moxel:Moxel/Robots/r.dat"
  // in the map and then puts the root in front; the way back strips the root and searches the map
  // by value. "nwid:id-2" counts as changed although it ends up as a file address, because the map
  // holds one. Where no mapping exists the address stays as it was and the answer is false.
  const Case cases[] = {
      {root_ + "Moxel/Robots/r.dat", "moxel", "moxel:Moxel/Robots/r.dat", true},
      {root_ + "My Layouts/cell.nwm#a.dat", "moxel", "moxel:My Layouts/cell.nwm#a.dat", true},
      {"file:///elsewhere/y.dat", "moxel", "file:///elsewhere/y.dat", false},
      {"moxel:Moxel/Robots/r.dat", "file", root_ + "Moxel/Robots/r.dat", true},
      {"MOXEL:moxel.map", "FILE", root_ + "moxel.map", true},
      {"moxel:Moxel/Robots/r.dat", "nwid", "nwid:id-1", true},
      {"moxel:Moxel/Other.dat", "nwid", "moxel:Moxel/Other.dat", false},
      {"nwid:id-1", "moxel", "moxel:Moxel/Robots/r.dat", true},
      {"nwid:id-2", "moxel", "file:///elsewhere/x.dat", true},  // a file value is kept
      {"nwid:id-1", "file", root_ + "Moxel/Robots/r.dat", true},
      {"nwid:unknown", "moxel", "nwid:unknown", false},
      {root_ + "Moxel/Robots/r.dat", "nwid", "nwid:id-1", true},
      {"file:///elsewhere/x.dat", "nwid", "nwid:id-2", true},
      {"http://h/x", "file", "http://h/x", false},
      {"file:///a", "http", "file:///a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " -> " + c.scheme);
    rUri u(c.text.c_str());
    EXPECT_EQ(u.ChangeScheme(c.scheme), c.changed);
    EXPECT_EQ(u.GetString(), c.expected);
  }
}

TEST_F(rUriSchemes, MoxelAndNwidAddressesOpenTheirFiles) {
  // The folders have to exist first, since opening for writing does not create them.
  std::filesystem::create_directories(dir_.Path() / "Moxel/Robots");
  rUri moxel("moxel:Moxel/Robots/r.dat");
  ASSERT_TRUE(writeText(moxel, "robot"));
  // Reads the file without rUri, which proves that the catalogue address was mapped below the
  // root.
  EXPECT_EQ(zstest::ReadFile(dir_ / "Moxel/Robots/r.dat"), "robot");
  // The identifier leads to the same file in two steps, through the map to the moxel address and
  // from there through the root.
  EXPECT_EQ(readText(rUri("nwid:id-1")), "robot");
  EXPECT_EQ(moxel.GetLocalPath(), dir_ / "Moxel/Robots/r.dat");

  std::unique_ptr<rStream> s(moxel.Open(0));
  EXPECT_EQ(s->GetUriText(), "moxel:Moxel/Robots/r.dat");  // messages show the catalogue address

  rFileSystem::Entry e;
  EXPECT_EQ(rUri("nwid:id-1").GetEntry(e), rUri::EntryExists);
  // An unknown identifier is absent rather than NoHandler: the scheme can be looked up, only the
  // key is missing from the map.
  EXPECT_EQ(rUri("nwid:unknown").GetEntry(e), rUri::EntryAbsent);
  std::unique_ptr<rStream> none(rUri("nwid:unknown").Open(0));
  EXPECT_FALSE(none->Assert());
}

TEST_F(rUriSchemes, AnUnsetRootIsTheDataFolder) {
  // An empty root counts as unset. TearDown restores the former value, so only the environment
  // variable has to be put back here.
  rEnvironment::SetValue<rStoreString>(env_, "Moxel.RootUri", rStoreString(""), 0);
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
  rUri u("moxel:My Components/c.dat");
  u.ChangeScheme("file");
  // The path is made of the data folder, the fixed part "Modulons/2.4/" and the catalogue path.
  EXPECT_EQ(u.GetLocalPath(), dir_ / "Modulons/2.4/My Components/c.dat");
  // A variable that did not exist before is removed again, since setting it to an empty text would
  // not be the same state.
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}
