#include "simulation/commands/rpackagereader.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rdirectory.h"
#include "foundation/rmainthread.h"
#include "foundation/rmodule.h"
#include "foundation/rsamplebuffer.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rxmltree.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rmoxelmapfile.h"

namespace fs = std::filesystem;

namespace {

const char* const kLocalMapKey = "Moxel.LocalMap";
const char* const kComponentMapKey = "Moxel.ComponentMap";
const char* const kIgnoreMoxelKey = "PackageInstaller.IgnoreMoxel";
const char* const kDefaultMapFile = "moxel:moxel.map";

rString Num(std::int64_t n) { return Format("%lld", static_cast<long long>(n)); }

// An address as a line shows it: an archive's entry is named apart from the
// archive's path, whose names may hold "#" themselves.
rString rShownPlace(const rUri& uri) {
  if (!uri.HasFragment()) return uri.GetShownText();
  rUri archive(uri);
  archive.SetFragment("");
  rString entry;
  if (!rArchiveEntryName(uri.GetFragment(), entry)) entry = uri.GetFragment();
  if (entry.IsEmpty()) return archive.GetShownText();
  return rLocalText("%1 in %2", entry.c_str(), archive.GetShownText().c_str());
}

// Opens the record at address and reads it whole into text, which then
// reads as the record's own stream (same address). The address comes from
// the package: an unpacked package's record may be a pipe, a device or a
// huge file, which would block or fill the memory, so a record is read
// within a record's budget, refused before it inflates past it. False with
// why set (opened false when it did not open).
bool ReadRecordText(const rUri& address, rMemoryStream& text, bool& opened, rString& why) {
  std::unique_ptr<rStream> in(rComponentData::OpenRecord(address));
  opened = in && in->Assert();
  if (!opened) {
    why = in ? in->GetErrorText() : rString();
    return false;
  }
  rString all = in->ReadAll();
  if (in->GetError() != rStream::NoError && in->GetError() != rStream::EndOfStream) {
    why = in->GetErrorText();
    return false;
  }
  text.SetText(std::move(all.Str()));
  text.SetBinary(in->IsBinary());
  text.SetUriText(in->GetUriText());
  return true;
}

// Reads the record at address into entry; false with entry.problem set.
// take is told the bytes of the record before it is parsed.
bool ReadEntryRecord(const rUri& address, rPackageReader::Entry& entry,
                     const std::function<void(std::int64_t)>& take) {
  rMemoryStream in;
  bool opened = false;
  rString why;
  if (!ReadRecordText(address, in, opened, why)) {
    entry.problem = opened ? rLocalText("Package: the record %1 cannot be read: %2", rShownPlace(address).c_str(),
                                        why.c_str())
                           : rLocalText("Package: the record %1 cannot be opened: %2", rShownPlace(address).c_str(),
                                        why.c_str());
    return false;
  }
  take(std::int64_t(in.GetText().size()));
  rComponentData record;
  try {
    if (!record.Read(&in)) {
      entry.problem = rLocalText("Package: the record %1 cannot be read", rShownPlace(address).c_str());
      return false;
    }
  } catch (const rMessage& m) {
    entry.problem =
        rLocalText("Package: the record %1 cannot be read: %2", rShownPlace(address).c_str(), m.GetError().c_str());
    return false;
  }
  entry.id = record.GetId();
  entry.revision = record.GetRevision();
  entry.name = record.GetItemCount() > 0 ? record.GetItem(0)->name : rString();
  return true;
}

// Reads the installed record of a component; false when it cannot be
// opened. A record that opens but does not parse keeps what it had
// (revision 0 for a new one). bytes, when given, grows by the bytes read.
bool ReadInstalledRecord(rUri installed, rComponentData& record, std::int64_t* bytes) {
  installed.SetFragment("component.dat");
  rMemoryStream in;
  bool opened = false;
  rString why;
  if (!ReadRecordText(installed, in, opened, why)) return opened;
  if (bytes) *bytes += std::int64_t(in.GetText().size());
  try {
    record.Read(&in);
  } catch (const rMessage&) {
  }
  return true;
}

// The local path of a folder or file address, normalised; empty when not
// local.
fs::path LocalOf(const rUri& uri) {
  rUri plain(uri);
  plain.SetFragment("");
  const rString local = plain.GetLocalPath();
  if (local.IsEmpty()) return {};
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(local.Str()), ec), ec);
  return p.lexically_normal();
}

bool IsBelow(const fs::path& path, const fs::path& root) {
  if (path.empty() || root.empty()) return false;
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing "/" of the root
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

// Progress of an installation, shown on the GUI thread: the job posts a
// report when the share done moves by a percent.
class PostedProgress {
public:
  PostedProgress(const rString& title, std::int64_t total) : title_(title), total_(total) {
    Post(-1.0);
    if (total_ > 0) Post(0.0);
  }
  ~PostedProgress() { Post(2.0); }
  void Advance(std::int64_t n) {
    done_ += n;
    if (total_ <= 0) return;
    const int percent = int(std::min<std::int64_t>(100, done_ * 100 / total_));
    if (percent == shown_) return;
    shown_ = percent;
    Post(double(percent) / 100.0);
  }

private:
  void Post(double fraction) {
    rMainThread::Post([fraction, title = title_] { rProgressContext::Get()->Report(fraction, title); });
  }
  rString title_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  int shown_ = -1;
};

void AddNote(rPackageReader::Report& r, const rString& text) { r.lines.push_back({true, text, rString()}); }
void AddMessage(rPackageReader::Report& r, const rString& text, const rString& detail) {
  r.lines.push_back({false, text, detail});
}

rString SummaryText(int installed, int skipped) {
  if (installed == 1) {
    if (skipped == 1) return rLocalText("Successfully installed 1 component; 1 component skipped.");
    if (skipped > 1) return rLocalText("Successfully installed 1 component; %1 components skipped.", Num(skipped).c_str());
    return rLocalText("Successfully installed 1 component.");
  }
  if (installed > 1) {
    if (skipped == 1)
      return rLocalText("Successfully installed %1 components; 1 component skipped.", Num(installed).c_str());
    if (skipped > 1)
      return rLocalText("Successfully installed %1 components; %2 components skipped.", Num(installed).c_str(),
                        Num(skipped).c_str());
    return rLocalText("Successfully installed %1 components.", Num(installed).c_str());
  }
  if (skipped == 1) return rLocalText("No components installed; 1 component skipped.");
  if (skipped > 1) return rLocalText("No components installed; %1 components skipped.", Num(skipped).c_str());
  return rLocalText("No components installed.");
}

// Adds without passing the largest count: sizes come from the package.
std::int64_t AddSizes(std::int64_t a, std::int64_t b) {
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

std::atomic<std::int64_t> pretendedFreeBytes{0};

void AddSummary(rPackageReader::Report& report) {
  AddNote(report, SummaryText(report.installed, report.skipped));
  if (report.failed == 1) AddMessage(report, rLocalText("Failed to install 1 component."), rString());
  if (report.failed > 1)
    AddMessage(report, rLocalText("Failed to install %1 components.", Num(report.failed).c_str()), rString());
}

// Whether name in a local folder is a symbolic link (to a file or a folder,
// dangling or not). A package's entries are the files and folders inside
// it: a link would carry a file from elsewhere into the catalogue, and links
// to folders make walks that grow without bound.
bool IsLink(const rDirectory& folder, const rString& name) {
  if (folder.IsInArchive()) return false;
  const rString local = folder.GetUri(name.c_str()).GetLocalPath();
  std::error_code ec;
  return !local.IsEmpty() && fs::is_symlink(fs::symlink_status(fs::path(local.Str()), ec));
}

std::int64_t FolderSize(rDirectory& folder, std::set<std::string>& visited) {
  if (!visited.insert(folder.WalkKey().Str()).second) return 0;
  std::int64_t sum = 0;
  for (int i = 0; i < folder.GetCount(); ++i) {
    const rFileSystem::Entry& e = folder.GetAt(i);
    if (e.name == "." || e.name == "..") continue;
    if (IsLink(folder, e.name)) continue;  // never copied
    if (e.type == rFileSystem::Directory) {
      rDirectory sub(folder, e.name.c_str());
      if (sub.IsOk()) sum = AddSizes(sum, FolderSize(sub, visited));
    } else {
      sum = AddSizes(sum, e.size > 0 ? e.size : 0);
    }
  }
  return sum;
}

int MoveFilesOn(rDirectory& source, rDirectory& destination, const std::function<void(std::int64_t)>& advance,
                std::vector<rPackageReader::Line>& lines, std::set<std::string>& visited) {
  if (!visited.insert(source.WalkKey().Str()).second) return 0;
  int errors = 0;
  auto message = [&](const rString& text, const rString& detail) {
    lines.push_back({false, text, detail});
    ++errors;
  };
  for (int i = 0; i < source.GetRefused().Count(); ++i)
    message(rLocalText("Refused entry %1 in %2: its name leaves its folder.", source.GetRefused()[i].c_str(),
                       rShownPlace(source.GetUri(".")).c_str()),
            rString());
  for (int i = 0; i < source.GetCount(); ++i) {
    const rFileSystem::Entry e = source.GetAt(i);
    const char* name = e.name.c_str();
    if (e.name == "." || e.name == "..") continue;
    if (IsLink(source, e.name)) {
      message(rLocalText("Refused entry %1 in %2: it is a link.", name, rShownPlace(source.GetUri(".")).c_str()),
              rLocalText("A package holds its own files and folders only."));
      continue;
    }
    if (e.type == rFileSystem::Directory) {
      rFileSystem::Entry there;
      if (!destination.GetEntry(name, there) && !destination.CreateDir(name, rDirectory::Create)) {
        message(rLocalText("Error creating directory %1.", name), destination.Explain());
        continue;
      }
      rDirectory from(source, name), to(destination, name);
      if (!from.IsOk() || !to.IsOk()) {
        message(rLocalText("Error creating directory %1.", name), from.IsOk() ? to.Explain() : from.Explain());
        continue;
      }
      errors += MoveFilesOn(from, to, advance, lines, visited);
      continue;
    }
    if (!source.IsInArchive()) {
      // An unpacked package's folder may hold a pipe or a device: opening a
      // pipe waits for a writer that never comes.
      std::error_code ec;
      const rString local = source.GetUri(name).GetLocalPath();
      if (local.IsEmpty() || !fs::is_regular_file(fs::path(local.Str()), ec)) {
        message(rLocalText("Error opening file %1 for reading.", name), rLocalText("It is not a regular file."));
        continue;
      }
    }
    std::unique_ptr<rStream> in(source.OpenFile(name, rUri::Binary, 0, false));
    if (!in->Assert()) {
      message(rLocalText("Error opening file %1 for reading.", name), in->GetErrorText());
      continue;
    }
    std::unique_ptr<rStream> out(destination.OpenFile(name, 15, rDirectory::Create, false));
    if (!out->Assert()) {
      message(rLocalText("Error opening file %1 for writing.", name), out->GetErrorText());
      continue;
    }
    // No more than the listing gives: an archive's directory may list an
    // entry far smaller than it inflates to, and the installation's bound
    // counts the listed sizes.
    const std::int64_t listed = e.size > 0 ? e.size : 0;
    std::int64_t copied = 0;
    bool tooLong = false;
    char buf[65536];
    for (;;) {
      const std::size_t n = in->ReadBytes(buf, sizeof buf);
      if (n == 0) break;
      if (std::int64_t(n) > listed - copied) {
        tooLong = true;
        break;
      }
      copied += std::int64_t(n);
      out->WriteBytes(buf, n);
      if (!out->Assert()) break;
    }
    const bool readOk = in->GetError() == rStream::NoError || in->GetError() == rStream::EndOfStream;
    out->Close();
    if (tooLong) {
      message(rLocalText("Error reading file %1.", name),
              rLocalText("It holds more than the %1 bytes its folder lists.", Num(listed).c_str()));
    } else if (!readOk) {
      message(rLocalText("Error reading file %1.", name), in->GetErrorText());
    } else if (out->GetError() != rStream::NoError) {
      message(rLocalText("Error writing file %1.", name), out->GetErrorText());
    }
    if (advance) advance(e.size);
  }
  return errors;
}

// The destination of a new component: the target file, or the first free
// "<base>_n.nwm" beside it, base being its name up to the first ".". Within
// one pass over a package (numbers given) the search of a name starts at
// the number found last for it: the numbers below were taken then, and a
// package may list one path many times.
rUri FreeTargetFile(const rUri& target, rPackageReader::FreeNumbers* numbers) {
  rFileSystem::Entry fe;
  if (target.GetEntry(fe) != rUri::EntryExists) return target;
  const int dot = fe.name.Pos('.');
  const rString base = dot < 0 ? fe.name : fe.name.Substring(0, dot);
  // Made from the file's name, not read as an address: "Bracket #1" stays
  // one name.
  const rUri folder(target, ".");
  int* last = numbers ? &(*numbers)[(folder.GetString() + "\n" + base).Str()] : nullptr;
  for (int n = last && *last > 0 ? *last : 1;; ++n) {
    const rUri candidate = folder.LocalChild(base + Format("_%d.nwm", n));
    if (candidate.GetEntry(fe) != rUri::EntryExists) {
      if (last) *last = n;
      return candidate;
    }
  }
}

// The part files installations are writing now. An installation the
// program gives up at its end (it exits while one still runs) would
// otherwise leave them in the catalogue for ever, since only the job that
// made them removes them.
struct PartFiles {
  std::timed_mutex m;  // also held from a part's commit to its rename
  std::set<std::string> paths;
};
PartFiles& Parts() {
  static PartFiles* p = new PartFiles;  // installations may end while the process exits
  return *p;
}
// Counts AbandonInstallations calls: an installation that began before the
// last one stops.
std::atomic<int> abandonRound{0};

// Removes a part file and the archive library's temporary of a commit
// under way beside it ("<part>.XXXXXX").
void RemovePart(const fs::path& part) {
  std::error_code ec;
  fs::remove(part, ec);
  const std::string prefix = part.filename().string() + ".";
  for (fs::directory_iterator it(part.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code gone;
    if (it->path().filename().string().rfind(prefix, 0) == 0) fs::remove(it->path(), gone);
  }
}

}  // namespace

namespace {

// Why the record at location may not be read from the unpacked package whose
// description is the local file description: a link among the folders on
// its way or the record itself. Empty when there is none.
rString LinkOnTheWay(const rString& description, const rUri& location) {
  const fs::path base = fs::path(description.Str()).parent_path();
  rUri plain(location);
  plain.SetFragment("");
  const rString local = plain.GetLocalPath();
  if (local.IsEmpty()) return rString();
  const fs::path rel = fs::path(local.Str()).lexically_relative(base);
  fs::path at = base;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    at /= part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(at, ec)))
      return rLocalText("%1 is a link; a package holds its own files and folders only", at.string().c_str());
  }
  return rString();
}

}  // namespace

// --- the folder helpers ------------------------------------------------------------------

std::int64_t rGetFolderSize(rDirectory& folder) {
  std::set<std::string> visited;
  return FolderSize(folder, visited);
}

int rMoveFiles(rDirectory& source, rDirectory& destination, const std::function<void(std::int64_t)>& advance,
               std::vector<rPackageReader::Line>& lines) {
  std::set<std::string> visited;
  return MoveFilesOn(source, destination, advance, lines, visited);
}

// --- the reader --------------------------------------------------------------------------

class rPackageReader::Job : public rRunnable {
public:
  Job(std::shared_ptr<std::atomic<rPackageReader*>> owner, std::shared_ptr<Lock> lock, rUri package,
      EntryTable entries,
      rUri target)
      : owner_(std::move(owner)), lock_(std::move(lock)), package_(std::move(package)), entries_(std::move(entries)),
        target_(std::move(target)) {}
  void Run() override {
    Report report;
    {
      std::lock_guard<Lock> hold(*lock_);
      report = Install(package_, entries_, target_);
      // A run that went as far as the map is over: the entries it was given
      // describe no package now. One that leaves the map alone keeps them.
      if (rPackageReader* reader = owner_->load(); reader && !report.mapLeftAlone) reader->entries_ = EntryTable(8);
    }
    rMainThread::Post([owner = owner_, report = std::move(report)] {
      ApplyReport(report);
      if (rPackageReader* reader = owner->load()) reader->Finished(report);
    });
  }

private:
  std::shared_ptr<std::atomic<rPackageReader*>> owner_;
  std::shared_ptr<Lock> lock_;  // the reader's, kept should the reader go first
  rUri package_;
  EntryTable entries_;
  rUri target_;
};

rPackageReader* rPackageReader::Instance() {
  static rPackageReader* reader = [] {
    auto* r = new rPackageReader;
    rModuleList::GetGlobal()->AddModule(r);
    return r;
  }();
  return reader;
}

rPackageReader::rPackageReader()
    : rLayoutReader("rpackagereader", "2.4", "This module installs component packages", 9,
                    rLocalText("Packages (*.nwp)|*.nwp").c_str()),
      lock_(std::make_shared<Lock>()),
      entries_(8),
      self_(std::make_shared<std::atomic<rPackageReader*>>(this)) {}

rPackageReader::~rPackageReader() {
  // A job still running holds the lock: it finds no reader from now on, and
  // is waited for a while should it be using it; its results find no
  // reader either (they are posted to this thread).
  self_->store(nullptr);
  std::unique_lock<Lock> hold(*lock_, std::defer_lock);
  (void)hold.try_lock_for(std::chrono::milliseconds(InstallWaitMs));
}

bool rPackageReader::CanHandle(const rDataChunk& sample, rMessageContext*) {
  return sample.String(0, 9) == "<Package>";
}

rString rPackageReader::FolderRefusal(const rString& folder) {
  // The package's own root, and the folder itself however many "/" end it.
  if (folder.IsEmpty()) return rString();
  std::string_view v = folder.View();
  while (v.size() > 1 && v.back() == '/') v.remove_suffix(1);
  return PathRefusal(rString(v));
}

rString rPackageReader::PathRefusal(const rString& path) {
  if (path.IsEmpty()) return rLocalText("the path is empty");
  if (path.StartsWith("/")) return rLocalText("the path %1 is absolute", path.c_str());
  if (path.Pos('\\') >= 0) return rLocalText("the path %1 holds a backslash", path.c_str());
  if (path.Pos(':') >= 0) return rLocalText("the path %1 names a scheme or a drive", path.c_str());
  if (path.Pos('#') >= 0 || path.Pos('?') >= 0) return rLocalText("the path %1 holds \"#\" or \"?\"", path.c_str());
  std::string_view v = path.View();
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t end = v.find('/', start);
    if (end == std::string_view::npos) end = v.size();
    const std::string_view seg = v.substr(start, end - start);
    if (seg == "..") return rLocalText("the path %1 climbs out with \"..\"", path.c_str());
    start = end + 1;
  }
  if (path.EndsWith("/")) return rLocalText("the path %1 names a folder", path.c_str());
  return rString();
}

// --- which file an installation writes -------------------------------------------------

std::int64_t rPackageReader::FreeBytes(const std::string& root) {
  if (const std::int64_t pretended = pretendedFreeBytes.load(); pretended > 0) return pretended;
  // The root may not exist yet: its nearest existing folder is on the disk
  // it will be made on.
  fs::path at(root);
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  const fs::space_info space = fs::space(at, ec);
  if (ec) return 0;
  return space.available > std::uintmax_t(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : std::int64_t(space.available);
}

void rPackageReader::SetFreeBytes(std::int64_t bytes) { pretendedFreeBytes.store(bytes > 0 ? bytes : 0); }

bool rPackageReader::IsAutomatic(const rUri& target) {
  return target.GetParseState() == rUri::Empty || target.GetScheme().EqualsIC("moxel");
}

rUri rPackageReader::ReplacedFile(const Entry& e, const rUri& target, bool* fromMap) {
  if (fromMap) *fromMap = false;
  rUri file;
  if (!IsAutomatic(target)) {
    // A chosen root: the package's path below it, whatever the map says.
    file = rUri(target, e.cataloguePath.c_str());
  } else if (e.id.IsEmpty()) {
    file = rUri(rString("moxel:") + e.cataloguePath);
  } else {
    // The catalogue's copy: where the map says the identifier lies, when
    // that is the file at the package's path, the one the install window
    // names. A copy of the identifier elsewhere (a component saved under
    // another name without a new identifier) is never written over: the
    // file at the package's path stands for it.
    file = rUri(rString("nwid:") + e.id);
    if (!file.ChangeScheme("moxel") && !file.GetScheme().EqualsIC("moxel")) return rUri();
    file.ChangeScheme("file");
    rUri own(rString("moxel:") + e.cataloguePath);
    own.ChangeScheme("file");
    const fs::path mapped = LocalOf(file);
    if (mapped.empty() || mapped != LocalOf(own)) return own;
    if (fromMap) *fromMap = true;
  }
  file.ChangeScheme("file");
  return file;
}

rUri rPackageReader::NewFile(const Entry& e, const rUri& target, FreeNumbers* numbers) {
  rUri file = FreeTargetFile(rUri(IsAutomatic(target) ? rUri("moxel:") : target, e.cataloguePath.c_str()), numbers);
  file.ChangeScheme("file");
  return file;
}

void rPackageReader::Judge(Entry& e, const rUri& target, std::int64_t* recordBytes, FreeNumbers* numbers) {
  if (!e.valid) return;
  bool fromMap = false;
  const rUri installed = ReplacedFile(e, target, &fromMap);
  // The file at the package's path in place of the map's copy elsewhere is
  // the component installed only when it carries its identifier.
  const bool sameIdNeeded = IsAutomatic(target) && !e.id.IsEmpty() && !fromMap;
  rFileSystem::Entry fe;
  rComponentData record;
  if (installed.GetParseState() == rUri::Empty || !installed.IsLocal() || installed.GetEntry(fe) != rUri::EntryExists ||
      fe.type != rFileSystem::File || !ReadInstalledRecord(installed, record, recordBytes) ||
      (sameIdNeeded && record.GetId() != e.id)) {
    e.status = New;
    e.selected = true;
    e.destination = NewFile(e, target, numbers);
    return;
  }
  const int p = e.revision, i = record.GetRevision();
  e.status = p == i ? Current : p > i ? Updated : Old;
  e.selected = e.status == Updated;
  e.destination = installed;
}

rSimNode* rPackageReader::ReadLayout(rStream* stream, rSimNode*, rInfoObject*) {
  // A package read, and an installation below, are each one operation of
  // the memory budget (foundation/rbuildbudget.h) that the readers they
  // reach share.
  rBuildBudget::Scope budget;
  declined_ = false;
  bool accept = true;
  rUri package, target;
  EntryTable copy;
  {
    const rUri streamUri = stream->GetUri();
    package = streamUri;
    package.SetFragment("");
    // The reader is opened on the GUI thread: it waits for an installation
    // that still runs, but not without end.
    std::unique_lock<Lock> hold(*lock_, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::milliseconds(InstallWaitMs)))
      throw rMessage(rLocalText("Package %1 is not opened.", package.GetShownText().c_str()),
                     rLocalText("Another package is still being installed; open this one again when that has "
                                "finished."),
                     rMessage::Highlight);
    // Every "File" element is an entry of its own, one listed again too.
    // Each reads a record of up to a record's budget, and many may name one
    // stored record: what the read holds for its entries and the records it
    // reads for them is counted against the archives' memory budget, and a
    // description that passes it is refused before the next record is
    // parsed. The description itself is counted first, as its parse holds
    // it: the text, the parser's copy and the tree made from it.
    EntryTable read(8);
    const std::int64_t budget = rArchiveModule::MemoryBudget();
    std::int64_t held = 0;
    const auto take = [&](std::int64_t bytes) {
      held = AddSizes(held, bytes);
      if (held > budget)
        throw rMessage(rLocalText("Package %1 is not opened.", package.GetShownText().c_str()),
                       rLocalText("Its components and the records read for them need more than the %1 bytes of "
                                  "memory a package read may take.",
                                  Num(budget).c_str()),
                       rMessage::Highlight);
    };
    constexpr std::int64_t kParseCopies = 3;
    std::string text;
    {
      std::vector<char> block(std::size_t(1) << 16);
      for (;;) {
        const std::size_t got = stream->ReadBytes(block.data(), block.size());
        if (got == 0) break;
        take(std::int64_t(got) * kParseCopies);
        text.append(block.data(), got);
      }
    }
    if (stream->GetError() && stream->GetError() != rStream::EndOfStream)
      throw rMessage(rLocalText("Invalid package file."), stream->GetErrorText(), rMessage::Highlight);
    rXMLTree tree;
    tree.ReadText(rString(std::move(text)));
    rXMLTree::Element* root = tree.GetRoot();
    if (!root) throw rMessage(rLocalText("Invalid package file."), tree.LastError(), rMessage::Highlight);
    // An unpacked package (its description a plain file) is the folder
    // that holds it.
    const rString unpacked = streamUri.HasFragment() ? rString() : streamUri.GetLocalPath();
    FreeNumbers numbers;
    for (rXMLTree::Content* c : *root) {
      rXMLTree::Element* file = c->AsElement();
      if (!file || file->GetName() != "File") continue;
      Entry e;
      const char* folderText = file->GetAttribute("file");
      const char* moxelText = file->GetAttribute("moxel");
      const rString folder = folderText ? folderText : "";
      e.cataloguePath = moxelText ? moxelText : "";
      take(std::int64_t(sizeof(Entry)) + folder.Length() + e.cataloguePath.Length());
      rString why = FolderRefusal(folder);
      if (why.IsEmpty()) {
        e.location = rUri(streamUri, folder.c_str());
        e.location.ChangeToDir();
        e.location = rUri(e.location, "component.dat");
        if (e.location.GetParseState() == rUri::Invalid) why = rLocalText("the path %1 is not valid", folder.c_str());
        if (why.IsEmpty() && !unpacked.IsEmpty()) why = LinkOnTheWay(unpacked, e.location);
      }
      if (!why.IsEmpty()) {
        e.valid = false;
        e.problem = rLocalText("Package: the component folder \"%1\" is refused: %2", folder.c_str(), why.c_str());
      } else if (rString cwhy = PathRefusal(e.cataloguePath); !cwhy.IsEmpty()) {
        e.valid = false;
        e.problem =
            rLocalText("Package: the catalogue path \"%1\" is refused: %2", e.cataloguePath.c_str(), cwhy.c_str());
      } else if (!ReadEntryRecord(e.location, e, take)) {
        e.valid = false;
      }
      take(e.location.GetString().Length() + e.problem.Length());
      // The row that shows it in the install window: its item, its texts
      // (UTF-16, the destination twice with its tool tip).
      take(ShownRowBytes + 2 * (e.name.Length() + 2 * (e.location.GetString().Length() + e.problem.Length())));
      if (e.valid) {
        // Judged against the catalogue until the handler chooses a root.
        std::int64_t installedBytes = 0;
        Judge(e, rUri("moxel:"), &installedBytes, &numbers);
        take(installedBytes);
      } else {
        e.status = Current;
        e.selected = false;
      }
      read.Add(e);
    }
    entries_ = read;
    package_ = package;
    target_ = rUri("moxel:");
    readEvent_.Signal(package_, entries_, accept, target_);
    FreeNumbers again;
    for (Entry& e : entries_) {
      // An invalid entry is never installed, whatever the handler checked.
      if (!e.valid) {
        e.selected = false;
        continue;
      }
      // Judged again against the file the chosen target replaces; a newer
      // file the handler did not know of is never overwritten unasked.
      const Entry shown = e;
      Judge(e, target_, nullptr, &again);
      e.selected = shown.selected && !(e.status != shown.status && e.status == Old);
    }
    if (accept) {
      copy = entries_;
      target = target_;
    }
    declined_ = !accept;
  }
  if (accept) {
    rJob::CreateDetached(new Job(self_, lock_, package, std::move(copy), target));
    rProgressContext::HandleProgress(0);
  }
  return nullptr;
}

void rPackageReader::Run() {
  Report report;
  {
    std::lock_guard<Lock> hold(*lock_);
    report = Install(package_, entries_, target_);
    if (!report.mapLeftAlone) entries_ = EntryTable(8);
  }
  ApplyReport(report);
  Finished(report);
}

rPackageReader::EntryTable rPackageReader::GetEntries() {
  std::lock_guard<Lock> hold(*lock_);
  return entries_;
}

rUri rPackageReader::GetTarget() {
  std::lock_guard<Lock> hold(*lock_);
  return target_;
}

void rPackageReader::SetFinishedHandler(std::function<void(const Report&)> handler) { finished_ = std::move(handler); }

void rPackageReader::Finished(const Report& report) {
  installed_ = report.installed;
  skipped_ = report.skipped;
  failed_ = report.failed;
  ++runsDone_;
  if (finished_) finished_(report);
}

// --- the installation --------------------------------------------------------------------

rPackageReader::Report rPackageReader::Install(const rUri& packageIn, EntryTable entries, const rUri& target) {
  rBuildBudget::Scope budget;
  rArchiveModule::Instance archives;
  rEnvironment* env = rEnvironment::GetGlobal();
  Report report;
  rUri package(packageIn);
  package.SetFragment("");
  report.package = package;
  const rString title = rLocalText("Installing components from package %1.", package.GetShownText().c_str());
  report.localMap = rEnvironment::GetValue<rEnvironment::StoreMap>(env, kLocalMapKey);

  // The root everything is installed below: the chosen root, or the
  // catalogue's own for the automatic target.
  rUri rootUri(target);
  if (rootUri.GetScheme() == "moxel") rootUri = rUri("moxel:.");
  rootUri.ChangeScheme("file");
  rootUri.ChangeToDir();
  const fs::path root = LocalOf(rootUri);

  std::int64_t total = 0, toWrite = 0;
  for (Entry& e : entries) {
    e.size = 0;
    if (!e.valid) continue;
    rDirectory folder(rUri(e.location, ".").ChangeToDir());
    if (folder.IsOk()) e.size = rGetFolderSize(folder);
    total = AddSizes(total, e.size);
    if (e.selected) toWrite = AddSizes(toWrite, e.size);
  }
  // A package that would fill the disk is refused whole, before anything is
  // written; the copy never writes a file beyond its listed size.
  const std::int64_t limit = toWrite > 0 ? FreeBytes(root.string()) : 0;
  if (toWrite > limit) {
    AddMessage(report, rLocalText("Unable to install package %1", package.GetShownText().c_str()),
               rLocalText("Its components would write %1 bytes, more than the %2 bytes free on the disk of the "
                          "catalogue.",
                          Num(toWrite).c_str(), Num(limit).c_str()));
    for (const Entry& e : entries) ++(e.selected ? report.failed : report.skipped);
    AddSummary(report);
    return report;
  }
  PostedProgress progress(title, total);

  FreeNumbers numbers;
  const int round = abandonRound.load();
  auto givenUp = [round] { return abandonRound.load() != round; };
  for (Entry& e : entries) {
    if (givenUp()) return report;
    const rString name = e.name;
    auto fail = [&](const rString& detail) {
      AddMessage(report, rLocalText("Unable to install component '%1'", name.c_str()), detail);
      ++report.failed;
    };
    if (!e.selected) {
      progress.Advance(e.size);
      AddNote(report, rLocalText("Skipping component '%1'.", name.c_str()));
      ++report.skipped;
      continue;
    }
    if (!e.valid) {
      fail(e.problem);
      continue;
    }
    // The same files the install window showed: a new component's free
    // name beside its path, else the file its judgement was made against.
    rUri destination;
    bool fromMap = false;  // the catalogue's own map placed it, not the package
    if ((e.status & 3) == New) {
      destination = NewFile(e, target, &numbers);
      AddNote(report, rLocalText("Installing component '%1' to %2.", name.c_str(), destination.GetShownText().c_str()));
      rUri asMoxel(destination);
      if (!e.id.IsEmpty() && (asMoxel.ChangeScheme("moxel") || asMoxel.GetScheme() == "moxel")) {
        report.localMap.Insert(rStoreString(e.id), rStoreString(asMoxel.GetString()));
        report.mapChanged = true;
      }
    } else {
      destination = ReplacedFile(e, target, &fromMap);
      if (destination.GetParseState() == rUri::Empty) {
        destination = rUri(IsAutomatic(target) ? rUri("moxel:") : target, e.cataloguePath.c_str());
        destination.ChangeScheme("file");
      }
      AddNote(report, (e.status & 3) == Updated
                          ? rLocalText("Updating component '%1' at %2.", name.c_str(), destination.GetShownText().c_str())
                          : rLocalText("Reinstalling component '%1' to %2.", name.c_str(),
                                       destination.GetShownText().c_str()));
    }
    const rString where = rUri(destination, ".").GetString();
    const fs::path file = LocalOf(destination);
    // Nothing from a package may land outside the chosen root.
    if (file.empty() || (!fromMap && !IsBelow(file, root))) {
      fail(rLocalText("Error creating path %1.", where.c_str()) + " " +
           rLocalText("(outside the catalogue root %1)", rootUri.GetShownText().c_str()));
      progress.Advance(e.size);
      continue;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec || !fs::is_directory(file.parent_path())) {
      fail(rLocalText("Error creating path %1.", where.c_str()));
      progress.Advance(e.size);
      continue;
    }
    // The new archive is made beside the old file and replaces it only when
    // whole.
    std::string partName = ".";
    partName += file.filename().string();
    partName += ".installing";
    const fs::path part = file.parent_path() / partName;
    const rString partPath(part.string());
    {
      std::lock_guard<std::timed_mutex> hold(Parts().m);
      if (givenUp()) return report;
      Parts().paths.insert(part.string());
    }
    struct Unlisted {
      std::string path;
      ~Unlisted() {
        std::lock_guard<std::timed_mutex> hold(Parts().m);
        Parts().paths.erase(path);
      }
    } unlisted{part.string()};
    rString why;
    if (!rArchiveModule::CreateEmpty(partPath, why)) {
      fail(rLocalText("Error writing to archive %1: %2", where.c_str(), why.c_str()));
      progress.Advance(e.size);
      continue;
    }
    rDirectory from(rUri(e.location, ".").ChangeToDir());
    rUri partRoot = rUri::FromLocalPath(partPath);
    partRoot.SetFragment(".");
    rDirectory to(partRoot);
    int errors = 0;
    if (!from.IsOk() || !to.IsOk()) {
      report.lines.push_back({false, rLocalText("Error opening folder %1.", rShownPlace(from.GetUri(".")).c_str()),
                              from.IsOk() ? to.Explain() : from.Explain()});
      ++errors;
    } else {
      // The copy's messages are grouped under the folders it copies between
      // (the component file it writes, not the part beside it).
      report.lines.push_back({true,
                              rLocalText("Moving files from %1 to %2", rShownPlace(from.GetUri(".")).c_str(),
                                         destination.GetShownText().c_str()),
                              rString(), 1});
      errors = rMoveFiles(from, to, [&progress](std::int64_t n) { progress.Advance(n); }, report.lines);
      report.lines.push_back({true, rString(), rString(), -1});
    }
    // The part is committed and renamed, or removed, as a whole before an
    // end of the program that gives the installation up can look at it.
    std::unique_lock<std::timed_mutex> finishing(Parts().m);
    if (givenUp()) {
      rArchiveModule::Commit(partPath, why);  // closes the cached handle of the part
      RemovePart(part);
      return report;
    }
    if (errors == 0 && !rArchiveModule::Commit(partPath, why)) {
      report.lines.push_back({false, rLocalText("Error writing to archive %1: %2", where.c_str(), why.c_str()), ""});
      ++errors;
    }
    if (errors == 0) {
      fs::rename(part, file, ec);
      // A handle the cache still keeps on the replaced file must not serve it.
      rString stale;
      rArchiveModule::Commit(rString(file.string()), stale);
      if (ec) {
        report.lines.push_back(
            {false, rLocalText("Error writing to archive %1: %2", where.c_str(), ec.message().c_str()), ""});
        ++errors;
      }
    }
    if (errors) {
      rArchiveModule::Commit(partPath, why);  // closes the cached handle of the part
      RemovePart(part);
      finishing.unlock();
      fail(rLocalText("%1 errors while copying; the installed file is unchanged.", Num(errors).c_str()));
      continue;
    }
    finishing.unlock();
    ++report.installed;
  }

  AddSummary(report);

  if (rEnvironment::GetValue<rStoreInt>(env, kIgnoreMoxelKey).value != 0) {
    report.mapChanged = false;
    report.mapLeftAlone = true;
    return report;
  }
  auto files = rEnvironment::GetValue<rEnvironment::StoreList>(env, kComponentMapKey);
  if (files.Count() == 0) {
    report.componentMapCreated = true;
    report.mapFile = kDefaultMapFile;
  } else {
    report.mapFile = rString(files[0]);
  }
  rString failure;
  if (!rWriteMoxelMapFile(rUri(report.mapFile), report.localMap, &failure))
    AddMessage(report, rLocalText("Unable to update Moxel map in %1.", rUri(report.mapFile).GetShownText().c_str()),
               failure);
  report.mapChanged = true;
  return report;
}

void rPackageReader::AbandonInstallations() {
  ++abandonRound;
  // A commit under way ends with its rename; one that takes longer leaves
  // its part to its job, which sees the round and removes it.
  std::unique_lock<std::timed_mutex> hold(Parts().m, std::chrono::seconds(1));
  if (!hold.owns_lock()) return;
  for (const std::string& part : Parts().paths) RemovePart(part);
}

void rPackageReader::ApplyReport(const Report& report) {
  rMessageContext* messages = rMessageContext::Get();
  {
    rMessageLevel level(rLocalText("Installing components from package %1.", report.package.GetShownText().c_str()),
                        messages);
    std::vector<std::unique_ptr<rMessageLevel>> levels;
    for (const Line& l : report.lines) {
      if (l.level > 0) {
        levels.push_back(std::make_unique<rMessageLevel>(l.text, messages));
        continue;
      }
      if (l.level < 0) {
        if (!levels.empty()) levels.pop_back();
        continue;
      }
      if (l.note)
        messages->AddNote(l.text);
      else
        messages->AddMessage(rMessage(l.text, l.detail, rMessage::Highlight));
    }
    // Levels end in the reverse order of their opening.
    while (!levels.empty()) levels.pop_back();
  }
  if (!report.mapChanged) return;
  rEnvironment* env = rEnvironment::GetGlobal();
  if (report.componentMapCreated) {
    rEnvironment::StoreList files;
    files.Add(rStoreString(report.mapFile));
    rEnvironment::SetValue(env, kComponentMapKey, files, rEnvironment::Persisted);
  }
  rEnvironment::SetValue(env, kLocalMapKey, report.localMap, rEnvironment::RunTime);
}
