#include "simulation/interface/rsimbaseframelist.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rframe.h"
#include "simulation/resource/rsimnode.h"

// --- frame -------------------------------------------------------------------------

struct rSimBaseFrame::Refs {
  Refs() : node("Node", &holder, nullptr) {}
  rTSmartPtr<rSimNode> holder;
  rTPointerVariable<rSimNode, rSimNode> node;
};

rSimBaseFrame::rSimBaseFrame() : frame_(new rFrame), position_(1), refs_(new Refs) { frame_->SetUserData(this); }

rSimBaseFrame::rSimBaseFrame(const rSimBaseFrame& o)
    : rSimExportable(o),
      frame_(new rFrame(*o.frame_)),
      position_(o.position_),
      expression_(o.expression_),
      priority_(o.priority_),
      refs_(new Refs) {
  frame_->SetUserData(this);
  refs_->node.CopyFromPtrVar(&o.refs_->node);
}

rSimBaseFrame::~rSimBaseFrame() = default;

const rString& rSimBaseFrame::GetName() const { return frame_->GetName(); }

void rSimBaseFrame::SetName(const rString& name) { frame_->SetName(name); }

void rSimBaseFrame::SetPosition(const rMatrix& m) {
  position_ = m;
  frame_->SetMatrix(m);
}

rSimNode* rSimBaseFrame::GetNode() const { return refs_->node.Get(); }

void rSimBaseFrame::SetNode(rSimNode* node) { refs_->node.Set(node); }

void rSimBaseFrame::Resolve(rFunctionality* behaviour, rSimExportList* list) {
  rSimExportable::Resolve(list);
  if (behaviour) refs_->node.SetSourceResolver(behaviour->GetNodeResolver());
}

void rSimBaseFrame::Notify() {
  if (rSimExportList* list = Owner()) list->NotifyItemChanged(this);
}

bool rSimBaseFrame::Write(rStream* s) {
  *s << "BaseFrame \"rSimBaseFrame\"\n{\nFrame ";
  GetName().Write(*s);
  *s << "\n";
  if (GetNode() || refs_->node.IsPending()) {
    *s << "Node ";
    refs_->node.WriteValue(s);
    *s << "\n";
  }
  if (!expression_.IsEmpty()) {
    *s << "Expression ";
    expression_.Write(*s);
    *s << "\n";
  }
  if (priority_ != 0) *s << "Priority " << priority_ << "\n";
  *s << "Transform " << position_ << "\n}\n";
  return s->Assert();
}

bool rSimBaseFrame::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  while (block.Next(key)) {
    switch (key.KeyIndex("Frame:Node:Expression:Priority:Transform")) {
      case 1: {
        rString name;
        if (!name.Read(*s)) return false;
        SetName(name);
        break;
      }
      case 2:
        if (!refs_->node.ReadValue(s)) return false;
        break;
      case 3:
        if (!expression_.Read(*s)) return false;
        break;
      case 4: {
        long long v = 0;
        if (!s->ReadInt(v)) return false;
        priority_ = int(v);
        break;
      }
      case 5: {
        rMatrix m;
        *s >> m;
        if (!s->Assert()) return false;
        SetPosition(m);
        break;
      }
      default:
        if (!rTokenBlock::SkipComment(*s, key)) return false;
    }
  }
  return block.IsClosed() && s->Assert();
}

// --- lists -----------------------------------------------------------------------------

rSimBaseFrame* rSimBaseFrameList::GetFrameAt(int i) const {
  // An empty list has no frame 0 to fall back on: outside the list is null.
  if (i < 0 || i >= Count()) return nullptr;
  return static_cast<rSimBaseFrame*>(GetItem(i));
}

rFrame* rSimBaseFrameList::GetSceneFrame(int i) const {
  rSimBaseFrame* f = GetFrameAt(i);
  return f ? f->GetFrame() : nullptr;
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
    f->Notify();
  }
}

void rSimBaseFrameList::SetFrameName(int i, const char* name) {
  if (rSimBaseFrame* f = GetFrameAt(i)) f->SetName(name ? name : "");
}

void rSimBaseFrameList::SetFrameNode(int i, rSimNode* node) {
  rSimBaseFrame* f = GetFrameAt(i);
  if (!f) return;
  if (!node && holder_) node = holder_->GetNode();
  f->SetNode(node);
  f->Notify();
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
    f->Resolve(owner, this);
    f->GetFrame()->SetUserData(f);
    if (!f->GetNode() && owner) f->SetNode(owner->GetNode());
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
    if (!frame->Read(s)) {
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
    if (f && f->Owner() == this && !f->Write(s)) return false;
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
