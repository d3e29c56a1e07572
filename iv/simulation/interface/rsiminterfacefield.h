#pragma once
// rSimInterfaceField: one typed element of an interface section. Two
// sections connect by connecting their fields pairwise, field i with field i;
// each kind decides what matching and connecting mean for it. The section
// sets and clears the connected flag around Connect and UnConnect; a field
// never sets it itself.
//
// A field is written as a block inside its section's "Fields" list: the
// class name, "{", the entries ("Name" first), "}". Every kind writes the
// base entries first and passes keys it does not read to its base; a key
// that no class in the chain reads fails the field's Read.
//
// rSimFlowField joins two material-flow ports of behaviours of the two
// components: "Func" names the behaviour (its Id until Resolve), "Port" the
// port on it.
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "simulation/interface/rsimnamedblock.h"

class rFunctionality;
class rSimInterface;
class rSimInterfaceSection;
class rStream;

class rSimInterfaceField : public rSimNamedBlock {
public:
  // Kinds answered by GetType.
  enum Kind { BaseKind = 0, FlowKind = 1, SignalKind = 2, HierarchyKind = 3, ConfigureKind = 4 };

  rSimInterfaceField();
  // The name only: no section, not connected.
  rSimInterfaceField(const rSimInterfaceField& source);
  rSimInterfaceField& operator=(const rSimInterfaceField&) = delete;
  virtual ~rSimInterfaceField();

  // --- virtual operations, in slot order ---
  virtual void SetSection(rSimInterfaceSection* section);
  // The run-time class name: the block header and the name in the
  // section's field class list.
  virtual const char* GetTypeName() const;
  virtual int GetType() const;
  virtual void Resolve();
  virtual void RemapFeatures();
  virtual bool Match(rSimInterfaceField* other);
  virtual bool Connect(rSimInterfaceField* other);
  virtual bool UnConnect(rSimInterfaceField* other);
  // An independent copy for a copied interface (references as Ids).
  virtual rSimInterfaceField* Clone();
  // The field of a new dynamic section, naming the same targets; null
  // leaves the kind out of dynamic sections.
  virtual rSimInterfaceField* ReferenceClone();
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s);
  virtual bool WriteContent(rStream* s);
  virtual bool ReadToken(rStream* s, rString& key);

  rSimInterfaceSection* GetSection() const { return section_; }
  // The interface that owns the field's section; null without one.
  rSimInterface* GetOwner() const;
  // Unconnects this one field from its counterpart in the connected
  // section; the sections stay connected. A port joined by a flow field
  // calls it when it dies. False when the field is not in its section.
  bool UnConnect();

  bool IsConnected() const { return connected_; }
  void SetConnected(bool on) { connected_ = on; }

private:
  bool connected_ = false;
  rSimInterfaceSection* section_ = nullptr;
};

class rSimFlowField : public rSimInterfaceField {
public:
  rSimFlowField();
  // The behaviour becomes its Id in the source owner's component; the
  // port is copied.
  rSimFlowField(const rSimFlowField& source);
  ~rSimFlowField() override;

  int GetType() const override { return FlowKind; }
  void Resolve() override;
  // Ports of opposite direction: an input matches an output and back; a
  // port that is both matches any port with a type bit set.
  bool Match(rSimInterfaceField* other) override;
  // Binds both ports to each other's behaviours (through this field and
  // the peer field); false unless both behaviours are live.
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  // Unbinds both ports; the peer port numbers stay. Always true.
  bool UnConnect(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  // The behaviour, null while it is an Id or dead.
  rFunctionality* GetFunctionality() const;
  void SetFunctionality(rFunctionality* f);
  std::uint16_t GetPort() const { return port_; }
  void SetPort(std::uint16_t port) { port_ = port; }

private:
  rTSmartPtr<rFunctionality> func_;
  std::uint16_t port_ = 0;
};
