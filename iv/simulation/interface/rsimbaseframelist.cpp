/*
 * Keeps robot base and tool frames in lists, gives them names and numbers for pointer variables,
 * and reads, writes and draws them. Frames arrive through ReadToken, Add or the export list's item
 * hooks. Those read from a stream have no owner until Resolve takes them over, so Resolve must
 * follow reading. Base and tool lists share the code and differ in layer, material, block key and
 * how a frame is hung under its node. The container at the end forwards each step first to its
 * behaviour part, then to its list.
 */
#include "simulation/interface/rsimbaseframelist.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtresolveriterator.h"
#include "scene/rframe.h"
#include "scene/rlayercontrol.h"
#include "service/rmatreader.h"
#include "simulation/resource/rsimnode.h"

// --- resolver --------------------------------------------------------------------------

rSimBaseFrameList::FrameResolver::~FrameResolver() { DismissClients(); }

void* rSimBaseFrameList::FrameResolver::ResolveName(const char* name) {
  // The first frame of exactly that name, the empty name included.
  if (!name) return nullptr;
  for (int i = 0; i < list_->GetFrameCount(); ++i)
    if (rSimBaseFrame* f = list_->GetFrameAt(i); f->GetName() == name) return f;
  return nullptr;
}

// Numbers are 1-based, list indices 0-based. With three frames, id 3 gives index 2, while id 4
// gives 3, which is not below the count, so -1 is passed and the result is null.
void* rSimBaseFrameList::FrameResolver::ResolveID(unsigned id) {
  // Id 0 wraps round to the largest number and so resolves to nothing.
  return list_->GetFrameAt(id - 1u < unsigned(list_->GetFrameCount()) ? int(id - 1u) : -1);
}

rString rSimBaseFrameList::FrameResolver::GetName(void* frame) {
  return frame ? static_cast<rSimBaseFrame*>(frame)->GetName() : rString();
}

// The inverse of ResolveID: the frame at index 0 has number 1, and 0 means a null frame or one
// that is not in this list.
unsigned rSimBaseFrameList::FrameResolver::GetID(void* frame) {
  const int i = frame ? list_->FindItem(static_cast<rSimBaseFrame*>(frame)) : -1;
  return i < 0 ? 0u : unsigned(i + 1);
}

rPointerResolver::Iterator rSimBaseFrameList::FrameResolver::Begin() {
  return rRefResolverIterator(list_->FrameBegin(), this);
}

rPointerResolver::Iterator rSimBaseFrameList::FrameResolver::End() {
  return rRefResolverIterator(list_->FrameEnd(), this);
}

// --- lists -----------------------------------------------------------------------------

rSimBaseFrameList::~rSimBaseFrameList() {
  // The owner test keeps a frame from being deleted both here and by the list that owns it.
  for (const auto& entry : read_)
    if (rSimBaseFrame* f = entry.Get(); f && !f->Owner()) delete f;
}

rFunctionality* rSimBaseFrameList::Holder() const {
  // A cast across the object: list and behaviour are separate bases of one holder, so it gives
  // null for a list that is not part of a behaviour. Callers test for that.
  return dynamic_cast<rFunctionality*>(const_cast<rSimBaseFrameList*>(this));
}

rPointerResolver* rSimBaseFrameList::GetNodeResolver() {
  rFunctionality* f = Holder();
  return f ? f->GetNodeResolver() : nullptr;
}

rSimNode* rSimBaseFrameList::GetDefaultNode() {
  rFunctionality* f = Holder();
  return f ? f->GetNode() : nullptr;
}

rSimBaseFrame* rSimBaseFrameList::GetFrameAt(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return static_cast<rSimBaseFrame*>(GetItem(i));
}

// With two frames, index 5 or -1 reads frame 0. On an empty list GetFrameAt turns the 0 into null.
rSimBaseFrame* rSimBaseFrameList::FrameOrFirst(int i) const { return GetFrameAt(i >= 0 && i < Count() ? i : 0); }

rFrame* rSimBaseFrameList::GetSceneFrame(int i) const {
  rSimBaseFrame* f = FrameOrFirst(i);
  return f ? &f->GetFrame() : nullptr;
}

rTransforms* rSimBaseFrameList::GetFrameTransformation(int i) const {
  rSimBaseFrame* f = FrameOrFirst(i);
  return f ? f->GetTransforms() : nullptr;
}

rString rSimBaseFrameList::GetFrameName(int i) const {
  rSimBaseFrame* f = FrameOrFirst(i);
  return f ? f->GetName() : rString();
}

rSimNode* rSimBaseFrameList::GetFrameNode(int i) const {
  rSimBaseFrame* f = FrameOrFirst(i);
  return f ? f->GetNode() : nullptr;
}

const rMatrix& rSimBaseFrameList::GetFrameMatrix(int i) const {
  // Static because a reference is returned: the identity must outlive the call.
  static const rMatrix identity;
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? f->GetPosition() : identity;
}

void rSimBaseFrameList::SetFrameTransformation(int i, const rMatrix& m) {
  if (rSimBaseFrame* f = GetFrameAt(i)) {
    f->SetPosition(m);
    // Signalled after the position is stored, so listeners read the new one.
    f->GetChangeEvent().Signal(f, false);
  }
}

void rSimBaseFrameList::SetFrameName(int i, const char* name) {
  if (rSimBaseFrame* f = GetFrameAt(i)) f->SetName(name ? name : "");
}

void rSimBaseList::SetFrameNode(int i, rSimNode* node) {
  rSimBaseFrame* f = GetFrameAt(i);
  if (!f) return;
  if (!node)
    if (rFunctionality* h = Holder()) node = h->GetNode();
  // The node is stored before SyncNode runs, and the change event comes last, so listeners see the
  // finished state.
  f->Node().Set(node);
  f->SyncNode();
  f->GetChangeEvent().Signal(f, false);
}

void rSimToolList::SetFrameNode(int i, rSimNode* node) {
  rSimBaseFrame* f = GetFrameAt(i);
  if (!f) return;
  // The element leaves its old parent before it is added to the new one. When neither the caller
  // nor the holder supplies a node, it stays detached.
  f->GetElement().Detach();
  if (!node)
    if (rFunctionality* h = Holder()) node = h->GetNode();
  f->Node().Set(node);
  if (node) node->Visualization()->AddChild(&f->GetElement());
}

rSimBaseFrame* rSimBaseFrameList::FindFrame(const char* name) const { return GetFrameAt(IndexByName(name)); }

int rSimBaseFrameList::IndexByName(const char* name) const {
  // Unlike ResolveName, this search refuses the empty name, so an unnamed frame cannot be found
  // through FindFrame.
  if (!name || !*name) return -1;
  for (int i = 0; i < Count(); ++i)
    if (GetFrameAt(i)->GetName() == name) return i;
  return -1;
}

void rSimBaseFrameList::Add(rSimBaseFrame* frame) {
  if (!frame) return;
  // The qualified call picks the base class's one-argument Resolve, not the frame's own version
  // that Resolve below uses with a node resolver.
  frame->rSimExportable::Resolve(this);
  AddItem(frame);
  Draw(frame);
}

void rSimBaseFrameList::Draw(rSimBaseFrame* frame) const {
  frame->GetFrame().SetUserData(frame);
  frame->GetFrameSet().SetLayer(rLayerControl::NewLayer(LayerName()));
  // When the material is not found, the frame keeps the one it has.
  if (rMaterial* m = rMatReader::FindMaterial(MaterialName(), true)) frame->GetFrame().SetMaterial(m);
}

void rSimBaseFrameList::DrawAll() const {
  for (int i = 0; i < Count(); ++i) Draw(GetFrameAt(i));
}

void rSimBaseList::ItemAdded(rSimExportable* item) {
  auto* f = static_cast<rSimBaseFrame*>(item);
  // The hook runs before Draw, so this list's layer and material are applied after whatever an
  // override does to the frame.
  BaseAdded(f);
  Draw(f);
}

void rSimToolList::ItemAdded(rSimExportable* item) {
  auto* f = static_cast<rSimBaseFrame*>(item);
  ToolAdded(f);
  Draw(f);
}

void rSimBaseFrameList::Resolve(rFunctionality* owner) {
  rPointerResolver* nodes = GetNodeResolver();
  for (int i = 0; i < Count(); ++i) {
    rSimBaseFrame* f = GetFrameAt(i);
    // A frame on loan stays its lender's: taking it over would destroy it
    // twice, and its node is named in the lender's component.
    if (f->Owner() && f->Owner() != this) {
      Draw(f);
      continue;
    }
    // Has to precede SetFrameNode, which is handed the node found here. Passing this makes the
    // list the frame's owner.
    f->Resolve(owner, nodes, this);
    f->GetFrame().SetUserData(f);
    // Virtual: a base list also signals the frame's change event here, a tool list does not.
    SetFrameNode(i, f->GetNode());
    Draw(f);
  }
  // The frames read now have an owner, so the destructor need not look after them separately.
  read_.clear();
  resolver_.SetValid(true);
  SetValid();
}

void rSimBaseFrameList::Evaluate() {
  for (int i = 0; i < Count(); ++i) GetFrameAt(i)->Evaluate();
}

bool rSimBaseFrameList::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex(BlockKey()) != 1) return false;
  rString listName;
  // The name after the key is read only to move past it; WriteContent puts out an empty one.
  if (!listName.Read(*s)) return false;
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken word;
  while (block.Next(word)) {
    if (word.KeyIndex("BaseFrame") != 1) return false;
    // The class name is consumed but not used to choose a type: each block creates an
    // rSimBaseFrame.
    rString className;
    if (!className.Read(*s)) return false;
    auto* frame = new rSimBaseFrame;
    Draw(frame);
    if (!frame->Read(*s)) {
      // The frame is in no list yet, so it must be freed here. Frames from earlier blocks stay in
      // the list and in read_.
      delete frame;
      return false;
    }
    // The list's own only once resolved; until then it is kept among the
    // frames read, so that a list destroyed unresolved frees it.
    AddItem(frame);
    read_.emplace_back(frame);
  }
  return block.IsClosed() && s->Assert();
}

bool rSimBaseFrameList::WriteContent(rStream* s, int first) {
  *s << BlockKey() << " \"\"\n{\n";
  for (int i = first < 0 ? 0 : first; i < Count(); ++i) {
    rSimBaseFrame* f = GetFrameAt(i);
    // Ownership decides, so a frame that was read but not yet resolved is left out just like one
    // on loan.
    if (f->Owner() == this && !f->Write(*s)) return false;
  }
  *s << "}\n";
  return s->Assert();
}

// --- base container ----------------------------------------------------------------------

dIzuzContainer::dIzuzContainer() : bases_("Bases", this) { AddVariable(&bases_); }

// The variable is built on this object instead of being copied, so that it refers to the clone's
// list and not to the source's.
dIzuzContainer::dIzuzContainer(const dIzuzContainer& o) : rFunctionality(o), rSimBaseList(o), bases_("Bases", this) {
  AddVariable(&bases_);
}

// Disconnects in the destructor body, while the variable and both base parts still exist.
dIzuzContainer::~dIzuzContainer() { UnConnectAll(); }

void dIzuzContainer::Evaluate() {
  rFunctionality::Evaluate();
  rSimBaseList::Evaluate();
}

void dIzuzContainer::Resolve() {
  // The behaviour goes first because the list takes its node resolver and default node from it.
  rFunctionality::Resolve();
  rSimBaseList::Resolve(this);
}

bool dIzuzContainer::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Bases:") == 1) return rSimBaseList::ReadToken(s, key);
  return rFunctionality::ReadToken(s, key);
}

bool dIzuzContainer::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  return rSimBaseList::WriteContent(s, 0);
}
