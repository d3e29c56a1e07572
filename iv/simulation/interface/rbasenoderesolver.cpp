/*
 * Gives a component's nodes a common world base node that can be looked up by a reserved name and
 * a reserved Id, next to the nodes the component's own resolver knows. Each lookup and walk first
 * calls EnsureBase, which finds a base node or creates one and caches it. Requests that do not
 * concern the base go on to the wrapped resolver. When a base was created here, RemapBases can
 * afterwards move base lists from the component itself to that node.
 */
#include "simulation/interface/rbasenoderesolver.h"

#include <cstring>

#include "foundation/rstream.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtcompounditerator.h"
#include "rt/rtconditerator.h"
#include "rt/rtresolveriterator.h"
#include "rt/rttreeiterator.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

// --- world base node -------------------------------------------------------------------

dIzuzNode::dIzuzNode() : class_(new rSimLinkClass()) {}

// The copy shares the source's class object, while the offset is carried over through the
// transform's local matrix. SharedClone leaves it at that; Clone goes on to call MakeUnique.
dIzuzNode::dIzuzNode(const dIzuzNode& source) : rSimNode(source), class_(source.class_) {
  Transform()->SetLocalMatrix(const_cast<dIzuzNode&>(source).Transform()->GetLocalMatrix());
}

dIzuzNode::~dIzuzNode() = default;

rSimNodeClass* dIzuzNode::Class() { return class_.Get(); }

rSimNode* dIzuzNode::Clone() {
  auto* copy = new dIzuzNode(*this);
  copy->MakeUnique(true);
  return copy;
}

rSimNode* dIzuzNode::SharedClone(bool) { return new dIzuzNode(*this); }

bool dIzuzNode::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  if (key.Equals("Offset")) {
    rMatrix m;
    *s >> m;
    // A matrix that could not be read leaves the present offset untouched.
    if (s->GetError() != rStream::NoError) return false;
    SetOffset(m);
    return true;
  }
  // When the caller passes cls, the class is handled through it by the base; otherwise the token
  // is read against this node's own class_. WriteContent makes the same choice.
  if (cls) return rSimNode::ReadToken(s, key, cls);
  return ReadTokenWithClass<rSimLinkClass>(s, key, class_);
}

bool dIzuzNode::WriteContent(rStream* s, rSimNodeClass* cls) {
  if (!rSimNode::WriteContent(s, cls ? cls : class_.Get())) return false;
  *s << "Offset " << GetOffset() << "\n";
  return s->GetError() == rStream::NoError;
}

// --- resolver ---------------------------------------------------------------------------

namespace {

// The last dIzuzNode of the component's own nodes in pre-order, not
// entering child components.
rSimNode* LastBaseNode(rSimResource* component) {
  rSimNode* found = nullptr;
  if (!component) return nullptr;
  for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment())
    if (dynamic_cast<dIzuzNode*>(it.Element())) found = it.Element();
  return found;
}

bool IsController(rFunctionality* f, void*) { return dynamic_cast<rSimController*>(f) != nullptr; }

bool HasController(rSimResource* r) { return r->FindFunctionalityByTest(&IsController, nullptr) != nullptr; }

}  // namespace

dIzuzNodeResolver::dIzuzNodeResolver() : rClientResolver(nullptr, true) {}

// The clients are dismissed while this object is still whole; once the base destructor runs,
// virtual calls no longer reach the overrides of this class.
dIzuzNodeResolver::~dIzuzNodeResolver() { DismissClients(); }

void dIzuzNodeResolver::SetResource(rSimResource* component) {
  component_ = component;
  SetResolver(component ? component->GetNodeResolver() : nullptr);
}

void dIzuzNodeResolver::EnsureBase() {
  // A base once found is reused until ResetBase clears it. Without a component nothing is searched
  // or created, and base_ stays null.
  if (base_ || !component_) return;
  rSimResource* holder = nullptr;
  // The climb does not stop at the first match, so the outermost component with a controller wins.
  // For a tool inside a robot inside a cell, with controllers on robot and cell, holder is first
  // the robot and ends as the cell.
  for (rSimNode* n = component_; n; n = n->GetParent())
    if (auto* r = dynamic_cast<rSimResource*>(n); r && HasController(r)) holder = r;
  // Without a controller anywhere above, the component itself carries it.
  if (!holder) holder = component_;
  // An existing base node of the holder is preferred, so resolvers of several components under one
  // holder arrive at the same node.
  base_ = LastBaseNode(holder);
  if (base_) return;
  auto* node = new dIzuzNode;
  node->SetName("");
  node->SetResource(holder);
  holder->AddChild(node);
  node->SetOffset(rMatrix(1));
  node->Evaluate(nullptr, true);
  node->FinalizeFunctions();
  node->UpdateTreePath(-1.0, false, false);
  base_ = node;
  // Records that the node was made here and not found; RemapBases does nothing unless this is set.
  created_ = true;
}

rSimNode* dIzuzNodeResolver::GetWorldNode() {
  EnsureBase();
  return base_;
}

void* dIzuzNodeResolver::ResolveName(const char* name) {
  EnsureBase();
  // The reserved name is tested before the wrapped resolver is asked, so a component's own node of
  // that name cannot hide the base.
  if (name && std::strcmp(name, WorldName) == 0) return base_;
  return rClientResolver::ResolveName(name);
}

void* dIzuzNodeResolver::ResolveID(unsigned id) {
  EnsureBase();
  if (id == WorldId) return base_;
  return rClientResolver::ResolveID(id);
}

rString dIzuzNodeResolver::GetName(void* node) {
  EnsureBase();
  // The null test matters when there is no base: a null node would otherwise equal the null base_
  // and be given the world's name. GetID guards against the same case.
  if (node && node == base_) return rString(WorldName);
  return rClientResolver::GetName(node);
}

unsigned dIzuzNodeResolver::GetID(void* node) {
  EnsureBase();
  if (node && node == base_) return WorldId;
  return rClientResolver::GetID(node);
}

// Rejects the base nodes in the second part of Walk, so that the base is not visited twice when it
// lies inside the component. The unused int only fills the filter's argument.
bool dIzuzNodeResolver::test_func(const rSimNode& node, const int&) {
  return dynamic_cast<const dIzuzNode*>(&node) == nullptr;
}

namespace {
// The resolver's table of bases: the world base alone, or nothing.
struct BaseTable {
  // Treats the single pointer as a table of one entry, or of none when it is null, so At is meant
  // only for a non-null base.
  static int Count(rSimNode*& base) { return base ? 1 : 0; }
  static rSimNode& At(rSimNode*& base, int) { return *base; }
};
}  // namespace

rTCompoundIterator<rSimNode> dIzuzNodeResolver::Walk() {
  EnsureBase();
  // Two parts: the world base itself, then the component's nodes without
  // any world base node (nodes below a world base come at their place in
  // the component's walk). An empty part is left out.
  rTCompoundIterator<rSimNode> walk;
  if (base_) walk.Add(rTArrayIterator<rSimNode, rSimNode*, BaseTable>::Begin(&base_));
  if (component_) {
    rTCondIterator<rTIterator<rSimNode>, int> own(rSimNode::ResIterator::Begin(component_), &test_func, 0);
    if (!own.AtEnd()) walk.Add(own);
  }
  return walk;
}

rPointerResolver::Iterator dIzuzNodeResolver::Begin() { return rRefResolverIterator(Walk(), this); }

rPointerResolver::Iterator dIzuzNodeResolver::End() { return rRefResolverIterator(--Walk(), this); }

void dIzuzNodeResolver::ResetBase() {
  SetValid(false);
  // The node is forgotten, not deleted, and the next lookup searches again from component_.
  // created_ is left alone, so a pending RemapBases still takes effect.
  base_ = nullptr;
  SetValid(true);
}

void dIzuzNodeResolver::RemapBases(rSimResource* component) {
  if (!created_) return;
  // The base is looked for in the component passed in, not in base_, so this also works after
  // ResetBase.
  rSimNode* base = LastBaseNode(component);
  if (base && component) {
    for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment()) {
      for (rFunctionality* f = it.Element()->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
        auto* list = dynamic_cast<rSimBaseList*>(f);
        if (!list) continue;
        // Only entries that name the component itself are changed: a list of the component and a
        // node X becomes the base and X.
        for (int i = 0; i < list->GetBaseCount(); ++i)
          if (list->GetBaseNode(i) == component) list->SetBaseNode(i, base);
      }
    }
  }
  // Cleared even when no base was found, so each creation leads to one remapping pass at most.
  created_ = false;
}
