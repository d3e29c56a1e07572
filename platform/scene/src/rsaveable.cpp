#include "scene/rsaveable.h"

#include <string>

#include "foundation/rarchive.h"

namespace {
const char* const kContextName = "rSaveContext";

// The last segment of a path or entry name ("" for none, "." or "..").
rString LastSegment(const rString& text) {
  std::string t = text.Str();
  while (!t.empty() && t.back() == '/') t.pop_back();
  const std::string::size_type slash = t.rfind('/');
  std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  return rString(std::move(name));
}

// A name that reads back as one plain entry from a relative reference: no
// "#", "?", ":", "%" or "/" that would make it another address, only
// printable ASCII.
rString PlainEntryName(const rString& name) {
  std::string out = name.Str();
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ' ';
    if (!plain) c = '_';
  }
  if (out.empty() || out == "." || out == "..") out = "file";
  return rString(std::move(out));
}

bool SameArchive(const rUri& a, const rUri& b) {
  if (!a.HasFragment() || !b.HasFragment()) return false;
  const rString path = a.GetLocalPath();
  return !path.IsEmpty() && path == b.GetLocalPath();
}

rString EntryOf(const rUri& uri) {
  rString entry;
  if (!uri.HasFragment() || !rArchiveEntryName(uri.GetFragment(), entry)) return rString();
  return entry;
}
}  // namespace

rSaveable::~rSaveable() = default;

// --- rSaveContext ---------------------------------------------------------------

rSaveContext::ISelection::~ISelection() = default;

rSaveContext::~rSaveContext() = default;

rSaveContext* rSaveContext::Get(const rStream* stream) {
  return stream ? dynamic_cast<rSaveContext*>(stream->GetContext(kContextName)) : nullptr;
}

void rSaveContext::AddToStream(rStream* stream) {
  if (stream) stream->SetContext(kContextName, this);
}

void rSaveContext::RemoveFromStream(rStream* stream) {
  if (stream) stream->SetContext(kContextName, nullptr);
}

rString rSaveContext::GetNWID(const rStream* stream) {
  rSaveContext* c = Get(stream);
  return c ? c->nwid_ : rString();
}

void rSaveContext::ClearNWID(rStream* stream) {
  if (rSaveContext* c = Get(stream)) c->ClearNWID();
}

void rSaveContext::PackInto(const rUri& document, std::initializer_list<const char*> reserved) {
  packing_ = true;
  document_ = document;
  reserved_.clear();
  for (const char* r : reserved) {
    rString entry;
    if (r && rArchiveEntryName(r, entry)) reserved_.push_back(entry);
  }
}

bool rSaveContext::Packs(const rUri& uri, rSaveable* saveable) const {
  // What the saveable writes itself always travels; a file it can only copy
  // travels when it is an archive entry (a reference from inside the new
  // archive could not reach another archive's entry).
  return saveable->CanSave() || (saveable->CanCopy() && uri.HasFragment());
}

bool rSaveContext::EntryTaken(const rString& entry) const {
  for (const rString& r : reserved_)
    if (r == entry) return true;
  for (const SaveEntry& e : entries_)
    if (e.packed && EntryOf(e.uri) == entry) return true;
  return false;
}

rString rSaveContext::FreeEntryName(const rString& wanted) const {
  if (!EntryTaken(wanted)) return wanted;
  const std::string w = wanted.Str();
  const std::string::size_type slash = w.rfind('/');
  std::string::size_type dot = w.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    dot = w.size();
  const std::string stem = w.substr(0, dot), ext = w.substr(dot);
  for (int n = 2;; ++n) {
    rString candidate((stem + "_" + std::to_string(n) + ext).c_str());
    if (!EntryTaken(candidate)) return candidate;
  }
}

rUri rSaveContext::Place(const rUri& uri, rSaveable* saveable) {
  if (!saveable) return uri;
  for (const SaveEntry& e : entries_)
    if (e.saveable == saveable && e.source == uri) return e.uri;
  SaveEntry entry{uri, saveable, uri, false};
  // A file the command keeps outside stays a reference, in the form it gives.
  rUri outside(uri);
  if (packing_ && selection_ && selection_->IsExternal(saveable, outside)) {
    entry.uri = outside;
  } else if (packing_ && Packs(uri, saveable)) {
    // An entry of this archive keeps its name, so saving over the archive
    // changes no reference; anything else comes in under its file name.
    rString wanted = SameArchive(uri, document_) ? EntryOf(uri) : rString();
    if (wanted.IsEmpty()) {
      rString name = LastSegment(uri.HasFragment() ? EntryOf(uri) : uri.GetPath());
      if (name.IsEmpty() && uri.GetParseState() == rUri::Empty) name = LastSegment(saveable->GetSaveName());
      if (!name.IsEmpty()) wanted = PlainEntryName(name);
    }
    if (!wanted.IsEmpty()) {
      entry.uri = document_;
      entry.uri.SetFragment(FreeEntryName(wanted).c_str());
      entry.packed = true;
    }
  }
  entries_.push_back(entry);
  return entry.uri;
}

// --- rPersistantUri -------------------------------------------------------------

bool rPersistantUri::Read(rStream* stream, int /*flag*/) {
  if (!stream) return false;
  rString text;
  if (!text.Read(*stream)) return false;
  if (text.IsEmpty()) {
    uri_ = rUri();
    return true;
  }
  rUri read(text);
  if (read.GetParseState() == rUri::Relative && !stream->GetUriText().IsEmpty()) read = rUri(stream->GetUri(), text.c_str());
  if (read.GetParseState() == rUri::Invalid) {
    stream->SetError(rStream::FormatError, rString("Invalid URI: ") + text);
    return false;
  }
  uri_ = read;
  return true;
}

bool rPersistantUri::Write(rStream* stream, rSaveable* saveable) const {
  if (!stream) return false;
  rUri stored = uri_;
  if (saveable)
    if (rSaveContext* c = rSaveContext::Get(stream)) stored = c->Place(uri_, saveable);
  rString text;
  if (stored.GetParseState() != rUri::Empty) {
    text = stream->GetUriText().IsEmpty() ? stored.GetString() : stored.GetRelPathTo(stream->GetUri());
  }
  text.Write(*stream);
  return stream->Assert();
}
