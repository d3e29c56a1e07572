// The signal map template, its instances and their entries in the behaviour
// factory's table.
#include "simulation/functionality/rsimsignalmap.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/resource/rsimtokens.h"

namespace {

// Set on all three variables of the map; rsimsignal.cpp uses the same value to keep a variable out
// of the parameter tabs.
constexpr unsigned kSignalNotListed = 512;

// Left undefined on purpose of use: a value type without a specialization below cannot be compiled
// into a map, since GetTypeName needs its name.
template <class T>
struct MapName;
template <> struct MapName<bool> { static constexpr const char* value = "rSimBoolSignalMap"; };
template <> struct MapName<double> { static constexpr const char* value = "rSimDoubleSignalMap"; };
template <> struct MapName<rString> { static constexpr const char* value = "rSimStringSignalMap"; };

// A whole word of decimal digits (with an optional sign); false otherwise.
bool ParseDecimal(const rString& text, long long& value) {
  const char* s = text.c_str();
  if (!s || !*s) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno only and does not clear it, so an earlier error would
  // otherwise count against this word.
  errno = 0;
  value = std::strtoll(s, &end, 10);
  // The end must be the terminator: "12" gives 12, while "12x" stops at the x and is refused, as
  // is a lone "-", where no digit was read.
  return errno == 0 && end && *end == '\0';
}

// Bad input from a file is reported where the reader's messages go, and
// the reader goes on with the next entry.
void Refuse(rStream* s, const rString& text) { rSimTokens::MessagesOf(s)->AddError(text); }

}  // namespace

// --- construction ---

template <class T>
rTSimSignalMap<T>::rTSimSignalMap()
    : portCount_("PortCount"),
      listenersVar_("Listeners", &listeners_),
      signalMap_("SignalMap", this),
      signalResolver_(nullptr) {
  listenersVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  portCount_.SetFlag(kSignalNotListed);
  AddVariable(&portCount_);
  Connect(portCount_.changeEvent, this, &rTSimSignalMap::OnPortCountChanged, &changeClient_);
  listenersVar_.SetFlag(kSignalNotListed);
  AddVariable(&listenersVar_);
  signalMap_.SetFlag(kSignalNotListed);
  AddVariable(&signalMap_);
}

template <class T>
rTSimSignalMap<T>::rTSimSignalMap(const rTSimSignalMap& o)
    : rSimSignalMap(o),
      portCount_("PortCount"),
      listenersVar_("Listeners", &listeners_),
      signalMap_("SignalMap", this),
      signalResolver_(nullptr) {
  auto& source = const_cast<rTSimSignalMap&>(o);
  listenersVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  listenersVar_.SetFlag(kSignalNotListed);
  AddVariable(&listenersVar_);
  listenersVar_.CopyFromPtrListVar(&source.listenersVar_);
  signalMap_.SetFlag(kSignalNotListed);
  AddVariable(&signalMap_);
  *static_cast<int*>(portCount_.GetPtr()) = o.portCount_.GetValue();
  portCount_.SetFlag(kSignalNotListed);
  // The count was written straight into the variable's storage above, which does not run
  // OnPortCountChanged. The port table is instead taken over entry by entry at the end.
  Connect(portCount_.changeEvent, this, &rTSimSignalMap::OnPortCountChanged, &changeClient_);
  AddVariable(&portCount_);

  // Each copied port variable gets the source map's name in front: map "M" and variable "P" give
  // "M::P", and an unnamed map gives "::P".
  const rString prefix = rString(o.GetName() ? o.GetName() : "") + "::";
  for (int f = 0; f < o.signals_.Count(); ++f) {
    // The signal goes over as its Id, which Resolve finds again in the
    // copy's component; a source field still waiting for Resolve passes its
    // stored Id on.
    rSmartTargetId::Value id = 0;
    if (rSimSignal* s = o.signals_[f].Get())
      id = ConvertPointerPersistent(s);
    else
      id = rGetStoredTarget(o.signals_[f]);
    signals_.Add(rTSmartPtr<rSimSignal>());
    rSetStoredTarget(signals_[signals_.Count() - 1], id);
    auto* port = new rTLimitVariable<int>((prefix + o.fieldPorts_[f]->GetName()).c_str(), o.fieldPorts_[f]->GetMin(),
                                          o.fieldPorts_[f]->GetMax());
    fieldPorts_.Add(port);
    port->SetValue(o.fieldPorts_[f]->GetValue());
  }
  // Fields were added in the source's order, so the field numbers in this table hold for the copy
  // unchanged.
  for (int p = 0; p < o.ports_.Count(); ++p) ports_.Add(o.ports_[p]);
}

template <class T>
rTSimSignalMap<T>::~rTSimSignalMap() {
  // Disconnected first, so that no change of the port count reaches a map being taken apart.
  changeClient_.DisconnectAll();
  // The list holds plain pointers that the map owns; RemoveField is the other place that deletes
  // them.
  for (int f = 0; f < fieldPorts_.Count(); ++f) delete fieldPorts_[f];
  fieldPorts_.Clear();
}

template <class T>
const char* rTSimSignalMap<T>::GetTypeName() const {
  return MapName<T>::value;
}

template <class T>
rFunctionality* rTSimSignalMap<T>::Clone() {
  return new rTSimSignalMap(*this);
}

// --- lifecycle ---

template <class T>
void rTSimSignalMap<T>::Resolve() {
  rFunctionality::Resolve();
  for (int f = 0; f < signals_.Count(); ++f) {
    // Every field is found again by the Id it stores; one that stores none
    // (a live signal, or nothing) is left without a signal.
    rSmartTargetId::Value id = rGetStoredTarget(signals_[f]);
    // Id 0 or a map without a component gives no target, and a target that is not a signal becomes
    // null in the cast. The field itself stays, so the field numbers in ports_ remain valid.
    rFunctionality* target = id && GetResource() ? ConvertPointerNative(id) : nullptr;
    signals_[f] = dynamic_cast<rSimSignal*>(target);
  }
  listenersVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  listenersVar_.Validate();
  signalResolver_.SetResolver(GetFunctionalityResolver());
}

template <class T>
void rTSimSignalMap<T>::Finalize() {
  // An unnamed map stays unnamed: the base's naming does not run.
  if (const char* name = GetName()) {
    // SetName gets a copy because the pointer from GetName may refer to the very text being
    // replaced.
    rString copy(name);
    SetName(copy.c_str());
  }
  // Fields made while the table was shorter still have a lower upper limit, so all are set to the
  // final one: 8 ports allow -1 to 7, where -1 means no port.
  const int last = ports_.Count() - 1;
  for (int f = 0; f < fieldPorts_.Count(); ++f) {
    fieldPorts_[f]->SetMin(-1);
    fieldPorts_[f]->SetMax(last);
  }
}

template <class T>
void rTSimSignalMap<T>::ProcessSignal(rSimSignal* signal) {
  for (int i = 0; i < listeners_.Count(); ++i) {
    rFunctionality* f = listeners_[i].Get();
    // The signal is passed on as it came, and only to listeners that still exist and are switched
    // on.
    if (f && f->TestFlag(FlagOn)) f->ProcessSignal(signal);
  }
}

// --- ports and fields ---

template <class T>
void rTSimSignalMap<T>::OnPortCountChanged(rVariable*) {
  PortCountChanged(portCount_.GetValue());
}

template <class T>
bool rTSimSignalMap<T>::PortCountChanged(int n) {
  // The budget is tested only when the table would grow; a refusal returns false and leaves the
  // table untouched.
  if (n > ports_.Count() && !rSimTokens::FitsTableBudget(n, sizeof(int))) return false;
  // Ports are never removed: a lower count leaves the table as it is.
  if (n <= ports_.Count()) return true;
  // New ports start at -1, meaning unassigned: going from 3 to 5 adds two such entries.
  ports_.Reserve(n);
  while (ports_.Count() < n) ports_.Add(-1);
  return true;
}

template <class T>
int rTSimSignalMap<T>::NewField(int port, const char* name) {
  // The port must already be in the table: AddField grows it first, and the entry is written below
  // without a range test.
  auto* variable = new rTLimitVariable<int>(name, -1, ports_.Count() - 1);
  fieldPorts_.Add(variable);
  variable->SetValue(port);
  // fieldPorts_ and signals_ run in parallel, one entry each per field, so both must grow
  // together. With two fields present and port 5, the new field is 2 and ports_[5] becomes 2.
  signals_.Add(rTSmartPtr<rSimSignal>());
  const int field = fieldPorts_.Count() - 1;
  ports_[port] = field;
  return field;
}

template <class T>
int rTSimSignalMap<T>::AddField(int port) {
  // The sum is made in long long so that the highest int port does not overflow. Callers get -1
  // for a refused port and no field is made.
  if (!rASSERT(port >= 0 && rSimTokens::FitsTableBudget(port + 1LL, sizeof(int)))) return -1;
  if (port >= ports_.Count()) {
    PortCountChanged(port + 1);
    *static_cast<int*>(portCount_.GetPtr()) = portCount_.GetValue() + 1;
  }
  return NewField(port, nullptr);
}

template <class T>
void rTSimSignalMap<T>::SetFieldPort(int field, int port) {
  if (!rASSERT(field >= 0 && field < fieldPorts_.Count())) return;
  if (!rASSERT(port >= 0 && port < ports_.Count())) return;
  const int old = fieldPorts_[field]->GetValue();
  // The old port is freed before the new one is entered. Moving field 1 from port 2 to 4 leaves
  // ports_[2] at -1 and ports_[4] at 1; were the order reversed, setting a field to the port it
  // already has would clear its entry.
  if (old >= 0 && old < ports_.Count()) ports_[old] = -1;
  fieldPorts_[field]->SetValue(port);
  ports_[port] = field;
}

template <class T>
void rTSimSignalMap<T>::RemoveField(int field) {
  if (!rASSERT(field >= 0 && field < fieldPorts_.Count())) return;
  // Read before the variable is deleted below.
  const int port = fieldPorts_[field]->GetValue();
  if (port >= 0 && port < ports_.Count()) ports_[port] = -1;
  // Later fields move down by one in both lists, so the table must follow. With fields 0, 1 and 2
  // on ports 3, 5 and 6, removing field 1 sets ports_[5] to -1 and lowers ports_[6] from 2 to 1.
  for (int p = 0; p < ports_.Count(); ++p)
    if (ports_[p] > field) --ports_[p];
  delete fieldPorts_[field];
  fieldPorts_.RemoveAt(field);
  signals_.RemoveAt(field);
  // The table keeps its vacated slot constructed: let it go of its target.
  signals_[signals_.Count()] = nullptr;
}

template <class T>
int rTSimSignalMap<T>::FindSignalField(rSimSignal* signal) {
  for (int f = 0; f < signals_.Count(); ++f)
    if (signals_[f].Get() == signal) return f;
  return -1;
}

template <class T>
int rTSimSignalMap<T>::GetSignalPort(rSimSignal* signal) {
  // Without this test a null signal would match the first field that has no signal and return that
  // field's port.
  if (!signal) return -1;
  const int field = FindSignalField(signal);
  return field < 0 ? -1 : fieldPorts_[field]->GetValue();
}

template <class T>
rSimSignal* rTSimSignalMap<T>::GetPortSignal(int port, rString& error) {
  // Cleared first, so a null result with an empty error means an assigned port whose field has no
  // signal at present.
  error = rString();
  if (port < 0 || port >= ports_.Count() || ports_[port] < 0) {
    error = rxlt("Unassigned port");
    return nullptr;
  }
  const int field = ports_[port];
  if (!rASSERT(field < signals_.Count())) return nullptr;
  return signals_[field].Get();
}

template <class T>
void rTSimSignalMap<T>::SetPortValue(int port, T value) {
  rString error;
  // Nothing happens when the port is unassigned or its signal is of another class; the error text
  // is dropped.
  if (auto* signal = dynamic_cast<Signal*>(GetPortSignal(port, error))) signal->SetAndTrigger(value);
}

// --- token format ---

template <class T>
bool rTSimSignalMap<T>::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "MaxPorts " << ports_.Count() << "\n";
  // The port count is written ahead of the fields, so that on reading in this order the table has
  // its full length before AddField runs.
  if (signals_.Count() > 0) {
    *s << "Fields\n{\n";
    for (int f = 0; f < signals_.Count(); ++f) {
      rSimSignal* signal = signals_[f].Get();
      // Fields without a live signal are left out, so numbers may close up on reading: with field
      // 1 of three empty, field 2 comes back as field 1.
      if (!signal) continue;
      *s << "Signal " << fieldPorts_[f]->GetValue() << " " << signal->GetId() << "\n";
    }
    *s << "}\n";
  }
  *s << "Listeners ";
  listenersVar_.WriteValue(s);
  *s << "\n";
  return s->Assert();
}

template <class T>
bool rTSimSignalMap<T>::ReadFields(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  // Entries "Signal <port> <id>": whole words, the keyword is not checked.
  rStringToken word(rStringToken::DefaultWhiteSpace);
  while (block.Next(word)) {
    // The port is taken as a word, so that a malformed one costs only its own entry. An unreadable
    // Id puts the stream in error and ends the whole block.
    rString portText;
    long long id = 0;
    if (!s->ReadWord(portText)) return false;
    *s >> id;
    if (!s->Assert()) return false;
    long long port = 0;
    if (!ParseDecimal(portText, port) || port < 0) {
      Refuse(s, rxlt("Signal map port out of range: %1 (line %2)", portText.c_str(),
                     Format("%d", s->GetLine()).c_str()));
      continue;
    }
    // The port indexes the port table, which grows to hold it (port + 1
    // entries; the first test keeps the sum from overflowing).
    if (!rSimTokens::FitsTableBudget(port, sizeof(int)) || !rSimTokens::FitsTableBudget(port + 1, sizeof(int))) {
      Refuse(s, rxlt("Signal map port %1 is refused: its port table would take more than %2 MiB (line %3)",
                     portText.c_str(), Format("%d", int(rSimTokens::kTableBudget >> 20)).c_str(),
                     Format("%d", s->GetLine()).c_str()));
      continue;
    }
    // AddField repeats the tests made above, so the field it returns can be used as an index.
    const int field = AddField(int(port));
    // Only the Id is kept here; Resolve turns it into the signal. Zero and negative Ids are stored
    // as 0, which Resolve takes as no target.
    rSetStoredTarget(signals_[field], rSmartTargetId::Value(id > 0 ? id : 0));
  }
  // Refused entries do not make the result false; only a stream error or an unclosed block does.
  return block.IsClosed() && s->Assert();
}

template <class T>
bool rTSimSignalMap<T>::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("MaxPorts:Fields:Listeners", ':')) {
    case 1: {
      long long n = 0;
      *s >> n;
      if (!s->Assert()) return false;
      // A count below the table's length (a negative one too) leaves the
      // table as it is and is kept as the count.
      if (n < INT_MIN) {
        Refuse(s, rxlt("Signal map port count out of range: %1 (line %2)", Format("%lld", n).c_str(),
                       Format("%d", s->GetLine()).c_str()));
        // True although the count was refused: the token has been consumed, and false would end
        // the reading.
        return true;
      }
      if (n > 0 && !rSimTokens::FitsTableBudget(n, sizeof(int))) {
        Refuse(s, rxlt("Signal map port count %1 is refused: its port table would take more than %2 MiB (line %3)",
                       Format("%lld", n).c_str(), Format("%d", int(rSimTokens::kTableBudget >> 20)).c_str(),
                       Format("%d", s->GetLine()).c_str()));
        return true;
      }
      // The table is grown by a direct call, since the raw write below does not raise the change
      // event. A count of 3 with 8 ports present leaves the 8 and stores 3.
      PortCountChanged(int(n));
      *static_cast<int*>(portCount_.GetPtr()) = int(n);
      return true;
    }
    case 2:
      return ReadFields(s);
    case 3: {
      // Listeners not found while reading get another chance when Resolve validates the list.
      bool ok = listenersVar_.ReadValue(s);
      return ok && s->Assert();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}

// The member bodies are in this source file, so other files can link only against the value types
// instantiated here. A further type needs a line here and a MapName entry.
template class rTSimSignalMap<bool>;
template class rTSimSignalMap<double>;
template class rTSimSignalMap<rString>;
