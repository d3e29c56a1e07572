#pragma once
// rSimWexField: the interface field that joins robot-language publishers and
// subscribers. This is its least form, until the robot language brings its
// publishers: two such fields match, and connecting joins nothing yet. It
// makes reference clones, so dynamic sections carry it.
#include "simulation/interface/rsiminterfacefield.h"

class rSimWexField : public rSimInterfaceField {
public:
  rSimWexField() = default;
  rSimWexField(const rSimWexField& o) : rSimInterfaceField(o) {}
  ~rSimWexField() override = default;

  int GetType() const override { return FlowKind; }
  bool Match(rSimInterfaceField* other) override { return dynamic_cast<rSimWexField*>(other) != nullptr; }
  bool Connect(rSimInterfaceField* other) override { return dynamic_cast<rSimWexField*>(other) != nullptr; }
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField*) override { return true; }
  rSimInterfaceField* Clone() override { return new rSimWexField(*this); }
  rSimInterfaceField* ReferenceClone() override { return new rSimWexField(*this); }
};
