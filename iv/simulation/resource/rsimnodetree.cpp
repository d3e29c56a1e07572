// rSimNode: the tree of nodes and what walks it. Linking and unlinking
// nodes, the load, numbering and evaluation walks, copies of subtrees,
// node and behaviour references by number, interfaces and tree queries.
#include "simulation/resource/rsimnode.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/rassert.h"
#include "rt/rtqtable.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimattribute.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode_p.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

using namespace rsimnode_detail;

namespace {

// The first node of root's subtree, in pre-order, that matches.
template <class Match>
rSimNode* FindPreOrder(rSimNode* root, Match match) {
  if (match(root)) return root;
  for (rSimNode* c = root->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* n = FindPreOrder(c, match)) return n;
  return nullptr;
}

}  // namespace

// --- tree changes ---

void rSimNode::Detach() {
  if (parent) {
    if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncDetach, this, nullptr);
  }
  rTNode<rSimNode>::Detach();
  element_.Unlink();
}

void rSimNode::AttachTo(rSimNode* newParent) {
  if (!newParent) return;
  rTNode<rSimNode>::Detach();
  newParent->AddChild(this);
  transforms_.SetChanged(true);
  element_.Link(&newParent->element_);
}

void rSimNode::AddChild(rSimNode* child) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddChild, child, this);
  LinkNode(child, 1);
}

void rSimNode::AddLastChild(rSimNode* child) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddLastChild, child, this);
  LinkNode(child, 2);
}

void rSimNode::AddNext(rSimNode* sibling) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddNext, sibling, this);
  LinkNode(sibling, 3);
}

void rSimNode::AddPrev(rSimNode* sibling) {
  if (rSimResource* r = GetResource()) r->SignalSyncronization(SyncAddPrev, sibling, this);
  LinkNode(sibling, 4);
}

void rSimNode::LinkNode(rSimNode* n, int how) {
  if (!n) return;
  // A node linked under itself or one of its own descendants would make the
  // tree a loop (and every walk endless).
  if (!rASSERT(!n->IsChild(this))) return;
  if ((how == 3 || how == 4) && n == this) return;
  n->Detach();
  switch (how) {
    case 1:
      rTNode<rSimNode>::AddChild(n);
      element_.AddChild(&n->element_);
      break;
    case 2: {
      rSimNode* last = lastAppended_.Get();
      if (!last || last->parent != this) last = firstChild;
      while (last && last->next) last = last->next;
      if (!last) {
        rTNode<rSimNode>::AddChild(n);
        element_.AddLastChild(&n->element_);
      } else {
        last->next = n;
        n->prev = last;
        n->next = nullptr;
        n->parent = this;
        // The display children follow the node children; when the previous
        // last node is also the last display child, link after it directly.
        if (last->element_.parent == &element_ && !last->element_.next)
          last->element_.AddNext(&n->element_);
        else
          element_.AddLastChild(&n->element_);
      }
      lastAppended_ = n;
      break;
    }
    case 3:
      n->parent = parent;
      n->prev = this;
      n->next = next;
      if (next) next->prev = n;
      next = n;
      if (element_.parent) element_.AddNext(&n->element_);
      break;
    case 4:
      n->parent = parent;
      n->next = this;
      n->prev = prev;
      if (prev)
        prev->next = n;
      else if (parent)
        parent->firstChild = n;
      prev = n;
      if (element_.parent) element_.AddPrev(&n->element_);
      break;
  }
  n->transforms_.SetChanged(true);
}

// --- load, numbering and evaluation walks ---

namespace {
thread_local int resolveEvery = 0;
}  // namespace

rsimnode_detail::ResolveEveryBehaviour::ResolveEveryBehaviour() { ++resolveEvery; }
rsimnode_detail::ResolveEveryBehaviour::~ResolveEveryBehaviour() { --resolveEvery; }
bool rsimnode_detail::ResolveEveryBehaviour::Active() { return resolveEvery > 0; }

void rSimNode::ResolveFunctions() {
  // An exception from a behaviour's Resolve leaves the walk at once, except
  // in a failed load's clean-up.
  const bool every = rsimnode_detail::ResolveEveryBehaviour::Active();
  ForEachFunctionality(functionalities_, [this, every](rFunctionality* f) {
    f->SetNode(this, false);
    if (!every) {
      f->Resolve();
    } else {
      try {
        f->Resolve();
      } catch (const rMessage&) {
        return;
      }
    }
    f->Associate();
  });
  for (rSimNode* c = firstChild; c; c = c->next) c->ResolveFunctions();
}

void rSimNode::RenumberFunctions() {
  Renumber();
  ForEachFunctionality(functionalities_, [this](rFunctionality* f) { f->SetNode(this, true); });
  for (rSimNode* c = firstChild; c; c = c->next) c->RenumberFunctions();
}

void rSimNode::RemapFeatures() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->RemapFeatures(); });
  for (rSimNode* c = firstChild; c; c = c->next) c->RemapFeatures();
}

void rSimNode::EvaluateNodeTree(bool flag) {
  EvaluateTree(flag);
  ApplyAttributes();
}

void rSimNode::ApplyAttributes() {
  if (rSimNodeClass* cls = Class()) {
    rTDLinkList<rSimAttribute>& attributes = cls->Attributes();
    for (rSimAttribute* a = attributes.head; a; a = rTDLinkList<rSimAttribute>::Next(a)) a->Apply(this);
  }
  for (rSimNode* c = firstChild; c; c = c->next) c->ApplyAttributes();
}

bool rSimNode::Evaluate(rFeatureEvaluation*, bool) { return false; }

void rSimNode::EvaluateTree(bool flag) {
  Evaluate(nullptr, flag);
  for (rSimNode* c = firstChild; c; c = c->next) c->EvaluateTree(flag);
}

void rSimNode::EvaluateFunctionalityTree() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->Evaluate(); });
  for (rSimNode* c = firstChild; c; c = c->next) c->EvaluateFunctionalityTree();
}

void rSimNode::FinalizeFunctions() {
  ForEachFunctionality(functionalities_, [](rFunctionality* f) { f->Finalize(); });
  finalized_ = true;
  for (rSimNode* c = firstChild; c; c = c->next) c->FinalizeFunctions();
}

bool rSimNode::IsUnique() { return false; }

void rSimNode::MakeUnique(bool remap) {
  if (IsUnique()) return;
  for (rSimNode* c = firstChild; c; c = c->next) c->MakeUnique(false);
  if (remap) RemapFeatures();
}

// --- copies ---

rSimNode* rSimNode::CloneTree(rSimNode* newParent) {
  if (!newParent) RenumberNodes();
  rSimNode* copy = Clone();
  if (!copy) {
    if (!newParent) ResetNodeNumbering();
    return nullptr;
  }
  if (newParent) newParent->AddLastChild(copy);
  if (newParent) {
    for (rSimNode* c = firstChild; c; c = c->next) c->CloneTree(copy);
    return copy;
  }
  // As for a shared copy: one whose behaviour throws is not left half-made.
  std::unique_ptr<rSimNode> owned(copy);
  try {
    for (rSimNode* c = firstChild; c; c = c->next) c->CloneTree(copy);
    copy->ResolveFunctions();
    copy->UpdateInterfaceConnections();
    copy->RenumberFunctions();
    copy->ResetNodeNumbering();
    ResetNodeNumbering();
    copy->FinalizeFunctions();
    copy->EvaluateTree(true);
  } catch (...) {
    ResetNodeNumbering();
    throw;
  }
  return owned.release();
}

rSimNode* rSimNode::SharedCloneTree(rSimNode* newParent, bool force) {
  if (!newParent) RenumberNodes();
  rSimNode* copy = SharedClone(force);
  if (!copy) {
    if (!newParent) ResetNodeNumbering();
    return nullptr;
  }
  if (newParent) newParent->AddLastChild(copy);
  if (newParent) {
    for (rSimNode* c = firstChild; c; c = c->next) c->SharedCloneTree(copy, force);
    return copy;
  }
  // A behaviour that throws while the copy is set up takes the half-made
  // copy with it, and leaves the original's numbers cleared.
  std::unique_ptr<rSimNode> owned(copy);
  try {
    for (rSimNode* c = firstChild; c; c = c->next) c->SharedCloneTree(copy, force);
    copy->ResolveFunctions();
    copy->UpdateInterfaceConnections();
    copy->RenumberFunctions();
    copy->ResetNodeNumbering();
    ResetNodeNumbering();
    copy->EvaluateFunctionalityTree();
    copy->FinalizeFunctions();
  } catch (...) {
    ResetNodeNumbering();
    throw;
  }
  return owned.release();
}

// --- numbering and references ---

namespace {

struct Numbering {
  int nodes = 1;
};

void RenumberOne(rSimNode* n, void* data) {
  Numbering* numbering = static_cast<Numbering*>(data);
  if (rSimNodeClass* cls = n->Class()) {
    if (cls->GetClassId() == 0) {
      cls->SetClassId(++rSimNodeClass::ClassCounter());
      cls->SetWriteCount(0);
    }
  }
  n->SetId(numbering->nodes++);
  n->Renumber();
  ForEachFunctionality(n->Functionalities(), [n](rFunctionality* f) { f->SetNode(n, true); });
}

void ResetOne(rSimNode* n, void*) {
  n->SetId(0);
  if (rSimNodeClass* cls = n->Class()) cls->SetClassId(0);
}

}  // namespace

namespace {

// The first node read with each class id, so that a layout whose classes are
// shared by many nodes reads in linear time: a shared class reference would
// otherwise walk the tree from its root. Entries are weak and checked on use
// (node alive, in the same tree, its class still carrying the id), and
// numbering clears the index, since it gives every class a new id.
thread_local std::unordered_map<int, rTSmartPtr<rSimNode>> classIndex;

rSimNode* IndexedClassNode(rSimNode* root, int classId) {
  auto it = classIndex.find(classId);
  if (it == classIndex.end()) return nullptr;
  rSimNode* n = it->second.Get();
  rSimNodeClass* cls = n ? n->Class() : nullptr;
  if (cls && cls->GetClassId() == classId && n->GetWorldRootNode() == root) return n;
  classIndex.erase(it);
  return nullptr;
}

}  // namespace

void rSimNode::NoteClassId(rSimNode* node, int classId) {
  if (!node || classId <= 0) return;
  // The first node read with the id comes first in the tree; keep it.
  if (IndexedClassNode(node->GetWorldRootNode(), classId)) return;
  classIndex[classId] = node;
}

void rSimNode::RenumberNodes() {
  classIndex.clear();
  rSimNodeClass::ClassCounter() = 0;
  Numbering numbering;
  Walk(RenumberOne, &numbering);
}

void rSimNode::ResetNodeNumbering() {
  classIndex.clear();
  GetWorldRootNode()->Walk(ResetOne, nullptr);
}

rSimNode* rSimNode::ResolveNode(std::uintptr_t id) {
  if (id == 0 || id > std::uintptr_t(INT32_MAX)) return nullptr;
  return FindPreOrder(GetWorldRootNode(),
                      [id](rSimNode* n) { return n->GetNodeType() != WorldType && n->GetId() == std::int32_t(id); });
}

namespace {

// The behaviours of n's component from n: n's own, then its children that
// belong to the same component (so nested components and plain nodes are
// not entered), depth first.
template <class Match>
rFunctionality* FindInComponent(rSimNode* n, Match match) {
  for (rFunctionality* f = n->Functionalities().head; f; f = FList::Next(f))
    if (match(f)) return f;
  rSimResource* r = n->GetResource();
  if (!r) return nullptr;
  for (rSimNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetResource() != r) continue;
    if (rFunctionality* f = FindInComponent(c, match)) return f;
  }
  return nullptr;
}

}  // namespace

rFunctionality* rSimNode::ResolveFunctionality(std::uintptr_t id) {
  if (id == 0 || id > std::uintptr_t(INT32_MAX)) return nullptr;
  return FindInComponent(this, [id](rFunctionality* f) { return f->GetId() == std::int32_t(id); });
}

rFunctionality* rSimNode::FindFunctionality(const char* name) {
  if (!name) return nullptr;
  return FindInComponent(this, [name](rFunctionality* f) {
    const char* n = f->GetName();
    return n && std::strcmp(n, name) == 0;
  });
}

// --- interfaces ---

rSimInterface* rSimNode::IterateInterfaces(rSimInterface* after) {
  rFunctionality* f = after ? FList::Next(after) : functionalities_.head;
  for (; f; f = FList::Next(f))
    if (rSimInterface* i = dynamic_cast<rSimInterface*>(f)) return i;
  return nullptr;
}

void rSimNode::UpdateInterfaceConnections() {
  rTQTable<rSimNode*> nodes;
  Walk(CollectNodeHelper, &nodes);
  for (int i = 0; i < nodes.Count(); ++i) {
    rSimNode* n = nodes[i];
    for (rSimInterface* s = n->IterateInterfaces(nullptr); s; s = n->IterateInterfaces(s)) s->UpdateConnection();
  }
}

// --- tree queries ---

rSimNode* rSimNode::GetWorldRootNode() {
  rSimNode* n = this;
  while (n->parent) n = n->parent;
  return n;
}

rSimNodeClass* rSimNode::FindSharedNodeClass(int classId, rGeometry** geometry) {
  rSimNode* root = GetWorldRootNode();
  rSimNode* found = IndexedClassNode(root, classId);
  if (!found) {
    found = FindPreOrder(root, [classId](rSimNode* n) {
      rSimNodeClass* cls = n->Class();
      return rASSERT(cls) && cls->GetClassId() == classId;
    });
    if (!found) return nullptr;
    NoteClassId(found, classId);
  }
  if (geometry) *geometry = found->GetGeometry();
  return found->Class();
}

bool rSimNode::GetNodeSelected() { return element_.IsSelected(); }

void rSimNode::SetNodeSelected(bool selected) { element_.SetSelected(selected); }

bool rSimNode::GetAnyParentSelected() {
  for (rSimNode* n = parent; n; n = n->parent)
    if (n->GetNodeSelected()) return true;
  return false;
}

rSimGroup* rSimNode::GetGroupNode() {
  for (rSimNode* n = this; n; n = n->parent)
    if (auto* group = dynamic_cast<rSimGroup*>(n)) return group;
  return nullptr;
}

bool rSimNode::IsChild(rSimNode* q) {
  for (; q; q = q->parent)
    if (q == this) return true;
  return false;
}

int rSimNode::CountNodes() {
  int count = 0;
  Walk(CountNodesHelper, &count);
  return count;
}

rSimAttribute* rSimNode::FindAttributeType(const char* type) {
  rSimNodeClass* cls = Class();
  if (!cls || !type) return nullptr;
  for (rSimAttribute* a = cls->Attributes().head; a; a = rTDLinkList<rSimAttribute>::Next(a))
    if (std::strcmp(a->GetTypeName(), type) == 0) return a;
  return nullptr;
}

void rSimNode::UnAssociateAll() {
  rSimResource* r = GetResource();
  if (!r) return;
  rSimNode* root = r;
  for (ResIterator it = ResIterator::Begin(root); !it.AtEnd(); ++it)
    ForEachFunctionality((*it).functionalities_, [](rFunctionality* f) { f->UnAssociate(); });
}
