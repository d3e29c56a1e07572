#pragma once
// rSimSignalField: the interface field that joins two signals of two
// components. It names its signal (held as the signal's Id, in a placeholder
// target, from reading or copying until Resolve) and a bus kind: a field of
// kind begin or end joined to a field of another kind makes a bus link,
// everything else a normal link (rSimSignal::Connect).
//
// Keys: "Signal <Id>" and "BusConnection BEGIN" / "BusConnection END" (the
// word compared without regard to case with normal, begin and end, any other
// word reading as normal; nothing is written for normal). Dynamic sections
// carry signal fields: a reference clone names the same live signal.
#include "rt/rtsmartptr.h"
#include "simulation/interface/rsiminterfacefield.h"

class rSimSignal;

class rSimSignalField : public rSimInterfaceField {
public:
  enum BusKind { Normal = 0, Begin = 1, End = 2 };

  rSimSignalField();
  // The signal is taken as its Id, found again by Resolve in the copy's
  // component; the bus kind is copied.
  rSimSignalField(const rSimSignalField& o);
  ~rSimSignalField() override;

  int GetType() const override { return SignalKind; }
  void Resolve() override;
  // Both are signal fields with live signals of exactly one class.
  bool Match(rSimInterfaceField* other) override;
  // The own signal's Connect with the other field's signal; false when
  // either signal is missing or other is no signal field.
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  // The own signal's UnConnect with the other field's signal; always true.
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  rSimInterfaceField* ReferenceClone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  rSimSignal* GetSignal() const;
  void SetSignal(rSimSignal* signal);
  rTSmartPtr<rSimSignal>& GetSignalPointer() { return signal_; }
  int GetBusKind() const { return busKind_; }
  void SetBusKind(int kind) { busKind_ = kind; }

private:
  rTSmartPtr<rSimSignal> signal_;
  int busKind_ = Normal;
};
