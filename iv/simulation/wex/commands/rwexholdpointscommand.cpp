/*
 * Walks the world's node tree and gives the programs found there one common hold state. A run
 * flips held_, gathers the programs through a walk callback into a local list, then calls Hold or
 * Release on each. The flag lives in the command, so no program's own state is read.
 */
#include "simulation/wex/commands/rwexholdpointscommand.h"

#include <vector>

#include "foundation/rassert.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"

namespace {

bool IsWexExecutor(rFunctionality* f, void*) { return dynamic_cast<rWexExecutor*>(f) != nullptr; }

void CollectWexPrograms(rSimNode* node, void* data) {
  auto* component = dynamic_cast<rSimResource*>(node);
  if (!component) return;
  // The test lets only an rWexExecutor through, so the static cast holds; null stays null and the
  // component is skipped.
  auto* executor = static_cast<rWexExecutor*>(component->FindFunctionalityByTest(&IsWexExecutor, nullptr));
  if (rWexProgram* program = executor ? executor->GetProgram() : nullptr)
    static_cast<std::vector<rWexProgram*>*>(data)->push_back(program);
}

}  // namespace

rWexHoldPointsCommand::rWexHoldPointsCommand() : rCommand(SubStep) { AddState(&rWexHoldPointsCommand::init_state); }

rWexHoldPointsCommand::~rWexHoldPointsCommand() = default;

void rWexHoldPointsCommand::init_state() {
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(world)) return;
  // Flipped only past the selection check, so a failure there changes neither the flag nor the
  // check mark.
  held_ = !held_;
  SetChecked(held_);
  rSimNode* root = world->GetWorldRootNode();
  if (!root) return;
  // Collected first: holding binds positions, which must not change the
  // tree under the walk.
  std::vector<rWexProgram*> programs;
  root->Walk(CollectWexPrograms, &programs);
  for (rWexProgram* program : programs) {
    if (held_)
      program->Hold();
    else
      program->Release();
  }
}
