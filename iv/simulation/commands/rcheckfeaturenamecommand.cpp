/*
 * Renames a feature whose name is already used in its component. The state looks through the
 * selected nodes for the one holding the feature and passes both to MakeUnique, which can also be
 * called directly.
 */
#include "simulation/commands/rcheckfeaturenamecommand.h"

#include <set>

#include "foundation/rstring.h"
#include "service/rfeature.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

bool NodeHoldsFeature(rSimNode* node, rFeatureNode* feature) {
  for (auto it = node->FeatureBegin(); !it.AtEnd(); ++it)
    if (&*it == feature) return true;
  return false;
}

}  // namespace

rCheckFeatureNameCommand::rCheckFeatureNameCommand() : rTCommand1<rFeatureNode*>(rCommand::SubStep) {
  AddState(&rCheckFeatureNameCommand::start_state);
}

bool rCheckFeatureNameCommand::MakeUnique(rFeatureNode* feature, rSimNode* owner) {
  rSimResource* resource = feature && owner ? owner->GetResource() : nullptr;
  if (!resource) return false;
  std::set<rString> others;
  // The feature itself is left out, or its own name would count as a clash.
  for (auto it = resource->FeatureBegin(); !it.AtEnd(); ++it)
    if (&*it != feature) others.insert((*it).GetName());
  const rString name = feature->GetName();
  rString candidate = name;
  // Candidates are built from the original name, not the last try: with "Hole" and "Hole_2" taken,
  // "Hole" becomes "Hole_3", not "Hole_2_3".
  for (int n = 2; others.count(candidate); ++n) candidate = name + Format("_%d", n);
  if (candidate == name) return false;
  feature->SetName(candidate);
  return true;
}

void rCheckFeatureNameCommand::start_state() {
  Param* p = GetParam();
  rFeatureNode* feature = p ? p->Get1() : nullptr;
  if (!feature) return;
  auto* nodes = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  if (!nodes) return;
  for (int i = 0, n = nodes->Count(); i < n; ++i) {
    rSimNode* node = nodes->GetNode(i);
    if (node && NodeHoldsFeature(node, feature)) {
      // The first selected node holding the feature settles it.
      MakeUnique(feature, node);
      return;
    }
  }
}
