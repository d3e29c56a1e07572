#include "simulation/rules/rsimrouting.h"

#include "simulation/functionality/rsimconnection.h"

rSimRouting::rSimRouting() = default;

rSimRouting::~rSimRouting() {
  for (rSimConnection* port : ports_) delete port;
  ports_.Clear();
}

rSimConnection* rSimRouting::GetConnection(std::uint16_t port) {
  return port < ports_.Count() ? ports_[port] : nullptr;
}

bool rSimRouting::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}

rSimConnection* rSimRouting::AddConnection(bool) {
  auto* port = new rSimConnection;
  ports_.Add(port);
  Renumber();
  return port;
}

bool rSimRouting::RemoveConnection(rSimConnection* port, bool) {
  int i = ports_.Find(port);
  if (i < 0) return false;
  ports_.RemoveAt(i);
  delete port;
  Renumber();
  return true;
}

void rSimRouting::Renumber() {
  for (int i = 0; i < ports_.Count(); ++i) ports_[i]->SetId(std::uint16_t(i));
}
