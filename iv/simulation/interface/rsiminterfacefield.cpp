/*
 * Supplies the elements that two sections pair up when they connect: a base kind that refuses to
 * match or connect, and a flow kind that binds a port of one behaviour to a port of another. The
 * flow field's smart pointer carries a stored Id after copying or reading and a live behaviour
 * after Resolve, so matching and connecting fail until Resolve has run. The section drives the
 * calls and passes the peer field found at the same position. Saving goes the other way, from the
 * live behaviour back to an Id.
 */
#include "simulation/interface/rsiminterfacefield.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rtypename.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"

// --- base --------------------------------------------------------------------

rSimInterfaceField::rSimInterfaceField() = default;

rSimInterfaceField::rSimInterfaceField(const rSimInterfaceField& source) : rSimNamedBlock(source) {}

rSimInterfaceField::~rSimInterfaceField() = default;

void rSimInterfaceField::SetSection(rSimInterfaceSection* section) { section_ = section; }

const char* rSimInterfaceField::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

int rSimInterfaceField::GetType() const { return BaseKind; }

void rSimInterfaceField::Resolve() {}

void rSimInterfaceField::RemapFeatures() {}

// One false ends the section's test, so a section holding a field of a kind without its own Match
// fits no other section.
bool rSimInterfaceField::Match(rSimInterfaceField*) { return false; }

bool rSimInterfaceField::Connect(rSimInterfaceField*) { return false; }

bool rSimInterfaceField::UnConnect(rSimInterfaceField*) { return false; }

// The section's copy constructor skips a field that answers null, and the fields after it move up
// one position.
rSimInterfaceField* rSimInterfaceField::Clone() { return nullptr; }

// The flow kind does not override this, so a section made by ReferenceClone holds no flow fields.
rSimInterfaceField* rSimInterfaceField::ReferenceClone() { return nullptr; }

rSimInterface* rSimInterfaceField::GetOwner() const { return section_ ? section_->GetInterface() : nullptr; }

// Goes through the section rather than calling the virtual UnConnect directly, because
// UnConnectField also clears the connected flags of both fields.
bool rSimInterfaceField::UnConnect() {
  if (!rASSERT(section_)) return false;
  int at = section_->GetFieldIndex(this);
  if (!rASSERT(at >= 0)) return false;
  rSimInterfaceSection* peer = section_->GetConnectedSection();
  if (!rASSERT(peer)) return false;
  section_->UnConnectField(at, peer);
  return true;
}

bool rSimInterfaceField::Read(rStream* s) { return ReadBlock(*this, s); }

bool rSimInterfaceField::Write(rStream* s) { return WriteBlock(*this, s); }

bool rSimInterfaceField::WriteContent(rStream* s) { return WriteName(s); }

bool rSimInterfaceField::ReadToken(rStream* s, rString& key) { return ReadName(s, key); }

// --- flow field ----------------------------------------------------------------

namespace {

// The port of a field's behaviour; it must exist.
rSimConnection* PortOf(rFunctionality* f, std::uint16_t port) {
  // A missing port raises the assertion and still comes back as null, so callers test the result
  // before using it.
  rSimConnection* c = f ? f->GetConnection(port) : nullptr;
  rASSERT(c);
  return c;
}

}  // namespace

rSimFlowField::rSimFlowField() = default;

// A live behaviour is turned into an Id by the source's owner; a source that is still unresolved
// hands on its Id unchanged. Either way the copy needs Resolve in its new interface before it can
// connect.
rSimFlowField::rSimFlowField(const rSimFlowField& source) : rSimInterfaceField(source), port_(source.port_) {
  rSimInterface* owner = source.GetOwner();
  rASSERT(source.GetSection());
  if (rFunctionality* f = source.GetFunctionality())
    rSetStoredTarget(func_, owner ? owner->ConvertPointerPersistent(f) : rSmartTargetId::Value(0));
  else if (rHoldsStoredTarget(source.func_))
    rSetStoredTarget(func_, rGetStoredTarget(source.func_));
}

rSimFlowField::~rSimFlowField() = default;

rFunctionality* rSimFlowField::GetFunctionality() const { return func_.Get(); }

void rSimFlowField::SetFunctionality(rFunctionality* f) { func_ = f; }

void rSimFlowField::Resolve() {
  if (!rASSERT(GetSection())) return;
  // A pointer that is already live is left alone, so a second Resolve changes nothing.
  if (!rHoldsStoredTarget(func_)) return;
  rSmartTargetId::Value id = rGetStoredTarget(func_);
  rSimInterface* owner = GetOwner();
  // An Id of 0 or a missing owner gives null without a lookup, so the section must know its
  // interface before its fields are resolved.
  func_ = owner && id ? owner->ConvertPointerNative(id) : nullptr;
}

bool rSimFlowField::Match(rSimInterfaceField* other) {
  // The exact type test is what makes the static_cast below valid.
  if (!other || typeid(*other) != typeid(*this)) return false;
  auto* b = static_cast<rSimFlowField*>(other);
  rFunctionality* fa = GetFunctionality();
  rFunctionality* fb = b->GetFunctionality();
  if (!fa || !fb) return false;
  rSimConnection* ca = PortOf(fa, port_);
  rSimConnection* cb = PortOf(fb, b->port_);
  if (!ca || !cb) return false;
  const bool in = ca->HasType(rSimConnection::Input);
  const bool out = ca->HasType(rSimConnection::Output);
  if (in && !out) return cb->HasType(rSimConnection::Output);
  if (out && !in) return cb->HasType(rSimConnection::Input);
  // With a port that goes both ways only the peer's low eight type bits count: 0x01 passes, 0x100
  // alone does not.
  if (in && out) return (cb->GetType() & 0xff) != 0;
  return false;
}

bool rSimFlowField::Connect(rSimInterfaceField* other) {
  // A saved connection is restored without matching: the peer's kind is
  // tested here as well.
  if (!other || typeid(*other) != typeid(*this)) return false;
  auto* b = static_cast<rSimFlowField*>(other);
  rFunctionality* fa = GetFunctionality();
  rFunctionality* fb = b->GetFunctionality();
  // Every test comes before the first change to a port. The section's rollback undoes only the
  // fields before the failing one, so a false answer must leave both ports untouched.
  if (!fa || !fb) return false;
  rSimConnection* ca = PortOf(fa, port_);
  rSimConnection* cb = PortOf(fb, b->port_);
  if (!ca || !cb) return false;
  ca->SetConnection(fb, this);
  // Each port records the number of the port at the other end: with Ids 2 and 5, this one gets 5
  // and the peer gets 2.
  ca->SetPortA(cb->GetId());
  cb->SetConnection(fa, b);
  cb->SetPortA(ca->GetId());
  return true;
}

bool rSimFlowField::UnConnect(rSimInterfaceField* other) {
  auto* b = dynamic_cast<rSimFlowField*>(other);
  rFunctionality* fa = GetFunctionality();
  rFunctionality* fb = b ? b->GetFunctionality() : nullptr;
  if (fa && fb) {
    rSimConnection* ca = PortOf(fa, port_);
    rSimConnection* cb = PortOf(fb, b->port_);
    // Only the binding goes: the peer port numbers are kept.
    if (ca) ca->SetConnection(nullptr, nullptr);
    if (cb) cb->SetConnection(nullptr, nullptr);
  }
  // UnConnectField ignores this answer and clears the flags in either case.
  return true;
}

rSimInterfaceField* rSimFlowField::Clone() { return new rSimFlowField(*this); }

bool rSimFlowField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetSection())) return false;
  rSimInterface* owner = GetOwner();
  rFunctionality* f = GetFunctionality();
  // Without a live behaviour the stored Id is written, so a field saved before Resolve keeps its
  // reference.
  unsigned long long id = f && owner ? owner->ConvertPointerStream(f) : rGetStoredTarget(func_);
  *s << "Func " << id << "\n";
  *s << "Port " << unsigned(port_) << "\n";
  return s->Assert();
}

bool rSimFlowField::ReadToken(rStream* s, rString& key) {
  // KeyIndex answers the position in the list counted from 1; the base class gets the keys not
  // found here, such as "Name".
  switch (key.KeyIndex("Func:Port:")) {
    case 1: {
      long long id = 0;
      if (!s->ReadInt(id)) return false;
      // No behaviour has a negative id: such an id names none (kept as 0,
      // which the unsigned store writes back readably).
      rSetStoredTarget(func_, rSmartTargetId::Value(id < 0 ? 0 : id));
      return s->Assert();
    }
    case 2: {
      long long port = 0;
      if (!s->ReadInt(port)) return false;
      // Only the low 16 bits are kept: 65537 becomes port 1 and -1 becomes 65535.
      port_ = std::uint16_t(port & 0xffff);
      return s->Assert();
    }
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}
