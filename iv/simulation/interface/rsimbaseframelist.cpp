#include "simulation/interface/rsimbaseframelist.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rframe.h"
#include "simulation/resource/rsimnode.h"

// --- lists -----------------------------------------------------------------------------

rSimBaseFrame* rSimBaseFrameList::GetFrameAt(int i) const {
  // An empty list has no frame 0 to fall back on: outside the list is null.
  if (i < 0 || i >= Count()) return nullptr;
  return static_cast<rSimBaseFrame*>(GetItem(i));
}

rFrame* rSimBaseFrameList::GetSceneFrame(int i) const {
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? &f->GetFrame() : nullptr;
}

rString rSimBaseFrameList::GetFrameName(int i) const {
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? f->GetName() : rString();
}

rSimNode* rSimBaseFrameList::GetFrameNode(int i) const {
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? f->GetNode() : nullptr;
}

const rMatrix& rSimBaseFrameList::GetFrameMatrix(int i) const {
  static const rMatrix identity(1);
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? f->GetPosition() : identity;
}

void rSimBaseFrameList::SetFrameTransformation(int i, const rMatrix& m) {
  if (rSimBaseFrame* f = GetFrameAt(i)) {
    f->SetPosition(m);
    NotifyItemChanged(f);
  }
}

void rSimBaseFrameList::SetFrameName(int i, const char* name) {
  if (rSimBaseFrame* f = GetFrameAt(i)) f->SetName(name ? name : "");
}

void rSimBaseFrameList::SetFrameNode(int i, rSimNode* node) {
  rSimBaseFrame* f = GetFrameAt(i);
  if (!f) return;
  if (!node && holder_) node = holder_->GetNode();
  f->Node().Set(node);
  NotifyItemChanged(f);
}

rSimBaseFrame* rSimBaseFrameList::FindFrame(const char* name) const {
  for (int i = 0; i < Count(); ++i)
    if (rSimBaseFrame* f = GetFrameAt(i); f && name && f->GetName() == name) return f;
  return nullptr;
}

void rSimBaseFrameList::Resolve(rFunctionality* owner) {
  holder_ = owner;
  for (int i = 0; i < Count(); ++i) {
    rSimBaseFrame* f = GetFrameAt(i);
    if (!f) continue;
    f->Resolve(owner, owner ? owner->GetNodeResolver() : nullptr, this);
    f->GetFrame().SetUserData(f);
    if (!f->GetNode() && owner) f->Node().Set(owner->GetNode());
  }
  SetValid();
}

bool rSimBaseFrameList::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex(BlockKey()) != 1) return false;
  rString listName;
  if (!listName.Read(*s)) return false;
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken word;
  while (block.Next(word)) {
    if (word.KeyIndex("BaseFrame") != 1) return false;
    rString className;
    if (!className.Read(*s)) return false;
    auto* frame = new rSimBaseFrame;
    if (!frame->Read(*s)) {
      delete frame;
      return false;
    }
    AddItem(frame);
    // Owned from now on, so that a list destroyed before it is resolved
    // does not leak what it read.
    frame->rSimExportable::Resolve(this);
  }
  return block.IsClosed() && s->Assert();
}

bool rSimBaseFrameList::WriteContent(rStream* s, int first) {
  *s << BlockKey() << " \"\"\n{\n";
  for (int i = first < 0 ? 0 : first; i < Count(); ++i) {
    rSimBaseFrame* f = GetFrameAt(i);
    if (f && f->Owner() == this && !f->Write(*s)) return false;
  }
  *s << "}\n";
  return s->Assert();
}

// --- base container ----------------------------------------------------------------------

dIzuzContainer::dIzuzContainer() : bases_("Bases", this) { AddVariable(&bases_); }

dIzuzContainer::dIzuzContainer(const dIzuzContainer& o) : rFunctionality(o), rSimBaseList(o), bases_("Bases", this) {
  AddVariable(&bases_);
}

dIzuzContainer::~dIzuzContainer() { UnConnectAll(); }

void dIzuzContainer::Resolve() {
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
