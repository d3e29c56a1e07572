#pragma once
// Saving objects with a component: rSaveable is what the save context can
// store beside a document (a library, a source file, a bitmap), and
// rPersistantUri the reference to such a file written in the document.
//
// A persistent URI is written as one quoted URI relative to the stream's own
// URI (the full text when it has no relative form, "" when empty), and read
// back resolved against the reading stream's URI, so a document and its
// ancillary files can move together (also inside a zip archive).
//
// Packing: a document written into a zip archive takes its files along. Its
// save context, told the document's entry (PackInto), gives every file it is
// offered with a saveable that can write it an entry of that archive, and the
// reference written names that entry, so a reader of the archive finds the
// file beside the document whatever folder the file came from. The saving
// command's selection (ISelection) may keep a file outside first: a
// catalogue file stays a reference by its identifier.
#include <initializer_list>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"

class rSaveable {
public:
  virtual ~rSaveable();
  // Writes the file's content to the stream; false when it cannot.
  virtual bool SaveToStream(rStream* stream) = 0;
  // The file name the object is saved under.
  virtual rString GetSaveName() = 0;
  virtual bool HasChanged() = 0;
  virtual bool CanCopy() { return true; }
  virtual bool CanSave() { return true; }
  virtual bool IsVersionDependent() { return false; }
  // Kept for the save side; no saveable answers true yet.
  virtual bool IsTemporary() { return false; }
};

// The per-document save context, hung on a stream as "rSaveContext".
// Read side: the component id (NWID) a package carries for the component
// being read. Write side: the saveables offered for storing beside the
// document, in the order offered.
class rSaveContext : public rStreamContext {
public:
  // What the saving command decides per file: IsExternal answers true when
  // the file object refers to at uri stays outside the package; it may
  // rewrite uri into the form the reference is written in (a catalogue
  // file as its identifier). A file it keeps out is never packed.
  class ISelection {
  public:
    virtual ~ISelection();
    virtual bool IsExternal(rSaveable* object, rUri& uri) = 0;
  };

  struct SaveEntry {
    rUri uri;                       // where the file is stored (the reference written)
    rSaveable* saveable = nullptr;  // not owned
    rUri source;                    // the address it was offered under
    bool packed = false;            // uri is an entry of the archive packed into
  };

  rSaveContext() = default;
  explicit rSaveContext(ISelection* selection) : selection_(selection) {}
  ~rSaveContext() override;

  // The command's rule for files kept outside the package (not owned; null:
  // none, every file follows the packing rule alone).
  void SetSelection(ISelection* selection) { selection_ = selection; }
  ISelection* GetSelection() const { return selection_; }

  // The context on stream, or null (none, or another kind under the name).
  static rSaveContext* Get(const rStream* stream);
  // Hangs this context on stream as "rSaveContext" (the stream does not own it;
  // a caller that hands it over for good gives it to rStream::Adopt too).
  void AddToStream(rStream* stream);
  // Takes whatever context is named "rSaveContext" off stream.
  static void RemoveFromStream(rStream* stream);

  const rString& GetNWID() const { return nwid_; }
  void SetNWID(const rString& id) { nwid_ = id; }
  void ClearNWID() { nwid_ = rString(); }
  // The same on the stream's context ("" / nothing without one).
  static rString GetNWID(const rStream* stream);
  static void ClearNWID(rStream* stream);

  // Offers a saveable to be stored at uri; a saveable offered again for the
  // same URI is kept once. Null is ignored.
  void AddSaveable(const rUri& uri, rSaveable* saveable) { Place(uri, saveable); }

  // Packs the files offered from now on into the archive of document (an
  // entry address, "<archive>#<entry>"). A file is packed when its saveable
  // can write it (CanSave), or when it is an entry of an archive and can be
  // copied (CanCopy): it keeps its entry name when it is an entry of this
  // archive already, else it gets its file name (the saveable's save name for
  // an empty address) at the archive's root, numbered ("name_2.ext") when
  // the name is taken. reserved lists entry names never given out (the
  // document's own entries). Anything else keeps its address: a library in
  // the plug-in folders never travels in an archive.
  void PackInto(const rUri& document, std::initializer_list<const char*> reserved = {});
  bool IsPacking() const { return packing_; }
  // Records the offer of saveable under uri and answers the address the file
  // is stored under: its entry when packed, else uri (as the selection
  // rewrote it, for a file it keeps outside). The same offer again answers
  // the same address. Null answers uri and records nothing.
  rUri Place(const rUri& uri, rSaveable* saveable);
  int GetSaveableCount() const { return int(entries_.size()); }
  const SaveEntry& GetSaveable(int i) const { return entries_[i]; }

private:
  bool Packs(const rUri& uri, rSaveable* saveable) const;
  bool EntryTaken(const rString& entry) const;
  rString FreeEntryName(const rString& wanted) const;

  rString nwid_;
  ISelection* selection_ = nullptr;
  std::vector<SaveEntry> entries_;
  bool packing_ = false;
  rUri document_;
  std::vector<rString> reserved_;
};

class rPersistantUri {
public:
  rPersistantUri() = default;
  explicit rPersistantUri(const rUri& uri) : uri_(uri) {}

  const rUri& GetUri() const { return uri_; }
  void SetUri(const rUri& uri) { uri_ = uri; }
  bool IsEmpty() const { return uri_.GetParseState() == rUri::Empty; }

  // Reads one quoted URI and resolves it against the stream's URI (a stream
  // without one keeps the text as it is). flag is accepted for callers and
  // has no effect. False, with the URI unchanged, when no quoted item follows
  // or the text resolves to nothing valid (a stream error is set then).
  bool Read(rStream* stream, int flag = 0);
  // Offers saveable (when given) to the stream's save context under this
  // URI and writes the address the context stores it under (this URI unless
  // the context packs it), quoted and relative to the stream's URI. Answers
  // the stream's state.
  bool Write(rStream* stream, rSaveable* saveable = nullptr) const;

private:
  rUri uri_;
};
