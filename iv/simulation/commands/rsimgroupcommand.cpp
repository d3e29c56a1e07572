#include "simulation/commands/rsimgroupcommand.h"

#include <vector>

#include "foundation/rassert.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"

namespace {

const rMatrix& GroupWorld(rSimNode* node) {
  node->UpdateGraph(true);
  return node->Transform()->GetWorldMatrix();
}

// local = world(parent)⁻¹ · world: the local matrix that keeps world under
// parent (the world matrices read as they are now).
rMatrix LocalUnder(rSimNode* parent, const rMatrix& world) {
  rMatrix local = parent ? ~GroupWorld(parent) * world : world;
  local.ResetLastColumn();
  return local;
}

}  // namespace

// --- group -------------------------------------------------------------------------

rSimGroupCommand::rSimGroupCommand() : rCommand(Interactive) {
  SetName("GroupComponent");
  AddState(&rSimGroupCommand::work_state);
}

rSimGroupCommand::~rSimGroupCommand() = default;

void rSimGroupCommand::work_state() {
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection_)) return;
  group_ = nullptr;
  if (selection_->Count() == 0) return;

  rSimNode* first = selection_->GetNode(0);
  const rMatrix m = GroupWorld(first);
  rSimNode* root = first->GetWorldRootNode();
  auto* g = new rSimGroup();
  g->Transform()->SetLocalMatrix(m);
  group_ = g;

  selection_->BeginSelection();
  struct Entry {
    rTSmartPtr<rSimNode> node;
    bool underSelected;
    rMatrix world;
  };
  std::vector<Entry> list;
  for (int i = 0, n = selection_->Count(); i < n; ++i) {
    rSimNode* node = selection_->GetNode(i);
    list.push_back({node, selection_->HasSelectedAncestor(node), GroupWorld(node)});
  }
  selection_->Clear();
  const rMatrix toGroup = ~m;
  for (const Entry& e : list) {
    rSimNode* n = e.node.Get();
    if (!n || e.underSelected) continue;
    rMatrix local = toGroup * e.world;
    local.ResetLastColumn();
    n->Transform()->SetLocalMatrix(local);
    n->Detach();
    g->AddChild(n);
    n->SetModified(false);
  }
  rHitInfo hit = rSimNodeSelection::HitOfNode(g);
  selection_->ClearAndAddItem(&hit);
  root->AddChild(g);
  selection_->EndSelection();
  BatchRender();
}

// --- ungroup -----------------------------------------------------------------------

rSimUnGroupCommand::rSimUnGroupCommand() : rCommand(Interactive) {
  SetName("UnGroupComponent");
  AddState(&rSimUnGroupCommand::work_state);
}

rSimUnGroupCommand::~rSimUnGroupCommand() = default;

void rSimUnGroupCommand::work_state() {
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection_)) return;
  if (selection_->Count() == 0) return;
  selection_->BeginSelection();
  // The groups to dissolve, taken before the selection grows.
  std::vector<rTSmartPtr<rSimNode>> groups;
  for (int i = selection_->Count() - 1; i >= 0; --i)
    if (rSimNode* n = selection_->GetNode(i); dynamic_cast<rSimGroup*>(n)) groups.emplace_back(n);
  for (auto& ref : groups) {
    rSimNode* n = ref.Get();
    if (!n) continue;
    rSimNode* p = n->GetParent();
    if (!rASSERT(p)) continue;
    for (rSimNode* c = n->GetFirstChild(); c;) {
      rSimNode* next = c->GetNextSibling();
      // The child keeps its world placement under the group's parent, which
      // need not sit at the world origin.
      const rMatrix world = GroupWorld(c);
      c->Transform()->SetLocalMatrix(LocalUnder(p, world));
      c->Detach();
      p->AddChild(c);
      c->SetModified(false);
      // Added once it hangs outside the group: inside, it stands for the group.
      rHitInfo hit = rSimNodeSelection::HitOfNode(c);
      selection_->AddItem(hit);
      c = next;
    }
  }
  // Every group now selected that holds nothing goes: the dissolved ones,
  // and an empty group that hung in one of them.
  for (int i = selection_->Count() - 1; i >= 0; --i) {
    rSimNode* n = selection_->GetNode(i);
    if (!dynamic_cast<rSimGroup*>(n) || n->GetFirstChild()) continue;
    rHitInfo hit = rSimNodeSelection::HitOfNode(n);
    selection_->RemoveItem(hit);
    delete n;
  }
  selection_->EndSelection();
  BatchRender();
}
