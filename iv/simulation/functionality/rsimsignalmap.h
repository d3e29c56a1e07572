#pragma once
// Signal maps: a behaviour that gathers typed signals of its component under
// numbered ports (0 to port count - 1) and passes their changes on to a list
// of listening behaviours. Each field names one signal and holds at most one
// port; each port entry names the field that holds it (-1: free).
//
// A behaviour that listens to a map puts the map in its own place in the
// listener list of every field signal (rSimSignal::ChangeSignal) and enters
// itself in the map's "Listeners"; on a change it asks the map which port the
// signal belongs to (GetSignalPort) and sets outputs by port (SetPortValue).
//
// | class                    | type name             | field signals         |
// | rTSimSignalMap<bool>     | "rSimBoolSignalMap"   | rTSimSignal<bool>     |
// | rTSimSignalMap<double>   | "rSimDoubleSignalMap" | rTSimSignal<double>   |
// | rTSimSignalMap<rString>  | "rSimStringSignalMap" | rTSimSignal<rString>  |
//
// The block after the behaviour lines:
//
//   MaxPorts 4
//   Fields
//   {
//   Signal 0 12        (port, Id of the signal behaviour)
//   Signal 2 15
//   }
//   Listeners { "Executor" }
//
// A port read from a file is an index into the port table: a negative port,
// or one whose port table would not fit the readers' table budget
// (rSimTokens::kTableBudget), is refused with a message on the stream's
// message context and its line skipped, and so is a negative "MaxPorts" or
// one beyond that budget. A port count set through "PortCount" beyond the
// budget leaves the table as it is.
#include "rt/rtpointervariable.h"
#include "rt/rtptrresolver.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartlist.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rtsimsignal.h"

class rSimSignalMap : public rFunctionality {
public:
  rSimSignalMap() = default;
  rSimSignalMap(const rSimSignalMap& o) : rFunctionality(o) {}
  ~rSimSignalMap() override = default;

  // None of these checks its index: callers pass a field below
  // GetFieldCount() and, to SetFieldPort, a port below GetPortCount() that
  // no other field holds.
  virtual int GetPortCount() const = 0;
  virtual int GetFieldCount() const = 0;
  virtual int GetFieldPort(int field) const = 0;
  virtual void SetFieldPort(int field, int port) = 0;
  virtual rTSmartPtr<rSimSignal>* GetFieldSignal(int field) = 0;
  virtual int AddField(int port) = 0;
  virtual void RemoveField(int field) = 0;
  virtual rPointerResolver* GetSignalResolver() = 0;
};

template <class T>
class rTSimSignalMap : public rSimSignalMap {
public:
  using Signal = rTSimSignal<T>;
  using ListenerList = rTSmartList<rFunctionality, rFunctionality, rFunctionality>;

  // No ports, no fields; "PortCount" (0), "Listeners" and "SignalMap"
  // registered in that order.
  rTSimSignalMap();
  // The source's ports and fields; the field signals are held as their Ids
  // until Resolve finds them in the copy's component; the listeners by name.
  // Variables in the order Listeners, SignalMap, PortCount.
  rTSimSignalMap(const rTSimSignalMap& o);
  ~rTSimSignalMap() override;

  const char* GetTypeName() const override;
  rFunctionality* Clone() override;
  void Resolve() override;
  // Fits the limits of the field port variables to the port count; an
  // unnamed map stays unnamed.
  void Finalize() override;
  // Passes the signal to every listener that is on, in list order.
  void ProcessSignal(rSimSignal* signal) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  int GetPortCount() const override { return ports_.Count(); }
  int GetFieldCount() const override { return signals_.Count(); }
  int GetFieldPort(int field) const override { return fieldPorts_[field]->GetValue(); }
  void SetFieldPort(int field, int port) override;
  rTSmartPtr<rSimSignal>* GetFieldSignal(int field) override { return &signals_[field]; }
  int AddField(int port) override;
  void RemoveField(int field) override;
  rPointerResolver* GetSignalResolver() override { return &signalResolver_; }

  // The first field whose signal is signal; -1 when none.
  int FindSignalField(rSimSignal* signal);
  // The port of the field that holds signal; -1 for none.
  int GetSignalPort(rSimSignal* signal);
  // The signal on port; null with error "Unassigned port" for a port outside
  // the table or a free one, null without error when the field has none.
  rSimSignal* GetPortSignal(int port, rString& error);
  // SetAndTrigger on the port's signal; nothing when there is none.
  void SetPortValue(int port, T value);

  // The field's port variable (its limits are fitted by Finalize).
  rTLimitVariable<int>* GetFieldPortVariable(int field) { return fieldPorts_[field]; }
  rTVariable<int>* GetPortCountVariable() { return &portCount_; }
  ListenerList* GetListeners() { return &listeners_; }
  rPointerListVariable* GetListenersVariable() { return &listenersVar_; }

private:
  void OnPortCountChanged(rVariable*);
  // Grows the port table to n free entries; false (nothing changes) for n
  // whose table would not fit rSimTokens::kTableBudget.
  bool PortCountChanged(int n);
  int NewField(int port, const char* name);
  bool ReadFields(rStream* s);

  rTQTable<rTSmartPtr<rSimSignal>> signals_;
  rTQTable<rTLimitVariable<int>*> fieldPorts_;  // owned
  rTVariable<int> portCount_;
  rTQTable<int> ports_;
  ListenerList listeners_;
  rTPointerListVariable<rFunctionality, ListenerList, rFunctionality> listenersVar_;
  rTReferenceVariable<rSimSignalMap> signalMap_;
  rEventClient changeClient_;
  rTFilterPtrResolver<Signal, rFunctionality> signalResolver_;
};

using rSimBoolSignalMap = rTSimSignalMap<bool>;
using rSimDoubleSignalMap = rTSimSignalMap<double>;
using rSimStringSignalMap = rTSimSignalMap<rString>;

extern template class rTSimSignalMap<bool>;
extern template class rTSimSignalMap<double>;
extern template class rTSimSignalMap<rString>;
