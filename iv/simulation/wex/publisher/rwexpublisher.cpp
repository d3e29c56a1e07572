/*
 * Answers requests for published actions by walking a graph of linked publishers. The entry points
 * start with an empty trace and call the traced overload, which enters the trace, passes the
 * request on and leaves again. Counting, listing, executing and completion tests run down the
 * publishers list, while change notifications run the other way, along the subscribers list. Every
 * add or remove call on these two lists with a non-null publisher sends such a notification.
 * Origins waiting for an action are kept in a list of their own, which PublishedActionCompleted
 * signals.
 */
#include "simulation/wex/publisher/rwexpublisher.h"

#include <cstring>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/interface/rsimwexfield.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimresource.h"

// --- rWexPublisherInterface ---------------------------------------------------

bool rWexPublisherInterface::IsCyclic(const rWexRouteTrace& trace, const rWexPublisher* publisher) {
  auto& t = const_cast<rWexRouteTrace&>(trace);
  for (int i = 0; i < t.Count(); ++i)
    if (t[i] == publisher) return true;
  return false;
}

bool rWexPublisherInterface::NotFirstRoute(const rWexRouteTrace& trace) { return trace.Count() > 1; }

rWexPublisher* rWexPublisherInterface::GetRoutePendingExecutor(const rWexRouteTrace& trace) {
  if (trace.IsEmpty()) return nullptr;
  return const_cast<rWexRouteTrace&>(trace)[0];
}

// Peels one name off the front, so each publisher on the way handles a single step.
// "Conveyor1::Robot2::Main" gives head "Conveyor1" and rest "Robot2::Main"; splitting that rest
// leaves "Main", which has no separator and answers false. A route that ends in "::" still splits,
// with an empty rest.
bool rWexPublisherInterface::ExtractRoutePoint(const char* route, rString& head, rString& rest) {
  if (!route) return false;
  const char* sep = std::strstr(route, "::");
  if (!sep) return false;
  head = rString(route, std::size_t(sep - route));
  rest = rString(sep + 2);
  return true;
}

void rWexPublisherInterface::PublishNotification(rWexPublisherInterface* source) {
  rWexRouteTrace trace;
  PublishNotification(source, trace);
}

int rWexPublisherInterface::GetPublishedActionCount() {
  rWexRouteTrace trace;
  return GetPublishedActionCount(trace);
}

rString rWexPublisherInterface::GetPublishedAction(int index) {
  rWexRouteTrace trace;
  int base = 0;
  return GetPublishedAction(index, base, trace);
}

namespace {
// A request along a route that reaches no action used to vanish silently
// (a wait on it never ended); it is reported so the layout can be mended.
void WarnUnreached(const rString& who, const char* route) {
  rString text = rLocalText("Route reaches no published action:");
  text += " ";
  if (!who.IsEmpty()) text += who + ": ";
  text += rString(route ? route : "");
  rMessageContext::Get()->AddWarning(text);
}
}  // namespace

bool rWexPublisherInterface::ExecutePublishedAction(const char* route) {
  rWexRouteTrace trace;
  // The traced overload is virtual, so a subclass with actions of its own is asked here too. The
  // warning belongs to this outermost call: plain publishers further down just answer false, and
  // one failed request is not reported at every step.
  bool reached = ExecutePublishedAction(route, trace);
  if (!reached) WarnUnreached(DescribeForWarning(), route);
  return reached;
}

bool rWexPublisherInterface::IsActionCompleted(const char* route, bool& completed) {
  rWexRouteTrace trace;
  bool reached = IsActionCompleted(route, completed, trace);
  if (!reached) WarnUnreached(DescribeForWarning(), route);
  return reached;
}

// --- rWexPublisher ------------------------------------------------------------

rWexPublisher::rWexPublisher() = default;

rWexPublisher::rWexPublisher(const rWexPublisher& o) : rFunctionality(o), rWexPublisherInterface() {}

rWexPublisher::~rWexPublisher() {
  // Unconnecting a field calls its UnConnect, which takes it off this list
  // and removes the subscriptions it made, notifying the partners.
  while (fields_.Count() > 0) {
    int before = fields_.Count();
    rSimWexField* field = fields_.Last().Get();
    rSimInterfaceSection* section = field ? field->GetSection() : nullptr;
    // Only a field in a section that is joined to a partner gets unconnected. An entry whose field
    // has died gives null and goes straight to the removal below.
    if (section && section->GetConnectedSection() && section->GetFieldIndex(field) >= 0)
      field->rSimInterfaceField::UnConnect();
    // A field that could not unconnect (no section, not in it) must not
    // keep the loop going.
    if (fields_.Count() == before) fields_.RemoveAt(before - 1);
  }
}

void rWexPublisher::Resolve() { rFunctionality::Resolve(); }
void rWexPublisher::Associate() { rFunctionality::Associate(); }
void rWexPublisher::UnAssociate() { rFunctionality::UnAssociate(); }

void rWexPublisher::Open(rSimEngine* engine) {
  rFunctionality::Open(engine);
  waiting_.RemoveRange(0, waiting_.Count());
}

void rWexPublisher::Close(rSimEngine* engine) {
  rFunctionality::Close(engine);
  waiting_.RemoveRange(0, waiting_.Count());
}

rFunctionality* rWexPublisher::Clone() { return new rWexPublisher(*this); }

bool rWexPublisher::ReadToken(rStream* s, rString& key) {
  // An old key without a value; kept readable.
  if (key == "Foo") return s->Assert();
  return rFunctionality::ReadToken(s, key);
}

bool rWexPublisher::WriteContent(rStream* s) { return rFunctionality::WriteContent(s); }

// --- traced operations ---

bool rWexPublisher::BeginRoute(rWexRouteTrace& trace) {
  // Nothing is pushed on this path, so a caller that gets true must return without EndRoute, which
  // would pop another publisher's entry.
  if (IsCyclic(trace, this)) return true;
  trace.Push(this);
  return false;
}

void rWexPublisher::EndRoute(rWexRouteTrace& trace) { trace.Pop(); }

rString rWexPublisher::ComponentName(const rWexPublisher* publisher) {
  rSimResource* r = publisher ? publisher->GetResource() : nullptr;
  const char* name = r ? r->GetName() : nullptr;
  return rString(name ? name : "");
}

rString rWexPublisher::GetFullRouteName(rWexRouteTrace& trace) {
  rString prefix;
  // Starts at 1 because entry 0 is the origin and routes are named as seen from it. A trace of the
  // origin, Conveyor1 and Robot2 gives "Conveyor1::Robot2::", ready for the action's own name.
  for (int i = 1; i < trace.Count(); ++i) prefix += ComponentName(trace[i]) + "::";
  return prefix;
}

void rWexPublisher::PublishNotification(rWexPublisherInterface* source, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return;
  // Handlers may change links while the notification travels: the list is
  // read afresh at every step.
  for (int i = 0; i < subscribers_.Count(); ++i) {
    rWexPublisher* s = subscribers_[i].Get();
    if (s && s != this) s->PublishNotification(source, trace);
  }
  // Subscribers are told before this publisher's own listeners, and the source travels on
  // unchanged, null included.
  publishEvent_.Signal(source);
  EndRoute(trace);
}

int rWexPublisher::CountListedActions(rWexRouteTrace& trace) {
  int count = 0;
  for (int i = 0; i < publishers_.Count(); ++i) {
    rWexPublisher* p = publishers_[i].Get();
    // This publisher must already be on the trace: a path that leads back to it then adds 0
    // instead of recursing without end.
    if (p && p != this) count += p->GetPublishedActionCount(trace);
  }
  return count;
}

rString rWexPublisher::FindListedAction(int index, int& base, rWexRouteTrace& trace) {
  for (int i = 0; i < publishers_.Count(); ++i) {
    rWexPublisher* p = publishers_[i].Get();
    if (!p || p == this) continue;
    const int c = p->GetPublishedActionCount(trace);
    // With base 0, index 3 and publishers of 2 and 3 actions, the first covers 0 to 1 and moves
    // base to 2. The second covers 2 to 4 and is asked for its action 1, with a base of its own
    // that starts at 0.
    if (base <= index && index < base + c) {
      int fresh = 0;
      return p->GetPublishedAction(index - base, fresh, trace);
    }
    base += c;
  }
  return rString();
}

int rWexPublisher::GetPublishedActionCount(rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return 0;
  // The trace holds the current path, not every publisher visited, so one that can be reached by
  // two paths is counted once for each.
  const int count = CountListedActions(trace);
  EndRoute(trace);
  return count;
}

rString rWexPublisher::GetPublishedAction(int index, int& base, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return rString();
  rString found = FindListedAction(index, base, trace);
  EndRoute(trace);
  return found;
}

rWexPublisher* rWexPublisher::FindListedPublisher(const rString& name) const {
  for (int i = 0; i < publishers_.Count(); ++i) {
    rWexPublisher* p = publishers_[i].Get();
    if (p && ComponentName(p) == name) return p;
  }
  return nullptr;
}

bool rWexPublisher::ExecutePublishedAction(const char* route, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return false;
  bool reached = false;
  rString head, rest;
  // A plain publisher cannot end a route: without a "::" there is nobody to pass it to and the
  // answer stays false. Otherwise the head picks a listed publisher and only the rest travels on.
  if (ExtractRoutePoint(route, head, rest)) {
    if (rWexPublisher* p = FindListedPublisher(head)) reached = p->ExecutePublishedAction(rest.c_str(), trace);
  }
  EndRoute(trace);
  return reached;
}

bool rWexPublisher::IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return false;
  bool reached = false;
  rString head, rest;
  // When the split or the lookup fails, completed keeps the caller's value, so the return value
  // has to be tested first.
  if (ExtractRoutePoint(route, head, rest)) {
    if (rWexPublisher* p = FindListedPublisher(head)) reached = p->IsActionCompleted(rest.c_str(), completed, trace);
  }
  EndRoute(trace);
  return reached;
}

// --- links ---

void rWexPublisher::AddWexConnection(rSimWexField* field) {
  if (field) fields_.Add(field);
}

void rWexPublisher::RemoveWexConnection(rSimWexField* field) {
  int i = fields_.Find(field);
  if (i >= 0) fields_.RemoveAt(i);
}

void rWexPublisher::AddSubscriber(rWexPublisher* subscriber) {
  if (!subscriber) return;
  subscribers_.Add(subscriber);
  PublishNotification(nullptr);
}

void rWexPublisher::RemoveSubscriber(rWexPublisher* subscriber) {
  if (!subscriber) return;
  int i = subscribers_.Find(subscriber);
  if (i >= 0) subscribers_.RemoveAt(i);
  PublishNotification(nullptr);
}

void rWexPublisher::AddPublisher(rWexPublisher* publisher) {
  if (!publisher) return;
  // The list changes before the notification goes out, so a listener that counts or lists actions
  // in reply sees the new publisher.
  publishers_.Add(publisher);
  PublishNotification(static_cast<rWexPublisherInterface*>(publisher));
}

void rWexPublisher::RemovePublisher(rWexPublisher* publisher) {
  if (!publisher) return;
  int i = publishers_.Find(publisher);
  if (i >= 0) publishers_.RemoveAt(i);
  PublishNotification(nullptr);
}

rSimWexField* rWexPublisher::GetWexConnection(int i) const { return fields_[i].Get(); }
rWexPublisher* rWexPublisher::GetPublisher(int i) const { return publishers_[i].Get(); }
rWexPublisher* rWexPublisher::GetSubscriber(int i) const { return subscribers_[i].Get(); }

// --- completion ---

void rWexPublisher::AddWaitingOrigin(rWexPublisher* origin) {
  if (!origin) return;
  // One entry per waiter, however often it asks while the action runs.
  for (int i = 0; i < waiting_.Count(); ++i)
    if (waiting_[i].Get() == origin) return;
  waiting_.Add(origin);
}

void rWexPublisher::PublishedActionCompleted() {
  if (waiting_.Count() == 0) return;
  // Weak copies: an origin that a signalled one deletes is skipped.
  std::vector<rTSmartPtr<rWexPublisher>> origins;
  origins.reserve(std::size_t(waiting_.Count()));
  for (int i = 0; i < waiting_.Count(); ++i) origins.emplace_back(waiting_[i].Get());
  for (auto& origin : origins)
    if (rWexPublisher* p = origin.Get()) p->ProcessSignal(nullptr);
  waiting_.RemoveRange(0, waiting_.Count());
}

int rWexPublisher::FindPublishedAction(const char* name, rWexRouteTrace&) {
  if (!name) return -1;
  int position = 0;
  for (int i = 0; i < publishers_.Count(); ++i) {
    rWexPublisher* p = publishers_[i].Get();
    if (!p) continue;
    // The entry points give each publisher a fresh trace, so p is the origin and its component
    // name does not prefix the names compared. The position runs on across publishers: after one
    // with 2 actions, a match at k = 1 in the next returns 3.
    int c = p->rWexPublisherInterface::GetPublishedActionCount();
    for (int k = 0; k < c; ++k, ++position)
      if (p->rWexPublisherInterface::GetPublishedAction(k) == name) return position;
  }
  return -1;
}

// --- registration ---

void rRegisterWexPublisherClasses() {
  // The local static is built on the first call only, so calling this again does not register the
  // class twice.
  static const rTFunctionalityRegistration<rWexPublisher> publisher("rWexPublisher");
  (void)publisher;
}
