#include "simulation/commands/rpackagesave.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/rdirectory.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "scene/rmessage.h"

namespace {

rPackageSave::Timings lastTimings;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A memory stream that answers the entry's address, so references written
// into it are relative to the entry; the save context rides along.
struct EntryText {
  EntryText(const rUri& address, rSaveContext& context) {
    stream.SetUriText(address.GetString());
    context.AddToStream(&stream);
  }
  ~EntryText() { rSaveContext::RemoveFromStream(&stream); }
  rMemoryStream stream;
};

// The content of one file the save context packs: what its saveable writes,
// or for a file it can only copy, the bytes at the address it came from
// (read now, while the file being replaced is still there).
std::string PackedContent(const rSaveContext::SaveEntry& e, rSaveContext& context) {
  if (e.saveable->CanSave()) {
    EntryText text(e.uri, context);
    if (!e.saveable->SaveToStream(&text.stream) || !text.stream.Assert())
      throw rMessage(rLocalText("Could not write file %1", e.uri.GetShownText().c_str()), text.stream.GetErrorText(),
                     rMessage::Error);
    return text.stream.GetText();
  }
  std::unique_ptr<rStream> in(e.source.Open(rUri::Binary));
  if (!in || !in->Assert())
    throw rMessage(rLocalText("Could not copy file %1", e.source.GetShownText().c_str()),
                   in ? in->GetErrorText() : rString(), rMessage::Error);
  rString bytes = in->ReadAll();
  if (in->GetError() != rStream::NoError)
    throw rMessage(rLocalText("Could not copy file %1", e.source.GetShownText().c_str()), in->GetErrorText(),
                   rMessage::Error);
  return bytes.Str();
}

// The previous package as a local address: a catalogue identifier or
// catalogue address is taken to its file; empty when it has none.
rUri LocalPackage(const rUri& package) {
  if (package.GetParseState() == rUri::Empty) return rUri();
  rUri local(package);
  if (local.GetScheme().EqualsIC("nwid")) local.ChangeScheme("moxel");
  if (local.GetScheme().EqualsIC("moxel")) local.ChangeScheme("file");
  return local.IsLocal() ? local : rUri();
}

// The bytes of entry in package; false when it cannot be read.
bool EntryBytes(const rUri& package, const rString& entry, std::string& bytes) {
  if (package.GetParseState() == rUri::Empty) return false;
  rUri u(package);
  u.SetFragment(entry.c_str());
  rFileSystem::Entry info;
  if (u.GetEntry(info) != rUri::EntryExists) return false;
  std::unique_ptr<rStream> in(u.OpenNamed(rUri::Binary));
  if (!in || !in->Assert()) return false;
  rString read = in->ReadAll();
  if (in->GetError() != rStream::NoError) return false;
  bytes = read.Str();
  return true;
}

// The revision a file stored now gets, given the previous package's map.
int NewRevision(const rVersionMap& previous, const rUri& package, const rString& entry, const std::string& bytes) {
  const int old = previous.GetRevision(entry);
  if (old < 0) return 1;
  std::string before;
  return EntryBytes(package, entry, before) && before == bytes ? old : old + 1;
}

}  // namespace

const rPackageSave::Timings& rPackageSave::LastTimings() { return lastTimings; }

rPackageSave::rPackageSave(const rUri& target, const rMessageLevel& level)
    : level_(level), target_(target), path_(target.GetLocalPath()), archive_(path_) {
  if (path_.IsEmpty() || target.HasFragment()) throw rMessage(rLocalText("Target not a file"), level);
  rFileSystem::Entry entry;
  replacing_ = target.GetEntry(entry) == rUri::EntryExists;
  if (replacing_) {
    if (entry.type != rFileSystem::File) throw rMessage(rLocalText("Target not a file"), level);
    if (!(entry.attributes & rFileSystem::Writable)) throw rMessage(rLocalText("Write access to file denied"), level);
    fileName_ = entry.name;
  }
  lastTimings = Timings();
}

rUri rPackageSave::Entry(const char* name) const {
  rUri u(target_);
  u.SetFragment(name);
  return u;
}

void rPackageSave::SetPreviousPackage(const rUri& package) {
  previous_ = package;
  const rUri local = LocalPackage(package);
  if (local.GetParseState() == rUri::Empty) return;
  rUri record(local);
  record.SetFragment(RecordEntry);
  rFileSystem::Entry info;
  // A file that is no package (a layout in the plain token form) has no
  // record to carry over.
  if (record.GetEntry(info) != rUri::EntryExists) return;
  std::unique_ptr<rStream> in(record.OpenNamed(0));
  if (!in || !in->Assert())
    throw rMessage(rLocalText("Could not read file %1", record.GetShownText().c_str()),
                   in ? in->GetErrorText() : rString(), rMessage::Error);
  try {
    previousRecord_.Read(in.get());
  } catch (const rMessage& m) {
    throw level_.Wrap(m);
  }
}

void rPackageSave::Gather(const char* contentEntry, rSaveContext::ISelection* selection, const ContentWriter& write,
                          const rString& reservedIcon, const IconWriter& icon, rComponentData& record) {
  const rUri local = LocalPackage(previous_);
  rArchiveModule::Instance holder;  // an archive read from stays open for the whole gathering
  rSaveContext context(selection);
  context.PackInto(Entry(contentEntry), {contentEntry, RecordEntry, reservedIcon.c_str()});
  rVersionMap& versions = record.GetVersionMap();
  versions.Clear();

  auto start = std::chrono::steady_clock::now();
  {
    EntryText text(Entry(contentEntry), context);
    if (!write(&text.stream) || !text.stream.Assert())
      throw rMessage(rLocalText("Error writing file"), text.stream.GetErrorText(), rMessage::Error);
    std::string bytes = text.stream.GetText();
    versions.SetRevision(contentEntry, NewRevision(previousRecord_.GetVersionMap(), local, contentEntry, bytes));
    archive_.Add(contentEntry, std::move(bytes));
  }
  lastTimings.text = Since(start);

  start = std::chrono::steady_clock::now();
  try {
    // A packed file may refer to more files (a template's programs): the
    // list grows while it is written.
    for (int i = 0; i < context.GetSaveableCount(); ++i) {
      const rSaveContext::SaveEntry e = context.GetSaveable(i);
      if (!e.packed) continue;
      rString name;
      if (!rArchiveEntryName(e.uri.GetFragment(), name))
        throw rMessage(rLocalText("Could not write file %1", e.uri.GetShownText().c_str()), level_);
      std::string bytes = PackedContent(e, context);
      versions.SetRevision(name, NewRevision(previousRecord_.GetVersionMap(), local, name, bytes));
      if (!archive_.Add(name, std::move(bytes)))
        throw rMessage(rLocalText("Could not write file %1", e.uri.GetShownText().c_str()), level_);
    }
  } catch (const rMessage& m) {
    throw rMessage(rLocalText("Saving ancillary files"), m, rMessage::Error);
  }
  lastTimings.files = Since(start);

  start = std::chrono::steady_clock::now();
  if (icon && record.GetItem(0)) icon(archive_, *record.GetItem(0));
  lastTimings.icon = Since(start);

  start = std::chrono::steady_clock::now();
  rMessageLevel writing(rLocalText("Writing component data file"));
  EntryText text(Entry(RecordEntry), context);
  if (!record.Write(&text.stream))
    throw rMessage(rLocalText("Error writing file"), text.stream.GetErrorText(), rMessage::Error);
  archive_.Add(RecordEntry, text.stream.GetText());
  lastTimings.zip = Since(start);
}

void rPackageSave::Commit() {
  const auto start = std::chrono::steady_clock::now();
  // The file replaced is kept as the newest backup beside it: a whole copy,
  // made before the new file takes the name and removed again when that
  // fails.
  rDirectory folder = rUri(target_, ".").GetDir();
  rString backup;
  if (replacing_) {
    backup = BackupName(fileName_, [&folder](const rString& n) {
      rFileSystem::Entry e;
      return folder.GetEntry(n.c_str(), e);
    });
    if (!folder.Copy(fileName_.c_str(), backup.c_str()))
      throw rMessage(rLocalText("Error writing file"), folder.Explain(), rMessage::Error);
  }
  rString failure;
  if (!archive_.Commit(&failure)) {
    if (!backup.IsEmpty()) folder.Kill(backup.c_str());
    throw rMessage(rLocalText("Error writing file"), failure, rMessage::Error);
  }
  lastTimings.zip += Since(start);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_.Str(), ec);
  lastTimings.bytes = ec ? -1 : (long long)size;
}

rString rPackageSave::BackupName(const rString& fileName, const std::function<bool(const rString&)>& taken) {
  const std::string name(fileName.c_str());
  const std::string base = name.substr(0, name.find('.'));
  for (int n = 0;; ++n) {
    rString candidate((base + ".bk" + std::to_string(n)).c_str());
    if (!taken(candidate)) return candidate;
  }
}
