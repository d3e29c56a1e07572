/*
 * Runs a mouse drag of a pivot in steps shared by both commands. Open fetches the utility and the
 * node selection, init_state makes sure that the first selected node is a pivot link, and
 * StartDrag places the handles and runs the utility. Notify then turns each reported change into a
 * new pivot expression through the derived class's NewPivot. The parent matrix that StartDrag
 * stores in the application data is read back by Notify, so the two must agree on its meaning.
 */
#include "simulation/commands/rnodepivotcommands.h"

#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rexception.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "rt/rtexpressionvariable.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "service/rfeature.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimlink.h"

namespace {

const char* const kConvertError = "Internal error while converting node to pivot link";

// The value of a link's matrix expression, the identity when it has none;
// false when it cannot be evaluated.
bool PivotValueOf(rTExpressionVariable<rMatrix>* v, rMatrix& out) {
  try {
    const rMatrix* m = v ? v->Evaluate() : nullptr;
    out = m ? *m : rMatrix();
    return true;
  } catch (const rException&) {
    return false;
  }
}

// One NaN or infinite element is enough to refuse the whole matrix.
bool IsFinite(const rMatrix& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.Data()[i])) return false;
  return true;
}

// Takes the matrix by value, so the caller's copy keeps its value while this one is inverted in
// place.
rMatrix InvertedUniform(rMatrix m) {
  m.Invert();
  m.Uniform();
  return m;
}

}  // namespace

// --- the shared mechanism ------------------------------------------------------------------

rNodePivotDragCommand::rNodePivotDragCommand(const char* name) : rCommand(Interactive) {
  SetName(name);
  AddState(&rNodePivotDragCommand::init_state);
}

rNodePivotDragCommand::~rNodePivotDragCommand() = default;

rSimPivotLink* rNodePivotDragCommand::GetLink() const { return link_.Get(); }

void rNodePivotDragCommand::FetchSelection() {
  selection_ = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  rASSERT(selection_);
}

void rNodePivotDragCommand::Close() {
  // Following ends before the free-form setting is put back, so Notify is detached by the time the
  // utility is changed.
  rStopFollowingDragUtility(this, utility_);
  freeForm_.Restore();
}

// Takes over link: it is deleted here on failure, and on success it stands in the tree. The caller
// must not use node after a success, since the migration deletes it.
bool rNodePivotDragCommand::ReplaceNode(rSimNode* node, rSimPivotLink* link) {
  if (!link) return false;
  if (!node || !link->MigrateFromNode(node)) {
    delete link;
    return false;
  }
  link->EvaluateNodeTree(true);
  link->FinalizeFunctions();
  // The selection would otherwise still refer to the replaced node, and StartDrag looks up its
  // link there.
  if (selection_) selection_->SetCurrentNode(link);
  // The node stays a pivot link whether or not the pivot is then dragged.
  WorldChanged();
  return true;
}

void rNodePivotDragCommand::init_state() {
  app_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!rASSERT(app_)) return;
  if (!selection_ || selection_->Count() == 0) return;
  rSimNode* node = selection_->GetNode(0);
  // A node that already is a pivot link goes straight to the drag, and the new link is created
  // just for the other case.
  if (!dynamic_cast<rSimPivotLink*>(node) && !ReplaceNode(node, new rSimPivotLink)) {
    ErrorMessage(rxlt(kConvertError));
    return;
  }
  SetDragState();
}

void rNodePivotDragCommand::StartDrag(const char* message) {
  Message(rxlt(message));
  // Connected before RunUtility, so that changes reported while the utility runs reach Notify.
  rFollowDragUtility(this, static_cast<rCommand*>(utility_), &rNodePivotDragCommand::Notify);
  auto* link = selection_ ? dynamic_cast<rSimPivotLink*>(selection_->GetNode(0)) : nullptr;
  // Set even when null, so Notify cannot go on with the link of an earlier drag.
  link_ = link;
  if (!link) {
    ErrorMessage(rxlt(kConvertError));
    return;
  }
  // Comes before the expressions and the world matrix are read, since both must describe the same
  // state of the link.
  link->UpdateTreePath(-1.0, false, true);
  rMatrix p, o, j;
  if (!PivotValueOf(link->GetPivot(), p) || !PivotValueOf(link->GetOffset(), o) ||
      !PivotValueOf(link->GetJoint(), j))
    return;
  const rMatrix& w = link->Transform()->GetWorldMatrix();
  // A undoes the link's local matrix: W · A is the frame the link is placed in.
  const rMatrix a = InvertedUniform(~p * o * j * p);
  const rMatrix parent = w * a;
  // Since the link's world matrix is parent · P⁻¹ · O · J · P, the pivot frame in the world is
  // parent · P⁻¹. With P the identity the handles sit on the parent frame itself.
  app_->SetObjectMatrix(parent * InvertedUniform(p));
  app_->SetParentMatrix(parent);
  RunUtility();
}

void rNodePivotDragCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  rSimPivotLink* link = link_.Get();
  if (!link || !app_) return;
  link->UpdateGraph(false);
  rTExpressionVariable<rMatrix>* pivotVar = link->GetPivot();
  rMatrix pivot;
  if (!PivotValueOf(pivotVar, pivot)) return;
  // NewPivot gets the pivot as it stands now, which includes the steps written so far in this
  // drag.
  const rMatrix pivotNew = NewPivot(pivot, InvertedUniform(app_->GetParentMatrix()));
  if (!IsFinite(pivotNew)) return;
  // Written so that it reads back unchanged; a text the link cannot evaluate
  // (a number the expression language does not take) leaves the old one.
  const rString old = pivotVar->GetExpression();
  bool written = false;
  try {
    pivotVar->SetExpression(rTransformText(pivotNew).c_str());
    rMatrix check;
    // Evaluating here forces the new text to be tried at once. It counts as written when nothing
    // was thrown and the variable reports no error.
    written = PivotValueOf(pivotVar, check) && !pivotVar->IsInError();
  } catch (const rException&) {
    written = false;
  }
  if (!written) {
    try {
      pivotVar->SetExpression(old.c_str());
    } catch (const rException&) {
      // The old text compiled before; nothing better is left to put back.
    }
    return;
  }
  // The link is recalculated before the picture is drawn, so that the view shows the pivot just
  // written.
  link->Recalculate();
  link->SetModified(false);
  BatchRender();
}

// --- translate -------------------------------------------------------------------------------

rNodePivotTranslateCommand::rNodePivotTranslateCommand() : rNodePivotDragCommand("TranslateNodePivot") {
  AddState(&rNodePivotTranslateCommand::translate_state);
}

rNodePivotTranslateCommand::~rNodePivotTranslateCommand() = default;

void rNodePivotTranslateCommand::Open() {
  // Resolved on the first Open and kept for later ones. NewPivot casts utility_ to
  // rTranslateCommand without a check, so the type asked for here must match.
  if (!utility_) utility_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
  freeForm_.Save(utility_, true);
  FetchSelection();
}

void rNodePivotTranslateCommand::SetDragState() { SetNextState(&rNodePivotTranslateCommand::translate_state); }

void rNodePivotTranslateCommand::translate_state() { StartDrag("Translate Node pivot point"); }

void rNodePivotTranslateCommand::RunUtility() { Execute(utility_); }

rMatrix rNodePivotTranslateCommand::NewPivot(const rMatrix& pivot, const rMatrix& parentInverse) {
  // The pivot frame in the parent frame is P⁻¹; it moves by the step's
  // world offset seen in the parent frame.
  rMatrix frame = ~pivot;
  frame.Uniform();
  // Transformed as a normal, so the parent's position does not enter the step. With an unrotated
  // parent, a step of (10, 0, 0) stays (10, 0, 0); from an identity pivot the frame moves to (10,
  // 0, 0) and the pivot returned, its inverse, has position (-10, 0, 0).
  const rVector step = parentInverse.TransformNormal(static_cast<rTranslateCommand*>(utility_)->GetRefCoordOffset());
  frame.SetPosition(frame.GetP() + step);
  return InvertedUniform(frame);
}

// --- rotate ----------------------------------------------------------------------------------

rNodePivotRotateCommand::rNodePivotRotateCommand() : rNodePivotDragCommand("RotateNodePivot") {
  AddState(&rNodePivotRotateCommand::rotate_state);
}

rNodePivotRotateCommand::~rNodePivotRotateCommand() = default;

void rNodePivotRotateCommand::Open() {
  if (!utility_) utility_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
  FetchSelection();
  freeForm_.Save(utility_, true);
}

void rNodePivotRotateCommand::SetDragState() { SetNextState(&rNodePivotRotateCommand::rotate_state); }

void rNodePivotRotateCommand::rotate_state() { StartDrag("Rotate Node pivot point"); }

void rNodePivotRotateCommand::RunUtility() {
  if (rCommandManager* manager = GetCommandManager())
    manager->Execute(utility_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
}

// The current pivot is not needed, because the utility gives the whole pivot frame in the world,
// not a step. That frame is parent · N⁻¹, so taking the parent off leaves N⁻¹, and inverting it
// gives N.
rMatrix rNodePivotRotateCommand::NewPivot(const rMatrix&, const rMatrix& parentInverse) {
  return InvertedUniform(parentInverse * static_cast<rRotateCommand*>(utility_)->GetAbsolutePosition());
}
