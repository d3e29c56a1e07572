/*
 * Reads and writes the material of the selected components while the command itself sits in a
 * single waiting state. Opening it computes the shared name once; after that the caller drives it
 * through ApplyMaterial, which walks the selection, edits the attribute in the node's class, then
 * recomputes the name and redraws. Reading and writing find the attribute through the same lookup,
 * and both fetch the selection afresh, so nothing about it is cached between calls.
 */
#include "simulation/commands/rsetresourcematerialcommand.h"

#include <cstring>

#include "foundation/rassert.h"
#include "scene/rmaterial.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimattributeloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr const char* MaterialAttributeType = "rSimApplyMaterialAttribute";

// Null when the node has no such attribute or when the one found has another C++ type, so callers
// must test the result.
rSimApplyMaterialAttribute* MaterialAttributeOf(rSimNode* node) {
  return dynamic_cast<rSimApplyMaterialAttribute*>(node->FindAttributeType(MaterialAttributeType));
}
}  // namespace

rSetResourceMaterialCommand::rSetResourceMaterialCommand() : rCommand(Interactive) {
  SetName("SetComponentMaterial");
  AddState(&rSetResourceMaterialCommand::StartState);
}

rSetResourceMaterialCommand::~rSetResourceMaterialCommand() = default;

void rSetResourceMaterialCommand::Open() { UpdateCurrentMaterialName(); }

void rSetResourceMaterialCommand::StartState() { ProcessEventMethod(&rSetResourceMaterialCommand::EventProc); }

void rSetResourceMaterialCommand::EventProc(rCommandEvent*, rWindowData*) {}

void rSetResourceMaterialCommand::UpdateCurrentMaterialName() {
  name_ = "";
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!selection) return;
  for (int i = 0, n = selection->Count(); i < n; ++i) {
    rSimNode* node = selection->GetNode(i);
    if (!rASSERT(node)) continue;
    rSimApplyMaterialAttribute* a = MaterialAttributeOf(node);
    if (!a) continue;
    const rString name(a->GetMaterialName());
    // An attribute without a material names none: the next one's counts.
    if (name_.IsEmpty()) {
      name_ = name;
    } else if (std::strcmp(name_.c_str(), name.c_str()) != 0) {
      // With "Steel", "Brass", "Brass" the name is emptied at the second one. The return matters:
      // going on would let the third name pass for a shared one.
      name_ = "";
      return;
    }
  }
}

void rSetResourceMaterialCommand::ApplyMaterial(rMaterial* material) {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  if (!selection) return;
  bool changed = false;
  for (int i = 0, n = selection->Count(); i < n; ++i) {
    rSimNode* node = selection->GetNode(i);
    if (!rASSERT(node)) continue;
    auto* resource = dynamic_cast<rSimResource*>(node);
    if (resource) {
      // The attribute lives in the class: a shared class would paint every
      // component of it.
      if (!resource->IsUnique()) resource->MakeUnique(true);
      resource->EvaluateTree(true);
    }
    // Read only after MakeUnique, which can give the component a class of its own; the attribute
    // has to go into that one.
    rSimNodeClass* cls = node->Class();
    if (material) {
      rSimApplyMaterialAttribute* a = MaterialAttributeOf(node);
      if (!a && cls) {
        a = new rSimApplyMaterialAttribute();
        cls->Attributes().AddTail(a);
      }
      // An attribute that is already there is reused and just gets the new material, so applying
      // twice adds no second one.
      if (a) {
        a->GetMaterialVariable()->SetValue(material);
        a->SetInheritance(rMaterial::InheritToSameLevel);
        changed = true;
      }
      node->ApplyAttributes();
    } else {
      if (rSimApplyMaterialAttribute* a = MaterialAttributeOf(node)) {
        cls->Attributes().Remove(a);
        delete a;
        changed = true;
      }
      if (resource) resource->EvaluateTree(true);
    }
  }
  // The panel calls this while the command waits; its run ends by an abort,
  // which marks nothing, so the change is marked here.
  if (changed) WorldChanged();
  UpdateCurrentMaterialName();
  Render();
}
