#pragma once
// rCheckFeatureNameCommand ("simCheckFeatureName", argument a feature):
// makes the feature's name unique among the features of its component by
// appending "_2", "_3" ... (case counts; a name already ending in "_<n>"
// gets a second suffix on a clash). The feature's node is looked for among
// the selected nodes of the node selection (the modelling windows edit the
// features of a selected node); a feature in no selected node, or in a node
// without component, keeps its name. Command type 3, not undoable.
#include "rt/rtcommand.h"

class rFeatureNode;
class rSimNode;

class rCheckFeatureNameCommand : public rTCommand1<rFeatureNode*> {
public:
  rCheckFeatureNameCommand();
  void start_state();
  // Gives feature a name unique among the features of owner's component;
  // false when nothing changed (or owner has no component).
  static bool MakeUnique(rFeatureNode* feature, rSimNode* owner);
};
