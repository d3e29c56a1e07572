#pragma once
// rSimContainer: a behaviour that keeps the parts it is given. It has two
// ports, "Input" (Id 0, Input) and "Output" (Id 1, Output); a part that
// arrives is kept, idle, until it is taken away (Remove) or the container
// dies. It always has room. The top object's world carries one.
//
// This is the least container the simulation core needs; the material-flow
// containers build on the same ports.
#include "rt/rtqtable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"

class rSimContainer : public rFunctionality {
public:
  // Both ports, the flag On.
  rSimContainer();
  // Copies flags, Id, name and both ports (their stored form); holds no
  // parts.
  rSimContainer(const rSimContainer& o);
  ~rSimContainer() override;

  const char* GetTypeName() const override { return "rSimContainer"; }
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  void Resolve() override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  // The Output port for every part.
  rSimConnection* Destination(rSimResource* part) override;
  // Always room.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry) override;
  // A kept part stays: hold.
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The parts kept, in the order they came.
  int Count() const { return parts_.Count(); }
  rSimResource* GetPart(int i) const { return parts_[i]; }
  bool Contains(const rSimResource* part) const;

private:
  rSimConnection input_;
  rSimConnection output_;
  rTQTable<rSimResource*> parts_;
};
