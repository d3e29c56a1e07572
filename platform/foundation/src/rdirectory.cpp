/*
 * Gives one interface to a folder on disk and a folder inside an archive; an address with a
 * fragment selects the archive, whose path goes to archive_ and the prefix inside it to entry_.
 * Opening fills path_ and then lists, and ok_ turns true only when the listing succeeded.
 * Operations that create, copy, open or delete first pass their names through InsidePath, which
 * yields the path to work on, and those that change a folder on disk list it again. Failures leave
 * their reason in explain_.
 */
#include "foundation/rdirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"
#include "rfileentry.h"

namespace fs = std::filesystem;

bool rStatFileEntry(const std::string& path, const rString& name, rFileSystem::Entry& e) {
  struct stat st;
  // stat follows links, so a link is reported as what it points to, under the name the caller
  // gave.
  if (::stat(path.c_str(), &st) != 0) return false;
  e.name = name;
  e.type = S_ISDIR(st.st_mode) ? rFileSystem::Directory : rFileSystem::File;
  e.attributes = ::access(path.c_str(), W_OK) == 0 ? rFileSystem::Writable : 0;
  e.size = e.type == rFileSystem::File ? std::int64_t(st.st_size) : 0;
  // No creation date is reported; the status change date is the closest.
  e.created = std::int64_t(st.st_ctime);
  e.modified = std::int64_t(st.st_mtime);
  e.accessed = std::int64_t(st.st_atime);
  return true;
}

namespace {

// A name that names something inside the folder: relative, not empty, and no
// ".." segment climbing above where it started.
bool StaysInside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // Counts segments below the folder: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" reaches
  // -1 and is refused.
  int depth = 0;
  bool any = false;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view seg = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (--depth < 0) return false;
      continue;
    }
    ++depth;
    any = true;
  }
  // Ending at depth 0, as "a/.." does, would name the folder itself, which is refused too.
  return any && depth > 0;
}

rString Reason(const std::error_code& ec) { return rString(ec.message()); }

}  // namespace

rDirectory::rDirectory(const rUri& folder) { Open(folder); }

rDirectory::rDirectory(const rDirectory& parent, const char* name) {
  if (!parent.ok_) {
    explain_ = parent.explain_.IsEmpty() ? rString("The parent folder is not open") : parent.explain_;
    return;
  }
  Open(parent.GetUri(name));
}

// An address refused here leaves a new object's path_ empty, and the other methods read that as no
// folder being open. A folder that merely failed to list keeps its path_, so Refresh can try it
// again.
void rDirectory::Open(const rUri& folder) {
  ok_ = false;
  entries_.Clear();
  archive_ = rString();
  entry_ = rString();
  refused_.Clear();
  uri_ = folder;
  uri_.ChangeToDir();
  rString text = folder.GetString();
  if (folder.GetParseState() == rUri::Empty || folder.GetParseState() == rUri::Invalid) {
    Fail(Format("\"%s\" is not a valid folder address", text.c_str()));
    return;
  }
  if (folder.HasFragment()) {
    rString entry;
    rString archive = folder.GetLocalPath();
    if (!rArchiveEntryName(folder.GetFragment(), entry)) {
      Fail(Format("\"%s\" names no folder inside its archive", text.c_str()));
      return;
    }
    if (archive.IsEmpty()) {
      Fail(Format("\"%s\" is not in a local archive", text.c_str()));
      return;
    }
    // The prefix ends in a slash so that entry_ + name joins directly: "parts" becomes "parts/"
    // and then "parts/a.nwm". The archive's root stays an empty prefix.
    if (!entry.IsEmpty() && !entry.EndsWith("/")) entry += "/";
    archive_ = archive;
    entry_ = entry;
    path_ = archive;
    List();
    return;
  }
  rString local = uri_.GetLocalPath();
  if (local.IsEmpty()) {
    Fail(Format("\"%s\" is not a local folder", text.c_str()));
    return;
  }
  if (!local.EndsWith("/")) local += "/";
  path_ = local;
  List();
}

bool rDirectory::Fail(const rString& why) {
  explain_ = why;
  return false;
}

rString rDirectory::PathOf(const char* name) const {
  rString p = path_;
  if (name) p += name;
  return p;
}

bool rDirectory::List() {
  entries_.Clear();
  // Cleared first, so each early return below leaves the folder marked as not open and without
  // entries.
  ok_ = false;
  rString text = uri_.GetString();
  if (IsInArchive()) {
    std::vector<rFileSystem::Entry> list;
    std::vector<rString> refused;
    rString why;
    refused_.Clear();
    if (!rArchiveModule::ListFolder(archive_, entry_, list, refused, why))
      return Fail(Format("Cannot list the folder \"%s\": %s", text.c_str(), why.c_str()));
    // The archive listing is given "." and ".." so that callers meet the same shape as on disk.
    // Only type and name are set here.
    rFileSystem::Entry dot;
    dot.type = rFileSystem::Directory;
    dot.name = ".";
    list.push_back(dot);
    dot.name = "..";
    list.push_back(dot);
    std::sort(list.begin(), list.end(),
              [](const rFileSystem::Entry& a, const rFileSystem::Entry& b) { return a.name < b.name; });
    entries_.Reserve(int(list.size()));
    for (const auto& x : list) entries_.Add(x);
    for (const auto& r : refused) refused_.Add(r);
    ok_ = true;
    explain_ = rString();
    return true;
  }
  std::error_code ec;
  fs::directory_iterator it(fs::path(path_.Str()), ec);
  if (ec) return Fail(Format("Cannot list the folder \"%s\": %s", text.c_str(), Reason(ec).c_str()));
  std::vector<rFileSystem::Entry> list;
  rFileSystem::Entry e;
  if (rStatFileEntry(path_.Str() + ".", ".", e)) list.push_back(e);
  if (rStatFileEntry(path_.Str() + "..", "..", e)) list.push_back(e);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // An entry that vanished or a dangling link has no status: not listed.
    if (rStatFileEntry(path_.Str() + name, rString(name), e)) list.push_back(e);
  }
  // A failed increment turns the iterator into the end iterator, so the loop simply stops; this
  // test tells a broken listing from a complete one.
  if (ec) return Fail(Format("Cannot list the folder \"%s\": %s", text.c_str(), Reason(ec).c_str()));
  std::sort(list.begin(), list.end(),
            [](const rFileSystem::Entry& a, const rFileSystem::Entry& b) { return a.name < b.name; });
  entries_.Reserve(int(list.size()));
  for (const auto& x : list) entries_.Add(x);
  ok_ = true;
  explain_ = rString();
  return true;
}

bool rDirectory::Refresh() {
  if (path_.IsEmpty()) return Fail(explain_.IsEmpty() ? rString("No folder is open") : explain_);
  return List();
}

// Asks the disk or the archive anew instead of searching entries_, so it finds entries made since
// the last listing and names in subfolders such as "sub/a.nwm".
bool rDirectory::GetEntry(const char* name, rFileSystem::Entry& entry) {
  if (path_.IsEmpty()) return Fail(explain_.IsEmpty() ? rString("No folder is open") : explain_);
  rString n(name);
  if (n.IsEmpty() || n.StartsWith("/")) return Fail(Format("\"%s\" is not a name in the folder", n.c_str()));
  rString shown = n;
  if (IsInArchive()) {
    rString name;
    if (!rArchiveEntryName(entry_ + n, name) || rArchiveModule::GetEntry(archive_, name, entry) != rUri::EntryExists)
      return Fail(Format("\"%s\" does not exist in \"%s\"", shown.c_str(), uri_.GetShownText().c_str()));
    explain_ = rString();
    return true;
  }
  while (n.Length() > 1 && n.EndsWith("/")) n.DeleteSubstring(n.Length() - 1);
  // The entry carries only the last segment: "sub/a.nwm" is reported as "a.nwm".
  int slash = n.LastPos('/');
  if (!rStatFileEntry(PathOf(n.c_str()).Str(), slash < 0 ? n : n.Substring(slash + 1), entry))
    return Fail(Format("\"%s\" does not exist in \"%s\"", shown.c_str(), uri_.GetShownText().c_str()));
  explain_ = rString();
  return true;
}

rUri rDirectory::GetUri(const char* name) const {
  if (!name || !*name) return uri_;
  // A name is a name, not an address: "Bracket #1.nwm" is that file, not
  // "Bracket " with a fragment.
  return uri_.LocalChild(rString(name));
}

bool rDirectory::ChangeDir(const char* name) {
  if (path_.IsEmpty()) return Fail(explain_.IsEmpty() ? rString("No folder is open") : explain_);
  rFileSystem::Entry e;
  if (!GetEntry(name, e)) return false;
  if (e.type != rFileSystem::Directory) return Fail(Format("\"%s\" is not a folder", name));
  // The subfolder is opened as a separate object and moved in only once it has listed, so a
  // failure leaves this one on its old folder with just explain_ changed.
  rDirectory sub(*this, name);
  if (!sub.ok_) return Fail(sub.explain_);
  *this = std::move(sub);
  return true;
}

// Shared gate of CreateDir, OpenFile, Copy and Kill, which go on only when it answers true; path
// then holds a disk path or an entry name inside the archive. operation is the verb put into the
// error text.
bool rDirectory::InsidePath(const char* name, const char* operation, rString& path) {
  if (path_.IsEmpty()) return Fail(explain_.IsEmpty() ? rString("No folder is open") : explain_);
  // An archive folder must have been listed successfully, while a disk folder whose listing failed
  // may still be worked on.
  if (IsInArchive() && !ok_) return Fail(explain_.IsEmpty() ? rString("The archive folder is not open") : explain_);
  if (!name || !StaysInside(name))
    return Fail(Format("Cannot %s \"%s\": the name must stay inside the folder \"%s\"", operation, name ? name : "",
                       uri_.GetShownText().c_str()));
  if (IsInArchive()) {
    // The entry name inside the archive; StaysInside keeps it below entry_.
    if (!rArchiveEntryName(entry_ + name, path))
      return Fail(Format("Cannot %s \"%s\": not a name inside the archive", operation, name));
    return true;
  }
  path = PathOf(name);
  return true;
}

// Two routes to one folder, through links or ".." segments, give the same key. An archive folder
// appends its prefix, as in "/data/set.zip#parts/". A path that cannot be resolved stands for
// itself.
rString rDirectory::WalkKey() const {
  if (path_.IsEmpty()) return rString();
  std::error_code ec;
  auto canonical = [&ec](const rString& p) {
    fs::path c = fs::weakly_canonical(fs::path(p.Str()), ec);
    return ec ? p : rString(c.string());
  };
  if (IsInArchive()) return canonical(archive_) + "#" + entry_;
  return canonical(path_);
}

bool rDirectory::CreateDir(const char* name, int flags) {
  rString path;
  if (!InsidePath(name, "create", path)) return false;
  if (IsInArchive()) {
    rString why;
    if (!rArchiveModule::CreateFolder(archive_, path, why))
      return Fail(Format("Cannot create the folder \"%s\" in \"%s\": %s", name, uri_.GetShownText().c_str(), why.c_str()));
    List();
    return true;
  }
  std::error_code ec;
  fs::path p(path.Str());
  if (fs::is_directory(p, ec)) {
    explain_ = rString();
    return true;
  }
  if (flags & CreateParents)
    fs::create_directories(p, ec);
  else
    fs::create_directory(p, ec);
  // Tested again because a plain file of that name need not set ec.
  if (ec || !fs::is_directory(p)) {
    rString why = ec ? Reason(ec) : rString("a file of that name exists");
    return Fail(Format("Cannot create the folder \"%s\" in \"%s\": %s", name, uri_.GetShownText().c_str(), why.c_str()));
  }
  // The answer of List is not passed on: the folder exists even when listing its parent again
  // fails.
  List();
  return true;
}

// Errors come back as a stream in its failed state, with the text also in explain_, so callers
// test the stream and not for null.
rStream* rDirectory::OpenFile(const char* name, int mode, int flags, bool /*reserved*/) {
  rString path;
  if (!InsidePath(name, "open", path)) return rNewFailedStream(GetUri(name ? name : "").GetString(), explain_);
  rString uri = GetUri(name).GetString();
  bool writing = (mode & rUri::Write) != 0;
  if (IsInArchive()) {
    rStream* s = rArchiveModule::OpenEntry(archive_, path, mode, uri);
    explain_ = s->Assert() ? rString() : s->GetErrorText();
    return s;
  }
  // Parents are made only for writing; reading a missing path must not leave folders behind.
  if (writing && (flags & CreateParents)) {
    fs::path parent = fs::path(path.Str()).parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) {
      fs::create_directories(parent, ec);
      if (ec) {
        Fail(Format("Cannot create the folders of \"%s\": %s", uri.c_str(), Reason(ec).c_str()));
        return rNewFailedStream(uri, explain_);
      }
    }
  }
  struct stat st;
  // Linux lets a folder be opened for reading and fails only at the first read, so folders are
  // turned away here with a clear reason.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Fail(Format("\"%s\" is a folder, not a file", uri.c_str()));
    return rNewFailedStream(uri, explain_);
  }
  auto* s = new rFileStream(path.c_str(), mode);
  s->SetUriText(uri);
  if (!s->Assert()) {
    explain_ = s->GetErrorText();
    return s;
  }
  explain_ = rString();
  if (writing) List();
  return s;
}

bool rDirectory::Copy(const char* name, const char* newName) {
  rString from, to;
  if (IsInArchive()) return Fail(Format("Cannot copy \"%s\": copying inside an archive is not supported", name));
  if (!InsidePath(name, "copy", from) || !InsidePath(newName, "copy to", to)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(from.Str()), ec))
    return Fail(Format("Cannot copy \"%s\": it is not a file in \"%s\"", name, uri_.GetShownText().c_str()));
  // Source and target may be one file reached by two names or links; then there is nothing to
  // copy.
  if (fs::equivalent(fs::path(from.Str()), fs::path(to.Str()), ec)) {
    explain_ = rString();
    return true;
  }
  // The copy is whole or absent: it is made under a temporary name, flushed
  // and renamed, so an interrupted copy never leaves a part of the file
  // under newName (a backup that looks whole but is not).
  struct stat st;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0 || ::fstat(in, &st) != 0) {
    // Taken before close, which may change errno.
    const rString why(std::strerror(errno));
    if (in >= 0) ::close(in);
    return Fail(Format("Cannot copy \"%s\" to \"%s\": %s", name, newName, why.c_str()));
  }
  rString why;
  const bool copied = rReplaceFile(
      to.c_str(),
      [in](rStream& out) {
        char buf[65536];
        for (;;) {
          const ssize_t n = ::read(in, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          // Marking the stream keeps a read error from passing for the end of the file, since both
          // leave the loop at the next test.
          if (n < 0) out.SetError(rStream::ReadError, Format("Read error: %s", std::strerror(errno)));
          if (n <= 0 || !out.Assert()) break;
          out.WriteBytes(buf, std::size_t(n));
        }
      },
      &why);
  ::close(in);
  if (!copied) return Fail(Format("Cannot copy \"%s\" to \"%s\": %s", name, newName, why.c_str()));
  ::chmod(to.c_str(), st.st_mode & 07777);
  List();
  return true;
}

bool rDirectory::Kill(const char* name) {
  rString path;
  if (IsInArchive()) return Fail(Format("Cannot delete \"%s\": deleting inside an archive is not supported", name));
  if (!InsidePath(name, "delete", path)) return false;
  std::error_code ec;
  // remove deletes a file, or a folder only when it is empty.
  if (!fs::remove(fs::path(path.Str()), ec)) {
    // remove answers false both for an error and for a name that is not there; only the first sets
    // ec.
    rString why = ec ? Reason(ec) : rString("it does not exist");
    return Fail(Format("Cannot delete \"%s\" in \"%s\": %s", name, uri_.GetShownText().c_str(), why.c_str()));
  }
  List();
  return true;
}

rDirectory rUri::GetDir() const { return rDirectory(*this); }
