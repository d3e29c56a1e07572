#pragma once
// rSimSignalField: the interface field that joins two signals of two
// components. It names its signal (held as the signal's Id, in a placeholder
// target, from reading or copying until Resolve) and a bus kind: a field of
// kind begin or end joined to a field of another kind makes a bus link,
// everything else a normal link (rSimSignal::Connect).
//
// Keys: "Signal <Id>" and "BusConnection BEGIN" / "BusConnection END" (the
// word compared without regard to case with normal, begin and end; nothing
// is written for normal).
#include "rt/rtsmartptr.h"
#include "simulation/interface/rsiminterface.h"

class rFunctionality;
class rSimSignal;
class rStream;
class rString;

class rSimSignalField : public rSimInterfaceField {
public:
  enum BusKind { Normal = 0, Begin = 1, End = 2 };

  rSimSignalField() = default;
  // The signal is taken as its Id, found again by Resolve in the copy's
  // component; the bus kind is copied.
  rSimSignalField(const rSimSignalField& o);
  rSimSignalField& operator=(const rSimSignalField&) = delete;
  ~rSimSignalField() override;

  // Both are signal fields with live signals of exactly one class.
  virtual bool Match(rSimInterfaceField* other);
  // The own signal's Connect with the other field's signal; false when
  // either signal is missing or other is no signal field.
  virtual bool Connect(rSimInterfaceField* other);
  // The own signal's UnConnect with the other field's signal.
  using rSimInterfaceField::UnConnect;
  virtual bool UnConnect(rSimInterfaceField* other);

  rSimSignal* GetSignal() const;
  void SetSignal(rSimSignal* signal);
  rTSmartPtr<rSimSignal>& GetSignalPointer() { return signal_; }
  int GetBusKind() const { return busKind_; }
  void SetBusKind(int kind) { busKind_ = kind; }

  // A stored Id becomes the signal with that Id in owner's component.
  void Resolve(rFunctionality* owner);
  // "Signal" and "BusConnection"; false for any other key or a bad value.
  bool ReadToken(rStream* s, const rString& key);
  // The keys, the signal as its Id in owner's component.
  bool WriteContent(rStream* s, rFunctionality* owner);

private:
  rTSmartPtr<rSimSignal> signal_;
  int busKind_ = Normal;
};
