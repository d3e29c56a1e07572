// rSimContext: what the 3D view sees: rendering (with the collision and
// joint-limit tests), the cameras, the display graph update, the world
// dimensions and the floor.
#include <cmath>

#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rtransforms.h"
#include "simcontext/rsimcontext.h"
#include "simcontext/rsimcontextcommands.h"
#include "simulation/resource/rsimworld.h"

// --- rendering ----------------------------------------------------------------------------------

void rSimContext::Render() {
  // Runs before the signal, so that views drawing in response come after the collision test of
  // this pass.
  cmd_->collisionTest.CollisionTest();
  renderEvent_.Signal(this);
  if (!Simulation.IsRunning()) return;
  rString message;
  // True means that no limit is exceeded; otherwise the message has been filled in for the dialog.
  if (cmd_->limitTest.TestLimits(Simulation.GetWorld(), message)) return;
  // The frame that shows the joint beyond its limit is on screen already.
  Simulation.Halt();
  dIzuzDialog::GetGlobal()->Message(message.c_str(), rxlt("Information"), dIzuzDialog::Information,
                                    dIzuzDialog::ButtonsOK);
}

void rSimContext::DirectRender() { directRenderEvent_.Signal(this); }

void rSimContext::AddCamera(rDsgCamera* camera) {
  rDsgNode* root = DsgGraph.GetRootNode();
  if (!camera || !rASSERT(root)) return;
  root->AddChild(camera);
}

void rSimContext::RemoveCamera(rDsgCamera* camera) {
  // Only a camera that hangs directly under the root is detached; one attached elsewhere is left
  // where it is.
  if (camera && camera->parent == DsgGraph.GetRootNode()) camera->Detach();
}

void rSimContext::UpdateDsg() {
  rDsgUpdateInfo info;
  rTransforms transforms;
  transforms.Reset();
  info.PushTransforms(&transforms);
  info.halted = !Simulation.IsRunning();
  DsgGraph.Update(info);
  // The dimensions are taken from the nodes' bounds, so they follow the graph update.
  UpdateWorldDims();
}

// --- floor and world dimensions -----------------------------------------------------------------

rDsgNode* rSimContext::GetNextElementNode(rDsgNode* node) {
  for (rDsgNode* n = node ? node->next : nullptr; n; n = n->next)
    if (n->AsElement()) return n;
  return nullptr;
}

void rSimContext::UpdateWorldDims() {
  if (!BoundDim.TestFlag(2)) return;
  rDsgNode* root = DsgGraph.GetRootNode();
  if (!root) return;
  rBound bound;
  rDsgNode* n = root->firstChild;
  if (n && !n->AsElement()) n = GetNextElementNode(n);
  for (; n; n = GetNextElementNode(n)) {
    rDsgElement* e = n->AsElement();
    const rBound* b = e->GetBound();
    if (!b || !b->IsValid()) continue;
    rTransforms* t = e->GetTransforms();
    // The elements are direct children of the root, so their local matrix alone brings the bound
    // into world coordinates.
    if (t)
      bound.Extend(*b, t->GetLocalMatrix());
    else
      bound.Extend(*b);
  }
  // If no child has a valid bound, the dimensions keep their last values.
  if (bound.IsValid()) BoundDim.UpdateDimension(&bound);
}

void rSimContext::OnCommandClosed(rCommand*) { ResizeFloor(); }

void rSimContext::DetachFloor() {
  // The floor is taken out and the graph updated before the centering and resizing code reads the
  // world's bound, so the floor's own extent does not count. Each of them attaches it again at the
  // end.
  if (rGeoContainer* g = Simulation.GetWorld()->Visualization()->GetGeoContainer()) g->RemoveSet(&Floor);
  UpdateDsg();
}

void rSimContext::AttachFloor() {
  if (rGeoContainer* g = Simulation.GetWorld()->Visualization()->GetGeoContainer()) g->AddSet(&Floor, false);
  UpdateDsg();
}

void rSimContext::CenterFloor() {
  DetachFloor();
  rSimWorld* world = Simulation.GetWorld();
  const rBound* b = world->Visualization()->GetBound();
  if (world->GetFirstChild() && b && b->IsValid()) {
    const rVector& c = b->GetCenter();
    // Only x and y follow the components; the floor stays at height zero.
    Floor.SetCenter(rVector(c.x, c.y, 0.0));
  }
  AttachFloor();
}

void rSimContext::ResizeFloor() {
  DetachFloor();
  rSimWorld* world = Simulation.GetWorld();
  const rBound* b = world->Visualization()->GetBound();
  if (!world->GetFirstChild()) {
    Floor.SetSizeX(10000);
    Floor.SetSizeY(10000);
  } else if (b && b->IsValid()) {
    const rVector& c = b->GetCenter();
    const rVector& h = b->GetHalfDiagonal();
    const rVector& p = Floor.GetCenter();
    auto half = [this](double d, double extent, double spacing) {
      // The half size covers the offset from the floor's center, the extent and a margin of 1000.
      // With d = 250.7 and extent = 6000, need is 7250; if spacing times gridMaxCount_ gives 6000,
      // the half size is 6000 and the full size 12000. A need under 5000 returns 5000 before the
      // cap is looked at.
      const double need = double(int(d)) + extent + 1000.0;
      if (need < 5000.0) return 5000;
      const double cap = spacing * gridMaxCount_;
      return int(cap >= need ? need : cap);
    };
    const int hx = half(std::fabs(c.x - p.x), h.x, Floor.GetSpacingX());
    const int hy = half(std::fabs(c.y - p.y), h.y, Floor.GetSpacingY());
    Floor.SetSizeX(2.0 * hx);
    Floor.SetSizeY(2.0 * hy);
  }
  AttachFloor();
}
