/*
 * Loads a file into the world through rLayoutLoad and then takes one of two paths, chosen by what
 * Read returns. A node means a single component, which is selected, name-checked and has its
 * origin recorded; null means a merged layout or a file that acted only through its read. Both
 * paths end in the same announcements, update and redraw. The member flags keep the outcome for
 * callers to query after the run.
 */
#include "simulation/commands/rloadlayoutcommand.h"


#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

rLoadLayoutCommand::rLoadLayoutCommand() : rTCommand1<const rUri&>(rCommand::SelectionDriven) {
  AddState(&rLoadLayoutCommand::StartLoading);
}

void rLoadLayoutCommand::StartLoading() {
  placedNothing_ = false;
  // Undoes the mark that an earlier run which placed nothing left on this command object.
  SetDoesNotChangeWorld(false);
  Param* param = GetParam();
  if (!param) return;
  rLayoutLoad load;
  if (!load.Begin(*this)) return;
  rSimWorldSelection* worldSelection = load.worldSelection;
  rSimNode* world = load.world;

  rUri u(param->Get1());
  rTSmartRefPtr<rComponentData> record;
  // These defaults stand if Read throws, because the assignments after it are then skipped.
  layoutFile_ = true;
  declined_ = false;
  rSimNode* node = load.Read(u, &record);
  layoutFile_ = load.layoutFile;
  declined_ = load.declined;
  // A cancelled wizard gives no node and layoutFile_ false, so this becomes true; a merged layout
  // gives no node either, but layoutFile_ is true, so this stays false.
  placedNothing_ = !node && !layoutFile_;
  SetDoesNotChangeWorld(placedNothing_);

  // Null answers a layout merged into the world; every failure is thrown,
  // so a file that did not load never becomes the layout's address. A
  // package or a wizard answers null too, but it is never the layout's
  // file: a save would write the layout into it.
  if (!node) {
    if (load.layoutFile) {
      worldSelection->GetComponentData() = record;
      worldSelection->GetLayoutUri().SetValue(u);
    }
  } else {
    if (auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID)))
      selection->SetActiveNode(node);
    if (rCommandManager* manager = GetCommandManager())
      if (rCommand* check = manager->ResolveCommand("simCheckResourceNames"))
        manager->Execute(check, 3, new rTEventParam2<rSimNode*, rSimNode*>(node, world));

    rRecordLoadedClass(node, u);
  }

  for (rSimResource* r : load.Added()) worldSelection->GetResourceAddedEvent().Signal(r);

  if (load.simulation) load.simulation->Update();
  BatchRender();
}

void rStaticComponentContext::AddResource(rSimResource* resource) { resources_.Insert(resource); }

bool rStaticComponentContext::IsStatic(rSimResource* resource) const {
  return resources_.FindIndex(resource) >= 0;
}

bool rStaticComponentContext::IsStatic(rStream* stream, rSimResource* resource) {
  // A null stream is treated like one that carries no such context.
  auto* context = stream ? dynamic_cast<rStaticComponentContext*>(stream->GetContext(ContextName)) : nullptr;
  return context && context->IsStatic(resource);
}

void rStaticComponentContext::AddToStream(rStream* stream) {
  if (stream) stream->SetContext(ContextName, this);
}
