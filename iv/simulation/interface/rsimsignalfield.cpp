/*
 * Joins the signals of two components and carries the signal reference through copying, saving and
 * loading. The reference is either a live pointer or a stored Id, which the copy constructor and
 * ReadToken leave behind. Resolve looks the Id up in the owning component, so it has to run before
 * Match or Connect can succeed on such a field.
 */
#include "simulation/interface/rsimsignalfield.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/interface/rsiminterface.h"

rSimSignalField::rSimSignalField() = default;

rSimSignalField::rSimSignalField(const rSimSignalField& o) : rSimInterfaceField(o), busKind_(o.busKind_) {
  rASSERT(o.GetSection());
  rSimInterface* owner = o.GetOwner();
  // A live signal becomes an Id of the source's component, or 0 when there is no component, which
  // Resolve turns into null. A source that is itself unresolved hands its stored Id on unchanged.
  if (rSimSignal* s = o.GetSignal())
    rSetStoredTarget(signal_, owner ? owner->ConvertPointerPersistent(s) : rSmartTargetId::Value(0));
  else if (rHoldsStoredTarget(o.signal_))
    rSetStoredTarget(signal_, rGetStoredTarget(o.signal_));
}

rSimSignalField::~rSimSignalField() = default;

rSimSignal* rSimSignalField::GetSignal() const { return signal_.Get(); }

void rSimSignalField::SetSignal(rSimSignal* signal) { signal_ = signal; }

void rSimSignalField::Resolve() {
  if (!rASSERT(GetSection())) return;
  if (!rHoldsStoredTarget(signal_)) return;
  rSmartTargetId::Value id = rGetStoredTarget(signal_);
  rSimInterface* owner = GetOwner();
  // The cast gives null when the Id belongs to a behaviour that is no signal, so the field ends
  // without a signal rather than with a wrong one.
  rFunctionality* f = owner && id ? owner->ConvertPointerNative(id) : nullptr;
  signal_ = dynamic_cast<rSimSignal*>(f);
}

bool rSimSignalField::Match(rSimInterfaceField* other) {
  if (!other || typeid(*other) != typeid(*this)) return false;
  rSimSignal* a = GetSignal();
  rSimSignal* b = static_cast<rSimSignalField*>(other)->GetSignal();
  // The dynamic classes are compared, so a signal does not match one of a class derived from its
  // own.
  return a && b && typeid(*a) == typeid(*b);
}

bool rSimSignalField::Connect(rSimInterfaceField* other) {
  // A saved connection is restored without matching: the peer's kind is
  // tested here as well.
  if (!other || typeid(*other) != typeid(*this)) return false;
  auto* field = static_cast<rSimSignalField*>(other);
  rSimSignal* own = GetSignal();
  rSimSignal* peer = field->GetSignal();
  if (!own || !peer) return false;
  own->Connect(this, peer, field);
  return true;
}

bool rSimSignalField::UnConnect(rSimInterfaceField* other) {
  auto* field = dynamic_cast<rSimSignalField*>(other);
  rSimSignal* own = GetSignal();
  rSimSignal* peer = field ? field->GetSignal() : nullptr;
  if (own && peer) own->UnConnect(peer);
  return true;
}

rSimInterfaceField* rSimSignalField::Clone() { return new rSimSignalField(*this); }

rSimInterfaceField* rSimSignalField::ReferenceClone() {
  auto* copy = new rSimSignalField;
  copy->SetName(GetName());
  copy->busKind_ = busKind_;
  // The pointer itself is shared, so the copy needs no Resolve.
  copy->signal_ = GetSignal();
  return copy;
}

bool rSimSignalField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetSection())) return false;
  rSimInterface* owner = GetOwner();
  rSimSignal* signal = GetSignal();
  // Without a live signal the stored Id is written, so a field saved before Resolve keeps its
  // reference.
  unsigned long long id = signal && owner ? owner->ConvertPointerStream(signal) : rGetStoredTarget(signal_);
  *s << "Signal " << id << "\n";
  if (busKind_ == Begin) *s << "BusConnection BEGIN\n";
  if (busKind_ == End) *s << "BusConnection END\n";
  return s->Assert();
}

bool rSimSignalField::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Signal:BusConnection:")) {
    case 1: {
      long long id = 0;
      if (!s->ReadInt(id)) return false;
      // No behaviour has a negative id: such an id names none (kept as 0,
      // which the unsigned store writes back readably).
      rSetStoredTarget(signal_, rSmartTargetId::Value(id < 0 ? 0 : id));
      return s->Assert();
    }
    case 2: {
      rString word;
      if (!s->ReadWord(word)) return false;
      int kind = word.Lower().KeyIndex("normal:begin:end");
      // KeyIndex counts from 1 and the enum from 0: "BEGIN" is word 2 and is kept as Begin, 1.
      busKind_ = kind > 0 ? kind - 1 : Normal;
      return s->Assert();
    }
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}
