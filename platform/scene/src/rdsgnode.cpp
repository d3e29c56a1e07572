/*
 * Links scene nodes into a tree by sibling and parent pointers and brings their transforms and
 * bounds up to date. Update walks down from a node: it updates the node's own transform against
 * the one on top of the info stack, pushes it for the children and pops it after them. Elements
 * then rebuild their bound, so bounds are gathered from the leaves upwards. Transform, bound and
 * geometry can each be owned or borrowed, and an own flag per part decides whether the element
 * deletes it.
 */
#include "scene/rdsgnode.h"

#include "foundation/rmatrix.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"

// --- rDsgNode -------------------------------------------------------------------

rDsgNode& rDsgNode::operator=(const rDsgNode& o) {
  // Only the name is assigned; the links stay, so the target keeps its place in the tree.
  name_ = o.name_;
  return *this;
}

rDsgNode::~rDsgNode() = default;

rDsgNode* rDsgNode::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (rDsgNode* c = firstChild; c; c = c->next)
    if (c->name_ == name) return c;
  return nullptr;
}

void rDsgNode::AddLastChild(rDsgNode* node) {
  if (!node || node == this) return;
  // Detaching comes before the walk, otherwise a node that is already the last child would be
  // linked to itself.
  node->Detach();
  rDsgNode* last = firstChild;
  while (last && last->next) last = last->next;
  if (!last) {
    AddChild(node);
    return;
  }
  last->next = node;
  node->prev = last;
  node->parent = this;
}

void rDsgNode::AddNext(rDsgNode* node) {
  if (!node || node == this || !parent) return;
  // The node may already be the next sibling, so next is read only after the detach has updated
  // it.
  node->Detach();
  node->parent = parent;
  node->prev = this;
  node->next = next;
  if (next) next->prev = node;
  next = node;
}

void rDsgNode::AddPrev(rDsgNode* node) {
  if (!node || node == this || !parent) return;
  node->Detach();
  // prev is tested after the detach, which clears it if node was the first child and stood just
  // before this one.
  if (!prev) {
    parent->AddChild(node);  // becomes the first child, just before this
    return;
  }
  node->parent = parent;
  node->next = this;
  node->prev = prev;
  prev->next = node;
  prev = node;
}

void rDsgNode::DetachChildren() {
  while (firstChild) firstChild->Detach();
}

int rDsgNode::GetChildCount() const {
  int n = 0;
  for (rDsgNode* c = firstChild; c; c = c->next) ++n;
  return n;
}

// The result tells whether a transform in this subtree changed, while the flag handed to the
// children also carries a change from above. A node without transforms passes parentChanged on and
// pushes nothing, so its children compute against the nearest transform on the stack.
bool rDsgNode::Update(rDsgUpdateInfo& info, bool parentChanged) {
  bool any = false;
  rTransforms* own = GetTransforms();
  bool changed = parentChanged;
  if (own) {
    static const rMatrix identity;
    rTransforms* top = info.TopTransforms();
    changed = own->Update(parentChanged, top ? top->GetWorldMatrix() : identity, info.force);
    any = changed;
    info.PushTransforms(own);
  }
  for (rDsgNode* c = firstChild; c;) {
    rDsgNode* following = c->next;  // read first: nothing here relinks, but stay safe
    // The call stands before the ||, so a child is updated even when any is already true.
    any = c->Update(info, changed) || any;
    c = following;
  }
  if (own) info.PopTransforms();
  return any;
}

// --- rDsgElement ----------------------------------------------------------------

rDsgElement::rDsgElement() = default;

rDsgElement::rDsgElement(const char* name) : rDsgNode(name) {}

// Owned parts are duplicated and borrowed ones shared, so the two elements never delete the same
// object.
rDsgElement::rDsgElement(const rDsgElement& o)
    : rDsgNode(o), flags_(o.flags_), callback_(o.callback_), callbackData_(o.callbackData_) {
  if (o.transforms_) {
    transforms_ = o.ownTransforms_ ? new rTransforms(*o.transforms_) : o.transforms_;
    ownTransforms_ = o.ownTransforms_;
  }
  if (o.bound_) {
    bound_ = o.ownBound_ ? new rBound(*o.bound_) : o.bound_;
    ownBound_ = o.ownBound_;
  }
  if (o.geometry_) {
    geometry_ = o.ownGeometry_ ? new rGeometry(*o.geometry_) : o.geometry_;
    ownGeometry_ = o.ownGeometry_;
  }
}

rDsgElement::~rDsgElement() {
  // Children go first (they may read their parent's parts while dying).
  DeleteChildren();
  SetTransform(nullptr);
  SetBound(nullptr);
  SetGeometry(nullptr);
}

bool rDsgElement::Update(rDsgUpdateInfo& info, bool parentChanged) {
  const bool any = rDsgNode::Update(info, parentChanged);
  UpdateBound();
  return any;
}

// A child with a transform of its own is merged through its local matrix; one sharing this
// element's transform is merged as it is. A child that shares this very bound is skipped, since it
// would carry the old extent into the new one.
void rDsgElement::UpdateBound() {
  if (!bound_) return;
  rBound b;
  b.SetUnbounded(bound_->IsUnbounded());
  if (rGeoContainer* c = GetGeoContainer()) b.Extend(c->GetBound());
  for (rDsgNode* n = firstChild; n; n = n->next) {
    rDsgElement* e = n->AsElement();
    if (!e || !e->bound_ || e->bound_ == bound_) continue;
    if (e->transforms_ && e->transforms_ != transforms_)
      b.Extend(*e->bound_, e->transforms_->GetLocalMatrix());
    else
      b.Extend(*e->bound_);
  }
  *bound_ = b;
}

// A borrowed transform is replaced by a fresh one without copying its values; an owned one is
// returned unchanged.
rTransforms* rDsgElement::AllocTransform() {
  if (!ownTransforms_) {
    SetTransform(nullptr);
    transforms_ = new rTransforms;
    ownTransforms_ = true;
  }
  return transforms_;
}

void rDsgElement::SetTransform(rTransforms* t) {
  if (t == transforms_) return;
  if (ownTransforms_) delete transforms_;
  transforms_ = t;
  ownTransforms_ = false;
}

rBound* rDsgElement::AllocBound() {
  if (!ownBound_) {
    SetBound(nullptr);
    bound_ = new rBound;
    ownBound_ = true;
  }
  SetFlag(HasBound);
  return bound_;
}

void rDsgElement::SetBound(rBound* b) {
  // Passing the bound already held changes neither pointer nor ownership, but the flag below is
  // still refreshed.
  if (b != bound_) {
    if (ownBound_) delete bound_;
    bound_ = b;
    ownBound_ = false;
  }
  if (bound_)
    SetFlag(HasBound);
  else
    UnsetFlag(HasBound);
}

rGeometry* rDsgElement::AllocGeometry() {
  if (!ownGeometry_) {
    SetGeometry(nullptr);
    geometry_ = new rGeometry;
    ownGeometry_ = true;
  }
  geometry_->AllocContainer();
  return geometry_;
}

void rDsgElement::SetGeometry(rGeometry* g) {
  if (g == geometry_) return;
  if (ownGeometry_) delete geometry_;
  geometry_ = g;
  ownGeometry_ = false;
}

rGeoContainer* rDsgElement::GetGeoContainer() const { return geometry_ ? geometry_->GetContainer() : nullptr; }

void rDsgElement::Link(rDsgNode* parent) {
  if (parent)
    parent->AddChild(this);
  else
    Detach();
}

const rMatrix& rDsgElement::GetWorldMatrix() const {
  static const rMatrix identity;
  rTransforms* t = rDsgGraph::FindNodeTransform(const_cast<rDsgElement*>(this));
  return t ? t->GetWorldMatrix() : identity;
}

// Searches from this node upwards, itself included. A mask of -1 accepts the nearest group;
// otherwise the group's level must be a single bit contained in the mask. With mask 6, level 4
// matches because 4 & 6 is 4, while level 8 gives 0 and the search goes on.
rDsgGroup* rDsgElement::FindGroup(int mask) const {
  for (rDsgNode* n = const_cast<rDsgElement*>(this); n; n = n->parent) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    if (mask == -1) return g;
    const int level = g->GetLevel();
    if (rDsgGroup::IsSingleBit(level) && (level & mask) == level) return g;
  }
  return nullptr;
}

void* rDsgElement::GetComponentData() const {
  rDsgGroup* g = FindGroup(rDsgGroup::ComponentLevel);
  return g ? g->GetGroupData() : nullptr;
}

void rDsgElement::ExecuteNodeCallback(rDsgTraverser* traverser) {
  if (callback_) callback_(this, traverser, callbackData_);
}

// --- rDsgGroup ------------------------------------------------------------------

rDsgGroup::rDsgGroup() = default;

rDsgGroup::rDsgGroup(const char* name) : rDsgElement(name) {}

rDsgGroup::rDsgGroup(const rDsgGroup& o)
    : rDsgElement(o),
      level_(o.level_),
      material_(o.material_),
      inheritance_(o.inheritance_),
      groupFlags_(o.groupFlags_) {}

rDsgGroup::~rDsgGroup() = default;

void rDsgGroup::SetMaterial(rMaterial* m) { material_ = m; }
