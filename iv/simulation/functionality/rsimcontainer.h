#pragma once
// rSimContainer: the plain store of parts. It accepts parts at its "Input"
// (Id 0) up to its capacity and shared capacity blocks, hangs them under its
// node and keeps them; parts leave only when another behaviour or a command
// takes them away, or when the run closes. "Output" (Id 1) is there for the
// connection editor; the hand-off never sends parts out of a container.
//
// The top object's world carries one (with the default capacity). The
// pattern and frame containers derive from it and change where an entering
// part is placed.
#include "rt/rtpointervariable.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimconnection.h"

class rSimContainer : public rContainerFunctionality {
public:
  // Both ports, the flag On.
  rSimContainer();
  // Takes the container settings and both ports in their stored form; holds
  // no parts.
  rSimContainer(const rSimContainer& o);
  ~rSimContainer() override;

  const char* GetTypeName() const override { return "rSimContainer"; }
  void UpdateFlags(FlagType) override {}
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  // Switches the container on for every run.
  void Open(rSimEngine* engine) override;
  // Hangs the part under the node at the origin (port) or at pose (null:
  // where it stands) and lists it.
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  // The logical capacity test; a refusal asks for a retry after 1 s.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry) override;
  // A kept part stays: hold.
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The parts kept, in the order they came.
  int Count() const { return parts_.count; }
  rSimResource* GetPart(int i) const;
  bool Contains(const rSimResource* part) const;

protected:
  // Hangs the part under the node and lists it; the caller places it.
  void Attach(rSimResource* part);

  rSimConnection input_;
  rSimConnection output_;
  rTReferenceVariable<rFunctionality> connections_;
};
