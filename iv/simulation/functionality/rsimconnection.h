#pragma once
// rSimConnection: one port of a behaviour. Parts enter and leave behaviours
// through ports; a connected port names the behaviour at the other end (its
// peer, held weakly: it clears when the peer dies) and the number of the
// peer's port.
//
// Stored form. A port read from a file or copied from another component's
// port does not hold a live peer but the peer's Id, until Resolve turns it
// back into the behaviour of the owner's component. The Id and the live peer
// are kept apart: GetConnection only ever answers a live behaviour.
//
// Ports between behaviours of different components are joined by interface
// fields; such a port remembers the field, is never written with its peer
// and tells the field to undo the join when the port dies.
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"

class rFunctionality;
class rSimInterfaceField;
class rStream;

class rSimConnection {
public:
  // Type bits.
  enum Type : std::uint8_t {
    Input = 1,           // parts enter through this port
    Output = 2,          // parts leave through this port
    Physical = 4,        // parts leave by physical means: no hand-off
    LeadingEdge = 8,     // capacity test point: the part's leading edge
    Origin = 16,         // ... its origin
    TrailingEdge = 32,   // ... its trailing edge
    NoStoredPeer = 128,  // the peer is never written with the port
  };

  // No field, empty name, Id 0, Type 0, no peer, Port -1 (none).
  rSimConnection();
  // Copies Id, Type and Port only: no field, empty name, no peer.
  rSimConnection(const rSimConnection& o);
  rSimConnection& operator=(const rSimConnection&) = delete;
  // A join made by an interface field is undone first.
  ~rSimConnection();

  // Stores the Id; an empty name becomes the translation of "Port%1", %1
  // being Id + 1.
  void SetId(std::uint16_t id);
  std::uint16_t GetId() const { return id_; }
  void SetType(std::uint8_t type) { type_ = type; }
  std::uint8_t GetType() const { return type_; }
  bool HasType(std::uint8_t bits) const { return (type_ & bits) != 0; }
  void SetName(const rString& name) { name_ = name; }
  const rString& GetName() const { return name_; }
  // The peer's port Id; -1 (0xffff) is none.
  void SetPortA(std::uint16_t port) { port_ = std::int16_t(port); }
  std::uint16_t GetPort() const { return std::uint16_t(port_); }

  // Stores peer and field (null and null disconnect). Any stored Id is
  // dropped.
  void SetConnection(rFunctionality* peer, rSimInterfaceField* field);
  // The live peer, or null when there is none or only its stored Id.
  rFunctionality* GetConnection() const;
  rSimInterfaceField* GetInterfaceField() const { return field_; }

  // The stored form (see the head of this file).
  bool HasStoredPeer() const { return hasStoredPeer_; }
  std::int32_t GetStoredPeer() const { return storedPeer_; }
  void SetStoredPeer(std::int32_t id);

  // Copies Type and Port, sets the Id through SetId (the name is not
  // copied); a live peer of source becomes its stored Id in this port;
  // otherwise peer and field are cleared.
  void CopyFrom(const rSimConnection& source);
  // A stored Id becomes owner->ConvertPointerNative(Id): the behaviour with
  // that Id in the owner's component, or null. A live peer stays.
  void Resolve(rFunctionality* owner);

  // The connection block: "{", the lines of WriteContent, "}".
  bool Write(rStream* s);
  bool WriteContent(rStream* s);
  // False when the block does not open with "{" or holds a key that
  // ReadToken does not know; otherwise the stream's state at "}".
  bool Read(rStream* s);
  bool ReadToken(rStream* s, const rString& key);

private:
  rSimInterfaceField* field_ = nullptr;
  rString name_;
  std::uint16_t id_ = 0;
  std::uint8_t type_ = 0;
  rTSmartPtr<rFunctionality> peer_;
  std::int16_t port_ = -1;
  bool hasStoredPeer_ = false;
  std::int32_t storedPeer_ = 0;
};

rStream& operator<<(rStream& s, rSimConnection& c);
rStream& operator>>(rStream& s, rSimConnection& c);
