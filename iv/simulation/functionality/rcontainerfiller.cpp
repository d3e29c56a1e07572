/*
 * Fills a container on a passing part with copies of a template component. ProcessEvent first asks
 * the behaviour behind the output for room and calls FillContainer once that one says yes, so a
 * part that has to wait is not filled on each retry; a signal carrying a component reaches
 * FillContainer without that question. The template comes from the file named in "Part", read
 * through SetTemplate in Resolve and again in Configure, or is handed over as a finished
 * component. The filler owns it either way, and SaveToStream can write it out as a component file.
 */
#include "simulation/functionality/rcontainerfiller.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "service/rcomponentdata.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

rContainerFiller::rContainerFiller() : container_("Container"), part_("Part"), connections_("Connections", this) {
  input_.SetName("Input");
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetName("Output");
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
  container_.SetFlags(3);
  part_.SetFlags(131);
  connections_.SetFlags(520);
  AddVariable(&container_);
  AddVariable(&part_);
  AddVariable(&connections_);
  // On from the start. With the flag clear CheckCapacity refuses parts, signals are ignored, and a
  // part already here moves on unfilled.
  SetFlags(FlagOn);
}

rContainerFiller::rContainerFiller(const rContainerFiller& o)
    : rFunctionality(o), rSaveable(o), container_("Container"), part_("Part"), connections_("Connections", this) {
  auto& src = const_cast<rContainerFiller&>(o);
  input_.SetName(o.input_.GetName());
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  input_.SetId(0);
  input_.SetType(o.input_.GetType());
  output_.SetId(1);
  output_.SetType(o.output_.GetType());
  container_.SetValue(src.container_.GetValue());
  part_.SetValue(src.part_.GetValue());
  container_.SetFlags(3);
  part_.SetFlags(131);
  connections_.SetFlags(520);
  AddVariable(&container_);
  AddVariable(&part_);
  AddVariable(&connections_);
  // Cloned rather than taken over as a pointer: each filler deletes its own template in the
  // destructor.
  if (o.template_) template_ = dynamic_cast<rSimResource*>(o.template_->SharedCloneTree(nullptr, true));
  cycle_ = o.cycle_;
  if (o.GetName()) SetName(o.GetName());
}

rContainerFiller::~rContainerFiller() { delete template_; }

rSimConnection* rContainerFiller::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

void rContainerFiller::Resolve() {
  rFunctionality::Resolve();
  if (!rASSERT(GetResource())) return;
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
  const rString file = part_.GetValue().GetString();
  if (!file.IsEmpty() && !cycle_.Blocks(file)) SetTemplate(file.c_str());
}

void rContainerFiller::Configure(rSimEngine*) {
  // The file is read again as it is now (an empty one reads nothing and
  // keeps the template).
  const rString file = part_.GetValue().GetString();
  if (!cycle_.Blocks(file)) SetTemplate(file.c_str());
}

// Reads first and replaces second: the old template is deleted only once the new one is in hand,
// so a failed read leaves the filler as it was. A null name is read as an empty one.
bool rContainerFiller::SetTemplate(const char* file) {
  if (!rASSERT(GetResource())) return false;
  const rString text(file ? file : "");
  rSimResource* read = cycle_.Read(text, rBehaviourName(this));
  if (!read) return false;
  delete template_;
  template_ = read;
  // "Part" reconfigures the component when it changes, and Configure reads
  // the template again: set to the name it holds, it would read without end.
  const rUri uri(text.c_str());
  if (part_.GetValue().GetString() != uri.GetString()) part_.SetValue(uri);
  template_->EvaluateNodeTree(true);
  template_->UpdateGraph(false);
  return true;
}

// "Part" is emptied before the pointer is stored, so the name no longer points to a file the
// template did not come from. The filler owns the component from here on and deletes it in the
// destructor or at the next successful read. With null, FillContainer does nothing.
void rContainerFiller::SetTemplate(rSimResource* component) {
  if (component) rASSERT(GetResource());
  part_.SetValue(rUri());
  // The template replaced is the caller's now (it may hand it back later):
  // it is not deleted here.
  template_ = component;
  if (template_) template_->UpdateGraph(false);
}

void rContainerFiller::Add(rSimResource* part, std::uint16_t) {
  if (!rASSERT(GetNode()) || !part) return;
  GetNode()->AddChild(part);
  // Only the latest part is noted: a second one entering before the first has left replaces it,
  // and Remove clears the note only for the part it names.
  current_ = part;
}

void rContainerFiller::Add(rSimResource* part, const rMatrix*) { Add(part, std::uint16_t(0)); }

void rContainerFiller::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  if (current_ == part) current_ = nullptr;
  part->Detach();
}

bool rContainerFiller::CheckCapacity(rSimResource* part, std::uint16_t, double* retry) {
  rFunctionality* next = output_.GetConnection();
  if (TestFlag(FlagOn) && next) return next->CheckCapacity(part, output_.GetPort(), retry);
  // No time can be given here. ProcessEvent below takes such a value from its own peer as "no
  // estimate" and waits 1.0 instead.
  if (retry) *retry = -1.0;
  return false;
}

// Finds the behaviour on the part by the name held in "Container" and chooses the way to fill by
// its exact type. The typeid tests match no derived class, so a behaviour derived from either
// container type is left alone.
void rContainerFiller::FillContainer(rSimResource* part) {
  if (!part || !template_) return;
  rFunctionality* f = part->FindFunctionality(container_.GetValue().c_str());
  if (!f) return;
  if (typeid(*f) == typeid(rSimPatternContainer)) {
    auto* pattern = static_cast<rSimPatternContainer*>(f);
    // A pattern with auto size is updated for the template before Fill runs, so that the fill
    // works with the new layout.
    if (rLocationPattern* p = pattern->GetPattern())
      if (p->GetAutoSize()) p->Update(template_);
    pattern->Fill(template_);
  } else if (typeid(*f) == typeid(rSimContainer)) {
    // One copy, placed at the container's origin.
    auto* copy = dynamic_cast<rSimResource*>(template_->SharedCloneTree(nullptr, true));
    if (!rASSERT(copy)) return;
    copy->SetHolder(this);
    // The copy joins the engine of the part it goes into; if that part has none, the copy is
    // placed unopened.
    if (rSimEngine* engine = static_cast<rSimEvent*>(part)->GetEngine()) {
      copy->SetEngine(engine);
      copy->Open(engine);
    }
    // It enters the container as a handed part does: the container becomes
    // its holder, which takes it out of the container's list when it goes.
    copy->SetHolder(f);
    copy->SetType(rSimEvent::Idle);
    static_cast<rSimContainer*>(f)->Add(copy, std::uint16_t(0));
  }
}

void rContainerFiller::ProcessSignal(rSimSignal* signal) {
  // The exact type is tested before the static_cast, which would otherwise read another signal's
  // value as a component pointer.
  if (!TestFlag(FlagOn) || !signal || typeid(*signal) != typeid(rTSimSignal<rSimResource*>)) return;
  if (rSimResource* part = static_cast<rTSimSignal<rSimResource*>*>(signal)->GetValue()) FillContainer(part);
}

double rContainerFiller::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (!rASSERT(event)) return 0.0;
  rFunctionality* peer = output_.GetConnection();
  if (!peer) {
    if (next) *next = rSimEvent::Idle;
    return 0.0;
  }
  double retry = 0.0;
  if (peer->CheckCapacity(event->GetPart(), output_.GetPort(), &retry)) {
    if (next) *next = rSimEvent::Transfer;
    // Filled while the part is still here, and only on the pass in which the peer accepts it.
    if (TestFlag(FlagOn)) FillContainer(event->GetPart());
    return 0.0;
  }
  // The part comes back here to ask again. A retry of 2.5 waits 2.5; one of 0 or -1 waits 1.0,
  // since a wait of 0 would repeat at the same time without end.
  if (next) *next = rSimEvent::Processing;
  return retry > 0.0 ? retry : 1.0;
}

bool rContainerFiller::ReadToken(rStream* s, rString& key) {
  // KeyIndex gives the place of the key in the list counted from 1, so the case numbers must
  // follow the list's order.
  switch (key.KeyIndex("Template:Container:Connection")) {
    case 1: {
      rPersistantUri uri;
      if (!uri.Read(s, 1)) return false;
      part_.SetValue(uri.GetUri());
      return s->Assert();
    }
    case 2: {
      rString name;
      *s >> name;
      if (s->Assert()) container_.SetValue(name);
      return s->Assert();
    }
    case 3: {
      rString which;
      *s >> which;
      if (!s->Assert()) return false;
      switch (which.KeyIndex("Input:Output")) {
        case 1: return input_.Read(s);
        case 2: return output_.Read(s);
        default: return false;
      }
    }
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rContainerFiller::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Template ";
  // The filler passes itself along only with a template; without one SaveToStream has nothing but
  // the signature to write.
  rPersistantUri(part_.GetValue()).Write(s, template_ ? this : nullptr);
  *s << "\n";
  *s << "Container ";
  container_.GetValue().Write(*s);
  *s << "\n";
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  return s->Assert();
}

bool rContainerFiller::SaveToStream(rStream* stream) {
  // The signature always; the save machinery asks CanSave first, so a
  // filler without a template is never saved as a file of its own.
  if (!stream) return false;
  *stream << "#!COMPONENT\n";
  if (!template_) return stream->Assert();
  template_->RenumberNodes();
  // The result is kept so that the numbering is reset after a failed write as well.
  const bool ok = template_->Write(stream);
  template_->ResetNodeNumbering();
  return ok && stream->Assert();
}

rString rContainerFiller::GetSaveName() {
  if (!template_) return rString();
  const char* name = template_->GetName(nullptr);
  return name ? rString(name) : rString();
}

bool rContainerFiller::HasChanged() {
  if (!template_ || !template_->Class()) return false;
  auto* cls = dynamic_cast<rSimResourceClass*>(template_->Class());
  rComponentData* data = cls ? cls->GetComponentData() : nullptr;
  // Component data with an id means unchanged; missing data or an empty id counts as changed.
  return !data || data->GetId().IsEmpty();
}

bool rContainerFiller::CanSave() { return template_ && template_->Class(); }
