#pragma once
// The least of the component interfaces that the simulation core needs; the
// interface subsystem replaces it. An interface here is a behaviour that is
// never connected, and an interface field joins nothing.
#include "simulation/functionality/rfunctionality.h"

class rSimInterface : public rFunctionality {
public:
  // Interface behaviours carry the flag FlagInterface (4).
  rSimInterface();
  rSimInterface(const rSimInterface& o);
  ~rSimInterface() override;

  const char* GetTypeName() const override { return "rSimInterface"; }
  rFunctionality* Clone() override;
  // Re-establishes the connections after a tree was copied or loaded.
  virtual void UpdateConnection();
  // True when a section is connected to another interface's section; it
  // changes nothing.
  virtual bool IsConnected() const;
};

// A field of an interface section: the join of two ports or two signals.
class rSimInterfaceField {
public:
  virtual ~rSimInterfaceField() = default;
  // Undoes the join on both sides; true when done. A field that belongs to
  // no section has nothing to undo.
  virtual bool UnConnect();
};
