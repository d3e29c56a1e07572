/*
 * Toggles connections between the abstract interfaces of one selected component and components the
 * user picks one after another, and draws a line for each connected section. StateInitRelations
 * fixes active_ and its interface list; then the run alternates between StatePickRelation, which
 * waits in PickInput, and StateAddRelation, which handles the pick, until a right press ends it.
 * The lines come from the pool lines_, are taken anew on each redraw and share the material made
 * in Init. skipActive_ tells the tree walk whether it may enter active_.
 */
#include "simulation/commands/rsimconnectabstractinterface.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

// Only the element is deleted; line points to the set that NewConnectionHilight put into that
// element's geometry.
rSimConnectAbstractInterface::rConnectionHilight::~rConnectionHilight() { delete element; }

rSimConnectAbstractInterface::rSimConnectAbstractInterface() : rCommand(Interactive) {
  AddState(&rSimConnectAbstractInterface::StateInit);
  AddState(&rSimConnectAbstractInterface::StateSelectComponent);
  AddState(&rSimConnectAbstractInterface::StateInitRelations);
  AddState(&rSimConnectAbstractInterface::StatePickRelation);
  AddState(&rSimConnectAbstractInterface::StateAddRelation);
  Init();
}

rSimConnectAbstractInterface::~rSimConnectAbstractInterface() { lines_.DeleteAll(); }

void rSimConnectAbstractInterface::Init() {
  FlushConnections();
  lineMaterial_ = new rMaterial();
  lineMaterial_->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  lineMaterial_->SetBlendMode(3);
  lineMaterial_->SetDepthSelector(1);
  // Drawn after every opaque surface: the depth test "always" alone lets
  // a component drawn later cover the line.
  lineMaterial_->SetLateMode(3);
}

void rSimConnectAbstractInterface::Open() {
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  FlushConnections();
}

void rSimConnectAbstractInterface::Close() {
  FlushConnections();
  BatchRender();
  if (GetCommandManager()) GetCommandManager()->SetSingleClickActive(true);
}

void rSimConnectAbstractInterface::StateInit() {
  Message(rxlt("Add abstract relations to selected component"));
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!select_ && GetCommandManager())
    select_ = dynamic_cast<rResourceSelectCommand*>(GetCommandManager()->ResolveCommand("simComponentSelect"));
  // Without a selection object or a pick command no next state is set, so the run goes no further.
  if (!rASSERT(selection_) || !rASSERT(select_)) return;
  if (selection_->Count() > 0) {
    SetNextState(&rSimConnectAbstractInterface::StateInitRelations);
    return;
  }
  WarningMessage(rxlt("No Component selected"));
  SetNextState(&rSimConnectAbstractInterface::StateSelectComponent);
}

void rSimConnectAbstractInterface::StateSelectComponent() {
  if (GetCommandManager()) GetCommandManager()->Execute(select_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
  // Going back to StateInit tests the selection again after the nested pick, so the user is asked
  // again as long as nothing is selected.
  SetNextState(&rSimConnectAbstractInterface::StateInit);
}

void rSimConnectAbstractInterface::StateInitRelations() {
  if (!selection_ || selection_->Count() == 0) throw rCommandFailureException(rxlt("No component selected"));
  // Only the first selected node counts. One that is not an rSimResource, such as a group, gives
  // null and aborts the run.
  active_ = dynamic_cast<rSimResource*>(selection_->GetNode(0));
  if (!active_) throw rCommandFailureException(rxlt("No component selected, or group selected"));
  // An earlier pick leaves this on; the walk below would then skip the active component itself and
  // find none of its interfaces.
  skipActive_ = false;
  if (FindPossibleAbstractInterfaces(activeInterfaces_, active_, nullptr) == 0)
    throw rCommandFailureException(rxlt("Active Component does not have any abstract interfaces!"));
  RedrawRelations();
  SetNextState(&rSimConnectAbstractInterface::StatePickRelation);
}

void rSimConnectAbstractInterface::StatePickRelation() {
  Message(rxlt("Pick any component to add a relation"));
  Render();
  ProcessEventMethod(&rSimConnectAbstractInterface::PickInput);
}

// A left press picks the component under the pointer with the component
// select command (without selecting it); a right press alone ends.
void rSimConnectAbstractInterface::PickInput(rCommandEvent* event, rWindowData* window) {
  if (!event || event->GetType() != rCommandEvent::Press) return;
  if (event->GetState() & rCommandEvent::RightButton) {
    SetNextState(nullptr);
    return;
  }
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view || !select_) return;
  rHitInfo hit;
  // The hit record is not used here: ProcessPick reads the picked node back from select_ in the
  // next state.
  select_->StartPick(view, event->GetX(), event->GetY(), hit);
  SetNextState(&rSimConnectAbstractInterface::StateAddRelation);
}

void rSimConnectAbstractInterface::StateAddRelation() {
  ProcessPick();
  SetNextState(&rSimConnectAbstractInterface::StatePickRelation);
}

int rSimConnectAbstractInterface::FindPossibleAbstractInterfaces(rTQTable<rSimInterface*>& list, rSimNode* node,
                                                                 rSimInterface* filter) {
  list.Clear();
  if (node) VisitInterfaceNodes(list, node, filter);
  return list.Count();
}

// The walk does not stop at nested components, so abstract interfaces of components hung below
// node are listed too. With skipActive_ on, the part belonging to active_ is cut off, which
// matters when the picked component carries the active one.
void rSimConnectAbstractInterface::VisitInterfaceNodes(rTQTable<rSimInterface*>& list, rSimNode* node,
                                                       rSimInterface* filter) {
  if (skipActive_ && active_ && node->GetResource() == active_) return;
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) {
    if (!i->IsAbstract()) continue;
    // A null filter takes every abstract interface; otherwise only those the filter matches are
    // listed, without the filter itself.
    if (!filter || (i != filter && filter->Match(i))) list.Add(i);
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) VisitInterfaceNodes(list, c, filter);
}

void rSimConnectAbstractInterface::ProcessPick() { ProcessPick(select_ ? select_->GetPickedNode() : nullptr); }

void rSimConnectAbstractInterface::ProcessPick(rSimNode* picked) {
  if (!selection_ || selection_->Count() == 0) {
    WarningMessage(rxlt("No component picked to create relation"));
    return;
  }
  if (!picked || !active_) return;
  if (picked == active_) {
    WarningMessage(rxlt("Cannot make connection to itself"));
    return;
  }
  // Stays on for the rest of the run, so that the active component's own interfaces do not turn up
  // as partners.
  skipActive_ = true;
  rTQTable<rSimInterface*> candidates;
  if (FindPossibleAbstractInterfaces(candidates, picked, nullptr) == 0) {
    WarningMessage(rxlt("Selected item does not have any abstract interfaces to connect on"));
    return;
  }
  rSimInterface* a = nullptr;
  rSimInterface* b = nullptr;
  int pairs = 0;
  // Keeps the first matching pair but goes on counting, since only a count of exactly one is acted
  // on. One own interface that fits two candidates ends with pairs at 2, and the user gets a
  // warning instead of an arbitrary connection.
  for (int i = 0; i < activeInterfaces_.Count(); ++i)
    for (int j = 0; j < candidates.Count(); ++j)
      if (activeInterfaces_[i]->Match(candidates[j])) {
        if (++pairs == 1) {
          a = activeInterfaces_[i];
          b = candidates[j];
        }
      }
  if (pairs == 0) {
    WarningMessage(rxlt("No matching interfaces at selected component"));
    return;
  }
  if (pairs == 1) {
    // A pair that is already connected is released by the same pick that would otherwise connect
    // it, so the old state is noted first; the message below needs it after the change.
    bool connected = false;
    for (int j = 0; j < a->GetConnectedInterfaceCount(); ++j) connected = connected || a->GetConnectedInterface(j) == b;
    if (connected)
      a->UnConnect(b);
    else
      a->Connect(b);
    active_->SetModified(false);
    rSimNode* bNode = b->GetNode();
    // b can sit in a component nested below the picked one, so the name in the message is taken
    // from b's own component.
    rSimResource* bOwner = bNode ? bNode->GetResource() : nullptr;
    const char* aName = a->GetName() ? a->GetName() : "";
    const char* bName = b->GetName() ? b->GetName() : "";
    const char* activeName = active_->GetName() ? active_->GetName() : "";
    const char* pickedName = bOwner && bOwner->GetName() ? bOwner->GetName() : "";
    if (connected)
      Message(rxlt("Disconnected %1 of %2 from %3 of %4", aName, activeName, bName, pickedName));
    else
      Message(rxlt("Connected %1 of %2 to %3 of %4", aName, activeName, bName, pickedName));
    // The command picks until the user ends it, and keeps no undo step.
    WorldChanged();
  } else {
    WarningMessage(rxlt("More than one possible solution"));
  }
  RedrawRelations();
}

void rSimConnectAbstractInterface::RedrawRelations() {
  // All lines go back to the pool first, so that a connection just released leaves no line behind.
  FlushConnections();
  for (int i = 0; i < activeInterfaces_.Count(); ++i) UpdateRelations(activeInterfaces_[i]);
  Render();
}

void rSimConnectAbstractInterface::UpdateRelations(rSimInterface* a) {
  rDsgGraph* graph = appData_ ? appData_->GetDisplayRoot() : nullptr;
  rDsgNode* root = graph ? graph->GetRootNode() : nullptr;
  if (!rASSERT(root && root->AsElement()) || !a) return;
  for (int s = 0; s < a->SectionCount(); ++s) {
    rSimInterfaceSection* section = a->GetSection(s);
    rSimInterfaceSection* t = section ? section->GetConnectedSection() : nullptr;
    // A section without a partner draws nothing; an interface with three sections, two of them
    // connected, gets two lines.
    if (!t || !t->GetInterface()) continue;
    rSimNode* na = a->GetNode();
    rSimNode* nb = t->GetInterface()->GetNode();
    // The ends are taken from the bounds' centers, so a node without a valid bound cannot be drawn
    // to.
    if (!na || !nb || !na->GetBound()->IsValid() || !nb->GetBound()->IsValid()) continue;
    // Both nodes are brought up to date before their world matrices are read below.
    na->UpdateGraph(true);
    nb->UpdateGraph(true);
    rConnectionHilight* marker = NewConnectionHilight();
    marker->section = section;
    root->AddChild(marker->element);
    const rMatrix& wa = na->Transform()->GetWorldMatrix();
    // The element takes over the world matrix of na, so the line's points are given in the
    // coordinates of na and the near end is simply the center of its bound.
    marker->element->GetTransforms()->SetLocalMatrix(wa);
    const rVector far = (na->Transform()->GetInverseWorldMatrix() * nb->Transform()->GetWorldMatrix()).GetP() +
                        nb->GetBound()->GetCenter();
    rLineSet* line = marker->line;
    line->GetPoint(0)->position = na->GetBound()->GetCenter();
    line->GetPoint(1)->position = far;
    // The positions were written straight into the points, so the set has to be told that they
    // changed.
    line->SetChanged();
  }
}

// A marker can come back from an earlier relation, so only what stays the same is set up here. The
// section, the parent, the matrix and both end points are set by UpdateRelations at each use.
rSimConnectAbstractInterface::rConnectionHilight* rSimConnectAbstractInterface::NewConnectionHilight() {
  return lines_.Take([this] {
    auto* marker = new rConnectionHilight();
    auto* element = new rDsgGroup("AbstractRelation");
    // The line's ends change with every relation: never culled by a bound
    // of an earlier one.
    element->AllocBound()->SetUnbounded(true);
    element->AllocGeometry();
    element->AllocTransform();
    element->SetLevel(rDsgGroup::OverlayLevel);
    auto* line = new rLineSet();
    line->SetFlags(rGeoSet::Auxiliary | rGeoSet::Shown | rGeoSet::NeverCulled);
    line->SetMaterial(lineMaterial_.Get());
    line->SetInheritance(rMaterial::InheritDescendants);
    // Placeholder ends: UpdateRelations overwrites points 0 and 1, so the line must have both from
    // the start.
    line->NewLine(line->AddPoint(rVector(0.0, 0.0, 0.0)), line->AddPoint(rVector(0.0, 0.0, 1.0)));
    element->GetGeoContainer()->AddSet(line);
    marker->element = element;
    marker->line = line;
    return marker;
  });
}

void rSimConnectAbstractInterface::FlushConnections() { lines_.Flush(); }
