#pragma once
// The robot's world base and the resolver of base-frame nodes.
//
// dIzuzNode is the one extra node a robot's component carries as its world
// base; its offset (its own local matrix) places the robot's world frame in
// the component. Base frames name it "*WORLD*".
//
// dIzuzNodeResolver resolves the "Node" references of base frames: "*WORLD*"
// (id -17826) is the world base, every other name goes to the component's
// own node resolver. The world base is found (the last dIzuzNode of the
// outermost enclosing component with a controller) or created on the first
// question; RemapBases moves frames of an older layout, attached to the
// component itself, onto a base the resolver created, once.
#include "foundation/rmatrix.h"
#include "rt/rtcompounditerator.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rpointerresolver.h"
#include "simulation/resource/rsimnode.h"

class rSimLinkClass;
class rSimResource;

class dIzuzNode : public rSimNode {
public:
  dIzuzNode();
  dIzuzNode(const dIzuzNode& source);
  ~dIzuzNode() override;

  rSimNodeClass* Class() override;
  rSimNode* Clone() override;
  rSimNode* SharedClone(bool force) override;
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;

  const rMatrix& GetOffset() const { return const_cast<dIzuzNode*>(this)->Transform()->GetLocalMatrix(); }
  rMatrix& GetOffsetPtr() { return Transform()->EditLocalMatrix(); }
  void SetOffset(const rMatrix& m) { Transform()->SetLocalMatrix(m); }

private:
  rTSmartRefPtr<rSimLinkClass> class_;
};

class dIzuzNodeResolver : public rClientResolver {
public:
  static constexpr const char* WorldName = "*WORLD*";
  static constexpr unsigned WorldId = unsigned(-17826);

  dIzuzNodeResolver();
  ~dIzuzNodeResolver() override;

  void* ResolveName(const char* name) override;
  void* ResolveID(unsigned id) override;
  rString GetName(void* node) override;
  unsigned GetID(void* node) override;
  // The world base first, then the component's own nodes in pre-order
  // (not entering child components), without any other world base node.
  Iterator Begin() override;
  Iterator End() override;

  // The component whose nodes are resolved; its node resolver becomes the
  // source.
  void SetResource(rSimResource* component);
  void EnsureBase();
  rSimNode* GetWorldNode();
  // Forgets the world base; the next question finds it again.
  void ResetBase();
  void RemapBases(rSimResource* component);
  bool Created() const { return created_; }
  // The filter of the walk: true for a node that is not a world base node.
  static bool test_func(const rSimNode& node, const int&);

private:
  // The walk Begin answers, at its first node.
  rTCompoundIterator<rSimNode> Walk();

  rSimNode* base_ = nullptr;
  rSimResource* component_ = nullptr;
  bool created_ = false;
};
