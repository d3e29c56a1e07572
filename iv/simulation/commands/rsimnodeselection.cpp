/*
 * Keeps selected nodes as pick records and translates between the two: HitOfNode makes the record
 * for a node and NodeOfHit reads the node back from the record's display group. The node methods
 * build on this pair and leave storage and events to the base class. Highlight and indication are
 * flags on the node's display group, set and cleared separately.
 */
#include "simulation/commands/rsimnodeselection.h"

#include "scene/rdsgnode.h"
#include "simulation/resource/rsimnode.h"

namespace {

// The display groups of simulation nodes carry a node level; overlays and
// drawings carry other group data (interface sections, statements).
bool IsSimNodeLevel(int level) {
  // The level must equal one of the four values; a combination of their bits does not pass.
  return level == rDsgGroup::WorldLevel || level == rDsgGroup::GroupLevel || level == rDsgGroup::ComponentLevel ||
         level == rDsgGroup::LinkLevel;
}

}  // namespace

const char* const rSimNodeSelection::ClassID = "SimNodeSelection";

rSimNodeSelection::rSimNodeSelection() : rHitInfoSelection(ClassID) {}

rSimNodeSelection::rSimNodeSelection(const rString& alias) : rHitInfoSelection(ClassID, alias.c_str()) {}

rSimNodeSelection::~rSimNodeSelection() {
  // Done here because virtual calls made from the base destructor would no longer reach this
  // class's highlight overrides.
  if (IsActive()) UnHilightAll();
}

rSimNode* rSimNodeSelection::NodeOfHit(const rHitInfo& hit) {
  rDsgElement* element = hit.GetElement();
  rDsgGroup* group = element ? element->AsGroup() : nullptr;
  // The level is tested before the cast because group data is untyped, and on other groups it
  // points to something that is not a node.
  if (!group || !IsSimNodeLevel(group->GetLevel())) return nullptr;
  return static_cast<rSimNode*>(group->GetGroupData());
}

rHitInfo rSimNodeSelection::HitOfNode(rSimNode* node) {
  // A null node gives a record without an element, which NodeOfHit reads back as null.
  return rHitInfo(node ? node->Visualization() : nullptr, nullptr, -1);
}

void rSimNodeSelection::SetHilight(rSimNode* node, bool on) {
  if (!node) return;
  if (on)
    node->Visualization()->SetFlag(HilightFlag);
  else
    node->Visualization()->UnsetFlag(HilightFlag);
}

void rSimNodeSelection::IndicateNode(rSimNode* node, bool on) {
  if (!node) return;
  if (on)
    node->Visualization()->SetFlag(IndicateFlag);
  else
    node->Visualization()->UnsetFlag(IndicateFlag);
}

void rSimNodeSelection::SetActive(bool on) {
  // Only a real change of state touches the highlights, so repeated calls with the same value do
  // nothing.
  if (on == IsActive()) return;
  rHitInfoSelection::SetActive(on);
  on ? HilightAll() : UnHilightAll();
}

void rSimNodeSelection::HilightElement(rHitInfo& hit) { SetHilight(NodeOfHit(hit), true); }

void rSimNodeSelection::UnHilightElement(rHitInfo& hit) { SetHilight(NodeOfHit(hit), false); }

void rSimNodeSelection::IndicateElement(rHitInfo& hit) { IndicateNode(NodeOfHit(hit), true); }

void rSimNodeSelection::UnIndicateElement(rHitInfo& hit) { IndicateNode(NodeOfHit(hit), false); }

void rSimNodeSelection::OnElementDead(int index) {
  // A counter instead of a flag lets reports nest: with a second death inside the first it runs 1,
  // 2, 1, 0, and IsReportingDeath stays true until the outer one ends. The catch block keeps it
  // balanced when a listener throws.
  ++reportingDeath_;
  try {
    rHitInfoSelection::OnElementDead(index);
  } catch (...) {
    --reportingDeath_;
    throw;
  }
  --reportingDeath_;
}

bool rSimNodeSelection::HitsEqual(const rHitInfo& a, const rHitInfo& b) { return a.GetElement() == b.GetElement(); }

rSimNode* rSimNodeSelection::GetNode(int i) const {
  const rHitInfo* hit = GetItem(i);
  return hit ? NodeOfHit(*hit) : nullptr;
}

rSimNode* rSimNodeSelection::GetClipNode(int) const { return nullptr; }

rString rSimNodeSelection::GetItemName(int index) const {
  rSimNode* node = GetNode(index);
  const char* name = node ? node->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

int rSimNodeSelection::FindNode(const rSimNode* node) const {
  if (!node) return -1;
  // The cast is needed only to call Visualization; the node is not changed here.
  return FindElement(const_cast<rSimNode*>(node)->Visualization());
}

void rSimNodeSelection::SetCurrentNode(rSimNode* node) {
  if (!node) {
    Clear();
    return;
  }
  rHitInfo hit = HitOfNode(node);
  ClearAndAddItem(&hit);
}

bool rSimNodeSelection::AddNode(rSimNode* node) {
  if (!node || IsNodeIncluded(node)) return false;
  rHitInfo hit = HitOfNode(node);
  return AddItem(hit);
}

bool rSimNodeSelection::RemoveNode(rSimNode* node) {
  // Null is covered as well, since FindNode answers -1 for it.
  if (!IsNodeIncluded(node)) return false;
  rHitInfo hit = HitOfNode(node);
  return RemoveItem(hit);
}

void rSimNodeSelection::ToggleNode(rSimNode* node) {
  // A false from RemoveNode normally means that the node was not selected. AddNode checks again,
  // so a node still in the selection is not added twice, and null changes nothing.
  if (!RemoveNode(node)) AddNode(node);
}
