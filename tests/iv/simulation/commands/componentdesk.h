#pragma once
// What the component selection, drag and grouping tests share: the desk of
// the loading tests with the node selection registered under the component
// selection and the component selection the current (highlighted) class, as
// the program sets them up; the world placement of a node; and an 800 x 600
// view looking straight down at the origin from 10 above.
#include <gtest/gtest.h>

#include <vector>

#include "../layoutfixture.h"
#include "foundation/rmatrix.h"
#include "scene/rdsggraph.h"
#include "service/r3dwindowdata.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimnode.h"

namespace componentfx {

// A desk whose commands are members of a derived desk: that desk's
// destructor ends a running command (manager.Abort()) while they live.
struct SelectionDesk : layoutfx::Desk {
  SelectionDesk() {
    KinetraInit();
    manager.GetSelectionPool()->Register(&nodeSelection);
    resourceSelection.SetNodeSelection(&nodeSelection);
    manager.GetSelectionPool()->SetCurrent(&resourceSelection);
  }
  ~SelectionDesk() {
    manager.Abort();
    manager.GetSelectionPool()->SetCurrent(nullptr);
    resourceSelection.SetNodeSelection(nullptr);
    manager.GetSelectionPool()->UnRegister(&nodeSelection);
  }
  // Makes the nodes the component selection, in that order.
  void Select(const std::vector<rSimNode*>& nodes) {
    resourceSelection.SetActiveNode(nullptr);
    for (rSimNode* n : nodes) resourceSelection.AddNode(n);
  }

  rSimNodeSelection nodeSelection;
};

// The node's world matrix after its graph is updated.
inline rMatrix WorldOf(rSimNode* n) {
  n->UpdateGraph(true);
  return n->Transform()->GetWorldMatrix();
}

inline void ExpectMatrix(const rMatrix& got, const rMatrix& want, const char* what) {
  EXPECT_TRUE(got.Equals(want, 1e-9, 1e-9))
      << what << "\n got  " << got.ToText().Str() << "\n want " << want.ToText().Str();
}

// The view of graph from height above the origin (90 degrees, 800 x 600,
// screen right +X, screen up +Y): at depth d a world unit spans 300 / d
// pixels, so from 10 above a unit cube's top shows 33.3 pixels a unit and
// from 300 above the floor one pixel a unit.
inline void LookDown(r3dWindowData& view, rDsgGraph& graph, double height = 10.0, double far = 1000.0) {
  view.SetDisplayGraph(&graph);
  view.SetViewport(0, 0, 800, 600);
  view.SetPerspective(90.0, 0.1, far);
  view.SetLookAt(rVector(0.0), false);
  view.SetAngles(0.0, -90.0, false);
  view.SetDistance(height);
}

}  // namespace componentfx
