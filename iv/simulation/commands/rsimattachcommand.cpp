/*
 * Connects a selected component to another one through matching interfaces; marking, picking and
 * undo sit in a shared base class. A run goes from StateInit, by way of a nested pick command when
 * nothing is selected, to StateTestInterfaceValidity, which gathers the own interfaces and the
 * candidates. A single unambiguous match is connected there; otherwise ProcEvent turns a press
 * into picked_ and StateAttach connects that candidate. Record has to run before a connection
 * changes, because the memento captures placements and connection state at that moment.
 */
#include "simulation/commands/rsimattachcommand.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include <string>

#include "rt/rtcmdevent.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simulation/commands/rreparentresourcecommand.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The component pick command the program registers for these commands.
constexpr const char* SelectCommandName = "actCmdSelect";

// Null in gives null out, so ProcEvent can pass on a pick that hit nothing.
rSimNode* ComponentOfNode(rSimNode* node) { return node ? static_cast<rSimNode*>(node->GetResource()) : nullptr; }

const char* NameOf(rSimNode* node) { return node ? node->GetName() : ""; }

// A null node leaves the placement empty, which RestorePlacement takes as nothing to put back.
rSimInterfaceLinkMemento::Placement PlacementOf(rSimNode* node) {
  rSimInterfaceLinkMemento::Placement p;
  p.node = node;
  if (node) {
    p.parent = node->GetParent();
    p.local = node->Transform()->GetLocalMatrix();
  }
  return p;
}

bool PairConnected(rSimInterface* a, rSimInterface* b) {
  for (int i = 0, n = a->GetConnectedInterfaceCount(); i < n; ++i)
    if (a->GetConnectedInterface(i) == b) return true;
  return false;
}

// Puts a recorded placement back: false when the node or its parent died.
bool RestorePlacement(const rSimInterfaceLinkMemento::Placement& p) {
  rSimNode* node = p.node.Get();
  if (!node) return true;  // nothing recorded
  rSimNode* parent = p.parent.Get();
  if (!parent) return false;
  // The parent comes before the matrix: p.local is relative to the recorded parent, and under
  // another one the same matrix would put the component somewhere else.
  if (node->GetParent() != parent) {
    node->Detach();
    parent->AddChild(node);
  }
  node->Transform()->SetLocalMatrix(p.local);
  node->SetModified(false);
  return true;
}

}  // namespace

// --- shared run -----------------------------------------------------------------------

rSimInterfaceLinkCommand::rSimInterfaceLinkCommand() : rCommand(Interactive) {}

rSimInterfaceLinkCommand::~rSimInterfaceLinkCommand() = default;

void rSimInterfaceLinkCommand::Open() {
  // A memento asked for before the first state describes nothing yet.
  recSelected_ = nullptr;
  recOther_ = nullptr;
  recPairs_.clear();
  // Looked up until found, then kept for later runs. A command of another type under that name
  // gives null as well, which SelectComponent reports.
  if (!select_ && GetCommandManager())
    select_ = dynamic_cast<rResourceSelectCommand*>(GetCommandManager()->ResolveCommand(SelectCommandName));
  if (!material_) material_ = rMatReader::FindMaterial("AttachIndicatorMaterial", true);
}

void rSimInterfaceLinkCommand::Close() {
  // The marks come off before the redraw, so that the view shows the restored materials.
  CleanIndicatedElement();
  ProcessEventMethod(nullptr);
  BatchRender();
}

void rSimInterfaceLinkCommand::CleanIndicatedElement() {
  // The marked groups get back what they showed before (a material of their
  // own, or a joint-limit paint), not merely no material.
  for (Saved& s : saved_) {
    s.node->Visualization()->SetMaterial(s.material.Get());
    s.node->Visualization()->SetInheritance(s.inheritance);
  }
  // Emptied so that a further call, as when Close follows InitRun, does not put old materials back
  // a second time.
  saved_.clear();
  candidateNodes_.clear();
  candidates_.clear();
  own_.clear();
}

// Clears what an earlier pass left, since StateInit is entered again after the nested pick. A
// missing selection object aborts by exception; an empty selection only returns false, so that the
// caller can start the pick command.
bool rSimInterfaceLinkCommand::InitRun() {
  selected_ = nullptr;
  picked_ = -1;
  recSelected_ = nullptr;
  recOther_ = nullptr;
  recPairs_.clear();
  CleanIndicatedElement();
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  if (!selection_) throw rCommandFailureException(rxlt("No component selection"));
  return selection_->Count() > 0;
}

void rSimInterfaceLinkCommand::SelectComponent() {
  if (!select_) {
    WarningMessage(rxlt("No component pick command \"%1\": select a component first", SelectCommandName));
    SetNextState(nullptr);
    return;
  }
  if (GetCommandManager())
    GetCommandManager()->Execute(select_, SubStep, new rTEventParam1<rCommand::Type>(SubStep));
}

rSimNode* rSimInterfaceLinkCommand::SelectedComponent() {
  if (!selection_ || selection_->Count() == 0) throw rCommandFailureException(rxlt("No items selected"));
  rSimNode* node = selection_->GetNode(0);
  if (!node) throw rCommandFailureException(rxlt("No resource selected"));
  return node;
}

// Walks depth first and only appends, so the caller clears own_ beforehand. A node of another
// component ends the descent there, together with everything below it.
void rSimInterfaceLinkCommand::VisitActiveResourceNodes(rSimNode* node) {
  // Child components have interfaces of their own.
  if (ComponentOfNode(node) != selected_) return;
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) own_.push_back(i);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) VisitActiveResourceNodes(c);
}

void rSimInterfaceLinkCommand::Indicate(rSimNode* node, rSimInterface* i) {
  bool marked = false;
  for (const Saved& s : saved_) marked = marked || s.node == node;
  // A node is saved and painted on its first call only: a second save would record the indicator
  // material as the one to restore. The two candidate lists still get an entry on each call, which
  // keeps them parallel.
  if (!marked) {
    rDsgGroup* g = node->Visualization();
    saved_.push_back({node, rTSmartRefPtr<rMaterial>(g->GetMaterial()), g->GetInheritance()});
    g->SetMaterial(material_);
    g->SetInheritance(4);
  }
  candidateNodes_.push_back(node);
  candidates_.push_back(i);
}

rSimNode* rSimInterfaceLinkCommand::PickNode(r3dWindowData* window, int x, int y) {
  rDsgGroup* group = rSimNodeSelectCommand::PickGroup(window, x, y, rDsgGroup::ComponentLevel | rDsgGroup::LinkLevel,
                                                      appData_);
  return rSimNodeSelectCommand::NodeOf(group);
}

void rSimInterfaceLinkCommand::ProcEvent(rCommandEvent* event, rWindowData* window) {
  if (!window) throw rCommandFailureException(rxlt("NO WindowData"));
  if (!event || event->GetType() != rCommandEvent::Press || !(event->GetState() & rCommandEvent::LeftButton)) return;
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) return;
  // The geometry may hang below the marked node (a link of the marked
  // component): the nearest marked node on the way up counts, within the
  // picked component only; a component hung on a marked one is no pick of
  // that one.
  rSimNode* picked = PickNode(view, event->GetX(), event->GetY());
  rSimNode* component = ComponentOfNode(picked);
  // Say the press hits a node below a marked link: the node itself is not in the list, its parent
  // is, so the link's candidate is taken. If the component is reached without a match, n becomes
  // null and the press is ignored.
  for (rSimNode* n = picked; n; n = n == component ? nullptr : n->GetParent()) {
    bool found = false;
    for (int k = 0; k < GetCandidateCount(); ++k)
      if (candidateNodes_[size_t(k)] == n) {
        picked_ = k;  // several candidates on one node: the last one
        found = true;
      }
    if (found) {
      if (GetCommandManager()) GetCommandManager()->CancelNextClick();
      Picked();
      return;
    }
  }
}

void rSimInterfaceLinkCommand::Record(rSimInterface* own, rSimInterface* peer) {
  // These fields are filled before the undo state is taken, because CreateMemento returns null
  // while the selected component or the pairs are missing.
  recSelected_ = selected_;
  recOther_ = ComponentOfNode(peer->GetNode());
  recPairs_.push_back({own, peer});
  // The state before the change goes into this run's undo step.
  CreateUndoStateNow();
}

rCommandMemento* rSimInterfaceLinkCommand::CreateMemento() {
  if (!IsActive()) {
    // Asked for right before Undo puts a step back: what that step touched
    // is only known to its memento, so Undo fills this one in.
    auto* m = new rSimInterfaceLinkMemento;
    // The caller receives the memento; this pointer only lets the Undo that follows find it and
    // fill it in.
    pendingRedo_ = m;
    return m;
  }
  rSimNode* selected = recSelected_.Get();
  if (!selected || recPairs_.empty()) return nullptr;
  auto* m = new rSimInterfaceLinkMemento;
  m->selected = PlacementOf(selected);
  m->other = PlacementOf(recOther_.Get());
  m->pairs = recPairs_;
  // One flag stands for all pairs and is read off the first, so the pairs of one record must share
  // the same state. For an attach it is false here, as Record runs before Connect.
  m->connected = PairConnected(recPairs_.front().first, recPairs_.front().second);
  return m;
}

int rSimInterfaceLinkCommand::Undo(rCommandMemento& memento) {
  rSimInterfaceLinkMemento* redo = pendingRedo_;
  // Cleared ahead of the early returns, so that a later Undo cannot write into a memento handed
  // out for this one.
  pendingRedo_ = nullptr;
  auto* m = dynamic_cast<rSimInterfaceLinkMemento*>(&memento);
  if (!rASSERT(m)) return 0;
  // Interfaces live on the recorded components: with one of them gone the
  // pairs cannot be trusted.
  if (!m->selected.node.Get() || (m->other.node.Get() == nullptr)) return 0;
  // This must come before the loop and the placements below, since redo has to hold the state as
  // it is now. Undoing an attach, m->connected is false and the pair is still connected, so
  // redo->connected becomes true and putting redo back connects the pair again.
  if (redo && redo != m && m->pairs.size() > 0) {
    redo->selected = PlacementOf(m->selected.node.Get());
    redo->other = PlacementOf(m->other.node.Get());
    redo->pairs = m->pairs;
    redo->connected = PairConnected(m->pairs.front().first, m->pairs.front().second);
  }
  // Pairs already in the recorded state are left alone; the others are connected or released to
  // reach it.
  for (auto& [own, peer] : m->pairs) {
    const bool now = PairConnected(own, peer);
    if (now && !m->connected)
      own->UnConnect(peer);
    else if (!now && m->connected && !own->Connect(peer))
      return 0;
  }
  // Placements come last, so that the recorded parents and matrices have the final word over
  // whatever connecting or releasing did to them.
  if (!RestorePlacement(m->selected) || !RestorePlacement(m->other)) return 0;
  if (auto* s = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
    s->RefreshSelection();
  rPlugPlayHandles::ClearHandles(GetCommandManager());
  rPlugPlayHandles::DrawHandles(GetCommandManager());
  return Restored;
}

void rSimInterfaceLinkCommand::Finish() {
  if (selection_) selection_->RefreshSelection();
  rPlugPlayHandles::ClearHandles(GetCommandManager());
  rPlugPlayHandles::DrawHandles(GetCommandManager());
  BatchUpdate();
  BatchRender();
}

// --- attach -------------------------------------------------------------------------------

rSimAttachCommand::rSimAttachCommand() {
  AddState(&rSimAttachCommand::StateInit);
  AddState(&rSimAttachCommand::StateSelectComponent);
  AddState(&rSimAttachCommand::StateTestInterfaceValidity);
  AddState(&rSimAttachCommand::StatePickInterfaceLink);
  AddState(&rSimAttachCommand::StateAttach);
}

rSimAttachCommand::~rSimAttachCommand() = default;

void rSimAttachCommand::StateInit() {
  Message(rxlt("Attach 2 Components with compatable interfaces"));
  if (InitRun()) {
    SetNextState(&rSimAttachCommand::StateTestInterfaceValidity);
    return;
  }
  WarningMessage(rxlt("No Component selected"));
  SetNextState(&rSimAttachCommand::StateSelectComponent);
}

void rSimAttachCommand::StateSelectComponent() {
  // Has to come before SelectComponent: without a pick command that call sets the next state to
  // null, and setting StateInit afterwards would send the run round between these two states for
  // ever.
  SetNextState(&rSimAttachCommand::StateInit);
  SelectComponent();
}

void rSimAttachCommand::BuildActiveResourceInterfaceList() {
  own_.clear();
  if (selected_) VisitActiveResourceNodes(selected_);
}

// Returning at the selected component skips its whole subtree, including components hung below it,
// so it is never offered something it carries as a partner.
void rSimAttachCommand::VisitInterfaceNodes(rSimNode* node) {
  if (!rASSERT(selected_) || ComponentOfNode(node) == selected_) return;
  // Each free matching pair adds an entry. One foreign interface that fits two free own ones gives
  // two candidates on the same node, so the list size counts pairs, not nodes.
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i))
    for (rSimInterface* o : own_)
      if (o->Match(i) && !i->IsConnected() && !o->IsConnected()) Indicate(node, i);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) VisitInterfaceNodes(c);
}

rSimInterface* rSimAttachCommand::SingleMatch(rSimInterface* candidate, int& count) {
  rSimInterface* last = nullptr;
  count = 0;
  for (rSimInterface* o : own_)
    if (candidate->Match(o)) {
      ++count;
      last = o;
    }
  return count == 1 ? last : nullptr;
}

bool rSimAttachCommand::AttachPair(rSimInterface* own, rSimInterface* candidate) {
  rSimNode* other = ComponentOfNode(candidate->GetNode());
  if (!rASSERT(other)) return false;
  // Recorded ahead of the attempt, because the undo step needs the placements from before Connect.
  Record(own, candidate);
  if (candidate->Connect(own)) return true;
  WarningMessage(rxlt("Could not connect %1 of %2 to %3 of %4", own->GetName(), NameOf(selected_),
                      candidate->GetName(), NameOf(other)));
  return false;
}

void rSimAttachCommand::StateTestInterfaceValidity() {
  selected_ = SelectedComponent();
  BuildActiveResourceInterfaceList();
  if (own_.empty()) throw rCommandFailureException(rxlt("No interfaces to attach"));
  candidateNodes_.clear();
  candidates_.clear();
  if (rSimNode* root = selected_->GetWorldRootNode()) VisitInterfaceNodes(root);
  if (candidates_.empty()) throw rCommandFailureException(rxlt("No valid attachments"));
  picked_ = -1;
  // Size 1 means one free pair in the whole world tree. SingleMatch then finds the own side, which
  // the candidate lists do not hold; if it finds none or several, the run falls through to the
  // pick.
  if (candidates_.size() == 1) {
    int count = 0;
    if (rSimInterface* own = SingleMatch(candidates_[0], count)) {
      if (AttachPair(own, candidates_[0])) Message(rxlt("Component attached to only available interface"));
      // No next state is set and no event method is installed yet, so the run ends with this
      // return.
      Finish();
      return;
    }
  }
  SetNextState(&rSimAttachCommand::StatePickInterfaceLink);
}

void rSimAttachCommand::StatePickInterfaceLink() {
  Message(rxlt("Pick yellow Part to attach selected Component"));
  Render();
  ProcessEventMethod(&rSimAttachCommand::ProcEvent);
}

void rSimAttachCommand::Picked() { SetNextState(&rSimAttachCommand::StateAttach); }

void rSimAttachCommand::StateAttach() {
  SetNextState(nullptr);  // the pick handler is installed: end explicitly
  // picked_ is -1 until a press hits a candidate, so the index is checked before it is used on the
  // list.
  if (picked_ < 0 || picked_ >= GetCandidateCount()) return;
  rSimInterface* candidate = candidates_[size_t(picked_)];
  int count = 0;
  // The pick names only the foreign side, so the own side is searched again. With two own matches
  // count is 2 and null comes back.
  rSimInterface* own = SingleMatch(candidate, count);
  if (!own) {
    // An ambiguous pick connects nothing: say so rather than end silently.
    WarningMessage(rxlt("%1 of %2 matches %3 interfaces of %4: nothing attached", candidate->GetName(),
                        NameOf(ComponentOfNode(candidate->GetNode())), std::to_string(count).c_str(),
                        NameOf(selected_)));
    return;
  }
  AttachPair(own, candidate);
  Finish();
}
