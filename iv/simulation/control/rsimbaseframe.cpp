/*
 * Keeps a robot frame's placement in three layers: the static matrix, the evaluated one (static
 * times the optional expression) and the current one, which is the scene element's local matrix.
 * Evaluate derives the second and third from the first, MoveTo changes the current one alone, and
 * Reset returns it to the evaluated one. The drawn frame's own matrix stays identity except while
 * reading or writing. A frame has to be resolved before it is copied or written, since both rely
 * on its owner.
 */
#include "simulation/control/rsimbaseframe.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rgeocontainer.h"
#include "scene/rtransforms.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

// The allocations come first because the lines below use the transform and the geometry container.
// The auxiliary flag keeps the drawn frame out of the layout's geometry export, where
// CollectGeometries skips such sets.
void rSimBaseFrame::InitScene() {
  element_.AllocBound();
  element_.AllocGeometry();
  element_.AllocTransform();
  element_.SetLevel(rDsgGroup::BehaviourLevel);
  element_.GetTransforms()->SetLocalMatrix(rMatrix());
  frameSet_.AddFlags(rGeoSet::Auxiliary);
  frameSet_.SetDisplayFlags(frameSet_.GetDisplayFlags() | rFrameSet::ShowNames);
  frameSet_.AddFrame(&frame_);
  element_.GetGeoContainer()->AddSet(&frameSet_, false);
  frameSet_.SetChanged();
  frame_.SetUserData(this);
  transform_.SetFlags(1);
  space_.AddVar(&transform_);
}

rSimBaseFrame::rSimBaseFrame() {
  frame_.SetMatrix(rMatrix());
  InitScene();
}

namespace {
// A frame is copied only once it is resolved: its "Node" names the node in
// the owner's terms. Checked before anything of the copy is made.
const rSimBaseFrame& ResolvedSource(const rSimBaseFrame& o) {
  rASSERT(o.GetFunctionality() != nullptr);
  return o;
}
}  // namespace

rSimBaseFrame::rSimBaseFrame(const rSimBaseFrame& o)
    : rSimExportable(ResolvedSource(o)), static_(o.static_), evaluated_(o.evaluated_), frame_(o.frame_), priority_(o.priority_) {
  InitScene();
  // Must follow InitScene, which sets the local matrix to identity.
  element_.GetTransforms()->SetLocalMatrix(o.GetPosition());
  transform_.SetExpression(o.GetExpression().c_str());
  // By reference text, so that a copied robot places the frame under its
  // own node once the copy is resolved.
  node_.CopyFromPtrVar(&const_cast<NodeVar&>(o.node_));
}

// Members are destroyed in reverse order of declaration, frame_ before frameSet_ and element_, so
// the links among them are undone here first.
rSimBaseFrame::~rSimBaseFrame() {
  frameSet_.RemoveFrame(&frame_);
  frameSet_.SetChanged();
  element_.Detach();
  space_.Remove(&transform_, false);
  owner_ = nullptr;
}

rSimNode* rSimBaseFrame::GetNode() const { return const_cast<NodeVar&>(node_).Get(); }

rFunctionality* rSimBaseFrame::GetOwnerFunctionality() const { return dynamic_cast<rFunctionality*>(Owner()); }

const rMatrix& rSimBaseFrame::GetPosition() const { return element_.GetTransforms()->GetLocalMatrix(); }

void rSimBaseFrame::Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list) {
  owner_ = owner;
  rSimExportable::Resolve(list);
  // Set before GetNode is asked, so that a reference held as text can be looked up.
  node_.SetSourceResolver(resolver);
  // The expression names the parameters of the component the frame hangs in.
  if (rSimNode* n = GetNode())
    if (rSimResource* r = n->GetResource()) space_.SetVarSpace(r->GetVariableSpace());
}

void rSimBaseFrame::Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list, rSimNode* node) {
  node_.Set(node);
  Resolve(owner, resolver, list);
}

// Leaves static_ and evaluated_ alone, which is what allows Reset to undo a MoveTo.
void rSimBaseFrame::Place(const rMatrix& m) {
  element_.GetTransforms()->SetLocalMatrix(m);
  frameSet_.SetChanged();
  frame_.SetUserData(this);
}

void rSimBaseFrame::Evaluate() {
  const rMatrix* t = IsParametric() ? transform_.Evaluate() : nullptr;
  // The expression acts in the static frame's own axes; without one, or when it yields no matrix,
  // identity stands in. With static x = 100 and a Transform moving 50 along x the result is 150,
  // without it 100.
  const rMatrix position = static_ * (t ? *t : rMatrix());
  Place(position);
  evaluated_ = position;
  Notify();
}

// On a parametric frame m becomes the new static part, so the next Evaluate multiplies the
// expression onto it.
void rSimBaseFrame::SetPosition(const rMatrix& m) {
  static_ = evaluated_ = m;
  Place(m);
}

// An empty text makes the frame constant again, and Evaluate then returns it to the static
// position.
void rSimBaseFrame::SetExpression(const char* text) {
  transform_.SetExpression(text);
  Evaluate();
}

void rSimBaseFrame::GetPosInWorld(rMatrix& m) const {
  // Computed from the reference node rather than read from the element: the
  // element's world matrix is only as fresh as the last display pass.
  rSimNode* n = GetNode();
  m = n ? n->Transform()->GetWorldMatrix() * GetPosition() : element_.GetTransforms()->GetWorldMatrix();
}

void rSimBaseFrame::Reset() {
  element_.GetTransforms()->SetLocalMatrix(evaluated_);
  changeEvent_.Signal(this, true);
}

void rSimBaseFrame::SyncNode() {
  rSimNode* n = GetNode();
  if (!n) {
    element_.Detach();
    return;
  }
  // Hangs the element in only when the reference node has changed, so repeated calls do not add it
  // again.
  if (element_.parent != n->Visualization()) {
    n->Visualization()->AddChild(&element_);
    n->Transform()->SetChanged();
  }
}

void rSimBaseFrame::Notify() {
  if (rSimExportList* list = Owner()) list->NotifyItemChanged(this);
}

bool rSimBaseFrame::Write(rStream& s) {
  rASSERT(owner_ != nullptr);
  s << "BaseFrame \"rSimBaseFrame\"\n{\n";
  s << "Frame ";
  // A parametric frame stores its static part because Transform is written separately. With static
  // 100 and Transform 50, storing the evaluated 150 would give 200 after reading and evaluating. A
  // constant frame stores the evaluated position, so a move made during a run is not saved.
  frame_.SetMatrix(IsParametric() ? static_ : evaluated_);
  frame_.Write(s);
  // The element already carries the position; a matrix left here would displace the drawn frame a
  // second time.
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

// Does not call Evaluate, so a Transform that is read takes effect on the position only with the
// next evaluation.
bool rSimBaseFrame::Read(rStream& s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  while (block.Next(key)) {
    switch (rString(key).KeyIndex("Frame:Node:Expression:Priority:Transform", ':')) {
      case 1: {
        // The scene frame's own form: its name and its matrix.
        if (!frame_.Read(s)) return false;
        SetPosition(frame_.GetMatrix());
        frame_.SetMatrix(rMatrix());
        frame_.SetUserData(this);
        break;
      }
      case 2: node_.ReadValue(&s); break;
      // The older form of the expression is converted on reading; Write knows only "Transform".
      case 3: {
        rString old;
        s >> old;
        transform_.ConvertFromOld(old.c_str(), "RESULT");
        break;
      }
      case 4: s >> priority_; break;
      case 5: transform_.ReadValue(&s); break;
      default:
        // Unknown entries are passed over rather than failing the read.
        if (!rTokenBlock::SkipComment(s, key)) rTokenBlock::SkipSection(s);
        break;
    }
    // Several cases above ignore their own result, so the stream's state decides after each key.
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
