#pragma once
// The least of the component interfaces that the simulation core needs; the
// interface subsystem replaces it. An interface here is a behaviour with a
// list of sections that connect one to one with sections of other
// interfaces (no fields are matched), and an interface field joins nothing.
#include "simulation/functionality/rfunctionality.h"
#include "rt/rtqtable.h"

class rSimInterfaceSection;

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

  // --- connections through sections (node mementos restore them) ---
  // The interface connected to the index-th connected section, in section
  // order (0: the first); null when there is none at that index.
  virtual rSimInterface* GetConnectedInterface(int index) const;
  // Undoes every connection of a section of this interface to a section of
  // other.
  virtual void UnConnect(rSimInterface* other);
  // The sections, owned; a copy of the interface has as many, unconnected.
  rSimInterfaceSection* AddSection();
  int SectionCount() const { return sections_.Count(); }
  rSimInterfaceSection* GetSection(int i) const { return sections_[i]; }

private:
  rTQTable<rSimInterfaceSection*> sections_;
};

// A section of an interface, connected to at most one section of another
// interface. Connections are symmetric: both sides know each other, and a
// section that dies undoes its connection first.
class rSimInterfaceSection {
public:
  explicit rSimInterfaceSection(rSimInterface* owner);
  rSimInterfaceSection(const rSimInterfaceSection&) = delete;
  rSimInterfaceSection& operator=(const rSimInterfaceSection&) = delete;
  virtual ~rSimInterfaceSection();

  // The interface that owns the section.
  rSimInterface* GetInterface() const { return interface_; }
  // Connects this section and peer to each other. False (nothing changes)
  // for a null peer, a section of the same interface, or when either side is
  // already connected elsewhere; true when they already are each other's.
  virtual bool Connect(rSimInterfaceSection* peer);
  // Undoes the connection on both sides; false when there was none.
  virtual bool UnConnect();
  rSimInterfaceSection* GetConnectedSection() const { return peer_; }
  bool IsConnected() const { return peer_ != nullptr; }

private:
  rSimInterface* interface_;
  rSimInterfaceSection* peer_ = nullptr;
};

// A field of an interface section: the join of two ports or two signals.
class rSimInterfaceField {
public:
  virtual ~rSimInterfaceField() = default;
  // Undoes the join on both sides; true when done. A field that belongs to
  // no section has nothing to undo.
  virtual bool UnConnect();
};
