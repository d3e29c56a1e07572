/*
 * Places a textured square on the component of each program executor below a node and turns a
 * press on a square into a call of the bind handler. Show fills executors_ and billboards_ in the
 * same step, and a dying executor loses the same place in both, so an index found in one list
 * serves for the other. Hide empties only billboards_, which is why each access checks the index
 * against the list it reads. A press runs from the handle command through PickSet to the executor
 * at the index of the square that was hit.
 */
#include "teach/rwexbillboards.h"

#include <algorithm>

#include "rt/rtdlinklist.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "view3d/rscreenbillboard.h"

namespace {

// Every component below node and node itself, parent before children.
template <class F>
void ForEachWexComponent(rSimNode* node, F&& visit) {
  if (!node) return;
  // A node that is not a component is not visited itself, but the walk still goes on to its
  // children.
  if (auto* component = dynamic_cast<rSimResource*>(node)) visit(component);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ForEachWexComponent(c, visit);
}

}  // namespace

// --- the handle command ---------------------------------------------------------

rWexProgHandleCommand::rWexProgHandleCommand(rWexBillboards* owner) : rCommand(rCommand::SubStep), owner_(owner) {
  AddState(&rWexProgHandleCommand::Start);
}

rWexProgHandleCommand::~rWexProgHandleCommand() = default;

// The cast is unchecked, so the caller must pass a rGeoSet pointer or null.
void rWexProgHandleCommand::SetCommandData(void* data) { picked_ = static_cast<rGeoSet*>(data); }

void rWexProgHandleCommand::Start() { ProcessEventMethod(&rWexProgHandleCommand::Click); }

void rWexProgHandleCommand::Click(rCommandEvent* event, rWindowData*) {
  // Other events return without setting a next state, so the command stays where it is until a
  // press arrives.
  if (!event || event->GetType() != rCommandEvent::Press) return;
  owner_->PickSet(picked_);
  if (rCommandManager* manager = GetCommandManager()) manager->CancelNextClick();
  BatchRender();
  SetNextState(nullptr);
}

// --- the billboards ---------------------------------------------------------------

rWexBillboards::rWexBillboards(rCommandManager* manager, const QImage& normal, const QImage& active)
    : manager_(manager), handle_(std::make_unique<rWexProgHandleCommand>(this)) {
  handle_->SetCommandManager(manager);
  if (!normal.isNull()) {
    rBillboardPictureToBitmap(normal, normalBitmap_);
    hasNormal_ = true;
    // Whole-pixel halves: a picture 65 wide gives 32, so the square is 64 wide. Only the normal
    // picture sets the size; the active one is shown on a square of the same size.
    halfWidth_ = normal.width() / 2;
    halfHeight_ = normal.height() / 2;
  }
  if (!active.isNull()) {
    rBillboardPictureToBitmap(active, activeBitmap_);
    hasActive_ = true;
  }
  normalMaterial_ = rNewBillboardMaterial("WexProgramBillboard", hasNormal_ ? &normalBitmap_ : nullptr);
  activeMaterial_ = rNewBillboardMaterial("WexProgramActiveBillboard", hasActive_ ? &activeBitmap_ : nullptr);
  layer_ = rLayerControl::NewLayer("ProgramBillboards");
  if (layer_) layer_->SetVisibility(false);
}

rWexBillboards::~rWexBillboards() {
  // Hide needs handle_ and manager_ to take the handles off the controller. Clearing the entries
  // then drops the links through which a dying executor would call back into this object.
  Hide();
  executors_.clear();
  // The materials may outlive this object in a renderer's cache; the
  // bitmaps they would point at do not.
  if (hasNormal_) normalMaterial_->RemoveTexture(&normalBitmap_);
  if (hasActive_) activeMaterial_->RemoveTexture(&activeBitmap_);
}

void rWexBillboards::UnregisterHandles() {
  if (manager_)
    if (rHandleController* handles = manager_->GetHandleController()) handles->UnRegisterHandle(handle_.get());
}

void rWexBillboards::Show(rSimNode* world, rWexExecutor* bound) {
  Hide();
  // Hide leaves the executors listed. Without this clear the new entries would follow the old ones
  // and no longer match the places in billboards_.
  executors_.clear();
  ForEachWexComponent(world, [&](rSimResource* component) {
    // The offsets start anew for each component but run on across its nodes, so squares on
    // different nodes of one component are shifted against each other too.
    int ox = 0, oy = 0;
    for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment()) {
      rSimNode* node = it.Element();
      for (auto* f = static_cast<rFunctionality*>(node->Functionalities().head); f;
           f = rTDLinkList<rFunctionality>::Next(f)) {
        auto* executor = dynamic_cast<rWexExecutor*>(f);
        if (!executor) continue;
        rDsgGroup* billboard = BuildBillboard(node, component, executor == bound, ox, oy);
        executors_.push_back({std::make_unique<Entry>(executor, this, &rWexBillboards::OnExecutorDied), executor});
        billboards_.emplace_back(billboard);
        ox += halfWidth_;
        oy += halfHeight_;
      }
    }
  });
  shown_ = true;
}

rDsgGroup* rWexBillboards::BuildBillboard(rSimNode*, rSimNode* component, bool active, int ox, int oy) {
  rMaterial* material = active ? activeMaterial_.Get() : normalMaterial_.Get();
  const int hw = halfWidth_, hh = halfHeight_;
  // With halves of 32 the first square is {-32, -32, 32, 32}. The second has ox = oy = 32 and
  // becomes {0, -64, 64, 0}, one half to the right and one half down.
  rDsgGroup* element = rNewScreenBillboard("WexProgramBillboard", {ox - hw, -hh - oy, ox + hw, hh - oy}, material,
                                           layer_, component->Visualization(), manager_, handle_.get());
  element->SetGroupData(component);
  return element;
}

void rWexBillboards::Hide() {
  // The handles are taken off first, while the geometry they were registered for still exists.
  UnregisterHandles();
  for (rTSmartPtr<rDsgGroup>& b : billboards_) {
    if (rDsgGroup* element = b.Get()) {
      element->Unlink();
      delete element;
    }
  }
  billboards_.clear();
  shown_ = false;
}

void rWexBillboards::SetActive(rWexExecutor* executor, bool active) {
  const int i = IndexOf(executor);
  // After Hide an executor can still have an index although no billboard is left, so the index is
  // checked against the billboards as well.
  if (i < 0 || i >= GetCount()) return;
  rDsgGroup* element = billboards_[std::size_t(i)].Get();
  rGeoContainer* sets = element ? element->GetGeoContainer() : nullptr;
  if (!sets) return;
  rMaterial* material = active ? activeMaterial_.Get() : normalMaterial_.Get();
  for (int s = 0; s < sets->Count(); ++s) sets->GetSet(s)->SetMaterial(material);
}

rWexExecutor* rWexBillboards::GetExecutor(int i) const {
  return i >= 0 && i < GetExecutorCount() ? executors_[std::size_t(i)].link->Get() : nullptr;
}

rDsgGroup* rWexBillboards::GetBillboard(int i) const {
  return i >= 0 && i < GetCount() ? billboards_[std::size_t(i)].Get() : nullptr;
}

int rWexBillboards::IndexOf(const rWexExecutor* executor) const {
  // A dead entry yields null too, so a null argument would otherwise match it.
  if (!executor) return -1;
  for (std::size_t i = 0; i < executors_.size(); ++i)
    if (executors_[i].link->Get() == executor) return int(i);
  return -1;
}

int rWexBillboards::FindBillboardOfSet(const rGeoSet* set) const {
  if (!set) return -1;
  for (std::size_t i = 0; i < billboards_.size(); ++i) {
    const rDsgGroup* element = billboards_[i].Get();
    const rGeoContainer* sets = element ? element->GetGeoContainer() : nullptr;
    if (sets && sets->FindSet(set) >= 0) return int(i);
  }
  return -1;
}

void rWexBillboards::PickSet(const rGeoSet* set) {
  const int i = FindBillboardOfSet(set);
  rWexExecutor* executor = i >= 0 ? GetExecutor(i) : nullptr;
  if (bind_) bind_(executor);
}

int rWexBillboards::OnExecutorDied(rSmartPtrTarget*, Entry* entry) {
  auto it =
      std::find_if(executors_.begin(), executors_.end(), [entry](const Slot& e) { return e.link.get() == entry; });
  if (it == executors_.end()) return 0;
  // The index and the address are read before the erase, which destroys the slot and invalidates
  // the iterator. If place 1 of three goes, the third moves to place 1 in both lists.
  const int index = int(it - executors_.begin());
  rWexExecutor* gone = it->raw;
  // The entry goes first (its callback is not used after this call), then
  // the billboard of the same place.
  executors_.erase(it);
  // After Hide there is no billboard at this index and the call does nothing, but the removed
  // handler still runs.
  RemoveBillboard(index);
  if (removed_) removed_(gone);
  return 0;
}

void rWexBillboards::RemoveBillboard(int index) {
  if (index < 0 || index >= GetCount()) return;
  if (rDsgGroup* element = billboards_[std::size_t(index)].Get()) {
    // Only the sets of this billboard are taken off the controller, so the others can still be
    // clicked.
    if (manager_)
      if (rHandleController* handles = manager_->GetHandleController())
        if (rGeoContainer* sets = element->GetGeoContainer())
          for (int s = 0; s < sets->Count(); ++s) handles->UnRegisterHandleSet(handle_.get(), sets->GetSet(s));
    element->Unlink();
    delete element;
  }
  // The place is erased even when its element is already null, or the later billboards would no
  // longer match their executors.
  billboards_.erase(billboards_.begin() + index);
}
