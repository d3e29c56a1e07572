#pragma once
// rSimFlowProxy: a pass-through port board. It gives a component N outward
// ports and N inward ports; a part entering outward port i leaves by inward
// port i and the other way round. It holds no stock: asked for room, it asks
// the behaviour behind the matching port on the other side. Every new part
// offered at an outward port is announced on the port signal (the port's
// Id) and the component signal (the part).
//
// Port Ids: outward port i has Id i, inward port i has Id N + i. Pairs are
// added and deleted together; Ids are renumbered after every change.
#include "rt/rtpointervariable.h"
#include "rt/rtqtable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rtsimsignal.h"

class rSimFlowProxy : public rFunctionality {
public:
  struct rProxyExternalConnection {
    rSimConnection port;
    rSimResource* lastOffered = nullptr;
  };
  using ComponentSignalVariable = rTPointerVariable<rTSimSignal<rSimResource*>, rFunctionality>;
  using PortSignalVariable = rTPointerVariable<rTSimSignal<int>, rFunctionality>;

  rSimFlowProxy();
  rSimFlowProxy(const rSimFlowProxy& o);
  ~rSimFlowProxy() override;

  const char* GetTypeName() const override { return "rSimFlowProxy"; }
  std::uint16_t Connections() override { return std::uint16_t(outward_.Count()); }
  rSimConnection* GetConnection(std::uint16_t port) override;
  const char* GetConnectionName(std::uint16_t port);
  bool SupportsInternalConnections() override { return true; }
  std::uint16_t InternalConnections() override { return std::uint16_t(inward_.Count()); }
  rSimConnection* GetInternalConnection(std::uint16_t port) override;
  bool SetInternalConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  bool SupportsDynamicConnections() override { return true; }
  rSimConnection* AddConnection(bool external) override;
  bool RemoveConnection(rSimConnection* port, bool external) override;
  void Resolve() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource* part) override;
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rFunctionality::CheckCapacity;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimFlowProxy(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void AddProxyPort(const char* name);
  void RemoveProxyPort(int index);
  void InitInternalConnections();
  // Binds inward port index at run time to connection of behaviour (none:
  // unbinds), unbinding its previous peer's port first.
  void ConnectDynamically(int index, rFunctionality* behaviour, rSimConnection* connection);
  void ClearInternalConnections();

  rSimResource* GetCurrentPart() const { return current_; }
  rTVariable<bool>& DynamicConnections() { return dynamic_; }
  ComponentSignalVariable& ComponentSignal() { return componentVar_; }
  PortSignalVariable& PortSignal() { return portVar_; }

private:
  void AddProxyVariables();

  rSimResource* current_ = nullptr;
  rTQTable<rProxyExternalConnection*> outward_;  // owned
  rTQTable<rSimConnection*> inward_;             // owned
  rTVariable<bool> dynamic_;
  rTSmartPtr<rTSimSignal<rSimResource*>> component_;
  ComponentSignalVariable componentVar_;
  rTSmartPtr<rTSimSignal<int>> portSignal_;
  PortSignalVariable portVar_;
  rTReferenceVariable<rFunctionality> connections_;
};
