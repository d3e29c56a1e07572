#pragma once
// The archive cache behind "#entry" URIs. An archive opened through such a URI
// stays open, with its writes buffered, as long as something holds it: an
// entry stream, or an rArchiveModule::Instance that lives while the archive is
// used. When the last holder goes, the archive is committed (the zip file is
// rewritten at once) and closed. Reading an entry written earlier in the same
// session gives the new content. The cache is thread-safe.
//
// Reading an entry inflates it whole at open, never more than MaxEntrySize()
// bytes: an entry whose header claims more, or that turns out to hold more
// whatever its header says, fails with a text naming the archive and the
// entry. Damage, a failed checksum, encryption and unsupported compression
// fail the same way, with libzip's reason.
//
// The content of entries read, and of entries written until their archive
// is committed, stays in memory only while all of it together fits the
// memory budget (MemoryBudget); beyond it an entry's content goes to an
// unnamed file (in the archive's folder, else the temporary folder), so the
// memory a copy between archives takes does not grow with what the
// archives hold.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rstring.h"
#include "foundation/ruri.h"

class rStream;

class rArchiveModule {
public:
  // Keeps every archive of the cache open (writes buffered) while it lives;
  // when the last Instance and the last entry stream are gone, the archives
  // are committed.
  class Instance {
  public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
  };

  // The text of the last commit that failed when no stream was there to
  // report it (the release of an Instance), and clears it; empty when none.
  static rString TakeLastError();

  // The most bytes an entry may inflate to: the environment's
  // "Moxel.MaxEntrySize" (an INT, bytes) when it is set above 0, else
  // DefaultMaxEntrySize.
  static constexpr std::int64_t DefaultMaxEntrySize = std::int64_t(1) << 30;
  static std::int64_t MaxEntrySize();

  // The most bytes of entry content the cache's streams and uncommitted
  // entries keep in memory together; content beyond it is kept in files.
  static constexpr std::int64_t DefaultMemoryBudget = std::int64_t(64) << 20;
  static std::int64_t MemoryBudget();
  // Sets the budget (tests, benchmarks); 0 or less restores the default.
  static void SetMemoryBudget(std::int64_t bytes);
  // Bytes of entry content in memory now, and the most since the last
  // ResetPeakHeldBytes (the capacity held, not only the bytes filled).
  static std::int64_t HeldBytes();
  static std::int64_t PeakHeldBytes();
  static void ResetPeakHeldBytes();

  // Entry access for rUri. archivePath is a local path, entry a normalised
  // entry name ("" is the root; a trailing "/" names a folder). The stream
  // fails Assert when the archive or entry cannot be opened.
  static rStream* OpenEntry(const rString& archivePath, const rString& entry, int mode,
                            const rString& uriText);
  // As OpenEntry for reading, refusing an entry that inflates to more than
  // limit bytes (at most MaxEntrySize()).
  static rStream* OpenEntry(const rString& archivePath, const rString& entry, int mode, const rString& uriText,
                            std::int64_t limit);
  static int GetEntry(const rString& archivePath, const rString& entry, rFileSystem::Entry& out);

  // Folders inside an archive, for rDirectory. folder is a normalised entry
  // name ("" the root, else ending in "/").
  //
  // ListFolder answers the files and folders directly below folder (folders
  // stated by an entry of their own or implied by the names below them),
  // sorted byte-wise, without "." and "..". An entry name that is absolute,
  // climbs out with "..", or holds a backslash or a drive ("C:") is never
  // listed: its raw name goes to refused. False (with err) when the archive
  // cannot be opened or folder is not a folder of it.
  static bool ListFolder(const rString& archivePath, const rString& folder, std::vector<rFileSystem::Entry>& out,
                         std::vector<rString>& refused, rString& err);
  // Adds the folder entry (a normalised name ending in "/"); a folder that
  // exists already is success, a file of that name is not.
  static bool CreateFolder(const rString& archivePath, const rString& folder, rString& err);
  // Writes a new archive without entries at archivePath (a local path),
  // replacing a file there; false with err.
  static bool CreateEmpty(const rString& archivePath, rString& err);
  // Commits the archive now when it is open and no entry stream holds it
  // (an Instance may still live): its file is then whole on disk and may be
  // renamed. False with err when the commit failed or a stream holds it.
  static bool Commit(const rString& archivePath, rString& err);
};

// Writes a new zip archive as a whole, for a document that must never be
// left half written (a layout). The entries are gathered in memory; Commit
// packs them, writes the archive to a temporary file in the target's folder,
// flushes it to disk and renames it over the target (rReplaceFile). Until
// the rename the file under the target's name is the old one, whole; a
// commit that fails removes the temporary file (a writer killed on the way
// leaves it behind as a hidden ".<name>.XXXXXX" file). The archive cache is
// not used, so entries of the old file stay readable through it until the
// rename. Per-object use on one thread.
class rArchiveWriter {
public:
  // path: the local path of the archive to write.
  explicit rArchiveWriter(const rString& path);
  ~rArchiveWriter();
  rArchiveWriter(const rArchiveWriter&) = delete;
  rArchiveWriter& operator=(const rArchiveWriter&) = delete;

  // Sets the content of entry (a normalised entry name, see
  // rArchiveEntryName), replacing what was set before. False for an empty,
  // folder or climbing name.
  bool Add(const rString& entry, std::string data);
  bool Has(const rString& entry) const;
  int GetCount() const { return int(entries_.size()); }

  // Writes the archive over the target; false with the reason in error
  // (when given), the target then unchanged.
  bool Commit(rString* error = nullptr);

  // Test hook, null in normal use: called as Commit writes the packed
  // archive to the temporary file, after each piece of at most PieceSize
  // bytes, with the bytes written so far and the archive's size. Answering
  // false stops the write there, as a full disk would. A test may also end
  // the process from the hook to play a writer killed half-way.
  using WriteHook = bool (*)(std::int64_t written, std::int64_t total);
  static void SetWriteHook(WriteHook hook);
  static constexpr std::size_t PieceSize = 1024;

private:
  rString path_;
  std::vector<std::pair<std::string, std::string>> entries_;  // in the order added
};

// The entry name a fragment addresses: "." and empty segments of the form
// "./" are dropped, ".." steps back; "" is the root. Answers false when the
// fragment climbs out of its archive or is an absolute name.
bool rArchiveEntryName(const rString& fragment, rString& entry);

// A stream that failed to open: Assert is false and the error text says why.
rStream* rNewFailedStream(const rString& uri, const rString& error);
