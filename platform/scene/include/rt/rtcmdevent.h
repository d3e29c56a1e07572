/*
 * Carries typed arguments through the untyped rCmdEvent to member functions. A typed Signal packs
 * its arguments into a record and passes on just the rEventParam base pointer. A connection's
 * Dispatch fetches that pointer back from its source, casts it to the record type and calls the
 * handler with the unpacked values. The cast has no run-time check: it holds because event,
 * record, connection and handler share one list of argument types, which Connect makes the
 * compiler enforce. Records live no longer than the Signal call that built them. The pattern
 * repeats for zero to four arguments, so a change to one arity usually belongs in the others.
 */
#pragma once
// Typed events, their argument records and the connections that read them.
//
//   rTCmdEvent2<rCommand*, bool> activated;
//   Connect(activated, this, &Owner::OnActivated, &links);
//   activated.Signal(cmd, true);   // calls owner->OnActivated(cmd, true)
//
// Each Signal builds its record on its own stack frame and hands it to
// rCmdEvent::Signal, so a handler that signals the same event again gets a
// record of its own and the outer call's later connections still see theirs.
// A reference argument is held by address: a handler that writes to it
// writes to the caller's variable.
#include <type_traits>
#include <utility>

#include "foundation/rassert.h"
#include "scene/rcmdevent.h"

// How a record holds an argument of declared type T.
template <class T>
struct rTEventArg {
  using Stored = T;
  // A by-value argument is moved into the record, which then holds its own object, independent of
  // the caller's variable.
  static Stored Store(T&& v) { return Stored(std::move(v)); }
  static T& Load(Stored& s) { return s; }
};
template <class T>
struct rTEventArg<T&> {
  using Stored = T*;
  // Nothing is copied and the lifetime is not extended, so the address is good while the
  // referenced object lives. A temporary bound to a const reference lasts until the full
  // expression that calls Signal ends, which covers delivery but not a pointer kept afterwards.
  static Stored Store(T& v) { return &v; }
  // Undoes Store, so both forms of rTEventArg yield an lvalue and the record getters need not know
  // which one they use.
  static T& Load(Stored s) { return *s; }
};

// Calls a member and turns its result into Dispatch's int: the result itself
// when it converts to int, else 0.
template <class R, class O, class H, class... A>
int rTCallHandler(O* owner, H handler, A&&... args) {
  // R is named explicitly by the caller, while the other template parameters are deduced. The
  // branch is chosen at compile time because a void call could not be cast to int.
  if constexpr (std::is_convertible_v<R, int> && !std::is_void_v<R>) {
    // A bool handler that returns true gives 1, and a double result of 2.7 is cut to 2.
    return static_cast<int>((owner->*handler)(std::forward<A>(args)...));
  } else {
    (owner->*handler)(std::forward<A>(args)...);
    // Reached for void and for results without an implicit conversion to int, such as a pointer or
    // a scoped enum. The handler still ran; its result is dropped.
    return 0;
  }
}

// --- argument records ------------------------------------------------------

template <class T1>
class rTEventParam1 : public rEventParam {
public:
  // The cast to T1&& suits both kinds of argument: for T1 = int it gives int&&, which Store can
  // move from, and for T1 = int& it collapses to int&, whose address Store takes.
  explicit rTEventParam1(T1 a1) : p1(rTEventArg<T1>::Store(static_cast<T1&&>(a1))) {}
  // Returns a reference into the record for a by-value argument, or to the caller's object for a
  // reference argument. A write through it to a by-value argument changes what later readers of
  // this same record see.
  std::remove_reference_t<T1>& Get1() { return rTEventArg<T1>::Load(p1); }

  typename rTEventArg<T1>::Stored p1;
};

template <class T1, class T2>
class rTEventParam2 : public rEventParam {
public:
  rTEventParam2(T1 a1, T2 a2)
      : p1(rTEventArg<T1>::Store(static_cast<T1&&>(a1))), p2(rTEventArg<T2>::Store(static_cast<T2&&>(a2))) {}
  std::remove_reference_t<T1>& Get1() { return rTEventArg<T1>::Load(p1); }
  std::remove_reference_t<T2>& Get2() { return rTEventArg<T2>::Load(p2); }

  typename rTEventArg<T1>::Stored p1;
  typename rTEventArg<T2>::Stored p2;
};

template <class T1, class T2, class T3>
class rTEventParam3 : public rEventParam {
public:
  // Each argument picks its storage separately. With the types int, X&, bool and the arguments 3,
  // x, true, p1 holds 3, p2 holds the address of x and p3 holds true.
  rTEventParam3(T1 a1, T2 a2, T3 a3)
      : p1(rTEventArg<T1>::Store(static_cast<T1&&>(a1))),
        p2(rTEventArg<T2>::Store(static_cast<T2&&>(a2))),
        p3(rTEventArg<T3>::Store(static_cast<T3&&>(a3))) {}
  std::remove_reference_t<T1>& Get1() { return rTEventArg<T1>::Load(p1); }
  std::remove_reference_t<T2>& Get2() { return rTEventArg<T2>::Load(p2); }
  std::remove_reference_t<T3>& Get3() { return rTEventArg<T3>::Load(p3); }

  typename rTEventArg<T1>::Stored p1;
  typename rTEventArg<T2>::Stored p2;
  typename rTEventArg<T3>::Stored p3;
};

template <class T1, class T2, class T3, class T4>
class rTEventParam4 : public rEventParam {
public:
  rTEventParam4(T1 a1, T2 a2, T3 a3, T4 a4)
      : p1(rTEventArg<T1>::Store(static_cast<T1&&>(a1))),
        p2(rTEventArg<T2>::Store(static_cast<T2&&>(a2))),
        p3(rTEventArg<T3>::Store(static_cast<T3&&>(a3))),
        p4(rTEventArg<T4>::Store(static_cast<T4&&>(a4))) {}
  std::remove_reference_t<T1>& Get1() { return rTEventArg<T1>::Load(p1); }
  std::remove_reference_t<T2>& Get2() { return rTEventArg<T2>::Load(p2); }
  std::remove_reference_t<T3>& Get3() { return rTEventArg<T3>::Load(p3); }
  std::remove_reference_t<T4>& Get4() { return rTEventArg<T4>::Load(p4); }

  typename rTEventArg<T1>::Stored p1;
  typename rTEventArg<T2>::Stored p2;
  typename rTEventArg<T3>::Stored p3;
  typename rTEventArg<T4>::Stored p4;
};

// --- events ----------------------------------------------------------------

class rCmdEvent0 : public rCmdEvent {
public:
  // With no arguments there is no record, so null is passed and rConnection0 offers no typed
  // GetParam.
  void Signal() { rCmdEvent::Signal(nullptr); }
};

template <class T1>
class rTCmdEvent1 : public rCmdEvent {
public:
  using Param = rTEventParam1<T1>;
  // A by-value argument is constructed once in a1, then moved twice: into the record constructor's
  // parameter and from there into p1.
  void Signal(T1 a1) {
    Param record(static_cast<T1&&>(a1));
    // The qualification is needed because this class's Signal hides the base one. The record is
    // destroyed on return, so a handler that needs a value later must copy it.
    rCmdEvent::Signal(&record);
  }
};

template <class T1, class T2>
class rTCmdEvent2 : public rCmdEvent {
public:
  using Param = rTEventParam2<T1, T2>;
  void Signal(T1 a1, T2 a2) {
    // For the types rCommand* and bool the record keeps the pointer itself and the flag; the
    // command it points to is not copied.
    Param record(static_cast<T1&&>(a1), static_cast<T2&&>(a2));
    rCmdEvent::Signal(&record);
  }
};

template <class T1, class T2, class T3>
class rTCmdEvent3 : public rCmdEvent {
public:
  using Param = rTEventParam3<T1, T2, T3>;
  void Signal(T1 a1, T2 a2, T3 a3) {
    Param record(static_cast<T1&&>(a1), static_cast<T2&&>(a2), static_cast<T3&&>(a3));
    rCmdEvent::Signal(&record);
  }
};

template <class T1, class T2, class T3, class T4>
class rTCmdEvent4 : public rCmdEvent {
public:
  using Param = rTEventParam4<T1, T2, T3, T4>;
  void Signal(T1 a1, T2 a2, T3 a3, T4 a4) {
    Param record(static_cast<T1&&>(a1), static_cast<T2&&>(a2), static_cast<T3&&>(a3), static_cast<T4&&>(a4));
    rCmdEvent::Signal(&record);
  }
};

// --- connections that read the records --------------------------------------

class rConnection0 : public rConnection {
public:
  using rConnection::rConnection;
};

// rTConnectionN::GetParam answers the record being delivered, or null
// outside a Signal (or once the source died).
#define rTCONNECTION_GETPARAM(ParamType)                        \
  ParamType* GetParam() const {                                 \
    rEventSource* source = GetSource();                         \
    return source ? static_cast<ParamType*>(source->GetParam()) \
                  : nullptr;                                    \
  }

template <class T1>
class rTConnection1 : public rConnection {
public:
  using Param = rTEventParam1<T1>;
  using rConnection::rConnection;
  // The macro's static_cast trusts that the source is an event signalling rTEventParam1 with the
  // same T1. Code that constructs a connection without Connect must keep to that itself.
  rTCONNECTION_GETPARAM(Param)
};

template <class T1, class T2>
class rTConnection2 : public rConnection {
public:
  using Param = rTEventParam2<T1, T2>;
  using rConnection::rConnection;
  rTCONNECTION_GETPARAM(Param)
};

template <class T1, class T2, class T3>
class rTConnection3 : public rConnection {
public:
  using Param = rTEventParam3<T1, T2, T3>;
  using rConnection::rConnection;
  rTCONNECTION_GETPARAM(Param)
};

template <class T1, class T2, class T3, class T4>
class rTConnection4 : public rConnection {
public:
  using Param = rTEventParam4<T1, T2, T3, T4>;
  using rConnection::rConnection;
  rTCONNECTION_GETPARAM(Param)
};

#undef rTCONNECTION_GETPARAM

// --- connections that call a member of an owner ----------------------------
// R is the handler's result type; Dispatch answers it when it converts to int.

template <class O, class R = void>
class rTObjConnection0 : public rConnection0 {
public:
  using Handler = R (O::*)();
  // The parameters shadow the members of the same name, so owner(owner) sets the member from the
  // parameter.
  rTObjConnection0(rEventSource* source, O* owner, Handler handler, rEventClient* client)
      : rConnection0(source, client), owner(owner), handler(handler) {}
  // No record check here: null is the normal parameter for an event without arguments.
  int Dispatch() override {
    return rTCallHandler<R>(owner, handler);
  }

  // A plain pointer that this class neither deletes nor tests, so the owner must still exist
  // whenever Dispatch runs.
  O* owner;
  Handler handler;
};

template <class O, class T1, class R = void>
class rTObjConnection1 : public rTConnection1<T1> {
public:
  using Handler = R (O::*)(T1);
  rTObjConnection1(rEventSource* source, O* owner, Handler handler, rEventClient* client)
      : rTConnection1<T1>(source, client), owner(owner), handler(handler) {}
  int Dispatch() override {
    // GetParam comes from a base that depends on T1, so this-> is required for the name to be
    // found.
    auto* r = this->GetParam();
    // A Dispatch outside delivery has no arguments to pass, so it answers 0 without calling the
    // handler.
    if (!rASSERT(r)) return 0;
    return rTCallHandler<R>(owner, handler, r->Get1());
  }

  O* owner;
  Handler handler;
};

template <class O, class T1, class T2, class R = void>
class rTObjConnection2 : public rTConnection2<T1, T2> {
public:
  using Handler = R (O::*)(T1, T2);
  rTObjConnection2(rEventSource* source, O* owner, Handler handler, rEventClient* client)
      : rTConnection2<T1, T2>(source, client), owner(owner), handler(handler) {}
  int Dispatch() override {
    auto* r = this->GetParam();
    if (!rASSERT(r)) return 0;
    // The getters return lvalues, so a by-value handler parameter is copied from the record, not
    // moved. Later connections still find the value intact, and a by-value argument type must be
    // copyable.
    return rTCallHandler<R>(owner, handler, r->Get1(), r->Get2());
  }

  O* owner;
  Handler handler;
};

template <class O, class T1, class T2, class T3, class R = void>
class rTObjConnection3 : public rTConnection3<T1, T2, T3> {
public:
  using Handler = R (O::*)(T1, T2, T3);
  rTObjConnection3(rEventSource* source, O* owner, Handler handler, rEventClient* client)
      : rTConnection3<T1, T2, T3>(source, client), owner(owner), handler(handler) {}
  int Dispatch() override {
    auto* r = this->GetParam();
    if (!rASSERT(r)) return 0;
    return rTCallHandler<R>(owner, handler, r->Get1(), r->Get2(), r->Get3());
  }

  O* owner;
  Handler handler;
};

template <class O, class T1, class T2, class T3, class T4, class R = void>
class rTObjConnection4 : public rTConnection4<T1, T2, T3, T4> {
public:
  using Handler = R (O::*)(T1, T2, T3, T4);
  rTObjConnection4(rEventSource* source, O* owner, Handler handler, rEventClient* client)
      : rTConnection4<T1, T2, T3, T4>(source, client), owner(owner), handler(handler) {}
  int Dispatch() override {
    auto* r = this->GetParam();
    if (!rASSERT(r)) return 0;
    return rTCallHandler<R>(owner, handler, r->Get1(), r->Get2(), r->Get3(), r->Get4());
  }

  O* owner;
  Handler handler;
};

// --- Connect ---------------------------------------------------------------
// Subscribes owner's member to the event: the connection is made on the heap,
// owned by client (by the event when client is null), appended to the event's
// table, and returned. The handler's parameter types must be the event's.

template <class O, class R>
rTObjConnection0<O, R>* Connect(rCmdEvent0& event, std::type_identity_t<O>* owner, R (O::*handler)(),
                                rEventClient* client) {
  // O is deduced from the handler alone, since type_identity_t keeps owner out of deduction. A
  // member inherited from Base thus gives O = Base, and a Derived pointer passed as owner simply
  // converts.
  auto* c = new rTObjConnection0<O, R>(&event, owner, handler, client);
  event.AddConnection(c);
  return c;
}

// T1 is deduced from both the event and the handler and must agree exactly: a bool event rejects a
// handler taking int, although bool converts to int. A const member function does not match this
// handler type either.
template <class O, class R, class T1>
rTObjConnection1<O, T1, R>* Connect(rTCmdEvent1<T1>& event, std::type_identity_t<O>* owner, R (O::*handler)(T1),
                                    rEventClient* client) {
  // The connection class takes R last so that it can default to void, hence the different order
  // from Connect's own parameters.
  auto* c = new rTObjConnection1<O, T1, R>(&event, owner, handler, client);
  event.AddConnection(c);
  return c;
}

template <class O, class R, class T1, class T2>
rTObjConnection2<O, T1, T2, R>* Connect(rTCmdEvent2<T1, T2>& event, std::type_identity_t<O>* owner,
                                        R (O::*handler)(T1, T2), rEventClient* client) {
  auto* c = new rTObjConnection2<O, T1, T2, R>(&event, owner, handler, client);
  // Adding comes after construction, so the event receives a connection whose owner and handler
  // are already set.
  event.AddConnection(c);
  return c;
}

template <class O, class R, class T1, class T2, class T3>
rTObjConnection3<O, T1, T2, T3, R>* Connect(rTCmdEvent3<T1, T2, T3>& event, std::type_identity_t<O>* owner,
                                            R (O::*handler)(T1, T2, T3), rEventClient* client) {
  // Nothing looks for an earlier connection of the same member, so connecting it twice makes two
  // connections.
  auto* c = new rTObjConnection3<O, T1, T2, T3, R>(&event, owner, handler, client);
  event.AddConnection(c);
  return c;
}

template <class O, class R, class T1, class T2, class T3, class T4>
rTObjConnection4<O, T1, T2, T3, T4, R>* Connect(rTCmdEvent4<T1, T2, T3, T4>& event, std::type_identity_t<O>* owner,
                                                R (O::*handler)(T1, T2, T3, T4), rEventClient* client) {
  auto* c = new rTObjConnection4<O, T1, T2, T3, T4, R>(&event, owner, handler, client);
  event.AddConnection(c);
  return c;
}

// The same, for callers that hold the event by pointer.
template <class Event, class O, class Handler>
auto Connect(Event* event, O* owner, Handler handler, rEventClient* client)
    -> decltype(Connect(*event, owner, handler, client)) {
  // The event is dereferenced without a test and must not be null. The decltype return type
  // removes this overload when no reference form accepts the arguments, so the type rules above
  // apply here too.
  return Connect(*event, owner, handler, client);
}
