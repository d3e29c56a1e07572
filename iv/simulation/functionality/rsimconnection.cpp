/*
 * Keeps one port's identity and its link to a peer, and moves that link between a live pointer and
 * a stored Id. Read and CopyFrom leave an Id behind, and Resolve must run with the owner before
 * GetConnection can answer a behaviour. SetConnection and SetStoredPeer each clear the other form,
 * so a port never holds both.
 */
#include "simulation/functionality/rsimconnection.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsiminterface.h"

rSimConnection::rSimConnection() = default;

rSimConnection::rSimConnection(const rSimConnection& o) : id_(o.id_), type_(o.type_), port_(o.port_) {}

rSimConnection::~rSimConnection() {
  if (field_) {
    // The field undoes the join on both sides; it may clear this port's
    // field and peer while doing so.
    rSimInterfaceField* field = field_;
    field->UnConnect();
  }
  field_ = nullptr;
  peer_ = nullptr;
}

void rSimConnection::SetId(std::uint16_t id) {
  id_ = id;
  // Only an empty name is filled, so a name set earlier survives. Id 0 gives "Port1"; the sum is
  // made in unsigned, so Id 65535 gives "Port65536" and does not wrap to 0.
  if (name_.IsEmpty()) name_ = rString(rxlt("Port%1", std::to_string(unsigned(id) + 1).c_str()));
}

void rSimConnection::SetConnection(rFunctionality* peer, rSimInterfaceField* field) {
  peer_ = peer;
  field_ = field;
  // The flag tells whether an Id is stored, since 0 in storedPeer_ alone could not.
  hasStoredPeer_ = false;
  storedPeer_ = 0;
}

rFunctionality* rSimConnection::GetConnection() const { return peer_.Get(); }

void rSimConnection::SetStoredPeer(std::int32_t id) {
  peer_ = nullptr;
  field_ = nullptr;
  hasStoredPeer_ = true;
  storedPeer_ = id;
}

void rSimConnection::CopyFrom(const rSimConnection& source) {
  type_ = source.type_;
  port_ = source.port_;
  SetId(source.id_);
  // Only a live peer is carried over; a source that holds just a stored Id leaves this port
  // without a peer.
  if (rFunctionality* peer = source.peer_.Get()) {
    SetStoredPeer(std::int32_t(peer->ConvertPointerPersistent(peer)));
  } else {
    SetConnection(nullptr, nullptr);
  }
}

void rSimConnection::Resolve(rFunctionality* owner) {
  // Without a stored Id nothing changes, so a second call keeps the live peer and its field.
  if (!hasStoredPeer_) return;
  rFunctionality* peer = owner ? owner->ConvertPointerNative(rFunctionality::StoredRef(storedPeer_)) : nullptr;
  SetConnection(peer, nullptr);
}

bool rSimConnection::Write(rStream* s) {
  *s << "{\n";
  WriteContent(s);
  *s << "}\n";
  return s->Assert();
}

bool rSimConnection::WriteContent(rStream* s) {
  *s << "Id " << unsigned(id_) << "\n";
  *s << "Type " << unsigned(type_) << "\n";
  *s << "Name ";
  name_.Write(*s);
  *s << "\n";
  rFunctionality* peer = peer_.Get();
  // A peer joined by an interface field belongs to another component, so its Id would mean nothing
  // to Resolve, which searches the owner's component.
  if (peer && !field_ && !(type_ & NoStoredPeer)) {
    *s << "Func " << int(peer->GetId()) << "\n";
    *s << "Port " << unsigned(std::uint16_t(port_)) << "\n";
  }
  return s->Assert();
}

bool rSimConnection::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token;
  while (block.Next(token))
    if (!ReadToken(s, token)) return false;
  return block.IsClosed() && s->Assert();
}

bool rSimConnection::ReadToken(rStream* s, const rString& key) {
  long long v = 0;
  switch (key.KeyIndex("Id:Type:Func:Port:Name")) {
    case 1:
      *s >> v;
      SetId(std::uint16_t(v));
      break;
    case 2:
      *s >> v;
      type_ = std::uint8_t(v & 0xff);
      break;
    case 3:
      *s >> v;
      SetStoredPeer(std::int32_t(v));
      break;
    case 4:
      *s >> v;
      // Port -1 is written as 65535, and the narrowing here turns 65535 back into -1, so "none"
      // survives a save and a load.
      port_ = std::int16_t(std::uint16_t(v & 0xffff));
      break;
    case 5:
      name_.Read(*s);
      break;
    default:
      return false;
  }
  return s->Assert();
}

rStream& operator<<(rStream& s, rSimConnection& c) {
  c.Write(&s);
  return s;
}

rStream& operator>>(rStream& s, rSimConnection& c) {
  c.Read(&s);
  return s;
}
