/*
 * Rehangs the selected simulation nodes elsewhere in the scene tree without shifting them in the
 * world. One command is interactive: its start state caches the selection and the world root, then
 * hands control to an event method that highlights on pointer moves and reparents on presses. The
 * other does its whole job in its single state, with the world root as the parent. Both move nodes
 * through HangUnder, then clear the plug-and-play handles before drawing them again.
 */
#include "simulation/commands/rreparentresourcecommand.h"

#include <vector>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/resource/rsimnode.h"

namespace {

// Groups of components and links: the nodes a component can hang under.
constexpr int ParentPickMask = rDsgGroup::ComponentLevel | rDsgGroup::LinkLevel;
constexpr int ParentPickFilter = 20;  // faces and lines

// Updates the node's graph before reading, so the matrix reflects moves made just before. The
// result is a reference into the node's transform, so use it before that transform changes.
const rMatrix& ParentWorld(rSimNode* node) {
  node->UpdateGraph(true);
  return node->Transform()->GetWorldMatrix();
}

// Hangs node under parent keeping its world placement.
void HangUnder(rSimNode* node, rSimNode* parent) {
  // The node's world placement expressed in the parent's frame. With no rotation, a node at world
  // x = 250 going under a parent at x = 100 gets local x = 150. It must be computed before the
  // local matrix is overwritten, since that changes the node's world placement.
  rMatrix local = rMatrix::AtoB(ParentWorld(parent), ParentWorld(node));
  local.ResetLastColumn();
  node->Transform()->SetLocalMatrix(local);
  node->AttachTo(parent);
  node->SetModified(false);
}

}  // namespace

// --- plug-and-play hook -----------------------------------------------------------

namespace {

// The plug-and-play command registered under its name, or null (a stand-in
// under that name has no handles to refresh).
rPlugPlayCommand* PlugPlayOf(rCommandManager* manager) {
  // A failed dynamic_cast gives null just as a missing manager does, so callers need one test
  // only.
  return manager ? dynamic_cast<rPlugPlayCommand*>(manager->ResolveCommand("simPlugPlay")) : nullptr;
}

}  // namespace

void rPlugPlayHandles::ClearHandles(rCommandManager* manager) {
  if (rPlugPlayCommand* plug = PlugPlayOf(manager)) plug->ClearHandles();
}

void rPlugPlayHandles::DrawHandles(rCommandManager* manager) {
  if (rPlugPlayCommand* plug = PlugPlayOf(manager)) plug->DrawHandles();
}

// --- reparent ------------------------------------------------------------------------

rReparentResourceCommand::rReparentResourceCommand() : rCommand(Interactive) {
  SetName("ChangeHierarchy");
  AddState(&rReparentResourceCommand::init_state);
}

rReparentResourceCommand::~rReparentResourceCommand() = default;

void rReparentResourceCommand::init_state() {
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rASSERT(selection_);
  rASSERT(world);
  world_ = world ? world->GetWorldRootNode() : nullptr;
  hovered_ = nullptr;
  lastTarget_ = nullptr;
  ProcessEventMethod(&rReparentResourceCommand::process_events);
  Message(rxlt("Select New Parent Node"));
}

// Climbs from the target towards the world, comparing each node with the whole selection. If A is
// selected and its child B is picked, B does not match but A does on the next step, so the world
// is returned.
rSimNode* rReparentResourceCommand::AdjustTarget(rSimNode* target) const {
  if (!target || !selection_) return world_;
  // A component never becomes its own descendant.
  for (rSimNode* n = target; n && n != world_; n = n->GetParent())
    for (int i = 0, count = selection_->Count(); i < count; ++i)
      if (selection_->GetNode(i) == n) return world_;
  return target;
}

// Passing null only removes the current highlight. The flag is set on the node itself, so the old
// node has to be unflagged before hovered_ is replaced.
void rReparentResourceCommand::SetHover(rSimNode* node) {
  if (rSimNode* old = hovered_.Get()) {
    old->Visualization()->UnsetFlag(rSimNodeSelection::HilightFlag);
    BatchRender();
  }
  hovered_ = node;
  if (node) {
    node->Visualization()->SetFlag(rSimNodeSelection::HilightFlag);
    BatchRender();
  }
}

void rReparentResourceCommand::process_events(rCommandEvent* event, rWindowData* window) {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) throw rCommandFailureException(rxlt("r3dWindowData not defined"));
  if (!event || (event->GetType() != rCommandEvent::Press && event->GetType() != rCommandEvent::Move)) return;
  if (!world_ || !selection_) return;
  rDsgGroup* group = rSimNodeSelectCommand::PickGroupAtRadius(view, event->GetX(), event->GetY(), ParentPickMask,
                                                                 ParentPickFilter, appData_);
  rSimNode* target = group ? static_cast<rSimNode*>(group->GetGroupData()) : world_;

  if (event->GetType() == rCommandEvent::Press) {
    if (GetCommandManager()) GetCommandManager()->CancelNextClick();
    rSimNode* parent = AdjustTarget(target);
    // The selection is read in full before any node moves, so the loop below does not depend on
    // what it returns once its nodes hang elsewhere.
    std::vector<rTSmartPtr<rSimNode>> moved;
    for (int i = 0, n = selection_->Count(); i < n; ++i) moved.emplace_back(selection_->GetNode(i));
    // Placement is worked out afresh for each node. If a component and its child are both
    // selected, both end up directly under the new parent.
    for (auto& k : moved)
      if (rSimNode* node = k.Get()) HangUnder(node, parent);
    // Further clicks may follow; the user ends with Escape as often as not.
    if (!moved.empty()) WorldChanged();
    rPlugPlayHandles::ClearHandles(GetCommandManager());
    rPlugPlayHandles::DrawHandles(GetCommandManager());
    BatchRender();
    if (parent == world_) SetNextState(nullptr);
    return;
  }
  // Pointer move: the highlight follows the target.
  if (target == lastTarget_.Get()) return;
  lastTarget_ = target;
  SetHover(nullptr);
  rSimNode* parent = AdjustTarget(target);
  if (parent != world_) SetHover(parent);
}

// Undoes what the interactive state left behind: handles, highlight flag and the event method
// registered by init_state.
void rReparentResourceCommand::Close() {
  rPlugPlayHandles::ClearHandles(GetCommandManager());
  BatchRender();
  if (hovered_.Get()) SetHover(nullptr);
  hovered_ = nullptr;
  lastTarget_ = nullptr;
  ProcessEventMethod(nullptr);
}

// --- unparent ----------------------------------------------------------------------------

rUnparentResourceCommand::rUnparentResourceCommand() : rCommand(SubStep) {
  AddState(&rUnparentResourceCommand::init_state);
}

rUnparentResourceCommand::~rUnparentResourceCommand() = default;

void rUnparentResourceCommand::init_state() {
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(world && selection)) return;
  rSimNode* root = world->GetWorldRootNode();
  if (!rASSERT(root)) return;
  // Held in smart pointers and checked again before use, as in the interactive command.
  std::vector<rTSmartPtr<rSimNode>> moved;
  for (int i = 0, n = selection->Count(); i < n; ++i) moved.emplace_back(selection->GetNode(i));
  for (auto& s : moved)
    if (rSimNode* node = s.Get()) HangUnder(node, root);
  rPlugPlayHandles::ClearHandles(GetCommandManager());
  rPlugPlayHandles::DrawHandles(GetCommandManager());
  BatchUpdate();
}
