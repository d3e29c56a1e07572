/*
 * Gives a logic behaviour its run event, its copy and its saved block. Open queues the object's
 * own event at time 0 and Close takes it back if it is still waiting. Write puts the type name and
 * library location ahead of the braces, then registers one placeholder per source file with the
 * save context. When asked to save, the placeholders and the behaviour itself only warn and answer
 * false.
 */
#include "simulation/functionality/rsimlogic.h"

#include <cctype>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimtokens.h"

bool rSimLogic::DummySaveable::SaveToStream(rStream* stream) {
  // The sources are not kept with the library: nothing can be written, and
  // the save must not count the file as saved.
  rSimTokens::MessagesOf(stream)->AddWarning(rxlt("Could not find original logic DLL source files."));
  return false;
}

rSimLogic::rSimLogic(const char* sourceList) : sourceList_(sourceList ? sourceList : "") {
  event_.SetHolder(this);
  BuildSources();
}

// The event starts fresh, so the copy is not tied to the engine or queue of o. The placeholders
// are rebuilt from the list, since each object deletes its own in the destructor.
rSimLogic::rSimLogic(const rSimLogic& o)
    : rFunctionality(o),
      rSaveable(),
      rLogicLibraryUser(),
      event_(),
      library_(o.library_),
      saveName_(o.saveName_),
      sourceList_(o.sourceList_) {
  event_.SetHolder(this);
  BuildSources();
}

rSimLogic::~rSimLogic() {
  for (int i = sources_.Count() - 1; i >= 0; --i) delete sources_[i];
}

void rSimLogic::BuildSources() {
  const char* p = sourceList_.c_str();
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The test fails only after trailing white space: "a.cpp b.h " gives two entries and the last
    // pass adds none.
    if (p > start) sources_.Add(new DummySaveable(rString(std::string(start, std::size_t(p - start)).c_str())));
  }
}

void rSimLogic::SetLibraryLocation(const rString& location, const rString& saveName) {
  library_.SetUri(rUri(location));
  saveName_ = saveName;
}

void rSimLogic::Open(rSimEngine* engine) {
  if (!rASSERT(GetResource())) return;
  event_.SetPart(GetResource());
  event_.SetEngine(engine);
  event_.SetHolder(this);
  event_.SetTime(0.0);
  if (engine) engine->AddEvent(&event_);
}

void rSimLogic::Close(rSimEngine*) {
  if (event_.IsScheduled()) event_.GetEngine()->RemoveEvent(&event_);
}

double rSimLogic::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  // Idle asks for no further event, so unless overridden the event fires once per run.
  if (next) *next = rSimEvent::Idle;
  return 0.0;
}

bool rSimLogic::SaveToStream(rStream* stream) {
  // The library file itself is not kept by the behaviour: nothing can be
  // written, and the save must not count the library as saved.
  rSimTokens::MessagesOf(stream)->AddWarning(rxlt("Could not find original logic DLL to save to component."));
  return false;
}

bool rSimLogic::Write(rStream* s) {
  *s << "Functionality \"" << GetTypeName() << "\" ";
  library_.Write(s, this);
  *s << "\n{\n";
  // The context receives bare pointers; this object still owns them.
  if (rSaveContext* context = rSaveContext::Get(s)) {
    for (int i = 0; i < sources_.Count(); ++i)
      context->AddSaveable(rUri(library_.GetUri(), sources_[i]->GetSaveName().c_str()), sources_[i]);
  }
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}

bool rSimLogic::ReadToken(rStream* s, rString& key) { return rFunctionality::ReadToken(s, key); }

bool rSimLogic::WriteContent(rStream* s) { return rFunctionality::WriteContent(s); }
