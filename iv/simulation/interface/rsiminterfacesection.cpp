/*
 * Holds a connector's fields and constraint, joins it to a peer section, and carries that link
 * through copying, saving and loading. Copying or reading leaves the peer as Ids in a record;
 * Resolve uses up the record and turns it into a pending pointer; UpdateConnection then makes the
 * real connection through Connect. The flag linkLive_ tells a settled link from one still waiting.
 * Because Connect refuses a section that still has a record, the sections on both sides must be
 * resolved before either is updated. The section owns its fields and constraint, but not its peer
 * or its interface.
 */
#include "simulation/interface/rsiminterfacesection.h"

#include <utility>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "rt/rtpointervariable.h"
#include "scene/rmessage.h"
#include "scene/rpointerresolver.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/interface/rsimfieldfactory.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfaceconstraint.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

// The holder is declared before the variable that is given its address, so it is built first and
// destroyed last.
struct rSimInterfaceSection::FrameRef {
  FrameRef() : variable("Frame", &holder, nullptr) {}
  rTSmartPtr<rFrameFeature> holder;
  rTPointerVariable<rFrameFeature, rFeatureNode> variable;
};

// With linkLive_ set and neither link nor record, a new section is free and can be connected at
// once, without Resolve.
rSimInterfaceSection::rSimInterfaceSection() : frame_(new FrameRef) {}

rSimInterfaceSection::rSimInterfaceSection(rSimInterfaceSection& source, rFunctionality* owner)
    : linkLive_(false), frame_(new FrameRef), owner_(dynamic_cast<rSimInterface*>(owner)), name_(source.name_) {
  frame_->variable.CopyFromPtrVar(&source.frame_->variable);
  // The copy is not resolved yet, so AddField leaves the cloned fields with their stored Ids until
  // Resolve runs.
  for (int i = 0; i < source.fields_.Count(); ++i)
    if (rSimInterfaceField* copy = source.fields_[i]->Clone()) AddField(copy);
  if (source.constraint_)
    if (rSimInterfaceConstraint* copy = source.constraint_->Clone()) AddConstraint(copy);
  // The record is made even when the source has no peer. Its Ids then stay 0, and Connect refuses
  // the copy until Resolve has removed the record.
  record_ = std::make_unique<PersistentConnection>();
  // The peer it is connected to, or the one it waits to connect to.
  rSimInterfaceSection* peer = source.link_;
  if (peer && peer->owner_) {
    // The peer's own interface makes the Ids. The section is saved by its index there, so the
    // peer's section order must be the same when Resolve looks it up.
    rSimInterface* i = peer->owner_;
    record_->interfaceId = std::int32_t(i->ConvertPointerPersistent(i));
    record_->nodeId = std::int32_t(i->ConvertNodePersistent(i->GetNode()));
    record_->sectionIndex = i->GetSectionIndex(peer);
  } else if (!source.linkLive_ && source.record_) {
    // A copy of a section that was not resolved yet names the same peer.
    *record_ = *source.record_;
  }
}

rSimInterfaceSection::~rSimInterfaceSection() {
  // The connection has to be undone while the fields still exist, since UnConnect walks the fields
  // of both sections. The virtual call made here runs this class's UnConnect, not that of a
  // derived class.
  if (link_ && linkLive_) {
    rASSERT(link_->link_ == this);
    if (link_->linkLive_ && link_->link_ == this) UnConnect(link_);
  } else if (link_ && link_->link_ == this) {
    // A pending peer that waits for this section must not reach it later.
    link_->link_ = nullptr;
  }
  link_ = nullptr;
  record_.reset();
  for (int i = 0; i < fields_.Count(); ++i) delete fields_[i];
  fields_.Clear();
  delete constraint_;
  constraint_ = nullptr;
}

// --- frame -----------------------------------------------------------------------

rFrameFeature* rSimInterfaceSection::GetFrameFeature() const { return frame_->variable.Get(); }

rFrame* rSimInterfaceSection::GetFrame() const {
  rFrameFeature* feature = GetFrameFeature();
  return feature ? feature->GetFrame() : nullptr;
}

void rSimInterfaceSection::SetFrameFeature(rFrameFeature* feature) { frame_->variable.Set(feature); }

bool rSimInterfaceSection::ReadFrame(rStream* s) { return frame_->variable.ReadValue(s); }

// --- fields and constraint ---------------------------------------------------------

void rSimInterfaceSection::AddField(rSimInterfaceField* field) {
  if (!field) return;
  fields_.Add(field);
  field->SetSection(this);
  // A field added after Resolve would otherwise keep its Id, so it is resolved on the spot. This
  // must follow SetSection, because a flow field reaches its interface through the section.
  if (resolved_) field->Resolve();
}

bool rSimInterfaceSection::SwapFields(int a, int b) {
  const int n = fields_.Count();
  if (a < 0 || b < 0 || a >= n || b >= n) return false;
  // Pairing goes by position, so the swap changes which peer fields these two meet in Match and
  // Connect.
  std::swap(fields_[a], fields_[b]);
  return true;
}

// The field is detached but not deleted; from here on the caller has to dispose of it.
void rSimInterfaceSection::RemoveField(rSimInterfaceField* field) {
  int at = fields_.Find(field);
  if (at >= 0) fields_.RemoveAt(at);
  if (field) field->SetSection(nullptr);
}

int rSimInterfaceSection::GetFieldIndex(const rSimInterfaceField* field) const {
  for (int i = 0; i < fields_.Count(); ++i)
    if (fields_[i] == field) return i;
  return -1;
}

void rSimInterfaceSection::AddConstraint(rSimInterfaceConstraint* constraint) {
  // The section owns its constraint, so a new one replaces and deletes the old. Adding the same
  // pointer again must not delete it.
  if (constraint_ != constraint) delete constraint_;
  constraint_ = constraint;
  if (constraint) constraint->SetSection(this);
}

// Unlike replacement by AddConstraint, removal deletes nothing: the constraint is the caller's
// again.
void rSimInterfaceSection::RemoveConstraint(rSimInterfaceConstraint* constraint) {
  if (constraint) constraint->SetSection(nullptr);
  constraint_ = nullptr;
}

// --- matching and connecting ----------------------------------------------------------

bool rSimInterfaceSection::Match(rSimInterfaceSection* other, rMatrix* matrix) {
  if (!other) return false;
  // Only this section's interface must be switched on; the peer's is not asked here.
  if (!owner_ || !owner_->TestFlag(rFunctionality::FlagOn)) return false;
  if (fields_.Count() != other->fields_.Count()) return false;
  for (int i = 0; i < fields_.Count(); ++i)
    if (!fields_[i]->Match(other->fields_[i])) return false;
  if (!matrix) return true;
  // A constraint on one side only does not bar the match: counts of 1 and 0 differ, so the answer
  // is true. The constraints are compared only when both sections have one.
  if (ConstraintCount() != other->ConstraintCount() || !constraint_) return true;
  return constraint_->Match(other->constraint_, *matrix);
}

bool rSimInterfaceSection::Connect(rSimInterfaceSection* other) {
  if (!rASSERT(other)) return false;
  if (other == this) return false;
  // A pending link or an unused record blocks a connection as much as a live one does.
  // UpdateConnection therefore clears the pending pointers on both sides before it calls here.
  if (link_ || record_ || other->link_ || other->record_) return false;
  // Fields pair by position, each of this section's with the other's of
  // the same place. A saved connection is restored without matching, so a
  // section with more fields than its peer is refused here: its last fields
  // would have no partner.
  if (fields_.Count() > other->fields_.Count()) return false;
  for (int i = 0; i < fields_.Count(); ++i) {
    rSimInterfaceField* a = fields_[i];
    rSimInterfaceField* b = other->fields_[i];
    // The flags are tested first, so a field that is already joined counts as a failure and its
    // present binding is not overwritten.
    bool ok = !a->IsConnected() && !b->IsConnected() && a->Connect(b);
    if (!ok) {
      // If field 2 fails, field 1 and then field 0 are undone. The failing field is not touched,
      // as its own Connect is expected to leave nothing behind.
      for (int k = i - 1; k >= 0; --k) UnConnectField(k, other);
      return false;
    }
    a->SetConnected(true);
    b->SetConnected(true);
  }
  connected_ = other->connected_ = true;
  link_ = other;
  other->link_ = this;
  linkLive_ = other->linkLive_ = true;
  // The interfaces are told last, when links and flags on both sides already show the finished
  // connection.
  if (owner_) owner_->NotifyConnectionChange(true, this);
  if (other->owner_) other->owner_->NotifyConnectionChange(true, other);
  return true;
}

bool rSimInterfaceSection::UnConnect(rSimInterfaceSection* other) {
  // Only the presence of links is tested, not that they point at each other, so the caller must
  // pass the section's own peer.
  if (!other || !link_ || !other->link_) return false;
  // The notices go out before anything is undone, so both interfaces can still see the link and
  // the joined fields.
  if (owner_) owner_->NotifyConnectionChange(false, this);
  if (other->owner_) other->owner_->NotifyConnectionChange(false, other);
  // The peer may hold more fields than this section, as Connect allows that. With 2 against 3,
  // positions 0 and 1 are undone and the third was never joined.
  for (int i = 0; i < fields_.Count() && i < other->fields_.Count(); ++i) UnConnectField(i, other);
  // linkLive_ stays set on both sides, which returns them to the free state, ready for another
  // Connect.
  connected_ = other->connected_ = false;
  link_ = nullptr;
  other->link_ = nullptr;
  return true;
}

// Serves the rollback in Connect, the full UnConnect, and a single field that unconnects itself. A
// pair undone earlier is not undone again, as the field's UnConnect runs only while its flag is
// set.
void rSimInterfaceSection::UnConnectField(int index, rSimInterfaceSection* other) {
  if (!other || index < 0 || index >= fields_.Count() || index >= other->fields_.Count()) return;
  rSimInterfaceField* a = fields_[index];
  rSimInterfaceField* b = other->fields_[index];
  rASSERT(a->IsConnected() == b->IsConnected());
  if (a->IsConnected()) a->UnConnect(b);
  a->SetConnected(false);
  b->SetConnected(false);
}

// --- lifecycle ------------------------------------------------------------------------

void rSimInterfaceSection::Evaluate() {}

void rSimInterfaceSection::Resolve() {
  // The frame reference gets its resolver from the interface, so the owner must be set before this
  // call.
  if (owner_) frame_->variable.SetSourceResolver(owner_->GetFeatureResolver());
  for (int i = 0; i < fields_.Count(); ++i) fields_[i]->Resolve();
  resolved_ = true;
  if (constraint_) constraint_->Resolve();
  if (!record_) return;
  rASSERT(!linkLive_);
  // The record is used up whatever the lookup gives. If the node, interface or section is not
  // found, the link stays empty and UpdateConnection later makes the section free.
  PersistentConnection record = *record_;
  record_.reset();
  link_ = nullptr;
  rSimNode* node = owner_ ? owner_->ConvertNodeNative(rFunctionality::StoredRef(std::uint32_t(record.nodeId))) : nullptr;
  if (!node) return;
  rSimResource* component = node->GetResource();
  if (!rASSERT(component)) return;
  // Going through the unsigned 32-bit type keeps a negative stored Id from being widened with its
  // sign: -1 becomes 4294967295, not a 64-bit value with all bits set.
  rFunctionality* f = component->ResolveFunctionality(std::uintptr_t(std::uint32_t(record.interfaceId)));
  auto* peer = dynamic_cast<rSimInterface*>(f);
  rASSERT(!f || peer);
  // The peer's interface may have fewer sections than when the index was saved: index 2 with two
  // sections left is dropped without a message.
  if (!peer || record.sectionIndex < 0 || record.sectionIndex >= peer->SectionCount()) return;
  rSimInterfaceSection* found = peer->GetSection(record.sectionIndex);
  // A section connects to one peer of another interface. A saved connection
  // to this interface itself, or to a peer that is connected already,
  // would leave one side pointing at a section that no longer points back.
  if (found->owner_ == owner_) {
    RefuseConnection(found, "names its own interface");
    return;
  }
  if (found->linkLive_ && found->link_) {
    RefuseConnection(found, "its peer is connected already");
    return;
  }
  // The link is only pending: linkLive_ is still false, no field is joined and the peer is not
  // told. The peer may itself be waiting for this section.
  link_ = found;
}

void rSimInterfaceSection::RefuseConnection(rSimInterfaceSection* peer, const char* why) const {
  rString who = owner_ ? rBehaviourName(owner_) : rString("rSimInterface");
  rString at = peer && peer->owner_ ? rBehaviourName(peer->owner_) + " \"" + peer->name_ + "\"" : rString();
  // This only posts a warning; leaving the link unset is up to the callers.
  rMessageContext::Get()->AddWarning(
      rString(rxlt("The saved connection of interface %1, section \"%2\", to %3 is refused", who.c_str(),
                   name_.c_str(), at.c_str())) +
      ": " + rxlt(why));
}

void rSimInterfaceSection::RemapFeatures() {
  for (int i = 0; i < fields_.Count(); ++i) fields_[i]->RemapFeatures();
  if (constraint_) constraint_->RemapFeatures();
}

void rSimInterfaceSection::UpdateConnection() {
  // A section that was never resolved keeps its saved data.
  if (record_) return;
  // Only a pending link is acted on. When both sides named each other, the first to be updated
  // connects both, and the second finds its link live and does not connect again.
  if (link_ && !linkLive_) {
    rSimInterfaceSection* peer = link_;
    link_ = nullptr;
    // If A and B both saved a connection to C, A connects first; B then finds C linked to A and is
    // refused, and the pair A and C stays intact.
    if (peer->link_ && peer->link_ != this) {
      // The peer is connected, or waits to connect, to another section
      // (two saved connections name it): it is left as it is.
      RefuseConnection(peer, "its peer is connected already");
    } else {
      // The peer may be waiting for this very section; its pointer is cleared because Connect
      // refuses a section with a link.
      peer->link_ = nullptr;
      // The result is not used: when the fields cannot be joined, both pointers are already null
      // and this section simply ends up free.
      Connect(peer);
    }
  }
  if (link_) link_->linkLive_ = true;
  // With or without a peer the waiting is over; a section without a link is now free for a new
  // connection.
  linkLive_ = true;
}

rSimInterfaceSection* rSimInterfaceSection::ReferenceClone() {
  auto* copy = new rSimInterfaceSection;
  // The resolver is set before the feature, in the same order of dependence as in Resolve, and the
  // owner before the fields are added.
  if (owner_) copy->frame_->variable.SetSourceResolver(owner_->GetFeatureResolver());
  copy->frame_->variable.Set(GetFrameFeature());
  copy->name_ = name_;
  copy->owner_ = owner_;
  for (int i = 0; i < fields_.Count(); ++i)
    if (rSimInterfaceField* f = fields_[i]->ReferenceClone()) copy->AddField(f);
  if (constraint_)
    if (rSimInterfaceConstraint* c = constraint_->ReferenceClone()) copy->AddConstraint(c);
  // The copy has neither link nor record, so it can be connected at once. It knows its interface
  // but is not entered in that interface's section list here.
  return copy;
}

// --- saved connection data -------------------------------------------------------------

void rSimInterfaceSection::AllocatePersistentConnectionData() {
  // A fresh record with zero Ids replaces an earlier one. The three setters below and the
  // connection keys in ReadToken need it to exist.
  record_ = std::make_unique<PersistentConnection>();
  link_ = nullptr;
  linkLive_ = false;
}

void rSimInterfaceSection::SetPersistentConnectionInterface(std::int32_t id) {
  if (rASSERT(record_)) record_->interfaceId = id;
}

void rSimInterfaceSection::SetPersistentConnectionNode(std::int32_t id) {
  if (rASSERT(record_)) record_->nodeId = id;
}

void rSimInterfaceSection::SetPersistentConnectionSection(int index) {
  if (rASSERT(record_)) record_->sectionIndex = index;
}

void rSimInterfaceSection::MovePersistentConnectionInformation(int index) {
  if (index == 0) return;
  if (!rASSERT(owner_ && index > 0 && index < owner_->SectionCount())) return;
  rSimInterfaceSection* target = owner_->GetSection(index);
  // Both sections must hold a record. This one is left with a zeroed record rather than none, so
  // it too stays in the saved state until Resolve.
  if (!rASSERT(target->record_ && record_)) return;
  *target->record_ = *record_;
  *record_ = PersistentConnection();
}

// --- token block ------------------------------------------------------------------------

bool rSimInterfaceSection::Write(rStream* s, const char* header) {
  *s << header << " \n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}

bool rSimInterfaceSection::WriteContent(rStream* s) {
  *s << "Name ";
  name_.Write(*s);
  *s << "\n";
  // A reference to a frame feature, or one that still waits for the
  // component to name it in; one that names nothing there is not written
  // back.
  const rPointerResolver* names = frame_->variable.GetResolver();
  if (frame_->variable.Get() || (frame_->variable.IsPending() && !(names && names->IsValid()))) {
    *s << "Frame ";
    frame_->variable.WriteValue(s);
    *s << "\n";
  }
  if (fields_.Count() > 0) {
    *s << "Fields\n{\n";
    for (int i = 0; i < fields_.Count(); ++i)
      if (!fields_[i]->Write(s)) return false;
    *s << "}\n";
  }
  if (constraint_) {
    *s << "Constraints\n{\n";
    if (!constraint_->Write(s)) return false;
    *s << "}\n";
  }
  // A pending peer is written just like a connected one, so saving between Resolve and
  // UpdateConnection keeps the connection. ReadToken puts these three values into the record.
  if (link_ && link_->owner_) {
    rSimInterface* i = link_->owner_;
    *s << "Connection " << (unsigned long long)i->ConvertPointerStream(i) << "\n";
    *s << "ConnectionNode " << (unsigned long long)i->ConvertNodeStream(i->GetNode()) << "\n";
    *s << "ConnectionSection " << i->GetSectionIndex(link_) << "\n";
  }
  return s->Assert();
}

bool rSimInterfaceSection::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  // The record must exist before the first key, since the connection keys are refused without it.
  // A section read without those keys keeps zero Ids and still has to pass through Resolve.
  AllocatePersistentConnectionData();
  rStringToken key;
  while (block.Next(key))
    if (!ReadToken(s, key)) return false;
  return block.IsClosed() && s->Assert();
}

namespace {

bool ReadRecordValue(rStream* s, std::int32_t& into) {
  long long v = 0;
  if (!s->ReadInt(v)) return false;
  // Ids are written unsigned but kept in 32 signed bits: 4294967295 is held as -1, and the
  // unsigned casts in Resolve bring it back. A failed read leaves the old value.
  into = std::int32_t(v);
  return s->Assert();
}

}  // namespace

bool rSimInterfaceSection::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Name:Frame:Fields:Constraints:Connection:ConnectionNode:ConnectionSection")) {
    case 1:
      return name_.Read(*s) && s->Assert();
    case 2:
      return ReadFrame(s) && s->Assert();
    case 3: {
      rTokenBlock list(s);
      if (!list.Open()) return false;
      rStringToken name;
      while (list.Next(name)) {
        rSimInterfaceField* field = rNewInterfaceField(name, rFieldList::Section);
        if (!field) return false;
        // The field keeps what its block gave up to a key it refused; a
        // block it left unread fails the list at its next token.
        field->Read(s);
        // The field is added only after its block was read, so it has no section while it reads.
        // Fields keep the order of the stream, which decides their pairing.
        AddField(field);
      }
      return list.IsClosed() && s->Assert();
    }
    case 4: {
      rTokenBlock list(s);
      if (!list.Open()) return false;
      rStringToken name;
      while (list.Next(name)) {
        if (name.KeyIndex("rSimFreeAxisConstraint") != 1) return false;
        auto* constraint = new rSimFreeAxisConstraint;
        // The constraint is handed to the section before it is read, unlike a field: an unknown
        // axis word throws, and by then the section already owns the object. A second constraint
        // in the list replaces the first.
        AddConstraint(constraint);
        constraint->Read(s);
      }
      return list.IsClosed() && s->Assert();
    }
    case 5:
      if (!rASSERT(record_)) return false;
      return ReadRecordValue(s, record_->interfaceId);
    case 6:
      if (!rASSERT(record_)) return false;
      return ReadRecordValue(s, record_->nodeId);
    case 7:
      if (!rASSERT(record_)) return false;
      return ReadRecordValue(s, record_->sectionIndex);
    default:
      if (rTokenBlock::SkipComment(*s, key)) return s->Assert();
      return false;
  }
}
