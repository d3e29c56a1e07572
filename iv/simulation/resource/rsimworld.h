#pragma once
// rSimWorld: the root of the component tree, owned by the top object
// (Kinetra) and named "ROOT". It writes no block of its own: a saved world is
// the blocks of its children. It has its own node class, never shared, and
// belongs to no component. It is finalized from construction, so updates
// always visit it.
#include "rt/rtsmartrefptr.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"

class Kinetra;

// The world's node class: nothing beyond the shared node class data.
class rSimWorldClass : public rSimNodeClass {
public:
  rSimWorldClass() = default;
  rSimWorldClass(const rSimWorldClass& o) : rSimNodeClass(o) {}
};

class rSimWorld : public rSimNode {
public:
  // Display level of the world's element in the display graph.
  enum { DisplayLevel = 4096 };

  // A new world class, display level 4096, id -1, finalized.
  rSimWorld();
  // The node part, a copy of the source's class and its simulation pointer.
  rSimWorld(const rSimWorld& o);
  ~rSimWorld() override;

  rSimNodeClass* Class() override;
  int GetNodeType() override { return WorldType; }
  // Both give a full copy: a world never shares its class.
  rSimNode* Clone() override;
  rSimNode* SharedClone(bool force) override;
  // With a null cls, the world's own class takes the class entries.
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  // The blocks of the children, in order; none for the world itself.
  bool Write(rStream* s) override;
  void SetResource(rSimResource*) override {}
  rSimResource* GetResource() override { return nullptr; }

  Kinetra* GetSimulation() const { return simulation_; }
  void SetSimulation(Kinetra* simulation) { simulation_ = simulation; }

private:
  void Setup();

  rTSmartRefPtr<rSimWorldClass> class_;
  Kinetra* simulation_ = nullptr;
};
