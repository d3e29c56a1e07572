#include "scene/rsaveable.h"

namespace {
const char* const kContextName = "rSaveContext";
}

rSaveable::~rSaveable() = default;

// --- rSaveContext ---------------------------------------------------------------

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

void rSaveContext::AddSaveable(const rUri& uri, rSaveable* saveable) {
  if (!saveable) return;
  for (const SaveEntry& e : entries_)
    if (e.saveable == saveable && e.uri == uri) return;
  entries_.push_back(SaveEntry{uri, saveable});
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
  rString text;
  if (uri_.GetParseState() != rUri::Empty) {
    text = stream->GetUriText().IsEmpty() ? uri_.GetString() : uri_.GetRelPathTo(stream->GetUri());
  }
  text.Write(*stream);
  if (saveable)
    if (rSaveContext* c = rSaveContext::Get(stream)) c->AddSaveable(uri_, saveable);
  return stream->Assert();
}
