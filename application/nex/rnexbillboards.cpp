/*
 * Keeps a map from component to its display elements: a clickable billboard and, where the link
 * has a controller, the sets its frames are drawn in. The constructor prepares materials and
 * layers, which AddBillboard then uses to build an entry; DropEntry takes an entry down again. A
 * press travels from the handle command's Click through PickSet to the bind handler. The map holds
 * its elements weakly, so an entry can outlive its billboard, and lookups have to cope with a null
 * element.
 */
#include "nex/rnexbillboards.h"

#include <algorithm>

#include "rt/rtdlinklist.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "scene/rtransforms.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "view3d/rscreenbillboard.h"

namespace {

// Depth first, a node before its children, and node itself is visited too. The next sibling is
// read only after the visit, so the visitor must not unlink or delete nodes of the tree.
template <class F>
void ForEachNexComponent(rSimNode* node, F&& visit) {
  if (!node) return;
  if (auto* component = dynamic_cast<rSimResource*>(node)) visit(component);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ForEachNexComponent(c, visit);
}

// A frame layer, a sub-layer of "RobotFrames" (which the status bar's
// switch of all frames hides), is made visible and locked with the window;
// the status bar applies its stored frame switches to it at start.
rLayer* NexFrameLayer(const char* name) {
  rLayer* layer = rLayerControl::NewLayer(name);
  if (!layer) return nullptr;
  // A layer that already has a parent stays where it is; without "RobotFrames" the new layer
  // simply gets no parent here.
  if (rLayer* robotFrames = rLayerControl::FindLayer("RobotFrames"))
    if (!layer->parent) robotFrames->AddChild(layer);
  // The lock is lifted before the visibility is set and closed again after it, so the order of
  // these three calls matters.
  layer->SetLocking(false);
  layer->SetVisibility(true);
  layer->SetLocking(true);
  return layer;
}

// A display element for controller frames under parent, with its sets.
rDsgGroup* NewNexFrameElement(const rString& name, rDsgGroup* parent,
                              std::initializer_list<std::pair<rString, rLayer*>> sets) {
  auto* element = new rDsgGroup(name.c_str());
  // The transform and the geometry container are used below without a null check, so they are
  // allocated first.
  element->AllocBound();
  element->AllocGeometry();
  element->AllocTransform();
  element->GetTransforms()->SetLocalMatrix(rMatrix());
  for (const auto& [setName, layer] : sets) {
    auto* set = new rFrameSet;
    set->SetName(setName);
    set->SetLayer(layer);
    set->AddFlags(rGeoSet::Auxiliary);
    set->SetDisplayFlags(set->GetDisplayFlags() | rFrameSet::ShowNames);
    element->GetGeoContainer()->AddSet(set);
  }
  // With a null parent the element is still returned, unlinked, and the caller has to hold it.
  if (parent) element->Link(parent);
  return element;
}

rFrameSet* NexSetOf(rDsgGroup* element, const rString& name) {
  rGeoContainer* sets = element ? element->GetGeoContainer() : nullptr;
  if (!sets) return nullptr;
  return dynamic_cast<rFrameSet*>(sets->GetSet(sets->FindSet(name)));
}

// Unlinks before deleting, so that the parent does not keep a child that is gone. If the display
// already took the element down, the weak pointer is null and nothing is deleted twice.
void NexDeleteElement(rTSmartPtr<rDsgGroup>& held) {
  if (rDsgGroup* element = held.Get()) {
    element->Unlink();
    delete element;
  }
  held = nullptr;
}

}  // namespace

rNex1Connection* FindNexConnection(rSimResource* component) {
  if (!component) return nullptr;
  // Nodes are taken in iterator order and behaviours in list order, so of several links the first
  // one met wins.
  for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment())
    for (rFunctionality* f = it.Element()->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f))
      if (auto* link = dynamic_cast<rNex1Connection*>(f)) return link;
  return nullptr;
}

rDsgElement* FindDisplayNode(rSimNode* node, const char* name) {
  rDsgGroup* display = node ? node->Visualization() : nullptr;
  if (!display || !name) return nullptr;
  // Only direct children are compared; those that are not elements are passed over.
  for (rDsgNode* c = display->firstChild; c; c = c->next)
    if (rDsgElement* e = c->AsElement(); e && e->GetName() == name) return e;
  return nullptr;
}

// --- the handle command -------------------------------------------------------------

NexHandleCommand::NexHandleCommand(rNexBillboards* owner) : rCommand(rCommand::SubStep), owner_(owner) {
  AddState(&NexHandleCommand::Start);
}

NexHandleCommand::~NexHandleCommand() = default;

// The cast from void is unchecked, so data must have been passed as an rGeoSet pointer, not as one
// to a derived or other type.
void NexHandleCommand::SetCommandData(void* data) { picked_ = static_cast<rGeoSet*>(data); }

void NexHandleCommand::Start() { ProcessEventMethod(&NexHandleCommand::Click); }

void NexHandleCommand::Click(rCommandEvent* event, rWindowData*) {
  // Other events leave the state as it is, so the command goes on waiting for a press.
  if (!event || event->GetType() != rCommandEvent::Press) return;
  owner_->PickSet(picked_);
  if (rCommandManager* manager = GetCommandManager()) manager->CancelNextClick();
  // Drawn after PickSet, because the bind handler may have changed the looks by then.
  BatchRender();
  SetNextState(nullptr);
}

// --- the billboards -----------------------------------------------------------------

rNexBillboards::rNexBillboards(rCommandManager* manager, const QImage& normal, const QImage& active,
                               const QImage& inactive)
    : manager_(manager), handle_(std::make_unique<NexHandleCommand>(this)) {
  handle_->SetCommandManager(manager);
  // The order must match the enum Look (Normal 0, Active 1, Inactive 2), since materials_ is
  // indexed with it.
  const QImage* pictures[3] = {&normal, &active, &inactive};
  const char* names[3] = {"NexBillboard", "NexActiveBillboard", "NexInActiveBillboard"};
  for (int i = 0; i < 3; ++i) {
    const bool has = !pictures[i]->isNull();
    if (has) rBillboardPictureToBitmap(*pictures[i], bitmaps_[i]);
    materials_[i] = rNewBillboardMaterial(names[i], has ? &bitmaps_[i] : nullptr);
  }
  // The normal picture alone sets the size for all three looks. A width of 65 gives a half width
  // of 32, so a square from -32 to 32; a width of 1 would give 0 and is raised to 1. Without the
  // picture the default of 32 stays.
  if (!normal.isNull()) {
    halfWidth_ = std::max(1, normal.width() / 2);
    halfHeight_ = std::max(1, normal.height() / 2);
  }
  layer_ = rLayerControl::NewLayer("Nex1Connections");
  baseLayer_ = NexFrameLayer("NexBases");
  toolLayer_ = NexFrameLayer("NexTools");
  positionLayer_ = NexFrameLayer("NexPositions");
}

rNexBillboards::~rNexBillboards() {
  // Runs while handle_ and the materials still exist, as unregistering needs the handle.
  ClearBillboards();
  // A renderer's cache may keep the materials; the bitmaps die here.
  for (int i = 0; i < 3; ++i)
    if (materials_[i]) materials_[i]->RemoveTexture(&bitmaps_[i]);
}

// The look counts only for a newly made billboard; a component whose billboard is still alive
// keeps the look it has.
bool rNexBillboards::AddBillboard(rSimResource* component, Look look) {
  rNex1Connection* link = FindNexConnection(component);
  if (!link) return false;
  if (auto it = entries_.find(component); it != entries_.end()) {
    // A component that died took its elements along; one made since at the
    // same place gets its own.
    if (it->second.billboard.Get()) return true;
    DropEntry(component, it->second);
    entries_.erase(it);
  }
  Entry entry;
  const int hw = halfWidth_, hh = halfHeight_;
  entry.billboard = rNewScreenBillboard("Nex1ConnectionBillboard", {-hw, -hh, hw, hh}, materials_[look].Get(),
                                        layer_, component->Visualization(), manager_, handle_.get());
  BuildFrameElements(link, entry);
  entries_[component] = std::move(entry);
  return true;
}

// The bases and the tool depend on separate nodes, so one can be made without the other. Without a
// controller the entry keeps an empty base list and a null tool.
void rNexBillboards::BuildFrameElements(rNex1Connection* link, Entry& entry) {
  rSimRobotController* controller = link->GetController();
  if (!controller) return;
  rSimNode* worldBase = controller->GetWorldBaseNode();
  rSimNode* flange = controller->GetFlangeNode();
  if (worldBase) {
    for (int i = 0; i <= 16; ++i)
      entry.bases.emplace_back(NewNexFrameElement(
          Format("NexBaseElement[%d]", i), worldBase->Visualization(),
          {{Format("NexBaseSet[%d]", i), baseLayer_}, {Format("NexPositionSet[%d]", i), positionLayer_}}));
  }
  if (flange)
    entry.tool = NewNexFrameElement("NexToolElement", flange->Visualization(), {{"NexToolSet", toolLayer_}});
}

// The handle sets are unregistered first, because they are read from the billboard that is deleted
// next. The component is not touched, so this also works for one that has died.
void rNexBillboards::DropEntry(rSimResource*, Entry& entry) {
  if (manager_)
    if (rHandleController* handles = manager_->GetHandleController())
      if (rDsgGroup* b = entry.billboard.Get())
        if (rGeoContainer* sets = b->GetGeoContainer())
          for (int s = 0; s < sets->Count(); ++s) handles->UnRegisterHandleSet(handle_.get(), sets->GetSet(s));
  NexDeleteElement(entry.billboard);
  for (rTSmartPtr<rDsgGroup>& b : entry.bases) NexDeleteElement(b);
  NexDeleteElement(entry.tool);
}

void rNexBillboards::RemoveBillboard(rSimResource* component) {
  auto it = entries_.find(component);
  if (it == entries_.end()) return;
  DropEntry(component, it->second);
  entries_.erase(it);
}

void rNexBillboards::CreateBillboards(rSimNode* world) {
  // Clearing comes before the walk, so a null world leaves no billboards at all.
  ClearBillboards();
  ForEachNexComponent(world, [this](rSimResource* component) { AddBillboard(component); });
}

void rNexBillboards::ClearBillboards() {
  if (manager_)
    if (rHandleController* handles = manager_->GetHandleController()) handles->UnRegisterHandle(handle_.get());
  // Entries are dropped in place and erased together afterwards, which keeps the loop's iterator
  // valid.
  for (auto& [component, entry] : entries_) DropEntry(component, entry);
  entries_.clear();
}

// The order is that of the map's pointer keys, not that of the node tree.
std::vector<rSimResource*> rNexBillboards::Components() const {
  std::vector<rSimResource*> out;
  for (const auto& [component, entry] : entries_) out.push_back(component);
  return out;
}

// Null also when the entry exists but its billboard has died; HasBillboard still answers true in
// that case.
rDsgGroup* rNexBillboards::GetBillboard(rSimResource* component) const {
  auto it = entries_.find(component);
  return it == entries_.end() ? nullptr : it->second.billboard.Get();
}

// Exchanges the material on the existing sets; the look is not stored, and no redraw is asked for
// here.
void rNexBillboards::SetLook(rSimResource* component, Look look) {
  rDsgGroup* element = GetBillboard(component);
  rGeoContainer* sets = element ? element->GetGeoContainer() : nullptr;
  if (!sets) return;
  for (int s = 0; s < sets->Count(); ++s) sets->GetSet(s)->SetMaterial(materials_[look].Get());
}

rDsgGroup* rNexBillboards::BaseElement(rSimResource* component, int number) const {
  auto it = entries_.find(component);
  // With 17 bases the numbers 0 to 16 are valid and 17 gives null; with an empty list every number
  // does.
  if (it == entries_.end() || number < 0 || std::size_t(number) >= it->second.bases.size()) return nullptr;
  return it->second.bases[std::size_t(number)].Get();
}

rDsgGroup* rNexBillboards::ToolElement(rSimResource* component) const {
  auto it = entries_.find(component);
  return it == entries_.end() ? nullptr : it->second.tool.Get();
}

// A bad number needs no check here: BaseElement returns null for it and NexSetOf passes that on.
rFrameSet* rNexBillboards::BaseSet(rSimResource* component, int number) const {
  return NexSetOf(BaseElement(component, number), Format("NexBaseSet[%d]", number));
}

rFrameSet* rNexBillboards::PositionSet(rSimResource* component, int number) const {
  return NexSetOf(BaseElement(component, number), Format("NexPositionSet[%d]", number));
}

rFrameSet* rNexBillboards::ToolSet(rSimResource* component) const {
  return NexSetOf(ToolElement(component), "NexToolSet");
}

// Sets are matched by address, and entries whose billboard has died are skipped. The handler is
// called after the loop, so it may add or remove billboards without upsetting the iteration.
void rNexBillboards::PickSet(const rGeoSet* set) {
  rSimResource* found = nullptr;
  for (const auto& [component, entry] : entries_) {
    const rDsgGroup* b = entry.billboard.Get();
    const rGeoContainer* sets = b ? b->GetGeoContainer() : nullptr;
    if (set && sets && sets->FindSet(set) >= 0) {
      found = component;
      break;
    }
  }
  if (bind_) bind_(found);
}
