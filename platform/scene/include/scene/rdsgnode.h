#pragma once
// The display graph: a tree of rDsgNode (an rTNode: AddChild puts a child
// first, Detach takes a node out of its parent). A node owns its children
// like every rTNode; owners that hold nodes by value (the simulation tree
// keeps each node's element as a member) cut their children loose with
// DetachChildren before they die.
//
// rDsgElement is a node with a transform record, a bound and geometry, each
// either borrowed (Set...) or owned (Alloc...). rDsgGroup adds a level, a
// material with its inheritance, and a group-data pointer back to whatever
// the group shows (a simulation node, a section, a statement).
//
// Levels (numbers): the node groups carry their single-bit node type, 0x1000
// world, 0x2000 group, 0x4000 component, 0x8000 link; 32000 marks behaviour
// drawings, 0x10000 and above overlays.
#include "foundation/rstring.h"
#include "rt/rtnode.h"
#include "rt/rtsmartrefptr.h"

class rTransforms;
class rBound;
class rGeometry;
class rGeoContainer;
class rMaterial;
class rMatrix;
class rDsgElement;
class rDsgGroup;
class rDsgTraverser;
class rDsgUpdateInfo;

class rDsgNode : public rTNode<rDsgNode> {
public:
  rDsgNode() = default;
  explicit rDsgNode(const char* name) : name_(name ? name : "") {}
  // A copy has the name only: no parent and no children.
  rDsgNode(const rDsgNode& o) : rTNode<rDsgNode>(o), name_(o.name_) {}
  rDsgNode& operator=(const rDsgNode& o);
  ~rDsgNode() override;

  const rString& GetName() const { return name_; }
  void SetName(const char* name) { name_ = name ? name : ""; }

  // The first direct child with that name (exact), or null.
  rDsgNode* FindChild(const char* name) const;
  // Insertion besides rTNode::AddChild (first); each moves node from
  // wherever it is; null does nothing. AddNext and AddPrev need a parent.
  void AddLastChild(rDsgNode* node);
  void AddNext(rDsgNode* node);
  void AddPrev(rDsgNode* node);
  // Unlinks every child without deleting it (children keep their own).
  void DetachChildren();
  int GetChildCount() const;

  virtual rDsgElement* AsElement() { return nullptr; }
  virtual rDsgGroup* AsGroup() { return nullptr; }
  // The transform record this node applies to its subtree, or null.
  virtual rTransforms* GetTransforms() const { return nullptr; }

  // One update pass over this subtree: a node with a transform record
  // recomputes its world matrix from the record on top of info's transform
  // stack (parentChanged: that parent's world changed; info's force flag
  // recomputes everything) and pushes its record for its children. Answers
  // whether anything in the subtree was recomputed.
  virtual bool Update(rDsgUpdateInfo& info, bool parentChanged);

private:
  rString name_;
};

class rDsgElement : public rDsgNode {
public:
  enum Flags {
    Shown = 2,
    HasBound = 4,
    ContainerBox = 0x40,        // outline of the geometry container's box
    ElementBox = 0x80,          // outline of the element's bound
    Selected = 0x100,
    ContainerHighlight = 0x200, // highlight box of the geometry container
    ElementHighlight = 0x400,   // highlight box of the element's bound
    Marks = 0x7C0
  };
  using NodeCallback = void (*)(rDsgElement* element, rDsgTraverser* traverser, void* data);

  rDsgElement();  // flag Shown
  explicit rDsgElement(const char* name);
  // Copies the name, flags, callback, and the transform record and bound
  // (owned copies when the source owned them, the same borrowed ones
  // otherwise); owned geometry is copied as a holder sharing the container.
  rDsgElement(const rDsgElement& o);
  rDsgElement& operator=(const rDsgElement&) = delete;
  ~rDsgElement() override;

  rDsgElement* AsElement() override { return this; }
  // The node pass, then UpdateBound.
  bool Update(rDsgUpdateInfo& info, bool parentChanged) override;
  // Refills the bound (when the element has one) in the element's own
  // coordinates: the geometry container's box and the bounds of the child
  // elements, each placed by the child's local matrix. The Unbounded flag
  // stays as it was.
  void UpdateBound();

  // Parts: Alloc makes an owned part when the element has none of its own
  // (a borrowed one is replaced) and answers it; Set borrows (null removes),
  // freeing an owned one.
  rTransforms* AllocTransform();
  void SetTransform(rTransforms* t);
  rTransforms* GetTransforms() const override { return transforms_; }
  rBound* AllocBound();  // sets HasBound
  void SetBound(rBound* b);  // HasBound exactly when b is set
  rBound* GetBound() const { return bound_; }
  // An owned holder with its own new container.
  rGeometry* AllocGeometry();
  void SetGeometry(rGeometry* g);
  rGeometry* GetGeometry() const { return geometry_; }
  // The container of the geometry, or null.
  rGeoContainer* GetGeoContainer() const;

  int GetFlags() const { return flags_; }
  bool TestFlag(int bits) const { return (flags_ & bits) != 0; }
  void SetFlag(int bits) { flags_ |= bits; }
  void UnsetFlag(int bits) { flags_ &= ~bits; }
  void SetFlags(int flags) { flags_ = flags; }
  bool IsShown() const { return TestFlag(Shown); }
  void SetShown(bool on) { on ? SetFlag(Shown) : UnsetFlag(Shown); }
  bool IsSelected() const { return TestFlag(Selected); }
  void SetSelected(bool on) { on ? SetFlag(Selected) : UnsetFlag(Selected); }

  // Linking into the graph: first under parent (null just unlinks).
  void Link(rDsgNode* parent);
  void Unlink() { Detach(); }

  // The world matrix of the nearest transform record on the path to the
  // root, this element included; the identity when there is none.
  const rMatrix& GetWorldMatrix() const;

  // The nearest group on the path to the root, this element included, whose
  // level is a single bit inside mask (-1: any group); null when none.
  rDsgGroup* FindGroup(int mask) const;
  // The group data of the enclosing component group (level 0x4000), or null.
  void* GetComponentData() const;

  // A callback the traverser runs for this element while drawing.
  void SetNodeCallback(NodeCallback cb, void* data = nullptr) {
    callback_ = cb;
    callbackData_ = data;
  }
  bool HasNodeCallback() const { return callback_ != nullptr; }
  void ExecuteNodeCallback(rDsgTraverser* traverser);

private:
  rTransforms* transforms_ = nullptr;
  rBound* bound_ = nullptr;
  rGeometry* geometry_ = nullptr;
  bool ownTransforms_ = false;
  bool ownBound_ = false;
  bool ownGeometry_ = false;
  int flags_ = Shown;
  NodeCallback callback_ = nullptr;
  void* callbackData_ = nullptr;
};

class rDsgGroup : public rDsgElement {
public:
  enum GroupFlags { Show = 1 };
  enum Levels { WorldLevel = 0x1000, GroupLevel = 0x2000, ComponentLevel = 0x4000, LinkLevel = 0x8000,
                BehaviourLevel = 32000, OverlayLevel = 0x10000 };

  rDsgGroup();
  explicit rDsgGroup(const char* name);
  // Copies level, group flags, material and inheritance; the group data is
  // not copied (it points back at the source's owner).
  rDsgGroup(const rDsgGroup& o);
  ~rDsgGroup() override;

  rDsgGroup* AsGroup() override { return this; }

  int GetLevel() const { return level_; }
  void SetLevel(int level) { level_ = level; }
  // Node levels are single bits (0x1000 ... 0x8000).
  static bool IsSingleBit(int level) { return level > 0 && (level & (level - 1)) == 0; }

  void* GetGroupData() const { return groupData_; }
  void SetGroupData(void* data) { groupData_ = data; }

  // The material this group applies (counted; null for none) and how far it
  // spreads (rMaterial::Inheritance bits).
  void SetMaterial(rMaterial* m);
  rMaterial* GetMaterial() const { return material_.Get(); }
  void SetInheritance(int inheritance) { inheritance_ = inheritance; }
  int GetInheritance() const { return inheritance_; }

  int GetGroupFlags() const { return groupFlags_; }
  void SetGroupFlags(int f) { groupFlags_ = f; }
  bool IsGroupShown() const { return (groupFlags_ & Show) != 0; }
  void SetGroupShown(bool on) { on ? groupFlags_ |= Show : groupFlags_ &= ~Show; }

private:
  int level_ = 0;
  void* groupData_ = nullptr;
  rTSmartRefPtr<rMaterial> material_;
  int inheritance_ = 0;
  int groupFlags_ = Show;
};
