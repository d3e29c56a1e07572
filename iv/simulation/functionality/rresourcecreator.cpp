#include "simulation/functionality/rresourcecreator.h"

#include <cstdio>
#include <optional>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr double kRetry = 0.25;  // a refused creator offer is made again after this
constexpr unsigned kConnectionsFlags = 520;

// Reads an "Interval" as written, whatever it is (an infinite one included):
// the writer writes what the variable holds, and the run checks the wait
// before it queues it (rCheckWait).
bool ReadInterval(rStream* s, rTVariable<double>& interval) {
  double v = 0.0;
  *s >> v;
  if (!s->Assert()) return false;
  interval.SetValue(v);
  return true;
}

void Report(const rMessage& m) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(m);
}

// Deletes the parts of `list` that `holder` sent and nobody took over yet,
// taking their events out of the engine.
void DeleteUntakenParts(rTDLinkList<rSimEvent>& list, rFunctionality* holder) {
  for (rSimEvent* e = list.head; e;) {
    rSimEvent* next = rTDLinkList<rSimEvent>::Next(e);
    rSimResource* part = e->GetPart();
    if (e->GetHolder() == holder && part && !part->IsStatic()) {
      list.Remove(e);
      if (e->IsScheduled() && e->GetEngine()) e->GetEngine()->RemoveEvent(e);
      delete part;
    }
    e = next;
  }
}

// Frees the parts resting in list: a part made in the run is deleted, a
// component of the layout is kept by the top object until Reset.
void FreeRestedParts(rTDLinkList<rSimEvent>& list) {
  while (rSimEvent* e = list.head) {
    list.Remove(e);
    if (e->IsScheduled() && e->GetEngine()) e->GetEngine()->RemoveEvent(e);
    e->Destroy();
  }
}

// A standalone copy of the template, ready to be offered.
rSimResource* CopyOf(rSimResource* tmpl) {
  if (!tmpl) return nullptr;
  rSimNode* copy = tmpl->SharedCloneTree(nullptr, true);
  auto* part = dynamic_cast<rSimResource*>(copy);
  if (!part) delete copy;
  return part;
}

// Replaces prepared by a fresh copy of tmpl (none without one). A copy
// that throws leaves none, never the deleted one.
void Prepare(rSimResource*& prepared, rSimResource* tmpl) {
  delete prepared;
  prepared = nullptr;
  prepared = CopyOf(tmpl);
}

// Prepares the first copy when a source is started outside a run's walk
// (Configure after a changed parameter): a copy that throws is reported
// there, and the source offers nothing until it has one.
void PrepareReported(rSimResource*& prepared, rSimResource* tmpl) {
  try {
    Prepare(prepared, tmpl);
  } catch (const rMessage& m) {
    Report(m);
  }
}

// How a source sends parts: the list that keeps each sent part until it is
// taken over (so that a close in between finds it), and whether a part is
// opened on the engine before it is sent.
struct SentParts {
  rTDLinkList<rSimEvent>& list;
  bool open;
};

// Offers source's prepared copy of tmpl to the behaviour behind output at
// the engine's time. An accepted part is counted, replaced by a fresh copy
// and sent at time; true when it was accepted and sent.
bool OfferPrepared(rFunctionality* source, rSimConnection& output, rSimResource* tmpl, rSimResource*& prepared,
                   int& count, SentParts sent, rSimEngine* engine, double time) {
  rFunctionality* peer = output.GetConnection();
  if (!engine || !tmpl || !prepared || !peer) return false;
  const double now = engine->GetTime();
  tmpl->SetTime(now);
  tmpl->SetHolder(source);
  prepared->SetTime(now);
  prepared->SetHolder(source);
  double retry = 0.0;
  if (!peer->CheckCapacity(prepared, output.GetPort(), &retry)) {
    prepared->SetHolder(nullptr);
    return false;
  }
  // The fresh copy is made before anything is counted or sent: a copy that
  // throws (a behaviour of the template whose own file no longer reads)
  // leaves the prepared part unsent, to be offered again.
  rSimResource* fresh = nullptr;
  try {
    fresh = CopyOf(tmpl);
  } catch (...) {
    prepared->SetHolder(nullptr);
    throw;
  }
  ++count;
  rSimResource* part = prepared;
  prepared = fresh;
  if (sent.open) part->Open(engine);
  part->SetHolder(source);
  part->SetEngine(engine);
  sent.list.AddTail(part);
  part->Schedule(rSimEvent::Transfer, time);
  return true;
}
}  // namespace

rString rBehaviourName(rFunctionality* reader) {
  if (!reader) return rString();
  rSimResource* component = reader->GetResource();
  const char* name = component ? component->GetName(nullptr) : nullptr;
  rString text(name && *name ? name : "");
  const char* own = reader->GetName();
  if (own && *own) text += text.IsEmpty() ? rString(own) : rString("::") + own;
  return text.IsEmpty() ? rString(reader->GetTypeName()) : text;
}

rSimResource* rReadComponentTemplate(const rString& file, const rString& reader, bool* cycle, bool raise) {
  if (cycle) *cycle = false;
  // Templates are read while the component that names them is read: one
  // that names itself, or templates that name each other, would read
  // without end. They join the chain of files being read, which Inline
  // references share. An empty name names no file of the chain: it goes to
  // the reader like any other, whose failure says that nothing was read.
  std::optional<rSimOpenFile> open;
  if (!file.IsEmpty()) open.emplace(file);
  const rString who = reader.IsEmpty() ? rString(rxlt("a component")) : reader;
  if (open && open->GetRefusal() == rSimOpenFile::Cycle) {
    if (cycle) *cycle = true;
    Report(rMessage(rString(rxlt("The template of %1 forms a cycle: %2", who.c_str(), file.c_str()))));
    return nullptr;
  }
  if (open && open->GetRefusal() == rSimOpenFile::TooDeep) {
    Report(rMessage(rString(rxlt("The templates of %1 are nested too deeply: %2", who.c_str(), file.c_str()))));
    return nullptr;
  }
  try {
    rSimNode* node = rLayoutReader::Read(rUri(file.c_str()), nullptr, nullptr, rLayoutReader::ShareClasses,
                                         rMessageContext::Get(), nullptr);
    auto* component = dynamic_cast<rSimResource*>(node);
    if (!component) {
      delete node;
      throw rMessage(rString(rxlt("File corrupted")) + ": " + file);
    }
    return component;
  } catch (const rMessage& m) {
    if (raise) throw;
    Report(m);
    return nullptr;
  }
}

rSimResource* rTemplateCycle::Read(const rString& file, const rString& reader, bool raise) {
  bool cycle = false;
  rSimResource* read = rReadComponentTemplate(file, reader, &cycle, raise);
  if (read)
    file_ = rString();
  else if (cycle)
    file_ = file;
  return read;
}

// --- rResourceCreator ---

rResourceCreator::rResourceCreator()
    : part_("Part"), interval_("Interval"), limit_("Limit"), connections_("Connections", this) {
  output_.SetName("Output");
  output_.SetId(0);
  output_.SetType(rSimConnection::Input | rSimConnection::Output);
  interval_.SetValue(1.0);
  limit_.SetValue(100000);
  AddCreatorVariables();
  SetFlags(FlagOn);
}

rResourceCreator::rResourceCreator(const rResourceCreator& o)
    : rContainerFunctionality(o),
      rSaveable(o),
      part_("Part"),
      interval_("Interval"),
      limit_("Limit"),
      connections_("Connections", this) {
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(output_, o.output_);
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
  auto& src = const_cast<rResourceCreator&>(o);
  part_.SetValue(src.part_.GetValue());
  interval_.SetValue(src.interval_.GetValue());
  limit_.SetValue(src.limit_.GetValue());
  AddCreatorVariables();
  template_ = CopyOf(o.template_);
  cycle_ = o.cycle_;
  if (o.GetName()) SetName(o.GetName());
}

void rResourceCreator::AddCreatorVariables() {
  capacity_.SetFlag(536 | 1536);
  blocksVar_.SetFlag(1024);
  connections_.SetFlags(kConnectionsFlags);
  interval_.SetFlags(3);
  limit_.SetFlags(131);
  part_.SetFlags(131);
  AddVariable(&connections_);
  AddVariable(&interval_);
  AddVariable(&limit_);
  AddVariable(&part_);
}

rResourceCreator::~rResourceCreator() {
  if (timer_.IsScheduled() && timer_.GetEngine()) timer_.GetEngine()->RemoveEvent(&timer_);
  // Parts sent but not yet taken over were made here and belong to nobody
  // else: the base would only let go of them, so they are deleted now.
  // Anything else listed is left to the base.
  DeleteUntakenParts(parts_, this);
  FreeRestedParts(received_);
  delete prepared_;
  delete template_;
}

rSimConnection* rResourceCreator::GetConnection(std::uint16_t port) { return port == 0 ? &output_ : nullptr; }

void rResourceCreator::Resolve() {
  rContainerFunctionality::Resolve();
  ResolvePersistentConnection(output_);
  const rString file = part_.GetValue().GetString();
  if (!file.IsEmpty() && !cycle_.Blocks(file)) SetTemplate(file.c_str());
}

bool rResourceCreator::SetTemplate(const char* file) {
  if (!rASSERT(GetResource())) return false;
  const rString text(file ? file : "");
  rMessageLevel level(rString(rxlt("Reading Component template from file")) + ": " + text, rMessageContext::Get());
  rSimResource* read = cycle_.Read(text, rBehaviourName(this));
  if (!read) return false;
  delete template_;
  template_ = read;
  // "Part" reconfigures the component when it changes, and Configure reads
  // the template again: set to the name it holds, it would read without end.
  const rUri uri(text.c_str());
  if (part_.GetValue().GetString() != uri.GetString()) part_.SetValue(uri);
  template_->UpdateGraph(false);
  return true;
}

void rResourceCreator::SetTemplate(rSimResource* component) {
  if (component) rASSERT(GetResource());
  // The template replaced is the caller's now (it may hand it back later):
  // it is not deleted here.
  template_ = component;
}

void rResourceCreator::ScheduleTimer(double time) {
  timer_.SetHolder(this);
  timer_.Schedule(rSimEvent::Processing, time);
}

void rResourceCreator::Configure(rSimEngine*) {
  // The file is read again as it is now (an empty one reads nothing and
  // keeps the template).
  const rString file = part_.GetValue().GetString();
  if (!cycle_.Blocks(file)) SetTemplate(file.c_str());
  if (TestFlag(FlagOn) && count_ < limit_.GetValue() && !timer_.IsScheduled() && timer_.GetEngine()) {
    if (template_ && !prepared_) PrepareReported(prepared_, template_);
    ScheduleTimer(timer_.GetEngine()->GetTime());
  }
}

void rResourceCreator::Open(rSimEngine* engine) {
  rContainerFunctionality::Open(engine);
  timer_.SetEngine(engine);
  timer_.SetHolder(this);
  count_ = 0;
  if (timer_.IsScheduled() && engine) engine->RemoveEvent(&timer_);
  if (TestFlag(FlagOn) && count_ < limit_.GetValue() && engine) ScheduleTimer(0.0);
  if (template_) {
    template_->Update(0.0, rSimNode::UpdateFull);
    template_->UpdateGraph(false);
    Prepare(prepared_, template_);
  }
}

void rResourceCreator::Close(rSimEngine* engine) {
  if (timer_.IsScheduled() && timer_.GetEngine()) timer_.GetEngine()->RemoveEvent(&timer_);
  delete prepared_;
  prepared_ = nullptr;
  FreeRestedParts(received_);
  // Parts sent but not yet taken over are still ours.
  rContainerFunctionality::Close(engine);
}

void rResourceCreator::Turn(bool on) {
  rContainerFunctionality::Turn(on);
  if (on) {
    SetFlag(FlagOn);
    if (timer_.GetEngine() && !timer_.IsScheduled()) ScheduleTimer(timer_.GetEngine()->GetTime());
  } else {
    ClearFlag(FlagOn);
  }
}

void rResourceCreator::Add(rSimResource* part, std::uint16_t) {
  if (!part) return;
  rSimEvent* e = part;
  if (!IsListedIn(received_, e) && !IsListedIn(parts_, e)) received_.AddTail(e);
}

void rResourceCreator::Remove(rSimResource* part) {
  if (!part) return;
  rSimEvent* e = part;
  // A rested part leaving is no created part leaving.
  if (IsListedIn(received_, e)) {
    received_.Remove(e);
    return;
  }
  if (IsListedIn(parts_, e)) parts_.Remove(e);
  if (rTSimSignal<bool>* signal = GetTransitionSignal()) signal->SetAndTrigger(false);
}

bool rResourceCreator::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  if (retry) *retry = -1.0;
  return false;
}

bool rResourceCreator::CheckCapacity(rSimResource*, std::uint16_t, double* retry) {
  // A part sent into the creator is taken: it rests here, so that a line
  // ending at a creator does not offer it again for ever.
  if (retry) *retry = 0.0;
  return true;
}

bool rResourceCreator::Offer(rSimEngine* engine, double time) {
  // A sent part stays in the container's list (uncounted) until it is
  // taken over.
  return OfferPrepared(this, output_, template_, prepared_, count_, {parts_, true}, engine, time);
}

void rResourceCreator::ProcessSignal(rSimSignal*) {
  rSimEngine* engine = timer_.GetEngine();
  if (engine) Offer(engine, engine->GetTime());
}

double rResourceCreator::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  rSimEvent::Type type = rSimEvent::Idle;
  double delay = 0.0;
  if (event == &timer_) {
    if (TestFlag(FlagOn) && count_ < limit_.GetValue() && template_ && prepared_ && output_.GetConnection()) {
      if (Offer(timer_.GetEngine(), timer_.GetTime())) {
        if (count_ < limit_.GetValue()) {
          delay = rCheckWait(this, "Interval", interval_.GetValue(), timer_.GetEngine());
          if (delay >= 0.0) type = rSimEvent::Processing;
        }
      } else {
        delay = kRetry;
        type = rSimEvent::Processing;
      }
    }
  }
  if (next) *next = type;
  return delay < 0.0 ? 0.0 : delay;
}

bool rResourceCreator::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Connection:Template:Interval:Limit")) {
    case 1: {
      rString which;
      *s >> which;
      if (!s->Assert()) return false;
      return output_.Read(s);
    }
    case 2: {
      rPersistantUri uri;
      if (!uri.Read(s, 1)) return false;
      part_.SetValue(uri.GetUri());
      return s->Assert();
    }
    case 3: return ReadInterval(s, interval_);
    case 4: {
      int v = 0;
      *s >> v;
      if (s->Assert()) limit_.SetValue(v);
      return s->Assert();
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rResourceCreator::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  *s << "Template ";
  rPersistantUri(part_.GetValue()).Write(s, template_ ? this : nullptr);
  *s << "\n";
  *s << "Interval " << interval_.GetValue() << "\n";
  *s << "Limit " << limit_.GetValue() << "\n";
  return s->Assert();
}

bool rResourceCreator::SaveToStream(rStream* stream) {
  if (!template_ || !stream) return false;
  *stream << "#!COMPONENT\n";
  template_->RenumberNodes();
  bool ok = template_->Write(stream);
  template_->ResetNodeNumbering();
  return ok && stream->Assert();
}

rString rResourceCreator::GetSaveName() {
  if (!template_) return rString();
  const char* name = template_->GetName(nullptr);
  return name ? rString(name) : rString();
}

bool rResourceCreator::HasChanged() {
  if (!template_ || !template_->Class()) return false;
  auto* cls = dynamic_cast<rSimResourceClass*>(template_->Class());
  rComponentData* data = cls ? cls->GetComponentData() : nullptr;
  return !data || data->GetId().IsEmpty();
}

bool rResourceCreator::CanSave() { return template_ && template_->Class(); }

// --- rResourceFeeder ---

rResourceFeeder::rResourceFeeder() : interval_("Interval"), limit_("Limit") {
  output_.SetName("Output");
  output_.SetId(0);
  output_.SetType(rSimConnection::Input | rSimConnection::Output);
  interval_.SetValue(1.0);
  limit_.SetValue(100000);
}

rResourceFeeder::rResourceFeeder(const rResourceFeeder& o)
    : rFunctionality(o),
      signalId_(o.signalId_),
      file_(o.file_),
      cycle_(o.cycle_),
      interval_("Interval"),
      limit_("Limit") {
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(output_, o.output_);
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
  auto& src = const_cast<rResourceFeeder&>(o);
  interval_.SetValue(src.interval_.GetValue());
  limit_.SetValue(src.limit_.GetValue());
  if (rTSimSignal<bool>* signal = o.signalReceived_.Get()) signalId_ = signal->GetId();
  if (o.GetName()) SetName(o.GetName());
}

rResourceFeeder::~rResourceFeeder() {
  if (timer_.IsScheduled() && timer_.GetEngine()) timer_.GetEngine()->RemoveEvent(&timer_);
  DeleteUntakenParts(sent_, this);
  DeleteUntakenParts(received_, this);
  if (IsAssociated()) UnAssociate();
  delete prepared_;
  delete template_;
}

void rResourceFeeder::SetName(const char* name) {
  rFunctionality::SetName(name);
  const rString base(name ? name : "");
  interval_.SetName((base + "::Interval").c_str());
  limit_.SetName((base + "::Limit").c_str());
}

rSimConnection* rResourceFeeder::GetConnection(std::uint16_t port) { return port == 0 ? &output_ : nullptr; }

void rResourceFeeder::Resolve() {
  rFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  ResolvePersistentConnection(output_);
  if (signalId_ != 0) {
    rFunctionality* f = ConvertPointerNative(StoredRef(signalId_));
    auto* signal = dynamic_cast<rTSimSignal<bool>*>(f);
    // Only a bool signal can take the value; anything else is dropped.
    if (f && !signal) {
      char id[16];
      std::snprintf(id, sizeof id, "%d", int(signalId_));
      Report(rMessage(rString(rxlt("\"SignalReceived\" %1 is not a bool signal; it is not used", id))));
    }
    signalReceived_ = signal;
    signalId_ = 0;
  }
  const rString file = file_.GetUri().GetString();
  if (!file_.IsEmpty() && !cycle_.Blocks(file)) SetTemplate(file.c_str());
}

void rResourceFeeder::Associate() {
  rFunctionality::Associate();
  if (!rASSERT(GetResource())) return;
  interval_.SetFlags(3);
  limit_.SetFlags(131);
  AddVar(&interval_);
  AddVar(&limit_);
}

void rResourceFeeder::UnAssociate() {
  if (rASSERT(GetResource())) {
    RemVar(&interval_);
    RemVar(&limit_);
  }
  rFunctionality::UnAssociate();
}

bool rResourceFeeder::SetTemplate(const char* file) {
  const rString text(file ? file : "");
  file_.SetUri(rUri(text.c_str()));
  if (!rASSERT(GetResource())) return false;
  // The feeder follows its file: one that does not read leaves it without a
  // template, so it offers nothing, and the reader's failure goes on to the
  // caller (the load that resolves the feeder fails with it).
  delete template_;
  template_ = nullptr;
  rSimResource* read = cycle_.Read(text, rBehaviourName(this), true);
  if (!read) return false;
  template_ = read;
  template_->EvaluateNodeTree(true);
  template_->UpdateGraph(false);
  return true;
}

void rResourceFeeder::SetTemplate(rSimResource* component) {
  if (component) rASSERT(GetResource());
  // The template replaced is the caller's now (it may hand it back later):
  // it is not deleted here.
  template_ = component;
}

void rResourceFeeder::Configure(rSimEngine*) {
  if (count_ < limit_.GetValue() && !timer_.IsScheduled() && timer_.GetEngine()) {
    if (template_ && !prepared_) PrepareReported(prepared_, template_);
    timer_.SetHolder(this);
    timer_.Schedule(rSimEvent::Processing, timer_.GetEngine()->GetTime());
  }
}

void rResourceFeeder::Open(rSimEngine* engine) {
  timer_.SetEngine(engine);
  timer_.SetHolder(this);
  if (timer_.IsScheduled() && engine) engine->RemoveEvent(&timer_);
  if (TestFlag(FlagOn) && engine) timer_.Schedule(rSimEvent::Processing, 0.0);
  count_ = 0;
  if (template_) Prepare(prepared_, template_);
}

void rResourceFeeder::Close(rSimEngine*) {
  if (timer_.IsScheduled() && timer_.GetEngine()) timer_.GetEngine()->RemoveEvent(&timer_);
  DeleteUntakenParts(sent_, this);
  DeleteUntakenParts(received_, this);
  delete prepared_;
  prepared_ = nullptr;
}

void rResourceFeeder::Remove(rSimResource* part) {
  rSimEvent* e = part;
  if (IsListedIn(sent_, e))
    sent_.Remove(e);
  else if (IsListedIn(received_, e))
    received_.Remove(e);
}

bool rResourceFeeder::CheckCapacity(rSimResource*, const rMatrix*, double* retry) {
  if (retry) *retry = -1.0;
  return false;
}

bool rResourceFeeder::CheckCapacity(rSimResource*, std::uint16_t, double* retry) {
  // A part sent into the feeder is taken: it rests here, so that a line
  // ending at a feeder does not offer it again for ever.
  if (retry) *retry = 0.0;
  return true;
}

void rResourceFeeder::Add(rSimResource* part, std::uint16_t) {
  if (!part) return;
  rSimEvent* e = part;
  if (!IsListedIn(received_, e) && !IsListedIn(sent_, e)) received_.AddTail(e);
}

bool rResourceFeeder::Offer(rSimEngine* engine, double time) {
  return OfferPrepared(this, output_, template_, prepared_, count_, {sent_, false}, engine, time);
}

void rResourceFeeder::ProcessSignal(rSimSignal* signal) {
  if (!signal || typeid(*signal) != typeid(rTSimSignal<bool>)) return;
  rSimEngine* engine = timer_.GetEngine();
  if (engine) Offer(engine, engine->GetTime());
}

double rResourceFeeder::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  rSimEvent::Type type = rSimEvent::Idle;
  double delay = 0.0;
  if (event != &timer_) {
    if (rTSimSignal<bool>* signal = signalReceived_.Get()) signal->SetAndTrigger(true);
  } else {
    if (count_ < limit_.GetValue() && template_ && prepared_ && output_.GetConnection()) {
      // A refused offer is made again after a whole interval as well.
      const bool sent = Offer(timer_.GetEngine(), timer_.GetTime());
      if (!sent || count_ < limit_.GetValue()) {
        delay = rCheckWait(this, "Interval", interval_.GetValue(), timer_.GetEngine());
        if (delay >= 0.0) type = rSimEvent::Processing;
      }
    }
  }
  if (next) *next = type;
  return delay < 0.0 ? 0.0 : delay;
}

bool rResourceFeeder::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Template:Interval:Connection:Limit:SignalReceived")) {
    case 1: return file_.Read(s, 0) && s->Assert();
    case 2: return ReadInterval(s, interval_);
    case 3: {
      rString which;
      *s >> which;
      if (!s->Assert() || which.KeyIndex("Output") != 1) return false;
      return output_.Read(s);
    }
    case 4: {
      int v = 0;
      *s >> v;
      if (s->Assert()) limit_.SetValue(v);
      return s->Assert();
    }
    case 5: {
      int v = 0;
      *s >> v;
      if (s->Assert()) signalId_ = v;
      return s->Assert();
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rResourceFeeder::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Template ";
  file_.Write(s);
  *s << "\n";
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  *s << "Interval " << interval_.GetValue() << "\n";
  *s << "Limit " << limit_.GetValue() << "\n";
  if (rTSimSignal<bool>* signal = signalReceived_.Get())
    *s << "SignalReceived " << int(signal->GetId()) << "\n";
  else if (signalId_ != 0)
    *s << "SignalReceived " << int(signalId_) << "\n";
  return s->Assert();
}
