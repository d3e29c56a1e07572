#pragma once
// The least of the routing behaviour that the simulation core needs: a
// behaviour whose ports are added and removed at run time and numbered by
// their place in the list. The rules subsystem replaces it.
#include "rt/rtqtable.h"
#include "simulation/functionality/rfunctionality.h"

class rSimRouting : public rFunctionality {
public:
  rSimRouting();
  ~rSimRouting() override;

  const char* GetTypeName() const override { return "rSimRouting"; }
  std::uint16_t Connections() override { return std::uint16_t(ports_.Count()); }
  // Null for a number out of range.
  rSimConnection* GetConnection(std::uint16_t port) override;
  // False for a number out of range; otherwise the port gets the peer (no
  // interface field) and the peer's port number.
  bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  bool SupportsDynamicConnections() override { return true; }
  // Appends an empty port and numbers all ports 0, 1, 2 ... in list order.
  rSimConnection* AddConnection(bool external) override;
  // Removes and deletes the port (false when it is not one of ours) and
  // numbers the rest again from 0.
  bool RemoveConnection(rSimConnection* port, bool external) override;

private:
  void Renumber();

  rTQTable<rSimConnection*> ports_;
};
