#pragma once
// rSimSignal: the untyped base of every signal. A signal is a behaviour of a
// component and at the same time its own trigger event in the engine.
//
// Signals of different components are joined by the components' interfaces
// (signal fields). All signals joined directly or indirectly share one
// counted data object (rSimSignalData), which holds the value (typed
// signals, rtsimsignal.h) and an invocation number. A join is either a bus
// link (next/previous neighbours, made by fields of the kinds begin and end)
// or a normal link (entered on both sides).
//
// When a typed signal gets a new value it schedules its trigger at the head
// of the engine's queue, at the current time. When the engine runs it, the
// signal triggers: the bus neighbours (forward, then backward unless the
// bus is a ring), then everything reached over normal links, and every
// signal visited tells its listeners (ProcessSignal). Each signal of the
// group is visited once per trigger, so each listener is told once per
// change; a signal reached over normal links is told before the one that
// led to it, and the triggering signal last.
//
// Values are run-time state only: the block of a signal holds the behaviour
// lines and its listeners ("Connections"), never a value.
#include <cstdint>

#include "foundation/rsmarttarget.h"
#include "rt/rtpointervariable.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartlist.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/functionality/rfunctionality.h"

class rSimSignalField;

class rSimSignal : public rFunctionality, public rSimBaseEvent {
public:
  // The data shared by a group of joined signals. Typed signals derive
  // their value-holding data from it.
  class rSimSignalData : public rReferenceObject {
  public:
    rSimSignalData() = default;
    ~rSimSignalData() override = default;
    std::int32_t invocation = 0;
  };

  using SignalTable = rTQTable<rSimSignal*>;

  // No data, no neighbours, no links, no listeners; "Connections" is
  // registered.
  rSimSignal();
  // Behaviour base copied; no data, neighbours or links; the listeners of
  // the source that still exist and belong to its component, by name, so
  // that a copied component's signal tells the copied listeners.
  rSimSignal(const rSimSignal& o);
  // Drops a pending trigger, then lets go of links, listeners and data.
  ~rSimSignal() override;

  using rFunctionality::GetFlags;

  // --- virtual operations added by the signal, in slot order ---
  // A new data object of the signal's type (count 0; the caller takes the
  // first reference).
  virtual rSimSignalData* NewData();
  // Joins this signal to other, as the own interface field asks: a bus link
  // when the own field's kind is begin or end and differs from the other
  // field's, a normal link otherwise. Both sides then share other's data.
  virtual void Connect(rSimSignalField* ownField, rSimSignal* other, rSimSignalField* otherField);
  // Undoes the join with other; the side of this signal keeps the value, the
  // separated side starts from a new data object.
  virtual void UnConnect(rSimSignal* other);
  // The engine's callback: Trigger, and the engine goes on.
  bool Process() override;

  // --- behaviour overrides ---
  rFunctionality* Clone() override;
  void Resolve() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  // Tells every listener that still exists, in list order.
  void ProcessSignal(rSimSignal* ignored) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- the trigger ---
  // Queues the trigger at the head of the engine's queue at the current
  // time; a signal that was never opened does not schedule, and a pending
  // trigger stays where it is.
  void ScheduleTrigger();
  void Trigger();
  void ProcessNormalSignal(rSimSignal* s);
  // The shared invocation number; rSmartPtrException without data.
  int GetCurrentInvocation() const;
  // reset: 0; else one more, 2147483647 being followed by 0.
  void AssignNewInvocation(bool reset);
  static bool IsCyclic(rSimSignal* candidate, const SignalTable& table);
  // Gives data to s's group over normal links (table: the current path).
  static void AssignSignalData(rSimSignal* s, rSimSignalData* data, SignalTable& table);
  // This signal and everything joined to it take other's data.
  void MergeData(rSimSignal* other);
  // Separates the side of other from this signal's data.
  void SplitData(rSimSignal* other);

  // --- listeners ---
  // Replaces the first entry of oldListener by newListener; false when it
  // is not listed.
  bool ChangeSignal(rFunctionality* oldListener, rFunctionality* newListener);
  // Removes the first entry of listener: its index, negative when absent.
  int RemoveSignal(rFunctionality* listener);
  // Appends a listener (the property sheet and code that wires signals).
  void AddSignalListener(rFunctionality* listener);
  int ListenerCount() const { return listeners_.Count(); }
  rFunctionality* GetListener(int i) const { return listeners_[i].Get(); }
  rTPointerListVariable<rFunctionality>* GetConnectionsVariable() { return &connections_; }

  // --- links ---
  rSimSignalData* GetData() const { return data_.Get(); }
  void SetData(rSimSignalData* data) { data_ = data; }
  rSimSignal* GetNext() const { return next_.Get(); }
  rSimSignal* GetPrevious() const { return previous_.Get(); }
  int NormalLinkCount() const { return links_.Count(); }
  rSimSignal* GetNormalLink(int i) const { return links_[i].Get(); }
  std::int32_t GetLastInvocation() const { return lastInvocation_; }

private:
  void RemoveLink(rSimSignal* other);

  rTSmartRefPtr<rSimSignalData> data_;
  rTSmartPtr<rSimSignal> next_;
  rTSmartPtr<rSimSignal> previous_;
  rTSmartList<rSimSignal> links_;
  std::int32_t lastInvocation_ = 0;
  rTSmartList<rFunctionality> listeners_;
  rTPointerListVariable<rFunctionality> connections_;
};
