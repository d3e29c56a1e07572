#include "simulation/commands/rresourceclipboardcommands.h"

#include <memory>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "rt/rtcommand.h"
#include "rt/rtsmartptr.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

rMatrix ClipWorldOf(rSimNode* node) {
  node->UpdateGraph(true);
  return node->Transform()->GetWorldMatrix();
}

// What cut and copy take from the selection: the selected nodes (held
// weakly), each one's former parent (null when it travels inside a
// selected ancestor) and local matrix, and the copies made of them.
struct ClipGather {
  std::vector<rTSmartPtr<rSimNode>> nodes;
  std::vector<rTSmartPtr<rSimNode>> parents;
  std::vector<rMatrix> locals;
  // The nodes that leave their place, gathered for one clone.
  std::unique_ptr<rSimGroup> gathered{new rSimGroup()};
  // The copy of gathered (contained components left out).
  std::unique_ptr<rSimNode> clone;
};

void PutBack(ClipGather& g);

// Takes the selected nodes out of their places into one temporary group,
// at their world placements, and copies that group. The selection's own list is read once, before any node moves,
// since a moved node would stand for the temporary group in it.
void GatherSelection(rSimResourceSelection& selection, const std::vector<rSimNode*>& selected, ClipGather& g) {
  selection.ClearClip();
  selection.ClipParent() = nullptr;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    rSimNode* node = selected[i];
    if (i == 0) selection.ClipParent() = node->GetParent();
    g.nodes.emplace_back(node);
    g.locals.push_back(node->Transform()->GetLocalMatrix());
    if (selection.HasSelectedAncestor(node)) {
      // It travels inside its selected ancestor.
      g.parents.emplace_back(nullptr);
      continue;
    }
    g.parents.emplace_back(node->GetParent());
    const rMatrix world = ClipWorldOf(node);
    node->Detach();
    node->Transform()->SetLocalMatrix(world);
    g.gathered->AddLastChild(node);
  }
  try {
    g.clone.reset(g.gathered->SharedCloneTree(nullptr, false));
  } catch (...) {
    // A behaviour that fails while being copied must not take the
    // originals with it: they go back where they were.
    PutBack(g);
    throw;
  }
}

// Puts the gathered originals back under their parents at their own
// placements, each as its parent's first child.
void PutBack(ClipGather& g) {
  for (std::size_t j = 0; j < g.nodes.size(); ++j) {
    rSimNode* node = g.nodes[j].Get();
    if (!node) continue;
    if (rSimNode* parent = g.parents[j].Get()) parent->AddChild(node);
    node->Transform()->SetLocalMatrix(g.locals[j]);
  }
}

std::vector<rSimNode*> SelectedNodes(rSimResourceSelection& selection) {
  std::vector<rSimNode*> out;
  for (int i = 0, n = selection.Count(); i < n; ++i)
    if (rSimNode* node = selection.GetNode(i)) out.push_back(node);
  return out;
}

void SignalRemoved(rSimWorldSelection* world, rSimNode* subtree) {
  if (!world || !subtree) return;
  for (rSimResource* r : rComponentsOf(subtree)) world->GetResourceRemovedEvent().Signal(r);
}

}  // namespace

// --- cut ----------------------------------------------------------------------------

rResourceCutCommand::rResourceCutCommand() : rCommand(Interactive) {
  SetName("CutComponent");
  AddState(&rResourceCutCommand::StartState);
}

rResourceCutCommand::~rResourceCutCommand() = default;

void rResourceCutCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(selection)) return;

  // A component held by a container is gathered with the others but left
  // out of the copy: cut, it leaves the world and its holder all the same.
  std::vector<rSimNode*> selected = SelectedNodes(*selection);
  if (selected.empty()) return;

  ClipGather g;
  GatherSelection(*selection, selected, g);
  try {
    if (g.clone) {
      g.clone->EvaluateNodeTree(true);
      g.clone->UpdateGraph(false);
    }
  } catch (...) {
    PutBack(g);
    throw;
  }

  // The originals leave the world for good; listeners hear of each while it
  // is still whole.
  for (rSimNode* c = g.gathered->GetFirstChild(); c; c = c->GetNextSibling()) SignalRemoved(world, c);
  while (rSimNode* c = g.gathered->GetFirstChild()) delete c;

  if (g.clone) {
    while (rSimNode* c = g.clone->GetFirstChild()) {
      c->Detach();
      rHitInfo hit = rSimNodeSelection::HitOfNode(c);
      if (!selection->AddClipItem(hit)) delete c;
    }
  }
  if (world) world->GetResourceChangedEvent().Signal(nullptr);
  BatchRender();
}

// --- copy ---------------------------------------------------------------------------

rResourceCopyCommand::rResourceCopyCommand() : rCommand(SubStep) {
  SetName("CopyComponent");
  SetDoesNotChangeWorld(true);
  AddState(&rResourceCopyCommand::StartState);
}

rResourceCopyCommand::~rResourceCopyCommand() = default;

void rResourceCopyCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!rASSERT(selection)) return;
  std::vector<rSimNode*> selected = SelectedNodes(*selection);
  if (selected.empty()) return;

  ClipGather g;
  GatherSelection(*selection, selected, g);
  if (g.clone) {
    g.clone->UpdateGraph(false);
    while (rSimNode* c = g.clone->GetFirstChild()) {
      c->Detach();
      rHitInfo hit = rSimNodeSelection::HitOfNode(c);
      if (!selection->AddClipItem(hit)) delete c;
    }
  }
  // The originals go back where they were, each as its parent's first child.
  PutBack(g);
  BatchRender();
}

// --- paste --------------------------------------------------------------------------

rResourcePasteCommand::rResourcePasteCommand() : rCommand(Interactive) {
  SetName("PasteComponent");
  AddState(&rResourcePasteCommand::StartState);
}

rResourcePasteCommand::~rResourcePasteCommand() = default;

void rResourcePasteCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* worldSelection = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(selection) || !rASSERT(worldSelection)) return;
  rSimNode* world = worldSelection->GetWorldRootNode();
  if (!rASSERT(world)) return;
  const int count = selection->ClipCount();
  if (count == 0) return;

  // With nothing selected the copies land exactly over the clipboard's
  // placement. With a selection they step by 2.5 times the half diagonal of
  // the first selected component's box (x and y only) from where the last
  // paste of this clipboard put its copies, so repeated pastes, each
  // selecting its copies, step further each time.
  rVector offset(0.0);
  if (selection->Count() > 0)
    if (rSimNode* first = selection->GetNode(0)) {
      first->UpdateGraph(false);
      offset = first->GetBound()->GetHalfDiagonal();
      offset.z = 0.0;
      offset = offset * 2.5;
      if (shiftedClip_.Get() == selection->GetClipNode(0)) offset = lastShift_ + offset;
    }

  selection->BeginSelection();
  selection->Clear();

  // The clip items, at the placements they were taken at, go into one
  // temporary group for a single copy; they go back to the clipboard after.
  std::vector<rTSmartPtr<rSimNode>> items, parents;
  std::vector<rMatrix> locals;
  rSimGroup gathered;
  for (int i = 0; i < count; ++i) {
    rSimNode* item = selection->GetClipNode(i);
    if (!item) continue;
    items.emplace_back(item);
    parents.emplace_back(item->GetParent());
    locals.push_back(item->Transform()->GetLocalMatrix());
    const rMatrix placement = ClipWorldOf(item);
    item->Transform()->SetLocalMatrix(placement);
    gathered.AddLastChild(item);
  }
  // The items go back to the clipboard, at the placement they were taken
  // at, however the paste ends.
  auto putBack = [&] {
    for (std::size_t j = 0; j < items.size(); ++j) {
      rSimNode* item = items[j].Get();
      if (!item) continue;
      item->Detach();
      if (rSimNode* parent = parents[j].Get()) parent->AddChild(item);
      item->Transform()->SetLocalMatrix(locals[j]);
    }
  };
  std::unique_ptr<rSimNode> clone;
  try {
    clone.reset(gathered.SharedCloneTree(nullptr, true));
    if (clone) PasteCopies(*clone, *selection, *worldSelection, offset);
  } catch (...) {
    putBack();
    selection->EndSelection();
    throw;
  }
  clone.reset();
  putBack();
  lastShift_ = offset;
  shiftedClip_ = selection->GetClipNode(0);
  selection->EndSelection();
  BatchRender();
}

void rResourcePasteCommand::PasteCopies(rSimNode& clone, rSimResourceSelection& selection,
                                        rSimWorldSelection& worldSelection, const rVector& offset) {
  rSimNode* world = worldSelection.GetWorldRootNode();
  clone.UpdateGraph(false);
  // Names that exist in the world are made unique before the copies enter it.
  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
      for (rSimNode* c = clone.GetFirstChild(); c; c = c->GetNextSibling())
        manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(c, world));
  clone.RemapFeatures();
  const rVector shift = world->Transform()->GetInverseWorldMatrix().TransformNormal(offset);
  while (rSimNode* c = clone.GetFirstChild()) {
    c->Detach();
    world->AddChild(c);
    c->UpdateGraph(false);
    rMatrix local = c->Transform()->GetLocalMatrix();
    local.SetPosition(local.GetPosition() + shift);
    c->Transform()->SetLocalMatrix(local);
    c->UpdateGraph(false);
    rHitInfo hit = rSimNodeSelection::HitOfNode(c);
    selection.AddItem(hit);
    for (rSimResource* r : rComponentsOf(c)) worldSelection.GetResourceAddedEvent().Signal(r);
  }
}

// --- delete -------------------------------------------------------------------------

rResourceDeleteCommand::rResourceDeleteCommand() : rCommand(Interactive) {
  SetName("DeleteComponent");
  AddState(&rResourceDeleteCommand::StartState);
}

rResourceDeleteCommand::~rResourceDeleteCommand() = default;

void rResourceDeleteCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(selection)) return;

  std::vector<rTSmartPtr<rSimNode>> entries;
  for (rSimNode* node : SelectedNodes(*selection)) entries.emplace_back(node);
  selection->Clear();

  for (auto& entry : entries) {
    rSimNode* node = entry.Get();
    if (!node) continue;  // went with an entry before it
    std::vector<rTSmartPtr<rSimNode>> doomed;
    for (rSimResource* r : rComponentsOf(node)) {
      doomed.emplace_back(r);
      if (world) world->GetResourceRemovedEvent().Signal(r);
    }
    // Children before their parents: each delete takes only what is left.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete it->Get();
    // A group (no component itself) goes last, with whatever else it held.
    delete entry.Get();
  }
  if (world) world->GetResourceChangedEvent().Signal(nullptr);
  BatchRender();
}
