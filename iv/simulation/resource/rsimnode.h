#pragma once
// rSimNode: a node of the component tree. Every world, group, component and
// link is an rSimNode subclass. A node keeps its place in two parallel trees
// (the simulation tree of rSimNodes and the display graph), its transforms,
// bound and geometry, the behaviours attached to it (owned, in attachment
// order), a filtered view of its component's variables, and the streaming of
// itself into the token text (rsimtokens.h describes the block).
//
// Walks: every walk over a node's behaviours goes in list order, and every
// walk over children goes from the first child along the next links, parent
// before children (pre-order). A node's behaviours are visited before its
// children.
//
// Ids: 0 unnumbered; 1, 2, 3 ... after RenumberNodes or when read from a
// file; -1 for the world; -2 while the node is being destroyed. Ids and the
// class ids of the shared node classes serve writing, cloning and resolving
// references, and are cleared again by ResetNodeNumbering.
//
// Tree changes are reported to the node's component (GetResource) through
// rSimResource::SignalSyncronization with the NodeSyncronization kinds below.
#include <cstdint>

#include "rt/rtdlinklist.h"
#include "rt/rtnode.h"
#include "rt/rtsmartptr.h"
#include "rt/rttreeiterator.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"

class rCommandEvent;
class rFeatureEvaluation;
class rFeatureNode;
class rFunctionality;
class rGeometry;
class rRayHit;
class rSimAttribute;
class rSimEngine;
class rSimInterface;
class rSimGroup;
class rSimNodeClass;
class rSimResource;
class rStream;
class rString;
class rVariable;
class rWindowData;

class rSimNode : public rTNode<rSimNode> {
public:
  // Node types (GetNodeType); a plain node reports PlainType.
  enum NodeType { PlainType = -1, WorldType = 0x1000, GroupType = 0x2000, ResourceType = 0x4000, LinkType = 0x8000 };
  // A bit set passed to updates; the system always passes UpdateFull.
  enum UpdateOptions { UpdateFull = 3 };
  // Kinds of tree change reported to the component (spelled so).
  enum NodeSyncronization {
    SyncBatch = 0,         // a batch of changes ended: rebuild the whole view
    SyncName = 1,          // node got a name
    SyncAddChild = 2,      // node added as the first child of other
    SyncAddLastChild = 3,  // node added as the last child of other
    SyncDetach = 4,        // node detached from its parent
    SyncAddNext = 7,       // node added after other
    SyncAddPrev = 8,       // node added before other
    SyncMigrate = 9,       // other took the place of node
  };

  // Walks the nodes of one component with the tree iterators: a component
  // has no parent in this walk and component children are skipped.
  struct ResIterAdapter {
    static rSimNode* Parent(rSimNode* n);
    static rSimNode* Child(rSimNode* n);
    static rSimNode* Next(rSimNode* n);
    static rSimNode* Prev(rSimNode* n);
  };
  using ResIterator = rTTreeIterator<rSimNode, ResIterAdapter>;

  // Unlinked, not finalized, id 0, no name, an empty geometry holder.
  rSimNode();
  // The bound, transforms, name, id and a copy of the geometry holder; a
  // clone of each behaviour that can be cloned; an empty variable space; no
  // parent or children; not finalized.
  rSimNode(const rSimNode& o);
  rSimNode& operator=(const rSimNode&) = delete;
  // Deletes the children and the behaviours.
  ~rSimNode() override;

  // --- virtual operations, in slot order ---
  virtual void Renumber();
  virtual void SetInternalState();
  virtual void RestoreInternalState();
  virtual void ClearInternalState();
  virtual void SetModifiedInternal();
  virtual rSimNodeClass* Class() = 0;
  virtual void SetClassName(const char* name);
  virtual const char* GetClassName();
  virtual int GetNodeType();
  // A null or empty name leaves the node unnamed (and reports nothing).
  virtual void SetName(const char* name);
  // The name; an unnamed node is named "<class name>#<id>" after cls on
  // first asking (null when cls is null).
  virtual const char* GetName(rSimNodeClass* cls = nullptr);
  virtual void UpdateNode(double t, UpdateOptions o);
  virtual void Open(rSimEngine* engine);
  virtual void Halt(rSimEngine* engine);
  virtual void Continue(rSimEngine* engine);
  virtual void Close(rSimEngine* engine);
  virtual void Configure(rSimEngine* engine);
  virtual void SetState();
  virtual void RestoreState();
  virtual void ClearState();
  virtual bool ProcessInteractive(rCommandEvent* event, rWindowData* window, rRayHit* hit);
  virtual void Detach();
  virtual void AttachTo(rSimNode* parent);
  virtual void AddChild(rSimNode* child);
  virtual void AddLastChild(rSimNode* child);
  virtual void AddNext(rSimNode* sibling);
  virtual void AddPrev(rSimNode* sibling);
  // Resolves and associates every behaviour of the subtree; one whose
  // Resolve throws does not stop the walk, and the first failure is thrown
  // once the whole subtree is resolved.
  virtual void ResolveFunctions();
  virtual void RenumberFunctions();
  virtual void RemapFeatures();
  virtual void EvaluateNodeTree(bool flag);
  virtual void ApplyAttributes();
  virtual bool Evaluate(rFeatureEvaluation* evaluation, bool flag);
  virtual void EvaluateTree(bool flag);
  virtual void EvaluateFunctionalityTree();
  virtual void FinalizeFunctions();
  virtual rSimNode* Clone() = 0;
  virtual rSimNode* SharedClone(bool force) = 0;
  virtual bool IsUnique();
  virtual void MakeUnique(bool remap);
  // The token text (see rsimtokens.h). Read throws rMessage on errors.
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s);
  virtual bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls);
  virtual bool WriteContent(rStream* s, rSimNodeClass* cls);
  // Appends the behaviour, gives it an Id and associates it; false for null.
  virtual bool AddFunctionality(rFunctionality* f);
  // Unassociates and unlinks the behaviour (not deleted); answers it.
  virtual rFunctionality* RemoveFunctionality(rFunctionality* f);
  virtual void SetResource(rSimResource* resource);
  virtual rSimResource* GetResource();
  virtual bool IsContained();
  virtual void SetModified(bool modified);
  // Takes the place of old in both trees, takes over its behaviours and
  // children, and deletes old.
  virtual bool MigrateFromNode(rSimNode* old);

  // --- updates ---
  void Update(double t, UpdateOptions o);
  void UpdateTreePath(double t, bool pathOnly, bool force);
  void UpdateGraph(bool pathOnly);

  // --- copies of subtrees ---
  rSimNode* CloneTree(rSimNode* parent);
  rSimNode* SharedCloneTree(rSimNode* parent, bool force);

  // --- numbering and references ---
  void RenumberNodes();
  void ResetNodeNumbering();
  std::int32_t GetId() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  // References are stored as numbers (never in a pointer): 0 is none.
  // The first node of the whole tree (pre-order, never the world) with that
  // id; null for 0 or none.
  rSimNode* ResolveNode(std::uintptr_t id);
  // The first behaviour of this node's component (its own nodes from this
  // one, pre-order, not entering nested components) with that Id, or with
  // that name (exact); null for 0, a null name or none.
  rFunctionality* ResolveFunctionality(std::uintptr_t id);
  rFunctionality* FindFunctionality(const char* name);

  // --- interfaces ---
  rSimInterface* IterateInterfaces(rSimInterface* after);
  void UpdateInterfaceConnections();

  // --- tree queries ---
  rSimNode* GetWorldRootNode();
  // The class of the first node of the whole tree (pre-order) whose class
  // carries classId, with that node's geometry; null when none does.
  rSimNodeClass* FindSharedNodeClass(int classId, rGeometry** geometry);
  // A class block read for node gave its class classId: later shared class
  // references of the same read find it without walking the tree. The index
  // only remembers (weakly) and is checked on use; numbering clears it.
  static void NoteClassId(rSimNode* node, int classId);
  bool GetNodeSelected();
  void SetNodeSelected(bool selected);
  bool GetAnyParentSelected();
  // The nearest group on the path to the root, this node included; null when
  // the node stands in no group.
  rSimGroup* GetGroupNode();
  bool IsChild(rSimNode* q);
  int CountNodes();
  rSimAttribute* FindAttributeType(const char* type);
  void UnAssociateAll();
  rSimNode* GetParent() const { return parent; }
  rSimNode* GetFirstChild() const { return firstChild; }
  rSimNode* GetNextSibling() const { return next; }
  rSimNode* GetPrevSibling() const { return prev; }

  // --- part hand-off ---
  void Grab(rSimResource* part, rFunctionality* holder, double t);
  void Release(rSimResource* part, rFunctionality* holder, double t);

  // --- features, variables, parts ---
  // The pre-order walk over the features of the node's class, root feature
  // first; empty when the node has no class.
  rTTreeIterator<rFeatureNode, rTStdTreeAdapter<rFeatureNode>> FeatureBegin();
  void AddNodeVar(rVariable* v);
  void RemoveNodeVar(rVariable* v);
  rFilterVarSpace* GetVarSpace() { return &variables_; }
  rTransforms* Transform() { return &transforms_; }
  rDsgGroup* Visualization() { return &element_; }
  rBound* GetBound() { return &bound_; }
  rGeometry* GetGeometry() const { return geometry_; }
  // Replaces the geometry holder (the node owns it) and hands it to the
  // display element.
  void SetGeometry(rGeometry* geometry);
  bool IsFinalized() const { return finalized_; }
  void SetFinalized(bool finalized) { finalized_ = finalized; }
  rTDLinkList<rFunctionality>& Functionalities() { return functionalities_; }
  const rTDLinkList<rFunctionality>& Functionalities() const { return functionalities_; }

  // Per-node callbacks of the pre-order walks: data is an rTQTable<rSimNode*>*
  // to append to, or an int* to count with.
  static void CollectNodeHelper(rSimNode* node, void* data);
  static void CountNodesHelper(rSimNode* node, void* data);
  // Calls f(node, data) on this node and its subtree in pre-order.
  void Walk(void (*f)(rSimNode*, void*), void* data);

protected:
  // Links the new node in both trees after the report and its Detach; how
  // says where (1 first child, 2 last child, 3 next, 4 previous sibling).
  void LinkNode(rSimNode* n, int how);
  // rSimNode::ReadToken with the class held by ref (an rTSmartRefPtr<C>).
  template <class C, class Ref>
  bool ReadTokenWithClass(rStream* s, rString& key, Ref& ref);
  // t, or for a negative t the current time of the engine of the top object
  // that owns the tree (t itself when none is reachable).
  double CurrentTime(double t);

private:
  static void HandOver(rSimResource* part, rFunctionality* holder, rSimNode* g, double t, bool force);
  rBound bound_;
  rTransforms transforms_;
  rDsgGroup element_;
  rFilterVarSpace variables_;
  std::int32_t id_ = 0;
  char* name_ = nullptr;
  bool finalized_ = false;
  rGeometry* geometry_ = nullptr;
  rTDLinkList<rFunctionality> functionalities_;
  // The child appended last, so that appending many children (a layout
  // being read) does not walk all siblings each time. Held weakly and
  // checked before use: the child may have moved or died since.
  rTSmartPtr<rSimNode> lastAppended_;
};

// The classes of nodes that hold their class through a counted reference
// read their entries through this: the base reader sees a plain class
// pointer, and a class replaced by SharedNodeClass (the base only accepts a
// class of the same run-time type as the current one) is taken over into the
// counted reference.
template <class C, class Ref>
bool rSimNode::ReadTokenWithClass(rStream* s, rString& key, Ref& ref) {
  rSimNodeClass* cls = ref.Get();
  bool ok = rSimNode::ReadToken(s, key, &cls);
  if (cls != ref.Get()) ref = static_cast<C*>(cls);
  return ok;
}
