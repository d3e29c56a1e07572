#pragma once
// Saving objects with a component: rSaveable is what the save context can
// store beside a document (a library, a source file, a bitmap), and
// rPersistantUri the reference to such a file written in the document.
//
// A persistent URI is written as one quoted URI relative to the stream's own
// URI (the full text when it has no relative form, "" when empty), and read
// back resolved against the reading stream's URI, so a document and its
// ancillary files can move together (also inside a zip archive).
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
  struct SaveEntry {
    rUri uri;
    rSaveable* saveable = nullptr;  // not owned
  };

  rSaveContext() = default;
  ~rSaveContext() override;

  // The context on stream, or null (none, or another kind under the name).
  static rSaveContext* Get(const rStream* stream);
  // Hangs this context on stream as "rSaveContext" (the stream does not own it).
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
  void AddSaveable(const rUri& uri, rSaveable* saveable);
  int GetSaveableCount() const { return int(entries_.size()); }
  const SaveEntry& GetSaveable(int i) const { return entries_[i]; }

private:
  rString nwid_;
  std::vector<SaveEntry> entries_;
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
  // Writes the quoted URI relative to the stream's URI, then offers saveable
  // (when given) to the stream's save context under this URI. Answers the
  // stream's state.
  bool Write(rStream* stream, rSaveable* saveable = nullptr) const;

private:
  rUri uri_;
};
