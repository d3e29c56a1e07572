// The three link classes: construction and copies, the transform they compute
// from their expressions, feature evaluation, class sharing, migration and
// their token keys.
#include "simulation/resource/rsimlink.h"

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rmessage.h"
#include "scene/rtransforms.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Gives to the text of from without compiling it (a copy of a link may sit
// where the names of the text cannot be resolved yet).
void CopyText(rTExpressionVariable<rMatrix>& to, rTExpressionVariable<rMatrix>& from) {
  // Round trip through memory: WriteValue puts the text into the stream and ReadValue takes it
  // back, so the two must stay exact inverses of each other. Both take non-const variables, which
  // is why operator= casts the const away from its source.
  rMemoryStream s;
  from.WriteValue(&s);
  to.ReadValue(&s);
}

// After a link key: a failed stream is a reading error, described by the
// stream.
void CheckKeyStream(rStream* s) {
  if (s->GetError() != rStream::NoError)
    throw rMessage(rString(rxlt("Streaming error")), s->GetDescription(), rMessage::Highlight);
}

}  // namespace

// ---------------------------------------------------------------------------
// rSimLinkExpression

rSharedExpressions* rSimLinkExpression::GetSharedForms() const {
  // The class is looked up at each call, so once MakeUnique or a migration has replaced class_,
  // the next compile uses the new class's forms. Without a link or a class the answer is null.
  rSimLinkClass* cls = link_ ? link_->GetLinkClass() : nullptr;
  return cls ? cls->GetSharedExpressions() : nullptr;
}

// ---------------------------------------------------------------------------
// rSimLink

rSimLink::rSimLink() : class_(new rSimLinkClass()) { Register(); }

// resource_ is not in the list and starts as null, so the copy belongs to no component until
// SetResource is called. class_ is declared before offset_ and is therefore already set when the
// expression is built.
rSimLink::rSimLink(const rSimLink& o)
    : rSimNode(o), offsetMatrix_(o.offsetMatrix_), class_(o.class_), offset_(this, o.offset_) {
  // The node variable list is not copied by the base and holds the address of a member, so each
  // new link has to enter its own offset_.
  Register();
}

rSimLink& rSimLink::operator=(const rSimLink& o) {
  if (this == &o) return *this;
  // GetName may generate and store a name in the source, hence the cast; an unnamed source and
  // this link then end up with the same generated name.
  SetName(const_cast<rSimLink&>(o).GetName(nullptr));
  CopyText(offset_, const_cast<rSimLink&>(o).offset_);
  class_ = o.class_;
  // SetGeometry takes ownership and deletes the holder it replaces, so the link needs a holder of
  // its own and not the source's pointer.
  SetGeometry(o.GetGeometry() ? new rGeometry(*o.GetGeometry()) : new rGeometry());
  return *this;
}

rSimLink::~rSimLink() = default;

void rSimLink::Register() {
  offset_.SetName("Offset");
  AddNodeVar(&offset_);
  Visualization()->SetLevel(LinkType);
}

rSimNodeClass* rSimLink::Class() { return class_.Get(); }

// Falling back to the link's own class lets an unnamed link generate a name even when the caller
// passes null.
const char* rSimLink::GetName(rSimNodeClass* cls) { return rSimNode::GetName(cls ? cls : class_.Get()); }

void rSimLink::AddChild(rSimNode* child) {
  if (!child) return;
  rSimNode::AddChild(child);
  // Only links take over the component. A child of another type, such as a nested component, is
  // hung in without a SetResource call.
  if (child->GetNodeType() == LinkType) child->SetResource(resource_);
}

void rSimLink::AddLastChild(rSimNode* child) {
  if (!child) return;
  rSimNode::AddLastChild(child);
  if (child->GetNodeType() == LinkType) child->SetResource(resource_);
}

bool rSimLink::Evaluate(rFeatureEvaluation* evaluation, bool flag) {
  // Recalculate is virtual, so a joint or pivot link sets its full transform here. The answer
  // reports the feature evaluation alone.
  Recalculate();
  return EvaluateFeatureTree(evaluation, flag);
}

void rSimLink::EvaluateFunctionalityTree() {
  // Behaviours run first so that a component variable they set is already seen by the expressions
  // in Recalculate.
  for (rFunctionality* f = Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) f->Evaluate();
  Recalculate();
  for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->EvaluateFunctionalityTree();
}

// Evaluation has two halves with the behaviours in between: they are evaluated and remapped after
// EvaluateFeaturesBegin and before EvaluateFeaturesEnd. The local evaluation object carries the
// state from one half to the other. If the first half fails, neither the behaviours nor the second
// half run.
bool rSimLink::EvaluateFeatureTree(rFeatureEvaluation*, bool flag) {
  rFeatureEvaluation evaluation;
  rRootFeature* root = class_->GetRootFeature();
  if (!rASSERT(root)) return false;
  // The feature tree belongs to the class, which links of several components may share, so
  // variables and target geometry are set again before each evaluation.
  if (resource_) root->TraverseSetVariableSpace(resource_->GetVariableSpace());
  root->SetGeometry(GetGeometry() ? GetGeometry()->AllocContainer() : nullptr);
  if (!root->EvaluateFeaturesBegin(&evaluation, flag)) return false;
  for (rFunctionality* f = Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
    f->Evaluate();
    f->RemapFeatures();
  }
  return root->EvaluateFeaturesEnd(&evaluation, flag);
}

rSimNode* rSimLink::Clone() {
  rSimLink* copy = new rSimLink(*this);
  // The copy constructor shares the class, so a count of 1 becomes 2. MakeUnique sees that, copies
  // the class for the new link, and both classes end with a count of 1.
  copy->MakeUnique(true);
  return copy;
}

rSimNode* rSimLink::SharedClone(bool) { return new rSimLink(*this); }

bool rSimLink::IsUnique() { return class_->GetRefCount() == 1; }

void rSimLink::MakeUnique(bool remap) {
  // An already unique link returns here, and its children are then not visited either.
  if (IsUnique()) return;
  // The next evaluation fills the new holder from the new class's features.
  SetGeometry(new rGeometry());
  class_ = new rSimLinkClass(*class_);
  // Children are passed false, so the remap runs once, from the link where the call began and
  // after the classes below it are separate.
  for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->MakeUnique(false);
  if (remap) RemapFeatures();
}

bool rSimLink::ReadExpression(rStream* s, int form, rTExpressionVariable<rMatrix>& v) {
  if (form == 1) {
    // The older form: statements that deliver the value in "RESULT".
    rString text;
    text.Read(*s);
    // The stream is checked before the conversion, so a failed read is thrown as an error and
    // never converted.
    CheckKeyStream(s);
    v.ConvertFromOld(text.c_str(), "RESULT");
  } else {
    v.ReadValue(s);
    CheckKeyStream(s);
  }
  return true;
}

void rSimLink::WriteExpression(rStream* s, const char* key, rTExpressionVariable<rMatrix>& v) {
  *s << key << " ";
  v.WriteValue(s);
  *s << "\n";
}

bool rSimLink::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  // KeyIndex answers the position in the list: 1 for "OffsetExpression", 2 for "Offset", and 0 for
  // other keys, which go on to the node.
  if (int form = key.KeyIndex("OffsetExpression:Offset", ':')) return ReadExpression(s, form, offset_);
  if (cls) return rSimNode::ReadToken(s, key, cls);
  return ReadTokenWithClass<rSimLinkClass>(s, key, class_);
}

bool rSimLink::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimNode::WriteContent(s, cls ? cls : class_.Get());
  WriteExpression(s, "Offset", offset_);
  // The base's answer is not looked at; the stream's state after the last entry decides.
  return s->GetError() == rStream::NoError;
}

bool rSimLink::AddFunctionality(rFunctionality* f) { return rSimNode::AddFunctionality(f); }

rFunctionality* rSimLink::RemoveFunctionality(rFunctionality* f) { return rSimNode::RemoveFunctionality(f); }

void rSimLink::SetResource(rSimResource* resource) {
  rSimNode::SetResource(resource);
  resource_ = resource;
}

bool rSimLink::IsContained() { return resource_ && resource_->IsContained(); }

bool rSimLink::MigrateFromNode(rSimNode* old) {
  rSimLink* link = dynamic_cast<rSimLink*>(old);
  if (!link || link == this) return false;
  // Class and offset text must be taken before the base call, because that call deletes old.
  class_ = link->class_;
  CopyText(offset_, link->offset_);
  // The node's migration deletes old.
  if (!rSimNode::MigrateFromNode(old)) return false;
  // The shared root feature may still point at the old node's container, so it is aimed at this
  // node's.
  class_->GetRootFeature()->SetGeometry(GetGeometry() ? GetGeometry()->AllocContainer() : nullptr);
  return true;
}

rMatrix rSimLink::ValueOf(rTExpressionVariable<rMatrix>& v) {
  const rMatrix* m = v.Evaluate();
  return m ? *m : rMatrix();
}

void rSimLink::SetLocal(const rMatrix& m) { Transform()->SetLocalMatrix(m); }

void rSimLink::Recalculate() {
  offsetMatrix_ = ValueOf(offset_);
  SetLocal(offsetMatrix_);
}

// ---------------------------------------------------------------------------
// rSimKinLink

rSimKinLink::rSimKinLink() { AddNodeVar(&joint_); }

rSimKinLink::rSimKinLink(const rSimKinLink& o) : rSimLink(o), joint_(this, o.joint_) { AddNodeVar(&joint_); }

rSimKinLink::rSimKinLink(const rSimLink& o) : rSimLink(o) { AddNodeVar(&joint_); }

rSimKinLink::~rSimKinLink() = default;

void rSimKinLink::Recalculate() {
  // The base call refreshes offsetMatrix_ and sets O alone, which is then overwritten with O · J.
  // With O a shift of 100 in x and J a turn of 90° about z, the child point (10, 0, 0) first turns
  // to (0, 10, 0) and then lands at (100, 10, 0).
  rSimLink::Recalculate();
  rMatrix t = offsetMatrix_;
  t *= ValueOf(joint_);
  SetLocal(t);
}

void rSimKinLink::UpdateNode(double, UpdateOptions) {
  // Only the joint moves during a run; offset changes wait for Recalculate.
  if (!IsFinalized()) return;
  rMatrix t = offsetMatrix_;
  t *= ValueOf(joint_);
  SetLocal(t);
}

rSimNode* rSimKinLink::Clone() {
  // Each link class needs its own Clone and SharedClone, since the inherited ones would build the
  // base type and lose the joint.
  rSimKinLink* copy = new rSimKinLink(*this);
  copy->MakeUnique(true);
  return copy;
}

rSimNode* rSimKinLink::SharedClone(bool) { return new rSimKinLink(*this); }

bool rSimKinLink::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  if (int form = key.KeyIndex("JointExpression:JointTransform", ':')) return ReadExpression(s, form, joint_);
  return rSimLink::ReadToken(s, key, cls);
}

bool rSimKinLink::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimLink::WriteContent(s, cls);
  WriteExpression(s, "JointTransform", joint_);
  return s->GetError() == rStream::NoError;
}

bool rSimKinLink::MigrateFromNode(rSimNode* old) {
  // Copied first because the base call deletes old. When old is a plain link the cast gives null
  // and this joint keeps its text.
  if (auto* kin = dynamic_cast<rSimKinLink*>(old); kin && kin != this) CopyText(joint_, kin->joint_);
  return rSimLink::MigrateFromNode(old);
}

// ---------------------------------------------------------------------------
// rSimPivotLink

rSimPivotLink::rSimPivotLink() { AddNodeVar(&pivot_); }

rSimPivotLink::rSimPivotLink(const rSimPivotLink& o) : rSimKinLink(o), pivot_(this, o.pivot_) {
  AddNodeVar(&pivot_);
}

rSimPivotLink::rSimPivotLink(const rSimKinLink& o) : rSimKinLink(o) { AddNodeVar(&pivot_); }

rSimPivotLink::rSimPivotLink(const rSimLink& o) : rSimKinLink(o) { AddNodeVar(&pivot_); }

rSimPivotLink::~rSimPivotLink() = default;

void rSimPivotLink::Recalculate() {
  // Skips rSimKinLink's version on purpose: its O · J would be evaluated only to be overwritten.
  rSimLink::Recalculate();
  pivotMatrix_ = ValueOf(pivot_);
  rMatrix t = offsetMatrix_;
  // PreMultiply puts P⁻¹ to the left of O. With O the identity, P a shift of 50 in x and J a turn
  // of 90° about z, the point (-50, 0, 0) goes to the origin, stays there and returns to (-50, 0,
  // 0): it is the fixed centre of the turn.
  t.PreMultiply(~pivotMatrix_);
  t *= ValueOf(*GetJoint());
  t *= pivotMatrix_;
  SetLocal(t);
}

void rSimPivotLink::UpdateNode(double, UpdateOptions) {
  // Same product as in Recalculate, built from the left; the two must keep the same factor order
  // or the link would jump at its first update.
  rMatrix t = ~pivotMatrix_;
  t *= offsetMatrix_;
  t *= ValueOf(*GetJoint());
  t *= pivotMatrix_;
  SetLocal(t);
}

rSimNode* rSimPivotLink::Clone() {
  rSimPivotLink* copy = new rSimPivotLink(*this);
  copy->MakeUnique(true);
  return copy;
}

rSimNode* rSimPivotLink::SharedClone(bool) { return new rSimPivotLink(*this); }

bool rSimPivotLink::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  if (int form = key.KeyIndex("PivotExpression:PivotOffset", ':')) return ReadExpression(s, form, pivot_);
  return rSimKinLink::ReadToken(s, key, cls);
}

bool rSimPivotLink::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimKinLink::WriteContent(s, cls);
  WriteExpression(s, "PivotOffset", pivot_);
  return s->GetError() == rStream::NoError;
}

bool rSimPivotLink::MigrateFromNode(rSimNode* old) {
  // Each level copies its own text and then hands up; the last level deletes old, so nothing may
  // be read from it afterwards.
  if (auto* pivot = dynamic_cast<rSimPivotLink*>(old); pivot && pivot != this) CopyText(pivot_, pivot->pivot_);
  return rSimKinLink::MigrateFromNode(old);
}
