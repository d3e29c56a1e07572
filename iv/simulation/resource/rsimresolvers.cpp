// The walks over a component's own nodes, behaviours and features, and the
// four resolvers that turn names and ids into objects of the component.
//
// Objects cross the resolver interface as void pointers of each resolver's
// family class (rSimNode, rFeatureNode, rFunctionality, rVariable); a
// component or a derived behaviour is always converted through that class
// first, since multiple bases may move the address.
#include <cstring>

#include "foundation/rstring.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtresolveriterator.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {

// A null name matches nothing, not even another null, so unnamed objects are never found by name.
bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Accepts a null node because the walks below ask for the behaviours of whatever node their node
// iterator stands on.
rFunctionality* FirstOf(rSimNode* n) { return n ? n->Functionalities().head : nullptr; }
rFunctionality* LastOf(rSimNode* n) { return n ? n->Functionalities().tail : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// FunctionalityIterator

rSimResource::FunctionalityIterator::FunctionalityIterator(rSimResource* resource)
    : nodes_(static_cast<rSimNode*>(resource)) {
  if (!resource) return;
  current_ = FirstOf(nodes_.GetCurrent());
  // Nodes without behaviours are passed over, so the walk starts on a real behaviour. With nodes A
  // (none) and B (f1, f2) it starts at f1 in B. If no node has one, current_ stays null and nodes_
  // is at its end.
  while (!current_) {
    ++nodes_;
    if (nodes_.AtEnd()) return;
    current_ = FirstOf(nodes_.GetCurrent());
  }
}

// Moves along the current node's list and, when that runs out, to the first behaviour of the next
// node that has one. With A (f1), B (none) and C (f2), a step from f1 gets null from Next, finds
// nothing in B and stops at f2. After the last behaviour current_ is null.
void rSimResource::FunctionalityIterator::Forward() {
  if (current_) current_ = rTDLinkList<rFunctionality>::Next(current_);
  while (!current_) {
    ++nodes_;
    if (nodes_.AtEnd()) return;
    current_ = FirstOf(nodes_.GetCurrent());
  }
}

// Enters each earlier node at the tail of its list, so that it visits the behaviours in exactly
// the reverse of the forward order. Entering at the head would skip all but the first behaviour of
// a node.
void rSimResource::FunctionalityIterator::Backward() {
  if (current_) current_ = rTDLinkList<rFunctionality>::Prev(current_);
  while (!current_) {
    --nodes_;
    if (nodes_.AtEnd()) return;
    current_ = LastOf(nodes_.GetCurrent());
  }
}

rSimResource::FunctionalityIterator& rSimResource::FunctionalityIterator::operator++() {
  Forward();
  return *this;
}

rSimResource::FunctionalityIterator& rSimResource::FunctionalityIterator::operator--() {
  Backward();
  return *this;
}

// The copy is taken before the step, because the caller gets the old position.
rSimResource::FunctionalityIterator rSimResource::FunctionalityIterator::operator++(int) {
  FunctionalityIterator old(*this);
  Forward();
  return old;
}

rSimResource::FunctionalityIterator rSimResource::FunctionalityIterator::operator--(int) {
  FunctionalityIterator old(*this);
  Backward();
  return old;
}

// Only one of the loops runs: n = 2 steps forward twice, n = -2 steps backward twice, and 0 leaves
// the position alone. Each step may cross several nodes, since empty ones do not count.
rSimResource::FunctionalityIterator& rSimResource::FunctionalityIterator::operator+=(int n) {
  for (; n > 0; --n) Forward();
  for (; n < 0; ++n) Backward();
  return *this;
}

rSimResource::FunctionalityIterator& rSimResource::FunctionalityIterator::operator-=(int n) { return *this += -n; }

rSimResource::FunctionalityIterator rSimResource::FunctionalityIterator::operator+(int n) const {
  FunctionalityIterator c(*this);
  c += n;
  return c;
}

rSimResource::FunctionalityIterator rSimResource::FunctionalityIterator::operator-(int n) const {
  FunctionalityIterator c(*this);
  c -= n;
  return c;
}

// The moved iterator is a temporary, but the reference is to the behaviour itself. The offset must
// land on a behaviour, as nothing here checks the range.
rFunctionality& rSimResource::FunctionalityIterator::operator[](int n) const { return *(*this + n); }

// The node is compared as well as the behaviour, because current_ is null at every position that
// is off the behaviours. Loops that compare with FuncEnd, as FindFunctionalityByTest does, depend
// on this.
bool rSimResource::FunctionalityIterator::operator==(const FunctionalityIterator& o) const {
  return current_ == o.current_ && nodes_.GetCurrent() == o.nodes_.GetCurrent();
}

bool rSimResource::FunctionalityIterator::Valid() const {
  return (nodes_.GetCurrent() || nodes_.GetPrevious()) && current_;
}

// ---------------------------------------------------------------------------
// the component's walks

rSimResource::NodeIterator rSimResource::Begin() { return NodeIterator::Begin(this); }

rSimResource::NodeIterator rSimResource::End() { return NodeIterator::End(this); }

rSimResource::FunctionalityIterator rSimResource::FuncBegin() { return FunctionalityIterator(this); }

rSimResource::FunctionalityIterator rSimResource::FuncEnd() {
  // The end is made by stepping back off the first behaviour: no earlier node has one, so the step
  // runs nodes_ off the front and leaves current_ null, as it also is once a forward walk has run
  // out.
  FunctionalityIterator end(this);
  --end;
  return end;
}

rSimResource::FeatureIterator rSimResource::FeatureBegin() {
  // Joins two walks: the outer one over the component's nodes, and for a node the inner one that
  // its own FeatureBegin supplies.
  return FeatureIterator(Begin(), &rSimNode::FeatureBegin);
}

rSimResource::FeatureIterator rSimResource::FeatureEnd() {
  // Built like FuncEnd, by one step back from the first feature.
  FeatureIterator end = FeatureBegin();
  --end;
  return end;
}

// ---------------------------------------------------------------------------
// NodeResolver

rSimResource::NodeResolver::~NodeResolver() { DismissClients(); }

// A linear search in walk order, so the first of several nodes with the same name is the one
// found.
void* rSimResource::NodeResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (NodeIterator it = resource_->Begin(); !it.AtEnd(); ++it)
    if (SameName(it->GetName(nullptr), name)) return static_cast<rSimNode*>(&*it);
  return nullptr;
}

// Id 0 stands for no object: it is refused at once, and nodes that carry it are skipped. Ids are
// compared as unsigned, the same conversion GetID makes, so an id from GetID can be looked up
// again.
void* rSimResource::NodeResolver::ResolveID(unsigned id) {
  if (id == 0) return nullptr;
  for (NodeIterator it = resource_->Begin(); !it.AtEnd(); ++it)
    if (it->GetId() != 0 && unsigned(it->GetId()) == id) return static_cast<rSimNode*>(&*it);
  return nullptr;
}

// A null object and a node without a name both give an empty string, so the two cannot be told
// apart by the result.
rString rSimResource::NodeResolver::GetName(void* object) {
  const char* name = object ? static_cast<rSimNode*>(object)->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

// Null gives 0, which ResolveID turns back into null.
unsigned rSimResource::NodeResolver::GetID(void* object) {
  return object ? unsigned(static_cast<rSimNode*>(object)->GetId()) : 0u;
}

rPointerResolver::Iterator rSimResource::NodeResolver::Begin() {
  return rRefResolverIterator(resource_->Begin(), this);
}

rPointerResolver::Iterator rSimResource::NodeResolver::End() { return rRefResolverIterator(resource_->End(), this); }

// ---------------------------------------------------------------------------
// FeatureResolver

rSimResource::FeatureResolver::~FeatureResolver() { DismissClients(); }

// Searches the features of one node after another, so where names repeat, the node order decides
// which feature is found.
void* rSimResource::FeatureResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (FeatureIterator it = resource_->FeatureBegin(); !it.AtEnd(); ++it)
    if (SameName(it->GetName().c_str(), name)) return static_cast<rFeatureNode*>(&*it);
  return nullptr;
}

// Follows the same rule for 0 and for unsigned ids as the node resolver.
void* rSimResource::FeatureResolver::ResolveID(unsigned id) {
  if (id == 0) return nullptr;
  for (FeatureIterator it = resource_->FeatureBegin(); !it.AtEnd(); ++it)
    if (it->GetId() != 0 && unsigned(it->GetId()) == id) return static_cast<rFeatureNode*>(&*it);
  return nullptr;
}

rString rSimResource::FeatureResolver::GetName(void* object) {
  return object ? static_cast<rFeatureNode*>(object)->GetName() : rString();
}

unsigned rSimResource::FeatureResolver::GetID(void* object) {
  return object ? unsigned(static_cast<rFeatureNode*>(object)->GetId()) : 0u;
}

rPointerResolver::Iterator rSimResource::FeatureResolver::Begin() {
  return rRefResolverIterator(resource_->FeatureBegin(), this);
}

rPointerResolver::Iterator rSimResource::FeatureResolver::End() {
  return rRefResolverIterator(resource_->FeatureEnd(), this);
}

// ---------------------------------------------------------------------------
// FunctionalityResolver

rSimResource::FunctionalityResolver::~FunctionalityResolver() { DismissClients(); }

// Costs a walk over the behaviours on each call, as no index is kept; the first match wins.
void* rSimResource::FunctionalityResolver::ResolveName(const char* name) {
  if (!name) return nullptr;
  for (FunctionalityIterator it = resource_->FuncBegin(); !it.AtEnd(); ++it)
    if (SameName(it->GetName(), name)) return static_cast<rFunctionality*>(&*it);
  return nullptr;
}

// Renumber restarts the component's id counter at 1, which keeps 0 free to mean no behaviour.
void* rSimResource::FunctionalityResolver::ResolveID(unsigned id) {
  if (id == 0) return nullptr;
  for (FunctionalityIterator it = resource_->FuncBegin(); !it.AtEnd(); ++it)
    if (it->GetId() != 0 && unsigned(it->GetId()) == id) return static_cast<rFunctionality*>(&*it);
  return nullptr;
}

rString rSimResource::FunctionalityResolver::GetName(void* object) {
  const char* name = object ? static_cast<rFunctionality*>(object)->GetName() : nullptr;
  return rString(name ? name : "");
}

unsigned rSimResource::FunctionalityResolver::GetID(void* object) {
  return object ? unsigned(static_cast<rFunctionality*>(object)->GetId()) : 0u;
}

rPointerResolver::Iterator rSimResource::FunctionalityResolver::Begin() {
  return rRefResolverIterator(resource_->FuncBegin(), this);
}

rPointerResolver::Iterator rSimResource::FunctionalityResolver::End() {
  return rRefResolverIterator(resource_->FuncEnd(), this);
}

// ---------------------------------------------------------------------------
// VariableResolver

namespace {
using VariableWalk = rTArrayIterator<rVariable, rVariableSpace, rSimResource::VariableResolver::VarSpaceArrayAdapter>;
}

int rSimResource::VariableResolver::VarSpaceArrayAdapter::Count(rVariableSpace& space) { return space.Count(); }

// The slot is dereferenced without a test, so index must be in range and the slot must hold a
// variable.
rVariable& rSimResource::VariableResolver::VarSpaceArrayAdapter::At(rVariableSpace& space, int index) {
  return *space[index];
}

rSimResource::VariableResolver::~VariableResolver() { DismissClients(); }

// Unlike the other resolvers this one walks nothing itself and leaves the search to the variable
// space.
void* rSimResource::VariableResolver::ResolveName(const char* name) {
  return name ? resource_->GetVariableSpace()->Find(name) : nullptr;
}

// A variable's id is its position in the space plus one. With three variables, id 1 gives index 0,
// id 3 gives index 2, and id 4 fails the test since 3 is not below 3. Such an id holds only while
// the order of the space does not change.
void* rSimResource::VariableResolver::ResolveID(unsigned id) {
  rVariableSpace* space = resource_->GetVariableSpace();
  // Id 0 wraps round to the largest number and so resolves to nothing.
  if (id - 1u < unsigned(space->Count())) return (*space)[int(id - 1u)];
  return nullptr;
}

rString rSimResource::VariableResolver::GetName(void* object) {
  return object ? static_cast<rVariable*>(object)->GetName() : rString();
}

// Finds the variable by address and answers its index plus one, the inverse of ResolveID. A
// variable that is not in the space gives the largest unsigned number, not the 0 of the other
// resolvers; ResolveID turns that into null too, because one less is still no valid index.
unsigned rSimResource::VariableResolver::GetID(void* object) {
  rVariableSpace* space = resource_->GetVariableSpace();
  for (int i = 0; i < space->Count(); ++i)
    if ((*space)[i] == object) return unsigned(i + 1);
  return ~0u;
}

rPointerResolver::Iterator rSimResource::VariableResolver::Begin() {
  // The adapter above lets the general array iterator walk the space by index, in the order on
  // which the ids are based.
  return rRefResolverIterator(VariableWalk::Begin(resource_->GetVariableSpace()), this);
}

rPointerResolver::Iterator rSimResource::VariableResolver::End() {
  return rRefResolverIterator(VariableWalk::End(resource_->GetVariableSpace()), this);
}
