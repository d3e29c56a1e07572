/*
 * Finds the node under the pointer on a press and, if that node takes the press, sends it the rest
 * of the gesture. Pick casts a ray through the display graph and maps the element hit to a node,
 * and InteractiveNodeOf climbs from there to one with an interactive behaviour. The node and a
 * reduced copy of the hit are then held until the release or EndInteractive. The result of
 * ProcessInteractive tells the caller whether the event was used up here.
 */
#include "simulation/interactive/rinteractiverouter.h"

#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The node an element of the display graph shows: the group data of the
// nearest node group at or above it. Overlays (handles, markers) show none.
rSimNode* NodeOfElement(rDsgNode* element) {
  for (rDsgNode* n = element; n; n = n->parent) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    const int level = g->GetLevel();
    // This test ends the climb instead of skipping the group, so a hit on a handle does not count
    // as a hit on the component beneath it.
    if (level >= rDsgGroup::OverlayLevel) return nullptr;
    if (level == rDsgGroup::WorldLevel || level == rDsgGroup::GroupLevel || level == rDsgGroup::ComponentLevel ||
        level == rDsgGroup::LinkLevel)
      return static_cast<rSimNode*>(g->GetGroupData());
  }
  return nullptr;
}

bool HasInteractiveBehaviour(rSimNode* node) {
  for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
    if (f->TestFlag(rFunctionality::FlagInteractive)) return true;
  return false;
}

}  // namespace

rInteractiveRouter::~rInteractiveRouter() = default;

rSimNode* rInteractiveRouter::InteractiveNodeOf(rSimNode* node) {
  // A null node runs through to the null answer, so the result of Pick can be passed in unchecked.
  for (rSimNode* n = node; n; n = n->GetParent()) {
    if (HasInteractiveBehaviour(n)) return n;
    // A component's behaviours answer for its links, not the other way.
    if (n->GetNodeType() == rSimNode::ResourceType) break;
  }
  return nullptr;
}

rDsgGraph* rInteractiveRouter::GraphOf(rWindowData* window) const {
  auto* view = dynamic_cast<r3dWindowData*>(window);
  rDsgGraph* graph = view ? view->GetDisplayGraph() : nullptr;
  if (!graph && app_) graph = app_->GetDisplayRoot();
  return graph;
}

rSimNode* rInteractiveRouter::Pick(rWindowData* window, rDsgGraph* graph, int x, int y, rRayHit& hit) {
  // Clearing first means that no early return below leaves the caller with an earlier hit.
  hit.Clear();
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view || !graph || !graph->GetRootNode()) return nullptr;
  rRayPicker& picker = view->GetRayPicker();
  picker.Reset();
  // One slot is enough, since only hit 0 is read below.
  picker.SetBufferSize(1);
  if (!view->UpdateRay(x, y, r3dWindowData::UpdateRayOnly)) return nullptr;
  graph->RaySelect(&picker);
  if (!picker.GetHit(0, hit)) return nullptr;
  return NodeOfElement(hit.GetElement());
}

void rInteractiveRouter::HoldHit(const rRayHit& hit) {
  heldHit_ = hit;
  // The plain pointers are removed from the copy, because what they point to may be gone by the
  // next event. The set goes into the weak heldSet_ instead, and HeldHit puts it back.
  heldHit_.SetElement(nullptr);
  heldHit_.SetGeoSet(nullptr);
  heldHit_.SetFrame(nullptr);
  heldSet_ = hit.GetGeoSet();
}

rRayHit rInteractiveRouter::HeldHit() const {
  rRayHit hit = heldHit_;
  hit.SetGeoSet(heldSet_.Get());
  // An index into a set that is gone names nothing.
  if (!hit.GetGeoSet()) hit.SetPrimitive(-1);
  return hit;
}

bool rInteractiveRouter::ProcessInteractive(rCommandEvent* event, rWindowData* window) {
  if (!event) return false;
  switch (event->GetType()) {
    case rCommandEvent::Press: {
      if (rSimNode* held = held_.Get()) {
        // Another button during the gesture: still the same node's.
        rRayHit hit = HeldHit();
        held->ProcessInteractive(event, window, &hit);
        // The press counts as used whatever the node answers, and no new pick is made, so the
        // gesture cannot change nodes halfway.
        return true;
      }
      rRayHit hit;
      rSimNode* node = InteractiveNodeOf(Pick(window, GraphOf(window), event->GetX(), event->GetY(), hit));
      if (!node) return false;
      // The pick is a copy of the press with another kind and has to go first: a toggler switches
      // on the press only if the pick before it has set its picked set.
      rCommandEvent pick(*event);
      pick.SetType(rCommandEvent::None);
      bool taken = node->ProcessInteractive(&pick, window, &hit);
      // The call stands to the left of || on purpose. The other way round, a taken pick would cut
      // the expression short and the press would never reach the node.
      taken = node->ProcessInteractive(event, window, &hit) || taken;
      if (!taken) return false;
      held_ = node;
      HoldHit(hit);
      return true;
    }
    case rCommandEvent::Move: {
      rSimNode* held = held_.Get();
      // This also covers a held node that has died: the weak pointer is null, and the remaining
      // moves are left to the caller.
      if (!held) return false;
      rRayHit hit = HeldHit();
      held->ProcessInteractive(event, window, &hit);
      return true;
    }
    case rCommandEvent::Release: {
      rSimNode* held = held_.Get();
      if (!held) return false;
      rRayHit hit = HeldHit();
      held->ProcessInteractive(event, window, &hit);
      // The gesture ends only after the node has had the release, so GetHeldNode still names it
      // during that call.
      EndInteractive();
      return true;
    }
    default:
      return false;
  }
}

void rInteractiveRouter::EndInteractive() {
  held_ = nullptr;
  heldHit_.Clear();
  heldSet_ = nullptr;
}
