#include "simulation/interface/rsimsignalfield.h"

#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsmarttargetid.h"

rSimSignalField::rSimSignalField(const rSimSignalField& o) : rSimInterfaceField(o), busKind_(o.busKind_) {
  if (rSimSignal* s = o.GetSignal())
    rSetStoredTarget(signal_, s->ConvertPointerPersistent(s));
  else if (rHoldsStoredTarget(o.signal_))
    rSetStoredTarget(signal_, rGetStoredTarget(o.signal_));
}

rSimSignalField::~rSimSignalField() = default;

rSimSignal* rSimSignalField::GetSignal() const { return signal_.Get(); }

void rSimSignalField::SetSignal(rSimSignal* signal) { signal_ = signal; }

bool rSimSignalField::Match(rSimInterfaceField* other) {
  auto* field = dynamic_cast<rSimSignalField*>(other);
  if (!field) return false;
  rSimSignal* a = GetSignal();
  rSimSignal* b = field->GetSignal();
  return a && b && typeid(*a) == typeid(*b);
}

bool rSimSignalField::Connect(rSimInterfaceField* other) {
  auto* field = dynamic_cast<rSimSignalField*>(other);
  rSimSignal* own = GetSignal();
  rSimSignal* peer = field ? field->GetSignal() : nullptr;
  if (!own || !peer) return false;
  own->Connect(this, peer, field);
  return true;
}

bool rSimSignalField::UnConnect(rSimInterfaceField* other) {
  auto* field = dynamic_cast<rSimSignalField*>(other);
  rSimSignal* own = GetSignal();
  rSimSignal* peer = field ? field->GetSignal() : nullptr;
  if (!own || !peer) return false;
  own->UnConnect(peer);
  return true;
}

void rSimSignalField::Resolve(rFunctionality* owner) {
  if (!rHoldsStoredTarget(signal_)) return;
  rSmartTargetId::Value id = rGetStoredTarget(signal_);
  rFunctionality* f = owner && id ? owner->ConvertPointerNative(id) : nullptr;
  signal_ = dynamic_cast<rSimSignal*>(f);
}

bool rSimSignalField::ReadToken(rStream* s, const rString& key) {
  switch (key.KeyIndex("Signal:BusConnection:")) {
    case 1: {
      long long id = 0;
      *s >> id;
      if (!s->Assert()) return false;
      if (id < 0) return false;
      rSetStoredTarget(signal_, rSmartTargetId::Value(id));
      return true;
    }
    case 2: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      rString lower = word;
      lower.ToLower();
      int kind = lower.KeyIndex("normal:begin:end:");
      if (kind < 1) return false;
      busKind_ = kind - 1;
      return true;
    }
    default:
      return false;
  }
}

bool rSimSignalField::WriteContent(rStream* s, rFunctionality* owner) {
  rSimSignal* signal = GetSignal();
  rSmartTargetId::Value id = signal && owner ? owner->ConvertPointerPersistent(signal) : rGetStoredTarget(signal_);
  *s << "Signal " << (unsigned long long)id << "\n";
  if (busKind_ == Begin) *s << "BusConnection BEGIN\n";
  if (busKind_ == End) *s << "BusConnection END\n";
  return s->Assert();
}
