#include "simulation/control/rsimbaseframe.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rtransforms.h"
#include "simulation/resource/rsimnode.h"

namespace {
// Skips blanks and line ends; true when a number follows. "Frame" may carry
// only the name (the placement then follows as a "Transform" matrix), and
// "Transform" holds either a quoted expression or a plain matrix.
bool NumberFollows(rStream& s) {
  int c = s.Peek();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    s.GetChar();
    c = s.Peek();
  }
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}
}  // namespace

rSimBaseFrame::rSimBaseFrame() {
  transform_.SetFlags(1);
  frame_.SetUserData(this);
}

rSimBaseFrame::rSimBaseFrame(const rSimBaseFrame& o)
    : rSimExportable(o),
      static_(o.static_),
      evaluated_(o.evaluated_),
      position_(o.position_),
      frame_(o.frame_),
      priority_(o.priority_) {
  transform_.SetFlags(1);
  transform_.SetExpression(o.GetExpression().c_str());
  node_.Set(o.GetNode());
  frame_.SetUserData(this);
}

rSimBaseFrame::~rSimBaseFrame() { owner_ = nullptr; }

rSimNode* rSimBaseFrame::GetNode() const { return const_cast<NodeVar&>(node_).Get(); }

void rSimBaseFrame::Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list) {
  owner_ = owner;
  rSimExportable::Resolve(list);
  node_.SetSourceResolver(resolver);
}

void rSimBaseFrame::Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list, rSimNode* node) {
  node_.Set(node);
  Resolve(owner, resolver, list);
}

void rSimBaseFrame::Evaluate() {
  const rMatrix* t = IsParametric() ? transform_.Evaluate() : nullptr;
  position_ = static_ * (t ? *t : rMatrix());
  evaluated_ = position_;
  frame_.SetUserData(this);
  if (rSimExportList* list = Owner()) list->NotifyItemChanged(this);
}

void rSimBaseFrame::SetPosition(const rMatrix& m) {
  static_ = evaluated_ = position_ = m;
  frame_.SetUserData(this);
}

void rSimBaseFrame::SetExpression(const char* text) {
  transform_.SetExpression(text);
  Evaluate();
}

void rSimBaseFrame::GetPosInWorld(rMatrix& m) const {
  rSimNode* n = GetNode();
  m = n ? n->Transform()->GetWorldMatrix() * position_ : position_;
}

void rSimBaseFrame::Reset() {
  position_ = evaluated_;
  changeEvent_.Signal(this, true);
}

bool rSimBaseFrame::Write(rStream& s) {
  rASSERT(owner_ != nullptr);
  s << "BaseFrame \"rSimBaseFrame\"\n{\n";
  s << "Frame ";
  frame_.SetMatrix(IsParametric() ? static_ : evaluated_);
  frame_.Write(s);
  frame_.SetMatrix(rMatrix());
  s << "\n";
  if (IsParametric()) {
    s << "Transform ";
    transform_.WriteValue(&s);
    s << "\n";
  }
  s << "Node ";
  node_.WriteValue(&s);
  s << "\n";
  if (priority_ != 0) s << "Priority " << priority_ << "\n";
  s << "\n}\n";
  return s.GetError() == rStream::NoError;
}

bool rSimBaseFrame::Read(rStream& s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  while (block.Next(key)) {
    switch (rString(key).KeyIndex("Frame:Node:Expression:Priority:Transform", ':')) {
      case 1: {
        rString name;
        if (!name.Read(s) || !s.Assert()) return false;
        frame_.SetName(name);
        if (NumberFollows(s)) {
          rMatrix m;
          s >> m;
          if (!s.Assert()) return false;
          static_ = evaluated_ = position_ = m;
        }
        frame_.SetMatrix(rMatrix());
        frame_.SetUserData(this);
        break;
      }
      case 2: node_.ReadValue(&s); break;
      case 3: {
        rString old;
        s >> old;
        transform_.ConvertFromOld(old.c_str(), "RESULT");
        break;
      }
      case 4: s >> priority_; break;
      case 5:
        if (NumberFollows(s)) {
          rMatrix m;
          s >> m;
          if (!s.Assert()) return false;
          static_ = evaluated_ = position_ = m;
        } else {
          transform_.ReadValue(&s);
        }
        break;
      default:
        if (!rTokenBlock::SkipComment(s, key)) rTokenBlock::SkipSection(s);
        break;
    }
    if (s.GetError() != rStream::NoError) return false;
  }
  return block.IsClosed();
}

rStream& operator<<(rStream& s, rSimBaseFrame& f) {
  f.Write(s);
  return s;
}

rStream& operator>>(rStream& s, rSimBaseFrame& f) {
  f.Read(s);
  return s;
}
