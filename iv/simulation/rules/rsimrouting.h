#pragma once
// The routing behaviour: it takes one part at a time and sends it on through
// one of its outputs, which its "Route" cell chooses: a fixed output index,
// or a route rule that decides for each part. When the chosen output has no
// receiver, or the receiver refuses, the behaviour waits and asks the rule
// again (which may then choose another output).
//
// Its outputs are its own list of connections, added and removed at run time
// and numbered by their place in the list (Ids 0, 1, 2 ...). "RuleComponent"
// says what the rule looks at: the part being routed ("Processed", the
// default) or the component that owns the routing behaviour ("Owner").
// Working for a flow proxy ("FlowProxy"), the rule chooses among the proxy's
// outputs, and the index it answers is used on the routing's own
// connections.
#include "rt/rtqtable.h"
#include "rt/rtvariable.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/rules/rsimrulevariables.h"

class rSimRouting : public rContainerFunctionality {
public:
  enum RuleComponentSetting { RuleOwner = 0, RuleProcessed = 1 };
  // A receiver that asks to be tried again sooner than the engine's least
  // wait (at once, say) is asked after that wait, so that two behaviours
  // cannot trade a part at one instant for ever; a longer estimate is kept.
  static constexpr double kSmallestRetry = rSimEngine::MinWait;
  // The wait when no output can be chosen or the receiver gave no estimate.
  static constexpr double kRetry = 0.25;

  rSimRouting();
  // Copies the route cell (a nested rule cloned), "RuleComponent" and the
  // connections, whose peers are kept in stored form until Resolve.
  rSimRouting(const rSimRouting& o);
  ~rSimRouting() override;

  const char* GetTypeName() const override { return "rSimRouting"; }
  std::uint16_t Connections() override { return std::uint16_t(ports_.Count()); }
  // Null for a number out of range.
  rSimConnection* GetConnection(std::uint16_t port) override;
  // False for a number out of range; otherwise the port gets the peer (no
  // interface field) and the peer's port number.
  bool SupportsDynamicConnections() override { return true; }
  // Appends an empty port and numbers all ports 0, 1, 2 ... in list order.
  rSimConnection* AddConnection(bool external) override;
  // Removes and deletes the port (false when it is not one of ours) and
  // numbers the rest again from 0.
  bool RemoveConnection(rSimConnection* port, bool external) override;
  void Resolve() override;
  void Evaluate() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource* part) override;
  // Takes a part when on, empty, the port is one of ours and the container
  // test passes; otherwise retry -1.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimRouting(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The nested rule's decision, else the fixed index; -1 is no output now.
  int Route(int port, rSimResource* component, const rFunctionality* routing);
  // Fills the route variable's choices with the names of the outputs.
  void InitChoices();

  rSimRouteVariable& GetRouteVariable() { return route_; }
  rSimRouteRuleResult& GetRouteResult() { return route_.GetResult(); }
  int GetRuleComponent() const { return ruleComponent_.GetValue(); }
  void SetRuleComponent(int setting) { ruleComponent_.SetValue(setting); }
  int GetCurrentPort() const { return currentPort_; }
  rSimFlowProxy* GetFlowProxy() { return flowProxyVar_.Get(); }
  void SetFlowProxy(rSimFlowProxy* proxy) { flowProxyVar_.Set(proxy); }

private:
  void Renumber();
  void AddRoutingVariables();

  rSimRouteVariable route_;
  int currentPort_ = -1;
  rTQTable<rSimConnection*> ports_;
  rTReferenceVariable<rFunctionality> connectionsVar_;
  rTSmartPtr<rSimFlowProxy> flowProxy_;
  rTPointerVariable<rSimFlowProxy, rFunctionality> flowProxyVar_;
  rTEnumVariable<int> ruleComponent_;
};
