/*
 * Turns hits in the 3D view into whole components or groups. Filter refuses hits without a usable
 * primitive and overlays, then ComponentOf climbs from the display element to its simulation node
 * and on to the component or group. PickNodeGroup rewrites the hit to that node's display group,
 * so hits on different faces of one component name the same element.
 */
#include "simulation/commands/rresourceselectcommand.h"

#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The node a display element belongs to: the group data of the nearest
// node group at or above it.
rSimNode* ElementNode(rDsgElement* element) {
  // Groups of other levels are passed over on the way up. The overlay test comes first, so an
  // overlay reached before a node group ends the search with null.
  for (rDsgNode* n = element; n; n = n->parent) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    if (g->GetLevel() >= rDsgGroup::OverlayLevel) return nullptr;
    // The cast relies on groups of the node levels carrying an rSimNode as their group data.
    if (rSimNodePickCommand::IsNodeLevel(g->GetLevel())) return static_cast<rSimNode*>(g->GetGroupData());
  }
  return nullptr;
}

}  // namespace

// --- rSimNodePickCommand -----------------------------------------------------------

rSimNodePickCommand::rSimNodePickCommand(const char* name, const char* description, const char* prompt) {
  SetName(name);
  SetDescription(description);
  SetPrompt(prompt);
  SetDoesNotChangeWorld(true);
  SetSelectType(0, "selClickSelect", Replace);
  SetSelectType(1, "selClickSelect", Toggle);
  SetSelectType(2, "selRectSelect", Replace);
  SetSelectType(3, "selRectSelect", Add);
}

rSimNodePickCommand::~rSimNodePickCommand() = default;

void rSimNodePickCommand::SelectChange(rHitInfo&, bool) {}

bool rSimNodePickCommand::IsNodeLevel(int level) {
  return level == rDsgGroup::WorldLevel || level == rDsgGroup::GroupLevel || level == rDsgGroup::ComponentLevel ||
         level == rDsgGroup::LinkLevel;
}

// For a null node the hit is left untouched, and the false result makes Filter refuse the entry.
bool rSimNodePickCommand::PickNodeGroup(rSimNode* node, rHitInfo& hit) {
  if (!node) return false;
  hit.SetElement(node->Visualization());
  hit.SetGeoSet(nullptr);
  hit.SetPrimitive(-1);
  hit.SetFrame(nullptr);
  return true;
}

// --- rResourceSelectCommand ---------------------------------------------------------

rResourceSelectCommand::rResourceSelectCommand()
    : rSimNodePickCommand("SelectElement", "This command selects simulation elements",
                          rxlt("Click or drag to select components; hold shift+ctrl to toggle select.")) {}

rResourceSelectCommand::~rResourceSelectCommand() = default;

rSelection* rResourceSelectCommand::GetSelection() { return GetSelectionClass(rSimResourceSelection::ClassID); }

// The climb has two stages: up to the first rSimResource, then from that node up to the first
// rSimGroup. Example: a link of component C in group G1 inside group G2 gives G1; without groups
// it gives C.
rSimNode* rResourceSelectCommand::ComponentOf(rDsgElement* element) {
  rSimNode* node = element ? ElementNode(element) : nullptr;
  while (node && !dynamic_cast<rSimResource*>(node)) node = node->GetParent();
  if (!node) return nullptr;
  for (rSimNode* g = node; g; g = g->GetParent())
    if (dynamic_cast<rSimGroup*>(g)) return g;
  return node;
}

bool rResourceSelectCommand::Filter(rHitEntry& entry, rHitInfo& hit) {
  // Either a geometry set or a polygon index of 0 or more is enough, but the element is required.
  if (!entry.element || (!entry.set && entry.polygon < 0)) return false;
  rDsgGroup* group = entry.element->AsGroup();
  if (group && group->GetLevel() >= rDsgGroup::OverlayLevel) return false;
  return PickNodeGroup(ComponentOf(entry.element), hit);
}

rSimNode* rResourceSelectCommand::GetPickedNode() const {
  const rHitInfo* last = GetLastPick();
  return last && last->GetElement() ? ComponentOf(last->GetElement()) : nullptr;
}
