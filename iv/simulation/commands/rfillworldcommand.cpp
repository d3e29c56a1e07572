#include "simulation/commands/rfillworldcommand.h"

#include "foundation/rassert.h"
#include "foundation/rvector.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "service/r3dwindowdata.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"

namespace {

// Takes the world's own geometry (the floor the program hangs on the world's
// display element) out of the world's box: the content waits in a container
// of its own while the world's graph is rebuilt without it, and goes back,
// with the graph rebuilt once more, however the measuring ends.
class rFillWorldFloorAside {
public:
  explicit rFillWorldFloorAside(rSimNode* world) : world_(world) {
    own_ = world_->Visualization()->GetGeoContainer();
    if (own_) own_->MoveContent(&aside_);
    world_->UpdateGraph(false);
  }
  ~rFillWorldFloorAside() {
    if (!own_) return;
    aside_.MoveContent(own_);
    world_->UpdateGraph(false);
  }
  rFillWorldFloorAside(const rFillWorldFloorAside&) = delete;
  rFillWorldFloorAside& operator=(const rFillWorldFloorAside&) = delete;

private:
  rSimNode* world_;
  rGeoContainer* own_ = nullptr;
  rGeoContainer aside_;
};

}  // namespace

rFillWorldCommand::rFillWorldCommand() : rCommand(SelectionDriven) {
  // Moving the camera leaves the layout as it is: nothing to save.
  SetDoesNotChangeWorld(true);
  AddState(&rFillWorldCommand::WorkState);
}

rFillWorldCommand::~rFillWorldCommand() = default;

void rFillWorldCommand::WorkState() {
  SetNextState(nullptr);
  if (!rASSERT(view_)) return;

  auto* selection = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* world = selection ? selection->GetWorldRootNode() : nullptr;

  bool framed = false;
  if (world) {
    rVector centre(0.0), half(0.0);
    {
      rFillWorldFloorAside floor(world);
      const rBound* bound = world->GetBound();
      if (world->GetFirstChild() && bound->IsValid()) {
        centre = bound->GetCenter();
        half = bound->GetHalfDiagonal();
        framed = true;
      }
    }
    if (framed) {
      view_->SetLookAt(centre, false);
      const double extent = half.Length();
      // A box of no extent gives no distance: the camera keeps its own.
      if (extent > 0.0) view_->SetDistance(DistanceFactor * extent, true);
    }
  }
  if (!framed) {
    view_->SetLookAt(rVector(0.0, 0.0, 0.0), false);
    view_->SetDistance(EmptyWorldDistance, true);
  }
  BatchRender();
}
