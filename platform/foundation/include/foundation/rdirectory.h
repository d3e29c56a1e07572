#pragma once
// A local folder and its listing.
//
// The listing holds one rFileSystem::Entry per name, "." and ".." included,
// sorted byte-wise by name; it is read when the folder is opened and again
// after the folder's own operations change it (Refresh re-reads it for
// changes made by others). Names passed to the operations are relative to
// the folder. The reading operations (GetEntry, GetUri, ChangeDir, the
// subfolder constructor) follow ".." out of the folder; the changing ones
// (CreateDir, OpenFile, Copy, Kill) refuse a name that is absolute or climbs
// out of the folder, so a name taken from a file cannot reach elsewhere.
//
// Every operation that fails answers false (or a failed stream) and leaves
// its reason in Explain(); a successful one clears it.
//
// A folder inside a zip archive is an address with a "#" fragment ("#." the
// archive's root, "#a/b/" a folder in it). It lists, creates folders and
// opens files (modes 0, 1, 11, 14, 15) through the archive cache
// (foundation/rarchive.h): writes are buffered and the archive is committed
// when its last holder goes, so a caller that writes many files holds an
// rArchiveModule::Instance meanwhile. Entry names that are absolute, climb
// out or hold a drive or backslash are not listed; GetRefused() names them.
// Copy and Kill are local only. Other schemes are refused: the folder is not
// IsOk() and Explain() says why.
//
// Per-object use on one thread, like rUri and rStream.
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtqtable.h"

class rStream;

class rDirectory {
public:
  // Flags of CreateDir and OpenFile.
  enum CreateFlag { Create = 1, CreateParents = 2 };

  rDirectory() = default;
  // The folder an address names (a trailing "/" is optional); a "file",
  // "moxel" or "nwid" address, or a local path.
  explicit rDirectory(const rUri& folder);
  // The subfolder name of parent.
  rDirectory(const rDirectory& parent, const char* name);

  // True when the folder exists and could be listed.
  bool IsOk() const { return ok_; }
  // The listing, sorted byte-wise by name.
  const rTQTable<rFileSystem::Entry>& GetEntries() const { return entries_; }
  int GetCount() const { return entries_.Count(); }
  const rFileSystem::Entry& GetAt(int i) const { return entries_[i]; }
  // Re-reads the listing; false when the folder cannot be listed.
  bool Refresh();

  // The entry of name as the file system answers now ("." is the folder);
  // false when there is none.
  bool GetEntry(const char* name, rFileSystem::Entry& entry);
  // The address of name in this folder; "." gives the folder's own address
  // (folder form, with a trailing "/").
  rUri GetUri(const char* name) const;
  // Moves to the subfolder name ("..": the parent) and lists it; false, with
  // this folder kept, when it is not a folder.
  bool ChangeDir(const char* name);

  // Makes the folder name; with CreateParents the missing folders on its way
  // too. A folder that exists already is success; a file of that name is not.
  bool CreateDir(const char* name, int flags);
  // Opens the file name with the rUri::Open modes (0 read text, 1 read
  // binary, 14 write text, 11 and 15 write binary); with CreateParents in
  // flags a write makes the missing folders on its way first. The caller owns
  // the stream and checks it with Assert. reserved is accepted for callers and
  // has no effect.
  rStream* OpenFile(const char* name, int mode, int flags, bool reserved = false);
  // Copies the file name to newName in this folder, replacing a file there.
  // The copy is written under a temporary name, flushed and renamed: newName
  // is the whole copy or as it was, never a part (a failed copy removes the
  // temporary file).
  bool Copy(const char* name, const char* newName);
  // Deletes the file name, or the folder name when it is empty.
  bool Kill(const char* name);

  // Why the last operation failed; empty after a success.
  const rString& Explain() const { return explain_; }

  // True for a folder inside an archive.
  bool IsInArchive() const { return !archive_.IsEmpty(); }
  // The raw names of archive entries below this folder that the listing
  // refused (see above); empty for local folders.
  const rTQTable<rString>& GetRefused() const { return refused_; }
  // An identity of the folder for walks that must not enter a folder twice
  // (a symbolic link back to a folder above): the canonical local path, or
  // the archive's path with the entry folder. Empty when not open.
  rString WalkKey() const;

private:
  void Open(const rUri& folder);
  bool List();
  bool Fail(const rString& why);
  // The local path of name for a changing operation; false (with Explain)
  // when the name is refused.
  bool InsidePath(const char* name, const char* operation, rString& path);
  rString PathOf(const char* name) const;

  rUri uri_;       // folder form
  rString path_;   // local path, with a trailing "/"
  bool ok_ = false;
  rTQTable<rFileSystem::Entry> entries_;
  rString explain_;
  rString archive_;  // local path of the archive; empty for a local folder
  rString entry_;    // the folder inside the archive: "" or "a/b/"
  rTQTable<rString> refused_;
};
