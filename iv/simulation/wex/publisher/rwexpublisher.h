#pragma once
// Published actions of robot programs and the graph that reaches them.
//
// A robot program of one component starts and awaits routines of the
// programs of other components. Such a routine is an action, addressed by a
// route: the names of the components passed on the way, each followed by
// "::", then the routine's name ("Main" for the main routine), for example
// "Conveyor1::Robot2::Main". Routes are resolved at run time along a graph
// of publisher behaviours that interface fields link while their interfaces
// are connected (rSimWexField).
//
// rWexPublisherInterface is one node of that graph. Every query carries a
// route trace, the stack of the publishers taking part: the one that started
// the query (the origin) at the bottom, each publisher pushing itself on
// entry (BeginRoute) and popping itself before it returns (EndRoute). A
// publisher already on the trace takes no part, so walks over cyclic graphs
// end. The non-virtual entry points start a query with an empty trace; they
// are what the rest of the system calls.
//
// rWexPublisher is the behaviour ("rWexPublisher" in the behaviour factory)
// that implements the interface for a component. A plain publisher has no
// actions of its own: it makes the actions of the publishers it lists
// reachable under its component's name. The program executor derives from
// it and overrides the four action queries so that its routines become the
// leaves of the graph. A subclass that overrides one of the traced queries
// hides the entry point of the same name: it brings it back with
// `using rWexPublisher::<name>;`.
//
// All lists are weak: a publisher or field that dies leaves them by itself.
// Links are never stored; the interface fields make them again whenever the
// interfaces are connected.
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartlist.h"
#include "rt/rtstack.h"
#include "simulation/functionality/rfunctionality.h"

class rSimWexField;
class rWexPublisher;

// The trace of one query: the publishers taking part, the origin first.
using rWexRouteTrace = rTStack<rWexPublisher*>;

class rWexPublisherInterface {
public:
  using PublishEvent = rTCmdEvent1<rWexPublisherInterface*>;

  virtual ~rWexPublisherInterface() = default;

  // --- traced operations, in slot order ---
  // Enters the route: true (and nothing pushed) when this publisher is
  // already on it.
  virtual bool BeginRoute(rWexRouteTrace& trace) = 0;
  // Leaves the route: pops the top entry.
  virtual void EndRoute(rWexRouteTrace& trace) = 0;
  // The route prefix from the origin to the top of the trace: the component
  // names of every entry above the origin, each followed by "::".
  virtual rString GetFullRouteName(rWexRouteTrace& trace) = 0;
  // Signalled whenever the actions reachable through this publisher may
  // have changed.
  virtual PublishEvent& GetActionPublishEvent() = 0;
  // Relays a change of actions to everything that reaches them, then
  // signals the own event with source.
  virtual void PublishNotification(rWexPublisherInterface* source, rWexRouteTrace& trace) = 0;
  // The number of actions reachable from here on this trace.
  virtual int GetPublishedActionCount(rWexRouteTrace& trace) = 0;
  // The full route name of action index, counted within this publisher's
  // range; base is the number of actions of the range already passed over
  // (callers start it at 0). Empty when there is no such action.
  virtual rString GetPublishedAction(int index, int& base, rWexRouteTrace& trace) = 0;
  // Starts the action the route names; false when it reaches none.
  virtual bool ExecutePublishedAction(const char* route, rWexRouteTrace& trace) = 0;
  // Whether the action the route names has completed; false (completed left
  // alone) when the route reaches none.
  virtual bool IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) = 0;

  // --- trace helpers ---
  static bool IsCyclic(const rWexRouteTrace& trace, const rWexPublisher* publisher);
  // True when the caller is not the origin of the query (the trace holds
  // more than one publisher).
  static bool NotFirstRoute(const rWexRouteTrace& trace);
  // The origin of the query; null for an empty trace.
  static rWexPublisher* GetRoutePendingExecutor(const rWexRouteTrace& trace);
  // Splits the route at its first "::"; false (both left unchanged) when it
  // holds none.
  static bool ExtractRoutePoint(const char* route, rString& head, rString& rest);

  // --- entry points: each runs one query on a fresh trace ---
  void PublishNotification(rWexPublisherInterface* source);
  int GetPublishedActionCount();
  rString GetPublishedAction(int index);
  // A route that reaches nothing is reported as a warning (the request
  // would otherwise vanish without trace) and answers false.
  bool ExecutePublishedAction(const char* route);
  bool IsActionCompleted(const char* route, bool& completed);

protected:
  // Who to name in a warning about a route of this publisher.
  virtual rString DescribeForWarning() const { return rString(); }
};

class rWexPublisher : public rFunctionality, public rWexPublisherInterface {
public:
  rWexPublisher();
  // The behaviour base only: no links, no subscribers, no waiting origins.
  rWexPublisher(const rWexPublisher& o);
  // Unconnects the fields still connected (which unlinks the partners and
  // notifies them), then dies.
  ~rWexPublisher() override;

  // --- behaviour operations ---
  const char* GetTypeName() const override { return "rWexPublisher"; }
  void Resolve() override;
  void Associate() override;
  void UnAssociate() override;
  // A run starts and ends with no waiting origins (none is signalled).
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  rFunctionality* Clone() override;
  // Nothing of its own is stored; "Foo" is accepted without a value.
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- traced operations ---
  bool BeginRoute(rWexRouteTrace& trace) override;
  void EndRoute(rWexRouteTrace& trace) override;
  rString GetFullRouteName(rWexRouteTrace& trace) override;
  PublishEvent& GetActionPublishEvent() override { return publishEvent_; }
  void PublishNotification(rWexPublisherInterface* source, rWexRouteTrace& trace) override;
  int GetPublishedActionCount(rWexRouteTrace& trace) override;
  rString GetPublishedAction(int index, int& base, rWexRouteTrace& trace) override;
  bool ExecutePublishedAction(const char* route, rWexRouteTrace& trace) override;
  bool IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) override;
  using rWexPublisherInterface::ExecutePublishedAction;
  using rWexPublisherInterface::GetPublishedAction;
  using rWexPublisherInterface::GetPublishedActionCount;
  using rWexPublisherInterface::IsActionCompleted;
  using rWexPublisherInterface::PublishNotification;

  // --- links (made by the interface fields) ---
  void AddWexConnection(rSimWexField* field);
  void RemoveWexConnection(rSimWexField* field);
  // Adds (no test for an entry already there), then notifies.
  void AddSubscriber(rWexPublisher* subscriber);
  // Removes the first entry naming it, then notifies; null does nothing.
  void RemoveSubscriber(rWexPublisher* subscriber);
  // Adds (no test for an entry already there), then notifies with the added
  // publisher as source.
  void AddPublisher(rWexPublisher* publisher);
  // Removes the first entry naming it, then notifies; null does nothing.
  void RemovePublisher(rWexPublisher* publisher);

  // The lists, in list order (index 0 to count - 1).
  int GetWexConnectionCount() const { return fields_.Count(); }
  rSimWexField* GetWexConnection(int i) const;
  int GetPublisherCount() const { return publishers_.Count(); }
  rWexPublisher* GetPublisher(int i) const;
  int GetSubscriberCount() const { return subscribers_.Count(); }
  rWexPublisher* GetSubscriber(int i) const;
  // The first listed publisher whose component is named name exactly
  // (case-sensitive); null when none.
  rWexPublisher* FindListedPublisher(const rString& name) const;

  // --- completion ---
  // Remembers an origin that asked for an action of this publisher while
  // it ran; the same origin may be added more than once. Weak: an origin
  // deleted while it waits simply leaves the list.
  void AddWaitingOrigin(rWexPublisher* origin);
  int GetWaitingOriginCount() const { return waiting_.Count(); }
  // An action of this publisher has finished: every waiting origin alive is
  // signalled (ProcessSignal with no signal), in the order they asked. The
  // list is taken over before the first one is signalled, so an origin that
  // asks again at once waits for the next completion.
  void PublishedActionCompleted();

  // The position (from 0, over all listed publishers, each asked as an
  // origin of its own) of the first action named name exactly; -1 when none.
  int FindPublishedAction(const char* name, rWexRouteTrace& trace);
  void CleanUpRouteTrace(rWexPublisher*) {}

  // The name of the component that holds the publisher; empty without one.
  static rString ComponentName(const rWexPublisher* publisher);

protected:
  rString DescribeForWarning() const override { return ComponentName(this); }
  // What the listed publishers (not this one) publish along the trace: a
  // publisher with actions of its own counts and lists them first, then
  // these. The route is neither begun nor ended here.
  int CountListedActions(rWexRouteTrace& trace);
  // The action at index when the listed publishers' actions start at base;
  // base moves past every publisher passed over. Empty when none is there.
  rString FindListedAction(int index, int& base, rWexRouteTrace& trace);

private:
  rTSmartList<rSimWexField> fields_;
  rTSmartList<rWexPublisher> publishers_;
  PublishEvent publishEvent_;
  rTSmartList<rWexPublisher> subscribers_;
  rTSmartList<rWexPublisher> waiting_;
};
