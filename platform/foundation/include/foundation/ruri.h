#pragma once
// Addresses of the libraries: "scheme:[//authority]path[#fragment]".
//
// Backslashes are turned into "/" when a text is set. Schemes compare ignoring
// case (they are kept in lower case), paths and fragments with case. A
// fragment names an entry of the zip archive the path points at; "." is the
// archive's root. Paths are kept as given; only resolution against a base
// removes "." and ".." segments.
//
// A file URI is "file:///" followed by a local path: "file:///home/u/a" and
// "file:////home/u/a" both give "/home/u/a", "file:///./a" and "file:///." give
// paths relative to the current folder ("./a", "."). A URI without a scheme is
// a local path relative to the current folder.
#include <cstdint>

#include "foundation/rstring.h"

class rStream;
class rDirectory;

class rFileSystem {
public:
  enum EntryType { File = 0, Directory = 1 };
  enum Attribute { Writable = 2 };

  // One file-system (or archive) entry. Dates are seconds since 1970 (UTC);
  // where a source knows only one date, all three carry it.
  struct Entry {
    rString name;
    int type = File;
    int attributes = 0;
    std::int64_t size = 0;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
  };
};

class rUri {
public:
  enum ParseState { Empty = 0, Relative = 1, Absolute = 2, AbsoluteWithFragment = 3, Invalid = 4 };
  // Open modes (bit sets): 0 read text, 1 read binary, 14 write text, 11 and
  // 15 write binary. Every write creates a missing file (and archive).
  enum OpenMode { Binary = 1, Write = 2, Create = 4, Truncate = 8 };
  // GetEntry answers
  enum EntryResult { EntryExists = 0, EntryAbsent = 2, NoHandler = 5 };

  rUri() = default;
  rUri(const char* text) { SetString(text); }
  rUri(const rString& text) { SetString(text.c_str()); }
  // rel resolved against base. Inside an archive (base has a fragment) rel
  // names another entry of the same archive; a result that would leave the
  // archive is invalid.
  rUri(const rUri& base, const char* rel);
  // The file URI of a local path, whatever its names hold: "%", "#" and "\"
  // are written as "%25", "%23" and "%5C" (so that no name reads as a
  // fragment or a folder), and GetLocalPath gives the path back. A path not
  // starting with "/" is relative to the current folder ("file:///./a").
  static rUri FromLocalPath(const rString& path);
  // The address of a file or folder name (or a relative path of names) in
  // the folder this local address names, whatever the names hold: "#",
  // "%", "\\" and ":" stay part of them, as in FromLocalPath. Keeps the
  // scheme ("file", "moxel" or none); "." and ".." steps resolve.
  rUri LocalChild(const rString& name) const;
  // How the address is shown to the user: a local file by its path (its
  // names as they are, "#" and "%" unescaped; an archive entry after "#"),
  // any other address as its text.
  rString GetShownText() const;

  void SetString(const char* text);
  rString GetString() const;
  int GetParseState() const { return state_; }

  // The scheme in lower case ("" for a relative URI).
  const rString& GetScheme() const { return scheme_; }
  const rString& GetAuthority() const { return authority_; }
  const rString& GetPath() const { return path_; }
  bool HasFragment() const { return hasFragment_; }
  const rString& GetFragment() const { return fragment_; }
  // An empty text removes the fragment.
  void SetFragment(const char* fragment);

  // Folder and file forms: ChangeToDir adds a trailing "/", ChangeToFile
  // removes it. Both act on the fragment when there is one.
  rUri& ChangeToDir();
  rUri& ChangeToFile();
  // Maps between the "file", "moxel" and "nwid" schemes through the global
  // environment; any other pair, or an address without a mapping, stays as
  // it is. Answers whether the scheme changed.
  bool ChangeScheme(const char* scheme);

  // Appends text to the path (to the fragment when there is one).
  rUri operator+(const char* text) const;
  rUri& operator+=(const char* text);

  // The relative text that resolves against base to this URI; the full text
  // when there is none (another scheme, host or archive).
  rString GetRelPathTo(const rUri& base) const;
  friend rString operator-(const rUri& a, const rUri& b) { return a.GetRelPathTo(b); }

  // The local path of a file, moxel or relative URI (the archive's path when
  // there is a fragment); empty when the URI is not local. In the path of a
  // file URI "%25", "%23" and "%5C" (or "%5c") stand for "%", "#" and "\".
  rString GetLocalPath() const;
  bool IsLocal() const { return !GetLocalPath().IsEmpty(); }

  // 0 exists (entry filled), 2 absent, 5 no handler for the scheme. An
  // address of a scheme the program serves (foundation/rschemehandler.h)
  // exists.
  int GetEntry(rFileSystem::Entry& entry) const;

  // A new stream the caller owns and deletes; it fails Assert, with an error
  // text, when the target cannot be opened. flag is accepted for callers and
  // has no effect here. Writing to an address of a scheme the program
  // serves hands the text to its handler when the stream is deleted; reading
  // one asks its reader (rSchemeHandler). "winreg:" addresses are read only
  // (foundation/rwinreg.h).
  rStream* Open(int mode, int flag = 0) const;
  // Opens for reading (mode 0 or Binary) a file that another file names: an
  // Inline file, a component template, a robot program, a rule file. Such a
  // name is outside input, so nothing is opened when NamedFileRefusal gives
  // a reason; the stream then fails with that reason.
  rStream* OpenNamed(int mode = 0) const;
  // As OpenNamed, within a budget of its own: a file or entry larger than
  // limit bytes is refused before it is read or inflated (a record that
  // is a few hundred bytes need not be taken up to the entry limit).
  rStream* OpenNamed(int mode, std::int64_t limit) const;
  // Why a file named by another file must not be opened: its local target
  // (the file, or the archive that holds an entry) is not a regular file (a
  // folder, a device or a FIFO would block or never end), or the file is
  // larger than rArchiveModule::MaxEntrySize() (the limit of an archive
  // entry, "Moxel.MaxEntrySize"). Empty when it may be opened, also when
  // the target is missing or not local: opening then reports that.
  rString NamedFileRefusal() const;
  rString NamedFileRefusal(std::int64_t limit) const;

  // The folder this address names (taken as a folder whether or not it ends
  // in "/"); rUri(file, ".").GetDir() is the folder of a file. Needs
  // "foundation/rdirectory.h".
  rDirectory GetDir() const;

  friend bool operator==(const rUri& a, const rUri& b) { return a.GetString() == b.GetString(); }
  friend bool operator!=(const rUri& a, const rUri& b) { return !(a == b); }

private:
  rString StringWithoutFragment() const;
  void ResolveAgainst(const rUri& base, const rUri& rel);

  int state_ = Empty;
  rString text_;  // the text as set, kept for invalid URIs
  rString scheme_;
  bool hasAuthority_ = false;
  rString authority_;
  rString path_;
  bool hasFragment_ = false;
  rString fragment_;
};
