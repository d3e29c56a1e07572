/*
 * Keeps a list of handles, each a command tied to a geometry set on a scene element, and turns
 * pointer events into hover signals and command starts. ProcessEvent updates the view's ray, Pick
 * finds the nearest handle, SetHover reports a change, and a press executes the hit command
 * through the manager. Elements are held weakly, so entries whose element is gone are pruned.
 * index_ maps a handle's key to its position in handles_ and must be rebuilt whenever entries are
 * erased.
 */
#include "service/rhandlecontroller.h"

#include <algorithm>

#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"

// Detaches from the manager, which would otherwise keep a pointer to a destroyed controller.
rHandleController::~rHandleController() { SetCommandManager(nullptr); }

void rHandleController::SetCommandManager(rCommandManager* manager) {
  if (manager == manager_) return;
  rCommandManager* old = manager_;
  // Changed before the old manager is told, so that a call back from it already finds the new
  // value.
  manager_ = manager;
  if (old && old->GetHandleController() == this) old->SetHandleController(nullptr);
}

void rHandleController::Prune() {
  if (std::erase_if(handles_, [](const Handle& h) { return h.element.IsNull(); })) Reindex();
  // The next limit grows with what is left, which spreads the cost of pruning over many
  // registrations: with 100 live handles it is 264.
  pruneAt_ = 2 * handles_.size() + 64;
}

void rHandleController::Reindex() {
  // Rebuilt from nothing because an erase shifts the later positions; entries with a dead element
  // get no key.
  index_.clear();
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    const Handle& h = handles_[i];
    if (rDsgElement* e = h.element.Get()) index_[Key{h.command, e, h.mesh}] = i;
  }
}

bool rHandleController::RegisterHandle(rCommand* cmd, rDsgElement* element, rGeoSet* mesh, int flag, int kind) {
  if (!cmd || !element || !mesh) return false;
  if (handles_.size() >= pruneAt_) Prune();
  const Key key{cmd, element, mesh};
  if (auto it = index_.find(key); it != index_.end() && it->second < handles_.size()) {
    Handle& h = handles_[it->second];
    // A dead element's entry may name a new element at the same address.
    if (h.element.Get() == element && h.command == cmd && h.mesh == mesh) {
      // Registering the same command, element and set again only updates the entry, so no
      // duplicate arises.
      h.flag = flag;
      h.kind = kind;
      return true;
    }
  }
  Handle h;
  h.command = cmd;
  h.element = element;
  h.mesh = mesh;
  h.flag = flag;
  h.kind = kind;
  handles_.push_back(h);
  index_[key] = handles_.size() - 1;
  // A handle added while handles are hidden must start hidden as well.
  if (!visible_) element->SetShown(false);
  return true;
}

int rHandleController::UnRegisterHandle(rCommand* cmd) {
  Prune();
  // Hover is dropped before the entries go, so listeners are told that the handle is no longer
  // hovered.
  if (cmd && cmd == hoverCmd_) SetHover(nullptr, nullptr);
  const int removed = int(std::erase_if(handles_, [cmd](const Handle& h) { return h.command == cmd; }));
  if (removed) Reindex();
  return removed;
}

int rHandleController::UnRegisterHandleSet(rCommand* cmd, rGeoSet* mesh) {
  Prune();
  if (cmd && cmd == hoverCmd_ && mesh == hoverMesh_) SetHover(nullptr, nullptr);
  const int removed =
      int(std::erase_if(handles_, [cmd, mesh](const Handle& h) { return h.command == cmd && h.mesh == mesh; }));
  if (removed) Reindex();
  return removed;
}

int rHandleController::UnRegisterAllChildNodeHandles(rCommand* cmd, rDsgNode* node) {
  Prune();
  if (!node) return 0;
  auto below = [node](const rDsgNode* n) {
    for (; n; n = n->parent)
      if (n == node) return true;
    return false;
  };
  int removed = 0;
  for (auto it = handles_.begin(); it != handles_.end();) {
    if (it->command == cmd && below(it->element.Get())) {
      if (cmd == hoverCmd_ && it->mesh == hoverMesh_) SetHover(nullptr, nullptr);
      it = handles_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  if (removed) Reindex();
  return removed;
}

int rHandleController::GetHandleCount(rCommand* cmd) const {
  int n = 0;
  for (const Handle& h : handles_)
    if (!h.element.IsNull() && (!cmd || h.command == cmd)) ++n;
  return n;
}

rCommand* rHandleController::FindHandleCommand(const rDsgElement* element, const rGeoSet* mesh) const {
  if (!element) return nullptr;
  for (const Handle& h : handles_)
    if (h.element.Get() == element && h.mesh == mesh) return h.command;
  return nullptr;
}

void rHandleController::SetHandleVisibility(bool visible) {
  visible_ = visible;
  for (const Handle& h : handles_)
    if (rDsgElement* e = h.element.Get()) e->SetShown(visible);
}

void rHandleController::SetHandleFocusEventService(bool on) {
  // Runs while the service is still on, because SetHover signals only then; the other order would
  // leave listeners with a stale hover.
  if (!on) SetHover(nullptr, nullptr);
  focusService_ = on;
}

void rHandleController::SetHover(rCommand* cmd, rGeoSet* mesh) {
  if (cmd == hoverCmd_ && mesh == hoverMesh_) return;
  hoverCmd_ = cmd;
  hoverMesh_ = mesh;
  if (focusService_) hover_.Signal(cmd, mesh);
}

const rHandleController::Handle* rHandleController::Pick(const r3dWindowData& view) const {
  rRayPicker picker;
  picker.SetRay(view.GetRayPicker().GetRay());
  const Handle* best = nullptr;
  double bestDistance2 = 0.0;
  for (const Handle& h : handles_) {
    rDsgElement* element = h.element.Get();
    if (!element) continue;
    // The walk covers the element's subtree; only the handle's own set on
    // the element itself counts.
    picker.Traverse(element);
    for (int i = 0; i < picker.GetHitCount(); ++i) {
      const rHitEntry* hit = picker.GetHit(i);
      if (hit->element != element || hit->set != h.mesh) continue;
      // Squared distances order the same way as distances, so no root is needed.
      if (!best || hit->distance2 < bestDistance2) {
        best = &h;
        bestDistance2 = hit->distance2;
      }
      break;
    }
  }
  return best;
}

void rHandleController::ProcessEvent(rCommandEvent* event, rWindowData* data, bool& handled) {
  Prune();
  auto* view = dynamic_cast<r3dWindowData*>(data);
  if (!event || !view) return;
  const int type = event->GetType();
  if (type != rCommandEvent::Press && type != rCommandEvent::Move) return;
  if (!view->UpdateRay(event->GetX(), event->GetY(), r3dWindowData::UpdateRayOnly)) return;
  const Handle* hit = handles_.empty() ? nullptr : Pick(*view);
  rCommand* cmd = hit ? hit->command : nullptr;
  rGeoSet* mesh = hit ? hit->mesh : nullptr;
  // While the service is off nothing is tracked, so turning it on again
  // reports the first handle hovered afterwards.
  if (focusService_) SetHover(cmd, mesh);
  // A press another party already handled still updates the hover above, but starts nothing.
  if (type != rCommandEvent::Press || !cmd || handled) return;
  // Set even when the command is already running or no manager is there: the press hit a handle
  // and must not go further.
  handled = true;
  if (!manager_ || cmd->IsActive()) return;
  cmd->SetCommandData(mesh);
  manager_->Execute(cmd);
}

bool rHandleController::AbortHandleCommands() {
  if (!manager_) return false;
  for (int i = 0; i < manager_->GetStackDepth(); ++i) {
    rCommand* c = manager_->GetStackCommand(i);
    if (GetHandleCount(c) > 0) {
      manager_->Abort(true);
      return true;
    }
  }
  return false;
}
